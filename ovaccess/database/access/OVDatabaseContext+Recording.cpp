// The first two phases of a save in OVDatabaseContext: prepare takes the
// coordinator and the editing context, makes the table of database
// operations and gives inserted objects their keys; record turns every
// change of the editing context that concerns this database into database
// operations, one per row and keyed by global ID. Relationship changes
// become foreign-key values and join-table rows (OVDatabaseContext+Relaying.cpp):
// all removals run before any addition, so a destination that moved ends up
// with its new source's key.

#include <algorithm>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntityRows.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "ovcontrol/_OVPrefetch.h"

namespace {

using M = OVDatabaseContext;

KSMapTable* operationTable(M* self) { return static_cast<KSMapTable*>(self->_dbOperationsByGlobalID); }

using OperationOrder = std::vector<OVDatabaseOperation*>;
OperationOrder* operationOrder(M* self) { return static_cast<OperationOrder*>(self->_dbOperationsInOrder); }

id nullObject() { return OVNull::class_()->null(); }
id nilForNull(id value) { return value == nullObject() ? nil : value; }

// ---- Save state.

void assertValidState(M* self, SEL _cmd, SEL selector) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (!(self->_flags & M::kPreparingForSave))
    ks::raise(KSInternalInconsistencyException,
              "%@: %@ 0x%x is in invalid state, call prepareForSaveWithCoordinator:editingContext: before calling this "
              "method\n",
              KSStringFromSelector(selector), KSStringFromClass(self->isa), self);
}

OVGlobalID* globalIDForObject(M* self, SEL _cmd, id object) {
  id ec = self->_editingContext;
  if (!ec) ec = ks::rootFace(object)->editingContext();
  if (!ec)
    ks::raise(KSInternalInconsistencyException,
              "%@: %@ 0x%x method was invoked with object 0x%x which is not registered in any editingContext",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, object);
  OVGlobalID* gid = ks::as<OVEditingContext>(ec)->globalIDForObject(object);
  if (!gid)
    ks::raise(KSInternalInconsistencyException, "%@: %@ 0x%x unable to obtain global id for %@ object 0x%x from %@ 0x%x",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self,
              KSStringFromClass(ks::rootFace(object)->getClass()), object,
              KSStringFromClass(ks::rootFace(ec)->getClass()), ec);
  return gid;
}

// The index of the class property named as key, n when none is. The names
// are mostly the very strings of the row's keys, so identity settles most
// look-ups before any comparison of text.
uint32_t indexNamed(const id* names, uint32_t n, id key) {
  for (uint32_t i = 0; i < n; i++)
    if (names[i] == key) return i;
  for (uint32_t i = 0; i < n; i++)
    if (ks::rootFace(key)->isEqual(names[i])) return i;
  return n;
}

// The save's row shape, taken for the making of one new row. A stored
// value may be read by code that makes another row meanwhile, or even ends
// the save: that row makes a shape of its own, and the shape goes back
// only to a save state that has none.
struct HeldShape {
  explicit HeldShape(M* self) : context(self) {
    ovdbc::SaveFacts* facts = ovdbc::saveFacts(self);
    if (facts && facts->rowShape) shape = std::move(facts->rowShape);
    else shape = std::make_unique<ovdbc::RowShape>();
  }
  ~HeldShape() {
    ovdbc::SaveFacts* facts = ovdbc::saveFacts(context);
    if (facts && !facts->rowShape) facts->rowShape = std::move(shape);
  }
  HeldShape(const HeldShape&) = delete;
  HeldShape& operator=(const HeldShape&) = delete;
  M* context;
  std::unique_ptr<ovdbc::RowShape> shape;
};

// What a new row is made of (see ovdbc::RowShape): first the class
// property names its values are read under, then the row keys among them.
void shapeNames(ovdbc::RowShape& shape, KSArray* properties) {
  shape.forget();
  uint32_t n = properties ? properties->count() : 0;
  shape.names.resize(n);
  if (n) properties->getObjects(shape.names.data());
  shape.properties = KSRetain(properties);
}

// The most key sets a row shape keeps: a save seldom inserts into more
// entities than this, and one made again costs a set and its tables.
constexpr size_t kKeptKeySets = 8;

