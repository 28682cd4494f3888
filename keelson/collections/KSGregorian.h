// The two families of proleptic Gregorian calendar functions under
// KSCalendarDate: rata-die day numbers (day 1 is 1 January of year 1) on
// packed date words, and fields counted from 2001 with zone-aware
// conversions to and from time intervals. The leap rule is the Gregorian
// one for every year; no Julian switch.
#pragma once

#include <cstdint>

struct KSTimeZone;

extern "C" {

// A packed date word: month in bits 0-7, day in bits 8-15, year (signed
// 16-bit) in bits 16-31.
uint32_t KSPackDate(int32_t year, uint32_t month, uint32_t day);

int leap_year(int32_t year);
int last_day_of_gregorian_month(int32_t month, int32_t year);
int32_t absolute_from_gregorian(uint32_t packed);
int32_t absolute_from_year_day(int32_t year, int32_t dayOfYear);
uint32_t gregorian_from_absolute(int32_t day);

struct KSGregorianDate {
  int32_t year;
  int8_t month;
  int8_t day;
  int8_t hour;
  int8_t minute;
  double second;
};

int32_t __DaysInMonth(int32_t month, int32_t years);
int32_t __DaysBeforeMonth(int32_t month, int32_t years);
int32_t __DaysAfterMonth(int32_t month, int32_t years);
void __YMDFromAbsolute(int32_t days, int32_t* years, int8_t* month, int8_t* day);
int32_t __AbsoluteFromYMD(int32_t years, int8_t month, int8_t day);
double GregorianDateGetAbsoluteTime(KSGregorianDate date, KSTimeZone* zone);
KSGregorianDate AbsoluteTimeGetGregorianDate(double t, KSTimeZone* zone);
double AbsoluteTimeAddGregorianUnits(double t, KSTimeZone* zone, int32_t years, int32_t months, int32_t days,
                                     int32_t hours, int32_t minutes, double seconds);
double __DoubleMod(double x, double n);
int32_t __DoubleModToInt(double x, int32_t n);
}

namespace ks::gregorian {
// The fields of a rata-die day number, the year not narrowed to 16 bits.
struct Fields {
  int32_t year;
  int32_t month;
  int32_t day;
};
Fields fromAbsolute(int32_t day);
int32_t absolute(int32_t year, int32_t month, int32_t day);
}  // namespace ks::gregorian
