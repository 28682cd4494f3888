// OVDatabaseDataSource's methods but its archiving
// (OVDatabaseDataSource+Archiving.cpp). The fetch specification a name
// gives is the entity's own object, so the two operations that change the
// data source's fetch specification (a relationship's qualifier, a parent's
// destination entity) first make it a copy of its own: changing the
// model's named fetch would change it for every other user of the model.
#include "ovaccess/database/access/OVDatabaseDataSource.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVOwnedFields.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;
using ks::str;
using M = OVDatabaseDataSource;

KSString* copyOf(KSString* text) { return text ? ks::as<KSString>(ks::rootFace(text)->copy()) : nullptr; }

void initialize(Class cls, SEL) {
  if (cls == M::class_()) class_setVersion(cls, 297);
}

M* partialInit(M* self, SEL, OVEditingContext* ec, KSString* entityName, KSString* fetchName) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_flags |= M::kFetchEnabled;
  self->_editingContext = KSRetain(ec);
  self->_fetchSpecification = OVFetchSpecification::class_()->alloc()->init();
  self->_fetchSpecification->setEntityName(entityName);
  self->_fetchSpecificationName = copyOf(fetchName);
  return self;
}

void finishInitialization(M* self, SEL) {
  if (!self->entity())
    ks::raise(KSInvalidArgumentException,
              "There is no model containing entity '%@' in the default model group. Unable to create "
              "OVDatabaseDataSource.",
              self->_fetchSpecification->entityName());
  if (self->_fetchSpecificationName) self->setFetchSpecificationByName(self->_fetchSpecificationName);
  self->databaseContext();
}

// A data source that cannot be set up is freed before the failure passes on.
M* initWithFetchName(M* self, SEL, OVEditingContext* ec, KSString* entityName, KSString* fetchName) {
  self = self->_initWithEditingContext_entityName_fetchSpecificationName(ec, entityName, fetchName);
  if (!self) return self;
  KS_DURING
    self->_finishInitialization();
  KS_HANDLER
    KSRelease(self);
    localException->raise();
  KS_ENDHANDLER
  return self;
}

M* initWithEntityName(M* self, SEL, OVEditingContext* ec, KSString* entityName) {
  return self->initWithEditingContext_entityName_fetchSpecificationName(ec, entityName, nullptr);
}

OVEditingContext* editingContext(M* self, SEL) { return self->_editingContext; }
void setEditingContext(M* self, SEL, OVEditingContext* ec) { ov::replaceRetained(self->_editingContext, ec); }

OVEntity* entity(M* self, SEL) {
  id root = self->_editingContext ? self->_editingContext->rootObjectStore() : nil;
  OVModelGroup* group = nullptr;
  if (root && ks::rootFace(root)->respondsToSelector(sel<"modelGroup">()))
    group = ks::as<OVModelGroup>(ks::send<id>(root, sel<"modelGroup">()));
  else
    group = OVModelGroup::class_()->defaultGroup();
  return group->entityNamed(self->_fetchSpecification->entityName());
}

// None while the entity is not found: there is no model to register for.
OVDatabaseContext* databaseContext(M* self, SEL) {
  Class registered = OVDatabaseContext::class_()->contextClassToRegister();
  OVEntity* described = self->entity();
  if (!registered || !described) return nullptr;
  return ks::asClass<OVDatabaseContext>(registered)->registeredDatabaseContextForModel_editingContext(
      described->model(), self->_editingContext);
}

OVFetchSpecification* fetchSpecification(M* self, SEL) { return self->_fetchSpecification; }

void setFetchSpecification(M* self, SEL, OVFetchSpecification* fetch) {
  ov::replaceOwned(self->_fetchSpecification, KSRetain(fetch));
  ov::releaseField(self->_fetchSpecificationName);
}

void setFetchSpecificationByName(M* self, SEL _cmd, KSString* name) {
  OVEntity* described = self->entity();
  OVFetchSpecification* named = described->fetchSpecificationNamed(name);
  if (!named)
    ks::raise(KSObjectNotAvailableException,
              "%@ -- %@: Failed to find the fetch specification named %@ in the entity named %@.",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), name, described->name());
  KSString* kept = copyOf(name);  // name may be the field itself
  self->setFetchSpecification(named);
  self->_fetchSpecificationName = kept;
}

KSString* fetchSpecificationName(M* self, SEL) { return self->_fetchSpecificationName; }

// Before the data source changes its fetch specification: one named by the
// entity becomes a copy of the data source's own.
OVFetchSpecification* ownFetchSpecification(M* self) {
  if (self->_fetchSpecificationName) {
    ov::replaceOwned(self->_fetchSpecification, self->_fetchSpecification->copy());
  }
  return self->_fetchSpecification;
}

