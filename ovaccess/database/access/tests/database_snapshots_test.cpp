// Tests of the snapshot table: reference counting step by step (with the
// record read straight from the table after every step), the notifications
// of forgetting, to-many snapshots, records moving with a changed global ID,
// result caches and the counts they hold, a refused result cache giving its
// counts back, and counting switched off for the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "database_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStore.h"

namespace database_snapshots_test {

// A database whose own recording notes each pair, then records it.
struct RecordingDatabase : OVDatabase {
  KS_CLASS_FACE(RecordingDatabase)
};

namespace {

// What recordSnapshot:forGlobalID: of a class of the test's own heard.
std::vector<OVGlobalID*> recordingsHeard;

void heardRecording(OVDatabase*, SEL, KSDictionary*, OVGlobalID* gid) { recordingsHeard.push_back(gid); }

void recordAndNote(RecordingDatabase* self, SEL cmd, KSDictionary* snapshot, OVGlobalID* gid) {
  recordingsHeard.push_back(gid);
  ks::sendSuper<void>(&RecordingDatabase::_obrt_class, self, cmd, snapshot, gid);
}

}  // namespace

KS_CLASS_DEFINITION(RecordingDatabase, OVDatabase);
KS_REGISTER_CLASS(RecordingDatabase, {ks::method<recordAndNote>("recordSnapshot:forGlobalID:")}, {}, {});

namespace {

class DatabaseSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = KSAutoreleasePool::class_()->alloc()->init();
    db = newDatabase();
    changes = listen(OVObjectsChangedInStoreNotification, db);
  }
  void TearDown() override {
    stopListening(changes);
    KSRelease(pool);
  }
  KSAutoreleasePool* pool = nullptr;
  OVDatabase* db = nullptr;
  DBListener* changes = nullptr;
};

const char* kIncrementRefused = "is unable to increment snapshot count";
const char* kDecrementRefused = "is unable to decrement snapshot count";

// One step on the global ID of one case: R record a row, N record nil, T
// record a to-many snapshot, I increment, D decrement, d decrement while the
// lookup cache names another global ID (the record is found through the
// table), F forget (posting), f forget without notification. After it the record must read `state`, the
// step must have raised `refused` (or nothing) and `posted` notifications
// must have been heard in all.
struct Step {
  char op;
  const char* state;
  const char* refused;
  uint32_t posted;
};

struct CountCase {
  const char* label;
  std::vector<Step> steps;
};

