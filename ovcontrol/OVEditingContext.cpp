// OVEditingContext's class settings, creation, configuration and registry.
// Each registered object has exactly one record, held by both registries
// (by identity and by global ID) and freed when the object is forgotten;
// the by-identity registry retains the objects exactly when the flag
// retainsAllRegisteredObjects says so.
#include "ovcontrol/OVEditingContext.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSSimpleHashing.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVObserverCenter.h"
#include "runtime/obrt.h"

KS_DEFINE_CONSTANT_STRING(OVObjectsChangedInEditingContextNotification);

namespace {

using ks::sel;
using ks::str;
using M = OVEditingContext;

std::atomic<int> retainRegisteredObjects{0};  // 0 never set, 1 YES, 2 NO
std::atomic<bool> debugSwitch{false};
std::atomic<bool> freesRecordsNoted{false};
std::atomic<OVObjectStore*> defaultParent{nullptr};

// ---- Registry callbacks. Records are compared through their object (by
// address) or their global ID (by message); a probe is a record on the stack.

uint32_t hashByObject(KSHashTable*, const void* element) {
  auto bits = reinterpret_cast<uintptr_t>(static_cast<const _OVObjectRecord*>(element)->object);
  return static_cast<uint32_t>((bits >> 4) ^ (bits >> 32));
}
BOOL equalByObject(KSHashTable*, const void* stored, const void* probe) {
  return static_cast<const _OVObjectRecord*>(stored)->object == static_cast<const _OVObjectRecord*>(probe)->object;
}
void retainObject(KSHashTable*, const void* element) { KSRetain(static_cast<const _OVObjectRecord*>(element)->object); }
void releaseObject(KSHashTable*, const void* element) {
  KSRelease(static_cast<const _OVObjectRecord*>(element)->object);
}
// A probe of the registry by global ID may also stand for a key global ID
// not made (KeyProbe): its record names no global ID and holds a marker as
// its object, which no registered record can hold.
struct KeyProbe {
  _OVObjectRecord record;  // first: the table hands the callbacks its address
  KSString* entity;
  const id* keys;
  uint32_t count;
  uint32_t hash;
  // Set when a registered ID of the probe's hash was one only its own
  // isEqual: can compare: a miss then tells nothing.
  mutable bool undecided;
};
char keyProbeMarker;
// Never sent a message: only compared with a record's object.
id keyProbeObject() { return reinterpret_cast<id>(&keyProbeMarker); }
const KeyProbe* asKeyProbe(const _OVObjectRecord* record) {
  return record->object == keyProbeObject() ? reinterpret_cast<const KeyProbe*>(record) : nullptr;  // its first member
}

// A temporary global ID's hash keeps the low byte of its sequence number in
// bits 8-15 and the same byte in bits 0-7 for 256 IDs in a row: a save's
// new objects crowded a few home buckets and every look-up walked a long
// probe path. The spread carries every bit into the low ones.
uint32_t hashByGID(KSHashTable*, const void* element) {
  auto* record = static_cast<const _OVObjectRecord*>(element);
  if (const KeyProbe* probe = asKeyProbe(record)) return KSSpreadObjectHash(probe->hash);
  return KSSpreadObjectHash(record->globalID->hash());
}
BOOL equalByGID(KSHashTable*, const void* stored, const void* probe) {
  OVGlobalID* registered = static_cast<const _OVObjectRecord*>(stored)->globalID;
  if (const KeyProbe* key = asKeyProbe(static_cast<const _OVObjectRecord*>(probe))) {
    bool decided;
    bool equal = ov::keyGlobalIDMatches(registered, key->entity, key->keys, key->count, &decided);
    if (!decided) key->undecided = true;
    return equal;
  }
  return registered->isEqual(static_cast<const _OVObjectRecord*>(probe)->globalID);
}

constexpr KSHashTableCallBacks kRetainingByObject{hashByObject, equalByObject, retainObject, releaseObject, nullptr};
constexpr KSHashTableCallBacks kByObject{hashByObject, equalByObject, nullptr, nullptr, nullptr};
constexpr KSHashTableCallBacks kByGID{hashByGID, equalByGID, nullptr, nullptr, nullptr};

KSHashTable* newObjectSet(M* self) { return KSCreateHashTableWithZone(KSOwnedObjectIdentityHashCallBacks, 0, self->zone()); }

// ---- Class side.

void initialize(Class self, SEL) {
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  debugSwitch = defaults->boolForKey(str<"OVFDebugEditingContext">());
  if (self != M::class_()) return;
  ks::asClass<M>(self)->setVersion(299);
  if (KSClassFromString(str<"java/lang/Object">()) || KSThread::class_()->isMultiThreaded())
    retainRegisteredObjects = 1;
}

void setInstancesRetainRegisteredObjects(Class, SEL, BOOL on) { retainRegisteredObjects = on ? 1 : 2; }
BOOL instancesRetainRegisteredObjects(Class, SEL) { return retainRegisteredObjects == 1; }
void fixed73872(Class, SEL) {}

void setDefaultParentObjectStore(Class, SEL, OVObjectStore* store) {
  KSRetain(store);
  KSAutorelease(defaultParent.exchange(store));
}

OVObjectStore* defaultParentObjectStore(Class, SEL) {
  if (OVObjectStore* store = defaultParent.load()) return store;
  return OVObjectStoreCoordinator::class_()->defaultCoordinator();
}

void objectDeallocated(Class, SEL, id object) {
  ks::send<M*>(object, sel<"editingContext">())->forgetObject(object);
}

void setFreesObjectRecords(Class, SEL, BOOL) {
  if (!freesRecordsNoted.exchange(true))
    ks::log("Note: harmless call of obsolete method: +[OVEditingContext _setFreesObjectRecords:]");
}

// ---- Creation and configuration.

M* init(M* self, SEL) { return self->initWithParentObjectStore(M::class_()->defaultParentObjectStore()); }

M* initWithParentObjectStore(M* self, SEL, OVObjectStore* store) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_objectStore = KSRetain(store);
  KSZone* zone = self->zone();
  self->_infoByGID = KSCreateHashTableWithZone(kByGID, ov::ec::kRegistryCapacity, zone);
  bool retaining = retainRegisteredObjects == 1;
  self->_infoById = ov::ec::newObjectRegistry(self, retaining, ov::ec::kRegistryCapacity);
  ov::ec::set(self, M::kRetainsAllRegisteredObjects, retaining);
  self->_unprocessedChanges = newObjectSet(self);
  self->_unprocessedDeletes = newObjectSet(self);
  self->_unprocessedInserts = newObjectSet(self);
  self->_insertedObjects = newObjectSet(self);
  self->_deletedObjects = newObjectSet(self);
  self->_changedObjects = newObjectSet(self);
  Class undoClass = KSClassFromString(str<"OVUndoManager">());
  self->_undoManager = ks::asClass<KSUndoManager>(undoClass)->new_();
  self->_editors = KSMutableArray::class_()->alloc()->init();
  ov::ec::set(self, M::kPropagatesDeletesAtEndOfEvent, true);
  self->_observeUndoManagerNotifications();
  ov::ec::set(self, M::kLockUsingParent, ks::rootFace(store)->isKindOfClass(M::class_()));
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(self, sel<"_objectsChangedInStore:">(), OVObjectsChangedInStoreNotification,
                                           store);
  center->addObserver_selector_name_object(self, sel<"_invalidatedAllObjectsInStore:">(),
                                           OVInvalidatedAllObjectsInStoreNotification, store);
  center->addObserver_selector_name_object(self, sel<"_globalIDChanged:">(), OVGlobalIDChangedNotification, nil);
  if (KSThread::class_()->isMultiThreaded())
    self->_ovNowMultiThreaded(nullptr);
  else
    center->addObserver_selector_name_object(self, sel<"_ovNowMultiThreaded:">(),
                                             KSWillBecomeMultiThreadedNotification, nil);
  return self;
}

