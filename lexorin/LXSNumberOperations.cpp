// The number operation functions. The int and long long kinds wrap round
// on overflow; the quotient of the smallest value by -1 is that value and
// the remainder 0, computed in unsigned arithmetic so that no operation
// traps or is undefined.
#include "lexorin/LXSNumberOperations.h"

#include <cmath>
#include <cstdint>
#include <mutex>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"

namespace {

Class numberClass, decimalClass, stringClass;

// Each operand's kind, its value read as each working kind.
struct Operand {
  id value;
  int kind;
};

bool isKind(id value, Class cls) { return ks::rootFace(value)->isKindOfClass(cls); }

int kindOf(id value) {
  lx::cacheNumberClasses();
  if (!value) return LXSNilKind;
  if (isKind(value, stringClass)) return LXSStringKind;
  if (!isKind(value, numberClass)) return LXSOtherKind;
  const char* type = ks::as<KSNumber>(value)->obrtType();
  switch (type ? type[0] : 0) {
    case 'c': case 'C': case 's': case 'S': case 'i': case 'I': case 'l': case 'L':
      return LXSIntKind;
    case 'q': case 'Q':
      return LXSLongLongKind;
    case 'f':
      return LXSDoubleKind;
    case 'd':
      return isKind(value, decimalClass) ? LXSDecimalKind : LXSDoubleKind;
    default:
      return LXSOtherKind;
  }
}

// Strings and numbers both answer these getters; nil reads as 0.
int intOf(id value) {
  if (!value) return 0;
  return ks::send<int>(value, ks::sel<"intValue">());
}
long long longLongOf(id value) {
  if (!value) return 0;
  if (!ks::rootFace(value)->respondsToSelector(ks::sel<"longLongValue">())) return intOf(value);
  return ks::send<long long>(value, ks::sel<"longLongValue">());
}
double doubleOf(id value) {
  if (!value) return 0;
  return ks::send<double>(value, ks::sel<"doubleValue">());
}

id intNumber(int v) { return KSNumber::class_()->numberWithInt(v); }
id longLongNumber(long long v) { return KSNumber::class_()->numberWithLongLong(v); }
id doubleNumber(double v) { return KSNumber::class_()->numberWithDouble(v); }
id boolNumber(bool v) { return KSNumber::class_()->numberWithBool(v ? YES : NO); }

// Two's-complement arithmetic without signed overflow.
template <class S>
S wrap(std::make_unsigned_t<S> v) {
  return static_cast<S>(v);
}
template <class S>
S negated(S a) {
  using U = std::make_unsigned_t<S>;
  return wrap<S>(U(0) - U(a));
}
template <class S>
S arithmetic(int op, S a, S b) {
  using U = std::make_unsigned_t<S>;
  switch (op) {
    case LXSNumericAdd: return wrap<S>(U(a) + U(b));
    case LXSNumericSubtract: return wrap<S>(U(a) - U(b));
    case LXSNumericMultiply: return wrap<S>(U(a) * U(b));
    case LXSNumericDivide: return b == -1 ? negated(a) : a / b;
    default: return b == -1 ? 0 : a % b;  // the remainder
  }
}

KSDecimalNumber* castDec(id value) {
  switch (kindOf(value)) {
    case LXSDecimalKind: return ks::as<KSDecimalNumber>(value);
    case LXSNilKind: return KSDecimalNumber::class_()->zero();
    case LXSStringKind: return KSDecimalNumber::class_()->decimalNumberWithString(ks::as<KSString>(value));
    case LXSIntKind:
    case LXSLongLongKind:
    case LXSDoubleKind:
      return KSDecimalNumber::class_()->decimalNumberWithDecimal(ks::as<KSNumber>(value)->decimalValue());
    default: return nullptr;
  }
}

bool truthOf(id value) {
  int kind = kindOf(value);
  if (kind == LXSNilKind) return false;
  if (kind == LXSOtherKind) return true;
  return doubleOf(value) != 0 || std::isnan(doubleOf(value));
}

void clear(KSString** error) {
  if (error) *error = nullptr;
}
id fail(KSString** error, KSString* message) {
  if (error) *error = message;
  return nullptr;
}

}  // namespace

