// Events posted from other threads: one wakes a tracking loop waiting with
// no time limit, and events from two threads at once all arrive, each
// thread's in its order. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/tests/glasswork_test_support.h"
#include "services/porthold/cthreads.h"

// Posts a release into the window when its timer fires: the way out of a
// loop that nothing woke.
struct GWRescue : KSObject {
  KS_CLASS_FACE(GWRescue)
  int windowNumber;
};

namespace {

using gwtest::heard;
using gwtest::KitTest;

// Runs body on a runtime thread; join waits for it.
class Thread {
 public:
  explicit Thread(std::function<void()> body) : body_(std::move(body)) {
    thread_ = cthread_fork(
        [](void* p) -> void* {
          ks::AutoreleasePool pool;
          static_cast<Thread*>(p)->body_();
          return nullptr;
        },
        this);
  }
  void join() {
    if (thread_) cthread_join(thread_);
    thread_ = nullptr;
  }
  ~Thread() { join(); }

 private:
  std::function<void()> body_;
  cthread_t thread_ = nullptr;
};

void rescue(GWRescue* self, SEL, id) {
  gwtest::hear("rescued");
  KSApp->postEvent_atStart(
      KSEvent::class_()->mouseEventWithType_location_modifierFlags_timestamp_windowNumber_clickCount(
          KSLeftMouseUp, KSMakePoint(0, 0), 0, 0, self->windowNumber, 0),
      NO);
}

class EventsAcrossThreads : public KitTest {};

TEST_F(EventsAcrossThreads, AnEventFromAnotherThreadWakesAWaitingTrackingLoop) {
  KSWindow* w = window("Threads", 200, 200);
  w->makeKeyAndOrderFront(nil);
  GWProbeView* tracker = ks::as<GWProbeView>(view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 200, 200), 1));
  tracker->tracks = YES;
  GWRescue* rescuer = GWRescue::class_()->alloc()->init()->autorelease();
  rescuer->windowNumber = w->windowNumber();
  KSTimer* guard = KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      10, rescuer, ks::sel<"rescue:">(), nil, NO);
  KSRunLoop::class_()->currentRunLoop()->addTimer_forMode(guard, KSEventTrackingRunLoopMode);
  int number = w->windowNumber();
  std::atomic<bool> posted{false};
  Thread poster([&] {
    usleep(100 * 1000);
    for (int type : {KSLeftMouseDragged, KSLeftMouseUp})
      KSApp->postEvent_atStart(
          KSEvent::class_()->mouseEventWithType_location_modifierFlags_timestamp_windowNumber_clickCount(
              type, KSMakePoint(30, 40), 0, 0, number, 0),
          NO);
    posted = true;
  });
  application->sendEvent(mouse(KSLeftMouseDown, w, KSMakePoint(10, 10), 0, 1));
  poster.join();
  guard->invalidate();
  EXPECT_TRUE(posted);
  std::vector<std::string> expected = {"1 mouseDown 1 10,10", "1 track drag 30,40", "1 track up 30,40"};
  EXPECT_EQ(heard(), expected);
}

TEST_F(EventsAcrossThreads, EventsFromTwoThreadsAllArriveEachInItsOrder) {
  constexpr int perThread = 200;
  auto post = [](long thread) {
    for (long i = 0; i < perThread; i++)
      KSApp->postEvent_atStart(
          KSEvent::class_()->otherEventWithType_location_modifierFlags_timestamp_windowNumber_subtype_data1_data2(
              KSApplicationDefined, KSMakePoint(0, 0), 0, 0, 0, 0, thread, i),
          NO);
  };
  Thread a([&] { post(1); });
  Thread b([&] { post(2); });
  long next[3] = {0, 0, 0};
  int received = 0;
  KSDate* until = KSDate::class_()->dateWithTimeIntervalSinceNow(20);
  while (received < 2 * perThread) {
    ks::AutoreleasePool pool;
    KSEvent* e =
        application->nextEventMatchingMask_untilDate_inMode_dequeue(KSApplicationDefinedMask, until, nil, YES);
    if (!e) break;
    long thread = e->data1();
    ASSERT_TRUE(thread == 1 || thread == 2);
    EXPECT_EQ(e->data2(), next[thread]);
    next[thread] = e->data2() + 1;
    received++;
  }
  a.join();
  b.join();
  EXPECT_EQ(received, 2 * perThread);
  EXPECT_EQ(next[1], perThread);
  EXPECT_EQ(next[2], perThread);
}

TEST_F(EventsAcrossThreads, FetchingOnAnotherThreadIsRefused) {
  std::string name;
  Thread fetcher([&] {
    KS_DURING
      KSApp->nextEventMatchingMask_untilDate_inMode_dequeue(KSAnyEventMask, nil, nil, YES);
    KS_HANDLER
      name = localException->name()->UTF8String();
    KS_ENDHANDLER
  });
  fetcher.join();
  EXPECT_EQ(name, "KSInternalInconsistencyException");
}

}  // namespace

KS_CLASS_DEFINITION(GWRescue, KSObject);
KS_REGISTER_CLASS(GWRescue, {ks::method<rescue>("rescue:")});
