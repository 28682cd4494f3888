// The combo box association: the list it serves as the combo box's data
// source (every displayed object's title), the text and enabled state it
// shows (nothing at all with only enabled bound), the values it takes
// (an equal one without a change, a title naming no object refused), and
// typed text refused through the group's validation alert, the text an
// argument of the message and never its format.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVComboBoxAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/choice_list_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSComboBox.h"
#include "platform/glasswork/KSWindow.h"
#include "runtime/obrt.h"

namespace {

using ks::str;
using ovitest::numbers;
using ovitest::S;
using ovitest::text;

using Bindings = std::vector<std::tuple<const char*, OVDisplayGroup*, const char*>>;

class ComboBoxAssociation : public ovitest::ChoiceListTest {
 protected:
  void SetUp() override {
    ChoiceListTest::SetUp();
    combo = ks::as<KSComboBox>(KSComboBox::class_()->alloc()->initWithFrame(KSMakeRect(20, 180, 140, 24)));
    combo->setTag(5);
    window->contentView()->addSubview(combo);
    combo->release();
  }
  OVComboBoxAssociation* connect(const Bindings& bindings) {
    auto* a = ks::as<OVComboBoxAssociation>(OVComboBoxAssociation::class_()->alloc()->initWithObject(combo));
    for (auto& [aspect, g, key] : bindings) a->bindAspect_displayGroup_key(S(aspect), g, S(key));
    a->establishConnection();
    a->release();
    return a;
  }
  // The owner's department, through the titles key.
  std::string ownersDepartment() {
    id dept = owner->objectForKey(str<"dept">());
    return dept ? textOf(ks::rootFace(dept)->valueForKey(str<"name">())) : "(none)";
  }
  KSComboBox* combo = nullptr;
};

// With titles bound the association is the data source, and its list is
// every displayed object's title, nil and repeats included.
TEST_F(ComboBoxAssociation, ServesEveryDisplayedObjectsTitleAsDataSource) {
  listDepartments({department("Ann"), department(nullptr), department("Bob"), department("Ann")});
  OVComboBoxAssociation* a = connect({{"titles", list, "name"}, {"selectedObject", owners, "dept"}});
  EXPECT_EQ(class_getVersion(OVComboBoxAssociation::class_()), 1);
  EXPECT_EQ(combo->target(), static_cast<id>(a));
  EXPECT_EQ(combo->action(), ks::sel<"controlActed:">());
  EXPECT_EQ(combo->delegate(), static_cast<id>(a));
  EXPECT_TRUE(combo->usesDataSource());
  EXPECT_EQ(combo->dataSource(), static_cast<id>(a));
  ASSERT_EQ(combo->numberOfItems(), 4);
  std::vector<std::string> values;
  for (int i = 0; i < 4; i++) values.push_back(textOf(combo->itemObjectValueAtIndex(i)));
  EXPECT_EQ(values, (std::vector<std::string>{"Ann", "(nil)", "Bob", "Ann"}));
  struct Case {
    const char* text;
    uint32_t index;
  } cases[] = {{"Bob", 2}, {"Ann", 0}, {"Zed", KSNotFound}, {"", KSNotFound}};
  for (const Case& c : cases) EXPECT_EQ(a->comboBox_indexOfItemWithStringValue(combo, S(c.text)), c.index) << c.text;
  // Past the list: nil, not a raise.
  EXPECT_EQ(a->comboBox_objectValueForItemAtIndex(combo, -1), nullptr);
  EXPECT_EQ(a->comboBox_objectValueForItemAtIndex(combo, 4), nullptr);
  // Breaking lets go of what points at the association, which may be
  // freed then; what another object set is left.
  id other = ks::rootFace(KSObject::class_()->alloc()->init())->autorelease();
  combo->setTarget(other);
  a->breakConnection();
  EXPECT_EQ(combo->target(), other);
  EXPECT_EQ(combo->delegate(), nullptr);
  EXPECT_EQ(combo->dataSource(), nullptr);
  // Without titles the combo box keeps its own items.
  combo->setUsesDataSource(NO);
  connect({{"selectedTitle", owners, "deptName"}});
  EXPECT_FALSE(combo->usesDataSource());
}

TEST_F(ComboBoxAssociation, ShowsTheTextAndEnabledStateOfTheFirstBindingThatApplies) {
  struct Case {
    const char* name;
    Bindings bindings;
    bool departments;  // the list has objects
    bool selected;     // the owner is selected
    id on;
    const char* text;
    bool enabled;
  } cases[] = {
      {"selected object", {{"titles", list, "name"}, {"selectedObject", owners, "dept"}}, true, true, nil, "Bob",
       true},
      {"selected object, empty list", {{"titles", list, "name"}, {"selectedObject", owners, "dept"}}, false, true,
       nil, "Bob", false},
      {"selected object, nothing selected", {{"titles", list, "name"}, {"selectedObject", owners, "dept"}}, true,
       false, nil, "", false},
      {"selected object before title",
       {{"titles", list, "name"}, {"selectedObject", owners, "dept"}, {"selectedTitle", owners, "deptName"}}, true,
       true, nil, "Bob", true},
      {"selected title", {{"selectedTitle", owners, "deptName"}}, true, true, nil, "Sales", true},
      {"selected title, enabled 0", {{"selectedTitle", owners, "deptName"}, {"enabled", owners, "on"}}, true, true,
       KSNumber::class_()->numberWithInt(0), "Sales", false},
      {"selected title, nothing selected", {{"selectedTitle", owners, "deptName"}}, true, false, nil, "", false},
      // Nothing at all: the text and state set before stay.
      {"only enabled", {{"enabled", owners, "on"}}, true, true, KSNumber::class_()->numberWithInt(0), "untouched",
       true},
  };
  KSMutableDictionary* bob = department("Bob");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.departments)
      listDepartments({department("Ann"), bob});
    else
      listDepartments({});
    owner->setObject_forKey(bob, str<"dept">());
    if (c.on)
      owner->setObject_forKey(c.on, str<"on">());
    else
      owner->removeObjectForKey(str<"on">());
    owners->setSelectionIndexes(c.selected ? numbers({0}) : numbers({}));
    combo->setUsesDataSource(NO);
    combo->setStringValue(S("untouched"));
    combo->setEnabled(YES);
    OVComboBoxAssociation* a = connect(c.bindings);
    owners->redisplay();
    endOfEvent();
    EXPECT_EQ(text(combo->stringValue()), c.text);
    EXPECT_EQ(bool(combo->isEnabled()), c.enabled);
    a->breakConnection();
  }
}

