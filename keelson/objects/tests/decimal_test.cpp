// Tests of decimal records: the four operations, powers and shifts with
// their error codes, rounding in every mode, ordering, and the multi-word
// integers checked against the compiler's 128-bit integers.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "keelson/objects/KSDecimal.h"
#include "keelson/objects/tests/decimal_test_support.h"

namespace {

using namespace decimal_test;

const u128 kAllOnes = ~u128(0);

using Operation = KSCalculationError (*)(KSDecimal*, const KSDecimal*, const KSDecimal*, KSRoundingMode);

TEST(DecimalTest, OperationsGiveTheirResultAndError) {
  struct Case {
    const char* what;
    Operation op;
    KSDecimal left, right;
    const char* result;
    KSCalculationError error;
  } cases[] = {
      {"1 + 1", KSDecimalAdd, dec(1, 0), dec(1, 0), "2e0", KSCalculationNoError},
      {"0.1 + 0.2", KSDecimalAdd, dec(1, -1), dec(2, -1), "3e-1", KSCalculationNoError},
      {"(2^128 - 1) + 1", KSDecimalAdd, dec(kAllOnes, 0), dec(1, 0), "34028236692093846346337460743176821146e1",
       KSCalculationLossOfPrecision},
      {"1 / 3", KSDecimalDivide, dec(1, 0), dec(3, 0), "333333333333333333333333333333333333333e-39",
       KSCalculationLossOfPrecision},
      {"-1 / 4", KSDecimalDivide, dec(1, 0, true), dec(4, 0), "-25e-2", KSCalculationNoError},
      {"1 / 0", KSDecimalDivide, dec(1, 0), dec(0, 0), "NaN", KSCalculationDivideByZero},
      {"NaN + 1", KSDecimalAdd, nan(), dec(1, 0), "NaN", KSCalculationOverflow},
      {"1 x NaN", KSDecimalMultiply, dec(1, 0), nan(), "NaN", KSCalculationOverflow},
      {"1e-128 x 1e-1", KSDecimalMultiply, dec(1, -128), dec(1, -1), "NaN", KSCalculationUnderflow},
      {"1e-128 x 5e-1", KSDecimalMultiply, dec(1, -128), dec(5, -1), "NaN", KSCalculationUnderflow},
      {"1e127 x 10", KSDecimalMultiply, dec(1, 127), dec(1, 1), "10e127", KSCalculationNoError},
      {"1e64 x 1e64", KSDecimalMultiply, dec(1, 64), dec(1, 64), "10e127", KSCalculationNoError},
      {"1e127 x 1e127", KSDecimalMultiply, dec(1, 127), dec(1, 127), "NaN", KSCalculationOverflow},
      {"(2^128 - 1)e127 x 10", KSDecimalMultiply, dec(kAllOnes, 127), dec(1, 1), "NaN", KSCalculationOverflow},
      {"10e-65 x 10e-65", KSDecimalMultiply, dec(10, -65), dec(10, -65), "1e-128", KSCalculationNoError},
      // Below 10^-128 only zeros may go.
      {"123456e-70 x 1e-62", KSDecimalMultiply, dec(123456, -70), dec(1, -62), "NaN", KSCalculationUnderflow},
      {"5e-65 x 1e-64", KSDecimalMultiply, dec(5, -65), dec(1, -64), "NaN", KSCalculationUnderflow},
      {"25e-65 x 4e-65", KSDecimalMultiply, dec(25, -65), dec(4, -65), "1e-128", KSCalculationNoError},
      {"1000e-66 x 1e-64", KSDecimalMultiply, dec(1000, -66), dec(1, -64), "1e-127", KSCalculationNoError},
      {"1e-65 x 1e-64", KSDecimalMultiply, dec(1, -65), dec(1, -64), "NaN", KSCalculationUnderflow},
      {"-2 x 3", KSDecimalMultiply, dec(2, 0, true), dec(3, 0), "-6e0", KSCalculationNoError},
      {"0 x 7", KSDecimalMultiply, dec(0, 0), dec(7, 0), "0", KSCalculationNoError},
      {"1e100 + 1, 100 apart", KSDecimalAdd, dec(1, 100), dec(1, 0), "1e100", KSCalculationLossOfPrecision},
      {"5 - 3", KSDecimalSubtract, dec(5, 0), dec(3, 0), "2e0", KSCalculationNoError},
      {"3 - 5", KSDecimalSubtract, dec(3, 0), dec(5, 0), "-2e0", KSCalculationNoError},
      {"2.5 - 2.5", KSDecimalSubtract, dec(25, -1), dec(25, -1), "0", KSCalculationNoError},
      {"1.5 + 0.25", KSDecimalAdd, dec(15, -1), dec(25, -2), "175e-2", KSCalculationNoError},
      {"(2^128 - 1)^2", KSDecimalMultiply, dec(kAllOnes, 0), dec(kAllOnes, 0),
       "115792089237316195423570985008687907853e39", KSCalculationLossOfPrecision},
  };
  for (const Case& c : cases) {
    KSDecimal result{};
    EXPECT_EQ(c.op(&result, &c.left, &c.right, KSRoundPlain), c.error) << c.what;
    EXPECT_EQ(show(result), c.result) << c.what;
  }
}

// Quotients whatever the exponents and lengths of the operands: rounded
// once by the mode to eight words, with the remainder counted, and out of
// range only when the record cannot hold them.
TEST(DecimalTest, QuotientsAreRoundedOnceAndRangeCheckedLast) {
  struct Case {
    const char* what;
    KSDecimal left, right;
    KSRoundingMode mode;
    const char* result;
    KSCalculationError error;
  } cases[] = {
      {"1 / 1e-38", dec(1, 0), dec(1, -38), KSRoundPlain, "1e38", KSCalculationNoError},
      {"1e127 / 1e-1", dec(1, 127), dec(1, -1), KSRoundPlain, "10e127", KSCalculationNoError},
      {"6e1 / a 37-digit divisor", dec(6, 1), dec(digitsValue("9999999999999999999999999999999999987"), -30),
       KSRoundPlain, "60000000000000000000000000000000000078e-43", KSCalculationLossOfPrecision},
      {"2 / 3", dec(2, 0), dec(3, 0), KSRoundPlain, "66666666666666666666666666666666666667e-38",
       KSCalculationLossOfPrecision},
      {"3 / 4", dec(3, 0), dec(4, 0), KSRoundUp, "75e-2", KSCalculationNoError},
      // A quotient of eight words or fewer, its remainder beyond them.
      {"1e9 / (1e38 + 5)e4 down", dec(1, 9), dec(digitsValue("100000000000000000000000000000000000005"), 4),
       KSRoundDown, "99999999999999999999999999999999999995e-71", KSCalculationLossOfPrecision},
      {"1e9 / (1e38 + 5)e4 up", dec(1, 9), dec(digitsValue("100000000000000000000000000000000000005"), 4),
       KSRoundUp, "99999999999999999999999999999999999996e-71", KSCalculationLossOfPrecision},
      {"-2e8 / -(2^128 - 28)e5 up", dec(2, 8, true), dec(kAllOnes - 27, 5, true), KSRoundUp,
       "58774717541114375398436826861112283896e-73", KSCalculationLossOfPrecision},
      {"-2e8 / -(2^128 - 28)e5 plain", dec(2, 8, true), dec(kAllOnes - 27, 5, true), KSRoundPlain,
       "58774717541114375398436826861112283896e-73", KSCalculationLossOfPrecision},
      {"-2e8 / -(2^128 - 28)e5 bankers", dec(2, 8, true), dec(kAllOnes - 27, 5, true), KSRoundBankers,
       "58774717541114375398436826861112283896e-73", KSCalculationLossOfPrecision},
      {"-2e8 / -(2^128 - 28)e5 down", dec(2, 8, true), dec(kAllOnes - 27, 5, true), KSRoundDown,
       "58774717541114375398436826861112283895e-73", KSCalculationLossOfPrecision},
      // The dividend's exponent far above the divisor's.
      {"4e6 / 7e-112 up", dec(4, 6), dec(7, -112), KSRoundUp, "57142857142857142857142857142857142858e80",
       KSCalculationLossOfPrecision},
      {"4e6 / 7e-112 plain", dec(4, 6), dec(7, -112), KSRoundPlain, "57142857142857142857142857142857142857e80",
       KSCalculationLossOfPrecision},
      {"9 / a 37-digit divisor", dec(9, 0), dec(digitsValue("2000000000000000000000000000000000001"), 0),
       KSRoundPlain, "44999999999999999999999999999999999978e-73", KSCalculationLossOfPrecision},
      // Only the remainder lies beyond a dropped 0 or 5.
      {"4 / 105 up", dec(4, 0), dec(105, 0), KSRoundUp, "38095238095238095238095238095238095239e-39",
       KSCalculationLossOfPrecision},
      {"4 / 105 down", dec(4, 0), dec(105, 0), KSRoundDown, "38095238095238095238095238095238095238e-39",
       KSCalculationLossOfPrecision},
      {"5 / 123 bankers", dec(5, 0), dec(123, 0), KSRoundBankers, "40650406504065040650406504065040650407e-39",
       KSCalculationLossOfPrecision},
      {"-5 / 123 down", dec(5, 0, true), dec(123, 0), KSRoundDown, "-40650406504065040650406504065040650406e-39",
       KSCalculationLossOfPrecision},
      // Under 10^-128 the record has no digit to round into.
      {"1e-100 / 3", dec(1, -100), dec(3, 0), KSRoundPlain, "NaN", KSCalculationUnderflow},
      {"1e-128 / 2", dec(1, -128), dec(2, 0), KSRoundPlain, "NaN", KSCalculationUnderflow},
      {"5e-27 / 10e124 up", dec(5, -27), dec(10, 124), KSRoundUp, "NaN", KSCalculationUnderflow},
      {"3e-126 / 1000", dec(3, -126), dec(1000, 0), KSRoundPlain, "NaN", KSCalculationUnderflow},
      {"3e-126 / 100", dec(3, -126), dec(100, 0), KSRoundPlain, "3e-128", KSCalculationNoError},
      // (2^128 - 1 + 5/7)e-129 rounds up to 2^128, which is held a digit higher, at 1e-128.
      {"(7 x 2^128 - 2)e-129 / 7 plain", dec(digitsValue("238197656844656924424362225202237748019"), -128),
       dec(7, 0), KSRoundPlain, "34028236692093846346337460743176821146e-128", KSCalculationLossOfPrecision},
      {"(7 x 2^128 - 2)e-129 / 7 down", dec(digitsValue("238197656844656924424362225202237748019"), -128),
       dec(7, 0), KSRoundDown, "NaN", KSCalculationUnderflow},
      {"1e-128 / 2 bankers", dec(1, -128), dec(2, 0), KSRoundBankers, "NaN", KSCalculationUnderflow},
      {"1e-128 / 1e127", dec(1, -128), dec(1, 127), KSRoundPlain, "NaN", KSCalculationUnderflow},
      {"(2^128 - 1)e127 / 1e-1", dec(kAllOnes, 127), dec(1, -1), KSRoundPlain, "NaN", KSCalculationOverflow},
  };
  for (const Case& c : cases) {
    KSDecimal result{};
    EXPECT_EQ(KSDecimalDivide(&result, &c.left, &c.right, c.mode), c.error) << c.what;
    EXPECT_EQ(show(result), c.result) << c.what;
  }
}

TEST(DecimalTest, AResultMayBeAnOperand) {
  KSDecimal a = dec(7, -1), b = dec(5, -2);
  EXPECT_EQ(KSDecimalAdd(&a, &a, &b, KSRoundPlain), KSCalculationNoError);
  EXPECT_EQ(show(a), "75e-2");
  EXPECT_EQ(KSDecimalMultiply(&b, &a, &b, KSRoundPlain), KSCalculationNoError);
  EXPECT_EQ(show(b), "375e-4");
}

TEST(DecimalTest, ShiftsStayInTheExponentsRange) {
  struct Case {
    KSDecimal number;
    int16_t power;
    const char* result;
    KSCalculationError error;
  } cases[] = {
      {dec(1, 0), 127, "1e127", KSCalculationNoError},
      {dec(1, 0), 128, "NaN", KSCalculationOverflow},
      // The exponent is checked as it is, before any zero could move.
      {dec(1, 127), 1, "NaN", KSCalculationOverflow},
      {dec(1, 0), -128, "1e-128", KSCalculationNoError},
      {dec(1, -1), -128, "NaN", KSCalculationUnderflow},
      {nan(), 1, "NaN", KSCalculationOverflow},
  };
  for (const Case& c : cases) {
    KSDecimal result{};
    EXPECT_EQ(KSDecimalMultiplyByPowerOf10(&result, &c.number, c.power, KSRoundPlain), c.error) << c.power;
    EXPECT_EQ(show(result), c.result) << c.power;
  }
}

// The power as repeated multiplication computes it.
KSCalculationError repeatedProduct(KSDecimal* result, const KSDecimal& base, uint32_t n, KSRoundingMode mode) {
  *result = base;
  KSCalculationError worst = KSCalculationNoError;
  for (uint32_t i = 1; i < n; i++) {
    worst = std::max(worst, KSDecimalMultiply(result, result, &base, mode));
    if (worst >= KSCalculationUnderflow) break;
  }
  return worst;
}

// The power as squaring and multiplying computes it, for comparison.
void squaredProduct(KSDecimal* result, KSDecimal base, uint32_t n, KSRoundingMode mode) {
  bool started = false;
  for (; n; n >>= 1) {
    if (n & 1) {
      if (started) KSDecimalMultiply(result, result, &base, mode);
      else *result = base;
      started = true;
    }
    if (n > 1) KSDecimalMultiply(&base, &base, &base, mode);
  }
}

TEST(DecimalTest, PowersAreThoseOfRepeatedMultiplication) {
  struct Case {
    KSDecimal base;
    uint32_t n;
    const char* result;
    KSCalculationError error;
  } cases[] = {
      {dec(2, 0), 10, "1024e0", KSCalculationNoError},
      {dec(2, 0, true), 3, "-8e0", KSCalculationNoError},
      {dec(15, -1), 2, "225e-2", KSCalculationNoError},
      {dec(3, 0, true), 0, "1e0", KSCalculationNoError},
      {dec(7, 0), 0, "1e0", KSCalculationNoError},
      {dec(0, 0), 5, "0", KSCalculationNoError},
      {dec(1, 0), 4000000000u, "1e0", KSCalculationNoError},
      {dec(10, -1, true), 4000000001u, "-1e0", KSCalculationNoError},
      {dec(1, 100), 2, "NaN", KSCalculationOverflow},
      {dec(10, 63), 2, "10e127", KSCalculationNoError},
      {dec(1, -64), 2, "1e-128", KSCalculationNoError},
      {dec(1, -65), 2, "NaN", KSCalculationUnderflow},
      {dec(5, -7), 20, "NaN", KSCalculationUnderflow},
      {dec(2, 0), 4000000000u, "NaN", KSCalculationOverflow},
      {dec(5, -1), 4000000000u, "NaN", KSCalculationUnderflow},
      {nan(), 2, "NaN", KSCalculationOverflow},
  };
  for (const Case& c : cases) {
    KSDecimal result{};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KSDecimalPower(&result, &c.base, c.n, KSRoundPlain), c.error) << show(c.base) << "^" << c.n;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << show(c.base) << "^" << c.n;
    EXPECT_EQ(show(result), c.result) << show(c.base) << "^" << c.n;
  }
}

