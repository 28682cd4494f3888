// Tests of KSCalendarDate: fields from intervals (and the reverse), the
// leap rule, calendar arithmetic with its month-end clamping, elapsed time
// against calendar days across a daylight-saving change, differences in
// calendar units, the range checks of the field initializer, and archiving.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

class CalendarDateTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSTimeZone* gmt() { return KSTimeZone::class_()->timeZoneForSecondsFromGMT(0); }
  static KSTimeZone* berlin() { return KSTimeZone::class_()->timeZoneWithName(ks::str<"Europe/Berlin">()); }
  static KSCalendarDate* make(int32_t y, uint32_t m, uint32_t d, uint32_t h = 0, uint32_t mi = 0, uint32_t s = 0,
                              KSTimeZone* zone = gmt()) {
    return KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(y, m, d, h, mi, s, zone);
  }
  static KSCalendarDate* at(double t, KSTimeZone* zone = gmt()) {
    KSCalendarDate* d = KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(t);
    d->setTimeZone(zone);
    return d;
  }
  static std::string ymd(KSCalendarDate* d) {
    char text[64];
    snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", d->yearOfCommonEra(), d->monthOfYear(), d->dayOfMonth(),
             d->hourOfDay(), d->minuteOfHour(), d->secondOfMinute());
    return text;
  }
};

TEST_F(CalendarDateTest, FieldsOfInstants) {
  KSCalendarDate* reference = make(2001, 1, 1);
  EXPECT_EQ(reference->timeIntervalSinceReferenceDate(), 0);
  EXPECT_EQ(reference->dayOfCommonEra(), 730486);
  EXPECT_EQ(reference->dayOfWeek(), 1);
  EXPECT_EQ(reference->dayOfYear(), 1);
  EXPECT_EQ(reference->getClass(), KSCalendarDate::class_());
  struct Case {
    double t;
    const char* fields;
    int32_t dayOfYear;
  } cases[] = {
      {-1800, "2000-12-31", 366},
      {-1, "2000-12-31", 366},
      {86400 * 59 + 3661, "2001-03-01", 60},
      {-7e10, "1-01-01", 1},  // before year 1: the date fields clamp
      // 730486 days after the reference date.
      {KSDistantFutureInterval, "4001-01-02", 2},
  };
  for (const Case& c : cases) {
    KSCalendarDate* d = at(c.t);
    std::string fields = ymd(d);
    EXPECT_EQ(fields.substr(0, fields.find(' ')), c.fields) << c.t;
    EXPECT_EQ(d->dayOfYear(), c.dayOfYear) << c.t;
  }
  EXPECT_EQ(at(-1800)->hourOfDay(), 23);
  EXPECT_EQ(ymd(at(86400 * 59 + 3661)), "2001-03-01 01:01:01");
  EXPECT_EQ(at(12.0)->microsecondOfSecond(), 0);
  EXPECT_EQ(at(12.25)->microsecondOfSecond(), 250000);
}

