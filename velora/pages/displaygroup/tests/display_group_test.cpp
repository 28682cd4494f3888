// The web display group over an array data source of 25 people: batches,
// the selection, insertion and deletion with their undo, the editing
// context's deletions, the delegate's questions and the alert lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFlatMutableDictionary.h"
#include "ovcontrol/OVObjectStore.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"
#include "velora/pages/displaygroup/tests/display_group_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using dgtest::DisplayGroupTest;
using dgtest::indexes;
using dgtest::names;
using dgtest::numbers;
using dgtest::personName;
using dgtest::stringOfUTF8;

// The names of people first to last, as names() writes them.
std::string peopleNamed(int first, int last) {
  std::string joined;
  for (int i = first; i <= last; i++) joined += (i > first ? "," : "") + personName(i);
  return joined;
}

// Batches of 10 over 25 displayed people: three batches, the last of five;
// both directions wrap round.
TEST_F(DisplayGroupTest, BatchesOfTenOverTwentyFive) {
  group->setNumberOfObjectsPerBatch(10);
  EXPECT_EQ(group->batchCount(), 3u);
  EXPECT_TRUE(group->hasMultipleBatches());
  struct Step {
    id (VLDisplayGroup::*action)();
    uint32_t batch;
    uint32_t first;
    uint32_t last;
  };
  const Step steps[] = {
      {nullptr, 1, 1, 10},
      {&VLDisplayGroup::displayNextBatch, 2, 11, 20},
      {&VLDisplayGroup::displayNextBatch, 3, 21, 25},
      {&VLDisplayGroup::displayNextBatch, 1, 1, 10},
      {&VLDisplayGroup::displayPreviousBatch, 3, 21, 25},
      {&VLDisplayGroup::displayPreviousBatch, 2, 11, 20},
  };
  for (const Step& step : steps) {
    if (step.action) {
      EXPECT_EQ((group->*step.action)(), nil);
    }
    EXPECT_EQ(group->currentBatchIndex(), step.batch);
    EXPECT_EQ(group->indexOfFirstDisplayedObject(), step.first) << step.batch;
    EXPECT_EQ(group->indexOfLastDisplayedObject(), step.last) << step.batch;
    EXPECT_EQ(names(group->displayedObjects()), peopleNamed(step.first, step.last)) << step.batch;
  }
  // A chosen batch out of range goes back to the first.
  group->setCurrentBatchIndex(7);
  EXPECT_EQ(group->currentBatchIndex(), 1u);
  // The batch of the selection: index 14 lies in batch 2.
  group->setSelectionIndexes(numbers({14}));
  group->displayBatchContainingSelectedObject();
  EXPECT_EQ(group->currentBatchIndex(), 2u);
}

TEST_F(DisplayGroupTest, NoObjectsAndNoBatching) {
  EXPECT_EQ(group->batchCount(), 0u);
  EXPECT_FALSE(group->hasMultipleBatches());
  EXPECT_EQ(group->displayedObjects()->count(), 25u);
  EXPECT_EQ(group->indexOfFirstDisplayedObject(), 1u);
  EXPECT_EQ(group->indexOfLastDisplayedObject(), 25u);
  group->setCurrentBatchIndex(2);  // nothing without batching
  EXPECT_EQ(group->displayedObjects()->count(), 25u);

  group->setNumberOfObjectsPerBatch(10);
  group->setObjectArray(nullptr);
  EXPECT_EQ(group->batchCount(), 1u);
  EXPECT_EQ(group->displayedObjects()->count(), 0u);
  EXPECT_EQ(group->indexOfLastDisplayedObject(), 0u);
  group->displayNextBatch();
  EXPECT_EQ(group->currentBatchIndex(), 1u);
}

TEST_F(DisplayGroupTest, ChangingTheBatchSizeClearsTheSelection) {
  group->setNumberOfObjectsPerBatch(10);
  group->setSelectionIndexes(numbers({3, 1}));
  EXPECT_EQ(indexes(group->selectionIndexes()), "1,3");
  group->setNumberOfObjectsPerBatch(10);
  EXPECT_EQ(indexes(group->selectionIndexes()), "1,3");
  group->displayNextBatch();
  EXPECT_EQ(group->currentBatchIndex(), 2u);
  EXPECT_EQ(indexes(group->selectionIndexes()), "");
  group->setSelectionIndexes(numbers({2}));
  group->setNumberOfObjectsPerBatch(5);
  EXPECT_EQ(indexes(group->selectionIndexes()), "");
  EXPECT_EQ(group->currentBatchIndex(), 1u);
}

