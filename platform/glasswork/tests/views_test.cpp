// Views: conversions between nested, flipped, scaled and moved views,
// autoresizing for each mask bit, hit tests, the tree's refusals, and the
// first responder's way back to the window when its view leaves.
#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::raisedBy;

using gwtest::KitTest;

class ViewsTest : public KitTest {
 protected:
  KSWindow* w = window("Views", 400, 300);
  KSView* content = w->contentView();
};

TEST_F(ViewsTest, ConversionsBetweenNestedFlippedScaledAndMovedViews) {
  // outer at (50, 40) in the window; inner at (10, 20) inside it.
  struct Case {
    const char* name;
    bool outerFlipped, innerFlipped;
    KSSize outerBounds;   // zero: unscaled
    KSPoint outerOrigin;  // bounds origin
    KSPoint point;        // in inner
    KSPoint inWindow;
  } cases[] = {
      {"plain", false, false, {0, 0}, {0, 0}, {5, 5}, {65, 65}},
      // A flipped outer of height 100: inner's frame y counts from its top,
      // and inner, unflipped against it, keeps its own origin at its bottom.
      {"flipped outer", true, false, {0, 0}, {0, 0}, {5, 5}, {65, 40 + 100 - (20 + 30) + 5}},
      // A flipped inner (height 30) inside an unflipped outer.
      {"flipped inner", false, true, {0, 0}, {0, 0}, {5, 5}, {65, 40 + 20 + 30 - 5}},
      // Both flipped: inner's y grows down like outer's.
      {"both flipped", true, true, {0, 0}, {0, 0}, {5, 5}, {65, 40 + 100 - 20 - 5}},
      // outer's bounds half its frame: everything inside doubles.
      {"scaled outer", false, false, {100, 50}, {0, 0}, {5, 5}, {50 + 2 * 15, 40 + 2 * 25}},
      // outer's bounds moved by (10, 10): its content shifts back.
      {"moved bounds", false, false, {0, 0}, {10, 10}, {5, 5}, {55, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool inner_pool;
    GWProbeView* outer = ks::as<GWProbeView>(view(GWProbeView::class_(), content, KSMakeRect(50, 40, 200, 100)));
    outer->flipped = c.outerFlipped;
    if (c.outerBounds.width > 0) outer->setBoundsSize(c.outerBounds);
    outer->setBoundsOrigin(c.outerOrigin);
    GWProbeView* inner = ks::as<GWProbeView>(view(GWProbeView::class_(), outer, KSMakeRect(10, 20, 60, 30)));
    inner->flipped = c.innerFlipped;
    KSPoint p = inner->convertPoint_toView(c.point, nil);
    EXPECT_FLOAT_EQ(p.x, c.inWindow.x);
    EXPECT_FLOAT_EQ(p.y, c.inWindow.y);
    KSPoint back = inner->convertPoint_fromView(p, nil);
    EXPECT_FLOAT_EQ(back.x, c.point.x);
    EXPECT_FLOAT_EQ(back.y, c.point.y);
    // Between siblings' descendants: inner to content and back.
    KSPoint inContent = content->convertPoint_fromView(c.point, inner);
    EXPECT_FLOAT_EQ(inContent.x, c.inWindow.x);
    EXPECT_FLOAT_EQ(inContent.y, c.inWindow.y);
    outer->removeFromSuperview();
  }
}

TEST_F(ViewsTest, AViewOfNoWidthConvertsToFinitePoints) {
  KSView* thin = view(KSView::class_(), content, KSMakeRect(20, 20, 10, 10));
  thin->setBoundsSize(KSMakeSize(10, 10));
  thin->setFrameSize(KSMakeSize(0, 10));
  thin->setBoundsSize(KSMakeSize(10, 10));  // a scale of nothing across
  KSPoint p = thin->convertPoint_fromView(KSMakePoint(25, 25), nil);
  EXPECT_FLOAT_EQ(p.x, 0);
  EXPECT_FLOAT_EQ(p.y, 5);
  EXPECT_EQ(content->hitTest(KSMakePoint(20, 25)), content);
}

TEST_F(ViewsTest, RectsConvertAsTheirCorners) {
  GWProbeView* outer = ks::as<GWProbeView>(view(GWProbeView::class_(), content, KSMakeRect(50, 40, 200, 100)));
  outer->flipped = YES;
  KSView* inner = view(KSView::class_(), outer, KSMakeRect(10, 20, 60, 30));
  KSRect r = inner->convertRect_toView(KSMakeRect(0, 0, 60, 30), nil);
  EXPECT_TRUE(KSEqualRects(r, KSMakeRect(60, 90, 60, 30))) << KSStringFromRect(r)->UTF8String();
}

TEST_F(ViewsTest, AutoresizingForEachMaskBit) {
  // The superview grows from 200x100 to 260x140; the subview starts at
  // (20, 10, 100, 50).
  struct Case {
    uint32_t mask;
    KSRect after;
  } cases[] = {
      {KSViewNotSizable, {{20, 10}, {100, 50}}},
      {KSViewMinXMargin, {{80, 10}, {100, 50}}},
      {KSViewWidthSizable, {{20, 10}, {160, 50}}},
      {KSViewMaxXMargin, {{20, 10}, {100, 50}}},
      {KSViewMinYMargin, {{20, 50}, {100, 50}}},
      {KSViewHeightSizable, {{20, 10}, {100, 90}}},
      {KSViewMaxYMargin, {{20, 10}, {100, 50}}},
      // Flexible parts share the change equally.
      {KSViewMinXMargin | KSViewWidthSizable, {{50, 10}, {130, 50}}},
      {KSViewWidthSizable | KSViewHeightSizable, {{20, 10}, {160, 90}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    ks::AutoreleasePool inner_pool;
    KSView* parent = view(KSView::class_(), content, KSMakeRect(0, 0, 200, 100));
    KSView* child = view(KSView::class_(), parent, KSMakeRect(20, 10, 100, 50));
    child->setAutoresizingMask(c.mask);
    parent->setFrameSize(KSMakeSize(260, 140));
    EXPECT_TRUE(KSEqualRects(child->frame(), c.after)) << KSStringFromRect(child->frame())->UTF8String();
    parent->removeFromSuperview();
  }
}

TEST_F(ViewsTest, AutoresizingInAFlippedSuperviewKeepsTheTopMargin) {
  GWProbeView* parent = ks::as<GWProbeView>(view(GWProbeView::class_(), content, KSMakeRect(0, 0, 200, 100)));
  parent->flipped = YES;
  KSView* child = view(KSView::class_(), parent, KSMakeRect(20, 10, 100, 50));
  child->setAutoresizingMask(KSViewMaxYMargin);  // the margin at the bottom, which is high y here
  parent->setFrameSize(KSMakeSize(200, 140));
  EXPECT_TRUE(KSEqualRects(child->frame(), KSMakeRect(20, 10, 100, 50)));
  child->setAutoresizingMask(KSViewMinYMargin);  // the top margin
  parent->setFrameSize(KSMakeSize(200, 180));
  EXPECT_TRUE(KSEqualRects(child->frame(), KSMakeRect(20, 50, 100, 50)));
}

TEST_F(ViewsTest, NoAutoresizingWhenTheSuperviewDoesNotResizeItsSubviews) {
  KSView* parent = view(KSView::class_(), content, KSMakeRect(0, 0, 200, 100));
  KSView* child = view(KSView::class_(), parent, KSMakeRect(20, 10, 100, 50));
  child->setAutoresizingMask(KSViewWidthSizable);
  parent->setAutoresizesSubviews(NO);
  parent->setFrameSize(KSMakeSize(300, 100));
  EXPECT_TRUE(KSEqualRects(child->frame(), KSMakeRect(20, 10, 100, 50)));
}

TEST_F(ViewsTest, HitTestPicksTheTopSubviewAndHonoursAnOverride) {
  KSView* low = view(GWProbeView::class_(), content, KSMakeRect(10, 10, 100, 100), 1);
  KSView* high = view(GWProbeView::class_(), content, KSMakeRect(50, 50, 100, 100), 2);
  GWProbeView* holder = ks::as<GWProbeView>(view(GWProbeView::class_(), content, KSMakeRect(200, 10, 100, 100), 3));
  KSView* held = view(GWProbeView::class_(), holder, KSMakeRect(10, 10, 20, 20), 4);
  struct Case {
    KSPoint point;
    KSView* expected;
  } cases[] = {
      {{20, 20}, low},        // only the lower one
      {{70, 70}, high},       // both: the later subview is on top
      {{140, 140}, high},     // only the upper one
      {{215, 25}, held},      // inside the holder's subview
      {{250, 80}, holder},    // the holder alone
      {{390, 290}, content},  // no subview
      {{500, 500}, nil},      // outside the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(content->hitTest(c.point), c.expected);
  }
  holder->hitsItself = YES;
  EXPECT_EQ(content->hitTest(KSMakePoint(215, 25)), holder);
}

TEST_F(ViewsTest, TheTreeRefusesLoopsAndNil) {
  KSView* a = view(KSView::class_(), content, KSMakeRect(0, 0, 100, 100));
  KSView* b = view(KSView::class_(), a, KSMakeRect(0, 0, 50, 50));
  KSView* c = view(KSView::class_(), b, KSMakeRect(0, 0, 20, 20));
  EXPECT_EQ(raisedBy([&] { c->addSubview(a); }), "KSInvalidArgumentException");
  EXPECT_EQ(raisedBy([&] { a->addSubview(a); }), "KSInvalidArgumentException");
  EXPECT_EQ(raisedBy([&] { a->addSubview(nil); }), "KSInvalidArgumentException");
  EXPECT_EQ(raisedBy([&] { a->setFrameSize(KSMakeSize(-1, 10)); }), "KSInvalidArgumentException");
  EXPECT_EQ(raisedBy([&] { a->setBoundsSize(KSMakeSize(0, 10)); }), "KSInvalidArgumentException");
  EXPECT_EQ(raisedBy([&] { KSView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 5, -5)); }),
            "KSInvalidArgumentException");
  // The tree is as it was.
  EXPECT_EQ(a->superview(), content);
  EXPECT_EQ(c->superview(), b);
  EXPECT_EQ(a->subviews()->count(), 1u);
  EXPECT_TRUE(KSEqualRects(a->frame(), KSMakeRect(0, 0, 100, 100)));
}

TEST_F(ViewsTest, MovingAViewTellsItAndKeepsWindowAndChainRight) {
  KSWindow* other = window("Other", 100, 100);
  KSView* a = view(KSView::class_(), content, KSMakeRect(0, 0, 100, 100));
  KSView* b = view(KSView::class_(), a, KSMakeRect(0, 0, 50, 50));
  EXPECT_EQ(b->window(), w);
  EXPECT_EQ(b->nextResponder(), a);
  EXPECT_EQ(content->nextResponder(), w);
  other->contentView()->addSubview(a);
  EXPECT_EQ(b->window(), other);
  EXPECT_EQ(content->subviews()->count(), 0u);
  a->removeFromSuperview();
  EXPECT_EQ(b->window(), nullptr);
  EXPECT_EQ(a->nextResponder(), nullptr);
}

TEST_F(ViewsTest, AViewAndItsSubviewsAreToldBeforeTheyMove) {
  KSWindow* other = window("Elsewhere", 100, 100);
  other->contentView()->setTag(0);
  GWProbeView* a = ks::as<GWProbeView>(view(GWProbeView::class_(), nil, KSMakeRect(0, 0, 100, 100), 1));
  GWProbeView* b = ks::as<GWProbeView>(view(GWProbeView::class_(), a, KSMakeRect(0, 0, 50, 50), 2));
  a->hearsMoves = b->hearsMoves = YES;
  content->setTag(9);
  content->addSubview(a);
  other->contentView()->addSubview(a);
  a->removeFromSuperview();
  std::vector<std::string> expected = {
      "1 willMoveToSuperview 9", "1 willMoveToWindow Views", "2 willMoveToWindow Views",
      // Taken from its old place first, then put in the new one.
      "1 willMoveToSuperview nil", "1 willMoveToWindow nil", "2 willMoveToWindow nil",
      "1 willMoveToSuperview 0", "1 willMoveToWindow Elsewhere", "2 willMoveToWindow Elsewhere",
      "1 willMoveToSuperview nil", "1 willMoveToWindow nil", "2 willMoveToWindow nil",
  };
  EXPECT_EQ(gwtest::heard(), expected);
}

TEST_F(ViewsTest, RemovingTheFirstResponderGivesItBackToTheWindow) {
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "inside a removed view" : "the removed view");
    GWProbeView* field = ks::as<GWProbeView>(view(GWProbeView::class_(), content, KSMakeRect(0, 0, 100, 20)));
    field->takesFirstResponder = YES;
    KSView* removed = field;
    if (nested) {
      removed = view(KSView::class_(), content, KSMakeRect(0, 50, 200, 100));
      removed->addSubview(field);
    }
    ASSERT_TRUE(w->makeFirstResponder(field));
    EXPECT_EQ(w->firstResponder(), field);
    removed->removeFromSuperview();
    EXPECT_EQ(w->firstResponder(), w);
  }
}