TEST_F(DatabaseSnapshots, CountsForgettingAndNotificationsStepByStep) {
  const CountCase cases[] = {
      {"a new record starts at 0: a decrement is refused",
       {{'R', "S0", nullptr, 0}, {'D', "S0", kDecrementRefused, 0}}},
      {"increment, increment, forget, decrement, decrement",
       {{'R', "S0", nullptr, 0},
        {'I', "S1", nullptr, 0},
        {'I', "S2", nullptr, 0},
        {'F', "_2", nullptr, 1},
        {'D', "_1", nullptr, 1},
        {'D', "-", nullptr, 1}}},
      {"a decrement to 0 forgets silently", {{'R', "S0", nullptr, 0}, {'I', "S1", nullptr, 0}, {'D', "-", nullptr, 0}}},
      {"no snapshot, no increment",
       {{'I', "-", kIncrementRefused, 0}, {'N', "_0", nullptr, 0}, {'I', "_0", kIncrementRefused, 0}}},
      {"no record, no decrement", {{'D', "-", kDecrementRefused, 0}}},
      {"forgetting at 0 removes the record", {{'R', "S0", nullptr, 0}, {'F', "-", nullptr, 1}}},
      {"forgetting an unknown global ID still posts", {{'F', "-", nullptr, 1}}},
      {"a snapshot recorded again over a kept count",
       {{'R', "S0", nullptr, 0},
        {'I', "S1", nullptr, 0},
        {'f', "_1", nullptr, 0},
        {'R', "S1", nullptr, 0},
        {'D', "-", nullptr, 0}}},
      {"recording nil keeps the count",
       {{'R', "S0", nullptr, 0}, {'I', "S1", nullptr, 0}, {'N', "_1", nullptr, 0}, {'D', "-", nullptr, 0}}},
      {"a record kept for to-many snapshots goes when forgotten",
       {{'T', "_0+", nullptr, 0}, {'f', "-", nullptr, 0}}},
      {"forgetting drops the to-many snapshots of a counted record",
       {{'R', "S0", nullptr, 0}, {'T', "S0+", nullptr, 0}, {'I', "S1+", nullptr, 0}, {'f', "_1", nullptr, 0}}},
      {"decrements found through the table: one that stays, then the last",
       {{'R', "S0", nullptr, 0},
        {'I', "S1", nullptr, 0},
        {'I', "S2", nullptr, 0},
        {'d', "S1", nullptr, 0},
        {'d', "-", nullptr, 0}}},
      {"a decrement through the table at 0 or without a record is refused",
       {{'d', "-", kDecrementRefused, 0}, {'R', "S0", nullptr, 0}, {'d', "S0", kDecrementRefused, 0}}},
      {"the last decrement through the table of a record kept for its count",
       {{'R', "S0", nullptr, 0}, {'T', "S0+", nullptr, 0}, {'I', "S1+", nullptr, 0}, {'f', "_1", nullptr, 0},
        {'d', "-", nullptr, 0}}},
  };
  for (const CountCase& c : cases) {
    OVDatabase* database = newDatabase();
    DBListener* listener = listen(OVObjectsChangedInStoreNotification, database);
    // Steps act on one global ID and read through an equal one, so a
    // lookup cache that matched by equality instead of identity, or
    // outlived a removal, shows.
    OVGlobalID* key = gid(1);
    int n = 0;
    for (const Step& step : c.steps) {
      std::string where = std::string(c.label) + ", step " + std::to_string(++n) + " " + step.op;
      Raised raised = raisedBy([&] {
        switch (step.op) {
          case 'R': database->recordSnapshot_forGlobalID(row(1), key); break;
          case 'N': database->recordSnapshot_forGlobalID(nullptr, key); break;
          case 'T':
            database->recordSnapshot_forSourceGlobalID_relationshipName(KSArray::class_()->array(), key,
                                                                        ks::str<"items">());
            break;
          case 'I': database->incrementSnapshotCountForGlobalID(key); break;
          case 'D': database->decrementSnapshotCountForGlobalID(key); break;
          case 'd':
            database->snapshotForGlobalID(gid(2));
            database->decrementSnapshotCountForGlobalID(key);
            break;
          case 'F': database->forgetSnapshotForGlobalID(key); break;
          case 'f': database->_forgetSnapshotForGlobalID(key); break;
        }
      });
      EXPECT_EQ(recordState(database, gid(1)), step.state) << where;
      if (step.refused) {
        EXPECT_EQ(raised.name, "KSInternalInconsistencyException") << where;
        EXPECT_NE(raised.reason.find(step.refused), std::string::npos) << where << ": " << raised.reason;
      } else {
        EXPECT_EQ(raised.name, "") << where << ": " << raised.reason;
      }
      EXPECT_EQ(heardCount(listener), step.posted) << where;
      bool hasSnapshot = step.state[0] == 'S';
      EXPECT_EQ(database->snapshotForGlobalID(gid(1)) != nullptr, hasSnapshot) << where;
    }
    stopListening(listener);
  }
}

// Recording under a global ID equal to a recorded one, while the lookup
// cache names another record, replaces that record's snapshot and keeps
// its count: the table never holds two records of one row.
TEST_F(DatabaseSnapshots, RecordingUnderAnEqualGlobalIDReplacesTheSnapshot) {
  KSDictionary* second = row(2);
  KSDictionary* third = row(3);
  db->recordSnapshot_forGlobalID(row(1), gid(1));
  db->incrementSnapshotCountForGlobalID(gid(1));
  db->recordSnapshot_forGlobalID(second, gid(2));
  db->recordSnapshot_forGlobalID(third, gid(1));
  EXPECT_EQ(recordCount(db), 2u);
  EXPECT_EQ(db->snapshotForGlobalID(gid(1)), third);
  EXPECT_EQ(db->snapshotForGlobalID(gid(2)), second);
  EXPECT_EQ(recordState(db, gid(1)), "S1");
}

