// Dates as day numbers (day 0 is 31 December 1899) and datetimes as fields
// under a qualifier (digits * 256 + first unit * 16 + last unit), the
// records' forms and the texts the engine stores ("12/31/1999" for a DATE,
// "1999-12-31 23:59:59" for a DATETIME).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/informixclient/InformixClient.h"

namespace informixclient {

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Day numbers of the proleptic Gregorian calendar, years 1 to 9999.
std::optional<int32_t> dayNumber(const CivilDate& date);
std::optional<CivilDate> civilDate(int32_t dayNumber);
// A DATE text "m/d/yyyy" (or "yyyy-mm-dd"); none for another text or a day
// that does not exist.
std::optional<CivilDate> parseDateText(const std::string& text);
std::string dateText(const CivilDate& date);  // "mm/dd/yyyy"

// The units of a qualifier: first and last unit codes, and whether they
// make a qualifier (YEAR..FRACTION(5), first not after last).
struct Qualifier {
  int first = IFX_UNIT_YEAR;
  int last = IFX_UNIT_SECOND;
};
std::optional<Qualifier> qualifierUnits(int qualifier);
// The qualifier word of a DATETIME of these units.
int datetimeQualifier(int first, int last);

// A datetime's fields by unit: year, month, day, hour, minute, second, and
// the fraction in units of 10^-5 seconds; those outside the units are 0.
struct DateTimeFields {
  Qualifier units;
  std::array<int64_t, 7> values{};
};

// The fields of a stored text, read from the first unit on ("1999-12-31
// 23:59:59.5" from YEAR, "31 23:59" from DAY); none for another text.
std::optional<DateTimeFields> parseDateTimeText(const std::string& text, Qualifier units);
// The stored text of the fields ("1999-12-31 23:59:59", fractions after a point).
std::string dateTimeText(const DateTimeFields& fields);
// The fields under other units: leading fields the input lacks are today's
// (local time), trailing ones the first of their unit.
DateTimeFields extendFields(const DateTimeFields& fields, Qualifier units);
// Record and fields; none when the record or its values are invalid.
std::optional<ifx_datetime> encodeDateTime(const DateTimeFields& fields);
std::optional<DateTimeFields> decodeDateTime(const ifx_datetime& record);

}  // namespace informixclient
