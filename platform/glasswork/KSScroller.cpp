// The methods of KSScroller. Along the axis (y down: a scroller is flipped)
// the decrement arrow takes the first breadth, the increment arrow the
// last, and the slot the rest; the knob is at least kMinKnob long and runs
// over the slot's length less its own, its start at value times that.
#include "platform/glasswork/KSScroller.h"

#include <cmath>

#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSWindow.h"

namespace {

constexpr float kWidth = 16;
constexpr float kMinKnob = 10;

float clamp01(float v) { return std::isnan(v) ? 0 : v < 0 ? 0 : v > 1 ? 1 : v; }

bool vertical(KSScroller* self) {
  KSRect b = self->_bounds;
  return b.size.height >= b.size.width;
}
float lengthOf(KSScroller* self) { return vertical(self) ? self->_bounds.size.height : self->_bounds.size.width; }
float breadthOf(KSScroller* self) { return vertical(self) ? self->_bounds.size.width : self->_bounds.size.height; }
// A span along the axis as a rectangle of the whole breadth.
KSRect span(KSScroller* self, float at, float length) {
  KSRect b = self->_bounds;
  if (length < 0) length = 0;
  return vertical(self) ? KSMakeRect(b.origin.x, b.origin.y + at, b.size.width, length)
                        : KSMakeRect(b.origin.x + at, b.origin.y, length, b.size.height);
}

// The slot's start and length and the knob's, along the axis.
struct Layout {
  float arrow, slotStart, slotLength, knobStart, knobLength;
};
Layout layout(KSScroller* self) {
  Layout l{};
  float length = lengthOf(self);
  l.arrow = breadthOf(self);
  if (2 * l.arrow > length) l.arrow = 0;  // too short for arrows: all slot
  l.slotStart = l.arrow;
  l.slotLength = length - 2 * l.arrow;
  l.knobLength = std::round(self->_proportion * l.slotLength);
  if (l.knobLength < kMinKnob) l.knobLength = kMinKnob;
  if (l.knobLength > l.slotLength) l.knobLength = l.slotLength;
  l.knobStart = l.slotStart + std::round(self->_value * (l.slotLength - l.knobLength));
  return l;
}

id initWithFrame(KSScroller* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSScroller*>(&KSScroller::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_proportion = 1;
  return self;
}

float scrollerWidth(Class, SEL) { return kWidth; }
BOOL yes(KSScroller*, SEL) { return YES; }
BOOL isVertical(KSScroller* self, SEL) { return vertical(self) ? YES : NO; }
float floatValue(KSScroller* self, SEL) { return self->_value; }
double doubleValue(KSScroller* self, SEL) { return self->_value; }
void setFloatValue(KSScroller* self, SEL, float v) {
  self->_value = clamp01(v);
  self->setNeedsDisplay(YES);
}
float knobProportion(KSScroller* self, SEL) { return self->_proportion; }
void setValueAndProportion(KSScroller* self, SEL, float v, float p) {
  self->_value = clamp01(v);
  self->_proportion = clamp01(p);
  self->setNeedsDisplay(YES);
}
int hitPart(KSScroller* self, SEL) { return self->_hitPart; }
BOOL isEnabled(KSScroller* self, SEL) { return self->_proportion < 1 ? YES : NO; }
id target(KSScroller* self, SEL) { return self->_scrollerTarget; }
void setTarget(KSScroller* self, SEL, id t) { self->_scrollerTarget = t; }
SEL action(KSScroller* self, SEL) { return self->_scrollerAction; }
void setAction(KSScroller* self, SEL, SEL a) { self->_scrollerAction = a; }

KSRect rectForPart(KSScroller* self, SEL, int part) {
  Layout l = layout(self);
  float length = lengthOf(self);
  switch (part) {
    case KSScrollerDecrementLine: return span(self, 0, l.arrow);
    case KSScrollerIncrementLine: return span(self, length - l.arrow, l.arrow);
    case KSScrollerKnobSlot: return span(self, l.slotStart, l.slotLength);
    case KSScrollerKnob: return self->_proportion < 1 ? span(self, l.knobStart, l.knobLength) : KSMakeRect(0, 0, 0, 0);
    case KSScrollerDecrementPage: return span(self, l.slotStart, l.knobStart - l.slotStart);
    case KSScrollerIncrementPage:
      return span(self, l.knobStart + l.knobLength, l.slotStart + l.slotLength - l.knobStart - l.knobLength);
    default: return KSMakeRect(0, 0, 0, 0);
  }
}

int testPart(KSScroller* self, SEL, KSPoint p) {
  if (!KSMouseInRect(p, self->_bounds, YES)) return KSScrollerNoPart;
  for (int part : {KSScrollerDecrementLine, KSScrollerIncrementLine, KSScrollerKnob, KSScrollerDecrementPage,
                   KSScrollerIncrementPage})
    if (KSMouseInRect(p, self->rectForPart(part), YES)) return part;
  return KSScrollerNoPart;
}

// The value that puts the knob's grabbed point at along.
float valueAt(KSScroller* self, float along, float grab) {
  Layout l = layout(self);
  float room = l.slotLength - l.knobLength;
  return room > 0 ? clamp01((along - grab - l.slotStart) / room) : 0;
}

float alongOf(KSScroller* self, KSEvent* e) {
  KSPoint p = self->convertPoint_fromView(e->locationInWindow(), nil);
  return vertical(self) ? p.y : p.x;
}

void mouseDown(KSScroller* self, SEL, KSEvent* e) {
  if (self->_proportion >= 1) return;
  self->retain()->autorelease();
  int part = self->testPart(self->convertPoint_fromView(e->locationInWindow(), nil));
  if (part == KSScrollerNoPart) return;
  self->_hitPart = part;
  if (part != KSScrollerKnob) {
    self->sendAction_to(self->_scrollerAction, self->_scrollerTarget);
  } else {
    float grab = alongOf(self, e) - layout(self).knobStart;
    for (;;) {
      KSEvent* next = self->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
      float v = valueAt(self, alongOf(self, next), grab);
      if (v != self->_value) {
        self->setFloatValue(v);
        self->sendAction_to(self->_scrollerAction, self->_scrollerTarget);
      }
      if (next->type() == KSLeftMouseUp) break;
    }
  }
  if (part != KSScrollerKnob) {
    // The rest of the press: wait for its release so it reaches no view.
    for (;;) {
      KSEvent* next = self->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
      if (next->type() == KSLeftMouseUp) break;
    }
  }
  self->_hitPart = KSScrollerNoPart;
}

void drawArrow(KSScroller* self, KSRect r, bool decrement) {
  if (KSIsEmptyRect(r)) return;
  KSColor::class_()->controlColor()->set();
  KSRectFill(r);
  KSColor::class_()->darkGrayColor()->set();
  KSFrameRect(r);
  KSColor::class_()->controlTextColor()->set();
  float cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2, s = r.size.width / 4;
  // y grows downward here (the scroller is flipped), so up is -y.
  if (vertical(self)) {
    float d = decrement ? -s : s;
    PSmoveto(cx - s, cy - d / 2);
    PSlineto(cx + s, cy - d / 2);
    PSlineto(cx, cy + d / 2);
  } else {
    float d = decrement ? -s : s;
    PSmoveto(cx - d / 2, cy - s);
    PSlineto(cx - d / 2, cy + s);
    PSlineto(cx + d / 2, cy);
  }
  PSclosepath();
  PSfill();
}

void drawRect(KSScroller* self, SEL, KSRect) {
  KSColor::class_()->lightGrayColor()->set();
  KSRectFill(self->_bounds);
  drawArrow(self, self->rectForPart(KSScrollerDecrementLine), true);
  drawArrow(self, self->rectForPart(KSScrollerIncrementLine), false);
  KSRect knob = self->rectForPart(KSScrollerKnob);
  if (KSIsEmptyRect(knob)) return;
  KSColor::class_()->controlColor()->set();
  KSRectFill(knob);
  KSColor::class_()->darkGrayColor()->set();
  KSFrameRect(knob);
}

}  // namespace

KS_CLASS_DEFINITION(KSScroller, KSControl);
KS_REGISTER_CLASS(KSScroller,
                  {
                      ks::method<initWithFrame>("initWithFrame:"),
                      ks::method<yes>("isFlipped"),
                      ks::method<isVertical>("isVertical"),
                      ks::method<floatValue>("floatValue"),
                      ks::method<doubleValue>("doubleValue"),
                      ks::method<setFloatValue>("setFloatValue:"),
                      ks::method<knobProportion>("knobProportion"),
                      ks::method<setValueAndProportion>("setFloatValue:knobProportion:"),
                      ks::method<hitPart>("hitPart"),
                      ks::method<isEnabled>("isEnabled"),
                      ks::method<target>("target"),
                      ks::method<setTarget>("setTarget:"),
                      ks::method<action>("action"),
                      ks::method<setAction>("setAction:"),
                      ks::method<rectForPart>("rectForPart:"),
                      ks::method<testPart>("testPart:"),
                      ks::method<mouseDown>("mouseDown:"),
                      ks::method<drawRect>("drawRect:"),
                  },
                  {
                      ks::method<scrollerWidth>("scrollerWidth"),
                  });
