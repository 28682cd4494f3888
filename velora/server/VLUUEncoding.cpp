// The compact uuencoding of data: a marker character that tells how many
// bytes the last group holds, then four characters for every three bytes.
// A 6-bit value v is written as v + 32, except 0, written as "`"; reading
// takes every character's code minus 32, modulo 64, so both forms of 0 read
// back alike. No line breaks; the decoder never reads past the string.
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLKeelsonExtensions.h"

namespace {

char sixBits(unsigned value) { return value == 0 ? '`' : static_cast<char>(value + 32); }

unsigned valueOf(unsigned char c) { return (static_cast<unsigned>(c) - 32u) & 63u; }

}  // namespace

extern "C" KSString* KSUUEncodedStringFromData(KSData* data) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data->bytes());
  uint32_t length = data->length();
  std::string text;
  text.reserve(1 + (length + 2) / 3 * 4);
  text.push_back(length % 3 == 0 ? '`' : static_cast<char>(length % 3 + 32));
  for (uint32_t i = 0; i < length; i += 3) {
    unsigned b0 = bytes[i];
    unsigned b1 = i + 1 < length ? bytes[i + 1] : 0;
    unsigned b2 = i + 2 < length ? bytes[i + 2] : 0;
    text.push_back(sixBits(b0 >> 2));
    text.push_back(sixBits(((b0 & 3) << 4) | (b1 >> 4)));
    text.push_back(sixBits(((b1 & 15) << 2) | (b2 >> 6)));
    text.push_back(sixBits(b2 & 63));
  }
  return KSString::class_()->stringWithCString_length(text.data(), static_cast<uint32_t>(text.size()));
}

extern "C" KSData* KSDataFromUUEncodedString(KSString* string) {
  uint32_t length = string->length();
  if (length == 0) return KSData::class_()->data();
  unsigned marker = valueOf(static_cast<unsigned char>(string->characterAtIndex(0) & 0xFF));
  uint32_t groups = (length - 1 + 3) / 4;
  std::vector<unsigned char> out;
  out.reserve(groups * 3);
  for (uint32_t g = 0; g < groups; g++) {
    unsigned v[4];
    for (uint32_t k = 0; k < 4; k++) {
      uint32_t at = 1 + g * 4 + k;
      v[k] = at < length ? valueOf(static_cast<unsigned char>(string->characterAtIndex(at) & 0xFF)) : 0;
    }
    unsigned char three[3] = {static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4)),
                              static_cast<unsigned char>(((v[1] & 15) << 4) | (v[2] >> 2)),
                              static_cast<unsigned char>(((v[2] & 3) << 6) | v[3])};
    uint32_t keep = (g + 1 == groups && (marker == 1 || marker == 2)) ? marker : 3;
    out.insert(out.end(), three, three + keep);
  }
  return KSData::class_()->dataWithBytes_length(out.data(), static_cast<uint32_t>(out.size()));
}