TEST(DecimalTest, AnInexactPowerRoundsAsTheRepeatedProduct) {
  struct Case {
    KSDecimal base;
    uint32_t n;
    KSRoundingMode mode;
  } cases[] = {
      {dec(7, -1), 190, KSRoundDown},
      {dec(123456789, -5), 37, KSRoundPlain},
      {dec(3, 0, true), 101, KSRoundBankers},
  };
  bool roundingDiffered = false;
  for (const Case& c : cases) {
    KSDecimal expected{}, power{}, squared{};
    KSCalculationError error = repeatedProduct(&expected, c.base, c.n, c.mode);
    EXPECT_EQ(KSDecimalPower(&power, &c.base, c.n, c.mode), error) << show(c.base) << "^" << c.n;
    EXPECT_EQ(show(power), show(expected)) << show(c.base) << "^" << c.n;
    squaredProduct(&squared, c.base, c.n, c.mode);
    if (show(squared) != show(expected)) roundingDiffered = true;
  }
  // At least one case is one where the order of the products shows.
  EXPECT_TRUE(roundingDiffered);
}

TEST(DecimalTest, RoundingFollowsTheMode) {
  struct Case {
    KSDecimal number;
    int16_t scale;
    KSRoundingMode mode;
    const char* result;
  } cases[] = {
      {dec(25, -1), 0, KSRoundBankers, "2e0"},
      {dec(35, -1), 0, KSRoundBankers, "4e0"},
      {dec(25, -1, true), 0, KSRoundBankers, "-2e0"},
      {dec(25, -1, true), 0, KSRoundDown, "-3e0"},
      {dec(25, -1, true), 0, KSRoundUp, "-2e0"},
      {dec(25, -1), 0, KSRoundDown, "2e0"},
      {dec(21, -1), 0, KSRoundUp, "3e0"},
      {dec(125, -2), 1, KSRoundPlain, "13e-1"},
      {dec(1, -3), 2, KSRoundUp, "1e-2"},
      {dec(51, -4), 2, KSRoundBankers, "1e-2"},
      {dec(5, -3), 2, KSRoundBankers, "0"},
      {dec(4, -1, true), 0, KSRoundPlain, "0"},
      {dec(123456789, -4), 2, KSRoundPlain, "1234568e-2"},
      {dec(1234, 0), -2, KSRoundPlain, "12e2"},
      {dec(125, -2), KSDecimalNoScale, KSRoundPlain, "125e-2"},
  };
  for (const Case& c : cases) {
    KSDecimal result{};
    KSDecimalRound(&result, &c.number, c.scale, c.mode);
    EXPECT_EQ(show(result), c.result) << show(c.number) << " to " << c.scale << " mode " << int(c.mode);
  }
}

