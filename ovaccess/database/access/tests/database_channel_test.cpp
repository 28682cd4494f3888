// The database channel through the test adaptor: the select routes, deep
// fetches over sub-entities, the snapshot decision for rows already known
// and for a counted record without snapshot,
// a fault made for a root entity filled in place, and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channel_supplier.h"
#include "database_fixtures.h"
#include "fetch_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "layer_fixtures.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObserverCenter.h"

namespace database_channel_test {

// An editing context whose initialisation of a fetched object raises.
struct ChannelRefusingContext : OVEditingContext {
  KS_CLASS_FACE(ChannelRefusingContext)
};

namespace {

void refuseInitialization(ChannelRefusingContext*, SEL, id, id, id) {
  ks::raise(KSInvalidArgumentException, "initialisation refused");
}

// The database's own snapshotForGlobalID:, and the global IDs a category's
// one put in its place was asked for before answering as it does.
IMP databaseSnapshotLookup = nullptr;
std::vector<OVGlobalID*> lookupsHeard;

KSDictionary* heardLookup(OVDatabase* self, SEL cmd, OVGlobalID* gid) {
  lookupsHeard.push_back(gid);
  return reinterpret_cast<KSDictionary* (*)(OVDatabase*, SEL, OVGlobalID*)>(databaseSnapshotLookup)(self, cmd, gid);
}

// An editing context that looks objects up by global ID with a method of
// its own, which counts its calls.
int ownLookups = 0;
id countedLookup(OVEditingContext* self, SEL cmd, OVGlobalID* gid);

}  // namespace

struct ChannelOwnLookupContext : OVEditingContext {
  KS_CLASS_FACE(ChannelOwnLookupContext)
};

namespace {
id countedLookup(OVEditingContext* self, SEL cmd, OVGlobalID* gid) {
  ownLookups++;
  return ks::sendSuper<id>(&ChannelOwnLookupContext::_obrt_class, self, cmd, gid);
}

// What a case of RegisteredObjectsRefetched changes before the refetch.
struct OVDatabaseChannelTestState {
  OVEditingContext* ec;
  OVDatabase* database;
  OVGlobalID* gid;
};
}  // namespace

KS_CLASS_DEFINITION(ChannelOwnLookupContext, OVEditingContext);
KS_REGISTER_CLASS(ChannelOwnLookupContext, {ks::method<countedLookup>("objectForGlobalID:")});
KS_CLASS_DEFINITION(ChannelRefusingContext, OVEditingContext);
KS_REGISTER_CLASS(ChannelRefusingContext,
                  {ks::method<refuseInitialization>("initializeObject:withGlobalID:editingContext:")});

namespace {

using fetchtest::row;
using fetchtest::s;
using Strings = std::vector<std::string>;

class DatabaseChannelTest : public fetchtest::FetchTest {
 protected:
  OVDatabaseChannel* channel() { return ks::as<OVDatabaseChannel>(dbc->registeredChannels()->objectAtIndex(0)); }
  std::string name(id object) { return valueOf(object, "name"); }
};

// The main road: each row becomes a registered object initialised from
// its snapshot, the select is ended, and the channel is free again.
TEST_F(DatabaseChannelTest, RowsBecomeRegisteredObjects) {
  serve({"{id = 1; name = a; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}",
         "{id = 2; name = b; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"});
  KSArray* objects = fetch(fetchOf("Item"));
  ASSERT_EQ(objects->count(), 2u);
  EXPECT_EQ(statements(), (Strings{"select Item"}));
  for (uint32_t i = 0; i < 2; i++) {
    id object = objects->objectAtIndex(i);
    OVGlobalID* gid = gidOf("Item", i + 1);
    EXPECT_EQ(ec->objectForGlobalID(gid), object);
    EXPECT_EQ(name(object), i == 0 ? "a" : "b");
    EXPECT_EQ(valueOf(object, "country"), "nil");
    EXPECT_NE(dbc->database()->snapshotForGlobalID(gid), nil);
  }
  EXPECT_FALSE(channel()->isFetchInProgress());
  // A second fetch of the same rows, asked of the editing context (its
  // coordinator finds the store that handles it), answers the same objects.
  serve({"{id = 2; name = b; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"});
  KSArray* again = ec->objectsWithFetchSpecification(ks::toId(fetchOf("Item", "id = 2")));
  ASSERT_EQ(again->count(), 1u);
  EXPECT_EQ(again->objectAtIndex(0), objects->objectAtIndex(1));
}

// A row already known keeps its snapshot unless the fetch refreshes or
// locks; refreshing replaces it and tells the editing contexts, locking
// alone refuses a changed row, and a row this context locked earlier is
// not compared.
TEST_F(DatabaseChannelTest, RefetchedRowsAndTheirSnapshots) {
  struct Case {
    const char* label;
    bool refresh;
    bool lock;
    bool lockedEarlier;
    const char* held;
    const char* kept;  // the snapshot's and the object's name afterwards
    bool invalidated;
    bool raises;
  };
  const Case cases[] = {
      {"plain refetch", false, false, false, "old", "old", false, false},
      {"refreshing", true, false, false, "old", "new", true, false},
      {"locking", false, true, false, "old", "old", false, true},
      {"locking an unchanged row", false, true, false, "new", "new", false, false},
      {"locking a row locked earlier", false, true, true, "old", "old", false, false},
      {"refreshing and locking", true, true, false, "old", "new", true, false},
  };
  long long key = 10;
  for (const Case& c : cases) {
    key++;
    std::string held = "{id = " + std::to_string(key) + "; name = " + c.held +
                       "; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}";
    std::string fetched = "{id = " + std::to_string(key) + "; name = new; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}";
    OVGlobalID* gid = gidOf("Item", key);
    dbc->database()->recordSnapshot_forGlobalID(row(held.c_str()), gid);
    if (c.lockedEarlier) dbc->registerLockedObjectWithGlobalID(gid);
    serve({fetched.c_str()});
    OVFetchSpecification* f = fetchOf("Item", ("id = " + std::to_string(key)).c_str());
    f->setRefreshesRefetchedObjects(c.refresh);
    f->setLocksObjects(c.lock);
    layertest::Listener changes(OVObjectsChangedInStoreNotification, dbc);
    KSArray* objects = nullptr;
    Raised raised = raisedBy([&] { objects = fetch(f); });
    if (c.raises) {
      EXPECT_EQ(raised.name, "KSInternalInconsistencyException") << c.label;
      EXPECT_EQ(raised.reason.rfind("fetchObject -- OVDatabaseChannel 0x", 0), 0u) << c.label << ": " << raised.reason;
      EXPECT_NE(raised.reason.find(": attempt to lock object that has out of date snapshot: "), std::string::npos)
          << c.label;
      EXPECT_FALSE(channel()->isFetchInProgress()) << c.label;
    } else {
      ASSERT_EQ(raised.name, "") << c.label << ": " << raised.reason;
      ASSERT_EQ(objects->count(), 1u) << c.label;
      EXPECT_EQ(name(objects->objectAtIndex(0)), c.kept) << c.label;
    }
    EXPECT_EQ(valueOf(dbc->database()->snapshotForGlobalID(gid), "name"), c.kept) << c.label;
    bool heard = false;
    for (const layertest::Heard& notice : changes.heard()) {
      auto* gids = notice.info ? ks::as<KSArray>(notice.info->objectForKey(s("invalidated"))) : nullptr;
      if (gids && gids->containsObject(ks::toId(gid))) heard = true;
    }
    EXPECT_EQ(heard, c.invalidated) << c.label;
    EXPECT_EQ(dbc->isObjectLockedWithGlobalID(gid), c.lock && !c.raises) << c.label;
  }
}

// A row whose object the editing context holds already is found in its
// registry without a global ID made, and still meets every rule a row
// changed underneath meets: the object is the registered one, refreshed
// only when the fetch refreshes, refilled when its snapshot went or it is
// a fault, and a context that looks objects up its own way is asked.
TEST_F(DatabaseChannelTest, RegisteredObjectsRefetched) {
  struct Case {
    const char* label;
    const char* served;  // the row's name in the database now
    bool refresh;
    std::function<void(OVDatabaseChannelTestState&)> before;
    const char* object;    // the object's name afterwards
    const char* snapshot;  // the snapshot's name afterwards
    bool invalidated;
    bool countKept;  // the snapshot's record counts as it did before the refetch
  };
  auto nothing = [](OVDatabaseChannelTestState&) {};
  const Case cases[] = {
      {"changed underneath", "new", false, nothing, "old", "old", false, true},
      {"changed underneath, refreshing", "new", true, nothing, "new", "new", true, true},
      {"unchanged, refreshing", "old", true, nothing, "old", "old", false, true},
      {"snapshot forgotten", "new", false,
       [](OVDatabaseChannelTestState& t) { t.database->forgetSnapshotForGlobalID(t.gid); }, "new", "new", false,
       false},
      // Its count let go with the object, the snapshot went too.
      {"object refaulted", "new", false, [](OVDatabaseChannelTestState& t) { t.ec->refaultObjects(); }, "new", "new",
       false, true},
      {"a context looking up its own way", "new", true,
       [](OVDatabaseChannelTestState& t) { t.ec->isa = ChannelOwnLookupContext::class_(); }, "new", "new", true,
       true},
  };
  long long key = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    key++;
    std::string where = "id = " + std::to_string(key);
    auto rowNamed = [key](const char* name) {
      return "{id = " + std::to_string(key) + "; name = " + name +
             "; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}";
    };
    std::string old = rowNamed("old"), served = rowNamed(c.served);
    serve({old.c_str()});
    KSArray* first = fetch(fetchOf("Item", where.c_str()));
    ASSERT_EQ(first->count(), 1u);
    id object = first->objectAtIndex(0);
    OVDatabaseChannelTestState state{ec, dbc->database(), gidOf("Item", key)};
    std::string counted = recordState(state.database, state.gid);
    uint32_t registered = ec->registeredObjects()->count();
    Class plain = ec->isa;
    c.before(state);
    ownLookups = 0;
    serve({served.c_str()});
    OVFetchSpecification* f = fetchOf("Item", where.c_str());
    f->setRefreshesRefetchedObjects(c.refresh);
    layertest::Listener changes(OVObjectsChangedInStoreNotification, dbc);
    KSArray* again = fetch(f);
    bool ownWay = ec->isa != plain;
    ec->isa = plain;
    ASSERT_EQ(again->count(), 1u);
    EXPECT_EQ(again->objectAtIndex(0), object);
    EXPECT_FALSE(OVFault::class_()->isFault(object));
    EXPECT_EQ(name(object), c.object);
    EXPECT_EQ(valueOf(state.database->snapshotForGlobalID(state.gid), "name"), c.snapshot);
    EXPECT_EQ(ec->registeredObjects()->count(), registered);
    EXPECT_EQ(ec->objectForGlobalID(state.gid), object);
    if (c.countKept) {
      EXPECT_EQ(recordState(state.database, state.gid), counted);
    }
    bool heard = false;
    for (const layertest::Heard& notice : changes.heard()) {
      auto* gids = notice.info ? ks::as<KSArray>(notice.info->objectForKey(s("invalidated"))) : nullptr;
      if (gids && gids->containsObject(ks::toId(state.gid))) heard = true;
    }
    EXPECT_EQ(heard, c.invalidated);
    EXPECT_EQ(ownLookups > 0, ownWay);
  }
}

// Rows of two entities with the same key value, fetched by turns through
// the one channel, each find their own entity's object again, under the
// global ID any fetch would make for them.
TEST_F(DatabaseChannelTest, EntitiesTakingTurnsFindTheirOwnObjects) {
  const char* item = "{id = 1; name = a; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}";
  const char* ledger = "{id = 1; name = x;}";
  id first[2] = {nil, nil};
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    serve({item});
    KSArray* items = fetch(fetchOf("Item"));
    serve({ledger});
    KSArray* ledgers = fetch(fetchOf("Ledger", "name = 'x'"));
    ASSERT_EQ(items->count(), 1u);
    ASSERT_EQ(ledgers->count(), 1u);
    id fetched[2] = {items->objectAtIndex(0), ledgers->objectAtIndex(0)};
    EXPECT_NE(fetched[0], fetched[1]);
    EXPECT_EQ(ec->objectForGlobalID(gidOf("Item", 1)), fetched[0]);
    EXPECT_EQ(ec->objectForGlobalID(gidOf("Ledger", 1)), fetched[1]);
    for (int i = 0; i < 2; i++) {
      if (round == 0) first[i] = fetched[i];
      EXPECT_EQ(fetched[i], first[i]);
    }
  }
}