// The key set of new rows under rowKeys (its m keys given), made on first
// need. Its keys are in the order a dictionary of all of them, made at
// that size in that order, enumerates them: a new row that holds them all
// lists its entries as the hash dictionary it replaces did, which the
// write order of an insert's values and every walk of the row keep to.
_OVMKKDInitializer* keySetFor(ovdbc::RowShape& shape, KSArray* rowKeys, const id* keys, uint32_t m) {
  for (auto& [list, set] : shape.keySets)
    if (list == rowKeys) return set;
  KSMutableDictionary* probe = KSMutableDictionary::class_()->alloc()->initWithObjects_forKeys_count(keys, keys, m);
  ks::Undo releaseProbe([probe] { probe->release(); });
  uint32_t distinct = probe->count();
  ks::ObjectBuffer ordered(distinct);
  probe->getKeys(ordered.data());
  KSArray* orderedKeys = KSArray::class_()->arrayWithObjects_count(ordered.data(), distinct);
  _OVMKKDInitializer* set = _OVMKKDInitializer::class_()->newWithKeyArray(orderedKeys);
  if (shape.keySets.size() == kKeptKeySets) {
    KSRelease(shape.keySets.front().first);
    KSRelease(shape.keySets.front().second);
    shape.keySets.erase(shape.keySets.begin());
  }
  shape.keySets.emplace_back(KSRetain(rowKeys), set);
  return set;
}

void shapeKeys(ovdbc::RowShape& shape, KSArray* rowKeys) {
  shape.keys.clear();
  shape.valueIndex.clear();
  shape.slots.clear();
  shape.keySet = nullptr;
  KSRelease(shape.rowKeys);
  shape.rowKeys = nullptr;
  uint32_t n = static_cast<uint32_t>(shape.names.size());
  uint32_t m = rowKeys ? rowKeys->count() : 0;
  ks::ObjectBuffer keys(m);
  if (m) rowKeys->getObjects(keys.data());
  for (uint32_t i = 0; i < m; i++) {
    if (uint32_t at = indexNamed(shape.names.data(), n, keys.data()[i]); at != n) {
      shape.keys.push_back(keys.data()[i]);
      shape.valueIndex.push_back(at);
    }
  }
  if (m) {
    shape.keySet = keySetFor(shape, rowKeys, keys.data(), m);
    for (id key : shape.keys) shape.slots.push_back(ov::slotForKey(shape.keySet, key));
  }
  shape.rowKeys = KSRetain(rowKeys);
}

// An insert's new row: the found keys' values in their slots of the
// shape's key set, a later value of a key listed twice replacing the
// earlier one as the hash dictionary's insertion would.
KSMutableDictionary* newInsertRow(const ovdbc::RowShape& shape, const id* values, uint32_t found) {
  if (!shape.keySet)
    return KSMutableDictionary::class_()->alloc()->initWithObjects_forKeys_count(values, shape.keys.data(), found);
  _OVMutableKnownKeyDictionary* row = _OVMutableKnownKeyDictionary::class_()->newWithInitializer(shape.keySet);
  id* slots = ov::valueSlots(row);
  for (uint32_t i = 0; i < found; i++) {
    id* slot = &slots[shape.slots[i]];
    id old = *slot;
    *slot = KSRetain(values[i]);
    KSRelease(old);
  }
  return row;
}

// The dictionary a generic record keeps its values in, when the record's
// class reads them as OVGenericRecord does and the dictionary is a
// known-key one; else null. A fault's class is no generic record's.
_OVMutableKnownKeyDictionary* plainStoredValues(ovdbc::SaveFacts* facts, id object) {
  if (!facts || !object) return nullptr;
  Class cls = object->isa;
  if (cls != facts->storedValuesClass) {
    facts->storedValuesClass = cls;
    facts->plainStoredValues =
        ovdbc::answersAs(cls, &OVGenericRecord::_obrt_class, ks::sel<"storedValueForKey:">());
  }
  if (!facts->plainStoredValues) return nullptr;
  KSMutableDictionary* dictionary = static_cast<OVGenericRecord*>(object)->_dictionary;
  if (!dictionary || dictionary->isa != _OVMKKDClass) return nullptr;
  return static_cast<_OVMutableKnownKeyDictionary*>(dictionary);
}

// The stored value of each name, the null object for nil. A generic
// record's slot under the very name holds what storedValueForKey: would
// answer, the null object standing for nil; an empty slot, and any other
// object's value, is asked for.
void readStoredValues(ovdbc::SaveFacts* facts, id object, const id* names, id* values, uint32_t n) {
  id null = nullObject();
  _OVMutableKnownKeyDictionary* stored = plainStoredValues(facts, object);
  _OVMKKDInitializer* set = stored ? stored->info : nullptr;
  uint32_t slotCount = set ? set->count : 0;
  id* keys = set ? ov::keySlots(set) : nullptr;
  id* slots = stored ? ov::valueSlots(stored) : nullptr;
  for (uint32_t i = 0; i < n; i++) {
    id value = i < slotCount && keys[i] == names[i] ? slots[i] : nil;
    if (!value) value = ks::rootFace(object)->storedValueForKey(ks::as<KSString>(names[i]));
    values[i] = value ? value : null;
  }
}

