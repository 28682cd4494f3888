// The desktop client's saves over the Company sample on SQLite and
// PostgreSQL: saving proxies applied through the distribution context,
// pushed and saved, and read back by a fresh editing context on a new
// connection; inserts under temporary global IDs; the optimistic check;
// and hostile saves that must leave everything as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVTemporaryGlobalID.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "ovjavaclient/tests/client_fixtures.h"
#include "ovjavaclient/tests/mapper_fixtures.h"

// Lets every call through, so that the global-ID rule alone is tested.
struct SavesTestDelegate : KSObject {
  KS_CLASS_FACE(SavesTestDelegate)
};

namespace {

using ks::sel;
using odbctest::Source;
using ovtest::call;
using ovtest::S;
using ovtest::text;

BOOL allowAll(SavesTestDelegate*, SEL, id, id, SEL, id) { return YES; }

}  // namespace

KS_CLASS_DEFINITION(SavesTestDelegate, KSObject);
KS_REGISTER_CLASS(SavesTestDelegate,
                  {ks::method<allowAll>("distributionContext:shouldAllowInvocationWithObject:selector:arguments:")});

namespace {

using ovtest::args;

bool isKind(id object, Class cls) { return object && ks::send<BOOL>(object, sel<"isKindOfClass:">(), cls); }

id null() { return OVNull::class_()->null(); }

using ovtest::reference;

ClientSavingProxy* saving(OVGlobalID* gid, id description, std::vector<id> values, KSDictionary* removed = nil,
                          KSDictionary* added = nil) {
  ClientSavingProxy* proxy = ClientSavingProxy::class_()->alloc()->init()->autorelease();
  proxy->_gid = KSRetain(gid);
  proxy->_classDescription = KSRetain(description);
  proxy->_properties = KSRetain(args(values));
  proxy->_toManyDeleted = KSRetain(removed);
  proxy->_toManyAdded = KSRetain(added);
  return proxy;
}

KSDictionary* changes(const char* key, std::vector<id> gids) {
  return KSDictionary::class_()->dictionaryWithObject_forKey(args(gids), S(key));
}

std::string raiseIn(KSArray* answers) {
  if (!answers || !answers->count()) return "<no answer>";
  KSString* raise = ks::as<ClientReturnValue>(answers->objectAtIndex(0))->_raise;
  return raise ? raise->UTF8String() : "";
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class Saves : public ovtest::DistributionContextTest {
 protected:
  // The client's copy of an object, sent in full.
  ClientCompleteProxy* fetched(OVGlobalID* gid) {
    id sent = answer(call(nil, "clientSideRequestPropertiesForGlobalID:", args({gid})));
    EXPECT_TRUE(isKind(sent, ClientCompleteProxy::class_())) << text(gid) << " came as " << text(sent);
    return isKind(sent, ClientCompleteProxy::class_()) ? static_cast<ClientCompleteProxy*>(sent) : nil;
  }
  id descriptionOf(OVGlobalID* gid) {
    ClientCompleteProxy* proxy = fetched(gid);
    return proxy ? proxy->_classDescription : nil;
  }
  // The client's save: its changes pushed, then saved, in one message.
  KSArray* pushAndSave(std::vector<id> inserted, std::vector<id> updated, std::vector<id> deleted) {
    return send({call(nil, "clientSideRequestPushInserted:updated:deleted:",
                      args({args(inserted), args(updated), args(deleted)})),
                 call(nil, "clientSideRequestSave")});
  }
  // A column of a row as a fresh editing context on a new connection reads
  // it; "<no row>" when there is none.
  std::string stored(const char* entity, const char* qualifier, const char* key) {
    OVDatabase* freshDatabase = OVDatabase::class_()->alloc()->initWithModel(model);
    OVDatabaseContext* freshStore = OVDatabaseContext::class_()->alloc()->initWithDatabase(freshDatabase);
    OVEditingContext* fresh = OVEditingContext::class_()->alloc()->initWithParentObjectStore(freshStore);
    KSArray* rows = fresh->objectsWithFetchSpecification(OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
        S(entity), OVQualifier::class_()->qualifierWithQualifierFormat_arguments(S(qualifier), nil), nil));
    std::string value = rows && rows->count() == 1
                            ? text(ks::send<id>(rows->objectAtIndex(0), sel<"valueForKey:">(), S(key)))
                            : rows && rows->count() ? "<rows>" : "<no row>";
    fresh->release();
    freshStore->_forceDisconnect();
    freshStore->release();
    freshDatabase->release();
    return value;
  }
  // The employee of a department, as the client reads it from the
  // department's relationship.
  ClientCompleteProxy* employeeOf(int department) {
    KSArray* employees = ks::as<KSArray>(answer(call(nil, "clientSideRequestObjectsForSourceGlobalID:relationshipName:",
                                                     args({departmentID(department), S("employees")}))));
    EXPECT_EQ(employees ? employees->count() : 0u, 1u) << department;
    return employees && employees->count() ? ks::as<ClientCompleteProxy>(employees->objectAtIndex(0)) : nil;
  }
  OVGlobalID* employeeID(int department) {
    ClientCompleteProxy* employee = employeeOf(department);
    return employee ? employee->_gid : nil;
  }
  std::string departmentName(int key) { return stored("Department", ("deptID = " + std::to_string(key)).c_str(), "name"); }
  // What the editing context holds changed, inserted or deleted.
  uint32_t pendingChanges() {
    ec->processRecentChanges();
    return ec->updatedObjects()->count() + ec->insertedObjects()->count() + ec->deletedObjects()->count();
  }
};

// Updates and deletions pushed and saved reach the database; a deletion
// may name the object by the reference proxy the server sent, its
// persistent number alone.
TEST_P(Saves, UpdatesAndDeletionsAreSaved) {
  id description = descriptionOf(departmentID(2));
  fetched(departmentID(3));
  fetched(departmentID(4));
  ClientReferenceProxy* sentByReference = ks::as<ClientReferenceProxy>(
      answer(call(nil, "clientSideRequestPropertiesForGlobalID:", args({departmentID(4)}))));
  ASSERT_TRUE(sentByReference);
  struct Case {
    const char* what;
    std::vector<id> updated, deleted;
    int key;
    std::string name;
  };
  const Case cases[] = {
      {"an update", {saving(departmentID(2), description, {S("Saved by client")})}, {}, 2, "Saved by client"},
      {"a deletion by a new reference", {}, {reference(departmentID(3))}, 3, "<no row>"},
      {"a deletion by the proxy the server sent", {}, {sentByReference}, 4, "<no row>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raiseIn(pushAndSave({}, c.updated, c.deleted)), "") << c.what;
    EXPECT_EQ(departmentName(c.key), c.name) << c.what;
  }
}

// An object made under a temporary global ID, changed again in a later
// message before its save, is inserted once, under the key the save gave.
TEST_P(Saves, InsertUnderATemporaryGlobalID) {
  KSArray* temporaries = ks::as<KSArray>(answer(call(nil, "clientSideRequestGetTemporaryGlobalId")));
  ASSERT_TRUE(temporaries);
  OVGlobalID* temporary = static_cast<OVGlobalID*>(temporaries->objectAtIndex(0));
  id description = answer(call(nil, "clientSideRequestClassDescriptionForName:", args({S("Department")})));
  ASSERT_TRUE(description);
  EXPECT_EQ(raiseIn(send({call(nil, "clientSideRequestPushInserted:updated:deleted:",
                               args({args({saving(temporary, description, {S("Made by client")})}),
                                     args({}), args({})}))})),
            "");
  id made = ec->objectForGlobalID(temporary);
  ASSERT_TRUE(made);
  EXPECT_EQ(raiseIn(pushAndSave({}, {saving(temporary, description, {S("Named again")})}, {})), "");
  EXPECT_EQ(ec->objectForGlobalID(temporary), nullptr);
  OVKeyGlobalID* saved = ks::as<OVKeyGlobalID>(ec->globalIDForObject(made));
  ASSERT_TRUE(saved);
  int key = ks::as<KSNumber>(saved->keyValues()[0])->intValue();
  EXPECT_EQ(departmentName(key), "Named again");
  EXPECT_EQ(stored("Department", "name = 'Named again'", "name"), "Named again");  // one row, not two
  EXPECT_EQ(stored("Department", "name = 'Made by client'", "name"), "<no row>");
}

// Attribute slots (OVNull as nil), to-ones (set only when changed) and
// to-manys (changed in place, a member never twice, an absent removal
// changing nothing), applied in memory.
TEST_P(Saves, ValuesAndRelationshipsAreApplied) {
  ClientCompleteProxy* employee = employeeOf(1);
  ASSERT_TRUE(employee);
  OVGlobalID* employee1 = employee->_gid;
  fetched(departmentID(2));
  // Attributes deptID, kind, name; to-ones country, department, photo.
  KSArray* before = employee->_properties;
  ASSERT_EQ(before->count(), 6u);
  EXPECT_EQ(raiseIn(send({call(nil, "clientSideRequestPushInserted:updated:deleted:",
                               args({args({}),
                                     args({saving(employee1, employee->_classDescription,
                                                  {before->objectAtIndex(0), before->objectAtIndex(1), null(),
                                                   before->objectAtIndex(3), departmentID(2), before->objectAtIndex(5)})}),
                                     args({})}))})),
            "");
  id record = ec->objectForGlobalID(employee1);
  EXPECT_EQ(text(ks::send<id>(record, sel<"valueForKey:">(), S("name"))), "nil");
  EXPECT_EQ(text(ec->globalIDForObject(ks::send<id>(record, sel<"valueForKey:">(), S("department")))),
            text(departmentID(2)));
  EXPECT_EQ(text(ec->globalIDForObject(ks::send<id>(record, sel<"valueForKey:">(), S("country")))),
            text(before->objectAtIndex(3)));

  // Department d holds Employee d; the other members named are the
  // employees of the departments of those numbers.
  struct Case {
    int department;
    std::vector<int> removed, added;
    std::vector<int> members;
  };
  const Case cases[] = {
      {3, {}, {8}, {3, 8}},
      {4, {}, {9, 9}, {4, 9}},  // the same member added twice is added once
      {5, {10}, {}, {5}},       // removing an absent member changes nothing
      {6, {6}, {}, {}},
      {7, {7}, {7}, {7}},
  };
  for (const Case& c : cases) {
    ClientCompleteProxy* department = fetched(departmentID(c.department));
    std::vector<id> removed, added;
    // Department d's employee is Employee d.
    std::map<int, OVGlobalID*> employees;
    employees[c.department] = employeeID(c.department);
    for (const std::vector<int>* list : {&c.removed, &c.added})
      for (int key : *list)
        if (!employees.count(key)) employees[key] = employeeID(key);
    for (int key : c.removed) removed.push_back(employees[key]);
    for (int key : c.added) added.push_back(employees[key]);
    EXPECT_EQ(raiseIn(send({call(nil, "clientSideRequestPushInserted:updated:deleted:",
                                 args({args({}),
                                       args({saving(departmentID(c.department), department->_classDescription,
                                                    {department->_properties->objectAtIndex(0)},
                                                    changes("employees", removed), changes("employees", added))}),
                                       args({})}))})),
              "")
        << c.department;
    KSArray* members = ks::send<KSArray*>(ec->objectForGlobalID(departmentID(c.department)), sel<"valueForKey:">(),
                                          S("employees"));
    std::vector<std::string> got, want;
    for (uint32_t i = 0; members && i < members->count(); i++)
      got.push_back(text(ec->globalIDForObject(members->objectAtIndex(i))));
    for (int key : c.members) want.push_back(text(employees[key]));
    EXPECT_EQ(got, want) << c.department;
  }
}

// The optimistic check: a change the client never saw is not overwritten;
// the client's own changes, saved one after another, go through.
TEST_P(Saves, StaleProxiesAreRefused) {
  id description = descriptionOf(departmentID(3));
  fetched(departmentID(4));
  fetched(departmentID(5));
  // Another user saves department 3 after the client fetched it.
  OVEditingContext* other = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc)->autorelease();
  ks::send<void>(other->faultForGlobalID_editingContext(departmentID(3), other), sel<"takeValue:forKey:">(),
                 S("Saved by another user"), S("name"));
  other->saveChanges();
  // Server code changes department 4 between the client's messages.
  ks::send<void>(ec->faultForGlobalID_editingContext(departmentID(4), ec), sel<"takeValue:forKey:">(),
                 S("Changed by the server"), S("name"));
  ec->processRecentChanges();
  ec->saveChanges();
  for (int key : {3, 4}) {
    // With a fine update and a deletion, all undone with it.
    std::string raise = raiseIn(pushAndSave(
        {}, {saving(departmentID(5), description, {S("Fine")}), saving(departmentID(key), description, {S("Stale")})},
        {reference(departmentID(5))}));
    EXPECT_EQ(raise, "ServerRaise: KSInternalInconsistencyException:Optimistic locking failure on object with globalID " +
                         text(departmentID(key)));
    EXPECT_EQ(pendingChanges(), 0u);
    EXPECT_EQ(departmentName(5), "Department 5");
  }
  EXPECT_EQ(departmentName(3), "Saved by another user");
  EXPECT_EQ(departmentName(4), "Changed by the server");
  // The session goes on; once sent in full again, the client may save.
  EXPECT_EQ(ks::as<KSArray>(answer(call(nil, "clientSideRequestGetTemporaryGlobalId")))->count(), 20u);
  ClientCompleteProxy* again = fetched(departmentID(3));
  ASSERT_TRUE(again);
  EXPECT_EQ(text(again->_properties->objectAtIndex(0)), "Saved by another user");
  for (const char* name : {"Client edit 1", "Client edit 2"}) {
    EXPECT_EQ(raiseIn(pushAndSave({}, {saving(departmentID(3), description, {S(name)})}, {})), "") << name;
    EXPECT_EQ(departmentName(3), name);
  }
}

// A call on a sent object the editing context has since forgotten
// reaches a fault for it.
TEST_P(Saves, ACallOnAForgottenObjectReachesAFault) {
  fetched(departmentID(6));
  ec->forgetObject(ec->objectForGlobalID(departmentID(6)));
  ASSERT_EQ(ec->objectForGlobalID(departmentID(6)), nullptr);
  SavesTestDelegate* delegate = SavesTestDelegate::class_()->alloc()->init()->autorelease();
  dc->setDelegate(delegate);
  EXPECT_EQ(text(answer(call(departmentID(6), "valueForKey:", args({S("name")}), true))), "Department 6");
}

// ---- Hostile saves: each refused, nothing changed, the session going on.

class HostileSaves : public Saves {
 protected:
  void SetUp() override {
    Saves::SetUp();
    delegate = SavesTestDelegate::class_()->alloc()->init();
    dc->setDelegate(delegate);
  }
  void TearDown() override {
    KSRelease(delegate);
    Saves::TearDown();
  }
  SavesTestDelegate* delegate = nullptr;
};

TEST_P(HostileSaves, AreRefusedChangingNothing) {
  ClientCompleteProxy* department2 = fetched(departmentID(2));
  ClientCompleteProxy* employee1 = employeeOf(1);
  ASSERT_TRUE(department2 && employee1);
  id departments = department2->_classDescription;
  KSArray* employee = employee1->_properties;
  KSArray* temporaries = ks::as<KSArray>(answer(call(nil, "clientSideRequestGetTemporaryGlobalId")));
  ASSERT_TRUE(temporaries);
  OVGlobalID* handedOut = static_cast<OVGlobalID*>(temporaries->objectAtIndex(0));
  OVGlobalID* otherHandedOut = static_cast<OVGlobalID*>(temporaries->objectAtIndex(1));
  OVGlobalID* madeUp = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  OVGlobalID* neverSent = departmentID(9);
  auto employeeWith = [&](id department) {
    return saving(employee1->_gid, employee1->_classDescription,
                  {employee->objectAtIndex(0), employee->objectAtIndex(1), S("Hijacked"), employee->objectAtIndex(3),
                   department, employee->objectAtIndex(5)});
  };
  const std::string forged =
      "ServerRaise: KSGenericException:Security exception: this client attempted to use the globalID ";
  struct Case {
    const char* what;
    KSArray* answers;
    std::string raise;
  };
  auto pushed = [&](std::vector<id> updated, std::vector<id> deleted) { return pushAndSave({}, updated, deleted); };
  const Case cases[] = {
      {"a reference proxy of a row never sent, deleted", pushed({}, {reference(neverSent)}), forged},
      {"a saving proxy of a row never sent", pushed({saving(neverSent, departments, {S("Hijacked")})}, {}), forged},
      {"a call on a row never sent", send({call(neverSent, "takeValue:forKey:", args({S("Hijacked"), S("name")}), true),
                                           call(nil, "clientSideRequestSave")}),
       forged},
      {"a temporary global ID never handed out", pushed({saving(madeUp, departments, {S("Hijacked")})}, {}), forged},
      {"a to-one of a row never sent", pushed({employeeWith(neverSent)}, {}), forged},
      {"an Employee under the Department description",
       pushed({saving(employee1->_gid, departments, {S("Hijacked")})}, {}),
       "ServerRaise: KSGenericException:Security exception: this client sent the class description Department for the "
       "globalID "},
      {"a new Department beside a refused proxy",
       pushed({saving(handedOut, departments, {S("Hijacked")}), saving(employee1->_gid, departments, {S("Hijacked")})},
              {}),
       "ServerRaise: KSGenericException:Security exception: this client sent the class description Department for the "
       "globalID "},
      {"a to-one naming a temporary global ID without its object", pushed({employeeWith(otherHandedOut)}, {}),
       "ServerRaise: KSInternalInconsistencyException:*** OVSavingProxy: no object for the globalID "},
      {"a to-one naming an object of another entity", pushed({employeeWith(employee1->_gid)}, {}),
       "ServerRaise: KSGenericException:Security exception: the globalID "},
      {"a to-many the client does not see",
       pushed({saving(employee1->_gid, employee1->_classDescription,
                      {employee->objectAtIndex(0), employee->objectAtIndex(1), S("Hijacked"), employee->objectAtIndex(3),
                       employee->objectAtIndex(4), employee->objectAtIndex(5)},
                      nil, changes("memberships", {}))},
              {}),
       "ServerRaise: KSInvalidArgumentException:*** OVSavingProxy: changes no client to-many relationship memberships"},
      {"a number for a name", pushed({saving(departmentID(2), departments, {KSNumber::class_()->numberWithInt(7)})}, {}),
       "ServerRaise: KSInvalidArgumentException:*** OVSavingProxy: name of Department takes a KSString, not 7"},
      {"too few property values", pushed({saving(departmentID(2), departments, {})}, {}),
       "ServerRaise: KSInvalidArgumentException:*** OVSavingProxy: 0 property values for the 1 client keys of "},
      {"a global ID in place of an object to delete", pushed({}, {departmentID(2)}),
       "ServerRaise: KSInvalidArgumentException:*** clientSideRequestPushInserted:updated:deleted: cannot delete "},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(startsWith(raiseIn(c.answers), c.raise)) << c.what << ": " << raiseIn(c.answers);
    EXPECT_EQ(pendingChanges(), 0u) << c.what;
  }
  EXPECT_EQ(departmentName(9), "Department 9");
  EXPECT_EQ(departmentName(2), "Department 2");
  EXPECT_EQ(stored("Employee", "personID = 1", "name"), "Employee 1");
  EXPECT_EQ(stored("Department", "name = 'Hijacked'", "name"), "<no row>");
  EXPECT_EQ(ec->objectForGlobalID(madeUp), nullptr);
  EXPECT_EQ(ec->objectForGlobalID(handedOut), nullptr);
  EXPECT_EQ(ks::as<KSArray>(answer(call(nil, "clientSideRequestGetTemporaryGlobalId")))->count(), 20u);
}

// A complete proxy is never read on the server: its values would bypass
// change tracking and an unknown global ID would be recorded uninserted.
TEST_P(HostileSaves, CompleteProxiesAreNotRead) {
  ClientCompleteProxy* sent = fetched(departmentID(2));
  ASSERT_TRUE(sent);
  ClientCompleteProxy* unknown = ClientCompleteProxy::class_()->alloc()->init()->autorelease();
  unknown->_gid = KSRetain(departmentID(77));
  unknown->_classDescription = KSRetain(sent->_classDescription);
  unknown->_properties = KSRetain(args({S("Forged")}));
  unknown->_toOneClassDescriptions = KSRetain(args({}));
  KSRelease(sent->_properties);
  sent->_properties = KSRetain(args({S("Forged")}));
  KSMutableArray* request = KSMutableArray::class_()->array();
  request->addObject(call(nil, "clientSideRequestPushInserted:updated:deleted:", args({args({}), args({sent, unknown}), args({})})));
  request->addObject(call(nil, "clientSideRequestSave"));
  // The session ends: its failure answer names its classes afresh.
  ovtest::ClientSide fresh;
  std::string raise = raiseIn(fresh.read(dc->responseToClientMessage(client->write(request))));
  EXPECT_TRUE(startsWith(raise, "ServerRaise: KSGenericException:the desktop client session must start again")) << raise;
  EXPECT_NE(raise.find("Decoding an OVCompleteProxy on the server is not allowed"), std::string::npos) << raise;
  EXPECT_EQ(text(ks::send<id>(ec->objectForGlobalID(departmentID(2)), sel<"valueForKey:">(), S("name"))),
            "Department 2");
  EXPECT_EQ(ec->objectForGlobalID(departmentID(77)), nullptr);
  EXPECT_EQ(pendingChanges(), 0u);
  EXPECT_EQ(departmentName(2), "Department 2");
}

INSTANTIATE_TEST_SUITE_P(ClientSaves, Saves, testing::Values(Source::SQLite, Source::PostgreSQL), odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(ClientSaves, HostileSaves, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
