// The cheap view: numCharacters units of contents, bytes or 16-bit
// characters as isFat says. Bytes are read zero-extended, without the
// widening of the internal encoding; they serve as C-string bytes directly
// only while the default C-string encoding is asked for.
#include "keelson/text/KSCheapMutableString.h"

#include <algorithm>
#include <cstring>

#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

namespace flags = ks::cheapflags;
using Self = KSCheapMutableString;

bool isFat(Self* self) { return self->flags & flags::isFat; }

void setContents(Self* self, SEL, void* buffer, uint32_t count, BOOL freeWhenDone, BOOL isUnicode) {
  if (self->contents && (self->flags & flags::freeWhenDone)) _KSGenericFree(self->contents);
  self->contents = buffer;
  self->numCharacters = count;
  self->flags &= ~(flags::isFat | flags::freeWhenDone);
  if (isUnicode) self->flags |= flags::isFat;
  if (freeWhenDone) self->flags |= flags::freeWhenDone;
}

uint32_t length(Self* self, SEL) { return self->numCharacters; }

unichar characterAtIndex(Self* self, SEL _cmd, uint32_t index) {
  if (index >= self->numCharacters) ks::raiseOutOfBounds(self, _cmd);
  return isFat(self) ? static_cast<unichar*>(self->contents)[index] : static_cast<unsigned char*>(self->contents)[index];
}

void getCharactersRange(Self* self, SEL _cmd, unichar* buffer, KSRange range) {
  if (!ks::rangeWithin(range, self->numCharacters)) ks::raiseOutOfBounds(self, _cmd);
  if (isFat(self)) {
    if (range.length)
      memcpy(buffer, static_cast<unichar*>(self->contents) + range.location, size_t(range.length) * sizeof(unichar));
    return;
  }
  const auto* bytes = static_cast<unsigned char*>(self->contents) + range.location;
  for (uint32_t i = 0; i < range.length; i++) buffer[i] = bytes[i];
}

KSStringEncoding fastestEncoding(Self* self, SEL) {
  return isFat(self) ? KSUnicodeStringEncoding : _KSDefaultCStringEncoding();
}

const char* cString(Self* self, SEL _cmd) {
  if (!isFat(self)) return static_cast<const char*>(self->contents);
  return ks::sendSuper<const char*>(&KSCheapMutableString::_obrt_class, self, _cmd);
}

uint32_t cStringLength(Self* self, SEL _cmd) {
  if (!isFat(self)) return self->numCharacters;
  return ks::sendSuper<uint32_t>(&KSCheapMutableString::_obrt_class, self, _cmd);
}

BOOL getBytes(Self* self, SEL _cmd, void* buffer, uint32_t maxLength, uint32_t* filledLength,
              KSStringEncoding encoding, BOOL lossy, KSRange range, KSRange* remainingRange) {
  if (isFat(self) || encoding != _KSDefaultCStringEncoding())
    return ks::sendSuper<BOOL>(&KSCheapMutableString::_obrt_class, self, _cmd, buffer, maxLength, filledLength,
                               encoding, lossy, range, remainingRange);
  if (!ks::rangeWithin(range, self->numCharacters)) ks::raiseOutOfBounds(self, _cmd);
  uint32_t n = std::min(maxLength, range.length);
  if (buffer && n) memcpy(buffer, static_cast<char*>(self->contents) + range.location, n);
  if (filledLength) *filledLength = n;
  if (remainingRange) *remainingRange = KSMakeRange(range.location + n, range.length - n);
  return YES;
}

void dealloc(Self* self, SEL) {
  if (self->contents && (self->flags & flags::freeWhenDone)) _KSGenericFree(self->contents);
  KSDeallocateObject(self);
}

}  // namespace

KS_CLASS_DEFINITION(KSCheapMutableString, KSMutableString);
KS_REGISTER_CLASS(KSCheapMutableString,
                  {
                      ks::method<setContents>("setContentsNoCopy:length:freeWhenDone:isUnicode:"),
                      ks::method<length>("length"),
                      ks::method<characterAtIndex>("characterAtIndex:"),
                      ks::method<getCharactersRange>("getCharacters:range:"),
                      ks::method<fastestEncoding>("fastestEncoding"),
                      ks::method<cString>("cString"),
                      ks::method<cString>("lossyCString"),
                      ks::method<cStringLength>("cStringLength"),
                      ks::method<getBytes>(
                          "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSCheapMutableString::contents>("contents"), ks::ivar<&KSCheapMutableString::flags>("flags"),
                   ks::ivar<&KSCheapMutableString::numCharacters>("numCharacters"),
                   ks::ivar<&KSCheapMutableString::_reserved>("_reserved")});
