// An editing context written into a typed stream with its unsaved work, and
// read back; class version 299, and the two earlier versions read only. An
// editing context in a key-value archive stands only for the context the
// application provides.
//
// Archives come from outside. Counts are checked against the bytes left
// before room is made for them; an entry must name a global ID; a parent
// entry that would make the context its own ancestor is refused. A read
// that raises takes out of the context whatever it had added to the change
// sets and the registry, so a substitution context (the application's own)
// is left as it was; values already merged stay.
#include <unordered_set>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObserverCenter.h"

namespace {

using ks::sel;
using ks::str;
using M = OVEditingContext;

M* substitute() { return M::class_()->substitutionEditingContext(); }

[[noreturn]] void inconsistent(const char* what) {
  ks::raise(KSInconsistentArchiveException, "*** OVEditingContext: %s", what);
}

// ---- Taking a failed read out again.

std::vector<KSHashTable*> changeSets(M* ec) {
  return {ec->_unprocessedChanges, ec->_unprocessedDeletes, ec->_unprocessedInserts,
          ec->_insertedObjects,    ec->_deletedObjects,     ec->_changedObjects};
}

std::unordered_set<id> memberSet(KSHashTable* set) {
  std::unordered_set<id> members;
  KSHashEnumerator walk = KSEnumerateHashTable(set);
  while (void* member = KSNextHashEnumeratorItem(&walk)) members.insert(static_cast<id>(member));
  return members;
}

std::unordered_set<id> registeredIn(M* ec) {
  std::unordered_set<id> objects;
  KSHashEnumerator walk = KSEnumerateHashTable(ec->_infoById);
  while (auto* record = static_cast<_OVObjectRecord*>(KSNextHashEnumeratorItem(&walk))) objects.insert(record->object);
  return objects;
}

// What the context held when a read began.
class ReadRollback {
 public:
  explicit ReadRollback(M* ec) : ec_(ec), registered_(registeredIn(ec)) {
    for (KSHashTable* set : changeSets(ec)) members_.push_back(memberSet(set));
  }

  // Every object taken out is held until all are out: one leaving a set
  // may be the last holder of another.
  void undo() {
    std::vector<id> held;
    std::vector<KSHashTable*> sets = changeSets(ec_);
    for (size_t i = 0; i < sets.size(); i++) {
      size_t first = held.size();
      KSHashEnumerator walk = KSEnumerateHashTable(sets[i]);
      while (void* member = KSNextHashEnumeratorItem(&walk))
        if (!members_[i].count(static_cast<id>(member))) held.push_back(KSRetain(static_cast<id>(member)));
      for (size_t j = first; j < held.size(); j++) KSHashRemove(sets[i], held[j]);
    }
    ov::ec::insertsChanged(ec_);
    size_t first = held.size();
    KSHashEnumerator walk = KSEnumerateHashTable(ec_->_infoById);
    while (auto* record = static_cast<_OVObjectRecord*>(KSNextHashEnumeratorItem(&walk)))
      if (!registered_.count(record->object)) held.push_back(KSRetain(record->object));
    for (size_t j = first; j < held.size(); j++) ec_->forgetObject(held[j]);
    for (id object : held) KSRelease(object);
  }

