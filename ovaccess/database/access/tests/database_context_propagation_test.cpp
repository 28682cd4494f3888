// Tests of a database context's row-lock table, the locking of one row (its
// fetch answered by a test subclass), invalidation with the delegate's say,
// and the change notifications every context of a database passes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "layer_fixtures.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVQualifier.h"

namespace database_context_propagation_test {

using namespace layertest;

// Answers the locking fetch with _answer objects (raising when _answer is
// negative) and keeps the last fetch it was asked.
struct LockFetchContext : OVDatabaseContext {
  KS_CLASS_FACE(LockFetchContext)
  int _answer;
  OVFetchSpecification* _lastFetch;  // retained
};

// The delegate of the lock and invalidation tests: each answer is set by the test.
struct ContextTestDelegate : KSObject {
  KS_CLASS_FACE(ContextTestDelegate)
  BOOL _allowLock;
  BOOL _raiseLockFailure;
  id _failureSeen;          // the exception last offered, not retained (the pool keeps it)
  OVGlobalID* _approved;    // the one global ID whose invalidation it approves, not retained
  int _invalidationsAsked;
};

namespace {

KSArray* fetchAnswer(LockFetchContext* self, SEL, OVFetchSpecification* fetch, OVEditingContext*) {
  KSRetain(fetch);
  KSRelease(self->_lastFetch);
  self->_lastFetch = fetch;
  if (self->_answer < 0) ks::raise(KSInternalInconsistencyException, "the row changed");
  KSArray* objects = KSArray::class_()->array();
  for (int i = 0; i < self->_answer; i++) objects = objects->arrayByAddingObject(fetch);
  return objects;
}

void deallocLockFetch(LockFetchContext* self, SEL cmd) {
  KSRelease(self->_lastFetch);
  ks::sendSuper<void>(&LockFetchContext::_obrt_class, self, cmd);
}

BOOL shouldLock(ContextTestDelegate* self, SEL, id, OVGlobalID*, KSDictionary*) { return self->_allowLock; }
BOOL shouldRaise(ContextTestDelegate* self, SEL, id, KSException* failure) {
  self->_failureSeen = failure;
  return self->_raiseLockFailure;
}
BOOL shouldInvalidate(ContextTestDelegate* self, SEL, id, OVGlobalID* gid, KSDictionary*) {
  self->_invalidationsAsked++;
  return self->_approved && ks::rootFace(gid)->isEqual(self->_approved);
}

}  // namespace

KS_CLASS_DEFINITION(LockFetchContext, OVDatabaseContext);
KS_REGISTER_CLASS(LockFetchContext,
                  {ks::method<fetchAnswer>("objectsWithFetchSpecification:editingContext:"),
                   ks::method<deallocLockFetch>("dealloc")},
                  {},
                  {ks::ivar<&LockFetchContext::_answer>("_answer"),
                   ks::ivar<&LockFetchContext::_lastFetch>("_lastFetch")});
KS_CLASS_DEFINITION(ContextTestDelegate, KSObject);
KS_REGISTER_CLASS(ContextTestDelegate,
                  {ks::method<shouldLock>("databaseContext:shouldLockObjectWithGlobalID:snapshot:"),
                   ks::method<shouldRaise>("databaseContext:shouldRaiseExceptionForLockFailure:"),
                   ks::method<shouldInvalidate>("databaseContext:shouldInvalidateObjectWithGlobalID:snapshot:")},
                  {},
                  {ks::ivar<&ContextTestDelegate::_allowLock>("_allowLock"),
                   ks::ivar<&ContextTestDelegate::_raiseLockFailure>("_raiseLockFailure"),
                   ks::ivar<&ContextTestDelegate::_failureSeen>("_failureSeen"),
                   ks::ivar<&ContextTestDelegate::_approved>("_approved"),
                   ks::ivar<&ContextTestDelegate::_invalidationsAsked>("_invalidationsAsked")});

namespace {

ContextTestDelegate* newDelegate() { return ContextTestDelegate::class_()->alloc()->init()->autorelease(); }

using ContextPropagationTest = layertest::TwoContextsTest;

// An emptied lock table of more than 1000 entries is freed, not kept;
// asking about a lock then makes no table.
TEST_F(ContextPropagationTest, ForgettingAllLocksFreesALargeTable) {
  for (uint32_t entries : {1000u, 1001u}) {
    for (uint32_t i = 0; i < entries; i++) a->registerLockedObjectWithGlobalID(gidOf("Item", i));
    a->registerLockedObjectWithGlobalID(gidOf("Item", 0));
    EXPECT_EQ(KSCountHashTable(a->_lockedObjects), entries);
    a->forgetAllLocks();
    EXPECT_EQ(a->_lockedObjects == nullptr, entries > 1000) << entries;
    EXPECT_FALSE(a->isObjectLockedWithGlobalID(gidOf("Item", 0))) << entries;
    EXPECT_EQ(a->_lockedObjects == nullptr, entries > 1000) << entries;
    a->registerLockedObjectWithGlobalID(gidOf("Item", 5));
    EXPECT_TRUE(a->isObjectLockedWithGlobalID(gidOf("Item", 5))) << entries;
    EXPECT_TRUE(a->isObjectLockedWithGlobalID_editingContext(gidOf("Item", 5), nil)) << entries;
    a->forgetLocksForObjectsWithGlobalIDs(arrayOf({gidOf("Item", 5), gidOf("Item", 6)}));
    EXPECT_FALSE(a->isObjectLockedWithGlobalID(gidOf("Item", 5))) << entries;
  }
}

// Locking one row: nothing without a snapshot or when the delegate
// declines; otherwise a locking fetch of the row's primary key that must
// answer exactly one object, its failure raised unless the delegate drops it.
TEST_F(ContextPropagationTest, LockingOneRow) {
  enum Delegate { kNone, kDeclines, kAllowsAndRaises, kAllowsAndDrops };
  struct Case {
    const char* label;
    bool snapshot;
    Delegate delegate;
    int answer;  // objects the fetch answers; negative: it raises
    bool fetched;
    bool locked;
    const char* raised;  // the start of the reason, "" for none
  };
  const Case cases[] = {
      {"no snapshot", false, kNone, 1, false, false, ""},
      {"delegate declines", true, kDeclines, 1, false, false, ""},
      {"one row", true, kNone, 1, true, true, ""},
      {"one row, delegate allows", true, kAllowsAndRaises, 1, true, true, ""},
      {"no row", true, kNone, 0, true, false, "Failed to lock object:0x"},
      {"two rows", true, kAllowsAndRaises, 2, true, false, "Failed to lock object:0x"},
      {"no row, failure dropped", true, kAllowsAndDrops, 0, true, false, ""},
      {"fetch raises", true, kAllowsAndRaises, -1, true, false, "the row changed"},
      {"fetch raises, failure dropped", true, kAllowsAndDrops, -1, true, false, ""},
  };
  long long key = 1;
  for (const Case& c : cases) {
    LockFetchContext* context = ks::as<LockFetchContext>(
        LockFetchContext::class_()->alloc()->initWithDatabase(database)->autorelease());
    context->_answer = c.answer;
    ContextTestDelegate* delegate = newDelegate();
    delegate->_allowLock = c.delegate != kDeclines;
    delegate->_raiseLockFailure = c.delegate != kAllowsAndDrops;
    if (c.delegate != kNone) context->setDelegate(delegate);
    OVGlobalID* gid = gidOf("Item", key);
    KSDictionary* row = itemRow(key++, c.label);
    if (c.snapshot) database->recordSnapshot_forGlobalID(row, gid);

    Raised raised = raisedBy([&] { context->lockObjectWithGlobalID_editingContext(gid, nil); });
    EXPECT_EQ(raised.reason.rfind(c.raised, 0), 0u) << c.label << ": " << raised.reason;
    EXPECT_EQ(raised.reason.empty(), !*c.raised) << c.label;
    EXPECT_EQ(context->isObjectLockedWithGlobalID(gid), c.locked) << c.label;
    ASSERT_EQ(context->_lastFetch != nil, c.fetched) << c.label;
    if (c.delegate == kAllowsAndDrops) {
      EXPECT_NE(delegate->_failureSeen, nil) << c.label;
    }
    if (!c.fetched) continue;
    OVFetchSpecification* fetch = context->_lastFetch;
    EXPECT_TRUE(fetch->locksObjects()) << c.label;
    EXPECT_EQ(text(fetch->entityName()), "Item") << c.label;
    EXPECT_TRUE(fetch->qualifier()->evaluateWithObject(row)) << c.label;
    EXPECT_FALSE(fetch->qualifier()->evaluateWithObject(itemRow(999, c.label))) << c.label;
  }
}

// Invalidation forgets snapshots and locks; a delegate that answers for
// invalidation is offered only the global IDs that have a snapshot, from
// the last, and keeps what it approves.
TEST_F(ContextPropagationTest, InvalidationWithTheDelegatesSay) {
  enum Delegate { kNone, kRefusesAll, kApprovesFirst };
  struct Case {
    const char* label;
    Delegate delegate;
    std::vector<bool> forgotten;  // for the three global IDs
    int asked;                    // offers made to the delegate
    size_t posted;                // change notifications of the database
  };
  const Case cases[] = {
      {"no delegate", kNone, {true, true, true}, 0, 1},
      {"delegate refuses every one", kRefusesAll, {false, false, false}, 2, 0},
      {"delegate approves the first", kApprovesFirst, {true, false, false}, 2, 1},
  };
  long long key = 1;
  for (const Case& c : cases) {
    OVGlobalID* gids[] = {gidOf("Item", key), gidOf("Item", key + 1), gidOf("Item", key + 2)};
    database->recordSnapshot_forGlobalID(itemRow(key, "one"), gids[0]);
    database->recordSnapshot_forGlobalID(itemRow(key + 1, "two"), gids[1]);
    key += 3;
    for (OVGlobalID* gid : gids) a->registerLockedObjectWithGlobalID(gid);
    ContextTestDelegate* delegate = newDelegate();
    if (c.delegate == kApprovesFirst) delegate->_approved = gids[0];
    if (c.delegate != kNone) a->setDelegate(delegate);
    Listener changes(OVObjectsChangedInStoreNotification, database);

    a->invalidateObjectsWithGlobalIDs(arrayOf({gids[0], gids[1], gids[2]}));
    a->setDelegate(nil);
    EXPECT_EQ(delegate->_invalidationsAsked, c.asked) << c.label;
    EXPECT_EQ(changes.heard().size(), c.posted) << c.label;
    for (int i = 0; i < 2; i++)
      EXPECT_EQ(database->snapshotForGlobalID(gids[i]) == nil, c.forgotten[i]) << c.label << " " << i;
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(a->isObjectLockedWithGlobalID(gids[i]), !c.forgotten[i]) << c.label << " " << i;
  }
}

// Invalidating everything drops the result caches and every snapshot, and
// posts the context's notification even when there was nothing.
TEST_F(ContextPropagationTest, InvalidatingAllObjects) {
  for (bool filled : {false, true}) {
    OVDatabase* fresh = newDatabase(shopModel());
    OVDatabaseContext* context = newContext(fresh);
    if (filled) {
      fresh->recordSnapshot_forGlobalID(itemRow(1, "one"), gidOf("Item", 1));
      fresh->recordSnapshot_forGlobalID(itemRow(2, "two"), gidOf("Item", 2));
      fresh->setResultCache_forEntityNamed(arrayOf({gidOf("Item", 1)}), s("Item"));
    }
    Listener all(OVInvalidatedAllObjectsInStoreNotification, nil);
    context->invalidateAllObjects();
    EXPECT_EQ(fresh->snapshots()->count(), 0u) << filled;
    EXPECT_EQ(fresh->resultCacheForEntityNamed(s("Item")), nil) << filled;
    ASSERT_EQ(all.heard().size(), 1u) << filled;
    EXPECT_EQ(all.heard()[0].object, context) << filled;
    EXPECT_EQ(all.heard()[0].info, nil) << filled;
  }
}

// Every context of the database passes each change of the shared snapshots
// on once, under its own name and with the same user info; a context in the
// middle of its own save keeps quiet while suppression is on.
TEST_F(ContextPropagationTest, EveryContextPassesChangesOn) {
  OVDatabaseContext* elsewhere = newContext(newDatabase(shopModel()));
  struct Case {
    const char* label;
    bool suppress;
    bool aSaving;
    std::vector<id> posters;
  };
  const Case cases[] = {
      {"no save in progress", true, false, {database, a, b}},
      {"a saving, suppression on", true, true, {database, b}},
      {"a saving, suppression off", false, true, {database, a, b}},
  };
  int marker = 0;  // stands for the save road's table of operations
  long long key = 1;
  for (const Case& c : cases) {
    OVDatabaseContext::class_()->_setSuppressRedundantOVDatabaseChangeNotification(c.suppress);
    if (c.aSaving) a->_dbOperationsByGlobalID = &marker;
    OVGlobalID* gid = gidOf("Item", key++);
    database->recordSnapshot_forGlobalID(itemRow(1, "one"), gid);
    Listener changes(OVObjectsChangedInStoreNotification, nil);
    database->forgetSnapshotForGlobalID(gid);
    a->_dbOperationsByGlobalID = nullptr;
    OVDatabaseContext::class_()->_setSuppressRedundantOVDatabaseChangeNotification(YES);

    std::vector<Heard> heard = changes.heard();
    std::vector<id> posters;
    for (const Heard& h : heard) posters.push_back(h.object);
    std::sort(posters.begin(), posters.end());
    std::vector<id> expected = c.posters;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(posters, expected) << c.label;
    for (const Heard& h : heard) EXPECT_EQ(h.info, heard[0].info) << c.label;
    for (const Heard& h : heard) EXPECT_NE(h.object, elsewhere) << c.label;
  }
}

// A change naming a key global ID of an entity drops that entity's result
// cache, and only that one, whichever key names it; a change of the shared
// snapshots reaches the caches through the contexts.
TEST_F(ContextPropagationTest, ChangesDropResultCaches) {
  OVGlobalID* item = gidOf("Item", 1);
  OVGlobalID* order = gidOf("Order", 1);
  OVGlobalID* other = gidOf("Item", 2);
  database->recordSnapshot_forGlobalID(itemRow(1, "one"), item);
  database->recordSnapshot_forGlobalID(itemRow(2, "two"), other);
  database->recordSnapshot_forGlobalID(itemRow(1, "order"), order);
  struct Case {
    const char* label;
    std::function<void()> change;
    bool itemDropped;
  };
  auto postFromA = [&](KSString* key) {
    KSMutableDictionary* info = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
    info->setObject_forKey(arrayOf({item}), key);
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
        OVObjectsChangedInStoreNotification, a, info);
  };
  const Case cases[] = {
      {"updated", [&] { postFromA(OVUpdatedKey); }, true},
      {"inserted", [&] { postFromA(OVInsertedKey); }, true},
      {"deleted", [&] { postFromA(OVDeletedKey); }, true},
      {"invalidated", [&] { postFromA(OVInvalidatedKey); }, true},
      {"another key", [&] { postFromA(s("other")); }, false},
      {"a forgotten snapshot of the entity",
       [&] {
         database->forgetSnapshotForGlobalID(other);
         database->recordSnapshot_forGlobalID(itemRow(2, "two"), other);
       },
       true},
  };
  for (const Case& c : cases) {
    // A dropped cache lets go of its counts, and the last one takes the
    // snapshot along: recorded again for the following case.
    database->recordSnapshot_forGlobalID(itemRow(1, "one"), item);
    if (!database->resultCacheForEntityNamed(s("Item")))
      database->setResultCache_forEntityNamed(arrayOf({item}), s("Item"));
    if (!database->resultCacheForEntityNamed(s("Order")))
      database->setResultCache_forEntityNamed(arrayOf({order}), s("Order"));
    c.change();
    EXPECT_EQ(database->resultCacheForEntityNamed(s("Item")) == nil, c.itemDropped) << c.label;
    EXPECT_NE(database->resultCacheForEntityNamed(s("Order")), nil) << c.label;
  }
}

}  // namespace

}  // namespace database_context_propagation_test
