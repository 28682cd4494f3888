// Tests of editing-context archiving: a context with its unsaved work
// through typed streams and back, the substitution context, the two earlier
// versions, objects archived relative to their context, key-value archives,
// and reading archives that come from outside (class allow-list, counts,
// truncation, keys that are no property, the delegate read).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "class_description_fixtures.h"
#include "editing_context_fixtures.h"
#include "in_memory_store.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "made_strings.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVTemporaryGlobalID.h"
#include "ovcontrol_fixtures.h"

namespace editing_context_archiving_test {

// A coder that keeps what it is given as a list of typed items and hands
// the same items back, answering a version set by the test; it remembers
// the replacement it is told of.
struct ArchiveTestCoder : KSCoder {
  KS_CLASS_FACE(ArchiveTestCoder)
  struct Item {
    char type;
    id object;  // retained
    int32_t number;
  };
  std::vector<Item>* _items;
  size_t _next;
  int32_t _version;
  id _replaced, _replacement;  // not retained
};

// A context that counts how often its class applies a value list to each object.
struct CountingContext : OVEditingContext {
  KS_CLASS_FACE(CountingContext)
};

// An archivable delegate with a name; counts the instances freed.
struct ArchivedDelegate : KSObject {
  KS_CLASS_FACE(ArchivedDelegate)
  KSString* _name;
};

namespace {

using ks::sel;
using ks::str;

std::vector<std::pair<id, int>>& applied() {
  static std::vector<std::pair<id, int>> list;
  return list;
}
int delegatesFreed = 0;

void coderEncode(ArchiveTestCoder* self, SEL, const char* type, const void* address) {
  ArchiveTestCoder::Item item{type[0], nil, 0};
  if (type[0] == '@')
    item.object = KSRetain(*static_cast<const id*>(address));
  else if (type[0] == 'c')
    item.number = *static_cast<const char*>(address);
  else
    item.number = *static_cast<const int32_t*>(address);
  self->_items->push_back(item);
}
void coderDecode(ArchiveTestCoder* self, SEL, const char* type, void* address) {
  if (self->_next >= self->_items->size())
    ks::raise(KSInconsistentArchiveException, "*** test coder: nothing left for '%s'", type);
  ArchiveTestCoder::Item& item = (*self->_items)[self->_next++];
  if (item.type != type[0]) ks::raise(KSInconsistentArchiveException, "*** test coder: '%c' read as '%s'", item.type, type);
  if (type[0] == '@')
    *static_cast<id*>(address) = KSRetain(item.object);
  else if (type[0] == 'c')
    *static_cast<char*>(address) = static_cast<char>(item.number);
  else
    *static_cast<int32_t*>(address) = item.number;
}
uint32_t coderVersion(ArchiveTestCoder* self, SEL, KSString*) { return static_cast<uint32_t>(self->_version); }
void coderReplace(ArchiveTestCoder* self, SEL, id object, id replacement) {
  self->_replaced = object;
  self->_replacement = replacement;
}
void coderDealloc(ArchiveTestCoder* self, SEL _cmd) {
  for (auto& item : *self->_items) KSRelease(item.object);
  delete self->_items;
  ks::sendSuper<void>(&ArchiveTestCoder::_obrt_class, self, _cmd);
}

void countingApply(Class self, SEL _cmd, KSArray* values, id object) {
  bool found = false;
  for (auto& entry : applied())
    if (entry.first == object) entry.second++, found = true;
  if (!found) applied().emplace_back(object, 1);
  ks::sendSuper<void>(&CountingContext::_obrt_class, self, _cmd, values, object);
}

void delegateEncode(ArchivedDelegate* self, SEL, KSCoder* coder) { coder->encodeObject(self->_name); }
id delegateInit(ArchivedDelegate* self, SEL, KSCoder* coder) {
  self->_name = KSRetain(ks::as<KSString>(coder->decodeObject()));
  return self;
}
void delegateDealloc(ArchivedDelegate* self, SEL _cmd) {
  delegatesFreed++;
  KSRelease(self->_name);
  ks::sendSuper<void>(&ArchivedDelegate::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(ArchiveTestCoder, KSCoder);
KS_REGISTER_CLASS(ArchiveTestCoder,
                  {ks::method<coderEncode>("encodeValueOfObrtType:at:"),
                   ks::method<coderDecode>("decodeValueOfObrtType:at:"),
                   ks::method<coderVersion>("versionForClassName:"),
                   ks::method<coderReplace>("replaceObject:withObject:"), ks::method<coderDealloc>("dealloc")});
KS_CLASS_DEFINITION(CountingContext, OVEditingContext);
KS_REGISTER_CLASS(CountingContext, {}, {ks::method<countingApply>("_applyValues:toObject:")});
KS_CLASS_DEFINITION(ArchivedDelegate, KSObject);
KS_REGISTER_CLASS(ArchivedDelegate,
                  {ks::method<delegateEncode>("encodeWithCoder:"), ks::method<delegateInit>("initWithCoder:"),
                   ks::method<delegateDealloc>("dealloc")});

namespace {

ArchiveTestCoder* newCoder(int32_t version = 299) {
  auto* coder = ArchiveTestCoder::class_()->alloc()->init()->autorelease();
  coder->_items = new std::vector<ArchiveTestCoder::Item>;
  coder->_version = version;
  return coder;
}
void putObject(ArchiveTestCoder* coder, id object) { coder->encodeObject(object); }
void putByte(ArchiveTestCoder* coder, char value) { coder->encodeValueOfObrtType_at("c", &value); }
void putInt(ArchiveTestCoder* coder, int32_t value) { coder->encodeValueOfObrtType_at("i", &value); }
// The item types written, in order.
std::string typesOf(ArchiveTestCoder* coder) {
  std::string types;
  for (auto& item : *coder->_items) types += item.type;
  return types;
}

TestDescription* itemModel() {
  static TestDescription* description = [] {
    TestDescription* d = KSRetain(makeDescription("ArchivedItem", {"name", "size"}));
    OVClassDescription::class_()->registerClassDescription_forClass(d, nullptr);
    return d;
  }();
  return description;
}

StoredRecord* item(const char* name) {
  StoredRecord* record = makeStoredRecord(itemModel());
  record->takeStoredValue_forKey(stringOf(name), str<"name">());
  return record;
}

KSDictionary* row(const char* name) {
  return KSDictionary::class_()->dictionaryWithObject_forKey(stringOf(name), str<"name">());
}

// What a persistent class's initWithCoder: answers: initObject:withCoder:
// given a record just allocated (its description already set), autoreleased;
// allocated, when asked for, is that record.
id readReference(ArchiveTestCoder* coder, StoredRecord** allocated = nullptr) {
  StoredRecord* record =
      StoredRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, itemModel(), nil);
  if (allocated) *allocated = record;
  return KSAutorelease(OVEditingContext::class_()->initObject_withCoder(record, coder));
}

// The version-298 object form: context, global ID, the number of pairs, and
// the pairs' keys and values as strings.
ArchiveTestCoder* prior299Reference(id ec, id gid, std::initializer_list<const char*> pairs) {
  ArchiveTestCoder* coder = newCoder(298);
  putObject(coder, ec);
  putObject(coder, gid);
  putInt(coder, static_cast<int32_t>(pairs.size() / 2));
  for (const char* text : pairs) putObject(coder, stringOf(text));
  return coder;
}

KSData* archived(id root) { return KSArchiver::class_()->archivedDataWithRootObject(root); }
id unarchived(KSData* data) { return KSUnarchiver::class_()->unarchiveObjectWithData(data); }

std::set<std::string> namesIn(KSArray* objects) {
  std::set<std::string> names;
  for (uint32_t i = 0; i < objects->count(); i++) names.insert(nameOf(objects->objectAtIndex(i)));
  return names;
}
std::set<std::string> namesIn(KSHashTable* set) {
  std::set<std::string> names;
  KSHashEnumerator walk = KSEnumerateHashTable(set);
  while (void* member = KSNextHashEnumeratorItem(&walk)) names.insert(nameOf(static_cast<id>(member)));
  return names;
}

// What a context holds, to compare before and after a read.
struct Contents {
  std::set<id> registered, inserted, updated, deleted;
  bool operator==(const Contents&) const = default;
};
std::set<id> setOf(KSArray* objects) {
  std::set<id> members;
  for (uint32_t i = 0; i < objects->count(); i++) members.insert(objects->objectAtIndex(i));
  return members;
}
Contents contentsOf(OVEditingContext* ec) {
  return {setOf(ec->registeredObjects()), setOf(ec->insertedObjects()), setOf(ec->updatedObjects()),
          setOf(ec->deletedObjects())};
}

class EditingContextArchiving : public ::testing::Test {
 protected:
  void SetUp() override {
    itemModel();
    applied().clear();
    store = makeInMemoryStore();
    storeValues(store, keyGlobalID("ArchivedItem", 1), itemModel(), row("one"));
    storeValues(store, keyGlobalID("ArchivedItem", 2), itemModel(), row("two"));
  }
  void TearDown() override {
    OVEditingContext::class_()->setSubstitutionEditingContext(nullptr);
    OVEditingContext::class_()->setUsesContextRelativeEncoding(NO);
    OVEditingContext::class_()->setDefaultParentObjectStore(nullptr);
    KSSetUnarchiverClassFilter(nullptr);
  }
  OVEditingContext* context(Class cls = nullptr) {
    if (!cls) cls = OVEditingContext::class_();
    return ks::asClass<OVEditingContext>(cls)->alloc()->initWithParentObjectStore(store)->autorelease();
  }
  // A context holding every kind of change: "new" inserted, "both" inserted
  // and changed, the stored "one" changed to "one!", the stored "two" deleted.
  OVEditingContext* changedContext(Class cls = nullptr) {
    OVEditingContext* ec = context(cls);
    ec->insertObject(item("new"));
    StoredRecord* both = item("both");
    ec->insertObject(both);
    ec->processRecentChanges();
    setName(both, "both!");
    setName(ec->faultForGlobalID_editingContext(keyGlobalID("ArchivedItem", 1), ec), "one!");
    ec->deleteObject(ec->faultForGlobalID_editingContext(keyGlobalID("ArchivedItem", 2), ec));
    ec->processRecentChanges();
    return ec;
  }
  ks::AutoreleasePool pool;
  InMemoryStore* store = nullptr;
};

TEST_F(EditingContextArchiving, AContextWithoutChangesWritesTheParentEntryTheByteAndTheDelegate) {
  OVEditingContext* parent = context();
  OVEditingContext::class_()->setDefaultParentObjectStore(parent);
  OVEditingContext* nested = OVEditingContext::class_()->alloc()->initWithParentObjectStore(parent)->autorelease();
  OVEditingContext* nestedInOther = OVEditingContext::class_()->alloc()->initWithParentObjectStore(context())->autorelease();
  struct Case {
    const char* what;
    OVEditingContext* ec;
    bool parentWritten;
  } cases[] = {{"over a plain store", context(), false},
               {"under the default parent store", nested, false},
               {"under another context", nestedInOther, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.ec->setDelegate(str<"the delegate">());
    ArchiveTestCoder* coder = newCoder();
    c.ec->encodeWithCoder(coder);
    ASSERT_EQ(typesOf(coder), "@c@");
    EXPECT_EQ((*coder->_items)[0].object, c.parentWritten ? static_cast<id>(c.ec->parentObjectStore()) : nil);
    EXPECT_EQ((*coder->_items)[1].number, 0);
    EXPECT_EQ((*coder->_items)[2].object, static_cast<id>(str<"the delegate">()));
  }
}

TEST_F(EditingContextArchiving, ADefaultParentIsWrittenAsNilAndReadAsTheDefaultParentOfTheReadingTime) {
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->init()->autorelease();
  KSData* data = archived(ec);
  OVEditingContext::class_()->setDefaultParentObjectStore(store);
  auto* read = ks::as<OVEditingContext>(unarchived(data));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->parentObjectStore(), static_cast<OVObjectStore*>(store));
  EXPECT_FALSE(read->hasChanges());
}

TEST_F(EditingContextArchiving, InsertedChangedAndDeletedObjectsRoundTripIntoANewContext) {
  OVEditingContext* ec = changedContext(CountingContext::class_());
  ec->setDelegate(nullptr);
  KSData* data = archived(ec);
  applied().clear();
  OVEditingContext::class_()->setDefaultParentObjectStore(store);
  uint32_t requestsBefore = store->_faultRequests;
  auto* read = ks::as<CountingContext>(unarchived(data));
  ASSERT_NE(read, nullptr);
  EXPECT_NE(read, ec);
  EXPECT_EQ(namesIn(read->insertedObjects()), (std::set<std::string>{"new", "both!"}));
  EXPECT_EQ(namesIn(read->_changedObjects), (std::set<std::string>{"both!", "one!"}));
  EXPECT_EQ(read->deletedObjects()->count(), 1u);
  // Each inserted object's values were applied once, by the class.
  ASSERT_EQ(applied().size(), 2u);
  for (auto& entry : applied()) EXPECT_EQ(entry.second, 1) << nameOf(entry.first);
  // Stored objects come back as the store's faults, fetched to take their
  // snapshots before their changes merged.
  EXPECT_EQ(store->_faultRequests - requestsBefore, 2u);
  id one = read->objectForGlobalID(keyGlobalID("ArchivedItem", 1));
  id two = read->objectForGlobalID(keyGlobalID("ArchivedItem", 2));
  EXPECT_EQ(nameOf(one), "one!");
  EXPECT_EQ(text(ks::as<KSString>(read->committedSnapshotForObject(one)->objectForKey(str<"name">()))), "one");
  EXPECT_EQ(read->deletedObjects()->objectAtIndex(0), two);
  EXPECT_EQ(nameOf(two), "two");
  // The new objects are registered under temporary global IDs.
  for (uint32_t i = 0; i < 2; i++)
    EXPECT_TRUE(read->globalIDForObject(read->insertedObjects()->objectAtIndex(i))->isTemporary());
}

TEST_F(EditingContextArchiving, AnArchiveReadWhileASubstitutionContextIsSetFillsThatContext) {
  KSData* data = archived(changedContext());
  OVEditingContext* substitution = context();
  substitution->setDelegate(str<"its own">());
  OVEditingContext::class_()->setSubstitutionEditingContext(substitution);
  id read = unarchived(data);
  EXPECT_EQ(read, static_cast<id>(substitution));
  EXPECT_EQ(namesIn(substitution->insertedObjects()), (std::set<std::string>{"new", "both!"}));
  EXPECT_EQ(namesIn(substitution->_changedObjects), (std::set<std::string>{"both!", "one!"}));
  EXPECT_EQ(substitution->delegate(), static_cast<id>(str<"its own">()));

  // A coder that answers replaceObject:withObject: is told.
  ArchiveTestCoder* coder = newCoder();
  context()->encodeWithCoder(coder);
  OVEditingContext* allocated = OVEditingContext::class_()->alloc();
  id answer = allocated->initWithCoder(coder);
  EXPECT_EQ(answer, static_cast<id>(substitution));
  EXPECT_EQ(coder->_replaced, static_cast<id>(allocated));
  EXPECT_EQ(coder->_replacement, static_cast<id>(substitution));
  KSRelease(answer);
}

TEST_F(EditingContextArchiving, AContextFreedBeforeItWasInitializedIsFreedCleanly) {
  KSRelease(OVEditingContext::class_()->alloc());
  OVEditingContext* substitution = context();
  OVEditingContext::class_()->setSubstitutionEditingContext(substitution);
  auto* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->encodeObject_forKey(context(), str<"ec">());
  auto* reader = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archiver->dictionary())->autorelease();
  EXPECT_EQ(reader->decodeObjectForKey(str<"ec">()), static_cast<id>(substitution));
}

TEST_F(EditingContextArchiving, InAKeyValueArchiveAContextIsANewContextOverTheDefaultParent) {
  OVEditingContext::class_()->setDefaultParentObjectStore(store);
  auto* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->encodeObject_forKey(changedContext(), str<"ec">());
  KSDictionary* entry = ks::as<KSDictionary>(archiver->dictionary()->objectForKey(str<"ec">()));
  EXPECT_EQ(entry->count(), 1u) << describe(entry);  // the class alone
  auto* reader = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archiver->dictionary())->autorelease();
  auto* read = ks::as<OVEditingContext>(reader->decodeObjectForKey(str<"ec">()));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->parentObjectStore(), static_cast<OVObjectStore*>(store));
  EXPECT_FALSE(read->hasChanges());
}

TEST_F(EditingContextArchiving, Version297ReadsAndDropsOneObject) {
  OVEditingContext::class_()->setDefaultParentObjectStore(store);
  ArchiveTestCoder* coder = newCoder(297);
  putObject(coder, str<"dropped">());
  auto* read = ks::as<OVEditingContext>(OVEditingContext::class_()->alloc()->initWithCoder(coder))->autorelease();
  EXPECT_EQ(read->parentObjectStore(), static_cast<OVObjectStore*>(store));
  EXPECT_EQ(coder->_next, 1u);
  EXPECT_FALSE(read->hasChanges());
}

TEST_F(EditingContextArchiving, Version298ReadsItsSetsAndSnapshots) {
  OVEditingContext* substitution = context();
  StoredRecord* updated = item("updated");
  substitution->recordObject_globalID(updated, keyGlobalID("ArchivedItem", 7));
  OVEditingContext::class_()->setSubstitutionEditingContext(substitution);
  StoredRecord* inserted = item("inserted");
  StoredRecord* deleted = item("deleted");
  KSDictionary* snapshot = row("before");
  ArchiveTestCoder* coder = newCoder(298);
  putByte(coder, 1);
  for (int32_t count : {1, 1, 1}) putInt(coder, count);
  putObject(coder, inserted);
  putObject(coder, updated);
  putObject(coder, snapshot);
  putObject(coder, deleted);
  id read = OVEditingContext::class_()->alloc()->initWithCoder(coder);
  EXPECT_EQ(read, static_cast<id>(substitution));
  KSRelease(read);
  EXPECT_EQ(coder->_next, coder->_items->size());
  EXPECT_EQ(substitution->insertedObjects()->objectAtIndex(0), static_cast<id>(inserted));
  EXPECT_EQ(substitution->updatedObjects()->objectAtIndex(0), static_cast<id>(updated));
  EXPECT_EQ(substitution->deletedObjects()->objectAtIndex(0), static_cast<id>(deleted));
  EXPECT_EQ(substitution->committedSnapshotForObject(updated), snapshot);
}

TEST_F(EditingContextArchiving, Version298RaisesForAnUpdatedObjectThatDidNotRegisterItself) {
  ArchiveTestCoder* coder = newCoder(298);
  putByte(coder, 1);
  for (int32_t count : {0, 1, 0}) putInt(coder, count);
  StoredRecord* stray = item("stray");
  putObject(coder, stray);
  putObject(coder, row("before"));
  OVEditingContext* allocated = OVEditingContext::class_()->alloc();
  Raised raised = raisedBy([&] { allocated->initWithCoder(coder); });
  KSRelease(allocated);
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  char address[40];
  snprintf(address, sizeof address, "0x%lx", static_cast<unsigned long>(ks::pointerBits(allocated)));
  EXPECT_EQ(raised.reason.rfind(std::string("_initPrior299WithCoder:: OVEditingContext ") + address, 0), 0u)
      << raised.reason;
  EXPECT_NE(raised.reason.find(": object in updated list, but did not register itself with the editing context when "
                               "it was unarchived"),
            std::string::npos)
      << raised.reason;
}

TEST_F(EditingContextArchiving, TheVersion298ObjectFormWithAndWithoutPairs) {
  OVEditingContext* ec = context();
  OVGlobalID* temporary = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  OVGlobalID* stored = keyGlobalID("ArchivedItem", 1);
  {
    SCOPED_TRACE("a temporary global ID with pairs, one of them no property");
    id object = readReference(prior299Reference(ec, temporary, {"name", "paired", "classDescription", "no property"}));
    EXPECT_EQ(ec->objectForGlobalID(temporary), object);
    EXPECT_EQ(nameOf(object), "paired");
    EXPECT_EQ(ks::as<StoredRecord>(object)->classDescription(), static_cast<OVClassDescription*>(itemModel()));
    EXPECT_FALSE(ec->hasChanges());
  }
  {
    SCOPED_TRACE("a stored global ID without pairs");
    id object = readReference(prior299Reference(ec, stored, {}));
    EXPECT_TRUE(OVFault::class_()->isFault(object));
    EXPECT_EQ(ec->objectForGlobalID(stored), object);
  }
  {
    SCOPED_TRACE("no global ID");
    id object = readReference(prior299Reference(nil, nil, {}));
    EXPECT_EQ(nameOf(object), "");
    EXPECT_EQ(ec->globalIDForObject(object), nullptr);
  }
}

TEST_F(EditingContextArchiving, WithoutContextRelativeEncodingAnObjectTravelsWithItsValues) {
  OVEditingContext* ec = context();
  StoredRecord* record = item("valued");
  record->takeStoredValue_forKey(nil, str<"size">());
  ec->insertObject(record);
  ArchiveTestCoder* coder = newCoder();
  OVEditingContext::class_()->encodeObject_withCoder(record, coder);
  ASSERT_EQ(typesOf(coder), "@@@");
  EXPECT_EQ((*coder->_items)[0].object, nil);
  EXPECT_EQ((*coder->_items)[1].object, nil);
  auto* values = ks::as<KSArray>((*coder->_items)[2].object);
  // Attribute keys last to first, nil as the null object.
  ASSERT_EQ(values->count(), 4u);
  EXPECT_EQ(text(ks::as<KSString>(values->objectAtIndex(0))), "size");
  EXPECT_EQ(values->objectAtIndex(1), static_cast<id>(OVNull::class_()->null()));
  EXPECT_EQ(text(ks::as<KSString>(values->objectAtIndex(2))), "name");
  EXPECT_EQ(nameOf(record), text(ks::as<KSString>(values->objectAtIndex(3))));

  StoredRecord* allocated;
  id read = readReference(coder, &allocated);
  EXPECT_EQ(read, static_cast<id>(allocated));
  EXPECT_EQ(nameOf(read), "valued");
  EXPECT_EQ(ks::rootFace(read)->storedValueForKey(str<"size">()), nil);
  EXPECT_EQ(ec->globalIDForObject(read), nullptr);
}

TEST_F(EditingContextArchiving, WithContextRelativeEncodingAnObjectTravelsAsItsContextAndGlobalID) {
  OVEditingContext::class_()->setUsesContextRelativeEncoding(YES);
  OVEditingContext* ec = context();
  StoredRecord* inserted = item("inserted");
  ec->insertObject(inserted);
  ec->processRecentChanges();
  id stored = ec->faultForGlobalID_editingContext(keyGlobalID("ArchivedItem", 1), ec);
  OVEditingContext* other = context();
  struct Case {
    const char* what;
    id object;
    OVEditingContext* readInto;  // the context the reference names when read
    const char* expect;          // "registered", "recorded" or "fault"
  } cases[] = {{"a registered object", inserted, ec, "registered"},
               {"a temporary global ID new to the reader", inserted, other, "recorded"},
               {"a stored global ID new to the reader", stored, other, "fault"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveTestCoder* coder = newCoder();
    OVEditingContext::class_()->encodeObject_withCoder(c.object, coder);
    ASSERT_EQ(typesOf(coder), "@@");
    EXPECT_EQ((*coder->_items)[0].object, static_cast<id>(ec));
    OVGlobalID* gid = ks::as<OVGlobalID>((*coder->_items)[1].object);
    EXPECT_EQ(gid, ec->globalIDForObject(c.object));
    // The reader sees the context it reads into.
    KSRelease((*coder->_items)[0].object);
    (*coder->_items)[0].object = KSRetain(c.readInto);
    StoredRecord* allocated;
    id read = readReference(coder, &allocated);
    EXPECT_EQ(c.readInto->objectForGlobalID(gid), read);
    std::string expect = c.expect;
    if (expect == "registered") {
      EXPECT_EQ(read, c.object);
    } else if (expect == "recorded") {
      EXPECT_EQ(read, static_cast<id>(allocated));
    } else {
      EXPECT_TRUE(OVFault::class_()->isFault(read));
    }
  }
  // Inserted and deleted in one event: written without its context.
  StoredRecord* fleeting = item("fleeting");
  ec->insertObject(fleeting);
  ec->deleteObject(fleeting);
  ArchiveTestCoder* coder = newCoder();
  OVEditingContext::class_()->encodeObject_withCoder(fleeting, coder);
  ASSERT_EQ(typesOf(coder), "@@@");
  EXPECT_EQ((*coder->_items)[0].object, nil);
  EXPECT_EQ((*coder->_items)[1].object, nil);
}

TEST_F(EditingContextArchiving, AnObjectWithoutKeysHasNoValueListAndNilAppliesNothing) {
  StoredRecord* bare = makeStoredRecord(makeDescription("Bare", {}));
  EXPECT_EQ(OVEditingContext::class_()->_valuesForObject(bare), nullptr);
  StoredRecord* record = item("kept");
  int before = record->_willChanges;
  OVEditingContext::class_()->_applyValues_toObject(nullptr, record);
  EXPECT_EQ(nameOf(record), "kept");
  EXPECT_EQ(record->_willChanges, before);
}

TEST_F(EditingContextArchiving, AValueListAppliesOnlyTheKeysTheDescriptionNames) {
  StoredRecord* record = item("before");
  KSDictionary* dictionary = record->_dictionary;
  KSMutableArray* values = KSMutableArray::class_()->array();
  for (const char* key : {"classDescription", "dictionary", "_refCount", "isa", "name"}) {
    values->addObject(stringOf(key));
    values->addObject(stringOf("written"));
  }
  OVEditingContext::class_()->_applyValues_toObject(values, record);
  EXPECT_EQ(nameOf(record), "written");
  EXPECT_EQ(record->classDescription(), static_cast<OVClassDescription*>(itemModel()));
  EXPECT_EQ(record->_dictionary, dictionary);
  EXPECT_EQ(record->_dictionary->count(), 1u);
}

// Runs block with every class but refused allowed.
const char* refusedClass = nullptr;
BOOL allowAllBut(const char* name) { return strcmp(name, refusedClass) != 0; }

TEST_F(EditingContextArchiving, AClassOutsideTheAllowListIsRefusedWithTheContextUnlockedAndUnchanged) {
  becomeMultiThreaded();
  KSData* data = archived(changedContext());
  OVEditingContext* substitution = context();
  substitution->insertObject(item("mine"));
  substitution->processRecentChanges();
  Contents before = contentsOf(substitution);
  OVEditingContext::class_()->setSubstitutionEditingContext(substitution);
  refusedClass = "StoredRecord";
  KSSetUnarchiverClassFilter(allowAllBut);
  Raised raised = raisedBy([&] { unarchived(data); });
  EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
  EXPECT_NE(raised.reason.find("StoredRecord"), std::string::npos) << raised.reason;
  EXPECT_EQ(substitution->_lockCount, 0);
  EXPECT_EQ(contentsOf(substitution), before);
}

// The archive of changedContext() with its first count (2, one byte) written
// as a 32-bit integer of value. The coder writes the counts one type "i" at
// a time, and the first "i" of that archive is the count's.
KSData* withFirstCount(KSData* archive, int32_t value) {
  const auto* bytes = static_cast<const uint8_t*>(archive->bytes());
  uint32_t length = archive->length();
  const uint8_t firstCount[] = {0x84, 1, 'i', 2};  // a new shared string "i", then the count
  for (uint32_t i = 0; i + sizeof firstCount < length; i++) {
    if (memcmp(bytes + i, firstCount, sizeof firstCount) != 0) continue;
    KSMutableData* patched = KSMutableData::class_()->dataWithBytes_length(bytes, i + 3);
    uint8_t wide[5] = {0x82};
    memcpy(wide + 1, &value, 4);
    patched->appendBytes_length(wide, 5);
    patched->appendBytes_length(bytes + i + 4, length - i - 4);
    return patched;
  }
  return nullptr;
}

TEST_F(EditingContextArchiving, CountsNearTwoToTheThirtyOneRaiseThePrematureEndFirst) {
  KSData* data = archived(changedContext());
  for (int32_t count : {0x7FFFFFFF, 0x7FFFFFF0, 0x10000}) {
    SCOPED_TRACE(count);
    KSData* patched = withFirstCount(data, count);
    ASSERT_NE(patched, nullptr);
    Raised raised = raisedBy([&] { unarchived(patched); });
    EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
    EXPECT_NE(raised.reason.find("End of archive encountered prematurely"), std::string::npos) << raised.reason;
  }
  Raised negative = raisedBy([&] { unarchived(withFirstCount(data, -1)); });
  EXPECT_NE(negative.reason.find("negative count"), std::string::npos) << negative.reason;
}

TEST_F(EditingContextArchiving, ATruncatedArchiveLeavesASubstitutionContextAsItWas) {
  KSData* data = archived(changedContext());
  OVEditingContext* substitution = context();
  substitution->insertObject(item("mine"));
  substitution->processRecentChanges();
  setName(substitution->faultForGlobalID_editingContext(keyGlobalID("ArchivedItem", 1), substitution), "mine too");
  substitution->processRecentChanges();
  Contents before = contentsOf(substitution);
  OVEditingContext::class_()->setSubstitutionEditingContext(substitution);
  // Every cut inside the context's own bytes; the last byte, which ends
  // the context, is read by the unarchiver after the context answered.
  uint32_t refused = 0;
  for (uint32_t length = 20; length + 1 < data->length(); length++) {
    ks::AutoreleasePool inner;
    KSData* cut = KSData::class_()->dataWithBytes_length(data->bytes(), length);
    Raised raised = raisedBy([&] { unarchived(cut); });
    if (raised.name.empty()) continue;
    refused++;
    ASSERT_EQ(contentsOf(substitution), before) << "cut at " << length << ": " << raised.reason;
  }
  EXPECT_GT(refused, data->length() / 2);
  EXPECT_EQ(unarchived(data), static_cast<id>(substitution));
  EXPECT_EQ(substitution->insertedObjects()->count(), 3u);
}

TEST_F(EditingContextArchiving, ADelegateReadFromAnArchiveLivesAsLongAsTheContextHoldsIt) {
  OVEditingContext* ec = context();
  ArchivedDelegate* delegate = ArchivedDelegate::class_()->alloc()->init()->autorelease();
  delegate->_name = KSRetain(str<"kept">());
  ec->setDelegate(delegate);
  KSData* data = archived(ec);
  OVEditingContext* read;
  {
    ks::AutoreleasePool inner;
    read = KSRetain(ks::as<OVEditingContext>(unarchived(data)));
  }
  delegatesFreed = 0;
  auto* readDelegate = ks::as<ArchivedDelegate>(read->delegate());
  ASSERT_NE(readDelegate, nullptr);
  EXPECT_NE(readDelegate, delegate);
  EXPECT_EQ(text(readDelegate->_name), "kept");
  read->setDelegate(delegate);
  EXPECT_EQ(delegatesFreed, 1);
  read->setDelegate(nullptr);
  EXPECT_EQ(delegatesFreed, 1);  // a delegate set in code stays the caller's
  KSRelease(read);
  // Or until the context goes.
  {
    ks::AutoreleasePool inner;
    read = KSRetain(ks::as<OVEditingContext>(unarchived(data)));
  }
  ASSERT_NE(read->delegate(), nil);
  KSRelease(read);
  EXPECT_EQ(delegatesFreed, 2);
}

}  // namespace

}  // namespace editing_context_archiving_test
