// _OVMutableKnownKeyDictionary, the dictionary of rows, snapshots and
// generic records: one allocation holding a value slot per key of a shared
// key set (each slot retained or nil), plus an overflow dictionary, made on
// first need, for keys outside the set. A key of the set never reaches the
// overflow dictionary. One thread at a time uses a dictionary.
//
//   _OVMKKDInitializer* set = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(keys);
//   _OVMutableKnownKeyDictionary* row = _OVMutableKnownKeyDictionary::class_()->newWithInitializer(set);
#pragma once

#include "keelson/collections/KSMutableDictionary.h"
#include "ovcontrol/_OVMKKDInitializer.h"

struct _OVMutableKnownKeyDictionary : KSMutableDictionary {
  template <class Self>
  struct Meta : KSMutableDictionary::Meta<Self> {
    // Nil for nil, else a new key set of keys (owned by the caller).
    _OVMKKDInitializer* initializerFromKeyArray(KSArray* keys) {
      return ks::send<_OVMKKDInitializer*>(this, ks::sel<"initializerFromKeyArray:">(), keys);
    }
    // The constructors below answer a new dictionary owned by the caller.
    Self* newWithInitializer_zone(_OVMKKDInitializer* set, KSZone* zone) {
      return ks::send<Self*>(this, ks::sel<"newWithInitializer:zone:">(), set, zone);
    }
    Self* newWithInitializer(_OVMKKDInitializer* set) {
      return ks::send<Self*>(this, ks::sel<"newWithInitializer:">(), set);
    }
    // Slot i holds values[i] (one value per key, nil allowed).
    Self* newWithInitializer_objects_zone(_OVMKKDInitializer* set, const id* values, KSZone* zone) {
      return ks::send<Self*>(this, ks::sel<"newWithInitializer:objects:zone:">(), set, values, zone);
    }
    // The slot the mapping names for index i holds values[i].
    Self* newDictionaryWithObjects_arrayMapping_zone(const id* values, _OVMKKDArrayMapping* mapping, KSZone* zone) {
      return ks::send<Self*>(this, ks::sel<"newDictionaryWithObjects:arrayMapping:zone:">(), values, mapping, zone);
    }
    // The source's values copied into the mapping's destination slots.
    Self* newDictionaryFromDictionary_subsetMapping_zone(KSDictionary* source, _OVMKKDSubsetMapping* mapping,
                                                         KSZone* zone) {
      return ks::send<Self*>(this, ks::sel<"newDictionaryFromDictionary:subsetMapping:zone:">(), source, mapping,
                             zone);
    }
  };
  KS_CLASS_FACE(_OVMutableKnownKeyDictionary)

  _OVMKKDInitializer* info;  // the key set, retained
  KSMutableDictionary* extras;  // keys outside the set, owned; nil until needed
  uint32_t _refCount;  // references beyond the first, kept here: rows and snapshots change hands per row
  // One value slot per key of the set follows the instance.

  // YES when some slot holds a value other than object itself.
  BOOL containsObjectsNotIdenticalTo(id object) {
    return ks::send<BOOL>(this, ks::sel<"containsObjectsNotIdenticalTo:">(), object);
  }
  _OVMKKDInitializer* ovMKKDInitializer() { return ks::send<_OVMKKDInitializer*>(this, ks::sel<"ovMKKDInitializer">()); }
};

namespace ov {
// The value slots stored after the fields.
inline id* valueSlots(_OVMutableKnownKeyDictionary* dictionary) {
  return reinterpret_cast<id*>(reinterpret_cast<char*>(dictionary) + dictionary->isa->instance_size);  // extra bytes
}
}  // namespace ov
