// Tests of the qualifiers that select a relationship's destination rows:
// one equality per join whose snapshot value is present, taken through the
// key map for to-one paths and through the inverse path for flattened
// to-many ones, the auxiliary qualifier added on top, and the destination's
// primary key read from a source snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "relationship_fixtures.h"

namespace relationship_keymap_test {

using namespace reltest;

namespace {

KSDictionary* dict(const char* textForm) { return ks::as<KSDictionary>(S(textForm)->propertyList()); }

// "key = value" for each equality, in order; "nil" for no qualifier.
std::vector<std::string> equalities(OVQualifier* q) {
  if (!q) return {"nil"};
  std::vector<std::string> out;
  auto one = [&](id part) {
    if (!ks::rootFace(part)->isKindOfClass(OVKeyValueQualifier::class_())) {
      out.push_back("other: " + describe(part));
      return;
    }
    OVKeyValueQualifier* kv = ks::as<OVKeyValueQualifier>(part);
    std::string op = kv->selector() == ks::sel<"isEqualTo:">() ? " = " : " ? ";
    out.push_back(text(kv->key()) + op + describe(kv->value()));
  };
  if (ks::rootFace(q)->isKindOfClass(OVAndQualifier::class_())) {
    KSArray* parts = ks::as<OVAndQualifier>(q)->qualifiers();
    for (uint32_t i = 0; i < parts->count(); ++i) one(parts->objectAtIndex(i));
  } else {
    one(q);
  }
  return out;
}

}  // namespace

struct RelationshipKeyMapTest : ::testing::Test {
  ks::AutoreleasePool pool;
};

TEST_F(RelationshipKeyMapTest, OneEqualityPerJoinWhoseValueTheSnapshotHolds) {
  OVModel* model = modelFrom(twoEntities(false));
  OVRelationship* a = relationship(model, "X", "A");
  a->addJoin(join(attribute(model, "X", "id"), attribute(model, "Y", "yid")));
  // A single step's key map lists the joins from the last to the first.
  a->_setSourceToDestinationKeyMap(dict("{sourceKeys = (id, a); destinationKeys = (yid, b);}"));
  struct Case {
    const char* snapshot;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"{a = 1; id = 2;}", {"b = 1", "yid = 2"}},
      {"{a = 1;}", {"b = 1"}},
      {"{id = 2; other = 3;}", {"yid = 2"}},
      {"{other = 3;}", {"nil"}},
      {"{}", {"nil"}},
  };
  for (const Case& c : cases) {
    KSDictionary* snapshot = dict(c.snapshot);
    EXPECT_EQ(equalities(a->qualifierForDBSnapshot(snapshot)), c.expected) << c.snapshot;
    EXPECT_EQ(equalities(a->qualifierOmittingAuxiliaryQualifierWithSourceRow(snapshot)), c.expected) << c.snapshot;
    EXPECT_EQ(equalities(a->qualifierWithSourceRow(snapshot)), c.expected) << c.snapshot;
  }
  // A single present value gives the key-value qualifier itself.
  EXPECT_TRUE(ks::rootFace(a->qualifierForDBSnapshot(dict("{a = 1;}")))->isKindOfClass(OVKeyValueQualifier::class_()));
  EXPECT_EQ(describe(a->primaryKeyForTargetRowFromSourceDBSnapshot(dict("{a = 1; id = 2; other = 3;}"))),
            describe(dict("{b = 1; yid = 2;}")));
  EXPECT_EQ(describe(a->primaryKeyForTargetRowFromSourceDBSnapshot(dict("{a = 1;}"))), describe(dict("{b = 1;}")));
}

TEST_F(RelationshipKeyMapTest, TheAuxiliaryQualifierIsAddedToTheJoins) {
  OVModel* model = modelFrom(twoEntities(false));
  OVRelationship* a = relationship(model, "X", "A");
  a->_setSourceToDestinationKeyMap(dict("{sourceKeys = (a); destinationKeys = (b);}"));
  OVQualifier* auxiliary = OVQualifier::class_()->qualifierWithQualifierFormat(S("yid > 10"));
  a->setAuxiliaryQualifier(auxiliary);
  OVQualifier* q = a->qualifierWithSourceRow(dict("{a = 1;}"));
  ASSERT_TRUE(ks::rootFace(q)->isKindOfClass(OVAndQualifier::class_()));
  KSArray* parts = ks::as<OVAndQualifier>(q)->qualifiers();
  ASSERT_EQ(parts->count(), 2u);
  EXPECT_EQ(equalities(ks::as<OVQualifier>(parts->objectAtIndex(0))), (std::vector<std::string>{"b = 1"}));
  EXPECT_EQ(describe(parts->objectAtIndex(1)), describe(auxiliary));
  EXPECT_EQ(equalities(a->qualifierOmittingAuxiliaryQualifierWithSourceRow(dict("{a = 1;}"))),
            (std::vector<std::string>{"b = 1"}));
  // Without join values only the auxiliary qualifier restricts.
  EXPECT_EQ(describe(a->qualifierWithSourceRow(dict("{}"))), describe(auxiliary));
}

