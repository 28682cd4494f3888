// The texts ODBCSQLExpression writes, without a database: values bound as
// "?", an OR of one key's equalities as an IN list, the { oj ... } FROM
// list and its two refusals, the lock clause by
// data source, the UCASE escapes, like patterns by data source, the other
// ORDER BY form, the description with numbered bindings, and CREATE TABLE
// by what the driver reports. The
// driver and type information is set by each case in the model's
// connection dictionary, so nothing connects.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "odbc_staff_model.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/tests/run_threads.h"

namespace odbc_sql_expression_test {

namespace {

using odbctest::attributesNamed;
using odbctest::dictionaryOf;
using odbctest::entityNamed;
using odbctest::fetchOf;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
// "empID,name": the names of the expression's bindings in order.
std::string bindingNames(OVSQLExpression* expression) {
  KSArray* bindings = expression->bindVariableDictionaries();
  std::string names;
  for (uint32_t i = 0, n = bindings ? bindings->count() : 0; i < n; ++i) {
    auto* binding = ks::as<KSDictionary>(bindings->objectAtIndex(i));
    if (!names.empty()) names += ",";
    names += text(ks::as<KSString>(binding->objectForKey(OVBindVariableNameKey)));
    EXPECT_EQ(text(ks::as<KSString>(binding->objectForKey(OVBindVariablePlaceHolderKey))), "?");
  }
  return names;
}

class ODBCSQLExpressionText : public testing::Test {
 protected:
  void SetUp() override { pool = new ks::AutoreleasePool(); }
  void TearDown() override { delete pool; }

  // The entity of a new model with the driver information given.
  OVEntity* employee(KSDictionary* driverInfo) {
    return entityNamed(odbctest::staffModel(nullptr, driverInfo, odbctest::sampleTypeInfo()), "Employee");
  }
  ODBCSQLExpression* select(OVEntity* entity, std::initializer_list<const char*> attributes,
                            OVFetchSpecification* fetch, bool lock = false) {
    return ks::as<ODBCSQLExpression>(
        ODBCSQLExpression::class_()->selectStatementForAttributes_lock_fetchSpecification_entity(
            attributesNamed(entity, attributes), lock ? YES : NO, fetch, entity));
  }

