// Prefetching and batch fetching on real SQLite and PostgreSQL databases
// through the ODBC adaptor: key paths followed with one select per
// relationship and level, many-to-many through the rows between, to-many
// faults firing in batches, and sources beyond what one statement may name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fault_fixtures.h"
#include "real_database_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace database_prefetch_odbc_test {

// An editing context and a coordinator that count the destinations they
// are asked for, then answer as their classes do.
struct PrefetchTestContext : OVEditingContext {
  KS_CLASS_FACE(PrefetchTestContext)
};
struct PrefetchTestCoordinator : OVObjectStoreCoordinator {
  KS_CLASS_FACE(PrefetchTestCoordinator)
};
struct PrefetchTestDatabaseContext : OVDatabaseContext {
  KS_CLASS_FACE(PrefetchTestDatabaseContext)
};

namespace {

uint32_t destinationsAsked = 0;

KSArray* contextDestinations(PrefetchTestContext* self, SEL cmd, OVGlobalID* gid, KSString* name,
                             OVEditingContext* ec) {
  destinationsAsked++;
  return ks::sendSuper<KSArray*>(&PrefetchTestContext::_obrt_class, self, cmd, gid, name, ec);
}
KSArray* storeDestinations(PrefetchTestDatabaseContext* self, SEL cmd, OVGlobalID* gid, KSString* name,
                           OVEditingContext* ec) {
  destinationsAsked++;
  return ks::sendSuper<KSArray*>(&PrefetchTestDatabaseContext::_obrt_class, self, cmd, gid, name, ec);
}
KSArray* coordinatorDestinations(PrefetchTestCoordinator* self, SEL cmd, OVGlobalID* gid, KSString* name,
                                 OVEditingContext* ec) {
  destinationsAsked++;
  return ks::sendSuper<KSArray*>(&PrefetchTestCoordinator::_obrt_class, self, cmd, gid, name, ec);
}

using realdb::RealDatabaseTest;
using odbctest::Source;
using Strings = std::vector<std::string>;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

KSArray* paths(std::initializer_list<const char*> list) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (const char* path : list) array->addObject(s(path));
  return array;
}

bool isFault(id object) { return OVFault::class_()->isFault(object); }

id valueFor(id object, const char* key) { return ks::rootFace(object)->storedValueForKey(s(key)); }

// The names of the objects, sorted, joined by commas; firing nothing
// itself (the objects must be filled).
std::string names(KSArray* objects) {
  Strings found;
  for (uint32_t i = 0, n = objects->count(); i < n; i++)
    found.push_back(text(ks::as<KSString>(valueFor(objects->objectAtIndex(i), "name"))));
  std::sort(found.begin(), found.end());
  std::string joined;
  for (const std::string& name : found) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

class PrefetchOnRealDatabases : public RealDatabaseTest {
 protected:
  // Sets the to-many batch size of Department.employees for the test.
  void batchEmployees(uint32_t size) {
    OVRelationship* employees =
        model->entityNamed(s("Department"))->relationshipNamed(s("employees"));
    saved_ = employees->numberOfToManyFaultsToBatchFetch();
    employees->setNumberOfToManyFaultsToBatchFetch(size);
    relationship_ = employees;
  }
  void TearDown() override {
    if (relationship_) relationship_->setNumberOfToManyFaultsToBatchFetch(saved_);
    RealDatabaseTest::TearDown();
  }
  // Departments from..to with one employee each (person ID 1000 + the
  // department's), made on the database alone.
  void addDepartments(int from, int to) {
    std::string range = "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(to) + ") ";
    execute(range + "INSERT INTO \"DEPARTMENT\" (\"DEPT_ID\", \"NAME\") SELECT i, 'Department ' || i FROM n");
    execute(range +
            "INSERT INTO \"PERSON\" (\"PERSON_ID\", \"KIND\", \"NAME\", \"COUNTRY_CODE\", \"DEPT_ID\") "
            "SELECT 1000 + i, 'E', 'Employee ' || (1000 + i), NULL, i FROM n");
  }
  uint32_t registeredEmployees(int upTo) {
    uint32_t count = 0;
    for (int key = 1; key <= upTo; key++)
      if (ec->objectForGlobalID(gid("Employee", key))) count++;
    return count;
  }

 private:
  OVRelationship* relationship_ = nullptr;
  uint32_t saved_ = 0;
};

