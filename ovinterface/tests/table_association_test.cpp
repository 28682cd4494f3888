// The table view association: the automatic one and its replacement, the
// two selections in step both ways (the driver's clicks and keys, a
// refused selection), sorting by column order, per-row appearance read
// from the recorded drawing, editability, the archive, the selection kept
// in sight and the rows and columns it is asked about that it has not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/table_association_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSTextFieldCell.h"
#include "platform/glasswork/KSWindow.h"

// Counts the notices it is sent.
struct TVNoticeCounter : KSObject {
  KS_CLASS_FACE(TVNoticeCounter)
  int _count;
};
// A table answering one selected row, -1.
struct TVMinusOneTable : KSTableView {
  KS_CLASS_FACE(TVMinusOneTable)
};

namespace {

void noticed(TVNoticeCounter* self, SEL, id) { self->_count++; }
int oneSelected(TVMinusOneTable*, SEL) { return 1; }
int minusOne(TVMinusOneTable*, SEL) { return -1; }

using gw::ViewKey;
using ks::sel;
using ks::str;
using ovitest::names;
using ovitest::numbers;
using ovitest::S;
using ovitest::text;

// "name:compareAscending: age:compareDescending:"
std::string orderings(KSArray* list) {
  std::string s;
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
    auto* o = ks::as<OVSortOrdering>(list->objectAtIndex(i));
    s += (i ? " " : "") + text(o->key()) + ":" + (o->selector() ? sel_getName(o->selector()) : "null");
  }
  return s;
}

class TableAssociation : public ovitest::TableAssociationTest {
 protected:
  gw::ViewPath tablePath() { return {ViewKey::withTag(7), ViewKey::atIndex(0), ViewKey::atIndex(0)}; }
  // A developer's table association on the table, bound to the group.
  OVTableViewAssociation* developers(bool sorts = false) {
    auto* made = ks::as<OVTableViewAssociation>(OVTableViewAssociation::class_()->alloc()->initWithObject(table));
    made->bindAspect_displayGroup_key(str<"source">(), group, str<"">());
    made->setSortsByColumnOrder(sorts);
    made->autorelease();
    return made;
  }
  // The text lines one display of the window records ("text \"Ann\" ...",
  // with the font and colour each is drawn in).
  std::vector<std::string> displayedTexts() {
    window->graphicsContext()->clearRecording();
    window->display();
    std::vector<std::string> texts;
    KSArray* ops = window->graphicsContext()->recordedOperations();
    for (uint32_t i = 0; i < ops->count(); i++) {
      std::string line = text(ks::as<KSString>(ops->objectAtIndex(i)));
      if (line.rfind("text \"", 0) == 0) texts.push_back(line);
    }
    return texts;
  }
  static std::string lineDrawing(const std::vector<std::string>& texts, const char* what) {
    std::string quoted = std::string("text \"") + what + "\"";
    for (const std::string& l : texts)
      if (l.rfind(quoted, 0) == 0) return l;
    return "(not drawn)";
  }
};

TEST_F(TableAssociation, TheFirstBoundColumnGivesTheTableAnAssociationThatTheDevelopersReplaces) {
  make();
  OVTableViewAssociation* automatic = tableAssociation();
  ASSERT_NE(automatic, nullptr);
  EXPECT_TRUE(automatic->_autoCreated);
  EXPECT_TRUE(automatic->_isConnected);
  EXPECT_EQ(table->delegate(), static_cast<id>(automatic));
  EXPECT_EQ(automatic->displayGroup(), group);
  EXPECT_EQ(table->numberOfRows(), 5);
  EXPECT_EQ(text(ks::as<KSString>(automatic->tableView_objectValueForTableColumn_row(table, column(0), 2))), "Cid");
  EXPECT_EQ(ks::as<KSNumber>(automatic->tableView_objectValueForTableColumn_row(table, column(1), 3))->intValue(), 1);

  automatic->retain();
  OVTableViewAssociation* own = developers();
  own->establishConnection();
  EXPECT_FALSE(automatic->_isConnected) << "the automatic association's connection is broken";
  EXPECT_EQ(table->dataSource(), static_cast<id>(own));
  EXPECT_EQ(table->delegate(), static_cast<id>(own));
  EXPECT_FALSE(own->_autoCreated);
  automatic->release();

  // A column connected later leaves the developer's association alone.
  ks::as<OVColumnAssociation>(column(1)->identifier())->breakConnection();
  bindColumn(1, "name");
  EXPECT_EQ(table->dataSource(), static_cast<id>(own));
  own->breakConnection();
  EXPECT_EQ(table->dataSource(), nil);
  EXPECT_EQ(table->delegate(), nil);
}

