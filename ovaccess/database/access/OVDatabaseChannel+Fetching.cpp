// OVDatabaseChannel's fetchObject: one row at a time turned into a global
// ID, a snapshot decision, an object registered in the editing context (a
// pending fault filled in, or a new instance) and that object initialised
// from the snapshot. Between rows the channel holds no borrowed count and no
// suppressed observer notification; a raise ends the fetch.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/_OVDatabaseSnapshots.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/_OVEntityRows.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObserverCenter.h"

namespace {

using ks::sel;
using M = OVDatabaseChannel;

// Whether the fault's handler names a final global ID. A fault made for a
// root entity is not final: only its row tells its class.
bool faultIsFinal(id fault) {
  OVFaultHandler* handler = OVFault::class_()->handlerForFault(fault);
  SEL globalID = sel<"globalID">();
  if (!handler || !ks::rootFace(handler)->respondsToSelector(globalID)) return true;
  id gid = ks::send<id>(handler, globalID);
  if (!gid || !ks::rootFace(gid)->isKindOfClass(OVKeyGlobalID::class_())) return true;
  return ks::as<OVKeyGlobalID>(gid)->isFinal();
}

// The row's snapshot as the fetch keeps it; *updated tells whether the
// database's snapshot was replaced. *recordedAs is the global ID object
// the database's table holds the row under, where the table was probed
// directly (else null).
KSDictionary* decideSnapshot(M* self, SEL _cmd, KSDictionary* row, OVGlobalID* gid, bool* updated,
                             OVGlobalID** recordedAs) {
  OVDatabaseContext* context = self->_databaseContext;
  OVDatabase* database = context->database();
  *updated = false;
  *recordedAs = nullptr;
  KSDictionary* held;
  if (ov::db::recordsSnapshotsAsDatabaseDoes(database)) {
    // A fetched row is usually new to the table: found absent and recorded
    // with one probe.
    held = ov::db::snapshotOrRecord(database, row, gid, recordedAs);
    if (!held) return row;
  } else {
    held = database->snapshotForGlobalID(gid);
    if (!held) {
      database->recordSnapshot_forGlobalID(row, gid);
      return row;
    }
  }
  if (self->_delegateRespondsTo & M::kDelegateShouldUpdateSnapshot) {
    auto* answer = ks::send<KSDictionary*>(
        self->_delegate, sel<"databaseContext:shouldUpdateCurrentSnapshot:newSnapshot:globalID:databaseChannel:">(),
        context, held, row, gid, self);
    if (answer == held) return held;
    if (answer) {
      database->recordSnapshot_forGlobalID(answer, gid);
      *updated = true;
      return answer;
    }
  }
  if ((self->_isLocking || self->_isRefreshingObjects) && !context->isObjectLockedWithGlobalID(gid) &&
      !ks::rootFace(held)->isEqual(row)) {
    if (self->_isLocking && !self->_isRefreshingObjects)
      ks::raise(KSInternalInconsistencyException, "%@ -- %@ 0x%x: attempt to lock object that has out of date snapshot: %@",
                KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, gid);
    database->recordSnapshot_forGlobalID(row, gid);
    *updated = true;
    return row;
  }
  return held;
}

// A pending fault takes the row's object in place, keeping its identity: a
// fault made for a root entity becomes an instance of the row's class with
// the references it had.
void fillFault(M* self, id object, OVGlobalID* gid) {
  if (faultIsFinal(object)) {
    OVFault::class_()->clearFault(object);
    return;
  }
  KSObject* root = ks::rootFace(object);
  uint32_t count = root->retainCount();
  for (uint32_t i = count; i > 1; i--) root->release();
  OVFault::class_()->clearFault(object);
  self->_currentEntity->initObject_editingContext_globalID(object, self->_currentEditCtx, gid);
  for (uint32_t i = count; i > 1; i--) root->retain();
}

// A global ID taken from the editing context's record, held for the rest
// of the row once the row's road runs what may make the context let the
// record go (the delegate, a lock check, notices, an initialisation).
class BorrowedGlobalID {
 public:
  void borrow(OVGlobalID* gid) { borrowed_ = gid; }
  void hold() {
    if (borrowed_ && !held_) held_ = KSRetain(borrowed_);
  }
  ~BorrowedGlobalID() { KSRelease(held_); }

