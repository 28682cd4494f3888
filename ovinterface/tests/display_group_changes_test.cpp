// The desktop display group's change notices and its roles towards the
// editing context: the row marks of one cycle, the editing context's
// change notices (deletions kept in order, optimistic refresh, a refused
// redisplay), invalidation, the editor's questions before a save and the
// error messages it is handed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovcontrol/OVDelayedObserver.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"

namespace {

using ks::str;
using ovitest::indexes;
using ovitest::names;
using ovitest::numbers;
using ovitest::person;
using ovitest::S;

class DisplayGroupChanges : public ovitest::DisplayGroupTest {
 protected:
  // Fifty people P0..P49 in an array data source of an editing context.
  void useFifty() {
    ec = OVEditingContext::class_()->alloc()->init()->autorelease();
    fifty = KSMutableArray::class_()->array();
    for (int i = 0; i < 50; i++) fifty->addObject(person(("P" + std::to_string(i)).c_str(), i));
    OVArrayDataSource* inContext =
        OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nil, ec)->autorelease();
    inContext->setArray(fifty);
    group->setDataSource(inContext);
    group->fetch();
    endOfEvent();
  }
  // Posts the context's change notice with the people at the given indexes
  // of fifty (-1: someone not in the group) as updated and deleted.
  void post(const std::vector<int>& updated, const std::vector<int>& deleted) {
    auto list = [&](const std::vector<int>& at) {
      KSMutableArray* objects = KSMutableArray::class_()->array();
      for (int i : at) objects->addObject(i < 0 ? person("Stranger", 1) : fifty->objectAtIndex(i));
      return objects;
    };
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
        OVObjectsChangedInEditingContextNotification, ec,
        KSDictionary::class_()->dictionaryWithObjectsAndKeys(list(updated), str<"updated">(), list(deleted),
                                                             str<"deleted">()));
  }
  void TearDown() override {
    group->setDataSource(nil);
    ovitest::DisplayGroupTest::TearDown();
  }
  OVEditingContext* ec = nullptr;
  KSMutableArray* fifty = nullptr;
};

// One cycle's marks: the first row changed is the row, a second row or a
// redisplay makes it -1, the end of the event clears it all.
TEST_F(DisplayGroupChanges, RowMarksOfOneCycle) {
  struct Case {
    std::vector<int32_t> rows;  // -1 is redisplay
    int32_t index;
  } cases[] = {{{}, -2}, {{3}, 3}, {{3, 3}, 3}, {{3, 4}, -1}, {{-1}, -1}, {{2, -1, 2}, -1}};
  for (const Case& c : cases) {
    endOfEvent();
    for (int32_t row : c.rows) row < 0 ? group->redisplay() : group->_notifyRowChanged(row);
    EXPECT_EQ(group->updatedObjectIndex(), c.index);
    EXPECT_EQ(bool(group->contentsChanged()), !c.rows.empty());
  }
  endOfEvent();
  EXPECT_EQ(group->updatedObjectIndex(), -2);
  EXPECT_FALSE(group->contentsChanged());
  EXPECT_FALSE(group->selectionChanged());
  // Observers that are not associations are not among the group's
  // associations.
  OVObserverProxy* plain = OVObserverProxy::class_()->alloc()->initWithTarget_action_priority(
      group, ks::sel<"redisplay">(), 3)->autorelease();
  OVObserverCenter::class_()->addObserver_forObject(plain, group);
  EXPECT_EQ(group->observingAssociations()->count(), 0u);
  OVObserverCenter::class_()->removeObserver_forObject(plain, group);
}

// What a change notice redisplays. Deleted objects always redisplay all
// rows: the arrays shrank, and a table that kept its row count would ask
// for rows past the end (with optimistic refresh it once redisplayed
// nothing when no displayed object was among the updated ones).
TEST_F(DisplayGroupChanges, AChangeNoticeRedisplaysWhatItChanged) {
  useFifty();
  std::vector<int> nineteenOthers(18, -1), twentyOthers(19, -1);
  nineteenOthers.insert(nineteenOthers.begin(), 7);
  twentyOthers.insert(twentyOthers.begin(), 7);
  struct Case {
    const char* name;
    bool optimistic;
    bool refused;  // the delegate answers no to redisplaying
    std::vector<int> updated, deleted;
    int32_t index;
    uint32_t displayed;
  } cases[] = {
      {"without optimistic refresh all", false, false, {7}, {}, -1, 50},
      {"optimistic, 1 of 50 updated", true, false, {7}, {}, 7, 50},
      {"optimistic, 19 updated of 50", true, false, nineteenOthers, {}, 7, 50},
      {"optimistic, 20 updated of 50", true, false, twentyOthers, {}, -1, 50},
      {"optimistic, none displayed", true, false, {-1}, {}, -2, 50},
      {"optimistic, a deletion and none updated", true, false, {}, {3}, -1, 49},
      {"optimistic, a deletion and a stranger updated", true, false, {-1}, {4}, -1, 48},
      {"refused, nothing deleted", false, true, {7}, {}, -2, 48},
      {"refused, with a deletion", true, true, {}, {5}, -1, 47},
      {"a deletion of someone not in the group", true, false, {}, {-1}, -2, 47},
  };
  for (const Case& c : cases) {
    group->setUsesOptimisticRefresh(c.optimistic);
    DGDelegate* d =
        delegateRefusing(c.refused ? std::set<std::string>{"displayGroup:shouldRedisplayForEditingContextChangeNotification:"}
                                   : std::set<std::string>{});
    endOfEvent();
    post(c.updated, c.deleted);
    EXPECT_EQ(group->updatedObjectIndex(), c.index) << c.name;
    EXPECT_EQ(bool(group->contentsChanged()), c.index != -2) << c.name;
    EXPECT_EQ(group->displayedObjects()->count(), c.displayed) << c.name;
    EXPECT_EQ(group->allObjects()->count(), c.displayed) << c.name;
    EXPECT_EQ(d->told(),
              std::vector<std::string>{"displayGroup:shouldRedisplayForEditingContextChangeNotification:"})
        << c.name;
  }
}

