// Tests of the decimal text forms: reading C strings (digits that do not
// fit, exponents, range), writing records in full without an exponent,
// scanning with a locale's separator and the scanner's skip set, and the
// decimal values of strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/decimal_test_support.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDecimalText.h"
#include "keelson/text/KSScanner.h"

namespace decimal_text_test {

namespace {

using namespace decimal_test;

class DecimalTextTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static std::string written(const KSDecimal& d, char separator = '.') {
    char buffer[200];
    return decimaltostr(&d, separator, buffer, sizeof buffer);
  }
};

TEST_F(DecimalTextTest, CStringsReadAsRecords) {
  const std::string fifty = "12345678901234567890123456789012345678901234567890";
  struct Case {
    std::string text;
    const char* value;
    size_t used;
  } cases[] = {
      {"12.50", "125e-1", 5},
      {"-0", "0", 2},
      {"1e3", "1e3", 3},
      {" \t+7.25E-2x", "725e-4", 10},
      {"1e300", "NaN", 0},
      {"1e-129", "NaN", 0},
      {"0.5e-128", "NaN", 0},
      // The digits that fit eight words are kept, the rest counted, not rounded.
      {fifty, "123456789012345678901234567890123456789e11", 50},
      {fifty + "." + fifty, "123456789012345678901234567890123456789e11", 101},
      {std::string(127, '9') + "99999999999999999999999999999999999999999", "NaN", 0},
      {"12-3", "12e0", 2},
      {"2e", "2e0", 1},
      {".", "0", 1},
      {"+", "0", 1},
      {"abc", "0", 0},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    KSDecimal d = _KSCStringToDecimal(c.text.c_str(), &end);
    EXPECT_EQ(show(d), c.value) << c.text;
    EXPECT_EQ(size_t(end - c.text.c_str()), c.used) << c.text;
  }
}

TEST_F(DecimalTextTest, RecordsWriteInFull) {
  const std::string largest = "340282366920938463463374607431768211455" + std::string(127, '0');
  struct Case {
    KSDecimal d;
    std::string text;
  } cases[] = {
      {dec(125, -1), "12.5"},
      {dec(1200, -2), "12.00"},
      {dec(5, -3), "0.005"},
      {dec(12, 2), "1200"},
      {dec(1, 3), "1000"},
      {dec(12345, -2, true), "-123.45"},
      {dec(0, 0), "0"},
      {nan(), "NaN"},
      {dec(~u128(0), 127), largest},
      {dec(~u128(0), 127, true), "-" + largest},
      {dec(1, -128, true), "-0." + std::string(127, '0') + "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.d), c.text) << show(c.d);
  EXPECT_EQ(written(dec(325, -2), ','), "3,25");
}

TEST_F(DecimalTextTest, ASmallBufferGetsNoPartialText) {
  char buffer[16];
  memset(buffer, 'x', sizeof buffer);
  KSDecimal d = dec(~u128(0), 0);
  // The tail of the buffer only: anything written before it shows.
  EXPECT_STREQ(decimaltostr(&d, '.', buffer + 4, 12), "");
  EXPECT_EQ(std::string(buffer, 4), "xxxx");
  EXPECT_EQ(decimaltostr(&d, '.', buffer, 0), buffer);
  EXPECT_EQ(buffer[0], 'x');
}

TEST_F(DecimalTextTest, ScansWithTheLocalesSeparator) {
  KSDictionary* comma = KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<",">(), KSDecimalSeparator);
  KSScanner* scanner = KSScanner::class_()->scannerWithString(ks::str<"3,25 EUR">());
  scanner->setLocale(comma);
  KSDecimal d{};
  ASSERT_TRUE(scanner->scanDecimal(&d));
  EXPECT_EQ(show(d), "325e-2");
  EXPECT_EQ(scanner->scanLocation(), 4u);
  EXPECT_EQ(KSDecimalString(&d, comma)->lossyCString(), std::string("3,25"));
  EXPECT_EQ(KSDecimalString(&d, nil)->lossyCString(), std::string("3.25"));
  // With a comma for separator a point is no part of a number.
  scanner = KSScanner::class_()->scannerWithString(ks::str<"1.5">());
  scanner->setLocale(comma);
  ASSERT_TRUE(scanner->scanDecimal(&d));
  EXPECT_EQ(show(d), "1e0");
}

TEST_F(DecimalTextTest, ScansFollowTheSkipSet) {
  struct Case {
    KSString* text;
    KSCharacterSet* skip;
    bool scanned;
    const char* value;
    uint32_t location;
  } cases[] = {
      {ks::str<" 7">(), nil, false, "", 0},
      {ks::str<" 7">(), KSCharacterSet::class_()->whitespaceCharacterSet(), true, "7e0", 2},
      {ks::str<"xx7">(), KSCharacterSet::class_()->characterSetWithCharactersInString(ks::str<"x">()), true, "7e0",
       3},
      {ks::str<".">(), nil, true, "0", 1},
      {ks::str<"+">(), nil, true, "0", 1},
      {ks::str<"abc">(), nil, false, "", 0},
      {ks::str<"1e300">(), nil, false, "", 0},
      {ks::str<"12-3">(), nil, true, "12e0", 2},
  };
  for (const Case& c : cases) {
    KSScanner* scanner = KSScanner::class_()->scannerWithString(c.text);
    scanner->setCharactersToBeSkipped(c.skip);
    KSDecimal d{};
    EXPECT_EQ(bool(scanner->scanDecimal(&d)), c.scanned) << c.text->lossyCString();
    if (c.scanned) {
      EXPECT_EQ(show(d), c.value) << c.text->lossyCString();
    }
    EXPECT_EQ(scanner->scanLocation(), c.location) << c.text->lossyCString();
  }
}

TEST_F(DecimalTextTest, LongNumbersScanPastTheStackBuffer) {
  std::string text = std::string(150, '0') + "1.5" + std::string(200, '0') + " rest";
  KSString* string = KSString::class_()->stringWithCString(text.c_str());
  uint32_t location = 0;
  KSDecimal d{};
  ASSERT_TRUE(_KSScanDecimalFromString(string, nil, &d, &location, nil));
  EXPECT_EQ(show(d), "15e-1");
  EXPECT_EQ(location, 353u);
}

TEST_F(DecimalTextTest, StringsHaveDecimalValues) {
  EXPECT_EQ(show(ks::str<"  -42.10">()->decimalValue()), "-421e-1");
  EXPECT_EQ(show(ks::str<"euro">()->decimalValue()), "NaN");
}

}  // namespace

}  // namespace decimal_text_test
