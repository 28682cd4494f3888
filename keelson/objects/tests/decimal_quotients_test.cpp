// Random quotients checked against the exact quotient, worked out here by
// long division one decimal digit at a time: its digits, exponent and
// sign, the rounding in every mode, and the loss of precision, underflow
// and overflow each reports.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "keelson/objects/KSDecimal.h"
#include "keelson/objects/tests/decimal_test_support.h"

namespace {

using namespace decimal_test;

const u128 kTop = ~u128(0);

struct Expected {
  KSCalculationError error;
  std::string text;
};

// The next digit of the long division of rest / divisor, rest < divisor:
// 10 rest = digit x divisor + the new rest. Ten additions modulo the
// divisor keep every step inside 128 bits.
unsigned nextDigit(u128* rest, u128 divisor) {
  u128 sum = 0;
  unsigned digit = 0;
  for (int i = 0; i < 10; i++) {
    u128 before = sum;
    sum += *rest;
    if (sum < before || sum >= divisor) {
      sum -= divisor;
      digit++;
    }
  }
  *rest = sum;
  return digit;
}

// Whether rounding by the mode moves the magnitude up, for a dropped
// fraction that is above, at or below one half (and not zero).
bool roundsUp(KSRoundingMode mode, int half, bool odd) {
  switch (mode) {
    case KSRoundPlain: return half >= 0;
    case KSRoundDown: return false;
    case KSRoundUp: return true;
    case KSRoundBankers: return half > 0 || (half == 0 && odd);
  }
  return false;
}

// a / b x 10^exponent as a record would hold it: rounded once to the most
// digits below 2^128, held at an exponent of at least -128 only where no
// digit under 10^-128 is lost, trailing zeros moved into the exponent and
// zeros moved back into the mantissa above 127.
Expected quotient(u128 a, u128 b, int exponent, bool negative, KSRoundingMode mode) {
  // q = floor(a x 10^k / b) while it fits 128 bits, the exponent going down by k.
  u128 q = a / b, rest = a % b;
  for (;;) {
    u128 nextRest = rest;
    unsigned digit = nextDigit(&nextRest, b);
    if (q > (kTop - digit) / 10) break;
    q = q * 10 + digit;
    rest = nextRest;
    exponent--;
  }
  bool inexact = rest != 0;
  if (inexact) {
    // How the dropped rest / b stands against one half.
    int half = rest > b - rest ? 1 : rest == b - rest ? 0 : -1;
    if (roundsUp(mode, half, q & 1)) {
      if (q == kTop) {
        // 2^128 does not fit: the rounding is made again a digit higher,
        // where what is dropped is (the last digit + rest / b) / 10.
        unsigned last = unsigned(q % 10);
        q /= 10;
        exponent++;
        int above = last > 5 || (last == 5 && rest) ? 1 : last == 5 ? 0 : -1;
        if (roundsUp(mode, above, q & 1)) q++;
      } else {
        q++;
      }
    }
  }
  if (inexact && exponent < -128) return {KSCalculationUnderflow, "NaN"};
  while (q % 10 == 0) {
    q /= 10;
    exponent++;
  }
  if (exponent < -128) return {KSCalculationUnderflow, "NaN"};
  while (exponent > 127) {
    if (q > kTop / 10) return {KSCalculationOverflow, "NaN"};
    q *= 10;
    exponent--;
  }
  return {inexact ? KSCalculationLossOfPrecision : KSCalculationNoError,
          (negative ? "-" : "") + digits(q) + "e" + std::to_string(exponent)};
}

class DecimalQuotientTest : public ::testing::Test {
 protected:
  std::mt19937_64 random{136};

  u128 bits(int n) {
    u128 v = u128(random()) << 64 | random();
    return n >= 128 ? v : v & ((u128(1) << n) - 1);
  }
  // Mantissas of every length, and those near powers of ten and near 2^128,
  // where the quotient's digits and the rounding meet the record's edges.
  u128 mantissa() {
    u128 m;
    switch (random() % 5) {
      case 0: {
        u128 power = 1;
        for (int n = int(random() % 39); n > 0; n--) power *= 10;
        m = power + bits(4);
        break;
      }
      case 1: m = kTop - bits(7); break;
      case 2: m = bits(7); break;
      default: m = bits(1 + int(random() % 128));
    }
    return m ? m : 1;
  }
  // Exponents over the whole range, and close to each other.
  int exponent() { return random() % 2 ? int(random() % 256) - 128 : int(random() % 41) - 20; }
};

TEST_F(DecimalQuotientTest, RandomQuotientsAreTheExactQuotientRounded) {
  static constexpr KSRoundingMode kModes[] = {KSRoundPlain, KSRoundDown, KSRoundUp, KSRoundBankers};
  bool outcomes[KSCalculationOverflow + 1] = {};
  // Twenty wrong quotients are enough to show a fault.
  int wrong = 0;
  for (int i = 0; i < 4000 && wrong < 20; i++) {
    u128 b = mantissa();
    // A quarter are exact quotients, a multiple of the divisor.
    u128 a = mantissa();
    if (random() % 4 == 0) {
      u128 factor = bits(1 + int(random() % 40));
      a = factor && b <= kTop / factor ? b * factor : b;
    }
    int leftExponent = exponent(), rightExponent = exponent();
    bool leftNegative = random() % 2, rightNegative = random() % 2;
    KSDecimal left = dec(a, leftExponent, leftNegative), right = dec(b, rightExponent, rightNegative);
    for (KSRoundingMode mode : kModes) {
      Expected expected = quotient(a, b, leftExponent - rightExponent, leftNegative != rightNegative, mode);
      KSDecimal result{};
      KSCalculationError error = KSDecimalDivide(&result, &left, &right, mode);
      outcomes[expected.error] = true;
      if (error != expected.error || show(result) != expected.text) {
        wrong++;
        ADD_FAILURE() << show(left) << " / " << show(right) << " mode " << int(mode) << ": " << show(result)
                      << " error " << int(error) << ", expected " << expected.text << " error "
                      << int(expected.error);
      }
    }
  }
  // The operands reach exact and rounded quotients and both ends of the range.
  for (bool seen : outcomes) EXPECT_TRUE(seen);
}

}  // namespace
