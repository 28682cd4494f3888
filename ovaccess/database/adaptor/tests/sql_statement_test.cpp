// Golden texts of the statements TestSQLExpression writes for the shared
// SQL test model, blanks exact: selects with aliases, joins and their outer
// marks, the lock clause, ORDER BY and DISTINCT; inserts, updates and
// deletes with their values as the value hook answers them; the failure
// messages in the order they are checked; and names quoted alike in all
// four statements.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"
#include "sql_fixtures.h"
#include "test_sql_expression.h"

namespace sql_statement_test {

// Writes every value as its attribute's name in angle brackets.
struct NamingSQLExpression : TestSQLExpression {
  KS_CLASS_FACE(NamingSQLExpression)
};

namespace {

KSString* namedValue(NamingSQLExpression*, SEL, id, KSString* name) {
  return KSString::class_()->stringWithFormat(ks::str<"<%@>">(), name);
}

}  // namespace

KS_CLASS_DEFINITION(NamingSQLExpression, TestSQLExpression);
KS_REGISTER_CLASS(NamingSQLExpression, {ks::method<namedValue>("sqlStringForValue:attributeNamed:")}, {});

// Each overrides one hook an insert's lists are written with, so that the
// statement shows the hook was sent.
#define HOOK_CLASS(Name)  \
  struct Name : TestSQLExpression { \
    KS_CLASS_FACE(Name)   \
  };
HOOK_CLASS(BracketingColumnsExpression)
HOOK_CLASS(LowerCaseNamesExpression)
HOOK_CLASS(PipedListsExpression)
HOOK_CLASS(SalaryLeavingExpression)
HOOK_CLASS(RowIDListExpression)
HOOK_CLASS(DefaultValueListExpression)
HOOK_CLASS(BacktickQuotingExpression)
#undef HOOK_CLASS

namespace {

KSString* bracketedColumn(BracketingColumnsExpression* self, SEL cmd, OVAttribute* attribute) {
  KSString* column = ks::sendSuper<KSString*>(&BracketingColumnsExpression::_obrt_class, self, cmd, attribute);
  return KSString::class_()->stringWithFormat(ks::str<"[%@]">(), column);
}

KSString* lowerCaseName(LowerCaseNamesExpression*, SEL, KSString* name) { return name->lowercaseString(); }

void pipedItem(PipedListsExpression*, SEL, KSString* item, KSMutableString* list) {
  if (list->length() > 0) list->appendString(ks::str<" | ">());
  list->appendString(item);
}

void insertAllButSalary(SalaryLeavingExpression* self, SEL cmd, OVAttribute* attribute, id value) {
  if (attribute->name()->isEqualToString(ks::str<"salary">())) return;
  ks::sendSuper<void>(&SalaryLeavingExpression::_obrt_class, self, cmd, attribute, value);
}

// The list starts with a column the database fills itself.
template <class Expression>
KSMutableString* seededList(Expression* self, SEL cmd, KSString* seed) {
  auto* list = ks::sendSuper<KSMutableString*>(&Expression::_obrt_class, self, cmd);
  if (list->length() == 0) list->appendString(seed);
  return list;
}
KSMutableString* rowIDList(RowIDListExpression* self, SEL cmd) { return seededList(self, cmd, ks::str<"ROW_ID">()); }
KSMutableString* defaultValueList(DefaultValueListExpression* self, SEL cmd) {
  return seededList(self, cmd, ks::str<"DEFAULT">());
}

KSString* backtick(BacktickQuotingExpression*, SEL) { return ks::str<"`">(); }

}  // namespace

KS_CLASS_DEFINITION(BracketingColumnsExpression, TestSQLExpression);
KS_REGISTER_CLASS(BracketingColumnsExpression, {ks::method<bracketedColumn>("sqlStringForAttribute:")}, {});
KS_CLASS_DEFINITION(LowerCaseNamesExpression, TestSQLExpression);
KS_REGISTER_CLASS(LowerCaseNamesExpression, {ks::method<lowerCaseName>("sqlStringForSchemaObjectName:")}, {});
KS_CLASS_DEFINITION(PipedListsExpression, TestSQLExpression);
KS_REGISTER_CLASS(PipedListsExpression, {ks::method<pipedItem>("appendItem:toListString:")}, {});
KS_CLASS_DEFINITION(SalaryLeavingExpression, TestSQLExpression);
KS_REGISTER_CLASS(SalaryLeavingExpression, {ks::method<insertAllButSalary>("addInsertListAttribute:value:")}, {});
KS_CLASS_DEFINITION(RowIDListExpression, TestSQLExpression);
KS_REGISTER_CLASS(RowIDListExpression, {ks::method<rowIDList>("listString")}, {});
KS_CLASS_DEFINITION(DefaultValueListExpression, TestSQLExpression);
KS_REGISTER_CLASS(DefaultValueListExpression, {ks::method<defaultValueList>("valueList")}, {});
KS_CLASS_DEFINITION(BacktickQuotingExpression, TestSQLExpression);
KS_REGISTER_CLASS(BacktickQuotingExpression, {ks::method<backtick>("externalNameQuoteCharacter")}, {});

namespace {

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

OVQualifier* qualifier(const char* text) { return OVQualifier::class_()->qualifierWithQualifierFormat(S(text)); }

class SQLStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    TestSQLExpression::class_()->setUseBindVariables(YES);
    TestSQLExpression::class_()->setUseQuotedExternalNames(NO);
    emp = sqltest::entityNamed("Emp");
  }
  void TearDown() override {
    TestSQLExpression::class_()->setUseQuotedExternalNames(NO);
    delete pool;
  }

