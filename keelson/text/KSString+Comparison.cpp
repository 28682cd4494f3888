// Comparison, searching, splitting, prefixes and hashing of any string, written only
// against the primitives. Every walk reads the receiver and the argument
// through windows of at most 32 characters, so no subclass is ever asked
// for more at a time and nothing proportional to the receiver is allocated.
// A literal search between two strings that hand out their bytes, one a
// character, compares those bytes instead.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSByteHash.h"
#include "keelson/text/KSCaseMapping.h"
#include "keelson/text/KSCompareUnits.h"
#include "keelson/text/KSString+Creation.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t kWindow = 32;
constexpr KSRange kNotFound{KSNotFound, 0};

// Up to 32 characters of a string starting at a location.
struct Window {
  unichar chars[kWindow];
  uint32_t start = 0;
  uint32_t count = 0;

  // Fills the window from location with what is left before end, at most 32.
  uint32_t fill(KSString* string, uint32_t location, uint32_t end) {
    start = location;
    count = std::min(kWindow, end - location);
    if (count) string->getCharacters_range(chars, KSMakeRange(location, count));
    return count;
  }
};

// The fold a case-insensitive search applies to pattern and receiver alike:
// ASCII capitals to small letters, other characters to the first character
// of their lower-case mapping.
unichar foldForSearch(unichar c) {
  if (c <= 0x7F) return (c >= 'A' && c <= 'Z') ? static_cast<unichar>(c + 0x20) : c;
  unichar lower[3];
  KSConvertToLower(c, lower, 0);
  return lower[0];
}

using ks::bytehash::asciiByteHash;
constexpr const auto& kPowersOf257 = ks::bytehash::powersOf257;

// The string hash: h = n, then h = h + (h << 8) + c for each of at most 16
// characters (all of a short string, else the first and the last eight),
// then h + (h << (n % 32)). The chain is h * 257 + c, so over k characters
// it equals n * 257^k plus each character times 257 to the number of
// characters after it: independent products the processor does side by
// side, where the chain waits on each step.
template <class Unit, class Widen>
uint32_t hashUnits(const Unit* units, uint32_t n, Widen widen) {
  uint32_t h;
  if (n <= 16) {
    h = n * kPowersOf257[n];
    for (uint32_t i = 0; i < n; i++) h += widen(units[i]) * kPowersOf257[n - 1 - i];
  } else {
    h = n * kPowersOf257[16];
    const Unit* last = units + n - 8;
    for (uint32_t i = 0; i < 8; i++) h += widen(units[i]) * kPowersOf257[15 - i] + widen(last[i]) * kPowersOf257[7 - i];
  }
  return h + (h << (n % 32));
}

using ks::compareunits::asIs;
using ks::compareunits::widenByte;

// The byte hash of bytes some of which widen to other characters; apart,
// so that the ASCII path keeps its few registers.
[[gnu::noinline]] uint32_t widenedByteHash(const char* bytes, uint32_t n) { return hashUnits(bytes, n, widenByte); }

// ---- Equality and hashing.

BOOL isEqual(KSString* self, SEL, id object) {
  if (self == object) return YES;
  if (!object || !ks::rootFace(object)->isKindOfClass(KSString::class_())) return NO;
  // Unchecked: the object said it is a string, and a proxy standing for one
  // says so without being one.
  return self->isEqualToString(ks::asUnchecked<KSString>(object));
}

BOOL isEqualToString(KSString* self, SEL, KSString* other) {
  if (self == other) return YES;
  if (!other) return NO;
  // Strings of different lengths never compare equal; skip the walk.
  uint32_t n = self->length();
  if (other->length() != n) return NO;
  return self->compare_options_range(other, 0, KSMakeRange(0, n)) == KSOrderedSame;
}

uint32_t hash(KSString* self, SEL) { return KSHashString(self); }

// ---- Comparison.

KSComparisonResult compareOptionsRange(KSString* self, SEL _cmd, KSString* other, KSStringCompareOptions options,
                                       KSRange range) {
  if (!ks::rangeWithin(range, self->length())) ks::raiseOutOfBounds(self, _cmd);
  uint32_t a = range.location, aEnd = range.location + range.length;
  uint32_t b = 0, bEnd = other->length();
  Window wa, wb;
  for (;;) {
    uint32_t na = wa.fill(self, a, aEnd), nb = wb.fill(other, b, bEnd);
    if (na == 0 && nb == 0) return KSOrderedSame;
    // A side that runs short inside a piece has ended: the length rule then
    // decides for the whole strings too.
    KSComparisonResult r = KSCompareCharacters(wa.chars, wb.chars, na, nb, options);
    if (r != KSOrderedSame) return r;
    a += na;
    b += nb;
  }
}

KSComparisonResult compareOptions(KSString* self, SEL, KSString* other, KSStringCompareOptions options) {
  return self->compare_options_range(other, options, KSMakeRange(0, self->length()));
}

KSComparisonResult compare(KSString* self, SEL, KSString* other) {
  return self->compare_options_range(other, 0, KSMakeRange(0, self->length()));
}

