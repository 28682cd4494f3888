// The entity's checked editing. Every operation sends willChange first; the
// structural ones raise KSInvalidArgumentException and change nothing, the
// key-list setters answer NO and change nothing; "edited" drops every cache
// the row machinery computes from the description (_setIsEdited).
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVEntityRows.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;

void setFlag(OVEntity* self, uint32_t mask, BOOL flag) { ov::setEntityFlags(&self->_flags, mask, flag); }
bool flag(OVEntity* self, uint32_t mask) { return (ov::entityFlagWord(&self->_flags) & mask) != 0; }

// ---- Caches

template <class T>
void dropCache(T*& field) {
  if (field) ks::rootFace(field)->autorelease();
  field = nullptr;
}

int compareNames(id a, id b, void*);

// A renamed attribute or relationship reports through _setIsEdited: the
// built list goes back into name order, which the lookups by name rely on
// (the first of a name, the search by halves), before anything else (even
// in a quiet scope) can look a name up; a list already in order is only
// read, so threads looking names up meanwhile see no write.
void keepInNameOrder(OVEntity* self, KSMutableArray* list, uint32_t lazyMask) {
  if (!list || flag(self, lazyMask)) return;
  for (uint32_t i = 1, n = list->count(); i < n; ++i)
    if (compareNames(list->objectAtIndex(i - 1), list->objectAtIndex(i), nullptr) > 0) {
      list->sortUsingFunction_context(compareNames, nullptr);
      return;
    }
}

void setIsEdited(OVEntity* self, SEL) {
  keepInNameOrder(self, self->_attributes, ov::kEntityAttributesLazy);
  keepInNameOrder(self, self->_relationships, ov::kEntityRelationshipsLazy);
  ov::checkNameIndexes(self);
  // A row cache making a hidden attribute of this entity edits it as owner.
  if (ov::entityEditsAreQuiet(self)) return;
  dropCache(self->_classPropertyNames);
  dropCache(self->_primaryKeyAttributeNames);
  dropCache(self->_classPropertyToOneRelationshipNames);
  dropCache(self->_classPropertyToManyRelationshipNames);
  dropCache(self->_classPropertyAttributeNames);
  dropCache(self->_propertyDictionaryInitializer);
  dropCache(self->_primaryKeyDictionaryInitializer);
  dropCache(self->_snapshotDictionaryInitializer);
  dropCache(self->_adaptorDictionaryInitializer);
  dropCache(self->_snapshotToAdaptorRowSubsetMapping);
  dropCache(self->_flattenedAttNameToSnapshotKeyMapping);
  dropCache(self->_dbSnapshotKeys);
  dropCache(self->_attributesToFetch);
  dropCache(self->_attributesToSave);
  dropCache(self->_propertiesToFault);
  if (!flag(self, ov::kEntityAttributesLazy) && self->_attributes)
    for (uint32_t i = 0, n = self->_attributes->count(); i < n; ++i)
      ks::as<OVAttribute>(self->_attributes->objectAtIndex(i))->_flushCache();
}

// ---- Values

bool same(KSString* a, KSString* b) { return a == b || (a && b && a->isEqualToString(b)); }

void setName(OVEntity* self, SEL, KSString* name) {
  if (same(name, self->_name)) return;
  if (KSException* refused = self->validateName(name)) refused->raise();
  self->willChange();
  // Fetch specifications live in a file named after the entity: load them
  // under the old name before it changes.
  self->_fetchSpecificationDictionary_();
  OVModel* model = self->_model;
  if (model) {
    id group = ks::send<id>(model, sel<"modelGroup">());
    if (group) ks::send<void>(group, sel<"loadAllModelObjects">());
  }
  self->retain();
  try {
    if (model) model->removeEntity(self);
    KSArray* specs = self->_allFetchSpecifications();
    for (uint32_t i = 0, n = specs ? specs->count() : 0; i < n; ++i)
      ks::as<OVFetchSpecification>(specs->objectAtIndex(i))->setEntityName(name);
    ov::replaceOwned(self->_name, ks::as<KSString>(name->copy()));
    if (model) model->addEntity(self);
  } catch (...) {
    self->release();
    throw;
  }
  self->release();
  self->_setIsEdited();
}