void lx::cacheNumberClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    numberClass = KSNumber::class_();
    decimalClass = KSDecimalNumber::class_();
    stringClass = KSString::class_();
  });
}

extern "C" int LXSInternalNumberType(id value) { return kindOf(value); }

extern "C" id LXSExecuteUnaryOperation(int operation, id value, KSString** error) {
  clear(error);
  int kind = kindOf(value);
  if (operation == LXSUnaryIdentity) return value;
  if (operation == LXSUnaryNot) {
    switch (kind) {
      case LXSNilKind: return boolNumber(true);
      case LXSIntKind: return boolNumber(intOf(value) == 0);
      case LXSLongLongKind: return boolNumber(longLongOf(value) == 0);
      case LXSDoubleKind: return boolNumber(doubleOf(value) == 0);
      case LXSDecimalKind:
        return boolNumber(ks::as<KSDecimalNumber>(value)->compare(KSDecimalNumber::class_()->zero()) == 0);
      default: return boolNumber(false);  // strings and other objects
    }
  }
  if (kind == LXSOtherKind || operation < 0 || operation > LXSUnaryComplement)
    return fail(error, ks::format("Incorrect argument '%@'", value));
  KSDecimalNumber* one = KSDecimalNumber::class_()->one();
  switch (operation) {
    case LXSUnaryNegate:
      switch (kind) {
        case LXSNilKind: return nullptr;
        case LXSStringKind: case LXSDoubleKind: return doubleNumber(-doubleOf(value));
        case LXSIntKind: return intNumber(negated(intOf(value)));
        case LXSLongLongKind: return longLongNumber(negated(longLongOf(value)));
        default: return KSDecimalNumber::class_()->zero()->decimalNumberBySubtracting(ks::as<KSDecimalNumber>(value));
      }
    case LXSUnaryIncrement:
    case LXSUnaryDecrement: {
      int step = operation == LXSUnaryIncrement ? 1 : -1;
      switch (kind) {
        case LXSNilKind: return intNumber(step);
        case LXSStringKind: case LXSDoubleKind: return doubleNumber(doubleOf(value) + step);
        case LXSIntKind: return intNumber(arithmetic<int>(LXSNumericAdd, intOf(value), step));
        case LXSLongLongKind: return longLongNumber(arithmetic<long long>(LXSNumericAdd, longLongOf(value), step));
        default:
          return step > 0 ? ks::as<KSDecimalNumber>(value)->decimalNumberByAdding(one)
                          : ks::as<KSDecimalNumber>(value)->decimalNumberBySubtracting(one);
      }
    }
    default:  // the complement
      if (kind == LXSNilKind) return intNumber(-1);
      if (kind == LXSLongLongKind) return longLongNumber(~longLongOf(value));
      return intNumber(~intOf(value));
  }
}