// A fetch that keeps none of the selected objects selects the first when
// the group selects first after a fetch; filtering keeps the indexes still
// in range, or takes the last displayed object when none is.
TEST_F(DisplayGroupTest, SelectionAfterFetchAndAfterFiltering) {
  EXPECT_EQ(indexes(group->selectionIndexes()), "0");  // the fixture's fetch
  KSMutableArray* others = KSMutableArray::class_()->array();
  for (int i = 0; i < 3; i++) others->addObject(person("New " + std::to_string(i), 40 + i));
  source->setArray(others);
  group->fetch();
  EXPECT_EQ(names(group->selectedObjects()), "New 0");

  source->setArray(people);
  group->setSelectsFirstObjectAfterFetch(NO);
  group->fetch();
  EXPECT_EQ(indexes(group->selectionIndexes()), "0");  // index 0 is still in range
  group->setSelectionIndexes(numbers({1, 3, 22}));
  group->setQualifier(dgtest::qualifierOf("age <= 10"));
  group->updateDisplayedObjects();
  EXPECT_EQ(indexes(group->selectionIndexes()), "1,3");
  EXPECT_EQ(names(group->selectedObjects()), personName(2) + "," + personName(4));

  group->setQualifier(nullptr);
  group->updateDisplayedObjects();
  group->setSelectionIndexes(numbers({20, 24}));
  group->setQualifier(dgtest::qualifierOf("age <= 10"));
  group->updateDisplayedObjects();
  EXPECT_EQ(indexes(group->selectionIndexes()), "9");
}

TEST_F(DisplayGroupTest, SelectNextAndPreviousWrap) {
  struct Case {
    std::initializer_list<unsigned> selected;
    bool next;
    const char* expected;
  };
  const Case cases[] = {
      {{}, true, "0"},   {{3}, true, "4"},  {{24}, true, "0"},  {{3, 7}, true, "4"},
      {{}, false, "0"},  {{3}, false, "2"}, {{0}, false, "24"},
  };
  for (const Case& c : cases) {
    group->setSelectionIndexes(numbers(c.selected));
    EXPECT_EQ(c.next ? group->selectNext() : group->selectPrevious(), nil);
    EXPECT_EQ(indexes(group->selectionIndexes()), c.expected) << (c.next ? "next" : "previous");
  }
  group->setObjectArray(nullptr);
  group->selectNext();
  EXPECT_EQ(indexes(group->selectionIndexes()), "");
}

// An object deleted in the editing context leaves the group and its
// selection; the others stay selected.
TEST_F(DisplayGroupTest, DeletionInTheEditingContext) {
  group->setSelectionIndexes(numbers({2, 4}));
  id third = dgtest::DisplayGroupTest::at(2);
  ec->deleteObject(third);
  ec->processRecentChanges();
  EXPECT_EQ(group->allObjects()->count(), 24u);
  EXPECT_EQ(group->displayedObjects()->indexOfObjectIdenticalTo(third), KSNotFound);
  EXPECT_EQ(names(group->selectedObjects()), personName(5));
  EXPECT_EQ(indexes(group->selectionIndexes()), "3");
}

// Undoing an insertion takes the object out and selects what was selected;
// undoing a deletion puts the object back at its displayed index.
TEST_F(DisplayGroupTest, UndoingAnInsertionAndADeletion) {
  KSUndoManager* undo = group->undoManager();
  ASSERT_NE(undo, nil);
  ASSERT_EQ(undo, ec->undoManager());
  group->setSelectionIndexes(numbers({6}));
  id made = group->insertObjectAtIndex(3);
  ASSERT_NE(made, nil);
  EXPECT_EQ(group->displayedObjects()->indexOfObjectIdenticalTo(made), 3u);
  EXPECT_EQ(group->allObjects()->count(), 26u);
  EXPECT_EQ(group->selectedObject(), made);
  undo->undo();
  EXPECT_EQ(group->allObjects()->indexOfObjectIdenticalTo(made), KSNotFound);
  EXPECT_EQ(names(group->selectedObjects()), personName(7));
  EXPECT_EQ(source->fetchObjects()->count(), 25u);

  id fifth = at(4);
  group->setSelectionIndexes(numbers({1}));
  EXPECT_TRUE(group->deleteObjectAtIndex(4));
  EXPECT_EQ(group->displayedObjects()->indexOfObjectIdenticalTo(fifth), KSNotFound);
  undo->undo();
  EXPECT_EQ(group->displayedObjects()->indexOfObjectIdenticalTo(fifth), 4u);
  EXPECT_EQ(indexes(group->selectionIndexes()), "1");
  EXPECT_EQ(source->fetchObjects()->indexOfObjectIdenticalTo(fifth) != KSNotFound, true);

  // The inserted object's defaults are set on it, last key first.
  group->setInsertedObjectDefaultValues(dgtest::valuesOf("{name = Newcomer; age = 18; }"));
  id newcomer = group->insertObjectAtIndex(0);
  EXPECT_EQ(dgtest::valueOf(newcomer, "name"), "Newcomer");
  EXPECT_EQ(dgtest::valueOf(newcomer, "age"), "18");
  // The actions: insert after the first selected object, delete the selection.
  group->setSelectionIndexes(numbers({10}));
  id inserted = ks::send<id>(group, ks::sel<"insert">());
  EXPECT_EQ(inserted, nil);
  EXPECT_EQ(dgtest::valueOf(group->selectedObject(), "name"), "Newcomer");
  EXPECT_EQ(indexes(group->selectionIndexes()), "11");
  group->delete_();
  EXPECT_EQ(group->allObjects()->count(), 26u);
}

