// Table views: rows and columns of a table of row height 17 with spacing,
// selections by clicks and arrow keys with one notice each, a refusing
// delegate, columns moved and resized by their header, scrolling a row
// into view, a drawing of a 100,000-row table asking only for the cells
// in view, and a data source that answers nil or a negative count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSBrowserCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSTableHeaderView.h"
#include "platform/glasswork/KSTextView.h"
#include "platform/glasswork/tests/table_test_support.h"

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::utf8;

class Tables : public gwtest::TableTest {
 protected:
  gw::ViewPath tablePath() { return {ViewKey::withTag(7), ViewKey::atIndex(0), ViewKey::atIndex(0)}; }
  gw::ViewPath headerPath() { return {ViewKey::withTag(7), ViewKey::atIndex(2), ViewKey::ofClass("KSTableHeaderView")}; }
  std::string order() {
    std::string s;
    for (uint32_t i = 0; i < table->tableColumns()->count(); i++)
      s += utf8(ks::as<KSString>(ks::as<KSTableColumn>(table->tableColumns()->objectAtIndex(i))->identifier()));
    return s;
  }
};

bool same(KSRect a, KSRect b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

TEST_F(Tables, RowsAndColumnsOfATableOfRowHeightSeventeenWithSpacing) {
  make(1000);
  EXPECT_EQ(table->frame().size.width, 360);
  EXPECT_EQ(table->frame().size.height, 19000);
  struct RowCase {
    const char* name;
    KSRect rect;
    uint32_t first, count;
  } rows[] = {
      {"the first row exactly", {{0, 0}, {10, 19}}, 0, 1},
      {"across the spacing into the next", {{0, 18}, {10, 2}}, 0, 2},
      {"the second row exactly", {{0, 19}, {10, 19}}, 1, 1},
      {"a sliver of row 5", {{0, 95}, {10, 0.5f}}, 5, 1},
      {"past the last row", {{0, 18999}, {10, 100}}, 999, 1},
      {"from above the table", {{0, -50}, {10, 60}}, 0, 1},
      {"an empty rectangle", {{0, 40}, {0, 0}}, 0, 0},
      {"below the table", {{0, 19000}, {10, 50}}, 0, 0},
  };
  for (const RowCase& c : rows) {
    SCOPED_TRACE(c.name);
    KSRange r = table->rowsInRect(c.rect);
    EXPECT_EQ(r.length, c.count);
    if (c.count) {
      EXPECT_EQ(r.location, c.first);
    }
  }
  EXPECT_TRUE(same(table->rectOfRow(0), KSMakeRect(0, 0, 360, 19)));
  EXPECT_TRUE(same(table->rectOfRow(5), KSMakeRect(0, 95, 360, 19)));
  EXPECT_TRUE(KSIsEmptyRect(table->rectOfRow(-1)));
  EXPECT_TRUE(KSIsEmptyRect(table->rectOfRow(1000)));
  EXPECT_TRUE(same(table->rectOfColumn(2), KSMakeRect(180, 0, 90, 19000)));
  EXPECT_TRUE(same(table->frameOfCellAtColumn_row(1, 5), KSMakeRect(91.5f, 96, 87, 17)));
  KSRange columns = table->columnsInRect(KSMakeRect(100, 0, 100, 10));
  EXPECT_EQ(columns.location, 1u);
  EXPECT_EQ(columns.length, 2u);
  EXPECT_EQ(table->rowAtPoint(KSMakePoint(5, 96)), 5);
  EXPECT_EQ(table->rowAtPoint(KSMakePoint(5, 19000)), -1);
  EXPECT_EQ(table->columnAtPoint(KSMakePoint(275, 5)), 3);
  EXPECT_EQ(table->columnAtPoint(KSMakePoint(400, 5)), -1);
}

TEST_F(Tables, ClicksAndArrowKeysSelectWithOneNoticeEach) {
  make(20);
  table->setAllowsMultipleSelection(YES);
  w->makeFirstResponder(table);
  const char* down = "\xEF\x9C\x81";  // U+F701
  const char* up = "\xEF\x9C\x80";    // U+F700
  struct Step {
    const char* name;
    int clickRow;  // -1: the key below
    const char* key;
    uint32_t modifiers;
    const char* selection;
    std::vector<std::string> heard;
  } steps[] = {
      {"a click", 2, nullptr, 0, "2", {"shouldSelectRow 2", "selectionDidChange 1"}},
      {"shift-click: the range from the anchor",
       5,
       nullptr,
       KSShiftKeyMask,
       "2 3 4 5",
       {"shouldSelectRow 3", "shouldSelectRow 4", "shouldSelectRow 5", "selectionDidChange 4"}},
      {"command-click on a selected row takes it out", 4, nullptr, KSCommandKeyMask, "2 3 5", {"selectionDidChange 3"}},
      {"command-click adds one", 7, nullptr, KSCommandKeyMask, "2 3 5 7", {"shouldSelectRow 7", "selectionDidChange 4"}},
      {"down: the row after the last selected", -1, down, 0, "8", {"shouldSelectRow 8", "selectionDidChange 1"}},
      {"shift-down extends", -1, down, KSShiftKeyMask, "8 9", {"shouldSelectRow 9", "selectionDidChange 2"}},
      {"shift-up back to the anchor", -1, up, KSShiftKeyMask, "8", {"selectionDidChange 1"}},
      {"shift-up past it", -1, up, KSShiftKeyMask, "7 8", {"shouldSelectRow 7", "selectionDidChange 2"}},
      {"a click on the first row", 0, nullptr, 0, "0", {"shouldSelectRow 0", "selectionDidChange 1"}},
      {"up at the first row: nothing", -1, up, 0, "0", {}},
      {"a click the delegate refuses keeps the selection", 6, nullptr, 0, "0", {"shouldSelectRow 6"}},
  };
  watcher->refusedRow = 6;
  gw::ScriptedDriver driver(application);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    heard().clear();
    if (s.clickRow >= 0) {
      KSPoint at = cellPoint(0, s.clickRow);
      driver.click("Table", tablePath(), &at, s.modifiers);
    } else {
      driver.key("Table", s.key, 0, s.modifiers);
    }
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(selection(), s.selection);
    EXPECT_EQ(heard(), s.heard);
  }
}

