// What every row of a save asks of its entity, asked once per entity and
// save: the attribute under each row key, the groups of attributes to
// save with what decides whether each is written, and the snapshot key of
// each attribute name. A database context holds them from prepare to the
// save's clean-up (or its deallocation), so nothing gathered here outlives
// the save. An entity edited during the save drops its cached lists
// (OVEntity's setIsEdited), and its facts are gathered again when its list
// of attributes to save is not the one they were gathered with.
//
// The save state also remembers the operation found for each object, read
// while the save records (prepare and record), when the context's own
// _globalIDForObject:, databaseOperationForGlobalID: and
// recordDatabaseOperation: answer: every recording step of an object asks
// for its operation, about a dozen times. What prepare found serves record:
// an operation holds its object and the table the operation, and only
// recordDatabaseOperation: replaces one, so the memory lasts until such a
// replacement or the end of the save. While recording, the entity of an
// object is found from its entity name, read through a generic record's
// class description while the classes on the way answer as ours do: the
// entity last found for a name answers again for that very string while
// the database and its last model still answer as OVDatabase and OVModel
// would (see NamedEntity).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSString;
struct OVAttribute;
struct OVDatabaseContext;
struct OVDatabaseOperation;
struct OVEntity;
struct OVModel;
struct _OVMKKDInitializer;

namespace ovdbc {

// Values by object address for a save's objects: every row adds one, so
// the entries lie in one block, probed in turn, and go all at once.
template <class V>
class AddressTable {
 public:
  V* find(id key) {
    if (!count_) return nullptr;
    for (size_t i = slotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].first == key) return &slots_[i].second;
      if (!slots_[i].first) return nullptr;
    }
  }
  // Keeps the value already held for key, as a map's emplace does.
  void emplace(id key, V value) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow(slots_.size() ? slots_.size() * 2 : 64);
    size_t i = slotOf(key);
    for (; slots_[i].first; i = (i + 1) & (slots_.size() - 1))
      if (slots_[i].first == key) return;
    slots_[i] = {key, value};
    count_++;
  }
  // Room for count entries without growing.
  void reserve(size_t count) {
    size_t size = slots_.size() ? slots_.size() : 64;
    while (count * 4 > size * 3) size *= 2;
    if (size > slots_.size()) grow(size);
  }
  void clear() {
    if (!count_) return;
    for (auto& slot : slots_) slot = {};
    count_ = 0;
  }
  size_t size() const { return count_; }

 private:
  // The high bits of the address times a large odd number: aligned
  // addresses differ in every bit of them.
  size_t slotOf(id key) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void grow(size_t size) {
    std::vector<std::pair<id, V>> old(size);
    shift_ = 64;
    for (size_t n = old.size(); n > 1; n >>= 1) shift_--;
    old.swap(slots_);
    count_ = 0;
    for (auto& slot : old)
      if (slot.first) emplace(slot.first, slot.second);
  }
  std::vector<std::pair<id, V>> slots_;
  size_t count_ = 0;
  unsigned shift_ = 64;
};

// The entity the database answered for one entity name while recording.
// It answers again for the very same name string as long as the name is
// still the entity's own (a rename gives the entity a new string), the
// entity still belongs to the database's last model (a model added after
// it would win, one removed would no longer answer), and that model's class
// is the one the entity was found with: OVModel's entityNamed: answers
// nothing else then. It is forgotten when the database's class, or the
// runtime's dispatch, changes.
struct NamedEntity {
  NamedEntity() = default;
  ~NamedEntity() { forget(); }
  NamedEntity(const NamedEntity&) = delete;
  NamedEntity& operator=(const NamedEntity&) = delete;
  void forget();

  KSString* name = nullptr;    // retained
  OVEntity* entity = nullptr;  // retained
  OVModel* model = nullptr;    // retained, so no other model takes its address
  Class modelClass = nullptr;
};

// What an inserted object's new row is made of, for one entity's lists of
// class property names and row keys (both retained, so no other list takes
// their addresses): the names to read stored values under, and for each
// row key that is also a class property, the index of its value among them.
// An insert's new row is a known-key dictionary on a key set of all the
// row keys (keySet), and each found key's value goes to its slot (slots).
struct RowShape {
  RowShape() = default;
  ~RowShape() { forget(); forgetKeySets(); }
  RowShape(const RowShape&) = delete;
  RowShape& operator=(const RowShape&) = delete;
  void forget();
  void forgetKeySets();

  KSArray* properties = nullptr;
  KSArray* rowKeys = nullptr;
  std::vector<id> names;
  std::vector<id> keys;
  std::vector<uint32_t> valueIndex;
  _OVMKKDInitializer* keySet = nullptr;  // one of keySets', or null for a hash row
  std::vector<uint32_t> slots;
  // The key sets made in the save, for the lists of row keys seen last (the
  // lists and sets retained): a save of several entities takes turns.
  std::vector<std::pair<KSArray*, _OVMKKDInitializer*>> keySets;
};

