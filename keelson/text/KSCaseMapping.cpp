// The case mappings. The special cases (Turkish i, the sharp s, the Latin
// ligatures, and the three letters whose other case lies outside the first
// 256 characters) come first; then the Latin tables, whose entries are
// their own index wherever a character has no other case.
#include "keelson/text/KSCaseMapping.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "keelson/text/KSCharacterResources.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"

namespace {

constexpr bool isLatinSmall(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7); }
constexpr bool isLatinCapital(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }

// The simple case mappings of U+0000 to U+00FF. Two small letters have
// their capitals outside the range: U+00B5 (micro) capitalizes to U+039C
// and U+00FF to U+0178.
constexpr std::array<unichar, 256> upperTable() {
  std::array<unichar, 256> t{};
  for (uint32_t c = 0; c < 256; c++) t[c] = static_cast<unichar>(isLatinSmall(c) ? c - 0x20 : c);
  t[0xB5] = 0x039C;
  t[0xFF] = 0x0178;
  return t;
}

constexpr std::array<unichar, 256> lowerTable() {
  std::array<unichar, 256> t{};
  for (uint32_t c = 0; c < 256; c++) t[c] = static_cast<unichar>(isLatinCapital(c) ? c + 0x20 : c);
  return t;
}

constexpr auto kUpper = upperTable();
constexpr auto kLower = lowerTable();

uint32_t write(unichar* out, unichar a) {
  out[0] = a;
  return 1;
}
uint32_t write(unichar* out, unichar a, unichar b) {
  out[0] = a;
  out[1] = b;
  return 2;
}
uint32_t write(unichar* out, unichar a, unichar b, unichar c) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  return 3;
}

// The Latin ligatures U+FB00 to U+FB06, in upper case (title case keeps
// every letter but the first small).
uint32_t ligature(unichar character, unichar* out, bool title) {
  unichar second = title ? 'f' : 'F';
  switch (character) {
    case 0xFB00: return write(out, 'F', second);
    case 0xFB01: return write(out, 'F', title ? 'i' : 'I');
    case 0xFB02: return write(out, 'F', title ? 'l' : 'L');
    case 0xFB03: return write(out, 'F', second, title ? 'i' : 'I');
    case 0xFB04: return write(out, 'F', second, title ? 'l' : 'L');
    case 0xFB05:
    case 0xFB06: return write(out, 'S', title ? 't' : 'T');
    default: return 0;
  }
}

// The resource tables: three sorted arrays of {character, mapped} pairs
// and the bitmaps of the characters each maps to another. The header's
// counts are checked against the file's length before use.
struct CaseTables {
  std::vector<uint16_t> units;
  const uint16_t* pairs[3] = {};
  uint32_t counts[3] = {};
  uint8_t bitmaps[3][8192] = {};
};

enum Kind { lowerKind, upperKind, titleKind };
constexpr const char* bitmapNames[3] = {"hasNonSelfLowercaseMapping.bitmap", "hasNonSelfUppercaseMapping.bitmap",
                                        "hasNonSelfTitlecaseMapping.bitmap"};

std::atomic<CaseTables*> caseTables{nullptr};
std::mutex caseTablesLock;
bool warned = false;

CaseTables* readCaseTables() {
  std::vector<uint8_t> bytes;
  if (!ks::charset::readCharacterResource("CaseMapping-L.data", bytes) &&
      !ks::charset::readCharacterResource("CaseMapping", bytes))
    return nullptr;
  if (bytes.size() < 8 || bytes.size() % 2) return nullptr;
  auto* t = new CaseTables;
  t->units.resize(bytes.size() / 2);
  memcpy(t->units.data(), bytes.data(), bytes.size());
  size_t at = 4;
  for (int k = 0; k < 3; k++) {
    t->counts[k] = t->units[1 + k];
    t->pairs[k] = t->units.data() + at;
    at += 2 * size_t(t->counts[k]);
  }
  bool ok = at <= t->units.size();
  for (int k = 0; ok && k < 3; k++) {
    std::vector<uint8_t> bits;
    if (ks::charset::readCharacterResource(bitmapNames[k], bits))
      memcpy(t->bitmaps[k], bits.data(), bits.size() < 8192 ? bits.size() : 8192);
  }
  if (!ok) {
    delete t;
    return nullptr;
  }
  return t;
}