KSString* copyOrNil(OVEntity* self, KSString* value) {
  return value && value->length() ? ks::as<KSString>(value->copyWithZone(self->zone())) : nullptr;
}

void setExternalName(OVEntity* self, SEL, KSString* name) {
  if (same(name, self->_externalName)) return;
  self->willChange();
  ov::replaceOwned(self->_externalName, copyOrNil(self, name));
  self->_setIsEdited();
}

void setExternalQuery(OVEntity* self, SEL, KSString* query) {
  if (same(query, self->_externalQuery)) return;
  self->willChange();
  ov::replaceOwned(self->_externalQuery, copyOrNil(self, query));
  self->_setIsEdited();
}

void setRestrictingQualifier(OVEntity* self, SEL, OVQualifier* qualifier) {
  self->willChange();
  ov::replaceOwned(self->_restrictingQualifier, qualifier ? ks::as<OVQualifier>(qualifier->copy()) : nullptr);
}

void setFlagEdited(OVEntity* self, uint32_t mask, BOOL on, bool edited) {
  if (flag(self, mask) == (on != NO)) return;
  self->willChange();
  setFlag(self, mask, on);
  if (edited) self->_setIsEdited();
}
void setReadOnly(OVEntity* self, SEL, BOOL on) { setFlagEdited(self, ov::kEntityReadOnly, on, true); }
void setCachesObjects(OVEntity* self, SEL, BOOL on) { setFlagEdited(self, ov::kEntityCachesObjects, on, true); }
void setIsAbstractEntity(OVEntity* self, SEL, BOOL on) { setFlagEdited(self, ov::kEntityAbstract, on, false); }

void setBatchCount(OVEntity* self, SEL, uint32_t count) { self->_batchCount = count; }

void setClassName(OVEntity* self, SEL, KSString* name) {
  self->willChange();
  ov::replaceOwned(self->_className, name ? ks::as<KSString>(name->copy()) : nullptr);
  self->_classForInstances = nullptr;
  self->_setIsEdited();
}

KSDictionary* dictionaryOrNil(OVEntity* self, KSDictionary* value) {
  return value && value->count() ? ks::as<KSDictionary>(value->copyWithZone(self->zone())) : nullptr;
}

void setUserInfo(OVEntity* self, SEL, KSDictionary* info) {
  self->willChange();
  ov::replaceOwned(self->_userInfo, dictionaryOrNil(self, info));
  self->_setIsEdited();
}

void setInternalInfo(OVEntity* self, SEL, KSDictionary* info) {
  self->willChange();
  ov::replaceOwned(self->_internalInfo, dictionaryOrNil(self, info));
  self->_setIsEdited();
}

// ---- Key lists

bool allPass(OVEntity* self, KSArray* members, SEL test) {
  for (uint32_t i = 0, n = members ? members->count() : 0; i < n; ++i)
    if (!ks::send<BOOL>(self, test, members->objectAtIndex(i))) return false;
  return true;
}

void storeList(OVEntity* self, KSMutableArray*& field, KSArray* members, uint32_t lazyMask) {
  KSMutableArray* copy = members ? ks::as<KSMutableArray>(members->mutableCopy())
                                 : KSMutableArray::class_()->alloc()->initWithCapacity(0);
  ov::replaceOwned(field, copy);
  setFlag(self, lazyMask, NO);
  self->_setIsEdited();
}

BOOL setClassProperties(OVEntity* self, SEL, KSArray* members) {
  if (!allPass(self, members, sel<"isValidClassProperty:">())) return NO;
  self->willChange();
  storeList(self, self->_classProperties, members, ov::kEntityClassPropertiesLazy);
  return YES;
}

