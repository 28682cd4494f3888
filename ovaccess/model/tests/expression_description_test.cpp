// Tests of the entity's description reader: words resolved to properties or
// kept as strings, quoted sections and escapes kept literal, format
// directives taking typed arguments slot by slot, and the two failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "expression_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess_fixtures.h"
#include "runtime/ks_arglist_builder.h"

namespace expression_description_test {

namespace {

using exprtest::shape;

KSString* s(const char* c) { return KSString::class_()->stringWithUTF8String(c); }

OVEntity* entityFrom(const char* textForm) {
  auto* plist = ks::as<KSDictionary>(s(textForm)->propertyList());
  return ks::as<OVEntity>(OVEntity::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease());
}

class DescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    employee = entityFrom(
        "{name = Employee; externalName = EMP; attributes = ({name = salary; columnName = SALARY;}, "
        "{name = name; columnName = NAME;});}");
  }
  void TearDown() override { delete pool; }

  id parse(const char* text) { return employee->_parseDescription_isFormat_arguments(s(text), NO, KSArgList{}); }

  ks::AutoreleasePool* pool = nullptr;
  OVEntity* employee = nullptr;
};

struct DescriptionCase {
  const char* what;
  std::function<id(OVEntity*)> parse;
  const char* expected;
};

