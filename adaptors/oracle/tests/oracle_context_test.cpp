// OracleContext: one logon for all channels, the retry of a logon the
// listener turned away, the transactions on the logon and their misuse,
// the delegate's say on connecting, and the connect log line.
#include <gtest/gtest.h>

#include <cstdio>

#include "adaptors/oracle/OracleAdaptor.h"
#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/tests/oracle_test_fixtures.h"
#include "keelson/objects/KSRaise.h"
#include "ovaccess/model/tests/relationship_fixtures.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/ks_cast.h"

using namespace oratest;

// A delegate that refuses connecting, or raises when asked.
struct OracleConnectDelegate : KSObject {
  KS_CLASS_FACE(OracleConnectDelegate)
  BOOL _raises;
};

namespace {

BOOL shouldConnect(OracleConnectDelegate* self, SEL, id) {
  if (self->_raises) ks::raise(KSGenericException, "the delegate says no");
  return NO;
}

}  // namespace

KS_CLASS_DEFINITION(OracleConnectDelegate, KSObject);
KS_REGISTER_CLASS(OracleConnectDelegate, {ks::method<shouldConnect>("adaptorContextShouldConnect:")}, {},
                  {ks::ivar<&OracleConnectDelegate::_raises>("_raises")});

namespace {

class OracleContextTest : public OracleTest {
 protected:
  OracleAdaptor* scott() { return adaptorWith(dictionaryOf({{"userName", "scott"}, {"password", "tiger"}})); }
  static uint64_t calls(const char* entry) { return sqlstandin::Control::instance().calls(entry); }

  // Runs a statement on the context's own logon.
  static void runOn(OracleContext* context, const std::string& sql) {
    OracleCursorArea cda{};
    ASSERT_EQ(oopen(&cda, context->logonDataArea(), nullptr, 0, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&cda, sql.data(), int32_t(sql.size()), 1, 1), 0);
    EXPECT_EQ(oexec(&cda), 0) << sql;
    oclose(&cda);
  }

  static std::string prefix(OracleContext* context, const char* selector) {
    char text[200];
    std::snprintf(text, sizeof text, "%s -- OracleContext %p: ", selector, static_cast<void*>(context));
    return text;
  }
};

}  // namespace

TEST_F(OracleContextTest, ChannelsShareOneLogon) {
  OracleAdaptor* adaptor = scott();
  OracleContext* context = contextOf(adaptor);
  EXPECT_EQ(context->logonDataArea(), nullptr);
  context->oracleChannelWillOpen(nil);
  context->oracleChannelWillOpen(nil);
  EXPECT_TRUE(context->isConnected());
  EXPECT_NE(context->logonDataArea(), nullptr);
  EXPECT_NE(context->hostDataArea(), nullptr);
  EXPECT_EQ(calls("orlon"), 1u);
  EXPECT_EQ(adaptor->_connectedLogons, 1);
  context->oracleChannelDidClose(nil);
  EXPECT_EQ(calls("ologof"), 0u);
  context->oracleChannelDidClose(nil);
  EXPECT_EQ(calls("ologof"), 1u);
  EXPECT_FALSE(context->isConnected());
  EXPECT_EQ(context->logonDataArea(), nullptr);
  EXPECT_EQ(adaptor->_connectedLogons, 0);
  // Opened again, it logs on again.
  context->oracleChannelWillOpen(nil);
  EXPECT_TRUE(context->isConnected());
  EXPECT_EQ(calls("orlon"), 2u);
}

TEST_F(OracleContextTest, ListenerRefusalsAreRetriedOnce) {
  struct Case {
    const char* what;
    std::vector<int> faults;  // the codes of the first logons
    uint64_t logons;
    bool connected;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"refused once", {-12537}, 2, true, ""},
      {"refused twice", {-12537, -12537}, 2, false, "12537"},
      {"another failure", {-12154}, 1, false, "12154"},
  };
  for (const Case& c : cases) {
    sqlstandin::Control::instance().reset();
    for (size_t i = 0; i < c.faults.size(); i++)
      sqlstandin::Control::instance().injectFault("orlon", i + 1, c.faults[i]);
    OracleAdaptor* adaptor = scott();
    OracleContext* context = contextOf(adaptor);
    Raised raised = raisedBy([&] { context->connect(); });
    EXPECT_EQ(calls("orlon"), c.logons) << c.what;
    EXPECT_EQ(bool(context->isConnected()), c.connected) << c.what;
    EXPECT_EQ(adaptor->_connectedLogons, c.connected ? 1 : 0) << c.what;
    if (c.connected) {
      EXPECT_EQ(raised.name, "") << c.what << ": " << raised.reason;
      context->disconnect();
    } else {
      EXPECT_EQ(raised.name, "OVGeneralAdaptorException") << c.what;
      EXPECT_EQ(raised.reason.rfind("Unable to connect to server:\n", 0), 0u) << raised.reason;
      EXPECT_NE(raised.reason.find(c.reasonPart), std::string::npos) << raised.reason;
    }
  }
}

