// InformixContext on the stand-in: connecting and the settings statements,
// transactions per kind of database, misuse, and failing server calls.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "adaptors/informix/InformixLayer.h"
#include "adaptors/informix/tests/informix_test_fixture.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace informix_context_test {

namespace {

using sqlstandin::DatabaseKind;

class InformixContextTest : public InformixTest {
 protected:
  // A context connected to a new database of the kind on a server of the
  // engine and version.
  InformixContext* contextOn(DatabaseKind kind, const char* engine = "online", const char* version = "7.30") {
    makeServer("srv", {{"engine", engine}, {"version", version}});
    makeDatabase("srv", "db", kind);
    return connectedContext({{"dbName", "db@srv"}});
  }

  // The SET statements the server was sent, in order.
  static std::vector<std::string> settingsSent() {
    std::vector<std::string> sent;
    for (const sqlstandin::LogEntry& entry : sqlstandin::Control::instance().statementLog())
      if (entry.original.rfind("SET ", 0) == 0) sent.push_back(entry.original);
    return sent;
  }

  static std::string reasonPrefix(InformixContext* context, const char* selector) {
    char address[32];
    std::snprintf(address, sizeof address, "0x%lx", reinterpret_cast<unsigned long>(context));
    return std::string(selector) + " -- InformixContext " + address + ": ";
  }
};

TEST_F(InformixContextTest, TransactionsReachTheServerAsTheKindOfDatabaseNeeds) {
  struct Case {
    DatabaseKind kind;
    uint64_t begins, commits, rollbacks;
  } cases[] = {
      {DatabaseKind::Unlogged, 0, 0, 0},
      {DatabaseKind::Logged, 2, 1, 1},
      {DatabaseKind::Ansi, 0, 1, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string server = "srv" + std::to_string(n++);
    makeServer(server, {{"engine", "online"}});
    makeDatabase(server, "db", c.kind);
    InformixContext* context = connectedContext({{"dbName", ("db@" + server).c_str()}});
    sqlstandin::Control::instance().reset();
    context->beginTransaction();
    EXPECT_EQ(context->transactionNestingLevel(), 1);
    context->commitTransaction();
    context->beginTransaction();
    context->rollbackTransaction();
    EXPECT_EQ(context->transactionNestingLevel(), 0);
    EXPECT_EQ(calls("_iqbeginwork"), c.begins) << server;
    EXPECT_EQ(calls("_iqcommit"), c.commits) << server;
    EXPECT_EQ(calls("_iqrollback"), c.rollbacks) << server;
    context->disconnect();
  }
}

TEST_F(InformixContextTest, MisuseIsRefusedBeforeTheServerWithTheStateUnchanged) {
  InformixContext* context = contextOn(DatabaseKind::Logged);
  InformixContext* unconnected = ks::as<InformixContext>(context->adaptor()->createAdaptorContext());
  struct Case {
    std::function<void()> misuse;
    InformixContext* receiver;
    const char* selector;
    const char* reason;
    uint16_t level;  // the nesting level before and after
    uint16_t fetching;
  } cases[] = {
      {[&] { unconnected->beginTransaction(); }, unconnected, "beginTransaction",
       "attempted to begin a transaction without connecting", 0, 0},
      {[&] { context->beginTransaction(); }, context, "beginTransaction",
       "attempted to begin a transaction within a transaction", 1, 0},
      {[&] { context->commitTransaction(); }, context, "commitTransaction",
       "attempted to commit a transaction without beginning one", 0, 0},
      {[&] { context->rollbackTransaction(); }, context, "rollbackTransaction",
       "attempted to rollback a transaction without beginning one", 0, 0},
      {[&] { context->commitTransaction(); }, context, "commitTransaction",
       "attempted to commit a transaction while a fetch was in progress", 1, 1},
      {[&] { context->rollbackTransaction(); }, context, "rollbackTransaction",
       "attempted to rollback a transaction while a fetch was in progress", 1, 1},
      {[&] { context->disconnect(); }, context, "disconnect",
       "attempt to disconnect while a transaction was in progress", 1, 0},
  };
  for (const Case& c : cases) {
    if (c.level) context->beginTransaction();
    if (c.fetching) context->informixChannelWillBeginFetching(nil);
    sqlstandin::Control::instance().reset();
    Raised raised = raisedBy(c.misuse);
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    EXPECT_EQ(raised.reason, reasonPrefix(c.receiver, c.selector) + c.reason);
    EXPECT_EQ(context->transactionNestingLevel(), c.level) << c.reason;
    EXPECT_EQ(calls("_iqbeginwork") + calls("_iqcommit") + calls("_iqrollback") + calls("_iqdisconnect"), 0u);
    EXPECT_TRUE(context->isConnected());
    if (c.fetching) context->informixChannelDidEndFetching(nil);
    if (c.level) context->rollbackTransaction();
  }
}

TEST_F(InformixContextTest, ARollbackWhoseServerCallFailsIsAlreadyRolledBackInTheBooks) {
  InformixContext* context = contextOn(DatabaseKind::Logged);
  context->beginTransaction();
  sqlstandin::Control::instance().injectFault("_iqrollback", 1, -1120);
  Raised raised = raisedBy([&] { context->rollbackTransaction(); });
  EXPECT_EQ(raised.reason, reasonPrefix(context, "rollbackTransaction") + "Unable to rollback transaction");
  EXPECT_EQ(context->transactionNestingLevel(), 0);
}

TEST_F(InformixContextTest, AFailedCommitLeavesNoTransactionOpenOnTheServer) {
  InformixContext* context = contextOn(DatabaseKind::Logged);
  ASSERT_EQ(execute_imm("create table t (id integer)", context->connection()), 0);
  context->beginTransaction();
  ASSERT_EQ(execute_imm("insert into t values (1)", context->connection()), 0);
  sqlstandin::Control::instance().injectFault("_iqcommit", 1, -1120);
  Raised raised = raisedBy([&] { context->commitTransaction(); });
  EXPECT_EQ(raised.reason, reasonPrefix(context, "commitTransaction") + "Unable to commit transaction");
  EXPECT_EQ(context->transactionNestingLevel(), 0);
  // The next transaction is a new one: the failed one's row is gone.
  context->beginTransaction();
  ASSERT_EQ(execute_imm("insert into t values (2)", context->connection()), 0);
  context->commitTransaction();
  EXPECT_EQ(rowsOf("srv", "db", "select id from t"), std::vector<std::string>{"2"});
}

TEST_F(InformixContextTest, TheConnectReadsTheKindOfDatabaseAndEngine) {
  struct Case {
    DatabaseKind kind;
    const char* engine;
    const char* version;
    bool transactions, ansi, online;
    int major;
  } cases[] = {
      {DatabaseKind::Logged, "online", "7.30", true, false, true, 7},
      {DatabaseKind::Ansi, "online", "9.40", true, true, true, 9},
      {DatabaseKind::Unlogged, "se", "6.00", false, false, false, 6},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string server = "srv" + std::to_string(n++);
    makeServer(server, {{"engine", c.engine}, {"version", c.version}});
    makeDatabase(server, "db", c.kind);
    InformixContext* context = connectedContext({{"dbName", ("db@" + server).c_str()}});
    EXPECT_TRUE(context->isConnected());
    EXPECT_EQ(context->hasTransactions(), c.transactions) << server;
    EXPECT_EQ(context->_isANSI, c.ansi) << server;
    EXPECT_EQ(context->isOnLine(), c.online) << server;
    EXPECT_EQ(context->_infVers, c.major) << server;
    EXPECT_EQ(ks::as<InformixAdaptor>(context->adaptor())->_connectedLogons, 1u);
    context->disconnect();
    EXPECT_EQ(ks::as<InformixAdaptor>(context->adaptor())->_connectedLogons, 0u);
  }
}

TEST_F(InformixContextTest, SettingsStatementsByEngine) {
  struct Case {
    const char* version;
    const char* isolation;  // the user default, or the table's
    std::vector<std::string> sent;
    int32_t defaultIsolation;
  } cases[] = {
      {"7.30", nullptr,
       {"SET ISOLATION TO COMMITTED READ", "SET PDQPRIORITY LOW", "SET DATASKIP DEFAULT", "SET OPTIMIZATION HIGH",
        "SET LOCK MODE TO WAIT", "SET EXPLAIN OFF"},
       2},
      {"6.00", "DIRTY READ",
       {"SET ISOLATION TO DIRTY READ", "SET OPTIMIZATION HIGH", "SET LOCK MODE TO WAIT", "SET EXPLAIN OFF"}, 1},
      {"7.30", "cursor stability",
       {"SET ISOLATION TO cursor stability", "SET PDQPRIORITY LOW", "SET DATASKIP DEFAULT", "SET OPTIMIZATION HIGH",
        "SET LOCK MODE TO WAIT", "SET EXPLAIN OFF"},
       2},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string server = "srv" + std::to_string(n++);
    makeServer(server, {{"engine", "online"}, {"version", c.version}});
    makeDatabase(server, "db", DatabaseKind::Logged);
    if (c.isolation) setDefault("InformixDefaultIsolationLevel", c.isolation);
    sqlstandin::Control::instance().reset();
    InformixContext* context = connectedContext({{"dbName", ("db@" + server).c_str()}});
    // The interface layer's isolation statements are prepared first.
    std::vector<std::string> sent = {"SET ISOLATION TO DIRTY READ", "SET ISOLATION TO COMMITTED READ",
                                     "SET ISOLATION TO CURSOR STABILITY", "SET ISOLATION TO REPEATABLE READ"};
    sent.insert(sent.end(), c.sent.begin(), c.sent.end());
    EXPECT_EQ(settingsSent(), sent) << server;
    EXPECT_EQ(context->defaultIsolation(), c.defaultIsolation) << server;
    uint64_t before = calls("_iqeximm");
    context->setInformixPDQPriority("HIGH");
    EXPECT_EQ(calls("_iqeximm") - before, std::string(c.version) == "7.30" ? 1u : 0u);
    context->disconnect();
  }
}

TEST_F(InformixContextTest, AFailingSettingRaisesAndLeavesTheContextConnected) {
  makeServer("srv", {{"engine", "online"}});
  makeDatabase("srv", "db", DatabaseKind::Logged);
  InformixContext* context = ks::as<InformixContext>(informixAdaptor({{"dbName", "db@srv"}})->createAdaptorContext());
  sqlstandin::Control::instance().injectFault("_iqeximm", 2, -1120);
  Raised raised = raisedBy([&] { context->connect(); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_EQ(raised.reason, "'SET PDQPRIORITY LOW' failed.");
  EXPECT_TRUE(context->isConnected());
}

TEST_F(InformixContextTest, ConnectsThatDoNotHappen) {
  makeServer("srv");
  makeDatabase("srv", "db", DatabaseKind::Logged);
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> dictionary;
    bool refusingDelegate;
    const char* reason;  // none: no raise
  } cases[] = {
      {{{"dbName", ""}}, false, "Unable to connect to server"},
      {{{"dbName", "missing@srv"}}, false, "SQL:\t -1111Database missing does not exist."},
      {{{"dbName", "db@srv"}}, true, nullptr},
  };
  for (const Case& c : cases) {
    InformixAdaptor* adaptor = informixAdaptor(c.dictionary);
    InformixContext* context = ks::as<InformixContext>(adaptor->createAdaptorContext());
    if (c.refusingDelegate) context->setDelegate(refusingDelegate());
    Raised raised = raisedBy([&] { context->informixChannelWillOpen(nil); });
    EXPECT_EQ(raised.reason, c.reason ? c.reason : "");
    EXPECT_FALSE(context->isConnected());
    EXPECT_EQ(adaptor->_connectedLogons, 0u);
    EXPECT_EQ(context->_openCursors, c.reason ? 0u : 1u) << "a refused connect opens no channel";
  }
}

TEST_F(InformixContextTest, TheConnectsDebugLineHidesThePassword) {
  makeServer("srv");
  makeDatabase("srv", "db", DatabaseKind::Logged);
  InformixContext* context = ks::as<InformixContext>(
      informixAdaptor({{"dbName", "db@srv"}, {"userName", "joe"}, {"password", "secret"}})->createAdaptorContext());
  context->setDebugEnabled(YES);
  std::vector<std::string> lines = reltest::loggedBy([&] { context->connect(); });
  ASSERT_TRUE(context->isConnected());
  bool attempt = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    if (line.rfind(" *** [", 0) == 0 && line.find("attempting connect with dictionary:") != std::string::npos) {
      attempt = true;
      EXPECT_NE(line.find("<password deleted for log>"), std::string::npos) << line;
      EXPECT_NE(line.find("joe"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(attempt);
}

}  // namespace

}  // namespace informix_context_test
