// The test databases themselves: each source reachable, fresh per test, and
// the seeding connection seeing what it wrote.
#include <gtest/gtest.h>

#include "adaptors/odbc/tests/odbc_test_databases.h"

namespace odbc_test_databases_test {

using odbctest::Source;

class ODBCTestDatabases : public testing::TestWithParam<Source> {};

TEST_P(ODBCTestDatabases, FreshDatabaseTakesAndAnswersRows) {
  Source source = GetParam();
  // A table left by another test would make this CREATE fail.
  odbctest::execute(source, "CREATE TABLE T (A INTEGER, B VARCHAR(10))");
  odbctest::execute(source, "INSERT INTO T VALUES (1, 'x')");
  odbctest::execute(source, "INSERT INTO T VALUES (2, NULL)");
  std::vector<odbctest::Row> rows = odbctest::query(source, "SELECT A, B FROM T ORDER BY A");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[0][1], "x");
  EXPECT_EQ(rows[1][1], std::nullopt);
}

TEST_P(ODBCTestDatabases, LongTextReadInPieces) {
  Source source = GetParam();
  odbctest::execute(source, "CREATE TABLE L (T TEXT)");
  std::string text(10000, 'a');
  text += "end";
  odbctest::execute(source, "INSERT INTO L VALUES ('" + text + "')");
  std::vector<odbctest::Row> rows = odbctest::query(source, "SELECT T FROM L");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], text);
}

TEST_P(ODBCTestDatabases, FailingStatementThrowsWithSQLState) {
  try {
    odbctest::execute(GetParam(), "SELECT * FROM NO_SUCH_TABLE");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCTestDatabases, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace odbc_test_databases_test
