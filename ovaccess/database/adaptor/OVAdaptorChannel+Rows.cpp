// Row dictionaries of OVAdaptorChannel: every fetched row is built here from
// a C array of values. The entity's standard fetch list (the list itself or
// a list of the same attribute objects in the same order) and the channel's
// last raw list are recognised by identity, so their rows share one key set
// and are filled without hashing; any other list is built key by key. The
// channel keeps the entity, fetch list and key set of its last such row, so
// the next rows skip asking the entity for them while it holds them still.
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

void setRawDictionaryInitializer(OVAdaptorChannel* self, SEL, KSArray* attributes) {
  if (attributes == self->_rawAttributesCache) return;
  KSRetain(attributes);
  KSRelease(self->_rawAttributesCache);
  self->_rawAttributesCache = attributes;
  KSRelease(self->_rawDictionaryInitializer);
  self->_rawDictionaryInitializer = nil;
  if (!attributes) return;
  uint32_t n = attributes->count();
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; i++) names->addObject(ks::as<OVAttribute>(attributes->objectAtIndex(i))->name());
  self->_rawDictionaryInitializer = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(names);
}

// Whether list holds the very attributes of fetched, in its order: a
// database channel hands the adaptor its own copy of the entity's list.
// Asked for every row: two concrete arrays are compared in place.
bool sameMembers(KSArray* list, KSArray* fetched, uint32_t n) {
  if (!fetched) return false;
  if (ks::isConcreteArray(list) && ks::isConcreteArray(fetched))
    return ks::concreteCount(fetched) == n &&
           std::memcmp(ks::concreteArray(list)->_items, ks::concreteArray(fetched)->_items, n * sizeof(id)) == 0;
  if (fetched->count() != n) return false;
  for (uint32_t i = 0; i < n; i++)
    if (list->objectAtIndex(i) != fetched->objectAtIndex(i)) return false;
  return true;
}

// Whether the entity kept by the last row still holds the fetch list and
// key set kept with it. Every edit of an entity drops both of its caches,
// and the kept ones stay alive, so no later list or key set can come to
// the same address: the same objects mean the same keys.
bool keptFetchListHeld(OVAdaptorChannel* self) {
  OVEntity* entity = self->_rowEntity;
  return entity && __atomic_load_n(&entity->_attributesToFetch, __ATOMIC_ACQUIRE) == self->_rowFetchList &&
         __atomic_load_n(&entity->_adaptorDictionaryInitializer, __ATOMIC_ACQUIRE) == ks::toId(self->_rowInitializer);
}

void keepFetchList(OVAdaptorChannel* self, OVEntity* entity, KSArray* fetched, _OVMKKDInitializer* initializer) {
  KSRetain(entity);
  KSRetain(fetched);
  KSRetain(initializer);
  KSRelease(self->_rowEntity);
  KSRelease(self->_rowFetchList);
  KSRelease(self->_rowInitializer);
  self->_rowEntity = entity;
  self->_rowFetchList = fetched;
  self->_rowInitializer = initializer;
}

KSMutableDictionary* dictionaryWithObjects(OVAdaptorChannel* self, SEL, const id* values, KSArray* attributes,
                                           KSZone* zone) {
  auto known = _OVMutableKnownKeyDictionary::class_();
  uint32_t n = attributes->count();
  // The rows of one fetch, and of the fetches after it, until the entity
  // changes: an attribute of the kept list belongs to the kept entity.
  if (keptFetchListHeld(self) &&
      (attributes == self->_rowFetchList || sameMembers(attributes, self->_rowFetchList, n)))
    return known->newWithInitializer_objects_zone(self->_rowInitializer, values, zone)->autorelease();
  OVAttribute* first = n ? ks::as<OVAttribute>(attributes->objectAtIndex(0)) : nil;
  OVEntity* entity = first->entity();
  KSArray* fetched = entity ? entity->_attributesToFetch_() : nullptr;
  if (entity && (attributes == fetched || sameMembers(attributes, fetched, n))) {
    _OVMKKDInitializer* initializer = entity->_adaptorDictionaryInitializer_();
    keepFetchList(self, entity, fetched, initializer);
    return known->newWithInitializer_objects_zone(initializer, values, zone)->autorelease();
  }
  if (attributes == self->_rawAttributesCache && self->_rawDictionaryInitializer)
    return known->newWithInitializer_objects_zone(self->_rawDictionaryInitializer, values, zone)->autorelease();
  KSMutableDictionary* row;
  KSArray* entityAttributes = entity->attributes();
  if (entity && entityAttributes->count() && ks::toId(first) == entityAttributes->objectAtIndex(0))
    row = known->newWithInitializer_zone(entity->_adaptorDictionaryInitializer_(), zone);
  else
    row = KSMutableDictionary::class_()->allocWithZone(zone)->initWithCapacity(n);
  for (uint32_t i = 0; i < n; i++)
    if (values[i]) row->setObject_forKey(values[i], ks::as<OVAttribute>(attributes->objectAtIndex(i))->name());
  return row->autorelease();
}

}  // namespace

KS_REGISTER_CATEGORY(OVAdaptorChannel, OVRows,
                     {
                         ks::method<setRawDictionaryInitializer>("_setRawDictionaryInitializerForAttributes:"),
                         ks::method<dictionaryWithObjects>("dictionaryWithObjects:forAttributes:zone:"),
                     });
