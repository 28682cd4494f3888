// Windows and panels: key and main windows with their notices, closing
// through windowShouldClose:, placing on the screen, frame autosave, first
// clicks, panels that become key only if needed, delayed ordering, levels,
// resizing, and the refusals.
#include <gtest/gtest.h>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSTime.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSPanel.h"
#include "platform/glasswork/KSScreen.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::raisedBy;

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

class WindowsTest : public KitTest {
 protected:
  gw::ScriptedDriver driver{application};
  void SetUp() override {
    KitTest::SetUp();
    driver.setWaitBound(5);
  }
};

TEST_F(WindowsTest, KeyAndMainWindowsChangeWithTheirNotices) {
  KSWindow* a = window("A", 100, 100);
  KSWindow* b = window("B", 100, 100);
  KSWindow* p = panel("P", 50, 50);
  GWNoticeRecorder* r = gwtest::recorder();
  for (KSString* name : {KSWindowDidBecomeKeyNotification, KSWindowDidResignKeyNotification,
                         KSWindowDidBecomeMainNotification, KSWindowDidResignMainNotification})
    gwtest::observe(r, name, nil);
  a->makeKeyAndOrderFront(nil);
  heard().clear();
  struct Case {
    KSWindow* front;
    std::vector<std::string> notices;
    KSWindow *key, *main;
  } cases[] = {
      {b,
       {"KSWindowDidResignKeyNotification A", "KSWindowDidBecomeKeyNotification B",
        "KSWindowDidResignMainNotification A", "KSWindowDidBecomeMainNotification B"},
       b,
       b},
      // A panel becomes key but never main.
      {p, {"KSWindowDidResignKeyNotification B", "KSWindowDidBecomeKeyNotification P"}, p, b},
  };
  for (const Case& c : cases) {
    heard().clear();
    c.front->makeKeyAndOrderFront(nil);
    EXPECT_EQ(heard(), c.notices);
    EXPECT_EQ(application->keyWindow(), c.key);
    EXPECT_EQ(application->mainWindow(), c.main);
  }
  heard().clear();
  p->orderOut(nil);
  EXPECT_EQ(application->keyWindow(), nullptr);
  EXPECT_EQ(heard(), std::vector<std::string>{"KSWindowDidResignKeyNotification P"});
}

TEST_F(WindowsTest, PerformCloseAsksTheDelegate) {
  for (bool allows : {false, true}) {
    SCOPED_TRACE(allows);
    KSWindow* w = window("Closing", 100, 100);
    w->orderFront(nil);
    GWNoticeRecorder* d = gwtest::recorder();
    d->allowsClose = allows;
    w->setDelegate(d);
    gwtest::observe(d, KSWindowWillCloseNotification, w);
    heard().clear();
    uint32_t beeps = KSBeepCount();
    w->performClose(nil);
    std::vector<std::string> expected = {"windowShouldClose"};
    if (allows) expected.push_back("KSWindowWillCloseNotification Closing");
    EXPECT_EQ(heard(), expected);
    EXPECT_EQ(w->isVisible(), allows ? NO : YES);
    EXPECT_EQ(KSBeepCount() - beeps, allows ? 0u : 1u);
    w->setDelegate(nil);
  }
}

TEST_F(WindowsTest, PlacingOnTheScreen) {
  KSRect screen = KSScreen::class_()->mainScreen()->frame();
  EXPECT_TRUE(KSEqualRects(screen, KSMakeRect(0, 0, 1280, 1024)));
  KSWindow* w = window("Placed", 200, 100);
  w->center();
  EXPECT_TRUE(KSEqualRects(w->frame(), KSMakeRect(540, 462, 200, 100)));
  KSPoint next = w->cascadeTopLeftFromPoint(KSMakePoint(50, 900));
  EXPECT_TRUE(KSEqualRects(w->frame(), KSMakeRect(50, 800, 200, 100)));
  EXPECT_TRUE(KSEqualPoints(next, KSMakePoint(70, 880)));
  // A zero point keeps the window where it is.
  next = w->cascadeTopLeftFromPoint(KSMakePoint(0, 0));
  EXPECT_TRUE(KSEqualRects(w->frame(), KSMakeRect(50, 800, 200, 100)));
  EXPECT_EQ(raisedBy([] { KSScreen::class_()->mainScreen()->setFrameSize(KSMakeSize(0, 10)); }),
            "KSInvalidArgumentException");
}

