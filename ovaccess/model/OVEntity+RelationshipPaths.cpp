// Relationship paths (names joined by ".") walked from an entity: the
// relationship or attribute at the end of a path, whether a path is to-many
// or keeps identical keys, its inverse, and the key maps that say which
// source-row value supplies which destination key. A key map holds
// "sourceKeys" and "destinationKeys", two name lists of equal length whose
// elements at one position belong together.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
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

KSArray* componentsOf(KSString* path) { return path->componentsSeparatedByString(str<".">()); }

OVRelationship* relationshipForPath(OVEntity* self, SEL, KSString* path) {
  if (!path) return nullptr;
  KSArray* steps = componentsOf(path);
  OVEntity* entity = self;
  OVRelationship* relationship = nullptr;
  for (uint32_t i = 0, n = steps->count(); i < n; ++i) {
    if (!entity) return nullptr;
    relationship = entity->anyRelationshipNamed(ks::as<KSString>(steps->objectAtIndex(i)));
    if (!relationship) return nullptr;
    entity = relationship->destinationEntity();
  }
  return relationship;
}

OVAttribute* attributeForPath(OVEntity* self, SEL, KSString* path) {
  if (!path) return nullptr;
  KSArray* steps = componentsOf(path);
  uint32_t n = steps->count();
  OVEntity* entity = self;
  for (uint32_t i = 0; i + 1 < n && entity; ++i) {
    OVRelationship* relationship = entity->anyRelationshipNamed(ks::as<KSString>(steps->objectAtIndex(i)));
    entity = relationship ? relationship->destinationEntity() : nullptr;
  }
  return entity ? entity->anyAttributeNamed(ks::as<KSString>(steps->lastObject())) : nullptr;
}

BOOL relationshipPathIsToMany(OVEntity* self, SEL, KSString* path) {
  KSArray* steps = componentsOf(path);
  OVEntity* entity = self;
  for (uint32_t i = 0, n = steps->count(); i < n && entity; ++i) {
    OVRelationship* relationship = entity->relationshipNamed(ks::as<KSString>(steps->objectAtIndex(i)));
    if (!relationship) return NO;
    if (relationship->isToMany()) return YES;
    entity = relationship->destinationEntity();
  }
  return NO;
}

// The same attributes by identity, nil counting as empty.
bool sameAttributes(KSArray* a, KSArray* b) {
  if (!a || !b) return (a ? a->count() : 0) == (b ? b->count() : 0);
  return a->_containsIdenticalObjectsInArray(b);
}

BOOL relationshipPathHasIdenticalKeys(OVEntity* self, SEL, KSString* path) {
  KSArray* steps = componentsOf(path);
  OVEntity* entity = self;
  OVRelationship* previous = nullptr;
  for (uint32_t i = 0, n = steps->count(); i < n; ++i) {
    OVRelationship* relationship =
        entity ? entity->anyRelationshipNamed(ks::as<KSString>(steps->objectAtIndex(i))) : nullptr;
    if (!relationship) return NO;
    if (previous && !sameAttributes(relationship->sourceAttributes(), previous->destinationAttributes())) return NO;
    previous = relationship;
    entity = relationship->destinationEntity();
  }
  return YES;
}

KSString* inverseRelationshipPathForPath(OVEntity* self, SEL, KSString* path) {
  KSArray* steps = componentsOf(path);
  OVEntity* entity = self;
  KSString* inverse = nullptr;
  for (uint32_t i = 0, n = steps->count(); i < n && entity; ++i) {
    OVRelationship* relationship = entity->anyRelationshipNamed(ks::as<KSString>(steps->objectAtIndex(i)));
    if (!relationship) break;
    KSString* name = relationship->anyInverseRelationship() ? relationship->anyInverseRelationship()->name() : nullptr;
    inverse = inverse ? KSString::class_()->stringWithFormat(str<"%@.%@">(), name, inverse) : name;
    entity = relationship->destinationEntity();
  }
  return inverse;
}

// ---- Key maps

KSDictionary* keyMapOf(KSArray* sourceKeys, KSArray* destinationKeys) {
  KSMutableDictionary* map = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
  map->setObject_forKey(sourceKeys, str<"sourceKeys">());
  map->setObject_forKey(destinationKeys, str<"destinationKeys">());
  return map;
}

OVAttribute* mapAttributeAlongPath(OVEntity* self, SEL cmd, OVAttribute* attribute, KSString* path) {
  KSArray* steps = componentsOf(path);
  OVEntity* entity = self;
  OVAttribute* current = attribute;
  for (uint32_t i = 0, n = steps->count(); i < n; ++i) {
    OVRelationship* relationship =
        entity ? entity->relationshipNamed(ks::as<KSString>(steps->objectAtIndex(i))) : nullptr;
    KSArray* sources = relationship ? relationship->sourceAttributes() : nullptr;
    uint32_t at = sources ? sources->indexOfObjectIdenticalTo(current) : KSNotFound;
    if (at == KSNotFound)
      ks::raise(KSInternalInconsistencyException,
                "%s: Entity '%s' is unable to map attribute '%s' along relationship path: %@\n", sel_getName(cmd),
                self->_name ? self->_name->UTF8String() : "", current->name() ? current->name()->UTF8String() : "",
                path);
    current = ks::as<OVAttribute>(relationship->destinationAttributes()->objectAtIndex(at));
    entity = relationship->destinationEntity();
  }
  return current;
}

