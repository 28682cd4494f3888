// The control, text and action associations over the Company model in
// SQLite, through the ODBC adaptor: a form of two cells edits an employee
// through the kit's field editor and the save reaches the database; a text
// view round-trips typed text; an insertion button adds two selected
// employees to a department, whose keys the save sets.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovinterface/OVActionCellAssociation.h"
#include "ovinterface/OVActionInsertionAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVTextAssociation.h"
#include "ovinterface/tests/display_group_sqlite_support.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSForm.h"
#include "platform/glasswork/KSTextView.h"
#include "platform/glasswork/KSWindow.h"

namespace {

using ks::str;
using odbctest::Source;
using ovitest::numbers;
using ovitest::S;

constexpr const char* kTitle = "Company";

class AssociationsOnSQLiteBase : public ovitest::CompanyOnSQLite {
 protected:
  void SetUp() override {
    ovitest::CompanyOnSQLite::SetUp();
    if (HasFatalFailure()) return;
    application = KSApplication::class_()->sharedApplication();
    application->discardEventsMatchingMask_beforeEvent(KSAnyEventMask, nil);
    employees = groupOver(staff);
    window = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
        KSMakeRect(100, 100, 400, 300), KSTitledWindowMask, KSBackingStoreBuffered, NO);
    window->setTitle(S(kTitle));
    window->makeKeyAndOrderFront(nil);
  }
  void TearDown() override {
    for (OVAssociation* a : made) {
      a->breakConnection();
      KSRelease(a);
    }
    if (window) {
      window->endEditingFor(nil);
      window->orderOut(nil);
      KSRelease(window);
    }
    for (OVDisplayGroup* g : groups) {
      g->setDataSource(nil);
      KSRelease(g);
    }
    KSRelease(departments);
    ovitest::CompanyOnSQLite::TearDown();
  }
  OVDisplayGroup* groupOver(OVDatabaseDataSource* source) {
    OVDisplayGroup* g = OVDisplayGroup::class_()->alloc()->init();
    g->setDataSource(source);
    g->setSortOrderings(ovitest::orderedBy("name"));
    EXPECT_TRUE(g->fetch());
    groups.push_back(g);
    endOfEvent();
    return g;
  }
  template <class A>
  A* connect(id object, std::initializer_list<std::tuple<const char*, OVDisplayGroup*, const char*>> bindings) {
    A* a = ks::as<A>(A::class_()->alloc()->initWithObject(object));
    for (auto& [aspect, on, key] : bindings) a->bindAspect_displayGroup_key(S(aspect), on, key ? S(key) : nullptr);
    a->establishConnection();
    made.push_back(a);
    return a;
  }
  KSView* add(Class cls, KSRect frame) {
    KSView* v = ks::asClass<KSView>(cls)->alloc()->initWithFrame(frame);
    window->contentView()->addSubview(v);
    return v->autorelease();
  }
  void pump() {
    for (;;) {
      ks::AutoreleasePool inner;
      KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(
          KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05), KSDefaultRunLoopMode, YES);
      if (!e) return;
      application->sendEvent(e);
    }
  }
  void type(const char* text, const char* ending = nullptr) {
    gw::ScriptedDriver driver(application);
    driver.text(kTitle, text);
    if (ending) driver.key(kTitle, ending);
    pump();
  }
  std::string read(const char* sql) {
    std::string joined;
    for (const odbctest::Row& row : odbctest::query(Source::SQLite, sql))
      joined += (joined.empty() ? "" : ",") + (row.at(0) ? *row.at(0) : std::string("NULL"));
    return joined;
  }
  // The seed names each employee "Employee <its PERSON_ID>".
  static std::string idOf(id employee) {
    return ovitest::text(ks::as<KSString>(ks::rootFace(employee)->valueForKey(str<"name">()))).substr(9);
  }
  std::string selectedID(OVDisplayGroup* g) { return idOf(g->selectedObject()); }
  KSApplication* application = nullptr;
  KSWindow* window = nullptr;
  OVDisplayGroup* employees = nullptr;
  OVDatabaseDataSource* departments = nullptr;
  std::vector<OVDisplayGroup*> groups;
  std::vector<OVAssociation*> made;
};

class ControlAssociationOnSQLite : public AssociationsOnSQLiteBase {};
class TextAssociationOnSQLite : public AssociationsOnSQLiteBase {};
class ActionAssociationOnSQLite : public AssociationsOnSQLiteBase {};

