// Threads sharing one database's snapshots under the global object-store
// lock, as database contexts do: counts raised and lowered by every thread
// (and a result cache set and dropped) come back to nothing, with every
// record gone with its last reference. Even reads move the lookup cache, so
// every touch is under the lock; ThreadSanitizer checks that it is enough.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>

#include "database_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/tests/run_threads.h"

namespace database_thread_test {

TEST(DatabaseSnapshotThreads, CountsUnderTheObjectStoreLockComeBackToNothing) {
  ks::AutoreleasePool pool;
  _OVInitGlobalRetainLock();
  OVDatabase* db = newDatabase()->retain();
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  constexpr int kKeys = 8;
  std::atomic<int> missingLock{0};
  std::atomic<int> refused{0};
  runOnThreads(kThreads, [&](int t) {
    if (!_OVGlobalObjectStoreLock) missingLock++;
    for (int round = 0; round < kRounds; round++) {
      ks::AutoreleasePool roundPool;
      OVGlobalID* key = gid((round + t) % kKeys);
      {
        ks::HeldLock held(_OVGlobalObjectStoreLock);
        if (!db->snapshotForGlobalID(key)) db->recordSnapshot_forGlobalID(row((round + t) % kKeys), key);
        db->incrementSnapshotCountForGlobalID(key);
        if (t == 0 && round % 20 == 0) {
          KSArray* all = db->snapshots()->allKeys();
          db->setResultCache_forEntityNamed(all, ks::str<"Item">());
        }
      }
      sched_yield();
      {
        ks::HeldLock held(_OVGlobalObjectStoreLock);
        if (!db->snapshotForGlobalID(key)) refused++;  // an object still holds it
        db->decrementSnapshotCountForGlobalID(key);
        if (t == 0 && round % 20 == 10) db->invalidateResultCacheForEntityNamed(ks::str<"Item">());
      }
    }
  });
  EXPECT_EQ(missingLock.load(), 0);
  EXPECT_EQ(refused.load(), 0);
  db->invalidateResultCache();
  EXPECT_EQ(recordCount(db), 0u);
  KSRelease(db);
}

}  // namespace database_thread_test
