// Tests of calendar formats: the writer's directives and widths, the
// reader's directives and completion rules, the fixed-form reader of dates,
// and the bounds that keep outside text and locale formats from reaching
// past a table, overflowing a number or recursing without end.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

class CalendarFormatTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSTimeZone* zoneAt(int32_t seconds) { return KSTimeZone::class_()->timeZoneForSecondsFromGMT(seconds); }
  static KSCalendarDate* make(int32_t y, uint32_t m, uint32_t d, uint32_t h = 0, uint32_t mi = 0, uint32_t s = 0,
                              KSTimeZone* zone = zoneAt(0)) {
    return KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(y, m, d, h, mi, s, zone);
  }
  static KSString* string(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
  static std::string text(KSString* s) { return s ? s->UTF8String() : "(nil)"; }
  static std::string fields(KSCalendarDate* d) {
    if (!d) return "(nil)";
    char out[64];
    snprintf(out, sizeof out, "%d-%02d-%02d %02d:%02d:%02d", d->yearOfCommonEra(), d->monthOfYear(), d->dayOfMonth(),
             d->hourOfDay(), d->minuteOfHour(), d->secondOfMinute());
    return out;
  }
  static KSCalendarDate* read(const char* t, const char* format, id locale = nil) {
    return KSCalendarDate::class_()->dateWithString_calendarFormat_locale(string(t), string(format), locale);
  }
  // A locale whose %c, %x and %X formats name themselves and each other.
  static KSDictionary* selfNamingLocale() {
    id keys[] = {KSTimeDateFormatString, KSDateFormatString, KSTimeFormatString};
    id values[] = {ks::str<"<%c|%x>">(), ks::str<"%X">(), ks::str<"%c">()};
    return KSDictionary::class_()->dictionaryWithObjects_forKeys_count(values, keys, 3);
  }
};

