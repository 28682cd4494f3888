// KSTextView, the text object shown in a scroll view: rich text laid out
// in lines to its width (through pango, with the alignment), the
// selection drawn behind it and the caret while it is first responder.
// After each change it grows (or shrinks) to its text, never below its
// clip view's height, and scrolls the caret into view. A press puts the
// caret at the character nearest it. It is flipped, not a field editor:
// return and tab are text.
#pragma once

#include "platform/glasswork/KSText.h"

struct KSTextView : KSText {
  KS_CLASS_FACE(KSTextView)

  // The caret's rectangle before index, in the view's coordinates.
  KSRect caretRectForIndex(uint32_t index) {
    return ks::send<KSRect>(this, ks::sel<"caretRectForIndex:">(), index);
  }
  // The index of the character boundary nearest point.
  uint32_t characterIndexForPoint(KSPoint p) {
    return ks::send<uint32_t>(this, ks::sel<"characterIndexForPoint:">(), p);
  }
};
