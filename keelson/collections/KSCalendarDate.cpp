// KSCalendarDate: local fields through its zone's offset, construction from
// fields with the daylight-saving correction, calendar arithmetic and
// archiving. The zone and the format are never nil after initialization;
// a date with the default format shares the one constant string.
#include "keelson/collections/KSCalendarDate.h"

#include <cmath>

#include "keelson/collections/KSGregorian.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSTime.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

KSString* defaultFormat() { return ks::str<"%Y-%m-%d %H:%M:%S %z">(); }

constexpr int32_t kReferenceDay = 730486;  // 1 January 2001
constexpr int32_t kDistantFutureDay = 1460972;

// ---- Class side.

KSCalendarDate* allocated(Class self) { return ks::asClass<KSCalendarDate>(self)->allocWithZone(nullptr); }

id calendarDate(Class self, SEL) { return KSAutorelease(allocated(self)->init()); }

id dateWithFields(Class self, SEL, int32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                  uint32_t second, KSTimeZone* zone) {
  return KSAutorelease(
      allocated(self)->initWithYear_month_day_hour_minute_second_timeZone(year, month, day, hour, minute, second, zone));
}

// Made on first use and kept for the life of the process.
id classDistantFuture(Class self, SEL) {
  static id const future = allocated(self)->initWithTimeIntervalSinceReferenceDate(KSDistantFutureInterval);
  return future;
}

id classDistantPast(Class self, SEL) {
  static id const past = allocated(self)->initWithTimeIntervalSinceReferenceDate(KSDistantPastInterval);
  return past;
}

// ---- Initializers and accessors.

id initWithInterval(KSCalendarDate* self, SEL, double t) {
  self->_timeIntervalSinceReferenceDate = t;
  if (!self->_timeZone) self->_timeZone = KSRetain(KSTimeZone::class_()->defaultTimeZone());
  if (!self->_formatString) self->_formatString = defaultFormat();
  return self;
}

id init(KSCalendarDate* self, SEL) { return self->initWithTimeIntervalSinceReferenceDate(_KSCurrentTime()); }

int32_t offsetAt(KSCalendarDate* self) { return self->_timeZone->secondsFromGMTForDate(self); }

id initWithFields(KSCalendarDate* self, SEL cmd, int32_t year, uint32_t month, uint32_t day, uint32_t hour,
                  uint32_t minute, uint32_t second, KSTimeZone* zone) {
  // The packed date word keeps 16 bits of year and the month table 12 months.
  if (year < -32768 || year > 32767 || month < 1 || month > 12) {
    KSString* proem = _KSMethodExceptionProem(self, cmd);
    self->dealloc();
    ks::raise(KSInvalidArgumentException, "%@: year %d or month %u out of range", proem, year, month);
  }
  if (!zone) zone = KSTimeZone::class_()->defaultTimeZone();
  // The day is taken whole, days beyond the month carrying forward.
  double days = double(ks::gregorian::absolute(year, int32_t(month), 1)) + double(day) - 1 - kReferenceDay;
  double t = days * 86400 + double(hour) * 3600 + double(minute) * 60 + double(second);
  KSRelease(self->_timeZone);
  self->_timeZone = KSRetain(zone);
  self->_timeIntervalSinceReferenceDate = t;
  int32_t l = offsetAt(self);
  self->_timeIntervalSinceReferenceDate = t - l;
  int32_t m = offsetAt(self);
  if (m != l) self->_timeIntervalSinceReferenceDate += l - m;
  if (!self->_formatString) self->_formatString = defaultFormat();
  return self;
}

double interval(KSCalendarDate* self, SEL) { return self->_timeIntervalSinceReferenceDate; }
id timeZone(KSCalendarDate* self, SEL) { return self->_timeZone; }

void setTimeZone(KSCalendarDate* self, SEL, KSTimeZone* zone) {
  if (!zone) zone = KSTimeZone::class_()->defaultTimeZone();
  KSTimeZone* old = self->_timeZone;
  self->_timeZone = KSRetain(zone);
  KSRelease(old);
}

id calendarFormat(KSCalendarDate* self, SEL) { return self->_formatString; }

void setCalendarFormat(KSCalendarDate* self, SEL, KSString* format) {
  KSString* old = self->_formatString;
  self->_formatString = format ? static_cast<KSString*>(format->copyWithZone(nullptr)) : defaultFormat();
  KSAutorelease(old);
}

// ---- Local fields.

double localDays(KSCalendarDate* self) {
  return (self->_timeIntervalSinceReferenceDate + offsetAt(self)) / 86400 + kReferenceDay;
}

// The local day number, clamped to the calendar's days.
int32_t clampedDay(KSCalendarDate* self) {
  double d = localDays(self);
  if (d > 2147483647.0) return kDistantFutureDay;
  if (!(d >= 1)) return 1;
  return int32_t(d);
}

