// Access faults and their failures on real SQLite and PostgreSQL databases
// through the ODBC adaptor: class questions answered with and without the
// row, missing rows the delegate takes, to-many faults that cannot be
// filled, shallow copies and archives of unfired faults, root-entity faults
// filled by a sub-entity's row, custom queries over a hierarchy, faults
// touched while the only channel fetches, and lock failures the delegate
// drops.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channel_supplier.h"
#include "fault_fixtures.h"
#include "fault_test_coder.h"
#include "fetch_fixtures.h"
#include "real_database_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVKeyGlobalID.h"

namespace database_fetch_odbc_faults_test {

// A database context delegate that answers _raise to
// databaseContext:shouldRaiseExceptionForLockFailure: and keeps the last
// failure it was shown.
struct RealDatabaseLockDelegate : KSObject {
  KS_CLASS_FACE(RealDatabaseLockDelegate)
  BOOL _raise;
  KSException* _failure;  // retained
};

namespace {

BOOL shouldRaiseLockFailure(RealDatabaseLockDelegate* self, SEL, id, KSException* failure) {
  KSRetain(failure);
  KSRelease(self->_failure);
  self->_failure = failure;
  return self->_raise;
}

void lockDelegateDealloc(RealDatabaseLockDelegate* self, SEL _cmd) {
  KSRelease(self->_failure);
  ks::sendSuper<void>(&RealDatabaseLockDelegate::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(RealDatabaseLockDelegate, KSObject);
KS_REGISTER_CLASS(RealDatabaseLockDelegate,
                  {ks::method<shouldRaiseLockFailure>("databaseContext:shouldRaiseExceptionForLockFailure:"),
                   ks::method<lockDelegateDealloc>("dealloc")},
                  {},
                  {ks::ivar<&RealDatabaseLockDelegate::_raise>("_raise"),
                   ks::ivar<&RealDatabaseLockDelegate::_failure>("_failure")});

namespace {

using realdb::RealDatabaseTest;
using odbctest::Source;
using Strings = std::vector<std::string>;
using ks::sel;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

bool isFault(id object) { return OVFault::class_()->isFault(object); }

std::string nameOf(id object) { return describe(ks::rootFace(object)->storedValueForKey(s("name"))); }

std::string entityOf(id object) { return text(ks::rootFace(object)->entityName()); }

// The names of the objects in their order, joined by commas.
std::string names(KSArray* objects) {
  std::string joined;
  for (uint32_t i = 0, n = objects->count(); i < n; i++) joined += (i ? "," : "") + nameOf(objects->objectAtIndex(i));
  return joined;
}

class RealDatabaseFaultTest : public RealDatabaseTest {
 protected:
  // The "select <entity>[ lock]" lines of the statements sent.
  Strings selectLines() {
    Strings lines;
    for (const std::string& line : statements())
      if (line.rfind("select ", 0) == 0) lines.push_back(line);
    return lines;
  }

  // The fault of the abstract Person for key: its global ID is not final.
  id personFault(long long key) {
    OVGlobalID* open = model->entityNamed(s("Person"))->globalIDForRow_isFinal(
        KSDictionary::class_()->dictionaryWithObject_forKey(KSNumber::class_()->numberWithLongLong(key),
                                                            s("personID")),
        NO);
    return ec->faultForGlobalID_editingContext(open, ec);
  }
};

using AccessFaultsOnRealDatabases = RealDatabaseFaultTest;

// A fault of a final global ID answers class questions from its class;
// a fault of the abstract Person answers only what every class answers
// without its row, and fetches the row for anything else, becoming the
// row's entity.
TEST_P(AccessFaultsOnRealDatabases, ClassQuestions) {
  struct Case {
    const char* label;
    bool root;  // a Person fault, else a Department fault
    Class asked;
    bool answer;
    bool fires;
  };
  const Case cases[] = {
      {"final, its own class", false, OVGenericRecord::class_(), true, false},
      {"final, another class", false, KSString::class_(), false, false},
      {"root entity, the root class", true, KSObject::class_(), true, false},
      {"root entity, another class", true, KSString::class_(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    clearStatements();
    id fault = c.root ? personFault(3) : object("Department", 7);
    ASSERT_TRUE(isFault(fault));
    EXPECT_EQ(bool(ks::rootFace(fault)->isKindOfClass(c.asked)), c.answer);
    EXPECT_EQ(isFault(fault), !c.fires);
    if (!c.fires) {
      EXPECT_EQ(statements(), Strings{});
      continue;
    }
    // The abstract entity's fetch selects each concrete sub-entity.
    EXPECT_EQ(selectLines(), (Strings{"select Customer", "select Employee"}));
    EXPECT_EQ(entityOf(fault), "Employee");
    EXPECT_EQ(nameOf(fault), "Employee 3");
  }
}

// A row deleted through the other connection: the fault is cleared either
// way; the delegate's YES keeps the empty object without a raise, its NO
// lets the not-available message through.
TEST_P(AccessFaultsOnRealDatabases, MissingRowAndTheDelegate) {
  auto* delegate = FaultTestFailureDelegate::class_()->alloc()->init()->autorelease();
  delegate->_fetchFaults = YES;
  dbc->setDelegate(delegate);
  struct Case {
    long long key;
    BOOL takes;
  };
  for (Case c : {Case{7, YES}, Case{8, NO}}) {
    SCOPED_TRACE(c.takes ? "taken" : "refused");
    clearStatements();
    delegate->_takeFailures = c.takes;
    delegate->_asked = 0;
    id dept = object("Department", c.key);
    execute("DELETE FROM \"DEPARTMENT\" WHERE \"DEPT_ID\" = " + std::to_string(c.key));
    Raised raised = raisedBy([&] { ks::rootFace(dept)->storedValueForKey(s("name")); });
    EXPECT_EQ(raised.name, c.takes ? "" : "KSObjectNotAvailableException");
    EXPECT_FALSE(isFault(dept));
    EXPECT_EQ(nameOf(dept), "nil");
    EXPECT_EQ(ec->objectForGlobalID(gid("Department", c.key)), dept);
    EXPECT_EQ(delegate->_asked, 2u);  // the fetch, then the failure
    EXPECT_EQ(selects("Department"), 1u);
  }
}

// A to-many fault whose source row is gone, or whose relationship the
// model does not know, raises its message when it fires and stays a fault.
TEST_P(AccessFaultsOnRealDatabases, ToManyFaultsThatCannotFill) {
  struct Case {
    const char* label;
    long long source;
    const char* relationship;
    const char* name;
    std::string reason;
  };
  const Case cases[] = {
      {"source row deleted", 9, "employees", "KSObjectNotAvailableException",
       "_fireFault:: Failed to fetch the object with gid " + describe(gid("Department", 9)) +
           ".  This likely indicates a referential integrity problem with your database -- a row referenced by a "
           "foreign key is missing from the database."},
      {"relationship unknown to the model", 2, "staff", "KSInternalInconsistencyException",
       "Unable to fetch the relationship staff for GlobalID " + describe(gid("Department", 2)) +
           ". the relationship is not availaible in the model."},
  };
  execute("DELETE FROM \"DEPARTMENT\" WHERE \"DEPT_ID\" = 9");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KSArray* fault =
        dbc->arrayFaultWithSourceGlobalID_relationshipName_editingContext(gid("Department", c.source), s(c.relationship), ec);
    Raised raised = raisedBy([&] { fault->count(); });
    EXPECT_EQ(raised.name, c.name);
    EXPECT_EQ(raised.reason, c.reason);
    EXPECT_TRUE(isFault(fault));
  }
  EXPECT_EQ(selects("Employee"), 0u);
}

// shallowCopy of an unfired to-many fault answers an unfired copy; firing
// the copy fetches the employees once and fills both with the same objects.
TEST_P(AccessFaultsOnRealDatabases, ShallowCopyOfAnUnfiredToManyFault) {
  id dept = fetch(ec, fetchOf("Department", "deptID = 2"))->objectAtIndex(0);
  auto* employees = ks::as<KSArray>(ks::rootFace(dept)->storedValueForKey(s("employees")));
  ASSERT_TRUE(isFault(employees));
  KSArray* copy = ks::as<KSArray>(ks::send<id>(employees, sel<"shallowCopy">()))->autorelease();
  ASSERT_NE(static_cast<id>(copy), static_cast<id>(employees));
  EXPECT_TRUE(isFault(copy));
  EXPECT_EQ(selects("Employee"), 0u);

  ASSERT_EQ(copy->count(), 1u);
  EXPECT_FALSE(isFault(employees));
  EXPECT_EQ(selects("Employee"), 1u);
  EXPECT_EQ(names(copy), "Employee 2");
  EXPECT_EQ(copy->objectAtIndex(0), employees->objectAtIndex(0));
  EXPECT_EQ(copy->objectAtIndex(0), ec->objectForGlobalID(gid("Employee", 2)));
}

// Under context-relative encoding an unfired fault archives as its handler
// without SQL, and reading the handler back answers the editing context's
// fault for the same global ID, which then fires against the database.
TEST_P(AccessFaultsOnRealDatabases, ArchivedHandlersReadBackAsTheirFaults) {
  OVEditingContext::class_()->setUsesContextRelativeEncoding(YES);
  struct Reset {
    ~Reset() { OVEditingContext::class_()->setUsesContextRelativeEncoding(NO); }
  } reset;
  FaultTestCoder* coder = FaultTestCoder::class_()->alloc()->init()->autorelease();

  id dept = object("Department", 6);
  auto* handler = ks::as<OVAccessFaultHandler>(OVFault::class_()->handlerForFault(dept));
  EXPECT_EQ(ks::rootFace(dept)->replacementObjectForArchiver(nil), handler);
  FaultTestCoder::reset();
  handler->encodeWithCoder(coder);
  id read = ks::rootFace(OVAccessFaultHandler::class_()->alloc())->initWithCoder(coder);
  EXPECT_EQ(read, dept);
  KSRelease(read);
  EXPECT_TRUE(isFault(dept));

  KSArray* employees =
      dbc->arrayFaultWithSourceGlobalID_relationshipName_editingContext(gid("Department", 6), s("employees"), ec);
  auto* arrayHandler = OVFault::class_()->handlerForFault(employees);
  EXPECT_EQ(ks::rootFace(employees)->replacementObjectForArchiver(nil), arrayHandler);
  FaultTestCoder::reset();
  arrayHandler->encodeWithCoder(coder);
  auto* readArray = ks::as<KSArray>(ks::rootFace(OVAccessArrayFaultHandler::class_()->alloc())->initWithCoder(coder));
  ASSERT_TRUE(isFault(readArray));
  auto* readHandler = ks::as<OVAccessArrayFaultHandler>(OVFault::class_()->handlerForFault(readArray));
  EXPECT_TRUE(ks::rootFace(readHandler->sourceGlobalID())->isEqual(gid("Department", 6)));
  EXPECT_EQ(text(readHandler->relationshipName()), "employees");
  EXPECT_EQ(readHandler->editingContext(), ec);
  EXPECT_TRUE(isFault(employees));
  EXPECT_EQ(statements(), Strings{});

  EXPECT_EQ(nameOf(dept), "Department 6");
  EXPECT_EQ(names(readArray), "Employee 6");
  KSRelease(readArray);
  EXPECT_EQ(selects("Department"), 1u);
  EXPECT_EQ(selects("Employee"), 1u);
}

using FaultFetchesOnRealDatabases = RealDatabaseFaultTest;

// A Person fault whose row is an Employee's is filled in place by the deep
// fetch: the same object, now an Employee with the row's values, holding
// the references it had plus the answered array's.
TEST_P(FaultFetchesOnRealDatabases, RootEntityFaultBecomesAnEmployee) {
  id somebody = personFault(4);
  ASSERT_TRUE(isFault(somebody));
  ks::rootFace(somebody)->retain();
  uint32_t references = ks::rootFace(somebody)->retainCount();
  KSArray* people = fetch(ec, fetchOf("Person", "personID = 4"));
  ASSERT_EQ(people->count(), 1u);
  EXPECT_EQ(people->objectAtIndex(0), somebody);
  EXPECT_FALSE(isFault(somebody));
  EXPECT_EQ(entityOf(somebody), "Employee");
  EXPECT_EQ(nameOf(somebody), "Employee 4");
  EXPECT_EQ(ks::rootFace(somebody)->retainCount(), references + 1);
  EXPECT_EQ(ec->objectForGlobalID(gid("Employee", 4)), somebody);
  ks::rootFace(somebody)->release();
}

// A custom query on the abstract Person with a deep fetch is one statement,
// sent as written, instead of one select per sub-entity.
TEST_P(FaultFetchesOnRealDatabases, CustomQueryOnAHierarchyIsOneStatement) {
  const std::string query =
      "SELECT \"COUNTRY_CODE\", \"NAME\", \"PERSON_ID\" FROM \"PERSON\" WHERE \"PERSON_ID\" IN (2, 11) "
      "ORDER BY \"PERSON_ID\"";
  OVFetchSpecification* custom = fetchOf("Person");
  ASSERT_TRUE(custom->isDeep());
  custom->setHints(KSDictionary::class_()->dictionaryWithObject_forKey(s(query.c_str()),
                                                                      s("OVCustomQueryExpressionHintKey")));
  KSArray* people = fetch(ec, custom);
  EXPECT_EQ(statements(), Strings{"evaluate " + query});
  EXPECT_EQ(names(people), "Employee 2,Customer 11");
}

// A fault touched while the only channel is in the middle of a fetch cannot
// fire: the fetch raises the no-channel message naming the notification.
// An observer of that notification that adds a channel lets the fault fire
// on the new channel in the middle of the fetch.
TEST_P(FaultFetchesOnRealDatabases, FaultTouchedWhileTheOnlyChannelFetches) {
  id employee = fetch(ec, fetchOf("Employee", "personID = 5"))->objectAtIndex(0);
  id dept = ks::rootFace(employee)->storedValueForKey(s("department"));
  ASSERT_TRUE(isFault(dept));
  clearStatements();
  recorder->_touchOnRow = dept;
  Raised raised = raisedBy([&] { fetchAll("Customer"); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  const std::string expected =
      "A fault was fired while another fetch was in progress and no other channels were available to process the "
      "fault.  Either make sure not to touch faults while fetching, or register more channels with the "
      "OVDatabaseContext (perhaps in response to the OVDatabaseChannelNeededNotification). Original Exception: ";
  EXPECT_EQ(raised.reason.substr(0, expected.size()), expected);
  EXPECT_TRUE(isFault(dept));
  EXPECT_FALSE(dbc->hasBusyChannels());
  EXPECT_EQ(selectLines(), Strings{"select Customer"});

  auto* supplier = ChannelSupplier::class_()->alloc()->init()->autorelease();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(supplier, sel<"supplyChannel:">(), OVDatabaseChannelNeededNotification,
                                           dbc);
  clearStatements();
  recorder->_touchOnRow = dept;
  KSArray* customers = nullptr;
  raised = raisedBy([&] { customers = fetchAll("Customer"); });
  center->removeObserver(supplier);
  ASSERT_EQ(raised.name, "") << raised.reason;
  EXPECT_EQ(customers->count(), 2u);
  EXPECT_EQ(selectLines(), (Strings{"select Customer", "select Department"}));
  EXPECT_EQ(dbc->registeredChannels()->count(), 2u);
  EXPECT_FALSE(isFault(dept));
  EXPECT_EQ(nameOf(dept), "Department 5");
}

using LockFailuresOnRealDatabases = RealDatabaseTest;

// A lock that fails reaches the caller when the delegate answers YES and is
// dropped when it answers NO; either way the row is not recorded as locked
// and the snapshot stays. A row changed since its snapshot fails on both
// databases. A row another connection holds is a PostgreSQL case alone:
// SQLite has no row locks, its locking select carries no lock clause, so
// no other connection can hold a single row against it.
TEST_P(LockFailuresOnRealDatabases, TheDelegateDropsOrRaisesTheFailure) {
  const bool postgres = source() == Source::PostgreSQL;
  const char* holdRow = "SELECT \"NAME\" FROM \"PERSON\" WHERE \"PERSON_ID\" = 2 FOR UPDATE";
  if (postgres) {
    // New sessions, the adaptor's among them, give up on a held row soon.
    execute("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET lock_timeout = 300', current_database()); END $$");
  }
  struct Case {
    const char* label;
    bool postgresOnly;
    long long key;
    std::function<void()> hinder, release;
    const char* name;
    const char* inReason;
    bool answered;  // the database answered the locking select
  };
  const Case cases[] = {
      {"row changed since its snapshot", false, 1,
       [&] { execute("UPDATE \"PERSON\" SET \"NAME\" = 'Renamed' WHERE \"PERSON_ID\" = 1"); }, [] {},
       "KSInternalInconsistencyException", "attempt to lock object that has out of date snapshot", true},
      {"row held by another connection", true, 2,
       [&] {
         execute("BEGIN");
         execute(holdRow);
       },
       [&] { execute("ROLLBACK"); }, "OVGeneralAdaptorException", "lock timeout", false},
  };
  auto* delegate = RealDatabaseLockDelegate::class_()->alloc()->init()->autorelease();
  dbc->setDelegate(delegate);
  for (const Case& c : cases) {
    if (c.postgresOnly && !postgres) continue;
    fetch(ec, fetchOf("Employee", ("personID = " + std::to_string(c.key)).c_str()));
    OVKeyGlobalID* row = gid("Employee", c.key);
    const std::string name = "Employee " + std::to_string(c.key);
    c.hinder();
    for (BOOL raises : {YES, NO}) {
      SCOPED_TRACE(std::string(c.label) + (raises ? ", raised" : ", dropped"));
      delegate->_raise = raises;
      KSRelease(delegate->_failure);
      delegate->_failure = nullptr;
      clearStatements();
      Raised raised = raisedBy([&] { dbc->lockObjectWithGlobalID_editingContext(row, ec); });
      ASSERT_NE(delegate->_failure, nullptr) << raised.name << ": " << raised.reason;
      EXPECT_EQ(text(delegate->_failure->name()), c.name);
      EXPECT_NE(text(delegate->_failure->reason()).find(c.inReason), std::string::npos)
          << text(delegate->_failure->reason());
      EXPECT_EQ(raised.name, raises ? c.name : "");
      // The recorder hears of statements the database answered.
      Strings sent = selectStatements();
      ASSERT_EQ(sent.size(), c.answered ? 1u : 0u);
      if (c.answered) {
        EXPECT_EQ(sent[0].find(" FOR UPDATE") != std::string::npos, postgres) << sent[0];
      }
      EXPECT_FALSE(dbc->isObjectLockedWithGlobalID(row));
      EXPECT_EQ(valueOf(database->snapshotForGlobalID(row), "name"), name);
      dbc->rollbackTransaction();
    }
    c.release();
  }
  if (!postgres) return;
  // Once the other connection lets go, the same row locks.
  dbc->lockObjectWithGlobalID_editingContext(gid("Employee", 2), ec);
  EXPECT_TRUE(dbc->isObjectLockedWithGlobalID(gid("Employee", 2)));
  EXPECT_THROW(execute("SELECT \"NAME\" FROM \"PERSON\" WHERE \"PERSON_ID\" = 2 FOR UPDATE NOWAIT"), std::exception);
}

const auto kSources = testing::Values(Source::SQLite, Source::PostgreSQL);
INSTANTIATE_TEST_SUITE_P(Sources, AccessFaultsOnRealDatabases, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, FaultFetchesOnRealDatabases, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, LockFailuresOnRealDatabases, kSources, odbctest::sourceName);

}  // namespace

}  // namespace database_fetch_odbc_faults_test
