// KSDecimalNumber: the shared constants, the per-thread default behavior,
// the arithmetic through behaviors, conversions, ordering and the inline
// reference count. _refs counts references beyond the first up to 65535;
// the next retain moves a unit of 65536 out (the _hasExternalRefCount flag,
// then the side table), and the count fields change only under
// __KSNumberRetainLock once multithreaded.
#include <cmath>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDecimalText.h"

namespace {

using ks::sel;

KSDecimalNumberPlaceholder* defaultPlaceholder() { return _KSDecimalNumberPlaceholderWithZone(nullptr); }

KSDecimalNumber* numberOf(const KSDecimal& decimal) {
  return ks::send<KSDecimalNumber*>(defaultPlaceholder(), sel<"initWithDecimal:">(), decimal)->autorelease();
}

// ---- Class side.

id allocWithZone(Class, SEL, KSZone* zone) { return _KSDecimalNumberPlaceholderWithZone(zone); }

id withMantissa(Class, SEL, unsigned long long mantissa, short exponent, BOOL isNegative) {
  return ks::send<KSDecimalNumber*>(defaultPlaceholder(), sel<"initWithMantissa:exponent:isNegative:">(), mantissa,
                                    exponent, isNegative)
      ->autorelease();
}
id withDecimal(Class, SEL, KSDecimal decimal) { return numberOf(decimal); }
id withStringLocale(Class, SEL, KSString* string, id locale) {
  return ks::send<KSDecimalNumber*>(defaultPlaceholder(), sel<"initWithString:locale:">(), string, locale)
      ->autorelease();
}
id withString(Class self, SEL cmd, KSString* string) { return withStringLocale(self, cmd, string, nil); }

// A shared constant: made once, even under concurrent first use, and held
// for the life of the process.
KSDecimalNumber* constant(bool negative, bool maximal, uint16_t one) {
  KSDecimal d{};
  d._isNegative = negative;
  if (maximal) {
    d._length = 8;
    d._exponent = 127;
    for (uint16_t& word : d._mantissa) word = 0xFFFF;
  } else if (one) {
    d._length = 1;
    d._mantissa[0] = one;
  }
  d._isCompact = 1;
  return ks::send<KSDecimalNumber*>(defaultPlaceholder(), sel<"initWithDecimal:">(), d);
}
id zero(Class, SEL) {
  static KSDecimalNumber* const number = constant(false, false, 0);
  return number;
}
id one(Class, SEL) {
  static KSDecimalNumber* const number = constant(false, false, 1);
  return number;
}
id notANumber(Class, SEL) {
  static KSDecimalNumber* const number = constant(true, false, 0);
  return number;
}
id maximumDecimalNumber(Class, SEL) {
  static KSDecimalNumber* const number = constant(false, true, 0);
  return number;
}
id minimumDecimalNumber(Class, SEL) {
  static KSDecimalNumber* const number = constant(true, true, 0);
  return number;
}

KS_DEFINE_CONSTANT_STRING_TEXT(kBehaviorsKey, "KSDecimalNumberBehaviors");

id defaultBehavior(Class, SEL) {
  id behavior = _KSCurrentThread()->threadDictionary()->objectForKey(kBehaviorsKey);
  return behavior ? behavior : KSDecimalNumberHandler::class_()->defaultDecimalNumberHandler();
}

void setDefaultBehavior(Class, SEL, id behavior) {
  KSMutableDictionary* dictionary = _KSCurrentThread()->threadDictionary();
  if (behavior) dictionary->setObject_forKey(behavior, kBehaviorsKey);
  else dictionary->removeObjectForKey(kBehaviorsKey);
}

#define KS_DECIMAL_KIND(Name, Type)                                                                           \
  id numberWith##Name(Class, SEL, Type value) {                                                               \
    return ks::send<KSDecimalNumber*>(defaultPlaceholder(), sel<"initWith" #Name ":">(), value)->autorelease(); \
  }
KS_DECIMAL_KIND(Char, char)
KS_DECIMAL_KIND(UnsignedChar, unsigned char)
KS_DECIMAL_KIND(Short, short)
KS_DECIMAL_KIND(UnsignedShort, unsigned short)
KS_DECIMAL_KIND(Int, int)
KS_DECIMAL_KIND(UnsignedInt, unsigned int)
KS_DECIMAL_KIND(Long, long)
KS_DECIMAL_KIND(UnsignedLong, unsigned long)
KS_DECIMAL_KIND(LongLong, long long)
KS_DECIMAL_KIND(UnsignedLongLong, unsigned long long)
KS_DECIMAL_KIND(Float, float)
KS_DECIMAL_KIND(Double, double)
KS_DECIMAL_KIND(Bool, BOOL)
#undef KS_DECIMAL_KIND

// ---- Initializers reaching a made number.

[[noreturn]] void alreadyMade(const char* reason) { ks::raise(KSInvalidArgumentException, "%s", reason); }
id initWithMantissa(KSDecimalNumber*, SEL, unsigned long long, short, BOOL) {
  alreadyMade("Did you forget to nest alloc and initWithMantissa:exponent:isNegative ?");
}
id initWithDecimal(KSDecimalNumber*, SEL, KSDecimal) { alreadyMade("Did you forget to nest alloc and initWithDecimal: ?"); }
id initWithString(KSDecimalNumber*, SEL, KSString*) { alreadyMade("Did you forget to nest alloc and initWithString: ?"); }
id initWithStringLocale(KSDecimalNumber*, SEL, KSString*, id) {
  alreadyMade("Did you forget to nest alloc and initWithString:locale: ?");
}
id initWithCoder(KSDecimalNumber*, SEL, KSCoder*) { alreadyMade("Did you forget to nest alloc and initWithCoder: ?"); }

// ---- Values.

KSDecimal decimalValue(KSDecimalNumber* self, SEL) { return ks::decimalOf(self); }

KSString* descriptionWithLocale(KSDecimalNumber* self, SEL, id locale) {
  KSDecimal d = ks::decimalOf(self);
  return KSDecimalString(&d, locale);
}

const char* obrtType(KSDecimalNumber*, SEL) { return "d"; }

double doubleValue(KSDecimalNumber* self, SEL) {
  KSDecimal r = ks::decimalOf(self);
  if (r._length == 0 && r._isNegative) return -0.0;
  double d = 0;
  for (unsigned i = r._length; i-- > 0;) d = d * 65536 + r._mantissa[i];
  for (int e = r._exponent; e > 0; e--) d *= 10.0;
  for (int e = r._exponent; e < 0; e++) d /= 10.0;
  return r._isNegative ? -d : d;
}

void getValue(KSDecimalNumber* self, SEL, void* buffer) {
  double d = self->doubleValue();
  memcpy(buffer, &d, sizeof d);
}

int compare(KSDecimalNumber* self, SEL, KSNumber* other) {
  KSDecimal mine = ks::decimalOf(self);
  KSDecimal theirs = other && ks::rootFace(other)->isKindOfClass(KSDecimalNumber::class_())
                         ? ks::decimalOf(static_cast<KSDecimalNumber*>(other))
                         : other->decimalValue();
  return KSDecimalCompare(&mine, &theirs);
}

BOOL isEqual(KSDecimalNumber* self, SEL, id other) {
  if (ks::toId(self) == other) return YES;
  if (!other || !ks::rootFace(other)->isKindOfClass(KSNumber::class_())) return NO;
  return self->compare(static_cast<KSNumber*>(other)) == 0;
}

// ---- Arithmetic through a behavior.

KSDecimal operandOf(KSDecimalNumber* self, SEL cmd, KSDecimalNumber* operand) {
  if (!operand) ks::raise(KSInvalidArgumentException, "%@: nil argument", _KSMethodExceptionProem(self, cmd));
  return ks::decimalOf(operand);
}

// Rounds and checks r, the result of compute, as behavior says (nil: the
// default behavior); operand is the right operand named to the behavior.
template <class Compute>
id throughBehavior(KSDecimalNumber* self, SEL cmd, id behavior, KSDecimalNumber* operand, Compute compute) {
  if (!behavior) behavior = KSDecimalNumber::class_()->defaultBehavior();
  short scale = ks::send<short>(behavior, sel<"scale">());
  KSRoundingMode mode = ks::send<KSRoundingMode>(behavior, sel<"roundingMode">());
  KSDecimal r{};
  if (KSCalculationError error = compute(&r, mode)) {
    KSDecimalNumber* replacement = ks::send<KSDecimalNumber*>(
        behavior, sel<"exceptionDuringOperation:error:leftOperand:rightOperand:">(), cmd, error, self, operand);
    if (replacement) {
      if (scale == KSDecimalNoScale) return replacement;
      KSDecimal replaced = replacement->decimalValue();
      KSDecimalRound(&replaced, &replaced, scale, mode);
      return numberOf(replaced);
    }
  }
  if (scale != KSDecimalNoScale) KSDecimalRound(&r, &r, scale, mode);
  return numberOf(r);
}

using Binary = KSCalculationError (*)(KSDecimal*, const KSDecimal*, const KSDecimal*, KSRoundingMode);

template <Binary F>
id binaryWithBehavior(KSDecimalNumber* self, SEL cmd, KSDecimalNumber* operand, id behavior) {
  KSDecimal left = ks::decimalOf(self), right = operandOf(self, cmd, operand);
  return throughBehavior(self, cmd, behavior, operand,
                         [&](KSDecimal* r, KSRoundingMode mode) { return F(r, &left, &right, mode); });
}
template <Binary F>
id binary(KSDecimalNumber* self, SEL cmd, KSDecimalNumber* operand) {
  return binaryWithBehavior<F>(self, cmd, operand, nil);
}

id powerWithBehavior(KSDecimalNumber* self, SEL cmd, uint32_t power, id behavior) {
  KSDecimal number = ks::decimalOf(self);
  return throughBehavior(self, cmd, behavior, nil,
                         [&](KSDecimal* r, KSRoundingMode mode) { return KSDecimalPower(r, &number, power, mode); });
}
id power(KSDecimalNumber* self, SEL cmd, uint32_t n) { return powerWithBehavior(self, cmd, n, nil); }

id shiftWithBehavior(KSDecimalNumber* self, SEL cmd, short power, id behavior) {
  KSDecimal number = ks::decimalOf(self);
  return throughBehavior(self, cmd, behavior, nil, [&](KSDecimal* r, KSRoundingMode mode) {
    return KSDecimalMultiplyByPowerOf10(r, &number, power, mode);
  });
}
id shift(KSDecimalNumber* self, SEL cmd, short power) { return shiftWithBehavior(self, cmd, power, nil); }

id rounding(KSDecimalNumber* self, SEL, id behavior) {
  short scale = ks::send<short>(behavior, sel<"scale">());
  if (scale == KSDecimalNoScale) return self->retain()->autorelease();
  KSDecimal d = ks::decimalOf(self);
  KSDecimalRound(&d, &d, scale, ks::send<KSRoundingMode>(behavior, sel<"roundingMode">()));
  return numberOf(d);
}

// ---- Copies and references.

id copy(KSDecimalNumber* self, SEL) { return self->retain(); }

id copyWithZone(KSDecimalNumber* self, SEL, KSZone* zone) {
  if (KSShouldRetainWithZone(self, zone)) return self->retain();
  return ks::send<id>(_KSDecimalNumberPlaceholderWithZone(zone), sel<"initWithDecimal:">(), ks::decimalOf(self));
}

// The count bits of the field word: _hasExternalRefCount and _refs. Only
// they change after a number is made, and only under the lock, by whole
// stores of the word, so that readers of the value bits never race them.
constexpr uint32_t kExternalBit = 1u << 15;
constexpr uint32_t kRefsShift = 16;
constexpr uint32_t kMostInline = 65535;

struct CountBits {
  uint32_t* word;
  uint32_t value;
  explicit CountBits(KSDecimalNumber* self)
      : word(ks::decimalFieldWord(self)), value(__atomic_load_n(word, __ATOMIC_RELAXED)) {}
  uint32_t refs() const { return value >> kRefsShift; }
  bool external() const { return value & kExternalBit; }
  void store(uint32_t refs, bool external) {
    value = (value & (kExternalBit - 1)) | (external ? kExternalBit : 0) | refs << kRefsShift;
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
  }
};

id retain(KSDecimalNumber* self, SEL) {
  {
    ks::SpinLockGuard lock(&__KSNumberRetainLock);
    CountBits count(self);
    if (count.refs() < kMostInline) {
      count.store(count.refs() + 1, count.external());
    } else {
      // A unit of 65536 moves out: into the flag, or beyond it into the side table.
      if (count.external()) KSIncrementExtraRefCount(ks::toId(self));
      count.store(0, true);
    }
  }
  ks::recordAllocationEvent(6, reinterpret_cast<uintptr_t>(self));
  return self;
}

void release(KSDecimalNumber* self, SEL) {
  ks::recordAllocationEvent(7, reinterpret_cast<uintptr_t>(self));
  bool last = false;
  {
    ks::SpinLockGuard lock(&__KSNumberRetainLock);
    CountBits count(self);
    if (count.refs()) {
      count.store(count.refs() - 1, count.external());
    } else if (count.external()) {
      bool stillExternal = !KSDecrementExtraRefCountWasZero(ks::toId(self));
      count.store(kMostInline, stillExternal);
    } else {
      last = true;
    }
  }
  if (last) self->dealloc();
}

uint32_t retainCount(KSDecimalNumber* self, SEL) {
  ks::SpinLockGuard lock(&__KSNumberRetainLock);
  CountBits count(self);
  uint32_t total = count.refs() + 1u;
  if (count.external()) total += (KSExtraRefCount(ks::toId(self)) + 1u) * 65536u;
  return total;
}

}  // namespace

