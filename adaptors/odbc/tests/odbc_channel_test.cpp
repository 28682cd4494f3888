// The ODBC channel on SQLite and PostgreSQL: opening and closing through
// the context, statements in the caller's transaction or in one of the
// channel's own, describing and fetching result sets, and the delegate's
// view of it all.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/tests/odbc_channel_fixtures.h"
#include "adaptors/odbc/tests/odbc_context_fixtures.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace odbc_channel_test {

using channeltest::entriesOf;
using channeltest::S;
using channeltest::Stack;
using channeltest::valueText;
using odbcctx::Raised;
using odbcctx::raisedBy;
using odbcctx::text;
using odbctest::Source;

namespace {

OVSQLExpression* expression(Stack& stack, const std::string& sql) {
  return ks::asClass<OVSQLExpression>(stack.adaptor->expressionClass())->expressionForString(S(sql));
}

void evaluate(Stack& stack, const std::string& sql) { stack.channel->evaluateExpression(expression(stack, sql)); }


using Row = std::map<std::string, std::string>;

std::vector<Row> fetchAll(Stack& stack) {
  std::vector<Row> rows;
  while (KSMutableDictionary* row = stack.channel->fetchRowWithZone(nullptr)) rows.push_back(entriesOf(row));
  return rows;
}

class ODBCChannelTest : public testing::TestWithParam<Source> {
 protected:
  ks::AutoreleasePool pool;

  // Table T (A integer key, B up to 10 characters) holding (1, 'x') and (2, NULL).
  void seed() {
    odbctest::execute(GetParam(), "CREATE TABLE T (A INTEGER PRIMARY KEY, B VARCHAR(10))");
    odbctest::execute(GetParam(), "INSERT INTO T VALUES (1, 'x')");
    odbctest::execute(GetParam(), "INSERT INTO T VALUES (2, NULL)");
  }
  std::vector<odbctest::Row> rowsOfT() { return odbctest::query(GetParam(), "SELECT A, B FROM T ORDER BY A"); }
};

TEST_P(ODBCChannelTest, OpeningAndClosingCountInTheContext) {
  Stack stack(GetParam());
  ODBCChannel* second = ks::as<ODBCChannel>(stack.context->createAdaptorChannel());
  EXPECT_FALSE(stack.channel->isOpen());
  EXPECT_EQ(stack.channel->odbcStatement(), nullptr);

  stack.channel->openChannel();
  void* statement = stack.channel->odbcStatement();
  EXPECT_TRUE(stack.channel->isOpen());
  EXPECT_NE(statement, nullptr);
  EXPECT_TRUE(stack.context->_isConnected);
  stack.channel->openChannel();  // a second open changes nothing
  EXPECT_EQ(stack.channel->odbcStatement(), statement);
  second->openChannel();
  EXPECT_EQ(stack.context->_openChannelCount, 2u);

  stack.channel->closeChannel();
  EXPECT_FALSE(stack.channel->isOpen());
  EXPECT_EQ(stack.channel->odbcStatement(), nullptr);
  EXPECT_TRUE(stack.context->_isConnected) << "another channel is still open";
  second->closeChannel();
  EXPECT_FALSE(stack.context->_isConnected);
  EXPECT_EQ(stack.context->_openChannelCount, 0u);

  // Open again on the kept connection handle, and run a statement there.
  stack.channel->openChannel();
  evaluate(stack, "CREATE TABLE AGAIN (A INTEGER)");
  EXPECT_EQ(odbctest::query(GetParam(), "SELECT COUNT(*) FROM AGAIN")[0][0], "0");
}

TEST_P(ODBCChannelTest, DirectStatementRowsAreKeyedByUpperCasedColumnNames) {
  seed();
  Stack stack(GetParam());
  stack.channel->openChannel();
  evaluate(stack, "select a, b as lower_b from T order by a");
  KSArray* described = stack.channel->describeResults();
  ASSERT_EQ(described->count(), 2u);
  EXPECT_EQ(text(ks::as<OVAttribute>(described->objectAtIndex(1))->name()), "LOWER_B");
  EXPECT_EQ(text(ks::as<OVAttribute>(described->objectAtIndex(1))->columnName()), "LOWER_B");
  EXPECT_EQ(fetchAll(stack), (std::vector<Row>{{{"A", "1"}, {"LOWER_B", "x"}}, {{"A", "2"}, {"LOWER_B", "NULL"}}}));
  EXPECT_FALSE(stack.channel->isFetchInProgress());
  EXPECT_EQ(stack.channel->attributesToFetch(), nullptr) << "the end of a fetch forgets its attributes";
}

// A statement evaluated outside any transaction runs in one of the
// channel's own: committed when it returns, rolled back when it fails.
TEST_P(ODBCChannelTest, StatementOutsideATransactionRunsInItsOwn) {
  struct Case {
    const char* sql;
    bool fails;
    std::vector<std::string> log;
    std::vector<odbctest::Row> after;
  };
  const Case cases[] = {
      {"UPDATE T SET B = 'y' WHERE A = 1",
       false,
       {"shouldEvaluate", "didBegin", "didEvaluate", "didCommit"},
       {{"1", "y"}, {"2", std::nullopt}}},
      {"INSERT INTO T VALUES (1, 'dup')",
       true,
       {"shouldEvaluate", "didBegin", "didRollback"},
       {{"1", "x"}, {"2", std::nullopt}}},
  };
  // The SQLSTATE each driver gives a duplicate key.
  const char* duplicateState = GetParam() == Source::SQLite ? "S1000-19" : "23505";
  seed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    odbctest::execute(GetParam(), "UPDATE T SET B = 'x' WHERE A = 1");
    Stack stack(GetParam());
    stack.channel->openChannel();
    stack.watch();
    Raised raised = raisedBy([&] { evaluate(stack, c.sql); });
    if (c.fails) {
      EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
      EXPECT_NE(raised.reason.find("SQLExecDirect in -[ODBCChannel evaluateExpression:("), std::string::npos)
          << raised.reason;
      EXPECT_NE(raised.reason.find(duplicateState), std::string::npos) << raised.reason;
    } else {
      EXPECT_EQ(raised.name, "") << raised.reason;
      EXPECT_EQ(stack.channel->_rowsProcessedCount, 1u);
    }
    EXPECT_EQ(stack.log, c.log);
    EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
    EXPECT_EQ(rowsOfT(), c.after) << "seen through the other connection";
  }
}

