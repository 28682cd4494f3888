// The compact form of a character set: building it from a bitmap and back,
// counting, membership and the debugging texts. Every struct here is made
// by KSMakeSetStructFromBitmap (or copied from one), so its counts always
// match the words allocated after the header.
#include "keelson/text/KSSetStruct.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "keelson/text/KSCharacterSet.h"

namespace {

bool bitOf(const uint8_t* bits, uint32_t c) { return (bits[c >> 3] >> (c & 7)) & 1; }

uint32_t* wordsOf(KSSetStruct* set) { return reinterpret_cast<uint32_t*>(set); }

uint32_t wordCount(const uint32_t* w) {
  return KSSetHeaderWords + w[KSSetSinglesCountWord] + 2 * w[KSSetRangesCountWord];
}

// Room for one word more than the struct uses.
KSSetStruct* allocate(uint32_t words, KSZone* zone) {
  return reinterpret_cast<KSSetStruct*>(KSZoneCalloc(zone, words + 1, sizeof(uint32_t)));
}

// Up to 9 entries linearly, above that by bisection; entries are stride
// words apart and sorted on their first word.
template <uint32_t Stride>
const uint32_t* lastAtMost(const uint32_t* entries, uint32_t n, uint32_t c) {
  if (n <= 9) {
    const uint32_t* found = nullptr;
    for (uint32_t i = 0; i < n && entries[i * Stride] <= c; i++) found = entries + i * Stride;
    return found;
  }
  uint32_t lo = 0, hi = n;  // entries below lo start at or before c
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (entries[mid * Stride] <= c) lo = mid + 1;
    else hi = mid;
  }
  return lo ? entries + (lo - 1) * Stride : nullptr;
}

}  // namespace

uint8_t* KSMakeSetBitmapFromSet(const KSSetStruct* set) {
  auto* bits = static_cast<uint8_t*>(KSZoneCalloc(nullptr, 1, KSCharacterSetBitmapSize));
  if (!set) return bits;
  const uint32_t* w = KSSetStructWords(set);
  const uint32_t *singles = w + KSSetHeaderWords, *ranges = singles + w[KSSetSinglesCountWord];
  auto add = [bits](uint32_t c) { bits[c >> 3] = uint8_t(bits[c >> 3] | (1u << (c & 7))); };
  for (uint32_t i = 0; i < w[KSSetSinglesCountWord]; i++) add(singles[i]);
  for (uint32_t i = 0; i < w[KSSetRangesCountWord]; i++)
    for (uint32_t c = ranges[2 * i]; c <= ranges[2 * i + 1]; c++) add(c);
  return bits;
}

KSSetStruct* KSMakeSetStructFromBitmap(const uint8_t* bits) {
  // First the runs are counted, then written into a struct of that size.
  struct Run {
    uint32_t first, last;
  };
  auto forEachRun = [bits](auto&& visit) {
    for (uint32_t c = 0; c < 0x10000;) {
      if (!bits[c >> 3] && (c & 7) == 0) {
        c += 8;
        continue;
      }
      if (!bitOf(bits, c)) {
        c++;
        continue;
      }
      uint32_t first = c;
      while (c < 0x10000 && bitOf(bits, c)) c++;
      visit(Run{first, c - 1});
    }
  };
  uint32_t singlesCount = 0, rangesCount = 0;
  forEachRun([&](Run r) { r.first == r.last ? singlesCount++ : rangesCount++; });
  KSSetStruct* set = allocate(KSSetHeaderWords + singlesCount + 2 * rangesCount, nullptr);
  uint32_t* w = wordsOf(set);
  w[KSSetValidWord] = 1;
  w[KSSetSinglesCountWord] = singlesCount;
  w[KSSetRangesCountWord] = rangesCount;
  w[KSSetSingleMinWord] = 0x1FFFF;
  w[KSSetSingleMaxWord] = 0;
  uint32_t *single = w + KSSetHeaderWords, *range = single + singlesCount;
  auto mark = [w](uint32_t first, uint32_t last) {
    for (uint32_t block = first >> 10; block <= last >> 10; block++)
      w[KSSetSummaryWord + (block >> 5)] |= 1u << (block & 31);
  };
  forEachRun([&](Run r) {
    mark(r.first, r.last);
    if (r.first == r.last) {
      if (single == w + KSSetHeaderWords) w[KSSetSingleMinWord] = r.first;
      w[KSSetSingleMaxWord] = r.first;
      *single++ = r.first;
    } else {
      *range++ = r.first;
      *range++ = r.last;
    }
  });
  return set;
}

