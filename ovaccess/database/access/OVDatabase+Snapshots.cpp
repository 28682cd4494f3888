// The snapshot table of OVDatabase: records keyed by global ID holding the
// snapshot, the to-many snapshots and the reference count, the one-entry
// lookup cache, forgetting and counting, and records moving when a global ID
// changes. A record stays in the table while it has a snapshot or a count
// above 0 (or to-many snapshots recorded for its source); the cache is
// cleared before every removal.
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/_OVDatabaseSnapshots.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStore.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;
using M = OVDatabase;

std::atomic<bool> refCounting{true};

const _OVSnapshotRecord* recordOf(const void* element) { return static_cast<const _OVSnapshotRecord*>(element); }

// The table picks a record's bucket and its probe step from the low bits
// of the hash. A temporary global ID's hash changes mostly in its upper
// bits from one ID to the next (the sequence number's low byte lands in
// bits 8-15), so a save's new IDs would share a few probe paths and every
// recording, count and move of one would walk the others' records. The
// global ID's hash is spread over every bit first; equal IDs still hash
// alike.
uint32_t spread(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

uint32_t hashRecord(KSHashTable*, const void* element) { return spread(recordOf(element)->globalID->hash()); }
BOOL equalRecords(KSHashTable*, const void* stored, const void* probe) {
  OVGlobalID* a = recordOf(stored)->globalID;
  OVGlobalID* b = recordOf(probe)->globalID;
  return a == b || a->isEqual(b);
}
KSString* describeRecord(KSHashTable*, const void* element) {
  return KSString::class_()->stringWithFormat(str<"<GID:%@)>">(), recordOf(element)->globalID);
}

// The database frees its records itself: no retain or release callback.
constexpr KSHashTableCallBacks kRecordCallBacks{hashRecord, equalRecords, nullptr, nullptr, describeRecord};

[[noreturn]] void raiseForGlobalID(M* self, SEL cmd, const char* format, OVGlobalID* gid) {
  ks::raise(KSInternalInconsistencyException, format, KSStringFromSelector(cmd), KSStringFromClass(self->isa), self,
            gid);
}

void postInvalidated(M* self, KSArray* gids) {
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(gids, OVInvalidatedKey);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVObjectsChangedInStoreNotification, self, info);
}

// ---- Recording and reading.

void recordSnapshot(M* self, SEL, KSDictionary* snapshot, OVGlobalID* gid) {
  _OVSnapshotRecord* record = ov::db::lookupOrAdd(self, gid);
  KSRetain(snapshot);
  KSRelease(record->snapshot);
  record->snapshot = snapshot;
}

// A record made ahead for a global ID not yet known to be new: a probe that
// finds the global ID already recorded keeps it for the next one, and
// whatever is left over is freed however the walk ends.
class SpareRecord {
 public:
  SpareRecord() = default;
  ~SpareRecord() {
    if (record_) KSZoneFree(KSDefaultMallocZone(), record_);
  }
  SpareRecord(const SpareRecord&) = delete;
  SpareRecord& operator=(const SpareRecord&) = delete;

  // The record of gid: the one stored, or the spare, which the table now
  // holds (with gid retained).
  _OVSnapshotRecord* recordFor(M* self, OVGlobalID* gid) {
    if (!record_) record_ = static_cast<_OVSnapshotRecord*>(KSZoneMalloc(KSDefaultMallocZone(), sizeof(_OVSnapshotRecord)));
    *record_ = {gid, nullptr, nullptr, 0};
    if (auto* stored = static_cast<_OVSnapshotRecord*>(KSHashInsertIfAbsent(self->_snapshots, record_))) return stored;
    _OVSnapshotRecord* added = record_;
    record_ = nullptr;
    KSRetain(gid);
    return added;
  }

 private:
  _OVSnapshotRecord* record_ = nullptr;
};

// A save's walks record, move and count a thousand records at random
// places of the table: the objects of the walk four items on (global IDs,
// and rows or new global IDs), and what the look-up of the global ID two
// on reads first, are loaded ahead.
void prefetchAhead(M* self, const id* gids, const id* others, uint32_t n, uint32_t i) {
  if (i + 4 < n) {
    __builtin_prefetch(gids[i + 4]);
    __builtin_prefetch(others[i + 4]);
  }
  if (i + 2 < n) ov::db::prefetchRecord(self, ks::asIfInstance<OVGlobalID>(gids[i + 2]));
}

