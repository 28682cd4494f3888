// The methods of KSSplitView. Along the axis (x when vertical, y down
// otherwise) subview i runs from start(i) to end(i); divider i is the
// thickness after subview i. Moving a divider changes only the two
// subviews beside it, so the others keep their places.
#include "platform/glasswork/KSSplitView.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSWindow.h"

namespace {

constexpr float kThickness = 6;

int countOf(KSSplitView* self) { return static_cast<int>(self->subviews()->count()); }
KSView* sub(KSSplitView* self, int i) { return ks::as<KSView>(self->subviews()->objectAtIndex(static_cast<uint32_t>(i))); }
float start(KSSplitView* self, int i) {
  KSRect f = sub(self, i)->frame();
  return self->_vertical ? f.origin.x : f.origin.y;
}
float length(KSSplitView* self, int i) {
  KSRect f = sub(self, i)->frame();
  return self->_vertical ? f.size.width : f.size.height;
}
void place(KSSplitView* self, int i, float at, float size) {
  KSRect b = self->bounds();
  sub(self, i)->setFrame(self->_vertical ? KSMakeRect(at, 0, size, b.size.height) : KSMakeRect(0, at, b.size.width, size));
}

BOOL yes(KSSplitView*, SEL) { return YES; }
BOOL isVertical(KSSplitView* self, SEL) { return self->_vertical; }
void setVertical(KSSplitView* self, SEL, BOOL f) {
  self->_vertical = f ? YES : NO;
  self->adjustSubviews();
}
id delegate(KSSplitView* self, SEL) { return self->_delegate; }
void setDelegate(KSSplitView* self, SEL, id d) { self->_delegate = d; }
float thickness(KSSplitView*, SEL) { return kThickness; }

void adjust(KSSplitView* self, SEL) {
  int n = countOf(self);
  if (!n) return;
  KSRect b = self->bounds();
  float total = (self->_vertical ? b.size.width : b.size.height) - (n - 1) * kThickness;
  if (total < 0) total = 0;
  float old = 0;
  std::vector<float> sizes(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) old += sizes[static_cast<size_t>(i)] = length(self, i);
  float at = 0;
  for (int i = 0; i < n; i++) {
    float size = old > 0 ? sizes[static_cast<size_t>(i)] / old * total : total / n;
    place(self, i, at, size);
    at += size + kThickness;
  }
  self->setNeedsDisplay(YES);
}

float ask(KSSplitView* self, const char* selector, float value, int index) {
  SEL s = sel_registerName(selector);
  if (self->_delegate && ks::rootFace(self->_delegate)->respondsToSelector(s))
    return ks::send<float>(self->_delegate, s, self, value, index);
  return value;
}

void setPosition(KSSplitView* self, SEL _cmd, float position, int index) {
  int n = countOf(self);
  if (index < 0 || index >= n - 1)
    ks::raise(KSRangeException, "%s: no divider %d of %d", sel_getName(_cmd), index, n > 0 ? n - 1 : 0);
  float low = start(self, index);
  float high = start(self, index + 1) + length(self, index + 1) - kThickness;
  float lo = ask(self, "splitView:constrainMinCoordinate:ofSubviewAt:", low, index);
  float hi = ask(self, "splitView:constrainMaxCoordinate:ofSubviewAt:", high, index);
  float end = high + kThickness;
  // The delegate narrows the range, never widens it past the neighbours.
  if (lo < low) lo = low;
  if (hi > high) hi = high;
  float p = ask(self, "splitView:constrainSplitPosition:ofSubviewAt:", position, index);
  if (p > hi) p = hi;
  if (p < lo) p = lo;
  place(self, index, low, p - low);
  place(self, index + 1, p + kThickness, end - p - kThickness);
  self->setNeedsDisplay(YES);
}

float along(KSSplitView* self, KSPoint p) { return self->_vertical ? p.x : p.y; }

void mouseDown(KSSplitView* self, SEL, KSEvent* e) {
  float at = along(self, self->convertPoint_fromView(e->locationInWindow(), nil));
  int divider = -1;
  for (int i = 0, n = countOf(self); i + 1 < n; i++) {
    float d = start(self, i) + length(self, i);
    if (at >= d && at < d + kThickness) divider = i;
  }
  if (divider < 0) return;
  float grab = at - (start(self, divider) + length(self, divider));
  for (;;) {
    KSEvent* next = self->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
    self->setPosition_ofDividerAtIndex(along(self, self->convertPoint_fromView(next->locationInWindow(), nil)) - grab,
                                       divider);
    if (next->type() == KSLeftMouseUp) break;
  }
}

void drawRect(KSSplitView* self, SEL, KSRect) {
  KSColor::class_()->controlColor()->set();
  KSRect b = self->bounds();
  for (int i = 0, n = countOf(self); i + 1 < n; i++) {
    float d = start(self, i) + length(self, i);
    KSRectFill(self->_vertical ? KSMakeRect(d, 0, kThickness, b.size.height) : KSMakeRect(0, d, b.size.width, kThickness));
  }
}

}  // namespace

KS_CLASS_DEFINITION(KSSplitView, KSView);
KS_REGISTER_CLASS(KSSplitView, {
                                   ks::method<yes>("isFlipped"),
                                   ks::method<isVertical>("isVertical"),
                                   ks::method<setVertical>("setVertical:"),
                                   ks::method<delegate>("delegate"),
                                   ks::method<setDelegate>("setDelegate:"),
                                   ks::method<thickness>("dividerThickness"),
                                   ks::method<adjust>("adjustSubviews"),
                                   ks::method<setPosition>("setPosition:ofDividerAtIndex:"),
                                   ks::method<mouseDown>("mouseDown:"),
                                   ks::method<drawRect>("drawRect:"),
                               });
