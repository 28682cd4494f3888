// OracleSQLExpression: qualifier texts with bind variables on and off,
// literals and the refusal of values that are not of their column's kind,
// type ids, operators, joins, the lock clause, the select assembly, and the
// schema statements of the category OVSchemaGeneration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adaptors/oracle/OracleSQLExpression.h"
#include "adaptors/oracle/tests/oracle_test_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "runtime/ks_cast.h"

using namespace oratest;

namespace {

// Sets the class-wide switches for a test and puts them back.
class SwitchGuard {
 public:
  explicit SwitchGuard(bool binds, bool noWait = false)
      : binds_(OVSQLExpression::class_()->useBindVariables()),
        noWait_(OracleSQLExpression::class_()->useNoWaitLocks()) {
    OVSQLExpression::class_()->setUseBindVariables(binds);
    OracleSQLExpression::class_()->setUseNoWaitLocks(noWait);
  }
  ~SwitchGuard() {
    OVSQLExpression::class_()->setUseBindVariables(binds_);
    OracleSQLExpression::class_()->setUseNoWaitLocks(noWait_);
  }

 private:
  BOOL binds_, noWait_;
};

class OracleSQLExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expression class joins when the adaptor module is loaded by name.
    adaptorWith(nullptr);
    model = shopModel(nullptr);
    item = entityNamed(model, "Item");
  }

  OracleSQLExpression* expression() {
    return ks::as<OracleSQLExpression>(OracleSQLExpression::class_()->alloc()->initWithEntity(item)->autorelease());
  }

  std::string qualifierText(OracleSQLExpression* e, const char* key, const char* op, id value) {
    OVKeyValueQualifier* q = OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
        S(key), sel_registerName(op), value)->autorelease();
    return e->sqlStringForKeyValueQualifier(q)->UTF8String();
  }

  std::string literal(id value, const char* attributeName) {
    id text = OracleSQLExpression::class_()->formatValue_forAttribute(value, item->attributeNamed(S(attributeName)));
    return ks::as<KSString>(text)->UTF8String();
  }

  ks::AutoreleasePool pool_;
  OVModel* model = nullptr;
  OVEntity* item = nullptr;
};

id number(int value) { return KSNumber::class_()->numberWithInt(value); }
id null() { return OVNull::class_()->null(); }

TEST_F(OracleSQLExpressionTest, KeyValueQualifierTextsWithBindsOnAndOff) {
  struct Case {
    const char* key;
    const char* op;
    std::function<id()> value;
    const char* bindsOff;
    const char* bindsOn;
  };
  const std::vector<Case> cases = {
      {"name", "isEqualTo:", null, "NAME is NULL ", "NAME is NULL "},
      {"name", "isEqualTo:", [] { return ks::toId(S("")); }, "NAME is NULL ", "NAME is NULL "},
      {"name", "isNotEqualTo:", null, "NAME is not NULL ", "NAME is not NULL "},
      {"name", "isNotEqualTo:", [] { return ks::toId(S("")); }, "NAME is not NULL ", "NAME is not NULL "},
      {"name", "isCaseInsensitiveLike:", [] { return ks::toId(S("a*b")); }, "UPPER(NAME) like UPPER('a%b') ESCAPE '\\'",
       "UPPER(NAME) like UPPER(:NAME0) ESCAPE '\\'"},
      {"name", "isLike:", [] { return ks::toId(S("O'B?ien")); }, "NAME like 'O''B_ien' ESCAPE '\\'",
       "NAME like :NAME0 ESCAPE '\\'"},
      {"name", "isNotEqualTo:", [] { return ks::toId(S("O'Brien")); }, "NAME != 'O''Brien' ",
       "NAME != :NAME0 "},
      {"itemID", "isGreaterThan:", [] { return number(7); }, "ITEM_ID > 7 ", "ITEM_ID > :ITEM_ID0 "},
      {"note", "isEqualTo:", [] { return ks::toId(S("long")); }, "NOTE = :NOTE0 ", "NOTE = :NOTE0 "},
  };
  // Unset, the switch is on: a number is bound, never pasted.
  ASSERT_TRUE(OVSQLExpression::class_()->useBindVariables());
  EXPECT_EQ(qualifierText(expression(), "itemID", "isEqualTo:", number(7)), "ITEM_ID = :ITEM_ID0 ");
  for (bool binds : {false, true}) {
    SwitchGuard guard(binds);
    for (const Case& c : cases)
      EXPECT_EQ(qualifierText(expression(), c.key, c.op, c.value()), binds ? c.bindsOn : c.bindsOff)
          << c.key << " " << c.op << " binds " << binds;
  }
}