// Whether entity's class keeps OVEntity's answers for the lists a new row
// is made from (and the classProperties its classPropertyNames sends):
// then the lists the entity keeps once built are read as they are. The
// key attribute names it keeps are those of its key attributes, whatever
// primaryKeyAttributeNames answers. The class is asked again once the
// runtime's dispatch changes.
bool keepsRowLists(ovdbc::SaveFacts* facts, OVEntity* entity) {
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (entity->isa != facts->rowListsClass || generation != facts->rowListsAt) {
    facts->rowListsClass = entity->isa;
    facts->rowListsAt = generation;
    facts->plainRowLists = true;
    for (SEL selector : {ks::sel<"classPropertyNames">(), ks::sel<"classProperties">(), ks::sel<"dbSnapshotKeys">(),
                         ks::sel<"primaryKeyAttributes">()})
      facts->plainRowLists = facts->plainRowLists && ovdbc::answersAs(entity->isa, &OVEntity::_obrt_class, selector);
  }
  return facts->plainRowLists;
}

// A list an entity keeps once it is built, when it keeps one that is not
// empty; else null. Kept lists are concrete arrays: their count is read
// without a send.
KSArray* keptList(KSArray* const& field) {
  KSArray* list = __atomic_load_n(&field, __ATOMIC_ACQUIRE);
  if (!list) return nullptr;
  uint32_t n = ks::isConcreteArray(list) ? ks::concreteCount(list) : list->count();
  return n ? list : nullptr;
}

// ---- The operation table.

void recordDatabaseOperation(M* self, SEL _cmd, OVDatabaseOperation* op) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  KSMapTable* table = operationTable(self);
  if (!self->_editingContext || !table || !op) return;
  // A remembered operation may be the one this replaces, and go with it.
  // Most operations are new, and one probe adds them.
  OVGlobalID* gid = op->globalID();
  OperationOrder* order = operationOrder(self);
  if (!KSMapInsertIfAbsent(table, gid, op)) {
    if (order) order->push_back(op);
    return;
  }
  ovdbc::SaveFacts* facts = ovdbc::saveFacts(self);
  if (facts) facts->operations.clear();
  auto* old = static_cast<OVDatabaseOperation*>(KSMapGet(table, gid));
  if (order) std::replace(order->begin(), order->end(), old, op);
  KSMapInsert(table, gid, op);
}

OVDatabaseOperation* databaseOperationForGlobalID(M* self, SEL _cmd, OVGlobalID* gid) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  KSMapTable* table = operationTable(self);
  if (!table || !gid) return nil;
  return static_cast<OVDatabaseOperation*>(KSMapGet(table, gid));
}

// The operation of object, made for entity when it has none yet; entity is
// null when it is to be found.
OVDatabaseOperation* operationForObject(M* self, SEL _cmd, id object, OVEntity* entity) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  ovdbc::SaveFacts* facts = ovdbc::saveFacts(self);
  bool remembers = facts && facts->recording && facts->plainLookups && object;
  if (remembers) {
    if (OVDatabaseOperation** found = facts->operations.find(object)) return *found;
  }
  // While the look-ups are this class's own they are called, not sent.
  bool plain = facts && facts->plainLookups;
  OVGlobalID* gid = plain ? globalIDForObject(self, ks::sel<"_globalIDForObject:">(), object)
                          : self->_globalIDForObject(object);
  OVDatabaseOperation* known = plain ? databaseOperationForGlobalID(self, ks::sel<"databaseOperationForGlobalID:">(), gid)
                                     : self->databaseOperationForGlobalID(gid);
  if (known) {
    if (remembers) facts->operations.emplace(object, known);
    return known;
  }
  if (!entity) entity = ovdbc::entityForObject(self, object);
  if (!entity) return nil;
  bool keptLists = facts && keepsRowLists(facts, entity);
  KSArray* keyNames = keptLists ? keptList(entity->_primaryKeyAttributeNames) : nullptr;
  KSArray* keyAttributes = keyNames ? keyNames : entity->primaryKeyAttributes();
  if (!keyAttributes || !keyAttributes->count())
    ks::raise(KSInternalInconsistencyException,
              "%@: %@ 0x%x attempted to process an OV mapped to entity '%@' which has no primary key defined. All "
              "entities must have a primary key specified. You should run the OVModeler consistency checker on the "
              "model containing this entity and perform whatever actions are necessary to ensure that the model is in "
              "a consistent state.",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, entity->name());
  OVDatabaseOperation* op = OVDatabaseOperation::class_()->alloc()->initWithGlobalID_object_entity(gid, object, entity);
  op->autorelease();
  KSDictionary* snapshot = self->snapshotForGlobalID(gid);
  if (!snapshot) snapshot = KSDictionary::class_()->dictionary();
  op->setDBSnapshot(snapshot);
  // Reading the stored values fires a fault: the row must be known to be written.
  // OVEntity's classPropertyNames answers nil for an empty list.
  KSArray* properties = keptLists ? keptList(entity->_classPropertyNames) : nullptr;
  if (!properties) properties = entity->classPropertyNames();
  HeldShape held(self);
  ovdbc::RowShape& shape = *held.shape;
  if (shape.properties != properties || !properties) shapeNames(shape, properties);
  uint32_t n = static_cast<uint32_t>(shape.names.size());
  ks::ObjectBuffer values(n);
  readStoredValues(facts, object, shape.names.data(), values.data(), n);
  // An empty list of row keys is asked for again, as OVEntity answers it.
  KSArray* rowKeys = keptLists ? keptList(entity->_dbSnapshotKeys) : nullptr;
  if (!rowKeys) rowKeys = entity->dbSnapshotKeys();
  if (shape.rowKeys != rowKeys || !rowKeys) shapeKeys(shape, rowKeys);
  uint32_t found = static_cast<uint32_t>(shape.keys.size());
  ks::ObjectBuffer rowValues(found);
  for (uint32_t i = 0; i < found; i++) rowValues.data()[i] = values.data()[shape.valueIndex[i]];
  KSMutableDictionary* newRow;
  if (snapshot->count() == 0) {
    newRow = newInsertRow(shape, rowValues.data(), found);
  } else {
    newRow = snapshot->mutableCopy();
    for (uint32_t i = 0; i < found; i++) newRow->setObject_forKey(rowValues.data()[i], shape.keys[i]);
  }
  op->setNewRow(newRow);
  newRow->release();
  if (plain)
    recordDatabaseOperation(self, ks::sel<"recordDatabaseOperation:">(), op);
  else
    self->recordDatabaseOperation(op);
  // Recorded in the table, as the look-up would find it again.
  if (remembers && self->_editingContext && operationTable(self)) facts->operations.emplace(object, op);
  return op;
}

