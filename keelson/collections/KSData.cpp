// The abstract immutable data class: class-side creation, which hands out
// the concrete classes, and every operation built on the primitives length
// and bytes: equality, the hash, the hexadecimal text form, ranges, files,
// URLs and archiving. Every range check is made without wrapping
// (location <= length and count <= length - location), as locations and
// lengths may come from files.
#include "keelson/collections/KSData.h"

#include <sys/stat.h>

#include <cstring>

#include "keelson/collections/KSConcreteData.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSFileContents.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSMutableString.h"

namespace {

using ks::sel;
using namespace ks::data;

// A path as the file system takes it: its UTF-8 bytes, whole.
const char* fileSystemPath(KSString* path) { return path ? path->UTF8String() : nullptr; }

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == __KSDataClass) return KSAllocateObject(__KSConcreteDataClass, 0, zone);
  if (self == __KSMutableDataClass) return KSAllocateObject(__KSConcreteMutableDataClass, 0, zone);
  return KSAllocateObject(self, 0, zone);
}

KSData* allocated(Class cls) { return ks::asClass<KSData>(cls)->allocWithZone(nullptr); }

id data(Class self, SEL) {
  return KSAutorelease(allocated(self)->initWithBytes_length_copy_freeWhenDone_bytesAreVM(nullptr, 0, NO, NO, NO));
}

id dataWithBytesLength(Class self, SEL, const void* bytes, uint32_t length) {
  return KSAutorelease(allocated(self)->initWithBytes_length_copy_freeWhenDone_bytesAreVM(bytes, length, YES, NO, NO));
}

id dataWithBytesNoCopyLength(Class self, SEL, void* bytes, uint32_t length) {
  return KSAutorelease(allocated(self)->initWithBytes_length_copy_freeWhenDone_bytesAreVM(bytes, length, NO, YES, NO));
}

id dataWithData(Class self, SEL, KSData* other) {
  const void* bytes = other ? other->bytes() : nullptr;
  uint32_t length = other ? other->length() : 0;
  return KSAutorelease(allocated(self)->initWithBytes_length_copy_freeWhenDone_bytesAreVM(bytes, length, YES, NO, NO));
}

id dataWithContentsOfFile(Class self, SEL, KSString* path) {
  return KSAutorelease(allocated(self)->initWithContentsOfFile(path));
}

id dataWithContentsOfURL(Class self, SEL, id url) { return KSAutorelease(allocated(self)->initWithContentsOfURL(url)); }

id dataWithContentsOfMappedFile(Class self, SEL, KSString* path) {
  return KSAutorelease(allocated(self)->initWithContentsOfMappedFile(path));
}

// ---- Primitives and initializers.

uint32_t length(KSData* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSData::class_()); }

const void* bytes(KSData* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSData::class_()); }

id initWithBytesCopy(KSData* self, SEL _cmd, const void*, uint32_t, BOOL, BOOL, BOOL) {
  _KSRequestConcreteObject(self, _cmd);
  return self;
}

KSData* initWithBytesLength(KSData* self, SEL, const void* bytes, uint32_t length) {
  return self->initWithBytes_length_copy_freeWhenDone_bytesAreVM(bytes, length, YES, NO, NO);
}

KSData* initWithBytesNoCopyLength(KSData* self, SEL, void* bytes, uint32_t length) {
  return self->initWithBytes_length_copy_freeWhenDone_bytesAreVM(bytes, length, NO, YES, NO);
}

KSData* initWithData(KSData* self, SEL, KSData* other) {
  uint32_t length = other ? other->length() : 0;
  if (length == 0) return self->initWithBytes_length_copy_freeWhenDone_bytesAreVM(nullptr, 0, NO, NO, NO);
  return self->initWithBytes_length_copy_freeWhenDone_bytesAreVM(other->bytes(), length, YES, NO,
                                                                 other->_bytesAreVM());
}

// The whole file in one buffer that the data object takes over. A file
// larger than a data object can hold gives nil, never a cut length.
KSData* initWithContentsOfFile(KSData* self, SEL, KSString* path) {
  const char* file = fileSystemPath(path);
  struct stat status;
  void* bytes = nullptr;
  uint32_t length = 0;
  if (!file || (stat(file, &status) == 0 && uint64_t(status.st_size) > KSDataMaximumLength) ||
      !_KSReadBytesFromFile(file, &bytes, &length, KSZoneFromPointer(self), NO)) {
    self->dealloc();
    return nullptr;
  }
  if (length > KSDataMaximumLength) {
    _KSGenericFree(bytes);
    self->dealloc();
    return nullptr;
  }
  return self->initWithBytes_length_copy_freeWhenDone_bytesAreVM(bytes, length, NO, YES, NO);
}