OVObjectStore* parentObjectStore(M* self, SEL) { return self->_objectStore; }

OVObjectStore* rootObjectStore(M* self, SEL) {
  OVObjectStore* parent = self->_objectStore;
  if (ks::rootFace(parent)->isKindOfClass(M::class_())) return ks::as<M>(parent)->rootObjectStore();
  return parent;
}

KSString* parentPath(M*, SEL) { return __KSEmptyString; }

BOOL propagatesDeletesAtEndOfEvent(M* self, SEL) { return ov::ec::has(self, M::kPropagatesDeletesAtEndOfEvent); }
void setPropagatesDeletesAtEndOfEvent(M* self, SEL, BOOL on) {
  ov::ec::set(self, M::kPropagatesDeletesAtEndOfEvent, on);
}
BOOL stopsValidationAfterFirstError(M* self, SEL) { return !ov::ec::has(self, M::kExhaustiveValidation); }
void setStopsValidationAfterFirstError(M* self, SEL, BOOL on) { ov::ec::set(self, M::kExhaustiveValidation, !on); }
BOOL locksObjectsBeforeFirstModification(M* self, SEL) { return ov::ec::has(self, M::kAutoLocking); }
void setLocksObjectsBeforeFirstModification(M* self, SEL, BOOL on) { ov::ec::set(self, M::kAutoLocking, on); }
BOOL invalidatesObjectsWhenFreed(M* self, SEL) { return !ov::ec::has(self, M::kSkipInvalidateOnDealloc); }
void setInvalidatesObjectsWhenFreed(M* self, SEL, BOOL on) { ov::ec::set(self, M::kSkipInvalidateOnDealloc, !on); }

