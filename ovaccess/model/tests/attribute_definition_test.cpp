// Derived and flattened attributes: definitions through relationships take
// their target's values, derived attributes inside a definition are replaced
// by their own definitions, references back to an attribute being expanded
// leave no definition (directly or between others), the older definition
// dictionaries, and the key map dropped whenever the definition changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "attribute_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"

namespace attribute_definition_test {

using attributetest::plist;
using attributetest::s;
using attributetest::valueOf;
using attributetest::written;

namespace {

struct AttributeDefinitions : attributetest::AttributeTest {
  void SetUp() override {
    AttributeTest::SetUp();
    addEntity(
        "{name = Location; attributes = ({name = id; columnName = ID;}, {name = city; columnName = CITY;"
        " externalType = varchar; width = 30; valueClassName = KSString;});}");
    department = addEntity(
        "{name = Department; attributes = ({name = id; columnName = ID;}, {name = locationID; columnName = LOC;},"
        " {name = name; columnName = NAME; externalType = varchar; width = 40; valueClassName = KSString;"
        " allowsNull = Y; readFormat = \"UPPER(%P)\"; userInfo = {shown = Y;};},"
        " {name = budget; columnName = BUDGET; externalType = NUMBER; valueClassName = KSDecimalNumber;"
        " precision = 12; scale = 2;});"
        " relationships = ({name = toLocation; destination = Location; isToMany = N;"
        " joins = ({sourceAttribute = locationID; destinationAttribute = id;});});}");
    employee = addEntity(
        "{name = Employee; attributes = ({name = id; columnName = ID;}, {name = deptID; columnName = DEPT;},"
        " {name = salary; columnName = SALARY;}, {name = bonus; columnName = BONUS;},"
        " {name = a; columnName = A;}, {name = b; columnName = B;}, {name = c; columnName = C;});"
        " primaryKeyAttributes = (id);"
        " relationships = ({name = toDepartment; destination = Department; isToMany = N;"
        " joins = ({sourceAttribute = deptID; destinationAttribute = id;});});}");
  }
  OVAttribute* attribute(const char* name) { return employee->attributeNamed(s(name)); }
  OVEntity* department = nullptr;
  OVEntity* employee = nullptr;
};

TEST_F(AttributeDefinitions, AFlattenedAttributeTakesItsTargetsValues) {
  OVAttribute* a = attribute("a");
  a->setDefinition(s("toDepartment.name"));
  ASSERT_TRUE(a->isFlattened());
  EXPECT_TRUE(a->isDerived());
  EXPECT_FALSE(a->isReadOnly());
  EXPECT_EQ(a->columnName(), nil);
  EXPECT_EQ(text(a->definition()), "toDepartment.name");
  EXPECT_EQ(text(a->relationshipPath()), "toDepartment");
  EXPECT_FALSE(a->isMultiHop());
  EXPECT_EQ(a->firstRelationship(), employee->relationshipNamed(s("toDepartment")));
  EXPECT_EQ(a->targetAttribute(), department->attributeNamed(s("name")));
  EXPECT_EQ(a->targetEntity(), department);
  EXPECT_EQ(text(a->externalType()), "varchar");
  EXPECT_EQ(text(a->valueClassName()), "KSString");
  EXPECT_EQ(a->width(), 40u);
  EXPECT_TRUE(a->allowsNull());
  EXPECT_EQ(text(a->readFormat()), "UPPER(%P)");
  EXPECT_EQ(describe(a->userInfo()), "{shown = Y; }");
  KSDictionary* out = written(a);
  EXPECT_EQ(valueOf(out, "definition"), "toDepartment.name");
  EXPECT_EQ(valueOf(out, "columnName"), "nil");

  // A number target brings its precision and scale.
  OVAttribute* b = attribute("b");
  b->setDefinition(s("toDepartment.budget"));
  EXPECT_EQ(b->precision(), 12u);
  EXPECT_EQ(b->scale(), 2);
}

TEST_F(AttributeDefinitions, PathsOverTwoRelationshipsAreMultiHop) {
  OVAttribute* a = attribute("a");
  a->setDefinition(s("toDepartment.toLocation.city"));
  ASSERT_TRUE(a->isFlattened());
  EXPECT_EQ(text(a->relationshipPath()), "toDepartment.toLocation");
  EXPECT_TRUE(a->isMultiHop());
  EXPECT_EQ(a->targetEntity(), model->entityNamed(s("Location")));
  EXPECT_EQ(a->width(), 30u);
  // Nothing of the kind for a column.
  OVAttribute* column = attribute("salary");
  EXPECT_EQ(column->relationshipPath(), nil);
  EXPECT_FALSE(column->isMultiHop());
  EXPECT_EQ(column->targetAttribute(), nil);
  EXPECT_EQ(column->definition(), nil);
}

TEST_F(AttributeDefinitions, ADerivedAttributeInsideAnotherIsReplacedByItsDefinition) {
  OVAttribute* yearly = attribute("a");
  yearly->setDefinition(s("salary * 12"));
  ASSERT_TRUE(yearly->isDerived());
  EXPECT_FALSE(yearly->isFlattened());
  EXPECT_TRUE(yearly->isReadOnly());
  OVAttribute* total = attribute("b");
  total->setDefinition(s("a + bonus"));
  EXPECT_EQ(text(total->definition()), "salary * 12 + bonus");
  EXPECT_TRUE(total->referencesProperty(attribute("salary")));
  EXPECT_TRUE(total->referencesProperty(attribute("bonus")));
  EXPECT_FALSE(total->referencesProperty(yearly));
  // A derived attribute reached through a relationship keeps the path.
  OVAttribute* shown = attribute("c");
  OVAttribute* upper = department->attributeNamed(s("budget"));
  upper->setDefinition(s("locationID + 1"));
  shown->setDefinition(s("toDepartment.budget"));
  ASSERT_NE(shown->_definitionArray_(), nil);
  EXPECT_EQ(text(shown->definition()), "toDepartment.locationID + 1");
  EXPECT_TRUE(shown->referencesProperty(department->attributeNamed(s("locationID"))));
}

TEST_F(AttributeDefinitions, ASelfReferenceLeavesNeitherColumnNorDefinition) {
  // The second starts with a relationship without being a path: taken for
  // one, it kept the attribute in its own definition, and rendering that
  // definition recursed without end.
  for (const char* definition : {"a + 1", "toDepartment * a + 1"}) {
    OVAttribute* a = attribute("a");
    a->setColumnName(s("A"));
    a->setDefinition(s(definition));
    EXPECT_EQ(a->columnName(), nil) << definition;
    EXPECT_EQ(a->_definitionArray_(), nil) << definition;
    EXPECT_FALSE(a->isDerived()) << definition;
  }
}

// Arrays set whole are kept unnormalized, so derived attributes can refer
// to each other without the attribute being defined among them.
TEST_F(AttributeDefinitions, NormalizingStopsAtAnAttributeAlreadyOnItsWay) {
  OVAttribute* b = attribute("b");
  OVAttribute* c = attribute("c");
  auto arrayOf = [](OVAttribute* part) {
    OVExpressionArray* array = OVExpressionArray::class_()->alloc()->init()->autorelease();
    array->addObject(part);
    array->addObject(s(" + 1"));
    return array;
  };
  b->_setDefinitionArray(arrayOf(c));
  c->_setDefinitionArray(arrayOf(b));
  ASSERT_TRUE(b->isDerived());
  ASSERT_TRUE(c->isDerived());
  OVAttribute* a = attribute("a");
  a->setDefinition(s("b * 2"));
  EXPECT_EQ(a->_definitionArray_(), nil);
  EXPECT_EQ(a->columnName(), nil);
  // Each definition holds the other attribute: the cycle is broken by hand.
  b->_setDefinitionArray(nil);
  c->_setDefinitionArray(nil);
  // Two uses of one attribute side by side are no cycle.
  OVAttribute* salary2 = attribute("bonus");
  salary2->setDefinition(s("salary + salary"));
  EXPECT_EQ(text(salary2->definition()), "salary + salary");
}

TEST_F(AttributeDefinitions, DerivedNotFlattenedStaysReadOnly) {
  OVAttribute* a = attribute("a");
  a->setDefinition(s("salary * 12"));
  a->setReadOnly(YES);
  Raised raised = raisedBy([&] { a->setReadOnly(NO); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "Unable to remove read only on a derived not flattened attribute");
  EXPECT_TRUE(a->_flags.isReadOnly);
  // A flattened one may lose the flag.
  OVAttribute* b = attribute("b");
  b->setDefinition(s("toDepartment.name"));
  b->setReadOnly(YES);
  b->setReadOnly(NO);
  EXPECT_FALSE(b->isReadOnly());
}

TEST_F(AttributeDefinitions, ADefinedAttributeLeavesThePrimaryKey) {
  OVAttribute* id_ = attribute("id");
  ASSERT_EQ(employee->primaryKeyAttributes()->count(), 1u);
  id_->setDefinition(s("toDepartment.id"));
  EXPECT_EQ(employee->primaryKeyAttributes(), nil);
  // A column name again drops the definition.
  id_->setColumnName(s("ID"));
  EXPECT_FALSE(id_->isDerived());
  EXPECT_EQ(text(id_->columnName()), "ID");
}

TEST_F(AttributeDefinitions, DefinitionsAndOlderFormsReadFromLists) {
  OVEntity* staff = addEntity(
      "{name = Staff; attributes = ({name = deptID; columnName = DEPT;}, {name = pay; columnName = PAY;},"
      " {name = deptName; definition = \"toDepartment.name\";},"
      " {name = yearly; externalName = {array = ({name = pay;}, \" * 12\"); prefix = \"(\"; suffix = \")\";};},"
      " {name = old; externalName = OLD_COLUMN;});"
      " relationships = ({name = toDepartment; destination = Department; isToMany = N;"
      " joins = ({sourceAttribute = deptID; destinationAttribute = id;});});}");
  OVAttribute* deptName = staff->attributeNamed(s("deptName"));
  EXPECT_TRUE(deptName->isFlattened());
  EXPECT_EQ(text(deptName->definition()), "toDepartment.name");
  OVAttribute* yearly = staff->attributeNamed(s("yearly"));
  ASSERT_TRUE(yearly->isDerived());
  EXPECT_EQ(text(yearly->definition()), "(pay * 12)");
  EXPECT_TRUE(yearly->referencesProperty(staff->attributeNamed(s("pay"))));
  EXPECT_EQ(text(staff->attributeNamed(s("old"))->columnName()), "OLD_COLUMN");
  // Each writes its current form.
  EXPECT_EQ(valueOf(written(yearly), "definition"), "(pay * 12)");
  EXPECT_EQ(valueOf(written(staff->attributeNamed(s("old"))), "columnName"), "OLD_COLUMN");
}

struct KeyMapCase {
  const char* name;
  std::function<void(AttributeDefinitions*, OVAttribute*)> change;
};

const KeyMapCase kKeyMapDrops[] = {
    {"setDefinition:", [](AttributeDefinitions*, OVAttribute* a) { a->setDefinition(s("toDepartment.toLocation.city")); }},
    {"setDefinition: nil", [](AttributeDefinitions*, OVAttribute* a) { a->setDefinition(nil); }},
    {"_setDefinitionArray:",
     [](AttributeDefinitions*, OVAttribute* a) {
       a->_setDefinitionArray(OVExpressionArray::class_()->alloc()->init()->autorelease());
     }},
    {"setColumnName:", [](AttributeDefinitions*, OVAttribute* a) { a->setColumnName(s("A")); }},
    // The joins of a relationship on the path changed: the entity drops its
    // caches and its attributes' key maps.
    {"the entity edited", [](AttributeDefinitions* t, OVAttribute*) { t->employee->_setIsEdited(); }},
};

TEST_F(AttributeDefinitions, TheKeyMapGoesWhenTheDefinitionChanges) {
  for (const KeyMapCase& c : kKeyMapDrops) {
    SCOPED_TRACE(c.name);
    OVAttribute* a = attribute("a");
    a->setDefinition(s("toDepartment.name"));
    ASSERT_TRUE(a->isFlattened());
    // The map made from the old path: (deptID) to (id).
    a->_setSourceToDestinationKeyMap(plist("{sourceKeys = (deptID); destinationKeys = (id);}"));
    ASSERT_NE(a->_sourceToDestinationKeyMap, nil);
    c.change(this, a);
    EXPECT_EQ(a->_sourceToDestinationKeyMap, nil);
  }
}

}  // namespace

}  // namespace attribute_definition_test
