// The private classes of the character-set cluster. The concrete set keeps
// its members in an 8192-byte bitmap owned by the set; isMutable is set for
// sets made through the mutable side and cleared by makeImmutable, after
// which a mutation raises. The range set holds low..high-1; the string set
// up to 64 sorted characters (repeats kept); the inverted set the retained
// set it complements; a standard set its offset, 0 to 11.
#pragma once

#include "keelson/text/KSCharacterSet.h"

struct KSSetStruct;

struct KSConcreteMutableCharacterSet : KSMutableCharacterSet {
  KS_CLASS_FACE(KSConcreteMutableCharacterSet)
  KSSetStruct* set;  // the compact form; not kept by this implementation
  uint8_t* bits;     // the bitmap, always present
  KSData* data;      // unused: bitmapRepresentation answers copies
  uint8_t isMutable_;
};

struct KSImmutableRangeCharacterSet : KSCharacterSet {
  KS_CLASS_FACE(KSImmutableRangeCharacterSet)
  uint16_t low;
  uint16_t high;
};

inline constexpr uint32_t KSStringCharacterSetCapacity = 64;

struct KSImmutableStringCharacterSet : KSCharacterSet {
  KS_CLASS_FACE(KSImmutableStringCharacterSet)
  unichar buffer[KSStringCharacterSetCapacity];
  uint16_t numChars;
};

struct KSInvertedCharacterSet : KSCharacterSet {
  KS_CLASS_FACE(KSInvertedCharacterSet)
  KSCharacterSet* realset;
};

inline constexpr uint32_t KSBuiltinCharacterSetCount = 12;

struct KSBuiltinCharacterSet : KSCharacterSet {
  KS_CLASS_FACE(KSBuiltinCharacterSet)
  int32_t offset;
  KSCharacterSet* expandedset;
};

namespace ks::charset {

inline bool bitOf(const uint8_t* bits, uint32_t c) { return (bits[c >> 3] >> (c & 7)) & 1; }
inline void setBit(uint8_t* bits, uint32_t c) { bits[c >> 3] |= uint8_t(1u << (c & 7)); }
inline void clearBit(uint8_t* bits, uint32_t c) { bits[c >> 3] &= uint8_t(~(1u << (c & 7))); }
uint32_t countBits(const uint8_t* bits, uint32_t bytes);

// An autoreleased data object of the bitmap of set, asked character by
// character from U+0000 to U+FFFE.
KSData* bitmapByAsking(KSCharacterSet* set);
// A new concrete set (retained, mutable flag as given) holding bitmap's
// bytes, at most 8192 of them, the rest zero.
KSConcreteMutableCharacterSet* newConcreteSet(const void* bitmap, uint32_t length, bool isMutable);
// A new concrete set holding range, clipped at U+FFFF.
KSConcreteMutableCharacterSet* newConcreteSetWithRange(KSRange range, bool isMutable);
// The standard set at offset (0-11), made on first request.
KSCharacterSet* builtinSet(uint32_t offset);
// The membership function of a standard set for characters up to U+00FF.
bool builtinIsMember(uint32_t offset, unichar c);

// Sets the members a ".dict" dictionary names (bounded as the file
// reader's comment says); anything but a dictionary adds nothing.
void fillFromDictionary(uint8_t* bits, id plist);
// An autoreleased immutable set from a ".bitmap" or ".dict" file; any other
// path, or a file that cannot be read, gives an empty set.
KSCharacterSet* setWithContentsOfFile(KSString* path);

}  // namespace ks::charset