TEST_F(OracleSQLExpressionTest, BindVariablesAreNamedAfterColumnsAndCounted) {
  SwitchGuard guard(true);
  OracleSQLExpression* e = expression();
  EXPECT_EQ(qualifierText(e, "flag", "isEqualTo:", number(1)), "_FLAG = :x_FLAG0 ");
  EXPECT_EQ(qualifierText(e, "flag", "isNotEqualTo:", number(2)), "_FLAG != :x_FLAG1 ");
  KSArray* bindings = e->bindVariableDictionaries();
  ASSERT_EQ(bindings->count(), 2u);
  auto* second = ks::as<KSDictionary>(bindings->objectAtIndex(1));
  EXPECT_EQ(text(ks::as<KSString>(second->objectForKey(OVBindVariableNameKey))), "x_FLAG1");
  EXPECT_EQ(second->objectForKey(OVBindVariableAttributeKey), ks::toId(item->attributeNamed(S("flag"))));
  EXPECT_TRUE(ks::rootFace(second->objectForKey(OVBindVariableValueKey))->isEqual(number(2)));
}

TEST_F(OracleSQLExpressionTest, LiteralsComeOnlyFromValuesOfTheColumnsKind) {
  KSTimeZone* berlin = KSTimeZone::class_()->timeZoneWithName(S("Europe/Berlin"));
  KSTimeZone* utc = KSTimeZone::class_()->timeZoneWithName(S("UTC"));
  item->attributeNamed(S("made"))->setServerTimeZone(utc);
  id date = KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(2000, 1, 1, 0, 59, 59, berlin);
  const unsigned char bytes[] = {0x0a, 0xff, 0x00};
  id data = KSData::class_()->dataWithBytes_length(bytes, 3);
  struct Case {
    const char* attribute;
    id value;
    const char* expected;  // nullptr: KSInvalidArgumentException
  };
  const std::vector<Case> cases = {
      {"itemID", number(42), "42"},
      {"itemID", ks::toId(S("1; drop table ITEM")), nullptr},
      {"itemID", null(), "NULL"},
      {"itemID", ks::toId(S("")), "NULL"},
      {"name", ks::toId(S("O'Brien")), "'O''Brien'"},
      {"note", ks::toId(S("it's long")), "'it''s long'"},
      {"made", date, "TO_DATE('1999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS')"},
      {"made", ks::toId(S("x') or ('1'='1")), nullptr},
      {"code", data, "'0AFF00'"},
      {"code", ks::toId(S("0aff' --")), nullptr},
  };
  for (const Case& c : cases) {
    if (c.expected) {
      EXPECT_EQ(literal(c.value, c.attribute), c.expected) << c.attribute;
    } else {
      Raised raised = raisedBy([&] { literal(c.value, c.attribute); });
      EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.attribute;
    }
  }
}