TEST_F(TableAssociation, TheGroupsSelectionReachesTheTableOnlyWhenItShowsAnother) {
  make();
  OVTableViewAssociation* a = tableAssociation();
  TVNoticeCounter* counter = TVNoticeCounter::class_()->alloc()->init()->autorelease();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(counter, sel<"noticed:">(), KSTableViewSelectionDidChangeNotification, table);
  struct Case {
    const char* name;
    std::vector<int> tableRows;
    KSArray* groupIndexes;
    const char* after;
    int notices;  // the table's selection notices while selectionDidChange: runs
  } cases[] = {
      {"no row and no index: nothing", {}, KSArray::class_()->array(), "", 0},
      {"one row equal to the one index: nothing", {2}, numbers({2}), "2", 0},
      {"two rows equal to the two indexes: reselected all the same", {1, 3}, numbers({1, 3}), "1 3", 2},
      {"another row", {2}, numbers({4}), "4", 1},
      {"rows to none", {1, 3}, KSArray::class_()->array(), "", 1},
      {"none to two", {}, numbers({0, 4}), "0 4", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a->_updating = 1;
    table->deselectAll(nil);
    for (size_t i = 0; i < c.tableRows.size(); i++) table->selectRow_byExtendingSelection(c.tableRows[i], i > 0);
    a->_updating = 0;
    ASSERT_TRUE(group->setSelectionIndexes(c.groupIndexes));
    a->discardPendingNotification();
    counter->_count = 0;
    a->selectionDidChange(group);
    EXPECT_EQ(tableSelection(), c.after);
    EXPECT_EQ(counter->_count, c.notices);
    EXPECT_EQ(ovitest::indexes(group->selectionIndexes()), ovitest::indexes(c.groupIndexes))
        << "the table's notices did not come back to the group";
  }
  center->removeObserver(counter);
}

// A table whose one selected row is -1 (as an empty table may answer).
TEST_F(TableAssociation, OneSelectedRowAtMinusOneChangesNothingInTheGroup) {
  make();
  ASSERT_TRUE(group->setSelectionIndexes(numbers({3})));
  endOfEvent();
  OVTableViewAssociation* a = tableAssociation();
  a->retain()->autorelease();
  TVMinusOneTable* odd = ks::as<TVMinusOneTable>(TVMinusOneTable::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 50, 50)));
  a->breakConnection();
  a->_setObject(odd);
  a->establishConnection();
  a->tableViewSelectionDidChange(nil);
  EXPECT_EQ(ovitest::indexes(group->selectionIndexes()), "3");
  a->breakConnection();
  KSRelease(odd);
}

