// OVTextAssociation: the association that shows and edits one value in a
// text object, the default of one. A string value is shown as plain text,
// data as RTF or RTFD (by its header); what the user typed goes back as a
// string, or as RTF or RTFD data for rich text (RTFD when the text imports
// graphics), through the value aspect's display group. The text object is
// editable exactly while the group has one selected object and the
// editable aspect is unbound, without a value or 1.
#pragma once

#include "ovinterface/OVAssociation.h"

struct KSControl;
struct KSText;

struct OVTextAssociation : OVAssociation {
  KS_CLASS_FACE(OVTextAssociation)

  id _lastValue;    // owned: a copy of the value last loaded into the text
  BOOL _didChange;  // the user began editing and it is not saved yet

  OVDisplayGroup* valueDisplayGroup() { return ks::send<OVDisplayGroup*>(this, ks::sel<"valueDisplayGroup">()); }
  BOOL enabled() { return ks::send<BOOL>(this, ks::sel<"enabled">()); }
  // The text's contents: a string, or RTF or RTFD data.
  id value() { return ks::send<id>(this, ks::sel<"value">()); }
  // Raises KSInvalidArgumentException for data that is neither RTF nor
  // RTFD, and for what the readers refuse.
  void updateTextObjectWithValue(id value) { ks::send<void>(this, ks::sel<"updateTextObjectWithValue:">(), value); }
  BOOL saveEdits() { return ks::send<BOOL>(this, ks::sel<"saveEdits">()); }
  BOOL textShouldBeginEditing(KSText* text) { return ks::send<BOOL>(this, ks::sel<"textShouldBeginEditing:">(), text); }
  BOOL textShouldEndEditing(KSText* text) { return ks::send<BOOL>(this, ks::sel<"textShouldEndEditing:">(), text); }
  BOOL control_isValidObject(KSControl* control, id value) {
    return ks::send<BOOL>(this, ks::sel<"control:isValidObject:">(), control, value);
  }
  BOOL control_didFailToFormatString_errorDescription(KSControl* control, KSString* text, KSString* description) {
    return ks::send<BOOL>(this, ks::sel<"control:didFailToFormatString:errorDescription:">(), control, text,
                          description);
  }
};
