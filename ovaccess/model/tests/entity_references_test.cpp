// Tests of the entity operations that need real attributes and
// relationships: primary keys refusing derived attributes, the model's
// references to a property, removing an entity with everything that refers
// to it, the parent relationship, and beautified names that stay findable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"

namespace entity_references_test {

namespace {

KSString* s(const char* c) { return KSString::class_()->stringWithUTF8String(c); }

// "Entity.name" for each property, in order.
std::vector<std::string> qualifiedNames(KSArray* properties) {
  std::vector<std::string> names;
  for (uint32_t i = 0, n = properties ? properties->count() : 0; i < n; ++i) {
    id p = properties->objectAtIndex(i);
    OVEntity* owner = ks::send<OVEntity*>(p, ks::sel<"entity">());
    names.push_back(text(owner ? owner->name() : nullptr) + "." + text(ks::send<KSString*>(p, ks::sel<"name">())));
  }
  return names;
}

std::vector<std::string> namesOf(KSArray* properties) {
  std::vector<std::string> names;
  for (uint32_t i = 0, n = properties ? properties->count() : 0; i < n; ++i)
    names.push_back(text(ks::send<KSString*>(properties->objectAtIndex(i), ks::sel<"name">())));
  return names;
}

using Names = std::vector<std::string>;

class EntityReferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    model = exprtest::companyModel();
    person = model->entityNamed(s("Person"));
    dept = model->entityNamed(s("Dept"));
    party = model->entityNamed(s("Party"));
  }
  void TearDown() override { delete pool; }

  ks::AutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;
  OVEntity* person = nullptr;
  OVEntity* dept = nullptr;
  OVEntity* party = nullptr;
};

TEST_F(EntityReferencesTest, DerivedAndFlattenedAttributesCannotBePrimaryKeys) {
  struct Case {
    const char* attribute;
    BOOL accepted;
  };
  const Case cases[] = {{"yearly", NO}, {"deptTitle", NO}, {"salary", YES}};
  for (const Case& c : cases) {
    OVAttribute* attribute = person->attributeNamed(s(c.attribute));
    ASSERT_NE(attribute, nullptr) << c.attribute;
    attribute->setAllowsNull(YES);
    EXPECT_EQ(person->setPrimaryKeyAttributes(KSArray::class_()->arrayWithObject(attribute)), c.accepted)
        << c.attribute;
    EXPECT_EQ(person->primaryKeyAttributeNames()->containsObject(s(c.attribute)), c.accepted) << c.attribute;
    EXPECT_EQ(attribute->allowsNull(), !c.accepted) << c.attribute;
  }
}

TEST_F(EntityReferencesTest, ReferencesToAPropertyFollowTheReferringPropertiesInEntityOrder) {
  struct Case {
    const char* entity;
    const char* property;
    Names referring;
  };
  const Case cases[] = {
      {"Person", "salary", {"Person.yearly"}},
      {"Dept", "title", {"Person.deptTitle"}},
      {"Person", "toDept", {"Person.deptTitle", "Person.toCompany"}},
      // A join attribute: the relationships joining on it, each followed by
      // what refers to that relationship in turn.
      {"Dept", "deptID", {"Dept.employees", "Person.toDept", "Person.deptTitle", "Person.toCompany"}},
      {"Company", "name", {}},
  };
  for (const Case& c : cases) {
    OVEntity* entity = model->entityNamed(s(c.entity));
    id property = entity->attributeNamed(s(c.property));
    if (!property) property = entity->relationshipNamed(s(c.property));
    ASSERT_NE(property, nil) << c.property;
    EXPECT_EQ(qualifiedNames(model->referencesToProperty(property)), c.referring) << c.entity << "." << c.property;
  }
}

// A relationship joined on a derived attribute whose definition passes
// through that very relationship: each refers to the other.
TEST_F(EntityReferencesTest, PropertiesReferringToEachOtherEndTheWalk) {
  auto* plist = ks::as<KSDictionary>(
      s("{entities = ({name = Box; attributes = ({name = id; columnName = ID;}, {name = key; definition = "
        "\"upper(loop.id)\";}); relationships = ({name = loop; destination = Box; joins = ({sourceAttribute = key; "
        "destinationAttribute = id;});});});}")
          ->propertyList());
  OVModel* boxes = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease();
  OVEntity* box = boxes->entityNamed(s("Box"));
  OVRelationship* loop = box->relationshipNamed(s("loop"));
  ASSERT_TRUE(loop);
  ASSERT_EQ(loop->joins()->count(), 1u);
  EXPECT_EQ(qualifiedNames(boxes->referencesToProperty(loop)), (Names{"Box.key", "Box.loop"}));
  EXPECT_EQ(qualifiedNames(boxes->referencesToProperty(box->attributeNamed(s("key")))), (Names{"Box.loop", "Box.key"}));
}

