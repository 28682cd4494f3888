// The methods of KSButtonCell. The state is the value, so the value forms
// of KSCell are replaced by the state's; the title is kept apart from the
// value. A bordered button's face is the control colour, grey while
// pressed (and while on, for the push-on-push-off and on-off types), in a
// black frame; switches and radio buttons draw a 12-point box or circle
// at the left of their frame with the title 4 points after it.
#include "platform/glasswork/KSButtonCell.h"

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSStringDrawing.h"
#include "platform/glasswork/KSView.h"

namespace {

constexpr float kMark = 12;  // the side of a switch's box, a radio button's circle

void assignCopy(KSString** slot, KSString* value, SEL cmd) {
  if (!value) ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(cmd));
  KSString* copy = ks::as<KSString>(value->copy());
  KSRelease(*slot);
  *slot = copy;
}

void touched(KSCell* self) {
  if (KSView* v = self->_controlView) v->setNeedsDisplay(YES);
}

bool marks(int type) { return type == KSSwitchButton || type == KSRadioButton; }
bool changesState(int type) {
  return type == KSPushOnPushOffButton || type == KSToggleButton || type == KSSwitchButton ||
         type == KSRadioButton || type == KSOnOffButton;
}

id initTextCell(KSButtonCell* self, SEL _cmd, KSString* title) {
  self = ks::sendSuper<KSButtonCell*>(&KSButtonCell::_obrt_class, self, _cmd, ks::str<"">());
  if (!self) return nil;
  self->_title = ks::as<KSString>((title ? title : ks::str<"">())->copy());
  self->_alternateTitle = ks::str<"">()->retain();
  self->_keyEquivalent = ks::str<"">()->retain();
  self->setButtonType(KSMomentaryPushInButton);
  return self;
}

id initImageCell(KSButtonCell* self, SEL, KSImage* image) {
  self = ks::as<KSButtonCell>(self->initTextCell(ks::str<"">()));
  if (!self) return nil;
  self->setImage(image);
  self->_imagePosition = KSImageOnly;
  return self;
}

void dealloc(KSButtonCell* self, SEL _cmd) {
  KSRelease(self->_title);
  KSRelease(self->_alternateTitle);
  KSRelease(self->_alternateImage);
  KSRelease(self->_keyEquivalent);
  ks::sendSuper<void>(&KSButtonCell::_obrt_class, self, _cmd);
}

// ---- Type, titles, images.

int buttonType(KSButtonCell* self, SEL) { return self->_buttonType; }
void setButtonType(KSButtonCell* self, SEL _cmd, int type) {
  if (type < KSMomentaryLightButton || type > KSMomentaryPushInButton)
    ks::raise(KSInvalidArgumentException, "%s: no button type %d", sel_getName(_cmd), type);
  self->_buttonType = type;
  self->_bordered = marks(type) ? NO : YES;
  self->_alignment = marks(type) ? KSLeftTextAlignment : KSCenterTextAlignment;
  if (!changesState(type)) self->_state = KSOffState;
  touched(self);
}

KSString* title(KSButtonCell* self, SEL) { return self->_title; }
void setTitle(KSButtonCell* self, SEL _cmd, KSString* t) {
  assignCopy(&self->_title, t, _cmd);
  touched(self);
}
KSString* alternateTitle(KSButtonCell* self, SEL) { return self->_alternateTitle; }
void setAlternateTitle(KSButtonCell* self, SEL _cmd, KSString* t) {
  assignCopy(&self->_alternateTitle, t, _cmd);
  touched(self);
}
id alternateImage(KSButtonCell* self, SEL) { return self->_alternateImage; }
void setAlternateImage(KSButtonCell* self, SEL, KSImage* image) {
  KSRetain(image);
  KSRelease(self->_alternateImage);
  self->_alternateImage = image;
  touched(self);
}
int imagePosition(KSButtonCell* self, SEL) { return self->_imagePosition; }
void setImagePosition(KSButtonCell* self, SEL _cmd, int p) {
  if (p < KSNoImage || p > KSImageOverlaps)
    ks::raise(KSInvalidArgumentException, "%s: no image position %d", sel_getName(_cmd), p);
  self->_imagePosition = p;
  touched(self);
}
KSString* keyEquivalent(KSButtonCell* self, SEL) { return self->_keyEquivalent; }
void setKeyEquivalent(KSButtonCell* self, SEL, KSString* k) {
  KSString* copy = ks::as<KSString>((k ? k : ks::str<"">())->copy());
  KSRelease(self->_keyEquivalent);
  self->_keyEquivalent = copy;
}
uint32_t keyMask(KSButtonCell* self, SEL) { return self->_keyEquivalentModifierMask; }
void setKeyMask(KSButtonCell* self, SEL, uint32_t m) { self->_keyEquivalentModifierMask = m; }

