// Editing through the desktop display group over five people: values set
// through the object's validation (its three outcomes, with and without
// immediate validation), the value readers with array operators, the
// failed-validation alert that shows typed text as it is, insertion and
// deletion with their undo actions, alerts and refusals, the target
// actions, and a delegate answering no at each of its questions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVValidation.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"

// A person that validates its name: "Nobody" is refused as invalid, "Boom"
// breaks the setter; every other name is stored with a "!" added, so the
// value stored differs from the value given.
struct DGChecked : KSObject {
  KS_CLASS_FACE(DGChecked)
  KSMutableDictionary* _values;
};

// A dictionary data source whose inserts and deletes raise when _fails is
// set, and whose createObject answers nil when _barren is set.
struct DGFailingSource : OVDictionaryDataSource {
  KS_CLASS_FACE(DGFailingSource)
  BOOL _fails;
  BOOL _barren;
};

namespace {

using ks::str;
using ovitest::indexes;
using ovitest::names;
using ovitest::numbers;
using ovitest::person;
using ovitest::S;
using ovitest::text;

id checkedTake(DGChecked* self, SEL, id value, KSString* key) {
  if (!self->_values) self->_values = KSMutableDictionary::class_()->alloc()->init();
  if (!key) ks::raise(KSInvalidArgumentException, "no key to set");
  if (value && ks::as<KSString>(value)->isEqualToString(str<"Nobody">()))
    KSException::class_()->validationExceptionWithFormat(str<"%@ is not a name">(), value)->raise();
  if (value && ks::as<KSString>(value)->isEqualToString(str<"Boom">()))
    ks::raise(KSInternalInconsistencyException, "the setter broke");
  id stored = value ? ks::as<KSString>(value)->stringByAppendingString(str<"!">()) : nil;
  if (stored) self->_values->setObject_forKey(stored, key);
  else self->_values->removeObjectForKey(key);
  return stored;
}
id checkedValue(DGChecked* self, SEL, KSString* key) { return self->_values ? self->_values->objectForKey(key) : nil; }
void checkedDealloc(DGChecked* self, SEL cmd) {
  KSRelease(self->_values);
  ks::sendSuper<void>(&DGChecked::_obrt_class, self, cmd);
}

void failingInsert(DGFailingSource* self, SEL cmd, id object) {
  if (self->_fails) ks::raise(KSInternalInconsistencyException, "the store is read-only");
  ks::sendSuper<void>(&DGFailingSource::_obrt_class, self, cmd, object);
}
void failingDelete(DGFailingSource* self, SEL cmd, id object) {
  if (self->_fails) ks::raise(KSInternalInconsistencyException, "the store keeps everyone");
  ks::sendSuper<void>(&DGFailingSource::_obrt_class, self, cmd, object);
}
// A new person comes with an empty address, for default values by key path.
id failingCreate(DGFailingSource* self, SEL cmd) {
  if (self->_barren) return nil;
  id made = ks::sendSuper<id>(&DGFailingSource::_obrt_class, self, cmd);
  ks::as<KSMutableDictionary>(made)->setObject_forKey(KSMutableDictionary::class_()->dictionary(), str<"address">());
  return made;
}

}  // namespace

KS_CLASS_DEFINITION(DGChecked, KSObject);
KS_REGISTER_CLASS(DGChecked,
                  {
                      ks::method<checkedTake>("validateTakeValue:forKeyPath:"),
                      ks::method<checkedValue>("valueForKey:"),
                      ks::method<checkedValue>("valueForKeyPath:"),
                      ks::method<checkedDealloc>("dealloc"),
                  },
                  {}, {});
KS_CLASS_DEFINITION(DGFailingSource, OVDictionaryDataSource);
KS_REGISTER_CLASS(DGFailingSource,
                  {
                      ks::method<failingInsert>("insertObject:"),
                      ks::method<failingDelete>("deleteObject:"),
                      ks::method<failingCreate>("createObject"),
                  },
                  {}, {});

