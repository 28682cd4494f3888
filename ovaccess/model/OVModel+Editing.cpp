// Editing a model: its values, adding and removing entities and stored
// procedures with their checks, joining a group, loading everything, and
// turning built entities back into stubs. Every change but renaming and
// joining a group announces willChange first.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelEntityIndex.h"
#include "ovaccess/model/OVModelFiles.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVEntityNameChanges.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovcontrol/OVGenericRecord.h"

namespace {

using ks::sel;
using ks::str;

template <class T>
void replaceWithCopy(T*& field, T* value) {
  T* old = field;
  field = value ? ks::as<T>(value->copy()) : nullptr;
  if (old) old->release();
}

void setName(OVModel* self, SEL, KSString* name) {
  if (name == self->_name || (name && name->isEqualToString(self->_name))) return;
  OVModelGroup* group = self->_group;
  self->retain();
  group->removeModel(self);
  replaceWithCopy(self->_name, name);
  group->addModel(self);
  self->release();
}

void setAdaptorName(OVModel* self, SEL, KSString* name) {
  self->willChange();
  replaceWithCopy(self->_adaptorName, name);
  self->_resetPrototypeCache();
}

void setConnectionDictionary(OVModel* self, SEL, KSDictionary* d) {
  self->willChange();
  replaceWithCopy(self->_connectionDictionary, d);
}

void setUserInfo(OVModel* self, SEL, KSDictionary* d) {
  self->willChange();
  replaceWithCopy(self->_userInfo, d);
}

void setInternalInfo(OVModel* self, SEL, KSDictionary* d) {
  self->willChange();
  replaceWithCopy(self->_internalInfo, d);
}

// ---- Entities.

void addEntity(OVModel* self, SEL cmd, OVEntity* entity) {
  const char* op = sel_getName(cmd);
  if (!entity) ks::raise(KSInvalidArgumentException, "%s: entity is nil !\n", op);
  OVModel* owner = entity->model();
  if (owner && owner != self) ks::raise(KSInvalidArgumentException, "%s: entity has a different model\n", op);
  if (self->_entitiesByName->objectForKey(entity->name()))
    ks::raise(KSInvalidArgumentException, "%s: Cannot register two entities with the same name\n", op);
  self->willChange();
  self->_addEntity(entity);
}

void addEntityUnchecked(OVModel* self, SEL, OVEntity* entity) {
  self->_setEntity_forEntityName_className(entity, entity->name(), entity->className());
  entity->_setModel(self);
  self->_entities->release();
  self->_entities = nullptr;
}

void removeEntity(OVModel* self, SEL, OVEntity* entity) {
  self->willChange();
  self->_removeEntity(entity);
}

void removeEntityUnchecked(OVModel* self, SEL, id held) {
  bool stub = ov::isEntityStub(held);
  KSString* name;
  KSString* className;
  if (stub) {
    name = ks::as<KSString>(ks::as<KSDictionary>(held)->objectForKey(str<"name">()));
    className = ks::as<KSString>(ks::as<KSDictionary>(held)->objectForKey(str<"className">()));
  } else {
    name = ks::as<OVEntity>(held)->name();
    className = ks::as<OVEntity>(held)->className();
  }
  KSObject* keep = ks::rootFace(held)->retain();
  {
    ov::HeldLazyLoadingLock lazy;
    self->_entitiesByName->removeObjectForKey(name);
    ov::indexEntity(self->_builtEntities, name, nullptr);
  }
  ov::noteEntityNameChange();
  if (className) {
    Class cls = OVEntity::class_()->_javaPackageTolerantClassWithClassName(className);
    if (!cls) cls = OVGenericRecord::class_();
    KSMapRemove(self->_entitiesByClass, cls);
  }
  self->_entities->release();
  self->_entities = nullptr;
  if (!stub) ks::as<OVEntity>(held)->_setModel(nullptr);
  keep->release();
}

void removePropertiesReferencingEntity(OVModel* self, SEL, OVEntity* entity) {
  // Copies: a property of the entity itself may be among those removed.
  KSArray* lists[2] = {KSArray::class_()->arrayWithArray(entity->attributes()),
                       KSArray::class_()->arrayWithArray(entity->relationships())};
  for (KSArray* list : lists) {
    for (uint32_t i = 0; i < list->count(); i++) {
      KSArray* referring = self->referencesToProperty(list->objectAtIndex(i));
      for (uint32_t j = 0; j < referring->count(); j++) {
        id property = referring->objectAtIndex(j);
        OVEntity* owner = ks::send<OVEntity*>(property, sel<"entity">());
        if (ks::rootFace(property)->isKindOfClass(OVAttribute::class_()))
          owner->removeAttribute(ks::as<OVAttribute>(property));
        else
          owner->removeRelationship(ks::as<OVRelationship>(property));
      }
    }
  }
}

void removeEntityAndReferences(OVModel* self, SEL, OVEntity* entity) {
  self->_removePropertiesReferencingEntity(entity);
  KSArray* subs = KSArray::class_()->alloc()->initWithArray(entity->subEntities());
  for (uint32_t i = 0; i < subs->count(); i++) entity->removeSubEntity(ks::as<OVEntity>(subs->objectAtIndex(i)));
  subs->release();
  self->removeEntity(entity);
}

// ---- Stored procedures.

void addStoredProcedure(OVModel* self, SEL cmd, OVStoredProcedure* procedure) {
  const char* op = sel_getName(cmd);
  if (!procedure) ks::raise(KSInvalidArgumentException, "%s storedProcedure is nil !\n", op);
  KSString* name = procedure->name();
  if (!name->length())
    ks::raise(KSInvalidArgumentException, "%s storedProcedure doesn't have a valid name: %@\n", op, name);
  OVModel* owner = procedure->model();
  if (owner && owner != self) ks::raise(KSInvalidArgumentException, "%s storedProcedure has a different model\n", op);
  if (self->_storedProcedures->count() && self->storedProcedureNames()->containsObject(name))
    ks::raise(KSInvalidArgumentException, "%s Cannot register two stored procedures with the name \"%@\"", op, name);
  self->willChange();
  if (!self->_storedProcedures) self->_storedProcedures = KSMutableArray::class_()->alloc()->initWithCapacity(4);
  self->_storedProcedures->addObject(procedure);
  procedure->_setModel(self);
}

void removeStoredProcedure(OVModel* self, SEL, OVStoredProcedure* procedure) {
  self->willChange();
  KSString* operations[] = {OVFetchAllProcedureOperation, OVFetchWithPrimaryKeyProcedureOperation,
                            OVInsertProcedureOperation, OVDeleteProcedureOperation,
                            OVNextPrimaryKeyProcedureOperation};
  KSArray* all = self->entities();
  for (uint32_t i = 0; i < all->count(); i++) {
    OVEntity* entity = ks::as<OVEntity>(all->objectAtIndex(i));
    for (KSString* operation : operations)
      if (entity->storedProcedureForOperation(operation) == procedure)
        entity->setStoredProcedure_forOperation(nullptr, operation);
  }
  procedure->retain();
  self->_storedProcedures->removeObjectIdenticalTo(procedure);
  procedure->_setModel(nullptr);
  procedure->release();
}

// ---- Groups and loading.

void setModelGroup(OVModel* self, SEL, OVModelGroup* group) {
  self->_group = group;
  if (!group) return;
  group->_addSubEntitiesCache(self->_subEntitiesCache);
  self->_subEntitiesCache->release();
  self->_subEntitiesCache = nullptr;
}

void loadAllModelObjects(OVModel* self, SEL) {
  self->storedProcedures();
  KSArray* all = self->entities();
  for (uint32_t i = 0; i < all->count(); i++) ks::as<OVEntity>(all->objectAtIndex(i))->_loadEntity();
}

void unbindFromExternalReferences(OVModel* self, SEL) {
  KSDictionary* held = KSDictionary::class_()->alloc()->initWithDictionary(self->_entitiesByName);
  KSArray* values = held->allValues();
  for (uint32_t i = 0; i < values->count(); i++) {
    id value = values->objectAtIndex(i);
    if (ov::isEntityStub(value)) continue;
    KSMutableDictionary* stub = KSMutableDictionary::class_()->dictionaryWithCapacity(16);
    ks::as<OVEntity>(value)->encodeIntoPropertyList(stub);
    stub->setObject_forKey(str<"Y">(), str<"__fullPlist">());
    self->_removeEntity(value);
    self->_addFakeEntityWithPropertyList(stub);
  }
  held->release();
}

void beautifyNames(OVModel* self, SEL) {
  KSArray* all = self->entities();
  for (uint32_t i = all->count(); i > 0; i--) ks::send<void>(all->objectAtIndex(i - 1), sel<"beautifyName">());
  KSArray* procedures = self->storedProcedures();
  for (uint32_t i = procedures->count(); i > 0; i--)
    ks::send<void>(procedures->objectAtIndex(i - 1), sel<"beautifyName">());
}

}  // namespace

KS_REGISTER_CATEGORY(OVModel, Editing,
                     {
                         ks::method<setName>("setName:"),
                         ks::method<setAdaptorName>("setAdaptorName:"),
                         ks::method<setConnectionDictionary>("setConnectionDictionary:"),
                         ks::method<setUserInfo>("setUserInfo:"),
                         ks::method<setInternalInfo>("_setInternalInfo:"),
                         ks::method<addEntity>("addEntity:"),
                         ks::method<addEntityUnchecked>("_addEntity:"),
                         ks::method<removeEntity>("removeEntity:"),
                         ks::method<removeEntityUnchecked>("_removeEntity:"),
                         ks::method<removePropertiesReferencingEntity>("_removePropertiesReferencingEntity:"),
                         ks::method<removeEntityAndReferences>("removeEntityAndReferences:"),
                         ks::method<addStoredProcedure>("addStoredProcedure:"),
                         ks::method<removeStoredProcedure>("removeStoredProcedure:"),
                         ks::method<setModelGroup>("setModelGroup:"),
                         ks::method<loadAllModelObjects>("loadAllModelObjects"),
                         ks::method<unbindFromExternalReferences>("unbindFromExternalReferences"),
                         ks::method<beautifyNames>("beautifyNames"),
                     });
