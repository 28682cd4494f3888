// Connection strings as they may be shown, and the values that may go into
// one. As shown: keyword=value pairs separated by ";", a value in braces
// running to its closing brace (a doubled "}" inside it stands for one),
// keywords matched regardless of case.
#pragma once

#include <string>

namespace odbc {

// `connectionString` with the value of every PWD or PASSWORD keyword, in
// any spelling, replaced by "********", a braced value as a whole; all else
// unchanged. For log lines: a password never reaches a log.
std::string maskedConnectionString(const std::string& connectionString);

// Whether `value` may be written into a connection string as it stands:
// it holds no ";", "{" or "}". Quoting cannot carry such a value safely,
// since drivers differ on braces: some read a braced value whole, others
// end it at the first ";" inside, so the rest of it would become keywords
// of its own (another database, an extension to load).
bool isPlainConnectionValue(const std::string& value);

}  // namespace odbc
