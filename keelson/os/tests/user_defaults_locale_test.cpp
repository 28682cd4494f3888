// The user defaults as the locale of the text and date code: the scanner,
// the format engine and the date formatter read the merged defaults, and
// the two-digit-year rule reads its setting from them. The settings come
// from the command line, as a user would give them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSScanner.h"
#include "keelson/text/KSString.h"

namespace {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

class UserDefaultsLocaleTest : public ::testing::Test {
 protected:
  ostest::ScratchDirectory scratch;
  ostest::ScopedVariable registry{"TARVO_REGISTRY_DIR", scratch.path};
  ks::AutoreleasePool pool;

  void TearDown() override { KSUserDefaults::class_()->resetStandardUserDefaults(); }

  static void commandLine(std::initializer_list<const char*> items) {
    KSMutableArray* array = KSMutableArray::class_()->array();
    for (const char* item : items) array->addObject(s(item));
    KSProcessInfo::class_()->processInfo()->setArguments(array);
  }
};

TEST_F(UserDefaultsLocaleTest, ScannerFormatsAndDateFormatterReadTheDefaults) {
  if (ostest::ranInOwnProcess()) return;
  commandLine({"prog", "-KSDecimalSeparator", ",", "-KSMonthNameArray",
               "(M1, M2, M3, M4, M5, M6, M7, M8, M9, M10, M11, M12)"});
  KSScanner* scanner = KSScanner::class_()->localizedScannerWithString(s("2,5"));
  EXPECT_EQ(ks::as<KSDictionary>(scanner->locale()),
            KSUserDefaults::class_()->standardUserDefaults()->dictionaryRepresentation());
  double value = 0;
  EXPECT_TRUE(scanner->scanDouble(&value));
  EXPECT_DOUBLE_EQ(value, 2.5);

  EXPECT_STREQ(KSString::class_()->localizedStringWithFormat(ks::str<"%.1f">(), 1.5)->UTF8String(), "1,5");
  EXPECT_STREQ(KSString::class_()->stringWithFormat(ks::str<"%.1f">(), 1.5)->UTF8String(), "1.5");

  KSDateFormatter* formatter = KSDateFormatter::class_()->alloc()->initWithDateFormat_allowNaturalLanguage(
      ks::str<"%B">(), NO);
  KSDate* midJanuary = KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(14 * 86400.0);
  EXPECT_STREQ(formatter->stringForObjectValue(midJanuary)->UTF8String(), "M1");
  id read = nil;
  EXPECT_TRUE(formatter->getObjectValue_forString_errorDescription(&read, s("M3"), nullptr));
  formatter->release();
}

TEST_F(UserDefaultsLocaleTest, TheTwoDigitYearRuleIsASetting) {
  if (ostest::ranInOwnProcess()) return;
  commandLine({"prog", "-KSUseExcelTwoDigitYearSemantics", "NO"});
  KSCalendarDate* date = KSCalendarDate::class_()->dateWithString_calendarFormat_locale(s("05"), s("%y"), nil);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->yearOfCommonEra(), 1905);
}

}  // namespace

// A number formatter that localizes its format takes the separators and the
// currency symbol of the defaults; one that does not keeps its own.
TEST_F(UserDefaultsLocaleTest, TheNumberFormatterLocalizesFromTheDefaults) {
  if (ostest::ranInOwnProcess()) return;
  commandLine({"prog", "-KSDecimalSeparator", ",", "-KSThousandsSeparator", ".", "-KSCurrencySymbol", "EUR"});
  KSDecimalNumber* value = KSDecimalNumber::class_()->decimalNumberWithString(s("1234.5"));
  struct Case {
    BOOL localizes;
    const char* shown;
  } cases[] = {{NO, "$1,234.50"}, {YES, "EUR1.234,50"}};
  for (const Case& c : cases) {
    KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();
    formatter->setFormat(s("$#,##0.00"));
    formatter->setLocalizesFormat(c.localizes);
    formatter->setLocalizationFromDefaults();
    EXPECT_STREQ(formatter->stringForObjectValue(value)->UTF8String(), c.shown) << int(c.localizes);
  }
}
