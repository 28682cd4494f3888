// The arithmetic of KSDecimal records: normalization to a common exponent,
// the four operations, powers, shifts, rounding, compaction and ordering.
// Results leave these functions with an exponent in -128..127 and a
// mantissa of at most eight words, or as not-a-number with an error code;
// wide intermediate results live in scratch integers on the stack.
#include <algorithm>
#include <cstring>

#include "keelson/objects/KSDecimal.h"

namespace {

// Room for a mantissa scaled by up to 10^76 (two steps of 10^38), with the
// step's own words to spare.
constexpr uint16_t kWideWords = 24;

bool isNaN(const KSDecimal* d) { return d->_length == 0 && d->_isNegative; }
bool isZero(const KSDecimal* d) { return d->_length == 0 && !d->_isNegative; }

void setNaN(KSDecimal* d) {
  d->_length = 0;
  d->_isNegative = 1;
}

void setZero(KSDecimal* d) {
  *d = KSDecimal{};
  d->_isCompact = 1;
}

// The record of mantissa words with exponent and sign; the exponent is in range.
void store(KSDecimal* result, const uint16_t* words, uint16_t length, int exponent, bool negative) {
  memcpy(result->_mantissa, words, length * sizeof(uint16_t));
  result->_length = length;
  result->_exponent = exponent;
  result->_isNegative = negative && length;
  result->_isCompact = 0;
  result->_reserved = 0;
}

// The last decimal digit of an integer, without a division: every power
// 65536^k with k >= 1 ends in the digit 6.
unsigned lastDigit(const uint16_t* words, uint16_t length) {
  uint32_t higher = 0;
  for (uint16_t i = 1; i < length; i++) higher += words[i];
  return (uint32_t(words[0]) + 6 * higher) % 10;
}

// Divides words in place by the constant Divisor, which the compiler turns
// into multiplications; answers the remainder.
// Two words go per step, which halves the chain of dependent divisions.
template <uint32_t Divisor>
uint16_t divideInPlace(uint16_t* words, uint16_t* length) {
  uint64_t rest = 0;
  uint16_t i = *length;
  if (i & 1) {
    i--;
    rest = words[i] % Divisor;
    words[i] = uint16_t(words[i] / Divisor);
  }
  for (; i >= 2; i -= 2) {
    uint64_t dividend = rest << 32 | uint32_t(words[i - 1]) << 16 | words[i - 2];
    uint64_t quotient = dividend / Divisor;
    rest = dividend - quotient * Divisor;
    words[i - 1] = uint16_t(quotient >> 16);
    words[i - 2] = uint16_t(quotient);
  }
  while (*length && words[*length - 1] == 0) --*length;
  return uint16_t(rest);
}

// Where digits are dropped: the last dropped digit and whether anything
// below it was not zero.
struct DroppedDigits {
  uint16_t last = 0;
  bool sticky = false;

