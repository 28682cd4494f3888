// Tests of KSNumberFormatter: writing through the default and other
// formats, the normalized parts, reading typed text with its failures and
// limits, the red marker, the largest decimal number, one-part floating
// formats, copies and archives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "runtime/ks_runtime.h"

namespace number_formatter_test {

namespace {

KSString* text(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }
KSDecimalNumber* decimal(const char* s) { return KSDecimalNumber::class_()->decimalNumberWithString(text(s)); }
std::string utf8(KSString* s) { return s ? s->UTF8String() : "(nil)"; }

struct NumberFormatterTest : ::testing::Test {
  ks::AutoreleasePool pool;
  KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();

  std::string show(id value) { return utf8(formatter->stringForObjectValue(value)); }
};

TEST_F(NumberFormatterTest, DefaultFormat) {
  EXPECT_EQ(utf8(formatter->format()), "#,##0.00;0.00;-#,##0.00");
  struct Case {
    const char* value;
    const char* shown;
  } cases[] = {{"1234.5", "1,234.50"}, {"-1234.5", "-1,234.50"},        {"0", "0.00"},
               {"0.5", "0.50"},        {"0.005", "0.01"},               {"1234567.891", "1,234,567.89"},
               {"-0.5", "-0.50"},      {"999.999", "1,000.00"}};
  for (const Case& c : cases) EXPECT_EQ(show(decimal(c.value)), c.shown) << c.value;
  EXPECT_EQ(show(KSNumber::class_()->numberWithDouble(1234.5)), "1,234.50");
  EXPECT_EQ(show(text("12")), "(nil)");
  EXPECT_EQ(show(KSDecimalNumber::class_()->notANumber()), "NaN");
}

TEST_F(NumberFormatterTest, OtherFormats) {
  formatter->setFormat(text("0.00"));
  EXPECT_EQ(utf8(formatter->negativeFormat()), "-0.00");
  EXPECT_EQ(formatter->attributedStringForZero(), nil);
  EXPECT_EQ(utf8(formatter->format()), "0.00;0.00;-0.00");
  EXPECT_EQ(show(decimal("1234.5")), "1234.50");

  struct Case {
    const char* format;
    const char* value;
    const char* shown;
  } cases[] = {
      {"#,##0.##", "1234.5", "1,234.5"}, {"#,##0.##", "1234.567", "1,234.57"}, {"#,##0.##", "1234", "1,234"},
      {"$#,##0.00 USD", "-2", "-$2.00 USD"}, {"#.##", "0.5", ".5"},          {"___0", "7", "   7"},
      {"0", "2.5", "3"},
      // Letters of the red marker elsewhere in a format stay.
      {"EUR#,##0.00", "1234.5", "EUR1,234.50"}, {"Credit 0", "7", "Credit 7"},
      // Text beyond ASCII is kept as characters.
      {"#,##0.00 \u20ac", "-1234.5", "-1,234.50 \u20ac"},
  };
  for (const Case& c : cases) {
    formatter->setFormat(text(c.format));
    EXPECT_EQ(show(decimal(c.value)), c.shown) << c.format << " " << c.value;
  }
  // Grouping comes back into a format that asks for it.
  formatter->setFormat(text("$#,##0.00 USD"));
  EXPECT_EQ(utf8(formatter->positiveFormat()), "$#,##0.00 USD");
}

TEST_F(NumberFormatterTest, TheLargestDecimalNumberIsShownInFull) {
  KSDecimalNumber* largest = KSDecimalNumber::class_()->maximumDecimalNumber();
  std::string digits = utf8(largest->stringValue());
  std::string grouped = utf8(text(digits)->_stringWithSeparator_atFrequency(',', 3)) + ".00";
  ASSERT_GT(grouped.size(), 200u);
  EXPECT_EQ(show(largest), grouped);
}

TEST_F(NumberFormatterTest, Reading) {
  struct Case {
    const char* text;
    BOOL ok;
    const char* value;  // nullptr: nil
    const char* error;
  } cases[] = {
      {"1,234.50", YES, "1234.5", nullptr},   {"-1,234.50", YES, "-1234.5", nullptr},
      {"12a", NO, nullptr, "Invalid number"}, {"", YES, nullptr, nullptr},
      {"0.00", YES, "0", nullptr},            {"1.2.3", NO, nullptr, "Invalid number"},
      {"NaN", YES, "NaN", nullptr},
  };
  for (const Case& c : cases) {
    id value = text("untouched");
    KSString* error = nil;
    EXPECT_EQ(formatter->getObjectValue_forString_errorDescription(&value, text(c.text), &error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(utf8(error), c.error) << c.text;
    } else if (!c.value) {
      EXPECT_EQ(value, nil) << c.text;
    } else {
      EXPECT_EQ(utf8(ks::as<KSNumber>(value)->stringValue()), c.value) << c.text;
    }
  }
}

TEST_F(NumberFormatterTest, LimitsAndFloats) {
  formatter->setMinimum(decimal("0"));
  formatter->setMaximum(decimal("10"));
  formatter->setAllowsFloats(NO);
  struct Case {
    const char* text;
    const char* error;  // nullptr: accepted
  } cases[] = {{"-5", "Fell short of minimum"}, {"11", "Maximum exceeded"}, {"1.5", "Floating Point not allowed"},
               {"1.", nullptr},                 {"10", nullptr}};
  for (const Case& c : cases) {
    id value = nil;
    KSString* error = nil;
    BOOL ok = formatter->getObjectValue_forString_errorDescription(&value, text(c.text), &error);
    EXPECT_EQ(ok, c.error ? NO : YES) << c.text;
    if (c.error) {
      EXPECT_EQ(utf8(error), c.error);
    }
  }
}

TEST_F(NumberFormatterTest, RedNegativeFormat) {
  KSString* red = text("red");
  KSNumberFormatter::class_()->_setDefaultRedColor(red);
  formatter->setNegativeFormat(text("[Red]-#,##0.00"));
  EXPECT_EQ(utf8(formatter->negativeFormat()), "[Red]-#,##0.00");
  EXPECT_TRUE(red->isEqual(formatter->textAttributesForNegativeValues()->objectForKey(ks::str<"KSColor">())));
  KSAttributedString* shown = formatter->attributedStringForObjectValue_withDefaultAttributes(decimal("-3"), nil);
  EXPECT_EQ(utf8(shown->string()), "-3.00");
  EXPECT_TRUE(red->isEqual(shown->attribute_atIndex_effectiveRange(ks::str<"KSColor">(), 0, nullptr)));

  formatter->setNegativeFormat(text("-0.0"));
  EXPECT_EQ(formatter->textAttributesForNegativeValues()->objectForKey(ks::str<"KSColor">()), nil);
  KSNumberFormatter::class_()->_setDefaultRedColor(nil);
}

TEST_F(NumberFormatterTest, FloatingPointFormats) {
  struct Case {
    BOOL flag;
    uint32_t left, right;
    const char* positive;
  } cases[] = {{NO, 0, 2, "0.00"}, {YES, 2, 2, "0.####"}, {NO, 1, 2, "0.00"}, {NO, 3, 1, "__0.0"}};
  for (const Case& c : cases) {
    formatter->_setFloatingPointFormat_left_right(c.flag, c.left, c.right);
    EXPECT_EQ(utf8(formatter->positiveFormat()), c.positive);
    EXPECT_FALSE(formatter->hasThousandSeparators());
  }
  EXPECT_EQ(show(decimal("5.25")), "  5.3");
}

TEST_F(NumberFormatterTest, CopiesKeepTheZeroTextTheyHad) {
  formatter->setFormat(text("0.00"));
  KSNumberFormatter* copy = formatter->copyWithZone(nullptr)->autorelease();
  EXPECT_EQ(copy->attributedStringForZero(), nil);
  EXPECT_EQ(utf8(copy->format()), utf8(formatter->format()));

  formatter->setFormat(text("#,##0.0;zero;(#,##0.0)"));
  copy = formatter->copyWithZone(nullptr)->autorelease();
  EXPECT_EQ(utf8(copy->attributedStringForZero()->string()), "zero");
  EXPECT_EQ(utf8(copy->stringForObjectValue(decimal("-1.25"))), "(1.3)");
}

TEST_F(NumberFormatterTest, ArchiveRoundTrip) {
  formatter->setFormat(text("#,##0.0;nothing;-#,##0.0 minus"));
  formatter->setMinimum(decimal("-100"));
  formatter->setAllowsFloats(NO);
  formatter->setDecimalSeparator(text(","));  // swaps with the thousand separator
  EXPECT_EQ(utf8(formatter->thousandSeparator()), ".");
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(formatter);
  auto* back = ks::as<KSNumberFormatter>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(back, nil);
  EXPECT_EQ(utf8(back->format()), utf8(formatter->format()));
  EXPECT_EQ(utf8(back->minimum()->stringValue()), "-100");
  EXPECT_FALSE(back->allowsFloats());
  EXPECT_EQ(utf8(back->decimalSeparator()), ",");
  EXPECT_EQ(utf8(back->stringForObjectValue(decimal("-1234.5"))), "-1.234,5 minus");
}

}  // namespace

// Integer numbers are written without the decimal road: whatever the format,
// separators, zero text, rounding or limits, they must read exactly as the
// decimal number of the same digits, which does take that road.
TEST_F(NumberFormatterTest, IntegerNumbersReadAsTheirDecimals) {
  struct Setup {
    const char* format;
    const char* decimalSeparator;  // nullptr: left as it is
    bool grouping;
    const char* zero;  // nullptr: left as setFormat leaves it
  } setups[] = {
      {"#,##0.00;0.00;-#,##0.00", nullptr, true, nullptr},
      {"0", nullptr, false, nullptr},
      {"0.00", nullptr, false, nullptr},
      {"#,##0.##", nullptr, true, nullptr},
      {"#,##0", nullptr, true, nullptr},
      {"#,##0;0;(#,##0)", nullptr, true, nullptr},
      {"$#,##0.00 USD", nullptr, true, nullptr},
      {"#.##", nullptr, false, nullptr},
      {"#", nullptr, false, nullptr},
      {"___0", nullptr, false, nullptr},
      {"__0.0", nullptr, false, nullptr},
      {"#,##0.00;nothing;[Red]-#,##0.00", nullptr, true, nullptr},
      {"#,##0.00", ",", true, nullptr},
      {"#,##0", nullptr, false, nullptr},
      {"Credit 0;zero;Debit 0", nullptr, false, "none"},
      {"\u00a3#,##0;0;-\u00a3#,##0", nullptr, true, nullptr},
      {"0", nullptr, true, nullptr},  // a single '0' with separators
      {"0", ",", false, nullptr},
      {"$0 each;none;(0)", nullptr, false, nullptr},
      {"0 \u20ac;0;-0 \u20ac", nullptr, false, nullptr},
      {"Items in stock 0 counted this morning before the shop opened at nine;0;-0", nullptr, false, nullptr},
  };
  const long long signedValues[] = {0,      1,       -1,         7,          -7,         9,         10,
                                    99,     999,     1000,       -1000,      12345,      -123456,   1234567,
                                    32767,  -32768,  65535,      2147483647, -2147483647 - 1,
                                    4294967295LL,    1000000000000LL,        -999999999999999LL,
                                    9223372036854775807LL,       -9223372036854775807LL - 1};
  const unsigned long long unsignedValues[] = {0, 5, 65535, 4294967295ULL, 9223372036854775808ULL,
                                               18446744073709551615ULL};
  std::vector<KSNumber*> numbers;
  for (long long v : signedValues) {
    numbers.push_back(KSNumber::class_()->numberWithLongLong(v));
    if (v >= -2147483647 - 1 && v <= 2147483647) numbers.push_back(KSNumber::class_()->numberWithInt(int(v)));
    if (v >= -32768 && v <= 32767) numbers.push_back(KSNumber::class_()->numberWithShort(short(v)));
    if (v >= 0 && v <= 4294967295LL) numbers.push_back(KSNumber::class_()->numberWithUnsignedInt(unsigned(v)));
  }
  for (unsigned long long v : unsignedValues) numbers.push_back(KSNumber::class_()->numberWithUnsignedLongLong(v));
  numbers.push_back(KSNumber::class_()->numberWithUnsignedShort(65535));
  numbers.push_back(KSNumber::class_()->numberWithBool(YES));
  numbers.push_back(KSNumber::class_()->numberWithChar(-5));
  // Every integer class of the cluster is among them.
  std::set<std::string> types;
  for (KSNumber* n : numbers) types.insert(n->obrtType());
  for (const char* type : {"s", "S", "i", "I", "q", "Q"}) EXPECT_TRUE(types.count(type)) << type;

  KSDecimalNumberHandler* up = KSDecimalNumberHandler::class_()
      ->decimalNumberHandlerWithRoundingMode_scale_raiseOnExactness_raiseOnOverflow_raiseOnUnderflow_raiseOnDivideByZero(
          KSRoundUp, 0, NO, YES, YES, YES);
  for (const Setup& s : setups) {
    for (int variant = 0; variant < 2; variant++) {
      KSNumberFormatter* f = KSNumberFormatter::class_()->alloc()->init()->autorelease();
      f->setFormat(text(s.format));
      f->setHasThousandSeparators(s.grouping ? YES : NO);
      if (s.decimalSeparator) f->setDecimalSeparator(text(s.decimalSeparator));
      if (s.zero) f->setAttributedStringForZero(KSAttributedString::class_()->alloc()->initWithString(text(s.zero))->autorelease());
      if (variant) {
        f->setRoundingBehavior(up);
        f->setMinimum(decimal("100"));
        f->setMaximum(decimal("200"));
      }
      for (KSNumber* n : numbers) {
        KSDecimalNumber* same = KSDecimalNumber::class_()->decimalNumberWithString(n->stringValue());
        std::string general = utf8(f->stringForObjectValue(same));
        ASSERT_NE(general, "(nil)");
        EXPECT_EQ(utf8(f->stringForObjectValue(n)), general)
            << s.format << " variant " << variant << " " << n->obrtType() << " " << utf8(n->stringValue());
      }
    }
  }
  // What is no integer still answers as before.
  EXPECT_EQ(show(nil), "(nil)");
  EXPECT_EQ(show(KSNumber::class_()->numberWithDouble(std::nan(""))), "NaN");
  EXPECT_EQ(show(KSNumber::class_()->numberWithDouble(-2.5)), "-2.50");
}

namespace {

KSString* seven(KSNumber*, SEL) { return ks::str<"7">(); }

}  // namespace

// An integer formatted once is formatted again through a text method given
// to its class since, and from its field once the method is gone.
TEST_F(NumberFormatterTest, AnIntegersTextFollowsAMethodGivenToItsClass) {
  formatter->setFormat(text("0"));
  KSNumber* number = KSNumber::class_()->numberWithInt(70000);  // a short one is a short number
  ASSERT_EQ(number->obrtType(), std::string("i"));
  EXPECT_EQ(show(number), "70000");
  obrt_method_list* given = ks::makeMethodList({ks::method<seven>("stringValue")});
  class_addMethods(number->isa, given);
  std::string replaced = show(number);
  class_removeMethods(number->isa, given);
  free(given);
  EXPECT_EQ(replaced, "7");
  EXPECT_EQ(show(number), "70000");
}

}  // namespace number_formatter_test