TEST_F(CalendarDateTest, FieldInitializerNormalizes) {
  struct Case {
    int32_t y;
    uint32_t m, d, h;
    const char* fields;
  } cases[] = {
      {2000, 2, 29, 0, "2000-02-29 00:00:00"}, {1900, 2, 29, 0, "1900-03-01 00:00:00"},
      {2001, 1, 32, 0, "2001-02-01 00:00:00"}, {2001, 3, 0, 0, "2001-02-28 00:00:00"},
      {2001, 12, 31, 25, "2002-01-01 01:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ymd(make(c.y, c.m, c.d, c.h)), c.fields) << c.fields;
}

TEST_F(CalendarDateTest, FieldInitializerRejectsYearsAndMonthsOutOfRange) {
  struct Case {
    int32_t year;
    uint32_t month;
  } cases[] = {{40000, 1}, {-40000, 1}, {2001, 13}, {2001, 0}};
  for (const Case& c : cases) {
    bool raised = false;
    KS_DURING
      make(c.year, c.month, 1);
    KS_HANDLER
      raised = true;
    KS_ENDHANDLER
    EXPECT_TRUE(raised) << c.year << "-" << c.month;
  }
}

TEST_F(CalendarDateTest, AddingCalendarUnits) {
  struct Case {
    KSCalendarDate* from;
    int32_t years, months, days;
    const char* fields;
  } cases[] = {
      {make(2001, 1, 31), 0, 1, 0, "2001-02-28 00:00:00"}, {make(2004, 1, 31), 0, 1, 0, "2004-02-29 00:00:00"},
      {make(2004, 3, 1), 0, 0, -1, "2004-02-29 00:00:00"}, {make(1900, 2, 28), 0, 0, 1, "1900-03-01 00:00:00"},
      {make(1900, 1, 31), 0, 1, 0, "1900-02-28 00:00:00"}, {make(2004, 2, 29), 1, 0, 0, "2005-02-28 00:00:00"},
      {make(2001, 1, 15), 0, -13, 0, "1999-12-15 00:00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ymd(c.from->dateByAddingYears_months_days_hours_minutes_seconds(c.years, c.months, c.days, 0, 0, 0)),
              c.fields);
}

TEST_F(CalendarDateTest, HoursAreElapsedTimeDaysAreCalendarDays) {
  // Clocks in Berlin went from 02:00 to 03:00 on 25 March 2001.
  KSCalendarDate* before = make(2001, 3, 24, 12, 0, 0, berlin());
  EXPECT_EQ(before->hourOfDay(), 12);
  KSCalendarDate* hours = before->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, 0, 24, 0, 0);
  KSCalendarDate* day = before->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, 1, 0, 0, 0);
  EXPECT_EQ(ymd(hours), "2001-03-25 13:00:00");
  EXPECT_EQ(ymd(day), "2001-03-25 12:00:00");
  EXPECT_EQ(day->timeIntervalSinceDate(before), 23 * 3600);
  // A field date inside the skipped hour lands after it.
  EXPECT_EQ(ymd(make(2001, 3, 25, 2, 30, 0, berlin())), "2001-03-25 03:30:00");
}

TEST_F(CalendarDateTest, DifferencesInCalendarUnits) {
  int32_t y = -1, m = -1, d = -1, s = -1;
  make(2001, 3, 1)->years_months_days_hours_minutes_seconds_sinceDate(&y, &m, &d, nullptr, nullptr, nullptr,
                                                                      make(2001, 1, 31));
  EXPECT_EQ(y, 0);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
  struct Case {
    double later, earlier;
    int32_t seconds;
  } cases[] = {{100.7, 0, 100}, {0, 100.7, -100}, {5, 5, 0}};
  for (const Case& c : cases) {
    at(c.later)->years_months_days_hours_minutes_seconds_sinceDate(nullptr, nullptr, nullptr, nullptr, nullptr, &s,
                                                                   at(c.earlier));
    EXPECT_EQ(s, c.seconds) << c.later << " since " << c.earlier;
  }
  bool raised = false;
  KS_DURING
    at(0)->years_months_days_hours_minutes_seconds_sinceDate(&y, nullptr, nullptr, nullptr, nullptr, nullptr, nil);
  KS_HANDLER
    raised = true;
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
}

TEST_F(CalendarDateTest, FormatAndArchive) {
  KSCalendarDate* d = make(2001, 5, 6, 7, 8, 9, berlin());
  KSString* standard = d->calendarFormat();
  EXPECT_STREQ(standard->UTF8String(), "%Y-%m-%d %H:%M:%S %z");
  d->setCalendarFormat(ks::str<"%d.%m.%Y">());
  EXPECT_STREQ(d->calendarFormat()->UTF8String(), "%d.%m.%Y");
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(d);
  auto* back = ks::as<KSCalendarDate>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(back, nil);
  EXPECT_TRUE(back->isEqualToDate(d));
  EXPECT_TRUE(back->timeZone()->isEqual(berlin()));
  EXPECT_STREQ(back->calendarFormat()->UTF8String(), "%d.%m.%Y");
  EXPECT_EQ(ymd(back), "2001-05-06 07:08:09");
  d->setCalendarFormat(nil);
  EXPECT_STREQ(d->calendarFormat()->UTF8String(), "%Y-%m-%d %H:%M:%S %z");
}

}  // namespace
