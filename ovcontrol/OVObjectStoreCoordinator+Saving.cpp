// The coordinator's object-store operations: each one routed to the store
// that owns its global ID, entity or fetch fetch (nothing happens
// when none does), the whole-store operations, and the save in phases over
// all stores. A save leaves no store locked, whatever raises: exactly the
// stores it locked are unlocked, last locked first.
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVCooperatingObjectStore.h"
#include "ovcontrol/OVCoordinatorStores.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace {

using ks::sel;
using M = OVObjectStoreCoordinator;
using Store = OVCooperatingObjectStore;
using Gid = OVGlobalID*;
using Ec = OVEditingContext*;

// ---- Routed operations: the same message, to the owner of the global ID (nil
// when none).

template <class R, class... A>
R routeByGlobalID(M* self, SEL cmd, Gid gid, A... args) {
  Store* store = self->objectStoreForGlobalID(gid);
  if (!store) return R();
  return ks::send<R>(store, cmd, gid, args...);
}

// Object first, the global ID second: routed by the global ID.
template <class R>
R routeObjectByGlobalID(M* self, SEL cmd, id object, Gid gid, Ec ec) {
  Store* store = self->objectStoreForGlobalID(gid);
  if (!store) return R();
  return ks::send<R>(store, cmd, object, gid, ec);
}

void didForgetObject(M* self, SEL cmd, Ec ec, Gid gid) {
  if (Store* store = self->objectStoreForGlobalID(gid)) ks::send<void>(store, cmd, ec, gid);
}

id faultForRawRow(M* self, SEL, KSDictionary* row, KSString* entityName, Ec ec) {
  Store* store = self->objectStoreForEntityNamed(entityName);
  return store ? store->faultForRawRow_entityNamed_editingContext(row, entityName, ec) : nullptr;
}

KSArray* objectsWithFetchSpecification(M* self, SEL _cmd, OVFetchSpecification* fetch, Ec ec) {
  Store* store = self->objectStoreForFetchSpecification(fetch);
  if (!store) {
    KSString* entityName = fetch->entityName();
    if (!entityName || !entityName->length())
      ks::raise(KSInvalidArgumentException,
                "%@ %@: Cannot fetch objects for OVFetchSpecification %@ because it does not contain an entity name.",
                KSStringFromSelector(_cmd), KSStringFromClass(self->isa), fetch);
    ks::raise(KSGenericException,
              "%@ %@: An OVObjectStore for the entity \"%@\" could not be found. Verify that the entity is defined "
              "in an OVModel, and that the model is installed properly. To see what models are loaded, try printing "
              "the return value of [[OVModelGroup defaultGroup] description] in your application.",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), entityName);
  }
  return store->objectsWithFetchSpecification_editingContext(fetch, ec);
}

// ---- Whole-store operations.

Store* storeAt(KSArray* stores, uint32_t index) { return ks::as<Store>(stores->objectAtIndex(index)); }

void invalidateObjectsWithGlobalIDs(M* self, SEL, KSArray* gids) {
  ov::CooperatingStores held(self);
  KSArray* stores = held.get();
  for (uint32_t i = stores->count(); i-- > 0;) storeAt(stores, i)->invalidateObjectsWithGlobalIDs(gids);
}

// One store's own notification is passed on; with more, the coordinator posts
// one for all.
void invalidateAllObjects(M* self, SEL) {
  ov::CooperatingStores held(self);
  KSArray* stores = held.get();
  for (uint32_t i = 0; i < stores->count(); i++) storeAt(stores, i)->invalidateAllObjects();
  if (stores->count() >= 2)
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(
        OVInvalidatedAllObjectsInStoreNotification, self);
}

// ---- Saving.

void unlockAll(KSMutableArray* locked) {
  for (uint32_t i = locked->count(); i-- > 0;) ks::send<void>(locked->objectAtIndex(i), sel<"unlock">());
}

