// Zones, memory pages and the allocation events they record.
#include <gtest/gtest.h>

#include "keelson/objects/tests/objects_fixtures.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace zone_test {

namespace {

// A zone whose allocation entry hands out blocks full of 0xAB, so that a
// missing clear shows; and one whose allocation entry always fails.
void* dirtyMalloc(KXZone*, size_t size) {
  void* block = malloc(size ? size : 1);
  if (block) memset(block, 0xAB, size);
  return block;
}
void* dirtyRealloc(KXZone*, void* block, size_t size) { return realloc(block, size ? size : 1); }
void plainFree(KXZone*, void* block) { free(block); }
void noDestroy(KXZone*) {}
void* failingMalloc(KXZone*, size_t) { return nullptr; }
void* failingRealloc(KXZone*, void*, size_t) { return nullptr; }

KSZone dirtyZone = {dirtyRealloc, dirtyMalloc, plainFree, noDestroy, nullptr};
KSZone failingZone = {failingRealloc, failingMalloc, plainFree, noDestroy, nullptr};

struct Event {
  uint32_t code;
  uintptr_t a, b, c, d;
  bool operator==(const Event&) const = default;
};
std::vector<Event> events;

void recordEvent(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  events.push_back({code, a, b, c, d});
}

uintptr_t word(const void* p) { return ks::pointerBits(p); }

// Keeps statistics, with the recorder above, for one test.
struct RecordingEvents : testing::Test {
  BOOL savedKeep = KSKeepAllocationStatistics;
  KSAllocationEventRecorder savedRecorder = nullptr;
  void SetUp() override {
    events.clear();
    savedRecorder = _KSSetAllocationEventRecorder(recordEvent);
    KSKeepAllocationStatistics = YES;
  }
  void TearDown() override {
    KSKeepAllocationStatistics = savedKeep;
    _KSSetAllocationEventRecorder(savedRecorder);
  }
};

}  // namespace

TEST(Zone, ChildZoneBlocksAreFoundFromTheirPointers) {
  KSZone* child = KSCreateZone(0, 0, YES);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(child, KSDefaultMallocZone());
  void* inChild = KSZoneMalloc(child, 32);
  void* inDefault = KSZoneMalloc(nullptr, 32);
  EXPECT_EQ(KSZoneFromPointer(inChild), child);
  EXPECT_EQ(KSZoneFromPointer(inDefault), KSDefaultMallocZone());
  EXPECT_EQ(KSZoneFromPointer(nullptr), nullptr);

  id childObject = static_cast<id>(inChild);
  id defaultObject = static_cast<id>(inDefault);
  EXPECT_TRUE(KSShouldRetainWithZone(childObject, child));
  EXPECT_FALSE(KSShouldRetainWithZone(defaultObject, child));
  EXPECT_TRUE(KSShouldRetainWithZone(defaultObject, nullptr));
  EXPECT_TRUE(KSShouldRetainWithZone(childObject, KSDefaultMallocZone()));

  // Resizing with a null zone keeps the block in the zone that holds it.
  void* grown = KSZoneRealloc(nullptr, inChild, 8192);
  EXPECT_EQ(KSZoneFromPointer(grown), child);

  KSZoneFree(nullptr, inDefault);
  KSZoneFree(child, grown);
  KSRecycleZone(child);
}

TEST(Zone, RecycledZoneBlocksStayValidInTheParent) {
  KSZone* child = KSCreateZone(4096, 4096, YES);
  char* block = static_cast<char*>(KSZoneMalloc(child, 16));
  strcpy(block, "still here");
  KSRecycleZone(child);
  EXPECT_STREQ(block, "still here");
  EXPECT_EQ(KSZoneFromPointer(block), KSDefaultMallocZone());
  KSZoneFree(nullptr, block);
  KSRecycleZone(nullptr);  // both leave the default zone alone
  KSRecycleZone(KSDefaultMallocZone());
  void* fresh = KSZoneMalloc(nullptr, 8);
  KSZoneFree(nullptr, fresh);
}

// A block of a child zone freed without naming the zone must leave the
// zone's record of live blocks; otherwise destroying the zone frees that
// address a second time (the address sanitizer reports it).
TEST(Zone, FreeingWithoutTheZoneForgetsTheBlock) {
  KSZone* child = KSCreateZone(0, 0, YES);
  KSZoneFree(nullptr, KSZoneMalloc(child, 24));
  _KSGenericFree(KSZoneMalloc(child, 24));
  _KSGenericFree(malloc(24));  // a plain heap block
  _KSGenericFree(nullptr);
  KXDestroyZone(child);
}

TEST(Zone, CallocClearsWhatTheZoneHandsOut) {
  unsigned char* block = static_cast<unsigned char*>(KSZoneCalloc(&dirtyZone, 3, 5));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(block[i], 0) << i;
  KSZoneFree(&dirtyZone, block);
  unsigned char* dirty = static_cast<unsigned char*>(KSZoneMalloc(&dirtyZone, 4));
  EXPECT_EQ(dirty[0], 0xAB);  // the fixture really is dirty
  KSZoneFree(&dirtyZone, dirty);
}

TEST(Zone, ReallocOfNullAllocatesAndKeepsContents) {
  char* block = static_cast<char*>(KSZoneRealloc(nullptr, nullptr, 4));
  memcpy(block, "abc", 4);
  block = static_cast<char*>(KSZoneRealloc(nullptr, block, 100000));
  EXPECT_STREQ(block, "abc");
  KSZoneFree(nullptr, block);
}

