// An association bound to a display group over the Company model's
// employees in SQLite, through the ODBC adaptor: a value set through the
// association reaches the selected employee (or the employee at a row),
// is saved and reads back from the database; a value the model refuses is
// not set.
#include <gtest/gtest.h>

#include <string>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovinterface/OVAssociation.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/display_group_sqlite_support.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSTextField.h"

namespace {

using ks::str;
using odbctest::Source;
using ovitest::numbers;
using ovitest::S;

class AssociationsOnSQLite : public ovitest::CompanyOnSQLite {
 protected:
  void SetUp() override {
    ovitest::CompanyOnSQLite::SetUp();
    if (HasFatalFailure()) return;
    KSApplication::class_()->sharedApplication();
    group = OVDisplayGroup::class_()->alloc()->init();
    group->setDataSource(staff);
    group->setSortOrderings(ovitest::orderedBy("name"));
    ASSERT_TRUE(group->fetch());
    endOfEvent();
    field = ks::as<KSTextField>(KSTextField::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 80, 20)));
    association = OVControlAssociation::class_()->alloc()->initWithObject(field);
    association->bindAspect_displayGroup_key(S("value"), group, str<"name">());
    association->establishConnection();
  }
  void TearDown() override {
    if (association) association->breakConnection();
    KSRelease(association);
    KSRelease(field);
    if (group) group->setDataSource(nil);
    KSRelease(group);
    ovitest::CompanyOnSQLite::TearDown();
  }
  std::string read(const char* sql) {
    std::string joined;
    for (const odbctest::Row& row : odbctest::query(Source::SQLite, sql))
      joined += (joined.empty() ? "" : ",") + (row.at(0) ? *row.at(0) : std::string("NULL"));
    return joined;
  }
  OVDisplayGroup* group = nullptr;
  KSTextField* field = nullptr;
  OVAssociation* association = nullptr;
};

TEST_F(AssociationsOnSQLite, AValueSetThroughTheAssociationIsSaved) {
  ASSERT_TRUE(group->setSelectionIndexes(numbers({2})));
  EXPECT_EQ(ovitest::text(ks::as<KSString>(association->valueForAspect(S("value")))), "Employee 2");
  EXPECT_TRUE(association->setValue_forAspect(S("Renamed 2"), S("value")));
  EXPECT_EQ(ovitest::text(ks::as<KSString>(association->valueForAspect(S("value")))), "Renamed 2");
  // The row form writes the employee at row 3 (Employee 3), selected or not.
  EXPECT_TRUE(association->setValue_forAspect_atIndex(S("Row 3"), S("value"), 3));
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT "NAME" FROM "PERSON" WHERE "PERSON_ID" IN (2, 3) ORDER BY "PERSON_ID")"), "Renamed 2,Row 3");
}

// The model allows at most 40 characters: the association answers no and
// the database keeps the name.
TEST_F(AssociationsOnSQLite, AValueTheModelRefusesIsNotSaved) {
  ASSERT_TRUE(group->setSelectionIndexes(numbers({0})));
  EXPECT_FALSE(association->setValue_forAspect(S(std::string(41, 'x').c_str()), S("value")));
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT "NAME" FROM "PERSON" WHERE "PERSON_ID" = 1)"), "Employee 1");
}

}  // namespace
