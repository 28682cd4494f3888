// OVGenericControlAssociation: the common base of the control and the
// action cell associations, never chosen itself. It shows the value
// aspect's value in its object (setObjectValue:, only when it differs from
// the one shown last), enables the object from the enabled aspect, and
// pushes the user's edits back through the value aspect's display group:
// the object's action and the control delegate questions of the field
// editor reach it, and the group asks it to end editing before it changes
// its selection, fetches or saves. The subclasses say which control and
// which association is being edited.
#pragma once

#include "ovinterface/OVAssociation.h"

struct KSControl;
struct KSText;
struct KSWindow;

struct OVGenericControlAssociation : OVAssociation {
  KS_CLASS_FACE(OVGenericControlAssociation)

  BOOL _didChange;  // the user changed the value and it is not saved yet
  id _lastValue;    // retained: the value last shown; a marker no value equals at connection

  OVDisplayGroup* valueDisplayGroup() { return ks::send<OVDisplayGroup*>(this, ks::sel<"valueDisplayGroup">()); }
  // nil here; the control itself, or a cell's control view, below.
  KSControl* control() { return ks::send<KSControl*>(this, ks::sel<"control">()); }
  KSWindow* window() { return ks::send<KSWindow*>(this, ks::sel<"window">()); }
  // The association whose field is being edited: nil here, itself for a
  // control, the selected cell's for a cell of a form or matrix.
  OVGenericControlAssociation* editingAssociation() {
    return ks::send<OVGenericControlAssociation*>(this, ks::sel<"editingAssociation">());
  }
  // YES when nothing changed or the group took the value; NO keeps editing.
  BOOL saveObjectValue(id value) { return ks::send<BOOL>(this, ks::sel<"saveObjectValue:">(), value); }
  void action(id sender) { ks::send<void>(this, ks::sel<"action:">(), sender); }
  BOOL control_textShouldBeginEditing(KSControl* control, KSText* editor) {
    return ks::send<BOOL>(this, ks::sel<"control:textShouldBeginEditing:">(), control, editor);
  }
  BOOL control_isValidObject(KSControl* control, id value) {
    return ks::send<BOOL>(this, ks::sel<"control:isValidObject:">(), control, value);
  }
  BOOL control_didFailToFormatString_errorDescription(KSControl* control, KSString* text, KSString* description) {
    return ks::send<BOOL>(this, ks::sel<"control:didFailToFormatString:errorDescription:">(), control, text,
                          description);
  }
};