OVDatabaseOperation* databaseOperationForObject(M* self, SEL _cmd, id object) {
  return operationForObject(self, _cmd, object, nullptr);
}

KSDictionary* currentCommittedSnapshotForObject(M* self, SEL _cmd, id object) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  OVDatabaseOperation* op = self->databaseOperationForGlobalID(self->_globalIDForObject(object));
  if (op && op->databaseOperator() == OVDatabaseInsertOperator) {
    static KSDictionary* const empty = KSDictionary::class_()->alloc()->init();
    return empty;
  }
  id ec = self->_editingContext;
  if (!ec) ec = ks::rootFace(object)->editingContext();
  return ks::as<OVEditingContext>(ec)->committedSnapshotForObject(object);
}

// ---- Marking operations.

// The insert of object, whose entity is known when not null: the
// context's own databaseOperationForObject: is called with it, found for
// the same object a moment before.
void recordInsert(M* self, SEL _cmd, id object, OVEntity* entity) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  OVDatabaseOperation* op = entity ? operationForObject(self, ks::sel<"databaseOperationForObject:">(), object, entity)
                                   : self->databaseOperationForObject(object);
  if (!op) return;
  op->setDatabaseOperator(OVDatabaseInsertOperator);
  if (op->dbSnapshot()->count() == 0) return;
  OVEditingContext* ec = self->_editingContext;
  ks::raise(KSInternalInconsistencyException,
            "%@: %@ 0x%x found a snapshot for OV with Global ID:%@ that has been inserted into %@ 0x%x. Cannot insert "
            "an object that is already in the database.\n",
            KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, op->globalID(),
            KSStringFromClass(ks::rootFace(ec)->getClass()), ec);
}

void recordInsertForObject(M* self, SEL _cmd, id object) { recordInsert(self, _cmd, object, nullptr); }

void recordDeleteForObject(M* self, SEL _cmd, id object) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  OVDatabaseOperation* op = self->databaseOperationForObject(object);
  if (!op) return;
  op->setDatabaseOperator(OVDatabaseDeleteOperator);
  if (op->dbSnapshot()->count() != 0) return;
  OVEditingContext* ec = self->_editingContext;
  ks::raise(KSInternalInconsistencyException,
            "%@: %@ 0x%x failed to find a snapshot for OV with Global ID:%@ that has been deleted from %@ 0x%x. Cannot "
            "delete an object that has not been fetched from the database.\n",
            KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, op->globalID(),
            KSStringFromClass(ks::rootFace(ec)->getClass()), ec);
}

void recordUpdateForObject(M* self, SEL _cmd, id object, KSDictionary* changes) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  self->_assertValidStateWithSelector(_cmd);
  if (OVDatabaseOperation* op = self->databaseOperationForObject(object)) {
    op->setDatabaseOperator(OVDatabaseUpdateOperator);
    if (changes) op->newRow()->addEntriesFromDictionary(changes);
    return;
  }
  // Another store's object: the coordinator hands the change to its owner.
  self->_coordinator->forwardUpdateForObject_changes(object, changes);
}

// ---- Prepare.

