// KSControl's editing: the control is the field editor's delegate while
// its selected cell is edited, and turns the editor's questions into its
// own delegate's. Ending reads the text back through the cell's formatter
// (a refusal goes to control:didFailToFormatString:errorDescription:, and
// editing goes on unless it answers YES, which keeps the text as typed),
// asks control:isValidObject: with the value read (NO goes on editing),
// and only then stores the value, takes the editor away, posts the end and
// sends the action for return, tab and back-tab; tab and back-tab then
// move to the next or previous key view.
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSControl.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSWindow.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSControlTextDidBeginEditingNotification);
KS_DEFINE_CONSTANT_STRING(KSControlTextDidChangeNotification);
KS_DEFINE_CONSTANT_STRING(KSControlTextDidEndEditingNotification);
}

namespace gw {

bool editCell(KSControl* self, KSCell* cell, KSRect frame) {
  KSWindow* w = self->window();
  if (!w || !cell || !cell->isSelectable()) return false;
  KSText* editor = w->fieldEditor_forObject(YES, self);
  if (!editor) return false;
  // A cell that still holds the editor ends first (and may refuse).
  if (editor->superview() && !w->makeFirstResponder(w)) return false;
  self->_editor = editor;
  cell->selectWithFrame_inView_editor_delegate_start_length(frame, self, editor, self, 0,
                                                            static_cast<int>(cell->stringValue()->length()));
  editor->selectAll(self);
  return true;
}

}  // namespace gw

namespace {

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

void keep(KSControl* self, id value) {
  KSRetain(value);
  KSRelease(self->_editedValue);
  self->_editedValue = value;
}

// The control's own notice, with the field editor under "KSFieldEditor"
// (and the movement, at the end); the delegate hears it as a message.
void tell(KSControl* self, KSString* name, SEL message, KSText* editor, id movement = nil) {
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObjectsAndKeys(editor, ks::str<"KSFieldEditor">(),
                                                                            movement, ks::str<"KSTextMovement">());
  KSNotification* n = KSNotification::class_()->notificationWithName_object_userInfo(name, self, info);
  KSNotificationCenter::class_()->defaultCenter()->postNotification(n);
  if (answers(self->_delegate, message)) ks::send<void>(self->_delegate, message, n);
}

BOOL textShouldBeginEditing(KSControl* self, SEL, KSText*) {
  SEL ask = ks::sel<"control:textShouldBeginEditing:">();
  if (answers(self->_delegate, ask)) return ks::send<BOOL>(self->_delegate, ask, self, self->_editor);
  return YES;
}

void textDidBeginEditing(KSControl* self, SEL, KSNotification*) {
  tell(self, KSControlTextDidBeginEditingNotification, ks::sel<"controlTextDidBeginEditing:">(), self->_editor);
}

void textDidChange(KSControl* self, SEL, KSNotification*) {
  tell(self, KSControlTextDidChangeNotification, ks::sel<"controlTextDidChange:">(), self->_editor);
}

// Reads text through the cell's formatter: YES with the value, or NO with
// the formatter's reason.
BOOL readBack(KSCell* cell, KSString* text, id* value, KSString** error) {
  KSFormatter* f = cell ? cell->formatter() : nil;
  if (!f) {
    *value = text;
    return YES;
  }
  *value = nil;
  return f->getObjectValue_forString_errorDescription(value, text, error);
}

BOOL textShouldEndEditing(KSControl* self, SEL, KSText* editor) {
  KSString* text = editor->string();
  id value = nil;
  KSString* error = nil;
  if (!readBack(self->selectedCell(), text, &value, &error)) {
    SEL failed = ks::sel<"control:didFailToFormatString:errorDescription:">();
    if (!answers(self->_delegate, failed) ||
        !ks::send<BOOL>(self->_delegate, failed, self, text, error ? error : ks::str<"">())) {
      KSBeep();
      return NO;
    }
    value = text;  // the delegate takes the text as it is
  }
  SEL valid = ks::sel<"control:isValidObject:">();
  if (answers(self->_delegate, valid) && !ks::send<BOOL>(self->_delegate, valid, self, value)) return NO;
  keep(self, value ? value : static_cast<id>(ks::str<"">()));
  return YES;
}

void textDidEndEditing(KSControl* self, SEL, KSNotification* n) {
  KSText* editor = self->_editor;
  if (!editor) return;
  self->retain()->autorelease();
  KSCell* cell = self->selectedCell();
  id value = self->_editedValue;
  if (!value) {
    // Ended from outside: the text is kept when the formatter reads it.
    id read = nil;
    KSString* error = nil;
    if (readBack(cell, editor->string(), &read, &error)) value = read ? read : static_cast<id>(ks::str<"">());
    else value = cell ? cell->objectValue() : nil;
  }
  value = KSRetain(value);
  keep(self, nil);
  self->_editor = nil;
  if (cell) {
    cell->setObjectValue(value);
    cell->endEditing(editor);
  }
  KSRelease(value);
  self->setNeedsDisplay(YES);
  id movement = n ? n->userInfo()->objectForKey(ks::str<"KSTextMovement">()) : nil;
  int code = movement ? ks::as<KSNumber>(movement)->intValue() : 0;
  tell(self, KSControlTextDidEndEditingNotification, ks::sel<"controlTextDidEndEditing:">(), editor, movement);
  if (code == KSReturnTextMovement || code == KSTabTextMovement || code == KSBacktabTextMovement)
    if (cell) self->sendAction_to(cell->action(), cell->target());
  KSWindow* w = self->window();
  if (!w) return;
  if (code == KSTabTextMovement) {
    if (KSView* next = self->nextValidKeyView()) w->makeFirstResponder(next);
  } else if (code == KSBacktabTextMovement) {
    KSView* previous = self->previousKeyView();
    if (previous && previous->acceptsFirstResponder()) w->makeFirstResponder(previous);
  }
}

id currentEditor(KSControl* self, SEL) { return self->_editor; }

BOOL abortEditing(KSControl* self, SEL) {
  KSText* editor = self->_editor;
  if (!editor) return NO;
  keep(self, nil);
  self->_editor = nil;
  if (KSCell* cell = self->selectedCell()) cell->endEditing(editor);
  self->setNeedsDisplay(YES);
  return YES;
}

void selectText(KSControl* self, SEL, id) {
  if (self->_editor) {
    self->_editor->selectAll(self);
    return;
  }
  gw::editCell(self, self->selectedCell(), self->bounds());
}

}  // namespace

KS_REGISTER_CATEGORY(KSControl, Editing,
                     {
                         ks::method<textShouldBeginEditing>("textShouldBeginEditing:"),
                         ks::method<textDidBeginEditing>("textDidBeginEditing:"),
                         ks::method<textDidChange>("textDidChange:"),
                         ks::method<textShouldEndEditing>("textShouldEndEditing:"),
                         ks::method<textDidEndEditing>("textDidEndEditing:"),
                         ks::method<currentEditor>("currentEditor"),
                         ks::method<abortEditing>("abortEditing"),
                         ks::method<selectText>("selectText:"),
                     });
