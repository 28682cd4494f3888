// The methods of KSScrollView. The scroll view is flipped: inside the
// border the header (when the document has one) runs along the top, the
// vertical scroller down the right and the horizontal one along the
// bottom, and the clip view takes the rest. Scrollers work in the
// document's terms: value 0 is its top or left edge in view, whichever
// way the document is flipped.
#include "platform/glasswork/KSScrollView.h"

#include <cmath>

#include "keelson/objects/KSRaise.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSScroller.h"

namespace {

constexpr float kScroller = 16;

float borderWidth(int type) { return type == KSNoBorder ? 0 : type == KSLineBorder ? 1 : 2; }

KSSize contentForFrame(Class, SEL, KSSize frame, BOOL h, BOOL v, int border) {
  float b = 2 * borderWidth(border);
  KSSize s = KSMakeSize(frame.width - b - (v ? kScroller : 0), frame.height - b - (h ? kScroller : 0));
  if (s.width < 0) s.width = 0;
  if (s.height < 0) s.height = 0;
  return s;
}

KSSize frameForContent(Class, SEL, KSSize content, BOOL h, BOOL v, int border) {
  float b = 2 * borderWidth(border);
  return KSMakeSize(content.width + b + (v ? kScroller : 0), content.height + b + (h ? kScroller : 0));
}

KSView* headerOf(KSView* document) {
  SEL h = ks::sel<"headerView">();
  return document && ks::rootFace(document)->respondsToSelector(h) ? ks::send<KSView*>(document, h) : nil;
}

KSScroller* makeScroller(KSScrollView* self) {
  KSScroller* s = ks::as<KSScroller>(KSScroller::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, kScroller, kScroller)));
  s->setTarget(self);
  s->setAction(ks::sel<"scrollerMoved:">());
  return s;
}

id initWithFrame(KSScrollView* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSScrollView*>(&KSScrollView::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_verticalLineScroll = self->_horizontalLineScroll = 10;
  self->_verticalPageScroll = self->_horizontalPageScroll = 10;
  self->_contentView = ks::as<KSClipView>(KSClipView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0)));
  self->addSubview(self->_contentView);
  self->tile();
  return self;
}

void dealloc(KSScrollView* self, SEL _cmd) {
  KSRelease(self->_contentView);
  KSRelease(self->_headerClipView);
  KSRelease(self->_verticalScroller);
  KSRelease(self->_horizontalScroller);
  ks::sendSuper<void>(&KSScrollView::_obrt_class, self, _cmd);
}

BOOL yes(KSScrollView*, SEL) { return YES; }
id contentView(KSScrollView* self, SEL) { return self->_contentView; }
id documentView(KSScrollView* self, SEL) { return self->_contentView->documentView(); }

void setDocumentView(KSScrollView* self, SEL, KSView* view) {
  self->_contentView->setDocumentView(view);
  self->tile();
}

KSRect documentVisibleRect(KSScrollView* self, SEL) { return self->_contentView->documentVisibleRect(); }

KSSize contentSize(KSScrollView* self, SEL) { return self->_contentView->_frame.size; }

BOOL hasVertical(KSScrollView* self, SEL) { return self->_hasVertical; }
BOOL hasHorizontal(KSScrollView* self, SEL) { return self->_hasHorizontal; }

// Adds or takes away a scroller; the scroller itself is kept once made.
void showScroller(KSScrollView* self, KSScroller** scroller, BOOL show) {
  if (show && !*scroller) *scroller = makeScroller(self);
  if (!*scroller) return;
  if (show && (*scroller)->_superview != self) self->addSubview(*scroller);
  if (!show && (*scroller)->_superview == self) (*scroller)->removeFromSuperview();
}

void setHasVertical(KSScrollView* self, SEL, BOOL flag) {
  self->_hasVertical = flag ? YES : NO;
  showScroller(self, &self->_verticalScroller, self->_hasVertical);
  self->tile();
}
void setHasHorizontal(KSScrollView* self, SEL, BOOL flag) {
  self->_hasHorizontal = flag ? YES : NO;
  showScroller(self, &self->_horizontalScroller, self->_hasHorizontal);
  self->tile();
}
id verticalScroller(KSScrollView* self, SEL) { return self->_verticalScroller; }
id horizontalScroller(KSScrollView* self, SEL) { return self->_horizontalScroller; }