TEST_F(ViewsTest, ViewsThatRefuseFirstResponderAreNotMadeIt) {
  KSView* plain = view(GWProbeView::class_(), content, KSMakeRect(0, 0, 10, 10));
  EXPECT_FALSE(w->makeFirstResponder(plain));
  EXPECT_EQ(w->firstResponder(), w);
  KSView* elsewhere = KSView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 10, 10))->autorelease();
  EXPECT_FALSE(w->makeFirstResponder(elsewhere));
}

TEST_F(ViewsTest, VisibleRectIsWhatTheAncestorsLeave) {
  KSView* clip = view(KSView::class_(), content, KSMakeRect(10, 10, 50, 50));
  KSView* big = view(KSView::class_(), clip, KSMakeRect(-20, 30, 100, 100));
  KSRect visible = big->visibleRect();
  EXPECT_TRUE(KSEqualRects(visible, KSMakeRect(20, 0, 50, 20))) << KSStringFromRect(visible)->UTF8String();
}

TEST_F(ViewsTest, TagsAndTheKeyViewLoop) {
  GWProbeView* a = ks::as<GWProbeView>(view(GWProbeView::class_(), content, KSMakeRect(0, 0, 10, 10), 7));
  GWProbeView* b = ks::as<GWProbeView>(view(GWProbeView::class_(), a, KSMakeRect(0, 0, 5, 5), 8));
  GWProbeView* c = ks::as<GWProbeView>(view(GWProbeView::class_(), content, KSMakeRect(20, 0, 10, 10), 9));
  EXPECT_EQ(content->viewWithTag(8), b);
  EXPECT_EQ(content->viewWithTag(42), nullptr);
  a->setNextKeyView(b);
  b->setNextKeyView(c);
  c->setNextKeyView(a);
  EXPECT_EQ(c->previousKeyView(), b);
  c->takesFirstResponder = YES;
  a->takesFirstResponder = YES;
  EXPECT_EQ(a->nextValidKeyView(), c);  // b refuses
  w->makeFirstResponder(a);
  w->selectNextKeyView(nil);
  EXPECT_EQ(w->firstResponder(), c);
  w->selectNextKeyView(nil);
  EXPECT_EQ(w->firstResponder(), a);
}

}  // namespace
