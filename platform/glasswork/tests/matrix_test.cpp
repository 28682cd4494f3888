// Matrices and forms: renewing keeps cells by position; cells found by
// point (the spacing belongs to none) and by tag; selection in radio and
// list mode by the driver's clicks, with Shift and Command; -1, -1
// deselecting; bad positions and counts refused; a form's entry being
// typed into is its selected cell.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSButtonCell.h"
#include "platform/glasswork/KSForm.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

using gwtest::utf8;
using gwtest::s;

class Matrices : public KitTest {
 protected:
  KSWindow* w = window("Matrix", 300, 200);
  GWClickTarget* target = gwtest::actionTarget("target");
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
  }
  KSMatrix* matrix(int mode, KSCell* prototype, int rows, int columns) {
    KSMatrix* m = KSMatrix::class_()->alloc()->initWithFrame_mode_prototype_numberOfRows_numberOfColumns(
        KSMakeRect(10, 10, 200, 150), mode, prototype, rows, columns);
    m->setTag(7);
    m->setCellSize(KSMakeSize(50, 20));
    m->setIntercellSpacing(KSMakeSize(2, 2));
    m->setTarget(target);
    m->setAction(ks::sel<"clicked:">());
    w->contentView()->addSubview(m);
    return m->autorelease();
  }
  KSCell* radioCell() {
    KSButtonCell* c = ks::as<KSButtonCell>(KSButtonCell::class_()->alloc()->initTextCell(s("r"))->autorelease());
    c->setButtonType(KSRadioButton);
    return c;
  }
  void clickAt(KSMatrix* m, int row, int column, uint32_t modifiers = 0) {
    KSRect f = m->cellFrameAtRow_column(row, column);
    KSPoint p = KSMakePoint(f.origin.x + 5, f.origin.y + 5);
    gw::ScriptedDriver driver(application);
    driver.click("Matrix", {ViewKey::withTag(7)}, &p, modifiers).tick(0.6);
    gwtest::pump(nullptr, 0.05);
  }
};

using gwtest::raisedBy;

TEST_F(Matrices, FiveTitledCellsInTwoColumnsRenewedToThreeRows) {
  KSMatrix* m = matrix(KSRadioModeMatrix, radioCell(), 1, 2);
  KSCell* first = m->cellAtRow_column(0, 0);
  KSCell* second = m->cellAtRow_column(0, 1);
  m->renewRows_columns(3, 2);
  const char* titles[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; i++) m->cellAtRow_column(i / 2, i % 2)->setTitle(s(titles[i]));
  int rows = 0, columns = 0;
  m->getNumberOfRows_columns(&rows, &columns);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(m->cells()->count(), 6u);
  EXPECT_EQ(m->cellAtRow_column(0, 0), first);  // kept where they were
  EXPECT_EQ(m->cellAtRow_column(0, 1), second);
  struct Case {
    int index;
    int row, column;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {4, 2, 0}};
  for (const Case& c : cases) {
    int row = -1, column = -1;
    KSCell* cell = ks::as<KSCell>(m->cells()->objectAtIndex(static_cast<uint32_t>(c.index)));
    ASSERT_TRUE(m->getRow_column_ofCell(&row, &column, cell));
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(utf8(cell->title()), titles[c.index]);
  }
  // Shrinking keeps the cells inside; the others leave.
  m->renewRows_columns(1, 1);
  EXPECT_EQ(m->cellAtRow_column(0, 0), first);
  EXPECT_EQ(second->controlView(), nullptr);
  m->sizeToCells();
  EXPECT_EQ(m->frame().size.width, 50);
  EXPECT_EQ(m->frame().size.height, 20);
}

