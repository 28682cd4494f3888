// Tests of what a model group's delegate decides for relationships: a
// destination that neither the model nor the group knows, and the
// relationship to use for one row.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"
#include "relationship_fixtures.h"

namespace relationship_delegate_test {

using namespace reltest;

// Answers the entity and the relationship it holds, recording what it was asked.
struct RelationshipTestDelegate : KSObject {
  KS_CLASS_FACE(RelationshipTestDelegate)
  OVEntity* _destination;       // not retained
  OVRelationship* _substitute;  // not retained
  KSString* _askedName;         // not retained
  KSDictionary* _askedRow;      // not retained
};

namespace {

OVEntity* failedToLookup(RelationshipTestDelegate* self, SEL, OVRelationship*, KSString* name) {
  self->_askedName = name;
  return self->_destination;
}

OVRelationship* relationshipForRow(RelationshipTestDelegate* self, SEL, OVEntity*, KSDictionary* row,
                                   OVRelationship*) {
  self->_askedRow = row;
  return self->_substitute;
}

}  // namespace

KS_CLASS_DEFINITION(RelationshipTestDelegate, KSObject);
KS_REGISTER_CLASS(RelationshipTestDelegate,
                  {
                      ks::method<failedToLookup>("relationship:failedToLookupDestinationNamed:"),
                      ks::method<relationshipForRow>("entity:relationshipForRow:relationship:"),
                  });

struct RelationshipDelegateTest : ::testing::Test {
  ks::AutoreleasePool pool;
  OVModelGroup* group = OVModelGroup::class_()->alloc()->init()->autorelease();
  RelationshipTestDelegate* delegate = RelationshipTestDelegate::class_()->alloc()->init()->autorelease();
  OVModel* join(const std::string& text, const char* name) {
    OVModel* model = modelFrom(text);
    model->setName(S(name));
    group->addModel(model);
    return model;
  }
  void TearDown() override {
    KSArray* models = group->models();
    for (uint32_t i = models ? models->count() : 0; i-- > 0;)
      group->removeModel(ks::as<OVModel>(models->objectAtIndex(i)));
  }
};

TEST_F(RelationshipDelegateTest, TheDelegateMaySupplyAnUnknownDestination) {
  OVModel* spare = modelFrom("{name = N; entities = ({name = Spare; attributes = ({name = s;});});}");
  OVModel* model = join(
      "{name = M; entities = ({name = X; attributes = ({name = a;});"
      " relationships = ({name = toZ; destination = Z; joins = ({sourceAttribute = a; destinationAttribute = s;});});});}",
      "M");
  delegate->_destination = entity(spare, "Spare");
  group->setDelegate(delegate);
  OVRelationship* r = relationship(model, "X", "toZ");
  ASSERT_NE(r, nil);
  EXPECT_EQ(text(delegate->_askedName), "Z");
  EXPECT_EQ(r->destinationEntity(), entity(spare, "Spare"));
  EXPECT_EQ(namesIn(r->destinationAttributes()), (std::vector<std::string>{"s"}));
}

TEST_F(RelationshipDelegateTest, ADelegateAnsweringNilLeavesTheReadFailing) {
  OVModel* model = join(
      "{name = M; entities = ({name = X; attributes = ({name = a;});"
      " relationships = ({name = toZ; destination = Z; joins = ({sourceAttribute = a; destinationAttribute = s;});});});}",
      "M");
  group->setDelegate(delegate);
  Raised raised = raisedBy([&] { entity(model, "X")->relationships(); });
  EXPECT_EQ(raised.reason,
            "initWithPropertyList:owner:: cannot find entity named Z for destination of relationship toZ in entity X.");
}

TEST_F(RelationshipDelegateTest, TheDelegateChoosesTheRelationshipForARow) {
  OVModel* model = join(twoEntities(true), "M");
  OVRelationship* a = relationship(model, "X", "A");
  OVRelationship* b = relationship(model, "Y", "B");
  KSDictionary* row = ks::as<KSDictionary>(S("{a = 1;}")->propertyList());
  EXPECT_EQ(a->_substitutionRelationshipForRow(row), a);
  delegate->_substitute = b;
  group->setDelegate(delegate);
  EXPECT_EQ(a->_substitutionRelationshipForRow(row), b);
  EXPECT_EQ(delegate->_askedRow, row);
  group->setDelegate(nil);
  EXPECT_EQ(a->_substitutionRelationshipForRow(row), a);
}

}  // namespace relationship_delegate_test
