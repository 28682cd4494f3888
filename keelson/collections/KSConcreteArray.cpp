// The concrete arrays: their inline reference counts, initializers, storage
// growth and deallocation. The header word counts references beyond the
// first in its top four bits; the sixteenth extra reference moves a unit of
// sixteen into the side table (bit 27 records the first unit, the side
// table's extra count the ones after it), so retainCount is
// inline + 1 + 16 * (units) and no count is ever lost.
#include "keelson/collections/KSConcreteArray.h"

#include <algorithm>
#include <cstring>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSZone.h"

extern "C" {
uint32_t __KSArrayRetainLock = 0;
}

namespace {

using namespace ks::arrayinfo;
using ks::sel;

// ---- Reference counts, shared by both concrete classes.

id retain(KSConcreteArray* self, SEL) {
  {
    ks::SpinLockGuard lock(&__KSArrayRetainLock);
    uint32_t info = ks::loadInfo(self);
    if ((info & refMask) != refMask) {
      ks::addToInfo(self, refUnit);
    } else {
      // Sixteen references move into the side table as one unit.
      if (info & spilled)
        KSIncrementExtraRefCount(self);
      ks::addToInfo(self, (info & spilled ? 0u : spilled) - refMask);
    }
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

void release(KSConcreteArray* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  bool last = false;
  {
    ks::SpinLockGuard lock(&__KSArrayRetainLock);
    uint32_t info = ks::loadInfo(self);
    if (info & refMask) {
      ks::addToInfo(self, -refUnit);
    } else if (info & spilled) {
      // A unit of sixteen comes back; the flag goes with the last unit.
      uint32_t clear = KSDecrementExtraRefCountWasZero(self) ? spilled : 0u;
      ks::addToInfo(self, refMask - clear);
    } else {
      last = true;
    }
  }
  if (last) self->dealloc();
}

uint32_t retainCount(KSConcreteArray* self, SEL) {
  ks::SpinLockGuard lock(&__KSArrayRetainLock);
  uint32_t info = ks::loadInfo(self);
  uint32_t count = (info >> refShift) + 1;
  if (info & spilled) count += 16 * (KSExtraRefCount(self) + 1);
  return count;
}

// Releases the elements, last first, and frees the block. As in
// storeRetained, the element a few places on is fetched meanwhile.
void releaseStorage(KSConcreteArray* self) {
  constexpr uint32_t kAhead = 8;
  for (uint32_t i = ks::concreteCount(self); i-- > 0;) {
    if (i >= kAhead) __builtin_prefetch(self->_items[i - kAhead], 1);
    KSRelease(self->_items[i]);
  }
  if (self->_items) KSZoneFree(nullptr, self->_items);
  self->_items = nullptr;
}

// Retains and stores objects[0..count) into the block, which has room. A
// nil raises; the guard the caller holds then frees the receiver with the
// elements stored so far.
// Retaining writes to every object, which in a long list lie apart in
// memory: the object a few places on is loaded meanwhile.
void storeRetained(KSConcreteArray* self, SEL cmd, const id* objects, uint32_t count, uint32_t& stored) {
  constexpr uint32_t kAhead = 8;
  for (uint32_t i = 0; i < count; i++) {
    if (i + kAhead < count) __builtin_prefetch(objects[i + kAhead], 1);
    if (!objects[i]) _KSArrayRaiseInsertNilException(_KSMethodExceptionProem(self, cmd));
    self->_items[i] = KSRetain(objects[i]);
    stored = i + 1;
  }
}

// Until dismissed: makes the elements stored so far the count and frees
// the receiver, so that a failed initializer leaves nothing behind.
auto freeOnFailure(KSConcreteArray* self, const uint32_t& stored) {
  return ks::Undo([self, &stored] {
    ks::setConcreteCount(self, stored);
    self->dealloc();
  });
}

// The checks an initializer makes before it allocates: an absurd number
// frees the receiver and raises.
void checkSize(id self, SEL cmd, const char* what, int64_t value) {
  if (value >= 0 && value <= countMask) return;
  KSString* proem = _KSMethodExceptionProem(self, cmd);
  ks::send<void>(self, sel<"dealloc">());
  _KSArrayRaiseSizeException(proem, what, value);
}

id emptyArrayRetained() { return ks::emptyArray()->retain(); }

// The count of an archived array; a count the stream cannot hold frees self and raises.
int32_t decodeCount(id self, KSCoder* coder) {
  int32_t count = 0;
  ks::send<void>(coder, sel<"decodeValueOfObrtType:at:">(), static_cast<const char*>("i"), static_cast<void*>(&count));
  if (count > 0) ks::checkCoderRoom(coder, static_cast<uint32_t>(count), self);
  return count;
}

// Decodes count objects straight into the block: the decoder's reference
// becomes the array's. A nil object raises.
void decodeInto(KSConcreteArray* self, SEL cmd, KSCoder* coder, uint32_t count, uint32_t& stored) {
  for (uint32_t i = 0; i < count; i++) {
    id object = nil;
    ks::send<void>(coder, sel<"decodeValueOfObrtType:at:">(), static_cast<const char*>("@"),
                   static_cast<void*>(&object));
    if (!object) _KSArrayRaiseInsertNilException(_KSMethodExceptionProem(self, cmd));
    self->_items[i] = object;
    stored = i + 1;
  }
}

// ---- KSConcreteArray.

id arrayCopyWithZone(KSConcreteArray* self, SEL, KSZone*) { return self->retain(); }

id arrayInit(KSConcreteArray* self, SEL) { return self->initWithObjects_count(nullptr, 0); }

id arrayInitWithObjects(KSConcreteArray* self, SEL _cmd, const id* objects, uint32_t count) {
  if (count == 0) {
    KSDeallocateObject(self);
    return emptyArrayRetained();
  }
  checkSize(self, _cmd, "count", count);
  uint32_t stored = 0;
  auto undo = freeOnFailure(self, stored);
  self->_items = static_cast<id*>(KSZoneMalloc(KSZoneFromPointer(self), size_t(count) * sizeof(id)));
  storeRetained(self, _cmd, objects, count, stored);
  undo.dismiss();
  ks::setConcreteCount(self, count);
  return self;
}

id arrayInitWithCoder(KSConcreteArray* self, SEL _cmd, KSCoder* coder) {
  int32_t count = decodeCount(self, coder);
  if (count == 0) {
    KSDeallocateObject(self);
    return emptyArrayRetained();
  }
  checkSize(self, _cmd, "count", count);
  uint32_t n = static_cast<uint32_t>(count), stored = 0;
  auto undo = freeOnFailure(self, stored);
  self->_items = static_cast<id*>(KSZoneMalloc(KSZoneFromPointer(self), size_t(n) * sizeof(id)));
  decodeInto(self, _cmd, coder, n, stored);
  undo.dismiss();
  ks::setConcreteCount(self, n);
  return self;
}

void arrayDealloc(KSConcreteArray* self, SEL) {
  releaseStorage(self);
  ks::sendSuper<void>(&KSConcreteArray::_obrt_class, self, sel<"dealloc">());
}

// ---- KSConcreteMutableArray.

id mutableInit(KSConcreteMutableArray* self, SEL) { return self->initWithCapacity(0); }

id mutableInitWithCapacity(KSConcreteMutableArray* self, SEL _cmd, uint32_t capacity) {
  checkSize(self, _cmd, "capacity", capacity);
  self->_items = nullptr;
  self->_size = std::max(capacity, 4u);
  return self;
}

// The part both initializers that fill a new mutable array share.
template <class Fill>
id mutableInitFilled(KSConcreteMutableArray* self, SEL cmd, int64_t count, Fill fill) {
  checkSize(self, cmd, "count", count);
  uint32_t n = static_cast<uint32_t>(count), stored = 0;
  self = self->initWithCapacity(n);
  auto* view = ks::concreteArray(self);
  auto undo = freeOnFailure(view, stored);
  ks::_allocateOrGrowIfNeeded(self, cmd, n);
  fill(view, stored);
  undo.dismiss();
  ks::setConcreteCount(self, n);
  return self;
}

id mutableInitWithObjects(KSConcreteMutableArray* self, SEL _cmd, const id* objects, uint32_t count) {
  return mutableInitFilled(self, _cmd, count, [&](KSConcreteArray* view, uint32_t& stored) {
    storeRetained(view, _cmd, objects, count, stored);
  });
}

id mutableInitWithCoder(KSConcreteMutableArray* self, SEL _cmd, KSCoder* coder) {
  int32_t count = decodeCount(self, coder);
  return mutableInitFilled(self, _cmd, count, [&](KSConcreteArray* view, uint32_t& stored) {
    decodeInto(view, _cmd, coder, static_cast<uint32_t>(count), stored);
  });
}

void mutableDealloc(KSConcreteMutableArray* self, SEL) {
  releaseStorage(ks::concreteArray(self));
  ks::sendSuper<void>(&KSConcreteMutableArray::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

namespace ks {

KSArray* emptyArray() {
  if (!__KSEmptyArray) __KSEmptyArray = KSAllocateObject(KSConcreteArray::class_(), 0, nullptr);
  // Unchecked: allocated as a KSConcreteArray just above.
  return ks::asUnchecked<KSArray>(__KSEmptyArray);
}

void _allocateOrGrowIfNeeded(KSConcreteMutableArray* array, SEL cmd, uint32_t adding) {
  uint32_t count = concreteCount(array);
  if (uint64_t(count) + adding > arrayinfo::countMask)
    _KSArrayRaiseSizeException(_KSMethodExceptionProem(array, cmd), "count", int64_t(count) + adding);
  if (!array->_items) {
    uint32_t capacity = std::max({array->_size, 4u, adding});
    array->_items = static_cast<id*>(KSZoneMalloc(KSZoneFromPointer(array), size_t(capacity) * sizeof(id)));
    array->_size = capacity;
  } else if (count + adding > array->_size) {
    uint32_t capacity = std::max(2 * array->_size, count + adding);
    array->_items = static_cast<id*>(KSZoneRealloc(nullptr, array->_items, size_t(capacity) * sizeof(id)));
    array->_size = capacity;
  }
}

}  // namespace ks

KS_CLASS_DEFINITION(KSConcreteArray, KSArray);
KS_REGISTER_CLASS(KSConcreteArray, {
        ks::method<retain>("retain"),
        ks::method<release>("release"),
        ks::method<retainCount>("retainCount"),
        ks::method<arrayCopyWithZone>("copyWithZone:"),
        ks::method<arrayInit>("init"),
        ks::method<arrayInitWithObjects>("initWithObjects:count:"),
        ks::method<arrayInitWithCoder>("initWithCoder:"),
        ks::method<arrayDealloc>("dealloc"),
    },
    {}, {ks::ivar<&KSConcreteArray::_info>("_info"), ks::ivar<&KSConcreteArray::_items>("_items")});

KS_CLASS_DEFINITION(KSConcreteMutableArray, KSMutableArray);
KS_REGISTER_CLASS(KSConcreteMutableArray, {
        ks::method<retain>("retain"),
        ks::method<release>("release"),
        ks::method<retainCount>("retainCount"),
        ks::method<mutableInit>("init"),
        ks::method<mutableInitWithCapacity>("initWithCapacity:"),
        ks::method<mutableInitWithObjects>("initWithObjects:count:"),
        ks::method<mutableInitWithCoder>("initWithCoder:"),
        ks::method<mutableDealloc>("dealloc"),
    },
    {},
    {ks::ivar<&KSConcreteMutableArray::_info>("_info"), ks::ivar<&KSConcreteMutableArray::_items>("_items"),
     ks::ivar<&KSConcreteMutableArray::_size>("_size")});
