// The column association's cell editing through the driver: the edited
// row's object takes the value once (the table's following set-value
// request is skipped), with several rows selected too; a value the group
// refuses keeps the cell editing and the association as the group's
// editing association; text the formatter cannot read asks the value
// aspect's end-editing question.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/table_association_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSWindow.h"

namespace {

using gw::ViewKey;
using ks::sel;
using ks::str;
using ovitest::names;
using ovitest::numbers;
using ovitest::text;

class ColumnAssociation : public ovitest::TableAssociationTest {
 protected:
  void SetUp() override {
    TableAssociationTest::SetUp();
    make();
    delegateRefusing({});
  }
  int sets() {
    auto& told = delegate->told();
    return int(std::count(told.begin(), told.end(), "displayGroup:didSetValue:forObject:key:"));
  }
  OVColumnAssociation* association(int c) { return ks::as<OVColumnAssociation>(column(c)->identifier()); }
  // The cell edited: by a double click, or (when the click would change
  // the selection) started by the program; then typed and, when ending, return.
  void edit(int c, int row, bool click, const char* typed, bool ending) {
    gw::ScriptedDriver driver(application);
    if (click) {
      KSPoint at = cellPoint(c, row);
      driver.doubleClick("People", {ViewKey::withTag(7), ViewKey::atIndex(0), ViewKey::atIndex(0)}, &at);
      pump();
    } else {
      table->editColumn_row_withEvent_select(c, row, nil, YES);
    }
    driver.text("People", typed);
    if (ending) driver.key("People", "\r");
    pump();
  }
};

TEST_F(ColumnAssociation, TheEditedRowsObjectTakesTheValueOnce) {
  struct Case {
    const char* name;
    KSArray* selected;
    int row;
    bool click;
    const char* after;
  } cases[] = {
      {"a double click on a row", numbers({1}), 2, true, "Ann,Bob,Zed,Dee,Eve"},
      {"two rows selected: the edited one, not the first selected", numbers({0, 3}), 3, false, "Ann,Bob,Cid,Zed,Eve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::as<KSMutableDictionary>(people->objectAtIndex(2))->setObject_forKey(ovitest::S("Cid"), str<"name">());
    ks::as<KSMutableDictionary>(people->objectAtIndex(3))->setObject_forKey(ovitest::S("Dee"), str<"name">());
    ASSERT_TRUE(group->setSelectionIndexes(c.selected));
    endOfEvent();
    delegate->told().clear();
    edit(0, c.row, c.click, "Zed", true);
    EXPECT_EQ(names(group->allObjects()), c.after);
    EXPECT_EQ(sets(), 1) << "the table's set-value request after saveEdits is skipped";
    EXPECT_EQ(table->editedRow(), -1);
    EXPECT_EQ(group->editingAssociation(), nil);
    EXPECT_FALSE(association(0)->_didChange);
    EXPECT_FALSE(association(0)->_alreadySetObject);
  }
}

TEST_F(ColumnAssociation, AValueTheGroupRefusesKeepsTheCellEditing) {
  ASSERT_TRUE(group->setSelectionIndexes(numbers({1})));
  endOfEvent();
  edit(0, 1, true, "bad", true);
  EXPECT_EQ(table->editedRow(), 1) << "still editing";
  ASSERT_NE(table->currentEditor(), nullptr);
  EXPECT_EQ(text(table->currentEditor()->string()), "bad");
  EXPECT_EQ(group->editingAssociation(), static_cast<id>(association(0)));
  EXPECT_TRUE(association(0)->_didChange);
  EXPECT_FALSE(association(0)->endEditing()) << "the group's end of editing is refused too";
  EXPECT_EQ(names(group->allObjects()), "Ann,Bob,Cid,Dee,Eve");
  // Typing a good value over it ends the edit, written once.
  delegate->told().clear();
  gw::ScriptedDriver driver(application);
  table->currentEditor()->setString(ovitest::S("Bea"));
  driver.key("People", "\r");
  pump();
  EXPECT_EQ(names(group->allObjects()), "Ann,Bea,Cid,Dee,Eve");
  EXPECT_EQ(sets(), 1);
  EXPECT_EQ(group->editingAssociation(), nil);
}

// Aborting the edit after a refusal leaves nothing to write: the group's
// next change of selection neither writes the table's value into the
// selected object nor is refused, and the next value the table sets for
// a cell is taken.
TEST_F(ColumnAssociation, AnEditAbortedAfterARefusalWritesNothingLater) {
  ASSERT_TRUE(group->setSelectionIndexes(numbers({1})));
  endOfEvent();
  edit(0, 1, true, "bad", true);
  ASSERT_EQ(table->editedRow(), 1);
  EXPECT_TRUE(table->abortEditing());
  delegate->told().clear();
  EXPECT_TRUE(group->setSelectionIndexes(numbers({2})));
  EXPECT_EQ(sets(), 0);
  EXPECT_EQ(group->editingAssociation(), nil);
  EXPECT_EQ(names(group->allObjects()), "Ann,Bob,Cid,Dee,Eve");
  association(0)->tableView_setObjectValue_forTableColumn_row(table, ovitest::S("Kim"), column(0), 3);
  EXPECT_EQ(names(group->allObjects()), "Ann,Bob,Cid,Kim,Eve");
}

TEST_F(ColumnAssociation, TextTheFormatterCannotReadAsksTheValueAspectsQuestion) {
  column(1)->dataCell()->setFormatter(KSNumberFormatter::class_()->alloc()->init()->autorelease());
  ASSERT_TRUE(group->setSelectionIndexes(numbers({2})));
  endOfEvent();
  edit(1, 2, true, "12x", true);
  EXPECT_NE(recorder.asked.find("12x age Cid"), std::string::npos) << recorder.asked;
  EXPECT_EQ(recorder.asker, static_cast<id>(association(1)));
  EXPECT_EQ(table->editedRow(), 2) << "the group said no: still editing";
  EXPECT_TRUE(table->abortEditing());
}

TEST_F(ColumnAssociation, ARowTheEnabledAspectClosesIsNotEdited) {
  ks::as<KSMutableDictionary>(people->objectAtIndex(1))->setObject_forKey(KSNumber::class_()->numberWithInt(0),
                                                                            str<"open">());
  association(0)->bindAspect_displayGroup_key(str<"enabled">(), group, str<"open">());
  EXPECT_TRUE(association(0)->_enabledAspectBound);
  EXPECT_FALSE(association(0)->isEditableAtRow(1));
  KSPoint at = cellPoint(0, 1);
  gw::ScriptedDriver driver(application);
  driver.doubleClick("People", {ViewKey::withTag(7), ViewKey::atIndex(0), ViewKey::atIndex(0)}, &at);
  pump();
  EXPECT_EQ(table->editedRow(), -1);
  EXPECT_EQ(names(group->selectedObjects()), "Bob") << "the click still selects";
}

}  // namespace
