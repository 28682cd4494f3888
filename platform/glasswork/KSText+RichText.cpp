// KSText's rich text: the attributed form of the text (_storage) read and
// written as RTF and RTFD (KSRTF.h), fonts and colours of ranges, and the
// alignment. Plain text keeps one font and colour for all of itself, so
// what it takes from RTF is the characters only. Every range is cut to the
// text first.
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSRTF.h"
#include "platform/glasswork/KSText.h"

namespace gw {
KSDictionary* typingAttributes(KSText* self, uint32_t index);
void replaceText(KSText* self, KSRange range, KSString* s);
void textChanged(KSText* self);
}  // namespace gw

namespace {

KSRange cut(KSText* self, KSRange r) {
  uint32_t length = self->_text->length();
  uint32_t start = r.location > length ? length : r.location;
  uint32_t count = r.length > length - start ? length - start : r.length;
  return KSMakeRange(start, count);
}

BOOL isRichText(KSText* self, SEL) { return self->_richText; }
void setRichText(KSText* self, SEL, BOOL flag) {
  self->_richText = flag ? YES : NO;
  if (self->_richText || !self->_storage->length()) return;
  // Plain again: all of the text in the first character's attributes.
  KSDictionary* first = gw::typingAttributes(self, 0);
  self->_storage->setAttributes_range(first, KSMakeRange(0, self->_storage->length()));
  self->setNeedsDisplay(YES);
}
BOOL importsGraphics(KSText* self, SEL) { return self->_importsGraphics; }
void setImportsGraphics(KSText* self, SEL, BOOL flag) { self->_importsGraphics = flag ? YES : NO; }

id attributedString(KSText* self, SEL) { return self->_storage->copy()->autorelease(); }

id rtfFromRange(KSText* self, SEL, KSRange r) { return gw::writeRTF(self->_storage, cut(self, r)); }
id rtfdFromRange(KSText* self, SEL, KSRange r) { return gw::writeRTFD(self->_storage, cut(self, r)); }

// Puts read in place of range: rich text as read (without pictures unless
// it imports graphics), plain text as characters in the typing attributes.
void replaceWith(KSText* self, KSRange r, KSAttributedString* read) {
  r = cut(self, r);
  KSMutableAttributedString* piece = ks::as<KSMutableAttributedString>(read->mutableCopy()->autorelease());
  if (!self->_importsGraphics) {
    KSString* chars = piece->string();
    for (uint32_t i = chars->length(); i-- > 0;)
      if (chars->characterAtIndex(i) == 0xfffc &&
          piece->attribute_atIndex_effectiveRange(ks::str<"KSAttachment">(), i, nullptr))
        piece->deleteCharactersInRange(KSMakeRange(i, 1));
  }
  if (!self->_richText) {
    gw::replaceText(self, r, piece->string());
  } else {
    self->_text->replaceCharactersInRange_withString(r, piece->string());
    self->_storage->replaceCharactersInRange_withAttributedString(r, piece);
  }
  self->_selection = KSMakeRange(r.location + piece->length(), 0);
  self->setNeedsDisplay(YES);
  gw::textChanged(self);
}

void replaceWithRTF(KSText* self, SEL, KSRange r, KSData* rtf) { replaceWith(self, r, gw::readRTF(rtf)); }
void replaceWithRTFD(KSText* self, SEL, KSRange r, KSData* rtfd) { replaceWith(self, r, gw::readRTFD(rtfd)); }

void replaceWithString(KSText* self, SEL _cmd, KSRange r, KSString* s) {
  if (!s) ks::raise(KSInvalidArgumentException, "%s: nil string", sel_getName(_cmd));
  r = cut(self, r);
  gw::replaceText(self, r, s);
  self->_selection = KSMakeRange(r.location + s->length(), 0);
  self->setNeedsDisplay(YES);
  gw::textChanged(self);
}

void setAttribute(KSText* self, KSString* key, id value, KSRange r) {
  if (!self->_richText) r = KSMakeRange(0, self->_storage->length());
  r = cut(self, r);
  if (!r.length) return;
  if (value) self->_storage->addAttribute_value_range(key, value, r);
  else self->_storage->removeAttribute_range(key, r);
  self->setNeedsDisplay(YES);
  gw::textChanged(self);
}

void setFontOfRange(KSText* self, SEL _cmd, KSFont* font, KSRange r) {
  if (!font) ks::raise(KSInvalidArgumentException, "%s: nil font", sel_getName(_cmd));
  if (!self->_richText) {
    self->setFont(font);
    return;
  }
  setAttribute(self, ks::str<"KSFont">(), font, r);
}
void setColourOfRange(KSText* self, SEL, KSColor* c, KSRange r) { setAttribute(self, ks::str<"KSColor">(), c, r); }

int alignment(KSText* self, SEL) { return self->_alignment; }
void setAlignment(KSText* self, SEL _cmd, int a) {
  if (a < 0 || a > 2) ks::raise(KSInvalidArgumentException, "%s: no alignment %d", sel_getName(_cmd), a);
  self->_alignment = a;
  self->setNeedsDisplay(YES);
}

void nothing(KSText*, SEL) {}
void nothingFor(KSText*, SEL, KSRange) {}

}  // namespace

KS_REGISTER_CATEGORY(KSText, RichText,
                     {
                         ks::method<isRichText>("isRichText"),
                         ks::method<setRichText>("setRichText:"),
                         ks::method<importsGraphics>("importsGraphics"),
                         ks::method<setImportsGraphics>("setImportsGraphics:"),
                         ks::method<attributedString>("attributedString"),
                         ks::method<rtfFromRange>("RTFFromRange:"),
                         ks::method<rtfdFromRange>("RTFDFromRange:"),
                         ks::method<replaceWithRTF>("replaceCharactersInRange:withRTF:"),
                         ks::method<replaceWithRTFD>("replaceCharactersInRange:withRTFD:"),
                         ks::method<replaceWithString>("replaceCharactersInRange:withString:"),
                         ks::method<setFontOfRange>("setFont:range:"),
                         ks::method<setColourOfRange>("setTextColor:range:"),
                         ks::method<alignment>("alignment"),
                         ks::method<setAlignment>("setAlignment:"),
                         ks::method<nothing>("sizeToFit"),
                         ks::method<nothingFor>("scrollRangeToVisible:"),
                     });
