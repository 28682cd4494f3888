// OVDatabaseContext's row locks: the table of the global IDs whose rows it
// holds database locks on, and the locking of one row through a locking
// fetch. The table is made on the first registration and holds each global
// ID once; locks end with the outermost transaction or on invalidation.
#include "keelson/collections/KSHashTable.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "ovaccess/database/access/OVDatabaseContextLayers.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalID.h"

namespace {

using Ctx = OVDatabaseContext;

// Past this size an emptied table is freed rather than kept for reuse.
constexpr uint32_t kLargestKeptLockTable = 1000;

void registerLock(Ctx* self, SEL cmd, OVGlobalID* gid) {
  ovdbc::checkAccess(self, cmd);
  if (!self->_lockedObjects) self->_lockedObjects = KSCreateHashTableWithZone(KSObjectHashCallBacks, 0, self->zone());
  KSHashInsertIfAbsent(self->_lockedObjects, gid);
}

BOOL isLocked(Ctx* self, SEL cmd, OVGlobalID* gid) {
  ovdbc::checkAccess(self, cmd);
  return self->_lockedObjects && gid && KSHashGet(self->_lockedObjects, gid);
}

// The editing context is not consulted: the locks are the context's.
BOOL isLockedIn(Ctx* self, SEL, OVGlobalID* gid, OVEditingContext*) { return self->isObjectLockedWithGlobalID(gid); }

void forgetLocks(Ctx* self, SEL cmd, KSArray* gids) {
  ovdbc::checkAccess(self, cmd);
  if (!self->_lockedObjects) return;
  for (uint32_t i = gids->count(); i-- > 0;) KSHashRemove(self->_lockedObjects, gids->objectAtIndex(i));
}

void forgetAllLocks(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  if (!self->_lockedObjects) return;
  if (KSCountHashTable(self->_lockedObjects) > kLargestKeptLockTable) {
    KSFreeHashTable(self->_lockedObjects);
    self->_lockedObjects = nullptr;
  } else {
    KSResetHashTable(self->_lockedObjects);
  }
}

// Locks the row of gid with a fetch of its primary key that locks; the
// channel compares the row with the snapshot. The delegate may decline the
// lock, or drop its failure (the row then stays unlocked).
void lockObject(Ctx* self, SEL cmd, OVGlobalID* gid, OVEditingContext* ec) {
  ovdbc::checkAccess(self, cmd);
  KSDictionary* snapshot = self->snapshotForGlobalID(gid);
  if (!snapshot) return;
  id delegate = self->_delegate;
  bool locked = false;
  KS_DURING
    if (!(self->_delegateRespondsTo & Ctx::kDelegateShouldLockObject) ||
        ks::send<BOOL>(delegate, ks::sel<"databaseContext:shouldLockObjectWithGlobalID:snapshot:">(), self, gid,
                       snapshot)) {
      OVEntity* entity = self->entityForGlobalID(gid);
      OVFetchSpecification* fetch =
          OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
              entity->name(), entity->qualifierForPrimaryKey(snapshot), nil);
      fetch->setLocksObjects(YES);
      KSArray* objects = self->objectsWithFetchSpecification_editingContext(fetch, ec);
      if (objects->count() != 1)
        ks::raise(KSInternalInconsistencyException, "Failed to lock object:0x%x with gid:%@", static_cast<void*>(self),
                  gid);
      locked = true;
    }
  KS_HANDLER
    if (!(self->_delegateRespondsTo & Ctx::kDelegateShouldRaiseExceptionForLockFailure) ||
        ks::send<BOOL>(delegate, ks::sel<"databaseContext:shouldRaiseExceptionForLockFailure:">(), self,
                       localException))
      localException->raise();
  KS_ENDHANDLER
  if (locked) self->registerLockedObjectWithGlobalID(gid);
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Locking,
                     {
                         ks::method<registerLock>("registerLockedObjectWithGlobalID:"),
                         ks::method<isLocked>("isObjectLockedWithGlobalID:"),
                         ks::method<isLockedIn>("isObjectLockedWithGlobalID:editingContext:"),
                         ks::method<forgetLocks>("forgetLocksForObjectsWithGlobalIDs:"),
                         ks::method<forgetAllLocks>("forgetAllLocks"),
                         ks::method<lockObject>("lockObjectWithGlobalID:editingContext:"),
                     });
