// OVDatabaseContext's last phases of a save: performing the adaptor
// operations in one adaptor transaction and recording the rows written in
// the context's open snapshot layer, committing (permanent global IDs, the
// saved values written back into the objects unobserved, the changes
// announced), and rolling back. Both ends clean up the save state, after
// which a new prepare is allowed; a commit that fails rolls back before it
// raises.
#include <vector>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSByteKey.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContextLayers.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/database/access/_OVDatabaseSnapshots.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "ovcontrol/_OVPrefetch.h"

namespace {

using Ctx = OVDatabaseContext;

KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }


// The save's database operations in the order they were recorded, which
// every walk of one save shares (autoreleased; empty outside a save). The
// array keeps them alive once the table is freed.
KSMutableArray* operationsOfSave(Ctx* self) {
  OVDatabaseOperation* const* operations = nullptr;
  uint32_t n = ovdbc::operationsInOrder(self, &operations);
  return KSMutableArray::class_()->arrayWithObjects_count(reinterpret_cast<const id*>(operations), n);
}

// A copy of a known-key row holding nothing beyond its key set, on that
// set: each value copied, as a copy of the row would copy it, into its
// slot, with no key hashed or retained. Null for any other row.
KSDictionary* knownKeyCopy(KSDictionary* row) {
  if (row->isa != _OVMKKDClass) return nullptr;
  auto* known = ks::asUnchecked<_OVMutableKnownKeyDictionary>(row);
  _OVMKKDInitializer* set = known->info;
  if (!set || (known->extras && known->extras->count())) return nullptr;
  _OVMutableKnownKeyDictionary* copy = _OVMutableKnownKeyDictionary::class_()->newWithInitializer(set);
  copy->autorelease();
  id* from = ov::valueSlots(known);
  id* to = ov::valueSlots(copy);
  for (uint32_t i = 0; i < set->count; i++) {
    if (!from[i]) continue;
    id value = ks::stockStringCopy(from[i], nullptr);
    to[i] = value ? value : ks::send<id>(from[i], ks::sel<"copyWithZone:">(), static_cast<KSZone*>(nullptr));
  }
  return copy;
}

// An immutable row of row's values under keys, the null object for a key
// the row lacks (a foreign key nothing was relayed to).
// Made for every saved row, so a row of a usual width stays off the heap,
// and the row is read in one pass: its keys are mostly the very strings
// asked for, and identity finds them without a look-up. A row holding
// exactly the keys is copied whole, which clones its store rather than
// hashing every key again. Rows made alike list their keys in one order:
// places, when given, holds where each key was found in the last row read
// and is tried first (then updated).
KSDictionary* rowFor(KSDictionary* row, KSArray* keys, std::vector<uint32_t>* places = nullptr) {
  uint32_t n = keys->count();
  uint32_t m = row->count();
  ks::ObjectBuffer valueBuffer(n), nameBuffer(n), rowValueBuffer(m), rowKeyBuffer(m);
  id* values = valueBuffer.data();
  id* names = nameBuffer.data();
  id* rowValues = rowValueBuffer.data();
  id* rowKeys = rowKeyBuffer.data();
  if (n) keys->getObjects(names);
  if (m) row->getObjects_andKeys(rowValues, rowKeys);
  id null = OVNull::class_()->null();
  bool allInRow = true;
  if (places && places->size() < n) places->resize(n, 0);
  for (uint32_t i = 0; i < n; i++) {
    id value = nullptr;
    uint32_t guess = places ? (*places)[i] : m;
    if (guess < m && rowKeys[guess] == names[i]) {
      value = rowValues[guess];
    } else {
      for (uint32_t j = 0; j < m && !value; j++)
        if (rowKeys[j] == names[i]) {
          value = rowValues[j];
          if (places) (*places)[i] = j;
        }
    }
    if (!value) value = row->objectForKey(names[i]);
    allInRow = allInRow && value;
    values[i] = value ? value : null;
  }
  if (allInRow && m == n) {
    if (KSDictionary* copy = knownKeyCopy(row)) return copy;
    return ks::as<KSDictionary>(row->copy()->autorelease());
  }
  return KSDictionary::class_()->dictionaryWithObjects_forKeys_count(values, names, n);
}

