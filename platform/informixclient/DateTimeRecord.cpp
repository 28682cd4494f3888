// Day numbers by the civil-from-days arithmetic over 400-year cycles, and
// datetimes as digit strings: each unit two digits (the year four, a
// fraction as many as its precision), the point before the fraction; the
// record's decimal holds that number.
#include "platform/informixclient/DateTimeRecord.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/informixclient/DecimalRecord.h"

namespace informixclient {

namespace {

// Days from 1970-01-01 of a civil date, and back.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(int64_t z) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp + (mp < 10 ? 3 : -9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

const int64_t dayZero = daysFromCivil(1899, 12, 31);

int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

bool validDate(const CivilDate& date) {
  return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= daysInMonth(date.year, date.month);
}

// The field a unit code fills: 0 year .. 5 second, 6 fraction.
int fieldOf(int unit) { return unit <= IFX_UNIT_SECOND ? unit / 2 : 6; }
int fractionDigits(int unit) { return unit > IFX_UNIT_SECOND ? unit - IFX_UNIT_SECOND : 0; }

std::vector<int64_t> numbersIn(const std::string& text, std::string* fraction) {
  std::vector<int64_t> numbers;
  size_t at = 0;
  while (at < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (at > 0 && text[at - 1] == '.') {
      *fraction = text.substr(at, end - at);
    } else if (end - at <= 9) {
      numbers.push_back(std::stoll(text.substr(at, end - at)));
    } else {
      numbers.push_back(-1);
    }
    at = end;
  }
  return numbers;
}

bool fieldsValid(const DateTimeFields& fields) {
  static const int64_t limits[] = {9999, 12, 31, 23, 59, 59, 99999};
  int from = fieldOf(fields.units.first), to = fieldOf(fields.units.last);
  for (int f = from; f <= to; ++f) {
    int64_t lowest = f == 1 || f == 2 ? 1 : 0;
    if (fields.values[f] < lowest || fields.values[f] > limits[f]) return false;
  }
  if (from <= 0 && to >= 2) {
    CivilDate date{static_cast<int>(fields.values[0]), static_cast<int>(fields.values[1]),
                   static_cast<int>(fields.values[2])};
    return validDate(date);
  }
  return true;
}

}  // namespace

std::optional<int32_t> dayNumber(const CivilDate& date) {
  if (!validDate(date)) return std::nullopt;
  return static_cast<int32_t>(daysFromCivil(date.year, date.month, date.day) - dayZero);
}

std::optional<CivilDate> civilDate(int32_t number) {
  CivilDate date = civilFromDays(dayZero + number);
  if (!validDate(date)) return std::nullopt;
  return date;
}

std::optional<CivilDate> parseDateText(const std::string& text) {
  CivilDate date;
  int used = 0;
  if (std::sscanf(text.c_str(), "%d/%d/%d%n", &date.month, &date.day, &date.year, &used) == 3 &&
      used == static_cast<int>(text.size())) {
    return validDate(date) ? std::optional(date) : std::nullopt;
  }
  if (std::sscanf(text.c_str(), "%d-%d-%d%n", &date.year, &date.month, &date.day, &used) == 3 &&
      used == static_cast<int>(text.size())) {
    return validDate(date) ? std::optional(date) : std::nullopt;
  }
  return std::nullopt;
}

std::string dateText(const CivilDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
  return text;
}

std::optional<Qualifier> qualifierUnits(int qualifier) {
  Qualifier units{(qualifier >> 4) & 0xf, qualifier & 0xf};
  auto known = [](int unit) { return unit <= IFX_UNIT_SECOND ? unit % 2 == 0 : unit <= IFX_UNIT_FRACTION5; };
  if (!known(units.first) || !known(units.last) || units.first > units.last) return std::nullopt;
  // A fraction is the last unit only.
  if (units.first > IFX_UNIT_SECOND) return std::nullopt;
  return units;
}

int datetimeQualifier(int first, int last) {
  int digits = 0;
  for (int unit = first; unit <= std::min(last, static_cast<int>(IFX_UNIT_SECOND)); unit += 2)
    digits += unit == 0 ? 4 : 2;
  digits += fractionDigits(last);
  return digits * 256 + first * 16 + last;
}

std::optional<DateTimeFields> parseDateTimeText(const std::string& text, Qualifier units) {
  std::string fraction;
  std::vector<int64_t> numbers = numbersIn(text, &fraction);
  DateTimeFields fields;
  fields.units = units;
  int from = fieldOf(units.first), to = std::min(fieldOf(units.last), 5);
  if (static_cast<int>(numbers.size()) != to - from + 1) return std::nullopt;
  for (int f = from; f <= to; ++f) fields.values[f] = numbers[static_cast<size_t>(f - from)];
  if (!fraction.empty()) {
    if (units.last <= IFX_UNIT_SECOND) return std::nullopt;
    fraction = (fraction + "00000").substr(0, 5);
    fields.values[6] = std::stoll(fraction);
  }
  if (!fieldsValid(fields)) return std::nullopt;
  return fields;
}

std::string dateTimeText(const DateTimeFields& fields) {
  static const char* const separators[] = {"", "-", "-", " ", ":", ":"};
  std::string text;
  int from = fieldOf(fields.units.first), to = std::min(fieldOf(fields.units.last), 5);
  char part[16];
  for (int f = from; f <= to; ++f) {
    if (f > from) text += separators[f];
    std::snprintf(part, sizeof part, f == 0 ? "%04lld" : "%02lld", static_cast<long long>(fields.values[f]));
    text += part;
  }
  if (int digits = fractionDigits(fields.units.last)) {
    std::snprintf(part, sizeof part, "%05lld", static_cast<long long>(fields.values[6]));
    text += '.';
    text.append(part, static_cast<size_t>(digits));
  }
  return text;
}

DateTimeFields extendFields(const DateTimeFields& fields, Qualifier units) {
  DateTimeFields out;
  out.units = units;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int64_t today[] = {
      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
  int haveFrom = fieldOf(fields.units.first), haveTo = fieldOf(fields.units.last);
  for (int f = fieldOf(units.first); f <= fieldOf(units.last); ++f) {
    if (f >= haveFrom && f <= haveTo) {
      out.values[f] = fields.values[f];
    } else if (f < haveFrom) {
      out.values[f] = today[f];
    } else {
      out.values[f] = f == 1 || f == 2 ? 1 : 0;
    }
  }
  // A day taken from the input may not exist in the month taken from today.
  if (fieldOf(units.first) <= 1 && fieldOf(units.last) >= 2 && out.values[0] > 0) {
    int last = daysInMonth(static_cast<int>(out.values[0]), static_cast<int>(out.values[1]));
    if (out.values[2] > last) out.values[2] = last;
  }
  return out;
}

std::optional<ifx_datetime> encodeDateTime(const DateTimeFields& fields) {
  if (!fieldsValid(fields)) return std::nullopt;
  DecimalDigits number;
  int from = fieldOf(fields.units.first), to = std::min(fieldOf(fields.units.last), 5);
  char part[16];
  for (int f = from; f <= to; ++f) {
    std::snprintf(part, sizeof part, f == 0 ? "%04lld" : "%02lld", static_cast<long long>(fields.values[f]));
    number.digits += part;
  }
  number.point = static_cast<int>(number.digits.size());
  if (int digits = fractionDigits(fields.units.last)) {
    std::snprintf(part, sizeof part, "%05lld", static_cast<long long>(fields.values[6]));
    number.digits += std::string(part, static_cast<size_t>(digits));
  }
  std::optional<ifx_decimal> decimal = decimalFromDigits(number);
  if (!decimal) return std::nullopt;
  ifx_datetime record{};
  record.qualifier = static_cast<int16_t>(datetimeQualifier(fields.units.first, fields.units.last));
  record.value = *decimal;
  return record;
}

std::optional<DateTimeFields> decodeDateTime(const ifx_datetime& record) {
  std::optional<Qualifier> units = qualifierUnits(record.qualifier);
  if (!units || record.value.sign != 1) return std::nullopt;
  DecimalDigits number = digitsOfDecimal(record.value);
  // Whole pairs before the point; the units' digits end there.
  int from = fieldOf(units->first), to = std::min(fieldOf(units->last), 5);
  int wholeDigits = (to - from + 1) * 2 + (from == 0 ? 2 : 0);
  std::string digits = number.digits;
  int point = number.point;
  if (point > static_cast<int>(digits.size())) digits.append(static_cast<size_t>(point) - digits.size(), '0');
  if (point < 0 || point > wholeDigits) return std::nullopt;
  digits.insert(0, static_cast<size_t>(wholeDigits - point), '0');
  digits.resize(static_cast<size_t>(wholeDigits) + 5, '0');
  DateTimeFields fields;
  fields.units = *units;
  size_t at = 0;
  for (int f = from; f <= to; ++f) {
    size_t width = f == 0 ? 4 : 2;
    fields.values[f] = std::stoll(digits.substr(at, width));
    at += width;
  }
  if (fractionDigits(units->last)) fields.values[6] = std::stoll(digits.substr(at, 5));
  if (!fieldsValid(fields)) return std::nullopt;
  return fields;
}

}  // namespace informixclient

extern "C" int rjulmdy(int32_t day, int16_t mdy[3]) {
  std::optional<informixclient::CivilDate> date = informixclient::civilDate(day);
  if (!date || !mdy) return -1;
  mdy[0] = static_cast<int16_t>(date->month);
  mdy[1] = static_cast<int16_t>(date->day);
  mdy[2] = static_cast<int16_t>(date->year);
  return 0;
}

extern "C" int dtextend(const ifx_datetime* in, ifx_datetime* out) {
  if (!in || !out) return -1;
  std::optional<informixclient::DateTimeFields> fields = informixclient::decodeDateTime(*in);
  std::optional<informixclient::Qualifier> units = informixclient::qualifierUnits(out->qualifier);
  if (!fields || !units) return -1;
  std::optional<ifx_datetime> extended = informixclient::encodeDateTime(informixclient::extendFields(*fields, *units));
  if (!extended) return -1;
  *out = *extended;
  return 0;
}
