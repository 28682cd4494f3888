// The category KSStringOtherEncodings: the main encoder over a character
// stream of the receiver and the C-string operations built on it. A C
// string either holds the whole receiver or the operation reports failure
// (NO, 0 or a raise): a character that does not convert never ends a
// conversion quietly.
#include "keelson/text/KSString+Encodings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSJapaneseEncodings.h"

KS_DEFINE_CONSTANT_STRING(KSCharacterConversionException);

namespace {

constexpr uint32_t kUnbounded = 0x7FFFFFFE;

const KSStringEncoding kAvailable[] = {10, 2, 1, 5, 9, 3, 8, 4, 6, 7, 11, 12, 15, 13, 14, 21, 30, 0};
const KSStringEncoding kAvailableWithProprietary[] = {10, 2, 1, 5, 9, 3, 8, 4, 6, 7, 11, 12, 15, 13, 14, 21, 30,
                                                       65536, 0};

KSRange wholeString(KSString* string) { return KSMakeRange(0, string->length()); }

BOOL encode(KSString* string, void* buffer, uint32_t maxLength, uint32_t* filled, KSStringEncoding encoding,
            BOOL lossy, KSRange range, KSRange* remaining) {
  return string->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
      buffer, maxLength, filled, encoding, lossy, range, remaining);
}

// A reason text: prefix, the string as reasons show it (longer than 23
// characters, its first 20 and "..."), then suffix; autoreleased. The
// characters are kept as they are, so the reason names exactly the text
// that failed to convert.
KSString* reasonShowing(const std::string& prefix, KSString* string, const char* suffix) {
  uint32_t length = string->length();
  uint32_t shown = length > 23 ? 20 : length;
  std::string tail = std::string(length > 23 ? "..." : "") + suffix;
  uint32_t count = static_cast<uint32_t>(prefix.size() + shown + tail.size());
  auto* characters = static_cast<unichar*>(KSZoneMalloc(nullptr, count * sizeof(unichar)));
  unichar* p = characters;
  for (char c : prefix) *p++ = static_cast<unsigned char>(c);
  string->getCharacters_range(p, KSMakeRange(0, shown));
  p += shown;
  for (char c : tail) *p++ = static_cast<unsigned char>(c);
  static Class unicodeString = obrt_getClass("KSUnicodeString");
  auto* allocated = ks::as<KSString>(ks::send<id>(unicodeString, ks::sel<"alloc">()));
  id reason = allocated->initWithCharactersNoCopy_length_freeWhenDone(characters, count, YES);
  return KSAutorelease(ks::as<KSString>(reason));
}

// Raises KSCharacterConversionException for string, with the string in the
// user info under "_KSString" once dictionaries exist in the process.
[[noreturn]] void raiseConversion(KSString* string, KSString* reason) {
  id userInfo = nil;
  if (Class dictionary = obrt_getClass("KSDictionary"))
    userInfo = ks::send<id>(dictionary, ks::sel<"dictionaryWithObject:forKey:">(), string, ks::str<"_KSString">());
  KSException::class_()->exceptionWithName_reason_userInfo(KSCharacterConversionException, reason, userInfo)->raise();
  abort();  // raise never returns
}

// The receiver's bytes in encoding, NUL-terminated, in autoreleased scratch
// memory; raises when a character does not convert.
const char* bytesInEncoding(KSString* self, KSStringEncoding encoding) {
  uint32_t length = self->length();
  uint32_t filled = 0;
  KSRange remaining{0, 0};
  if (length <= 165) {
    unsigned char stack[1000];
    if (encode(self, stack, sizeof stack, &filled, encoding, NO, KSMakeRange(0, length), &remaining) &&
        remaining.length == 0) {
      char* bytes = static_cast<char*>(ks::autoreleasedMemory(filled + 1));
      memcpy(bytes, stack, filled);
      bytes[filled] = '\0';
      return bytes;
    }
  }
  if (!encode(self, nullptr, kUnbounded, &filled, encoding, NO, KSMakeRange(0, length), nullptr))
    raiseConversion(self, reasonShowing(ks::formatText("Conversion to encoding %d failed for string \"", encoding),
                                        self, "\""));
  char* bytes = static_cast<char*>(ks::autoreleasedMemory(filled + 1));
  uint32_t second = 0;
  if (!encode(self, bytes, filled, &second, encoding, NO, KSMakeRange(0, length), &remaining) || second != filled ||
      remaining.length != 0)
    ks::raise(KSInternalInconsistencyException, "Conversion to encoding %d", encoding);
  bytes[filled] = '\0';
  return bytes;
}

