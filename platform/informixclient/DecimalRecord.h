// Decimal records from and to the stand-in's values. A record is read as
// its digits in base 100; numbers come in as SQLite holds them (integers,
// doubles of 15 significant digits, or number texts).
#pragma once

#include <optional>
#include <string>

#include "platform/informixclient/InformixClient.h"

namespace informixclient {

// A number written in decimal digits, the point `point` digits from the
// start (may be outside the digits), with its sign.
struct DecimalDigits {
  std::string digits;
  int point = 0;
  bool negative = false;
};

// The record of a number; none when it needs more than 16 base-100 digits
// before the point.
std::optional<ifx_decimal> decimalFromDigits(const DecimalDigits& number);
// The digits of a number text ("-12.34", "1e-5", "7"); none for another text.
std::optional<DecimalDigits> digitsOfNumberText(const std::string& text);
// The digits a record holds: two per base-100 digit, the point after
// 2 * exponent of them.
DecimalDigits digitsOfDecimal(const ifx_decimal& decimal);
// Its value as a double and as a plain number text ("-12.34").
double decimalToDouble(const ifx_decimal& decimal);
std::string decimalToText(const ifx_decimal& decimal);

}  // namespace informixclient
