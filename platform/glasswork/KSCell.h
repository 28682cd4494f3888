// KSCell, the part of a control that holds a value and draws it, and
// KSActionCell, a cell with a target, an action and a tag. A cell is not a
// view: its control (controlView) gives it a frame to draw in, passes it
// the mouse to track and the window's field editor to edit with. Its value
// is one object (objectValue); the string, number and state forms are read
// and written through that object and, when the cell has one, through its
// formatter. The kit calls every overridable operation by its selector, so
// a subclass replaces drawInteriorWithFrame:inView: or trackMouse:... alone.
#pragma once

#include <cstdint>

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSEvent;
struct KSFont;
struct KSFormatter;
struct KSImage;
struct KSString;
struct KSText;
struct KSView;

// Kinds of cell content.
enum : int { KSNullCellType = 0, KSTextCellType = 1, KSImageCellType = 2 };
// Cell states; mixed only where allowsMixedState.
enum : int { KSMixedState = -1, KSOffState = 0, KSOnState = 1 };
// Alignments of text.
enum : int { KSLeftTextAlignment = 0, KSRightTextAlignment = 1, KSCenterTextAlignment = 2 };

struct KSCell : KSObject {
  KS_CLASS_FACE(KSCell)

  int _type;
  int _state;
  id _objectValue;
  KSFormatter* _formatter;
  KSFont* _font;
  KSImage* _image;
  id _representedObject;
  KSView* _controlView;  // not retained
  int _alignment;
  BOOL _enabled;
  BOOL _editable;
  BOOL _selectable;
  BOOL _scrollable;
  BOOL _bordered;
  BOOL _bezeled;
  BOOL _highlighted;
  BOOL _continuous;
  BOOL _allowsMixedState;

  KSCell* initTextCell(KSString* text) { return ks::send<KSCell*>(this, ks::sel<"initTextCell:">(), text); }
  KSCell* initImageCell(KSImage* image) { return ks::send<KSCell*>(this, ks::sel<"initImageCell:">(), image); }

  int type() { return ks::send<int>(this, ks::sel<"type">()); }
  void setType(int type) { ks::send<void>(this, ks::sel<"setType:">(), type); }
  int state() { return ks::send<int>(this, ks::sel<"state">()); }
  // Any value other than 0 and -1 (with mixed state allowed) is on.
  void setState(int state) { ks::send<void>(this, ks::sel<"setState:">(), state); }
  BOOL allowsMixedState() { return ks::send<BOOL>(this, ks::sel<"allowsMixedState">()); }
  void setAllowsMixedState(BOOL flag) { ks::send<void>(this, ks::sel<"setAllowsMixedState:">(), flag); }
  // The state a click gives: off to on (to mixed first when allowed), on
  // to off.
  int nextState() { return ks::send<int>(this, ks::sel<"nextState">()); }
  void setNextState() { ks::send<void>(this, ks::sel<"setNextState">()); }

  // The value. The string forms go through the formatter: stringValue is
  // its text of the value, setStringValue: stores what it reads (the
  // string itself when it refuses); without one, a value's description.
  // A nil string raises KSInvalidArgumentException.
  id objectValue() { return ks::send<id>(this, ks::sel<"objectValue">()); }
  void setObjectValue(id value) { ks::send<void>(this, ks::sel<"setObjectValue:">(), value); }
  KSString* stringValue() { return ks::send<KSString*>(this, ks::sel<"stringValue">()); }
  void setStringValue(KSString* s) { ks::send<void>(this, ks::sel<"setStringValue:">(), s); }
  int intValue() { return ks::send<int>(this, ks::sel<"intValue">()); }
  void setIntValue(int v) { ks::send<void>(this, ks::sel<"setIntValue:">(), v); }
  float floatValue() { return ks::send<float>(this, ks::sel<"floatValue">()); }
  void setFloatValue(float v) { ks::send<void>(this, ks::sel<"setFloatValue:">(), v); }
  double doubleValue() { return ks::send<double>(this, ks::sel<"doubleValue">()); }
  void setDoubleValue(double v) { ks::send<void>(this, ks::sel<"setDoubleValue:">(), v); }
  KSFormatter* formatter() { return ks::send<KSFormatter*>(this, ks::sel<"formatter">()); }
  void setFormatter(KSFormatter* f) { ks::send<void>(this, ks::sel<"setFormatter:">(), f); }
  // A text cell's title is its string value; a button's its own.
  KSString* title() { return ks::send<KSString*>(this, ks::sel<"title">()); }
  void setTitle(KSString* title) { ks::send<void>(this, ks::sel<"setTitle:">(), title); }
  KSImage* image() { return ks::send<KSImage*>(this, ks::sel<"image">()); }
  void setImage(KSImage* image) { ks::send<void>(this, ks::sel<"setImage:">(), image); }

