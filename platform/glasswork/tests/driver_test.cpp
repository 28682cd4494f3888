// The scripted driver: a spent script during a modal run raises naming the
// mode and the window once the bound is over, with a timer due sooner
// firing first; steps for a missing window or view raise naming it; steps
// are taken in order by nested loops.
#include <gtest/gtest.h>

#include <functional>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Notes when its timer fires.
struct GWTimerNote : KSObject {
  KS_CLASS_FACE(GWTimerNote)
};

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

void timerNote(GWTimerNote*, SEL, id) { gwtest::hear("timer"); }

struct Raised {
  std::string name, reason;
};

template <class F>
Raised nameAndReasonRaisedBy(F body) {
  Raised r;
  KS_DURING
    body();
  KS_HANDLER
    r.name = localException->name()->UTF8String();
    r.reason = localException->reason()->UTF8String();
  KS_ENDHANDLER
  return r;
}

class DriverTest : public KitTest {
 protected:
  gw::ScriptedDriver driver{application};
};

TEST_F(DriverTest, ASpentScriptDuringAModalRunRaisesNamingTheModeOnceTheBoundIsOver) {
  KSWindow* p = panel("Question", 100, 100);
  driver.setWaitBound(0.3);
  GWTimerNote* noter = GWTimerNote::class_()->alloc()->init()->autorelease();
  KSTimer* t = KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      0.05, noter, ks::sel<"note:">(), nil, NO);
  KSRunLoop::class_()->currentRunLoop()->addTimer_forMode(t, KSModalPanelRunLoopMode);
  double start = _KSCurrentTime();
  Raised r = nameAndReasonRaisedBy([&] { application->runModalForWindow(p); });
  double waited = _KSCurrentTime() - start;
  EXPECT_EQ(r.name, "KSScriptedDriverException");
  EXPECT_NE(r.reason.find("KSModalPanelRunLoopMode"), std::string::npos) << r.reason;
  EXPECT_NE(r.reason.find("\"Question\""), std::string::npos) << r.reason;
  EXPECT_EQ(heard(), std::vector<std::string>{"timer"});
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 3.0);
  // The run's session is over: the panel can run again.
  EXPECT_EQ(application->modalWindow(), nullptr);
}

TEST_F(DriverTest, AWaitShorterThanTheBoundJustEnds) {
  driver.setWaitBound(5);
  double start = _KSCurrentTime();
  EXPECT_EQ(application->nextEventMatchingMask_untilDate_inMode_dequeue(
                KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(0.1), nil, YES),
            nullptr);
  EXPECT_LT(_KSCurrentTime() - start, 2.0);
}

TEST_F(DriverTest, StepsForWhatIsNotThereRaiseNamingIt) {
  KSWindow* w = window("Present", 100, 100);
  view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 10, 10), 3);
  struct Case {
    const char* name;
    std::function<void()> step;
    const char* named;
  } cases[] = {
      {"a missing window", [&] { driver.click("Absent", {}); }, "\"Absent\""},
      {"a missing tag", [&] { driver.click("Present", {ViewKey::withTag(9)}); }, "/tag=9"},
      {"a missing class", [&] { driver.click("Present", {ViewKey::ofClass("KSNothing")}); }, "/KSNothing"},
      {"an index past the subviews", [&] { driver.click("Present", {ViewKey::atIndex(1)}); }, "/[1]"},
      {"a missing title", [&] { driver.click("Present", {ViewKey::withTitle("OK")}); }, "/title=OK"},
      {"a key for a missing window", [&] { driver.key("Gone", "x"); }, "\"Gone\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.step();
    Raised r = nameAndReasonRaisedBy([&] { gwtest::pump(); });
    EXPECT_EQ(r.name, "KSScriptedDriverException");
    EXPECT_NE(r.reason.find(c.named), std::string::npos) << r.reason;
    EXPECT_TRUE(driver.empty());
  }
}

TEST_F(DriverTest, ViewPathsFindNestedViewsByEachKind) {
  KSWindow* w = window("Paths", 200, 200);
  w->makeKeyAndOrderFront(nil);
  KSView* box = view(KSView::class_(), w->contentView(), KSMakeRect(0, 0, 200, 200), 1);
  view(GWProbeView::class_(), box, KSMakeRect(0, 0, 20, 20), 2);
  view(GWProbeView::class_(), box, KSMakeRect(50, 50, 20, 20), 3);
  struct Case {
    gw::ViewPath path;
    const char* heard;
  } cases[] = {
      {{ViewKey::withTag(1), ViewKey::withTag(3)}, "3 mouseDown 1 10,10"},
      {{ViewKey::ofClass("KSView"), ViewKey::ofClass("GWProbeView")}, "2 mouseDown 1 10,10"},
      {{ViewKey::atIndex(0), ViewKey::atIndex(1)}, "3 mouseDown 1 10,10"},
  };
  driver.setWaitBound(5);
  for (const Case& c : cases) {
    heard().clear();
    driver.click("Paths", c.path).tick(0.6);
    gwtest::pump();
    ASSERT_FALSE(heard().empty());
    EXPECT_EQ(heard()[0], c.heard);
  }
}

TEST_F(DriverTest, TextBecomesAKeyPressForEachCharacter) {
  KSWindow* w = window("Typing", 100, 100);
  w->makeKeyAndOrderFront(nil);
  GWProbeView* field = ks::as<GWProbeView>(view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 50, 20), 1));
  field->takesFirstResponder = field->handlesKeys = YES;
  w->makeFirstResponder(field);
  driver.setWaitBound(5);
  driver.text("Typing", "ok").key("", "!");
  gwtest::pump();
  EXPECT_EQ(heard(), (std::vector<std::string>{"1 keyDown o", "1 keyDown k", "1 keyDown !"}));
}

}  // namespace

KS_CLASS_DEFINITION(GWTimerNote, KSObject);
KS_REGISTER_CLASS(GWTimerNote, {ks::method<timerNote>("note:")});
