// The last phases of a save, run end to end through the editing context over
// the test adaptor: what is written in which transaction, what a commit
// announces and writes back into the objects, what the context's delegate
// may change, and what a failing batch, commit or rollback leaves behind.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fetch_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "save_fixtures.h"

namespace save_performing_test {

// Keeps every notification it is sent.
struct PerformTestListener : KSObject {
  KS_CLASS_FACE(PerformTestListener)
  KSMutableArray* _seen;  // retained: KSNotification
};

// Answers willOrderAdaptorOperations with the context's own ordering reversed.
struct PerformTestReversingDelegate : KSObject {
  KS_CLASS_FACE(PerformTestReversingDelegate)
};

// Answers willPerformAdaptorOperations with an empty array, keeping the
// adaptor channel it was handed.
struct PerformTestEmptyingDelegate : KSObject {
  KS_CLASS_FACE(PerformTestEmptyingDelegate)
  id _channel;  // not retained
};

namespace {

void listenerSaw(PerformTestListener* self, SEL, KSNotification* notification) { self->_seen->addObject(notification); }

void listenerDealloc(PerformTestListener* self, SEL _cmd) {
  KSRelease(self->_seen);
  ks::sendSuper<void>(&PerformTestListener::_obrt_class, self, _cmd);
}

KSArray* reversedOrdering(PerformTestReversingDelegate*, SEL, OVDatabaseContext* context, KSArray*) {
  KSArray* own = context->orderAdaptorOperations();
  KSMutableArray* reversed = KSMutableArray::class_()->arrayWithCapacity(own->count());
  for (uint32_t i = own->count(); i-- > 0;) reversed->addObject(own->objectAtIndex(i));
  return reversed;
}

KSArray* emptied(PerformTestEmptyingDelegate* self, SEL, OVDatabaseContext*, KSArray*, OVAdaptorChannel* channel) {
  self->_channel = channel;
  return KSArray::class_()->array();
}

// A replacement of OVDatabaseOperation's adaptorOperations, as a category
// would put it: a Master row answers none of those it made, any other row
// what the replaced method answers.
IMP ownAdaptorOperations = nullptr;
KSArray* masterRowsAnswerNone(OVDatabaseOperation* self, SEL cmd) {
  if (text(self->entity()->name()) == "Master") return nil;
  return reinterpret_cast<KSArray* (*)(OVDatabaseOperation*, SEL)>(ownAdaptorOperations)(self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(PerformTestListener, KSObject);
KS_REGISTER_CLASS(PerformTestListener,
                  {ks::method<listenerSaw>("saw:"), ks::method<listenerDealloc>("dealloc")}, {},
                  {ks::ivar<&PerformTestListener::_seen>("_seen")});
KS_CLASS_DEFINITION(PerformTestReversingDelegate, KSObject);
KS_REGISTER_CLASS(PerformTestReversingDelegate,
                  {ks::method<reversedOrdering>("databaseContext:willOrderAdaptorOperationsFromDatabaseOperations:")},
                  {}, {});
KS_CLASS_DEFINITION(PerformTestEmptyingDelegate, KSObject);
KS_REGISTER_CLASS(PerformTestEmptyingDelegate,
                  {ks::method<emptied>("databaseContext:willPerformAdaptorOperations:adaptorChannel:")}, {},
                  {ks::ivar<&PerformTestEmptyingDelegate::_channel>("_channel")});

namespace {

using fetchtest::s;
using Strings = std::vector<std::string>;

// Part and Piece keep their keys and Piece its foreign key as class
// properties, so a save's written keys show in the objects; they are null
// until the save gives them values. A Piece's row depends on its Part's.
const char* const kKeyedModel =
    "{name = Keyed; adaptorName = SaveTest; connectionDictionary = {database = keyed;}; entities = ("
    "{name = Part; className = OVGenericRecord; externalName = PART;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber; allowsNull = Y;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (id, name);"
    " relationships = ({name = pieces; destination = Piece; isToMany = Y;"
    "   joins = ({sourceAttribute = id; destinationAttribute = partId;});});},"
    "{name = Piece; className = OVGenericRecord; externalName = PIECE;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber; allowsNull = Y;},"
    "  {name = partId; columnName = PART_ID; valueClassName = KSNumber; allowsNull = Y;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (id, partId, name, part);"
    " relationships = ({name = part; destination = Part;"
    "   joins = ({sourceAttribute = partId; destinationAttribute = id;});});}"
    ");}";

class SavePerformingTest : public savetest::SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    listener = PerformTestListener::class_()->alloc()->init();
    listener->_seen = KSMutableArray::class_()->alloc()->init();
  }
  void TearDown() override {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(listener);
    listener->release();
    SaveTest::TearDown();
  }

  // The fixture's helpers work on the Keyed model and its context from now on.
  void useKeyedModel() {
    dbc = addModel(kKeyedModel);
    model = ks::as<OVModel>(dbc->database()->models()->lastObject());
  }
  // From now on the listener keeps the global-ID changes and the store
  // changes dbc posts (what its coordinator hears).
  void listen() {
    KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
    center->addObserver_selector_name_object(listener, ks::sel<"saw:">(), OVGlobalIDChangedNotification, nil);
    center->addObserver_selector_name_object(listener, ks::sel<"saw:">(), OVObjectsChangedInStoreNotification, dbc);
  }
  std::vector<KSNotification*> seen(KSString* name) {
    std::vector<KSNotification*> found;
    for (uint32_t i = 0, n = listener->_seen->count(); i < n; i++) {
      auto* notification = ks::as<KSNotification>(listener->_seen->objectAtIndex(i));
      if (notification->name()->isEqual(name)) found.push_back(notification);
    }
    return found;
  }
  // The one store change dbc posted, "updated", "inserted" and "deleted"
  // each as the descriptions of its global IDs.
  std::vector<Strings> storeChange() {
    std::vector<KSNotification*> posted = seen(OVObjectsChangedInStoreNotification);
    EXPECT_EQ(posted.size(), 1u);
    if (posted.size() != 1) return {};
    auto* info = ks::as<KSDictionary>(posted[0]->userInfo());
    std::vector<Strings> lists;
    for (KSString* key : {OVUpdatedKey, OVInsertedKey, OVDeletedKey}) {
      auto* gids = ks::as<KSArray>(info->objectForKey(key));
      Strings described;
      for (uint32_t i = 0, n = gids->count(); i < n; i++) described.push_back(describe(gids->objectAtIndex(i)));
      lists.push_back(described);
    }
    return lists;
  }

  // The writes and transaction requests since the log was last cleared, as
  // "selector entity" (the arguments after the entity left out).
  Strings writes() {
    static const std::set<std::string> kept = {
        "beginTransaction", "commitTransaction", "rollbackTransaction", "insertRow:forEntity:",
        "updateValues:inRowsDescribedByQualifier:entity:", "deleteRowsDescribedByQualifier:entity:"};
    Strings found;
    for (const std::string& entry : script().log) {
      if (!kept.count(entry.substr(0, entry.find(' ')))) continue;
      found.push_back(entry.substr(0, entry.find(' ', entry.find(' ') + 1)));
    }
    return found;
  }
  // The next request of selector fails.
  void failNext(const char* selector, KSString* name = nil, const char* reason = "scripted failure") {
    script().failAt(selector, script().calls[selector] + 1, name, reason);
  }
  void clearLog() { script().log.clear(); }

  Raised save() {
    return raisedBy([this] { ec->saveChanges(); });
  }
  KSDictionary* dbSnapshot(OVGlobalID* gid) { return dbc->database()->snapshotForGlobalID(gid); }
  uint32_t layers() { return dbc->_uniqueStack->count(); }

  PerformTestListener* listener = nullptr;  // owned
};

TEST_F(SavePerformingTest, SaveWithoutAdaptorOperationsOpensNoTransactionYetAnnouncesTheUpdates) {
  id master = fetched("Master", "{id = 101; name = a;}");
  KSDictionary* before = dbSnapshot(gidOf("Master", 101));
  set(master, "name", s("a"));
  clearLog();
  listen();

  EXPECT_EQ(save().reason, "");

  EXPECT_EQ(writes(), Strings{});
  EXPECT_EQ(dbSnapshot(gidOf("Master", 101)), before);
  EXPECT_TRUE(seen(OVGlobalIDChangedNotification).empty());
  EXPECT_EQ(storeChange(), (std::vector<Strings>{{describe(gidOf("Master", 101))}, {}, {}}));
}

TEST_F(SavePerformingTest, CommitWritesInOneTransactionAndAnnouncesEveryKindOnce) {
  id kept = fetched("Master", "{id = 101; name = a;}");
  id gone = fetched("Tag", "{id = 102; name = b;}");
  set(kept, "name", s("a2"));
  remove(gone);
  id added = inserted("Tag", "{name = c;}");
  ec->processRecentChanges();
  OVGlobalID* temporary = ec->globalIDForObject(added);
  ASSERT_TRUE(temporary->isTemporary());
  clearLog();
  listen();

  EXPECT_EQ(save().reason, "");

  EXPECT_EQ(writes(), (Strings{"beginTransaction", "insertRow:forEntity: Tag",
                               "updateValues:inRowsDescribedByQualifier:entity: Master",
                               "deleteRowsDescribedByQualifier:entity: Tag", "commitTransaction"}));
  std::vector<KSNotification*> changed = seen(OVGlobalIDChangedNotification);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]->object(), nil);
  auto* mapping = ks::as<KSDictionary>(changed[0]->userInfo());
  EXPECT_EQ(mapping->count(), 1u);
  EXPECT_EQ(describe(mapping->objectForKey(temporary)), describe(gidOf("Tag", 1)));
  EXPECT_EQ(storeChange(), (std::vector<Strings>{{describe(gidOf("Master", 101))},
                                                {describe(gidOf("Tag", 1))},
                                                {describe(gidOf("Tag", 102))}}));
  // The editing context and the database both moved to the permanent global ID.
  EXPECT_TRUE(ec->globalIDForObject(added)->isEqual(gidOf("Tag", 1)));
  EXPECT_EQ(valueIn(dbSnapshot(gidOf("Tag", 1)), "name"), "c");
  EXPECT_EQ(dbSnapshot(temporary), nil);
  EXPECT_EQ(valueIn(dbSnapshot(gidOf("Master", 101)), "name"), "a2");
  EXPECT_EQ(dbSnapshot(gidOf("Tag", 102)), nil);
  EXPECT_EQ(layers(), 0u);
  EXPECT_FALSE(dbc->_flags & OVDatabaseContext::kPreparingForSave);
}

TEST_F(SavePerformingTest, ChangedPrimaryKeyIsAnnouncedAsAGlobalIDChange) {
  useKeyedModel();
  id part = fetched("Part", "{id = 100; name = p;}");
  set(part, "id", KSNumber::class_()->numberWithInt(200));
  listen();

  EXPECT_EQ(save().reason, "");

  std::vector<KSNotification*> changed = seen(OVGlobalIDChangedNotification);
  ASSERT_EQ(changed.size(), 1u);
  auto* mapping = ks::as<KSDictionary>(changed[0]->userInfo());
  EXPECT_EQ(mapping->count(), 1u);
  EXPECT_EQ(describe(mapping->objectForKey(gidOf("Part", 100))), describe(gidOf("Part", 200)));
  EXPECT_TRUE(ec->globalIDForObject(part)->isEqual(gidOf("Part", 200)));
  EXPECT_EQ(valueIn(dbSnapshot(gidOf("Part", 200)), "id"), "200");
  EXPECT_EQ(dbSnapshot(gidOf("Part", 100)), nil);
}

TEST_F(SavePerformingTest, InsertedObjectHoldsItsWrittenKeysWithoutBeingChangedAgain) {
  useKeyedModel();
  id part = fetched("Part", "{id = 100; name = p;}");
  id piece = inserted("Piece", "{name = q;}");
  set(piece, "part", part);

  EXPECT_EQ(save().reason, "");

  EXPECT_EQ(valueOf(piece, "id"), "1");
  EXPECT_EQ(valueOf(piece, "partId"), "100");
  ec->processRecentChanges();
  EXPECT_FALSE(ec->hasChanges());
  EXPECT_EQ(ec->updatedObjects()->count(), 0u);
}

// The snapshot of an inserted Detail holds its key and foreign key, which
// are not its properties: only its properties go back into the object,
// which has nothing left to save.
TEST_F(SavePerformingTest, InsertedObjectGetsBackOnlyItsProperties) {
  id master = fetched("Master", "{id = 101; name = a;}");
  id detail = inserted("Detail", "{name = d;}");
  set(detail, "master", master);

  EXPECT_EQ(save().reason, "");

  KSDictionary* snapshot = dbSnapshot(ec->globalIDForObject(detail));
  ASSERT_NE(snapshot, nil);
  EXPECT_EQ(valueIn(snapshot, "masterId"), "101");
  EXPECT_EQ(valueOf(detail, "name"), "d");
  for (const char* key : {"id", "masterId"}) EXPECT_EQ(valueOf(detail, key), describe(nil)) << key;
  ec->processRecentChanges();
  EXPECT_FALSE(ec->hasChanges());
}

// A row wider than the rows a save assembles without the heap: the
// snapshot recorded and the values written back hold every column.
TEST_F(SavePerformingTest, AWideInsertedRowIsRecordedAndWrittenBackWhole) {
  constexpr int kColumns = 40;
  id row = insertedWide(kColumns);

  EXPECT_EQ(save().reason, "");

  EXPECT_EQ(valueOf(row, "id"), "1");
  KSDictionary* snapshot = dbSnapshot(ec->globalIDForObject(row));
  ASSERT_NE(snapshot, nil);
  EXPECT_EQ(snapshot->count(), uint32_t(kColumns + 1));
  EXPECT_EQ(valueIn(snapshot, "id"), "1");
  for (int i = 0; i < kColumns; i++) {
    std::string n = "c" + std::to_string(i), expected = "v" + std::to_string(i);
    EXPECT_EQ(valueIn(snapshot, n.c_str()), expected) << n;
    EXPECT_EQ(valueOf(row, n.c_str()), expected) << n;
  }
}

// A new row whose keys are other strings than the entity's names, equal
// to them, is recorded and written back as one keyed by the names.
TEST_F(SavePerformingTest, RowKeyedByEqualStringsIsRecordedAndWrittenBackWhole) {
  id master = inserted("Master", "{name = q;}");
  prepareAndRecord();
  OVDatabaseOperation* op = operationFor(master);
  KSDictionary* newRow = op->newRow();
  KSArray* keys = newRow->allKeys();
  KSMutableDictionary* rekeyed = KSMutableDictionary::class_()->dictionaryWithCapacity(keys->count());
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    id key = keys->objectAtIndex(i);
    KSString* copy = ks::format("%@", key);
    ASSERT_NE(ks::toId(copy), key);
    rekeyed->setObject_forKey(newRow->objectForKey(key), copy);
  }
  op->setNewRow(rekeyed);
  dbc->performChanges();
  dbc->commitChanges();

