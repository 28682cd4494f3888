// Tests of the Tindle grammar: every sample script of scripts/ parsed
// through the flavour and printed back, expressions and statements as
// trees, the exact report of each broken script, lenient mode, the
// class-assuming flag, blocks whose declarations end with them, the
// refused conditional and integer literals beyond 32 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSSource.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLDeclaration.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLMessageExpression.h"
#include "lexorin/VLMethod.h"
#include "lexorin/VLModule.h"
#include "lexorin/VLOperatorExpression.h"
#include "lexorin/VLParser.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin_fixtures.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string scriptPath(const std::string& name) { return TARVO_SOURCE_DIR "/lexorin/tests/scripts/" + name; }

// The module of text, parsed as the flavour parses a script file.
id parseScript(const std::string& text, const char* className = nullptr, const char* superName = nullptr) {
  Tindle* tindle = Tindle::class_()->tindle();
  LXSSource* source = LXSStringSource::class_()
                          ->alloc()
                          ->initWithString_syntacticUnit_scriptFlavor(S(text.c_str()), S("Module"), tindle)
                          ->autorelease();
  return tindle->parseModuleForSource_inScope_useClassName_superClassName(
      source, Tindle::class_()->globalScope(), className ? S(className) : nullptr, superName ? S(superName) : nullptr);
}

// A parser of text with the variables in force.
VLParser* parserFor(const char* text, std::initializer_list<const char*> variables = {}) {
  VLParser* parser = VLParser::class_()->alloc()->init()->autorelease();
  KSMutableDictionary* types = KSMutableDictionary::class_()->dictionary();
  for (const char* name : variables) types->setObject_forKey(LXSType::class_()->objectType(), S(name));
  parser->setVariableTypes(types);
  parser->setString(S(text));
  return parser;
}

std::string nextToken(VLParser* parser) {
  return parser->peekTokenType() == KSEndOfInputToken ? "<end>" : text(parser->peekTokenWithMask(0xFFFFFFFFu));
}

TEST(TindleGrammar, SampleScriptsPrintTheirModules) {
  const struct {
    const char* file;
    const char* className;  // given names for a plain script
    const char* superName;
  } samples[] = {
      {"Counter.vls", nullptr, nullptr},        {"Plain.vls", "Plain", "KSObject"},
      {"Categories.vls", nullptr, nullptr},     {"Functions.vls", "Functions", "KSObject"},
      {"Messages.vls", "Messages", "KSObject"}, {"Literals.vls", "Literals", "KSObject"},
      {"Types.vls", "Types", "KSObject"},       {"Guarded.vls", "Guarded", "KSObject"},
  };
  for (const auto& sample : samples) {
    ks::AutoreleasePool pool;
    std::string expected = readFile(scriptPath(std::string(sample.file, strlen(sample.file) - 4) + ".txt"));
    ASSERT_FALSE(expected.empty()) << sample.file;
    Raised raised;
    id module = nullptr;
    raised = raisedBy([&] { module = parseScript(readFile(scriptPath(sample.file)), sample.className, sample.superName); });
    ASSERT_EQ(raised.reason, "") << sample.file;
    // The module's text, then each category's.
    std::string printed = describe(module);
    KSArray* categories = ks::as<VLModule>(module)->categories_;
    for (uint32_t i = 0; i < categories->count(); i++) printed += describe(categories->objectAtIndex(i)) + "\n";
    EXPECT_EQ(printed, expected) << sample.file;
  }
}

TEST(TindleGrammar, ExpressionsAndStatementsParseToTheirTrees) {
  const struct {
    const char* input;
    const char* unit;
    const char* tree;
    const char* next;  // where the parse stopped
  } cases[] = {
      {"a = b = c", "Expression", "((a = b) = c)", "<end>"},
      {"x++", "Expression", "(x = (x + 1))", "<end>"},
      {"++x", "Expression", "(x = (x + 1))", "<end>"},
      {"--x + 2", "Expression", "((x = (x - 1)) + 2)", "<end>"},
      {"a || b && !c | d ^ e & f == g < h << i + j * -k", "Expression",
       "(a || (b && ((! c) | (d ^ (e & (f == (g < (h << (i + (j * (- k)))))))))))", "<end>"},
      {"a += b, c", "Expression", "(a += b)", ","},
      {"a ||= b", "Expression", "a", "||="},
      {"a.b->c[d]", "Expression", "a.b.c[d]", "<end>"},
      {"\"s\".length", "Expression", "@\"s\".length", "<end>"},
      {"[a add: 1, 2, 3]", "Expression", "[a add:1, 2, 3]", "<end>"},
      {"[a at: 1 : 2]", "Expression", "[a at:1 :2]", "<end>"},
      {"[a at: b put: c]", "Expression", "[a at:b put:c]", "<end>"},
      // 16-bit characters, and keywords longer together than the stack's
      // room, are joined the long way.
      {"[a at: \"\xc3\xa9\" put: c]", "Expression", "[a at:@\"\xc3\xa9\" put:c]", "<end>"},
      {"[a keywordNumber10: b keywordNumber11: b keywordNumber12: b keywordNumber13: b keywordNumber14: b "
       "keywordNumber15: b keywordNumber16: b keywordNumber17: b keywordNumber18: b keywordNumber19: b "
       "keywordNumber20: b keywordNumber21: b keywordNumber22: b keywordNumber23: b keywordNumber24: b "
       "keywordNumber25: b keywordNumber26: b keywordNumber27: b keywordNumber28: b keywordNumber29: c]",
       "Expression",
       "[a keywordNumber10:b keywordNumber11:b keywordNumber12:b keywordNumber13:b keywordNumber14:b "
       "keywordNumber15:b keywordNumber16:b keywordNumber17:b keywordNumber18:b keywordNumber19:b "
       "keywordNumber20:b keywordNumber21:b keywordNumber22:b keywordNumber23:b keywordNumber24:b "
       "keywordNumber25:b keywordNumber26:b keywordNumber27:b keywordNumber28:b keywordNumber29:c]",
       "<end>"},
      {"[super init]", "Expression", "[super init]", "<end>"},
      {"obj.name(1)", "Expression", "[obj name:1]", "<end>"},
      {"obj.move(to := a, by := 2)", "Expression", "obj.moveTo:by:(a, ...)", "<end>"},
      {"@{\"a\" = 1; \"b\" = (1, 2)}", "Expression", "{a = 1; b = (1, 2); }", "<end>"},
      {"int count;", "Statement", "int count", "<end>"},
      // Names past the few kept on the stack, initializers for some of them,
      // and a name given twice, whose last initializer holds for both.
      {"int a = 1, b, c = 3, d = 4, e = 5, f = 6, g;", "Statement", "int a = 1, b, c = 3, d = 4, e = 5, f = 6, g",
       "<end>"},
      {"int x = 1, x = 2;", "Statement", "int x = 2, x = 2", "<end>"},
      {"int p, q;", "Statement", "int p, q", "<end>"},
      {"if (a) b; else { c; }", "Statement", "if (a) b\nelse {\n    c;\n}", "<end>"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    VLParser* parser = parserFor(c.input, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "x", "obj"});
    Raised raised = raisedBy([&] { EXPECT_EQ(describe(parser->parse(S(c.unit))), c.tree) << c.input; });
    EXPECT_EQ(raised.reason, "") << c.input;
    EXPECT_EQ(nextToken(parser), c.next) << c.input;
  }
}

