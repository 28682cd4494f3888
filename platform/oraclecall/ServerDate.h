// The server's 7-byte date: century + 100, year of the century + 100,
// month, day, hour + 1, minute + 1, second + 1. The engine keeps a date as
// its "YYYY-MM-DD HH:MM:SS" text (what TO_DATE gives), so dates compare
// and sort as dates; years 1 to 9999.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace oraclecall {

constexpr size_t serverDateSize = 7;

// The date a text holds, into 7 bytes; false when it is no such text.
bool encodeServerDate(std::string_view text, uint8_t* bytes);
// The text of 7 bytes; false when they hold no valid date.
bool decodeServerDate(const uint8_t* bytes, std::string* text);

}  // namespace oraclecall
