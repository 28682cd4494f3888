// The editing context's undo: one update action per processed change that
// restores the state at the start of the event, and the clear-state action
// whose transaction number a save makes stale.
#include <gtest/gtest.h>

#include "editing_context_fixtures.h"
#include "saving_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVObserverCenter.h"

namespace editing_context_undo_test {

namespace {

class EditingContextUndo : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  OVEditingContext* ec = nullptr;
  KSUndoManager* undo = nullptr;
  id item = nullptr;

  void SetUp() override {
    ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(makeRecordingStore())->autorelease();
    undo = ec->undoManager();
    undo->setGroupsByEvent(NO);  // each event is one group, opened here
    item = makeItem("a");
    ec->recordObject_globalID(item, itemGID(1));
  }
  // One event: the change and its processing in one undo group.
  void event(const char* name) {
    OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
    undo->beginUndoGrouping();
    setName(item, name);
    ec->processRecentChanges();
    undo->endUndoGrouping();
  }
};

TEST_F(EditingContextUndo, UndoingPastASaveStopsAtTheSavedState) {
  event("b");
  ec->saveChanges();
  EXPECT_FALSE(ec->hasChanges());
  event("c");
  EXPECT_TRUE(ec->hasChanges());

  undo->undo();  // back to the saved values, and so to no changes
  EXPECT_EQ(nameOf(item), "b");
  EXPECT_FALSE(ec->hasChanges());

  undo->undo();  // past the save: the clear-state action of then is stale
  EXPECT_EQ(nameOf(item), "a");
  EXPECT_TRUE(ec->hasChanges());
  KSArray* updated = ec->updatedObjects();
  ASSERT_EQ(updated->count(), 1u);
  EXPECT_EQ(updated->objectAtIndex(0), item);
}

TEST_F(EditingContextUndo, RedoAppliesTheChangeAgain) {
  event("b");
  undo->undo();
  EXPECT_EQ(nameOf(item), "a");
  EXPECT_FALSE(ec->hasChanges());
  ec->redo(nil);
  EXPECT_EQ(nameOf(item), "b");
  EXPECT_TRUE(ec->hasChanges());
}

TEST_F(EditingContextUndo, OneClearStateActionPerTransactionAndTheNumberWraps) {
  event("b");
  EXPECT_NE(ec->_flags & OVEditingContext::kRegisteredUndoTransactionID, 0u);
  ec->_undoTransactionID = 0xFFFF;
  ec->incrementUndoTransactionID();
  EXPECT_EQ(ec->_undoTransactionID, 0);
  EXPECT_EQ(ec->_flags & OVEditingContext::kRegisteredUndoTransactionID, 0u);
  // Not at a saved state (a processed change is pending): nothing registered.
  ec->_registerClearStateWithUndoManager();
  EXPECT_EQ(ec->_flags & OVEditingContext::kRegisteredUndoTransactionID, 0u);
}

TEST_F(EditingContextUndo, AnUpdateActionNeedsTheEventsSnapshot) {
  ec->registerUndoForModifiedObject(item);  // no change this event: nothing to restore
  EXPECT_FALSE(undo->canUndo());
  undo->beginUndoGrouping();
  setName(item, "b");
  EXPECT_NE(ec->recordForObject(item)->currentEventSnapshot, nullptr);
  ec->registerUndoForModifiedObject(item);
  undo->endUndoGrouping();
  EXPECT_EQ(ec->recordForObject(item)->currentEventSnapshot, nullptr);
  EXPECT_TRUE(undo->canUndo());
}

// The undo manager keeps a changed context alive while the switch is on.
TEST_F(EditingContextUndo, TheLeakSwitchNamesTheContextInThePerEventAction) {
  undo->setGroupsByEvent(YES);
  for (BOOL leaks : {NO, YES}) {
    OVEditingContext::class_()->_setLeaksContextUponChange(leaks);
    OVEditingContext* context = newContext();
    id other = makeItem("x");
    context->recordObject_globalID(other, itemGID(2));
    uint32_t before = ks::rootFace(context)->retainCount();
    setName(other, "y");
    EXPECT_EQ(ks::rootFace(context)->retainCount(), before + (leaks ? 1 : 0)) << int(leaks);
    context->undoManager()->removeAllActions();
  }
  OVEditingContext::class_()->_setLeaksContextUponChange(NO);
}

// The switch is read when the class initializes, which in this case's own
// process happens below (every case runs in a process of its own).
TEST(EditingContextUndoDebug, TheDebugDefaultLogsEachUpdateAction) {
  if (ostest::ranInOwnProcess()) return;
  ks::AutoreleasePool pool;
  KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(
      KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"YES">(), ks::str<"OVFDebugEditingContext">()));
  static std::vector<std::string> lines;
  OVEditingContext* ec = newContext();
  id item = makeItem("a");
  ec->recordObject_globalID(item, itemGID(1));
  setName(item, "b");
  _KSSetLogCStringFunction([](const char* t, uint32_t length, BOOL) { lines.emplace_back(t, length); });
  ec->processRecentChanges();
  _KSSetLogCStringFunction(nullptr);
  char address[32];
  snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(ks::pointerBits(item)));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(std::string("Record Undo for object 0x") + address + ": "), std::string::npos) << lines[0];
}

}  // namespace

}  // namespace editing_context_undo_test
