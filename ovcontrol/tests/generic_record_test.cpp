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
#include "ovcontrol_fixtures.h"

namespace {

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
