// The server's variable number: a length byte L, an exponent byte and L-1
// base-100 digits, most significant first. A positive number has the
// exponent byte's high bit set (exponent + 193) and digits stored plus one;
// a negative one stores 62 - exponent, its digits as 101 minus the digit,
// and ends with a byte of 102 when there is room. Zero is the bytes 1, 128.
// At most 20 digits (40 decimal ones): 22 bytes hold any number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlstandin/Value.h"

namespace oraclecall {

constexpr size_t variableNumberSize = 22;

// A number's bytes, or an error code: 1722 for a text that is no number,
// 1426 for one out of the format's range.
int encodeVariableNumber(const sqlstandin::Value& value, std::vector<uint8_t>* bytes);

// The number that `length` bytes hold, as decimal text ("-0.05", "123");
// 1722 when they are no variable number.
int decodeVariableNumber(const uint8_t* bytes, size_t length, std::string* text);

// A decimal text as SQLite should hold it: an integer when it is one and
// fits, else a double (15 significant digits survive).
sqlstandin::Value numberValue(const std::string& text);

}  // namespace oraclecall
