// A desktop display group over the Company model's employees in SQLite,
// through the ODBC adaptor, as a window edits them: a value set through
// the selection and saved, a value the model refuses, an insertion and a
// deletion saved and undone, a save through a second editing context
// reaching the group, the fetch-limit prompt over 250 employees, a save
// stopped by a control that cannot end its editing, and a name typed in
// query mode fetched through the adaptor's case-insensitive match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/display_group_sqlite_support.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"

namespace {

using ks::str;
using odbctest::Source;
using ovitest::indexes;
using ovitest::names;
using ovitest::numbers;
using ovitest::S;

class DisplayGroupEditingOnSQLite : public ovitest::CompanyOnSQLite {
 protected:
  void SetUp() override {
    ovitest::CompanyOnSQLite::SetUp();
    if (HasFatalFailure()) return;
    application = KSApplication::class_()->sharedApplication();
    group = OVDisplayGroup::class_()->alloc()->init();
    group->setDataSource(staff);
    group->setSortOrderings(ovitest::orderedBy("name"));
    ASSERT_TRUE(group->fetch());
    endOfEvent();
  }
  void TearDown() override {
    if (group) group->setDataSource(nil);
    KSRelease(group);
    ovitest::CompanyOnSQLite::TearDown();
  }
  // The one column the query answers, as text ("NULL" for none), rows
  // joined by commas.
  std::string read(const char* sql) {
    std::string joined;
    for (const odbctest::Row& row : odbctest::query(Source::SQLite, sql))
      joined += (joined.empty() ? "" : ",") + (row.at(0) ? *row.at(0) : std::string("NULL"));
    return joined;
  }
  KSApplication* application = nullptr;
  OVDisplayGroup* group = nullptr;
};

using ovitest::kEveryEmployee;

TEST_F(DisplayGroupEditingOnSQLite, AValueSetThroughTheSelectionIsSaved) {
  ASSERT_TRUE(group->setSelectionIndexes(numbers({2})));
  EXPECT_EQ(names(group->selectedObjects()), "Employee 2");
  EXPECT_TRUE(group->setSelectedObjectValue_forKey(S("Renamed 2"), str<"name">()));
  EXPECT_EQ(group->updatedObjectIndex(), 2);
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT "NAME" FROM "PERSON" WHERE "PERSON_ID" = 2)"), "Renamed 2");
}

// The model allows at most 40 characters and no null name: with immediate
// validation the user is told, without it the answer is a plain no.
TEST_F(DisplayGroupEditingOnSQLite, AValueTheModelRefusesIsNotSet) {
  group->setSelectionIndexes(numbers({0}));
  std::string tooLong(41, 'x');
  gw::ScriptedDriver driver(application);
  for (BOOL immediately : {NO, YES}) {
    group->setValidatesChangesImmediately(immediately);
    for (KSString* value : {S(tooLong.c_str()), static_cast<KSString*>(nullptr)}) {
      if (immediately) driver.answerAlert("OK");
      EXPECT_FALSE(group->setSelectedObjectValue_forKey(value, str<"name">()));
    }
  }
  ASSERT_EQ(driver.alerts().size(), 2u);
  for (const auto& alert : driver.alerts()) EXPECT_EQ(alert.title, "Validation Error");
  EXPECT_EQ(names(group->selectedObjects()), "Employee 1");
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT "NAME" FROM "PERSON" WHERE "PERSON_ID" = 1)"), "Employee 1");
}

// The new employee takes the default values, is saved as a row, and
// undoing the insertion deletes it again (saved too) and selects what was
// selected before.
TEST_F(DisplayGroupEditingOnSQLite, AnInsertionIsSavedAndUndone) {
  group->setInsertedObjectDefaultValues(KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      S("Newcomer"), str<"name">(), S("E"), str<"kind">(), KSNumber::class_()->numberWithInt(3), str<"deptID">()));
  group->setSelectionIndexes(numbers({4}));
  KSUndoManager* undo = group->undoManager();
  ASSERT_NE(undo, nullptr);
  undo->setGroupsByEvent(NO);
  undo->beginUndoGrouping();
  id made = group->insertObjectAtIndex(1);
  ec->processRecentChanges();
  undo->endUndoGrouping();
  ASSERT_NE(made, nil);
  EXPECT_EQ(indexes(group->selectionIndexes()), "1");
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT "KIND" || ' ' || "DEPT_ID" FROM "PERSON" WHERE "NAME" = 'Newcomer')"), "E 3");
  undo->undo();
  EXPECT_EQ(names(group->displayedObjects()), kEveryEmployee);
  EXPECT_EQ(indexes(group->selectionIndexes()), "4");
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT COUNT(*) FROM "PERSON" WHERE "NAME" = 'Newcomer')"), "0");
}

// Employee 1 (the one with a photo, which the deletion takes along) is
// deleted and brought back.
TEST_F(DisplayGroupEditingOnSQLite, ADeletionUndoneComesBackAtItsRow) {
  group->setSelectionIndexes(numbers({0}));
  KSUndoManager* undo = group->undoManager();
  undo->setGroupsByEvent(NO);
  undo->beginUndoGrouping();
  EXPECT_TRUE(group->deleteSelection());
  ec->processRecentChanges();
  undo->endUndoGrouping();
  EXPECT_EQ(group->displayedObjects()->count(), 9u);
  EXPECT_EQ(ec->deletedObjects()->count(), 2u);
  undo->undo();
  ec->processRecentChanges();
  EXPECT_EQ(names(group->displayedObjects()), kEveryEmployee);
  EXPECT_EQ(indexes(group->selectionIndexes()), "0");
  EXPECT_EQ(ec->deletedObjects()->count(), 0u);
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT COUNT(*) FROM "PERSON" WHERE "KIND" = 'E')"), "10");
}