  KSFont* font() { return ks::send<KSFont*>(this, ks::sel<"font">()); }
  void setFont(KSFont* font) { ks::send<void>(this, ks::sel<"setFont:">(), font); }
  int alignment() { return ks::send<int>(this, ks::sel<"alignment">()); }
  // 0 left, 1 right, 2 centre; any other raises KSInvalidArgumentException.
  void setAlignment(int a) { ks::send<void>(this, ks::sel<"setAlignment:">(), a); }

  BOOL isEnabled() { return ks::send<BOOL>(this, ks::sel<"isEnabled">()); }
  void setEnabled(BOOL flag) { ks::send<void>(this, ks::sel<"setEnabled:">(), flag); }
  BOOL isEditable() { return ks::send<BOOL>(this, ks::sel<"isEditable">()); }
  void setEditable(BOOL flag) { ks::send<void>(this, ks::sel<"setEditable:">(), flag); }
  BOOL isSelectable() { return ks::send<BOOL>(this, ks::sel<"isSelectable">()); }
  void setSelectable(BOOL flag) { ks::send<void>(this, ks::sel<"setSelectable:">(), flag); }
  BOOL isScrollable() { return ks::send<BOOL>(this, ks::sel<"isScrollable">()); }
  void setScrollable(BOOL flag) { ks::send<void>(this, ks::sel<"setScrollable:">(), flag); }
  BOOL isBordered() { return ks::send<BOOL>(this, ks::sel<"isBordered">()); }
  void setBordered(BOOL flag) { ks::send<void>(this, ks::sel<"setBordered:">(), flag); }
  BOOL isBezeled() { return ks::send<BOOL>(this, ks::sel<"isBezeled">()); }
  void setBezeled(BOOL flag) { ks::send<void>(this, ks::sel<"setBezeled:">(), flag); }
  BOOL isHighlighted() { return ks::send<BOOL>(this, ks::sel<"isHighlighted">()); }
  void setHighlighted(BOOL flag) { ks::send<void>(this, ks::sel<"setHighlighted:">(), flag); }
  BOOL isContinuous() { return ks::send<BOOL>(this, ks::sel<"isContinuous">()); }
  void setContinuous(BOOL flag) { ks::send<void>(this, ks::sel<"setContinuous:">(), flag); }

  // A plain cell keeps no tag (-1), target or action; action cells do.
  int tag() { return ks::send<int>(this, ks::sel<"tag">()); }
  void setTag(int tag) { ks::send<void>(this, ks::sel<"setTag:">(), tag); }
  id target() { return ks::send<id>(this, ks::sel<"target">()); }
  void setTarget(id target) { ks::send<void>(this, ks::sel<"setTarget:">(), target); }
  SEL action() { return ks::send<SEL>(this, ks::sel<"action">()); }
  void setAction(SEL action) { ks::send<void>(this, ks::sel<"setAction:">(), action); }
  id representedObject() { return ks::send<id>(this, ks::sel<"representedObject">()); }
  void setRepresentedObject(id object) { ks::send<void>(this, ks::sel<"setRepresentedObject:">(), object); }
  KSView* controlView() { return ks::send<KSView*>(this, ks::sel<"controlView">()); }
  void setControlView(KSView* view) { ks::send<void>(this, ks::sel<"setControlView:">(), view); }

