// Tests of the freed number blocks a thread keeps: a kept block comes back
// as a whole new number; zombies, other zones and the allocation events
// see numbers as any object; numbers made on one thread and freed on
// another are sound under ThreadSanitizer. The AddressSanitizer build keeps
// nothing, which is checked there instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/collections/KSNumberBlocks.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSZone.h"
#include "runtime/obrt.h"
#include "runtime/obrt_block_cache.h"

namespace {

KSNumber* owned(int value) { return KSNumber::class_()->alloc()->initWithInt(value); }

TEST(NumberBlocks, AFreedNumberComesBackWholeAsTheNextOfItsSize) {
  KSNumber* first = owned(70000);  // a KSintNumber, 16 bytes
  uint32_t kept = ks::numberBlocks::keptCount();
  first->release();
  if (!obrt::blocks::kEnabled) {
    EXPECT_EQ(ks::numberBlocks::keptCount(), kept);
    return;
  }
  ASSERT_EQ(ks::numberBlocks::keptCount(), kept + 1);
  EXPECT_EQ(first->isa, obrt_freedObjectClass());
  // Another class of the same size takes the block, counted afresh.
  KSNumber* next = KSNumber::class_()->alloc()->initWithUnsignedInt(4000000000u);
  EXPECT_EQ(next, first);
  EXPECT_EQ(next->isa, KSunsignedIntNumber::class_());
  EXPECT_EQ(next->unsignedIntValue(), 4000000000u);
  EXPECT_EQ(next->retainCount(), 1u);
  EXPECT_EQ(KSZoneFromPointer(next), KSDefaultMallocZone());
  EXPECT_EQ(ks::numberBlocks::keptCount(), kept);
  // A 24-byte number neither takes nor leaves a 16-byte block.
  KSNumber* wide = KSNumber::class_()->alloc()->initWithDouble(0.5);
  EXPECT_NE(wide, first);
  next->release();
  wide->release();
  KSNumber* wideAgain = KSNumber::class_()->alloc()->initWithLongLong(1LL << 40);
  EXPECT_EQ(wideAgain, wide);
  EXPECT_EQ(wideAgain->longLongValue(), 1LL << 40);
  EXPECT_EQ(reinterpret_cast<KSRefCountingNumber*>(wideAgain)->_retainCount, 0u);
  wideAgain->release();
}

// Numbers the thread keeps nothing of: a zombie keeps its memory as any
// dead object does, and a number of another zone goes back to that zone.
TEST(NumberBlocks, ZombiesAndOtherZonesKeepTheirOwnWay) {
  BOOL zombies = KSZombieEnabled, deallocate = KSDeallocateZombies;
  KSZombieEnabled = YES;
  KSDeallocateZombies = NO;
  KSNumber* dead = owned(70001);  // perhaps from a block kept earlier
  uint32_t kept = ks::numberBlocks::keptCount();
  dead->release();
  KSZombieEnabled = zombies;
  KSDeallocateZombies = deallocate;
  EXPECT_EQ(std::string(dead->isa->name).rfind("KSZombie_", 0), 0u) << dead->isa->name;
  EXPECT_EQ(ks::numberBlocks::keptCount(), kept);
  free(dead);  // a zombie keeps its memory for good; the test gives it back

  KSZone* zone = KSCreateZone(0, 0, YES);
  KSNumber* zoned = KSNumber::class_()->allocWithZone(zone)->initWithInt(70002);
  EXPECT_EQ(KSZoneFromPointer(zoned), zone);
  EXPECT_EQ(ks::numberBlocks::keptCount(), kept);
  zoned->release();
  EXPECT_EQ(ks::numberBlocks::keptCount(), kept);
  // The default zone's next number is the default zone's, even where the
  // C heap hands out the block the other zone gave back.
  KSNumber* plain = owned(70003);
  EXPECT_EQ(KSZoneFromPointer(plain), KSDefaultMallocZone());
  plain->release();
  KSRecycleZone(zone);
}

TEST(NumberBlocks, AllocationEventsSeeKeptNumbersAsAnyObject) {
  static std::vector<std::pair<uint32_t, uintptr_t>> seen;
  seen.clear();
  BOOL keep = KSKeepAllocationStatistics;
  KSKeepAllocationStatistics = YES;
  KSAllocationEventRecorder saved = _KSSetAllocationEventRecorder(
      [](uint32_t code, uintptr_t a, uintptr_t, uintptr_t, uintptr_t) { seen.push_back({code, a}); });
  KSNumber* first = owned(70004);
  auto a = reinterpret_cast<uintptr_t>(first);
  first->release();
  KSNumber* second = owned(70005);  // the same block where one is kept
  auto b = reinterpret_cast<uintptr_t>(second);
  second->release();
  _KSSetAllocationEventRecorder(saved);
  KSKeepAllocationStatistics = keep;
  auto count = [](uint32_t code, uintptr_t object) {
    return std::count(seen.begin(), seen.end(), std::make_pair(code, object));
  };
  if (obrt::blocks::kEnabled) EXPECT_EQ(b, a);
  long each = a == b ? 2 : 1;
  for (uintptr_t object : {a, b}) {
    EXPECT_EQ(count(ks::objectAllocated, object), each);
    EXPECT_EQ(count(ks::objectFreed, object), each);
  }
}

// Four threads make numbers that four others free, then make their own
// from what they freed: every value reads back as made.
TEST(NumberBlocksThreads, NumbersFreedOnAnotherThreadServeThatThread) {
  constexpr int kPairs = 4, kCount = 2000;
  std::vector<std::vector<KSNumber*>> made(kPairs);
  std::atomic<int> ready[kPairs];
  for (auto& r : ready) r.store(0);
  std::atomic<int> wrong{0};
  onThreads(2 * kPairs, [&](int index) {
    ks::AutoreleasePool pool;
    int pair = index % kPairs;
    if (index < kPairs) {
      for (int i = 0; i < kCount; i++) made[pair].push_back(owned(pair * 100000 + i + 40000));
      ready[pair].store(1, std::memory_order_release);
      return;
    }
    while (!ready[pair].load(std::memory_order_acquire)) {
    }
    for (int i = 0; i < kCount; i++) {
      KSNumber* n = made[pair][i];
      if (n->intValue() != pair * 100000 + i + 40000) wrong++;
      n->release();
    }
    for (int i = 0; i < kCount; i++) {
      KSNumber* n = KSNumber::class_()->alloc()->initWithLongLong(-i - 70000LL * (pair + 1));
      KSNumber* m = owned(i + 50000);
      if (n->longLongValue() != -i - 70000LL * (pair + 1) || m->intValue() != i + 50000 || m->retainCount() != 1)
        wrong++;
      n->release();
      m->release();
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
