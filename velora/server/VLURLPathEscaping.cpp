// The encoding of a request's URL path (see the header). The common path,
// which holds nothing to encode, is only read.
#include "velora/server/VLURLPathEscaping.h"

#include <cstdint>
#include <string>
#include <vector>

#include "keelson/objects/KSRange.h"
#include "keelson/text/KSString.h"

namespace vl {

namespace {

bool isHex(unichar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// May c stand as it is at i? "%" only as the start of an encoded byte.
bool allowed(const unichar* c, uint32_t i, uint32_t length) {
  unichar u = c[i];
  if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
  switch (u) {
    case '-': case '.': case '_': case '~':                                      // unreserved
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*':     // sub-delimiters
    case '+': case ',': case ';': case '=':
    case ':': case '@': case '/':
      return true;
    case '%':
      return i + 2 < length && isHex(c[i + 1]) && isHex(c[i + 2]);
    default:
      return false;
  }
}

void appendByte(std::string& out, unsigned byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

}  // namespace

KSString* percentEncodedURLPath(KSString* path) {
  if (!path) return nil;
  uint32_t length = path->length();
  std::vector<unichar> c(length);
  if (length) path->getCharacters_range(c.data(), KSRange{0, length});
  uint32_t first = 0;
  while (first < length && allowed(c.data(), first, length)) first++;
  if (first == length) return path;
  std::string out;
  out.reserve(length + 16);
  for (uint32_t i = 0; i < length; i++) {
    unichar u = c[i];
    if (allowed(c.data(), i, length)) {
      out += static_cast<char>(u);
    } else if (u <= 0xFF) {
      appendByte(out, u);
    } else if (u < 0x800) {
      appendByte(out, 0xC0 | (u >> 6));
      appendByte(out, 0x80 | (u & 0x3F));
    } else if (u >= 0xD800 && u < 0xDC00 && i + 1 < length && c[i + 1] >= 0xDC00 && c[i + 1] < 0xE000) {
      uint32_t code = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(c[++i]) - 0xDC00);
      appendByte(out, 0xF0 | (code >> 18));
      appendByte(out, 0x80 | ((code >> 12) & 0x3F));
      appendByte(out, 0x80 | ((code >> 6) & 0x3F));
      appendByte(out, 0x80 | (code & 0x3F));
    } else {
      // A lone surrogate half goes as the three bytes of its unit: still only URL bytes.
      appendByte(out, 0xE0 | (u >> 12));
      appendByte(out, 0x80 | ((u >> 6) & 0x3F));
      appendByte(out, 0x80 | (u & 0x3F));
    }
  }
  return KSString::class_()->stringWithCString(out.c_str());
}

}  // namespace vl