TEST_F(TableAssociation, ClicksShiftClicksAndArrowKeysSelectInTheGroup) {
  make();
  window->makeFirstResponder(table);
  const char* down = "\xEF\x9C\x81";  // U+F701
  const char* up = "\xEF\x9C\x80";    // U+F700
  struct Step {
    const char* name;
    int clickRow;  // -1: the key
    const char* key;
    uint32_t modifiers;
    const char* selected;  // the group's, and so the table's
    const char* names;
  } steps[] = {
      {"a click", 1, nullptr, 0, "1", "Bob"},
      {"shift-click: the range", 3, nullptr, KSShiftKeyMask, "1,2,3", "Bob,Cid,Dee"},
      {"down", -1, down, 0, "4", "Eve"},
      {"up", -1, up, 0, "3", "Dee"},
      {"shift-up extends", -1, up, KSShiftKeyMask, "2,3", "Cid,Dee"},
  };
  gw::ScriptedDriver driver(application);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.clickRow >= 0) {
      KSPoint at = cellPoint(0, s.clickRow);
      driver.click("People", tablePath(), &at, s.modifiers);
    } else {
      driver.key("People", s.key, 0, s.modifiers);
    }
    pump();
    EXPECT_EQ(ovitest::indexes(group->selectionIndexes()), s.selected);
    EXPECT_EQ(names(group->selectedObjects()), s.names);
  }
}

TEST_F(TableAssociation, AGroupRefusingTheSelectionPutsTheTableBack) {
  make();
  ASSERT_TRUE(group->setSelectionIndexes(numbers({1})));
  endOfEvent();
  EXPECT_EQ(tableSelection(), "1");
  delegateRefusing({"displayGroup:shouldChangeSelectionToIndexes:"});
  gw::ScriptedDriver driver(application);
  KSPoint at = cellPoint(0, 3);
  driver.click("People", tablePath(), &at);
  pump();
  EXPECT_EQ(ovitest::indexes(group->selectionIndexes()), "1");
  EXPECT_EQ(tableSelection(), "1") << "the refused row 3 is not left selected";
}