TEST_F(Matrices, CellsByPointAndByTag) {
  KSMatrix* m = matrix(KSTrackModeMatrix, nullptr, 2, 2);
  struct Case {
    float x, y;
    bool found;
    int row, column;
  } cases[] = {
      {10, 10, true, 0, 0},  {55, 10, true, 0, 1}, {51, 10, false, 0, 0}, {10, 23, true, 1, 0},
      {10, 21, false, 0, 0}, {-1, 5, false, 0, 0}, {10, 100, false, 0, 0}, {101, 30, true, 1, 1}, {105, 30, false, 0, 0},
  };
  for (const Case& c : cases) {
    int row = -1, column = -1;
    EXPECT_EQ(m->getRow_column_forPoint(&row, &column, KSMakePoint(c.x, c.y)), c.found ? YES : NO) << c.x << "," << c.y;
    if (c.found) {
      EXPECT_EQ(row, c.row) << c.x << "," << c.y;
      EXPECT_EQ(column, c.column) << c.x << "," << c.y;
    }
  }
  for (int i = 0; i < 4; i++) m->cellAtRow_column(i / 2, i % 2)->setTag(10 * i);
  EXPECT_EQ(m->cellWithTag(30), m->cellAtRow_column(1, 1));
  EXPECT_EQ(m->cellWithTag(5), nullptr);
  EXPECT_TRUE(m->selectCellWithTag(20));
  EXPECT_EQ(m->selectedRow(), 1);
  EXPECT_EQ(m->selectedColumn(), 0);
  EXPECT_FALSE(m->selectCellWithTag(99));
  EXPECT_EQ(m->selectedCell(), m->cellAtRow_column(1, 0));
}

TEST_F(Matrices, ARadioMatrixKeepsOneCellOn) {
  KSMatrix* m = matrix(KSRadioModeMatrix, radioCell(), 1, 3);
  struct Case {
    int column;
    std::vector<int> states;
  } cases[] = {{0, {1, 0, 0}}, {2, {0, 0, 1}}, {2, {0, 0, 1}}, {1, {0, 1, 0}}};
  for (const Case& c : cases) {
    heard().clear();
    clickAt(m, 0, c.column);
    std::vector<int> states;
    for (int i = 0; i < 3; i++) states.push_back(m->cellAtRow_column(0, i)->state());
    EXPECT_EQ(states, c.states) << c.column;
    EXPECT_EQ(m->selectedColumn(), c.column);
    EXPECT_EQ(heard(), std::vector<std::string>{"target clicked 7"});
  }
  m->selectCellAtRow_column(-1, -1);
  EXPECT_EQ(m->selectedCell(), nullptr);
  EXPECT_EQ(m->selectedCells()->count(), 0u);
  for (int i = 0; i < 3; i++) EXPECT_EQ(m->cellAtRow_column(0, i)->state(), 0);
}

