// KSDecimalNumber, an immutable KSNumber holding one KSDecimal record, and
// the behaviors that decide how its arithmetic rounds and what it does with
// calculation errors. An instance's fields are laid out as the record (the
// count fields in its reserved bits) with exactly _length mantissa words
// allocated after them. Allocating answers the zone's
// KSDecimalNumberPlaceholder, whose initializers make the numbers.
//
//   KSDecimalNumber* price = KSDecimalNumber::class_()->decimalNumberWithString(ks::str<"12.50">());
//   KSDecimalNumber* total = price->decimalNumberByMultiplyingBy(quantity);   // default behavior
#pragma once

#include <cstddef>
#include <cstring>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSDecimal.h"

struct KSDecimalNumber : KSNumber {
  template <class Self>
  struct Meta : KSNumber::Meta<Self> {
    // Autoreleased numbers.
    Self* decimalNumberWithMantissa_exponent_isNegative(unsigned long long mantissa, short exponent,
                                                        BOOL isNegative) {
      return ks::send<Self*>(this, ks::sel<"decimalNumberWithMantissa:exponent:isNegative:">(), mantissa, exponent,
                             isNegative);
    }
    Self* decimalNumberWithDecimal(KSDecimal decimal) {
      return ks::send<Self*>(this, ks::sel<"decimalNumberWithDecimal:">(), decimal);
    }
    // Not-a-number for text that does not scan.
    Self* decimalNumberWithString(KSString* string) {
      return ks::send<Self*>(this, ks::sel<"decimalNumberWithString:">(), string);
    }
    Self* decimalNumberWithString_locale(KSString* string, id locale) {
      return ks::send<Self*>(this, ks::sel<"decimalNumberWithString:locale:">(), string, locale);
    }
    // Shared for the life of the process.
    Self* zero() { return ks::send<Self*>(this, ks::sel<"zero">()); }
    Self* one() { return ks::send<Self*>(this, ks::sel<"one">()); }
    Self* notANumber() { return ks::send<Self*>(this, ks::sel<"notANumber">()); }
    Self* maximumDecimalNumber() { return ks::send<Self*>(this, ks::sel<"maximumDecimalNumber">()); }
    Self* minimumDecimalNumber() { return ks::send<Self*>(this, ks::sel<"minimumDecimalNumber">()); }
    // The calling thread's behavior for arithmetic given none, kept in its
    // thread dictionary; the default handler until one is set.
    id defaultBehavior() { return ks::send<id>(this, ks::sel<"defaultBehavior">()); }
    void setDefaultBehavior(id behavior) { ks::send<void>(this, ks::sel<"setDefaultBehavior:">(), behavior); }
  };
  KS_CLASS_FACE(KSDecimalNumber)

  // The record's fields, in its order; _reserved, _hasExternalRefCount and
  // _refs fill the record's reserved bits.
  signed int _exponent : 8;
  unsigned int _length : 4;
  unsigned int _isNegative : 1;
  unsigned int _isCompact : 1;
  unsigned int _reserved : 1;
  // Set: one unit of 65536 references, and the side table counts more units.
  unsigned int _hasExternalRefCount : 1;
  unsigned int _refs : 16;
  uint16_t _mantissa[0];  // _length words, allocated with the object

  KSDecimalNumber* initWithMantissa_exponent_isNegative(unsigned long long mantissa, short exponent,
                                                        BOOL isNegative) {
    return ks::send<KSDecimalNumber*>(this, ks::sel<"initWithMantissa:exponent:isNegative:">(), mantissa, exponent,
                                      isNegative);
  }
  KSDecimalNumber* initWithDecimal(KSDecimal decimal) {
    return ks::send<KSDecimalNumber*>(this, ks::sel<"initWithDecimal:">(), decimal);
  }
  KSDecimalNumber* initWithString(KSString* string) {
    return ks::send<KSDecimalNumber*>(this, ks::sel<"initWithString:">(), string);
  }
  KSDecimalNumber* initWithString_locale(KSString* string, id locale) {
    return ks::send<KSDecimalNumber*>(this, ks::sel<"initWithString:locale:">(), string, locale);
  }

  // Arithmetic: an autoreleased result, rounded and checked by the behavior
  // (without one, the default behavior), which may raise.
#define KS_DECIMAL_OPERATION(Name, Selector, Operand)                                                         \
  KSDecimalNumber* Name(Operand operand) {                                                                    \
    return ks::send<KSDecimalNumber*>(this, ks::sel<Selector ":">(), operand);                                \
  }                                                                                                           \
  KSDecimalNumber* Name##_withBehavior(Operand operand, id behavior) {                                        \
    return ks::send<KSDecimalNumber*>(this, ks::sel<Selector ":withBehavior:">(), operand, behavior);        \
  }
  KS_DECIMAL_OPERATION(decimalNumberByAdding, "decimalNumberByAdding", KSDecimalNumber*)
  KS_DECIMAL_OPERATION(decimalNumberBySubtracting, "decimalNumberBySubtracting", KSDecimalNumber*)
  KS_DECIMAL_OPERATION(decimalNumberBySubstracting, "decimalNumberBySubstracting", KSDecimalNumber*)
  KS_DECIMAL_OPERATION(decimalNumberByMultiplyingBy, "decimalNumberByMultiplyingBy", KSDecimalNumber*)
  KS_DECIMAL_OPERATION(decimalNumberByDividingBy, "decimalNumberByDividingBy", KSDecimalNumber*)
  KS_DECIMAL_OPERATION(decimalNumberByRaisingToPower, "decimalNumberByRaisingToPower", uint32_t)
  KS_DECIMAL_OPERATION(decimalNumberByMultiplyingByPowerOf10, "decimalNumberByMultiplyingByPowerOf10", short)
