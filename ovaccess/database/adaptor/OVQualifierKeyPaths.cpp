// The three key-path functions of qualifier migration and of the schema-based
// rewriting of relationship comparisons. They read the model only; a name
// that the model does not know is carried through unchanged rather than
// refused, so the qualifier fails later where the key is used.
#include "ovaccess/database/adaptor/OVQualifierKeyPaths.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

using ks::str;

KSString* joined(KSString* head, KSString* tail) {
  if (!head || head->length() == 0) return tail;
  return KSString::class_()->stringWithFormat(str<"%@.%@">(), head, tail);
}

KSString* stepOf(OVRelationship* relationship) {
  return relationship->isFlattened() ? relationship->relationshipPath() : relationship->name();
}

// The destination of the last relationship of path walked from entity; nil
// where a component is no relationship.
OVEntity* destinationOf(OVEntity* entity, KSString* path) {
  OVRelationship* relationship = entity && path ? entity->relationshipForPath(path) : nullptr;
  return relationship ? relationship->destinationEntity() : nullptr;
}

}  // namespace

KSString* _FlattenRelationshipPath(KSString* keyPath, OVEntity* entity) {
  if (!keyPath || !entity) return keyPath;
  KSArray* steps = keyPath->componentsSeparatedByString(str<".">());
  KSString* flat = nullptr;
  OVEntity* at = entity;
  for (uint32_t i = 0, n = steps->count(); i < n; ++i) {
    KSString* step = ks::as<KSString>(steps->objectAtIndex(i));
    OVRelationship* relationship = at ? at->anyRelationshipNamed(step) : nullptr;
    if (!relationship) {
      // An attribute, or a name the model does not know: the rest as written.
      KSString* rest = i == 0 ? keyPath : steps->subarrayWithRange(KSMakeRange(i, n - i))
                                               ->componentsJoinedByString(str<".">());
      return flat ? joined(flat, rest) : rest;
    }
    flat = flat ? joined(flat, stepOf(relationship)) : stepOf(relationship);
    at = relationship->destinationEntity();
  }
  return flat;
}

KSString* _OptimizeQualifierKeyPath(OVEntity* entity, KSString* relationshipPath, KSString* attributeName) {
  KSString* path = relationshipPath;
  KSString* attribute = attributeName;
  while (path && path->length() != 0) {
    OVRelationship* relationship = entity ? entity->relationshipForPath(path) : nullptr;
    KSArray* joins = relationship ? relationship->joins() : nullptr;
    OVJoin* match = nullptr;
    for (uint32_t i = joins ? joins->count() : 0; i-- > 0 && !match;) {
      OVJoin* join = ks::as<OVJoin>(joins->objectAtIndex(i));
      KSString* destination = join->destinationAttribute()->name();
      if (destination && attribute && destination->isEqualToString(attribute)) match = join;
    }
    if (!match) return joined(path, attribute);
    path = path->relationshipPathByDeletingLastComponent();
    attribute = match->sourceAttribute()->name();
  }
  return attribute;
}

KSString* _TranslateKeyAcrossRelationshipPath(KSString* key, KSString* relationshipPath, OVEntity* entity) {
  KSString* flatKey = _FlattenRelationshipPath(key, entity);
  KSString* flatPath = _FlattenRelationshipPath(relationshipPath, entity);
  if (!flatKey || !flatPath || flatPath->length() == 0) return key;
  OVEntity* destination = destinationOf(entity, flatPath);
  KSString* prefix = KSString::class_()->stringWithFormat(str<"%@.">(), flatPath);
  if (flatKey->hasPrefix(prefix)) {
    KSString* rest = flatKey->substringFromIndex(prefix->length());
    if (!rest->relationshipPathIsMultiHop()) return rest;
    // The rest is a path from the destination, so that is where its
    // relationships are looked up.
    return _OptimizeQualifierKeyPath(destination, rest->relationshipPathByDeletingLastComponent(),
                                     rest->lastComponentFromRelationshipPath());
  }
  KSMutableArray* inverse = KSMutableArray::class_()->array();
  KSArray* steps = flatPath->componentsSeparatedByString(str<".">());
  OVEntity* at = entity;
  for (uint32_t i = 0, n = steps->count(); i < n && at; ++i) {
    OVRelationship* relationship = at->anyRelationshipNamed(ks::as<KSString>(steps->objectAtIndex(i)));
    if (!relationship) break;
    OVRelationship* back = relationship->anyInverseRelationship();
    if (back) inverse->insertObject_atIndex(back->name(), 0);
    at = relationship->destinationEntity();
  }
  KSString* path = inverse->componentsJoinedByString(str<".">());
  KSString* attribute = flatKey;
  if (flatKey->relationshipPathIsMultiHop()) {
    path = joined(path, flatKey->relationshipPathByDeletingLastComponent());
    attribute = flatKey->lastComponentFromRelationshipPath();
  }
  return _OptimizeQualifierKeyPath(destination, path, attribute);
}
