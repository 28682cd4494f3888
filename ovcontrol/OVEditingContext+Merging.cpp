// OVEditingContext's part in its parent store's changes: the store
// notifications (run with the context's lock held, now or at the holder's
// unlock), forgetting deleted objects, refaulting invalidated ones, merging
// store updates under local changes, change lists against a snapshot, and
// re-keying records whose global IDs changed. A change list alternates a key
// and a value and belongs to whoever asked for it.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;
using M = OVEditingContext;

bool isFault(id object) { return OVFault::class_()->isFault(object); }

KSArray* idsUnder(KSDictionary* info, KSString* key) {
  return info ? ks::as<KSArray>(info->objectForKey(key)) : nullptr;
}

// ---- The store notifications.

void objectsChangedInStore(M* self, SEL, KSNotification* notification) {
  if (ov::ec::has(self, M::kIgnoreChangeNotification) || notification->object() != self->_objectStore) return;
  self->_sendOrEnqueueNotification_selector(notification, sel<"_processObjectStoreChanges:">());
}

void invalidatedAllObjectsInStore(M* self, SEL, KSNotification* notification) {
  if (notification->object() != self->_objectStore) return;
  self->_sendOrEnqueueNotification_selector(notification, sel<"_resetAllChanges:">());
  // Child contexts hear of it now, even when the reset itself waits for the lock holder.
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVInvalidatedAllObjectsInStoreNotification, self, nil);
}

void globalIDChanged(M* self, SEL, KSNotification* notification) {
  self->_sendOrEnqueueNotification_selector(notification, sel<"_processGlobalIDChanges:">());
}

// ---- Re-keying.

// The pairs are read in one pass, in the order allKeys gives: a save re-keys
// every inserted object, and a key list plus a look-up per key cost a sixth
// of the re-keying. A record is found and taken out of the registry in one
// look-up, where finding and then removing it hashed and compared its
// global ID twice.
// The records a save re-keys lie at random places of the registry: the
// global IDs four pairs on, and what the look-ups of the pair two on read
// first, are loaded ahead.
void prefetchMove(KSHashTable* registry, const id* oldIDs, const id* newIDs, uint32_t n, uint32_t i) {
  if (i + 4 < n) {
    __builtin_prefetch(oldIDs[i + 4]);
    __builtin_prefetch(newIDs[i + 4]);
  }
  if (i + 2 >= n) return;
  for (id gid : {oldIDs[i + 2], newIDs[i + 2]}) {
    _OVObjectRecord probe{ks::asIfInstance<OVGlobalID>(gid), nil, nullptr, nullptr, 0, 0};
    if (probe.globalID) KSHashTablePrefetch(registry, &probe);
  }
}

void processGlobalIDChanges(M* self, SEL, KSDictionary* changes) {
  uint32_t n = changes->count();
  ks::ObjectBuffer oldIDs(n), newIDs(n);
  changes->getObjects_andKeys(newIDs.data(), oldIDs.data());
  // Records leave the registry and come back under new global IDs.
  self->_lastRecorded = nullptr;
  ov::ec::forgetLastFound(self);
  for (uint32_t i = 0; i < n; i++) {
    prefetchMove(self->_infoByGID, oldIDs.data(), newIDs.data(), n, i);
    auto* oldID = ks::as<OVGlobalID>(oldIDs[i]);
    if (!oldID) continue;
    _OVObjectRecord probe{oldID, nil, nullptr, nullptr, 0, 0};
    auto* record = static_cast<_OVObjectRecord*>(KSHashTake(self->_infoByGID, &probe));
    if (!record) continue;
    OVGlobalID* newID;
    try {
      newID = ks::as<OVGlobalID>(newIDs[i]);
    } catch (...) {
      // A refused new ID leaves the record registered as it was.
      KSHashInsert(self->_infoByGID, record);
      ov::ec::forgetLastFound(self);
      throw;
    }
    KSRelease(record->globalID);
    record->globalID = ks::as<OVGlobalID>(ks::rootFace(newID)->copy());
    KSHashInsert(self->_infoByGID, record);
  }
  // A look-up made while the IDs moved may have kept a record under its old ID.
  ov::ec::forgetLastFound(self);
}

