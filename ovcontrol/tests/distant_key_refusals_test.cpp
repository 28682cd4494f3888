// A peer may not reach an exported object's keys through the categories
// this library gives every object, array and dictionary: each selector
// that reads or writes keys behind the object's interface is sent, as a
// peer writing its own messages would send it, through a real connection
// of one process to a vended object whose instance variable would show a
// write; every one is refused and nothing is written or run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSTypeQualifiers.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol_fixtures.h"
#include "runtime/obrt.h"
#include "runtime/obrt_encoding.h"

namespace distant_key_refusals_test {

// The vended object: one variable that key-value coding writes directly,
// a count of the messages it answered itself, and an array of records it
// hands out by reference, as the array the collection rows are sent to.
struct DKRecord : KSObject {
  KS_CLASS_FACE(DKRecord)
  id name;
  int answered;
  KSMutableArray* members;
};

namespace {

using ks::sel;

id recordName(DKRecord* self, SEL) {
  self->answered++;
  return self->name;
}
ks::Byref<KSMutableArray*> members(DKRecord* self, SEL) { return {self->members}; }
void deallocRecord(DKRecord* self, SEL) {
  KSRelease(self->name);
  KSRelease(self->members);
  ks::sendSuper<void>(&DKRecord::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(DKRecord, KSObject);
KS_REGISTER_CLASS(DKRecord,
                  {ks::method<recordName>("recordName"), ks::method<members>("members"),
                   ks::method<deallocRecord>("dealloc")},
                  {},
                  {ks::ivar<&DKRecord::name>("name")});

namespace {

// The signature a peer would use: the category method's own, found on the
// object class or else on the mutable array class (then the selector goes
// to the array the record hands out).
KSMethodSignature* signatureOf(SEL selector, bool* ofArrays) {
  Class sides[] = {KSObject::class_(), KSMutableArray::class_()};
  for (Class cls : sides) {
    *ofArrays = cls != sides[0];
    if (obrt_method* method = class_getInstanceMethod(cls, selector))
      return KSMethodSignature::class_()->signatureWithObrtTypes(method->method_types);
  }
  return nil;
}

class DistantKeyRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    record = DKRecord::class_()->alloc()->init();
    record->name = ks::str<"kept">()->retain();
    member = DKRecord::class_()->alloc()->init()->autorelease();
    member->name = ks::str<"kept">()->retain();
    record->members = KSMutableArray::class_()->alloc()->init();
    record->members->addObject(member);
    server = KSConnection::class_()->alloc()->init();
    server->setRootObject(record);
    client = KSConnection::class_()->connectionWithReceivePort_sendPort(KSPort::class_()->port(), server->receivePort());
    client->retain();
    root = client->rootProxy();
    vendedMembers = ks::send<id>(root, sel<"members">());
  }
  void TearDown() override {
    client->invalidate();
    server->invalidate();
    client->release();
    server->release();
    record->release();
  }

  // Sends selector to the vended record, or to its members for an array's
  // selector, with the signature its category gives it: the first object
  // argument a dictionary that would set a record's name, the second the
  // key "name", anything else zero.
  Raised send(const char* name) {
    SEL selector = sel_registerName(name);
    bool ofArrays = false;
    KSMethodSignature* signature = signatureOf(selector, &ofArrays);
    if (!signature) return Raised{"no signature", name};
    id target = ofArrays ? vendedMembers : root;
    KSInvocation* invocation = KSInvocation::class_()->invocationWithMethodSignature(signature);
    invocation->setSelector(selector);
    id planted = KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"planted">(), ks::str<"name">());
    id key = ks::str<"name">();
    int objects = 0;
    for (uint32_t i = 2; i < signature->numberOfArguments(); i++) {
      if (ks::typeCode(signature->getArgumentTypeAtIndex(i)) == '@') {
        id value = objects++ == 0 ? planted : key;
        invocation->setArgument_atIndex(&value, int32_t(i));
      } else {
        const char zero[16] = {};
        invocation->setArgument_atIndex(zero, int32_t(i));
      }
    }
    invocation->setTarget(target);
    return raisedBy([&] { ks::send<void>(target, sel<"forwardInvocation:">(), invocation); });
  }

  ks::AutoreleasePool pool;
  DKRecord* record = nullptr;
  DKRecord* member = nullptr;
  KSConnection* server = nullptr;
  KSConnection* client = nullptr;
  id root = nil;
  id vendedMembers = nil;
};

TEST_F(DistantKeyRefusals, EveryOperationOnKeysIsRefused) {
  const char* const refused[] = {
      // Key-value coding and key paths.
      "valueForKey:", "storedValueForKey:", "takeValue:forKey:", "takeStoredValue:forKey:", "valueForKeyPath:",
      "takeValue:forKeyPath:", "valuesForKeys:", "takeValuesFromDictionary:", "takeStoredValuesFromDictionary:",
      "handleQueryWithUnboundKey:", "handleTakeValue:forUnboundKey:", "unableToSetNilForKey:",
      "_ovkvcGetBindingForKey:useStoredAccessor:", "_ovkvcSetBindingForKey:useStoredAccessor:", "flushKeyBindings",
      // (flushClassKeyBindings and flushAllKeyBindings are the class's:
      // a class travels by name, so no peer holds a proxy to send them to.)
      // Validation.
      "validateValue:forKey:", "validateTakeValue:forKeyPath:", "validateForSave", "validateForInsert",
      "validateForUpdate", "validateForDelete",
      // Relationships.
      "addObject:toBothSidesOfRelationshipWithKey:", "removeObject:fromBothSidesOfRelationshipWithKey:",
      "_setObject:forBothSidesOfRelationshipWithKey:", "addObject:toPropertyWithKey:",
      "removeObject:fromPropertyWithKey:",
      // Snapshots.
      "snapshot", "updateFromSnapshot:", "clearProperties", "changesFromSnapshot:", "reapplyChangesFromDictionary:",
      "_mergeValue:forKey:", "ovDescription",
      // The class description's work on the object.
      "awakeFromInsertionInEditingContext:", "awakeFromFetchInEditingContext:", "propagateDeleteWithEditingContext:",
      "initWithEditingContext:classDescription:globalID:", "userPresentableDescription",
      // Collections reading their members' keys.
      "computeMinForKey:", "computeMaxForKey:", "computeCountForKey:", "computeAvgForKey:", "computeSumForKey:",
      "sortedArrayUsingKeyOrderArray:", "sortUsingKeyOrderArray:", "filteredArrayUsingQualifier:",
      // The property-list archiving hooks.
      "_plistRepresentation", "_initWithPlist:", "_awakeFromPlist:",
  };
  ASSERT_TRUE(ks::send<BOOL>(vendedMembers, sel<"isProxy">())) << "the members travel by reference";
  uint32_t held = record->retainCount();
  for (const char* name : refused) {
    Raised r = send(name);
    EXPECT_EQ(r.name, "KSInvalidArgumentException") << name << ": " << r.reason;
    EXPECT_EQ(r.reason, "*** a peer may not read or write keys of an object") << name;
    EXPECT_STREQ(ks::as<KSString>(record->name)->cString(), "kept") << "written by " << name;
    EXPECT_STREQ(ks::as<KSString>(member->name)->cString(), "kept") << "written by " << name;
  }
  EXPECT_EQ(record->members->count(), 1u);
  EXPECT_EQ(record->retainCount(), held);
  EXPECT_EQ(record->answered, 0);
  EXPECT_EQ(member->answered, 0);
  // The connection goes on serving what the record offers.
  EXPECT_STREQ(ks::as<KSString>(ks::send<id>(root, sel<"recordName">()))->cString(), "kept");
  EXPECT_EQ(record->answered, 1);
}

}  // namespace

}  // namespace distant_key_refusals_test
