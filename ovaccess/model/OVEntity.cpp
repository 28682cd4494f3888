// The entity's life and plain accessors: the class set-up, init and dealloc,
// the reference count kept in the 23 high bits of _flags under
// _OVGlobalRetainLock (the nine flag bits below it are never disturbed), the
// stored values, inheritance and the tolerant class lookup.
#include "ovaccess/model/OVEntity.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVAttributeSupport.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVQualifier.h"

KS_DEFINE_CONSTANT_STRING_TEXT(OVFetchAllProcedureOperation, "OVFetchAllProcedure");
KS_DEFINE_CONSTANT_STRING_TEXT(OVFetchWithPrimaryKeyProcedureOperation, "OVFetchWithPrimaryKeyProcedure");
KS_DEFINE_CONSTANT_STRING_TEXT(OVInsertProcedureOperation, "OVInsertProcedure");
KS_DEFINE_CONSTANT_STRING_TEXT(OVDeleteProcedureOperation, "OVDeleteProcedure");
KS_DEFINE_CONSTANT_STRING_TEXT(OVNextPrimaryKeyProcedureOperation, "OVNextPrimaryKeyProcedure");

namespace {

using ks::sel;

void initialize(Class self, SEL) {
  if (self != OVEntity::class_()) return;
  _OVInitGlobalRetainLock();
  // The model class makes the lazy-loading lock at the multithreaded switch;
  // it must be listening before an entity is built on a second thread.
  ks::send<id>(ks::classAsObject(OVModel::class_()), sel<"self">());
}

// ---- Reference count

id retain(OVEntity* self, SEL) {
  ov::addEntityRefCount(&self->_flags, 1);
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

void release(OVEntity* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  if (ov::addEntityRefCount(&self->_flags, -1) == 0) self->dealloc();
}

uint32_t retainCount(OVEntity* self, SEL) {
  ov::HeldSpinLock hold(_OVGlobalRetainLock);
  return (ov::entityFlagWord(&self->_flags) >> ov::kEntityRefCountShift) + 1;
}

// ---- Life

template <class T>
void drop(T*& field) {
  ov::replaceOwned<T>(field, nullptr);
}

// A model read from outside can make its properties retain each other in a
// loop: a join on an attribute whose definition passes through that very
// relationship. An entity that goes away parts the references its own
// properties hold to other properties, so no such loop outlives it.
void partOwnProperties(OVEntity* self) {
  uint32_t flags = ov::entityFlagWord(&self->_flags);
  if (!(flags & ov::kEntityAttributesLazy) && self->_attributes)
    for (uint32_t i = 0, n = self->_attributes->count(); i < n; ++i) {
      OVAttribute* attribute = ks::as<OVAttribute>(self->_attributes->objectAtIndex(i));
      if (attribute->_parent == self) ov::replaceDefinition(attribute, nullptr);
    }
  auto part = [self](KSArray* relationships) {
    for (uint32_t i = 0, n = relationships ? relationships->count() : 0; i < n; ++i) {
      OVRelationship* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(i));
      if (relationship->_entity != self) continue;
      drop(relationship->_joins);
      drop(relationship->_definitionArray);
    }
  };
  if (!(flags & ov::kEntityRelationshipsLazy)) part(self->_relationships);
  part(self->_hiddenRelationships);
}

void dealloc(OVEntity* self, SEL) {
  partOwnProperties(self);
  if (self->_classDescription) {
    OVClassDescription::class_()->invalidateClassDescriptionCache();
    drop(self->_classDescription);
  }
  drop(self->_name);
  drop(self->_userInfo);
  drop(self->_internalInfo);
  drop(self->_externalName);
  drop(self->_externalQuery);
  drop(self->_restrictingQualifier);
  drop(self->_attributes);
  drop(self->_relationships);
  drop(self->_fetchSpecificationDictionary);
  drop(self->_fetchSpecificationNames);
  drop(self->_storedProcedures);
  drop(self->_className);
  drop(self->_classProperties);
  drop(self->_primaryKeyAttributes);
  drop(self->_attributesUsedForLocking);
  drop(self->_subEntities);
  drop(self->_hiddenRelationships);
  self->_setIsEdited();
  ov::freeNameIndexes(self);
  ks::sendSuper<void>(&OVEntity::_obrt_class, self, sel<"dealloc">());
}

void setModel(OVEntity* self, SEL, OVModel* model) { self->_model = model; }

// ---- Stored values

KSString* name(OVEntity* self, SEL) { return self->_name; }
OVModel* model(OVEntity* self, SEL) { return self->_model; }
KSString* externalName(OVEntity* self, SEL) { return self->_externalName; }
KSString* externalQuery(OVEntity* self, SEL) { return self->_externalQuery; }
OVQualifier* restrictingQualifier(OVEntity* self, SEL) { return self->_restrictingQualifier; }
BOOL isReadOnly(OVEntity* self, SEL) { return (ov::entityFlagWord(&self->_flags) & ov::kEntityReadOnly) != 0; }
BOOL cachesObjects(OVEntity* self, SEL) {
  return (ov::entityFlagWord(&self->_flags) & ov::kEntityCachesObjects) != 0;
}
BOOL isAbstractEntity(OVEntity* self, SEL) { return (ov::entityFlagWord(&self->_flags) & ov::kEntityAbstract) != 0; }
KSDictionary* userInfo(OVEntity* self, SEL) { return self->_userInfo; }
KSDictionary* internalInfo(OVEntity* self, SEL) { return self->_internalInfo; }
KSArray* subEntities(OVEntity* self, SEL) { return self->_subEntities; }
OVEntity* parentEntity(OVEntity* self, SEL) { return self->_parent; }
uint32_t batchCount(OVEntity* self, SEL) { return self->_batchCount; }
KSString* className(OVEntity* self, SEL) {
  return self->_className ? self->_className : ks::str<"OVGenericRecord">();
}

// ---- Inheritance

OVEntity* rootParent(OVEntity* self, SEL) {
  OVEntity* root = self;
  while (root->_parent) root = root->_parent;
  return root;
}

BOOL isSubEntityOf(OVEntity* self, SEL, OVEntity* entity) {
  for (OVEntity* e = self; e; e = e->_parent)
    if (e == entity) return YES;
  return NO;
}

OVRelationship* parentRelationship(OVEntity* self, SEL) {
  if (!self->_parent) return nullptr;
  KSArray* relationships = self->relationships();
  for (uint32_t i = relationships ? relationships->count() : 0; i-- > 0;) {
    OVRelationship* r = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    if (r->isParentRelationship()) return r;
  }
  return nullptr;
}

void setParent(OVEntity* self, SEL, OVEntity* parent) {
  self->willChange();
  self->_parent = parent;
}

KSMutableArray* hiddenRelationships(OVEntity* self, SEL) {
  if (!__atomic_load_n(&self->_hiddenRelationships, __ATOMIC_ACQUIRE)) {
    ov::HeldLazyLoadingLock hold;
    if (!self->_hiddenRelationships)
      __atomic_store_n(&self->_hiddenRelationships, KSMutableArray::class_()->alloc()->initWithCapacity(2),
                       __ATOMIC_RELEASE);
  }
  return self->_hiddenRelationships;
}

KSString* primaryKeyRootName(OVEntity* self, SEL) {
  if (self->_parent) return self->rootParent()->primaryKeyRootName();
  if (self->_externalName && self->_externalName->length()) return self->_externalName;
  return self->_name;
}

KSString* description(OVEntity* self, SEL) {
  KSMutableDictionary* plist = KSMutableDictionary::class_()->dictionaryWithCapacity(20);
  self->encodeIntoPropertyList(plist);
  return plist->description();
}

// ---- Class side

Class tolerantClass(Class, SEL, KSString* name) {
  if (!name) return nullptr;
  Class found = KSClassFromString(name);
  if (found || name->rangeOfString(ks::str<".">()).length == 0) return found;
  return KSClassFromString(name->componentsSeparatedByString(ks::str<".">())->componentsJoinedByString(ks::str<"/">()));
}

}  // namespace

