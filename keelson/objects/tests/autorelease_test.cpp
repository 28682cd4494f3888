// Autorelease levels, pages and pool objects on one thread, and the scratch
// memory freed with a level. Each test starts from a thread without
// autorelease data, as a new thread would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSPerThread.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

// Records its tag at every release.
struct Tracked : KSObject {
  KS_CLASS_FACE(Tracked)
  int tag;
};
// Autoreleases a new Tracked (its tag + 100) from its dealloc.
struct Spawner : Tracked {
  KS_CLASS_FACE(Spawner)
};
// Goes away at its release, then raises.
struct ReleaseRaiser : KSObject {
  KS_CLASS_FACE(ReleaseRaiser)
};
// A pool subclass that adds nothing.
struct PlainPoolSubclass : KSAutoreleasePool {
  KS_CLASS_FACE(PlainPoolSubclass)
};

namespace {

std::vector<int> released;

Tracked* newTracked(int tag, Class cls = Tracked::class_()) {
  auto* t = ks::as<Tracked>(ks::send<id>(cls, ks::sel<"alloc">()));
  t->tag = tag;
  return t;
}
Tracked* autoreleased(int tag) { return KSAutorelease(newTracked(tag)); }

void trackedRelease(Tracked* self, SEL) {
  released.push_back(self->tag);
  ks::sendSuper<void>(&Tracked::_obrt_class, self, ks::sel<"release">());
}
void spawnerDealloc(Spawner* self, SEL) {
  autoreleased(self->tag + 100);
  ks::sendSuper<void>(&Spawner::_obrt_class, self, ks::sel<"dealloc">());
}
void raiserRelease(ReleaseRaiser* self, SEL) {
  ks::sendSuper<void>(&ReleaseRaiser::_obrt_class, self, ks::sel<"release">());
  KSException::class_()->raise_format(KSGenericException, ks::str<"release failed">());
}

KSAutoreleasePool* newPool(Class cls = KSAutoreleasePool::class_()) {
  return ks::asClass<KSAutoreleasePool>(cls)->alloc()->initWithCapacity(0);
}

KSAPData* data() { return _KSCurrentThreadRecord()->autoreleasePool; }

class Autorelease : public ::testing::Test {
 protected:
  void SetUp() override {
    KSAutoreleasePool::class_()->releaseAllPools();
    released.clear();
  }
  void TearDown() override { KSAutoreleasePool::class_()->releaseAllPools(); }
};

}  // namespace

KS_CLASS_DEFINITION(Tracked, KSObject);
KS_REGISTER_CLASS(Tracked, {ks::method<trackedRelease>("release")});
KS_CLASS_DEFINITION(Spawner, Tracked);
KS_REGISTER_CLASS(Spawner, {ks::method<spawnerDealloc>("dealloc")});
KS_CLASS_DEFINITION(ReleaseRaiser, KSObject);
KS_REGISTER_CLASS(ReleaseRaiser, {ks::method<raiserRelease>("release")});
KS_CLASS_DEFINITION(PlainPoolSubclass, KSAutoreleasePool);
KS_REGISTER_CLASS(PlainPoolSubclass, {});

TEST_F(Autorelease, NestedLevelsReleaseNewestFirstAndTwiceQueuedTwice) {
  uint32_t outer = KSPushAutoreleasePool(0);
  autoreleased(1);
  autoreleased(2);
  KSPushAutoreleasePool(0);
  autoreleased(3);
  Tracked* twice = autoreleased(4);
  KSAutorelease(twice->retain());
  EXPECT_EQ(KSTopAutoreleasePoolCount(), 3u);
  EXPECT_EQ(KSAutoreleasePoolCount(), 5u);
  EXPECT_EQ(KSAutoreleasePoolCountForObject(twice), 2u);

  KSPopAutoreleasePool(outer);
  EXPECT_EQ(released, (std::vector<int>{4, 4, 3, 2, 1}));
  EXPECT_EQ(KSAutoreleasePoolCount(), 0u);
  EXPECT_EQ(data()->levelCount, 0u);
  EXPECT_FALSE(KSAutoreleasePool::class_()->autoreleasePoolExists());
}