  KSDictionary* snapshot = dbSnapshot(ec->globalIDForObject(master));
  ASSERT_NE(snapshot, nil);
  EXPECT_EQ(valueIn(snapshot, "id"), "1");
  EXPECT_EQ(valueIn(snapshot, "name"), "q");
  EXPECT_EQ(valueOf(master, "name"), "q");
}

// The snapshot recorded holds the entity's snapshot keys whatever else the
// new row holds, the null object under a key the row lacks.
struct NewRowCase {
  const char* what;
  bool dropName, addOther;
};

class SnapshotOfNewRowTest : public SavePerformingTest, public ::testing::WithParamInterface<NewRowCase> {};

TEST_P(SnapshotOfNewRowTest, HoldsTheSnapshotKeysOnly) {
  const NewRowCase& c = GetParam();
  id master = inserted("Master", "{name = q;}");
  prepareAndRecord();
  OVDatabaseOperation* op = operationFor(master);
  KSMutableDictionary* row = op->newRow()->mutableCopy()->autorelease();
  if (c.dropName) row->removeObjectForKey(s("name"));
  if (c.addOther) row->setObject_forKey(s("x"), s("other"));
  op->setNewRow(row);
  dbc->performChanges();
  dbc->commitChanges();

  KSDictionary* snapshot = dbSnapshot(ec->globalIDForObject(master));
  ASSERT_NE(snapshot, nil);
  EXPECT_EQ(snapshot->count(), 2u);
  EXPECT_NE(snapshot->objectForKey(s("id")), nil);
  EXPECT_EQ(snapshot->objectForKey(s("other")), nil);
  if (c.dropName)
    EXPECT_EQ(snapshot->objectForKey(s("name")), OVNull::class_()->null());
  else
    EXPECT_EQ(valueIn(snapshot, "name"), "q");
}

