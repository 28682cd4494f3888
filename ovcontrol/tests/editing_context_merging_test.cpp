// Tests of an editing context over the in-memory store when the store's
// data changes or the context drops its own: store updates refault or
// merge, store deletions forget, revert puts the committed state back,
// invalidation, refaulting, re-keying on global-ID changes, change lists,
// and a store notification from another thread waiting for the lock holder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editing_context_fixtures.h"
#include "in_memory_store.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVTemporaryGlobalID.h"
#include "ovcontrol_fixtures.h"

namespace editing_context_merging_test {

// Answers editingContext:shouldMergeChangesForObject: with _merges and
// counts editingContextDidMergeChanges: and, as an observer, the
// notifications it hears (heard:).
struct MergeDelegate : KSObject {
  KS_CLASS_FACE(MergeDelegate)
  BOOL _merges;
  int _asked;
  int _told;
  int _heard;
};

// A record whose writes tell no observer (as a class with plain instance
// variables): only an explicit objectWillChange: makes it a change.
struct SilentRecord : StoredRecord {
  KS_CLASS_FACE(SilentRecord)
  KS_INIT_AS_FACE(OVGenericRecord, initWithEditingContext_classDescription_globalID)
};

// Counts, in the counters below, the global IDs it is asked for and the
// store notifications it hears.
struct LookupCountingContext : OVEditingContext {
  KS_CLASS_FACE(LookupCountingContext)
};

namespace {

using ks::str;

uint32_t lookups = 0;
uint32_t storeNoticesHeard = 0;

id countedObjectForGlobalID(LookupCountingContext* self, SEL _cmd, OVGlobalID* gid) {
  lookups++;
  return ks::sendSuper<id>(&LookupCountingContext::_obrt_class, self, _cmd, gid);
}
void countedObjectsChangedInStore(LookupCountingContext* self, SEL _cmd, KSNotification* notification) {
  storeNoticesHeard++;
  ks::sendSuper<void>(&LookupCountingContext::_obrt_class, self, _cmd, notification);
}

void silentWillChange(SilentRecord*, SEL) {}

BOOL shouldMerge(MergeDelegate* self, SEL, id, id) {
  self->_asked++;
  return self->_merges;
}
void didMerge(MergeDelegate* self, SEL, id) { self->_told++; }
void heard(MergeDelegate* self, SEL, id) { self->_heard++; }

KSNumber* number(int value) { return KSNumber::class_()->numberWithInt(value); }
KSArray* array1(id object) { return KSArray::class_()->arrayWithObject(object); }

bool isFault(id object) { return OVFault::class_()->isFault(object); }
int ageOf(id object) {
  auto* age = ks::as<KSNumber>(ks::rootFace(object)->valueForKey(str<"age">()));
  return age ? age->intValue() : -1;
}
void setAge(id object, int age) { ks::rootFace(object)->takeValue_forKey(number(age), str<"age">()); }

class EditingContextMerging : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  InMemoryStore* store = makeInMemoryStore();
  TestDescription* people = makeDescription("Person", {"name", "age"}, {"boss"}, {"friends"});
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store)->autorelease();

  void put(int key, const char* name, int age) {
    storeValues(store, keyGlobalID("Person", key), people,
                KSDictionary::class_()->dictionaryWithObjectsAndKeys(ks::stringFromText(name), str<"name">(),
                                                                     number(age), str<"age">()));
  }
  // The registered object of key, fetched (not a fault).
  id fetched(int key) {
    id object = store->faultForGlobalID_editingContext(keyGlobalID("Person", key), ec);
    ageOf(object);
    return object;
  }
  id inserted(const char* name) {
    StoredRecord* record = makeStoredRecord(people);
    setName(record, name);
    ec->insertObject(record);
    return record;
  }
  void storeChanged(KSString* key, int gidKey) {
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
        OVObjectsChangedInStoreNotification, store,
        KSDictionary::class_()->dictionaryWithObject_forKey(array1(keyGlobalID("Person", gidKey)), key));
  }
};

