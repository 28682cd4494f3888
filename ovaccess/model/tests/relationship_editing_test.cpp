// Tests of editing relationships: the checks of addJoin: in their order,
// the destination that follows the joins, flattened relationships that stay
// what their path makes them, names and mandatory values with their
// messages, the flags beside the reference count, and the two mends: a key
// map never outlives the joins or definition it came from, and a definition
// never leads back to its own relationship.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"
#include "relationship_fixtures.h"

namespace relationship_editing_test {

using namespace reltest;

namespace {

// twoEntities with X also holding a flattened attribute ab (A.b) and a
// flattened relationship viaAB (A.B, back to X), and a third entity Z.
std::string threeEntities() {
  return "{name = M; entities = ("
         "{name = X; attributes = ({name = a; columnName = A;}, {name = id; columnName = ID;},"
         "  {name = ab; definition = A.b;}); primaryKeyAttributes = (id);"
         " relationships = ("
         "  {name = A; destination = Y; joins = ({sourceAttribute = a; destinationAttribute = b;});},"
         "  {name = viaAB; definition = A.B;});},"
         "{name = Y; attributes = ({name = b; columnName = B;}, {name = yid; columnName = YID;});"
         " primaryKeyAttributes = (yid);"
         " relationships = ({name = B; destination = X; isToMany = Y;"
         "   joins = ({sourceAttribute = b; destinationAttribute = a;});});},"
         "{name = Z; attributes = ({name = z; columnName = Z;});});}";
}

// A new relationship named name, added to the entity.
OVRelationship* addedTo(OVEntity* entity, const char* name) {
  OVRelationship* r = newRelationship(name);
  entity->addRelationship(r);
  return r;
}

KSDictionary* keyMap(const char* text) { return ks::as<KSDictionary>(S(text)->propertyList()); }

}  // namespace

struct RelationshipEditingTest : ::testing::Test {
  ks::AutoreleasePool pool;
  OVModel* model = modelFrom(threeEntities());
  OVAttribute* at(const char* e, const char* name) { return attribute(model, e, name); }
};

TEST_F(RelationshipEditingTest, AddJoinRefusesInItsOrderOfChecks) {
  OVEntity* x = entity(model, "X");
  OVRelationship* viaAB = relationship(model, "X", "viaAB");
  ASSERT_TRUE(viaAB->isFlattened());
  ASSERT_TRUE(at("X", "ab")->isFlattened());
  OVRelationship* r = addedTo(x, "r");
  OVRelationship* toY = addedTo(x, "toY");
  toY->addJoin(join(at("X", "a"), at("Y", "b")));
  ASSERT_EQ(toY->destinationEntity(), entity(model, "Y"));

  struct Case {
    OVRelationship* relationship;
    OVJoin* join;
    std::string reason;
  };
  OVJoin* flattenedSource = join(at("X", "ab"), at("Y", "b"));
  OVJoin* foreignSource = join(at("Y", "b"), at("X", "a"));
  OVJoin* otherDestination = join(at("X", "id"), at("Z", "z"));
  OVJoin* noDestination = join(at("X", "a"), nil);
  const std::vector<Case> cases = {
      // The first check wins even for a join that fails every other.
      {viaAB, flattenedSource, "Unable to add a join to a flattened relationship"},
      {r, flattenedSource,
       "unable to add join " + describe(flattenedSource) +
           " to relationship r in entity X because either the source attribute or destination attribute is a "
           "flattened attribute."},
      {r, foreignSource,
       "unable to add join " + describe(foreignSource) +
           " to relationship r in entity X because the sourceAttribute's entity (Y) doesn't match this "
           "relationship's entity"},
      {toY, otherDestination,
       "unable to add join " + describe(otherDestination) +
           " to relationship toY in entity X because the destinationAttribute's entity (Z) doesn't match this "
           "relationship's destinationEntity"},
      // Refused also while the relationship has no destination.
      {r, noDestination,
       "unable to add join " + describe(noDestination) +
           " to relationship r in entity X because the destinationAttribute's entity (*nil*) doesn't match this "
           "relationship's destinationEntity"},
  };
  for (const Case& c : cases) {
    uint32_t before = c.relationship->joins() ? c.relationship->joins()->count() : 0;
    Raised raised = raisedBy([&] { c.relationship->addJoin(c.join); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, c.reason);
    EXPECT_EQ(c.relationship->joins() ? c.relationship->joins()->count() : 0, before);
  }
  // Without a destination, any destination entity is taken.
  r->addJoin(otherDestination);
  EXPECT_EQ(r->destinationEntity(), entity(model, "Z"));
}

TEST_F(RelationshipEditingTest, TheDestinationFollowsTheJoins) {
  OVRelationship* r = addedTo(entity(model, "X"), "r");
  EXPECT_EQ(r->destinationEntity(), nil);
  r->addJoin(join(at("X", "a"), at("Y", "b")));
  r->addJoin(join(at("X", "id"), at("Y", "yid")));
  EXPECT_EQ(r->destinationEntity(), entity(model, "Y"));
  EXPECT_TRUE(r->isCompound());
  EXPECT_EQ(r->joinForAttribute(at("Y", "yid")), r->joins()->objectAtIndex(1));
  EXPECT_EQ(r->joinForAttribute(at("Z", "z")), nil);
  EXPECT_TRUE(r->referencesProperty(at("Y", "yid")));
  EXPECT_FALSE(r->referencesProperty(at("Z", "z")));
  // An equal join removes its twin.
  r->removeJoin(join(at("X", "a"), at("Y", "b")));
  EXPECT_EQ(namesIn(r->sourceAttributes()), (std::vector<std::string>{"id"}));
  EXPECT_EQ(r->destinationEntity(), entity(model, "Y"));
  r->removeJoin(join(at("X", "id"), at("Y", "yid")));
  EXPECT_EQ(r->joins(), nil);
  EXPECT_EQ(r->destinationEntity(), nil);
  EXPECT_EQ(r->sourceAttributes(), nil);
}

TEST_F(RelationshipEditingTest, AFlattenedRelationshipIsAsToManyAsItsPath) {
  OVRelationship* viaAB = relationship(model, "X", "viaAB");
  EXPECT_TRUE(viaAB->isToMany());  // B is to-many
  EXPECT_EQ(viaAB->destinationEntity(), entity(model, "X"));
  EXPECT_TRUE(viaAB->referencesProperty(relationship(model, "Y", "B")));
  viaAB->setToMany(YES);  // what it is already
  Raised raised = raisedBy([&] { viaAB->setToMany(NO); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "Unable to change from to-many to to one a flattened relationship");
  EXPECT_TRUE(viaAB->isToMany());
  // Written as its definition only.
  EXPECT_EQ(keysOf(written(viaAB)), (std::vector<std::string>{"definition", "joinSemantic", "name"}));
  EXPECT_EQ(valueAt(written(viaAB), "definition"), "A.B");
}

TEST_F(RelationshipEditingTest, NamesAreCheckedAgainstTheWholeEntity) {
  OVRelationship* a = relationship(model, "X", "A");
  struct Case {
    const char* name;
    const char* reason;  // "" when accepted
  };
  const std::vector<Case> cases = {
      {"", "invalid name"},
      {"a-b", "invalid name"},
      {"$a", "invalid name"},
      {"a b", "invalid name"},
      {"1st", ""},
      {"a$b", ""},
      {"A", ""},  // its own name
      {"a", "Entity X already has a relationship named: a"},
      {"viaAB", "Entity X already has a relationship named: viaAB"},
      {"ab", "Entity X already has a relationship named: ab"},
  };
  for (const Case& c : cases) {
    KSException* refused = a->validateName(S(c.name));
    EXPECT_EQ(refused ? text(refused->reason()) : "", c.reason) << c.name;
  }
  // Without an entity only the characters count.
  EXPECT_EQ(newRelationship("r")->validateName(S("a")), nil);
  // setName: raises what validateName: answers and keeps the name.
  Raised raised = raisedBy([&] { a->setName(S("id")); });
  EXPECT_EQ(raised.reason, "Entity X already has a relationship named: id");
  EXPECT_EQ(text(a->name()), "A");
  a->setName(S("toY"));
  EXPECT_EQ(entity(model, "X")->relationshipNamed(S("toY")), a);
  // An attribute may not take a relationship's name either.
  KSException* clash = at("X", "a")->validateName(S("toY"));
  ASSERT_NE(clash, nil);
  EXPECT_EQ(text(clash->reason()), "Entity X already has an attribute named: toY");
}

TEST_F(RelationshipEditingTest, MandatoryValuesAreValidated) {
  OVRelationship* toOne = relationship(model, "X", "A");
  OVRelationship* toMany = relationship(model, "Y", "B");
  id some = S("object");
  KSArray* none = KSArray::class_()->array();
  KSArray* one = KSArray::class_()->arrayWithObject(some);
  struct Case {
    OVRelationship* relationship;
    bool mandatory;
    id value;
    const char* reason;  // "" when valid
  };
  const std::vector<Case> cases = {
      {toOne, true, nil, "The A property of X must have a Y assigned"},
      {toOne, true, some, ""},
      {toOne, false, nil, ""},
      {toMany, true, nil, "The B property of Y must have at least one X"},
      {toMany, true, none, "The B property of Y must have at least one X"},
      {toMany, true, one, ""},
      {toMany, false, none, ""},
  };
  for (const Case& c : cases) {
    c.relationship->setIsMandatory(c.mandatory ? YES : NO);
    id value = c.value;
    KSException* refused = c.relationship->validateValue(&value);
    EXPECT_EQ(refused ? text(refused->reason()) : "", c.reason) << describe(c.value);
    if (refused) {
      EXPECT_EQ(text(refused->name()), "OVValidationException");
    }
    EXPECT_EQ(value, c.value);  // never replaced
  }
}

TEST_F(RelationshipEditingTest, SettersStoreWhatTheyAreGiven) {
  OVRelationship* r = relationship(model, "X", "A");
  r->setUserInfo(KSDictionary::class_()->dictionary());
  EXPECT_EQ(r->userInfo(), nil);
  r->setDeleteRule(5);  // low two bits
  EXPECT_EQ(r->deleteRule(), 1u);
  EXPECT_EQ(valueAt(written(r), "deleteRule"), "OVDeleteRuleCascade");
  r->setNumberOfToManyFaultsToBatchFetch(0);
  EXPECT_EQ(valueAt(written(r), "numberOfToManyFaultsToBatchFetch"), "0");
  r->setNumberOfToManyFaultsToBatchFetch(30);
  EXPECT_EQ(r->numberOfToManyFaultsToBatchFetch(), 30u);
  r->setJoinSemantic(OVLeftOuterJoin);
  EXPECT_EQ(valueAt(written(r), "joinSemantic"), "OVLeftOuterJoin");
  r->setName(S("TO_Y"));
  r->beautifyName();
  EXPECT_EQ(text(r->name()), "toY");
}

TEST_F(RelationshipEditingTest, MovingToAnotherEntityLeavesTheOldOne) {
  OVEntity* x = entity(model, "X");
  OVRelationship* r = addedTo(x, "r");
  r->retain();
  r->setEntity(entity(model, "Z"));
  EXPECT_EQ(x->relationshipNamed(S("r")), nil);
  EXPECT_EQ(r->entity(), entity(model, "Z"));
  r->release();
}

// A relationship only its entity holds stays alive through the move and
// for the rest of the caller's pool.
TEST_F(RelationshipEditingTest, ARelationshipOnlyItsEntityHoldsSurvivesLeavingIt) {
  OVEntity* x = entity(model, "X");
  OVRelationship* r = nullptr;
  {
    ks::AutoreleasePool made;
    r = addedTo(x, "r");
  }
  ks::AutoreleasePool inner;
  r->setEntity(entity(model, "Z"));
  EXPECT_EQ(r->entity(), entity(model, "Z"));
  EXPECT_EQ(x->relationshipNamed(r->name()), nil);
}

TEST_F(RelationshipEditingTest, TheReferenceCountSharesTheWordWithTheFlags) {
  OVRelationship* r = relationship(model, "X", "A");
  r->setIsMandatory(YES);
  r->setPropagatesPrimaryKey(YES);
  r->setDeleteRule(3);
  uint32_t base = r->retainCount();
  const uint32_t n = 70000;  // beyond 16 bits
  for (uint32_t i = 0; i < n; ++i) r->retain();
  EXPECT_EQ(r->retainCount(), base + n);
  r->setOwnsDestination(YES);
  r->setToMany(YES);
  EXPECT_EQ(r->retainCount(), base + n);
  for (uint32_t i = 0; i < n; ++i) r->release();
  EXPECT_EQ(r->retainCount(), base);
  EXPECT_TRUE(r->isMandatory());
  EXPECT_TRUE(r->propagatesPrimaryKey());
  EXPECT_TRUE(r->ownsDestination());
  EXPECT_TRUE(r->isToMany());
  EXPECT_EQ(r->deleteRule(), 3u);
}

// The mend: a key map computed for the old joins or path selected the wrong
// rows after they changed.
TEST_F(RelationshipEditingTest, TheKeyMapIsDroppedWhenJoinsOrDefinitionChange) {
  KSDictionary* stale = keyMap("{sourceKeys = (a); destinationKeys = (b);}");
  struct Case {
    const char* label;
    std::function<OVRelationship*()> change;  // answers the relationship it changed
  };
  const std::vector<Case> cases = {
      {"addJoin:",
       [&] {
         OVRelationship* a = relationship(model, "X", "A");
         a->_setSourceToDestinationKeyMap(stale);
         a->addJoin(join(at("X", "id"), at("Y", "yid")));
         return a;
       }},
      {"removeJoin:",
       [&] {
         OVRelationship* a = relationship(model, "X", "A");
         a->_setSourceToDestinationKeyMap(stale);
         a->removeJoin(ks::as<OVJoin>(a->joins()->objectAtIndex(0)));
         return a;
       }},
      {"setDefinition:",
       [&] {
         OVRelationship* via = relationship(model, "X", "viaAB");
         via->_setSourceToDestinationKeyMap(stale);
         via->setDefinition(S("A"));
         return via;
       }},
      {"_flushCache",
       [&] {
         OVRelationship* b = relationship(model, "Y", "B");
         b->_setSourceToDestinationKeyMap(stale);
         b->_flushCache();
         return b;
       }},
  };
  for (const Case& c : cases) {
    OVRelationship* changed = c.change();
    EXPECT_EQ(changed->_sourceToDestinationKeyMap, nil) << c.label;
  }
  // A key map that nothing changed is kept.
  OVRelationship* a = relationship(model, "X", "A");
  a->_setSourceToDestinationKeyMap(stale);
  a->setIsMandatory(YES);
  EXPECT_EQ(a->_sourceToDestinationKeyMap_(), stale);
}

// The mend: a definition that reaches its own relationship, at any depth,
// made isToMany, destinationEntity and rendering recurse without end.
TEST_F(RelationshipEditingTest, ADefinitionLeadingBackToItselfIsRefused) {
  OVEntity* x = entity(model, "X");
  OVRelationship* loop = addedTo(x, "loop");
  OVRelationship* t = addedTo(x, "t");
  OVRelationship* v = addedTo(x, "v");
  OVRelationship* w = addedTo(x, "w");
  t->setDefinition(S("A.B.v"));  // v is plain yet
  v->setDefinition(S("A.B.w"));  // now t reaches w through v
  ASSERT_TRUE(t->isFlattened());
  ASSERT_TRUE(v->isFlattened());
  struct Case {
    OVRelationship* relationship;
    const char* definition;
  };
  const std::vector<Case> cases = {
      {loop, "loop"},        // itself
      {loop, "A.B.loop"},    // at the end of a path
      {w, "A.B.t"},          // t holds v, whose definition holds w
      {w, "viaAB.t"},
  };
  for (const Case& c : cases) {
    c.relationship->setDefinition(S(c.definition));
    EXPECT_FALSE(c.relationship->isFlattened()) << c.definition;
    EXPECT_EQ(c.relationship->_definitionArray_(), nil) << c.definition;
    EXPECT_EQ(c.relationship->definition(), nil) << c.definition;
    EXPECT_FALSE(c.relationship->isToMany()) << c.definition;
    EXPECT_EQ(c.relationship->destinationEntity(), nil) << c.definition;
  }
  EXPECT_EQ(text(t->relationshipPath()), "A.B.v");
  // A path that only passes the same entities again is no loop.
  w->setDefinition(S("A.B.A"));
  EXPECT_TRUE(w->isFlattened());
  EXPECT_EQ(w->destinationEntity(), entity(model, "Y"));
}

TEST(RelationshipLoopsInModels, DefinitionsThatLoopInAModelFileReadWithoutLooping) {
  ks::AutoreleasePool pool;
  OVModel* model = modelFrom(
      "{name = M; entities = ({name = X; attributes = ({name = a;}, {name = id;}); primaryKeyAttributes = (id);"
      " relationships = ({name = A; destination = Y; joins = ({sourceAttribute = a; destinationAttribute = b;});},"
      "  {name = loop; definition = loop;}, {name = u; definition = A.B.v;}, {name = v; definition = A.B.u;});},"
      "{name = Y; attributes = ({name = b;}, {name = yid;}); primaryKeyAttributes = (yid);"
      " relationships = ({name = B; destination = X; isToMany = Y;"
      "   joins = ({sourceAttribute = b; destinationAttribute = a;});});});}");
  // Read in file order: u takes v while v is plain; v's path then reaches
  // v through u and is refused, like loop's.
  EXPECT_FALSE(relationship(model, "X", "loop")->isFlattened());
  EXPECT_EQ(text(relationship(model, "X", "u")->definition()), "A.B.v");
  EXPECT_FALSE(relationship(model, "X", "v")->isFlattened());
  EXPECT_TRUE(relationship(model, "X", "u")->isToMany());
  KSMutableDictionary* out = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  entity(model, "X")->encodeIntoPropertyList(out);
  EXPECT_EQ(ks::as<KSArray>(out->objectForKey(S("relationships")))->count(), 4u);
}

}  // namespace relationship_editing_test
