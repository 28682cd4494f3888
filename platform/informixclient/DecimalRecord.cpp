// The base-100 digits of a decimal record: the decimal digits are padded to
// whole pairs on both sides of the point, then leading and trailing zero
// pairs go, so that zero has no digits and the exponent counts the pairs
// before the point.
#include "platform/informixclient/DecimalRecord.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace informixclient {

namespace {

// Zeros before the digits and after them until the point stands within them.
void padToPoint(std::string& digits, int& point) {
  if (point < 0) {
    digits.insert(0, static_cast<size_t>(-point), '0');
    point = 0;
  }
  if (point > static_cast<int>(digits.size())) digits.append(static_cast<size_t>(point) - digits.size(), '0');
}

}  // namespace

std::optional<ifx_decimal> decimalFromDigits(const DecimalDigits& number) {
  std::string digits = number.digits;
  int point = number.point;
  padToPoint(digits, point);
  // Pad the integer part to an even count of digits, then the fraction.
  if (point % 2 != 0) {
    digits.insert(0, 1, '0');
    ++point;
  }
  if ((digits.size() - static_cast<size_t>(point)) % 2 != 0) digits += '0';
  std::vector<int> pairs;
  for (size_t i = 0; i < digits.size(); i += 2) pairs.push_back((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
  int exponent = point / 2;
  size_t first = 0;
  while (first < pairs.size() && pairs[first] == 0) {
    ++first;
    --exponent;
  }
  size_t end = pairs.size();
  while (end > first && pairs[end - 1] == 0) --end;
  ifx_decimal decimal{};
  decimal.sign = number.negative ? 0 : 1;
  if (first == end) return decimal;  // zero: no digits
  if (exponent > 16) return std::nullopt;
  // More than 16 digits: the last kept one is rounded half up.
  if (end - first > 16) {
    bool up = pairs[first + 16] >= 50;
    end = first + 16;
    for (size_t i = end; up && i-- > first;) {
      up = ++pairs[i] == 100;
      if (up) pairs[i] = 0;
    }
    if (up) {
      pairs.insert(pairs.begin() + static_cast<std::ptrdiff_t>(first), 1);
      ++exponent;
      end = first + 16;
      if (exponent > 16) return std::nullopt;
    }
    while (end > first && pairs[end - 1] == 0) --end;
  }
  decimal.exponent = static_cast<int16_t>(exponent);
  decimal.count = static_cast<int16_t>(end - first);
  for (size_t i = first; i < end; ++i) decimal.digits[i - first] = static_cast<char>(pairs[i]);
  return decimal;
}

std::optional<DecimalDigits> digitsOfNumberText(const std::string& text) {
  DecimalDigits number;
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) number.negative = text[at++] == '-';
  bool seenPoint = false, seenDigit = false;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      number.digits += c;
      seenDigit = true;
      if (!seenPoint) ++number.point;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!seenDigit) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    char* end = nullptr;
    long exponent = std::strtol(text.c_str() + at + 1, &end, 10);
    if (end == text.c_str() + at + 1 || exponent > 400 || exponent < -400) return std::nullopt;
    number.point += static_cast<int>(exponent);
    at = static_cast<size_t>(end - text.c_str());
  }
  if (at != text.size()) return std::nullopt;
  return number;
}

DecimalDigits digitsOfDecimal(const ifx_decimal& decimal) {
  DecimalDigits number;
  number.negative = decimal.sign == 0;
  for (int i = 0; i < decimal.count && i < 16; ++i) {
    int pair = static_cast<unsigned char>(decimal.digits[i]);
    number.digits += static_cast<char>('0' + pair / 10 % 10);
    number.digits += static_cast<char>('0' + pair % 10);
  }
  number.point = 2 * decimal.exponent;
  return number;
}

std::string decimalToText(const ifx_decimal& decimal) {
  DecimalDigits number = digitsOfDecimal(decimal);
  std::string digits = number.digits;
  int point = number.point;
  padToPoint(digits, point);
  // Digits without the zeros before the whole part and after the fraction.
  size_t first = std::min(digits.find_first_not_of('0'), static_cast<size_t>(point));
  size_t end = std::max(digits.find_last_not_of('0') + 1, static_cast<size_t>(point));
  if (digits.find_first_not_of('0') == std::string::npos) end = static_cast<size_t>(point);
  std::string text;
  if (number.negative && first < end) text += '-';
  text.append(digits, first, static_cast<size_t>(point) - first);
  if (first == static_cast<size_t>(point)) text += '0';
  if (end > static_cast<size_t>(point)) {
    text += '.';
    text.append(digits, static_cast<size_t>(point), end - static_cast<size_t>(point));
  }
  return text;
}

double decimalToDouble(const ifx_decimal& decimal) { return std::strtod(decimalToText(decimal).c_str(), nullptr); }

}  // namespace informixclient
