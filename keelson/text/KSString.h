// KSString, the abstract immutable string of 16-bit characters (UTF-16 code
// units taken as they are), and the face every string class shares. A
// concrete class supplies length and characterAtIndex: (and usually a faster
// getCharacters:range:); everything else answers the same results from those
// alone, so a concrete override may only be faster, never different.
// Allocating KSString itself yields its zone's placeholder, whose
// initializers pick the concrete class (KSPlaceholderString.h).
#pragma once

#include "keelson/collections/KSRange.h"
#include "keelson/objects/KSObject.h"

typedef uint16_t unichar;

// -1 when the receiver orders first, 0 when equal, 1 when it orders last.
typedef int32_t KSComparisonResult;
enum : KSComparisonResult { KSOrderedAscending = -1, KSOrderedSame = 0, KSOrderedDescending = 1 };

// Option bits of comparison and search. Without a locale, comparison and
// search are always character by character: the literal bit changes nothing.
typedef uint32_t KSStringCompareOptions;
enum : KSStringCompareOptions {
  KSCaseInsensitiveSearch = 1,
  KSLiteralSearch = 2,
  KSBackwardsSearch = 4,
  KSAnchoredSearch = 8,
};

typedef uint32_t KSStringEncoding;

struct KSString : KSObject {
  KS_CLASS_FACE(KSString)

  // Primitives.
  uint32_t length() { return ks::send<uint32_t>(this, ks::sel<"length">()); }
  unichar characterAtIndex(uint32_t index) { return ks::send<unichar>(this, ks::sel<"characterAtIndex:">(), index); }
  void getCharacters_range(unichar* buffer, KSRange range) {
    ks::send<void>(this, ks::sel<"getCharacters:range:">(), buffer, range);
  }
  void getCharacters(unichar* buffer) { ks::send<void>(this, ks::sel<"getCharacters:">(), buffer); }

