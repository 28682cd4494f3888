// Tests of the syntax tree: the module's instance variables and their
// table, the modern call's selector, every node's text at levels 0 and 2,
// the statements beneath each node, and the module's source strings with
// their fall-backs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSSource.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLCategory.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLDeclaration.h"
#include "lexorin/VLExceptionStatement.h"
#include "lexorin/VLMessageExpression.h"
#include "lexorin/VLMethod.h"
#include "lexorin/VLModule.h"
#include "lexorin/VLOperatorExpression.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin/_LXSScopeNullValue.h"
#include "lexorin_fixtures.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

VLExpression* literal(id value) { return VLLiteralExpression::class_()->alloc()->initWithLiteral(value)->autorelease(); }
VLExpression* number(int value) { return literal(KSNumber::class_()->numberWithInt(value)); }
VLCompoundStatement* block(std::initializer_list<id> statements) {
  return VLCompoundStatement::class_()->alloc()->initWithStatements(listOf(statements))->autorelease();
}
VLVariableDeclaration* declaration(std::initializer_list<id> names, KSDictionary* initializers = nullptr) {
  return VLVariableDeclaration::class_()
      ->alloc()
      ->initWithVariableNames_type_expressions(arrayOf(names), LXSType::class_()->objectType(), initializers)
      ->autorelease();
}
VLMethod* method(const char* name, std::initializer_list<id> parameters, VLCompoundStatement* body) {
  return VLMethod::class_()
      ->alloc()
      ->initWithName_parameters_parameterTypes_body_inClass_category(S(name), arrayOf(parameters), arrayOf({}), body,
                                                                     S("Thing"), nullptr)
      ->autorelease();
}
VLModule* module(std::initializer_list<id> declarations, std::initializer_list<id> methods) {
  return VLModule::class_()
      ->alloc()
      ->initWithDeclarations_methods_className_superClassName_categories(arrayOf(declarations), arrayOf(methods),
                                                                         S("Thing"), S("KSObject"), arrayOf({}))
      ->autorelease();
}
VLModernCall* namedCall(const char* function, std::initializer_list<id> named) {
  return VLModernCall::class_()->alloc()->initWithObject_function_namedArguments(var("x"), S(function),
                                                                                  arrayOf(named))->autorelease();
}
VLExpression* send(const char* selector, std::initializer_list<id> arguments) {
  return VLObrtExpression::class_()->alloc()->initWithReceiver_selectorName_arguments(var("s"), S(selector),
                                                                                      arrayOf(arguments))->autorelease();
}
LXSSource* wholeSource(const char* content) {
  return LXSStringSource::class_()->stringSourceWithString_syntacticUnit_scriptFlavor(S(content), S("Module"), nullptr);
}

std::vector<std::string> strings(KSArray* array) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < array->count(); i++) out.push_back(describe(array->objectAtIndex(i)));
  return out;
}

TEST(SyntaxTree, ModuleKeysRunLastDeclarationFirstAndFillTheTableWithNull) {
  ks::AutoreleasePool pool;
  VLVariableDeclaration* ab = declaration({S("a"), S("b")});
  VLVariableDeclaration* c = declaration({S("c")}, KSDictionary::class_()->dictionaryWithObjectsAndKeys(number(1), S("c")));
  VLModule* m = module({ab, c}, {method("run", {}, block({}))});

  EXPECT_EQ(strings(m->allKeys()), (std::vector<std::string>{"c", "a", "b"}));
  _OVMKKDInitializer* keys = m->instanceDictionaryInitializer();
  EXPECT_EQ(m->instanceDictionaryInitializer(), keys);
  ASSERT_EQ(keys->count, 4u);
  const char* slots[] = {"c", "a", "b", "self"};
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(keys->indexForKey(S(slots[i])), i) << slots[i];

  _OVMutableKnownKeyDictionary* table = m->newDictionaryForInstanceVariables();
  for (const char* key : slots) EXPECT_EQ(table->objectForKey(S(key)), _LXSScopeNullValue::class_()->null()) << key;
  EXPECT_EQ(table->ovMKKDInitializer(), keys);
  table->release();

  // Only the declaration with an initializer runs when an object is made.
  ASSERT_NE(m->_declsRequiringInit, nullptr);
  EXPECT_EQ(m->_declsRequiringInit->count(), 1u);
  EXPECT_EQ(m->_declsRequiringInit->objectAtIndex(0), c);
  EXPECT_FALSE(ab->requiresExecutionDuringInitialization());
  EXPECT_EQ(module({ab}, {})->_declsRequiringInit, nullptr);

  EXPECT_EQ(m->typeForKey(S("b")), LXSType::class_()->objectType());
  EXPECT_EQ(m->typeForKey(S("self")), nullptr);
  EXPECT_TRUE(m->hasMethodNamed(S("run")));
  EXPECT_FALSE(m->hasMethodNamed(S("walk")));
  EXPECT_EQ(strings(m->methods()->allKeys()), std::vector<std::string>{"run"});
  EXPECT_EQ(text(m->className()), "Thing");
  EXPECT_EQ(text(m->superClassName()), "KSObject");
  EXPECT_EQ(describe(c->expressionForVariable(S("c"))), "1");
  EXPECT_EQ(c->expressionForVariable(S("d")), nullptr);
}

