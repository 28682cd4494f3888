// Tracking loops: a view's own loop over left-mouse-up and -dragged (mask
// 68) sees the drag points in order and the release, and leaves the other
// events queued; the scripted drag feeds such a loop step by step.
#include <gtest/gtest.h>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

class TrackingTest : public KitTest {
 protected:
  KSWindow* w = window("Canvas", 300, 200);
  GWProbeView* tracker = nullptr;
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    tracker = ks::as<GWProbeView>(view(GWProbeView::class_(), w->contentView(), KSMakeRect(100, 50, 100, 100), 4));
    tracker->tracks = YES;
  }
};

TEST_F(TrackingTest, MaskSixtyEightIsTheReleaseAndTheDrags) {
  EXPECT_EQ(KSLeftMouseUpMask | KSLeftMouseDraggedMask, 68u);
}

TEST_F(TrackingTest, TheLoopSeesTheDragsInOrderAndLeavesOtherEventsQueued) {
  double t = 1000;
  application->postEvent_atStart(mouse(KSLeftMouseDown, w, KSMakePoint(110, 60), t), NO);
  application->postEvent_atStart(mouse(KSLeftMouseDragged, w, KSMakePoint(120, 70), t + 0.1), NO);
  application->postEvent_atStart(key(KSKeyDown, w, "k"), NO);
  application->postEvent_atStart(mouse(KSRightMouseDown, w, KSMakePoint(5, 5), t + 0.15), NO);
  application->postEvent_atStart(mouse(KSLeftMouseDragged, w, KSMakePoint(130, 80), t + 0.2), NO);
  application->postEvent_atStart(mouse(KSLeftMouseUp, w, KSMakePoint(140, 90), t + 0.3), NO);
  application->postEvent_atStart(key(KSKeyUp, w, "k"), NO);
  KSEvent* down = application->nextEventMatchingMask_untilDate_inMode_dequeue(KSAnyEventMask, nil, nil, YES);
  ASSERT_EQ(down->type(), KSLeftMouseDown);
  application->sendEvent(down);
  std::vector<std::string> expected = {"4 mouseDown 1 10,10", "4 track drag 20,20", "4 track drag 30,30",
                                       "4 track up 40,40"};
  EXPECT_EQ(heard(), expected);
  // What the loop did not take is still there, in order.
  std::vector<int> left;
  while (KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(KSAnyEventMask, nil, nil, YES))
    left.push_back(e->type());
  EXPECT_EQ(left, (std::vector<int>{KSKeyDown, KSRightMouseDown, KSKeyUp}));
}

TEST_F(TrackingTest, AScriptedDragFeedsTheViewsOwnLoop) {
  struct Case {
    int steps;
    std::vector<std::string> heard;
  } cases[] = {
      {1, {"4 mouseDown 1 10,10", "4 track drag 50,30", "4 track up 50,30"}},
      {4, {"4 mouseDown 1 10,10", "4 track drag 20,15", "4 track drag 30,20", "4 track drag 40,25",
           "4 track drag 50,30", "4 track up 50,30"}},
  };
  gw::ScriptedDriver driver(application);
  driver.setWaitBound(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    heard().clear();
    driver.drag("Canvas", {ViewKey::withTag(4)}, KSMakePoint(10, 10), KSMakePoint(50, 30), c.steps).tick(0.6);
    gwtest::pump();
    EXPECT_EQ(heard(), c.heard);
  }
}

TEST_F(TrackingTest, PeriodicEventsComeOneAtATimeUntilStopped) {
  application->startPeriodicEventsAfterDelay_withPeriod(0.01, 0.01);
  int periodic = 0;
  KSDate* until = KSDate::class_()->dateWithTimeIntervalSinceNow(0.2);
  while (KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(KSPeriodicMask, until,
                                                                                 KSEventTrackingRunLoopMode, YES)) {
    EXPECT_EQ(e->type(), KSPeriodic);
    if (++periodic == 3) break;
  }
  EXPECT_EQ(periodic, 3);
  std::string name;
  KS_DURING
    application->startPeriodicEventsAfterDelay_withPeriod(0, 1);
  KS_HANDLER
    name = localException->name()->UTF8String();
  KS_ENDHANDLER
  EXPECT_EQ(name, "KSInternalInconsistencyException");
  application->stopPeriodicEvents();
  application->discardEventsMatchingMask_beforeEvent(KSPeriodicMask, nil);
  EXPECT_EQ(application->nextEventMatchingMask_untilDate_inMode_dequeue(
                KSPeriodicMask, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05), nil, YES),
            nullptr);
}

}  // namespace