KSComparisonResult caseInsensitiveCompare(KSString* self, SEL, KSString* other) {
  return self->compare_options_range(other, KSCaseInsensitiveSearch, KSMakeRange(0, self->length()));
}

KSComparisonResult compareOptionsRangeLocale(KSString* self, SEL, KSString* other, KSStringCompareOptions options,
                                             KSRange range, id locale) {
  if (locale) return KSCompareStringsWithLocale(self, other, options, range, locale);
  return self->compare_options_range(other, options, range);
}

KSComparisonResult localizedCompare(KSString* self, SEL, KSString* other) {
  return self->compare_options_range_locale(other, 0, KSMakeRange(0, self->length()), ks::userLocale());
}

KSComparisonResult localizedCaseInsensitiveCompare(KSString* self, SEL, KSString* other) {
  return self->compare_options_range_locale(other, KSCaseInsensitiveSearch, KSMakeRange(0, self->length()),
                                            ks::userLocale());
}

// ---- Searching.

// The receiver's characters as a search reads them: the window is moved
// only when an index leaves it, and then re-centred on that index, held
// inside the searched range's end.
struct SearchWindow : Window {
  KSString* string;
  uint32_t rangeEnd;

  unichar at(uint32_t index) {
    if (index < start || index - start >= count) {
      uint32_t from;
      if (index <= 15)
        from = 0;
      else if (index >= rangeEnd - 16)
        from = rangeEnd > kWindow ? rangeEnd - kWindow : 0;
      else
        from = index - 16;
      fill(string, from, rangeEnd);
    }
    return chars[index - start];
  }
};

struct ZoneFree {
  void operator()(unichar* block) const { KSZoneFree(nullptr, block); }
};

// The bytes of a string held one byte a character, else null.
const char* bytesOf(KSString* string, uint32_t length) {
  const char* bytes = string->_fastCStringContents();
  return bytes && string->cStringLength() == length ? bytes : nullptr;
}

// A literal search of a pattern in a receiver both held one byte a
// character (of the one C string encoding, so equal characters are equal
// bytes): the bytes are compared where they lie, without windows.
KSRange searchBytes(const char* s, const char* p, uint32_t m, KSRange range, bool backwards, bool anchored) {
  uint32_t first = range.location, last = range.location + range.length - m;
  if (anchored) {
    uint32_t at = backwards ? last : first;
    return memcmp(s + at, p, m) == 0 ? KSMakeRange(at, m) : kNotFound;
  }
  if (backwards) {
    for (uint32_t at = last + 1; at-- > first;)
      if (s[at] == p[0] && memcmp(s + at + 1, p + 1, m - 1) == 0) return KSMakeRange(at, m);
    return kNotFound;
  }
  for (const char* at = s + first; at <= s + last;) {
    at = static_cast<const char*>(memchr(at, p[0], size_t(s + last - at) + 1));
    if (!at) break;
    if (memcmp(at + 1, p + 1, m - 1) == 0) return KSMakeRange(uint32_t(at - s), m);
    at++;
  }
  return kNotFound;
}

KSRange rangeOfStringOptionsRange(KSString* self, SEL _cmd, KSString* pattern, KSStringCompareOptions options,
                                  KSRange range) {
  uint32_t length = self->length();
  if (!ks::rangeWithin(range, length)) ks::raiseOutOfBounds(self, _cmd);
  uint32_t m = pattern->length();
  if (range.length == 0 || m == 0 || range.length < m) return kNotFound;
  if (!(options & KSCaseInsensitiveSearch)) {
    const char* s = bytesOf(self, length);
    const char* p = s ? bytesOf(pattern, m) : nullptr;
    if (p) return searchBytes(s, p, m, range, options & KSBackwardsSearch, options & KSAnchoredSearch);
  }

  // The pattern, whole: short ones on the stack.
  unichar onStack[100];
  std::unique_ptr<unichar, ZoneFree> onHeap;
  unichar* p = onStack;
  if (m > 100) {
    onHeap.reset(static_cast<unichar*>(KSZoneMalloc(nullptr, 2 * static_cast<size_t>(m))));
    p = onHeap.get();
  }
  for (uint32_t at = 0; at < m; at += kWindow)
    pattern->getCharacters_range(p + at, KSMakeRange(at, std::min(kWindow, m - at)));
  bool fold = options & KSCaseInsensitiveSearch;
  if (fold)
    for (uint32_t i = 0; i < m; i++) p[i] = foldForSearch(p[i]);

  SearchWindow w;
  w.string = self;
  w.rangeEnd = range.location + range.length;
  uint32_t first = range.location, last = w.rangeEnd - m;
  bool backwards = options & KSBackwardsSearch;
  bool anchored = options & KSAnchoredSearch;
  uint32_t candidate = backwards ? last : first;
  for (;;) {
    uint32_t k = 0;
    for (; k < m; k++) {
      unichar c = w.at(candidate + k);
      if (fold) c = foldForSearch(c);
      if (c != p[k]) break;
    }
    if (k == m) return KSMakeRange(candidate, m);
    if (anchored) return kNotFound;
    if (backwards) {
      if (candidate == first) return kNotFound;
      candidate--;
    } else {
      if (candidate == last) return kNotFound;
      candidate++;
    }
  }
}

