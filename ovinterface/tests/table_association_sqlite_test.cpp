// A table of three columns (name, kind, deptID) over a display group of
// the Company model's employees in SQLite, 250 of them added by the test:
// the table asks its association only for the rows it shows, wherever it
// is scrolled; a column moved by a drag in the header re-sorts the group
// by column order; a click selects in the group; and a cell edited through
// the driver is saved and read back from the database.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovinterface/OVColumnAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVTableViewAssociation.h"
#include "ovinterface/tests/display_group_sqlite_support.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableHeaderView.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSWindow.h"

// A column association that notes the rows it is asked values of; it is
// never a default for a column (the registry tests list the defaults).
struct TVCountingColumn : OVColumnAssociation {
  KS_CLASS_FACE(TVCountingColumn)
};

namespace {

using gw::ViewKey;
using ks::sel;
using ks::str;
using odbctest::Source;
using ovitest::numbers;
using ovitest::S;
using ovitest::text;

std::set<int> asked;

float neverDefault(Class, SEL, id) { return 0; }

id valueAsked(TVCountingColumn* self, SEL cmd, KSTableView* t, KSTableColumn* c, int row) {
  asked.insert(row);
  return ks::sendSuper<id>(&TVCountingColumn::_obrt_class, self, cmd, t, c, row);
}

class TableAssociationOnSQLite : public ovitest::CompanyOnSQLite {
 protected:
  void SetUp() override {
    ovitest::CompanyOnSQLite::SetUp();
    if (HasFatalFailure()) return;
    execute("BEGIN");
    for (int i = 1; i <= 250; i++) {
      std::string sql = "INSERT INTO \"PERSON\" (\"PERSON_ID\", \"KIND\", \"NAME\", \"COUNTRY_CODE\", \"DEPT_ID\") VALUES (" +
                        std::to_string(1000 + i) + ", 'E', 'Staff " + std::string(i < 10 ? "00" : i < 100 ? "0" : "") +
                        std::to_string(i) + "', 'NO', " + std::to_string(i % 3 + 1) + ")";
      execute(sql.c_str());
    }
    execute("COMMIT");
    application = KSApplication::class_()->sharedApplication();
    group = OVDisplayGroup::class_()->alloc()->init();
    group->setDataSource(staff);
    group->setSortOrderings(ovitest::orderedBy("name"));
    ASSERT_TRUE(group->fetch());
    ASSERT_EQ(group->displayedObjects()->count(), 260u) << "the seed's 10 employees and the 250 added";
    window = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
        KSMakeRect(100, 100, 320, 240), KSTitledWindowMask, KSBackingStoreBuffered, NO);
    window->setTitle(S("Staff"));
    window->makeKeyAndOrderFront(nil);
    scroll = ks::as<KSScrollView>(KSScrollView::class_()->alloc()->initWithFrame(KSMakeRect(10, 10, 300, 214)));
    scroll->setBorderType(KSBezelBorder);
    scroll->setHasVerticalScroller(YES);
    ks::as<KSView>(scroll)->setTag(7);
    window->contentView()->addSubview(scroll);
    KSRelease(scroll);
    table = ks::as<KSTableView>(KSTableView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0))->autorelease());
    table->setRowHeight(17);
    table->setIntercellSpacing(KSMakeSize(3, 2));
    table->setAllowsColumnReordering(YES);
    scroll->setDocumentView(table);
    for (const char* key : {"name", "kind", "deptID"}) {
      KSTableColumn* c = KSTableColumn::class_()->alloc()->initWithIdentifier(nil);
      c->setWidth(90);
      c->setEditable(YES);
      c->headerCell()->setStringValue(S(key));
      table->addTableColumn(c);
      auto* a = ks::as<OVColumnAssociation>(TVCountingColumn::class_()->alloc()->initWithObject(c));
      a->bindAspect_displayGroup_key(str<"value">(), group, S(key));
      a->establishConnection();
      a->release();
      KSRelease(c);
    }
    endOfEvent();
  }
  void TearDown() override {
    if (window) {
      window->orderOut(nil);
      KSRelease(window);
    }
    if (application) application->discardEventsMatchingMask_beforeEvent(KSAnyEventMask, nil);
    if (group) group->setDataSource(nil);
    KSRelease(group);
    ovitest::CompanyOnSQLite::TearDown();
  }
  void queue() { OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6); }
  void pump() {
    for (;;) {
      ks::AutoreleasePool inner;
      KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(
          KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05), KSDefaultRunLoopMode, YES);
      if (!e) break;
      application->sendEvent(e);
    }
    queue();
  }
  KSRange visible() { return table->rowsInRect(table->visibleRect()); }
  // The rows the association was asked for by a display of the window.
  std::set<int> rowsDrawn() {
    asked.clear();
    window->display();
    return asked;
  }
  std::set<int> rowsOf(KSRange r) {
    std::set<int> rows;
    for (uint32_t i = r.location; i < r.location + r.length; i++) rows.insert(int(i));
    return rows;
  }
  KSPoint cellPoint(int c, int row) {
    KSRect f = table->frameOfCellAtColumn_row(c, row);
    return KSMakePoint(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
  }
  gw::ViewPath tablePath() { return {ViewKey::withTag(7), ViewKey::atIndex(0), ViewKey::atIndex(0)}; }
  gw::ViewPath headerPath() {
    KSArray* views = ks::as<KSView>(scroll)->subviews();
    for (uint32_t i = 0; i < views->count(); i++) {
      id v = views->objectAtIndex(i);
      if (ks::rootFace(v)->isKindOfClass(KSClipView::class_()) &&
          ks::as<KSClipView>(v)->documentView() == static_cast<KSView*>(table->headerView()))
        return {ViewKey::withTag(7), ViewKey::atIndex(int(i)), ViewKey::atIndex(0)};
    }
    ADD_FAILURE() << "no header";
    return {};
  }
  std::string read(const char* sql) {
    std::string joined;
    for (const odbctest::Row& row : odbctest::query(Source::SQLite, sql))
      joined += (joined.empty() ? "" : ",") + (row.at(0) ? *row.at(0) : std::string("NULL"));
    return joined;
  }
  std::string nameAt(int row) {
    return text(ks::as<KSString>(group->valueForObjectAtIndex_key(uint32_t(row), str<"name">())));
  }

  KSApplication* application = nullptr;
  OVDisplayGroup* group = nullptr;
  KSWindow* window = nullptr;  // retained
  KSScrollView* scroll = nullptr;
  KSTableView* table = nullptr;
};

