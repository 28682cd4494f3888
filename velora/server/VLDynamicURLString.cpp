// VLDynamicURLString's methods. The parts are immutable strings made in the
// receiver's zone, nil when absent; the buffer is replaced, never edited in
// place, so a raise half-way through an edit leaves the old text and parts.
#include "velora/server/VLDynamicURLString.h"

#include <cstring>

#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLByteText.h"
#include "velora/server/VLURLParts.h"

namespace {

using ks::sel;
using ks::str;
using URL = VLDynamicURLString;

// The zone the receiver lives in, for everything it makes.
KSZone* zoneOf(URL* self) { return self->zone(); }

const char* bufferBytes(URL* self) { return static_cast<const char*>(self->_urlBuffer->bytes()); }
uint32_t textLength(URL* self) { return self->_urlBuffer->length() - 1; }

KSMutableData* newBuffer(KSZone* zone, const char* bytes, uint32_t length) {
  KSMutableData* buffer = KSMutableData::class_()->allocWithZone(zone)->initWithLength(length + 1);
  if (length) memcpy(buffer->mutableBytes(), bytes, length);
  return buffer;
}

// A plain string over the text's bytes that does not own them; the caller
// releases it before the buffer changes.
KSString* newPlainView(URL* self) {
  self->_compose();
  return KSString::class_()->alloc()->initWithCStringNoCopy_length_freeWhenDone(const_cast<char*>(bufferBytes(self)),
                                                                                textLength(self), NO);
}

struct ReleaseOnExit {
  id object;
  ~ReleaseOnExit() { KSRelease(object); }
};

VLURLPart partOf(KSString* string) {
  if (!string) return VLURLPart{"", 0};
  return VLURLPart{string->cString(), string->cStringLength()};
}

// The parts record of the stored strings, as composing and checking see it.
void storedParts(URL* self, VLURLParts* parts) {
  for (VLURLPart& slot : parts->slots) slot = VLURLPart{"", 0};
  parts->slots[VLURLAdaptorPrefixSlot] = partOf(self->_urlPrefix);
  parts->slots[VLURLApplicationNameSlot] = partOf(self->_urlApplicationName);
  if (self->_urlApplicationNumberString && self->_urlApplicationNumber != -1)
    parts->slots[VLURLApplicationNumberSlot] = partOf(self->_urlApplicationNumberString);
  parts->slots[VLURLRequestHandlerKeySlot] = partOf(self->_urlRequestHandlerKey);
  parts->slots[VLURLRequestHandlerPathSlot] = partOf(self->_urlRequestHandlerPath);
  parts->slots[VLURLQueryStringSlot] = partOf(self->_urlQueryString);
}

void replacePart(KSString** slot, KSString* value) {
  KSString* old = *slot;
  *slot = value;
  KSRelease(old);
}

KSString* newPart(URL* self, const VLURLPart& part) {
  if (!part.length) return nil;
  return KSString::class_()->allocWithZone(zoneOf(self))->initWithCString_length(part.start, part.length);
}

// ---- VLDynamicURLStringInternals.

void parse(URL* self, SEL) {
  VLURLParts parts;
  VLParseSizedURL_40(&parts, bufferBytes(self), textLength(self));
  replacePart(&self->_urlPrefix, newPart(self, parts.slots[VLURLAdaptorPrefixSlot]));
  replacePart(&self->_urlApplicationName, newPart(self, parts.slots[VLURLApplicationNameSlot]));
  replacePart(&self->_urlApplicationNumberString, newPart(self, parts.slots[VLURLApplicationNumberSlot]));
  replacePart(&self->_urlRequestHandlerKey, newPart(self, parts.slots[VLURLRequestHandlerKeySlot]));
  replacePart(&self->_urlQueryString, newPart(self, parts.slots[VLURLQueryStringSlot]));
  replacePart(&self->_urlRequestHandlerPath, newPart(self, parts.slots[VLURLRequestHandlerPathSlot]));
  self->_urlApplicationNumber = self->_urlApplicationNumberString ? self->_urlApplicationNumberString->intValue() : -1;
}

void compose(URL* self, SEL) {
  if (self->_composed) return;
  VLURLParts parts;
  storedParts(self, &parts);
  uint32_t size = VLSizeURL_40(&parts);
  self->_urlBuffer->setLength(size + 1);
  VLComposeURL_40(static_cast<char*>(self->_urlBuffer->mutableBytes()), &parts);
  self->_composed = YES;
}

// ---- Creation.

id initWithCStringLength(URL* self, SEL, const char* bytes, uint32_t length) {
  self->_urlBuffer = newBuffer(zoneOf(self), bytes, length);
  self->_urlApplicationNumber = -1;
  self->_composed = YES;
  self->_parse();
  return self;
}
id initWithCString(URL* self, SEL _cmd, const char* bytes) {
  return initWithCStringLength(self, _cmd, bytes, bytes ? static_cast<uint32_t>(strlen(bytes)) : 0);
}
id init(URL* self, SEL _cmd) { return initWithCStringLength(self, _cmd, "", 0); }

void dealloc(URL* self, SEL _cmd) {
  KSRelease(self->_urlBuffer);
  KSRelease(self->_urlPrefix);
  KSRelease(self->_urlApplicationName);
  KSRelease(self->_urlApplicationNumberString);
  KSRelease(self->_urlRequestHandlerKey);
  KSRelease(self->_urlQueryString);
  KSRelease(self->_urlRequestHandlerPath);
  ks::sendSuper<void>(&URL::_obrt_class, self, _cmd);
}

// ---- VLDynamicURLComponentParsing.

KSString* urlPrefix(URL* self, SEL) { return self->_urlPrefix; }
KSString* urlApplicationName(URL* self, SEL) { return self->_urlApplicationName; }
int urlApplicationNumber(URL* self, SEL) { return self->_urlApplicationNumber; }
KSString* urlRequestHandlerKey(URL* self, SEL) { return self->_urlRequestHandlerKey; }
KSString* urlQueryString(URL* self, SEL) { return self->_urlQueryString; }
KSString* urlRequestHandlerPath(URL* self, SEL) { return self->_urlRequestHandlerPath; }

void checkURL(URL* self, SEL) {
  VLURLParts parts;
  storedParts(self, &parts);
  vl::raiseForURLCheckCode(VLCheckURL_40(&parts), self);
}

// ---- VLDynamicURLComponentManipulation.

void setPart(URL* self, KSString** slot, KSString* value) {
  if (value == *slot) return;
  replacePart(slot, value ? value->copyWithZone(zoneOf(self)) : nil);
  self->_composed = NO;
}

void setURLPrefix(URL* self, SEL, KSString* v) { setPart(self, &self->_urlPrefix, v); }
void setURLApplicationName(URL* self, SEL, KSString* v) { setPart(self, &self->_urlApplicationName, v); }
void setURLRequestHandlerKey(URL* self, SEL, KSString* v) { setPart(self, &self->_urlRequestHandlerKey, v); }
void setURLQueryString(URL* self, SEL, KSString* v) { setPart(self, &self->_urlQueryString, v); }
void setURLRequestHandlerPath(URL* self, SEL, KSString* v) { setPart(self, &self->_urlRequestHandlerPath, v); }

void setURLApplicationNumber(URL* self, SEL, int number) {
  self->_urlApplicationNumber = number;
  KSString* text = nil;
  if (number >= 0)
    text = KSString::class_()->allocWithZone(zoneOf(self))->initWithFormat(str<"%d">(), number);
  replacePart(&self->_urlApplicationNumberString, text);
  self->_composed = NO;
}

// ---- VLDynamicURLStringPrimitives.

uint32_t length(URL* self, SEL) {
  self->_compose();
  return textLength(self);
}

unichar characterAtIndex(URL* self, SEL, uint32_t index) {
  ReleaseOnExit view{newPlainView(self)};
  return ks::as<KSString>(view.object)->characterAtIndex(index);
}

void replaceCharactersInRange(URL* self, SEL, KSRange range, KSString* string) {
  self->_compose();
  ReleaseOnExit edited{KSMutableString::class_()->alloc()->initWithCString_length(bufferBytes(self), textLength(self))};
  KSMutableString* text = ks::as<KSMutableString>(edited.object);
  text->replaceCharactersInRange_withString(range, string);
  KSMutableData* buffer = newBuffer(zoneOf(self), text->cString(), text->cStringLength());
  KSRelease(self->_urlBuffer);
  self->_urlBuffer = buffer;
  self->_composed = YES;
  self->_parse();
}

// ---- Text access: each composes first.

const char* cString(URL* self, SEL) {
  self->_compose();
  return bufferBytes(self);
}
// The text is one byte per character, so writers that take a string's own
// bytes (a response appending it, a string joining it) need no conversion.
const char* fastCStringContents(URL* self, SEL _cmd) { return cString(self, _cmd); }
uint32_t cStringLength(URL* self, SEL _cmd) { return length(self, _cmd); }

void getCStringMaxLengthRangeRemaining(URL* self, SEL, char* buffer, uint32_t maxLength, KSRange range,
                                       KSRange* remaining) {
  self->_compose();
  vl::copyCStringRange("VLDynamicURLString", bufferBytes(self), textLength(self), buffer, maxLength, range, remaining);
}

void getCStringMaxLength(URL* self, SEL _cmd, char* buffer, uint32_t maxLength) {
  getCStringMaxLengthRangeRemaining(self, _cmd, buffer, maxLength, KSRange{0, length(self, _cmd)}, nullptr);
}
void getCString(URL* self, SEL _cmd, char* buffer) { getCStringMaxLength(self, _cmd, buffer, 0x7FFFFFFE); }

BOOL canBeConvertedToEncoding(URL* self, SEL _cmd, KSStringEncoding encoding) {
  if (encoding != KSASCIIStringEncoding) return ks::sendSuper<BOOL>(&URL::_obrt_class, self, _cmd, encoding);
  auto ascii = [](KSString* part) { return !part || part->canBeConvertedToEncoding(KSASCIIStringEncoding); };
  return ascii(self->_urlQueryString) && ascii(self->_urlRequestHandlerPath) ? YES : NO;
}

KSString* description(URL* self, SEL) {
  self->_compose();
  return KSString::class_()->stringWithCString_length(bufferBytes(self), textLength(self));
}

uint32_t hash(URL* self, SEL) {
  ReleaseOnExit view{newPlainView(self)};
  return ks::rootFace(view.object)->hash();
}

BOOL isEqualToString(URL* self, SEL, KSString* other) {
  if (other == self) return YES;
  if (!other) return NO;
  self->_compose();
  return vl::bytesEqualString(bufferBytes(self), textLength(self), other);
}

BOOL isEqual(URL* self, SEL _cmd, id other) {
  if (!other || !ks::rootFace(other)->isKindOfClass(KSString::class_())) return NO;
  return isEqualToString(self, _cmd, ks::as<KSString>(other));
}

id copyWithZone(URL* self, SEL, KSZone* zone) {
  self->_compose();
  return KSString::class_()->allocWithZone(zone)->initWithCString_length(bufferBytes(self), textLength(self));
}

// ---- Archiving.

void encodeWithCoder(URL* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_urlBuffer);
  coder->encodeObject(self->_urlPrefix);
  coder->encodeObject(self->_urlApplicationName);
  coder->encodeValueOfObrtType_at("i", &self->_urlApplicationNumber);
  coder->encodeObject(self->_urlApplicationNumberString);
  coder->encodeObject(self->_urlRequestHandlerKey);
  coder->encodeObject(self->_urlQueryString);
  coder->encodeObject(self->_urlRequestHandlerPath);
  int composed = self->_composed ? 1 : 0;
  coder->encodeValueOfObrtType_at("i", &composed);
}