TEST_F(TableAssociation, SortingByColumnOrderFollowsTheColumnsAndTheirSelectors) {
  make();
  OVTableViewAssociation* a = tableAssociation();
  auto* name = ks::as<OVColumnAssociation>(column(0)->identifier());
  auto* age = ks::as<OVColumnAssociation>(column(1)->identifier());
  EXPECT_EQ(name->sortingSelector(), sel<"compareAscending:">());
  group->setSortOrderings(nil);
  struct Step {
    const char* name;
    std::function<void()> act;
    const char* orderings;  // the group's afterwards
    const char* shown;
  } steps[] = {
      {"the selector set to its value: no sort", [&] { age->setSortingSelector(sel<"compareAscending:">()); }, "",
       "Ann,Bob,Cid,Dee,Eve"},
      {"another selector sorts at once, sorting by column order off or not",
       [&] { age->setSortingSelector(sel<"compareDescending:">()); },
       "name:compareAscending: age:compareDescending:", "Ann,Bob,Cid,Dee,Eve"},
      {"moving a column without sorting by column order: no sort",
       [&] {
         group->setSortOrderings(nil);
         table->moveColumn_toColumn(1, 0);
       },
       "", "Ann,Bob,Cid,Dee,Eve"},
      {"switching it on sorts", [&] { a->setSortsByColumnOrder(YES); },
       "age:compareDescending: name:compareAscending:", "Cid,Eve,Ann,Bob,Dee"},
      {"moving a column with it sorts", [&] { table->moveColumn_toColumn(1, 0); },
       "name:compareAscending: age:compareDescending:", "Ann,Bob,Cid,Dee,Eve"},
      {"a null selector leaves the column out", [&] { name->setSortingSelector(nullptr); },
       "age:compareDescending:", "Cid,Eve,Ann,Bob,Dee"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(orderings(group->sortOrderings()), s.orderings);
    EXPECT_EQ(names(group->displayedObjects()), s.shown);
  }
}

TEST_F(TableAssociation, ColumnsThatCannotSortAreSkipped) {
  make(false, false);
  bindColumn(1, "age");
  // Column 0: first a plain identifier, then an association whose value
  // aspect has no key; a third column's association is bound to nothing.
  column(0)->setIdentifier(S("plain"));
  OVTableViewAssociation* a = tableAssociation();
  a->setSortsByColumnOrder(YES);
  EXPECT_EQ(orderings(group->sortOrderings()), "age:compareAscending:");
  EXPECT_EQ(a->tableView_objectValueForTableColumn_row(table, column(0), 0), nil);
  EXPECT_FALSE(a->tableView_shouldEditTableColumn_row(table, column(0), 0));
  a->tableView_setObjectValue_forTableColumn_row(table, S("x"), column(0), 0);  // nothing to take it

  auto* keyless = ks::as<OVColumnAssociation>(OVColumnAssociation::class_()->alloc()->initWithObject(column(0)));
  keyless->bindAspect_displayGroup_key(str<"value">(), group, nil);
  keyless->establishConnection();
  keyless->release();
  a->setSortOrderingByColumnOrder();
  EXPECT_EQ(orderings(group->sortOrderings()), "age:compareAscending:");
  EXPECT_EQ(a->tableView_objectValueForTableColumn_row(table, column(0), 0), nil);
}

TEST_F(TableAssociation, TheWillFetchNoticeSortsOnceBeforeTheFirstFetch) {
  make(false, false);
  bindColumn(0, "age");
  tableAssociation()->breakConnection();
  OVTableViewAssociation* own = developers(true);  // sorts now, not connected
  group->setSortOrderings(nil);
  own->establishConnection();
  EXPECT_EQ(orderings(group->sortOrderings()), "") << "connecting alone does not sort";
  ASSERT_TRUE(group->fetch());
  EXPECT_EQ(orderings(group->sortOrderings()), "age:compareAscending:");
  EXPECT_EQ(names(group->displayedObjects()), "Dee,Bob,Ann,Eve,Cid") << "sorted before the fetch displayed them";
  EXPECT_TRUE(own->_didSetSortOrdering);
  group->setSortOrderings(ovitest::orderedBy("name"));
  ASSERT_TRUE(group->fetch());
  EXPECT_EQ(orderings(group->sortOrderings()), "name:compareAscending:") << "only the first fetch";
}

// The table's aspects per row (bold, italic, colour); the name column's own
// colour (blue, Cid's only) and italic (0 for all) win over the table's,
// and its unbound bold reads 0.
TEST_F(TableAssociation, PerRowColoursAndFontsComeFromTheAspectsTheColumnsWinning) {
  KSColor* red = KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1);
  KSColor* blue = KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 1);
  KSColor* green = KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(0, 1, 0, 1);
  struct Row {
    int bold, italic;
    KSColor* tableColor;
    KSColor* columnColor;
  } rows[] = {{1, 1, red, nil}, {0, 0, green, nil}, {1, 0, red, blue}, {0, 1, green, nil}, {1, 1, red, nil}};
  for (uint32_t i = 0; i < 5; i++) {
    auto* p = ks::as<KSMutableDictionary>(people->objectAtIndex(i));
    p->setObject_forKey(KSNumber::class_()->numberWithInt(rows[i].bold), str<"bold">());
    p->setObject_forKey(KSNumber::class_()->numberWithInt(rows[i].italic), str<"italic">());
    if (rows[i].tableColor) p->setObject_forKey(rows[i].tableColor, str<"tableColor">());
    if (rows[i].columnColor) p->setObject_forKey(rows[i].columnColor, str<"columnColor">());
    p->setObject_forKey(KSNumber::class_()->numberWithInt(0), str<"plain">());
  }
  make(true, false);
  OVTableViewAssociation* own = developers();
  own->bindAspect_displayGroup_key(str<"textColor">(), group, str<"tableColor">());
  own->bindAspect_displayGroup_key(str<"bold">(), group, str<"bold">());
  own->bindAspect_displayGroup_key(str<"italic">(), group, str<"italic">());
  own->establishConnection();
  bindColumn(1, "age");
  // The name column: its own colour, and italic bound to 0 only for Cid's
  // row to show; bold unbound there reads 0 (not bold) over the table's.
  auto* name = ks::as<OVColumnAssociation>(OVColumnAssociation::class_()->alloc()->initWithObject(column(0)));
  name->bindAspect_displayGroup_key(str<"value">(), group, str<"name">());
  name->bindAspect_displayGroup_key(str<"textColor">(), group, str<"columnColor">());
  name->bindAspect_displayGroup_key(str<"italic">(), group, str<"plain">());
  name->establishConnection();
  name->release();
  std::vector<std::string> texts = displayedTexts();
  struct Case {
    const char* cell;
    const char* font;
    const char* colour;
  } cases[] = {
      // The name column: never bold (its bold aspect unbound reads 0), never
      // italic; Ann's colour the table's, Cid's the column's.
      {"Ann", "font DejaVuSans 12 ", "rgba(1,0,0,1)"},
      {"Cid", "font DejaVuSans 12 ", "rgba(0,0,1,1)"},
      // The age column follows the table.
      {"5", "font DejaVuSans-BoldOblique 12 ", "rgba(1,0,0,1)"},
      {"3", "font DejaVuSans 12 ", "rgba(0,1,0,1)"},
      {"9", "font DejaVuSans-Bold 12 ", "rgba(1,0,0,1)"},
      {"1", "font DejaVuSans-Oblique 12 ", "rgba(0,1,0,1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::string line = lineDrawing(texts, c.cell);
    EXPECT_NE(line.find(c.font), std::string::npos) << line;
    EXPECT_NE(line.find(c.colour), std::string::npos) << line;
  }
}

