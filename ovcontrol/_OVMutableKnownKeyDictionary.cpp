// The methods of _OVMutableKnownKeyDictionary. A key of the set reads and
// writes its slot and never the overflow dictionary; every other key goes
// to the overflow dictionary. Copies between dictionaries on one set, and
// through mappings, move values slot by slot without hashing.
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "ovcontrol/MKKDKeyEnumerator.h"
#include "ovcontrol/_OVMKKDArrayMapping.h"
#include "ovcontrol/_OVMKKDSubsetMapping.h"

namespace {

using ks::sel;
using Dictionary = _OVMutableKnownKeyDictionary;

Dictionary* allocate(Class cls, _OVMKKDInitializer* set, KSZone* zone) {
  auto* made = ks::asUnchecked<Dictionary>(KSAllocateObject(cls, set->count * sizeof(id), zone));
  made->info = KSRetain(set);
  return made;
}

KSMutableDictionary* extrasOf(Dictionary* self) {
  if (!self->extras) self->extras = KSMutableDictionary::class_()->alloc()->initWithCapacity(0);
  return self->extras;
}

void store(id* slot, id value) {
  id old = *slot;
  *slot = KSRetain(value);
  KSRelease(old);
}

id initializerFromKeyArray(Class, SEL, KSArray* keys) {
  if (!keys) return nil;
  return _OVMKKDInitializer::class_()->newWithKeyArray(keys);
}

id newWithInitializerZone(Class self, SEL, _OVMKKDInitializer* set, KSZone* zone) { return allocate(self, set, zone); }
id newWithInitializer(Class self, SEL, _OVMKKDInitializer* set) { return allocate(self, set, nullptr); }

id newWithInitializerObjects(Class self, SEL, _OVMKKDInitializer* set, const id* values, KSZone* zone) {
  Dictionary* made = allocate(self, set, zone);
  id* slots = ov::valueSlots(made);
  for (uint32_t i = 0; i < set->count; i++) slots[i] = KSRetain(values[i]);
  return made;
}

id newWithObjectsArrayMapping(Class self, SEL, const id* values, _OVMKKDArrayMapping* mapping, KSZone* zone) {
  _OVMKKDInitializer* set = mapping->destinationDescription;
  Dictionary* made = allocate(self, set, zone);
  id* slots = ov::valueSlots(made);
  const uint32_t* offsets = ov::destinationOffsets(mapping);
  for (uint32_t i = 0; i < set->count; i++) slots[offsets[i] - 1] = KSRetain(values[i]);
  return made;
}

id newFromDictionarySubsetMapping(Class self, SEL, KSDictionary* source, _OVMKKDSubsetMapping* mapping,
                                  KSZone* zone) {
  _OVMKKDInitializer* set = mapping->destinationDescription;
  Dictionary* made = allocate(self, set, zone);
  id* slots = ov::valueSlots(made);
  const uint32_t* offsets = ov::sourceOffsets(mapping);
  id* sourceSlots = nullptr;
  if (source->isa == self && ks::asUnchecked<Dictionary>(source)->info == mapping->sourceDescription)
    sourceSlots = ov::valueSlots(ks::asUnchecked<Dictionary>(source));
  id* sourceKeys = ov::keySlots(mapping->sourceDescription);
  for (uint32_t i = 0; i < set->count; i++) {
    if (!offsets[i]) continue;
    uint32_t from = offsets[i] - 1;
    slots[i] = KSRetain(sourceSlots ? sourceSlots[from] : source->objectForKey(sourceKeys[from]));
  }
  return made;
}

id dictionaryWithObjectsForKeys(Class self, SEL cmd, KSArray* values, KSArray* keys) {
  uint32_t count = values->count();
  if (count != keys->count())
    ks::raise(KSInvalidArgumentException, "*** %s assumes # of objects (%d) same as # of keys (%d)", sel_getName(cmd),
              static_cast<int>(count), static_cast<int>(keys->count()));
  _OVMKKDInitializer* set = _OVMKKDInitializer::class_()->newWithKeyArray(keys);
  Dictionary* made = allocate(self, set, nullptr);
  set->release();
  for (uint32_t i = 0; i < count; i++) made->setObject_forKey(values->objectAtIndex(i), keys->objectAtIndex(i));
  return made->autorelease();
}

id initWithObjectsForKeysCount(Dictionary* self, SEL, const id* values, const id* keys, uint32_t count) {
  KSArray* keyArray = KSArray::class_()->arrayWithObjects_count(keys, count);
  _OVMKKDInitializer* set = _OVMKKDInitializer::class_()->newWithKeyArray(keyArray);
  Dictionary* made = allocate(self->isa, set, nullptr);
  set->release();
  for (uint32_t i = 0; i < count; i++) made->setObject_forKey(values[i], keys[i]);
  KSDeallocateObject(self);
  return made;
}

uint32_t count(Dictionary* self, SEL) {
  uint32_t filled = 0;
  id* slots = ov::valueSlots(self);
  uint32_t slotCount = self->info ? self->info->count : 0;
  for (uint32_t i = 0; i < slotCount; i++) filled += slots[i] != nil;
  return filled + (self->extras ? self->extras->count() : 0);
}

// A key of the set answers its slot, even empty: the overflow dictionary
// is never asked for it.
id objectForKey(Dictionary* self, SEL, id key) {
  uint32_t slot = ov::slotForKey(self->info, key);
  if (slot != KSNotFound) return ov::valueSlots(self)[slot];
  return self->extras ? self->extras->objectForKey(key) : nil;
}

void setObjectForKey(Dictionary* self, SEL, id object, id key) {
  uint32_t slot = ov::slotForKey(self->info, key);
  if (slot == KSNotFound) {
    extrasOf(self)->setObject_forKey(object, key);
    return;
  }
  id* slots = ov::valueSlots(self);
  if (slots[slot] != object) store(&slots[slot], object);
}

void removeObjectForKey(Dictionary* self, SEL, id key) {
  uint32_t slot = ov::slotForKey(self->info, key);
  if (slot != KSNotFound)
    store(&ov::valueSlots(self)[slot], nil);
  else
    self->extras->removeObjectForKey(key);
}

KSEnumerator* keyEnumerator(Dictionary* self, SEL) { return ov::keyEnumeratorOf(self); }

// The listings in keyEnumerator's order, read from the slots: the filled
// slots in key-set order, then the overflow dictionary's own listing. A
// row is read whole this way several times in a save, and the walk spares
// the enumerator and a look-up per key.
void getObjectsAndKeys(Dictionary* self, SEL, id* objects, id* keys) {
  id* slots = ov::valueSlots(self);
  id* names = self->info ? ov::keySlots(self->info) : nullptr;
  uint32_t filled = 0;
  for (uint32_t i = 0, n = self->info ? self->info->count : 0; i < n; i++) {
    if (!slots[i]) continue;
    if (objects) objects[filled] = slots[i];
    if (keys) keys[filled] = names[i];
    filled++;
  }
  if (self->extras && self->extras->count())
    self->extras->getObjects_andKeys(objects ? objects + filled : nullptr, keys ? keys + filled : nullptr);
}

void getKeys(Dictionary* self, SEL, id* keys) { getObjectsAndKeys(self, nullptr, nullptr, keys); }
void getObjects(Dictionary* self, SEL, id* objects) { getObjectsAndKeys(self, nullptr, objects, nullptr); }

// Between dictionaries on one key set the slots are copied directly; the
// other's overflow entries are copied too, as any other dictionary's
// entries would be.
void addEntriesFromDictionary(Dictionary* self, SEL, KSDictionary* other) {
  if (!other || other->isa != self->isa || ks::asUnchecked<Dictionary>(other)->info != self->info) {
    ks::sendSuper<void>(&_OVMutableKnownKeyDictionary::_obrt_class, self, sel<"addEntriesFromDictionary:">(), other);
    return;
  }
  auto* known = ks::asUnchecked<Dictionary>(other);
  id* mine = ov::valueSlots(self);
  id* theirs = ov::valueSlots(known);
  for (uint32_t i = 0, n = self->info ? self->info->count : 0; i < n; i++)
    if (theirs[i]) store(&mine[i], theirs[i]);
  if (known->extras && known->extras->count()) extrasOf(self)->addEntriesFromDictionary(known->extras);
}

BOOL containsObjectsNotIdenticalTo(Dictionary* self, SEL, id object) {
  id* slots = ov::valueSlots(self);
  for (uint32_t i = 0, n = self->info ? self->info->count : 0; i < n; i++)
    if (slots[i] && slots[i] != object) return YES;
  return NO;
}

_OVMKKDInitializer* ovMKKDInitializer(Dictionary* self, SEL) { return self->info; }

// Counted in the dictionary rather than the side table: a save hands each
// row and snapshot on several times.
constexpr auto kCount = &Dictionary::_refCount;
constexpr auto retain = ov::countedRetain<kCount>;
constexpr auto release = ov::countedRelease<kCount>;
constexpr auto retainCount = ov::countedRetainCount<kCount>;

void dealloc(Dictionary* self, SEL) {
  id* slots = ov::valueSlots(self);
  for (uint32_t i = 0, n = self->info ? self->info->count : 0; i < n; i++) KSRelease(slots[i]);
  KSRelease(self->info);
  KSRelease(self->extras);
  ks::sendSuper<void>(&_OVMutableKnownKeyDictionary::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(_OVMutableKnownKeyDictionary, KSMutableDictionary);
KS_REGISTER_CLASS(_OVMutableKnownKeyDictionary,
                  {
                      ks::method<initWithObjectsForKeysCount>("initWithObjects:forKeys:count:"),
                      ks::method<count>("count"),
                      ks::method<objectForKey>("objectForKey:"),
                      ks::method<setObjectForKey>("setObject:forKey:"),
                      ks::method<removeObjectForKey>("removeObjectForKey:"),
                      ks::method<keyEnumerator>("keyEnumerator"),
                      ks::method<getObjectsAndKeys>("getObjects:andKeys:"),
                      ks::method<getKeys>("getKeys:"),
                      ks::method<getObjects>("getObjects:"),
                      ks::method<addEntriesFromDictionary>("addEntriesFromDictionary:"),
                      ks::method<containsObjectsNotIdenticalTo>("containsObjectsNotIdenticalTo:"),
                      ks::method<ovMKKDInitializer>("ovMKKDInitializer"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                  },
                  {
                      ks::method<initializerFromKeyArray>("initializerFromKeyArray:"),
                      ks::method<newWithInitializerZone>("newWithInitializer:zone:"),
                      ks::method<newWithInitializer>("newWithInitializer:"),
                      ks::method<newWithInitializerObjects>("newWithInitializer:objects:zone:"),
                      ks::method<newWithObjectsArrayMapping>("newDictionaryWithObjects:arrayMapping:zone:"),
                      ks::method<newFromDictionarySubsetMapping>("newDictionaryFromDictionary:subsetMapping:zone:"),
                      ks::method<dictionaryWithObjectsForKeys>("dictionaryWithObjects:forKeys:"),
                  },
                  {ks::ivar<&_OVMutableKnownKeyDictionary::info>("info"),
                   ks::ivar<&_OVMutableKnownKeyDictionary::extras>("extras")});