namespace {

class DisplayGroupEditing : public ovitest::DisplayGroupTest {
 protected:
  // A group of three checked people, Al, Bo and Cy, over a data source that
  // fails when asked; the middle one selected.
  void useCheckedPeople() {
    KSMutableArray* list = KSMutableArray::class_()->array();
    for (const char* name : {"Al", "Bo", "Cy"}) {
      DGChecked* p = DGChecked::class_()->alloc()->init()->autorelease();
      p->validateTakeValue_forKeyPath(S(name), str<"name">());
      list->addObject(p);
    }
    checked = list;
    failing = DGFailingSource::class_()->alloc()->init()->autorelease();
    failing->setArray(list);
    group->setDataSource(failing);
    group->fetch();
    group->setSelectionIndexes(numbers({1}));
    endOfEvent();
  }
  KSArray* checked = nullptr;
  DGFailingSource* failing = nullptr;
};

// setValue:forObject:key: stores what validation answers, tells the
// delegate and marks the object's row; a refusal is shown only with
// immediate validation; any other failure is shown as such.
TEST_F(DisplayGroupEditing, SettingAValueHasThreeOutcomes) {
  useCheckedPeople();
  struct Case {
    const char* name;
    const char* value;  // nullptr for nil
    BOOL immediately;
    int object;  // index into the people; -1 for one not displayed
    bool answer;
    const char* stored;  // the object's name afterwards
    const char* alertTitle;  // nullptr: no alert
    const char* alertMessage;
    int32_t row;  // updatedObjectIndex afterwards; -2 none
  } cases[] = {
      {"a valid value", "Di", NO, 1, true, "Di!", nullptr, nullptr, 1},
      {"a valid value validated immediately", "Ed", YES, 2, true, "Ed!", nullptr, nullptr, 2},
      {"a refused value without immediate validation", "Nobody", NO, 1, false, "Bo!", nullptr, nullptr, -2},
      {"a refused value validated immediately", "Nobody", YES, 1, false, "Bo!", "Validation Error",
       "Nobody is not a name", -2},
      {"another failure", "Boom", NO, 0, false, "Al!", "Error Modifying Object", "the setter broke", -2},
      {"nil removes the value", nullptr, NO, 0, true, "(nil)", nullptr, nullptr, 0},
      {"an object not displayed redisplays all", "Fi", NO, -1, true, "Fi!", nullptr, nullptr, -1},
  };
  gw::ScriptedDriver driver(application);
  for (const Case& c : cases) {
    // Fresh names every row.
    for (uint32_t i = 0; i < 3; i++)
      ks::rootFace(checked->objectAtIndex(i))->validateTakeValue_forKeyPath(S(i == 0 ? "Al" : i == 1 ? "Bo" : "Cy"),
                                                                            str<"name">());
    endOfEvent();
    DGDelegate* d = delegateRefusing({});
    group->setValidatesChangesImmediately(c.immediately);
    id object = c.object < 0 ? static_cast<id>(DGChecked::class_()->alloc()->init()->autorelease())
                             : checked->objectAtIndex(c.object);
    if (c.object < 0) ks::rootFace(object)->validateTakeValue_forKeyPath(S("Out"), str<"name">());
    size_t alerts = driver.alerts().size();
    if (c.alertTitle) driver.answerAlert("OK");
    EXPECT_EQ(bool(group->setValue_forObject_key(c.value ? S(c.value) : nullptr, object, str<"name">())), c.answer)
        << c.name;
    EXPECT_EQ(text(ks::as<KSString>(ks::rootFace(object)->valueForKey(str<"name">()))), c.stored) << c.name;
    EXPECT_EQ(group->updatedObjectIndex(), c.row) << c.name;
    ASSERT_EQ(driver.alerts().size(), alerts + (c.alertTitle ? 1 : 0)) << c.name;
    if (c.alertTitle) {
      EXPECT_EQ(driver.alerts().back().title, c.alertTitle) << c.name;
      EXPECT_EQ(driver.alerts().back().message, c.alertMessage) << c.name;
    }
    bool told = false;
    for (const std::string& t : d->told()) told |= t == "displayGroup:didSetValue:forObject:key:";
    EXPECT_EQ(told, c.answer) << c.name;
  }
}

// The index and selected-object forms reach the same object; nothing
// selected answers no; an index past the displayed objects raises.
TEST_F(DisplayGroupEditing, TheIndexAndSelectionFormsSetTheRightObject) {
  useCheckedPeople();
  EXPECT_TRUE(group->setSelectedObjectValue_forKey(S("Bea"), str<"name">()));
  EXPECT_TRUE(group->setValue_forObjectAtIndex_key(S("Cal"), 2, str<"name">()));
  EXPECT_EQ(names(group->displayedObjects()), "Al!,Bea!,Cal!");
  EXPECT_EQ(text(ks::as<KSString>(group->valueForObjectAtIndex_key(2, str<"name">()))), "Cal!");
  EXPECT_EQ(text(ks::as<KSString>(group->selectedObjectValueForKey(str<"name">()))), "Bea!");
  group->clearSelection();
  EXPECT_FALSE(group->setSelectedObjectValue_forKey(S("Dan"), str<"name">()));
  EXPECT_EQ(group->selectedObjectValueForKey(str<"name">()), nil);
  bool raised = false;
  KS_DURING
    group->setValue_forObjectAtIndex_key(S("Eli"), 3, str<"name">());
  KS_HANDLER
    raised = localException->name()->isEqualToString(KSRangeException);
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
  EXPECT_EQ(names(group->displayedObjects()), "Al!,Bea!,Cal!");
  // A nil key is an error the user is shown, not a crash.
  gw::ScriptedDriver driver(application);
  driver.answerAlert("OK");
  EXPECT_FALSE(group->setValue_forObject_key(S("Fay"), checked->objectAtIndex(0), nullptr));
  ASSERT_EQ(driver.alerts().size(), 1u);
  EXPECT_EQ(driver.alerts()[0].title, "Error Modifying Object");
}

TEST_F(DisplayGroupEditing, ReadersAnswerKeysAndArrayOperators) {
  group->setSelectionIndexes(numbers({2}));
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"name", "Cid"}, {"age", "9"}, {"@count", "5"}, {"@sum.age", "25"}, {"@max.age", "9"}};
  for (const Case& c : cases) {
    id value = group->selectedObjectValueForKey(S(c.key));
    ASSERT_NE(value, nil) << c.key;
    EXPECT_EQ(text(ks::rootFace(value)->description()), c.value) << c.key;
  }
  EXPECT_EQ(text(ks::as<KSString>(group->valueForKey_object(str<"name">(), people->objectAtIndex(3)))), "Dee");
  EXPECT_EQ(group->valueForObject_key(nil, str<"name">()), nil);
  EXPECT_EQ(group->valueForObject_key(people->objectAtIndex(3), nullptr), nil);
  EXPECT_EQ(group->selectedObjectValueForKey(nullptr), nil);
  EXPECT_TRUE(group->enabledToSetSelectedObjectValueForKey(nullptr));  // one selected
}