  std::string select(OVEntity* entity, std::initializer_list<const char*> attributes, OVFetchSpecification* fetch,
                     bool lock = false) {
    return text(TestSQLExpression::class_()
                    ->selectStatementForAttributes_lock_fetchSpecification_entity(
                        sqltest::attributesNamed(entity, attributes), lock ? YES : NO, fetch, entity)
                    ->statement());
  }

  ks::AutoreleasePool* pool = nullptr;
  OVEntity* emp = nullptr;
};

TEST_F(SQLStatementTest, SelectsWriteAliasesJoinsLocksAndOrderings) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> attributes;
    const char* qualifier;
    std::initializer_list<std::pair<const char*, const char*>> orderings;
    bool lock;
    bool distinct;
    const char* expected;
  };
  const Case cases[] = {
      {"a qualifier, a join after it with AND, an ordering",
       {"name", "deptTitle"}, "salary > 1000", {{"name", "compareAscending:"}}, false, false,
       "SELECT  t0.NAME, t1.TITLE  FROM  EMP t0, DEPT t1  WHERE  t0.SALARY > ?  AND  t0.DEPT_ID = t1.DEPT_ID  "
       "ORDER BY  t0.NAME asc"},
      {"flattened attributes of one path only: no aliases, the path's table",
       {"deptTitle"}, nullptr, {}, false, false, "SELECT  TITLE  FROM  DEPT"},
      {"one plain attribute turns aliases on; joins without a qualifier open with WHERE",
       {"deptTitle", "name"}, nullptr, {}, false, false,
       "SELECT  t1.TITLE, t0.NAME  FROM  EMP t0, DEPT t1  WHERE  t0.DEPT_ID = t1.DEPT_ID"},
      {"a path of two relationships: t1 for its first step, t2 for the whole",
       {"name", "city"}, nullptr, {}, false, false,
       "SELECT  t0.NAME, t2.CITY  FROM  EMP t0, DEPT t1, LOCATION t2  WHERE  t0.DEPT_ID = t1.DEPT_ID and "
       "t1.LOC_ID = t2.LOC_ID"},
      {"a flattened relationship shares the alias of the path it stands for",
       {"name", "city"}, nullptr, {{"toLocation.city", "compareDescending:"}}, false, false,
       "SELECT  t0.NAME, t2.CITY  FROM  EMP t0, DEPT t1, LOCATION t2  WHERE  t0.DEPT_ID = t1.DEPT_ID and "
       "t1.LOC_ID = t2.LOC_ID  ORDER BY  t2.CITY desc"},
      {"the lock clause stands before WHERE",
       {"name"}, "salary > 10", {}, true, false, "SELECT  t0.NAME  FROM  EMP t0 HOLDLOCK  WHERE  t0.SALARY > ?"},
      {"no lock clause without a lock", {"name"}, nullptr, {}, false, false, "SELECT  t0.NAME  FROM  EMP t0"},
      {"DISTINCT", {"name"}, nullptr, {}, false, true, "SELECT DISTINCT  t0.NAME  FROM  EMP t0"},
      {"a left outer join marks the left side",
       {"name"}, nullptr, {{"toBoss.name", "compareAscending:"}}, false, false,
       "SELECT  t0.NAME  FROM  EMP t0, EMP t1  WHERE  t0.BOSS_ID *= t1.EMP_ID  ORDER BY  t1.NAME asc"},
      {"a right outer join on a two-column key marks the right side of each join",
       {"name"}, nullptr, {{"toProject.title", "compareAscending:"}}, false, false,
       "SELECT  t0.NAME  FROM  EMP t0, PROJECT t1  WHERE  t0.PROJ_NO =* t1.PROJ_NO and t0.PROJ_SITE =* "
       "t1.PROJ_SITE  ORDER BY  t1.TITLE asc"},
      {"a full outer join marks both sides",
       {"name"}, nullptr, {{"toMentor.name", "compareAscending:"}}, false, false,
       "SELECT  t0.NAME  FROM  EMP t0, EMP t1  WHERE  t0.MENTOR_ID *=* t1.EMP_ID  ORDER BY  t1.NAME asc"},
      {"the FROM list and joins follow the order paths were added",
       {"name"}, nullptr, {{"toMentor.name", "compareAscending:"}, {"toBoss.name", "compareAscending:"}}, false,
       false,
       "SELECT  t0.NAME  FROM  EMP t0, EMP t1, EMP t2  WHERE  t0.MENTOR_ID *=* t1.EMP_ID and t0.BOSS_ID *= "
       "t2.EMP_ID  ORDER BY  t1.NAME asc, t2.NAME asc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(select(emp, c.attributes, sqltest::fetch(emp, c.qualifier, c.orderings, c.distinct), c.lock),
              c.expected)
        << c.what;
}