// The deleted objects leave all, displayed and selected objects in the
// order they had (they were once rebuilt from a hash set, and rows jumped);
// the selection's indexes follow the selected objects.
TEST_F(DisplayGroupChanges, DeletionKeepsTheOrderOfEveryArray) {
  useFifty();
  group->setSortOrderings(ovitest::orderedBy("age", false));
  group->updateDisplayedObjects();
  group->setSelectionIndexes(numbers({1, 2, 10, 30, 40, 41}));
  post({}, {48, 3, 39, 20});
  std::string all, displayed;
  for (int i = 0; i < 50; i++) {
    if (i == 48 || i == 3 || i == 39 || i == 20) continue;
    all += (all.empty() ? "" : ",") + ("P" + std::to_string(i));
    displayed = "P" + std::to_string(i) + (displayed.empty() ? "" : ",") + displayed;
  }
  EXPECT_EQ(names(group->allObjects()), all);
  EXPECT_EQ(names(group->displayedObjects()), displayed);
  // P48 (row 1) is gone; P47, P39 (gone), P19, P9, P8 stay, at their new rows.
  EXPECT_EQ(names(group->selectedObjects()), "P47,P19,P9,P8");
  EXPECT_EQ(indexes(group->selectionIndexes()), "1,27,37,38");
}

// An invalidation refetches, dropping the editing association without
// asking it to end; a delegate may refuse the refetch.
TEST_F(DisplayGroupChanges, InvalidationRefetchesAndDropsTheEditor) {
  useFifty();
  fifty->removeObjectAtIndex(0);
  ks::as<OVArrayDataSource>(group->dataSource())->setArray(fifty);
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  DGDelegate* d = delegateRefusing({"displayGroup:shouldRefetchForInvalidatedAllObjectsNotification:"});
  center->postNotificationName_object(OVInvalidatedAllObjectsInStoreNotification, ec);
  EXPECT_EQ(group->allObjects()->count(), 50u);
  EXPECT_EQ(d->told(), std::vector<std::string>{"displayGroup:shouldRefetchForInvalidatedAllObjectsNotification:"});
  delegateRefusing({});
  DGEditor* editor = DGEditor::class_()->alloc()->init()->autorelease();
  editor->_ends = YES;
  group->associationDidBeginEditing(editor);
  center->postNotificationName_object(OVInvalidatedAllObjectsInStoreNotification, ec);
  EXPECT_EQ(group->allObjects()->count(), 49u);
  EXPECT_EQ(group->editingAssociation(), nil);
  EXPECT_EQ(editor->_asked, 0);
}

// Before a save the group ends editing; an association that cannot end
// stops the save with the group named in the reason.
TEST_F(DisplayGroupChanges, ASaveWaitsForTheEditorToEnd) {
  DGEditor* editor = DGEditor::class_()->alloc()->init()->autorelease();
  EXPECT_FALSE(ks::send<BOOL>(group, ks::sel<"editorHasChangesForEditingContext:">(), static_cast<id>(nil)));
  group->associationDidBeginEditing(editor);
  EXPECT_TRUE(ks::send<BOOL>(group, ks::sel<"editorHasChangesForEditingContext:">(), static_cast<id>(nil)));
  struct Case {
    BOOL ends;
    bool raises;
  } cases[] = {{YES, false}, {NO, true}};
  for (const Case& c : cases) {
    editor->_ends = c.ends;
    std::string name, reason;
    KS_DURING
      ks::send<void>(group, ks::sel<"editingContextWillSaveChanges:">(), static_cast<id>(nil));
    KS_HANDLER
      name = ovitest::text(localException->name());
      reason = ovitest::text(localException->reason());
    KS_ENDHANDLER
    EXPECT_EQ(!name.empty(), c.raises);
    if (!c.raises) continue;
    EXPECT_EQ(name, ovitest::text(KSInternalInconsistencyException));
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "editingContextWillSaveChanges:: OVDisplayGroup 0x%lx Unable to commit changes pending in the UI.",
                  static_cast<unsigned long>(ks::pointerBits(group)));
    EXPECT_EQ(reason, expected);
  }
  group->associationDidEndEditing(editor);
}

TEST_F(DisplayGroupChanges, ErrorMessagesOfTheContextAreShown) {
  gw::ScriptedDriver driver(application);
  driver.answerAlert("OK");
  ks::send<void>(group, ks::sel<"editingContext:presentErrorMessage:">(), static_cast<id>(nil), S("Disk full 100%"));
  ASSERT_EQ(driver.alerts().size(), 1u);
  EXPECT_EQ(driver.alerts()[0].title, "");
  EXPECT_EQ(driver.alerts()[0].message, "Disk full 100%");
}

}  // namespace