// ---- Merging a store change.

KSDictionary* objectBasedChangeInfoForGIDInfo(M* self, SEL, KSDictionary* info) {
  KSMutableDictionary* result = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  for (KSString* key : {OVInvalidatedKey, OVDeletedKey, OVInsertedKey, OVUpdatedKey}) {
    KSMutableArray* objects = KSMutableArray::class_()->array();
    if (KSArray* gids = idsUnder(info, key)) {
      for (uint32_t i = gids->count(); i-- > 0;)
        if (id object = self->objectForGlobalID(ks::as<OVGlobalID>(gids->objectAtIndex(i)))) objects->addObject(object);
    }
    result->setObject_forKey(objects, key);
  }
  return result;
}

void forgetObjectWithGlobalID(M* self, SEL, OVGlobalID* gid) {
  id object = self->objectForGlobalID(gid);
  if (!object) return;
  // Kept alive while the registry and the sets let go of it.
  KSAutorelease(KSRetain(object));
  self->forgetObject(object);
  for (KSHashTable* set : {self->_insertedObjects, self->_deletedObjects, self->_changedObjects})
    KSHashRemove(set, object);
  ov::ec::insertsChanged(self);
  if (!isFault(object)) ks::rootFace(object)->clearProperties();
}

void invalidateObject(M* self, SEL, id object, OVGlobalID* gid) {
  id delegate = self->_delegate;
  SEL ask = sel<"editingContext:shouldInvalidateObject:globalID:">();
  if (delegate && ks::rootFace(delegate)->respondsToSelector(ask) &&
      !ks::send<BOOL>(delegate, ask, static_cast<id>(self), object, static_cast<id>(gid)))
    return;
  self->refaultObject_withGlobalID_editingContext(object, gid, self);
}

void invalidateObjectWithGlobalID(M* self, SEL, OVGlobalID* gid) {
  id object = self->objectForGlobalID(gid);
  if (object && !isFault(object)) self->_invalidateObject_withGlobalID(object, gid);
}

void invalidateObjectsWithGlobalIDs(M* self, SEL, KSArray* gids) {
  for (uint32_t i = 0, n = gids ? gids->count() : 0; i < n; i++)
    self->_invalidateObjectWithGlobalID(ks::as<OVGlobalID>(gids->objectAtIndex(i)));
}

bool mayMerge(M* self, id object) {
  id delegate = self->_delegate;
  SEL ask = sel<"editingContext:shouldMergeChangesForObject:">();
  return !delegate || !ks::rootFace(delegate)->respondsToSelector(ask) ||
         ks::send<BOOL>(delegate, ask, static_cast<id>(self), object);
}

KSMutableArray* newChangesFromInvalidatingObjectsWithGlobalIDs(M* self, SEL, KSArray* gids) {
  KSMutableArray* changes = KSMutableArray::class_()->new_();
  for (uint32_t i = 0, n = gids ? gids->count() : 0; i < n; i++) {
    auto* gid = ks::as<OVGlobalID>(gids->objectAtIndex(i));
    id object = self->objectForGlobalID(gid);
    if (!object || isFault(object)) continue;
    if (ov::ec::contains(self->_changedObjects, object) && mayMerge(self, object)) {
      if (KSArray* list = self->_newUncommittedChangesForObject(object)) {
        changes->addObject(object);
        changes->addObject(list);
        KSRelease(list);
      }
      self->refaultObject_withGlobalID_editingContext(object, gid, self);
    } else {
      self->_invalidateObject_withGlobalID(object, gid);
    }
  }
  return changes;
}

// Whether the context holds an object under any of the change's global IDs.
bool holdsAnyOf(M* self, KSDictionary* info) {
  for (KSString* key : {OVInvalidatedKey, OVDeletedKey, OVInsertedKey, OVUpdatedKey}) {
    KSArray* gids = idsUnder(info, key);
    for (uint32_t i = 0, n = gids ? gids->count() : 0; i < n; i++)
      if (self->objectForGlobalID(ks::as<OVGlobalID>(gids->objectAtIndex(i)))) return true;
  }
  return false;
}