#undef KS_DECIMAL_OPERATION
  // The receiver itself when the behavior's scale is KSDecimalNoScale.
  KSDecimalNumber* decimalNumberByRoundingAccordingToBehavior(id behavior) {
    return ks::send<KSDecimalNumber*>(this, ks::sel<"decimalNumberByRoundingAccordingToBehavior:">(), behavior);
  }
};

// Where a decimal number allocated in a zone is made; one per zone, never freed.
struct KSDecimalNumberPlaceholder : KSObject {
  KS_CLASS_FACE(KSDecimalNumberPlaceholder)
  KSZone* zone;
};

// The standard behavior: a rounding mode and scale, and which calculation
// errors raise.
struct KSDecimalNumberHandler : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Plain, no scale; raises on overflow, underflow and divide by zero.
    Self* defaultDecimalNumberHandler() { return ks::send<Self*>(this, ks::sel<"defaultDecimalNumberHandler">()); }
    Self* decimalNumberHandlerWithRoundingMode_scale_raiseOnExactness_raiseOnOverflow_raiseOnUnderflow_raiseOnDivideByZero(
        KSRoundingMode mode, short scale, BOOL exactness, BOOL overflow, BOOL underflow, BOOL divideByZero) {
      return ks::send<Self*>(
          this,
          ks::sel<"decimalNumberHandlerWithRoundingMode:scale:raiseOnExactness:raiseOnOverflow:raiseOnUnderflow:"
                  "raiseOnDivideByZero:">(),
          mode, scale, exactness, overflow, underflow, divideByZero);
    }
  };
  KS_CLASS_FACE(KSDecimalNumberHandler)

  int32_t _roundingMode;
  int16_t _scale;
  unsigned int _raiseOnExactness : 1;
  unsigned int _raiseOnOverflow : 1;
  unsigned int _raiseOnUnderflow : 1;
  unsigned int _raiseOnDivideByZero : 1;
  void* _reserved;

  KSDecimalNumberHandler* initWithRoundingMode_scale_raiseOnExactness_raiseOnOverflow_raiseOnUnderflow_raiseOnDivideByZero(
      KSRoundingMode mode, short scale, BOOL exactness, BOOL overflow, BOOL underflow, BOOL divideByZero) {
    return ks::send<KSDecimalNumberHandler*>(
        this,
        ks::sel<"initWithRoundingMode:scale:raiseOnExactness:raiseOnOverflow:raiseOnUnderflow:raiseOnDivideByZero:">(),
        mode, scale, exactness, overflow, underflow, divideByZero);
  }
  // What every behavior answers.
  KSRoundingMode roundingMode() { return ks::send<KSRoundingMode>(this, ks::sel<"roundingMode">()); }
  short scale() { return ks::send<short>(this, ks::sel<"scale">()); }
  // Raises for error when its flag is set; else nil (no replacement).
  KSDecimalNumber* exceptionDuringOperation_error_leftOperand_rightOperand(SEL operation, KSCalculationError error,
                                                                         KSDecimalNumber* left,
                                                                         KSDecimalNumber* right) {
    return ks::send<KSDecimalNumber*>(this, ks::sel<"exceptionDuringOperation:error:leftOperand:rightOperand:">(),
                                      operation, error, left, right);
  }
};

namespace ks {
// The 32-bit word that holds a decimal number's fields, right before its
// mantissa as in the record. Threads that share a number read the word
// whole and atomically while another changes its count bits, so the value
// fields are read through here, never as bit fields.
inline uint32_t* decimalFieldWord(const KSDecimalNumber* number) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(number->_mantissa) - sizeof(uint32_t));
}

// The record of number (its count bits cleared, words beyond its length 0);
// not-a-number for nil.
inline KSDecimal decimalOf(const KSDecimalNumber* number) {
  KSDecimal d{};
  if (!number) {
    d._isNegative = 1;
    return d;
  }
  uint32_t word = __atomic_load_n(decimalFieldWord(number), __ATOMIC_RELAXED);
  static_assert(offsetof(KSDecimal, _mantissa) == sizeof word, "the field word leads the record");
  memcpy(&d, &word, sizeof word);
  d._reserved = 0;
  for (unsigned i = 0; i < d._length && i < 8; i++) d._mantissa[i] = number->_mantissa[i];
  return d;
}
}  // namespace ks

extern "C" {
extern KSString* const KSDecimalNumberExactnessException;
extern KSString* const KSDecimalNumberOverflowException;
extern KSString* const KSDecimalNumberUnderflowException;
extern KSString* const KSDecimalNumberDivideByZeroException;

// Guards the decimal placeholder list and its one-entry cache once multithreaded.
extern uint32_t __KSDecimalNumberPlaceholderLock;
// The placeholder of zone (nil: the default zone).
KSDecimalNumberPlaceholder* _KSDecimalNumberPlaceholderWithZone(KSZone* zone);
}