 private:
  OVGlobalID* borrowed_ = nullptr;
  OVGlobalID* held_ = nullptr;
};

// What the key global ID of key answers to hash.
uint32_t keyHash(M* self, const ov::PlainRowKey& key) {
  if (key.entityName != self->_keyName) {
    KSRetain(key.entityName);
    KSRelease(self->_keyName);
    self->_keyName = key.entityName;
    self->_keyNameHash = key.entityName->hash();
  }
  return ov::keyGlobalIDHash(self->_keyNameHash, key.values, key.count);
}

// A row the editing context holds an object of, not a fault, whose
// snapshot the database holds: a fetch that neither locks, refreshes nor
// lets the delegate replace snapshots keeps that object and snapshot as
// they are, so the adaptor channel need not make the row at all.
static_assert(OVKnownRowProbe::kMaxKeys == ov::kMaxPrimaryKeyAttributes &&
                  sizeof(OVDatabaseChannel::_keyPlaces) / sizeof(uint32_t) == OVKnownRowProbe::kMaxKeys,
              "a probe and the channel hold every key a global ID does");

struct KnownRow {
  OVKnownRowProbe probe;
  M* channel;
  id object;
  // The context registers nothing under the row's key values, whose hash
  // this is: the row comes whole, and is not looked up again.
  bool unregistered;
  uint32_t hash;
};

bool knownRow(OVKnownRowProbe* probe, const id* keyValues) {
  auto* known = static_cast<KnownRow*>(probe->info);
  M* self = known->channel;
  ov::PlainRowKey key;
  key.entityName = self->_currentEntity->_name;
  key.count = probe->keyCount;
  for (uint32_t i = 0; i < key.count; i++) key.values[i] = keyValues[i];
  bool answered = false;
  uint32_t hash = keyHash(self, key);
  _OVObjectRecord* record =
      ov::recordForKeyValues(self->_currentEditCtx, key.entityName, key.values, key.count, hash, &answered);
  if (!record && answered) {
    known->unregistered = true;
    known->hash = hash;
    // A fetch meeting a row new to the context mostly meets new rows after
    // it (a fresh context's first fetch): the rest of the fetch comes whole,
    // unasked.
    self->_keyPlaceCount = 0;
  }
  if (!record || !record->object || OVFault::class_()->isFault(record->object)) return false;
  _OVSnapshotRecord* held = ov::db::lookup(self->_databaseContext->database(), record->globalID);
  if (!held || !held->snapshot) return false;
  known->object = record->object;
  return true;
}

// The probe for the next row of the current entity, or null where a row
// must be made whole.
OVKnownRowProbe* knownRowProbe(M* self, KnownRow* known) {
  // The rest of a fetch that stopped asking, or whose entity has no plain
  // key, goes on as it began.
  if ((self->_delegateRespondsTo & M::kDelegateShouldUpdateSnapshot) || self->_isLocking ||
      self->_isRefreshingObjects || !self->_currentEntity ||
      (self->_keyPlacesEntity == self->_currentEntity && !self->_keyPlaceCount) ||
      !ov::db::recordsSnapshotsAsDatabaseDoes(self->_databaseContext->database()))
    return nullptr;
  KSArray* attributes = self->_adaptorChannel->attributesToFetch();
  if (self->_keyPlacesEntity != self->_currentEntity || self->_keyPlacesList != attributes) {
    self->_keyPlacesEntity = self->_currentEntity;
    self->_keyPlacesList = attributes;
    if (!ov::plainKeyPlaces(self->_currentEntity, attributes, self->_keyPlaces, OVKnownRowProbe::kMaxKeys,
                            &self->_keyPlaceCount))
      self->_keyPlaceCount = 0;
  }
  if (!self->_keyPlaceCount) return nullptr;
  OVKnownRowProbe* probe = &known->probe;
  probe->keyCount = self->_keyPlaceCount;
  for (uint32_t i = 0; i < probe->keyCount; i++) probe->keyPlaces[i] = self->_keyPlaces[i];
  probe->known = knownRow;
  probe->info = known;
  probe->skipped = false;
  known->channel = self;
  known->object = nil;
  return probe;
}

id fetchOne(M* self, SEL _cmd) {
  OVEditingContext* ec = self->_currentEditCtx;
  OVDatabaseContext* context = self->_databaseContext;
  KSDictionary* row;
  KnownRow known;
  for (;;) {
    // Asked again after each fetch of a deep fetch: the entity changes.
    known.unregistered = false;
    OVKnownRowProbe* probe = knownRowProbe(self, &known);
    OVAdaptorChannel* channel = self->_adaptorChannel;
    row = ks::as<KSDictionary>(ks::toId(probe ? channel->fetchRowWithZone_knownRowProbe(ec->zone(), probe)
                                              : channel->fetchRowWithZone(ec->zone())));
    if (row) break;
    if (probe && probe->skipped) return known.object;
    if (!self->_fetchSpecifications) {
      self->_isLocking = NO;
      return nil;
    }
    self->_cancelInternalFetch();
    self->_selectWithFetchSpecification_editingContext(nullptr, ec);
  }
  OVEntity* entity = self->_currentEntity;
  // Where the entity's global IDs are plain key IDs, the row's object is
  // looked for by the row's key values: a page fetching the rows it showed
  // before finds each one registered without a global ID made for it, and
  // a row new to the context gets its global ID from the values read.
  ov::PlainRowKey key;
  bool plain = ov::plainKeyOfRow(entity, row, &key);
  // The probe asked the context about these very key values (the channel
  // handed it the row's own), with nothing run since.
  bool asked = plain && known.unregistered;
  uint32_t hash = asked ? known.hash : plain ? keyHash(self, key) : 0;
  bool answered = asked;
  _OVObjectRecord* record =
      plain && !asked ? ov::recordForKeyValues(ec, key.entityName, key.values, key.count, hash, &answered) : nullptr;
  BorrowedGlobalID borrowed;
  OVGlobalID* gid;
  id object = nil;
  if (record) {
    gid = record->globalID;
    object = record->object;
    borrowed.borrow(gid);
  } else {
    gid = plain ? ov::keyGlobalIDWithHash(key.entityName, key.values, key.count, hash, KSDefaultMallocZone())
                : entity->globalIDForRow_isFinal(row, YES);
    if (!gid)
      ks::raise(KSInvalidArgumentException, "%s:  Cannot determine primary key for entity %@.", sel_getName(_cmd),
                entity->name());
    if (!answered) object = ec->objectForGlobalID(gid);
  }
  bool updated;
  if ((self->_delegateRespondsTo & M::kDelegateShouldUpdateSnapshot) || self->_isLocking || self->_isRefreshingObjects)
    borrowed.hold();
  OVGlobalID* recordedAs;
  KSDictionary* snapshot = decideSnapshot(self, _cmd, row, gid, &updated, &recordedAs);
  if (self->_isLocking) context->registerLockedObjectWithGlobalID(gid);
  OVDatabase* database = context->database();
  auto* faults = OVFault::class_();
  if (!updated && object && !faults->isFault(object)) return object;
  borrowed.hold();
  if (updated) {
    // Held through the notice: editing contexts let their copies go on it.
    database->incrementSnapshotCountForGlobalID(gid);
    KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(KSArray::class_()->arrayWithObject(gid),
                                                                            ks::toId(OVInvalidatedKey));
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
        OVObjectsChangedInStoreNotification, context, info);
  }
  // A notice may have turned the object into a fault again.
  if (object && !faults->isFault(object)) {
    if (updated) database->decrementSnapshotCountForGlobalID(gid);
    return object;
  }
  if (object) {
    fillFault(self, object, gid);
  } else {
    // A row another context fetched already: its object is registered
    // under the ID object the database holds, so that every later probe of
    // the database's table for it finds that very object.
    if (plain && recordedAs && recordedAs != gid && recordedAs->isa == gid->isa) {
      borrowed.borrow(recordedAs);
      borrowed.hold();
      gid = recordedAs;
    }
    object = entity->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(ec, gid, ec->zone());
    ec->recordObject_globalID(object, gid);
  }
  OVObserverCenter::class_()->suppressObserverNotification();
  // A plain try block, not a handler frame of its own: a raise in here
  // goes to the frame in force around the fetch and comes through this
  // block on its way there.
  try {
    // Every row of a run names the same entity: held once, not again per row.
    if (context->_lastEntity != entity) {
      KSRetain(entity);
      KSRelease(context->_lastEntity);
      context->_lastEntity = entity;
    }
    context->_currentGlobalID = gid;
    context->_currentSnapshot = snapshot;
    ec->initializeObject_withGlobalID_editingContext(object, gid, ec);
  } catch (...) {
    context->_currentGlobalID = nullptr;
    context->_currentSnapshot = nullptr;
    if (updated) database->decrementSnapshotCountForGlobalID(gid);
    OVObserverCenter::class_()->enableObserverNotification();
    throw;
  }
  if (updated) database->decrementSnapshotCountForGlobalID(gid);
  context->_currentGlobalID = nullptr;
  context->_currentSnapshot = nullptr;
  OVObserverCenter::class_()->enableObserverNotification();
  ks::rootFace(object)->awakeFromFetchInEditingContext(ec);
  return object;
}

// A raise ends the fetch on its way to the handler frame in force around
// it; a row costs no frame of its own.
id fetchObject(M* self, SEL _cmd) {
  if (!self->isFetchInProgress()) return nil;
  try {
    return fetchOne(self, _cmd);
  } catch (const ks::Raise&) {
    self->_isLocking = NO;
    self->cancelFetch();
    throw;
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseChannel, Fetching, {ks::method<fetchObject>("fetchObject")});