// ---- The registry.

void freeRecord(M* self, _OVObjectRecord* record) {
  if (self->_lastRecorded == record) self->_lastRecorded = nullptr;
  if (self->_lastFound == record) ov::ec::forgetLastFound(self);
  KSRelease(record->currentEventSnapshot);
  KSRelease(record->committedSnapshot);
  KSRelease(record->globalID);
  KSZoneFree(self->zone(), record);
}

_OVObjectRecord* newRecord(M* self, id object, OVGlobalID* gid) {
  auto* record = static_cast<_OVObjectRecord*>(KSZoneMalloc(self->zone(), sizeof(_OVObjectRecord)));
  *record = {ks::as<OVGlobalID>(ks::rootFace(gid)->copy()), object, nullptr, nullptr, 0, 0};
  return record;
}

// Enters record when neither its global ID nor its object is registered,
// probing each registry once; otherwise changes nothing and answers false.
bool enteredAsNew(M* self, _OVObjectRecord* record) {
  if (KSHashInsertIfAbsent(self->_infoByGID, record)) return false;
  if (KSHashInsertIfAbsent(self->_infoById, record)) {
    KSHashRemove(self->_infoByGID, record);
    return false;
  }
  return true;
}

void recordObject(M* self, SEL _cmd, id object, OVGlobalID* gid) {
  if (!gid)
    ks::raise(KSInternalInconsistencyException, "%@: %@ 0x%x cannot record object with nil globalID",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self);
  _OVObjectRecord* record = nullptr;
  if (!__atomic_load_n(&_OVDebugLocking, __ATOMIC_ACQUIRE)) {
    // The usual case, an object and a global ID new to the context (a
    // fetched row, an insertion), costs one probe of each registry. With
    // lock debugging on, the access check keeps its place below.
    record = newRecord(self, object, gid);
    if (!enteredAsNew(self, record)) {
      freeRecord(self, record);
      record = nullptr;
    }
  }
  if (!record) {
    // A second record for the same object or global ID would leave the
    // registry it replaced in pointing at a freed record: the old
    // registration goes first.
    if (ov::ec::recordOf(self, object)) self->forgetObject(object);
    if (_OVObjectRecord* old = ov::ec::recordOfGID(self, gid)) self->forgetObject(old->object);
    record = newRecord(self, object, gid);
    ov::ec::checkAccess(self, _cmd);
    KSHashInsert(self->_infoById, record);
    KSHashInsert(self->_infoByGID, record);
  }
  self->_lastRecorded = record;
  OVObserverCenter::class_()->addObserver_forObject(self, object);
  Class cls = OVFault::class_()->isFault(object) ? OVFault::class_()->targetClassForFault(object) : object->isa;
  ks::asClass<KSObject>(cls)->registerObjectForDeallocNotification(ks::classAsObject(M::class_()));
}