KSRange rangeOfStringOptions(KSString* self, SEL, KSString* pattern, KSStringCompareOptions options) {
  return self->rangeOfString_options_range(pattern, options, KSMakeRange(0, self->length()));
}

KSRange rangeOfString(KSString* self, SEL, KSString* pattern) {
  return self->rangeOfString_options_range(pattern, 0, KSMakeRange(0, self->length()));
}

KSArray* componentsSeparatedByString(KSString* self, SEL, KSString* separator) {
  uint32_t length = self->length();
  KSRange found = self->rangeOfString_options_range(separator, 0, KSMakeRange(0, length));
  if (found.location == KSNotFound) return KSArray::class_()->arrayWithObject(self);
  KSMutableArray* pieces = KSMutableArray::class_()->array();
  KSZone* zone = self->zone();
  uint32_t start = 0;
  auto add = [&](uint32_t end) {
    KSString* piece = self->_newSubstringWithRange_zone(KSMakeRange(start, end - start), zone);
    pieces->addObject(piece);
    piece->release();
  };
  while (found.location != KSNotFound) {
    add(found.location);
    start = found.location + found.length;
    found = self->rangeOfString_options_range(separator, 0, KSMakeRange(start, length - start));
  }
  add(length);
  return pieces;
}

BOOL hasPrefix(KSString* self, SEL, KSString* prefix) {
  return self->rangeOfString_options_range(prefix, KSAnchoredSearch, KSMakeRange(0, self->length())).location !=
         KSNotFound;
}

BOOL hasSuffix(KSString* self, SEL, KSString* suffix) {
  return self->rangeOfString_options_range(suffix, KSAnchoredSearch | KSBackwardsSearch,
                                           KSMakeRange(0, self->length()))
             .location != KSNotFound;
}

}  // namespace

extern "C" {

uint32_t KSHashCharacters(const unichar* characters, uint32_t count) { return hashUnits(characters, count, asIs); }

uint32_t KSHashCString(const char* bytes, uint32_t count) {
  uint32_t h;
  if (asciiByteHash(bytes, count, &h)) return h;
  return widenedByteHash(bytes, count);
}

uint32_t KSHashString(KSString* string) {
  uint32_t n = string->length();
  unichar chars[16];
  if (n <= 16) {
    if (n) string->getCharacters_range(chars, KSMakeRange(0, n));
    return hashUnits(chars, n, asIs);
  }
  // Only the first and the last eight characters take part.
  unichar ends[16];
  string->getCharacters_range(ends, KSMakeRange(0, 8));
  string->getCharacters_range(ends + 8, KSMakeRange(n - 8, 8));
  uint32_t h = n * kPowersOf257[16];
  for (uint32_t i = 0; i < 16; i++) h += ends[i] * kPowersOf257[15 - i];
  return h + (h << (n % 32));
}

KSComparisonResult KSCompareCharacters(const unichar* a, const unichar* b, uint32_t countA, uint32_t countB,
                                       KSStringCompareOptions options) {
  return ks::compareunits::compareCharacters(a, b, countA, countB, options);
}

KSComparisonResult KSCompareCString(const char* a, const char* b, uint32_t countA, uint32_t countB,
                                    KSStringCompareOptions options) {
  return ks::compareunits::compareCString(a, b, countA, countB, options);
}

KSComparisonResult KSCompareCStringWithCharacters(const char* a, const unichar* b, uint32_t countA, uint32_t countB,
                                                  KSStringCompareOptions options) {
  return ks::compareunits::compareCStringWithCharacters(a, b, countA, countB, options);
}

}  // extern "C"

KS_REGISTER_CATEGORY(KSString, Comparison,
                     {
                         ks::method<isEqual>("isEqual:"),
                         ks::method<isEqualToString>("isEqualToString:"),
                         ks::method<hash>("hash"),
                         ks::method<compare>("compare:"),
                         ks::method<caseInsensitiveCompare>("caseInsensitiveCompare:"),
                         ks::method<compareOptions>("compare:options:"),
                         ks::method<compareOptionsRange>("compare:options:range:"),
                         ks::method<compareOptionsRangeLocale>("compare:options:range:locale:"),
                         ks::method<localizedCompare>("localizedCompare:"),
                         ks::method<localizedCaseInsensitiveCompare>("localizedCaseInsensitiveCompare:"),
                         ks::method<rangeOfString>("rangeOfString:"),
                         ks::method<rangeOfStringOptions>("rangeOfString:options:"),
                         ks::method<rangeOfStringOptionsRange>("rangeOfString:options:range:"),
                         ks::method<componentsSeparatedByString>("componentsSeparatedByString:"),
                         ks::method<hasPrefix>("hasPrefix:"),
                         ks::method<hasSuffix>("hasSuffix:"),
                     });
