// Dates read from free text against a base date with the English word
// lists: day words, week days before and after the base, clock times and
// AM/PM, numbers placed by the locale's order, zones by abbreviation and
// by offset, text that names no date, and a locale that changes between
// readings; and readings on several threads with two locales at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace natural_language_date_test {

namespace {

KSString* string(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

std::string fields(KSCalendarDate* d) {
  if (!d) return "nil";
  char out[64];
  snprintf(out, sizeof out, "%d-%02d-%02d %02d:%02d:%02d", d->yearOfCommonEra(), d->monthOfYear(), d->dayOfMonth(),
           d->hourOfDay(), d->minuteOfHour(), d->secondOfMinute());
  return out;
}

KSLanguageContext* english() { return KSLanguageContext::class_()->languageContextWithName(ks::str<"English">()); }

// Wednesday 2001-01-03, midnight, in the default zone.
KSCalendarDate* base() {
  return KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(
      2001, 1, 3, 0, 0, 0, KSTimeZone::class_()->defaultTimeZone());
}

KSCalendarDate* read(const char* text, id locale = english()) {
  return KSCalendarDate::class_()->dateWithNaturalLanguageString_date_locale(string(text), base(), locale);
}

class NaturalLanguageDate : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
};

TEST_F(NaturalLanguageDate, WordsNumbersAndClockTimes) {
  struct Case {
    const char* text;
    const char* fields;
  } cases[] = {
      {"tomorrow", "2001-01-04 12:00:00"},
      {"yesterday 9:15", "2001-01-02 09:15:00"},
      {"today 9:15:30", "2001-01-03 09:15:30"},
      {"next monday", "2001-01-08 12:00:00"},
      {"last wednesday", "2000-12-27 12:00:00"},
      {"wednesday", "2001-01-10 12:00:00"},
      {"Friday", "2001-01-05 12:00:00"},
      {"next week", "2001-01-10 12:00:00"},
      {"next month", "2001-02-03 12:00:00"},
      {"last year", "2000-01-03 12:00:00"},
      {"5 pm", "2001-01-03 17:00:00"},
      {"12 am", "2001-01-03 00:00:00"},
      {"12 pm", "2001-01-03 12:00:00"},
      {"noon", "2001-01-03 12:00:00"},
      {"tomorrow dinner", "2001-01-04 19:00:00"},
      {"12/25/99", "1999-12-25 12:00:00"},
      {"12/25/99 10:30", "1999-12-25 10:30:00"},
      {"March 7", "2001-03-07 12:00:00"},
      {"7 March 1998", "1998-03-07 12:00:00"},
      {"1998", "1998-01-03 12:00:00"},
      // Text as a form sends it: the white space at the end ends the text.
      {"5 pm ", "2001-01-03 17:00:00"},
      {"  tomorrow \t ", "2001-01-04 12:00:00"},
      // A minute past 59 leaves the hour alone.
      {"9:75", "2001-01-03 09:00:00"},
      {"25/12/99", "nil"},
      {"", "nil"},
      {"   ", "nil"},
      {"nothing at all", "nil"},
      {"13/01/99", "nil"},
      {"99999999999", "nil"},
      {"\u00B2 tomorrow", "2001-01-04 12:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields(read(c.text)), c.fields) << '"' << c.text << '"';
  EXPECT_EQ(read("tomorrow")->timeZone(), KSTimeZone::class_()->defaultTimeZone());
}

TEST_F(NaturalLanguageDate, Zones) {
  auto zones = KSTimeZone::class_();
  // GMT with the tokens after it is looked up as one abbreviation; the
  // zones know no "GMT+0100", so the default zone stands.
  ASSERT_EQ(zones->timeZoneWithAbbreviation(ks::str<"GMT+0100">()), nullptr);
  KSCalendarDate* gmt = read("10:30 GMT+0100");
  ASSERT_NE(gmt, nullptr);
  EXPECT_EQ(gmt->timeZone(), zones->defaultTimeZone());
  EXPECT_EQ(fields(gmt), "2001-01-03 10:30:00");
  struct Case {
    const char* text;
    const char* abbreviation;
  } cases[] = {{"10:30 GMT", "GMT"}, {"10:30 EST", "EST"}};
  for (const Case& c : cases) {
    KSTimeZone* zone = zones->timeZoneWithAbbreviation(string(c.abbreviation));
    ASSERT_NE(zone, nullptr) << c.abbreviation;
    KSCalendarDate* d = read(c.text);
    ASSERT_NE(d, nullptr) << c.text;
    EXPECT_TRUE(ks::rootFace(d->timeZone())->isEqual(zone)) << c.text;
    EXPECT_EQ(fields(d), "2001-01-03 10:30:00") << c.text;
  }

  // The "-" between numbers is a sign: the zone of offset 0.
  KSCalendarDate* dashed = read("12-25-99");
  ASSERT_NE(dashed, nullptr);
  EXPECT_EQ(fields(dashed), "1999-12-25 12:00:00");
  EXPECT_EQ(dashed->timeZone()->secondsFromGMT(), 0);
  EXPECT_EQ(read("12/25/99")->timeZone(), zones->defaultTimeZone());

  KSCalendarDate* signed_ = read("10:30 +0530");
  ASSERT_NE(signed_, nullptr);
  EXPECT_EQ(signed_->timeZone()->secondsFromGMT(), 5 * 3600 + 30 * 60);
  EXPECT_EQ(fields(signed_), "2001-01-03 10:30:00");
}

TEST_F(NaturalLanguageDate, ClassesAndDefaults) {
  KSDate* plain = KSDate::class_()->dateWithNaturalLanguageString_date_locale(string("tomorrow"), base(), english());
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(ks::rootFace(plain)->isKindOfClass(KSCalendarDate::class_()));
  EXPECT_EQ(fields(static_cast<KSCalendarDate*>(plain)), "2001-01-04 12:00:00");
  EXPECT_EQ(KSDate::class_()->dateWithNaturalLanguageString_locale(string("no date here"), english()), nullptr);
  // Without a base the base is now: tomorrow is a day after today, at noon.
  auto* now = KSCalendarDate::class_()->calendarDate();
  auto* tomorrow = static_cast<KSCalendarDate*>(KSDate::class_()->dateWithNaturalLanguageString(string("tomorrow")));
  ASSERT_NE(tomorrow, nullptr);
  KSCalendarDate* expected = now->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, 1, 0, 0, 0);
  EXPECT_EQ(tomorrow->dayOfMonth(), expected->dayOfMonth());
  EXPECT_EQ(tomorrow->hourOfDay(), 12);
}

TEST_F(NaturalLanguageDate, ALocaleThatChangesBetweenReadings) {
  KSMutableArray* nextDay = KSMutableArray::class_()->arrayWithObject(ks::str<"tomorrow">());
  KSMutableDictionary* words = english()->_dictionary()->mutableCopy()->autorelease();
  words->setObject_forKey(nextDay, KSNextDayDesignations);
  KSDictionary* fixed = KSDictionary::class_()->dictionaryWithDictionary(words);

  // A mutable locale is read afresh each time.
  EXPECT_EQ(fields(read("tomorrow", words)), "2001-01-04 12:00:00");
  words->setObject_forKey(KSArray::class_()->arrayWithObject(ks::str<"morgen">()), KSNextDayDesignations);
  EXPECT_EQ(fields(read("morgen", words)), "2001-01-04 12:00:00");
  EXPECT_EQ(fields(read("tomorrow", words)), "nil");

  // The same immutable locale again reuses the words it gave before, even
  // where an array inside it has changed since.
  EXPECT_EQ(fields(read("tomorrow", fixed)), "2001-01-04 12:00:00");
  nextDay->replaceObjectAtIndex_withObject(0, ks::str<"demain">());
  EXPECT_EQ(fields(read("tomorrow", fixed)), "2001-01-04 12:00:00");
  EXPECT_EQ(fields(read("demain", fixed)), "nil");
  // Another immutable locale holding that array is read afresh.
  KSDictionary* other = KSDictionary::class_()->dictionaryWithDictionary(fixed);
  EXPECT_EQ(fields(read("demain", other)), "2001-01-04 12:00:00");
}

// Two locales in turn on several threads: each reading gets its own
// locale's words, never the map another thread is building.
TEST(NaturalLanguageDateThreads, TwoLocalesAtOnce) {
  ks::AutoreleasePool pool;
  KSMutableDictionary* german = english()->_dictionary()->mutableCopy()->autorelease();
  german->setObject_forKey(KSArray::class_()->arrayWithObject(ks::str<"morgen">()), KSNextDayDesignations);
  KSDictionary* fixedEnglish = KSDictionary::class_()->dictionaryWithDictionary(english()->_dictionary());
  std::vector<int> wrong(8, 0);
  onThreads(8, [&](int t) {
    for (int i = 0; i < 200; i++) {
      ks::AutoreleasePool inner;
      bool ok = t % 2 ? fields(read("morgen", german)) == "2001-01-04 12:00:00" &&
                            fields(read("tomorrow", german)) == "nil"
                      : fields(read("tomorrow", fixedEnglish)) == "2001-01-04 12:00:00" &&
                            fields(read("morgen", fixedEnglish)) == "nil";
      if (!ok) wrong[t]++;
    }
  });
  for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace

}  // namespace natural_language_date_test
