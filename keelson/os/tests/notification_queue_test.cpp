// The notification queue on the current thread's loop: coalescing by the
// posting styles and masks, modes, a bad style, leaving the loop once empty
// and joining it again, exceptions from observers, and idle notifications
// that keep a pass of the loop from blocking.
#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSNotificationQueue.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace notification_queue_test {

using rltest::events;
using Events = std::vector<std::string>;

namespace {

class NotificationQueueTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  KSNotificationQueue* queue = KSNotificationQueue::class_()->defaultQueue();
  RLProbe* observer = rltest::newProbe("o");
  KSString* x = ks::str<"X">();
  KSString* sender = ks::str<"sender">();
  KSPort* ports[2] = {KSPort::class_()->port(), KSPort::class_()->port()};

  void SetUp() override {
    events().clear();
    for (const char* name : {"A", "B", "R"})
      center->addObserver_selector_name_object(observer, ks::sel<"observed:">(), KSString::class_()->stringWithCString(name), nil);
    // A port of its own in each mode, so that passes wait instead of ending at once.
    loop->addPort_forMode(ports[0], KSDefaultRunLoopMode);
    loop->addPort_forMode(ports[1], x);
  }
  // The thread's loop outlives the test: a port left in it would keep a
  // later run of the loop waiting.
  void TearDown() override {
    loop->removePort_forMode(ports[0], KSDefaultRunLoopMode);
    loop->removePort_forMode(ports[1], x);
    center->removeObserver(observer);
    KSRelease(observer);
  }
  KSNotification* note(const char* name, const char* n) {
    KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(KSString::class_()->stringWithCString(n),
                                                                              ks::str<"n">());
    return KSNotification::class_()->notificationWithName_object_userInfo(KSString::class_()->stringWithCString(name),
                                                                          sender, info);
  }
  void pass(KSString* mode) { loop->runMode_beforeDate(mode, rltest::in(0.05)); }
};

constexpr uint32_t both = KSNotificationCoalescingOnName | KSNotificationCoalescingOnSender;

struct Enqueue {
  uint32_t style;
  const char* name;
  const char* n;
  uint32_t mask;
  bool inX;  // queued for mode X alone; otherwise for no modes (the default mode)
};

struct Case {
  const char* what;
  std::vector<Enqueue> enqueues;
  Events atOnce;  // posted by the enqueues themselves
  Events inDefault;  // posted by a pass in the default mode
  Events inX;  // then by a pass in X
};

TEST_F(NotificationQueueTest, CoalescingStylesMasksAndModes) {
  const Case cases[] = {
      {"ASAP twice: one post, of the first", {{KSPostASAP, "A", "1", both, false}, {KSPostASAP, "A", "2", both, false}},
       {}, {"posted:A:1"}, {}},
      {"idle then ASAP: the ASAP one", {{KSPostWhenIdle, "A", "1", both, false}, {KSPostASAP, "A", "2", both, false}},
       {}, {"posted:A:2"}, {}},
      {"ASAP then idle: the idle one dropped",
       {{KSPostASAP, "A", "1", both, false}, {KSPostWhenIdle, "A", "2", both, false}}, {}, {"posted:A:1"}, {}},
      {"now: posts at once and removes queued matches",
       {{KSPostWhenIdle, "A", "1", both, false}, {KSPostASAP, "A", "2", both, false}, {KSPostNow, "A", "3", both, false}},
       {"posted:A:3"}, {}, {}},
      {"mask 0: nothing coalesced", {{KSPostASAP, "A", "1", 0, false}, {KSPostASAP, "A", "2", 0, false}}, {},
       {"posted:A:1", "posted:A:2"}, {}},
      {"name only: a different sender still coalesces",
       {{KSPostASAP, "A", "1", KSNotificationCoalescingOnName, false},
        {KSPostASAP, "A", "2", KSNotificationCoalescingOnName, false}},
       {}, {"posted:A:1"}, {}},
      {"modes: X alone waits for X; none means the default mode",
       {{KSPostASAP, "A", "1", both, true}, {KSPostWhenIdle, "B", "2", both, false}}, {}, {"posted:B:2"},
       {"posted:A:1"}},
      {"a bad style queues and posts nothing", {{7, "A", "1", both, false}}, {}, {}, {}},
      {"an observer's exception leaves the other posts",
       {{KSPostASAP, "R", "1", both, false}, {KSPostASAP, "A", "2", both, false}}, {}, {"posted:R:1", "posted:A:2"},
       {}},
  };
  KSArray* onlyX = KSArray::class_()->arrayWithObject(x);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    events().clear();
    for (const Enqueue& e : c.enqueues)
      queue->enqueueNotification_postingStyle_coalesceMask_forModes(note(e.name, e.n), e.style, e.mask,
                                                                     e.inX ? onlyX : nullptr);
    EXPECT_EQ(events(), c.atOnce);
    events().clear();
    pass(KSDefaultRunLoopMode);
    EXPECT_EQ(events(), c.inDefault);
    events().clear();
    pass(x);
    EXPECT_EQ(events(), c.inX);
    EXPECT_EQ(queue->_count(), 0u);
    EXPECT_FALSE(queue->_attached) << "an empty queue leaves the loop";
    EXPECT_EQ(log.count("KSNotificationQueue: ignoring exception 'KSGenericException' (reason 'observer of R raised') "
                        "that raised during posting of notification 'R'"),
              c.enqueues[0].name[0] == 'R' ? 1u : 0u);
  }
}

TEST_F(NotificationQueueTest, LeavingAndRejoiningTheLoop) {
  queue->enqueueNotification_postingStyle(note("A", "1"), KSPostASAP);
  EXPECT_TRUE(queue->_attached);
  pass(KSDefaultRunLoopMode);
  EXPECT_FALSE(queue->_attached);
  queue->enqueueNotification_postingStyle(note("A", "2"), KSPostWhenIdle);
  EXPECT_TRUE(queue->_attached);
  pass(KSDefaultRunLoopMode);
  EXPECT_EQ(events(), (Events{"posted:A:1", "posted:A:2"}));
}

TEST_F(NotificationQueueTest, PendingIdleNotificationsKeepAPassFromBlocking) {
  queue->enqueueNotification_postingStyle(note("A", "1"), KSPostWhenIdle);
  double start = _KSCurrentTime();
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, ks::as<KSDate>(__KSDistantFutureDate)));
  EXPECT_LT(_KSCurrentTime() - start, 1.0);
  EXPECT_EQ(events(), Events{"posted:A:1"});
}

TEST_F(NotificationQueueTest, EachThreadHasItsOwnDefaultQueue) {
  EXPECT_EQ(KSNotificationQueue::class_()->defaultQueue(), queue);
  KSNotificationQueue* other = nullptr;
  onNewThread([&] { other = KSNotificationQueue::class_()->defaultQueue(); });
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, queue);
}

}  // namespace

}  // namespace notification_queue_test
