// The real databases the ODBC adaptor's tests run against: a fresh SQLite
// file or a fresh PostgreSQL database per test, each with a connection of
// its own for seeding and checking rows behind the adaptor's back.
// A test's databases, their files and the seeding connections exist from
// the first call that names a source until the end of that test, and are
// dropped then whether the test passed or not.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "keelson/text/KSString.h"

struct KSDictionary;

namespace odbctest {

enum class Source { SQLite, PostgreSQL };

// "SQLite" or "PostgreSQL".
const char* nameOf(Source source);

// Prints a source by its name in test output.
void PrintTo(Source source, std::ostream* out);

// A string object of UTF-8 text.
KSString* S(const char* text);

// Names the instances of a suite parametrized by Source:
//   INSTANTIATE_TEST_SUITE_P(X, Y, testing::Values(Source::SQLite, Source::PostgreSQL), odbctest::sourceName);
std::string sourceName(const testing::TestParamInfo<Source>& info);

// The DSN-less connection string of this test's database of `source`,
// made on the first call of the test. A source that cannot be reached
// (PostgreSQL not started) throws, which fails the test: it never skips.
std::string connectionString(Source source);

// An autoreleased dictionary { connectionString = <the above>;
// databaseEncoding = "UTF-8"; }, new on each call.
KSDictionary* connectionDictionary(Source source);

// The same for another connection string.
KSDictionary* dictionaryWithConnectionString(const std::string& connectionString);

// A directory of this test's own, removed at its end.
std::string temporaryDirectory();

// The connection string of a SQLite database file at `path`, for cases
// that need a file elsewhere than connectionString(Source::SQLite) puts it.
std::string sqliteConnectionString(const std::string& path);

// Runs `sql` on this test's database of `source` through the seeding
// connection, which commits each statement by itself. Throws with the
// driver's SQLSTATE and message when the statement fails.
void execute(Source source, const std::string& sql);

// Closes this test's seeding connection to `source`; the next execute or
// query connects again (to a file replaced meanwhile, say).
void reconnectSeeding(Source source);

// From now on this test's SQLite connection strings name the rollback
// journal (for cases that show what only it shows, such as a writer's lock
// keeping readers out). Closes the seeding connection; the caller closes
// its own, so that the next connection switches the file's journal.
void useRollbackJournal();

// Stops the fixture's PostgreSQL server at once, as a crash would, and
// starts it again as scripts/postgres-fixture does; throws when either fails.
void stopPostgres();
void startPostgres();

// A column's value as text; nullopt for NULL.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// The rows `sql` answers on this test's database of `source`, every column
// read as text.
std::vector<Row> query(Source source, const std::string& sql);

}  // namespace odbctest