// Recordings of new global IDs between recordings of known ones, as a page
// fetching rows partly known makes them: the record made for a known one is
// kept for the next new one, which must own it alone, and every global ID
// keeps its own snapshot and count.
TEST_F(DatabaseSnapshots, NewRecordsBetweenKnownOnesKeepTheirOwnSnapshots) {
  const int keys[] = {1, 2, 1, 3, 2, 4, 1, 3, 5};
  for (int key : keys) db->recordSnapshot_forGlobalID(row(key * 10 + int(recordCount(db))), gid(key));
  db->incrementSnapshotCountForGlobalID(gid(3));
  EXPECT_EQ(recordCount(db), 5u);
  const struct {
    int key;
    int rowKey;  // of the last row recorded for key
    const char* state;
  } expected[] = {{1, 14, "S0"}, {2, 23, "S0"}, {3, 34, "S1"}, {4, 43, "S0"}, {5, 54, "S0"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.key);
    KSDictionary* snapshot = db->snapshotForGlobalID(gid(e.key));
    ASSERT_NE(snapshot, nil);
    EXPECT_TRUE(snapshot->isEqual(row(e.rowKey)));
    EXPECT_EQ(recordState(db, gid(e.key)), e.state);
  }
  db->forgetSnapshotForGlobalID(gid(4));
  EXPECT_EQ(db->snapshotForGlobalID(gid(4)), nil);
  EXPECT_TRUE(db->snapshotForGlobalID(gid(5))->isEqual(row(54)));
}

TEST_F(DatabaseSnapshots, RefusalsNameTheOperationTheDatabaseAndTheGlobalID) {
  OVGlobalID* key = gid(7);
  Raised inc = raisedBy([&] { db->incrementSnapshotCountForGlobalID(key); });
  std::string prefix = "incrementSnapshotCountForGlobalID:: OVDatabase 0x";
  EXPECT_EQ(inc.reason.substr(0, prefix.size()), prefix);
  EXPECT_NE(inc.reason.find(" -- is unable to increment snapshot count for object with global ID " + describe(key) +
                            " - no snapshot exists"),
            std::string::npos)
      << inc.reason;
  Raised dec = raisedBy([&] { db->decrementSnapshotCountForGlobalID(key); });
  EXPECT_NE(dec.reason.find(describe(key) + " - count is already 0 or this snapshot doesn't exist."), std::string::npos)
      << dec.reason;
}

TEST_F(DatabaseSnapshots, ForgettingPostsOneNotificationHoldingTheGlobalIDs) {
  OVGlobalID* a = gid(1);
  OVGlobalID* b = gid(2);
  db->recordSnapshot_forGlobalID(row(1), a);
  db->recordSnapshot_forGlobalID(row(2), b);

  db->forgetSnapshotsForGlobalIDs(KSArray::class_()->array());
  EXPECT_EQ(heardCount(changes), 0u) << "an empty forget posts nothing";
  EXPECT_EQ(recordCount(db), 2u);

  KSArray* both = KSArray::class_()->arrayWithObjects(a, b);
  db->forgetSnapshotsForGlobalIDs(both);
  ASSERT_EQ(heardCount(changes), 1u);
  EXPECT_EQ(changes->_lastObject, db);
  EXPECT_EQ(heardInfo(changes, 0)->objectForKey(OVInvalidatedKey), both) << "the argument array itself";
  EXPECT_EQ(recordCount(db), 0u);

  db->recordSnapshot_forGlobalID(row(1), a);
  db->forgetSnapshotForGlobalID(a);
  ASSERT_EQ(heardCount(changes), 2u);
  auto* one = ks::as<KSArray>(heardInfo(changes, 1)->objectForKey(OVInvalidatedKey));
  ASSERT_EQ(one->count(), 1u);
  EXPECT_EQ(one->objectAtIndex(0), a);

  // forgetAllSnapshots names every record, counted or not; the counted one stays.
  db->recordSnapshot_forGlobalID(row(1), a);
  db->recordSnapshot_forGlobalID(row(2), b);
  db->incrementSnapshotCountForGlobalID(b);
  db->forgetAllSnapshots();
  ASSERT_EQ(heardCount(changes), 3u);
  auto* all = ks::as<KSArray>(heardInfo(changes, 2)->objectForKey(OVInvalidatedKey));
  EXPECT_EQ(all->count(), 2u);
  EXPECT_TRUE(all->containsObject(a) && all->containsObject(b));
  EXPECT_EQ(recordState(db, a), "-");
  EXPECT_EQ(recordState(db, b), "_1");
}

