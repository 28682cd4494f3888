// The side table of extra reference counts: counts in the slot bits and the
// overflow table, growth and shrinking, removal inside a probe run, the
// inline-count helpers, and counts changed from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "keelson/objects/KSExtraRefCount.h"
#include "objects_fixtures.h"

namespace {

// Addresses standing for objects; they are never dereferenced.
alignas(4096) char arena[64 * 1024];
id arenaAddress(size_t offset) { return reinterpret_cast<id>(arena + offset); }

// The first n heap-aligned addresses of the arena whose probes start at
// slot home of a table of size slots.
std::vector<id> addressesWithHome(size_t n, uint32_t size, uint32_t home) {
  std::vector<id> found;
  for (size_t offset = 0; offset < sizeof arena && found.size() < n; offset += 16)
    if (_KSExtraRefCountHomeSlot(arenaAddress(offset), size) == home) found.push_back(arenaAddress(offset));
  return found;
}

}  // namespace

TEST(RefCount, CountsMoveIntoTheMapAndBack) {
  Counted* object = newCounted();
  uint32_t overflowBefore = _KSExtraRefCountOverflowCount();
  struct Step {
    bool retain;
    uint32_t count;
    uint32_t overflow;  // map entries added by this object
  } steps[] = {{true, 2, 0}, {true, 3, 0}, {true, 4, 1}, {false, 3, 0}, {false, 2, 0}, {false, 1, 0}};
  EXPECT_EQ(object->retainCount(), 1u);
  for (const Step& s : steps) {
    if (s.retain)
      object->retain();
    else
      object->release();
    EXPECT_EQ(object->retainCount(), s.count);
    EXPECT_EQ(_KSExtraRefCountOverflowCount(), overflowBefore + s.overflow);
  }
  int before = countedDeallocs;
  object->release();
  EXPECT_EQ(countedDeallocs, before + 1);
}

TEST(RefCount, FirstReleaseOfANeverRetainedObjectFreesIt) {
  int before = countedDeallocs;
  newCounted()->release();
  EXPECT_EQ(countedDeallocs, before + 1);
  EXPECT_EQ(KSExtraRefCount(nil), 0u);
  EXPECT_FALSE(KSDecrementExtraRefCountWasZero(nil));
}

TEST(RefCount, TableGrowsPastHalfFullAndShrinksToNoLessThan256) {
  ASSERT_EQ(_KSExtraRefCountTableCount(), 0u) << "another test left extra counts behind";
  std::vector<Counted*> objects;
  for (int i = 0; i < 300; i++) objects.push_back(newCounted());
  for (int i = 0; i < 129; i++) objects[i]->retain();
  EXPECT_EQ(_KSExtraRefCountTableSize(), 256u);
  objects[129]->retain();
  EXPECT_EQ(_KSExtraRefCountTableSize(), 512u);
  for (int i = 130; i < 300; i++) objects[i]->retain();
  EXPECT_EQ(_KSExtraRefCountTableSize(), 1024u);
  // Fewer than a quarter in use halves the table; never below 256.
  for (int i = 299; i >= 0; i--) {
    objects[i]->release();
    uint32_t count = _KSExtraRefCountTableCount();
    EXPECT_LE(_KSExtraRefCountTableSize(), count < 64 ? 256u : 4 * count + 4) << i;
  }
  EXPECT_EQ(_KSExtraRefCountTableSize(), 256u);
  for (Counted* o : objects) {
    EXPECT_EQ(o->retainCount(), 1u);
    o->release();
  }
}

TEST(RefCount, RemovalInsideAProbeRunKeepsLaterEntriesFindable) {
  // A run of five addresses sharing a home, in the slots (counts from 1, a
  // table of 256) or in the overflow pairs (counts from 3, 64 pairs), and
  // which of them goes first: one inside the run, and the head of a run
  // that wraps from the last slot to the first.
  struct Case {
    uint32_t base;  // each address's count; the fifth gets one more
    uint32_t size;
    uint32_t home;
    int removed;
  } cases[] = {{1, 256, 100, 1}, {1, 256, 255, 0}, {3, 64, 20, 1}, {3, 64, 63, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "base " << c.base << ", home " << c.home);
    ASSERT_EQ(_KSExtraRefCountOverflowCount(), 0u) << "another test left counts of 3 or more behind";
    std::vector<id> run = addressesWithHome(5, c.size, c.home);
    ASSERT_EQ(run.size(), 5u);
    for (id a : run)
      for (uint32_t i = 0; i < c.base; i++) KSIncrementExtraRefCount(a);
    ASSERT_EQ(_KSExtraRefCountTableSize(), 256u) << "the addresses share a home at this size only";
    KSIncrementExtraRefCount(run[4]);
    EXPECT_FALSE(KSDecrementExtraRefCountWasZero(run[c.removed]));
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(KSExtraRefCount(run[i]), i == c.removed ? c.base - 1 : i == 4 ? c.base + 1 : c.base) << i;
    EXPECT_EQ(_KSExtraRefCountOverflowCount(), c.base == 3 ? 4u : 0u);
    for (int i = 0; i < 5; i++) {
      uint32_t left = i == c.removed ? c.base - 1 : i == 4 ? c.base + 1 : c.base;
      for (; left > 0; left--) EXPECT_FALSE(KSDecrementExtraRefCountWasZero(run[i])) << i << ", " << left;
    }
    for (id a : run) EXPECT_TRUE(KSDecrementExtraRefCountWasZero(a));
    EXPECT_EQ(_KSExtraRefCountOverflowCount(), 0u);
  }
}