TEST(DecimalTest, CompareOrdersNumbersAndNaN) {
  struct Case {
    KSDecimal left, right;
    int order;
  } cases[] = {
      {dec(10, -1), dec(1, 0), 0},          {nan(), nan(), 0},
      {nan(), dec(1, 0, true), -1},         {dec(0, 0), nan(), 1},
      {dec(1, 0, true), dec(0, 0), -1},     {dec(0, 0), dec(1, 0), -1},
      {dec(2, 0, true), dec(1, 0, true), -1}, {dec(1, 127), dec(1, -128), 1},
      {dec(999, -3), dec(1, 0), -1},
      // Unequal, though more than 38 digits apart once aligned.
      {dec(digitsValue("85510553350205995532987048076"), -38, true),
       dec(digitsValue("8551055335020599553298704807600001"), -43, true), 1},
      {dec(1, 38), dec(digitsValue("100000000000000000000000000000000000001"), 0), -1},
      {dec(digitsValue("100000000000000000000000000000000000000"), -38), dec(1, 0), 0},
      {dec(kAllOnes, -128), dec(1, 127), -1},
      {dec(kAllOnes, 127), dec(kAllOnes, 126), 1},
      {dec(digitsValue("34028236692093846346337460743176821145"), -100), dec(kAllOnes, -101), -1},
      {dec(1, -128), dec(kAllOnes, -128), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KSDecimalCompare(&c.left, &c.right), c.order) << show(c.left) << " vs " << show(c.right);
    EXPECT_EQ(KSDecimalCompare(&c.right, &c.left), -c.order) << show(c.right) << " vs " << show(c.left);
  }
}