// Whether the context's own _primaryKeyForObject: would answer the key
// values object's new row already holds, and leave that row as it is:
// every component is there and assigned, so the values become the key
// whatever the global ID says, the key is valid and the row holds it.
// Only while neither the context nor the entity answers a step of that
// search with a method of its own.
bool rowHoldsOwnKey(M* self, ovdbc::SaveFacts* facts, id object, OVEntity* entity) {
  if (!facts->plainKeys || !facts->plainKeyReads || !facts->plainLookups) return false;
  Class entityClass = entity->isa;
  if (entityClass != facts->keyCheckClass) {
    facts->keyCheckClass = entityClass;
    facts->plainKeyChecks =
        ovdbc::answersAs(entityClass, &OVEntity::_obrt_class, ks::sel<"isPrimaryKeyValidInObject:">()) &&
        ovdbc::answersAs(entityClass, &OVEntity::_obrt_class, ks::sel<"primaryKeyForGlobalID:">());
    facts->plainKeyNames =
        ovdbc::answersAs(entityClass, &OVEntity::_obrt_class, ks::sel<"primaryKeyAttributeNames">()) &&
        ovdbc::answersAs(entityClass, &OVEntity::_obrt_class, ks::sel<"primaryKeyAttributes">());
  }
  if (!facts->plainKeyChecks) return false;
  // A fault answers its key values from its global ID.
  if (OVFault::class_()->isFault(object)) return false;
  // OVEntity's primaryKeyAttributeNames answers the names it keeps once it
  // keeps them.
  KSArray* names =
      facts->plainKeyNames ? __atomic_load_n(&entity->_primaryKeyAttributeNames, __ATOMIC_ACQUIRE) : nullptr;
  if (!names) names = entity->primaryKeyAttributeNames();
  // A concrete array's names are read in place.
  bool concrete = names && ks::isConcreteArray(names);
  uint32_t n = !names ? 0 : concrete ? ks::concreteCount(names) : names->count();
  if (!n) return false;
  // plainRelay: the context's class answers databaseOperationForObject: as OVDatabaseContext does.
  KSDictionary* row = databaseOperationForObject(self, ks::sel<"databaseOperationForObject:">(), object)->newRow();
  for (uint32_t i = 0; i < n; i++) {
    id name = concrete ? ks::concreteArray(names)->_items[i] : names->objectAtIndex(i);
    if (ov::isUnassignedKeyValue(row->valueForKey(ks::as<KSString>(name)))) return false;
  }
  return true;
}

// The object's key, added to its new row and passed on along the
// relationships that propagate it. True when the row was found to hold its
// key already and nothing but the library's own reading ran: no key was
// searched for, no delegate or adaptor asked and no row changed.
bool makeAndRelayPrimaryKey(M* self, id object, OVEntity* entity) {
  ovdbc::SaveFacts* facts = ovdbc::saveFacts(self);
  // The context's own relaying walks the entity's relationships and looks
  // up nothing else of its own: without relationships it has nothing to
  // do, and a key the row already holds needs no search either.
  bool relays = true;
  if (facts && facts->plainRelay && facts->plainLookups) {
    KSArray* relationships = entity->relationships();
    relays = relationships && relationships->count();
    if (!relays && rowHoldsOwnKey(self, facts, object, entity)) return facts->plainKeyNames;
  }
  KSDictionary* key = self->_primaryKeyForObject(object);
  if (!key) return false;
  // The context's own _primaryKeyForObject: has put the key in the new row.
  if (!facts || !facts->plainKeys) self->databaseOperationForObject(object)->newRow()->addEntriesFromDictionary(key);
  if (relays) self->relayPrimaryKey_object_entity(key, object, entity);
  return false;
}