CaseTables* loadedTables() {
  if (CaseTables* t = caseTables.load(std::memory_order_acquire)) return t;
  std::lock_guard<std::mutex> guard(caseTablesLock);
  if (CaseTables* t = caseTables.load(std::memory_order_relaxed)) return t;
  CaseTables* t = readCaseTables();
  if (t) {
    caseTables.store(t, std::memory_order_release);
  } else if (!warned) {
    warned = true;
    KSLog(ks::str<"KSCharConversion: could not load case conversion table.\n">());
  }
  return t;
}

uint32_t lookUp(Kind kind, unichar character, unichar* out) {
  out[0] = character;
  CaseTables* t = loadedTables();
  if (!t || !((t->bitmaps[kind][character >> 3] >> (character & 7)) & 1)) return 1;
  const uint16_t* pairs = t->pairs[kind];
  uint32_t low = 0, high = t->counts[kind];
  while (low < high) {
    uint32_t mid = (low + high) / 2;
    if (pairs[2 * mid] < character) low = mid + 1;
    else high = mid;
  }
  if (low < t->counts[kind] && pairs[2 * low] == character && pairs[2 * low + 1] != 0) out[0] = pairs[2 * low + 1];
  return 1;
}

}  // namespace

extern "C" {

BOOL _KSLoadCaseConversionTables(void) { return loadedTables() ? YES : NO; }
uint32_t _KSConvertToLowerCase(unichar character, unichar* out) { return lookUp(lowerKind, character, out); }
uint32_t _KSConvertToUpperCase(unichar character, unichar* out) { return lookUp(upperKind, character, out); }
uint32_t _KSConvertToTitleCase(unichar character, unichar* out) { return lookUp(titleKind, character, out); }

uint32_t KSConvertToUpper(unichar character, unichar* out, uint32_t flags) {
  if (flags & KSCaseMappingTurkish) {
    if (character == 0x0069) return write(out, 0x0130);
    if (character == 0x0131) return write(out, 0x0049);
  }
  switch (character) {
    case 0x00DF: return write(out, 'S', 'S');
    case 0x0142: return write(out, 0x0141);
    case 0x0153: return write(out, 0x0152);
    default: break;
  }
  if (uint32_t n = ligature(character, out, false)) return n;
  return character <= 0xFF ? write(out, kUpper[character]) : _KSConvertToUpperCase(character, out);
}

uint32_t KSConvertToLower(unichar character, unichar* out, uint32_t flags) {
  if (flags & KSCaseMappingTurkish) {
    if (character == 0x0130) return write(out, 0x0069);
    if (character == 0x0049) return write(out, 0x0131);
  }
  switch (character) {
    case 0x0141: return write(out, 0x0142);
    case 0x0152: return write(out, 0x0153);
    case 0x0178: return write(out, 0x00FF);
    default: break;
  }
  return character <= 0xFF ? write(out, kLower[character]) : _KSConvertToLowerCase(character, out);
}

uint32_t KSConvertToTitle(unichar character, unichar* out, uint32_t flags) {
  if (flags & KSCaseMappingTurkish) {
    if (character == 0x0069) return write(out, 0x0130);
    if (character == 0x0131) return write(out, 0x0049);
  }
  if (character == 0x00DF) return write(out, 'S', 's');
  if (uint32_t n = ligature(character, out, true)) return n;
  return character <= 0x7F ? KSConvertToUpper(character, out, flags) : _KSConvertToTitleCase(character, out);
}

}  // extern "C"
