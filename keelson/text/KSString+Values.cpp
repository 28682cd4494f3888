// The category Values on KSString: the number at the start of a string,
// after white space. Integers saturate at the limits of int rather than
// wrap; a double is read with the C library's conversion over the run of
// characters that can belong to a number, '.' being the decimal point.
// Text without a number gives 0.
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t kWindow = 32;
constexpr unichar kEnd = 0xFFFF;  // what reading past the end gives; in no set

// The characters of a string read forwards from a location, 32 at a time.
struct Reader {
  KSString* string;
  uint32_t length;
  uint32_t location;
  uint32_t start = 0, count = 0;
  unichar window[kWindow];

  Reader(KSString* s, uint32_t from) : string(s), length(s->length()), location(from) {}
  unichar current() {
    if (location >= length) return kEnd;
    if (location < start || location >= start + count) {
      start = location;
      count = length - location < kWindow ? length - location : kWindow;
      string->getCharacters_range(window, KSMakeRange(start, count));
    }
    return window[location - start];
  }
  void advance() { location++; }
};

// The white space the values skip: tab and the space characters.
bool isWhitespace(unichar c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

void skipWhitespace(Reader& r) {
  while (isWhitespace(r.current())) r.advance();
}

bool isDigit(unichar c) { return c >= '0' && c <= '9'; }

// The decimal integer at the reader, saturated; false when there is none.
bool scanInt(Reader& r, int* value) {
  skipWhitespace(r);
  bool negative = false;
  if (r.current() == '+' || r.current() == '-') {
    negative = r.current() == '-';
    r.advance();
    skipWhitespace(r);
  }
  if (!isDigit(r.current())) return false;
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t magnitude = 0;
  for (unichar c; isDigit(c = r.current()); r.advance()) {
    uint64_t next = magnitude * 10 + (c - '0');
    magnitude = next > limit ? limit : next;
  }
  *value = negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
  return true;
}

bool isNumberCharacter(unichar c) { return c == '+' || c == '-' || c == 'E' || c == 'e' || c == '.' || isDigit(c); }

// The double at the reader; false when no number starts there.
bool scanDouble(Reader& r, double* value) {
  skipWhitespace(r);
  unichar first = r.current();
  if (first < 0x80 && strchr(" \t\n\v\f\r", static_cast<char>(first)) && first != 0) return false;
  char stack[64];
  char* text = stack;
  size_t size = sizeof stack, used = 0;
  for (unichar c; isNumberCharacter(c = r.current()); r.advance()) {
    if (used + 1 == size) {
      size_t grown = size + 128;
      char* bigger = static_cast<char*>(KSZoneMalloc(nullptr, grown));
      memcpy(bigger, text, used);
      if (text != stack) KSZoneFree(nullptr, text);
      text = bigger;
      size = grown;
    }
    text[used++] = static_cast<char>(c);
  }
  text[used] = '\0';
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  double result = strtod_l(text, &end, c);
  bool scanned = end != text;
  if (text != stack) KSZoneFree(nullptr, text);
  if (!scanned) return false;
  *value = result;
  return true;
}

int intValue(KSString* self, SEL) {
  Reader r(self, 0);
  int value = 0;
  return scanInt(r, &value) ? value : 0;
}

double doubleValue(KSString* self, SEL) {
  Reader r(self, 0);
  double value = 0.0;
  return scanDouble(r, &value) ? value : 0.0;
}

float floatValue(KSString* self, SEL) { return static_cast<float>(self->doubleValue()); }

}  // namespace

KS_REGISTER_CATEGORY(KSString, Values,
                     {
                         ks::method<intValue>("intValue"),
                         ks::method<doubleValue>("doubleValue"),
                         ks::method<floatValue>("floatValue"),
                     });
