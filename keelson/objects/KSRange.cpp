// The range functions. Ends are exact 64-bit values throughout; a result
// is clamped only where its own fields cannot hold it (a union longer than
// 2^32-1, or the empty remainder that starts past 2^32-1).
#include "keelson/objects/KSRange.h"

#include <algorithm>
#include <cstdlib>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;

uint32_t clamp32(uint64_t value) { return static_cast<uint32_t>(std::min(value, kMax32)); }

// The range from location to end; end is never below location here.
KSRange fromTo(uint64_t location, uint64_t end) { return KSRange{clamp32(location), clamp32(end - location)}; }

bool contains(KSRange r, uint32_t index) { return r.location <= index && index < ks::rangeEnd(r); }

// Where the next number starts: the first decimal digit or '+'.
const char* skipToNumber(const char* p) {
  while (*p && !(*p >= '0' && *p <= '9') && *p != '+') p++;
  return p;
}

}  // namespace

extern "C" {

KSRange KSUnionRange(KSRange a, KSRange b) {
  uint64_t location = std::min(a.location, b.location);
  return fromTo(location, std::max(ks::rangeEnd(a), ks::rangeEnd(b)));
}

KSRange KSIntersectionRange(KSRange a, KSRange b) {
  uint64_t end = std::min(ks::rangeEnd(a), ks::rangeEnd(b));
  if (contains(b, a.location)) return fromTo(a.location, end);
  if (contains(a, b.location)) return fromTo(b.location, end);
  return KSRange{0, 0};
}

BOOL KSIntersectsRange(KSRange a, KSRange b) {
  return a.location < ks::rangeEnd(b) && b.location < ks::rangeEnd(a) ? YES : NO;
}

void KSSubtractRange(KSRange a, KSRange b, KSRange* first, KSRange* second) {
  uint64_t aEnd = ks::rangeEnd(a), bEnd = ks::rangeEnd(b);
  *first = *second = KSRange{0, 0};
  if (bEnd <= a.location || b.location >= aEnd) return;  // b misses a
  if (b.location <= a.location) {                        // b covers a's start
    *first = fromTo(bEnd, std::max(aEnd, bEnd));
    return;
  }
  *first = fromTo(a.location, b.location);
  if (bEnd < aEnd) *second = fromTo(bEnd, aEnd);  // b strictly inside a
}

KSString* KSStringFromRange(KSRange range) { return ks::format("{%u, %u}", range.location, range.length); }

KSRange KSRangeFromString(KSString* text) {
  uint32_t length = ks::send<uint32_t>(text, ks::sel<"length">());
  char onStack[1024];
  char* buffer = length < sizeof onStack ? onStack : static_cast<char*>(malloc(size_t(length) + 1));
  // Only digits, signs and the base prefixes matter; other characters just
  // have to be something that is none of those.
  for (uint32_t i = 0; i < length; i++) {
    unichar c = ks::send<unichar>(text, ks::sel<"characterAtIndex:">(), i);
    buffer[i] = c < 0x80 && c != 0 ? static_cast<char>(c) : ' ';
  }
  buffer[length] = '\0';
  const char* p = skipToNumber(buffer);
  KSRange range;
  range.location = _KSCStringToUnsignedLong(p, &p);
  range.length = _KSCStringToUnsignedLong(skipToNumber(p), nullptr);
  if (buffer != onStack) free(buffer);
  return range;
}

}  // extern "C"