int32_t dayOfCommonEra(KSCalendarDate* self, SEL) {
  double d = localDays(self);
  // Outside the 32-bit range the day is the nearest one inside it.
  if (!(d > -2147483648.0)) return INT32_MIN;
  if (d >= 2147483648.0) return INT32_MAX;
  return int32_t(d);
}

int32_t yearOfCommonEra(KSCalendarDate* self, SEL) { return ks::gregorian::fromAbsolute(clampedDay(self)).year; }
int32_t monthOfYear(KSCalendarDate* self, SEL) { return ks::gregorian::fromAbsolute(clampedDay(self)).month; }
int32_t dayOfMonth(KSCalendarDate* self, SEL) { return ks::gregorian::fromAbsolute(clampedDay(self)).day; }
int32_t dayOfWeek(KSCalendarDate* self, SEL) { return clampedDay(self) % 7; }

int32_t dayOfYear(KSCalendarDate* self, SEL) {
  int32_t d = clampedDay(self);
  return d - ks::gregorian::absolute(ks::gregorian::fromAbsolute(d).year, 1, 1) + 1;
}

int32_t clockField(KSCalendarDate* self, double unit, double modulus) {
  double x = (self->_timeIntervalSinceReferenceDate + offsetAt(self)) / unit;
  double r = x - std::floor(x / modulus) * modulus;
  int32_t v = int32_t(r);
  return v < 0 ? v + int32_t(modulus) : v;
}

int32_t hourOfDay(KSCalendarDate* self, SEL) { return clockField(self, 3600, 24); }
int32_t minuteOfHour(KSCalendarDate* self, SEL) { return clockField(self, 60, 60); }
int32_t secondOfMinute(KSCalendarDate* self, SEL) { return clockField(self, 1, 60); }

int32_t microsecondOfSecond(KSCalendarDate* self, SEL) {
  double t = self->_timeIntervalSinceReferenceDate;
  return int32_t(std::floor((t - std::floor(t)) * 1000000 + 0.5));
}

// ---- Arithmetic.

KSCalendarDate* likeReceiver(KSCalendarDate* self, double t) {
  KSCalendarDate* made = allocated(self->getClass());
  made = static_cast<KSCalendarDate*>(made->initWithTimeIntervalSinceReferenceDate(t));
  made->setTimeZone(self->_timeZone);
  made->setCalendarFormat(self->_formatString);
  return KSAutorelease(made);
}

id dateByAdding(KSCalendarDate* self, SEL, int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
                int32_t seconds) {
  return likeReceiver(self, AbsoluteTimeAddGregorianUnits(self->_timeIntervalSinceReferenceDate, self->_timeZone, years,
                                                          months, days, hours, minutes, seconds));
}

void differenceSinceDate(KSCalendarDate* self, SEL cmd, int32_t* years, int32_t* months, int32_t* days, int32_t* hours,
                         int32_t* minutes, int32_t* seconds, KSDate* date) {
  if (!date) ks::raise(KSInvalidArgumentException, "%@: nil since-date parameter", _KSMethodExceptionProem(self, cmd));
  int32_t* out[5] = {years, months, days, hours, minutes};
  double b = date->timeIntervalSinceReferenceDate(), s = self->_timeIntervalSinceReferenceDate;
  if (s == b) {
    for (int32_t* p : out)
      if (p) *p = 0;
    if (seconds) *seconds = 0;
    return;
  }
  // Candidates are counted from the other date in the receiver's zone.
  KSCalendarDate* from = likeReceiver(self, b);
  int32_t step = s > b ? 1 : -1;
  int overshoot = step == 1 ? -1 : 1;
  const double lengths[5] = {31622400, 2678400, 86400, 3600, 60};
  int32_t counts[5] = {};
  for (int u = 0; u < 5; u++) {
    if (!out[u]) continue;
    double estimate = std::trunc((s - b) / lengths[u]) - 2 * step;
    counts[u] = estimate > 2e9 ? 2000000000 : estimate < -2e9 ? -2000000000 : int32_t(estimate);
    KSCalendarDate* accepted = nil;
    for (;;) {
      KSCalendarDate* candidate = from->dateByAddingYears_months_days_hours_minutes_seconds(
          counts[0], counts[1], counts[2], counts[3], counts[4], 0);
      if (self->compare(candidate) == overshoot) break;
      counts[u] += step;
      accepted = candidate;
    }
    counts[u] -= step;
    *out[u] = counts[u];
    if (accepted)
      b = accepted->_timeIntervalSinceReferenceDate;
    else
      KSLog(ks::str<"%@: assertion failure">(), _KSMethodExceptionProem(self, cmd));
  }
  if (seconds) *seconds = int32_t(std::trunc(s - b));
}

id addTimeInterval(KSCalendarDate* self, SEL, double t) {
  return likeReceiver(self, self->_timeIntervalSinceReferenceDate + t);
}

