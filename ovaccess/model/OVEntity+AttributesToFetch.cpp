// The attributes an entity fetches for its objects and the ones it keeps in
// snapshots and saves, both sorted by name. Following a to-one path of
// several steps whose keys differ, or saving a flattened attribute, needs
// key values the entity's own attributes do not hold; the entity then adds
// hidden flattened attributes named "NeededByOVF<n>", unique within it,
// which anyAttributeNamed: finds but attributes does not list.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntityRows.h"

namespace {

using ks::sel;
using ks::str;

int compareNames(id a, id b, void*) {
  return ks::send<KSString*>(a, sel<"name">())->compare(ks::send<KSString*>(b, sel<"name">()));
}

// The collected attributes sorted by name, owned by the caller.
KSArray* sortedByName(KSDictionary* collected) {
  KSMutableArray* sorted = KSMutableArray::class_()->alloc()->initWithArray(collected->allValues());
  sorted->sortUsingFunction_context(compareNames, nullptr);
  return sorted;
}

void collect(KSMutableDictionary* into, KSArray* members, bool attributesOnly) {
  for (uint32_t i = 0, n = members ? members->count() : 0; i < n; ++i) {
    id member = members->objectAtIndex(i);
    if (attributesOnly && !ks::rootFace(member)->isKindOfClass(OVAttribute::class_())) continue;
    into->setObject_forKey(member, ks::as<OVAttribute>(member)->name());
  }
}

KSString* withoutLastStep(KSString* path) {
  KSArray* steps = path->componentsSeparatedByString(str<".">());
  return steps->subarrayWithRange(KSRange{0, steps->count() - 1})->componentsJoinedByString(str<".">());
}

// ---- Hidden attributes

OVAttribute* flattenAttribute(OVEntity* self, SEL, OVAttribute* attribute, KSString* path,
                              KSMutableDictionary* current) {
  KSString* name = nullptr;
  for (uint32_t n = 0;; ++n) {
    name = KSString::class_()->stringWithFormat(str<"NeededByOVF%d">(), n);
    if (!current->objectForKey(name) && !self->attributeNamed(name) && !self->relationshipNamed(name)) break;
  }
  // Made as the reader makes an attribute, then given its definition; the
  // entity is its owner but must not drop the caches this build fills.
  ov::QuietEntityEdits quiet(self);
  ov::SuppressedObserverNotification mute;
  KSMutableDictionary* plist = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  plist->setObject_forKey(name, str<"name">());
  OVAttribute* hidden =
      ks::as<OVAttribute>(OVAttribute::class_()->alloc()->initWithPropertyList_owner(plist, self)->autorelease());
  hidden->setDefinition(KSString::class_()->stringWithFormat(str<"%@.%@">(), path, attribute->name()));
  current->setObject_forKey(hidden, name);
  return hidden;
}

// A collected attribute that already carries the value of target along
// path: flattened to it, along exactly that path, and writable.
bool carriesAlong(KSDictionary* collected, OVAttribute* target, KSString* path) {
  KSArray* all = collected->allValues();
  for (uint32_t i = 0, n = all->count(); i < n; ++i) {
    OVAttribute* candidate = ks::as<OVAttribute>(all->objectAtIndex(i));
    if (!candidate->isFlattened() || candidate->targetAttribute() != target || candidate->isReadOnly()) continue;
    KSString* candidatePath = candidate->relationshipPath();
    if (candidatePath && candidatePath->isEqualToString(path)) return true;
  }
  return false;
}

void addAttributesForPath(OVEntity* self, SEL, KSString* path, KSMutableDictionary* collected) {
  KSArray* steps = path->componentsSeparatedByString(str<".">());
  if (steps->count() == 1 || self->_relationshipPathIsToMany(path) || self->_relationshipPathHasIdenticalKeys(path)) {
    OVRelationship* first = self->relationshipNamed(ks::as<KSString>(steps->objectAtIndex(0)));
    KSArray* joins = first ? first->joins() : nullptr;
    for (uint32_t i = 0, n = joins ? joins->count() : 0; i < n; ++i) {
      OVAttribute* source = ks::as<OVJoin>(joins->objectAtIndex(i))->sourceAttribute();
      if (source && !collected->objectForKey(source->name())) collected->setObject_forKey(source, source->name());
    }
    return;
  }
  OVRelationship* last = self->relationshipForPath(path);
  KSArray* joins = last ? last->joins() : nullptr;
  KSString* before = withoutLastStep(path);
  for (uint32_t i = 0, n = joins ? joins->count() : 0; i < n; ++i) {
    OVAttribute* source = ks::as<OVJoin>(joins->objectAtIndex(i))->sourceAttribute();
    if (source && !carriesAlong(collected, source, before))
      self->_flattenAttribute_relationshipPath_currentAttributes(source, before, collected);
  }
}

// The path a property is fetched along: a flattened property's definition
// path, a plain relationship's own name.
KSString* pathOf(OVEntity* self, KSString* name) {
  if (OVAttribute* attribute = self->anyAttributeNamed(name))
    return attribute->isFlattened() ? attribute->relationshipPath() : nullptr;
  OVRelationship* relationship = self->anyRelationshipNamed(name);
  if (!relationship) return nullptr;
  return relationship->isFlattened() ? relationship->relationshipPath() : relationship->name();
}

KSArray* buildAttributesToFetch(OVEntity* self) {
  KSMutableDictionary* collected = KSMutableDictionary::class_()->dictionaryWithCapacity(16);
  collect(collected, self->attributesUsedForLocking(), true);
  collect(collected, self->primaryKeyAttributes(), true);
  collect(collected, self->classProperties(), true);
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(8);
  KSArray* all = collected->allValues();
  for (uint32_t i = 0, n = all->count(); i < n; ++i) {
    OVAttribute* attribute = ks::as<OVAttribute>(all->objectAtIndex(i));
    if (attribute->isFlattened()) names->addObject(attribute->name());
  }
  KSArray* relationships = self->relationships();
  for (uint32_t i = 0, n = relationships ? relationships->count() : 0; i < n; ++i)
    names->addObject(ks::as<OVRelationship>(relationships->objectAtIndex(i))->name());
  // Sorted, so the hidden attributes get the same numbers on every build.
  KSArray* ordered = names->sortedArrayUsingSelector(sel<"compare:">());
  KSMutableSet* handled = KSMutableSet::class_()->setWithCapacity(ordered->count());
  for (uint32_t i = 0, n = ordered->count(); i < n; ++i) {
    KSString* path = pathOf(self, ks::as<KSString>(ordered->objectAtIndex(i)));
    if (!path || handled->containsObject(path)) continue;
    handled->addObject(path);
    self->_addAttributesToFetchForRelationshipPath_atts(path, collected);
  }
  return sortedByName(collected);
}

KSArray* attributesToFetch(OVEntity* self, SEL) {
  return ov::builtOnce(self->_attributesToFetch, [&] { return buildAttributesToFetch(self); });
}

KSArray* flattenedAttributes(OVEntity* self, SEL) {
  KSArray* fetched = self->_attributesToFetch_();
  KSMutableArray* flattened = nullptr;
  for (uint32_t i = fetched ? fetched->count() : 0; i-- > 0;) {
    OVAttribute* attribute = ks::as<OVAttribute>(fetched->objectAtIndex(i));
    if (!attribute->isFlattened()) continue;
    if (!flattened) flattened = KSMutableArray::class_()->arrayWithCapacity(4);
    flattened->addObject(attribute);
  }
  return flattened;
}

// ---- Attributes to save

KSString* dotted(KSString* path, KSString* name) {
  return KSString::class_()->stringWithFormat(str<"%@.%@">(), path, name);
}

// Adds the hidden key attributes of one flattened attribute's path; the
// snapshot key of each is the source key the attribute's key map pairs
// with that destination key.
void addKeysAlong(OVEntity* self, SEL cmd, OVAttribute* flattened, KSString* path, KSMutableDictionary* collected,
                  KSMutableDictionary* recorded, KSMutableDictionary* mapping) {
  OVRelationship* relationship = self->relationshipForPath(path);
  OVEntity* destination = relationship ? relationship->destinationEntity() : nullptr;
  KSArray* keys = destination ? destination->primaryKeyAttributes() : nullptr;
  if (!keys)
    ks::raise(KSInternalInconsistencyException, "%@: Entity named: %@ has no primary key specified",
              KSStringFromSelector(cmd), destination ? destination->name() : nullptr);
  KSDictionary* keyMap = flattened->_sourceToDestinationKeyMap_();
  KSArray* sourceKeys = keyMap ? ks::as<KSArray>(keyMap->objectForKey(str<"sourceKeys">())) : nullptr;
  KSArray* destinationKeys = keyMap ? ks::as<KSArray>(keyMap->objectForKey(str<"destinationKeys">())) : nullptr;
  for (uint32_t i = keys->count(); i-- > 0;) {
    OVAttribute* key = ks::as<OVAttribute>(keys->objectAtIndex(i));
    KSString* recordedName = dotted(path, key->name());
    if (recorded->objectForKey(recordedName)) continue;
    OVAttribute* hidden = self->_flattenAttribute_relationshipPath_currentAttributes(key, path, collected);
    recorded->setObject_forKey(hidden, recordedName);
    uint32_t at = destinationKeys ? destinationKeys->indexOfObject(key->name()) : KSNotFound;
    if (at != KSNotFound && sourceKeys && at < sourceKeys->count())
      mapping->setObject_forKey(sourceKeys->objectAtIndex(at), hidden->name());
  }
}

KSArray* attributesToSave(OVEntity* self, SEL cmd) {
  if (KSArray* known = __atomic_load_n(&self->_attributesToSave, __ATOMIC_ACQUIRE)) return known;
  ov::HeldLazyLoadingLock hold;
  if (self->_attributesToSave) return self->_attributesToSave;
  KSArray* fetched = self->_attributesToFetch_();
  uint32_t n = fetched ? fetched->count() : 0;
  KSMutableDictionary* collected = KSMutableDictionary::class_()->dictionaryWithCapacity(n + 4);
  KSMutableDictionary* recorded = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  collect(collected, fetched, false);
  for (uint32_t i = 0; i < n; ++i) {
    OVAttribute* attribute = ks::as<OVAttribute>(fetched->objectAtIndex(i));
    if (attribute->isFlattened())
      recorded->setObject_forKey(attribute, dotted(attribute->relationshipPath(), attribute->targetAttribute()->name()));
  }
  KSMutableDictionary* mapping = KSMutableDictionary::class_()->alloc()->initWithCapacity(2);
  try {
    KSMutableSet* handled = KSMutableSet::class_()->setWithCapacity(4);
    for (uint32_t i = 0; i < n; ++i) {
      OVAttribute* attribute = ks::as<OVAttribute>(fetched->objectAtIndex(i));
      if (!attribute->isFlattened()) continue;
      KSString* path = attribute->relationshipPath();
      if (handled->containsObject(path)) continue;
      handled->addObject(path);
      addKeysAlong(self, cmd, attribute, path, collected, recorded, mapping);
    }
  } catch (...) {
    mapping->release();
    throw;
  }
  ov::replaceOwned(self->_flattenedAttNameToSnapshotKeyMapping, mapping);
  __atomic_store_n(&self->_attributesToSave, sortedByName(collected), __ATOMIC_RELEASE);
  return self->_attributesToSave;
}

KSDictionary* flattenedAttNameToSnapshotKeyMapping(OVEntity* self, SEL) {
  self->_attributesToSave_();
  KSMutableDictionary* mapping = self->_flattenedAttNameToSnapshotKeyMapping;
  return mapping && mapping->count() ? mapping : nullptr;
}

KSString* snapshotKeyForAttributeName(OVEntity* self, SEL, KSString* name) {
  KSDictionary* mapping = self->_flattenedAttNameToSnapshotKeyMapping_();
  KSString* key = mapping ? ks::as<KSString>(mapping->objectForKey(name)) : nullptr;
  return key ? key : name;
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, AttributesToFetch,
                     {
                         ks::method<attributesToFetch>("attributesToFetch"),
                         ks::method<attributesToFetch>("_attributesToFetch"),
                         ks::method<flattenedAttributes>("flattenedAttributes"),
                         ks::method<attributesToSave>("_attributesToSave"),
                         ks::method<flattenedAttNameToSnapshotKeyMapping>("_flattenedAttNameToSnapshotKeyMapping"),
                         ks::method<snapshotKeyForAttributeName>("snapshotKeyForAttributeName:"),
                         ks::method<addAttributesForPath>("_addAttributesToFetchForRelationshipPath:atts:"),
                         ks::method<flattenAttribute>("_flattenAttribute:relationshipPath:currentAttributes:"),
                     });
