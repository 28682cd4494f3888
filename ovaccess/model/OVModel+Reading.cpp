// Reading a model: from a directory's table of contents or a single file,
// the entity stubs with their class map and sub-entity links, and the lazy
// builds of entities and stored procedures. A stub leaves the model only
// once its entity has been built and linked; a build that raises puts the
// stub back, so a later write still finds everything the files held.
#include <algorithm>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelEntityIndex.h"
#include "ovaccess/model/OVModelFiles.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVEntityNameChanges.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovcontrol/OVGenericRecord.h"

namespace {

using ks::sel;
using ks::str;

KSString* stringAt(KSDictionary* d, const char* key) {
  return ks::as<KSString>(d->objectForKey(KSString::class_()->stringWithUTF8String(key)));
}

void takeModelKeys(OVModel* self, KSDictionary* plist) {
  self->setConnectionDictionary(ks::as<KSDictionary>(plist->objectForKey(str<"connectionDictionary">())));
  self->setAdaptorName(stringAt(plist, "adaptorName"));
  id info = plist->objectForKey(str<"userInfo">());
  if (!info) info = plist->objectForKey(str<"userDictionary">());
  self->setUserInfo(ks::as<KSDictionary>(info));
  self->_setInternalInfo(ks::as<KSDictionary>(plist->objectForKey(str<"internalInfo">())));
}

void addStubs(OVModel* self, KSArray* entities, bool full) {
  for (uint32_t i = 0; i < entities->count(); i++) {
    KSDictionary* entry = ks::as<KSDictionary>(entities->objectAtIndex(i));
    if (!full) {
      self->_addFakeEntityWithPropertyList(entry);
      continue;
    }
    KSMutableDictionary* stub = entry->mutableCopy()->autorelease();
    stub->setObject_forKey(str<"Y">(), str<"__fullPlist">());
    self->_addFakeEntityWithPropertyList(stub);
  }
}

// ---- Creating.

id initWithContentsOfFile(OVModel* self, SEL, KSString* path) {
  if (!path) {
    self->release();
    ks::raise(KSInvalidArgumentException, "empty path\n");
  }
  KSFileManager* files = KSFileManager::class_()->defaultManager();
  BOOL isDirectory = NO;
  if (!files->fileExistsAtPath_isDirectory(path, &isDirectory)) {
    self->release();
    ks::raise(KSInvalidArgumentException, "File not found %@\n", path);
  }
  if (!isDirectory && path->pathExtension()->isEqualToString(str<"ovmodeld">())) {
    path = path->stringByDeletingLastPathComponent();
    isDirectory = YES;
  }
  if (isDirectory) {
    KSString* index = path->stringByAppendingPathComponent(str<"index.ovmodeld">());
    KSDictionary* toc = KSDictionary::class_()->dictionaryWithContentsOfFile(index);
    if (!toc) toc = KSDictionary::class_()->dictionaryWithContentsOfFile(path->stringByAppendingPathComponent(str<"ovmodel.plist">()));
    if (!toc) {
      self->release();
      ks::raise(KSInvalidArgumentException, "Unable to read %@\n", index);
    }
    return self->initWithTableOfContentsPropertyList_path(toc, path);
  }
  KSDictionary* plist = KSDictionary::class_()->dictionaryWithContentsOfFile(path);
  if (!plist) {
    self->release();
    ks::raise(KSInvalidArgumentException, "Unable to read %@\n", path);
  }
  self = self->initWithPropertyList_owner(plist, nil);
  if (!self) return self;
  try {
    self->setName(path->lastPathComponent()->stringByDeletingPathExtension());
    self->_setPath(path);
    self->awakeWithPropertyList(plist);
  } catch (...) {
    self->release();
    throw;
  }
  return self;
}

id initWithTableOfContents(OVModel* self, SEL, KSDictionary* toc, KSString* path) {
  self = self->init();
  if (!self) return self;
  try {
    self->_setPath(path);
    self->setName(path->lastPathComponent()->stringByDeletingPathExtension());
    takeModelKeys(self, toc);
    KSArray* procedures = ks::as<KSArray>(toc->objectForKey(str<"storedProcedures">()));
    if (procedures) self->_storedProcedures = procedures->shallowMutableCopy();
    KSArray* entities = ks::as<KSArray>(toc->objectForKey(str<"entities">()));
    if (entities) addStubs(self, entities, false);
  } catch (...) {
    self->release();
    throw;
  }
  return self;
}

id initWithPropertyList(OVModel* self, SEL, KSDictionary* plist, id) {
  ov::SuppressedObserverNotification quiet;
  self = self->init();
  if (!self) return self;
  // A failed read leaves no model behind.
  try {
    takeModelKeys(self, plist);
    KSArray* entities = ks::as<KSArray>(plist->objectForKey(str<"entities">()));
    if (entities) addStubs(self, entities, true);
    KSDictionary* inheritance = ks::as<KSDictionary>(plist->objectForKey(str<"inheritance">()));
    if (inheritance) self->_setInheritanceLinks(inheritance);
  } catch (...) {
    self->release();
    throw;
  }
  return self;
}

void awakeWithPropertyList(OVModel*, SEL, KSDictionary*) {}

// ---- Stubs and links.

void addFakeEntity(OVModel* self, SEL, KSDictionary* stub) {
  KSString* name = stringAt(stub, "name");
  self->_setEntity_forEntityName_className(stub, name, stringAt(stub, "className"));
  self->_entities->release();
  self->_entities = nullptr;
  KSString* parent = stringAt(stub, "parent");
  if (parent) self->_registerChild_forParent(name, parent);
}

void setEntityForName(OVModel* self, SEL, id entityOrStub, KSString* name, KSString* className) {
  if (className) {
    Class cls = OVEntity::class_()->_javaPackageTolerantClassWithClassName(className);
    if (!cls) cls = OVGenericRecord::class_();
    if (!ks::asClass<KSObject>(cls)->instancesRespondToSelector(sel<"entity">())) KSMapInsert(self->_entitiesByClass, cls, name);
  }
  ov::HeldLazyLoadingLock lazy;
  self->_entitiesByName->setObject_forKey(entityOrStub, name);
  ov::indexEntity(self->_builtEntities, name, ov::isEntityStub(entityOrStub) ? nullptr : ks::as<OVEntity>(entityOrStub));
  ov::noteEntityNameChange();
}

void registerChild(OVModel* self, SEL, KSString* child, KSString* parent) {
  if (self->_group) {
    self->_group->_registerChild_forParent(child, parent);
    return;
  }
  if (!self->_subEntitiesCache) self->_subEntitiesCache = KSMutableDictionary::class_()->alloc()->init();
  id children = self->_subEntitiesCache->objectForKey(parent);
  if (!children) {
    children = KSMutableArray::class_()->arrayWithCapacity(2);
    self->_subEntitiesCache->setObject_forKey(children, parent);
  }
  // Unbinding registers built entities again as stubs: a child is listed
  // once however often its stub is registered.
  if (!ks::as<KSMutableArray>(children)->containsObject(child)) ks::as<KSMutableArray>(children)->addObject(child);
}

id childrenForEntityNamed(OVModel* self, SEL, KSString* name) {
  if (self->_group) return self->_group->_childrenForEntityNamed(name);
  return self->_subEntitiesCache->objectForKey(name);
}

void setInheritanceLinks(OVModel* self, SEL, KSDictionary* links) {
  KSArray* parents = links->allKeys();
  for (uint32_t i = 0; i < parents->count(); i++) {
    KSString* parentName = ks::as<KSString>(parents->objectAtIndex(i));
    OVEntity* parent = self->entityNamed(parentName);
    KSArray* children = ks::as<KSArray>(links->objectForKey(parentName));
    for (uint32_t j = 0; j < children->count(); j++)
      parent->addSubEntity(self->entityNamed(ks::as<KSString>(children->objectAtIndex(j))));
  }
}

// ---- Entities.

KSArray* entityNames(OVModel* self, SEL) {
  return self->_entitiesByName->allKeys()->sortedArrayUsingSelector(sel<"compare:">());
}

// Looks a name up in the group when the model has one, else in the model.
OVEntity* lookUp(OVModel* self, KSString* name) {
  return self->_group ? self->_group->entityNamed(name) : self->entityNamed(name);
}

id addEntityWithPropertyList(OVModel* self, SEL cmd, KSDictionary* plist) {
  KSString* className = stringAt(plist, "entityClass");
  Class cls = OVEntity::class_();
  if (className) {
    cls = KSClassFromString(className);
    if (!cls)
      ks::raise(KSInvalidArgumentException, "%@: Unknown class.(%s)\n", className, sel_getName(cmd));
  }
  OVEntity* entity = ks::asClass<OVEntity>(cls)->allocWithZone(self->zone())->initWithPropertyList_owner(plist, self);
  self->_addEntity(entity);
  entity->release();
  KSArray* children = self->_childrenForEntityNamed(entity->name());
  for (uint32_t i = 0; i < children->count(); i++) {
    KSString* childName = ks::as<KSString>(children->objectAtIndex(i));
    OVEntity* child = lookUp(self, childName);
    if (!child) ks::raise(KSInvalidArgumentException, "Unable to locate subentity named %@\n", childName);
    // A model file naming an entity its own ancestor would make a cycle of
    // entities that keep each other alive.
    if (child == entity || entity->isSubEntityOf(child))
      ks::raise(KSInvalidArgumentException, "Entity %@ cannot be a subentity of itself\n", childName);
    entity->addSubEntity(child);
  }
  KSString* parent = stringAt(plist, "parent");
  if (parent) lookUp(self, parent);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(OVEntityLoadedNotification, entity);
  return entity;
}

// The complete property list of a table-of-contents stub: the stub with its
// entity file over it. A missing file adds nothing (the stub may hold the
// whole entity); a file that is there but does not read raises, so that a
// write never replaces a good file with less than it held.
KSDictionary* completeList(OVModel* self, KSDictionary* stub, KSString* name) {
  if (stub->objectForKey(str<"__fullPlist">())) return stub;
  KSMutableDictionary* full = stub->mutableCopy()->autorelease();
  KSString* file = ov::modelFilePath(name, str<"plist">(), self->_path);
  KSDictionary* contents = KSDictionary::class_()->dictionaryWithContentsOfFile(file);
  if (contents)
    full->addEntriesFromDictionary(contents);
  else if (KSFileManager::class_()->defaultManager()->fileExistsAtPath(file))
    ks::raise(KSInvalidArgumentException, "Unable to read %@\n", file);
  return full;
}

id entityNamed(OVModel* self, SEL, KSString* name) {
  // A built entity, the usual case once a model is in use: from the index,
  // without the lock.
  if (OVEntity* built = ov::indexedEntity(self->_builtEntities, name)) return built;
  // The lookup itself is made under the lock (when it exists): a thread
  // building another stub replaces entries of the same dictionary, and an
  // unlocked read could meet it half changed.
  ov::HeldLazyLoadingLock lazy;
  id held = self->_entitiesByName->objectForKey(name);
  if (!ov::isEntityStub(held)) return held;
  ov::SuppressedObserverNotification quiet;
  KSDictionary* stub = ks::as<KSDictionary>(held)->retain()->autorelease();
  KSDictionary* full = completeList(self, stub, name);
  self->_removeEntity(stub);
  try {
    return self->_addEntityWithPropertyList(full);
  } catch (...) {
    // Whatever got registered under the name is half built: the stub
    // takes its place again, and with it everything the files held.
    id partial = self->_entitiesByName->objectForKey(name);
    if (partial && !ov::isEntityStub(partial)) self->_removeEntity(ks::as<OVEntity>(partial));
    self->_setEntity_forEntityName_className(stub, name, stringAt(stub, "className"));
    self->_entities->release();
    self->_entities = nullptr;
    throw;
  }
}

KSArray* entities(OVModel* self, SEL) {
  KSArray* cached;
  {
    ov::HeldLazyLoadingLock lazy;
    cached = self->_entities->retain();
  }
  if (cached) return cached->autorelease();
  KSArray* names = self->entityNames();
  KSMutableArray* all = KSMutableArray::class_()->arrayWithCapacity(names->count());
  for (uint32_t i = 0; i < names->count(); i++) all->addObject(self->entityNamed(ks::as<KSString>(names->objectAtIndex(i))));
  ov::HeldLazyLoadingLock lazy;
  if (!self->_entities) self->_entities = KSArray::class_()->alloc()->initWithArray(all);
  return self->_entities->retain()->autorelease();
}

id entityForClass(OVModel* self, SEL, Class cls) {
  for (; cls; cls = cls->super_class) {
    void* name = KSMapGet(self->_entitiesByClass, cls);
    if (name) return self->entityNamed(static_cast<KSString*>(name));
  }
  return nil;
}

id entityForObject(OVModel* self, SEL, id object) {
  if (!object) return nil;
  KSObject* o = ks::rootFace(object);
  if (o->respondsToSelector(sel<"entity">())) {
    OVEntity* entity = ks::send<OVEntity*>(object, sel<"entity">());
    return entity->model() == self ? entity : nullptr;
  }
  return self->_entityForClass(o->class_());
}

KSArray* instantiatedEntities(OVModel* self, SEL) {
  ov::HeldLazyLoadingLock lazy;
  ov::SuppressedObserverNotification quiet;
  KSArray* held = self->_entitiesByName->allValues();
  KSMutableArray* built = KSMutableArray::class_()->arrayWithCapacity(held->count());
  for (uint32_t i = 0; i < held->count(); i++)
    if (!ov::isEntityStub(held->objectAtIndex(i))) built->addObject(held->objectAtIndex(i));
  return built;
}

KSArray* collectExternalModels(KSArray* entities) {
  KSMutableArray* models = KSMutableArray::class_()->arrayWithCapacity(2);
  for (uint32_t i = 0; i < entities->count(); i++) {
    KSArray* found = ks::as<OVEntity>(entities->objectAtIndex(i))->externalModelsReferenced();
    for (uint32_t j = 0; j < found->count(); j++)
      if (models->indexOfObjectIdenticalTo(found->objectAtIndex(j)) == KSNotFound) models->addObject(found->objectAtIndex(j));
  }
  return models;
}

KSArray* externalModelsReferenced(OVModel* self, SEL) { return collectExternalModels(self->entities()); }
KSArray* externalModelsCurrentlyReferenced(OVModel* self, SEL) {
  return collectExternalModels(self->_instantiatedEntities());
}

// Appends every property that refers to property, each followed at once by
// what refers to it in turn. A property already on the way (properties that
// refer to each other through joins or definitions) is not followed again,
// so the walk ends.
void collectReferences(OVModel* self, id property, std::vector<id>& onTheWay, KSMutableArray*& found) {
  onTheWay.push_back(property);
  KSArray* all = self->entities();
  for (uint32_t i = 0; i < all->count(); i++) {
    OVEntity* entity = ks::as<OVEntity>(all->objectAtIndex(i));
    KSArray* lists[2] = {entity->attributes(), entity->relationships()};
    for (KSArray* list : lists) {
      for (uint32_t j = 0; j < list->count(); j++) {
        id candidate = list->objectAtIndex(j);
        if (!ks::send<BOOL>(candidate, sel<"referencesProperty:">(), property)) continue;
        if (!found) found = KSMutableArray::class_()->arrayWithCapacity(2);
        found->addObject(candidate);
        if (std::find(onTheWay.begin(), onTheWay.end(), candidate) == onTheWay.end())
          collectReferences(self, candidate, onTheWay, found);
      }
    }
  }
  onTheWay.pop_back();
}

KSArray* referencesToProperty(OVModel* self, SEL, id property) {
  KSMutableArray* found = nullptr;
  std::vector<id> onTheWay;
  collectReferences(self, property, onTheWay, found);
  return found;
}

BOOL isPrototypesEntity(OVModel*, SEL, OVEntity* entity) {
  KSString* name = entity->name();
  return name->hasPrefix(str<"OV">()) && name->_containsString(str<"Prototypes">());
}

// ---- Stored procedures.

KSArray* storedProcedureNames(OVModel* self, SEL) {
  ov::HeldLazyLoadingLock lazy;
  ov::SuppressedObserverNotification quiet;
  uint32_t count = self->_storedProcedures->count();
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id held = self->_storedProcedures->objectAtIndex(i);
    names->addObject(ks::rootFace(held)->isKindOfClass(KSString::class_()) ? held
                                                                           : ks::send<id>(held, sel<"name">()));
  }
  return names->sortedArrayUsingSelector(sel<"compare:">());
}

