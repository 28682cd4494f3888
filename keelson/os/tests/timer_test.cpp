// Timers and delayed performs on the current thread's loop: the order of
// equal fire dates, timers in several modes, missed firings, cancelling
// delayed performs, perform orders, exceptions from callbacks, and targets
// that go away while a timer or perform refers to them.
#include <gtest/gtest.h>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSTimer.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

using rltest::events;
using Events = std::vector<std::string>;

namespace {

class TimerTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  KSString* x = ks::str<"X">();

  void SetUp() override { events().clear(); }
  // The thread's loop outlives the test and holds neither a perform's target
  // nor a timer's beyond its firing: what a test left scheduled is put out
  // before its probes go, so no later test meets it or its freed target.
  ~TimerTest() override {
    for (KSPerformTimer* p = loop->_performers; p; p = p->link) p->invalidate();
    loop->_invalidateTimers();
    for (RLProbe* p : probes) KSRelease(p);
  }
  RLProbe* probe(const char* name) { return probes.emplace_back(rltest::newProbe(name)); }
  KSTimer* timerAt(double when, RLProbe* target, SEL selector = ks::sel<"tick:">(), BOOL repeats = NO,
                   double interval = 0) {
    KSDate* date = KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(when);
    return KSConcreteTimer::class_()
        ->alloc()
        ->initWithFireDate_interval_target_selector_userInfo_repeats_userInfoIsArgument(date, interval, target,
                                                                                        selector, nil, repeats, NO)
        ->autorelease();
  }
  // One pass in mode; the date bounds it when nothing is due.
  void pass(KSString* mode = KSDefaultRunLoopMode) { loop->limitDateForMode(mode); }

  std::vector<RLProbe*> probes;
};

TEST_F(TimerTest, EqualFireDatesFireTheLaterAddedFirst) {
  double when = _KSCurrentTime() - 1;
  loop->addTimer_forMode(timerAt(when, probe("first")), KSDefaultRunLoopMode);
  loop->addTimer_forMode(timerAt(when, probe("second")), KSDefaultRunLoopMode);
  pass();
  EXPECT_EQ(events(), (Events{"tick:second", "tick:first"}));
}

TEST_F(TimerTest, ModesAreCombinedAndRemovedOneByOne) {
  KSTimer* timer = timerAt(_KSCurrentTime() - 1, probe("t"), ks::sel<"tick:">(), YES, 1000);
  loop->addTimer_forMode(timer, KSDefaultRunLoopMode);
  loop->addTimer_forMode(timer, x);
  struct Step {
    KSString* removed;
    bool inDefault, inX;
  };
  for (Step step : {Step{nil, true, true}, Step{KSDefaultRunLoopMode, false, true}, Step{x, false, false}}) {
    if (step.removed) loop->removeTimer_forMode(timer, step.removed);
    EXPECT_EQ(loop->containsTimer_forMode(timer, KSDefaultRunLoopMode), step.inDefault);
    EXPECT_EQ(loop->containsTimer_forMode(timer, x), step.inX);
    EXPECT_EQ(loop->timersForMode(x)->count(), step.inX ? 1u : 0u);
  }
  loop->addTimer_forMode(timer, x);
  pass(KSDefaultRunLoopMode);
  EXPECT_TRUE(events().empty()) << "a timer of X alone does not fire in the default mode";
  pass(x);
  EXPECT_EQ(events(), Events{"tick:t"});
}

TEST_F(TimerTest, MissedFiringsFireOnceThenEveryIntervalFromThatFiring) {
  double interval = 0.05;
  KSTimer* timer = timerAt(_KSCurrentTime() - 10 * interval, probe("t"), ks::sel<"tick:">(), YES, interval);
  loop->addTimer_forMode(timer, KSDefaultRunLoopMode);
  double before = _KSCurrentTime();
  pass();
  EXPECT_EQ(events().size(), 1u);
  double next = timer->fireDate()->timeIntervalSinceReferenceDate();
  EXPECT_GE(next, before) << "missed firings are not made up";
  loop->runUntilDate(KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(next + interval / 2));
  EXPECT_EQ(events().size(), 2u);
  EXPECT_NEAR(timer->fireDate()->timeIntervalSinceReferenceDate(), next + interval, 1e-6);
}

