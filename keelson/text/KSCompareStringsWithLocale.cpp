// The comparison under a locale: three levels of weights (letter, accent,
// case) from the compiled-in collation tables, with expanding characters
// replaced by their letters as the walk meets them. Any locale selects the
// same order; the dictionary itself is not read.
#include <algorithm>

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSCollationTables.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::collation::Entry;

constexpr uint32_t kWindow = 32;

// One side of the walk. The characters are read through a window of at
// most 32, as every other walk over a string reads them; the string is
// copied (mutably) only once a character in it expands, and from then on
// the copy is what the walk reads.
struct Side {
  KSString* string;
  uint32_t position;
  uint32_t end;
  KSMutableString* copy = nil;
  unichar window[kWindow];
  uint32_t windowStart = 0;
  uint32_t windowCount = 0;

  Side(KSString* s, uint32_t from, uint32_t to) : string(s), position(from), end(to) {}

  unichar at(uint32_t index) {
    if (index - windowStart >= windowCount) {
      windowStart = index;
      windowCount = std::min(kWindow, end - index);
      string->getCharacters_range(window, KSMakeRange(index, windowCount));
    }
    return window[index - windowStart];
  }

  // Replaces the character at the current position by the expansion that
  // starts at entry first of the table.
  void expand(int32_t first) {
    unichar characters[ks::collation::kLongestExpansion];
    uint32_t count = 0;
    for (int32_t at = first;;) {
      const ks::collation::Expansion& entry = ks::collation::kExpansionTable[at];
      uint32_t used = entry.count > 0 ? static_cast<uint32_t>(entry.count) : 4;
      std::copy_n(entry.characters, used, characters + count);
      count += used;
      if (entry.count > 0) break;
      at = -entry.count;
    }
    if (!copy) {
      copy = KSMutableString::class_()->stringWithString(string);
      string = copy;
    }
    copy->replaceCharactersInRange_withCharacters_length(KSMakeRange(position, 1), characters, count);
    end += count - 1;
    windowCount = 0;
  }
};

// The entry of c, or null when c has no collation data.
const Entry* entryOf(unichar c) {
  int32_t key = ks::collation::keyOf(c);
  return key == ks::collation::kNoKey ? nullptr : &ks::collation::kBaseTable[key];
}

KSComparisonResult order(int32_t a, int32_t b) { return a < b ? KSOrderedAscending : KSOrderedDescending; }

void remember(KSComparisonResult& result, int32_t a, int32_t b) {
  if (a != b && result == KSOrderedSame) result = order(a, b);
}

}  // namespace

extern "C" KSComparisonResult KSCompareStringsWithLocale(KSString* stringA, KSString* stringB,
                                                        KSStringCompareOptions options, KSRange range, id) {
  // Checked before the walk, so that a range past the end raises whatever
  // the characters before it decide.
  if (!ks::rangeWithin(range, stringA->length())) ks::raiseOutOfBounds(stringA, ks::sel<"characterAtIndex:">());
  Side a(stringA, range.location, range.location + range.length);
  Side b(stringB, 0, stringB->length());
  bool caseInsensitive = options & KSCaseInsensitiveSearch;
  KSComparisonResult accent = KSOrderedSame, letterCase = KSOrderedSame, ignorable = KSOrderedSame;

  while (a.position < a.end && b.position < b.end) {
    unichar ca = a.at(a.position), cb = b.at(b.position);
    const Entry* ea = entryOf(ca);
    const Entry* eb = entryOf(cb);
    if (ea && ea->klass >= 2) {
      a.expand(ea->klass - 2);
      continue;
    }
    if (eb && eb->klass >= 2) {
      b.expand(eb->klass - 2);
      continue;
    }
    bool dataA = ea && ea->klass >= 0, dataB = eb && eb->klass >= 0;
    if (!dataA || !dataB) {
      if (dataA) return KSOrderedAscending;
      if (dataB) return KSOrderedDescending;
      if (ca != cb) return order(ca, cb);
      a.position++;
      b.position++;
      continue;
    }
    bool ordinary = ea->klass == 0 && eb->klass == 0;
    if (ea->primary != eb->primary) {
      if (ordinary) return order(ea->primary, eb->primary);
      remember(ignorable, ea->primary, eb->primary);
    }
    remember(ordinary ? accent : ignorable, ea->secondary, eb->secondary);
    if (!caseInsensitive) remember(ordinary ? letterCase : ignorable, ea->tertiary, eb->tertiary);
    // An ignorable character is passed over when the other side holds an
    // ordinary one here.
    if (ea->klass == eb->klass) {
      a.position++;
      b.position++;
    } else if (ea->klass == 1) {
      a.position++;
    } else {
      b.position++;
    }
  }

  if (a.position < a.end) return KSOrderedDescending;
  if (b.position < b.end) return KSOrderedAscending;
  if (accent != KSOrderedSame) return accent;
  if (letterCase != KSOrderedSame) return letterCase;
  uint32_t lengthA = a.end - range.location, lengthB = b.end;
  if (lengthA != lengthB) return lengthA < lengthB ? KSOrderedAscending : KSOrderedDescending;
  return ignorable;
}
