// What a whole-object validation asks of a generic record: its values read
// straight from the slots of its known-key dictionary, where the record's
// class reads them as OVGenericRecord does. A save validates every
// property of every inserted record.
#pragma once

#include "keelson/objects/KSObject.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace ov {

// Whether objects of cls answer valueForKey: with OVGenericRecord's own.
bool readsAsGenericRecord(Class cls);

// The key set of record's known-key dictionary, or null when the record
// (of such a class) keeps its values otherwise.
inline _OVMKKDInitializer* genericRecordKeySet(id record) {
  KSMutableDictionary* values = ks::asUnchecked<OVGenericRecord>(record)->_dictionary;
  if (!values || values->isa != _OVMKKDClass) return nullptr;
  return ks::asUnchecked<_OVMutableKnownKeyDictionary>(values)->info;
}

// What valueForKey: answers for the key of slot in set, for a record of
// such a class whose dictionary is over set: the slot's value, nil for the
// null object. False when it must be asked: an empty slot (its answer may
// be made, not stored), or a dictionary over another set.
inline bool genericRecordSlotValue(id record, _OVMKKDInitializer* set, uint32_t slot, id null, id& value) {
  KSMutableDictionary* values = ks::asUnchecked<OVGenericRecord>(record)->_dictionary;
  if (!values || values->isa != _OVMKKDClass) return false;
  auto* known = ks::asUnchecked<_OVMutableKnownKeyDictionary>(values);
  if (known->info != set || slot >= set->count) return false;
  id held = ov::valueSlots(known)[slot];
  if (!held) return false;
  value = held == null ? nil : held;
  return true;
}

}  // namespace ov
