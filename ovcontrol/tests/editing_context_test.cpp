// The editing context's registry and change tracking: recording and
// forgetting, inserting and deleting within and across events, the
// willChange notice and its snapshots, the processing loop and its
// notifications, the end-of-event scheduling and the class settings.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "editing_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVKeySubclassGlobalID.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol_fixtures.h"

namespace editing_context_test {

// A context that looks objects up by global ID with a method of its own.
struct ECOwnLookupContext : OVEditingContext {
  KS_CLASS_FACE(ECOwnLookupContext)
};

namespace {

using ks::str;

id ownLookup(ECOwnLookupContext* self, SEL _cmd, OVGlobalID* gid) {
  return ks::sendSuper<id>(&ECOwnLookupContext::_obrt_class, self, _cmd, gid);
}

BOOL neverEqual(OVKeyGlobalID*, SEL, id) { return NO; }

class EditingContext : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  OVEditingContext* ec = nullptr;
  ECListener* listener = nullptr;

  void SetUp() override {
    OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
    ec = newContext();
    listener = listenTo(ec);
  }
  void TearDown() override { stopListening(listener); }

  // A registered object, as if fetched.
  id fetched(const char* name, int key) {
    id item = makeItem(name);
    ec->recordObject_globalID(item, itemGID(key));
    return item;
  }
  bool registered(id object) { return ec->globalIDForObject(object) != nullptr; }
};

TEST_F(EditingContext, RecordingWithoutAGlobalIDOrInsertingNilRaisesAndChangesNothing) {
  id item = makeItem("a");
  char address[32];
  snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(ks::pointerBits(ec)));
  Raised r = raisedBy([&] { ec->recordObject_globalID(item, nullptr); });
  EXPECT_EQ(r.name, "KSInternalInconsistencyException");
  EXPECT_EQ(r.reason, std::string("recordObject:globalID:: OVEditingContext 0x") + address +
                          " cannot record object with nil globalID");
  r = raisedBy([&] { ec->insertObject(nil); });
  EXPECT_EQ(r.name, "KSInternalInconsistencyException");
  EXPECT_EQ(r.reason, std::string("_insertObject:withGlobalID:: OVEditingContext 0x") + address +
                          " attempted to insert a nil object into this context.");
  EXPECT_FALSE(ec->hasChanges());
  EXPECT_EQ(ec->registeredObjects()->count(), 0u);
}

TEST_F(EditingContext, RecordingRegistersBothWaysAndForgettingUndoesIt) {
  id item = makeItem("a");
  OVGlobalID* gid = itemGID(1);
  ec->recordObject_globalID(item, gid);
  EXPECT_EQ(ec->objectForGlobalID(itemGID(1)), item);
  EXPECT_TRUE(ks::rootFace(ec->globalIDForObject(item))->isEqual(gid));
  EXPECT_EQ(ks::rootFace(item)->editingContext(), static_cast<id>(ec));
  _OVObjectRecord* record = ec->recordForGID(gid);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, ec->recordForObject(item));
  EXPECT_EQ(record->flags, 0u);
  EXPECT_EQ(ec->registeredObjects()->count(), 1u);

  setName(item, "b");
  EXPECT_TRUE(inSet(ec->_unprocessedChanges, item));
  ec->forgetObject(item);
  EXPECT_EQ(ec->objectForGlobalID(gid), nil);
  EXPECT_EQ(ec->globalIDForObject(item), nullptr);
  EXPECT_EQ(ks::rootFace(item)->editingContext(), nil);
  EXPECT_FALSE(inSet(ec->_unprocessedChanges, item));
  ec->forgetObject(item);  // an unregistered object is ignored
}

TEST_F(EditingContext, RecordingAgainReplacesTheOldRegistration) {
  id item = makeItem("a");
  ec->recordObject_globalID(item, itemGID(1));
  ec->recordObject_globalID(item, itemGID(2));
  EXPECT_EQ(ec->objectForGlobalID(itemGID(1)), nil);
  EXPECT_EQ(ec->objectForGlobalID(itemGID(2)), item);
  id other = makeItem("b");
  ec->recordObject_globalID(other, itemGID(2));
  EXPECT_EQ(ec->objectForGlobalID(itemGID(2)), other);
  EXPECT_EQ(ec->globalIDForObject(item), nullptr);
  EXPECT_EQ(ec->registeredObjects()->count(), 1u);
}

