// A fault of a real database touched on one thread while another holds the
// global object-store lock: it waits for the lock, then fires with one
// select through the ODBC adaptor.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "real_database_fixtures.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/tests/run_threads.h"

namespace {

using odbctest::Source;

void waitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) sched_yield();
}

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

using FaultThreadsOnRealDatabases = realdb::RealDatabaseTest;

TEST_P(FaultThreadsOnRealDatabases, AFaultTouchedOnAnotherThreadWaitsForTheGlobalLock) {
  runOnThreads(1, [](int) {});  // the switch makes the global object-store lock
  ASSERT_NE(_OVGlobalObjectStoreLock, nullptr);
  id dept = object("Department", 3);
  std::atomic<bool> locked{false}, touching{false}, fired{false}, checked{false};
  std::atomic<bool> firedWhileLocked{false};
  runOnThreads(2, [&](int i) {
    if (i == 0) {
      dbc->lock();
      locked = true;
      waitFor(touching);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      firedWhileLocked = fired.load();
      checked = true;
      dbc->unlock();
    } else {
      waitFor(locked);
      touching = true;
      ec->lock();
      ks::rootFace(dept)->storedValueForKey(s("name"));
      ec->unlock();
      fired = true;
    }
  });
  EXPECT_TRUE(checked.load());
  EXPECT_FALSE(firedWhileLocked.load());
  EXPECT_TRUE(fired.load());
  EXPECT_FALSE(OVFault::class_()->isFault(dept));
  EXPECT_EQ(text(ks::as<KSString>(ks::rootFace(dept)->storedValueForKey(s("name")))), "Department 3");
  EXPECT_EQ(selects(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sources, FaultThreadsOnRealDatabases, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
