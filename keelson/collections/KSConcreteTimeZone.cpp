// KSConcreteTimeZone, the zone parsed from its data, and KSLocalTimeZone,
// the one object that answers for the default zone. A concrete zone never
// changes after initWithExactName:data:: its periods are sorted, at least
// one, and live as long as it does; its extra references are counted
// inline under _KSGlobalRetainLock.
#include <cmath>
#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/collections/KSTimeZonePeriods.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

void superDealloc(KSConcreteTimeZone* self) {
  ks::sendSuper<void>(&KSConcreteTimeZone::_obrt_class, self, sel<"dealloc">());
}

id initWithExactNameData(KSConcreteTimeZone* self, SEL, KSString* name, KSData* data) {
  if (!name || !data ||
      !ks::tz::parseTimeZoneData(static_cast<const uint8_t*>(data->bytes()), data->length(), KSZoneFromPointer(self),
                                 &self->timeZonePeriods, &self->timeZonePeriodsCount, &self->timeZoneRule)) {
    superDealloc(self);
    return nil;
  }
  self->timeZoneName = KSRetain(name);
  self->timeZoneData = KSRetain(data);
  return self;
}

id init(KSConcreteTimeZone* self, SEL) {
  superDealloc(self);
  return nil;
}

void dealloc(KSConcreteTimeZone* self, SEL) {
  KSRelease(self->timeZoneName);
  KSRelease(self->timeZoneData);
  ks::tz::freePeriods(self->timeZonePeriods, self->timeZonePeriodsCount, KSZoneFromPointer(self));
  ks::tz::freeRule(self->timeZoneRule);
  superDealloc(self);
}

KSString* name(KSConcreteTimeZone* self, SEL) { return self->timeZoneName; }
KSData* data(KSConcreteTimeZone* self, SEL) { return self->timeZoneData; }

ks::tz::LocalTime at(KSConcreteTimeZone* self, KSDate* date) {
  return ks::tz::localTimeAt(self->timeZonePeriods, self->timeZonePeriodsCount, self->timeZoneRule,
                             date->timeIntervalSinceReferenceDate());
}

int32_t secondsFromGMTForDate(KSConcreteTimeZone* self, SEL, KSDate* date) { return at(self, date).offset; }
KSString* abbreviationForDate(KSConcreteTimeZone* self, SEL, KSDate* date) { return at(self, date).abbreviation; }
BOOL isDaylightSavingTimeForDate(KSConcreteTimeZone* self, SEL, KSDate* date) {
  return at(self, date).isDaylightSaving;
}

id copyWithZone(KSConcreteTimeZone* self, SEL, KSZone*) { return self->retain(); }

id retain(KSConcreteTimeZone* self, SEL) {
  {
    ks::HeldLock lock(_KSGlobalRetainLock);
    if (self->refCount != 0xFFFFFFFFu) self->refCount++;
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

void release(KSConcreteTimeZone* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  bool last = false;
  {
    ks::HeldLock lock(_KSGlobalRetainLock);
    if (self->refCount == 0)
      last = true;
    else if (self->refCount != 0xFFFFFFFFu)
      self->refCount--;
  }
  if (last) self->dealloc();
}

uint32_t retainCount(KSConcreteTimeZone* self, SEL) {
  ks::HeldLock lock(_KSGlobalRetainLock);
  return self->refCount == 0xFFFFFFFFu ? self->refCount : self->refCount + 1;
}

// ---- KSLocalTimeZone: every answer is the default zone's at the time of the call.

KSTimeZone* current() { return KSTimeZone::class_()->defaultTimeZone(); }

KSString* localName(KSLocalTimeZone*, SEL) { return current()->name(); }
KSData* localData(KSLocalTimeZone*, SEL) { return current()->data(); }
int32_t localSeconds(KSLocalTimeZone*, SEL, KSDate* date) { return current()->secondsFromGMTForDate(date); }
KSString* localAbbreviation(KSLocalTimeZone*, SEL, KSDate* date) { return current()->abbreviationForDate(date); }
BOOL localIsDaylight(KSLocalTimeZone*, SEL, KSDate* date) { return current()->isDaylightSavingTimeForDate(date); }
id localTimeZoneForDate(KSLocalTimeZone*, SEL, KSDate* date) { return current()->timeZoneForDate(date); }
KSString* localDescription(KSLocalTimeZone*, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"Local Time Zone [%@]">(), current()->description());
}
id localSelf(KSLocalTimeZone* self, SEL) { return self; }
id localCopy(KSLocalTimeZone* self, SEL, KSZone*) { return self; }
void localRelease(KSLocalTimeZone*, SEL) {}
uint32_t localRetainCount(KSLocalTimeZone*, SEL) { return 0xFFFFFFFFu; }
void localEncode(KSLocalTimeZone*, SEL, KSCoder*) {}
id localDecode(KSLocalTimeZone* self, SEL, KSCoder*) {
  ks::send<void>(self, sel<"dealloc">());
  return KSTimeZone::class_()->localTimeZone();
}
Class localClassForCoder(KSLocalTimeZone*, SEL) { return KSLocalTimeZone::class_(); }
id localReplacementForPortCoder(KSLocalTimeZone* self, SEL, KSCoder*) { return self; }

}  // namespace