// The name table is made for the methods it is given; each of them, however
// many, is found by its name, a name given twice answers its later method,
// and no other name is found.
TEST(SyntaxTree, AModuleFindsEachOfItsMethodsByName) {
  for (uint32_t count : {1u, 7u, 9u, 64u, 65u, 300u}) {
    ks::AutoreleasePool pool;
    KSMutableArray* methods = KSMutableArray::class_()->array();
    for (uint32_t i = 0; i < count; i++)
      methods->addObject(method(("m" + std::to_string(i)).c_str(), {}, block({})));
    VLMethod* again = method("m0", {}, block({}));
    methods->addObject(again);
    VLModule* m = VLModule::class_()
                      ->alloc()
                      ->initWithDeclarations_methods_className_superClassName_categories(
                          arrayOf({}), methods, S("Thing"), S("KSObject"), arrayOf({}))
                      ->autorelease();
    for (uint32_t i = 0; i < count; i++)
      EXPECT_TRUE(m->hasMethodNamed(S(("m" + std::to_string(i)).c_str()))) << count << " m" << i;
    EXPECT_FALSE(m->hasMethodNamed(S(("m" + std::to_string(count)).c_str()))) << count;
    EXPECT_FALSE(m->hasMethodNamed(S("run"))) << count;
    EXPECT_EQ(m->methods()->count(), count) << count;
    EXPECT_EQ(m->methods()->objectForKey(S("m0")), again) << count;
  }
}

TEST(SyntaxTree, TheObsoleteKeyNameLogsOnItsFirstUseOnly) {
  ks::AutoreleasePool pool;
  VLModule* m = module({declaration({S("a")})}, {});
  LogCapture log;
  EXPECT_EQ(strings(m->localKeys()), std::vector<std::string>{"a"});
  EXPECT_EQ(strings(m->localKeys()), std::vector<std::string>{"a"});
  EXPECT_EQ(log.count("*** -[LXSModule localKeys] now obsolete; has been replaced by -allKeys"), 1u);
}

TEST(SyntaxTree, ModernCallsBuildTheirSelectorOnce) {
  ks::AutoreleasePool pool;
  const struct {
    VLModernCall* call;
    const char* selector;
    uint32_t arguments;
  } cases[] = {
      {namedCall("foo", {S("bar"), var("a"), S("baz"), var("b")}), "fooBar:baz:", 2},
      {namedCall("foo", {S("Bar"), var("a")}), "fooBar:", 1},
      {namedCall("foo", {}), "foo", 0},
      {VLModernCall::class_()->alloc()->initWithObject_function_argument(var("x"), S("add"), var("a"))->autorelease(),
       "add:", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(c.call->functionName), c.selector);
    EXPECT_EQ(c.call->numArgs, c.arguments) << c.selector;
  }
  EXPECT_EQ(describe(cases[0].call->arguments[1]), "b");
}

struct DescriptionCase {
  const char* what;
  std::function<id()> node;
  std::string atLevel0;
  std::string atLevel2;  // statements only; other nodes have one text
};

std::string textAt(id node, uint32_t level) {
  if (auto* statement = ks::asIfInstance<LXSStatement>(node)) return text(statement->descriptionWithIndent(level));
  if (auto* list = ks::asIfInstance<LXSStatements>(node)) return text(list->descriptionWithIndent(level));
  return describe(node);
}