// Whether two lists of distinct keys hold the same keys, in any order.
bool sameKeys(KSArray* a, KSArray* b) {
  if (a == b) return true;
  uint32_t n = a->count();
  if (n != b->count()) return false;
  for (uint32_t i = 0; i < n; i++) {
    id key = b->objectAtIndex(i);
    if (!a->containsObjectIdenticalTo(key) && !a->containsObject(key)) return false;
  }
  return true;
}

// The values an insert writes back into its object: the row its snapshot
// was recorded with when that row was made under the same keys (it is
// immutable, so it still holds what was written), else a row of its own.
class WriteBackRows {
 public:
  explicit WriteBackRows(Ctx* self) : self_(self) {}
  ~WriteBackRows() {
    for (const Answer& answer : answers_) {
      KSRelease(answer.keys);
      KSRelease(answer.names);
    }
  }
  WriteBackRows(const WriteBackRows&) = delete;
  WriteBackRows& operator=(const WriteBackRows&) = delete;

  KSDictionary* rowFor(OVDatabaseOperation* operation, OVEntity* entity) {
    KSArray* names = entity->classPropertyAttributeNames();
    KSDictionary* newRow = operation->newRow();
    // Read for each row: an object taking its values may end the save.
    if (ovdbc::SaveFacts* facts = ovdbc::saveFacts(self_)) {
      ovdbc::WrittenRows::Row written = facts->written.find(newRow);
      if (written.row && same(written.keys, names)) return written.row;
    }
    return ::rowFor(newRow, names);
  }

 private:
  // Key lists are the entity's own, so a save asks about a pair or a few.
  // The lists are held, so an entity edited by a setter during the
  // write-back cannot hand a new list the address of one asked about.
  bool same(KSArray* keys, KSArray* names) {
    for (const Answer& answer : answers_)
      if (answer.keys == keys && answer.names == names) return answer.same;
    answers_.push_back({KSRetain(keys), KSRetain(names), sameKeys(keys, names)});
    return answers_.back().same;
  }

  struct Answer {
    KSArray* keys;
    KSArray* names;
    bool same;
  };
  Ctx* self_;
  std::vector<Answer> answers_;
};

// What an operation leads to, for loading ahead; null for anything else.
id objectOf(id item) {
  OVDatabaseOperation* operation = ks::asIfInstance<OVDatabaseOperation>(item);
  return operation ? operation->_object : nullptr;
}

id globalIDOf(id item) {
  OVDatabaseOperation* operation = ks::asIfInstance<OVDatabaseOperation>(item);
  return operation ? operation->_globalID : nullptr;
}

KSDictionary* newRowOf(id item) {
  OVDatabaseOperation* operation = ks::asIfInstance<OVDatabaseOperation>(item);
  return operation ? operation->_newRow : nullptr;
}

OVDatabaseOperation* operationAt(KSArray* operations, uint32_t i) {
  return ks::as<OVDatabaseOperation>(operations->objectAtIndex(i));
}

