// The collation tables of the locale comparison (KSCompareStringsWithLocale):
// constant data that the build makes from the default collation element
// table (keelson/text/tools/gen_collation_tables.py writes the definitions
// into the build tree).
#pragma once

#include <cstdint>

typedef uint16_t unichar;

namespace ks::collation {

// A run of characters with collation data; base is the number of keys of
// the runs before it, so a character's key is base + (character - first).
struct KeyRange {
  unichar first;
  unichar last;
  uint16_t base;
};

// Class 0: ordinary, compared by its weights; 1: ignorable unless nothing
// else decides; negative: no collation data; 2 or more: expands, from entry
// class - 2 of the expansion table. Secondary 32 is unaccented, tertiary 2
// lower case and 8 upper case.
struct Entry {
  int16_t klass;
  int16_t primary;
  int16_t secondary;
  int16_t tertiary;
};

// count 1 to 4: the expansion is characters[0, count); negative: all four
// are used and the expansion goes on in entry -count.
struct Expansion {
  int16_t count;
  unichar characters[4];
};

constexpr uint32_t kKeyRangeCount = 33;
constexpr uint32_t kKeyCount = 7772;
constexpr int32_t kNoKey = -1;
// No expansion is longer; the generator refuses a table with a longer one.
constexpr uint32_t kLongestExpansion = 32;

extern const KeyRange kKeyRanges[kKeyRangeCount];
extern const Entry kBaseTable[kKeyCount];
extern const uint32_t kExpansionCount;
extern const Expansion kExpansionTable[];

// The key of c, or kNoKey: a walk over the runs, which are in ascending order.
inline int32_t keyOf(unichar c) {
  for (const KeyRange& range : kKeyRanges) {
    if (c < range.first) return kNoKey;
    if (c <= range.last) return range.base + (c - range.first);
  }
  return kNoKey;
}

}  // namespace ks::collation