KSData* initWithContentsOfMappedFile(KSData* self, SEL, KSString* path) { return self->initWithContentsOfFile(path); }

KSData* initWithContentsOfURL(KSData* self, SEL, id url) {
  if (ks::send<BOOL>(url, sel<"isFileURL">())) return self->initWithContentsOfFile(ks::send<KSString*>(url, sel<"path">()));
  KSData* fetched = ks::send<KSData*>(url, sel<"resourceDataUsingCache:">(), BOOL(NO));
  if (!fetched) {
    self->dealloc();
    return nullptr;
  }
  return self->initWithData(fetched);
}

// ---- Equality, hash, text form.

BOOL isEqualToData(KSData* self, SEL, KSData* other) {
  if (!other) return NO;
  if (other == self) return YES;
  uint32_t length = self->length();
  if (other->length() != length) return NO;
  return length == 0 || memcmp(self->bytes(), other->bytes(), length) == 0;
}

BOOL isEqual(KSData* self, SEL, id other) {
  if (other == self) return YES;
  if (!other || !ks::send<BOOL>(other, sel<"isKindOfClass:">(), Class(KSData::class_()))) return NO;
  return self->isEqualToData(ks::as<KSData>(other));
}

// The hash of the first 16 bytes, taken from the last of them back to the first.
uint32_t hash(KSData* self, SEL) {
  uint32_t length = self->length();
  if (length == 0) return 0;
  uint32_t n = length < 16 ? length : 16;
  auto* bytes = static_cast<const uint8_t*>(self->bytes());
  uint32_t h = 0;
  for (uint32_t i = n; i-- > 0;) {
    h = (h << 4) + bytes[i];
    uint32_t g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

char toHexDigit(uint32_t nibble) { return "0123456789abcdef"[nibble & 0xF]; }

char* to2HexDigits(char* out, uint8_t byte) {
  out[0] = toHexDigit(byte >> 4);
  out[1] = toHexDigit(byte);
  return out + 2;
}

// "<", groups of four bytes as eight hexadecimal digits and a blank each,
// the remaining bytes' digits, ">".
KSString* description(KSData* self, SEL) {
  uint32_t length = self->length();
  auto* bytes = static_cast<const uint8_t*>(self->bytes());
  size_t size = 2 * size_t(length) + length / 4 + 2;
  char* text = static_cast<char*>(KSZoneMalloc(nullptr, size));
  char* out = text;
  *out++ = '<';
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    for (uint32_t j = 0; j < 4; j++) out = to2HexDigits(out, bytes[i + j]);
    *out++ = ' ';
  }
  for (; i < length; i++) out = to2HexDigits(out, bytes[i]);
  *out++ = '>';
  KSMutableString* result = KSMutableString::class_()->stringWithCapacity(uint32_t(size + 16));
  result->replaceCharactersInRange_withCString_length(KSRange{0, 0}, text, uint32_t(out - text));
  KSZoneFree(nullptr, text);
  return result;
}

// ---- Access.

void getBytes(KSData* self, SEL, void* buffer) {
  uint32_t length = self->length();
  if (length) memcpy(buffer, self->bytes(), length);
}

void getBytesLength(KSData* self, SEL, void* buffer, uint32_t asked) {
  uint32_t length = self->length();
  uint32_t n = asked < length ? asked : length;
  if (n) memcpy(buffer, self->bytes(), n);
}

// A range running past the end is cut there.
void getBytesRange(KSData* self, SEL _cmd, void* buffer, KSRange range) {
  if (range.length == 0) return;
  uint32_t length = self->length();
  if (range.location >= length) raiseLocation(self, _cmd, range.location, length);
  uint32_t n = range.length < length - range.location ? range.length : length - range.location;
  memcpy(buffer, static_cast<const uint8_t*>(self->bytes()) + range.location, n);
}

KSData* subdataWithRange(KSData* self, SEL _cmd, KSRange range) {
  KSZone* zone = KSZoneFromPointer(self);
  if (range.length == 0) return KSAutorelease(_KSNewImmutableData(nullptr, 0, zone));
  uint32_t length = self->length();
  if (!within(range.location, range.length, length)) raiseRange(self, _cmd, range, length);
  if (range.location == 0 && range.length == length) return KSAutorelease(self->copyWithZone(zone));
  if (range.length >= 64 && (self->isa == __KSConcreteDataClass || range.length > 0x7FFF))
    return KSAutorelease(
        ks::as<KSSubrangeData>(KSAllocateObject(KSSubrangeData::class_(), 0, zone))->initWithData_range(self, range));
  return KSAutorelease(KSData::class_()->allocWithZone(zone)->initWithBytes_length(
      static_cast<const uint8_t*>(self->bytes()) + range.location, range.length));
}

BOOL bytesAreVM(KSData*, SEL) { return NO; }

// ---- Copying and archiving.

id copyWithZone(KSData* self, SEL, KSZone* zone) {
  return ks::as<KSConcreteData>(KSAllocateObject(KSConcreteData::class_(), 0, zone))->initWithData(self);
}

id mutableCopyWithZone(KSData* self, SEL, KSZone* zone) {
  return ks::as<KSConcreteMutableData>(KSAllocateObject(KSConcreteMutableData::class_(), 0, zone))->initWithData(self);
}

void encodeWithCoder(KSData* self, SEL, KSCoder* coder) {
  ks::send<void>(coder, sel<"encodeDataObject:">(), self);
}

id initWithCoder(KSData* self, SEL, KSCoder* coder) {
  self->release();
  return KSRetain(ks::send<id>(coder, sel<"decodeDataObject">()));
}

Class classForCoder(KSData*, SEL) { return KSData::class_(); }

id replacementObjectForPortCoder(KSData* self, SEL, KSCoder*) { return self; }

// ---- Files and URLs.

BOOL writeToFile(KSData* self, SEL, KSString* path, BOOL atomically) {
  const char* file = fileSystemPath(path);
  if (!file) return NO;
  uint32_t length = self->length();
  const void* bytes = length ? self->bytes() : "";
  return _KSWriteBytesToFile(file, bytes, length, atomically);
}

BOOL writeToURL(KSData* self, SEL, id url, BOOL atomically) {
  if (ks::send<BOOL>(url, sel<"isFileURL">()))
    return self->writeToFile_atomically(ks::send<KSString*>(url, sel<"path">()), atomically);
  id handle = ks::send<id>(url, sel<"URLHandleUsingCache:">(), BOOL(NO));
  return ks::send<BOOL>(handle, sel<"writeData:">(), self);
}

}  // namespace