INSTANTIATE_TEST_SUITE_P(NewRows, SnapshotOfNewRowTest,
                         ::testing::Values(NewRowCase{"LacksAKey", true, false},
                                           NewRowCase{"AKeySwappedForAnother", true, true},
                                           NewRowCase{"OneKeyMore", false, true}),
                         [](const ::testing::TestParamInfo<NewRowCase>& info) { return info.param.what; });

// A known-key new row is recorded with its entries, each value copied as
// a dictionary's copy copies it, so a mutable value is not shared with the
// snapshot; on a key set lacking a snapshot key, the entry kept outside
// the set is recorded too.
struct KnownKeyRowCase {
  const char* what;
  bool ownKeySet;  // else a set of id and another key, the name outside it
};

class KnownKeyNewRowTest : public SavePerformingTest, public ::testing::WithParamInterface<KnownKeyRowCase> {};

TEST_P(KnownKeyNewRowTest, IsRecordedWithItsValuesCopied) {
  id master = inserted("Master", "{name = q;}");
  prepareAndRecord();
  OVDatabaseOperation* op = operationFor(master);
  KSMutableDictionary* row = op->newRow();
  if (!GetParam().ownKeySet) {
    id names[] = {s("id"), s("other")};
    auto* set = _OVMutableKnownKeyDictionary::class_()
                    ->initializerFromKeyArray(KSArray::class_()->arrayWithObjects_count(names, 2))
                    ->autorelease();
    KSMutableDictionary* known = _OVMutableKnownKeyDictionary::class_()->newWithInitializer(set)->autorelease();
    known->setObject_forKey(row->objectForKey(s("id")), s("id"));
    op->setNewRow(known);
    row = known;
  }
  // What the test is about: a row of the known-key class.
  ASSERT_EQ(row->isa, _OVMKKDClass);
  KSMutableString* name = KSMutableString::class_()->stringWithString(s("q"));
  row->setObject_forKey(name, s("name"));
  dbc->performChanges();
  dbc->commitChanges();

  KSDictionary* snapshot = dbSnapshot(ec->globalIDForObject(master));
  ASSERT_NE(snapshot, nil);
  EXPECT_EQ(snapshot->count(), 2u);
  EXPECT_EQ(valueIn(snapshot, "id"), "1");
  EXPECT_EQ(valueIn(snapshot, "name"), "q");
  EXPECT_NE(snapshot->objectForKey(s("name")), ks::toId(name));
}

