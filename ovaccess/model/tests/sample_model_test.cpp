// Tests of the sample model with every property built: attributes of each
// kind (columns, derived, flattened, prototyped), to-one, to-many and
// many-to-many relationships, the parent relationship, and the whole model
// written back file for file unchanged.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSString.h"
#include "model_fixtures.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"

namespace sample_model_test {

namespace {

using modeltest::S;

class SampleModel : public modeltest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    model = modeltest::openModel(modeltest::samplePath());
    ASSERT_TRUE(model);
    modeltest::addSamplePrototypes(model);
    amount = model->prototypeAttributeNamed(S("amount"));
  }
  void TearDown() override {
    if (model) model->release();
    ModelTest::TearDown();
  }

  OVAttribute* attribute(const char* entity, const char* name) {
    return model->entityNamed(S(entity))->attributeNamed(S(name));
  }
  OVRelationship* relationship(const char* entity, const char* name) {
    return model->entityNamed(S(entity))->relationshipNamed(S(name));
  }
  // Builds every attribute and relationship of every entity.
  void buildEverything() {
    KSArray* names = model->entityNames();
    for (uint32_t i = 0; i < names->count(); ++i) {
      OVEntity* entity = model->entityNamed(ks::as<KSString>(names->objectAtIndex(i)));
      ASSERT_TRUE(entity->attributes());
      entity->relationships();
      entity->classProperties();
      entity->primaryKeyAttributes();
      entity->attributesUsedForLocking();
    }
  }

  OVModel* model = nullptr;
  OVAttribute* amount = nullptr;
};

TEST_F(SampleModel, AttributesOfEveryKind) {
  struct Case {
    const char* entity;
    const char* name;
    bool derived, flattened;
    const char* definition;  // "" for a column
    const char* externalType;
    const char* prototype;  // "" for none
  };
  const Case cases[] = {
      {"Party", "name", false, false, "", "VARCHAR", ""},
      {"Party", "upperName", true, false, "upper(name)", "VARCHAR", ""},
      {"Person", "born", false, false, "", "DATE", ""},
      {"Person", "salary", false, false, "", "NUMBER", "amount"},
      {"Person", "yearly", true, false, "salary * 12", "NUMBER", ""},
      // Read from a file, a flattened attribute takes nothing from its target.
      {"Membership", "clubTitle", true, true, "club.title", "", ""},
      {"Club", "fee", false, false, "", "NUMBER", "amount"},
  };
  for (const Case& c : cases) {
    OVAttribute* a = attribute(c.entity, c.name);
    ASSERT_TRUE(a) << c.entity << "." << c.name;
    EXPECT_EQ(a->isDerived(), c.derived) << c.name;
    EXPECT_EQ(a->isFlattened(), c.flattened) << c.name;
    EXPECT_EQ(text(a->definition()), c.definition) << c.name;
    EXPECT_EQ(text(a->externalType()), c.externalType) << c.name;
    EXPECT_EQ(text(a->prototypeName()), c.prototype) << c.name;
  }
  EXPECT_EQ(attribute("Membership", "clubTitle")->targetAttribute(), attribute("Club", "title"));
  EXPECT_EQ(text(attribute("Membership", "clubTitle")->relationshipPath()), "club");
  EXPECT_EQ(attribute("Person", "salary")->prototype(), amount);
  EXPECT_EQ(attribute("Club", "fee")->scale(), 2);
  EXPECT_EQ(text(attribute("Person", "salary")->columnName()), "SALARY");
}

TEST_F(SampleModel, RelationshipsToOneToManyAndManyToMany) {
  struct Case {
    const char* entity;
    const char* name;
    const char* destination;
    bool toMany, flattened, toManyToOne;
  };
  const Case cases[] = {
      {"Person", "toParty", "Party", false, false, false},
      {"Person", "memberships", "Membership", true, false, false},
      {"Person", "clubs", "Club", true, true, true},
      {"Membership", "club", "Club", false, false, false},
      {"Club", "members", "Person", true, true, true},
  };
  for (const Case& c : cases) {
    OVRelationship* r = relationship(c.entity, c.name);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->destinationEntity(), model->entityNamed(S(c.destination))) << c.name;
    EXPECT_EQ(r->isToMany(), c.toMany) << c.name;
    EXPECT_EQ(r->isFlattened(), c.flattened) << c.name;
    EXPECT_EQ(r->isToManyToOne(), c.toManyToOne) << c.name;
  }
  EXPECT_EQ(model->entityNamed(S("Person"))->parentRelationship(), relationship("Person", "toParty"));
  EXPECT_EQ(relationship("Club", "memberships")->inverseRelationship(), relationship("Membership", "club"));
  EXPECT_EQ(relationship("Person", "memberships")->inverseRelationship(), relationship("Membership", "person"));
  EXPECT_EQ(relationship("Membership", "club")->inverseRelationship(), relationship("Club", "memberships"));
  EXPECT_EQ(text(relationship("Person", "clubs")->definition()), "memberships.club");
}

TEST_F(SampleModel, EverythingBuiltIsWrittenBackUnchanged) {
  buildEverything();
  model->writeToFile(S((dir / "Copy.ovmodeld").string()));
  EXPECT_EQ(modeltest::filesBelow(dir / "Copy.ovmodeld"), modeltest::filesBelow(modeltest::samplePath()));
}

}  // namespace

}  // namespace sample_model_test