// A commit hands the database a whole layer, a row per saved object: the
// pairs are read in one pass, in the order allKeys gives, rather than
// looked up key by key. While the database's class records a pair with the
// method here, each pair costs one probe of the table instead of a look-up
// and an insert; a subclass or category recording its own way hears every
// pair.
void recordSnapshots(M* self, SEL, KSDictionary* snapshots) {
  uint32_t n = snapshots->count();
  ks::ObjectBuffer gids(n), rows(n);
  snapshots->getObjects_andKeys(rows.data(), gids.data());
  if (class_lookupMethod(self->isa, sel<"recordSnapshot:forGlobalID:">()) != reinterpret_cast<IMP>(recordSnapshot)) {
    for (uint32_t i = 0; i < n; i++)
      self->recordSnapshot_forGlobalID(ks::as<KSDictionary>(rows[i]), ks::as<OVGlobalID>(gids[i]));
    return;
  }
  // A save's layer is mostly rows new to the table. When it holds more
  // pairs than the table records, at least n - count of them are new, so
  // room for count + n is under twice what the table comes to: it is made
  // in one rebuild, rather than the table growing (or shedding deleted
  // markers) several times on the way. A smaller layer may be mostly rows
  // already recorded, and the table grows only as it needs.
  uint32_t count = KSCountHashTable(self->_snapshots);
  if (n > count) KSHashTableEnsureCapacity(self->_snapshots, count + n);
  SpareRecord spare;
  for (uint32_t i = 0; i < n; i++) {
    prefetchAhead(self, gids.data(), rows.data(), n, i);
    _OVSnapshotRecord* record = spare.recordFor(self, ks::as<OVGlobalID>(gids[i]));
    auto* snapshot = ks::as<KSDictionary>(rows[i]);
    KSRetain(snapshot);
    KSRelease(record->snapshot);
    record->snapshot = snapshot;
    // As the look-up of each pair would have left it.
    self->_rec = record;
  }
}

_OVSnapshotRecord* toManyRecord(M* self, OVGlobalID* gid) {
  _OVSnapshotRecord* record = ov::db::lookup(self, gid);
  if (!record) {
    self->recordSnapshot_forGlobalID(nullptr, gid);
    record = ov::db::lookup(self, gid);
  }
  if (!record->toMany) record->toMany = KSMutableDictionary::class_()->alloc()->init();
  return record;
}

void recordToManySnapshots(M* self, SEL, KSDictionary* snapshots) {
  // Every fetch's transaction commits an empty layer: no key list for it.
  if (!snapshots->count()) return;
  KSArray* gids = snapshots->allKeys();
  for (uint32_t i = 0, n = gids->count(); i < n; i++) {
    auto* gid = ks::as<OVGlobalID>(gids->objectAtIndex(i));
    toManyRecord(self, gid)->toMany->addEntriesFromDictionary(ks::as<KSDictionary>(snapshots->objectForKey(gid)));
  }
}

void recordToManySnapshot(M* self, SEL, id globalIDs, OVGlobalID* gid, KSString* name) {
  toManyRecord(self, gid)->toMany->setObject_forKey(globalIDs, name);
}

KSDictionary* snapshotForGlobalID(M* self, SEL, OVGlobalID* gid) {
  _OVSnapshotRecord* record = ov::db::lookup(self, gid);
  return record ? record->snapshot : nullptr;
}

KSArray* toManySnapshot(M* self, SEL, OVGlobalID* gid, KSString* name) {
  _OVSnapshotRecord* record = ov::db::lookup(self, gid);
  if (!record || !record->toMany) return nullptr;
  id stored = record->toMany->objectForKey(name);
  if (stored == OVNull::class_()->null()) return nullptr;
  return ks::as<KSArray>(stored);
}

KSDictionary* snapshots(M* self, SEL) {
  KSMutableDictionary* all = KSMutableDictionary::class_()->dictionaryWithCapacity(KSCountHashTable(self->_snapshots));
  KSHashEnumerator walk = KSEnumerateHashTable(self->_snapshots);
  while (auto* record = static_cast<_OVSnapshotRecord*>(KSNextHashEnumeratorItem(&walk)))
    if (record->snapshot) all->setObject_forKey(record->snapshot, record->globalID);
  return all;
}

// ---- Forgetting.

void privateForget(M* self, SEL, OVGlobalID* gid) {
  if (_OVSnapshotRecord* record = ov::db::lookup(self, gid)) ov::db::forgetRecord(self, record);
}