id storedProcedureNamed(OVModel* self, SEL, KSString* name) {
  ov::HeldLazyLoadingLock lazy;
  ov::SuppressedObserverNotification quiet;
  for (uint32_t i = 0; i < self->_storedProcedures->count(); i++) {
    id held = self->_storedProcedures->objectAtIndex(i);
    if (!ks::rootFace(held)->isKindOfClass(KSString::class_())) {
      if (ks::as<OVStoredProcedure>(held)->name()->isEqualToString(name)) return held;
      continue;
    }
    if (!ks::as<KSString>(held)->isEqualToString(name)) continue;
    KSString* file = ov::modelFilePath(name, str<"storedProcedure">(), self->_path);
    KSDictionary* plist = KSDictionary::class_()->dictionaryWithContentsOfFile(file);
    if (!plist)
      ks::raise(KSInvalidArgumentException,
                "Corrupted model file. The table of contents includes a stored procedure \"%@\" that is not in the "
                "omodeld directory!",
                name);
    OVStoredProcedure* procedure =
        OVStoredProcedure::class_()->allocWithZone(self->zone())->initWithPropertyList_owner(plist, self);
    self->_storedProcedures->replaceObjectAtIndex_withObject(i, procedure);
    procedure->release();
    return procedure;
  }
  return nil;
}

