// The model group's instance side: adding and removing models with their
// checks and notices, lookups across the models in turn, the delegate with
// the bits of what it answers, and the sub-entity links the models hand over
// when they join. The group retains its models; each model points back at
// it without retaining it.
#include "ovaccess/model/OVModelGroup.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovcontrol/OVFetch.h"

KS_DEFINE_CONSTANT_STRING(OVModelAddedNotification);
KS_DEFINE_CONSTANT_STRING(OVModelInvalidatedNotification);

namespace {

using ks::sel;

id init(OVModelGroup* self, SEL) {
  self = ks::sendSuper<OVModelGroup*>(&OVModelGroup::_obrt_class, self, sel<"init">());
  if (self) self->_modelsByName = KSMutableDictionary::class_()->alloc()->init();
  return self;
}

void dealloc(OVModelGroup* self, SEL) {
  // The models outlive the group only through other holders; they must not
  // keep pointing at it.
  KSArray* models = self->_modelsByName->allValues();
  for (uint32_t i = 0; i < models->count(); i++) ks::as<OVModel>(models->objectAtIndex(i))->setModelGroup(nullptr);
  self->_modelsByName->release();
  self->_subEntitiesCache->release();
  ks::sendSuper<void>(&OVModelGroup::_obrt_class, self, sel<"dealloc">());
}

KSArray* models(OVModelGroup* self, SEL) { return self->_modelsByName->allValues(); }
KSArray* modelNames(OVModelGroup* self, SEL) { return self->_modelsByName->allKeys(); }
id modelNamed(OVModelGroup* self, SEL, KSString* name) { return self->_modelsByName->objectForKey(name); }

void addModel(OVModelGroup* self, SEL cmd, OVModel* model) {
  KSString* name = model->name();
  if (self->_modelsByName->objectForKey(name))
    ks::raise(KSInvalidArgumentException, "%@ -- %@ 0x%x: Illegal attempt to add model named '%@' more than once.",
              KSString::class_()->stringWithUTF8String(sel_getName(cmd)), self->class_()->description(),
              static_cast<void*>(self), name);
  KSMutableSet* held = KSMutableSet::class_()->setWithCapacity(16);
  KSArray* models = self->_modelsByName->allValues();
  for (uint32_t i = 0; i < models->count(); i++)
    held->addObjectsFromArray(ks::as<OVModel>(models->objectAtIndex(i))->entityNames());
  KSMutableSet* shared = KSMutableSet::class_()->setWithArray(model->entityNames());
  shared->intersectSet(held);
  if (shared->count())
    ks::raise(KSInvalidArgumentException,
              "%@ -- %@ 0x%x: The model '%@' has an entity name conflict with the entities already in the model "
              "group %@",
              KSString::class_()->stringWithUTF8String(sel_getName(cmd)), self->class_()->description(),
              static_cast<void*>(self), name, shared);
  model->setModelGroup(self);
  self->_modelsByName->setObject_forKey(model, name);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(OVModelAddedNotification, model);
}

OVModel* addModelWithFile(OVModelGroup* self, SEL, KSString* path) {
  OVModel* model = OVModel::class_()->alloc()->initWithContentsOfFile(path);
  if (!model) return nullptr;
  model->autorelease();
  self->addModel(model);
  return model;
}

KSString* resolvedPath(KSString* path) { return path->stringByStandardizingPath()->stringByResolvingSymlinksInPath(); }

// A model of that name read from another directory is not the one asked for.
OVModel* modelWithPath(OVModelGroup* self, SEL, KSString* path) {
  if (!path) return nullptr;
  OVModel* model = self->modelNamed(path->lastPathComponent()->stringByDeletingPathExtension());
  KSString* own = model->path();
  if (!own || !resolvedPath(own)->isEqualToString(resolvedPath(path))) return nullptr;
  return model;
}

void unbindAllModels(OVModelGroup* self, SEL) {
  KSArray* models = self->_modelsByName->allValues();
  for (uint32_t i = 0; i < models->count(); i++) ks::as<OVModel>(models->objectAtIndex(i))->unbindFromExternalReferences();
}

void unbindReferencesToModel(OVModelGroup* self, SEL, OVModel* model) {
  KSArray* models = self->_modelsByName->allValues();
  bool referred = false;
  for (uint32_t i = 0; i < models->count() && !referred; i++) {
    OVModel* other = ks::as<OVModel>(models->objectAtIndex(i));
    if (other != model && other->externalModelsCurrentlyReferenced()->indexOfObjectIdenticalTo(model) != KSNotFound)
      referred = true;
  }
  if (referred) self->unbindAllModels();
}

void removeModel(OVModelGroup* self, SEL, OVModel* model) {
  if (!model) return;
  model->retain();
  self->unbindReferencesToModel(model);
  self->_modelsByName->removeObjectForKey(model->name());
  model->setModelGroup(nullptr);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(OVModelInvalidatedNotification, model);
  model->release();
}

id entityNamed(OVModelGroup* self, SEL, KSString* name) {
  KSArray* models = self->_modelsByName->allValues();
  for (uint32_t i = 0; i < models->count(); i++) {
    id found = ks::as<OVModel>(models->objectAtIndex(i))->entityNamed(name);
    if (found) return found;
  }
  return nil;
}

id storedProcedureNamed(OVModelGroup* self, SEL, KSString* name) {
  KSArray* models = self->_modelsByName->allValues();
  for (uint32_t i = 0; i < models->count(); i++) {
    id found = ks::as<OVModel>(models->objectAtIndex(i))->storedProcedureNamed(name);
    if (found) return found;
  }
  return nil;
}

OVFetchSpecification* fetchSpecificationNamed(OVModelGroup* self, SEL, KSString* name, KSString* entityName) {
  return self->entityNamed(entityName)->fetchSpecificationNamed(name);
}

id entityForObject(OVModelGroup* self, SEL, id object) {
  return self->entityNamed(ks::send<KSString*>(object, sel<"entityName">()));
}

void loadAllModelObjects(OVModelGroup* self, SEL) {
  KSArray* models = self->_modelsByName->allValues();
  for (uint32_t i = 0; i < models->count(); i++) ks::as<OVModel>(models->objectAtIndex(i))->loadAllModelObjects();
}

// ---- The delegate

id delegate(OVModelGroup* self, SEL) { return self->_delegate; }

void setDelegate(OVModelGroup* self, SEL, id delegate) {
  self->_delegate = delegate;
  auto answers = [&](SEL selector) -> uint32_t {
    return delegate && ks::rootFace(delegate)->respondsToSelector(selector) ? 1 : 0;
  };
  OVModelGroupDelegateRespondsTo& bits = self->_delegateRespondsTo;
  bits = OVModelGroupDelegateRespondsTo{};
  bits.entityNamed = answers(sel<"modelGroup:entityNamed:">());
  bits.relationshipForRow = answers(sel<"entity:relationshipForRow:relationship:">());
  bits.subEntityForEntity = answers(sel<"subEntityForEntity:primaryKey:isFinal:">());
  bits.finalSubEntityForEntity = answers(sel<"subEntityForEntity:primaryKey:">());
  bits.failedToLookupClassNamed = answers(sel<"entity:failedToLookupClassNamed:">());
  bits.classForObjectWithGlobalID = answers(sel<"entity:classForObjectWithGlobalID:">());
}

KSString* description(OVModelGroup* self, SEL) {
  KSArray* models = self->_modelsByName->allValues();
  if (!models->count()) return ks::str<"There are no models in the current OVModelGroup.">();
  KSMutableArray* pairs = KSMutableArray::class_()->arrayWithCapacity(models->count());
  for (uint32_t i = 0; i < models->count(); i++) {
    OVModel* model = ks::as<OVModel>(models->objectAtIndex(i));
    KSString* name = model->name();
    KSString* path = model->path();
    pairs->addObject(KSArray::class_()->arrayWithObjects(name ? name : ks::str<"unnamed model">(),
                                                         path ? path : ks::str<"no path">()));
  }
  return pairs->description();
}

// ---- Sub-entity links

void registerChild(OVModelGroup* self, SEL, KSString* child, KSString* parent) {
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

void addSubEntitiesCache(OVModelGroup* self, SEL, KSDictionary* cache) {
  if (!cache) return;
  if (!self->_subEntitiesCache) self->_subEntitiesCache = KSMutableDictionary::class_()->alloc()->init();
  KSArray* parents = cache->allKeys();
  for (uint32_t i = 0; i < parents->count(); i++) {
    id parent = parents->objectAtIndex(i);
    KSArray* given = ks::as<KSArray>(cache->objectForKey(parent));
    id existing = self->_subEntitiesCache->objectForKey(parent);
    if (!existing) {
      self->_subEntitiesCache->setObject_forKey(given, parent);
      continue;
    }
    for (uint32_t j = 0; j < given->count(); j++)
      if (!ks::as<KSArray>(existing)->containsObject(given->objectAtIndex(j)))
        ks::as<KSMutableArray>(existing)->addObject(given->objectAtIndex(j));
  }
}

id childrenForEntityNamed(OVModelGroup* self, SEL, KSString* name) {
  return self->_subEntitiesCache->objectForKey(name);
}

}  // namespace

KS_CLASS_DEFINITION(OVModelGroup, KSObject);
KS_REGISTER_CLASS(OVModelGroup,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<models>("models"),
                      ks::method<modelNames>("modelNames"),
                      ks::method<modelNamed>("modelNamed:"),
                      ks::method<addModel>("addModel:"),
                      ks::method<addModelWithFile>("addModelWithFile:"),
                      ks::method<modelWithPath>("modelWithPath:"),
                      ks::method<unbindAllModels>("unbindAllModels"),
                      ks::method<removeModel>("removeModel:"),
                      ks::method<unbindReferencesToModel>("unbindReferencesToModel:"),
                      ks::method<entityNamed>("entityNamed:"),
                      ks::method<storedProcedureNamed>("storedProcedureNamed:"),
                      ks::method<fetchSpecificationNamed>("fetchSpecificationNamed:entityNamed:"),
                      ks::method<entityForObject>("entityForObject:"),
                      ks::method<loadAllModelObjects>("loadAllModelObjects"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<description>("description"),
                      ks::method<registerChild>("_registerChild:forParent:"),
                      ks::method<addSubEntitiesCache>("_addSubEntitiesCache:"),
                      ks::method<childrenForEntityNamed>("_childrenForEntityNamed:"),
                  },
                  {});