// The operations of one of the save's arrays, read in one go rather than
// with a send per operation. Each walk below reads its array after anyone
// handed it (the delegate ordering the adaptor operations) is done with it,
// and nothing the walk calls is handed it, so it cannot change meanwhile.
class OperationList {
 public:
  explicit OperationList(KSArray* operations) : n_(operations->count()), items_(n_) {
    if (n_) operations->getObjects(items_.data());
  }
  OperationList(const OperationList&) = delete;
  OperationList& operator=(const OperationList&) = delete;
  uint32_t count() const { return n_; }
  OVDatabaseOperation* operator[](uint32_t i) { return ks::as<OVDatabaseOperation>(items_[i]); }
  // Loads what the operations ahead of i lead to: their new rows.
  void prefetchAhead(uint32_t i) { ov::prefetchAhead(items_.data(), n_, i, newRowOf); }
  // And what the write-back reads besides: their objects with the rows
  // those keep, and their global IDs with the database's records of them.
  void prefetchWriteBackAhead(uint32_t i, OVDatabase* database) {
    if (i + 2 < n_) {
      __builtin_prefetch(objectOf(items_[i + 2]));
      __builtin_prefetch(globalIDOf(items_[i + 2]));
    }
    if (i + 1 < n_) {
      ov::prefetchRow(ov::recordRow(objectOf(items_[i + 1])));
      ov::db::prefetchRecord(database, ks::asIfInstance<OVGlobalID>(globalIDOf(items_[i + 1])));
    }
  }

 private:
  uint32_t n_;
  ks::ObjectBuffer items_;
};

// Writing the saved values back must not look like new changes to the
// editing context: observers are told nothing until the guard goes,
// however the write-back ends.
struct SuppressedObservers {
  SuppressedObservers() { OVObserverCenter::class_()->suppressObserverNotification(); }
  ~SuppressedObservers() { OVObserverCenter::class_()->enableObserverNotification(); }
  SuppressedObservers(const SuppressedObservers&) = delete;
  SuppressedObservers& operator=(const SuppressedObservers&) = delete;
};

// ---- Save state.

void cleanUpAfterSave(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  self->_coordinator = nil;
  self->_editingContext = nil;
  ovdbc::freeOperationTable(self);
  ovdbc::dropSaveFacts(self);
  self->_flags &= ~(Ctx::kBeganTransaction | Ctx::kPreparingForSave);
}

// A save without a coordinator (the context saving an editing context
// directly) leaves "coordinator" out rather than storing nil.
KSMutableDictionary* databaseContextState(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  KSMutableDictionary* state = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  state->setObject_forKey(self, ks::str<"databaseContext">());
  if (self->_coordinator) state->setObject_forKey(self->_coordinator, ks::str<"coordinator">());
  if (self->_editingContext) state->setObject_forKey(self->_editingContext, ks::str<"editingContext">());
  state->setObject_forKey(operationsOfSave(self), ks::str<"databaseOperations">());
  return state;
}

// The database operation whose adaptor operations hold failed (identity), or nil.
OVDatabaseOperation* operationHolding(KSArray* operations, id failed) {
  if (!failed) return nil;
  for (uint32_t i = 0, n = operations->count(); i < n; i++) {
    OVDatabaseOperation* operation = operationAt(operations, i);
    if (operation->adaptorOperations()->containsObjectIdenticalTo(failed)) return operation;
  }
  return nil;
}

KSException* addDatabaseContextStateToException(Ctx* self, SEL cmd, KSException* exception) {
  ovdbc::checkAccess(self, cmd);
  KSDictionary* old = ks::as<KSDictionary>(exception->userInfo());
  KSMutableDictionary* info = old ? old->mutableCopy()->autorelease()
                                  : KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  KSMutableDictionary* state = self->_databaseContextState();
  KSArray* operations = ks::as<KSArray>(state->objectForKey(ks::str<"databaseOperations">()));
  info->setObject_forKey(state, OVDatabaseContextKey);
  info->setObject_forKey(operations, OVDatabaseOperationsKey);
  if (OVDatabaseOperation* holder =
          operationHolding(operations, old ? old->objectForKey(OVFailedAdaptorOperationKey) : nil))
    info->setObject_forKey(holder, OVFailedDatabaseOperationKey);
  return ks::asClass<KSException>(exception->getClass())
      ->alloc()
      ->initWithName_reason_userInfo(exception->name(), exception->reason(), info)
      ->autorelease();
}

// ---- Perform.

