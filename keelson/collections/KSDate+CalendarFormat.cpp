// What the calendar formats add to every date: the fixed-form reader of
// the text a calendar date's default format writes, and text and calendar
// dates at the receiver's instant. The reader takes only what its
// arithmetic holds: a month of 1-12, a year the calendar dates hold, runs
// of at most nine digits; anything else is no date.
#include <vector>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSGregorian.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

constexpr int32_t kReferenceDay = 730486;  // 1 January 2001
constexpr uint32_t kMostDigits = 9;         // a run that always fits an int32_t

// The run of digits from *at (empty is 0); false when it is longer than
// kMostDigits.
bool digits(const std::vector<unichar>& c, size_t* at, int32_t* value) {
  int32_t v = 0;
  size_t from = *at;
  for (; *at < c.size() && c[*at] >= '0' && c[*at] <= '9'; ++*at) {
    if (*at - from == kMostDigits) return false;
    v = v * 10 + (c[*at] - '0');
  }
  *value = v;
  return true;
}

// The interval and offset of the fixed form, or false.
bool readFixedForm(KSString* text, double* interval, int32_t* offset) {
  uint32_t n = text ? text->length() : 0;
  std::vector<unichar> c(n);
  if (n) text->getCharacters_range(c.data(), KSRange{0, n});
  int32_t field[6];
  size_t at = 0;
  // Each number ends at its separator, which is skipped.
  for (int32_t& f : field) {
    if (!digits(c, &at, &f) || at == c.size()) return false;
    at++;
  }
  if (at == c.size() || (c[at] != '+' && c[at] != '-')) return false;
  int sign = c[at++] == '-' ? -1 : 1;
  int32_t hhmm;
  if (!digits(c, &at, &hhmm)) return false;
  int32_t year = field[0], month = field[1];
  if (month < 1 || month > 12 || year > 32767) return false;
  int64_t seconds = sign * (int64_t(hhmm % 100) + int64_t(hhmm / 100) * 60) * 60;
  if (seconds < INT32_MIN || seconds > INT32_MAX) return false;
  double day = double(ks::gregorian::absolute(year, month, field[2])) - kReferenceDay;
  *interval = day * 86400 + double(field[3]) * 3600 + double(field[4]) * 60 + double(field[5]) - double(seconds);
  *offset = int32_t(seconds);
  return true;
}

id initWithString(KSDate* self, SEL, KSString* text) {
  double interval;
  int32_t offset;
  if (!readFixedForm(text, &interval, &offset)) {
    self->dealloc();
    return nil;
  }
  KSDate* date = self->initWithTimeIntervalSinceReferenceDate(interval);
  if (date && date->respondsToSelector(sel<"setTimeZone:">()))
    ks::send<void>(date, sel<"setTimeZone:">(), KSTimeZone::class_()->timeZoneForSecondsFromGMT(offset));
  return date;
}

// A plain date whatever the receiving class.
id dateWithString(Class, SEL, KSString* text) {
  return KSAutorelease(KSDate::class_()->allocWithZone(nullptr)->initWithString(text));
}

// An owned calendar date at the receiver's instant.
KSCalendarDate* newCalendarDate(KSDate* self) {
  KSCalendarDate* date = KSCalendarDate::class_()->allocWithZone(nullptr);
  return ks::as<KSCalendarDate>(date->initWithTimeIntervalSinceReferenceDate(self->timeIntervalSinceReferenceDate()));
}

id dateWithCalendarFormatTimeZone(KSDate* self, SEL, KSString* format, KSTimeZone* zone) {
  KSCalendarDate* date = newCalendarDate(self);
  date->setTimeZone(zone);
  date->setCalendarFormat(format);
  return KSAutorelease(date);
}

KSString* descriptionWithCalendarFormatTimeZoneLocale(KSDate* self, SEL, KSString* format, KSTimeZone* zone,
                                                      id locale) {
  KSCalendarDate* date = newCalendarDate(self);
  date->setTimeZone(zone);
  date->setCalendarFormat(format);
  KSString* text = date->descriptionWithLocale(locale);
  date->release();
  return text;
}

KSString* descriptionWithLocale(KSDate* self, SEL, id locale) {
  KSCalendarDate* date = newCalendarDate(self);
  if (locale) date->setCalendarFormat(ks::str<"%c">());
  KSString* text = locale ? date->descriptionWithLocale(locale) : date->description();
  date->release();
  return text;
}

KSString* description(KSDate* self, SEL) { return self->descriptionWithLocale(nil); }

}  // namespace

KS_REGISTER_CATEGORY(KSDate, CalendarFormat,
                     {
                         ks::method<initWithString>("initWithString:"),
                         ks::method<dateWithCalendarFormatTimeZone>("dateWithCalendarFormat:timeZone:"),
                         ks::method<descriptionWithCalendarFormatTimeZoneLocale>(
                             "descriptionWithCalendarFormat:timeZone:locale:"),
                         ks::method<descriptionWithLocale>("descriptionWithLocale:"),
                         ks::method<description>("description"),
                     },
                     {ks::method<dateWithString>("dateWithString:")});
