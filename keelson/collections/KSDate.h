// KSDate, the immutable instant: seconds (a double) since the reference date,
// 1 January 2001 00:00:00 GMT. The abstract class builds everything on the
// primitive timeIntervalSinceReferenceDate; allocating KSDate hands out a
// KSConcreteDate, and the two distant dates are KSDistantDate singletons that
// are never freed.
//
//   KSDate* d = KSDate::class_()->dateWithTimeIntervalSince1970(0);   // autoreleased
//   double t = d->timeIntervalSinceReferenceDate();                   // -978307200
#pragma once

#include "keelson/objects/KSObject.h"

struct KSCalendarDate;
struct KSString;
struct KSTimeZone;

// Seconds from 1 January 1970 to the reference date.
inline constexpr double KSTimeIntervalSince1970 = 978307200.0;

struct KSDate : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The current time.
    double timeIntervalSinceReferenceDate() {
      return ks::send<double>(this, ks::sel<"timeIntervalSinceReferenceDate">());
    }
    // Each answers an autoreleased date of the receiving class.
    Self* date() { return ks::send<Self*>(this, ks::sel<"date">()); }
    Self* dateWithTimeIntervalSinceReferenceDate(double t) {
      return ks::send<Self*>(this, ks::sel<"dateWithTimeIntervalSinceReferenceDate:">(), t);
    }
    Self* dateWithTimeIntervalSinceNow(double t) {
      return ks::send<Self*>(this, ks::sel<"dateWithTimeIntervalSinceNow:">(), t);
    }
    Self* dateWithTimeIntervalSince1970(double t) {
      return ks::send<Self*>(this, ks::sel<"dateWithTimeIntervalSince1970:">(), t);
    }
    Self* dateWithTimeInterval_sinceDate(double t, KSDate* date) {
      return ks::send<Self*>(this, ks::sel<"dateWithTimeInterval:sinceDate:">(), t, date);
    }
    Self* dateWithDate(KSDate* date) { return ks::send<Self*>(this, ks::sel<"dateWithDate:">(), date); }
    // The shared distant dates: no new object.
    Self* distantFuture() { return ks::send<Self*>(this, ks::sel<"distantFuture">()); }
    Self* distantPast() { return ks::send<Self*>(this, ks::sel<"distantPast">()); }
    // ---- Calendar formats (KSDate+CalendarFormat.cpp). A plain date,
    // whatever the receiving class, from the fixed form; nil when the text
    // is not in it.
    KSDate* dateWithString(KSString* text) { return ks::send<KSDate*>(this, ks::sel<"dateWithString:">(), text); }
    // ---- Natural language (KSCalendarDate+NaturalLanguage.cpp): the date
    // the text names relative to base (nil: now) with the locale's words
    // (nil: the system language's); a date of the receiving class, nil when
    // the text names none.
    KSDate* dateWithNaturalLanguageString_date_locale(KSString* text, KSDate* base, id locale) {
      return ks::send<KSDate*>(this, ks::sel<"dateWithNaturalLanguageString:date:locale:">(), text, base, locale);
    }
    KSDate* dateWithNaturalLanguageString_locale(KSString* text, id locale) {
      return ks::send<KSDate*>(this, ks::sel<"dateWithNaturalLanguageString:locale:">(), text, locale);
    }
    KSDate* dateWithNaturalLanguageString(KSString* text) {
      return ks::send<KSDate*>(this, ks::sel<"dateWithNaturalLanguageString:">(), text);
    }
  };
  KS_CLASS_FACE(KSDate)

  // Primitives.
  double timeIntervalSinceReferenceDate() {
    return ks::send<double>(this, ks::sel<"timeIntervalSinceReferenceDate">());
  }
  KSDate* initWithTimeIntervalSinceReferenceDate(double t) {
    return ks::send<KSDate*>(this, ks::sel<"initWithTimeIntervalSinceReferenceDate:">(), t);
  }

  KSDate* initWithTimeIntervalSinceNow(double t) {
    return ks::send<KSDate*>(this, ks::sel<"initWithTimeIntervalSinceNow:">(), t);
  }
  KSDate* initWithTimeIntervalSince1970(double t) {
    return ks::send<KSDate*>(this, ks::sel<"initWithTimeIntervalSince1970:">(), t);
  }
  KSDate* initWithTimeInterval_sinceDate(double t, KSDate* date) {
    return ks::send<KSDate*>(this, ks::sel<"initWithTimeInterval:sinceDate:">(), t, date);
  }
  KSDate* initWithDate(KSDate* date) { return ks::send<KSDate*>(this, ks::sel<"initWithDate:">(), date); }

  double timeIntervalSinceDate(KSDate* date) { return ks::send<double>(this, ks::sel<"timeIntervalSinceDate:">(), date); }
  double timeIntervalSinceNow() { return ks::send<double>(this, ks::sel<"timeIntervalSinceNow">()); }
  double timeIntervalSince1970() { return ks::send<double>(this, ks::sel<"timeIntervalSince1970">()); }
  // A new autoreleased date of the receiver's class.
  KSDate* addTimeInterval(double t) { return ks::send<KSDate*>(this, ks::sel<"addTimeInterval:">(), t); }

  // -1 when other is later, 1 when it is earlier, 0 for equal intervals.
  int compare(KSDate* other) { return ks::send<int>(this, ks::sel<"compare:">(), other); }
  BOOL isEqualToDate(KSDate* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToDate:">(), other); }
  // The earlier (later) of the two, the argument when they are equal.
  KSDate* earlierDate(KSDate* other) { return ks::send<KSDate*>(this, ks::sel<"earlierDate:">(), other); }
  KSDate* laterDate(KSDate* other) { return ks::send<KSDate*>(this, ks::sel<"laterDate:">(), other); }

  // ---- Calendar formats (KSDate+CalendarFormat.cpp). The fixed form that a
  // calendar date's default format writes, "2001-03-24 10:45:32 +0600";
  // nil for any other text.
  KSDate* initWithString(KSString* text) { return ks::send<KSDate*>(this, ks::sel<"initWithString:">(), text); }
  // A new autoreleased calendar date at the receiver's instant; nil
  // arguments mean the default format and zone.
  KSCalendarDate* dateWithCalendarFormat_timeZone(KSString* format, KSTimeZone* zone) {
    return ks::send<KSCalendarDate*>(this, ks::sel<"dateWithCalendarFormat:timeZone:">(), format, zone);
  }
  KSString* descriptionWithCalendarFormat_timeZone_locale(KSString* format, KSTimeZone* zone, id locale) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithCalendarFormat:timeZone:locale:">(), format, zone,
                               locale);
  }
  // With a locale, the locale's %c form; without, the default format in the default zone.
  KSString* descriptionWithLocale(id locale) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithLocale:">(), locale);
  }
};

// The ordinary date: an inline reference count and the interval.
struct KSConcreteDate : KSDate {
  KS_CLASS_FACE(KSConcreteDate)
  uint32_t _refCount;  // references beyond the first; all ones stays
  double _timeSinceInternalReference;
};

// The distant past and future, made once and never freed.
struct KSDistantDate : KSDate {
  KS_CLASS_FACE(KSDistantDate)
  double _timeInterval;
};

inline constexpr double KSDistantFutureInterval = 63113990400.0;
inline constexpr double KSDistantPastInterval = -63113817600.0;

extern "C" {
// Guards the inline counts of KSConcreteDate and KSCalendarDate once the
// process is multithreaded.
extern uint32_t __KSDateRetainLock;
}

namespace ks::date {
// The 32-bit hash of an interval: truncated toward zero inside the 32-bit
// range, the bits beyond it folded in outside, never undefined.
uint32_t hashInterval(double t);
// Inline reference counting under __KSDateRetainLock, for any class with a
// uint32_t _refCount or refCount field given by pointer.
void retainCounted(uint32_t* count);
// True when the object is to be freed now.
bool releaseCounted(uint32_t* count);
uint32_t retainCountOf(uint32_t* count);
}  // namespace ks::date
