// Nodes that hold their children in their own room: statement lists and
// variable declarations keep the first few in the node and more in one
// block, answer arrays made when first asked for, release every child once
// when freed, and answer as a list of an array and a declaration of an
// array and a dictionary did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evaluator_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSSource.h"
#include "lexorin/LXSType.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLDeclaration.h"
#include "lexorin/VLMethod.h"
#include "lexorin/VLModule.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin_fixtures.h"

namespace {


std::vector<id> statements(int n) {
  std::vector<id> made;
  for (int i = 0; i < n; i++) made.push_back(statementOf(var(("s" + std::to_string(i)).c_str())));
  return made;
}

// Lists below, at and beyond the node's room, made from a C array and from a
// mutable array changed afterwards: each answers its statements in order,
// the same array every time, prints each, and lets go of each once.
TEST(SyntaxTreeLayout, StatementListsHoldTheirStatementsThemselves) {
  for (uint32_t n : {0u, 1u, LXSStatements::kRoom, LXSStatements::kRoom + 1, 9u}) {
    SCOPED_TRACE(n);
    ks::AutoreleasePool pool;
    std::vector<id> items = statements(int(n));
    std::vector<uint32_t> before;
    for (id item : items) before.push_back(countOf(item));
    KSMutableArray* growing = KSMutableArray::class_()->array();
    for (id item : items) growing->addObject(item);

    VLStatements* fromC = VLStatements::class_()->alloc()->initWithStatements_count(items.data(), n);
    VLStatements* fromArray = VLStatements::class_()->alloc()->initWithArrayOfStatements(growing);
    growing->removeAllObjects();
    growing->addObject(statementOf(var("late")));
    for (VLStatements* list : {fromC, fromArray}) {
      KSArray* answered = list->statements();
      ASSERT_EQ(answered->count(), n);
      for (uint32_t i = 0; i < n; i++) EXPECT_EQ(answered->objectAtIndex(i), items[i]) << i;
      EXPECT_EQ(list->statements(), answered) << "the array is kept";
      std::string printed = text(list->descriptionWithIndent(1));
      std::string expected;
      for (uint32_t i = 0; i < n; i++) expected += "    s" + std::to_string(i) + ";\n";
      EXPECT_EQ(printed, expected);
    }
    for (size_t i = 0; i < items.size(); i++)
      EXPECT_EQ(countOf(items[i]), before[i] + 4) << "both lists and their arrays" << i;
    fromC->release();
    fromArray->release();
    for (size_t i = 0; i < items.size(); i++) EXPECT_EQ(countOf(items[i]), before[i]) << i;
  }
}

// A block's statements run from the list's own room and from its block.
TEST(SyntaxTreeLayout, LongListsAndDeclarationsRunAsWritten) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(run("id a = 1, b = 2, c = 3, d, e = 5; d = 4; return a + b + c + d + e;"), "15");
  EXPECT_EQ(run("id n = 0; n = n + 1; n = n + 1; n = n + 1; n = n + 1; n = n + 1; n = n + 1; return n;"), "6");
}

// Sends of no, one, two and more arguments than the node's room.
TEST(SyntaxTreeLayout, SendsRunWithTheirArgumentsInAndBeyondTheirRoom) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(run("id a = [KSArray arrayWithObjects: 1, 2, 3, 4, nil]; id d = [KSMutableDictionary dictionary];"
                " [d setObject: 5 forKey: @\"k\"];"
                " return [d objectForKey: @\"k\"] + [a count] + [a objectAtIndex: 3];"),
            "13");
}

// A node keeps the text of the name it was given: a library string is
// shared, a mutable one copied.
TEST(SyntaxTreeLayout, NodesKeepTheTextOfTheNamesTheyAreGiven) {
  ks::AutoreleasePool pool;
  KSString* shared = S("count");
  auto* byShared = ks::as<VLVariableRef>(var("count"));
  KSMutableString* changing = KSMutableString::class_()->stringWithString(S("total"));
  VLVariableRef* byChanging = VLVariableRef::class_()->alloc()->initWithVariableName(changing)->autorelease();
  changing->appendString(S("Changed"));
  EXPECT_EQ(text(byShared->variableName()), "count");
  EXPECT_EQ(text(byChanging->variableName()), "total");
  VLVariableRef* again = VLVariableRef::class_()->alloc()->initWithVariableName(shared)->autorelease();
  EXPECT_EQ(again->variableName(), shared) << "an immutable name is the string itself";
}

// The declaration of a method body's first statement in script.
VLVariableDeclaration* declarationIn(VLModule* module) {
  auto* method = ks::as<VLMethod>(module->methods_->objectAtIndex(0));
  return ks::as<VLVariableDeclaration>(method->body()->statements->statements()->objectAtIndex(0));
}

VLModule* parsed(const std::string& script) {
  Tindle* tindle = Tindle::class_()->tindle();
  LXSSource* source = LXSStringSource::class_()
                          ->alloc()
                          ->initWithString_syntacticUnit_scriptFlavor(S(script.c_str()), S("Module"), tindle)
                          ->autorelease();
  return ks::as<VLModule>(tindle->parseModuleForSource_inScope_useClassName_superClassName(
      source, Tindle::class_()->globalScope(), S("Parsed"), S("KSObject")));
}

