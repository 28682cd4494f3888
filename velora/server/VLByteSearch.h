// Byte searches over data: the range helpers and the case-blind byte
// comparison that the multipart reader splits bodies with. The searches
// themselves are KSData operations (category VLSearching, declared in
// keelson/collections/KSData.h); their options are the flags below.
#pragma once

#include <cstddef>

#include "keelson/objects/KSRange.h"

struct KSData;

// Search options, combinable.
enum : uint32_t {
  VLCaseInsensitiveSearch = 1,  // letters compare without case
  VLBackwardsSearch = 4,        // the last match wins
  VLAnchoredSearch = 8,         // only the range's start is tried
};

extern "C" {
// Whether the range's length is not 0 (what a search answers when it found something).
BOOL KSRangeFound(KSRange range);
// From the end of range up to total.
KSRange KSRangeRest(KSRange range, uint32_t total);
// Location 0 and the data's length.
KSRange KSRangeAll(KSData* data);
uint32_t KSRangeBegin(KSRange range);
// 0 when the count bytes are equal ignoring the case of ASCII letters, else
// the difference of the first differing pair, both lowered.
int memcasecmp(const void* a, const void* b, size_t count);
}