TEST_F(TimerTest, IntervalZeroReportsTheLeastInterval) {
  KSTimer* timer = KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(0, probe("t"),
                                                                                            ks::sel<"tick:">(), nil, NO);
  EXPECT_DOUBLE_EQ(timer->timeInterval(), 0.0001);
  EXPECT_DOUBLE_EQ(timerAt(0, probe("u"))->timeInterval(), 0.0001);
}

TEST_F(TimerTest, CancellingDelayedPerformsSparesOrdinaryTimers) {
  RLProbe* target = probe("t");
  KSTimer* ordinary = KSTimer::class_()->scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      100, target, ks::sel<"perform:">(), nil, NO);
  ks::rootFace(target)->performSelector_withObject_afterDelay(ks::sel<"perform:">(), nil, 100);
  EXPECT_EQ(loop->timersForMode(KSDefaultRunLoopMode)->count(), 2u);
  KSObject::class_()->cancelPreviousPerformRequestsWithTarget_selector_object(target, ks::sel<"perform:">(), nil);
  KSArray* left = loop->timersForMode(KSDefaultRunLoopMode);
  ASSERT_EQ(left->count(), 1u);
  EXPECT_EQ(left->objectAtIndex(0), ordinary);
  EXPECT_TRUE(ordinary->isValid());
}

TEST_F(TimerTest, PerformsRunByOrderNewestFirstAmongEqualOrders) {
  KSArray* modes = KSArray::class_()->arrayWithObject(KSDefaultRunLoopMode);
  struct Perform {
    const char* name;
    uint32_t order;
  };
  for (Perform p : {Perform{"first5", 5}, Perform{"only1", 1}, Perform{"second5", 5}})
    loop->performSelector_target_argument_order_modes(ks::sel<"perform:">(), probe(p.name), nil, p.order, modes);
  loop->performSelector_target_argument_order_modes(ks::sel<"perform:">(), probe("elsewhere"), nil, 0,
                                                    KSArray::class_()->arrayWithObject(x));
  pass();
  pass();
  EXPECT_EQ(events(), (Events{"perform:only1", "perform:second5", "perform:first5"}));
}

TEST_F(TimerTest, ExceptionsFromCallbacksAreLoggedOnceAndDropped) {
  LogCapture log;
  KSArray* modes = KSArray::class_()->arrayWithObject(KSDefaultRunLoopMode);
  loop->performSelector_target_argument_order_modes(ks::sel<"raise:">(), probe("perform"), nil, 0, modes);
  loop->addTimer_forMode(timerAt(_KSCurrentTime() - 1, probe("timer"), ks::sel<"raise:">()), KSDefaultRunLoopMode);
  pass();
  pass();
  EXPECT_EQ(events(), (Events{"raise:perform", "raise:timer"}));
  EXPECT_EQ(log.count("*** KSRunLoop: ignoring exception 'KSGenericException' (reason 'raised by perform') that "
                      "raised during delayed perform of target"),
            1u);
  EXPECT_EQ(log.count("-[KSConcreteTimer fire]: ignoring exception 'KSGenericException' (reason 'raised by timer') "
                      "that raised during posting of timer with target"),
            1u);
}

TEST_F(TimerTest, ATargetInvalidatingItsOwnTimerOutlivesTheCallback) {
  RLProbe* target = rltest::newProbe("only-held-by-its-timer");
  loop->addTimer_forMode(timerAt(_KSCurrentTime() - 1, target, ks::sel<"cancelOwnTimer:">()), KSDefaultRunLoopMode);
  KSRelease(target);
  pass();
  EXPECT_EQ(events(), (Events{"cancelled:only-held-by-its-timer", "dealloc:only-held-by-its-timer"}));
}

TEST_F(TimerTest, APerformTargetCancellingInItsDeallocIsNeverCalled) {
  RLProbe* target = rltest::newProbe("gone");
  target->cancelOnDealloc = YES;
  loop->performSelector_target_argument_order_modes(ks::sel<"perform:">(), target, nil, 0,
                                                    KSArray::class_()->arrayWithObject(KSDefaultRunLoopMode));
  EXPECT_EQ(target->retainCount(), 1u) << "a perform holds neither target nor argument";
  KSRelease(target);
  pass();
  EXPECT_EQ(events(), Events{"dealloc:gone"});
}

}  // namespace
