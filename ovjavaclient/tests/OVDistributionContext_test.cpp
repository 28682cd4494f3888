// The distribution context answering client messages over the Company
// sample on SQLite and PostgreSQL: requests and answers, method names and
// targets, temporary global IDs, failures undone, objects in full and by
// reference, the permission rules, prefetching, boxing and named fetches.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSObject.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVTemporaryGlobalID.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "ovjavaclient/tests/client_fixtures.h"
#include "ovjavaclient/tests/coder_fixtures.h"
#include "ovjavaclient/tests/mapper_fixtures.h"

// The invocation target of the tests: the calls a page would offer.
struct DistributionTestTarget : KSObject {
  KS_CLASS_FACE(DistributionTestTarget)
  int _calls;
  OVEditingContext* _ec;  // not retained
};
// A delegate whose answers the test sets; it answers only the fetch and
// the object-selector-arguments operations.
struct DistributionTestDelegate : KSObject {
  KS_CLASS_FACE(DistributionTestDelegate)
  BOOL _allowFetch;
  BOOL _allowCalls;
};

namespace {

using ks::sel;
using odbctest::Source;
using ovtest::call;
using ovtest::S;
using ovtest::text;

unsigned short seven(DistributionTestTarget* self, SEL) {
  self->_calls++;
  return 7;
}
void nothing(DistributionTestTarget* self, SEL) { self->_calls++; }
id echo(DistributionTestTarget* self, SEL, id value) {
  self->_calls++;
  return value;
}
void takeIntDouble(DistributionTestTarget* self, SEL, int, double) { self->_calls++; }
KSString* name(DistributionTestTarget*, SEL) { return S("target"); }
// Server code a page offers: renames a department in memory.
void renameDepartment(DistributionTestTarget* self, SEL, OVGlobalID* gid, KSString* name) {
  id department = self->_ec->faultForGlobalID_editingContext(gid, self->_ec);
  ks::send<void>(department, sel<"takeValue:forKey:">(), name, S("name"));
}
// No wire name: a reply holding it cannot be written.
id itself(DistributionTestTarget* self, SEL) { return self; }

BOOL allowFetch(DistributionTestDelegate* self, SEL, id, id) { return self->_allowFetch; }
BOOL allowCall(DistributionTestDelegate* self, SEL, id, id, SEL, id) { return self->_allowCalls; }

}  // namespace

KS_CLASS_DEFINITION(DistributionTestTarget, KSObject);
KS_REGISTER_CLASS(DistributionTestTarget,
                  {ks::method<seven>("clientSideRequestSeven"), ks::method<nothing>("clientSideRequestNothing"),
                   ks::method<echo>("clientSideRequestEcho:"), ks::method<takeIntDouble>("takeInt:double:"),
                   ks::method<name>("targetName"), ks::method<itself>("clientSideRequestItself"),
                   ks::method<renameDepartment>("clientSideRequestRename:to:")});
KS_CLASS_DEFINITION(DistributionTestDelegate, KSObject);
KS_REGISTER_CLASS(DistributionTestDelegate,
                  {ks::method<allowFetch>("distributionContext:shouldFetchObjectsWithFetchSpecification:"),
                   ks::method<allowCall>("distributionContext:shouldAllowInvocationWithObject:selector:arguments:")});

namespace {

using ovtest::args;

using ovtest::reference;

ClientReturnValue* at(KSArray* answers, uint32_t i) { return ks::as<ClientReturnValue>(answers->objectAtIndex(i)); }

std::string classOf(id object) { return object ? class_getName(object->isa) : "nil"; }

class Messages : public ovtest::DistributionContextTest {
 protected:
  void SetUp() override {
    DistributionContextTest::SetUp();
    target = DistributionTestTarget::class_()->alloc()->init();
    target->_ec = ec;
    dc->setInvocationTarget(target);
  }
  void TearDown() override {
    KSRelease(target);
    DistributionContextTest::TearDown();
  }
  OVFetchSpecification* fetchOf(const char* entity) {
    return OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S(entity), nil, nil);
  }
  DistributionTestTarget* target = nullptr;
};

