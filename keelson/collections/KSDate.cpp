// The abstract date class: class-side creation, which hands out concrete
// dates, and every operation written on the primitive
// timeIntervalSinceReferenceDate (comparison, arithmetic, hash, archiving).
// A date never changes after its initializer, so copies of concrete dates
// are the date itself retained.
#include "keelson/collections/KSDate.h"

#include <cstring>

#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSZone.h"

extern "C" {
uint32_t __KSDateRetainLock = 0;
}

namespace ks::date {

uint32_t hashInterval(double t) {
  if (t > -2147483649.0 && t < 2147483648.0) return uint32_t(int32_t(t));
  uint64_t bits;
  memcpy(&bits, &t, sizeof bits);
  return uint32_t(bits ^ (bits >> 32));
}

void retainCounted(uint32_t* count) {
  ks::SpinLockGuard lock(&__KSDateRetainLock);
  if (*count != 0xFFFFFFFFu) *count = *count + 1;
}

bool releaseCounted(uint32_t* count) {
  ks::SpinLockGuard lock(&__KSDateRetainLock);
  if (*count == 0) return true;
  if (*count != 0xFFFFFFFFu) *count = *count - 1;
  return false;
}

uint32_t retainCountOf(uint32_t* count) {
  ks::SpinLockGuard lock(&__KSDateRetainLock);
  return *count == 0xFFFFFFFFu ? *count : *count + 1;
}

}  // namespace ks::date

namespace {

using ks::sel;

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == __KSDateClass) return KSAllocateObject(__KSConcreteDateClass, 0, zone);
  return KSAllocateObject(self, 0, zone);
}

KSDate* made(Class self, double t) {
  return KSAutorelease(ks::asClass<KSDate>(self)->allocWithZone(nullptr)->initWithTimeIntervalSinceReferenceDate(t));
}

double classTimeIntervalSinceReferenceDate(Class, SEL) { return _KSCurrentTime(); }
id date(Class self, SEL) { return made(self, _KSCurrentTime()); }
id dateWithTimeIntervalSinceReferenceDate(Class self, SEL, double t) { return made(self, t); }
id dateWithTimeIntervalSinceNow(Class self, SEL, double t) { return made(self, _KSCurrentTime() + t); }
id dateWithTimeIntervalSince1970(Class self, SEL, double t) { return made(self, t - KSTimeIntervalSince1970); }
id dateWithTimeIntervalSinceDate(Class self, SEL, double t, KSDate* date) {
  return made(self, date->timeIntervalSinceReferenceDate() + t);
}
id dateWithDate(Class self, SEL, KSDate* date) { return made(self, date->timeIntervalSinceReferenceDate()); }

// Made by the library at process start, never freed.
id distantFuture(Class, SEL) { return __KSDistantFutureDate; }
id distantPast(Class, SEL) { return __KSDistantPastDate; }

// ---- Instance side.

double timeIntervalSinceReferenceDate(KSDate* self, SEL cmd) {
  KSRequestConcreteImplementation(self, cmd, KSDate::class_());
}

id initWithTimeIntervalSinceNow(KSDate* self, SEL, double t) {
  return self->initWithTimeIntervalSinceReferenceDate(_KSCurrentTime() + t);
}
id initWithTimeIntervalSince1970(KSDate* self, SEL, double t) {
  return self->initWithTimeIntervalSinceReferenceDate(t - KSTimeIntervalSince1970);
}
id initWithTimeIntervalSinceDate(KSDate* self, SEL, double t, KSDate* date) {
  return self->initWithTimeIntervalSinceReferenceDate(date->timeIntervalSinceReferenceDate() + t);
}
id initWithDate(KSDate* self, SEL, KSDate* date) {
  return self->initWithTimeIntervalSinceReferenceDate(date->timeIntervalSinceReferenceDate());
}

double timeIntervalSinceDate(KSDate* self, SEL, KSDate* date) {
  return self->timeIntervalSinceReferenceDate() - date->timeIntervalSinceReferenceDate();
}
double timeIntervalSinceNow(KSDate* self, SEL) { return self->timeIntervalSinceReferenceDate() - _KSCurrentTime(); }
double timeIntervalSince1970(KSDate* self, SEL) { return self->timeIntervalSinceReferenceDate() + KSTimeIntervalSince1970; }

