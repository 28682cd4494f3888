// New keys from the key table on SQLite and PostgreSQL: the first key makes
// the table and the entity's row and seeds from the group's tables, later
// keys move up by one with one UPDATE each, 64-bit seeds, names holding
// quotes, a row or key that another connection moved meanwhile, and a first
// key drawn inside the caller's transaction that keeps the transaction's
// earlier writes. A
// delegate records every statement the channel evaluates and lets a case act
// through the second connection just before a statement runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "odbc_staff_model.h"
#include "odbc_test_databases.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"

namespace odbc_key_table_test {

// Records what the channel evaluates and runs the case's hook first.
struct KeyTableTestDelegate : KSObject {
  KS_CLASS_FACE(KeyTableTestDelegate)
  std::vector<std::string>* statements;
  std::function<void(const std::string&)>* beforeStatement;
};

namespace {

using odbctest::Source;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
std::string textOrNil(KSString* string) { return string ? string->UTF8String() : "(nil)"; }

BOOL shouldEvaluate(KeyTableTestDelegate* self, SEL, id, OVSQLExpression* expression) {
  std::string statement = textOrNil(expression->statement());
  self->statements->push_back(statement);
  if (*self->beforeStatement) (*self->beforeStatement)(statement);
  return YES;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

class ODBCKeyTable : public odbctest::StaffChannelTest {
 protected:
  void SetUp() override {
    StaffChannelTest::SetUp();
    delegate = KeyTableTestDelegate::class_()->alloc()->init();
    delegate->statements = &statements;
    delegate->beforeStatement = &beforeStatement;
    channel->setDelegate(delegate);
  }
  void TearDown() override {
    channel->setDelegate(nil);
    delegate->release();
    StaffChannelTest::TearDown();
  }

  // Makes the entity's table behind the adaptor's back with the CREATE
  // TABLE the expression class writes for it, and stores the keys.
  void createTable(const char* entityName, std::initializer_list<long long> keys) {
    OVEntity* e = entity(entityName);
    KSArray* made = ODBCSQLExpression::class_()->createTableStatementsForEntityGroup(KSArray::class_()->arrayWithObject(e));
    auto* expression = ks::as<OVSQLExpression>(made->objectAtIndex(0));
    odbctest::execute(GetParam(), textOrNil(expression->statement()));
    KSString* table = expression->sqlStringForSchemaObjectName(e->externalName());
    OVAttribute* key = ks::as<OVAttribute>(e->primaryKeyAttributes()->objectAtIndex(0));
    KSString* column = expression->sqlStringForSchemaObjectName(key->columnName());
    for (long long value : keys)
      odbctest::execute(GetParam(), "INSERT INTO " + textOrNil(table) + " (" + textOrNil(column) + ") VALUES (" +
                                        std::to_string(value) + ")");
  }

  // The next key of the entity as a number, -1 for nil.
  long long nextKey(const char* entityName) {
    OVEntity* e = entity(entityName);
    KSDictionary* key = channel->primaryKeyForNewRowWithEntity(e);
    if (!key) return -1;
    EXPECT_EQ(key->count(), 1u);
    KSString* name = ks::as<OVAttribute>(e->primaryKeyAttributes()->objectAtIndex(0))->name();
    return ks::as<KSNumber>(key->objectForKey(name))->longLongValue();
  }

  // The key table's rows as "NAME=PK", read behind the adaptor's back.
  std::vector<std::string> keyRows() {
    std::vector<std::string> rows;
    for (auto& row : odbctest::query(GetParam(), "SELECT \"NAME\", \"PK\" FROM \"OV_PK_TABLE\" ORDER BY \"NAME\""))
      rows.push_back(trimmed(row[0].value_or("NULL")) + "=" + row[1].value_or("NULL"));
    return rows;
  }
  static std::string trimmed(std::string value) {
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
  }

  int count(const char* prefix) {
    int n = 0;
    for (auto& statement : statements) n += startsWith(statement, prefix) ? 1 : 0;
    return n;
  }

  KeyTableTestDelegate* delegate = nullptr;
  std::vector<std::string> statements;
  std::function<void(const std::string&)> beforeStatement;
};

TEST_P(ODBCKeyTable, TheFirstKeyMakesTheTableAndSeedsLaterKeysMoveUp) {
  createTable("Employee", {1, 3});
  createTable("Manager", {});
  EXPECT_EQ(nextKey("Employee"), 4);
  EXPECT_EQ(count("CREATE TABLE"), 1);
  EXPECT_EQ(count("INSERT INTO"), 1);
  EXPECT_EQ(count("SELECT MAX"), 2);  // EMPLOYEE and MANAGER
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Employee=4"});

  // Later keys are claimed from the last one without reading the row, the
  // third by a statement prepared in an earlier transaction.
  for (long long expected : {5, 6}) {
    statements.clear();
    EXPECT_EQ(nextKey("Employee"), expected);
    EXPECT_EQ(statements, std::vector<std::string>{
                              "UPDATE \"OV_PK_TABLE\" SET \"PK\" = ? WHERE \"NAME\" = ? AND \"PK\" = ?"});
  }
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Employee=6"});
}

TEST_P(ODBCKeyTable, SeedingReadsEveryTableOfTheGroupOnce) {
  struct Case {
    const char* entity;
    long long expected;
    int maxima;
  };
  createTable("Employee", {3});
  createTable("Manager", {2, 7});
  createTable("Car", {5});  // Car and Truck share VEHICLE
  Case cases[] = {
      {"Employee", 8, 2},  // the sub-entity's table holds the larger key
      {"Vehicle", 6, 1},   // abstract: only its sub-entities' one table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    statements.clear();
    EXPECT_EQ(nextKey(c.entity), c.expected);
    EXPECT_EQ(count("SELECT MAX"), c.maxima);
  }
}

TEST_P(ODBCKeyTable, KeysPast32BitsAndNamesWithQuotes) {
  odbctest::execute(GetParam(), "CREATE TABLE \"EMPLOYEE\" (\"EMP_ID\" BIGINT)");
  odbctest::execute(GetParam(), "INSERT INTO \"EMPLOYEE\" (\"EMP_ID\") VALUES (3000000000)");
  createTable("Manager", {});
  EXPECT_EQ(nextKey("Employee"), 3000000001LL);
  EXPECT_EQ(nextKey("Employee"), 3000000002LL);
  createTable("O'Hara", {12});
  EXPECT_EQ(nextKey("O'Hara"), 13);
  EXPECT_EQ(keyRows(), (std::vector<std::string>{"Employee=3000000002", "O'Hara=13"}));
}

// A model that never connected quotes the key table's names from its first
// key on, so the first call and the later ones name the same table.
TEST_P(ODBCKeyTable, AModelWithoutDriverInformationNamesOneTable) {
  createTable("Employee", {3});
  createTable("Manager", {});
  model = odbctest::staffModel(odbctest::connectionDictionary(GetParam()), nullptr, nullptr);
  EXPECT_EQ(nextKey("Employee"), 4);
  EXPECT_EQ(nextKey("Employee"), 5);
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Employee=5"});
}

TEST_P(ODBCKeyTable, CompoundAndStringKeysAnswerNilWithoutSQL) {
  for (const char* name : {"Assignment", "Country"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(channel->primaryKeyForNewRowWithEntity(entity(name)), nullptr);
  }
  EXPECT_TRUE(statements.empty());
}

// Another writer takes a key just before each claim: the claim from the
// last key and the one from the key read meanwhile both change nothing, so
// no key the writer took is handed out.
TEST_P(ODBCKeyTable, ARowMovedBetweenReadAndUpdateGivesNil) {
  createTable("Employee", {3});
  createTable("Manager", {});
  EXPECT_EQ(nextKey("Employee"), 4);
  beforeStatement = [&](const std::string& statement) {
    if (startsWith(statement, "UPDATE"))
      odbctest::execute(GetParam(), "UPDATE \"OV_PK_TABLE\" SET \"PK\" = \"PK\" + 1 WHERE \"NAME\" = 'Employee'");
  };
  statements.clear();
  EXPECT_EQ(nextKey("Employee"), -1);
  beforeStatement = nullptr;
  EXPECT_EQ(count("UPDATE"), 2);
  EXPECT_EQ(count("SELECT \"PK\""), 1);
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Employee=6"});
  EXPECT_EQ(nextKey("Employee"), 7);
}

// A key another connection took since this channel's last one: the claim
// from the last key changes nothing, the row is read and the next key after
// the other connection's is claimed; the one after follows from it.
TEST_P(ODBCKeyTable, KeysAnotherConnectionTookMeanwhileAreSkipped) {
  createTable("Employee", {3});
  createTable("Manager", {});
  EXPECT_EQ(nextKey("Employee"), 4);
  odbctest::execute(GetParam(), "UPDATE \"OV_PK_TABLE\" SET \"PK\" = 9 WHERE \"NAME\" = 'Employee'");
  statements.clear();
  EXPECT_EQ(nextKey("Employee"), 10);
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_TRUE(startsWith(statements[0], "UPDATE"));
  EXPECT_TRUE(startsWith(statements[1], "SELECT \"PK\""));
  EXPECT_TRUE(startsWith(statements[2], "UPDATE"));
  statements.clear();
  EXPECT_EQ(nextKey("Employee"), 11);
  EXPECT_EQ(count("SELECT"), 0);
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Employee=11"});
}

// A row whose PK was set to null is seeded again and claimed only while
// it is still null (after the claim from the last key changed nothing).
TEST_P(ODBCKeyTable, ANullKeyIsSeededAndClaimedWhileNull) {
  createTable("Employee", {3});
  createTable("Manager", {});
  EXPECT_EQ(nextKey("Employee"), 4);
  odbctest::execute(GetParam(), "UPDATE \"OV_PK_TABLE\" SET \"PK\" = NULL");
  statements.clear();
  EXPECT_EQ(nextKey("Employee"), 4);
  EXPECT_EQ(count("SELECT MAX"), 2);
  std::vector<std::string> updates;
  for (auto& statement : statements)
    if (startsWith(statement, "UPDATE")) updates.push_back(statement);
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].find("IS NULL"), std::string::npos) << updates[0];
  EXPECT_NE(updates[1].find("\"PK\" IS NULL"), std::string::npos) << updates[1];
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Employee=4"});
}

TEST_P(ODBCKeyTable, ARowAnotherConnectionAddedFirstIsUsedNotDoubled) {
  createTable("Employee", {3});
  createTable("Manager", {});
  EXPECT_EQ(nextKey("Employee"), 4);
  // Another entity's first row, added by the other connection just before
  // this channel adds it.
  createTable("Department", {9});
  beforeStatement = [&](const std::string& statement) {
    if (startsWith(statement, "INSERT INTO"))
      odbctest::execute(GetParam(), "INSERT INTO \"OV_PK_TABLE\" (\"NAME\", \"PK\") VALUES ('Department', 0)");
  };
  EXPECT_EQ(nextKey("Department"), 10);
  beforeStatement = nullptr;
  EXPECT_EQ(keyRows(), (std::vector<std::string>{"Department=10", "Employee=4"}));
}

TEST_P(ODBCKeyTable, AFirstKeyInsideTheCallersTransactionKeepsItsEarlierWrites) {
  createTable("Employee", {3});
  createTable("Manager", {});
  context->beginTransaction();
  channel->evaluateExpression(
      ODBCSQLExpression::class_()->expressionForString(S("INSERT INTO \"EMPLOYEE\" (\"EMP_ID\") VALUES (20)")));
  EXPECT_EQ(nextKey("Employee"), 21);
  EXPECT_EQ(context->transactionNestingLevel(), 1u);
  context->commitTransaction();
  auto rows = odbctest::query(GetParam(), "SELECT \"EMP_ID\" FROM \"EMPLOYEE\" ORDER BY \"EMP_ID\"");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0].value_or("NULL"), "20");
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Employee=21"});
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCKeyTable, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

// Another connection holds the SQLite file's lock (with a short busy time
// out, and the rollback journal, under which the lock keeps readers out):
// the claim from the last key, and then the read of the row, fail with the
// lock, which is what the caller hears; the table exists, so no CREATE
// TABLE is tried.
using ODBCKeyTableLocked = ODBCKeyTable;

TEST_P(ODBCKeyTableLocked, ALockedDatabaseRaisesTheLockNotACreateTable) {
  createTable("Employee", {3});
  createTable("Manager", {});
  EXPECT_EQ(nextKey("Employee"), 4);
  // The rollback journal: a writer's lock keeps readers out only with it.
  channel->closeChannel();
  odbctest::useRollbackJournal();
  std::string shortWait = odbctest::connectionString(Source::SQLite);
  shortWait.replace(shortWait.find("Timeout=5000"), 12, "Timeout=50");
  KSMutableDictionary* connection = adaptor->connectionDictionary()->mutableCopy()->autorelease();
  connection->setObject_forKey(S(shortWait.c_str()), S("connectionString"));
  adaptor->setConnectionDictionary(connection);
  channel->openChannel();
  odbctest::execute(Source::SQLite, "BEGIN EXCLUSIVE");
  for (const char* failing : {"UPDATE", "SELECT"}) {
    SCOPED_TRACE(failing);
    statements.clear();
    std::string raised;
    KS_DURING
      nextKey("Employee");
    KS_HANDLER
      raised = textOrNil(localException->reason());
    KS_ENDHANDLER
    EXPECT_NE(raised.find("locked"), std::string::npos) << raised;
    EXPECT_EQ(raised.find("CREATE TABLE"), std::string::npos) << raised;
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_TRUE(startsWith(statements[0], failing)) << statements[0];
  }
  odbctest::execute(Source::SQLite, "COMMIT");
  EXPECT_EQ(nextKey("Employee"), 5);
}

INSTANTIATE_TEST_SUITE_P(Source, ODBCKeyTableLocked, testing::Values(Source::SQLite), odbctest::sourceName);

// ---- Without a database

class ODBCKeyTableGroups : public testing::Test {
 protected:
  void SetUp() override { pool = new ks::AutoreleasePool(); }
  void TearDown() override { delete pool; }
  ks::AutoreleasePool* pool = nullptr;
};

TEST_F(ODBCKeyTableGroups, AGroupHoldsOneEntityPerTableAndNoAbstractOne) {
  OVModel* model = odbctest::staffModel(nullptr, odbctest::dictionaryOf({}), nullptr);
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(S("ODBC"));
  auto* channel = ks::as<ODBCChannel>(adaptor->createAdaptorContext()->createAdaptorChannel());
  struct Case {
    const char* entity;
    std::vector<std::string> group;
  } cases[] = {
      {"Employee", {"Employee", "Manager"}},
      {"Manager", {"Manager"}},
      {"Vehicle", {"Car"}},  // Truck's table is Car's
      {"Department", {"Department"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    KSArray* group = channel->_entityGroupForEntity(odbctest::entityNamed(model, c.entity));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < group->count(); ++i)
      names.push_back(textOrNil(ks::as<OVEntity>(group->objectAtIndex(i))->name()));
    EXPECT_EQ(names, c.group);
  }
}

}  // namespace

KS_CLASS_DEFINITION(KeyTableTestDelegate, KSObject);
KS_REGISTER_CLASS(KeyTableTestDelegate, {ks::method<shouldEvaluate>("adaptorChannel:shouldEvaluateExpression:")});

}  // namespace odbc_key_table_test