  // Geometry: the size the content needs with the border, and the parts
  // of a frame the title, the image and the content go in.
  KSSize cellSize() { return ks::send<KSSize>(this, ks::sel<"cellSize">()); }
  KSRect drawingRectForBounds(KSRect r) { return ks::send<KSRect>(this, ks::sel<"drawingRectForBounds:">(), r); }
  KSRect titleRectForBounds(KSRect r) { return ks::send<KSRect>(this, ks::sel<"titleRectForBounds:">(), r); }
  KSRect imageRectForBounds(KSRect r) { return ks::send<KSRect>(this, ks::sel<"imageRectForBounds:">(), r); }

  // Draws the border or bezel, then sends drawInteriorWithFrame:inView:.
  void drawWithFrame_inView(KSRect frame, KSView* view) {
    ks::send<void>(this, ks::sel<"drawWithFrame:inView:">(), frame, view);
  }
  void drawInteriorWithFrame_inView(KSRect frame, KSView* view) {
    ks::send<void>(this, ks::sel<"drawInteriorWithFrame:inView:">(), frame, view);
  }
  void highlight_withFrame_inView(BOOL flag, KSRect frame, KSView* view) {
    ks::send<void>(this, ks::sel<"highlight:withFrame:inView:">(), flag, frame, view);
  }

  // Tracking: from the press in event, a loop over the window's
  // left-mouse-up and -dragged events. YES when the mouse went up inside
  // frame (or anywhere, without untilMouseUp, while it stayed inside); the
  // highlight follows the mouse in and out. Each step is its own message.
  BOOL trackMouse_inRect_ofView_untilMouseUp(KSEvent* event, KSRect frame, KSView* view, BOOL untilUp) {
    return ks::send<BOOL>(this, ks::sel<"trackMouse:inRect:ofView:untilMouseUp:">(), event, frame, view, untilUp);
  }
  BOOL startTrackingAt_inView(KSPoint p, KSView* view) {
    return ks::send<BOOL>(this, ks::sel<"startTrackingAt:inView:">(), p, view);
  }
  BOOL continueTracking_at_inView(KSPoint last, KSPoint p, KSView* view) {
    return ks::send<BOOL>(this, ks::sel<"continueTracking:at:inView:">(), last, p, view);
  }
  void stopTracking_at_inView_mouseIsUp(KSPoint last, KSPoint p, KSView* view, BOOL up) {
    ks::send<void>(this, ks::sel<"stopTracking:at:inView:mouseIsUp:">(), last, p, view, up);
  }
  // What a click would do, without the mouse: the action through the
  // control view (a button cell sets its next state first).
  void performClick(id sender) { ks::send<void>(this, ks::sel<"performClick:">(), sender); }

  // Editing through the window's field editor (see KSText): the editor
  // takes the cell's text and frame inside view, with delegate (the
  // control) hearing its questions; endEditing: takes it away.
  void editWithFrame_inView_editor_delegate_event(KSRect frame, KSView* view, KSText* editor, id delegate,
                                                  KSEvent* event) {
    ks::send<void>(this, ks::sel<"editWithFrame:inView:editor:delegate:event:">(), frame, view, editor, delegate,
                   event);
  }
  void selectWithFrame_inView_editor_delegate_start_length(KSRect frame, KSView* view, KSText* editor, id delegate,
                                                           int start, int length) {
    ks::send<void>(this, ks::sel<"selectWithFrame:inView:editor:delegate:start:length:">(), frame, view, editor,
                   delegate, start, length);
  }
  void endEditing(KSText* editor) { ks::send<void>(this, ks::sel<"endEditing:">(), editor); }
};

struct KSActionCell : KSCell {
  KS_CLASS_FACE(KSActionCell)

  id _target;  // not retained
  SEL _action;
  int _tag;
};

namespace gw {
// The attributes a cell draws its text with: its font and colour.
KSDictionary* textAttributesOf(KSCell* cell, id color);
// Draws text on one line in rect, aligned across (KSLeftTextAlignment ...)
// and centred up and down, clipped to rect.
void drawAligned(KSString* text, KSRect rect, KSDictionary* attributes, int alignment);
// Composites image centred in rect, upright in a flipped view too.
void drawImageCentred(KSImage* image, KSRect rect, KSView* view);
}  // namespace gw
