// ODBCSQLExpression's statements run on SQLite and PostgreSQL with the
// information each driver reports: CREATE TABLE with quoted names, a left
// outer join through the { oj } escape, the case-insensitive LIKE, and a
// locking select inside the caller's transaction that keeps the
// transaction's earlier writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "odbc_staff_model.h"
#include "odbc_test_databases.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVNull.h"

namespace {

using odbctest::Source;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
std::string text(id value) {
  if (!value) return "(nil)";
  if (value == OVNull::class_()->null()) return "NULL";
  return ks::rootFace(value)->description()->UTF8String();
}

class ODBCSQLExpressionRun : public odbctest::StaffChannelTest {
 protected:
  void addEmployee(int key, const char* name, id deptID) {
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    row->setObject_forKey(KSNumber::class_()->numberWithInt(key), S("empID"));
    row->setObject_forKey(S(name), S("name"));
    row->setObject_forKey(deptID, S("deptID"));
    channel->insertRow_forEntity(row, entity("Employee"));
  }
  void addDepartment(int key, const char* title) {
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    row->setObject_forKey(KSNumber::class_()->numberWithInt(key), S("deptID"));
    row->setObject_forKey(S(title), S("title"));
    channel->insertRow_forEntity(row, entity("Department"));
  }
  // The statement the channel will run for the select.
  std::string statementOf(std::initializer_list<const char*> attributes, OVFetchSpecification* fetch, bool lock) {
    OVEntity* emp = entity("Employee");
    return text(ODBCSQLExpression::class_()
                    ->selectStatementForAttributes_lock_fetchSpecification_entity(
                        odbctest::attributesNamed(emp, attributes), lock ? YES : NO, fetch, emp)
                    ->statement());
  }
  // Every row of the select as "value|value".
  std::vector<std::string> rowsOf(std::initializer_list<const char*> attributes, OVFetchSpecification* fetch,
                                  bool lock) {
    OVEntity* emp = entity("Employee");
    KSArray* selected = odbctest::attributesNamed(emp, attributes);
    channel->selectAttributes_fetchSpecification_lock_entity(selected, fetch, lock ? YES : NO, emp);
    std::vector<std::string> rows;
    while (KSDictionary* row = channel->fetchRowWithZone(nullptr)) {
      std::string line;
      for (const char* name : attributes) line += (line.empty() ? "" : "|") + text(row->objectForKey(S(name)));
      rows.push_back(line);
    }
    return rows;
  }
};

TEST_P(ODBCSQLExpressionRun, QuotedTablesAreMadeOnceAndFoundByEveryStatement) {
  createTable("Employee");
  createTable("Department");
  addEmployee(1, "Ann", KSNumber::class_()->numberWithInt(7));
  EXPECT_EQ(rowsOf({"empID", "name"}, odbctest::fetchOf(entity("Employee"), "name = 'Ann'"), false),
            std::vector<std::string>{"1|Ann"});
  // A model that never connected quotes its first statement alike.
  model = odbctest::staffModel(odbctest::connectionDictionary(GetParam()), nullptr, nullptr);
  EXPECT_EQ(rowsOf({"empID", "name"}, odbctest::fetchOf(entity("Employee"), "name = 'Ann'"), false),
            std::vector<std::string>{"1|Ann"});
  // One table of that name, not a quoted and an unquoted one.
  const char* catalog = GetParam() == Source::PostgreSQL
                            ? "SELECT table_name FROM information_schema.tables WHERE upper(table_name) = 'EMPLOYEE'"
                            : "SELECT name FROM sqlite_master WHERE type = 'table' AND upper(name) = 'EMPLOYEE'";
  auto tables = odbctest::query(GetParam(), catalog);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0][0].value_or("NULL"), "EMPLOYEE");
}

TEST_P(ODBCSQLExpressionRun, ALeftOuterJoinKeepsRowsWithoutPartner) {
  createTable("Employee");
  createTable("Department");
  addDepartment(7, "Sales");
  addEmployee(1, "Ann", KSNumber::class_()->numberWithInt(7));
  addEmployee(2, "Bob", OVNull::class_()->null());
  OVFetchSpecification* fetch = odbctest::fetchOf(entity("Employee"), nullptr, {{"name", "compareAscending:"}});
  EXPECT_NE(statementOf({"name", "deptTitle"}, fetch, false).find("{ oj "), std::string::npos);
  EXPECT_EQ(rowsOf({"name", "deptTitle"}, fetch, false), (std::vector<std::string>{"Ann|Sales", "Bob|NULL"}));
}

TEST_P(ODBCSQLExpressionRun, CaseInsensitiveLikeFollowsTheDriver) {
  createTable("Employee");
  addEmployee(1, "Smith", OVNull::class_()->null());
  addEmployee(2, "Jones", OVNull::class_()->null());
  OVFetchSpecification* fetch = odbctest::fetchOf(entity("Employee"), "name caseInsensitiveLike 'smi*'");
  std::string statement = statementOf({"name"}, fetch, false);
  if (GetParam() == Source::PostgreSQL) {
    EXPECT_NE(statement.find("{fn UCASE(t0.\"NAME\")} like {fn UCASE(?)}"), std::string::npos) << statement;
    EXPECT_EQ(rowsOf({"name"}, fetch, false), std::vector<std::string>{"Smith"});
  } else {
    EXPECT_NE(statement.find("t0.\"NAME\" like ?"), std::string::npos) << statement;
    EXPECT_EQ(statement.find("UCASE"), std::string::npos) << statement;
    // The plain LIKE: this data source's own ignores ASCII case.
    EXPECT_EQ(rowsOf({"name"}, fetch, false), std::vector<std::string>{"Smith"});
  }
}

TEST_P(ODBCSQLExpressionRun, ALockingSelectInTheCallersTransactionKeepsItsWrites) {
  createTable("Employee");
  context->beginTransaction();
  addEmployee(1, "Ann", OVNull::class_()->null());
  addEmployee(2, "Bob", OVNull::class_()->null());
  OVFetchSpecification* fetch =
      odbctest::fetchOf(entity("Employee"), "empID > 0", {{"name", "compareDescending:"}});
  std::string statement = statementOf({"name"}, fetch, true);
  std::string ending = GetParam() == Source::PostgreSQL ? "ORDER BY t0.\"NAME\" desc FOR UPDATE"
                                                        : "ORDER BY t0.\"NAME\" desc";
  EXPECT_EQ(statement.substr(statement.size() - std::min(statement.size(), ending.size())), ending);
  EXPECT_EQ(rowsOf({"name"}, fetch, true), (std::vector<std::string>{"Bob", "Ann"}));
  EXPECT_EQ(context->transactionNestingLevel(), 1u);
  context->commitTransaction();
  EXPECT_EQ(odbctest::query(GetParam(), "SELECT COUNT(*) FROM \"EMPLOYEE\"")[0][0].value_or("NULL"), "2");
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCSQLExpressionRun, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