// Deleting at an index deletes the displayed object there, whatever is
// selected; an index past the displayed objects raises as insertion does,
// and so does inserting no object, before the data source hears of it. No
// indexes delete nothing.
TEST_F(DisplayGroupTest, DeleteObjectAtIndexDeletesTheObjectAtThatIndex) {
  group->setNumberOfObjectsPerBatch(10);
  group->displayNextBatch();
  group->setSelectionIndexes(numbers({12}));
  id selected = group->selectedObject();
  id sixteenth = at(15);
  EXPECT_TRUE(group->deleteObjectAtIndex(15));
  EXPECT_EQ(group->allObjects()->indexOfObjectIdenticalTo(sixteenth), KSNotFound);
  EXPECT_NE(group->allObjects()->indexOfObjectIdenticalTo(selected), KSNotFound);
  EXPECT_EQ(group->selectedObject(), selected);
  EXPECT_EQ(vltest::raised([&] { group->deleteObjectAtIndex(24); }),
            "KSRangeException: *** deleteObjectAtIndex::index (24) beyond bounds (24)");
  EXPECT_EQ(vltest::raised([&] { group->insertObject_atIndex(at(0), 25); }),
            "KSRangeException: *** insertObject:atIndex::index (25) beyond bounds (24)");
  EXPECT_EQ(vltest::raised([&] { group->insertObject_atIndex(nullptr, 0); }),
            "KSInvalidArgumentException: *** insertObject:atIndex:: no object to insert");
  EXPECT_TRUE(group->_deleteObjectsAtIndexes(nullptr));
  EXPECT_EQ(group->allObjects()->count(), 24u);
  EXPECT_EQ(source->fetchObjects()->count(), 24u);
}

// A deleted object leaves the selection even when the delegate refuses the
// reselection that follows: the others stay selected, at their new rows.
TEST_F(DisplayGroupTest, ARefusedReselectionAfterADeletionDropsTheDeletedObject) {
  group->setSelectionIndexes(numbers({2, 4}));
  id deleted = group->displayedObjects()->objectAtIndex(2);
  id kept = group->displayedObjects()->objectAtIndex(4);
  delegateRefusing({"displayGroup:shouldChangeSelectionToIndexes:"});
  EXPECT_TRUE(group->_deleteObject(deleted));
  EXPECT_EQ(group->selectedObjects()->indexOfObjectIdenticalTo(deleted), KSNotFound);
  EXPECT_EQ(group->selectedObject(), kept);
  EXPECT_EQ(indexes(group->selectionIndexes()), "3");
}

// Batch 3 of 25 shown while a filter leaves five: the five are shown as
// batch 1, never objects 21 to 5.
TEST_F(DisplayGroupTest, FilteringBelowTheBatchShownShowsTheFirstBatch) {
  group->setNumberOfObjectsPerBatch(10);
  group->displayNextBatch();
  group->displayNextBatch();
  EXPECT_EQ(group->indexOfFirstDisplayedObject(), 21u);
  group->queryMatch()->setObject_forKey(stringOfUTF8("Jo"), stringOfUTF8("name"));
  group->qualifyDisplayGroup();
  EXPECT_EQ(names(group->displayedObjects()), "Jo 05,Jo 10,Jo 15,Jo 20,Jo 25");
  EXPECT_EQ(group->currentBatchIndex(), 1u);
  EXPECT_EQ(group->indexOfFirstDisplayedObject(), 1u);
  EXPECT_EQ(group->indexOfLastDisplayedObject(), 5u);
  // The number stays 1 when the objects grow back.
  group->queryMatch()->removeAllObjects();
  group->qualifyDisplayGroup();
  EXPECT_EQ(group->currentBatchIndex(), 1u);
  EXPECT_EQ(names(group->displayedObjects()), peopleNamed(1, 10));
}

