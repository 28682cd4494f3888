// Eight threads add 1 to one row, each through an editing context under a
// coordinator of its own (so a connection of its own), reading the row
// with a fetch that locks and refreshes it and saving, again after a
// failed save: the row ends holding every increment made. On PostgreSQL
// the locking select (FOR UPDATE) waits for the other connection's
// transaction, and no save fails; it waits holding the process's
// object-store lock, which that transaction's save needs, so only the
// session's lock_timeout ends the wait, and the fetch is made again.
// SQLite has no row locks and the adaptor
// writes no lock clause there: the locking fetch opens a transaction whose
// read goes stale once another connection writes, and the save after it
// fails ("database is locked") and is made again from a new read.
// Contexts over one coordinator cannot count this way on either database:
// they share one connection, one transaction and one table of locked rows,
// so a lock one context's fetch took keeps no other context out
// (odbc_optimistic_locking_test.cpp, "one coordinator, locking fetches").
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "odbc_item_saves.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/tests/run_threads.h"

namespace odbc_row_locking_thread_test {

namespace {

using odbctest::Source;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

using ODBCRowLockingThreads = odbctest::ItemSaveTest;

TEST_P(ODBCRowLockingThreads, EightThreadsCountingUnderRowLocksKeepEveryIncrement) {
  constexpr int kThreads = 8, kEach = 5, kTries = 200 * kEach;
  if (GetParam() == Source::PostgreSQL) {
    // A fetch waiting for a row lock holds the process's object-store lock,
    // which the lock's holder needs for its save: the wait ends only by
    // this limit, and the waiting thread reads again.
    execute(GetParam(), "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET lock_timeout = 20', current_database()); END $$");
    makeModel();
  } else {
    // A save that cannot write fails at once instead of after the usual wait.
    std::string shortWait = odbctest::connectionString(Source::SQLite);
    shortWait.replace(shortWait.find("Timeout=5000"), 12, "Timeout=50");
    makeModel(odbctest::dictionaryWithConnectionString(shortWait));
  }
  OVEditingContext* seed = newContext();
  ASSERT_EQ(saveItems(seed, "item", 1, 0), "");
  seed->release();
  std::atomic<int> made{0}, failedFetches{0}, failedSaves{0};
  runOnThreads(kThreads, [&](int) {
    OVObjectStoreCoordinator* own = newCoordinator();
    OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(own);
    OVFetchSpecification* fetch =
        OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("Item"), nil, nil);
    fetch->setLocksObjects(YES);
    fetch->setRefreshesRefetchedObjects(YES);
    for (int done = 0, tries = 0; done < kEach && tries < kTries; tries++) {
      bool fetched = false, saved = false;
      ec->lock();
      KS_DURING
        KSObject* item = ks::rootFace(ec->objectsWithFetchSpecification(fetch)->objectAtIndex(0));
        fetched = true;
        int quantity = ks::as<KSNumber>(item->valueForKey(S("quantity")))->intValue();
        item->takeValue_forKey(KSNumber::class_()->numberWithInt(quantity + 1), S("quantity"));
        ec->saveChanges();
        saved = true;
      KS_HANDLER
        // A failed save rolled its transaction back; the next read is new.
        ec->revert();
      KS_ENDHANDLER
      ec->unlock();
      if (saved) {
        done++;
        made++;
      } else {
        (fetched ? failedSaves : failedFetches)++;
      }
    }
    ec->release();
    own->release();
  });
  EXPECT_EQ(made.load(), kThreads * kEach) << failedFetches.load() << " fetches and " << failedSaves.load()
                                            << " saves failed";
  EXPECT_EQ(scalar("SELECT \"QUANTITY\" FROM \"ITEM\""), std::to_string(made.load()));
  // The locked read is the row as it stands, so on PostgreSQL no save fails
  // (only waits for the lock do); SQLite's saves fail where its reads went stale.
  if (GetParam() == Source::PostgreSQL) {
    EXPECT_EQ(failedSaves.load(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCRowLockingThreads, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_row_locking_thread_test