TEST_F(RelationshipKeyMapTest, FlattenedRelationshipsQualifyThroughTheirPaths) {
  OVModel* model = modelFrom(
      "{name = M; entities = ("
      "{name = P; attributes = ({name = pid;}); primaryKeyAttributes = (pid);"
      " relationships = ("
      "  {name = toLinks; destination = L; isToMany = Y; joins = ({sourceAttribute = pid; destinationAttribute = pid;});},"
      "  {name = projects; definition = toLinks.toProject;});},"
      "{name = L; attributes = ({name = pid;}, {name = jid;}); primaryKeyAttributes = (pid, jid);"
      " relationships = ("
      "  {name = toPerson; destination = P; joins = ({sourceAttribute = pid; destinationAttribute = pid;});},"
      "  {name = toProject; destination = J; joins = ({sourceAttribute = jid; destinationAttribute = jid;});},"
      "  {name = boss; definition = toProject.toBoss;});},"
      "{name = J; attributes = ({name = jid;}, {name = bossID;}); primaryKeyAttributes = (jid);"
      " relationships = ("
      "  {name = toLinks; destination = L; isToMany = Y; joins = ({sourceAttribute = jid; destinationAttribute = jid;});},"
      "  {name = toBoss; destination = P; joins = ({sourceAttribute = bossID; destinationAttribute = pid;});});});}");
  // To-many: the first step's joins, keyed along the inverse path.
  OVRelationship* projects = relationship(model, "P", "projects");
  EXPECT_EQ(equalities(projects->qualifierForDBSnapshot(dict("{pid = 5;}"))),
            (std::vector<std::string>{"toLinks.toPerson.pid = 5"}));
  EXPECT_EQ(equalities(projects->qualifierForDBSnapshot(dict("{}"))), (std::vector<std::string>{"nil"}));
  // To-one: the last step's joins, the value found through the key map.
  OVRelationship* boss = relationship(model, "L", "boss");
  boss->_setSourceToDestinationKeyMap(dict("{sourceKeys = (NeededByOVF0); destinationKeys = (pid);}"));
  EXPECT_EQ(equalities(boss->qualifierForDBSnapshot(dict("{NeededByOVF0 = 7; jid = 3;}"))),
            (std::vector<std::string>{"pid = 7"}));
  EXPECT_EQ(describe(boss->primaryKeyForTargetRowFromSourceDBSnapshot(dict("{NeededByOVF0 = 7;}"))),
            describe(dict("{pid = 7;}")));
  // The halves of a many-to-many relationship exist only for one.
  EXPECT_EQ(boss->_leftSideKeyMap(), nil);
  EXPECT_EQ(boss->_rightSideKeyMap(), nil);
  EXPECT_EQ(describe(projects->_sourceAttributeNames()), describe(S("(pid)")->propertyList()));
}

TEST_F(RelationshipKeyMapTest, WithoutAModelGroupDelegateARowKeepsTheRelationship) {
  OVModel* model = modelFrom(twoEntities(true));
  OVRelationship* a = relationship(model, "X", "A");
  EXPECT_EQ(a->_substitutionRelationshipForRow(dict("{a = 1;}")), a);
}

// ---- Key maps computed by the entity along the relationship path

namespace {

// X (a, id; key id) and Y (b, yid; key yid): A joins a to b, K joins a to
// Y's key, and X's flattened attribute ab reads b through A.
std::string keyedEntities() {
  return "{name = M; entities = ("
         "{name = X; attributes = ({name = a; columnName = A;}, {name = id; columnName = ID;},"
         "  {name = ab; definition = A.b;}); primaryKeyAttributes = (id); classProperties = (a, ab, A, K);"
         " relationships = ("
         "  {name = A; destination = Y; joins = ({sourceAttribute = a; destinationAttribute = b;});},"
         "  {name = K; destination = Y; joins = ({sourceAttribute = a; destinationAttribute = yid;});});},"
         "{name = Y; attributes = ({name = b; columnName = B;}, {name = yid; columnName = YID;});"
         " primaryKeyAttributes = (yid); classProperties = (b);});}";
}

}  // namespace