TEST(SyntaxTree, EveryNodePrintsItsTindleText) {
  const std::string in2 = "        ";
  const DescriptionCase cases[] = {
      {"if/else",
       [] {
         return VLAlternative::class_()->alloc()->initWithCondition_ifStatement_elseStatement(
             binary("<", var("x"), var("y")), statementOf(var("x")), statementOf(var("y")));
       },
       "if (x < y) x\nelse y", in2 + "if (x < y) " + in2 + "x\n" + in2 + "else " + in2 + "y"},
      {"if",
       [] {
         return VLAlternative::class_()->alloc()->initWithCondition_ifStatement_elseStatement(
             binary("<", var("x"), var("y")), statementOf(var("x")), nullptr);
       },
       "if (x < y) x", in2 + "if (x < y) " + in2 + "x"},
      {"array element", [] { return VLArrayRef::class_()->alloc()->initWithArrayExpression_index(var("x"), var("i")); },
       "x[i]", ""},
      {"binary", [] { return binary("+", var("x"), var("y"))->retain(); }, "(x + y)", ""},
      {"break", [] { return VLBreak::class_()->alloc()->init(); }, "break", in2 + "break"},
      {"continue", [] { return VLContinue::class_()->alloc()->init(); }, "continue", in2 + "continue"},
      {"category",
       [] {
         return VLCategory::class_()->alloc()->initWithClassName_categoryName_statements(S("KSString"), S("Extras"),
                                                                                         listOf({statementOf(var("x"))}));
       },
       "@implementation KSString (Extras)\n\nx;\n\n@end\n", "@implementation KSString (Extras)\n\nx;\n\n@end\n"},
      {"class", [] { return VLClassRef::class_()->alloc()->initWithClassName(S("KSArray")); }, "KSArray", ""},
      {"block", [] { return block({statementOf(var("x")), statementOf(var("y"))})->retain(); }, "{\n    x;\n    y;\n}",
       in2 + "{\n" + in2 + "    x;\n" + in2 + "    y;\n" + in2 + "}"},
      {"void return", [] { return VLExceptionVoidReturn::class_()->alloc()->init(); }, "KS_VOIDRETURN()",
       in2 + "KS_VOIDRETURN()"},
      {"value return", [] { return VLExceptionValueReturn::class_()->alloc()->initWithExpression(var("x")); },
       "KS_VALUERETURN(x)", in2 + "KS_VALUERETURN(x)"},
      {"empty value return", [] { return VLExceptionValueReturn::class_()->alloc()->initWithExpression(nullptr); },
       "KS_VALUERETURN()", in2 + "KS_VALUERETURN()"},
      {"expression statement", [] { return statementOf(binary("=", var("x"), var("y")))->retain(); }, "x = y",
       in2 + "x = y"},
      {"key", [] { return VLFieldExtractionExpression::class_()->alloc()->initWithBase_field(var("x"), S("name")); },
       "x.name", ""},
      {"for",
       [] {
         return VLForLoop::class_()->alloc()->initWithInitialAssignment_condition_finalAssignment_statement(
             binary("=", var("i"), number(0)), binary("<", var("i"), var("n")), binary("+=", var("i"), number(1)),
             statementOf(var("x")));
       },
       "for ((i = 0);(i < n);(i += 1)) x", in2 + "for ((i = 0);(i < n);(i += 1)) x"},
      {"string literal", [] { return literal(S("hi"))->retain(); }, "@\"hi\"", ""},
      {"number literal", [] { return number(7)->retain(); }, "7", ""},
      {"method", [] { return method("at:put:", {S("i"), S("v")}, block({statementOf(var("x"))}))->retain(); },
       "- at:i put:v {\n    x;\n}", "- at:i put:v {\n    x;\n}"},
      {"modern call without arguments", [] { return namedCall("count", {})->retain(); }, "[x count]", ""},
      {"modern call with one argument",
       [] { return VLModernCall::class_()->alloc()->initWithObject_function_argument(var("x"), S("add"), var("y")); },
       "[x add:y]", ""},
      {"modern call with two arguments", [] { return namedCall("foo", {S("bar"), var("y"), S("baz"), var("z")})->retain(); },
       "x.fooBar:baz:(y, ...)", ""},
      {"function",
       [] {
         return VLModernFunction::class_()->alloc()->initWithName_parameters_body(S("foo:bar:baz:"),
                                                                                  arrayOf({S("a"), S("b")}),
                                                                                  block({statementOf(var("x"))}));
       },
       "function foo(bar:=a, baz:=b) { {\n    x;\n} }", "function foo(bar:=a, baz:=b) { {\n    x;\n} }"},
      {"function without parameters",
       [] {
         return VLModernFunction::class_()->alloc()->initWithName_parameters_body(S("run"), arrayOf({}), block({}));
       },
       "function run() { {\n} }", "function run() { {\n} }"},
      {"module", [] { return module({}, {})->retain(); }, "()\n()\n", ""},
      {"message with more arguments than pieces", [] { return send("stringWithFormat:", {var("f"), var("a"), var("b")})->retain(); },
       "[s stringWithFormat:f, a, b]", ""},
      {"unary message", [] { return send("count", {})->retain(); }, "[s count]", ""},
      {"message with fewer arguments than pieces", [] { return send("at:put:", {var("i")})->retain(); }, "[s at:i put]",
       ""},
      {"return", [] { return VLReturn::class_()->alloc()->initWithExpression(var("x")); }, "return x", in2 + "return x"},
      {"bare return", [] { return VLReturn::class_()->alloc()->initWithExpression(nullptr); }, "return",
       in2 + "return"},
      {"statement list", [] { return listOf({statementOf(var("x")), statementOf(var("y;\n"))})->retain(); },
       "x;\ny;\n", in2 + "x;\n" + in2 + "y;\n"},
      {"super", [] { return VLSuper::class_()->alloc()->init(); }, "super", ""},
      {"typedef",
       [] {
         return VLTypeDeclaration::class_()->alloc()->initWithName_type(
             S("T"), LXSNamedType::class_()->namedTypeWithName(S("int")));
       },
       "typedef int T;", in2 + "typedef int T;"},
      {"unary", [] { return VLUnaryExpression::class_()->alloc()->initWithOperator_operand(S("-"), var("x")); }, "(- x)",
       ""},
      {"declaration",
       [] {
         return declaration({S("a"), S("b")}, KSDictionary::class_()->dictionaryWithObjectsAndKeys(number(1), S("a")))
             ->retain();
       },
       "id a = 1, b", in2 + "id a = 1, b"},
      {"variable", [] { return var("x")->retain(); }, "x", ""},
      {"while",
       [] {
         return VLWhileLoop::class_()->alloc()->initWithCondition_whileStatement(binary("<", var("x"), var("y")),
                                                                                 statementOf(var("x")));
       },
       "while (x < y) x", in2 + "while (x < y) " + in2 + "x"},
      {"neutral statement", [] { return LXSStatement::class_()->alloc()->init(); }, "Statement[LXSStatement]",
       in2 + "Statement[LXSStatement]"},
      {"neutral expression", [] { return LXSExpression::class_()->alloc()->init(); }, "Expression[LXSExpression]", ""},
  };
  for (const DescriptionCase& c : cases) {
    ks::AutoreleasePool pool;
    id node = KSAutorelease(c.node());
    EXPECT_EQ(textAt(node, 0), c.atLevel0) << c.what;
    EXPECT_EQ(describe(node), c.atLevel0) << c.what;
    EXPECT_EQ(textAt(node, 2), c.atLevel2.empty() ? c.atLevel0 : c.atLevel2) << c.what;
  }
}

