// The abstract mutable array and its primitives. On a concrete mutable
// array each primitive works on the header word and the block directly:
// the block has room for _size elements, the first count of which are the
// retained elements; the count never passes the header word's largest
// count. Any other subclass must define the primitives itself.
#include "keelson/collections/KSMutableArray.h"

#include <algorithm>
#include <cstring>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSRaise.h"

namespace {

using ks::sel;
constexpr uint32_t kChunk = ks::ObjectBuffer::kOnStack;

// Every caller has tested the class (ks::isConcreteMutableArray) on the fast
// path of a mutable primitive (bench/collections.cpp), so no second check.
KSConcreteMutableArray* concrete(KSMutableArray* array) { return ks::asUnchecked<KSConcreteMutableArray>(array); }

// The fast path of a mutable primitive, or the abstract raise for any other subclass.
KSConcreteMutableArray* concreteOrRaise(KSMutableArray* self, SEL cmd) {
  if (!ks::isConcreteMutableArray(self)) KSRequestConcreteImplementation(self, cmd, KSMutableArray::class_());
  return concrete(self);
}

[[noreturn]] void raiseInsertNil(id self, SEL cmd) {
  _KSArrayRaiseInsertNilException(_KSMethodExceptionProem(self, cmd));
}
[[noreturn]] void raiseBound(id self, SEL cmd, uint32_t index, uint32_t bound) {
  _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, cmd), index, bound);
}

id arrayWithCapacity(Class self, SEL, uint32_t capacity) {
  id array = ks::send<id>(self, sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr));
  return KSAutorelease(ks::as<KSMutableArray>(array)->initWithCapacity(capacity));
}

id initWithCapacity(KSMutableArray* self, SEL _cmd, uint32_t) {
  _KSRequestConcreteObject(self, _cmd);
  return nil;
}

void addObject(KSMutableArray* self, SEL _cmd, id object) {
  KSConcreteMutableArray* a = concreteOrRaise(self, _cmd);
  if (!object) raiseInsertNil(self, _cmd);
  ks::_allocateOrGrowIfNeeded(a, _cmd, 1);
  uint32_t n = ks::concreteCount(a);
  a->_items[n] = KSRetain(object);
  ks::setConcreteCount(a, n + 1);
}

void insertObjectAtIndex(KSMutableArray* self, SEL _cmd, id object, uint32_t index) {
  KSConcreteMutableArray* a = concreteOrRaise(self, _cmd);
  if (!object) raiseInsertNil(self, _cmd);
  uint32_t n = ks::concreteCount(a);
  if (index > n) raiseBound(self, _cmd, index, n + 1);
  ks::_allocateOrGrowIfNeeded(a, _cmd, 1);
  memmove(a->_items + index + 1, a->_items + index, size_t(n - index) * sizeof(id));
  a->_items[index] = KSRetain(object);
  ks::setConcreteCount(a, n + 1);
}

void replaceObjectAtIndexWithObject(KSMutableArray* self, SEL _cmd, uint32_t index, id object) {
  KSConcreteMutableArray* a = concreteOrRaise(self, _cmd);
  if (!object) raiseInsertNil(self, _cmd);
  uint32_t n = ks::concreteCount(a);
  if (index >= n) raiseBound(self, _cmd, index, n);
  id old = a->_items[index];
  if (old == object) return;
  a->_items[index] = KSRetain(object);
  KSRelease(old);
}

// The removals take the element out before releasing it, so that whatever
// its deallocation does never meets it in the array.
void removeLastObject(KSMutableArray* self, SEL _cmd) {
  KSConcreteMutableArray* a = concreteOrRaise(self, _cmd);
  uint32_t n = ks::concreteCount(a);
  if (n == 0) raiseBound(self, _cmd, 0, 0);
  ks::setConcreteCount(a, n - 1);
  KSRelease(a->_items[n - 1]);
}

void removeObjectAtIndex(KSMutableArray* self, SEL _cmd, uint32_t index) {
  KSConcreteMutableArray* a = concreteOrRaise(self, _cmd);
  uint32_t n = ks::concreteCount(a);
  if (index >= n) raiseBound(self, _cmd, index, n);
  id removed = a->_items[index];
  memmove(a->_items + index, a->_items + index + 1, size_t(n - index - 1) * sizeof(id));
  ks::setConcreteCount(a, n - 1);
  KSRelease(removed);
}

void removeAllObjects(KSMutableArray* self, SEL) {
  if (!ks::isConcreteMutableArray(self)) {
    for (uint32_t n = self->count(); n > 0; n--) self->removeLastObject();
    return;
  }
  KSConcreteMutableArray* a = concrete(self);
  for (uint32_t i = ks::concreteCount(a); i-- > 0;) KSRelease(a->_items[i]);
  ks::setConcreteCount(a, 0);
}

void addObjectsFromArray(KSMutableArray* self, SEL _cmd, KSArray* other) {
  uint32_t adding = other ? other->count() : 0;
  if (adding == 0) return;
  if (ks::isConcreteMutableArray(self)) {
    // Grow once, copy the elements in behind the current ones, then own them.
    KSConcreteMutableArray* a = concrete(self);
    ks::_allocateOrGrowIfNeeded(a, _cmd, adding);
    uint32_t n = ks::concreteCount(a);
    other->getObjects_range(a->_items + n, KSRange{0, adding});
    // Another kind of array might hand out a nil; nothing is kept then.
    for (uint32_t i = 0; i < adding; i++)
      if (!a->_items[n + i]) raiseInsertNil(self, _cmd);
    for (uint32_t i = 0; i < adding; i++) KSRetain(a->_items[n + i]);
    ks::setConcreteCount(a, n + adding);
    return;
  }
  id chunk[kChunk];
  for (uint32_t start = 0; start < adding; start += kChunk) {
    uint32_t length = std::min(kChunk, adding - start);
    other->getObjects_range(chunk, KSRange{start, length});
    for (uint32_t i = 0; i < length; i++) self->addObject(chunk[i]);
  }
}

// Setting an array to itself keeps it as it is: emptying it first would
// lose every element.
void setArray(KSMutableArray* self, SEL, KSArray* other) {
  if (other == self) return;
  self->removeAllObjects();
  self->addObjectsFromArray(other);
}

Class classForCoder(KSMutableArray*, SEL) { return KSMutableArray::class_(); }

}  // namespace

KS_CLASS_DEFINITION(KSMutableArray, KSArray);
KS_REGISTER_CLASS(KSMutableArray, {
        ks::method<initWithCapacity>("initWithCapacity:"),
        ks::method<addObject>("addObject:"),
        ks::method<insertObjectAtIndex>("insertObject:atIndex:"),
        ks::method<replaceObjectAtIndexWithObject>("replaceObjectAtIndex:withObject:"),
        ks::method<removeLastObject>("removeLastObject"),
        ks::method<removeObjectAtIndex>("removeObjectAtIndex:"),
        ks::method<removeAllObjects>("removeAllObjects"),
        ks::method<addObjectsFromArray>("addObjectsFromArray:"),
        ks::method<setArray>("setArray:"),
        ks::method<classForCoder>("classForCoder"),
    },
    {ks::method<arrayWithCapacity>("arrayWithCapacity:")});