// A second editing context fetching rows the first fetched registers its
// own objects, each under the very global ID object the database keeps the
// row's snapshot under, and finds them again.
TEST_F(DatabaseChannelTest, ASecondContextSharesTheDatabasesGlobalIDs) {
  const char* rows[] = {"{id = 1; name = a; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}",
                        "{id = 2; name = b; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"};
  serve({rows[0], rows[1]});
  KSArray* mine = fetch(fetchOf("Item"));
  OVEditingContext* other = OVEditingContext::class_()->alloc()->initWithParentObjectStore(ec->parentObjectStore());
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    serve({rows[0], rows[1]});
    KSArray* theirs = dbc->objectsWithFetchSpecification_editingContext(fetchOf("Item"), other);
    ASSERT_EQ(theirs->count(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
      id object = theirs->objectAtIndex(i);
      OVGlobalID* gid = gidOf("Item", i + 1);
      EXPECT_NE(object, mine->objectAtIndex(i));
      EXPECT_EQ(other->objectForGlobalID(gid), object);
      EXPECT_EQ(name(object), i == 0 ? "a" : "b");
      _OVSnapshotRecord probe{gid, nullptr, nullptr, 0};
      auto* record = static_cast<_OVSnapshotRecord*>(KSHashGet(dbc->database()->_snapshots, &probe));
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(other->globalIDForObject(object), record->globalID);
    }
  }
  other->release();
}

