// Tests of the script parser base on a toy grammar of names, integers and
// binary operators, whose operations build binary-expression nodes: grouping
// and precedence, the lowest level ending an expression, reserved words and
// their colour ranges, the ranges of units, and the parse error's report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSStringArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSString.h"
#include "lexorin/ColoredRanges.h"
#include "lexorin/LXSParser.h"
#include "lexorin/VLOperatorExpression.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin_fixtures.h"

// Terms are names (variables) and integers (literals).
struct ToyParser : LXSParser {
  KS_CLASS_FACE(ToyParser)
};

namespace {

id term(ToyParser* self, SEL) {
  if (KSString* number = self->parseNumber())
    return VLLiteralExpression::class_()->alloc()->initWithLiteral(KSNumber::class_()->numberWithInt(number->intValue()))
        ->autorelease();
  if (KSString* name = self->parseNonReservedWord()) return var(name->cString());
  return nullptr;
}

id binaryNode(ToyParser*, SEL, KSString* op, id left, id right) {
  return VLBinaryExpression::class_()
      ->alloc()
      ->initWithOperator_operand1_operand2(op, ks::as<VLExpression>(left), ks::as<VLExpression>(right))
      ->autorelease();
}

}  // namespace

KS_CLASS_DEFINITION(ToyParser, LXSParser);
KS_REGISTER_CLASS(ToyParser,
                  {ks::method<term>("term"),
                   ks::method<binaryNode>("expressionForBinaryOperation:operand1:operand2:")},
                  {});

// A parser whose every word token reads as the one string the test holds
// and rewrites, as a word of a new text may come at the address of one
// dropped with the old text.
struct OneWordParser : LXSParser {
  KS_CLASS_FACE(OneWordParser)
};

namespace {

KSMutableString* TheOneWord = nullptr;

KSString* oneWordPeek(OneWordParser* self, SEL cmd, uint32_t mask) {
  KSString* scanned = ks::sendSuper<KSString*>(&OneWordParser::_obrt_class, self, cmd, mask);
  return scanned ? TheOneWord : nullptr;
}

}  // namespace

KS_CLASS_DEFINITION(OneWordParser, LXSParser);
KS_REGISTER_CLASS(OneWordParser, {ks::method<oneWordPeek>("peekTokenWithMask:")}, {});