extern "C" id LXSExecuteBinaryNumericOperation(int operation, id left, id right, KSString** error) {
  clear(error);
  int leftKind = kindOf(left), rightKind = kindOf(right);
  if (leftKind == LXSOtherKind) return fail(error, ks::format("Non-numeric argument '%@'", left));
  if (rightKind == LXSOtherKind) return fail(error, ks::format("Non-numeric argument '%@'", right));
  if (operation < 0 || operation > LXSNumericPower)
    return fail(error, ks::format("Internal error %d(%@,%@)", operation, left, right));
  // Strings count as doubles, nil as the int 0.
  auto numeric = [](int kind) {
    if (kind == LXSStringKind) return int(LXSDoubleKind);
    if (kind == LXSNilKind) return int(LXSIntKind);
    return kind;
  };
  leftKind = numeric(leftKind);
  rightKind = numeric(rightKind);
  int working;
  if (operation == LXSNumericRemainder) {
    auto integral = [](int kind) { return kind >= LXSDoubleKind ? int(LXSIntKind) : kind; };
    working = std::max(integral(leftKind), integral(rightKind));
  } else if (operation == LXSNumericPower) {
    working = leftKind;
  } else {
    working = std::max(leftKind, rightKind);
  }

  if (working == LXSDecimalKind) {
    KSDecimalNumber* a = castDec(left);
    if (operation == LXSNumericPower) return a->decimalNumberByRaisingToPower(right ? ks::send<uint32_t>(right, ks::sel<"unsignedIntValue">()) : 0);
    KSDecimalNumber* b = castDec(right);
    switch (operation) {
      case LXSNumericAdd: return a->decimalNumberByAdding(b);
      case LXSNumericSubtract: return a->decimalNumberBySubtracting(b);
      case LXSNumericMultiply: return a->decimalNumberByMultiplyingBy(b);
      default: return a->decimalNumberByDividingBy(b);  // division; the remainder never works in decimals
    }
  }
  if (operation == LXSNumericPower) return doubleNumber(std::pow(doubleOf(left), doubleOf(right)));
  if (operation == LXSNumericDivide && doubleOf(right) == 0) return fail(error, ks::format("Division by zero"));
  switch (working) {
    case LXSIntKind: {
      int b = intOf(right);
      if (operation == LXSNumericRemainder && b == 0) return fail(error, ks::format("Modulo by zero"));
      if (operation == LXSNumericDivide && b == 0) return doubleNumber(doubleOf(left) / doubleOf(right));
      return intNumber(arithmetic<int>(operation, intOf(left), b));
    }
    case LXSLongLongKind: {
      long long b = longLongOf(right);
      if (operation == LXSNumericRemainder && b == 0) return fail(error, ks::format("Modulo by zero"));
      if (operation == LXSNumericDivide && b == 0) return doubleNumber(doubleOf(left) / doubleOf(right));
      return longLongNumber(arithmetic<long long>(operation, longLongOf(left), b));
    }
    default: {
      double a = doubleOf(left), b = doubleOf(right);
      switch (operation) {
        case LXSNumericAdd: return doubleNumber(a + b);
        case LXSNumericSubtract: return doubleNumber(a - b);
        case LXSNumericMultiply: return doubleNumber(a * b);
        default: return doubleNumber(a / b);
      }
    }
  }
}

extern "C" id LXSExecuteBinaryLogicalOperation(int operation, id left, id right, KSString** error) {
  clear(error);
  bool a = truthOf(left), b = truthOf(right);
  switch (operation) {
    case LXSLogicalAnd: return boolNumber(a && b);
    case LXSLogicalOr: return boolNumber(a || b);
    case LXSLogicalXor: return boolNumber(a != b);
    case LXSLogicalEquivalent: return boolNumber(a == b);
    case LXSLogicalImplies: return boolNumber(!a || b);
    default: return boolNumber(false);
  }
}

extern "C" id LXSExecuteBinaryNumericComparison(int operation, id left, id right, KSString** error) {
  id difference = LXSExecuteBinaryNumericOperation(LXSNumericSubtract, left, right, error);
  if (!difference) return nullptr;
  double d = doubleOf(difference);
  switch (operation) {
    case LXSCompareEqual: return boolNumber(d == 0);
    case LXSCompareNotEqual: return boolNumber(!(d == 0));
    case LXSCompareLess: return boolNumber(d < 0);
    case LXSCompareGreater: return boolNumber(d > 0);
    case LXSCompareLessOrEqual: return boolNumber(d <= 0);
    case LXSCompareGreaterOrEqual: return boolNumber(d >= 0);
    default: return boolNumber(false);
  }
}

extern "C" id LXSExecuteBitWiseOperation(int operation, id left, id right, KSString** error) {
  clear(error);
  if (kindOf(left) == LXSOtherKind) return fail(error, ks::format("Incorrect argument '%@'", left));
  if (kindOf(right) == LXSOtherKind) return fail(error, ks::format("Incorrect argument '%@'", right));
  uint32_t a = static_cast<uint32_t>(intOf(left)), b = static_cast<uint32_t>(intOf(right));
  uint32_t r = operation == LXSBitAnd ? a & b : operation == LXSBitOr ? a | b : operation == LXSBitXor ? a ^ b : 0;
  return KSNumber::class_()->numberWithUnsignedInt(r);
}
