// Bulk mutations of mutable arrays: removing by equality or identity, by a
// range, by a list of indices or by another array's elements, replacing a
// range from another array and exchanging two elements. Arguments are
// checked before anything changes, and an element leaves the array before
// it is released, so whatever its deallocation does never finds it there.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSScratchBuffer.h"

namespace {

using ks::sel;
using EqualIMP = BOOL (*)(id, SEL, id);
constexpr uint32_t kChunk = ks::ObjectBuffer::kOnStack;

[[noreturn]] void raiseRange(id self, SEL cmd, KSRange range, uint32_t count) {
  _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, cmd), ks::rangeEnd(range) - 1, count);
}

// The removal test of one search: identity, or (equality mode) isEqual:
// sent to the object through its implementation looked up once.
struct Matcher {
  id object;
  EqualIMP isEqual;
  Matcher(id o, BOOL identical)
      : object(o),
        isEqual(identical ? nullptr : reinterpret_cast<EqualIMP>(_KSIMPForObjectAndSelector(o, sel<"isEqual:">()))) {}
  bool operator()(id element) const {
    return element == object || (isEqual && isEqual(object, sel<"isEqual:">(), element));
  }
};

// Every match in the range goes, however many there are. The object is
// held for the whole walk: it may be held by nothing but this array, and
// the elements compared later still need it.
void removeObjectRangeIdentical(KSMutableArray* self, SEL _cmd, id object, KSRange range, BOOL identical) {
  uint32_t n = self->count();
  if (!ks::rangeWithin(range, n)) raiseRange(self, _cmd, range, n);
  if (range.length == 0 || !object) return;
  KSRetain(object);
  ks::Undo releaseObject([object] { KSRelease(object); });
  Matcher matches(object, identical);
  if (ks::isConcreteMutableArray(self)) {
    id* items = ks::concreteArray(self)->_items;
    ks::ObjectBuffer dropped(range.length);
    uint32_t drops = 0, kept = range.location, end = ks::rangeEnd(range);
    for (uint32_t i = range.location; i < end; i++) {
      if (matches(items[i]))
        dropped[drops++] = items[i];
      else
        items[kept++] = items[i];
    }
    if (drops == 0) return;
    memmove(items + kept, items + end, size_t(n - end) * sizeof(id));
    ks::setConcreteCount(self, n - drops);
    for (uint32_t i = 0; i < drops; i++) KSRelease(dropped[i]);
    return;
  }
  // Any other subclass: a chunk at a time, its matches removed last first.
  id chunk[kChunk];
  uint32_t marks[kChunk];
  uint32_t next = range.location, left = range.length;
  while (left > 0) {
    uint32_t length = std::min(kChunk, left), marked = 0;
    self->getObjects_range(chunk, KSRange{next, length});
    for (uint32_t i = 0; i < length; i++)
      if (matches(chunk[i])) marks[marked++] = i;
    for (uint32_t m = marked; m-- > 0;) self->removeObjectAtIndex(next + marks[m]);
    next += length - marked;
    left -= length;
  }
}

void removeObject(KSMutableArray* self, SEL, id object) {
  self->removeObject_range_identical(object, KSRange{0, self->count()}, NO);
}
void removeObjectInRange(KSMutableArray* self, SEL, id object, KSRange range) {
  self->removeObject_range_identical(object, range, NO);
}
void removeObjectIdenticalTo(KSMutableArray* self, SEL, id object) {
  self->removeObject_range_identical(object, KSRange{0, self->count()}, YES);
}
void removeObjectIdenticalToInRange(KSMutableArray* self, SEL, id object, KSRange range) {
  self->removeObject_range_identical(object, range, YES);
}

void removeObjectsInRange(KSMutableArray* self, SEL _cmd, KSRange range) {
  uint32_t n = self->count();
  if (!ks::rangeWithin(range, n)) raiseRange(self, _cmd, range, n);
  for (uint32_t i = range.length; i-- > 0;) self->removeObjectAtIndex(range.location + i);
}

int int_sort(const void* a, const void* b) {
  uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Distinct ascending indices of a concrete array go in one pass that moves
// each kept element once, instead of closing the gap after every removal.
// The largest index is checked first, as the first removal would check it.
void removeSortedFromConcrete(KSMutableArray* self, SEL cmd, const uint32_t* indices, uint32_t count) {
  uint32_t n = ks::concreteCount(self);
  if (indices[count - 1] >= n) _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, cmd), indices[count - 1], n);
  id* items = ks::concreteArray(self)->_items;
  ks::ObjectBuffer dropped(count);
  uint32_t kept = indices[0], next = 0;
  for (uint32_t i = indices[0]; i < n; i++) {
    if (next < count && indices[next] == i)
      dropped[next++] = items[i];
    else
      items[kept++] = items[i];
  }
  ks::setConcreteCount(self, kept);
  for (uint32_t i = 0; i < count; i++) KSRelease(dropped[i]);
}

void removeSorted(KSMutableArray* self, SEL cmd, const uint32_t* indices, uint32_t count) {
  bool distinct = std::adjacent_find(indices, indices + count) == indices + count;
  if (distinct && ks::isConcreteMutableArray(self)) return removeSortedFromConcrete(self, cmd, indices, count);
  for (uint32_t i = count; i-- > 0;) self->removeObjectAtIndex(indices[i]);
}

