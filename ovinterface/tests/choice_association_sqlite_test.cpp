// The choice and matrix associations over the Company model in SQLite,
// through the ODBC adaptor, worked through the driver as a person would:
// an employee's department chosen from a pop-up of the departments' names
// (both sides of the relationship set, saved, the key read back), typed
// into a combo box ("Department 3" taken, "Nowhere" and "%@%s%n" refused
// with the alert naming Department and the key, editing going on), a
// matrix of the employees in step with their group, and a search field
// filtering them by name as the user types.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovinterface/OVComboBoxAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVMatrixAssociation.h"
#include "ovinterface/OVPickTextAssociation.h"
#include "ovinterface/OVPopUpAssociation.h"
#include "ovinterface/tests/display_group_sqlite_support.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSButtonCell.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSComboBox.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSMenu.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/KSWindow.h"

namespace {

using ks::str;
using odbctest::Source;
using ovitest::names;
using ovitest::numbers;
using ovitest::S;
using ovitest::text;

class ChoicesOnSQLite : public ovitest::CompanyOnSQLite {
 protected:
  void SetUp() override {
    ovitest::CompanyOnSQLite::SetUp();
    if (HasFatalFailure()) return;
    application = KSApplication::class_()->sharedApplication();
    window = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
        KSMakeRect(100, 100, 400, 360), KSTitledWindowMask, KSBackingStoreBuffered, NO);
    window->setTitle(str<"Company">());
    window->makeKeyAndOrderFront(nil);
    departmentSource = OVDatabaseDataSource::class_()->alloc()->initWithEditingContext_entityName(ec, S("Department"));
    departments = OVDisplayGroup::class_()->alloc()->init();
    departments->setDataSource(departmentSource);
    departments->setSortOrderings(ovitest::orderedBy("name"));
    ASSERT_TRUE(departments->fetch());
    employees = OVDisplayGroup::class_()->alloc()->init();
    employees->setDataSource(staff);
    employees->setSortOrderings(ovitest::orderedBy("name"));
    ASSERT_TRUE(employees->fetch());
    ASSERT_EQ(employees->displayedObjects()->count(), 10u);
    // Employee 2, after Employee 1 and Employee 10.
    ASSERT_TRUE(employees->setSelectionIndexes(numbers({2})));
    notices();
  }
  void TearDown() override {
    if (association) association->breakConnection();
    if (window) window->orderOut(nil);
    KSRelease(window);
    if (employees) employees->setDataSource(nil);
    if (departments) departments->setDataSource(nil);
    KSRelease(employees);
    KSRelease(departments);
    KSRelease(departmentSource);
    ovitest::CompanyOnSQLite::TearDown();
  }
  void notices() { OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6); }
  void pump() {
    for (;;) {
      ks::AutoreleasePool inner;
      KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(
          KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05), KSDefaultRunLoopMode, YES);
      if (!e) break;
      application->sendEvent(e);
    }
    notices();
  }
  std::string read(const char* sql) {
    std::string joined;
    for (const odbctest::Row& row : odbctest::query(Source::SQLite, sql))
      joined += (joined.empty() ? "" : ",") + (row.at(0) ? *row.at(0) : std::string("NULL"));
    return joined;
  }
  KSView* add(KSView* view, int tag) {
    ks::as<KSControl>(view)->setTag(tag);
    window->contentView()->addSubview(view);
    view->release();
    return view;
  }
  template <class A>
  A* connect(id object, std::initializer_list<std::tuple<const char*, OVDisplayGroup*, const char*>> bindings) {
    auto* a = ks::as<A>(A::class_()->alloc()->initWithObject(object));
    for (auto& [aspect, g, key] : bindings) a->bindAspect_displayGroup_key(S(aspect), g, S(key));
    a->establishConnection();
    a->release();
    association = a;
    return a;
  }
  id employee() { return employees->selectedObject(); }
  id department(const char* name) {
    KSArray* all = departments->displayedObjects();
    return all->objectAtIndex(all->indexOfObjectMatchingValue_forKey(S(name), str<"name">()));
  }
  std::string departmentOf(id person) {
    id d = ks::rootFace(person)->valueForKey(str<"department">());
    return d ? text(ks::as<KSString>(ks::rootFace(d)->valueForKey(str<"name">()))) : "(none)";
  }
  bool employs(id dept, id person) {
    KSArray* staffOf = ks::as<KSArray>(ks::rootFace(dept)->valueForKey(str<"employees">()));
    return staffOf && staffOf->indexOfObjectIdenticalTo(person) != 0x7fffffffu;
  }

  KSApplication* application = nullptr;
  KSWindow* window = nullptr;
  OVDatabaseDataSource* departmentSource = nullptr;
  OVDisplayGroup* departments = nullptr;
  OVDisplayGroup* employees = nullptr;
  OVAssociation* association = nullptr;  // not retained: the registry keeps it
};

// One suite per association class, so each runs with its class's tests.
class PopUpAssociationOnSQLite : public ChoicesOnSQLite {};
class ComboBoxAssociationOnSQLite : public ChoicesOnSQLite {};
class MatrixAssociationOnSQLite : public ChoicesOnSQLite {};
class PickTextAssociationOnSQLite : public ChoicesOnSQLite {};

