// The database context's fetching through the test adaptor: limits and the
// message handler, raw rows, the result cache of an entity that caches its
// objects, objects initialised from snapshots, the delegate's say and order,
// and rows locked by the fetch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_fixtures.h"
#include "fetch_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVTemporaryGlobalID.h"

namespace database_fetching_test {

// The editing context's message handler: answers _answer and keeps the
// counts it was asked with.
struct FetchTestMessageHandler : KSObject {
  KS_CLASS_FACE(FetchTestMessageHandler)
  BOOL _answer;
  void* _asked;  // owned: a std::vector<uint32_t>

  std::vector<uint32_t>& asked() { return *static_cast<std::vector<uint32_t>*>(_asked); }
};

// A database context delegate answering every fetch question; it writes
// down which it was asked, in order.
struct FetchTestDelegate : KSObject {
  KS_CLASS_FACE(FetchTestDelegate)
  KSArray* _objects;      // answered to shouldFetchObjects (nil: fetch)
  BOOL _select;           // answered to shouldSelectObjects
  BOOL _lock;             // answered to shouldUsePessimisticLock
  KSDictionary* _update;  // answered to shouldUpdateCurrentSnapshot (nil: default rules)
  BOOL _raiseLockFailure;  // answered to shouldRaiseExceptionForLockFailure
  void* _calls;           // owned: a std::vector<std::string>