int borderType(KSScrollView* self, SEL) { return self->_borderType; }
void setBorderType(KSScrollView* self, SEL _cmd, int type) {
  if (type < KSNoBorder || type > KSGrooveBorder)
    ks::raise(KSInvalidArgumentException, "%s: no border type %d", sel_getName(_cmd), type);
  self->_borderType = type;
  self->tile();
}

id backgroundColor(KSScrollView* self, SEL) { return self->_contentView->backgroundColor(); }
void setBackgroundColor(KSScrollView* self, SEL, KSColor* c) { self->_contentView->setBackgroundColor(c); }

void checkStep(SEL cmd, float v) {
  if (!(v >= 0)) ks::raise(KSInvalidArgumentException, "%s: step %g is negative", sel_getName(cmd), static_cast<double>(v));
}
float verticalLineScroll(KSScrollView* self, SEL) { return self->_verticalLineScroll; }
void setLineScroll(KSScrollView* self, SEL _cmd, float v) {
  checkStep(_cmd, v);
  self->_verticalLineScroll = self->_horizontalLineScroll = v;
}
float verticalPageScroll(KSScrollView* self, SEL) { return self->_verticalPageScroll; }
void setPageScroll(KSScrollView* self, SEL _cmd, float v) {
  checkStep(_cmd, v);
  self->_verticalPageScroll = self->_horizontalPageScroll = v;
}

void tile(KSScrollView* self, SEL) {
  float b = borderWidth(self->_borderType);
  KSRect inside = KSInsetRect(self->_bounds, b, b);
  if (inside.size.width < 0) inside.size.width = 0;
  if (inside.size.height < 0) inside.size.height = 0;
  float right = self->_hasVertical ? kScroller : 0, bottom = self->_hasHorizontal ? kScroller : 0;
  if (right > inside.size.width) right = inside.size.width;
  KSView* header = headerOf(self->_contentView->documentView());
  float top = 0;
  if (header) {
    if (!self->_headerClipView) {
      self->_headerClipView = ks::as<KSClipView>(KSClipView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0)));
      self->addSubview(self->_headerClipView);
    }
    if (self->_headerClipView->documentView() != header) self->_headerClipView->setDocumentView(header);
    top = header->frame().size.height;
  } else if (self->_headerClipView) {
    self->_headerClipView->setDocumentView(nil);
  }
  float contentHeight = inside.size.height - top - bottom;
  if (contentHeight < 0) contentHeight = 0;
  float width = inside.size.width - right;
  if (self->_headerClipView) self->_headerClipView->setFrame(KSMakeRect(inside.origin.x, inside.origin.y, width, top));
  self->_contentView->setFrame(KSMakeRect(inside.origin.x, inside.origin.y + top, width, contentHeight));
  if (self->_hasVertical)
    self->_verticalScroller->setFrame(
        KSMakeRect(inside.origin.x + width, inside.origin.y, right, inside.size.height - bottom));
  if (self->_hasHorizontal)
    self->_horizontalScroller->setFrame(KSMakeRect(inside.origin.x, inside.origin.y + inside.size.height - bottom,
                                                   width, bottom));
  self->reflectScrolledClipView(self->_contentView);
  self->setNeedsDisplay(YES);
}

void resizeSubviewsWithOldSize(KSScrollView* self, SEL, KSSize) { self->tile(); }

// How far into the document (from its top or left) the view shows, and
// the room it may move: along y when vertical.
void place(KSClipView* clip, bool vertical, float* into, float* room, float* proportion) {
  KSRect d = clip->documentRect(), b = clip->_bounds;
  float document = vertical ? d.size.height : d.size.width;
  float shown = vertical ? b.size.height : b.size.width;
  bool fromEnd = vertical && !clip->isFlipped();
  *into = vertical ? (fromEnd ? d.origin.y + d.size.height - (b.origin.y + b.size.height) : b.origin.y - d.origin.y)
                   : b.origin.x - d.origin.x;
  *room = document - shown;
  *proportion = document > 0 ? shown / document : 1;
}

void reflect(KSScrollView* self, SEL, KSClipView* clip) {
  if (clip != self->_contentView) return;
  for (bool vertical : {true, false}) {
    KSScroller* s = vertical ? self->_verticalScroller : self->_horizontalScroller;
    if (!s) continue;
    float into, room, proportion;
    place(clip, vertical, &into, &room, &proportion);
    s->setFloatValue_knobProportion(room > 0 ? into / room : 0, room > 0 ? proportion : 1);
  }
  if (self->_headerClipView) {
    KSRect hb = self->_headerClipView->_bounds;
    if (hb.origin.x != clip->_bounds.origin.x) self->_headerClipView->scrollToPoint(KSMakePoint(clip->_bounds.origin.x, hb.origin.y));
  }
}

