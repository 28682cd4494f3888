// The observer center and the delayed observer queue: announcements per
// thread (suppression, the collapse of repeated announcements, an observer
// that raises), registration into single entries and bags, and delayed
// delivery by priority at the end of a run-loop event.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSString.h"
#include "observer_fixtures.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVObserverCenter.h"
#include "made_strings.h"
#include "ovcontrol_fixtures.h"
#include "run_threads.h"

namespace observer_center_test {

// An observer that unregisters itself while it is told.
struct Leaver : WillChangeRecorder {
  KS_CLASS_FACE(Leaver)
};

namespace {

void leaverWillChange(Leaver* self, SEL, id object) {
  self->notices++;
  OVObserverCenter::class_()->removeObserver_forObject(self, object);
}

using Log = std::vector<std::string>;

OVObserverCenter::Meta<OVObserverCenter>* center() { return OVObserverCenter::class_(); }

class ObserverCenter : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  KSString* subject = stringOf("subject");
  KSString* other = stringOf("other");
  std::vector<std::pair<id, id>> registrations;

  WillChangeRecorder* observe(id object) {
    WillChangeRecorder* recorder = newRecorder();
    center()->addObserver_forObject(recorder, object);
    registrations.push_back({recorder, object});
    return recorder;
  }
  void SetUp() override { center()->notifyObserversObjectWillChange(nil); }
  void TearDown() override {
    for (auto [observer, object] : registrations) {
      center()->removeObserver_forObject(observer, object);
      KSRelease(observer);
    }
    center()->notifyObserversObjectWillChange(nil);
  }
};

TEST_F(ObserverCenter, RepeatedAnnouncementsOfOneObjectCollapse) {
  WillChangeRecorder* recorder = observe(subject);
  struct Case {
    const char* name;
    std::vector<id> announcements;
    int notices;
  };
  const Case cases[] = {
      {"the same object twice", {subject, subject}, 1},
      {"nil in between", {subject, nil, subject}, 2},
      {"another object in between", {subject, other, subject}, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    recorder->notices = 0;
    center()->notifyObserversObjectWillChange(nil);
    for (id object : test.announcements) center()->notifyObserversObjectWillChange(object);
    EXPECT_EQ(recorder->notices, test.notices);
  }
  // willChange is the same announcement.
  recorder->notices = 0;
  center()->notifyObserversObjectWillChange(nil);
  ks::rootFace(subject)->willChange();
  ks::rootFace(subject)->willChange();
  EXPECT_EQ(recorder->notices, 1);
  EXPECT_EQ(recorder->last, subject);
}

TEST_F(ObserverCenter, AnObserverThatRaisesDoesNotSwallowTheNextAnnouncement) {
  WillChangeRecorder* first = observe(subject);
  WillChangeRecorder* second = observe(subject);
  first->raises = YES;
  Raised raised = raisedBy([&] { ks::rootFace(subject)->willChange(); });
  EXPECT_EQ(raised.reason, "raised by an observer");
  EXPECT_EQ(first->notices, 1);
  EXPECT_EQ(second->notices, 0);  // the observers after it stay untold
  first->raises = NO;
  ks::rootFace(subject)->willChange();
  EXPECT_EQ(first->notices, 2);
  EXPECT_EQ(second->notices, 1);
}

TEST_F(ObserverCenter, EntriesGrowIntoBagsAndShrinkToABagOfOne) {
  EXPECT_EQ(center()->observersForObject(subject), nil);
  WillChangeRecorder* first = observe(subject);
  center()->addObserver_forObject(first, subject);  // again: no change
  ASSERT_EQ(center()->observersForObject(subject)->count(), 1u);
  WillChangeRecorder* second = observe(subject);
  KSArray* both = center()->observersForObject(subject);
  ASSERT_EQ(both->count(), 2u);
  EXPECT_EQ(both->objectAtIndex(0), first);
  EXPECT_EQ(both->objectAtIndex(1), second);

  center()->removeObserver_forObject(first, subject);
  KSArray* left = center()->observersForObject(subject);
  ASSERT_EQ(left->count(), 1u);
  EXPECT_EQ(left->objectAtIndex(0), second);
  EXPECT_EQ(center()->observerForObject_ofClass(subject, WillChangeRecorder::class_()), second);
  EXPECT_EQ(center()->observerForObject_ofClass(subject, KSString::class_()), nil);
  ks::rootFace(subject)->willChange();
  EXPECT_EQ(first->notices, 0);
  EXPECT_EQ(second->notices, 1);

  center()->removeObserver_forObject(second, subject);
  EXPECT_EQ(center()->observersForObject(subject), nil);
  // Removing what is not registered changes nothing.
  center()->removeObserver_forObject(second, subject);
  EXPECT_EQ(center()->observersForObject(subject), nil);
}

// The last observer leaving empties the bag being walked.
TEST_F(ObserverCenter, ObserversMayUnregisterWhileTold) {
  Leaver* first = Leaver::class_()->alloc()->init();
  Leaver* second = Leaver::class_()->alloc()->init();
  center()->addObserver_forObject(first, subject);
  center()->addObserver_forObject(second, subject);
  ks::rootFace(subject)->willChange();
  EXPECT_EQ(first->notices, 1);
  EXPECT_EQ(second->notices, 1);
  EXPECT_EQ(center()->observersForObject(subject), nil);
  KSRelease(first);
  KSRelease(second);
}

TEST_F(ObserverCenter, OmniscientObserversHearEveryObjectAndNil) {
  WillChangeRecorder* all = newRecorder();
  center()->addOmniscientObserver(all);
  center()->addOmniscientObserver(all);
  ks::rootFace(subject)->willChange();
  ks::rootFace(other)->willChange();
  EXPECT_EQ(all->notices, 2);
  center()->notifyObserversObjectWillChange(nil);
  EXPECT_EQ(all->notices, 3);
  EXPECT_EQ(all->last, nil);
  center()->removeOmniscientObserver(all);
  ks::rootFace(subject)->willChange();
  EXPECT_EQ(all->notices, 3);
  KSRelease(all);
}

TEST_F(ObserverCenter, UnbalancedEnableRaisesAndKeepsTheCountAtZero) {
  ASSERT_EQ(center()->observerNotificationSuppressCount(), 0u);
  Raised raised = raisedBy([] { OVObserverCenter::class_()->enableObserverNotification(); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, "enableObserverNotification called when not supressed.  Calls nested improperly");
  EXPECT_EQ(center()->observerNotificationSuppressCount(), 0u);
}

TEST_F(ObserverCenter, SuppressionIsPerThread) {
  WillChangeRecorder* recorder = observe(subject);
  center()->suppressObserverNotification();
  center()->suppressObserverNotification();
  center()->enableObserverNotification();
  EXPECT_EQ(center()->observerNotificationSuppressCount(), 1u);
  ks::rootFace(subject)->willChange();
  EXPECT_EQ(recorder->notices, 0);
  uint32_t countThere = 99;
  runOnThreads(1, [&](int) {
    countThere = OVObserverCenter::class_()->observerNotificationSuppressCount();
    ks::rootFace(subject)->willChange();
  });
  EXPECT_EQ(countThere, 0u);
  EXPECT_EQ(recorder->notices, 1);
  center()->enableObserverNotification();
  center()->notifyObserversObjectWillChange(nil);
  ks::rootFace(subject)->willChange();
  EXPECT_EQ(recorder->notices, 2);
}

// Four threads register, announce and unregister at once, each for objects
// of its own, through the one shared table.
TEST(ObserverCenterThreads, RegistrationsAndAnnouncementsFromFourThreads) {
  ks::AutoreleasePool pool;
  KSString* common = stringOf("common");
  int heard[4] = {};
  // The center is set up before the threads start, which makes its lock.
  ASSERT_EQ(center()->observersForObject(common), nil);
  runOnThreads(4, [&](int t) {
    WillChangeRecorder* mine = newRecorder();
    KSString* subject = stringOf("own");
    for (int round = 0; round < 200; round++) {
      OVObserverCenter::class_()->addObserver_forObject(mine, subject);
      OVObserverCenter::class_()->addObserver_forObject(mine, common);
      OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
      ks::rootFace(subject)->willChange();
      OVObserverCenter::class_()->removeObserver_forObject(mine, common);
      OVObserverCenter::class_()->removeObserver_forObject(mine, subject);
    }
    heard[t] = mine->notices;
    KSRelease(mine);
  });
  for (int t = 0; t < 4; t++) EXPECT_EQ(heard[t], 200) << t;
  EXPECT_EQ(center()->observersForObject(common), nil);
}

// ---- Delayed observers.

class DelayedObservers : public ObserverCenter {
 protected:
  OVDelayedObserverQueue* queue = OVDelayedObserverQueue::class_()->defaultObserverQueue();
  std::vector<DelayedProbe*> probes;

  DelayedProbe* probe(const char* name, int priority, id object) {
    DelayedProbe* made = newProbe(name, priority);
    probes.push_back(made);
    center()->addObserver_forObject(made, object);
    return made;
  }
  void SetUp() override {
    ObserverCenter::SetUp();
    toldLog().clear();
  }
  void TearDown() override {
    for (DelayedProbe* made : probes) {
      center()->removeObserver_forObject(made, subject);
      center()->removeObserver_forObject(made, other);
      KSRelease(made);
    }
    queue->notifyObserversUpToPriority(7);
    ObserverCenter::TearDown();
  }
};

TEST_F(DelayedObservers, LowerPrioritiesAreToldFirstAtTheEndOfTheEvent) {
  for (bool twoFirst : {true, false}) {
    SCOPED_TRACE(twoFirst ? "2 queued first" : "5 queued first");
    toldLog().clear();
    KSString* a = stringOf("a");
    KSString* b = stringOf("b");
    DelayedProbe* two = newProbe("two", 2);
    DelayedProbe* five = newProbe("five", 5);
    center()->addObserver_forObject(two, twoFirst ? a : b);
    center()->addObserver_forObject(five, twoFirst ? b : a);
    ks::rootFace(a)->willChange();
    ks::rootFace(b)->willChange();
    EXPECT_EQ(toldLog(), Log{});
    EXPECT_FALSE(queue->isEmpty());
    endRunLoopEvent();
    EXPECT_EQ(toldLog(), (Log{"two", "five"}));
    queue->notifyObserversUpToPriority(7);
    EXPECT_EQ(toldLog(), (Log{"two", "five"}));
    center()->removeObserver_forObject(two, twoFirst ? a : b);
    center()->removeObserver_forObject(five, twoFirst ? b : a);
    KSRelease(two);
    KSRelease(five);
  }
}

TEST_F(DelayedObservers, PriorityZeroIsToldAtOnceAndSevenOnlyOnRequest) {
  DelayedProbe* later = probe("later", 7, subject);
  ks::rootFace(subject)->willChange();
  endRunLoopEvent();
  EXPECT_EQ(later->told, 0);
  EXPECT_FALSE(queue->isEmpty());
  queue->notifyObserversUpToPriority(7);
  EXPECT_EQ(later->told, 1);
  EXPECT_TRUE(queue->isEmpty());

  WillChangeRecorder* target = newRecorder();
  OVObserverProxy* proxy =
      OVObserverProxy::class_()->alloc()->initWithTarget_action_priority(target, ks::sel<"objectWillChange:">(), 0);
  center()->addObserver_forObject(proxy, other);
  ks::rootFace(other)->willChange();
  EXPECT_EQ(target->notices, 1);  // at the announcement itself
  EXPECT_EQ(target->last, proxy);
  EXPECT_TRUE(queue->isEmpty());
  center()->removeObserver_forObject(proxy, other);
  KSRelease(proxy);
  KSRelease(target);
}

TEST_F(DelayedObservers, ThreeObjectsInOneEventGiveOneNotice) {
  KSString* third = stringOf("third");
  DelayedProbe* watcher = probe("watcher", 3, subject);
  center()->addObserver_forObject(watcher, other);
  center()->addObserver_forObject(watcher, third);
  ks::rootFace(subject)->willChange();
  ks::rootFace(other)->willChange();
  ks::rootFace(third)->willChange();
  endRunLoopEvent();
  EXPECT_EQ(watcher->told, 1);
  center()->removeObserver_forObject(watcher, third);
}

TEST_F(DelayedObservers, AQueuedObserverFreedLeavesItsQueue) {
  DelayedProbe* first = newProbe("first", 4);
  center()->addObserver_forObject(first, subject);
  DelayedProbe* staying = probe("staying", 4, subject);
  DelayedProbe* last = newProbe("last", 4);
  center()->addObserver_forObject(last, subject);
  ks::rootFace(subject)->willChange();  // queued in the order first, staying, last
  EXPECT_EQ(queue->_queue[4], first);
  // Free the tail entry (queued first) and the most recent one; the list
  // must hold only the observer that stays.
  center()->removeObserver_forObject(first, subject);
  center()->removeObserver_forObject(last, subject);
  KSRelease(first);
  KSRelease(last);
  endRunLoopEvent();
  EXPECT_EQ(toldLog(), Log{"staying"});
  queue->notifyObserversUpToPriority(7);
  EXPECT_EQ(toldLog(), Log{"staying"});
  EXPECT_EQ(staying->_next, nullptr);
}

// A queue of the application's own, freed with its end-of-event callback
// still scheduled: the run loop must not call it afterwards (ASan).
TEST_F(DelayedObservers, AQueueFreedWithItsCallbackScheduledIsNotCalled) {
  OVDelayedObserverQueue* own = OVDelayedObserverQueue::class_()->alloc()->init();
  DelayedProbe* waiting = newProbe("waiting", 3);
  own->enqueueObserver(waiting);
  ASSERT_TRUE(own->_haveEntryInNotificationQueue);
  own->dequeueObserver(waiting);
  KSRelease(own);
  endRunLoopEvent();
  EXPECT_EQ(toldLog(), Log{});
  KSRelease(waiting);
}

// While it is told an observer counts as queued but is in no list: taking
// it out then must not walk the list looking for it.
TEST_F(DelayedObservers, AnObserverDiscardingItselfWhileToldLeavesTheListWhole) {
  DelayedProbe* staying = probe("staying", 3, subject);
  DelayedProbe* leaving = probe("leaving", 3, subject);
  leaving->discards = YES;
  // Queued staying, then leaving: leaving is told first, while staying is
  // still in the list.
  ks::rootFace(subject)->willChange();
  endRunLoopEvent();
  EXPECT_EQ(toldLog(), (Log{"leaving", "staying"}));
  EXPECT_EQ(leaving->_next, nullptr);
  EXPECT_EQ(queue->_queue[3], nil);
  center()->notifyObserversObjectWillChange(nil);
  ks::rootFace(subject)->willChange();
  endRunLoopEvent();
  EXPECT_EQ(leaving->told, 2);
  EXPECT_EQ(staying->told, 2);
}

TEST_F(DelayedObservers, AnObserverThatRaisesIsQueuedAgainLater) {
  DelayedProbe* failing = probe("failing", 2, subject);
  probe("waiting", 5, subject);
  failing->raises = YES;
  ks::rootFace(subject)->willChange();
  endRunLoopEvent();  // the run loop logs and drops the exception
  EXPECT_EQ(toldLog(), Log{"failing"});
  EXPECT_EQ(failing->_next, nullptr);
  // The observer still queued is told at the end of the next event.
  endRunLoopEvent();
  EXPECT_EQ(toldLog(), (Log{"failing", "waiting"}));
  failing->raises = NO;
  center()->notifyObserversObjectWillChange(nil);
  ks::rootFace(subject)->willChange();
  endRunLoopEvent();
  EXPECT_EQ(failing->told, 2);
}

TEST_F(DelayedObservers, APriorityOutsideZeroToSevenIsRefused) {
  for (int priority : {-1, 8}) {
    SCOPED_TRACE(priority);
    DelayedProbe* odd = newProbe("odd", priority);
    Raised raised = raisedBy([&] { odd->objectWillChange(subject); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_NE(raised.reason.find("DelayedProbe"), std::string::npos) << raised.reason;
    EXPECT_EQ(odd->_next, nullptr);
    KSRelease(odd);
  }
}

}  // namespace

KS_CLASS_DEFINITION(Leaver, WillChangeRecorder);
KS_REGISTER_CLASS(Leaver, {ks::method<leaverWillChange>("objectWillChange:")}, {});

}  // namespace observer_center_test
