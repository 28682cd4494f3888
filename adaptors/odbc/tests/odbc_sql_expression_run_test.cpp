// ODBCSQLExpression's statements run on SQLite and PostgreSQL with the
// information each driver reports: CREATE TABLE with quoted names (a double
// quote inside one included), a left outer join through the { oj } escape,
// like patterns selecting what the in-memory evaluation selects, string
// arguments of SQL text under either reading of backslashes, and a locking
// select inside the caller's transaction that keeps the transaction's
// earlier writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "odbc_staff_model.h"
#include "odbc_test_databases.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/database/adaptor/OVSQLQualifier.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"

namespace odbc_sql_expression_run_test {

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
    row->setObject_forKey(name ? static_cast<id>(S(name)) : OVNull::class_()->null(), S("name"));
    row->setObject_forKey(deptID, S("deptID"));
    channel->insertRow_forEntity(row, entity("Employee"));
  }
  void addDepartment(int key, const char* title) {
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    row->setObject_forKey(KSNumber::class_()->numberWithInt(key), S("deptID"));
    row->setObject_forKey(S(title), S("title"));
    channel->insertRow_forEntity(row, entity("Department"));
  }
  OVFetchSpecification* fetchWith(OVQualifier* qualifier) {
    return OVFetchSpecification::class_()
        ->alloc()
        ->initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(S("Employee"), qualifier, nil, NO, YES,
                                                                               nil)
        ->autorelease();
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
    // A GLOB of letter sets: this data source's LIKE folds ASCII letters only.
    EXPECT_NE(statement.find("t0.\"NAME\" GLOB ?"), std::string::npos) << statement;
    EXPECT_EQ(statement.find("UCASE"), std::string::npos) << statement;
    EXPECT_EQ(rowsOf({"name"}, fetch, false), std::vector<std::string>{"Smith"});
  }
}