TEST_F(SQLStatementTest, EachOrderingSelectorHasItsForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"compareAscending:", "t0.NAME asc"},
      {"compareDescending:", "t0.NAME desc"},
      {"compareCaseInsensitiveAscending:", "upper(t0.NAME) asc"},
      {"compareCaseInsensitiveDescending:", "upper(t0.NAME) desc"},
      {"compareByLength:", "(t0.NAME)"},
  };
  for (auto& [selector, clause] : cases)
    EXPECT_EQ(select(emp, {"empID"}, sqltest::fetch(emp, nullptr, {{"name", selector}})),
              std::string("SELECT  t0.EMP_ID  FROM  EMP t0  ORDER BY  ") + clause)
        << selector;
}

TEST_F(SQLStatementTest, TheRestrictingQualifierComesFirst) {
  OVEntity* active = sqltest::entityNamed("ActiveEmp");
  EXPECT_EQ(select(active, {"name"}, sqltest::fetch(active, "name = 'Bo'")),
            "SELECT  t0.NAME  FROM  EMP t0  WHERE  (t0.STATUS = ? AND t0.NAME = ?)");
  EXPECT_EQ(select(active, {"name"}, sqltest::fetch(active)), "SELECT  t0.NAME  FROM  EMP t0  WHERE  t0.STATUS = ?");
}

// The auxiliary qualifier of a relationship on a path is moved to the root
// entity along that path and added to the fetch's WHERE text.
TEST_F(SQLStatementTest, AnAuxiliaryQualifierJoinsTheWhereClause) {
  OVRelationship* toProject = emp->relationshipNamed(S("toProject"));
  toProject->setAuxiliaryQualifier(qualifier("title = 'Lab'"));
  std::initializer_list<std::pair<const char*, const char*>> byTitle = {{"toProject.title", "compareAscending:"}};
  EXPECT_EQ(select(emp, {"name"}, sqltest::fetch(emp, "salary > 5", byTitle)),
            "SELECT  t0.NAME  FROM  EMP t0, PROJECT t1  WHERE  t0.SALARY > ? and t1.TITLE = ?  AND  t0.PROJ_NO =* "
            "t1.PROJ_NO and t0.PROJ_SITE =* t1.PROJ_SITE  ORDER BY  t1.TITLE asc");
  EXPECT_EQ(select(emp, {"name"}, sqltest::fetch(emp, nullptr, byTitle)),
            "SELECT  t0.NAME  FROM  EMP t0, PROJECT t1  WHERE  t1.TITLE = ?  AND  t0.PROJ_NO =* t1.PROJ_NO and "
            "t0.PROJ_SITE =* t1.PROJ_SITE  ORDER BY  t1.TITLE asc");
  toProject->setAuxiliaryQualifier(nullptr);
}

