// Combo boxes: items or a data source (one of 3 lists 3), completion of
// text typed by the driver, the selection notice to the delegate and the
// notification center, and the items' operations refused while a data
// source is used.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSComboBox.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// A data source of three colours, and a delegate noting selection changes.
struct GWColourSource : KSObject {
  KS_CLASS_FACE(GWColourSource)
};

namespace {

const char* const kColours[] = {"Red", "Green", "Blue"};

int count(GWColourSource*, SEL, KSComboBox*) { return 3; }
id valueAt(GWColourSource*, SEL, KSComboBox*, int i) { return KSString::class_()->stringWithUTF8String(kColours[i]); }
uint32_t indexOf(GWColourSource*, SEL, KSComboBox*, KSString* s) {
  for (uint32_t i = 0; i < 3; i++)
    if (std::string(s->UTF8String()) == kColours[i]) return i;
  return KSNotFound;
}
void selectionChanged(GWColourSource*, SEL, KSNotification*) { gwtest::hear("comboBoxSelectionDidChange"); }

}  // namespace

KS_CLASS_DEFINITION(GWColourSource, KSObject);
KS_REGISTER_CLASS(GWColourSource, {
                                      ks::method<count>("numberOfItemsInComboBox:"),
                                      ks::method<valueAt>("comboBox:objectValueForItemAtIndex:"),
                                      ks::method<indexOf>("comboBox:indexOfItemWithStringValue:"),
                                      ks::method<selectionChanged>("comboBoxSelectionDidChange:"),
                                  });

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

using gwtest::utf8;
using gwtest::s;

class ComboBoxes : public KitTest {
 protected:
  KSWindow* w = window("Combo", 240, 80);
  KSComboBox* box = nullptr;
  GWColourSource* source = GWColourSource::class_()->alloc()->init()->autorelease();
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    box = ks::as<KSComboBox>(view(KSComboBox::class_(), w->contentView(), KSMakeRect(10, 30, 200, 22), 3));
    box->setDelegate(source);
  }
};

TEST_F(ComboBoxes, ADataSourceOfThreeItemsListsThree) {
  box->setUsesDataSource(YES);
  box->setDataSource(source);
  EXPECT_EQ(box->numberOfItems(), 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(utf8(ks::as<KSString>(box->itemObjectValueAtIndex(i))), kColours[i]);
  EXPECT_EQ(box->indexOfItemWithObjectValue(s("Blue")), 2);
  EXPECT_EQ(box->indexOfItemWithObjectValue(s("Pink")), -1);
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* raised;
  } cases[] = {
      {"adding to the items", [this] { box->addItemWithObjectValue(s("x")); }, "KSInternalInconsistencyException"},
      {"the items' array", [this] { box->objectValues(); }, "KSInternalInconsistencyException"},
      {"index 3", [this] { box->itemObjectValueAtIndex(3); }, "KSRangeException"},
      {"select 4", [this] { box->selectItemAtIndex(4); }, "KSRangeException"},
  };
  for (const Case& c : cases) {
    std::string name;
    KS_DURING
      c.body();
    KS_HANDLER
      name = localException->name()->UTF8String();
    KS_ENDHANDLER
    EXPECT_EQ(name, c.raised) << c.name;
  }
}

TEST_F(ComboBoxes, SelectingPostsTheNoticeAndTakesTheValue) {
  box->addItemsWithObjectValues(KSArray::class_()->arrayWithObjects(s("one"), s("two"), s("three")));
  GWNoticeRecorder* recorder = gwtest::recorder();
  gwtest::observe(recorder, KSComboBoxSelectionDidChangeNotification, box);
  box->selectItemAtIndex(1);
  EXPECT_EQ(heard(), (std::vector<std::string>{"KSComboBoxSelectionDidChangeNotification", "comboBoxSelectionDidChange"}));
  EXPECT_EQ(utf8(box->stringValue()), "two");
  EXPECT_EQ(box->indexOfSelectedItem(), 1);
  EXPECT_EQ(utf8(ks::as<KSString>(box->objectValueOfSelectedItem())), "two");
  heard().clear();
  box->selectItemAtIndex(1);  // no change, no notice
  EXPECT_TRUE(heard().empty());
  box->removeItemAtIndex(1);
  EXPECT_EQ(box->indexOfSelectedItem(), -1);
  EXPECT_EQ(box->numberOfItems(), 2);
}

TEST_F(ComboBoxes, TypedTextIsCompletedFromTheItems) {
  box->addItemsWithObjectValues(KSArray::class_()->arrayWithObjects(s("Monday"), s("Tuesday"), s("Thursday")));
  box->setCompletes(YES);
  struct Case {
    const char* keys;
    const char* text;
    uint32_t selectedFrom, selectedLength;
  } cases[] = {
      {"T", "Tuesday", 1, 6},     // the first item that starts with it
      {"h", "Thursday", 2, 6},    // typing replaces the completed part
      {"\x7f", "Th", 2, 0},       // deleting completes nothing
      {"x", "Thx", 3, 0},         // no item starts so
  };
  gw::ScriptedDriver driver(application);
  driver.click("Combo", {ViewKey::withTag(3)});
  gwtest::pump(nullptr, 0.05);
  KSText* editor = box->currentEditor();
  ASSERT_NE(editor, nullptr);
  for (const Case& c : cases) {
    driver.key("Combo", c.keys);
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(utf8(editor->string()), c.text) << c.keys;
    EXPECT_EQ(editor->selectedRange().location, c.selectedFrom) << c.keys;
    EXPECT_EQ(editor->selectedRange().length, c.selectedLength) << c.keys;
  }
  driver.key("Combo", "\r");
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(utf8(box->stringValue()), "Thx");
}

}  // namespace