 private:
  M* ec_;
  std::unordered_set<id> registered_;
  std::vector<std::unordered_set<id>> members_;
};

// An "@@" group read: both objects belong to the reader and are released
// when the scope ends, also when the second read raises.
struct ReadPair {
  id first = nil, second = nil;
  void from(KSCoder* coder) { coder->decodeValuesOfObrtTypes("@@", &first, &second); }
  ~ReadPair() {
    KSRelease(second);
    KSRelease(first);
  }
};

void addTo(KSHashTable* set, id object) {
  if (!KSHashGet(set, object)) KSHashInsert(set, object);
}

// Reads the three counts and checks them against the bytes left before
// anyone makes room for them.
void readCounts(KSCoder* coder, int32_t counts[3]) {
  coder->decodeValuesOfObrtTypes("iii", &counts[0], &counts[1], &counts[2]);
  uint64_t total = 0;
  for (int i = 0; i < 3; i++) {
    if (counts[i] < 0) inconsistent("negative count of archived objects");
    coder->_checkRoomForCount(static_cast<uint32_t>(counts[i]));
    total += static_cast<uint32_t>(counts[i]);
  }
  if (total > UINT32_MAX) inconsistent("too many archived objects");
  coder->_checkRoomForCount(static_cast<uint32_t>(total));
}

// ---- Writing.

// Writes one group of entries; an object's list follows its first entry only.
template <class ListOf>
void writeEntries(M* self, KSCoder* coder, KSHashTable* set, std::unordered_set<id>& written, ListOf listOf) {
  KSArray* objects = ov::ec::membersOf(set);
  for (uint32_t i = 0, n = objects->count(); i < n; i++) {
    id object = objects->objectAtIndex(i);
    OVGlobalID* gid = self->globalIDForObject(object);
    coder->encodeValuesOfObrtTypes("@@", &object, &gid);
    if (!written.insert(object).second) continue;
    KSArray* list = listOf(object);
    coder->encodeObject(list);
    KSRelease(list);
  }
}

void writeChanges(M* self, KSCoder* coder) {
  self->processRecentChanges();
  int32_t counts[3] = {static_cast<int32_t>(KSCountHashTable(self->_insertedObjects)),
                       static_cast<int32_t>(KSCountHashTable(self->_changedObjects)),
                       static_cast<int32_t>(KSCountHashTable(self->_deletedObjects))};
  char changes = counts[0] || counts[1] || counts[2] ? 1 : 0;
  coder->encodeValueOfObrtType_at("c", &changes);
  if (!changes) return;
  coder->encodeValuesOfObrtTypes("iii", &counts[0], &counts[1], &counts[2]);
  std::unordered_set<id> written;
  written.reserve(uint64_t(counts[0]) + counts[1] + counts[2]);
  ks::AutoreleasePool pool;
  auto* cls = ks::asClass<M>(self->isa);
  writeEntries(self, coder, self->_insertedObjects, written, [cls](id object) { return cls->_valuesForObject(object); });
  auto changesOf = [self](id object) { return self->_newUncommittedChangesForObject(object); };
  writeEntries(self, coder, self->_changedObjects, written, changesOf);
  writeEntries(self, coder, self->_deletedObjects, written, changesOf);
}

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  OVObjectStore* parent = self->_objectStore;
  bool written = ks::rootFace(parent)->isKindOfClass(M::class_()) && parent != M::class_()->defaultParentObjectStore();
  coder->encodeObject(written ? parent : nullptr);
  self->lock();
  ov::ec::unlockingAfter(self, [&] { writeChanges(self, coder); });
  coder->encodeObject(self->_delegate);
}

// ---- Reading.

// The lists read, by the object each belongs to (identity), in read order.
struct ReadLists {
  struct Entry {
    id object;
    KSArray* list;  // retained
  };
  std::vector<Entry> entries;
  std::unordered_set<id> objects;
  ~ReadLists() {
    for (Entry& entry : entries) KSRelease(entry.list);
  }
};

void readEntries(M* self, KSCoder* coder, KSHashTable* set, int32_t count, ReadLists& lists) {
  for (int32_t i = 0; i < count; i++) {
    id object = self->_decodeAndRecordObjectWithCoder(coder);
    if (lists.objects.insert(object).second) {
      auto* list = ks::as<KSArray>(coder->decodeObject());
      lists.entries.push_back({object, KSRetain(list)});
    }
    addTo(set, object);
  }
  ov::ec::insertsChanged(self);
}

void readChanges(M* self, KSCoder* coder, const int32_t counts[3]) {
  ReadLists lists;
  lists.entries.reserve(uint64_t(counts[0]) + counts[1] + counts[2]);
  readEntries(self, coder, self->_insertedObjects, counts[0], lists);
  readEntries(self, coder, self->_changedObjects, counts[1], lists);
  readEntries(self, coder, self->_deletedObjects, counts[2], lists);
  ov::QuietObservers quiet;
  auto* cls = ks::asClass<M>(self->isa);
  for (ReadLists::Entry& entry : lists.entries) {
    if (ov::ec::contains(self->_insertedObjects, entry.object)) {
      cls->_applyValues_toObject(entry.list, entry.object);
    } else {
      self->committedSnapshotForObject(entry.object);
      self->_mergeObject_withChanges(entry.object, entry.list);
    }
  }
}

// The parent a read context is made with; one that has the context among
// its own parents (an archive can say so) would make every walk up the
// chain endless.
OVObjectStore* parentFor(M* self, id entry) {
  auto* parent = ks::as<OVObjectStore>(entry);
  if (!parent) return M::class_()->defaultParentObjectStore();
  for (OVObjectStore* up = parent; up && ks::rootFace(up)->isKindOfClass(M::class_()); up = ks::as<M>(up)->_objectStore)
    if (up == self) inconsistent("an editing context cannot be its own parent");
  return parent;
}

id readCurrent(M* self, KSCoder* coder, M* substitution) {
  id parent = coder->decodeObject();
  if (self != substitution) self = self->initWithParentObjectStore(parentFor(self, parent));
  ReadRollback rollback(self);
  id delegate;
  try {
    char changes = 0;
    coder->decodeValueOfObrtType_at("c", &changes);
    if (changes == 1) {
      int32_t counts[3];
      readCounts(coder, counts);
      self->lock();
      ov::ec::unlockingAfter(self, [&] { readChanges(self, coder, counts); });
    }
    delegate = coder->decodeObject();
  } catch (const ks::Raise&) {
    rollback.undo();
    throw;
  }
  if (self != substitution) {
    // The coder hands the delegate out autoreleased and nothing else may
    // hold it: the context keeps it until it is replaced.
    self->setDelegate(delegate);
    if (delegate) {
      KSRetain(delegate);
      ov::ec::set(self, M::kOwnsDelegate, true);
    }
  }
  return self;
}

