// OVEditingContext's refaulting, invalidation and revert: registered objects
// turned back into faults (or, for objects of a parent context, filled again
// from it), local state dropped for objects the store must read again, and
// every unsaved change thrown away. An inserted object is never refaulted;
// after any of these the object's committed snapshot is gone, so its next
// change snapshots the store's state.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObserverCenter.h"

namespace {

using M = OVEditingContext;

using ov::QuietObservers;

void refaultObject(M* self, SEL _cmd, id object, OVGlobalID* gid, M* ec) {
  if (ec != self) {
    self->_objectStore->refaultObject_withGlobalID_editingContext(object, gid, ec);
    return;
  }
  if (OVFault::class_()->isFault(object)) return;
  ov::ec::checkAccess(self, _cmd);
  if (ov::ec::contains(self->_unprocessedInserts, object) || ov::ec::contains(self->_insertedObjects, object))
    ks::raise(KSInternalInconsistencyException,
              "%@: %@ 0x%x attempted to  refault an object that was inserted into this context.",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self);
  for (KSHashTable* set : {self->_unprocessedDeletes, self->_unprocessedChanges, self->_deletedObjects,
                           self->_changedObjects})
    KSHashRemove(set, object);
  _OVObjectRecord* record = ov::ec::recordOf(self, object);
  if (gid->isTemporary()) {
    // Only a parent context hands out objects under temporary IDs; it fills
    // the object again from its own copy, which it counts anew.
    if (record && (record->flags & M::kRecordHeldByParent)) {
      record->flags &= ~M::kRecordHeldByParent;
      self->_objectStore->editingContext_didForgetObjectWithGlobalID(self, gid);
    }
    {
      QuietObservers quiet;
      ks::rootFace(object)->clearProperties();
      self->_objectStore->initializeObject_withGlobalID_editingContext(object, gid, self);
    }
    ks::rootFace(object)->awakeFromFetchInEditingContext(self);
  } else {
    self->_objectStore->refaultObject_withGlobalID_editingContext(object, gid, self);
    if (record && (record->flags & M::kRecordHeldByParent)) {
      record->flags &= ~M::kRecordHeldByParent;
      self->_objectStore->editingContext_didForgetObjectWithGlobalID(self, gid);
    }
  }
  self->clearOriginalSnapshotForObject(object);
}

void refaultObjects(M* self, SEL) {
  self->processRecentChanges();
  KSArray* objects = self->registeredObjects();
  for (uint32_t i = 0, n = objects->count(); i < n; i++) {
    id object = objects->objectAtIndex(i);
    if (ov::ec::contains(self->_insertedObjects, object) || ov::ec::contains(self->_deletedObjects, object) ||
        ov::ec::contains(self->_changedObjects, object))
      continue;
    // A refault of one object may forget another (a to-many fault let go).
    if (OVGlobalID* gid = self->globalIDForObject(object))
      self->refaultObject_withGlobalID_editingContext(object, gid, self);
  }
}

void invalidateObjectsWithGlobalIDs(M* self, SEL, KSArray* gids) {
  self->processRecentChanges();
  KSMutableArray* unsavedInserts = KSMutableArray::class_()->array();
  KSMutableArray* unsavedDeletes = KSMutableArray::class_()->array();
  for (uint32_t i = gids->count(); i-- > 0;) {
    auto* gid = ks::as<OVGlobalID>(gids->objectAtIndex(i));
    id object = self->objectForGlobalID(gid);
    if (!object) continue;
    if (ov::ec::contains(self->_insertedObjects, object))
      unsavedInserts->addObject(gid);
    else if (ov::ec::contains(self->_deletedObjects, object))
      unsavedDeletes->addObject(gid);
  }
  // Observers see an unsaved insert disappear and an unsaved delete come back.
  if (unsavedInserts->count() || unsavedDeletes->count())
    self->_processObjectStoreChanges(KSDictionary::class_()->dictionaryWithObjectsAndKeys(
        unsavedInserts, OVDeletedKey, unsavedDeletes, OVInsertedKey));
  self->_objectStore->invalidateObjectsWithGlobalIDs(gids);
}

void invalidateAllObjects(M* self, SEL) {
  self->_resetAllChanges();
  self->_objectStore->invalidateObjectsWithGlobalIDs(ov::ec::globalIDsOf(self, self->registeredObjects()));
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVInvalidatedAllObjectsInStoreNotification, self, nil);
}

