// What ODBCContext reports on SQLite and PostgreSQL: the diagnostic records
// behind the result check (raised, logged while debugging, or left alone on
// success), the prefix alone when there is no record, and the driver
// information each driver gives.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/tests/odbc_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace odbc_context_diagnostics_test {

namespace {

using odbctest::Source;
using namespace odbcctx;

class ODBCContextDiagnostics : public SourceTest {};

std::vector<std::string> texts(KSArray* strings) {
  std::vector<std::string> out;
  for (uint32_t i = 0, n = strings->count(); i < n; i++) out.push_back(text(ks::as<KSString>(strings->objectAtIndex(i))));
  return out;
}

// Leaves one diagnostic record on the connection: both drivers refuse an
// information type they do not know with "S1C00".
void leaveARecord(ODBCContext* context) {
  SQLUINTEGER value = 0;
  ASSERT_EQ(SQLGetInfo(context->odbcDatabaseConnection(), 9999, &value, sizeof value, nullptr), SQL_ERROR);
}

TEST_P(ODBCContextDiagnostics, NoRecordGivesThePrefixAloneOrNil) {
  ODBCContext* context = connectedContext();
  context->_getStringInfoForKey(SQL_DBMS_NAME);  // a successful call: no record stands
  Raised raised = raisedBy([&] { context->odbcErrorWithChannel_string_raise(nullptr, ks::str<"Nothing to say">(), YES); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
  EXPECT_EQ(raised.reason, "Nothing to say");
  EXPECT_EQ(context->odbcErrorWithChannel_string_raise(nullptr, ks::str<"Nothing to say">(), NO), nil);
}

TEST_P(ODBCContextDiagnostics, TheResultCheckRaisesFailuresAndLogsWarningsOnlyWhileDebugging) {
  struct Case {
    const char* name;
    SQLRETURN result;
    BOOL debug;
    bool raises;
    bool logs;
    bool recordRead;
  } cases[] = {
      {"success", SQL_SUCCESS, YES, false, false, false},
      {"warning while debugging", SQL_SUCCESS_WITH_INFO, YES, false, true, true},
      {"warning, quiet", SQL_SUCCESS_WITH_INFO, NO, false, false, true},
      {"error", SQL_ERROR, YES, true, false, true},
      {"no data", SQL_NO_DATA_FOUND, NO, true, false, true},
  };
  const std::string prefix = "SQLGetInfo in -[ODBCAdaptor probe]\nS1C00-";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ODBCContext* context = connectedContext();
    context->setDebugEnabled(c.debug);
    leaveARecord(context);
    KSArray* states = nil;
    Raised raised;
    std::vector<std::string> lines = loggedBy([&] {
      raised = raisedBy([&] {
        states = odbc::check(c.result, context, nullptr, ks::toId(context->adaptor()), "probe", "SQLGetInfo");
      });
    });
    EXPECT_EQ(raised.name, c.raises ? "OVGeneralAdaptorException" : "");
    if (c.raises) {
      EXPECT_EQ(raised.reason.substr(0, prefix.size()), prefix) << raised.reason;
    } else {
      EXPECT_EQ(texts(states), c.recordRead ? std::vector<std::string>{"S1C00"} : std::vector<std::string>{});
    }
    ASSERT_EQ(lines.size(), c.logs ? 1u : 0u);
    if (c.logs) {
      // The log writes the reason's line break escaped.
      const std::string logged = "ODBCContext info: SQLGetInfo in -[ODBCAdaptor probe]\\nS1C00-";
      EXPECT_EQ(lines[0].substr(0, logged.size()), logged) << lines[0];
    }
    // A success reads no record: the one left is still there.
    context->setDebugEnabled(NO);
    KSArray* left = context->odbcErrorWithChannel_string_raise(nullptr, ks::str<"">(), NO);
    EXPECT_EQ(texts(left), c.recordRead ? std::vector<std::string>{} : std::vector<std::string>{"S1C00"});
  }
}

TEST_P(ODBCContextDiagnostics, FailuresNameTheirCallAndHandle) {
  ODBCContext* context = connectedContext();
  Raised raised = raisedBy([&] { context->_getShortInfoForKey(9999); });
  const std::string prefix = "SQLGetInfo in -[ODBCContext odbcGetInfo]\nS1C00-";
  EXPECT_EQ(raised.reason.substr(0, prefix.size()), prefix) << raised.reason;

  // A handle the driver manager does not know.
  ODBCContext* lost = contextOf(adaptor());
  int notAHandle = 0;
  lost->setOdbcDatabaseConnection(&notAHandle);
  raised = raisedBy([&] { lost->odbcErrorWithChannel_string_raise(nullptr, ks::str<"Lost">(), YES); });
  EXPECT_EQ(raised.reason, "Lost - General adaptor failure");
  lost->_odbcDatabaseConnection = nullptr;  // nothing to disconnect or free
  lost->_isConnected = NO;
}

// A failed statement leaves its records on the statement handle: only a
// report naming the channel reads them.
TEST_P(ODBCContextDiagnostics, AChannelsStatementRecordsAreReadThroughTheChannel) {
  ODBCContext* context = contextOf(adaptor());
  ODBCChannel* channel = ks::as<ODBCChannel>(context->createAdaptorChannel());
  channel->openChannel();
  ASSERT_TRUE(context->_isConnected) << "the channel's open connected";
  context->beginTransaction();
  std::string sql = "SELECT * FROM NO_SUCH_TABLE";
  ASSERT_EQ(SQLExecDirect(channel->odbcStatement(), reinterpret_cast<SQLCHAR*>(sql.data()),
                          static_cast<SQLINTEGER>(sql.size())),
            SQL_ERROR);
  EXPECT_EQ(context->odbcErrorWithChannel_string_raise(nullptr, ks::str<"">(), NO), nil);
  Raised raised = raisedBy([&] { context->odbcErrorWithChannel_string_raise(channel, ks::str<"Select">(), YES); });
  const std::string state = GetParam() == Source::SQLite ? "S1000" : "42P01";
  EXPECT_EQ(raised.reason.substr(0, 7 + state.size()), "Select\n" + state) << raised.reason;
  std::string lower = raised.reason;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_NE(lower.find("no_such_table"), std::string::npos) << raised.reason;
  context->rollbackTransaction();
  channel->closeChannel();
  EXPECT_FALSE(context->_isConnected) << "the last channel's close disconnected";
}

TEST_P(ODBCContextDiagnostics, DriverInformationOfEachDriver) {
  using Entries = std::map<std::string, std::string>;
  // What the drivers installed here report; the versions vary and are only
  // required to be there.
  Entries expected = GetParam() == Source::SQLite
                         ? Entries{{"DBMS_NAME", "SQLite"},
                                   {"OVF_ENABLE_SQLPUTDATA", "Y"},
                                   {"DRIVER_NAME", "sqlite3odbc.so"},
                                   {"ODBC_API_CONFORMANCE", "LEVEL1"},
                                   {"ODBC_SQL_CONFORMANCE", "MINIMUM"},
                                   {"NON_NULLABLE_COLUMNS", "Y"},
                                   {"SQL_IDENTIFIER_QUOTE_CHAR", "\""},
                                   {"SQL_ODBC_SQL_OPT_IEF", "N"},
                                   {"SQL_SEARCH_PATTERN_ESCAPE", "\\"}}
                         : Entries{{"DBMS_NAME", "PostgreSQL"},
                                   {"OVF_ENABLE_SQLPUTDATA", "Y"},
                                   {"DRIVER_NAME", "psqlodbca.so"},
                                   {"ODBC_API_CONFORMANCE", "LEVEL1"},
                                   {"ODBC_SQL_CONFORMANCE", "CORE"},
                                   {"NON_NULLABLE_COLUMNS", "Y"},
                                   {"SQL_IDENTIFIER_QUOTE_CHAR", "\""},
                                   {"SQL_ODBC_SQL_OPT_IEF", "N"},
                                   {"SQL_FN_STR_UCASE", "Y"},
                                   {"SQL_SEARCH_PATTERN_ESCAPE", "\\"}};
  for (bool connectedBefore : {false, true}) {
    SCOPED_TRACE(connectedBefore ? "connected" : "disconnected");
    ODBCContext* context = contextOf(adaptor());
    if (connectedBefore) context->odbcConnect();
    context->setDebugEnabled(YES);
    KSDictionary* info = nil;
    std::vector<std::string> lines = loggedBy([&] { info = context->odbcDriverInfo(); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 6), " *** [") << lines[0];
    EXPECT_NE(lines[0].find(" odbcDriverInfo]"), std::string::npos) << lines[0];
    EXPECT_EQ(context->_isConnected, connectedBefore ? YES : NO) << "a call that connected disconnects again";
    context->setDebugEnabled(NO);

    Entries got;
    KSArray* keys = info->allKeys();
    for (uint32_t i = 0, n = keys->count(); i < n; i++) {
      std::string key = text(ks::as<KSString>(keys->objectAtIndex(i)));
      if (key == "DBMS_VER" || key == "DRIVER_VER" || key == "DRIVER_ODBC_VER")
        EXPECT_FALSE(text(ks::as<KSString>(info->objectForKey(keys->objectAtIndex(i)))).empty()) << key;
      else
        got[key] = text(ks::as<KSString>(info->objectForKey(keys->objectAtIndex(i))));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(info->count(), expected.size() + 3) << "the three versions";
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCContextDiagnostics, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_context_diagnostics_test