void prepareForSave(M* self, SEL _cmd, OVObjectStoreCoordinator* coordinator, OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (self->_flags & M::kPreparingForSave)
    ks::raise(KSInternalInconsistencyException, "%@: save for %@ 0x%x is already in progress\n",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self);
  self->_coordinator = coordinator;
  self->_editingContext = ec;
  // Every inserted object gets an operation: both tables of them are made
  // that large at once rather than grown through every size on the way.
  KSArray* inserted = ec->insertedObjects();
  uint32_t insertCount = inserted ? inserted->count() : 0;
  self->_dbOperationsByGlobalID = KSCreateMapTableWithZone(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks,
                                                           insertCount > 100 ? insertCount : 100, self->zone());
  auto* order = new OperationOrder;
  order->reserve(insertCount);
  self->_dbOperationsInOrder = order;
  self->_flags |= M::kPreparingForSave;
  ovdbc::makeSaveFacts(self);
  ovdbc::SaveFacts* facts = ovdbc::saveFacts(self);
  facts->operations.reserve(insertCount);
  // Operations are remembered by object only while the look-ups they stand
  // for are this class's own.
  facts->plainLookups =
      class_lookupMethod(self->isa, ks::sel<"_globalIDForObject:">()) == reinterpret_cast<IMP>(globalIDForObject) &&
      class_lookupMethod(self->isa, ks::sel<"databaseOperationForGlobalID:">()) ==
          reinterpret_cast<IMP>(databaseOperationForGlobalID) &&
      class_lookupMethod(self->isa, ks::sel<"recordDatabaseOperation:">()) ==
          reinterpret_cast<IMP>(recordDatabaseOperation);
  facts->plainInsertRecording =
      class_lookupMethod(self->isa, ks::sel<"recordInsertForObject:">()) == reinterpret_cast<IMP>(recordInsertForObject) &&
      class_lookupMethod(self->isa, ks::sel<"databaseOperationForObject:">()) ==
          reinterpret_cast<IMP>(databaseOperationForObject);
  ovdbc::RecordingPhase phase(self);
  self->_buildPrimaryKeyGeneratorListForEditingContext(ec);
  // In the order of insertion: the operations, and so the rows written,
  // follow it.
  inserted = ec->insertedObjects();
  for (uint32_t i = 0, n = inserted->count(); i < n; i++) {
    id object = inserted->objectAtIndex(i);
    ov::prefetchAhead(inserted, i, ov::recordRow);
    OVEntity* entity = ovdbc::entityForObject(self, object);
    if (!entity) continue;
    // While the recording and its look-ups are the context's own, nothing
    // runs between here and the operation's making that could find another
    // entity for the object.
    // A hook may have ended the save meanwhile: the save state is read again.
    ovdbc::SaveFacts* now = ovdbc::saveFacts(self);
    if (now && now->plainInsertRecording && now->plainLookups)
      recordInsert(self, ks::sel<"recordInsertForObject:">(), object, entity);
    else
      self->recordInsertForObject(object);
    makeAndRelayPrimaryKey(self, object, entity);
  }
}

// ---- Record.

// The new to-many snapshot of a relationship: the destinations' global IDs,
// or the null object while one of them has no permanent global ID.
void recordToManySnapshot(M* self, id source, KSString* name, KSArray* members) {
  OVEditingContext* ec = self->_editingContext;
  uint32_t n = members ? members->count() : 0;
  KSMutableArray* gids = KSMutableArray::class_()->arrayWithCapacity(n);
  id recorded = gids;
  for (uint32_t i = 0; i < n; i++) {
    OVGlobalID* gid = ec->globalIDForObject(members->objectAtIndex(i));
    if (!gid || gid->isTemporary()) {
      recorded = nullObject();
      break;
    }
    gids->addObject(gid);
  }
  self->databaseOperationForObject(source)->recordToManySnapshot_relationshipName(recorded, name);
}

// The members of from that are not (by identity) in other; all of from
// when other is nil.
KSArray* membersMissingFrom(KSArray* from, KSArray* other) {
  if (!from) return nil;
  if (!other) return from;
  return from->arrayByExcludingIdenticalObjectsInArray(other);
}

enum class Pass { kRemoval, kAddition };

// Whether recording object's update (with no changes) would change
// nothing: the context's class runs this file's recording, look-up and
// state check, no lock debugging sends a check of its own, the save is
// still on, the object's operation is the one remembered for it, its class
// keeps OVDatabaseOperation's setDatabaseOperator:, and it has an operator
// already, which an update leaves as it is. Every changed object's update
// is recorded once per pass of record.
bool updateRecordedAlready(M* self, id object) {
  if (_OVDebugLocking) return false;
  ovdbc::SaveFacts* facts = ovdbc::saveFacts(self);
  if (!facts || !facts->recording || !facts->plainUpdateRecording || !facts->plainLookups ||
      !(self->_flags & M::kPreparingForSave) || !self->_editingContext)
    return false;
  // The class answers below were asked at this dispatch generation.
  if (facts->entitiesAt != __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE)) return false;
  if (!facts->plainUpdateSteps(self->isa, [](Class cls) {
        return class_lookupMethod(cls, ks::sel<"recordUpdateForObject:changes:">()) ==
                   reinterpret_cast<IMP>(recordUpdateForObject) &&
               class_lookupMethod(cls, ks::sel<"_assertValidStateWithSelector:">()) ==
                   reinterpret_cast<IMP>(assertValidState);
      }))
    return false;
  OVDatabaseOperation** found = facts->operations.find(object);
  if (!found) return false;
  OVDatabaseOperation* op = *found;
  return op->_databaseOperator != OVDatabaseNothingOperator &&
         facts->plainOperatorSetting(op->isa, [](Class cls) {
           return ovdbc::answersAs(cls, &OVDatabaseOperation::_obrt_class, ks::sel<"setDatabaseOperator:">());
         });
}