// Inside the caller's transaction the channel neither commits nor rolls back.
TEST_P(ODBCChannelTest, StatementInsideTheCallersTransactionIsLeftToTheCaller) {
  seed();
  Stack stack(GetParam());
  stack.channel->openChannel();
  stack.watch();
  stack.context->beginTransaction();
  evaluate(stack, "UPDATE T SET B = 'y' WHERE A = 1");
  Raised raised = raisedBy([&] { evaluate(stack, "INSERT INTO T VALUES (1, 'dup')"); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_EQ(stack.context->transactionNestingLevel(), 1u);
  EXPECT_EQ(stack.log, (std::vector<std::string>{"didBegin", "shouldEvaluate", "didEvaluate", "shouldEvaluate"}));
  stack.context->rollbackTransaction();
  EXPECT_EQ(rowsOfT(), (std::vector<odbctest::Row>{{"1", "x"}, {"2", std::nullopt}}));
}

// A SELECT outside a transaction keeps its own transaction until the
// fetch ends, at its last row or on cancel.
TEST_P(ODBCChannelTest, SelectOutsideATransactionCommitsWhenItsFetchEnds) {
  seed();
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "read to the end");
    Stack stack(GetParam());
    stack.channel->openChannel();
    stack.watch();
    evaluate(stack, "SELECT A FROM T ORDER BY A");
    EXPECT_TRUE(stack.channel->isFetchInProgress());
    EXPECT_EQ(stack.context->transactionNestingLevel(), 1u);
    ASSERT_NE(stack.channel->fetchRowWithZone(nullptr), nullptr);
    std::vector<std::string> expected{"shouldEvaluate", "didBegin", "didEvaluate", "willFetchRow", "didFetchRow"};
    if (cancel) {
      stack.channel->cancelFetch();
      expected.push_back("didCommit");
    } else {
      ASSERT_NE(stack.channel->fetchRowWithZone(nullptr), nullptr);
      EXPECT_EQ(stack.context->transactionNestingLevel(), 1u);
      EXPECT_EQ(stack.channel->fetchRowWithZone(nullptr), nullptr);
      expected.insert(expected.end(),
                      {"willFetchRow", "didFetchRow", "willFetchRow", "didCommit", "didFinishFetching"});
    }
    EXPECT_FALSE(stack.channel->isFetchInProgress());
    EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
    EXPECT_EQ(stack.context->_fetchesInProgress, 0u);
    EXPECT_EQ(stack.log, expected);
  }
}