namespace {

// A parser of text with the levels ("," "+ -" "* /") and the reserved
// words while and if.
ToyParser* toy(const char* content, KSArray* levels = nullptr) {
  auto* parser = ks::as<ToyParser>(ToyParser::class_()->alloc()->initWithGrammar(KSDictionary::class_()->dictionary()));
  parser->autorelease();
  parser->setUnquotedStringStartCharacters_lowerCaseLetters_upperCaseLetters_digits(S("_"), YES, YES, NO);
  parser->setUnquotedStringCharacters_lowerCaseLetters_upperCaseLetters_digits(S("_"), YES, YES, YES);
  parser->setEnableIntegerParsing(YES);
  parser->setReservedWords(S("while if or"));
  parser->setPrioritizedOperators(levels ? levels : arrayOf({S(","), S("+ -"), S("* /")}));
  parser->setString(S(content));
  return parser;
}

// A toy parser that colours its reserved words reserved and its other words name.
ToyParser* colouredToy(const char* content, id reserved, id name) {
  ToyParser* parser = toy(content);
  parser->setReservedColor(reserved);
  parser->setNonReservedColor(name);
  return parser;
}

std::string nextToken(ToyParser* parser) {
  return parser->peekTokenType() == KSEndOfInputToken ? "<end>" : text(parser->peekTokenWithMask(0xFFFFFFFFu));
}

TEST(ScriptParserBase, OperatorsGroupFromTheLeftAndBindByPriority) {
  const struct {
    const char* input;
    const char* tree;
    const char* next;  // the token the expression stopped before
  } cases[] = {
      {"a - b - c", "((a - b) - c)", "<end>"},
      {"a + b * c", "(a + (b * c))", "<end>"},
      {"a * b + c / 2 - d", "(((a * b) + (c / 2)) - d)", "<end>"},
      {"a * b, c", "(a * b)", ","},
      {"a + b % c", "(a + b)", "%"},
      {"a ; b", "a", ";"},
      {"7", "7", "<end>"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    ToyParser* parser = toy(c.input);
    EXPECT_EQ(describe(parser->parsePrioritizedExpressionWithTermUnit_reservedWords(S("term"), NO)), c.tree) << c.input;
    EXPECT_EQ(nextToken(parser), c.next) << c.input;
  }
  ks::AutoreleasePool pool;
  ToyParser* parser = toy("");
  const std::pair<const char*, uint32_t> priorities[] = {{",", 1}, {"+", 2}, {"-", 2}, {"/", 3}, {"%", 0}, {"", 0}};
  for (const auto& [op, priority] : priorities) EXPECT_EQ(parser->priorityForOperator(S(op)), priority) << op;
  EXPECT_EQ(parser->highestPriority, 3u);
  EXPECT_EQ(parser->parsePrioritizedExpressionWithTermUnit_reservedWords(S("term"), NO), nullptr);
}

TEST(ScriptParserBase, OperatorsThatAreReservedWordsJoinOnlyWhenAsked) {
  ks::AutoreleasePool pool;
  KSArray* levels = arrayOf({S(","), S("or"), S("+")});
  ToyParser* asked = toy("a or b + c", levels);
  EXPECT_EQ(describe(asked->parsePrioritizedExpressionWithTermUnit_reservedWords(S("term"), YES)), "(a or (b + c))");
  ToyParser* notAsked = toy("a or b + c", levels);
  EXPECT_EQ(describe(notAsked->parsePrioritizedExpressionWithTermUnit_reservedWords(S("term"), NO)), "a");
  EXPECT_EQ(nextToken(notAsked), "or");
}

TEST(ScriptParserBase, AnOperatorListedTwiceIsRefused) {
  ks::AutoreleasePool pool;
  ToyParser* parser = toy("a");
  EXPECT_EQ(raisedBy([&] { parser->setPrioritizedOperators(arrayOf({S("+"), S("- +")})); }).name,
            "KSInvalidArgumentException");
  // The table is emptied and filled again, never added to.
  parser->setPrioritizedOperators(arrayOf({S("<")}));
  EXPECT_EQ(parser->priorityForOperator(S("+")), 0u);
  EXPECT_EQ(parser->priorityForOperator(S("<")), 1u);
  // Operators beyond ASCII are found as the others are.
  parser->setPrioritizedOperators(arrayOf({S("+"), S("\xe2\x89\xa4 <")}));
  EXPECT_EQ(parser->priorityForOperator(S("\xe2\x89\xa4")), 2u);
  EXPECT_EQ(parser->priorityForOperator(S("<")), 2u);
  EXPECT_EQ(parser->priorityForOperator(S("+")), 1u);
  EXPECT_EQ(parser->priorityForOperator(S("-")), 0u);
}

TEST(ScriptParserBase, WordsAreReservedOrNamesAndRecordTheirColours) {
  ks::AutoreleasePool pool;
  id reserved = S("keyword"), name = S("name");
  ToyParser* parser = colouredToy("while count", reserved, name);
  EXPECT_EQ(text(parser->peekReservedWord()), "while");
  EXPECT_EQ(parser->peekNonReservedWord(), nullptr);
  EXPECT_EQ(parser->parseNonReservedWord(), nullptr);
  EXPECT_EQ(parser->parseReservedWordEqualTo(S("if")), nullptr);
  EXPECT_EQ(text(parser->expectReservedWordEqualTo(S("while"))), "while");
  EXPECT_EQ(parser->peekReservedWord(), nullptr);
  EXPECT_EQ(text(parser->expectNonReservedWord()), "count");

  ColoredRanges* colours = parser->colorRanges();
  ASSERT_EQ(colours->count_(), 4u);
  EXPECT_EQ(colours->rangeAtIndex(0).location, 0u);
  EXPECT_EQ(colours->rangeAtIndex(0).length, 5u);
  EXPECT_EQ(colours->colorAtIndex(0), reserved);
  EXPECT_EQ(colours->rangeAtIndex(2).location, 6u);
  EXPECT_EQ(colours->rangeAtIndex(2).length, 5u);
  EXPECT_EQ(colours->colorAtIndex(2), name);

  parser->setString(S("again"));
  EXPECT_EQ(parser->lastTokenEnd, 0u);
  EXPECT_EQ(parser->colorRanges()->count_(), 1u);
}

// Every word of a long list is reserved and nothing near one is: its
// prefixes, its extensions and the words past the list. A new list
// replaces the old one whole.
TEST(ScriptParserBase, EveryWordOfALongReservedListIsReservedAndNoOtherIs) {
  ks::AutoreleasePool pool;
  std::string list, input;
  for (int i = 0; i < 150; i++) list += (i ? " w" : "w") + std::to_string(i);
  for (int i = 0; i < 300; i++) input += " w" + std::to_string(i);
  input += " w w1_ x0";
  ToyParser* parser = toy(input.c_str());
  parser->setReservedWords(S(list.c_str()));
  std::vector<std::string> misjudged;
  while (parser->peekTokenType() != KSEndOfInputToken) {
    std::string word = text(parser->peekTokenWithMask(0xFFFFFFFFu));
    bool listed = word.size() > 1 && word[0] == 'w' && word.find('_') == std::string::npos && std::stoi(word.substr(1)) < 150;
    if ((parser->peekReservedWord() != nullptr) != listed) misjudged.push_back(word);
    parser->parseTokenWithMask(0xFFFFFFFFu);
  }
  EXPECT_EQ(misjudged, std::vector<std::string>{});

  parser->setReservedWords(S("x0"));
  parser->setString(S("w0 x0"));
  EXPECT_EQ(parser->peekReservedWord(), nullptr);
  EXPECT_EQ(text(parser->parseNonReservedWord()), "w0");
  EXPECT_EQ(text(parser->peekReservedWord()), "x0");
}

// A word is asked about several times before it is taken, and the last
// answer is kept for the word at its place: a new text's word at the same
// place, whose string may have the address a dropped one had, the same
// word after a new list of reserved words, and a string that is no token
// of the parser's own changed between two places are each judged anew.
TEST(ScriptParserBase, AWordIsJudgedAnewInANewTextOrAfterANewList) {
  ks::AutoreleasePool pool;
  ToyParser* parser = toy("");
  const struct {
    const char* text;
    bool reserved;
  } cases[] = {{"while", true}, {"count", false}, {"if", true}, {"iffy", false}, {"or", true}, {"while", true}};
  for (int round = 0; round < 3; round++) {
    for (const auto& c : cases) {
      {
        ks::AutoreleasePool inner;
        parser->setString(S(c.text));
        EXPECT_EQ(parser->peekNonReservedWord() == nullptr, c.reserved) << c.text;
        EXPECT_EQ(parser->peekReservedWord() != nullptr, c.reserved) << c.text;
      }
      parser->setString(S(""));
    }
  }
  auto* oneWord = ks::as<OneWordParser>(
      OneWordParser::class_()->alloc()->initWithGrammar(KSDictionary::class_()->dictionary())->autorelease());
  oneWord->setUnquotedStringStartCharacters_lowerCaseLetters_upperCaseLetters_digits(S("_"), YES, YES, NO);
  oneWord->setReservedWords(S("while"));
  TheOneWord = KSMutableString::class_()->stringWithString(S("while"));
  oneWord->setString(S("x"));
  EXPECT_EQ(text(oneWord->peekReservedWord()), "while");
  TheOneWord->setString(S("count"));
  oneWord->setString(S("y"));
  EXPECT_EQ(oneWord->peekReservedWord(), nullptr);
  EXPECT_EQ(text(oneWord->peekNonReservedWord()), "count");
  // Its one string changed between two places of one text is judged at each.
  TheOneWord->setString(S("while"));
  oneWord->setString(S("x y"));
  EXPECT_EQ(text(oneWord->peekReservedWord()), "while");
  oneWord->parseTokenWithMask(0xFFFFFFFFu);
  TheOneWord->setString(S("count"));
  EXPECT_EQ(oneWord->peekReservedWord(), nullptr);
  EXPECT_EQ(text(oneWord->peekNonReservedWord()), "count");
  TheOneWord = nullptr;

  parser->setString(S("while count"));
  EXPECT_EQ(text(parser->peekReservedWord()), "while");
  parser->setReservedWords(S("count"));
  EXPECT_EQ(parser->peekReservedWord(), nullptr);
  EXPECT_EQ(text(parser->parseNonReservedWord()), "while");
  EXPECT_EQ(text(parser->peekReservedWord()), "count");
  EXPECT_EQ(parser->peekNonReservedWord(), nullptr);
}

// The parser records the words' colours before anyone asks for them: a
// colour replaced meanwhile, which only the parser held, is still the
// earlier words' one, and ranges already handed out go on receiving the
// words taken after.
TEST(ScriptParserBase, ColoursAreTheOnesInForceWhenEachWordIsTaken) {
  ks::AutoreleasePool pool;
  ToyParser* parser = toy("while count while");
  id second = S("second");
  {
    ks::AutoreleasePool inner;
    parser->setReservedColor(S("first"));
    parser->expectReservedWordEqualTo(S("while"));
    parser->setReservedColor(second);
  }
  parser->setNonReservedColor(second);
  parser->expectNonReservedWord();
  ColoredRanges* colours = parser->colorRanges();
  parser->expectReservedWordEqualTo(S("while"));

  ASSERT_EQ(colours->count_(), 6u);
  EXPECT_EQ(text(ks::as<KSString>(colours->colorAtIndex(0))), "first");
  EXPECT_EQ(colours->rangeAtIndex(2).location, 6u);
  EXPECT_EQ(colours->colorAtIndex(2), second);
  EXPECT_EQ(colours->rangeAtIndex(4).location, 12u);
  EXPECT_EQ(colours->rangeAtIndex(4).length, 5u);
  EXPECT_EQ(colours->colorAtIndex(4), second);
  EXPECT_EQ(colours->colorAtIndex(5), nullptr);
}

// The words taken wait in blocks until the partition is first asked for:
// texts of more words than a block holds keep every word's place and
// colour, in order, and a new text starts with none of the old text's.
TEST(ScriptParserBase, ManyWordsKeepTheirPlacesAndColoursInOrder) {
  ks::AutoreleasePool pool;
  id reserved = S("keyword"), name = S("name");
  ToyParser* parser = colouredToy("", reserved, name);
  for (uint32_t words : {255u, 256u, 257u, 700u, 3u}) {
    std::string input;
    std::vector<uint32_t> starts, lengths;
    for (uint32_t i = 0; i < words; i++) {
      if (i) input += ' ';
      std::string word = i % 2 ? "while" : "w" + std::to_string(i);
      starts.push_back(uint32_t(input.size()));
      lengths.push_back(uint32_t(word.size()));
      input += word;
    }
    // A text whose words are taken and never asked about, then dropped.
    std::string dropped;
    for (uint32_t i = 0; i < 300; i++) dropped += " x";
    parser->setString(KSString::class_()->stringWithCString(dropped.c_str()));
    while (parser->parseNonReservedWord()) {
    }
    parser->setString(KSString::class_()->stringWithCString(input.c_str()));
    for (uint32_t i = 0; i < words; i++)
      ASSERT_NE(i % 2 ? parser->expectReservedWordEqualTo(S("while")) : parser->expectNonReservedWord(), nullptr)
          << words << " " << i;
    ColoredRanges* colours = parser->colorRanges();
    ASSERT_EQ(colours->count_(), 2 * words) << words;
    for (uint32_t i = 0; i < words; i++) {
      EXPECT_EQ(colours->rangeAtIndex(2 * i).location, starts[i]) << words << " " << i;
      EXPECT_EQ(colours->rangeAtIndex(2 * i).length, lengths[i]) << words << " " << i;
      EXPECT_EQ(colours->colorAtIndex(2 * i), i % 2 ? reserved : name) << words << " " << i;
    }
  }
}

TEST(ScriptParserBase, ParseErrorsNameTheLinePositionAndNextToken) {
  const struct {
    const char* input;
    std::function<void(ToyParser*)> step;
    const char* reason;
    int line, pos;
  } cases[] = {
      {"while", [](ToyParser* p) { p->expectNonReservedWord(); },
       "Expecting a non-reserved name ('while' is a reserved word).\nParse error at line 1 (position 5).\n"
       "Next token is 'while'",
       1, 5},
      {"12", [](ToyParser* p) { p->expectNonReservedWord(); },
       "Expecting a non-reserved name.\nParse error at line 1 (position 2).\nNext token is '12'", 1, 2},
      {"count", [](ToyParser* p) { p->expectReservedWordEqualTo(S("if")); },
       "Expecting  reserved word if.\nParse error at line 1 (position 5).\nNext token is 'count'", 1, 5},
      {"a +", [](ToyParser* p) { p->parsePrioritizedExpressionWithTermUnit_reservedWords(S("term"), NO); },
       "term expected.\nParse error at line 1 (position 3).\nNext token is ''", 1, 3},
      {"a\n+\n", [](ToyParser* p) { p->parsePrioritizedExpressionWithTermUnit_reservedWords(S("term"), NO); },
       "term expected.\nParse error at line 3 (position 4).\nNext token is ''", 3, 4},
      {"a b", [](ToyParser* p) {
         p->parseNonReservedWord();
         p->expectEndOfInput();
       },
       "End of input expected.\nParse error at line 1 (position 3).\nNext token is 'b'", 1, 3},
      {"\"open", [](ToyParser* p) { p->peekTokenType(); },
       "Unterminated string constant.\nParse error at line 1 (position 5).\nNext token is 'open'", 1, 5},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    ToyParser* parser = toy(c.input);
    Raised raised = raisedBy([&] { c.step(parser); });
    EXPECT_EQ(raised.name, "KSParseErrorException") << c.input;
    EXPECT_EQ(raised.reason, c.reason) << c.input;
    auto* where = ks::asIfInstance<KSDictionary>(raised.userInfo);
    ASSERT_NE(where, nullptr) << c.input;
    EXPECT_EQ(ks::as<KSNumber>(where->objectForKey(S("line")))->intValue(), c.line) << c.input;
    EXPECT_EQ(ks::as<KSNumber>(where->objectForKey(S("pos")))->intValue(), c.pos) << c.input;
    EXPECT_EQ(parser->lineInError(), uint32_t(c.line)) << c.input;
  }
}

TEST(ScriptParserBase, UnitRangesRunFromThePreviousTokensEnd) {
  ks::AutoreleasePool pool;
  const struct {
    const char* input;
    uint32_t skipped;  // tokens consumed first
    uint32_t location, length;
  } cases[] = {
      {"abc + d", 0, 0, 3},
      {"  abc", 0, 0, 5},
      {"a +  bc;", 2, 3, 4},
  };
  for (const auto& c : cases) {
    ToyParser* parser = toy(c.input);
    for (uint32_t i = 0; i < c.skipped; i++) parser->parseTokenWithMask(0xFFFFFFFFu);
    KSRange range{99, 99};
    EXPECT_NE(parser->parseUnit_sourceRange(S("term"), &range), nullptr) << c.input;
    EXPECT_EQ(range.location, c.location) << c.input;
    EXPECT_EQ(range.length, c.length) << c.input;
  }
  ToyParser* parser = toy("+");
  KSRange range{99, 99};
  EXPECT_EQ(parser->parseUnit_sourceRange(S("term"), &range), nullptr);
  EXPECT_EQ(range.location, 0u);
  EXPECT_EQ(range.length, 99u);
}

TEST(ScriptParserBase, VariableTypesMergeAndNamesAreCopied) {
  ks::AutoreleasePool pool;
  ToyParser* parser = toy("");
  EXPECT_EQ(parser->variableTypes(), nullptr);
  parser->setVariableTypes(KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("A"), S("a")));
  parser->setVariableTypes(KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("B"), S("b"), S("C"), S("a")));
  EXPECT_EQ(parser->variableTypes()->count(), 2u);
  EXPECT_EQ(describe(parser->variableTypes()->objectForKey(S("a"))), "C");
  EXPECT_EQ(describe(parser->variableTypes()->objectForKey(S("b"))), "B");