TEST_F(DisplayGroupEditing, EnabledToSetAValueWithOneSelectedOrAQueryKey) {
  struct Case {
    std::vector<unsigned> selected;
    const char* key;
    bool enabled;
  } cases[] = {
      {{1}, "name", true},          {{1, 2}, "name", false},          {{}, "name", false},
      {{}, "@query=.name", true},   {{1, 2}, "@queryOp.name", true},  {{}, "@bindings.limit", false},
  };
  for (const Case& c : cases) {
    KSMutableArray* selection = KSMutableArray::class_()->array();
    for (unsigned i : c.selected) selection->addObject(KSNumber::class_()->numberWithUnsignedInt(i));
    group->setSelectionIndexes(selection);
    EXPECT_EQ(bool(group->enabledToSetSelectedObjectValueForKey(S(c.key))), c.enabled) << c.key;
  }
}

// The description is the user's typed text: it is shown as typed, never
// read as a format (which once read arguments that were never passed).
TEST_F(DisplayGroupEditing, AFailedValidationShowsTheTypedTextVerbatim) {
  gw::ScriptedDriver driver(application);
  for (const char* typed : {"%@%s%n", "100% sure", "plain"}) {
    driver.answerAlert("OK");
    EXPECT_FALSE(group->association_failedToValidateValue_forKey_object_errorDescription(
        nil, S(typed), str<"age">(), people->objectAtIndex(0), S(typed)));
    EXPECT_EQ(driver.alerts().back().title, "Validation Error");
    EXPECT_EQ(driver.alerts().back().message, typed);
  }
  EXPECT_EQ(driver.alerts().size(), 3u);
}

