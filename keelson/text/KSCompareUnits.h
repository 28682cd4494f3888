// The ordering of two runs of characters held as 8-bit bytes of the
// internal encoding or as 16-bit characters, inline, so that the concrete
// strings' comparisons reach the walk over their storage without a call
// in between. KSCompareCharacters, KSCompareCString and
// KSCompareCStringWithCharacters are these same functions out of line.
#pragma once

#include <algorithm>

#include "keelson/text/KSFirstDifference.h"
#include "keelson/text/KSString.h"

namespace ks::compareunits {

// Folding for a case-insensitive ordering: ASCII small letters to capitals.
inline unichar foldForCompare(unichar c) { return (c >= 'a' && c <= 'z') ? static_cast<unichar>(c - 0x20) : c; }

// The first position from `from` on, below n, where a and b hold different
// units; n when there is none. Equal units are equal characters whatever
// the widening and folding, so only differences need a closer look.
template <class Unit>
uint32_t firstDifference(const Unit* a, const Unit* b, uint32_t from, uint32_t n) {
  if (from >= n) return n;
  return from + ks::firstDifferentByte(a + from, b + from, (n - from) * sizeof(Unit)) / sizeof(Unit);
}

// 8-bit bytes against characters: equal ASCII bytes are equal characters;
// any other byte gets the closer look.
inline uint32_t firstDifference(const char* a, const unichar* b, uint32_t from, uint32_t n) {
  if (from >= n) return n;
  return from + ks::firstDifferentWidened(a + from, b + from, n - from);
}

// Function objects rather than functions, so that the walks inline them.
inline constexpr auto asIs = [](unichar c) { return c; };
inline constexpr auto widenByte = [](char byte) { return ks::widenInternalByte(static_cast<unsigned char>(byte)); };

// Walks to the first differing unit and decides there; equal units
// (folded or not) send it on. Always inlined: left to itself the compiler
// keeps one out-of-line copy per width, a call and a frame per comparison.
template <class UnitA, class UnitB, class WidenA, class WidenB>
[[gnu::always_inline]] inline KSComparisonResult compareUnits(const UnitA* a, const UnitB* b, uint32_t countA, uint32_t countB,
                                KSStringCompareOptions options, WidenA widenA, WidenB widenB) {
  uint32_t n = std::min(countA, countB);
  bool fold = options & KSCaseInsensitiveSearch;
  for (uint32_t i = 0; (i = firstDifference(a, b, i, n)) < n; i++) {
    unichar ca = widenA(a[i]), cb = widenB(b[i]);
    if (fold) {
      ca = foldForCompare(ca);
      cb = foldForCompare(cb);
    }
    if (ca != cb) return ca < cb ? KSOrderedAscending : KSOrderedDescending;
  }
  if (countA == countB) return KSOrderedSame;
  return countA < countB ? KSOrderedAscending : KSOrderedDescending;
}

inline KSComparisonResult compareCharacters(const unichar* a, const unichar* b, uint32_t countA, uint32_t countB,
                                            KSStringCompareOptions options) {
  return compareUnits(a, b, countA, countB, options, asIs, asIs);
}

inline KSComparisonResult compareCString(const char* a, const char* b, uint32_t countA, uint32_t countB,
                                         KSStringCompareOptions options) {
  return compareUnits(a, b, countA, countB, options, widenByte, widenByte);
}

inline KSComparisonResult compareCStringWithCharacters(const char* a, const unichar* b, uint32_t countA,
                                                       uint32_t countB, KSStringCompareOptions options) {
  return compareUnits(a, b, countA, countB, options, widenByte, asIs);
}

}  // namespace ks::compareunits
