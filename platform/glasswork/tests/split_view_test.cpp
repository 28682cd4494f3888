// Split views: subviews sharing the length, a divider dragged by the
// driver and narrowed by the delegate's constraints, bad indices refused.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSSplitView.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Keeps the first subview at most 120 points long, in steps of 10.
struct GWSplitLimiter : KSObject {
  KS_CLASS_FACE(GWSplitLimiter)
};

namespace {

float constrainMax(GWSplitLimiter*, SEL, KSSplitView*, float proposed, int) { return proposed < 120 ? proposed : 120; }
float constrainPosition(GWSplitLimiter*, SEL, KSSplitView*, float proposed, int) {
  return static_cast<float>(static_cast<int>(proposed / 10) * 10);
}

}  // namespace

KS_CLASS_DEFINITION(GWSplitLimiter, KSObject);
KS_REGISTER_CLASS(GWSplitLimiter, {
                                      ks::method<constrainMax>("splitView:constrainMaxCoordinate:ofSubviewAt:"),
                                      ks::method<constrainPosition>("splitView:constrainSplitPosition:ofSubviewAt:"),
                                  });

namespace {

using gw::ViewKey;
using gwtest::KitTest;

class SplitViews : public KitTest {
 protected:
  KSWindow* w = window("Split", 260, 120);
  KSSplitView* split = nullptr;
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    split = ks::as<KSSplitView>(view(KSSplitView::class_(), w->contentView(), KSMakeRect(10, 10, 206, 100), 6));
    view(KSView::class_(), split, KSMakeRect(0, 0, 0, 0));
    view(KSView::class_(), split, KSMakeRect(0, 0, 0, 0));
    split->setVertical(YES);
  }
  float width(int i) { return ks::as<KSView>(split->subviews()->objectAtIndex(static_cast<uint32_t>(i)))->frame().size.width; }
};

TEST_F(SplitViews, ADividerDraggedByTheDriverMovesWithinTheDelegatesLimits) {
  EXPECT_EQ(width(0), 100);
  EXPECT_EQ(width(1), 100);
  GWSplitLimiter* limiter = GWSplitLimiter::class_()->alloc()->init()->autorelease();
  struct Case {
    const char* name;
    bool limited;
    float to;  // the mouse's x in the split view; grabbed 3 points into the divider
    float first, second;
  } cases[] = {
      {"free", false, 150, 147, 53},
      {"past the end", false, 400, 200, 0},
      {"past the start", false, -50, 0, 200},
      {"the delegate's maximum", true, 190, 120, 80},
      {"the delegate's steps", true, 78, 70, 130},
  };
  gw::ScriptedDriver driver(application);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    split->setDelegate(c.limited ? static_cast<id>(limiter) : nil);
    split->setPosition_ofDividerAtIndex(100, 0);
    driver.drag("Split", {ViewKey::withTag(6)}, KSMakePoint(103, 50), KSMakePoint(c.to, 50), 3).tick(0.6);
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(width(0), c.first);
    EXPECT_EQ(width(1), c.second);
  }
}

TEST_F(SplitViews, ResizingSharesTheLengthAndBadDividersAreRefused) {
  split->setPosition_ofDividerAtIndex(50, 0);
  split->setFrameSize(KSMakeSize(406, 100));
  split->adjustSubviews();
  EXPECT_EQ(width(0), 100);
  EXPECT_EQ(width(1), 300);
  for (int index : {-1, 1, 5}) {
    std::string name;
    KS_DURING
      split->setPosition_ofDividerAtIndex(10, index);
    KS_HANDLER
      name = localException->name()->UTF8String();
    KS_ENDHANDLER
    EXPECT_EQ(name, "KSRangeException") << index;
  }
}

}  // namespace