void forgetObject(M* self, SEL, id object) {
  if (!object) return;
  // Found and taken out of the object registry in one probe. Taking does
  // not release: a retaining registry's reference is now this one's, and
  // keeps the object alive until the end.
  _OVObjectRecord probe{nullptr, object, nullptr, nullptr, 0, 0};
  auto* record = static_cast<_OVObjectRecord*>(KSHashTake(self->_infoById, &probe));
  if (!record) return;
  bool retaining = ov::ec::has(self, M::kRetainsAllRegisteredObjects);
  if (self->_lastRecorded == record) self->_lastRecorded = nullptr;
  if (self->_lastFound == record) ov::ec::forgetLastFound(self);
  KSHashRemove(self->_infoByGID, record);
  if (record->flags & M::kRecordHeldByParent)
    self->_objectStore->editingContext_didForgetObjectWithGlobalID(self, record->globalID);
  freeRecord(self, record);
  KSHashRemove(self->_unprocessedChanges, object);
  KSHashRemove(self->_changedObjects, object);
  OVObserverCenter::class_()->removeObserver_forObject(self, object);
  if (retaining) KSRelease(object);
}

id objectForGlobalID(M* self, SEL, OVGlobalID* gid) {
  _OVObjectRecord* record = ov::ec::recordOfGID(self, gid);
  return record ? record->object : nil;
}

// Whether cls looks objects up by global ID with the method above; asked
// once a fetched row.
bool findsObjectsAsContextDoes(Class cls) {
  return class_lookupMethod(cls, sel<"objectForGlobalID:">()) == reinterpret_cast<IMP>(&objectForGlobalID);
}

OVGlobalID* globalIDForObject(M* self, SEL, id object) {
  _OVObjectRecord* record = ov::ec::recordOf(self, object);
  return record ? record->globalID : nullptr;
}

_OVObjectRecord* recordForObject(M* self, SEL _cmd, id object) {
  ov::ec::checkAccess(self, _cmd);
  return ov::ec::recordOf(self, object);
}

_OVObjectRecord* recordForGID(M* self, SEL _cmd, OVGlobalID* gid) {
  ov::ec::checkAccess(self, _cmd);
  return ov::ec::recordOfGID(self, gid);
}

KSArray* registeredObjects(M* self, SEL _cmd) {
  ov::ec::checkAccess(self, _cmd);
  KSMutableArray* objects = KSMutableArray::class_()->arrayWithCapacity(KSCountHashTable(self->_infoById));
  KSHashEnumerator walk = KSEnumerateHashTable(self->_infoById);
  while (auto* record = static_cast<_OVObjectRecord*>(KSNextHashEnumeratorItem(&walk))) objects->addObject(record->object);
  return objects;
}

KSDictionary* committedSnapshotForObject(M* self, SEL, id object) {
  _OVObjectRecord* record = ov::ec::recordOf(self, object);
  if (!record) return nullptr;
  if (!record->committedSnapshot) record->committedSnapshot = KSRetain(ks::rootFace(object)->snapshot());
  return record->committedSnapshot;
}

KSDictionary* currentEventSnapshotForObject(M* self, SEL, id object) {
  _OVObjectRecord* record = ov::ec::recordOf(self, object);
  if (!record) return nullptr;
  if (record->currentEventSnapshot) return record->currentEventSnapshot;
  return self->committedSnapshotForObject(object);
}

void clearOriginalSnapshotForObject(M* self, SEL, id object) {
  _OVObjectRecord* record = ov::ec::recordOf(self, object);
  if (!record) return;
  KSRelease(record->committedSnapshot);
  record->committedSnapshot = nullptr;
  bool fault = OVFault::class_()->isFault(object);
  record->flags = fault ? (record->flags & ~M::kRecordHeldByParent) : (record->flags | M::kRecordHeldByParent);
}