id addTimeInterval(KSDate* self, SEL, double t) { return made(self->getClass(), self->timeIntervalSinceReferenceDate() + t); }

int compare(KSDate* self, SEL, KSDate* other) {
  double a = self->timeIntervalSinceReferenceDate(), b = other->timeIntervalSinceReferenceDate();
  if (b > a) return -1;
  if (b < a) return 1;
  return 0;
}

BOOL isEqualToDate(KSDate* self, SEL, KSDate* other) {
  return other && self->timeIntervalSinceReferenceDate() == other->timeIntervalSinceReferenceDate();
}

BOOL isEqual(KSDate* self, SEL, id other) {
  if (self == other) return YES;
  return other && ks::send<BOOL>(other, sel<"isKindOfClass:">(), KSDate::class_()) && self->isEqualToDate(static_cast<KSDate*>(other));
}

KSDate* chosen(KSDate* date) { return static_cast<KSDate*>(KSAutorelease(date->copyWithZone(nullptr))); }

id earlierDate(KSDate* self, SEL, KSDate* other) {
  return chosen(self->timeIntervalSinceReferenceDate() < other->timeIntervalSinceReferenceDate() ? self : other);
}

id laterDate(KSDate* self, SEL, KSDate* other) {
  return chosen(self->timeIntervalSinceReferenceDate() > other->timeIntervalSinceReferenceDate() ? self : other);
}

uint32_t hash(KSDate* self, SEL) { return ks::date::hashInterval(self->timeIntervalSinceReferenceDate()); }

id copyWithZone(KSDate* self, SEL, KSZone* zone) {
  auto* copy = static_cast<KSDate*>(KSAllocateObject(KSConcreteDate::class_(), 0, zone));
  return copy->initWithTimeIntervalSinceReferenceDate(self->timeIntervalSinceReferenceDate());
}

Class classForCoder(KSDate*, SEL) { return KSDate::class_(); }

id replacementObjectForPortCoder(KSDate* self, SEL, KSCoder*) { return self; }

void encodeWithCoder(KSDate* self, SEL, KSCoder* coder) {
  double t = self->timeIntervalSinceReferenceDate();
  coder->encodeValueOfObrtType_at("d", &t);
}

id initWithCoder(KSDate* self, SEL, KSCoder* coder) {
  double t = 0;
  coder->decodeValueOfObrtType_at("d", &t);
  return self->initWithTimeIntervalSinceReferenceDate(t);
}

}  // namespace

KS_CLASS_DEFINITION(KSDate, KSObject);
KS_REGISTER_CLASS(KSDate,
                  {
                      ks::method<timeIntervalSinceReferenceDate>("timeIntervalSinceReferenceDate"),
                      ks::method<initWithTimeIntervalSinceNow>("initWithTimeIntervalSinceNow:"),
                      ks::method<initWithTimeIntervalSince1970>("initWithTimeIntervalSince1970:"),
                      ks::method<initWithTimeIntervalSinceDate>("initWithTimeInterval:sinceDate:"),
                      ks::method<initWithDate>("initWithDate:"),
                      ks::method<timeIntervalSinceDate>("timeIntervalSinceDate:"),
                      ks::method<timeIntervalSinceNow>("timeIntervalSinceNow"),
                      ks::method<timeIntervalSince1970>("timeIntervalSince1970"),
                      ks::method<addTimeInterval>("addTimeInterval:"),
                      ks::method<compare>("compare:"),
                      ks::method<isEqualToDate>("isEqualToDate:"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<earlierDate>("earlierDate:"),
                      ks::method<laterDate>("laterDate:"),
                      ks::method<hash>("hash"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<classTimeIntervalSinceReferenceDate>("timeIntervalSinceReferenceDate"),
                      ks::method<date>("date"),
                      ks::method<dateWithTimeIntervalSinceReferenceDate>("dateWithTimeIntervalSinceReferenceDate:"),
                      ks::method<dateWithTimeIntervalSinceNow>("dateWithTimeIntervalSinceNow:"),
                      ks::method<dateWithTimeIntervalSince1970>("dateWithTimeIntervalSince1970:"),
                      ks::method<dateWithTimeIntervalSinceDate>("dateWithTimeInterval:sinceDate:"),
                      ks::method<dateWithDate>("dateWithDate:"),
                      ks::method<distantFuture>("distantFuture"),
                      ks::method<distantPast>("distantPast"),
                  });
