// _OVMKKDInitializer, the shared key set of known-key dictionaries: a fixed
// list of keys (copies of the keys given, owned, inline after the fields)
// and the tables that find a key's slot, by address and then by equality.
// Positions in the tables are stored plus one, so 0 means absent. The keys
// never change; the set's reference count lives in the object.
#pragma once

#include "ovcontrol/_OVInternallyRefCountedObject.h"

struct KSArray;
struct KSDictionary;
struct KSMapTable;
struct _OVMKKDSubsetMapping;
struct _OVMKKDArrayMapping;

extern "C" {
// The known-key dictionary class, cached for the fast paths that apply to
// that class exactly.
extern Class _OVMKKDClass;
}

struct _OVMKKDInitializer : _OVInternallyRefCountedObject {
  template <class Self>
  struct Meta : _OVInternallyRefCountedObject::Meta<Self> {
    // A new key set of keys (owned by the caller), in zone or the default zone.
    Self* newWithKeyArray_zone(KSArray* keys, KSZone* zone) {
      return ks::send<Self*>(this, ks::sel<"newWithKeyArray:zone:">(), keys, zone);
    }
    Self* newWithKeyArray(KSArray* keys) { return ks::send<Self*>(this, ks::sel<"newWithKeyArray:">(), keys); }
  };
  KS_CLASS_FACE(_OVMKKDInitializer)

  KSMapTable* uniqueKeyToIndexTable;  // key address to position + 1; only with more than ov::kScannedKeys keys
  KSMapTable* keyToIndexTable;        // key by equality (retained) to position + 1
  uint32_t count;
  // The count keys follow the instance.

  id* keys() { return ks::send<id*>(this, ks::sel<"keys">()); }
  // The key's slot, or KSNotFound.
  uint32_t indexForKey(id key) { return ks::send<uint32_t>(this, ks::sel<"indexForKey:">(), key); }
  id objectForIndex_dictionary(uint32_t index, KSDictionary* dictionary) {
    return ks::send<id>(this, ks::sel<"objectForIndex:dictionary:">(), index, dictionary);
  }
  void setObject_forIndex_dictionary(id object, uint32_t index, KSDictionary* dictionary) {
    ks::send<void>(this, ks::sel<"setObject:forIndex:dictionary:">(), object, index, dictionary);
  }
  // Autoreleased: for each slot of the receiver, the source's slot of the same key.
  _OVMKKDSubsetMapping* subsetMappingForSourceDictionaryInitializer(_OVMKKDInitializer* source) {
    return ks::send<_OVMKKDSubsetMapping*>(this, ks::sel<"subsetMappingForSourceDictionaryInitializer:">(), source);
  }
  // Autoreleased: source key i's slot goes to destination key i's slot;
  // nil when a key is missing from its set.
  _OVMKKDSubsetMapping* subsetMappingForSourceDictionaryInitializer_sourceKeys_destinationKeys(
      _OVMKKDInitializer* source, KSArray* sourceKeys, KSArray* destinationKeys) {
    return ks::send<_OVMKKDSubsetMapping*>(
        this, ks::sel<"subsetMappingForSourceDictionaryInitializer:sourceKeys:destinationKeys:">(), source, sourceKeys,
        destinationKeys);
  }
  // Autoreleased: array index i to the slot of key i. The keys must be the
  // set's keys, as many as it has, in any order.
  _OVMKKDArrayMapping* arrayMappingForKeys(KSArray* keys) {
    return ks::send<_OVMKKDArrayMapping*>(this, ks::sel<"arrayMappingForKeys:">(), keys);
  }
};

namespace ov {
// Up to this many keys are found by address with a scan, not the address
// table: a hit in the table costs its hashing and calls through callbacks,
// more than comparing this many addresses, and a record's key set (one key
// per property) is usually this small.
inline constexpr uint32_t kScannedKeys = 16;
// The keys stored after the fields.
inline id* keySlots(_OVMKKDInitializer* set) {
  return reinterpret_cast<id*>(reinterpret_cast<char*>(set) + set->isa->instance_size);  // the instance's extra bytes
}
// Algorithm of every key look-up: by address (a scan of up to kScannedKeys
// keys, the address table beyond), then by equality. KSNotFound when absent or when
// there is no set.
uint32_t slotForKey(_OVMKKDInitializer* set, id key);
}  // namespace ov
