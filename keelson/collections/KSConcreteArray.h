// The private concrete classes of the array cluster and what the cluster's
// files share about them. Both classes start with the same two fields: the
// header word (element count in bits 0-26, "part of the count is in the
// side table" in bit 27, the inline reference count in bits 28-31) and the
// element block, null while there is no storage. Elements 0 to count-1 of
// the block are retained, non-nil objects.
#pragma once

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSLibraryPrivate.h"

struct KSConcreteArray : KSArray {
  KS_CLASS_FACE(KSConcreteArray)
  uint32_t _info;
  id* _items;
};

struct KSConcreteMutableArray : KSMutableArray {
  KS_CLASS_FACE(KSConcreteMutableArray)
  uint32_t _info;
  id* _items;
  uint32_t _size;  // capacity of _items in elements
};

namespace ks::arrayinfo {
constexpr uint32_t countMask = 0x07FFFFFF;  // also the largest count
constexpr uint32_t spilled = 1u << 27;      // the side table holds units of 16 references
constexpr uint32_t refShift = 28;
constexpr uint32_t refMask = 0xFu << refShift;
constexpr uint32_t refUnit = 1u << refShift;
}  // namespace ks::arrayinfo

extern "C" {
// Guards the header words' reference bits of all concrete arrays once the
// process is multithreaded.
extern uint32_t __KSArrayRetainLock;

// Raise with the method prefix proem: "%@: attempt to insert nil",
// "%@: absurd %s: %d" (what is "count" or "capacity"), and the range
// exception "%@: index (%d) beyond bounds (%d)".
[[noreturn]] void _KSArrayRaiseInsertNilException(KSString* proem);
[[noreturn]] void _KSArrayRaiseSizeException(KSString* proem, const char* what, int64_t value);
[[noreturn]] void _KSArrayRaiseBoundException(KSString* proem, uint64_t index, uint32_t bound);
}

namespace ks {

// Whether array is exactly one of the two concrete classes, whose fields
// the fast paths then read directly.
inline bool isConcreteArray(id array) {
  Class cls = array->isa;
  return cls == __KSConcreteArrayClass || cls == __KSConcreteMutableArrayClass;
}
inline bool isConcreteMutableArray(id array) { return array->isa == __KSConcreteMutableArrayClass; }

// The fields both concrete classes share, read through the immutable face.
inline KSConcreteArray* concreteArray(id array) { return reinterpret_cast<KSConcreteArray*>(array); }
// The header word's count belongs to the array's owner, its reference bits
// to whoever retains it, from any thread: both change the word only by
// atomic additions confined to their own bits, and read it atomically.
inline uint32_t loadInfo(id array) { return __atomic_load_n(&concreteArray(array)->_info, __ATOMIC_RELAXED); }
inline void addToInfo(id array, uint32_t delta) {
  __atomic_fetch_add(&concreteArray(array)->_info, delta, __ATOMIC_RELAXED);
}
inline uint32_t concreteCount(id array) { return loadInfo(array) & arrayinfo::countMask; }
inline void setConcreteCount(id array, uint32_t count) { addToInfo(array, count - concreteCount(array)); }

// The shared empty immutable array (made now should start-up not have made it).
KSArray* emptyArray();

// Makes room for adding more elements to a concrete mutable array: the
// first block holds the largest of the capacity asked for, 4 and adding;
// later the block grows to the larger of twice its size and what is needed.
// A count that would pass the header word's largest count raises the size
// exception, with the prefix of cmd, before anything changes.
void _allocateOrGrowIfNeeded(KSConcreteMutableArray* array, SEL cmd, uint32_t adding);

}  // namespace ks