void forgetSnapshot(M* self, SEL, OVGlobalID* gid) {
  self->_forgetSnapshotForGlobalID(gid);
  postInvalidated(self, KSArray::class_()->arrayWithObject(gid));
}

void forgetSnapshots(M* self, SEL, KSArray* gids) {
  uint32_t count = gids->count();
  if (!count) return;
  for (uint32_t i = count; i-- > 0;) self->_forgetSnapshotForGlobalID(ks::as<OVGlobalID>(gids->objectAtIndex(i)));
  postInvalidated(self, gids);
}

void forgetAllSnapshots(M* self, SEL) {
  KSMutableArray* gids = KSMutableArray::class_()->arrayWithCapacity(KSCountHashTable(self->_snapshots));
  KSHashEnumerator walk = KSEnumerateHashTable(self->_snapshots);
  while (auto* record = static_cast<_OVSnapshotRecord*>(KSNextHashEnumeratorItem(&walk)))
    gids->addObject(record->globalID);
  self->forgetSnapshotsForGlobalIDs(gids);
}

// ---- Reference counting.

void disableSnapshotRefCounting(Class, SEL) { refCounting.store(false); }

void incrementCount(M* self, SEL cmd, OVGlobalID* gid) {
  if (!ov::db::countingEnabled()) return;
  _OVSnapshotRecord* record = ov::db::lookup(self, gid);
  if (!record || !record->snapshot)
    raiseForGlobalID(self, cmd,
                     "%@: %@ 0x%x -- is unable to increment snapshot count for object with global ID %@ - no "
                     "snapshot exists",
                     gid);
  record->count++;
}

void decrementCount(M* self, SEL cmd, OVGlobalID* gid) {
  if (!ov::db::countingEnabled()) return;
  _OVSnapshotRecord* record;
  if (self->_rec && self->_rec->globalID == gid) {
    record = self->_rec;
  } else {
    // Usually the last holder lets go (an editing context forgetting its
    // object): the record is taken out with the probe that finds it, and
    // goes back, as the look-up's answer, when it stays.
    self->_rec = nullptr;
    _OVSnapshotRecord probe{gid, nullptr, nullptr, 0};
    record = static_cast<_OVSnapshotRecord*>(KSHashTake(self->_snapshots, &probe));
    if (record && record->count == 1) {
      // The last holder let go: the record goes without a notification,
      // whether it still had a snapshot or was kept only for its count.
      ov::db::freeTakenRecord(record);
      return;
    }
    if (record) {
      KSHashInsert(self->_snapshots, record);
      self->_rec = record;
    }
  }
  if (!record || !record->count)
    raiseForGlobalID(self, cmd,
                     "%@: %@ 0x%x -- is unable to decrement snapshot count for object with global ID %@ - count is "
                     "already 0 or this snapshot doesn't exist.",
                     gid);
  if (--record->count == 0) ov::db::forgetRecord(self, record);
}

// ---- Global ID changes: each record moves to its new key, whole.

// A save's commit announces a change per inserted row, read in one pass.
// Each record is found and taken out of the table in one probe; the cache
// is left empty, as a look-up followed by a removal would leave it.
void globalIDChanged(M* self, SEL, KSNotification* notification) {
  KSDictionary* changes = notification->userInfo();
  uint32_t n = changes->count();
  ks::ObjectBuffer olds(n), news(n);
  changes->getObjects_andKeys(news.data(), olds.data());
  for (uint32_t i = 0; i < n; i++) {
    prefetchAhead(self, olds.data(), news.data(), n, i);
    self->_rec = nullptr;
    _OVSnapshotRecord probe{ks::as<OVGlobalID>(olds[i]), nullptr, nullptr, 0};
    auto* record = static_cast<_OVSnapshotRecord*>(KSHashTake(self->_snapshots, &probe));
    if (!record) continue;
    KSRelease(record->globalID);
    record->globalID = KSRetain(ks::as<OVGlobalID>(news[i]));
    KSHashInsert(self->_snapshots, record);
  }
}

}  // namespace

