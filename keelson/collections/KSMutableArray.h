// KSMutableArray, the array that can change: the public face of the mutable
// side of the array cluster. Subclasses outside the cluster supply
// initWithCapacity: and the mutable primitives below; the cluster's own
// instances keep their elements in one block that grows by doubling and
// never shrinks. A mutable array belongs to one thread at a time.
#pragma once

#include "keelson/collections/KSArray.h"

struct KSMutableArray : KSArray {
  template <class Self>
  struct Meta : KSArray::Meta<Self> {
    Self* arrayWithCapacity(uint32_t capacity) {
      return ks::send<Self*>(this, ks::sel<"arrayWithCapacity:">(), capacity);
    }
  };
  KS_CLASS_FACE(KSMutableArray)

  KSMutableArray* initWithCapacity(uint32_t capacity) {
    return ks::send<KSMutableArray*>(this, ks::sel<"initWithCapacity:">(), capacity);
  }
  // KSArray's initializers, sent to a mutable array, answer a mutable one.
  KS_INIT_AS_FACE(KSArray, initWithObjects_count)
  KS_INIT_AS_FACE(KSArray, initWithArray)
  KS_INIT_AS_FACE(KSArray, initWithArray_copyItems)
  KS_INIT_AS_FACE(KSArray, initWithObjects)
  KS_INIT_AS_FACE(KSArray, initWithCoder)
  void addObject(id object) { ks::send<void>(this, ks::sel<"addObject:">(), object); }
  void insertObject_atIndex(id object, uint32_t index) {
    ks::send<void>(this, ks::sel<"insertObject:atIndex:">(), object, index);
  }
  void replaceObjectAtIndex_withObject(uint32_t index, id object) {
    ks::send<void>(this, ks::sel<"replaceObjectAtIndex:withObject:">(), index, object);
  }
  void removeLastObject() { ks::send<void>(this, ks::sel<"removeLastObject">()); }
  void removeObjectAtIndex(uint32_t index) { ks::send<void>(this, ks::sel<"removeObjectAtIndex:">(), index); }
  void removeAllObjects() { ks::send<void>(this, ks::sel<"removeAllObjects">()); }
  void addObjectsFromArray(KSArray* other) { ks::send<void>(this, ks::sel<"addObjectsFromArray:">(), other); }
  void setArray(KSArray* other) { ks::send<void>(this, ks::sel<"setArray:">(), other); }
  // From the web library's category VLExtensions (velora/server).
  void _addObjectOrNil(id object) { ks::send<void>(this, ks::sel<"_addObjectOrNil:">(), object); }
  // Removes the element and answers it, autoreleased.
  id _extractObjectAtIndex(uint32_t index) { return ks::send<id>(this, ks::sel<"_extractObjectAtIndex:">(), index); }
  // ---- Sorting in place and bulk mutations (KSArray+Sorting.cpp,
  // KSMutableArray+Removal.cpp).
  void sortUsingFunction_context(KSSortFunction function, void* context) {
    ks::send<void>(this, ks::sel<"sortUsingFunction:context:">(), function, context);
  }
  void sortUsingSelector(SEL comparator) { ks::send<void>(this, ks::sel<"sortUsingSelector:">(), comparator); }
  // Removes every element of range that is the object or (unless
  // identical) equal to it.
  void removeObject_range_identical(id object, KSRange range, BOOL identical) {
    ks::send<void>(this, ks::sel<"removeObject:range:identical:">(), object, range, identical);
  }
  void removeObject(id object) { ks::send<void>(this, ks::sel<"removeObject:">(), object); }
  void removeObject_inRange(id object, KSRange range) {
    ks::send<void>(this, ks::sel<"removeObject:inRange:">(), object, range);
  }
  void removeObjectIdenticalTo(id object) { ks::send<void>(this, ks::sel<"removeObjectIdenticalTo:">(), object); }
  void removeObjectIdenticalTo_inRange(id object, KSRange range) {
    ks::send<void>(this, ks::sel<"removeObjectIdenticalTo:inRange:">(), object, range);
  }
  void removeObjectsInRange(KSRange range) { ks::send<void>(this, ks::sel<"removeObjectsInRange:">(), range); }
  // Each index counts in the array as it was; a repeated index removes once
  // per occurrence.
  void removeObjectsFromIndices_numIndices(const uint32_t* indices, uint32_t count) {
    ks::send<void>(this, ks::sel<"removeObjectsFromIndices:numIndices:">(), indices, count);
  }
  void removeObjectsInArray(KSArray* other) { ks::send<void>(this, ks::sel<"removeObjectsInArray:">(), other); }
  void replaceObjectsInRange_withObjectsFromArray_range(KSRange range, KSArray* other, KSRange otherRange) {
    ks::send<void>(this, ks::sel<"replaceObjectsInRange:withObjectsFromArray:range:">(), range, other, otherRange);
  }
  void replaceObjectsInRange_withObjectsFromArray(KSRange range, KSArray* other) {
    ks::send<void>(this, ks::sel<"replaceObjectsInRange:withObjectsFromArray:">(), range, other);
  }
  void exchangeObjectAtIndex_withObjectAtIndex(uint32_t first, uint32_t second) {
    ks::send<void>(this, ks::sel<"exchangeObjectAtIndex:withObjectAtIndex:">(), first, second);
  }
  // Only the top level of a collection read from a file is mutable.
  KS_INIT_AS_FACE(KSArray, initWithContentsOfFile)
  KS_INIT_AS_FACE(KSArray, initWithContentsOfURL)
  // From the category OVPointerBasedManipulation (ovcontrol): appends
  // object unless the very object is present; YES when it did.
  BOOL addObjectIfAbsent(id object) { return ks::send<BOOL>(this, ks::sel<"addObjectIfAbsent:">(), object); }
  // From the category OVKeyBasedSorting (ovcontrol): sorts in place.
  void sortUsingKeyOrderArray(KSArray* orderings) {
    ks::send<void>(this, ks::sel<"sortUsingKeyOrderArray:">(), orderings);
  }
};

