// A page's select outside any transaction, run again from its kept text.
// It reads with the connection committing each statement, inside the
// transaction its channel begins and ends around it: whatever way that
// transaction ends, the connection is left with automatic commit off, so
// the caller's next transaction still holds its statements together, and
// a statement another channel runs during the read still belongs to the
// read's transaction, seen by nobody else until the read ends. Its result
// columns keep their bindings from one run to the next: whatever the
// channel ran or was asked in between, the rows are the database's.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "adaptors/odbc/tests/odbc_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "odbc_staff_model.h"
#include "odbc_test_databases.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFetch.h"

namespace odbc_kept_read_test {

namespace {

// While set, the stand-in below refuses to switch automatic commit to it.
std::atomic<int> refusedAutocommit{-1};

}  // namespace

// Found before the driver manager's by every caller in the program, the
// adaptor included; refuses the switch a case asks it to refuse.
extern "C" SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC connection, SQLUSMALLINT option, SQLULEN value) {
  using Set = SQLRETURN(SQL_API*)(SQLHDBC, SQLUSMALLINT, SQLULEN);
  static Set real = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "SQLSetConnectOption"));
  if (option == SQL_AUTOCOMMIT && static_cast<int>(value) == refusedAutocommit.load()) return SQL_ERROR;
  return real(connection, option, value);
}

namespace {

using odbctest::Row;
using odbctest::Source;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

std::string text(id value) { return ks::rootFace(value)->description()->UTF8String(); }

void readToEnd(ODBCChannel* channel) {
  while (channel->fetchRowWithZone(nullptr)) {
  }
}

class ODBCKeptReadTest : public odbctest::StaffChannelTest {
 public:
  using StaffChannelTest::channel;
  using StaffChannelTest::entity;

  void SetUp() override {
    StaffChannelTest::SetUp();
    createTable("Employee");
    odbctest::execute(GetParam(), R"(INSERT INTO "EMPLOYEE" ("EMP_ID", "NAME") VALUES (1, 'Ann'))");
    odbctest::execute(GetParam(), R"(INSERT INTO "EMPLOYEE" ("EMP_ID", "NAME") VALUES (2, 'Bob'))");
    odbc = ks::as<ODBCContext>(context);
  }

  // The page's select of the employees by number; its second run comes
  // from the kept text.
  void select(ODBCChannel* on, std::initializer_list<const char*> names = {"empID", "name"}) {
    OVEntity* emp = entity("Employee");
    on->selectAttributes_fetchSpecification_lock_entity(odbctest::attributesNamed(emp, names),
                                                       odbctest::fetchOf(emp, nullptr, {{"empID", "compareAscending:"}}),
                                                       NO, emp);
  }
  // The rows of the page's select, each "number|name".
  std::vector<std::string> rows() {
    select(channel);
    std::vector<std::string> read;
    while (KSDictionary* row = channel->fetchRowWithZone(nullptr))
      read.push_back(text(row->objectForKey(S("empID"))) + "|" + text(row->objectForKey(S("name"))));
    return read;
  }
  void evaluate(ODBCChannel* on, const char* sql) {
    on->evaluateExpression(ODBCSQLExpression::class_()->expressionForString(S(sql)));
  }
  std::vector<Row> names() {
    return odbctest::query(GetParam(), R"(SELECT "NAME" FROM "EMPLOYEE" ORDER BY "EMP_ID")");
  }
  // Read straight from the handle: asking the context for it switches
  // automatic commit off.
  SQLUINTEGER autocommit() { return odbcctx::autocommitOf(odbc->_odbcDatabaseConnection); }

