// The reader and evaluator of zone rules in the POSIX TZ form that version
// 2 and later zone data carries after its 64-bit block. Only complete,
// in-range rules are accepted: any other text gives no rule, and the zone
// then keeps the offsets of its last transition.
#include "keelson/collections/KSTimeZoneRule.h"

#include <cctype>
#include <cstdlib>

#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

struct Reader {
  const char* p;
  const char* end;
  bool more() const { return p < end; }
  char peek() const { return p < end ? *p : '\0'; }
};

// An abbreviation: three or more letters, or <...> of letters, digits and signs.
bool readName(Reader& r, const char** start, uint32_t* length) {
  if (r.peek() == '<') {
    ++r.p;
    *start = r.p;
    while (r.more() && (isalnum(static_cast<unsigned char>(*r.p)) || *r.p == '+' || *r.p == '-')) ++r.p;
    *length = uint32_t(r.p - *start);
    if (r.peek() != '>' || *length < 3) return false;
    ++r.p;
    return true;
  }
  *start = r.p;
  while (r.more() && isalpha(static_cast<unsigned char>(*r.p))) ++r.p;
  *length = uint32_t(r.p - *start);
  return *length >= 3;
}

bool readNumber(Reader& r, int32_t max, int32_t* value) {
  if (!isdigit(static_cast<unsigned char>(r.peek()))) return false;
  int32_t v = 0;
  while (isdigit(static_cast<unsigned char>(r.peek()))) {
    v = v * 10 + (*r.p++ - '0');
    if (v > max) return false;
  }
  *value = v;
  return true;
}

// [+-]hh[:mm[:ss]] in seconds, hours up to maxHours.
bool readTime(Reader& r, int32_t maxHours, int32_t* seconds) {
  int32_t sign = 1;
  if (r.peek() == '+' || r.peek() == '-') sign = *r.p++ == '-' ? -1 : 1;
  int32_t h = 0, m = 0, s = 0;
  if (!readNumber(r, maxHours, &h)) return false;
  if (r.peek() == ':') {
    ++r.p;
    if (!readNumber(r, 59, &m)) return false;
    if (r.peek() == ':') {
      ++r.p;
      if (!readNumber(r, 59, &s)) return false;
    }
  }
  *seconds = sign * (h * 3600 + m * 60 + s);
  return true;
}

bool readChange(Reader& r, KSTimeZoneRule::Change* c) {
  c->time = 7200;
  if (r.peek() == 'M') {
    ++r.p;
    c->kind = 'M';
    if (!readNumber(r, 12, &c->month) || c->month < 1 || r.peek() != '.') return false;
    ++r.p;
    if (!readNumber(r, 5, &c->week) || c->week < 1 || r.peek() != '.') return false;
    ++r.p;
    if (!readNumber(r, 6, &c->day)) return false;
  } else if (r.peek() == 'J') {
    ++r.p;
    c->kind = 'J';
    if (!readNumber(r, 365, &c->day) || c->day < 1) return false;
  } else {
    c->kind = 'D';
    if (!readNumber(r, 365, &c->day)) return false;
  }
  if (r.peek() == '/') {
    ++r.p;
    if (!readTime(r, 167, &c->time)) return false;
  }
  return true;
}

KSString* newName(const char* start, uint32_t length) {
  return KSRetain(KSString::class_()->stringWithCString_length(start, length));
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = floorDiv(y, 400);
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t yearOfDays(int64_t z) {
  z += 719468;
  int64_t era = floorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return yoe + era * 400 + (m <= 2);
}

const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The day (since 1970) of change c in year y.
int64_t changeDay(const KSTimeZoneRule::Change& c, int64_t y) {
  int64_t first = daysFromCivil(y, 1, 1);
  if (c.kind == 'J') return first + c.day - 1 + (isLeap(y) && c.day >= 60 ? 1 : 0);
  if (c.kind == 'D') return first + c.day;
  int64_t monthStart = daysFromCivil(y, c.month, 1);
  int64_t weekday = floorDiv(monthStart + 4, 1) % 7;  // 1970-01-01 was a Thursday
  if (weekday < 0) weekday += 7;
  int64_t day = monthStart + (c.day - weekday + 7) % 7 + 7 * (c.week - 1);
  int64_t length = kMonthDays[c.month - 1] + (c.month == 2 && isLeap(y) ? 1 : 0);
  while (day >= monthStart + length) day -= 7;
  return day;
}

}  // namespace

namespace ks::tz {

KSTimeZoneRule* parseRule(const char* text, uint32_t length) {
  Reader r{text, text + length};
  KSTimeZoneRule rule{};
  const char* stdName;
  uint32_t stdLength;
  if (!readName(r, &stdName, &stdLength)) return nullptr;
  int32_t west = 0;
  if (!readTime(r, 24, &west)) return nullptr;
  rule.standardOffset = -west;
  const char* dstName = nullptr;
  uint32_t dstLength = 0;
  if (r.more()) {
    if (!readName(r, &dstName, &dstLength)) return nullptr;
    rule.hasDaylight = YES;
    rule.daylightOffset = rule.standardOffset + 3600;
    if (r.more() && r.peek() != ',') {
      if (!readTime(r, 24, &west)) return nullptr;
      rule.daylightOffset = -west;
    }
    if (r.peek() != ',') return nullptr;
    ++r.p;
    if (!readChange(r, &rule.start) || r.peek() != ',') return nullptr;
    ++r.p;
    if (!readChange(r, &rule.end) || r.more()) return nullptr;
  }
  auto* made = static_cast<KSTimeZoneRule*>(KSZoneCalloc(nullptr, 1, sizeof(KSTimeZoneRule)));
  *made = rule;
  made->standardName = newName(stdName, stdLength);
  made->daylightName = dstName ? newName(dstName, dstLength) : nullptr;
  return made;
}

void freeRule(KSTimeZoneRule* rule) {
  if (!rule) return;
  KSRelease(rule->standardName);
  KSRelease(rule->daylightName);
  KSZoneFree(nullptr, rule);
}

bool ruleIsDaylight(const KSTimeZoneRule* rule, int64_t unixTime) {
  if (!rule->hasDaylight) return false;
  int64_t year = yearOfDays(floorDiv(unixTime + rule->standardOffset, 86400));
  int64_t start = changeDay(rule->start, year) * 86400 + rule->start.time - rule->standardOffset;
  int64_t end = changeDay(rule->end, year) * 86400 + rule->end.time - rule->daylightOffset;
  if (start < end) return unixTime >= start && unixTime < end;
  return !(unixTime >= end && unixTime < start);
}

}  // namespace ks::tz
