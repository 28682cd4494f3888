// KSSimpleCString and KSCString. A KSCString's flag word holds its extra
// reference count in the low eight bits; when they are all ones the rest of
// the count lives in the side table, in units the shared inline-count
// functions manage.
#include "keelson/text/KSSimpleCString.h"

#include <cstdlib>
#include <cstring>

#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSZone.h"

extern "C" {
uint32_t __KSStringRetainLock = 0;
}

namespace {

// Bytes of the internal encoding below 0x80 are ASCII; the table for the
// upper half comes with the encodings and replaces this mapping.
unichar latinUpperHalf(unsigned char byte) { return byte; }

uint32_t length(KSSimpleCString* self, SEL) { return self->numBytes; }

unichar characterAtIndex(KSSimpleCString* self, SEL _cmd, uint32_t index) {
  if (index >= self->numBytes) ks::raiseOutOfBounds(self, _cmd);
  unsigned char byte = static_cast<unsigned char>(self->bytes[index]);
  return byte < 0x80 ? byte : _KSCStringCharToUnichar(byte);
}

// The bytes, zero-terminated: a terminated buffer is answered as it is,
// otherwise a terminated copy that lives as long as the autorelease level.
const char* cString(KSSimpleCString* self, SEL) {
  if (self->bytes && self->bytes[self->numBytes] == '\0') return self->bytes;
  char* copy = static_cast<char*>(ks::autoreleasedMemory(self->numBytes + 1));
  if (self->numBytes) memcpy(copy, self->bytes, self->numBytes);
  copy[self->numBytes] = '\0';
  return copy;
}

uint32_t cStringLength(KSSimpleCString* self, SEL) { return self->numBytes; }

id cstringRetain(KSCString* self, SEL) {
  ks::SpinLockGuard lock(&__KSStringRetainLock);
  _KSIncrementInternalRefCount(self, &self->_flags, ks::cstringflags::refsMask, nil);
  return self;
}

void cstringRelease(KSCString* self, SEL) {
  BOOL wasZero;
  {
    ks::SpinLockGuard lock(&__KSStringRetainLock);
    wasZero = _KSDecrementInternalRefCountWasZero(self, &self->_flags, ks::cstringflags::refsMask, nil);
  }
  if (wasZero) self->dealloc();
}

uint32_t cstringRetainCount(KSCString* self, SEL) {
  ks::SpinLockGuard lock(&__KSStringRetainLock);
  return _KSInternalRefCount(self, self->_flags, ks::cstringflags::refsMask);
}

void cstringDealloc(KSCString* self, SEL) {
  if (self->_flags & ks::cstringflags::freeWhenDone) KSZoneFree(KSZoneFromPointer(self->bytes), self->bytes);
  KSDeallocateObject(self);
}

}  // namespace

extern "C" {
unichar (*_KSCStringCharToUnichar)(unsigned char) = latinUpperHalf;
}

KSCString* ks::newCString(const char* bytes, uint32_t length, KSZone* zone) {
  auto* s = reinterpret_cast<KSCString*>(KSAllocateObject(KSCString::class_(), 0, zone));
  s->bytes = static_cast<char*>(KSZoneMalloc(zone, length + 1));
  if (length) memcpy(s->bytes, bytes, length);
  s->bytes[length] = '\0';
  s->numBytes = length;
  s->_flags = ks::cstringflags::freeWhenDone;
  return s;
}

KS_CLASS_DEFINITION(KSSimpleCString, KSString);
KS_REGISTER_CLASS(KSSimpleCString, {
        ks::method<length>("length"),
        ks::method<characterAtIndex>("characterAtIndex:"),
        ks::method<cString>("cString"),
        ks::method<cString>("lossyCString"),
        ks::method<cStringLength>("cStringLength"),
    },
    {}, {ks::ivar<&KSSimpleCString::bytes>("bytes"), ks::ivar<&KSSimpleCString::numBytes>("numBytes")});

KS_CLASS_DEFINITION(KSCString, KSSimpleCString);
KS_REGISTER_CLASS(KSCString, {
        ks::method<cstringRetain>("retain"),
        ks::method<cstringRelease>("release"),
        ks::method<cstringRetainCount>("retainCount"),
        ks::method<cstringDealloc>("dealloc"),
    },
    {}, {ks::ivar<&KSCString::_flags>("_flags")});
