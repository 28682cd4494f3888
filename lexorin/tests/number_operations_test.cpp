// Tests of the number operation functions: the kind each operand counts
// as, the working kind of each operation, the results' own kinds, the
// error texts, and the 32-bit and 64-bit edges that wrap round instead of
// trapping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSNumberOperations.h"
#include "lexorin_fixtures.h"

namespace {

using Binary = id (*)(int, id, id, KSString**);

id I(int v) { return KSNumber::class_()->numberWithInt(v); }
id LL(long long v) { return KSNumber::class_()->numberWithLongLong(v); }
id D(double v) { return KSNumber::class_()->numberWithDouble(v); }
id Dec(const char* text) { return KSDecimalNumber::class_()->decimalNumberWithString(S(text)); }

// The result's text and kind ("7 int"), or "error: " and the message.
std::string outcome(id result, KSString* error) {
  if (error) return "error: " + text(error);
  static const char* const kinds[] = {"nil", "string", "int", "long long", "double", "decimal", "other"};
  return describe(result) + " " + kinds[LXSInternalNumberType(result)];
}

TEST(TindleNumberOperations, OperandsAreClassifiedByKind) {
  ks::AutoreleasePool pool;
  const struct {
    id value;
    int kind;
  } cases[] = {{nullptr, LXSNilKind},
               {S("12"), LXSStringKind},
               {KSNumber::class_()->numberWithChar('a'), LXSIntKind},
               {KSNumber::class_()->numberWithUnsignedShort(3), LXSIntKind},
               {I(1), LXSIntKind},
               {KSNumber::class_()->numberWithUnsignedInt(1), LXSIntKind},
               // Numbers keep the smallest type that holds their value.
               {LL(1), LXSIntKind},
               {LL(5000000000), LXSLongLongKind},
               {KSNumber::class_()->numberWithUnsignedLongLong(1ull << 63), LXSLongLongKind},
               {KSNumber::class_()->numberWithFloat(1), LXSDoubleKind},
               {D(1), LXSDoubleKind},
               {Dec("1.5"), LXSDecimalKind},
               {arrayOf({}), LXSOtherKind}};
  for (const auto& c : cases) EXPECT_EQ(LXSInternalNumberType(c.value), c.kind) << describe(c.value);
}

TEST(TindleNumberOperations, BinaryOperationsWorkInTheWidestKind) {
  ks::AutoreleasePool pool;
  const struct {
    Binary function;
    int operation;
    id left, right;
    std::string expected;
  } cases[] = {
      {LXSExecuteBinaryNumericOperation, LXSNumericDivide, I(7), I(2), "3 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericDivide, I(7), D(2), "3.5 double"},
      {LXSExecuteBinaryNumericOperation, LXSNumericDivide, I(-7), I(2), "-3 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericPower, I(2), I(10), "1024 double"},
      {LXSExecuteBinaryNumericOperation, LXSNumericPower, Dec("2"), I(3), "8 decimal"},
      {LXSExecuteBinaryNumericOperation, LXSNumericAdd, Dec("1.5"), I(2), "3.5 decimal"},
      {LXSExecuteBinaryNumericOperation, LXSNumericMultiply, S("2.5"), I(2), "5 double"},
      {LXSExecuteBinaryNumericOperation, LXSNumericAdd, nullptr, I(1), "1 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericSubtract, LL(5000000000), I(7), "4999999993 long long"},
      {LXSExecuteBinaryNumericOperation, LXSNumericMultiply, LL(4294967296), I(3), "12884901888 long long"},
      {LXSExecuteBinaryNumericOperation, LXSNumericRemainder, I(-7), I(3), "-1 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericRemainder, D(7.9), I(3), "1 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericRemainder, I(5), D(0.5), "error: Modulo by zero"},
      {LXSExecuteBinaryNumericOperation, LXSNumericRemainder, LL(5), LL(0), "error: Modulo by zero"},
      {LXSExecuteBinaryNumericOperation, LXSNumericDivide, I(1), D(0), "error: Division by zero"},
      {LXSExecuteBinaryNumericOperation, LXSNumericAdd, arrayOf({}), I(1), "error: Non-numeric argument '()'"},
      {LXSExecuteBinaryNumericOperation, LXSNumericAdd, I(1), arrayOf({}), "error: Non-numeric argument '()'"},
      {LXSExecuteBinaryNumericOperation, 9, I(1), I(2), "error: Internal error 9(1,2)"},
      // The edges wrap round as two's complement.
      {LXSExecuteBinaryNumericOperation, LXSNumericAdd, I(INT_MAX), I(1), "-2147483648 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericMultiply, I(65536), I(65536), "0 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericDivide, I(INT_MIN), I(-1), "-2147483648 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericRemainder, I(INT_MIN), I(-1), "0 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericAdd, LL(LLONG_MAX), I(1), "-9223372036854775808 long long"},
      {LXSExecuteBinaryNumericOperation, LXSNumericDivide, LL(LLONG_MIN), LL(-1), "-9223372036854775808 long long"},
      {LXSExecuteBinaryNumericOperation, LXSNumericRemainder, LL(LLONG_MIN), I(-1), "0 int"},
      {LXSExecuteBinaryNumericOperation, LXSNumericRemainder, LL(-5000000001), LL(5000000000), "-1 int"},
      {LXSExecuteBinaryLogicalOperation, LXSLogicalAnd, S("0"), I(1), "0 int"},
      {LXSExecuteBinaryLogicalOperation, LXSLogicalAnd, S("x"), I(1), "0 int"},
      {LXSExecuteBinaryLogicalOperation, LXSLogicalOr, nullptr, arrayOf({}), "1 int"},
      {LXSExecuteBinaryLogicalOperation, LXSLogicalXor, I(1), I(2), "0 int"},
      {LXSExecuteBinaryLogicalOperation, LXSLogicalEquivalent, nullptr, I(0), "1 int"},
      {LXSExecuteBinaryLogicalOperation, LXSLogicalImplies, I(1), I(0), "0 int"},
      {LXSExecuteBinaryLogicalOperation, LXSLogicalAnd, D(std::nan("")), I(1), "1 int"},
      {LXSExecuteBinaryLogicalOperation, 7, I(1), I(1), "0 int"},
      {LXSExecuteBinaryNumericComparison, LXSCompareLess, I(2), D(2.5), "1 int"},
      {LXSExecuteBinaryNumericComparison, LXSCompareGreaterOrEqual, Dec("1.5"), S("1.5"), "1 int"},
      {LXSExecuteBinaryNumericComparison, LXSCompareNotEqual, D(std::nan("")), I(0), "1 int"},
      {LXSExecuteBinaryNumericComparison, LXSCompareEqual, D(std::nan("")), D(std::nan("")), "0 int"},
      {LXSExecuteBinaryNumericComparison, LXSCompareGreater, arrayOf({}), I(0), "error: Non-numeric argument '()'"},
      {LXSExecuteBitWiseOperation, LXSBitOr, I(-1), I(0), "4294967295 int"},
      {LXSExecuteBitWiseOperation, LXSBitAnd, I(3), nullptr, "0 int"},
      {LXSExecuteBitWiseOperation, LXSBitXor, S("6"), I(3), "5 int"},
      {LXSExecuteBitWiseOperation, LXSBitAnd, I(1), arrayOf({}), "error: Incorrect argument '()'"},
  };
  for (const auto& c : cases) {
    KSString* error = S("stale");
    id result = c.function(c.operation, c.left, c.right, &error);
    EXPECT_EQ(outcome(result, error), c.expected) << describe(c.left) << " op " << c.operation << " "
                                                  << describe(c.right);
    if (error) {
      EXPECT_EQ(result, nullptr);
    }
  }
}

TEST(TindleNumberOperations, UnaryOperationsKeepTheKind) {
  ks::AutoreleasePool pool;
  const struct {
    int operation;
    id value;
    std::string expected;
  } cases[] = {
      {LXSUnaryIdentity, S("x"), "x string"},
      {LXSUnaryNegate, LL(5000000000), "-5000000000 long long"},
      {LXSUnaryNegate, I(5), "-5 int"},
      {LXSUnaryNegate, S("2.5"), "-2.5 double"},
      {LXSUnaryNegate, Dec("1.25"), "-1.25 decimal"},
      {LXSUnaryNegate, nullptr, "nil nil"},
      {LXSUnaryNegate, I(INT_MIN), "-2147483648 int"},
      {LXSUnaryNegate, LL(LLONG_MIN), "-9223372036854775808 long long"},
      {LXSUnaryIncrement, I(INT_MAX), "-2147483648 int"},
      {LXSUnaryIncrement, nullptr, "1 int"},
      {LXSUnaryIncrement, Dec("1.5"), "2.5 decimal"},
      {LXSUnaryDecrement, nullptr, "-1 int"},
      {LXSUnaryDecrement, LL(LLONG_MIN), "9223372036854775807 long long"},
      {LXSUnaryDecrement, D(0.5), "-0.5 double"},
      {LXSUnaryNot, S("0"), "0 int"},
      {LXSUnaryNot, S(""), "0 int"},
      {LXSUnaryNot, nullptr, "1 int"},
      {LXSUnaryNot, I(0), "1 int"},
      {LXSUnaryNot, D(0.25), "0 int"},
      {LXSUnaryNot, Dec("0"), "1 int"},
      {LXSUnaryNot, arrayOf({}), "0 int"},
      {LXSUnaryComplement, nullptr, "-1 int"},
      {LXSUnaryComplement, I(0), "-1 int"},
      {LXSUnaryComplement, LL(1ll << 40), "-1099511627777 long long"},
      {LXSUnaryComplement, D(5.7), "-6 int"},
      {LXSUnaryNegate, arrayOf({}), "error: Incorrect argument '()'"},
      {8, I(1), "error: Incorrect argument '1'"},
  };
  for (const auto& c : cases) {
    KSString* error = S("stale");
    id result = LXSExecuteUnaryOperation(c.operation, c.value, &error);
    EXPECT_EQ(outcome(result, error), c.expected) << c.operation << " " << describe(c.value);
  }
}

}  // namespace