// Every declaration of a type word shares one descriptor, which outlives
// the parses that declared it: a declaration holding it lets go of a
// reference it took, and the next parse still finds it whole (a reference
// let go once too often is read after it was freed). Each word names its
// own type, in a declaration and in a typedef.
TEST(TindleGrammar, TypeWordsKeepTheirOwnSharedDescriptorAcrossParses) {
  const char* words[] = {"int", "long", "short", "signed", "unsigned", "float", "double"};
  for (int round = 0; round < 2; round++) {
    for (const char* word : words) {
      ks::AutoreleasePool pool;
      std::string declaration = std::string(word) + " a, b;";
      auto* first = ks::as<VLVariableDeclaration>(parserFor(declaration.c_str())->parse(S("Statement")));
      auto* second = ks::as<VLVariableDeclaration>(parserFor(declaration.c_str())->parse(S("Statement")));
      EXPECT_EQ(describe(first->type()), word);
      EXPECT_EQ(first->type(), second->type()) << word;
      std::string typedefs = "typedef " + std::string(word) + " T;";
      EXPECT_EQ(describe(parserFor(typedefs.c_str())->parse(S("Statement"))), "typedef " + std::string(word) + " T;");
    }
  }
  ks::AutoreleasePool pool;
  auto* object = ks::as<VLVariableDeclaration>(parserFor("id a;")->parse(S("Statement")));
  EXPECT_EQ(object->type(), LXSType::class_()->objectType());
}

// Every binary operator keeps its own text in its node (the node may keep
// a constant of that text in place of the token's string).
TEST(TindleGrammar, EveryBinaryOperatorKeepsItsText) {
  const char* operators[] = {"=",  "+=", "-=", "*=", "/=", "%=", "&=", "^=", "|=", "<<=", ">>=", "||", "&&", "|", "^",
                             "&",  "==", "!=", "<",  "<=", ">",  ">=", "<<", ">>", "+",   "-",   "*",  "/",  "%"};
  for (const char* op : operators) {
    ks::AutoreleasePool pool;
    std::string input = std::string("a ") + op + " b";
    auto* node = ks::as<VLBinaryExpression>(parserFor(input.c_str(), {"a", "b"})->parse(S("Expression")));
    EXPECT_EQ(text(node->operator_), op);
    EXPECT_EQ(describe(node), "(" + input + ")");
  }
}

// A step's term serves twice in the tree, so stepping a term that steps
// itself would run the inner step twice and double the tree at each level.
TEST(TindleGrammar, AStepOfATermThatStepsItselfIsRefused) {
  const struct {
    const char* input;
    const char* tree;  // "" when refused
  } cases[] = {
      {"a++ + b++", "((a = (a + 1)) + (b = (b + 1)))"},
      {"++a.b", "(a.b = (a.b + 1))"},
      {"a[b]--", "(a[b] = (a[b] - 1))"},
      {"a[b++]", "a[(b = (b + 1))]"},
      {"a++.b", "(a = (a + 1)).b"},
      {"----a", ""},
      {"++a++", ""},
      {"a++ ++", ""},
      {"a[b++]++", ""},
      {"--(--a)", ""},
      {"--a.b++", ""},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    VLParser* parser = parserFor(c.input, {"a", "b"});
    std::string tree;
    Raised raised = raisedBy([&] { tree = describe(parser->parse(S("Expression"))); });
    if (*c.tree) {
      EXPECT_EQ(raised.reason, "") << c.input;
      EXPECT_EQ(tree, c.tree) << c.input;
    } else {
      EXPECT_NE(raised.reason.find("increments or decrements itself"), std::string::npos) << c.input << ": " << raised.reason;
    }
  }
  // Forty-four operators in a row end in the refusal, not in a tree of 2^22 copies.
  ks::AutoreleasePool pool;
  std::string dashes = std::string(44, '-') + " a";
  VLParser* parser = parserFor(dashes.c_str(), {"a"});
  EXPECT_NE(raisedBy([&] { parser->parse(S("Expression")); }).reason, "");
}