// Shows the alternate title: a toggle while on, a momentary change while pressed.
bool showsAlternate(KSButtonCell* self) {
  return (self->_buttonType == KSToggleButton && self->_state == KSOnState) ||
         (self->_buttonType == KSMomentaryChangeButton && self->_highlighted);
}
KSString* shownTitle(KSButtonCell* self, SEL) {
  return showsAlternate(self) && self->_alternateTitle->length() ? self->_alternateTitle : self->_title;
}
id shownImage(KSButtonCell* self, SEL) {
  return showsAlternate(self) && self->_alternateImage ? self->_alternateImage : self->_image;
}

// ---- The state is the value.

id objectValue(KSButtonCell* self, SEL) { return KSNumber::class_()->numberWithInt(self->_state); }
void setObjectValue(KSButtonCell* self, SEL, id value) {
  SEL intValue = ks::sel<"intValue">();
  self->setState(value && ks::rootFace(value)->respondsToSelector(intValue) ? ks::send<int>(value, intValue) : 0);
  touched(self);
}
KSString* stringValue(KSButtonCell* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"%d">(), self->_state);
}
void setStringValue(KSButtonCell* self, SEL _cmd, KSString* s) {
  if (!s) ks::raise(KSInvalidArgumentException, "%s: nil string", sel_getName(_cmd));
  self->setState(s->intValue());
  touched(self);
}
int intValue(KSButtonCell* self, SEL) { return self->_state; }
float floatValue(KSButtonCell* self, SEL) { return static_cast<float>(self->_state); }
double doubleValue(KSButtonCell* self, SEL) { return self->_state; }
void setIntValue(KSButtonCell* self, SEL, int v) {
  self->setState(v);
  touched(self);
}
void setFloatValue(KSButtonCell* self, SEL, float v) { self->setIntValue(static_cast<int>(v)); }
void setDoubleValue(KSButtonCell* self, SEL, double v) { self->setIntValue(static_cast<int>(v)); }

// A momentary button keeps its state; a radio button turns on and stays.
int nextState(KSButtonCell* self, SEL _cmd) {
  if (!changesState(self->_buttonType)) return self->_state;
  if (self->_buttonType == KSRadioButton) return KSOnState;
  return ks::sendSuper<int>(&KSButtonCell::_obrt_class, self, _cmd);
}

BOOL trackMouse(KSButtonCell* self, SEL _cmd, KSEvent* e, KSRect frame, KSView* view, BOOL untilUp) {
  BOOL up = ks::sendSuper<BOOL>(&KSButtonCell::_obrt_class, self, _cmd, e, frame, view, untilUp);
  if (up) self->setNextState();
  return up;
}

void performClick(KSButtonCell* self, SEL _cmd, id sender) {
  if (!self->_enabled) return;
  self->setNextState();
  ks::sendSuper<void>(&KSButtonCell::_obrt_class, self, _cmd, sender);
}

// ---- Geometry.

KSDictionary* attributes(KSButtonCell* self) {
  KSColor* colour = self->_enabled ? KSColor::class_()->controlTextColor() : KSColor::class_()->grayColor();
  return gw::textAttributesOf(self, colour);
}

KSSize titleSize(KSButtonCell* self) {
  KSString* t = self->shownTitle();
  return t->length() && self->_imagePosition != KSImageOnly ? gw::sizeOfString(t, attributes(self))
                                                           : KSMakeSize(0, 0);
}

KSSize imageSize(KSButtonCell* self) {
  KSImage* i = self->shownImage();
  return i && self->_imagePosition != KSNoImage ? i->size() : KSMakeSize(0, 0);
}

