// The database layer's Java classes on real SQLite and PostgreSQL databases
// through the ODBC adaptor: the Java driver (ovaccessjavatest.DatabaseDriver)
// fetches through channels, delegates, data sources and a Java subclass of
// the database context over the Company sample; the cases here count the
// statements the fetches sent and look at the runtime side of what Java
// set: the selectors the natives sent, unsigned values bit for bit, the
// class the bridge made for a Java class.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccessjava_database_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleObjects.h"
#include "trestle/tests/TrestleFixture.h"

// A database context that writes down which of the two lock questions it
// was sent: YES for the one-argument one, NO for the other.
struct OVAJLockProbeContext : OVDatabaseContext {
  KS_CLASS_FACE(OVAJLockProbeContext)
};

namespace {

using odbctest::Source;
using ovajdb::DatabaseJavaTest;

std::vector<std::string> probeSends;

BOOL probeLocked(OVAJLockProbeContext*, SEL cmd, OVGlobalID*) {
  probeSends.push_back(sel_getName(cmd));
  return YES;
}

BOOL probeLockedIn(OVAJLockProbeContext*, SEL cmd, OVGlobalID*, OVEditingContext*) {
  probeSends.push_back(sel_getName(cmd));
  return NO;
}

constexpr const char* kContextAndEditingContext =
    "(Lbrisen/amberlin/ovaccess/OVDatabaseContext;Lbrisen/amberlin/ovcontrol/OVEditingContext;)Ljava/lang/String;";
constexpr const char* kDatabaseAndContext =
    "(Lbrisen/amberlin/ovaccess/OVDatabase;Lbrisen/amberlin/ovaccess/OVDatabaseContext;)Ljava/lang/String;";

// A channel Java makes: two selects of the departments (one read to its
// end, one cancelled after a row) and a select of the customers that the
// channel's Java delegate refuses, which sends nothing.
using Channel = DatabaseJavaTest;

TEST_P(Channel, AJavaChannelFetchesUntilNullAndItsDelegateRefusesASelect) {
  expectPasses(call("runChannel", kContextAndEditingContext, {object(dbc), object(ec)}));
  EXPECT_EQ(selects("Department"), 2u);
  EXPECT_EQ(selects("Customer"), 0u) << "the refused select was sent";
  EXPECT_EQ(dbc->registeredChannels()->count(), 0u) << "the driver's channel stayed registered";
}

// The context's Java delegate answers the first fetch of the employees
// (no statement), lets the second go on (one select); a delegate without
// the messages lets the fetch of the customers go on.
using Delegate = DatabaseJavaTest;

TEST_P(Delegate, AnAnsweredFetchSendsNoStatementAndTheOthersGoOn) {
  expectPasses(call("runContextDelegate", kContextAndEditingContext, {object(dbc), object(ec)}));
  EXPECT_EQ(selects("Employee"), 1u);
  EXPECT_EQ(selects("Customer"), 1u);
  EXPECT_EQ(selects(), 2u);
  EXPECT_EQ(dbc->delegate(), nil);
}

// recordSnapshotForGlobalID on the database and on the context, each to
// its own receiver: the context records only inside a transaction, into
// its own layer.
using Snapshots = DatabaseJavaTest;

TEST_P(Snapshots, EachReceiverRecordsItsOwn) {
  expectPasses(call("runDatabaseSnapshots", kDatabaseAndContext, {object(database), object(dbc)}));
  dbc->_beginTransaction();
  expectPasses(call("runContextSnapshots", kDatabaseAndContext, {object(database), object(dbc)}));
  OVKeyGlobalID* second = gid("Department", 2);
  EXPECT_NE(dbc->localSnapshotForGlobalID(second), nil);
  EXPECT_EQ(database->snapshotForGlobalID(second), nil);
  dbc->_rollbackTransaction();
  EXPECT_EQ(dbc->localSnapshotForGlobalID(second), nil);
  EXPECT_EQ(selects(), 0u);
}

// The context's own methods: locks, ownership, the update strategy as an
// int bit for bit; the two lock natives send two selectors; a Java
// subclass's overrides of the overloaded names answer the runtime's sends.
using ContextMethods = DatabaseJavaTest;

TEST_P(ContextMethods, LocksOwnershipAndTheUpdateStrategy) {
  OVUpdateStrategy before = dbc->updateStrategy();
  expectPasses(call("runContextMethods", kContextAndEditingContext, {object(dbc), object(ec)}));
  EXPECT_EQ(dbc->updateStrategy(), before);
  callVoid("setUpdateStrategy", "(Lbrisen/amberlin/ovaccess/OVDatabaseContext;I)V", {object(dbc), number(-2)});
  EXPECT_EQ(dbc->updateStrategy(), 0xFFFFFFFEu);
  dbc->setUpdateStrategy(before);
}

TEST_P(ContextMethods, TheTwoLockNativesSendTheirOwnSelectors) {
  auto* probe = KSAutorelease(OVAJLockProbeContext::class_()->alloc()->initWithDatabase(database));
  probeSends.clear();
  EXPECT_EQ(call("lockAnswers", kContextAndEditingContext, {object(probe), object(ec)}), "true,false");
  EXPECT_EQ(probeSends, (std::vector<std::string>{"isObjectLockedWithGlobalID:",
                                                  "isObjectLockedWithGlobalID:editingContext:"}));
}

TEST_P(ContextMethods, AJavaSubclassOverridesTheOverloadedNames) {
  expectPasses(call("runOverrides", "(Lbrisen/amberlin/ovaccess/OVDatabase;)Ljava/lang/String;", {object(database)}));
}

// The data source's two constructors and its qualifying, with the Company
// model in the default model group (where the data source finds it).
class DataSource : public DatabaseJavaTest {
 protected:
  void SetUp() override {
    DatabaseJavaTest::SetUp();
    saved = OVModelGroup::class_()->defaultGroup()->retain();
    OVModelGroup* group = KSAutorelease(OVModelGroup::class_()->alloc()->init());
    group->addModel(model);
    OVModelGroup::class_()->setDefaultGroup(group);
  }
  void TearDown() override {
    OVModelGroup::class_()->setDefaultGroup(saved);
    KSRelease(saved);
    DatabaseJavaTest::TearDown();
  }
  OVModelGroup* saved = nullptr;
};

TEST_P(DataSource, BothConstructorsAndQualifyingByARelationship) {
  expectPasses(call("runDataSources", kContextAndEditingContext, {object(dbc), object(ec)}));
  // The employees twice (all, then one department's), the departments once:
  // the data source switched off sent nothing.
  EXPECT_EQ(selects("Employee"), 2u);
  EXPECT_EQ(selects("Department"), 1u);
  std::vector<std::string> sent = selectStatements();
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent.back().find("DEPT_ID"), std::string::npos) << sent.back();
}

