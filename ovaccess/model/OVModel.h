// OVModel, the root of the persistence model: named entities and stored
// procedures, read from a model directory or a single file and written back.
// An entity is held as a property-list stub and a stored procedure as its
// name until first use; both are built under _OVGlobalModelLock with a second
// look inside the lock, so each is built once, and a stub stays in the model
// until its entity has been built whole. Built entities are also in an
// index by name (OVModelEntityIndex.h) that entityNamed: reads without the
// lock.
//
//   OVModel* m = OVModel::class_()->alloc()->initWithContentsOfFile(ks::str<"/srv/Sales.ovmodeld">());
//   OVEntity* e = m->entityNamed(ks::str<"Customer">());
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMapTable;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSNotification;
struct OVAttribute;
struct OVEntity;
struct OVModelGroup;
struct OVStoredProcedure;
namespace ov {
struct EntityIndex;
}

extern "C" {
// Posted on the default notification center with each newly built entity.
extern KSString* const OVEntityLoadedNotification;
// "OV%@Prototypes": the names of the entities holding prototype attributes.
extern KSString* const OVPrototypesEntityNameFormat;
// The lazy-loading lock of every model, entity and relationship; null while
// the process has one thread, made once when it gets a second.
extern id _OVGlobalModelLock;
}

struct OVModel : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Take and drop _OVGlobalModelLock; nothing while it does not exist.
    void _lockLazyLoading() { ks::send<void>(this, ks::sel<"_lockLazyLoading">()); }
    void _unlockLazyLoading() { ks::send<void>(this, ks::sel<"_unlockLazyLoading">()); }
  };
  KS_CLASS_FACE(OVModel)

  OVModelGroup* _group;  // not retained: the group owns its models
  KSString* _name;
  KSString* _path;  // absolute
  KSDictionary* _userInfo;
  KSDictionary* _internalInfo;
  KSDictionary* _connectionDictionary;
  KSString* _adaptorName;
  KSMutableDictionary* _entitiesByName;  // name -> OVEntity, or its stub dictionary
  KSMapTable* _entitiesByClass;          // class -> entity name (not owned)
  KSMutableArray* _storedProcedures;     // OVStoredProcedure, or its name until loaded
  KSArray* _entities;                    // cache in name order; nil: rebuild
  KSMutableDictionary* _subEntitiesCache;  // parent name -> mutable array of child names
  KSMutableDictionary* _prototypesByName;
  ov::EntityIndex* _builtEntities;  // the built entities of _entitiesByName, changed with it
  uint32_t _extraRefCount;

  // ---- Creating and reading (OVModel+Reading.cpp)
  OVModel* initWithContentsOfFile(KSString* path) {
    return ks::send<OVModel*>(this, ks::sel<"initWithContentsOfFile:">(), path);
  }
  OVModel* initWithTableOfContentsPropertyList_path(KSDictionary* toc, KSString* path) {
    return ks::send<OVModel*>(this, ks::sel<"initWithTableOfContentsPropertyList:path:">(), toc, path);
  }
  OVModel* initWithPropertyList_owner(KSDictionary* plist, id owner) {
    return ks::send<OVModel*>(this, ks::sel<"initWithPropertyList:owner:">(), plist, owner);
  }
  void awakeWithPropertyList(KSDictionary* plist) { ks::send<void>(this, ks::sel<"awakeWithPropertyList:">(), plist); }

  // ---- Writing (OVModel+Writing.cpp)
  void encodeTableOfContentsIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeTableOfContentsIntoPropertyList:">(), plist);
  }
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }
  void write() { ks::send<void>(this, ks::sel<"write">()); }
  void writeToFile(KSString* path) { ks::send<void>(this, ks::sel<"writeToFile:">(), path); }
  void _setPath(KSString* path) { ks::send<void>(this, ks::sel<"_setPath:">(), path); }
  // The file manager's handler during a write: raises with the error.
  BOOL fileManager_shouldProceedAfterError(id manager, KSDictionary* error) {
    return ks::send<BOOL>(this, ks::sel<"fileManager:shouldProceedAfterError:">(), manager, error);
  }

  // ---- Reading the model
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSString* path() { return ks::send<KSString*>(this, ks::sel<"path">()); }
  KSString* adaptorName() { return ks::send<KSString*>(this, ks::sel<"adaptorName">()); }
  KSDictionary* connectionDictionary() { return ks::send<KSDictionary*>(this, ks::sel<"connectionDictionary">()); }
  KSDictionary* userInfo() { return ks::send<KSDictionary*>(this, ks::sel<"userInfo">()); }
  KSDictionary* _internalInfo_() { return ks::send<KSDictionary*>(this, ks::sel<"_internalInfo">()); }
  OVModelGroup* modelGroup() { return ks::send<OVModelGroup*>(this, ks::sel<"modelGroup">()); }
  KSArray* entityNames() { return ks::send<KSArray*>(this, ks::sel<"entityNames">()); }
  OVEntity* entityNamed(KSString* name) { return ks::send<OVEntity*>(this, ks::sel<"entityNamed:">(), name); }
  KSArray* entities() { return ks::send<KSArray*>(this, ks::sel<"entities">()); }
  OVEntity* entityForObject(id object) { return ks::send<OVEntity*>(this, ks::sel<"entityForObject:">(), object); }
  OVEntity* _entityForClass(Class cls) { return ks::send<OVEntity*>(this, ks::sel<"_entityForClass:">(), cls); }
  KSArray* storedProcedureNames() { return ks::send<KSArray*>(this, ks::sel<"storedProcedureNames">()); }
  OVStoredProcedure* storedProcedureNamed(KSString* name) {
    return ks::send<OVStoredProcedure*>(this, ks::sel<"storedProcedureNamed:">(), name);
  }
  KSArray* storedProcedures() { return ks::send<KSArray*>(this, ks::sel<"storedProcedures">()); }
  OVAttribute* prototypeAttributeNamed(KSString* name) {
    return ks::send<OVAttribute*>(this, ks::sel<"prototypeAttributeNamed:">(), name);
  }
  KSArray* availablePrototypeAttributeNames() {
    return ks::send<KSArray*>(this, ks::sel<"availablePrototypeAttributeNames">());
  }
  BOOL isPrototypesEntity(OVEntity* entity) { return ks::send<BOOL>(this, ks::sel<"isPrototypesEntity:">(), entity); }
  KSArray* referencesToProperty(id property) {
    return ks::send<KSArray*>(this, ks::sel<"referencesToProperty:">(), property);
  }
  KSArray* externalModelsReferenced() { return ks::send<KSArray*>(this, ks::sel<"externalModelsReferenced">()); }
  KSArray* externalModelsCurrentlyReferenced() {
    return ks::send<KSArray*>(this, ks::sel<"externalModelsCurrentlyReferenced">());
  }
  KSArray* _instantiatedEntities() { return ks::send<KSArray*>(this, ks::sel<"_instantiatedEntities">()); }

  // ---- Editing (OVModel+Editing.cpp)
  void setName(KSString* name) { ks::send<void>(this, ks::sel<"setName:">(), name); }
  void setAdaptorName(KSString* name) { ks::send<void>(this, ks::sel<"setAdaptorName:">(), name); }
  void setConnectionDictionary(KSDictionary* d) { ks::send<void>(this, ks::sel<"setConnectionDictionary:">(), d); }
  void setUserInfo(KSDictionary* d) { ks::send<void>(this, ks::sel<"setUserInfo:">(), d); }
  void _setInternalInfo(KSDictionary* d) { ks::send<void>(this, ks::sel<"_setInternalInfo:">(), d); }
  void addEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"addEntity:">(), entity); }
  void _addEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"_addEntity:">(), entity); }
  void _setEntity_forEntityName_className(id entityOrStub, KSString* name, KSString* className) {
    ks::send<void>(this, ks::sel<"_setEntity:forEntityName:className:">(), entityOrStub, name, className);
  }
  void removeEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"removeEntity:">(), entity); }
  void _removeEntity(id entityOrStub) { ks::send<void>(this, ks::sel<"_removeEntity:">(), entityOrStub); }
  void removeEntityAndReferences(OVEntity* entity) {
    ks::send<void>(this, ks::sel<"removeEntityAndReferences:">(), entity);
  }
  void _removePropertiesReferencingEntity(OVEntity* entity) {
    ks::send<void>(this, ks::sel<"_removePropertiesReferencingEntity:">(), entity);
  }
  void addStoredProcedure(OVStoredProcedure* p) { ks::send<void>(this, ks::sel<"addStoredProcedure:">(), p); }
  void removeStoredProcedure(OVStoredProcedure* p) { ks::send<void>(this, ks::sel<"removeStoredProcedure:">(), p); }
  void setModelGroup(OVModelGroup* group) { ks::send<void>(this, ks::sel<"setModelGroup:">(), group); }
  void loadAllModelObjects() { ks::send<void>(this, ks::sel<"loadAllModelObjects">()); }
  void unbindFromExternalReferences() { ks::send<void>(this, ks::sel<"unbindFromExternalReferences">()); }
  void beautifyNames() { ks::send<void>(this, ks::sel<"beautifyNames">()); }

  // ---- Stubs and sub-entity links
  void _addFakeEntityWithPropertyList(KSDictionary* stub) {
    ks::send<void>(this, ks::sel<"_addFakeEntityWithPropertyList:">(), stub);
  }
  OVEntity* _addEntityWithPropertyList(KSDictionary* plist) {
    return ks::send<OVEntity*>(this, ks::sel<"_addEntityWithPropertyList:">(), plist);
  }
  void _registerChild_forParent(KSString* child, KSString* parent) {
    ks::send<void>(this, ks::sel<"_registerChild:forParent:">(), child, parent);
  }
  KSArray* _childrenForEntityNamed(KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"_childrenForEntityNamed:">(), name);
  }
  void _setInheritanceLinks(KSDictionary* links) { ks::send<void>(this, ks::sel<"_setInheritanceLinks:">(), links); }

  // ---- Fetch specification files (OVModel+FetchFiles.cpp)
  KSString* _filenameForFetchSpecificationDictionaryForEntityNamed_withModelPath(KSString* name, KSString* path) {
    return ks::send<KSString*>(this, ks::sel<"_filenameForFetchSpecificationDictionaryForEntityNamed:withModelPath:">(),
                               name, path);
  }
  KSMutableDictionary* _loadFetchSpecificationDictionaryForEntityNamed(KSString* name) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_loadFetchSpecificationDictionaryForEntityNamed:">(), name);
  }
  BOOL _writeFetchSpecificationDictionary_forEntityNamed_toModelPath(KSDictionary* d, KSString* name,
                                                                     KSString* path) {
    return ks::send<BOOL>(this, ks::sel<"_writeFetchSpecificationDictionary:forEntityNamed:toModelPath:">(), d, name,
                          path);
  }

  // ---- Class descriptions and prototypes
  void _classDescriptionNeeded(KSNotification* n) { ks::send<void>(this, ks::sel<"_classDescriptionNeeded:">(), n); }
  void createPrototypeCache() { ks::send<void>(this, ks::sel<"createPrototypeCache">()); }
  void addAttributesToPrototypesCache(KSArray* attributes) {
    ks::send<void>(this, ks::sel<"addAttributesToPrototypesCache:">(), attributes);
  }
  void _resetPrototypeCache() { ks::send<void>(this, ks::sel<"_resetPrototypeCache">()); }
};
