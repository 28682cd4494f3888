// Tests of reciprocity and inverses (found among the destination's
// relationships, or made once as a hidden relationship of the destination),
// of flattened relationships through an intermediate entity (to-many then
// to-one), and of the kinds that follow from primary keys: parent
// relationships, keys in the destination, propagation of primary keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"
#include "relationship_fixtures.h"

namespace relationship_inverse_test {

using namespace reltest;

namespace {

// People (P) work on projects (J) through links (L, keyed by both sides).
// P.projects is to-many then to-one: many-to-many through L. P.far goes on
// from the projects to their links again (given by the older key
// "dataPath"). L.boss goes to-one twice.
const char* kProjects =
    "{name = M; entities = ("
    "{name = P; attributes = ({name = pid; columnName = PID;}); primaryKeyAttributes = (pid);"
    " relationships = ("
    "  {name = toLinks; destination = L; isToMany = Y; joins = ({sourceAttribute = pid; destinationAttribute = pid;});},"
    "  {name = projects; definition = toLinks.toProject;},"
    "  {name = far; dataPath = toLinks.toProject.toLinks;});},"
    "{name = L; attributes = ({name = pid; columnName = PID;}, {name = jid; columnName = JID;});"
    " primaryKeyAttributes = (pid, jid);"
    " relationships = ("
    "  {name = toPerson; destination = P; joins = ({sourceAttribute = pid; destinationAttribute = pid;});},"
    "  {name = toProject; destination = J; joins = ({sourceAttribute = jid; destinationAttribute = jid;});},"
    "  {name = boss; definition = toProject.toBoss;});},"
    "{name = J; attributes = ({name = jid; columnName = JID;}, {name = bossID; columnName = BOSS;});"
    " primaryKeyAttributes = (jid);"
    " relationships = ("
    "  {name = toLinks; destination = L; isToMany = Y; joins = ({sourceAttribute = jid; destinationAttribute = jid;});},"
    "  {name = toBoss; destination = P; joins = ({sourceAttribute = bossID; destinationAttribute = pid;});});}"
    ");}";

}  // namespace

struct RelationshipInverseTest : ::testing::Test {
  ks::AutoreleasePool pool;
};

TEST_F(RelationshipInverseTest, ReciprocalRelationshipsAreEachOthersInverse) {
  OVModel* model = modelFrom(twoEntities(true));
  OVRelationship* a = relationship(model, "X", "A");
  OVRelationship* b = relationship(model, "Y", "B");
  EXPECT_TRUE(a->isReciprocalToRelationship(b));
  EXPECT_TRUE(b->isReciprocalToRelationship(a));
  EXPECT_FALSE(a->isReciprocalToRelationship(a));
  EXPECT_EQ(a->inverseRelationship(), b);
  EXPECT_EQ(b->inverseRelationship(), a);
  EXPECT_EQ(a->anyInverseRelationship(), b);
  EXPECT_EQ(entity(model, "Y")->_hiddenRelationships_()->count(), 0u);
}

TEST_F(RelationshipInverseTest, WithoutAnInverseOneIsMadeOnceAndHidden) {
  OVModel* model = modelFrom(twoEntities(false));
  OVRelationship* a = relationship(model, "X", "A");
  OVEntity* y = entity(model, "Y");
  EXPECT_EQ(a->inverseRelationship(), nil);
  OVRelationship* hidden = a->anyInverseRelationship();
  ASSERT_NE(hidden, nil);
  EXPECT_EQ(text(hidden->name()), "_ovfInv_X_A");
  EXPECT_EQ(hidden->entity(), y);
  EXPECT_EQ(hidden->destinationEntity(), entity(model, "X"));
  ASSERT_EQ(hidden->joins()->count(), 1u);
  OVJoin* join = ks::as<OVJoin>(hidden->joins()->objectAtIndex(0));
  EXPECT_EQ(join->sourceAttribute(), attribute(model, "Y", "b"));
  EXPECT_EQ(join->destinationAttribute(), attribute(model, "X", "a"));
  EXPECT_EQ(a->anyInverseRelationship(), hidden);
  EXPECT_EQ(a->hiddenInverseRelationship(), hidden);
  EXPECT_EQ(hidden->inverseRelationship(), a);
  // Found by name among the hidden ones, not listed with the entity's own.
  EXPECT_EQ(y->anyRelationshipNamed(S("_ovfInv_X_A")), hidden);
  EXPECT_EQ(y->relationshipNamed(S("_ovfInv_X_A")), nil);
  EXPECT_EQ(y->relationships(), nil);
  // Flushing the caches takes it out of the destination and frees it: held
  // here, or the next one may be made at its address and compare equal.
  hidden->retain()->autorelease();
  a->_flushCache();
  EXPECT_EQ(y->anyRelationshipNamed(S("_ovfInv_X_A")), nil);
  EXPECT_NE(a->anyInverseRelationship(), hidden);
}

TEST_F(RelationshipInverseTest, CompoundJoinsAreReversedInTheHiddenInverse) {
  OVModel* model = modelFrom(twoEntities(false));
  OVRelationship* a = relationship(model, "X", "A");
  a->addJoin(join(attribute(model, "X", "id"), attribute(model, "Y", "yid")));
  OVRelationship* hidden = a->hiddenInverseRelationship();
  EXPECT_EQ(namesIn(hidden->sourceAttributes()), (std::vector<std::string>{"yid", "b"}));
  EXPECT_EQ(namesIn(hidden->destinationAttributes()), (std::vector<std::string>{"id", "a"}));
  EXPECT_TRUE(hidden->isReciprocalToRelationship(a));
}

TEST_F(RelationshipInverseTest, JoinsAreReciprocalByNamesOnly) {
  // Four entities with the same attribute names: a join of X to Y and one
  // of V to W are reciprocal when the names cross.
  OVModel* model = modelFrom(
      "{name = M; entities = ({name = X; attributes = ({name = a;}, {name = b;});},"
      "{name = Y; attributes = ({name = a;}, {name = b;});},"
      "{name = V; attributes = ({name = a;}, {name = b;});},"
      "{name = W; attributes = ({name = a;}, {name = b;});});}");
  struct Case {
    const char* first[4];   // entity, attribute, entity, attribute
    const char* second[4];
    bool reciprocal;
  };
  const std::vector<Case> cases = {
      {{"X", "a", "Y", "b"}, {"Y", "b", "X", "a"}, true},
      {{"X", "a", "Y", "b"}, {"W", "b", "V", "a"}, true},
      {{"X", "a", "Y", "b"}, {"Y", "a", "X", "b"}, false},
      {{"X", "a", "Y", "b"}, {"X", "a", "Y", "b"}, false},
      {{"X", "a", "Y", "a"}, {"V", "a", "W", "a"}, true},
  };
  for (const Case& c : cases) {
    OVJoin* first = join(attribute(model, c.first[0], c.first[1]), attribute(model, c.first[2], c.first[3]));
    OVJoin* second = join(attribute(model, c.second[0], c.second[1]), attribute(model, c.second[2], c.second[3]));
    EXPECT_EQ(first->isReciprocalToJoin(second), c.reciprocal) << describe(first) << " " << describe(second);
  }
}

TEST_F(RelationshipInverseTest, ToManyThenToOneIsManyToMany) {
  OVModel* model = modelFrom(kProjects);
  OVRelationship* projects = relationship(model, "P", "projects");
  ASSERT_TRUE(projects->isFlattened());
  EXPECT_EQ(text(projects->definition()), "toLinks.toProject");
  EXPECT_EQ(text(projects->relationshipPath()), "toLinks.toProject");
  EXPECT_TRUE(projects->isToMany());
  EXPECT_EQ(projects->destinationEntity(), entity(model, "J"));
  EXPECT_EQ(projects->firstRelationship(), relationship(model, "P", "toLinks"));
  EXPECT_EQ(projects->lastRelationship(), relationship(model, "L", "toProject"));
  EXPECT_TRUE(projects->isToManyToOne());
  EXPECT_EQ(projects->intermediateEntity(), entity(model, "L"));
  EXPECT_EQ(namesIn(projects->_intermediateAttributes()), (std::vector<std::string>{"pid", "jid"}));

  struct Case {
    const char* entity;
    const char* name;
    bool manyToMany;
  };
  const std::vector<Case> cases = {
      {"P", "projects", true},
      {"P", "far", false},      // a second to-many after the to-one
      {"L", "boss", false},     // to-one twice
      {"P", "toLinks", false},  // not flattened
  };
  for (const Case& c : cases) {
    OVRelationship* r = relationship(model, c.entity, c.name);
    EXPECT_EQ(r->isToManyToOne(), c.manyToMany) << c.name;
    if (!c.manyToMany) {
      EXPECT_EQ(r->intermediateEntity(), nil) << c.name;
    }
  }
  EXPECT_FALSE(relationship(model, "L", "boss")->isToMany());
  OVRelationship* far = relationship(model, "P", "far");
  EXPECT_EQ(text(far->definition()), "toLinks.toProject.toLinks");
  EXPECT_EQ(keysOf(written(far)), (std::vector<std::string>{"definition", "joinSemantic", "name"}));
}

TEST_F(RelationshipInverseTest, AFlattenedRelationshipsHiddenInverseRunsBackThroughTheInverses) {
  OVModel* model = modelFrom(kProjects);
  OVRelationship* projects = relationship(model, "P", "projects");
  OVRelationship* back = projects->anyInverseRelationship();
  ASSERT_NE(back, nil);
  EXPECT_EQ(text(back->name()), "_ovfInv_P_projects");
  EXPECT_EQ(back->entity(), entity(model, "J"));
  EXPECT_EQ(text(back->relationshipPath()), "toLinks.toPerson");
  EXPECT_EQ(back->destinationEntity(), entity(model, "P"));
  EXPECT_TRUE(projects->isReciprocalToRelationship(back));
  EXPECT_EQ(projects->anyInverseRelationship(), back);
}

TEST_F(RelationshipInverseTest, KindsThatFollowFromPrimaryKeys) {
  OVModel* model = modelFrom(
      "{name = M; entities = ("
      "{name = Party; attributes = ({name = id;}, {name = code;}); primaryKeyAttributes = (id);"
      " relationships = ({name = people; destination = Person; isToMany = Y;"
      "   joins = ({sourceAttribute = id; destinationAttribute = id;});});},"
      "{name = Person; attributes = ({name = id;}, {name = partyCode;}); primaryKeyAttributes = (id);"
      " relationships = ("
      "  {name = asParty; destination = Party; propagatesPrimaryKey = Y;"
      "   joins = ({sourceAttribute = id; destinationAttribute = id;});},"
      "  {name = byCode; destination = Party; joins = ({sourceAttribute = partyCode; destinationAttribute = code;});});}"
      ");}");
  entity(model, "Party")->addSubEntity(entity(model, "Person"));
  OVRelationship* asParty = relationship(model, "Person", "asParty");
  OVRelationship* byCode = relationship(model, "Person", "byCode");
  OVRelationship* people = relationship(model, "Party", "people");
  EXPECT_TRUE(asParty->isParentRelationship());
  EXPECT_FALSE(byCode->isParentRelationship());
  EXPECT_FALSE(people->isParentRelationship());
  EXPECT_EQ(entity(model, "Person")->parentRelationship(), asParty);

  EXPECT_TRUE(people->foreignKeyInDestination());   // to-many
  EXPECT_TRUE(asParty->foreignKeyInDestination());  // joined on its own key
  EXPECT_FALSE(byCode->foreignKeyInDestination());

  EXPECT_FALSE(people->isPropagatesPrimaryKeyPossible());  // its inverse propagates
  EXPECT_TRUE(asParty->isPropagatesPrimaryKeyPossible());
  EXPECT_FALSE(byCode->isPropagatesPrimaryKeyPossible());     // not on keys
}

}  // namespace relationship_inverse_test