  std::vector<std::string>& calls() { return *static_cast<std::vector<std::string>*>(_calls); }
};

namespace {

using fetchtest::row;
using fetchtest::s;
using Strings = std::vector<std::string>;

BOOL shouldContinue(FetchTestMessageHandler* self, SEL, OVEditingContext*, uint32_t count, uint32_t, id) {
  self->asked().push_back(count);
  return self->_answer;
}

void handlerDealloc(FetchTestMessageHandler* self, SEL _cmd) {
  delete &self->asked();
  ks::sendSuper<void>(&FetchTestMessageHandler::_obrt_class, self, _cmd);
}

KSArray* shouldFetch(FetchTestDelegate* self, SEL, id, id, id) {
  self->calls().push_back("shouldFetchObjects");
  return self->_objects;
}
BOOL shouldSelect(FetchTestDelegate* self, SEL, id, id, id) {
  self->calls().push_back("shouldSelectObjects");
  return self->_select;
}
BOOL shouldLock(FetchTestDelegate* self, SEL, id, id, id) {
  self->calls().push_back("shouldUsePessimisticLock");
  return self->_lock;
}
void didSelect(FetchTestDelegate* self, SEL, id, id, id) { self->calls().push_back("didSelectObjects"); }
KSDictionary* shouldUpdate(FetchTestDelegate* self, SEL, id, KSDictionary*, KSDictionary*, id, id) {
  self->calls().push_back("shouldUpdateCurrentSnapshot");
  return self->_update;
}
void didFetch(FetchTestDelegate* self, SEL, id, KSArray* objects, id, id) {
  self->calls().push_back("didFetchObjects " + std::to_string(objects->count()));
}
BOOL shouldRaiseLockFailure(FetchTestDelegate* self, SEL, id, KSException*) {
  self->calls().push_back("shouldRaiseExceptionForLockFailure");
  return self->_raiseLockFailure;
}
void delegateDealloc(FetchTestDelegate* self, SEL _cmd) {
  delete &self->calls();
  KSRelease(self->_objects);
  KSRelease(self->_update);
  ks::sendSuper<void>(&FetchTestDelegate::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(FetchTestMessageHandler, KSObject);
KS_REGISTER_CLASS(FetchTestMessageHandler,
                  {
                      ks::method<shouldContinue>(
                          "editingContext:shouldContinueFetchingWithCurrentObjectCount:originalLimit:objectStore:"),
                      ks::method<handlerDealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&FetchTestMessageHandler::_answer>("_answer"),
                   ks::ivar<&FetchTestMessageHandler::_asked>("_asked")});
KS_CLASS_DEFINITION(FetchTestDelegate, KSObject);
KS_REGISTER_CLASS(
    FetchTestDelegate,
    {
        ks::method<shouldFetch>("databaseContext:shouldFetchObjectsWithFetchSpecification:editingContext:"),
        ks::method<shouldSelect>("databaseContext:shouldSelectObjectsWithFetchSpecification:databaseChannel:"),
        ks::method<shouldLock>("databaseContext:shouldUsePessimisticLockWithFetchSpecification:databaseChannel:"),
        ks::method<didSelect>("databaseContext:didSelectObjectsWithFetchSpecification:databaseChannel:"),
        ks::method<shouldUpdate>("databaseContext:shouldUpdateCurrentSnapshot:newSnapshot:globalID:databaseChannel:"),
        ks::method<didFetch>("databaseContext:didFetchObjects:fetchSpecification:editingContext:"),
        ks::method<shouldRaiseLockFailure>("databaseContext:shouldRaiseExceptionForLockFailure:"),
        ks::method<delegateDealloc>("dealloc"),
    },
    {},
    {ks::ivar<&FetchTestDelegate::_objects>("_objects"), ks::ivar<&FetchTestDelegate::_select>("_select"),
     ks::ivar<&FetchTestDelegate::_lock>("_lock"), ks::ivar<&FetchTestDelegate::_update>("_update"),
     ks::ivar<&FetchTestDelegate::_raiseLockFailure>("_raiseLockFailure"),
     ks::ivar<&FetchTestDelegate::_calls>("_calls")});

namespace {

const char* kItems[] = {
    "{id = 1; name = a; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}",
    "{id = 2; name = b; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}",
    "{id = 3; name = c; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}",
    "{id = 4; name = d; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}",
    "{id = 5; name = e; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}",
};

class DatabaseFetchingTest : public fetchtest::FetchTest {
 protected:
  void TearDown() override {
    dbc->setDelegate(nil);
    ec->setMessageHandler(nil);
    KSRelease(delegate);
    KSRelease(handler);
    FetchTest::TearDown();
  }
  FetchTestDelegate* newDelegate() {
    delegate = FetchTestDelegate::class_()->alloc()->init();
    delegate->_calls = new std::vector<std::string>();
    delegate->_select = YES;
    return delegate;
  }
  FetchTestMessageHandler* newHandler(bool answer) {
    KSRelease(handler);
    handler = FetchTestMessageHandler::class_()->alloc()->init();
    handler->_asked = new std::vector<uint32_t>();
    handler->_answer = answer;
    return handler;
  }
  std::string names(KSArray* objects) {
    std::string out;
    for (uint32_t i = 0, n = objects->count(); i < n; i++) out += (i ? "," : "") + valueOf(objects->objectAtIndex(i), "name");
    return out;
  }

  FetchTestDelegate* delegate = nullptr;        // owned
  FetchTestMessageHandler* handler = nullptr;  // owned
};

// A limit ends the fetch (cancelling the select) unless the fetch prompts
// and the handler answers YES; it is asked once the limit is reached and
// after every further object.
TEST_F(DatabaseFetchingTest, FetchLimitsAndTheMessageHandler) {
  struct Case {
    const char* label;
    bool prompts;
    int handler;  // -1: none, else its answer
    uint32_t fetched;
    std::vector<uint32_t> asked;
  };
  const Case cases[] = {
      {"limit without a handler", false, -1, 3, {}},
      {"limit, handler not prompted", false, 1, 3, {}},
      {"prompted, handler goes on", true, 1, 5, {3, 4, 5}},
      {"prompted, handler stops", true, 0, 3, {3}},
  };
  for (const Case& c : cases) {
    serve({kItems[0], kItems[1], kItems[2], kItems[3], kItems[4]});
    ec->setMessageHandler(c.handler < 0 ? nil : ks::toId(newHandler(c.handler == 1)));
    uint32_t cancels = script().calls["cancelFetch"];
    OVFetchSpecification* f = fetchOf("Item");
    f->setFetchLimit(3);
    f->setPromptsAfterFetchLimit(c.prompts);
    KSArray* objects = fetch(f);
    EXPECT_EQ(objects->count(), c.fetched) << c.label;
    EXPECT_EQ(names(objects), std::string("a,b,c,d,e").substr(0, 2 * c.fetched - 1)) << c.label;
    EXPECT_EQ(script().calls["cancelFetch"] - cancels, c.fetched < 5 ? 1u : 0u) << c.label;
    if (c.handler >= 0) {
      EXPECT_EQ(handler->asked(), c.asked) << c.label;
    }
  }
}

// Raw rows: dictionaries of the key paths (an attribute made up for a path
// that names none) or of every attribute to fetch; no object is registered
// and prefetching is not followed.
TEST_F(DatabaseFetchingTest, RawRows) {
  serve({"{id = 1; label = x;}"});
  OVFetchSpecification* f = fetchOf("Item");
  f->setRawRowKeyPaths(ks::as<KSArray>(s("(id, label)")->propertyList()));
  f->setPrefetchingRelationshipKeyPaths(ks::as<KSArray>(s("(country)")->propertyList()));
  KSArray* rows = fetch(f);
  ASSERT_EQ(rows->count(), 1u);
  EXPECT_EQ(testadaptor::argumentText(rows->objectAtIndex(0)), "{id = 1; label = x}");
  EXPECT_EQ(statements(), (Strings{"select Item"}));
  EXPECT_NE(std::find(script().log.begin(), script().log.end(),
                      "selectAttributes:fetchSpecification:lock:entity: Item (id, label) nil"),
            script().log.end());
  EXPECT_EQ(ec->objectForGlobalID(gidOf("Item", 1)), nil);
  EXPECT_EQ(dbc->database()->snapshotForGlobalID(gidOf("Item", 1)), nil);

  clearStatements();
  serve({kItems[1]});
  OVFetchSpecification* all = fetchOf("Item");
  all->setFetchesRawRows(YES);
  rows = fetch(all);
  ASSERT_EQ(rows->count(), 1u);
  EXPECT_EQ(testadaptor::argumentText(rows->objectAtIndex(0)),
            "{countryCode = <null>; id = 2; name = b; slotHour = <null>; slotRoom = <null>}");
  EXPECT_EQ(statements(), (Strings{"select Item"}));
}

// A raw row becomes the registered object (or a fault) of its key; without
// the key it is refused.
TEST_F(DatabaseFetchingTest, FaultsForRawRows) {
  serve({kItems[0]});
  id item = fetch(fetchOf("Item"))->objectAtIndex(0);
  EXPECT_EQ(dbc->faultForRawRow_entityNamed_editingContext(row("{id = 1; name = z;}"), s("Item"), ec), item);
  Raised raised = raisedBy([&] { dbc->faultForRawRow_entityNamed_editingContext(row("{name = z;}"), s("Item"), ec); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "faultForRawRow:entityNamed:editingContext:: Raw row {name = z; } does not contain primary "
                           "key information for entity Item.\n");
}

// Country caches its objects: the first fetch fills the result cache with
// one select; deep fetches it can evaluate in memory are answered from it;
// a shallow fetch, a qualifier on a key the objects do not know, and a
// fetch after a change naming a country go to the database.
TEST_F(DatabaseFetchingTest, EntitiesCachingTheirObjects) {
  struct Step {
    const char* label;
    const char* qualifier;
    bool deep;
    bool changeFirst;
    uint32_t selects;
    const char* names;
  };
  const Step steps[] = {
      {"first fetch", nullptr, true, false, 1, "Finland,Sweden"},
      {"qualified deep fetch", "name = 'Sweden'", true, false, 0, "Sweden"},
      {"pattern from memory", "name like '*land'", true, false, 0, "Finland"},
      {"shallow fetch", nullptr, false, false, 1, "Finland,Sweden"},
      {"unknown key", "population > 3", true, false, 1, "Finland,Sweden"},
      {"after a change", "name = 'Finland'", true, true, 1, "Finland"},
      {"cached again", nullptr, true, false, 0, "Finland,Sweden"},
  };
  for (const Step& step : steps) {
    clearStatements();
    serve({"{code = FI; name = Finland;}", "{code = SE; name = Sweden;}"});
    if (step.changeFirst) {
      id keys[] = {s("FI")};
      OVGlobalID* finland = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(s("Country"), keys, 1,
                                                                                               nullptr);
      KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(
          KSArray::class_()->arrayWithObject(ks::toId(finland)), s("updated"));
      dbc->_objectsChanged(KSNotification::class_()->notificationWithName_object_userInfo(
          OVObjectsChangedInStoreNotification, dbc, info));
    }
    OVFetchSpecification* f = fetchOf("Country", step.qualifier);
    f->setIsDeep(step.deep);
    KSArray* objects = nullptr;
    Raised raised = raisedBy([&] { objects = fetch(f); });
    ASSERT_EQ(raised.name, "") << step.label << ": " << raised.reason;
    EXPECT_EQ(statements().size(), step.selects) << step.label;
    EXPECT_EQ(names(objects), step.names) << step.label;
    // The select that was not needed still has its rows waiting.
    if (!step.selects) script().takeResultSet();
  }
  EXPECT_EQ(dbc->database()->resultCacheForEntityNamed(s("Country"))->count(), 2u);
}

// Initialising from the snapshot: a temporary global ID is left alone; a
// final one needs its snapshot, a non-final one its registered object;
// each initialisation raises the snapshot's count.
TEST_F(DatabaseFetchingTest, InitializingObjectsFromSnapshots) {
  OVEntity* item = model->entityNamed(s("Item"));
  auto newItem = [&](OVGlobalID* gid) {
    id object = item->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(ec, ks::toId(gid),
                                                                                                   nullptr);
    ks::rootFace(object)->takeStoredValue_forKey(s("mine"), s("name"));
    return object;
  };
  OVGlobalID* temporary = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  id object = newItem(temporary);
  EXPECT_EQ(raisedBy([&] { dbc->initializeObject_withGlobalID_editingContext(object, temporary, ec); }).name, "");
  EXPECT_EQ(valueOf(object, "name"), "mine");

  OVGlobalID* known = gidOf("Item", 7);
  dbc->database()->recordSnapshot_forGlobalID(row("{id = 7; name = kept; countryCode = NULL; slotRoom = NULL; "
                                                  "slotHour = NULL;}"),
                                              known);
  std::string before = recordState(dbc->database(), known);
  object = newItem(known);
  dbc->initializeObject_withGlobalID_editingContext(object, known, ec);
  EXPECT_EQ(valueOf(object, "name"), "kept");
  EXPECT_EQ(before, "S0");
  EXPECT_EQ(recordState(dbc->database(), known), "S1");

  Raised raised = raisedBy([&] { dbc->initializeObject_withGlobalID_editingContext(newItem(known), gidOf("Item", 8), ec); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason.rfind("initializeObject:withGlobalID:editingContext:: No snapshot for gid ", 0), 0u)
      << raised.reason;
  OVGlobalID* rootGid = model->entityNamed(s("Person"))->globalIDForRow_isFinal(row("{id = 9;}"), NO);
  raised = raisedBy([&] { dbc->initializeObject_withGlobalID_editingContext(newItem(known), rootGid, ec); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason.rfind("initializeObject:withGlobalID:editingContext:: No object for gid ", 0), 0u)
      << raised.reason;
}

// Only the objects whose snapshots satisfy the qualifier are kept, in order;
// an object without a snapshot is evaluated on nothing.
TEST_F(DatabaseFetchingTest, FilteringBySnapshots) {
  serve({kItems[0], kItems[1], kItems[2]});
  KSArray* objects = fetch(fetchOf("Item"));
  KSArray* withStranger = objects->arrayByAddingObject(KSString::class_()->string());
  OVQualifier* q = OVQualifier::class_()->qualifierWithQualifierFormat(s("name = 'a' or name = 'c'"));
  EXPECT_EQ(names(dbc->_filterArray_withQualifier_editingContext(withStranger, q, ec)), "a,c");
}

// The delegate is asked in the order of the road: the context, then the
// channel's select, then each row already known, then the context again.
TEST_F(DatabaseFetchingTest, DelegateOrder) {
  dbc->database()->recordSnapshot_forGlobalID(row(kItems[0]), gidOf("Item", 1));
  dbc->setDelegate(newDelegate());
  serve({kItems[0], kItems[1]});
  EXPECT_EQ(fetch(fetchOf("Item"))->count(), 2u);
  EXPECT_EQ(delegate->calls(),
            (Strings{"shouldFetchObjects", "shouldSelectObjects", "shouldUsePessimisticLock", "didSelectObjects",
                     "shouldUpdateCurrentSnapshot", "didFetchObjects 2"}));
}

// What the delegate's answers do: an array is the result without SQL; NO
// to the select fetches nothing; YES to the lock locks; a snapshot of its
// own replaces the held one.
TEST_F(DatabaseFetchingTest, DelegateAnswers) {
  struct Case {
    const char* label;
    bool answersObjects;
    bool select;
    bool lock;
    bool replaces;
    Strings statements;
    const char* names;
  };
  const Case cases[] = {
      {"objects answered", true, true, false, false, {}, "given"},
      {"select refused", false, false, false, false, {}, ""},
      {"lock asked for", false, true, true, false, {"select Item lock"}, "a"},
      {"snapshot replaced", false, true, false, true, {"select Item"}, "other"},
  };
  for (const Case& c : cases) {
    clearStatements();
    dbc->database()->recordSnapshot_forGlobalID(row(kItems[0]), gidOf("Item", 1));
    dbc->setDelegate(newDelegate());
    if (c.answersObjects) {
      id given = KSDictionary::class_()->dictionaryWithObject_forKey(s("given"), s("name"));
      delegate->_objects = KSRetain(KSArray::class_()->arrayWithObject(given));
    }
    delegate->_select = c.select;
    delegate->_lock = c.lock;
    if (c.replaces)
      delegate->_update = KSRetain(row("{id = 1; name = other; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"));
    serve({kItems[0]});
    KSArray* objects = fetch(fetchOf("Item", "id = 1"));
    EXPECT_EQ(statements(), c.statements) << c.label;
    EXPECT_EQ(names(objects), c.names) << c.label;
    EXPECT_EQ(dbc->isObjectLockedWithGlobalID(gidOf("Item", 1)), c.lock) << c.label;
    if (c.replaces) {
      EXPECT_EQ(valueOf(dbc->database()->snapshotForGlobalID(gidOf("Item", 1)), "name"), "other") << c.label;
    }
    if (c.statements.empty()) script().takeResultSet();
    dbc->setDelegate(nil);
    KSRelease(delegate);
    delegate = nullptr;
    dbc->forgetAllLocks();
    if (id fetched = ec->objectForGlobalID(gidOf("Item", 1))) ec->forgetObject(fetched);
    dbc->database()->forgetSnapshotForGlobalID(gidOf("Item", 1));
  }
}

// Pessimistic locking: every fetched row is locked inside a transaction;
// locking one row is a locking fetch of its key, and without a snapshot
// nothing is sent.
TEST_F(DatabaseFetchingTest, RowsLockedByTheFetch) {
  dbc->setUpdateStrategy(OVDatabaseContext::kPessimisticLocking);
  serve({kItems[0], kItems[1]});
  EXPECT_EQ(fetch(fetchOf("Item"))->count(), 2u);
  EXPECT_EQ(statements(), (Strings{"select Item lock"}));
  EXPECT_EQ(script().calls["beginTransaction"], 1u);
  EXPECT_TRUE(dbc->isObjectLockedWithGlobalID(gidOf("Item", 1)));
  EXPECT_TRUE(dbc->isObjectLockedWithGlobalID(gidOf("Item", 2)));

  dbc->rollbackTransaction();
  dbc->setUpdateStrategy(0);
  clearStatements();
  serve({kItems[2]});
  dbc->lockObjectWithGlobalID_editingContext(gidOf("Item", 3), ec);
  EXPECT_EQ(statements(), Strings{});
  EXPECT_FALSE(dbc->isObjectLockedWithGlobalID(gidOf("Item", 3)));
  dbc->database()->recordSnapshot_forGlobalID(row(kItems[2]), gidOf("Item", 3));
  dbc->lockObjectWithGlobalID_editingContext(gidOf("Item", 3), ec);
  EXPECT_EQ(statements(), (Strings{"select Item lock"}));
  EXPECT_TRUE(dbc->isObjectLockedWithGlobalID(gidOf("Item", 3)));
}

// A row that changed since its snapshot cannot be locked: the out-of-date
// message reaches the caller unless the delegate drops it, and either way
// the row stays unlocked.
TEST_F(DatabaseFetchingTest, LockingAChangedRow) {
  for (bool dropped : {false, true}) {
    long long key = dropped ? 42 : 41;
    std::string held = "{id = " + std::to_string(key) + "; name = old; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}";
    std::string changed = "{id = " + std::to_string(key) + "; name = new; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}";
    OVGlobalID* gid = gidOf("Item", key);
    dbc->database()->recordSnapshot_forGlobalID(row(held.c_str()), gid);
    if (dropped) {
      dbc->setDelegate(newDelegate());
      delegate->_lock = YES;  // it alone decides on locking
    }
    serve({changed.c_str()});
    Raised raised = raisedBy([&] { dbc->lockObjectWithGlobalID_editingContext(gid, ec); });
    EXPECT_EQ(raised.reason.find("attempt to lock object that has out of date snapshot") != std::string::npos, !dropped)
        << raised.reason;
    if (dropped) {
      EXPECT_EQ(delegate->calls().back(), "shouldRaiseExceptionForLockFailure");
    }
    EXPECT_FALSE(dbc->isObjectLockedWithGlobalID(gid)) << dropped;
    EXPECT_EQ(valueOf(dbc->database()->snapshotForGlobalID(gid), "name"), "old") << dropped;
  }
  EXPECT_EQ(statements(), (Strings{"select Item lock", "select Item lock"}));
}

// A to-one relationship becomes a fault of its destination (registered in
// the editing context, nothing fetched) unless every value of its foreign
// key is null: a compound key null in one part still makes a fault.
TEST_F(DatabaseFetchingTest, ToOneRelationshipsFromRows) {
  struct Case {
    const char* row;
    const char* countryKey;  // nullptr: the property stays unset
    const char* slotKey;
  };
  const Case cases[] = {
      {"{id = 21; name = a; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}", nullptr, nullptr},
      {"{id = 22; name = b; countryCode = FI; slotRoom = NULL; slotHour = NULL;}", "{code = FI;}", nullptr},
      {"{id = 23; name = c; countryCode = NULL; slotRoom = 1; slotHour = NULL;}", nullptr, "{room = 1; hour = NULL;}"},
      {"{id = 24; name = d; countryCode = NULL; slotRoom = 1; slotHour = 9;}", nullptr, "{room = 1; hour = 9;}"},
  };
  for (const Case& c : cases) {
    clearStatements();
    serve({c.row});
    KSArray* objects = fetch(fetchOf("Item"));
    ASSERT_EQ(objects->count(), 1u) << c.row;
    KSObject* item = ks::rootFace(objects->objectAtIndex(0));
    EXPECT_EQ(statements(), (Strings{"select Item"})) << c.row;
    struct Expected {
      const char* relationship;
      const char* entity;
      const char* key;
    };
    for (Expected e : {Expected{"country", "Country", c.countryKey}, Expected{"slot", "Slot", c.slotKey}}) {
      id value = item->storedValueForKey(s(e.relationship));
      if (!e.key) {
        EXPECT_EQ(value, nil) << c.row << " " << e.relationship;
        continue;
      }
      ASSERT_NE(value, nil) << c.row << " " << e.relationship;
      EXPECT_TRUE(OVFault::class_()->isFault(value)) << c.row;
      OVGlobalID* expected = model->entityNamed(s(e.entity))->globalIDForRow(row(e.key));
      EXPECT_TRUE(ks::rootFace(ec->globalIDForObject(value))->isEqual(ks::toId(expected))) << c.row;
      EXPECT_EQ(ec->objectForGlobalID(expected), value) << c.row;
    }
  }
}

}  // namespace

}  // namespace database_fetching_test