// Moves the clip view so it shows the document into points from its top
// (or left).
void scrollInto(KSScrollView* self, bool vertical, float into) {
  KSClipView* clip = self->_contentView;
  KSRect d = clip->documentRect(), b = clip->_bounds;
  KSPoint to = b.origin;
  if (!vertical) to.x = d.origin.x + into;
  else if (clip->isFlipped()) to.y = d.origin.y + into;
  else to.y = d.origin.y + d.size.height - into - b.size.height;
  clip->scrollToPoint(to);
}

void scrollerMoved(KSScrollView* self, SEL, KSScroller* s) {
  bool vertical = s == self->_verticalScroller;
  float into, room, proportion;
  place(self->_contentView, vertical, &into, &room, &proportion);
  if (room <= 0) return;
  KSSize shown = self->_contentView->_bounds.size;
  float line = vertical ? self->_verticalLineScroll : self->_horizontalLineScroll;
  float page = (vertical ? shown.height : shown.width) - (vertical ? self->_verticalPageScroll : self->_horizontalPageScroll);
  if (page < line) page = line;
  switch (s->hitPart()) {
    case KSScrollerKnob: into = std::round(s->floatValue() * room); break;
    case KSScrollerDecrementLine: into -= line; break;
    case KSScrollerIncrementLine: into += line; break;
    case KSScrollerDecrementPage: into -= page; break;
    case KSScrollerIncrementPage: into += page; break;
    default: return;
  }
  scrollInto(self, vertical, into);
}

void drawRect(KSScrollView* self, SEL, KSRect) {
  KSRect r = self->_bounds;
  gw::drawBorder(r, self->_borderType, KSColor::class_()->grayColor());
  if (self->_hasVertical && self->_hasHorizontal) {
    // The corner the two scrollers leave.
    float b = borderWidth(self->_borderType);
    KSColor::class_()->controlColor()->set();
    KSRectFill(KSMakeRect(r.size.width - b - kScroller, r.size.height - b - kScroller, kScroller, kScroller));
  }
}

}  // namespace

KS_CLASS_DEFINITION(KSScrollView, KSView);
KS_REGISTER_CLASS(KSScrollView,
                  {
                      ks::method<initWithFrame>("initWithFrame:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<yes>("isFlipped"),
                      ks::method<contentView>("contentView"),
                      ks::method<documentView>("documentView"),
                      ks::method<setDocumentView>("setDocumentView:"),
                      ks::method<documentVisibleRect>("documentVisibleRect"),
                      ks::method<contentSize>("contentSize"),
                      ks::method<hasVertical>("hasVerticalScroller"),
                      ks::method<setHasVertical>("setHasVerticalScroller:"),
                      ks::method<hasHorizontal>("hasHorizontalScroller"),
                      ks::method<setHasHorizontal>("setHasHorizontalScroller:"),
                      ks::method<verticalScroller>("verticalScroller"),
                      ks::method<horizontalScroller>("horizontalScroller"),
                      ks::method<borderType>("borderType"),
                      ks::method<setBorderType>("setBorderType:"),
                      ks::method<backgroundColor>("backgroundColor"),
                      ks::method<setBackgroundColor>("setBackgroundColor:"),
                      ks::method<verticalLineScroll>("verticalLineScroll"),
                      ks::method<setLineScroll>("setLineScroll:"),
                      ks::method<verticalPageScroll>("verticalPageScroll"),
                      ks::method<setPageScroll>("setPageScroll:"),
                      ks::method<tile>("tile"),
                      ks::method<resizeSubviewsWithOldSize>("resizeSubviewsWithOldSize:"),
                      ks::method<reflect>("reflectScrolledClipView:"),
                      ks::method<scrollerMoved>("scrollerMoved:"),
                      ks::method<drawRect>("drawRect:"),
                  },
                  {
                      ks::method<contentForFrame>("contentSizeForFrameSize:hasHorizontalScroller:hasVerticalScroller:borderType:"),
                      ks::method<frameForContent>("frameSizeForContentSize:hasHorizontalScroller:hasVerticalScroller:borderType:"),
                  });