// A join and a definition that retain each other must not keep either alive
// once their model is gone: the caller's own reference is the last one.
TEST_F(EntityReferencesTest, PropertiesRetainingEachOtherGoWithTheirModel) {
  struct Case {
    const char* what;
    const char* plist;
  };
  const Case cases[] = {
      {"derived",
       "{entities = ({name = Box; attributes = ({name = id; columnName = ID;}, {name = key; definition = "
       "\"upper(loop.id)\";}); relationships = ({name = loop; destination = Box; joins = ({sourceAttribute = key; "
       "destinationAttribute = id;});});});}"},
      {"flattened",
       "{entities = ({name = Box; attributes = ({name = id; columnName = ID;}, {name = key; definition = loop.id;}); "
       "relationships = ({name = loop; destination = Item; joins = ({sourceAttribute = key; "
       "destinationAttribute = id;});});}, {name = Item; attributes = ({name = id; columnName = ID;});});}"},
  };
  for (const Case& c : cases) {
    OVAttribute* key = nullptr;
    OVRelationship* loop = nullptr;
    {
      ks::AutoreleasePool inner;
      OVModel* boxes = OVModel::class_()->alloc()->initWithPropertyList_owner(
          ks::as<KSDictionary>(s(c.plist)->propertyList()), nil);
      OVEntity* box = boxes->entityNamed(s("Box"));
      key = box->attributeNamed(s("key"))->retain();
      loop = box->relationshipNamed(s("loop"))->retain();
      EXPECT_TRUE(key->definition()) << c.what;
      EXPECT_EQ(loop->joins() ? loop->joins()->count() : 0u, 1u) << c.what;
      boxes->release();
    }
    EXPECT_EQ(key->retainCount(), 1u) << c.what;
    EXPECT_EQ(loop->retainCount(), 1u) << c.what;
    key->release();
    loop->release();
  }
}

TEST_F(EntityReferencesTest, RemovingAnEntityRemovesEveryPropertyReferringToIt) {
  model->removeEntityAndReferences(dept);
  EXPECT_EQ(model->entityNamed(s("Dept")), nullptr);
  EXPECT_EQ(namesOf(person->relationships()), (Names{"toParty"}));
  EXPECT_EQ(namesOf(person->attributes()), (Names{"deptID", "name", "partyID", "salary", "yearly"}));
  EXPECT_EQ(person->classProperties() ? person->classProperties()->containsObject(s("deptTitle")) : NO, NO);
}

TEST_F(EntityReferencesTest, RemovingAParentDetachesItsSubEntities) {
  ASSERT_EQ(person->parentEntity(), party);
  model->removeEntityAndReferences(party);
  EXPECT_EQ(person->parentEntity(), nullptr);
  EXPECT_EQ(person->relationshipNamed(s("toParty")), nullptr);
  EXPECT_EQ(model->entityNamed(s("Party")), nullptr);
}

TEST_F(EntityReferencesTest, TheParentRelationshipJoinsTheKeysToTheParent) {
  EXPECT_EQ(person->parentRelationship(), person->relationshipNamed(s("toParty")));
  EXPECT_EQ(party->parentRelationship(), nullptr);
  EXPECT_EQ(dept->parentRelationship(), nullptr);
  person->removeRelationship(person->relationshipNamed(s("toParty")));
  EXPECT_EQ(person->parentRelationship(), nullptr);
}

TEST_F(EntityReferencesTest, BeautifiedNamesStayFindableByName) {
  auto* plist = ks::as<KSDictionary>(
      s("{name = STAFF_MEMBER; attributes = ({name = ZIP_CODE; columnName = ZIP;}, {name = BIRTH_DATE; "
        "columnName = BORN;}, {name = aName; columnName = NAME;}, {name = C_D; columnName = CD;}); "
        "relationships = ({name = TO_HOME_DEPT;}, {name = A_BOSS;});}")
          ->propertyList());
  OVEntity* staff = OVEntity::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease();
  staff->beautifyName();
  EXPECT_EQ(text(staff->name()), "StaffMember");
  EXPECT_EQ(namesOf(staff->attributes()), (Names{"aName", "birthDate", "cD", "zipCode"}));
  EXPECT_EQ(namesOf(staff->relationships()), (Names{"aBoss", "toHomeDept"}));
  for (const char* name : {"aName", "birthDate", "cD", "zipCode"})
    EXPECT_NE(staff->attributeNamed(s(name)), nullptr) << name;
  for (const char* name : {"aBoss", "toHomeDept"}) EXPECT_NE(staff->relationshipNamed(s(name)), nullptr) << name;
}

}  // namespace

}  // namespace entity_references_test