// The new object gets the default values, goes in at the row asked for in
// both arrays and is selected; the delegate is asked and told.
TEST_F(DisplayGroupEditing, InsertionPutsTheNewObjectAtItsRowAndSelectsIt) {
  group->setInsertedObjectDefaultValues(
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("New"), str<"name">(), KSNumber::class_()->numberWithInt(0),
                                                           str<"age">()));
  DGDelegate* d = delegateRefusing({});
  id made = group->insertObjectAtIndex(1);
  ASSERT_NE(made, nil);
  EXPECT_EQ(names(group->displayedObjects()), "Ann,New,Bob,Cid,Dee,Eve");
  EXPECT_EQ(names(group->allObjects()), "Ann,New,Bob,Cid,Dee,Eve");
  EXPECT_EQ(indexes(group->selectionIndexes()), "1");
  EXPECT_EQ(text(ks::rootFace(group->selectedObjectValueForKey(str<"age">()))->description()), "0");
  EXPECT_TRUE(group->contentsChanged());
  EXPECT_EQ(d->told(), (std::vector<std::string>{"displayGroup:shouldInsertObject:atIndex:",
                                                 "displayGroup:didInsertObject:",
                                                 "displayGroup:shouldChangeSelectionToIndexes:",
                                                 "displayGroupDidChangeSelectedObjects:",
                                                 "displayGroupDidChangeSelection:"}));
  // Appending is the displayed count; one more is beyond.
  EXPECT_NE(group->insertObjectAtIndex(6), nil);
  EXPECT_EQ(names(group->displayedObjects()), "Ann,New,Bob,Cid,Dee,Eve,New");
  std::string reason;
  KS_DURING
    group->insertObject_atIndex(person("Far", 1), 9);
  KS_HANDLER
    reason = text(localException->reason());
  KS_ENDHANDLER
  EXPECT_EQ(reason, "*** insertObject:atIndex::index (9) beyond bounds (7)");
  EXPECT_EQ(group->displayedObjects()->count(), 7u);
}

// Default values are set by key path: "address.city" reaches into the new
// object's address.
TEST_F(DisplayGroupEditing, DefaultValuesAreSetByKeyPath) {
  useCheckedPeople();
  group->setInsertedObjectDefaultValues(KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      S("Oslo"), S("address.city"), S("New"), str<"name">()));
  id made = group->insertObjectAtIndex(3);
  ASSERT_NE(made, nil);
  EXPECT_EQ(text(ks::as<KSString>(ks::rootFace(made)->valueForKeyPath(S("address.city")))), "Oslo");
  EXPECT_EQ(names(group->displayedObjects()), "Al!,Bo!,Cy!,New");
  EXPECT_EQ(failing->array->count(), 4u);
}

