// The grammar engine passes over alternatives that cannot start at the next
// token; for Tindle scripts that must change nothing. Each script is parsed
// twice, by the flavour's parser and by one whose class runs a word method
// of its own, for which no declared start is believed and every
// alternative is tried: the modules (descriptions and source ranges of
// every statement) or the errors (reasons, lines and positions) must be the
// same. The scripts are a table opening each alternative with each token
// it can start with, the sample scripts, and each sample cut after every
// line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSParser.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSSource.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLModule.h"
#include "lexorin/VLParser.h"
#include "lexorin/VLStatement.h"
#include "lexorin_fixtures.h"

namespace {

struct TryingParser : VLParser {
  KS_CLASS_FACE(TryingParser)
};

KSString* tryingPeekNonReservedWord(TryingParser* self, SEL cmd) {
  return ks::sendSuper<KSString*>(&TryingParser::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(TryingParser, VLParser);
KS_REGISTER_CLASS(TryingParser, {ks::method<tryingPeekNonReservedWord>("peekNonReservedWord")});

namespace {

std::string readScript(const std::string& name) {
  std::ifstream in(TARVO_SOURCE_DIR "/lexorin/tests/scripts/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each statement's range and text beneath statement, depth first.
void describeRanges(id statement, std::string& out) {
  if (!statement || !ks::rootFace(statement)->isKindOfClass(VLStatement::class_())) return;
  auto* node = ks::as<VLStatement>(statement);
  out += std::to_string(node->_charRange.location) + "+" + std::to_string(node->_charRange.length) + " ";
  KSArray* beneath = node->substatements();
  for (uint32_t i = 0, n = beneath ? beneath->count() : 0; i < n; i++) describeRanges(beneath->objectAtIndex(i), out);
}

void describeAll(KSArray* statements, std::string& out) {
  for (uint32_t i = 0, n = statements ? statements->count() : 0; i < n; i++)
    describeRanges(statements->objectAtIndex(i), out);
  out += "\n";
}

// What a parser of cls makes of text, as the flavour parses a module.
std::string outcome(Class cls, const std::string& text, const char* className) {
  ks::AutoreleasePool pool;
  Tindle* tindle = Tindle::class_()->tindle();
  LXSSource* source = LXSStringSource::class_()
                          ->alloc()
                          ->initWithString_syntacticUnit_scriptFlavor(S(text.c_str()), S("Module"), tindle)
                          ->autorelease();
  auto* parser = ks::as<VLParser>(ks::asClass<VLParser>(cls)->alloc()->init())->autorelease();
  parser->setVariableTypes(Tindle::class_()->globalScope()->variableTypes());
  parser->setSource(source);
  parser->setString(S(text.c_str()));
  if (className) {
    parser->setPrincipalClassName(S(className));
    parser->setPrincipalSuperClassName(S("KSObject"));
    parser->setCurrentClassName(S(className));
    parser->setCurrentSuperClassName(S("KSObject"));
  }
  std::string out;
  Raised raised = raisedBy([&] {
    id module = parser->parse(S("Module"));
    parser->expectEndOfInput();
    out = describe(module) + "\n";
    if (auto* m = ks::as<VLModule>(module)) out += describe(m->methods_) + "\n" + describe(m->categories_) + "\n";
    if (auto* m = ks::as<VLModule>(module)) {
      describeAll(m->declarations_, out);
      describeAll(m->methods_, out);
      for (uint32_t i = 0, n = m->categories_ ? m->categories_->count() : 0; i < n; i++)
        describeRanges(m->categories_->objectAtIndex(i), out);
    }
  });
  if (!raised.name.empty()) out = "raised " + raised.name + ": " + raised.reason + " " + describe(raised.userInfo);
  return out;
}

void expectSameOutcome(const std::string& text, const char* className) {
  std::string tried = outcome(TryingParser::class_(), text, className);
  std::string passed = outcome(VLParser::class_(), text, className);
  EXPECT_EQ(passed, tried) << text;
}

// Statements opening every alternative of a statement, a term and a type
// with each token it can start with, and tokens that start none.
const char* const kBodies[] = {
    "{ int a = 1; { a = a + 1; } }",
    "KS_DURING id x = 1; KS_HANDLER x = localException; KS_ENDHANDLER",
    "if (1) return 1; else return 2;",
    "while (0) { break; }",
    "int i; for (i = 0; i < 3; i++) continue;",
    "return;",
    "KS_VOIDRETURN;",
    "KS_VALUERETURN(3);",
    "break;",
    "continue;",
    ";;",
    "typedef { int a; id b; } Pair; Pair p;",
    "int a; long b; short c; signed d; unsigned e; float f; double g; id h;",
    "KSString* s = @\"x\"; KSArray a[];",
    "id a = [KSArray array]; id b = [a count]; [a objectAtIndex: 0];",
    "id a = @{ \"k\" = \"v\"; }; id b = @(1, 2, x); id c = @<0aff>; id d = @word;",
    "id a = (1 + 2) * 3; id b = \"text\".length; id c = 'q';",
    "id a = 4; id b = 4.5e3; a = -a; a = +a; a = ~a; a = !a; --a; ++a; a--; a++;",
    "id a = super; a = self.name; a = self->name; a = a[1]; a = self.f(x := 1, y := 2); a = self.g(3);",
    "id a = 1 , 2;",
    "function f(x, to := y) { return x; }",
    "- bad",
    "int;",
    "int 3;",
    "x = 1;",
    "@end",
    "while",
    "\"unterminated",
    "id a = a ? 1 : 2;",
    "/* open comment",
    "]",
    "id a = [a at: 1 : 2];",
    "id \xc3\xa9t\xc3\xa9 = 1;",
};

}  // namespace

TEST(TindleFirstTokens, EveryAlternativeParsesAsWhenAllAreTried) {
  for (const char* body : kBodies) {
    expectSameOutcome(std::string("- method:arg\n{\n") + body + "\n}\n", "Plain");
    expectSameOutcome(std::string("function f(x, to := y) {\n") + body + "\n}\n", "Plain");
    expectSameOutcome(std::string("@interface A : KSObject { int a; }\n@end\n@implementation A\n- m { ") + body +
                          " }\n@end\n",
                      nullptr);
  }
}

TEST(TindleFirstTokens, SampleScriptsAndTheirCutsParseAsWhenAllAreTried) {
  const struct {
    const char* file;
    const char* className;
  } samples[] = {
      {"Counter.vls", nullptr},        {"Plain.vls", "Plain"},   {"Categories.vls", nullptr},
      {"Functions.vls", "Functions"}, {"Messages.vls", "Messages"}, {"Literals.vls", "Literals"},
      {"Types.vls", "Types"},         {"Guarded.vls", "Guarded"},
  };
  for (const auto& sample : samples) {
    std::string script = readScript(sample.file);
    ASSERT_FALSE(script.empty()) << sample.file;
    expectSameOutcome(script, sample.className);
    for (size_t end = script.find('\n'); end != std::string::npos; end = script.find('\n', end + 1))
      expectSameOutcome(script.substr(0, end), sample.className);
  }
}

namespace {

int countedBreaks = 0;

id countingParseBreak(VLParser* self, SEL) {
  countedBreaks++;
  if (!self->parseReservedWordEqualTo(S("break"))) return nil;
  return ks::rootFace(VLStatement::class_()->alloc()->init())->autorelease();
}

const bool DeclaredCountingBreak =
    ks::parser::declareActionStarts({{ks::parser::implementation<countingParseBreak>(), "\"break\""}});

}  // namespace

// The flavour's parser does pass over alternatives: a parse operation put
// in place with a declared start is asked only where the next token is its
// own (were every alternative tried, it would be asked three times).
TEST(TindleFirstTokens, AnOperationIsAskedOnlyAtItsFirstTokenOnceDeclared) {
  ASSERT_TRUE(DeclaredCountingBreak);
  obrt_method_list* counting = ks::makeMethodList({ks::method<countingParseBreak>("parseBreak")});
  class_addMethods(VLParser::class_(), counting);
  countedBreaks = 0;
  std::string parsed = outcome(VLParser::class_(), "- m { id a = 1; a = 2; while (a) break; return a; }", "Plain");
  class_removeMethods(VLParser::class_(), counting);
  free(counting);
  EXPECT_EQ(parsed.rfind("raised", 0), std::string::npos) << parsed;
  EXPECT_EQ(countedBreaks, 1);
}