TEST(TindleGrammar, BrokenScriptsReportTheirReasonLineAndPosition) {
  const struct {
    const char* what;
    const char* script;
    bool named;  // parsed with the class names given
    const char* exception;
    const char* reason;
    int line, pos;  // -1 where the report carries none
  } cases[] = {
      {"undeclared variable", "int x = y;", true, "KSParseErrorException",
       "Undeclared variable: 'y'.\nParse error at line 1 (position 10).\nNext token is ';'", 1, 10},
      {"type word without a name", "unsigned int x;", true, "KSParseErrorException",
       "Missing variable for type declaration: 'unsigned'.\nParse error at line 1 (position 12).\nNext token is 'int'", 1,
       12},
      {"type without a name", "id x;\ny = 1;", true, "KSParseErrorException",
       "Missing type for variable: 'y'.\nParse error at line 2 (position 9).\nNext token is '='", 2, 9},
      {"guarded block without handler", "- f\n{\n    KS_DURING [self g];\n    KS_ENDHANDLER\n}", true,
       "KSParseErrorException",
       "Method: '- f':\nMissing 'KS_HANDLER' for 'KS_DURING'.\nParse error at line 4 (position 47).\nNext token is "
       "'KS_ENDHANDLER'",
       4, 47},
      {"handler without end", "- f\n{\n    KS_DURING [self g];\n    KS_HANDLER [self h];\n}", true,
       "KSParseErrorException",
       "Method: '- f':\nMissing closing 'KS_ENDHANDLER'.\nParse error at line 5 (position 56).\nNext token is '}'", 5, 56},
      {"keyword without parameter name", "function f(to := ) { }", true, "KSParseErrorException",
       "Missing parameter name in function named: 'f'.", -1, -1},
      {"no interface", "- f { }", false, "KSGenericException", "Missing interface declaration.", -1, -1},
      {"no implementation", "@interface A : KSObject\n@end\n", false, "KSGenericException", "Missing implementation.",
       -1, -1},
      {"names that differ", "@interface A : KSObject @end @implementation B @end", false, "KSGenericException",
       "Implementation Name (B) does not match interface name (A).", -1, -1},
      {"duplicate method", "- f { }\n- g { }\n- f { }", true, "KSGenericException",
       "Duplicate method -- found \"f\" more than once.", -1, -1},
      {"trailing text", "- f { }\n@end", true, "KSParseErrorException",
       "End of input expected.\nParse error at line 2 (position 12).\nNext token is '@end'", 2, 12},
      {"own implementation first", "@implementation A\n- f { }\n@end", false, "KSParseErrorException",
       "Separator '(' expected.\nParse error at line 2 (position 19).\nNext token is '-'", 2, 19},
      {"third method", "@interface A : KSObject @end\n@implementation A\n- a { }\n- b { return self; }\n- c { q; }\n@end",
       false, "KSParseErrorException",
       "Method: '- c':\nMissing type for variable: 'q'.\nParse error at line 5 (position 84).\nNext token is ';'\n"
       "Last correctly parsed statement: '- b {\n    return self;\n}'",
       5, 84},
      {"empty initial assignment", "- f\n{\n    int i;\n    for (; i < 3; i++) ;\n}", true, "KSParseErrorException",
       "Method: '- f':\nExpression expected.\nParse error at line 4 (position 27).\nNext token is ';'", 4, 27},
      {"class method", "- f { }\n+ g { }", true, "KSParseErrorException",
       "End of input expected.\nParse error at line 2 (position 9).\nNext token is '+'", 2, 9},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    Raised raised = raisedBy([&] { parseScript(c.script, c.named ? "Script" : nullptr, c.named ? "KSObject" : nullptr); });
    EXPECT_EQ(raised.name, c.exception) << c.what;
    EXPECT_EQ(raised.reason, c.reason) << c.what;
    auto* where = ks::as<KSDictionary>(raised.userInfo);
    int line = where ? ks::as<KSNumber>(where->objectForKey(S("line")))->intValue() : -1;
    int pos = where ? ks::as<KSNumber>(where->objectForKey(S("pos")))->intValue() : -1;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(pos, c.pos) << c.what;
  }
}

// The parser hands the nodes it makes for a term, a message or a
// declaration over to the node it builds from them. A parse that fails in
// the middle of one lets go of what it had made (LeakSanitizer reports
// anything left at exit), and a tree that parses keeps each node exactly
// as long as the tree (a node let go once too often is read after it was
// freed when the tree is printed after its pool has gone).
TEST(TindleGrammar, NodesHandedOverAreLetGoOnceWhenAParseFailsOrTheTreeGoes) {
  const struct {
    const char* what;
    const char* script;
    const char* reason;  // the first two lines of the report
  } cases[] = {
      {"index of a field", "- f:a { return a.b[1 + ]; }", "Method: '- f:':\nTerm expected."},
      {"name after a dot", "- f:a { return a.b.; }", "Method: '- f:':\nExpecting a non-reserved name."},
      {"argument of a message to a class", "- f { return [KSMutableArray arrayWithObject: (1 + ), 2]; }",
       "Method: '- f':\nTerm expected."},
      {"second initializer", "- f { int x = 1, y = [self g: ; }", "Method: '- f':\nExpression expected."},
      {"initializer past the names kept on the stack", "- f { int a = 1, b = 2, c = 3, d = 4, e = 5, g = (1 + ); }",
       "Method: '- f':\nTerm expected."},
      {"nested expression", "- f:a { a = a + (a * (a - )); }", "Method: '- f:':\nTerm expected."},
      {"step of a field", "- f:a { a.b++ ++; }", "Method: '- f:':\nOperand of '++' increments or decrements itself."},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    Raised raised = raisedBy([&] { parseScript(c.script, "Script", "KSObject"); });
    EXPECT_EQ(raised.name, "KSParseErrorException") << c.what;
    EXPECT_EQ(raised.reason.substr(0, raised.reason.find('\n', raised.reason.find('\n') + 1)), c.reason)
        << c.what << ": " << raised.reason;
  }
  id module = nullptr;
  {
    ks::AutoreleasePool pool;
    module = KSRetain(parseScript("- f:a\n{\n    int x = 1, y = 2.5;\n    a.b[x]++;\n"
                                  "    return [KSMutableArray arrayWithObject: a.c.d, 3];\n}\n",
                                  "Script", "KSObject"));
  }
  ks::AutoreleasePool pool;
  EXPECT_EQ(describe(ks::as<VLModule>(module)->methods_),
            "(\n    - f:a {\n    int x = 1, y = 2.5;\n    a.b[x] = (a.b[x] + 1);\n"
            "    return [KSMutableArray arrayWithObject:a.c.d, 3];\n}\n)");
  KSRelease(module);
}

// A parse operation's answer waits in the parser for the operation that
// asked for it, and whoever else asks gets it as the pool's: it stays whole
// while the next answers are made and after the parser itself is gone,
// until the pool goes (an answer let go too early is read after it was
// freed, one never let go is reported at exit).
TEST(TindleGrammar, AnswersLastAsLongAsThePoolAfterTheNextAnswerAndTheParser) {
  ks::AutoreleasePool pool;
  VLParser* parser = VLParser::class_()->alloc()->init();
  KSMutableDictionary* types = KSMutableDictionary::class_()->dictionary();
  for (const char* name : {"a", "b", "c"}) types->setObject_forKey(LXSType::class_()->objectType(), S(name));
  parser->setVariableTypes(types);
  parser->setString(S("a + 1; [b f: c]; { c = 2; } while (a) b;"));
  id sum = parser->parse(S("Expression"));
  parser->parseSeparatorEqualTo(S(";"));
  id message = parser->parse(S("Statement"));
  id block = parser->parse(S("Statement"));
  id loop = parser->parse(S("Statement"));
  parser->release();
  EXPECT_EQ(describe(sum), "(a + 1)");
  EXPECT_EQ(describe(message), "[b f:c]");
  EXPECT_EQ(describe(block), "{\n    c = 2;\n}");
  EXPECT_EQ(describe(loop), "while (a) b");
}