TEST(SyntaxTree, AnExceptionHandlerPrintsItsSourceTextAlone) {
  ks::AutoreleasePool pool;
  LXSSource* whole = wholeSource("x; KS_DURING y; KS_HANDLER z; KS_ENDHANDLER");
  VLExceptionHandler* handler =
      VLExceptionHandler::class_()->alloc()->initWithDuring_handler(statementOf(var("y")), statementOf(var("z")));
  handler->autorelease();
  handler->setSource(whole->sourceWithCharRange(KSMakeRange(3, 40)));
  EXPECT_EQ(describe(handler), "KS_DURING y; KS_HANDLER z; KS_ENDHANDLER");
  EXPECT_EQ(text(listOf({handler})->descriptionWithIndent(1)), "    Statement[VLExceptionHandler];\n");
}

// A statement list holds the statements it was made with: a mutable array
// changed afterwards leaves it as it was, and an immutable one is answered
// with the same statements.
TEST(SyntaxTree, AStatementListKeepsTheStatementsItWasMadeWith) {
  ks::AutoreleasePool pool;
  LXSStatement* first = LXSStatement::class_()->alloc()->init()->autorelease();
  LXSStatement* second = LXSStatement::class_()->alloc()->init()->autorelease();
  KSMutableArray* growing = KSMutableArray::class_()->arrayWithObject(first);
  LXSStatements* list = LXSStatements::class_()->alloc()->initWithArrayOfStatements(growing)->autorelease();
  growing->addObject(second);
  growing->removeObjectAtIndex(0);
  ASSERT_EQ(list->statements()->count(), 1u);
  EXPECT_EQ(list->statements()->objectAtIndex(0), first);

  KSArray* fixed = arrayOf({first, second});
  LXSStatements* shared = LXSStatements::class_()->alloc()->initWithArrayOfStatements(fixed)->autorelease();
  EXPECT_TRUE(shared->statements()->isEqualToArray(fixed));
  EXPECT_EQ(shared->statements()->objectAtIndex(1), second);
  EXPECT_EQ(LXSStatements::class_()->alloc()->initWithArrayOfStatements(nullptr)->autorelease()->statements()->count(),
            0u);
}

