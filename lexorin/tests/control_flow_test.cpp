// Tests of statements and control flow run as methods of plain scripts:
// returns, breaks and continues carried by scope flags, blocks, guarded
// blocks, declarations, the module's entries with argument objects and
// native words, and the reasons that nest as errors pass statement lists
// and methods.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "evaluator_fixtures.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSType.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLDeclaration.h"
#include "lexorin/VLExceptionStatement.h"
#include "lexorin/VLModule.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin/VLScope.h"

namespace {

LXSDebugger* debugger() { return LXSDebugger::class_()->defaultDebugger(); }

// The method's result and what it added to the array it was given.
std::string runWithLog(const std::string& text, const char* method) {
  KSMutableArray* log = KSMutableArray::class_()->array();
  ScriptObject script(text);
  std::string answer = script.result(method, {log});
  return answer + " " + describe(log);
}

TEST(TindleControlFlow, JumpsStopEveryListBetweenThemAndTheirTarget) {
  const struct {
    const char* script;
    std::string expected;
  } cases[] = {
      // A return two blocks deep in a loop ends the method at once.
      {"- run:log\n{\n    while ([log addObject:@\"test\"] == nil) {\n        {\n            {\n                return 5;\n"
       "            }\n            [log addObject:@\"after\"];\n        }\n        [log addObject:@\"later\"];\n    }\n"
       "    return 0;\n}\n",
       "5 (test)"},
      // A continue still runs the final expression.
      {"- run:log\n{\n    id i;\n    for (i = 0; i < 3; i = i + 1) {\n        if (i == 1) continue;\n"
       "        [log addObject:i];\n    }\n    return i;\n}\n",
       "3 (0, 2)"},
      {"- run:log\n{\n    id i = 0;\n    while (1) {\n        i = i + 1;\n        if (i > 2) break;\n"
       "        [log addObject:i];\n    }\n    return i;\n}\n",
       "3 (1, 2)"},
      // A break ends only its own loop; the outer one goes on.
      {"- run:log\n{\n    id i; id j;\n    for (i = 0; i < 2; i = i + 1)\n        for (j = 0; j < 5; j = j + 1) {\n"
       "            if (j == 1) break;\n            [log addObject:j];\n        }\n    return i;\n}\n",
       "2 (0, 0)"},
      {"- run:log\n{\n    id i;\n    for (i = 0; nil; i = i + 1)\n        [log addObject:i];\n    return i;\n}\n", "0 ()"},
      {"- run:log\n{\n    if (@\"text\") [log addObject:@\"then\"]; else [log addObject:@\"else\"];\n"
       "    if (0) [log addObject:@\"no\"];\n    return;\n}\n",
       "nil (then)"},
      // The second initializer runs before the first.
      {"- run:log\n{\n    id a = [log addObject:@\"a\"], b = [log addObject:@\"b\"];\n    return a;\n}\n", "nil (b, a)"},
      // More variables than the parser keeps on its stack, some without initializers.
      {"- run:log\n{\n    id a = 1, b, c = 3, d = [log addObject:@\"d\"], e = 5, f = [log addObject:@\"f\"], g;\n"
       "    [log addObject:b == nil && g == nil];\n    return a + c + e;\n}\n",
       "9 (f, d, 1)"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    EXPECT_EQ(runWithLog(c.script, "run:"), c.expected) << c.script;
  }
}

TEST(TindleControlFlow, TruthValuesOfExpressions) {
  const struct {
    const char* condition;
    const char* expected;
  } cases[] = {{"nil", "0"},        {"0", "0"},   {"0.5", "0"}, {"2", "1"},     {"@\"\"", "1"},
               {"[KSNumber numberWithBool:0]", "0"}, {"[KSNumber numberWithBool:1]", "1"}, {"(1 == 1)", "1"}};
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    EXPECT_EQ(run(std::string("if (") + c.condition + ") return 1; return 0;"), c.expected) << c.condition;
  }
}

// Each jump outside its target raises before its prologue.
TEST(TindleControlFlow, JumpsOutsideTheirTargetRaise) {
  ks::AutoreleasePool pool;
  LXSScope* plain = LXSScope::class_()->alloc()->initWithParentScope(Tindle::class_()->globalScope())->autorelease();
  const struct {
    VLStatement* statement;
    const char* reason;
  } cases[] = {
      {VLBreak::class_()->alloc()->init()->autorelease(), "Break statement not within a loop"},
      {VLContinue::class_()->alloc()->init()->autorelease(), "Continue statement not within a loop"},
      {VLReturn::class_()->alloc()->initWithExpression(nullptr)->autorelease(), "Return statement not within a method"},
      {VLExceptionVoidReturn::class_()->alloc()->init()->autorelease(), "KS_VOIDRETURN statement not within a method"},
      {VLExceptionValueReturn::class_()->alloc()->initWithExpression(nullptr)->autorelease(),
       "KS_VALUERETURN statement not within a method"},
  };
  for (const auto& c : cases) {
    Raised raised = raisedBy([&] { c.statement->executeInScope_debugger(plain, debugger()); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, c.reason);
    EXPECT_EQ(plain->currentStatement(), nullptr) << c.reason;
  }

  // A loop of the caller is out of reach of a method's break.
  ScriptObject script("- leave\n{\n    break;\n}\n");
  LXSScope* loop = VLBreakableScope::class_()->alloc()->initWithParentScope(script.scope)->autorelease();
  Raised raised = raisedBy([&] {
    script.module->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(S("leave"), script.self, 0, nullptr,
                                                                               loop, debugger());
  });
  EXPECT_EQ(innermost(raised.reason), "Break statement not within a loop");
}

TEST(TindleControlFlow, ReasonsNestAsTheyPassListsAndMethods) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(run("id x = 1;\nreturn x / 0;"),
            "raised: Exception while executing method run: \n"
            "Exception while executing statement : \n"
            "return (x / 0)\n"
            "Exception while evaluating (x / 0): \n"
            "Division by 0: (x / 0)...");
  EXPECT_EQ(run("return [nil self] + [KSArray array];"),
            "raised: Exception while executing method run: \n"
            "Exception while executing statement : \n"
            "return ([nil self] + [KSArray array])\n"
            "Unexpected type for value '[KSArray array]': Right operand should evaluate to a number instead of '()'.");
}

TEST(TindleControlFlow, GuardedBlocksHandleAndReraise) {
  const struct {
    const char* body;
    const char* expectedStart;
  } cases[] = {
      // The handler sees the exception as the guarded list wrapped it.
      {"KS_DURING\n    [[KSArray array] objectAtIndex:3];\nKS_HANDLER\n    return [localException reason];\nKS_ENDHANDLER\n"
       "return 0;",
       "Exception while executing statement : \n"},
      {"KS_DURING\n    [[KSArray array] objectAtIndex:3];\nKS_HANDLER\n    id x = 1;\nKS_ENDHANDLER\nreturn 7;", "7"},
      {"KS_DURING\n    [[KSArray array] objectAtIndex:3];\nKS_HANDLER\n    [localException raise];\nKS_ENDHANDLER\n"
       "return 7;",
       "raised: Exception while executing method run: \nException while executing statement : \n"},
      {"KS_DURING\n    KS_VALUERETURN(4);\nKS_HANDLER\n    return 5;\nKS_ENDHANDLER\nreturn 6;", "4"},
      {"KS_DURING\n    KS_VOIDRETURN;\nKS_HANDLER\n    return 5;\nKS_ENDHANDLER\nreturn 6;", "nil"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    std::string answer = run(c.body);
    EXPECT_EQ(answer.substr(0, std::strlen(c.expectedStart)), c.expectedStart) << c.body << "\n=> " << answer;
  }
}

TEST(TindleControlFlow, BlockVariablesEndWithTheBlock) {
  ks::AutoreleasePool pool;
  LXSScope* scope = LXSScope::class_()->alloc()->initWithParentScope(Tindle::class_()->globalScope())->autorelease();
  VLStatement* declaration = VLVariableDeclaration::class_()
                                 ->alloc()
                                 ->initWithVariableNames_type_expressions(arrayOf({S("inner")}),
                                                                          LXSType::class_()->objectType(), nullptr)
                                 ->autorelease();
  VLStatement* block = VLCompoundStatement::class_()->alloc()->initWithStatements(listOf({declaration}))->autorelease();
  block->executeInScope_debugger(scope, debugger());
  EXPECT_FALSE(scope->hasKey(S("inner")));
  declaration->executeInScope_debugger(scope, debugger());
  EXPECT_TRUE(scope->hasKey(S("inner")));
  EXPECT_NE(raisedBy([&] { declaration->executeInScope_debugger(scope, debugger()); }).reason.find("inner"),
            std::string::npos);
}

// A method's body runs in the method's own scope where nothing can tell:
// a declaration naming a parameter or "self" keeps the block of its own,
// and a scope an earlier call gave back holds nothing of that call.
TEST(TindleControlFlow, ABodyDeclaresWhereItsBlockWouldHave) {
  ks::AutoreleasePool outer;
  const struct {
    const char* method;
    std::vector<id> arguments;
    const char* expected;
  } cases[] = {
      {"- shadow:x\n{\n    id x = 3;\n    return x;\n}\n", {S("given")}, "3"},
      {"- shadow:x\n{\n    if (1) {\n        id x = 4;\n        return x;\n    }\n    return x;\n}\n", {S("given")}, "4"},
      {"- shadow:x\n{\n    id self = 2;\n    return [self stringValue];\n}\n", {S("given")}, "2"},
      {"- shadow:x\n{\n    id y = x;\n    y = [y stringByAppendingString:@\"!\"];\n    return y;\n}\n", {S("given")},
       "given!"},
      // The statement's reason comes between the method's and the cause.
      {"- shadow:x\n{\n    id y = x;\n    id y = 5;\n    return y;\n}\n", {S("given")},
       "raised: Exception while executing method shadow:: \nException while executing statement : \n"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    ScriptObject script(c.method);
    std::string answer = script.result("shadow:", {c.arguments[0]});
    EXPECT_EQ(answer.substr(0, std::strlen(c.expected)), c.expected) << c.method << "\n=> " << answer;
    if (answer.rfind("raised: ", 0) == 0) {
      EXPECT_EQ(innermost(answer), "Redefinition of variable 'y'") << answer;
    }
  }

  // Each call declares its variables afresh: the one before left nothing.
  ScriptObject script("- keep:a\n{\n    id y;\n    if (a) y = a;\n    return y;\n}\n");
  for (const char* given : {"5", "", "6", ""}) {
    id argument = *given ? S(given) : nullptr;
    EXPECT_EQ(script.result("keep:", {argument}), *given ? given : "nil");
  }
}

int replacedRuns = 0;
VLMethodScope* countedScopeInit(VLMethodScope* self, SEL cmd, LXSScope* parent) {
  replacedRuns++;
  return ks::sendSuper<VLMethodScope*>(&VLMethodScope::_obrt_class, self, cmd, parent);
}
void countedDeclare(LXSScope* self, SEL cmd, KSString* key, LXSType* type, id value) {
  replacedRuns++;
  ks::sendSuper<void>(&VLMethodScope::_obrt_class, self, cmd, key, type, value);
}
void countedBlock(VLCompoundStatement*, SEL, LXSScope*, LXSDebugger*) { replacedRuns++; }

// An activation makes its scope, declares its parameters and runs its body
// without sending while the classes run the evaluator's own methods: one
// given at run time is sent.
TEST(TindleControlFlow, ActivationsFollowMethodsGivenAtRunTime) {
  const struct {
    const char* what;
    Class cls;
    obrt_method method;
    const char* expected;
    int runs;
  } cases[] = {
      {"the method scope's initializer", VLMethodScope::class_(),
       ks::method<countedScopeInit>("initWithParentScope:"), "ab", 1},
      {"the method scope's declaration", VLMethodScope::class_(),
       ks::method<countedDeclare>("declareKey:type:initialValue:"), "ab", 2},
      {"the block's execution", VLCompoundStatement::class_(), ks::method<countedBlock>("executeInScope:debugger:"),
       "nil", 1},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    ScriptObject script("- join:a with:b\n{\n    return [a stringByAppendingString:b];\n}\n");
    EXPECT_EQ(script.result("join:with:", {S("a"), S("b")}), "ab") << c.what;
    obrt_method_list* list = ks::makeMethodList({c.method});
    class_addMethods(c.cls, list);
    replacedRuns = 0;
    std::string answer = script.result("join:with:", {S("a"), S("b")});
    class_removeMethods(c.cls, list);
    free(list);
    EXPECT_EQ(answer, c.expected) << c.what;
    EXPECT_EQ(replacedRuns, c.runs) << c.what;
    EXPECT_EQ(script.result("join:with:", {S("a"), S("b")}), "ab") << c.what;
  }
}

LXSScope* keptScope = nullptr;
void returnKeepingScope(VLReturn*, SEL, LXSScope* scope, LXSDebugger*) {
  keptScope = KSRetain(scope);
  ks::as<VLMethodScope>(scope->firstMethodScope())->hasReturned_ = YES;
}

// A method scope somebody keeps past its activation keeps its variables'
// names past the method's node.
TEST(TindleControlFlow, AScopeKeptPastItsActivationOwnsItsNames) {
  obrt_method_list* list = ks::makeMethodList({ks::method<returnKeepingScope>("executeInScope:debugger:")});
  {
    ks::AutoreleasePool pool;
    ScriptObject script(
        "- keep:first with:second\n{\n    return first;\n}\n- other:x\n{\n    return x;\n}\n");
    class_addMethods(VLReturn::class_(), list);
    script.call("keep:with:", {S("one"), S("two")});
    class_removeMethods(VLReturn::class_(), list);
    // A scope given back meanwhile is not the kept one.
    EXPECT_EQ(script.result("other:", {S("three")}), "three");
  }
  // The script, its nodes and their names are gone with the pool.
  ASSERT_NE(keptScope, nullptr);
  ks::AutoreleasePool pool;
  EXPECT_EQ(describe(keptScope->valueForKey(S("first"))), "one");
  EXPECT_EQ(describe(keptScope->valueForKey(S("second"))), "two");
  keptScope->undeclareKey(S("first"));
  EXPECT_EQ(describe(keptScope->valueForKey(S("second"))), "two");
  KSRelease(keptScope);
  keptScope = nullptr;
  free(list);
}

// A typedef declares its name as a type of types in the root of the chain.
TEST(TindleControlFlow, TypedefsGoToTheGlobalScope) {
  ks::AutoreleasePool pool;
  LXSScope* root = LXSTypedScope::class_()->alloc()->initWithParentScope(nullptr)->autorelease();
  LXSScope* block = LXSScope::class_()->alloc()->initWithParentScope(root)->autorelease();
  VLStatement* typedefNode =
      VLTypeDeclaration::class_()->alloc()->initWithName_type(S("Count"), LXSType::class_()->objectType())->autorelease();
  typedefNode->executeInScope_debugger(block, debugger());
  EXPECT_TRUE(root->hasKey(S("Count")));
  EXPECT_EQ(ks::as<KSDictionary>(block->variableTypes())->objectForKey(S("Count")), nullptr);
  id type = root->variableTypes()->objectForKey(S("Count"));
  EXPECT_TRUE(ks::rootFace(type)->isKindOfClass(LXSTypeType::class_())) << describe(type);
}

TEST(TindleControlFlow, ModuleEntriesFindMethodsByName) {
  ks::AutoreleasePool pool;
  ScriptObject script("id seen = 3;\n- echo:a\n{\n    return a;\n}\n- dealloc\n{\n    return seen;\n}\n"
                      "- pair:a with:b\n{\n    return [KSArray arrayWithObjects:a, b, nil];\n}\n");
  EXPECT_EQ(script.call("missing", {S("x")}), nullptr);
  EXPECT_EQ(describe(script.call("echo:", {S("x")})), "x");
  // Declarations with initializers ran when the object's scope was made.
  EXPECT_EQ(script.result("dealloc"), "3");
  // A caller handing fewer arguments than parameters leaves the rest nil.
  EXPECT_EQ(script.result("pair:with:", {S("x")}), "(x)");

  // Under the global scope a method has "self", but dealloc has none.
  LXSScope* global = Tindle::class_()->globalScope();
  ScriptObject selfish("- me\n{\n    return self;\n}\n- dealloc\n{\n    return self;\n}\n");
  auto call = [&](const char* name) {
    return selfish.module->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(S(name), S("receiver"), 0,
                                                                                         nullptr, global, nullptr);
  };
  EXPECT_EQ(describe(call("me")), "receiver");
  EXPECT_NE(raisedBy([&] { call("dealloc"); }).reason.find("undeclared variable 'self'"), std::string::npos);
}

// Native words are read with the width their parameter type names.
TEST(TindleControlFlow, NativeWordsBecomeObjectsByTypeName) {
  ks::AutoreleasePool pool;
  ScriptObject script(
      "- take:(int)a c:(char)b s:(short)c l:(long)d u:(unsigned)e f:(float)f o:(id)g\n{\n"
      "    return [KSArray arrayWithObjects:a, b, c, d, e, f, g, nil];\n}\n"
      "- half:(double)x\n{\n    return x;\n}\n");
  float oneAndHalf = 1.5f;
  uint32_t floatBits;
  std::memcpy(&floatBits, &oneAndHalf, sizeof floatBits);
  id object = S("obj");
  uintptr_t words[] = {0xDEADBEEFFFFFFFFBull, 0x1FF41, 0xABCD8000, 1ull << 40, 0x12345678FFFFFFFFull,
                       0xAAAAAAAA00000000ull | floatBits, reinterpret_cast<uintptr_t>(object)};
  id answer = script.module->evaluateMethodNamed_forSelf_count_nativeArguments_inScope_debugger(
      S("take:c:s:l:u:f:o:"), script.self, 7, words, script.scope, nullptr);
  EXPECT_EQ(describe(answer), "(-5, 65, -32768, 1099511627776, 4294967295, 1.5, obj)");
  uintptr_t half[] = {0};
  EXPECT_EQ(raisedBy([&] {
              script.module->evaluateMethodNamed_forSelf_count_nativeArguments_inScope_debugger(
                  S("half:"), script.self, 1, half, script.scope, nullptr);
            }).reason,
            "invoking method half:: double types not supported in calls from native code");
}

TEST(TindleControlFlow, ActivationsAndStatementsAreTraced) {
  ks::AutoreleasePool pool;
  ScriptObject script("- twice:a\n{\n    return a * 2;\n}\n");
  debugger()->startTracingAspect(S("ScriptedMessages"));
  debugger()->startTracingAspect(S("Statements"));
  std::vector<std::string> lines;
  {
    LogCapture log;
    script.call("twice:", {KSNumber::class_()->numberWithInt(4)});
    lines = log.captured;
  }
  debugger()->stopTracingAspect(S("ScriptedMessages"));
  debugger()->stopTracingAspect(S("Statements"));
  std::vector<std::string> expected = {"Entering method: twice:", "parameters:", "  a = 4", "Statement: return (a * 2)",
                                       "Exiting method: twice: ", "parameters:", "  a = 4", "Returned value:  8"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
