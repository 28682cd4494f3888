// The methods of KSClipView. The document view's frame changes reach the
// clip view as KSViewFrameDidChangeNotification (it observes its document
// view), so a document that grows or shrinks is scrolled back inside and
// the scroll view's scrollers follow.
#include "platform/glasswork/KSClipView.h"

#include <algorithm>

#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSGraphics.h"

namespace {

KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }

void reflect(KSClipView* self) {
  KSView* s = self->_superview;
  SEL r = ks::sel<"reflectScrolledClipView:">();
  if (s && ks::rootFace(s)->respondsToSelector(r)) ks::send<void>(s, r, self);
}

id initWithFrame(KSClipView* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSClipView*>(&KSClipView::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_backgroundColor = KSColor::class_()->controlBackgroundColor()->retain();
  return self;
}

void dealloc(KSClipView* self, SEL _cmd) {
  center()->removeObserver(self);
  KSRelease(self->_documentView);
  KSRelease(self->_backgroundColor);
  ks::sendSuper<void>(&KSClipView::_obrt_class, self, _cmd);
}

id documentView(KSClipView* self, SEL) { return self->_documentView; }

void setDocumentView(KSClipView* self, SEL, KSView* view) {
  if (view == self->_documentView) return;
  if (self->_documentView) {
    center()->removeObserver_name_object(self, KSViewFrameDidChangeNotification, self->_documentView);
    if (self->_documentView->_superview == self) self->_documentView->removeFromSuperview();
    KSRelease(self->_documentView);
  }
  self->_documentView = KSRetain(view);
  if (view) {
    self->addSubview(view);
    center()->addObserver_selector_name_object(self, ks::sel<"documentFrameDidChange:">(),
                                               KSViewFrameDidChangeNotification, view);
    KSRect d = self->documentRect();
    self->scrollToPoint(KSMakePoint(d.origin.x, view->isFlipped() ? d.origin.y : d.origin.y + d.size.height));
  } else {
    self->setBoundsOrigin(KSMakePoint(0, 0));
  }
  reflect(self);
  self->setNeedsDisplay(YES);
}

BOOL isFlipped(KSClipView* self, SEL) { return self->_documentView ? self->_documentView->isFlipped() : NO; }

KSRect documentRect(KSClipView* self, SEL) {
  return self->_documentView ? self->_documentView->frame() : KSMakeRect(0, 0, 0, 0);
}

KSRect documentVisibleRect(KSClipView* self, SEL) {
  if (!self->_documentView) return KSMakeRect(0, 0, 0, 0);
  return self->_documentView->convertRect_fromView(self->_bounds, self);
}

// One axis: start within [low, low + document - shown], or, for a document
// shorter than what shows, at keep.
float within(float at, float low, float document, float shown, float keep) {
  if (document <= shown) return keep;
  return std::min(std::max(at, low), low + document - shown);
}

KSPoint constrainScrollPoint(KSClipView* self, SEL, KSPoint p) {
  KSRect d = self->documentRect(), b = self->_bounds;
  bool flipped = self->_documentView && self->_documentView->isFlipped();
  // A short document shows its top: its start when flipped, else its end.
  float topY = flipped ? d.origin.y : d.origin.y + d.size.height - b.size.height;
  return KSMakePoint(within(p.x, d.origin.x, d.size.width, b.size.width, d.origin.x),
                     within(p.y, d.origin.y, d.size.height, b.size.height, topY));
}

void scrollToPoint(KSClipView* self, SEL, KSPoint p) {
  KSPoint to = self->constrainScrollPoint(p);
  if (to.x != self->_bounds.origin.x || to.y != self->_bounds.origin.y) {
    self->setBoundsOrigin(to);
    self->setNeedsDisplay(YES);
  }
  reflect(self);
}

void documentFrameDidChange(KSClipView* self, SEL, KSNotification*) { self->scrollToPoint(self->_bounds.origin); }

void resizeSubviewsWithOldSize(KSClipView* self, SEL, KSSize) { self->scrollToPoint(self->_bounds.origin); }

BOOL autoscroll(KSClipView* self, SEL, KSEvent* e) {
  KSPoint p = self->convertPoint_fromView(e->locationInWindow(), nil);
  KSRect b = self->_bounds;
  auto overshoot = [](float at, float start, float length) {
    return at < start ? at - start : at > start + length ? at - start - length : 0.0f;
  };
  float dx = overshoot(p.x, b.origin.x, b.size.width), dy = overshoot(p.y, b.origin.y, b.size.height);
  if (!dx && !dy) return NO;
  KSPoint before = b.origin;
  self->scrollToPoint(KSMakePoint(before.x + dx, before.y + dy));
  return self->_bounds.origin.x != before.x || self->_bounds.origin.y != before.y ? YES : NO;
}

id backgroundColor(KSClipView* self, SEL) { return self->_backgroundColor; }
void setBackgroundColor(KSClipView* self, SEL, KSColor* c) {
  KSRetain(c);
  KSRelease(self->_backgroundColor);
  self->_backgroundColor = c;
  self->setNeedsDisplay(YES);
}

void drawRect(KSClipView* self, SEL, KSRect rect) {
  if (!self->_backgroundColor) return;
  // An opaque document that covers the rectangle paints all of it itself.
  KSView* d = self->_documentView;
  if (d && d->isOpaque() && KSContainsRect(d->frame(), rect)) return;
  self->_backgroundColor->set();
  KSRectFill(rect);
}

}  // namespace

KS_CLASS_DEFINITION(KSClipView, KSView);
KS_REGISTER_CLASS(KSClipView, {
                                  ks::method<initWithFrame>("initWithFrame:"),
                                  ks::method<dealloc>("dealloc"),
                                  ks::method<documentView>("documentView"),
                                  ks::method<setDocumentView>("setDocumentView:"),
                                  ks::method<isFlipped>("isFlipped"),
                                  ks::method<documentRect>("documentRect"),
                                  ks::method<documentVisibleRect>("documentVisibleRect"),
                                  ks::method<constrainScrollPoint>("constrainScrollPoint:"),
                                  ks::method<scrollToPoint>("scrollToPoint:"),
                                  ks::method<documentFrameDidChange>("documentFrameDidChange:"),
                                  ks::method<resizeSubviewsWithOldSize>("resizeSubviewsWithOldSize:"),
                                  ks::method<autoscroll>("autoscroll:"),
                                  ks::method<backgroundColor>("backgroundColor"),
                                  ks::method<setBackgroundColor>("setBackgroundColor:"),
                                  ks::method<drawRect>("drawRect:"),
                              });
