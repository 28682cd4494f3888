// The reader of zone-information data and the lookup of the period in
// effect at an instant. Every size is computed in 64 bits from the counts
// and checked against the length before a byte is read; version 2 and
// later data is read from its 64-bit block, whose footer rule covers the
// instants after the last transition.
#include "keelson/collections/KSTimeZonePeriods.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "keelson/collections/KSDate.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint64_t kHeader = 44;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

int64_t be64(const uint8_t* p) { return int64_t(uint64_t(be32(p)) << 32 | be32(p + 4)); }

struct Counts {
  uint64_t ut, std, leap, transitions, types, chars;
};

Counts readCounts(const uint8_t* header) {
  return Counts{be32(header + 20), be32(header + 24), be32(header + 28),
                be32(header + 32), be32(header + 36), be32(header + 40)};
}

// Bytes of a data block after its header, for transition times of timeSize
// bytes.
uint64_t blockSize(const Counts& c, uint64_t timeSize) {
  return c.transitions * timeSize + c.transitions + c.types * 6 + c.chars + c.leap * (timeSize + 4) + c.std + c.ut;
}

int comparePeriods(const void* a, const void* b) {
  double x = static_cast<const KSTimeZonePeriod*>(a)->start, y = static_cast<const KSTimeZonePeriod*>(b)->start;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Fills periods from one block; answers NO on a bad index, flag or offset.
BOOL readBlock(const uint8_t* block, const Counts& c, uint64_t timeSize, KSTimeZonePeriod* periods,
               KSString** cache) {
  const uint8_t* times = block;
  const uint8_t* indices = times + c.transitions * timeSize;
  const uint8_t* types = indices + c.transitions;
  const char* chars = reinterpret_cast<const char*>(types + c.types * 6);
  uint64_t count = c.transitions ? c.transitions : 1;
  for (uint64_t i = 0; i < count; i++) {
    KSTimeZonePeriod& p = periods[i];
    uint32_t type = 0;
    if (c.transitions) {
      int64_t at = timeSize == 8 ? be64(times + 8 * i) : int32_t(be32(times + 4 * i));
      p.start = double(at) - KSTimeIntervalSince1970;
      type = indices[i];
    } else {
      p.start = KSDistantPastInterval - 1;
    }
    if (type >= c.types) return NO;
    const uint8_t* t = types + 6 * type;
    int32_t offset = int32_t(be32(t));
    // The record keeps 31 bits of offset; no real zone is a year off GMT.
    if (offset >= (1 << 30) || offset < -(1 << 30)) return NO;
    if (t[4] > 1 || t[5] > c.chars) return NO;
    uint32_t index = t[5];
    if (!cache[index]) {
      uint32_t n = 0;
      while (index + n < c.chars && chars[index + n]) n++;
      cache[index] = KSRetain(KSString::class_()->stringWithCString_length(chars + index, n));
    }
    p.offset = offset;
    p.isDaylightSaving = t[4];
    p.abbreviation = KSRetain(cache[index]);
  }
  return YES;
}

}  // namespace

extern "C" uint32_t _KSBSearchTZPeriods(const KSTimeZonePeriod* periods, uint32_t count, double t) {
  if (count == 0 || t < periods[0].start) return 0;
  if (t >= periods[count - 1].start) return count;
  uint32_t low = 0, high = count;  // periods[low].start <= t < periods[high].start
  while (high - low > 1) {
    uint32_t middle = low + (high - low) / 2;
    if (periods[middle].start <= t)
      low = middle;
    else
      high = middle;
  }
  return high;
}

namespace ks::tz {

BOOL parseTimeZoneData(const uint8_t* bytes, uint32_t length, KSZone* zone, KSTimeZonePeriod** periods,
                       uint32_t* count, KSTimeZoneRule** rule) {
  *periods = nullptr;
  *count = 0;
  *rule = nullptr;
  if (!bytes || length < kHeader) return NO;
  Counts c = readCounts(bytes);
  uint64_t end = kHeader + blockSize(c, 4);
  if (c.types < 1 || end > length) return NO;
  const uint8_t* block = bytes + kHeader;
  uint64_t timeSize = 4;
  const uint8_t* footer = nullptr;
  if (bytes[4] >= '2' && end + kHeader <= length && memcmp(bytes + end, "TZif", 4) == 0) {
    Counts c2 = readCounts(bytes + end);
    uint64_t end2 = end + kHeader + blockSize(c2, 8);
    if (c2.types < 1 || end2 > length) return NO;
    block = bytes + end + kHeader;
    c = c2;
    timeSize = 8;
    footer = bytes + end2;
  }
  // Every index byte is below 256, so no more than 256 types are ever used.
  uint64_t n = c.transitions ? c.transitions : 1;
  auto* made = static_cast<KSTimeZonePeriod*>(KSZoneCalloc(zone, n, sizeof(KSTimeZonePeriod)));
  auto** cache = static_cast<KSString**>(KSZoneCalloc(nullptr, c.chars + 1, sizeof(KSString*)));
  BOOL ok = readBlock(block, c, timeSize, made, cache);
  for (uint64_t i = 0; i <= c.chars; i++) KSRelease(cache[i]);
  KSZoneFree(nullptr, cache);
  if (!ok) {
    freePeriods(made, uint32_t(n), zone);
    return NO;
  }
  qsort(made, n, sizeof(KSTimeZonePeriod), comparePeriods);
  if (footer && footer < bytes + length && *footer == '\n') {
    const char* text = reinterpret_cast<const char*>(footer + 1);
    const char* last = reinterpret_cast<const char*>(bytes + length);
    const char* newline = static_cast<const char*>(memchr(text, '\n', last - text));
    if (newline && newline > text) *rule = parseRule(text, uint32_t(newline - text));
  }
  *periods = made;
  *count = uint32_t(n);
  return YES;
}

void freePeriods(KSTimeZonePeriod* periods, uint32_t count, KSZone* zone) {
  if (!periods) return;
  for (uint32_t i = 0; i < count; i++) KSRelease(periods[i].abbreviation);
  KSZoneFree(zone, periods);
}

LocalTime localTimeAt(const KSTimeZonePeriod* periods, uint32_t count, const KSTimeZoneRule* rule, double t) {
  uint32_t k = _KSBSearchTZPeriods(periods, count, t);
  if (k == count && rule && std::isfinite(t)) {
    double unix = std::floor(t + KSTimeIntervalSince1970);
    // Beyond a few hundred million years the calendar means nothing.
    if (unix > -1e16 && unix < 1e16) {
      bool daylight = ks::tz::ruleIsDaylight(rule, int64_t(unix));
      if (daylight) return LocalTime{rule->daylightOffset, rule->daylightName, YES};
      return LocalTime{rule->standardOffset, rule->standardName, NO};
    }
  }
  const KSTimeZonePeriod& p = periods[k ? k - 1 : 0];
  return LocalTime{p.offset, p.abbreviation, BOOL(p.isDaylightSaving)};
}

}  // namespace ks::tz