// A data source that raises or makes nothing: an alert (or the delegate
// told), the arrays as they were.
TEST_F(DisplayGroupEditing, ADataSourceThatFailsLeavesTheArrays) {
  useCheckedPeople();
  gw::ScriptedDriver driver(application);
  failing->_fails = YES;
  driver.answerAlert("OK");
  group->insertObject_atIndex(person("Di", 1), 0);
  driver.answerAlert("OK");
  EXPECT_FALSE(group->deleteSelection());
  failing->_barren = YES;
  driver.answerAlert("OK");
  EXPECT_EQ(group->insertObjectAtIndex(0), nil);
  ASSERT_EQ(driver.alerts().size(), 3u);
  EXPECT_EQ(driver.alerts()[0].title, "Error Inserting Object");
  EXPECT_EQ(driver.alerts()[0].message, "the store is read-only");
  EXPECT_EQ(driver.alerts()[1].title, "Error Deleting Object");
  EXPECT_EQ(driver.alerts()[1].message, "the store keeps everyone");
  EXPECT_EQ(driver.alerts()[2].message, "The data source could not provide a new object.");
  EXPECT_EQ(names(group->allObjects()), "Al!,Bo!,Cy!");
  EXPECT_EQ(names(group->displayedObjects()), "Al!,Bo!,Cy!");
  EXPECT_EQ(indexes(group->selectionIndexes()), "1");
  // A delegate that hears of the failure is told instead of the user.
  DGDelegate* d = delegateRefusing({});
  EXPECT_EQ(group->insertObjectAtIndex(0), nil);
  EXPECT_EQ(d->told(), std::vector<std::string>{"displayGroup:createObjectFailedForDataSource:"});
  EXPECT_EQ(driver.alerts().size(), 3u);
}

// deleteObjectAtIndex: counts all objects, so with orderings in force the
// object deleted is not the one displayed at that row; deleteSelection
// deletes every selected one; an editor that cannot end does not stop
// either; an index past all objects raises before anything changes.
TEST_F(DisplayGroupEditing, DeletionIndexesAllObjectsOrTheSelection) {
  group->setSortOrderings(ovitest::orderedBy("age"));
  group->updateDisplayedObjects();
  EXPECT_EQ(names(group->displayedObjects()), "Dee,Bob,Ann,Eve,Cid");
  DGEditor* editor = DGEditor::class_()->alloc()->init()->autorelease();
  group->associationDidBeginEditing(editor);
  EXPECT_TRUE(group->deleteObjectAtIndex(0));
  EXPECT_EQ(names(group->displayedObjects()), "Dee,Bob,Eve,Cid");
  EXPECT_EQ(names(group->allObjects()), "Bob,Cid,Dee,Eve");
  EXPECT_EQ(editor->_asked, 2);  // at the deletion, and at the reselection after it
  // The reselection was refused, yet Ann, deleted, is no longer selected.
  EXPECT_EQ(names(group->selectedObjects()), "");
  EXPECT_EQ(indexes(group->selectionIndexes()), "");
  group->setSelectionIndexes(numbers({0, 3}));  // refused: the editor does not end
  group->associationDidEndEditing(editor);
  EXPECT_TRUE(group->setSelectionIndexes(numbers({0, 3})));
  EXPECT_TRUE(group->deleteSelection());
  EXPECT_EQ(names(group->displayedObjects()), "Bob,Eve");
  EXPECT_EQ(source->array->count(), 2u);
  bool raised = false;
  KS_DURING
    group->deleteObjectAtIndex(2);
  KS_HANDLER
    raised = localException->name()->isEqualToString(KSRangeException);
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
  EXPECT_EQ(names(group->allObjects()), "Bob,Eve");
}