TEST_P(Messages, RequestsAndAnswers) {
  EXPECT_EQ(send({})->count(), 0u);
  KSArray* two = send({call(S(""), "clientSideRequestSeven"), call(S(""), "clientSideRequestEcho", args({S("b")}))});
  ASSERT_EQ(two->count(), 2u);
  EXPECT_EQ(text(at(two, 0)->_result), "7");
  EXPECT_EQ(text(at(two, 1)->_result), "b");
}

// Method names and the targets they reach.
TEST_P(Messages, MethodNamesAndTargets) {
  // One argument: the colon is completed.
  id department = answer(call(nil, "clientSideRequestPropertiesForGlobalID", args({departmentID(1)})));
  EXPECT_EQ(classOf(department), "ClientCompleteProxy");
  // None: no colon needed.
  KSArray* saved = send({call(nil, "clientSideRequestSave")});
  EXPECT_EQ(text(at(saved, 0)->_raise), "nil");
  EXPECT_EQ(text(at(saved, 0)->_result), "nil");
  // nil reaches the context, the empty path the invocation target.
  EXPECT_EQ(raiseOf(call(nil, "clientSideRequestSeven")).find("selector not recognized") != std::string::npos, true);
  EXPECT_EQ(text(answer(call(S(""), "clientSideRequestSeven"))), "7");
  EXPECT_EQ(target->_calls, 1);
}

TEST_P(Messages, ReturnTypesAreBoxed) {
  ClientReturnValue* sevenAnswer = at(send({call(S(""), "clientSideRequestSeven")}), 0);
  ASSERT_TRUE(ks::send<BOOL>(sevenAnswer->_result, sel<"isKindOfClass:">(), KSNumber::class_()));
  EXPECT_EQ(ks::as<KSNumber>(sevenAnswer->_result)->intValue(), 7);
  ClientReturnValue* none = at(send({call(S(""), "clientSideRequestNothing")}), 0);
  EXPECT_EQ(none->_result, nullptr);
  EXPECT_EQ(none->_raise, nullptr);
}

TEST_P(Messages, TwentyDistinctTemporaryGlobalIDs) {
  KSArray* gids = ks::as<KSArray>(answer(call(nil, "clientSideRequestGetTemporaryGlobalId")));
  ASSERT_TRUE(gids);
  ASSERT_EQ(gids->count(), 20u);
  std::set<std::string> distinct;
  for (uint32_t i = 0; i < 20; i++) {
    EXPECT_EQ(classOf(gids->objectAtIndex(i)), "OVTemporaryGlobalID");
    distinct.insert(text(gids->objectAtIndex(i)));
  }
  EXPECT_EQ(distinct.size(), 20u);
}

// A failing second call takes back the first one's change: one answer.
TEST_P(Messages, FailingCallUndoesTheMessage) {
  answer(call(nil, "clientSideRequestPropertiesForGlobalID:", args({departmentID(2)})));
  KSArray* answers = send({call(nil, "clientSideRequestPushInserted:updated:deleted:",
                                args({KSArray::class_()->array(), KSArray::class_()->array(),
                                      KSArray::class_()->arrayWithObject(reference(departmentID(2)))})),
                           call(S(""), "noSuchMethod")});
  ASSERT_EQ(answers->count(), 1u);
  EXPECT_EQ(text(at(answers, 0)->_result), "nil");
  EXPECT_EQ(text(at(answers, 0)->_raise).rfind("ServerRaise: KSInvalidArgumentException:", 0), 0u)
      << text(at(answers, 0)->_raise);
  ec->processRecentChanges();
  EXPECT_EQ(ec->deletedObjects()->count(), 0u);
}

