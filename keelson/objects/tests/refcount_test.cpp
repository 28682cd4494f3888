// The side table of extra reference counts: counts in the slot bits and the
// overflow map, growth and shrinking, removal inside a probe run, the
// inline-count helpers, and counts changed from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "keelson/objects/KSExtraRefCount.h"
#include "objects_fixtures.h"

namespace {

// Addresses that share one home slot of a 256-slot table: they differ by a
// multiple of 256 words. They are never dereferenced.
alignas(4096) char arena[64 * 1024];
id collidingAddress(int i) { return reinterpret_cast<id>(arena + i * 1024); }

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
  for (int i = 0; i < 5; i++) KSIncrementExtraRefCount(collidingAddress(i));
  KSIncrementExtraRefCount(collidingAddress(4));
  EXPECT_FALSE(KSDecrementExtraRefCountWasZero(collidingAddress(1)));  // clears the second slot of the run
  EXPECT_EQ(KSExtraRefCount(collidingAddress(1)), 0u);
  for (int i : {0, 2, 3}) EXPECT_EQ(KSExtraRefCount(collidingAddress(i)), 1u) << i;
  EXPECT_EQ(KSExtraRefCount(collidingAddress(4)), 2u);
  for (int i : {0, 2, 3, 4, 4}) EXPECT_FALSE(KSDecrementExtraRefCountWasZero(collidingAddress(i)));
  for (int i = 0; i < 5; i++) EXPECT_TRUE(KSDecrementExtraRefCountWasZero(collidingAddress(i)));
}

TEST(RefCount, InlineFieldsSpillIntoTheSideTable) {
  id object = collidingAddress(40);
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
