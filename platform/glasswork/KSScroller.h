// KSScroller, the bar beside a scrolled view: an arrow at each end (the
// decrement arrow at the top or left), and between them the slot with the
// knob, whose place along the slot is the value (0 the top or left, 1 the
// bottom or right) and whose length is the proportion of the document in
// view. A press on an arrow or in the slot sets hitPart and sends the
// action once; a press on the knob drags it, sending the action at each
// move. A scroller whose knob fills the slot (proportion 1) is disabled.
#pragma once

#include "platform/glasswork/KSControl.h"

// What a press reached, in hitPart.
enum : int {
  KSScrollerNoPart = 0,
  KSScrollerDecrementPage = 1,
  KSScrollerKnob = 2,
  KSScrollerIncrementPage = 3,
  KSScrollerDecrementLine = 4,
  KSScrollerIncrementLine = 5,
  KSScrollerKnobSlot = 6,
};

struct KSScroller : KSControl {
  template <class Self>
  struct Meta : KSControl::Meta<Self> {
    // The breadth of a scroller, 16.
    float scrollerWidth() { return ks::send<float>(this, ks::sel<"scrollerWidth">()); }
  };
  KS_CLASS_FACE(KSScroller)

  float _value;
  float _proportion;
  int _hitPart;
  id _scrollerTarget;  // not retained
  SEL _scrollerAction;

  BOOL isVertical() { return ks::send<BOOL>(this, ks::sel<"isVertical">()); }
  float knobProportion() { return ks::send<float>(this, ks::sel<"knobProportion">()); }
  // Both clamped to 0...1 (NaN reads 0).
  void setFloatValue_knobProportion(float value, float proportion) {
    ks::send<void>(this, ks::sel<"setFloatValue:knobProportion:">(), value, proportion);
  }
  int hitPart() { return ks::send<int>(this, ks::sel<"hitPart">()); }
  // The part under point (the scroller's coordinates).
  int testPart(KSPoint point) { return ks::send<int>(this, ks::sel<"testPart:">(), point); }
  // The part's rectangle in the scroller's coordinates; empty when the
  // scroller is too short to show it.
  KSRect rectForPart(int part) { return ks::send<KSRect>(this, ks::sel<"rectForPart:">(), part); }
};
