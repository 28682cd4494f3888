// Access faults across threads: a fault touched on one thread while
// another holds the global object-store lock waits for that lock, then
// fires with one select.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fault_fixtures.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/tests/run_threads.h"

namespace faulttest {
namespace {

void waitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) sched_yield();
}

using FaultThreads = FaultTest;

TEST_F(FaultThreads, AFaultTouchedOnAnotherThreadWaitsForTheGlobalLock) {
  runOnThreads(1, [](int) {});  // the switch makes the global object-store lock
  ASSERT_NE(_OVGlobalObjectStoreLock, nullptr);
  serve({departmentRow(3)});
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
  EXPECT_EQ(text(ks::rootFace(dept)->storedValueForKey(s("name"))), "Department 3");
  EXPECT_EQ(selects(), 1u);
}

}  // namespace
}  // namespace faulttest