TEST(SyntaxTree, NeutralNodesAnswerEmptyDefaults) {
  ks::AutoreleasePool pool;
  LXSStatement* statement = LXSStatement::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(statement->source(), nullptr);
  EXPECT_EQ(statement->substatements(), nullptr);
  LXSStatements* list = LXSStatements::class_()->alloc()->initWithArrayOfStatements(arrayOf({statement}))->autorelease();
  EXPECT_EQ(list->statements()->count(), 1u);
  EXPECT_EQ(list->descriptionWithIndent(0), nullptr);
  LXSModule* m = LXSModule::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(m->allKeys()->count(), 0u);
  EXPECT_EQ(m->statements()->count(), 0u);
  EXPECT_EQ(m->categories()->count(), 0u);
  EXPECT_EQ(m->methods()->count(), 0u);
  EXPECT_FALSE(m->hasMethodNamed(S("run")));
  EXPECT_EQ(m->typeForKey(S("a")), nullptr);
  EXPECT_EQ(m->sourceStringForMethod(S("run")), nullptr);
  EXPECT_EQ(m->sourceStringExcludingVariables(), nullptr);
  EXPECT_EQ(ks::rootFace(m)->description(), nullptr);
  // The key set of a module without variables holds "self" alone.
  EXPECT_EQ(m->instanceDictionaryInitializer()->count, 1u);
}