// A record forgotten while still counted stays without a snapshot: the
// row fetched for it becomes its snapshot, and the count it had stays.
TEST_F(DatabaseChannelTest, ARowFillsACountedRecordWithoutSnapshot) {
  OVDatabase* database = dbc->database();
  OVGlobalID* gid = gidOf("Item", 7);
  database->recordSnapshot_forGlobalID(row("{id = 7; name = old; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"),
                                       gid);
  database->incrementSnapshotCountForGlobalID(gid);
  database->_forgetSnapshotForGlobalID(gid);
  ASSERT_EQ(database->snapshotForGlobalID(gid), nil);
  serve({"{id = 7; name = new; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"});
  KSArray* objects = fetch(fetchOf("Item", "id = 7"));
  ASSERT_EQ(objects->count(), 1u);
  EXPECT_EQ(name(objects->objectAtIndex(0)), "new");
  EXPECT_EQ(valueOf(database->snapshotForGlobalID(gid), "name"), "new");
  // The object holds a count of its own: the earlier one and the object's
  // are both let go before the snapshot goes.
  database->decrementSnapshotCountForGlobalID(gid);
  EXPECT_EQ(valueOf(database->snapshotForGlobalID(gid), "name"), "new");
}

// A fetch records a new row's snapshot in the table itself only while the
// database's class looks snapshots up and records them as OVDatabase does;
// a lookup put in place after a fetch has found that is asked by the next.
TEST_F(DatabaseChannelTest, ALookupAddedAfterAFetchIsAskedByTheNext) {
  OVDatabase* database = dbc->database();
  serve({"{id = 1; name = a; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"});
  ASSERT_EQ(fetch(fetchOf("Item"))->count(), 1u);
  databaseSnapshotLookup = class_lookupMethod(OVDatabase::class_(), ks::sel<"snapshotForGlobalID:">());
  static obrt_method_list* category = ks::makeMethodList({ks::method<heardLookup>("snapshotForGlobalID:")});
  lookupsHeard.clear();
  class_addMethods(OVDatabase::class_(), category);
  serve({"{id = 2; name = b; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"});
  KSArray* objects = fetch(fetchOf("Item"));
  class_removeMethods(OVDatabase::class_(), category);
  ASSERT_EQ(objects->count(), 1u);
  EXPECT_EQ(name(objects->objectAtIndex(0)), "b");
  OVGlobalID* gid = gidOf("Item", 2);
  bool heard = false;
  for (OVGlobalID* asked : lookupsHeard) heard = heard || ks::rootFace(asked)->isEqual(gid);
  EXPECT_TRUE(heard);
  EXPECT_EQ(valueOf(database->snapshotForGlobalID(gid), "name"), "b");
}