// Archived as itself, not as the plain string the cluster would write.
Class classForCoder(URL* self, SEL) { return self->getClass(); }

template <class T>
T* decodeOwned(KSCoder* coder) {
  id object = nil;
  coder->decodeValueOfObrtType_at("@", &object);
  ReleaseOnExit guard{object};
  T* typed = ks::as<T>(object);  // raises for an object of another class
  guard.object = nil;
  return typed;
}

id initWithCoder(URL* self, SEL, KSCoder* coder) {
  KSZone* saved = coder->objectZone();
  coder->setObjectZone(zoneOf(self));
  struct RestoreZone {
    KSCoder* coder;
    KSZone* zone;
    ~RestoreZone() { coder->setObjectZone(zone); }
  } restore{coder, saved};
  self->_urlBuffer = decodeOwned<KSMutableData>(coder);
  self->_urlPrefix = decodeOwned<KSString>(coder);
  self->_urlApplicationName = decodeOwned<KSString>(coder);
  coder->decodeValueOfObrtType_at("i", &self->_urlApplicationNumber);
  self->_urlApplicationNumberString = decodeOwned<KSString>(coder);
  self->_urlRequestHandlerKey = decodeOwned<KSString>(coder);
  self->_urlQueryString = decodeOwned<KSString>(coder);
  self->_urlRequestHandlerPath = decodeOwned<KSString>(coder);
  int composed = 0;
  coder->decodeValueOfObrtType_at("i", &composed);
  // A buffer that is missing or not NUL-terminated is never read as text:
  // the parts compose a fresh one at the first text access.
  KSMutableData* buffer = self->_urlBuffer;
  bool terminated = buffer && buffer->length() > 0 && bufferBytes(self)[buffer->length() - 1] == '\0' &&
                    memchr(bufferBytes(self), '\0', buffer->length() - 1) == nullptr;
  if (!buffer) self->_urlBuffer = KSMutableData::class_()->allocWithZone(zoneOf(self))->initWithLength(1);
  self->_composed = composed && terminated ? YES : NO;
  return self;
}

}  // namespace

