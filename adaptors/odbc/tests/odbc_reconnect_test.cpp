// A connection lost under the adaptor: the PostgreSQL server stopped and
// started again, or the SQLite file replaced. The operation that meets the
// dead connection raises and writes nothing; the context lets the
// connection go, so the next save connects again and succeeds.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSObject.h"
#include "odbc_item_saves.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVEditingContext.h"

namespace odbc_reconnect_test {

// A database context delegate that runs a hook just before a save's
// statements go to the adaptor.
struct ReconnectSaveHook : KSObject {
  KS_CLASS_FACE(ReconnectSaveHook)
  std::function<void()>* hook;
};

namespace {

KSArray* willPerform(ReconnectSaveHook* self, SEL, id, KSArray* operations, id) {
  if (*self->hook) (*self->hook)();
  return operations;
}

}  // namespace

KS_CLASS_DEFINITION(ReconnectSaveHook, KSObject);
KS_REGISTER_CLASS(ReconnectSaveHook,
                  {ks::method<willPerform>("databaseContext:willPerformAdaptorOperations:adaptorChannel:")}, {}, {});

namespace {

using odbctest::Source;

class ODBCReconnect : public odbctest::ItemSaveTest {
 protected:
  void TearDown() override {
    if (database) database->setDelegate(nil);
    KSRelease(delegate);
    ItemSaveTest::TearDown();
  }

  // One save of count items named prefix in an editing context of its own.
  std::string save(const char* prefix, int count) {
    OVEditingContext* ec = newContext();
    if (!database) {
      database = OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(model, ec);
      delegate = ReconnectSaveHook::class_()->alloc()->init();
      delegate->hook = &hook;
      database->setDelegate(delegate);
    }
    std::string raised = saveItems(ec, prefix, count, 1);
    ec->release();
    return raised;
  }
  std::string count() { return scalar("SELECT COUNT(*) FROM \"ITEM\""); }

  OVDatabaseContext* database = nullptr;
  ReconnectSaveHook* delegate = nullptr;
  std::function<void()> hook;
};

// Brings the server back whatever the test did to it.
struct ServerBack {
  ~ServerBack() {
    try {
      odbctest::startPostgres();
    } catch (...) {
    }
  }
};

// The server these tests stop is one of their own, started for the suite
// as the CTest fixture starts the shared one (its socket in a directory of
// its own), so that tests running meanwhile keep theirs.
class ODBCReconnectPostgres : public ODBCReconnect {
 protected:
  static void SetUpTestSuite() {
    const char* shared = getenv("TARVO_POSTGRES_STATE");
    sharedState = shared ? shared : "";
    const char* tmp = getenv("TMPDIR");
    ownState = std::string(tmp && *tmp ? tmp : "/tmp") + "/odbc-reconnect-" + std::to_string(getpid()) + ".state";
    ASSERT_EQ(system((fixtureScript() + " start " + ownState + " >/dev/null").c_str()), 0);
    setenv("TARVO_POSTGRES_STATE", ownState.c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (system((fixtureScript() + " stop " + ownState + " >/dev/null").c_str()) != 0) ADD_FAILURE() << "stopping";
    if (sharedState.empty())
      unsetenv("TARVO_POSTGRES_STATE");
    else
      setenv("TARVO_POSTGRES_STATE", sharedState.c_str(), 1);
  }
  static std::string fixtureScript() {
    return (std::filesystem::path(__FILE__).parent_path() / "../../../scripts/postgres-fixture").string();
  }
  static inline std::string sharedState, ownState;
};

// One test, as the suite's server costs a start of its own in each test
// program run: a restart between two saves, then a stop in the middle of one.
TEST_P(ODBCReconnectPostgres, SavesAfterTheServerRestartedConnectAgain) {
  makeModel();
  ASSERT_EQ(save("before", 2), "");
  {
    ServerBack back;
    odbctest::stopPostgres();
  }
  // The save that meets the dead connection raises; the next connects.
  std::string first = save("after", 2);
  std::string second = save("again", 2);
  EXPECT_NE(first, "");
  EXPECT_EQ(second, "");
  EXPECT_EQ(count(), "4");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"ITEM\" WHERE \"NAME\" LIKE 'after%'"), "0");

  // The server dies just before the save's statements go out.
  {
    ServerBack back;
    hook = [] { odbctest::stopPostgres(); };
    std::string raised = save("in flight", 5);
    hook = nullptr;
    EXPECT_NE(raised, "");
  }
  EXPECT_EQ(save("last", 2), "");
  EXPECT_EQ(count(), "6");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"ITEM\" WHERE \"NAME\" LIKE 'in flight%'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Source, ODBCReconnectPostgres, testing::Values(Source::PostgreSQL), odbctest::sourceName);

using ODBCReconnectSQLite = ODBCReconnect;

// The file is moved away and a copy of it put in its place, as a restore
// from a backup would. The adaptor's connection keeps the rollback journal,
// with which SQLite refuses to write to a file that was replaced (under the
// write-ahead log it goes on writing to the log by name and sees nothing).
TEST_P(ODBCReconnectSQLite, ASaveAfterTheFileWasReplacedConnectsAgain) {
  // The seeding connection closes first, taking the log with it.
  odbctest::reconnectSeeding(Source::SQLite);
  std::string journal = odbctest::connectionString(Source::SQLite);
  journal.replace(journal.find("JournalMode=WAL"), 15, "JournalMode=DELETE");
  makeModel(odbctest::dictionaryWithConnectionString(journal));
  ASSERT_EQ(save("before", 2), "");
  std::string file = odbctest::temporaryDirectory() + "/test.sqlite";
  std::filesystem::copy_file(file, file + ".copy");
  std::filesystem::rename(file + ".copy", file);
  std::string first = save("after", 2);
  std::string second = save("again", 2);
  EXPECT_NE(first, "");
  EXPECT_EQ(second, "");
  EXPECT_EQ(count(), "4");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"ITEM\" WHERE \"NAME\" LIKE 'again%'"), "2");
}

INSTANTIATE_TEST_SUITE_P(Source, ODBCReconnectSQLite, testing::Values(Source::SQLite), odbctest::sourceName);

}  // namespace

}  // namespace odbc_reconnect_test