TEST_F(SQLStatementTest, RowStatementsWriteNamesWithoutAliases) {
  auto* meta = TestSQLExpression::class_();
  KSDictionary* salary = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSNumber::class_()->numberWithInt(10), S("salary"));
  KSDictionary* nameAndSalary = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      S("Bo"), S("name"), KSNumber::class_()->numberWithInt(10), S("salary"));
  // An AND of nothing writes no SQL at all.
  OVQualifier* writesNothing = OVAndQualifier::class_()->alloc()->initWithQualifierArray(KSArray::class_()->array())
                                   ->autorelease();
  const std::pair<OVSQLExpression*, const char*> cases[] = {
      // Columns follow the row's own key order, which for these two keys is
      // salary first.
      {meta->insertStatementForRow_entity(nameAndSalary, emp), "INSERT INTO  EMP (SALARY, NAME)  VALUES  (?, ?)"},
      {meta->updateStatementForRow_qualifier_entity(salary, qualifier("empID = 7"), emp),
       "UPDATE  EMP  SET  SALARY = ?  WHERE  EMP_ID = ?"},
      {meta->updateStatementForRow_qualifier_entity(salary, writesNothing, emp), "UPDATE  EMP  SET  SALARY = ?  WHERE  "},
      {meta->deleteStatementWithQualifier_entity(qualifier("empID = 7"), emp), "DELETE FROM  EMP  WHERE  EMP_ID = ?"},
      {meta->deleteStatementWithQualifier_entity(nullptr, emp), "DELETE FROM  EMP"},
      // A qualifier given but writing nothing must not become a DELETE of
      // every row: the WHERE stays, empty, and the database refuses it.
      {meta->deleteStatementWithQualifier_entity(writesNothing, emp), "DELETE FROM  EMP  WHERE  "},
  };
  for (auto& [expression, expected] : cases) {
    EXPECT_EQ(text(expression->statement()), expected);
    EXPECT_FALSE(expression->useAliases()) << expected;
  }
}

TEST_F(SQLStatementTest, BindingsFollowStatementOrderAndShowInTheDescription) {
  KSDictionary* row = KSDictionary::class_()->dictionaryWithObjectsAndKeys(KSNumber::class_()->numberWithInt(10),
                                                                           S("salary"));
  OVSQLExpression* update =
      TestSQLExpression::class_()->updateStatementForRow_qualifier_entity(row, qualifier("empID = 7"), emp);
  KSArray* bindings = update->bindVariableDictionaries();
  ASSERT_EQ(bindings ? bindings->count() : 0u, 2u);
  const std::pair<const char*, int> expected[] = {{"SALARY", 10}, {"EMP_ID", 7}};
  for (uint32_t i = 0; i < 2; ++i) {
    auto* binding = ks::as<KSDictionary>(bindings->objectAtIndex(i));
    EXPECT_EQ(text(ks::as<KSString>(binding->objectForKey(OVBindVariableNameKey))), expected[i].first);
    EXPECT_EQ(ks::as<KSNumber>(binding->objectForKey(OVBindVariableValueKey))->intValue(), expected[i].second);
  }
  EXPECT_EQ(describe(update),
            "<TestSQLExpression: \"UPDATE  EMP  SET  SALARY = ?  WHERE  EMP_ID = ?\" withBindings:" +
                describe(KSDictionary::class_()->dictionaryWithObjectsAndKeys(KSNumber::class_()->numberWithInt(10),
                                                                              S("SALARY"),
                                                                              KSNumber::class_()->numberWithInt(7),
                                                                              S("EMP_ID"))) +
                ">");
  OVSQLExpression* raw = TestSQLExpression::class_()->expressionForString(S("SELECT 1"));
  EXPECT_EQ(describe(raw), "<TestSQLExpression: \"SELECT 1\">");
  EXPECT_EQ(raw->entity(), nil);
}

