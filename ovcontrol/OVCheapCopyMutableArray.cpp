// OVCheapCopyMutableArray, the mutable array of to-many relationships:
// elements 0 to _count-1 of _realArray are retained and non-nil, and
// _immutableCopy, when set, holds exactly those elements; every change
// drops it first (_mutate), so shallowCopy hands out one copy per state.
#include <cstring>
#include <utility>

#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "ovcontrol/OVCheapCopyArray.h"
#include "ovcontrol/OVCheapCopyArrayStorage.h"

namespace {

using ks::sel;

KSString* proem(id self, SEL cmd) { return _KSMethodExceptionProem(self, cmd); }

[[noreturn]] void raiseInsertNil(id self, SEL cmd) {
  ks::raise(KSInvalidArgumentException, "%@: attempt to insert nil object", proem(self, cmd));
}

void checkIndex(OVCheapCopyMutableArray* self, SEL cmd, uint32_t index) {
  if (index >= self->_count) _KSArrayRaiseBoundException(proem(self, cmd), index, self->_count);
}

OVCheapCopyMutableArray* initWithCapacity(OVCheapCopyMutableArray* self, SEL, uint32_t capacity) {
  self->_maxCount = capacity;
  return self;
}

OVCheapCopyMutableArray* initWithObjectsCount(OVCheapCopyMutableArray* self, SEL, const id* objects,
                                              uint32_t count) {
  self->_realArray = ov::copyRetained(objects, count, KSZoneFromPointer(self));
  self->_count = self->_maxCount = count;
  return self;
}





uint32_t indexOfObjectIdenticalTo(OVCheapCopyMutableArray* self, SEL, id object) {
  for (uint32_t i = self->_count; i-- > 0;)
    if (self->_realArray[i] == object) return i;
  return KSNotFound;
}

// ---- The cached copy.

KSArray* shallowCopy(OVCheapCopyMutableArray* self, SEL) {
  if (!self->_immutableCopy)
    self->_immutableCopy = OVCheapCopyArray::class_()->alloc()->initWithObjects_count(self->_realArray, self->_count);
  return self->_immutableCopy->retain();
}

void setCopy(OVCheapCopyMutableArray* self, SEL, KSArray* array) {
  if (array == self->_immutableCopy) return;
  KSRetain(array);
  KSRelease(self->_immutableCopy);
  self->_immutableCopy = array;
}

void mutate(OVCheapCopyMutableArray* self, SEL) {
  KSArray* cached = self->_immutableCopy;
  self->_immutableCopy = nil;
  KSRelease(cached);
}

// ---- Changes.

// Room for more elements (one by default): the first buffer holds the
// capacity asked for (4 when that was 0), or as many as are added at once
// when that is more; a full one doubles until they fit.
void makeRoom(OVCheapCopyMutableArray* self, SEL cmd, uint32_t more = 1) {
  uint64_t needed = uint64_t(self->_count) + more;
  if (needed > ks::arrayinfo::countMask) _KSArrayRaiseSizeException(proem(self, cmd), "capacity", int64_t(needed));
  if (!self->_realArray) {
    if (self->_maxCount == 0) self->_maxCount = 4;
    if (self->_maxCount < needed) self->_maxCount = static_cast<uint32_t>(needed);
    self->_realArray = static_cast<id*>(KSZoneMalloc(KSZoneFromPointer(self), size_t(self->_maxCount) * sizeof(id)));
  } else if (needed > self->_maxCount) {
    uint64_t grown = self->_maxCount ? self->_maxCount : 4;
    while (grown < needed) grown *= 2;
    if (grown > ks::arrayinfo::countMask) _KSArrayRaiseSizeException(proem(self, cmd), "capacity", int64_t(grown));
    self->_maxCount = static_cast<uint32_t>(grown);
    self->_realArray = static_cast<id*>(
        KSZoneRealloc(KSZoneFromPointer(self), self->_realArray, size_t(self->_maxCount) * sizeof(id)));
  }
}

void insertObjectAtIndex(OVCheapCopyMutableArray* self, SEL _cmd, id object, uint32_t index) {
  if (!object) raiseInsertNil(self, _cmd);
  if (index > self->_count) _KSArrayRaiseBoundException(proem(self, _cmd), index, self->_count + 1);
  self->_mutate();
  makeRoom(self, _cmd);
  memmove(self->_realArray + index + 1, self->_realArray + index, size_t(self->_count - index) * sizeof(id));
  self->_realArray[index] = KSRetain(object);
  self->_count++;
}

void addObject(OVCheapCopyMutableArray* self, SEL _cmd, id object) {
  if (!object) raiseInsertNil(self, _cmd);
  self->_mutate();
  makeRoom(self, _cmd);
  self->_realArray[self->_count++] = KSRetain(object);
}

// A fired to-many fault takes its destinations so: the buffer grows once
// and the cached copy is dropped once. Another kind of array might hand
// out a nil; nothing is kept then.
void addObjectsFromArray(OVCheapCopyMutableArray* self, SEL _cmd, KSArray* other) {
  uint32_t adding = other ? other->count() : 0;
  if (adding == 0) return;
  makeRoom(self, _cmd, adding);
  id* tail = self->_realArray + self->_count;
  other->getObjects_range(tail, KSRange{0, adding});
  for (uint32_t i = 0; i < adding; i++)
    if (!tail[i]) raiseInsertNil(self, _cmd);
  self->_mutate();
  for (uint32_t i = 0; i < adding; i++) KSRetain(tail[i]);
  self->_count += adding;
}

// An empty array raises the range error rather than count below zero.
void removeLastObject(OVCheapCopyMutableArray* self, SEL _cmd) {
  if (self->_count == 0) _KSArrayRaiseBoundException(proem(self, _cmd), 0, 0);
  self->_mutate();
  KSRelease(self->_realArray[--self->_count]);
}

void removeObjectAtIndex(OVCheapCopyMutableArray* self, SEL _cmd, uint32_t index) {
  checkIndex(self, _cmd, index);
  self->_mutate();
  id gone = self->_realArray[index];
  self->_count--;
  memmove(self->_realArray + index, self->_realArray + index + 1, size_t(self->_count - index) * sizeof(id));
  KSRelease(gone);
}

void replaceObjectAtIndexWithObject(OVCheapCopyMutableArray* self, SEL _cmd, uint32_t index, id object) {
  if (!object) raiseInsertNil(self, _cmd);
  checkIndex(self, _cmd, index);
  id old = self->_realArray[index];
  if (old == object) return;
  self->_mutate();
  self->_realArray[index] = KSRetain(object);
  KSRelease(old);
}

void removeAllObjects(OVCheapCopyMutableArray* self, SEL) {
  if (self->_count == 0) return;
  self->_mutate();
  uint32_t n = self->_count;
  self->_count = 0;
  ov::releaseAll(self->_realArray, n);
}

// An index past the count raises the range error before anything changes.
void exchangeObjects(OVCheapCopyMutableArray* self, SEL _cmd, uint32_t first, uint32_t second) {
  checkIndex(self, _cmd, first);
  checkIndex(self, _cmd, second);
  self->_mutate();
  std::swap(self->_realArray[first], self->_realArray[second]);
}

void dealloc(OVCheapCopyMutableArray* self, SEL) {
  ov::releaseAll(self->_realArray, self->_count);
  KSZoneFree(KSZoneFromPointer(self), self->_realArray);
  KSRelease(self->_immutableCopy);
  ks::sendSuper<void>(&OVCheapCopyMutableArray::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVCheapCopyMutableArray, KSMutableArray);
KS_REGISTER_CLASS(OVCheapCopyMutableArray,
                  {
                      ks::method<initWithCapacity>("initWithCapacity:"),
                      ks::method<initWithObjectsCount>("initWithObjects:count:"),
                      ks::method<ov::countOf<OVCheapCopyMutableArray>>("count"),
                      ks::method<ov::objectAtIndexOf<OVCheapCopyMutableArray>>("objectAtIndex:"),
                      ks::method<ov::containsObjectOf<OVCheapCopyMutableArray>>("containsObject:"),
                      ks::method<indexOfObjectIdenticalTo>("indexOfObjectIdenticalTo:"),
                      ks::method<shallowCopy>("shallowCopy"),
                      ks::method<setCopy>("_setCopy:"),
                      ks::method<mutate>("_mutate"),
                      ks::method<addObject>("addObject:"),
                      ks::method<addObjectsFromArray>("addObjectsFromArray:"),
                      ks::method<insertObjectAtIndex>("insertObject:atIndex:"),
                      ks::method<removeLastObject>("removeLastObject"),
                      ks::method<removeObjectAtIndex>("removeObjectAtIndex:"),
                      ks::method<replaceObjectAtIndexWithObject>("replaceObjectAtIndex:withObject:"),
                      ks::method<removeAllObjects>("removeAllObjects"),
                      ks::method<exchangeObjects>("exchangeObjectAtIndex:withObjectAtIndex:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&OVCheapCopyMutableArray::_count>("_count"),
                   ks::ivar<&OVCheapCopyMutableArray::_realArray>("_realArray"),
                   ks::ivar<&OVCheapCopyMutableArray::_maxCount>("_maxCount"),
                   ks::ivar<&OVCheapCopyMutableArray::_immutableCopy>("_immutableCopy")});