TEST_F(OracleSQLExpressionTest, ServerTypeIdsAndQualifierTypes) {
  auto* cls = OracleSQLExpression::class_();
  const std::vector<std::pair<const char*, int>> ids = {
      {"NUMBER(10)", 2}, {"FLOAT(126)", 2}, {"VARCHAR", 1}, {"VARCHAR2", 1}, {"DATE", 12}, {"CHAR", 96},
      {"RAW", 23},       {"ROWID", 11},     {"MLSLABEL", 106}, {"LONG", 8},  {"LONG RAW", 24},
  };
  for (auto& [name, id] : ids) {
    EXPECT_EQ(cls->serverTypeIdForName(S(name)), id) << name;
    EXPECT_EQ(cls->isValidQualifierType_model(S(name), nullptr), id == 8 || id == 24 ? NO : YES) << name;
  }
  Raised raised = raisedBy([&] { cls->serverTypeIdForName(S("LONG VARCHAR")); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("LONG VARCHAR"), std::string::npos) << raised.reason;
  EXPECT_NE(raised.reason.find("Oracle 7 internal types"), std::string::npos) << raised.reason;
}

TEST_F(OracleSQLExpressionTest, OperatorsAndJoins) {
  OracleSQLExpression* e = expression();
  const std::vector<std::pair<const char*, const char*>> operators = {
      {"isEqualTo:", "="},       {"isNotEqualTo:", "!="},          {"isLessThan:", "<"},
      {"isGreaterThan:", ">"},   {"isLessThanOrEqualTo:", "<="},   {"isGreaterThanOrEqualTo:", ">="},
      {"isLike:", "like"},       {"isCaseInsensitiveLike:", "like"},
  };
  for (auto& [op, expected] : operators)
    EXPECT_EQ(text(e->sqlStringForSelector_value(sel_registerName(op), number(1))), expected) << op;
  Raised raised = raisedBy([&] { e->sqlStringForSelector_value(sel_registerName("contains:"), number(1)); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, "sqlStringForSelector:value::  Unknown operator.");

  const std::vector<std::pair<int32_t, const char*>> joins = {
      {OVInnerJoin, "A.X  = B.Y "},
      {OVLeftOuterJoin, "A.X  = B.Y (+)"},
      {OVRightOuterJoin, "A.X (+) = B.Y "},
      {OVFullOuterJoin, "A.X (+) = B.Y (+)"},
  };
  for (auto& [semantic, expected] : joins)
    EXPECT_EQ(text(e->assembleJoinClauseWithLeftName_rightName_joinSemantic(S("A.X"), S("B.Y"), semantic)), expected);
  EXPECT_EQ(text(e->assembleJoinClauseWithLeftName_rightName_joinSemantic(S("A.X"), S("''"), OVInnerJoin)),
            "A.X   IS  NULL ");
}

TEST_F(OracleSQLExpressionTest, SelectsEndWithTheLockClause) {
  OVFetchSpecification* fetch =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("Item"), nullptr,
                                                                                              nullptr);
  KSArray* attributes = KSArray::class_()->arrayWithObjects(item->attributeNamed(S("itemID")),
                                                            item->attributeNamed(S("name")));
  for (bool noWait : {false, true}) {
    SwitchGuard guard(true, noWait);
    auto* cls = ks::asClass<OVSQLExpression>(OracleSQLExpression::class_());
    KSString* statement =
        cls->selectStatementForAttributes_lock_fetchSpecification_entity(attributes, YES, fetch, item)->statement();
    std::string expected = noWait ? " FOR UPDATE NOWAIT" : " FOR UPDATE";
    std::string got = text(statement);
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(got.substr(got.size() - expected.size()), expected) << got;
    EXPECT_EQ(got.find(" FOR UPDATE"), got.size() - expected.size()) << got;
  }
  KSString* assembled = expression()->assembleSelectStatementWithAttributes_lock_qualifier_fetchOrder_selectString_columnList_tableList_whereClause_joinClause_orderByClause_lockClause(
      nullptr, NO, nullptr, nullptr, S("SELECT"), S("t0.A, t1.B"), S("ITEM t0, OWNER t1"), S("t0.A = 1"),
      S("t0.O = t1.O (+)"), S("t0.A asc"), S(""));
  EXPECT_EQ(text(assembled),
            "SELECT t0.A, t1.B FROM ITEM t0, OWNER t1 WHERE t0.A = 1 AND t0.O = t1.O (+) ORDER BY t0.A asc");
}

std::vector<std::string> statementsOf(KSArray* expressions) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < expressions->count(); i++)
    texts.push_back(text(ks::as<OVSQLExpression>(expressions->objectAtIndex(i))->statement()));
  return texts;
}

