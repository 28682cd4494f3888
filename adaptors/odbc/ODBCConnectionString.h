// Connection strings as they may be shown: keyword=value pairs separated by
// ";", a value in braces running to its closing brace (a doubled "}" inside
// it stands for one), keywords matched regardless of case.
#pragma once

#include <string>

namespace odbc {

// `connectionString` with the value of every PWD or PASSWORD keyword, in
// any spelling, replaced by "********", a braced value as a whole; all else
// unchanged. For log lines: a password never reaches a log.
std::string maskedConnectionString(const std::string& connectionString);

}  // namespace odbc