// An initialisation that raises ends the fetch: the raise reaches the
// caller, the channel is free, observer notification is on again, the
// context no longer names the row, and the snapshot recorded for it holds
// no count.
TEST_F(DatabaseChannelTest, ARaisingInitialisationEndsTheFetch) {
  uint32_t suppressed = OVObserverCenter::class_()->observerNotificationSuppressCount();
  serve({"{id = 5; name = e; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"});
  Class plain = ec->isa;
  ec->isa = ChannelRefusingContext::class_();
  Raised raised = raisedBy([&] { fetch(fetchOf("Item")); });
  ec->isa = plain;
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "initialisation refused");
  EXPECT_FALSE(channel()->isFetchInProgress());
  EXPECT_EQ(OVObserverCenter::class_()->observerNotificationSuppressCount(), suppressed);
  EXPECT_EQ(dbc->_currentGlobalID, nullptr);
  EXPECT_EQ(dbc->_currentSnapshot, nullptr);
  EXPECT_EQ(recordState(dbc->database(), gidOf("Item", 5)), "S0");
}

// A deep fetch selects every concrete entity of the hierarchy, each after
// its descendants and siblings in their parent's order; a shallow one
// selects the entity alone.
TEST_F(DatabaseChannelTest, DeepFetchesSelectEachSubEntity) {
  serve({"{id = 1; name = Eve;}", "{id = 2; name = Ed;}"});
  serve({"{id = 3; name = Cy;}"});
  KSArray* objects = fetch(fetchOf("Person"));
  EXPECT_EQ(statements(), (Strings{"select Employee", "select Customer"}));
  ASSERT_EQ(objects->count(), 3u);
  const bool employee[] = {true, true, false};
  for (uint32_t i = 0; i < 3; i++) {
    KSObject* object = ks::rootFace(objects->objectAtIndex(i));
    EXPECT_EQ(object->isKindOfClass(FetchTestEmployee::class_()), employee[i]) << i;
    EXPECT_EQ(text(object->entityName()), employee[i] ? "Employee" : "Customer") << i;
  }
  EXPECT_EQ(name(objects->objectAtIndex(2)), "Cy");
  EXPECT_FALSE(channel()->isFetchInProgress());
  EXPECT_EQ(channel()->_fetchSpecifications, nullptr);

  clearStatements();
  OVFetchSpecification* shallow = fetchOf("Employee");
  shallow->setIsDeep(NO);
  fetch(shallow);
  EXPECT_EQ(statements(), (Strings{"select Employee"}));
}

