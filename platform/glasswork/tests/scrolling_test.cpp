// Scroll views: a document 1000 high seen through a clip view 200 high,
// the scrollers' knob and steps, autoscroll during a drag, scrolling a
// rectangle into view, and the sizes a border and scrollers leave.
#include <gtest/gtest.h>

#include <string>

#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSScroller.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// A document that follows a drag and autoscrolls its clip view as it goes;
// flipped as its field says.
struct GWDragDocument : KSView {
  KS_CLASS_FACE(GWDragDocument)
  BOOL flipped;
  int scrolls;  // autoscroll: answered YES
};

namespace {

BOOL documentFlipped(GWDragDocument* self, SEL) { return self->flipped; }
void documentMouseDown(GWDragDocument* self, SEL, KSEvent*) {
  for (;;) {
    KSEvent* e = self->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
    if (e->type() == KSLeftMouseUp) break;
    if (self->autoscroll(e)) self->scrolls++;
  }
}

}  // namespace

KS_CLASS_DEFINITION(GWDragDocument, KSView);
KS_REGISTER_CLASS(GWDragDocument, {
                                      ks::method<documentFlipped>("isFlipped"),
                                      ks::method<documentMouseDown>("mouseDown:"),
                                  });

namespace {

using gw::ViewKey;
using gwtest::KitTest;

bool sameRect(KSRect a, KSRect b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}
std::string describe(KSRect r) {
  return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + " " + std::to_string(r.size.width) + "x" +
         std::to_string(r.size.height);
}

class Scrolling : public KitTest {
 protected:
  KSWindow* w = window("Scroll", 300, 260);
  KSScrollView* scroll = nullptr;
  GWDragDocument* document = nullptr;