// Name and department key typed into a form, each ended with return, then
// saved: the employee's row holds both.
TEST_F(ControlAssociationOnSQLite, AFormEditsAnEmployeeAndTheSaveReachesTheDatabase) {
  KSForm* form = ks::as<KSForm>(add(KSForm::class_(), KSMakeRect(10, 150, 300, 60)));
  KSFormCell* name = form->addEntry(S("Name"));
  // The employee's country code is no class property of the model (the
  // country relationship is) and countries are read-only: the second
  // cell edits the department key, a number read by a formatter.
  KSFormCell* department = form->addEntry(S("Department"));
  KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();
  formatter->setFormat(S("0"));
  department->setFormatter(formatter);
  connect<OVActionCellAssociation>(name, {{"value", employees, "name"}});
  connect<OVActionCellAssociation>(department, {{"value", employees, "deptID"}});
  ASSERT_TRUE(employees->setSelectionIndexes(numbers({2})));
  endOfEvent();
  std::string id = selectedID(employees);
  EXPECT_EQ(ovitest::text(name->stringValue()), "Employee " + id);
  EXPECT_EQ(ovitest::text(department->stringValue()),
            ovitest::text(ks::rootFace(employees->selectedObjectValueForKey(str<"deptID">()))->description()));
  form->selectTextAtIndex(0);
  type("Renamed by form", "\r");
  form->selectTextAtIndex(1);
  type("6", "\r");
  EXPECT_EQ(employees->editingAssociation(), nil);
  ec->saveChanges();
  std::string sql = "SELECT \"NAME\" || '/' || \"DEPT_ID\" FROM \"PERSON\" WHERE \"PERSON_ID\" = " + id;
  EXPECT_EQ(read(sql.c_str()), "Renamed by form/6");
}

// Text typed into a text view bound to the name is saved with the editing
// context's save, which first ends the editing.
TEST_F(TextAssociationOnSQLite, TypedTextRoundTripsThroughTheDatabase) {
  KSTextView* view = ks::as<KSTextView>(add(KSTextView::class_(), KSMakeRect(10, 10, 300, 100)));
  view->setRichText(NO);
  connect<OVTextAssociation>(view, {{"value", employees, "name"}});
  ASSERT_TRUE(employees->setSelectionIndexes(numbers({0})));
  endOfEvent();
  std::string id = selectedID(employees);
  window->makeFirstResponder(view);
  view->selectAll(nil);
  type("Typed in a text view");
  ec->saveChanges();
  EXPECT_EQ(employees->editingAssociation(), nil);
  std::string sql = "SELECT \"NAME\" FROM \"PERSON\" WHERE \"PERSON_ID\" = " + id;
  EXPECT_EQ(read(sql.c_str()), "Typed in a text view");
  window->makeFirstResponder(window);
}

// Two selected employees added to the selected department by the
// insertion button; the save sets their department keys.
TEST_F(ActionAssociationOnSQLite, AnInsertionButtonAddsSelectedEmployeesToADepartment) {
  departments = OVDatabaseDataSource::class_()->alloc()->initWithEditingContext_entityName(ec, S("Department"));
  OVDisplayGroup* depts = groupOver(departments);
  KSButton* button = ks::as<KSButton>(add(KSButton::class_(), KSMakeRect(10, 250, 100, 24)));
  connect<OVActionInsertionAssociation>(
      button, {{"source", employees, nullptr}, {"destination", depts, "employees"}});
  ASSERT_TRUE(employees->setSelectionIndexes(numbers({0, 1})));
  ASSERT_TRUE(depts->setSelectionIndexes(numbers({})));
  endOfEvent();
  EXPECT_FALSE(button->isEnabled());
  ASSERT_TRUE(depts->setSelectionIndexes(numbers({4})));
  endOfEvent();
  ASSERT_TRUE(button->isEnabled());
  // The seed names each department "Department <its DEPT_ID>".
  std::string dept = ovitest::text(ks::as<KSString>(depts->selectedObjectValueForKey(str<"name">()))).substr(11);
  KSArray* chosen = employees->selectedObjects();
  std::string ids;
  for (uint32_t i = 0; i < chosen->count(); i++)
    ids += (i ? "," : "") + idOf(chosen->objectAtIndex(i));
  button->performClick(nil);
  ec->saveChanges();
  std::string sql = "SELECT \"DEPT_ID\" FROM \"PERSON\" WHERE \"PERSON_ID\" IN (" + ids + ") ORDER BY \"PERSON_ID\"";
  EXPECT_EQ(read(sql.c_str()), dept + "," + dept);
}

}  // namespace
