// The methods of KSCell and KSActionCell. A cell's one value is its object
// value (retained); every other form is read from it or written into it,
// through the formatter where there is one, so a control's stringValue and
// intValue never disagree. The border takes 1 point (bordered) or 2
// (bezeled) of each side; the title is inset 2 more points across.
#include "platform/glasswork/KSCell.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSStringDrawing.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"

namespace gw {

KSDictionary* textAttributesOf(KSCell* cell, id color) {
  return KSDictionary::class_()->dictionaryWithObjectsAndKeys(cell->font(), ks::str<"KSFont">(), color,
                                                              ks::str<"KSColor">());
}

}  // namespace gw

namespace {

void assign(id* slot, id value) {
  if (*slot == value) return;
  KSRetain(value);
  KSRelease(*slot);
  *slot = value;
}

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

float inset(KSCell* self) { return self->_bezeled ? 2 : self->_bordered ? 1 : 0; }

// ---- Life.

id initTextCell(KSCell* self, SEL, KSString* text) {
  self = ks::sendSuper<KSCell*>(&KSCell::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_type = KSTextCellType;
  self->_enabled = YES;
  self->_font = KSFont::class_()->systemFontOfSize(0)->retain();
  self->setStringValue(text ? text : ks::str<"">());
  return self;
}

id initImageCell(KSCell* self, SEL, KSImage* image) {
  self = ks::sendSuper<KSCell*>(&KSCell::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_type = KSImageCellType;
  self->_enabled = YES;
  self->_font = KSFont::class_()->systemFontOfSize(0)->retain();
  self->setImage(image);
  return self;
}

id init(KSCell* self, SEL) { return self->initTextCell(ks::str<"">()); }

void dealloc(KSCell* self, SEL _cmd) {
  KSRelease(self->_objectValue);
  KSRelease(self->_formatter);
  KSRelease(self->_font);
  KSRelease(self->_image);
  KSRelease(self->_representedObject);
  ks::sendSuper<void>(&KSCell::_obrt_class, self, _cmd);
}

// ---- Kind and state.

int type(KSCell* self, SEL) { return self->_type; }
void setType(KSCell* self, SEL _cmd, int type) {
  if (type < KSNullCellType || type > KSImageCellType) ks::raise(KSInvalidArgumentException, "%s: no cell type %d", sel_getName(_cmd), type);
  self->_type = type;
}
int state(KSCell* self, SEL) { return self->_state; }
void setState(KSCell* self, SEL, int state) {
  self->_state = state == KSOffState ? KSOffState : state == KSMixedState && self->_allowsMixedState ? KSMixedState : KSOnState;
}
BOOL allowsMixedState(KSCell* self, SEL) { return self->_allowsMixedState; }
void setAllowsMixedState(KSCell* self, SEL, BOOL flag) {
  self->_allowsMixedState = flag;
  if (!flag && self->_state == KSMixedState) self->_state = KSOnState;
}
int nextState(KSCell* self, SEL) {
  if (self->_state == KSOffState) return self->_allowsMixedState ? KSMixedState : KSOnState;
  if (self->_state == KSMixedState) return KSOnState;
  return KSOffState;
}
void setNextState(KSCell* self, SEL) { self->setState(self->nextState()); }

// ---- The value.

id objectValue(KSCell* self, SEL) { return self->_objectValue; }

void setObjectValue(KSCell* self, SEL, id value) {
  id copy = ks::asIfInstance<KSString>(value) ? ks::rootFace(value)->copy() : KSRetain(value);
  KSRelease(self->_objectValue);
  self->_objectValue = copy;
  if (KSView* v = self->_controlView) v->setNeedsDisplay(YES);
}

KSString* stringValue(KSCell* self, SEL) {
  id v = self->_objectValue;
  if (!v) return ks::str<"">();
  if (self->_formatter)
    if (KSString* s = self->_formatter->stringForObjectValue(v)) return s;
  if (KSString* s = ks::asIfInstance<KSString>(v)) return s;
  return ks::rootFace(v)->description();
}

void setStringValue(KSCell* self, SEL _cmd, KSString* string) {
  if (!string) ks::raise(KSInvalidArgumentException, "%s: nil string", sel_getName(_cmd));
  id value = string;
  if (self->_formatter) {
    id read = nil;
    if (self->_formatter->getObjectValue_forString_errorDescription(&read, string, nullptr)) value = read;
  }
  self->setObjectValue(value);
}

template <class T>
T numberOf(KSCell* self, const char* selector) {
  id v = self->_objectValue;
  SEL s = sel_registerName(selector);
  if (answers(v, s)) return ks::send<T>(v, s);
  return 0;
}

int intValue(KSCell* self, SEL) { return numberOf<int>(self, "intValue"); }
float floatValue(KSCell* self, SEL) { return numberOf<float>(self, "floatValue"); }
double doubleValue(KSCell* self, SEL) { return numberOf<double>(self, "doubleValue"); }
void setIntValue(KSCell* self, SEL, int v) { self->setObjectValue(KSNumber::class_()->numberWithInt(v)); }
void setFloatValue(KSCell* self, SEL, float v) { self->setObjectValue(KSNumber::class_()->numberWithFloat(v)); }
void setDoubleValue(KSCell* self, SEL, double v) { self->setObjectValue(KSNumber::class_()->numberWithDouble(v)); }

id formatter(KSCell* self, SEL) { return self->_formatter; }
void setFormatter(KSCell* self, SEL, KSFormatter* f) {
  assign(reinterpret_cast<id*>(&self->_formatter), f);
  if (KSView* v = self->_controlView) v->setNeedsDisplay(YES);
}
KSString* title(KSCell* self, SEL) { return self->stringValue(); }
void setTitle(KSCell* self, SEL, KSString* title) { self->setStringValue(title); }
id image(KSCell* self, SEL) { return self->_image; }
void setImage(KSCell* self, SEL, KSImage* image) {
  assign(reinterpret_cast<id*>(&self->_image), image);
  if (KSView* v = self->_controlView) v->setNeedsDisplay(YES);
}

// ---- Looks and flags.

id font(KSCell* self, SEL) { return self->_font; }
void setFont(KSCell* self, SEL _cmd, KSFont* font) {
  if (!font) ks::raise(KSInvalidArgumentException, "%s: nil font", sel_getName(_cmd));
  assign(reinterpret_cast<id*>(&self->_font), font);
}
int alignment(KSCell* self, SEL) { return self->_alignment; }
void setAlignment(KSCell* self, SEL _cmd, int a) {
  if (a < KSLeftTextAlignment || a > KSCenterTextAlignment)
    ks::raise(KSInvalidArgumentException, "%s: no alignment %d (0 left, 1 right, 2 centre)", sel_getName(_cmd), a);
  self->_alignment = a;
}

template <BOOL KSCell::*field>
BOOL flag(KSCell* self, SEL) {
  return self->*field;
}
template <BOOL KSCell::*field>
void setFlag(KSCell* self, SEL, BOOL value) {
  self->*field = value ? YES : NO;
  if (KSView* v = self->_controlView) v->setNeedsDisplay(YES);
}

// An editable cell is selectable; one that is not selectable is not editable.
void setEditable(KSCell* self, SEL, BOOL flag) {
  self->_editable = flag ? YES : NO;
  if (flag) self->_selectable = YES;
}
void setSelectable(KSCell* self, SEL, BOOL flag) {
  self->_selectable = flag ? YES : NO;
  if (!flag) self->_editable = NO;
}

int noTag(KSCell*, SEL) { return -1; }
id noTarget(KSCell*, SEL) { return nil; }
SEL noAction(KSCell*, SEL) { return nullptr; }
void ignoreTag(KSCell*, SEL, int) {}
void ignoreObject(KSCell*, SEL, id) {}
void ignoreAction(KSCell*, SEL, SEL) {}

id representedObject(KSCell* self, SEL) { return self->_representedObject; }
void setRepresentedObject(KSCell* self, SEL, id object) { assign(&self->_representedObject, object); }
id controlView(KSCell* self, SEL) { return self->_controlView; }
void setControlView(KSCell* self, SEL, KSView* view) { self->_controlView = view; }

// ---- Geometry.

KSSize contentSize(KSCell* self) {
  switch (self->_type) {
    case KSTextCellType: {
      KSSize s = gw::sizeOfString(self->title(), gw::textAttributesOf(self, nil));
      return KSMakeSize(s.width + 4, s.height);
    }
    case KSImageCellType: return self->_image ? self->_image->size() : KSMakeSize(0, 0);
    default: return KSMakeSize(0, 0);
  }
}

KSSize cellSize(KSCell* self, SEL) {
  KSSize s = contentSize(self);
  float b = 2 * inset(self);
  return KSMakeSize(s.width + b, s.height + b);
}

KSRect drawingRect(KSCell* self, SEL, KSRect r) {
  float i = inset(self);
  return KSInsetRect(r, i, i);
}

KSRect titleRect(KSCell* self, SEL, KSRect r) { return KSInsetRect(self->drawingRectForBounds(r), 2, 0); }
KSRect imageRect(KSCell* self, SEL, KSRect r) { return self->drawingRectForBounds(r); }

}  // namespace

namespace gw {

// Draws text on one line inside rect, aligned across and centred up and
// down; the same arithmetic serves flipped views (the point is the top
// left) and the others (the bottom left).
void drawAligned(KSString* text, KSRect rect, KSDictionary* attributes, int alignment) {
  drawAlignedString(text, rect, attributes, alignment);
}

// Composites image centred in rect, upright whatever the view's flipping.
void drawImageCentred(KSImage* image, KSRect rect, KSView* view) {
  KSSize s = image->size();
  float x = rect.origin.x + (rect.size.width - s.width) / 2;
  float y = rect.origin.y + (rect.size.height - s.height) / 2;
  if (view && view->isFlipped()) y += s.height;
  image->compositeToPoint_operation(KSMakePoint(x, y), 2);
}

}  // namespace gw

namespace {

// ---- Drawing.

void drawWithFrame(KSCell* self, SEL, KSRect frame, KSView* view) {
  if (self->_bezeled) {
    KSColor::class_()->darkGrayColor()->set();
    KSFrameRect(frame);
    KSColor::class_()->lightGrayColor()->set();
    KSFrameRect(KSInsetRect(frame, 1, 1));
  } else if (self->_bordered) {
    KSColor::class_()->blackColor()->set();
    KSFrameRect(frame);
  }
  self->drawInteriorWithFrame_inView(frame, view);
}

void drawInterior(KSCell* self, SEL, KSRect frame, KSView* view) {
  if (self->_type == KSTextCellType) {
    KSColor* colour = self->_enabled ? KSColor::class_()->controlTextColor() : KSColor::class_()->grayColor();
    gw::drawAligned(self->title(), self->titleRectForBounds(frame), gw::textAttributesOf(self, colour),
                    self->_alignment);
  } else if (self->_type == KSImageCellType && self->_image) {
    gw::drawImageCentred(self->_image, self->imageRectForBounds(frame), view);
  }
}

void highlight(KSCell* self, SEL, BOOL flag, KSRect, KSView* view) {
  if ((self->_highlighted ? YES : NO) == (flag ? YES : NO)) return;
  self->_highlighted = flag ? YES : NO;
  if (view) view->setNeedsDisplay(YES);
}

// ---- Tracking.

BOOL yesAt(KSCell*, SEL, KSPoint, KSView*) { return YES; }
BOOL yesFromTo(KSCell*, SEL, KSPoint, KSPoint, KSView*) { return YES; }
void stopTracking(KSCell*, SEL, KSPoint, KSPoint, KSView*, BOOL) {}

void sendActionOf(KSCell* self, id sender) {
  if (!self->action()) return;
  KSApp->sendAction_to_from(self->action(), self->target(), sender ? sender : static_cast<id>(self));
}

BOOL trackMouse(KSCell* self, SEL, KSEvent* event, KSRect frame, KSView* view, BOOL untilUp) {
  if (!event || !view || !view->window())
    ks::raise(KSInvalidArgumentException, "trackMouse:inRect:ofView:untilMouseUp: needs an event and a view in a window");
  KSPoint last = view->convertPoint_fromView(event->locationInWindow(), nil);
  BOOL inside = view->mouse_inRect(last, frame);
  BOOL tracking = self->startTrackingAt_inView(last, view);
  self->highlight_withFrame_inView(inside, frame, view);
  if (inside && self->_continuous) sendActionOf(self, view);
  for (;;) {
    KSEvent* next = view->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
    KSPoint p = view->convertPoint_fromView(next->locationInWindow(), nil);
    inside = view->mouse_inRect(p, frame);
    if (next->type() == KSLeftMouseUp) {
      self->stopTracking_at_inView_mouseIsUp(last, p, view, inside);
      self->highlight_withFrame_inView(NO, frame, view);
      return inside;
    }
    if (!inside && !untilUp) {
      self->stopTracking_at_inView_mouseIsUp(last, p, view, NO);
      self->highlight_withFrame_inView(NO, frame, view);
      return NO;
    }
    self->highlight_withFrame_inView(inside, frame, view);
    if (tracking) tracking = self->continueTracking_at_inView(last, p, view);
    if (inside && self->_continuous) sendActionOf(self, view);
    last = p;
  }
}

void performClick(KSCell* self, SEL, id sender) {
  if (!self->_enabled) return;
  KSView* view = self->_controlView;
  sendActionOf(self, view ? static_cast<id>(view) : sender);
}

// ---- Editing.

void checkEditing(SEL cmd, KSView* view, KSText* editor) {
  if (!view || !editor) ks::raise(KSInvalidArgumentException, "%s: needs a view and an editor", sel_getName(cmd));
}

KSString* editingString(KSCell* self) {
  if (self->_formatter && self->_objectValue)
    if (KSString* s = self->_formatter->editingStringForObjectValue(self->_objectValue)) return s;
  return self->stringValue();
}

void startEditing(KSCell* self, KSRect frame, KSView* view, KSText* editor, id delegate) {
  editor->setFieldEditor(YES);
  editor->setEditable(self->_editable);
  editor->setFont(self->_font);
  editor->setString(editingString(self));
  editor->setFrame(self->titleRectForBounds(frame));
  editor->setDelegate(delegate);
  view->addSubview(editor);
  if (KSWindow* w = view->window()) w->makeFirstResponder(editor);
}

void editWithFrame(KSCell* self, SEL _cmd, KSRect frame, KSView* view, KSText* editor, id delegate, KSEvent*) {
  checkEditing(_cmd, view, editor);
  if (self->_type != KSTextCellType || !self->_selectable) return;
  startEditing(self, frame, view, editor, delegate);
}

void selectWithFrame(KSCell* self, SEL _cmd, KSRect frame, KSView* view, KSText* editor, id delegate, int start,
                     int length) {
  checkEditing(_cmd, view, editor);
  if (self->_type != KSTextCellType || !self->_selectable) return;
  startEditing(self, frame, view, editor, delegate);
  editor->setSelectedRange(KSMakeRange(static_cast<uint32_t>(start < 0 ? 0 : start),
                                       static_cast<uint32_t>(length < 0 ? 0 : length)));
}

// The delegate goes first, so that leaving the window asks the editor
// nothing more.
void endEditing(KSCell*, SEL, KSText* editor) {
  if (!editor) return;
  editor->setDelegate(nil);
  editor->removeFromSuperview();
}

// A copy shares the values (retained once more) and belongs to no view.
id copyWithZone(KSCell* self, SEL, KSZone* zone) {
  KSCell* copy = ks::as<KSCell>(KSCopyObject(self, 0, zone));
  KSRetain(copy->_objectValue);
  KSRetain(copy->_formatter);
  KSRetain(copy->_font);
  KSRetain(copy->_image);
  KSRetain(copy->_representedObject);
  copy->_controlView = nil;
  return copy;
}

KSString* description(KSCell* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"<%s \"%@\">">(), class_getName(self->isa), self->title());
}

// ---- KSActionCell.

int tag(KSActionCell* self, SEL) { return self->_tag; }
void setTag(KSActionCell* self, SEL, int tag) { self->_tag = tag; }
id target(KSActionCell* self, SEL) { return self->_target; }
void setTarget(KSActionCell* self, SEL, id target) { self->_target = target; }
SEL action(KSActionCell* self, SEL) { return self->_action; }
void setAction(KSActionCell* self, SEL, SEL action) { self->_action = action; }
id actionCellInit(KSActionCell* self, SEL _cmd, id content) {
  self = ks::sendSuper<KSActionCell*>(&KSActionCell::_obrt_class, self, _cmd, content);
  if (self) self->_tag = 0;
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(KSCell, KSObject);
KS_REGISTER_CLASS(KSCell, {
                              ks::method<init>("init"),
                              ks::method<initTextCell>("initTextCell:"),
                              ks::method<initImageCell>("initImageCell:"),
                              ks::method<dealloc>("dealloc"),
                              ks::method<type>("type"),
                              ks::method<setType>("setType:"),
                              ks::method<state>("state"),
                              ks::method<setState>("setState:"),
                              ks::method<allowsMixedState>("allowsMixedState"),
                              ks::method<setAllowsMixedState>("setAllowsMixedState:"),
                              ks::method<nextState>("nextState"),
                              ks::method<setNextState>("setNextState"),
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
                              ks::method<formatter>("formatter"),
                              ks::method<setFormatter>("setFormatter:"),
                              ks::method<title>("title"),
                              ks::method<setTitle>("setTitle:"),
                              ks::method<image>("image"),
                              ks::method<setImage>("setImage:"),
                              ks::method<font>("font"),
                              ks::method<setFont>("setFont:"),
                              ks::method<alignment>("alignment"),
                              ks::method<setAlignment>("setAlignment:"),
                              ks::method<flag<&KSCell::_enabled>>("isEnabled"),
                              ks::method<setFlag<&KSCell::_enabled>>("setEnabled:"),
                              ks::method<flag<&KSCell::_editable>>("isEditable"),
                              ks::method<setEditable>("setEditable:"),
                              ks::method<flag<&KSCell::_selectable>>("isSelectable"),
                              ks::method<setSelectable>("setSelectable:"),
                              ks::method<flag<&KSCell::_scrollable>>("isScrollable"),
                              ks::method<setFlag<&KSCell::_scrollable>>("setScrollable:"),
                              ks::method<flag<&KSCell::_bordered>>("isBordered"),
                              ks::method<setFlag<&KSCell::_bordered>>("setBordered:"),
                              ks::method<flag<&KSCell::_bezeled>>("isBezeled"),
                              ks::method<setFlag<&KSCell::_bezeled>>("setBezeled:"),
                              ks::method<flag<&KSCell::_highlighted>>("isHighlighted"),
                              ks::method<setFlag<&KSCell::_highlighted>>("setHighlighted:"),
                              ks::method<flag<&KSCell::_continuous>>("isContinuous"),
                              ks::method<setFlag<&KSCell::_continuous>>("setContinuous:"),
                              ks::method<noTag>("tag"),
                              ks::method<ignoreTag>("setTag:"),
                              ks::method<noTarget>("target"),
                              ks::method<ignoreObject>("setTarget:"),
                              ks::method<noAction>("action"),
                              ks::method<ignoreAction>("setAction:"),
                              ks::method<representedObject>("representedObject"),
                              ks::method<setRepresentedObject>("setRepresentedObject:"),
                              ks::method<controlView>("controlView"),
                              ks::method<setControlView>("setControlView:"),
                              ks::method<cellSize>("cellSize"),
                              ks::method<drawingRect>("drawingRectForBounds:"),
                              ks::method<titleRect>("titleRectForBounds:"),
                              ks::method<imageRect>("imageRectForBounds:"),
                              ks::method<drawWithFrame>("drawWithFrame:inView:"),
                              ks::method<drawInterior>("drawInteriorWithFrame:inView:"),
                              ks::method<highlight>("highlight:withFrame:inView:"),
                              ks::method<trackMouse>("trackMouse:inRect:ofView:untilMouseUp:"),
                              ks::method<yesAt>("startTrackingAt:inView:"),
                              ks::method<yesFromTo>("continueTracking:at:inView:"),
                              ks::method<stopTracking>("stopTracking:at:inView:mouseIsUp:"),
                              ks::method<performClick>("performClick:"),
                              ks::method<editWithFrame>("editWithFrame:inView:editor:delegate:event:"),
                              ks::method<selectWithFrame>("selectWithFrame:inView:editor:delegate:start:length:"),
                              ks::method<endEditing>("endEditing:"),
                              ks::method<copyWithZone>("copyWithZone:"),
                              ks::method<description>("description"),
                          });

KS_CLASS_DEFINITION(KSActionCell, KSCell);
KS_REGISTER_CLASS(KSActionCell, {
                                    ks::method<actionCellInit>("initTextCell:"),
                                    ks::method<actionCellInit>("initImageCell:"),
                                    ks::method<tag>("tag"),
                                    ks::method<setTag>("setTag:"),
                                    ks::method<target>("target"),
                                    ks::method<setTarget>("setTarget:"),
                                    ks::method<action>("action"),
                                    ks::method<setAction>("setAction:"),
                                });
