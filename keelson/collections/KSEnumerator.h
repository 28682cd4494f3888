// Enumerators: KSEnumerator, the abstract one-way walk over a collection
// (nextObject answers the elements, then nil for ever), and KSIdEnumerator,
// the walk over a C array of objects that arrays and dictionaries hand out.
// While it runs, a KSIdEnumerator keeps the collection it came from alive;
// once the last element has been answered it holds nothing at all.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;

struct KSEnumerator : KSObject {
  KS_CLASS_FACE(KSEnumerator)

  id nextObject() { return ks::send<id>(this, ks::sel<"nextObject">()); }
  // What is left of the walk, as an autoreleased array; uses the walk up.
  KSArray* allObjects() { return ks::send<KSArray*>(this, ks::sel<"allObjects">()); }
};

struct KSIdEnumerator : KSEnumerator {
  KS_CLASS_FACE(KSIdEnumerator)

  uint32_t _slot;   // forward: the next index; reverse: one past it
  uint32_t _limit;  // where the walk ends
  id _target;       // the collection, retained; nil once finished
  id* _list;        // the elements; null once finished or when there are none
  BOOL _free;       // YES when _list is ours to free

  // Walks count objects of list (forward, or last first), keeping target
  // alive meanwhile; freeWhenDone hands list over to the enumerator.
  KSIdEnumerator* initWithObjects_count_target_reverse_freeWhenDone(id* list, uint32_t count, id target,
                                                                    BOOL reverse, BOOL freeWhenDone) {
    return ks::send<KSIdEnumerator*>(this, ks::sel<"initWithObjects:count:target:reverse:freeWhenDone:">(), list,
                                     count, target, reverse, freeWhenDone);
  }
  // Lets go of the collection and the list; the walk is over.
  void invalidate() { ks::send<void>(this, ks::sel<"invalidate">()); }
};