// Employees with their departments and the departments' employees: one
// select per level, and touching everything afterwards sends nothing.
TEST_P(PrefetchOnRealDatabases, KeyPathsOneSelectPerLevel) {
  OVFetchSpecification* fetch = fetchOf("Employee", "personID < 4");
  fetch->setPrefetchingRelationshipKeyPaths(paths({"department.employees", "department"}));
  KSArray* employees = RealDatabaseTest::fetch(ec, fetch);
  ASSERT_EQ(employees->count(), 3u);
  Strings selected;
  for (const std::string& line : statements())
    if (line.rfind("select ", 0) == 0) selected.push_back(line);
  EXPECT_EQ(selected, (Strings{"select Employee", "select Department", "select Employee"}));
  clearStatements();
  for (uint32_t i = 0; i < employees->count(); i++) {
    id department = valueFor(employees->objectAtIndex(i), "department");
    EXPECT_FALSE(isFault(department));
    auto* staff = ks::as<KSArray>(valueFor(department, "employees"));
    EXPECT_FALSE(isFault(staff));
    EXPECT_EQ(names(staff), "Employee " + std::to_string(i + 1));
  }
  EXPECT_EQ(selects(), 0u);
}

// Many-to-many: the projects and the rows between, two selects; an
// employee without projects gets an empty array, not a fault.
TEST_P(PrefetchOnRealDatabases, ManyToManyTwoSelects) {
  OVFetchSpecification* fetch = fetchOf("Employee", "personID < 4");
  fetch->setPrefetchingRelationshipKeyPaths(paths({"projects"}));
  KSArray* employees = RealDatabaseTest::fetch(ec, fetch);
  ASSERT_EQ(employees->count(), 3u);
  EXPECT_EQ(selects("Project"), 1u);
  EXPECT_EQ(selects("ProjectMember"), 1u);
  EXPECT_EQ(selects(), 3u);
  clearStatements();
  const char* expected[] = {"Project 1", "Project 1,Project 2", ""};
  for (long long key = 1; key <= 3; key++) {
    auto* projects = ks::as<KSArray>(valueFor(ec->objectForGlobalID(gid("Employee", key)), "projects"));
    EXPECT_FALSE(isFault(projects)) << key;
    EXPECT_EQ(names(projects), expected[key - 1]) << key;
  }
  EXPECT_EQ(selects(), 0u);
}

// What prefetches nothing: a path naming no relationship (logged; the
// fetch still answers its objects) and a deep fetch of the abstract Person.
TEST_P(PrefetchOnRealDatabases, NothingToPrefetch) {
  struct Case {
    const char* entity;
    const char* path;
    uint32_t objects;
    uint32_t selects;
  };
  const Case cases[] = {{"Department", "nothing.employees", 10, 1}, {"Person", "department", 12, 2}};
  for (const Case& c : cases) {
    clearStatements();
    OVFetchSpecification* fetch = fetchOf(c.entity);
    fetch->setPrefetchingRelationshipKeyPaths(paths({c.path}));
    EXPECT_EQ(RealDatabaseTest::fetch(ec, fetch)->count(), c.objects) << c.entity;
    EXPECT_EQ(selects(), c.selects) << c.entity;
  }
}

// A fetch without a qualifier prefetches for all its objects; a department
// without employees gets an empty array.
TEST_P(PrefetchOnRealDatabases, SourceWithoutDestinations) {
  execute("INSERT INTO \"DEPARTMENT\" (\"DEPT_ID\", \"NAME\") VALUES (11, 'Department 11')");
  OVFetchSpecification* fetch = fetchOf("Department");
  fetch->setPrefetchingRelationshipKeyPaths(paths({"employees"}));
  EXPECT_EQ(RealDatabaseTest::fetch(ec, fetch)->count(), 11u);
  EXPECT_EQ(selects(), 2u);
  EXPECT_EQ(registeredEmployees(10), 10u);
  auto* none = ks::as<KSArray>(valueFor(ec->objectForGlobalID(gid("Department", 11)), "employees"));
  EXPECT_FALSE(isFault(none));
  EXPECT_EQ(none->count(), 0u);
  EXPECT_EQ(names(ks::as<KSArray>(valueFor(ec->objectForGlobalID(gid("Department", 10)), "employees"))),
            "Employee 10");
}

