// KSMutableSet, the set that can change: the public face of the mutable
// side of the set cluster. Subclasses outside the cluster supply
// initWithCapacity:, addObject: and removeObject:; the algebra below reads
// counts through countForObject: on both sides, so a counted set takes part
// with its counts and a plain set with 0 or 1. A mutable set belongs to one
// thread at a time.
#pragma once

#include "keelson/collections/KSSet.h"

struct KSMutableSet : KSSet {
  template <class Self>
  struct Meta : KSSet::Meta<Self> {
    Self* setWithCapacity(uint32_t capacity) {
      return ks::send<Self*>(this, ks::sel<"setWithCapacity:">(), capacity);
    }
  };
  KS_CLASS_FACE(KSMutableSet)

  KSMutableSet* initWithCapacity(uint32_t capacity) {
    return ks::send<KSMutableSet*>(this, ks::sel<"initWithCapacity:">(), capacity);
  }
  // KSSet's initializers, sent to a mutable set, answer a mutable one.
  KS_INIT_AS_FACE(KSSet, initWithObjects_count)
  KS_INIT_AS_FACE(KSSet, initWithObjects)
  KS_INIT_AS_FACE(KSSet, initWithArray)
  KS_INIT_AS_FACE(KSSet, initWithSet)
  KS_INIT_AS_FACE(KSSet, initWithSet_copyItems)
  KS_INIT_AS_FACE(KSSet, initWithCoder)

  // An object equal to a present member leaves that member in place.
  void addObject(id object) { ks::send<void>(this, ks::sel<"addObject:">(), object); }
  void removeObject(id object) { ks::send<void>(this, ks::sel<"removeObject:">(), object); }
  void addObjectsFromArray(KSArray* array) { ks::send<void>(this, ks::sel<"addObjectsFromArray:">(), array); }
  void unionSet(KSSet* other) { ks::send<void>(this, ks::sel<"unionSet:">(), other); }
  void minusSet(KSSet* other) { ks::send<void>(this, ks::sel<"minusSet:">(), other); }
  void intersectSet(KSSet* other) { ks::send<void>(this, ks::sel<"intersectSet:">(), other); }
  void setSet(KSSet* other) { ks::send<void>(this, ks::sel<"setSet:">(), other); }
  void removeAllObjects() { ks::send<void>(this, ks::sel<"removeAllObjects">()); }
};