// One object's relationship changes: what left a relationship is nullified
// in the removal pass, what joined it is relayed in the addition pass.
// Answers, for the removal pass, whether the object is settled: its
// operation was already remembered, the entity's class keeps OVEntity's
// relationships and the entity has none, and the key step only read. The
// addition pass would then only record the update once more, which
// changes nothing while the operation stays the one remembered.
bool recordRelationshipChanges(M* self, id object, OVEntity* entity, Pass pass) {
  ovdbc::SaveFacts* facts = ovdbc::saveFacts(self);
  bool plain = facts && facts->plainUpdateRecording;
  bool known = plain && pass == Pass::kRemoval && facts->recording && facts->operations.find(object);
  OVDatabaseOperation* op = nil;
  KSArray* relationships;
  if (plain) {
    // The context's own recordUpdateForObject:changes: has made the
    // object's operation, and its own look-up finds it again unseen: only
    // relationships need it.
    if (!updateRecordedAlready(self, object))
      recordUpdateForObject(self, ks::sel<"recordUpdateForObject:changes:">(), object, nil);
    relationships = entity->relationships();
    if (relationships) op = self->databaseOperationForObject(object);
  } else {
    self->recordUpdateForObject_changes(object, nil);
    op = self->databaseOperationForObject(object);
    relationships = entity->relationships();
  }
  // Both snapshots serve only to compare relationships, and an object's
  // snapshot copies every value it holds: an entity without relationships
  // makes neither.
  KSDictionary* current = relationships ? ks::rootFace(object)->snapshot() : nil;
  KSDictionary* committed = relationships ? self->_currentCommittedSnapshotForObject(object) : nil;
  bool keyRead = pass == Pass::kRemoval && makeAndRelayPrimaryKey(self, object, entity);
  if (!relationships) {
    if (!known || !keyRead) return false;
    // Read again: the save state may have ended meanwhile.
    facts = ovdbc::saveFacts(self);
    return facts && facts->plainEntityRelationships(entity->isa, [](Class cls) {
      return ovdbc::answersAs(cls, &OVEntity::_obrt_class, ks::sel<"relationships">());
    });
  }
  KSArray* classProperties = entity->classProperties();
  bool cachesToMany = _OVDatabaseContextUsesToManyCaching();
  for (uint32_t i = 0, n = relationships ? relationships->count() : 0; i < n; i++) {
    OVRelationship* relationship =
        ks::as<OVRelationship>(relationships->objectAtIndex(i))->_substitutionRelationshipForRow(op->dbSnapshot());
    if (!relationship || classProperties->indexOfObjectIdenticalTo(relationship) == KSNotFound) continue;
    KSString* name = relationship->name();
    id now = nilForNull(current->objectForKey(name));
    id before = committed ? nilForNull(committed->objectForKey(name)) : nil;
    if (now == before) continue;
    if (relationship->isToMany()) {
      KSArray* nowMembers = ks::as<KSArray>(now);
      KSArray* beforeMembers = ks::as<KSArray>(before);
      KSArray* changed = pass == Pass::kRemoval ? membersMissingFrom(beforeMembers, nowMembers)
                                                : membersMissingFrom(nowMembers, beforeMembers);
      if (!changed || !changed->count()) continue;
      if (cachesToMany) recordToManySnapshot(self, object, name, nowMembers);
      if (pass == Pass::kRemoval)
        self->nullifyAttributesInRelationship_sourceObject_destinationObjects(relationship, object, changed);
      else
        self->relayAttributesInRelationship_sourceObject_destinationObjects(relationship, object, changed);
    } else if (pass == Pass::kRemoval) {
      self->nullifyAttributesInRelationship_sourceObject_destinationObject(relationship, object, before);
    } else {
      self->relayAttributesInRelationship_sourceObject_destinationObject(relationship, object, now);
    }
  }
  return false;
}

void recordDeletedObject(M* self, id object, OVEntity* entity) {
  KSArray* relationships = entity->relationships();
  KSDictionary* committed = nil;
  for (uint32_t i = relationships ? relationships->count() : 0; i-- > 0;) {
    OVRelationship* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    if (!relationship->isToManyToOne()) continue;
    if (!committed) committed = self->_currentCommittedSnapshotForObject(object);
    id members = committed ? nilForNull(committed->objectForKey(relationship->name())) : nil;
    if (members)
      self->nullifyAttributesInRelationship_sourceObject_destinationObjects(relationship, object,
                                                                           ks::as<KSArray>(members));
  }
  self->recordDeleteForObject(object);
}

