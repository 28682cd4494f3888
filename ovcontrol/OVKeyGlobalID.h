// OVKeyGlobalID, the global ID of a stored row: an entity name and the
// row's primary-key values, kept inline after the fields (the instance is
// allocated with one pointer slot per key value). Its own reference count
// counts 15 bits in the object and carries every 0x8000 retains into the
// runtime's extra-reference table.
#pragma once

#include "ovcontrol/OVGlobalID.h"

struct KSArray;
struct KSString;

struct OVKeyGlobalID : OVGlobalID {
  template <class Self>
  struct Meta : OVGlobalID::Meta<Self> {
    // An autoreleased ID of entity with count key values (each retained), in
    // zone. More than 65 535 values raise KSInvalidArgumentException.
    Self* globalIDWithEntityName_keys_keyCount_zone(KSString* entity, const id* keys, uint32_t count, KSZone* zone) {
      return ks::send<Self*>(this, ks::sel<"globalIDWithEntityName:keys:keyCount:zone:">(), entity, keys, count,
                             zone);
    }
  };
  KS_CLASS_FACE(OVKeyGlobalID)

  uint16_t _hasExternalRefCount : 1;  // retains beyond _refs live in the extra-reference table
  uint16_t _refs : 15;                // retains beyond the first, up to 0x7FFF
  uint16_t _keyCount;
  // Computed once the name and the key values are in: global IDs are hashed
  // on every registry lookup, and neither changes afterwards.
  uint32_t _hash;
  KSString* _entityName;  // retained
  // The _keyCount key values follow the instance, each retained.

  const id* keyValues() { return ks::send<const id*>(this, ks::sel<"keyValues">()); }
  uint32_t keyCount() { return ks::send<uint32_t>(this, ks::sel<"keyCount">()); }
  KSString* entityName() { return ks::send<KSString*>(this, ks::sel<"entityName">()); }
  // The key values in key order, autoreleased.
  KSArray* keyValuesArray() { return ks::send<KSArray*>(this, ks::sel<"keyValuesArray">()); }
  BOOL isFinal() { return ks::send<BOOL>(this, ks::sel<"isFinal">()); }
};

namespace ov {
// The key values stored after the fields of id's class.
inline id* keyValueSlots(OVKeyGlobalID* gid) {
  return reinterpret_cast<id*>(reinterpret_cast<char*>(gid) + gid->isa->instance_size);  // extra bytes of the instance
}

// What the key global ID of entity with the count key values answers to
// hash, without the ID made: a look-up by key values probes where the ID
// would be found.
uint32_t keyGlobalIDHash(KSString* entity, const id* keys, uint32_t count);
// The same, given the entity name's hash.
uint32_t keyGlobalIDHash(uint32_t entityHash, const id* keys, uint32_t count);
// What globalIDWithEntityName:keys:keyCount:zone: sent to the class
// answers, made without hashing the name and values again: hash is what
// keyGlobalIDHash answers for them.
OVKeyGlobalID* keyGlobalIDWithHash(KSString* entity, const id* keys, uint32_t count, uint32_t hash, KSZone* zone);
// Whether gid, asked isEqual: with the key global ID of entity with the
// count key values, would answer YES, told without that ID made. Only an
// ID of this very class, while the class answers isEqual: and hash with
// its own methods, is compared here; for any other *decided is set false
// and the answer is false, since only its own isEqual: can tell.
bool keyGlobalIDMatches(OVGlobalID* gid, KSString* entity, const id* keys, uint32_t count, bool* decided);
}  // namespace ov
