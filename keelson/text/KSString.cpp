// The abstract string class: its primitives raise until a concrete class
// defines them, and the creation, copying and substring operations here use
// nothing but the primitives. Allocating KSString itself answers the zone's
// placeholder; any subclass gets a plain instance.
#include "keelson/text/KSString.h"

#include <cstring>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSString+Creation.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

// ---- Primitives.

uint32_t length(KSString* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSString::class_()); }

unichar characterAtIndex(KSString* self, SEL _cmd, uint32_t) {
  KSRequestConcreteImplementation(self, _cmd, KSString::class_());
}

void getCharactersRange(KSString* self, SEL _cmd, unichar* buffer, KSRange range) {
  if (!ks::rangeWithin(range, self->length())) ks::raiseOutOfBounds(self, _cmd);
  for (uint32_t i = 0; i < range.length; i++) buffer[i] = self->characterAtIndex(range.location + i);
}

void getCharacters(KSString* self, SEL, unichar* buffer) {
  self->getCharacters_range(buffer, KSMakeRange(0, self->length()));
}

// ---- Allocation and initialization.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == KSString::class_()) return _KSPlaceholderStringFromZone(zone);
  return KSAllocateObject(self, 0, zone);
}

id abstractInit(KSString* self, SEL _cmd) { _KSRequestConcreteObject(self, _cmd); }
id initWithCharactersNoCopy(KSString* self, SEL _cmd, unichar*, uint32_t, BOOL) { return abstractInit(self, _cmd); }
id initWithCStringNoCopy(KSString* self, SEL _cmd, char*, uint32_t, BOOL) { return abstractInit(self, _cmd); }

// A copy of count characters in a block of the receiver's zone, taken over
// by the no-copy initializer.
id initWithCharactersLength(KSString* self, SEL, const unichar* characters, uint32_t count) {
  unichar* block = nullptr;
  if (count) {
    block = static_cast<unichar*>(KSZoneMalloc(self->zone(), 2 * size_t(count)));
    memcpy(block, characters, 2 * size_t(count));
  }
  return self->initWithCharactersNoCopy_length_freeWhenDone(block, count, YES);
}

id initWithString(KSString* self, SEL, KSString* string) {
  uint32_t count = string->length();
  unichar* block = nullptr;
  if (count) {
    block = static_cast<unichar*>(KSZoneMalloc(self->zone(), 2 * size_t(count)));
    string->getCharacters_range(block, KSMakeRange(0, count));
  }
  return self->initWithCharactersNoCopy_length_freeWhenDone(block, count, YES);
}

id initWithCStringLength(KSString* self, SEL, const char* bytes, uint32_t count) {
  return self->initWithBytes_length_encoding(bytes, count, _KSDefaultCStringEncoding());
}

id initWithCString(KSString* self, SEL _cmd, const char* bytes) {
  if (!bytes)
    ks::raise(KSInvalidArgumentException, "[%s %s]: NULL cString", self->isa->name, sel_getName(_cmd));
  return self->initWithCString_length(bytes, static_cast<uint32_t>(strlen(bytes)));
}

// ---- Copying and identity.

KSString* description(KSString* self, SEL) { return self; }

id copyWithZone(KSString* self, SEL, KSZone* zone) {
  return _KSPlaceholderStringFromZone(zone)->initWithString(self);
}

const char* fastCStringContents(KSString*, SEL) { return nullptr; }

// ---- Substrings and appending.

KSString* newSubstringWithRangeZone(KSString* self, SEL _cmd, KSRange range, KSZone* zone) {
  uint32_t length = self->length();
  if (!ks::rangeWithin(range, length)) ks::raiseOutOfBounds(self, _cmd);
  if (range.length == 0) return __KSEmptyString;
  if (range.length == length) return self->copyWithZone(zone);
  auto* block = static_cast<unichar*>(KSZoneMalloc(zone, 2 * size_t(range.length)));
  self->getCharacters_range(block, range);
  return 
      _KSPlaceholderStringFromZone(zone)->initWithCharactersNoCopy_length_freeWhenDone(block, range.length, YES);
}

KSString* substringWithRange(KSString* self, SEL _cmd, KSRange range) {
  if (!ks::rangeWithin(range, self->length())) ks::raiseOutOfBounds(self, _cmd);
  return KSAutorelease(self->_newSubstringWithRange_zone(range, self->zone()));
}

// The join itself is _KSNewStringByAppendingStrings's: as bytes when both
// are natively in the default C-string encoding, else as characters.
KSString* stringByAppendingString(KSString* self, SEL, KSString* string) {
  // A nil argument is empty: the answer is then a copy of the receiver, empty or not.
  if (string->length() == 0) return KSAutorelease(self->copyWithZone(nullptr));
  if (self->length() == 0) return KSAutorelease(string->copyWithZone(nullptr));
  return KSAutorelease(_KSNewStringByAppendingStrings(self->zone(), self, string, nil));
}

}  // namespace

KS_CLASS_DEFINITION(KSString, KSObject);
KS_REGISTER_CLASS(KSString,
                  {
                      ks::method<length>("length"),
                      ks::method<characterAtIndex>("characterAtIndex:"),
                      ks::method<getCharactersRange>("getCharacters:range:"),
                      ks::method<getCharacters>("getCharacters:"),
                      ks::method<initWithCharactersNoCopy>("initWithCharactersNoCopy:length:freeWhenDone:"),
                      ks::method<initWithCStringNoCopy>("initWithCStringNoCopy:length:freeWhenDone:"),
                      ks::method<initWithCharactersLength>("initWithCharacters:length:"),
                      ks::method<initWithString>("initWithString:"),
                      ks::method<initWithCStringLength>("initWithCString:length:"),
                      ks::method<initWithCString>("initWithCString:"),
                      ks::method<description>("description"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<fastCStringContents>("_fastCStringContents"),
                      ks::method<newSubstringWithRangeZone>("_newSubstringWithRange:zone:"),
                      ks::method<substringWithRange>("substringWithRange:"),
                      ks::method<stringByAppendingString>("stringByAppendingString:"),
                  },
                  {ks::method<allocWithZone>("allocWithZone:")});