// A database operation and the fault handlers; generations cross as ints
// bit for bit both ways.
using Operations = DatabaseJavaTest;

TEST_P(Operations, OperatorsRowsAndFaultHandlers) {
  expectPasses(call("runOperationsAndHandlers", kContextAndEditingContext, {object(dbc), object(ec)}));
}

TEST_P(Operations, GenerationsCrossAsTheirBits) {
  OVKeyGlobalID* key = gid("Department", 1);
  OVAccessFaultHandler* handlers[3];
  for (OVAccessFaultHandler*& handler : handlers)
    handler = KSAutorelease(
        OVAccessFaultHandler::class_()->alloc()->initWithGlobalID_databaseContext_editingContext(key, dbc, ec));
  handlers[1]->linkAfter_usingGeneration(handlers[0], 0x80000000u);
  EXPECT_EQ(callInt("generationOf", "(Lbrisen/amberlin/ovaccess/OVAccessGenericFaultHandler;)I", {object(handlers[1])}),
            INT32_MIN);
  callVoid("link",
           "(Lbrisen/amberlin/ovaccess/OVAccessGenericFaultHandler;Lbrisen/amberlin/ovaccess/"
           "OVAccessGenericFaultHandler;I)V",
           {object(handlers[2]), object(handlers[1]), number(-3)});
  EXPECT_EQ(handlers[2]->generation(), 0xFFFFFFFDu);
  EXPECT_EQ(handlers[1]->_next, handlers[2]);
  EXPECT_EQ(handlers[2]->_prev, handlers[1]);
}

// A Java class without a runtime class: the bridge makes one, a generated
// subclass of OVDatabaseContext, and that is the class registered. No
// database is needed, and no earlier case of the process may have made the
// class.
class DatabaseClass : public trestletest::BridgeTest {};

TEST_F(DatabaseClass, AContextClassWithoutARuntimeClassGetsTheBridgesClass) {
  ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/ovaccess/OVDatabase"), nullptr);
  jclass fresh = JAVAFindClass(env, "ovaccessjavatest/FreshContext");
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(KSJavaClassToObrtClass(fresh, NO), nullptr) << "the class has a runtime class already";
  Class before = OVDatabaseContext::class_()->contextClassToRegister();
  jclass cls = JAVAFindClass(env, "ovaccessjavatest/DatabaseDriver");
  ASSERT_NE(cls, nullptr);
  auto answer = static_cast<jstring>(
      env->CallStaticObjectMethod(cls, env->GetStaticMethodID(cls, "registerFreshContext", "()Ljava/lang/String;")));
  ASSERT_FALSE(env->ExceptionCheck());
  ASSERT_NE(answer, nullptr);
  const char* chars = env->GetStringUTFChars(answer, nullptr);
  std::string text(chars);
  env->ReleaseStringUTFChars(answer, chars);
  EXPECT_EQ(text, "1 passed, 0 failed");
  Class registered = OVDatabaseContext::class_()->contextClassToRegister();
  Class made = KSJavaClassToObrtClass(fresh, NO);
  ASSERT_NE(made, nullptr) << "the bridge made no class";
  EXPECT_EQ(registered, made);
  EXPECT_TRUE(env->IsSameObject(KSObrtClassToJavaClass(registered), fresh));
  EXPECT_EQ(class_getSuperclass(registered), OVDatabaseContext::class_());
  OVDatabaseContext::class_()->setContextClassToRegister(before);
}

const auto kSources = testing::Values(Source::SQLite, Source::PostgreSQL);
INSTANTIATE_TEST_SUITE_P(Database, Channel, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Database, Delegate, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Database, Snapshots, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Database, ContextMethods, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Database, DataSource, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Database, Operations, kSources, odbctest::sourceName);

}  // namespace

KS_CLASS_DEFINITION(OVAJLockProbeContext, OVDatabaseContext);
KS_REGISTER_CLASS(OVAJLockProbeContext,
                  {ks::method<probeLocked>("isObjectLockedWithGlobalID:"),
                   ks::method<probeLockedIn>("isObjectLockedWithGlobalID:editingContext:")},
                  {}, {});
