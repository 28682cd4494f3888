// The numeric scans behind KSScanner and the numeric values of strings:
// decimal integers that saturate at their type's limits, and floating-point
// numbers through the C library's correctly rounded conversion. The end of
// the string reads as 0xFFFF, which belongs to no set.
#include <cctype>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSScanner.h"

namespace {

// The first code point, value 0, of each run of ten decimal digits above
// U+00FF (Unicode general category Nd).
constexpr unichar digitZeros[] = {0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6,
                                  0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090,
                                  0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90, 0x1B50, 0x1BB0, 0x1C40,
                                  0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};

struct Reader {
  KSString* string;
  uint32_t length, at;
  unichar current() const { return at < length ? string->characterAtIndex(at) : 0xFFFF; }
  void skip(KSCharacterSet* set) {
    if (!set) return;
    while (at < length && set->characterIsMember(current())) at++;
  }
};

template <class T>
BOOL scanInteger(KSString* string, KSCharacterSet* skip, T* value, uint32_t* location, unsigned long long limit) {
  if (!string || !location) return NO;
  Reader r{string, string->length(), *location};
  r.skip(skip);
  bool negative = false;
  if (r.current() == '+' || r.current() == '-') {
    negative = r.current() == '-';
    r.at++;
    r.skip(skip);
  }
  if (KSDecimalDigitValue(r.current()) < 0) return NO;
  unsigned long long magnitude = 0, most = negative ? limit + 1 : limit;
  for (int d; (d = KSDecimalDigitValue(r.current())) >= 0; r.at++) {
    if (magnitude > (most - unsigned(d)) / 10) magnitude = most;
    else magnitude = magnitude * 10 + unsigned(d);
  }
  if (value) *value = negative ? T(-static_cast<long long>(magnitude - 1) - 1) : T(magnitude);
  *location = r.at;
  return YES;
}

}  // namespace

int KSDecimalDigitValue(unichar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c < 0x100) return -1;
  for (unichar zero : digitZeros)
    if (c >= zero && c < zero + 10) return c - zero;
  return -1;
}

BOOL _KSScanIntFromString(KSString* string, KSCharacterSet* skip, int* value, uint32_t* location) {
  return scanInteger<int>(string, skip, value, location, 2147483647ull);
}

BOOL _KSScanLongLongFromString(KSString* string, KSCharacterSet* skip, long long* value, uint32_t* location) {
  return scanInteger<long long>(string, skip, value, location, 9223372036854775807ull);
}

BOOL _KSScanDoubleFromString(KSString* string, KSCharacterSet* skip, double* value, uint32_t* location, id locale) {
  if (!string || !location) return NO;
  unichar separator = '.';
  if (locale) {
    id given = ks::send<id>(locale, ks::sel<"objectForKey:">(), ks::str<"KSDecimalSeparator">());
    if (given && ks::send<BOOL>(given, ks::sel<"isKindOfClass:">(), KSString::class_()) &&
        static_cast<KSString*>(given)->length())
      separator = static_cast<KSString*>(given)->characterAtIndex(0);
  }
  Reader r{string, string->length(), *location};
  r.skip(skip);
  if (r.current() < 0x80 && isspace(r.current())) return NO;
  std::string text;
  for (uint32_t i = r.at;; i++) {
    unichar c = i < r.length ? string->characterAtIndex(i) : 0xFFFF;
    if (c == separator) text += '.';
    else if (c == '+' || c == '-' || c == 'e' || c == 'E' || (c >= '0' && c <= '9')) text += char(c);
    else break;
  }
  // Only plain decimal forms: no "inf", "nan" or hexadecimal reach strtod.
  // The C locale's conversion: the separator is already a point.
  static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  double d = strtod_l(text.c_str(), &end, cLocale);
  uint32_t used = uint32_t(end - text.c_str());
  if (used == 0) return NO;
  if (value) *value = d;
  *location = r.at + used;
  return YES;
}
