// OVDatabaseContext's invalidation and change propagation: snapshots and
// locks thrown away with the delegate's say, every change of the database's
// shared snapshots re-posted as this context's own (except during its own
// save, whose road posts them itself), and result caches dropped for every
// entity a change names. Nothing here raises.
#include "keelson/collections/KSDictionary.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContextLayers.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStore.h"

namespace {

using Ctx = OVDatabaseContext;

KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }

void invalidate(Ctx* self, SEL cmd, KSArray* gids) {
  ovdbc::checkAccess(self, cmd);
  KSArray* kept = gids;
  if (self->_delegateRespondsTo & Ctx::kDelegateShouldInvalidateObject) {
    KSMutableArray* approved = KSMutableArray::class_()->arrayWithCapacity(gids->count());
    for (uint32_t i = gids->count(); i-- > 0;) {
      OVGlobalID* gid = ks::as<OVGlobalID>(gids->objectAtIndex(i));
      KSDictionary* snapshot = self->snapshotForGlobalID(gid);
      if (snapshot &&
          ks::send<BOOL>(self->_delegate, ks::sel<"databaseContext:shouldInvalidateObjectWithGlobalID:snapshot:">(),
                         self, gid, snapshot))
        approved->addObject(gid);
    }
    if (!approved->count()) return;
    kept = approved;
  }
  self->forgetSnapshotsForGlobalIDs(kept);
  self->forgetLocksForObjectsWithGlobalIDs(kept);
}

void invalidateAll(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  self->_database->invalidateResultCache();
  self->invalidateObjectsWithGlobalIDs(self->_database->snapshots()->allKeys());
  center()->postNotificationName_object_userInfo(OVInvalidatedAllObjectsInStoreNotification, self, nil);
}

// Every context of the database re-posts, so the coordinators and editing
// contexts above any of them hear of every change of the shared snapshots.
void snapshotsChanged(Ctx* self, SEL cmd, KSNotification* notification) {
  ovdbc::checkAccess(self, cmd);
  if (self->_dbOperationsByGlobalID && _OVDatabaseContextSuppressesRedundantChangeNotification()) return;
  center()->postNotificationName_object_userInfo(OVObjectsChangedInStoreNotification, self, notification->userInfo());
}

// A changed row may belong to an entity's cached result: the cache goes, so
// the following fetch of that entity asks the database again.
void objectsChanged(Ctx* self, SEL cmd, KSNotification* notification) {
  ovdbc::checkAccess(self, cmd);
  KSDictionary* info = notification->userInfo();
  KSString* const keys[] = {OVUpdatedKey, OVInsertedKey, OVDeletedKey, OVInvalidatedKey};
  for (KSString* key : keys) {
    KSArray* gids = ks::as<KSArray>(info->objectForKey(key));
    for (uint32_t i = 0, n = gids->count(); i < n; i++) {
      id gid = gids->objectAtIndex(i);
      if (ks::rootFace(gid)->isKindOfClass(OVKeyGlobalID::class_()))
        self->_database->invalidateResultCacheForEntityNamed(ks::as<OVKeyGlobalID>(gid)->entityName());
    }
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Invalidation,
                     {
                         ks::method<invalidate>("invalidateObjectsWithGlobalIDs:"),
                         ks::method<invalidateAll>("invalidateAllObjects"),
                         ks::method<snapshotsChanged>("_snapshotsChangedInDatabase:"),
                         ks::method<objectsChanged>("_objectsChanged:"),
                     });
