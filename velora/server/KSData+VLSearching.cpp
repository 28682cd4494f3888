// The category VLSearching of KSData and KSMutableData: byte searches,
// splitting at a separator, the two subdata ends and the two appends the
// multipart reader builds on, with the range helpers of VLByteSearch.h.
// Every search checks its range against the bytes before touching them.
#include <cctype>
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSRaise.h"
#include "velora/server/VLByteSearch.h"

extern "C" {

BOOL KSRangeFound(KSRange range) { return range.length != 0; }

KSRange KSRangeRest(KSRange range, uint32_t total) {
  uint64_t end = ks::rangeEnd(range);
  if (end >= total) return KSMakeRange(total, 0);
  return KSMakeRange(static_cast<uint32_t>(end), static_cast<uint32_t>(total - end));
}

KSRange KSRangeAll(KSData* data) { return KSMakeRange(0, data ? data->length() : 0); }

uint32_t KSRangeBegin(KSRange range) { return range.location; }

int memcasecmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < count; i++) {
    // ASCII letters only, whatever the locale says of other bytes.
    int cx = x[i] >= 'A' && x[i] <= 'Z' ? x[i] + ('a' - 'A') : x[i];
    int cy = y[i] >= 'A' && y[i] <= 'Z' ? y[i] + ('a' - 'A') : y[i];
    if (cx != cy) return cx - cy;
  }
  return 0;
}
}

namespace {

using Data = KSData;

KSRange notFound() { return KSMakeRange(KSNotFound, 0); }

KSRange rangeOfBytes(Data* self, SEL cmd, const void* pattern, uint32_t length, uint32_t options, KSRange range) {
  uint32_t total = self->length();
  if (!ks::rangeWithin(range, total))
    ks::raise(KSRangeException, "%s %s:Out of bounds", reinterpret_cast<id>(self)->isa->name, sel_getName(cmd));
  if (length == 0 || range.length < length) return notFound();
  const auto* bytes = static_cast<const unsigned char*>(self->bytes());
  uint32_t first = range.location;
  uint32_t last = options & VLAnchoredSearch ? first : range.location + range.length - length;
  bool blind = options & VLCaseInsensitiveSearch;
  auto matches = [&](uint32_t at) {
    return blind ? memcasecmp(bytes + at, pattern, length) == 0 : std::memcmp(bytes + at, pattern, length) == 0;
  };
  if (options & VLBackwardsSearch) {
    for (uint32_t at = last + 1; at-- > first;)
      if (matches(at)) return KSMakeRange(at, length);
  } else {
    if (!blind && !(options & VLAnchoredSearch)) {
      // The common case goes through the C library's search.
      const void* hit = memmem(bytes + first, range.length, pattern, length);
      return hit ? KSMakeRange(static_cast<uint32_t>(static_cast<const unsigned char*>(hit) - bytes), length)
                 : notFound();
    }
    for (uint32_t at = first; at <= last; at++)
      if (matches(at)) return KSMakeRange(at, length);
  }
  return notFound();
}

KSRange rangeOfCStringOptionsRange(Data* self, SEL, const char* text, uint32_t options, KSRange range) {
  return self->rangeOfBytes_length_options_range(text, static_cast<uint32_t>(std::strlen(text)), options, range);
}
KSRange rangeOfCStringOptions(Data* self, SEL, const char* text, uint32_t options) {
  return self->rangeOfCString_options_range(text, options, KSRangeAll(self));
}
KSRange rangeOfCString(Data* self, SEL, const char* text) { return self->rangeOfCString_options(text, 0); }

KSRange rangeOfDataOptionsRange(Data* self, SEL, Data* pattern, uint32_t options, KSRange range) {
  return self->rangeOfBytes_length_options_range(pattern->bytes(), pattern->length(), options, range);
}
KSRange rangeOfDataOptions(Data* self, SEL, Data* pattern, uint32_t options) {
  return self->rangeOfData_options_range(pattern, options, KSRangeAll(self));
}
KSRange rangeOfData(Data* self, SEL, Data* pattern) { return self->rangeOfData_options(pattern, 0); }

Data* subdataToIndex(Data* self, SEL, uint32_t index) { return self->subdataWithRange(KSMakeRange(0, index)); }
Data* subdataFromIndex(Data* self, SEL, uint32_t index) {
  uint32_t total = self->length();
  return self->subdataWithRange(KSMakeRange(index, index <= total ? total - index : 0));
}

KSArray* componentsSeparatedByData(Data* self, SEL, Data* separator) {
  KSMutableArray* pieces = KSMutableArray::class_()->array();
  uint32_t total = self->length(), at = 0;
  while (at < total) {
    KSRange found = self->rangeOfData_options_range(separator, 0, KSMakeRange(at, total - at));
    if (!KSRangeFound(found)) break;
    pieces->addObject(self->subdataWithRange(KSMakeRange(at, found.location - at)));
    at = found.location + found.length;
  }
  if (at < total) pieces->addObject(self->subdataFromIndex(at));
  return pieces;
}

void appendCString(KSMutableData* self, SEL, const char* text) {
  self->appendBytes_length(text, static_cast<uint32_t>(std::strlen(text)));
}
void appendByte(KSMutableData* self, SEL, char byte) { self->appendBytes_length(&byte, 1); }

}  // namespace

KS_REGISTER_CATEGORY(KSData, VLSearching,
                     {ks::method<subdataToIndex>("subdataToIndex:"), ks::method<subdataFromIndex>("subdataFromIndex:"),
                      ks::method<rangeOfCString>("rangeOfCString:"),
                      ks::method<rangeOfCStringOptions>("rangeOfCString:options:"),
                      ks::method<rangeOfCStringOptionsRange>("rangeOfCString:options:range:"),
                      ks::method<rangeOfData>("rangeOfData:"), ks::method<rangeOfDataOptions>("rangeOfData:options:"),
                      ks::method<rangeOfDataOptionsRange>("rangeOfData:options:range:"),
                      ks::method<rangeOfBytes>("rangeOfBytes:length:options:range:"),
                      ks::method<componentsSeparatedByData>("componentsSeparatedByData:")});
KS_REGISTER_CATEGORY(KSMutableData, VLSearching,
                     {ks::method<appendCString>("appendCString:"), ks::method<appendByte>("appendByte:")});