// ---- Multi-word integers.

struct Words {
  uint16_t w[16] = {};
  uint16_t length = 0;
  explicit Words(u128 v = 0) {
    for (; v; v >>= 16) w[length++] = uint16_t(v);
  }
  u128 value() const { return valueOf(w, length); }
};

class IntegerTest : public ::testing::Test {
 protected:
  std::mt19937_64 random{20261214};
  // A random value of 1 to bits bits.
  u128 draw(int bits) {
    int n = 1 + int(random() % unsigned(bits));
    u128 v = u128(random()) << 64 | random();
    return n == 128 ? v : v & ((u128(1) << n) - 1);
  }
  static int bitsOf(u128 v) {
    int n = 0;
    for (; v; v >>= 1) n++;
    return n;
  }
};

TEST_F(IntegerTest, AgreeWithTheCompilersIntegers) {
  for (int i = 0; i < 3000; i++) {
    u128 a = draw(127), b = draw(127);
    Words x(a), y(b), r;
    r.length = 9;
    ASSERT_EQ(KSIntegerAdd(r.w, &r.length, x.w, x.length, y.w, y.length), 0);
    ASSERT_EQ(r.value(), a + b) << digits(a) << " + " << digits(b);

    u128 big = a > b ? a : b, small = a > b ? b : a;
    Words p(big), q(small);
    r.length = 8;
    ASSERT_EQ(KSIntegerSubtract(r.w, &r.length, p.w, p.length, q.w, q.length), 0);
    ASSERT_EQ(r.value(), big - small) << digits(big) << " - " << digits(small);

    u128 m = draw(64), n = draw(128 - bitsOf(m));
    Words f(m), g(n);
    r.length = 8;
    ASSERT_EQ(KSIntegerMultiply(r.w, &r.length, f.w, f.length, g.w, g.length), 0);
    ASSERT_EQ(r.value(), m * n) << digits(m) << " x " << digits(n);

    u128 divisor = draw(128) | 1;
    Words d(divisor), quotient;
    quotient.length = 8;
    ASSERT_EQ(KSIntegerDivide(quotient.w, &quotient.length, p.w, p.length, d.w, d.length), 0);
    ASSERT_EQ(quotient.value(), big / divisor) << digits(big) << " / " << digits(divisor);
  }
}

