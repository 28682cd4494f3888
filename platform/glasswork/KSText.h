// KSText, the core of the kit's text object: plain text with a caret and
// a selection, edited by keys. A window keeps one, its field editor, that
// a cell being edited borrows (KSWindow's fieldEditor:forObject:). The
// selection always lies inside the text; typing replaces it. As a field
// editor, return, tab and back-tab end editing: the delegate is asked
// textShouldEndEditing: and, when it agrees, the editor posts
// KSTextDidEndEditingNotification with the movement under "KSTextMovement"
// in the user info (16 return, 17 tab, 18 back-tab, 0 when ended from
// outside) and the delegate hears textDidEndEditing:.
#pragma once

#include "keelson/objects/KSRange.h"
#include "platform/glasswork/KSView.h"

struct KSFont;
struct KSMutableString;

extern "C" {
extern KSString* const KSTextDidBeginEditingNotification;
extern KSString* const KSTextDidChangeNotification;
extern KSString* const KSTextDidEndEditingNotification;
}

// Movements that end editing, in "KSTextMovement".
enum : int {
  KSIllegalTextMovement = 0,
  KSReturnTextMovement = 0x10,
  KSTabTextMovement = 0x11,
  KSBacktabTextMovement = 0x12,
  KSLeftTextMovement = 0x13,
  KSRightTextMovement = 0x14,
  KSUpTextMovement = 0x15,
  KSDownTextMovement = 0x16,
};

struct KSText : KSView {
  KS_CLASS_FACE(KSText)

  KSMutableString* _text;
  KSRange _selection;
  id _delegate;  // not retained
  KSFont* _font;
  BOOL _fieldEditor;
  BOOL _editable;
  BOOL _began;  // textShouldBeginEditing: was asked and agreed
  BOOL _ending;
  uint32_t _insertedLength;  // characters the last change inserted (0: it only deleted)
  BOOL _echosBullets;  // draws a bullet for each character (a secure field)

  KSString* string() { return ks::send<KSString*>(this, ks::sel<"string">()); }
  // nil raises KSInvalidArgumentException; the caret goes to the end.
  void setString(KSString* s) { ks::send<void>(this, ks::sel<"setString:">(), s); }
  KSRange selectedRange() { return ks::send<KSRange>(this, ks::sel<"selectedRange">()); }
  // A range outside the text is cut to it.
  void setSelectedRange(KSRange r) { ks::send<void>(this, ks::sel<"setSelectedRange:">(), r); }
  void selectAll(id sender) { ks::send<void>(this, ks::sel<"selectAll:">(), sender); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  BOOL isFieldEditor() { return ks::send<BOOL>(this, ks::sel<"isFieldEditor">()); }
  void setFieldEditor(BOOL flag) { ks::send<void>(this, ks::sel<"setFieldEditor:">(), flag); }
  BOOL isEditable() { return ks::send<BOOL>(this, ks::sel<"isEditable">()); }
  void setEditable(BOOL flag) { ks::send<void>(this, ks::sel<"setEditable:">(), flag); }
  KSFont* font() { return ks::send<KSFont*>(this, ks::sel<"font">()); }
  void setFont(KSFont* font) { ks::send<void>(this, ks::sel<"setFont:">(), font); }

  // Replaces the selection (asking textShouldBeginEditing: before the first
  // change; a NO leaves the text as it is) and posts the change.
  void insertText(KSString* s) { ks::send<void>(this, ks::sel<"insertText:">(), s); }
  void deleteBackward(id sender) { ks::send<void>(this, ks::sel<"deleteBackward:">(), sender); }
  // Ends editing with movement, asking textShouldEndEditing: unless the
  // movement is 0 (ended from outside): YES when it ended.
  BOOL endEditingWithMovement(int movement) {
    return ks::send<BOOL>(this, ks::sel<"endEditingWithMovement:">(), movement);
  }
};
