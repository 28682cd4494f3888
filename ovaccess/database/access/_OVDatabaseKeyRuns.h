// What lets the fetch road skip making keys and global IDs for rows that
// come in runs of one key (a department's employees, one after another):
// whether an entity's global ID for a row depends on the row's key values
// alone, whether a relationship makes its foreign keys by copying snapshot
// slots through its mapping, and comparisons of keys and of the mapped
// slots of two rows, which answer false whenever they cannot compare in
// place; and the last to-one keys and global IDs of a fetch, by
// relationship.
#pragma once

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "runtime/obrt.h"
#include "ovcontrol/_OVMKKDSubsetMapping.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace ovkeys {

// Whether the entity's global ID for a row is made from the row's key
// values alone: an entity outside any hierarchy (where a delegate may
// choose the sub-entity) whose class keeps OVEntity's way of making it.
inline bool globalIDDependsOnKeyOnly(OVEntity* entity) {
  KSArray* subEntities = entity->subEntities();
  if (entity->parentEntity() || (subEntities && subEntities->count())) return false;
  Class base = OVEntity::class_();
  for (SEL name : {ks::sel<"globalIDForRow:">(), ks::sel<"globalIDForRow:isFinal:">()})
    if (class_lookupMethod(entity->isa, name) != class_lookupMethod(base, name)) return false;
  return true;
}

// Whether the relationship's class keeps OVRelationship's way of making a
// foreign key: the snapshot slots its mapping names, copied.
inline bool makesKeysByMapping(OVRelationship* relationship) {
  SEL name = ks::sel<"_foreignKeyForSourceRow:">();
  return class_lookupMethod(relationship->isa, name) == class_lookupMethod(OVRelationship::class_(), name);
}

// Whether two slot values are equal: the same object, or both present and
// equal.
inline bool sameSlotValue(id u, id v) { return u == v || (u && v && ks::rootFace(u)->isEqual(v)); }

// Whether two foreign keys are equal. Keys of one relationship's mapping
// share their key set and have no other keys, so their slots are compared
// in place; any other pair is compared as dictionaries.
inline bool sameKey(KSDictionary* a, KSDictionary* b) {
  Class known = _OVMutableKnownKeyDictionary::class_();
  if (a->isa != known || b->isa != known) return a->isEqualToDictionary(b);
  auto* x = ks::asUnchecked<_OVMutableKnownKeyDictionary>(a);
  auto* y = ks::asUnchecked<_OVMutableKnownKeyDictionary>(b);
  if (x->info != y->info || x->extras || y->extras) return a->isEqualToDictionary(b);
  id* xs = ov::valueSlots(x);
  id* ys = ov::valueSlots(y);
  for (uint32_t i = 0, n = x->info->count; i < n; i++)
    if (!sameSlotValue(xs[i], ys[i])) return false;
  return true;
}

// Whether two snapshots hold equal values in every slot the mapping copies
// into a key (so their keys are equal); false for snapshots the mapping
// does not read in place.
inline bool sameMappedSlots(KSDictionary* a, KSDictionary* b, _OVMKKDSubsetMapping* mapping) {
  Class known = _OVMutableKnownKeyDictionary::class_();
  if (!a || !b || !mapping || a->isa != known || b->isa != known) return false;
  auto* x = ks::asUnchecked<_OVMutableKnownKeyDictionary>(a);
  auto* y = ks::asUnchecked<_OVMutableKnownKeyDictionary>(b);
  if (x->info != mapping->sourceDescription || y->info != mapping->sourceDescription) return false;
  id* xs = ov::valueSlots(x);
  id* ys = ov::valueSlots(y);
  const uint32_t* offsets = ov::sourceOffsets(mapping);
  for (uint32_t i = 0, n = mapping->destinationDescription->count; i < n; i++) {
    if (offsets[i] && !sameSlotValue(xs[offsets[i] - 1], ys[offsets[i] - 1])) return false;
  }
  return true;
}

// Whether row's slots that the mapping copies into a key hold key's values
// (so the key made from row would equal key); false for a row or key the
// mapping does not read or make in place.
inline bool rowHoldsKey(KSDictionary* row, KSDictionary* key, _OVMKKDSubsetMapping* mapping) {
  Class known = _OVMutableKnownKeyDictionary::class_();
  if (!row || !key || !mapping || row->isa != known || key->isa != known) return false;
  auto* r = ks::asUnchecked<_OVMutableKnownKeyDictionary>(row);
  auto* k = ks::asUnchecked<_OVMutableKnownKeyDictionary>(key);
  if (r->info != mapping->sourceDescription || k->info != mapping->destinationDescription || k->extras) return false;
  id* rows = ov::valueSlots(r);
  id* keys = ov::valueSlots(k);
  const uint32_t* offsets = ov::sourceOffsets(mapping);
  for (uint32_t i = 0, n = mapping->destinationDescription->count; i < n; i++) {
    if (offsets[i] && !sameSlotValue(rows[offsets[i] - 1], keys[i])) return false;
  }
  return true;
}

// The last foreign key and global ID made for each of a few to-one
// relationships (a row's to-ones take turns), all retained; a fifth
// relationship takes the place of the oldest. Kept only where keys come
// from the mapping and global IDs from keys alone (makesKeysByMapping,
// globalIDDependsOnKeyOnly), which the runtime's dispatch generation tells
// still hold: a run kept at an earlier generation is not used.
class ToOneRuns {
 public:
  ToOneRuns() = default;
  ToOneRuns(const ToOneRuns&) = delete;
  ToOneRuns& operator=(const ToOneRuns&) = delete;
  ~ToOneRuns() { clear(); }

  // The global ID kept for relationship when row's key slots hold its key.
  OVGlobalID* find(OVRelationship* relationship, KSDictionary* row) {
    uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
    for (Run& run : runs_)
      if (run.relationship == relationship)
        return run.generation == now && rowHoldsKey(row, run.key, relationship->_sourceRowToForeignKeyMapping_())
                   ? run.gid
                   : nullptr;
    return nullptr;
  }

  void keep(OVRelationship* relationship, KSDictionary* key, OVGlobalID* gid) {
    Run* into = nullptr;
    for (Run& run : runs_)
      if (run.relationship == relationship) into = &run;
    if (!into) into = &runs_[next_++ % kRuns];
    KSRetain(relationship);
    KSRetain(key);
    KSRetain(gid);
    into->release();
    *into = Run{relationship, key, gid, __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE)};
  }

  void clear() {
    for (Run& run : runs_) {
      run.release();
      run = Run{};
    }
  }

 private:
  struct Run {
    OVRelationship* relationship = nullptr;
    KSDictionary* key = nullptr;
    OVGlobalID* gid = nullptr;
    uint32_t generation = 0;
    void release() {
      KSRelease(relationship);
      KSRelease(key);
      KSRelease(gid);
    }
  };
  static constexpr uint32_t kRuns = 4;
  Run runs_[kRuns];
  uint32_t next_ = 0;
};

}  // namespace ovkeys
