// OVDatabase's creation, models and registered database contexts. The
// context list holds non-retaining values only, so a context's lifetime is
// its own business; every model in the list was added once, in order.
#include "ovaccess/database/access/OVDatabase.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSValue.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/_OVDatabaseSnapshots.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/_OVEntityNameChanges.h"
#include "ovcontrol/OVEditingContext.h"  // the encoding of KSHashTable for the ivar list
#include "ovcontrol/OVObjectStore.h"

namespace {

using ks::sel;
using M = OVDatabase;

// ---- Creation.

M* initWithAdaptor(M* self, SEL cmd, OVAdaptor* adaptor) {
  if (!adaptor) {
    KSRelease(self);
    ks::raise(KSInvalidArgumentException, "%s: invalid nil value for adaptor\n", sel_getName(cmd));
  }
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  KSZone* zone = self->zone();
  self->_registeredContexts = KSMutableArray::class_()->allocWithZone(zone)->init();
  self->_models = KSMutableArray::class_()->allocWithZone(zone)->init();
  self->_adaptor = KSRetain(adaptor);
  self->_snapshots = ov::db::newSnapshotTable(self);
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      self, sel<"_globalIDChanged:">(), OVGlobalIDChangedNotification, nil);
  return self;
}

M* initWithModel(M* self, SEL, OVModel* model) {
  OVAdaptor* adaptor = nullptr;
  // A model whose adaptor cannot be loaded leaves no half-made database behind.
  KS_DURING
    adaptor = OVAdaptor::class_()->adaptorWithModel(model);
  KS_HANDLER
    KSRelease(self);
    localException->raise();
  KS_ENDHANDLER
  self = self->initWithAdaptor(adaptor);
  if (self) self->addModel(model);
  return self;
}

void dealloc(M* self, SEL cmd) {
  // A database made later at this address starts with no cached answers.
  ov::noteEntityNameChange();
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  KSRelease(self->_registeredContexts);
  self->_registeredContexts = nil;
  KSRelease(self->_models);
  self->_models = nil;
  KSRelease(self->_adaptor);
  self->_adaptor = nil;
  KSRelease(self->_entityCache);
  self->_entityCache = nil;
  if (self->_snapshots) {
    self->forgetAllSnapshots();
    // Records still counted outlive their snapshots; nobody can lower
    // their counts any more, so they go with the table.
    while (KSCountHashTable(self->_snapshots)) {
      KSHashEnumerator walk = KSEnumerateHashTable(self->_snapshots);
      ov::db::removeRecord(self, static_cast<_OVSnapshotRecord*>(KSNextHashEnumeratorItem(&walk)));
    }
    KSFreeHashTable(self->_snapshots);
    self->_snapshots = nullptr;
  }
  if (self->_spareRecord) KSZoneFree(KSDefaultMallocZone(), self->_spareRecord);
  self->_spareRecord = nullptr;
  ks::sendSuper<void>(&M::_obrt_class, self, cmd);
}

OVAdaptor* adaptor(M* self, SEL) { return self->_adaptor; }
KSArray* models(M* self, SEL) { return self->_models; }

// ---- Models.

void addModel(M* self, SEL, OVModel* model) {
  self->_models->addObject(model);
  ov::noteEntityNameChange();
}

BOOL addModelIfCompatible(M* self, SEL, OVModel* model) {
  if (self->_models->indexOfObjectIdenticalTo(model) != KSNotFound) return YES;
  KSString* adaptorName = model->adaptorName();
  if (!adaptorName || !adaptorName->isEqual(self->_adaptor->name())) return NO;
  if (!self->_adaptor->canServiceModel(model)) return NO;
  self->addModel(model);
  return YES;
}

void removeModel(M* self, SEL cmd, OVModel* model) {
  uint32_t index = self->_models->indexOfObjectIdenticalTo(model);
  if (index == KSNotFound)
    ks::raise(KSInvalidArgumentException, "%s: attempt to remove unregistered model from OVDatabase: %@",
              sel_getName(cmd), model->name());
  self->_models->removeObjectAtIndex(index);
  ov::noteEntityNameChange();
}

// The last entities this thread found by name, with the count of name
// changes they were found at. Every object a fetch makes, routes and
// forgets asks its database for its entity by name, and the models answer
// under the lazy-loading lock; the same few names come back row after row.
// Per thread, so that no lock guards it.
struct FoundEntities {
  static constexpr uint32_t kSize = 4;
  uint64_t changes = 0;  // the count the entries were found at; 0 matches none
  uint32_t next = 0;
  struct {
    M* database;
    OVEntity* entity;
  } found[kSize] = {};
};
thread_local FoundEntities foundEntities;

// Whether every model answers names as OVModel does, from its own entities;
// a model of a class of its own may answer from elsewhere, which no count
// of changes follows, and is asked every time.
bool modelsAnswerTheirOwnNames(M* self) {
  Class plain = OVModel::class_();
  for (uint32_t i = self->_models->count(); i-- > 0;)
    if (self->_models->objectAtIndex(i)->isa != plain) return false;
  return true;
}