  ks::AutoreleasePool* pool = nullptr;
};

TEST_F(ODBCSQLExpressionText, EveryValueIsBoundAsAQuestionMark) {
  OVEntity* emp = employee(dictionaryOf({{"DBMS_NAME", "PostgreSQL"}}));
  auto* cls = ODBCSQLExpression::class_();
  KSNumber* seven = KSNumber::class_()->numberWithInt(7);
  KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
  row->setObject_forKey(S("O'Hara"), S("name"));
  KSMutableDictionary* nullRow = KSMutableDictionary::class_()->dictionary();
  nullRow->setObject_forKey(OVNull::class_()->null(), S("name"));
  OVQualifier* byKey = OVQualifier::class_()->qualifierWithQualifierFormat(S("empID = 7 and name = 'x'"));
  struct Case {
    const char* name;
    std::function<OVSQLExpression*()> make;
    const char* statement;
    const char* bindings;
  } cases[] = {
      {"select", [&] { return select(emp, {"name"}, fetchOf(emp, "empID = 7 and name like 'A*'", {{"name", "compareAscending:"}})); },
       "SELECT  t0.NAME FROM EMPLOYEE t0  WHERE (t0.EMP_ID = ? AND t0.NAME like ? ESCAPE '!') ORDER BY t0.NAME asc",
       "empID,name"},
      {"insert", [&] { return cls->insertStatementForRow_entity(row, emp); },
       "INSERT INTO  EMPLOYEE  (NAME)  VALUES  (?)", "name"},
      {"update", [&] { return cls->updateStatementForRow_qualifier_entity(row, byKey, emp); },
       "UPDATE  EMPLOYEE   SET  NAME = ?  WHERE  (EMP_ID = ? AND NAME = ?)", "name,empID,name"},
      {"delete", [&] { return cls->deleteStatementWithQualifier_entity(byKey, emp); },
       "DELETE FROM  EMPLOYEE   WHERE  (EMP_ID = ? AND NAME = ?)", "empID,name"},
      // A null is the word NULL, never a binding.
      {"insert null", [&] { return cls->insertStatementForRow_entity(nullRow, emp); },
       "INSERT INTO  EMPLOYEE  (NAME)  VALUES  (NULL)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVSQLExpression* expression = c.make();
    EXPECT_EQ(text(expression->statement()), c.statement);
    EXPECT_EQ(bindingNames(expression), c.bindings);
  }
  EXPECT_TRUE(cls->useBindVariables());
  EXPECT_EQ(text(ks::as<KSString>(cls->formatValue_forAttribute(seven, emp->attributeNamed(S("empID"))))), "NULL");
  EXPECT_EQ(text(ks::as<KSString>(cls->formatValue_forAttribute(S("x'; DROP"), emp->attributeNamed(S("name"))))),
            "NULL");
  // The binding carries the attribute and the value itself.
  KSArray* bindings = cls->insertStatementForRow_entity(row, emp)->bindVariableDictionaries();
  auto* binding = ks::as<KSDictionary>(bindings->objectAtIndex(0));
  EXPECT_EQ(binding->objectForKey(OVBindVariableAttributeKey), emp->attributeNamed(S("name")));
  EXPECT_EQ(text(ks::as<KSString>(binding->objectForKey(OVBindVariableValueKey))), "O'Hara");
}

// An OR of equalities of one key is a list of bound values, in the terms'
// order; an OR that also compares another key, another operator or a
// null keeps the base class's form.
TEST_F(ODBCSQLExpressionText, AnOrOfOneKeysEqualitiesIsAnInList) {
  OVEntity* emp = employee(dictionaryOf({{"DBMS_NAME", "SQLite"}}));
  auto values = [](OVSQLExpression* expression) {
    std::string listed;
    KSArray* bindings = expression->bindVariableDictionaries();
    for (uint32_t i = 0, n = bindings ? bindings->count() : 0; i < n; ++i)
      listed += text(ks::rootFace(ks::as<KSDictionary>(bindings->objectAtIndex(i))->objectForKey(
                         OVBindVariableValueKey))->description()) + " ";
    return listed;
  };
  struct Case {
    const char* qualifier;
    const char* where;
    const char* values;
  } cases[] = {
      {"empID = 9 or empID = 7 or empID = 8", "t0.EMP_ID IN (?, ?, ?)", "9 7 8 "},
      {"name = 'b' or name = 'a'", "t0.NAME IN (?, ?)", "b a "},
      {"(empID = 1 or empID = 2) and name = 'a'", "(t0.EMP_ID IN (?, ?) AND t0.NAME = ?)", "1 2 a "},
      {"empID = 1 or name = 'a'", "(t0.EMP_ID = ? OR t0.NAME = ?)", "1 a "},
      {"empID = 1 or empID > 5", "(t0.EMP_ID = ? OR t0.EMP_ID > ?)", "1 5 "},
      {"name = 'a' or name = nil", "(t0.NAME = ? OR t0.NAME is NULL)", "a "},
      {"empID = 1 or (empID = 2 and name = 'a')", "(t0.EMP_ID = ? OR (t0.EMP_ID = ? AND t0.NAME = ?))", "1 2 a "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qualifier);
    OVSQLExpression* expression = select(emp, {"name"}, fetchOf(emp, c.qualifier));
    EXPECT_EQ(text(expression->statement()), std::string("SELECT  t0.NAME FROM EMPLOYEE t0  WHERE ") + c.where);
    EXPECT_EQ(values(expression), c.values);
  }
}

// A binding answers its four entries, and with the column the channel adds
// its keys come in the order of a dictionary given them one by one as they
// always were; a nil value is refused as setObject:forKey: refuses it.
TEST_F(ODBCSQLExpressionText, ABindingHoldsItsEntriesInTheOrderTheyWereAlwaysSet) {
  OVEntity* emp = employee(dictionaryOf({}));
  OVAttribute* name = emp->attributeNamed(S("name"));
  ODBCSQLExpression* expression =
      ks::as<ODBCSQLExpression>(ODBCSQLExpression::class_()->alloc()->initWithEntity(emp)->autorelease());
  KSMutableDictionary* binding = expression->bindVariableDictionaryForAttribute_value(name, S("Ann"));
  KSMutableDictionary* oneByOne = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  oneByOne->setObject_forKey(S("name"), OVBindVariableNameKey);
  oneByOne->setObject_forKey(S("?"), OVBindVariablePlaceHolderKey);
  oneByOne->setObject_forKey(name, OVBindVariableAttributeKey);
  oneByOne->setObject_forKey(S("Ann"), OVBindVariableValueKey);
  EXPECT_TRUE(binding->isEqualToDictionary(oneByOne));
  for (KSMutableDictionary* d : {binding, oneByOne}) d->setObject_forKey(S("column"), OVBindVariableColumnKey);
  auto keys = [](KSDictionary* d) {
    std::string listed;
    KSArray* all = d->allKeys();
    for (uint32_t i = 0; i < all->count(); i++) listed += text(ks::as<KSString>(all->objectAtIndex(i))) + " ";
    return listed;
  };
  EXPECT_EQ(keys(binding), keys(oneByOne));
  Raised raised = raisedBy([&] { expression->bindVariableDictionaryForAttribute_value(name, nil); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("setObject:forKey:]: attempt to insert nil value"), std::string::npos) << raised.reason;
}

TEST_F(ODBCSQLExpressionText, NamesAreQuotedWithTheDriversQuoteCharacter) {
  struct Case {
    const char* quote;  // nullptr: no entry
    const char* statement;
  } cases[] = {
      {"\"", "SELECT  t0.\"NAME\" FROM \"EMPLOYEE\" t0  WHERE t0.\"EMP_ID\" = ?"},
      {"`", "SELECT  t0.`NAME` FROM `EMPLOYEE` t0  WHERE t0.`EMP_ID` = ?"},
      {"''", "SELECT  t0.''NAME'' FROM ''EMPLOYEE'' t0  WHERE t0.''EMP_ID'' = ?"},
      {" ", "SELECT  t0.NAME FROM EMPLOYEE t0  WHERE t0.EMP_ID = ?"},
      {nullptr, "SELECT  t0.NAME FROM EMPLOYEE t0  WHERE t0.EMP_ID = ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quote ? c.quote : "none");
    KSDictionary* info = c.quote ? dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", c.quote}}) : dictionaryOf({});
    OVEntity* emp = employee(info);
    EXPECT_EQ(text(select(emp, {"name"}, fetchOf(emp, "empID = 1"))->statement()), c.statement);
  }
}

// One expression asked again after its model's driver information was
// replaced: each answer comes from the information the model holds then.
TEST_F(ODBCSQLExpressionText, TheQuoteCharacterFollowsReplacedDriverInformation) {
  OVEntity* emp = employee(dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", "\""}}));
  ODBCSQLExpression* expression =
      ks::as<ODBCSQLExpression>(ODBCSQLExpression::class_()->alloc()->initWithEntity(emp)->autorelease());
  EXPECT_EQ(text(expression->externalNameQuoteCharacter()), "\"");
  struct Step {
    const char* quote;  // nullptr: no entry
    const char* answer;
  } steps[] = {{"`", "`"}, {" ", ""}, {nullptr, ""}, {"\"", "\""}, {"\"", "\""}};
  OVModel* model = emp->model();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.quote ? step.quote : "none");
    KSMutableDictionary* connection = model->connectionDictionary()->mutableCopy();
    connection->setObject_forKey(
        step.quote ? dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", step.quote}}) : dictionaryOf({}),
        ks::str<"driverInfo">());
    model->setConnectionDictionary(connection);
    KSRelease(connection);
    EXPECT_EQ(text(expression->externalNameQuoteCharacter()), step.answer);
    EXPECT_EQ(text(expression->externalNameQuoteCharacter()), step.answer);
  }
}