// The adaptor operations to perform: the delegate's own ordering when it
// gives one, else the entities' dependency order.
KSArray* orderedAdaptorOperations(Ctx* self, KSArray* operations) {
  if (self->_delegateRespondsTo & Ctx::kDelegateWillOrderAdaptorOperations)
    return ks::send<KSArray*>(self->_delegate,
                              ks::sel<"databaseContext:willOrderAdaptorOperationsFromDatabaseOperations:">(), self,
                              operations);
  return self->orderAdaptorOperations();
}

// Performs ops on an open channel inside a transaction, beginning one
// unless one is open already. A failure leaves with the save's state added.
void performInTransaction(Ctx* self, KSArray* ops) {
  OVDatabaseChannel* channel = self->_obtainOpenChannel();
  OVAdaptorChannel* adaptorChannel = channel->adaptorChannel();
  if (self->_delegateRespondsTo & Ctx::kDelegateWillPerformAdaptorOperations)
    ops = ks::send<KSArray*>(self->_delegate, ks::sel<"databaseContext:willPerformAdaptorOperations:adaptorChannel:">(),
                             self, ops, adaptorChannel);
  KS_DURING
    OVAdaptorContext* adaptorContext = self->_adaptorContext;
    if (adaptorContext->transactionNestingLevel() == 0) {
      adaptorContext->beginTransaction();
      self->_flags |= Ctx::kBeganTransaction;
    }
    adaptorChannel->performAdaptorOperations(ops);
  KS_HANDLER
    self->_addDatabaseContextStateToException(localException)->raise();
  KS_ENDHANDLER
}

// The rows written become the context's snapshots in the open layer: an
// insert's still under its temporary global ID, which commit replaces.
// Join-table rows have no object and no snapshot.
void recordWrittenRows(Ctx* self, KSArray* operations, bool performed) {
  bool toMany = performed && _OVDatabaseContextUsesToManyCaching();
  if (ovdbc::SaveFacts* facts = ovdbc::saveFacts(self)) facts->written.clear();
  std::vector<uint32_t> places;
  ovdbc::AdaptorOperationsReader adaptorOperations;
  OperationList list(operations);
  for (uint32_t i = 0, n = list.count(); i < n; i++) {
    OVDatabaseOperation* operation = list[i];
    list.prefetchAhead(i);
    if (!operation->object()) continue;
    OVGlobalID* gid = operation->globalID();
    OVDatabaseOperator kind = operation->databaseOperator();
    if (adaptorOperations.any(operation)) {
      if (kind == OVDatabaseInsertOperator || kind == OVDatabaseUpdateOperator) {
        KSArray* keys = operation->entity()->dbSnapshotKeys();
        KSDictionary* newRow = operation->newRow();
        KSDictionary* row = rowFor(newRow, keys, &places);
        self->recordSnapshot_forGlobalID(row, gid);
        // Read again: the recording is a hook, and a hook may end the save.
        ovdbc::SaveFacts* facts = ovdbc::saveFacts(self);
        if (kind == OVDatabaseInsertOperator && facts) facts->written.add(newRow, row, keys);
      } else if (kind == OVDatabaseDeleteOperator) {
        self->forgetSnapshotForGlobalID(gid);
      }
    }
    if (toMany && kind == OVDatabaseUpdateOperator) {
      if (KSDictionary* snapshots = operation->toManySnapshots())
        self->recordToManySnapshots(KSDictionary::class_()->dictionaryWithObject_forKey(snapshots, gid));
    }
  }
}

void performChanges(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  self->_assertValidStateWithSelector(cmd);
  KSArray* operations = operationsOfSave(self);
  OperationList list(operations);
  for (uint32_t i = 0, n = list.count(); i < n; i++) {
    OVDatabaseOperation* operation = list[i];
    list.prefetchAhead(i);
    self->_verifyNoChangesToReadonlyEntity(operation);
    self->createAdaptorOperationsForDatabaseOperation(operation);
  }
  KSArray* ops = orderedAdaptorOperations(self, operations);
  bool performed = ops->count() != 0;
  if (performed) performInTransaction(self, ops);
  recordWrittenRows(self, operations, performed);
}

