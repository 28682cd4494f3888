// Tests of expression arrays: rendering with prefix, infix and suffix over
// parts of every kind, with and without an SQL expression; the array
// operations through the forwarded primitives; copying and searching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"
#include "ovcontrol/OVNull.h"

namespace expression_array_test {

// An object outside the model that answers stringValue.
struct StringValued : KSObject {
  KS_CLASS_FACE(StringValued)
};
namespace {
KSString* stringValue(StringValued*, SEL) { return ks::str<"sv">(); }
}  // namespace
KS_CLASS_DEFINITION(StringValued, KSObject);
KS_REGISTER_CLASS(StringValued, {ks::method<stringValue>("stringValue")}, {});

namespace {

using exprtest::shape;

KSString* s(const char* c) { return KSString::class_()->stringWithUTF8String(c); }

OVExpressionArray* expression(const char* prefix, const char* infix, const char* suffix, std::vector<id> parts) {
  OVExpressionArray* array =
      OVExpressionArray::class_()->alloc()->initWithPrefix_infix_suffix(s(prefix), s(infix), s(suffix))->autorelease();
  for (id part : parts) array->addObject(part);
  return array;
}

class ExpressionArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    entity = exprtest::companyModel()->entityNamed(s("Person"));
    salary = entity->attributeNamed(s("salary"));
    toDept = entity->relationshipNamed(s("toDept"));
  }
  void TearDown() override { delete pool; }

  ks::AutoreleasePool* pool = nullptr;
  OVEntity* entity = nullptr;
  OVAttribute* salary = nullptr;
  OVRelationship* toDept = nullptr;
};

TEST_F(ExpressionArrayTest, RendersPartsOfEveryKind) {
  auto number = KSNumber::class_();
  struct Case {
    const char* what;
    OVExpressionArray* array;
    const char* expected;  // nullptr: renders as nil
  };
  const Case cases[] = {
      {"an empty part brings no second infix", expression("(", " + ", ")", {s("a"), s(""), s("b")}), "(a + b)"},
      {"parts that all render empty give nil", expression("(", " + ", ")", {s(""), s("")}), nullptr},
      {"no parts give nil", expression("(", ",", ")", {}), nullptr},
      {"a char renders as its number", expression("", "", "", {number->numberWithChar(65)}), "65"},
      {"an unsigned char renders as its number", expression("", "", "", {number->numberWithUnsignedChar(200)}),
       "200"},
      {"other numbers render as their text", expression("", " ", "", {number->numberWithInt(-7),
                                                                       number->numberWithDouble(2.5)}),
       "-7 2.5"},
      {"the null object renders as NULL", expression("", "", "", {OVNull::class_()->null()}), "NULL"},
      {"another object renders as its stringValue, or is skipped",
       expression("", ",", "", {StringValued::class_()->alloc()->init()->autorelease(),
                                KSObject::class_()->alloc()->init()->autorelease(), s("x")}),
       "sv,x"},
      {"a nested array renders inside", expression("", " ", "", {s("x"), expression("(", ",", ")", {s("a"), s("b")})}),
       "x (a,b)"},
      {"a column attribute renders as its name", expression("", " > ", "", {salary, s("1")}), "salary > 1"},
      {"a derived attribute renders as its definition",
       expression("", " > ", "", {entity->attributeNamed(s("yearly")), s("5")}), "salary * 12 > 5"},
  };
  for (const Case& c : cases) {
    KSString* rendered = c.array->valueForSQLExpression(nil);
    if (c.expected)
      EXPECT_EQ(text(rendered), c.expected) << c.what;
    else
      EXPECT_EQ(rendered, nil) << c.what << ": " << text(rendered);
  }
}

TEST_F(ExpressionArrayTest, AnSQLExpressionIsAskedForAttributesAndPropertyPaths) {
  id sql = exprtest::sqlExpression(entity);
  EXPECT_EQ(text(expression("", " > ", "", {salary, s("1")})->valueForSQLExpression(sql)), "t0.SALARY > 1");
  // A derived attribute is the SQL expression's to render: its definition, in SQL.
  EXPECT_EQ(text(expression("", "", "", {entity->attributeNamed(s("yearly"))})->valueForSQLExpression(sql)),
            "t0.SALARY * 12");
  OVExpressionArray* path = expression("", ".", "", {toDept, toDept->destinationEntity()->attributeNamed(s("title"))});
  EXPECT_TRUE(path->_isPropertyPath());
  EXPECT_EQ(text(path->valueForSQLExpression(sql)), "t1.TITLE");
  EXPECT_EQ(text(expression("", " = ", "", {path, s("2")})->valueForSQLExpression(sql)), "t1.TITLE = 2");
  // Literals answer the same with and without an expression.
  EXPECT_EQ(text(expression("(", "", ")", {OVNull::class_()->null()})->valueForSQLExpression(sql)), "(NULL)");
}

