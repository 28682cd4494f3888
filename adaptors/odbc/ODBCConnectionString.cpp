// Masking the password of a connection string, and the check of values
// put into one. The scan copies the text
// pair by pair, so that whatever it does not recognise passes unchanged;
// only a password's value is ever replaced.
#include "adaptors/odbc/ODBCConnectionString.h"

#include <strings.h>

namespace odbc {
namespace {

bool isPasswordKeyword(const std::string& keyword) {
  size_t first = keyword.find_first_not_of(" \t");
  size_t last = keyword.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  std::string bare = keyword.substr(first, last - first + 1);
  return strcasecmp(bare.c_str(), "PWD") == 0 || strcasecmp(bare.c_str(), "PASSWORD") == 0;
}

// The end of the value starting at `at`: the ";" after it or the end of the
// text. A braced value runs to its closing brace, past any ";" inside.
size_t endOfValue(const std::string& text, size_t at) {
  size_t i = at;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
  if (i < text.size() && text[i] == '{') {
    for (i++; i < text.size(); i++) {
      if (text[i] != '}') continue;
      if (i + 1 < text.size() && text[i + 1] == '}') {
        i++;  // "}}": a brace inside the value
        continue;
      }
      i++;
      break;
    }
  }
  size_t semicolon = text.find(';', i);
  return semicolon == std::string::npos ? text.size() : semicolon;
}

}  // namespace

std::string maskedConnectionString(const std::string& connectionString) {
  std::string out;
  size_t at = 0;
  while (at < connectionString.size()) {
    size_t equals = connectionString.find('=', at);
    size_t semicolon = connectionString.find(';', at);
    if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
      // A piece without a value: copied up to and with its ";".
      size_t end = semicolon == std::string::npos ? connectionString.size() : semicolon + 1;
      out.append(connectionString, at, end - at);
      at = end;
      continue;
    }
    std::string keyword = connectionString.substr(at, equals - at);
    size_t end = endOfValue(connectionString, equals + 1);
    out += keyword;
    out += '=';
    if (isPasswordKeyword(keyword))
      out += "********";
    else
      out.append(connectionString, equals + 1, end - equals - 1);
    if (end < connectionString.size()) out += ';';
    at = end + 1;
  }
  return out;
}

bool isPlainConnectionValue(const std::string& value) { return value.find_first_of(";{}") == std::string::npos; }

}  // namespace odbc