// A look-up asked again with the same global ID object, as the rows of a
// fetch ask for their to-one destination, answers the registry as it
// stands after every way a record leaves it or moves to another global ID.
TEST_F(EditingContext, AGlobalIDAskedAgainFindsTheRegistryAsItStandsNow) {
  OVGlobalID* asked = itemGID(1);
  struct Step {
    const char* what;
    std::function<void(OVEditingContext*, id registered)> change;
    bool stillThere;
  };
  std::vector<Step> steps = {
      {"nothing changed", [](OVEditingContext*, id) {}, true},
      {"forgotten", [](OVEditingContext* c, id item) { c->forgetObject(item); }, false},
      {"recorded again under another ID",
       [](OVEditingContext* c, id item) { c->recordObject_globalID(item, itemGID(3)); }, false},
      {"its ID given to another object",
       [](OVEditingContext* c, id) { c->recordObject_globalID(makeItem("other"), itemGID(1)); }, false},
      {"its ID changed",
       [](OVEditingContext* c, id) {
         c->_processGlobalIDChanges(KSDictionary::class_()->dictionaryWithObject_forKey(itemGID(4), itemGID(1)));
       },
       false},
      {"reset", [](OVEditingContext* c, id) { c->reset(); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    OVEditingContext* context = newContext();
    id item = makeItem("a");
    context->recordObject_globalID(item, itemGID(1));
    context->recordObject_globalID(makeItem("b"), itemGID(2));  // not the record entered last
    ASSERT_EQ(context->objectForGlobalID(asked), item);
    step.change(context, item);
    id now = context->objectForGlobalID(asked);
    if (step.stillThere) {
      EXPECT_EQ(now, item);
      continue;
    }
    EXPECT_NE(now, item);
    // The answer of a fresh global ID object, which the context never saw.
    EXPECT_EQ(now, context->objectForGlobalID(itemGID(1)));
  }
}

// Only a registry that retains nothing lets a registered object go, which
// is so while the process has no threads.
TEST_F(EditingContext, AFreedObjectIsForgotten) {
  if (ostest::ranInOwnProcess()) return;
  OVGenericRecord* item = OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(
      nil, ks::as<OVClassDescription>(makeItem("x")->classDescription()), nil);
  ec->recordObject_globalID(item, itemGID(7));
  {
    ks::AutoreleasePool inner;  // the array holds the item until then
    EXPECT_EQ(ec->registeredObjects()->count(), 1u);
  }
  KSRelease(item);
  EXPECT_EQ(ec->objectForGlobalID(itemGID(7)), nil);
  EXPECT_EQ(ec->registeredObjects()->count(), 0u);
}

TEST_F(EditingContext, InsertingAndDeletingInOneEventLeavesNothing) {
  id item = makeItem("new");
  ec->insertObject(item);
  OVGlobalID* gid = ec->globalIDForObject(item);
  ASSERT_NE(gid, nullptr);
  EXPECT_TRUE(gid->isTemporary());
  ec->deleteObject(item);
  ec->processRecentChanges();
  EXPECT_FALSE(ec->hasChanges());
  EXPECT_FALSE(registered(item));
  ASSERT_EQ(heardCount(listener), 1u);
  EXPECT_EQ(heardNames(listener, 0, OVInsertedKey), std::vector<std::string>{"new"});
  EXPECT_EQ(heardNames(listener, 0, OVDeletedKey), std::vector<std::string>{"new"});
}

TEST_F(EditingContext, AnInsertDeletedInALaterEventIsForgottenWhateverItsGlobalID) {
  id item = makeItem("kept");
  ec->insertObject_withGlobalID(item, itemGID(3));
  ec->processRecentChanges();
  EXPECT_TRUE(inSet(ec->_insertedObjects, item));
  ec->deleteObject(item);
  ec->processRecentChanges();
  EXPECT_FALSE(ec->hasChanges());
  EXPECT_FALSE(registered(item));
}

TEST_F(EditingContext, AnInsertOfAPermanentIDDeletedInTheSameEventStaysRegistered) {
  id item = makeItem("kept");
  ec->insertObject_withGlobalID(item, itemGID(3));
  ec->deleteObject(item);
  ec->processRecentChanges();
  EXPECT_FALSE(ec->hasChanges());
  EXPECT_TRUE(registered(item));
}

// Deletes the object it holds when told of a processing turn.
struct ECDeleter : KSObject {
  KS_CLASS_FACE(ECDeleter)
  OVEditingContext* _context;
  id _doomed;
};

void deleteDoomed(ECDeleter* self, SEL, id) {
  if (!self->_doomed) return;
  id doomed = self->_doomed;
  self->_doomed = nil;
  self->_context->deleteObject(doomed);
}

// An object inserted with a permanent ID and deleted before the processing
// call ends stays registered, whether the delete came in the same turn or
// from an observer of the insert's turn (the call's later turn must still
// know the object as inserted in this call).
TEST_F(EditingContext, AnInsertDeletedWithinOneProcessingCallStaysRegistered) {
  struct Case {
    const char* what;
    bool byObserver;
  };
  for (const Case& c : {Case{"same turn", false}, Case{"observer's turn", true}}) {
    SCOPED_TRACE(c.what);
    id item = makeItem("kept");
    ECDeleter* deleter = ECDeleter::class_()->new_()->autorelease();
    deleter->_context = ec;
    KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
    center->addObserver_selector_name_object(deleter, ks::sel<"deleteDoomed:">(),
                                             OVObjectsChangedInEditingContextNotification, ec);
    ec->insertObject_withGlobalID(item, itemGID(3));
    if (c.byObserver)
      deleter->_doomed = item;
    else
      ec->deleteObject(item);
    ec->processRecentChanges();
    center->removeObserver(deleter);
    EXPECT_FALSE(ec->hasChanges());
    EXPECT_TRUE(registered(item));
    ec->forgetObject(item);
  }
}

TEST_F(EditingContext, ReinsertingADeletedObjectCancelsTheDelete) {
  id item = fetched("old", 1);
  ec->deleteObject(item);
  ec->processRecentChanges();
  EXPECT_TRUE(inSet(ec->_deletedObjects, item));
  ec->insertObject(item);
  EXPECT_TRUE(ks::rootFace(ec->globalIDForObject(item))->isEqual(itemGID(1)));
  ec->processRecentChanges();
  EXPECT_FALSE(inSet(ec->_deletedObjects, item));
  EXPECT_FALSE(inSet(ec->_insertedObjects, item));
  EXPECT_EQ(ec->insertedObjects()->count(), 0u);
  EXPECT_FALSE(ec->hasChanges());
}

TEST_F(EditingContext, TwoChangesInOneEventTakeOneSnapshot) {
  id item = fetched("before", 1);
  setName(item, "first");
  KSDictionary* snapshot = ec->recordForObject(item)->currentEventSnapshot;
  ASSERT_NE(snapshot, nullptr);
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
  setName(item, "second");
  EXPECT_EQ(ec->recordForObject(item)->currentEventSnapshot, snapshot);
  KSDictionary* current = ec->currentEventSnapshotForObject(item);
  EXPECT_EQ(text(ks::as<KSString>(current->objectForKey(str<"name">()))), "before");
  EXPECT_EQ(ec->committedSnapshotForObject(item), snapshot);
}

TEST_F(EditingContext, SnapshotsAreTakenLazilyAndClearedAfterProcessing) {
  id item = fetched("before", 1);
  EXPECT_EQ(ec->currentEventSnapshotForObject(makeItem("loose")), nullptr);
  EXPECT_EQ(ec->recordForObject(item)->committedSnapshot, nullptr);
  KSDictionary* committed = ec->currentEventSnapshotForObject(item);  // falls back to the committed one
  EXPECT_EQ(ec->recordForObject(item)->committedSnapshot, committed);
  setName(item, "after");
  ec->processRecentChanges();
  // The event's snapshot went into the undo action; the committed one stays.
  EXPECT_EQ(ec->recordForObject(item)->currentEventSnapshot, nullptr);
  EXPECT_EQ(ec->committedSnapshotForObject(item), committed);
  ec->clearOriginalSnapshotForObject(item);
  EXPECT_EQ(ec->recordForObject(item)->committedSnapshot, nullptr);
  EXPECT_EQ(ec->recordForObject(item)->flags & OVEditingContext::kRecordHeldByParent, 1u);
}

TEST_F(EditingContext, AChangeOfAnUnregisteredObjectChangesAndSchedulesNothing) {
  id loose = makeItem("loose");
  ec->objectWillChange(loose);
  setName(loose, "changed");
  EXPECT_FALSE(ec->hasChanges());
  EXPECT_EQ(ec->_flags & OVEditingContext::kRegisteredForCallback, 0u);
}

TEST_F(EditingContext, OnlyTheFirstChangeSinceTheFetchLocksTheObject) {
  auto* tc = ks::as<ECTestContext>(newContext(ECTestContext::class_()));
  tc->setLocksObjectsBeforeFirstModification(YES);
  id item = makeItem("a");
  tc->recordObject_globalID(item, itemGID(1));
  setName(item, "b");
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
  setName(item, "c");
  EXPECT_EQ(tc->_locks, 1);
  tc->processRecentChanges();
  setName(item, "d");
  EXPECT_EQ(tc->_locks, 1);
}

// Processes the context again from inside its own change notification.
struct ECReentry : KSObject {
  KS_CLASS_FACE(ECReentry)
  OVEditingContext* _context;
  int _calls;
  BOOL _answer;
};

void reenter(ECReentry* self, SEL, id) {
  self->_calls++;
  self->_answer = self->_context->_processRecentChanges();
}

TEST_F(EditingContext, ProcessingFromAnObserverOfTheNotificationReturnsAtOnce) {
  ECReentry* reentry = ECReentry::class_()->new_()->autorelease();
  reentry->_context = ec;
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(reentry, ks::sel<"reenter:">(),
                                           OVObjectsChangedInEditingContextNotification, ec);
  id item = fetched("a", 1);
  setName(item, "b");
  ec->processRecentChanges();
  center->removeObserver(reentry);
  EXPECT_EQ(reentry->_calls, 1);
  EXPECT_TRUE(reentry->_answer);
  EXPECT_EQ(heardCount(listener), 1u);
  EXPECT_TRUE(inSet(ec->_changedObjects, item));
}

// Changes made by an observer are processed by the next turn of the loop.
struct ECChainer : KSObject {
  KS_CLASS_FACE(ECChainer)
  id _next;
};

void chain(ECChainer* self, SEL, id) {
  if (!self->_next) return;
  id next = self->_next;
  self->_next = nil;
  setName(next, "changed by observer");
}

TEST_F(EditingContext, ChangesMadeByObserversAreProcessedInTheSameCall) {
  id first = fetched("first", 1);
  id second = fetched("second", 2);
  ECChainer* chainer = ECChainer::class_()->new_()->autorelease();
  chainer->_next = second;
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(chainer, ks::sel<"chain:">(), OVObjectsChangedInEditingContextNotification,
                                           ec);
  setName(first, "changed");
  ec->processRecentChanges();
  center->removeObserver(chainer);
  ASSERT_EQ(heardCount(listener), 2u);
  EXPECT_EQ(heardNames(listener, 0, OVUpdatedKey), std::vector<std::string>{"changed"});
  EXPECT_EQ(heardNames(listener, 1, OVUpdatedKey), std::vector<std::string>{"changed by observer"});
  EXPECT_TRUE(inSet(ec->_changedObjects, second));
  EXPECT_EQ(ec->_flags & (OVEditingContext::kProcessingChanges | OVEditingContext::kRegisteredForCallback), 0u);
}

TEST_F(EditingContext, UpdatedObjectsNeverListInsertedOrDeletedOnes) {
  struct Case {
    const char* what;
    std::function<void(OVEditingContext*, id)> act;
    bool process;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"changed", [](OVEditingContext*, id o) { setName(o, "x"); }, false, true},
      {"changed, processed", [](OVEditingContext*, id o) { setName(o, "x"); }, true, true},
      {"changed and deleted", [](OVEditingContext* c, id o) { setName(o, "x"); c->deleteObject(o); }, false, false},
      {"changed and deleted, processed",
       [](OVEditingContext* c, id o) { setName(o, "x"); c->deleteObject(o); }, true, false},
      {"inserted and changed", [](OVEditingContext* c, id o) { c->insertObject(o); setName(o, "x"); }, false, false},
      {"inserted and changed, processed",
       [](OVEditingContext* c, id o) { c->insertObject(o); setName(o, "x"); }, true, false},
  };
  for (const Case& c : cases) {
    OVEditingContext* context = newContext();
    id item = makeItem("a");
    if (std::string(c.what).rfind("inserted", 0) != 0) context->recordObject_globalID(item, itemGID(1));
    OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
    c.act(context, item);
    if (c.process) context->processRecentChanges();
    KSArray* updated = context->updatedObjects();
    EXPECT_EQ(updated->count(), c.listed ? 1u : 0u) << c.what;
    EXPECT_TRUE(context->hasChanges()) << c.what;
  }
}

TEST_F(EditingContext, TheListsJoinProcessedAndUnprocessedChanges) {
  id a = makeItem("a");
  id b = makeItem("b");
  ec->insertObject(a);
  ec->processRecentChanges();
  ec->insertObject(b);
  EXPECT_EQ(ec->insertedObjects()->count(), 2u);
  id c = fetched("c", 3);
  id d = fetched("d", 4);
  ec->deleteObject(c);
  ec->processRecentChanges();
  ec->deleteObject(d);
  EXPECT_EQ(ec->deletedObjects()->count(), 2u);
  id e = fetched("e", 5);
  setName(e, "e2");
  ec->processRecentChanges();
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
  setName(e, "e3");  // in both the processed and the unprocessed set
  EXPECT_EQ(ec->updatedObjects()->count(), 1u);
}

// insertedObjects lists objects in the order they were inserted, which a
// save follows when it writes their rows. Steps: "+x" inserts x (a new
// object the first time, the same one after), "-x" deletes it, "!" ends
// the event (processes it and closes its undo group), "u" and "r" undo
// and redo the last event. The list is read after the steps, with any
// unprocessed inserts.
TEST_F(EditingContext, InsertedObjectsFollowTheOrderOfInsertion) {
  struct Case {
    const char* what;
    const char* steps;
    const char* listed;
  };
  const Case cases[] = {
      {"inserts of one event", "+a +b +c +d +e +f +g +h +i +j", "a b c d e f g h i j"},
      {"unprocessed inserts", "+a +b +c +d +e +f", "a b c d e f"},
      {"inserts across two processings", "+a +b +c +d ! +e +f +g +h !", "a b c d e f g h"},
      {"processed, then unprocessed", "+a +b +c +d ! +e +f +g +h", "a b c d e f g h"},
      {"inserted again while inserted keeps its place", "+a +b +c +d +b +a ! +e +f", "a b c d e f"},
      {"deleted, then inserted again comes last", "+a +b +c +d ! -b ! +e +b !", "a c d e b"},
      {"deleted and inserted again unprocessed comes last", "+a +b +c +d ! -b ! +e +b", "a c d e b"},
      {"undo of the last inserts", "+a +b +c ! +d +e +f ! u", "a b c"},
      {"undo and redo of inserts", "+a +b +c ! +d +e +f ! u u r r", "a b c d e f"},
      {"undone inserts made anew", "+a +b +c ! +d +e +f ! u +f +d !", "a b c f d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ks::AutoreleasePool casePool;
    OVEditingContext* context = newContext();
    KSUndoManager* undo = context->undoManager();
    undo->setGroupsByEvent(NO);
    std::map<char, id> items;
    bool open = false;
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
      OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
      if (step == "!") {
        context->processRecentChanges();
        if (open) undo->endUndoGrouping();
        open = false;
        continue;
      }
      if (step == "u" || step == "r") {
        ASSERT_FALSE(open);
        step == "u" ? context->undo(nil) : context->redo(nil);
        context->processRecentChanges();
        continue;
      }
      if (!open) undo->beginUndoGrouping();
      open = true;
      id& item = items[step[1]];
      if (!item) item = makeItem(step.substr(1).c_str());
      step[0] == '+' ? context->insertObject(item) : context->deleteObject(item);
    }
    std::string listed;
    KSArray* inserted = context->insertedObjects();
    for (uint32_t i = 0; i < inserted->count(); i++) listed += (i ? " " : "") + nameOf(inserted->objectAtIndex(i));
    EXPECT_EQ(listed, c.listed);
    if (open) undo->endUndoGrouping();
  }
}

TEST_F(EditingContext, TheNotificationsCarryObjectsAndTheirGlobalIDs) {
  id item = fetched("a", 1);
  ECListener* storeListener = ECListener::class_()->new_()->autorelease();
  storeListener->_heard = KSMutableArray::class_()->array()->retain();
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      storeListener, ks::sel<"hear:">(), OVObjectsChangedInStoreNotification, ec);
  setName(item, "b");
  ec->processRecentChanges();
  ASSERT_EQ(heardCount(storeListener), 1u);
  KSNotification* n = ks::as<KSNotification>(storeListener->_heard->objectAtIndex(0));
  KSArray* gids = ks::as<KSArray>(n->userInfo()->objectForKey(OVUpdatedKey));
  ASSERT_EQ(gids->count(), 1u);
  EXPECT_TRUE(ks::rootFace(gids->objectAtIndex(0))->isEqual(itemGID(1)));
  EXPECT_EQ(ks::as<KSArray>(n->userInfo()->objectForKey(OVInsertedKey))->count(), 0u);
  stopListening(storeListener);
}

