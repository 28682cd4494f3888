#include "platform/oraclecall/ColumnDescription.h"

#include <cstdlib>
#include <string>

#include "platform/sqlstandin/SqlToken.h"

namespace oraclecall {

namespace {

constexpr int32_t numberSize = 22;
constexpr int32_t numberDisplay = 40;
constexpr int32_t untypedTextSize = 4000;

// "NAME(a,b)": the name in upper case, and a and b when given.
void split(std::string_view declared, std::string* name, int* first, int* second) {
  size_t open = declared.find('(');
  std::string_view head = declared.substr(0, open);
  while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  *name = sqlstandin::upper(head);
  *first = *second = -1;
  if (open == std::string_view::npos) return;
  std::string arguments(declared.substr(open + 1));
  char* end = nullptr;
  *first = static_cast<int>(std::strtol(arguments.c_str(), &end, 10));
  if (end && *end == ',') *second = static_cast<int>(std::strtol(end + 1, nullptr, 10));
}

}  // namespace

bool describeDeclaredType(std::string_view declared, ColumnDescription* d) {
  std::string name;
  int first, second;
  split(declared, &name, &first, &second);
  *d = ColumnDescription();
  auto sized = [&](int16_t type, int32_t fallback) {
    d->serverType = type;
    d->size = d->displaySize = first >= 0 ? first : fallback;
  };
  if (name == "VARCHAR2" || name == "VARCHAR") {
    sized(1, untypedTextSize);
  } else if (name == "NUMBER" || name == "FLOAT" || name == "INTEGER" || name == "INT" || name == "DECIMAL" ||
             name == "NUMERIC") {
    d->serverType = 2;
    d->size = numberSize;
    d->precision = static_cast<int16_t>(first >= 0 ? first : (name == "INTEGER" || name == "INT" ? 38 : 0));
    d->scale = static_cast<int16_t>(second >= 0 ? second : 0);
    d->displaySize = d->precision > 0 ? d->precision + 2 : numberDisplay;
  } else if (name == "LONG") {
    d->serverType = 8;
  } else if (name == "ROWID") {
    sized(11, 18);
  } else if (name == "DATE") {
    d->serverType = 12;
    d->size = 7;
    d->displaySize = 19;
  } else if (name == "RAW") {
    sized(23, 2000);
  } else if (name == "LONG RAW") {
    d->serverType = 24;
  } else if (name == "CHAR") {
    sized(96, 1);
  } else if (name == "REFCURSOR") {
    d->serverType = 102;
  } else if (name == "MLSLABEL") {
    sized(106, 255);
  } else {
    return false;
  }
  return true;
}

ColumnDescription describeValue(const sqlstandin::Value& value) {
  ColumnDescription d;
  if (std::holds_alternative<int64_t>(value) || std::holds_alternative<double>(value)) {
    d.serverType = 2;
    d.size = numberSize;
    d.displaySize = numberDisplay;
  } else if (const auto* blob = std::get_if<sqlstandin::Blob>(&value)) {
    d.serverType = 23;
    d.size = d.displaySize = static_cast<int32_t>(blob->bytes.size());
  } else {
    d.serverType = 1;
    d.size = d.displaySize = untypedTextSize;
  }
  return d;
}

}  // namespace oraclecall
