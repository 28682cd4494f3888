// The category Creation on KSString: how strings are made (constructors,
// inherited initializers, archives; files are in KSString+Data.cpp) and
// the operations that answer new strings from old ones (copies, substrings, joins). Everything reads
// the receiver through its primitives, so a concrete class overrides these
// only to be faster. Constructors and derived strings are autoreleased;
// _new... functions and copies belong to the caller.
#include "keelson/text/KSString+Creation.h"

#include "keelson/os/KSScratchBuffer.h"

#include <cstdarg>
#include <cstring>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

constexpr uint32_t kMostStringsJoined = 40;
constexpr uint32_t kUnbounded = 0x7FFFFFFE;

KSString* autoreleased(id string) { return KSAutorelease(ks::as<KSString>(string)); }

KSString* allocated(Class cls, KSZone* zone) {
  return ks::as<KSString>(ks::send<id>(cls, ks::sel<"allocWithZone:">(), zone));
}

[[noreturn]] void raiseNullCString(const char* className, SEL _cmd) {
  ks::raise(KSInvalidArgumentException, "[%s %s]: NULL cString", className, sel_getName(_cmd));
}

// ---- Class side.

KSString* string(Class self, SEL) { return autoreleased(allocated(self, nullptr)->init()); }

KSString* stringWithString(Class self, SEL, KSString* string) {
  return autoreleased(allocated(self, nullptr)->initWithString(string));
}

KSString* stringWithCharactersLength(Class, SEL, const unichar* characters, uint32_t length) {
  return KSAutorelease(_KSNewInlineUnicodeString(characters, length, nullptr));
}

KSString* stringWithCStringLength(Class self, SEL, const char* bytes, uint32_t length) {
  if (ks::keepsCStringBytes(bytes, length)) return KSAutorelease(_KSNewInlineCString(bytes, length, nullptr));
  return autoreleased(allocated(self, nullptr)->initWithBytes_length_encoding(bytes, length, _KSDefaultCStringEncoding()));
}

KSString* stringWithCString(Class self, SEL _cmd, const char* bytes) {
  if (!bytes) raiseNullCString(self->name, _cmd);
  return KSString::class_()->stringWithCString_length(bytes, static_cast<uint32_t>(strlen(bytes)));
}

KSString* stringWithUTF8String(Class self, SEL _cmd, const char* bytes) {
  if (!bytes) raiseNullCString(self->name, _cmd);
  return autoreleased(allocated(self, nullptr)->initWithBytes_length_encoding(
      bytes, static_cast<uint32_t>(strlen(bytes)), KSUTF8StringEncoding));
}

KSString* stringWithFormatLocale(Class, SEL, KSString* format, id locale, KSArgList arguments) {
  return autoreleased(_KSPlaceholderStringFromZone(nullptr)->initWithFormat_locale_arguments(format, locale, arguments));
}

KSString* stringWithFormat(Class self, SEL _cmd, KSString* format, KSArgList arguments) {
  return stringWithFormatLocale(self, _cmd, format, nil, arguments);
}

KSString* localizedStringWithFormat(Class self, SEL _cmd, KSString* format, KSArgList arguments) {
  return stringWithFormatLocale(self, _cmd, format, ks::userLocale(), arguments);
}

KSString* stringWithContentsOfFile(Class, SEL, KSString* path) {
  return autoreleased(_KSPlaceholderStringFromZone(nullptr)->initWithContentsOfFile(path));
}

// ---- Initializers.

id initWithUTF8String(KSString* self, SEL _cmd, const char* bytes) {
  if (!bytes) raiseNullCString(self->isa->name, _cmd);
  return self->initWithBytes_length_encoding(bytes, static_cast<uint32_t>(strlen(bytes)), KSUTF8StringEncoding);
}

id initWithFormatLocaleArguments(KSString* self, SEL _cmd, KSString*, id, KSArgList) {
  _KSRequestConcreteObject(self, _cmd);
}

id initWithFormat(KSString* self, SEL, KSString* format, KSArgList arguments) {
  return self->initWithFormat_locale_arguments(format, nil, arguments);
}

