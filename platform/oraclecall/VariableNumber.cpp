// Numbers go through a decimal of their digits and point, so that text and
// integers convert exactly and doubles with their 15 significant digits.
#include "platform/oraclecall/VariableNumber.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/oraclecall/CallErrors.h"

namespace oraclecall {

namespace {

// 0.digits x 10^point; digits without leading or trailing zeros, none for 0.
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};

void trim(Decimal& decimal) {
  size_t first = decimal.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    decimal.digits.clear();
    decimal.point = 0;
    decimal.negative = false;
    return;
  }
  decimal.digits.erase(0, first);
  decimal.point -= static_cast<int>(first);
  decimal.digits.erase(decimal.digits.find_last_not_of('0') + 1);
}

bool parseDecimal(std::string_view text, Decimal* out) {
  Decimal decimal;
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) decimal.negative = text[at++] == '-';
  bool seenPoint = false;
  bool anyDigit = false;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c >= '0' && c <= '9') {
      decimal.digits += c;
      if (!seenPoint) ++decimal.point;
      anyDigit = true;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    int exponent = 0;
    bool expDigit = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      if (exponent < 100000) exponent = exponent * 10 + (text[at] - '0');
      expDigit = true;
    }
    if (!expDigit) return false;
    decimal.point += negative ? -exponent : exponent;
  }
  if (at != text.size()) return false;
  trim(decimal);
  *out = decimal;
  return true;
}

// Rounds half away from zero to `count` significant digits.
void roundTo(Decimal& decimal, size_t count) {
  if (decimal.digits.size() <= count) return;
  bool up = decimal.digits[count] >= '5';
  decimal.digits.resize(count);
  if (up) {
    size_t i = count;
    while (i > 0 && decimal.digits[i - 1] == '9') decimal.digits[--i] = '0';
    if (i == 0) {
      decimal.digits.insert(0, 1, '1');
      ++decimal.point;
    } else {
      ++decimal.digits[i - 1];
    }
  }
  trim(decimal);
}

std::string format(const Decimal& decimal) {
  if (decimal.digits.empty()) return "0";
  std::string text = decimal.negative ? "-" : "";
  int size = static_cast<int>(decimal.digits.size());
  if (decimal.point <= 0) {
    text += "0." + std::string(static_cast<size_t>(-decimal.point), '0') + decimal.digits;
  } else if (decimal.point >= size) {
    text += decimal.digits + std::string(static_cast<size_t>(decimal.point - size), '0');
  } else {
    text += decimal.digits.substr(0, static_cast<size_t>(decimal.point)) + "." +
            decimal.digits.substr(static_cast<size_t>(decimal.point));
  }
  return text;
}

}  // namespace

int encodeVariableNumber(const sqlstandin::Value& value, std::vector<uint8_t>* bytes) {
  std::string text;
  if (const auto* integer = std::get_if<int64_t>(&value)) {
    text = std::to_string(*integer);
  } else if (const auto* real = std::get_if<double>(&value)) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", *real);
    text = buffer;
  } else if (const auto* string = std::get_if<std::string>(&value)) {
    text = *string;
  } else {
    return codes::inconsistentTypes;
  }
  Decimal decimal;
  if (!parseDecimal(text, &decimal)) return codes::invalidNumber;
  // A first pair holding one digit leaves room for 39.
  roundTo(decimal, decimal.point % 2 != 0 ? 39 : 40);
  bytes->clear();
  if (decimal.digits.empty()) {
    *bytes = {1, 128};
    return 0;
  }
  std::string digits = decimal.digits;
  int point = decimal.point;
  if (point % 2 != 0) {
    digits.insert(0, 1, '0');
    ++point;
  }
  if (digits.size() % 2 != 0) digits += '0';
  int exponent = point / 2 - 1;
  if (exponent > 62 || exponent < -65) return codes::numericOverflow;
  bytes->push_back(0);
  bytes->push_back(static_cast<uint8_t>(decimal.negative ? 62 - exponent : exponent + 193));
  for (size_t i = 0; i < digits.size(); i += 2) {
    int pair = (digits[i] - '0') * 10 + (digits[i + 1] - '0');
    bytes->push_back(static_cast<uint8_t>(decimal.negative ? 101 - pair : pair + 1));
  }
  if (decimal.negative && digits.size() < 40) bytes->push_back(102);
  (*bytes)[0] = static_cast<uint8_t>(bytes->size() - 1);
  return 0;
}

int decodeVariableNumber(const uint8_t* bytes, size_t length, std::string* text) {
  if (length < 2 || bytes[0] < 1 || static_cast<size_t>(bytes[0]) + 1 > length) return codes::invalidNumber;
  size_t count = bytes[0];
  uint8_t head = bytes[1];
  if (count == 1) {
    if (head != 128) return codes::invalidNumber;
    text->assign(1, '0');
    return 0;
  }
  bool positive = head >= 128;
  int exponent = positive ? (head & 127) - 65 : 62 - (head & 127);
  Decimal decimal;
  decimal.negative = !positive;
  for (size_t k = 2; k <= count; ++k) {
    if (!positive && bytes[k] == 102) break;
    int digit = positive ? bytes[k] - 1 : 101 - bytes[k];
    if (digit < 0 || digit > 99) return codes::invalidNumber;
    decimal.digits += static_cast<char>('0' + digit / 10);
    decimal.digits += static_cast<char>('0' + digit % 10);
  }
  decimal.point = 2 * (exponent + 1);
  trim(decimal);
  *text = format(decimal);
  return 0;
}

sqlstandin::Value numberValue(const std::string& text) {
  if (text.find_first_of(".eE") == std::string::npos) {
    errno = 0;
    char* end = nullptr;
    long long integer = std::strtoll(text.c_str(), &end, 10);
    if (errno == 0 && end && *end == '\0') return static_cast<int64_t>(integer);
  }
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace oraclecall
