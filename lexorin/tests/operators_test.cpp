// Tests of what the operators compute, run as methods of plain scripts:
// the binary node in double precision with its conversions and errors,
// compound assignments, short-circuits, array elements with the null
// singleton, keys, and the assignment trace lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "evaluator_fixtures.h"
#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSType.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin/VLOperatorExpression.h"
#include "lexorin/_VLArrayNullValue.h"
#include "runtime/ks_runtime.h"

namespace {

struct Case {
  const char* body;
  std::string expected;  // the result's text, or "raised: " and the innermost reason
};

std::string runToInnermost(const std::string& body) {
  std::string answer = run(body);
  return answer.rfind("raised: ", 0) == 0 ? "raised: " + innermost(answer) : answer;
}

void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ks::AutoreleasePool pool;
    EXPECT_EQ(runToInnermost(c.body), c.expected) << c.body;
  }
}

TEST(TindleOperators, ComputeInDoublesWithTheirConversions) {
  expectAll({
      {"return \"abc\" + 1;", "1"},
      {"return \"3\" + \"4\";", "7"},
      {"return nil == 0;", "1"},
      {"return [KSString stringWithCString:\"a\"] == [KSString stringWithCString:\"a\"];", "0"},
      {"id x = @\"s\"; return x != nil;", "1"},
      {"return 7 / 2;", "3.5"},
      {"return 7 % 3;", "1"},
      {"return -7 % 3;", "-1"},
      {"return 7.9 % -3.9;", "1"},
      {"return 5 % 0.5;", "raised: Modulo by zero"},
      {"return 1 / 0;", "raised: Division by 0: (1 / 0)..."},
      {"return 3 & 5;", "1"},
      {"return -1 | 0;", "4294967295"},
      {"return -1 & -1;", "4294967295"},
      {"return 6 ^ 3;", "5"},
      {"return 2 && 3;", "1"},
      {"return 256 && 1;", "1"},
      {"return 0 || nil;", "0"},
      {"return 2 < 3;", "1"},
      {"return 3 <= 2;", "0"},
      {"return 3 >= 3;", "1"},
      {"return 2 > 3;", "0"},
      {"return 1 << 2;", "0"},
      {"return 1 - [KSMutableArray array];", "raised: Unexpected type for value '[KSMutableArray array]': Right "
                                              "operand should evaluate to a number instead of '()'."},
      {"return [KSMutableArray array] == [KSMutableArray array];", "0"},
  });
}

// A binary node inside another computes its number without a number
// object where the outer one reads doubles; a comparison in a condition
// gives its truth the same way. Both must answer what the boxed numbers
// would, with the operands still evaluated left then right before either
// is converted.
TEST(TindleOperators, NestedOperationsAnswerWhatTheirNumbersWould) {
  expectAll({
      {"return 1 + 2 * 3 - 4 / 8;", "6.5"},
      {"return (\"3\" + \"4\") * (nil + 2);", "14"},
      {"id x; return (x = 2) + (x * 10);", "22"},
      {"id x = 2; x *= 3 + 4; return x;", "14"},
      {"return (7 % 3) + (5 % (0 + 0.5));", "raised: Modulo by zero"},
      {"return (2 < 3) + (3 <= 2) * 10 + (1 == 1) * 100 + (0 || 2) * 1000;", "1101"},
      {"return (1 & 3) + (6 ^ 3);", "6"},
      {"return [KSMutableArray array] - (1 / 0);", "raised: Division by 0: (1 / 0)..."},
      {"return [KSMutableArray array] - [KSMutableArray array];",
       "raised: Unexpected type for value '[KSMutableArray array]': Left operand should evaluate to a number "
       "instead of '()'."},
      {"id n = 0; id i; for (i = 0; i < 2 + 1; i = i + 1) n = n + i * 2; return n;", "6"},
      {"id a = [KSMutableArray array]; if (0 && [a addObject:@\"x\"]) return 1; return [a count];", "0"},
      {"if (\"abc\" != nil) return 1; return 0;", "1"},
      {"if (\"2\" < 10) return 1; return 0;", "1"},
      {"if (0.5 + 0) return 1; return 0;", "0"},
      {"if (2 - 0.5) return 1; return 0;", "1"},
      {"id x = 1; if (x = 0) return 1; return x;", "0"},
      {"if (1 < [KSMutableArray array]) return 1; return 0;",
       "raised: Unexpected type for value '[KSMutableArray array]': Right operand should evaluate to a number "
       "instead of '()'."},
  });
}

