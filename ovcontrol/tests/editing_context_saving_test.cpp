// Tests of saving an editing context into its parent store: owned objects
// inserted and deleted at the end of the event, delete rules deferred to the
// save, validation (first error or all), the delegate and the message
// handler, the bookkeeping and notification after a save, and a store that
// refuses.
#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVValidation.h"
#include "ovcontrol_fixtures.h"
#include "saving_fixtures.h"

namespace editing_context_saving_test {

namespace {

// Owners with an owned to-many "items" and an owned to-one "part"; items
// and parts with a name only. A cascade or deny rule is set per test.
class EditingContextSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    ks::AutoreleasePool pool;
    store = KSRetain(makeRecordingStore());
    context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store);
    owners = KSRetain(makeSaveDescription("Owner", {"name"}, {"part"}, {"items"}, {"items", "part"}));
    items = KSRetain(makeSaveDescription("Item", {"name"}));
  }
  void TearDown() override {
    {
      ks::AutoreleasePool pool;
      context->release();
    }
    KSRelease(owners);
    KSRelease(items);
    KSRelease(store);
  }
  // A new record of description, inserted and processed.
  SaveRecord* inserted(OVClassDescription* description, const char* name) {
    SaveRecord* record = makeSaveRecord(description, name);
    context->insertObject(record);
    return record;
  }
  // Sets an owner's items to exactly these records (a new array).
  void setItems(SaveRecord* owner, std::initializer_list<SaveRecord*> records) {
    KSMutableArray* array = KSMutableArray::class_()->array();
    for (SaveRecord* r : records) array->addObject(r);
    owner->takeValue_forKey(array, key("items"));
  }
  // After a first save: "changed" renamed "changed2", "gone" deleted and
  // "new" inserted.
  std::pair<SaveRecord*, SaveRecord*> oneChangeOfEachKind() {
    SaveRecord* changed = inserted(items, "changed");
    SaveRecord* gone = inserted(items, "gone");
    context->saveChanges();
    changed->takeValue_forKey(ks::stringFromText("changed2"), key("name"));
    context->deleteObject(gone);
    inserted(items, "new");
    return {changed, gone};
  }
  // What the store saw in its save number n (from 0; the last by
  // default), as "inserted/updated/deleted".
  std::string lastSave(size_t n = SIZE_MAX) {
    std::vector<SaveSeen> saves = savesOf(store);
    if (n == SIZE_MAX) n = saves.size() - 1;
    if (n >= saves.size()) return "none";
    return saves[n].inserted + "/" + saves[n].updated + "/" + saves[n].deleted;
  }
  bool isRegistered(id object) { return context->globalIDForObject(object) != nil; }

  RecordingStore* store;
  OVEditingContext* context;
  SaveDescription* owners;
  SaveDescription* items;
};

TEST_F(EditingContextSaving, OwnedObjectsFollowTheirOwnersAtTheEndOfTheEvent) {
  ks::AutoreleasePool pool;
  SaveRecord* first = inserted(owners, "first");
  SaveRecord* second = inserted(owners, "second");
  SaveRecord* kept = inserted(items, "kept");
  SaveRecord* moved = inserted(items, "moved");
  SaveRecord* dropped = inserted(items, "dropped");
  setItems(first, {kept, moved, dropped});
  context->saveChanges();
  ASSERT_FALSE(context->hasChanges());

  // dropped leaves its owner; moved changes owner in the same event; a
  // never-inserted item and part join owners.
  SaveRecord* added = makeSaveRecord(items, "added");
  SaveRecord* part = makeSaveRecord(items, "part");
  setItems(first, {kept});
  setItems(second, {moved, added});
  second->takeValue_forKey(part, key("part"));
  context->processRecentChanges();
  EXPECT_EQ(namesOf(context->deletedObjects()), "dropped");
  EXPECT_EQ(namesOf(context->insertedObjects()), "added,part");
  EXPECT_TRUE(isRegistered(added));
  EXPECT_TRUE(isRegistered(moved));
}

TEST_F(EditingContextSaving, DeferredDeleteRulesRunAtTheSave) {
  ks::AutoreleasePool pool;
  setRule(owners, "items", OVDeleteRuleCascade);
  SaveRecord* owner = inserted(owners, "owner");
  SaveRecord* item = inserted(items, "item");
  setItems(owner, {item});
  context->saveChanges();

  context->setPropagatesDeletesAtEndOfEvent(NO);
  context->deleteObject(owner);
  context->processRecentChanges();
  EXPECT_EQ(namesOf(context->deletedObjects()), "owner");
  context->saveChanges();
  ASSERT_EQ(savesOf(store).size(), 2u);
  EXPECT_EQ(lastSave(), "//item,owner");
  EXPECT_FALSE(context->propagatesDeletesAtEndOfEvent());
}