TEST_F(TableAssociationOnSQLite, ScrolledSortedSelectedAndEditedThroughTheDriver) {
  ASSERT_EQ(table->numberOfRows(), 260);
  KSRange shown = visible();
  ASSERT_EQ(shown.location, 0u);
  ASSERT_GT(shown.length, 5u);
  ASSERT_LT(shown.length, 12u);
  EXPECT_EQ(rowsDrawn(), rowsOf(shown)) << "only the visible rows are asked for";

  // The group selects a row far below: the table scrolls to it and asks
  // for the rows then in view only.
  ASSERT_TRUE(group->setSelectionIndexes(numbers({200})));
  queue();
  EXPECT_EQ(table->selectedRow(), 200);
  shown = visible();
  EXPECT_TRUE(200 >= shown.location && 200 < shown.location + shown.length);
  EXPECT_EQ(rowsDrawn(), rowsOf(shown));

  // A click on another visible row selects it in the group.
  int target = int(shown.location) + 1;
  gw::ScriptedDriver driver(application);
  KSPoint at = cellPoint(0, target);
  driver.click("Staff", tablePath(), &at);
  pump();
  EXPECT_EQ(ovitest::indexes(group->selectionIndexes()), std::to_string(target));

  // Sorting by column order; dragging the deptID header to the front
  // re-sorts by deptID, then name.
  auto* a = ks::as<OVTableViewAssociation>(table->dataSource());
  a->setSortsByColumnOrder(YES);
  KSRect from = table->headerView()->headerRectOfColumn(2), to = table->headerView()->headerRectOfColumn(0);
  driver.drag("Staff", headerPath(), KSMakePoint(from.origin.x + 20, from.origin.y + 5),
              KSMakePoint(to.origin.x + 5, to.origin.y + 5), 4);
  pump();
  ASSERT_EQ(text(ks::as<KSString>(ks::as<KSTableColumn>(table->tableColumns()->objectAtIndex(0))->headerCell()->stringValue())),
            "deptID");
  KSArray* orderings = group->sortOrderings();
  ASSERT_EQ(orderings->count(), 3u);
  EXPECT_EQ(text(ks::as<OVSortOrdering>(orderings->objectAtIndex(0))->key()), "deptID");
  EXPECT_EQ(text(ks::as<OVSortOrdering>(orderings->objectAtIndex(1))->key()), "name");
  EXPECT_EQ(nameAt(0), "Employee 1") << "department 1 first, by name";
  EXPECT_EQ(nameAt(1), "Staff 003");

  // Edit the name of the selected row (the group kept the object selected
  // through the sort) by a double click, typing and return.
  unsigned selected = unsigned(ks::as<KSNumber>(group->selectionIndexes()->objectAtIndex(0))->intValue());
  table->scrollRowToVisible(int(selected));
  std::string old = nameAt(int(selected));
  std::string id = read(("SELECT \"PERSON_ID\" FROM \"PERSON\" WHERE \"NAME\" = '" + old + "'").c_str());
  ASSERT_FALSE(id.empty());
  // The name column is now the second one.
  at = cellPoint(1, int(selected));
  driver.doubleClick("Staff", tablePath(), &at);
  pump();
  driver.text("Staff", "Renamed through the table");
  driver.key("Staff", "\r");
  pump();
  EXPECT_EQ(table->editedRow(), -1);
  ec->saveChanges();
  EXPECT_EQ(read(("SELECT \"NAME\" FROM \"PERSON\" WHERE \"PERSON_ID\" = " + id).c_str()), "Renamed through the table");
}

}  // namespace

KS_CLASS_DEFINITION(TVCountingColumn, OVColumnAssociation);
KS_REGISTER_CLASS(TVCountingColumn, {ks::method<valueAsked>("tableView:objectValueForTableColumn:row:")},
                  {ks::method<neverDefault>("priorityForUseWithObject:")});
