// The texts InformixSQLExpression writes, without a server: value literals
// by server type and the refusals that keep values from changing a
// statement, the type codes, which attributes may be qualified, the bind
// rule, select assembly with OUTER tables in alias order, ORDER BY, and
// MATCHES patterns.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "adaptors/informix/InformixSQLExpression.h"
#include "informix_shop_model.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"

namespace informix_sql_expression_test {

namespace {

using ifxtest::attributesNamed;
using ifxtest::fetchOf;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

class InformixSQLExpressionText : public testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    office = ifxtest::entityNamed(ifxtest::shopModel(), "Office");
  }
  void TearDown() override { delete pool; }

  OVAttribute* attribute(const char* name) { return office->attributeNamed(S(name)); }
  std::string literal(id value, const char* name) {
    id text = InformixSQLExpression::class_()->formatValue_forAttribute(value, attribute(name));
    return ::text(ks::as<KSString>(text));
  }
  std::string select(std::initializer_list<const char*> names, OVFetchSpecification* fetch, bool lock = false) {
    return text(InformixSQLExpression::class_()
                    ->selectStatementForAttributes_lock_fetchSpecification_entity(attributesNamed(office, names),
                                                                                  lock ? YES : NO, fetch, office)
                    ->statement());
  }

  ks::AutoreleasePool* pool = nullptr;
  OVEntity* office = nullptr;
};

TEST_F(InformixSQLExpressionText, LiteralsFollowTheServerType) {
  KSTimeZone* newYork = KSTimeZone::class_()->timeZoneWithName(S("America/New_York"));
  attribute("opened")->setServerTimeZone(newYork);
  attribute("changed")->setServerTimeZone(newYork);
  // 05:59:59 in Greenwich is the evening before in New York.
  KSCalendarDate* date = KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(
      2000, 1, 1, 4, 59, 59, KSTimeZone::class_()->timeZoneWithName(S("UTC")));
  KSNumber* seven = KSNumber::class_()->numberWithInt(7);
  struct Case {
    id value;
    const char* attribute;
    const char* literal;
  } cases[] = {
      {date, "opened", "'12/31/1999'"},
      {date, "changed", "DATETIME(1999-12-31 23:59:59) YEAR TO SECOND"},
      // Dates as text (the value class lets them through) are quoted literals.
      {S("today"), "openedText", "'today'"},
      {S("1999-12-31 2'3"), "changedText", "'1999-12-31 2''3'"},
      {seven, "ticket", "'7'"},
      {seven, "officeID", "7"},
      {KSNumber::class_()->numberWithDouble(2.5), "area", "2.5"},
      {S("O'Brien"), "name", "'O''Brien'"},
      {S("it's"), "notes", "'it''s'"},
      {S("ab"), "code", "'ab'"},
      {OVNull::class_()->null(), "officeID", "NULL"},
      {OVNull::class_()->null(), "photo", "NULL"},
  };
  for (const Case& c : cases) EXPECT_EQ(literal(c.value, c.attribute), c.literal) << c.attribute;
}