// With an editing context, each insertion and deletion leaves two undo
// actions: undoing an insertion deletes the object and selects what was
// selected; undoing a deletion puts the object back at its row.
TEST_F(DisplayGroupEditing, UndoTakesInsertionAndDeletionBack) {
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->init()->autorelease();
  OVArrayDataSource* inContext =
      OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nil, ec)->autorelease();
  inContext->setArray(people);
  group->setDataSource(inContext);
  group->fetch();
  KSUndoManager* undo = group->undoManager();
  ASSERT_NE(undo, nullptr);
  undo->setGroupsByEvent(NO);
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* after;
    const char* selectedAfterUndo;
  } cases[] = {
      {"an insertion", [&] { group->insertObject_atIndex(person("New", 0), 3); }, "Ann,Bob,Cid,New,Dee,Eve", "2"},
      {"a deletion", [&] { group->deleteSelection(); }, "Ann,Bob,Dee,Eve", "2"},
      {"a deletion of two", [&] {
         group->setSelectionIndexes(numbers({0, 2}));
         group->deleteSelection();
       },
       "Bob,Dee,Eve", "0,2"},
  };
  for (const Case& c : cases) {
    group->setSelectionIndexes(numbers({2}));
    undo->beginUndoGrouping();
    c.act();
    undo->endUndoGrouping();
    EXPECT_EQ(names(group->displayedObjects()), c.after) << c.name;
    EXPECT_EQ(inContext->fetchObjects()->count(), group->allObjects()->count()) << c.name;
    group->setSelectionIndexes(numbers({0}));
    undo->undo();
    EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,Cid,Dee,Eve") << c.name;
    EXPECT_EQ(names(group->allObjects()), "Ann,Bob,Cid,Dee,Eve") << c.name;
    EXPECT_EQ(indexes(group->selectionIndexes()), c.selectedAfterUndo) << c.name;
    EXPECT_EQ(inContext->fetchObjects()->count(), 5u) << c.name;
  }
  group->setDataSource(nil);
}

TEST_F(DisplayGroupEditing, TargetActionsInsertDeleteAndFetch) {
  group->setInsertedObjectDefaultValues(KSDictionary::class_()->dictionaryWithObject_forKey(S("New"), str<"name">()));
  group->setSelectionIndexes(numbers({1}));
  ks::send<void>(group, ks::sel<"insert:">(), static_cast<id>(nil));
  EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,New,Cid,Dee,Eve");
  group->clearSelection();
  ks::send<void>(group, ks::sel<"insert:">(), static_cast<id>(nil));
  EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,New,Cid,Dee,Eve,New");
  group->setSelectionIndexes(numbers({0, 6}));
  ks::send<void>(group, ks::sel<"delete:">(), static_cast<id>(nil));
  EXPECT_EQ(names(group->displayedObjects()), "Bob,New,Cid,Dee,Eve");
  source->setArray(people);
  ks::send<void>(group, ks::sel<"fetch:">(), static_cast<id>(nil));
  EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,Cid,Dee,Eve");
}

// Each question refused: the operation answers no and nothing changes.
TEST_F(DisplayGroupEditing, ADelegateAnsweringNoStopsEachStep) {
  struct Case {
    const char* question;
    std::function<bool()> act;  // the operation's answer, read as "it went ahead"
  } cases[] = {
      {"displayGroup:shouldChangeSelectionToIndexes:", [&] { return group->setSelectionIndexes(numbers({3})); }},
      {"displayGroup:shouldInsertObject:atIndex:",
       [&] {
         group->insertObject_atIndex(person("New", 0), 0);
         return group->allObjects()->count() != 5;
       }},
      {"displayGroup:shouldDeleteObject:", [&] { return group->deleteSelection(); }},
      {"displayGroupShouldFetch:", [&] { return group->fetch(); }},
  };
  for (const Case& c : cases) {
    DGDelegate* d = delegateRefusing({c.question});
    EXPECT_FALSE(c.act()) << c.question;
    EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,Cid,Dee,Eve") << c.question;
    EXPECT_EQ(indexes(group->selectionIndexes()), "0") << c.question;
    ASSERT_FALSE(d->told().empty()) << c.question;
    EXPECT_EQ(d->told().back(), c.question);
  }
}

}  // namespace