KSSize cellSize(KSButtonCell* self, SEL) {
  KSSize t = titleSize(self), i = imageSize(self);
  float w, h;
  switch (self->_imagePosition) {
    case KSImageLeft:
    case KSImageRight: w = t.width + i.width + (t.width > 0 && i.width > 0 ? 4 : 0), h = t.height > i.height ? t.height : i.height; break;
    case KSImageAbove:
    case KSImageBelow: w = t.width > i.width ? t.width : i.width, h = t.height + i.height; break;
    default: w = t.width > i.width ? t.width : i.width, h = t.height > i.height ? t.height : i.height;
  }
  if (marks(self->_buttonType)) return KSMakeSize(kMark + 4 + w, h > kMark ? h : kMark);
  float b = self->_bezeled ? 2 : self->_bordered ? 1 : 0;
  return KSMakeSize(w + 2 * b + 12, h + 2 * b + 6);
}

KSRect markRect(KSRect frame) {
  return KSMakeRect(frame.origin.x + 1, frame.origin.y + (frame.size.height - kMark) / 2, kMark, kMark);
}

KSRect content(KSButtonCell* self, KSRect frame) {
  if (marks(self->_buttonType)) {
    float skip = kMark + 4;
    return KSMakeRect(frame.origin.x + skip, frame.origin.y, frame.size.width > skip ? frame.size.width - skip : 0,
                      frame.size.height);
  }
  return self->drawingRectForBounds(frame);
}

// The title's and the image's parts of the content, by the image position;
// in a flipped view "above" is the smaller y.
void split(KSButtonCell* self, KSRect frame, KSView* view, KSRect* title, KSRect* image) {
  KSRect c = content(self, frame);
  *title = c;
  *image = c;
  KSSize i = imageSize(self);
  bool flipped = view && view->isFlipped();
  switch (self->_imagePosition) {
    case KSImageLeft:
      image->size.width = i.width;
      title->origin.x += i.width + 4, title->size.width -= i.width + 4;
      break;
    case KSImageRight:
      image->origin.x += c.size.width - i.width, image->size.width = i.width;
      title->size.width -= i.width + 4;
      break;
    case KSImageAbove:
    case KSImageBelow: {
      bool imageLow = (self->_imagePosition == KSImageBelow) != flipped;
      image->size.height = i.height;
      title->size.height -= i.height;
      if (imageLow)
        title->origin.y += i.height;
      else
        image->origin.y += c.size.height - i.height;
      break;
    }
    default: break;
  }
  if (title->size.width < 0) title->size.width = 0;
  if (title->size.height < 0) title->size.height = 0;
}

KSRect titleRect(KSButtonCell* self, SEL, KSRect frame) {
  KSRect t, i;
  split(self, frame, self->_controlView, &t, &i);
  return t;
}
KSRect imageRect(KSButtonCell* self, SEL, KSRect frame) {
  KSRect t, i;
  split(self, frame, self->_controlView, &t, &i);
  return i;
}

// ---- Drawing.

bool pressed(KSButtonCell* self) {
  return self->_highlighted || (self->_state == KSOnState && (self->_buttonType == KSPushOnPushOffButton ||
                                                               self->_buttonType == KSOnOffButton));
}

void drawMark(KSButtonCell* self, KSRect frame) {
  KSRect box = markRect(frame);
  KSColor* ink = self->_enabled ? KSColor::class_()->blackColor() : KSColor::class_()->grayColor();
  if (self->_buttonType == KSSwitchButton) {
    KSColor::class_()->whiteColor()->set();
    KSRectFill(box);
    ink->set();
    KSFrameRect(box);
    if (self->_state == KSOnState) KSRectFill(KSInsetRect(box, 3, 3));
    if (self->_state == KSMixedState) KSRectFill(KSMakeRect(box.origin.x + 3, box.origin.y + 5, kMark - 6, 2));
    return;
  }
  float cx = box.origin.x + kMark / 2, cy = box.origin.y + kMark / 2;
  KSColor::class_()->whiteColor()->set();
  PSnewpath();
  PSarc(cx, cy, kMark / 2 - 0.5f, 0, 360);
  PSfill();
  ink->set();
  PSnewpath();
  PSarc(cx, cy, kMark / 2 - 0.5f, 0, 360);
  PSstroke();
  if (self->_state != KSOffState) {
    PSnewpath();
    PSarc(cx, cy, 3, 0, 360);
    PSfill();
  }
}