TEST_F(DatabaseSnapshots, SnapshotsAnswersOnlyRecordsWithASnapshot) {
  db->recordSnapshots(KSDictionary::class_()->dictionaryWithObjectsAndKeys(row(1), gid(1), row(2), gid(2)));
  db->recordSnapshot_forGlobalID(nullptr, gid(3));
  KSDictionary* all = db->snapshots();
  EXPECT_EQ(all->count(), 2u);
  EXPECT_TRUE(ks::rootFace(all->objectForKey(gid(1)))->isEqual(row(1)));
  EXPECT_TRUE(ks::rootFace(all->objectForKey(gid(2)))->isEqual(row(2)));
  EXPECT_EQ(recordCount(db), 3u);
}

// A layer handed over whole records each pair as recordSnapshot:forGlobalID:
// would: a record already there (with its count and to-many snapshots)
// takes the new row, a new one starts at 0, and the lookup cache never names
// a record the table lost. A subclass or a category recording its own way
// hears every pair instead.
TEST_F(DatabaseSnapshots, AHandedOverLayerRecordsEachPairAsOneRecordingWould) {
  static obrt_method_list* category = ks::makeMethodList({ks::method<heardRecording>("recordSnapshot:forGlobalID:")});
  struct Case {
    const char* name;
    Class cls;
    bool addCategory;
    const char* state1;  // of gid(1), recorded with a count before the layer
    const char* state2;  // of gid(2), new in the layer
    uint32_t heard;      // pairs the class's own recording heard
  };
  const Case cases[] = {
      {"the database's own recording", OVDatabase::class_(), false, "S1+", "S0", 0},
      {"a subclass's recording, which goes on to the database's", RecordingDatabase::class_(), false, "S1+", "S0",
       3},
      {"a category's recording in place of the database's", OVDatabase::class_(), true, "S1+", "-", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVDatabase* database = ks::asClass<OVDatabase>(c.cls)->alloc()->initWithAdaptor(db->adaptor())->autorelease();
    database->recordSnapshot_forGlobalID(row(9), gid(1));
    database->incrementSnapshotCountForGlobalID(gid(1));
    database->recordSnapshot_forSourceGlobalID_relationshipName(KSArray::class_()->array(), gid(1),
                                                                  ks::str<"items">());
    recordingsHeard.clear();
    if (c.addCategory) class_addMethods(OVDatabase::class_(), category);
    database->recordSnapshots(
        KSDictionary::class_()->dictionaryWithObjectsAndKeys(row(1), gid(1), row(2), gid(2), row(3), gid(3)));
    if (c.addCategory) class_removeMethods(OVDatabase::class_(), category);
    EXPECT_EQ(recordingsHeard.size(), c.heard);
    EXPECT_EQ(recordState(database, gid(1)), c.state1);
    EXPECT_EQ(recordState(database, gid(2)), c.state2);
    if (c.addCategory) continue;
    // Read through the lookup cache, then straight after a removal.
    EXPECT_TRUE(database->snapshotForGlobalID(gid(1))->isEqual(row(1)));
    EXPECT_TRUE(database->snapshotForGlobalID(gid(3))->isEqual(row(3)));
    database->forgetSnapshotForGlobalID(gid(3));
    EXPECT_EQ(database->snapshotForGlobalID(gid(3)), nullptr);
    EXPECT_TRUE(database->snapshotForGlobalID(gid(2))->isEqual(row(2)));
    EXPECT_EQ(recordCount(database), 2u);
  }
}

TEST_F(DatabaseSnapshots, ToManySnapshotsReadBackAsRecorded) {
  KSArray* items = KSArray::class_()->arrayWithObjects(gid(10), gid(11));
  KSArray* others = KSArray::class_()->arrayWithObject(gid(12));
  id null = OVNull::class_()->null();
  db->recordSnapshot_forSourceGlobalID_relationshipName(items, gid(1), ks::str<"items">());
  db->recordSnapshot_forSourceGlobalID_relationshipName(null, gid(1), ks::str<"unread">());
  // The dictionary form merges into what the source already has.
  db->recordToManySnapshots(KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSDictionary::class_()->dictionaryWithObject_forKey(others, ks::str<"others">()), gid(1),
      KSDictionary::class_()->dictionaryWithObject_forKey(null, ks::str<"items">()), gid(2)));
  struct {
    int source;
    const char* relationship;
    KSArray* expected;
  } cases[] = {
      {1, "items", items},  {1, "others", others}, {1, "unread", nullptr},
      {1, "absent", nullptr}, {2, "items", nullptr}, {3, "items", nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(db->snapshotForSourceGlobalID_relationshipName(
                  gid(c.source), KSString::class_()->stringWithCString(c.relationship)),
              c.expected)
        << c.source << " " << c.relationship;
  EXPECT_EQ(recordState(db, gid(1)), "_0+");
  EXPECT_EQ(db->snapshotForGlobalID(gid(1)), nullptr);
}

TEST_F(DatabaseSnapshots, AChangedGlobalIDTakesTheRecordAlong) {
  OVGlobalID* old = gid(1);
  OVGlobalID* renamed = gid(100);
  KSArray* items = KSArray::class_()->arrayWithObject(gid(5));
  db->recordSnapshot_forGlobalID(row(1), old);
  db->recordSnapshot_forSourceGlobalID_relationshipName(items, old, ks::str<"items">());
  db->incrementSnapshotCountForGlobalID(old);
  db->recordSnapshot_forGlobalID(row(2), gid(2));
  EXPECT_NE(db->snapshotForGlobalID(old), nullptr);  // the lookup cache now names the old record

  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVGlobalIDChangedNotification, nil,
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(renamed, old, gid(50), gid(3)));

  EXPECT_EQ(db->snapshotForGlobalID(old), nullptr);
  EXPECT_EQ(recordState(db, old), "-");
  EXPECT_EQ(recordState(db, gid(100)), "S1+");
  EXPECT_TRUE(db->snapshotForGlobalID(gid(100))->isEqual(row(1)));
  EXPECT_EQ(db->snapshotForSourceGlobalID_relationshipName(gid(100), ks::str<"items">()), items);
  EXPECT_EQ(recordState(db, gid(50)), "-") << "an old global ID without a record makes none";
  EXPECT_EQ(recordState(db, gid(2)), "S0");
  db->decrementSnapshotCountForGlobalID(gid(100));
  EXPECT_EQ(recordState(db, gid(100)), "-");
  EXPECT_EQ(recordCount(db), 1u);
}

// Result caches hold one count per global ID for as long as they are cached.
TEST_F(DatabaseSnapshots, ResultCachesHoldOneCountEach) {
  for (int key = 1; key <= 3; key++) db->recordSnapshot_forGlobalID(row(key), gid(key));
  db->incrementSnapshotCountForGlobalID(gid(1));  // an object holds row 1 besides the caches
  KSArray* items = KSArray::class_()->arrayWithObjects(gid(1), gid(2));
  KSArray* more = KSArray::class_()->arrayWithObject(gid(3));
  EXPECT_EQ(db->resultCacheForEntityNamed(ks::str<"Item">()), nullptr);
  db->setResultCache_forEntityNamed(items, ks::str<"Item">());
  db->setResultCache_forEntityNamed(more, ks::str<"More">());
  EXPECT_EQ(db->resultCacheForEntityNamed(ks::str<"Item">()), items);
  EXPECT_EQ(recordState(db, gid(1)), "S2");
  EXPECT_EQ(recordState(db, gid(2)), "S1");

  db->invalidateResultCacheForEntityNamed(ks::str<"Item">());
  db->invalidateResultCacheForEntityNamed(ks::str<"Absent">());
  EXPECT_EQ(db->resultCacheForEntityNamed(ks::str<"Item">()), nullptr);
  EXPECT_EQ(recordState(db, gid(1)), "S1");
  EXPECT_EQ(recordState(db, gid(2)), "-") << "the cache was its last holder";
  EXPECT_EQ(recordState(db, gid(3)), "S1");

  db->invalidateResultCache();
  EXPECT_EQ(db->_entityCache, nullptr);
  EXPECT_EQ(db->resultCacheForEntityNamed(ks::str<"More">()), nullptr);
  EXPECT_EQ(recordState(db, gid(3)), "-");
  EXPECT_EQ(recordState(db, gid(1)), "S1");
  EXPECT_EQ(heardCount(changes), 0u);
}

// A cache meeting a global ID without a snapshot is refused; the counts it
// had raised for the global IDs after that one go back, so that the
// snapshots still go with their last object.
TEST_F(DatabaseSnapshots, ARefusedResultCacheGivesItsCountsBack) {
  db->recordSnapshot_forGlobalID(row(1), gid(1));
  db->recordSnapshot_forGlobalID(row(3), gid(3));
  db->recordSnapshot_forGlobalID(row(4), gid(4));
  db->incrementSnapshotCountForGlobalID(gid(1));  // objects hold rows 1 and 3; row 4 is held by nobody
  db->incrementSnapshotCountForGlobalID(gid(3));
  // Raised last to first: 4 and 3 are counted before 2 is refused.
  KSArray* gids = KSArray::class_()->arrayWithObjects(gid(1), gid(2), gid(3), gid(4));
  Raised raised = raisedBy([&] { db->setResultCache_forEntityNamed(gids, ks::str<"Item">()); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_NE(raised.reason.find(kIncrementRefused), std::string::npos) << raised.reason;
  EXPECT_EQ(db->resultCacheForEntityNamed(ks::str<"Item">()), nullptr);
  EXPECT_EQ(recordState(db, gid(1)), "S1");
  EXPECT_EQ(recordState(db, gid(3)), "S1");
  EXPECT_EQ(recordState(db, gid(4)), "S0") << "lowered back, not forgotten";
  EXPECT_EQ(recordState(db, gid(2)), "-");

  db->decrementSnapshotCountForGlobalID(gid(1));
  db->decrementSnapshotCountForGlobalID(gid(3));
  EXPECT_EQ(recordState(db, gid(1)), "-");
  EXPECT_EQ(recordState(db, gid(3)), "-");
  EXPECT_EQ(recordCount(db), 1u);
}

TEST_F(DatabaseSnapshots, ANilAdaptorIsRefused) {
  Raised raised = raisedBy([] { OVDatabase::class_()->alloc()->initWithAdaptor(nullptr); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "initWithAdaptor:: invalid nil value for adaptor\n");
}

// Freeing a database forgets every snapshot (announcing them) and frees the
// records still counted; the leak checker sees what is left.
TEST_F(DatabaseSnapshots, AFreedDatabaseForgetsAndFreesEveryRecord) {
  KSAutoreleasePool* inner = KSAutoreleasePool::class_()->alloc()->init();
  OVDatabase* doomed = newDatabase()->retain();
  DBListener* listener = listen(OVObjectsChangedInStoreNotification, doomed)->retain();
  doomed->recordSnapshot_forGlobalID(row(1), gid(1));
  doomed->recordSnapshot_forGlobalID(row(2), gid(2));
  doomed->incrementSnapshotCountForGlobalID(gid(2));
  doomed->recordSnapshot_forSourceGlobalID_relationshipName(KSArray::class_()->array(), gid(2), ks::str<"items">());
  doomed->setResultCache_forEntityNamed(KSArray::class_()->arrayWithObject(gid(1)), ks::str<"Item">());
  KSRelease(inner);
  KSRelease(doomed);
  uint32_t posted = heardCount(listener);
  KSArray* all = posted ? ks::as<KSArray>(heardInfo(listener, 0)->objectForKey(OVInvalidatedKey)) : nullptr;
  EXPECT_EQ(posted, 1u);
  EXPECT_EQ(all->count(), 2u);
  stopListening(listener);
  KSRelease(listener);
}

// Switching counting off lasts for the process, so it runs in a child.
TEST(DatabaseSnapshotsDeathTest, CountingSwitchedOffForTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        KSAutoreleasePool* pool = KSAutoreleasePool::class_()->alloc()->init();
        OVDatabase* db = newDatabase();
        OVDatabase::class_()->disableSnapshotRefCounting();
        // No snapshots and no counts: nothing is refused, the cache is kept.
        KSArray* gids = KSArray::class_()->arrayWithObjects(gid(1), gid(2));
        Raised cache = raisedBy([&] { db->setResultCache_forEntityNamed(gids, ks::str<"Item">()); });
        Raised dec = raisedBy([&] { db->decrementSnapshotCountForGlobalID(gid(1)); });
        db->recordSnapshot_forGlobalID(row(3), gid(3));
        db->incrementSnapshotCountForGlobalID(gid(3));
        db->decrementSnapshotCountForGlobalID(gid(3));
        bool ok = cache.name.empty() && dec.name.empty() && db->resultCacheForEntityNamed(ks::str<"Item">()) == gids &&
                  recordState(db, gid(3)) == "S0" && recordState(db, gid(1)) == "-";
        db->invalidateResultCache();
        KSRelease(pool);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace database_snapshots_test