// Told of every object about to change; at the end of a processing turn
// (nil) it has _listener start listening to the context's store
// notification.
struct ECLateStoreListener : KSObject {
  KS_CLASS_FACE(ECLateStoreListener)
  OVEditingContext* _context;
  ECListener* _listener;
};

void listenLate(ECLateStoreListener* self, SEL, id object) {
  if (object || !self->_listener) return;
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      self->_listener, ks::sel<"hear:">(), OVObjectsChangedInStoreNotification, self->_context);
  self->_listener = nil;
}

// A default center whose posts are noted here, heard or not.
struct ECNotingCenter : KSNotificationCenter {
  KS_CLASS_FACE(ECNotingCenter)
};
KSMutableArray* storePosts;  // the user information of each store notification

void notePost(KSNotificationCenter* self, SEL cmd, KSString* name, id object, KSDictionary* info) {
  if (name == OVObjectsChangedInStoreNotification) storePosts->addObject(info);
  ks::sendSuper<void>(&ECNotingCenter::_obrt_class, self, cmd, name, object, info);
}

// The store notification's global IDs are listed only when someone would
// get them; the post still carries them to an observer that registers
// during the turn, and to a center that posts otherwise.
TEST_F(EditingContext, TheStoreNotificationCarriesTheIDsToWhoeverGetsIt) {
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  struct Case {
    const char* what;
    bool lateObserver;
  };
  for (const Case& c : {Case{"an observer registering in the turn", true}, Case{"a center posting otherwise", false}}) {
    SCOPED_TRACE(c.what);
    id item = fetched("a", 1);
    ECListener* storeListener = ECListener::class_()->new_()->autorelease();
    storeListener->_heard = KSMutableArray::class_()->array()->retain();
    ECLateStoreListener* late = ECLateStoreListener::class_()->new_()->autorelease();
    storePosts = KSMutableArray::class_()->array();
    if (c.lateObserver) {
      late->_context = ec;
      late->_listener = storeListener;
      OVObserverCenter::class_()->addOmniscientObserver(late);
    } else {
      center->isa = ECNotingCenter::class_();
    }
    setName(item, "b");
    ec->processRecentChanges();
    OVObserverCenter::class_()->removeOmniscientObserver(late);
    center->isa = KSNotificationCenter::class_();
    KSMutableArray* infos = storePosts;
    if (c.lateObserver) {
      infos = KSMutableArray::class_()->array();
      for (uint32_t i = 0; i < heardCount(storeListener); i++)
        infos->addObject(ks::as<KSNotification>(storeListener->_heard->objectAtIndex(i))->userInfo());
    }
    stopListening(storeListener);
    ec->forgetObject(item);
    EXPECT_EQ(infos->count(), 1u);
    if (infos->count() != 1) continue;
    KSArray* gids = ks::as<KSArray>(ks::as<KSDictionary>(infos->objectAtIndex(0))->objectForKey(OVUpdatedKey));
    EXPECT_EQ(gids ? gids->count() : 0u, 1u);
    if (gids && gids->count() == 1) {
      EXPECT_TRUE(ks::rootFace(gids->objectAtIndex(0))->isEqual(itemGID(1)));
    }
  }
}