namespace {

// Whether VLDynamicURLString sets its path with the method here.
ks::KeptClassCheck pathHere;
// Whether it sets the parts a component action changes and gives its text
// with the methods here.
ks::KeptClassCheck composingHere;

}  // namespace

namespace vl {

bool setURLRequestHandlerPathBytes(KSMutableString* url, const char* bytes, uint32_t length) {
  Class cls = VLDynamicURLString::class_();
  if (!url || url->isa != cls || !length) return false;
  bool here = pathHere([cls] {
    return ks::answersWith(
        cls, {{sel<"setURLRequestHandlerPath:">(), reinterpret_cast<IMP>(&setURLRequestHandlerPath)}});
  });
  if (!here) return false;
  auto* self = reinterpret_cast<URL*>(url);
  replacePart(&self->_urlRequestHandlerPath, newPart(self, VLURLPart{bytes, length}));
  self->_composed = NO;
  return true;
}

bool composesAsHere(KSMutableString* url) {
  Class cls = VLDynamicURLString::class_();
  if (!url || url->isa != cls) return false;
  return composingHere([cls] {
    return ks::answersWith(
        cls, {{sel<"setURLRequestHandlerKey:">(), reinterpret_cast<IMP>(&setURLRequestHandlerKey)},
              {sel<"setURLRequestHandlerPath:">(), reinterpret_cast<IMP>(&setURLRequestHandlerPath)},
              {sel<"setURLQueryString:">(), reinterpret_cast<IMP>(&setURLQueryString)},
              {sel<"_compose">(), reinterpret_cast<IMP>(&compose)},
              {sel<"length">(), reinterpret_cast<IMP>(&length)},
              {sel<"_fastCStringContents">(), reinterpret_cast<IMP>(&fastCStringContents)}});
  });
}

void raiseForURLCheckCode(int code, KSString* url) {
  if (code == 0) return;
  KSString* part = str<"">();
  switch (code) {
    case 1: part = str<"prefix in ">(); break;
    case 3: part = str<"application name in ">(); break;
    case 4: part = str<"application number in ">(); break;
    case 5: part = str<"request handler key in ">(); break;
    default: break;
  }
  KSException::class_()->raise_format(KSInternalInconsistencyException,
                                      str<"<VLDynamicURLString>: Invalid %@VLF dynamic URL: '%@'">(), part, url);
}

}  // namespace vl

