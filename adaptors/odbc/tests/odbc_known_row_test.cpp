// Rows a fetch knows by their keys. The channel reads a probe's key columns
// ahead of the others, asks the probe, and skips the rows it knows, counted
// but never made; the delegate that sees every row keeps seeing them. An
// editing context refetching its rows keeps its objects where the row would
// have changed nothing, and still takes the row where it would: a refresh,
// a fault to fill, a snapshot the database no longer holds, a row new to it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCChannel.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "odbc_item_saves.h"
#include "odbc_staff_model.h"
#include "odbc_test_databases.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVSortOrdering.h"

namespace odbc_known_row_test {

// An adaptor channel delegate that counts the rows it is shown.
struct KnownRowWatcher : KSObject {
  KS_CLASS_FACE(KnownRowWatcher)
  int rows;
};

// A channel making its rows with a fetchRowWithZone: of its own, counting them.
struct KnownRowOwnRowsChannel : ODBCChannel {
  KS_CLASS_FACE(KnownRowOwnRowsChannel)
};

namespace {

void didFetchRow(KnownRowWatcher* self, SEL, id, KSDictionary*) { self->rows++; }

int ownRowsMade = 0;

KSMutableDictionary* ownFetchRow(KnownRowOwnRowsChannel* self, SEL cmd, KSZone* zone) {
  KSMutableDictionary* row = ks::sendSuper<KSMutableDictionary*>(&KnownRowOwnRowsChannel::_obrt_class, self, cmd, zone);
  if (row) ownRowsMade++;
  return row;
}

}  // namespace

KS_CLASS_DEFINITION(KnownRowWatcher, KSObject);
KS_REGISTER_CLASS(KnownRowWatcher, {ks::method<didFetchRow>("adaptorChannel:didFetchRow:")}, {}, {});
KS_CLASS_DEFINITION(KnownRowOwnRowsChannel, ODBCChannel);
KS_REGISTER_CLASS(KnownRowOwnRowsChannel, {ks::method<ownFetchRow>("fetchRowWithZone:")});

namespace {

using odbctest::Source;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

std::string text(id value) { return ks::rootFace(value)->description()->UTF8String(); }

// Whether two arrays hold the very same objects in the same order.
bool sameObjects(KSArray* a, KSArray* b) {
  if (a->count() != b->count()) return false;
  for (uint32_t i = 0; i < a->count(); i++)
    if (a->objectAtIndex(i) != b->objectAtIndex(i)) return false;
  return true;
}

// Knows the employees whose numbers it holds, and notes every key it is asked about.
struct NumberProbe {
  OVKnownRowProbe probe{};
  std::set<int> known;
  std::vector<std::string> asked;