// From the category on every object: its observer that is an editing context.
id editingContext(KSObject* self, SEL) {
  return OVObserverCenter::class_()->observerForObject_ofClass(self, M::class_());
}

}  // namespace

_OVObjectRecord* ov::recordForKeyValues(OVEditingContext* ec, KSString* entity, const id* keys, uint32_t count,
                                        uint32_t hash, bool* answered) {
  *answered = false;
  if (!findsObjectsAsContextDoes(ec->isa)) return nullptr;
  KeyProbe probe{{nullptr, keyProbeObject(), nullptr, nullptr, 0, 0}, entity, keys, count, hash, false};
  auto* record = static_cast<_OVObjectRecord*>(KSHashGet(ec->_infoByGID, &probe.record));
  *answered = record || !probe.undecided;
  return record;
}

namespace ov::ec {

_OVObjectRecord* recordOf(OVEditingContext* ec, id object) {
  if (!object) return nullptr;
  _OVObjectRecord probe{nullptr, object, nullptr, nullptr, 0, 0};
  return static_cast<_OVObjectRecord*>(KSHashGet(ec->_infoById, &probe));
}

void prefetchRecordOf(OVEditingContext* ec, id object) {
  _OVObjectRecord probe{nullptr, object, nullptr, nullptr, 0, 0};
  KSHashTablePrefetch(ec->_infoById, &probe);
}

_OVObjectRecord* recordOfGID(OVEditingContext* ec, OVGlobalID* gid) {
  if (!gid) return nullptr;
  if (_OVObjectRecord* last = ec->_lastRecorded; last && last->globalID == gid) return last;
  if (_OVObjectRecord* found = ec->_lastFound; found && ec->_lastFoundBy == gid) return found;
  _OVObjectRecord probe{gid, nil, nullptr, nullptr, 0, 0};
  auto* record = static_cast<_OVObjectRecord*>(KSHashGet(ec->_infoByGID, &probe));
  if (record) {
    // Kept by the global ID object asked with: the one held here cannot be
    // freed and its address given to another while it is kept. A global ID
    // never changes, and a record equal to it enters only once this one has
    // left, which forgets it.
    if (ec->_lastFoundBy != gid) {
      KSRetain(gid);
      KSRelease(ec->_lastFoundBy);
      ec->_lastFoundBy = gid;
    }
    ec->_lastFound = record;
  }
  return record;
}

void forgetLastFound(OVEditingContext* ec) {
  OVGlobalID* by = ec->_lastFoundBy;
  ec->_lastFound = nullptr;
  ec->_lastFoundBy = nullptr;
  KSRelease(by);
}

KSHashTable* newObjectRegistry(OVEditingContext* ec, bool retaining, uint32_t capacity) {
  return KSCreateHashTableWithZone(retaining ? kRetainingByObject : kByObject, capacity, ec->zone());
}

// Gathered first and stored in one step: adding a save's thousand objects
// one by one cost more than twice as much, and a save lists its sets
// several times.
}  // namespace ov::ec