TEST(Zone, NamesAreSetAndReadBackButTheDefaultZoneKeepsItsName) {
  KSZone* child = KSCreateZone(0, 0, YES);
  EXPECT_STREQ(KSZoneName(child)->cString(), "");
  KSSetZoneName(child, ks::str<"scratch">());
  EXPECT_STREQ(KSZoneName(child)->cString(), "scratch");
  KSSetZoneName(child, ks::str<"renamed">());
  EXPECT_STREQ(KSZoneName(child)->cString(), "renamed");
  KSRecycleZone(child);

  for (KSZone* zone : {static_cast<KSZone*>(nullptr), KSDefaultMallocZone()}) {
    KSSetZoneName(zone, ks::str<"other">());
    EXPECT_STREQ(KSZoneName(zone)->cString(), "KSDefaultZone");
  }
}

TEST(ZoneDeathTest, ExhaustedMemoryEndsTheProcessWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(KSZoneMalloc(&failingZone, 64), "KSZoneMalloc: out of memory allocating 64 bytes");
  EXPECT_DEATH(KSZoneRealloc(&failingZone, nullptr, 80), "KSZoneRealloc: out of memory allocating 80 bytes");
  // count * size wraps around: never a small block that is then overrun.
  EXPECT_DEATH(KSZoneCalloc(nullptr, SIZE_MAX / 2, 3), "KSZoneCalloc: out of memory");
}

TEST_F(RecordingEvents, ZoneAndPageOperationsRecordTheirEvents) {
  size_t page = KSPageSize();
  KSZone* zone = KSDefaultMallocZone();
  void* block = KSZoneMalloc(nullptr, 10);
  void* moved = KSZoneRealloc(zone, block, 20);
  KSZoneFree(nullptr, moved);
  void* zeroed = KSZoneCalloc(zone, 2, 8);
  _KSGenericFree(zeroed);
  void* pages = KSAllocateMemoryPages(100);
  KSDeallocateMemoryPages(pages, 100);
  KSZone* child = KSCreateZone(0, 0, YES);
  KSRecycleZone(child);
  KSRecycleZone(nullptr);

  std::vector<Event> expected = {
      {16, word(block), word(zone), 10, 0},
      {18, word(block), word(zone), 20, word(moved)},
      {19, word(moved), 0, 0, 0},
      {17, word(zeroed), word(zone), 16, 0},
      {19, word(zeroed), 0, 0, 0},
      {20, word(pages), 100, 0, 0},
      {21, word(pages), 100, 0, 0},
      {23, word(child), page, page, 1},
      {24, word(child), 0, 0, 0},
      {24, 0, 0, 0, 0},
  };
  EXPECT_EQ(events, expected);
}

TEST_F(RecordingEvents, NothingIsRecordedWithStatisticsOff) {
  KSKeepAllocationStatistics = NO;
  KSZoneFree(nullptr, KSZoneMalloc(nullptr, 10));
  EXPECT_TRUE(events.empty());
}

TEST(Pages, Rounding) {
  size_t page = KSPageSize();
  ASSERT_GT(page, 0u);
  ASSERT_EQ(page & (page - 1), 0u);
  EXPECT_EQ(size_t{1} << KSLogPageSize(), page);
  struct Case {
    size_t bytes, up, down;
  } cases[] = {
      {0, 0, 0}, {1, page, 0}, {page - 1, page, 0}, {page, page, page}, {page + 1, 2 * page, page},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KSRoundUpToMultipleOfPageSize(c.bytes), c.up) << c.bytes;
    EXPECT_EQ(KSRoundDownToMultipleOfPageSize(c.bytes), c.down) << c.bytes;
  }
}

TEST(Pages, AllocatedPagesAreAlignedZeroedAndWritable) {
  size_t page = KSPageSize();
  unsigned char* pages = static_cast<unsigned char*>(KSAllocateMemoryPages(page + 1));
  EXPECT_EQ(ks::pointerBits(pages) % page, 0u);
  for (size_t i = 0; i < 2 * page; i += 512) EXPECT_EQ(pages[i], 0) << i;
  pages[2 * page - 1] = 7;  // the rounded-up tail is usable too
  KSDeallocateMemoryPages(pages, 2 * page);
  EXPECT_GT(KSRealMemoryAvailable(), static_cast<uint64_t>(page));
}

TEST(Pages, SystemRefusalsRaiseWithTheirTexts) {
  struct Case {
    size_t bytes;
    const char* reason;
  } refusals[] = {{0, "*** KSAllocateMemoryPages(0) failed"},
                  {size_t{1} << 62, "*** KSAllocateMemoryPages(4611686018427387904) failed"}};
  for (const Case& c : refusals) {
    {
      Raised raise = raisedBy([&] { KSAllocateMemoryPages(c.bytes); });
      EXPECT_EQ(raise.name, "KSInvalidArgumentException");
      EXPECT_EQ(raise.reason, c.reason);
    }
  }
  char* pages = static_cast<char*>(KSAllocateMemoryPages(KSPageSize()));
  char text[64];
  snprintf(text, sizeof text, "*** KSDeallocateMemoryPages(0x%lx, 16) failed",
           (ks::pointerBits(pages + 1)));
  {
    Raised raise = raisedBy([&] { KSDeallocateMemoryPages(pages + 1, 16); });  // not page-aligned
    EXPECT_EQ(raise.name, "KSInvalidArgumentException");
    EXPECT_EQ(raise.reason, text);
  }
  KSDeallocateMemoryPages(pages, KSPageSize());
}

}  // namespace zone_test
