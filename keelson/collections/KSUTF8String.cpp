// The element strings of KSStringArray: records inside the array's element
// block, never allocated, initialized or freed on their own. They count no
// references of their own: retaining or releasing one retains or releases
// its array, so an element is valid exactly as long as its array.
#include <algorithm>
#include <cstring>

#include "keelson/collections/KSStringArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

using ks::sel;

// ---- _KSUTF8String.

[[noreturn]] id refuseAlloc(Class self, SEL cmd, KSZone*) {
  ks::raise(KSInternalInconsistencyException, "%@: Can't alloc _KSUTF8String",
            _KSMethodExceptionProem(ks::classAsObject(self), cmd));
}
[[noreturn]] id refuseInit(_KSUTF8String* self, SEL cmd) {
  ks::raise(KSInternalInconsistencyException, "%@: Can't init _KSUTF8String", _KSMethodExceptionProem(self, cmd));
}
[[noreturn]] void refuseDealloc(_KSUTF8String* self, SEL cmd) {
  ks::raise(KSInternalInconsistencyException, "%@: Can't dealloc _KSUTF8String", _KSMethodExceptionProem(self, cmd));
}

id retain(_KSUTF8String* self, SEL) {
  self->_array->retain();
  return self;
}
void release(_KSUTF8String* self, SEL) { self->_array->release(); }
uint32_t retainCount(_KSUTF8String*, SEL) { return ks::stringarray::permanent; }
id copyWithZone(_KSUTF8String* self, SEL, KSZone*) { return retain(self, nullptr); }

// ---- _KSUTF8ASCIIString.

uint32_t asciiLength(_KSUTF8ASCIIString* self, SEL) { return self->_length; }
const char* asciiCString(_KSUTF8ASCIIString* self, SEL) { return self->_bytes; }

unichar asciiCharacterAtIndex(_KSUTF8ASCIIString* self, SEL _cmd, uint32_t index) {
  if (index >= self->_length)
    ks::raise(KSRangeException, "%@: location %d of bounds", _KSMethodExceptionProem(self, _cmd), index);
  return static_cast<unsigned char>(self->_bytes[index]);
}

void asciiGetCharacters(_KSUTF8ASCIIString* self, SEL _cmd, unichar* buffer, KSRange range) {
  if (!ks::rangeWithin(range, self->_length))
    ks::raise(KSRangeException, "%@: Range %@ of bounds", _KSMethodExceptionProem(self, _cmd),
              KSStringFromRange(range));
  for (uint32_t i = 0; i < range.length; i++) buffer[i] = static_cast<unsigned char>(self->_bytes[range.location + i]);
}

KSStringEncoding internalEncoding(_KSUTF8ASCIIString*, SEL) { return _KSCStringEncoding; }

BOOL asciiCanBeConverted(_KSUTF8ASCIIString* self, SEL _cmd, KSStringEncoding encoding) {
  if (encoding == _KSCStringEncoding) return YES;
  return ks::sendSuper<BOOL>(&_KSUTF8ASCIIString::_obrt_class, self, _cmd, encoding);
}

uint32_t asciiHash(_KSUTF8ASCIIString* self, SEL) { return KSHashCString(self->_bytes, self->_length); }

BOOL asciiGetBytes(_KSUTF8ASCIIString* self, SEL _cmd, void* buffer, uint32_t maxLength, uint32_t* filledLength,
                   KSStringEncoding encoding, BOOL lossy, KSRange range, KSRange* remainingRange) {
  if (encoding != ks::defaultCStringEncoding() && encoding != _KSCStringEncoding)
    return ks::sendSuper<BOOL>(&_KSUTF8ASCIIString::_obrt_class, self, _cmd, buffer, maxLength, filledLength,
                               encoding, lossy, range, remainingRange);
  if (!ks::rangeWithin(range, self->_length)) ks::raiseOutOfBounds(self, _cmd);
  uint32_t n = std::min(maxLength, range.length);
  if (buffer && n) memcpy(buffer, self->_bytes + range.location, n);
  if (filledLength) *filledLength = n;
  if (remainingRange) *remainingRange = KSMakeRange(range.location + n, range.length - n);
  return YES;
}

// ---- _KSUTF8NonASCIIString.

uint32_t realLength(_KSUTF8NonASCIIString* self, SEL) { return self->_length; }
unichar realCharacterAtIndex(_KSUTF8NonASCIIString* self, SEL, uint32_t index) {
  return self->_realString->characterAtIndex(index);
}
void realGetCharacters(_KSUTF8NonASCIIString* self, SEL, unichar* buffer, KSRange range) {
  self->_realString->getCharacters_range(buffer, range);
}
uint32_t realHash(_KSUTF8NonASCIIString* self, SEL) { return self->_realString->hash(); }

}  // namespace

KS_CLASS_DEFINITION(_KSUTF8String, KSString);
KS_REGISTER_CLASS(_KSUTF8String,
                  {
                      ks::method<refuseInit>("init"),
                      ks::method<refuseDealloc>("dealloc"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<copyWithZone>("copyWithZone:"),
                  },
                  {ks::method<refuseAlloc>("allocWithZone:")}, {ks::ivar<&_KSUTF8String::_array>("_array")});

KS_CLASS_DEFINITION(_KSUTF8ASCIIString, _KSUTF8String);
KS_REGISTER_CLASS(_KSUTF8ASCIIString,
                  {
                      ks::method<asciiLength>("length"),
                      ks::method<asciiLength>("cStringLength"),
                      ks::method<asciiCString>("cString"),
                      ks::method<asciiCharacterAtIndex>("characterAtIndex:"),
                      ks::method<asciiGetCharacters>("getCharacters:range:"),
                      ks::method<internalEncoding>("fastestEncoding"),
                      ks::method<internalEncoding>("smallestEncoding"),
                      ks::method<asciiCanBeConverted>("canBeConvertedToEncoding:"),
                      ks::method<asciiHash>("hash"),
                      ks::method<asciiGetBytes>(
                          "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"),
                  },
                  {},
                  {ks::ivar<&_KSUTF8ASCIIString::_bytes>("_bytes"),
                   ks::ivar<&_KSUTF8ASCIIString::_length>("_length")});

KS_CLASS_DEFINITION(_KSUTF8NonASCIIString, _KSUTF8String);
KS_REGISTER_CLASS(_KSUTF8NonASCIIString,
                  {
                      ks::method<realLength>("length"),
                      ks::method<realCharacterAtIndex>("characterAtIndex:"),
                      ks::method<realGetCharacters>("getCharacters:range:"),
                      ks::method<realHash>("hash"),
                  },
                  {},
                  {ks::ivar<&_KSUTF8NonASCIIString::_realString>("_realString"),
                   ks::ivar<&_KSUTF8NonASCIIString::_length>("_length")});