// ---- Commit.

// Gives every inserted or re-keyed row its permanent global ID (old ->
// new) and writes what the save changed back into the objects. The new
// global ID of operation i is also left in permanent[i] (nil when it kept
// its own), so the change notification need not look each one up again.
KSMutableDictionary* writeBack(Ctx* self, KSArray* operations, std::vector<id>& permanent) {
  OperationList list(operations);
  uint32_t n = list.count();
  // Mostly inserts, each changing its global ID: made at that size, the
  // table is not grown and rehashed on the way.
  KSMutableDictionary* changedIDs = KSMutableDictionary::class_()->dictionaryWithCapacity(n);
  WriteBackRows rows(self);
  SuppressedObservers quiet;
  permanent.assign(n, nil);
  for (uint32_t i = 0; i < n; i++) {
    OVDatabaseOperation* operation = list[i];
    list.prefetchAhead(i);
    list.prefetchWriteBackAhead(i, self->_database);
    OVGlobalID* gid = operation->globalID();
    OVEntity* entity = operation->entity();
    OVDatabaseOperator kind = operation->databaseOperator();
    if (gid->isTemporary() || (kind == OVDatabaseUpdateOperator && operation->primaryKeyDiffs())) {
      OVGlobalID* newID = entity->globalIDForRow_isFinal(operation->newRow(), YES);
      changedIDs->setObject_forKey(newID, gid);
      // The dictionary holds it for as long as the vector is read.
      permanent[i] = newID;
    }
    id object = operation->object();
    if (!object) continue;
    KSDictionary* values = nil;
    if (kind == OVDatabaseInsertOperator)
      values = rows.rowFor(operation, entity);
    else if (kind == OVDatabaseUpdateOperator)
      values = operation->rowDiffsForAttributes(entity->_classPropertyAttributes());
    if (values) ks::rootFace(object)->takeStoredValuesFromDictionary(values);
    if (kind == OVDatabaseInsertOperator) self->_database->incrementSnapshotCountForGlobalID(gid);
  }
  return changedIDs;
}

// "updated", "inserted" and "deleted" of the store-changed notification,
// the operations taken last first; an insert is named by the global ID
// writeBack gave it. Each array is made in one go from the walk: a send
// per global ID to grow it cost more than the walk.
KSDictionary* changeInfo(KSArray* operations, const std::vector<id>& permanent) {
  OperationList list(operations);
  uint32_t n = list.count();
  ks::ObjectBuffer updated(n), inserted(n), deleted(n);
  uint32_t updates = 0, inserts = 0, deletes = 0;
  for (uint32_t i = n; i-- > 0;) {
    OVDatabaseOperation* operation = list[i];
    OVGlobalID* gid = operation->globalID();
    switch (operation->databaseOperator()) {
      case OVDatabaseUpdateOperator:
        updated[updates++] = gid;
        break;
      case OVDatabaseInsertOperator:
        inserted[inserts++] = permanent[i] ? permanent[i] : gid;
        break;
      case OVDatabaseDeleteOperator:
        deleted[deletes++] = gid;
        break;
      default:
        break;
    }
  }
  KSMutableDictionary* info = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  info->setObject_forKey(KSMutableArray::class_()->arrayWithObjects_count(updated.data(), updates), OVUpdatedKey);
  info->setObject_forKey(KSMutableArray::class_()->arrayWithObjects_count(inserted.data(), inserts), OVInsertedKey);
  info->setObject_forKey(KSMutableArray::class_()->arrayWithObjects_count(deleted.data(), deletes), OVDeletedKey);
  return info;
}

