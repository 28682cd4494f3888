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
};
