// Tests of the freed blocks a thread keeps for its next objects: a kept
// block comes back as a whole new object; zombies, other zones and the
// allocation events see such objects as any; objects made on one thread
// and freed on another are sound under ThreadSanitizer. Each runs on
// numbers (their own counting and freeing) and on counters (the root's),
// of 16 bytes and made larger than their instance.
// The AddressSanitizer build keeps nothing, which is checked there instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/KSCounter.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSZone.h"
#include "runtime/obrt.h"
#include "runtime/obrt_block_cache.h"

namespace {

KSNumber* owned(int value) { return KSNumber::class_()->alloc()->initWithInt(value); }
KSCounter* counter(uint32_t start, KSZone* zone = nullptr) {
  return KSCounter::class_()->allocWithZone(zone)->initWithStart(start);
}

// How many blocks the calling thread keeps, of every size.
uint32_t keptCount() {
  obrt::blocks::Cache* c = obrt::blocks::threadCache;
  if (!c) return 0;
  uint32_t n = 0;
  for (uint16_t count : c->counts) n += count;
  return n;
}

// Makes a small object of the default zone (or of zone), answering it and
// whether it reads back as made.
struct Kind {
  const char* name;
  id (*make)(int value, KSZone* zone);
  bool (*holds)(id object, int value);
};

// A counter made with extra bytes after its instance, which must arrive
// cleared; they are then filled with the value's low byte, which holds
// checks. A counter whose bytes were not clear starts one off.
template <uint32_t Extra>
id sizedCounter(int value, KSZone* zone) {
  auto* made = static_cast<KSCounter*>(KSAllocateObject(KSCounter::class_(), Extra, zone));
  auto* bytes = reinterpret_cast<unsigned char*>(made) + KSCounter::class_()->instance_size;
  bool clear = std::all_of(bytes, bytes + Extra, [](unsigned char b) { return b == 0; });
  made->initWithStart(uint32_t(value) + (clear ? 0 : 1));
  std::fill(bytes, bytes + Extra, static_cast<unsigned char>(value | 1));
  return made;
}

template <uint32_t Extra>
bool holdsSized(id object, int value) {
  auto* bytes = reinterpret_cast<unsigned char*>(object) + KSCounter::class_()->instance_size;
  return static_cast<KSCounter*>(object)->count() == uint32_t(value) &&
         std::all_of(bytes, bytes + Extra, [&](unsigned char b) { return b == static_cast<unsigned char>(value | 1); });
}

const Kind kKinds[] = {
    {"number",
     [](int value, KSZone* zone) -> id { return KSNumber::class_()->allocWithZone(zone)->initWithInt(value); },
     [](id object, int value) { return static_cast<KSNumber*>(object)->intValue() == value; }},
    {"counter", [](int value, KSZone* zone) -> id { return counter(uint32_t(value), zone); },
     [](id object, int value) { return static_cast<KSCounter*>(object)->count() == uint32_t(value); }},
    {"counter of 120 bytes", sizedCounter<104>, holdsSized<104>},
    {"counter of 312 bytes", sizedCounter<296>, holdsSized<296>},
};

// Objects larger than their instance size, of classes the thread keeps
// and beyond: a kept block is filed by its whole size, so the next object
// as large takes it back, cleared, and a freed one still reads as freed.
// The sizes fill their classes (16k - 8 bytes): ThreadSanitizer's
// allocator gives a block no more than was asked for, so there a block of
// any other size is filed one class below the requests of its own size.
TEST(ObjectBlocks, AnObjectWithExtraBytesComesBackAsTheNextOfItsWholeSize) {
  struct Case {
    uint32_t extra;
    bool kept;
  };
  const Case cases[] = {{40, true}, {56, true}, {152, true}, {392, true}, {488, true}, {600, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    size_t whole = KSCounter::class_()->instance_size + c.extra;
    auto* first = static_cast<KSCounter*>(KSAllocateObject(KSCounter::class_(), c.extra, nullptr))->initWithStart(3);
    auto* bytes = reinterpret_cast<unsigned char*>(first);
    std::fill(bytes + KSCounter::class_()->instance_size, bytes + whole, 0xA5);
    uint32_t kept = keptCount();
    first->release();
    if (!obrt::blocks::kEnabled || !c.kept) {
      EXPECT_EQ(keptCount(), kept);
      continue;
    }
    ASSERT_EQ(keptCount(), kept + 1);
    EXPECT_EQ(first->isa, obrt_freedObjectClass());
    auto* next = static_cast<KSCounter*>(KSAllocateObject(KSCounter::class_(), c.extra, nullptr));
    EXPECT_EQ(next, first);
    EXPECT_EQ(keptCount(), kept);
    auto* nextBytes = reinterpret_cast<unsigned char*>(next);
    EXPECT_TRUE(std::all_of(nextBytes + sizeof(void*), nextBytes + whole, [](unsigned char b) { return b == 0; }));
    next->initWithStart(9);
    EXPECT_EQ(next->count(), 9u);
    EXPECT_EQ(next->retainCount(), 1u);
    next->release();
  }
}

TEST(ObjectBlocks, AFreedObjectComesBackWholeAsTheNextOfItsSize) {
  for (const Kind& kind : {kKinds[0], kKinds[1]}) {  // the objects of 16 bytes
    SCOPED_TRACE(kind.name);
    auto* first = static_cast<KSObject*>(kind.make(70000, nullptr));  // 16 bytes either
    uint32_t kept = keptCount();
    first->release();
    if (!obrt::blocks::kEnabled) {
      EXPECT_EQ(keptCount(), kept);
      continue;
    }
    ASSERT_EQ(keptCount(), kept + 1);
    EXPECT_EQ(first->isa, obrt_freedObjectClass());
    // Another class of the same size takes the block, counted afresh.
    KSNumber* next = KSNumber::class_()->alloc()->initWithUnsignedInt(4000000000u);
    EXPECT_EQ(next, static_cast<id>(first));
    EXPECT_EQ(next->isa, KSunsignedIntNumber::class_());
    EXPECT_EQ(next->unsignedIntValue(), 4000000000u);
    EXPECT_EQ(next->retainCount(), 1u);
    EXPECT_EQ(KSZoneFromPointer(next), KSDefaultMallocZone());
    EXPECT_EQ(keptCount(), kept);
    KSNumber* wide = KSNumber::class_()->alloc()->initWithDouble(0.5);
    EXPECT_NE(wide, static_cast<id>(first));
    next->release();
    wide->release();
    KSNumber* wideAgain = KSNumber::class_()->alloc()->initWithLongLong(1LL << 40);
    EXPECT_EQ(wideAgain, wide);
    EXPECT_EQ(wideAgain->longLongValue(), 1LL << 40);
    EXPECT_EQ(reinterpret_cast<KSRefCountingNumber*>(wideAgain)->_retainCount, 0u);
    wideAgain->release();
    // And a counter made in a kept block starts from nothing but its start.
    KSCounter* again = counter(5);
    EXPECT_EQ(again->count(), 5u);
    EXPECT_EQ(again->retainCount(), 1u);
    again->release();
  }
}

// Objects the thread keeps nothing of: a zombie keeps its memory as any
// dead object does, and an object of another zone goes back to that zone.
TEST(ObjectBlocks, ZombiesAndOtherZonesKeepTheirOwnWay) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    BOOL zombies = KSZombieEnabled, deallocate = KSDeallocateZombies;
    KSZombieEnabled = YES;
    KSDeallocateZombies = NO;
    auto* dead = static_cast<KSObject*>(kind.make(70001, nullptr));  // perhaps from a block kept earlier
    uint32_t kept = keptCount();
    dead->release();
    KSZombieEnabled = zombies;
    KSDeallocateZombies = deallocate;
    EXPECT_EQ(std::string(dead->isa->name).rfind("KSZombie_", 0), 0u) << dead->isa->name;
    EXPECT_EQ(keptCount(), kept);
    free(dead);  // a zombie keeps its memory for good; the test gives it back

    KSZone* zone = KSCreateZone(0, 0, YES);
    // The zone's first object may make records of the zone's own (a
    // number's placeholder) from blocks the thread kept; count after it.
    static_cast<KSObject*>(kind.make(70002, zone))->release();
    kept = keptCount();
    auto* zoned = static_cast<KSObject*>(kind.make(70002, zone));
    EXPECT_EQ(KSZoneFromPointer(zoned), zone);
    EXPECT_TRUE(kind.holds(zoned, 70002));
    EXPECT_EQ(keptCount(), kept);
    zoned->release();
    EXPECT_EQ(keptCount(), kept);
    // The default zone's next object is the default zone's, even where the
    // C heap hands out the block the other zone gave back.
    auto* plain = static_cast<KSObject*>(kind.make(70003, nullptr));
    EXPECT_EQ(KSZoneFromPointer(plain), KSDefaultMallocZone());
    EXPECT_TRUE(kind.holds(plain, 70003));
    plain->release();
    KSRecycleZone(zone);
  }
}

