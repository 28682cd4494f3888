// The layouts of rows and snapshots: snapshot keys (the names of the
// attributes to fetch, last first), the lists of class properties by kind,
// and the known-key dictionary key sets with the mapping that copies an
// adaptor row into a snapshot. Each cache is made once under the
// lazy-loading lock and never changes until _setIsEdited drops it.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntityRows.h"
#include "ovcontrol/_OVMKKDSubsetMapping.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

using ks::sel;

KSArray* owned(KSArray* array) { return array ? ks::as<KSArray>(ks::rootFace(array)->retain()) : nullptr; }
KSArray* nilWhenEmpty(KSArray* array) { return array && array->count() ? array : nullptr; }
bool isAttribute(id property) { return ks::rootFace(property)->isKindOfClass(OVAttribute::class_()); }
bool isRelationship(id property) { return ks::rootFace(property)->isKindOfClass(OVRelationship::class_()); }

// ---- Snapshot keys

KSArray* dbSnapshotKeys(OVEntity* self, SEL) {
  return ov::builtOnce(self->_dbSnapshotKeys, [&] { return owned(ov::reversedNamesOf(self->_attributesToFetch_())); });
}

KSArray* writableDBSnapshotKeys(OVEntity* self, SEL) {
  if (self->isReadOnly()) return nullptr;
  KSArray* fetched = self->_attributesToFetch_();
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(fetched ? fetched->count() : 0);
  for (uint32_t i = fetched ? fetched->count() : 0; i-- > 0;) {
    OVAttribute* attribute = ks::as<OVAttribute>(fetched->objectAtIndex(i));
    if (!attribute->isReadOnly()) names->addObject(attribute->name());
  }
  return nilWhenEmpty(names);
}

KSArray* rootAttributesUsedForLocking(OVEntity* self, SEL) {
  KSArray* locking = self->attributesUsedForLocking();
  KSMutableArray* roots = KSMutableArray::class_()->arrayWithCapacity(locking ? locking->count() : 0);
  for (uint32_t i = locking ? locking->count() : 0; i-- > 0;) {
    OVAttribute* attribute = ks::as<OVAttribute>(locking->objectAtIndex(i));
    if (!attribute->isDerived()) roots->addObject(attribute);
  }
  return roots;
}

// ---- Class properties by kind, each from the last to the first

KSArray* classPropertyAttributes(OVEntity* self, SEL) {
  KSArray* properties = self->classProperties();
  KSMutableArray* attributes = KSMutableArray::class_()->arrayWithCapacity(properties ? properties->count() : 0);
  for (uint32_t i = properties ? properties->count() : 0; i-- > 0;)
    if (isAttribute(properties->objectAtIndex(i))) attributes->addObject(properties->objectAtIndex(i));
  return nilWhenEmpty(attributes);
}

// Kept until the entity is edited: the fetch asks for it once per object.
KSArray* classPropertyAttributeNames(OVEntity* self, SEL) {
  return ov::builtOnce(self->_classPropertyAttributeNames, [&] {
    KSArray* attributes = self->_classPropertyAttributes();
    KSMutableArray* names = KSMutableArray::class_()->alloc()->initWithCapacity(attributes ? attributes->count() : 0);
    for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; ++i)
      names->addObject(ks::as<OVAttribute>(attributes->objectAtIndex(i))->name());
    return names;
  });
}

KSArray* relationshipNamesOfKind(OVEntity* self, bool toMany) {
  KSArray* properties = self->classProperties();
  KSMutableArray* names = KSMutableArray::class_()->alloc()->initWithCapacity(properties ? properties->count() : 0);
  for (uint32_t i = properties ? properties->count() : 0; i-- > 0;) {
    id property = properties->objectAtIndex(i);
    if (!isRelationship(property)) continue;
    OVRelationship* relationship = ks::as<OVRelationship>(property);
    if (bool(relationship->isToMany()) == toMany) names->addObject(relationship->name());
  }
  return names;
}

KSArray* classPropertyToOneRelationshipNames(OVEntity* self, SEL) {
  return ov::builtOnce(self->_classPropertyToOneRelationshipNames, [&] { return relationshipNamesOfKind(self, false); });
}

KSArray* classPropertyToManyRelationshipNames(OVEntity* self, SEL) {
  return ov::builtOnce(self->_classPropertyToManyRelationshipNames, [&] { return relationshipNamesOfKind(self, true); });
}

KSMutableArray* propertyNames(OVEntity* self, SEL) {
  KSArray* lists[] = {self->attributes(), self->relationships()};
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(0);
  for (KSArray* list : lists)
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n; ++i)
      names->addObject(ks::send<KSString*>(list->objectAtIndex(i), sel<"name">()));
  return names;
}