KS_CLASS_DEFINITION(VLDynamicURLString, KSMutableString);
KS_REGISTER_CLASS(VLDynamicURLString,
                  {ks::method<init>("init"), ks::method<initWithCString>("initWithCString:"),
                   ks::method<initWithCStringLength>("initWithCString:length:"), ks::method<dealloc>("dealloc"),
                   ks::method<cString>("cString"), ks::method<cStringLength>("cStringLength"),
                   ks::method<fastCStringContents>("_fastCStringContents"),
                   ks::method<getCString>("getCString:"), ks::method<getCStringMaxLength>("getCString:maxLength:"),
                   ks::method<getCStringMaxLengthRangeRemaining>("getCString:maxLength:range:remainingRange:"),
                   ks::method<canBeConvertedToEncoding>("canBeConvertedToEncoding:"),
                   ks::method<description>("description"), ks::method<hash>("hash"), ks::method<isEqual>("isEqual:"),
                   ks::method<isEqualToString>("isEqualToString:"), ks::method<copyWithZone>("copyWithZone:"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
                   ks::method<classForCoder>("classForCoder")});
KS_REGISTER_CATEGORY(VLDynamicURLString, VLDynamicURLStringInternals,
                     {ks::method<parse>("_parse"), ks::method<compose>("_compose")});
KS_REGISTER_CATEGORY(VLDynamicURLString, VLDynamicURLComponentParsing,
                     {ks::method<urlPrefix>("urlPrefix"), ks::method<urlApplicationName>("urlApplicationName"),
                      ks::method<urlApplicationNumber>("urlApplicationNumber"),
                      ks::method<urlRequestHandlerKey>("urlRequestHandlerKey"),
                      ks::method<urlQueryString>("urlQueryString"),
                      ks::method<urlRequestHandlerPath>("urlRequestHandlerPath"), ks::method<checkURL>("checkURL")});
KS_REGISTER_CATEGORY(VLDynamicURLString, VLDynamicURLComponentManipulation,
                     {ks::method<setURLPrefix>("setURLPrefix:"),
                      ks::method<setURLApplicationName>("setURLApplicationName:"),
                      ks::method<setURLApplicationNumber>("setURLApplicationNumber:"),
                      ks::method<setURLRequestHandlerKey>("setURLRequestHandlerKey:"),
                      ks::method<setURLQueryString>("setURLQueryString:"),
                      ks::method<setURLRequestHandlerPath>("setURLRequestHandlerPath:")});
KS_REGISTER_CATEGORY(VLDynamicURLString, VLDynamicURLStringPrimitives,
                     {ks::method<length>("length"), ks::method<characterAtIndex>("characterAtIndex:"),
                      ks::method<replaceCharactersInRange>("replaceCharactersInRange:withString:")});
