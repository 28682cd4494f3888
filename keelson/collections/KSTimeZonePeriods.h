// The period records of a concrete time zone and the reader of zone data in
// the standard zone-information format that makes them. A period array is
// sorted by start, holds at least one record and retains each record's
// abbreviation; data is accepted only when it holds everything its counts
// claim.
#pragma once

#include <cstdint>

#include "keelson/collections/KSTimeZoneRule.h"
#include "keelson/objects/KSObject.h"

struct KSString;

struct KSTimeZonePeriod {
  double start;            // first instant, seconds since the reference date
  KSString* abbreviation;  // retained
  int32_t offset : 31;     // seconds east of GMT
  uint32_t isDaylightSaving : 1;
};

KS_ENCODE_STRUCT(KSTimeZonePeriod, "{KSTimeZonePeriod=d@I}");

extern "C" {
// The number of periods whose start is at or before t (binary search).
uint32_t _KSBSearchTZPeriods(const KSTimeZonePeriod* periods, uint32_t count, double t);
}

namespace ks::tz {

// Parses zone data into a new period array in zone (and, for version 2 and
// later data with a footer, the rule for instants after the last
// transition; null when none). On failure answers NO and sets *periods and
// *rule to null.
BOOL parseTimeZoneData(const uint8_t* bytes, uint32_t length, KSZone* zone, KSTimeZonePeriod** periods,
                       uint32_t* count, KSTimeZoneRule** rule);
void freePeriods(KSTimeZonePeriod* periods, uint32_t count, KSZone* zone);

// What is in effect at t.
struct LocalTime {
  int32_t offset;
  KSString* abbreviation;
  BOOL isDaylightSaving;
};
LocalTime localTimeAt(const KSTimeZonePeriod* periods, uint32_t count, const KSTimeZoneRule* rule, double t);

}  // namespace ks::tz