// A statement with more bindings than the expression first makes room for
// keeps each in the place its value takes in the text.
TEST_F(SQLStatementTest, ManyBindingsKeepTheirStatementOrder) {
  const char* names[] = {"empID", "name", "salary", "deptID", "projNo", "projSite", "bossID", "mentorID"};
  KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
  for (int i = 0; i < 8; ++i) row->setObject_forKey(KSNumber::class_()->numberWithInt(100 + i), S(names[i]));
  OVSQLExpression* update =
      TestSQLExpression::class_()->updateStatementForRow_qualifier_entity(row, qualifier("empID = 7"), emp);
  KSArray* items = update->listString()->componentsSeparatedByString(S(", "));
  KSArray* bindings = update->bindVariableDictionaries();
  ASSERT_EQ(items->count(), 8u);
  ASSERT_EQ(bindings ? bindings->count() : 0u, 9u);
  for (uint32_t i = 0; i < 9; ++i) {
    auto* binding = ks::as<KSDictionary>(bindings->objectAtIndex(i));
    auto* attribute = ks::as<OVAttribute>(binding->objectForKey(OVBindVariableAttributeKey));
    id value = binding->objectForKey(OVBindVariableValueKey);
    if (i < 8) {
      EXPECT_EQ(text(ks::as<KSString>(items->objectAtIndex(i))), text(attribute->columnName()) + " = ?");
      EXPECT_EQ(value, row->objectForKey(attribute->name()));
    } else {
      EXPECT_EQ(text(attribute->columnName()), "EMP_ID");
      EXPECT_EQ(ks::as<KSNumber>(value)->intValue(), 7);
    }
  }
}

// A value written for an insert or update goes through
// sqlStringForValue:attributeNamed: as the base class answers it, by the
// attribute's name in the expression's entity, unless a subclass answers it.
TEST_F(SQLStatementTest, RowValuesAreWhatTheValueHookAnswersForTheName) {
  KSDictionary* row = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      S("Bo"), S("name"), KSNumber::class_()->numberWithInt(10), S("salary"));
  const std::pair<Class, const char*> cases[] = {
      {TestSQLExpression::class_(), "INSERT INTO  EMP (SALARY, NAME)  VALUES  (?, ?)"},
      {NamingSQLExpression::class_(), "INSERT INTO  EMP (SALARY, NAME)  VALUES  (<salary>, <name>)"},
  };
  for (auto& [cls, expected] : cases) {
    EXPECT_EQ(text(ks::asClass<OVSQLExpression>(cls)->insertStatementForRow_entity(row, emp)->statement()), expected);
  }
  EXPECT_EQ(text(NamingSQLExpression::class_()
                     ->updateStatementForRow_qualifier_entity(row, qualifier("empID = 7"), emp)
                     ->statement()),
            "UPDATE  EMP  SET  SALARY = <salary>, NAME = <name>  WHERE  EMP_ID = <empID>");

  // An attribute of another entity is written as the expression's own
  // attribute of that name.
  OVAttribute* projectSite = sqltest::entityNamed("Project")->attributeNamed(S("projSite"));
  OVSQLExpression* insert = TestSQLExpression::class_()->alloc()->initWithEntity(emp)->autorelease();
  insert->addInsertListAttribute_value(projectSite, S("north"));
  KSArray* bindings = insert->bindVariableDictionaries();
  ASSERT_EQ(bindings ? bindings->count() : 0u, 1u);
  EXPECT_EQ(ks::as<KSDictionary>(bindings->objectAtIndex(0))->objectForKey(OVBindVariableAttributeKey),
            emp->attributeNamed(S("projSite")));
}