INSTANTIATE_TEST_SUITE_P(KnownKeyRows, KnownKeyNewRowTest,
                         ::testing::Values(KnownKeyRowCase{"OnItsOwnKeySet", true},
                                           KnownKeyRowCase{"OnAKeySetLackingName", false}),
                         [](const ::testing::TestParamInfo<KnownKeyRowCase>& info) { return info.param.what; });

// The to-many snapshot a save records goes to the database with the commit.
TEST_F(SavePerformingTest, CommittedToManySnapshotReplacesTheFetchedOne) {
  id master = fetched("Master", "{id = 101; name = a;}");
  KSArray* details = filled(master, "details", {"{id = 201; masterId = 101; name = x;}",
                                                 "{id = 202; masterId = 101; name = y;}"});
  removeFrom(master, "details", details->objectAtIndex(1));

  EXPECT_EQ(save().reason, "");

  EXPECT_EQ(writes(), (Strings{"beginTransaction", "updateValues:inRowsDescribedByQualifier:entity: Detail",
                               "commitTransaction"}));
  EXPECT_EQ(describe(dbc->database()->snapshotForSourceGlobalID_relationshipName(gidOf("Master", 101), s("details"))),
            describe(KSArray::class_()->arrayWithObject(gidOf("Detail", 201))));
}