// A group whose typed stream holds batch size 10 and batch number 0 (sizes
// are set directly when read) shows the first batch.
TEST_F(DisplayGroupTest, BatchZeroFromATypedStreamShowsTheFirstBatch) {
  KSMutableArray* words = KSMutableArray::class_()->array();
  for (int i = 1; i <= 25; i++) words->addObject(ks::format("w%d", i));
  VLDisplayGroup* written = KSAutorelease(VLDisplayGroup::class_()->alloc()->init());
  written->setObjectArray(words);
  written->_numberOfObjectsPerBatch = 10;
  written->_batchIndex = 0;
  KSData* stream = KSArchiver::class_()->archivedDataWithRootObject(written);
  dgtest::keepAsSeed(stream, "group_batch_zero");
  auto* read = ks::as<VLDisplayGroup>(KSUnarchiver::class_()->unarchiveObjectWithData(stream));
  ASSERT_NE(read, nil);
  EXPECT_EQ(read->_batchIndex, 0u);
  EXPECT_EQ(read->currentBatchIndex(), 1u);
  EXPECT_EQ(read->indexOfFirstDisplayedObject(), 1u);
  EXPECT_EQ(read->indexOfLastDisplayedObject(), 10u);
  KSArray* shown = read->displayedObjects();
  ASSERT_EQ(shown->count(), 10u);
  EXPECT_EQ(dgtest::utf8Text(ks::as<KSString>(shown->objectAtIndex(0))), "w1");
  read->displayNextBatch();
  EXPECT_EQ(read->indexOfFirstDisplayedObject(), 11u);
}

// A group read from a typed stream keeps the delegate it read; handed that
// same delegate again it still keeps it, and asking it stays safe.
TEST_F(DisplayGroupTest, TheDelegateReadFromATypedStreamSurvivesBeingSetAgain) {
  VLDisplayGroup* written = KSAutorelease(VLDisplayGroup::class_()->alloc()->init());
  written->setObjectArray(KSArray::class_()->arrayWithObjects(stringOfUTF8("a"), stringOfUTF8("b"), stringOfUTF8("c")));
  written->setDelegate(KSArray::class_()->arrayWithObjects(stringOfUTF8("d1"), stringOfUTF8("d2")));
  KSData* stream = KSArchiver::class_()->archivedDataWithRootObject(written);
  auto* read = ks::as<VLDisplayGroup>(KSUnarchiver::class_()->unarchiveObjectWithData(stream));
  ASSERT_NE(read, nil);
  auto* kept = ks::as<KSArray>(read->delegate());
  ASSERT_NE(kept, nil);
  read->setDelegate(kept);
  EXPECT_EQ(read->delegate(), static_cast<id>(kept));
  EXPECT_TRUE(read->setSelectionIndexes(numbers({1})));
  EXPECT_EQ(indexes(read->selectionIndexes()), "1");
  EXPECT_EQ(kept->count(), 2u);
}