// Another editing context on the same database context saves a new name:
// the group's context merges it and the group hears of it.
TEST_F(DisplayGroupEditingOnSQLite, ASaveElsewhereReachesTheGroup) {
  OVEditingContext* other = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc)->autorelease();
  OVDatabaseDataSource* theirs =
      OVDatabaseDataSource::class_()->alloc()->initWithEditingContext_entityName(other, S("Employee"))->autorelease();
  theirs->fetchSpecification()->setQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(S("personID = 3")));
  KSArray* found = theirs->fetchObjects();
  ASSERT_EQ(found->count(), 1u);
  endOfEvent();
  ks::rootFace(found->objectAtIndex(0))->takeValue_forKey(S("Employee 3 moved"), str<"name">());
  other->saveChanges();
  endOfEvent();
  EXPECT_EQ(names(group->displayedObjects()),
            "Employee 1,Employee 10,Employee 2,Employee 3 moved,Employee 4,Employee 5,Employee 6,Employee 7,Employee 8,"
            "Employee 9");
  // The shared object shows the new name whoever heard of it; the row
  // marked shows that the group itself was told, with optimistic refresh
  // naming the one row of the employee updated.
  group->setUsesOptimisticRefresh(YES);
  ks::rootFace(found->objectAtIndex(0))->takeValue_forKey(S("Employee 3 again"), str<"name">());
  other->saveChanges();
  ec->processRecentChanges();
  EXPECT_EQ(group->updatedObjectIndex(), 3);
  EXPECT_TRUE(group->contentsChanged());
}

// 250 employees and a fetch limit of 100 that prompts: the prompt comes at
// 100 and 200 until "Fetch All"; "No" at 100 stops there.
TEST_F(DisplayGroupEditingOnSQLite, TheFetchLimitPromptsAtEachHundred) {
  for (int id = 1011; id <= 1250; id++)
    execute(("INSERT INTO \"PERSON\" (\"PERSON_ID\", \"KIND\", \"NAME\", \"COUNTRY_CODE\", \"DEPT_ID\") VALUES (" +
             std::to_string(id) + ", 'E', 'Extra " + std::to_string(id) + "', 'NO', 1)")
                .c_str());
  staff->fetchSpecification()->setFetchLimit(100);
  staff->fetchSpecification()->setPromptsAfterFetchLimit(YES);
  gw::ScriptedDriver driver(application);
  driver.answerAlert("Yes").answerAlert("Fetch All");
  EXPECT_TRUE(group->fetch());
  EXPECT_EQ(group->allObjects()->count(), 250u);
  ASSERT_EQ(driver.alerts().size(), 2u);
  EXPECT_EQ(driver.alerts()[0].title, "Fetching Objects");
  EXPECT_EQ(driver.alerts()[0].message,
            "Fetched 100 objects. More objects are left to fetch. Fetch the next 100 objects?");
  EXPECT_EQ(driver.alerts()[1].message,
            "Fetched 200 objects. More objects are left to fetch. Fetch the next 100 objects?");
  driver.answerAlert("No");
  EXPECT_TRUE(group->fetch());
  EXPECT_EQ(group->allObjects()->count(), 100u);
  EXPECT_EQ(driver.alerts().size(), 3u);
}

// A control that cannot end its editing stops the save: nothing is written.
TEST_F(DisplayGroupEditingOnSQLite, AControlThatCannotEndEditingStopsTheSave) {
  group->setSelectionIndexes(numbers({0}));
  EXPECT_TRUE(group->setSelectedObjectValue_forKey(S("Unsaved 1"), str<"name">()));
  DGEditor* editor = DGEditor::class_()->alloc()->init()->autorelease();
  group->associationDidBeginEditing(editor);
  std::string name;
  KS_DURING
    ec->saveChanges();
  KS_HANDLER
    name = ovitest::text(localException->name());
  KS_ENDHANDLER
  EXPECT_EQ(name, ovitest::text(KSInternalInconsistencyException));
  EXPECT_EQ(editor->_asked, 1);
  EXPECT_EQ(read(R"(SELECT "NAME" FROM "PERSON" WHERE "PERSON_ID" = 1)"), "Employee 1");
  // Once it ends, the save goes through.
  editor->_ends = YES;
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT "NAME" FROM "PERSON" WHERE "PERSON_ID" = 1)"), "Unsaved 1");
  group->associationDidEndEditing(editor);
}

using DisplayGroupQueryOnSQLite = DisplayGroupEditingOnSQLite;

// "employee 1" typed in query mode is a prefix match in any case, done by
// the database: the adaptor's statement folds the case of every letter.
TEST_F(DisplayGroupQueryOnSQLite, ANameTypedInQueryModeIsFetchedByPrefixInAnyCase) {
  group->setInQueryMode(YES);
  EXPECT_TRUE(group->setSelectedObjectValue_forKey(S("employee 1"), str<"name">()));
  dbc->adaptorContext()->setDebugEnabled(YES);
  ovitest::LogCapture log;
  group->qualifyDataSource();
  dbc->adaptorContext()->setDebugEnabled(NO);
  EXPECT_FALSE(group->inQueryMode());
  EXPECT_EQ(names(group->displayedObjects()), "Employee 1,Employee 10");
  bool folded = false;
  for (const std::string& line : log.lines)
    folded |= line.find("GLOB") != std::string::npos && line.find("[Ee][Mm][Pp][Ll][Oo][Yy][Ee][Ee] 1*") != std::string::npos;
  EXPECT_TRUE(folded) << (log.lines.empty() ? std::string("no log") : log.lines.back());
}

}  // namespace