TEST_F(Tables, TheProgramsSelectionChangesPostOnceAndOnlyWhenTheyChange) {
  make(20);
  table->setAllowsMultipleSelection(YES);
  struct Step {
    const char* name;
    void (*act)(KSTableView*);
    const char* selection;
    int notices;
  } steps[] = {
      {"select 4", [](KSTableView* t) { t->selectRow_byExtendingSelection(4, NO); }, "4", 1},
      {"select 4 again", [](KSTableView* t) { t->selectRow_byExtendingSelection(4, NO); }, "4", 0},
      {"extend with 9", [](KSTableView* t) { t->selectRow_byExtendingSelection(9, YES); }, "4 9", 1},
      {"deselect all", [](KSTableView* t) { t->deselectAll(nil); }, "", 1},
      {"deselect all again", [](KSTableView* t) { t->deselectAll(nil); }, "", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    heard().clear();
    s.act(table);
    EXPECT_EQ(selection(), s.selection);
    EXPECT_EQ(static_cast<int>(heard().size()), s.notices);
  }
  EXPECT_EQ(table->selectedRow(), -1);
  table->selectRow_byExtendingSelection(6, NO);
  table->setAllowsEmptySelection(NO);
  table->deselectAll(nil);
  EXPECT_EQ(selection(), "6") << "without empty selection the last row stays";
  table->setAllowsMultipleSelection(NO);
  table->selectRow_byExtendingSelection(8, YES);
  EXPECT_EQ(selection(), "8") << "without multiple selection extending replaces";
}

TEST_F(Tables, TheHeaderMovesAndResizesColumns) {
  make(20);
  gw::ScriptedDriver driver(application);
  driver.drag("Table", headerPath(), KSMakePoint(45, 10), KSMakePoint(200, 10), 4);
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(order(), "bcad");
  EXPECT_EQ(heard(), std::vector<std::string>{"columnDidMove 0 to 2"});
  heard().clear();
  // The right edge of the first column, now "b", dragged 20 points on.
  driver.tick(0.6).drag("Table", headerPath(), KSMakePoint(89, 10), KSMakePoint(109, 10), 2);
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(ks::as<KSTableColumn>(table->tableColumns()->objectAtIndex(0))->width(), 107);
  EXPECT_EQ(table->frame().size.width, 380);
  EXPECT_EQ(heard(), std::vector<std::string>{"columnDidResize b from 87"});
  heard().clear();
  table->setAllowsColumnReordering(NO);
  driver.tick(0.6).drag("Table", headerPath(), KSMakePoint(45, 10), KSMakePoint(200, 10), 4);
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(order(), "bcad");
  EXPECT_TRUE(heard().empty());
}

TEST_F(Tables, ScrollRowToVisiblePutsRowNineHundredInView) {
  make(1000);
  table->scrollRowToVisible(900);
  KSRect visible = table->visibleRect();
  KSRect row = table->rectOfRow(900);
  EXPECT_GE(row.origin.y, visible.origin.y);
  EXPECT_LE(row.origin.y + row.size.height, visible.origin.y + visible.size.height);
  EXPECT_EQ(visible.origin.y + visible.size.height, row.origin.y + row.size.height) << "the least move";
}

TEST_F(Tables, AScreenOfAHundredThousandRowsAsksOnlyForTheCellsInView) {
  make(100000);
  for (int row : {0, 50000, 99999}) {
    SCOPED_TRACE(row);
    table->scrollRowToVisible(row);
    source->asks = 0;
    watcher->displayed = 0;
    w->display();
    KSRect visible = table->visibleRect();
    KSRange rows = table->rowsInRect(visible), columns = table->columnsInRect(visible);
    EXPECT_EQ(columns.length, 3u) << "196 points show columns a to c";
    EXPECT_LE(rows.length, 12u);
    EXPECT_GE(rows.length, 11u);
    EXPECT_EQ(source->asks, static_cast<int>(rows.length * columns.length));
    EXPECT_EQ(watcher->displayed, source->asks) << "the delegate sees each cell drawn";
  }
}

TEST_F(Tables, ADoubleClickOnACellThatCannotBeEditedSendsTheDoubleAction) {
  make(20);
  table->setTag(9);
  table->setTarget(gwtest::actionTarget("table"));
  table->setDoubleAction(ks::sel<"clicked:">());
  gw::ScriptedDriver driver(application);
  KSPoint at = cellPoint(1, 3);
  driver.doubleClick("Table", tablePath(), &at);
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(heard().back(), "table clicked 9");
  EXPECT_EQ(table->clickedRow(), 3);
  EXPECT_EQ(table->clickedColumn(), 1);
  EXPECT_EQ(table->editedRow(), -1);
}

TEST_F(Tables, BadDataAndBadArgumentsAreRefusedCleanly) {
  make(30);
  source->answersNil = YES;
  source->asks = 0;
  w->display();
  EXPECT_GT(source->asks, 0) << "nil values draw as empty cells";
  source->rows = -5;
  EXPECT_EQ(gwtest::raisedBy([&] { table->reloadData(); }), "KSInternalInconsistencyException");
  source->rows = 30;
  table->reloadData();
  struct Case {
    const char* name;
    void (*act)(KSTableView*);
    const char* raises;
  } cases[] = {
      {"selecting past the rows", [](KSTableView* t) { t->selectRow_byExtendingSelection(30, NO); }, "KSRangeException"},
      {"selecting row -1", [](KSTableView* t) { t->selectRow_byExtendingSelection(-1, NO); }, "KSRangeException"},
      {"moving to a column that is not there", [](KSTableView* t) { t->moveColumn_toColumn(0, 4); }, "KSRangeException"},
      {"editing outside", [](KSTableView* t) { t->editColumn_row_withEvent_select(4, 0, nil, YES); }, "KSRangeException"},
      {"a nil column", [](KSTableView* t) { t->addTableColumn(nil); }, "KSInvalidArgumentException"},
      {"a column of the table already",
       [](KSTableView* t) { t->addTableColumn(ks::as<KSTableColumn>(t->tableColumns()->objectAtIndex(0))); },
       "KSInvalidArgumentException"},
      {"a row height of 0", [](KSTableView* t) { t->setRowHeight(0); }, "KSInvalidArgumentException"},
  };
  for (const Case& c : cases) EXPECT_EQ(gwtest::raisedBy([&] { c.act(table); }), c.raises) << c.name;
  // The data shrinking drops the rows it no longer has from the selection.
  table->setAllowsMultipleSelection(YES);
  table->selectRow_byExtendingSelection(3, NO);
  table->selectRow_byExtendingSelection(25, YES);
  source->rows = 10;
  table->reloadData();
  EXPECT_EQ(selection(), "3");
  EXPECT_EQ(table->selectedRow(), 3);
}

TEST_F(Tables, SizeToFitSharesTheClipsWidthAmongTheColumns) {
  make(5);
  ks::as<KSTableColumn>(table->tableColumns()->objectAtIndex(3))->setResizable(NO);
  ks::as<KSTableColumn>(table->tableColumns()->objectAtIndex(0))->setMinWidth(60);
  table->sizeToFit();
  // 196 for four columns of spacing 3: 184 of widths, d keeps its 87, the
  // other three share the 97 left, a stopping at its minimum of 60.
  std::vector<float> widths;
  for (uint32_t i = 0; i < 4; i++) widths.push_back(ks::as<KSTableColumn>(table->tableColumns()->objectAtIndex(i))->width());
  EXPECT_EQ(widths[0], 60);
  EXPECT_FLOAT_EQ(widths[1] + widths[2], 37);
  EXPECT_EQ(widths[3], 87);
  EXPECT_FLOAT_EQ(table->frame().size.width, 196);
}

// Fills a browser's columns with "item <n>" rows, branches all but the last.
void fillColumn(KSBrowser*, int column, KSMatrix* m) {
  for (int r = 0; r < 4; r++) {
    m->addRow();
    KSBrowserCell* cell = ks::as<KSBrowserCell>(m->cellAtRow_column(r, 0));
    cell->setStringValue(KSString::class_()->stringWithFormat(KSString::class_()->stringWithUTF8String("item %d.%d"), column, r));
    cell->setLeaf(r == 3 || column == 2);
  }
}

}  // namespace

