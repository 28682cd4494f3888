// KSConcreteData, the immutable data object, and what the three concrete
// classes share: their inline reference counts, the cluster's raises and
// the release of a buffer by its kind. A KSConcreteData's storage kind is
// fixed by its initializer: inline (the object enlarged up to a page), an
// owned heap buffer, owned pages of a mapper, a mapped file, or a borrowed
// buffer it never frees.
#include "keelson/collections/KSConcreteData.h"

#include <cstring>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSFileMapper.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSZone.h"

extern "C" {
uint32_t __KSDataRetainLock = 0;
}

namespace ks::data {

void raiseAbsurd(id self, SEL cmd, const char* what, uint64_t value) {
  ks::raise(KSInvalidArgumentException, "%@: absurd %s: %d", _KSMethodExceptionProem(self, cmd), what, value);
}

void raiseAbsurdFreeing(id self, SEL cmd, const char* what, uint64_t value) {
  KSString* proem = _KSMethodExceptionProem(self, cmd);
  ks::send<void>(self, sel<"dealloc">());
  ks::raise(KSInvalidArgumentException, "%@: absurd %s: %d", proem, what, value);
}

void raiseLocation(id self, SEL cmd, uint32_t location, uint32_t length) {
  ks::raise(KSRangeException, "%@: location %u exceeds data length %u", _KSMethodExceptionProem(self, cmd), location,
            length);
}

void raiseRange(id self, SEL cmd, KSRange range, uint32_t length) {
  ks::raise(KSRangeException, "%@: range %@ exceeds data length %u", _KSMethodExceptionProem(self, cmd),
            KSStringFromRange(range), length);
}

void checkIntRead(id self, SEL cmd, uint32_t index, uint32_t count, uint32_t length) {
  if (count == 0) {
    if (index > length) raiseLocation(self, cmd, index, length);
    return;
  }
  uint64_t bytes = 4 * uint64_t(count);
  if (!within(index, bytes, length))
    raiseRange(self, cmd, KSRange{index, bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes)}, length);
}

id initWithMappedFile(id self, KSString* path) {
  KSFileMapper* mapper;
  {
    ks::AutoreleasePool pool;
    mapper = KSRetain(KSFileMapper::class_()->fileMapperForPath(path));
  }
  if (!mapper || mapper->length() > KSDataMaximumLength) {
    KSRelease(mapper);
    ks::send<void>(self, sel<"dealloc">());
    return nil;
  }
  id result = ks::send<id>(self, sel<"initWithFileMapper:length:">(), mapper, mapper->length());
  mapper->release();
  return result;
}