TEST_F(ExpressionArrayTest, PropertyPathsBeginWithARelationship) {
  EXPECT_FALSE(expression("", ".", "", {})->_isPropertyPath());
  EXPECT_FALSE(expression("", ".", "", {salary})->_isPropertyPath());
  EXPECT_TRUE(expression("", ".", "", {toDept})->_isPropertyPath());
}

TEST_F(ExpressionArrayTest, ReferencesObjectFindsAPartByIdentityAtAnyDepth) {
  OVExpressionArray* deep =
      expression("", " ", "", {s("x"), expression("(", "", ")", {s("y"), expression("", "", "", {salary})})});
  EXPECT_TRUE(deep->referencesObject(salary));
  EXPECT_FALSE(deep->referencesObject(toDept));
  EXPECT_FALSE(deep->referencesObject(s("y")));  // equal, not the same object
  EXPECT_FALSE(expression("", "", "", {})->referencesObject(salary));
}

TEST_F(ExpressionArrayTest, CopyKeepsDecorationCopiesValuesAndSharesModelObjects) {
  KSMutableString* literal = KSMutableString::class_()->stringWithString(s("lit"));
  OVExpressionArray* inner = expression("(", ",", ")", {s("a")});
  OVExpressionArray* original = expression("<", "|", ">", {literal, inner, salary});
  OVExpressionArray* copy = ks::as<OVExpressionArray>(original->copy()->autorelease());
  ASSERT_TRUE(ks::rootFace(copy)->isKindOfClass(OVExpressionArray::class_()));
  EXPECT_EQ(text(copy->valueForSQLExpression(nil)), "<lit|(a)|salary>");
  EXPECT_NE(copy->objectAtIndex(0), static_cast<id>(literal));
  EXPECT_NE(copy->objectAtIndex(1), static_cast<id>(inner));
  EXPECT_EQ(copy->objectAtIndex(2), static_cast<id>(salary));
  EXPECT_TRUE(copy->referencesObject(salary));
  literal->appendString(s("-changed"));
  inner->addObject(s("b"));
  original->removeLastObject();
  EXPECT_EQ(text(copy->valueForSQLExpression(nil)), "<lit|(a)|salary>");
}

TEST_F(ExpressionArrayTest, ArrayOperationsWorkThroughThePrimitives) {
  OVExpressionArray* array = expression("", ",", "", {s("b")});
  array->insertObject_atIndex(s("a"), 0);
  array->addObjectsFromArray(KSArray::class_()->arrayWithObjects(s("c"), s("d")));
  array->replaceObjectAtIndex_withObject(2, s("C"));
  array->removeObjectAtIndex(3);
  EXPECT_EQ(text(ks::as<KSString>(array->lastObject())), "C");
  EXPECT_EQ(shape(array), R"(["a", "b", "C"])");
  array->removeObject(s("b"));
  EXPECT_TRUE(array->isEqualToArray(KSArray::class_()->arrayWithObjects(s("a"), s("C"))));
  array->removeAllObjects();
  EXPECT_EQ(array->count(), 0u);
  EXPECT_EQ(array->valueForSQLExpression(nil), nil);
}

TEST_F(ExpressionArrayTest, InitializersFillThePartsAndLeaveTheDecorationEmpty) {
  id parts[] = {s("a"), s("b")};
  std::vector<OVExpressionArray*> made = {
      OVExpressionArray::class_()->alloc()->initWithObjects_count(parts, 2)->autorelease(),
      OVExpressionArray::class_()->alloc()->initWithArray_copyItems(KSArray::class_()->arrayWithObjects_count(parts, 2),
                                                                    YES)->autorelease(),
      ks::as<OVExpressionArray>(OVExpressionArray::class_()->arrayWithObjects(s("a"), s("b"))),
  };
  for (OVExpressionArray* array : made) {
    ASSERT_TRUE(ks::rootFace(array)->isKindOfClass(OVExpressionArray::class_()));
    EXPECT_EQ(text(array->prefix()) + text(array->infix()) + text(array->suffix()), "");
    EXPECT_EQ(text(array->valueForSQLExpression(nil)), "ab");
  }
  OVExpressionArray* sized = OVExpressionArray::class_()->alloc()->initWithCapacity(8)->autorelease();
  sized->setInfix(s("-"));
  sized->addObject(s("x"));
  sized->addObject(s("y"));
  EXPECT_EQ(text(sized->valueForSQLExpression(nil)), "x-y");
  sized->_setArray(KSMutableArray::class_()->arrayWithObjects(s("p"), s("q")));
  EXPECT_EQ(text(sized->valueForSQLExpression(nil)), "p-q");
  EXPECT_EQ(OVExpressionArray::class_()->version(), 1);
}

}  // namespace

}  // namespace expression_array_test