// A failed batch leaves performChanges with the save's state in the
// exception; every store rolls back and the objects keep their changes.
TEST_F(SavePerformingTest, FailedBatchRaisesWithTheSaveStateAndRollsBack) {
  struct Case {
    const char* failing;  // the request that fails
    KSString* name;       // the exception it raises
    bool namesFailedOperation;
    const char* lastRequest;
  };
  KSString* foreign = s("PerformTestForeignException");
  const Case cases[] = {
      // The channel catches its own failure and names the adaptor operation.
      {"updateValues:inRowsDescribedByQualifier:entity:", OVGeneralAdaptorException, true, "rollbackTransaction"},
      // Any other exception passes the channel as it is.
      {"updateValues:inRowsDescribedByQualifier:entity:", foreign, false, "rollbackTransaction"},
      // No transaction began, so there is none to roll back.
      {"beginTransaction", OVGeneralAdaptorException, false, "beginTransaction"},
  };
  long long key = 101;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + " " + text(c.name));
    OVGlobalID* gid = gidOf("Master", key);
    id master = fetched("Master", ("{id = " + std::to_string(key++) + "; name = a;}").c_str());
    KSDictionary* before = dbSnapshot(gid);
    set(master, "name", s("a2"));
    failNext(c.failing, c.name);
    clearLog();

    Raised raised = save();

    EXPECT_EQ(raised.name, text(c.name));
    EXPECT_EQ(raised.reason, "scripted failure");
    auto* info = ks::as<KSDictionary>(raised.userInfo);
    ASSERT_NE(info, nil);
    auto* state = ks::as<KSDictionary>(info->objectForKey(OVDatabaseContextKey));
    ASSERT_NE(state, nil);
    EXPECT_EQ(state->objectForKey(s("databaseContext")), dbc);
    EXPECT_EQ(state->objectForKey(s("coordinator")), coordinator);
    EXPECT_EQ(state->objectForKey(s("editingContext")), ec);
    auto* operations = ks::as<KSArray>(info->objectForKey(OVDatabaseOperationsKey));
    ASSERT_EQ(operations->count(), 1u);
    auto* operation = ks::as<OVDatabaseOperation>(operations->objectAtIndex(0));
    EXPECT_TRUE(operation->globalID()->isEqual(gid));
    EXPECT_TRUE(ks::rootFace(state->objectForKey(s("databaseOperations")))->isEqual(operations));
    EXPECT_EQ(info->objectForKey(OVFailedDatabaseOperationKey), c.namesFailedOperation ? operation : nil);

    EXPECT_EQ(writes().back(), c.lastRequest);
    EXPECT_EQ(layers(), 0u);
    EXPECT_EQ(dbSnapshot(gid), before);
    EXPECT_EQ(valueOf(master, "name"), "a2");
    EXPECT_TRUE(ec->hasChanges());

    // The save state is gone: the same changes save now.
    clearLog();
    EXPECT_EQ(save().reason, "");
    EXPECT_EQ(writes(), (Strings{"beginTransaction", "updateValues:inRowsDescribedByQualifier:entity: Master",
                                 "commitTransaction"}));
    EXPECT_EQ(valueIn(dbSnapshot(gid), "name"), "a2");
  }
}