BOOL setPrimaryKeyAttributes(OVEntity* self, SEL, KSArray* members) {
  if (!allPass(self, members, sel<"isValidPrimaryKeyAttribute:">())) return NO;
  self->willChange();
  for (uint32_t i = 0, n = members ? members->count() : 0; i < n; ++i)
    ks::as<OVAttribute>(members->objectAtIndex(i))->setAllowsNull(NO);
  storeList(self, self->_primaryKeyAttributes, members, ov::kEntityPrimaryKeyLazy);
  return YES;
}

BOOL setAttributesUsedForLocking(OVEntity* self, SEL, KSArray* members) {
  if (!allPass(self, members, sel<"isValidAttributeUsedForLocking:">())) return NO;
  self->willChange();
  storeList(self, self->_attributesUsedForLocking, members, ov::kEntityLockingLazy);
  return YES;
}

KSArray* plus(KSArray* list, id member) {
  return list ? list->arrayByAddingObject(member) : KSArray::class_()->arrayWithObject(member);
}

// ---- Attributes and relationships

void checkNewProperty(OVEntity* self, id property, const char* operation, const char* kind) {
  KSString* op = KSString::class_()->stringWithUTF8String(operation);
  KSString* what = KSString::class_()->stringWithUTF8String(kind);
  if (!property)
    KSException::class_()->raise_format(KSInvalidArgumentException, ks::str<"%@: %@ is nil\n">(), op, what);
  OVEntity* owner = ks::send<OVEntity*>(property, sel<"entity">());
  if (owner && owner != self)
    KSException::class_()->raise_format(KSInvalidArgumentException, ks::str<"%@: %@ has a different entity\n">(), op,
                                        what);
  KSString* name = ks::send<KSString*>(property, sel<"name">());
  if (self->anyAttributeNamed(name) || self->anyRelationshipNamed(name))
    KSException::class_()->raise_format(KSInvalidArgumentException, ks::str<"%@: duplicated %@ name: %@\n">(), op,
                                        what, name);
}

int compareNames(id a, id b, void*) {
  KSString* left = ks::send<KSString*>(a, sel<"name">());
  KSString* right = ks::send<KSString*>(b, sel<"name">());
  if (!left || !right) return left ? 1 : (right ? -1 : 0);
  return left->compare(right);
}

void addAttribute(OVEntity* self, SEL, OVAttribute* attribute) {
  checkNewProperty(self, attribute, "addAttribute:", "attribute");
  self->willChange();
  self->attributes();
  if (!self->_attributes) self->_attributes = KSMutableArray::class_()->allocWithZone(self->zone())->initWithCapacity(4);
  attribute->setEntity(self);
  self->_attributes->addObject(attribute);
  self->_setIsEdited();
  if (self->isValidAttributeUsedForLocking(attribute))
    self->setAttributesUsedForLocking(plus(self->attributesUsedForLocking(), attribute));
  if (self->isValidClassProperty(attribute)) self->setClassProperties(plus(self->classProperties(), attribute));
  self->_attributes->sortUsingFunction_context(compareNames, nullptr);
  ov::checkNameIndexes(self);
}

void removeFrom(KSMutableArray* list, id member) {
  if (list) list->removeObjectIdenticalTo(member);
}

void removeAttribute(OVEntity* self, SEL, OVAttribute* attribute) {
  self->willChange();
  self->attributes();
  self->classProperties();
  self->attributesUsedForLocking();
  self->primaryKeyAttributes();
  attribute->retain();
  removeFrom(self->_attributes, attribute);
  // setEntity: below asks this entity for the attribute's name.
  ov::checkNameIndexes(self);
  removeFrom(self->_classProperties, attribute);
  removeFrom(self->_attributesUsedForLocking, attribute);
  removeFrom(self->_primaryKeyAttributes, attribute);
  attribute->setEntity(nullptr);
  attribute->release();
  self->_setIsEdited();
}

