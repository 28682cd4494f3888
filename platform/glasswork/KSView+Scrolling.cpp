// KSView's scrolling: a view inside a clip view's document moves the clip
// view. Each operation finds the nearest ancestor that is a KSClipView and
// works in that clip view's coordinates, where its bounds are what shows.
#include <algorithm>

#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSView.h"

namespace {

KSClipView* enclosingClip(KSView* self) {
  for (KSView* v = self->_superview; v; v = v->_superview)
    if (KSClipView* clip = ks::asIfInstance<KSClipView>(v)) return clip;
  return nil;
}

id enclosingScrollView(KSView* self, SEL) {
  for (KSView* v = self->_superview; v; v = v->_superview)
    if (KSScrollView* scroll = ks::asIfInstance<KSScrollView>(v)) return scroll;
  return nil;
}

void scrollPoint(KSView* self, SEL, KSPoint p) {
  if (KSClipView* clip = enclosingClip(self)) clip->scrollToPoint(clip->convertPoint_fromView(p, self));
}

// One axis: the least move of a window [at, at + shown) that covers
// [start, start + length), its start first when it cannot cover all.
float least(float at, float shown, float start, float length) {
  if (length >= shown || start < at) return start;
  if (start + length > at + shown) return start + length - shown;
  return at;
}

BOOL scrollRectToVisible(KSView* self, SEL, KSRect rect) {
  KSClipView* clip = enclosingClip(self);
  if (!clip) return NO;
  KSRect r = clip->convertRect_fromView(rect, self), b = clip->_bounds;
  KSPoint to = KSMakePoint(least(b.origin.x, b.size.width, r.origin.x, r.size.width),
                           least(b.origin.y, b.size.height, r.origin.y, r.size.height));
  if (to.x == b.origin.x && to.y == b.origin.y) return NO;
  clip->scrollToPoint(to);
  return clip->_bounds.origin.x != b.origin.x || clip->_bounds.origin.y != b.origin.y ? YES : NO;
}

BOOL autoscroll(KSView* self, SEL, KSEvent* e) {
  KSClipView* clip = enclosingClip(self);
  return clip ? clip->autoscroll(e) : NO;
}

}  // namespace

KS_REGISTER_CATEGORY(KSView, Scrolling,
                     {
                         ks::method<enclosingScrollView>("enclosingScrollView"),
                         ks::method<scrollPoint>("scrollPoint:"),
                         ks::method<scrollRectToVisible>("scrollRectToVisible:"),
                         ks::method<autoscroll>("autoscroll:"),
                     });