// Each like selects on the database what it selects in memory over the
// same rows: literal specials, backslashes, quotes and the escape
// character, and case-insensitive likes of ASCII, Latin-1 and Greek letters
// (a final sigma, the micro sign beside the Greek mu, the dotless i and
// long s whose upper cases are ASCII letters, the y with diaeresis whose
// capital lies outside Latin-1), with wildcards and escaped specials.
TEST_P(ODBCSQLExpressionRun, LikePatternsSelectWhatTheyMatchInMemory) {
  createTable("Employee");
  const char* names[] = {"%",      "_",     "a%b",    "a_b",   "axb",    "\\",   "\\%",      "back\\slash",
                         "O'Hara", "a",     "A",      "smith", "Smith",  "SMITH", "x!y",      "x!!y",
                         "a*b",    "a?",    "[x]",    "x",     "\u00c9T\u00c9", "\u00e9t\u00e9", "\u00b5m",
                         "\u039cM", "\u03bcm", "\u00c9t\u00e9", "ETE", "\u00e9*x", "\u00c9*X", "\u00e9?",
                         "\u03a3\u039f\u03a6\u039f\u03a3", "\u03c3\u03bf\u03c6\u03bf\u03c2",
                         "\u03c3\u03bf\u03c6\u03cc\u03c2", "\u0391\u03b8\u03ae\u03bd\u03b1", "\u00ff",
                         "\u0178", "\u00dfe", "SSe", "\u0131x", "Ix", "\u017fx", "\u00c0b",
                         nullptr};
  KSMutableArray* memory = KSMutableArray::class_()->array();
  int key = 0;
  for (const char* name : names) {
    addEmployee(++key, name, OVNull::class_()->null());
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    row->setObject_forKey(name ? static_cast<id>(S(name)) : OVNull::class_()->null(), S("name"));
    memory->addObject(row);
  }
  struct Case {
    const char* op;
    const char* pattern;
  } cases[] = {
      {"isLike:", "\\%"},
      {"isLike:", "\\_"},
      {"isLike:", "a\\%b"},
      {"isLike:", "*\\_*"},
      {"isLike:", "\\\\?"},
      {"isLike:", "\\\\*"},
      {"isCaseInsensitiveLike:", "back\\\\sla*h"},
      {"isCaseInsensitiveLike:", "BACK\\\\SLASH"},
      {"isLike:", "a"},
      {"isLike:", "Sm?th"},
      {"isCaseInsensitiveLike:", "smi*"},
      {"isLike:", "x!*"},
      {"isLike:", "*!!*"},
      {"isLike:", "a\\*b"},
      {"isLike:", "a\\?"},
      {"isLike:", "\\[x]"},
      {"isLike:", "*'*"},
      {"isLike:", "*"},
      {"isCaseInsensitiveLike:", "\u00e9t*"},
      {"isCaseInsensitiveLike:", "\u00c9T\u00c9"},
      {"isCaseInsensitiveLike:", "?t?"},
      {"isCaseInsensitiveLike:", "\u00e9\\*?"},
      {"isCaseInsensitiveLike:", "\u00c9\\?"},
      {"isCaseInsensitiveLike:", "\u00b5*"},
      {"isCaseInsensitiveLike:", "\u039c?"},
      {"isCaseInsensitiveLike:", "\u03c3\u03bf\u03c6*"},
      {"isCaseInsensitiveLike:", "*\u03c2"},
      {"isCaseInsensitiveLike:", "\u03b1\u03b8\u03b7\u03bd\u03b1"},
      {"isCaseInsensitiveLike:", "\u03b1\u03b8\u03ae\u03bd\u03b1"},
      {"isCaseInsensitiveLike:", "\u0178"},
      {"isCaseInsensitiveLike:", "\u00df?"},
      {"isCaseInsensitiveLike:", "i?"},
      {"isCaseInsensitiveLike:", "S?"},
      {"isCaseInsensitiveLike:", "\u00e0b"},
      {"isLike:", "\u00e9t*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.pattern);
    OVQualifier* like = OVKeyValueQualifier::class_()
                            ->alloc()
                            ->initWithKey_operatorSelector_value(S("name"), sel_registerName(c.op), S(c.pattern))
                            ->autorelease();
    std::vector<std::string> expected;
    KSArray* matched = memory->filteredArrayUsingQualifier(like);
    for (uint32_t i = 0; i < matched->count(); i++)
      expected.push_back(text(ks::as<KSDictionary>(matched->objectAtIndex(i))->objectForKey(S("name"))));
    std::vector<std::string> selected = rowsOf({"name"}, fetchWith(like), false);
    std::sort(expected.begin(), expected.end());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, expected);
  }
}

// Every ASCII, Latin-1 and Greek letter (with the three outside those
// ranges whose case partners are in them) as a case-insensitive pattern of
// its own over rows of every such letter: the database selects the letters
// the in-memory evaluation matches, no fewer and no more.
TEST_P(ODBCSQLExpressionRun, EachLetterSelectsWhatItMatchesInMemory) {
  createTable("Employee");
  std::vector<unichar> letters;
  for (unichar c = 'A'; c <= 'Z'; c++) letters.push_back(c);
  for (unichar c = 'a'; c <= 'z'; c++) letters.push_back(c);
  letters.push_back(0x00B5);
  for (unichar c = 0x00C0; c <= 0x00FF; c++) {
    if (c != 0x00D7 && c != 0x00F7) letters.push_back(c);
  }
  for (unichar c : {0x0131, 0x0178, 0x017F, 0x0386, 0x0388, 0x0389, 0x038A, 0x038C}) letters.push_back(c);
  for (unichar c = 0x038E; c <= 0x03CE; c++) {
    if (c != 0x03A2) letters.push_back(c);
  }
  KSMutableArray* memory = KSMutableArray::class_()->array();
  int key = 0;
  for (unichar letter : letters) {
    KSString* name = KSString::class_()->stringWithCharacters_length(&letter, 1);
    addEmployee(++key, name->UTF8String(), OVNull::class_()->null());
    memory->addObject(KSDictionary::class_()->dictionaryWithObject_forKey(name, S("name")));
  }
  std::vector<std::string> differing;
  for (unichar letter : letters) {
    KSString* pattern = KSString::class_()->stringWithCharacters_length(&letter, 1);
    OVQualifier* like = OVKeyValueQualifier::class_()
                            ->alloc()
                            ->initWithKey_operatorSelector_value(S("name"), sel_registerName("isCaseInsensitiveLike:"),
                                                                 pattern)
                            ->autorelease();
    std::vector<std::string> expected;
    KSArray* matched = memory->filteredArrayUsingQualifier(like);
    for (uint32_t i = 0; i < matched->count(); i++)
      expected.push_back(text(ks::as<KSDictionary>(matched->objectAtIndex(i))->objectForKey(S("name"))));
    std::vector<std::string> selected = rowsOf({"name"}, fetchWith(like), false);
    std::sort(expected.begin(), expected.end());
    std::sort(selected.begin(), selected.end());
    if (selected != expected) {
      std::string line = std::string(pattern->UTF8String()) + ":";
      for (const std::string& name : selected) line += " " + name;
      line += " / in memory:";
      for (const std::string& name : expected) line += " " + name;
      differing.push_back(line);
    }
  }
  EXPECT_EQ(differing, std::vector<std::string>{});
}