namespace {

template <class Array>
Array* listMembers(KSHashTable* table, KSHashTable* more) {
  uint32_t count = KSCountHashTable(table) + (more ? KSCountHashTable(more) : 0);
  ks::ObjectBuffer members(count);
  uint32_t found = 0;
  for (KSHashTable* set : {table, more}) {
    if (!set) continue;
    KSHashEnumerator walk = KSEnumerateHashTable(set);
    while (void* member = KSNextHashEnumeratorItem(&walk)) members[found++] = static_cast<id>(member);
  }
  return Array::class_()->arrayWithObjects_count(members.data(), found);
}

// The members of both insert sets by the serials of their insertions. Each
// member is keyed by its serial above its walk place, so equal serials (a
// member of both sets, or one without a record or serial, which goes last)
// keep the walk order. The sets walk in hash order, so a list of any size
// is sorted; a save asks once.
// The records are looked up once the members are gathered, each a few
// members after the look-up that reads it first was loaded ahead: a
// thousand of them lie at random places of the registry.
template <class Array>
Array* listInserts(OVEditingContext* ec) {
  KSHashTable* sets[] = {ec->_insertedObjects, ec->_unprocessedInserts};
  uint32_t count = KSCountHashTable(sets[0]) + KSCountHashTable(sets[1]);
  ks::ObjectBuffer members(count);
  uint32_t gathered = 0;
  for (KSHashTable* set : sets) {
    KSHashEnumerator walk = KSEnumerateHashTable(set);
    while (void* member = KSNextHashEnumeratorItem(&walk)) members[gathered++] = static_cast<id>(member);
  }
  constexpr uint32_t kAhead = 8;
  std::vector<std::pair<uint64_t, id>> keyed;
  keyed.reserve(gathered);
  for (uint32_t i = 0; i < gathered; i++) {
    if (i + kAhead < gathered) ov::ec::prefetchRecordOf(ec, members[i + kAhead]);
    id object = members[i];
    _OVObjectRecord* record = ov::ec::recordOf(ec, object);
    uint64_t serial = record && record->insertion ? record->insertion : UINT32_MAX;
    keyed.emplace_back((serial << 32) | keyed.size(), object);
  }
  auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(keyed.begin(), keyed.end(), byKey)) std::sort(keyed.begin(), keyed.end(), byKey);
  uint32_t found = static_cast<uint32_t>(keyed.size());
  ks::ObjectBuffer ordered(found);
  for (uint32_t i = 0; i < found; i++) ordered[i] = keyed[i].second;
  return Array::class_()->arrayWithObjects_count(ordered.data(), found);
}

}  // namespace

namespace ov::ec {

KSMutableArray* membersOf(KSHashTable* table, KSHashTable* more) { return listMembers<KSMutableArray>(table, more); }

KSMutableArray* insertsInOrder(OVEditingContext* ec) { return listInserts<KSMutableArray>(ec); }
KSArray* fixedInsertsInOrder(OVEditingContext* ec) { return listInserts<KSArray>(ec); }

void insertsChanged(OVEditingContext* ec) {
  KSArray* list = ec->_insertedList;
  ec->_insertedList = nullptr;
  KSRelease(list);
}

// The objects are read in one call and the list made at once: a save lists
// the global IDs of every inserted object, and a send per object to read
// it and another to add its ID cost more than finding the IDs.
KSArray* globalIDsOf(OVEditingContext* ec, KSArray* objects) {
  uint32_t count = objects->count();
  ks::ObjectBuffer members(count), gids(count);
  objects->getObjects(members.data());
  uint32_t found = 0;
  for (uint32_t i = 0; i < count; i++)
    if (_OVObjectRecord* record = recordOf(ec, members[i])) gids[found++] = record->globalID;
  return KSMutableArray::class_()->arrayWithObjects_count(gids.data(), found);
}

bool heard(KSNotificationCenter* center, KSString* name, id object) {
  Class cls = center->isa;
  Class stock = KSNotificationCenter::class_();
  if (cls != stock)
    for (SEL selector :
         {sel<"postNotificationName:object:userInfo:">(), sel<"postNotificationName:object:userInfo:flags:">(),
          sel<"countObserversName:object:literally:">(), sel<"applyCallBack:context:name:object:literally:">()})
      if (class_lookupMethod(cls, selector) != class_lookupMethod(stock, selector)) return true;
  return center->countObserversName_object_literally(name, object, NO) != 0;
}

bool debugEditingContext() { return debugSwitch.load(std::memory_order_relaxed); }
int retainSetting() { return retainRegisteredObjects.load(); }
void setRetainSetting(int setting) { retainRegisteredObjects = setting; }

}  // namespace ov::ec