// One table's attributes of an entity's row: the entity's own (under
// "__OVF_root__") or those along one relationship path.
struct SaveGroup {
  KSString* key;                       // retained
  KSMutableArray* attributes;          // retained; handed to every operation of the entity
  bool required;                       // written whatever the row holds
  std::vector<OVAttribute*> deciders;  // the attributes that can decide a write, in the order they are asked
};

struct EntitySaveFacts {
  EntitySaveFacts(OVEntity* entity, KSArray* attributesToSave);
  ~EntitySaveFacts();
  EntitySaveFacts(const EntitySaveFacts&) = delete;
  EntitySaveFacts& operator=(const EntitySaveFacts&) = delete;

  // entity->anyAttributeNamed(key), the key compared by identity.
  OVAttribute* attributeForKey(KSString* key);
  // entity->snapshotKeyForAttributeName(name), the name compared by identity.
  KSString* snapshotKeyForName(KSString* name);
  // The groups of the entity's attributes to save, first seen first.
  const std::vector<SaveGroup>& groups();

  OVEntity* entity;            // retained
  KSArray* attributesToSave;   // retained: the list the facts were gathered with

 private:
  std::unordered_map<id, OVAttribute*> attributes_;  // keys retained
  std::unordered_map<id, KSString*> snapshotKeys_;   // keys retained
  std::vector<SaveGroup> groups_;
  bool groupsKnown_ = false;

 public:
  // What the values to write of one group's row need: the names of its
  // attributes that are written, in the list's order, and whether each is
  // its own snapshot key. order holds the keys in the order a dictionary of
  // those names, made at that size in that order, enumerates them.
  struct WriteOrder {
    KSArray* attributes;            // a group's list (the group retains it)
    std::vector<KSString*> names;   // the attributes' (they retain them)
    bool namesAreKeys;
    std::vector<id> order;
  };
  // The write order of one of groups()' lists, made on first use; null for
  // any other list.
  const WriteOrder* writeOrderFor(KSArray* attributes);

 private:
  std::vector<std::unique_ptr<WriteOrder>> writeOrders_;
};

// The immutable row each insert's snapshot was recorded with by perform,
// with the snapshot keys it was made under, by the new row it was made
// from, for the commit to write back (all three retained, so no other
// row takes a new row's address meanwhile).
struct WrittenRows {
  struct Row {
    KSDictionary* row;
    KSArray* keys;
  };
  WrittenRows() = default;
  ~WrittenRows();
  WrittenRows(const WrittenRows&) = delete;
  WrittenRows& operator=(const WrittenRows&) = delete;
  void add(KSDictionary* newRow, KSDictionary* row, KSArray* keys);
  // Forgets every row (a perform records them all again).
  void clear();
  // The row recorded for newRow, or a null row. Asked in the order added,
  // each answer is the next entry.
  Row find(KSDictionary* newRow);

 private:
  struct Entry {
    KSDictionary* newRow;
    Row row;
  };
  std::vector<Entry> entries_;
  size_t next_ = 0;
  // Entry by new row, made at the first question out of order.
  std::unordered_map<id, size_t> index_;
};

struct SaveFacts {
  SaveFacts() = default;
  ~SaveFacts() = default;
  SaveFacts(const SaveFacts&) = delete;
  SaveFacts& operator=(const SaveFacts&) = delete;
  // The facts of entity, or null while its attributes to save were never
  // asked for (the answers of the model may still change with that list).
  EntitySaveFacts* factsFor(OVEntity* entity);