// In full, then by reference, then in full after the server changed it.
TEST_P(Messages, ObjectsGoInFullThenByReference) {
  ClientInvocation* fetchOne = call(nil, "clientSideRequestPropertiesForGlobalID:", args({departmentID(3)}));
  EXPECT_EQ(classOf(answer(fetchOne)), "ClientCompleteProxy");
  EXPECT_EQ(classOf(answer(fetchOne)), "ClientReferenceProxy");
  id department = ec->faultForGlobalID_editingContext(departmentID(3), ec);
  ks::send<void>(department, sel<"takeValue:forKey:">(), S("Renamed"), S("name"));
  ec->processRecentChanges();
  ClientCompleteProxy* again = ks::as<ClientCompleteProxy>(answer(fetchOne));
  ASSERT_EQ(classOf(again), "ClientCompleteProxy");
  EXPECT_EQ(text(again->_properties->objectAtIndex(0)), "Renamed");
}

TEST_P(Messages, RefusedCallsAndPathsSayWhy) {
  struct Case {
    ClientInvocation* invocation;
    std::string raise;
  };
  const Case cases[] = {
      {call(S(""), "targetName"),
       "ServerRaise: KSGenericException:Security exception: this client attempted to execute the method targetName on "
       "the object "},
      {call(S("editingContext"), "clientSideRequestSave"),
       "ServerRaise: KSGenericException:Security exception: this client attempted to follow the keypath "
       "editingContext. This keypath is not an authorized one."},
  };
  for (const Case& c : cases) EXPECT_EQ(raiseOf(c.invocation).substr(0, c.raise.size()), c.raise);
}

TEST_P(Messages, LockingFetchNeedsTheDelegate) {
  OVFetchSpecification* locking = fetchOf("Department");
  locking->setLocksObjects(YES);
  std::string refused = raiseOf(call(nil, "clientSideRequestObjectsForFetchSpecification:", args({locking})));
  EXPECT_EQ(refused.rfind("ServerRaise: KSInternalInconsistencyException:The fetchSpecification ", 0), 0u) << refused;
  EXPECT_NE(refused.find("the security needs to be relaxed"), std::string::npos);
  DistributionTestDelegate* delegate = DistributionTestDelegate::class_()->alloc()->init()->autorelease();
  delegate->_allowFetch = YES;
  dc->setDelegate(delegate);
  KSArray* fetched = ks::as<KSArray>(answer(call(nil, "clientSideRequestObjectsForFetchSpecification:", args({locking}))));
  EXPECT_EQ(fetched ? fetched->count() : 0u, 10u);
  delegate->_allowFetch = NO;
  EXPECT_NE(raiseOf(call(nil, "clientSideRequestObjectsForFetchSpecification:", args({locking})))
                .find("was not allowed to execute on the server."),
            std::string::npos);
}

TEST_P(Messages, PrefetchingKeyPaths) {
  OVFetchSpecification* spec = fetchOf("Employee");
  spec->setPrefetchingRelationshipKeyPaths(args({S("department.employees"), S("country")}));
  KSDictionary* result = ks::as<KSDictionary>(answer(call(nil, "clientSideRequestObjectsForFetchSpecification:", args({spec}))));
  ASSERT_TRUE(result);
  std::set<std::string> keys;
  KSArray* all = result->allKeys();
  for (uint32_t i = 0; i < all->count(); i++) keys.insert(text(all->objectAtIndex(i)));
  EXPECT_EQ(keys, (std::set<std::string>{"_OVF_Result", "country", "department", "department.employees"}));
}

TEST_P(Messages, FetchSpecificationWithBindingsIsRefused) {
  OVEntity* department = model->entityNamed(S("Department"));
  OVFetchSpecification* named = fetchOf("Department");
  named->setQualifier(OVQualifier::class_()->qualifierWithQualifierFormat_arguments(S("name = $name"), nil));
  department->addFetchSpecification_withName(named, S("byName"));
  EXPECT_EQ(raiseOf(call(nil, "clientSideRequestFetchSpecificationByName:entity:", args({S("byName"), S("Department")}))),
            "ServerRaise: KSInternalInconsistencyException:OVQualifiers with binding variables are not supported in "
            "Java clients. The fetch specification byName in entity Department contains bindings.");
}