  void make(bool flipped, float height = 1000) {
    w->makeKeyAndOrderFront(nil);
    scroll = ks::as<KSScrollView>(view(KSScrollView::class_(), w->contentView(), KSMakeRect(10, 10, 216, 204), 7));
    scroll->setBorderType(KSBezelBorder);
    scroll->setHasVerticalScroller(YES);
    document = ks::as<GWDragDocument>(GWDragDocument::class_()->alloc()->init()->autorelease());
    document->flipped = flipped ? YES : NO;
    document->setFrame(KSMakeRect(0, 0, 196, height));
    scroll->setDocumentView(document);
  }
  // The document's y of the top of what shows, counted from its top.
  float into() {
    KSRect v = document->visibleRect();
    return document->flipped ? v.origin.y : document->frame().size.height - v.origin.y - v.size.height;
  }
  KSPoint pointInto(float y) {
    return KSMakePoint(0, document->flipped ? y : document->frame().size.height - y - 200);
  }
  KSScroller* bar() { return scroll->verticalScroller(); }
};

TEST_F(Scrolling, AThousandPointDocumentInATwoHundredPointClip) {
  for (bool flipped : {true, false}) {
    SCOPED_TRACE(flipped ? "flipped document" : "document whose y goes up");
    make(flipped);
    EXPECT_EQ(scroll->contentSize().width, 196);
    EXPECT_EQ(scroll->contentSize().height, 200);
    EXPECT_EQ(into(), 0) << "a new document shows its top";
    document->scrollPoint(pointInto(500));
    KSRect expected = KSMakeRect(0, flipped ? 500 : 300, 196, 200);
    EXPECT_TRUE(sameRect(document->visibleRect(), expected)) << describe(document->visibleRect());
    EXPECT_TRUE(sameRect(scroll->documentVisibleRect(), expected)) << describe(scroll->documentVisibleRect());
    EXPECT_FLOAT_EQ(bar()->floatValue(), 0.625f);
    EXPECT_FLOAT_EQ(bar()->knobProportion(), 0.2f);

    // Presses on the scroller's parts, in order, and where each leaves the
    // view: the slot is 168 long between the arrows, the knob 34 of it.
    struct Step {
      const char* part;
      KSPoint at;  // in the scroller (flipped)
      float into;
    } steps[] = {
        {"the increment arrow: a line", {8, 192}, 510},
        {"the slot below the knob: a page", {8, 180}, 700},
        {"the decrement arrow: a line", {8, 8}, 690},
        {"the slot above the knob: a page", {8, 20}, 500},
    };
    gw::ScriptedDriver driver(application);
    for (const Step& s : steps) {
      SCOPED_TRACE(s.part);
      driver.click("Scroll", {ViewKey::withTag(7), ViewKey::ofClass("KSScroller")}, &s.at);
      gwtest::pump(nullptr, 0.05);
      EXPECT_EQ(into(), s.into);
      EXPECT_FLOAT_EQ(bar()->floatValue(), s.into / 800);
    }
    // The knob (16 + 84 = 100 to 134 at 0.625) dragged up by 84 points
    // reaches the top; down past the end, the bottom.
    driver.drag("Scroll", {ViewKey::withTag(7), ViewKey::ofClass("KSScroller")}, KSMakePoint(8, 110),
                KSMakePoint(8, 26), 4);
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(into(), 0);
    driver.drag("Scroll", {ViewKey::withTag(7), ViewKey::ofClass("KSScroller")}, KSMakePoint(8, 30),
                          KSMakePoint(8, 400), 4);
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(into(), 800);
    EXPECT_FLOAT_EQ(bar()->floatValue(), 1);
    scroll->removeFromSuperview();
  }
}

TEST_F(Scrolling, AutoscrollDuringADragFollowsTheMousePastTheEdge) {
  make(true);
  document->scrollPoint(KSMakePoint(0, 500));
  gw::ScriptedDriver driver(application);
  // From inside to 30 points below the clip's bottom edge (y 700 in the
  // document): only the last drag lies outside.
  driver.drag("Scroll", {ViewKey::withTag(7), ViewKey::atIndex(0), ViewKey::atIndex(0)}, KSMakePoint(50, 600),
              KSMakePoint(50, 730), 3);
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(document->scrolls, 1);
  EXPECT_EQ(into(), 530);
  // Above the top edge, and past the document's end: the clip stops at it.
  driver.drag("Scroll", {ViewKey::withTag(7), ViewKey::atIndex(0), ViewKey::atIndex(0)}, KSMakePoint(50, 600),
              KSMakePoint(50, 520), 1);
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(into(), 520);
  document->scrollPoint(KSMakePoint(0, 900));
  EXPECT_EQ(into(), 800) << "scrollPoint: stays inside the document";
}

TEST_F(Scrolling, ARectangleScrolledIntoViewMovesAsLittleAsItMust) {
  make(true);
  struct Case {
    const char* name;
    float from, y, height, into;
  } cases[] = {
      {"already in view", 100, 150, 17, 100},
      {"below: its bottom at the bottom", 0, 900, 17, 717},
      {"above: its top at the top", 500, 100, 17, 100},
      {"taller than the clip: its top", 0, 300, 400, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document->scrollPoint(KSMakePoint(0, c.from));
    document->scrollRectToVisible(KSMakeRect(0, c.y, 10, c.height));
    EXPECT_EQ(into(), c.into);
  }
  // A document that shrinks below what shows goes back to its top.
  document->scrollPoint(KSMakePoint(0, 800));
  document->setFrameSize(KSMakeSize(196, 120));
  EXPECT_EQ(into(), 0);
  EXPECT_FLOAT_EQ(bar()->knobProportion(), 1);
  EXPECT_FALSE(bar()->isEnabled());
}

TEST_F(Scrolling, BordersAndScrollersTakeTheirPartOfTheFrame) {
  struct Case {
    int border;
    bool horizontal, vertical;
    float width, height;  // of the content for a frame of 216 × 204
  } cases[] = {
      {KSNoBorder, false, false, 216, 204},
      {KSLineBorder, true, true, 198, 186},
      {KSBezelBorder, false, true, 196, 200},
      {KSGrooveBorder, true, false, 212, 184},
  };
  auto* meta = KSScrollView::class_();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.border);
    KSSize s = meta->contentSizeForFrameSize_hasHorizontalScroller_hasVerticalScroller_borderType(
        KSMakeSize(216, 204), c.horizontal, c.vertical, c.border);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    KSSize f = meta->frameSizeForContentSize_hasHorizontalScroller_hasVerticalScroller_borderType(s, c.horizontal,
                                                                                                   c.vertical, c.border);
    EXPECT_EQ(f.width, 216);
    EXPECT_EQ(f.height, 204);
    KSScrollView* v = ks::as<KSScrollView>(view(KSScrollView::class_(), w->contentView(), KSMakeRect(0, 0, 216, 204)));
    v->setBorderType(c.border);
    v->setHasHorizontalScroller(c.horizontal);
    v->setHasVerticalScroller(c.vertical);
    EXPECT_EQ(v->contentSize().width, c.width);
    EXPECT_EQ(v->contentSize().height, c.height);
  }
  make(true);
  EXPECT_EQ(gwtest::raisedBy([&] { scroll->setBorderType(4); }), "KSInvalidArgumentException");
  EXPECT_EQ(gwtest::raisedBy([&] { scroll->setLineScroll(-1); }), "KSInvalidArgumentException");
  EXPECT_EQ(scroll->borderType(), KSBezelBorder);
}

}  // namespace