TEST_F(RelationshipKeyMapTest, TheKeyMapComesFromTheEntityAndFollowsNewJoins) {
  OVModel* model = modelFrom(keyedEntities());
  OVRelationship* a = relationship(model, "X", "A");
  EXPECT_EQ(describe(a->_sourceToDestinationKeyMap_()), describe(dict("{sourceKeys = (a); destinationKeys = (b);}")));
  EXPECT_EQ(equalities(a->qualifierForDBSnapshot(dict("{a = 1; id = 2;}"))), (std::vector<std::string>{"b = 1"}));
  // The mend: the map of the old joins would leave the new join out.
  a->addJoin(join(attribute(model, "X", "id"), attribute(model, "Y", "yid")));
  EXPECT_EQ(equalities(a->qualifierForDBSnapshot(dict("{a = 1; id = 2;}"))),
            (std::vector<std::string>{"b = 1", "yid = 2"}));
  a->removeJoin(ks::as<OVJoin>(a->joins()->objectAtIndex(0)));
  EXPECT_EQ(equalities(a->qualifierForDBSnapshot(dict("{a = 1; id = 2;}"))), (std::vector<std::string>{"yid = 2"}));
  EXPECT_EQ(describe(a->primaryKeyForTargetRowFromSourceDBSnapshot(dict("{a = 1; id = 2;}"))),
            describe(dict("{yid = 2;}")));
}

TEST_F(RelationshipKeyMapTest, AFlattenedAttributesKeyMapFollowsItsPath) {
  OVModel* model = modelFrom(keyedEntities());
  OVAttribute* ab = attribute(model, "X", "ab");
  ASSERT_TRUE(ab->isFlattened());
  EXPECT_EQ(describe(ab->_sourceToDestinationKeyMap_()), describe(dict("{sourceKeys = (a); destinationKeys = (b);}")));
  EXPECT_EQ(describe(ab->primaryKeyForTargetRowFromSourceDBSnapshot(dict("{a = 4; id = 1;}"))),
            describe(dict("{b = 4;}")));
  // Its definition changes: the map follows the new path.
  ab->setDefinition(S("K.b"));
  EXPECT_EQ(describe(ab->_sourceToDestinationKeyMap_()),
            describe(dict("{sourceKeys = (a); destinationKeys = (yid);}")));
  // An attribute that is not flattened has none.
  EXPECT_EQ(attribute(model, "X", "a")->_sourceToDestinationKeyMap_(), nil);
  EXPECT_EQ(attribute(model, "X", "a")->primaryKeyForTargetRowFromSourceDBSnapshot(dict("{a = 4;}")), nil);
}

TEST_F(RelationshipKeyMapTest, AToOneForeignKeyNeedsTheDestinationsPrimaryKey) {
  OVModel* model = modelFrom(keyedEntities());
  OVRelationship* k = relationship(model, "X", "K");
  KSDictionary* key = k->_foreignKeyForSourceRow(dict("{a = 5; id = 1; ab = 9;}"));
  EXPECT_EQ(describe(key->objectForKey(S("yid"))), "5");
  EXPECT_EQ(key->count(), 1u);
  EXPECT_EQ(k->_sourceRowToForeignKeyMapping_(), k->_sourceRowToForeignKeyMapping_());
  // A on b, which is not Y's key: no mapping.
  Raised raised = raisedBy([&] { relationship(model, "X", "A")->_foreignKeyForSourceRow(dict("{a = 5;}")); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason,
            "Unable to map destination Y for relationship A in entity X.  To one relationships must be joined on the "
            "primary key of the destination.");
}

TEST_F(RelationshipKeyMapTest, AManyToManyRelationshipHasTwoHalves) {
  OVModel* model = modelFrom(
      "{name = M; entities = ("
      "{name = P; attributes = ({name = pid;}); primaryKeyAttributes = (pid);"
      " relationships = ("
      "  {name = toLinks; destination = L; isToMany = Y; joins = ({sourceAttribute = pid; destinationAttribute = lp;});},"
      "  {name = projects; definition = toLinks.toProject;});},"
      "{name = L; attributes = ({name = lp;}, {name = lj;}); primaryKeyAttributes = (lp, lj);"
      " relationships = ("
      "  {name = toProject; destination = J; joins = ({sourceAttribute = lj; destinationAttribute = jid;});});},"
      "{name = J; attributes = ({name = jid;}); primaryKeyAttributes = (jid);"
      " relationships = ("
      "  {name = toLinks; destination = L; isToMany = Y; joins = ({sourceAttribute = jid; destinationAttribute = lj;});});});}");
  OVRelationship* projects = relationship(model, "P", "projects");
  ASSERT_TRUE(projects->isToManyToOne());
  EXPECT_EQ(describe(projects->_leftSideKeyMap()), describe(dict("{sourceKeys = (pid); destinationKeys = (lp);}")));
  EXPECT_EQ(describe(projects->_rightSideKeyMap()), describe(dict("{sourceKeys = (lj); destinationKeys = (jid);}")));
}

}  // namespace relationship_keymap_test