void resetAllChanges(M* self, SEL) {
  self->processRecentChanges();
  KSResetHashTable(self->_changedObjects);
  KSResetHashTable(self->_insertedObjects);
  KSResetHashTable(self->_deletedObjects);
  ov::ec::insertsChanged(self);
  self->_undoManager->removeAllActions();
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
  self->incrementUndoTransactionID();
}

void resetAllChangesIgnoring(M* self, SEL, id) { self->_resetAllChanges(); }

// Puts back the committed state of every changed object, deletes the
// inserted ones and inserts the deleted ones, then announces that as a
// store change; each list holds global IDs (gidLists) and objects.
void revertChanges(M* self, KSMutableDictionary* gidInfo, KSMutableDictionary* objectInfo) {
  KSMutableArray* updated = KSMutableArray::class_()->array();
  KSMutableArray* inserted = ov::ec::membersOf(self->_insertedObjects);
  KSMutableArray* deleted = ov::ec::membersOf(self->_deletedObjects);
  {
    QuietObservers quiet;
    KSArray* changed = ov::ec::membersOf(self->_changedObjects);
    for (uint32_t i = 0, n = changed->count(); i < n; i++) {
      id object = changed->objectAtIndex(i);
      // An inserted object has no committed state; deleting it undoes it.
      if (ov::ec::contains(self->_insertedObjects, object)) continue;
      _OVObjectRecord* record = ov::ec::recordOf(self, object);
      if (!record || !record->committedSnapshot) continue;
      ks::rootFace(object)->updateFromSnapshot(record->committedSnapshot);
      updated->addObject(object);
    }
    for (uint32_t i = 0, n = inserted->count(); i < n; i++) self->deleteObject(inserted->objectAtIndex(i));
    for (uint32_t i = 0, n = deleted->count(); i < n; i++) self->insertObject(deleted->objectAtIndex(i));
  }
  auto list = [&](KSArray* objects, KSString* key) {
    if (!objects->count()) return;
    objectInfo->setObject_forKey(objects, key);
    gidInfo->setObject_forKey(ov::ec::globalIDsOf(self, objects), key);
  };
  list(updated, OVUpdatedKey);
  list(inserted, OVDeletedKey);
  list(deleted, OVInsertedKey);
}

void revert(M* self, SEL) {
  BOOL propagates = ov::ec::has(self, M::kPropagatesDeletesAtEndOfEvent);
  ov::ec::set(self, M::kPropagatesDeletesAtEndOfEvent, false);
  struct Restore {
    M* self;
    BOOL on;
    ~Restore() { ov::ec::set(self, M::kPropagatesDeletesAtEndOfEvent, on); }
  } restore{self, propagates};
  self->processRecentChanges();
  if (ov::ec::isEmpty(self->_changedObjects) && ov::ec::isEmpty(self->_insertedObjects) &&
      ov::ec::isEmpty(self->_deletedObjects))
    return;
  KSMutableDictionary* gidInfo = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  KSMutableDictionary* objectInfo = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  revertChanges(self, gidInfo, objectInfo);
  if (objectInfo->count()) {
    KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
    center->postNotificationName_object_userInfo(OVObjectsChangedInStoreNotification, self, gidInfo);
    center->postNotificationName_object_userInfo(OVObjectsChangedInEditingContextNotification, self, objectInfo);
  }
  self->_resetAllChanges();
}

void refaultAction(M* self, SEL, id) { self->refaultObjects(); }
void refetchAction(M* self, SEL, id) { self->invalidateAllObjects(); }
void revertAction(M* self, SEL, id) { self->revert(); }

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, Refaulting,
                     {
                         ks::method<refaultObject>("refaultObject:withGlobalID:editingContext:"),
                         ks::method<refaultObjects>("refaultObjects"),
                         ks::method<invalidateObjectsWithGlobalIDs>("invalidateObjectsWithGlobalIDs:"),
                         ks::method<invalidateAllObjects>("invalidateAllObjects"),
                         ks::method<resetAllChanges>("_resetAllChanges"),
                         ks::method<resetAllChangesIgnoring>("_resetAllChanges:"),
                         ks::method<revert>("revert"),
                         ks::method<refaultAction>("refault:"),
                         ks::method<refetchAction>("refetch:"),
                         ks::method<revertAction>("revert:"),
                     });
