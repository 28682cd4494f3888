// A save while another connection holds the SQLite file's lock, waiting
// only briefly for it: the save raises with the driver's words for the lock
// (not a failed CREATE TABLE of the key table), writes nothing, and the
// next save, once the lock is gone, succeeds.
#include <gtest/gtest.h>

#include <string>

#include "odbc_item_saves.h"
#include "ovcontrol/OVEditingContext.h"

namespace odbc_locked_save_test {

namespace {

using odbctest::Source;

using ODBCLockedSave = odbctest::ItemSaveTest;

TEST_P(ODBCLockedSave, ASaveIntoALockedFileNamesTheLock) {
  // The rollback journal, under which the lock keeps readers out too.
  odbctest::useRollbackJournal();
  std::string shortWait = odbctest::connectionString(Source::SQLite);
  shortWait.replace(shortWait.find("Timeout=5000"), 12, "Timeout=50");
  makeModel(odbctest::dictionaryWithConnectionString(shortWait));
  OVEditingContext* ec = newContext();
  ASSERT_EQ(saveItems(ec, "before", 2, 1), "");
  ec->release();

  odbctest::execute(Source::SQLite, "BEGIN EXCLUSIVE");
  ec = newContext();
  std::string raised = saveItems(ec, "locked", 2, 1);
  ec->release();
  odbctest::execute(Source::SQLite, "COMMIT");
  EXPECT_NE(raised.find("database is locked"), std::string::npos) << raised;
  EXPECT_EQ(raised.find("CREATE TABLE"), std::string::npos) << raised;

  ec = newContext();
  EXPECT_EQ(saveItems(ec, "after", 2, 1), "");
  ec->release();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"ITEM\""), "4");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"ITEM\" WHERE \"NAME\" LIKE 'locked%'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Source, ODBCLockedSave, testing::Values(Source::SQLite), odbctest::sourceName);

}  // namespace

}  // namespace odbc_locked_save_test
