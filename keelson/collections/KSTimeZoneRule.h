// The footer rule of version 2 and later zone data: a POSIX TZ text such as
// "CET-1CEST,M3.5.0,M10.5.0/3" that gives the offsets after the last
// transition. A parsed rule owns (retains) its two abbreviations; offsets are
// seconds east of GMT and every field is range-checked by the parser.
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSString;

struct KSTimeZoneRule {
  // One change of the year: kind 'J' (day 1-365, 29 February never
  // counted), 'D' (day 0-365) or 'M' (month, week 1-5, weekday 0-6), and
  // the local time of day of the change in seconds.
  struct Change {
    char kind;
    int32_t day;
    int32_t month;
    int32_t week;
    int32_t time;
  };
  int32_t standardOffset;
  int32_t daylightOffset;
  BOOL hasDaylight;
  KSString* standardName;
  KSString* daylightName;
  Change start;
  Change end;
};

KS_ENCODE_STRUCT(KSTimeZoneRule, "{KSTimeZoneRule=iic@@{Change=ciiii}{Change=ciiii}}");

namespace ks::tz {
// The rule of text[0, length), or null when it is not a rule this reader
// knows; the caller frees it with freeRule.
KSTimeZoneRule* parseRule(const char* text, uint32_t length);
void freeRule(KSTimeZoneRule* rule);
// Whether daylight-saving time is in effect at seconds since 1970.
bool ruleIsDaylight(const KSTimeZoneRule* rule, int64_t unixTime);
}  // namespace ks::tz
