// The methods of KSTextFieldCell and KSSecureTextFieldCell. The background,
// when drawn, fills the frame inside the border; the text is drawn in the
// cell's text colour (grey when disabled).
#include "platform/glasswork/KSTextFieldCell.h"

#include <vector>

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSStringDrawing.h"
#include "platform/glasswork/KSText.h"

namespace {

void touched(KSCell* self) {
  if (KSView* v = self->_controlView) v->setNeedsDisplay(YES);
}

void assignColour(KSColor** slot, KSColor* c, SEL cmd) {
  if (!c) ks::raise(KSInvalidArgumentException, "%s: nil colour", sel_getName(cmd));
  KSRetain(c);
  KSRelease(*slot);
  *slot = c;
}

id initTextCell(KSTextFieldCell* self, SEL _cmd, KSString* text) {
  self = ks::sendSuper<KSTextFieldCell*>(&KSTextFieldCell::_obrt_class, self, _cmd, text);
  if (!self) return nil;
  self->_textColor = KSColor::class_()->controlTextColor()->retain();
  self->_backgroundColor = KSColor::class_()->textBackgroundColor()->retain();
  return self;
}

void dealloc(KSTextFieldCell* self, SEL _cmd) {
  KSRelease(self->_textColor);
  KSRelease(self->_backgroundColor);
  ks::sendSuper<void>(&KSTextFieldCell::_obrt_class, self, _cmd);
}

id textColor(KSTextFieldCell* self, SEL) { return self->_textColor; }
void setTextColor(KSTextFieldCell* self, SEL _cmd, KSColor* c) {
  assignColour(&self->_textColor, c, _cmd);
  touched(self);
}
id backgroundColor(KSTextFieldCell* self, SEL) { return self->_backgroundColor; }
void setBackgroundColor(KSTextFieldCell* self, SEL _cmd, KSColor* c) {
  assignColour(&self->_backgroundColor, c, _cmd);
  touched(self);
}
BOOL drawsBackground(KSTextFieldCell* self, SEL) { return self->_drawsBackground; }
void setDrawsBackground(KSTextFieldCell* self, SEL, BOOL flag) {
  self->_drawsBackground = flag ? YES : NO;
  touched(self);
}

id copyWithZone(KSTextFieldCell* self, SEL _cmd, KSZone* zone) {
  KSTextFieldCell* copy = ks::as<KSTextFieldCell>(ks::sendSuper<id>(&KSTextFieldCell::_obrt_class, self, _cmd, zone));
  KSRetain(copy->_textColor);
  KSRetain(copy->_backgroundColor);
  return copy;
}

KSString* shownString(KSTextFieldCell* self, SEL) { return self->stringValue(); }

void drawWithFrame(KSTextFieldCell* self, SEL _cmd, KSRect frame, KSView* view) {
  if (self->_drawsBackground) {
    self->_backgroundColor->set();
    KSRectFill(self->drawingRectForBounds(frame));
  }
  ks::sendSuper<void>(&KSTextFieldCell::_obrt_class, self, _cmd, frame, view);
}

void drawInterior(KSTextFieldCell* self, SEL, KSRect frame, KSView*) {
  KSColor* colour = self->_enabled ? self->_textColor : KSColor::class_()->grayColor();
  gw::drawAligned(self->shownString(), self->titleRectForBounds(frame), gw::textAttributesOf(self, colour),
                  self->_alignment);
}

// ---- The secure kind.

KSString* bullets(uint32_t count) {
  std::vector<unichar> dots(count, 0x2022);
  return KSString::class_()->stringWithCharacters_length(dots.data(), count);
}

KSString* secureShown(KSSecureTextFieldCell* self, SEL) { return bullets(self->stringValue()->length()); }

void secureEdit(KSSecureTextFieldCell* self, SEL _cmd, KSRect frame, KSView* view, KSText* editor, id delegate,
                KSEvent* e) {
  ks::sendSuper<void>(&KSSecureTextFieldCell::_obrt_class, self, _cmd, frame, view, editor, delegate, e);
  if (editor) editor->_echosBullets = YES;
}

void secureSelect(KSSecureTextFieldCell* self, SEL _cmd, KSRect frame, KSView* view, KSText* editor, id delegate,
                  int start, int length) {
  ks::sendSuper<void>(&KSSecureTextFieldCell::_obrt_class, self, _cmd, frame, view, editor, delegate, start, length);
  if (editor) editor->_echosBullets = YES;
}

}  // namespace

KS_CLASS_DEFINITION(KSTextFieldCell, KSActionCell);
KS_REGISTER_CLASS(KSTextFieldCell, {
                                       ks::method<initTextCell>("initTextCell:"),
                                       ks::method<dealloc>("dealloc"),
                                       ks::method<textColor>("textColor"),
                                       ks::method<setTextColor>("setTextColor:"),
                                       ks::method<backgroundColor>("backgroundColor"),
                                       ks::method<setBackgroundColor>("setBackgroundColor:"),
                                       ks::method<drawsBackground>("drawsBackground"),
                                       ks::method<setDrawsBackground>("setDrawsBackground:"),
                                       ks::method<shownString>("shownString"),
                                       ks::method<copyWithZone>("copyWithZone:"),
                                       ks::method<drawWithFrame>("drawWithFrame:inView:"),
                                       ks::method<drawInterior>("drawInteriorWithFrame:inView:"),
                                   });

KS_CLASS_DEFINITION(KSSecureTextFieldCell, KSTextFieldCell);
KS_REGISTER_CLASS(KSSecureTextFieldCell, {
                                             ks::method<secureShown>("shownString"),
                                             ks::method<secureEdit>("editWithFrame:inView:editor:delegate:event:"),
                                             ks::method<secureSelect>(
                                                 "selectWithFrame:inView:editor:delegate:start:length:"),
                                         });