TEST_F(PopUpAssociationOnSQLite, AChoiceSetsTheDepartmentOnBothSidesAndIsSaved) {
  auto* popUp = ks::as<KSPopUpButton>(
      add(KSPopUpButton::class_()->alloc()->initWithFrame(KSMakeRect(20, 320, 160, 24)), 4));
  popUp->menu()->setTitle(str<"Departments">());
  connect<OVPopUpAssociation>(popUp, {{"titles", departments, "name"}, {"selectedObject", employees, "department"}});
  departments->redisplay();
  notices();
  ASSERT_EQ(popUp->numberOfItems(), 10);
  EXPECT_EQ(text(popUp->titleOfSelectedItem()), "Department 2");
  id person = employee();
  {
    gw::ScriptedDriver driver(application);
    driver.click("Company", {gw::ViewKey::withTag(4)}).click("Departments", {gw::ViewKey::withTitle("Department 3")});
    pump();
  }
  EXPECT_EQ(departmentOf(person), "Department 3");
  EXPECT_TRUE(employs(department("Department 3"), person));
  EXPECT_FALSE(employs(department("Department 2"), person));
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT "DEPT_ID" FROM "PERSON" WHERE "PERSON_ID" = 2)"), "3");
}

TEST_F(ComboBoxAssociationOnSQLite, TakesATypedNameAndRefusesOthersWithTheAlert) {
  auto* combo =
      ks::as<KSComboBox>(add(KSComboBox::class_()->alloc()->initWithFrame(KSMakeRect(20, 280, 160, 24)), 5));
  connect<OVComboBoxAssociation>(combo, {{"titles", departments, "name"}, {"selectedObject", employees, "department"}});
  employees->redisplay();
  notices();
  EXPECT_EQ(text(combo->stringValue()), "Department 2");
  id person = employee();
  struct Case {
    const char* typed;
    bool refused;
  } cases[] = {{"Nowhere", true}, {"%@%s%n", true}, {"Department 3", false}};
  gw::ScriptedDriver driver(application);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    size_t alerts = driver.alerts().size();
    window->makeKeyAndOrderFront(nil);  // back from the alert
    combo->selectText(nil);  // the whole text selected: typing replaces it
    driver.text("Company", c.typed);
    pump();
    driver.key("Company", "\t");  // Tab ends editing: the combo box is asked
    if (c.refused) driver.answerAlert("OK");
    pump();
    ASSERT_EQ(driver.alerts().size(), alerts + (c.refused ? 1 : 0));
    if (c.refused) {
      std::string t = c.typed;
      EXPECT_EQ(driver.alerts().back().title, "Validation Error");
      EXPECT_EQ(driver.alerts().back().message, "Invalid object name: \"" + t +
                                                    "\" (there is no object in the list of \"Department\" objects "
                                                    "with a \"name\" of \"" +
                                                    t + "\")");
      // Editing goes on, with the text as typed.
      EXPECT_NE(combo->currentEditor(), nullptr);
      EXPECT_EQ(departmentOf(person), "Department 2");
    }
  }
  EXPECT_EQ(departmentOf(person), "Department 3");
  EXPECT_TRUE(employs(department("Department 3"), person));
  ec->saveChanges();
  EXPECT_EQ(read(R"(SELECT "DEPT_ID" FROM "PERSON" WHERE "PERSON_ID" = 2)"), "3");
}

TEST_F(MatrixAssociationOnSQLite, KeepsItsSelectionAndTheEmployeesInStep) {
  KSMatrix* matrix = ks::as<KSMatrix>(add(KSMatrix::class_()->alloc()->initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(
                                              KSMakeRect(20, 20, 300, 200), KSListModeMatrix, KSButtonCell::class_(),
                                              1, 2),
                                          7));
  matrix->setCellSize(KSMakeSize(120, 18));
  connect<OVMatrixAssociation>(matrix, {{"title", employees, "name"}});
  employees->redisplay();
  notices();
  ASSERT_EQ(matrix->numberOfRows(), 5);
  EXPECT_EQ(text(matrix->cellAtRow_column(1, 0)->title()), "Employee 2");
  EXPECT_EQ(matrix->selectedCell(), matrix->cellAtRow_column(1, 0));
  // A click on Employee 5's cell (index 5: row 2, column 1) selects it in the group.
  KSRect frame = matrix->cellFrameAtRow_column(2, 1);
  KSPoint middle = KSMakePoint(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
  {
    gw::ScriptedDriver driver(application);
    driver.click("Company", {gw::ViewKey::withTag(7)}, &middle);
    pump();
  }
  EXPECT_EQ(ovitest::indexes(employees->selectionIndexes()), "5");
  EXPECT_EQ(text(ks::as<KSString>(employees->selectedObjectValueForKey(str<"name">()))), "Employee 5");
  employees->setSelectionIndexes(numbers({0, 9}));
  notices();
  KSArray* selected = matrix->selectedCells();
  ASSERT_EQ(selected->count(), 2u);
  EXPECT_EQ(text(ks::as<KSCell>(selected->objectAtIndex(0))->title()), "Employee 1");
  EXPECT_EQ(text(ks::as<KSCell>(selected->objectAtIndex(1))->title()), "Employee 9");
}

TEST_F(PickTextAssociationOnSQLite, FiltersTheEmployeesAsTheUserTypes) {
  auto* field =
      ks::as<KSTextField>(add(KSTextField::class_()->alloc()->initWithFrame(KSMakeRect(20, 240, 160, 24)), 6));
  field->setEditable(YES);
  connect<OVPickTextAssociation>(field, {{"matchKey1", employees, "name"}});
  struct Step {
    const char* keys;
    const char* shown;
  } steps[] = {{"YEE 1", "Employee 1,Employee 10"},
               {"0", "Employee 10"},
               {"\x08\x08\x08\x08\x08\x08", "Employee 1,Employee 10,Employee 2,Employee 3,Employee 4,Employee 5,"
                                            "Employee 6,Employee 7,Employee 8,Employee 9"}};
  gw::ScriptedDriver driver(application);
  driver.click("Company", {gw::ViewKey::withTag(6)});
  pump();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    driver.text("Company", s.keys);
    pump();
    EXPECT_EQ(names(employees->displayedObjects()), s.shown);
  }
}

}  // namespace