TEST_F(Matrices, ListModeSelectsWithShiftAndCommand) {
  KSMatrix* m = matrix(KSListModeMatrix, nullptr, 4, 1);
  struct Case {
    const char* name;
    int row;
    uint32_t modifiers;
    std::vector<int> selected;
  } cases[] = {
      {"click", 1, 0, {1}},
      {"shift-click below", 3, KSShiftKeyMask, {1, 2, 3}},
      {"command-click takes one out", 2, KSCommandKeyMask, {1, 3}},
      {"click alone again", 0, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clickAt(m, c.row, 0, c.modifiers);
    std::vector<int> selected;
    KSArray* cells = m->selectedCells();
    for (uint32_t i = 0; i < cells->count(); i++) {
      int row = -1, column = -1;
      m->getRow_column_ofCell(&row, &column, ks::as<KSCell>(cells->objectAtIndex(i)));
      selected.push_back(row);
    }
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(m->selectedRow(), c.row);
  }
  m->setSelectionFrom_to_anchor_highlight(0, 2, 0, YES);
  EXPECT_EQ(m->selectedCells()->count(), 3u);
  m->selectCellAtRow_column(-1, -1);
  EXPECT_EQ(m->selectedCells()->count(), 0u);
}

TEST_F(Matrices, ADoubleClickSendsTheDoubleAction) {
  KSMatrix* m = matrix(KSTrackModeMatrix, nullptr, 1, 2);
  m->setDoubleAction(ks::sel<"clicked:">());
  KSPoint p = KSMakePoint(5, 5);
  gw::ScriptedDriver driver(application);
  driver.doubleClick("Matrix", {ViewKey::withTag(7)}, &p);
  gwtest::pump(nullptr, 0.05);
  // Each click's action, and the double action after the second.
  EXPECT_EQ(heard(), std::vector<std::string>(3, "target clicked 7"));
}

TEST_F(Matrices, BadCountsAndPositionsAreRefused) {
  KSMatrix* m = matrix(KSRadioModeMatrix, nullptr, 2, 2);
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* raised;
  } cases[] = {
      {"renew to -1 rows", [m] { m->renewRows_columns(-1, 2); }, "KSInvalidArgumentException"},
      {"renew to -3 columns", [m] { m->renewRows_columns(1, -3); }, "KSInvalidArgumentException"},
      {"select 5, 5", [m] { m->selectCellAtRow_column(5, 5); }, "KSRangeException"},
      {"select -1, 0", [m] { m->selectCellAtRow_column(-1, 0); }, "KSRangeException"},
      {"insert row 9", [m] { m->insertRow(9); }, "KSRangeException"},
      {"remove column -1", [m] { m->removeColumn(-1); }, "KSRangeException"},
      {"put a nil cell", [m] { m->putCell_atRow_column(nil, 0, 0); }, "KSInvalidArgumentException"},
      {"selection past the end", [m] { m->setSelectionFrom_to_anchor_highlight(0, 4, 0, YES); }, "KSRangeException"},
      {"mode 4", [m] { m->setMode(4); }, "KSInvalidArgumentException"},
      {"negative cell size", [m] { m->setCellSize(KSMakeSize(-1, 2)); }, "KSInvalidArgumentException"},
      {"a matrix made with -2 rows",
       [] {
         KSMatrix::class_()->alloc()->initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(
             KSMakeRect(0, 0, 1, 1), 0, nil, -2, 1);
       },
       "KSInvalidArgumentException"},
  };
  for (const Case& c : cases) EXPECT_EQ(raisedBy(c.body), c.raised) << c.name;
  EXPECT_EQ(m->cellAtRow_column(5, 5), nullptr);
  EXPECT_EQ(m->cellAtRow_column(-1, -1), nullptr);
  EXPECT_EQ(m->numberOfRows(), 2);
  EXPECT_EQ(m->numberOfColumns(), 2);
  // Rows and columns come and go around the selection.
  m->selectCellAtRow_column(1, 1);
  KSCell* chosen = m->selectedCell();
  m->insertRow(0);
  m->insertColumn(0);
  EXPECT_EQ(m->selectedCell(), chosen);
  EXPECT_EQ(m->selectedRow(), 2);
  m->removeRow(0);
  m->removeColumn(0);
  EXPECT_EQ(m->selectedCell(), chosen);
  m->removeRow(1);
  EXPECT_EQ(m->selectedCell(), nullptr);
}

TEST_F(Matrices, AFormsEntryBeingTypedIntoIsItsSelectedCell) {
  KSForm* form = ks::as<KSForm>(KSForm::class_()->alloc()->initWithFrame(KSMakeRect(10, 10, 200, 80))->autorelease());
  form->setTag(7);
  w->contentView()->addSubview(form);
  KSFormCell* name = form->addEntry(s("Name:"));
  KSFormCell* age = form->addEntry(s("Age of the owner:"));
  EXPECT_EQ(form->numberOfRows(), 2);
  EXPECT_EQ(name->titleWidth(), age->titleWidth());
  EXPECT_EQ(utf8(age->title()), "Age of the owner:");
  KSRect f = form->cellFrameAtRow_column(1, 0);
  KSPoint p = KSMakePoint(f.origin.x + f.size.width - 10, f.origin.y + 5);
  gw::ScriptedDriver driver(application);
  driver.click("Matrix", {ViewKey::withTag(7)}, &p).text("Matrix", "41");
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(form->selectedCell(), static_cast<KSCell*>(age));
  EXPECT_EQ(form->indexOfSelectedItem(), 1);
  ASSERT_NE(form->currentEditor(), nullptr);
  driver.key("Matrix", "\r");
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(utf8(age->stringValue()), "41");
  EXPECT_EQ(utf8(name->stringValue()), "");
  EXPECT_EQ(raisedBy([form] { form->addEntry(nil); }), "KSInvalidArgumentException");
  EXPECT_EQ(raisedBy([form] { form->insertEntry_atIndex(s("x"), 5); }), "KSRangeException");
}

}  // namespace