KSDictionary* keyMapForIdenticalKeyPath(OVEntity* self, SEL, KSString* path) {
  OVRelationship* first = self->relationshipNamed(ks::as<KSString>(componentsOf(path)->objectAtIndex(0)));
  KSArray* joins = first ? first->joins() : nullptr;
  KSMutableArray* sources = KSMutableArray::class_()->arrayWithCapacity(joins ? joins->count() : 0);
  KSMutableArray* destinations = KSMutableArray::class_()->arrayWithCapacity(joins ? joins->count() : 0);
  for (uint32_t i = joins ? joins->count() : 0; i-- > 0;) {
    OVAttribute* source = ks::as<OVJoin>(joins->objectAtIndex(i))->sourceAttribute();
    sources->addObject(source->name());
    destinations->addObject(self->_mapAttribute_toDestinationAttributeInLastComponentOfRelationshipPath(source, path)->name());
  }
  return keyMapOf(sources, destinations);
}

KSDictionary* keyMapForPath(OVEntity* self, SEL cmd, KSString* path) {
  KSArray* steps = componentsOf(path);
  if (steps->count() < 2) {
    OVRelationship* relationship = self->anyRelationshipNamed(path);
    KSArray* joins = relationship ? relationship->joins() : nullptr;
    KSMutableArray* sources = KSMutableArray::class_()->arrayWithCapacity(joins ? joins->count() : 0);
    KSMutableArray* destinations = KSMutableArray::class_()->arrayWithCapacity(joins ? joins->count() : 0);
    for (uint32_t i = joins ? joins->count() : 0; i-- > 0;) {
      OVJoin* join = ks::as<OVJoin>(joins->objectAtIndex(i));
      sources->addObject(join->sourceAttribute()->name());
      destinations->addObject(join->destinationAttribute()->name());
    }
    return keyMapOf(sources, destinations);
  }
  if (self->_relationshipPathHasIdenticalKeys(path)) return self->_keyMapForIdenticalKeyRelationshipPath(path);
  // Differing keys: the last step's source values come from the flattened
  // attributes this entity fetches along the path before it.
  KSString* before = ov::pathWithoutLastStep(path);
  KSArray* joins = self->relationshipForPath(path)->joins();
  KSArray* fetched = self->_attributesToFetch_();
  KSMutableArray* sources = KSMutableArray::class_()->arrayWithCapacity(joins ? joins->count() : 0);
  KSMutableArray* destinations = KSMutableArray::class_()->arrayWithCapacity(joins ? joins->count() : 0);
  for (uint32_t i = joins ? joins->count() : 0; i-- > 0;) {
    OVJoin* join = ks::as<OVJoin>(joins->objectAtIndex(i));
    OVAttribute* supplier = nullptr;
    for (uint32_t k = fetched ? fetched->count() : 0; k-- > 0 && !supplier;) {
      OVAttribute* candidate = ks::as<OVAttribute>(fetched->objectAtIndex(k));
      KSString* candidatePath = candidate->relationshipPath();
      if (candidate->targetAttribute() == join->sourceAttribute() && candidatePath &&
          candidatePath->isEqualToString(before) && !candidate->isReadOnly())
        supplier = candidate;
    }
    if (!supplier)
      ks::raise(KSInternalInconsistencyException,
                "%s: Entity '%s' is unable to build internal key map for relationship path: %@\n", sel_getName(cmd),
                self->_name ? self->_name->UTF8String() : "", path);
    sources->addObject(supplier->name());
    destinations->addObject(join->destinationAttribute()->name());
  }
  return keyMapOf(sources, destinations);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, RelationshipPaths,
                     {
                         ks::method<relationshipForPath>("relationshipForPath:"),
                         ks::method<attributeForPath>("attributeForPath:"),
                         ks::method<relationshipPathIsToMany>("_relationshipPathIsToMany:"),
                         ks::method<relationshipPathHasIdenticalKeys>("_relationshipPathHasIdenticalKeys:"),
                         ks::method<inverseRelationshipPathForPath>("_inverseRelationshipPathForPath:"),
                         ks::method<mapAttributeAlongPath>(
                             "_mapAttribute:toDestinationAttributeInLastComponentOfRelationshipPath:"),
                         ks::method<keyMapForIdenticalKeyPath>("_keyMapForIdenticalKeyRelationshipPath:"),
                         ks::method<keyMapForPath>("_keyMapForRelationshipPath:"),
                     });
