// The control and action cell associations on real kit controls: the value
// shown at the first notice and not again while equal, the enabled state
// from the enabled aspect and the group's answer, editing through the
// kit's field editor with the group's validation and the formatter's
// refusals, the group ending a pending edit, a form of three cells, and
// bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovinterface/OVActionCellAssociation.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/control_association_test_support.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSButtonCell.h"
#include "platform/glasswork/KSForm.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/KSWindow.h"

namespace {

using ks::str;
using ovitest::numbers;
using ovitest::S;
using ovitest::text;

std::string shown(KSControl* c) { return text(c->stringValue()); }

class ControlAssociation : public ovitest::ControlWindowTest {
 protected:
  void TearDown() override {
    for (OVGenericControlAssociation* a : made) {
      a->breakConnection();
      KSRelease(a);
    }
    ovitest::ControlWindowTest::TearDown();
  }
  template <class A = OVControlAssociation>
  A* connect(id object, OVDisplayGroup* on, const char* valueKey, const char* enabledKey = nullptr) {
    A* a = ks::as<A>(A::class_()->alloc()->initWithObject(object));
    if (valueKey) a->bindAspect_displayGroup_key(str<"value">(), on, S(valueKey));
    if (enabledKey) a->bindAspect_displayGroup_key(str<"enabled">(), on, S(enabledKey));
    a->establishConnection();
    made.push_back(a);
    return a;
  }
  KSTextField* field(float y = 200) { return ks::as<KSTextField>(add(KSTextField::class_(), 10, y, 200, 22)); }
  // A group of checked people (Ann, Bob, Cid), the first selected.
  OVDisplayGroup* checkedGroup(OVDisplayGroup* into = nullptr) {
    OVDisplayGroup* g = into ? into : OVDisplayGroup::class_()->alloc()->init()->autorelease();
    OVDictionaryDataSource* s = OVDictionaryDataSource::class_()->alloc()->init()->autorelease();
    s->setArray(KSArray::class_()->arrayWithObjects(ovitest::checkedPerson("Ann"), ovitest::checkedPerson("Bob"),
                                                    ovitest::checkedPerson("Cid")));
    g->setDataSource(s);
    g->fetch();
    endOfEvent();
    return g;
  }
  void notice() {
    group->redisplay();
    endOfEvent();
  }
  std::vector<OVGenericControlAssociation*> made;
};

// The first notice always shows the value, nil too; a value equal to the
// one shown (another string) leaves what the user sees, so partial typing
// survives notices that change nothing.
TEST_F(ControlAssociation, TheValueIsShownAtTheFirstNoticeAndNotAgainWhileEqual) {
  struct Case {
    const char* name;
    const char* key;
    const char* newName;  // then given to Ann, the selected one; nullptr leaves her
    const char* first;    // shown after the first notice
    const char* second;   // shown after the next, the field reading "partial" before it
  } cases[] = {
      {"an equal string is not set again", "name", "Ann", "Ann", "partial"},
      {"a changed value is shown", "name", "Ada", "Ann", "Ada"},
      {"nil is shown at the first notice, then not again", "nickname", nullptr, "", "partial"},
  };
  for (const Case& c : cases) {
    ks::as<KSMutableDictionary>(people->objectAtIndex(0))->setObject_forKey(S("Ann"), str<"name">());
    KSTextField* f = field();
    f->setStringValue(S("junk"));
    connect(f, group, c.key);
    notice();
    EXPECT_EQ(shown(f), c.first) << c.name;
    f->setStringValue(S("partial"));
    if (c.newName) ks::as<KSMutableDictionary>(people->objectAtIndex(0))->setObject_forKey(S(c.newName), str<"name">());
    notice();
    EXPECT_EQ(shown(f), c.second) << c.name;
    made.back()->breakConnection();
  }
}

// The enabled aspect's value decides (0 disables) only when the value
// group allows setting with the enabled key: one selected object, or a
// query key; an unbound value aspect always lets the enabled value decide,
// and no value leaves the state alone.
TEST_F(ControlAssociation, TheEnabledStateFollowsTheTable) {
  struct Case {
    bool valueBound;
    const char* enabledKey;  // nullptr: unbound
    std::vector<unsigned> selected;
    int active;     // every person's "active", and the query's
    bool before;    // the field's state before the notice
    bool expected;  // after
  } cases[] = {
      {true, nullptr, {0}, 0, true, true},            {true, nullptr, {}, 0, false, false},
      {true, "active", {0}, 0, true, false},          {true, "active", {0}, 7, false, true},
      {true, "active", {}, 0, true, true},            {true, "active", {0, 1}, 0, true, true},
      {true, "@query=.active", {}, 0, true, false},   {true, "@query=.active", {0, 1}, 0, true, false},
      {true, "@query=.active", {0}, 3, false, true},  {false, "active", {0}, 0, true, false},
      {false, "active", {}, 0, true, true},           {false, "active", {0, 1}, 0, true, false},
      {false, nullptr, {0}, 0, false, false},
  };
  for (const Case& c : cases) {
    std::string row = std::string(c.valueBound ? "value bound" : "value unbound") + ", enabled " +
                      (c.enabledKey ? c.enabledKey : "unbound") + ", " + std::to_string(c.selected.size()) +
                      " selected, active " + std::to_string(c.active);
    for (uint32_t i = 0; i < people->count(); i++)
      ks::as<KSMutableDictionary>(people->objectAtIndex(i))
          ->setObject_forKey(KSNumber::class_()->numberWithInt(c.active), str<"active">());
    group->equalToQueryValues()->setObject_forKey(KSNumber::class_()->numberWithInt(c.active), str<"active">());
    std::vector<unsigned> selected = c.selected;
    group->setSelectionIndexes(ovitest::numbers({}));
    if (!selected.empty()) group->setSelectionIndexes(selected.size() == 1 ? numbers({selected[0]}) : numbers({0, 1}));
    KSTextField* f = field();
    f->setEnabled(c.before);
    connect(f, group, c.valueBound ? "name" : nullptr, c.enabledKey);
    notice();
    EXPECT_EQ(bool(f->isEnabled()), c.expected) << row;
    made.back()->breakConnection();
  }
}

// Typed text and return reach the object once, through the value aspect;
// while typing the association is the group's editing association.
TEST_F(ControlAssociation, TypedTextAndReturnPushTheValueOnce) {
  DGDelegate* d = delegateRefusing({});
  KSTextField* f = field();
  OVControlAssociation* a = connect(f, group, "name");
  notice();
  ASSERT_EQ(shown(f), "Ann");
  EXPECT_EQ(f->delegate(), static_cast<id>(a));
  EXPECT_EQ(f->target(), static_cast<id>(a));
  f->selectText(nil);
  type("Zoe");
  EXPECT_EQ(group->editingAssociation(), static_cast<id>(a));
  EXPECT_TRUE(a->_didChange);
  type("", "\r");
  int sets = 0;
  for (const std::string& t : d->told()) sets += t == "displayGroup:didSetValue:forObject:key:";
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(text(ks::as<KSString>(ks::rootFace(people->objectAtIndex(0))->valueForKey(str<"name">()))), "Zoe");
  EXPECT_FALSE(a->_didChange);
  EXPECT_EQ(group->editingAssociation(), nil);
}

// A name validation refuses keeps the field editing and the change
// pending; the group may then not change its selection.
TEST_F(ControlAssociation, ARefusedValueKeepsEditingAndTheFlag) {
  checkedGroup(group);
  KSTextField* f = field();
  OVControlAssociation* a = connect(f, group, "name");
  notice();
  f->selectText(nil);
  type("Nobody", "\r");
  EXPECT_NE(f->currentEditor(), nullptr);
  EXPECT_TRUE(a->_didChange);
  EXPECT_EQ(group->editingAssociation(), static_cast<id>(a));
  EXPECT_EQ(text(ks::as<KSString>(group->selectedObjectValueForKey(str<"name">()))), "Ann");
  EXPECT_FALSE(group->endEditing());
  EXPECT_FALSE(group->setSelectionIndexes(numbers({1})));
  ASSERT_NE(f->currentEditor(), nullptr);
  EXPECT_EQ(text(f->currentEditor()->string()), "Nobody");
  EXPECT_TRUE(a->_didChange);
  // A good name then goes through.
  f->currentEditor()->selectAll(nil);
  type("Amy", "\r");
  EXPECT_FALSE(a->_didChange);
  EXPECT_EQ(text(ks::as<KSString>(group->selectedObjectValueForKey(str<"name">()))), "Amy");
}

// Text the formatter cannot read asks the group the end-editing question
// of the value aspect: the text, the key, the object and the reason.
TEST_F(ControlAssociation, AFormatterRefusalAsksTheValueAspectsQuestion) {
  ovitest::ValidationRecorder recorder;
  OVDisplayGroup* asking = recorder.group(source);
  KSTextField* f = field();
  KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();
  formatter->setFormat(str<"#,##0">());
  f->setFormatter(formatter);
  OVControlAssociation* a = connect(f, asking, "age");
  endOfEvent();
  f->selectText(nil);
  type("abc", "\r");
  EXPECT_EQ(recorder.asker, static_cast<id>(a));
  EXPECT_EQ(recorder.asked.substr(0, 12), "abc age Ann ") << recorder.asked;
  EXPECT_GT(recorder.asked.size(), 12u) << "the formatter's reason is passed on";
  EXPECT_NE(f->currentEditor(), nullptr);  // the group answered NO
}

// The group ends editing before it changes its selection: what was typed,
// with no return, is saved into the object it was typed for.
TEST_F(ControlAssociation, TheGroupEndingEditingSavesAPendingEdit) {
  KSTextField* f = field();
  OVControlAssociation* a = connect(f, group, "name");
  notice();
  f->selectText(nil);
  type("Abe");
  ASSERT_TRUE(group->setSelectionIndexes(numbers({1})));
  EXPECT_EQ(text(ks::as<KSString>(ks::rootFace(people->objectAtIndex(0))->valueForKey(str<"name">()))), "Abe");
  EXPECT_FALSE(a->_didChange);
  EXPECT_EQ(f->currentEditor(), nullptr);
  endOfEvent();
  EXPECT_EQ(shown(f), "Bob");
}

// Three cell associations on one form: the last connected is the form's
// delegate, yet typing in the second marks only the second's association,
// and return saves into the second's key.
TEST_F(ControlAssociation, AFormOfThreeCellsMarksOnlyTheEditedCell) {
  KSForm* form = ks::as<KSForm>(add(KSForm::class_(), 10, 100, 300, 90));
  KSFormCell* cells[] = {form->addEntry(S("Name")), form->addEntry(S("Age")), form->addEntry(S("Note"))};
  const char* keys[] = {"name", "age", "note"};
  OVActionCellAssociation* a[3];
  for (int i = 0; i < 3; i++) a[i] = connect<OVActionCellAssociation>(cells[i], group, keys[i]);
  notice();
  EXPECT_EQ(form->delegate(), static_cast<id>(a[2]));
  for (int i = 0; i < 3; i++) EXPECT_EQ(cells[i]->representedObject(), static_cast<id>(a[i]));
  EXPECT_EQ(text(cells[0]->stringValue()), "Ann");
  EXPECT_EQ(text(cells[1]->stringValue()), "5");
  form->selectTextAtIndex(1);
  type("42");
  EXPECT_FALSE(a[0]->_didChange);
  EXPECT_TRUE(a[1]->_didChange);
  EXPECT_FALSE(a[2]->_didChange);
  EXPECT_EQ(group->editingAssociation(), static_cast<id>(a[1]));
  type("", "\r");
  EXPECT_FALSE(a[1]->_didChange);
  // Refused when the group ends editing, the edited cell is edited again.
  checkedGroup(group);
  form->selectTextAtIndex(0);
  type("Nobody");
  EXPECT_TRUE(a[0]->_didChange);
  EXPECT_FALSE(group->endEditing());
  ASSERT_NE(form->currentEditor(), nullptr);
  EXPECT_EQ(form->selectedCell(), static_cast<KSCell*>(cells[0]));
  EXPECT_EQ(text(form->currentEditor()->string()), "Nobody");
  // In the cell's own frame, not across the whole form.
  EXPECT_LT(form->currentEditor()->frame().size.height, form->frame().size.height / 2);
  form->currentEditor()->selectAll(nil);
  type("Amy", "\r");
  EXPECT_EQ(text(ks::as<KSString>(group->selectedObjectValueForKey(str<"name">()))), "Amy");
  group->setDataSource(source);
  group->fetch();
  endOfEvent();
  EXPECT_EQ(text(ks::rootFace(ks::rootFace(people->objectAtIndex(0))->valueForKey(str<"age">()))->description()),
            "42");
  EXPECT_EQ(ks::rootFace(people->objectAtIndex(0))->valueForKey(str<"note">()), nil);
}

// A check box's action saves its state at once; a value of another kind
// than the control shows, a control in no window and an association whose
// object is not a control answer without a crash.
TEST_F(ControlAssociation, ActionsAndBadInput) {
  KSButton* box = ks::as<KSButton>(add(KSButton::class_(), 10, 10, 100, 20));
  box->setButtonType(KSSwitchButton);
  OVControlAssociation* a = connect(box, group, "age");
  notice();
  box->performClick(nil);
  EXPECT_FALSE(a->_didChange);
  EXPECT_EQ(text(ks::rootFace(ks::rootFace(people->objectAtIndex(0))->valueForKey(str<"age">()))->description()),
            text(ks::rootFace(box->objectValue())->description()));

  // A dictionary shown in a check box and in a field: the kit's reading of it.
  KSButton* other = ks::as<KSButton>(add(KSButton::class_(), 10, 40, 100, 20));
  other->setButtonType(KSSwitchButton);
  ks::as<KSMutableDictionary>(people->objectAtIndex(0))->setObject_forKey(people->objectAtIndex(1), str<"friend">());
  connect(other, group, "friend");
  KSTextField* f = field();
  connect(f, group, "friend");
  notice();
  EXPECT_FALSE(shown(f).empty());

  // An enabled value that is no number says nothing: the state stays.
  KSTextField* unsure = field(100);
  unsure->setEnabled(NO);
  connect(unsure, group, nullptr, "friend");
  notice();
  EXPECT_FALSE(unsure->isEnabled());

  // Out of any window: no field editing to end, the value still saved.
  KSTextField* loose = ks::as<KSTextField>(KSTextField::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 50, 20)));
  OVControlAssociation* outside = connect(loose, group, "name");
  notice();
  EXPECT_EQ(outside->window(), nullptr);
  outside->_didChange = YES;
  loose->setStringValue(S("Loose"));
  EXPECT_TRUE(outside->endEditing());
  EXPECT_EQ(text(ks::as<KSString>(group->selectedObjectValueForKey(str<"name">()))), "Loose");
  // A value that cannot be copied is saved as it is.
  CAPerson* uncopyable = ovitest::checkedPerson("Kit");
  loose->setObjectValue(uncopyable);
  outside->_didChange = YES;
  EXPECT_TRUE(outside->endEditing());
  EXPECT_EQ(group->selectedObjectValueForKey(str<"name">()), static_cast<id>(uncopyable));
  outside->breakConnection();
  KSRelease(loose);

  // An association given an object that is no control has no control.
  OVControlAssociation* odd = ks::as<OVControlAssociation>(
      OVControlAssociation::class_()->alloc()->initWithObject(KSNumber::class_()->numberWithInt(1)));
  EXPECT_EQ(odd->control(), nullptr);
  EXPECT_EQ(odd->window(), nullptr);
  EXPECT_TRUE(odd->saveObjectValue(S("x")));
  KSRelease(odd);
}

