// OVDatabase's creation, models and registered database contexts. The
// context list holds non-retaining values only, so a context's lifetime is
// its own business; every model in the list was added once, in order.
#include "ovaccess/database/access/OVDatabase.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSValue.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/_OVDatabaseSnapshots.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVEditingContext.h"  // the encoding of KSHashTable for the ivar list
#include "ovcontrol/OVObjectStore.h"

namespace {

using ks::sel;
using ks::str;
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
  self = self->initWithAdaptor(ks::send<OVAdaptor*>(ks::classAsObject(KSClassFromString(str<"OVAdaptor">())), sel<"adaptorWithModel:">(), model));
  if (self) self->addModel(model);
  return self;
}

void dealloc(M* self, SEL cmd) {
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
  ks::sendSuper<void>(&M::_obrt_class, self, cmd);
}

OVAdaptor* adaptor(M* self, SEL) { return self->_adaptor; }
KSArray* models(M* self, SEL) { return self->_models; }

// ---- Models.

void addModel(M* self, SEL, OVModel* model) { self->_models->addObject(model); }

BOOL addModelIfCompatible(M* self, SEL, OVModel* model) {
  if (self->_models->indexOfObjectIdenticalTo(model) != KSNotFound) return YES;
  KSString* adaptorName = model->adaptorName();
  if (!adaptorName || !adaptorName->isEqual(ks::send<KSString*>(self->_adaptor, sel<"name">()))) return NO;
  if (!ks::send<BOOL>(self->_adaptor, sel<"canServiceModel:">(), model)) return NO;
  self->addModel(model);
  return YES;
}

void removeModel(M* self, SEL cmd, OVModel* model) {
  uint32_t index = self->_models->indexOfObjectIdenticalTo(model);
  if (index == KSNotFound)
    ks::raise(KSInvalidArgumentException, "%s: attempt to remove unregistered model from OVDatabase: %@",
              sel_getName(cmd), model->name());
  self->_models->removeObjectAtIndex(index);
}

// Later models win: a model added to override entities of an earlier one.
OVEntity* entityNamed(M* self, SEL, KSString* name) {
  for (uint32_t i = self->_models->count(); i-- > 0;)
    if (OVEntity* entity = ks::as<OVModel>(self->_models->objectAtIndex(i))->entityNamed(name)) return entity;
  return nullptr;
}

OVEntity* entityForObject(M* self, SEL, id object) { return self->entityNamed(ks::rootFace(object)->entityName()); }

BOOL hasOpenChannels(M* self, SEL) { return ks::send<BOOL>(self->_adaptor, sel<"hasOpenChannels">()); }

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
                  });
