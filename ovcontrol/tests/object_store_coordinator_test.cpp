// The object store coordinator over test cooperating stores: routing in two
// passes with the store-needed notification between them, the store list and
// its notifications, the re-posting of store notifications, the save's call
// order with every kind of failure, and the fetch errors.
#include <gtest/gtest.h>

#include <utility>

#include "cooperating_store_fixtures.h"
#include "editing_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol_fixtures.h"

namespace object_store_coordinator_test {

// Adds its store to the coordinator that asks for one, and counts the asks.
struct StoreSupplier : KSObject {
  KS_CLASS_FACE(StoreSupplier)
  TestCooperatingStore* _store;  // not retained; nil adds nothing
  int _asked;
  KSDictionary* _lastInfo;  // retained
};

namespace {

void supply(StoreSupplier* self, SEL, KSNotification* notification) {
  self->_asked++;
  KSRelease(self->_lastInfo);
  self->_lastInfo = KSRetain(notification->userInfo());
  if (self->_store) ks::as<OVObjectStoreCoordinator>(notification->object())->addCooperatingObjectStore(self->_store);
}

void supplierDealloc(StoreSupplier* self, SEL cmd) {
  KSRelease(self->_lastInfo);
  ks::sendSuper<void>(&StoreSupplier::_obrt_class, self, cmd);
}

std::string logged;
void captureLog(const char* text, uint32_t length, BOOL) { logged.append(text, length); }

KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }

OVFetchSpecification* fetchOf(const char* entity) {
  return OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
      entity ? KSString::class_()->stringWithUTF8String(entity) : nullptr, nullptr, nullptr);
}

class Coordinator : public ::testing::Test {
 protected:
  void SetUp() override {
    coordinator = OVObjectStoreCoordinator::class_()->new_();
    supplier = StoreSupplier::class_()->new_();
    center()->addObserver_selector_name_object(supplier, ks::sel<"supply:">(), OVCooperatingObjectStoreNeeded,
                                               coordinator);
  }
  void TearDown() override {
    center()->removeObserver(supplier);
    KSRelease(supplier);
    KSRelease(coordinator);
  }
  // Stores 0 to n-1 added in order, all logging into calls.
  std::vector<TestCooperatingStore*> addStores(int n) {
    std::vector<TestCooperatingStore*> stores;
    for (int i = 0; i < n; i++) {
      stores.push_back(makeCooperatingStore(i, &calls));
      coordinator->addCooperatingObjectStore(stores.back());
    }
    return stores;
  }
  // Listens to name posted by the coordinator.
  ECListener* hear(KSString* name) {
    ECListener* listener = ECListener::class_()->new_()->autorelease();
    listener->_heard = KSMutableArray::class_()->array()->retain();
    center()->addObserver_selector_name_object(listener, ks::sel<"hear:">(), name, coordinator);
    return listener;
  }

  ks::AutoreleasePool pool;
  OVObjectStoreCoordinator* coordinator = nullptr;
  StoreSupplier* supplier = nullptr;
  CallLog calls;
};

TEST_F(Coordinator, AsksTwiceForAMissingStoreThenAnswersNil) {
  OVGlobalID* gid = itemGID(1);
  EXPECT_EQ(coordinator->objectStoreForGlobalID(gid), nullptr);
  EXPECT_EQ(supplier->_asked, 2);
  EXPECT_EQ(supplier->_lastInfo->count(), 1u);
  EXPECT_EQ(supplier->_lastInfo->objectForKey(ks::str<"globalID">()), gid);
  // Routed operations then do nothing.
  EXPECT_EQ(coordinator->faultForGlobalID_editingContext(gid, nullptr), nullptr);
  EXPECT_EQ(coordinator->isObjectLockedWithGlobalID_editingContext(gid, nullptr), NO);
}