  KSMutableString* name = KSMutableString::class_()->stringWithString(S("Thing"));
  parser->setPrincipalClassName(name);
  parser->setCurrentCategoryName(S("Extras"));
  name->appendString(S("s"));
  EXPECT_EQ(text(parser->principalClassName()), "Thing");
  EXPECT_EQ(text(parser->currentCategoryName()), "Extras");
  EXPECT_EQ(parser->currentClassName(), nullptr);
  EXPECT_EQ(parser->reservedWords()->count(), 3u);
}

// A block borrows the names it declares, but holds a copy of a mutable one:
// the name changed afterwards leaves the declaration under its old text,
// and the declaration ends with the block.
TEST(ScriptParserBase, ABlockKeepsTheTextOfAMutableNameItDeclares) {
  ks::AutoreleasePool pool;
  ToyParser* parser = toy("");
  lx::BlockVariableTypes block;
  block.outer = parser->blockTypes_;
  parser->blockTypes_ = &block;
  KSMutableString* name = KSMutableString::class_()->stringWithString(S("count"));
  lx::enterVariableType(parser, name, S("T"));
  lx::enterVariableType(parser, ks::str<"self">(), S("S"));
  name->appendString(S("er"));
  EXPECT_EQ(describe(lx::variableType(parser, S("count"))), "T");
  EXPECT_EQ(lx::variableType(parser, S("counter")), nullptr);
  EXPECT_EQ(describe(lx::variableType(parser, S("self"))), "S");
  lx::endBlock(parser, &block);
  EXPECT_EQ(lx::variableType(parser, S("count")), nullptr);
  EXPECT_EQ(parser->blockTypes_, nullptr);
}