KS_CLASS_DEFINITION(OVEditingContext, OVObjectStore);
KS_REGISTER_CLASS(OVEditingContext,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithParentObjectStore>("initWithParentObjectStore:"),
                      ks::method<parentObjectStore>("parentObjectStore"),
                      ks::method<rootObjectStore>("rootObjectStore"),
                      ks::method<parentPath>("parentPath"),
                      ks::method<propagatesDeletesAtEndOfEvent>("propagatesDeletesAtEndOfEvent"),
                      ks::method<setPropagatesDeletesAtEndOfEvent>("setPropagatesDeletesAtEndOfEvent:"),
                      ks::method<stopsValidationAfterFirstError>("stopsValidationAfterFirstError"),
                      ks::method<setStopsValidationAfterFirstError>("setStopsValidationAfterFirstError:"),
                      ks::method<locksObjectsBeforeFirstModification>("locksObjectsBeforeFirstModification"),
                      ks::method<setLocksObjectsBeforeFirstModification>("setLocksObjectsBeforeFirstModification:"),
                      ks::method<invalidatesObjectsWhenFreed>("invalidatesObjectsWhenFreed"),
                      ks::method<setInvalidatesObjectsWhenFreed>("setInvalidatesObjectsWhenFreed:"),
                      ks::method<recordObject>("recordObject:globalID:"),
                      ks::method<forgetObject>("forgetObject:"),
                      ks::method<objectForGlobalID>("objectForGlobalID:"),
                      ks::method<globalIDForObject>("globalIDForObject:"),
                      ks::method<recordForObject>("recordForObject:"),
                      ks::method<recordForGID>("recordForGID:"),
                      ks::method<registeredObjects>("registeredObjects"),
                      ks::method<committedSnapshotForObject>("committedSnapshotForObject:"),
                      ks::method<currentEventSnapshotForObject>("currentEventSnapshotForObject:"),
                      ks::method<clearOriginalSnapshotForObject>("clearOriginalSnapshotForObject:"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<setInstancesRetainRegisteredObjects>("setInstancesRetainRegisteredObjects:"),
                      ks::method<instancesRetainRegisteredObjects>("instancesRetainRegisteredObjects"),
                      ks::method<fixed73872>("fixed73872"),
                      ks::method<setDefaultParentObjectStore>("setDefaultParentObjectStore:"),
                      ks::method<defaultParentObjectStore>("defaultParentObjectStore"),
                      ks::method<objectDeallocated>("objectDeallocated:"),
                      ks::method<setFreesObjectRecords>("_setFreesObjectRecords:"),
                  },
                  {
                      ks::ivar<&M::_objectStore>("_objectStore"),
                      ks::ivar<&M::_undoManager>("_undoManager"),
                      ks::ivar<&M::_unprocessedChanges>("_unprocessedChanges"),
                      ks::ivar<&M::_unprocessedDeletes>("_unprocessedDeletes"),
                      ks::ivar<&M::_unprocessedInserts>("_unprocessedInserts"),
                      ks::ivar<&M::_insertedObjects>("_insertedObjects"),
                      ks::ivar<&M::_deletedObjects>("_deletedObjects"),
                      ks::ivar<&M::_changedObjects>("_changedObjects"),
                      ks::ivar<&M::_infoById>("_infoById"),
                      ks::ivar<&M::_infoByGID>("_infoByGID"),
                      ks::ivar<&M::_delegate>("_delegate"),
                      ks::ivar<&M::_editors>("_editors"),
                      ks::ivar<&M::_messageHandler>("_messageHandler"),
                      ks::ivar<&M::_undoTransactionID>("_undoTransactionID"),
                      ks::ivar<&M::_flags>("_flags"),
                      ks::ivar<&M::_lock>("_lock"),
                      ks::ivar<&M::_lockCount>("_lockCount"),
                      ks::ivar<&M::_notificationQueue>("_notificationQueue"),
                      ks::ivar<&M::_lockPool>("_lockPool"),
                      ks::ivar<&M::_insertedList>("_insertedList"),
                      ks::ivar<&M::_insertions>("_insertions"),
                      ks::ivar<&M::_lastRecorded>("_lastRecorded"),
                      ks::ivar<&M::_lastFound>("_lastFound"),
                      ks::ivar<&M::_lastFoundBy>("_lastFoundBy"),
                  });
KS_REGISTER_CATEGORY(KSObject, OVEditingContextLookup, {ks::method<editingContext>("editingContext")});
