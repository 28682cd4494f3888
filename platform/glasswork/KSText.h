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

struct KSAttributedString;
struct KSColor;
struct KSData;
struct KSFont;
struct KSMutableAttributedString;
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
  // The text with its attributes (KSRTF.h's), kept equal to _text: typing
  // takes the attributes of the character before the caret.
  KSMutableAttributedString* _storage;
  BOOL _richText;
  BOOL _importsGraphics;
  int _alignment;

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
  // Replaces range (cut to the text) by s in the attributes of the
  // character before it, as typing does but without the delegate.
  void replaceCharactersInRange_withString(KSRange range, KSString* s) {
    ks::send<void>(this, ks::sel<"replaceCharactersInRange:withString:">(), range, s);
  }
  void deleteBackward(id sender) { ks::send<void>(this, ks::sel<"deleteBackward:">(), sender); }
  // The general pasteboard (KSText+Pasteboard.cpp): copy puts the selection
  // as a string, cut copies and then deletes it as typing does, paste
  // replaces the selection by the board's string. Nothing to copy (no
  // selection, or a secure field's text), nothing to paste or a text that
  // is not editable beeps. Command-C, -X, -V and -A are these and selectAll:.
  void copy(id sender) { ks::send<void>(this, ks::sel<"copy:">(), sender); }
  void cut(id sender) { ks::send<void>(this, ks::sel<"cut:">(), sender); }
  void paste(id sender) { ks::send<void>(this, ks::sel<"paste:">(), sender); }
  // Ends editing with movement, asking textShouldEndEditing: unless the
  // movement is 0 (ended from outside): YES when it ended.
  BOOL endEditingWithMovement(int movement) {
    return ks::send<BOOL>(this, ks::sel<"endEditingWithMovement:">(), movement);
  }

  // Rich text (KSText+RichText.cpp). Plain text (isRichText NO, a field
  // editor's) has one font and colour for all of it.
  BOOL isRichText() { return ks::send<BOOL>(this, ks::sel<"isRichText">()); }
  void setRichText(BOOL flag) { ks::send<void>(this, ks::sel<"setRichText:">(), flag); }
  // Whether RTFD's pictures are taken (else they are dropped).
  BOOL importsGraphics() { return ks::send<BOOL>(this, ks::sel<"importsGraphics">()); }
  void setImportsGraphics(BOOL flag) { ks::send<void>(this, ks::sel<"setImportsGraphics:">(), flag); }
  // A copy of the text with its attributes.
  KSAttributedString* attributedString() {
    return ks::send<KSAttributedString*>(this, ks::sel<"attributedString">());
  }
  // The RTF (RTFD) of range, cut to the text.
  KSData* RTFFromRange(KSRange r) { return ks::send<KSData*>(this, ks::sel<"RTFFromRange:">(), r); }
  KSData* RTFDFromRange(KSRange r) { return ks::send<KSData*>(this, ks::sel<"RTFDFromRange:">(), r); }
  // Replaces range by what the data reads as (KSRTF.h's errors raise);
  // plain text takes its characters only.
  void replaceCharactersInRange_withRTF(KSRange r, KSData* rtf) {
    ks::send<void>(this, ks::sel<"replaceCharactersInRange:withRTF:">(), r, rtf);
  }
  void replaceCharactersInRange_withRTFD(KSRange r, KSData* rtfd) {
    ks::send<void>(this, ks::sel<"replaceCharactersInRange:withRTFD:">(), r, rtfd);
  }
  // The font (colour) of range; plain text takes it for all of the text.
  void setFont_range(KSFont* font, KSRange r) { ks::send<void>(this, ks::sel<"setFont:range:">(), font, r); }
  void setTextColor_range(KSColor* c, KSRange r) { ks::send<void>(this, ks::sel<"setTextColor:range:">(), c, r); }
  // KSCell.h's alignments; another raises KSInvalidArgumentException.
  int alignment() { return ks::send<int>(this, ks::sel<"alignment">()); }
  void setAlignment(int a) { ks::send<void>(this, ks::sel<"setAlignment:">(), a); }
  // Hooks after each change of the text: a text view grows to its text and
  // scrolls the range into view; a plain text object does neither.
  void sizeToFit() { ks::send<void>(this, ks::sel<"sizeToFit">()); }
  void scrollRangeToVisible(KSRange r) { ks::send<void>(this, ks::sel<"scrollRangeToVisible:">(), r); }
};