TEST_F(EditingContext, TheEndOfAnEventProcessesThroughTheUndoGroupOrAPerform) {
  for (BOOL byEvent : {YES, NO}) {
    OVEditingContext* context = newContext();
    context->undoManager()->setGroupsByEvent(byEvent);
    // Without per-event groups the application opens the undo groups.
    if (!byEvent) context->undoManager()->beginUndoGrouping();
    id item = makeItem("a");
    context->insertObject(item);
    EXPECT_NE(context->_flags & OVEditingContext::kRegisteredForCallback, 0u);
    EXPECT_FALSE(inSet(context->_insertedObjects, item));
    KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(
        KSDefaultRunLoopMode, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05));
    EXPECT_TRUE(inSet(context->_insertedObjects, item)) << "groups by event: " << int(byEvent);
    EXPECT_EQ(context->_flags & OVEditingContext::kRegisteredForCallback, 0u);
  }
}

// A processing call with nothing pending still ends the scheduled end of
// the event, so the next change schedules one again.
TEST_F(EditingContext, ProcessingWithNothingPendingEndsTheScheduledEvent) {
  ec->_flags |= OVEditingContext::kRegisteredForCallback;
  ec->processRecentChanges();
  EXPECT_EQ(ec->_flags & (OVEditingContext::kProcessingChanges | OVEditingContext::kRegisteredForCallback), 0u);
  ec->insertObject(makeItem("next"));
  EXPECT_NE(ec->_flags & OVEditingContext::kRegisteredForCallback, 0u);
  ec->processRecentChanges();
  EXPECT_EQ(ec->_flags & OVEditingContext::kRegisteredForCallback, 0u);
}