// A fault made for the root entity is filled in place by the row of a
// sub-entity: the same object, now of the sub-entity's class, with the
// references it had; whether the fault is the context's own or one whose
// handler only names its global ID.
TEST_F(DatabaseChannelTest, RootEntityFaultBecomesTheSubEntitysClass) {
  OVEntity* person = model->entityNamed(s("Person"));
  for (bool contexts : {true, false}) {
    long long key = contexts ? 5 : 6;
    OVGlobalID* rootGid = person->globalIDForRow_isFinal(row(("{id = " + std::to_string(key) + ";}").c_str()), NO);
    id object;
    if (contexts) {
      object = KSRetain(dbc->faultForGlobalID_editingContext(rootGid, ec));
    } else {
      object = person->allocBiggestObjectWithZone(nullptr);
      FetchTestRootFaultHandler* handler = FetchTestRootFaultHandler::class_()->alloc()->init();
      handler->_gid = KSRetain(rootGid);
      OVFault::class_()->makeObjectIntoFault_withHandler(object, handler);
      handler->release();
      ec->recordObject_globalID(object, rootGid);
    }
    ASSERT_TRUE(OVFault::class_()->isFault(object));
    ks::rootFace(object)->retain();
    uint32_t references = ks::rootFace(object)->retainCount();

    serve({("{id = " + std::to_string(key) + "; name = Eve;}").c_str()});
    serve({});
    KSArray* objects = fetch(fetchOf("Person"));
    ASSERT_EQ(objects->count(), 1u) << contexts;
    EXPECT_EQ(objects->objectAtIndex(0), object) << contexts;
    EXPECT_FALSE(OVFault::class_()->isFault(object)) << contexts;
    EXPECT_TRUE(ks::rootFace(object)->isKindOfClass(FetchTestEmployee::class_())) << contexts;
    // The answered array holds one reference more.
    EXPECT_EQ(ks::rootFace(object)->retainCount(), references + 1) << contexts;
    EXPECT_EQ(name(object), "Eve") << contexts;
    ks::rootFace(object)->release();
    ks::rootFace(object)->release();
  }
}