// The close without release passes is taken only when a pop would release
// nothing; each case that answers NO breaks one condition and leaves its
// level open for the pop.
TEST_F(Autorelease, PopIfEmptyClosesOnlyAnEmptyInnermostBareLevel) {
  struct Case {
    const char* what;
    uint32_t (*open)();  // opens the level tried and answers it
    uint32_t openAfter;  // levels from it up still open after the call; 0: closed
  };
  const Case cases[] = {
      {"nothing queued", [] { return KSPushAutoreleasePool(0); }, 0},
      {"an object queued",
       [] {
         uint32_t level = KSPushAutoreleasePool(0);
         autoreleased(1);
         return level;
       },
       1},
      {"queued and released by an inner pop",
       [] {
         uint32_t level = KSPushAutoreleasePool(0);
         uint32_t inner = KSPushAutoreleasePool(0);
         autoreleased(2);
         KSPopAutoreleasePool(inner);
         return level;
       },
       0},
      {"an inner level still open",
       [] {
         uint32_t level = KSPushAutoreleasePool(0);
         KSPushAutoreleasePool(0);
         return level;
       },
       2},
      {"a pool object's level", [] { return newPool()->_token; }, 1},
  };
  for (const Case& c : cases) {
    uint32_t outer = KSPushAutoreleasePool(0);
    uint32_t level = c.open();
    size_t releasedBefore = released.size();
    EXPECT_EQ(KSPopAutoreleasePoolIfEmpty(_KSCurrentThreadRecord(), level), c.openAfter == 0 ? YES : NO) << c.what;
    EXPECT_EQ(released.size(), releasedBefore) << c.what << ": nothing is released";
    EXPECT_EQ(data()->levelCount, level + c.openAfter) << c.what;
    KSPopAutoreleasePool(outer);
    EXPECT_EQ(data()->levelCount, 0u) << c.what;
  }
  // Closed over a subclass's pool, the innermost level is that pool's again.
  KSAutoreleasePool* subclassPool = newPool(PlainPoolSubclass::class_());
  EXPECT_EQ(KSPopAutoreleasePoolIfEmpty(_KSCurrentThreadRecord(), KSPushAutoreleasePool(0)), YES);
  EXPECT_TRUE(data()->innermostIsSubclass);
  KSPopAutoreleasePool(subclassPool->_token);
}

TEST_F(Autorelease, ObjectsAutoreleasedDuringAPopAreReleasedByIt) {
  uint32_t outer = KSPushAutoreleasePool(0);
  autoreleased(1);
  uint32_t inner = KSPushAutoreleasePool(0);
  KSAutorelease(newTracked(2, Spawner::class_()));
  autoreleased(3);
  KSPopAutoreleasePool(inner);
  EXPECT_EQ(released, (std::vector<int>{3, 2, 102}));
  EXPECT_EQ(KSAutoreleasePoolCount(), 1u) << "only the outer level's object is left";
  KSPopAutoreleasePool(outer);
}

TEST_F(Autorelease, APageOverflowsAtThisPlatformsCountAndStaysAsASpare) {
  // A page holds (page size - a three-word header) / 8 entries: 509 with 4096-byte pages.
  ASSERT_EQ(KSPageSize(), 4096u);
  ASSERT_EQ(ks::autoreleasePageCapacity(), 509u);
  int before = countedDeallocs;
  uint32_t level = KSPushAutoreleasePool(0);
  KSAPPage* first = data()->topPage;
  for (int i = 0; i < 509; i++) KSAutorelease(newCounted());
  EXPECT_EQ(data()->topPage, first);
  EXPECT_EQ(first->count, 509u);
  KSAutorelease(newCounted());
  KSAPPage* second = data()->topPage;
  EXPECT_NE(second, first);
  EXPECT_EQ(second->older, first);
  EXPECT_EQ(first->newer, second);
  EXPECT_EQ(second->count, 1u);
  EXPECT_EQ(KSTopAutoreleasePoolCount(), 510u);

  KSPopAutoreleasePool(level);
  EXPECT_EQ(countedDeallocs - before, 510);
  EXPECT_EQ(data()->topPage, first);
  EXPECT_EQ(data()->freePages, second);

  level = KSPushAutoreleasePool(0);
  for (int i = 0; i < 510; i++) KSAutoreleaseObject(ks::str<"constant">());
  EXPECT_EQ(data()->topPage, second) << "the spare page is used again";
  EXPECT_EQ(data()->freePages, nullptr);
  KSPopAutoreleasePool(level);
}