std::string namesOf(VLVariableDeclaration* declaration) {
  std::string out;
  KSArray* names = declaration->variableNames();
  for (uint32_t i = 0; i < names->count(); i++) out += (i ? " " : "") + text(ks::as<KSString>(names->objectAtIndex(i)));
  return out;
}

// Each variable's initializer as expressionForVariable: answers it, "-" for none.
std::string initializersOf(VLVariableDeclaration* declaration) {
  std::string out;
  KSArray* names = declaration->variableNames();
  for (uint32_t i = 0; i < names->count(); i++) {
    VLExpression* initializer = declaration->expressionForVariable(ks::as<KSString>(names->objectAtIndex(i)));
    out += (i ? " " : "") + (initializer ? describe(initializer) : std::string("-"));
  }
  return out;
}

// A name given twice takes its last initializer for both, as the dictionary
// of initializers by name did.
TEST(SyntaxTreeLayout, DeclarationsAnswerTheirNamesAndInitializers) {
  const struct {
    const char* declaration;
    const char* names;
    const char* initializers;
    const char* printed;
  } cases[] = {
      {"int a;", "a", "-", "int a"},
      {"int a = 1, b;", "a b", "1 -", "int a = 1, b"},
      {"int a = 1, a;", "a a", "1 1", "int a = 1, a = 1"},
      {"int a = 1, a = 2;", "a a", "2 2", "int a = 2, a = 2"},
      {"id a, b = 2, c, d = x, e;", "a b c d e", "- 2 - x -", "id a, b = 2, c, d = x, e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    ks::AutoreleasePool pool;
    VLModule* module = parsed(std::string("id x;\n- m\n{\n    ") + c.declaration + "\n}\n");
    ASSERT_NE(module, nullptr);
    VLVariableDeclaration* declaration = declarationIn(module);
    EXPECT_EQ(namesOf(declaration), c.names);
    EXPECT_EQ(declaration->variableNames(), declaration->variableNames()) << "the array is kept";
    EXPECT_EQ(initializersOf(declaration), c.initializers);
    EXPECT_EQ(text(declaration->descriptionWithIndent(0)), c.printed);
    EXPECT_EQ(declaration->expressionForVariable(S("zz")), nullptr);
  }
}

// Made from an array and a dictionary, a declaration answers from the
// dictionary, a name it does not declare included, and lets go of all.
TEST(SyntaxTreeLayout, ADeclarationMadeFromADictionaryAnswersFromIt) {
  ks::AutoreleasePool pool;
  VLExpression* one = var("one");
  VLExpression* other = var("other");
  KSArray* names = arrayOf({S("a"), S("b"), S("c")});
  KSDictionary* initializers =
      KSDictionary::class_()->dictionaryWithObjects_forKeys(arrayOf({one, other}), arrayOf({S("c"), S("elsewhere")}));
  uint32_t oneBefore = countOf(one), otherBefore = countOf(other);
  VLVariableDeclaration* declaration = VLVariableDeclaration::class_()->alloc()->initWithVariableNames_type_expressions(
      names, LXSType::class_()->objectType(), initializers);
  {
    ks::AutoreleasePool asking;
    EXPECT_EQ(namesOf(declaration), "a b c");
    EXPECT_EQ(initializersOf(declaration), "- - one");
    EXPECT_EQ(declaration->expressionForVariable(S("elsewhere")), other);
    EXPECT_TRUE(declaration->requiresExecutionDuringInitialization());
  }
  declaration->release();
  EXPECT_EQ(countOf(one), oneBefore);
  EXPECT_EQ(countOf(other), otherBefore);
}

// Blocks nested deep, each with a declaration and a list beyond the room,
// print back whole and are freed whole (under AddressSanitizer a child
// released twice or left behind shows).
TEST(SyntaxTreeLayout, DeeplyNestedTreesPrintAndFreeWhole) {
  constexpr int kDepth = 40;
  std::string body, close;
  for (int i = 0; i < kDepth; i++) {
    body += "while (x) { id a = 1, b, c, d = 2, e; a = b; b = c; c = d; d = e; e = a; ";
    close += "}";
  }
  ks::AutoreleasePool pool;
  VLModule* module = parsed("id x;\n- m\n{\n" + body + close + "\n}\n");
  ASSERT_NE(module, nullptr);
  std::string printed = describe(module);
  size_t declarations = 0;
  for (size_t at = printed.find("id a = 1, b, c, d = 2, e"); at != std::string::npos;
       at = printed.find("id a = 1, b, c, d = 2, e", at + 1))
    declarations++;
  EXPECT_EQ(declarations, size_t(kDepth));
  auto* method = ks::as<VLMethod>(module->methods_->objectAtIndex(0));
  VLStatements* list = method->body()->statements;
  ASSERT_EQ(list->_count, 1u);
  id statement = list->_items[0];
  int depth = 0;
  while (statement && ks::rootFace(statement)->isKindOfClass(VLWhileLoop::class_())) {
    depth++;
    VLStatements* inner = ks::as<VLCompoundStatement>(ks::as<VLWhileLoop>(statement)->whiles)->statements;
    ASSERT_EQ(inner->statements()->count(), depth < kDepth ? 7u : 6u) << depth;
    statement = depth < kDepth ? inner->_items[6] : nullptr;
  }
  EXPECT_EQ(depth, kDepth);
}

}  // namespace