void setAuxiliaryQualifier(M* self, SEL, OVQualifier* qualifier) {
  // A caller may still hold the old one (the getter's answer).
  ov::replaceRetained(self->_auxiliaryQualifier, qualifier);
}
OVQualifier* auxiliaryQualifier(M* self, SEL) { return self->_auxiliaryQualifier; }

KSArray* qualifierBindingKeys(M* self, SEL) {
  KSArray* own = self->_fetchSpecification->qualifier()->bindingKeys();
  KSArray* auxiliary = self->_auxiliaryQualifier->bindingKeys();
  uint32_t ownCount = own ? own->count() : 0, auxiliaryCount = auxiliary ? auxiliary->count() : 0;
  // Binding keys come from a dictionary, so each list names a key once.
  if (ownCount && auxiliaryCount)
    return own->arrayByAddingObjectsFromArray(auxiliary->arrayByExcludingObjectsInArray(own));
  if (ownCount) return own;
  if (auxiliaryCount) return auxiliary;
  return KSArray::class_()->array();
}

void setQualifierBindings(M* self, SEL, KSDictionary* bindings) {
  ov::replaceOwned(self->_bindings, KSRetain(bindings));
}
KSDictionary* qualifierBindings(M* self, SEL) { return self->_bindings; }

void setFetchEnabled(M* self, SEL, BOOL flag) {
  if (flag) self->_flags |= M::kFetchEnabled;
  else self->_flags &= ~uint32_t(M::kFetchEnabled);
}
BOOL isFetchEnabled(M* self, SEL) { return (self->_flags & M::kFetchEnabled) ? YES : NO; }

OVClassDescription* classDescriptionForObjects(M* self, SEL) { return self->entity()->classDescriptionForInstances(); }

OVFetchSpecification* fetchSpecificationForFetch(M* self, SEL) {
  OVFetchSpecification* fetch = self->_fetchSpecification;
  if (!fetch) return nullptr;
  BOOL requiresAll = fetch->requiresAllQualifierBindingVariables();
  OVQualifier* auxiliary = self->_auxiliaryQualifier;
  if (auxiliary && self->_bindings)
    auxiliary = auxiliary->qualifierWithBindings_requiresAllVariables(self->_bindings, requiresAll);
  OVQualifier* own = fetch->qualifier();
  OVQualifier* qualifier = own;
  if (qualifier && self->_bindings)
    qualifier = qualifier->qualifierWithBindings_requiresAllVariables(self->_bindings, requiresAll);
  if (!auxiliary && qualifier == own) return fetch;
  OVFetchSpecification* copy = KSAutorelease(fetch->copy());
  if (qualifier && auxiliary)
    copy->setQualifier(KSAutorelease(OVAndQualifier::class_()->alloc()->initWithQualifierArray(
        KSArray::class_()->arrayWithObjects(qualifier, auxiliary))));
  else
    copy->setQualifier(auxiliary ? auxiliary : qualifier);
  return copy;
}

KSArray* fetchObjects(M* self, SEL) {
  if (!(self->_flags & M::kFetchEnabled)) return KSArray::class_()->array();
  OVFetchSpecification* fetch = self->fetchSpecificationForFetch();
  if (!fetch) return nullptr;
  return self->_editingContext->objectsWithFetchSpecification_editingContext(fetch, self->_editingContext);
}

// The caller inserts the object into the editing context itself.
void insertObject(M*, SEL, id) {}

void deleteObject(M* self, SEL, id object) { self->_editingContext->deleteObject(object); }

OVDataSource* dataSourceQualifiedByKey(M* self, SEL, KSString* key) {
  return OVDetailDataSource::class_()->allocWithZone(self->zone())->initWithMasterDataSource_detailKey(self, key)
      ->autorelease();
}

void qualifyWithRelationshipKey(M* self, SEL _cmd, KSString* key, id object) {
  self->_flags &= ~uint32_t(M::kFetchEnabled);
  if (!object) return;
  OVModelGroup* group = self->entity()->model()->modelGroup();
  OVEntity* source = group->entityNamed(ks::rootFace(object)->entityName());
  if (!source)
    ks::raise(KSInternalInconsistencyException, "%@: %@ 0x%x unable to find entity for %@ 0x%x in %@ 0x%x",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, KSStringFromClass(object->isa), object,
              group ? KSStringFromClass(ks::rootFace(group)->isa) : nullptr, group);
  OVRelationship* relationship = source->relationshipNamed(key);
  if (!relationship)
    ks::raise(KSInternalInconsistencyException, "%@: %@ 0x%x entity %@ has no relationship named %@",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, source->name(), key);
  auto* ec = ks::as<OVEditingContext>(ks::rootFace(object)->editingContext());
  id store = ec->rootObjectStore();
  if (store && ks::rootFace(store)->isKindOfClass(OVObjectStoreCoordinator::class_()))
    store = ks::as<OVObjectStoreCoordinator>(store)->objectStoreForObject(object);
  OVGlobalID* gid = ec->globalIDForObject(object);
  auto* snapshot = ks::as<KSDictionary>(ks::send<id>(store, sel<"snapshotForGlobalID:">(), gid));
  if (!snapshot) {
    // Not saved yet: no row leads anywhere until it is qualified again.
    ownFetchSpecification(self)->setQualifier(nullptr);
    return;
  }
  OVQualifier* qualifier = relationship->qualifierWithSourceRow(snapshot);
  if (!qualifier)
    ks::raise(KSInternalInconsistencyException,
              "%@: %@ 0x%x unable to construct qualifier for relationship %@ in entity %@ with database snapshot: %@",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, key, source->name(), snapshot);
  ownFetchSpecification(self)->setQualifier(qualifier);
  self->_flags |= M::kFetchEnabled;
}

