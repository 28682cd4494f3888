// Conversions by client type. A null reaches the caller through the
// entry's indicator (and a decimal's sign, a locator's own indicator); a
// string cut to the buffer carries its full length in the indicator; a
// number that does not fit its type is an error, never a wrapped value.
#include "platform/informixclient/ValueTransfer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/informixclient/DateTimeRecord.h"
#include "platform/informixclient/DecimalRecord.h"

namespace informixclient {

namespace {

using sqlstandin::Value;

bool fail(std::string* problem, std::string reason) {
  if (problem) *problem = std::move(reason);
  return false;
}

std::string textOf(const Value& value) {
  if (const auto* integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", *real);
    return text;
  }
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* blob = std::get_if<sqlstandin::Blob>(&value))
    return std::string(blob->bytes.begin(), blob->bytes.end());
  return {};
}

std::optional<DecimalDigits> digitsOf(const Value& value) {
  if (std::holds_alternative<double>(value) && !std::isfinite(std::get<double>(value))) return std::nullopt;
  return digitsOfNumberText(textOf(value));
}

std::optional<double> numberOf(const Value& value) {
  if (const auto* integer = std::get_if<int64_t>(&value)) return static_cast<double>(*integer);
  if (const auto* real = std::get_if<double>(&value)) return *real;
  std::string text = textOf(value);
  if (!digitsOfNumberText(text)) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

template <typename Integer>
bool integerInto(const Value& value, ifx_sqlvar& entry, std::string* problem) {
  std::optional<double> number = numberOf(value);
  if (!number) return fail(problem, "not a number: " + textOf(value));
  double whole = std::trunc(*number);
  if (whole < static_cast<double>(std::numeric_limits<Integer>::min()) ||
      whole > static_cast<double>(std::numeric_limits<Integer>::max())) {
    return fail(problem, "out of range: " + textOf(value));
  }
  Integer result = static_cast<Integer>(whole);
  std::memcpy(entry.sqldata, &result, sizeof result);
  return true;
}

// The datetime fields of a stored value: by the column's units when it
// declares them, else as a timestamp or a date.
std::optional<DateTimeFields> dateTimeOf(const Value& value, const std::optional<ServerType>& column) {
  std::string text = textOf(value);
  if (column && column->code == IFX_DATETIME) {
    if (std::optional<Qualifier> units = qualifierUnits(column->length)) return parseDateTimeText(text, *units);
  }
  for (Qualifier units : {Qualifier{IFX_UNIT_YEAR, IFX_UNIT_SECOND}, Qualifier{IFX_UNIT_YEAR, IFX_UNIT_FRACTION5}}) {
    if (std::optional<DateTimeFields> fields = parseDateTimeText(text, units)) return fields;
  }
  if (std::optional<CivilDate> date = parseDateText(text)) {
    DateTimeFields fields;
    fields.units = {IFX_UNIT_YEAR, IFX_UNIT_DAY};
    fields.values[0] = date->year;
    fields.values[1] = date->month;
    fields.values[2] = date->day;
    return fields;
  }
  return std::nullopt;
}

bool charactersInto(const std::string& text, ifx_sqlvar& entry, bool terminated) {
  size_t room = static_cast<size_t>(entry.sqllen) - (terminated ? 1 : 0);
  size_t kept = std::min(room, text.size());
  std::memcpy(entry.sqldata, text.data(), kept);
  if (terminated) {
    entry.sqldata[kept] = '\0';
  } else {
    std::memset(entry.sqldata + kept, ' ', room - kept);
  }
  // Cut: the indicator tells the full length.
  if (text.size() > room && entry.sqlind) {
    *entry.sqlind = static_cast<int16_t>(std::min<size_t>(text.size(), std::numeric_limits<int16_t>::max()));
  }
  return true;
}

bool locatorInto(const Value& value, const std::optional<ServerType>& column, ifx_locator& locator,
                 std::string* problem) {
  locator.kind = 1;
  if (column && (column->code == IFX_TEXT || column->code == IFX_BYTE))
    locator.type = static_cast<int16_t>(column->code);
  if (sqlstandin::isNull(value)) {
    locator.indicator = -1;
    locator.size = 0;
    if (locator.bufferSize == -1) locator.buffer = nullptr;
    return true;
  }
  std::string bytes = textOf(value);
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return fail(problem, "value too large");
  if (locator.bufferSize == -1) {
    locator.buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!locator.buffer) return fail(problem, "out of memory");
  } else if (!locator.buffer || locator.bufferSize < static_cast<int32_t>(bytes.size())) {
    return fail(problem, "the locator's buffer is too small");
  }
  std::memcpy(locator.buffer, bytes.data(), bytes.size());
  locator.size = static_cast<int32_t>(bytes.size());
  locator.indicator = 0;
  return true;
}

// The entry's data as a `T`, wherever the caller's buffer is aligned.
template <typename T>
T read(const ifx_sqlvar& entry) {
  T value;
  std::memcpy(&value, entry.sqldata, sizeof value);
  return value;
}

}  // namespace

