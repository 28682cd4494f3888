// The database context across threads: the class side hands two threads
// asking for one model's context the same context and database, and lock
// debugging reports an entry while another thread holds the global
// object-store lock.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <string>
#include <vector>

#include "database_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/os/KSLog.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/tests/run_threads.h"

namespace dbctest {
namespace {

void waitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) sched_yield();
}

using DatabaseContextThreads = DatabaseContextTest;

TEST_F(DatabaseContextThreads, TwoThreadsAskingForOneModelGetOneDatabase) {
  OVModel* model = addModel("Wanted", "{db = a;}", "WantedE");
  for (int round = 0; round < 20; round++) {
    OVObjectStoreCoordinator* fresh = OVObjectStoreCoordinator::class_()->new_()->autorelease();
    fresh->setModelGroup(group);
    OVDatabaseContext* found[2] = {nullptr, nullptr};
    std::atomic<int> ready{0};
    runOnThreads(2, [&](int i) {
      ready++;
      while (ready.load() < 2) sched_yield();
      found[i] = OVDatabaseContext::class_()->registeredDatabaseContextForModel_coordinator(model, fresh);
    });
    ASSERT_NE(found[0], nullptr);
    EXPECT_EQ(found[0], found[1]) << round;
    EXPECT_EQ(fresh->cooperatingObjectStores()->count(), 1u) << round;
    EXPECT_EQ(found[0]->database()->models()->count(), 1u) << round;
  }
}

TEST_F(DatabaseContextThreads, LockDebuggingReportsAnEntryWhileAnotherThreadHoldsTheLock) {
  OVModel* model = addModel("Wanted", "{db = a;}", "WantedE");
  OVDatabaseContext* context =
      OVDatabaseContext::class_()->registeredDatabaseContextForModel_coordinator(model, coordinator);
  runOnThreads(1, [](int) {});  // the switch makes the global object-store lock
  ASSERT_NE(_OVGlobalObjectStoreLock, nullptr);
  static std::vector<std::string> lines;
  lines.clear();
  _OVDebugLocking = YES;
  _KSSetLogCStringFunction([](const char* t, uint32_t length, BOOL) { lines.emplace_back(t, length); });
  // The holder itself passes, even inside its own hold (the lock is recursive).
  context->setUpdateStrategy(0);
  context->lock();
  context->setUpdateStrategy(0);
  context->unlock();
  size_t afterOwnThread = lines.size();
  std::atomic<bool> locked{false}, checked{false};
  runOnThreads(2, [&](int i) {
    if (i == 0) {
      context->lock();
      locked = true;
      waitFor(checked);
      context->unlock();
    } else {
      waitFor(locked);
      context->setUpdateStrategy(0);
      checked = true;
    }
  });
  _KSSetLogCStringFunction(nullptr);
  _OVDebugLocking = NO;
  EXPECT_EQ(afterOwnThread, 0u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("OVF lock violation in:[OVDatabaseContext<"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" setUpdateStrategy:] Thread:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(": Access when other thread holds lock  (break on"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace dbctest