void setParentDataSource(M* self, SEL, OVDataSource* parent, KSString* key) {
  if (!parent || !ks::rootFace(parent)->respondsToSelector(sel<"entity">())) return;
  OVEntity* parentEntity = ks::as<OVEntity>(ks::send<id>(parent, sel<"entity">()));
  if (!parentEntity) return;
  OVEntity* destination = parentEntity->relationshipNamed(key)->destinationEntity();
  ownFetchSpecification(self)->setEntityName(destination->name());
}

void awakeFromNib(M* self, SEL) { self->_finishInitialization(); }
void awakeFromKeyValueUnarchiver(M* self, SEL, id) { self->_finishInitialization(); }

void dealloc(M* self, SEL _cmd) {
  KSRelease(self->_editingContext);
  KSRelease(self->_fetchSpecificationName);
  KSRelease(self->_fetchSpecification);
  KSRelease(self->_auxiliaryQualifier);
  KSRelease(self->_bindings);
  ks::sendSuper<void>(&M::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(OVDatabaseDataSource, OVDataSource);
KS_REGISTER_CLASS(OVDatabaseDataSource,
                  {
                      ks::method<partialInit>("_initWithEditingContext:entityName:fetchSpecificationName:"),
                      ks::method<finishInitialization>("_finishInitialization"),
                      ks::method<initWithFetchName>("initWithEditingContext:entityName:fetchSpecificationName:"),
                      ks::method<initWithEntityName>("initWithEditingContext:entityName:"),
                      ks::method<editingContext>("editingContext"),
                      ks::method<setEditingContext>("setEditingContext:"),
                      ks::method<entity>("entity"),
                      ks::method<databaseContext>("databaseContext"),
                      ks::method<fetchSpecification>("fetchSpecification"),
                      ks::method<setFetchSpecification>("setFetchSpecification:"),
                      ks::method<setFetchSpecificationByName>("setFetchSpecificationByName:"),
                      ks::method<fetchSpecificationName>("fetchSpecificationName"),
                      ks::method<setAuxiliaryQualifier>("setAuxiliaryQualifier:"),
                      ks::method<auxiliaryQualifier>("auxiliaryQualifier"),
                      ks::method<qualifierBindingKeys>("qualifierBindingKeys"),
                      ks::method<setQualifierBindings>("setQualifierBindings:"),
                      ks::method<qualifierBindings>("qualifierBindings"),
                      ks::method<setFetchEnabled>("setFetchEnabled:"),
                      ks::method<isFetchEnabled>("isFetchEnabled"),
                      ks::method<classDescriptionForObjects>("classDescriptionForObjects"),
                      ks::method<fetchSpecificationForFetch>("fetchSpecificationForFetch"),
                      ks::method<fetchObjects>("fetchObjects"),
                      ks::method<insertObject>("insertObject:"),
                      ks::method<deleteObject>("deleteObject:"),
                      ks::method<dataSourceQualifiedByKey>("dataSourceQualifiedByKey:"),
                      ks::method<qualifyWithRelationshipKey>("qualifyWithRelationshipKey:ofObject:"),
                      ks::method<setParentDataSource>("setParentDataSource:relationshipKey:"),
                      ks::method<awakeFromNib>("awakeFromNib"),
                      ks::method<awakeFromKeyValueUnarchiver>("awakeFromKeyValueUnarchiver:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {ks::method<initialize>("initialize")},
                  {
                      ks::ivar<&M::_editingContext>("_editingContext"),
                      ks::ivar<&M::_fetchSpecificationName>("_fetchSpecificationName"),
                      ks::ivar<&M::_fetchSpecification>("_fetchSpecification"),
                      ks::ivar<&M::_auxiliaryQualifier>("_auxiliaryQualifier"),
                      ks::ivar<&M::_bindings>("_bindings"),
                      ks::ivar<&M::_flags>("_flags"),
                  });
