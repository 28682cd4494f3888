// The per-zone placeholders of the string cluster. The list holds every
// placeholder made so far, one per zone, never freed; the cache is the one
// found last. Both change only under __KSStringPlaceholderLock (taken once
// the process is multithreaded). A placeholder's initializers answer a new
// concrete string in its zone and leave the placeholder as it was.
#include "keelson/text/KSPlaceholderString.h"

#include <cstring>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSPlaceholderList.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSSimpleString.h"
#include "keelson/text/KSStringEncoding.h"

extern "C" {
uint32_t __KSStringPlaceholderLock = 0;
}

namespace {

constinit ks::PlaceholderList<KSPlaceholderString> placeholders;

bool allBelow0x80(const char* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

// Bytes of a C string may be kept as they are when they already are bytes
// of the internal encoding.
bool keepsBytes(const char* bytes, uint32_t count) {
  return _KSDefaultCStringEncoding() == _KSCStringEncoding || allBelow0x80(bytes, count);
}

template <class Face>
Face* allocIn(KSZone* zone) {
  return Face::class_()->allocWithZone(zone);
}

// ---- Never counted, never freed.

id allocWithZone(Class, SEL, KSZone* zone) { return _KSPlaceholderStringFromZone(zone); }
id self(id self, SEL) { return self; }
void nothing(id, SEL) {}
uint32_t retainCount(id, SEL) { return 0xFFFFFFFFu; }

// ---- Not a string until initialized.

id init(KSPlaceholderString*, SEL) { return __KSEmptyString; }

[[noreturn]] void uninitialized(KSPlaceholderString* self, SEL _cmd) {
  ks::log("Did you forget to nest [KSString allocWithZone:NULL] and init?");
  KSRequestConcreteImplementation(self, _cmd, KSString::class_());
}
uint32_t length(KSPlaceholderString* self, SEL _cmd) { uninitialized(self, _cmd); }
unichar characterAtIndex(KSPlaceholderString* self, SEL _cmd, uint32_t) { uninitialized(self, _cmd); }

// ---- Initializers: each answers a new string of the class the content calls for.

id initWithCharactersNoCopy(KSPlaceholderString* self, SEL, unichar* characters, uint32_t length, BOOL freeWhenDone) {
  return allocIn<KSUnicodeString>(self->zoneForString)
      ->initWithCharactersNoCopy_length_freeWhenDone(characters, length, freeWhenDone);
}

id initWithCharacters(KSPlaceholderString* self, SEL, const unichar* characters, uint32_t length) {
  return allocIn<KSUnicodeString>(self->zoneForString)->initWithCharacters_length(characters, length);
}

id initWithCStringNoCopy(KSPlaceholderString* self, SEL, char* bytes, uint32_t length, BOOL freeWhenDone) {
  if (keepsBytes(bytes, length))
    return allocIn<KSCString>(self->zoneForString)->initWithCStringNoCopy_length_freeWhenDone(bytes, length, freeWhenDone);
  id string = allocIn<KSUnicodeString>(self->zoneForString)->initWithCString_length(bytes, length);
  if (freeWhenDone) _KSGenericFree(bytes);
  return string;
}

id initWithCStringLength(KSPlaceholderString* self, SEL, const char* bytes, uint32_t length) {
  if (keepsBytes(bytes, length)) return _KSNewInlineCString(bytes, length, self->zoneForString);
  return allocIn<KSUnicodeString>(self->zoneForString)
      ->initWithBytes_length_encoding(bytes, length, _KSDefaultCStringEncoding());
}

id initWithCString(KSPlaceholderString* self, SEL _cmd, const char* bytes) {
  if (!bytes)
    ks::raise(KSInvalidArgumentException, "[%s %s]: NULL cString", self->isa->name, sel_getName(_cmd));
  return self->initWithCString_length(bytes, static_cast<uint32_t>(strlen(bytes)));
}

// Immutable strings of the four counted classes are shared when they may
// be retained for the zone; anything else (substrings, constant and mutable
// strings) is copied into an inline string.
id initWithString(KSPlaceholderString* self, SEL, KSString* string) {
  KSZone* zone = self->zoneForString;
  if (string && KSShouldRetainWithZone(string, zone)) {
    Class cls = string->isa;
    if (cls == KSInlineCString::class_() || cls == KSCString::class_() || cls == KSInlineUnicodeString::class_() ||
        cls == KSUnicodeString::class_())
      return string->retain();
  }
  if (string->fastestEncoding() == _KSCStringEncoding)
    return _KSNewInlineCStringFromString(string, zone);
  return _KSNewInlineUnicodeStringFromString(string, zone);
}

id initWithBytes(KSPlaceholderString* self, SEL, const void* bytes, uint32_t length, KSStringEncoding encoding) {
  if (length == 0) return __KSEmptyString;
  KSZone* zone = self->zoneForString;
  KSConvertedCharactersBuffer converted;
  KSConvertedCharacters& r = converted.record;
  if (!_KSConvertToASCIIorUnicode2(bytes, length, encoding, NO, &r, zone)) return nil;
  if (r.count == 0) return __KSEmptyString;
  if (r.isASCII) {
    char* ascii = reinterpret_cast<char*>(r.bytes);  // ASCII bytes, as the C string they are
    if (r.isMalloced) return allocIn<KSCString>(zone)->initWithCStringNoCopy_length_freeWhenDone(ascii, r.count, YES);
    return _KSNewInlineCString(ascii, r.count, zone);
  }
  if (r.isMalloced) return allocIn<KSUnicodeString>(zone)->initWithCharactersNoCopy_length_freeWhenDone(r.characters, r.count, YES);
  return _KSNewInlineUnicodeString(r.characters, r.count, zone);
}

}  // namespace

extern "C" {

KSPlaceholderString* _KSPlaceholderStringFromZone(KSZone* zone) {
  if (!zone) zone = KSDefaultMallocZone();
  ks::SpinLockGuard lock(&__KSStringPlaceholderLock);
  return placeholders.find([zone](KSPlaceholderString* p) { return p->zoneForString == zone; },
                           [zone] {
                             auto* made =
                                 ks::as<KSPlaceholderString>(KSAllocateObject(KSPlaceholderString::class_(), 0, nullptr));
                             made->zoneForString = zone;
                             return made;
                           });
}

}  // extern "C"

KS_CLASS_DEFINITION(KSPlaceholderString, KSString);
KS_REGISTER_CLASS(KSPlaceholderString,
                  {
                      ks::method<self>("retain"),
                      ks::method<self>("autorelease"),
                      ks::method<nothing>("release"),
                      ks::method<nothing>("dealloc"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<init>("init"),
                      ks::method<length>("length"),
                      ks::method<characterAtIndex>("characterAtIndex:"),
                      ks::method<initWithCharactersNoCopy>("initWithCharactersNoCopy:length:freeWhenDone:"),
                      ks::method<initWithCharacters>("initWithCharacters:length:"),
                      ks::method<initWithCStringNoCopy>("initWithCStringNoCopy:length:freeWhenDone:"),
                      ks::method<initWithCStringLength>("initWithCString:length:"),
                      ks::method<initWithCString>("initWithCString:"),
                      ks::method<initWithString>("initWithString:"),
                      ks::method<initWithBytes>("initWithBytes:length:encoding:"),
                  },
                  {ks::method<allocWithZone>("allocWithZone:")},
                  {ks::ivar<&KSPlaceholderString::zoneForString>("zoneForString")});