double tenfoldDouble(KSdoubleNumber* self, SEL) { return self->value * 10; }
short tenfoldShort(KSshortNumber* self, SEL) { return static_cast<short>(self->value * 10); }

// The node reads the evaluator's own numbers from their fields only while
// their class runs the number cluster's getters: a getter replaced in a
// concrete class is what the sum reads, and the field again once restored.
TEST(TindleOperators, NumbersReadThroughTheGettersTheirClassRuns) {
  const struct {
    Class cls;
    obrt_method getter;
    const char* test;  // true only when x reads ten times its value
  } cases[] = {
      {KSdoubleNumber::class_(), ks::method<tenfoldDouble>("doubleValue"), "id x = 1.5; if (x + 1 > 10)"},
      {KSshortNumber::class_(), ks::method<tenfoldShort>("shortValue"), "id x = 2; if (x + 0.5 > 9.5)"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    std::string body = std::string(c.test) + " return @\"getter\"; return @\"field\";";
    EXPECT_EQ(runToInnermost(body), "field") << c.test;
    obrt_method_list* replacement = ks::makeMethodList({c.getter});
    class_addMethods(c.cls, replacement);
    std::string replaced = runToInnermost(body);
    class_removeMethods(c.cls, replacement);
    free(replacement);
    EXPECT_EQ(replaced, "getter") << c.test;
    EXPECT_EQ(runToInnermost(body), "field") << c.test;
  }
}

// The remainder truncates to 32-bit integers; an operand with no such
// integer is refused inside the node's guard, and the smallest integer by
// -1 answers 0 instead of trapping.
TEST(TindleOperators, RemainderRefusesOperandsWithoutAnIntegerValue) {
  ks::AutoreleasePool pool;
  ScriptObject script("- mod:a by:b\n{\n    return a % b;\n}\n");
  KSNumber::Meta<KSNumber>* n = KSNumber::class_();
  const struct {
    id left, right;
    std::string expected;
  } cases[] = {
      {n->numberWithDouble(std::nan("")), n->numberWithInt(2), "Operand a of % has no 32-bit integer value: nan"},
      {n->numberWithDouble(1e10), n->numberWithInt(3), "Operand a of % has no 32-bit integer value: 1e+10"},
      {n->numberWithInt(7), n->numberWithDouble(-std::numeric_limits<double>::infinity()),
       "Operand b of % has no 32-bit integer value: -inf"},
      {n->numberWithInt(-2147483647 - 1), n->numberWithInt(-1), "0"},
      {n->numberWithDouble(2147483647.5), n->numberWithInt(10), "7"},
  };
  for (const auto& c : cases) {
    std::string answer = script.result("mod:by:", {c.left, c.right});
    EXPECT_EQ(answer.rfind("raised: ", 0) == 0 ? innermost(answer) : answer, c.expected) << describe(c.left);
  }
  // The reason names the node around the operand's own text.
  EXPECT_NE(script.result("mod:by:", {n->numberWithDouble(1e10), n->numberWithInt(3)})
                .find("Exception while evaluating (a % b): \n"),
            std::string::npos);
}

TEST(TindleOperators, CompoundAssignmentsApplyTheirOperator) {
  expectAll({
      {"id x = 6; x += 4; return x;", "10"},
      {"id x = 6; x -= 4; return x;", "2"},
      {"id x = 6; x *= 4; return x;", "24"},
      {"id x = 6; x /= 4; return x;", "1.5"},
      {"id x = 6; x &= 4; return x;", "4"},
      {"id x = 6; x |= 4; return x;", "6"},
      {"id x = 6; x ^= 4; return x;", "2"},
      {"id x = 6; x %= 4; return x;", "2"},
      {"id x = 6; x <<= 1; return x;", "0"},
      {"id x = 6; x >>= 1; return x;", "0"},
      {"id x; return x = @\"v\";", "v"},
      {"id x = 1; x /= 0; return x;", "raised: Division by 0: (x /= 0)..."},
  });
}

// The grammar has no "&&=" and "||=" tokens; the node computes them.
TEST(TindleOperators, LogicalCompoundFormsOfTheNode) {
  ks::AutoreleasePool pool;
  const struct {
    const char* op;
    int start, operand;
    const char* expected;
  } cases[] = {{"&&=", 6, 0, "0"}, {"&&=", 6, 2, "1"}, {"||=", 0, 4, "1"}, {"||=", 0, 0, "0"}};
  for (const auto& c : cases) {
    LXSScope* scope = LXSScope::class_()->alloc()->initWithParentScope(Tindle::class_()->globalScope())->autorelease();
    scope->declareKey_type_initialValue(S("x"), LXSType::class_()->objectType(), KSNumber::class_()->numberWithInt(c.start));
    VLExpression* literal = VLLiteralExpression::class_()->alloc()->initWithLiteral(KSNumber::class_()->numberWithInt(c.operand))->autorelease();
    binary(c.op, var("x"), literal)->evaluateInScope_debugger(scope, LXSDebugger::class_()->defaultDebugger());
    EXPECT_EQ(describe(scope->valueForKey(S("x"))), c.expected) << c.op << " " << c.start << " " << c.operand;
  }
  // The grammar refuses an undeclared name; the node raises for one.
  LXSScope* scope = LXSScope::class_()->alloc()->initWithParentScope(Tindle::class_()->globalScope())->autorelease();
  VLExpression* one = VLLiteralExpression::class_()->alloc()->initWithLiteral(KSNumber::class_()->numberWithInt(1))->autorelease();
  std::string reason = raisedBy([&] {
    binary("+=", var("y"), one)->evaluateInScope_debugger(scope, LXSDebugger::class_()->defaultDebugger());
  }).reason;
  EXPECT_NE(reason.find("undeclared variable 'y'"), std::string::npos) << reason;
}

TEST(TindleOperators, TheOperatorTablesOfTheNode) {
  ks::AutoreleasePool pool;
  const struct {
    const char* op;
    const char* applied;  // nil for none
    bool logical;
  } cases[] = {{"==", nullptr, true}, {"!=", nullptr, true},  {"&&", nullptr, true}, {"||", nullptr, true},
               {"+", nullptr, false}, {"+=", "+", false},     {"<<=", "<<", false},  {"&&=", "&&", false},
               {"=", nullptr, false}, {"||=", "||", false}};
  for (const auto& c : cases) {
    auto* node = ks::as<VLBinaryExpression>(binary(c.op, var("a"), var("b")));
    EXPECT_EQ(node->isLogicalExpression() == YES, c.logical) << c.op;
    KSString* applied = node->nonAssigningOperator();
    EXPECT_EQ(applied ? text(applied) : "nil", c.applied ? c.applied : "nil") << c.op;
  }
}

// Without compatibility "&&" and "||" stop at a deciding left operand;
// with it both operands always run.
TEST(TindleOperators, ShortCircuitUnlessCompatible) {
  ks::AutoreleasePool pool;
  const char* body = "id a = [KSMutableArray array]; id r = (0 && [a addObject:@\"x\"]); "
                     "r = (1 || [a addObject:@\"y\"]); return [a count];";
  EXPECT_EQ(run(body), "0");
  Tindle::class_()->setRequiresVLF35Compatibility(YES);
  std::string compatible = run(body);
  Tindle::class_()->setRequiresVLF35Compatibility(NO);
  EXPECT_EQ(compatible, "2");
}

TEST(TindleOperators, ArrayElementsAppendReplaceAndHoldNull) {
  expectAll({
      {"id a = [KSMutableArray array]; a[a.count] = 5; a[a.count] = 6; return a;", "(5, 6)"},
      {"id a = [KSMutableArray array]; a[0] = 5; a[0] = 7; return a;", "(7)"},
      {"id a = [KSMutableArray array]; a[0] = 5; a[1] = nil; return a;", "(5, <null>)"},
      {"id a = [KSMutableArray array]; a[0] = 5; a[1] = nil; return a[1];", "nil"},
      {"id a = [KSMutableArray array]; a[0] = 5; return a[\"0\"];", "5"},
      {"id a = 3; return a[0];", "raised: Unexpected type for value '3': Array expected for 'a'"},
      {"id a = [KSMutableArray array]; return a[nil];", "raised: Unexpected type for value '*nil*': Array index "
                                                        "expected for 'nil'"},
  });
  ks::AutoreleasePool pool;
  id null = _VLArrayNullValue::class_()->null();
  EXPECT_EQ(describe(null), "<null>");
  EXPECT_EQ(ks::rootFace(null)->retain(), null);
  EXPECT_EQ(raisedBy([&] { ks::send<id>(null, ks::sel<"init">()); }).reason,
            "-[_LXSScopeNull init] should never be called");
}

TEST(TindleOperators, KeysReadAndWriteThroughKeyValueCoding) {
  expectAll({
      {"id d = [KSMutableDictionary dictionary]; d.name = @\"x\"; return d.name;", "x"},
      {"id n; return n.name;", "nil"},
      {"id n; n.name = 3; return 0;", "raised: Unexpected type for value '*nil*': Base of n.name evaluates to nil.  "
                                      "Can not set to 3"},
  });
}

// A statement's assignment hands the value it makes to the variable
// instead of autoreleasing it: the variable keeps the number of the kind a
// send answers, a value assigned to the variable holding it survives, an
// assignment inside an expression still answers its value, and one that
// raises frees what it made.
TEST(TindleOperators, AssignmentsWhoseValueIsUnreadKeepWhatTheyAssign) {
  expectAll({
      {"id i; for (i = 0; i < 3; i = i + 1) { } return i;", "3"},
      {"id s = 0; id i; for (i = 0; i < 4; i += 1) s = s + i; return s;", "6"},
      {"id n = 40000; id r; r = [n intValue]; return [r obrtType];", "i"},
      {"id n = 5; id r; r = [n intValue]; return [r obrtType];", "s"},
      {"id n = 40000; id r; r = [n longLongValue]; return [r obrtType];", "i"},
      {"id n = 10000000000; id r; r = [n longLongValue]; return [r obrtType];", "q"},
      {"id n = 5; id r; r = [n doubleValue]; return [r obrtType];", "d"},
      {"id n = 5; id r; r = [n stringValue]; return r;", "5"},
      {"id a = [KSMutableArray array]; a = a; [a addObject:1]; return a;", "(1)"},
      {"id a = [KSMutableArray array]; id b = a; b = a; a = nil; [b addObject:2]; return b;", "(2)"},
      {"id i = 0; id j; j = (i = i + 1) + (i = 5); return j;", "6"},
      {"id a = [KSMutableArray array]; a[0] = 1 + 1; return a;", "(2)"},
      {"id n; n.k = 1 + 2;", "raised: Unexpected type for value '*nil*': Base of n.k evaluates to nil.  Can not set to 3"},
      {"id n; n.k = [@\"ab\" length];",
       "raised: Unexpected type for value '*nil*': Base of n.k evaluates to nil.  Can not set to 2"},
  });
}

TEST(TindleOperators, AssignmentsAreTracedWhenAsked) {
  ks::AutoreleasePool pool;
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  debugger->startTracingAspect(S("Assignments"));
  std::vector<std::string> lines;
  std::string failed;
  {
    LogCapture log;
    run("id x; x = 2; x = nil; id a = [KSMutableArray array]; a[0] = 1; a[1] = nil; x = 3 * 2; x = [x intValue];");
    failed = run("id n; n.k = 1;");
    lines = log.captured;
  }
  debugger->stopTracingAspect(S("Assignments"));
  // An element writes its own line, then the assignment node its line.
  std::vector<std::string> expected = {"Assignment to x: 2",      "Assignment to x: nil",    "Assignment to a[0]: 1",
                                       "Assignment to a[0]: 1",   "Assignment to a[1]: nil", "Assignment to a[1]: nil",
                                       "Assignment to x: 6",      "Assignment to x: 6"};
  EXPECT_EQ(lines, expected);
  EXPECT_NE(failed.find("Base of n.k evaluates to nil"), std::string::npos);
}

}  // namespace
