// Tests of the generic record: it refuses a nil description with its exact
// text, accepts and reads any key, treats nil and the null object as no
// value, announces every write, builds its user-presentable text unless
// a value of that name is stored, takes a row of values in bulk, and has
// its row read ahead only when it is a record.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "class_description_fixtures.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "ovcontrol/_OVPrefetch.h"
#include "observer_fixtures.h"
#include "ovcontrol_fixtures.h"

namespace generic_record_test {

// An entity of the model, as far as the record asks it: a new dictionary
// over the key set of its class properties.
struct FakeEntity : KSObject {
  KS_CLASS_FACE(FakeEntity)
  _OVMKKDInitializer* _keySet;  // owned
};
// A description made from the model: it answers its entity.
struct EntityDescription : TestDescription {
  KS_CLASS_FACE(EntityDescription)
  FakeEntity* _entityObject;  // owned
};
// A record class with a stored write of its own, which counts and then
// writes as every record does.
struct StoredWriteCounter : OVGenericRecord {
  KS_CLASS_FACE(StoredWriteCounter)
  KS_INIT_AS_FACE(OVGenericRecord, initWithEditingContext_classDescription_globalID)
  int _writes;
};
// A record class whose stored write of "name" changes the row being taken
// (editedRow below), as any code a write runs might.
struct RowEditingRecord : OVGenericRecord {
  KS_CLASS_FACE(RowEditingRecord)
  KS_INIT_AS_FACE(OVGenericRecord, initWithEditingContext_classDescription_globalID)
};
// A record class given a stored write of its own while a test runs.
struct LateWriteRecord : OVGenericRecord {
  KS_CLASS_FACE(LateWriteRecord)
  KS_INIT_AS_FACE(OVGenericRecord, initWithEditingContext_classDescription_globalID)
};
// An observer that changes the row being taken when told of a change.
struct RowEditingObserver : KSObject {
  KS_CLASS_FACE(RowEditingObserver)
};

namespace {

// The row a RowEditingRecord or RowEditingObserver changes: its "age"
// becomes "8".
KSMutableDictionary* editedRow = nullptr;

void editRow() {
  if (editedRow) editedRow->setObject_forKey(key("8"), key("age"));
}
void rowEditingStoredWrite(RowEditingRecord* self, SEL cmd, id value, KSString* k) {
  if (k->isEqualToString(ks::str<"name">())) editRow();
  ks::sendSuper<void>(&RowEditingRecord::_obrt_class, self, cmd, value, k);
}
void rowEditingWillChange(RowEditingObserver*, SEL, id) { editRow(); }
int lateWrites = 0;
void lateStoredWrite(LateWriteRecord* self, SEL cmd, id value, KSString* k) {
  lateWrites++;
  ks::sendSuper<void>(&LateWriteRecord::_obrt_class, self, cmd, value, k);
}

KSMutableDictionary* dictionaryForProperties(FakeEntity* self, SEL) {
  return _OVMutableKnownKeyDictionary::class_()->newWithInitializer(self->_keySet)->autorelease();
}
void entityDealloc(FakeEntity* self, SEL _cmd) {
  KSRelease(self->_keySet);
  ks::sendSuper<void>(&FakeEntity::_obrt_class, self, _cmd);
}
FakeEntity* entity(EntityDescription* self, SEL) { return self->_entityObject; }
void entityDescriptionDealloc(EntityDescription* self, SEL _cmd) {
  KSRelease(self->_entityObject);
  ks::sendSuper<void>(&EntityDescription::_obrt_class, self, _cmd);
}
void countedStoredWrite(StoredWriteCounter* self, SEL cmd, id value, KSString* k) {
  self->_writes++;
  ks::sendSuper<void>(&StoredWriteCounter::_obrt_class, self, cmd, value, k);
}

}  // namespace

KS_CLASS_DEFINITION(FakeEntity, KSObject);
KS_REGISTER_CLASS(FakeEntity, {ks::method<dictionaryForProperties>("_dictionaryForProperties"),
                               ks::method<entityDealloc>("dealloc")});
KS_CLASS_DEFINITION(EntityDescription, TestDescription);
KS_REGISTER_CLASS(EntityDescription,
                  {ks::method<entity>("entity"), ks::method<entityDescriptionDealloc>("dealloc")});
KS_CLASS_DEFINITION(StoredWriteCounter, OVGenericRecord);
KS_REGISTER_CLASS(StoredWriteCounter, {ks::method<countedStoredWrite>("takeStoredValue:forKey:")});
KS_CLASS_DEFINITION(RowEditingRecord, OVGenericRecord);
KS_REGISTER_CLASS(RowEditingRecord, {ks::method<rowEditingStoredWrite>("takeStoredValue:forKey:")});
KS_CLASS_DEFINITION(LateWriteRecord, OVGenericRecord);
KS_REGISTER_CLASS(LateWriteRecord, {});
KS_CLASS_DEFINITION(RowEditingObserver, KSObject);
KS_REGISTER_CLASS(RowEditingObserver, {ks::method<rowEditingWillChange>("objectWillChange:")});

namespace {

TEST(GenericRecord, ADescriptionFromTheModelGivesAKnownKeyDictionary) {
  ks::AutoreleasePool pool;
  TestDescription* plain = makeDescription("Plain", {"name"});
  EXPECT_FALSE(makeRecord(plain)->_dictionary->isKindOfClass(_OVMutableKnownKeyDictionary::class_()));

  EntityDescription* modelled = EntityDescription::class_()->alloc()->init()->autorelease();
  modelled->_entityObject = FakeEntity::class_()->alloc()->init();
  modelled->_entityObject->_keySet = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(keys({"name", "age"}));
  TestRecord* record = makeRecord(modelled);
  ASSERT_TRUE(record->_dictionary->isKindOfClass(_OVMutableKnownKeyDictionary::class_()));
  record->takeValue_forKey(key("Ann"), key("name"));
  record->takeValue_forKey(key("outside the set"), key("nickname"));
  EXPECT_EQ(describe(record->valueForKey(key("name"))), "Ann");
  EXPECT_EQ(describe(record->valueForKey(key("nickname"))), "outside the set");
  EXPECT_EQ(record->valueForKey(key("age")), nil);
  record->takeValue_forKey(nil, key("name"));
  EXPECT_EQ(record->valueForKey(key("name")), nil);
}

TEST(GenericRecord, ANilDescriptionRaisesWithTheRecordsText) {
  ks::AutoreleasePool pool;
  OVGenericRecord* record = OVGenericRecord::class_()->alloc();
  Raised raised = raisedBy([&] { record->initWithEditingContext_classDescription_globalID(nil, nullptr, nil); });
  char expected[160];
  snprintf(expected, sizeof expected,
           "initWithEditingContext:classDescription:globalID:: OVGenericRecord 0x%lx Cannont initialize with a nil "
           "class description.\n",
           static_cast<unsigned long>(ks::pointerBits(record)));
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, expected);
  record->release();
}

TEST(GenericRecord, AnyKeyIsAcceptedAndNilOrTheNullObjectReadAsNil) {
  ks::AutoreleasePool pool;
  TestDescription* d = makeDescription("Thing", {"name"});
  TestRecord* record = makeRecord(d);
  EXPECT_EQ(record->classDescription(), d);
  EXPECT_EQ(record->valueForKey(key("neverHeld")), nil);
  EXPECT_EQ(record->storedValueForKey(key("name")), nil);
  struct Write {
    const char* how;
    id value;
    id reads;
    uint32_t entries;  // in the record's dictionary afterwards
  } writes[] = {
      {"a value", key("Ann"), key("Ann"), 1},
      {"nil removes", nil, nil, 0},
      {"the null object is stored", OVNull::class_()->null(), nil, 1},
  };
  int announced = 0;
  for (const Write& w : writes) {
    record->takeValue_forKey(w.value, key("name"));
    announced++;
    EXPECT_EQ(describe(record->valueForKey(key("name"))), describe(w.reads)) << w.how;
    EXPECT_EQ(describe(record->storedValueForKey(key("name"))), describe(w.reads)) << w.how;
    EXPECT_EQ(record->_dictionary->count(), w.entries) << w.how;
    EXPECT_EQ(record->_willChanges, announced) << w.how;
  }
  record->takeStoredValue_forKey(key("Bob"), key("unknownKey"));
  EXPECT_EQ(record->_willChanges, announced + 1) << "stored writes announce the change too";
  EXPECT_EQ(text(ks::as<KSString>(record->valueForKey(key("unknownKey")))), "Bob");
}

TEST(GenericRecord, UserPresentableDescriptionIsBuiltUnlessStored) {
  ks::AutoreleasePool pool;
  TestDescription* d = makeDescription("Person", {"first", "last"});
  TestRecord* record = makeRecord(d);
  record->takeValue_forKey(key("Ann"), key("first"));
  record->takeValue_forKey(key("Lee"), key("last"));
  KSString* name = key("userPresentableDescription");
  EXPECT_EQ(describe(record->valueForKey(name)), "Ann, Lee");
  record->takeValue_forKey(key("stored text"), name);
  EXPECT_EQ(describe(record->valueForKey(name)), "stored text");
}

// takeStoredValuesFromDictionary: leaves out the writes of values a record
// already holds while announcements are suppressed (a save writing its rows
// back), and only where nobody can tell: a class that announces or writes
// its own way hears every pair, and so does an observer while announcements
// are on. Whatever is left out, the record ends holding the row: a changed
// value replaces the old one, the null object removes the entry, and an
// entry the record lacks stays away.
TEST(GenericRecord, BulkStoredWritesLeaveOutHeldValuesOnlyUnseen) {
  ks::AutoreleasePool pool;
  enum Kind { kPlain, kModelled, kAnnouncesItself, kWritesItself };
  struct Case {
    const char* name;
    Kind kind;
    bool suppressed;
    bool allHeld;    // the row holds only what the record holds
    int heard;       // willChange or stored writes the record's class ran
    int observed;    // notices an omniscient observer heard
  } cases[] = {
      {"plain, quiet, all held", kPlain, true, true, 0, 0},
      {"plain, quiet, some changed", kPlain, true, false, 0, 0},
      {"modelled, quiet, all held", kModelled, true, true, 0, 0},
      {"modelled, quiet, some changed", kModelled, true, false, 0, 0},
      {"plain, announced, all held", kPlain, false, true, 0, 1},
      {"own willChange, quiet, all held", kAnnouncesItself, true, true, 2, 0},
      {"own willChange, quiet, some changed", kAnnouncesItself, true, false, 4, 0},
      {"own stored write, quiet, all held", kWritesItself, true, true, 2, 0},
      {"own stored write, quiet, some changed", kWritesItself, true, false, 4, 0},
  };
  TestDescription* plain = makeDescription("Thing", {"name", "age", "nick"});
  EntityDescription* modelled = EntityDescription::class_()->alloc()->init()->autorelease();
  modelled->_entityObject = FakeEntity::class_()->alloc()->init();
  modelled->_entityObject->_keySet =
      _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(keys({"age", "nick", "name"}));
  WillChangeRecorder* observer = newRecorder();
  OVObserverCenter::Meta<OVObserverCenter>* center = OVObserverCenter::class_();
  center->addOmniscientObserver(observer);
  id null = OVNull::class_()->null();
  KSString* ann = key("Ann");
  KSString* seven = key("7");
  // Each case takes the row as the plain immutable dictionary and as a
  // known-key dictionary, whose key set also has keys the row lacks.
  _OVMKKDInitializer* rowKeys =
      _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(keys({"nick", "name", "other", "age", "gone"}));
  for (const Case& c : cases) for (bool knownKeyRow : {false, true}) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(knownKeyRow ? "known-key row" : "immutable row");
    OVGenericRecord* record = nullptr;
    switch (c.kind) {
      case kPlain:
      case kModelled:
        record = OVGenericRecord::class_()
                     ->alloc()
                     ->initWithEditingContext_classDescription_globalID(nil, c.kind == kPlain ? plain : modelled, nil)
                     ->autorelease();
        break;
      case kAnnouncesItself:
        record = makeRecord(plain);
        break;
      case kWritesItself:
        record = StoredWriteCounter::class_()
                     ->alloc()
                     ->initWithEditingContext_classDescription_globalID(nil, plain, nil)
                     ->autorelease();
        break;
    }
    record->_dictionary->setObject_forKey(ann, key("name"));
    record->_dictionary->setObject_forKey(seven, key("age"));
    record->_dictionary->setObject_forKey(null, key("nick"));
    // Held: name (the very object) and gone (nothing either side). Changed:
    // age (an equal value, not the same object) and nick (removed).
    KSDictionary* row = c.allHeld ? KSDictionary::class_()->dictionaryWithObjectsAndKeys(ann, key("name"), null,
                                                                                       key("gone"))
                                  : KSDictionary::class_()->dictionaryWithObjectsAndKeys(
                                        ann, key("name"), null, key("gone"), key("7"), key("age"), null, key("nick"));
    // The plain immutable dictionary, which the bulk write reads in one pass.
    ASSERT_EQ(row->isa, obrt_getClass("KSConcreteDictionary"));
    if (knownKeyRow) {
      KSMutableDictionary* known = _OVMutableKnownKeyDictionary::class_()->newWithInitializer(rowKeys)->autorelease();
      known->addEntriesFromDictionary(row);
      row = known;
    }
    int noticesBefore = observer->notices;
    if (c.suppressed) center->suppressObserverNotification();
    record->takeStoredValuesFromDictionary(row);
    if (c.suppressed) center->enableObserverNotification();

    EXPECT_EQ(observer->notices - noticesBefore, c.observed);
    int heard = c.kind == kAnnouncesItself ? ks::as<TestRecord>(record)->_willChanges
                : c.kind == kWritesItself  ? ks::as<StoredWriteCounter>(record)->_writes
                                           : 0;
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(record->_dictionary->objectForKey(key("name")), ann);
    EXPECT_EQ(record->_dictionary->objectForKey(key("gone")), nil);
    id age = record->_dictionary->objectForKey(key("age"));
    if (c.allHeld) {
      EXPECT_EQ(age, seven);
      EXPECT_EQ(record->_dictionary->objectForKey(key("nick")), null);
      EXPECT_EQ(record->_dictionary->count(), 3u);
    } else {
      EXPECT_NE(age, seven);
      EXPECT_EQ(describe(age), "7");
      EXPECT_EQ(record->_dictionary->objectForKey(key("nick")), nil);
      EXPECT_EQ(record->_dictionary->count(), 2u);
    }
  }
  KSRelease(rowKeys);
  center->removeOmniscientObserver(observer);
  KSRelease(observer);
}

