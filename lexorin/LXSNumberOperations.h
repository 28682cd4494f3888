// The interpreter's operations on number objects, offered to any caller:
// unary, arithmetic, logical, comparison and bitwise operations that keep
// four kinds apart (int, long long, double, decimal) and work in the
// widest kind of their operands. They never raise for a bad operand: they
// answer nil and leave a message in *error (set to nil on entry). Results
// are autoreleased. Exceptions of the number classes themselves (a decimal
// division by zero) pass through.
//
//   KSString* error;
//   id sum = LXSExecuteBinaryNumericOperation(LXSNumericAdd, a, b, &error);
#pragma once

#include "runtime/obrt_types.h"

struct KSString;

// The kinds LXSInternalNumberType answers; the numeric ones are ordered.
enum LXSNumberKind : int {
  LXSNilKind = 0,
  LXSStringKind = 1,
  LXSIntKind = 2,
  LXSLongLongKind = 3,
  LXSDoubleKind = 4,
  LXSDecimalKind = 5,
  LXSOtherKind = 6,
};

enum : int { LXSUnaryIdentity, LXSUnaryNegate, LXSUnaryIncrement, LXSUnaryDecrement, LXSUnaryNot, LXSUnaryComplement };
enum : int { LXSNumericAdd, LXSNumericSubtract, LXSNumericMultiply, LXSNumericDivide, LXSNumericRemainder, LXSNumericPower };
enum : int { LXSLogicalAnd, LXSLogicalOr, LXSLogicalXor, LXSLogicalEquivalent, LXSLogicalImplies };
enum : int { LXSCompareEqual, LXSCompareNotEqual, LXSCompareLess, LXSCompareGreater, LXSCompareLessOrEqual, LXSCompareGreaterOrEqual };
enum : int { LXSBitAnd, LXSBitOr, LXSBitXor };

extern "C" {
int LXSInternalNumberType(id value);
id LXSExecuteUnaryOperation(int operation, id value, KSString** error);
id LXSExecuteBinaryNumericOperation(int operation, id left, id right, KSString** error);
id LXSExecuteBinaryLogicalOperation(int operation, id left, id right, KSString** error);
id LXSExecuteBinaryNumericComparison(int operation, id left, id right, KSString** error);
id LXSExecuteBitWiseOperation(int operation, id left, id right, KSString** error);
}

namespace lx {
// The number, decimal number and string classes the classification uses,
// looked up once.
void cacheNumberClasses();
}  // namespace lx