OVEntity* foundBefore(M* self, KSString* name, uint64_t changes) {
  FoundEntities& kept = foundEntities;
  if (kept.changes != changes) return nullptr;
  // The name is usually the entity's own string (global IDs and rows carry
  // it); an equal string found elsewhere is compared by its characters.
  for (const auto& entry : kept.found)
    if (entry.database == self && entry.entity->_name == name) return entry.entity;
  for (const auto& entry : kept.found) {
    KSString* own = entry.database == self ? entry.entity->_name : nullptr;
    if (own && own->isEqualToString(name)) return entry.entity;
  }
  return nullptr;
}

void keepFound(M* self, OVEntity* entity, uint64_t changes) {
  FoundEntities& kept = foundEntities;
  if (kept.changes != changes) kept = FoundEntities{changes};
  kept.found[kept.next++ % FoundEntities::kSize] = {self, entity};
}

// Later models win: a model added to override entities of an earlier one.
OVEntity* entityNamed(M* self, SEL, KSString* name) {
  if (!name) return nullptr;
  // Read before the look-up: a change made meanwhile leaves the answer
  // kept under a count that no longer stands.
  uint64_t changes = ov::entityNameChangeCount();
  bool keeps = modelsAnswerTheirOwnNames(self);
  if (keeps)
    if (OVEntity* entity = foundBefore(self, name, changes)) return entity;
  for (uint32_t i = self->_models->count(); i-- > 0;)
    if (OVEntity* entity = ks::as<OVModel>(self->_models->objectAtIndex(i))->entityNamed(name)) {
      if (keeps) keepFound(self, entity, changes);
      return entity;
    }
  return nullptr;
}

OVEntity* entityForObject(M* self, SEL, id object) { return self->entityNamed(ks::rootFace(object)->entityName()); }

BOOL hasOpenChannels(M* self, SEL) { return self->_adaptor->hasOpenChannels(); }

// ---- Database contexts.

[[noreturn]] void raiseForContext(M* self, SEL cmd, const char* format, id context) {
  ks::raise(KSInternalInconsistencyException, format, KSStringFromSelector(cmd), KSStringFromClass(self->isa), self,
            KSStringFromClass(ks::rootFace(context)->getClass()), context);
}

uint32_t indexOfRegisteredContext(M* self, SEL, id context) {
  for (uint32_t i = self->_registeredContexts->count(); i-- > 0;)
    if (ks::as<KSValue>(self->_registeredContexts->objectAtIndex(i))->nonretainedObjectValue() == context) return i;
  return KSNotFound;
}

void registerContext(M* self, SEL cmd, id context) {
  if (ks::send<M*>(context, sel<"database">()) != self)
    raiseForContext(self, cmd, "%@: %@ 0x%x -- illegal attempt to register %@ 0x%x with different database value",
                    context);
  if (self->_indexOfRegisteredContext(context) != KSNotFound)
    raiseForContext(self, cmd, "%@: %@ 0x%x -- illegal attempt to register %@ 0x%x twice", context);
  self->_registeredContexts->addObject(KSValue::class_()->valueWithNonretainedObject(context));
}

void unregisterContext(M* self, SEL cmd, id context) {
  uint32_t index = self->_indexOfRegisteredContext(context);
  if (index == KSNotFound)
    raiseForContext(self, cmd, "%@: %@ 0x%x -- illegal attempt to unregister unkown %@ 0x%x", context);
  self->_registeredContexts->removeObjectAtIndex(index);
}

KSArray* registeredContexts(M* self, SEL) {
  uint32_t count = self->_registeredContexts->count();
  if (!count) return nullptr;
  KSMutableArray* contexts = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++)
    contexts->addObject(ks::as<KSValue>(self->_registeredContexts->objectAtIndex(i))->nonretainedObjectValue());
  return contexts;
}

}  // namespace

KS_CLASS_DEFINITION(OVDatabase, KSObject);
KS_REGISTER_CLASS(OVDatabase,
                  {
                      ks::method<initWithAdaptor>("initWithAdaptor:"),
                      ks::method<initWithModel>("initWithModel:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<adaptor>("adaptor"),
                      ks::method<models>("models"),
                      ks::method<addModel>("addModel:"),
                      ks::method<addModelIfCompatible>("addModelIfCompatible:"),
                      ks::method<removeModel>("removeModel:"),
                      ks::method<entityNamed>("entityNamed:"),
                      ks::method<entityForObject>("entityForObject:"),
                      ks::method<hasOpenChannels>("hasOpenChannels"),
                      ks::method<registerContext>("registerContext:"),
                      ks::method<unregisterContext>("unregisterContext:"),
                      ks::method<registeredContexts>("registeredContexts"),
                      ks::method<indexOfRegisteredContext>("_indexOfRegisteredContext:"),
                  },
                  {},
                  {
                      ks::ivar<&M::_registeredContexts>("_registeredContexts"),
                      ks::ivar<&M::_snapshots>("_snapshots"),
                      ks::ivar<&M::_models>("_models"),
                      ks::ivar<&M::_entityCache>("_entityCache"),
                      ks::ivar<&M::_adaptor>("_adaptor"),
                      ks::ivar<&M::_rec>("_rec"),
                      ks::ivar<&M::_spareRecord>("_spareRecord"),
                  });
