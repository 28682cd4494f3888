// UTF-8 to and from the UTF-16 units of a Java string, read and written by
// region, so that nothing of the machine's is held while converting.
#include "platform/javavm/JavaStrings.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/javavm/JavaMachine.h"

namespace javavm {

namespace {

constexpr char32_t replacement = 0xFFFD;

// The character at bytes[*at], *at moved past it; a byte that starts no
// well-formed sequence (overlong, a surrogate, beyond U+10FFFF, cut short)
// is U+FFFD and one byte.
char32_t decodeOne(const unsigned char* bytes, size_t length, size_t* at) {
  unsigned char lead = bytes[*at];
  size_t extra = lead < 0x80             ? 0
                 : (lead & 0xE0) == 0xC0 ? 1
                 : (lead & 0xF0) == 0xE0 ? 2
                 : (lead & 0xF8) == 0xF0 ? 3
                                         : 4;
  if (extra == 0) {
    (*at)++;
    return lead;
  }
  // A stray continuation byte, a five-byte lead, or a sequence cut short?
  if (extra > 3 || (lead & 0xC0) == 0x80 || *at + extra >= length) {
    (*at)++;
    return replacement;
  }
  char32_t c = lead & (0x3F >> extra);
  for (size_t k = 1; k <= extra; k++) {
    unsigned char next = bytes[*at + k];
    if ((next & 0xC0) != 0x80) {
      (*at)++;
      return replacement;
    }
    c = (c << 6) | (next & 0x3F);
  }
  static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    (*at)++;
    return replacement;
  }
  *at += extra + 1;
  return c;
}

size_t encodeOne(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

jstring makeJavaString(const char* bytes, size_t length) {
  JNIEnv* env = EE();
  if (!env) return nullptr;
  std::vector<jchar> units;
  units.reserve(length);
  const auto* text = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t at = 0; bytes && at < length;) {
    char32_t c = decodeOne(text, length, &at);
    if (c >= 0x10000) {
      c -= 0x10000;
      units.push_back(static_cast<jchar>(0xD800 + (c >> 10)));
      units.push_back(static_cast<jchar>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<jchar>(c));
    }
  }
  return env->NewString(units.data(), static_cast<jsize>(units.size()));
}

jsize javaStringLength(jstring string) {
  JNIEnv* env = EE();
  return env && string ? env->GetStringLength(string) : 0;
}

char* javaString2CString(jstring string, char* buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  buffer[0] = 0;
  JNIEnv* env = EE();
  if (!env || !string) return buffer;
  jsize length = env->GetStringLength(string);
  std::vector<jchar> units(static_cast<size_t>(length));
  env->GetStringRegion(string, 0, length, units.data());
  size_t used = 0;
  for (size_t i = 0; i < units.size(); i++) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = replacement;
    }
    char encoded[4];
    size_t n = encodeOne(c, encoded);
    // Room for the whole character and the terminating zero?
    if (used + n > size - 1) break;
    std::memcpy(buffer + used, encoded, n);
    used += n;
  }
  buffer[used] = 0;
  return buffer;
}

jchar* javaString2unicode(jstring string, jchar* buffer, size_t count) {
  JNIEnv* env = EE();
  if (!env || !string || !buffer) return buffer;
  jsize length = env->GetStringLength(string);
  jsize copied = count < static_cast<size_t>(length) ? static_cast<jsize>(count) : length;
  env->GetStringRegion(string, 0, copied, buffer);
  return buffer;
}

}  // namespace javavm