// A delegate answering NO to each question in turn: the step does not
// happen, and nothing else is asked of the step.
TEST_F(DisplayGroupTest, ADelegateAnsweringNoStopsEachStep) {
  KSNotification* changed = KSNotification::class_()->notificationWithName_object_userInfo(
      OVObjectsChangedInEditingContextNotification, ec, KSDictionary::class_()->dictionary());
  KSNotification* invalidated = KSNotification::class_()->notificationWithName_object_userInfo(
      OVInvalidatedAllObjectsInStoreNotification, ec, nullptr);
  struct Case {
    const char* question;
    std::function<void()> step;
    std::function<bool()> unchanged;
  };
  const Case cases[] = {
      {"displayGroup:shouldChangeSelectionToIndexes:", [&] { EXPECT_FALSE(group->setSelectionIndexes(numbers({5}))); },
       [&] { return indexes(group->selectionIndexes()) == "0"; }},
      {"displayGroup:shouldDeleteObject:", [&] { EXPECT_FALSE(group->deleteObjectAtIndex(2)); },
       [&] { return group->allObjects()->count() == 25; }},
      {"displayGroup:shouldInsertObject:atIndex:", [&] { group->insertObjectAtIndex(2); },
       [&] { return group->allObjects()->count() == 25; }},
      {"displayGroupShouldFetch:",
       [&] {
         source->setArray(KSArray::class_()->array());
         group->fetch();
       },
       [&] { return group->allObjects()->count() == 25; }},
      {"displayGroup:shouldRedisplayForEditingContextChangeNotification:",
       [&] { group->objectsChangedInEditingContext(changed); },
       [&] { return !(group->_flags & VLDisplayGroup::kDidChangeContents); }},
      {"displayGroup:shouldRefetchForInvalidatedAllObjectsNotification:",
       [&] {
         source->setArray(KSArray::class_()->array());
         group->objectsInvalidatedInEditingContext(invalidated);
       },
       [&] { return group->allObjects()->count() == 25; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    source->setArray(people);
    group->fetch();
    group->_lastObserverNotified(nil);
    DGDelegate* delegate = delegateRefusing({c.question});
    c.step();
    EXPECT_TRUE(c.unchanged());
    EXPECT_EQ(delegate->told().back(), c.question);
    group->setDelegate(nullptr);
  }
}

// What the delegate is told, in order, and a display list it answers.
TEST_F(DisplayGroupTest, WhatTheDelegateIsTold) {
  DGDelegate* delegate = delegateRefusing({});
  group->setSelectionIndexes(numbers({3}));
  group->deleteObjectAtIndex(3);
  auto told = [&] {
    std::string joined;
    for (const std::string& message : delegate->told()) joined += message + ";";
    delegate->told().clear();
    return joined;
  };
  EXPECT_EQ(told(),
            "displayGroup:shouldChangeSelectionToIndexes:;displayGroupDidChangeSelectedObjects:;"
            "displayGroupDidChangeSelection:;displayGroup:shouldDeleteObject:;displayGroup:didDeleteObject:;"
            "displayGroup:shouldChangeSelectionToIndexes:;displayGroupDidChangeSelectedObjects:;"
            "displayGroupDidChangeSelection:;");
  group->fetch();
  EXPECT_NE(told().find("displayGroupShouldFetch:;"), std::string::npos);
  OVArrayDataSource* empty = KSAutorelease(OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nullptr, ec));
  group->setDataSource(empty);
  EXPECT_NE(told().find("displayGroupDidChangeDataSource:;"), std::string::npos);
  group->insertObjectAtIndex(0);
  EXPECT_EQ(told(), "displayGroup:createObjectFailedForDataSource:;");

  group->setDataSource(source);
  group->fetch();
  delegate->_display = KSRetain(KSArray::class_()->arrayWithObjects(at(7), at(3)));
  group->updateDisplayedObjects();
  EXPECT_EQ(names(group->displayedObjects()), personName(8) + "," + personName(4));
}

// Failures of the data source and of filtering are written to the log as
// "<title>:<message>" and end the step.
TEST_F(DisplayGroupTest, AlertLines) {
  OVDetailDataSource* masterless =
      KSAutorelease(OVDetailDataSource::class_()->alloc()->initWithMasterDataSource_detailKey(source, stringOfUTF8("members")));
  struct Case {
    std::function<void()> step;
    const char* line;
  };
  const Case cases[] = {
      {[&] {
         // A name has no key "initial".
         group->setQualifier(dgtest::qualifierOf("name.initial = 'J'"));
         group->updateDisplayedObjects();
         EXPECT_EQ(group->displayedObjects()->count(), 25u);
         group->setQualifier(nullptr);
       },
       "Error when Sorting or Filtering:"},
      {[&] {
         group->setDataSource(masterless);
         group->insertObject_atIndex(at(0), 0);
         EXPECT_EQ(group->allObjects()->count(), 0u);
       },
       "Error Inserting Object:insertObject:: OVDetailDataSource 0x"},
      {[&] {
         group->setDataSource(masterless);
         group->setObjectArray(people);
         EXPECT_FALSE(group->deleteObjectAtIndex(0));
         EXPECT_EQ(group->allObjects()->count(), 25u);
       },
       "Error Deleting Object:deleteObject:: OVDetailDataSource 0x"},
      {[&] {
         group->setDataSource(KSAutorelease(
             OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nullptr, ec)));
         EXPECT_EQ(group->insertObjectAtIndex(0), nil);
       },
       ":Data source unable to provide new object."},
      {[&] { group->editingContext_presentErrorMessage(ec, stringOfUTF8("the save failed")); }, ":the save failed"},
  };
  for (const Case& c : cases) {
    vltest::LogCapture log;
    c.step();
    ASSERT_EQ(log.captured.size(), 1u) << c.line;
    EXPECT_NE(log.captured[0].find(c.line), std::string::npos) << log.captured[0];
  }
}

}  // namespace