// Two invalid inserts and one invalid update: one aggregate exception with
// all three when validation is exhaustive, with the first only otherwise.
TEST_F(EditingContextSaving, ValidationStopsAtTheFirstErrorUnlessExhaustive) {
  struct Case {
    BOOL stopsAfterFirst;
    uint32_t exceptions;
  } cases[] = {{YES, 1}, {NO, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopsAfterFirst ? "stops after first" : "exhaustive");
    ks::AutoreleasePool pool;
    OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store)->autorelease();
    ec->setStopsValidationAfterFirstError(c.stopsAfterFirst);
    SaveRecord* saved = makeSaveRecord(items, "fine");
    ec->insertObject(saved);
    ec->saveChanges();
    size_t savesBefore = savesOf(store).size();
    ec->insertObject(makeSaveRecord(items, "bad"));
    ec->insertObject(makeSaveRecord(items, "bad"));
    saved->takeValue_forKey(ks::stringFromText("bad"), key("name"));
    Raised raised = raisedBy([&] { ec->saveChanges(); });
    EXPECT_EQ(raised.name, text(OVValidationException));
    auto* info = ks::as<KSDictionary>(raised.userInfo);
    auto* more = ks::as<KSArray>(info->objectForKey(OVAdditionalExceptionsKey));
    EXPECT_EQ(c.exceptions, more ? more->count() : 1u);
    EXPECT_EQ(savesOf(store).size(), savesBefore);
    EXPECT_TRUE(ec->hasChanges());
  }
}

TEST_F(EditingContextSaving, ADelegateCanSkipValidation) {
  ks::AutoreleasePool pool;
  SaveListener* delegate = makeListener("delegate");
  delegate->_validates = NO;
  context->setDelegate(delegate);
  inserted(items, "bad");
  context->saveChanges();
  EXPECT_EQ(delegate->_shouldValidate, 1);
  ASSERT_EQ(savesOf(store).size(), 1u);
  EXPECT_EQ(lastSave(), "bad//");
  context->setDelegate(nil);
}

TEST_F(EditingContextSaving, EditorsFromLastToFirstThenTheDelegateAreToldBeforeASave) {
  ks::AutoreleasePool pool;
  SaveListener* first = makeListener("first editor");
  SaveListener* second = makeListener("second editor");
  SaveListener* delegate = makeListener("delegate");
  context->addEditor(first);
  context->addEditor(second);
  context->setDelegate(delegate);
  willSaveOrder().clear();
  context->saveChanges();
  EXPECT_EQ(willSaveOrder(), (std::vector<std::string>{"second editor", "first editor", "delegate"}));
  context->setDelegate(nil);
  context->removeEditor(first);
  context->removeEditor(second);
}

// The post-save bookkeeping: no changes left, deleted objects forgotten,
// and one notification naming the three kinds of change.
TEST_F(EditingContextSaving, ASuccessfulSaveClearsTheChangesAndSaysWhatItSaved) {
  ks::AutoreleasePool pool;
  auto [changed, gone] = oneChangeOfEachKind();

  SaveListener* observer = makeListener("observer");
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(observer, ks::sel<"noteSave:">(), OVEditingContextDidSaveChangesNotification,
                                           context);
  context->saveChanges();
  // A save with nothing to save still names all three keys.
  context->saveChanges();
  center->removeObserver(observer);

  EXPECT_FALSE(context->hasChanges());
  EXPECT_FALSE(isRegistered(gone));
  EXPECT_TRUE(isRegistered(changed));
  ASSERT_EQ(savesOf(store).size(), 3u);
  EXPECT_EQ(lastSave(1), "new/changed2/gone");
  ASSERT_EQ(observer->_notes->count(), 2u);
  EXPECT_EQ(text(ks::as<KSString>(observer->_notes->objectAtIndex(0))), "deleted=gone inserted=new updated=changed2");
  EXPECT_EQ(text(ks::as<KSString>(observer->_notes->objectAtIndex(1))), "deleted= inserted= updated=");
}