// A save makes a new expression for every row: expressions of models
// taken in turn, one of them given other driver information halfway, each
// quote as their own model holds it then.
TEST_F(ODBCSQLExpressionText, ExpressionsOfModelsInTurnEachQuoteAsTheirModelHoldsIt) {
  OVEntity* a = employee(dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", "\""}}));
  OVEntity* b = employee(dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", "`"}}));
  OVEntity* blank = employee(dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", " "}}));
  auto requote = [](OVEntity* entity, const char* quote) {
    KSMutableDictionary* connection = entity->model()->connectionDictionary()->mutableCopy();
    connection->setObject_forKey(dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", quote}}), ks::str<"driverInfo">());
    entity->model()->setConnectionDictionary(connection);
    KSRelease(connection);
  };
  struct Step {
    OVEntity* entity;
    const char* requoted;  // replaces the model's quote first, when set
    const char* table;     // as the statement writes it
  } steps[] = {
      {a, nullptr, "\"EMPLOYEE\""}, {a, nullptr, "\"EMPLOYEE\""}, {b, nullptr, "`EMPLOYEE`"},
      {a, nullptr, "\"EMPLOYEE\""}, {blank, nullptr, "EMPLOYEE"},  {a, nullptr, "\"EMPLOYEE\""},
      {a, "`", "`EMPLOYEE`"},        {a, nullptr, "`EMPLOYEE`"},     {b, nullptr, "`EMPLOYEE`"},
      {b, "\"", "\"EMPLOYEE\""},   {a, nullptr, "`EMPLOYEE`"},
  };
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    if (step.requoted) requote(step.entity, step.requoted);
    std::string statement = text(select(step.entity, {"name"}, fetchOf(step.entity, "empID = 1"))->statement());
    EXPECT_NE(statement.find(std::string(" FROM ") + step.table + " t0 "), std::string::npos) << statement;
  }
}