KS_CLASS_DEFINITION(KSData, KSObject);
KS_REGISTER_CLASS(KSData,
                  {
                      ks::method<length>("length"),
                      ks::method<bytes>("bytes"),
                      ks::method<initWithBytesCopy>("initWithBytes:length:copy:freeWhenDone:bytesAreVM:"),
                      ks::method<initWithBytesLength>("initWithBytes:length:"),
                      ks::method<initWithBytesNoCopyLength>("initWithBytesNoCopy:length:"),
                      ks::method<initWithData>("initWithData:"),
                      ks::method<initWithContentsOfFile>("initWithContentsOfFile:"),
                      ks::method<initWithContentsOfMappedFile>("initWithContentsOfMappedFile:"),
                      ks::method<initWithContentsOfURL>("initWithContentsOfURL:"),
                      ks::method<isEqualToData>("isEqualToData:"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<hash>("hash"),
                      ks::method<description>("description"),
                      ks::method<getBytes>("getBytes:"),
                      ks::method<getBytesLength>("getBytes:length:"),
                      ks::method<getBytesRange>("getBytes:range:"),
                      ks::method<subdataWithRange>("subdataWithRange:"),
                      ks::method<bytesAreVM>("_bytesAreVM"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<writeToFile>("writeToFile:atomically:"),
                      ks::method<writeToURL>("writeToURL:atomically:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<data>("data"),
                      ks::method<dataWithBytesLength>("dataWithBytes:length:"),
                      ks::method<dataWithBytesNoCopyLength>("dataWithBytesNoCopy:length:"),
                      ks::method<dataWithData>("dataWithData:"),
                      ks::method<dataWithContentsOfFile>("dataWithContentsOfFile:"),
                      ks::method<dataWithContentsOfURL>("dataWithContentsOfURL:"),
                      ks::method<dataWithContentsOfMappedFile>("dataWithContentsOfMappedFile:"),
                  });
