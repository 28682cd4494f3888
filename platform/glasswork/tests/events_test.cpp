// Events: scripted clicks and their click counts, keys and the first
// responder, actions along the responder chain, and a raise in a handler
// going to reportException: while the next event still runs.
#include <gtest/gtest.h>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Answers act: by noting its name.
struct GWActionTarget : KSObject {
  KS_CLASS_FACE(GWActionTarget)
  const char* name;
};

// A probe that also answers act:.
struct GWActingView : GWProbeView {
  KS_CLASS_FACE(GWActingView)
};

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

void act(GWActionTarget* self, SEL, id) { gwtest::hear(std::string(self->name) + " act"); }
void viewAct(GWActingView* self, SEL, id) { gwtest::hear(std::to_string(self->tag()) + " act"); }

GWActionTarget* target(const char* name) {
  GWActionTarget* t = GWActionTarget::class_()->alloc()->init()->autorelease();
  t->name = name;
  return t;
}

class EventsTest : public KitTest {
 protected:
  KSWindow* w = window("Events", 300, 200);
  gw::ScriptedDriver driver{application};
  void SetUp() override {
    KitTest::SetUp();
    driver.setWaitBound(5);
    w->makeKeyAndOrderFront(nil);
  }
};

TEST_F(EventsTest, AScriptedClickReachesTheViewUnderThePointWithItsClickCount) {
  struct Case {
    const char* name;
    bool twoClicks;   // a double click, else two clicks apart
    double apart;     // seconds between two single clicks
    const char* second;
  } cases[] = {
      {"double click", true, 0, "2 mouseDown 2 50,25"},
      {"clicks within the double-click time", false, 0.1, "2 mouseDown 2 50,25"},
      {"clicks outside the double-click time", false, 0.6, "2 mouseDown 1 50,25"},
  };
  view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 300, 200), 1);
  KSView* target = view(GWProbeView::class_(), w->contentView(), KSMakeRect(100, 50, 100, 50), 2);
  (void)target;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard().clear();
    if (c.twoClicks) {
      driver.doubleClick("Events", {ViewKey::withTag(2)});
    } else {
      driver.click("Events", {ViewKey::atIndex(1)}).tick(c.apart).click("Events", {ViewKey::withTag(2)});
    }
    // Apart from the case before.
    driver.tick(0.6);
    gwtest::pump();
    std::vector<std::string> expected = {"2 mouseDown 1 50,25", "2 mouseUp 50,25", c.second, "2 mouseUp 50,25"};
    EXPECT_EQ(heard(), expected);
  }
}

TEST_F(EventsTest, KeysGoToTheFirstResponderAndAnUnhandledOneBeepsOnce) {
  struct Case {
    const char* name;
    bool makeFirst, handles;
    std::vector<std::string> heard;
    uint32_t beeps;
  } cases[] = {
      {"the first responder handles it", true, true, {"5 keyDown x"}, 0},
      {"the first responder passes it on", true, false, {}, 1},
      {"the window is first responder", false, false, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard().clear();
    GWProbeView* field = ks::as<GWProbeView>(view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 50, 20), 5));
    field->takesFirstResponder = YES;
    field->handlesKeys = c.handles;
    w->makeFirstResponder(c.makeFirst ? static_cast<KSResponder*>(field) : w);
    uint32_t before = KSBeepCount();
    driver.key("Events", "x");
    gwtest::pump();
    EXPECT_EQ(heard(), c.heard);
    EXPECT_EQ(KSBeepCount() - before, c.beeps);
    field->removeFromSuperview();
  }
}

TEST_F(EventsTest, ANilTargetsActionTravelsTheResponderChain) {
  struct Case {
    const char* name;
    bool viewActs, windowDelegateActs, appDelegateActs;
    const char* reached;  // nullptr: nobody, the send answers NO
  } cases[] = {
      {"the first responder", true, true, true, "6 act"},
      {"the window's delegate", false, true, true, "window delegate act"},
      {"the application's delegate", false, false, true, "app delegate act"},
      {"nobody", false, false, false, nullptr},
  };
  KSObject* mute = KSObject::class_()->alloc()->init()->autorelease();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard().clear();
    KSView* first = view(c.viewActs ? static_cast<Class>(GWActingView::class_()) : static_cast<Class>(GWProbeView::class_()), w->contentView(),
                         KSMakeRect(0, 0, 10, 10), 6);
    ks::as<GWProbeView>(first)->takesFirstResponder = YES;
    ASSERT_TRUE(w->makeFirstResponder(first));
    w->setDelegate(c.windowDelegateActs ? target("window delegate") : static_cast<id>(mute));
    application->setDelegate(c.appDelegateActs ? target("app delegate") : static_cast<id>(mute));
    BOOL sent = application->sendAction_to_from(ks::sel<"act:">(), nil, nil);
    EXPECT_EQ(sent, c.reached ? YES : NO);
    EXPECT_EQ(heard(), c.reached ? std::vector<std::string>{c.reached} : std::vector<std::string>{});
    w->setDelegate(nil);
    application->setDelegate(nil);
    first->removeFromSuperview();
  }
}

TEST_F(EventsTest, AnActionToAGivenTargetGoesThereOrNowhere) {
  GWActionTarget* t = target("given");
  EXPECT_TRUE(application->sendAction_to_from(ks::sel<"act:">(), t, nil));
  EXPECT_FALSE(application->sendAction_to_from(ks::sel<"act:">(), w, nil));
  EXPECT_EQ(heard(), std::vector<std::string>{"given act"});
}

TEST_F(EventsTest, ARaiseInMouseDownReachesReportExceptionAndTheNextEventRuns) {
  GWProbeView* raising = ks::as<GWProbeView>(view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 50, 50), 1));
  raising->raisesOnPress = YES;
  view(GWProbeView::class_(), w->contentView(), KSMakeRect(100, 0, 50, 50), 2);
  driver.click("Events", {ViewKey::withTag(1)}).click("Events", {ViewKey::withTag(2)});
  gwtest::pump();
  EXPECT_EQ(gwtest::reported(), std::vector<std::string>{"KSInvalidArgumentException"});
  std::vector<std::string> expected = {"1 mouseDown 1 25,25", "1 mouseUp 25,25", "2 mouseDown 1 25,25",
                                       "2 mouseUp 25,25"};
  EXPECT_EQ(heard(), expected);
}

TEST_F(EventsTest, EventsOfOtherFamiliesAreRefused) {
  std::string name;
  KS_DURING
    KSEvent::class_()->mouseEventWithType_location_modifierFlags_timestamp_windowNumber_clickCount(
        KSKeyDown, KSMakePoint(0, 0), 0, 0, 0, 0);
  KS_HANDLER
    name = localException->name()->UTF8String();
  KS_ENDHANDLER
  EXPECT_EQ(name, "KSInvalidArgumentException");
}

}  // namespace

KS_CLASS_DEFINITION(GWActionTarget, KSObject);
KS_REGISTER_CLASS(GWActionTarget, {ks::method<act>("act:")});
KS_CLASS_DEFINITION(GWActingView, GWProbeView);
KS_REGISTER_CLASS(GWActingView, {ks::method<viewAct>("act:")});