// A known-key row is read in one pass only where nothing its writes run can
// change it: a generic record writing as its own class while announcements
// are suppressed. Elsewhere each entry is read when it is taken, so an edit
// a write makes to a later entry (by a class's own write, or by an observer
// told of the change) is what the record ends holding.
TEST(GenericRecord, BulkStoredWritesSeeAKnownKeyRowChangedByTheirWrites) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* name;
    bool ownWrite;    // a RowEditingRecord, else a plain record
    bool suppressed;  // else a RowEditingObserver hears the writes
    const char* age;  // what the record ends holding under "age"
  } cases[] = {
      {"plain record, quiet: nothing edits the row", false, true, "7"},
      {"own write edits the row, quiet", true, true, "8"},
      {"observer edits the row, announced", false, false, "8"},
  };
  TestDescription* description = makeDescription("Thing", {"name", "age"});
  _OVMKKDInitializer* rowKeys = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(keys({"name", "age"}));
  RowEditingObserver* observer = RowEditingObserver::class_()->alloc()->init();
  OVObserverCenter::Meta<OVObserverCenter>* center = OVObserverCenter::class_();
  center->addOmniscientObserver(observer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVGenericRecord* record =
        c.ownWrite
            ? RowEditingRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil)
            : OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil);
    record->autorelease();
    KSMutableDictionary* row = _OVMutableKnownKeyDictionary::class_()->newWithInitializer(rowKeys)->autorelease();
    row->setObject_forKey(key("Ann"), key("name"));
    row->setObject_forKey(key("7"), key("age"));
    // The observer edits the row only when announcements reach it.
    editedRow = row;
    if (c.suppressed) center->suppressObserverNotification();
    record->takeStoredValuesFromDictionary(row);
    if (c.suppressed) center->enableObserverNotification();
    editedRow = nullptr;
    EXPECT_EQ(describe(record->_dictionary->objectForKey(key("name"))), "Ann");
    EXPECT_EQ(describe(record->_dictionary->objectForKey(key("age"))), c.age);
  }
  center->removeOmniscientObserver(observer);
  KSRelease(observer);
  KSRelease(rowKeys);
}