// A row whose colour is nil is drawn in its cell's own colour (the one the
// column's cell was given before any row set one), whatever row the shared
// cell showed before it: in the age column under the table's colour alone,
// in the name column under the column's over the table's. The window is
// drawn twice, so that the first row also follows a coloured one (the
// last), then once more after the age column got another cell.
TEST_F(TableAssociation, ARowWithoutAColourIsDrawnInTheCellsOwnWhicheverRowCameBefore) {
  auto rgb = [](float r, float g, float b) {
    return KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(r, g, b, 1);
  };
  KSColor *red = rgb(1, 0, 0), *green = rgb(0, 1, 0), *blue = rgb(0, 0, 1);
  const char *nameOwn = "rgba(1,0,1,1)", *ageOwn = "rgba(0,1,1,1)", *newAgeOwn = "rgba(1,1,0,1)";
  struct Row {
    const char *name, *age;
    KSColor *tableColor, *columnColor;
    const char *nameColour, *ageColour;  // nullptr: the cell's own
  } rows[] = {
      {"Ann", "5", nil, green, "rgba(0,1,0,1)", nullptr},
      {"Bob", "3", red, nil, "rgba(1,0,0,1)", "rgba(1,0,0,1)"},  // the table's under the column's nil
      {"Cid", "9", nil, nil, nullptr, nullptr},
      {"Dee", "1", nil, nil, nullptr, nullptr},
      {"Eve", "7", blue, nil, "rgba(0,0,1,1)", "rgba(0,0,1,1)"},
  };
  for (uint32_t i = 0; i < 5; i++) {
    auto* p = ks::as<KSMutableDictionary>(people->objectAtIndex(i));
    if (rows[i].tableColor) p->setObject_forKey(rows[i].tableColor, str<"tableColor">());
    if (rows[i].columnColor) p->setObject_forKey(rows[i].columnColor, str<"columnColor">());
  }
  make(true, false);
  // The cells' own colours, as an interface file gives them.
  ks::as<KSTextFieldCell>(column(0)->dataCell())->setTextColor(rgb(1, 0, 1));
  ks::as<KSTextFieldCell>(column(1)->dataCell())->setTextColor(rgb(0, 1, 1));
  OVTableViewAssociation* own = developers();
  own->bindAspect_displayGroup_key(str<"textColor">(), group, str<"tableColor">());
  own->establishConnection();
  bindColumn(1, "age");
  auto* name = ks::as<OVColumnAssociation>(OVColumnAssociation::class_()->alloc()->initWithObject(column(0)));
  name->bindAspect_displayGroup_key(str<"value">(), group, str<"name">());
  name->bindAspect_displayGroup_key(str<"textColor">(), group, str<"columnColor">());
  name->establishConnection();
  name->release();
  for (int pass = 0; pass < 3; pass++) {
    if (pass == 2) {
      auto* cell = ks::as<KSTextFieldCell>(KSTextFieldCell::class_()->alloc()->initTextCell(S("")));
      cell->setTextColor(rgb(1, 1, 0));
      column(1)->setDataCell(cell);
      cell->release();
    }
    std::vector<std::string> texts = displayedTexts();
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + ", pass " + std::to_string(pass));
      std::string nameLine = lineDrawing(texts, r.name), ageLine = lineDrawing(texts, r.age);
      std::string nameColour = r.nameColour ? r.nameColour : nameOwn;
      std::string ageColour = r.ageColour ? r.ageColour : pass == 2 ? newAgeOwn : ageOwn;
      EXPECT_NE(nameLine.find(nameColour), std::string::npos) << nameLine;
      EXPECT_NE(ageLine.find(ageColour), std::string::npos) << ageLine;
    }
  }
}

