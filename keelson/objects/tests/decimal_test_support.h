// Helpers shared by the decimal tests: records made from a 128-bit
// mantissa, and a record shown as "NaN", "0" or mantissa "e" exponent
// (3e-1 is 0.3), so expectations read as the values they are.
#pragma once

#include <string>

#include "keelson/objects/KSDecimal.h"

namespace decimal_test {

using u128 = unsigned __int128;

inline KSDecimal dec(u128 mantissa, int exponent, bool negative = false) {
  KSDecimal d{};
  for (; mantissa; mantissa >>= 16) d._mantissa[d._length++] = uint16_t(mantissa);
  d._exponent = exponent;
  d._isNegative = negative && d._length;
  return d;
}

// The value of a text of decimal digits, for mantissas beyond 64 bits.
inline u128 digitsValue(const char* text) {
  u128 v = 0;
  for (; *text; text++) v = v * 10 + u128(*text - '0');
  return v;
}

inline KSDecimal nan() {
  KSDecimal d{};
  d._isNegative = 1;
  return d;
}

inline std::string digits(u128 v) {
  std::string s;
  do {
    s.insert(s.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v);
  return s;
}

inline u128 valueOf(const uint16_t* words, unsigned length) {
  u128 v = 0;
  for (unsigned i = length; i-- > 0;) v = v << 16 | words[i];
  return v;
}

inline std::string show(const KSDecimal& d) {
  if (d._length == 0) return d._isNegative ? "NaN" : "0";
  return (d._isNegative ? "-" : "") + digits(valueOf(d._mantissa, d._length)) + "e" + std::to_string(d._exponent);
}

}  // namespace decimal_test
