// Tests of resetting and freeing an editing context: the objects it held
// become faults that raise (or keep their data when the context was told
// not to invalidate them), a reset leaves no change and no undo action
// behind, and a freed context leaves no registration anywhere that a later
// change or store notification could reach.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVObserverCenter.h"
#include "observer_fixtures.h"
#include "ovcontrol_fixtures.h"
#include "saving_fixtures.h"

namespace editing_context_reset_test {

namespace {

class EditingContextReset : public ::testing::Test {
 protected:
  void SetUp() override {
    ks::AutoreleasePool pool;
    store = KSRetain(makeRecordingStore());
    items = KSRetain(makeSaveDescription("Item", {"name"}));
  }
  void TearDown() override {
    ks::AutoreleasePool pool;
    KSRelease(items);
    KSRelease(store);
  }
  // Inserts record into a new context, runs then on the context and frees it.
  void heldByAFreedContext(SaveRecord* record, BOOL invalidates, const std::function<void(OVEditingContext*)>& then) {
    ks::AutoreleasePool pool;
    OVEditingContext* context = newContext();
    context->setInvalidatesObjectsWhenFreed(invalidates);
    context->insertObject(record);
    then(context);
    context->release();
  }
  OVEditingContext* newContext() { return OVEditingContext::class_()->alloc()->initWithParentObjectStore(store); }

  RecordingStore* store;
  SaveDescription* items;
};

// Objects held by the caller outlive the context; with invalidation they
// raise on their next real message, without it they keep their data.
TEST_F(EditingContextReset, FreedContextsObjectsRaiseOrKeepTheirData) {
  for (BOOL invalidates : {YES, NO}) {
    SCOPED_TRACE(invalidates ? "invalidates" : "keeps");
    ks::AutoreleasePool pool;
    SaveRecord* record = KSRetain(makeSaveRecord(items, "kept"));
    heldByAFreedContext(record, invalidates, [](OVEditingContext* context) { context->saveChanges(); });
    EXPECT_EQ(OVFault::class_()->isFault(record), invalidates);
    if (invalidates) {
      char expected[160];
      snprintf(expected, sizeof expected,
               "Attempt to send message to object 0x%lx of class SaveRecord after its EditingContext was freed",
               static_cast<unsigned long>(ks::pointerBits(record)));
      Raised raised = raisedBy([&] { nameOf(record); });
      EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
      EXPECT_EQ(raised.reason, expected);
    } else {
      EXPECT_EQ(nameOf(record), "kept");
    }
    EXPECT_EQ(OVObserverCenter::class_()->observersForObject(record), nil);
    record->release();
  }
}

// A reset of a live context forgets every object and drops the pending
// changes with their undo actions: nothing is left to save or to undo.
TEST_F(EditingContextReset, AResetLeavesNoChangesAndNoUndoActions) {
  ks::AutoreleasePool pool;
  OVEditingContext* context = newContext()->autorelease();
  context->setInvalidatesObjectsWhenFreed(NO);
  SaveRecord* saved = makeSaveRecord(items, "saved");
  context->insertObject(saved);
  context->saveChanges();
  saved->takeValue_forKey(ks::stringFromText("changed"), key("name"));
  SaveRecord* fresh = makeSaveRecord(items, "fresh");
  context->insertObject(fresh);
  context->processRecentChanges();
  context->deleteObject(saved);
  ASSERT_TRUE(context->hasChanges());

  context->reset();
  EXPECT_FALSE(context->hasChanges());
  EXPECT_EQ(context->registeredObjects()->count(), 0u);
  EXPECT_EQ(context->insertedObjects()->count(), 0u);
  EXPECT_EQ(context->deletedObjects()->count(), 0u);
  // Undo brings nothing back: the actions aimed at the context are gone.
  context->undo(nil);
  context->processRecentChanges();
  EXPECT_FALSE(context->hasChanges());
  EXPECT_EQ(context->registeredObjects()->count(), 0u);
  EXPECT_EQ(nameOf(saved), "changed");
  context->saveChanges();
  ASSERT_EQ(savesOf(store).size(), 2u);
  EXPECT_EQ(savesOf(store)[1].inserted + savesOf(store)[1].updated + savesOf(store)[1].deleted, "");
}

// After the context is freed, a change of an object it held and a change
// notification from its former parent store reach nothing of it (the
// sanitizer build sees any use of the freed context).
TEST_F(EditingContextReset, AFreedContextLeavesNoRegistrationBehind) {
  ks::AutoreleasePool pool;
  SaveRecord* record = KSRetain(makeSaveRecord(items, "one"));
  // Changed, so an end-of-event perform or undo group is pending.
  heldByAFreedContext(record, NO, [record](OVEditingContext*) {
    record->takeValue_forKey(ks::stringFromText("two"), key("name"));
  });
  endRunLoopEvent();
  record->takeValue_forKey(ks::stringFromText("three"), key("name"));
  endRunLoopEvent();
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVObjectsChangedInStoreNotification, store, nil);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVGlobalIDChangedNotification, nil, nil);
  EXPECT_EQ(nameOf(record), "three");
  record->release();
}

}  // namespace

}  // namespace editing_context_reset_test
