#include "platform/sqlstandin/DialectFunctions.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <optional>

namespace sqlstandin {

namespace {

// Year, month and day of "m/d/yyyy" (one or two digits for month and day).
std::optional<std::array<int, 3>> monthDayYear(std::string_view text) {
  std::array<int, 3> fields{};  // month, day, year
  size_t at = 0;
  for (size_t field = 0; field < 3; ++field) {
    size_t start = at;
    int value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 4) {
      value = value * 10 + (text[at] - '0');
      ++at;
    }
    size_t digits = at - start;
    if (digits == 0 || (field < 2 && digits > 2) || (field == 2 && digits != 4)) return std::nullopt;
    fields[field] = value;
    if (field < 2) {
      if (at >= text.size() || text[at] != '/') return std::nullopt;
      ++at;
    }
  }
  if (at != text.size()) return std::nullopt;
  return std::array<int, 3>{fields[2], fields[0], fields[1]};
}

int compareBytes(std::string_view a, std::string_view b) { return a < b ? -1 : (a == b ? 0 : 1); }

int collateMonthDayYear(void*, int lengthA, const void* a, int lengthB, const void* b) {
  return compareMonthDayYear(std::string_view(static_cast<const char*>(a), static_cast<size_t>(lengthA)),
                             std::string_view(static_cast<const char*>(b), static_cast<size_t>(lengthB)));
}

void globFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const unsigned char* text = sqlite3_value_text(arguments[0]);
  std::string glob = globFromMatches(std::string_view(reinterpret_cast<const char*>(text),
                                                      static_cast<size_t>(sqlite3_value_bytes(arguments[0]))));
  sqlite3_result_text(context, glob.data(), static_cast<int>(glob.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string globFromMatches(std::string_view pattern) {
  std::string glob;
  for (size_t at = 0; at < pattern.size(); ++at) {
    char c = pattern[at];
    if (c != '\\' || at + 1 == pattern.size()) {
      glob += c;
      continue;
    }
    char literal = pattern[++at];
    if (literal == '*' || literal == '?' || literal == '[') {
      glob += '[';
      glob += literal;
      glob += ']';
    } else {
      glob += literal;
    }
  }
  return glob;
}

int compareMonthDayYear(std::string_view a, std::string_view b) {
  auto dateA = monthDayYear(a);
  auto dateB = monthDayYear(b);
  if (dateA && dateB) return *dateA < *dateB ? -1 : (*dateA == *dateB ? 0 : 1);
  if (dateA || dateB) return dateA ? -1 : 1;
  return compareBytes(a, b);
}

int registerDialectFunctions(sqlite3* db, Dialect dialect) {
  int rc = sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK && dialect == Dialect::Informix) {
    rc = sqlite3_create_function_v2(db, "standin_glob", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, globFunction,
                                    nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK && dialect == Dialect::Informix) {
    rc = sqlite3_create_collation_v2(db, "standin_mdy", SQLITE_UTF8, nullptr, collateMonthDayYear, nullptr);
  }
  if (rc == SQLITE_OK && dialect == Dialect::Oracle) {
    rc = sqlite3_exec(db, "CREATE TEMP VIEW dual AS SELECT 'X' AS dummy", nullptr, nullptr, nullptr);
  }
  return rc;
}

Value valueFromSqlite(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(value);
    case SQLITE_FLOAT:
      return sqlite3_value_double(value);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                         static_cast<size_t>(sqlite3_value_bytes(value)));
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_value_blob(value));
      return Blob{std::vector<uint8_t>(bytes, bytes + sqlite3_value_bytes(value))};
    }
    default:
      return std::monostate{};
  }
}

}  // namespace sqlstandin
