// Tests of the abstract object store (its constants, the two texts of an
// abstract operation, the defaults it does define) and of the in-memory
// store the editing-context tests build on: its faults, how it fills them,
// and the saves it records.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "in_memory_store.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol_fixtures.h"
#include "observer_fixtures.h"

namespace object_store_test {

// Defines none of the abstract operations.
struct BareStore : OVObjectStore {
  KS_CLASS_FACE(BareStore)
};

// Stands in for an editing context: a registry by global ID, the three
// lists a save reads, and its store's answers to what faults ask of it.
struct RegistryStub : KSObject {
  KS_CLASS_FACE(RegistryStub)
  OVObjectStore* _store;        // not retained
  KSMutableDictionary* _byGID;  // owned
  KSMutableArray* _inserted;    // owned
  KSMutableArray* _updated;     // owned
  KSMutableArray* _deleted;     // owned
};

namespace {

using ks::sel;
using ks::str;

id stubObjectFor(RegistryStub* self, SEL, OVGlobalID* gid) { return self->_byGID->objectForKey(gid); }
void stubRecord(RegistryStub* self, SEL, id object, OVGlobalID* gid) { self->_byGID->setObject_forKey(object, gid); }
// By identity: comparing with isEqual: would fire the faults among the objects.
id stubGlobalIDFor(RegistryStub* self, SEL, id object) {
  KSArray* keys = self->_byGID->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++)
    if (self->_byGID->objectForKey(keys->objectAtIndex(i)) == object) return keys->objectAtIndex(i);
  return nil;
}
void stubInitialize(RegistryStub* self, SEL, id object, OVGlobalID* gid, id context) {
  ks::send<void>(self->_store, sel<"initializeObject:withGlobalID:editingContext:">(), object, gid, context);
}
KSArray* stubDestinations(RegistryStub* self, SEL, OVGlobalID* gid, KSString* name, id context) {
  return ks::send<KSArray*>(self->_store, sel<"objectsForSourceGlobalID:relationshipName:editingContext:">(), gid,
                            name, context);
}
KSArray* stubInserted(RegistryStub* self, SEL) { return self->_inserted; }
KSArray* stubUpdated(RegistryStub* self, SEL) { return self->_updated; }
KSArray* stubDeleted(RegistryStub* self, SEL) { return self->_deleted; }
void stubDealloc(RegistryStub* self, SEL cmd) {
  for (id owned : {static_cast<id>(self->_byGID), static_cast<id>(self->_inserted), static_cast<id>(self->_updated),
                   static_cast<id>(self->_deleted)})
    KSRelease(owned);
  ks::sendSuper<void>(&RegistryStub::_obrt_class, self, cmd);
}

RegistryStub* makeStub() {
  RegistryStub* stub = RegistryStub::class_()->new_();
  stub->_byGID = KSMutableDictionary::class_()->new_();
  stub->_inserted = KSMutableArray::class_()->new_();
  stub->_updated = KSMutableArray::class_()->new_();
  stub->_deleted = KSMutableArray::class_()->new_();
  return stub->autorelease();
}

KSNumber* number(int value) { return KSNumber::class_()->numberWithInt(value); }

TEST(ObjectStoreConstants, HaveTheirTexts) {
  const std::pair<KSString*, const char*> constants[] = {
      {OVObjectsChangedInStoreNotification, "OVObjectsChangedInStoreNotification"},
      {OVInvalidatedAllObjectsInStoreNotification, "OVInvalidatedAllObjectsInStoreNotification"},
      {OVGlobalIDChangedNotification, "OVGlobalIDChangedNotification"},
      {OVInsertedKey, "inserted"},
      {OVUpdatedKey, "updated"},
      {OVDeletedKey, "deleted"},
      {OVInvalidatedKey, "invalidated"},
      {_OVECNotificationSelectorKey, "_OVECNotificationSelectorKey"},
  };
  for (const auto& [constant, value] : constants) EXPECT_EQ(text(constant), value);
}

struct Abstract {
  const char* selector;
  std::function<void(OVObjectStore*)> send;
};
void PrintTo(const Abstract& c, std::ostream* out) { *out << c.selector; }

class AbstractStoreOperations : public ::testing::TestWithParam<Abstract> {
 public:
  ks::AutoreleasePool pool;
};

TEST_P(AbstractStoreOperations, RaiseForTheAbstractClassAndForASubclassThatLacksThem) {
  const std::string name = GetParam().selector;
  Raised plain = raisedBy([&] { GetParam().send(OVObjectStore::class_()->new_()->autorelease()); });
  EXPECT_EQ(plain.name, "KSInvalidArgumentException");
  EXPECT_EQ(plain.reason,
            "*** -" + name +
                " cannot be sent to an abstract object of class OVObjectStore: Create a concrete instance!");
  Raised bare = raisedBy([&] { GetParam().send(BareStore::class_()->new_()->autorelease()); });
  EXPECT_EQ(bare.name, "KSInvalidArgumentException");
  EXPECT_EQ(bare.reason, "*** -" + name + " only defined for abstract class.  Define -[BareStore " + name + "]!");
}

INSTANTIATE_TEST_SUITE_P(
    ObjectStore, AbstractStoreOperations,
    ::testing::Values(
        Abstract{"faultForGlobalID:editingContext:",
                 [](OVObjectStore* s) { s->faultForGlobalID_editingContext(nil, nil); }},
        Abstract{"faultForRawRow:entityNamed:editingContext:",
                 [](OVObjectStore* s) { s->faultForRawRow_entityNamed_editingContext(nil, nil, nil); }},
        Abstract{"arrayFaultWithSourceGlobalID:relationshipName:editingContext:",
                 [](OVObjectStore* s) {
                   s->arrayFaultWithSourceGlobalID_relationshipName_editingContext(nil, nil, nil);
                 }},
        Abstract{"initializeObject:withGlobalID:editingContext:",
                 [](OVObjectStore* s) { s->initializeObject_withGlobalID_editingContext(nil, nil, nil); }},
        Abstract{"objectsForSourceGlobalID:relationshipName:editingContext:",
                 [](OVObjectStore* s) { s->objectsForSourceGlobalID_relationshipName_editingContext(nil, nil, nil); }},
        Abstract{"refaultObject:withGlobalID:editingContext:",
                 [](OVObjectStore* s) { s->refaultObject_withGlobalID_editingContext(nil, nil, nil); }},
        Abstract{"saveChangesInEditingContext:", [](OVObjectStore* s) { s->saveChangesInEditingContext(nil); }},
        Abstract{"objectsWithFetchSpecification:editingContext:",
                 [](OVObjectStore* s) { s->objectsWithFetchSpecification_editingContext(nil, nil); }},
        Abstract{"isObjectLockedWithGlobalID:editingContext:",
                 [](OVObjectStore* s) { s->isObjectLockedWithGlobalID_editingContext(nil, nil); }},
        Abstract{"lockObjectWithGlobalID:editingContext:",
                 [](OVObjectStore* s) { s->lockObjectWithGlobalID_editingContext(nil, nil); }},
        Abstract{"invalidateObjectsWithGlobalIDs:", [](OVObjectStore* s) { s->invalidateObjectsWithGlobalIDs(nil); }},
        Abstract{"invalidateAllObjects", [](OVObjectStore* s) { s->invalidateAllObjects(); }},
        // The default properties go through the abstract initializer.
        Abstract{"initializeObject:withGlobalID:editingContext:",
                 [](OVObjectStore* s) { s->propertiesForObjectWithGlobalID_editingContext(nil, nil); }}));

class InMemory : public ::testing::Test {
 public:
  ks::AutoreleasePool pool;
  InMemoryStore* store = makeInMemoryStore();
  RegistryStub* context = makeStub();
  TestDescription* people = makeDescription("Person", {"name", "age"}, {"boss"}, {"reports"});
  OVGlobalID* ann = keyGlobalID("Person", 1);
  OVGlobalID* bob = keyGlobalID("Person", 2);

