// Master-detail over the Company model in SQLite, through the ODBC
// adaptor: a master group of departments and a detail group that shows
// the selected department's employees, through a detail data source
// (master-detail) or through the Employee database data source qualified
// by the relationship (master-peer); the statements the adaptor logs for
// each change of department and none for the same one again; and the
// detail selection association editing a department's employees, saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovinterface/OVDetailSelectionAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVMasterDetailAssociation.h"
#include "ovinterface/OVMasterPeerAssociation.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/display_group_sqlite_support.h"
#include "ovinterface/tests/display_group_test_support.h"

namespace {

using ks::str;
using ovitest::names;
using ovitest::S;

class MasterDetailOnSQLite : public ovitest::CompanyOnSQLite {
 protected:
  void SetUp() override {
    ovitest::CompanyOnSQLite::SetUp();
    if (HasFatalFailure()) return;
    departments = OVDatabaseDataSource::class_()->alloc()->initWithEditingContext_entityName(ec, S("Department"));
    master = OVDisplayGroup::class_()->alloc()->init();
    master->setSelectsFirstObjectAfterFetch(NO);
    master->setDataSource(departments);
    master->setSortOrderings(ovitest::orderedBy("name"));
    master->fetch();
    detail = OVDisplayGroup::class_()->alloc()->init();
    detail->setSelectsFirstObjectAfterFetch(NO);
    cycle();
  }
  void TearDown() override {
    if (association) association->breakConnection();
    cycle();
    KSRelease(association);
    KSRelease(detail);
    KSRelease(master);
    KSRelease(departments);
    ovitest::CompanyOnSQLite::TearDown();
  }
  void cycle() { OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6); }
  void connect(Class cls, const char* key) {
    association = ks::asClass<OVAssociation>(cls)->alloc()->initWithObject(detail);
    association->bindAspect_displayGroup_key(str<"parent">(), master, S(key));
    association->establishConnection();
  }
  // The SELECT statements the adaptor logs while the master's selection
  // becomes row (sorted by name: "Department 1", "Department 10", ...)
  // and the cycle runs.
  int selectsFor(uint32_t row) {
    dbc->adaptorContext()->setDebugEnabled(YES);
    ovitest::LogCapture log;
    master->setSelectionIndexes(ovitest::numbers({row}));
    cycle();
    dbc->adaptorContext()->setDebugEnabled(NO);
    int selects = 0;
    for (const std::string& line : log.lines)
      selects += line.find("evaluateExpression: <ODBCSQLExpression: \"SELECT") != std::string::npos;
    return selects;
  }

  OVDatabaseDataSource* departments = nullptr;
  OVDisplayGroup* master = nullptr;
  OVDisplayGroup* detail = nullptr;
  OVAssociation* association = nullptr;
};

struct DepartmentCase {
  const char* name;
  uint32_t row;
  int selects;
  const char* shown;
};

const std::vector<DepartmentCase> kChanges = {
    {"a department", 0, 1, "Employee 1"},
    {"the same again", 0, 0, "Employee 1"},
    {"another", 2, 1, "Employee 2"},
    {"a third", 3, 1, "Employee 3"},
};

TEST_F(MasterDetailOnSQLite, SelectingADepartmentShowsItsEmployeesFetchedOncePerChange) {
  connect(OVMasterDetailAssociation::class_(), "employees");
  for (const DepartmentCase& c : kChanges) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selectsFor(c.row), c.selects);
    EXPECT_EQ(names(detail->displayedObjects()), c.shown);
  }
  // The detail group got the master data source's detail data source.
  auto* made = ks::asIfInstance<OVDetailDataSource>(detail->dataSource());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->masterDataSource(), static_cast<OVDataSource*>(departments));
  EXPECT_EQ(selectsFor(1), 1);
  EXPECT_EQ(names(detail->displayedObjects()), "Employee 10");
}

TEST_F(MasterDetailOnSQLite, APeerDatabaseDataSourceIsQualifiedByTheRelationship) {
  detail->setDataSource(staff);
  connect(OVMasterPeerAssociation::class_(), "employees");
  for (const DepartmentCase& c : kChanges) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selectsFor(c.row), c.selects);
    EXPECT_EQ(names(detail->displayedObjects()), c.shown);
  }
}

// The database data source knows the model: a key that is no relationship
// of Department raises out of the cycle with its name, nothing shown.
TEST_F(MasterDetailOnSQLite, APeerKeyNamingAnAttributeRaisesWithTheKeysName) {
  detail->setDataSource(staff);
  connect(OVMasterPeerAssociation::class_(), "name");
  std::string why = ovitest::raised([&] {
    master->setSelectionIndexes(ovitest::numbers({0}));
    cycle();
  });
  EXPECT_NE(why.find("has no relationship named name"), std::string::npos) << why;
  EXPECT_EQ(names(detail->displayedObjects()), "");
}

std::string read(const char* sql) {
  std::string joined;
  for (const odbctest::Row& row : odbctest::query(odbctest::Source::SQLite, sql))
    joined += (joined.empty() ? "" : ",") + (row.at(0) ? *row.at(0) : std::string("NULL"));
  return joined;
}

// The detail group lists every employee; its selection is the selected
// department's employees, both sides edited, and saving writes the
// employees' department.
TEST_F(MasterDetailOnSQLite, DetailSelectionOverEmployeesIsSavedAndReadBack) {
  detail->setDataSource(staff);
  detail->setSortOrderings(ovitest::orderedBy("name"));
  detail->fetch();
  association = OVDetailSelectionAssociation::class_()->alloc()->initWithObject(detail);
  association->bindAspect_displayGroup_key(str<"selectedObjects">(), master, str<"employees">());
  association->establishConnection();
  cycle();
  master->setSelectionIndexes(ovitest::numbers({0}));  // Department 1
  cycle();
  ASSERT_EQ(names(detail->selectedObjects()), "Employee 1");
  // Sorted by name: Employee 1, Employee 10, Employee 2, ...
  detail->setSelectionIndexes(ovitest::numbers({0, 2}));
  cycle();
  EXPECT_EQ(names(ks::as<KSArray>(ks::rootFace(master->selectedObject())->valueForKey(str<"employees">()))),
            "Employee 1,Employee 2");
  detail->setSelectionIndexes(ovitest::numbers({2}));
  cycle();
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT "DEPT_ID" FROM "PERSON" WHERE "PERSON_ID" IN (1, 2) ORDER BY "PERSON_ID")"), "NULL,1");
  // Another department and back: the saved relationship is selected.
  master->setSelectionIndexes(ovitest::numbers({2}));  // Department 2
  cycle();
  EXPECT_EQ(names(detail->selectedObjects()), "");
  master->setSelectionIndexes(ovitest::numbers({0}));
  cycle();
  EXPECT_EQ(names(detail->selectedObjects()), "Employee 2");
}

}  // namespace