// Looked up by entity name, or by client class name through the models of
// the editing context's root store (a coordinator with a model group).
TEST_P(Messages, ClassDescriptionLookUps) {
  model->entityNamed(S("Project"))->_setInternalInfo(
      KSDictionary::class_()->dictionaryWithObject_forKey(S("client.Venture"), S("_javaClientClassName")));
  OVModelGroup* group = OVModelGroup::class_()->alloc()->init()->autorelease();
  group->addModel(model);
  OVObjectStoreCoordinator* coordinator = OVObjectStoreCoordinator::class_()->alloc()->init()->autorelease();
  coordinator->setModelGroup(group);
  OVEditingContext* overCoordinator =
      OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator)->autorelease();
  KSRelease(dc);
  dc = OVDistributionContext::class_()->alloc()->initWithEditingContext(overCoordinator);
  struct Case {
    const char* method;
    const char* name;
    const char* entity;  // nullptr: no description
  };
  const Case cases[] = {
      {"clientSideRequestClassDescriptionForName:", "Department", "Department"},
      {"clientSideRequestClassDescriptionForName:", "NoSuchEntity", nullptr},
      {"clientSideRequestClassDescriptionNeededForClass:", "client.Venture", "Project"},
      {"clientSideRequestClassDescriptionNeededForClass:", "OVGenericRecord", "Assignment"},
      {"clientSideRequestClassDescriptionNeededForClass:", "client.Nothing", nullptr},
  };
  for (const Case& c : cases) {
    id description = answer(call(nil, c.method, args({S(c.name)})));
    if (!c.entity) {
      EXPECT_EQ(description, nullptr) << c.name;
      continue;
    }
    ASSERT_EQ(classOf(description), "ClientClassDescription") << c.name;
    EXPECT_EQ(text(ks::as<ClientClassDescription>(description)->_entityName), c.entity) << c.name;
  }
}

// ---- Hostile messages.

using Attacks = Messages;

std::string securityPath(const char* path) {
  return std::string("ServerRaise: KSGenericException:Security exception: this client attempted to follow the keypath ") +
         path + ". This keypath is not an authorized one.";
}

// Client text that would run key-value coding must name, step by step,
// relationships the client sees.
TEST_P(Attacks, PathsOutsideTheClientsRelationshipsAreRefused) {
  OVEntity* employee = model->entityNamed(S("Employee"));
  employee->_setInternalInfo(KSDictionary::class_()->dictionaryWithObject_forKey(
      args({S("name"), S("department")}), S("_clientClassPropertyNames")));
  const char* refusedPrefetches[] = {"editingContext", "classDescription.entity", "country", "name",
                                     "department.editingContext"};
  for (const char* path : refusedPrefetches) {
    OVFetchSpecification* spec = fetchOf("Employee");
    spec->setPrefetchingRelationshipKeyPaths(args({S(path)}));
    EXPECT_EQ(raiseOf(call(nil, "clientSideRequestObjectsForFetchSpecification:", args({spec}))), securityPath(path));
  }
  OVFetchSpecification* allowed = fetchOf("Employee");
  allowed->setPrefetchingRelationshipKeyPaths(args({S("department.employees")}));
  EXPECT_TRUE(ks::as<KSDictionary>(answer(call(nil, "clientSideRequestObjectsForFetchSpecification:", args({allowed})))));
  const char* refusedNames[] = {"editingContext", "classDescription", "name", "employees.name"};
  for (const char* name : refusedNames)
    EXPECT_EQ(raiseOf(call(nil, "clientSideRequestObjectsForSourceGlobalID:relationshipName:",
                           args({departmentID(5), S(name)}))),
              securityPath(name));
  KSArray* employees = ks::as<KSArray>(answer(
      call(nil, "clientSideRequestObjectsForSourceGlobalID:relationshipName:", args({departmentID(5), S("employees")}))));
  EXPECT_EQ(employees ? employees->count() : 0u, 1u);
}