TEST_F(CalendarFormatTest, WritingDirectivesAndWidths) {
  EXPECT_EQ(text(make(2001, 1, 1)->description()), "2001-01-01 00:00:00 +0000");
  struct Case {
    KSCalendarDate* date;
    const char* format;
    const char* written;
  } cases[] = {
      {make(2001, 3, 5), "%3e|%e|%d", "  5|5|05"},
      {make(987, 6, 1), "%05Y %Y %y", "00987 987 87"},
      {make(2001, 1, 1), "at the end %", "at the end "},
      {make(2001, 1, 1), "width at the end %12", "width at the end "},
      {make(2001, 1, 1), "%q%%", "?%"},
      {make(2001, 1, 1, 0, 30), "%I:%M %p", "12:30 AM"},
      {make(2001, 1, 1, 12), "%I %p %H", "12 PM 12"},
      {make(2001, 1, 1, 13, 5, 9), "%I %H:%M:%S", "01 13:05:09"},
      {make(2001, 1, 1, 0, 0, 0, zoneAt(-19800)), "%z", "-0530"},
      {make(2001, 1, 1, 0, 0, 0, zoneAt(3600)), "%z", "+0100"},
      {make(2004, 2, 29), "%j %w %a %A %b %B", "060 0 Sun Sunday Feb February"},
      {make(2001, 1, 1), "%c", "Mon Jan 01 00:00:00 GMT 2001"},
      {make(2001, 1, 1), "%x|%X", "Mon Jan 01 2001|00:00:00 GMT"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(c.date->descriptionWithCalendarFormat(string(c.format))), c.written) << c.format;

  KSCalendarDate* quarter = KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(12.25);
  EXPECT_EQ(text(quarter->descriptionWithCalendarFormat(ks::str<"%S.%F">())), "12.250");
}

TEST_F(CalendarFormatTest, WritingIsBoundedForAnyFormat) {
  // A width of many digits neither overflows the width nor the number buffer.
  KSString* wide = make(2001, 1, 5)->descriptionWithCalendarFormat(ks::str<"%99999999999999999999e">());
  EXPECT_EQ(wide->length(), 1039u);
  EXPECT_EQ(wide->characterAtIndex(0), ' ');
  // Formats of a locale are expanded once: the directives inside write "?".
  KSString* written = make(2001, 1, 1, 10)->descriptionWithCalendarFormat_locale(ks::str<"%c %X">(), selfNamingLocale());
  EXPECT_EQ(text(written), "<?|?> ?");
}

TEST_F(CalendarFormatTest, WritingWithALocaleAndThroughPlainDates) {
  KSLanguageContext* english = KSLanguageContext::class_()->languageContextWithName(ks::str<"English">());
  EXPECT_EQ(text(make(2001, 1, 1, 15)->descriptionWithCalendarFormat_locale(ks::str<"%c">(), english)),
            "Monday, January 01, 2001 15:00:00 GMT");
  KSDate* plain = KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(86400);
  EXPECT_EQ(text(plain->descriptionWithCalendarFormat_timeZone_locale(nil, zoneAt(3600), nil)),
            "2001-01-02 01:00:00 +0100");
  KSCalendarDate* calendar = plain->dateWithCalendarFormat_timeZone(ks::str<"%d.%m.%Y">(), zoneAt(0));
  EXPECT_EQ(text(calendar->description()), "02.01.2001");
}

TEST_F(CalendarFormatTest, ReadingDirectives) {
  int32_t thisYear = KSCalendarDate::class_()->calendarDate()->yearOfCommonEra();
  std::string thisYearMay5 = std::to_string(thisYear) + "-05-05 00:00:00";
  struct Case {
    const char* text;
    const char* format;
    std::string fields;  // in the date's own zone; "(nil)" for no date
  } cases[] = {
      {"2001-01-01 00:00:00 +0000", "%Y-%m-%d %H:%M:%S %z", "2001-01-01 00:00:00"},
      {"2001 12 PM", "%Y %I %p", "2001-01-01 12:00:00"},
      {"2001 12 AM", "%Y %I %p", "2001-01-01 00:00:00"},
      {"2001 1 PM", "%Y %I %p", "2001-01-01 13:00:00"},
      {"29", "%y", "2029-01-01 00:00:00"},
      {"30", "%y", "1930-01-01 00:00:00"},
      {"0", "%Y", "(nil)"},
      {"2004 60", "%Y %j", "2004-02-29 00:00:00"},
      {"2004 3 60", "%Y %m %j", "(nil)"},
      {"2004 29 60", "%Y %d %j", "2004-02-29 00:00:00"},
      {"05/05", "%m/%d", thisYearMay5},
      {"2001 and more", "%Y", "2001-01-01 00:00:00"},
      {"2001", "%Y-%m", "(nil)"},
      {"2001 at 10", "%Y at %H", "(nil)"},
      {"2001-05", "%Y-%m", "2001-05-01 00:00:00"},
      {"5    may", "%d %b", thisYearMay5},
      {"5May", "%d %b", thisYearMay5},
      {"Tuesday 2001 December 4", "%A %Y %B %e", "2001-12-04 00:00:00"},
      {"3 2001 %", "%w %Y %%", "2001-01-01 00:00:00"},
      {"7 2001", "%w %Y", "(nil)"},
      {"2001 10:20:30.250", "%Y %H:%M:%S.%F", "2001-01-01 10:20:30"},
      {"2001 nonsense", "%Y %Q", "(nil)"},
      {"2001 tomorrow", "%Y %a", "(nil)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields(read(c.text, c.format)), c.fields) << c.text << " / " << c.format;

  KSCalendarDate* millis = read("2001 0.250", "%Y %S.%F");
  EXPECT_NEAR(millis->timeIntervalSinceReferenceDate() - make(2001, 1, 1)->timeIntervalSinceReferenceDate(), 0.2501,
              1e-9);
  EXPECT_EQ(text(millis->calendarFormat()), "%Y %S.%F");
}

TEST_F(CalendarFormatTest, ReadingChoosesTheZone) {
  KSCalendarDate* named = read("2001 Europe/Berlin", "%Y %Z");
  EXPECT_EQ(text(named->timeZone()->name()), "Europe/Berlin");
  EXPECT_EQ(named->timeIntervalSinceReferenceDate(), -3600);
  KSCalendarDate* offset = read("2001 -0530", "%Y %z");
  EXPECT_EQ(offset->timeZone()->secondsFromGMTForDate(offset), -19800);
  EXPECT_EQ(offset->timeIntervalSinceReferenceDate(), 19800);
  // The default formats read back what they write.
  KSCalendarDate* date = make(2001, 2, 3, 4, 5, 6);
  for (const char* format : {"%Y-%m-%d %H:%M:%S %z", "%c"}) {
    KSString* written = date->descriptionWithCalendarFormat(string(format));
    EXPECT_EQ(read(text(written).c_str(), format)->timeIntervalSinceReferenceDate(),
              date->timeIntervalSinceReferenceDate())
        << format;
  }
}

TEST_F(CalendarFormatTest, ReadingRefusesWhatItCannotHold) {
  const char* const refused[][2] = {
      {"2001-13", "%Y-%m"},              // a month past the table
      {"2001-99", "%Y-%m"},
      {"2001 0 367", "%Y %d %j"},        // a day of the year past any year
      {"2001 -99999999999", "%Y %z"},    // an offset no 32 bits hold
      {"<2001", "%c"},                   // an expansion naming itself
      {"2001", "%x"},
  };
  for (const auto& r : refused) EXPECT_EQ(read(r[0], r[1], selfNamingLocale()), nullptr) << r[0] << " / " << r[1];
}

TEST_F(CalendarFormatTest, FixedFormReader) {
  struct Case {
    const char* text;
    bool read;
    double interval;
  } cases[] = {
      {"2001-01-01 00:00:00 +0100", true, -3600},
      {"2001-01-01 00:00:00 -0130", true, 5400},
      {"2001-03-24 10:45:32 +0600", true, 82 * 86400 + 10 * 3600 + 45 * 60 + 32 - 6 * 3600},
      {"2001-01-01 00:00:00 0100", false, 0},
      {"2001-01-01 00:00:00", false, 0},
      {"2001-99-01 00:00:00 +0000", false, 0},
      {"2001-00-01 00:00:00 +0000", false, 0},
      {"2001-01-01 00:00:00 +99999999999", false, 0},
      {"99999999999-01-01 00:00:00 +0000", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    KSDate* date = KSDate::class_()->dateWithString(string(c.text));
    ASSERT_EQ(date != nullptr, c.read) << c.text;
    if (date) {
      EXPECT_EQ(date->timeIntervalSinceReferenceDate(), c.interval) << c.text;
    }
  }
  // A calendar date keeps the text's offset as its zone.
  KSCalendarDate* calendar = KSCalendarDate::class_()->alloc()->initWithString(ks::str<"2001-01-01 00:00:00 +0100">());
  EXPECT_EQ(calendar->timeZone()->secondsFromGMTForDate(calendar), 3600);
  EXPECT_EQ(calendar->hourOfDay(), 0);
  calendar->release();
  EXPECT_EQ(KSCalendarDate::class_()->dateWithString(ks::str<"2001-01-01 00:00:00 +0100">())->getClass(),
            KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(0)->getClass());
}

}  // namespace