  // Equality and comparison.
  BOOL isEqualToString(KSString* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToString:">(), other); }
  KSComparisonResult compare(KSString* other) {
    return ks::send<KSComparisonResult>(this, ks::sel<"compare:">(), other);
  }
  KSComparisonResult caseInsensitiveCompare(KSString* other) {
    return ks::send<KSComparisonResult>(this, ks::sel<"caseInsensitiveCompare:">(), other);
  }
  KSComparisonResult compare_options(KSString* other, KSStringCompareOptions options) {
    return ks::send<KSComparisonResult>(this, ks::sel<"compare:options:">(), other, options);
  }
  KSComparisonResult compare_options_range(KSString* other, KSStringCompareOptions options, KSRange range) {
    return ks::send<KSComparisonResult>(this, ks::sel<"compare:options:range:">(), other, options, range);
  }

  // Searching.
  KSRange rangeOfString(KSString* pattern) { return ks::send<KSRange>(this, ks::sel<"rangeOfString:">(), pattern); }
  KSRange rangeOfString_options(KSString* pattern, KSStringCompareOptions options) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfString:options:">(), pattern, options);
  }
  KSRange rangeOfString_options_range(KSString* pattern, KSStringCompareOptions options, KSRange range) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfString:options:range:">(), pattern, options, range);
  }
  BOOL hasPrefix(KSString* prefix) { return ks::send<BOOL>(this, ks::sel<"hasPrefix:">(), prefix); }
  BOOL hasSuffix(KSString* suffix) { return ks::send<BOOL>(this, ks::sel<"hasSuffix:">(), suffix); }

  // Initializers (sent to an allocated string; each answers the object that
  // stands in for the receiver, which the caller owns, or nil).
  id initWithCharactersNoCopy_length_freeWhenDone(unichar* characters, uint32_t length, BOOL freeWhenDone) {
    return ks::send<id>(this, ks::sel<"initWithCharactersNoCopy:length:freeWhenDone:">(), characters, length,
                        freeWhenDone);
  }
  id initWithCharacters_length(const unichar* characters, uint32_t length) {
    return ks::send<id>(this, ks::sel<"initWithCharacters:length:">(), characters, length);
  }
  id initWithCStringNoCopy_length_freeWhenDone(char* bytes, uint32_t length, BOOL freeWhenDone) {
    return ks::send<id>(this, ks::sel<"initWithCStringNoCopy:length:freeWhenDone:">(), bytes, length, freeWhenDone);
  }
  id initWithCString_length(const char* bytes, uint32_t length) {
    return ks::send<id>(this, ks::sel<"initWithCString:length:">(), bytes, length);
  }
  id initWithCString(const char* bytes) { return ks::send<id>(this, ks::sel<"initWithCString:">(), bytes); }
  id initWithString(KSString* string) { return ks::send<id>(this, ks::sel<"initWithString:">(), string); }
  id initWithBytes_length_encoding(const void* bytes, uint32_t length, KSStringEncoding encoding) {
    return ks::send<id>(this, ks::sel<"initWithBytes:length:encoding:">(), bytes, length, encoding);
  }

  // Substrings and appending.
  KSString* _newSubstringWithRange_zone(KSRange range, KSZone* zone) {
    return ks::send<KSString*>(this, ks::sel<"_newSubstringWithRange:zone:">(), range, zone);
  }
  KSString* substringWithRange(KSRange range) {
    return ks::send<KSString*>(this, ks::sel<"substringWithRange:">(), range);
  }
  KSString* stringByAppendingString(KSString* string) {
    return ks::send<KSString*>(this, ks::sel<"stringByAppendingString:">(), string);
  }

  // Bytes and encodings.
  // The bytes of an 8-bit string in the internal encoding, or NULL.
  const char* _fastCStringContents() { return ks::send<const char*>(this, ks::sel<"_fastCStringContents">()); }
  // A zero-terminated 8-bit form, valid as long as the current autorelease level.
  const char* cString() { return ks::send<const char*>(this, ks::sel<"cString">()); }
  const char* lossyCString() { return ks::send<const char*>(this, ks::sel<"lossyCString">()); }
  const char* UTF8String() { return ks::send<const char*>(this, ks::sel<"UTF8String">()); }
  uint32_t cStringLength() { return ks::send<uint32_t>(this, ks::sel<"cStringLength">()); }
  KSStringEncoding fastestEncoding() { return ks::send<KSStringEncoding>(this, ks::sel<"fastestEncoding">()); }
  KSStringEncoding smallestEncoding() { return ks::send<KSStringEncoding>(this, ks::sel<"smallestEncoding">()); }
  BOOL canBeConvertedToEncoding(KSStringEncoding encoding) {
    return ks::send<BOOL>(this, ks::sel<"canBeConvertedToEncoding:">(), encoding);
  }
  BOOL getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
      void* buffer, uint32_t maxLength, uint32_t* filledLength, KSStringEncoding encoding, BOOL lossy, KSRange range,
      KSRange* remainingRange) {
    return ks::send<BOOL>(this, ks::sel<"getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:">(),
                          buffer, maxLength, filledLength, encoding, lossy, range, remainingRange);
  }
  void getCString_maxLength_range_remainingRange(char* buffer, uint32_t maxLength, KSRange range,
                                                 KSRange* remainingRange) {
    ks::send<void>(this, ks::sel<"getCString:maxLength:range:remainingRange:">(), buffer, maxLength, range,
                   remainingRange);
  }
};

extern "C" {

// The string hash: h starts as the count; each character used (all of them
// up to 16, else the first 8 and the last 8) makes h = h * 257 + c; finally
// h += h << (count mod 32), all in wrapping 32-bit arithmetic.
uint32_t KSHashCharacters(const unichar* characters, uint32_t count);
// The same over bytes of the internal 8-bit encoding, each widened to its
// character first, so that equal strings hash equally whatever their storage.
uint32_t KSHashCString(const char* bytes, uint32_t count);
// The same over a string object (nil hashes as the empty string, to 0).
uint32_t KSHashString(KSString* string);

// Orders two character buffers: the first differing position decides by
// unsigned value, after folding 'a'-'z' to capitals on both sides when
// options has KSCaseInsensitiveSearch (no other character folds); with
// every compared position equal, the shorter buffer orders first.
KSComparisonResult KSCompareCharacters(const unichar* a, const unichar* b, uint32_t countA, uint32_t countB,
                                       KSStringCompareOptions options);
// The same over bytes of the internal 8-bit encoding, each widened first.
KSComparisonResult KSCompareCString(const char* a, const char* b, uint32_t countA, uint32_t countB,
                                    KSStringCompareOptions options);
}

extern "C" {
// Maps a byte of the internal 8-bit encoding from 0x80 on to its character;
// other libraries read it to widen 8-bit string bytes.
// The argument is the byte, widened.
extern unichar (*_KSCStringCharToUnichar)(uint32_t byte);
}

namespace ks {

// A byte of the internal 8-bit encoding as its 16-bit character: bytes
// below 0x80 stand for themselves.
inline unichar widenInternalByte(unsigned char byte) { return byte < 0x80 ? byte : _KSCStringCharToUnichar(byte); }

}  // namespace ks