// The first route that applies: a procedure a hint names, a custom
// statement (one statement even on a hierarchy), the entity's fetch-all
// procedure without a qualifier, its fetch-by-key procedure for a key
// qualifier, else a generated select. Every route but the generated select
// tells the adaptor channel what to read.
TEST_F(DatabaseChannelTest, SelectRoutes) {
  struct Case {
    const char* label;
    const char* entity;
    const char* qualifier;
    const char* procedureHint;
    const char* customQuery;
    const char* statement;
  };
  const Case cases[] = {
      {"procedure named by a hint", "Ledger", nullptr, "ledgerByHint", nullptr, "procedure ledgerByHint nil"},
      {"a hint before a custom query", "Ledger", nullptr, "ledgerByHint", "SELECT 1", "procedure ledgerByHint nil"},
      {"custom query", "Ledger", "id = 7", nullptr, "SELECT 2", "evaluate SELECT 2"},
      {"custom query on a hierarchy", "Person", nullptr, nullptr, "SELECT 3", "evaluate SELECT 3"},
      {"fetch-all procedure", "Ledger", nullptr, nullptr, nullptr, "procedure allLedgers nil"},
      {"fetch-by-key procedure", "Ledger", "id = 7", nullptr, nullptr, "procedure ledgerByKey {id = 7}"},
      {"generated select", "Ledger", "name = 'x'", nullptr, nullptr, "select Ledger"},
  };
  for (const Case& c : cases) {
    clearStatements();
    OVFetchSpecification* f = fetchOf(c.entity, c.qualifier);
    std::string hints = "{";
    if (c.procedureHint) hints += std::string("OVStoredProcedureNameHintKey = ") + c.procedureHint + ";";
    if (c.customQuery) hints += std::string("OVCustomQueryExpressionHintKey = \"") + c.customQuery + "\";";
    f->setHints(ks::as<KSDictionary>(s((hints + "}").c_str())->propertyList()));
    Raised raised = raisedBy([&] { fetch(f); });
    ASSERT_EQ(raised.name, "") << c.label << ": " << raised.reason;
    EXPECT_EQ(statements(), (Strings{c.statement})) << c.label;
    if (std::string(c.statement).rfind("select", 0) == 0) continue;
    KSArray* told = channel()->adaptorChannel()->attributesToFetch();
    KSArray* expected = model->entityNamed(s(c.entity))->_attributesToFetch_();
    EXPECT_TRUE(told && told->isEqualToArray(expected)) << c.label;
  }
}

