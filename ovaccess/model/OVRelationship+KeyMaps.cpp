// The relationship's part in fetching: which source keys feed which
// destination keys (the key map, computed by the entity along the
// relationship path), the qualifier that selects the destination rows of a
// source snapshot, and the foreign key of a source row. The key map and the
// foreign-key mapping are built once under the lazy-loading lock, with a
// second look inside it, and dropped whenever the joins or the definition change.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovaccess/model/_OVRelationshipSupport.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVMKKDSubsetMapping.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace ov {

KSMutableDictionary* primaryKeyFromSnapshot(KSDictionary* keyMap, KSDictionary* snapshot) {
  KSArray* sources = keyMap ? ks::as<KSArray>(keyMap->objectForKey(ks::str<"sourceKeys">())) : nullptr;
  KSArray* targets = keyMap ? ks::as<KSArray>(keyMap->objectForKey(ks::str<"destinationKeys">())) : nullptr;
  uint32_t n = sources ? sources->count() : 0;
  KSMutableDictionary* key = KSMutableDictionary::class_()->dictionaryWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i)
    if (id value = snapshot ? snapshot->objectForKey(sources->objectAtIndex(i)) : nullptr)
      key->setObject_forKey(value, targets->objectAtIndex(i));
  return key;
}

KSDictionary* keyMapOfEntity(OVEntity* entity, const char* operation, KSString* path) {
  // The entity's row machinery answers these; sent by name, it is built beside this file.
  return ks::send<KSDictionary*>(entity, sel_registerName(operation), path);
}

}  // namespace ov

namespace {

using ks::sel;
using ks::str;

KSDictionary* keyMap(OVRelationship* self, SEL) {
  KSDictionary* map = __atomic_load_n(&self->_sourceToDestinationKeyMap, __ATOMIC_ACQUIRE);
  if (map) return map;
  ov::HeldLazyLoadingLock hold;
  if ((map = self->_sourceToDestinationKeyMap)) return map;
  map = ov::keyMapOfEntity(self->_entity, "_keyMapForRelationshipPath:", self->relationshipPath());
  if (map) map->retain();
  __atomic_store_n(&self->_sourceToDestinationKeyMap, map, __ATOMIC_RELEASE);
  return map;
}

void setKeyMap(OVRelationship* self, SEL, KSDictionary* map) {
  ov::HeldLazyLoadingLock hold;
  ov::replaceOwned(self->_sourceToDestinationKeyMap, map ? map->retain() : nullptr);
}

KSArray* keyList(KSDictionary* map, KSString* key) { return map ? ks::as<KSArray>(map->objectForKey(key)) : nullptr; }

// The snapshot's value for the source key paired with destination name.
id valueForDestinationKey(KSDictionary* map, KSDictionary* snapshot, KSString* name) {
  KSArray* targets = keyList(map, str<"destinationKeys">());
  uint32_t at = targets ? targets->indexOfObject(name) : KSNotFound;
  if (at == KSNotFound) return nullptr;
  return snapshot->objectForKey(keyList(map, str<"sourceKeys">())->objectAtIndex(at));
}

OVQualifier* qualifierForDBSnapshot(OVRelationship* self, SEL, KSDictionary* snapshot) {
  KSArray* components = ov::relationshipComponents(self);
  bool throughInverse = components && self->isToMany();
  KSArray* joins = throughInverse ? self->firstRelationship()->joins() : self->lastRelationship()->joins();
  KSString* inversePath = throughInverse ? self->anyInverseRelationship()->relationshipPath() : nullptr;
  KSDictionary* map = throughInverse ? nullptr : self->_sourceToDestinationKeyMap_();
  uint32_t n = joins ? joins->count() : 0;
  KSMutableArray* parts = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    OVJoin* join = ks::as<OVJoin>(joins->objectAtIndex(i));
    KSString* key;
    id value;
    if (throughInverse) {
      KSString* source = join->sourceAttribute()->name();
      key = KSString::class_()->stringWithFormat(str<"%@.%@">(), inversePath, source);
      value = snapshot ? snapshot->objectForKey(source) : nullptr;
    } else {
      key = join->destinationAttribute()->name();
      value = snapshot ? valueForDestinationKey(map, snapshot, key) : nullptr;
    }
    if (!value) continue;
    OVKeyValueQualifier* q = OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
        key, sel<"isEqualTo:">(), value);
    parts->addObject(q);
    q->release();
  }
  if (!parts->count()) return nullptr;
  if (parts->count() == 1) return ks::as<OVQualifier>(parts->objectAtIndex(0));
  return OVAndQualifier::class_()->alloc()->initWithQualifierArray(parts)->autorelease();
}

OVQualifier* qualifierWithSourceRow(OVRelationship* self, SEL, KSDictionary* row) {
  OVQualifier* joined = self->qualifierForDBSnapshot(row);
  OVQualifier* auxiliary = self->_qualifier;
  if (!auxiliary) return joined;
  // A row without join values restricts nothing; the auxiliary qualifier
  // still applies.
  if (!joined) return auxiliary;
  return OVAndQualifier::class_()->alloc()->initWithQualifiers(joined, auxiliary)->autorelease();
}

OVQualifier* qualifierOmittingAuxiliary(OVRelationship* self, SEL, KSDictionary* row) {
  return self->qualifierForDBSnapshot(row);
}