// A reply that fails while written gives out nothing: the next reply
// names its classes and sends its objects in full again.
TEST_P(Attacks, AFailedReplyWithdrawsWhatItGaveOut) {
  ClientInvocation* department = call(nil, "clientSideRequestPropertiesForGlobalID:", args({departmentID(4)}));
  KSArray* failed = send({department, call(S(""), "clientSideRequestItself")});
  ASSERT_EQ(failed->count(), 1u);
  EXPECT_EQ(text(at(failed, 0)->_raise).rfind("ServerRaise: KSInternalInconsistencyException:no OVClassMapper name for "
                                              "DistributionTestTarget", 0),
            0u);
  ClientCompleteProxy* proxy = ks::as<ClientCompleteProxy>(answer(department));
  ASSERT_EQ(classOf(proxy), "ClientCompleteProxy");
  EXPECT_EQ(text(proxy->_gid), text(departmentID(4)));
  ASSERT_EQ(classOf(proxy->_classDescription), "ClientClassDescription");
  EXPECT_EQ(text(ks::as<ClientClassDescription>(proxy->_classDescription)->_entityName), "Department");
  EXPECT_EQ(text(proxy->_properties->objectAtIndex(0)), "Department 4");
  EXPECT_EQ(classOf(answer(department)), "ClientReferenceProxy");
}

// A body that cannot be read ends the session: it and every later
// message are refused, with nothing performed.
TEST_P(Attacks, AnUnreadableBodyEndsTheSession) {
  std::string wire = "brisen.client.keelson.Array";
  char length[9];
  snprintf(length, sizeof length, "%08X", unsigned(wire.size()));
  KSData* broken = ovtest::dataOfHex("00000001FFFF" + std::string(length) + ovtest::hexOf(wire.data(), wire.size()));
  KSData* valid = client->write(args({call(S(""), "clientSideRequestSeven")}));
  for (KSData* body : {broken, valid}) {
    ovtest::ClientSide fresh;
    KSArray* answers = fresh.read(dc->responseToClientMessage(body));
    ASSERT_EQ(answers ? answers->count() : 0u, 1u);
    EXPECT_EQ(text(at(answers, 0)->_raise)
                  .rfind("ServerRaise: KSGenericException:the desktop client session must start again", 0),
              0u)
        << text(at(answers, 0)->_raise);
  }
  EXPECT_EQ(target->_calls, 0);
}

// What a save wrote stays written: a later failure in the same message
// undoes only what came after the save, so memory keeps what the
// database holds and no later save writes the old values back.
TEST_P(Attacks, AFailureAfterASaveKeepsTheSavedChanges) {
  KSArray* answers = send({call(S(""), "clientSideRequestRename:to:", args({departmentID(7), S("Saved")})),
                           call(nil, "clientSideRequestSave"),
                           call(S(""), "clientSideRequestRename:to:", args({departmentID(7), S("Unsaved")})),
                           call(S(""), "noSuchMethod")});
  ASSERT_EQ(answers->count(), 1u);
  EXPECT_NE(text(at(answers, 0)->_raise), "nil");
  id department = ec->faultForGlobalID_editingContext(departmentID(7), ec);
  EXPECT_EQ(text(ks::send<id>(department, sel<"valueForKey:">(), S("name"))), "Saved");
  ec->processRecentChanges();
  EXPECT_EQ(ec->updatedObjects()->count(), 0u);
}

