// The fetch road on real SQLite and PostgreSQL databases through the ODBC
// adaptor: rows becoming objects, limits, raw rows, caching entities,
// to-one fault batches, refetched rows and deep fetches, and row locks seen
// from a second connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "real_database_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVSortOrdering.h"

namespace database_fetch_odbc_test {

namespace {

using realdb::RealDatabaseTest;
using odbctest::Source;
using Strings = std::vector<std::string>;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

std::string nameOf(id object) { return text(ks::as<KSString>(ks::rootFace(object)->storedValueForKey(s("name")))); }

// The names of the objects, sorted, joined by commas.
std::string names(KSArray* objects) {
  Strings found;
  for (uint32_t i = 0, n = objects->count(); i < n; i++) found.push_back(nameOf(objects->objectAtIndex(i)));
  std::sort(found.begin(), found.end());
  std::string joined;
  for (const std::string& name : found) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

bool isFault(id object) { return OVFault::class_()->isFault(object); }

// Fires a fault by sending it a message it forwards.
void touch(id fault) { ks::rootFace(fault)->valueForKey(s("name")); }

using FetchOnRealDatabases = RealDatabaseTest;

// Each fetched row becomes the editing context's object of its global ID,
// of the entity the restricting qualifier picks, with the row's values.
TEST_P(FetchOnRealDatabases, RowsBecomeRegisteredObjects) {
  struct Case {
    const char* entity;
    const char* qualifier;
    const char* names;
  };
  const Case cases[] = {
      {"Department", "deptID < 3", "Department 1,Department 2"},
      {"Employee", "countryCode = 'FI'", "Employee 3,Employee 6,Employee 9"},
      {"Customer", nullptr, "Customer 11,Customer 12"},
      {"Country", "code = 'NO'", "Norway"},
  };
  for (const Case& c : cases) {
    KSArray* objects = fetch(ec, fetchOf(c.entity, c.qualifier));
    EXPECT_EQ(names(objects), c.names) << c.entity;
    for (uint32_t i = 0, n = objects->count(); i < n; i++) {
      id object = objects->objectAtIndex(i);
      OVGlobalID* gid = ec->globalIDForObject(object);
      ASSERT_NE(gid, nil) << c.entity;
      EXPECT_EQ(ec->objectForGlobalID(gid), object) << c.entity;
      EXPECT_EQ(text(ks::as<OVKeyGlobalID>(gid)->entityName()), c.entity);
      EXPECT_NE(database->snapshotForGlobalID(gid), nil) << c.entity;
    }
  }
  // A fetch of Employee never answers the customers in the same table.
  EXPECT_EQ(fetchAll("Employee")->count(), 10u);
}

// A limit of 3 answers three objects and leaves the channel free for the
// next fetch.
TEST_P(FetchOnRealDatabases, FetchLimit) {
  OVFetchSpecification* limited = fetchOf("Employee");
  limited->setFetchLimit(3);
  EXPECT_EQ(fetch(ec, limited)->count(), 3u);
  EXPECT_FALSE(dbc->hasBusyChannels());
  EXPECT_EQ(fetchAll("Department")->count(), 10u);
}

// Raw rows are dictionaries of the key paths asked for, a made-up attribute
// included; nothing is registered.
TEST_P(FetchOnRealDatabases, RawRows) {
  OVFetchSpecification* raw = fetchOf("Employee", "personID = 2");
  raw->setRawRowKeyPaths(ks::as<KSArray>(s("(personID, name, department.name)")->propertyList()));
  KSArray* rows = fetch(ec, raw);
  ASSERT_EQ(rows->count(), 1u);
  auto* row = ks::as<KSDictionary>(rows->objectAtIndex(0));
  EXPECT_EQ(describe(row->objectForKey(s("personID"))), "2");
  EXPECT_EQ(describe(row->objectForKey(s("name"))), "Employee 2");
  EXPECT_EQ(describe(row->objectForKey(s("department.name"))), "Department 2");
  EXPECT_EQ(ec->objectForGlobalID(gid("Employee", 2)), nil);
  EXPECT_EQ(database->snapshotForGlobalID(gid("Employee", 2)), nil);

  OVFetchSpecification* whole = fetchOf("Department", "deptID = 4");
  whole->setFetchesRawRows(YES);
  rows = fetch(ec, whole);
  ASSERT_EQ(rows->count(), 1u);
  row = ks::as<KSDictionary>(rows->objectAtIndex(0));
  EXPECT_EQ(describe(row->objectForKey(s("deptID"))), "4");
  EXPECT_EQ(describe(row->objectForKey(s("name"))), "Department 4");
}

// A null foreign key leaves the to-one property unset; a set one makes a
// fault of the destination, fetched only when touched.
TEST_P(FetchOnRealDatabases, NullForeignKeys) {
  fetchAll("Customer");
  EXPECT_EQ(valueOf(ec->objectForGlobalID(gid("Customer", 12)), "country"), "nil");
  id sweden = ks::rootFace(ec->objectForGlobalID(gid("Customer", 11)))->storedValueForKey(s("country"));
  ASSERT_NE(sweden, nil);
  EXPECT_TRUE(isFault(sweden));
  EXPECT_EQ(selects(), 1u);
  EXPECT_EQ(nameOf(sweden), "Sweden");
  EXPECT_EQ(selects("Country"), 1u);
}

// Rows sorted by a foreign key come in runs of one key: every row's to-one
// fault is still the object of that row's own key, at the ends of the runs
// too, in either order (the second into a context of its own), and rows of
// one key share one fault.
TEST_P(FetchOnRealDatabases, ToOneFaultsFollowEachRowsKey) {
  struct Case {
    OVEditingContext* context;
    const char* order;
  };
  const Case cases[] = {{ec, "compareAscending:"}, {secondContext(), "compareDescending:"}};
  for (const Case& c : cases) {
    OVFetchSpecification* byCountry = fetchOf("Employee");
    byCountry->setSortOrderings(KSArray::class_()->arrayWithObject(
        OVSortOrdering::class_()->sortOrderingWithKey_selector(s("countryCode"), sel_registerName(c.order))));
    KSArray* employees = fetch(c.context, byCountry);
    ASSERT_EQ(employees->count(), 10u) << c.order;
    std::string codes, faults;
    std::vector<std::pair<std::string, id>> seen;
    for (uint32_t i = 0; i < employees->count(); i++) {
      id employee = employees->objectAtIndex(i);
      KSDictionary* snapshot = database->snapshotForGlobalID(c.context->globalIDForObject(employee));
      codes += describe(snapshot->objectForKey(s("countryCode"))) + " ";
      id country = ks::rootFace(employee)->storedValueForKey(s("country"));
      auto* countryID = ks::as<OVKeyGlobalID>(c.context->globalIDForObject(country));
      ASSERT_NE(countryID, nil) << c.order;
      std::string code = describe(countryID->keyValues()[0]);
      faults += code + " ";
      for (const auto& [other, fault] : seen)
        EXPECT_EQ(other == code, fault == country) << c.order << " " << code << " and " << other;
      seen.emplace_back(code, country);
      id department = ks::rootFace(employee)->storedValueForKey(s("department"));
      auto* departmentID = ks::as<OVKeyGlobalID>(c.context->globalIDForObject(department));
      ASSERT_NE(departmentID, nil) << c.order;
      EXPECT_EQ(describe(departmentID->keyValues()[0]), describe(snapshot->objectForKey(s("deptID")))) << c.order;
    }
    EXPECT_EQ(faults, codes) << c.order;
    EXPECT_EQ(codes, std::string(c.order) == "compareAscending:" ? "FI FI FI NO NO NO NO SE SE SE "
                                                                  : "SE SE SE NO NO NO NO FI FI FI ")
        << c.order;
  }
}

// Country caches its objects: one select fills the cache, and qualified
// deep fetches are answered from memory.
TEST_P(FetchOnRealDatabases, CachedCountries) {
  EXPECT_EQ(names(fetchAll("Country")), "Finland,Norway,Sweden");
  EXPECT_EQ(selects("Country"), 1u);
  EXPECT_EQ(names(fetch(ec, fetchOf("Country", "name = 'Sweden'"))), "Sweden");
  EXPECT_EQ(names(fetch(secondContext(), fetchOf("Country", "code = 'FI'"))), "Finland");
  EXPECT_EQ(selects("Country"), 1u);
  OVFetchSpecification* shallow = fetchOf("Country");
  shallow->setIsDeep(NO);
  EXPECT_EQ(fetch(ec, shallow)->count(), 3u);
  EXPECT_EQ(selects("Country"), 2u);
}

using FaultsOnRealDatabases = RealDatabaseTest;

// Ten employees fetched with ten department faults: the seventh's
// department fetches the newest five (the sixth to the tenth) in one select,
// and the rest take one more.
TEST_P(FaultsOnRealDatabases, ToOneFaultsFetchInBatches) {
  KSArray* employees = fetchAll("Employee");
  ASSERT_EQ(employees->count(), 10u);
  EXPECT_EQ(selects(), 1u);
  std::vector<id> departments;
  for (long long key = 1; key <= 10; key++) departments.push_back(object("Department", key));
  for (id department : departments) EXPECT_TRUE(isFault(department));

  id seventh = ks::rootFace(ec->objectForGlobalID(gid("Employee", 7)))->storedValueForKey(s("department"));
  ASSERT_EQ(seventh, departments[6]);
  EXPECT_EQ(nameOf(seventh), "Department 7");
  EXPECT_EQ(selects("Department"), 1u);
  for (long long key = 1; key <= 10; key++) EXPECT_EQ(isFault(departments[key - 1]), key < 6) << key;

  for (id department : departments) touch(department);
  EXPECT_EQ(selects("Department"), 2u);
  EXPECT_EQ(selects(), 3u);
  for (long long key = 1; key <= 10; key++)
    EXPECT_EQ(nameOf(departments[key - 1]), "Department " + std::to_string(key));
}

// A row deleted behind the context's back raises the not-available message
// when its fault fires.
TEST_P(FaultsOnRealDatabases, MissingRow) {
  fetchAll("Employee");
  execute("DELETE FROM \"DEPARTMENT\" WHERE \"DEPT_ID\" = 7");
  id seventh = ks::rootFace(ec->objectForGlobalID(gid("Employee", 7)))->storedValueForKey(s("department"));
  Raised raised = raisedBy([&] { touch(seventh); });
  EXPECT_EQ(raised.name, "KSObjectNotAvailableException");
  EXPECT_EQ(nameOf(object("Department", 8)), "Department 8");
}

// A to-many fault fired in one editing context leaves the snapshot of the
// relationship; a second context fires its own fault from it without SQL.
TEST_P(FaultsOnRealDatabases, ToManyFaultInASecondContext) {
  id first = fetch(ec, fetchOf("Department", "deptID = 2"))->objectAtIndex(0);
  auto* staff = ks::as<KSArray>(ks::rootFace(first)->storedValueForKey(s("employees")));
  EXPECT_EQ(names(staff), "Employee 2");
  EXPECT_EQ(selects("Employee"), 1u);

  id second = fetch(secondContext(), fetchOf("Department", "deptID = 2"))->objectAtIndex(0);
  ASSERT_NE(second, first);
  auto* theirs = ks::as<KSArray>(ks::rootFace(second)->storedValueForKey(s("employees")));
  EXPECT_EQ(names(theirs), "Employee 2");
  EXPECT_EQ(selects("Employee"), 1u);
  EXPECT_NE(theirs->objectAtIndex(0), staff->objectAtIndex(0));
}

using ChannelOnRealDatabases = RealDatabaseTest;

// A row changed through another connection: a plain refetch keeps the
// snapshot and the object as they were; a refreshing one replaces both.
TEST_P(ChannelOnRealDatabases, ChangedRowRefetched) {
  id employee = fetch(ec, fetchOf("Employee", "personID = 4"))->objectAtIndex(0);
  execute("UPDATE \"PERSON\" SET \"NAME\" = 'Renamed' WHERE \"PERSON_ID\" = 4");
  struct Step {
    bool refreshes;
    const char* name;
  };
  for (Step step : {Step{false, "Employee 4"}, Step{true, "Renamed"}}) {
    OVFetchSpecification* again = fetchOf("Employee", "personID = 4");
    again->setRefreshesRefetchedObjects(step.refreshes);
    EXPECT_EQ(fetch(ec, again)->objectAtIndex(0), employee);
    EXPECT_EQ(nameOf(employee), step.name) << step.refreshes;
    EXPECT_EQ(valueOf(database->snapshotForGlobalID(gid("Employee", 4)), "name"), step.name) << step.refreshes;
  }
}

// A deep fetch of the abstract Person runs one select per sub-entity, in
// the order the model lists them (Customer first).
TEST_P(ChannelOnRealDatabases, DeepFetchOverSubEntities) {
  KSArray* people = fetchAll("Person");
  EXPECT_EQ(people->count(), 12u);
  Strings selected;
  for (const std::string& line : statements())
    if (line.rfind("select ", 0) == 0) selected.push_back(line);
  EXPECT_EQ(selected, (Strings{"select Customer", "select Employee"}));
  Strings entities;
  for (uint32_t i = 0; i < people->count(); i++)
    entities.push_back(text(ks::as<OVKeyGlobalID>(ec->globalIDForObject(people->objectAtIndex(i)))->entityName()));
  EXPECT_EQ(std::count(entities.begin(), entities.end(), "Employee"), 10);
  EXPECT_EQ(std::count(entities.begin(), entities.end(), "Customer"), 2);
}

using LockingOnRealDatabases = RealDatabaseTest;

const char* kLockProbe = "SELECT \"NAME\" FROM \"PERSON\" WHERE \"PERSON_ID\" = 1 FOR UPDATE NOWAIT";

// A fetch that locks its rows: PostgreSQL holds the row until the
// transaction ends, refusing a second connection's lock meanwhile; SQLite
// gets no lock clause at all.
TEST_P(LockingOnRealDatabases, LockingFetch) {
  OVFetchSpecification* locking = fetchOf("Employee", "personID = 1");
  locking->setLocksObjects(YES);
  EXPECT_EQ(fetch(ec, locking)->count(), 1u);
  EXPECT_EQ(selects("Employee"), 1u);
  EXPECT_NE(std::find(statements().begin(), statements().end(), "select Employee lock"), statements().end());
  Strings sent = selectStatements();
  ASSERT_EQ(sent.size(), 1u);
  bool clause = sent[0].find("FOR UPDATE") != std::string::npos;
  EXPECT_EQ(clause, source() == Source::PostgreSQL) << sent[0];
  if (source() == Source::PostgreSQL) {
    EXPECT_THROW(execute(kLockProbe), std::exception);
    dbc->rollbackTransaction();
    EXPECT_NO_THROW(execute(kLockProbe));
  }
}

// Pessimistic locking locks every row fetched (on PostgreSQL: SQLite has
// no row locks to see).
using RowLocksOnPostgreSQL = RealDatabaseTest;

TEST_P(RowLocksOnPostgreSQL, PessimisticLockingLocksEveryRow) {
  dbc->setUpdateStrategy(OVDatabaseContext::kPessimisticLocking);
  EXPECT_EQ(fetch(ec, fetchOf("Employee", "personID < 4"))->count(), 3u);
  for (long long key : {1, 2, 3}) {
    EXPECT_TRUE(dbc->isObjectLockedWithGlobalID(gid("Employee", key))) << key;
    std::string probe = "SELECT \"NAME\" FROM \"PERSON\" WHERE \"PERSON_ID\" = " + std::to_string(key) +
                        " FOR UPDATE NOWAIT";
    EXPECT_THROW(execute(probe), std::exception) << key;
  }
  EXPECT_NO_THROW(execute("SELECT \"NAME\" FROM \"PERSON\" WHERE \"PERSON_ID\" = 4 FOR UPDATE NOWAIT"));
  dbc->rollbackTransaction();
  EXPECT_NO_THROW(execute(kLockProbe));
}

const auto kSources = testing::Values(Source::SQLite, Source::PostgreSQL);
INSTANTIATE_TEST_SUITE_P(Sources, FetchOnRealDatabases, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, FaultsOnRealDatabases, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, ChannelOnRealDatabases, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, LockingOnRealDatabases, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, RowLocksOnPostgreSQL, testing::Values(Source::PostgreSQL), odbctest::sourceName);

}  // namespace

}  // namespace database_fetch_odbc_test
