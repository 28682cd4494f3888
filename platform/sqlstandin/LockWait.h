// Statements that SQLite can refuse with "database is locked" at once,
// without its busy handler, while another connection commits or changes
// the journal: reading the main schema to make a view, switching a file to
// write-ahead logging (seen with logons on several threads).
#pragma once

#include <string>

struct sqlite3;

namespace sqlstandin {

// sqlite3_exec of sql, tried again while it answers busy, until
// waitMilliseconds have passed; the last result.
int execWithinLockWait(sqlite3* db, const std::string& sql, int waitMilliseconds);

}  // namespace sqlstandin
