// The case mappings. The special cases (Turkish i, the sharp s, the Latin
// ligatures, and the three letters whose other case lies outside the first
// 256 characters) come first; then the Latin tables, whose entries are
// their own index wherever a character has no other case.
#include "keelson/text/KSCaseMapping.h"

#include <array>

namespace {

constexpr bool isLatinSmall(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7); }
constexpr bool isLatinCapital(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }

// The simple case mappings of U+0000 to U+00FF; U+00B5 has no capital
// here, and U+00FF capitalizes to U+0178.
constexpr std::array<unichar, 256> upperTable() {
  std::array<unichar, 256> t{};
  for (uint32_t c = 0; c < 256; c++) t[c] = static_cast<unichar>(isLatinSmall(c) ? c - 0x20 : c);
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

}  // namespace

extern "C" {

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
  return write(out, character <= 0xFF ? kUpper[character] : character);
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
  return write(out, character <= 0xFF ? kLower[character] : character);
}

uint32_t KSConvertToTitle(unichar character, unichar* out, uint32_t flags) {
  if (flags & KSCaseMappingTurkish) {
    if (character == 0x0069) return write(out, 0x0130);
    if (character == 0x0131) return write(out, 0x0049);
  }
  if (character == 0x00DF) return write(out, 'S', 's');
  if (uint32_t n = ligature(character, out, true)) return n;
  return write(out, character <= 0xFF ? kUpper[character] : character);
}

}  // extern "C"