  void SetUp() override {
    context->_store = store;
    storeValues(store, ann, people,
                KSDictionary::class_()->dictionaryWithObjectsAndKeys(str<"Ann">(), str<"name">(), number(40),
                                                                     str<"age">(), bob, str<"boss">()));
    storeValues(store, bob, people,
                KSDictionary::class_()->dictionaryWithObjectsAndKeys(
                    str<"Bob">(), str<"name">(), KSArray::class_()->arrayWithObject(ann), str<"reports">()));
  }
  // Objects and faults refer to each other: the cycles are broken here.
  void TearDown() override {
    KSArray* objects = context->_byGID->allValues();
    for (uint32_t i = 0, n = objects->count(); i < n; i++) {
      id object = objects->objectAtIndex(i);
      if (!OVFault::class_()->isFault(object)) ks::rootFace(object)->clearProperties();
    }
  }
  id fault(OVGlobalID* gid) {
    return ks::send<id>(store, sel<"faultForGlobalID:editingContext:">(), gid, static_cast<id>(context));
  }
  void save() { ks::send<void>(store, sel<"saveChangesInEditingContext:">(), static_cast<id>(context)); }
};

TEST_F(InMemory, PlainStoreForgetsNothingAndRaisesNothing) {
  Raised raised = raisedBy([] {
    OVObjectStore::class_()->new_()->autorelease()->editingContext_didForgetObjectWithGlobalID(nil, nil);
  });
  EXPECT_EQ(raised.name, "");
}

TEST_F(InMemory, PropertiesAreWhatTheStoresInitializerFilled) {
  KSDictionary* properties = store->propertiesForObjectWithGlobalID_editingContext(ann, nil);
  EXPECT_EQ(text(ks::as<KSString>(properties->objectForKey(str<"name">()))), "Ann");
  EXPECT_EQ(ks::as<KSNumber>(properties->objectForKey(str<"age">()))->intValue(), 40);
  EXPECT_EQ(store->_fires, 0u);
}

TEST_F(InMemory, HandsOutRegisteredFaultsFilledOnFirstUse) {
  id person = fault(ann);
  ASSERT_NE(person, nil);
  EXPECT_TRUE(OVFault::class_()->isFault(person));
  EXPECT_EQ(context->_byGID->objectForKey(ann), person);
  EXPECT_EQ(fault(ann), person);  // the registered object
  EXPECT_EQ(fault(keyGlobalID("Person", 99)), nil);

  WillChangeRecorder* recorder = newRecorder();
  ks::send<void>(person, sel<"addObserver:">(), recorder);  // observed while still a fault
  KSObject* object = ks::rootFace(person);
  EXPECT_EQ(text(ks::as<KSString>(object->valueForKey(str<"name">()))), "Ann");
  EXPECT_FALSE(OVFault::class_()->isFault(person));
  EXPECT_EQ(store->_fires, 1u);
  EXPECT_EQ(recorder->notices, 0);  // filling is no change
  EXPECT_EQ(object->classDescription(), people);

  // Relationships come back as objects of the context, themselves faults.
  id boss = object->valueForKey(str<"boss">());
  EXPECT_EQ(boss, context->_byGID->objectForKey(bob));
  EXPECT_TRUE(OVFault::class_()->isFault(boss));
  KSArray* reports = ks::as<KSArray>(ks::rootFace(boss)->valueForKey(str<"reports">()));
  ASSERT_EQ(reports->count(), 1u);
  EXPECT_EQ(reports->objectAtIndex(0), person);

  object->takeValue_forKey(str<"Anne">(), str<"name">());
  EXPECT_EQ(recorder->notices, 1);  // a change after filling reaches the observer
  OVObserverCenter::class_()->removeObserver_forObject(recorder, person);
  KSRelease(recorder);
}

TEST_F(InMemory, RecordsEachSaveAsReceived) {
  id person = fault(ann);
  id boss = fault(bob);
  StoredRecord* added = makeStoredRecord(people);
  OVGlobalID* carl = keyGlobalID("Person", 3);
  context->_byGID->setObject_forKey(added, carl);
  added->takeValue_forKey(str<"Carl">(), str<"name">());
  added->takeValue_forKey(boss, str<"boss">());
  ks::rootFace(person)->takeValue_forKey(number(41), str<"age">());
  context->_inserted->addObject(added);
  context->_updated->addObject(person);
  context->_deleted->addObject(boss);

  save();
  KSDictionary* saved = lastSave(store);
  ASSERT_NE(saved, nil);
  EXPECT_EQ(describe(saved->objectForKey(OVInsertedKey)), describe(KSArray::class_()->arrayWithObject(carl)));
  EXPECT_EQ(describe(saved->objectForKey(OVUpdatedKey)), describe(KSArray::class_()->arrayWithObject(ann)));
  EXPECT_EQ(describe(saved->objectForKey(OVDeletedKey)), describe(KSArray::class_()->arrayWithObject(bob)));
  KSDictionary* carlRow = storedValues(store, carl);
  ASSERT_NE(carlRow, nil);
  EXPECT_EQ(text(ks::as<KSString>(carlRow->objectForKey(str<"name">()))), "Carl");
  EXPECT_EQ(carlRow->objectForKey(str<"boss">()), bob);  // a relationship is kept by global ID
  EXPECT_EQ(ks::as<KSNumber>(storedValues(store, ann)->objectForKey(str<"age">()))->intValue(), 41);
  EXPECT_EQ(storedValues(store, bob), nil);
  EXPECT_EQ(describe(ks::as<KSDictionary>(saved->objectForKey(str<"values">()))->objectForKey(carl)),
            describe(carlRow));
}

TEST_F(InMemory, AFailingSaveRaisesOnceAndRecordsNothing) {
  context->_updated->addObject(fault(ann));
  failNextSave(store, KSException::class_()->exceptionWithName_reason_userInfo(str<"StoreFailure">(),
                                                                              str<"disk full">(), nil));
  Raised raised = raisedBy([&] { save(); });
  EXPECT_EQ(raised.name, "StoreFailure");
  EXPECT_EQ(raised.reason, "disk full");
  EXPECT_EQ(lastSave(store), nil);
  save();
  EXPECT_EQ(store->_saves->count(), 1u);
}

}  // namespace

KS_CLASS_DEFINITION(BareStore, OVObjectStore);
KS_REGISTER_CLASS(BareStore, {});
KS_CLASS_DEFINITION(RegistryStub, KSObject);
KS_REGISTER_CLASS(RegistryStub, {ks::method<stubObjectFor>("objectForGlobalID:"),
                                 ks::method<stubRecord>("recordObject:globalID:"),
                                 ks::method<stubGlobalIDFor>("globalIDForObject:"),
                                 ks::method<stubInitialize>("initializeObject:withGlobalID:editingContext:"),
                                 ks::method<stubDestinations>(
                                     "objectsForSourceGlobalID:relationshipName:editingContext:"),
                                 ks::method<stubInserted>("insertedObjects"),
                                 ks::method<stubUpdated>("updatedObjects"),
                                 ks::method<stubDeleted>("deletedObjects"), ks::method<stubDealloc>("dealloc")});

}  // namespace object_store_test