TEST(ObjectBlocks, AllocationEventsSeeKeptObjectsAsAnyObject) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    static std::vector<std::pair<uint32_t, uintptr_t>> seen;
    seen.clear();
    BOOL keep = KSKeepAllocationStatistics;
    KSKeepAllocationStatistics = YES;
    KSAllocationEventRecorder saved = _KSSetAllocationEventRecorder(
        [](uint32_t code, uintptr_t a, uintptr_t, uintptr_t, uintptr_t) { seen.push_back({code, a}); });
    auto* first = static_cast<KSObject*>(kind.make(70004, nullptr));
    auto a = reinterpret_cast<uintptr_t>(first);
    first->release();
    auto* second = static_cast<KSObject*>(kind.make(70005, nullptr));  // the same block where one is kept
    auto b = reinterpret_cast<uintptr_t>(second);
    second->release();
    _KSSetAllocationEventRecorder(saved);
    KSKeepAllocationStatistics = keep;
    auto count = [](uint32_t code, uintptr_t object) {
      return std::count(seen.begin(), seen.end(), std::make_pair(code, object));
    };
    if (obrt::blocks::kEnabled) {
      EXPECT_EQ(b, a);
    }
    long each = a == b ? 2 : 1;
    for (uintptr_t object : {a, b}) {
      EXPECT_EQ(count(ks::objectAllocated, object), each);
      EXPECT_EQ(count(ks::objectFreed, object), each);
    }
  }
}