void removeObjectsFromIndicesNumIndices(KSMutableArray* self, SEL _cmd, const uint32_t* indices, uint32_t count) {
  if (count == 0) return;
  if (std::is_sorted(indices, indices + count)) return removeSorted(self, _cmd, indices, count);
  ks::ScratchBuffer<uint32_t, 128> sorted(count);
  memcpy(sorted.data(), indices, size_t(count) * sizeof(uint32_t));
  qsort(sorted.data(), count, sizeof(uint32_t), int_sort);
  removeSorted(self, _cmd, sorted.data(), count);
}

// A hash table of the argument's elements finds the receiver's elements to
// remove in one pass instead of a search per pair.
void removeObjectsInArray(KSMutableArray* self, SEL, KSArray* other) {
  uint32_t theirs = other ? other->count() : 0;
  if (theirs == 0) return;
  if (theirs == 1) {
    self->removeObject(other->objectAtIndex(0));
    return;
  }
  uint32_t n = self->count();
  ks::ObjectBuffer mine(std::max(n, theirs));
  other->getObjects_range(mine.data(), KSRange{0, theirs});
  KSHashTable* table = KSCreateHashTableWithZone(KSNonRetainedObjectHashCallBacks, theirs, nullptr);
  ks::Undo freeTable([table] { KSFreeHashTable(table); });
  for (uint32_t i = 0; i < theirs; i++) KSHashInsert(table, mine[i]);
  self->getObjects_range(mine.data(), KSRange{0, n});
  ks::ScratchBuffer<uint32_t, 128> indices(n);
  uint32_t found = 0;
  for (uint32_t i = 0; i < n; i++)
    if (KSHashGet(table, mine[i])) indices[found++] = i;
  freeTable.dismiss();
  KSFreeHashTable(table);
  self->removeObjectsFromIndices_numIndices(indices.data(), found);
}

void replaceObjectsInRangeWithObjectsFromArrayRange(KSMutableArray* self, SEL _cmd, KSRange range, KSArray* other,
                                                    KSRange otherRange) {
  uint32_t n = self->count(), theirs = other ? other->count() : 0;
  if (!ks::rangeWithin(range, n)) raiseRange(self, _cmd, range, n);
  if (!ks::rangeWithin(otherRange, theirs)) raiseRange(other, _cmd, otherRange, theirs);
  uint32_t at = range.location, left = range.length;
  uint32_t from = otherRange.location, remaining = otherRange.length;
  for (; left > 0 && remaining > 0; left--, remaining--) self->replaceObjectAtIndex_withObject(at++, other->objectAtIndex(from++));
  for (; remaining > 0; remaining--) self->insertObject_atIndex(other->objectAtIndex(from++), at++);
  for (; left > 0; left--) self->removeObjectAtIndex(at);
}

void replaceObjectsInRangeWithObjectsFromArray(KSMutableArray* self, SEL, KSRange range, KSArray* other) {
  self->replaceObjectsInRange_withObjectsFromArray_range(range, other, KSRange{0, other ? other->count() : 0});
}

void exchangeObjectAtIndexWithObjectAtIndex(KSMutableArray* self, SEL _cmd, uint32_t first, uint32_t second) {
  uint32_t n = self->count();
  if (first >= n) _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, _cmd), first, n);
  if (second >= n) _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, _cmd), second, n);
  if (ks::isConcreteMutableArray(self)) {
    std::swap(ks::concreteArray(self)->_items[first], ks::concreteArray(self)->_items[second]);
    return;
  }
  id held = KSRetain(self->objectAtIndex(first));
  ks::Undo release([held] { KSRelease(held); });
  self->replaceObjectAtIndex_withObject(first, self->objectAtIndex(second));
  self->replaceObjectAtIndex_withObject(second, held);
}

}  // namespace

KS_REGISTER_CATEGORY(KSMutableArray, Removal,
                     {
                         ks::method<removeObjectRangeIdentical>("removeObject:range:identical:"),
                         ks::method<removeObject>("removeObject:"),
                         ks::method<removeObjectInRange>("removeObject:inRange:"),
                         ks::method<removeObjectIdenticalTo>("removeObjectIdenticalTo:"),
                         ks::method<removeObjectIdenticalToInRange>("removeObjectIdenticalTo:inRange:"),
                         ks::method<removeObjectsInRange>("removeObjectsInRange:"),
                         ks::method<removeObjectsFromIndicesNumIndices>("removeObjectsFromIndices:numIndices:"),
                         ks::method<removeObjectsInArray>("removeObjectsInArray:"),
                         ks::method<replaceObjectsInRangeWithObjectsFromArrayRange>(
                             "replaceObjectsInRange:withObjectsFromArray:range:"),
                         ks::method<replaceObjectsInRangeWithObjectsFromArray>(
                             "replaceObjectsInRange:withObjectsFromArray:"),
                         ks::method<exchangeObjectAtIndexWithObjectAtIndex>("exchangeObjectAtIndex:withObjectAtIndex:"),
                     });