TEST_F(WindowsTest, TheFrameIsSavedUnderItsAutosaveName) {
  KSString* name = ks::format("Autosave %.0f", _KSCurrentTime() * 1000);
  KSWindow* first = window("First", 100, 100);
  first->setFrameAutosaveName(name);
  first->setFrame_display(KSMakeRect(300, 200, 150, 120), NO);
  KSWindow* second = window("Second", 10, 10);
  second->setFrameAutosaveName(name);
  EXPECT_TRUE(KSEqualRects(second->frame(), KSMakeRect(300, 200, 150, 120)));
  EXPECT_TRUE(second->frameAutosaveName()->isEqualToString(name));
  EXPECT_TRUE(KSEqualSizes(second->contentView()->frame().size, KSMakeSize(150, 120)));
}

TEST_F(WindowsTest, AFirstClickAsksAcceptsFirstMouse) {
  for (bool accepts : {false, true}) {
    SCOPED_TRACE(accepts);
    heard().clear();
    KSWindow* front = window("Front", 100, 100);
    const char* title = accepts ? "Back accepting" : "Back refusing";
    KSWindow* back = window(title, 100, 100);
    GWProbeView* v = ks::as<GWProbeView>(view(GWProbeView::class_(), back->contentView(), KSMakeRect(0, 0, 100, 100), 1));
    v->takesFirstMouse = accepts;
    back->makeKeyAndOrderFront(nil);
    front->makeKeyAndOrderFront(nil);
    driver.click(title, {ViewKey::withTag(1)}).tick(0.6).click(title, {ViewKey::withTag(1)});
    gwtest::pump();
    EXPECT_TRUE(back->isKeyWindow());
    // Refused, the first click only makes the window key; the release of
    // that click reaches nobody.
    std::vector<std::string> expected = {"1 mouseDown 1 50,50", "1 mouseUp 50,50"};
    if (accepts) expected.insert(expected.begin(), {"1 mouseDown 1 50,50", "1 mouseUp 50,50"});
    EXPECT_EQ(heard(), expected);
  }
}

TEST_F(WindowsTest, APanelThatBecomesKeyOnlyIfNeededAsksTheView) {
  for (bool needs : {false, true}) {
    SCOPED_TRACE(needs);
    KSWindow* main = window("Main", 100, 100);
    main->makeKeyAndOrderFront(nil);
    const char* title = needs ? "Palette needed" : "Palette not needed";
    KSPanel* p = ks::as<KSPanel>(panel(title, 100, 100));
    p->setBecomesKeyOnlyIfNeeded(YES);
    p->orderFront(nil);
    GWProbeView* v = ks::as<GWProbeView>(view(GWProbeView::class_(), p->contentView(), KSMakeRect(0, 0, 100, 100), 1));
    v->needsKeyPanel = needs;
    v->takesFirstMouse = YES;
    driver.click(title, {ViewKey::withTag(1)});
    gwtest::pump();
    EXPECT_EQ(p->isKeyWindow(), needs ? YES : NO);
    EXPECT_TRUE(main->isMainWindow());
  }
}