// An insert writes its lists without sending these hooks while they are the
// base class's own; a class that overrides one gets it sent.
TEST_F(SQLStatementTest, InsertListsGoThroughEveryOverriddenHook) {
  KSDictionary* row = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      S("Bo"), S("name"), KSNumber::class_()->numberWithInt(10), S("salary"));
  const std::pair<Class, const char*> cases[] = {
      {TestSQLExpression::class_(), "INSERT INTO  EMP (SALARY, NAME)  VALUES  (?, ?)"},
      {BracketingColumnsExpression::class_(), "INSERT INTO  EMP ([SALARY], [NAME])  VALUES  (?, ?)"},
      {LowerCaseNamesExpression::class_(), "INSERT INTO  emp (salary, name)  VALUES  (?, ?)"},
      {PipedListsExpression::class_(), "INSERT INTO  EMP (SALARY | NAME)  VALUES  (? | ?)"},
      {SalaryLeavingExpression::class_(), "INSERT INTO  EMP (NAME)  VALUES  (?)"},
      {RowIDListExpression::class_(), "INSERT INTO  EMP (ROW_ID, SALARY, NAME)  VALUES  (?, ?)"},
      {DefaultValueListExpression::class_(), "INSERT INTO  EMP (SALARY, NAME)  VALUES  (DEFAULT, ?, ?)"},
      {BacktickQuotingExpression::class_(), "INSERT INTO  `EMP` (`SALARY`, `NAME`)  VALUES  (?, ?)"},
  };
  for (auto& [cls, expected] : cases)
    EXPECT_EQ(text(ks::asClass<OVSQLExpression>(cls)->insertStatementForRow_entity(row, emp)->statement()), expected)
        << text(KSStringFromClass(cls));

  // The lists stay with the expression, as mutable as the hooks leave them.
  OVSQLExpression* insert = TestSQLExpression::class_()->insertStatementForRow_entity(row, emp);
  insert->listString()->appendString(S(", ROW_ID"));
  insert->valueList()->appendString(S(", DEFAULT"));
  EXPECT_EQ(text(insert->listString()), "SALARY, NAME, ROW_ID");
  EXPECT_EQ(text(insert->valueList()), "?, ?, DEFAULT");
}

// Column names are quoted part by part as sqlStringForSchemaObjectName:
// quotes them, 8-bit or not.
TEST_F(SQLStatementTest, InsertColumnsAreQuotedAsEveryOtherName) {
  TestSQLExpression::class_()->setUseQuotedExternalNames(YES);
  OVAttribute* name = emp->attributeNamed(S("name"));
  KSDictionary* row = KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("Bo"), S("name"));
  const std::pair<const char*, const char*> cases[] = {
      {"NAME", R"(INSERT INTO  "EMP" ("NAME")  VALUES  (?))"},
      {"S.NAME", R"(INSERT INTO  "EMP" ("S"."NAME")  VALUES  (?))"},
      {"A..B.", R"(INSERT INTO  "EMP" ("A".""."B"."")  VALUES  (?))"},
      {"N\u00C4ME", "INSERT INTO  \"EMP\" (\"N\u00C4ME\")  VALUES  (?)"},
      {"S.N\u03A9", "INSERT INTO  \"EMP\" (\"S\".\"N\u03A9\")  VALUES  (?)"},
  };
  for (auto& [column, expected] : cases) {
    name->setColumnName(S(column));
    EXPECT_STREQ(TestSQLExpression::class_()->insertStatementForRow_entity(row, emp)->statement()->UTF8String(),
                 expected);
  }
  // A name made from a C string beyond ASCII in the default encoding keeps
  // its characters.
  name->setColumnName(KSString::class_()->stringWithCString_length("N\xC4ME", 4));
  EXPECT_STREQ(TestSQLExpression::class_()->insertStatementForRow_entity(row, emp)->statement()->UTF8String(),
               "INSERT INTO  \"EMP\" (\"N\u00C4ME\")  VALUES  (?)");
  name->setColumnName(S("NAME"));
}

