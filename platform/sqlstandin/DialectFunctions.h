// The functions and collations a session's connection gets for its
// dialect, and the pure conversions behind them (kept apart for tests).
#pragma once

#include <string>
#include <string_view>

#include "platform/sqlstandin/Rewrite.h"
#include "platform/sqlstandin/Value.h"

struct sqlite3;
struct sqlite3_value;

namespace sqlstandin {

// A MATCHES pattern as a GLOB pattern: a backslash makes the next character
// literal, written in brackets where GLOB would read it ("\[" gives "[[]",
// "\*" gives "[*]"); "*", "?", "[...]" and "[^...]" mean the same in both.
std::string globFromMatches(std::string_view pattern);

// Orders month/day/year texts ("12/31/1999") by date; texts that are not
// such dates sort after every date, by their bytes.
int compareMonthDayYear(std::string_view a, std::string_view b);

// Registers standin_glob and the standin_mdy collation, and makes LIKE
// case-sensitive, as it is on both servers. Answers SQLite's result code.
int registerDialectFunctions(sqlite3* db, Dialect dialect);

// What SQLite holds in `value`, as the stand-in's value.
Value valueFromSqlite(sqlite3_value* value);

}  // namespace sqlstandin
