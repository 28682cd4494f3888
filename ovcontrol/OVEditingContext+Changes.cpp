// OVEditingContext's change tracking: inserting, deleting, the willChange
// notice, the end-of-event scheduling and the processing of recent changes.
// An object is in at most one of the processed insert and delete sets;
// registeredForCallback is set exactly while an end-of-event processing is
// scheduled and not yet run, and processingChanges while the loop runs.
#include <vector>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/OVTemporaryGlobalID.h"

namespace {

using ks::sel;
using ks::str;
using M = OVEditingContext;

// A work set of one processing call: identity, retaining unless told that
// something else holds its members for the call, freed on the way out.
struct WorkSet {
  KSHashTable* table = nullptr;
  const KSHashTableCallBacks* callbacks = &KSOwnedObjectIdentityHashCallBacks;
  WorkSet() = default;
  explicit WorkSet(const KSHashTableCallBacks* held) : callbacks(held) {}
  WorkSet(const WorkSet&) = delete;
  WorkSet& operator=(const WorkSet&) = delete;
  ~WorkSet() {
    if (table) KSFreeHashTable(table);
  }
  // Made for count members at once, when not made yet: a save adds every
  // inserted object, and growing one member at a time rehashed the set
  // several times over.
  void reserve(uint32_t count) {
    if (!table && count) table = KSCreateHashTable(*callbacks, count);
  }
  void add(id object) {
    if (!table) table = KSCreateHashTable(*callbacks, 0);
    KSHashInsert(table, object);
  }
  void remove(id object) {
    if (table) KSHashRemove(table, object);
  }
  bool has(id object) const { return table && ov::ec::contains(table, object); }
};

// The objects inserted in one processing call, unretained: each stays in
// its turn's autoreleased list of inserts until the call is over. Most calls
// (a save's thousand new objects, say) never ask about them, so the set is
// made only at the first question or removal, from the members noted so
// far (copied, since observers of the turn's notification get the list).
struct InsertedThisCall {
  WorkSet set{&KSNonOwnedPointerHashCallBacks};
  std::vector<id> pending;

