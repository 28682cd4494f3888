// The private concrete classes of the data cluster and what the cluster's
// files share about them. Each keeps references beyond the first in the 29
// high bits of its first word (saturating at 0x1FFFFFFF, after which the
// object is never freed). A KSConcreteData never changes after its
// initializer; a KSConcreteMutableData has no buffer until bytes are first
// needed, and its capacity never shrinks; a KSSubrangeData is a window on
// an immutable data object that is never itself a window.
#pragma once

#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSLibraryPrivate.h"

struct KSFileMapper;

namespace ks::data {

// The first word of each concrete data object: three flag bits, then the
// 29-bit count of references beyond the first. A retain on another thread
// changes the word while the owner reads or changes a flag, so every access
// is atomic: flags are read with plain loads and changed with atomic bit
// operations, and the count (changed under __KSDataRetainLock) with an
// atomic addition that leaves the flags as they are.
class FlagsAndCount {
 public:
  static constexpr uint32_t countShift = 3;

  bool has(uint32_t flag) const { return (load() & flag) != 0; }
  void set(uint32_t flag, bool on) {
    if (on)
      __atomic_fetch_or(&word_, flag, __ATOMIC_RELAXED);
    else
      __atomic_fetch_and(&word_, ~flag, __ATOMIC_RELAXED);
  }
  uint32_t count() const { return load() >> countShift; }
  void increment() { __atomic_fetch_add(&word_, 1u << countShift, __ATOMIC_RELAXED); }
  void decrement() { __atomic_fetch_sub(&word_, 1u << countShift, __ATOMIC_RELAXED); }
  // Replaces the count, flags kept (the tests reach saturation this way).
  void setCount(uint32_t count) {
    uint32_t old = load();
    while (!__atomic_compare_exchange_n(&word_, &old, (old & ((1u << countShift) - 1)) | (count << countShift), true,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
  }

 private:
  uint32_t load() const { return __atomic_load_n(&word_, __ATOMIC_RELAXED); }
  uint32_t word_;
};

}  // namespace ks::data

// The flag bits of a KSConcreteData.
enum : uint32_t {
  KSDataInline = 1,      // the bytes are inside the object, from _bytes on
  KSDataShouldFree = 2,  // the object frees the buffer at _bytes
  KSDataHasVM = 4,       // the buffer is whole pages (a mapping, or KSAllocateMemoryPages)
};

// The flag bits of a KSConcreteMutableData (bit 1 is unused).
enum : uint32_t {
  KSMutableDataIsCopy = 2,  // the pages are shared copy-on-write with another data object
  KSMutableDataHasVM = 4,   // the buffer is a mapping (or pages) rather than zone memory
};

struct KSConcreteData : KSData {
  KS_CLASS_FACE(KSConcreteData)
  ks::data::FlagsAndCount _state;
  uint32_t _length;
  uint32_t _capacity;
  KSFileMapper* _fileMapper;
  void* _bytes;
  char _space[12];

  KSData* initWithFileMapper_length(KSFileMapper* mapper, uint32_t length) {
    return ks::send<KSData*>(this, ks::sel<"initWithFileMapper:length:">(), mapper, length);
  }
  KSFileMapper* fileMapper() { return ks::send<KSFileMapper*>(this, ks::sel<"fileMapper">()); }
};

// The inline area runs from _bytes to the end of the instance: 24 bytes on
// this platform (an 8-byte pointer, 12 bytes of _space and 4 of alignment
// padding), _bytes lying at 32 after isa (8), the three 32-bit words (12),
// padding (4) and _fileMapper (8). Contents up to this size need no
// enlarged object.
inline constexpr uint32_t KSConcreteDataInlineCapacity = 24;
static_assert(sizeof(KSConcreteData) == 32 + KSConcreteDataInlineCapacity);

struct KSConcreteMutableData : KSMutableData {
  KS_CLASS_FACE(KSConcreteMutableData)
  ks::data::FlagsAndCount _state;
  uint32_t _length;
  uint32_t _capacity;
  KSFileMapper* _fileMapper;
  void* _bytes;

