// Saving an editing context into its parent store: ownership and delete
// rules, validation, the bookkeeping after a save, error handling, and the
// context's side as the parent store of a nested context. A save that raises
// before its bookkeeping leaves the processed change sets as processing left
// them, so the caller can correct the objects and save again.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVHashTableArithmetic.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/_OVPrefetch.h"

KS_DEFINE_CONSTANT_STRING(OVEditingContextDidSaveChangesNotification);

namespace {

using ks::sel;
using M = OVEditingContext;
using ov::ec::contains;
using ov::ec::has;
using ov::ec::membersOf;
using ov::ec::set;

// A work set of the context's own: identity, nothing retained, freed with
// the scope even when a validation or a delete rule raises.
struct WorkSet {
  WorkSet() : table(KSCreateHashTable(KSNonOwnedPointerHashCallBacks, 0)) {}
  ~WorkSet() { KSFreeHashTable(table); }
  WorkSet(const WorkSet&) = delete;
  WorkSet& operator=(const WorkSet&) = delete;
  bool contains(id object) const { return KSHashGet(table, object) != nullptr; }
  void add(id object) { KSHashInsertIfAbsent(table, object); }
  KSHashTable* table;
};

// Calls fn with each element of array, first to last.
template <class F>
void forEach(KSArray* array, F fn) {
  for (uint32_t i = 0, n = array->count(); i < n; i++) fn(array->objectAtIndex(i));
}

bool answers(id receiver, SEL selector) { return receiver && ks::rootFace(receiver)->respondsToSelector(selector); }

// ---- Saving.

void tellWillSave(OVEditingContext* self) {
  KSArray* editors = self->editors();
  SEL willSave = sel<"editingContextWillSaveChanges:">();
  for (uint32_t i = editors->count(); i-- > 0;) {
    id editor = editors->objectAtIndex(i);
    if (answers(editor, willSave)) ks::send<void>(editor, willSave, self);
  }
  if (answers(self->_delegate, willSave)) ks::send<void>(self->_delegate, willSave, self);
}

// Deletes were not propagated while editing: process every change again,
// now with the delete rules and against the committed snapshots.
BOOL reprocessWithDeleteRules(OVEditingContext* self) {
  set(self, M::kPropagatesDeletesAtEndOfEvent, true);
  OVHashAddTable(self->_unprocessedDeletes, self->_deletedObjects);
  OVHashAddTable(self->_unprocessedChanges, self->_changedObjects);
  OVHashAddTable(self->_unprocessedInserts, self->_insertedObjects);
  ov::ec::insertsChanged(self);
  set(self, M::kUseCommittedSnapshot, true);
  BOOL processed;
  try {
    processed = self->_processRecentChanges();
  } catch (...) {
    set(self, M::kPropagatesDeletesAtEndOfEvent, false);
    set(self, M::kUseCommittedSnapshot, false);
    throw;
  }
  set(self, M::kPropagatesDeletesAtEndOfEvent, false);
  set(self, M::kUseCommittedSnapshot, false);
  return processed;
}

void saveChanges(OVEditingContext* self, SEL _cmd) {
  ov::ec::checkAccess(self, _cmd);
  tellWillSave(self);
  if (!self->_processRecentChanges()) return;
  if (!has(self, M::kPropagatesDeletesAtEndOfEvent) && !reprocessWithDeleteRules(self)) return;
  self->validateChangesForSave();
  set(self, M::kIgnoreChangeNotification, true);
  set(self, M::kListsInsertsOnce, true);
  auto endStoreSave = [self] {
    set(self, M::kIgnoreChangeNotification, false);
    set(self, M::kListsInsertsOnce, false);
    ov::ec::insertsChanged(self);
  };
  try {
    self->_objectStore->saveChangesInEditingContext(self);
  } catch (...) {
    endStoreSave();
    throw;
  }
  endStoreSave();
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
  self->didSaveChanges();
}

void saveChangesFromSender(OVEditingContext* self, SEL, id) {
  KS_DURING
    self->saveChanges();
  KS_HANDLER
    self->handleError(localException);
  KS_ENDHANDLER
}

// ---- Validation.

BOOL validateTable(OVEditingContext*, SEL, KSHashTable* table, SEL validation, KSMutableArray** exceptions,
                   BOOL continueAfterFailure) {
  BOOL passed = YES;
  // The members as they were: a validation may change the set.
  KSMutableArray* members = membersOf(table);
  for (uint32_t i = 0, n = members->count(); i < n; i++) {
    id object = members->objectAtIndex(i);
    ov::prefetchAhead(members, i, ov::recordRow);
    id answer = ks::send<id>(object, validation);
    if (!answer) continue;
    KSException* exception = ks::as<KSException>(answer)->exceptionRememberingObject_key(object, nil);
    passed = NO;
    if (exceptions) {
      if (!*exceptions) *exceptions = KSMutableArray::class_()->array();
      (*exceptions)->addObject(exception);
    }
    if (!continueAfterFailure) return NO;
  }
  return passed;
}

void raiseAggregate(KSMutableArray* exceptions) {
  if (exceptions && exceptions->count())
    KSException::class_()->aggregateExceptionWithExceptions(exceptions)->raise();
}

void validateDeletes(OVEditingContext* self, SEL, KSHashTable* table) {
  KSMutableArray* exceptions = nil;
  self->validateTable_withSelector_exceptionArray_continueAfterFailure(table, sel<"validateForDelete">(), &exceptions,
                                                                       has(self, M::kExhaustiveValidation));
  raiseAggregate(exceptions);
}

void validateChangesForSave(OVEditingContext* self, SEL) {
  SEL shouldValidate = sel<"editingContextShouldValidateChanges:">();
  if (answers(self->_delegate, shouldValidate) && !ks::send<BOOL>(self->_delegate, shouldValidate, self)) return;
  BOOL exhaustive = has(self, M::kExhaustiveValidation);
  KSMutableArray* exceptions = nil;
  auto validate = [&](KSHashTable* table, SEL validation) {
    return self->validateTable_withSelector_exceptionArray_continueAfterFailure(table, validation, &exceptions,
                                                                                exhaustive);
  };
  if ((validate(self->_deletedObjects, sel<"validateForDelete">()) || exhaustive) &&
      (validate(self->_insertedObjects, sel<"validateForInsert">()) || exhaustive) &&
      KSCountHashTable(self->_changedObjects)) {
    if (KSCountHashTable(self->_deletedObjects) || KSCountHashTable(self->_insertedObjects)) {
      WorkSet updates;
      OVHashAddTable(updates.table, self->_changedObjects);
      OVHashSubtractTable(updates.table, self->_deletedObjects);
      OVHashSubtractTable(updates.table, self->_insertedObjects);
      validate(updates.table, sel<"validateForUpdate">());
    } else {
      validate(self->_changedObjects, sel<"validateForUpdate">());
    }
  }
  raiseAggregate(exceptions);
}

// ---- Owned objects and delete rules.

// The members of now that are not in before, by identity, into found.
void addMissing(KSArray* now, KSArray* before, WorkSet& found) {
  if (!now) return;
  WorkSet old;
  for (uint32_t i = 0, n = before ? before->count() : 0; i < n; i++) old.add(before->objectAtIndex(i));
  for (uint32_t i = 0, n = now->count(); i < n; i++) {
    id member = now->objectAtIndex(i);
    if (!old.contains(member)) found.add(member);
  }
}

// Whether old is the immutable copy that now still hands out, that is, the
// array has not changed since the snapshot.
bool unchangedCopy(id old, id now) {
  if (!old || !now || !ks::rootFace(now)->respondsToSelector(sel<"shallowCopy">())) return false;
  id copy = ks::send<id>(now, sel<"shallowCopy">());
  bool same = copy == old;
  KSRelease(copy);
  return same;
}

void processOwnedObjects(OVEditingContext* self, SEL, KSHashTable* changed, KSHashTable* deleted) {
  WorkSet attached, detached, candidates;
  OVHashAddTable(candidates.table, changed);
  OVHashAddTable(candidates.table, deleted);
  bool committed = has(self, M::kUseCommittedSnapshot);
  forEach(membersOf(candidates.table), [&](id object) {
    KSObject* owner = ks::rootFace(object);
    KSDictionary* snapshot = nil;
    bool haveSnapshot = false;
    auto before = [&](KSString* key) -> id {
      if (!haveSnapshot) {
        snapshot = committed ? self->committedSnapshotForObject(object) : self->currentEventSnapshotForObject(object);
        haveSnapshot = true;
      }
      return snapshot->nilEnabledValueForKey(key);
    };
    KSArray* toOne = owner->toOneRelationshipKeys();
    for (uint32_t i = toOne->count(); i-- > 0;) {
      auto* key = ks::as<KSString>(toOne->objectAtIndex(i));
      if (!owner->ownsDestinationObjectsForRelationshipKey(key)) continue;
      id old = before(key);
      id now = owner->storedValueForKey(key);
      if (old == now) continue;
      if (now) attached.add(now);
      if (old) detached.add(old);
    }
    KSArray* toMany = owner->toManyRelationshipKeys();
    for (uint32_t i = toMany->count(); i-- > 0;) {
      auto* key = ks::as<KSString>(toMany->objectAtIndex(i));
      if (!owner->ownsDestinationObjectsForRelationshipKey(key)) continue;
      id old = before(key);
      id now = owner->storedValueForKey(key);
      if (old == now || unchangedCopy(old, now)) continue;
      addMissing(ks::as<KSArray>(now), ks::as<KSArray>(old), attached);
      addMissing(ks::as<KSArray>(old), ks::as<KSArray>(now), detached);
    }
  });
  // An object moved from one owner to another is in both sets: it stays.
  forEach(membersOf(attached.table), [&](id object) {
    if (!detached.contains(object) && !contains(self->_unprocessedInserts, object) &&
        !contains(self->_insertedObjects, object))
      self->insertObject(object);
  });
  forEach(membersOf(detached.table), [&](id object) {
    if (!attached.contains(object) && !contains(self->_unprocessedDeletes, object) &&
        !contains(self->_deletedObjects, object))
      self->deleteObject(object);
  });
}

void propagateDeletes(OVEditingContext* self, SEL, KSHashTable* table) {
  if (!KSCountHashTable(table)) return;
  KSArray* objects = membersOf(table);
  for (uint32_t i = objects->count(); i-- > 0;)
    ks::rootFace(objects->objectAtIndex(i))->propagateDeleteWithEditingContext(self);
}

void processDeletedObjects(OVEditingContext* self, SEL) {
  self->_processOwnedObjectsUsingChangeTable_deleteTable(self->_unprocessedChanges, self->_unprocessedDeletes);
  self->propagateDeletesUsingTable(self->_unprocessedDeletes);
  self->validateDeletesUsingTable(self->_unprocessedDeletes);
}

// ---- After a save.

void didSaveChanges(OVEditingContext* self, SEL) {
  auto clearSnapshot = [self](id object) { self->clearOriginalSnapshotForObject(object); };
  KSMutableArray* inserted = membersOf(self->_insertedObjects);
  forEach(inserted, clearSnapshot);
  KSMutableArray* deleted = membersOf(self->_deletedObjects);
  forEach(deleted, [self](id object) {
    self->clearOriginalSnapshotForObject(object);
    self->forgetObject(object);
  });
  // Forgetting took the deleted objects out of the changed set.
  KSMutableArray* updated = membersOf(self->_changedObjects);
  forEach(updated, clearSnapshot);
  KSResetHashTable(self->_insertedObjects);
  KSResetHashTable(self->_deletedObjects);
  KSResetHashTable(self->_changedObjects);
  ov::ec::insertsChanged(self);
  self->incrementUndoTransactionID();
  KSMutableDictionary* info = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  info->setObject_forKey(inserted, OVInsertedKey);
  info->setObject_forKey(deleted, OVDeletedKey);
  info->setObject_forKey(updated, OVUpdatedKey);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVEditingContextDidSaveChangesNotification, self, info);
}