struct GWPictureBrowserDelegate : KSObject {
  KS_CLASS_FACE(GWPictureBrowserDelegate)
};
namespace {
void pictureRows(GWPictureBrowserDelegate*, SEL, KSBrowser* b, int column, KSMatrix* m) { fillColumn(b, column, m); }
}  // namespace
KS_CLASS_DEFINITION(GWPictureBrowserDelegate, KSObject);
KS_REGISTER_CLASS(GWPictureBrowserDelegate, {ks::method<pictureRows>("browser:createRowsForColumn:inMatrix:")});

namespace {

TEST_F(Tables, AWindowOfAScrolledTableABrowserAndATextViewIsWrittenAsPNG) {
  make(200);
  table->setDrawsGrid(YES);
  table->selectRow_byExtendingSelection(2, NO);
  table->scrollRowToVisible(0);
  GWPictureBrowserDelegate* d = GWPictureBrowserDelegate::class_()->alloc()->init()->autorelease();
  KSBrowser* browser = ks::as<KSBrowser>(view(KSBrowser::class_(), w->contentView(), KSMakeRect(232, 120, 180, 130)));
  browser->setMaxVisibleColumns(2);
  browser->setDelegate(d);
  browser->loadColumnZero();
  browser->selectRow_inColumn(1, 0);
  KSScrollView* textScroll =
      ks::as<KSScrollView>(view(KSScrollView::class_(), w->contentView(), KSMakeRect(232, 10, 180, 100)));
  textScroll->setBorderType(KSBezelBorder);
  textScroll->setHasVerticalScroller(YES);
  KSTextView* text = ks::as<KSTextView>(KSTextView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 160, 96))->autorelease());
  textScroll->setDocumentView(text);
  text->setString(KSString::class_()->stringWithUTF8String("A text view with words that wrap to its width, and a red part."));
  text->setTextColor_range(KSColor::class_()->redColor(), KSMakeRange(53, 8));
  std::string path = gwtest::outputPath("collection-views.png");
  ASSERT_TRUE(w->writePNGToFile(KSString::class_()->stringWithUTF8String(path.c_str())));
  // The table's clip view starts 22 points below the scroll view's top
  // (y 234): row r of the table spans window y 212 - 19r down to 193 - 19r.
  gwtest::expectPixels(path, {
                                 {"the selected row 2, right of its text", 62, 165, 0xff0a246a},
                                 {"an unselected row's cell", 62, 108, 0xffffffff},
                                 {"the grid line right of column a, row 5", 101, 108, 0xff808080},
                                 {"the grid line right of column a, in the selected row", 101, 165, 0xff808080},
                                 {"the browser's selected cell, item 0.1 (right of its text)", 300, 205, 0xff0a246a},
                                 {"the text view's background", 400 - 30, 30, 0xffffffff},
                             });
}

}  // namespace
