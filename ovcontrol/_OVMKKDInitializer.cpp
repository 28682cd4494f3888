// The methods of _OVMKKDInitializer. A set of up to 4 keys finds a key by
// scanning its key addresses; a larger one keeps an address table too; an
// equal but distinct key object is found last, through the equality table.
// The tables map to positions plus one and are made once, with the set.
#include "ovcontrol/_OVMKKDInitializer.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVMKKDArrayMapping.h"
#include "ovcontrol/_OVMKKDSubsetMapping.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

extern "C" {
Class _OVMKKDClass = nil;
}

uint32_t ov::slotForKey(_OVMKKDInitializer* set, id key) {
  if (!set) return KSNotFound;
  uintptr_t position = 0;
  if (set->uniqueKeyToIndexTable) {
    position = reinterpret_cast<uintptr_t>(KSMapGet(set->uniqueKeyToIndexTable, key));
  } else {
    id* keys = keySlots(set);
    for (uint32_t i = 0; i < set->count; i++)
      if (keys[i] == key) return i;
  }
  if (!position && key) position = reinterpret_cast<uintptr_t>(KSMapGet(set->keyToIndexTable, key));
  return position ? static_cast<uint32_t>(position - 1) : KSNotFound;
}

namespace {

using ks::sel;

void initialize(Class, SEL) {
  _OVInitGlobalRetainLock();
  _OVMKKDClass = _OVMutableKnownKeyDictionary::class_();
}

// A table from the array's key objects to their positions plus one.
KSMapTable* createKeyTableFromArray(KSArray* keys, KSMapTableKeyCallBacks callBacks) {
  uint32_t count = keys->count();
  KSMapTable* table = KSCreateMapTableWithZone(callBacks, KSIntMapValueCallBacks, count, keys->zone());
  for (uint32_t i = 0; i < count; i++)
    KSMapInsert(table, keys->objectAtIndex(i), reinterpret_cast<const void*>(static_cast<uintptr_t>(i) + 1));
  return table;
}

id newWithKeyArrayZone(Class self, SEL, KSArray* keys, KSZone* zone) {
  uint32_t count = keys->count();
  auto* set = ks::asUnchecked<_OVMKKDInitializer>(KSAllocateObject(self, count * sizeof(id), zone));
  set->count = count;
  id* slots = ov::keySlots(set);
  for (uint32_t i = 0; i < count; i++) slots[i] = ks::rootFace(keys->objectAtIndex(i))->copy();
  set->keyToIndexTable = createKeyTableFromArray(keys, KSObjectMapKeyCallBacks);
  if (count > ov::kScannedKeys)
    set->uniqueKeyToIndexTable = createKeyTableFromArray(keys, KSNonOwnedPointerMapKeyCallBacks);
  return set;
}

id newWithKeyArray(Class self, SEL, KSArray* keys) { return newWithKeyArrayZone(self, nullptr, keys, nullptr); }

uint32_t count(_OVMKKDInitializer* self, SEL) { return self->count; }
id* keys(_OVMKKDInitializer* self, SEL) { return ov::keySlots(self); }
uint32_t indexForKey(_OVMKKDInitializer* self, SEL, id key) { return ov::slotForKey(self, key); }

// The dictionary's own slots, when it is a known-key dictionary on this set.
id* directSlots(_OVMKKDInitializer* self, KSDictionary* dictionary) {
  if (!dictionary || dictionary->isa != _OVMKKDClass) return nullptr;
  auto* known = ks::asUnchecked<_OVMutableKnownKeyDictionary>(dictionary);
  return known->info == self ? ov::valueSlots(known) : nullptr;
}

id objectForIndex(_OVMKKDInitializer* self, SEL, uint32_t index, KSDictionary* dictionary) {
  if (id* values = directSlots(self, dictionary)) return values[index];
  return dictionary->objectForKey(ov::keySlots(self)[index]);
}

void setObjectForIndex(_OVMKKDInitializer* self, SEL, id object, uint32_t index, KSDictionary* dictionary) {
  if (id* values = directSlots(self, dictionary)) {
    id old = values[index];
    values[index] = KSRetain(object);
    KSRelease(old);
    return;
  }
  ks::as<KSMutableDictionary>(dictionary)->setObject_forKey(object, ov::keySlots(self)[index]);
}

id subsetMapping(_OVMKKDInitializer* self, SEL, _OVMKKDInitializer* source) {
  _OVMKKDSubsetMapping* mapping = ov::newSubsetMapping(source, self);
  uint32_t* offsets = ov::sourceOffsets(mapping);
  id* keys = ov::keySlots(self);
  for (uint32_t i = 0; i < self->count; i++) {
    uint32_t slot = ov::slotForKey(source, keys[i]);
    offsets[i] = slot == KSNotFound ? 0 : slot + 1;
  }
  return mapping->autorelease();
}

id renamingSubsetMapping(_OVMKKDInitializer* self, SEL, _OVMKKDInitializer* source, KSArray* sourceKeys,
                         KSArray* destinationKeys) {
  _OVMKKDSubsetMapping* mapping = ov::newSubsetMapping(source, self)->autorelease();
  uint32_t* offsets = ov::sourceOffsets(mapping);
  for (uint32_t i = 0, n = sourceKeys->count(); i < n; i++) {
    uint32_t from = ov::slotForKey(source, sourceKeys->objectAtIndex(i));
    uint32_t to = ov::slotForKey(self, destinationKeys->objectAtIndex(i));
    if (from == KSNotFound || to == KSNotFound) return nil;
    offsets[to] = from + 1;
  }
  return mapping;
}

// A mapping reads one value per slot of the set: a key list of another
// length would leave slots unnamed or name indices past the row.
id arrayMappingForKeys(_OVMKKDInitializer* self, SEL cmd, KSArray* keys) {
  uint32_t count = keys->count();
  if (count != self->count)
    ks::raise(KSInvalidArgumentException, "%s: %u keys for a mapping onto %u slots", sel_getName(cmd), count,
              self->count);
  _OVMKKDArrayMapping* mapping = ov::newArrayMapping(self)->autorelease();
  uint32_t* offsets = ov::destinationOffsets(mapping);
  for (uint32_t i = 0; i < count; i++) {
    id key = keys->objectAtIndex(i);
    uint32_t slot = ov::slotForKey(self, key);
    if (slot == KSNotFound)
      ks::raise(KSInvalidArgumentException, "%s: attempt to create mapping for key '%@' not in dictionary descriptor",
                sel_getName(cmd), key);
    offsets[i] = slot + 1;
  }
  return mapping;
}

void dealloc(_OVMKKDInitializer* self, SEL) {
  id* keys = ov::keySlots(self);
  for (uint32_t i = 0; i < self->count; i++) KSRelease(keys[i]);
  if (self->uniqueKeyToIndexTable) KSFreeMapTable(self->uniqueKeyToIndexTable);
  KSFreeMapTable(self->keyToIndexTable);
  ks::sendSuper<void>(&_OVMKKDInitializer::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(_OVMKKDInitializer, _OVInternallyRefCountedObject);
KS_REGISTER_CLASS(_OVMKKDInitializer,
                  {ks::method<count>("count"), ks::method<keys>("keys"), ks::method<indexForKey>("indexForKey:"),
                   ks::method<objectForIndex>("objectForIndex:dictionary:"),
                   ks::method<setObjectForIndex>("setObject:forIndex:dictionary:"),
                   ks::method<subsetMapping>("subsetMappingForSourceDictionaryInitializer:"),
                   ks::method<renamingSubsetMapping>(
                       "subsetMappingForSourceDictionaryInitializer:sourceKeys:destinationKeys:"),
                   ks::method<arrayMappingForKeys>("arrayMappingForKeys:"), ks::method<dealloc>("dealloc")},
                  {ks::method<initialize>("initialize"), ks::method<newWithKeyArrayZone>("newWithKeyArray:zone:"),
                   ks::method<newWithKeyArray>("newWithKeyArray:")},
                  {ks::ivar<&_OVMKKDInitializer::count>("count")});