id copyWithZone(KSCalendarDate* self, SEL, KSZone* zone) {
  auto* copy = static_cast<KSCalendarDate*>(KSAllocateObject(KSCalendarDate::class_(), 0, zone));
  copy = static_cast<KSCalendarDate*>(copy->initWithTimeIntervalSinceReferenceDate(self->_timeIntervalSinceReferenceDate));
  copy->setTimeZone(self->_timeZone);
  copy->setCalendarFormat(self->_formatString);
  return copy;
}

// ---- Archiving, lifetime.

Class classForCoder(KSCalendarDate*, SEL) { return KSCalendarDate::class_(); }

id replacementObjectForPortCoder(KSCalendarDate* self, SEL, KSCoder* coder) {
  if (ks::send<BOOL>(coder, sel<"isByref">()))
    return ks::send<id>(obrt_getClass("KSDistantObject"), sel<"proxyWithLocal:connection:">(), self,
                        ks::send<id>(coder, sel<"connection">()));
  return self;
}

void encodeWithCoder(KSCalendarDate* self, SEL, KSCoder* coder) {
  coder->encodeValueOfObrtType_at("d", &self->_timeIntervalSinceReferenceDate);
  coder->encodeObject(self->_timeZone);
  coder->encodeObject(self->_formatString);
}

id initWithCoder(KSCalendarDate* self, SEL, KSCoder* coder) {
  coder->decodeValueOfObrtType_at("d", &self->_timeIntervalSinceReferenceDate);
  auto* zone = ks::as<KSTimeZone>(coder->decodeObject());
  auto* format = ks::as<KSString>(coder->decodeObject());
  // A missing or foreign zone or format leaves the defaults: never nil.
  self->setTimeZone(zone);
  self->setCalendarFormat(format);
  return self;
}

void dealloc(KSCalendarDate* self, SEL) {
  KSRelease(self->_timeZone);
  KSRelease(self->_formatString);
  ks::sendSuper<void>(&KSCalendarDate::_obrt_class, self, sel<"dealloc">());
}

id retain(KSCalendarDate* self, SEL) {
  ks::date::retainCounted(&self->refCount);
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

void release(KSCalendarDate* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  if (ks::date::releaseCounted(&self->refCount)) self->dealloc();
}

uint32_t retainCount(KSCalendarDate* self, SEL) { return ks::date::retainCountOf(&self->refCount); }

}  // namespace

KS_CLASS_DEFINITION(KSCalendarDate, KSDate);
KS_REGISTER_CLASS(KSCalendarDate,
                  {
                      ks::method<initWithInterval>("initWithTimeIntervalSinceReferenceDate:"),
                      ks::method<init>("init"),
                      ks::method<initWithFields>("initWithYear:month:day:hour:minute:second:timeZone:"),
                      ks::method<interval>("timeIntervalSinceReferenceDate"),
                      ks::method<timeZone>("timeZone"),
                      ks::method<timeZone>("timeZoneDetail"),
                      ks::method<setTimeZone>("setTimeZone:"),
                      ks::method<calendarFormat>("calendarFormat"),
                      ks::method<setCalendarFormat>("setCalendarFormat:"),
                      ks::method<dayOfCommonEra>("dayOfCommonEra"),
                      ks::method<yearOfCommonEra>("yearOfCommonEra"),
                      ks::method<monthOfYear>("monthOfYear"),
                      ks::method<dayOfMonth>("dayOfMonth"),
                      ks::method<dayOfWeek>("dayOfWeek"),
                      ks::method<dayOfYear>("dayOfYear"),
                      ks::method<hourOfDay>("hourOfDay"),
                      ks::method<minuteOfHour>("minuteOfHour"),
                      ks::method<secondOfMinute>("secondOfMinute"),
                      ks::method<microsecondOfSecond>("microsecondOfSecond"),
                      ks::method<dateByAdding>("dateByAddingYears:months:days:hours:minutes:seconds:"),
                      ks::method<differenceSinceDate>("years:months:days:hours:minutes:seconds:sinceDate:"),
                      ks::method<addTimeInterval>("addTimeInterval:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                  },
                  {
                      ks::method<calendarDate>("calendarDate"),
                      ks::method<dateWithFields>("dateWithYear:month:day:hour:minute:second:timeZone:"),
                      ks::method<classDistantFuture>("distantFuture"),
                      ks::method<classDistantPast>("distantPast"),
                  },
                  {
                      ks::ivar<&KSCalendarDate::refCount>("refCount"),
                      ks::ivar<&KSCalendarDate::_timeIntervalSinceReferenceDate>("_timeIntervalSinceReferenceDate"),
                      ks::ivar<&KSCalendarDate::_timeZone>("_timeZone"),
                      ks::ivar<&KSCalendarDate::_formatString>("_formatString"),
                      ks::ivar<&KSCalendarDate::_reserved>("_reserved"),
                  });