// ---- Errors.

BOOL handleError(OVEditingContext* self, SEL, KSException* exception) {
  SEL shouldPresent = sel<"editingContext:shouldPresentException:">();
  if (answers(self->_delegate, shouldPresent) && !ks::send<BOOL>(self->_delegate, shouldPresent, self, exception))
    return NO;
  SEL present = sel<"editingContext:presentErrorMessage:">();
  if (answers(self->_messageHandler, present)) {
    ks::send<void>(self->_messageHandler, present, self, exception->reason());
    return NO;
  }
  exception->raise();
  return NO;
}

BOOL handleErrors(OVEditingContext* self, SEL, KSArray* exceptions) {
  if (!exceptions || !exceptions->count()) return YES;
  return self->handleError(KSException::class_()->aggregateExceptionWithExceptions(exceptions));
}

// ---- The parent of a nested context.

// Pulls a child's changes up into the receiver's objects; they reach the
// receiver's own parent store only when the receiver saves.
void saveChangesInChild(OVEditingContext* self, SEL, OVEditingContext* child) {
  if (child == self) self->saveChanges();
  KSUndoManager* undo = self->_undoManager;
  undo->beginUndoGrouping();
  try {
    KSArray* deleted = child->deletedObjects();
    KSArray* inserted = child->insertedObjects();
    KSMutableArray* updated = child->updatedObjects()->mutableCopy()->autorelease();
    KSMutableArray* created = KSMutableArray::class_()->array();  // pairs: gid, the receiver's new object
    for (uint32_t i = 0, n = inserted->count(); i < n; i++) {
      id object = inserted->objectAtIndex(i);
      OVGlobalID* gid = child->globalIDForObject(object);
      if (self->objectForGlobalID(gid)) {
        updated->addObject(object);
        continue;
      }
      OVClassDescription* description = ks::as<OVClassDescription>(ks::rootFace(object)->classDescription());
      id mine = description->createInstanceWithEditingContext_globalID_zone(self, gid, self->zone());
      self->_insertObject_withGlobalID(mine, gid);
      // The child now shares the object: one count and one reference.
      self->recordForGID(gid)->flags += M::kRecordChildUnit;
      KSRetain(mine);
      created->addObject(gid);
      created->addObject(mine);
    }
    for (uint32_t i = 0, n = created->count(); i < n; i += 2) {
      auto* gid = ks::as<OVGlobalID>(created->objectAtIndex(i));
      id mine = created->objectAtIndex(i + 1);
      child->initializeObject_withGlobalID_editingContext(mine, gid, self);
      ks::rootFace(mine)->awakeFromFetchInEditingContext(self);
    }
    for (uint32_t i = 0, n = updated->count(); i < n; i++) {
      OVGlobalID* gid = child->globalIDForObject(updated->objectAtIndex(i));
      child->initializeObject_withGlobalID_editingContext(self->faultForGlobalID_editingContext(gid, self), gid, self);
    }
    for (uint32_t i = 0, n = deleted->count(); i < n; i++) {
      OVGlobalID* gid = child->globalIDForObject(deleted->objectAtIndex(i));
      self->deleteObject(self->faultForGlobalID_editingContext(gid, self));
    }
  } catch (...) {
    // An open group would swallow every later undo action of the receiver.
    undo->endUndoGrouping();
    throw;
  }
  undo->endUndoGrouping();
}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, OVSaving,
                     {ks::method<saveChanges>("saveChanges"), ks::method<saveChangesFromSender>("saveChanges:"),
                      ks::method<validateChangesForSave>("validateChangesForSave"),
                      ks::method<validateTable>("validateTable:withSelector:exceptionArray:continueAfterFailure:"),
                      ks::method<validateDeletes>("validateDeletesUsingTable:"),
                      ks::method<propagateDeletes>("propagateDeletesUsingTable:"),
                      ks::method<processOwnedObjects>("_processOwnedObjectsUsingChangeTable:deleteTable:"),
                      ks::method<processDeletedObjects>("_processDeletedObjects"),
                      ks::method<didSaveChanges>("didSaveChanges"), ks::method<handleError>("handleError:"),
                      ks::method<handleErrors>("handleErrors:"),
                      ks::method<saveChangesInChild>("saveChangesInEditingContext:")});
