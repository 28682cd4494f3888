// Allocation events from several threads at once: each message gets a
// number of its own while a reader drains the port.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>

#include "keelson/objects/KSAllocationStatistics.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSPort.h"
#include "keelson/objects/KSObject.h"
#include "objects_test_support.h"
#include "services/porthold/mach_ports.h"

TEST(AllocationEventsThreads, EverySentEventHasItsOwnNumber) {
  ks::AutoreleasePool pool;
  port_t name = 0;
  ASSERT_EQ(port_allocate(0, &name), KERN_SUCCESS);
  ASSERT_EQ(port_set_backlog(0, name, 16), KERN_SUCCESS);
  KSPort* port = KSPort::class_()->portWithMachPort(static_cast<int>(name));
  uint32_t savedMask = KSAllocationStatisticsOutputMask;
  KSAllocationStatisticsOutputMask = 1u << ks::objectAllocated | 1u << ks::objectFreed;
  KSSetAllocationStatisticsOutputPort(port);
  KSKeepAllocationStatistics = YES;
  std::set<uint32_t> numbers;
  size_t received = 0;
  void* buffer = nullptr;
  std::atomic<int> running{4};
  auto read = [&] {
    KSAllocationEventRecord record;
    uint32_t count = 0;
    KSParseAllocationEvent(buffer, &record, nullptr, &count);
    numbers.insert(record.sequence);
    received++;
  };
  onThreads(
      4,
      [&](int) {
        for (int i = 0; i < 200; i++) KSObject::class_()->alloc()->release();
        running--;
      },
      [&] {
        while (running.load() > 0)
          if (KSWaitForAllocationEvent(port, &buffer, 0.01)) read();
      });
  KSKeepAllocationStatistics = NO;
  while (KSWaitForAllocationEvent(port, &buffer, 0)) read();
  KSSetAllocationStatisticsOutputPort(nil);
  KSAllocationStatisticsOutputMask = savedMask;
  free(buffer);
  EXPECT_GT(received, 0u);
  EXPECT_EQ(numbers.size(), received) << "no sequence number was sent twice";
  port_deallocate(0, name);
}
