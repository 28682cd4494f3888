// The coordinator's store list changing while other threads route and save
// through it, as when the first fetch of a model adds its database context
// while requests already run: every routing finds the store that owns its
// global ID, and no thread reads a list another is growing.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "cooperating_store_fixtures.h"
#include "editing_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "run_threads.h"

namespace object_store_coordinator_thread_test {

namespace {

TEST(CoordinatorThreads, RoutingFindsItsStoreWhileAnotherThreadAddsAndRemovesStores) {
  ks::AutoreleasePool pool;
  OVObjectStoreCoordinator* coordinator = OVObjectStoreCoordinator::class_()->new_();
  OVGlobalID* gid = itemGID(1);
  TestCooperatingStore* owner = makeCooperatingStore(0, nullptr);
  ownGlobalID(owner, gid, nullptr);
  coordinator->addCooperatingObjectStore(owner);
  // Enough stores that the list grows past its first capacity.
  std::vector<TestCooperatingStore*> others;
  for (int i = 1; i <= 8; i++) others.push_back(makeCooperatingStore(i, nullptr));

  constexpr int kRounds = 300;
  std::atomic<int> misses{0};
  runOnThreads(4, [&](int thread) {
    for (int round = 0; round < kRounds; round++) {
      ks::AutoreleasePool turn;
      if (thread == 0) {
        for (TestCooperatingStore* store : others) coordinator->addCooperatingObjectStore(store);
        for (TestCooperatingStore* store : others) coordinator->removeCooperatingObjectStore(store);
      } else if (coordinator->objectStoreForGlobalID(gid) != owner) {
        misses++;
      }
    }
  });
  EXPECT_EQ(misses.load(), 0);
  ASSERT_EQ(coordinator->cooperatingObjectStores()->count(), 1u);
  EXPECT_EQ(coordinator->cooperatingObjectStores()->objectAtIndex(0), owner);
  KSRelease(coordinator);
}

}  // namespace

}  // namespace object_store_coordinator_thread_test
