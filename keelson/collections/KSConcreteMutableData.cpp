// KSConcreteMutableData, what allocating KSMutableData answers. Its buffer
// of _capacity bytes is made on first need and only ever grows: x1.5 below
// a page and x1.25 from a page, in multiples of 4, whole pages from a page
// on, where it is a shared view of anonymous memory. A mutable copy of a
// mapped file or of page storage starts as a copy-on-write view of the same
// pages (KSMutableDataIsCopy), so an untouched copy costs no copying at all.
// Every length is at most 0x3FFFFFFF, and every length computation is made
// in 64 bits so that nothing wraps.
#include "keelson/collections/KSConcreteData.h"

#include <cstring>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSFileMapper.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSZone.h"

namespace {

using ks::sel;
using namespace ks::data;

using Data = KSConcreteMutableData;

uint32_t roundUp4(uint64_t n) { return uint32_t((n + 3) & ~uint64_t(3)); }
uint32_t pageRounded(uint64_t n) { return uint32_t(KSRoundUpToMultipleOfPageSize(size_t(n))); }
bool pageSized(uint64_t n) { return n >= KSPageSize(); }

// A new shared view of fresh anonymous memory, its mapper retained into
// *mapper; null when the system has none to give.
void* newPageView(uint32_t capacity, KSFileMapper** mapper) {
  KSFileMapper* made;
  {
    ks::AutoreleasePool pool;
    made = KSRetain(KSFileMapper::class_()->emptyFileMapperWithLength(capacity));
  }
  void* view = made ? made->newReadWriteMappingOfLength(capacity) : nullptr;
  if (!view) {
    KSRelease(made);
    return nullptr;
  }
  *mapper = made;
  return view;
}

void releaseStorage(Data* self) {
  releaseBuffer(self->_bytes, self->_capacity, self->_state.has(KSMutableDataHasVM), self->_fileMapper);
  if (!self->_state.has(KSMutableDataHasVM) || !self->_fileMapper) {
    // releaseBuffer releases the mapper only with the view it holds.
    KSRelease(self->_fileMapper);
  }
  self->_bytes = nullptr;
  self->_fileMapper = nullptr;
}

void setupBytes(Data* self) {
  if (pageSized(self->_capacity)) {
    KSFileMapper* mapper = nullptr;
    if (void* view = newPageView(self->_capacity, &mapper)) {
      self->_bytes = view;
      self->_fileMapper = mapper;
      self->_state.set(KSMutableDataHasVM, true);
      return;
    }
  }
  self->_bytes = KSZoneMalloc(KSZoneFromPointer(self), self->_capacity);
  self->_state.set(KSMutableDataHasVM, false);
}

// Called once _length has been raised past the capacity, or when there is
// no buffer yet.
void growBytes(Data* self) {
  uint64_t length = self->_length;
  uint64_t target = pageSized(length) ? length + length / 4 : length + length / 2;
  // Near the limit the buffer grows to the limit, never by a few bytes at a time.
  if (target > KSDataMaximumLength) target = KSDataMaximumLength;
  uint64_t capacity = roundUp4(target > self->_capacity ? target : self->_capacity);
  uint32_t old = self->_capacity;
  self->_capacity = uint32_t(capacity);
  if (!self->_bytes) {
    setupBytes(self);
    return;
  }
  if (pageSized(capacity)) {
    uint32_t pages = pageRounded(capacity);
    KSFileMapper* mapper = nullptr;
    if (void* view = newPageView(pages, &mapper)) {
      memcpy(view, self->_bytes, old);
      self->_capacity = old;
      releaseStorage(self);
      self->_capacity = pages;
      self->_fileMapper = mapper;
      self->_bytes = view;
      self->_state.set(KSMutableDataIsCopy, false);
      self->_state.set(KSMutableDataHasVM, true);
      return;
    }
  }
  if (self->_state.has(KSMutableDataHasVM)) {
    // Pages cannot be reallocated on the heap: move them.
    void* block = KSZoneMalloc(KSZoneFromPointer(self), self->_capacity);
    memcpy(block, self->_bytes, old);
    uint32_t grown = self->_capacity;
    self->_capacity = old;
    releaseStorage(self);
    self->_capacity = grown;
    self->_bytes = block;
  } else {
    self->_bytes = KSZoneRealloc(KSZoneFromPointer(self), self->_bytes, self->_capacity);
  }
  self->_state.set(KSMutableDataHasVM, false);
  self->_state.set(KSMutableDataIsCopy, false);
}

// Makes the length newLength, growing as needed; what lies beyond the old
// length is left for the caller to fill. A length past the limit raises
// before anything changes.
uint8_t* lengthen(Data* self, SEL cmd, uint64_t newLength) {
  if (newLength > KSDataMaximumLength) raiseAbsurd(self, cmd, "length", newLength);
  self->_length = uint32_t(newLength);
  if (newLength > self->_capacity || !self->_bytes) growBytes(self);
  return static_cast<uint8_t*>(self->_bytes);
}

// ---- Reference counts and primitives.

uint32_t length(Data* self, SEL) { return self->_length; }

void* mutableBytes(Data* self, SEL) {
  if (!self->_bytes) setupBytes(self);
  return self->_bytes;
}

const void* bytes(Data* self, SEL cmd) { return mutableBytes(self, cmd); }

BOOL bytesAreVM(Data* self, SEL) { return self->_state.has(KSMutableDataHasVM); }

KSFileMapper* fileMapper(Data* self, SEL) { return self->_fileMapper; }

void setLength(Data* self, SEL _cmd, uint32_t newLength) {
  uint32_t old = self->_length;
  uint8_t* bytes = lengthen(self, _cmd, newLength);
  if (newLength > old) memset(bytes + old, 0, newLength - old);
}

// ---- Initializers and deallocation.

Data* initWithCapacity(Data* self, SEL _cmd, uint32_t capacity) {
  if (capacity > KSDataMaximumLength) raiseAbsurdFreeing(self, _cmd, "capacity", capacity);
  uint64_t rounded = (uint64_t(capacity) + capacity / 4 + 3) & ~uint64_t(3);
  if (pageSized(rounded)) rounded = pageRounded(rounded);
  self->_capacity = uint32_t(rounded);
  self->_length = 0;
  return self;
}

Data* init(Data* self, SEL) { return ks::as<Data>(self->initWithCapacity(0)); }

Data* initWithBytes(Data* self, SEL _cmd, const void* buffer, uint32_t length, BOOL, BOOL freeWhenDone,
                    BOOL bytesAreVM) {
  if (length > KSDataMaximumLength) raiseAbsurdFreeing(self, _cmd, "length", length);
  self = ks::as<Data>(self->initWithCapacity(length));
  if (length) memcpy(lengthen(self, _cmd, length), buffer, length);
  if (freeWhenDone && buffer) {
    if (bytesAreVM)
      KSDeallocateMemoryPages(const_cast<void*>(buffer), KSRoundUpToMultipleOfPageSize(length));
    else
      _KSGenericFree(const_cast<void*>(buffer));
  }
  return self;
}

Data* initWithFileMapper(Data* self, SEL _cmd, KSFileMapper* mapper, uint32_t length) {
  if (!mapper || length == 0) return self->init();
  uint64_t capacity = KSRoundUpToMultipleOfPageSize(length);
  if (capacity > KSDataMaximumLength) raiseAbsurdFreeing(self, _cmd, "capacity", capacity);
  void* view = mapper->newCopyOnWriteMappingOfLength(length);
  if (!view) return self->init();
  self->_capacity = uint32_t(capacity);
  self->_fileMapper = KSRetain(mapper);
  self->_state.set(KSMutableDataIsCopy, true);
  self->_bytes = view;
  self->_length = length;
  self->_state.set(KSMutableDataHasVM, true);
  return self;
}

// Its pages shared until written.
KSMutableData* initWithContentsOfMappedFile(Data* self, SEL, KSString* path) {
  return ks::as<KSMutableData>(initWithMappedFile(self, path));
}

// Mutable copies share the pages of mapped and page-backed data.
KSMutableData* initWithData(Data* self, SEL _cmd, KSData* other) {
  Class cls = other ? other->isa : nullptr;
  if (cls == __KSConcreteDataClass) {
    KSConcreteData* source = ks::as<KSConcreteData>(other);
    if (source->_fileMapper && source->_state.has(KSDataHasVM)) {
      KSMutableData* made = self->initWithFileMapper_length(source->_fileMapper, source->_length);
      if (ks::as<Data>(made)->_bytes) return made;
      self = ks::as<Data>(made);
    }
  } else if (cls == __KSConcreteMutableDataClass) {
    Data* source = ks::as<Data>(other);
    if (source->_fileMapper && source->_state.has(KSMutableDataHasVM) && !source->_state.has(KSMutableDataIsCopy) &&
        source->_length &&
        source->_fileMapper->copyMapping_length(source->_bytes, source->_length)) {
      source->_state.set(KSMutableDataIsCopy, true);
      KSMutableData* made = self->initWithFileMapper_length(source->_fileMapper, source->_length);
      if (ks::as<Data>(made)->_bytes) return made;
      self = ks::as<Data>(made);
    }
  }
  return ks::sendSuper<KSMutableData*>(&Data::_obrt_class, self, _cmd, other);
}

void dealloc(Data* self, SEL _cmd) {
  releaseStorage(self);
  ks::sendSuper<void>(&Data::_obrt_class, self, _cmd);
}

// ---- Changing the bytes.

void appendBytes(Data* self, SEL _cmd, const void* source, uint32_t count) {
  if (count == 0) return;
  uint32_t old = self->_length;
  memcpy(lengthen(self, _cmd, uint64_t(old) + count) + old, source, count);
}

void appendData(Data* self, SEL _cmd, KSData* other) {
  uint32_t count = other ? other->length() : 0;
  if (count == 0) return;
  uint32_t old = self->_length;
  uint8_t* bytes = lengthen(self, _cmd, uint64_t(old) + count);
  // Fetched after growing: appending the receiver to itself reads its new buffer.
  memcpy(bytes + old, other->bytes(), count);
}

void increaseLengthBy(Data* self, SEL _cmd, uint32_t extra) {
  if (extra == 0) return;
  if (extra > KSDataMaximumLength) raiseAbsurd(self, _cmd, "extra length", extra);
  uint32_t old = self->_length;
  memset(lengthen(self, _cmd, uint64_t(old) + extra) + old, 0, extra);
}

// The range's bytes, lengthening the data to the range's end when it runs
// past it; null for an empty range.
uint8_t* rangeBytes(Data* self, SEL cmd, KSRange range) {
  if (range.length == 0) return nullptr;
  if (range.location > self->_length) raiseLocation(self, cmd, range.location, self->_length);
  uint64_t end = ks::rangeEnd(range);
  uint8_t* bytes = end > self->_length ? lengthen(self, cmd, end) : static_cast<uint8_t*>(mutableBytes(self, cmd));
  return bytes + range.location;
}

void replaceBytesInRange(Data* self, SEL _cmd, KSRange range, const void* source) {
  if (uint8_t* bytes = rangeBytes(self, _cmd, range)) memmove(bytes, source, range.length);
}

void resetBytesInRange(Data* self, SEL _cmd, KSRange range) {
  if (uint8_t* bytes = rangeBytes(self, _cmd, range)) memset(bytes, 0, range.length);
}

// ---- Serialized integers, written straight into the buffer.

void serializeInt(Data* self, SEL _cmd, int32_t value) {
  uint32_t old = self->_length;
  writeInt(lengthen(self, _cmd, uint64_t(old) + 4) + old, uint32_t(value));
}

void serializeIntsCountAtIndex(Data* self, SEL _cmd, const uint32_t* values, uint32_t count, uint32_t index) {
  if (count == 0) return;
  uint64_t end = uint64_t(index) + 4 * uint64_t(count);
  uint32_t old = self->_length;
  uint8_t* bytes = end > old ? lengthen(self, _cmd, end) : static_cast<uint8_t*>(mutableBytes(self, _cmd));
  // A write that starts past the end leaves zeros in the gap.
  if (index > old) memset(bytes + old, 0, index - old);
  for (uint32_t i = 0; i < count; i++) writeInt(bytes + index + 4 * uint64_t(i), values[i]);
}

void serializeIntAtIndex(Data* self, SEL _cmd, int32_t value, uint32_t index) {
  uint32_t word = uint32_t(value);
  serializeIntsCountAtIndex(self, _cmd, &word, 1, index);
}

void serializeInts(Data* self, SEL _cmd, const uint32_t* values, uint32_t count) {
  serializeIntsCountAtIndex(self, _cmd, values, count, self->_length);
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteMutableData, KSMutableData);
KS_REGISTER_CLASS(KSConcreteMutableData,
                  {
                      ks::method<retainInline<KSConcreteMutableData>>("retain"),
                      ks::method<releaseInline<KSConcreteMutableData>>("release"),
                      ks::method<retainCountInline<KSConcreteMutableData>>("retainCount"),
                      ks::method<length>("length"),
                      ks::method<bytes>("bytes"),
                      ks::method<mutableBytes>("mutableBytes"),
                      ks::method<setLength>("setLength:"),
                      ks::method<bytesAreVM>("_bytesAreVM"),
                      ks::method<fileMapper>("fileMapper"),
                      ks::method<initWithCapacity>("initWithCapacity:"),
                      ks::method<init>("init"),
                      ks::method<initWithBytes>("initWithBytes:length:copy:freeWhenDone:bytesAreVM:"),
                      ks::method<initWithFileMapper>("initWithFileMapper:length:"),
                      ks::method<initWithContentsOfMappedFile>("initWithContentsOfMappedFile:"),
                      ks::method<initWithData>("initWithData:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<appendBytes>("appendBytes:length:"),
                      ks::method<appendData>("appendData:"),
                      ks::method<increaseLengthBy>("increaseLengthBy:"),
                      ks::method<replaceBytesInRange>("replaceBytesInRange:withBytes:"),
                      ks::method<resetBytesInRange>("resetBytesInRange:"),
                      ks::method<serializeInt>("serializeInt:"),
                      ks::method<serializeInts>("serializeInts:count:"),
                      ks::method<serializeIntAtIndex>("serializeInt:atIndex:"),
                      ks::method<serializeIntsCountAtIndex>("serializeInts:count:atIndex:"),
                  },
                  {},
                  {ks::ivar<&KSConcreteMutableData::_length>("_length"), ks::ivar<&KSConcreteMutableData::_capacity>("_capacity"), ks::ivar<&KSConcreteMutableData::_fileMapper>("_fileMapper"), ks::ivar<&KSConcreteMutableData::_bytes>("_bytes")});
