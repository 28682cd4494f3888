// Tests of reading and writing relationships: what is written for each kind
// of relationship (only what differs from a new one, the join semantic
// always), older keys read into current ones, destinations found through the
// model and its group, and the names of join semantics and delete rules.
#include <gtest/gtest.h>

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
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"
#include "ovcontrol/OVQualifier.h"
#include "relationship_fixtures.h"

namespace relationship_plist_test {

using namespace reltest;

namespace {

// A model whose entity X holds one relationship of the given property list
// text to Y.
std::string modelWithRelationship(const std::string& relationship) {
  return "{name = M; entities = ("
         "{name = X; attributes = ({name = a; columnName = A;}, {name = c; columnName = C;});"
         " relationships = (" +
         relationship +
         ");},"
         "{name = Y; attributes = ({name = b; columnName = B;}, {name = d; columnName = D;});});}";
}

struct WrittenCase {
  const char* label;
  const char* read;                      // the relationship's property list
  std::vector<std::string> keys;         // the keys written
  std::vector<std::pair<const char*, const char*>> values;  // some written values
};

}  // namespace

struct RelationshipPlistTest : ::testing::Test {
  ks::AutoreleasePool pool;
};

TEST_F(RelationshipPlistTest, WritesOnlyWhatDiffersFromANewRelationship) {
  const std::vector<WrittenCase> cases = {
      {"plain to-one",
       "{name = toY; destination = Y; joins = ({sourceAttribute = a; destinationAttribute = b;});}",
       {"destination", "isToMany", "joinSemantic", "joins", "name"},
       {{"isToMany", "N"}, {"destination", "Y"}, {"joinSemantic", "OVInnerJoin"}}},
      {"a batch count of 0 is still written",
       "{name = toY; destination = Y; isToMany = Y; numberOfToManyFaultsToBatchFetch = 0;"
       " joins = ({sourceAttribute = a; destinationAttribute = b;});}",
       {"destination", "isToMany", "joinSemantic", "joins", "name", "numberOfToManyFaultsToBatchFetch"},
       {{"numberOfToManyFaultsToBatchFetch", "0"}, {"isToMany", "Y"}}},
      {"every flag, rule and semantic",
       "{name = toY; destination = Y; isMandatory = Y; ownsDestination = Y; propagatesPrimaryKey = Y;"
       " deleteRule = OVDeleteRuleCascade; joinSemantic = OVLeftOuterJoin; userInfo = {k = v;};"
       " internalInfo = {i = j;}; numberOfToManyFaultsToBatchFetch = 12;"
       " joins = ({sourceAttribute = a; destinationAttribute = b;});}",
       {"deleteRule", "destination", "internalInfo", "isMandatory", "isToMany", "joinSemantic", "joins", "name",
        "numberOfToManyFaultsToBatchFetch", "ownsDestination", "propagatesPrimaryKey", "userInfo"},
       {{"deleteRule", "OVDeleteRuleCascade"},
        {"joinSemantic", "OVLeftOuterJoin"},
        {"isMandatory", "Y"},
        {"numberOfToManyFaultsToBatchFetch", "12"}}},
      {"flags other than Y read as false and are not written",
       "{name = toY; destination = Y; isMandatory = YES; ownsDestination = N; deleteRule = OVDeleteRuleNullify;"
       " joins = ({sourceAttribute = a; destinationAttribute = b;});}",
       {"destination", "isToMany", "joinSemantic", "joins", "name"},
       {}},
      {"the older user dictionary becomes user info",
       "{name = toY; destination = Y; userDictionary = {k = v;}; joins = ({sourceAttribute = a; destinationAttribute = b;});}",
       {"destination", "isToMany", "joinSemantic", "joins", "name", "userInfo"},
       {}},
      {"an older per-join semantic sets the relationship's",
       "{name = toY; destination = Y;"
       " joins = ({sourceAttribute = a; destinationAttribute = b; joinSemantic = OVRightOuterJoin;});}",
       {"destination", "isToMany", "joinSemantic", "joins", "name"},
       {{"joinSemantic", "OVRightOuterJoin"}}},
      {"an auxiliary qualifier is written as its text",
       "{name = toY; destination = Y; qualifier = \"d = 'x'\"; joins = ({sourceAttribute = a; destinationAttribute = b;});}",
       {"destination", "isToMany", "joinSemantic", "joins", "name", "qualifier"},
       {}},
      {"an empty qualifier and semantic are ignored",
       "{name = toY; destination = Y; qualifier = \"\"; joinSemantic = \"\";"
       " joins = ({sourceAttribute = a; destinationAttribute = b;});}",
       {"destination", "isToMany", "joinSemantic", "joins", "name"},
       {{"joinSemantic", "OVInnerJoin"}}},
  };
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.label);
    OVModel* model = modelFrom(modelWithRelationship(c.read));
    OVRelationship* r = relationship(model, "X", "toY");
    ASSERT_NE(r, nil);
    KSMutableDictionary* out = written(r);
    EXPECT_EQ(keysOf(out), c.keys);
    for (auto& [key, value] : c.values) EXPECT_EQ(valueAt(out, key), value) << key;
  }
}