// The bulk write keeps the write it found for the last class from one call
// to the next; a class given a write of its own after that is heard from
// the next bulk write on.
TEST(GenericRecord, BulkStoredWritesReachAWriteGivenToTheClassLater) {
  ks::AutoreleasePool pool;
  TestDescription* description = makeDescription("Thing", {"name"});
  LateWriteRecord* record =
      LateWriteRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil);
  record->autorelease();
  KSDictionary* row = KSDictionary::class_()->dictionaryWithObjectsAndKeys(key("Ann"), key("name"));
  record->takeStoredValuesFromDictionary(row);
  EXPECT_EQ(lateWrites, 0);
  class_addMethods(LateWriteRecord::class_(),
                   ks::makeMethodList({ks::method<lateStoredWrite>("takeStoredValue:forKey:")}));
  record->takeStoredValuesFromDictionary(
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(key("Bo"), key("name")));
  EXPECT_EQ(lateWrites, 1);
  EXPECT_EQ(describe(record->_dictionary->objectForKey(key("name"))), "Bo");
}

// The bulk write keeps, per entry position, where the record's key set held
// that key last time, so rows of one shape find their slots at once. Rows
// taken in turn by records whose key sets are made from the same keys in
// other orders, or that have no key set, must still be compared under
// their own keys: each record holds the row's very values under other keys
// (so a guess taken from another set's slots can meet the row's value) and
// must end holding the row all the same.
TEST(GenericRecord, BulkStoredWritesFindEachKeyInTheRecordsOwnSet) {
  ks::AutoreleasePool pool;
  KSString* k[] = {key("a"), key("b"), key("c")};
  KSString* v[] = {key("one"), key("two"), key("three")};
  auto modelled = [](KSArray* order) {
    EntityDescription* description = EntityDescription::class_()->alloc()->init()->autorelease();
    description->_entityObject = FakeEntity::class_()->alloc()->init();
    description->_entityObject->_keySet = _OVMutableKnownKeyDictionary::class_()->initializerFromKeyArray(order);
    return static_cast<OVClassDescription*>(description);
  };
  auto listOf = [&](std::initializer_list<int> at) {
    std::vector<id> list;
    for (int i : at) list.push_back(k[i]);
    return KSArray::class_()->arrayWithObjects_count(list.data(), uint32_t(list.size()));
  };
  OVClassDescription* forward = modelled(listOf({0, 1, 2}));
  OVClassDescription* backward = modelled(listOf({2, 1, 0}));
  OVClassDescription* rotated = modelled(listOf({1, 2, 0}));
  OVClassDescription* plain = makeDescription("Thing", {"a", "b", "c"});
  id rowKeys[] = {k[0], k[1], k[2]};
  id rowValues[] = {v[0], v[1], v[2]};
  KSDictionary* row = KSDictionary::class_()->dictionaryWithObjects_forKeys_count(rowValues, rowKeys, 3);
  struct Case {
    const char* name;
    OVClassDescription* description;
    int holds[3];  // the record holds v[holds[i]] under k[i] before the write
  } cases[] = {
      {"the row itself, which sets the guesses", forward, {0, 1, 2}},
      {"keys listed backwards, values under swapped keys", backward, {2, 1, 0}},
      {"keys listed rotated, values under rotated keys", rotated, {1, 2, 0}},
      {"the first order again, one value changed", forward, {0, 2, 2}},
      {"no key set", plain, {2, 0, 1}},
  };
  OVObserverCenter::Meta<OVObserverCenter>* center = OVObserverCenter::class_();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVGenericRecord* record =
        OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, c.description, nil);
    record->autorelease();
    for (int i = 0; i < 3; i++) record->_dictionary->setObject_forKey(v[c.holds[i]], k[i]);
    center->suppressObserverNotification();
    record->takeStoredValuesFromDictionary(row);
    center->enableObserverNotification();
    for (int i = 0; i < 3; i++) EXPECT_EQ(record->_dictionary->objectForKey(k[i]), v[i]) << text(k[i]);
  }
}

}  // namespace