// Threads building statements for two models at once share what the last
// expression read; each statement still quotes as its own model says.
TEST_F(ODBCSQLExpressionText, ThreadsQuotingForTwoModelsEachQuoteAsTheirOwn) {
  OVEntity* entities[] = {employee(dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", "\""}})),
                          employee(dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", "`"}}))};
  const std::string tables[] = {" FROM \"EMPLOYEE\" t0 ", " FROM `EMPLOYEE` t0 "};
  // Built once here, so the threads meet only the quoting.
  for (OVEntity* e : entities) select(e, {"name"}, fetchOf(e, "empID = 1"));
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<int> wrong(kThreads, 0);
  runOnThreads(kThreads, [&](int t) {
    for (int round = 0; round < kRounds; round++) {
      ks::AutoreleasePool roundPool;
      int which = (t + round) % 2;
      OVEntity* e = entities[which];
      std::string statement = text(select(e, {"name"}, fetchOf(e, "empID = 1"))->statement());
      if (statement.find(tables[which]) == std::string::npos) wrong[t]++;
    }
  });
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST_F(ODBCSQLExpressionText, AnOuterJoinIsWrittenAsTheEscapeInTheTableList) {
  struct Case {
    const char* name;
    const char* quote;
    std::initializer_list<const char*> attributes;
    const char* qualifier;
    const char* statement;
  } cases[] = {
      {"left", "", {"name", "deptTitle"}, "name = 'x'",
       "SELECT  t0.NAME, t1.TITLE FROM  { oj EMPLOYEE t0 LEFT OUTER JOIN DEPARTMENT t1 ON  t0.DEPT_ID = t1.DEPT_ID }  "
       "WHERE t0.NAME = ?"},
      {"left, quoted", "\"", {"name", "deptTitle"}, nullptr,
       "SELECT  t0.\"NAME\", t1.\"TITLE\" FROM  { oj \"EMPLOYEE\" t0 LEFT OUTER JOIN \"DEPARTMENT\" t1 ON  "
       "t0.\"DEPT_ID\" = t1.\"DEPT_ID\" } "},
      // The inner join stays in WHERE and its table in the list after the escape.
      {"full with an inner join", "", {"name"}, "toMentor.name = 'm' and toBoss.name = 'b'",
       "SELECT  t0.NAME FROM  { oj EMPLOYEE t0 FULL OUTER JOIN EMPLOYEE t1 ON  t0.MENTOR_ID = t1.EMP_ID } , "
       "EMPLOYEE t2  WHERE (t1.NAME = ? AND t2.NAME = ?) AND t0.BOSS_ID = t2.EMP_ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVEntity* emp = employee(dictionaryOf({{"SQL_IDENTIFIER_QUOTE_CHAR", c.quote}}));
    EXPECT_EQ(text(select(emp, c.attributes, fetchOf(emp, c.qualifier))->statement()), c.statement);
  }
}

TEST_F(ODBCSQLExpressionText, OuterJoinsItCannotWriteAreRefused) {
  OVEntity* emp = employee(dictionaryOf({}));
  struct Case {
    const char* name;
    std::function<void()> block;
    const char* reason;
  } cases[] = {
      {"two in a select",
       [&] { select(emp, {"name", "deptTitle"}, fetchOf(emp, "toMentor.name = 'm'")); },
       "Multiple outer joins in a select statement is not supported (entity: Employee)"},
      {"one in a delete",
       [&] {
         ODBCSQLExpression::class_()->deleteStatementWithQualifier_entity(
             OVQualifier::class_()->qualifierWithQualifierFormat(S("toDept.title = 'x'")), emp);
       },
       "Impossible to use an outer joins outside a select statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raised raised = raisedBy(c.block);
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
    EXPECT_EQ(raised.reason, c.reason);
  }
}

TEST_F(ODBCSQLExpressionText, TheLockClauseFollowsTheDataSource) {
  struct Case {
    const char* name;
    odbctest::Pairs info;
    const char* statement;
  } cases[] = {
      // FOR UPDATE ends the statement, after ORDER BY.
      {"PostgreSQL", {{"DBMS_NAME", "PostgreSQL"}},
       "SELECT  t0.NAME FROM EMPLOYEE t0 , EMPLOYEE t1  WHERE t0.EMP_ID = ? AND t0.BOSS_ID = t1.EMP_ID "
       "ORDER BY t1.NAME asc FOR UPDATE"},
      {"SQLite", {{"DBMS_NAME", "SQLite"}},
       "SELECT  t0.NAME FROM EMPLOYEE t0 , EMPLOYEE t1  WHERE t0.EMP_ID = ? AND t0.BOSS_ID = t1.EMP_ID "
       "ORDER BY t1.NAME asc"},
      {"HOLDLOCK after each table", {{"DBMS_NAME", "Microsoft SQL Server"}},
       "SELECT  t0.NAME FROM EMPLOYEE t0 HOLDLOCK, EMPLOYEE t1 HOLDLOCK WHERE t0.EMP_ID = ? AND t0.BOSS_ID = "
       "t1.EMP_ID ORDER BY t1.NAME asc"},
      {"no lock for the driver", {{"DBMS_NAME", "ACCESS"}, {"DRIVER_NAME", "odbcjt32.dll"}},
       "SELECT  t0.NAME FROM EMPLOYEE t0 , EMPLOYEE t1  WHERE t0.EMP_ID = ? AND t0.BOSS_ID = t1.EMP_ID "
       "ORDER BY t1.NAME asc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVEntity* emp = employee(dictionaryOf(c.info));
    ODBCSQLExpression* expression =
        select(emp, {"name"}, fetchOf(emp, "empID = 3", {{"toBoss.name", "compareAscending:"}}), true);
    EXPECT_EQ(text(expression->statement()), c.statement);
    // The flags last only while the select is prepared.
    EXPECT_EQ(expression->_flags.inSelect, 0u);
    EXPECT_EQ(text(expression->lockClause()), "FOR UPDATE");
  }
}

TEST_F(ODBCSQLExpressionText, TheFlagsAreClearedWhenPreparingRaises) {
  OVEntity* emp = employee(dictionaryOf({{"DBMS_NAME", "Microsoft SQL Server"}}));
  ODBCSQLExpression* expression = ks::as<ODBCSQLExpression>(ODBCSQLExpression::class_()->alloc()->initWithEntity(emp)->autorelease());
  expression->setUseAliases(YES);
  Raised raised = raisedBy([&] {
    expression->prepareSelectExpressionWithAttributes_lock_fetchSpecification(
        attributesNamed(emp, {"name", "deptTitle"}), YES, fetchOf(emp, "toMentor.name = 'm'"));
  });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_EQ(expression->_flags.inSelect, 0u);
  EXPECT_EQ(expression->_flags.lockInTableList, 0u);
}

TEST_F(ODBCSQLExpressionText, CaseInsensitiveLikeUsesUcaseWhereTheDriverHasIt) {
  struct Case {
    const char* name;
    odbctest::Pairs info;
    const char* where;
    const char* bound;
  } cases[] = {
      {"UCASE escape", {{"DBMS_NAME", "PostgreSQL"}, {"SQL_FN_STR_UCASE", "Y"}},
       "{fn UCASE(t0.NAME)} like {fn UCASE(?)} ESCAPE '!'", "sm%"},
      // Each letter as the set of what matches it in memory: "s" matches
      // the long s, whose upper case is "S".
      {"SQLite", {{"DBMS_NAME", "SQLite"}}, "t0.NAME GLOB ?", "[Ss\u017f][Mm]*"},
      {"no information", {}, "t0.NAME like ? ESCAPE '!'", "sm%"},
      {"bare UCASE", {{"DBMS_NAME", "ACCESS"}, {"SQL_FN_STR_UCASE", "Y"}}, "UCASE(t0.NAME) like UCASE(?) ESCAPE '!'",
       "sm%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVEntity* emp = employee(dictionaryOf(c.info));
    ODBCSQLExpression* expression = select(emp, {"name"}, fetchOf(emp, "name caseInsensitiveLike 'sm*'"));
    EXPECT_EQ(text(expression->statement()), std::string("SELECT  t0.NAME FROM EMPLOYEE t0  WHERE ") + c.where);
    auto* binding = ks::as<KSDictionary>(expression->bindVariableDictionaries()->objectAtIndex(0));
    EXPECT_STREQ(ks::as<KSString>(binding->objectForKey(OVBindVariableValueKey))->UTF8String(), c.bound);
  }
}

// The value bound for a like and the comparison written, by data source:
// literal specials escaped with the ESCAPE clause's character, and SQLite's
// likes as GLOBs with their specials each in a set, a case-insensitive
// one's letters each as the set of the characters it matches in memory.
TEST_F(ODBCSQLExpressionText, LikePatternsEscapeTheirLiteralsForTheDataSource) {
  const odbctest::Pairs postgres = {{"DBMS_NAME", "PostgreSQL"}, {"SQL_FN_STR_UCASE", "Y"}};
  const odbctest::Pairs sqlite = {{"DBMS_NAME", "SQLite"}};
  struct Case {
    const char* name;
    odbctest::Pairs info;
    const char* op;
    const char* pattern;
    const char* where;
    const char* bound;
  } cases[] = {
      {"percent", postgres, "isLike:", "100\\%", "t0.NAME like ? ESCAPE '!'", "100!%"},
      {"underscore", postgres, "isLike:", "a\\_*", "t0.NAME like ? ESCAPE '!'", "a!_%"},
      {"the escape itself", postgres, "isLike:", "hi!?", "t0.NAME like ? ESCAPE '!'", "hi!!_"},
      {"backslash", postgres, "isLike:", "back\\\\sla*h", "t0.NAME like ? ESCAPE '!'", "back\\sla%h"},
      {"percent in a set", postgres, "isLike:", "[%]", "t0.NAME like ? ESCAPE '!'", "[!%]"},
      {"case-insensitive", postgres, "isCaseInsensitiveLike:", "5\\%*",
       "{fn UCASE(t0.NAME)} like {fn UCASE(?)} ESCAPE '!'", "5!%%"},
      {"SQLite case-insensitive", sqlite, "isCaseInsensitiveLike:", "x_*", "t0.NAME GLOB ?", "[Xx]_*"},
      {"SQLite case-insensitive literals", sqlite, "isCaseInsensitiveLike:", "\u00e9\\*\\?[a]", "t0.NAME GLOB ?",
       "[\u00c9\u00e9][*][?][[][Aa]]"},
      {"SQLite final sigma", sqlite, "isCaseInsensitiveLike:", "*\u03c2", "t0.NAME GLOB ?",
       "*[\u03a3\u03c2\u03c3]"},
      {"SQLite uncased", sqlite, "isCaseInsensitiveLike:", "1-?", "t0.NAME GLOB ?", "1-?"},
      {"SQLite glob", sqlite, "isLike:", "a*b?", "t0.NAME GLOB ?", "a*b?"},
      {"SQLite glob literals", sqlite, "isLike:", "\\*\\?\\[x]%_!", "t0.NAME GLOB ?", "[*][?][[]x]%_!"},
      {"SQLite glob set", sqlite, "isLike:", "[*]", "t0.NAME GLOB ?", "[[][*]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVEntity* emp = employee(dictionaryOf(c.info));
    OVQualifier* like = OVKeyValueQualifier::class_()
                            ->alloc()
                            ->initWithKey_operatorSelector_value(S("name"), sel_registerName(c.op), S(c.pattern))
                            ->autorelease();
    auto* fetch = OVFetchSpecification::class_()
                      ->alloc()
                      ->initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(emp->name(), like, nil,
                                                                                             NO, YES, nil)
                      ->autorelease();
    ODBCSQLExpression* expression = select(emp, {"name"}, fetch);
    EXPECT_EQ(text(expression->statement()), std::string("SELECT  t0.NAME FROM EMPLOYEE t0  WHERE ") + c.where);
    auto* binding = ks::as<KSDictionary>(expression->bindVariableDictionaries()->objectAtIndex(0));
    EXPECT_STREQ(ks::as<KSString>(binding->objectForKey(OVBindVariableValueKey))->UTF8String(), c.bound);
  }
}

TEST_F(ODBCSQLExpressionText, OrderByTakesTheOtherFormForOneDataSource) {
  std::initializer_list<std::pair<const char*, const char*>> orderings = {
      {"name", "compareCaseInsensitiveAscending:"},
      {"salary", "compareCaseInsensitiveDescending:"},
      {"empID", "compareAscending:"},
      {"deptID", "compareDescending:"},
      {"bossID", "compareSomehow:"},
  };
  struct Case {
    const char* name;
    odbctest::Pairs info;
    const char* orderBy;
  } cases[] = {
      {"other form", {{"DBMS_NAME", "ACCESS"}},
       "UCASE(t0.NAME) asc, UCASE(t0.SALARY) desc, t0.EMP_ID asc, t0.DEPT_ID desc, (t0.BOSS_ID)"},
      {"inherited", {{"DBMS_NAME", "PostgreSQL"}},
       "upper(t0.NAME) asc, upper(t0.SALARY) desc, t0.EMP_ID asc, t0.DEPT_ID desc, (t0.BOSS_ID)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVEntity* emp = employee(dictionaryOf(c.info));
    EXPECT_EQ(text(select(emp, {"name"}, fetchOf(emp, nullptr, orderings))->statement()),
              std::string("SELECT  t0.NAME FROM EMPLOYEE t0  ORDER BY ") + c.orderBy);
  }
  OVEntity* emp = employee(dictionaryOf({{"DBMS_NAME", "ACCESS"}}));
  Raised raised = raisedBy([&] { select(emp, {"name"}, fetchOf(emp, nullptr, {{"nothing", "compareAscending:"}})); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_NE(raised.reason.find("attribute identified by key 'nothing' was not reachable from from entity 'Employee'"),
            std::string::npos)
      << raised.reason;
}

TEST_F(ODBCSQLExpressionText, TheDescriptionShowsNumberedBindingsAndCutsLongData) {
  OVEntity* emp = employee(dictionaryOf({}));
  auto* cls = ODBCSQLExpression::class_();
  EXPECT_EQ(text(cls->expressionForString(S("SELECT 1"))->description()), "<ODBCSQLExpression: \"SELECT 1\">");

  unsigned char bytes[100];
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<unsigned char>(i);
  KSData* data = KSData::class_()->dataWithBytes_length(bytes, 100);
  KSData* first40 = KSData::class_()->dataWithBytes_length(bytes, 40);
  KSData* short_ = KSData::class_()->dataWithBytes_length(bytes, 40);
  struct Case {
    const char* name;
    KSData* photo;
    std::string shown;
  } cases[] = {
      {"100 bytes", data, "<" + text(first40->description()) + "...>"},
      {"40 bytes", short_, text(short_->description())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    row->setObject_forKey(c.photo, S("photo"));
    OVQualifier* qualifier = OVQualifier::class_()->qualifierWithQualifierFormat(S("empID = 5"));
    OVSQLExpression* expression = cls->updateStatementForRow_qualifier_entity(row, qualifier, emp);
    EXPECT_EQ(text(expression->description()),
              "<ODBCSQLExpression: \"UPDATE  EMPLOYEE   SET  PHOTO = ?  WHERE  EMP_ID = ?\" withBindings:(1:" +
                  c.shown + "(photo), 2:5(empID))>");
  }
}

// ---- CREATE TABLE

TEST_F(ODBCSQLExpressionText, ColumnTypesTakeTheirCreateParameters) {
  OVEntity* emp = employee(dictionaryOf({}));
  ODBCSQLExpression* expression =
      ks::as<ODBCSQLExpression>(ODBCSQLExpression::class_()->alloc()->initWithEntity(emp)->autorelease());
  struct Case {
    const char* attribute;
    const char* type;
  } cases[] = {
      {"name", "varchar(40)"},     // one parameter: the width
      {"salary", "numeric(10,2)"}, // two: precision and scale
      {"empID", "int"},            // none
      {"photo", "bytea"},          // a type the information does not list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(text(expression->columnTypeStringForAttribute(emp->attributeNamed(S(c.attribute)))), c.type);
  }
}

TEST_F(ODBCSQLExpressionText, CreateTableFollowsWhatTheDriverReports) {
  struct Case {
    const char* name;
    odbctest::Pairs info;
    const char* entity;
    const char* statement;
  } cases[] = {
      {"nothing reported", {}, "Department", "CREATE TABLE DEPARTMENT (DEPT_ID int , TITLE varchar(40) )"},
      {"quoted, NOT NULL and key",
       {{"SQL_IDENTIFIER_QUOTE_CHAR", "\""}, {"NON_NULLABLE_COLUMNS", "Y"}, {"SQL_ODBC_SQL_OPT_IEF", "Y"}},
       "Department",
       "CREATE TABLE \"DEPARTMENT\" (\"DEPT_ID\" int NOT NULL, \"TITLE\" varchar(40) , PRIMARY KEY ( \"DEPT_ID\" ))"},
      {"compound key", {{"NON_NULLABLE_COLUMNS", "Y"}, {"SQL_ODBC_SQL_OPT_IEF", "Y"}}, "Assignment",
       "CREATE TABLE ASSIGNMENT (DEPT_ID int NOT NULL, EMP_ID int NOT NULL, PRIMARY KEY ( EMP_ID, DEPT_ID ))"},
      // Columns in the entity's attribute order; the derived deptTitle has
      // no column of its own.
      {"types and no key clause", {{"NON_NULLABLE_COLUMNS", "Y"}, {"SQL_ODBC_SQL_OPT_IEF", "N"}}, "Employee",
       "CREATE TABLE EMPLOYEE (BOSS_ID int , DEPT_ID int , EMP_ID int NOT NULL, MENTOR_ID int , NAME varchar(40) , "
       "PHOTO bytea , SALARY numeric(10,2) )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVModel* model = odbctest::staffModel(nullptr, dictionaryOf(c.info), odbctest::sampleTypeInfo());
    KSArray* group = KSArray::class_()->arrayWithObject(entityNamed(model, c.entity));
    KSArray* statements = ODBCSQLExpression::class_()->createTableStatementsForEntityGroup(group);
    ASSERT_EQ(statements->count(), 1u);
    EXPECT_EQ(text(ks::as<OVSQLExpression>(statements->objectAtIndex(0))->statement()), c.statement);
  }
}

TEST_F(ODBCSQLExpressionText, EntitiesOfOneTableMakeOneStatementWithEachColumnOnce) {
  OVModel* model = odbctest::staffModel(nullptr, dictionaryOf({}), odbctest::sampleTypeInfo());
  auto* cls = ODBCSQLExpression::class_();
  KSArray* group = KSArray::class_()->arrayWithObjects(entityNamed(model, "Car"), entityNamed(model, "Truck"));
  KSArray* statements = cls->createTableStatementsForEntityGroup(group);
  ASSERT_EQ(statements->count(), 1u);
  EXPECT_EQ(text(ks::as<OVSQLExpression>(statements->objectAtIndex(0))->statement()),
            "CREATE TABLE VEHICLE (MODEL varchar(20) , VEHICLE_ID int , LOAD int )");
  EXPECT_EQ(cls->createTableStatementsForEntityGroup(KSArray::class_()->array())->count(), 0u);
}

TEST_F(ODBCSQLExpressionText, KeyAndForeignKeyStatementsAreNoneWithoutTheFacility) {
  OVModel* model = odbctest::staffModel(nullptr, dictionaryOf({{"SQL_ODBC_SQL_OPT_IEF", "N"}}), nullptr);
  auto* cls = ODBCSQLExpression::class_();
  KSArray* group = KSArray::class_()->arrayWithObject(entityNamed(model, "Employee"));
  EXPECT_EQ(cls->primaryKeyConstraintStatementsForEntityGroup(group)->count(), 0u);
  EXPECT_EQ(cls->primaryKeySupportStatementsForEntityGroup(group)->count(), 0u);
  EXPECT_EQ(cls->dropPrimaryKeySupportStatementsForEntityGroup(group)->count(), 0u);
  OVRelationship* toDept = entityNamed(model, "Employee")->relationshipNamed(S("toDept"));
  EXPECT_EQ(cls->foreignKeyConstraintStatementsForRelationship(toDept)->count(), 0u);
}

}  // namespace

}  // namespace odbc_sql_expression_test
