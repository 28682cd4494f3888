// KSTimeZone, the offset from GMT, abbreviation and daylight-saving flag in
// effect at any instant, from zone data in the standard zone-information
// format. Allocating KSTimeZone hands out a KSConcreteTimeZone, immutable
// once parsed; KSLocalTimeZone is one shared object that answers for
// whatever the default zone is at each call. Zone data comes from the
// TimeZoneInfo resource directory, else from the table compiled in from
// the build machine's tzdata.
//
//   KSTimeZone* berlin = KSTimeZone::class_()->timeZoneWithName(ks::str<"Europe/Berlin">());
//   int32_t offset = berlin->secondsFromGMTForDate(KSDate::class_()->date());
#pragma once

#include "keelson/collections/KSTimeZonePeriods.h"
#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSData;
struct KSDate;
struct KSDictionary;
struct KSString;
struct KSTimeZonePeriod;
struct KSTimeZoneRule;

struct KSTimeZone : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Autoreleased; nil when no data is found for the name.
    KSTimeZone* timeZoneWithName(KSString* name) {
      return ks::send<KSTimeZone*>(this, ks::sel<"timeZoneWithName:">(), name);
    }
    KSTimeZone* timeZoneWithName_data(KSString* name, KSData* data) {
      return ks::send<KSTimeZone*>(this, ks::sel<"timeZoneWithName:data:">(), name, data);
    }
    KSTimeZone* timeZoneWithAbbreviation(KSString* abbreviation) {
      return ks::send<KSTimeZone*>(this, ks::sel<"timeZoneWithAbbreviation:">(), abbreviation);
    }
    // A named Etc/GMT zone for whole hours up to 12, GMT for 0, else a
    // made-up zone named "GMT-hh:mm" (east) or "GMT+hh:mm" (west).
    KSTimeZone* timeZoneForSecondsFromGMT(int32_t seconds) {
      return ks::send<KSTimeZone*>(this, ks::sel<"timeZoneForSecondsFromGMT:">(), seconds);
    }
    // Zone data for a zone name; nil for nil, absolute names and names
    // with a ".." component: names may come from archives and web input.
    KSData* dataForTimeZone(KSString* name) {
      return ks::send<KSData*>(this, ks::sel<"dataForTimeZone:">(), name);
    }
    KSString* replacementTimeZoneNameForName(KSString* name) {
      return ks::send<KSString*>(this, ks::sel<"replacementTimeZoneNameForName:">(), name);
    }
    KSTimeZone* systemTimeZone() { return ks::send<KSTimeZone*>(this, ks::sel<"systemTimeZone">()); }
    void resetSystemTimeZone() { ks::send<void>(this, ks::sel<"resetSystemTimeZone">()); }
    KSTimeZone* defaultTimeZone() { return ks::send<KSTimeZone*>(this, ks::sel<"defaultTimeZone">()); }
    void setDefaultTimeZone(KSTimeZone* zone) { ks::send<void>(this, ks::sel<"setDefaultTimeZone:">(), zone); }
    KSTimeZone* localTimeZone() { return ks::send<KSTimeZone*>(this, ks::sel<"localTimeZone">()); }
    KSArray* knownTimeZoneNames() { return ks::send<KSArray*>(this, ks::sel<"knownTimeZoneNames">()); }
    KSDictionary* abbreviationDictionary() { return ks::send<KSDictionary*>(this, ks::sel<"abbreviationDictionary">()); }
  };
  KS_CLASS_FACE(KSTimeZone)

  // Primitives.
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSData* data() { return ks::send<KSData*>(this, ks::sel<"data">()); }
  int32_t secondsFromGMTForDate(KSDate* date) {
    return ks::send<int32_t>(this, ks::sel<"secondsFromGMTForDate:">(), date);
  }
  KSString* abbreviationForDate(KSDate* date) {
    return ks::send<KSString*>(this, ks::sel<"abbreviationForDate:">(), date);
  }
  BOOL isDaylightSavingTimeForDate(KSDate* date) {
    return ks::send<BOOL>(this, ks::sel<"isDaylightSavingTimeForDate:">(), date);
  }

  // The same for now.
  int32_t secondsFromGMT() { return ks::send<int32_t>(this, ks::sel<"secondsFromGMT">()); }
  KSString* abbreviation() { return ks::send<KSString*>(this, ks::sel<"abbreviation">()); }
  BOOL isDaylightSavingTime() { return ks::send<BOOL>(this, ks::sel<"isDaylightSavingTime">()); }

  KSTimeZone* initWithName(KSString* name) { return ks::send<KSTimeZone*>(this, ks::sel<"initWithName:">(), name); }
  KSTimeZone* initWithName_data(KSString* name, KSData* data) {
    return ks::send<KSTimeZone*>(this, ks::sel<"initWithName:data:">(), name, data);
  }
  // Nil (the receiver freed) when the data is not valid zone data.
  KSTimeZone* initWithExactName_data(KSString* name, KSData* data) {
    return ks::send<KSTimeZone*>(this, ks::sel<"initWithExactName:data:">(), name, data);
  }
  BOOL isEqualToTimeZone(KSTimeZone* other) {
    return ks::send<BOOL>(this, ks::sel<"isEqualToTimeZone:">(), other);
  }

  // The older interface.
  KSTimeZone* timeZoneForDate(KSDate* date) { return ks::send<KSTimeZone*>(this, ks::sel<"timeZoneForDate:">(), date); }
  KSString* timeZoneName() { return ks::send<KSString*>(this, ks::sel<"timeZoneName">()); }
  int32_t timeZoneSecondsFromGMT() { return ks::send<int32_t>(this, ks::sel<"timeZoneSecondsFromGMT">()); }
  KSString* timeZoneAbbreviation() { return ks::send<KSString*>(this, ks::sel<"timeZoneAbbreviation">()); }
};

struct KSConcreteTimeZone : KSTimeZone {
  KS_CLASS_FACE(KSConcreteTimeZone)
  KSString* timeZoneName;
  KSData* timeZoneData;
  KSTimeZonePeriod* timeZonePeriods;  // sorted by start, at least one
  uint32_t timeZonePeriodsCount;
  uint32_t refCount;
  KSTimeZoneRule* timeZoneRule;  // after the last transition; null when the data has none
};

// Declared for archives that name it; read through KSTimeZoneDetailDecoder.
struct KSTimeZoneDetail : KSConcreteTimeZone {
  KS_CLASS_FACE(KSTimeZoneDetail)
};

// Answers for the default zone at every call.
struct KSLocalTimeZone : KSTimeZone {
  KS_CLASS_FACE(KSLocalTimeZone)
};

extern "C" {
// A new zone (owned by the caller) of one period at offset, named name, with
// the daylight flag: data of the zone-information layout made up in place.
KSTimeZone* _KSConcoctFixedTimeZone(int32_t offset, const char* name, BOOL isDaylightSaving);
}
