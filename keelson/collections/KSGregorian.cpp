// The Gregorian calendar functions: rata-die arithmetic on packed date words
// and field arithmetic counted from 2001 through a zone's offsets. Offsets
// always come from secondsFromGMTForDate:, so daylight-saving changes are
// honoured by the zone-aware conversions.
#include "keelson/collections/KSGregorian.h"

#include <cmath>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"

namespace {

const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int32_t offsetAt(KSTimeZone* zone, double t) {
  ks::AutoreleasePool pool;
  return zone->secondsFromGMTForDate(KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(t));
}

int32_t yearLength(int32_t years) { return leap_year(2001 + years) ? 366 : 365; }

}  // namespace

namespace ks::gregorian {

int32_t absolute(int32_t year, int32_t month, int32_t day) {
  int32_t y = year - 1;
  int32_t before = 0;
  for (int32_t m = 1; m < month && m <= 12; m++) before += last_day_of_gregorian_month(m, year);
  return day + before + 365 * y + y / 4 - y / 100 + y / 400;
}

Fields fromAbsolute(int32_t d) {
  int32_t year = d / 366;
  while (d >= absolute(year + 1, 1, 1)) year++;
  int32_t month = 1;
  while (month < 12 && d > absolute(year, month, last_day_of_gregorian_month(month, year))) month++;
  return Fields{year, month, d - absolute(year, month, 1) + 1};
}

}  // namespace ks::gregorian

extern "C" {

uint32_t KSPackDate(int32_t year, uint32_t month, uint32_t day) {
  return uint32_t(uint16_t(int16_t(year))) << 16 | (day & 0xFF) << 8 | (month & 0xFF);
}

int leap_year(int32_t year) {
  int32_t r = year % 400;
  if (r < 0) r += 400;
  return year % 4 == 0 && r != 100 && r != 200 && r != 300;
}

int last_day_of_gregorian_month(int32_t month, int32_t year) {
  if (month == 2 && leap_year(year)) return 29;
  return month >= 1 && month <= 12 ? kMonthDays[month - 1] : 0;
}

int32_t absolute_from_gregorian(uint32_t packed) {
  return ks::gregorian::absolute(int16_t(packed >> 16), packed & 0xFF, (packed >> 8) & 0xFF);
}

int32_t absolute_from_year_day(int32_t year, int32_t dayOfYear) {
  int32_t y = year - 1;
  return dayOfYear + 365 * y + y / 4 - y / 100 + y / 400;
}

uint32_t gregorian_from_absolute(int32_t day) {
  ks::gregorian::Fields f = ks::gregorian::fromAbsolute(day);
  return KSPackDate(f.year, uint32_t(f.month), uint32_t(f.day));
}

int32_t __DaysInMonth(int32_t month, int32_t years) {
  if (month < 1 || month > 12) return 0;
  return last_day_of_gregorian_month(month, 2001 + years);
}

int32_t __DaysBeforeMonth(int32_t month, int32_t years) {
  int32_t days = 0;
  for (int32_t m = 1; m < month && m <= 12; m++) days += __DaysInMonth(m, years);
  return days;
}

int32_t __DaysAfterMonth(int32_t month, int32_t years) {
  int32_t days = 0;
  for (int32_t m = month + 1; m <= 12; m++) days += __DaysInMonth(m, years);
  return days;
}

void __YMDFromAbsolute(int32_t n, int32_t* outYears, int8_t* outMonth, int8_t* outDay) {
  int32_t years = 0;
  if (n >= 0) {
    while (n >= yearLength(years)) n -= yearLength(years++);
  } else {
    while (n < 0) n += yearLength(--years);
  }
  int32_t month = n / 33 + 1;
  while (month < 12 && n >= __DaysBeforeMonth(month + 1, years)) month++;
  if (outYears) *outYears = years;
  if (outMonth) *outMonth = int8_t(month);
  if (outDay) *outDay = int8_t(n - __DaysBeforeMonth(month, years) + 1);
}

int32_t __AbsoluteFromYMD(int32_t years, int8_t month, int8_t day) {
  int32_t days = 0;
  for (int32_t y = 0; y < years; y++) days += yearLength(y);
  for (int32_t y = years; y < 0; y++) days -= yearLength(y);
  return days + __DaysBeforeMonth(month, years) + day - 1;
}

double __DoubleMod(double x, double n) {
  double r = x - std::floor(x / n) * n;
  return r < 0 ? r + n : r;
}

int32_t __DoubleModToInt(double x, int32_t n) {
  int32_t r = int32_t(std::floor(x - std::floor(x / n) * n));
  return r < 0 ? r + n : r;
}

KSGregorianDate AbsoluteTimeGetGregorianDate(double t, KSTimeZone* zone) {
  double local = t + (zone ? offsetAt(zone, t) : 0);
  KSGregorianDate g{};
  int32_t years = 0;
  __YMDFromAbsolute(int32_t(std::floor(local / 86400)), &years, &g.month, &g.day);
  g.year = years + 2001;
  g.hour = int8_t(__DoubleModToInt(std::floor(local / 3600), 24));
  g.minute = int8_t(__DoubleModToInt(std::floor(local / 60), 60));
  g.second = __DoubleMod(local, 60);
  return g;
}

double GregorianDateGetAbsoluteTime(KSGregorianDate g, KSTimeZone* zone) {
  double t = double(__AbsoluteFromYMD(g.year - 2001, g.month, g.day)) * 86400 + g.hour * 3600.0 + g.minute * 60.0 +
             g.second;
  if (!zone) return t;
  int32_t o1 = offsetAt(zone, t);
  double t1 = t - o1;
  int32_t o2 = offsetAt(zone, t1);
  return o1 == o2 ? t1 : t - o2;
}

double AbsoluteTimeAddGregorianUnits(double t, KSTimeZone* zone, int32_t years, int32_t months, int32_t days,
                                     int32_t hours, int32_t minutes, double seconds) {
  KSGregorianDate g = AbsoluteTimeGetGregorianDate(t, zone);
  double rest = t - GregorianDateGetAbsoluteTime(g, zone);
  int64_t year = int64_t(g.year) + years + months / 12;
  int32_t month = g.month + months % 12;
  while (month > 12) month -= 12, year++;
  while (month < 1) month += 12, year--;
  int32_t length = last_day_of_gregorian_month(month, int32_t(year));
  int64_t day = g.day > length ? length : g.day;
  day += days;
  while (day > last_day_of_gregorian_month(month, int32_t(year))) {
    day -= last_day_of_gregorian_month(month, int32_t(year));
    if (++month > 12) month = 1, year++;
  }
  while (day < 1) {
    if (--month < 1) month = 12, year--;
    day += last_day_of_gregorian_month(month, int32_t(year));
  }
  KSGregorianDate moved{int32_t(year), int8_t(month), int8_t(day), g.hour, g.minute, g.second};
  return GregorianDateGetAbsoluteTime(moved, zone) + hours * 3600.0 + minutes * 60.0 + seconds + rest;
}

}  // extern "C"
