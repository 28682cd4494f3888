// Editing a table's cells: a double click edits a cell in the field
// editor, return writes the typed value back through the data source once
// while the table's objectValue is that value; a delegate that refuses
// the edit, a formatter that refuses the text, and a value the delegate
// finds invalid each keep things as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/tests/table_test_support.h"

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::utf8;

class TableEditing : public gwtest::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    make(20, true);
  }
  // A double click on the cell, then typed and the ending keys.
  void edit(int column, int row, const char* typed, const char* ending) {
    gw::ScriptedDriver driver(application);
    KSPoint at = cellPoint(column, row);
    driver.doubleClick("Table", {ViewKey::withTag(7), ViewKey::atIndex(0), ViewKey::atIndex(0)}, &at);
    if (typed) driver.text("Table", typed);
    if (ending) driver.key("Table", ending);
    gwtest::pump(nullptr, 0.05);
  }
  // The lines the delegate and data source heard, less the selection's.
  std::vector<std::string> editingHeard() {
    std::vector<std::string> lines;
    for (const std::string& l : heard())
      if (l.rfind("shouldSelectRow", 0) != 0 && l.rfind("selectionDidChange", 0) != 0) lines.push_back(l);
    return lines;
  }
};

TEST_F(TableEditing, ADoubleClickTypedTextAndReturnWriteTheCellOnce) {
  edit(1, 4, "new", nullptr);
  EXPECT_EQ(table->editedRow(), 4);
  EXPECT_EQ(table->editedColumn(), 1);
  ASSERT_NE(table->currentEditor(), nullptr);
  EXPECT_EQ(utf8(table->currentEditor()->string()), "new") << "typing replaced the selected old value b4";
  EXPECT_EQ(utf8(ks::as<KSString>(table->objectValue())), "new") << "the table answers the text while it edits";
  gw::ScriptedDriver driver(application);
  driver.key("Table", "\r");
  gwtest::pump(nullptr, 0.05);
  std::vector<std::string> expected = {
      "shouldEdit b 4",
      "textShouldBeginEditing",
      "isValidObject new while table value new",
      "set new column b row 4 while table value new",
  };
  EXPECT_EQ(editingHeard(), expected);
  EXPECT_EQ(table->editedRow(), -1);
  EXPECT_EQ(table->editedColumn(), -1);
  EXPECT_EQ(table->currentEditor(), nullptr);
  EXPECT_EQ(w->firstResponder(), static_cast<KSResponder*>(table));
}

TEST_F(TableEditing, TheDelegateRefusingTheEditStartsNone) {
  watcher->refusesEdit = YES;
  edit(0, 2, nullptr, nullptr);
  EXPECT_EQ(editingHeard(), std::vector<std::string>{"shouldEdit a 2"});
  EXPECT_EQ(table->editedRow(), -1);
  EXPECT_EQ(table->currentEditor(), nullptr);
}

TEST_F(TableEditing, RefusedTextOrAnInvalidValueKeepsTheEdit) {
  KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();
  ks::as<KSTableColumn>(table->tableColumns()->objectAtIndex(1))->dataCell()->setFormatter(formatter);
  struct Case {
    const char* name;
    int column;
    const char* typed;
    BOOL acceptsUnformatted, refusesValue;
    std::vector<std::string> ending;  // what return makes them hear
    bool editing;                     // still editing after return
  } cases[] = {
      {"the formatter refuses, the delegate says no", 1, "12x", NO, NO,
       {"didFailToFormatString 12x (Invalid number)"}, true},
      {"the formatter refuses, the delegate takes the text", 1, "12x", YES, NO,
       {"didFailToFormatString 12x (Invalid number)", "isValidObject 12x while table value 12x",
        "set 12x column b row 6 while table value 12x"},
       false},
      {"the delegate finds the value invalid", 0, "bad", NO, YES, {"isValidObject bad while table value bad"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watcher->acceptsUnformatted = c.acceptsUnformatted;
    watcher->refusesValue = c.refusesValue;
    edit(c.column, 6, c.typed, nullptr);
    heard().clear();
    gw::ScriptedDriver driver(application);
    driver.key("Table", "\r");
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(editingHeard(), c.ending);
    EXPECT_EQ(table->editedRow() == 6, c.editing);
    EXPECT_EQ(table->currentEditor() != nullptr, c.editing);
    if (c.editing) {
      EXPECT_EQ(utf8(table->currentEditor()->string()), c.typed);
      EXPECT_TRUE(table->abortEditing());
      EXPECT_EQ(table->editedRow(), -1);
    }
    driver.tick(0.6);
    gwtest::pump(nullptr, 0.05);
  }
}

}  // namespace
