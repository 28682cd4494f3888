// KSControl, a view that shows a cell (its selectedCell answers it; a
// matrix has many) and turns a click into an action: the press is tracked
// by the cell, and a release inside sends the cell's action to its target
// through KSApp's sendAction:to:from: (a nil target: the responder chain).
// A disabled control ignores presses. Values in every form are the
// selected cell's. A control is flipped. Editing a text cell goes through
// the window's field editor, whose delegate the control is while it edits
// (KSControl+Editing.cpp): it asks its own delegate the questions below.
#pragma once

#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSView.h"

extern "C" {
extern KSString* const KSControlTextDidBeginEditingNotification;
extern KSString* const KSControlTextDidChangeNotification;
extern KSString* const KSControlTextDidEndEditingNotification;
}

struct KSControl : KSView {
  template <class Self>
  struct Meta : KSView::Meta<Self> {
    // The class of the cell initWithFrame: makes (KSActionCell here).
    Class cellClass() { return ks::send<Class>(this, ks::sel<"cellClass">()); }
  };
  KS_CLASS_FACE(KSControl)

  KSCell* _cell;
  id _delegate;  // not retained
  KSString* _toolTip;
  KSText* _editor;  // not retained: the field editor while a cell of the control is edited
  id _editedValue;  // what textShouldEndEditing: read and accepted, for textDidEndEditing:

  KSCell* cell() { return ks::send<KSCell*>(this, ks::sel<"cell">()); }
  void setCell(KSCell* cell) { ks::send<void>(this, ks::sel<"setCell:">(), cell); }
  KSCell* selectedCell() { return ks::send<KSCell*>(this, ks::sel<"selectedCell">()); }
  int selectedTag() { return ks::send<int>(this, ks::sel<"selectedTag">()); }

  id target() { return ks::send<id>(this, ks::sel<"target">()); }
  void setTarget(id target) { ks::send<void>(this, ks::sel<"setTarget:">(), target); }
  SEL action() { return ks::send<SEL>(this, ks::sel<"action">()); }
  void setAction(SEL action) { ks::send<void>(this, ks::sel<"setAction:">(), action); }
  // Through KSApp, with the control as sender; NO when nobody took it.
  BOOL sendAction_to(SEL action, id target) { return ks::send<BOOL>(this, ks::sel<"sendAction:to:">(), action, target); }
  BOOL isEnabled() { return ks::send<BOOL>(this, ks::sel<"isEnabled">()); }
  void setEnabled(BOOL flag) { ks::send<void>(this, ks::sel<"setEnabled:">(), flag); }
  BOOL isContinuous() { return ks::send<BOOL>(this, ks::sel<"isContinuous">()); }
  void setContinuous(BOOL flag) { ks::send<void>(this, ks::sel<"setContinuous:">(), flag); }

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
  // The sender's value in the same form.
  void takeObjectValueFrom(id sender) { ks::send<void>(this, ks::sel<"takeObjectValueFrom:">(), sender); }
  void takeStringValueFrom(id sender) { ks::send<void>(this, ks::sel<"takeStringValueFrom:">(), sender); }
  void takeIntValueFrom(id sender) { ks::send<void>(this, ks::sel<"takeIntValueFrom:">(), sender); }
  void takeFloatValueFrom(id sender) { ks::send<void>(this, ks::sel<"takeFloatValueFrom:">(), sender); }
  void takeDoubleValueFrom(id sender) { ks::send<void>(this, ks::sel<"takeDoubleValueFrom:">(), sender); }

  KSFormatter* formatter() { return ks::send<KSFormatter*>(this, ks::sel<"formatter">()); }
  void setFormatter(KSFormatter* f) { ks::send<void>(this, ks::sel<"setFormatter:">(), f); }
  KSFont* font() { return ks::send<KSFont*>(this, ks::sel<"font">()); }
  void setFont(KSFont* font) { ks::send<void>(this, ks::sel<"setFont:">(), font); }
  int alignment() { return ks::send<int>(this, ks::sel<"alignment">()); }
  void setAlignment(int a) { ks::send<void>(this, ks::sel<"setAlignment:">(), a); }
  KSString* toolTip() { return ks::send<KSString*>(this, ks::sel<"toolTip">()); }
  void setToolTip(KSString* tip) { ks::send<void>(this, ks::sel<"setToolTip:">(), tip); }

  // The frame's size becomes the cell's cellSize.
  void sizeToFit() { ks::send<void>(this, ks::sel<"sizeToFit">()); }
  // A click without the mouse: the cell's performClick:.
  void performClick(id sender) { ks::send<void>(this, ks::sel<"performClick:">(), sender); }

  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  // The field editor while the control edits, else nil.
  KSText* currentEditor() { return ks::send<KSText*>(this, ks::sel<"currentEditor">()); }
  // Ends editing without asking anything and leaves the value as it was.
  BOOL abortEditing() { return ks::send<BOOL>(this, ks::sel<"abortEditing">()); }
  // Makes the control first responder and edits its cell, all selected.
  void selectText(id sender) { ks::send<void>(this, ks::sel<"selectText:">(), sender); }
};

namespace gw {
// Starts editing cell, a cell of control, in frame (the control's
// coordinates) with the window's field editor, all its text selected;
// false when the control is in no window or the cell is not selectable.
bool editCell(KSControl* control, KSCell* cell, KSRect frame);
}  // namespace gw