// Destinations arriving in runs of one source and a source coming back
// after another: each department gets exactly its own employees.
TEST_P(PrefetchOnRealDatabases, RunsOfOneSourceAndReturnsGroupRight) {
  execute("INSERT INTO \"DEPARTMENT\" (\"DEPT_ID\", \"NAME\") VALUES (21, 'Department 21'), (22, 'Department 22'), "
          "(23, 'Department 23')");
  const char* rows[][2] = {{"2001", "21"}, {"2002", "21"}, {"2003", "22"}, {"2004", "21"},
                           {"2005", "22"}, {"2006", "21"}, {"2007", "23"}, {"2008", "23"}};
  for (const auto& row : rows)
    execute(std::string("INSERT INTO \"PERSON\" (\"PERSON_ID\", \"KIND\", \"NAME\", \"COUNTRY_CODE\", \"DEPT_ID\") "
                        "VALUES (") +
            row[0] + ", 'E', 'Employee " + row[0] + "', NULL, " + row[1] + ")");
  OVFetchSpecification* fetch = fetchOf("Department", "deptID > 20");
  fetch->setPrefetchingRelationshipKeyPaths(paths({"employees"}));
  ASSERT_EQ(RealDatabaseTest::fetch(ec, fetch)->count(), 3u);
  EXPECT_EQ(selects(), 2u);
  auto staffOf = [&](long long key) {
    return names(ks::as<KSArray>(valueFor(ec->objectForGlobalID(gid("Department", key)), "employees")));
  };
  EXPECT_EQ(staffOf(21), "Employee 2001,Employee 2002,Employee 2004,Employee 2006");
  EXPECT_EQ(staffOf(22), "Employee 2003,Employee 2005");
  EXPECT_EQ(staffOf(23), "Employee 2007,Employee 2008");
  EXPECT_EQ(selects(), 2u);
}

// A limited fetch prefetches for the objects it answers only, not for
// every row its qualifier matches.
TEST_P(PrefetchOnRealDatabases, LimitedFetchPrefetchesItsObjectsOnly) {
  OVFetchSpecification* fetch = fetchOf("Department");
  fetch->setFetchLimit(3);
  fetch->setPrefetchingRelationshipKeyPaths(paths({"employees"}));
  KSArray* departments = RealDatabaseTest::fetch(ec, fetch);
  ASSERT_EQ(departments->count(), 3u);
  EXPECT_EQ(selects("Employee"), 1u);
  EXPECT_EQ(registeredEmployees(10), 3u);
  for (uint32_t i = 0; i < 3; i++) {
    auto* staff = ks::as<KSArray>(valueFor(departments->objectAtIndex(i), "employees"));
    EXPECT_FALSE(isFault(staff));
    EXPECT_EQ(staff->count(), 1u);
  }
}