// A store update refaults an unchanged object; a changed one takes the
// store's values under its own changes unless the delegate answers NO,
// which invalidates it instead. Merged changes stay changes that a save
// writes; the undo actions of the former changes are gone.
TEST_F(EditingContextMerging, AStoreUpdateRefaultsOrMergesUnderLocalChanges) {
  struct Case {
    const char* what;
    bool changeLocally;
    int delegateMerges;  // -1: no delegate
    bool merged;
  };
  for (Case c : {Case{"unchanged", false, -1, false}, Case{"changed", true, -1, true},
                 Case{"delegate says YES", true, 1, true}, Case{"delegate says NO", true, 0, false}}) {
    SCOPED_TRACE(c.what);
    ks::AutoreleasePool inner;
    OVEditingContext* context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store)->autorelease();
    ec = context;
    MergeDelegate* delegate = MergeDelegate::class_()->new_()->autorelease();
    delegate->_merges = c.delegateMerges == 1;
    if (c.delegateMerges >= 0) ec->setDelegate(delegate);
    put(1, "ann", 30);
    id ann = fetched(1);
    if (c.changeLocally) setAge(ann, 31);
    ec->processRecentChanges();
    put(1, "anna", 40);
    storeChanged(OVUpdatedKey, 1);

    EXPECT_EQ(nameOf(ann), "anna");
    EXPECT_EQ(ageOf(ann), c.merged ? 31 : 40);
    ec->processRecentChanges();
    EXPECT_EQ(ec->hasChanges(), c.merged);
    EXPECT_EQ(delegate->_asked, c.delegateMerges >= 0 && c.changeLocally ? 1 : 0);
    EXPECT_EQ(delegate->_told, c.delegateMerges >= 0 ? 1 : 0);
    if (c.merged) {
      ec->saveChanges();
      EXPECT_TRUE(ks::rootFace(storedValues(store, keyGlobalID("Person", 1))->objectForKey(str<"age">()))
                      ->isEqual(number(31)));
      EXPECT_TRUE(ks::rootFace(storedValues(store, keyGlobalID("Person", 1))->objectForKey(str<"name">()))
                      ->isEqual(str<"anna">()));
      // No undo brings the age from before the store's update back.
      for (int i = 0; i < 5 && ec->undoManager()->canUndo(); i++) {
        ec->undo(nil);
        ec->processRecentChanges();
      }
      EXPECT_NE(ageOf(ann), 30);
    }
    ec->setDelegate(nil);
  }
}

// A context observed for its changes lists the objects a store change
// names that it holds, and none it does not hold; the lists are made only
// for an observed context.
TEST_F(EditingContextMerging, AStoreUpdateListsTheHeldObjectsToTheContextsObservers) {
  put(1, "ann", 30);
  id ann = fetched(1);
  ECListener* listener = listenTo(ec);
  put(1, "anna", 40);
  KSArray* updated = KSArray::class_()->arrayWithObjects(keyGlobalID("Person", 1), keyGlobalID("Person", 2));
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVObjectsChangedInStoreNotification, store, KSDictionary::class_()->dictionaryWithObject_forKey(updated, OVUpdatedKey));
  ASSERT_GE(heardCount(listener), 1u);
  EXPECT_EQ(heardNames(listener, heardCount(listener) - 1, OVUpdatedKey), std::vector<std::string>{"anna"});
  EXPECT_TRUE(isFault(ann) || nameOf(ann) == "anna");
  stopListening(listener);
}