// The changed objects of a save, the updated ones first, then the
// inserted ones. The editing context's own lists are made for the asker
// (afresh, or as an immutable copy), so nothing else can change them while
// record walks them: they are read where they lie. Lists of any other
// class are copied, as one list.
class ChangedObjects {
 public:
  explicit ChangedObjects(OVEditingContext* ec) {
    KSArray* updated = ec->updatedObjects();
    KSArray* inserted = ec->insertedObjects();
    Class cls = ec->isa;
    if (ovdbc::answersAs(cls, &OVEditingContext::_obrt_class, ks::sel<"updatedObjects">()) &&
        ovdbc::answersAs(cls, &OVEditingContext::_obrt_class, ks::sel<"insertedObjects">()) && updated &&
        inserted && ks::isConcreteArray(updated) && ks::isConcreteArray(inserted)) {
      lists_[0] = KSRetain(updated);
      lists_[1] = KSRetain(inserted);
      first_ = ks::concreteCount(updated);
      count_ = first_ + ks::concreteCount(inserted);
      return;
    }
    KSMutableArray* copy = KSMutableArray::class_()->arrayWithArray(updated);
    copy->addObjectsFromArray(inserted);
    lists_[0] = KSRetain(copy);
    first_ = count_ = copy->count();
  }
  ~ChangedObjects() {
    KSRelease(lists_[0]);
    KSRelease(lists_[1]);
  }
  ChangedObjects(const ChangedObjects&) = delete;
  ChangedObjects& operator=(const ChangedObjects&) = delete;
  uint32_t count() const { return count_; }
  id at(uint32_t i) const {
    if (!lists_[1]) return lists_[0]->objectAtIndex(i);
    return i < first_ ? ks::concreteArray(lists_[0])->_items[i] : ks::concreteArray(lists_[1])->_items[i - first_];
  }

 private:
  KSArray* lists_[2] = {nullptr, nullptr};  // retained
  uint32_t first_ = 0;
  uint32_t count_ = 0;
};

void recordChanges(M* self, SEL _cmd) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  self->_assertValidStateWithSelector(_cmd);
  ovdbc::RecordingPhase phase(self);
  OVEditingContext* ec = self->_editingContext;
  KSArray* deleted = ec->deletedObjects();
  for (uint32_t i = deleted->count(); i-- > 0;) {
    id object = deleted->objectAtIndex(i);
    if (OVEntity* entity = ovdbc::entityForObject(self, object)) recordDeletedObject(self, object, entity);
  }
  ChangedObjects changed(ec);
  // When the removal pass ran nothing but this file's own recording and
  // reading (no relationship to follow, no key to search for, every entity
  // found by name without a send) for every object, nothing can have
  // changed between an object's two passes: the addition pass passes over
  // the objects whose update is recorded already.
  ovdbc::SaveFacts* facts = nullptr;
  bool settled = true;
  for (uint32_t i = changed.count(); i-- > 0;) {
    id object = changed.at(i);
    OVEntity* entity = ovdbc::entityForObject(self, object);
    facts = ovdbc::saveFacts(self);
    settled = settled && entity && facts && facts->entityFoundQuietly;
    if (!entity) continue;
    settled = recordRelationshipChanges(self, object, entity, Pass::kRemoval) && settled;
  }
  for (uint32_t i = changed.count(); i-- > 0;) {
    id object = changed.at(i);
    if (settled && updateRecordedAlready(self, object)) continue;
    if (OVEntity* entity = ovdbc::entityForObject(self, object))
      recordRelationshipChanges(self, object, entity, Pass::kAddition);
  }
}

}  // namespace

namespace ovdbc {

uint32_t operationsInOrder(OVDatabaseContext* self, OVDatabaseOperation* const** operations) {
  OperationOrder* order = operationOrder(self);
  *operations = order ? order->data() : nullptr;
  return order ? static_cast<uint32_t>(order->size()) : 0;
}

void freeOperationTable(OVDatabaseContext* self) {
  delete operationOrder(self);
  self->_dbOperationsInOrder = nullptr;
  if (KSMapTable* table = operationTable(self)) {
    self->_dbOperationsByGlobalID = nullptr;
    KSFreeMapTable(table);
  }
}

}  // namespace ovdbc

KS_REGISTER_CATEGORY(OVDatabaseContext, Recording,
                     {
                         ks::method<prepareForSave>("prepareForSaveWithCoordinator:editingContext:"),
                         ks::method<recordChanges>("recordChangesInEditingContext"),
                         ks::method<recordUpdateForObject>("recordUpdateForObject:changes:"),
                         ks::method<recordInsertForObject>("recordInsertForObject:"),
                         ks::method<recordDeleteForObject>("recordDeleteForObject:"),
                         ks::method<recordDatabaseOperation>("recordDatabaseOperation:"),
                         ks::method<databaseOperationForGlobalID>("databaseOperationForGlobalID:"),
                         ks::method<databaseOperationForObject>("databaseOperationForObject:"),
                         ks::method<assertValidState>("_assertValidStateWithSelector:"),
                         ks::method<globalIDForObject>("_globalIDForObject:"),
                         ks::method<currentCommittedSnapshotForObject>("_currentCommittedSnapshotForObject:"),
                     });