TEST_F(TableAssociation, TheEnabledAspectDecidesWhichRowsAreEditable) {
  make();
  OVTableViewAssociation* a = tableAssociation();
  for (int row = 0; row < 5; row++) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(a->isEditableAtRow(row)) << "an unbound enabled aspect: every row";
    EXPECT_TRUE(a->tableView_shouldEditTableColumn_row(table, column(0), row));
  }
  ks::as<KSMutableDictionary>(people->objectAtIndex(1))->setObject_forKey(KSNumber::class_()->numberWithInt(0),
                                                                            str<"open">());
  ks::as<KSMutableDictionary>(people->objectAtIndex(2))->setObject_forKey(KSNumber::class_()->numberWithInt(1),
                                                                            str<"open">());
  a->bindAspect_displayGroup_key(str<"enabled">(), group, str<"open">());  // reconnects
  struct Case {
    int row;
    bool editable;
  } cases[] = {{1, false}, {2, true}, {0, false} /* no value */, {7, false} /* no such row */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(bool(a->isEditableAtRow(c.row)), c.editable);
    EXPECT_EQ(bool(a->tableView_shouldEditTableColumn_row(table, column(0), c.row)), c.editable);
    KSCell* cell = column(0)->dataCell();
    a->tableView_willDisplayCell_forTableColumn_row(table, cell, column(0), c.row);
    KSColor* expected = c.editable ? KSColor::class_()->blackColor() : KSColor::class_()->darkGrayColor();
    EXPECT_TRUE(ks::rootFace(ks::as<KSTextFieldCell>(cell)->textColor())->isEqual(expected));
  }
}

TEST_F(TableAssociation, TheArchiveKeepsOnlyTheSortingFlag) {
  make();
  OVTableViewAssociation* a = developers(true);
  a->bindAspect_displayGroup_key(str<"bold">(), group, str<"age">());
  a->establishConnection();
  ASSERT_TRUE(a->_boldAspectBound);
  a->_didSetSortOrdering = 1;
  for (bool sorts : {true, false}) {
    SCOPED_TRACE(sorts);
    a->setSortsByColumnOrder(sorts);
    KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(a);
    auto* read = ks::as<OVTableViewAssociation>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(bool(read->_sortsByColumnOrder), sorts);
    EXPECT_FALSE(read->_autoCreated);
    EXPECT_FALSE(read->_didSetSortOrdering);
    EXPECT_FALSE(read->_boldAspectBound) << "recomputed at connection";
    EXPECT_NE(read->displayGroupForAspect(str<"bold">()), nullptr) << "the base's bindings are read too";
    EXPECT_FALSE(read->_isConnected);
  }
}