TEST_F(IntegerTest, ResultsStayInsideTheirCapacity) {
  Words a(u128(1) << 40), b(u128(1) << 40), product;
  product.w[2] = 0xBEEF;
  product.length = 2;
  EXPECT_EQ(KSIntegerMultiply(product.w, &product.length, a.w, a.length, b.w, b.length), KSCalculationOverflow);
  EXPECT_EQ(product.w[2], 0xBEEF);

  Words full(kAllOnes), one(1), sum;
  sum.w[8] = 0xBEEF;
  sum.length = 8;
  EXPECT_EQ(KSIntegerAdd(sum.w, &sum.length, full.w, full.length, one.w, one.length), KSCalculationOverflow);
  EXPECT_EQ(sum.w[8], 0xBEEF);

  Words zero, quotient;
  quotient.length = 8;
  EXPECT_EQ(KSIntegerDivide(quotient.w, &quotient.length, full.w, full.length, zero.w, 0), KSCalculationDivideByZero);
}

TEST_F(IntegerTest, DivisionIgnoresZeroWordsAtTheTop) {
  // A divisor given with an unused zero word, as an unnormalized record has it.
  Words a((u128(1) << 100) + 12345), b(u128(3) << 20), quotient;
  b.w[b.length++] = 0;
  quotient.length = 8;
  ASSERT_EQ(KSIntegerDivide(quotient.w, &quotient.length, a.w, a.length, b.w, b.length), 0);
  EXPECT_EQ(quotient.value(), a.value() / (u128(3) << 20));
}

TEST_F(IntegerTest, PowersOfTenScaleBothWays) {
  Words a(12345), r;
  r.length = 8;
  ASSERT_EQ(KSIntegerMultiplyByPowerOf10(r.w, &r.length, a.w, a.length, 30), 0);
  EXPECT_EQ(digits(r.value()), "12345" + std::string(30, '0'));
  ASSERT_EQ(KSIntegerMultiplyByPowerOf10(r.w, &r.length, r.w, r.length, -32), 0);
  EXPECT_EQ(digits(r.value()), "123");
  r.length = 8;
  EXPECT_EQ(KSIntegerMultiplyByPowerOf10(r.w, &r.length, a.w, a.length, 40), KSCalculationOverflow);
  EXPECT_EQ(KSIntegerMaxPowerOf10Multiplier(nullptr, 7, 8), 4);
}

}  // namespace