TEST(SyntaxTree, NodesNameTheStatementsBeneathThem) {
  ks::AutoreleasePool pool;
  VLStatement* x = statementOf(var("x"));
  VLStatement* y = statementOf(var("y"));
  VLCompoundStatement* body = block({x, y});
  const struct {
    const char* what;
    LXSStatement* node;
    std::vector<id> beneath;
    bool none;
  } cases[] = {
      {"method", method("run", {}, body), {body}, false},
      {"function", VLModernFunction::class_()->alloc()->initWithName_parameters_body(S("f"), arrayOf({}), body)->autorelease(),
       {body}, false},
      {"block", body, {x, y}, false},
      {"for",
       VLForLoop::class_()->alloc()->initWithInitialAssignment_condition_finalAssignment_statement(var("a"), var("b"),
                                                                                                  var("c"), x)->autorelease(),
       {x}, false},
      {"while", VLWhileLoop::class_()->alloc()->initWithCondition_whileStatement(var("c"), y)->autorelease(), {y}, false},
      {"if/else",
       VLAlternative::class_()->alloc()->initWithCondition_ifStatement_elseStatement(var("c"), x, y)->autorelease(),
       {x, y}, false},
      {"if", VLAlternative::class_()->alloc()->initWithCondition_ifStatement_elseStatement(var("c"), x, nullptr)->autorelease(),
       {x}, false},
      {"return", VLReturn::class_()->alloc()->initWithExpression(var("x"))->autorelease(), {}, true},
      {"expression statement", x, {}, true},
  };
  for (const auto& c : cases) {
    KSArray* beneath = c.node->substatements();
    if (c.none) {
      EXPECT_EQ(beneath, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(beneath, nullptr) << c.what;
    std::vector<id> found;
    for (uint32_t i = 0; i < beneath->count(); i++) found.push_back(beneath->objectAtIndex(i));
    EXPECT_EQ(found, c.beneath) << c.what;
  }
}

TEST(SyntaxTree, SuperKeepsATwoWordRecord) {
  ks::AutoreleasePool pool;
  VLSuper* node = VLSuper::class_()->alloc()->init()->autorelease();
  ASSERT_NE(node->super(), nullptr);
  EXPECT_EQ(node->super()->receiver, nullptr);
  EXPECT_EQ(node->super()->super_class, nullptr);
  EXPECT_TRUE(node->isSuper());
  EXPECT_FALSE(ks::as<VLExpression>(var("x"))->isSuper());
}

// - a { x; }
// - b { y; }
TEST(SyntaxTree, SourceStringsComeFromTheScriptTextOrFallBackToDescriptions) {
  ks::AutoreleasePool pool;
  LXSSource* whole = wholeSource("- a { x; }\n- b { y; }\n");
  VLMethod* a = method("a", {}, block({statementOf(var("x"))}));
  a->setSource(whole->sourceWithCharRange(KSMakeRange(0, 10)));
  a->body()->setSource(whole->sourceWithCharRange(KSMakeRange(4, 6)));
  VLMethod* b = method("b", {}, block({statementOf(var("y"))}));
  b->setSource(whole);  // the whole text stands for no method
  VLModule* m = module({}, {a, b});

  LogCapture log;
  EXPECT_EQ(text(m->sourceStringForMethod(S("a"))), "- a { x; }");
  EXPECT_EQ(text(m->sourceStringForBodyOfMethod(S("a"))), "{ x; }");
  EXPECT_EQ(log.captured.size(), 0u);
  EXPECT_EQ(text(m->sourceStringForMethod(S("b"))), "- b {\n    y;\n}");
  EXPECT_EQ(text(m->sourceStringForBodyOfMethod(S("b"))), "{\n    y;\n}");
  EXPECT_EQ(log.count("No qualified source for method b"), 2u);
  EXPECT_EQ(m->sourceStringForMethod(S("c")), nullptr);
  EXPECT_EQ(log.count("No qualified source for method c"), 1u);
}

// id v = 1;
// - a { x; }
TEST(SyntaxTree, TheScriptWithoutVariablesDropsEachDeclarationsText) {
  ks::AutoreleasePool pool;
  LXSSource* whole = wholeSource("id v = 1;\n- a { v; }\n");
  VLVariableDeclaration* v = declaration({S("v")}, KSDictionary::class_()->dictionaryWithObjectsAndKeys(number(1), S("v")));
  v->setSource(whole->sourceWithCharRange(KSMakeRange(0, 9)));
  VLVariableDeclaration* loose = declaration({S("w")});
  VLMethod* a = method("a", {}, block({statementOf(var("v"))}));
  a->body()->setSource(whole->sourceWithCharRange(KSMakeRange(14, 6)));

  LogCapture log;
  EXPECT_EQ(text(module({v, loose}, {a})->sourceStringExcludingVariables()), "\n- a { v; }\n");
  EXPECT_EQ(log.count("No qualified source for declaration id w"), 1u);
  EXPECT_EQ(text(module({v}, {})->sourceStringExcludingVariables()), "");

  VLMethod* unranged = method("u", {}, block({}));
  EXPECT_EQ(module({v}, {a, unranged})->sourceStringExcludingVariables(), nullptr);
  EXPECT_EQ(log.count("No qualified source for method - u {"), 1u);
}

TEST(SyntaxTree, MethodsAndFunctionsPrintTheirNamesWithParameters) {
  ks::AutoreleasePool pool;
  const std::pair<LXSStatement*, std::string> cases[] = {
      {method("count", {}, block({})), "count "},
      {method("at:put:", {S("i"), S("v")}, block({})), "at:i put:v "},
      {method("at:put:", {S("i")}, block({})), "at:i put "},
      {VLModernFunction::class_()->alloc()->initWithName_parameters_body(S("f:x:"), arrayOf({S("a")}), block({}))->autorelease(),
       "f(x:=a)"},
      {VLModernFunction::class_()->alloc()->initWithName_parameters_body(S("f"), arrayOf({}), block({}))->autorelease(), "f()"},
  };
  for (const auto& [node, expected] : cases)
    EXPECT_EQ(text(ks::send<KSString*>(node, ks::sel<"nameWithParameters">())), expected);
}

}  // namespace