  std::vector<std::unique_ptr<EntitySaveFacts>> entities;
  // Facts of entities edited during the save: a caller may still walk them.
  std::vector<std::unique_ptr<EntitySaveFacts>> retired;
  // The operations found in the table or recorded for objects, kept from
  // one recording phase to the next; emptied when an operation replaces
  // another in the table.
  // Each operation holds its object, and the table the operation.
  AddressTable<OVDatabaseOperation*> operations;
  // The entity last found by name while recording.
  NamedEntity namedEntity;
  // The make-up of the last entity's new rows; null while a new row is
  // being made from it.
  std::unique_ptr<RowShape> rowShape = std::make_unique<RowShape>();
  bool recording = false;       // prepare or record is running
  bool plainLookups = false;    // the context's class keeps the operation look-ups and recording
  // Whether the database's class keeps OVDatabase's entityForObject: and
  // entityNamed:, asked for the class at a dispatch generation.
  bool plainEntities = false;
  Class entitiesClass = nullptr;
  uint32_t entitiesAt = 0;
  // The classes an object's entity name was last read through without a
  // send (see entityForObject): the object's, its class description's and
  // that description's entity's, each with whether it answers entityName
  // (classDescription, name) as OVGenericRecord (OVEntityClassDescription,
  // OVEntity) does.
  ks::LastClassAnswer objectNaming, descriptionNaming, entityNaming;
  // Whether the last entityForObject while recording found its entity
  // without a send: the name read from the fields and the entity the one
  // last found for it.
  bool entityFoundQuietly = false;
  // Whether an entity's class keeps OVEntity's relationships, and an
  // operation's class OVDatabaseOperation's setDatabaseOperator:, asked by
  // record's passes.
  ks::LastClassAnswer plainEntityRelationships, plainOperatorSetting;
  // Whether the context's class keeps its own recordUpdateForObject:changes:
  // and _assertValidStateWithSelector:.
  ks::LastClassAnswer plainUpdateSteps;
  bool plainKeys = false;       // the context's class keeps its own _primaryKeyForObject:
  // The context's class keeps the steps its own _primaryKeyForObject: sends
  // to read a key from the object's new row: valuesForKeys:object: and
  // _shouldGeneratePrimaryKeyForEntityName:.
  bool plainKeyReads = false;
  // The context's class keeps its own relayPrimaryKey:object:entity: and
  // the databaseOperationForObject: it sends.
  bool plainRelay = false;
  // The context's class keeps its own recordUpdateForObject:changes: and
  // databaseOperationForObject:.
  bool plainUpdateRecording = false;
  // The context's class keeps this file's recordInsertForObject: and
  // databaseOperationForObject:, asked as prepare starts.
  bool plainInsertRecording = false;
  // The class of the last entity a new row was made for, at a dispatch
  // generation, and whether it keeps OVEntity's classPropertyNames,
  // classProperties, dbSnapshotKeys and primaryKeyAttributes.
  Class rowListsClass = nullptr;
  uint32_t rowListsAt = 0;
  bool plainRowLists = false;
  // Whether the adaptor's class keeps OVAdaptor's fetched-value hooks
  // (fetchedValueForValue:attribute: and those by value class): -1 until asked.
  int8_t plainFetchedValues = -1;
  // The class of the last object whose stored values a new row read, and
  // whether it reads them as OVGenericRecord does.
  Class storedValuesClass = nullptr;
  bool plainStoredValues = false;
  // The class of the last entity whose key a row was checked to hold, and
  // whether it keeps OVEntity's isPrimaryKeyValidInObject: and
  // primaryKeyForGlobalID:.
  Class keyCheckClass = nullptr;
  bool plainKeyChecks = false;
  // And whether it keeps OVEntity's primaryKeyAttributeNames and the
  // primaryKeyAttributes that one sends.
  bool plainKeyNames = false;
  // The rows perform recorded as snapshots, for the commit to write back.
  WrittenRows written;
  // Whether an insert's adaptor operation may hold the new row itself as
  // its values to write: the context's class keeps its own steps from
  // making the adaptor operations to performing them. -1 until asked;
  // asked again once the runtime's dispatch generation is no longer the
  // one it was answered at.
  int8_t plainInsertValues = -1;
  uint32_t plainInsertValuesAt = 0;
};

// Whether cls answers sel with the method base answers it with.
bool answersAs(Class cls, obrt_class* base, SEL sel);
// The save state's facts, or null outside a save.
inline SaveFacts* saveFacts(OVDatabaseContext* self);
void makeSaveFacts(OVDatabaseContext* self);
// The database's entityForObject:; while recording, the entity found for
// the object's entity name (see NamedEntity).
OVEntity* entityForObject(OVDatabaseContext* self, id object);
void dropSaveFacts(OVDatabaseContext* self);

// Marks the recording phases, however they end.
struct RecordingPhase {
  explicit RecordingPhase(OVDatabaseContext* self);
  ~RecordingPhase();
  RecordingPhase(const RecordingPhase&) = delete;
  RecordingPhase& operator=(const RecordingPhase&) = delete;
  OVDatabaseContext* context;
};

// The group key of the attributes that lie in the entity's own table.
KSString* rootGroupKey();
// The groups of toSave, entity's attributes to save, first seen first
// (retained: releaseSaveGroups gives them up).
std::vector<SaveGroup> makeSaveGroups(OVEntity* entity, KSArray* toSave);
void releaseSaveGroups(std::vector<SaveGroup>& groups);

}  // namespace ovdbc

#include "ovaccess/database/access/OVDatabaseContext.h"

inline ovdbc::SaveFacts* ovdbc::saveFacts(OVDatabaseContext* self) {
  return static_cast<SaveFacts*>(self->_saveFacts);
}