uint32_t noOperatorAtAll(LXSParser*, SEL, KSString*) { return 0; }

// The Tindle parser asks its superclass for an operator's priority without
// a super send while the superclass runs its own: a method given to the
// superclass at run time is asked (no text is an operator then, so an
// expression ends after its first term), and once it is removed the
// superclass's own again.
TEST(TindleGrammar, OperatorPrioritiesFollowAMethodGivenToTheBaseParserAtRunTime) {
  auto joined = [] {
    ks::AutoreleasePool pool;
    VLParser* parser = parserFor("a + b * c", {"a", "b", "c"});
    return describe(parser->parse(S("Expression")));
  };
  EXPECT_EQ(joined(), "(a + (b * c))");
  obrt_method_list* list = ks::makeMethodList({ks::method<noOperatorAtAll>("priorityForOperator:")});
  class_addMethods(LXSParser::class_(), list);
  std::string alone = joined();
  class_removeMethods(LXSParser::class_(), list);
  free(list);
  EXPECT_EQ(alone, "a");
  EXPECT_EQ(joined(), "(a + (b * c))");
}

// An operator's priority is kept for its token string through one text: an
// operator that comes back later in the text is asked about again once a
// method is given at run time or the levels are set anew, and a new text
// asks about its own operators.
TEST(TindleGrammar, OperatorPrioritiesKeptForATextFollowChangesInTheText) {
  obrt_method_list* list = ks::makeMethodList({ks::method<noOperatorAtAll>("priorityForOperator:")});
  const struct {
    const char* change;
    std::function<void(VLParser*)> make, undo;
    const char* second;
  } cases[] = {
      {"method given", [&](VLParser*) { class_addMethods(LXSParser::class_(), list); },
       [&](VLParser*) { class_removeMethods(LXSParser::class_(), list); }, "a"},
      {"levels set", [](VLParser* p) { p->setPrioritizedOperators(arrayOf({S(","), S("*"), S("+")})); }, nullptr,
       "((a + b) * c)"},
      {"new text", [](VLParser* p) { p->setString(S("a * b + c")); }, nullptr, "((a * b) + c)"},
      // The old text's strings freed, so that the new text's may take their places.
      {"new text, old strings gone",
       [](VLParser* p) {
         ks::AutoreleasePool inner;
         p->setString(S("a * b + c"));
       },
       nullptr, "((a * b) + c)"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    VLParser* parser = parserFor("a + b * c ; a + b * c", {"a", "b", "c"});
    EXPECT_EQ(describe(parser->parse(S("Expression"))), "(a + (b * c))") << c.change;
    parser->expectSeparatorEqualTo(S(";"));
    c.make(parser);
    std::string second = describe(parser->parse(S("Expression")));
    if (c.undo) c.undo(parser);
    EXPECT_EQ(second, c.second) << c.change;
  }
  free(list);
}

// A priority kept while one method answers is not the answer of another
// that also answers from the text: with the base parser's own method given
// to the Tindle parser at run time, ":" is an operator after the term that
// it ended before.
TEST(TindleGrammar, AnOperatorsKeptPriorityIsAskedAgainOfAMethodGivenAtRunTime) {
  obrt_method given = ks::method<noOperatorAtAll>("priorityForOperator:");
  given.method_imp = class_lookupMethod(LXSParser::class_(), ks::sel<"priorityForOperator:">());
  obrt_method_list* list = ks::makeMethodList({given});
  ks::AutoreleasePool pool;
  VLParser* parser = parserFor("a : b", {"a", "b"});
  id term = parser->parse(S("Expression"));
  EXPECT_EQ(describe(term), "a");
  class_addMethods(VLParser::class_(), list);
  std::string joined = describe(parser->finishExpressionWithTermUnit_reservedWords_term_forPriorityGreaterThanPriority(
      S("Term"), NO, term, 0));
  std::string fresh = describe(parserFor("a : b", {"a", "b"})->parse(S("Expression")));
  class_removeMethods(VLParser::class_(), list);
  free(list);
  EXPECT_EQ(fresh, "(a : b)");
  EXPECT_EQ(joined, fresh);
}

KSString* noOperatorHere(VLParser*, SEL) { return nullptr; }

// The operators after a term are tried together while the parser's class
// runs its own two tests: a test given at run time takes its place (with
// no dotting operator "." joins as a binary operator, with no postfix
// operator "++" stands alone without its term), and once it is removed the
// parser's own again.
TEST(TindleGrammar, OperatorsAfterATermFollowTestsGivenAtRunTime) {
  auto parsed = [](const char* input) {
    ks::AutoreleasePool pool;
    std::string tree;
    Raised raised =
        raisedBy([&] { tree = describe(parserFor(input, {"a", "b", "x"})->parse(S("Expression"))); });
    return raised.reason.empty() ? tree : raised.reason.substr(0, raised.reason.find('\n'));
  };
  const struct {
    const char* selector;
    const char* input;
    const char* own;
    const char* replaced;
  } cases[] = {
      {"parseDottingOperator", "a.b", "a.b", "(a . b)"},
      {"parsePostfixOperator", "x++", "(x = (x + 1))", "Term expected."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(c.input), c.own) << c.selector;
    obrt_method_list* list = ks::makeMethodList({ks::method<noOperatorHere>(c.selector)});
    class_addMethods(VLParser::class_(), list);
    std::string replaced = parsed(c.input);
    class_removeMethods(VLParser::class_(), list);
    free(list);
    EXPECT_EQ(replaced, c.replaced) << c.selector;
    EXPECT_EQ(parsed(c.input), c.own) << c.selector;
  }
}

// Reads the word "not" as the prefix "!".
KSString* notAsPrefix(VLParser* self, SEL) {
  return self->parseTokenEqualTo_mask(S("not"), KSUnquotedStringToken) ? ks::str<"!">() : nullptr;
}

// A term's word is turned away as a prefix operator without the test's send
// while the parser's class runs its own test: a test given at run time is
// asked at a word too, and once it is removed a word is no operator again.
TEST(TindleGrammar, APrefixTestGivenAtRunTimeIsAskedAtAWord) {
  auto parsed = [](const char* input) {
    ks::AutoreleasePool pool;
    std::string tree;
    Raised raised = raisedBy([&] { tree = describe(parserFor(input, {"a"})->parse(S("Expression"))); });
    return raised.reason.empty() ? tree : raised.reason.substr(0, raised.reason.find('\n'));
  };
  // The word comes after a term, when the parser knows how it peeks.
  const std::string prefixed = parsed("a + !a");
  const std::string own = parsed("a + not a");
  EXPECT_NE(own, prefixed);
  obrt_method_list* list = ks::makeMethodList({ks::method<notAsPrefix>("parseUnaryOperator")});
  class_addMethods(VLParser::class_(), list);
  std::string given = parsed("a + not a");
  class_removeMethods(VLParser::class_(), list);
  free(list);
  EXPECT_EQ(given, prefixed);
  EXPECT_EQ(parsed("a + not a"), own);
}

// A stand-in for a method that counts its calls and runs the method it
// stands in for.
template <int Tag, class Self, class R, class... A>
struct CountingStandIn {
  static inline IMP original = nullptr;
  static inline int calls = 0;
  static R run(Self self, SEL cmd, A... args) {
    calls++;
    return reinterpret_cast<R (*)(Self, SEL, A...)>(original)(self, cmd, args...);
  }
};

// A parse run with a counting stand-in given to its class at run time, then
// again once the stand-in is removed: what each answered and how often the
// stand-in ran in each.
struct StandInRuns {
  std::string with, after;
  int callsWith, callsAfter;
};
template <class Parse>
StandInRuns runWithStandIn(Class cls, const char* selector, obrt_method standIn, IMP* original, int* calls,
                           Parse parsed) {
  *original = class_lookupMethod(cls, sel_registerName(selector));
  *calls = 0;
  obrt_method_list* list = ks::makeMethodList({standIn});
  class_addMethods(cls, list);
  StandInRuns runs;
  runs.with = parsed();
  runs.callsWith = *calls;
  class_removeMethods(cls, list);
  free(list);
  *calls = 0;
  runs.after = parsed();
  runs.callsAfter = *calls;
  return runs;
}

// The parser's commonest sends to itself go to the implementations its
// class ran when it last looked: a method given at run time to the
// parser's class (for the step to the next token, to the class above the
// base parser) is run by a parser that has parsed before, with the same
// tree, and once it is removed the parser's own again.
TEST(TindleGrammar, TheParsersSendsToItselfFollowMethodsGivenAtRunTime) {
  using Separator = CountingStandIn<0, VLParser*, KSString*, KSString*>;
  using Unit = CountingStandIn<1, VLParser*, id, KSString*>;
  using Peek = CountingStandIn<2, VLParser*, KSString*, uint32_t>;
  using Word = CountingStandIn<3, VLParser*, KSString*>;
  using Priority = CountingStandIn<4, VLParser*, uint32_t, KSString*>;
  using Step = CountingStandIn<5, VLParser*, void>;
  using Reserved = CountingStandIn<6, VLParser*, KSString*>;
  using Binary = CountingStandIn<7, VLParser*, id, KSString*, id, id>;
  using Climb = CountingStandIn<8, VLParser*, id, KSString*, BOOL>;
  using TermAndSide = CountingStandIn<9, VLParser*, id, BOOL*>;
  const struct {
    const char* selector;
    Class cls;
    obrt_method standIn;
    IMP* original;
    int* calls;
  } cases[] = {
      {"parseSeparatorEqualTo:", VLParser::class_(), ks::method<&Separator::run>("parseSeparatorEqualTo:"),
       &Separator::original, &Separator::calls},
      {"parse:", VLParser::class_(), ks::method<&Unit::run>("parse:"), &Unit::original, &Unit::calls},
      {"peekTokenWithMask:", VLParser::class_(), ks::method<&Peek::run>("peekTokenWithMask:"), &Peek::original,
       &Peek::calls},
      {"parseNonReservedWord", VLParser::class_(), ks::method<&Word::run>("parseNonReservedWord"), &Word::original,
       &Word::calls},
      {"priorityForOperator:", VLParser::class_(), ks::method<&Priority::run>("priorityForOperator:"),
       &Priority::original, &Priority::calls},
      {"nextToken", KSParser::class_(), ks::method<&Step::run>("nextToken"), &Step::original, &Step::calls},
      {"peekReservedWord", VLParser::class_(), ks::method<&Reserved::run>("peekReservedWord"), &Reserved::original,
       &Reserved::calls},
      {"expressionForBinaryOperation:operand1:operand2:", VLParser::class_(),
       ks::method<&Binary::run>("expressionForBinaryOperation:operand1:operand2:"), &Binary::original, &Binary::calls},
      {"parsePrioritizedExpressionWithTermUnit:reservedWords:", VLParser::class_(),
       ks::method<&Climb::run>("parsePrioritizedExpressionWithTermUnit:reservedWords:"), &Climb::original,
       &Climb::calls},
      {"parseTermCanBeLeftSide:", VLParser::class_(), ks::method<&TermAndSide::run>("parseTermCanBeLeftSide:"),
       &TermAndSide::original, &TermAndSide::calls},
  };
  ks::AutoreleasePool pool;
  VLParser* parser = parserFor("", {"a", "b", "c"});
  auto parsed = [&] {
    ks::AutoreleasePool inner;
    parser->setString(S("{ int x = [a at: b] + b * c; x; }"));
    return describe(parser->parse(S("Statement")));
  };
  const std::string own = parsed();
  ASSERT_FALSE(own.empty());
  for (const auto& c : cases) {
    StandInRuns runs = runWithStandIn(c.cls, c.selector, c.standIn, c.original, c.calls, parsed);
    EXPECT_EQ(runs.with, own) << c.selector;
    EXPECT_GT(runs.callsWith, 0) << c.selector;
    EXPECT_EQ(runs.after, own) << c.selector;
    EXPECT_EQ(runs.callsAfter, 0) << c.selector;
  }
}

// The parser makes its nodes as KSObject's +alloc would while a node class
// runs that, and a node's init takes the object as the root's init would
// while the class above runs that: an +alloc or +allocWithZone: given to a
// node class at run time makes the nodes of that class, an init given to
// the class above is run by them, and once it is removed the root's again.
TEST(TindleGrammar, NodesAreMadeByMethodsGivenAtRunTime) {
  using Alloc = CountingStandIn<10, Class, id>;
  using AllocWithZone = CountingStandIn<11, Class, id, KSZone*>;
  using Init = CountingStandIn<12, id, id>;
  const struct {
    const char* selector;
    Class cls;
    obrt_method standIn;
    IMP* original;
    int* calls;
    bool onlyVariables;  // only the three variables' nodes run it
  } cases[] = {
      {"alloc", &VLVariableRef::_obrt_meta, ks::method<&Alloc::run>("alloc"), &Alloc::original, &Alloc::calls, true},
      {"allocWithZone:", &VLVariableRef::_obrt_meta, ks::method<&AllocWithZone::run>("allocWithZone:"),
       &AllocWithZone::original, &AllocWithZone::calls, true},
      {"init", class_getSuperclass(&VLVariableRef::_obrt_class), ks::method<&Init::run>("init"), &Init::original,
       &Init::calls, false},
  };
  auto parsed = [] {
    ks::AutoreleasePool pool;
    return describe(parserFor("a + b * c", {"a", "b", "c"})->parse(S("Expression")));
  };
  const std::string own = parsed();
  ASSERT_EQ(own, "(a + (b * c))");
  for (const auto& c : cases) {
    StandInRuns runs = runWithStandIn(c.cls, c.selector, c.standIn, c.original, c.calls, parsed);
    EXPECT_EQ(runs.with, own) << c.selector;
    if (c.onlyVariables)
      EXPECT_EQ(runs.callsWith, 3) << c.selector;
    else
      EXPECT_GE(runs.callsWith, 3) << c.selector;
    EXPECT_EQ(runs.after, own) << c.selector;
    EXPECT_EQ(runs.callsAfter, 0) << c.selector;
  }
}

// An implementation's items past the few its list keeps in its own room:
// every one is in the module, in order, and a failure after them names the
// last one parsed.
TEST(TindleGrammar, LongItemListsKeepEveryItemAndNameTheLastOnAFailure) {
  ks::AutoreleasePool pool;
  std::string items;
  for (int i = 0; i < 20; i++) items += "- m" + std::to_string(i) + " { return " + std::to_string(i) + "; }\n";
  std::string script = "@interface A : KSObject @end\n@implementation A\n" + items;
  id module = parseScript(script + "@end\n");
  KSArray* methods = ks::as<VLModule>(module)->methods_;
  ASSERT_EQ(methods->count(), 20u);
  for (uint32_t i = 0; i < 20; i++)
    EXPECT_EQ(text(ks::send<KSString*>(methods->objectAtIndex(i), ks::sel<"name">())), "m" + std::to_string(i));
  Raised raised = raisedBy([&] { parseScript(script + "- broken { q; }\n@end\n"); });
  EXPECT_NE(raised.reason.find("Last correctly parsed statement: '- m19 {\n    return 19;\n}'"), std::string::npos)
      << raised.reason;
}

// A method's parameter types are kept as they print, a list that only
// names objects shared by the methods with as many parameters (each of
// them reads its own count of types, a second method of a count included).
TEST(TindleGrammar, MethodsAndFunctionsAreNamedByTheirKeywords) {
  struct Case {
    std::string script;
    std::string name;
    std::vector<std::string> parameters;
    std::vector<std::string> types;  // of a method
  };
  std::vector<Case> cases = {
      {"- (id) at:(int)i put:(KSObject *)v { return v; }", "at:put:", {"i", "v"}, {"int", "KSObject"}},
      {"- reset { }", "reset", {}, {}},
      {"- undo { }", "undo", {}, {}},
      {"- m:x { }", "m:", {"x"}, {"id"}},
      {"- n:x { }", "n:", {"x"}, {"id"}},
      {"- a:x b:y c:z d:w { }", "a:b:c:d:", {"x", "y", "z", "w"}, {"id", "id", "id", "id"}},
      {"- a:x b:y c:z d:w e:u { }", "a:b:c:d:e:", {"x", "y", "z", "w", "u"}, {"id", "id", "id", "id", "id"}},
      {"- a:x b:(int)y { }", "a:b:", {"x", "y"}, {"id", "int"}},
      // A text beyond ASCII is scanned as 16-bit characters, and its
      // keywords are joined through a mutable string instead.
      {"- at:(id)i put:v { return \"\xc3\xa9\"; }", "at:put:", {"i", "v"}, {"id", "id"}},
      {"function f(a, b) { }", "f::", {"a", "b"}, {}},
      {"function move(to := p) { }", "moveTo:", {"p"}, {}},
      {"function blend(first, with := second) { }", "blend:with:", {"first", "second"}, {}},
      {"function now { }", "now", {}, {}},
      {"function later() { }", "later", {}, {}},
  };
  // Keywords longer together than the stack's room are joined the long way.
  Case joinedLong{"- ", "", {}, {}};
  for (int i = 0; i < 20; i++) {
    std::string keyword = "keywordNumber" + std::to_string(10 + i), parameter = "p" + std::to_string(i);
    joinedLong.script += keyword + ":" + parameter + " ";
    joinedLong.name += keyword + ":";
    joinedLong.parameters.push_back(parameter);
    joinedLong.types.push_back("id");
  }
  joinedLong.script += "{ }";
  cases.push_back(joinedLong);
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    id module = parseScript(c.script, "Script", "KSObject");
    KSArray* methods = ks::as<VLModule>(module)->methods_;
    ASSERT_EQ(methods->count(), 1u) << c.script;
    id method = methods->objectAtIndex(0);
    EXPECT_EQ(text(ks::send<KSString*>(method, ks::sel<"name">())), c.name) << c.script;
    KSArray* parameters = ks::rootFace(method)->isKindOfClass(VLMethod::class_())
                              ? ks::as<VLMethod>(method)->parameters_
                              : ks::as<VLModernFunction>(method)->parameters;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < parameters->count(); i++) names.push_back(text(ks::as<KSString>(parameters->objectAtIndex(i))));
    EXPECT_EQ(names, c.parameters) << c.script;
    if (!ks::rootFace(method)->isKindOfClass(VLMethod::class_())) continue;
    KSArray* types = ks::as<VLMethod>(method)->parameterTypes();
    std::vector<std::string> typeNames;
    for (uint32_t i = 0; i < types->count(); i++) typeNames.push_back(text(ks::as<KSString>(types->objectAtIndex(i))));
    EXPECT_EQ(typeNames, c.types) << c.script;
  }
}

