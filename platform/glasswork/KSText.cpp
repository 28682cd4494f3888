// The methods of KSText. The text is a mutable string the editor owns; the
// selection is kept inside it after every change. Ending goes through one
// path (finish): the delegate's textShouldEndEditing: unless the end is
// forced, then the did-end notice, during which the delegate takes the
// editor away; a second end asked for meanwhile is nothing.
#include "platform/glasswork/KSText.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSMutableString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSStringDrawing.h"
#include "platform/glasswork/KSWindow.h"

#include <vector>

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSTextDidBeginEditingNotification);
KS_DEFINE_CONSTANT_STRING(KSTextDidChangeNotification);
KS_DEFINE_CONSTANT_STRING(KSTextDidEndEditingNotification);
}

namespace {

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

// Keys the field editor reads as commands rather than text.
enum : unichar {
  kReturn = '\r',
  kNewline = '\n',
  kEnter = 3,
  kTab = '\t',
  kBacktab = 0x19,
  kBackspace = 0x08,
  kDelete = 0x7f,
  kLeftArrow = 0xf702,
  kRightArrow = 0xf703,
};

void notify(KSText* self, KSString* name, SEL delegateMessage, KSDictionary* info = nil) {
  KSNotification* n = KSNotification::class_()->notificationWithName_object_userInfo(name, self, info);
  KSNotificationCenter::class_()->defaultCenter()->postNotification(n);
  if (answers(self->_delegate, delegateMessage)) ks::send<void>(self->_delegate, delegateMessage, n);
}

id initWithFrame(KSText* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSText*>(&KSText::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_text = KSMutableString::class_()->alloc()->init();
  self->_storage = KSMutableAttributedString::class_()->alloc()->init();
  self->_font = KSFont::class_()->userFontOfSize(0)->retain();
  self->_editable = YES;
  return self;
}

void dealloc(KSText* self, SEL _cmd) {
  KSRelease(self->_text);
  KSRelease(self->_storage);
  KSRelease(self->_font);
  ks::sendSuper<void>(&KSText::_obrt_class, self, _cmd);
}

KSString* string(KSText* self, SEL) { return ks::as<KSString>(self->_text->copy())->autorelease(); }

}  // namespace

namespace gw {

// What typing at index takes: the attributes of the character before it
// (of the first, at the start), without a picture; the text's font when
// the text is empty.
KSDictionary* typingAttributes(KSText* self, uint32_t index) {
  uint32_t length = self->_storage->length();
  if (length == 0) return KSDictionary::class_()->dictionaryWithObjectsAndKeys(self->_font, ks::str<"KSFont">());
  uint32_t at = index > 0 ? index - 1 : 0;
  if (at >= length) at = length - 1;
  KSDictionary* a = self->_storage->attributesAtIndex_effectiveRange(at, nullptr);
  if (!a->objectForKey(ks::str<"KSAttachment">())) return a;
  KSMutableDictionary* copy = KSMutableDictionary::class_()->dictionaryWithDictionary(a);
  copy->removeObjectForKey(ks::str<"KSAttachment">());
  return copy;
}

// Replaces range of both forms of the text by s in the typing attributes.
void replaceText(KSText* self, KSRange range, KSString* s) {
  KSDictionary* a = typingAttributes(self, range.location);
  self->_text->replaceCharactersInRange_withString(range, s);
  KSAttributedString* piece = KSAttributedString::class_()->alloc()->initWithString_attributes(s, a);
  self->_storage->replaceCharactersInRange_withAttributedString(range, piece);
  KSRelease(piece);
}

// After a change: the text view's hooks.
void textChanged(KSText* self) {
  if (self->_fieldEditor) return;
  self->sizeToFit();
  self->scrollRangeToVisible(self->_selection);
}

}  // namespace gw

namespace {

void setString(KSText* self, SEL _cmd, KSString* s) {
  if (!s) ks::raise(KSInvalidArgumentException, "%s: nil string", sel_getName(_cmd));
  KSRange all = KSMakeRange(0, self->_text->length());
  KSDictionary* base = all.length ? gw::typingAttributes(self, 1) : gw::typingAttributes(self, 0);
  self->_text->replaceCharactersInRange_withString(all, s);
  KSAttributedString* whole = KSAttributedString::class_()->alloc()->initWithString_attributes(s, base);
  self->_storage->setAttributedString(whole);
  KSRelease(whole);
  self->_selection = KSMakeRange(self->_text->length(), 0);
  self->_began = NO;
  self->setNeedsDisplay(YES);
  gw::textChanged(self);
}

KSRange selectedRange(KSText* self, SEL) { return self->_selection; }

void setSelectedRange(KSText* self, SEL, KSRange r) {
  uint32_t length = self->_text->length();
  uint32_t start = r.location > length ? length : r.location;
  uint32_t count = r.length > length - start ? length - start : r.length;
  self->_selection = KSMakeRange(start, count);
  self->setNeedsDisplay(YES);
}

void selectAll(KSText* self, SEL, id) { self->setSelectedRange(KSMakeRange(0, self->_text->length())); }

id delegate(KSText* self, SEL) { return self->_delegate; }
void setDelegate(KSText* self, SEL, id d) { self->_delegate = d; }
BOOL isFieldEditor(KSText* self, SEL) { return self->_fieldEditor; }
void setFieldEditor(KSText* self, SEL, BOOL flag) { self->_fieldEditor = flag ? YES : NO; }
BOOL isEditable(KSText* self, SEL) { return self->_editable; }
void setEditable(KSText* self, SEL, BOOL flag) { self->_editable = flag ? YES : NO; }
id font(KSText* self, SEL) { return self->_font; }
void setFont(KSText* self, SEL _cmd, KSFont* font) {
  if (!font) ks::raise(KSInvalidArgumentException, "%s: nil font", sel_getName(_cmd));
  KSRetain(font);
  KSRelease(self->_font);
  self->_font = font;
  if (self->_storage->length())
    self->_storage->addAttribute_value_range(ks::str<"KSFont">(), font, KSMakeRange(0, self->_storage->length()));
  self->setNeedsDisplay(YES);
}

// The first change asks the delegate; NO leaves the text alone.
bool mayChange(KSText* self) {
  if (!self->_editable) {
    KSBeep();
    return false;
  }
  if (self->_began) return true;
  SEL should = ks::sel<"textShouldBeginEditing:">();
  if (answers(self->_delegate, should) && !ks::send<BOOL>(self->_delegate, should, self)) return false;
  self->_began = YES;
  notify(self, KSTextDidBeginEditingNotification, ks::sel<"textDidBeginEditing:">());
  return true;
}

void replaceSelection(KSText* self, KSString* s) {
  if (!mayChange(self)) return;
  gw::replaceText(self, self->_selection, s);
  self->_selection = KSMakeRange(self->_selection.location + s->length(), 0);
  self->_insertedLength = s->length();
  self->setNeedsDisplay(YES);
  gw::textChanged(self);
  notify(self, KSTextDidChangeNotification, ks::sel<"textDidChange:">());
}

void insertText(KSText* self, SEL _cmd, KSString* s) {
  if (!s) ks::raise(KSInvalidArgumentException, "%s: nil string", sel_getName(_cmd));
  replaceSelection(self, s);
}

void deleteBackward(KSText* self, SEL, id) {
  if (self->_selection.length == 0) {
    if (self->_selection.location == 0) {
      KSBeep();
      return;
    }
    self->_selection = KSMakeRange(self->_selection.location - 1, 1);
  }
  replaceSelection(self, ks::str<"">());
}

BOOL finish(KSText* self, int movement, bool ask) {
  if (self->_ending) return YES;
  id d = self->_delegate;
  SEL should = ks::sel<"textShouldEndEditing:">();
  if (ask && answers(d, should) && !ks::send<BOOL>(d, should, self)) return NO;
  self->_ending = YES;
  self->retain()->autorelease();
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSNumber::class_()->numberWithInt(movement), ks::str<"KSTextMovement">());
  notify(self, KSTextDidEndEditingNotification, ks::sel<"textDidEndEditing:">(), info);
  self->_ending = NO;
  self->_began = NO;
  return YES;
}

BOOL endEditingWithMovement(KSText* self, SEL, int movement) { return finish(self, movement, true); }

void keyDown(KSText* self, SEL, KSEvent* e) {
  KSString* chars = e->characters();
  // A Command key no view or menu took is an editing command, never text.
  if (e->modifierFlags() & KSCommandKeyMask) {
    unichar c = chars && chars->length() == 1 ? chars->characterAtIndex(0) : 0;
    if (c == 'c') self->copy(self);
    else if (c == 'x') self->cut(self);
    else if (c == 'v') self->paste(self);
    else if (c == 'a') self->selectAll(self);
    return;
  }
  for (uint32_t i = 0, n = chars ? chars->length() : 0; i < n; i++) {
    unichar c = chars->characterAtIndex(i);
    int movement = c == kReturn || c == kNewline || c == kEnter ? KSReturnTextMovement
                   : c == kTab                                   ? KSTabTextMovement
                   : c == kBacktab                               ? KSBacktabTextMovement
                                                                 : 0;
    if (movement) {
      // A plain text object takes line breaks and tabs as text.
      if (self->_fieldEditor) {
        self->endEditingWithMovement(movement);
        return;
      }
      replaceSelection(self, c == kTab ? ks::str<"\t">() : ks::str<"\n">());
    } else if (c == kBackspace || c == kDelete) {
      self->deleteBackward(self);
    } else if (c == kLeftArrow || c == kRightArrow) {
      KSRange s = self->_selection;
      uint32_t at = c == kLeftArrow ? (s.length ? s.location : s.location ? s.location - 1 : 0)
                                    : s.location + (s.length ? s.length : 1);
      self->setSelectedRange(KSMakeRange(at, 0));
    } else if (c >= 0x20 && (c < 0xf700 || c > 0xf8ff)) {
      replaceSelection(self, KSString::class_()->stringWithCharacters_length(&c, 1));
    }
  }
}

BOOL yes(KSText*, SEL) { return YES; }

// Forced off by endEditingFor: (the window took the part already): end
// without questions; else a change of first responder asks the delegate.
BOOL resignFirstResponder(KSText* self, SEL) {
  if (!self->_delegate || self->_ending) return YES;
  KSWindow* w = self->window();
  bool forced = w && w->_firstResponder != self;
  return finish(self, KSIllegalTextMovement, !forced);
}

void drawRect(KSText* self, SEL, KSRect) {
  KSRect b = self->bounds();
  KSColor::class_()->textBackgroundColor()->set();
  KSRectFill(b);
  KSString* shown = self->_text;
  if (self->_echosBullets) {
    std::vector<unichar> dots(self->_text->length(), 0x2022);
    shown = KSString::class_()->stringWithCharacters_length(dots.data(), static_cast<uint32_t>(dots.size()));
  }
  KSDictionary* attributes = KSDictionary::class_()->dictionaryWithObjectsAndKeys(self->_font, ks::str<"KSFont">());
  float lineHeight = gw::sizeOfString(ks::str<" ">(), attributes).height;
  float top = (b.size.height - lineHeight) / 2;
  auto xAt = [&](uint32_t index) { return gw::sizeOfString(shown->substringToIndex(index), attributes).width; };
  KSRange s = self->_selection;
  if (s.length) {
    float x0 = xAt(s.location), x1 = xAt(s.location + s.length);
    KSColor::class_()->selectedTextBackgroundColor()->set();
    KSRectFill(KSMakeRect(x0, top, x1 - x0, lineHeight));
  }
  gw::drawString(shown, KSMakePoint(0, top), attributes);
  KSWindow* w = self->window();
  if (!s.length && w && w->_firstResponder == self) {
    KSColor::class_()->blackColor()->set();
    KSRectFill(KSMakeRect(xAt(s.location), top, 1, lineHeight));
  }
}

}  // namespace