  // Records the remainder of a division by 10^digits.
  void drop(uint16_t remainder, uint16_t digits) {
    static constexpr uint16_t below[] = {1, 1, 10, 100, 1000};
    if (last) sticky = true;
    last = uint16_t(remainder / below[digits]);
    if (remainder % below[digits]) sticky = true;
  }
  // An exact-looking 0 or an exact half counts as a little more when
  // something below it was dropped.
  uint16_t digit() const { return sticky && (last == 0 || last == 5) ? uint16_t(last + 1) : last; }
};

// Whether the magnitude goes up by one, for digit r dropped from a
// mantissa whose last kept word is low.
bool incrementsMagnitude(KSRoundingMode mode, uint16_t r, uint16_t low) {
  switch (mode) {
    case KSRoundPlain: return r >= 5;
    case KSRoundDown: return false;
    case KSRoundUp: return true;
    case KSRoundBankers: return r > 5 || (r == 5 && (low & 1));
  }
  return false;
}

// Drops one digit, or four while at least four more must go.
void dropDigits(uint16_t* words, uint16_t* length, int* exponent, int more, DroppedDigits* dropped) {
  if (more >= 4) {
    dropped->drop(divideInPlace<10000>(words, length), 4);
    *exponent += 4;
  } else {
    dropped->drop(divideInPlace<10>(words, length), 1);
    *exponent += 1;
  }
}

// Stores a wide result. It is rounded once, by magnitude, to eight words;
// trailing zeros then move into the exponent (or zeros move back into the
// mantissa above 127) before the range is checked, so that only a result
// the record cannot hold is out of range. Below 10^-128 the record has no
// digits left to round into: a result whose eight words would need a
// smaller exponent is held only when the digits under 10^-128 are all
// zero, and is underflow otherwise. inexact() answers whether the words
// stand for a truncated value; it is asked only when the digits dropped
// leave the rounding open, so a caller that has one gives more than eight
// words, to have a digit dropped here. Answers the error of the whole
// operation.
template <class Inexact>
KSCalculationError finish(KSDecimal* result, uint16_t* words, uint16_t length, int exponent, bool negative,
                          KSRoundingMode mode, KSCalculationError otherwise, Inexact inexact) {
  DroppedDigits dropped;
  bool dropping = length > 8;
  while (length > 9) dropDigits(words, &length, &exponent, 4, &dropped);
  while (length > 8) dropDigits(words, &length, &exponent, 1, &dropped);
  if (dropping && !dropped.sticky && (dropped.last == 0 || dropped.last == 5) && inexact()) dropped.sticky = true;
  uint16_t r = dropping ? dropped.digit() : 0;
  if (r && incrementsMagnitude(mode, r, words[0])) {
    uint16_t grown = 9;
    KSIntegerAddShort(words, &grown, words, length, 1);
    length = grown;
    if (length > 8) {
      // Only 2^128 grows a ninth word; it lies just above a value that ends
      // in 5 followed by more, so its last digit rounds up in every mode
      // that increments.
      divideInPlace<10>(words, &length);
      grown = 8;
      KSIntegerAddShort(words, &grown, words, length, 1);
      length = grown;
      exponent++;
    }
  }
  if (r && exponent < -128) {
    setNaN(result);
    return KSCalculationUnderflow;
  }
  if (length == 0) {
    // Zero, which no caller gives, has no last digit to move.
    setZero(result);
    return otherwise;
  }
  while (lastDigit(words, length) == 0) {
    divideInPlace<10>(words, &length);
    exponent++;
  }
  if (exponent < -128) {
    // Exact, but with a digit below the smallest exponent.
    setNaN(result);
    return KSCalculationUnderflow;
  }
  while (exponent > 127) {
    uint16_t grown = 8;
    if (KSIntegerMultiplyByShort(words, &grown, words, length, 10) != KSCalculationNoError) {
      setNaN(result);
      return KSCalculationOverflow;
    }
    length = grown;
    exponent--;
  }
  store(result, words, length, exponent, negative);
  result->_isCompact = 1;
  return r ? KSCalculationLossOfPrecision : otherwise;
}

KSCalculationError finish(KSDecimal* result, uint16_t* words, uint16_t length, int exponent, bool negative,
                          KSRoundingMode mode, KSCalculationError otherwise) {
  return finish(result, words, length, exponent, negative, mode, otherwise, [] { return false; });
}

// The mantissa's length without zero words at the top.
uint16_t normalizedLength(const KSDecimal* d) {
  uint16_t length = d->_length;
  while (length && d->_mantissa[length - 1] == 0) length--;
  return length;
}

// The number of decimal digits of a mantissa of at most eight words; 0 for zero.
int digitCount(const uint16_t* words, uint16_t length) {
  while (length && words[length - 1] == 0) length--;
  if (length == 0) return 0;
  int bits = 16 * (length - 1);
  for (uint16_t top = words[length - 1]; top; top >>= 1) bits++;
  // 1233 / 4096 is just below log10 2, so this starts at or below the count.
  int count = (bits - 1) * 1233 >> 12;
  while (count < 39 && KSIntegerCompare(words, length, pow10[count].words, pow10[count].length) >= 0) count++;
  return count;
}

// The order of the magnitudes of two records that are not zero.
int compareMagnitudes(const KSDecimal* a, const KSDecimal* b) {
  int aDigits = digitCount(a->_mantissa, a->_length), bDigits = digitCount(b->_mantissa, b->_length);
  if (aDigits == 0 || bDigits == 0) return (aDigits > 0) - (bDigits > 0);
  // The place of the leading digit decides, unless it is the same place;
  // then the exponents are at most 38 apart and the one with the larger
  // exponent is scaled to the other's.
  int aLead = aDigits + a->_exponent, bLead = bDigits + b->_exponent;
  if (aLead != bLead) return aLead > bLead ? 1 : -1;
  bool aBigger = a->_exponent >= b->_exponent;
  const KSDecimal* big = aBigger ? a : b;
  const KSDecimal* small = aBigger ? b : a;
  uint16_t scaled[kWideWords], length = kWideWords;
  KSIntegerMultiplyByPowerOf10(scaled, &length, big->_mantissa, big->_length,
                               int16_t(big->_exponent - small->_exponent));
  int order = KSIntegerCompare(scaled, length, small->_mantissa, small->_length);
  return aBigger ? order : -order;
}

}  // namespace