TEST(TindleGrammar, ImplementationsKeepTheirStatementsBesideTheirMethods) {
  ks::AutoreleasePool pool;
  auto* module = ks::as<VLModule>(parseScript("@interface A : KSObject { id x; } @end\n"
                                              "@implementation A\n; x = 1;\n- f { }\nfunction g(a) { }\n@end"));
  EXPECT_EQ(module->methods_->count(), 3u);
  EXPECT_EQ(describe(module->methods()->allKeys()->sortedArrayUsingSelector(ks::sel<"compare:">())), "(f, \"g:\")");
  EXPECT_TRUE(module->hasMethodNamed(S("g:")));
  EXPECT_EQ(describe(module->allKeys()), "(x)");
}

TEST(TindleGrammar, ModesDecideWhatAScriptMeans) {
  ks::AutoreleasePool pool;
  // Without the modern syntax a function is no method and a dotted call
  // is a field followed by text that does not parse.
  VLParser* classic = parserFor("function f() { }", {});
  classic->setModern(NO);
  EXPECT_EQ(classic->parse(S("Method")), nullptr);
  VLParser* field = parserFor("obj.name(1);", {"obj"});
  field->setModern(NO);
  EXPECT_EQ(raisedBy([&] { field->parse(S("Statement")); }).name, "KSParseErrorException");
  EXPECT_EQ(nextToken(field), "(");

  // A class name is a class unless a variable of that name is in force.
  auto receiverClass = [](VLParser* parser) {
    auto* message = ks::as<VLObrtExpression>(parser->parse(S("Expression")));
    return std::string(KSStringFromClass(ks::rootFace(message->receiver)->isa)->cString());
  };
  EXPECT_EQ(receiverClass(parserFor("[KSArray alloc]")), "VLClassRef");
  EXPECT_EQ(receiverClass(parserFor("[KSArray alloc]", {"KSArray"})), "VLVariableRef");

  // Unknown names: an error, a variable when lenient, a class when assumed.
  auto termClass = [](const char* input) {
    std::string name;
    Raised raised = raisedBy([&] {
      name = KSStringFromClass(ks::rootFace(parserFor(input)->parse(S("Expression")))->isa)->cString();
    });
    return raised.name.empty() ? name : raised.name;
  };
  EXPECT_EQ(termClass("unknown"), "KSParseErrorException");
  LXSParser::class_()->setLenient(YES);
  EXPECT_EQ(termClass("unknown"), "VLVariableRef");
  VLParser::class_()->setAssumeThatUnknownVariablesAreClasses(YES);
  EXPECT_EQ(termClass("unknown"), "VLClassRef");
  EXPECT_EQ(receiverClass(parserFor("[unknown alloc]")), "VLClassRef");
  LXSParser::class_()->setLenient(NO);
  EXPECT_EQ(termClass("unknown"), "VLClassRef");
  VLParser::class_()->setAssumeThatUnknownVariablesAreClasses(NO);
  EXPECT_EQ(termClass("unknown"), "KSParseErrorException");
}