// The object-based notice of a context that holds none of a change's
// objects: every kind of change with no objects. Made once and shared, as
// each of a server's session contexts posts it after every save.
KSDictionary* noObjectsChangeInfo() {
  static KSDictionary* const info = [] {
    KSArray* none = KSArray::class_()->array();
    return KSRetain(KSDictionary::class_()->dictionaryWithObjectsAndKeys(none, OVInvalidatedKey, none, OVDeletedKey,
                                                                         none, OVInsertedKey, none, OVUpdatedKey));
  }();
  return info;
}

// Every session's context hears of every save; one that holds none of the
// saved objects, the usual case, asks its registry once per global ID, and
// not again for each kind of change it would make of them, and still posts
// its two notices. A context that holds some of them but that no one
// observes posts the shared notice too: its lists of objects would reach
// nobody, and making them for each of 4 000 sessions cost a save a twelfth
// of its time.
void processObjectStoreChanges(M* self, SEL, KSDictionary* info) {
  self->processRecentChanges();
  bool holds = holdsAnyOf(self, info);
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  KSDictionary* objectInfo = holds && ov::ec::heard(center, OVObjectsChangedInEditingContextNotification, self)
                                 ? self->_objectBasedChangeInfoForGIDInfo(info)
                                 : noObjectsChangeInfo();
  KSArray* updated = idsUnder(info, OVUpdatedKey);
  KSMutableArray* changes = nullptr;
  if (holds) {
    if (KSArray* deleted = idsUnder(info, OVDeletedKey))
      for (uint32_t i = 0, n = deleted->count(); i < n; i++)
        self->_forgetObjectWithGlobalID(ks::as<OVGlobalID>(deleted->objectAtIndex(i)));
    self->_invalidateObjectsWithGlobalIDs(idsUnder(info, OVInvalidatedKey));
    changes = self->_newChangesFromInvalidatingObjectsWithGlobalIDs(updated);
    KSAutorelease(changes);
  }
  KSResetHashTable(self->_unprocessedChanges);
  KSResetHashTable(self->_unprocessedDeletes);
  KSResetHashTable(self->_unprocessedInserts);
  ov::ec::insertsChanged(self);
  if (changes && changes->count()) {
    self->_undoManager->removeAllActionsWithTarget(self);
    for (uint32_t i = 0, n = changes->count(); i + 1 < n; i += 2) {
      id object = changes->objectAtIndex(i);
      // The refaulted object fires here and snapshots the store's values, so
      // the local changes put back on top stay changes that the next save
      // writes.
      self->objectWillChange(object);
      self->_mergeObject_withChanges(object, ks::as<KSArray>(changes->objectAtIndex(i + 1)));
    }
  }
  SEL told = sel<"editingContextDidMergeChanges:">();
  if (updated && updated->count() && self->_delegate && ks::rootFace(self->_delegate)->respondsToSelector(told))
    ks::send<void>(self->_delegate, told, static_cast<id>(self));
  center->postNotificationName_object_userInfo(OVObjectsChangedInStoreNotification, self, info);
  center->postNotificationName_object_userInfo(OVObjectsChangedInEditingContextNotification, self, objectInfo);
}

// ---- Change lists.

KSMutableSet* copyMutableSetFromToManyArray(M* self, SEL, KSArray* array) {
  KSMutableSet* set = KSMutableSet::class_()->alloc()->initWithCapacity(array ? array->count() : 0);
  for (uint32_t i = 0, n = array ? array->count() : 0; i < n; i++) {
    id member = array->objectAtIndex(i);
    if (self->globalIDForObject(member)) set->addObject(member);
  }
  return set;
}

KSArray* asArray(id value) {
  return value && ks::rootFace(value)->isKindOfClass(KSArray::class_()) ? ks::as<KSArray>(value) : nullptr;
}