// Digits are pasted unquoted and BYTE values have no literal: a string
// for a number column (its value class lets it through) and data for a
// BYTE column are refused rather than written.
TEST_F(InformixSQLExpressionText, ValuesThatWouldChangeTheStatementAreRefused) {
  struct Case {
    id value;
    const char* attribute;
  } cases[] = {
      {S("1; drop table OFFICE"), "floor"},
      {S("1"), "floor"},
      {KSData::class_()->dataWithBytes_length("ab", 2), "photo"},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy([&] { literal(c.value, c.attribute); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.attribute;
  }
}

TEST_F(InformixSQLExpressionText, TypeCodesAndQualifiableTypes) {
  auto* cls = InformixSQLExpression::class_();
  struct Case {
    const char* name;
    int32_t code;
    bool qualifiable;
  } cases[] = {
      {"DECIMAL(10,2)", 5, true}, {"MONEY", 8, true},     {"NVARCHAR", 16, true},
      {"VARCHAR(40)", 13, true},  {"DATETIME YEAR TO SECOND", 10, true}, {"DATE", 7, true},
      {"NCHAR", 15, true},        {"CHAR(4)", 0, true},   {"INTEGER", 2, true},
      {"SMALLINT", 1, true},      {"SERIAL", 6, false},   {"BYTE", 11, false},
      {"TEXT", 12, false},        {"FLOAT", 3, true},     {"SMALLFLOAT", 4, true},
      {"INTERVAL DAY TO SECOND", 14, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cls->serverTypeIdForName(S(c.name)), c.code) << c.name;
    EXPECT_EQ(cls->isValidQualifierType_model(S(c.name), nullptr), c.qualifiable ? YES : NO) << c.name;
  }
  Raised raised = raisedBy([&] { cls->serverTypeIdForName(S("BLOB")); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason,
            "Invalid Type: BLOB.  The external type for an OVAttribute must be one of the Informix 7.xx internal "
            "types: DECIMAL, MONEY, VARCHAR, NVARCHAR, DATE, DATETIME, INTERVAL, CHAR, NCHAR, INTEGER, SMALLINT, "
            "SERIAL, BYTE, TEXT, FLOAT or SMALLFLOAT.");
}

TEST_F(InformixSQLExpressionText, OnlyByteAndTextValuesAreBound) {
  auto* cls = InformixSQLExpression::class_();
  KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
  row->setObject_forKey(S("Main"), S("name"));
  row->setObject_forKey(S("long story"), S("notes"));
  row->setObject_forKey(KSData::class_()->dataWithBytes_length("\x01\x02", 2), S("photo"));
  row->setObject_forKey(KSNumber::class_()->numberWithInt(3), S("officeID"));
  OVSQLExpression* insert = cls->insertStatementForRow_entity(row, office);
  KSArray* bindings = insert->bindVariableDictionaries();
  ASSERT_NE(bindings, nullptr);
  std::string bound;
  for (uint32_t i = 0; i < bindings->count(); ++i) {
    auto* binding = ks::as<KSDictionary>(bindings->objectAtIndex(i));
    bound += text(ks::as<KSString>(binding->objectForKey(OVBindVariableNameKey))) + ",";
    EXPECT_EQ(text(ks::as<KSString>(binding->objectForKey(OVBindVariablePlaceHolderKey))), "?");
    EXPECT_NE(binding->objectForKey(OVBindVariableValueKey), nullptr);
  }
  std::string statement = text(insert->statement());
  EXPECT_EQ(bound.size(), std::string("notes,photo,").size()) << bound;
  EXPECT_NE(bound.find("notes,"), std::string::npos);
  EXPECT_NE(bound.find("photo,"), std::string::npos);
  EXPECT_NE(statement.find("'Main'"), std::string::npos) << statement;
  EXPECT_EQ(statement.find("long story"), std::string::npos) << statement;
}

TEST_F(InformixSQLExpressionText, SelectStatements) {
  struct Case {
    const char* name;
    std::function<std::string()> make;
    const char* statement;
  } cases[] = {
      {"plain, no lock clause", [&] { return select({"name"}, fetchOf(office, "officeID = 7"), true); },
       "SELECT  t0.NAME FROM OFFICE t0 WHERE t0.OFFICE_ID = 7"},
      {"inner join under WHERE", [&] { return select({"name", "rentDue"}, fetchOf(office, nullptr)); },
       "SELECT  t0.NAME, t1.DUE FROM OFFICE t0, LEASE t1 WHERE t0.OFFICE_ID = t1.OFFICE_ID"},
      {"join under AND", [&] { return select({"name", "rentDue"}, fetchOf(office, "name = 'Main'")); },
       "SELECT  t0.NAME, t1.DUE FROM OFFICE t0, LEASE t1 WHERE t0.NAME = 'Main' AND t0.OFFICE_ID = t1.OFFICE_ID"},
      {"left outer join marks the right table",
       [&] { return select({"name", "phoneNumber"}, fetchOf(office, nullptr)); },
       "SELECT  t0.NAME, t1.NUMBER FROM OFFICE t0, OUTER PHONE t1 WHERE t0.PHONE_ID = t1.PHONE_ID"},
      {"two outer joins", [&] { return select({"name", "phoneRegion"}, fetchOf(office, nullptr)); },
       "SELECT  t0.NAME, t2.NAME FROM OFFICE t0, OUTER PHONE t1, OUTER REGION t2 WHERE t0.PHONE_ID = t1.PHONE_ID "
       "and t1.REGION_ID = t2.REGION_ID"},
      {"right outer join marks the left table",
       [&] { return select({"name", "regionName"}, fetchOf(office, nullptr)); },
       "SELECT  t0.NAME, t1.NAME FROM OUTER OFFICE t0, REGION t1 WHERE t0.REGION_ID = t1.REGION_ID"},
      {"tables in alias order",
       [&] { return select({"rentDue", "phoneNumber", "regionName", "phoneRegion"}, fetchOf(office, nullptr)); },
       "SELECT  t1.DUE, t2.NUMBER, t3.NAME, t4.NAME FROM OUTER OFFICE t0, LEASE t1, OUTER PHONE t2, REGION t3, "
       "OUTER REGION t4 WHERE t0.OFFICE_ID = t1.OFFICE_ID and t0.PHONE_ID = t2.PHONE_ID and t0.REGION_ID = "
       "t3.REGION_ID and t2.REGION_ID = t4.REGION_ID"},
      {"orderings",
       [&] {
         return select({"name"}, fetchOf(office, nullptr,
                                         {{"name", "compareAscending:"},
                                          {"officeID", "compareDescending:"},
                                          {"code", "compareCaseInsensitiveAscending:"},
                                          {"area", "compareCaseInsensitiveDescending:"}}));
       },
       "SELECT  t0.NAME FROM OFFICE t0 ORDER BY t0.NAME asc, t0.OFFICE_ID desc, t0.CODE asc, t0.AREA desc"},
      {"case-insensitive match",
       [&] { return select({"name"}, fetchOf(office, "name caseInsensitiveLike 'ab1'")); },
       "SELECT  t0.NAME FROM OFFICE t0 WHERE t0.NAME MATCHES '[Aa][Bb]1'"},
      {"like pattern", [&] { return select({"name"}, fetchOf(office, "name like 'a%b*'")); },
       "SELECT  t0.NAME FROM OFFICE t0 WHERE t0.NAME like 'a\\%b%'"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.make(), c.statement) << c.name;
}

TEST_F(InformixSQLExpressionText, UnreachableKeysAreReported) {
  Raised raised = raisedBy([&] { select({"name"}, fetchOf(office, nullptr, {{"nothing", "compareAscending:"}})); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_NE(raised.reason.find("addOrderByAttributeOrdering:: attempt to generate SQL for OVSortOrdering"),
            std::string::npos)
      << raised.reason;
  EXPECT_NE(raised.reason.find("failed because attribute identified by key 'nothing' was not reachable from from "
                               "entity 'Office'"),
            std::string::npos)
      << raised.reason;
  raised = raisedBy([&] { select({"name"}, fetchOf(office, "nothing = 1")); });
  EXPECT_NE(raised.reason.find("key 'nothing' was not reachable from from entity 'Office'"), std::string::npos)
      << raised.reason;
}

// Marks are the expression's own: one whose FROM list was never written
// (its preparation failed) leaves nothing for the next.
TEST_F(InformixSQLExpressionText, OuterMarksStayWithTheirExpression) {
  auto* abandoned = ks::as<InformixSQLExpression>(InformixSQLExpression::class_()->alloc()->initWithEntity(office));
  abandoned->assembleJoinClauseWithLeftName_rightName_joinSemantic(S("t0.PHONE_ID"), S("t1.PHONE_ID"), 2);
  abandoned->assembleJoinClauseWithLeftName_rightName_joinSemantic(S("t0.REGION_ID"), S("t0.REGION_ID"), 3);
  EXPECT_EQ(select({"name", "rentDue"}, fetchOf(office, nullptr)),
            "SELECT  t0.NAME, t1.DUE FROM OFFICE t0, LEASE t1 WHERE t0.OFFICE_ID = t1.OFFICE_ID");
  KSRelease(abandoned);
  // A join with the NULL name is an IS NULL test.
  auto* expression = ks::as<InformixSQLExpression>(InformixSQLExpression::class_()->alloc()->initWithEntity(office));
  EXPECT_EQ(text(expression->assembleJoinClauseWithLeftName_rightName_joinSemantic(S("t0.PHONE_ID"), S("NULL"), 1)),
            "t0.PHONE_ID IS NULL");
  KSRelease(expression);
}

TEST_F(InformixSQLExpressionText, MatchesPatternsKeepBracketsAndEscapes) {
  struct Case {
    const char* pattern;
    const char* matches;
  } cases[] = {
      {"ab1", "'[Aa][Bb]1'"},
      {"[ab]*", "'[AaBb]*'"},
      {"[a-c]?x", "'[A-Ca-c]?[Xx]'"},
      {"\\*", "'\\*'"},
      {"\\a\\[", "'[Aa]\\['"},
      {"O'Br", "'[Oo]''[Bb][Rr]'"},
      {"1-2", "'1-2'"},
  };
  for (const Case& c : cases) {
    OVQualifier* qualifier = OVQualifier::class_()->qualifierWithQualifierFormat(
        S("name caseInsensitiveLike %@"), S(c.pattern));
    OVFetchSpecification* fetch = fetchOf(office, nullptr);
    fetch->setQualifier(qualifier);
    EXPECT_EQ(select({"name"}, fetch), "SELECT  t0.NAME FROM OFFICE t0 WHERE t0.NAME MATCHES " + std::string(c.matches))
        << c.pattern;
  }
}

}  // namespace

}  // namespace informix_sql_expression_test
