// KSDecimal, an exact decimal number as a plain record, and the C functions
// that compute with it: a binary mantissa of up to eight 16-bit words and a
// power-of-ten exponent. Only the first _length words of the mantissa mean
// anything; zero has length 0 and is never negative, and length 0 with the
// sign set is not-a-number. Every function reports through its result code
// and never raises; a result record may be one of the operands.
//
//   KSDecimal a = ..., b = ..., sum;
//   if (KSDecimalAdd(&sum, &a, &b, KSRoundPlain) == KSCalculationNoError) ...
#pragma once

#include <cstdint>

#include "runtime/obrt_encoding.h"

struct KSDecimal {
  signed int _exponent : 8;     // -128..127
  unsigned int _length : 4;     // mantissa words in use, 0..8
  unsigned int _isNegative : 1;
  unsigned int _isCompact : 1;  // no trailing decimal zero could move into the exponent
  unsigned int _reserved : 18;  // zero
  uint16_t _mantissa[8];        // least significant word first
};
// The compile-time encoder cannot see bit fields, so the record's encoding
// is given here as the archives and method types know it.
KS_ENCODE_STRUCT(KSDecimal, "{?=b8b4b1b1b18[8S]}");
static_assert(sizeof(KSDecimal) == 20, "the record keeps its 20-byte layout");

enum KSRoundingMode : int32_t { KSRoundPlain = 0, KSRoundDown = 1, KSRoundUp = 2, KSRoundBankers = 3 };

enum KSCalculationError : int32_t {
  KSCalculationNoError = 0,
  KSCalculationLossOfPrecision = 1,
  KSCalculationUnderflow = 2,
  KSCalculationOverflow = 3,
  KSCalculationDivideByZero = 4,
};

// The scale that asks for no rounding.
constexpr int16_t KSDecimalNoScale = 32767;

extern "C" {

// The powers 10^0 .. 10^38 as multi-word integers.
struct KSDecimalPowerOf10 {
  uint16_t length;
  uint16_t words[8];
};
extern const KSDecimalPowerOf10 pow10[39];

// ---- Decimal records (every record by pointer).

// Copies the meaningful fields and words; _reserved becomes 0.
void KSDecimalCopy(KSDecimal* destination, const KSDecimal* source);
// Moves trailing decimal zeros of the mantissa into the exponent.
void KSDecimalCompact(KSDecimal* number);
// Rounds to scale digits after the point (KSDecimalNoScale: a copy). Down
// and up are directions on the number line.
void KSDecimalRound(KSDecimal* result, const KSDecimal* number, int16_t scale, KSRoundingMode mode);
// Gives a and b the same exponent; loss of precision when the smaller's
// digits had to be dropped.
KSCalculationError KSDecimalNormalize(KSDecimal* a, KSDecimal* b, KSRoundingMode mode);
KSCalculationError KSDecimalAdd(KSDecimal* result, const KSDecimal* left, const KSDecimal* right,
                                KSRoundingMode mode);
KSCalculationError KSDecimalSubtract(KSDecimal* result, const KSDecimal* left, const KSDecimal* right,
                                     KSRoundingMode mode);
// Products and quotients are rounded once by the mode, to eight words,
// and then compacted; they are out of range (not-a-number with underflow
// or overflow) only when the record cannot hold the rounded value. Below
// 10^-128 there is no digit to round into: a value that would lose a digit
// there is underflow.
KSCalculationError KSDecimalMultiply(KSDecimal* result, const KSDecimal* left, const KSDecimal* right,
                                     KSRoundingMode mode);
// The quotient is rounded as the exact quotient would be, whatever the
// exponents and lengths of the operands; a remainder reports loss of
// precision (1 / 3 is 39 threes at 10^-39, with loss of precision).
KSCalculationError KSDecimalDivide(KSDecimal* result, const KSDecimal* left, const KSDecimal* right,
                                   KSRoundingMode mode);
// The power as repeated multiplication gives it: the zeroth power is +1,
// bases 0 and ±1 answer at once, and the work stays bounded for any power.
KSCalculationError KSDecimalPower(KSDecimal* result, const KSDecimal* number, uint32_t power, KSRoundingMode mode);
KSCalculationError KSDecimalMultiplyByPowerOf10(KSDecimal* result, const KSDecimal* number, int16_t power,
                                                KSRoundingMode mode);
// -1, 0, 1, exact for any two records. Two NaNs are equal; a NaN is
// smaller than any number.
int KSDecimalCompare(const KSDecimal* left, const KSDecimal* right);

// ---- Multi-word unsigned integers: 16-bit words, least significant first.
// A length passed by reference is the result's capacity on entry and its
// length on return; results may be written over an operand. Functions
// answer 0 or a KSCalculationError.

int KSIntegerCopy(uint16_t* destination, uint16_t* length, const uint16_t* source, uint16_t sourceLength);
// -1, 0, 1; zero words at the top are not counted.
int KSIntegerCompare(const uint16_t* a, uint16_t aLength, const uint16_t* b, uint16_t bLength);
// Overflow when the sum does not fit the capacity; the words that fit are written.
int KSIntegerAdd(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, const uint16_t* b,
                 uint16_t bLength);
// a - b, normalized; needs room for the longer operand. Overflow when b > a
// (the words then hold the two's complement).
int KSIntegerSubtract(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, const uint16_t* b,
                      uint16_t bLength);
// Overflow, with nothing written, when the product does not fit the capacity.
int KSIntegerMultiply(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, const uint16_t* b,
                      uint16_t bLength);
// The quotient; the remainder is dropped. Divide by zero for a zero b;
// overflow, with nothing written, when the quotient does not fit.
int KSIntegerDivide(uint16_t* quotient, uint16_t* length, const uint16_t* a, uint16_t aLength, const uint16_t* b,
                    uint16_t bLength);
int KSIntegerAddShort(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, uint16_t n);
// Overflow when n > a.
int KSIntegerSubShort(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, uint16_t n);
int KSIntegerMultiplyByShort(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, uint16_t n);
// Needs room for a's length; *remainder gets what is left.
int KSIntegerDivideByShort(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength, uint16_t divisor,
                           uint16_t* remainder);
// How many decimal digits fit into the capacity - length free words.
int KSIntegerMaxPowerOf10Multiplier(const uint16_t* a, uint16_t length, uint16_t capacity);
// Multiplies by 10^power, or divides (truncating) for a negative power;
// overflow, before any multiplication, when the product cannot fit.
int KSIntegerMultiplyByPowerOf10(uint16_t* result, uint16_t* length, const uint16_t* a, uint16_t aLength,
                                 int16_t power);
}
