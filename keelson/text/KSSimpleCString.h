// The 8-bit concrete strings, whose bytes are in the internal 8-bit
// encoding: KSSimpleCString over an external buffer, KSCString adding a
// flag word with an inline reference count, KSCSubstring sharing a parent's
// bytes, and KSInlineCString keeping its bytes (zero-terminated) inside the
// object. Constant string records share KSSimpleCString's layout exactly.
#pragma once

#include "keelson/text/KSString.h"
#include "keelson/text/KSStringRefCount.h"

struct KSSimpleCString : KSString {
  KS_CLASS_FACE(KSSimpleCString)
  char* bytes;
  uint32_t numBytes;

  KSSimpleCString* initWithCStringNoCopy_length(char* bytes, uint32_t length) {
    return ks::send<KSSimpleCString*>(this, ks::sel<"initWithCStringNoCopy:length:">(), bytes, length);
  }
};

// Bit fields of the flag word of KSCString (and KSUnicodeString), from the
// least significant bit.
namespace ks::cstringflags {
constexpr uint32_t refsMask = 0xFF;            // inline extra reference count
constexpr uint32_t freeWhenDone = 1u << 8;     // the buffer goes with the string
constexpr uint32_t hasExternalRefCount = 1u << 9;
constexpr uint32_t canWriteIntoBuffer = 1u << 15;
constexpr uint32_t capacityShift = 16;
}  // namespace ks::cstringflags

struct KSCString : KSSimpleCString {
  KS_CLASS_FACE(KSCString)
  KS_INIT_AS_FACE(KSString, initWithCStringNoCopy_length_freeWhenDone)
  KS_INIT_AS_FACE(KSString, initWithCString_length)
  uint32_t _flags;
};

// Shares its parent's bytes until it is first retained, when it copies them
// and lets the parent go (_referenceString is then nil); KSStringStorage.h
// says why the 16-bit substring does so only below nine tenths.
struct KSCSubstring : KSCString {
  KS_CLASS_FACE(KSCSubstring)
  KSString* _referenceString;

  KSCSubstring* initWithCStringNoCopy_length_referencedString(char* bytes, uint32_t length, KSString* parent) {
    return ks::send<KSCSubstring*>(this, ks::sel<"initWithCStringNoCopy:length:referencedString:">(), bytes, length,
                                   parent);
  }
};

// Bit fields of the flag word of KSInlineCString (and KSInlineUnicodeString).
namespace ks::inlineflags {
constexpr uint32_t refsMask = 0xFF;
constexpr uint32_t hasExternalRefCount = 1u << 8;
// The 8-bit string's memory is part of a block of strings (KSStringBlock.h),
// to which its dealloc gives it back.
constexpr uint32_t inBlock = 1u << 9;
constexpr uint32_t lengthShift = 16;  // the length, so at most 65535
constexpr uint32_t maxLength = 0xFFFF;
}  // namespace ks::inlineflags

struct KSInlineCString : KSString {
  KS_CLASS_FACE(KSInlineCString)
  uint32_t _flags;

  // The bytes, which follow the instance variables: raw memory of the
  // allocation, read as characters.
  char* inlineBytes() { return reinterpret_cast<char*>(this + 1); }
  uint32_t inlineLength() const { return ks::loadFlagWord(&_flags) >> ks::inlineflags::lengthShift; }
};

namespace ks {
// storedBytes for a string of any class but the inline one.
bool storedBytesOtherwise(KSString* string, const char** bytes, uint32_t* count);
// The bytes (of the internal encoding) and length of string when its class
// keeps them in storage laid out as above; false otherwise (nil too). An
// inline string, as every 8-bit token string of a parser is, is read here:
// parsers ask for their tokens' bytes at nearly every token.
inline bool storedBytes(KSString* string, const char** bytes, uint32_t* count) {
  if (string && string->isa == KSInlineCString::class_()) {
    auto* inlined = static_cast<KSInlineCString*>(string);
    *bytes = inlined->inlineBytes();
    *count = inlined->inlineLength();
    return true;
  }
  return storedBytesOtherwise(string, bytes, count);
}
// A new KSCString in zone (nil: default) that owns a copy of the length
// bytes, zero-terminated. The caller owns the string.
KSCString* newCString(const char* bytes, uint32_t length, KSZone* zone);
}  // namespace ks