// Selects that cannot start raise their messages and leave the channel free.
TEST_F(DatabaseChannelTest, RefusedSelects) {
  struct Case {
    const char* entity;
    const char* name;
    const char* start;
    std::vector<const char*> inside;
  };
  const Case cases[] = {
      {"Nowhere", "KSInvalidArgumentException", "_selectWithFetchSpecification:editingContext: -- OVDatabaseChannel 0x",
       {":: fetch specification 0x",
        " references entity Nowhere which is not contained in the models of the OVDatabase for this channel."}},
      {"Loose", "KSInternalInconsistencyException", "_selectWithFetchSpecification:editingContext:: OVDatabaseChannel 0x",
       {" attempted to select OVs from entity 'Loose' which has no primary key defined. All entities must have a "
        "primary key specified."}},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy([&] { fetch(fetchOf(c.entity)); });
    EXPECT_EQ(raised.name, c.name) << c.entity;
    EXPECT_EQ(raised.reason.rfind(c.start, 0), 0u) << raised.reason;
    for (const char* inside : c.inside) EXPECT_NE(raised.reason.find(inside), std::string::npos) << raised.reason;
    EXPECT_FALSE(channel()->isFetchInProgress()) << c.entity;
  }
  EXPECT_EQ(statements(), Strings{});
  Raised raised = raisedBy([&] { channel()->_selectWithFetchSpecification_editingContext(nullptr, ec); });
  EXPECT_EQ(raised.reason.rfind("_selectWithFetchSpecification:editingContext: -- OVDatabaseChannel 0x", 0), 0u);
  EXPECT_NE(raised.reason.find(": invoked with nil fetchSpecification"), std::string::npos) << raised.reason;
}

// A row without its primary key cannot become an object.
TEST_F(DatabaseChannelTest, RowWithoutItsKey) {
  serve({"{name = a; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"});
  Raised raised = raisedBy([&] { fetch(fetchOf("Item")); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "fetchObject:  Cannot determine primary key for entity Item.");
  EXPECT_FALSE(channel()->isFetchInProgress());
}

// A fault touched while the only channel is fetching cannot be served: the
// caller hears which notification supplies more channels; an observer that
// adds one lets the fault fire on it in the middle of the fetch.
TEST_F(DatabaseChannelTest, FaultFiredWhileTheOnlyChannelFetches) {
  serve({"{id = 31; name = a; countryCode = FI; slotRoom = NULL; slotHour = NULL;}"});
  id finland = ks::rootFace(fetch(fetchOf("Item"))->objectAtIndex(0))->storedValueForKey(s("country"));
  ASSERT_NE(finland, nil);
  ASSERT_TRUE(OVFault::class_()->isFault(finland));
  recorder->_touchOnRow = finland;

  clearStatements();
  serve({"{id = 32; name = b; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"});
  Raised raised = raisedBy([&] { fetch(fetchOf("Item")); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason.rfind("A fault was fired while another fetch was in progress and no other channels were "
                                "available to process the fault.",
                                0),
            0u)
      << raised.reason;
  EXPECT_NE(raised.reason.find("OVDatabaseChannelNeededNotification"), std::string::npos);
  EXPECT_FALSE(channel()->isFetchInProgress());

  ChannelSupplier* supplier = ChannelSupplier::class_()->alloc()->init();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(supplier, ks::sel<"supplyChannel:">(), OVDatabaseChannelNeededNotification,
                                           dbc);
  clearStatements();
  recorder->_touchOnRow = finland;
  serve({"{id = 32; name = b; countryCode = NULL; slotRoom = NULL; slotHour = NULL;}"});
  serve({"{code = FI; name = Finland;}"});
  raised = raisedBy([&] { EXPECT_EQ(fetch(fetchOf("Item"))->count(), 1u); });
  center->removeObserver(supplier);
  supplier->release();
  ASSERT_EQ(raised.name, "") << raised.reason;
  EXPECT_EQ(statements(), (Strings{"select Item", "select Country"}));
  EXPECT_EQ(dbc->registeredChannels()->count(), 2u);
  EXPECT_FALSE(OVFault::class_()->isFault(finland));
  EXPECT_EQ(name(finland), "Finland");
}

}  // namespace

}  // namespace database_channel_test
