// The plain 8-bit strings: KSSimpleCString over an external buffer of bytes
// in the internal 8-bit encoding, and KSCString, which adds a flag word with
// an inline reference count and whether the buffer is freed with the string.
// Constant string records share KSSimpleCString's layout exactly.
#pragma once

#include "keelson/text/KSString.h"

struct KSSimpleCString : KSString {
  KS_CLASS_FACE(KSSimpleCString)
  char* bytes;
  uint32_t numBytes;
};

// Bit fields of KSCString's flag word, from the least significant bit.
namespace ks::cstringflags {
constexpr uint32_t refsMask = 0xFF;            // inline extra reference count
constexpr uint32_t freeWhenDone = 1u << 8;     // the buffer goes with the string
constexpr uint32_t hasExternalRefCount = 1u << 9;
constexpr uint32_t canWriteIntoBuffer = 1u << 15;
constexpr uint32_t capacityShift = 16;
}  // namespace ks::cstringflags

struct KSCString : KSSimpleCString {
  KS_CLASS_FACE(KSCString)
  uint32_t _flags;
};

extern "C" {
// Maps a byte of the internal 8-bit encoding from 0x80 on to its character.
extern unichar (*_KSCStringCharToUnichar)(unsigned char byte);
// Guards the inline reference counts of the string classes once multithreaded.
extern uint32_t __KSStringRetainLock;
}

namespace ks {
// A new KSCString in zone (nil: default) that owns a copy of the length
// bytes, zero-terminated. The caller owns the string.
KSCString* newCString(const char* bytes, uint32_t length, KSZone* zone);
}  // namespace ks
