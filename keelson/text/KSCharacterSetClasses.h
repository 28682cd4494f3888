// The private classes of the character-set cluster. The concrete set keeps
// its members as a compact struct, as an 8192-byte bitmap, or both (the
// bitmap answering); when data is set it owns the bitmap, which a mutation
// then copies first. isMutable is set for sets made through the mutable
// side and cleared by makeImmutable, after which a mutation raises. The
// range set holds low..high-1; the string set up to 64 sorted characters
// (repeats kept); the inverted set the retained set it complements; a
// standard set its offset, 0 to 11.
#pragma once

#include "keelson/text/KSCharacterSet.h"

struct KSDictionary;

struct KSSetStruct;

struct KSConcreteMutableCharacterSet : KSMutableCharacterSet {
  template <class Self>
  struct Meta : KSMutableCharacterSet::Meta<Self> {
    // The set loaded from the resources under name (a ".bitmap" or ".dict"
    // file, else an entry of "SystemCharacterSetAux.dict"), kept in a cache
    // for the life of the process; nil when none can be read.
    KSCharacterSet* characterSetWithName(KSString* name) {
      return ks::send<KSCharacterSet*>(this, ks::sel<"characterSetWithName:">(), name);
    }
    // The named set, made compact when asked and immutable; retained.
    KSCharacterSet* _readAndRetainFileNamed_makeCompact(KSString* name, BOOL compact) {
      return ks::send<KSCharacterSet*>(this, ks::sel<"_readAndRetainFileNamed:makeCompact:">(), name, compact);
    }
  };
  KS_CLASS_FACE(KSConcreteMutableCharacterSet)
  KSSetStruct* set;  // the compact form, or null
  uint8_t* bits;     // the bitmap, or null
  KSData* data;      // owns bits when set
  uint8_t isMutable_;

  // The representation: fast (a bitmap) or compact (the struct); neither
  // changes the members. Made before a set is shared between threads.
  void makeCharacterSetFast() { ks::send<void>(this, ks::sel<"makeCharacterSetFast">()); }
  void makeCharacterSetCompact() { ks::send<void>(this, ks::sel<"makeCharacterSetCompact">()); }
  // YES when a bitmap exists.
  BOOL isCompact() { return ks::send<BOOL>(this, ks::sel<"isCompact">()); }
  // The debugging text of the bitmap, or of the struct without one.
  KSString* dump() { return ks::send<KSString*>(this, ks::sel<"dump">()); }
  KSCharacterSet* _initWithSet(KSSetStruct* set) {
    return ks::send<KSCharacterSet*>(this, ks::sel<"_initWithSet:">(), set);
  }
  KSCharacterSet* initWithContentsOfFile(KSString* path) {
    return ks::send<KSCharacterSet*>(this, ks::sel<"initWithContentsOfFile:">(), path);
  }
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

// Only its class side is used: one operation per standard set, named like
// the set's, answering the set's full definition from the resources
// (retained, kept for the life of the process) or nil.
struct KSExpandedBuiltinCharacterSet : KSBuiltinCharacterSet {
  KS_CLASS_FACE(KSExpandedBuiltinCharacterSet)
};

namespace ks::charset {

inline bool bitOf(const uint8_t* bits, uint32_t c) { return (bits[c >> 3] >> (c & 7)) & 1; }
inline void setBit(uint8_t* bits, uint32_t c) { bits[c >> 3] |= uint8_t(1u << (c & 7)); }
inline void clearBit(uint8_t* bits, uint32_t c) { bits[c >> 3] &= uint8_t(~(1u << (c & 7))); }

// An autoreleased data object of the bitmap of set, asked character by
// character from U+0000 to U+FFFE.
KSData* bitmapByAsking(KSCharacterSet* set);
// A new concrete set (retained, mutable flag as given) holding bitmap's
// bytes, at most 8192 of them, the rest zero.
KSConcreteMutableCharacterSet* newConcreteSet(const void* bitmap, uint32_t length, bool isMutable);
// A new concrete set holding range, clipped at U+FFFF.
KSConcreteMutableCharacterSet* newConcreteSetWithRange(KSRange range, bool isMutable);
// A new compact concrete set that takes over the struct.
KSConcreteMutableCharacterSet* newConcreteSetWithStruct(KSSetStruct* set, bool isMutable);
// Membership in a concrete set without a message: its bitmap, else its
// struct. Safe while another thread makes the bitmap of a shared set.
bool concreteIsMember(KSConcreteMutableCharacterSet* set, unichar c);
// The standard set at offset (0-11), made on first request.
KSCharacterSet* builtinSet(uint32_t offset);
// The name of the standard set at offset (0-11), which is also the name of
// its class operations and of its resources; null outside.
const char* builtinSetName(uint32_t offset);
// The membership function of a standard set for characters up to U+00FF.
bool builtinIsMember(uint32_t offset, unichar c);

// Sets the members a ".dict" dictionary names (bounded as the file
// reader's comment says); anything but a dictionary adds nothing.
void fillFromDictionary(uint8_t* bits, id plist);
// An autoreleased immutable set from a ".bitmap" or ".dict" file, or from
// an entry of "SystemCharacterSetAux.dict" for a path ending in ".builtin"
// (nil when there is no such entry); any other path, or a file that cannot
// be read, gives an empty set.
KSCharacterSet* setWithContentsOfFile(KSString* path);
// The set an entry of "SystemCharacterSetAux.dict" describes: a string set
// for an entry with "characters", else a compact concrete set; retained.
KSCharacterSet* newSetFromAuxEntry(id entry);
// The dictionary of "SystemCharacterSetAux.dict", autoreleased; nil when
// the file cannot be read.
KSDictionary* readAuxiliarySets();

}  // namespace ks::charset
