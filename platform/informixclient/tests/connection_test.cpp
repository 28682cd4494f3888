// Connects and what they report: the warnings for each kind of database
// and engine, the client variables seen, the refusals; transactions by
// kind of database; the codes' texts.
#include "platform/informixclient/ErrorCodes.h"
#include "platform/informixclient/tests/ClientTestFixture.h"

using namespace informixclient;

namespace {

std::string warnings() { return std::string(fnsqlca()->sqlwarn, 4); }

}  // namespace

TEST_F(ClientTest, AConnectWarnsOfItsDatabaseAndEngine) {
  struct Case {
    const char* engine;
    const char* logging;
    const char* warnings;  // 0 to 3
  };
  const Case cases[] = {
      {"standard", "", "    "},
      {"standard", "with log", "WW  "},
      {"standard", "with log mode ansi", "WWW "},
      {"online", "", "W  W"},
      {"online", "with log", "WW W"},
      {"online", "with log mode ansi", "WWWW"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string server = "srv" + std::to_string(n++);
    makeServer(server, {{"engine", c.engine}});
    makeDatabase(server, "db", c.logging);
    EXPECT_EQ(warnings(), c.warnings) << c.engine << " " << c.logging;
    ASSERT_EQ(_iqdisconnect(), 0) << message();
  }
}

TEST_F(ClientTest, AConnectRecordsTheClientVariablesItSaw) {
  makeServer("srv");
  makeDatabase("srv", "db", "");
  setenv("INFORMIXSERVER", "srv", 1);
  setenv("DBDATE", "MDY4/", 1);
  setenv("SQLIDEBU", "", 1);
  unsetenv("DBPATH");
  ASSERT_EQ(_iqconnect("000001", "db", nullptr, nullptr, 1), 0) << message();
  unsetenv("DBDATE");
  unsetenv("SQLIDEBU");
  ConnectRecord last = ClientControl::connects().back();
  EXPECT_EQ(last.server, "srv");
  EXPECT_EQ(last.database, "db");
  ASSERT_EQ(last.variables.size(), 21u);
  for (const std::string& name : clientVariables()) ASSERT_EQ(last.variables.count(name), 1u) << name;
  EXPECT_EQ(last.variables["INFORMIXSERVER"], std::optional<std::string>("srv"));
  EXPECT_EQ(last.variables["DBDATE"], std::optional<std::string>("MDY4/"));
  EXPECT_EQ(last.variables["SQLIDEBU"], std::optional<std::string>(""));
  EXPECT_EQ(last.variables["DBPATH"], std::nullopt);
}

TEST_F(ClientTest, RefusedConnectsSayWhy) {
  makeServer("srv");
  makeDatabase("srv", "db", "with log");
  struct Case {
    const char* name;
    const char* database;
    const char* user;
    const char* password;
    int flag;
    int status;
    const char* parameter;
  };
  const Case cases[] = {
      {"c1", "db@srv", "joe", "secret", 1, Ok, ""},
      {"c2", "db@srv", "joe", "wrong", 1, LogonRefused, ""},
      {"c3", "db@srv", "nobody", "secret", 1, LogonRefused, ""},
      {"c4", "db@srv", "joe", nullptr, 1, LogonRefused, ""},
      {"c5", "nodb@srv", "joe", "secret", 1, UnknownDatabase, "nodb"},
      {"c6", "db@elsewhere", nullptr, nullptr, 1, UnknownServer, "elsewhere"},
      {"c7", "db", nullptr, nullptr, 1, UnknownServer, ""},  // no INFORMIXSERVER
      {"c8", "db@srv", nullptr, nullptr, 0, BadArgument, "the connect's flag must be 1"},
      {"c1", "db@srv", nullptr, nullptr, 1, ConnectionInUse, "c1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_iqconnect(c.name, c.database, c.user, c.password, c.flag), c.status) << c.name << " " << message();
    EXPECT_EQ(sqlca().sqlcode, c.status) << c.name;
    EXPECT_STREQ(sqlca().sqlerrm, c.parameter) << c.name;
  }
  // A failed connect leaves the current connection as it was.
  EXPECT_EQ(_iqsetconnect("c2"), UnknownConnection);
  EXPECT_EQ(_iqsetconnect("c1"), 0) << message();
}

TEST_F(ClientTest, AServerThatTrustsNoOneWantsAUser) {
  sqlstandin::SqlError error;
  ASSERT_TRUE(sqlstandin::Server::create("strict", {}, &error)) << error.message;
  ASSERT_TRUE(
      sqlstandin::Server::open("strict", &error)->createDatabase("db", sqlstandin::DatabaseKind::Logged, &error));
  EXPECT_EQ(_iqconnect("c", "db@strict", nullptr, nullptr, 1), LogonRefused);
  EXPECT_EQ(_iqconnect("c", "db@strict", "", "", 1), LogonRefused);
}

TEST_F(ClientTest, TransactionsFollowTheKindOfDatabase) {
  makeServer("srv");
  makeDatabase("srv", "logged", "with log", "1");
  makeDatabase("srv", "plain", "", "2");
  makeDatabase("srv", "ansi", "with log mode ansi", "3");
  struct Case {
    const char* connection;
    int (*call)();
    const char* what;
    int status;
  };
  const Case cases[] = {
      {"1", _iqcommit, "commit outside a transaction", NoTransaction},
      {"1", _iqrollback, "rollback outside a transaction", NoTransaction},
      {"1", _iqbeginwork, "begin", Ok},
      {"1", _iqbeginwork, "begin inside a transaction", TransactionOpen},
      {"1", _iqcommit, "commit", Ok},
      {"2", _iqbeginwork, "begin without a log", NoLog},
      {"2", _iqcommit, "commit without a log", NoTransaction},
      {"3", _iqbeginwork, "begin in an ANSI database", TransactionOpen},
      {"3", _iqcommit, "commit in an ANSI database", Ok},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(_iqsetconnect(c.connection), 0) << message();
    EXPECT_EQ(c.call(), c.status) << c.what << ": " << message();
  }
  // The same through statement texts.
  ASSERT_EQ(_iqsetconnect("1"), 0);
  exec("begin work");
  EXPECT_EQ(_iqeximm("begin work"), TransactionOpen);
  exec("rollback work");
  ASSERT_EQ(_iqsetconnect("2"), 0);
  EXPECT_EQ(_iqeximm("begin work"), NoLog);
}

TEST_F(ClientTest, WritesOfATransactionAreSeenOnlyAfterItsCommit) {
  makeServer("srv");
  makeDatabase("srv", "db", "with log", "writer");
  exec("create table t (id integer)");
  ASSERT_EQ(_iqconnect("reader", "db@srv", nullptr, nullptr, 1), 0) << message();
  ASSERT_EQ(_iqsetconnect("writer"), 0);
  ASSERT_EQ(_iqbeginwork(), 0) << message();
  exec("insert into t values (1)");
  ASSERT_EQ(_iqsetconnect("reader"), 0);
  EXPECT_EQ(query("select count(*) from t"), std::vector<std::string>{"0"});
  ASSERT_EQ(_iqsetconnect("writer"), 0);
  ASSERT_EQ(_iqcommit(), 0) << message();
  ASSERT_EQ(_iqsetconnect("reader"), 0);
  EXPECT_EQ(query("select count(*) from t"), std::vector<std::string>{"1"});
}

TEST_F(ClientTest, EveryCodeHasATextWithAtMostOneParameter) {
  for (int code : messageCodes()) {
    char text[256];
    ASSERT_EQ(rgetmsg(code, text, sizeof text), 0) << code;
    std::string filled = text;
    ASSERT_TRUE(isSafeMessageText(filled)) << code << ": " << filled;
    size_t at = filled.find("%s");
    if (at != std::string::npos) filled.replace(at, 2, "PARAM");
    EXPECT_EQ(filled.find('%'), std::string::npos) << code;
    EXPECT_FALSE(filled.empty()) << code;
  }
  char text[8] = "x";
  EXPECT_EQ(rgetmsg(12345, text, sizeof text), -1);
  EXPECT_STREQ(text, "");
}

TEST_F(ClientTest, AMessageTextMustBeSafeToPrintInto) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"plain", true}, {"table %s gone", true}, {"%s and %s", false}, {"%d rows", false},
      {"100%", false}, {"%%", false},           {"%n", false},        {"%.1000s", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClientControl::setMessageText(UnknownTable, c.text), c.accepted) << c.text;
  }
  char text[256];
  ASSERT_EQ(rgetmsg(UnknownTable, text, sizeof text), 0);
  EXPECT_STREQ(text, "table %s gone");
  // A text cut inside "%s" leaves no lone "%".
  ASSERT_TRUE(ClientControl::setMessageText(UnknownTable, "ab%s"));
  char small[4];
  ASSERT_EQ(rgetmsg(UnknownTable, small, sizeof small), 0);
  EXPECT_STREQ(small, "ab");
}
