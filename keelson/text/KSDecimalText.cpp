// Writing KSDecimal records as decimal text and reading them from C
// strings. The writer builds its text from the end of the caller's buffer
// and never writes before its start; the reader keeps at most the digits
// that eight mantissa words hold and counts the rest in the exponent.
#include <cstring>

#include "keelson/collections/KSLanguageContext.h"
#include "keelson/text/KSDecimalText.h"

namespace {

bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Appends digit to the mantissa; NO, with the mantissa as it was, when the
// result does not fit eight words.
bool takeDigit(KSDecimal* d, int digit) {
  uint16_t words[8], length = 8;
  if (KSIntegerMultiplyByShort(words, &length, d->_mantissa, d->_length, 10)) return false;
  uint16_t sumLength = 8;
  if (KSIntegerAddShort(words, &sumLength, words, length, uint16_t(digit))) return false;
  memcpy(d->_mantissa, words, sumLength * sizeof(uint16_t));
  d->_length = sumLength;
  return true;
}

KSDecimal notANumber() {
  KSDecimal d{};
  d._isNegative = 1;
  return d;
}

}  // namespace

namespace ks {

unichar decimalSeparatorOfLocale(id locale) {
  if (!locale) return '.';
  id given = ks::send<id>(locale, ks::sel<"objectForKey:">(), KSDecimalSeparator);
  if (!given || !ks::rootFace(given)->isKindOfClass(KSString::class_())) return '.';
  KSString* text = static_cast<KSString*>(given);
  return text->length() ? text->characterAtIndex(0) : unichar('.');
}

}  // namespace ks

extern "C" {

char* decimaltostr(const KSDecimal* decimal, char separator, char* buffer, uint32_t bufferLength) {
  if (bufferLength == 0) return buffer;
  const char* fixed = decimal->_length ? nullptr : decimal->_isNegative ? "NaN" : "0";
  if (fixed) {
    if (bufferLength <= strlen(fixed)) {
      buffer[0] = '\0';
      return buffer;
    }
    return strcpy(buffer, fixed);
  }
  char* end = buffer + bufferLength - 1;
  char* at = end;
  *at = '\0';
  bool fits = true;
  auto put = [&](char c) {
    if (at == buffer) fits = false;
    else *--at = c;
  };
  uint16_t words[8], length = decimal->_length, digit = 0;
  memcpy(words, decimal->_mantissa, length * sizeof(uint16_t));
  int e = decimal->_exponent;
  if (e > 0) {
    for (int i = 0; i < e; i++) put('0');
    e = 1;
  } else if (e == 0) {
    e = 1;
  }
  while (length) {
    if (++e == 1) put(separator);
    KSIntegerDivideByShort(words, &length, words, length, 10, &digit);
    put(char('0' + digit));
  }
  if (e < 1) {
    for (; e < 0; e++) put('0');
    put(separator);
    put('0');
  }
  if (decimal->_isNegative) put('-');
  return fits ? at : end;
}

KSString* KSDecimalString(const KSDecimal* decimal, id locale) {
  char buffer[200];
  char separator = char(ks::decimalSeparatorOfLocale(locale));
  const char* text = decimaltostr(decimal, separator, buffer, sizeof buffer);
  return KSString::class_()->stringWithCString_length(text, uint32_t(strlen(text)));
}

KSDecimal _KSCStringToDecimal(const char* text, const char** end) {
  if (end) *end = text;
  KSDecimal d{};
  const char* p = text;
  while (isBlank(*p)) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;

  int exponent = 0;
  bool full = false;
  for (; isDigit(*p); p++) {
    if (!full && takeDigit(&d, *p - '0')) continue;
    // The digit did not fit: it and every later one only scale the value.
    full = true;
    if (++exponent > 127) return notANumber();
  }
  if (*p == '.') {
    for (p++; isDigit(*p); p++) {
      if (full) continue;
      if (!takeDigit(&d, *p - '0')) {
        full = true;
        continue;
      }
      if (--exponent < -128) return notANumber();
    }
  }
  if (*p == 'E' || *p == 'e') {
    const char* q = p + 1;
    bool negativePower = *q == '-';
    if (*q == '-' || *q == '+') q++;
    // Only an exponent with digits belongs to the number.
    if (isDigit(*q)) {
      int power = 0;
      for (; isDigit(*q); q++)
        if ((power = power * 10 + (*q - '0')) > 254) return notANumber();
      exponent += negativePower ? -power : power;
      if (exponent < -128 || exponent > 127) return notANumber();
      p = q;
    }
  }
  d._exponent = exponent;
  d._isNegative = negative && d._length;
  KSDecimalCompact(&d);
  if (end) *end = p;
  return d;
}

}  // extern "C"