TEST_F(OracleSQLExpressionTest, SchemaStatementsForTablesAndKeySequences) {
  auto* cls = OracleSQLExpression::class_();
  OVEntity* owner = entityNamed(model, "Owner");
  OVEntity* pair = entityNamed(model, "Pair");
  EXPECT_EQ(statementsOf(cls->dropTableStatementsForEntityGroup(KSArray::class_()->arrayWithObject(item))),
            std::vector<std::string>{"drop table ITEM cascade constraints"});
  KSArray* group = KSArray::class_()->arrayWithObjects(item, owner, pair);
  std::vector<std::string> support = statementsOf(cls->primaryKeySupportStatementsForEntityGroup(group));
  const std::string procedure =
      "create procedure ov_set_sequence is\n    xxx number;\n    yyy number;\nbegin\n    select max(counter) into "
      "xxx from ov_temp_table;\n    if xxx is not NULL then\n        yyy := 0;\n        while (yyy < xxx) loop\n"
      "            select ITEM_SEQ.nextval into yyy from dual;\n        end loop;\n    end if;\nend;\n";
  const std::vector<std::string> expected = {
      "create table ov_temp_table as select max(LEFT_ID) counter from PAIR",
      "insert into ov_temp_table select max(OWNER_ID) counter from OWNER",
      "insert into ov_temp_table select max(ITEM_ID) counter from ITEM",
      "create sequence ITEM_SEQ",
      procedure,
      "begin ov_set_sequence; end;",
      "drop procedure ov_set_sequence",
      "drop table ov_temp_table",
  };
  EXPECT_EQ(support, expected);
  KSMutableString* script = KSMutableString::class_()->string();
  cls->appendExpression_toScript(cls->expressionForString(S("drop table ITEM")), script);
  cls->appendExpression_toScript(nullptr, script);
  EXPECT_EQ(text(script), "drop table ITEM\n/\n\n");
  EXPECT_EQ(text(cls->selectStatementForContainerOptions()->statement()),
            "select TABLESPACE_NAME from dba_tablespaces");
}

TEST_F(OracleSQLExpressionTest, DatabaseUsersWithTheirPasswordShownMasked) {
  auto* cls = OracleSQLExpression::class_();
  KSDictionary* connection = dictionaryOf({{"userName", "shop"}, {"password", "Secret_9"}});
  KSDictionary* withSpace = dictionaryOf({{"AdminInfoContainerNameKey", "USERS"}});
  EXPECT_EQ(statementsOf(cls->createDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
                connection, withSpace)),
            (std::vector<std::string>{"CREATE USER shop IDENTIFIED BY Secret_9 DEFAULT TABLESPACE USERS",
                                      "GRANT CONNECT, RESOURCE TO shop"}));
  KSArray* plain = cls->createDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
      connection, dictionaryOf({}));
  EXPECT_EQ(statementsOf(plain)[0], "CREATE USER shop IDENTIFIED BY Secret_9 ");
  EXPECT_EQ(statementsOf(cls->dropDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
                connection, nullptr)),
            std::vector<std::string>{"DROP USER shop CASCADE"});

  // Shown, never in clear.
  OVSQLExpression* create = ks::as<OVSQLExpression>(plain->objectAtIndex(0));
  KSMutableString* script = KSMutableString::class_()->string();
  cls->appendExpression_toScript(create, script);
  EXPECT_EQ(text(script), "CREATE USER shop IDENTIFIED BY ******** \n/\n\n");
  std::string description = describe(create);
  EXPECT_EQ(description.find("Secret_9"), std::string::npos) << description;
  EXPECT_NE(description.find("IDENTIFIED BY ********"), std::string::npos) << description;

  // Names are pasted: only plain identifiers are taken.
  const std::vector<std::pair<const char*, const char*>> refused = {
      {"shop keeper", "Secret_9"}, {"shop", "x; drop user sys"}, {"9shop", "Secret_9"}, {"shop", ""}};
  for (auto& entry : refused) {
    const char* user = entry.first;
    const char* password = entry.second;
    Raised raised = raisedBy([&] {
      cls->createDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
          dictionaryOf({{"userName", user}, {"password", password}}), nullptr);
    });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << user << "/" << password;
    EXPECT_EQ(raised.reason.find(password[0] ? password : "\x01"), std::string::npos) << raised.reason;
  }
  Raised badSpace = raisedBy([&] {
    cls->createDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
        connection, dictionaryOf({{"AdminInfoContainerNameKey", "USERS QUOTA"}}));
  });
  EXPECT_EQ(badSpace.name, "KSInvalidArgumentException");
}

}  // namespace