KS_CLASS_DEFINITION(OVEntity, KSObject);
KS_REGISTER_CLASS(OVEntity,
                  {
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<setModel>("_setModel:"),
                      ks::method<name>("name"),
                      ks::method<model>("model"),
                      ks::method<externalName>("externalName"),
                      ks::method<externalQuery>("externalQuery"),
                      ks::method<restrictingQualifier>("restrictingQualifier"),
                      ks::method<isReadOnly>("isReadOnly"),
                      ks::method<cachesObjects>("cachesObjects"),
                      ks::method<isAbstractEntity>("isAbstractEntity"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<internalInfo>("_internalInfo"),
                      ks::method<subEntities>("subEntities"),
                      ks::method<parentEntity>("parentEntity"),
                      ks::method<batchCount>("maxNumberOfInstancesToBatchFetch"),
                      ks::method<className>("className"),
                      ks::method<rootParent>("rootParent"),
                      ks::method<isSubEntityOf>("isSubEntityOf:"),
                      ks::method<parentRelationship>("parentRelationship"),
                      ks::method<setParent>("_setParent:"),
                      ks::method<hiddenRelationships>("_hiddenRelationships"),
                      ks::method<primaryKeyRootName>("primaryKeyRootName"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<tolerantClass>("_javaPackageTolerantClassWithClassName:"),
                  });
