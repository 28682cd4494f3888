// KSCalendarDate, a date with a time zone and a calendar format: local
// Gregorian fields, construction from fields and calendar arithmetic. Its
// instant never changes; its zone and format are never nil after
// initialization and can be replaced, which is why copies are real copies.
//
//   KSCalendarDate* d = KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(
//       2001, 1, 31, 0, 0, 0, zone);
//   KSCalendarDate* next = d->dateByAddingYears_months_days_hours_minutes_seconds(0, 1, 0, 0, 0, 0);  // 28 Feb
#pragma once

#include "keelson/collections/KSDate.h"

struct KSString;
struct KSTimeZone;

struct KSCalendarDate : KSDate {
  template <class Self>
  struct Meta : KSDate::Meta<Self> {
    Self* calendarDate() { return ks::send<Self*>(this, ks::sel<"calendarDate">()); }
    Self* dateWithYear_month_day_hour_minute_second_timeZone(int32_t year, uint32_t month, uint32_t day, uint32_t hour,
                                                             uint32_t minute, uint32_t second, KSTimeZone* zone) {
      return ks::send<Self*>(this, ks::sel<"dateWithYear:month:day:hour:minute:second:timeZone:">(), year, month, day,
                             hour, minute, second, zone);
    }
    // ---- Calendar formats (KSCalendarDate+Reading.cpp): autoreleased, nil
    // when the text does not match the format.
    Self* dateWithString_calendarFormat(KSString* text, KSString* format) {
      return ks::send<Self*>(this, ks::sel<"dateWithString:calendarFormat:">(), text, format);
    }
    Self* dateWithString_calendarFormat_locale(KSString* text, KSString* format, id locale) {
      return ks::send<Self*>(this, ks::sel<"dateWithString:calendarFormat:locale:">(), text, format, locale);
    }
    // Natural language (KSCalendarDate+NaturalLanguage.cpp): autoreleased,
    // nil when the text names no date.
    Self* dateWithNaturalLanguageString_date_locale(KSString* text, KSDate* base, id locale) {
      return ks::send<Self*>(this, ks::sel<"dateWithNaturalLanguageString:date:locale:">(), text, base, locale);
    }
  };
  KS_CLASS_FACE(KSCalendarDate)
  uint32_t refCount;
  double _timeIntervalSinceReferenceDate;
  KSTimeZone* _timeZone;
  KSString* _formatString;
  void* _reserved;

  // Raises KSInvalidArgumentException for a year outside -32768..32767 or a
  // month outside 1-12; other fields carry into their neighbours.
  KSCalendarDate* initWithYear_month_day_hour_minute_second_timeZone(int32_t year, uint32_t month, uint32_t day,
                                                                     uint32_t hour, uint32_t minute, uint32_t second,
                                                                     KSTimeZone* zone) {
    return ks::send<KSCalendarDate*>(this, ks::sel<"initWithYear:month:day:hour:minute:second:timeZone:">(), year,
                                     month, day, hour, minute, second, zone);
  }
  KSTimeZone* timeZone() { return ks::send<KSTimeZone*>(this, ks::sel<"timeZone">()); }
  void setTimeZone(KSTimeZone* zone) { ks::send<void>(this, ks::sel<"setTimeZone:">(), zone); }
  KSString* calendarFormat() { return ks::send<KSString*>(this, ks::sel<"calendarFormat">()); }
  void setCalendarFormat(KSString* format) { ks::send<void>(this, ks::sel<"setCalendarFormat:">(), format); }

  int32_t dayOfCommonEra() { return ks::send<int32_t>(this, ks::sel<"dayOfCommonEra">()); }
  int32_t yearOfCommonEra() { return ks::send<int32_t>(this, ks::sel<"yearOfCommonEra">()); }
  int32_t monthOfYear() { return ks::send<int32_t>(this, ks::sel<"monthOfYear">()); }
  int32_t dayOfMonth() { return ks::send<int32_t>(this, ks::sel<"dayOfMonth">()); }
  int32_t dayOfWeek() { return ks::send<int32_t>(this, ks::sel<"dayOfWeek">()); }
  int32_t dayOfYear() { return ks::send<int32_t>(this, ks::sel<"dayOfYear">()); }
  int32_t hourOfDay() { return ks::send<int32_t>(this, ks::sel<"hourOfDay">()); }
  int32_t minuteOfHour() { return ks::send<int32_t>(this, ks::sel<"minuteOfHour">()); }
  int32_t secondOfMinute() { return ks::send<int32_t>(this, ks::sel<"secondOfMinute">()); }
  int32_t microsecondOfSecond() { return ks::send<int32_t>(this, ks::sel<"microsecondOfSecond">()); }

  // Years, months and days move the calendar fields (the day clamped to the
  // month's length); hours, minutes and seconds are then added as elapsed time.
  KSCalendarDate* dateByAddingYears_months_days_hours_minutes_seconds(int32_t years, int32_t months, int32_t days,
                                                                     int32_t hours, int32_t minutes, int32_t seconds) {
    return ks::send<KSCalendarDate*>(this, ks::sel<"dateByAddingYears:months:days:hours:minutes:seconds:">(), years,
                                     months, days, hours, minutes, seconds);
  }
  // The difference to date in the units whose pointers are not null.
  void years_months_days_hours_minutes_seconds_sinceDate(int32_t* years, int32_t* months, int32_t* days,
                                                         int32_t* hours, int32_t* minutes, int32_t* seconds,
                                                         KSDate* date) {
    ks::send<void>(this, ks::sel<"years:months:days:hours:minutes:seconds:sinceDate:">(), years, months, days, hours,
                   minutes, seconds, date);
  }

  // ---- Calendar formats. Reading (KSCalendarDate+Reading.cpp): the fields
  // the format's directives read from the text, nil when it does not match;
  // locale is any dictionary, nil for the system language's names.
  KSCalendarDate* initWithString_calendarFormat_locale(KSString* text, KSString* format, id locale) {
    return ks::send<KSCalendarDate*>(this, ks::sel<"initWithString:calendarFormat:locale:">(), text, format, locale);
  }
  KSCalendarDate* initWithString_calendarFormat(KSString* text, KSString* format) {
    return ks::send<KSCalendarDate*>(this, ks::sel<"initWithString:calendarFormat:">(), text, format);
  }
  // The fixed form; the zone is the text's offset.
  KS_INIT_AS_FACE(KSDate, initWithString)
  // Writing (KSCalendarDate+Description.cpp): new autoreleased mutable strings.
  KSString* descriptionWithCalendarFormat_locale(KSString* format, id locale) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithCalendarFormat:locale:">(), format, locale);
  }
  KSString* descriptionWithCalendarFormat(KSString* format) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithCalendarFormat:">(), format);
  }
  // From the category OVMilliseconds (ovcontrol): adds count/1000 seconds.
  void setMilliseconds(int count) { ks::send<void>(this, ks::sel<"setMilliseconds:">(), count); }
};