void saveChanges(M* self, SEL _cmd, Ec ec) {
  // Every store a new object needs is asked for before the phases start.
  KSArray* inserted = ec->insertedObjects();
  for (uint32_t i = inserted->count(); i-- > 0;) self->objectStoreForObject(inserted->objectAtIndex(i));

  ov::CooperatingStores held(self);
  KSArray* stores = held.get();
  // Retained here, so a store leaves the list only after it is unlocked.
  KSMutableArray* locked = KSMutableArray::class_()->arrayWithCapacity(stores->count());
  KSException* pending = nullptr;
  // Locks are taken under the handler: a lock that raises must not leave the
  // stores locked before it locked for good.
  KS_DURING
    for (uint32_t i = 0; i < stores->count(); i++) {
      Store* store = storeAt(stores, i);
      if (!store->respondsToSelector(sel<"lock">())) continue;
      ks::send<void>(store, sel<"lock">());
      locked->addObject(store);
    }
  KS_HANDLER
    unlockAll(locked);
    localException->raise();
  KS_ENDHANDLER

  KS_DURING
    for (uint32_t i = stores->count(); i-- > 0;)
      storeAt(stores, i)->prepareForSaveWithCoordinator_editingContext(self, ec);
    for (uint32_t i = stores->count(); i-- > 0;) storeAt(stores, i)->recordChangesInEditingContext();
    for (uint32_t i = stores->count(); i-- > 0;) storeAt(stores, i)->performChanges();
  KS_HANDLER
    pending = localException;
  KS_ENDHANDLER

  // A store that committed stays committed; the failing one is neither
  // committed nor rolled back; the ones after it roll back.
  for (uint32_t i = stores->count(); i-- > 0;) {
    Store* store = storeAt(stores, i);
    if (!pending) {
      KS_DURING
        store->commitChanges();
      KS_HANDLER
        ks::log("*** %@ - Commit failed on dataSource of type %@", KSStringFromSelector(_cmd),
                KSStringFromClass(store->isa));
        pending = localException;
      KS_ENDHANDLER
    } else {
      KS_DURING
        store->rollbackChanges();
      KS_HANDLER
        ks::log("%@", localException);
      KS_ENDHANDLER
    }
  }
  unlockAll(locked);
  if (pending) pending->raise();
}

}  // namespace

KS_REGISTER_CATEGORY(OVObjectStoreCoordinator, OVObjectStoreOperations,
                     {
                         ks::method<routeByGlobalID<id, Ec>>("faultForGlobalID:editingContext:"),
                         ks::method<routeObjectByGlobalID<void>>("initializeObject:withGlobalID:editingContext:"),
                         ks::method<didForgetObject>("editingContext:didForgetObjectWithGlobalID:"),
                         ks::method<routeObjectByGlobalID<void>>("refaultObject:withGlobalID:editingContext:"),
                         ks::method<routeByGlobalID<BOOL, Ec>>("isObjectLockedWithGlobalID:editingContext:"),
                         ks::method<routeByGlobalID<void, Ec>>("lockObjectWithGlobalID:editingContext:"),
                         ks::method<routeByGlobalID<KSArray*, KSString*, Ec>>(
                             "arrayFaultWithSourceGlobalID:relationshipName:editingContext:"),
                         ks::method<routeByGlobalID<KSArray*, KSString*, Ec>>(
                             "objectsForSourceGlobalID:relationshipName:editingContext:"),
                         ks::method<faultForRawRow>("faultForRawRow:entityNamed:editingContext:"),
                         ks::method<objectsWithFetchSpecification>("objectsWithFetchSpecification:editingContext:"),
                         ks::method<invalidateObjectsWithGlobalIDs>("invalidateObjectsWithGlobalIDs:"),
                         ks::method<invalidateAllObjects>("invalidateAllObjects"),
                         ks::method<saveChanges>("saveChangesInEditingContext:"),
                     });