// The merge itself must mark the object changed: writes of its class do not.
TEST_F(EditingContextMerging, MergedChangesOfSilentObjectsStayChangesForTheNextSave) {
  put(1, "ann", 30);
  OVGlobalID* gid = keyGlobalID("Person", 1);
  SilentRecord* ann =
      SilentRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, people, gid)->autorelease();
  ec->recordObject_globalID(ann, gid);
  store->initializeObject_withGlobalID_editingContext(ann, gid, ec);
  ec->objectWillChange(ann);
  setAge(ann, 31);
  ec->processRecentChanges();
  put(1, "anna", 40);
  storeChanged(OVUpdatedKey, 1);
  EXPECT_EQ(nameOf(ann), "anna");
  EXPECT_EQ(ageOf(ann), 31);
  ec->processRecentChanges();
  EXPECT_TRUE(ec->hasChanges());
  ec->saveChanges();
  EXPECT_TRUE(ks::rootFace(storedValues(store, gid)->objectForKey(str<"age">()))->isEqual(number(31)));
}

TEST_F(EditingContextMerging, AStoreDeletionForgetsAndClearsTheObject) {
  put(1, "ann", 30);
  put(2, "bob", 50);
  id ann = fetched(1);
  id bob = fetched(2);
  ks::rootFace(ann)->takeStoredValue_forKey(bob, str<"boss">());
  ECListener* listener = listenTo(ec);
  storeChanged(OVDeletedKey, 1);
  EXPECT_EQ(ec->objectForGlobalID(keyGlobalID("Person", 1)), nil);
  EXPECT_EQ(ec->globalIDForObject(ann), nullptr);
  EXPECT_EQ(ks::rootFace(ann)->storedValueForKey(str<"boss">()), nil);
  ASSERT_GE(heardCount(listener), 1u);
  EXPECT_EQ(heardNames(listener, heardCount(listener) - 1, OVDeletedKey), std::vector<std::string>{"ann"});
  stopListening(listener);
}

TEST_F(EditingContextMerging, RevertPutsTheCommittedStateBack) {
  put(2, "bee", 20);
  put(3, "cee", 30);
  id b = fetched(2);
  id c = fetched(3);
  id a = inserted("ay");
  ec->deleteObject(b);
  setAge(c, 33);
  setName(c, "changed");
  ec->processRecentChanges();
  ECListener* listener = listenTo(ec);
  ec->revert();
  EXPECT_EQ(ec->globalIDForObject(a), nullptr);
  EXPECT_NE(ec->globalIDForObject(b), nullptr);
  EXPECT_EQ(ec->deletedObjects()->count(), 0u);
  EXPECT_EQ(ec->insertedObjects()->count(), 0u);
  EXPECT_EQ(nameOf(c), "cee");
  EXPECT_EQ(ageOf(c), 30);
  EXPECT_FALSE(ec->hasChanges());
  ASSERT_GE(heardCount(listener), 1u);
  EXPECT_EQ(heardNames(listener, 0, OVUpdatedKey), std::vector<std::string>{"cee"});
  EXPECT_EQ(heardNames(listener, 0, OVDeletedKey), std::vector<std::string>{"ay"});
  EXPECT_EQ(heardNames(listener, 0, OVInsertedKey), std::vector<std::string>{"bee"});
  stopListening(listener);
  // Nothing left to revert: no notification.
  uint32_t heard = heardCount(listener);
  ec->revert();
  EXPECT_EQ(heardCount(listener), heard);
}

TEST_F(EditingContextMerging, InvalidatingAnUnsavedInsertForgetsIt) {
  id a = inserted("ay");
  ec->processRecentChanges();
  OVGlobalID* gid = ec->globalIDForObject(a);
  ASSERT_TRUE(gid->isTemporary());
  ec->invalidateObjectsWithGlobalIDs(array1(gid));
  EXPECT_EQ(ec->objectForGlobalID(gid), nil);
  EXPECT_EQ(ec->insertedObjects()->count(), 0u);
  EXPECT_FALSE(ec->hasChanges());
}