// Ten people, five rows visible; rows 0 to 4 are the visible range.
TEST_F(TableAssociation, TheSelectionIsScrolledIntoViewUnlessARowOfTheVisibleRangeIsSelected) {
  KSMutableArray* more = KSMutableArray::class_()->arrayWithArray(people);
  for (const char* n : {"Fay", "Gus", "Hal", "Ivy", "Jon"}) more->addObject(ovitest::person(n, 20));
  source->setArray(more);
  ASSERT_TRUE(group->fetch());
  make();
  endOfEvent();
  OVTableViewAssociation* a = tableAssociation();
  KSRange visible = table->rowsInRect(table->visibleRect());
  ASSERT_EQ(visible.location, 0u);
  ASSERT_EQ(visible.length, 5u);
  struct Case {
    const char* name;
    unsigned row;
    bool visible;
  } cases[] = {
      {"the first visible row", 0, true},
      {"the last visible row", 4, true},
      {"the row just below the visible range", 5, false},
      {"further below", 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table->scrollRowToVisible(0);
    a->_updating = 1;
    table->selectRow_byExtendingSelection(int(c.row), NO);
    a->_updating = 0;
    EXPECT_EQ(bool(ov::table::isSelectionVisible(table)), c.visible);
    table->deselectAll(nil);
    a->discardPendingNotification();
    ASSERT_TRUE(group->setSelectionIndexes(numbers({c.row})));
    a->discardPendingNotification();
    a->selectionDidChange(group);
    KSRange now = table->rowsInRect(table->visibleRect());
    EXPECT_TRUE(c.row >= now.location && c.row < now.location + now.length) << "row " << c.row << " is in view";
    EXPECT_EQ(now.location == 0, c.visible) << "the table scrolled only for a row out of view";
  }
}

TEST_F(TableAssociation, AnObjectOfTheWrongKindIsRefusedBeforeAnythingChanges) {
  make(false, false);
  struct Case {
    const char* name;
    Class cls;
    id object;
    const char* reason;
  } cases[] = {
      {"a table association on a column", OVTableViewAssociation::class_(), column(0),
       "*** OVTableViewAssociation -establishConnection: a KSTableColumn is not a table view"},
      {"a column association on a table", OVColumnAssociation::class_(), table,
       "*** OVColumnAssociation -establishConnection: a KSTableView is not a table column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* a = ks::asClass<OVAssociation>(c.cls)->alloc()->initWithObject(c.object)->autorelease();
    a->bindAspect_displayGroup_key(ovitest::S(c.cls == OVColumnAssociation::class_() ? "value" : "source"), group,
                                   str<"name">());
    EXPECT_EQ(ovitest::raised([&] { a->establishConnection(); }), c.reason);
    EXPECT_FALSE(a->_isConnected);
    EXPECT_EQ(OVAssociation::class_()->_associationForObject(c.object), nullptr);
    EXPECT_EQ(column(0)->identifier(), nil);
    EXPECT_EQ(table->dataSource(), nil);
  }
}

TEST_F(TableAssociation, RowsBeyondTheDisplayedObjectsReadNothingAndTakeNothing) {
  make();
  OVTableViewAssociation* a = tableAssociation();
  for (int row : {-1, 5, 1000}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(a->tableView_objectValueForTableColumn_row(table, column(0), row), nil);
    a->tableView_setObjectValue_forTableColumn_row(table, S("x"), column(0), row);
    a->tableView_willDisplayCell_forTableColumn_row(table, column(0)->dataCell(), column(0), row);
  }
  EXPECT_EQ(names(group->allObjects()), "Ann,Bob,Cid,Dee,Eve");
  EXPECT_EQ(a->numberOfRowsInTableView(table), 5);
}

}  // namespace

KS_CLASS_DEFINITION(TVNoticeCounter, KSObject);
KS_REGISTER_CLASS(TVNoticeCounter, {ks::method<noticed>("noticed:")});
KS_CLASS_DEFINITION(TVMinusOneTable, KSTableView);
KS_REGISTER_CLASS(TVMinusOneTable, {ks::method<oneSelected>("numberOfSelectedRows"),
                                    ks::method<minusOne>("selectedRow")});