template <class F>
F* retainInline(F* self, SEL) {
  {
    ks::SpinLockGuard lock(&__KSDataRetainLock);
    if (self->_state.count() < refMax) self->_state.increment();
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

template <class F>
void releaseInline(F* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  bool last = false;
  {
    ks::SpinLockGuard lock(&__KSDataRetainLock);
    uint32_t count = self->_state.count();
    if (count == 0)
      last = true;
    else if (count != refMax)
      self->_state.decrement();
  }
  if (last) self->dealloc();
}

template <class F>
uint32_t retainCountInline(F* self, SEL) {
  ks::SpinLockGuard lock(&__KSDataRetainLock);
  return self->_state.count() + 1;
}

template KSConcreteData* retainInline(KSConcreteData*, SEL);
template KSConcreteMutableData* retainInline(KSConcreteMutableData*, SEL);
template KSSubrangeData* retainInline(KSSubrangeData*, SEL);
template void releaseInline(KSConcreteData*, SEL);
template void releaseInline(KSConcreteMutableData*, SEL);
template void releaseInline(KSSubrangeData*, SEL);
template uint32_t retainCountInline(KSConcreteData*, SEL);
template uint32_t retainCountInline(KSConcreteMutableData*, SEL);
template uint32_t retainCountInline(KSSubrangeData*, SEL);

void releaseBuffer(void* bytes, uint32_t capacity, bool hasVM, KSFileMapper* mapper) {
  if (!bytes) return;
  if (hasVM && mapper) {
    mapper->removeMapping_length(bytes, capacity);
    mapper->release();
  } else if (hasVM) {
    KSDeallocateMemoryPages(bytes, KSRoundUpToMultipleOfPageSize(capacity));
  } else {
    _KSGenericFree(bytes);
  }
}

}  // namespace ks::data

namespace {

using ks::sel;
using namespace ks::data;

uint32_t length(KSConcreteData* self, SEL) { return self->_length; }

const void* bytes(KSConcreteData* self, SEL) {
  // The inline area begins at the _bytes field itself.
  return self->_state.has(KSDataInline) ? static_cast<const void*>(&self->_bytes) : self->_bytes;
}

id copyWithZone(KSConcreteData* self, SEL, KSZone*) { return self->retain(); }

BOOL bytesAreVM(KSConcreteData* self, SEL) { return self->_state.has(KSDataHasVM); }

KSFileMapper* fileMapper(KSConcreteData* self, SEL) { return self->_fileMapper; }

KSConcreteData* initWithBytes(KSConcreteData* self, SEL _cmd, const void* buffer, uint32_t length, BOOL copy,
                              BOOL freeWhenDone, BOOL bytesAreVM) {
  if (length > KSDataMaximumLength) raiseAbsurdFreeing(self, _cmd, "length", length);
  self->_state.set(KSDataInline | KSDataShouldFree | KSDataHasVM, false);
  if (length == 0) {
    self->_capacity = 0;
    self->_bytes = nullptr;
    if (freeWhenDone && buffer) _KSGenericFree(const_cast<void*>(buffer));
  } else if (!copy) {
    self->_bytes = const_cast<void*>(buffer);
    self->_capacity = bytesAreVM ? uint32_t(KSRoundUpToMultipleOfPageSize(length)) : length;
    self->_state.set(KSDataHasVM, bytesAreVM);
    self->_state.set(KSDataShouldFree, freeWhenDone);
  } else if (length >= KSPageSize()) {
    uint32_t capacity = uint32_t(KSRoundUpToMultipleOfPageSize(length));
    KSFileMapper* mapper;
    {
      ks::AutoreleasePool pool;
      mapper = KSRetain(KSFileMapper::class_()->emptyFileMapperWithLength(capacity));
    }
    void* view = mapper ? mapper->newReadWriteMappingOfLength(capacity) : nullptr;
    if (!view) {
      KSRelease(mapper);
      ks::sendSuper<void>(&KSConcreteData::_obrt_class, self, sel<"dealloc">());
      return nullptr;
    }
    memcpy(view, buffer, length);
    self->_fileMapper = mapper;
    self->_bytes = view;
    self->_capacity = capacity;
    self->_state.set(KSDataHasVM | KSDataShouldFree, true);
  } else {
    if (length > KSConcreteDataInlineCapacity) {
      // The contents go into an object enlarged to hold them.
      Class cls = self->isa;
      KSZone* zone = KSZoneFromPointer(self);
      KSDeallocateObject(self);
      self = ks::as<KSConcreteData>(KSAllocateObject(cls, length - KSConcreteDataInlineCapacity, zone));
    }
    memcpy(&self->_bytes, buffer, length);
    self->_capacity = length;
    self->_state.set(KSDataInline, true);
  }
  self->_length = length;
  return self;
}

KSConcreteData* init(KSConcreteData* self, SEL) {
  return ks::as<KSConcreteData>(self->initWithBytes_length_copy_freeWhenDone_bytesAreVM(nullptr, 0, NO, NO, NO));
}

void dealloc(KSConcreteData* self, SEL _cmd) {
  if (!self->_state.has(KSDataInline) && self->_state.has(KSDataShouldFree))
    releaseBuffer(self->_bytes, self->_capacity, self->_state.has(KSDataHasVM), self->_fileMapper);
  else KSRelease(self->_fileMapper);
  ks::sendSuper<void>(&KSConcreteData::_obrt_class, self, _cmd);
}

KSData* initWithFileMapper(KSConcreteData* self, SEL _cmd, KSFileMapper* mapper, uint32_t length) {
  if (!mapper || length == 0) return self->init();
  if (length > KSDataMaximumLength) raiseAbsurdFreeing(self, _cmd, "length", length);
  void* view = mapper->newReadOnlyMappingOfLength(length);
  if (!view) {
    self->dealloc();
    return nullptr;
  }
  self->_fileMapper = KSRetain(mapper);
  return self->initWithBytes_length_copy_freeWhenDone_bytesAreVM(view, length, NO, YES, YES);
}

KSData* initWithContentsOfMappedFile(KSConcreteData* self, SEL, KSString* path) {
  return ks::as<KSData>(initWithMappedFile(self, path));
}

}  // namespace

extern "C" {

KSData* _KSNewImmutableData(const void* bytes, uint32_t length, KSZone* zone) {
  return ks::as<KSConcreteData>(KSAllocateObject(KSConcreteData::class_(), 0, zone))
      ->initWithBytes_length_copy_freeWhenDone_bytesAreVM(bytes, length, YES, NO, NO);
}

KSData* _KSNewImmutableDataNoCopy(void* bytes, uint32_t length, KSZone* zone) {
  return ks::as<KSConcreteData>(KSAllocateObject(KSConcreteData::class_(), 0, zone))
      ->initWithBytes_length_copy_freeWhenDone_bytesAreVM(bytes, length, NO, YES, NO);
}

}  // extern "C"

KS_CLASS_DEFINITION(KSConcreteData, KSData);
KS_REGISTER_CLASS(KSConcreteData,
                  {
                      ks::method<retainInline<KSConcreteData>>("retain"),
                      ks::method<releaseInline<KSConcreteData>>("release"),
                      ks::method<retainCountInline<KSConcreteData>>("retainCount"),
                      ks::method<length>("length"),
                      ks::method<bytes>("bytes"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<bytesAreVM>("_bytesAreVM"),
                      ks::method<fileMapper>("fileMapper"),
                      ks::method<initWithBytes>("initWithBytes:length:copy:freeWhenDone:bytesAreVM:"),
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<initWithFileMapper>("initWithFileMapper:length:"),
                      ks::method<initWithContentsOfMappedFile>("initWithContentsOfMappedFile:"),
                  },
                  {},
                  {ks::ivar<&KSConcreteData::_length>("_length"), ks::ivar<&KSConcreteData::_capacity>("_capacity"), ks::ivar<&KSConcreteData::_fileMapper>("_fileMapper"), ks::ivar<&KSConcreteData::_bytes>("_bytes")});