TEST_F(DescriptionTest, ReadsWordsLiteralsQuotesEscapesAndDirectives) {
  auto plain = [](const char* text) {
    return [text](OVEntity* e) { return e->_parseDescription_isFormat_arguments(s(text), NO, KSArgList{}); };
  };
  const DescriptionCase cases[] = {
      {"digits begin a word that stays a string", plain("salary > 1000"), R"([@salary, " > ", "1000"])"},
      {"quotes kept, the quoted word not looked up", plain("name = 'Smith'"), R"([@name, " = 'Smith'"])"},
      {"the other quote inside a section is ordinary", plain("name = \"O'Brien\""),
       R"([@name, " = "O'Brien""])"},
      {"one name answers the attribute itself", plain("salary"), "@salary"},
      {"an empty description", plain(""), "nil"},
      {"a dotted word that resolves to nothing stays a string", plain("x.y + salary"),
       R"(["x.y", " + ", @salary])"},
      {"a backslash makes a quote literal", plain("\\\"salary\\\""), R"([""", @salary, """])"},
      {"a backslash at the very end is dropped", plain("salary\\"), "@salary"},
      {"without a format a percent sign is ordinary", plain("salary % 2"), R"([@salary, " % ", "2"])"},
      {"%% gives one percent sign",
       [](OVEntity* e) { return e->_parseDescription_isFormat_arguments(s("salary %% 2"), YES); },
       R"([@salary, " % ", "2"])"},
      {"a percent sign at the very end is dropped",
       [](OVEntity* e) { return e->_parseDescription_isFormat_arguments(s("salary %"), YES); }, R"([@salary, " "])"},
      {"another letter after a percent sign is kept, the sign dropped",
       [](OVEntity* e) { return e->_parseDescription_isFormat_arguments(s("salary %x"), YES); },
       R"([@salary, " x"])"},
      {"%@ with nil adds nothing and the scan goes on",
       [](OVEntity* e) { return e->_parseDescription_isFormat_arguments(s("salary >%@ 5"), YES, id(nil)); },
       R"([@salary, " > ", "5"])"},
      {"%@, %d, %f and %s add the value",
       [](OVEntity* e) {
         return e->_parseDescription_isFormat_arguments(s("%@%d%f%s"), YES, s("obj"), 1000, 2.5, "text");
       },
       R"(["obj", #1000, #2.5, "text"])"},
      {"%A adds the property it names",
       [](OVEntity* e) { return e->_parseDescription_isFormat_arguments(s("%A = 1"), YES, s("name")); },
       R"([@name, " = ", "1"])"},
      {"directives work inside a quoted section",
       [](OVEntity* e) { return e->_parseDescription_isFormat_arguments(s("name = '%@'"), YES, s("Smith")); },
       R"([@name, " = '", "Smith", "'"])"},
      {"a slot of another kind adds nothing and the next directive keeps its slot",
       [](OVEntity* e) { return e->_parseDescription_isFormat_arguments(s("%d %@"), YES, s("zz"), s("yy")); },
       R"([" ", "yy"])"},
      {"a list built from values keeps each one's own type",
       [](OVEntity* e) {
         ks::ArgListBuilder list;
         short small = -3;
         float half = 0.5f;
         unsigned long long big = 18446744073709551615ull;
         list.add(small);
         list.add(half);
         list.add(big);
         return e->_parseDescription_isFormat_arguments(s("%d,%f,%d"), YES, list.list());
       },
       R"([#-3, ",", #0.5, ",", #18446744073709551615])"},
      {"a directive with no argument left adds nothing",
       [](OVEntity* e) { return e->_parseDescription_isFormat_arguments(s("%@ salary"), YES); },
       R"([" ", @salary])"},
  };
  for (const DescriptionCase& c : cases) EXPECT_EQ(shape(c.parse(employee)), c.expected) << c.what;
}

TEST_F(DescriptionTest, ElementsAreLiteralStringsAndTheArrayHasNoDecoration) {
  id parsed = parse("salary > 1000");
  ASSERT_TRUE(ks::rootFace(parsed)->isKindOfClass(OVExpressionArray::class_()));
  OVExpressionArray* array = ks::as<OVExpressionArray>(parsed);
  EXPECT_EQ(array->objectAtIndex(0), static_cast<id>(employee->attributeNamed(s("salary"))));
  EXPECT_EQ(text(array->prefix()) + text(array->infix()) + text(array->suffix()), "");
  EXPECT_EQ(text(array->valueForSQLExpression(nil)), "salary > 1000");
}

TEST_F(DescriptionTest, RaisesForAnOpenQuoteAndAnUnknownPropertyDirective) {
  struct Failure {
    std::function<void()> parse;
    const char* name;
    const char* reason;
  };
  const Failure failures[] = {
      {[&] { parse("name = 'Smith"); }, "KSInternalInconsistencyException",
       "_parseDescription:isFormat:arguments:: unterminated string literal in qualifier description: "
       "name = 'Smith\n"},
      {[&] { employee->_parseDescription_isFormat_arguments(s("\"open %% 'x'"), YES); },
       "KSInternalInconsistencyException",
       "_parseDescription:isFormat:arguments:: unterminated string literal in qualifier description: "
       "\"open %% 'x'\n"},
      {[&] { employee->_parseDescription_isFormat_arguments(s("%A > 1"), YES, s("nobody")); }, "KSParseErrorException",
       "_parseDescription:isFormat:arguments:: unknown property: nobody\n"},
  };
  for (const Failure& f : failures) {
    Raised raised = raisedBy(f.parse);
    EXPECT_EQ(raised.name, f.name);
    EXPECT_EQ(raised.reason, f.reason);
  }
}

TEST_F(DescriptionTest, NewStringTakesThePendingCharactersAndEmptiesTheCount) {
  unichar buffer[] = {'a', 'b', 'c'};
  uint32_t count = 3;
  KSString* made = employee->_newStringWithBuffer_length(buffer, &count);
  EXPECT_EQ(text(made), "abc");
  EXPECT_EQ(count, 0u);
  KSRelease(made);
  EXPECT_EQ(employee->_newStringWithBuffer_length(buffer, &count), nil);
  EXPECT_EQ(employee->_newStringWithBuffer_length(buffer, nullptr), nil);
}

TEST_F(DescriptionTest, AnEntityRendersAsItsExternalName) {
  EXPECT_EQ(text(employee->valueForSQLExpression(nil)), "EMP");
  EXPECT_EQ(text(employee->valueForSQLExpression(exprtest::sqlExpression(employee))), "EMP");
}

class PropertyPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    person = exprtest::companyModel()->entityNamed(s("Person"));
  }
  void TearDown() override { delete pool; }

  ks::AutoreleasePool* pool = nullptr;
  OVEntity* person = nullptr;
};

TEST_F(PropertyPathTest, DottedNamesResolveFromTheEntityThroughItsRelationships) {
  struct Case {
    const char* name;
    const char* property;      // _parsePropertyName:
    const char* relationship;  // _parseRelationshipPath:
  };
  const Case cases[] = {
      {"salary", "@salary", "nil"},
      {"yearly", "@yearly", "nil"},  // derived attributes are named like any other
      {"toDept", "&toDept", ".[&toDept]"},
      {"toDept.title", ".[&toDept, @title]", "nil"},
      {"toDept.toCompany", ".[&toDept, &toCompany]", ".[&toDept, &toCompany]"},
      {"toDept.toCompany.name", ".[&toDept, &toCompany, @name]", "nil"},
      // A flattened relationship contributes the relationships it stands for.
      {"toCompany", ".[&toDept, &toCompany]", ".[&toDept, &toCompany]"},
      {"toCompany.name", ".[&toDept, &toCompany, @name]", "nil"},
      {"toDept.employees.toDept", ".[&toDept, &employees, &toDept]", ".[&toDept, &employees, &toDept]"},
      // A middle part that names an attribute, or nothing, resolves to nil.
      {"salary.title", "nil", "nil"},
      {"toDept.nothing", "nil", "nil"},
      {"toDept.title.name", "nil", "nil"},
      {"", "nil", "nil"},
      {"toDept.", "nil", "nil"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape(person->_parsePropertyName(s(c.name))), c.property) << c.name;
    EXPECT_EQ(shape(person->_parseRelationshipPath(s(c.name))), c.relationship) << c.name;
  }
}

TEST_F(PropertyPathTest, PathsInADescriptionRenderAsTextOrThroughTheSQLExpression) {
  id parsed = person->_parseDescription_isFormat_arguments(s("toCompany.name = 'X' or salary > 1"), NO, KSArgList{});
  EXPECT_EQ(shape(parsed), R"([.[&toDept, &toCompany, @name], " = 'X' ", "or", " ", @salary, " > ", "1"])");
  OVExpressionArray* array = ks::as<OVExpressionArray>(parsed);
  EXPECT_EQ(text(array->valueForSQLExpression(nil)), "toDept.toCompany.name = 'X' or salary > 1");
  // The flattened toCompany is written through its definition: toDept is
  // t1, toDept.toCompany t2.
  EXPECT_EQ(text(array->valueForSQLExpression(exprtest::sqlExpression(person))), "t2.NAME = 'X' or t0.SALARY > 1");
}

}  // namespace

}  // namespace expression_description_test