// What updateForNewValue: answers and writes, and saveEdits's answer
// through each editing entry.
TEST_F(ComboBoxAssociation, TakesAValueNamingAnObjectOrATitle) {
  KSMutableDictionary* firstAnn = department("Ann");
  KSMutableDictionary* secondAnn = department("Ann");
  listDepartments({firstAnn, department("Bob"), secondAnn, department("Cid")});
  struct Case {
    const char* name;
    Bindings bindings;
    bool selected;
    const char* value;
    bool taken;
    const char* dept;      // the owner's department's name afterwards
    bool secondAnnKept;    // an equal value leaves the object as it was
    const char* deptName;  // the owner's title afterwards
  } cases[] = {
      {"an object's title", {{"titles", list, "name"}, {"selectedObject", owners, "dept"}}, true, "Cid", true, "Cid",
       false, "Sales"},
      {"a title no object has", {{"titles", list, "name"}, {"selectedObject", owners, "dept"}}, true, "Zed", false,
       "Ann", true, "Sales"},
      {"the current title", {{"titles", list, "name"}, {"selectedObject", owners, "dept"}}, true, "Ann", true, "Ann",
       true, "Sales"},
      {"a new title", {{"selectedTitle", owners, "deptName"}}, true, "Ops", true, "Ann", true, "Ops"},
      {"the current title, unchanged", {{"selectedTitle", owners, "deptName"}}, true, "Sales", true, "Ann", true,
       "Sales"},
      {"a refused push: nothing selected", {{"selectedTitle", owners, "deptName"}}, false, "Ops", false, "Ann", true,
       "Sales"},
      {"nothing bound", {{"enabled", owners, "on"}}, true, "Ops", true, "Ann", true, "Sales"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner->setObject_forKey(secondAnn, str<"dept">());
    owner->setObject_forKey(S("Sales"), str<"deptName">());
    owners->setSelectionIndexes(c.selected ? numbers({0}) : numbers({}));
    OVComboBoxAssociation* a = connect(c.bindings);
    EXPECT_EQ(bool(a->updateForNewValue(S(c.value))), c.taken);
    EXPECT_EQ(ownersDepartment(), c.dept);
    EXPECT_EQ(owner->objectForKey(str<"dept">()) == static_cast<id>(secondAnn), c.secondAnnKept);
    EXPECT_EQ(text(ks::as<KSString>(owner->objectForKey(str<"deptName">()))), c.deptName);
    a->breakConnection();
  }
}

// A choice from the list goes through the data source to the object.
TEST_F(ComboBoxAssociation, ChoosingAnItemSetsTheObject) {
  listDepartments({department("Ann"), department("Bob"), department("Cid")});
  connect({{"titles", list, "name"}, {"selectedObject", owners, "dept"}});
  combo->selectItemAtIndex(1);
  EXPECT_EQ(ownersDepartment(), "Bob");
  combo->setStringValue(S("Cid"));
  combo->sendAction_to(combo->action(), combo->target());
  EXPECT_EQ(ownersDepartment(), "Cid");
}

// Text naming no object is refused through every editing entry: the group
// shows the validation alert with the text as it was typed, and editing
// does not end.
TEST_F(ComboBoxAssociation, TypedTextNamingNoObjectIsRefusedWithTheValidationAlert) {
  listDepartments({department("Ann"), department("Bob")});
  owner->setObject_forKey(list->displayedObjects()->objectAtIndex(0), str<"dept">());
  OVComboBoxAssociation* a = connect({{"titles", list, "name"}, {"selectedObject", owners, "dept"}});
  struct Case {
    const char* entry;
    const char* typed;
    bool taken;
  } cases[] = {
      {"saveEdits", "Nowhere", false},
      {"endEditing", "Nowhere", false},
      {"textShouldEndEditing:", "%@%s%n", false},
      {"control:isValidObject:", "Nowhere", false},
      {"saveEdits", "Bob", true},
  };
  gw::ScriptedDriver driver(application);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.typed);
    combo->setStringValue(S(c.typed));
    size_t alerts = driver.alerts().size();
    if (!c.taken) driver.answerAlert("OK");
    std::string entry = c.entry;
    BOOL answer = entry == "saveEdits"                ? a->saveEdits()
                  : entry == "endEditing"             ? a->endEditing()
                  : entry == "textShouldEndEditing:" ? a->textShouldEndEditing(nil)
                                                      : a->control_isValidObject(combo, combo->objectValue());
    EXPECT_EQ(bool(answer), c.taken);
    ASSERT_EQ(driver.alerts().size(), alerts + (c.taken ? 0 : 1));
    if (!c.taken) {
      EXPECT_EQ(driver.alerts().back().title, "Validation Error");
      std::string t = c.typed;
      EXPECT_EQ(driver.alerts().back().message,
                "Invalid object name: \"" + t + "\" (there is no object in the list of \"*nil*\" objects with a " +
                    "\"name\" of \"" + t + "\")");
    }
  }
  EXPECT_EQ(ownersDepartment(), "Bob");
}

}  // namespace