#define KS_ARITHMETIC(Name, F)                                                       \
  ks::method<binary<F>>("decimalNumberBy" Name ":"),                                 \
      ks::method<binaryWithBehavior<F>>("decimalNumberBy" Name ":withBehavior:")
#define KS_DECIMAL_KIND(Name) ks::method<numberWith##Name>("numberWith" #Name ":")
KS_CLASS_DEFINITION(KSDecimalNumber, KSNumber);
KS_REGISTER_CLASS(KSDecimalNumber,
                  {
                      ks::method<initWithMantissa>("initWithMantissa:exponent:isNegative:"),
                      ks::method<initWithDecimal>("initWithDecimal:"),
                      ks::method<initWithString>("initWithString:"),
                      ks::method<initWithStringLocale>("initWithString:locale:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<decimalValue>("decimalValue"),
                      ks::method<descriptionWithLocale>("descriptionWithLocale:"),
                      ks::method<obrtType>("obrtType"),
                      ks::method<doubleValue>("doubleValue"),
                      ks::method<getValue>("getValue:"),
                      ks::method<compare>("compare:"),
                      ks::method<isEqual>("isEqual:"),
                      KS_ARITHMETIC("Adding", KSDecimalAdd),
                      KS_ARITHMETIC("Subtracting", KSDecimalSubtract),
                      KS_ARITHMETIC("Substracting", KSDecimalSubtract),
                      KS_ARITHMETIC("MultiplyingBy", KSDecimalMultiply),
                      KS_ARITHMETIC("DividingBy", KSDecimalDivide),
                      ks::method<power>("decimalNumberByRaisingToPower:"),
                      ks::method<powerWithBehavior>("decimalNumberByRaisingToPower:withBehavior:"),
                      ks::method<shift>("decimalNumberByMultiplyingByPowerOf10:"),
                      ks::method<shiftWithBehavior>("decimalNumberByMultiplyingByPowerOf10:withBehavior:"),
                      ks::method<rounding>("decimalNumberByRoundingAccordingToBehavior:"),
                      ks::method<copy>("copy"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<withMantissa>("decimalNumberWithMantissa:exponent:isNegative:"),
                      ks::method<withDecimal>("decimalNumberWithDecimal:"),
                      ks::method<withString>("decimalNumberWithString:"),
                      ks::method<withStringLocale>("decimalNumberWithString:locale:"),
                      ks::method<zero>("zero"),
                      ks::method<one>("one"),
                      ks::method<notANumber>("notANumber"),
                      ks::method<maximumDecimalNumber>("maximumDecimalNumber"),
                      ks::method<minimumDecimalNumber>("minimumDecimalNumber"),
                      ks::method<defaultBehavior>("defaultBehavior"),
                      ks::method<setDefaultBehavior>("setDefaultBehavior:"),
                      KS_DECIMAL_KIND(Char), KS_DECIMAL_KIND(UnsignedChar), KS_DECIMAL_KIND(Short),
                      KS_DECIMAL_KIND(UnsignedShort), KS_DECIMAL_KIND(Int), KS_DECIMAL_KIND(UnsignedInt),
                      KS_DECIMAL_KIND(Long), KS_DECIMAL_KIND(UnsignedLong), KS_DECIMAL_KIND(LongLong),
                      KS_DECIMAL_KIND(UnsignedLongLong), KS_DECIMAL_KIND(Float), KS_DECIMAL_KIND(Double),
                      KS_DECIMAL_KIND(Bool),
                  });
#undef KS_ARITHMETIC
#undef KS_DECIMAL_KIND
