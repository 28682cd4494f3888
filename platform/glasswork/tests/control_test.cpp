// Controls: a click tracked by the cell sends the action through KSApp (to
// the target, or up the responder chain when there is none); a disabled
// control, or a release outside, sends nothing; performClick: acts without
// the mouse; values are the cell's; sizeToFit takes the cell's size.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSControl.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

using gwtest::utf8;

class Controls : public KitTest {
 protected:
  KSWindow* w = window("Panel", 200, 100);
  KSControl* control = nullptr;
  GWClickView* responder = nullptr;
  GWClickTarget* target = gwtest::actionTarget("target");
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    control = ks::as<KSControl>(view(KSControl::class_(), w->contentView(), KSMakeRect(20, 20, 80, 30), 5));
    control->setAction(ks::sel<"clicked:">());
    responder = ks::as<GWClickView>(view(GWClickView::class_(), w->contentView(), KSMakeRect(120, 20, 40, 40), 8));
    responder->takesFirstResponder = YES;
    w->makeFirstResponder(responder);
  }
};

TEST_F(Controls, AClickSendsTheActionOnlyWhenItShould) {
  struct Case {
    const char* name;
    bool hasTarget;
    BOOL enabled;
    bool releaseOutside;
    std::vector<std::string> heard;
  } cases[] = {
      {"to the target", true, YES, false, {"target clicked 5"}},
      {"nil target: up the chain", false, YES, false, {"8 clicked 5"}},
      {"disabled", true, NO, false, {}},
      {"released outside", true, YES, true, {}},
  };
  gw::ScriptedDriver driver(application);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard().clear();
    control->setTarget(c.hasTarget ? static_cast<id>(target) : nil);
    control->setEnabled(c.enabled);
    if (c.releaseOutside)
      driver.drag("Panel", {ViewKey::withTag(5)}, KSMakePoint(10, 10), KSMakePoint(100, 10), 2);
    else
      driver.click("Panel", {ViewKey::withTag(5)});
    driver.tick(0.6);
    gwtest::pump();
    EXPECT_EQ(heard(), c.heard);
    EXPECT_FALSE(control->cell()->isHighlighted());
  }
}

TEST_F(Controls, PerformClickActsWithoutTheMouse) {
  control->setTarget(target);
  control->performClick(nil);
  control->setEnabled(NO);
  control->performClick(nil);
  EXPECT_EQ(heard(), std::vector<std::string>{"target clicked 5"});
}

TEST_F(Controls, ValuesAreTheCellsAndTakeFromASender) {
  KSControl* other = ks::as<KSControl>(view(KSControl::class_(), w->contentView(), KSMakeRect(0, 0, 10, 10)));
  other->setIntValue(12);
  control->takeStringValueFrom(other);
  EXPECT_EQ(utf8(control->cell()->stringValue()), "12");
  control->takeDoubleValueFrom(other);
  EXPECT_EQ(control->intValue(), 12);
  EXPECT_EQ(control->selectedCell(), control->cell());
  std::string name;
  KS_DURING
    control->takeIntValueFrom(target);  // answers no intValue
  KS_HANDLER
    name = localException->name()->UTF8String();
  KS_ENDHANDLER
  EXPECT_EQ(name, "KSInvalidArgumentException");
  EXPECT_EQ(control->intValue(), 12);
}

TEST_F(Controls, SizeToFitTakesTheCellsSizeAndToolTipsAreKept) {
  control->setStringValue(ks::str<"Glasswork">());
  control->cell()->setBordered(YES);
  control->sizeToFit();
  KSSize expected = control->cell()->cellSize();
  EXPECT_EQ(control->frame().size.width, expected.width);
  EXPECT_EQ(control->frame().size.height, expected.height);
  control->setToolTip(ks::str<"Says hello">());
  EXPECT_EQ(utf8(control->toolTip()), "Says hello");
}

}  // namespace