// Batch fetching refuses a source of another entity before any SQL.
TEST_P(PrefetchOnRealDatabases, BatchFetchChecksSources) {
  KSArray* employees = fetch(ec, fetchOf("Employee", "personID = 1"));
  clearStatements();
  OVRelationship* relationship = model->entityNamed(s("Department"))->relationshipNamed(s("employees"));
  Raised raised = raisedBy([&] { dbc->batchFetchRelationship_forSourceObjects_editingContext(relationship, employees, ec); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_NE(raised.reason.find("is not originating from the entity Department"), std::string::npos) << raised.reason;
  EXPECT_TRUE(statements().empty());
}

// 1,200 departments: three statements of at most 500 keys, every fault filled.
TEST_P(PrefetchOnRealDatabases, BatchFetchBeyondOneStatement) {
  addDepartments(11, 1200);
  KSArray* departments = fetchAll("Department");
  ASSERT_EQ(departments->count(), 1200u);
  clearStatements();
  OVRelationship* relationship = model->entityNamed(s("Department"))->relationshipNamed(s("employees"));
  dbc->batchFetchRelationship_forSourceObjects_editingContext(relationship, departments, ec);
  EXPECT_EQ(selects("Employee"), 3u);
  EXPECT_EQ(selects(), 3u);
  uint32_t filled = 0;
  for (uint32_t i = 0; i < departments->count(); i++) {
    auto* staff = ks::as<KSArray>(valueFor(departments->objectAtIndex(i), "employees"));
    if (!isFault(staff) && staff->count() == 1) filled++;
  }
  EXPECT_EQ(filled, 1200u);
  EXPECT_EQ(selects(), 3u);
}

// To-many faults with a batch size of 5: touching one fills it with four
// more of its fetch in one select, newer faults first; another fetch's
// faults and another editing context's stay faults.
TEST_P(PrefetchOnRealDatabases, ToManyFaultsFireInBatches) {
  batchEmployees(5);
  KSArray* older = fetch(ec, fetchOf("Department", "deptID < 3"));
  KSArray* newer = fetch(ec, fetchOf("Department", "deptID > 2"));
  KSArray* theirs = fetch(secondContext(), fetchOf("Department"));
  ASSERT_EQ(older->count() + newer->count(), 10u);
  clearStatements();
  id seventh = ec->objectForGlobalID(gid("Department", 7));
  EXPECT_EQ(names(ks::as<KSArray>(valueFor(seventh, "employees"))), "Employee 7");
  EXPECT_EQ(selects(), 1u);
  // Newer than the seventh: 8 to 10; then older: 6.
  for (long long key = 1; key <= 10; key++) {
    bool filled = key >= 6;
    EXPECT_EQ(isFault(valueFor(ec->objectForGlobalID(gid("Department", key)), "employees")), !filled) << key;
  }
  for (uint32_t i = 0; i < theirs->count(); i++) EXPECT_TRUE(isFault(valueFor(theirs->objectAtIndex(i), "employees")));
  EXPECT_EQ(names(ks::as<KSArray>(valueFor(ec->objectForGlobalID(gid("Department", 6)), "employees"))), "Employee 6");
  EXPECT_EQ(selects(), 1u);
}

// Prefetched destinations reach every fault as firing it would: through
// the editing context's parent store or a coordinator over this context,
// the to-many snapshot recorded; a delegate that decides about array
// faults, a database context, editing context or coordinator answering
// destinations its own way, is asked once for each department.
TEST_P(PrefetchOnRealDatabases, PrefetchedFaultsFillAsFiringDoes) {
  OVObjectStoreCoordinator* plainCoordinator = OVObjectStoreCoordinator::class_()->alloc()->init()->autorelease();
  OVObjectStoreCoordinator* ownCoordinator =
      PrefetchTestCoordinator::class_()->alloc()->init()->autorelease();
  auto* delegate = FaultTestDelegate::class_()->alloc()->init()->autorelease();
  delegate->_fetchArrayFaults = YES;
  OVDatabaseContext* ownStore = PrefetchTestDatabaseContext::class_()->alloc()->initWithDatabase(database);
  ownStore->adaptorContext()->setDelegate(ks::toId(recorder));
  struct Closed {
    OVDatabaseContext* store;
    ~Closed() {
      store->_forceDisconnect();
      store->adaptorContext()->setDelegate(nil);
      KSRelease(store);
    }
  } closed{ownStore};
  struct Case {
    const char* name;
    uint32_t asked;  // destinations or delegate answers per fetch
    std::function<OVEditingContext*()> context;
  } cases[] = {
      {"the database context as parent", 0,
       [&] { return OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc)->autorelease(); }},
      {"a coordinator", 0,
       [&] {
         plainCoordinator->addCooperatingObjectStore(dbc);
         return OVEditingContext::class_()->alloc()->initWithParentObjectStore(plainCoordinator)->autorelease();
       }},
      {"a delegate deciding", 10,
       [&] {
         dbc->setDelegate(delegate);
         return OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc)->autorelease();
       }},
      {"an editing context's own destinations", 10,
       [&] { return PrefetchTestContext::class_()->alloc()->initWithParentObjectStore(dbc)->autorelease(); }},
      {"a database context's own destinations", 10,
       [&] { return OVEditingContext::class_()->alloc()->initWithParentObjectStore(ownStore)->autorelease(); }},
      {"a coordinator's own destinations", 10,
       [&] {
         ownCoordinator->addCooperatingObjectStore(dbc);
         return OVEditingContext::class_()->alloc()->initWithParentObjectStore(ownCoordinator)->autorelease();
       }},
  };
  for (const Case& c : cases) {
    OVEditingContext* context = c.context();
    destinationsAsked = 0;
    delegate->_asked = 0;
    clearStatements();
    OVFetchSpecification* fetch = fetchOf("Department");
    fetch->setPrefetchingRelationshipKeyPaths(paths({"employees"}));
    KSArray* departments = RealDatabaseTest::fetch(context, fetch);
    dbc->setDelegate(nil);
    ASSERT_EQ(departments->count(), 10u) << c.name;
    EXPECT_EQ(selects(), 2u) << c.name;
    EXPECT_EQ(destinationsAsked + delegate->_asked, c.asked) << c.name;
    for (long long key = 1; key <= 10; key++) {
      id department = context->objectForGlobalID(gid("Department", key));
      auto* staff = ks::as<KSArray>(valueFor(department, "employees"));
      ASSERT_FALSE(isFault(staff)) << c.name << " " << key;
      EXPECT_EQ(names(staff), "Employee " + std::to_string(key)) << c.name;
      if (!_OVDatabaseContextUsesToManyCaching()) continue;
      KSArray* snapshot = database->snapshotForSourceGlobalID_relationshipName(gid("Department", key), s("employees"));
      ASSERT_NE(snapshot, nullptr) << c.name << " " << key;
      EXPECT_EQ(snapshot->count(), 1u) << c.name;
    }
    EXPECT_EQ(selects(), 2u) << c.name;
  }
}