BOOL hasReadOnlyAttributes(OVEntity* self, SEL) {
  KSArray* attributes = self->attributes();
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; ++i)
    if (ks::as<OVAttribute>(attributes->objectAtIndex(i))->isReadOnly()) return YES;
  return NO;
}

uint32_t numberOfRelationships(OVEntity* self, SEL) {
  KSArray* relationships = self->relationships();
  return relationships ? relationships->count() : 0;
}

// ---- Key sets

_OVMKKDInitializer* keySetOf(KSArray* keys) {
  return _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(
      keys ? keys : KSArray::class_()->array());
}

id propertyDictionaryInitializer(OVEntity* self, SEL) {
  return ov::builtOnce(self->_propertyDictionaryInitializer, [&] { return id(keySetOf(self->classPropertyNames())); });
}

id primaryKeyDictionaryInitializer(OVEntity* self, SEL) {
  return ov::builtOnce(self->_primaryKeyDictionaryInitializer,
                       [&] { return id(keySetOf(self->primaryKeyAttributeNames())); });
}

id snapshotDictionaryInitializer(OVEntity* self, SEL) {
  return ov::builtOnce(self->_snapshotDictionaryInitializer, [&] { return id(keySetOf(self->dbSnapshotKeys())); });
}

id adaptorDictionaryInitializer(OVEntity* self, SEL) {
  return ov::builtOnce(self->_adaptorDictionaryInitializer, [&] {
    KSArray* fetched = self->_attributesToFetch_();
    KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(fetched ? fetched->count() : 0);
    for (uint32_t i = 0, n = fetched ? fetched->count() : 0; i < n; ++i)
      names->addObject(ks::as<OVAttribute>(fetched->objectAtIndex(i))->name());
    return id(keySetOf(names));
  });
}

id snapshotToAdaptorRowSubsetMapping(OVEntity* self, SEL) {
  return ov::builtOnce(self->_snapshotToAdaptorRowSubsetMapping, [&] {
    auto* snapshot = ks::as<_OVMKKDInitializer>(self->_snapshotDictionaryInitializer_());
    auto* adaptor = ks::as<_OVMKKDInitializer>(self->_adaptorDictionaryInitializer_());
    return ks::rootFace(snapshot->subsetMappingForSourceDictionaryInitializer(adaptor))->retain();
  });
}

KSMutableDictionary* newDictionaryOn(id keySet) {
  return ks::as<KSMutableDictionary>(ks::rootFace(_OVMutableKnownKeyDictionary::class_()->newWithInitializer(
                                                      ks::as<_OVMKKDInitializer>(keySet)))
                                         ->autorelease());
}

KSMutableDictionary* dictionaryForProperties(OVEntity* self, SEL) {
  return newDictionaryOn(self->_propertyDictionaryInitializer_());
}

KSMutableDictionary* dictionaryForPrimaryKey(OVEntity* self, SEL) {
  return newDictionaryOn(self->_primaryKeyDictionaryInitializer_());
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, SnapshotKeys,
                     {
                         ks::method<dbSnapshotKeys>("dbSnapshotKeys"),
                         ks::method<writableDBSnapshotKeys>("writableDBSnapshotKeys"),
                         ks::method<rootAttributesUsedForLocking>("rootAttributesUsedForLocking"),
                         ks::method<classPropertyAttributes>("_classPropertyAttributes"),
                         ks::method<classPropertyAttributeNames>("classPropertyAttributeNames"),
                         ks::method<classPropertyToOneRelationshipNames>("classPropertyToOneRelationshipNames"),
                         ks::method<classPropertyToManyRelationshipNames>("classPropertyToManyRelationshipNames"),
                         ks::method<propertyNames>("_propertyNames"),
                         ks::method<hasReadOnlyAttributes>("_hasReadOnlyAttributes"),
                         ks::method<numberOfRelationships>("_numberOfRelationships"),
                         ks::method<propertyDictionaryInitializer>("_propertyDictionaryInitializer"),
                         ks::method<primaryKeyDictionaryInitializer>("_primaryKeyDictionaryInitializer"),
                         ks::method<snapshotDictionaryInitializer>("_snapshotDictionaryInitializer"),
                         ks::method<adaptorDictionaryInitializer>("_adaptorDictionaryInitializer"),
                         ks::method<snapshotToAdaptorRowSubsetMapping>("_snapshotToAdaptorRowSubsetMapping"),
                         ks::method<dictionaryForProperties>("_dictionaryForProperties"),
                         ks::method<dictionaryForPrimaryKey>("_dictionaryForPrimaryKey"),
                     });