TEST_F(OracleContextTest, MisuseIsRefusedWithTheStateUnchanged) {
  OracleContext* context = contextOf(scott());
  struct Case {
    const char* what;
    bool connected;
    bool inTransaction;
    bool fetching;
    const char* selector;
    const char* message;
  };
  const Case cases[] = {
      {"begin unconnected", false, false, false, "beginTransaction",
       "attempted to begin a transaction without connecting"},
      {"begin twice", true, true, false, "beginTransaction", "attempted to begin a transaction within a transaction"},
      {"commit without", true, false, false, "commitTransaction",
       "attempted to commit a transaction without beginning one"},
      {"commit fetching", true, true, true, "commitTransaction",
       "attempted to commit a transaction while a fetch was in progress"},
      {"rollback without", true, false, false, "rollbackTransaction",
       "attempted to rollback a transaction without beginning one"},
      {"rollback fetching", true, true, true, "rollbackTransaction",
       "attempted to rollback a transaction while a fetch was in progress"},
      {"disconnect in a transaction", true, true, false, "disconnect",
       "attempt to disconnect while a transaction was in progress"},
  };
  for (const Case& c : cases) {
    if (c.connected) context->connect();
    if (c.inTransaction) context->beginTransaction();
    if (c.fetching) context->oracleChannelWillBeginFetching(nil);
    uint64_t commits = calls("ocom"), rollbacks = calls("orol"), logoffs = calls("ologof");
    Raised raised = raisedBy([&] { ks::send<void>(ks::toId(context), KSSelectorFromString(S(c.selector))); });
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException") << c.what;
    EXPECT_EQ(raised.reason, prefix(context, c.selector) + c.message) << c.what;
    EXPECT_EQ(bool(context->isConnected()), c.connected) << c.what;
    EXPECT_EQ(context->transactionNestingLevel(), c.inTransaction ? 1u : 0u) << c.what;
    EXPECT_EQ(context->fetchesInProgress(), c.fetching ? 1 : 0) << c.what;
    // Nothing reached the server.
    EXPECT_EQ(calls("ocom"), commits) << c.what;
    EXPECT_EQ(calls("orol"), rollbacks) << c.what;
    EXPECT_EQ(calls("ologof"), logoffs) << c.what;
    if (c.fetching) context->oracleChannelDidEndFetching(nil);
    if (c.inTransaction) context->rollbackTransaction();
    context->disconnect();
  }
}

TEST_F(OracleContextTest, CommitAndRollbackReachTheLogon) {
  OracleContext* context = contextOf(scott());
  auto reader = connect();
  context->connect();
  runOn(context, "create table t (id number(4))");
  context->beginTransaction();
  runOn(context, "insert into t values (1)");
  context->commitTransaction();
  EXPECT_EQ(column(*reader, "select id from t"), std::vector<std::string>{"1"});
  context->beginTransaction();
  runOn(context, "insert into t values (2)");
  context->rollbackTransaction();
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
  EXPECT_EQ(column(*reader, "select id from t"), std::vector<std::string>{"1"});
}

// A refused commit leaves nothing behind: no row for another logon, and no
// transaction for the next statements to join.
TEST_F(OracleContextTest, AFailedCommitRollsBack) {
  OracleContext* context = contextOf(scott());
  context->connect();
  runOn(context, "create table t (id number(4))");
  ASSERT_EQ(ocom(context->logonDataArea()), 0);
  context->beginTransaction();
  runOn(context, "insert into t values (7)");
  sqlstandin::Control::instance().injectFault("ocom", 1, 3113);  // the next commit
  Raised raised = raisedBy([&] { context->commitTransaction(); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, prefix(context, "commitTransaction") + "Unable to commit transaction");
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
  // A later commit of the context's logon does not make the row permanent.
  ASSERT_EQ(ocom(context->logonDataArea()), 0);
  auto other = connect();
  EXPECT_TRUE(column(*other, "select id from t").empty());
  // The other logon can write: the context holds no transaction's lock.
  run(*other, "insert into t values (8)");
  ASSERT_EQ(ocom(&other->lda), 0);
  EXPECT_EQ(column(*other, "select id from t"), std::vector<std::string>{"8"});
}

TEST_F(OracleContextTest, ADelegateRefusingTheConnectionLeavesNothingCounted) {
  for (bool raises : {false, true}) {
    OracleAdaptor* adaptor = scott();
    OracleContext* context = contextOf(adaptor);
    OracleConnectDelegate* delegate = OracleConnectDelegate::class_()->alloc()->init()->autorelease();
    delegate->_raises = raises;
    context->setDelegate(ks::toId(delegate));
    Raised raised = raisedBy([&] { context->oracleChannelWillOpen(nil); });
    EXPECT_EQ(raised.name, raises ? "KSGenericException" : "") << raises;
    EXPECT_FALSE(context->isConnected());
    EXPECT_EQ(adaptor->_connectedLogons, 0);
    EXPECT_EQ(calls("orlon"), 0u);
    context->setDelegate(nil);
  }
}

TEST_F(OracleContextTest, TheConnectLogShowsNoPassword) {
  auto admin = connect();
  run(*admin, "CREATE USER clerk IDENTIFIED BY Secret9");
  run(*admin, "GRANT CONNECT, RESOURCE TO clerk");
  struct Case {
    const char* what;
    KSDictionary* dictionary;
    const char* shown;
  };
  const Case cases[] = {
      {"keys", dictionaryOf({{"userName", "clerk"}, {"password", "Secret9"}, {"serverId", "ora"}}),
       "<password deleted for log>"},
      {"connectionString", dictionaryOf({{"connectionString", "clerk/Secret9@ora"}}),
       "clerk/<password deleted for log>@ora"},
      {"connectionString without a server", dictionaryOf({{"connectionString", "clerk/Secret9"}}),
       "clerk/<password deleted for log>"},
  };
  for (const Case& c : cases) {
    OracleContext* context = contextOf(adaptorWith(c.dictionary));
    context->setDebugEnabled(YES);
    std::vector<std::string> lines = reltest::loggedBy([&] { context->connect(); });
    EXPECT_TRUE(context->isConnected()) << c.what;
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_NE(all.find(" *** ["), std::string::npos) << all;
    EXPECT_NE(all.find("attempting connect with dictionary"), std::string::npos) << all;
    EXPECT_NE(all.find(c.shown), std::string::npos) << all;
    EXPECT_EQ(all.find("Secret9"), std::string::npos) << c.what << ": " << all;
    context->disconnect();
  }
}