TEST_F(EditingContextMerging, RefaultingLeavesChangedObjectsAndRefetchingDropsAll) {
  put(1, "ann", 30);
  put(2, "bob", 50);
  id ann = fetched(1);
  id bob = fetched(2);
  setAge(bob, 51);
  ec->refault(nil);
  EXPECT_TRUE(isFault(ann));
  EXPECT_FALSE(isFault(bob));
  EXPECT_TRUE(ec->hasChanges());

  MergeDelegate* counter = MergeDelegate::class_()->new_()->autorelease();
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      counter, ks::sel<"heard:">(), OVInvalidatedAllObjectsInStoreNotification, ec);
  ec->refetch(nil);
  EXPECT_FALSE(ec->hasChanges());
  EXPECT_TRUE(isFault(bob));
  EXPECT_EQ(ageOf(bob), 50);
  EXPECT_EQ(counter->_heard, 1);
  // The store invalidating everything drops the changes made since, and the
  // context tells its own children.
  setAge(bob, 52);
  store->invalidateAllObjects();
  EXPECT_FALSE(ec->hasChanges());
  EXPECT_EQ(counter->_heard, 2);
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(counter);
}

TEST_F(EditingContextMerging, RefaultingAnInsertedObjectRaises) {
  id a = inserted("ay");
  OVGlobalID* gid = ec->globalIDForObject(a);
  char expected[200];
  snprintf(expected, sizeof expected,
           "refaultObject:withGlobalID:editingContext:: OVEditingContext 0x%lx attempted to  refault an object that "
           "was inserted into this context.",
           static_cast<unsigned long>(ks::pointerBits(ec)));
  Raised raised = raisedBy([&] { ec->refaultObject_withGlobalID_editingContext(a, gid, ec); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, expected);
}

// An object registered under a temporary global ID came from a parent
// context: a refault has the parent fill it again instead of making a
// fault, and gives back the hold the previous fill took.
TEST_F(EditingContextMerging, RefaultingATemporaryObjectRefillsItFromTheParentStore) {
  OVGlobalID* gid = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  storeValues(store, gid, people,
              KSDictionary::class_()->dictionaryWithObjectsAndKeys(str<"parent's">(), str<"name">()));
  StoredRecord* mine = makeStoredRecord(people);
  ec->recordObject_globalID(mine, gid);
  store->initializeObject_withGlobalID_editingContext(mine, gid, ec);
  ec->recordForGID(gid)->flags |= OVEditingContext::kRecordHeldByParent;
  setName(mine, "child's");
  ec->processRecentChanges();
  for (int refaults = 0; refaults < 2; refaults++) {
    ec->refaultObject_withGlobalID_editingContext(mine, gid, ec);
    EXPECT_FALSE(isFault(mine));
    EXPECT_EQ(nameOf(mine), "parent's");
    EXPECT_FALSE(ec->hasChanges());
  }
  // Each fill is a new hold of the parent, given back by the next refault.
  EXPECT_EQ(store->_forgotten->count(), 2u);
}

TEST_F(EditingContextMerging, AGlobalIDChangeReKeysTheRecord) {
  id a = inserted("ay");
  OVGlobalID* temporary = ec->globalIDForObject(a);
  OVGlobalID* permanent = keyGlobalID("Person", 9);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVGlobalIDChangedNotification, nil, KSDictionary::class_()->dictionaryWithObject_forKey(permanent, temporary));
  EXPECT_EQ(ec->objectForGlobalID(permanent), a);
  EXPECT_EQ(ec->objectForGlobalID(temporary), nil);
  EXPECT_TRUE(ks::rootFace(ec->globalIDForObject(a))->isEqual(permanent));

  // Several at once, each record to its own new ID; an ID no record has is passed over.
  id objects[] = {inserted("bo"), inserted("cy"), inserted("di")};
  id olds[4], news[4];
  for (int i = 0; i < 3; i++) {
    olds[i] = ec->globalIDForObject(objects[i]);
    news[i] = keyGlobalID("Person", 10 + i);
  }
  olds[3] = keyGlobalID("Person", 99);
  news[3] = keyGlobalID("Person", 100);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVGlobalIDChangedNotification, nil, KSDictionary::class_()->dictionaryWithObjects_forKeys_count(news, olds, 4));
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(ec->objectForGlobalID(ks::as<OVGlobalID>(news[i])), objects[i]) << i;
    EXPECT_EQ(ec->objectForGlobalID(ks::as<OVGlobalID>(olds[i])), nil) << i;
  }
  EXPECT_EQ(ec->objectForGlobalID(ks::as<OVGlobalID>(news[3])), nil);
}