TEST_F(EditingContext, ConfigurationAndClassSettings) {
  EXPECT_EQ(OVEditingContext::class_()->version(), 299);
  EXPECT_TRUE(ks::rootFace(ks::classAsObject(OVEditingContext::class_()))->respondsToSelector(ks::sel<"fixed73872">()));
  OVEditingContext* plain = OVEditingContext::class_()->alloc()->initWithParentObjectStore(OVObjectStore::class_()->new_()->autorelease())->autorelease();
  EXPECT_TRUE(plain->propagatesDeletesAtEndOfEvent());
  EXPECT_TRUE(ec->stopsValidationAfterFirstError());
  EXPECT_FALSE(ec->locksObjectsBeforeFirstModification());
  EXPECT_TRUE(ec->invalidatesObjectsWhenFreed());
  ec->setStopsValidationAfterFirstError(NO);
  ec->setInvalidatesObjectsWhenFreed(NO);
  EXPECT_NE(ec->_flags & OVEditingContext::kExhaustiveValidation, 0u);
  EXPECT_NE(ec->_flags & OVEditingContext::kSkipInvalidateOnDealloc, 0u);
  EXPECT_EQ(ec->parentPath()->length(), 0u);
  EXPECT_NE(ec->undoManager(), nullptr);
  EXPECT_TRUE(ks::rootFace(ec->undoManager())->isKindOfClass(KSClassFromString(str<"OVUndoManager">())));

  // A nested context shares the root store and the parent's lock.
  OVEditingContext* child = OVEditingContext::class_()->alloc()->initWithParentObjectStore(ec)->autorelease();
  EXPECT_EQ(child->parentObjectStore(), static_cast<OVObjectStore*>(ec));
  EXPECT_EQ(child->rootObjectStore(), ec->parentObjectStore());
  EXPECT_NE(child->_flags & OVEditingContext::kLockUsingParent, 0u);
  EXPECT_EQ(ec->_flags & OVEditingContext::kLockUsingParent, 0u);
}

