// Allocation events sent to a statistics port: which codes the mask lets
// through, the fields of a message, the codes that send nothing, a port
// that cannot take an event at once, and a message claiming more frames
// than it holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "keelson/objects/KSAllocationStatistics.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSStack.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSZone.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"
#include "services/porthold/cthreads.h"
#include "services/porthold/mach_ports.h"

namespace {

struct Received {
  KSAllocationEventRecord record;
  std::vector<uint64_t> frames;
  uint32_t messageSize;
};

class AllocationEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(port_allocate(0, &portName), KERN_SUCCESS);
    port = KSPort::class_()->portWithMachPort(static_cast<int>(portName));
    KSSetAllocationStatisticsOutputPort(port);
  }
  void TearDown() override {
    KSKeepAllocationStatistics = NO;
    KSAllocationStatisticsOutputMask = savedMask;
    KSSetAllocationStatisticsOutputPort(nil);
    free(buffer);
    free(frames);
    port_deallocate(0, portName);
  }
  // Every event waiting on the port.
  std::vector<Received> drain() {
    std::vector<Received> all;
    while (KSWaitForAllocationEvent(port, &buffer, 0)) {
      Received r;
      uint32_t count = 0;
      KSParseAllocationEvent(buffer, &r.record, &frames, &count);
      r.frames.assign(frames, frames + count);
      memcpy(&r.messageSize, static_cast<char*>(buffer) + 4, 4);
      all.push_back(r);
    }
    return all;
  }

  ks::AutoreleasePool pool;
  uint32_t savedMask = KSAllocationStatisticsOutputMask;
  port_t portName = 0;
  KSPort* port = nil;
  void* buffer = nullptr;
  uint64_t* frames = nullptr;
};

TEST_F(AllocationEvents, TheMaskSelectsCodesByBitNumber) {
  struct Case {
    uint32_t mask;
    uint32_t code;
  } cases[] = {{0x10, ks::extraRefCountIncremented}, {0x10000, ks::blockAllocated}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    KSAllocationStatisticsOutputMask = c.mask;
    KSKeepAllocationStatistics = YES;
    // A block, an object, retains past the inline count, releases, a free.
    void* block = KSZoneMalloc(KSDefaultMallocZone(), 24);
    Counted* object = newCounted();
    for (int i = 0; i < 300; i++) object->retain();
    for (int i = 0; i < 300; i++) object->release();
    object->release();
    KSZoneFree(KSDefaultMallocZone(), block);
    KSKeepAllocationStatistics = NO;
    std::vector<Received> got = drain();
    ASSERT_FALSE(got.empty());
    for (const Received& r : got) EXPECT_EQ(r.record.code, c.code);
  }
}

// Records one event from a frame a known number of links deep on a thread
// of its own, whose stack is shallow.
[[gnu::noinline]] void recordAtDepth(uint32_t frames, uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c,
                                     uintptr_t d, bool* reached) {
  // The message holds the recorder's own frame above this one's chain.
  if (KSCountFrames() + 2 < frames) {
    recordAtDepth(frames, code, a, b, c, d, reached);
  } else if (KSCountFrames() + 2 == frames) {
    *reached = true;
    KSRecordAllocationEvent(code, a, b, c, d);
  }
  __asm__ volatile("" ::: "memory");
}

TEST_F(AllocationEvents, AMessageCarriesTheFieldsThatWereSent) {
  KSAllocationStatisticsOutputMask = 0xFFFFFFFF;
  static const char name[] = "a named event";
  struct Case {
    uint32_t code;
    uintptr_t a, b, c, d;
    uint64_t zone, extra;
    uint32_t size;
    const char* className;
  } cases[] = {
      {ks::blockReallocated, 0x1230, 0x4560, 77, 0x7890, 0x4560, 0x7890, 77, ""},
      {ks::zoneCreated, 0xAB00, 4096, 512, 1, 0xAB00, 512, 4096, ""},
      {10, 0x10, 99, ks::pointerBits(name), 0, 0, 0, 99, name},
      {ks::pagesCopied, 0x5000, 8192, 3, 0, 0, 3, 8192, ""},
  };
  // A thread started bare, so that its stack holds only a few frames.
  struct Job {
    const Case* cases;
    long thread;
    bool reached[4];
  } job{cases, 0, {}};
  double before = _KSCurrentTime();
  cthread_join(cthread_fork(
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        j->thread = cthread_thread(cthread_self());
        for (size_t i = 0; i < 4; i++) {
          const Case& c = j->cases[i];
          recordAtDepth(10, c.code, c.a, c.b, c.c, c.d, &j->reached[i]);
        }
        return nullptr;
      },
      &job));
  double after = _KSCurrentTime();
  std::vector<Received> got = drain();
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    const Case& c = cases[i];
    const KSAllocationEventRecord& r = got[i].record;
    SCOPED_TRACE(c.code);
    EXPECT_TRUE(job.reached[i]) << "the thread's stack is shallow enough";
    EXPECT_EQ(got[i].frames.size(), 10u);
    EXPECT_EQ(got[i].messageSize, 328u);
    EXPECT_EQ(r.sequence, got[0].record.sequence + i);
    EXPECT_EQ(r.code, c.code);
    EXPECT_GE(r.time, before);
    EXPECT_LE(r.time, after);
    EXPECT_EQ(r.thread, job.thread);
    EXPECT_EQ(r.object, c.a);
    EXPECT_EQ(r.zone, c.zone);
    EXPECT_EQ(r.extra, c.extra);
    EXPECT_EQ(r.size, c.size);
    EXPECT_STREQ(r.className, c.className);
    for (uint64_t f : got[i].frames) EXPECT_NE(f, 0u);
  }
}