TEST_F(RelationshipPlistTest, ReadsTheFieldsItWrites) {
  OVModel* model = modelFrom(modelWithRelationship(
      "{name = toY; destination = Y; isToMany = Y; isMandatory = Y; deleteRule = OVDeleteRuleDeny;"
      " joinSemantic = OVFullOuterJoin; userDictionary = {k = v;}; qualifier = \"d = 'x'\";"
      " joins = ({sourceAttribute = a; destinationAttribute = b;}, {sourceAttribute = c; destinationAttribute = d;});}"));
  OVRelationship* r = relationship(model, "X", "toY");
  EXPECT_EQ(r->destinationEntity(), entity(model, "Y"));
  EXPECT_TRUE(r->isToMany());
  EXPECT_TRUE(r->isMandatory());
  EXPECT_FALSE(r->ownsDestination());
  EXPECT_EQ(r->deleteRule(), 2u);
  EXPECT_EQ(r->joinSemantic(), OVFullOuterJoin);
  EXPECT_EQ(describe(r->userInfo()->objectForKey(S("k"))), "v");
  EXPECT_EQ(describe(r->auxiliaryQualifier()), describe(OVQualifier::class_()->qualifierWithQualifierFormat(S("d = 'x'"))));
  EXPECT_TRUE(r->isCompound());
  EXPECT_EQ(namesIn(r->sourceAttributes()), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(namesIn(r->destinationAttributes()), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(r->numberOfToManyFaultsToBatchFetch(), 0u);
  // Joins are written by attribute name, in join order.
  KSArray* joins = ks::as<KSArray>(written(r)->objectForKey(S("joins")));
  ASSERT_EQ(joins->count(), 2u);
  EXPECT_EQ(valueAt(ks::as<KSDictionary>(joins->objectAtIndex(1)), "sourceAttribute"), "c");
  EXPECT_EQ(valueAt(ks::as<KSDictionary>(joins->objectAtIndex(1)), "destinationAttribute"), "d");
}

TEST_F(RelationshipPlistTest, AnUnknownDeleteRuleIsLoggedAndReadsAsNullify) {
  OVModel* model = modelFrom(modelWithRelationship(
      "{name = toY; destination = Y; deleteRule = OVDeleteRuleExplode;"
      " joins = ({sourceAttribute = a; destinationAttribute = b;});}"));
  OVRelationship* r = nullptr;
  std::vector<std::string> lines = loggedBy([&] { r = relationship(model, "X", "toY"); });
  ASSERT_NE(r, nil);
  EXPECT_EQ(r->deleteRule(), 0u);
  EXPECT_EQ(lines, (std::vector<std::string>{"Invalid delete rule string:'OVDeleteRuleExplode' on entity with name:'X'"}));
  EXPECT_EQ(valueAt(written(r), "deleteRule"), "nil");
}

TEST_F(RelationshipPlistTest, DeleteRulesAndJoinSemanticsByName) {
  OVRelationship* r = newRelationship("r");
  const char* rules[] = {"OVDeleteRuleNullify", "OVDeleteRuleCascade", "OVDeleteRuleDeny", "OVDeleteRuleNoAction"};
  for (uint32_t rule = 0; rule < 4; ++rule) {
    EXPECT_EQ(text(r->_stringFromDeleteRule(rule)), rules[rule]);
    EXPECT_EQ(r->_deleteRuleFromString(S(rules[rule])), rule);
  }
  EXPECT_EQ(text(OVDeleteRuleNoActionString), "OVDeleteRuleNoAction");
  const char* semantics[] = {"OVInnerJoin", "OVFullOuterJoin", "OVLeftOuterJoin", "OVRightOuterJoin"};
  auto meta = OVRelationship::class_();
  for (OVJoinSemantic s = OVInnerJoin; s <= OVRightOuterJoin; ++s) {
    EXPECT_EQ(text(meta->_nameForJoinSemantic(s)), semantics[s]);
    EXPECT_EQ(meta->_joinSemanticForName(S(semantics[s])), s);
  }
}

TEST_F(RelationshipPlistTest, UnknownJoinSemanticsRaise) {
  auto meta = OVRelationship::class_();
  struct Case {
    std::function<void()> block;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {[&] { meta->_nameForJoinSemantic(4); }, "_nameForJoinSemantic: unknown join semantic: 4\n"},
      {[&] { meta->_nameForJoinSemantic(-1); }, "_nameForJoinSemantic: unknown join semantic: -1\n"},
      {[&] { meta->_joinSemanticForName(S("OVCrossJoin")); }, "_semanticForName: unknown join semantic: OVCrossJoin\n"},
      {[&] { meta->_joinSemanticForName(nil); }, "_semanticForName: unknown join semantic: *nil*\n"},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy(c.block);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, c.reason);
  }
  // Read from a model, the unknown name fails the entity's build.
  OVModel* model = modelFrom(modelWithRelationship(
      "{name = toY; destination = Y; joinSemantic = OVCrossJoin; joins = ({sourceAttribute = a; destinationAttribute = b;});}"));
  EXPECT_EQ(raisedBy([&] { relationship(model, "X", "toY"); }).reason,
            "_semanticForName: unknown join semantic: OVCrossJoin\n");
}

TEST_F(RelationshipPlistTest, AnUnknownDestinationRaisesAndOneInAnotherModelOfTheGroupResolves) {
  OVModel* model = modelFrom(modelWithRelationship(
      "{name = toZ; destination = Z; joins = ({sourceAttribute = a; destinationAttribute = z;});}"));
  Raised raised = raisedBy([&] { entity(model, "X")->relationships(); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason,
            "initWithPropertyList:owner:: cannot find entity named Z for destination of relationship toZ in entity X.");

  OVModel* other = modelFrom("{name = N; entities = ({name = Z; attributes = ({name = z; columnName = Z;});});}");
  model->setName(S("M"));
  other->setName(S("N"));
  OVModelGroup* group = OVModelGroup::class_()->alloc()->init()->autorelease();
  group->addModel(model);
  group->addModel(other);
  OVRelationship* r = relationship(model, "X", "toZ");
  ASSERT_NE(r, nil);
  EXPECT_EQ(r->destinationEntity(), entity(other, "Z"));
  EXPECT_EQ(namesIn(r->destinationAttributes()), (std::vector<std::string>{"z"}));
  EXPECT_EQ(valueAt(written(r), "destination"), "Z");
  group->removeModel(model);
  group->removeModel(other);
}

TEST_F(RelationshipPlistTest, ARelationshipReadAndWrittenGivesItsListBack) {
  const char* lists[] = {
      "{destination = Y; isToMany = N; joinSemantic = OVInnerJoin; joins = ({destinationAttribute = b; "
      "sourceAttribute = a; }); name = toY; }",
      "{deleteRule = OVDeleteRuleNoAction; destination = Y; isMandatory = Y; isToMany = Y; joinSemantic = "
      "OVLeftOuterJoin; joins = ({destinationAttribute = b; sourceAttribute = a; }, {destinationAttribute = d; "
      "sourceAttribute = c; }); name = toY; ownsDestination = Y; userInfo = {k = v; }; }",
  };
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    OVModel* model = modelFrom(modelWithRelationship(list));
    KSDictionary* original = ks::as<KSDictionary>(S(list)->propertyList());
    EXPECT_TRUE(written(relationship(model, "X", "toY"))->isEqual(original)) << describe(written(relationship(model, "X", "toY")));
  }
}

TEST_F(RelationshipPlistTest, AJoinNamingAMissingAttributeFailsTheBuild) {
  struct Case {
    const char* joins;
    const char* reasonPart;
  };
  const std::vector<Case> cases = {
      {"({sourceAttribute = nope; destinationAttribute = b;})", "the sourceAttribute's entity (*nil*)"},
      {"({sourceAttribute = a; destinationAttribute = nope;})", "the destinationAttribute's entity (*nil*)"},
  };
  for (const Case& c : cases) {
    OVModel* model =
        modelFrom(modelWithRelationship(std::string("{name = toY; destination = Y; joins = ") + c.joins + ";}"));
    Raised raised = raisedBy([&] { entity(model, "X")->relationships(); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.joins;
    EXPECT_NE(raised.reason.find(c.reasonPart), std::string::npos) << raised.reason;
    // The entity keeps its raw list and writes it back.
    EXPECT_EQ(describe(entity(model, "X")->_relationships->objectAtIndex(0)),
              describe(S(std::string("{name = toY; destination = Y; joins = ") + c.joins + ";}")->propertyList()));
  }
}

}  // namespace relationship_plist_test