// Breaking takes back what connecting gave: a field's target and
// delegate, a cell's represented object; a form's delegate passes to
// another connected cell association, and to none after the last.
TEST_F(ControlAssociation, BreakingTakesBackTargetDelegateAndRepresentedObject) {
  KSTextField* f = field();
  OVControlAssociation* a = connect(f, group, "name");
  a->breakConnection();
  EXPECT_EQ(f->target(), nil);
  EXPECT_EQ(f->delegate(), nil);

  KSForm* form = ks::as<KSForm>(add(KSForm::class_(), 10, 100, 300, 60));
  KSFormCell* first = form->addEntry(S("Name"));
  KSFormCell* second = form->addEntry(S("Age"));
  OVActionCellAssociation* one = connect<OVActionCellAssociation>(first, group, "name");
  OVActionCellAssociation* two = connect<OVActionCellAssociation>(second, group, "age");
  ASSERT_EQ(form->delegate(), static_cast<id>(two));
  two->breakConnection();
  EXPECT_EQ(form->delegate(), static_cast<id>(one));
  EXPECT_EQ(second->representedObject(), nil);
  EXPECT_EQ(second->target(), nil);
  EXPECT_EQ(first->representedObject(), static_cast<id>(one));
  one->breakConnection();
  EXPECT_EQ(form->delegate(), nil);
  EXPECT_EQ(first->representedObject(), nil);
}

}  // namespace
