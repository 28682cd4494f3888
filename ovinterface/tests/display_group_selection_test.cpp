// The desktop display group's selection operations over five people (Ann,
// Bob, Cid, Dee, Eve; Ann selected): each rule as a row, with the answer,
// the selection left and whether a change notice went out; then what the
// quiet setSelectedObjects: skips, bad indexes, the editing association
// that refuses to end, and the target actions that move the selection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/display_group_test_support.h"

namespace {

using ovitest::indexes;
using ovitest::names;
using ovitest::numbers;
using ovitest::person;

class DisplayGroupSelection : public ovitest::DisplayGroupTest {
 protected:
  // Five people again, Ann selected, the cycle's flags cleared.
  void reset() {
    group->setSelectsFirstObjectAfterFetch(YES);
    group->setObjectArray(people);
    group->setSelectionIndexes(numbers({0}));
    endOfEvent();
  }
  id at(uint32_t i) { return people->objectAtIndex(i); }
};

TEST_F(DisplayGroupSelection, EachOperationFollowsItsRule) {
  struct Case {
    const char* name;
    std::function<void()> before;  // after the reset, before the flags are cleared
    std::function<BOOL()> act;
    bool answer;
    const char* selection;
    const char* selected;
    bool notice;  // selectionChanged after the act
  } cases[] = {
      {"the same selection again", nullptr, [&] { return group->setSelectionIndexes(numbers({0})); }, true, "0",
       "Ann", false},
      {"unsorted indexes are kept ascending", nullptr, [&] { return group->setSelectionIndexes(numbers({3, 1})); },
       true, "1,3", "Bob,Dee", true},
      {"nil is no selection", nullptr, [&] { return group->setSelectionIndexes(nullptr); }, true, "", "", true},
      {"selectNext moves on", nullptr, [&] { return group->selectNext(); }, true, "1", "Bob", true},
      {"selectNext on the last row wraps to row 0", [&] { group->setSelectionIndexes(numbers({4})); },
       [&] { return group->selectNext(); }, true, "0", "Ann", true},
      {"selectNext with nothing selected takes row 0", [&] { group->clearSelection(); },
       [&] { return group->selectNext(); }, true, "0", "Ann", true},
      {"selectNext from the first of several", [&] { group->setSelectionIndexes(numbers({2, 4})); },
       [&] { return group->selectNext(); }, true, "3", "Dee", true},
      {"selectPrevious on row 0 wraps to the last row", nullptr, [&] { return group->selectPrevious(); }, true, "4",
       "Eve", true},
      {"selectPrevious moves back", [&] { group->setSelectionIndexes(numbers({2})); },
       [&] { return group->selectPrevious(); }, true, "1", "Bob", true},
      {"selectPrevious with nothing selected takes row 0", [&] { group->clearSelection(); },
       [&] { return group->selectPrevious(); }, true, "0", "Ann", true},
      {"selectNext with nothing displayed", [&] { group->setObjectArray(nullptr); },
       [&] { return group->selectNext(); }, false, "", "", false},
      {"selectPrevious with nothing displayed", [&] { group->setObjectArray(nullptr); },
       [&] { return group->selectPrevious(); }, false, "", "", false},
      {"selectObject", nullptr, [&] { return group->selectObject(at(2)); }, true, "2", "Cid", true},
      {"selectObjectsIdenticalTo: none displayed clears and answers no", nullptr,
       [&] { return group->selectObjectsIdenticalTo(KSArray::class_()->arrayWithObject(person("Zed", 1))); }, false,
       "", "", true},
      {"an equal object is not the displayed one", nullptr,
       [&] { return group->selectObjectsIdenticalTo(KSArray::class_()->arrayWithObject(person("Bob", 3))); }, false,
       "", "", true},
      {"selectObjectsIdenticalTo: an empty array clears and answers yes", nullptr,
       [&] { return group->selectObjectsIdenticalTo(KSArray::class_()->array()); }, true, "", "", true},
      {"selectObjectsIdenticalTo: some displayed", nullptr,
       [&] {
         return group->selectObjectsIdenticalTo(KSArray::class_()->arrayWithObjects(at(4), person("Zed", 1), at(1)));
       },
       true, "1,4", "Bob,Eve", true},
      {"clearSelection", nullptr, [&] { return group->clearSelection(); }, true, "", "", true},
      {"setSelectedObject: nil clears", nullptr,
       [&] {
         group->setSelectedObject(nil);
         return YES;
       },
       true, "", "", true},
      {"a refetch keeping none selects the first with the flag set",
       [&] { group->setSelectionIndexes(numbers({2, 3})); },
       [&] {
         group->setObjectArray(KSArray::class_()->arrayWithObjects(person("Fay", 2), person("Gus", 4),
                                                                   person("Hal", 6)));
         return YES;
       },
       true, "0", "Fay", true},
      {"without the flag the old indexes below the new count stay",
       [&] {
         group->setSelectsFirstObjectAfterFetch(NO);
         group->setSelectionIndexes(numbers({1, 3}));
       },
       [&] {
         group->setObjectArray(KSArray::class_()->arrayWithObjects(person("Fay", 2), person("Gus", 4),
                                                                   person("Hal", 6)));
         return YES;
       },
       true, "1", "Gus", true},
      {"without the flag and every old index beyond, the last row",
       [&] {
         group->setSelectsFirstObjectAfterFetch(NO);
         group->setSelectionIndexes(numbers({3, 4}));
       },
       [&] {
         group->setObjectArray(KSArray::class_()->arrayWithObjects(person("Fay", 2), person("Gus", 4)));
         return YES;
       },
       true, "1", "Gus", true},
  };
  for (const Case& c : cases) {
    reset();
    if (c.before) {
      c.before();
      endOfEvent();
    }
    EXPECT_EQ(bool(c.act()), c.answer) << c.name;
    EXPECT_EQ(indexes(group->selectionIndexes()), c.selection) << c.name;
    EXPECT_EQ(names(group->selectedObjects()), c.selected) << c.name;
    EXPECT_EQ(bool(group->selectionChanged()), c.notice) << c.name;
    int32_t first = group->selectionIndexes()->count() ? std::stoi(indexes(group->selectionIndexes())) : -1;
    EXPECT_EQ(group->_selectionIndex(), first) << c.name;
    EXPECT_EQ(group->selectedObject(), group->selectionIndexes()->count() ? group->selectedObjects()->objectAtIndex(0)
                                                                          : nil)
        << c.name;
  }
}

// The delegate sees the indexes as they were given, and the same selection
// again asks nobody: neither the delegate nor the editing association.
TEST_F(DisplayGroupSelection, TheDelegateAndTheEditorAreAskedOnlyForAChange) {
  DGEditor* editor = DGEditor::class_()->alloc()->init()->autorelease();
  editor->_ends = YES;
  group->associationDidBeginEditing(editor);
  DGDelegate* d = delegateRefusing({});
  EXPECT_TRUE(group->setSelectionIndexes(numbers({0})));
  EXPECT_TRUE(d->told().empty());
  EXPECT_EQ(editor->_asked, 0);
  EXPECT_TRUE(group->setSelectionIndexes(numbers({4, 2})));
  EXPECT_EQ(indexes(d->_askedIndexes), "4,2");
  EXPECT_EQ(indexes(group->selectionIndexes()), "2,4");
  EXPECT_EQ(editor->_asked, 1);
  // An editor that cannot end its editing keeps the selection.
  editor->_ends = NO;
  EXPECT_FALSE(group->setSelectionIndexes(numbers({1})));
  EXPECT_FALSE(group->selectNext());
  EXPECT_EQ(indexes(group->selectionIndexes()), "2,4");
  group->associationDidEndEditing(editor);
  EXPECT_EQ(group->editingAssociation(), nil);
}

// setSelectedObjects: ends no editing, asks no delegate and sends no notice:
// the associations are not told.
TEST_F(DisplayGroupSelection, SetSelectedObjectsIsQuiet) {
  DGEditor* editor = DGEditor::class_()->alloc()->init()->autorelease();
  group->associationDidBeginEditing(editor);
  DGDelegate* d = delegateRefusing({"displayGroup:shouldChangeSelectionToIndexes:"});
  group->setSelectedObjects(KSArray::class_()->arrayWithObjects(people->objectAtIndex(3), people->objectAtIndex(1)));
  EXPECT_EQ(indexes(group->selectionIndexes()), "3,1");
  EXPECT_EQ(names(group->selectedObjects()), "Dee,Bob");
  EXPECT_FALSE(group->selectionChanged());
  EXPECT_FALSE(group->contentsChanged());
  EXPECT_TRUE(d->told().empty());
  EXPECT_EQ(editor->_asked, 0);
  group->setSelectedObject(people->objectAtIndex(4));
  EXPECT_EQ(indexes(group->selectionIndexes()), "4");
  group->setSelectedObjects(nullptr);
  EXPECT_EQ(indexes(group->selectionIndexes()), "");
  EXPECT_FALSE(group->selectionChanged());
  group->associationDidEndEditing(editor);
}

// An index past the displayed objects raises before anything changes.
TEST_F(DisplayGroupSelection, IndexesBeyondTheDisplayedObjectsRaiseFirst) {
  DGDelegate* d = delegateRefusing({});
  bool raised = false;
  KS_DURING
    group->setSelectionIndexes(numbers({1, 5}));
  KS_HANDLER
    raised = localException->name()->isEqualToString(KSRangeException);
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
  EXPECT_EQ(indexes(group->selectionIndexes()), "0");
  EXPECT_EQ(names(group->selectedObjects()), "Ann");
  EXPECT_FALSE(group->selectionChanged());
  EXPECT_TRUE(d->told().empty());
}

TEST_F(DisplayGroupSelection, TargetActionsMoveTheSelection) {
  struct Case {
    const char* action;
    const char* selection;
  } cases[] = {{"selectNext:", "1"}, {"selectNext:", "2"}, {"selectPrevious:", "1"}, {"selectPrevious:", "0"},
               {"selectPrevious:", "4"}};
  for (const Case& c : cases) {
    ks::send<void>(group, sel_getUid(c.action), static_cast<id>(nil));
    EXPECT_EQ(indexes(group->selectionIndexes()), c.selection) << c.action;
  }
}

}  // namespace
