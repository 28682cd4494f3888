// Loading ahead for the walks of a save. A save walks its thousand objects
// or operations several times, and the rows and values they lead to lie
// apart in memory, where the work done for one row (the database driver's
// above all) evicts the next. So a walk asks, at item i, for the item three
// ahead, for the row of the item two ahead and for the values of the row
// one ahead: each step follows one link the step before loaded. These are
// only hints to the processor: a link is read only through a class check
// (ks::asIfInstance), and nothing is written.
//
//   for (uint32_t i = 0; i < n; i++) {
//     ov::prefetchAhead(objects, i, ov::recordRow);  // objects: a KSArray
//     ...
//   }
#pragma once

#include "keelson/collections/KSConcreteArray.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace ov {

// The dictionary a generic record keeps its values in; null for any other
// object (a fault among them).
inline KSDictionary* recordRow(id object) {
  OVGenericRecord* record = ks::asIfInstance<OVGenericRecord>(object);
  return record ? record->_dictionary : nullptr;
}

// The row's own lines: a known-key row keeps its value slots after its
// fields, so a row of a usual width spans two.
inline void prefetchRow(KSDictionary* row) {
  if (!row) return;
  __builtin_prefetch(row);
  __builtin_prefetch(reinterpret_cast<char*>(row) + 64);
}

// The value objects of row, when it is a known-key dictionary.
inline void prefetchValues(KSDictionary* row) {
  if (!row || row->isa != _OVMKKDClass) return;
  auto* known = static_cast<_OVMutableKnownKeyDictionary*>(row);
  uint32_t n = known->info ? known->info->count : 0;
  id* slots = valueSlots(known);
  for (uint32_t k = 0; k < n; k++) __builtin_prefetch(slots[k]);
}

// The step of a walk over items[0, n) at item i; rowOf answers an item's
// row, or null, reading only an item of the class it expects.
template <class RowOf>
inline void prefetchAhead(const id* items, uint32_t n, uint32_t i, RowOf rowOf) {
  if (i + 3 < n) __builtin_prefetch(items[i + 3]);
  if (i + 2 < n) prefetchRow(rowOf(items[i + 2]));
  if (i + 1 < n) prefetchValues(rowOf(items[i + 1]));
}

// The same over the items of an array, read in place when it is a
// concrete one; any other array is left alone.
template <class RowOf>
inline void prefetchAhead(KSArray* items, uint32_t i, RowOf rowOf) {
  if (ks::isConcreteArray(items)) prefetchAhead(ks::concreteArray(items)->_items, ks::concreteCount(items), i, rowOf);
}

}  // namespace ov
