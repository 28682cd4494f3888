// OracleLogons: the connect texts, refusals and their codes, a retried logon
// after an injected fault, transactions that ocom, orol and ologof end, and
// passwords that never reach the log.
#include "platform/oraclecall/tests/OracleCallFixture.h"

namespace {

class OracleLogons : public OracleCallTest {};

TEST_F(OracleLogons, ConnectTextsAndRefusals) {
  sqlstandin::SqlError error;
  ASSERT_TRUE(sqlstandin::Server::create("open1", {{"database", "db"}, {"trusted_logon", "yes"}}, &error));
  ASSERT_TRUE(sqlstandin::Server::open("open1", &error)->createDatabase("db", sqlstandin::DatabaseKind::Logged, &error));
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"scott/tiger", 0},
      {"scott/tiger@ora", 0},
      {"scott/tiger@T:dbhost:ora", 0},
      {"open1", 0},
      {"scott/lion@ora", -1017},
      {"nobody/tiger", -1017},
      {"scott/tiger@nowhere", -12154},
      {"ora", -1004},
  };
  for (const Case& c : cases) {
    Connection connection;
    EXPECT_EQ(logon(connection, c.text), c.code) << c.text;
    if (c.code != 0) continue;
    // The logon answers through its areas.
    EXPECT_EQ(column(connection, "select 'up' from dual"), std::vector<std::string>{"up"}) << c.text;
  }
}

TEST_F(OracleLogons, AnInjectedFaultIsAnsweredOnce) {
  sqlstandin::Control::instance().injectFault("orlon", 1, -12537);
  Connection connection;
  EXPECT_EQ(logon(connection, "scott/tiger"), -12537);
  EXPECT_EQ(logon(connection, "scott/tiger"), 0);
  EXPECT_EQ(sqlstandin::Control::instance().calls("orlon"), 2u);
}

TEST_F(OracleLogons, TransactionsEndWithCommitRollbackOrLogoff) {
  auto writer = connect();
  auto reader = connect();
  run(*writer, "create table t (id number(4))");
  ASSERT_EQ(ocom(&writer->lda), 0);
  run(*writer, "insert into t values (1)");
  EXPECT_TRUE(column(*reader, "select id from t").empty());  // not committed yet
  ASSERT_EQ(ocom(&writer->lda), 0);
  EXPECT_EQ(column(*reader, "select id from t"), std::vector<std::string>{"1"});
  run(*writer, "insert into t values (2)");
  ASSERT_EQ(orol(&writer->lda), 0);
  run(*writer, "insert into t values (3)");
  // A cursor left open by the logon is closed afterwards without harm.
  auto leftOpen = open(*writer);
  ASSERT_EQ(ologof(&writer->lda), 0);
  EXPECT_EQ(column(*reader, "select id from t"), std::vector<std::string>{"1"});
  EXPECT_EQ(oexec(&leftOpen->cda), 1012);
  EXPECT_EQ(ocom(&writer->lda), 1012);
}

TEST_F(OracleLogons, PasswordsNeverReachTheLog) {
  auto admin = connect();
  run(*admin, "CREATE USER clerk IDENTIFIED BY s3cret");
  run(*admin, "GRANT CONNECT, RESOURCE TO clerk");
  auto clerk = connect("clerk/s3cret@ora");
  run(*clerk, "create table mine (id number(4))");
  auto entries = sqlstandin::Control::instance().statementLog();
  ASSERT_FALSE(entries.empty());
  for (const sqlstandin::LogEntry& entry : entries) {
    EXPECT_EQ(entry.original.find("s3cret"), std::string::npos) << entry.original;
    EXPECT_EQ(entry.rewritten.find("s3cret"), std::string::npos) << entry.rewritten;
  }
  run(*admin, "DROP USER clerk CASCADE");
  Connection again;
  EXPECT_EQ(logon(again, "clerk/s3cret@ora"), -1017);
}

}  // namespace