namespace ov::db {

bool countingEnabled() { return refCounting.load(std::memory_order_relaxed); }

KSHashTable* newSnapshotTable(OVDatabase* db) { return KSCreateHashTableWithZone(kRecordCallBacks, 128, db->zone()); }

_OVSnapshotRecord* lookup(OVDatabase* db, OVGlobalID* gid) {
  if (db->_rec && db->_rec->globalID == gid) return db->_rec;
  _OVSnapshotRecord probe{gid, nullptr, nullptr, 0};
  db->_rec = static_cast<_OVSnapshotRecord*>(KSHashGet(db->_snapshots, &probe));
  return db->_rec;
}

void prefetchRecord(OVDatabase* db, OVGlobalID* gid) {
  if (!db || !gid) return;
  _OVSnapshotRecord probe{gid, nullptr, nullptr, 0};
  KSHashTablePrefetch(db->_snapshots, &probe);
}

// A fetched row's global ID is new to the table: the record made for it
// goes in with the one probe that would have found it otherwise.
// The record made for a probe that finds its global ID recorded is kept
// for the next probe: a page fetching the rows it fetched before finds
// every one recorded, and would allocate and free a record per row.
_OVSnapshotRecord* lookupOrAdd(OVDatabase* db, OVGlobalID* gid) {
  if (db->_rec && db->_rec->globalID == gid) return db->_rec;
  _OVSnapshotRecord* record = db->_spareRecord;
  if (!record) record = static_cast<_OVSnapshotRecord*>(KSZoneMalloc(KSDefaultMallocZone(), sizeof(_OVSnapshotRecord)));
  db->_spareRecord = nullptr;
  *record = {gid, nullptr, nullptr, 0};
  if (auto* stored = static_cast<_OVSnapshotRecord*>(KSHashInsertIfAbsent(db->_snapshots, record))) {
    db->_spareRecord = record;
    db->_rec = stored;
    return stored;
  }
  KSRetain(gid);
  db->_rec = record;
  return record;
}

// Asked once a fetched row.
bool recordsSnapshotsAsDatabaseDoes(OVDatabase* db) {
  Class asked = db->isa;
  return class_lookupMethod(asked, sel<"snapshotForGlobalID:">()) == reinterpret_cast<IMP>(snapshotForGlobalID) &&
         class_lookupMethod(asked, sel<"recordSnapshot:forGlobalID:">()) == reinterpret_cast<IMP>(recordSnapshot);
}

KSDictionary* snapshotOrRecord(OVDatabase* db, KSDictionary* row, OVGlobalID* gid, OVGlobalID** recordedAs) {
  _OVSnapshotRecord* record = lookupOrAdd(db, gid);
  if (recordedAs) *recordedAs = record->globalID;
  if (record->snapshot) return record->snapshot;
  record->snapshot = KSRetain(row);
  return nullptr;
}

void forgetRecord(OVDatabase* db, _OVSnapshotRecord* record) {
  KSRelease(record->toMany);
  record->toMany = nullptr;
  KSRelease(record->snapshot);
  record->snapshot = nullptr;
  if (record->count == 0) removeRecord(db, record);
}

void removeRecord(OVDatabase* db, _OVSnapshotRecord* record) {
  db->_rec = nullptr;
  KSHashRemove(db->_snapshots, record);
  freeTakenRecord(record);
}

void freeTakenRecord(_OVSnapshotRecord* record) {
  KSRelease(record->toMany);
  KSRelease(record->snapshot);
  OVGlobalID* gid = record->globalID;
  KSZoneFree(KSDefaultMallocZone(), record);
  KSRelease(gid);
}

}  // namespace ov::db

KS_REGISTER_CATEGORY(OVDatabase, OVSnapshots,
                     {
                         ks::method<recordSnapshot>("recordSnapshot:forGlobalID:"),
                         ks::method<recordSnapshots>("recordSnapshots:"),
                         ks::method<recordToManySnapshots>("recordToManySnapshots:"),
                         ks::method<recordToManySnapshot>("recordSnapshot:forSourceGlobalID:relationshipName:"),
                         ks::method<snapshotForGlobalID>("snapshotForGlobalID:"),
                         ks::method<toManySnapshot>("snapshotForSourceGlobalID:relationshipName:"),
                         ks::method<snapshots>("snapshots"),
                         ks::method<forgetSnapshot>("forgetSnapshotForGlobalID:"),
                         ks::method<forgetSnapshots>("forgetSnapshotsForGlobalIDs:"),
                         ks::method<forgetAllSnapshots>("forgetAllSnapshots"),
                         ks::method<privateForget>("_forgetSnapshotForGlobalID:"),
                         ks::method<incrementCount>("incrementSnapshotCountForGlobalID:"),
                         ks::method<decrementCount>("decrementSnapshotCountForGlobalID:"),
                         ks::method<globalIDChanged>("_globalIDChanged:"),
                     },
                     {ks::method<disableSnapshotRefCounting>("disableSnapshotRefCounting")});