void addRelationship(OVEntity* self, SEL, OVRelationship* relationship) {
  checkNewProperty(self, relationship, "addRelationship:", "relationship");
  self->willChange();
  self->relationships();
  if (!self->_relationships)
    self->_relationships = KSMutableArray::class_()->allocWithZone(self->zone())->initWithCapacity(4);
  relationship->setEntity(self);
  self->_relationships->addObject(relationship);
  self->_setIsEdited();
  if (self->isValidClassProperty(relationship))
    self->setClassProperties(plus(self->classProperties(), relationship));
  KSArray* sorted = self->_relationships->sortedArrayUsingFunction_context(compareNames, nullptr);
  ov::replaceOwned(self->_relationships, ks::as<KSMutableArray>(sorted->mutableCopyWithZone(self->zone())));
  ov::checkNameIndexes(self);
}

void removeRelationship(OVEntity* self, SEL, OVRelationship* relationship) {
  self->willChange();
  self->relationships();
  self->classProperties();
  relationship->retain();
  removeFrom(self->_relationships, relationship);
  ov::checkNameIndexes(self);
  removeFrom(self->_classProperties, relationship);
  relationship->setEntity(nullptr);
  relationship->release();
  self->_setIsEdited();
}

// ---- Sub-entities and stored procedures

void addSubEntity(OVEntity* self, SEL, OVEntity* entity) {
  self->willChange();
  if (!self->_subEntities) self->_subEntities = KSMutableArray::class_()->allocWithZone(self->zone())->initWithCapacity(2);
  self->_subEntities->addObject(entity);
  entity->_setParent(self);
}

void removeSubEntity(OVEntity* self, SEL, OVEntity* entity) {
  self->willChange();
  if (!self->_subEntities) return;
  entity->retain();
  self->_subEntities->removeObjectIdenticalTo(entity);
  entity->_setParent(nullptr);
  entity->release();
  if (self->_subEntities->count() == 0) ov::replaceOwned<KSMutableArray>(self->_subEntities, nullptr);
}

OVStoredProcedure* storedProcedureForOperation(OVEntity* self, SEL, KSString* operation) {
  return self->_storedProcedures ? ks::as<OVStoredProcedure>(self->_storedProcedures->objectForKey(operation))
                                 : nullptr;
}

void setStoredProcedure(OVEntity* self, SEL, OVStoredProcedure* procedure, KSString* operation) {
  self->willChange();
  if (!self->_storedProcedures)
    self->_storedProcedures = KSMutableDictionary::class_()->allocWithZone(self->zone())->initWithCapacity(5);
  if (procedure)
    self->_storedProcedures->setObject_forKey(procedure, operation);
  else
    self->_storedProcedures->removeObjectForKey(operation);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, Editing,
                     {
                         ks::method<setIsEdited>("_setIsEdited"),
                         ks::method<setName>("setName:"),
                         ks::method<setExternalName>("setExternalName:"),
                         ks::method<setExternalQuery>("setExternalQuery:"),
                         ks::method<setRestrictingQualifier>("setRestrictingQualifier:"),
                         ks::method<setReadOnly>("setReadOnly:"),
                         ks::method<setCachesObjects>("setCachesObjects:"),
                         ks::method<setIsAbstractEntity>("setIsAbstractEntity:"),
                         ks::method<setBatchCount>("setMaxNumberOfInstancesToBatchFetch:"),
                         ks::method<setClassName>("setClassName:"),
                         ks::method<setUserInfo>("setUserInfo:"),
                         ks::method<setInternalInfo>("_setInternalInfo:"),
                         ks::method<setClassProperties>("setClassProperties:"),
                         ks::method<setPrimaryKeyAttributes>("setPrimaryKeyAttributes:"),
                         ks::method<setAttributesUsedForLocking>("setAttributesUsedForLocking:"),
                         ks::method<addAttribute>("addAttribute:"),
                         ks::method<removeAttribute>("removeAttribute:"),
                         ks::method<addRelationship>("addRelationship:"),
                         ks::method<removeRelationship>("removeRelationship:"),
                         ks::method<addSubEntity>("addSubEntity:"),
                         ks::method<removeSubEntity>("removeSubEntity:"),
                         ks::method<storedProcedureForOperation>("storedProcedureForOperation:"),
                         ks::method<setStoredProcedure>("setStoredProcedure:forOperation:"),
                     });