TEST_F(WindowsTest, OrderingOnAClickMayBeDelayedAndPrevented) {
  struct Case {
    const char* name;
    bool delays, prevents;
    bool comesFront;
  } cases[] = {
      {"ordered at once", false, false, true},
      {"delayed, then ordered", true, false, true},
      {"delayed and prevented", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSWindow* back = window(c.name, 100, 100);
    KSWindow* front = window("Before", 100, 100);
    GWProbeView* v = ks::as<GWProbeView>(view(GWProbeView::class_(), back->contentView(), KSMakeRect(0, 0, 100, 100), 1));
    v->delaysOrdering = c.delays;
    v->preventsOrdering = c.prevents;
    v->takesFirstMouse = YES;
    back->orderFront(nil);
    front->orderFront(nil);
    driver.click(c.name, {ViewKey::withTag(1)});
    gwtest::pump();
    EXPECT_EQ(gw::orderedWindows(application).front() == back, c.comesFront);
    back->orderOut(nil);
    front->orderOut(nil);
  }
}

TEST_F(WindowsTest, AFloatingPanelStaysAboveNormalWindows) {
  KSPanel* floating = ks::as<KSPanel>(panel("Floating", 50, 50));
  floating->setFloatingPanel(YES);
  EXPECT_TRUE(floating->isFloatingPanel());
  floating->orderFront(nil);
  KSWindow* later = window("Later", 50, 50);
  later->orderFront(nil);
  std::vector<KSWindow*> order = gw::orderedWindows(application);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], floating);
  EXPECT_EQ(order[1], later);
}

TEST_F(WindowsTest, ResizingTheWindowResizesItsViewsAndTellsSo) {
  KSWindow* w = window("Growing", 200, 100);
  KSView* wide = view(KSView::class_(), w->contentView(), KSMakeRect(10, 10, 100, 20));
  wide->setAutoresizingMask(KSViewWidthSizable | KSViewMaxYMargin);
  GWNoticeRecorder* r = gwtest::recorder();
  gwtest::observe(r, KSWindowDidResizeNotification, w);
  gwtest::observe(r, KSWindowDidMoveNotification, w);
  gwtest::observe(r, KSViewFrameDidChangeNotification, wide);
  w->setFrame_display(KSMakeRect(100, 100, 300, 150), YES);
  EXPECT_TRUE(KSEqualRects(wide->frame(), KSMakeRect(10, 10, 200, 20)));
  EXPECT_TRUE(KSEqualSizes(w->graphicsContext()->size(), KSMakeSize(300, 150)));
  EXPECT_EQ(heard(), (std::vector<std::string>{"KSViewFrameDidChangeNotification", "KSWindowDidResizeNotification Growing"}));
  heard().clear();
  w->setFrameOrigin(KSMakePoint(0, 0));
  EXPECT_EQ(heard(), std::vector<std::string>{"KSWindowDidMoveNotification Growing"});
}

TEST_F(WindowsTest, EditingEndsWithTheWindowAsFirstResponder) {
  KSWindow* w = window("Editing", 100, 100);
  GWProbeView* field = ks::as<GWProbeView>(view(GWProbeView::class_(), w->contentView(), KSMakeRect(0, 0, 50, 20), 1));
  field->takesFirstResponder = YES;
  ASSERT_TRUE(w->makeFirstResponder(field));
  w->endEditingFor(nil);
  EXPECT_EQ(w->firstResponder(), w);
  w->setDocumentEdited(YES);
  EXPECT_TRUE(w->isDocumentEdited());
}

TEST_F(WindowsTest, BadWindowsAreRefused) {
  KSWindow* w = window("Refusing", 100, 100);
  EXPECT_EQ(raisedBy([&] { w->setContentView(nil); }), "KSInvalidArgumentException");
  EXPECT_EQ(raisedBy([&] { w->setFrame_display(KSMakeRect(0, 0, -5, 5), NO); }), "KSInvalidArgumentException");
  EXPECT_EQ(raisedBy([] {
              KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(KSMakeRect(0, 0, 5, -5), 0,
                                                                                       KSBackingStoreBuffered, NO);
            }),
            "KSInvalidArgumentException");
  EXPECT_TRUE(KSEqualSizes(w->frame().size, KSMakeSize(100, 100)));
  EXPECT_NE(w->contentView(), nullptr);
}

}  // namespace