// A block's names are told apart by each of their bytes, at the start, in
// the middle and past the first eight, and by their whole length, whatever
// a quicker first comparison reads of them; a name declared is found by
// another string of its text. Bytes above 127 come in an owned 8-bit
// string, which keeps them as they are.
TEST(ScriptParserBase, ABlockFindsOnlyTheNameItDeclaredByItsWholeText) {
  const std::string longName = "abcdefg" + std::string(256, 'x');
  const std::string otherLongName = longName.substr(0, longName.size() - 1) + "y";
  const struct {
    std::string declared;
    std::string asked;
    bool found;
    bool owned = false;
  } cases[] = {
      {"i", "i", true},
      {"abcdefghijkl", "abcdefghijkl", true},
      {"abcdefgX", "abcdefgY", false},
      {"abcdefghX", "abcdefghY", false},
      {"abcdefghijkX", "abcdefghijkY", false},
      {"abXdefg", "abYdefg", false},
      {"abcdXfg", "abcdYfg", false},
      {"abcdX", "abcdY", false},
      {"aXc", "aYc", false},
      {"Xbc", "Ybc", false},
      {"abcd", "abcd", true},
      {"abcdefg", "abcdefgh", false},
      {"abcdefgh", "abcdefg", false},
      {longName, "abcdefg", false},
      {"abcdefg", longName, false},
      {longName, longName, true},
      {longName, otherLongName, false},
      {"ab", "abc", false},
      {"abd", "abc", false},
      {"\xe9" "a", "\xe9" "b", false, true},
      {"\xe9" "a", "\xe9" "a", true, true},
  };
  ks::AutoreleasePool pool;
  ToyParser* parser = toy("");
  for (const auto& c : cases) {
    auto make = [&](const std::string& text) -> KSString* {
      if (!c.owned) return S(text.c_str());
      return KSCString::class_()->alloc()->initWithCString_length(text.data(), uint32_t(text.size()))->autorelease();
    };
    lx::BlockVariableTypes block;
    block.outer = parser->blockTypes_;
    parser->blockTypes_ = &block;
    lx::enterVariableType(parser, make(c.declared), S("T"));
    lx::enterVariableType(parser, ks::str<"self">(), S("S"));
    id type = lx::variableType(parser, make(c.asked));
    if (c.found)
      EXPECT_EQ(describe(type), "T") << c.declared << " / " << c.asked;
    else
      EXPECT_EQ(type, nullptr) << c.declared << " / " << c.asked;
    lx::endBlock(parser, &block);
  }
}