// Four threads make objects that four others free, then make their own
// from what they freed: every value reads back as made.
TEST(ObjectBlocksThreads, ObjectsFreedOnAnotherThreadServeThatThread) {
  constexpr int kPairs = 4, kCount = 2000;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::vector<std::vector<id>> made(kPairs);
    std::atomic<int> ready[kPairs];
    for (auto& r : ready) r.store(0);
    std::atomic<int> wrong{0};
    onThreads(2 * kPairs, [&](int index) {
      ks::AutoreleasePool pool;
      int pair = index % kPairs;
      if (index < kPairs) {
        for (int i = 0; i < kCount; i++) made[pair].push_back(kind.make(pair * 100000 + i + 40000, nullptr));
        ready[pair].store(1, std::memory_order_release);
        return;
      }
      while (!ready[pair].load(std::memory_order_acquire)) {
      }
      for (int i = 0; i < kCount; i++) {
        auto* object = static_cast<KSObject*>(made[pair][i]);
        if (!kind.holds(object, pair * 100000 + i + 40000)) wrong++;
        object->release();
      }
      for (int i = 0; i < kCount; i++) {
        KSNumber* n = KSNumber::class_()->alloc()->initWithLongLong(-i - 70000LL * (pair + 1));
        KSNumber* m = owned(i + 50000);
        auto* o = static_cast<KSObject*>(kind.make(i + 60000, nullptr));
        if (n->longLongValue() != -i - 70000LL * (pair + 1) || m->intValue() != i + 50000 || m->retainCount() != 1 ||
            !kind.holds(o, i + 60000) || o->retainCount() != 1)
          wrong++;
        n->release();
        m->release();
        o->release();
      }
    });
    EXPECT_EQ(wrong.load(), 0);
  }
}

}  // namespace