id initWithFormatLocale(KSString* self, SEL, KSString* format, id locale, KSArgList arguments) {
  return self->initWithFormat_locale_arguments(format, locale, arguments);
}

// ---- Copying, substrings, appending.

id mutableCopyWithZone(KSString* self, SEL, KSZone* zone) {
  return allocated(KSMutableString::class_(), zone)->initWithString(self);
}

KSString* newSubstringFromRangeZone(KSString* self, SEL, KSRange range, KSZone*) {
  return self->_newSubstringWithRange_zone(range, self->zone());
}

KSString* substringFromIndex(KSString* self, SEL _cmd, uint32_t index) {
  uint32_t length = self->length();
  if (index > length) ks::raiseOutOfBounds(self, _cmd);
  return self->substringWithRange(KSMakeRange(index, length - index));
}

KSString* substringToIndex(KSString* self, SEL _cmd, uint32_t index) {
  if (index > self->length()) ks::raiseOutOfBounds(self, _cmd);
  return self->substringWithRange(KSMakeRange(0, index));
}

KSString* stringByAppendingFormat(KSString* self, SEL, KSString* format, KSArgList arguments) {
  struct Temporary {
    KSString* string;
    ~Temporary() { KSRelease(string); }
  } formatted{
      _KSPlaceholderStringFromZone(nullptr)->initWithFormat_arguments(format, arguments)};
  return KSAutorelease(_KSNewStringByAppendingStrings(self->zone(), self, formatted.string, nil));
}

// ---- Archiving.

Class classForCoder(KSString*, SEL) { return KSString::class_(); }

id replacementObjectForPortCoder(KSString* self, SEL, id) { return self; }

// The text as one run of UTF-8 bytes.
void encodeWithCoder(KSString* self, SEL, KSCoder* coder) {
  uint32_t length = self->length();
  uint64_t bound = 6 * uint64_t(length);
  uint32_t room = bound < kUnbounded ? static_cast<uint32_t>(bound) : kUnbounded;
  ks::ScratchBuffer<char, 100> scratch(room);
  char* buffer = scratch.data();
  uint32_t filled = 0;
  KSRange remaining{0, 0};
  if (!self->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
          buffer, room, &filled, KSUTF8StringEncoding, NO, KSMakeRange(0, length), &remaining) ||
      remaining.length != 0)
    ks::raise(KSInternalInconsistencyException, "couldn't encode string");
  ks::send<void>(coder, ks::sel<"encodeBytes:length:">(), static_cast<const void*>(buffer), filled);
}

id initWithCoder(KSString* self, SEL, KSCoder* coder) {
  uint32_t version = ks::coderVersionForClassName(coder, ks::str<"KSString">());
  if (version == 1) return ks::initStringFromCoderBytes(self, coder);
  if (version == 0) {
    // The older form archived the text as a property list.
    self->dealloc();
    return KSRetain(ks::coderDecodePropertyList(coder));
  }
  ks::raise(KSGenericException, "KSString cannot decode class version %u", version);
}

}  // namespace

extern "C" {

KSString* _KSNewStringByAppendingStrings(KSZone* zone, KSString* first, ...) {
  KSString* strings[kMostStringsJoined];
  uint32_t count = 0;
  va_list arguments;
  va_start(arguments, first);
  for (KSString* string = first; string; string = va_arg(arguments, KSString*)) {
    if (count == kMostStringsJoined) {
      va_end(arguments);
      ks::raise(KSInternalInconsistencyException, "Too many strings to append");
    }
    strings[count++] = string;
  }
  va_end(arguments);
  return ks::newStringByAppendingStrings(zone, strings, count);
}

}  // extern "C"