// ---- Class side.

KSStringEncoding defaultCStringEncoding(Class, SEL) { return _KSDefaultCStringEncoding(); }

const KSStringEncoding* availableStringEncodings(Class, SEL) {
  return _KSDefaultCStringEncoding() == KSProprietaryStringEncoding ? kAvailableWithProprietary : kAvailable;
}

// The display names; they are also the keys a localized table would use,
// so they stand for themselves until the library's strings tables are read.
KSString* localizedNameOfStringEncoding(Class, SEL, KSStringEncoding encoding) {
  switch (encoding) {
    case 1: return ks::str<"ASCII">();
    case 2: return ks::str<"TARVONA">();
    case 3: return ks::str<"Japanese EUC">();
    case 4: return ks::str<"UTF-8">();
    case 5: return ks::str<"ISO Latin-1">();
    case 6: return ks::str<"Symbol">();
    case 7: return ks::str<"Non-lossy ASCII">();
    case 8: return ks::str<"Shift JIS">();
    case 9: return ks::str<"ISO Latin-2">();
    case 10: return ks::str<"Unicode">();
    case 11: return ks::str<"Adobe Cyrillic">();
    case 12: return ks::str<"Windows Latin-1">();
    case 13: return ks::str<"Windows Greek (Code Page 1253)">();
    case 14: return ks::str<"Windows Turkish (Code Page 1254)">();
    case 15: return ks::str<"Windows Latin-2 (Code Page 1250)">();
    case 21: return ks::str<"JIS (ISO 2022 JP)">();
    case 30: return ks::str<"Norvik Roman">();
    case 65536: return _KSProprietaryEncodingName();
    default: return ks::str<"">();
  }
}

// ---- Instance side.

BOOL getBytes(KSString* self, SEL _cmd, void* buffer, uint32_t maxLength, uint32_t* filledLength,
              KSStringEncoding encoding, BOOL lossy, KSRange range, KSRange* remainingRange) {
  if (!ks::rangeWithin(range, self->length())) ks::raiseOutOfBounds(self, _cmd);
  KSUnicharStream stream;
  _KSOpenUnicharStream(&stream, self, range.location, range.length);
  uint32_t filled = 0, converted = 0;
  if (!ks::encodeStream(&stream, range.length, encoding, lossy, static_cast<unsigned char*>(buffer), maxLength,
                        &filled, &converted))
    return NO;
  if (filledLength) *filledLength = filled;
  if (remainingRange) *remainingRange = KSMakeRange(range.location + converted, range.length - converted);
  return YES;
}

// ISO-2022-JP for the whole range into buffer, which has room for what the
// range can take (12 bytes a character); *usedBytes is 0 when a character
// has no EUC form and lossy conversion is off.
void getBytesInJISEncoding(KSString* self, SEL _cmd, void* buffer, KSRange range, uint32_t* usedBytes, BOOL lossy) {
  if (!ks::rangeWithin(range, self->length())) ks::raiseOutOfBounds(self, _cmd);
  KSUnicharStream stream;
  _KSOpenUnicharStream(&stream, self, range.location, range.length);
  uint32_t filled = 0, converted = 0;
  if (!ks::encodeISO2022JP(&stream, range.length, lossy, static_cast<unsigned char*>(buffer), kUnbounded, &filled,
                           &converted))
    filled = 0;
  if (usedBytes) *usedBytes = filled;
}

BOOL canBeConvertedToEncoding(KSString* self, SEL, KSStringEncoding encoding) {
  if (encoding == 0 || encoding == KSUTF8StringEncoding || encoding == KSNonLossyASCIIStringEncoding ||
      encoding == KSUnicodeStringEncoding)
    return YES;
  // Shift JIS and ISO-2022-JP hold what EUC holds, but for the characters
  // only EUC's escape 0xA0 can carry.
  bool throughEUC = encoding == KSShiftJISStringEncoding || encoding == KSISO2022JPStringEncoding;
  bool tableClass;
  KSUnicodeToBytesFunction convert =
      ks::converterForEncoding(throughEUC ? KSJapaneseEUCStringEncoding : encoding, &tableClass);
  if (!convert) return NO;
  KSUnicharStream stream;
  _KSOpenUnicharStream(&stream, self, 0, self->length());
  unsigned char scratch[40];
  while (KSUnicharStreamHasCurrent(&stream))
    if (!convert(&stream, scratch) || (throughEUC && scratch[0] == 0xA0)) return NO;
  return YES;
}