// The newest declaration of a text answers, though an older one was made
// with the very string looked up: in the same block and in a block around.
TEST(ScriptParserBase, TheNewestDeclarationOfANameAnswersWhateverStringMadeIt) {
  const struct {
    const char* what;
    bool sameBlock;
  } cases[] = {{"same block", true}, {"inner block", false}};
  ks::AutoreleasePool pool;
  ToyParser* parser = toy("");
  for (const auto& c : cases) {
    KSString* older = S("count");
    KSString* newer = S("count");
    ASSERT_NE(older, newer);
    lx::BlockVariableTypes outer, inner;
    outer.outer = parser->blockTypes_;
    parser->blockTypes_ = &outer;
    lx::enterVariableType(parser, older, S("Old"));
    if (!c.sameBlock) {
      inner.outer = parser->blockTypes_;
      parser->blockTypes_ = &inner;
    }
    lx::enterVariableType(parser, newer, S("New"));
    EXPECT_EQ(describe(lx::variableType(parser, older)), "New") << c.what;
    EXPECT_EQ(describe(lx::variableType(parser, newer)), "New") << c.what;
    if (!c.sameBlock) {
      lx::endBlock(parser, &inner);
      EXPECT_EQ(describe(lx::variableType(parser, newer)), "Old") << c.what;
    }
    lx::endBlock(parser, &outer);
  }
}

TEST(ScriptParserBase, TheLenientFlagIsClassWide) {
  BOOL before = LXSParser::class_()->isLenient();
  LXSParser::class_()->setLenient(1);
  EXPECT_TRUE(ToyParser::class_()->isLenient());
  LXSParser::class_()->setLenient(0);
  EXPECT_FALSE(LXSParser::class_()->isLenient());
  LXSParser::class_()->setLenient(before);
}

}  // namespace
