// The touching thread says when it is about to touch; the locking thread
// then keeps the lock a while longer, so that a touch that did not wait
// would have fired before the lock is let go.
#include "fault_thread_checks.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/tests/run_threads.h"

namespace faultthreads {
namespace {

void waitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) sched_yield();
}

}  // namespace

void expectTouchWaitsForTheGlobalLock(OVDatabaseContext* dbc, OVEditingContext* ec, id fault) {
  runOnThreads(1, [](int) {});  // the switch makes the global object-store lock
  ASSERT_NE(_OVGlobalObjectStoreLock, nullptr);
  ASSERT_TRUE(OVFault::class_()->isFault(fault));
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
      ks::rootFace(fault)->storedValueForKey(ks::str<"name">());
      ec->unlock();
      fired = true;
    }
  });
  EXPECT_TRUE(checked.load());
  EXPECT_FALSE(firedWhileLocked.load());
  EXPECT_TRUE(fired.load());
  EXPECT_FALSE(OVFault::class_()->isFault(fault));
}

}  // namespace faultthreads