// The record counts its own references. A fault made of it answers the
// count meanwhile and hands it back when cleared; the last release frees
// the record, which lets go of its values.
TEST(GenericRecord, CountsItsReferencesThroughAFault) {
  ks::AutoreleasePool pool;
  TestDescription* d = makeDescription("Thing", {"name"});
  KSString* value = KSString::class_()->stringWithUTF8String("Ann");
  uint32_t held = value->retainCount();
  OVGenericRecord* record = OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, d, nil);
  record->takeValue_forKey(value, key("name"));
  EXPECT_EQ(value->retainCount(), held + 1);
  record->retain();
  record->retain();
  EXPECT_EQ(record->retainCount(), 3u);
  EXPECT_EQ(record->_refCount, 2u) << "counted in the record, not the side table";

  OVFaultHandler* handler = OVFaultHandler::class_()->new_()->autorelease();
  OVFault::class_()->makeObjectIntoFault_withHandler(record, handler);
  EXPECT_EQ(record->retainCount(), 3u);
  record->retain();
  OVFault::class_()->clearFault(record);
  ASSERT_EQ(record->isa, OVGenericRecord::class_());
  EXPECT_EQ(record->retainCount(), 4u);

  for (int i = 0; i < 3; i++) record->release();
  EXPECT_EQ(record->retainCount(), 1u);
  EXPECT_EQ(value->retainCount(), held + 1);
  record->release();
  EXPECT_EQ(value->retainCount(), held);
}

