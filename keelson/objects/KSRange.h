// KSRange: a run of consecutive indices, a location and a length, both
// unsigned 32-bit, passed by value to every operation that works on part of
// its receiver, and the functions that combine ranges. A range's end,
// location + length, can pass 2^32; every function here and every range
// check computes it in 64 bits, so a large location never wraps back to
// look like a small one.
#pragma once

#include <cstdint>

#include "runtime/obrt_encoding.h"

struct KSString;

// The index searches answer when they find nothing; a range standing for
// nothing found has this location and length 0.
enum : uint32_t { KSNotFound = 0x7FFFFFFF };

struct KSRange {
  uint32_t location;
  uint32_t length;
};
KS_ENCODE_STRUCT(KSRange, "{_KSRange=II}");

// A growable array of ranges, used through the scripting library's C
// functions (lexorin/KSRangeArray.h); declared here so that the string
// operations filling one can name it.
struct KSRangeArray {
  KSRange* ranges;
  uint32_t count;
  uint32_t capacity;
};
KS_ENCODE_STRUCT(KSRangeArray, "{_KSRangeArray=^{_KSRange=II}II}");

inline KSRange KSMakeRange(uint32_t location, uint32_t length) { return KSRange{location, length}; }

namespace ks {

// The end of range, exact.
inline uint64_t rangeEnd(KSRange range) { return uint64_t(range.location) + range.length; }

// Whether range lies within the first count indices.
inline bool rangeWithin(KSRange range, uint32_t count) { return rangeEnd(range) <= count; }

}  // namespace ks

extern "C" {

// From the smaller location to the larger end; empty ranges take part like
// any other. A union longer than 2^32-1 is cut to that length.
KSRange KSUnionRange(KSRange a, KSRange b);
// The indices in both, starting at whichever location lies in the other
// range; {0, 0} when neither does.
KSRange KSIntersectionRange(KSRange a, KSRange b);
// YES when the two share an index (touching ranges do not).
BOOL KSIntersectsRange(KSRange a, KSRange b);
// The parts of a not covered by b: *first is the part before b, or the part
// after it when b covers a's start; *second the part after b when b lies
// strictly inside a. Unused results are {0, 0}. Both are always written.
void KSSubtractRange(KSRange a, KSRange b, KSRange* first, KSRange* second);
// "{location, length}", autoreleased.
KSString* KSStringFromRange(KSRange range);
// The first two numbers in text (decimal, 0x hexadecimal or 0 octal), each
// found by skipping to the next digit or '+'; a missing number reads as 0.
KSRange KSRangeFromString(KSString* text);
}
