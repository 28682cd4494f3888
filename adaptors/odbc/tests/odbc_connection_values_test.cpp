// Values of the connection dictionary that would rewrite the connection
// string: a ";" inside one starts a keyword of its own (another database),
// and braces are read differently by different drivers. They are refused
// before any driver sees them; plain values reach the named data source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/tests/odbc_staff_model.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "runtime/ks_cast.h"

namespace odbc_connection_values_test {

using odbctest::dictionaryOf;
using odbctest::Source;

namespace {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

ODBCContext* contextFor(KSDictionary* connection) {
  ODBCAdaptor* adaptor = ks::as<ODBCAdaptor>(OVAdaptor::class_()->adaptorWithName(ks::str<"ODBC">()));
  adaptor->setConnectionDictionary(connection);
  return ks::as<ODBCContext>(adaptor->createAdaptorContext());
}

// The value of `keyword` in a connection string of the test helpers.
std::string valueOf(const std::string& connectionString, const std::string& keyword) {
  size_t at = connectionString.find(keyword + "=");
  size_t end = connectionString.find(';', at);
  size_t from = at + keyword.size() + 1;
  return connectionString.substr(from, end == std::string::npos ? end : end - from);
}

// While it lives, the driver manager reads an odbc.ini of the test's own
// holding one data source, "named", made of the pairs of `connectionString`.
class NamedDataSource {
 public:
  explicit NamedDataSource(const std::string& connectionString) {
    std::string path = odbctest::temporaryDirectory() + "/odbc.ini";
    std::ofstream ini(path);
    ini << "[named]\n";
    size_t at = 0;
    while (at < connectionString.size()) {
      size_t end = connectionString.find(';', at);
      if (end == std::string::npos) end = connectionString.size();
      std::string pair = connectionString.substr(at, end - at);
      if (pair.rfind("DRIVER={", 0) == 0) pair = "Driver=" + pair.substr(8, pair.size() - 9);
      ini << pair << "\n";
      at = end + 1;
    }
    if (const char* previous = getenv("ODBCINI")) previous_ = previous;
    setenv("ODBCINI", path.c_str(), 1);
  }
  ~NamedDataSource() {
    if (previous_)
      setenv("ODBCINI", previous_->c_str(), 1);
    else
      unsetenv("ODBCINI");
  }

 private:
  std::optional<std::string> previous_;
};

class ODBCConnectionValues : public testing::TestWithParam<Source> {
 protected:
  ks::AutoreleasePool pool_;
};

TEST_P(ODBCConnectionValues, ValuesThatWouldAddKeywordsAreRefusedBeforeConnecting) {
  Source source = GetParam();
  std::string named = odbctest::connectionString(source);
  NamedDataSource dataSource(named);
  std::string user = source == Source::SQLite ? "u" : "postgres";
  // Another SQLite file, or PostgreSQL's own database beside the test's.
  std::string other = source == Source::SQLite ? odbctest::temporaryDirectory() + "/other.sqlite" : "postgres";
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {
      {"password", "x;Database=" + other},
      {"password", "{x;Database=" + other + "}"},
      {"password", "x}};Database=" + other},
      {"password", "{x}"},
      {"userName", user + ";Database=" + other},
      {"dataSource", "named;Database=" + other},
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.key) + " " + c.value;
    KSMutableDictionary* connection =
        ks::as<KSMutableDictionary>(dictionaryOf({{"dataSource", "named"}, {"userName", user.c_str()}, {"password", "p"}}));
    connection->setObject_forKey(S(c.value), S(c.key));
    ODBCContext* context = contextFor(connection);
    Raised raised = raisedBy([&] { context->odbcConnect(); });
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException") << what;
    EXPECT_NE(raised.reason.find(std::string("connection dictionary's ") + c.key + " holds"), std::string::npos)
        << what << ": " << raised.reason;
    EXPECT_EQ(raised.reason.find(c.value), std::string::npos) << "the value is not shown: " << raised.reason;
    EXPECT_FALSE(context->_isConnected) << what;
    raisedBy([&] { context->odbcDisconnect(); });
  }
  if (source == Source::SQLite) {
    EXPECT_FALSE(std::filesystem::exists(other));
  }
}

// On PostgreSQL only: the SQLite driver leaks what it reads of a named data
// source's entries, which the leak checker would report.
TEST(ODBCConnectionValuesPostgreSQL, PlainValuesReachTheNamedDataSource) {
  ks::AutoreleasePool pool;
  std::string named = odbctest::connectionString(Source::PostgreSQL);
  NamedDataSource dataSource(named);
  ODBCContext* context =
      contextFor(dictionaryOf({{"dataSource", "named"}, {"userName", "postgres"}, {"password", "p=w d"}}));
  std::string completed = text(context->odbcConnectWithWindowsHandle(nullptr));
  EXPECT_TRUE(context->_isConnected);
  EXPECT_NE(completed.find("DATABASE=" + valueOf(named, "Database") + ";"), std::string::npos) << completed;
  context->odbcDisconnect();
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCConnectionValues, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace odbc_connection_values_test