  void note(KSArray* inserts, uint32_t count) {
    if (!count) return;
    size_t at = pending.size();
    pending.resize(at + count);
    inserts->getObjects(pending.data() + at);
  }
  WorkSet& resolved() {
    if (pending.empty()) return set;
    set.reserve(static_cast<uint32_t>(pending.size()));
    for (id object : pending) set.add(object);
    pending.clear();
    return set;
  }
  bool has(id object) { return resolved().has(object); }
  void remove(id object) { resolved().remove(object); }
};

void clearSnapshots(_OVObjectRecord* record) {
  KSRelease(record->currentEventSnapshot);
  KSRelease(record->committedSnapshot);
  record->currentEventSnapshot = nullptr;
  record->committedSnapshot = nullptr;
}

void insertObject(M* self, SEL, id object) {
  OVGlobalID* gid = self->globalIDForObject(object);
  if (!gid) gid = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  self->insertObject_withGlobalID(object, gid);
}

void insertObjectWithGlobalID(M* self, SEL, id object, OVGlobalID* gid) {
  self->_insertObject_withGlobalID(object, gid);
  ks::rootFace(object)->awakeFromInsertionInEditingContext(self);
}

void privateInsertObject(M* self, SEL _cmd, id object, OVGlobalID* gid) {
  if (!object)
    ks::raise(KSInternalInconsistencyException, "%@: %@ 0x%x attempted to insert a nil object into this context.",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self);
  self->_registerClearStateWithUndoManager();
  self->_undoManager->registerUndoWithTarget_selector_object(self, sel<"deleteObject:">(), object);
  _OVObjectRecord* record = ov::ec::recordOf(self, object);
  if (!record) {
    self->recordObject_globalID(object, gid);
    record = ov::ec::recordOf(self, object);
  }
  // The first insertion places the object in insertedObjects; inserting it
  // again while it is still inserted leaves it there. One whose insert was
  // taken back (deleted, undone, reset, saved) comes in anew.
  bool anew = !KSHashInsertIfAbsent(self->_unprocessedInserts, object) &&
              !ov::ec::contains(self->_insertedObjects, object);
  ov::ec::insertsChanged(self);
  if (anew && record) {
    // Serials start again with the only inserted object, as no other
    // carries one that counts: a long-lived context never runs out of them.
    if (KSCountHashTable(self->_unprocessedInserts) == 1 && ov::ec::isEmpty(self->_insertedObjects))
      self->_insertions = 0;
    record->insertion = ++self->_insertions;
  }
  self->_enqueueEndOfEventNotification();
}

void deleteObject(M* self, SEL _cmd, id object) {
  OVGlobalID* gid = self->globalIDForObject(object);
  ov::ec::checkAccess(self, _cmd);
  self->_registerClearStateWithUndoManager();
  // Undo re-inserts without a second awake.
  id proxy = self->_undoManager->prepareWithInvocationTarget(self);
  ks::send<void>(proxy, sel<"_insertObject:withGlobalID:">(), object, gid);
  KSHashInsert(self->_unprocessedDeletes, object);
  self->_enqueueEndOfEventNotification();
}

void objectWillChange(M* self, SEL, id object) {
  _OVObjectRecord* record = ov::ec::recordOf(self, object);
  if (!record) return;
  if (!record->committedSnapshot && ov::ec::has(self, M::kAutoLocking)) {
    self->lockObject(object);
    record = ov::ec::recordOf(self, object);
    if (!record) return;
  }
  if (!record->currentEventSnapshot) {
    KSDictionary* snapshot = ks::rootFace(object)->snapshot();
    record->currentEventSnapshot = KSRetain(snapshot);
    if (!record->committedSnapshot) record->committedSnapshot = KSRetain(snapshot);
  }
  KSHashInsert(self->_unprocessedChanges, object);
  self->_enqueueEndOfEventNotification();
}

// In the order of insertion, so that a save writes new rows in the order
// they were made. While the parent store saves, its every phase asks for
// the list; it is made once and kept until the sets change (an immutable
// copy, so that no asker can change what the next one is given).
KSArray* insertedObjects(M* self, SEL _cmd) {
  ov::ec::checkAccess(self, _cmd);
  if (!ov::ec::has(self, M::kListsInsertsOnce)) return ov::ec::insertsInOrder(self);
  if (!self->_insertedList) self->_insertedList = KSRetain(ov::ec::fixedInsertsInOrder(self));
  return ks::as<KSArray>(KSAutorelease(KSRetain(self->_insertedList)));
}

KSArray* deletedObjects(M* self, SEL _cmd) {
  ov::ec::checkAccess(self, _cmd);
  return ov::ec::membersOf(self->_deletedObjects, self->_unprocessedDeletes);
}

KSArray* updatedObjects(M* self, SEL _cmd) {
  ov::ec::checkAccess(self, _cmd);
  KSMutableArray* objects = KSMutableArray::class_()->array();
  for (KSHashTable* table : {self->_changedObjects, self->_unprocessedChanges}) {
    KSHashEnumerator walk = KSEnumerateHashTable(table);
    while (void* member = KSNextHashEnumeratorItem(&walk)) {
      id object = static_cast<id>(member);
      if (ov::ec::contains(self->_insertedObjects, object) || ov::ec::contains(self->_unprocessedInserts, object) ||
          ov::ec::contains(self->_deletedObjects, object) || ov::ec::contains(self->_unprocessedDeletes, object))
        continue;
      // An object changed before and after a processing is in both sets.
      if (table == self->_unprocessedChanges && ov::ec::contains(self->_changedObjects, object)) continue;
      objects->addObject(object);
    }
  }
  return objects;
}

BOOL hasChanges(M* self, SEL _cmd) {
  ov::ec::checkAccess(self, _cmd);
  for (KSHashTable* table : {self->_unprocessedChanges, self->_unprocessedDeletes, self->_unprocessedInserts,
                             self->_insertedObjects, self->_deletedObjects, self->_changedObjects})
    if (!ov::ec::isEmpty(table)) return YES;
  return NO;
}

void processRecentChanges(M* self, SEL) { self->_processRecentChanges(); }

bool unprocessedRemain(M* self) {
  return !ov::ec::isEmpty(self->_unprocessedChanges) || !ov::ec::isEmpty(self->_unprocessedInserts) ||
         !ov::ec::isEmpty(self->_unprocessedDeletes);
}

void endProcessing(M* self) {
  ov::ec::set(self, M::kProcessingChanges, false);
  ov::ec::set(self, M::kRegisteredForCallback, false);
}

// An error of delete processing: the event's changes are undone and the
// error handled; answers NO, or passes on what handleError: raised.
BOOL cancelEvent(M* self, KSException* error) {
  KSArray* changed = ov::ec::membersOf(self->_unprocessedChanges);
  for (uint32_t i = 0, n = changed->count(); i < n; i++) {
    id object = changed->objectAtIndex(i);
    if (_OVObjectRecord* record = ov::ec::recordOf(self, object))
      ks::rootFace(object)->updateFromSnapshot(record->currentEventSnapshot);
  }
  KSUndoManager* undo = self->_undoManager;
  undo->endUndoGrouping();
  undo->undo();
  undo->beginUndoGrouping();
  KSResetHashTable(self->_unprocessedChanges);
  KSResetHashTable(self->_unprocessedInserts);
  KSResetHashTable(self->_unprocessedDeletes);
  ov::ec::insertsChanged(self);
  KS_DURING
    self->handleError(error);
  KS_HANDLER
    endProcessing(self);
    localException->raise();
  KS_ENDHANDLER
  endProcessing(self);
  return NO;
}

BOOL privateProcessRecentChanges(M* self, SEL _cmd) {
  ov::ec::checkAccess(self, _cmd);
  if (ov::ec::has(self, M::kProcessingChanges)) return YES;
  // Nothing to process (every outermost unlock of a context that only
  // fetched): the call ends as the loop below would leave it.
  if (!unprocessedRemain(self)) {
    endProcessing(self);
    return YES;
  }
  ov::ec::set(self, M::kProcessingChanges, true);
  KSMutableArray* allUpdated = nullptr;
  // Unretained: retaining and releasing each of a save's thousand new
  // objects once more cost more than the set itself.
  InsertedThisCall insertedThisCall;
  WorkSet deletedThisCall, forgetAtEnd;
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  while (unprocessedRemain(self)) {
    KSMutableDictionary* objectInfo = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
    KSException* error = nullptr;
    self->_registerClearStateWithUndoManager();
    KSUndoManager* undo = self->_undoManager;
    if (ov::ec::has(self, M::kPropagatesDeletesAtEndOfEvent) && !undo->isUndoing() && !undo->isRedoing()) {
      undo->beginUndoGrouping();
      KS_DURING
        self->_processDeletedObjects();
      KS_HANDLER
        error = localException;
      KS_ENDHANDLER
      undo->endUndoGrouping();
    }
    if (error) return cancelEvent(self, error);

    KSMutableArray* inserts = ov::ec::membersOf(self->_unprocessedInserts);
    uint32_t count = inserts->count();
    insertedThisCall.note(inserts, count);
    for (uint32_t i = 0; i < count; i++) {
      id object = inserts->objectAtIndex(i);
      if (!ov::ec::isEmpty(self->_deletedObjects) && ov::ec::contains(self->_deletedObjects, object)) {
        // Re-inserting a deleted object only cancels the delete.
        KSHashRemove(self->_deletedObjects, object);
        insertedThisCall.remove(object);
      } else {
        KSHashInsert(self->_insertedObjects, object);
      }
    }
    objectInfo->setObject_forKey(inserts, OVInsertedKey);
    // The store notification's global IDs (one look-up per object) are
    // listed only when it would reach an observer; one that registers later
    // in the turn gets the IDs as they are at the post.
    KSMutableDictionary* gidInfo = nullptr;
    if (ov::ec::heard(center, OVObjectsChangedInStoreNotification, self)) {
      gidInfo = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
      gidInfo->setObject_forKey(ov::ec::globalIDsOf(self, inserts), OVInsertedKey);
    }
    KSResetHashTable(self->_unprocessedInserts);
    ov::ec::insertsChanged(self);

    KSMutableArray* deletes = ov::ec::membersOf(self->_unprocessedDeletes);
    count = deletes->count();
    for (uint32_t i = 0; i < count; i++) {
      id object = deletes->objectAtIndex(i);
      if (ov::ec::contains(self->_insertedObjects, object)) {
        KSHashRemove(self->_insertedObjects, object);
        ov::ec::insertsChanged(self);
        if (insertedThisCall.has(object)) {
          insertedThisCall.remove(object);
          if (self->globalIDForObject(object)->isTemporary()) forgetAtEnd.add(object);
        } else {
          forgetAtEnd.add(object);
        }
      } else {
        KSHashRemove(self->_unprocessedChanges, object);
        deletedThisCall.add(object);
        KSHashInsert(self->_deletedObjects, object);
      }
    }
    objectInfo->setObject_forKey(deletes, OVDeletedKey);
    if (gidInfo) gidInfo->setObject_forKey(ov::ec::globalIDsOf(self, deletes), OVDeletedKey);
    KSResetHashTable(self->_unprocessedDeletes);

    KSMutableArray* updates = ov::ec::membersOf(self->_unprocessedChanges);
    objectInfo->setObject_forKey(updates, OVUpdatedKey);
    if (gidInfo) gidInfo->setObject_forKey(ov::ec::globalIDsOf(self, updates), OVUpdatedKey);
    KSResetHashTable(self->_unprocessedChanges);
    count = updates->count();
    for (uint32_t i = 0; i < count; i++) KSHashInsert(self->_changedObjects, updates->objectAtIndex(i));
    if (!allUpdated) allUpdated = KSMutableArray::class_()->array();
    allUpdated->addObjectsFromArray(updates);

    OVObserverCenter::class_()->notifyObserversObjectWillChange(nullptr);
    if (!gidInfo && ov::ec::heard(center, OVObjectsChangedInStoreNotification, self)) {
      gidInfo = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
      gidInfo->setObject_forKey(ov::ec::globalIDsOf(self, inserts), OVInsertedKey);
      gidInfo->setObject_forKey(ov::ec::globalIDsOf(self, deletes), OVDeletedKey);
      gidInfo->setObject_forKey(ov::ec::globalIDsOf(self, updates), OVUpdatedKey);
    }
    // Observers may change objects again; the next turn processes that.
    if (gidInfo) center->postNotificationName_object_userInfo(OVObjectsChangedInStoreNotification, self, gidInfo);
    center->postNotificationName_object_userInfo(OVObjectsChangedInEditingContextNotification, self, objectInfo);
  }
  for (uint32_t i = allUpdated ? allUpdated->count() : 0; i-- > 0;) {
    id object = allUpdated->objectAtIndex(i);
    if (insertedThisCall.has(object)) {
      // A new object keeps no undo state.
      if (_OVObjectRecord* record = ov::ec::recordOf(self, object)) clearSnapshots(record);
    } else {
      self->registerUndoForModifiedObject(object);
      deletedThisCall.remove(object);
    }
  }
  if (deletedThisCall.table) {
    KSArray* deleted = ov::ec::membersOf(deletedThisCall.table);
    for (uint32_t i = 0, n = deleted->count(); i < n; i++) self->registerUndoForModifiedObject(deleted->objectAtIndex(i));
  }
  if (forgetAtEnd.table) {
    KSArray* forget = ov::ec::membersOf(forgetAtEnd.table);
    for (uint32_t i = 0, n = forget->count(); i < n; i++) self->forgetObject(forget->objectAtIndex(i));
  }
  endProcessing(self);
  return YES;
}

void enqueueEndOfEventNotification(M* self, SEL) {
  if (ov::ec::has(self, M::kRegisteredForCallback) || ov::ec::has(self, M::kProcessingChanges) ||
      __atomic_load_n(&self->_lockCount, __ATOMIC_RELAXED) != 0)
    return;
  if (self->_undoManager->groupsByEvent()) {
    // The undo manager opens its per-event group; the group's end posts the
    // checkpoint that processes the changes.
    self->_undoManager->registerUndoWithTarget_selector_object(self, sel<"noop:">(),
                                                               ov::ec::leaksContextUponChange() ? self : nil);
  } else {
    KSArray* modes = OVDelayedObserverQueue::class_()->defaultObserverQueue()->runLoopModes();
    KSRunLoop::class_()->currentRunLoop()->performSelector_target_argument_order_modes(
        sel<"_processEndOfEventNotification:">(), self, nil, 300000, modes);
  }
  ov::ec::set(self, M::kRegisteredForCallback, true);
}

// Runs only when the lock can be had at once; a holder elsewhere processes
// the changes in its unlock.
void processEndOfEventNotification(M* self, SEL, KSNotification*) {
  if (!self->tryLock()) return;
  ov::ec::unlockingAfter(self, [self] { self->processRecentChanges(); });
}

void noop(M*, SEL, id) {}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, Changes,
                     {
                         ks::method<insertObject>("insertObject:"),
                         ks::method<insertObjectWithGlobalID>("insertObject:withGlobalID:"),
                         ks::method<privateInsertObject>("_insertObject:withGlobalID:"),
                         ks::method<deleteObject>("deleteObject:"),
                         ks::method<objectWillChange>("objectWillChange:"),
                         ks::method<insertedObjects>("insertedObjects"),
                         ks::method<deletedObjects>("deletedObjects"),
                         ks::method<updatedObjects>("updatedObjects"),
                         ks::method<hasChanges>("hasChanges"),
                         ks::method<processRecentChanges>("processRecentChanges"),
                         ks::method<privateProcessRecentChanges>("_processRecentChanges"),
                         ks::method<enqueueEndOfEventNotification>("_enqueueEndOfEventNotification"),
                         ks::method<processEndOfEventNotification>("_processEndOfEventNotification:"),
                         ks::method<noop>("noop:"),
                     });
