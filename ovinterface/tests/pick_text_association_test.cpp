// The pick-text association: the text typed filters matchKey1's group by
// the OR of the bound keys, last aspect first, "contains, any case"; an
// empty text shows every object; the first object is selected when none
// is; a control that takes a delegate filters as the user types (through
// the driver) and keeps no action; another control filters on its action;
// a control answering no string shows everything.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVPickTextAssociation.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/choice_list_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/KSWindow.h"

// A control-like object without setDelegate:: it keeps its target and
// action, and answers _value as its stringValue.
struct PTPlainSource : KSObject {
  KS_CLASS_FACE(PTPlainSource)
  id _target;
  SEL _action;
  id _value;
};

namespace {

void plainSourceSetTarget(PTPlainSource* self, SEL, id target) { self->_target = target; }
void plainSourceSetAction(PTPlainSource* self, SEL, SEL action) { self->_action = action; }
id stringValue(PTPlainSource* self, SEL) { return self->_value; }

}  // namespace

KS_CLASS_DEFINITION(PTPlainSource, KSObject);
KS_REGISTER_CLASS(PTPlainSource,
                  {ks::method<plainSourceSetTarget>("setTarget:"), ks::method<plainSourceSetAction>("setAction:"),
                   ks::method<stringValue>("stringValue")});

namespace {

using ks::str;
using ovitest::indexes;
using ovitest::names;
using ovitest::numbers;
using ovitest::S;
using ovitest::text;

class PickTextAssociation : public ovitest::ChoiceListTest {
 protected:
  void SetUp() override {
    ChoiceListTest::SetUp();
    const char* cities[] = {"Oslo", "Bergen", "Lund", "Bonn", "Kobe"};
    for (uint32_t i = 0; i < 5; i++)
      ks::as<KSMutableDictionary>(people->objectAtIndex(i))->setObject_forKey(S(cities[i]), str<"city">());
    field = ks::as<KSTextField>(KSTextField::class_()->alloc()->initWithFrame(KSMakeRect(20, 180, 140, 24)));
    field->setTag(6);
    field->setEditable(YES);
    window->contentView()->addSubview(field);
    field->release();
  }
  OVPickTextAssociation* connect(id control) {
    auto* a = ks::as<OVPickTextAssociation>(OVPickTextAssociation::class_()->alloc()->initWithObject(control));
    a->bindAspect_displayGroup_key(str<"matchKey1">(), group, str<"name">());
    // The third key names another group: it still filters the first's.
    a->bindAspect_displayGroup_key(str<"matchKey3">(), owners, str<"city">());
    a->establishConnection();
    a->release();
    return a;
  }
  KSTextField* field = nullptr;
};

TEST_F(PickTextAssociation, TheTextFiltersByEitherKeyAnywhereInAnyCase) {
  PTPlainSource* source = PTPlainSource::class_()->alloc()->init()->autorelease();
  OVPickTextAssociation* a = connect(source);
  EXPECT_TRUE(a->_applyImmediately);
  struct Case {
    const char* typed;
    std::vector<unsigned> selectedBefore;
    const char* displayed;
    const char* selected;  // nothing selected before: the first
  } cases[] = {
      {"OB", {}, "Bob,Eve", "0"},  // Bob by name, Eve by Kobe
      {"oB", {4}, "Bob,Eve", "1"},  // Eve stays selected
      {"en", {}, "Bob", "0"},       // Bergen
      {"zz", {}, "", ""},
      {"", {}, "Ann,Bob,Cid,Dee,Eve", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    group->setQualifier(nil);
    group->updateDisplayedObjects();
    KSMutableArray* before = KSMutableArray::class_()->array();
    for (unsigned i : c.selectedBefore) before->addObject(KSNumber::class_()->numberWithInt(int(i)));
    group->setSelectionIndexes(before);
    source->_value = S(c.typed);
    a->action(source);
    EXPECT_EQ(names(group->displayedObjects()), c.displayed);
    EXPECT_EQ(indexes(group->selectionIndexes()), c.selected);
  }
  // The qualifier: the third key's part first.
  source->_value = S("ob");
  a->applyQualifier();
  auto* either = ks::asIfInstance<OVOrQualifier>(group->qualifier());
  ASSERT_NE(either, nullptr);
  ASSERT_EQ(either->qualifiers()->count(), 2u);
  auto* first = ks::as<OVKeyValueQualifier>(either->qualifiers()->objectAtIndex(0));
  auto* second = ks::as<OVKeyValueQualifier>(either->qualifiers()->objectAtIndex(1));
  EXPECT_EQ(text(first->key()), "city");
  EXPECT_EQ(text(second->key()), "name");
  EXPECT_EQ(text(ks::as<KSString>(first->value())), "*ob*");
  EXPECT_EQ(first->selector(), ks::sel<"isCaseInsensitiveLike:">());
  // A plain control is filtered on its action, which the association is.
  EXPECT_EQ(source->_target, static_cast<id>(a));
  EXPECT_EQ(source->_action, ks::sel<"action:">());
}

// A text field takes the association as delegate: typing filters key by
// key, clearing shows everything; the field's action stays unset.
TEST_F(PickTextAssociation, AFieldWithADelegateFiltersAsTheUserTypes) {
  OVPickTextAssociation* a = connect(field);
  EXPECT_EQ(field->delegate(), static_cast<id>(a));
  EXPECT_EQ(field->target(), nullptr);
  struct Step {
    const char* keys;
    const char* displayed;
  } steps[] = {{"o", "Ann,Bob,Dee,Eve"},  // Oslo, Bob, Bonn, Kobe
               {"B", "Bob,Eve"},
               {"\x08", "Ann,Bob,Dee,Eve"},
               {"n", "Dee"},  // Bonn
               {"\x08\x08", "Ann,Bob,Cid,Dee,Eve"}};
  gw::ScriptedDriver driver(application);
  driver.click("Choices", {gw::ViewKey::withTag(6)});
  pump();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    driver.text("Choices", s.keys);
    pump();
    EXPECT_EQ(names(group->displayedObjects()), s.displayed);
  }
  EXPECT_EQ(text(field->stringValue()), "");
  a->breakConnection();
  EXPECT_EQ(field->delegate(), nullptr);
}

TEST_F(PickTextAssociation, AControlAnsweringNoStringShowsEveryObject) {
  PTPlainSource* source = PTPlainSource::class_()->alloc()->init()->autorelease();
  OVPickTextAssociation* a = connect(source);
  source->_value = S("ob");
  a->action(source);
  ASSERT_EQ(names(group->displayedObjects()), "Bob,Eve");
  source->_value = KSNumber::class_()->numberWithInt(4);
  a->action(source);
  EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,Cid,Dee,Eve");
  EXPECT_EQ(group->qualifier(), nullptr);
  // An object with no stringValue at all, and no group: nothing breaks.
  auto* bare = ks::as<OVPickTextAssociation>(
      OVPickTextAssociation::class_()->alloc()->initWithObject(KSObject::class_()->alloc()->init()->autorelease())
          ->autorelease());
  bare->bindAspect_displayGroup_key(str<"matchKey1">(), group, str<"name">());
  EXPECT_EQ(ovitest::raised([&] { bare->applyQualifier(); }), "");
  EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,Cid,Dee,Eve");
  auto* unbound = ks::as<OVPickTextAssociation>(
      OVPickTextAssociation::class_()->alloc()->initWithObject(source)->autorelease());
  EXPECT_EQ(ovitest::raised([&] { unbound->applyQualifier(); }), "");
}

}  // namespace