void commitChanges(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  self->_assertValidStateWithSelector(cmd);
  OVAdaptorContext* adaptorContext = self->_adaptorContext;
  bool wasOpen = adaptorContext->transactionNestingLevel() != 0;
  if (wasOpen) {
    KS_DURING
      adaptorContext->commitTransaction();
    KS_HANDLER
      // The commit's failure is the one to report, whatever the rollback meets.
      KSException* failure = localException;
      KS_DURING
        self->rollbackChanges();
      KS_HANDLER
        ks::log("*** %@: rollback after a failed commit raised %@", KSStringFromSelector(cmd), localException);
      KS_ENDHANDLER
      failure->raise();
    KS_ENDHANDLER
  }
  // Layers live only while a transaction is open, so this hands on
  // something only when a layer outlived its transaction.
  if (!wasOpen && ovdbc::cachesToMany(self) && self->_uniqueArrayStack->count())
    self->_database->recordToManySnapshots(ks::as<KSDictionary>(self->_uniqueArrayStack->lastObject()));

  KSArray* operations = operationsOfSave(self);
  std::vector<id> permanent;
  KSDictionary* changedIDs = writeBack(self, operations, permanent);
  if (changedIDs->count())
    center()->postNotificationName_object_userInfo(OVGlobalIDChangedNotification, nil, changedIDs);
  KSDictionary* info = changeInfo(operations, permanent);
  self->_cleanUpAfterSave();
  // The save state is gone, so every context of the database re-posts this
  // as its own, and the coordinators and editing contexts above them hear it.
  center()->postNotificationName_object_userInfo(OVObjectsChangedInStoreNotification, self->_database, info);
}

// ---- Rollback.

// What the save recorded in the layer goes with the rolled-back
// transaction; the objects keep their changes.
void rollbackChanges(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  KSException* failure = nil;
  KS_DURING
    OVAdaptorContext* adaptorContext = self->_adaptorContext;
    if (adaptorContext->transactionNestingLevel() != 0) adaptorContext->rollbackTransaction();
  KS_HANDLER
    failure = localException;
  KS_ENDHANDLER
  self->_cleanUpAfterSave();
  if (failure) failure->raise();
}

}  // namespace

namespace ovdbc {

WrittenRows::~WrittenRows() { clear(); }

// Releasing writes to every row, and a save's rows lie apart in memory:
// the rows a few entries on are loaded meanwhile.
void WrittenRows::clear() {
  constexpr size_t kAhead = 4;
  for (size_t i = 0, n = entries_.size(); i < n; i++) {
    if (i + kAhead < n) {
      __builtin_prefetch(entries_[i + kAhead].row.row, 1);
      __builtin_prefetch(entries_[i + kAhead].newRow, 1);
    }
    Entry& entry = entries_[i];
    KSRelease(entry.row.row);
    KSRelease(entry.row.keys);
    KSRelease(entry.newRow);
  }
  entries_.clear();
  index_.clear();
  next_ = 0;
}

void WrittenRows::add(KSDictionary* newRow, KSDictionary* row, KSArray* keys) {
  entries_.push_back({KSRetain(newRow), {KSRetain(row), KSRetain(keys)}});
}

WrittenRows::Row WrittenRows::find(KSDictionary* newRow) {
  if (next_ < entries_.size() && entries_[next_].newRow == newRow) return entries_[next_++].row;
  if (index_.empty())
    for (size_t i = 0; i < entries_.size(); i++) index_[entries_[i].newRow] = i;
  auto found = index_.find(newRow);
  if (found == index_.end()) return {nullptr, nullptr};
  next_ = found->second + 1;
  return entries_[found->second].row;
}

}  // namespace ovdbc

KS_REGISTER_CATEGORY(OVDatabaseContext, Performing,
                     {
                         ks::method<performChanges>("performChanges"),
                         ks::method<commitChanges>("commitChanges"),
                         ks::method<rollbackChanges>("rollbackChanges"),
                         ks::method<cleanUpAfterSave>("_cleanUpAfterSave"),
                         ks::method<databaseContextState>("_databaseContextState"),
                         ks::method<addDatabaseContextStateToException>("_addDatabaseContextStateToException:"),
                     });