TEST_P(ODBCChannelTest, EvaluationDuringAFetchIsRefusedAndTheFetchGoesOn) {
  seed();
  Stack stack(GetParam());
  stack.channel->openChannel();
  evaluate(stack, "SELECT A FROM T ORDER BY A");
  ASSERT_EQ(entriesOf(stack.channel->fetchRowWithZone(nullptr)), (Row{{"A", "1"}}));
  Raised raised = raisedBy([&] { evaluate(stack, "DELETE FROM T"); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_NE(raised.reason.find("evaluateExpression: -- ODBCChannel 0x"), std::string::npos) << raised.reason;
  EXPECT_NE(raised.reason.find(": illegal attempt to evaluateExpression while a fetch is in progress"),
            std::string::npos)
      << raised.reason;
  EXPECT_TRUE(stack.channel->isFetchInProgress());
  EXPECT_EQ(fetchAll(stack), (std::vector<Row>{{{"A", "2"}}}));
  EXPECT_EQ(odbctest::query(GetParam(), "SELECT COUNT(*) FROM T")[0][0], "2");
}

TEST_P(ODBCChannelTest, StatementTextTheEncodingCannotHoldIsRefusedBeforeItRuns) {
  seed();
  KSMutableDictionary* ascii = odbctest::connectionDictionary(GetParam())->mutableCopy()->autorelease();
  ascii->setObject_forKey(ks::str<"ASCII">(), ks::str<"databaseEncoding">());
  Stack stack(GetParam(), ascii);
  stack.channel->openChannel();
  stack.watch();
  std::string sql = "INSERT INTO T VALUES (3, '\xC3\x98')";  // an O with a stroke
  Raised raised = raisedBy([&] { stack.channel->evaluateExpression(expression(stack, sql)); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find(": attempt to evaluate SQL statement that contains characters that can not be "
                               "converted to target database encoding: INSERT INTO T VALUES (3, '"),
            std::string::npos)
      << raised.reason;
  EXPECT_EQ(stack.log, (std::vector<std::string>{"shouldEvaluate"})) << "no transaction was begun";
  EXPECT_EQ(odbctest::query(GetParam(), "SELECT COUNT(*) FROM T")[0][0], "2");
}

// ODBC reads with SQLGetData only right of the last bound column: after
// the long column B, C is read too, whatever it could do alone.
TEST_P(ODBCChannelTest, ColumnsAfterALongColumnAreReadNotBound) {
  Source source = GetParam();
  odbctest::execute(source, "CREATE TABLE L (A INTEGER, B TEXT, C VARCHAR(10))");
  std::string longText(70000, 'b');
  longText += "end";
  odbctest::execute(source, "INSERT INTO L VALUES (7, '" + longText + "', 'c')");
  Stack stack(source);
  stack.channel->openChannel();
  KSMutableArray* attributes = KSMutableArray::class_()->array();
  attributes->addObject(channeltest::attribute("A", "KSNumber", "i", 0));
  attributes->addObject(channeltest::attribute("B", "KSString", nullptr, 0));  // no width: long
  attributes->addObject(channeltest::attribute("C", "KSString", nullptr, 10));
  evaluate(stack, "SELECT A, B, C FROM L");
  stack.channel->setAttributesToFetch(attributes);
  KSArray* columns = stack.channel->_selectedColumns;
  ASSERT_EQ(columns->count(), 3u);
  std::vector<bool> bound;
  for (uint32_t i = 0; i < 3; i++) bound.push_back(ks::as<ODBCColumn>(columns->objectAtIndex(i))->_useBinding);
  EXPECT_EQ(bound, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(ks::as<ODBCColumn>(columns->objectAtIndex(1))->isKindOfClass(ODBCLongByteColumn::class_()));
  EXPECT_EQ(fetchAll(stack), (std::vector<Row>{{{"A", "7"}, {"B", longText}, {"C", "c"}}}));
}

// The columns of one fetch serve the next of the same attributes, bound
// again; an attribute at another place gets a column of its own.
TEST_P(ODBCChannelTest, ColumnsOfTheSameAttributesServeTheNextFetch) {
  seed();
  Stack stack(GetParam());
  stack.channel->openChannel();
  OVAttribute* a = channeltest::attribute("A", "KSNumber", "i", 0);
  OVAttribute* b = channeltest::attribute("B", "KSString", nullptr, 10);
  auto select = [&](const char* sql, std::vector<OVAttribute*> order) {
    KSMutableArray* attributes = KSMutableArray::class_()->array();
    for (OVAttribute* attribute : order) attributes->addObject(attribute);
    evaluate(stack, sql);
    stack.channel->setAttributesToFetch(attributes);
    std::vector<id> columns;
    for (uint32_t i = 0; i < stack.channel->_selectedColumns->count(); i++)
      columns.push_back(stack.channel->_selectedColumns->objectAtIndex(i));
    return columns;
  };
  std::vector<id> first = select("SELECT A, B FROM T ORDER BY A", {a, b});
  // Kept alive to the end, the first columns keep their addresses to
  // themselves: a column made anew cannot take one and pass for them.
  KSMutableArray* keptFirst = KSMutableArray::class_()->array();
  for (id column : first) keptFirst->addObject(column);
  std::vector<Row> rows = fetchAll(stack);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Row{{"A", "1"}, {"B", "x"}}));
  EXPECT_EQ(select("SELECT A, B FROM T ORDER BY A", {a, b}), first);
  EXPECT_EQ(fetchAll(stack), rows) << "the kept columns are bound again";
  std::vector<id> swapped = select("SELECT B, A FROM T ORDER BY A", {b, a});
  ASSERT_EQ(swapped.size(), 2u);
  EXPECT_NE(swapped[0], first[0]);
  EXPECT_NE(swapped[1], first[1]);
  EXPECT_EQ(fetchAll(stack), rows);
}

TEST_P(ODBCChannelTest, ResultOfMoreThanAHundredColumnsIsFetchedWhole) {
  Source source = GetParam();
  std::string create = "CREATE TABLE W (", insert = "INSERT INTO W VALUES (";
  Row expected;
  for (int i = 1; i <= 101; i++) {
    create += (i > 1 ? ", C" : "C") + std::to_string(i) + " INTEGER";
    insert += (i > 1 ? ", " : "") + std::to_string(i * 3);
    expected["C" + std::to_string(i)] = std::to_string(i * 3);
  }
  odbctest::execute(source, create + ")");
  odbctest::execute(source, insert + ")");
  Stack stack(source);
  stack.channel->openChannel();
  evaluate(stack, "SELECT * FROM W");
  EXPECT_EQ(fetchAll(stack), std::vector<Row>{expected});
}

TEST_P(ODBCChannelTest, FetchWithoutAResultSetAnswersNilAndTellsNoDelegate) {
  seed();
  Stack stack(GetParam());
  stack.channel->openChannel();
  stack.watch();
  EXPECT_EQ(stack.channel->fetchRowWithZone(nullptr), nullptr);
  evaluate(stack, "UPDATE T SET B = 'z'");
  stack.log.clear();
  EXPECT_EQ(stack.channel->fetchRowWithZone(nullptr), nullptr) << "a statement without rows opens no fetch";
  EXPECT_TRUE(stack.log.empty());
}

TEST_P(ODBCChannelTest, DelegateRefusingEvaluationStopsTheStatement) {
  seed();
  Stack stack(GetParam());
  stack.channel->openChannel();
  stack.watch();
  stack.delegate->_refuseEvaluation = YES;
  evaluate(stack, "DELETE FROM T");
  EXPECT_EQ(stack.log, (std::vector<std::string>{"shouldEvaluate"}));
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
  EXPECT_EQ(odbctest::query(GetParam(), "SELECT COUNT(*) FROM T")[0][0], "2");
}

TEST_P(ODBCChannelTest, ClosingDuringAFetchCancelsItAndEndsItsTransaction) {
  seed();
  Stack stack(GetParam());
  stack.channel->openChannel();
  stack.watch();
  evaluate(stack, "SELECT A FROM T");
  stack.channel->closeChannel();
  EXPECT_FALSE(stack.channel->isFetchInProgress());
  EXPECT_EQ(stack.context->transactionNestingLevel(), 0u);
  EXPECT_EQ(stack.log, (std::vector<std::string>{"shouldEvaluate", "didBegin", "didEvaluate", "didCommit"}));
  EXPECT_FALSE(stack.context->_isConnected);
}

// A channel whose context could not connect is not left counted as open,
// so the next open connects.
TEST_P(ODBCChannelTest, ChannelThatCouldNotLogOnIsNotCountedOpen) {
  Stack stack(GetParam());
  stack.watch();
  stack.delegate->_refuseConnection = YES;
  Raised raised = raisedBy([&] { stack.channel->openChannel(); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_NE(raised.reason.find("openChannel -- ODBCChannel 0x"), std::string::npos) << raised.reason;
  EXPECT_NE(raised.reason.find(": Unable to open channel.  Unable to logon."), std::string::npos) << raised.reason;
  EXPECT_FALSE(stack.channel->isOpen());
  EXPECT_EQ(stack.context->_openChannelCount, 0u);

  stack.delegate->_refuseConnection = NO;
  stack.channel->openChannel();
  EXPECT_TRUE(stack.channel->isOpen());
  EXPECT_TRUE(stack.context->_isConnected);
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCChannelTest, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_channel_test