TEST(TindleGrammar, DeclarationsEndWithTheirBlock) {
  const struct {
    const char* script;
    const char* reason;  // empty when it parses
  } cases[] = {
      {"- f { { int inner; inner = 1; } }", ""},
      {"- f { { int inner; } inner = 1; }", "Method: '- f':\nMissing type for variable: 'inner'.\n"},
      {"- f { { { int a; } int b; } b = 1; }", "Method: '- f':\nMissing type for variable: 'b'.\n"},
      {"- f:arg { KS_DURING arg = 1; KS_HANDLER arg = localException; KS_ENDHANDLER }", ""},
      {"- f { KS_DURING ; KS_HANDLER ; KS_ENDHANDLER [localException name]; }", "Method: '- f':\nUndeclared"},
      {"- f:arg { } - g { [arg name]; }", "Method: '- g':\nUndeclared"},
      {"- f { [self name]; [super name]; }", ""},
      {"typedef int Count; - f { Count = 2; }", ""},
      // What a block's declaration hid is in force again after it.
      {"- f { id a; { int a; { id a; } } a = 1; }", ""},
      {"- f:YES { { int YES; } YES = 2; }", ""},
      {"- f { { int YES; } YES = 2; }", ""},
      {"- f { { int b; int b; } b = 1; }", "Method: '- f':\nMissing type for variable: 'b'.\n"},
      // More names than a block notes in its own room, the last hiding one
      // from outside: each is taken out again, and the hidden one is back.
      {"- f { id e; { int a, b, c; int d, e, g; } e = 1; }", ""},
      {"- f { id e; { int a, b, c; int d, e, g; } g = 1; }", "Method: '- f':\nMissing type for variable: 'g'.\n"},
      {"- f { { int a, b, c; int d, e, g; } a = 1; }", "Method: '- f':\nMissing type for variable: 'a'.\n"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    Raised raised = raisedBy([&] { parseScript(c.script, "Script", "KSObject"); });
    if (*c.reason) {
      EXPECT_EQ(raised.reason.substr(0, strlen(c.reason)), c.reason) << c.script;
    } else {
      EXPECT_EQ(raised.reason, "") << c.script;
    }
  }
}

TEST(TindleGrammar, ConditionalsAreRefusedAndLargeIntegersKeepTheirValue) {
  ks::AutoreleasePool pool;
  Raised raised = raisedBy([&] { parserFor("a ? b : c", {"a", "b", "c"})->parse(S("Expression")); });
  EXPECT_EQ(raised.name, "KSParseErrorException");
  EXPECT_NE(raised.reason.find("'?'"), std::string::npos) << raised.reason;
  EXPECT_EQ(parserFor("")->priorityForOperator(S(":")), 0u);
  EXPECT_EQ(parserFor("")->priorityForOperator(S("?")), 3u);

  const struct {
    const char* literal;
    bool isDouble;
    double value;
  } numbers[] = {
      {"2147483647", false, 2147483647.0}, {"2147483648", true, 2147483648.0}, {"4102444800", true, 4102444800.0},
      {"99999999999999999999", true, 1e20}, {"2.5", true, 2.5},             {"0", false, 0.0},
      // Up to nine digits are read in place, leading zeros and all.
      {"7", false, 7.0}, {"007", false, 7.0}, {"999999999", false, 999999999.0}, {"123456789", false, 123456789.0},
      {"1000000000", false, 1000000000.0},
  };
  for (const auto& n : numbers) {
    auto* node = ks::as<VLLiteralExpression>(parserFor(n.literal)->parse(S("Expression")));
    auto* number = ks::as<KSNumber>(node->literal_);
    EXPECT_EQ(number->obrtType()[0] == 'd', n.isDouble) << n.literal;
    EXPECT_EQ(number->doubleValue(), n.value) << n.literal;
  }
  // -2147483648 is the negation of a double literal, which keeps its value.
  EXPECT_EQ(describe(parserFor("-2147483648")->parse(S("Expression"))), "(- 2147483648)");
}

TEST(TindleGrammar, DeepNestingEndsInTheGrammarEnginesParseError) {
  const struct {
    const char* prefix;
    const char* open;
    const char* inner;
    const char* close;
  } forms[] = {{"", "(", "1", ")"},  {"", "[", "a", " b]"}, {"", "-", "a", ""},
               {"", "{", "", "}"},   {"@", "(", "1", ")"}, {"", "a[", "1", "]"}};
  for (const auto& f : forms) {
    ks::AutoreleasePool pool;
    std::string body = f.prefix;
    for (int i = 0; i < 2000; i++) body += f.open;
    body += f.inner;
    for (int i = 0; i < 2000; i++) body += f.close;
    Raised raised = raisedBy([&] { parseScript("id a;\n- f { " + body + "; }", "Deep", "KSObject"); });
    EXPECT_EQ(raised.name, "KSParseErrorException") << f.open;
    EXPECT_NE(raised.reason.find("Units nested deeper than 512"), std::string::npos) << f.open;
  }
}


// A parser that hands its table of variable types out before every
// statement, as an action that changes it from outside would: the block
// in force goes over to a copy, which must hold what every block around
// declared, and must still take out and put back what it declared before.
// It notes the table's names (sorted) each time; given words to ask
// before, it asks only before a statement starting with one of them.
struct TableAskingParser : VLParser {
  KS_CLASS_FACE(TableAskingParser)
};

std::vector<std::string> tablesSeen;
std::vector<std::string> askBefore;
std::string removeWhenAsked;  // a name the asker takes out of the table

id askingParseStatement(TableAskingParser* self, SEL cmd) {
  if (!askBefore.empty() &&
      std::find(askBefore.begin(), askBefore.end(), nextToken(self)) == askBefore.end())
    return ks::sendSuper<id>(&TableAskingParser::_obrt_class, self, cmd);
  KSArray* names = self->variableTypes() ? self->variableTypes()->allKeys() : KSArray::class_()->array();
  std::vector<std::string> sorted;
  for (uint32_t i = 0; i < names->count(); i++) sorted.push_back(text(ks::as<KSString>(names->objectAtIndex(i))));
  std::sort(sorted.begin(), sorted.end());
  std::string seen;
  for (const std::string& name : sorted) seen += (seen.empty() ? "" : " ") + name;
  tablesSeen.push_back(seen);
  if (!removeWhenAsked.empty()) self->variableTypes()->removeObjectForKey(S(removeWhenAsked.c_str()));
  return ks::sendSuper<id>(&TableAskingParser::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(TableAskingParser, VLParser);
KS_REGISTER_CLASS(TableAskingParser, {ks::method<askingParseStatement>("parseStatement")});

namespace {

// Every case runs twice: with the names read from the blocks themselves,
// and with the table handed out before every statement.
TEST(TindleGrammar, ABlocksDeclarationsHideThoseAroundAndEndWithIt) {
  const struct {
    const char* text;
    const char* reason;  // the start of the report; empty when it parses
  } cases[] = {
      {"{ int a, b, c, d, e; a = 1; } { a = 2; }", "Missing type for variable: 'a'"},
      {"{ int b; { int a, c, d, e, g; b = 1; } g = 1; }", "Missing type for variable: 'g'"},
      {"{ int b; { int a, c, d, e, g; } b = 1; }", ""},
      // More names than a block keeps in its own room.
      {"{ int a, b, c, d, e, f, g, h, i; i = 1; a = 2; } i = 3;", "Missing type for variable: 'i'"},
      // An inner block that declares a name again leaves the outer one.
      {"{ int a; { id a; a = 1; } a = 2; }", ""},
      {"{ int a; { int b; { id a, b; } b = 1; } a = b; }", "Undeclared variable: 'b'"},
      // A block left by a parse error lets go of what it declared.
      {"{ int a; { int b; a = b + ; } }", "Term expected"},
  };
  for (bool asking : {false, true}) {
    for (const auto& c : cases) {
      ks::AutoreleasePool pool;
      VLParser* parser = asking ? TableAskingParser::class_()->alloc()->init()->autorelease()
                                : VLParser::class_()->alloc()->init()->autorelease();
      parser->setString(S(c.text));
      Raised raised = raisedBy([&] {
        while (parser->parse(S("Statement"))) {
        }
        parser->expectEndOfInput();
      });
      EXPECT_EQ(raised.reason.substr(0, strlen(c.reason)), c.reason) << asking << " " << c.text << ": " << raised.reason;
      if (!*c.reason) {
        EXPECT_EQ(raised.reason, "") << asking << " " << c.text;
      }
    }
  }
}

TEST(TindleGrammar, ATableHandedOutInABlockHoldsWhatTheBlocksAroundDeclared) {
  ks::AutoreleasePool pool;
  tablesSeen.clear();
  // Asked first inside the inner block: both blocks declared in place
  // until then. Then again once both have ended.
  askBefore = {"a", "c"};
  VLParser* parser = TableAskingParser::class_()->alloc()->init()->autorelease();
  parser->setString(S("{ int b, d; { int a, b; a = 1; b = 2; } b = 3; d = 4; } c;"));
  Raised raised = raisedBy([&] {
    while (parser->parse(S("Statement"))) {
    }
  });
  askBefore.clear();
  EXPECT_EQ(raised.reason.substr(0, 30), "Missing type for variable: 'c'") << raised.reason;
  EXPECT_EQ(tablesSeen, (std::vector<std::string>{"a b d", ""}));

  // What is taken out of the table handed out is gone until the copy
  // ends, though a block around declared it.
  askBefore = {"b"};
  removeWhenAsked = "a";
  parser = TableAskingParser::class_()->alloc()->init()->autorelease();
  parser->setString(S("{ int a; { int b; b = 1; a = 2; } }"));
  raised = raisedBy([&] {
    while (parser->parse(S("Statement"))) {
    }
  });
  askBefore.clear();
  removeWhenAsked.clear();
  EXPECT_EQ(raised.reason.substr(0, 30), "Missing type for variable: 'a'") << raised.reason;
}

}  // namespace