KSArray* newUncommittedChangesForObjectFromSnapshot(M* self, SEL, id object, KSDictionary* snapshot) {
  KSObject* target = ks::rootFace(object);
  id null = OVNull::class_()->null();
  KSMutableArray* list = KSMutableArray::class_()->new_();
  auto appendIfChanged = [&](KSString* key, id current) {
    id before = snapshot->objectForKey(key);
    if (!ks::rootFace(current)->isEqual(before)) {
      list->addObject(key);
      list->addObject(current);
    }
  };
  KSArray* attributes = target->attributeKeys();
  for (uint32_t i = attributes->count(); i-- > 0;) {
    auto* key = ks::as<KSString>(attributes->objectAtIndex(i));
    id current = target->storedValueForKey(key);
    appendIfChanged(key, current ? current : null);
  }
  KSArray* toOne = target->toOneRelationshipKeys();
  for (uint32_t i = toOne->count(); i-- > 0;) {
    auto* key = ks::as<KSString>(toOne->objectAtIndex(i));
    id current = target->storedValueForKey(key);
    appendIfChanged(key, current && self->globalIDForObject(current) ? current : null);
  }
  KSArray* toMany = target->toManyRelationshipKeys();
  for (uint32_t i = toMany->count(); i-- > 0;) {
    auto* key = ks::as<KSString>(toMany->objectAtIndex(i));
    id current = target->storedValueForKey(key);
    id before = snapshot->objectForKey(key);
    // An unfetched side cannot be compared; fetching it here would cost a round trip.
    if (isFault(current) || isFault(before)) continue;
    KSMutableSet* added = self->_copyMutableSetFromToManyArray(asArray(current));
    KSMutableSet* removed = self->_copyMutableSetFromToManyArray(asArray(before));
    KSMutableSet* kept = added->mutableCopy();
    added->minusSet(removed);
    removed->minusSet(kept);
    KSRelease(kept);
    if (added->count() || removed->count()) {
      list->addObject(key);
      list->addObject(KSArray::class_()->arrayWithObjects(added->allObjects(), removed->allObjects()));
    }
    KSRelease(added);
    KSRelease(removed);
  }
  if (list->count()) return list;
  KSRelease(list);
  return nullptr;
}

KSArray* newUncommittedChangesForObject(M* self, SEL, id object) {
  _OVObjectRecord* record = ov::ec::recordOf(self, object);
  if (!record || !record->committedSnapshot) return nullptr;
  return self->_newUncommittedChangesForObject_fromSnapshot(object, record->committedSnapshot);
}

void mergeObjectWithChanges(M*, SEL, id object, KSArray* changes) {
  for (uint32_t i = 0, n = changes ? changes->count() : 0; i + 1 < n; i += 2)
    ks::rootFace(object)->_mergeValue_forKey(changes->objectAtIndex(i + 1), ks::as<KSString>(changes->objectAtIndex(i)));
}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, Merging,
                     {
                         ks::method<objectsChangedInStore>("_objectsChangedInStore:"),
                         ks::method<invalidatedAllObjectsInStore>("_invalidatedAllObjectsInStore:"),
                         ks::method<globalIDChanged>("_globalIDChanged:"),
                         ks::method<processGlobalIDChanges>("_processGlobalIDChanges:"),
                         ks::method<objectBasedChangeInfoForGIDInfo>("_objectBasedChangeInfoForGIDInfo:"),
                         ks::method<forgetObjectWithGlobalID>("_forgetObjectWithGlobalID:"),
                         ks::method<invalidateObject>("_invalidateObject:withGlobalID:"),
                         ks::method<invalidateObjectWithGlobalID>("_invalidateObjectWithGlobalID:"),
                         ks::method<invalidateObjectsWithGlobalIDs>("_invalidateObjectsWithGlobalIDs:"),
                         ks::method<newChangesFromInvalidatingObjectsWithGlobalIDs>(
                             "_newChangesFromInvalidatingObjectsWithGlobalIDs:"),
                         ks::method<processObjectStoreChanges>("_processObjectStoreChanges:"),
                         ks::method<copyMutableSetFromToManyArray>("_copyMutableSetFromToManyArray:"),
                         ks::method<newUncommittedChangesForObjectFromSnapshot>(
                             "_newUncommittedChangesForObject:fromSnapshot:"),
                         ks::method<newUncommittedChangesForObject>("_newUncommittedChangesForObject:"),
                         ks::method<mergeObjectWithChanges>("_mergeObject:withChanges:"),
                     });