bool fetchInto(const Value& value, const std::optional<ServerType>& column, ifx_sqlvar& entry, std::string* problem) {
  if (!entry.sqldata) return fail(problem, "an entry without data");
  if (entry.sqlind) *entry.sqlind = 0;
  if (sqlstandin::isNull(value)) {
    if (entry.sqltype == IFX_C_DECIMAL) reinterpret_cast<ifx_decimal*>(entry.sqldata)->sign = -1;
    if (entry.sqltype == IFX_C_LOCATOR)
      return locatorInto(value, column, *reinterpret_cast<ifx_locator*>(entry.sqldata), problem);
    if (!entry.sqlind) return fail(problem, "a null without an indicator");
    *entry.sqlind = -1;
    return true;
  }
  switch (entry.sqltype) {
    case IFX_C_SHORT:
      return integerInto<int16_t>(value, entry, problem);
    case IFX_C_LONG:
      return integerInto<int32_t>(value, entry, problem);
    case IFX_C_FLOAT:
    case IFX_C_DOUBLE: {
      std::optional<double> number = numberOf(value);
      if (!number) return fail(problem, "not a number: " + textOf(value));
      if (entry.sqltype == IFX_C_DOUBLE) {
        std::memcpy(entry.sqldata, &*number, sizeof(double));
      } else {
        float single = static_cast<float>(*number);
        std::memcpy(entry.sqldata, &single, sizeof single);
      }
      return true;
    }
    case IFX_C_DECIMAL: {
      std::optional<DecimalDigits> digits = digitsOf(value);
      std::optional<ifx_decimal> decimal = digits ? decimalFromDigits(*digits) : std::nullopt;
      if (!decimal) return fail(problem, "not a decimal: " + textOf(value));
      std::memcpy(entry.sqldata, &*decimal, sizeof *decimal);
      return true;
    }
    case IFX_C_FIXCHAR:
    case IFX_C_STRING:
      if (entry.sqllen < (entry.sqltype == IFX_C_STRING ? 1 : 0)) return fail(problem, "a buffer without room");
      return charactersInto(textOf(value), entry, entry.sqltype == IFX_C_STRING);
    case IFX_C_DATE: {
      std::optional<int32_t> day;
      if (const auto* integer = std::get_if<int64_t>(&value)) {
        if (*integer >= std::numeric_limits<int32_t>::min() && *integer <= std::numeric_limits<int32_t>::max()) {
          day = static_cast<int32_t>(*integer);
        }
      } else if (std::optional<CivilDate> date = parseDateText(textOf(value))) {
        day = dayNumber(*date);
      } else if (std::optional<DateTimeFields> fields = dateTimeOf(value, column)) {
        day = dayNumber({static_cast<int>(fields->values[0]), static_cast<int>(fields->values[1]),
                         static_cast<int>(fields->values[2])});
      }
      if (!day) return fail(problem, "not a date: " + textOf(value));
      std::memcpy(entry.sqldata, &*day, sizeof *day);
      return true;
    }
    case IFX_C_DATETIME: {
      std::optional<Qualifier> units = qualifierUnits(static_cast<uint16_t>(entry.sqllen));
      std::optional<DateTimeFields> fields = dateTimeOf(value, column);
      std::optional<ifx_datetime> record =
          units && fields ? encodeDateTime(extendFields(*fields, *units)) : std::nullopt;
      if (!record) return fail(problem, "not a datetime: " + textOf(value));
      std::memcpy(entry.sqldata, &*record, sizeof *record);
      return true;
    }
    case IFX_C_LOCATOR:
      return locatorInto(value, column, *reinterpret_cast<ifx_locator*>(entry.sqldata), problem);
    default:
      return fail(problem, "client type " + std::to_string(entry.sqltype) + " is not known");
  }
}

bool valueOfEntry(const ifx_sqlvar& entry, Value* out, std::string* problem) {
  auto give = [out](Value value) {
    *out = std::move(value);
    return true;
  };
  if (entry.sqlind && *entry.sqlind == -1) return give(Value());
  if (!entry.sqldata) return fail(problem, "an entry without data");
  switch (entry.sqltype) {
    case IFX_C_SHORT:
      return give(static_cast<int64_t>(read<int16_t>(entry)));
    case IFX_C_LONG:
      return give(static_cast<int64_t>(read<int32_t>(entry)));
    case IFX_C_FLOAT:
      return give(static_cast<double>(read<float>(entry)));
    case IFX_C_DOUBLE:
      return give(read<double>(entry));
    case IFX_C_DECIMAL: {
      ifx_decimal value;
      std::memcpy(&value, entry.sqldata, sizeof value);
      if (value.sign < 0) return give(Value());
      return give(decimalToDouble(value));
    }
    case IFX_C_FIXCHAR:
      if (entry.sqllen < 0) return fail(problem, "a negative length");
      return give(std::string(entry.sqldata, static_cast<size_t>(entry.sqllen)));
    case IFX_C_STRING: {
      size_t length =
          entry.sqllen > 0 ? strnlen(entry.sqldata, static_cast<size_t>(entry.sqllen)) : std::strlen(entry.sqldata);
      return give(std::string(entry.sqldata, length));
    }
    case IFX_C_DATE: {
      int32_t day;
      std::memcpy(&day, entry.sqldata, sizeof day);
      std::optional<CivilDate> date = civilDate(day);
      if (!date) return fail(problem, "day number " + std::to_string(day) + " is outside the calendar");
      return give(dateText(*date));
    }
    case IFX_C_DATETIME: {
      ifx_datetime record;
      std::memcpy(&record, entry.sqldata, sizeof record);
      std::optional<DateTimeFields> fields = decodeDateTime(record);
      if (!fields) return fail(problem, "not a datetime record");
      return give(dateTimeText(*fields));
    }
    case IFX_C_LOCATOR: {
      ifx_locator locator;
      std::memcpy(&locator, entry.sqldata, sizeof locator);
      // An empty locator stands for NULL, as an empty large value is stored.
      if (locator.indicator == -1 || !locator.buffer || locator.size <= 0) return give(Value());
      std::string bytes(locator.buffer, static_cast<size_t>(locator.size));
      if (locator.type == IFX_TEXT) return give(bytes);
      return give(sqlstandin::Blob{std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    default:
      return fail(problem, "client type " + std::to_string(entry.sqltype) + " is not known");
  }
}

}  // namespace informixclient
