#include "platform/oraclecall/ServerDate.h"

#include <cstdio>

namespace oraclecall {

namespace {

struct Fields {
  int year, month, day, hour, minute, second;
};

bool valid(const Fields& f) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12) return false;
  bool leap = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
  int last = days[f.month - 1] + (f.month == 2 && leap ? 1 : 0);
  return f.day >= 1 && f.day <= last && f.hour >= 0 && f.hour < 24 && f.minute >= 0 && f.minute < 60 &&
         f.second >= 0 && f.second < 60;
}

// The digits of text[at, at + count), or -1.
int digits(std::string_view text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

bool encodeServerDate(std::string_view text, uint8_t* bytes) {
  // YYYY-MM-DD HH:MM:SS
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return false;
  }
  Fields f{digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2),
           digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2)};
  if (!valid(f)) return false;
  bytes[0] = static_cast<uint8_t>(f.year / 100 + 100);
  bytes[1] = static_cast<uint8_t>(f.year % 100 + 100);
  bytes[2] = static_cast<uint8_t>(f.month);
  bytes[3] = static_cast<uint8_t>(f.day);
  bytes[4] = static_cast<uint8_t>(f.hour + 1);
  bytes[5] = static_cast<uint8_t>(f.minute + 1);
  bytes[6] = static_cast<uint8_t>(f.second + 1);
  return true;
}

bool decodeServerDate(const uint8_t* bytes, std::string* text) {
  Fields f{(bytes[0] - 100) * 100 + (bytes[1] - 100), bytes[2], bytes[3], bytes[4] - 1, bytes[5] - 1, bytes[6] - 1};
  if (bytes[1] < 100 || bytes[1] > 199 || !valid(f)) return false;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                f.second);
  *text = buffer;
  return true;
}

}  // namespace oraclecall