KS_CLASS_DEFINITION(KSText, KSView);
KS_REGISTER_CLASS(KSText, {
                              ks::method<initWithFrame>("initWithFrame:"),
                              ks::method<dealloc>("dealloc"),
                              ks::method<string>("string"),
                              ks::method<setString>("setString:"),
                              ks::method<selectedRange>("selectedRange"),
                              ks::method<setSelectedRange>("setSelectedRange:"),
                              ks::method<selectAll>("selectAll:"),
                              ks::method<delegate>("delegate"),
                              ks::method<setDelegate>("setDelegate:"),
                              ks::method<isFieldEditor>("isFieldEditor"),
                              ks::method<setFieldEditor>("setFieldEditor:"),
                              ks::method<isEditable>("isEditable"),
                              ks::method<setEditable>("setEditable:"),
                              ks::method<font>("font"),
                              ks::method<setFont>("setFont:"),
                              ks::method<insertText>("insertText:"),
                              ks::method<deleteBackward>("deleteBackward:"),
                              ks::method<endEditingWithMovement>("endEditingWithMovement:"),
                              ks::method<keyDown>("keyDown:"),
                              ks::method<yes>("acceptsFirstResponder"),
                              ks::method<yes>("becomeFirstResponder"),
                              ks::method<resignFirstResponder>("resignFirstResponder"),
                              ks::method<yes>("isFlipped"),
                              ks::method<drawRect>("drawRect:"),
                          });