extern "C" {

void KSDecimalCopy(KSDecimal* destination, const KSDecimal* source) {
  if (destination == source) {
    destination->_reserved = 0;
    return;
  }
  destination->_exponent = source->_exponent;
  destination->_length = source->_length;
  destination->_isNegative = source->_isNegative;
  destination->_isCompact = source->_isCompact;
  destination->_reserved = 0;
  memcpy(destination->_mantissa, source->_mantissa, std::min<unsigned>(source->_length, 8) * sizeof(uint16_t));
}

void KSDecimalCompact(KSDecimal* number) {
  if (number->_isCompact || number->_length == 0) return;
  uint16_t length = number->_length;
  int exponent = number->_exponent;
  // Only a division that leaves no remainder is made.
  while (length && lastDigit(number->_mantissa, length) == 0) {
    divideInPlace<10>(number->_mantissa, &length);
    exponent++;
  }
  while (exponent > 127) {
    uint16_t grown = 8;
    KSIntegerMultiplyByShort(number->_mantissa, &grown, number->_mantissa, length, 10);
    length = grown;
    exponent--;
  }
  number->_length = length;
  number->_exponent = exponent;
  number->_isCompact = 1;
}

void KSDecimalRound(KSDecimal* result, const KSDecimal* number, int16_t scale, KSRoundingMode mode) {
  if (scale == KSDecimalNoScale || number->_exponent + scale >= 0 || isNaN(number)) {
    KSDecimalCopy(result, number);
    return;
  }
  int drop = -(number->_exponent + scale);
  bool negative = number->_isNegative;
  uint16_t words[8], length = number->_length;
  memcpy(words, number->_mantissa, length * sizeof(uint16_t));
  DroppedDigits dropped;
  while (drop > 0) {
    if (length == 0) {
      // Whatever is left to drop is zero.
      dropped.drop(0, 1);
      break;
    }
    uint16_t digits = drop > 4 ? 4 : 1;
    dropped.drop(digits == 4 ? divideInPlace<10000>(words, &length) : divideInPlace<10>(words, &length), digits);
    drop -= digits;
  }
  uint16_t r = dropped.digit();
  if (r) {
    bool odd = length && (words[0] & 1);
    bool up;
    if (mode == KSRoundDown) up = negative;
    else if (mode == KSRoundUp) up = !negative;
    else up = incrementsMagnitude(mode, r, odd);
    if (up) {
      uint16_t grown = 8;
      KSIntegerAddShort(words, &grown, words, length, 1);
      length = grown;
    }
  }
  int exponent = -int(scale);
  if (length == 0) exponent = std::min(exponent, 127);
  while (exponent > 127) {
    uint16_t grown = 8;
    KSIntegerMultiplyByShort(words, &grown, words, length, 10);
    length = grown;
    exponent--;
  }
  store(result, words, length, exponent, negative);
  KSDecimalCompact(result);
}

KSCalculationError KSDecimalNormalize(KSDecimal* a, KSDecimal* b, KSRoundingMode) {
  int difference = a->_exponent - b->_exponent;
  if (difference == 0) return KSCalculationNoError;
  KSDecimal* big = difference > 0 ? a : b;
  KSDecimal* small = difference > 0 ? b : a;
  difference = std::abs(difference);

  KSDecimal saved = *big;
  uint16_t length = 8;
  if (KSIntegerMultiplyByPowerOf10(big->_mantissa, &length, big->_mantissa, big->_length, int16_t(difference)) ==
      KSCalculationNoError) {
    big->_length = length;
    big->_exponent = small->_exponent;
    big->_isCompact = 0;
    return KSCalculationNoError;
  }
  *big = saved;
  int room = KSIntegerMaxPowerOf10Multiplier(big->_mantissa, big->_length, 8);
  length = 8;
  KSIntegerMultiplyByPowerOf10(small->_mantissa, &length, small->_mantissa, small->_length,
                               int16_t(room - difference));
  small->_length = length;
  small->_exponent = small->_exponent + difference - room;
  small->_isCompact = 0;
  if (small->_length) {
    length = 8;
    KSIntegerMultiplyByPowerOf10(big->_mantissa, &length, big->_mantissa, big->_length, int16_t(room));
    big->_length = length;
    big->_exponent = big->_exponent - room;
    big->_isCompact = 0;
  } else {
    small->_isNegative = 0;
    small->_exponent = big->_exponent;
  }
  return KSCalculationLossOfPrecision;
}

KSCalculationError KSDecimalAdd(KSDecimal* result, const KSDecimal* left, const KSDecimal* right,
                                KSRoundingMode mode) {
  if (isNaN(left) || isNaN(right)) {
    setNaN(result);
    return KSCalculationOverflow;
  }
  if (isZero(left)) {
    KSDecimalCopy(result, right);
    return KSCalculationNoError;
  }
  if (isZero(right)) {
    KSDecimalCopy(result, left);
    return KSCalculationNoError;
  }
  KSDecimal a, b;
  KSDecimalCopy(&a, left);
  KSDecimalCopy(&b, right);
  KSCalculationError normalizing = KSDecimalNormalize(&a, &b, mode);
  if (a._length == 0) {
    KSDecimalCopy(result, &b);
    return normalizing;
  }
  if (b._length == 0) {
    KSDecimalCopy(result, &a);
    return normalizing;
  }
  if (a._isNegative == b._isNegative) {
    uint16_t sum[9], length = 9;
    KSIntegerAdd(sum, &length, a._mantissa, a._length, b._mantissa, b._length);
    return finish(result, sum, length, a._exponent, a._isNegative, mode, normalizing);
  }
  int order = KSIntegerCompare(a._mantissa, a._length, b._mantissa, b._length);
  if (order == 0) {
    setZero(result);
    return normalizing;
  }
  const KSDecimal& larger = order > 0 ? a : b;
  const KSDecimal& smaller = order > 0 ? b : a;
  uint16_t difference[9], length = 8;
  KSIntegerSubtract(difference, &length, larger._mantissa, larger._length, smaller._mantissa, smaller._length);
  return finish(result, difference, length, a._exponent, larger._isNegative, mode, normalizing);
}

KSCalculationError KSDecimalSubtract(KSDecimal* result, const KSDecimal* left, const KSDecimal* right,
                                     KSRoundingMode mode) {
  KSDecimal negated;
  KSDecimalCopy(&negated, right);
  if (negated._length) negated._isNegative = !negated._isNegative;
  return KSDecimalAdd(result, left, &negated, mode);
}

KSCalculationError KSDecimalMultiply(KSDecimal* result, const KSDecimal* left, const KSDecimal* right,
                                     KSRoundingMode mode) {
  if (isNaN(left) || isNaN(right)) {
    setNaN(result);
    return KSCalculationOverflow;
  }
  if (isZero(left) || isZero(right)) {
    setZero(result);
    return KSCalculationNoError;
  }
  uint16_t product[16], length = 16;
  KSIntegerMultiply(product, &length, left->_mantissa, left->_length, right->_mantissa, right->_length);
  return finish(result, product, length, left->_exponent + right->_exponent,
                left->_isNegative != right->_isNegative, mode, KSCalculationNoError);
}

KSCalculationError KSDecimalDivide(KSDecimal* result, const KSDecimal* left, const KSDecimal* right,
                                   KSRoundingMode mode) {
  if (isNaN(left) || isNaN(right)) {
    setNaN(result);
    return KSCalculationOverflow;
  }
  uint16_t leftLength = normalizedLength(left), rightLength = normalizedLength(right);
  if (rightLength == 0) {
    setNaN(result);
    return KSCalculationDivideByZero;
  }
  if (leftLength == 0) {
    setZero(result);
    return KSCalculationNoError;
  }
  // The dividend is scaled so that the quotient has at least 40 digits,
  // more than eight words hold, however long either operand is: at least
  // one digit is then dropped when it is rounded, and the remainder counts
  // below it. The exponents go into the result's exponent, which is
  // brought into range once the quotient is rounded.
  int scale = 40 + digitCount(right->_mantissa, rightLength) - digitCount(left->_mantissa, leftLength);
  uint16_t scaled[kWideWords], length = kWideWords, quotient[kWideWords], quotientLength = kWideWords;
  KSIntegerMultiplyByPowerOf10(scaled, &length, left->_mantissa, leftLength, int16_t(scale));
  KSIntegerDivide(quotient, &quotientLength, scaled, length, right->_mantissa, rightLength);
  uint16_t whole[kWideWords], wholeLength = quotientLength;
  memcpy(whole, quotient, quotientLength * sizeof(uint16_t));
  auto remainder = [&] {
    uint16_t back[kWideWords], backLength = kWideWords;
    KSIntegerMultiply(back, &backLength, whole, wholeLength, right->_mantissa, rightLength);
    return KSIntegerCompare(back, backLength, scaled, length) != 0;
  };
  return finish(result, quotient, quotientLength, left->_exponent - right->_exponent - scale,
                left->_isNegative != right->_isNegative, mode, KSCalculationNoError, remainder);
}

KSCalculationError KSDecimalPower(KSDecimal* result, const KSDecimal* number, uint32_t power, KSRoundingMode mode) {
  if (isNaN(number)) {
    setNaN(result);
    return KSCalculationOverflow;
  }
  KSDecimal base;
  KSDecimalCopy(&base, number);
  KSDecimalCompact(&base);
  bool unit = base._length == 1 && base._mantissa[0] == 1 && base._exponent == 0;
  if (power == 0 || unit) {
    bool negative = unit && base._isNegative && (power & 1);
    setZero(result);
    result->_length = 1;
    result->_mantissa[0] = 1;
    result->_isNegative = negative;
    return KSCalculationNoError;
  }
  if (isZero(&base)) {
    setZero(result);
    return KSCalculationNoError;
  }

  // Square and multiply: a few dozen products for any power. Where no digit
  // was lost the answer is the exact power, which repeated multiplication
  // gives too.
  KSDecimal fast;
  KSCalculationError worst = KSCalculationNoError;
  bool started = false;
  for (uint32_t n = power;;) {
    KSCalculationError error = KSCalculationNoError;
    if (n & 1) {
      if (started) error = KSDecimalMultiply(&fast, &fast, &base, mode);
      else fast = base;
      started = true;
    }
    worst = std::max(worst, error);
    if (worst >= KSCalculationUnderflow) break;
    n >>= 1;
    if (!n) break;
    worst = std::max(worst, KSDecimalMultiply(&base, &base, &base, mode));
    if (worst >= KSCalculationUnderflow) break;
  }
  if (worst == KSCalculationNoError) {
    KSDecimalCopy(result, &fast);
    return worst;
  }

  // Digits were lost, so the rounding of each product shows in the answer:
  // repeated multiplication decides, as callers expect, as long as it ends
  // (in the full power or out of range) within a bounded number of products.
  constexpr uint32_t kRepeatedProducts = 1u << 16;
  KSDecimal repeated;
  KSDecimalCopy(&repeated, number);
  KSCalculationError repeatedWorst = KSCalculationNoError;
  for (uint32_t i = 1; i < power && i <= kRepeatedProducts; i++) {
    repeatedWorst = std::max(repeatedWorst, KSDecimalMultiply(&repeated, &repeated, number, mode));
    if (repeatedWorst >= KSCalculationUnderflow) {
      setNaN(result);
      return repeatedWorst;
    }
    if (i + 1 == power) {
      KSDecimalCopy(result, &repeated);
      return repeatedWorst;
    }
  }
  if (worst >= KSCalculationUnderflow) {
    setNaN(result);
    return worst;
  }
  KSDecimalCopy(result, &fast);
  return worst;
}

KSCalculationError KSDecimalMultiplyByPowerOf10(KSDecimal* result, const KSDecimal* number, int16_t power,
                                                KSRoundingMode) {
  if (isNaN(number)) {
    setNaN(result);
    return KSCalculationOverflow;
  }
  if (isZero(number)) {
    setZero(result);
    return KSCalculationNoError;
  }
  int exponent = number->_exponent + power;
  if (exponent < -128 || exponent > 127) {
    setNaN(result);
    return exponent < -128 ? KSCalculationUnderflow : KSCalculationOverflow;
  }
  KSDecimalCopy(result, number);
  result->_exponent = exponent;
  return KSCalculationNoError;
}

int KSDecimalCompare(const KSDecimal* left, const KSDecimal* right) {
  if (isNaN(left) || isNaN(right)) return isNaN(left) ? (isNaN(right) ? 0 : -1) : 1;
  if (left->_isNegative != right->_isNegative) return left->_isNegative ? -1 : 1;
  bool leftZero = isZero(left), rightZero = isZero(right);
  if (leftZero || rightZero) {
    if (leftZero && rightZero) return 0;
    return leftZero ? -1 : 1;
  }
  int order = compareMagnitudes(left, right);
  return left->_isNegative ? -order : order;
}

}  // extern "C"