// A deny rule met at the end of the event undoes the event's changes and
// goes to handleError:, which the message handler presents.
TEST_F(EditingContextSaving, ADenyRuleUndoesTheEventAndReachesTheErrorHandling) {
  ks::AutoreleasePool pool;
  setRule(owners, "items", OVDeleteRuleDeny);
  SaveRecord* owner = inserted(owners, "owner");
  SaveRecord* item = inserted(items, "item");
  setItems(owner, {item});
  context->saveChanges();
  SaveListener* handler = makeListener("handler");
  context->setMessageHandler(handler);
  owner->takeValue_forKey(ks::stringFromText("renamed"), key("name"));
  context->deleteObject(owner);
  context->processRecentChanges();
  context->setMessageHandler(nil);
  ASSERT_EQ(handler->_messages->count(), 1u);
  EXPECT_EQ(text(ks::as<KSString>(handler->_messages->objectAtIndex(0))), "denied items");
  EXPECT_EQ(nameOf(owner), "owner");
  EXPECT_FALSE(context->hasChanges());
  EXPECT_TRUE(isRegistered(owner));
}

// handleError: by who is there to present: a delegate that declines drops
// the exception, a message handler presents it, nobody means it raises.
TEST_F(EditingContextSaving, ErrorsGoToTheDelegateOrTheMessageHandlerOrRaise) {
  struct Case {
    const char* name;
    bool delegate;
    BOOL delegatePresents;
    bool handler;
    bool raises;
    uint32_t presented;
  } cases[] = {
      {"delegate declines", true, NO, true, false, 0},
      {"delegate lets the handler present", true, YES, true, false, 1},
      {"handler alone", false, NO, true, false, 1},
      {"nobody", false, NO, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    SaveListener* delegate = makeListener("delegate");
    delegate->_presents = c.delegatePresents;
    SaveListener* handler = makeListener("handler");
    context->setDelegate(c.delegate ? delegate : nil);
    context->setMessageHandler(c.handler ? handler : nil);
    store->_refuse = YES;
    inserted(items, "item");
    Raised raised = raisedBy([&] { context->saveChanges(static_cast<id>(nil)); });
    EXPECT_EQ(raised.reason, c.raises ? "store refused" : "");
    EXPECT_EQ(handler->_messages->count(), c.presented);
    // The error ended the save normally or not: the changes are still there.
    EXPECT_TRUE(context->hasChanges());
    context->setDelegate(nil);
    context->setMessageHandler(nil);
    store->_refuse = NO;
  }
  KSArray* none = KSArray::class_()->array();
  EXPECT_TRUE(context->handleErrors(none));
}

// The store's every look at the inserted objects sees the context as it is
// now, one inserted while the store saves included, and the context answers
// afresh once the save is over (the new object not processed into it).
TEST_F(EditingContextSaving, TheStoreSeesAnObjectInsertedWhileItSaves) {
  ks::AutoreleasePool pool;
  inserted(items, "first");
  store->_lateInsert = makeSaveRecord(items, "late");
  context->saveChanges();
  store->_lateInsert = nil;
  ASSERT_EQ(savesOf(store).size(), 1u);
  EXPECT_EQ(savesOf(store)[0].inserted, "first");
  EXPECT_EQ(savesOf(store)[0].insertedAfterLateInsert, "first,late");
  EXPECT_EQ(namesOf(context->insertedObjects()), "late");
}

// A store that raises leaves the change sets as processing left them; the
// same changes save once the store accepts them.
TEST_F(EditingContextSaving, AStoreThatRaisesLeavesTheChangesForTheNextSave) {
  ks::AutoreleasePool pool;
  auto [changed, gone] = oneChangeOfEachKind();
  store->_refuse = YES;
  EXPECT_EQ(raisedBy([&] { context->saveChanges(); }).reason, "store refused");
  EXPECT_EQ(namesOf(context->insertedObjects()), "new");
  EXPECT_EQ(namesOf(context->updatedObjects()), "changed2");
  EXPECT_EQ(namesOf(context->deletedObjects()), "gone");
  EXPECT_TRUE(isRegistered(gone));
  store->_refuse = NO;
  context->saveChanges();
  EXPECT_EQ(savesOf(store).size(), 2u);
  EXPECT_EQ(lastSave(), "new/changed2/gone");
  EXPECT_FALSE(context->hasChanges());
}

}  // namespace

}  // namespace editing_context_saving_test