// A commit that fails rolls back before it raises its own exception, even
// when that rollback fails too.
TEST_F(SavePerformingTest, FailedCommitRollsBackThenRaisesTheCommitsFailure) {
  long long key = 101;
  for (bool rollbackFails : {false, true}) {
    SCOPED_TRACE(rollbackFails ? "rollback fails" : "rollback succeeds");
    OVGlobalID* gid = gidOf("Master", key);
    id master = fetched("Master", ("{id = " + std::to_string(key++) + "; name = a;}").c_str());
    KSDictionary* before = dbSnapshot(gid);
    set(master, "name", s("a2"));
    failNext("commitTransaction", nil, "commit refused");
    if (rollbackFails) failNext("rollbackTransaction", nil, "rollback refused");
    clearLog();
    listen();

    EXPECT_EQ(save().reason, "commit refused");

    EXPECT_EQ(writes(), (Strings{"beginTransaction", "updateValues:inRowsDescribedByQualifier:entity: Master",
                                 "commitTransaction", "rollbackTransaction"}));
    EXPECT_FALSE(dbc->_flags & OVDatabaseContext::kPreparingForSave);
    EXPECT_EQ(dbSnapshot(gid), before);
    EXPECT_TRUE(seen(OVObjectsChangedInStoreNotification).empty());
    EXPECT_EQ(valueOf(master, "name"), "a2");
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(listener);
    // A refused rollback leaves the test adaptor's transaction, and so the
    // layer, open.
    if (rollbackFails) continue;
    EXPECT_EQ(layers(), 0u);
    clearLog();
    EXPECT_EQ(save().reason, "");
    EXPECT_EQ(writes().back(), "commitTransaction");
  }
}

