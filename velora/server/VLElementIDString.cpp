// VLElementIDString's methods. The element ID edits touch only the end of
// the buffer: an append drops the NUL, adds its bytes and the NUL again; an
// increment rewrites digits in place and grows by one byte only when the
// carry runs past the last component's first digit. Every other text edit
// goes through a temporary string and replaces the buffer whole, so a raise
// there leaves the ID as it was.
#include "velora/server/VLElementIDString.h"

#include <cstring>

#include "keelson/collections/KSConcreteData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLByteText.h"
#include "velora/server/VLElementIDStringInPlace.h"

namespace {

using ks::sel;
using ks::str;
using ElementID = VLElementIDString;

// The buffer as the concrete mutable data whose fields the edits read and
// write directly, or null when it is another kind or has no bytes yet: a
// page walk edits the ID around every element, and the sends to the buffer
// cost more than the edits. Writes stay within the capacity; growing is
// the buffer's own.
KSConcreteMutableData* concrete(ElementID* self) { return vl::inplace::elementIDBuffer(self); }

char* bytes(ElementID* self) {
  if (KSConcreteMutableData* fields = concrete(self)) return static_cast<char*>(fields->_bytes);
  return static_cast<char*>(self->_cStringData->mutableBytes());
}
uint32_t textLength(ElementID* self) {
  if (KSConcreteMutableData* fields = concrete(self)) return fields->_length - 1;
  return self->_cStringData->length() - 1;
}

// The buffer holds the text of this length and its NUL.
void setTextLength(ElementID* self, uint32_t length) {
  KSConcreteMutableData* fields = concrete(self);
  if (fields && length < fields->_capacity) fields->_length = length + 1;
  else self->_cStringData->setLength(length + 1);
  bytes(self)[length] = '\0';
}

KSMutableData* newBuffer(KSZone* zone, const char* text, uint32_t length) {
  KSMutableData* buffer = KSMutableData::class_()->allocWithZone(zone)->initWithLength(length + 1);
  if (length) memcpy(buffer->mutableBytes(), text, length);
  return buffer;
}

// The text grows by these bytes, before the terminating NUL.
void appendBytes(ElementID* self, const char* text, uint32_t length) {
  uint32_t old = textLength(self);
  setTextLength(self, old + length);
  memcpy(bytes(self) + old, text, length);
}

struct ReleaseOnExit {
  id object;
  ~ReleaseOnExit() { KSRelease(object); }
};

// ---- Creation.

id initWithCStringLength(ElementID* self, SEL, const char* text, uint32_t length) {
  self->_cStringData = newBuffer(self->zone(), text ? text : "", text ? length : 0);
  return self;
}
id initWithCString(ElementID* self, SEL _cmd, const char* text) {
  return initWithCStringLength(self, _cmd, text, text ? static_cast<uint32_t>(strlen(text)) : 0);
}
id init(ElementID* self, SEL _cmd) { return initWithCStringLength(self, _cmd, "", 0); }

void dealloc(ElementID* self, SEL _cmd) {
  KSRelease(self->_cStringData);
  ks::sendSuper<void>(&ElementID::_obrt_class, self, _cmd);
}

// ---- VLElementIDManipulation.

void appendComponent(ElementID* self, const char* text, uint32_t length) {
  if (textLength(self)) appendBytes(self, ".", 1);
  appendBytes(self, text, length);
}

void appendElementIDComponent(ElementID* self, SEL, KSString* component) {
  // A nil component still adds its ".": the caller asked for a new level.
  appendComponent(self, component ? component->cString() : "", component ? component->cStringLength() : 0);
}

void appendZeroElementIDComponent(ElementID* self, SEL) { appendComponent(self, "0", 1); }

void incrementLastElementIDComponent(ElementID* self, SEL) {
  char* text = bytes(self);
  int64_t at = static_cast<int64_t>(textLength(self)) - 1;
  while (at >= 0 && text[at] == '9') text[at--] = '0';
  // Still on a digit below 9: the carry stops here.
  if (at >= 0 && text[at] >= '0' && text[at] <= '8') {
    text[at]++;
    return;
  }
  // The carry ran off the component (or there was no digit to raise): the
  // character after the stop becomes "1" and the text grows by a "0". An
  // empty ID, or one whose last character is no digit, just gains the "0".
  if (at + 1 < static_cast<int64_t>(textLength(self))) text[at + 1] = '1';
  appendBytes(self, "0", 1);
}

void deleteLastElementIDComponent(ElementID* self, SEL) {
  const char* text = bytes(self);
  const char* dot = static_cast<const char*>(memrchr(text, '.', textLength(self)));
  setTextLength(self, dot ? static_cast<uint32_t>(dot - text) : 0);
}

void deleteAllElementIDComponents(ElementID* self, SEL) { setTextLength(self, 0); }

// Whether this class still answers the edits of a page walk with the
// methods here.
ks::KeptClassCheck editsHere;

// Whether eid is of this class and the class answers the edits so.
bool editsAsHere(ElementID* eid) {
  if (eid->isa != &ElementID::_obrt_class) return false;
  return editsHere([cls = eid->isa] { return vl::elementIDStringEditsAsHere(cls); });
}

// Whether this class still answers its text's bytes with the methods here.
ks::KeptClassCheck textHere;

// ---- VLElementIDStringComparison.

BOOL isEqualToString(ElementID* self, SEL, KSString* other) {
  if (other == self) return YES;
  if (!other) return NO;
  return vl::bytesEqualString(bytes(self), textLength(self), other);
}

BOOL hasPrefix(ElementID* self, SEL, KSString* other) {
  if (other == self) return YES;
  if (!other) return NO;
  uint32_t n = other->cStringLength();
  return n <= textLength(self) && memcmp(bytes(self), other->cString(), n) == 0 ? YES : NO;
}

BOOL isEqual(ElementID* self, SEL _cmd, id other) {
  if (!other || !ks::rootFace(other)->isKindOfClass(KSString::class_())) return NO;
  return isEqualToString(self, _cmd, ks::as<KSString>(other));
}

// ---- VLElementIDStringPrimitives and text access.

uint32_t length(ElementID* self, SEL) { return textLength(self); }

unichar characterAtIndex(ElementID* self, SEL, uint32_t index) {
  if (index >= textLength(self))
    KSException::class_()->raise_format(KSRangeException, str<"[VLElementIDString characterAtIndex]: Out of bounds">());
  return ks::widenInternalByte(static_cast<unsigned char>(bytes(self)[index]));
}

void replaceCharactersInRange(ElementID* self, SEL, KSRange range, KSString* string) {
  ReleaseOnExit edited{KSMutableString::class_()->alloc()->initWithCString_length(bytes(self), textLength(self))};
  KSMutableString* text = ks::as<KSMutableString>(edited.object);
  text->replaceCharactersInRange_withString(range, string);
  KSMutableData* buffer = newBuffer(self->zone(), text->cString(), text->cStringLength());
  KSRelease(self->_cStringData);
  self->_cStringData = buffer;
}

const char* fastCStringContents(ElementID* self, SEL) { return bytes(self); }
const char* cString(ElementID* self, SEL) { return bytes(self); }
uint32_t cStringLength(ElementID* self, SEL) { return textLength(self); }

void getCStringMaxLengthRangeRemaining(ElementID* self, SEL, char* buffer, uint32_t maxLength, KSRange range,
                                       KSRange* remaining) {
  vl::copyCStringRange("VLElementIDString", bytes(self), textLength(self), buffer, maxLength, range, remaining);
}
void getCStringMaxLength(ElementID* self, SEL _cmd, char* buffer, uint32_t maxLength) {
  getCStringMaxLengthRangeRemaining(self, _cmd, buffer, maxLength, KSRange{0, textLength(self)}, nullptr);
}
void getCString(ElementID* self, SEL _cmd, char* buffer) { getCStringMaxLength(self, _cmd, buffer, 0x7FFFFFFE); }

BOOL canBeConvertedToEncoding(ElementID* self, SEL _cmd, KSStringEncoding encoding) {
  // Element IDs are made of digits and dots, so ASCII is answered unread.
  if (encoding == KSASCIIStringEncoding) return YES;
  return ks::sendSuper<BOOL>(&ElementID::_obrt_class, self, _cmd, encoding);
}

KSString* description(ElementID* self, SEL) {
  return KSString::class_()->stringWithCString_length(bytes(self), textLength(self));
}

uint32_t hash(ElementID* self, SEL) {
  ReleaseOnExit view{KSString::class_()->alloc()->initWithCStringNoCopy_length_freeWhenDone(bytes(self),
                                                                                            textLength(self), NO)};
  return ks::rootFace(view.object)->hash();
}

id copyWithZone(ElementID* self, SEL, KSZone* zone) {
  return KSString::class_()->allocWithZone(zone)->initWithCString_length(bytes(self), textLength(self));
}

// ---- Archiving: the buffer alone.

void encodeWithCoder(ElementID* self, SEL, KSCoder* coder) { coder->encodeObject(self->_cStringData); }

Class classForCoder(ElementID* self, SEL) { return self->getClass(); }

id initWithCoder(ElementID* self, SEL, KSCoder* coder) {
  KSZone* saved = coder->objectZone();
  coder->setObjectZone(self->zone());
  id object = nil;
  KS_DURING
    coder->decodeValueOfObrtType_at("@", &object);
  KS_HANDLER
    coder->setObjectZone(saved);
    localException->raise();
  KS_ENDHANDLER
  coder->setObjectZone(saved);
  KSMutableData* buffer = object && ks::rootFace(object)->isKindOfClass(KSMutableData::class_())
                              ? ks::as<KSMutableData>(object)
                              : nil;
  // Only a NUL-terminated byte text without an inner NUL is kept as the ID;
  // anything else reads as the empty ID.
  if (buffer && buffer->length() > 0) {
    const char* b = static_cast<const char*>(buffer->bytes());
    uint32_t n = buffer->length() - 1;
    if (b[n] == '\0' && !memchr(b, '\0', n)) {
      self->_cStringData = buffer;
      return self;
    }
  }
  KSRelease(object);
  self->_cStringData = newBuffer(self->zone(), "", 0);
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(VLElementIDString, KSMutableString);
KS_REGISTER_CLASS(VLElementIDString,
                  {ks::method<init>("init"), ks::method<initWithCString>("initWithCString:"),
                   ks::method<initWithCStringLength>("initWithCString:length:"), ks::method<dealloc>("dealloc"),
                   ks::method<cString>("cString"), ks::method<cStringLength>("cStringLength"),
                   ks::method<getCString>("getCString:"), ks::method<getCStringMaxLength>("getCString:maxLength:"),
                   ks::method<getCStringMaxLengthRangeRemaining>("getCString:maxLength:range:remainingRange:"),
                   ks::method<canBeConvertedToEncoding>("canBeConvertedToEncoding:"),
                   ks::method<description>("description"), ks::method<hash>("hash"), ks::method<isEqual>("isEqual:"),
                   ks::method<copyWithZone>("copyWithZone:"), ks::method<encodeWithCoder>("encodeWithCoder:"),
                   ks::method<initWithCoder>("initWithCoder:"), ks::method<classForCoder>("classForCoder")});
KS_REGISTER_CATEGORY(VLElementIDString, VLElementIDStringPrimitives,
                     {ks::method<length>("length"), ks::method<characterAtIndex>("characterAtIndex:"),
                      ks::method<replaceCharactersInRange>("replaceCharactersInRange:withString:"),
                      ks::method<fastCStringContents>("_fastCStringContents")});
KS_REGISTER_CATEGORY(VLElementIDString, VLElementIDStringComparison,
                     {ks::method<isEqualToString>("isEqualToString:"), ks::method<hasPrefix>("hasPrefix:")});
KS_REGISTER_CATEGORY(VLElementIDString, VLElementIDManipulation,
                     {ks::method<appendElementIDComponent>("appendElementIDComponent:"),
                      ks::method<appendZeroElementIDComponent>("appendZeroElementIDComponent"),
                      ks::method<incrementLastElementIDComponent>("incrementLastElementIDComponent"),
                      ks::method<deleteLastElementIDComponent>("deleteLastElementIDComponent"),
                      ks::method<deleteAllElementIDComponents>("deleteAllElementIDComponents")});

// The walk's edits on the buffer's fields, read once: the common case of
// each (the last digit below 9; a component to drop; room for ".0") is a
// few stores. Whatever else, the edits above.
void vl::appendZeroElementIDComponentTo(VLElementIDString* eid) {
  if (!editsAsHere(eid)) return eid->appendZeroElementIDComponent();
  KSConcreteMutableData* fields = concrete(eid);
  if (!fields || !vl::inplace::appendZero(fields)) appendZeroElementIDComponent(eid, nullptr);
}
void vl::incrementLastElementIDComponentOf(VLElementIDString* eid, uint32_t times) {
  if (!times) return;
  if (!editsAsHere(eid)) {
    for (; times; times--) eid->incrementLastElementIDComponent();
    return;
  }
  for (; times; times--) {
    KSConcreteMutableData* fields = concrete(eid);
    if (!fields || !vl::inplace::increment(fields)) incrementLastElementIDComponent(eid, nullptr);
  }
}
void vl::deleteLastElementIDComponentOf(VLElementIDString* eid) {
  if (!editsAsHere(eid)) return eid->deleteLastElementIDComponent();
  if (KSConcreteMutableData* fields = concrete(eid)) return vl::inplace::deleteLast(fields);
  deleteLastElementIDComponent(eid, nullptr);
}

bool vl::elementIDStringEditsAsHere(Class cls) {
  return cls == &ElementID::_obrt_class &&
         ks::answersWith(
             cls, {{sel<"appendZeroElementIDComponent">(), reinterpret_cast<IMP>(&appendZeroElementIDComponent)},
                   {sel<"incrementLastElementIDComponent">(), reinterpret_cast<IMP>(&incrementLastElementIDComponent)},
                   {sel<"deleteLastElementIDComponent">(), reinterpret_cast<IMP>(&deleteLastElementIDComponent)}});
}

bool vl::elementIDBytes(VLElementIDString* eid, const char** bytes, uint32_t* length) {
  if (eid->isa == &ElementID::_obrt_class && textHere([cls = eid->isa] {
        return ks::answersWith(cls, {{sel<"_fastCStringContents">(), reinterpret_cast<IMP>(&fastCStringContents)},
                                     {sel<"cStringLength">(), reinterpret_cast<IMP>(&cStringLength)}});
      })) {
    *bytes = ::bytes(eid);
    *length = textLength(eid);
    return true;
  }
  *bytes = eid->_fastCStringContents();
  *length = *bytes ? eid->cStringLength() : 0;
  return *bytes != nullptr;
}
