// KSText's copy, cut and paste through the general pasteboard, as plain
// strings (KSStringPboardType). Cut and paste change the text as typing
// does, so the delegate is asked before the first change and hears each
// one. A secure field's text never goes to a board.
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSPasteboard.h"
#include "platform/glasswork/KSText.h"

namespace {

// Puts the selection on the general board; false when there is none to put.
bool copySelection(KSText* self) {
  if (self->_echosBullets || self->_selection.length == 0) {
    KSBeep();
    return false;
  }
  KSString* text = self->string()->substringWithRange(self->_selection);
  KSPasteboard* board = KSPasteboard::class_()->generalPasteboard();
  board->declareTypes_owner(KSArray::class_()->arrayWithObject(KSStringPboardType), nil);
  board->setString_forType(text, KSStringPboardType);
  return true;
}

void copy(KSText* self, SEL, id) { copySelection(self); }

void cut(KSText* self, SEL, id) {
  if (!self->_editable) {
    KSBeep();
    return;
  }
  if (copySelection(self)) self->insertText(ks::str<"">());
}

void paste(KSText* self, SEL, id) {
  KSString* text = KSPasteboard::class_()->generalPasteboard()->stringForType(KSStringPboardType);
  if (!text) {
    KSBeep();
    return;
  }
  self->insertText(text);
}

}  // namespace

KS_REGISTER_CATEGORY(KSText, Pasteboard,
                     {
                         ks::method<copy>("copy:"),
                         ks::method<cut>("cut:"),
                         ks::method<paste>("paste:"),
                     });