TEST_F(SavePerformingTest, RollbackCleansUpBeforeRaisingItsFailure) {
  id master = fetched("Master", "{id = 101; name = a;}");
  set(master, "name", s("a2"));
  prepareAndRecord();
  dbc->beginTransaction();
  failNext("rollbackTransaction", nil, "rollback refused");

  EXPECT_EQ(raisedBy([this] { dbc->rollbackChanges(); }).reason, "rollback refused");

  EXPECT_FALSE(dbc->_flags & OVDatabaseContext::kPreparingForSave);
  EXPECT_EQ(dbc->_dbOperationsByGlobalID, nullptr);
  EXPECT_EQ(dbc->coordinator(), nil);
}

// Kept as designed: a delegate that empties the list writes nothing, yet the
// context records the snapshots of the rows it would have written.
TEST_F(SavePerformingTest, DelegateEmptyingThePerformListWritesNothingButSnapshotsAreRecorded) {
  PerformTestEmptyingDelegate* delegate = PerformTestEmptyingDelegate::class_()->alloc()->init()->autorelease();
  dbc->setDelegate(delegate);
  id master = fetched("Master", "{id = 101; name = a;}");
  set(master, "name", s("a2"));
  clearLog();

  EXPECT_EQ(save().reason, "");

  EXPECT_EQ(writes(), (Strings{"beginTransaction", "commitTransaction"}));
  EXPECT_EQ(valueIn(dbSnapshot(gidOf("Master", 101)), "name"), "a2");
  KSArray* channels = dbc->registeredChannels();
  ASSERT_EQ(channels->count(), 1u);
  EXPECT_EQ(delegate->_channel, ks::as<OVDatabaseChannel>(channels->objectAtIndex(0))->adaptorChannel());
  dbc->setDelegate(nil);
}

