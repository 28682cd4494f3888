// Access faults across threads: a fault touched on one thread while
// another holds the global object-store lock waits for that lock, then
// fires with one select.
#include <gtest/gtest.h>

#include "fault_fixtures.h"
#include "fault_thread_checks.h"

namespace faulttest {
namespace {

using FaultThreads = FaultTest;

TEST_F(FaultThreads, AFaultTouchedOnAnotherThreadWaitsForTheGlobalLock) {
  serve({departmentRow(3)});
  id dept = object("Department", 3);
  faultthreads::expectTouchWaitsForTheGlobalLock(dbc, ec, dept);
  EXPECT_EQ(text(ks::rootFace(dept)->storedValueForKey(s("name"))), "Department 3");
  EXPECT_EQ(selects(), 1u);
}

}  // namespace
}  // namespace faulttest