extern "C" KSTimeZone* _KSConcoctFixedTimeZone(int32_t offset, const char* name, BOOL isDaylightSaving) {
  size_t length = strlen(name);
  uint8_t bytes[53 + 256] = {};
  if (length > 255) length = 255;
  auto put = [&bytes](uint32_t at, uint32_t v) {
    bytes[at] = uint8_t(v >> 24);
    bytes[at + 1] = uint8_t(v >> 16);
    bytes[at + 2] = uint8_t(v >> 8);
    bytes[at + 3] = uint8_t(v);
  };
  const uint32_t counts[6] = {1, 1, 0, 0, 1, uint32_t(length + 1)};
  for (uint32_t i = 0; i < 6; i++) put(20 + 4 * i, counts[i]);
  put(44, uint32_t(offset));
  bytes[48] = isDaylightSaving ? 1 : 0;
  bytes[49] = 0;
  memcpy(bytes + 50, name, length);  // then its NUL and the two indicator bytes, all zero
  KSData* data = KSData::class_()->dataWithBytes_length(bytes, uint32_t(length + 53));
  KSString* zoneName = KSString::class_()->stringWithCString_length(name, uint32_t(length));
  return KSTimeZone::class_()->allocWithZone(nullptr)->initWithExactName_data(zoneName, data);
}

KS_CLASS_DEFINITION(KSConcreteTimeZone, KSTimeZone);
KS_REGISTER_CLASS(KSConcreteTimeZone,
                  {
                      ks::method<initWithExactNameData>("initWithExactName:data:"),
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<data>("data"),
                      ks::method<secondsFromGMTForDate>("secondsFromGMTForDate:"),
                      ks::method<abbreviationForDate>("abbreviationForDate:"),
                      ks::method<isDaylightSavingTimeForDate>("isDaylightSavingTimeForDate:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcreteTimeZone::timeZoneName>("timeZoneName"),
                      ks::ivar<&KSConcreteTimeZone::timeZoneData>("timeZoneData"),
                      ks::ivar<&KSConcreteTimeZone::timeZonePeriods>("timeZonePeriods"),
                      ks::ivar<&KSConcreteTimeZone::timeZonePeriodsCount>("timeZonePeriodsCount"),
                      ks::ivar<&KSConcreteTimeZone::refCount>("refCount"),
                      ks::ivar<&KSConcreteTimeZone::timeZoneRule>("timeZoneRule"),
                  });

KS_CLASS_DEFINITION(KSTimeZoneDetail, KSConcreteTimeZone);
KS_REGISTER_CLASS(KSTimeZoneDetail, {});

KS_CLASS_DEFINITION(KSLocalTimeZone, KSTimeZone);
KS_REGISTER_CLASS(KSLocalTimeZone,
                  {
                      ks::method<localName>("name"),
                      ks::method<localData>("data"),
                      ks::method<localSeconds>("secondsFromGMTForDate:"),
                      ks::method<localAbbreviation>("abbreviationForDate:"),
                      ks::method<localIsDaylight>("isDaylightSavingTimeForDate:"),
                      ks::method<localTimeZoneForDate>("timeZoneForDate:"),
                      ks::method<localDescription>("description"),
                      ks::method<localSelf>("retain"),
                      ks::method<localCopy>("copyWithZone:"),
                      ks::method<localRelease>("release"),
                      ks::method<localRetainCount>("retainCount"),
                      ks::method<localEncode>("encodeWithCoder:"),
                      ks::method<localDecode>("initWithCoder:"),
                      ks::method<localClassForCoder>("classForCoder"),
                      ks::method<localReplacementForPortCoder>("replacementObjectForPortCoder:"),
                  });