TEST_F(EditingContext, TheObsoleteRecordSwitchLogsOnce) {
  static std::vector<std::string> lines;
  _KSSetLogCStringFunction([](const char* t, uint32_t length, BOOL) { lines.emplace_back(t, length); });
  OVEditingContext::class_()->_setFreesObjectRecords(YES);
  OVEditingContext::class_()->_setFreesObjectRecords(NO);
  _KSSetLogCStringFunction(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Note: harmless call of obsolete method: +[OVEditingContext _setFreesObjectRecords:]"),
            std::string::npos);
}

// The class setting cannot be given back its "never set", which decides
// what the switch to threads does.
// A look-up by key values answers what objectForGlobalID: answers for the
// key global ID they make, and says when it cannot tell: an ID of the
// same hash that only its own isEqual: can compare (a subclass ID equal to
// a plain one) must not read as a miss, or a fetch would register a second
// object for the row.
TEST_F(EditingContext, ALookUpByKeyValuesAnswersAsTheGlobalIDWould) {
  KSString* item = KSString::class_()->stringWithCString("Item");  // equal to the registered name, another object
  id seven[] = {KSNumber::class_()->numberWithInt(7)};
  id eight[] = {KSNumber::class_()->numberWithInt(8)};
  id sevenTwice[] = {seven[0], seven[0]};
  OVGlobalID* subclassID =
      OVKeySubclassGlobalID::class_()->globalIDWithEntityName_subEntityName_bestEntityName_keys_keyCount_zone(
          item, str<"Short">(), nil, seven, 1, nullptr);
  struct Case {
    const char* what;
    OVGlobalID* registered;
    Class contextClass;
    KSString* entity;
    id* keys;
    uint32_t count;
    bool found;
    bool answered;
  } cases[] = {
      {"the same key", itemGID(7), nullptr, str<"Item">(), seven, 1, true, true},
      {"an equal name", itemGID(7), nullptr, item, seven, 1, true, true},
      {"another value", itemGID(7), nullptr, str<"Item">(), eight, 1, false, true},
      {"another entity", itemGID(7), nullptr, str<"Part">(), seven, 1, false, true},
      {"more values", itemGID(7), nullptr, str<"Item">(), sevenTwice, 2, false, true},
      {"a subclass ID", subclassID, nullptr, item, seven, 1, false, false},
      {"a context finding its own way", itemGID(7), ECOwnLookupContext::class_(), str<"Item">(), seven, 1, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OVEditingContext* context = newContext(c.contextClass);
    id object = makeItem("a");
    context->recordObject_globalID(object, c.registered);
    bool answered = false;
    _OVObjectRecord* record = ov::recordForKeyValues(context, c.entity, c.keys, c.count,
                                                     ov::keyGlobalIDHash(c.entity, c.keys, c.count), &answered);
    EXPECT_EQ(answered, c.answered);
    EXPECT_EQ(record != nullptr, c.found);
    if (record) {
      EXPECT_EQ(record->object, object);
      EXPECT_EQ(record->globalID, context->globalIDForObject(object));
    }
    // Where it answers, objectForGlobalID: agrees.
    if (c.answered) {
      OVGlobalID* made =
          OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(c.entity, c.keys, c.count, nullptr);
      EXPECT_EQ(context->objectForGlobalID(made), c.found ? object : nil);
    }
  }
}

// A category's isEqual: on key global IDs is the one to ask: the look-up
// by key values stops answering while one is in place, and answers again
// once it is gone.
TEST_F(EditingContext, ALookUpByKeyValuesLeavesAReplacedEqualityToItsMethod) {
  id seven[] = {KSNumber::class_()->numberWithInt(7)};
  id object = makeItem("a");
  ec->recordObject_globalID(object, itemGID(7));
  static obrt_method_list* category = ks::makeMethodList({ks::method<neverEqual>("isEqual:")});
  bool answered = true;
  uint32_t hash = ov::keyGlobalIDHash(str<"Item">(), seven, 1);
  class_addMethods(OVKeyGlobalID::class_(), category);
  _OVObjectRecord* record = ov::recordForKeyValues(ec, str<"Item">(), seven, 1, hash, &answered);
  class_removeMethods(OVKeyGlobalID::class_(), category);
  EXPECT_EQ(record, nullptr);
  EXPECT_FALSE(answered);
  record = ov::recordForKeyValues(ec, str<"Item">(), seven, 1, hash, &answered);
  EXPECT_TRUE(answered);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->object, object);
}