// The adaptor operations ordered, performed and recorded are those each
// database operation answers, when a category replaces the answer too.
TEST_F(SavePerformingTest, OperationsAnsweringTheirAdaptorOperationsDecideWhatIsWritten) {
  // Made once: the runtime keeps pointing at a list it was given.
  static obrt_method_list* category = ks::makeMethodList({ks::method<masterRowsAnswerNone>("adaptorOperations")});
  Class operations = OVDatabaseOperation::class_();
  ownAdaptorOperations = class_lookupMethod(operations, ks::sel<"adaptorOperations">());
  struct Case {
    const char* name;
    bool replaced;
    Strings writes;
    const char* masterName;  // in the Master's snapshot after the save
  } cases[] = {
      {"OVDatabaseOperation's own answer",
       false,
       {"beginTransaction", "insertRow:forEntity: Tag", "updateValues:inRowsDescribedByQualifier:entity: Master",
        "commitTransaction"},
       "a2"},
      {"a Master row answering none", true, {"beginTransaction", "insertRow:forEntity: Tag", "commitTransaction"}, "a2"},
  };
  id master = fetched("Master", "{id = 101; name = a;}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set(master, "name", s(c.replaced ? "a3" : "a2"));
    id added = inserted("Tag", "{name = c;}");
    clearLog();
    if (c.replaced) class_addMethods(operations, category);
    Raised raised = save();
    if (c.replaced) class_removeMethods(operations, category);

    EXPECT_EQ(raised.reason, "");
    EXPECT_EQ(writes(), c.writes);
    EXPECT_EQ(valueIn(dbSnapshot(gidOf("Master", 101)), "name"), c.masterName);
    EXPECT_EQ(valueIn(dbSnapshot(ec->globalIDForObject(added)), "name"), "c");
  }
}

// New rows are written, given their keys and announced in the order their
// objects were inserted: over two events, and with an object deleted and
// then inserted again, which counts from its new insertion.
TEST_F(SavePerformingTest, NewRowsFollowTheOrderOfInsertion) {
  std::vector<id> tags;
  for (const char* values : {"{name = t1;}", "{name = t2;}", "{name = t3;}", "{name = t4;}"})
    tags.push_back(inserted("Tag", values));
  ec->processRecentChanges();
  for (const char* values : {"{name = t5;}", "{name = t6;}", "{name = t7;}", "{name = t8;}"})
    tags.push_back(inserted("Tag", values));
  remove(tags[2]);
  ec->processRecentChanges();
  ec->insertObject(tags[2]);
  clearLog();

  EXPECT_EQ(save().reason, "");

  Strings rows;
  const std::string insert = "insertRow:forEntity: Tag ";
  for (const std::string& entry : script().log)
    if (entry.rfind(insert, 0) == 0) rows.push_back(entry.substr(insert.size()));
  EXPECT_EQ(rows, (Strings{"{id = 1; name = t1}", "{id = 2; name = t2}", "{id = 3; name = t4}",
                           "{id = 4; name = t5}", "{id = 5; name = t6}", "{id = 6; name = t7}",
                           "{id = 7; name = t8}", "{id = 8; name = t3}"}));
  // Each object now goes by the key of the row written for it.
  const long long keys[] = {1, 2, 8, 3, 4, 5, 6, 7};
  for (size_t i = 0; i < tags.size(); i++)
    EXPECT_EQ(describe(ec->globalIDForObject(tags[i])), describe(gidOf("Tag", keys[i]))) << valueOf(tags[i], "name");
}

TEST_F(SavePerformingTest, DelegateOrderingIsTheOnePerformed) {
  useKeyedModel();
  id part = inserted("Part", "{name = p;}");
  id piece = inserted("Piece", "{name = q;}");
  set(piece, "part", part);
  // The context's own order puts a Part before the Piece that refers to it;
  // the delegate turns it round.
  PerformTestReversingDelegate* delegate = PerformTestReversingDelegate::class_()->alloc()->init()->autorelease();
  dbc->setDelegate(delegate);
  clearLog();

  EXPECT_EQ(save().reason, "");

  EXPECT_EQ(writes(), (Strings{"beginTransaction", "insertRow:forEntity: Piece", "insertRow:forEntity: Part",
                               "commitTransaction"}));
  dbc->setDelegate(nil);
}

}  // namespace

}  // namespace save_performing_test