// Arguments must fit the signature: its count, and numbers for scalars.
TEST_P(Attacks, ArgumentsMustFitTheSignature) {
  DistributionTestDelegate* delegate = DistributionTestDelegate::class_()->alloc()->init()->autorelease();
  delegate->_allowCalls = YES;
  dc->setDelegate(delegate);
  const std::pair<KSArray*, const char*> refused[] = {
      {args({S("x"), OVNull::class_()->null()}),
       "ServerRaise: KSInvalidArgumentException:*** takeInt:double:: argument 1 of type i cannot take x"},
      {args({KSNumber::class_()->numberWithInt(3), OVNull::class_()->null()}),
       "ServerRaise: KSInvalidArgumentException:*** takeInt:double:: argument 2 of type d cannot take"},
      {args({KSNumber::class_()->numberWithInt(3)}),
       "ServerRaise: KSInvalidArgumentException:*** takeInt:double: takes 2 arguments, 1 given"},
  };
  for (auto [arguments, raise] : refused)
    EXPECT_EQ(raiseOf(call(S(""), "takeInt:double:", arguments)).substr(0, strlen(raise)), raise);
  EXPECT_EQ(target->_calls, 0);
  answer(call(S(""), "takeInt:double:", args({KSNumber::class_()->numberWithInt(3), KSNumber::class_()->numberWithDouble(2.5)})));
  EXPECT_EQ(target->_calls, 1);
}

TEST_P(Attacks, HintsNeedTheDelegate) {
  OVFetchSpecification* spec = fetchOf("Department");
  spec->setHints(KSDictionary::class_()->dictionaryWithObject_forKey(S("DROP_ALL"), S("OVStoredProcedureNameHintKey")));
  EXPECT_NE(raiseOf(call(nil, "clientSideRequestObjectsForFetchSpecification:", args({spec})))
                .find("the security needs to be relaxed"),
            std::string::npos);
}

// Global-ID changes from any editing context are queued only for global
// IDs this context sent; a failed message drops what it queued, no more.
TEST_P(Attacks, NotificationsQueuedAreTheSessionsOwn) {
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  id keys[1] = {KSNumber::class_()->numberWithInt(99)};
  OVGlobalID* saved = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(S("Department"), keys, 1, nullptr);
  OVGlobalID* unsent = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  center->postNotificationName_object_userInfo(OVGlobalIDChangedNotification, nil,
                                               KSDictionary::class_()->dictionaryWithObject_forKey(saved, unsent));
  KSArray* none = ks::as<KSArray>(answer(call(nil, "clientSideRequestGetNotifications")));
  EXPECT_EQ(none ? none->count() : 99u, 0u);
  KSArray* temporaries = ks::as<KSArray>(answer(call(nil, "clientSideRequestGetTemporaryGlobalId")));
  ASSERT_TRUE(temporaries);
  // The client's copy is equal to the server's: the dictionary is keyed by it.
  center->postNotificationName_object_userInfo(
      OVGlobalIDChangedNotification, nil, KSDictionary::class_()->dictionaryWithObject_forKey(saved, temporaries->objectAtIndex(0)));
  // A failing message that changed an object queues and then drops its own.
  answer(call(nil, "clientSideRequestPropertiesForGlobalID:", args({departmentID(6)})));
  dc->setDelegate(nil);
  send({call(nil, "clientSideRequestPushInserted:updated:deleted:",
             args({KSArray::class_()->array(), KSArray::class_()->array(),
                   KSArray::class_()->arrayWithObject(reference(departmentID(6)))})),
        call(S(""), "noSuchMethod")});
  KSArray* queued = ks::as<KSArray>(answer(call(nil, "clientSideRequestGetNotifications")));
  ASSERT_TRUE(queued);
  // The change queued before the message stays; the failed message's own
  // change notice is gone.
  ASSERT_EQ(queued->count(), 1u);
  EXPECT_EQ(text(ks::send<KSString*>(queued->objectAtIndex(0), sel<"name">())), text(OVGlobalIDChangedNotification));
}

INSTANTIATE_TEST_SUITE_P(DistributionContext, Attacks, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

INSTANTIATE_TEST_SUITE_P(DistributionContext, Messages, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