TEST_F(AllocationEvents, ObjectEventsNameTheClassAndCount) {
  KSAllocationStatisticsOutputMask =
      1u << ks::objectAllocated | 1u << ks::extraRefCountIncremented | 1u << ks::objectFreed;
  KSKeepAllocationStatistics = YES;
  Counted* object = newCounted();
  object->retain();
  object->release();
  object->release();
  KSKeepAllocationStatistics = NO;
  std::vector<Received> got = drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].record.code, uint32_t{ks::objectAllocated});
  EXPECT_EQ(got[0].record.size, uint32_t(Counted::class_()->instance_size));
  EXPECT_EQ(got[0].record.zone, ks::pointerBits(KSDefaultMallocZone()));
  EXPECT_EQ(got[1].record.code, uint32_t{ks::extraRefCountIncremented});
  EXPECT_EQ(got[1].record.extra, 2u) << "the retain count after the retain";
  EXPECT_EQ(got[2].record.code, uint32_t{ks::objectFreed});
  for (const Received& r : got) {
    EXPECT_EQ(r.record.object, ks::pointerBits(object));
    EXPECT_STREQ(r.record.className, "Counted");
  }
}

TEST_F(AllocationEvents, UnknownCodesAndAMissingPortSendNothing) {
  KSAllocationStatisticsOutputMask = 0xFFFFFFFF;
  for (uint32_t code : {12u, 13u, 14u, 15u, 25u, 31u, 32u, 1000u}) {
    KSRecordAllocationEvent(code, 0x100, 1, 2, 3);
    EXPECT_TRUE(drain().empty()) << code;
  }
  KSRecordAllocationEvent(ks::pagesAllocated, 0x100, 4096, 0, 0);
  EXPECT_EQ(drain().size(), 1u) << "a known code is sent";

  unsetenv("KSAllocationStatisticsOutputPortName");
  KSSetAllocationStatisticsOutputPort(nil);
  EXPECT_EQ(KSGetAllocationStatisticsOutputPort()->machPort(), 0);
  KSRecordAllocationEvent(ks::pagesAllocated, 0x100, 4096, 0, 0);
  EXPECT_TRUE(drain().empty());
}

TEST_F(AllocationEvents, AFullPortDropsTheEventInsteadOfWaiting) {
  KSAllocationStatisticsOutputMask = 1u << ks::pagesAllocated;
  ASSERT_EQ(port_set_backlog(0, portName, 2), KERN_SUCCESS);
  for (uintptr_t i = 0; i < 5; i++) KSRecordAllocationEvent(ks::pagesAllocated, 0x1000 * (i + 1), 4096, 0, 0);
  std::vector<Received> got = drain();
  ASSERT_EQ(got.size(), 2u);
  uint32_t first = got[0].record.sequence;
  EXPECT_EQ(got[0].record.object, 0x1000u);
  EXPECT_EQ(got[1].record.object, 0x2000u);
  KSRecordAllocationEvent(ks::pagesAllocated, 0x9000, 4096, 0, 0);
  got = drain();
  ASSERT_EQ(got.size(), 1u) << "room again once read";
  EXPECT_EQ(got[0].record.sequence, first + 5) << "a dropped event still takes its number: the reader sees the gap";
}

TEST(AllocationEventParsing, CutsAFrameCountTheMessageCannotHold) {
  struct Case {
    uint32_t messageSize;
    uint32_t claimed;
    uint32_t parsed;
  } cases[] = {
      {248 + 8 * 3, 3, 3},
      {248 + 8 * 3, 50, 3},
      {248, 7, 0},
      {10, 7, 0},
      {KSAllocationEventMaxSize, 100000, KSAllocationEventMaxFrames},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> message(KSAllocationEventMaxSize, 0xEE);
    memcpy(message.data() + 4, &c.messageSize, 4);
    memcpy(message.data() + 180, &c.claimed, 4);
    KSAllocationEventRecord record;
    uint64_t* frames = nullptr;
    uint32_t count = 12345;
    KSParseAllocationEvent(message.data(), &record, &frames, &count);
    EXPECT_EQ(count, c.parsed) << c.messageSize << " " << c.claimed;
    EXPECT_EQ(record.className[127], 0);
    free(frames);
  }
}

}  // namespace
