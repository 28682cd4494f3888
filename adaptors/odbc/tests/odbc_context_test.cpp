// ODBCContext on SQLite and PostgreSQL: automatic commit off, the channel
// counts connecting and disconnecting, connect failures, the misuse of
// transactions, the delegate and the notifications, and freeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/tests/odbc_context_fixtures.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"

namespace odbc_context_test {

namespace {

using odbctest::Source;
using namespace odbcctx;

class ODBCContextTest : public SourceTest {};

TEST_P(ODBCContextTest, AutomaticCommitIsOffSoOnlyACommitKeepsARow) {
  struct Case {
    const char* table;
    bool commit;
    long long rows;
  } cases[] = {{"KEPT", true, 1}, {"UNDONE", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ks::AutoreleasePool pool;
    odbctest::execute(GetParam(), std::string("CREATE TABLE ") + c.table + " (N INTEGER)");
    ODBCContext* context = connectedContext();
    EXPECT_EQ(autocommitOf(context->odbcDatabaseConnection()), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
    context->beginTransaction();
    ASSERT_EQ(runOn(context, std::string("INSERT INTO ") + c.table + " VALUES (1)"), SQL_SUCCESS);
    if (c.commit)
      context->commitTransaction();
    else
      context->rollbackTransaction();
    EXPECT_EQ(context->transactionNestingLevel(), 0u);
    EXPECT_EQ(count(c.table), c.rows);
  }
}

TEST_P(ODBCContextTest, FirstChannelConnectsLastDisconnectsAndReopeningKeepsTheHandle) {
  ks::AutoreleasePool pool;
  ODBCContext* context = contextOf(adaptor());
  EXPECT_EQ(context->odbcDatabaseConnection(), nullptr);
  context->channelWillOpen();
  void* handle = context->odbcDatabaseConnection();
  ASSERT_NE(handle, nullptr);
  context->channelWillOpen();
  EXPECT_EQ(context->_openChannelCount, 2u);
  context->channelDidClose();
  EXPECT_TRUE(context->_isConnected) << "one channel is still open";
  context->channelDidClose();
  EXPECT_FALSE(context->_isConnected);
  EXPECT_EQ(context->odbcDatabaseConnection(), handle) << "the handle is kept for a later connect";
  context->channelDidClose();  // one close too many changes nothing
  EXPECT_EQ(context->_openChannelCount, 0u);

  context->channelWillOpen();
  EXPECT_TRUE(context->_isConnected);
  EXPECT_EQ(context->odbcDatabaseConnection(), handle);
  EXPECT_EQ(autocommitOf(handle), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  // With automatic commit off even a select opens a transaction the driver
  // wants ended before it disconnects.
  context->beginTransaction();
  EXPECT_EQ(runOn(context, "SELECT 1"), SQL_SUCCESS) << "the reconnected handle works";
  context->commitTransaction();
  context->channelDidClose();
  EXPECT_FALSE(context->_isConnected);
}

// A handle connected elsewhere becomes the context's: used, disconnected and
// freed by it like its own.
TEST_P(ODBCContextTest, AnAdoptedHandleIsTheContextsConnection) {
  ODBCAdaptor* adaptor = this->adaptor();
  SQLHDBC handle = SQL_NULL_HDBC;
  ASSERT_EQ(SQLAllocConnect(adaptor->odbcEnvironment(), &handle), SQL_SUCCESS);
  std::string string = odbctest::connectionString(GetParam());
  ASSERT_EQ(SQLDriverConnect(handle, nullptr, reinterpret_cast<SQLCHAR*>(string.data()),
                             static_cast<SQLSMALLINT>(string.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectOption(handle, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  forgetFreedConnections();
  {
    ks::AutoreleasePool pool;
    ODBCContext* context = contextOf(adaptor);
    context->setOdbcDatabaseConnection(handle);
    EXPECT_TRUE(context->_isConnected);
    context->beginTransaction();
    EXPECT_EQ(runOn(context, "SELECT 1"), SQL_SUCCESS);
    context->commitTransaction();
    context->odbcDisconnect();
    EXPECT_FALSE(context->_isConnected);
    EXPECT_EQ(context->odbcDatabaseConnection(), handle);
  }
  EXPECT_TRUE(wasFreed(handle)) << "freed with the context";
}

TEST_P(ODBCContextTest, AFailedConnectRaisesTheDriversDiagnostics) {
  ks::AutoreleasePool pool;
  struct Failure {
    std::string connectionString;
    const char* state;
    const char* words;  // in the driver's message
  };
  Failure failure = GetParam() == Source::SQLite
                        ? Failure{connectionStringWith("Database", "/nonexistent-odbc-directory/a.db"), "S1000",
                                  "connect failed"}
                        : Failure{connectionStringWith("Database", "no_such_database"), "08001", "does not exist"};
  ODBCContext* context = contextOf(adaptorWith(KSDictionary::class_()->dictionaryWithObject_forKey(
      KSString::class_()->stringWithCString(failure.connectionString.c_str()), ks::str<"connectionString">())));
  Raised raised = raisedBy([&] { context->odbcConnect(); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  const std::string prefix = "SQLDriverConnect in -[ODBCContext odbcConnect]\n";
  ASSERT_EQ(raised.reason.substr(0, prefix.size()), prefix) << raised.reason;
  std::smatch line;
  std::string rest = raised.reason.substr(prefix.size());
  ASSERT_TRUE(std::regex_search(rest, line, std::regex("^([0-9A-Z]{5})-(-?[0-9]+): ")));
  EXPECT_EQ(line[1].str(), failure.state);
  EXPECT_NE(rest.find(failure.words), std::string::npos) << rest;
  EXPECT_FALSE(context->_isConnected);
}

// The connect line of a debugging context, with a password the data
// source ignores (trust authentication, no password for a file).
TEST_P(ODBCContextTest, TheConnectLineMasksThePassword) {
  std::string string = text(ks::as<KSString>(dictionary_->objectForKey(ks::str<"connectionString">()))) + ";pwd=s3cret";
  ODBCContext* context = contextOf(adaptorWith(KSDictionary::class_()->dictionaryWithObject_forKey(
      KSString::class_()->stringWithCString(string.c_str()), ks::str<"connectionString">())));
  context->setDebugEnabled(YES);
  std::vector<std::string> lines = loggedBy([&] { context->odbcConnect(); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 14), "connect with: ") << lines[0];
  EXPECT_EQ(lines[0].find("s3cret"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("pwd=********"), std::string::npos) << lines[0];
  EXPECT_TRUE(context->_isConnected);
  context->setDebugEnabled(NO);
}

TEST(ODBCContextWithoutDictionary, ConnectingRaisesUnableToConnect) {
  ks::AutoreleasePool pool;
  ODBCContext* context = contextOf(adaptorWith(nullptr));
  Raised raised = raisedBy([&] { context->odbcConnect(); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_EQ(raised.reason, "Unable to connect to server");
  EXPECT_EQ(context->odbcDatabaseConnection(), nullptr);
}

TEST_P(ODBCContextTest, MisuseIsRefusedAndLeavesTheStateAsItWas) {
  enum Setup { Disconnected, Connected, InTransaction, InTransactionFetching, ConnectedFetching };
  struct Case {
    const char* selector;
    Setup setup;
    const char* message;
  } cases[] = {
      {"beginTransaction", Disconnected, "attempted to begin a transaction without connecting"},
      {"beginTransaction", InTransaction, "attempted to begin a transaction within a transaction"},
      {"commitTransaction", Connected, "attempted to commit a transaction without beginning one"},
      {"commitTransaction", InTransactionFetching, "attempted to commit a transaction while a fetch was in progress"},
      {"rollbackTransaction", ConnectedFetching, "attempted to rollback a transaction without beginning one"},
      {"rollbackTransaction", InTransactionFetching,
       "attempted to rollback a transaction while a fetch was in progress"},
      {"odbcDisconnect", InTransaction, "attempt to disconnect while a transaction was in progress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + ": " + c.message);
    ks::AutoreleasePool pool;
    ODBCContext* context = contextOf(adaptor());
    if (c.setup != Disconnected) context->odbcConnect();
    if (c.setup == InTransaction || c.setup == InTransactionFetching) context->beginTransaction();
    if (c.setup == InTransactionFetching || c.setup == ConnectedFetching) context->channelWillBeginFetching();
    const uint32_t level = context->transactionNestingLevel();
    const BOOL connected = context->_isConnected;
    Raised raised = raisedBy([&] { ks::send<void>(context, sel_registerName(c.selector)); });
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    std::string start = std::string(c.selector) + " -- ODBCContext 0x";
    EXPECT_EQ(raised.reason.substr(0, start.size()), start) << raised.reason;
    std::string end = std::string(": ") + c.message;
    ASSERT_GE(raised.reason.size(), end.size());
    EXPECT_EQ(raised.reason.substr(raised.reason.size() - end.size()), end) << raised.reason;
    EXPECT_EQ(context->transactionNestingLevel(), level);
    EXPECT_EQ(context->_isConnected, connected);
    // Left clean, so that freeing the context is not itself under test.
    if (c.setup == InTransactionFetching || c.setup == ConnectedFetching) context->channelDidEndFetching();
    if (context->transactionNestingLevel()) context->rollbackTransaction();
  }
}

TEST_P(ODBCContextTest, DelegateAnswersAndNotifications) {
  struct Case {
    const char* name;
    DelegateScript answers;
    bool commit;
    BOOL connected;
    uint32_t levelAfterBegin, levelAtEnd;
    std::vector<std::string> heard, notified;
  } cases[] = {
      {"all yes, commit", DelegateScript(), true, YES, 1, 0,
       {"adaptorContextShouldConnect:", "adaptorContextShouldBegin:", "adaptorContextDidBegin:",
        "adaptorContextShouldCommit:", "adaptorContextDidCommit:"},
       {"OVAdaptorContextBeginTransactionNotification", "OVAdaptorContextCommitTransactionNotification"}},
      {"all yes, rollback", DelegateScript(), false, YES, 1, 0,
       {"adaptorContextShouldConnect:", "adaptorContextShouldBegin:", "adaptorContextDidBegin:",
        "adaptorContextShouldRollback:", "adaptorContextDidRollback:"},
       {"OVAdaptorContextBeginTransactionNotification", "OVAdaptorContextRollbackTransactionNotification"}},
      {"no connect", DelegateScript(NO), true, NO, 0, 0, {"adaptorContextShouldConnect:"}, {}},
      {"no begin", DelegateScript(YES, NO), true, YES, 0, 0, {"adaptorContextShouldConnect:", "adaptorContextShouldBegin:"}, {}},
      {"no commit", DelegateScript(YES, YES, NO), true, YES, 1, 1,
       {"adaptorContextShouldConnect:", "adaptorContextShouldBegin:", "adaptorContextDidBegin:",
        "adaptorContextShouldCommit:"},
       {"OVAdaptorContextBeginTransactionNotification"}},
      {"no rollback", DelegateScript(YES, YES, YES, NO), false, YES, 1, 1,
       {"adaptorContextShouldConnect:", "adaptorContextShouldBegin:", "adaptorContextDidBegin:",
        "adaptorContextShouldRollback:"},
       {"OVAdaptorContextBeginTransactionNotification"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    ODBCContext* context = contextOf(adaptor());
    context->setDelegate(delegateWith(&c.answers));
    Listening listening(ks::toId(context));
    context->channelWillOpen();
    EXPECT_EQ(context->_isConnected, c.connected);
    if (c.connected) {
      context->beginTransaction();
      EXPECT_EQ(context->transactionNestingLevel(), c.levelAfterBegin);
      if (c.levelAfterBegin) {
        if (c.commit)
          context->commitTransaction();
        else
          context->rollbackTransaction();
      }
    }
    EXPECT_EQ(context->transactionNestingLevel(), c.levelAtEnd);
    EXPECT_EQ(c.answers.heard, c.heard);
    EXPECT_EQ(listening.names, c.notified);
    context->setDelegate(nil);
    if (context->transactionNestingLevel()) context->rollbackTransaction();
    context->channelDidClose();
    EXPECT_FALSE(context->_isConnected);
  }
}

// A context freed inside a transaction rolls it back rather than raising
// out of its dealloc (the driver refuses to disconnect inside one).
TEST_P(ODBCContextTest, FreeingInsideATransactionRollsItBack) {
  odbctest::execute(GetParam(), "CREATE TABLE ABANDONED (N INTEGER)");
  Raised raised = raisedBy([&] {
    ks::AutoreleasePool pool;
    ODBCContext* context = connectedContext();
    context->beginTransaction();
    ASSERT_EQ(runOn(context, "INSERT INTO ABANDONED VALUES (1)"), SQL_SUCCESS);
  });
  EXPECT_EQ(raised.name, "");
  EXPECT_EQ(count("ABANDONED"), 0);
}

// The child half of the next test, run by the test program again: a row
// locked inside a transaction, then the open channel and the context
// released, channel first, as a coordinator lets them go. The channel's
// disconnect used to raise out of its dealloc, leaving the row locked.
TEST_P(ODBCContextTest, ChildFreesAnOpenChannelInsideATransaction) {
  const char* statement = getenv("ODBC_FREED_CHILD_STATEMENT");
  if (!statement) GTEST_SKIP() << "run by FreeingAnOpenChannelInsideATransactionEndsIt";
  odbctest::execute(GetParam(), "CREATE TABLE HELD (N INTEGER)");
  odbctest::execute(GetParam(), "INSERT INTO HELD VALUES (1)");
  ODBCContext* context = nullptr;
  OVAdaptorChannel* channel = nullptr;
  {
    ks::AutoreleasePool pool;
    context = connectedContext()->retain();
    channel = context->createAdaptorChannel()->retain();
  }
  channel->openChannel();
  context->beginTransaction();
  ASSERT_EQ(runOn(context, statement), SQL_SUCCESS);
  context->setDebugEnabled(YES);
  std::vector<std::string> lines = loggedBy([&] {
    channel->release();
    context->release();
  });
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("rolling back the transaction") != std::string::npos; }),
            1)
      << testing::PrintToString(lines);
  EXPECT_EQ(odbctest::query(GetParam(), "SELECT N FROM HELD"), (std::vector<odbctest::Row>{{"1"}})) << "nothing committed";
  // A lock left behind would stall this write: waited for briefly, it fails.
  if (GetParam() == Source::PostgreSQL) odbctest::execute(GetParam(), "SET lock_timeout = '5s'");
  odbctest::execute(GetParam(), "UPDATE HELD SET N = 3");
  EXPECT_EQ(odbctest::query(GetParam(), "SELECT N FROM HELD"), (std::vector<odbctest::Row>{{"3"}}));
}

// Run in a child, so that a raise out of a dealloc ends that process only.
TEST_P(ODBCContextTest, FreeingAnOpenChannelInsideATransactionEndsIt) {
  struct Case {
    const char* name;
    const char* statement;
    bool postgresOnly;
  } cases[] = {
      {"a locking select", "SELECT N FROM HELD FOR UPDATE", true},
      {"an update", "UPDATE HELD SET N = 2", false},
  };
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string child = std::string(info->test_suite_name()) + ".ChildFreesAnOpenChannelInsideATransaction/" +
                      odbctest::sourceName(testing::TestParamInfo<Source>(GetParam(), 0));
  for (const Case& c : cases) {
    if (c.postgresOnly && GetParam() != Source::PostgreSQL) continue;
    SCOPED_TRACE(c.name);
    ostest::ChildRun run = ostest::runTestInChild(child, {std::string("ODBC_FREED_CHILD_STATEMENT=") + c.statement});
    EXPECT_TRUE(run.passed()) << run.failure();
  }
}

// Which driver leaks its handle on purpose is read from the cached driver
// information the test sets; a handle the context kept is freed here.
TEST_P(ODBCContextTest, FreeingKeepsTheHandleOnlyForTheDriverThatCrashesOnFree) {
  struct Case {
    const char* name;
    const char* driverName;  // nullptr: no cached driver information
    const char* driverVersion;
    bool kept;
  } cases[] = {
      {"nothing cached", nullptr, nullptr, false},
      {"the crashing driver", "odbcjt32.dll", "03.40.1234", true},
      {"its next version", "odbcjt32.dll", "04.00.0000", false},
      {"another driver", "libother.so", "03.40.1234", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* handle = nullptr;
    forgetFreedConnections();
    {
      ks::AutoreleasePool pool;
      KSMutableDictionary* dictionary = dictionary_->mutableCopy()->autorelease();
      if (c.driverName) {
        KSMutableDictionary* info = KSMutableDictionary::class_()->dictionary();
        info->setObject_forKey(KSString::class_()->stringWithCString(c.driverName), ks::str<"DRIVER_NAME">());
        info->setObject_forKey(KSString::class_()->stringWithCString(c.driverVersion), ks::str<"DRIVER_VER">());
        dictionary->setObject_forKey(info, ks::str<"driverInfo">());
      }
      ODBCContext* context = contextOf(adaptorWith(dictionary));
      context->odbcConnect();
      handle = context->odbcDatabaseConnection();
      ASSERT_NE(handle, nullptr);
    }
    EXPECT_EQ(wasFreed(handle), !c.kept);
    if (c.kept) {
      EXPECT_EQ(SQLFreeConnect(handle), SQL_SUCCESS);
    }
  }
}

// Freeing reads only what is cached: without driver information it does not
// connect to fill the cache. Contexts made while the context is freed debug,
// so a connection made for the cache would log its connect line.
TEST_P(ODBCContextTest, AContextFreedWithoutCachedInformationConnectsNowhere) {
  ODBCAdaptor* adaptor = this->adaptor();
  KSAutoreleasePool* inner = KSAutoreleasePool::class_()->alloc()->init();
  ODBCContext* context = contextOf(adaptor);
  context->odbcConnect();
  context->odbcDisconnect();
  std::vector<std::string> lines = loggedBy([&] {
    OVAdaptorContext::class_()->setDebugEnabledDefault(YES);
    inner->release();  // frees the context
    OVAdaptorContext::class_()->setDebugEnabledDefault(NO);
  });
  EXPECT_EQ(lines, std::vector<std::string>{});
  EXPECT_EQ(adaptor->connectionDictionary()->objectForKey(ks::str<"driverInfo">()), nil);
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCContextTest, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_context_test