void drawWithFrame(KSButtonCell* self, SEL, KSRect frame, KSView* view) {
  if (!marks(self->_buttonType) && (self->_bordered || self->_bezeled)) {
    (pressed(self) ? KSColor::class_()->lightGrayColor() : KSColor::class_()->controlColor())->set();
    KSRectFill(frame);
    KSColor::class_()->blackColor()->set();
    KSFrameRect(frame);
    if (self->_bezeled) {
      KSColor::class_()->whiteColor()->set();
      KSFrameRect(KSInsetRect(frame, 1, 1));
    }
  }
  self->drawInteriorWithFrame_inView(frame, view);
}

void drawInterior(KSButtonCell* self, SEL, KSRect frame, KSView* view) {
  if (marks(self->_buttonType)) drawMark(self, frame);
  KSRect t, i;
  split(self, frame, view, &t, &i);
  KSImage* image = self->shownImage();
  if (image && self->_imagePosition != KSNoImage) gw::drawImageCentred(image, i, view);
  if (self->_imagePosition != KSImageOnly)
    gw::drawAligned(self->shownTitle(), KSInsetRect(t, marks(self->_buttonType) ? 0 : 2, 0), attributes(self),
                    self->_alignment);
}

id copyWithZone(KSButtonCell* self, SEL _cmd, KSZone* zone) {
  KSButtonCell* copy = ks::as<KSButtonCell>(ks::sendSuper<id>(&KSButtonCell::_obrt_class, self, _cmd, zone));
  KSRetain(copy->_title);
  KSRetain(copy->_alternateTitle);
  KSRetain(copy->_alternateImage);
  KSRetain(copy->_keyEquivalent);
  return copy;
}

KSString* description(KSButtonCell* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"<%s \"%@\" type %d state %d>">(), class_getName(self->isa),
                                              self->_title, self->_buttonType, self->_state);
}

}  // namespace

KS_CLASS_DEFINITION(KSButtonCell, KSActionCell);
KS_REGISTER_CLASS(KSButtonCell, {
                                    ks::method<initTextCell>("initTextCell:"),
                                    ks::method<initImageCell>("initImageCell:"),
                                    ks::method<dealloc>("dealloc"),
                                    ks::method<buttonType>("buttonType"),
                                    ks::method<setButtonType>("setButtonType:"),
                                    ks::method<title>("title"),
                                    ks::method<setTitle>("setTitle:"),
                                    ks::method<alternateTitle>("alternateTitle"),
                                    ks::method<setAlternateTitle>("setAlternateTitle:"),
                                    ks::method<alternateImage>("alternateImage"),
                                    ks::method<setAlternateImage>("setAlternateImage:"),
                                    ks::method<imagePosition>("imagePosition"),
                                    ks::method<setImagePosition>("setImagePosition:"),
                                    ks::method<keyEquivalent>("keyEquivalent"),
                                    ks::method<setKeyEquivalent>("setKeyEquivalent:"),
                                    ks::method<keyMask>("keyEquivalentModifierMask"),
                                    ks::method<setKeyMask>("setKeyEquivalentModifierMask:"),
                                    ks::method<shownTitle>("shownTitle"),
                                    ks::method<shownImage>("shownImage"),
                                    ks::method<objectValue>("objectValue"),
                                    ks::method<setObjectValue>("setObjectValue:"),
                                    ks::method<stringValue>("stringValue"),
                                    ks::method<setStringValue>("setStringValue:"),
                                    ks::method<intValue>("intValue"),
                                    ks::method<setIntValue>("setIntValue:"),
                                    ks::method<floatValue>("floatValue"),
                                    ks::method<setFloatValue>("setFloatValue:"),
                                    ks::method<doubleValue>("doubleValue"),
                                    ks::method<setDoubleValue>("setDoubleValue:"),
                                    ks::method<nextState>("nextState"),
                                    ks::method<trackMouse>("trackMouse:inRect:ofView:untilMouseUp:"),
                                    ks::method<performClick>("performClick:"),
                                    ks::method<cellSize>("cellSize"),
                                    ks::method<titleRect>("titleRectForBounds:"),
                                    ks::method<imageRect>("imageRectForBounds:"),
                                    ks::method<drawWithFrame>("drawWithFrame:inView:"),
                                    ks::method<drawInterior>("drawInteriorWithFrame:inView:"),
                                    ks::method<copyWithZone>("copyWithZone:"),
                                    ks::method<description>("description"),
                                });