// Loading ahead reads a record's row only through the class check: a
// subclass's record answers its row, while a fault made of a record, any
// other object and nil answer none, and the fault stays a fault.
TEST(GenericRecord, LoadingAheadReadsTheRowOfARecordOnly) {
  ks::AutoreleasePool pool;
  TestDescription* d = makeDescription("Thing", {"name"});
  auto make = [&](Class cls) {
    return ks::asClass<OVGenericRecord>(cls)->alloc()->initWithEditingContext_classDescription_globalID(nil, d, nil)
        ->autorelease();
  };
  OVGenericRecord* record = make(OVGenericRecord::class_());
  OVGenericRecord* subclassed = make(StoredWriteCounter::class_());
  OVGenericRecord* faulted = make(OVGenericRecord::class_());
  OVFault::class_()->makeObjectIntoFault_withHandler(faulted, OVFaultHandler::class_()->new_()->autorelease());
  struct Case {
    const char* what;
    id object;
    KSDictionary* row;
  } cases[] = {
      {"a record", record, record->_dictionary},
      {"a record of a subclass", subclassed, subclassed->_dictionary},
      {"a fault", faulted, nullptr},
      {"a string", key("name"), nullptr},
      {"nil", nil, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ov::recordRow(c.object), c.row);
    ov::prefetchValues(ov::recordRow(c.object));
  }
  EXPECT_TRUE(OVFault::class_()->isFault(faulted));
  OVFault::class_()->clearFault(faulted);
}

}  // namespace generic_record_test
