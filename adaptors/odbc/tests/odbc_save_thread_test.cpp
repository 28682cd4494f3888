// Eight threads, each with an editing context of its own over one
// coordinator (so one database context and one connection), saving new
// items with keys from the key table and fetching every item between
// saves, on SQLite and PostgreSQL: every save succeeds and the table holds
// exactly the rows written, each key once, the key table at the last key.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSString.h"
#include "odbc_item_saves.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/tests/run_threads.h"

namespace odbc_save_thread_test {

namespace {

using odbctest::Source;

using ODBCSaveThreads = odbctest::ItemSaveTest;

TEST_P(ODBCSaveThreads, EightThreadsSavingThroughOneDatabaseContextWriteEveryRowOnce) {
  constexpr int kThreads = 8, kSaves = 3, kItems = 4;
  makeModel();
  std::vector<std::string> failures(kThreads);
  std::atomic<int> fetched{0};
  runOnThreads(kThreads, [&](int t) {
    // Each thread holds its context's lock while it works: another thread's
    // save tells every context of the coordinator at once, on the saving
    // thread, whenever the context's lock is free.
    OVEditingContext* ec = newContext();
    ec->lock();
    OVFetchSpecification* all = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
        KSString::class_()->stringWithUTF8String("Item"), nil, nil);
    for (int round = 0; round < kSaves && failures[t].empty(); round++) {
      std::string prefix = "t" + std::to_string(t) + " r" + std::to_string(round);
      failures[t] = saveItems(ec, prefix.c_str(), kItems, t + 1);
      if (failures[t].empty() && ec->objectsWithFetchSpecification(all)->count() >= uint32_t((round + 1) * kItems))
        fetched++;
    }
    ec->unlock();
    ec->release();
  });
  EXPECT_EQ(failures, std::vector<std::string>(kThreads));
  EXPECT_EQ(fetched.load(), kThreads * kSaves);
  constexpr int kRows = kThreads * kSaves * kItems;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"ITEM\""), std::to_string(kRows));
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT \"ID\") FROM \"ITEM\""), std::to_string(kRows));
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT \"NAME\") FROM \"ITEM\""), std::to_string(kRows));
  EXPECT_EQ(scalar("SELECT MIN(\"ID\") FROM \"ITEM\""), "1");
  EXPECT_EQ(scalar("SELECT MAX(\"ID\") FROM \"ITEM\""), std::to_string(kRows));
  // Each thread's quantity is its number plus one, on all its rows.
  EXPECT_EQ(scalar("SELECT SUM(\"QUANTITY\") FROM \"ITEM\""), std::to_string(kSaves * kItems * (kThreads * (kThreads + 1) / 2)));
  EXPECT_EQ(scalar("SELECT \"PK\" FROM \"OV_PK_TABLE\" WHERE \"NAME\" = 'Item'"), std::to_string(kRows));
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCSaveThreads, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_save_thread_test