KSMutableDictionary* primaryKeyForTargetRow(OVRelationship* self, SEL, KSDictionary* snapshot) {
  return ov::primaryKeyFromSnapshot(self->_sourceToDestinationKeyMap_(), snapshot);
}

// ---- Foreign keys

_OVMKKDSubsetMapping* foreignKeyMapping(OVRelationship* self, SEL) {
  _OVMKKDSubsetMapping* mapping = __atomic_load_n(&self->_sourceRowToForeignKeyMapping, __ATOMIC_ACQUIRE);
  if (mapping) return mapping;
  ov::HeldLazyLoadingLock hold;
  if ((mapping = self->_sourceRowToForeignKeyMapping)) return mapping;
  KSDictionary* map = self->_sourceToDestinationKeyMap_();
  OVEntity* destination = self->destinationEntity();
  auto target = ks::send<_OVMKKDInitializer*>(destination, sel<"_primaryKeyDictionaryInitializer">());
  auto source = ks::send<_OVMKKDInitializer*>(self->_entity, sel<"_adaptorDictionaryInitializer">());
  mapping = target ? target->subsetMappingForSourceDictionaryInitializer_sourceKeys_destinationKeys(
                         source, keyList(map, str<"sourceKeys">()), keyList(map, str<"destinationKeys">()))
                   : nullptr;
  if (!mapping)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"Unable to map destination %@ for relationship %@ in entity %@.  To one "
                                            "relationships must be joined on the primary key of the destination.">(),
                                        destination ? destination->name() : nullptr, self->_name,
                                        self->_entity ? self->_entity->name() : nullptr);
  mapping->retain();
  __atomic_store_n(&self->_sourceRowToForeignKeyMapping, mapping, __ATOMIC_RELEASE);
  return mapping;
}

KSDictionary* foreignKeyForSourceRow(OVRelationship* self, SEL, KSDictionary* row) {
  _OVMKKDSubsetMapping* mapping = self->_sourceRowToForeignKeyMapping_();
  return _OVMutableKnownKeyDictionary::class_()
      ->newDictionaryFromDictionary_subsetMapping_zone(row, mapping, row ? row->zone() : nullptr)
      ->autorelease();
}

// ---- The halves of a to-many-to-one relationship

// The position of the first to-many component, or -1.
int64_t firstToMany(KSArray* components) {
  for (uint32_t i = 0, n = components ? components->count() : 0; i < n; ++i)
    if (ks::send<BOOL>(components->objectAtIndex(i), sel<"isToMany">())) return i;
  return -1;
}

KSString* pathOf(KSArray* components, uint32_t from, uint32_t to) {
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(to - from);
  for (uint32_t i = from; i < to; ++i) names->addObject(ks::send<KSString*>(components->objectAtIndex(i), sel<"name">()));
  return names->componentsJoinedByString(str<".">());
}

KSDictionary* leftSideKeyMap(OVRelationship* self, SEL) {
  if (!self->isToManyToOne()) return nullptr;
  KSArray* components = ov::relationshipComponents(self);
  uint32_t turn = static_cast<uint32_t>(firstToMany(components));
  return ov::keyMapOfEntity(self->_entity, "_keyMapForIdenticalKeyRelationshipPath:", pathOf(components, 0, turn + 1));
}

KSDictionary* rightSideKeyMap(OVRelationship* self, SEL) {
  if (!self->isToManyToOne()) return nullptr;
  KSArray* components = ov::relationshipComponents(self);
  uint32_t turn = static_cast<uint32_t>(firstToMany(components));
  OVEntity* middle = ks::send<OVEntity*>(components->objectAtIndex(turn), sel<"destinationEntity">());
  return ov::keyMapOfEntity(middle, "_keyMapForIdenticalKeyRelationshipPath:",
                            pathOf(components, turn + 1, components->count()));
}

OVRelationship* substitutionRelationshipForRow(OVRelationship* self, SEL, KSDictionary* row) {
  id delegate = ov::modelGroupDelegate(ov::modelGroupOfEntity(self->_entity));
  SEL ask = sel<"entity:relationshipForRow:relationship:">();
  if (delegate && ks::rootFace(delegate)->respondsToSelector(ask))
    return ks::send<OVRelationship*>(delegate, ask, self->_entity, row, self);
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(OVRelationship, KeyMaps,
                     {
                         ks::method<keyMap>("_sourceToDestinationKeyMap"),
                         ks::method<setKeyMap>("_setSourceToDestinationKeyMap:"),
                         ks::method<qualifierForDBSnapshot>("qualifierForDBSnapshot:"),
                         ks::method<qualifierWithSourceRow>("qualifierWithSourceRow:"),
                         ks::method<qualifierOmittingAuxiliary>("qualifierOmittingAuxiliaryQualifierWithSourceRow:"),
                         ks::method<primaryKeyForTargetRow>("primaryKeyForTargetRowFromSourceDBSnapshot:"),
                         ks::method<foreignKeyMapping>("_sourceRowToForeignKeyMapping"),
                         ks::method<foreignKeyForSourceRow>("_foreignKeyForSourceRow:"),
                         ks::method<leftSideKeyMap>("_leftSideKeyMap"),
                         ks::method<rightSideKeyMap>("_rightSideKeyMap"),
                         ks::method<substitutionRelationshipForRow>("_substitutionRelationshipForRow:"),
                     });