KSString* ks::newStringByAppendingStrings(KSZone* zone, KSString* const* strings, uint32_t count) {
  if (count > kMostStringsJoined) raise(KSInternalInconsistencyException, "Too many strings to append");
  KSPlaceholderString* placeholder = _KSPlaceholderStringFromZone(zone);
  KSStringEncoding encoding = _KSDefaultCStringEncoding();

  // Every part natively in the default C-string encoding: joined as bytes.
  bool bytewise = true;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count && bytewise; i++) {
    if (!strings[i]) continue;
    bytewise = strings[i]->fastestEncoding() == encoding;
    total += strings[i]->cStringLength();
  }
  if (bytewise && total <= UINT32_MAX) {
    char* block = total ? static_cast<char*>(KSZoneMalloc(zone, size_t(total))) : nullptr;
    uint32_t at = 0;
    for (uint32_t i = 0; i < count && bytewise; i++) {
      if (!strings[i]) continue;
      uint32_t own = strings[i]->cStringLength(), filled = 0;
      bytewise = strings[i]->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
                     block + at, own, &filled, encoding, NO, KSMakeRange(0, strings[i]->length()), nullptr) &&
                 filled == own;
      at += filled;
    }
    if (bytewise)
      return placeholder->initWithCStringNoCopy_length_freeWhenDone(block, at, YES);
    // A part could not give all its bytes after all: join characters instead.
    KSZoneFree(zone, block);
  }

  total = 0;
  for (uint32_t i = 0; i < count; i++)
    if (strings[i]) total += strings[i]->length();
  if (total > UINT32_MAX)
    raise(KSInvalidArgumentException, "%@: absurd %s: %llu", ks::str<"_KSNewStringByAppendingStrings">(), "length",
          static_cast<unsigned long long>(total));
  unichar* block = total ? static_cast<unichar*>(KSZoneMalloc(zone, size_t(total) * sizeof(unichar))) : nullptr;
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (!strings[i]) continue;
    uint32_t n = strings[i]->length();
    strings[i]->getCharacters_range(block + at, KSMakeRange(0, n));
    at += n;
  }
  return placeholder->initWithCharactersNoCopy_length_freeWhenDone(block, at, YES);
}

bool ks::keepsCStringBytes(const char* bytes, uint32_t count) {
  // Plain ASCII reads the same in every C-string encoding: a short run is
  // looked at first, which spares asking for the encoding on every append.
  auto ascii = [bytes](uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
      if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
  };
  if (count <= 16 && ascii(count)) return true;
  if (_KSDefaultCStringEncoding() == _KSCStringEncoding) return true;
  return ascii(count);
}

id ks::userLocale() {
  Class defaults = obrt_getClass("KSUserDefaults");
  if (!defaults) return nil;
  id standard = send<id>(defaults, sel<"standardUserDefaults">());
  return send<id>(standard, sel<"dictionaryRepresentation">());
}

id ks::initStringFromCoderBytes(KSString* string, KSCoder* coder) {
  uint32_t length = 0;
  void* bytes = send<void*>(coder, sel<"decodeBytesWithReturnedLength:">(), &length);
  return string->initWithBytes_length_encoding(bytes, length, KSUTF8StringEncoding);
}

KS_REGISTER_CATEGORY(KSString, Creation,
                     {
                         ks::method<initWithUTF8String>("initWithUTF8String:"),
                         ks::method<initWithFormat>("initWithFormat:"),
                         ks::method<initWithFormatLocale>("initWithFormat:locale:"),
                         ks::method<initWithFormat>("initWithFormat:arguments:"),
                         ks::method<initWithFormatLocaleArguments>("initWithFormat:locale:arguments:"),
                         ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                         ks::method<newSubstringFromRangeZone>("_newSubstringFromRange:zone:"),
                         ks::method<substringFromIndex>("substringFromIndex:"),
                         ks::method<substringToIndex>("substringToIndex:"),
                         ks::method<stringByAppendingFormat>("stringByAppendingFormat:"),
                         ks::method<classForCoder>("classForCoder"),
                         ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     },
                     {
                         ks::method<string>("string"),
                         ks::method<stringWithString>("stringWithString:"),
                         ks::method<stringWithCharactersLength>("stringWithCharacters:length:"),
                         ks::method<stringWithCString>("stringWithCString:"),
                         ks::method<stringWithCStringLength>("stringWithCString:length:"),
                         ks::method<stringWithUTF8String>("stringWithUTF8String:"),
                         ks::method<stringWithFormat>("stringWithFormat:"),
                         ks::method<stringWithFormatLocale>("stringWithFormat:locale:"),
                         ks::method<localizedStringWithFormat>("localizedStringWithFormat:"),
                         ks::method<stringWithContentsOfFile>("stringWithContentsOfFile:"),
                     });