TEST_F(Coordinator, TheStoreAddedOnRequestIsFoundByTheSecondPassAfterOneAsk) {
  OVGlobalID* gid = itemGID(1);
  id object = makeItem("a");
  OVFetchSpecification* fetch = fetchOf("Item");
  struct Case {
    const char* what;
    std::function<OVCooperatingObjectStore*()> find;
    const char* infoKey;
    id infoValue;
  } cases[] = {
      {"global ID", [&] { return coordinator->objectStoreForGlobalID(gid); }, "globalID", gid},
      {"object", [&] { return coordinator->objectStoreForObject(object); }, "object", object},
      {"fetch specification", [&] { return coordinator->objectStoreForFetchSpecification(fetch); },
       "fetchSpecification", fetch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestCooperatingStore* store = makeCooperatingStore(0, &calls);
    ownGlobalID(store, gid, nullptr);
    ownObject(store, object);
    handleEntity(store, "Item");
    supplier->_store = store;
    supplier->_asked = 0;
    EXPECT_EQ(c.find(), store);
    EXPECT_EQ(supplier->_asked, 1);
    EXPECT_EQ(supplier->_lastInfo->count(), 1u);
    EXPECT_EQ(supplier->_lastInfo->objectForKey(KSString::class_()->stringWithUTF8String(c.infoKey)), c.infoValue);
    // Found now without asking.
    EXPECT_EQ(c.find(), store);
    EXPECT_EQ(supplier->_asked, 1);
    coordinator->removeCooperatingObjectStore(store);
  }
}

TEST_F(Coordinator, TheStoreAddedLaterWinsAndOperationsGoToTheOwner) {
  auto stores = addStores(3);
  OVGlobalID* gid = itemGID(7);
  id older = makeItem("older"), newer = makeItem("newer");
  ownGlobalID(stores[0], gid, older);
  ownGlobalID(stores[1], gid, newer);
  handleEntity(stores[0], "Item");
  handleEntity(stores[1], "Item");
  id object = makeItem("x");
  ownObject(stores[0], object);
  EXPECT_EQ(coordinator->objectStoreForGlobalID(gid), stores[1]);
  EXPECT_EQ(coordinator->objectStoreForEntityNamed(ks::str<"Item">()), stores[1]);
  EXPECT_EQ(coordinator->faultForGlobalID_editingContext(gid, nullptr), newer);
  coordinator->objectsWithFetchSpecification_editingContext(fetchOf("Item"), nullptr);
  coordinator->forwardUpdateForObject_changes(object, KSDictionary::class_()->dictionary());
  coordinator->valuesForKeys_object(KSArray::class_()->array(), object);
  EXPECT_EQ(joined(calls), "1 fault, 1 fetch, 0 update, 0 values");
  EXPECT_EQ(supplier->_asked, 0);
}

TEST_F(Coordinator, AddingTwiceAndRemovingAnAbsentStorePostNothing) {
  ECListener* added = hear(OVCooperatingObjectStoreWasAdded);
  ECListener* removed = hear(OVCooperatingObjectStoreWasRemoved);
  ECListener* changed = hear(OVObjectsChangedInStoreNotification);
  TestCooperatingStore* store = makeCooperatingStore(0, &calls);
  coordinator->addCooperatingObjectStore(store);
  coordinator->addCooperatingObjectStore(store);
  EXPECT_EQ(coordinator->cooperatingObjectStores()->count(), 1u);
  EXPECT_EQ(heardCount(added), 1u);
  coordinator->removeCooperatingObjectStore(makeCooperatingStore(1, &calls));
  EXPECT_EQ(heardCount(removed), 0u);

  // Re-posted once (one observer), with the store's own user info.
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(KSArray::class_()->array(), OVUpdatedKey);
  center()->postNotificationName_object_userInfo(OVObjectsChangedInStoreNotification, store, info);
  ASSERT_EQ(heardCount(changed), 1u);
  EXPECT_EQ(ks::as<KSNotification>(changed->_heard->objectAtIndex(0))->userInfo(), info);

  coordinator->removeCooperatingObjectStore(store);
  EXPECT_EQ(heardCount(removed), 1u);
  EXPECT_EQ(coordinator->cooperatingObjectStores()->count(), 0u);
  center()->postNotificationName_object_userInfo(OVObjectsChangedInStoreNotification, store, info);
  EXPECT_EQ(heardCount(changed), 1u);

  // Added again once gone: listed, announced and observed again, whatever
  // the earlier additions left behind.
  coordinator->addCooperatingObjectStore(store);
  coordinator->addCooperatingObjectStore(store);
  EXPECT_EQ(heardCount(added), 2u);
  EXPECT_EQ(coordinator->cooperatingObjectStores()->count(), 1u);
  center()->postNotificationName_object_userInfo(OVObjectsChangedInStoreNotification, store, info);
  EXPECT_EQ(heardCount(changed), 2u);
  coordinator->removeCooperatingObjectStore(store);
  for (ECListener* listener : {added, removed, changed}) stopListening(listener);
}

TEST_F(Coordinator, FreeingTheCoordinatorAnnouncesEachRemoval) {
  OVObjectStoreCoordinator* doomed = OVObjectStoreCoordinator::class_()->new_();
  TestCooperatingStore* store = makeCooperatingStore(0, &calls);
  doomed->addCooperatingObjectStore(store);
  doomed->addCooperatingObjectStore(makeCooperatingStore(1, &calls));
  // Counts without keeping the notifications: they name the coordinator being
  // freed.
  StoreSupplier* removed = StoreSupplier::class_()->new_()->autorelease();
  center()->addObserver_selector_name_object(removed, ks::sel<"supply:">(), OVCooperatingObjectStoreWasRemoved, nil);
  KSRelease(doomed);
  EXPECT_EQ(removed->_asked, 2);
  center()->removeObserver(removed);
  // No longer observed: a store notification reaches no freed coordinator.
  center()->postNotificationName_object(OVInvalidatedAllObjectsInStoreNotification, store);
}

TEST_F(Coordinator, InvalidateAllPostsExactlyOneNotificationUnderItsName) {
  struct Case {
    int stores;
    uint32_t posts;
    const char* calls;
  } cases[] = {{0, 0, ""},
               {1, 1, "0 invalidateAll"},
               {2, 1, "0 invalidateAll, 1 invalidateAll"},
               {3, 1, "0 invalidateAll, 1 invalidateAll, 2 invalidateAll"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stores);
    TearDown();  // each case over a fresh coordinator
    SetUp();
    calls.clear();
    auto stores = addStores(c.stores);
    ECListener* invalidated = hear(OVInvalidatedAllObjectsInStoreNotification);
    coordinator->invalidateAllObjects();
    EXPECT_EQ(heardCount(invalidated), c.posts);
    EXPECT_EQ(joined(calls), c.calls);
    // A store invalidating itself alone is passed on only while it is the
    // sole store.
    if (c.stores) {
      stores[0]->invalidateAllObjects();
      EXPECT_EQ(heardCount(invalidated), c.posts + (c.stores == 1 ? 1 : 0));
    }
    stopListening(invalidated);
  }
}

TEST_F(Coordinator, InvalidatingGlobalIDsAsksEveryStoreLastFirst) {
  addStores(3);
  coordinator->invalidateObjectsWithGlobalIDs(KSArray::class_()->arrayWithObject(itemGID(1)));
  EXPECT_EQ(joined(calls), "2 invalidate, 1 invalidate, 0 invalidate");
}

TEST_F(Coordinator, SaveCallsEveryStoreInOrderAndFinishesAfterAnyFailure) {
  const char* locks = "0 lock, 1 lock, 2 lock, ";
  const char* unlocks = ", 2 unlock, 1 unlock, 0 unlock";
  const char* phases =
      "2 prepare, 1 prepare, 0 prepare, 2 record, 1 record, 0 record, 2 perform, 1 perform, 0 perform, ";
  struct Case {
    const char* what;
    std::vector<std::pair<int, StoreCall>> failures;
    std::string calls;
    const char* raised;  // the reason reaching the caller, "" for none
    const char* logs;    // a text the log must hold, "" for nothing logged
  } cases[] = {
      {"no failure", {}, std::string(locks) + phases + "2 commit, 1 commit, 0 commit" + unlocks, "", ""},
      {"store 1's commit",
       {{1, StoreCall::kCommit}},
       std::string(locks) + phases + "2 commit, 1 commit, 0 rollback" + unlocks,
       "1 commit failed",
       "*** saveChangesInEditingContext: - Commit failed on dataSource of type TestCooperatingStore"},
      {"store 1's prepare",
       {{1, StoreCall::kPrepare}},
       std::string(locks) + "2 prepare, 1 prepare, 2 rollback, 1 rollback, 0 rollback" + unlocks,
       "1 prepare failed",
       ""},
      {"store 0's perform",
       {{0, StoreCall::kPerform}},
       std::string(locks) + phases + "2 rollback, 1 rollback, 0 rollback" + unlocks,
       "0 perform failed",
       ""},
      {"a rollback raising",
       {{2, StoreCall::kRecord}, {1, StoreCall::kRollback}},
       std::string(locks) + "2 prepare, 1 prepare, 0 prepare, 2 record, 2 rollback, 1 rollback, 0 rollback" + unlocks,
       "2 record failed",
       "1 rollback failed"},
      {"store 1's lock", {{1, StoreCall::kLock}}, "0 lock, 1 lock, 0 unlock", "1 lock failed", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();  // each case over a fresh coordinator
    SetUp();
    calls.clear();
    auto stores = addStores(3);
    for (auto [index, call] : c.failures) failOn(stores[index], call);
    OVEditingContext* context = newContext();
    logged.clear();
    _KSSetLogCStringFunction(captureLog);
    Raised r = raisedBy([&] { coordinator->saveChangesInEditingContext(context); });
    _KSSetLogCStringFunction(nullptr);
    EXPECT_EQ(joined(calls), c.calls);
    EXPECT_EQ(r.reason, c.raised);
    if (*c.logs)
      EXPECT_NE(logged.find(c.logs), std::string::npos) << logged;
    else
      EXPECT_EQ(logged, "");
  }
}

TEST_F(Coordinator, SaveAsksForTheStoreOfEveryInsertedObjectFirst) {
  auto stores = addStores(1);
  OVEditingContext* context = newContext();
  id item = makeItem("new");
  context->insertObject(item);
  TestCooperatingStore* supplied = makeCooperatingStore(1, &calls);
  ownObject(supplied, item);
  supplier->_store = supplied;
  coordinator->saveChangesInEditingContext(context);
  EXPECT_EQ(supplier->_asked, 1);
  EXPECT_EQ(supplier->_lastInfo->objectForKey(ks::str<"object">()), item);
  EXPECT_EQ(joined(calls),
            "0 lock, 1 lock, 1 prepare, 0 prepare, 1 record, 0 record, 1 perform, 0 perform, 1 commit, 0 commit, 1 "
            "unlock, 0 unlock");
}

TEST_F(Coordinator, FetchWithoutAStoreRaisesTheInvalidArgumentOrTheGenericText) {
  addStores(1);
  OVFetchSpecification* unnamed = fetchOf(nullptr);
  OVFetchSpecification* empty = fetchOf("");
  struct Case {
    OVFetchSpecification* fetch;
    const char* name;
    std::string reason;
  } cases[] = {
      {unnamed, "KSInvalidArgumentException",
       "objectsWithFetchSpecification:editingContext: OVObjectStoreCoordinator: Cannot fetch objects for "
       "OVFetchSpecification " +
           describe(unnamed) + " because it does not contain an entity name."},
      {empty, "KSInvalidArgumentException",
       "objectsWithFetchSpecification:editingContext: OVObjectStoreCoordinator: Cannot fetch objects for "
       "OVFetchSpecification " +
           describe(empty) + " because it does not contain an entity name."},
      {fetchOf("Person"), "KSGenericException",
       "objectsWithFetchSpecification:editingContext: OVObjectStoreCoordinator: An OVObjectStore for the entity "
       "\"Person\" could not be found. Verify that the entity is defined in an OVModel, and that the model is "
       "installed properly. To see what models are loaded, try printing the return value of [[OVModelGroup "
       "defaultGroup] description] in your application."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    supplier->_asked = 0;
    Raised r = raisedBy([&] { coordinator->objectsWithFetchSpecification_editingContext(c.fetch, nullptr); });
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(supplier->_asked, 2);
  }
  EXPECT_EQ(joined(calls), "");
}

TEST(DefaultCoordinator, IsMadeOnceAndIsTheDefaultParentOfNewContexts) {
  ks::AutoreleasePool pool;
  auto* coordinators = OVObjectStoreCoordinator::class_();
  OVObjectStoreCoordinator* first = coordinators->defaultCoordinator();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(coordinators->defaultCoordinator(), first);
  OVObjectStore* previous = OVEditingContext::class_()->defaultParentObjectStore();
  OVEditingContext::class_()->setDefaultParentObjectStore(nullptr);
  OVEditingContext* context = OVEditingContext::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(context->parentObjectStore(), first);

  OVObjectStoreCoordinator* replacement = OVObjectStoreCoordinator::class_()->new_()->autorelease();
  coordinators->setDefaultCoordinator(replacement);
  EXPECT_EQ(coordinators->defaultCoordinator(), replacement);
  EXPECT_EQ(OVEditingContext::class_()->defaultParentObjectStore(), replacement);
  coordinators->setDefaultCoordinator(first);
  OVEditingContext::class_()->setDefaultParentObjectStore(previous == first ? nullptr : previous);
}

}  // namespace

KS_CLASS_DEFINITION(StoreSupplier, KSObject);
KS_REGISTER_CLASS(StoreSupplier, {ks::method<supply>("supply:"), ks::method<supplierDealloc>("dealloc")});

}  // namespace object_store_coordinator_test