TEST_F(Autorelease, PlainPoolObjectsAreReusedUpToFour) {
  KSAutoreleasePool* pool = newPool();
  pool->release();
  KSAutoreleasePool* again = newPool();
  EXPECT_EQ(again, pool);
  again->release();

  KSAutoreleasePool::class_()->releaseAllPools();
  KSAutoreleasePool* pools[5];
  for (auto& p : pools) p = newPool();
  pools[0]->release();  // closes all five
  EXPECT_EQ(data()->levelCount, 0u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(data()->sparePools[i], pools[i]);
}

TEST_F(Autorelease, TheNinthLevelDoublesTheLevelArrayAndTheOutermostPopClosesAll) {
  KSAutoreleasePool* pools[9];
  for (int i = 0; i < 8; i++) pools[i] = newPool();
  EXPECT_EQ(data()->levelCapacity, 8u);
  pools[8] = newPool();
  EXPECT_EQ(data()->levelCapacity, 16u);
  for (int i = 0; i < 9; i++) {
    ASSERT_EQ(data()->levels[i].pool, pools[i]);
    autoreleased(i);
  }
  pools[0]->release();
  EXPECT_EQ(data()->levelCount, 0u);
  EXPECT_EQ(released, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST_F(Autorelease, WithReleaseDisabledAPopForgetsItsObjects) {
  KSAutoreleasePool::class_()->enableRelease(NO);
  Counted* object = newCounted();
  uint32_t level = KSPushAutoreleasePool(0);
  KSAutorelease(object);
  KSPopAutoreleasePool(level);
  EXPECT_EQ(KSAutoreleasePoolCount(), 0u);
  EXPECT_EQ(object->retainCount(), 1u);
  KSAutoreleasePool::class_()->enableRelease(YES);
  object->release();
}

TEST_F(Autorelease, HighWaterLogLines) {
  struct Case {
    uint32_t resolution;
    std::vector<std::string> counts;
  } cases[] = {{100, {"1000", "1100", "1200"}}, {0, {"1000"}}};
  for (const Case& c : cases) {
    KSAutoreleasePool::class_()->setPoolCountHighWaterMark(1000);
    KSAutoreleasePool::class_()->setPoolCountHighWaterResolution(c.resolution);
    uint32_t level = KSPushAutoreleasePool(0);
    ostest::StderrCapture capture;
    for (int i = 0; i < 1250; i++) KSAutoreleaseObject(ks::str<"constant">());
    std::string text = capture.text();
    std::vector<std::string> counts;
    const std::string prefix = "*** _KSAutoreleaseHighWaterLog(): ";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
      size_t start = at + prefix.size();
      counts.push_back(text.substr(start, text.find(' ', start) - start));
    }
    EXPECT_EQ(counts, c.counts) << "resolution " << c.resolution;
    KSPopAutoreleasePool(level);
    KSAutoreleasePool::class_()->releaseAllPools();
  }
}

TEST_F(Autorelease, WithoutALevelAnObjectLeaksWithALogLine) {
  Counted* object = newCounted();
  LogCapture log;
  KSAutorelease(object);
  EXPECT_EQ(log.count("*** _KSAutoreleaseNoPool(): Object 0x"), 1u);
  EXPECT_EQ(log.count(" of class Counted autoreleased with no pool in place - just leaking"), 1u);
  EXPECT_EQ(KSAutoreleasePoolCount(), 0u);
  object->release();  // the test owns what the queue refused
}

TEST_F(Autorelease, AnExceptionFromAReleaseEndsThePopWhichStillCloses) {
  uint32_t outer = KSPushAutoreleasePool(0);
  autoreleased(1);
  uint32_t inner = KSPushAutoreleasePool(0);
  autoreleased(2);
  KSAutorelease(ReleaseRaiser::class_()->alloc());
  autoreleased(3);
  {
    LogCapture log;
    KSPopAutoreleasePool(inner);
    EXPECT_EQ(log.count("*** -[KSAutoreleasePool dealloc]: Exception ignored while releasing an object in an "
                        "autorelease pool: KSGenericException release failed"),
              1u);
  }
  EXPECT_EQ(released, (std::vector<int>{3}));
  EXPECT_EQ(data()->levelCount, 1u);
  EXPECT_EQ(_KSExceptionHandlerCount(), 0u);
  // What was left (object 2 and the exception) now belongs to the outer level.
  EXPECT_EQ(KSTopAutoreleasePoolCount(), KSAutoreleasePoolCount());
  KSPopAutoreleasePool(outer);
  EXPECT_EQ(released, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(KSAutoreleasePoolCount(), 0u);
}

TEST_F(Autorelease, FreedObjectCheckReportsAndSkips) {
  obrt_object freed{obrt_freedObjectClass()};
  Counted* live = newCounted();
  EXPECT_TRUE(_KSHasBeenFreed(&freed));
  EXPECT_FALSE(_KSHasBeenFreed(live));
  EXPECT_FALSE(_KSHasBeenFreed(nullptr));

  KSAutoreleasePool::class_()->enableFreedObjectCheck(YES);
  uint32_t level = KSPushAutoreleasePool(0);
  KSAutoreleaseObject(&freed);
  ostest::StderrCapture capture;
  KSPopAutoreleasePool(level);
  char expected[128];
  snprintf(expected, sizeof expected,
           "*** _KSAutoreleaseFreedObject(): release of previously deallocated object (0x%lx) ignored",
           ks::pointerBits(&freed));
  EXPECT_NE(capture.text().find(expected), std::string::npos);
  live->release();
}

TEST_F(Autorelease, AddObjectToAnOuterPoolPutsItAtTheEndOfThatLevel) {
  KSAutoreleasePool* outer = newPool();
  autoreleased(1);
  KSAutoreleasePool* middle = newPool();
  autoreleased(2);
  autoreleased(3);
  KSAutoreleasePool* inner = newPool();
  autoreleased(4);
  outer->addObject(newTracked(5));
  EXPECT_EQ(KSTopAutoreleasePoolCount(), 1u);
  EXPECT_EQ(KSAutoreleasePoolCount(), 5u);
  inner->release();
  EXPECT_EQ(released, (std::vector<int>{4}));
  middle->release();
  EXPECT_EQ(released, (std::vector<int>{4, 2, 3}));
  outer->release();
  EXPECT_EQ(released, (std::vector<int>{4, 2, 3, 5, 1}));
}

TEST_F(Autorelease, AddObjectAcrossAPageBoundary) {
  // The inner level starts at the last entry of the first page, or right after it.
  for (int filler : {507, 508}) {
    released.clear();
    KSAutoreleasePool* outer = newPool();
    for (int i = 0; i < filler; i++) KSAutoreleaseObject(ks::str<"constant">());
    autoreleased(1);
    KSAutoreleasePool* inner = newPool();
    autoreleased(2);
    outer->addObject(newTracked(3));
    EXPECT_EQ(KSTopAutoreleasePoolCount(), 1u) << filler;
    inner->release();
    EXPECT_EQ(released, (std::vector<int>{2})) << filler;
    outer->release();
    EXPECT_EQ(released, (std::vector<int>{2, 3, 1})) << filler;
    EXPECT_EQ(KSAutoreleasePoolCount(), 0u) << filler;
  }
}

TEST_F(Autorelease, APoolSubclassWithoutItsOwnAddObjectQueuesInItsLevel) {
  KSAutoreleasePool* outer = newPool();
  KSAutoreleasePool* sub = newPool(PlainPoolSubclass::class_());
  EXPECT_TRUE(data()->innermostIsSubclass);
  autoreleased(1);
  EXPECT_EQ(KSTopAutoreleasePoolCount(), 1u);
  sub->release();
  EXPECT_EQ(released, (std::vector<int>{1}));
  EXPECT_FALSE(data()->innermostIsSubclass);
  outer->release();
}

TEST_F(Autorelease, PoolObjectsRefuseRetainAndAutorelease) {
  KSAutoreleasePool* pool = newPool();
  Raised retained = raisedBy([&] { pool->retain(); });
  Raised autoreleasedPool = raisedBy([&] { pool->autorelease(); });
  EXPECT_EQ(retained.name, "KSInvalidArgumentException");
  EXPECT_EQ(retained.reason, "*** -[KSAutoreleasePool retain]: Cannot retain an autorelease pool");
  EXPECT_EQ(autoreleasedPool.reason, "*** -[KSAutoreleasePool autorelease]: Cannot autorelease an autorelease pool");
  EXPECT_EQ(pool->retainCount(), 1u);
  {
    LogCapture log;
    pool->dealloc();
    EXPECT_EQ(log.count("*** -[KSAutoreleasePool dealloc]: WARNING: Do not call this method directly."), 1u);
  }
  EXPECT_TRUE(KSAutoreleasePool::class_()->autoreleasePoolExists()) << "dealloc freed nothing";
  pool->release();
}

TEST_F(Autorelease, PrintWritesEachLevelInnermostFirst) {
  {
    ostest::StderrCapture capture;
    KSPrintAutoreleasePools();
    EXPECT_EQ(capture.text(), "No autorelease pools.\n");
  }
  uint32_t outer = KSPushAutoreleasePool(0);
  Tracked* a = autoreleased(1);
  KSPushAutoreleasePool(0);
  Tracked* b = autoreleased(2);
  Tracked* c = autoreleased(3);
  ostest::StderrCapture capture;
  KSAutoreleasePool::class_()->showPools();
  auto line = [](Tracked* t) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "\t0x%lx (Tracked)\n", ks::pointerBits(t));
    return std::string(buffer);
  };
  EXPECT_EQ(capture.text(), "Pool (level = 0): 2 objects ====================\n" + line(c) + line(b) +
                                "Pool (level = 1): 1 objects ====================\n" + line(a));
  KSPopAutoreleasePool(outer);
}

TEST_F(Autorelease, ARaiseLeavingAScopeKeepsItsLevelForTheEnclosingPop) {
  uint32_t outer = KSPushAutoreleasePool(0);
  std::string reason;
  KS_DURING {
    ks::AutoreleasePool scope;
    autoreleased(1);
    KSException::class_()->raise_format(KSGenericException, ks::str<"left %d">(), 1);
  }
  KS_HANDLER {
    reason = localException->reason()->cString();  // the exception is one of the scope's objects
    EXPECT_TRUE(released.empty());
  }
  KS_ENDHANDLER
  EXPECT_EQ(reason, "left 1");
  {
    ks::AutoreleasePool scope;
    autoreleased(2);
  }
  EXPECT_EQ(released, (std::vector<int>{2}));
  KSPopAutoreleasePool(outer);
  EXPECT_EQ(released, (std::vector<int>{2, 1}));
  EXPECT_EQ(data()->levelCount, 0u);
}

TEST_F(Autorelease, ScratchMemoryComesFromSharedHolders) {
  ks::AutoreleasePool scope;
  auto* memory = _KSAutoreleasedMallocMemory::class_();
  char* a = static_cast<char*>(memory->mallocMemoryWithCapacity(100));
  char* b = static_cast<char*>(memory->mallocMemoryWithCapacity(100));
  EXPECT_EQ(b, a + 100);
  char* large = static_cast<char*>(memory->mallocMemoryWithCapacity(600));
  memset(large, 1, 600);
  char* c = static_cast<char*>(memory->mallocMemoryWithCapacity(100));
  EXPECT_EQ(c, b + 100) << "a large request leaves the current holder";
  // 200 bytes remain: 250 does not fit and 500 - 250 > 200, so a new holder takes over.
  char* d = static_cast<char*>(memory->mallocMemoryWithCapacity(250));
  char* e = static_cast<char*>(memory->mallocMemoryWithCapacity(100));
  EXPECT_EQ(e, d + 250);
  // 150 remain: 450 gets a holder of its own since 500 - 450 is not above 150.
  char* f = static_cast<char*>(memory->mallocMemoryWithCapacity(450));
  memset(f, 2, 450);
  char* g = static_cast<char*>(memory->mallocMemoryWithCapacity(150));
  EXPECT_EQ(g, e + 100);
  memset(a, 3, 300);
  memset(d, 4, 500);
}

TEST_F(Autorelease, AThreadsEndReleasesWhatItLeftQueued) {
  int before = countedDeallocs;
  onNewThread([] {
    KSPushAutoreleasePool(0);
    KSAutorelease(newCounted());
    KSAutorelease(newCounted());
  });
  EXPECT_EQ(countedDeallocs - before, 2);
}

// The process-wide values are real variables the machinery reads: a new
// thread's record starts from them, and every queued object counts at once.
TEST_F(Autorelease, NewThreadRecordsStartFromTheProcessWideValues) {
  ks::AutoreleasePool pool;
  uint32_t total = KSAutoreleasePool::class_()->totalAutoreleasedObjects();
  KSAutorelease(newCounted());
  EXPECT_EQ(KSAutoreleasePool::class_()->totalAutoreleasedObjects(), total + 1);
  EXPECT_EQ(ks::totalAutoreleasedObjects(), total + 1);

  __KSAutoreleaseHighWaterMark = 7;
  __KSAutoreleaseHighWaterResolution = 3;
  __KSAutoreleaseReleaseEnabled = NO;
  uint32_t mark = 0, resolution = 0;
  BOOL releaseEnabled = YES;
  onNewThread([&] {
    KSPushAutoreleasePool(0);
    mark = data()->highWaterMark;
    resolution = data()->highWaterResolution;
    releaseEnabled = data()->releaseEnabled;
  });
  __KSAutoreleaseHighWaterMark = 0;
  __KSAutoreleaseHighWaterResolution = 0;
  __KSAutoreleaseReleaseEnabled = YES;
  EXPECT_EQ(mark, 7u);
  EXPECT_EQ(resolution, 3u);
  EXPECT_EQ(releaseEnabled, NO);
}

// Each thread counts what it queues; the total read sums every thread's
// count with those of the threads that ended, read while they queue, after
// they end and from a reset on.
TEST_F(Autorelease, ThreadCountsAddUpWhileThreadsQueueAndAfterTheyEnd) {
  auto total = [] { return KSAutoreleasePool::class_()->totalAutoreleasedObjects(); };
  ks::AutoreleasePool pool;
  uint32_t before = total();
  constexpr int kThreads = 4, kEach = 2000;
  bool neverFell = true, neverPast = true;
  onThreads(
      kThreads,
      [](int) {
        uint32_t level = KSPushAutoreleasePool(0);
        for (int i = 0; i < kEach; i++) KSAutorelease(KSObject::class_()->alloc()->init());
        KSPopAutoreleasePool(level);
      },
      [&] {
        uint32_t last = 0;
        for (int i = 0; i < 2000; i++) {
          uint32_t seen = total() - before;
          neverFell = neverFell && seen >= last;
          neverPast = neverPast && seen <= uint32_t{kThreads * kEach};
          last = seen;
        }
      });
  EXPECT_TRUE(neverFell);
  EXPECT_TRUE(neverPast);
  EXPECT_EQ(total(), before + kThreads * kEach);

  onNewThread([] {
    KSPushAutoreleasePool(0);
    KSAutorelease(KSObject::class_()->alloc()->init());
  });
  EXPECT_EQ(total(), before + kThreads * kEach + 1) << "an ended thread's count stays in the total";

  KSAutoreleasePool::class_()->resetTotalAutoreleasedObjects();
  EXPECT_EQ(total(), 0u);
  KSAutorelease(newCounted());
  onNewThread([] {
    KSPushAutoreleasePool(0);
    KSAutorelease(KSObject::class_()->alloc()->init());
  });
  EXPECT_EQ(total(), 2u);
}