  static bool answer(OVKnownRowProbe* probe, const id* keys) {
    auto* self = static_cast<NumberProbe*>(probe->info);
    self->asked.push_back(text(keys[0]));
    return self->known.count(ks::as<KSNumber>(keys[0])->intValue()) != 0;
  }
};

class ODBCKnownRowChannelTest : public odbctest::StaffChannelTest {
 public:
  void SetUp() override {
    StaffChannelTest::SetUp();
    createTable("Employee");
    for (const char* values : {"(1, 'Ann')", "(2, 'Bob')", "(3, 'Cy')"})
      odbctest::execute(GetParam(), std::string(R"(INSERT INTO "EMPLOYEE" ("EMP_ID", "NAME") VALUES )") + values);
  }
};

// The rows the channel makes, each "number|name", with the probe asked;
// "skipped" for a row the probe knew.
TEST_P(ODBCKnownRowChannelTest, TheRowsAProbeKnowsAreSkippedAndCounted) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> attributes;
    uint32_t keyPlace;
    std::set<int> known;
    bool watched;  // a delegate sees every row
    bool ownRows;  // the channel's class makes its rows itself
    std::vector<std::string> made;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"none known", {"empID", "name"}, 0, {}, false, false, {"1|Ann", "2|Bob", "3|Cy"}, {"1", "2", "3"}},
      {"some known", {"empID", "name"}, 0, {1, 3}, false, false, {"skipped", "2|Bob", "skipped"}, {"1", "2", "3"}},
      // The key read from its own place, not the first column's.
      {"key after the name", {"name", "empID"}, 1, {2}, false, false, {"1|Ann", "skipped", "3|Cy"}, {"1", "2", "3"}},
      {"a delegate sees every row", {"empID", "name"}, 0, {1, 2, 3}, true, false, {"1|Ann", "2|Bob", "3|Cy"}, {}},
      {"a subclass's own rows", {"empID", "name"}, 0, {1, 2, 3}, false, true, {"1|Ann", "2|Bob", "3|Cy"}, {}},
  };
  OVEntity* emp = entity("Employee");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KnownRowWatcher* watcher = KnownRowWatcher::class_()->alloc()->init();
    watcher->rows = 0;
    if (c.watched) channel->setDelegate(watcher);
    Class plain = channel->isa;
    if (c.ownRows) channel->isa = KnownRowOwnRowsChannel::class_();
    ownRowsMade = 0;
    NumberProbe numbers;
    numbers.known = c.known;
    numbers.probe.keyPlaces[0] = c.keyPlace;
    numbers.probe.keyCount = 1;
    numbers.probe.known = NumberProbe::answer;
    numbers.probe.info = &numbers;
    channel->selectAttributes_fetchSpecification_lock_entity(
        odbctest::attributesNamed(emp, c.attributes),
        odbctest::fetchOf(emp, nullptr, {{"empID", "compareAscending:"}}), NO, emp);
    std::vector<std::string> made;
    for (;;) {
      KSDictionary* row = channel->fetchRowWithZone_knownRowProbe(nullptr, &numbers.probe);
      if (row) {
        made.push_back(text(row->objectForKey(S("empID"))) + "|" + text(row->objectForKey(S("name"))));
      } else if (numbers.probe.skipped) {
        made.push_back("skipped");
        EXPECT_TRUE(channel->isFetchInProgress()) << "a skipped row does not end the fetch";
      } else {
        break;
      }
      EXPECT_EQ(static_cast<size_t>(channel->_rowsProcessedCount), made.size());
    }
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(numbers.asked, c.asked);
    EXPECT_FALSE(channel->isFetchInProgress());
    EXPECT_EQ(watcher->rows, c.watched ? 3 : 0);
    EXPECT_EQ(ownRowsMade, c.ownRows ? 3 : 0);
    channel->isa = plain;
    channel->setDelegate(nil);
    KSRelease(watcher);
  }
}

