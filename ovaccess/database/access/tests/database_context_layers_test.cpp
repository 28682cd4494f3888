// Tests of a database context's transaction layers: what one context
// records inside a transaction and when the others and the database see it,
// forgetting, the messages of recording and forgetting, row locks ending
// with the outermost transaction, to-many layers, the update strategy, the
// debugging lines, and the save of an editing context whose parent store is
// the context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSString.h"
#include "layer_fixtures.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseContextLayers.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStore.h"

namespace database_context_layers_test {

using namespace layertest;

namespace {

enum class End { Commit, Rollback };

void begin(OVDatabaseContext* context) { context->transactionDidBegin(); }
void end(OVDatabaseContext* context, End how) {
  if (how == End::Commit)
    context->transactionDidCommit();
  else
    context->transactionDidRollback();
}

using ContextLayersTest = layertest::TwoContextsTest;

// A snapshot recorded inside a transaction is the recording context's at
// once, the other context's only after the outermost commit, and nobody's
// once a layer holding it rolls back.
TEST_F(ContextLayersTest, RecordedSnapshotVisibilityFollowsTheLayers) {
  struct Case {
    const char* label;
    int depth;
    std::vector<End> ends;
    std::vector<bool> ownSees;    // after each end
    std::vector<bool> otherSees;  // after each end (the database's table)
  };
  const Case cases[] = {
      {"commit", 1, {End::Commit}, {true}, {true}},
      {"rollback", 1, {End::Rollback}, {false}, {false}},
      {"nested commit, outer commit", 2, {End::Commit, End::Commit}, {true, true}, {false, true}},
      {"nested commit, outer rollback", 2, {End::Commit, End::Rollback}, {true, false}, {false, false}},
      {"nested rollback, outer commit", 2, {End::Rollback, End::Commit}, {false, false}, {false, false}},
  };
  long long key = 1;
  for (const Case& c : cases) {
    OVGlobalID* gid = gidOf("Item", key);
    KSDictionary* row = itemRow(key++, c.label);
    for (int i = 0; i < c.depth; i++) begin(a);
    a->recordSnapshot_forGlobalID(row, gid);
    EXPECT_EQ(a->snapshotForGlobalID(gid), row) << c.label;
    EXPECT_EQ(b->snapshotForGlobalID(gid), nil) << c.label;
    for (size_t i = 0; i < c.ends.size(); i++) {
      end(a, c.ends[i]);
      EXPECT_EQ(a->snapshotForGlobalID(gid) == row, c.ownSees[i]) << c.label << " after end " << i;
      EXPECT_EQ(b->snapshotForGlobalID(gid) == row, c.otherSees[i]) << c.label << " after end " << i;
      EXPECT_EQ(database->snapshotForGlobalID(gid) == row, c.otherSees[i]) << c.label << " after end " << i;
    }
    EXPECT_EQ(a->_uniqueStack->count(), 0u) << c.label;
    EXPECT_EQ(a->_deleteStack->count(), 0u) << c.label;
    EXPECT_EQ(a->_uniqueArrayStack->count(), 0u) << c.label;
  }
}

// The layers follow the adaptor context's own transactions too: opened and
// ended through the context's public operations, which do nothing at
// nesting level 0.
TEST_F(ContextLayersTest, LayersFollowTheAdaptorContextsTransactions) {
  OVGlobalID* gid = gidOf("Item", 50);
  KSDictionary* row = itemRow(50, "fifty");
  a->commitTransaction();
  a->rollbackTransaction();
  a->beginTransaction();
  EXPECT_EQ(a->_uniqueStack->count(), 1u);
  a->recordSnapshot_forGlobalID(row, gid);
  EXPECT_EQ(b->snapshotForGlobalID(gid), nil);
  a->commitTransaction();
  EXPECT_EQ(a->_uniqueStack->count(), 0u);
  EXPECT_EQ(b->snapshotForGlobalID(gid), row);
  EXPECT_EQ(a->_modifiedObjects, nil);
}

// A global ID forgotten inside a transaction leaves the database's snapshot
// alone until the outermost commit, which posts one change for it.
TEST_F(ContextLayersTest, ForgettingReachesTheDatabaseAtTheOutermostCommit) {
  struct Case {
    const char* label;
    int depth;
    std::vector<End> ends;
    bool forgottenAtLast;
  };
  const Case cases[] = {
      {"commit", 1, {End::Commit}, true},
      {"nested commit, outer commit", 2, {End::Commit, End::Commit}, true},
      {"rollback", 1, {End::Rollback}, false},
      {"nested commit, outer rollback", 2, {End::Commit, End::Rollback}, false},
  };
  long long key = 100;
  for (const Case& c : cases) {
    OVGlobalID* gid = gidOf("Item", key);
    KSDictionary* row = itemRow(key++, c.label);
    database->recordSnapshot_forGlobalID(row, gid);
    Listener changes(OVObjectsChangedInStoreNotification, database);
    for (int i = 0; i < c.depth; i++) begin(a);
    a->forgetSnapshotForGlobalID(gid);
    for (size_t i = 0; i + 1 < c.ends.size(); i++) end(a, c.ends[i]);
    EXPECT_EQ(database->snapshotForGlobalID(gid), row) << c.label;
    EXPECT_EQ(b->snapshotForGlobalID(gid), row) << c.label;
    EXPECT_TRUE(changes.heard().empty()) << c.label;
    end(a, c.ends.back());
    EXPECT_EQ(database->snapshotForGlobalID(gid) == nil, c.forgottenAtLast) << c.label;
    std::vector<Heard> heard = changes.heard();
    ASSERT_EQ(heard.size(), c.forgottenAtLast ? 1u : 0u) << c.label;
    if (c.forgottenAtLast) {
      KSArray* invalidated = ks::as<KSArray>(heard[0].info->objectForKey(OVInvalidatedKey));
      ASSERT_EQ(invalidated->count(), 1u) << c.label;
      EXPECT_TRUE(ks::rootFace(invalidated->objectAtIndex(0))->isEqual(gid)) << c.label;
    }
  }
}

// An ended layer's containers serve the next transaction only when they
// hold nothing and nobody else holds them: a later transaction neither sees
// what an ended one recorded or forgot, nor fills a container someone kept.
TEST_F(ContextLayersTest, AnEndedLayerServesAgainOnlyEmptyAndUnshared) {
  OVGlobalID* recorded = gidOf("Item", 300);
  OVGlobalID* forgotten = gidOf("Item", 301);
  KSDictionary* forgottenRow = itemRow(301, "kept in the database");
  database->recordSnapshot_forGlobalID(forgottenRow, forgotten);
  for (End how : {End::Rollback, End::Commit}) {
    const char* label = how == End::Commit ? "after a commit" : "after a rollback";
    // A snapshot recorded and a global ID forgotten, then rolled back: the
    // next transaction starts without either.
    begin(a);
    a->recordSnapshot_forGlobalID(itemRow(300, "rolled back"), recorded);
    a->forgetSnapshotForGlobalID(forgotten);
    end(a, End::Rollback);
    begin(a);
    EXPECT_EQ(a->localSnapshotForGlobalID(recorded), nil) << label;
    EXPECT_EQ(KSCountHashTable(ovdbc::deleteSet(a, 0)), 0u) << label;
    end(a, how);
    EXPECT_EQ(database->snapshotForGlobalID(forgotten), forgottenRow) << label;
    EXPECT_EQ(database->snapshotForGlobalID(recorded), nil) << label;

    // Containers of an empty layer someone still holds stay theirs.
    begin(a);
    KSMutableDictionary* heldSnapshots = ovdbc::snapshotLayer(a, 0)->retain();
    KSMutableDictionary* heldToMany = ovdbc::toManyLayer(a, 0)->retain();
    KSValue* heldDeletes = ks::as<KSValue>(a->_deleteStack->objectAtIndex(0))->retain();
    KSMutableArray* heldModified = a->_modifiedObjects->retain();
    end(a, how);
    EXPECT_EQ(a->_modifiedObjects, nil) << label;
    begin(a);
    EXPECT_NE(ovdbc::snapshotLayer(a, 0), heldSnapshots) << label;
    EXPECT_NE(ovdbc::toManyLayer(a, 0), heldToMany) << label;
    EXPECT_NE(a->_deleteStack->objectAtIndex(0), static_cast<id>(heldDeletes)) << label;
    EXPECT_NE(a->_modifiedObjects, heldModified) << label;
    a->recordSnapshot_forGlobalID(itemRow(300, "recorded"), recorded);
    EXPECT_EQ(heldSnapshots->count(), 0u) << label;
    end(a, End::Rollback);
    for (id held : {static_cast<id>(heldSnapshots), static_cast<id>(heldToMany), static_cast<id>(heldDeletes),
                    static_cast<id>(heldModified)})
      KSRelease(held);
  }
  // Layers that served again still carry a transaction's snapshots to the
  // others.
  begin(a);
  KSDictionary* row = itemRow(300, "committed");
  a->recordSnapshot_forGlobalID(row, recorded);
  end(a, End::Commit);
  EXPECT_EQ(b->snapshotForGlobalID(recorded), row);
}

// forgetSnapshotsForGlobalIDs: goes to the database at once and clears the
// global IDs from every layer and delete set, so the commit forgets nothing more.
TEST_F(ContextLayersTest, ForgettingSeveralReachesTheDatabaseAtOnce) {
  OVGlobalID* recorded = gidOf("Item", 1);
  OVGlobalID* deleted = gidOf("Item", 2);
  database->recordSnapshot_forGlobalID(itemRow(2, "two"), deleted);
  begin(a);
  begin(a);
  a->recordSnapshot_forGlobalID(itemRow(1, "one"), recorded);
  a->forgetSnapshotForGlobalID(deleted);
  Listener changes(OVObjectsChangedInStoreNotification, database);
  KSArray* both = arrayOf({recorded, deleted});
  a->forgetSnapshotsForGlobalIDs(both);
  EXPECT_EQ(a->localSnapshotForGlobalID(recorded), nil);
  EXPECT_EQ(database->snapshotForGlobalID(deleted), nil);
  ASSERT_EQ(changes.heard().size(), 1u);
  EXPECT_EQ(changes.heard()[0].info->objectForKey(OVInvalidatedKey), both);
  end(a, End::Commit);
  end(a, End::Commit);
  EXPECT_EQ(changes.heard().size(), 1u);
  EXPECT_EQ(database->snapshotForGlobalID(recorded), nil);
}

// Outside a transaction nothing records or forgets, whatever the
// arguments; inside, the global ID is checked before the snapshot.
TEST_F(ContextLayersTest, RecordingAndForgettingMessages) {
  const std::string noRecord = ": cannot record objects in a context when no transaction is in progress\n";
  const std::string noForget = ": cannot forget objects in a context when no transaction is in progress\n";
  const std::string nilGid = ": Global ID may not be nil when uniquing\n";
  const std::string nilSnapshot = ": snapshot may not be nil when snapshotting\n";
  KSDictionary* row = itemRow(1, "one");
  KSArray* gids = arrayOf({gidOf("Order", 1)});
  OVGlobalID* gid = gidOf("Item", 1);
  KSString* lines = s("lines");
  struct Case {
    const char* label;
    bool inTransaction;
    std::function<void(OVDatabaseContext*)> op;
    std::string reason;
  };
  const Case cases[] = {
      {"record, nil global ID and snapshot", false, [&](auto* c) { c->recordSnapshot_forGlobalID(nil, nil); },
       "recordSnapshot:forGlobalID:" + noRecord},
      {"record several", false, [&](auto* c) { c->recordSnapshots(KSDictionary::class_()->dictionary()); },
       "recordSnapshots:" + noRecord},
      {"record to-many, nil global ID", false,
       [&](auto* c) { c->recordSnapshot_forSourceGlobalID_relationshipName(gids, nil, lines); },
       "recordSnapshot:forSourceGlobalID:relationshipName:" + noRecord},
      {"record several to-many", false, [&](auto* c) { c->recordToManySnapshots(KSDictionary::class_()->dictionary()); },
       "recordToManySnapshots:" + noRecord},
      {"forget nil", false, [&](auto* c) { c->forgetSnapshotForGlobalID(nil); },
       "forgetSnapshotForGlobalID:" + noForget},
      {"record, nil global ID and snapshot", true, [&](auto* c) { c->recordSnapshot_forGlobalID(nil, nil); },
       "recordSnapshot:forGlobalID:" + nilGid},
      {"record, nil global ID", true, [&](auto* c) { c->recordSnapshot_forGlobalID(row, nil); },
       "recordSnapshot:forGlobalID:" + nilGid},
      {"record, nil snapshot", true, [&](auto* c) { c->recordSnapshot_forGlobalID(nil, gid); },
       "recordSnapshot:forGlobalID:" + nilSnapshot},
      {"record to-many, nil global ID and array", true,
       [&](auto* c) { c->recordSnapshot_forSourceGlobalID_relationshipName(nil, nil, lines); },
       "recordSnapshot:forSourceGlobalID:relationshipName:" + nilGid},
      {"record to-many, nil array", true,
       [&](auto* c) { c->recordSnapshot_forSourceGlobalID_relationshipName(nil, gid, lines); },
       "recordSnapshot:forSourceGlobalID:relationshipName:" + nilSnapshot},
      {"forget nil", true, [&](auto* c) { c->forgetSnapshotForGlobalID(nil); },
       "forgetSnapshotForGlobalID:: gloabal ID cannot be nil\n"},
  };
  for (const Case& c : cases) {
    if (c.inTransaction) begin(a);
    Raised raised = raisedBy([&] { c.op(a); });
    if (c.inTransaction) end(a, End::Rollback);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.label;
    EXPECT_EQ(raised.reason, c.reason) << c.label;
  }
}

// Row locks last until the outermost transaction ends, whichever way.
TEST_F(ContextLayersTest, OutermostEndForgetsRowLocks) {
  for (End how : {End::Commit, End::Rollback}) {
    OVGlobalID* gid = gidOf("Item", 7);
    begin(a);
    begin(a);
    a->registerLockedObjectWithGlobalID(gid);
    end(a, how);
    EXPECT_TRUE(a->isObjectLockedWithGlobalID(gid));
    end(a, how);
    EXPECT_FALSE(a->isObjectLockedWithGlobalID(gid));
  }
}

// A context made while to-many caching is off keeps no to-many layers and
// records none, even once the setting is back on.
TEST_F(ContextLayersTest, ToManyCachingFixedAtCreation) {
  for (bool caching : {true, false}) {
    OVDatabaseContext::class_()->_setUseToManyCaching(caching);
    OVDatabaseContext* c = newContext(database);
    OVDatabaseContext::class_()->_setUseToManyCaching(YES);
    EXPECT_EQ(c->_uniqueArrayStack != nil, caching);
    OVGlobalID* source = gidOf("Item", caching ? 20 : 21);
    KSArray* orders = arrayOf({gidOf("Order", 1), gidOf("Order", 2)});
    begin(c);
    c->recordSnapshot_forSourceGlobalID_relationshipName(orders, source, s("orders"));
    EXPECT_EQ(c->snapshotForSourceGlobalID_relationshipName(source, s("orders")) == orders, caching);
    EXPECT_EQ(b->snapshotForSourceGlobalID_relationshipName(source, s("orders")), nil);
    end(c, End::Commit);
    EXPECT_EQ(database->snapshotForSourceGlobalID_relationshipName(source, s("orders")) == orders, caching);
  }
}

// A null recorded for a relationship means its destinations are unknown:
// it reads as nil from the layers, so the database's list answers.
TEST_F(ContextLayersTest, ToManyNullReadsAsNil) {
  OVGlobalID* source = gidOf("Item", 30);
  KSArray* orders = arrayOf({gidOf("Order", 3)});
  database->recordSnapshot_forSourceGlobalID_relationshipName(orders, source, s("orders"));
  begin(a);
  KSMutableDictionary* relationships = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
  relationships->setObject_forKey(OVNull::class_()->null(), s("orders"));
  relationships->setObject_forKey(orders, s("lines"));
  KSMutableDictionary* toMany = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  toMany->setObject_forKey(relationships, source);
  a->recordToManySnapshots(toMany);
  EXPECT_EQ(a->localSnapshotForSourceGlobalID_relationshipName(source, s("orders")), nil);
  EXPECT_EQ(a->localSnapshotForSourceGlobalID_relationshipName(source, s("lines")), orders);
  EXPECT_EQ(a->snapshotForSourceGlobalID_relationshipName(source, s("orders")), orders);
  end(a, End::Rollback);
}

// Pessimistic locking can be chosen only while the database holds no
// snapshot, whoever recorded it; a refusal leaves the strategy as it was.
TEST_F(ContextLayersTest, PessimisticStrategyOnlyBeforeSnapshots) {
  struct Case {
    const char* label;
    std::function<void(OVDatabaseContext* other)> prepare;
    bool accepted;
  };
  const Case cases[] = {
      {"fresh database", [](OVDatabaseContext*) {}, true},
      {"snapshot only in another context's open layer",
       [](OVDatabaseContext* other) {
         begin(other);
         other->recordSnapshot_forGlobalID(itemRow(1, "one"), gidOf("Item", 1));
       },
       true},
      {"snapshot committed by another context",
       [](OVDatabaseContext* other) {
         begin(other);
         other->recordSnapshot_forGlobalID(itemRow(1, "one"), gidOf("Item", 1));
         end(other, End::Commit);
       },
       false},
  };
  for (const Case& c : cases) {
    OVDatabase* fresh = newDatabase(shopModel());
    OVDatabaseContext* context = newContext(fresh);
    c.prepare(newContext(fresh));
    Raised raised = raisedBy([&] { context->setUpdateStrategy(OVDatabaseContext::kPessimisticLocking); });
    EXPECT_EQ(context->updateStrategy(), c.accepted ? 1u : 0u) << c.label;
    EXPECT_EQ(raised.name, c.accepted ? "" : "KSInvalidArgumentException") << c.label;
    if (!c.accepted) {
      EXPECT_NE(raised.reason.find(": Unable to change update strategy to 'Pessimistic' once objects have been fetched."),
                std::string::npos)
          << raised.reason;
    }
  }
}

std::vector<std::string>* capturedLines = nullptr;
// Keeps the context's boundary lines only: the adaptor context may log its
// own when another test left its debugging on.
void captureLine(const char* text, uint32_t length, BOOL) {
  std::string line(text, length);
  if (capturedLines && line.find(" *** <") != std::string::npos) capturedLines->push_back(line);
}

// With debugging on, each boundary logs one line telling the layer's depth
// and what it holds; with it off, nothing.
TEST_F(ContextLayersTest, DebuggingLinesReportTheLayer) {
  for (bool debugging : {false, true}) {
    std::vector<std::string> lines;
    capturedLines = &lines;
    _KSSetLogCStringFunction(captureLine);
    OVDatabaseContext::class_()->_setDebugEnabled(debugging);
    begin(a);
    a->recordSnapshot_forGlobalID(itemRow(1, "one"), gidOf("Item", 1));
    a->recordSnapshot_forGlobalID(itemRow(2, "two"), gidOf("Item", 2));
    a->forgetSnapshotForGlobalID(gidOf("Item", 3));
    begin(a);
    end(a, End::Rollback);
    end(a, End::Commit);
    OVDatabaseContext::class_()->_setDebugEnabled(NO);
    _KSSetLogCStringFunction(nullptr);
    capturedLines = nullptr;
    if (!debugging) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    const char* expected[][2] = {
        {"> Begin Transaction:", "layer 1: 0 snapshots, 0 to-many sources, 0 forgotten"},
        {"> Begin Transaction:", "layer 2: 0 snapshots, 0 to-many sources, 0 forgotten"},
        {"> Rollback Transaction:", "layer 2: 0 snapshots, 0 to-many sources, 0 forgotten"},
        {"> Commit Transaction:", "layer 1: 2 snapshots, 0 to-many sources, 1 forgotten"},
    };
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
      EXPECT_EQ(lines[i].rfind(" *** <OVDatabaseContext: 0x", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(expected[i][0]), std::string::npos) << lines[i];
      EXPECT_NE(lines[i].find(expected[i][1]), std::string::npos) << lines[i];
    }
  }
}

}  // namespace

// A context whose save phases only log their names, raising in the one named
// by failingPhase.
struct PhaseLoggingContext : OVDatabaseContext {
  KS_CLASS_FACE(PhaseLoggingContext)
};

namespace {

std::vector<std::string> phasesRun;
std::string failingPhase;
id coordinatorSeen = nil;

void phase(const char* name) {
  phasesRun.push_back(name);
  if (failingPhase == name) ks::raise(KSInternalInconsistencyException, "%s failed", name);
}
void prepare(PhaseLoggingContext*, SEL, id coordinator, OVEditingContext*) {
  coordinatorSeen = coordinator;
  phase("prepare");
}
void record(PhaseLoggingContext*, SEL) { phase("record"); }
void perform(PhaseLoggingContext*, SEL) { phase("perform"); }
void commit(PhaseLoggingContext*, SEL) { phase("commit"); }
void rollback(PhaseLoggingContext*, SEL) { phase("rollback"); }

}  // namespace

KS_CLASS_DEFINITION(PhaseLoggingContext, OVDatabaseContext);
KS_REGISTER_CLASS(PhaseLoggingContext,
                  {ks::method<prepare>("prepareForSaveWithCoordinator:editingContext:"),
                   ks::method<record>("recordChangesInEditingContext"), ks::method<perform>("performChanges"),
                   ks::method<commit>("commitChanges"), ks::method<rollback>("rollbackChanges")},
                  {});

namespace {

// Saving straight into a database context runs the phases without a
// coordinator and rolls back when any phase before the commit raises.
TEST_F(ContextLayersTest, SavingRunsThePhasesInOrder) {
  struct Case {
    const char* failAt;
    std::vector<std::string> phases;
  };
  const Case cases[] = {
      {"", {"prepare", "record", "perform", "commit"}},
      {"perform", {"prepare", "record", "perform", "rollback"}},
      {"record", {"prepare", "record", "rollback"}},
      {"prepare", {"prepare", "rollback"}},
  };
  PhaseLoggingContext* context = ks::as<PhaseLoggingContext>(
      PhaseLoggingContext::class_()->alloc()->initWithDatabase(database)->autorelease());
  for (const Case& c : cases) {
    phasesRun.clear();
    failingPhase = c.failAt;
    coordinatorSeen = context;
    Raised raised = raisedBy([&] { context->saveChangesInEditingContext(nil); });
    EXPECT_EQ(phasesRun, c.phases) << c.failAt;
    EXPECT_EQ(coordinatorSeen, nil) << c.failAt;
    EXPECT_EQ(raised.reason, *c.failAt ? std::string(c.failAt) + " failed" : "") << c.failAt;
  }
  failingPhase.clear();
}

}  // namespace

}  // namespace database_context_layers_test