KSStringEncoding smallestEncoding(KSString* self, SEL) {
  if (self->canBeConvertedToEncoding(KSASCIIStringEncoding)) return KSASCIIStringEncoding;
  KSStringEncoding encoding = _KSDefaultCStringEncoding();
  if (self->canBeConvertedToEncoding(encoding)) return encoding;
  return KSUnicodeStringEncoding;
}

KSStringEncoding fastestEncoding(KSString*, SEL) { return KSUnicodeStringEncoding; }

const char* cString(KSString* self, SEL) { return bytesInEncoding(self, _KSDefaultCStringEncoding()); }

const char* UTF8String(KSString* self, SEL) { return bytesInEncoding(self, KSUTF8StringEncoding); }

uint32_t cStringLength(KSString* self, SEL) {
  uint32_t filled = 0;
  if (!encode(self, nullptr, kUnbounded, &filled, _KSDefaultCStringEncoding(), NO, wholeString(self), nullptr))
    return 0;
  return filled;
}

const char* lossyCString(KSString* self, SEL) {
  uint32_t length = self->length();
  if (length == 0) return "";
  KSStringEncoding encoding = _KSDefaultCStringEncoding();
  unsigned char stack[500];
  uint32_t filled = 0;
  KSRange remaining{0, 0};
  if (!encode(self, stack, sizeof stack, &filled, encoding, YES, KSMakeRange(0, length), &remaining)) return nullptr;
  if (remaining.length != 0) {
    // Too long for the stack: measure, then convert into memory of that size.
    if (!encode(self, nullptr, kUnbounded, &filled, encoding, YES, KSMakeRange(0, length), nullptr)) return nullptr;
    char* bytes = static_cast<char*>(ks::autoreleasedMemory(filled + 1));
    encode(self, bytes, filled, &filled, encoding, YES, KSMakeRange(0, length), nullptr);
    bytes[filled] = '\0';
    return bytes;
  }
  char* bytes = static_cast<char*>(ks::autoreleasedMemory(filled + 1));
  memcpy(bytes, stack, filled);
  bytes[filled] = '\0';
  return bytes;
}

void getCStringMaxLengthRange(KSString* self, SEL, char* buffer, uint32_t maxLength, KSRange range,
                              KSRange* remainingRange) {
  uint32_t filled = 0;
  if (!encode(self, buffer, maxLength, &filled, _KSDefaultCStringEncoding(), NO, range, remainingRange))
    raiseConversion(self, reasonShowing("Conversion to cString failed for string \"", self, "\""));
  if (buffer) buffer[filled] = '\0';
}

void getCStringMaxLength(KSString* self, SEL, char* buffer, uint32_t maxLength) {
  self->getCString_maxLength_range_remainingRange(buffer, maxLength, wholeString(self), nullptr);
}

void getCStringWhole(KSString* self, SEL, char* buffer) {
  self->getCString_maxLength_range_remainingRange(buffer, kUnbounded, wholeString(self), nullptr);
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, KSStringOtherEncodings,
                     {
                         ks::method<getBytes>(
                             "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"),
                         ks::method<getBytesInJISEncoding>("_getBytesInJISEncoding:range:usedBytes:lossy:"),
                         ks::method<canBeConvertedToEncoding>("canBeConvertedToEncoding:"),
                         ks::method<smallestEncoding>("smallestEncoding"),
                         ks::method<fastestEncoding>("fastestEncoding"),
                         ks::method<cString>("cString"),
                         ks::method<UTF8String>("UTF8String"),
                         ks::method<cStringLength>("cStringLength"),
                         ks::method<lossyCString>("lossyCString"),
                         ks::method<getCStringMaxLengthRange>("getCString:maxLength:range:remainingRange:"),
                         ks::method<getCStringMaxLength>("getCString:maxLength:"),
                         ks::method<getCStringWhole>("getCString:"),
                     },
                     {
                         ks::method<defaultCStringEncoding>("defaultCStringEncoding"),
                         ks::method<availableStringEncodings>("availableStringEncodings"),
                         ks::method<localizedNameOfStringEncoding>("localizedNameOfStringEncoding:"),
                     });