// A string argument of SQL text selects the one row holding it, also when
// PostgreSQL reads backslashes in literals as escapes: the argument can
// neither end its literal nor add to the statement.
TEST_P(ODBCSQLExpressionRun, StringArgumentsOfSQLTextMeanTheSameUnderEitherReadingOfBackslashes) {
  createTable("Employee");
  const char* attack = "x\\' OR 1=1 --";
  addEmployee(1, "Ann", OVNull::class_()->null());
  addEmployee(2, attack, OVNull::class_()->null());
  addEmployee(3, "back\\slash", OVNull::class_()->null());
  struct Case {
    const char* format;
    const char* argument;
    std::vector<std::string> rows;
  } cases[] = {
      {"name = %@", attack, {attack}},
      {"name = '%@'", attack, {attack}},
      {"name = 'back%@'", "\\slash", {"back\\slash"}},
      {"name = %@", "back\\slash", {"back\\slash"}},
  };
  const char* settings[] = {"on", "off"};
  for (const char* setting : settings) {
    if (GetParam() == Source::PostgreSQL)
      channel->evaluateExpression(ODBCSQLExpression::class_()->expressionForString(
          S((std::string("SET standard_conforming_strings = ") + setting).c_str())));
    else if (std::string(setting) == "off")
      break;  // SQLite reads no escapes in literals
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(setting) + ": " + c.format + " with " + c.argument);
      OVSQLQualifier* raw = OVSQLQualifier::class_()
                                ->alloc()
                                ->initWithEntity_qualifierFormat(entity("Employee"), S(c.format), S(c.argument))
                                ->autorelease();
      EXPECT_EQ(rowsOf({"name"}, fetchWith(raw), false), c.rows);
    }
  }
}

// A table and a column whose names hold a double quote are made, filled
// and read through the statements the expression writes.
TEST_P(ODBCSQLExpressionRun, NamesHoldingAQuoteAreWrittenWithItDoubled) {
  OVEntity* country = entity("Country");
  country->setExternalName(S("CO\"UNTRY"));
  country->attributeNamed(S("code"))->setColumnName(S("CO\"DE"));
  createTable("Country");
  KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
  row->setObject_forKey(S("fi"), S("code"));
  channel->insertRow_forEntity(row, country);
  KSArray* attributes = odbctest::attributesNamed(country, {"code"});
  channel->selectAttributes_fetchSpecification_lock_entity(
      attributes, odbctest::fetchOf(country, "code = 'fi'"), NO, country);
  std::vector<std::string> rows;
  while (KSDictionary* fetched = channel->fetchRowWithZone(nullptr))
    rows.push_back(text(fetched->objectForKey(S("code"))));
  EXPECT_EQ(rows, std::vector<std::string>{"fi"});
  auto stored = odbctest::query(GetParam(), "SELECT \"CO\"\"DE\" FROM \"CO\"\"UNTRY\"");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0].value_or("NULL"), "fi");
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

}  // namespace odbc_sql_expression_run_test