KSArray* storedProcedures(OVModel* self, SEL) {
  KSArray* names = self->storedProcedureNames();
  for (uint32_t i = 0; i < names->count(); i++) self->storedProcedureNamed(ks::as<KSString>(names->objectAtIndex(i)));
  return self->_storedProcedures;
}

}  // namespace

KS_REGISTER_CATEGORY(OVModel, Reading,
                     {
                         ks::method<initWithContentsOfFile>("initWithContentsOfFile:"),
                         ks::method<initWithTableOfContents>("initWithTableOfContentsPropertyList:path:"),
                         ks::method<initWithPropertyList>("initWithPropertyList:owner:"),
                         ks::method<awakeWithPropertyList>("awakeWithPropertyList:"),
                         ks::method<addFakeEntity>("_addFakeEntityWithPropertyList:"),
                         ks::method<setEntityForName>("_setEntity:forEntityName:className:"),
                         ks::method<registerChild>("_registerChild:forParent:"),
                         ks::method<childrenForEntityNamed>("_childrenForEntityNamed:"),
                         ks::method<setInheritanceLinks>("_setInheritanceLinks:"),
                         ks::method<entityNames>("entityNames"),
                         ks::method<addEntityWithPropertyList>("_addEntityWithPropertyList:"),
                         ks::method<entityNamed>("entityNamed:"),
                         ks::method<entities>("entities"),
                         ks::method<entityForClass>("_entityForClass:"),
                         ks::method<entityForObject>("entityForObject:"),
                         ks::method<instantiatedEntities>("_instantiatedEntities"),
                         ks::method<externalModelsReferenced>("externalModelsReferenced"),
                         ks::method<externalModelsCurrentlyReferenced>("externalModelsCurrentlyReferenced"),
                         ks::method<referencesToProperty>("referencesToProperty:"),
                         ks::method<isPrototypesEntity>("isPrototypesEntity:"),
                         ks::method<storedProcedureNames>("storedProcedureNames"),
                         ks::method<storedProcedureNamed>("storedProcedureNamed:"),
                         ks::method<storedProcedures>("storedProcedures"),
                     });
