// The methods of KSTextView. Layout runs over the whole text each time it
// is asked (the text object's storage is the one truth); the view's width
// is the layout's width and its height the text's, at least the clip
// view's, so a scroll view shows the text whole.
#include "platform/glasswork/KSTextView.h"

#include <algorithm>

#include "keelson/text/KSAttributedString.h"
#include "platform/glasswork/GWNibReading.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSStringDrawing.h"
#include "platform/glasswork/KSWindow.h"

namespace {

constexpr float kInset = 2;  // between the view's edges and the text

float layoutWidth(KSTextView* self) { return std::max(0.0f, self->_bounds.size.width - 2 * kInset); }

id initWithFrame(KSTextView* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSTextView*>(&KSTextView::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_richText = YES;
  return self;
}

KSRect caretRect(KSTextView* self, SEL, uint32_t index) {
  KSRect r = gw::caretRectOfText(self->_storage, layoutWidth(self), self->_alignment, index);
  if (r.size.height <= 0) r.size.height = self->_font->defaultLineHeightForFont();
  r.origin.x += kInset;
  r.origin.y += kInset;
  return r;
}

uint32_t indexAt(KSTextView* self, SEL, KSPoint p) {
  return gw::indexOfTextAtPoint(self->_storage, layoutWidth(self), self->_alignment,
                                KSMakePoint(p.x - kInset, p.y - kInset));
}

void sizeToFit(KSTextView* self, SEL) {
  // gw-nibc measures nothing: the view is sized when its file is loaded.
  if (gw::nib::layoutDeferred()) return;
  float height = gw::sizeOfText(self->_storage, layoutWidth(self), self->_alignment).height + 2 * kInset;
  height = std::max(height, self->_font->defaultLineHeightForFont() + 2 * kInset);
  if (KSClipView* clip = ks::asIfInstance<KSClipView>(self->_superview)) height = std::max(height, clip->bounds().size.height);
  if (height != self->_frame.size.height) self->setFrameSize(KSMakeSize(self->_frame.size.width, height));
}

void scrollRangeToVisible(KSTextView* self, SEL, KSRange r) {
  if (gw::nib::layoutDeferred()) return;
  uint32_t end = r.location + r.length;
  KSRect caret = self->caretRectForIndex(end);
  self->scrollRectToVisible(KSInsetRect(caret, -1, -1));
}

void mouseDown(KSTextView* self, SEL, KSEvent* e) {
  KSWindow* w = self->window();
  if (w && w->_firstResponder != self && !w->makeFirstResponder(self)) return;
  uint32_t at = self->characterIndexForPoint(self->convertPoint_fromView(e->locationInWindow(), nil));
  self->setSelectedRange(KSMakeRange(at, 0));
}

void drawRect(KSTextView* self, SEL, KSRect rect) {
  KSColor::class_()->textBackgroundColor()->set();
  KSRectFill(rect);
  KSRange s = self->_selection;
  float width = self->_bounds.size.width;
  if (s.length) {
    // From the start's caret to the end's, line by line.
    KSRect a = self->caretRectForIndex(s.location), b = self->caretRectForIndex(s.location + s.length);
    KSColor::class_()->selectedTextBackgroundColor()->set();
    if (a.origin.y == b.origin.y) {
      KSRectFill(KSMakeRect(a.origin.x, a.origin.y, b.origin.x - a.origin.x, a.size.height));
    } else {
      KSRectFill(KSMakeRect(a.origin.x, a.origin.y, width - kInset - a.origin.x, a.size.height));
      float middle = a.origin.y + a.size.height;
      if (b.origin.y > middle) KSRectFill(KSMakeRect(kInset, middle, width - 2 * kInset, b.origin.y - middle));
      KSRectFill(KSMakeRect(kInset, b.origin.y, b.origin.x - kInset, b.size.height));
    }
  }
  gw::drawText(self->_storage, KSMakeRect(kInset, kInset, layoutWidth(self), self->_bounds.size.height - 2 * kInset),
               self->_alignment);
  KSWindow* w = self->window();
  if (!s.length && w && w->_firstResponder == self) {
    KSColor::class_()->blackColor()->set();
    KSRectFill(self->caretRectForIndex(s.location));
  }
}

}  // namespace

KS_CLASS_DEFINITION(KSTextView, KSText);
KS_REGISTER_CLASS(KSTextView, {
                                  ks::method<initWithFrame>("initWithFrame:"),
                                  ks::method<caretRect>("caretRectForIndex:"),
                                  ks::method<indexAt>("characterIndexForPoint:"),
                                  ks::method<sizeToFit>("sizeToFit"),
                                  ks::method<scrollRangeToVisible>("scrollRangeToVisible:"),
                                  ks::method<mouseDown>("mouseDown:"),
                                  ks::method<drawRect>("drawRect:"),
                              });