// Removals go first: a member both removed and added stays; additions are
// applied from the last to the first.
TEST_F(EditingContextMerging, MergingAToManyChangeRemovesThenAdds) {
  put(1, "ann", 30);
  id ann = fetched(1);
  id x = inserted("x");
  id y = inserted("y");
  id z = inserted("z");
  ks::rootFace(ann)->takeStoredValue_forKey(KSMutableArray::class_()->arrayWithObject(y), str<"friends">());
  KSArray* pair = KSArray::class_()->arrayWithObjects(KSArray::class_()->arrayWithObjects(x, z), array1(x));
  ks::rootFace(ann)->_mergeValue_forKey(pair, str<"friends">());
  auto* friends = ks::as<KSArray>(ks::rootFace(ann)->storedValueForKey(str<"friends">()));
  std::string names;
  for (uint32_t i = 0; i < friends->count(); i++) names += nameOf(friends->objectAtIndex(i)) + ",";
  EXPECT_EQ(names, "y,z,x,");
  ks::rootFace(ann)->_mergeValue_forKey(OVNull::class_()->null(), str<"name">());
  EXPECT_EQ(nameOf(ann), "");
}

// The change list against a snapshot, as a dictionary, and back.
TEST_F(EditingContextMerging, ChangesFromASnapshotAndReappliedOnObjectsOfAContext) {
  put(1, "ann", 30);
  put(2, "bob", 50);
  put(3, "cat", 30);
  id ann = fetched(1);
  id bob = fetched(2);
  id x = inserted("x");
  ks::rootFace(ann)->takeStoredValue_forKey(KSMutableArray::class_()->arrayWithObject(x), str<"friends">());
  KSDictionary* before = ks::rootFace(ann)->snapshot();
  EXPECT_EQ(ks::rootFace(ann)->changesFromSnapshot(before)->count(), 0u);
  setAge(ann, 31);
  ks::rootFace(ann)->takeValue_forKey(bob, str<"boss">());
  ks::rootFace(ann)->takeStoredValue_forKey(KSMutableArray::class_()->arrayWithObject(bob), str<"friends">());
  KSDictionary* changes = ks::rootFace(ann)->changesFromSnapshot(before);
  EXPECT_EQ(changes->count(), 3u);
  EXPECT_TRUE(ks::rootFace(changes->objectForKey(str<"age">()))->isEqual(number(31)));
  EXPECT_EQ(changes->objectForKey(str<"boss">()), bob);
  auto* friends = ks::as<KSArray>(changes->objectForKey(str<"friends">()));
  ASSERT_NE(friends, nullptr);
  EXPECT_TRUE(ks::rootFace(friends->objectAtIndex(0))->isEqual(array1(bob)));
  EXPECT_TRUE(ks::rootFace(friends->objectAtIndex(1))->isEqual(array1(x)));

  // Put back on another object: the same values and the same to-many moves.
  id twin = fetched(3);
  ks::rootFace(twin)->takeStoredValue_forKey(KSMutableArray::class_()->arrayWithObject(x), str<"friends">());
  ks::rootFace(twin)->reapplyChangesFromDictionary(changes);
  EXPECT_EQ(ageOf(twin), 31);
  EXPECT_EQ(ks::rootFace(twin)->storedValueForKey(str<"boss">()), bob);
  EXPECT_TRUE(ks::rootFace(ks::rootFace(twin)->storedValueForKey(str<"friends">()))->isEqual(array1(bob)));
  for (id object : {ann, twin}) ks::rootFace(object)->clearProperties();
}

