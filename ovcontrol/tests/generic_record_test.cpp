// Tests of the generic record: it refuses a nil description with its exact
// text, accepts and reads any key, treats nil and the null object as no
// value, announces every write, and builds its user-presentable text unless
// a value of that name is stored.
#include <gtest/gtest.h>

#include <cstdio>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "class_description_fixtures.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "ovcontrol_fixtures.h"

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

namespace {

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

}  // namespace

KS_CLASS_DEFINITION(FakeEntity, KSObject);
KS_REGISTER_CLASS(FakeEntity, {ks::method<dictionaryForProperties>("_dictionaryForProperties"),
                               ks::method<entityDealloc>("dealloc")});
KS_CLASS_DEFINITION(EntityDescription, TestDescription);
KS_REGISTER_CLASS(EntityDescription,
                  {ks::method<entity>("entity"), ks::method<entityDescriptionDealloc>("dealloc")});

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

}  // namespace