  KSMutableData* initWithFileMapper_length(KSFileMapper* mapper, uint32_t length) {
    return ks::send<KSMutableData*>(this, ks::sel<"initWithFileMapper:length:">(), mapper, length);
  }
  KSFileMapper* fileMapper() { return ks::send<KSFileMapper*>(this, ks::sel<"fileMapper">()); }
};

struct KSSubrangeData : KSData {
  KS_CLASS_FACE(KSSubrangeData)
  ks::data::FlagsAndCount _state;  // no flags
  KSRange _range;
  KSData* _data;

  KSSubrangeData* initWithData_range(KSData* data, KSRange range) {
    return ks::send<KSSubrangeData*>(this, ks::sel<"initWithData:range:">(), data, range);
  }
};

extern "C" {
// Guards the inline reference counts of the three classes once the process
// is multithreaded.
extern uint32_t __KSDataRetainLock;

// A new KSConcreteData in zone holding a copy of bytes (owned by the caller).
KSData* _KSNewImmutableData(const void* bytes, uint32_t length, KSZone* zone);
// A new KSConcreteData in zone that takes over bytes, a C-heap block.
KSData* _KSNewImmutableDataNoCopy(void* bytes, uint32_t length, KSZone* zone);
}

namespace ks::data {

// The raises of the cluster, each reason beginning with the method prefix
// of self and cmd.
// "%@: absurd %s: %d" (what: "length", "capacity" or "extra length").
[[noreturn]] void raiseAbsurd(id self, SEL cmd, const char* what, uint64_t value);
// The same from an initializer: the receiver is freed first.
[[noreturn]] void raiseAbsurdFreeing(id self, SEL cmd, const char* what, uint64_t value);
// "%@: location %u exceeds data length %u".
[[noreturn]] void raiseLocation(id self, SEL cmd, uint32_t location, uint32_t length);
// "%@: range %@ exceeds data length %u".
[[noreturn]] void raiseRange(id self, SEL cmd, KSRange range, uint32_t length);

// Whether range lies within length bytes, computed without wrapping.
inline bool within(uint32_t location, uint64_t length, uint32_t limit) {
  return location <= limit && length <= uint64_t(limit - location);
}

// The checks of the integer reads at an index: count ints from index must
// lie within length bytes (the location reason for a count of 0).
void checkIntRead(id self, SEL cmd, uint32_t index, uint32_t count, uint32_t length);

// Little-endian words.
inline int32_t readInt(const void* bytes) {
  auto* b = static_cast<const uint8_t*>(bytes);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}
inline void writeInt(void* bytes, uint32_t value) {
  auto* b = static_cast<uint8_t*>(bytes);
  b[0] = uint8_t(value);
  b[1] = uint8_t(value >> 8);
  b[2] = uint8_t(value >> 16);
  b[3] = uint8_t(value >> 24);
}

// The marker that opens the header of a page-aligned block.
constexpr uint32_t alignedMarker = 0x80000000u;

// retain, release and retainCount of the three classes: the 29-bit count
// in the first word of each.
constexpr uint32_t refMax = 0x1FFFFFFF;
template <class F>
F* retainInline(F* self, SEL);
template <class F>
void releaseInline(F* self, SEL);
template <class F>
uint32_t retainCountInline(F* self, SEL);

// initWithContentsOfMappedFile: of both concrete classes: the receiver
// sent initWithFileMapper:length: with a mapper of the file. A file that
// cannot be mapped, or is larger than a data object can hold (never cut to
// a shorter length), frees the receiver and gives nil.
id initWithMappedFile(id self, KSString* path);

// Releases a buffer by how it was made: views of a mapper are removed and
// the mapper released; other pages go back as pages; anything else to the
// heap.
void releaseBuffer(void* bytes, uint32_t capacity, bool hasVM, KSFileMapper* mapper);

}  // namespace ks::data