TEST_F(EditingContext, TheRegistryRetainsItsObjectsWhenTheClassSaysSo) {
  if (ostest::ranInOwnProcess()) return;
  OVEditingContext::class_()->setInstancesRetainRegisteredObjects(YES);
  EXPECT_TRUE(OVEditingContext::class_()->instancesRetainRegisteredObjects());
  OVEditingContext* retaining = newContext();
  id item = makeItem("a");
  uint32_t before = ks::rootFace(item)->retainCount();
  retaining->recordObject_globalID(item, itemGID(1));
  EXPECT_EQ(ks::rootFace(item)->retainCount(), before + 1);
  retaining->forgetObject(item);
  EXPECT_EQ(ks::rootFace(item)->retainCount(), before);
  OVEditingContext::class_()->setInstancesRetainRegisteredObjects(NO);
  EXPECT_FALSE(OVEditingContext::class_()->instancesRetainRegisteredObjects());
  OVEditingContext* plain = newContext();
  plain->recordObject_globalID(item, itemGID(1));
  EXPECT_EQ(ks::rootFace(item)->retainCount(), before);
  plain->forgetObject(item);
}

}  // namespace

KS_CLASS_DEFINITION(ECOwnLookupContext, OVEditingContext);
KS_REGISTER_CLASS(ECOwnLookupContext, {ks::method<ownLookup>("objectForGlobalID:")});
KS_CLASS_DEFINITION(ECReentry, KSObject);
KS_REGISTER_CLASS(ECReentry, {ks::method<reenter>("reenter:")}, {},
                  {ks::ivar<&ECReentry::_context>("_context"), ks::ivar<&ECReentry::_calls>("_calls"),
                   ks::ivar<&ECReentry::_answer>("_answer")});
KS_CLASS_DEFINITION(ECDeleter, KSObject);
KS_REGISTER_CLASS(ECDeleter, {ks::method<deleteDoomed>("deleteDoomed:")}, {},
                  {ks::ivar<&ECDeleter::_context>("_context"), ks::ivar<&ECDeleter::_doomed>("_doomed")});
KS_CLASS_DEFINITION(ECLateStoreListener, KSObject);
KS_REGISTER_CLASS(ECLateStoreListener, {ks::method<listenLate>("objectWillChange:")}, {},
                  {ks::ivar<&ECLateStoreListener::_context>("_context"),
                   ks::ivar<&ECLateStoreListener::_listener>("_listener")});
KS_CLASS_DEFINITION(ECNotingCenter, KSNotificationCenter);
KS_REGISTER_CLASS(ECNotingCenter, {ks::method<notePost>("postNotificationName:object:userInfo:")});
KS_CLASS_DEFINITION(ECChainer, KSObject);
KS_REGISTER_CLASS(ECChainer, {ks::method<chain>("chain:")}, {}, {ks::ivar<&ECChainer::_next>("_next")});

}  // namespace editing_context_test