// The context is held by this thread while another posts the store's
// change: the merge runs once, in the outermost unlock.
// One session's save as the other sessions' contexts see it: each of 1 000
// contexts holding none of the saved objects hears the store once and asks
// its registry once per global ID, and the notices each then posts reach
// only their own context's observers; the context that holds the object
// still refaults it.
TEST_F(EditingContextMerging, ContextsHoldingNoneOfAStoreChangeLookEachGlobalIDUpOnce) {
  put(1, "ann", 30);
  id ann = fetched(1);
  constexpr uint32_t kContexts = 1000;
  std::vector<OVEditingContext*> others;
  for (uint32_t i = 0; i < kContexts; i++)
    others.push_back(LookupCountingContext::class_()->alloc()->initWithParentObjectStore(store)->autorelease());
  MergeDelegate* listener = MergeDelegate::class_()->new_()->autorelease();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(listener, ks::sel<"heard:">(), OVObjectsChangedInEditingContextNotification,
                                           others[kContexts / 2]);
  KSMutableArray* updated = KSMutableArray::class_()->array();
  updated->addObject(keyGlobalID("Person", 1));
  for (int key = 2; key <= 5; key++) updated->addObject(keyGlobalID("Person", key));
  KSArray* deleted = KSArray::class_()->arrayWithObjects(keyGlobalID("Person", 6), keyGlobalID("Person", 7));
  lookups = storeNoticesHeard = 0;
  put(1, "anna", 40);
  center->postNotificationName_object_userInfo(
      OVObjectsChangedInStoreNotification, store,
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(updated, OVUpdatedKey, deleted, OVDeletedKey));
  EXPECT_EQ(storeNoticesHeard, kContexts);
  EXPECT_LE(lookups, kContexts * (updated->count() + deleted->count()));
  EXPECT_EQ(listener->_heard, 1);
  EXPECT_TRUE(isFault(ann));
  EXPECT_EQ(nameOf(ann), "anna");
  center->removeObserver(listener);
}

TEST_F(EditingContextMerging, AStoreNotificationFromAnotherThreadWaitsForTheHoldersUnlock) {
  becomeMultiThreaded();
  OVEditingContext* context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store)->autorelease();
  ec = context;
  ASSERT_NE(ec->_lock, nullptr);
  put(1, "ann", 30);
  // Made before the lock: its pool drains in the outermost unlock.
  id ann = fetched(1);
  ECListener* listener = listenTo(ec);
  put(1, "anna", 40);
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(array1(keyGlobalID("Person", 1)),
                                                                          OVUpdatedKey);
  ec->lock();
  ec->lock();
  SideThread poster([&] {
    ks::AutoreleasePool threadPool;
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
        OVObjectsChangedInStoreNotification, store, info);
  });
  poster.wait();
  EXPECT_FALSE(isFault(ann));
  ec->unlock();
  EXPECT_FALSE(isFault(ann));
  EXPECT_EQ(heardCount(listener), 0u);
  ec->unlock();
  EXPECT_TRUE(isFault(ann));
  EXPECT_EQ(heardCount(listener), 1u);
  ec->lock();
  ec->unlock();
  EXPECT_EQ(heardCount(listener), 1u);
  EXPECT_EQ(nameOf(ann), "anna");
  stopListening(listener);
}

}  // namespace

KS_CLASS_DEFINITION(MergeDelegate, KSObject);
KS_REGISTER_CLASS(MergeDelegate, {ks::method<shouldMerge>("editingContext:shouldMergeChangesForObject:"),
                                  ks::method<didMerge>("editingContextDidMergeChanges:"),
                                  ks::method<heard>("heard:")});
KS_CLASS_DEFINITION(LookupCountingContext, OVEditingContext);
KS_REGISTER_CLASS(LookupCountingContext, {ks::method<countedObjectForGlobalID>("objectForGlobalID:"),
                                          ks::method<countedObjectsChangedInStore>("_objectsChangedInStore:")});
KS_CLASS_DEFINITION(SilentRecord, StoredRecord);
KS_REGISTER_CLASS(SilentRecord, {ks::method<silentWillChange>("willChange")});

}  // namespace editing_context_merging_test