// A shallow copy of a fault handed out before the prefetch is filled with
// the fault; a child editing context's faults take the parent's edited
// destinations, as its parent answers them.
TEST_P(PrefetchOnRealDatabases, PrefetchFillsCopiesAndAsksTheParentContext) {
  KSArray* departments = fetchAll("Department");
  ASSERT_EQ(departments->count(), 10u);
  id first = ec->objectForGlobalID(gid("Department", 1));
  id staff = valueFor(first, "employees");
  ASSERT_TRUE(isFault(staff));
  id copy = ks::rootFace(ks::send<id>(staff, ks::sel<"shallowCopy">()))->autorelease();
  ASSERT_TRUE(isFault(copy));
  OVFetchSpecification* fetch = fetchOf("Department");
  fetch->setPrefetchingRelationshipKeyPaths(paths({"employees"}));
  ASSERT_EQ(RealDatabaseTest::fetch(ec, fetch)->count(), 10u);
  EXPECT_FALSE(isFault(staff));
  EXPECT_FALSE(isFault(copy));
  EXPECT_EQ(names(ks::as<KSArray>(copy)), "Employee 1");

  ks::as<KSMutableArray>(valueFor(ec->objectForGlobalID(gid("Department", 2)), "employees"))->removeAllObjects();
  OVEditingContext* child = OVEditingContext::class_()->alloc()->initWithParentObjectStore(ec)->autorelease();
  ASSERT_EQ(RealDatabaseTest::fetch(child, fetch)->count(), 10u);
  auto staffOf = [&](long long key) {
    return ks::as<KSArray>(valueFor(child->objectForGlobalID(gid("Department", key)), "employees"));
  };
  ASSERT_FALSE(isFault(staffOf(2)));
  EXPECT_EQ(staffOf(2)->count(), 0u);
  EXPECT_EQ(names(staffOf(3)), "Employee 3");
}

const auto kSources = testing::Values(Source::SQLite, Source::PostgreSQL);
INSTANTIATE_TEST_SUITE_P(Sources, PrefetchOnRealDatabases, kSources, odbctest::sourceName);

}  // namespace

KS_CLASS_DEFINITION(PrefetchTestContext, OVEditingContext);
KS_REGISTER_CLASS(PrefetchTestContext,
                  {ks::method<contextDestinations>("objectsForSourceGlobalID:relationshipName:editingContext:")});
KS_CLASS_DEFINITION(PrefetchTestDatabaseContext, OVDatabaseContext);
KS_REGISTER_CLASS(PrefetchTestDatabaseContext,
                  {ks::method<storeDestinations>("objectsForSourceGlobalID:relationshipName:editingContext:")});
KS_CLASS_DEFINITION(PrefetchTestCoordinator, OVObjectStoreCoordinator);
KS_REGISTER_CLASS(PrefetchTestCoordinator,
                  {ks::method<coordinatorDestinations>("objectsForSourceGlobalID:relationshipName:editingContext:")});

}  // namespace database_prefetch_odbc_test