id initWithCoder(M* self, SEL, KSCoder* coder) {
  auto version = static_cast<int32_t>(coder->versionForClassName(str<"OVEditingContext">()));
  M* substitution = substitute();
  if (substitution) {
    // Freed before the coder hears of the replacement: a typed-stream
    // reader still naming the receiver would free it again when a later
    // read raised.
    id allocated = self;
    KSRelease(self);
    if (ks::rootFace(coder)->respondsToSelector(sel<"replaceObject:withObject:">()))
      ks::send<void>(coder, sel<"replaceObject:withObject:">(), allocated, substitution);
    self = KSRetain(substitution);
  }
  try {
    if (version <= 297) return self->_initPrior298WithCoder(coder);
    if (version == 298) return self->_initPrior299WithCoder(coder);
    return readCurrent(self, coder, substitution);
  } catch (const ks::Raise&) {
    KSRelease(substitution);
    throw;
  }
}

id decodeAndRecordObjectWithCoder(M* self, SEL, KSCoder* coder) {
  ReadPair read;
  read.from(coder);
  id object = KSAutorelease(KSRetain(read.first));  // outlives this call for the caller
  auto* gid = ks::as<OVGlobalID>(read.second);
  if (!gid) inconsistent("archived object without a global ID");
  if (id held = self->objectForGlobalID(gid)) return held;
  if (gid->isTemporary()) {
    if (!object) inconsistent("archived nil object under a temporary global ID");
    self->recordObject_globalID(object, gid);
    return object;
  }
  id fault = self->faultForGlobalID_editingContext(gid, self);
  if (!fault) inconsistent("no object for an archived global ID");
  return fault;
}

id initPrior298WithCoder(M* self, SEL, KSCoder* coder) {
  if (self != substitute()) self = self->initWithParentObjectStore(M::class_()->defaultParentObjectStore());
  ReadRollback rollback(self);
  try {
    coder->decodeObject();
  } catch (const ks::Raise&) {
    rollback.undo();
    throw;
  }
  return self;
}

void readPrior299Changes(M* self, SEL _cmd, KSCoder* coder) {
  char changes = 0;
  coder->decodeValueOfObrtType_at("c", &changes);
  if (changes != 1) return;
  int32_t counts[3];
  readCounts(coder, counts);
  for (int32_t i = 0; i < counts[0]; i++) {
    id object = coder->decodeObject();
    if (!object) inconsistent("archived nil object");
    addTo(self->_insertedObjects, object);
  }
  ov::ec::insertsChanged(self);
  for (int32_t i = 0; i < counts[1]; i++) {
    ReadPair pair;
    pair.from(coder);
    id object = pair.first;
    _OVObjectRecord* record = ov::ec::recordOf(self, object);
    if (!record)
      ks::raise(KSInternalInconsistencyException,
                "%@: %@ 0x%x error unarchiving object 0x%x: object in updated list, but did not register itself "
                "with the editing context when it was unarchived",
                KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, object);
    auto* snapshot = ks::as<KSDictionary>(pair.second);
    addTo(self->_changedObjects, object);
    KSRelease(record->committedSnapshot);
    record->committedSnapshot = KSRetain(snapshot);
  }
  for (int32_t i = 0; i < counts[2]; i++) {
    id object = coder->decodeObject();
    if (!object) inconsistent("archived nil object");
    addTo(self->_deletedObjects, object);
  }
}

id initPrior299WithCoder(M* self, SEL _cmd, KSCoder* coder) {
  if (self != substitute()) self = self->initWithParentObjectStore(M::class_()->defaultParentObjectStore());
  ReadRollback rollback(self);
  try {
    readPrior299Changes(self, _cmd, coder);
  } catch (const ks::Raise&) {
    rollback.undo();
    throw;
  }
  return self;
}

// ---- Key-value archives.

void encodeWithKeyValueArchiver(M*, SEL, id) {}

id initWithKeyValueUnarchiver(M* self, SEL, id) {
  if (M* substitution = substitute()) {
    KSRelease(self);
    return KSRetain(substitution);
  }
  return self->initWithParentObjectStore(M::class_()->defaultParentObjectStore());
}

void finishInitializationWithKeyValueUnarchiver(M*, SEL, id) {}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, OVArchiving,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                         ks::method<decodeAndRecordObjectWithCoder>("_decodeAndRecordObjectWithCoder:"),
                         ks::method<initPrior298WithCoder>("_initPrior298WithCoder:"),
                         ks::method<initPrior299WithCoder>("_initPrior299WithCoder:"),
                         ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
                         ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:"),
                         ks::method<finishInitializationWithKeyValueUnarchiver>(
                             "finishInitializationWithKeyValueUnarchiver:"),
                     });
