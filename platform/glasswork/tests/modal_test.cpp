// Modal runs: a scripted click that stops a panel's run with the view's
// code, nested runs, an abort from a timer, a delayed perform running
// between two events, sessions run step by step, and the refusals.
#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// A probe whose press runs a modal run of another window and notes its code.
struct GWNestingView : GWProbeView {
  KS_CLASS_FACE(GWNestingView)
  KSWindow* inner;
};

// Aborts the modal run when its timer fires.
struct GWAborter : KSObject {
  KS_CLASS_FACE(GWAborter)
};

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

void nestingDown(GWNestingView* self, SEL, KSEvent*) {
  int code = KSApp->runModalForWindow(self->inner);
  gwtest::hear("inner run " + std::to_string(code));
}

void abortNow(GWAborter*, SEL, id) {
  gwtest::hear("timer aborts");
  KSApp->abortModal();
}

class ModalTest : public KitTest {
 protected:
  gw::ScriptedDriver driver{application};
  KSWindow* p = panel("Panel", 200, 100);
  void SetUp() override {
    KitTest::SetUp();
    driver.setWaitBound(5);
  }
  GWProbeView* stopper(KSWindow* w, int tag, int code) {
    GWProbeView* v = ks::as<GWProbeView>(view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 50, 50), tag));
    v->stopsModal = YES;
    v->stopCode = code;
    return v;
  }
};

TEST_F(ModalTest, AScriptedClickEndsTheRunWithTheCodeTheViewChose) {
  for (int code : {7, 0, static_cast<int>(KSRunStoppedResponse), static_cast<int>(KSRunAbortedResponse),
                   static_cast<int>(KSRunContinuesResponse)}) {
    SCOPED_TRACE(code);
    GWProbeView* v = stopper(p, 1, code);
    driver.click("Panel", {ViewKey::withTag(1)});
    EXPECT_EQ(application->runModalForWindow(p), code);
    EXPECT_EQ(application->modalWindow(), nullptr);
    EXPECT_TRUE(p->isKeyWindow());
    v->removeFromSuperview();
  }
}

TEST_F(ModalTest, StopModalGivesThePlainStopCode) {
  GWProbeView* v = ks::as<GWProbeView>(view(GWProbeView::class_(), p->contentView(), KSMakeRect(0, 0, 50, 50), 1));
  (void)v;
  KSTimer* t = KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      0.05, application, ks::sel<"stopModal">(), nil, NO);
  KSRunLoop::class_()->currentRunLoop()->addTimer_forMode(t, KSModalPanelRunLoopMode);
  EXPECT_EQ(application->runModalForWindow(p), KSRunStoppedResponse);
}

TEST_F(ModalTest, ANestedRunEndsFirstAndOtherWindowsTakeNoClicks) {
  KSWindow* inner = panel("Inner", 100, 100);
  GWNestingView* nest =
      ks::as<GWNestingView>(view(GWNestingView::class_(), p->contentView(), KSMakeRect(0, 0, 50, 50), 1));
  nest->inner = inner;
  stopper(p, 2, 1)->setFrameOrigin(KSMakePoint(100, 0));
  stopper(inner, 3, 2);
  uint32_t beeps = KSBeepCount();
  driver.click("Panel", {ViewKey::withTag(1)})
      .click("Panel", {ViewKey::withTag(2)})  // during the inner run: dropped
      .click("Inner", {ViewKey::withTag(3)})
      .click("Panel", {ViewKey::withTag(2)});
  int code = 0;
  KS_DURING
    code = application->runModalForWindow(p);
  KS_HANDLER
    ADD_FAILURE() << localException->reason()->UTF8String();
  KS_ENDHANDLER
  EXPECT_EQ(code, 1);
  // Each run ends at the press that stops it; the outer panel is key again
  // once the inner run is over, so its click counts.
  std::vector<std::string> expected = {"3 mouseDown 1 25,25", "inner run 2", "2 mouseDown 1 25,25"};
  EXPECT_EQ(heard(), expected);
  EXPECT_EQ(KSBeepCount() - beeps, 1u);
}

TEST_F(ModalTest, AbortingFromATimerGivesTheAbortCode) {
  GWAborter* aborter = GWAborter::class_()->alloc()->init()->autorelease();
  KSTimer* t = KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      0.05, aborter, ks::sel<"abortNow:">(), nil, NO);
  KSRunLoop::class_()->currentRunLoop()->addTimer_forMode(t, KSModalPanelRunLoopMode);
  EXPECT_EQ(application->runModalForWindow(p), KSRunAbortedResponse);
  EXPECT_EQ(heard(), std::vector<std::string>{"timer aborts"});
}

TEST_F(ModalTest, ADelayedPerformQueuedInAHandlerRunsBeforeTheNextEvent) {
  GWProbeView* later = ks::as<GWProbeView>(view(GWProbeView::class_(), p->contentView(), KSMakeRect(100, 0, 50, 50), 1));
  later->performsLater = YES;
  stopper(p, 2, 5);
  driver.click("Panel", {ViewKey::withTag(1)}).click("Panel", {ViewKey::withTag(2)});
  EXPECT_EQ(application->runModalForWindow(p), 5);
  std::vector<std::string> expected = {"1 mouseDown 1 25,25", "1 performedLater", "1 mouseUp 25,25",
                                       "2 mouseDown 1 25,25"};
  EXPECT_EQ(heard(), expected);
}

TEST_F(ModalTest, ASessionRunsStepByStep) {
  stopper(p, 1, 9);
  KSModalSession session = application->beginModalSessionForWindow(p);
  EXPECT_EQ(application->modalWindow(), p);
  driver.click("Panel", {ViewKey::withTag(1)});
  EXPECT_EQ(application->runModalSession(session), 9);
  application->endModalSession(session);
  session = application->beginModalSessionForWindow(p);
  EXPECT_EQ(application->runModalSession(session), KSRunContinuesResponse);
  application->endModalSession(session);
  EXPECT_EQ(application->modalWindow(), nullptr);
}

TEST_F(ModalTest, BadRunsAreRefused) {
  auto raised = [](auto body) {
    std::string name;
    KS_DURING
      body();
    KS_HANDLER
      name = localException->name()->UTF8String();
    KS_ENDHANDLER
    return name;
  };
  EXPECT_EQ(raised([&] { application->runModalForWindow(nil); }), "KSInvalidArgumentException");
  KSModalSession session = application->beginModalSessionForWindow(p);
  EXPECT_EQ(raised([&] { application->runModalForWindow(p); }), "KSInvalidArgumentException");
  EXPECT_EQ(raised([&] { application->beginModalSessionForWindow(p); }), "KSInvalidArgumentException");
  application->endModalSession(session);
  EXPECT_EQ(raised([&] { application->endModalSession(session); }), "KSInvalidArgumentException");
  // A stop with no run is nothing.
  application->stopModalWithCode(3);
  EXPECT_EQ(application->modalWindow(), nullptr);
}

}  // namespace

KS_CLASS_DEFINITION(GWNestingView, GWProbeView);
KS_REGISTER_CLASS(GWNestingView, {ks::method<nestingDown>("mouseDown:")});
KS_CLASS_DEFINITION(GWAborter, KSObject);
KS_REGISTER_CLASS(GWAborter, {ks::method<abortNow>("abortNow:")});
