// ODBCAdaptor: the connection string from the connection dictionary, the
// masked form of it for log lines, the validity check, and the cache of
// driver and type information in the adaptor's and a model's connection
// dictionary, against SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <filesystem>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCConnectionString.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/tests/odbc_staff_model.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "runtime/ks_cast.h"

namespace odbc_adaptor_test {

using odbctest::dictionaryOf;
using odbctest::Source;

namespace {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

ODBCAdaptor* odbcAdaptor(KSDictionary* connection) {
  ODBCAdaptor* adaptor = ks::as<ODBCAdaptor>(OVAdaptor::class_()->adaptorWithName(ks::str<"ODBC">()));
  if (connection) adaptor->setConnectionDictionary(connection);
  return adaptor;
}

OVModel* modelWith(KSDictionary* connection) {
  OVModel* model = KSAutorelease(OVModel::class_()->alloc()->init());
  model->setConnectionDictionary(connection);
  return model;
}

bool hasEntry(KSDictionary* dictionary, const char* key) { return dictionary && dictionary->objectForKey(S(key)); }

class ODBCAdaptorTest : public testing::Test {
 protected:
  ks::AutoreleasePool pool_;
};

class ODBCAdaptorSourceTest : public testing::TestWithParam<Source> {
 protected:
  ks::AutoreleasePool pool_;
};

// A connection string that cannot connect on `source`: a SQLite file in a
// directory that is not there, or a PostgreSQL database that does not exist.
std::string unreachable(Source source, const std::string& missingDirectory) {
  if (source == Source::SQLite) return odbctest::sqliteConnectionString(missingDirectory + "/test.sqlite");
  std::string string = odbctest::connectionString(source);
  size_t at = string.find("Database=");
  size_t end = string.find(';', at);
  return string.substr(0, at) + "Database=odbctest_missing" + string.substr(end);
}

}  // namespace

TEST_F(ODBCAdaptorTest, ConnectionStringFromTheDictionary) {
  struct Case {
    const char* what;
    KSDictionary* dictionary;
    const char* expected;
  } cases[] = {
      {"no dictionary", nil, "DSN="},
      {"empty", dictionaryOf({}), "DSN="},
      {"connectionString beats dataSource",
       dictionaryOf({{"connectionString", "DRIVER={SQLite3};Database=/x"}, {"dataSource", "other"}, {"userName", "u"}}),
       "DRIVER={SQLite3};Database=/x"},
      {"only a password", dictionaryOf({{"password", "secret"}}), "DSN=;PWD=secret"},
      {"only a user", dictionaryOf({{"userName", "scott"}}), "DSN=;UID=scott"},
      {"all three", dictionaryOf({{"dataSource", "shop"}, {"userName", "u"}, {"password", "p"}}), "DSN=shop;UID=u;PWD=p"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(odbcAdaptor(c.dictionary)->odbcConnectionString()->cString(), c.expected) << c.what;
  }
}

TEST(ODBCConnectionStringMask, PasswordValueMaskedInAnySpelling) {
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {
      {"DSN=x;PWD=secret", "DSN=x;PWD=********"},
      {"DSN=x;pwd=secret;UID=u", "DSN=x;pwd=********;UID=u"},
      {"Pwd={a;b}}c};UID=u", "Pwd=********;UID=u"},
      {"DSN=x; PWD =secret", "DSN=x; PWD =********"},
      {"Password=secret;Port=5432", "Password=********;Port=5432"},
      {"PWD={never closed;UID=u", "PWD=********"},
      {"DRIVER={SQLite3};Database={/a;PWD=b}", "DRIVER={SQLite3};Database={/a;PWD=b}"},
      {"UID=pwd;XPWD=1;PWDX=2", "UID=pwd;XPWD=1;PWDX=2"},
      {"DSN=x;;PWD=s;", "DSN=x;;PWD=********;"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(odbc::maskedConnectionString(c.given), c.expected) << c.given;
}

// The context's "connect with:" line, written before the driver sees the
// string, shows no password however the keyword is spelled.
TEST_F(ODBCAdaptorTest, ConnectLogLineShowsNoPassword) {
  for (const char* password : {"PWD=secret", "pwd=secret", "Pwd={se;cr}}et}", "PASSWORD=secret"}) {
    std::string string = odbctest::connectionString(Source::SQLite) + ";" + password;
    ODBCContext* context =
        ks::as<ODBCContext>(odbcAdaptor(dictionaryOf({{"connectionString", string.c_str()}}))->createAdaptorContext());
    context->setDebugEnabled(YES);
    testing::internal::CaptureStderr();
    Raised raised = raisedBy([&] { context->odbcConnect(); });
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("connect with: "), std::string::npos) << password << ": " << raised.reason;
    EXPECT_NE(log.find("=********"), std::string::npos) << log;
    for (const char* piece : {"secret", "se;cr", "et}"}) EXPECT_EQ(log.find(piece), std::string::npos) << log;
    raisedBy([&] { context->odbcDisconnect(); });
  }
}

TEST_F(ODBCAdaptorTest, ResetDropsBothEntriesOrAnswersTheVeryDictionary) {
  KSDictionary* plain = dictionaryOf({{"connectionString", "DSN=x"}});
  EXPECT_EQ(ODBCAdaptor::class_()->resetOdbcInfoWithConnectionDictionary(plain), plain);

  for (const char* key : {"driverInfo", "typeInfo"}) {
    KSMutableDictionary* cached = plain->mutableCopy()->autorelease();
    cached->setObject_forKey(KSDictionary::class_()->dictionary(), S(key));
    KSDictionary* reset = ODBCAdaptor::class_()->resetOdbcInfoWithConnectionDictionary(cached);
    EXPECT_NE(reset, cached) << key;
    EXPECT_FALSE(hasEntry(reset, "driverInfo")) << key;
    EXPECT_FALSE(hasEntry(reset, "typeInfo")) << key;
    EXPECT_TRUE(hasEntry(reset, "connectionString")) << key;
    EXPECT_TRUE(hasEntry(cached, key)) << "the argument is left as it was";
  }
}

TEST_P(ODBCAdaptorSourceTest, ValidityCheckConnectsOrRaisesTheConnectFailure) {
  Source source = GetParam();
  std::string missing = odbctest::temporaryDirectory() + "/missing";
  struct Case {
    const char* what;
    KSDictionary* dictionary;
    bool raises;
  } cases[] = {
      {"the test database", odbctest::connectionDictionary(source), false},
      {"connectionString beats a data source that does not exist",
       dictionaryOf({{"connectionString", odbctest::connectionString(source).c_str()}, {"dataSource", "NoSuchSource"}}), false},
      {"a data source that does not exist", dictionaryOf({{"dataSource", "NoSuchSource"}}), true},
      {"an unreachable database", dictionaryOf({{"connectionString", unreachable(source, missing).c_str()}}), true},
  };
  for (const Case& c : cases) {
    ODBCAdaptor* adaptor = odbcAdaptor(c.dictionary);
    Raised raised = raisedBy([&] { adaptor->assertConnectionDictionaryIsValid(); });
    if (c.raises) {
      EXPECT_EQ(raised.name, "OVGeneralAdaptorException") << c.what;
      EXPECT_NE(raised.reason.find("SQLDriverConnect in -[ODBCContext odbcConnect]"), std::string::npos)
          << c.what << ": " << raised.reason;
    } else {
      EXPECT_EQ(raised.name, "") << c.what << ": " << raised.reason;
    }
    EXPECT_FALSE(adaptor->hasOpenChannels()) << c.what;
  }
}

TEST_P(ODBCAdaptorSourceTest, ValidityCheckWithAnOpenChannelDoesNotConnect) {
  Source source = GetParam();
  ODBCAdaptor* adaptor = odbcAdaptor(odbctest::connectionDictionary(source));
  OVAdaptorChannel* channel = adaptor->createAdaptorContext()->createAdaptorChannel();
  channel->openChannel();
  ASSERT_TRUE(adaptor->hasOpenChannels());
  // Behind setConnectionDictionary:, which refuses while a channel is open:
  // a connect attempt would now fail.
  KSDictionary* open = adaptor->_connectionDictionary;
  adaptor->_connectionDictionary = dictionaryOf({{"dataSource", "NoSuchSource"}})->copy();
  Raised raised = raisedBy([&] { adaptor->assertConnectionDictionaryIsValid(); });
  EXPECT_EQ(raised.name, "") << raised.reason;
  KSRelease(adaptor->_connectionDictionary);
  adaptor->_connectionDictionary = open;
  channel->closeChannel();
}

TEST_P(ODBCAdaptorSourceTest, AdaptorInformationFilledOnceAndKeptInItsDictionary) {
  Source source = GetParam();
  ODBCAdaptor* adaptor = odbcAdaptor(odbctest::connectionDictionary(source));
  KSDictionary* driver = adaptor->driverInfo();
  ASSERT_NE(driver, nullptr);
  EXPECT_STREQ(ks::as<KSString>(driver->objectForKey(S("DBMS_NAME")))->cString(), odbctest::nameOf(source));
  EXPECT_TRUE(hasEntry(adaptor->connectionDictionary(), "driverInfo"));
  EXPECT_TRUE(hasEntry(adaptor->connectionDictionary(), "typeInfo"));
  EXPECT_GT(adaptor->typeInfo()->count(), 0u);
  // Read from the dictionary now: the same objects, and no connection.
  EXPECT_EQ(adaptor->driverInfo(), driver);
}

TEST_P(ODBCAdaptorSourceTest, AdaptorInformationFilledWhileAChannelIsOpen) {
  Source source = GetParam();
  ODBCAdaptor* adaptor = odbcAdaptor(odbctest::connectionDictionary(source));
  OVAdaptorChannel* channel = adaptor->createAdaptorContext()->createAdaptorChannel();
  channel->openChannel();
  EXPECT_GT(adaptor->typeInfo()->count(), 0u);
  EXPECT_TRUE(hasEntry(adaptor->connectionDictionary(), "typeInfo"));
  channel->closeChannel();
}

// The data source down, then up: empty information and nothing stored,
// then the real information stored, and from then on no connection.
TEST_P(ODBCAdaptorSourceTest, UnreachableSourceAnswersEmptyAndStoresNothing) {
  Source source = GetParam();
  std::string directory = odbctest::temporaryDirectory() + "/later";
  std::string string = source == Source::SQLite ? odbctest::sqliteConnectionString(directory + "/test.sqlite")
                                                : odbctest::connectionString(source);
  KSDictionary* down = dictionaryOf({{"connectionString", unreachable(source, directory).c_str()}});
  KSDictionary* up = dictionaryOf({{"connectionString", string.c_str()}});

  OVModel* model = modelWith(down);
  ODBCAdaptor* adaptor = odbcAdaptor(down);
  EXPECT_EQ(ODBCAdaptor::class_()->typeInfoForModel(model)->count(), 0u);
  EXPECT_EQ(ODBCAdaptor::class_()->driverInfoForModel(model)->count(), 0u);
  EXPECT_EQ(adaptor->typeInfo()->count(), 0u);
  EXPECT_EQ(adaptor->driverInfo()->count(), 0u);
  EXPECT_FALSE(hasEntry(model->connectionDictionary(), "typeInfo"));
  EXPECT_FALSE(hasEntry(model->connectionDictionary(), "driverInfo"));
  EXPECT_FALSE(hasEntry(adaptor->connectionDictionary(), "typeInfo"));
  EXPECT_FALSE(hasEntry(adaptor->connectionDictionary(), "driverInfo"));
  KSDictionary* answered = ODBCAdaptor::class_()->getOdbcInfoWithConnectionDictionary(down);
  EXPECT_EQ(ks::as<KSDictionary>(answered->objectForKey(S("typeInfo")))->count(), 0u) << "that call's answer";

  if (source == Source::SQLite) {
    std::filesystem::create_directory(directory);
  } else {
    model->setConnectionDictionary(up);
    adaptor->setConnectionDictionary(up);
  }
  EXPECT_GT(ODBCAdaptor::class_()->typeInfoForModel(model)->count(), 0u);
  EXPECT_GT(ODBCAdaptor::class_()->driverInfoForModel(model)->count(), 0u);
  EXPECT_GT(adaptor->typeInfo()->count(), 0u);
  EXPECT_TRUE(hasEntry(model->connectionDictionary(), "typeInfo"));
  EXPECT_TRUE(hasEntry(model->connectionDictionary(), "driverInfo"));
  EXPECT_TRUE(hasEntry(adaptor->connectionDictionary(), "driverInfo"));

  if (source == Source::SQLite) {
    // Down again: the stored information answers without a connection.
    std::filesystem::remove_all(directory);
    EXPECT_GT(ODBCAdaptor::class_()->typeInfoForModel(model)->count(), 0u);
    EXPECT_GT(adaptor->driverInfo()->count(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ODBCAdaptorSourceTest, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace odbc_adaptor_test