KSSetStruct* KSMakeEmptySetStruct(void) {
  KSSetStruct* set = allocate(KSSetHeaderWords, nullptr);
  uint32_t* w = wordsOf(set);
  w[KSSetValidWord] = 1;
  w[KSSetSingleMinWord] = 0xFFFF;
  return set;
}

KSSetStruct* KSCopySetStructFromZone(const KSSetStruct* set, KSZone* zone) {
  if (!set) return nullptr;
  uint32_t words = wordCount(KSSetStructWords(set));
  KSSetStruct* copy = allocate(words, zone);
  memcpy(copy, set, words * sizeof(uint32_t));
  return copy;
}

void KSFreeSetStruct(KSSetStruct* set) { KSZoneFree(nullptr, set); }

uint32_t _countMembersOfBitmap(const uint8_t* bits, uint32_t bytes) {
  if (!bits) return 0;
  uint32_t n = 0, i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    memcpy(&word, bits + i, 8);
    n += uint32_t(std::popcount(word));
  }
  for (; i < bytes; i++) n += uint32_t(std::popcount(bits[i]));
  return n;
}

uint32_t _countMembersOfSetStruct(const KSSetStruct* set) {
  if (!set) return 0;
  const uint32_t* w = KSSetStructWords(set);
  const uint32_t* ranges = w + KSSetHeaderWords + w[KSSetSinglesCountWord];
  uint32_t n = w[KSSetSinglesCountWord];
  for (uint32_t i = 0; i < w[KSSetRangesCountWord]; i++) n += ranges[2 * i + 1] - ranges[2 * i] + 1;
  return n;
}

bool KSSetStructHasMember(const KSSetStruct* set, uint16_t c) {
  const uint32_t* w = KSSetStructWords(set);
  if (w[KSSetValidWord] != 1) return false;
  if (!((w[KSSetSummaryWord + (c >> 15)] >> ((c >> 10) & 31)) & 1)) return false;
  uint32_t singlesCount = w[KSSetSinglesCountWord];
  const uint32_t* singles = w + KSSetHeaderWords;
  if (c >= w[KSSetSingleMinWord] && c <= w[KSSetSingleMaxWord]) {
    const uint32_t* single = lastAtMost<1>(singles, singlesCount, c);
    if (single && *single == c) return true;
  }
  const uint32_t* range = lastAtMost<2>(singles + singlesCount, w[KSSetRangesCountWord], c);
  return range && c <= range[1];
}

int chcompar(const void* a, const void* b) {
  uint16_t x, y;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  return int(x) - int(y);
}

KSString* KSDumpSetStruct(const KSSetStruct* set) {
  if (!set) return KSString::class_()->stringWithCString("<NIL>");
  const uint32_t* w = KSSetStructWords(set);
  uint32_t singlesCount = w[KSSetSinglesCountWord], rangesCount = w[KSSetRangesCountWord];
  const uint32_t* singles = w + KSSetHeaderWords;
  auto list = [](const uint32_t* v, uint32_t n) {
    std::string out;
    for (uint32_t i = 0; i < n; i++) out += (i ? ", " : "") + std::to_string(int32_t(v[i]));
    return out;
  };
  std::string text = "{\n\tnsingles = " + std::to_string(int32_t(singlesCount)) + ";\n\tnranges = " +
                     std::to_string(int32_t(rangesCount)) + ";\n\tsingmin = " +
                     std::to_string(int32_t(w[KSSetSingleMinWord])) + ";\n\tsingmax = " +
                     std::to_string(int32_t(w[KSSetSingleMaxWord])) + ";\n\tsingles = ( " +
                     list(singles, singlesCount) + " );\n\tranges = ( " +
                     list(singles + singlesCount, 2 * rangesCount) + " );\n}\n";
  return KSString::class_()->stringWithCString(text.c_str());
}

// A 256 x 256 one-bit image, one row of 32 bytes per 256 characters; the
// image operator paints 0 black, so members are complemented to show dark,
// and its bits run from the most significant, so each byte is reversed.
KSString* KSDumpSetBitmap(const uint8_t* bits) {
  if (!bits) return KSString::class_()->stringWithCString("<NIL>");
  std::string text = "10 10 translate\n256 256 scale\n256 256 1 [256 0 0 -256 0 256]\n{<";
  char hex[3];
  for (uint32_t i = 0; i < KSCharacterSetBitmapSize; i++) {
    uint8_t b = bits[i], reversed = 0;
    for (int k = 0; k < 8; k++) reversed = uint8_t(reversed | (((b >> k) & 1) << (7 - k)));
    snprintf(hex, sizeof hex, "%02X", unsigned(uint8_t(~reversed)));
    text += hex;
    if (i % 32 == 31) text += '\n';
  }
  text += ">} image\nshowpage\n";
  return KSString::class_()->stringWithCString(text.c_str());
}