// The channel hands a probe the number of each row's key: one the probe
// keeps past its call stays the value it was handed, and every one compares
// and hashes as a number made of the same value, across the sizes of
// integer a number is kept in.
TEST_P(ODBCKnownRowChannelTest, EachRowsKeyReachesTheProbeAsItsOwnNumber) {
  odbctest::execute(GetParam(), R"(INSERT INTO "EMPLOYEE" ("EMP_ID", "NAME") VALUES (70000, 'Di'))");
  struct Keeper {
    OVKnownRowProbe probe{};
    bool keeps = false;
    std::vector<id> kept;
    std::vector<std::string> asked, unlike;

    static bool answer(OVKnownRowProbe* probe, const id* keys) {
      auto* self = static_cast<Keeper*>(probe->info);
      KSObject* key = ks::rootFace(keys[0]);
      self->asked.push_back(text(keys[0]));
      KSNumber* made = KSNumber::class_()->numberWithInt(ks::as<KSNumber>(keys[0])->intValue());
      if (!key->isEqual(made) || !ks::rootFace(made)->isEqual(keys[0]) || key->hash() != ks::rootFace(made)->hash())
        self->unlike.push_back(text(keys[0]));
      if (self->keeps) self->kept.push_back(KSRetain(keys[0]));
      return true;
    }
  };
  const std::vector<std::string> all{"1", "2", "3", "70000"};
  OVEntity* emp = entity("Employee");
  for (bool keeps : {false, true}) {
    SCOPED_TRACE(keeps ? "kept past the call" : "read during the call");
    Keeper keeper;
    keeper.keeps = keeps;
    keeper.probe.keyPlaces[0] = 0;
    keeper.probe.keyCount = 1;
    keeper.probe.known = Keeper::answer;
    keeper.probe.info = &keeper;
    channel->selectAttributes_fetchSpecification_lock_entity(
        odbctest::attributesNamed(emp, {"empID", "name"}),
        odbctest::fetchOf(emp, nullptr, {{"empID", "compareAscending:"}}), NO, emp);
    int skipped = 0;
    while (!channel->fetchRowWithZone_knownRowProbe(nullptr, &keeper.probe) && keeper.probe.skipped) skipped++;
    EXPECT_EQ(skipped, 4);
    EXPECT_EQ(keeper.asked, all);
    EXPECT_EQ(keeper.unlike, std::vector<std::string>{});
    std::vector<std::string> kept;
    for (id key : keeper.kept) {
      kept.push_back(text(key));
      KSRelease(key);
    }
    EXPECT_EQ(kept, keeps ? all : std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCKnownRowChannelTest, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

class ODBCKnownRowRefetchTest : public odbctest::ItemSaveTest {
 protected:
  void SetUp() override {
    ItemSaveTest::SetUp();
    for (const char* values : {"(1, 'one', 10)", "(2, 'two', 20)", "(3, 'three', 30)"})
      odbctest::execute(GetParam(), std::string(R"(INSERT INTO "ITEM" ("ID", "NAME", "QUANTITY") VALUES )") + values);
    makeModel();
  }

  KSArray* fetch(OVEditingContext* ec, bool refreshing = false) {
    auto* byID = OVSortOrdering::class_()->sortOrderingWithKey_selector(S("id"), ks::sel<"compareAscending:">());
    OVFetchSpecification* spec = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
        S("Item"), nil, KSArray::class_()->arrayWithObject(byID));
    spec->setRefreshesRefetchedObjects(refreshing);
    return ec->objectsWithFetchSpecification(spec);
  }
};

// Each case changes something between two fetches of the same context and
// says what the second one must show of the three items.
TEST_P(ODBCKnownRowRefetchTest, ARefetchTakesTheRowWhereTheRowWouldChangeSomething) {
  struct Case {
    const char* name;
    bool refreshing;
    bool shared;  // another context holds the rows' snapshots too
    // Run between the fetches on the context, the first fetch's objects and the database.
    void (*between)(Source, OVEditingContext*, KSArray*, OVDatabase*);
    std::vector<std::string> names;      // the second fetch's objects', in key order
    std::vector<std::string> snapshots;  // the database's snapshots of them
  };
  auto renameOne = [](Source source, OVEditingContext*, KSArray*, OVDatabase*) {
    odbctest::execute(source, R"(UPDATE "ITEM" SET "NAME" = 'uno' WHERE "ID" = 1)");
  };
  auto refaultTwo = [](Source source, OVEditingContext* ec, KSArray* first, OVDatabase*) {
    id item = first->objectAtIndex(1);
    ec->refaultObject_withGlobalID_editingContext(item, ec->globalIDForObject(item), ec);
    odbctest::execute(source, R"(UPDATE "ITEM" SET "NAME" = 'dos' WHERE "ID" = 2)");
  };
  const Case cases[] = {
      {"nothing changed", false, false, [](Source, OVEditingContext*, KSArray*, OVDatabase*) {}, {"one", "two", "three"}, {"one", "two", "three"}},
      // The context keeps what it fetched: the row changes nothing.
      {"a row changed behind it", false, false, renameOne, {"one", "two", "three"}, {"one", "two", "three"}},
      {"a refreshing fetch after the change", true, false, renameOne, {"uno", "two", "three"}, {"uno", "two", "three"}},
      // Alone, the context let the snapshot go with the object.
      {"an object turned into a fault", false, false, refaultTwo, {"one", "dos", "three"}, {"one", "dos", "three"}},
      {"an object turned into a fault, its snapshot held", false, true, refaultTwo, {"one", "two", "three"},
       {"one", "two", "three"}},
      // Forgotten unannounced: the object stays as it was, the row becomes the snapshot.
      {"a snapshot the database let go",
       false,
       false,
       [](Source source, OVEditingContext* ec, KSArray* first, OVDatabase* database) {
         database->_forgetSnapshotForGlobalID(ec->globalIDForObject(first->objectAtIndex(2)));
         odbctest::execute(source, R"(UPDATE "ITEM" SET "NAME" = 'tres' WHERE "ID" = 3)");
       },
       {"one", "two", "three"},
       {"one", "two", "tres"}},
      {"a row new to the context",
       false,
       false,
       [](Source source, OVEditingContext*, KSArray*, OVDatabase*) {
         odbctest::execute(source, R"(INSERT INTO "ITEM" ("ID", "NAME", "QUANTITY") VALUES (4, 'four', 40))");
       },
       {"one", "two", "three", "four"},
       {"one", "two", "three", "four"}},
      // The rows after it come whole, and change nothing either.
      {"a row new to the context before the others",
       false,
       false,
       [](Source source, OVEditingContext*, KSArray*, OVDatabase*) {
         odbctest::execute(source, R"(INSERT INTO "ITEM" ("ID", "NAME", "QUANTITY") VALUES (0, 'zero', 0))");
         odbctest::execute(source, R"(UPDATE "ITEM" SET "NAME" = 'uno' WHERE "ID" = 1)");
       },
       {"zero", "one", "two", "three"},
       {"zero", "one", "two", "three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    odbctest::execute(GetParam(), R"(DELETE FROM "ITEM" WHERE "ID" > 3 OR "ID" < 1)");
    odbctest::execute(GetParam(), R"(UPDATE "ITEM" SET "NAME" = CASE "ID" WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'three' END)");
    OVObjectStoreCoordinator* own = newCoordinator();
    OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(own);
    OVDatabase* database =
        OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(model, ec)->database();
    OVEditingContext* other = OVEditingContext::class_()->alloc()->initWithParentObjectStore(own);
    if (c.shared) {
      ASSERT_EQ(fetch(other)->count(), 3u);
    }
    KSArray* first = KSRetain(fetch(ec));
    ASSERT_EQ(first->count(), 3u);
    c.between(GetParam(), ec, first, database);
    KSArray* second = fetch(ec, c.refreshing);
    std::vector<std::string> names, snapshots;
    for (uint32_t i = 0; i < second->count(); i++) {
      id item = second->objectAtIndex(i);
      EXPECT_FALSE(OVFault::class_()->isFault(item)) << "item " << i;
      names.push_back(text(ks::rootFace(item)->valueForKey(S("name"))));
      OVGlobalID* gid = ec->globalIDForObject(item);
      KSDictionary* snapshot = database->snapshotForGlobalID(gid);
      ASSERT_NE(snapshot, nullptr) << "item " << i;
      snapshots.push_back(text(snapshot->objectForKey(S("name"))));
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(snapshots, c.snapshots);
    // The first fetch's objects, in key order, after any new ones before them.
    uint32_t before = second->count() > 3 && names.front() == "zero" ? 1 : 0;
    for (uint32_t i = 0; i < 3 && before + i < second->count(); i++)
      EXPECT_EQ(second->objectAtIndex(before + i), first->objectAtIndex(i)) << "item " << i;
    KSRelease(first);
    KSRelease(ec);
    KSRelease(other);
    KSRelease(own);
  }
}

// Bins have their key after a code (attributes are fetched in name order),
// and codes that are other bins' keys: a key read from the place of an
// item's key would find the wrong bin.
class ODBCKnownRowEntitiesTest : public odbctest::ItemSaveTest {
 protected:
  void SetUp() override {
    ItemSaveTest::SetUp();
    const char* integer = GetParam() == Source::SQLite ? "integer" : "int4";
    std::string attribute = std::string("externalType = ") + integer + "; valueClassName = KSNumber; valueType = i;";
    std::string text =
        "{name = Items; adaptorName = ODBC; entities = ("
        "{name = Item; className = OVGenericRecord; externalName = ITEM; attributes = ("
        " {name = id; columnName = ID; " + attribute + "},"
        " {name = quantity; columnName = QUANTITY; " + attribute + "});"
        " primaryKeyAttributes = (id); classProperties = (quantity);},"
        "{name = Bin; className = OVGenericRecord; externalName = BIN; attributes = ("
        " {name = code; columnName = LABEL; " + attribute + "},"
        " {name = id; columnName = ID; " + attribute + "});"
        " primaryKeyAttributes = (id); classProperties = (code);});}";
    model = OVModel::class_()->alloc()->initWithPropertyList_owner(ks::as<KSDictionary>(S(text.c_str())->propertyList()), nil);
    model->setName(S("Items"));
    model->setConnectionDictionary(odbctest::connectionDictionary(GetParam()));
    group = OVModelGroup::class_()->new_();
    group->addModel(model);
    coordinator = OVObjectStoreCoordinator::class_()->new_();
    coordinator->setModelGroup(group);
    odbctest::execute(GetParam(), R"(CREATE TABLE "BIN" ("LABEL" INTEGER, "ID" INTEGER NOT NULL PRIMARY KEY))");
    for (const char* values : {"(1, 10)", "(2, 20)", "(3, 30)"})
      odbctest::execute(GetParam(), std::string(R"(INSERT INTO "ITEM" ("ID", "QUANTITY") VALUES )") + values);
    for (const char* values : {"(2, 1)", "(3, 2)", "(1, 3)"})
      odbctest::execute(GetParam(), std::string(R"(INSERT INTO "BIN" ("LABEL", "ID") VALUES )") + values);
  }

  // Each object's "entity key:value" for key, in key order.
  std::vector<std::string> fetch(OVEditingContext* ec, const char* entity, const char* key, KSArray** objects) {
    auto* byID = OVSortOrdering::class_()->sortOrderingWithKey_selector(S("id"), ks::sel<"compareAscending:">());
    *objects = ec->objectsWithFetchSpecification(OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
        S(entity), nil, KSArray::class_()->arrayWithObject(byID)));
    std::vector<std::string> shown;
    for (uint32_t i = 0; i < (*objects)->count(); i++)
      shown.push_back(std::string(entity) + " " + key + ":" +
                      text(ks::rootFace((*objects)->objectAtIndex(i))->valueForKey(S(key))));
    return shown;
  }
};

TEST_P(ODBCKnownRowEntitiesTest, EachEntitysRowsAreKnownByItsOwnKeyPlaces) {
  OVEditingContext* ec = newContext();
  const std::vector<std::string> items = {"Item quantity:10", "Item quantity:20", "Item quantity:30"};
  const std::vector<std::string> bins = {"Bin code:2", "Bin code:3", "Bin code:1"};
  KSArray* firstItems = nullptr;
  KSArray* firstBins = nullptr;
  KSArray* again = nullptr;
  EXPECT_EQ(fetch(ec, "Item", "quantity", &firstItems), items);
  KSRetain(firstItems);
  EXPECT_EQ(fetch(ec, "Bin", "code", &firstBins), bins);
  KSRetain(firstBins);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    EXPECT_EQ(fetch(ec, "Item", "quantity", &again), items);
    EXPECT_TRUE(sameObjects(again, firstItems));
    EXPECT_EQ(fetch(ec, "Bin", "code", &again), bins);
    EXPECT_TRUE(sameObjects(again, firstBins));
  }
  KSRelease(firstItems);
  KSRelease(firstBins);
  KSRelease(ec);
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCKnownRowEntitiesTest, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

INSTANTIATE_TEST_SUITE_P(Sources, ODBCKnownRowRefetchTest, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_known_row_test