  ODBCContext* odbc = nullptr;
};

TEST_P(ODBCKeptReadTest, EveryEndOfTheReadLeavesAutomaticCommitOff) {
  struct Case {
    const char* name;
    bool fails;
    std::function<void(ODBCChannel*)> end;
  };
  const Case cases[] = {
      {"read to the end", false, readToEnd},
      {"cancelled", false,
       [](ODBCChannel* reading) {
         ASSERT_NE(reading->fetchRowWithZone(nullptr), nullptr);
         reading->cancelFetch();
       }},
      {"failing", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(channel);
    readToEnd(channel);
    if (c.fails) {
      // The kept text now names a table that is gone.
      odbctest::execute(GetParam(), R"(ALTER TABLE "EMPLOYEE" RENAME TO "GONE")");
      odbcctx::Raised raised = odbcctx::raisedBy([&] { select(channel); });
      EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
      odbctest::execute(GetParam(), R"(ALTER TABLE "GONE" RENAME TO "EMPLOYEE")");
    } else {
      select(channel);
      ASSERT_TRUE(odbc->_commitsEachStatement) << "the kept select reads alone";
      c.end(channel);
    }
    EXPECT_EQ(context->transactionNestingLevel(), 0u);
    EXPECT_EQ(autocommit(), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
    // The caller's transaction undoes what ran in it, the same select
    // read inside it too.
    context->beginTransaction();
    evaluate(channel, R"(UPDATE "EMPLOYEE" SET "NAME" = 'Cy' WHERE "EMP_ID" = 1)");
    select(channel);
    readToEnd(channel);
    context->rollbackTransaction();
    EXPECT_EQ(names(), (std::vector<Row>{{"Ann"}, {"Bob"}}));
  }
}

TEST_P(ODBCKeptReadTest, AStatementDuringTheReadEndsWithItsTransaction) {
  ODBCChannel* other = ks::as<ODBCChannel>(context->createAdaptorChannel());
  other->openChannel();
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "read to the end");
    const char* name = cancel ? "Dee" : "Cy";
    select(channel);
    readToEnd(channel);
    select(channel);
    ASSERT_TRUE(odbc->_commitsEachStatement) << "the kept select reads alone";
    ASSERT_NE(channel->fetchRowWithZone(nullptr), nullptr);
    evaluate(other, (std::string(R"(UPDATE "EMPLOYEE" SET "NAME" = ')") + name + R"(' WHERE "EMP_ID" = 2)").c_str());
    EXPECT_EQ(names()[1], Row{cancel ? "Cy" : "Bob"}) << "not committed while the read goes on";
    if (cancel)
      channel->cancelFetch();
    else
      readToEnd(channel);
    EXPECT_EQ(context->transactionNestingLevel(), 0u);
    EXPECT_EQ(names()[1], Row{name}) << "committed with the read's transaction";
    EXPECT_EQ(autocommit(), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  }
  other->closeChannel();
}

TEST_P(ODBCKeptReadTest, WhateverRanBetweenTwoReadsTheRowsAreTheDatabases) {
  struct Case {
    const char* name;
    std::function<void(ODBCKeptReadTest*)> between;
  };
  const Case cases[] = {
      {"nothing", [](ODBCKeptReadTest*) {}},
      {"the channel closed and opened again",
       [](ODBCKeptReadTest* t) {
         t->channel->closeChannel();
         t->channel->openChannel();
       }},
      {"a select of fewer columns",
       [](ODBCKeptReadTest* t) {
         t->select(t->channel, {"empID"});
         readToEnd(t->channel);
       }},
      {"a select of more columns",
       [](ODBCKeptReadTest* t) {
         t->select(t->channel, {"empID", "name", "deptID"});
         readToEnd(t->channel);
       }},
      {"a statement read as described",
       [](ODBCKeptReadTest* t) {
         t->evaluate(t->channel, R"(SELECT "NAME", "EMP_ID" FROM "EMPLOYEE")");
         readToEnd(t->channel);
       }},
      {"the same statement read with fewer of its columns",
       [](ODBCKeptReadTest* t) {
         OVEntity* emp = t->entity("Employee");
         for (auto names : {std::initializer_list<const char*>{"empID", "name"}, {"empID"}}) {
           t->evaluate(t->channel, R"(SELECT "EMP_ID", "NAME" FROM "EMPLOYEE" ORDER BY "EMP_ID")");
           t->channel->setAttributesToFetch(odbctest::attributesNamed(emp, names));
           readToEnd(t->channel);
         }
       }},
      {"the handle unbound by whoever took it",
       [](ODBCKeptReadTest* t) { SQLFreeStmt(static_cast<SQLHSTMT>(t->channel->odbcStatement()), SQL_UNBIND); }},
      {"the catalog", [](ODBCKeptReadTest* t) { t->channel->describeTableNames(); }},
  };
  int renamed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rows();
    rows();
    c.between(this);
    std::string name = "Ann" + std::to_string(++renamed);
    odbctest::execute(GetParam(), R"(UPDATE "EMPLOYEE" SET "NAME" = ')" + name + R"(' WHERE "EMP_ID" = 1)");
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|" + name, "2|Bob"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|" + name, "2|Bob"}));
  }
}

// A driver refusing to switch automatic commit on reads in its own
// transaction; one refusing to switch it back off lets nothing run outside
// a transaction: the end of the read raises, and so does every statement
// until the switch is made.
TEST_P(ODBCKeptReadTest, ADriverRefusingTheSwitchRunsNothingOutsideATransaction) {
  ODBCChannel* other = ks::as<ODBCChannel>(context->createAdaptorChannel());
  other->openChannel();
  rows();
  refusedAutocommit = SQL_AUTOCOMMIT_ON;
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|Ann", "2|Bob"}));
  EXPECT_FALSE(odbc->_commitsEachStatement);
  refusedAutocommit = SQL_AUTOCOMMIT_OFF;
  select(channel);
  ASSERT_TRUE(odbc->_commitsEachStatement);
  odbcctx::Raised ending = odbcctx::raisedBy([&] { readToEnd(channel); });
  EXPECT_EQ(ending.name, "OVGeneralAdaptorException");
  EXPECT_EQ(ending.reason.rfind("SQLSetConnectOption in -[ODBCContext commitTransaction]", 0), 0u) << ending.reason;
  odbcctx::Raised update = odbcctx::raisedBy(
      [&] { evaluate(other, R"(UPDATE "EMPLOYEE" SET "NAME" = 'Cy' WHERE "EMP_ID" = 1)"); });
  EXPECT_EQ(update.name, "OVGeneralAdaptorException");
  EXPECT_EQ(names(), (std::vector<Row>{{"Ann"}, {"Bob"}}));
  refusedAutocommit = -1;
  // The transaction the read could not end is the caller's to end now.
  EXPECT_EQ(context->transactionNestingLevel(), 1u);
  context->rollbackTransaction();
  EXPECT_EQ(autocommit(), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|Ann", "2|Bob"}));
  other->closeChannel();
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCKeptReadTest, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_kept_read_test
