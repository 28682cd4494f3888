// Relationship changes as the rows of a save see them, over the test
// adaptor: foreign keys relayed and nullified on either side, join-table
// rows inserted and deleted, and a key propagated to a dependent row.
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalID.h"
#include "fetch_fixtures.h"
#include "save_fixtures.h"

namespace save_relaying_test {

namespace {

using fetchtest::s;

class SaveRelaying : public savetest::SaveTest {};

// A detail moved from master A (101) to master B (102): whichever sides of
// the pair the application changed, the removal pass nullifies the foreign
// key and the addition pass writes B's key, which the new row keeps.
TEST_F(SaveRelaying, DetailMovedBetweenMastersEndsWithTheNewKey) {
  struct Case {
    const char* name;
    bool toMany;  // A.details and B.details changed
    bool toOne;   // detail.master changed
  };
  const Case cases[] = {
      {"both sides", true, true},
      {"to-many sides only", true, false},
      {"to-one side only", false, true},
  };
  long long base = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base += 10;
    std::string a = std::to_string(base + 1), b = std::to_string(base + 2), d = std::to_string(base + 3);
    id masterA = fetched("Master", ("{id = " + a + "; name = A;}").c_str());
    id masterB = fetched("Master", ("{id = " + b + "; name = B;}").c_str());
    filled(masterA, "details", {("{id = " + d + "; masterId = " + a + "; name = d;}").c_str()});
    filled(masterB, "details", {});
    id detail = ec->objectForGlobalID(gidOf("Detail", base + 3));
    ASSERT_NE(detail, nullptr);
    if (c.toMany) {
      removeFrom(masterA, "details", detail);
      addTo(masterB, "details", detail);
    }
    if (c.toOne) set(detail, "master", masterB);
    prepareAndRecord();
    OVDatabaseOperation* op = operationFor(detail);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->databaseOperator(), OVDatabaseUpdateOperator);
    EXPECT_EQ(valueIn(op->newRow(), "masterId"), b);
    EXPECT_EQ(valueIn(op->dbSnapshot(), "masterId"), a);
    endSave();
    ec->revert();
  }
}

// A many-to-many member removed deletes its join row, one added inserts
// one; both operations have no object and are keyed by both keys.
TEST_F(SaveRelaying, ManyToManyMembersBecomeJoinRows) {
  id detail = fetched("Detail", "{id = 201; masterId = NULL; name = d;}");
  filled(detail, "tags", {"{id = 301; name = old;}"});
  id oldTag = ec->objectForGlobalID(gidOf("Tag", 301));
  id newTag = fetched("Tag", "{id = 302; name = new;}");
  removeFrom(detail, "tags", oldTag);
  addTo(detail, "tags", newTag);
  prepareAndRecord();

  struct Expected {
    long long tag;
    OVDatabaseOperator op;
  };
  for (Expected e : {Expected{301, OVDatabaseDeleteOperator}, Expected{302, OVDatabaseInsertOperator}}) {
    SCOPED_TRACE(e.tag);
    OVDatabaseOperation* join = dbc->databaseOperationForGlobalID(gidOf("DetailTag", 201, e.tag));
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->databaseOperator(), e.op);
    EXPECT_EQ(join->object(), nullptr);
    EXPECT_EQ(join->entity(), entity("DetailTag"));
    EXPECT_EQ(valueIn(join->newRow(), "detailId"), "201");
    EXPECT_EQ(valueIn(join->newRow(), "tagId"), std::to_string(e.tag));
    EXPECT_EQ(describe(join->dbSnapshot()), describe(join->newRow()));
  }
  // The detail and both tags, and the two join rows.
  EXPECT_EQ(operations().size(), 5u);
}

// A deleted object takes the join rows of its many-to-many relationships
// with it, as they were committed.
TEST_F(SaveRelaying, DeletedObjectDeletesItsJoinRows) {
  id detail = fetched("Detail", "{id = 201; masterId = NULL; name = d;}");
  filled(detail, "tags", {"{id = 301; name = a;}", "{id = 302; name = b;}"});
  ec->committedSnapshotForObject(detail);
  remove(detail);
  prepareAndRecord();
  EXPECT_EQ(operationFor(detail)->databaseOperator(), OVDatabaseDeleteOperator);
  for (long long tag : {301, 302}) {
    SCOPED_TRACE(tag);
    OVDatabaseOperation* join = dbc->databaseOperationForGlobalID(gidOf("DetailTag", 201, tag));
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->databaseOperator(), OVDatabaseDeleteOperator);
  }
}

// Relaying one relationship answers the values written: into the
// destination's row for a to-many (foreign key in the destination), into
// the source's row for a to-one; nothing for a missing destination.
// Nullifying writes nulls in the same places.
TEST_F(SaveRelaying, RelayAndNullifyWriteTheRowThatHoldsTheForeignKey) {
  id master = fetched("Master", "{id = 101; name = m;}");
  id detail = fetched("Detail", "{id = 201; masterId = NULL; name = d;}");
  prepare();
  struct Case {
    const char* name;
    const char* entity;
    const char* relationship;
    id source;
    id destination;
    const char* relayed;  // the values relay answers, "nil" for none
  };
  const Case cases[] = {
      {"to-many", "Master", "details", master, detail, "{masterId = 101; }"},
      {"to-one", "Detail", "master", detail, master, "{masterId = 101; }"},
      {"no destination", "Detail", "master", detail, nil, "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVRelationship* r = relationship(c.entity, c.relationship);
    KSMutableDictionary* row = dbc->databaseOperationForObject(detail)->newRow();
    row->setObject_forKey(s("before"), s("masterId"));
    KSMutableDictionary* relayed = dbc->relayAttributesInRelationship_sourceObject_destinationObject(r, c.source,
                                                                                                     c.destination);
    EXPECT_EQ(describe(relayed), c.relayed);
    EXPECT_EQ(valueIn(row, "masterId"), c.destination ? "101" : "before");
    dbc->nullifyAttributesInRelationship_sourceObject_destinationObject(r, c.source, c.destination);
    EXPECT_EQ(valueIn(row, "masterId"), c.destination ? "NULL" : "before");
  }
}

// The key of an inserted master reaches the profile it propagates to, so
// the profile's row is inserted with the same key.
TEST_F(SaveRelaying, PropagatedKeyReachesTheDependentRow) {
  id master = inserted("Master", "{name = m;}");
  id profile = inserted("Profile", "{note = n;}");
  set(master, "profile", profile);
  prepareAndRecord();
  OVDatabaseOperation* masterOp = operationFor(master);
  OVDatabaseOperation* profileOp = operationFor(profile);
  ASSERT_NE(masterOp, nullptr);
  ASSERT_NE(profileOp, nullptr);
  EXPECT_EQ(profileOp->databaseOperator(), OVDatabaseInsertOperator);
  EXPECT_NE(valueIn(masterOp->newRow(), "id"), "NULL");
  EXPECT_EQ(valueIn(profileOp->newRow(), "id"), valueIn(masterOp->newRow(), "id"));
}

}  // namespace

}  // namespace save_relaying_test
