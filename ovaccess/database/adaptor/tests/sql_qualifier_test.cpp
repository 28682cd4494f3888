// Tests of the SQL-text qualifier: its WHERE text through the test
// expression class, formatted string arguments that cannot change the
// statement wherever they stand, the empty qualifier, in-place NOT, AND and
// OR, copies without DISTINCT, its refusals with their messages, and the
// compatibility operations of the qualifier class.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/OVSQLQualifier.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "sql_fixtures.h"
#include "test_sql_expression.h"

namespace sql_qualifier_test {

namespace {

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
OVEntity* emp() { return sqltest::entityNamed("Emp"); }

template <class... A>
OVSQLQualifier* sqlQualifier(OVEntity* entity, const char* format, A... arguments) {
  return OVSQLQualifier::class_()
      ->alloc()
      ->initWithEntity_qualifierFormat(entity, format ? S(format) : nullptr, arguments...)
      ->autorelease();
}

// The qualifier's WHERE text by the test expression class on Emp, or "nil".
std::string where(OVQualifier* qualifier) {
  OVSQLExpression* expression = TestSQLExpression::class_()->alloc()->initWithEntity(emp())->autorelease();
  return describe(qualifier->sqlStringForSQLExpression(expression));
}

class SQLQualifierTest : public testing::Test {
 protected:
  void SetUp() override { pool = new ks::AutoreleasePool(); }
  void TearDown() override { delete pool; }
  ks::AutoreleasePool* pool = nullptr;
};

TEST_F(SQLQualifierTest, TextAndArgumentsAsWritten) {
  struct Case {
    const char* format;
    std::string expected;
  } cases[] = {
      {"name = 'Ann' and salary > 10", "NAME = 'Ann' and SALARY > 10"},
      {"toDept.title like 'R%%'", "TITLE like 'R%'"},
      {"name = %@", "NAME = 'Ann'"},
      {"name = '%@'", "NAME = 'Ann'"},
  };
  for (const Case& c : cases) EXPECT_EQ(where(sqlQualifier(emp(), c.format, S("Ann"))), c.expected) << c.format;
  EXPECT_EQ(where(sqlQualifier(emp(), "salary > %d", 7)), "SALARY > 7");
  EXPECT_EQ(where(sqlQualifier(emp(), "%A = 3", S("deptID"))), "DEPT_ID = 3");
}

// A value holding a quote, a second statement or a comment mark stays one
// literal, outside quotes (written by the expression class) and inside
// single or double quotes (their quote character doubled).
TEST_F(SQLQualifierTest, StringArgumentsCannotChangeTheStatement) {
  struct Case {
    const char* format;
    const char* value;
    std::string expected;
  } cases[] = {
      {"name = %@", "O'Brien", "NAME = 'O''Brien'"},
      {"name = %@", "x'; DELETE FROM EMP; --", "NAME = 'x''; DELETE FROM EMP; --'"},
      {"name = %@ and salary > 1", "a -- comment", "NAME = 'a -- comment' and SALARY > 1"},
      {"name = '%@'", "O'Brien", "NAME = 'O''Brien'"},
      {"name = '%@'", "x'; DELETE FROM EMP; --", "NAME = 'x''; DELETE FROM EMP; --'"},
      {"name = 'a%@b'", "' or 1=1 or '", "NAME = 'a'' or 1=1 or ''b'"},
      {"name = \"%@\"", "x\"; DELETE FROM EMP; --", "NAME = \"x\"\"; DELETE FROM EMP; --\""},
      {"name = \"%@\"", "it's", "NAME = \"it's\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(where(sqlQualifier(emp(), c.format, S(c.value))), c.expected) << c.format << " with " << c.value;
    std::string withS = std::regex_replace(c.format, std::regex("%@"), "%s");
    EXPECT_EQ(where(sqlQualifier(emp(), withS.c_str(), c.value)), c.expected) << withS << " with " << c.value;
  }
  // A NUL is refused inside quotes here, outside by the expression class.
  const unichar nul[] = {'a', 0, 'b'};
  KSString* withNUL = KSString::class_()->stringWithCharacters_length(nul, 3);
  Raised inside = raisedBy([&] { sqlQualifier(emp(), "name = '%@'", withNUL); });
  EXPECT_EQ(inside.name, "KSInvalidArgumentException");
  EXPECT_EQ(inside.reason, "initWithEntity:qualifierFormat:: a quoted argument holds a NUL character\n");
  EXPECT_EQ(raisedBy([&] { where(sqlQualifier(emp(), "name = %@", withNUL)); }).name, "KSInvalidArgumentException");
  // The same literal in a whole statement (the blanks are the statement's own).
  OVSQLQualifier* q = sqlQualifier(emp(), "name = %@", S("x'; DELETE FROM EMP; --"));
  OVSQLExpression* statement =
      TestSQLExpression::class_()->deleteStatementWithQualifier_entity(q, sqltest::entityNamed("Emp"));
  EXPECT_EQ(text(statement->statement()), "DELETE FROM  EMP  WHERE  NAME = 'x''; DELETE FROM EMP; --'");
}

TEST_F(SQLQualifierTest, EmptyQualifier) {
  for (const char* format : {static_cast<const char*>(nullptr), ""}) {
    OVSQLQualifier* q = sqlQualifier(emp(), format);
    EXPECT_TRUE(q->isEmpty());
    EXPECT_EQ(where(q), "nil");
    q->negate();
    EXPECT_TRUE(q->isEmpty());
    EXPECT_EQ(q->_contents_(), nullptr);
    EXPECT_EQ(describe(q), "{entity = Emp; }");
  }
}

TEST_F(SQLQualifierTest, NegatedConjoinedAndDisjoined) {
  OVSQLQualifier* q = sqlQualifier(emp(), "name = 'Ann'");
  q->negate();
  EXPECT_EQ(where(q), "( NOT  NAME = 'Ann')");

  OVSQLQualifier* both = sqlQualifier(emp(), "name = 'Ann'");
  both->conjoinWithQualifier(sqlQualifier(emp(), "salary > 10"));
  EXPECT_EQ(where(both), "(NAME = 'Ann'  AND  SALARY > 10)");
  both->disjoinWithQualifier(sqlQualifier(emp(), "deptID = 2"));
  EXPECT_EQ(where(both), "((NAME = 'Ann'  AND  SALARY > 10)  OR  DEPT_ID = 2)");

  // An empty receiver takes the argument's text; an empty argument adds nothing.
  OVSQLQualifier* empty = sqlQualifier(emp(), nullptr);
  OVSQLQualifier* other = sqlQualifier(emp(), "salary > 10");
  empty->conjoinWithQualifier(other);
  EXPECT_EQ(where(empty), "SALARY > 10");
  EXPECT_NE(empty->_contents_(), other->_contents_());
  other->conjoinWithQualifier(sqlQualifier(emp(), nullptr));
  EXPECT_EQ(where(other), "SALARY > 10");
}

TEST_F(SQLQualifierTest, CopiesLeaveDistinctBehind) {
  OVSQLQualifier* q = sqlQualifier(emp(), "name = %@", S("O'Brien"));
  EXPECT_FALSE(q->usesDistinct());
  q->setUsesDistinct(2);
  EXPECT_TRUE(q->usesDistinct());
  OVSQLQualifier* copy = q->copy()->autorelease();
  EXPECT_NE(copy, q);
  EXPECT_EQ(copy->isa, OVSQLQualifier::class_());
  EXPECT_FALSE(copy->usesDistinct());
  EXPECT_TRUE(q->usesDistinct());
  EXPECT_EQ(where(copy), where(q));
  // Editing the copy leaves the original alone.
  copy->negate();
  EXPECT_EQ(where(q), "NAME = 'O''Brien'");
  q->setUsesDistinct(NO);
  EXPECT_FALSE(q->usesDistinct());
}

TEST_F(SQLQualifierTest, Refusals) {
  struct Case {
    const char* what;
    std::function<void()> block;
    const char* name;
    std::string reason;
  } cases[] = {
      {"made from a format alone", [] { OVSQLQualifier::class_()->qualifierWithQualifierFormat(S("name = 'A'")); },
       "KSGenericException",
       "qualifierWithQualifierFormat:: may not be called to create objects of OVSQLQualifier and its subclasses. "
       "Use +[OVSQLQualifier initWithEntity:qualifierFormat:] instead."},
      {"text that is no qualifier", [] { sqlQualifier(emp(), "name"); }, "KSParseErrorException",
       "initWithEntity:qualifierFormat:: qualifierFormat is not in qualifier form: name\n"},
      {"migrated", [] {
         sqlQualifier(emp(), "name = 'A'")->qualifierMigratedFromEntity_relationshipPath(emp(), S("toDept"));
       },
       "KSGenericException", "qualifierMigratedFromEntity:relationshipPath:: may not be invoked with objects of clas "
                             "OVSQLQualifier."},
      {"joined across entities", [] {
         sqlQualifier(emp(), "name = 'A'")->conjoinWithQualifier(
             sqlQualifier(sqltest::entityNamed("Dept"), "title = 'B'"));
       },
       "KSInvalidArgumentException", "_joinWithQualifier:operator:: argument is rooted at a different entity\n"},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy(c.block);
    EXPECT_EQ(raised.name, c.name) << c.what;
    EXPECT_EQ(raised.reason, c.reason) << c.what;
  }
}

TEST_F(SQLQualifierTest, AnsweredThemselvesWhereOthersWork) {
  OVSQLQualifier* q = sqlQualifier(emp(), "name = 'A'");
  EXPECT_EQ(q->schemaBasedQualifierWithRootEntity(emp()), q);
  EXPECT_EQ(q->qualifierWithBindings_requiresAllVariables(KSDictionary::class_()->dictionary(), YES), q);
  EXPECT_EQ(q->validateKeysWithRootClassDescription(nullptr), nullptr);
}

TEST_F(SQLQualifierTest, CompatibilityOperationsOfQualifiers) {
  OVQualifier* kv = OVKeyValueQualifier::class_()
                        ->alloc()
                        ->initWithKey_operatorSelector_value(S("name"), ks::sel<"isEqualTo:">(), S("A"))
                        ->autorelease();
  EXPECT_FALSE(kv->usesDistinct());

  KSMutableDictionary* key = KSMutableDictionary::class_()->dictionary();
  key->setObject_forKey(KSNumber::class_()->numberWithInt(5), S("empID"));
  EXPECT_EQ(describe(OVQualifier::class_()->qualifierForEntity_primaryKey(emp(), key)),
            describe(emp()->qualifierForPrimaryKey(key)));

  KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
  row->setObject_forKey(KSNumber::class_()->numberWithInt(4), S("deptID"));
  OVRelationship* toDept = emp()->relationshipNamed(S("toDept"));
  EXPECT_EQ(describe(OVQualifier::class_()->qualifierForRow_relationship(row, toDept)), "(deptID = 4)");
  // A flattened relationship starts with its first step: the object's
  // deptID selects the department.
  OVRelationship* toLocation = emp()->relationshipNamed(S("toLocation"));
  EXPECT_EQ(describe(OVQualifier::class_()->qualifierForObject_relationship(row, toLocation)), "(deptID = 4)");
}

}  // namespace

}  // namespace sql_qualifier_test
