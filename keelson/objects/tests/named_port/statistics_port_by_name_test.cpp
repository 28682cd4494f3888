// The statistics port found by the name in the environment, through a
// port service this test process starts and connects to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keelson/objects/KSAllocationStatistics.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSPort.h"
#include "services/porthold/daemon/tests/porthold_test_support.h"
#include "services/porthold/mach_ports.h"

namespace {

TEST(StatisticsPortByName, IsLookedUpAtTheFirstEvent) {
  portholdtest::Service service;
  ASSERT_TRUE(service.serving()) << service.all();
  ks::AutoreleasePool pool;
  port_t mine = 0, signature = 0;
  ASSERT_EQ(port_allocate(0, &mine), KERN_SUCCESS);
  ASSERT_EQ(port_allocate(0, &signature), KERN_SUCCESS);
  ASSERT_EQ(netname_check_in(machemul_name_server_port(), "statistics-by-name", signature, mine), KERN_SUCCESS);
  KSPort* port = KSPort::class_()->portWithMachPort(static_cast<int>(mine));
  uint32_t savedMask = KSAllocationStatisticsOutputMask;
  KSAllocationStatisticsOutputMask = 1u << ks::pagesAllocated;
  struct Case {
    const char* value;
    bool found;
  } cases[] = {
      {"statistics-by-name", true},
      {"mach-port://localhost/statistics-by-name", true},
      {"mach-port://statistics-by-name", false},  // no "/" after the host: no name
      {"no-such-statistics-port", false},
  };
  void* buffer = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    KSSetAllocationStatisticsOutputPort(nil);
    setenv("KSAllocationStatisticsOutputPortName", c.value, 1);
    KSRecordAllocationEvent(ks::pagesAllocated, 0x4000, 4096, 0, 0);
    EXPECT_EQ(KSWaitForAllocationEvent(port, &buffer, c.found ? 5 : 0.2), c.found ? YES : NO);
    EXPECT_EQ(KSGetAllocationStatisticsOutputPort()->machPort() != 0, c.found);
    if (c.found) {
      KSAllocationEventRecord record;
      uint32_t count = 0;
      KSParseAllocationEvent(buffer, &record, nullptr, &count);
      EXPECT_EQ(record.object, 0x4000u);
      EXPECT_EQ(record.size, 4096u);
    }
  }
  // A failed look-up is not repeated at every event, only once the port is set again.
  setenv("KSAllocationStatisticsOutputPortName", "checked-in-late", 1);
  KSSetAllocationStatisticsOutputPort(nil);
  KSRecordAllocationEvent(ks::pagesAllocated, 0x5000, 4096, 0, 0);
  ASSERT_EQ(netname_check_in(machemul_name_server_port(), "checked-in-late", signature, mine), KERN_SUCCESS);
  KSRecordAllocationEvent(ks::pagesAllocated, 0x5000, 4096, 0, 0);
  EXPECT_FALSE(KSWaitForAllocationEvent(port, &buffer, 0.2));
  KSSetAllocationStatisticsOutputPort(nil);
  KSRecordAllocationEvent(ks::pagesAllocated, 0x5000, 4096, 0, 0);
  EXPECT_TRUE(KSWaitForAllocationEvent(port, &buffer, 5));
  unsetenv("KSAllocationStatisticsOutputPortName");
  KSSetAllocationStatisticsOutputPort(nil);
  KSAllocationStatisticsOutputMask = savedMask;
  free(buffer);
}

}  // namespace
