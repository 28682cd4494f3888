// Threads complaining at once: a once-only complaint still prints once,
// under its banner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "trestle/TrestleLog.h"

namespace {

TEST(JavaExceptionsLogThreads, AOnceOnlyComplaintOfRacingThreadsPrintsOnce) {
  ks::AutoreleasePool pool;
  for (int round = 0; round < 20; round++) {
    LogCapture log;
    _BRIDGEResetComplaints(ks::stringFromText("racing"));
    onThreads(8, [](int index) {
      ks::AutoreleasePool threadPool;
      _BRIDGEComplain(2, "obsolete call from thread %d", index);
    });
    ASSERT_EQ(log.captured.size(), 2u) << "round " << round;
    EXPECT_EQ(log.captured[0], "Trestle: racing:");
    EXPECT_EQ(log.captured[1].rfind("obsolete call from thread ", 0), 0u) << log.captured[1];
  }
  _BRIDGEResetComplaints(nil);
}

}  // namespace