// Entries from many homes whose probe runs merge, some with counts in the
// map: removals in place (the table keeps its size while at least a quarter
// full) must move every later entry of a run back over the hole, and the
// rebuilds while shrinking must keep each entry findable.
TEST(RefCount, EveryCountSurvivesFillingThinningRefillingAndEmptying) {
  constexpr int n = 1000;  // 2 048 slots, which stay while more than 512 are in use
  std::vector<uint32_t> counts(n, 0);
  auto address = [](int i) { return arenaAddress(16 * size_t(i)); };
  auto setCount = [&](int i, uint32_t count) {
    for (; counts[i] < count; counts[i]++) KSIncrementExtraRefCount(address(i));
    for (; counts[i] > count; counts[i]--) ASSERT_FALSE(KSDecrementExtraRefCountWasZero(address(i))) << i;
  };
  auto expectEveryCount = [&](const char* phase) {
    for (int i = 0; i < n; i++) ASSERT_EQ(KSExtraRefCount(address(i)), counts[i]) << phase << ", object " << i;
  };
  for (int i = 0; i < n; i++) setCount(i, 1 + i % 4);  // a count of 3 or 4 lives in the overflow pairs
  expectEveryCount("filled");
  ASSERT_EQ(_KSExtraRefCountTableSize(), 2048u);
  for (int i = 0; i < n; i += 3) setCount(i, 0);
  ASSERT_EQ(_KSExtraRefCountTableSize(), 2048u) << "thinning should not rebuild the table";
  expectEveryCount("thinned");
  for (int i = 0; i < n; i += 3) setCount(i, 2);
  expectEveryCount("refilled");
  for (int i = n; i-- > 0;) {
    setCount(i, 0);
    if (i % 50 == 0) expectEveryCount("emptying");
  }
  EXPECT_EQ(_KSExtraRefCountTableSize(), 256u);
  for (int i = 0; i < n; i += 97) EXPECT_TRUE(KSDecrementExtraRefCountWasZero(address(i))) << i;
}

TEST(RefCount, InlineFieldsSpillIntoTheSideTable) {
  id object = arenaAddress(40 * 1024);
  const uint32_t mask = 0xFFFFFF;
  uint32_t word = mask - 1;
  _KSIncrementInternalRefCount(object, &word, mask, nil);
  EXPECT_EQ(word, mask);
  _KSIncrementInternalRefCount(object, &word, mask, nil);
  _KSIncrementInternalRefCount(object, &word, mask, nil);
  EXPECT_EQ(word, mask);
  EXPECT_EQ(_KSInternalRefCount(object, word, mask), 0xFFFFFFu + 1 + 2);
  EXPECT_FALSE(_KSDecrementInternalRefCountWasZero(object, &word, mask, nil));
  EXPECT_FALSE(_KSDecrementInternalRefCountWasZero(object, &word, mask, nil));
  EXPECT_EQ(word, mask);  // the side table gave up its two first
  EXPECT_FALSE(_KSDecrementInternalRefCountWasZero(object, &word, mask, nil));
  EXPECT_EQ(word, mask - 1);
  word = 0;
  EXPECT_TRUE(_KSDecrementInternalRefCountWasZero(object, &word, mask, nil));
}

TEST(RefCount, EightThreadsEndWithTheRightCounts) {
  Counted* shared = newCounted();
  std::vector<Counted*> own(8);
  for (auto& o : own) o = newCounted();
  std::atomic<int> done{0};
  struct Work {
    Counted* shared;
    Counted* own;
    std::atomic<int>* done;
  };
  std::vector<Work> work;
  for (int t = 0; t < 8; t++) work.push_back({shared, own[t], &done});
  for (int t = 0; t < 8; t++)
    cthread_detach(cthread_fork(
        [](void* p) -> void* {
          auto* w = static_cast<Work*>(p);
          for (int i = 0; i < 2000; i++) {
            w->shared->retain();
            w->own->retain();
            if (i % 2) {
              w->shared->release();
              w->own->release();
            }
          }
          (*w->done)++;
          return nullptr;
        },
        &work[t]));
  while (done.load() < 8) std::this_thread::yield();
  EXPECT_EQ(shared->retainCount(), 1u + 8 * 1000);
  for (Counted* o : own) EXPECT_EQ(o->retainCount(), 1u + 1000);
  for (int i = 0; i < 8 * 1000; i++) shared->release();
  for (Counted* o : own) {
    for (int i = 0; i < 1000; i++) o->release();
    o->release();
  }
  shared->release();
}