TEST_F(SQLStatementTest, FailuresAreReportedInTheirOrder) {
  auto* meta = TestSQLExpression::class_();
  KSArray* name = sqltest::attributesNamed(emp, {"name"});
  KSArray* none = KSArray::class_()->array();
  OVFetchSpecification* fetch = sqltest::fetch(emp);
  KSDictionary* row = KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("Bo"), S("name"));
  KSDictionary* empty = KSDictionary::class_()->dictionary();
  KSDictionary* stranger = KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("x"), S("shoeSize"));
  OVEntity* broken = sqltest::entityNamed("Broken");
  struct Case {
    std::function<void()> block;
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {[&] { meta->selectStatementForAttributes_lock_fetchSpecification_entity(none, NO, nullptr, nullptr); },
       "KSInvalidArgumentException", "selectStatementForAttributes:lock:fetchSpecification:entity:: nothing to select\n"},
      {[&] { meta->selectStatementForAttributes_lock_fetchSpecification_entity(name, NO, nullptr, nullptr); },
       "KSInvalidArgumentException",
       "selectStatementForAttributes:lock:fetchSpecification:entity:: fetchSpecification is nil\n"},
      {[&] { meta->selectStatementForAttributes_lock_fetchSpecification_entity(name, NO, fetch, nullptr); },
       "KSInvalidArgumentException",
       "selectStatementForAttributes:lock:fetchSpecification:entity:: invalid (nil) entity\n"},
      {[&] { meta->updateStatementForRow_qualifier_entity(empty, nullptr, nullptr); }, "KSInvalidArgumentException",
       "updateStatementForRow:qualifier:entity:: nothing to update\n"},
      {[&] { meta->updateStatementForRow_qualifier_entity(row, nullptr, nullptr); }, "KSInvalidArgumentException",
       "updateStatementForRow:qualifier:entity:: entity may not be nil\n"},
      {[&] { meta->updateStatementForRow_qualifier_entity(row, nullptr, emp); }, "KSInvalidArgumentException",
       "updateStatementForRow:qualifier:entity:: qualifier may not be nil\n"},
      {[&] { meta->insertStatementForRow_entity(row, nullptr); }, "KSInvalidArgumentException",
       "insertStatementForRow:entity:: entity may not be nil\n"},
      {[&] { meta->insertStatementForRow_entity(stranger, emp); }, "KSInternalInconsistencyException",
       "prepareInsertExpressionWithRow:: row argument contains key 'shoeSize' which does not have corresponding "
       "attribute on entity 'Emp'\n"},
      {[&] { meta->updateStatementForRow_qualifier_entity(stranger, qualifier("empID = 1"), emp); },
       "KSInternalInconsistencyException",
       "prepareUpdateExpressionWithRow:qualifier:: row argument contains key 'shoeSize' which does not have "
       "corresponding attribute on entity 'Emp'\n"},
      {[&] { select(broken, {"ghost"}, sqltest::fetch(broken)); }, "KSInternalInconsistencyException",
       "sqlStringForAttribute:: attempt to generate SQL for attribute 'ghost' on entity 'Broken' with undefined "
       "column name. You must define a column name for this attribute before attempting a database operation."},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy(c.block);
    EXPECT_EQ(raised.name, c.name) << c.reason;
    EXPECT_EQ(raised.reason, c.reason);
  }
}

TEST_F(SQLStatementTest, AnUnreachableOrderingKeyIsNamed) {
  OVFetchSpecification* fetch = sqltest::fetch(emp, nullptr, {{"toDept.shoeSize", "compareAscending:"}});
  OVSortOrdering* ordering = ks::as<OVSortOrdering>(fetch->sortOrderings()->objectAtIndex(0));
  Raised raised = raisedBy([&] { select(emp, {"name"}, fetch); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  char address[32];
  std::snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(ks::pointerBits(ordering)));
  EXPECT_EQ(raised.reason, "addOrderByAttributeOrdering:: attempt to generate SQL for OVSortOrdering 0x" +
                               std::string(address) + " '" + describe(ordering) + "' failed because attribute " +
                               "identified by key 'toDept.shoeSize' was not reachable from from entity 'Emp'");
}

// With a quote character every table and column name is quoted, in
// statements with aliases and without, so all four name the same table.
TEST_F(SQLStatementTest, OneQuoteCharacterQuotesTheNamesOfAllFourStatements) {
  auto* meta = TestSQLExpression::class_();
  meta->setUseQuotedExternalNames(YES);
  KSDictionary* row = KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("Bo"), S("name"));
  const std::pair<std::string, const char*> cases[] = {
      {select(emp, {"name"}, sqltest::fetch(emp, "empID = 7")),
       R"(SELECT  t0."NAME"  FROM  "EMP" t0  WHERE  t0."EMP_ID" = ?)"},
      {select(emp, {"deptTitle"}, sqltest::fetch(emp)), R"(SELECT  "TITLE"  FROM  "DEPT")"},
      {text(meta->insertStatementForRow_entity(row, emp)->statement()), R"(INSERT INTO  "EMP" ("NAME")  VALUES  (?))"},
      {text(meta->updateStatementForRow_qualifier_entity(row, qualifier("empID = 7"), emp)->statement()),
       R"(UPDATE  "EMP"  SET  "NAME" = ?  WHERE  "EMP_ID" = ?)"},
      {text(meta->deleteStatementWithQualifier_entity(qualifier("empID = 7"), emp)->statement()),
       R"(DELETE FROM  "EMP"  WHERE  "EMP_ID" = ?)"},
  };
  for (auto& [statement, expected] : cases) EXPECT_EQ(statement, expected);
}

}  // namespace

}  // namespace sql_statement_test
