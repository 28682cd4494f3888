// The run loop fed by another thread: a wakeup that ends a blocked wait
// without dispatching anything, and a worker's stream of port messages
// handled once each, in order, with a repeating timer firing on time
// between them until runUntilDate: ends the loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSTimer.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "services/porthold/cthreads.h"

namespace run_loop_thread_test {

using rltest::events;

namespace {

using rltest::Worker;

class RunLoopThreadTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  RLProbe* probe = rltest::newProbe("p");
  KSPort* port = KSPort::class_()->port();

  void SetUp() override {
    events().clear();
    port->setDelegate(probe);
    loop->addPort_forMode(port, KSDefaultRunLoopMode);
  }
  void TearDown() override {
    loop->removePort_forMode(port, KSDefaultRunLoopMode);
    KSRelease(probe);
  }
};

TEST_F(RunLoopThreadTest, AWakeupFromAnotherThreadEndsABlockedWaitWithNothingDispatched) {
  double start = _KSCurrentTime();
  Worker waker([this] {
    usleep(100 * 1000);
    loop->_wakeup();
  });
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, ks::as<KSDate>(__KSDistantFutureDate)));
  EXPECT_GE(_KSCurrentTime() - start, 0.05);
  EXPECT_TRUE(events().empty());
}

// Records each firing's lateness and its place among the messages.
struct Ticks {
  static inline std::vector<double>* lateness = nullptr;
};

}  // namespace

struct RLTickCounter : KSObject {
  KS_CLASS_FACE(RLTickCounter)
};

namespace {

void tick(RLTickCounter*, SEL, KSTimer* timer) {
  Ticks::lateness->push_back(_KSCurrentTime() - timer->fireDate()->timeIntervalSinceReferenceDate());
  events().push_back("tick");
}

}  // namespace

KS_CLASS_DEFINITION(RLTickCounter, KSObject);
KS_REGISTER_CLASS(RLTickCounter, {ks::method<tick>("tick:")});

namespace {

TEST_F(RunLoopThreadTest, WorkerMessagesArriveOnceInOrderWithATimerFiringBetween) {
  constexpr int messages = 1000;
  constexpr double interval = 0.02;
  std::vector<double> lateness;
  Ticks::lateness = &lateness;
  RLTickCounter* counter = RLTickCounter::class_()->alloc()->init();
  KSTimer::class_()->scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(interval, counter,
                                                                                     ks::sel<"tick:">(), nil, YES);
  KSRelease(counter);  // the timer holds it
  port_t number = static_cast<port_t>(port->machPort());
  std::atomic<int> failures{0};
  double start = _KSCurrentTime();
  {
    Worker sender([&] {
      for (int i = 0; i < messages; i++) {
        if (rltest::sendRaw(number, 32, i, 10000) != 0) failures++;
        if (i % 20 == 19) usleep(1000);  // paced, so the timer comes due among the messages
      }
    });
    loop->runUntilDate(rltest::in(1.5));
  }
  double elapsed = _KSCurrentTime() - start;
  loop->_invalidateTimers();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GE(elapsed, 1.5);
  EXPECT_LT(elapsed, 5.0);

  std::vector<int> ids;
  size_t firstMessage = SIZE_MAX, lastMessage = 0, ticksBetween = 0;
  for (size_t i = 0; i < events().size(); i++) {
    const std::string& e = events()[i];
    if (e == "tick") continue;
    ids.push_back(std::stoi(e.substr(7)));  // "mach:p:<id>:32"
    firstMessage = std::min(firstMessage, i);
    lastMessage = i;
  }
  for (size_t i = firstMessage; i < lastMessage; i++) ticksBetween += events()[i] == "tick";
  ASSERT_EQ(ids.size(), static_cast<size_t>(messages));
  for (int i = 0; i < messages; i++) ASSERT_EQ(ids[i], i);
  EXPECT_GE(ticksBetween, 1u);
  EXPECT_GE(lateness.size(), 10u);
  // The ticks between the messages show the timer is not starved; this
  // bound catches a tick held back far beyond its interval, with room for a
  // thread descheduled on a loaded two-core machine.
  for (double late : lateness) {
    EXPECT_GE(late, 0.0) << "never before its fire date";
    EXPECT_LT(late, 1.0);
  }
}

}  // namespace

}  // namespace run_loop_thread_test
