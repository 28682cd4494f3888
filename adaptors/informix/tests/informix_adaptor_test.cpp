// InformixAdaptor: loading by name, the connection dictionary and its
// check, the client variables around a connect, the type map and external
// types, fetched values, errors and the logon count.
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "adaptors/informix/InformixLayer.h"
#include "adaptors/informix/_InformixAdaptorSupport.h"
#include "adaptors/informix/tests/informix_test_fixture.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "platform/informixclient/ClientControl.h"
#include "platform/informixclient/ErrorCodes.h"

namespace informix_adaptor_test {

namespace {

using sqlstandin::DatabaseKind;

KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }

std::optional<std::string> environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

OVAttribute* attribute(const char* valueClass, const char* externalType = nullptr) {
  OVAttribute* made = OVAttribute::class_()->alloc()->init()->autorelease();
  made->setName(ks::str<"value">());
  made->setValueClassName(string(valueClass));
  if (externalType) made->setExternalType(string(externalType));
  return made;
}

class InformixAdaptorTest : public InformixTest {};

TEST_F(InformixAdaptorTest, LoadedByNameAndListed) {
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(ks::str<"Informix">());
  ASSERT_NE(adaptor, nullptr);
  EXPECT_TRUE(adaptor->isKindOfClass(InformixAdaptor::class_()));
  EXPECT_EQ(::text(adaptor->name()), "Informix");
  EXPECT_TRUE(OVAdaptor::class_()->availableAdaptorNames()->containsObject(ks::str<"Informix">()));
  EXPECT_EQ(adaptor->createAdaptorContext()->isa, InformixContext::class_());
  EXPECT_EQ(describe(ks::as<InformixAdaptor>(adaptor)->connectionKeys()), describe(KSArray::class_()->arrayWithObjects(
                                                                                 ks::str<"dbName">(), ks::str<"userName">(), ks::str<"password">())));
}

TEST_F(InformixAdaptorTest, ADatabaseNameLosesOneLeadingBlankWhenLongerThanOneCharacter) {
  struct Case {
    const char* given;
    const char* used;
  } cases[] = {{" stores", "stores"}, {" s", "s"}, {" ", " "}, {"  db", " db"}, {"db", "db"}};
  for (const Case& c : cases)
    EXPECT_EQ(::text(informixAdaptor({{"dbName", c.given}})->informixConnectionString()), c.used) << c.given;

  makeServer("srv");
  makeDatabase("srv", "stores", DatabaseKind::Logged);
  informixAdaptor({{"dbName", " stores@srv"}})->assertConnectionDictionaryIsValid();
  ASSERT_EQ(informixclient::ClientControl::connects().size(), 1u);
  EXPECT_EQ(informixclient::ClientControl::connects()[0].database, "stores");
}

TEST_F(InformixAdaptorTest, TheDictionaryCheckConnectsAndDisconnects) {
  makeServer("srv");
  makeDatabase("srv", "db", DatabaseKind::Logged);
  InformixAdaptor* none = informixAdaptor({});
  none->setConnectionDictionary(nil);
  struct Case {
    InformixAdaptor* adaptor;
    const char* reason;  // the beginning of the reason; none: no raise
  } cases[] = {
      {none, "Unable to connect to server"},
      {informixAdaptor({{"dbName", ""}}), "Unable to connect to server"},
      {informixAdaptor({{"dbName", "missing@srv"}}), "SQL:\t -1111Database missing does not exist."},
      {informixAdaptor({{"dbName", "db@srv"}, {"userName", "joe"}, {"password", "wrong"}}), "SQL:\t -1110Logon refused"},
      {informixAdaptor({{"dbName", "db@srv"}, {"userName", "joe"}, {"password", "secret"}}), nullptr},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy([&] { c.adaptor->assertConnectionDictionaryIsValid(); });
    if (!c.reason) {
      EXPECT_EQ(raised.name, "") << raised.reason;
      continue;
    }
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
    EXPECT_EQ(raised.reason.rfind(c.reason, 0), 0u) << raised.reason;
  }
  EXPECT_EQ(calls("_iqdisconnect"), 1u) << "the good dictionary's connection is closed again";
  EXPECT_EQ(none->connectionDictionary(), nullptr);
}

// For each client variable: a dictionary entry beats the environment,
// which beats the settings; afterwards what the dictionary changed is as it
// was, and what a setting set stays.
TEST_F(InformixAdaptorTest, ClientVariablesAroundAConnect) {
  makeServer("srv");
  makeDatabase("srv", "db", DatabaseKind::Logged);
  struct Case {
    const char* dictionary;   // the "Informix<name>" entry, or none
    const char* environment;  // before the connect, or unset
    const char* setting;      // the user default "Informix<name>", or none
    const char* seen;         // by the connect, or unset
    const char* after;        // or unset
  } cases[] = {
      {"dict", "env", "setting", "dict", "env"},
      {"dict", nullptr, "setting", "dict", nullptr},
      {nullptr, "env", "setting", "env", "env"},
      {nullptr, nullptr, "setting", "setting", "setting"},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  for (const std::string& name : informixclient::clientVariables()) {
    if (name == "INFORMIXSERVER" || name == "INFORMIXDIR") continue;  // below
    std::string key = "Informix" + name;
    for (const Case& c : cases) {
      informixclient::ClientControl::reset();
      if (c.environment)
        setenv(name.c_str(), c.environment, 1);
      else
        unsetenv(name.c_str());
      if (c.setting) setDefault(key.c_str(), c.setting);
      InformixAdaptor* adaptor = c.dictionary ? informixAdaptor({{"dbName", "db@srv"}, {key.c_str(), c.dictionary}})
                                              : informixAdaptor({{"dbName", "db@srv"}});
      adaptor->assertConnectionDictionaryIsValid();
      auto seen = informixclient::ClientControl::connects().at(0).variables.at(name);
      EXPECT_EQ(seen, c.seen ? std::optional<std::string>(c.seen) : std::nullopt) << name << " " << (c.dictionary ? "dict" : "");
      EXPECT_EQ(environment(name), c.after ? std::optional<std::string>(c.after) : std::nullopt) << name;
      EXPECT_EQ(InformixAdaptor::class_()->environmentBuffer()->count(), 0u);
      removeDefault(key.c_str());
      unsetenv(name.c_str());
    }
  }
}

TEST_F(InformixAdaptorTest, TheServerFromTheDictionaryIsGoneAfterTheConnect) {
  makeServer("first");
  makeServer("second");
  makeDatabase("first", "db", DatabaseKind::Logged);
  informixAdaptor({{"dbName", "db"}, {"InformixINFORMIXSERVER", "first"}})->assertConnectionDictionaryIsValid();
  EXPECT_EQ(environment("INFORMIXSERVER"), std::nullopt);
  Raised raised = raisedBy([&] { informixAdaptor({{"dbName", "db"}})->assertConnectionDictionaryIsValid(); });
  EXPECT_EQ(raised.name, "OVGeneralAdaptorException") << "the next adaptor must not reach this one's server";
}

TEST_F(InformixAdaptorTest, TheInstallationsInformixDirectoryIsTheDefaultAndStays) {
  makeServer("srv");
  makeDatabase("srv", "db", DatabaseKind::Logged);
  std::string directory = ::text(ks::as<KSString>(InformixAdaptor::class_()->defaultSettings()->objectForKey(ks::str<"InformixINFORMIXDIR">())));
  EXPECT_EQ(directory, ks::rootDirectoryPath() + "/Local/Library/Informix");
  informixAdaptor({{"dbName", "db@srv"}})->assertConnectionDictionaryIsValid();
  EXPECT_EQ(informixclient::ClientControl::connects().at(0).variables.at("INFORMIXDIR"), directory);
  EXPECT_EQ(environment("INFORMIXDIR"), directory);
  setenv("INFORMIXDIR", "/opt/client", 1);
  informixAdaptor({{"dbName", "db@srv"}})->assertConnectionDictionaryIsValid();
  EXPECT_EQ(informixclient::ClientControl::connects().at(1).variables.at("INFORMIXDIR"), "/opt/client");
}

TEST_F(InformixAdaptorTest, SettingsComeFromUserDefaultsElseTheTable) {
  InformixAdaptor* adaptor = informixAdaptor({});
  EXPECT_EQ(::text(adaptor->informixDefaultForKey(ks::str<"InformixGlobalLockMode">())), "WAIT");
  EXPECT_EQ(::text(adaptor->informixDefaultForKey(ks::str<"InformixShowSystables">())), "ASK");
  setDefault("InformixGlobalLockMode", "WAIT 5");
  EXPECT_EQ(::text(adaptor->informixDefaultValue(ks::str<"InformixGlobalLockMode">())), "WAIT 5");
  EXPECT_EQ(adaptor->informixDefaultForKey(ks::str<"InformixNoSuchSetting">()), nullptr);
}

TEST_F(InformixAdaptorTest, TheTypeMap) {
  const char* const table[][2] = {
      {"VARCHAR", "KSString"},        {"NVARCHAR", "KSString"},       {"CHAR", "KSString"},
      {"NCHAR", "KSString"},          {"TEXT", "KSString"},           {"INTERVAL", "KSString"},
      {"DECIMAL", "KSDecimalNumber"}, {"MONEY", "KSDecimalNumber"},   {"INTEGER", "KSNumber"},
      {"SMALLINT", "KSNumber"},       {"SERIAL", "KSNumber"},         {"FLOAT", "KSNumber"},
      {"SMALLFLOAT", "KSNumber"},     {"DATE", "KSCalendarDate"},     {"DATETIME YEAR TO SECOND", "KSCalendarDate"},
      {"BYTE", "KSData"},
  };
  KSArray* external = InformixAdaptor::class_()->externalTypesWithModel(nil);
  EXPECT_EQ(external->count(), std::size(table));
  for (const auto& [type, valueClass] : table) {
    EXPECT_TRUE(external->containsObject(string(type))) << type;
    EXPECT_EQ(::text(InformixAdaptor::class_()->internalTypeForExternalType_model(string(type), nil)), valueClass);
  }
  EXPECT_EQ(InformixAdaptor::class_()->internalTypeForExternalType_model(ks::str<"BLOB">(), nil), nullptr);
}

TEST_F(InformixAdaptorTest, ExternalTypesForNewAttributes) {
  struct Case {
    const char* valueClass;
    uint32_t width;
    uint32_t precision;
    int32_t scale;
    const char* type;
  } cases[] = {
      {"KSNumber", 0, 9, 0, "INTEGER"},           {"KSNumber", 0, 10, 0, "FLOAT"},
      {"KSDecimalNumber", 0, 10, 0, "DECIMAL"},   {"KSNumber", 0, 5, 2, "FLOAT"},
      {"KSString", 1, 0, 0, "VARCHAR"},           {"KSString", 255, 0, 0, "VARCHAR"},
      {"KSString", 256, 0, 0, "TEXT"},            {"KSString", 0, 0, 0, "TEXT"},
      {"KSData", 20, 0, 0, "BYTE"},               {"KSCalendarDate", 0, 0, 0, "DATETIME YEAR TO SECOND"},
  };
  for (const Case& c : cases) {
    OVAttribute* made = attribute(c.valueClass);
    made->setWidth(c.width);
    made->setPrecision(c.precision);
    made->setScale(c.scale);
    InformixAdaptor::class_()->assignExternalTypeForAttribute(made);
    EXPECT_EQ(::text(made->externalType()), c.type) << c.valueClass << " " << c.width << " " << c.precision;
    if (std::string(c.type) == "BYTE") {
      EXPECT_EQ(made->width(), 0u);
    }
  }
}

TEST_F(InformixAdaptorTest, FetchedStringsLoseBlanksOnlyWhenPadded) {
  InformixAdaptor* adaptor = informixAdaptor({});
  struct Case {
    const char* type;
    const char* fetched;
    const char* expected;  // none: nil
  } cases[] = {
      {"CHAR", "abc   ", "abc"},   {"NCHAR", "abc   ", "abc"}, {"CHAR", "   ", nullptr},  {"CHAR", "", nullptr},
      {"CHAR", "abc", "abc"},      {"VARCHAR", "abc   ", "abc   "}, {"VARCHAR", "", ""}, {"VARCHAR", "   ", "   "},
      {"NVARCHAR", "  ", "  "},   {"TEXT", "   ", "   "},    {"TEXT", "", ""},
  };
  for (const Case& c : cases) {
    id value = adaptor->fetchedValueForStringValue_attribute(string(c.fetched), attribute("KSString", c.type));
    EXPECT_EQ(describe(value), c.expected ? describe(string(c.expected)) : "nil") << c.type << " '" << c.fetched << "'";
  }
}

TEST_F(InformixAdaptorTest, FetchedNumbersAreRoundedToTheAttributesScale) {
  InformixAdaptor* adaptor = informixAdaptor({});
  auto numberAttribute = [](const char* valueClass, uint32_t precision, int32_t scale) {
    OVAttribute* made = attribute(valueClass);
    made->setPrecision(precision);
    made->setScale(scale);
    return made;
  };
  struct Case {
    double value;
    uint32_t precision;
    int32_t scale;
    double expected;
  } doubles[] = {{12.345, 5, 2, 12.35}, {12.344, 5, 2, 12.34}, {2.5, 1, 0, 2.0}, {1e300, 5, 2, 1e300}, {-7.125, 3, 1, -7.1}};
  for (const Case& c : doubles) {
    id fetched = adaptor->fetchedValueForNumberValue_attribute(ks::toId(KSNumber::class_()->numberWithDouble(c.value)),
                                                              numberAttribute("KSNumber", c.precision, c.scale));
    EXPECT_DOUBLE_EQ(ks::as<KSNumber>(fetched)->doubleValue(), c.expected) << c.value;
  }
  KSDecimalNumber* decimal = KSDecimalNumber::class_()->decimalNumberWithString(ks::str<"12.345">());
  id rounded = adaptor->fetchedValueForNumberValue_attribute(ks::toId(decimal), numberAttribute("KSDecimalNumber", 5, 2));
  EXPECT_TRUE(ks::as<KSObject>(rounded)->isKindOfClass(KSDecimalNumber::class_()));
  EXPECT_EQ(describe(rounded), "12.35");
  id unchanged = adaptor->fetchedValueForNumberValue_attribute(ks::toId(decimal), numberAttribute("KSDecimalNumber", 0, 2));
  EXPECT_EQ(unchanged, ks::toId(decimal));
}

TEST_F(InformixAdaptorTest, AFetchedDateIsAnEqualCopy) {
  KSCalendarDate* date = KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(1999, 12, 31, 23, 59, 58, nil);
  id fetched = informixAdaptor({})->fetchedValueForDateValue_attribute(ks::toId(date), attribute("KSCalendarDate"));
  EXPECT_NE(fetched, ks::toId(date));
  EXPECT_TRUE(date->isEqual(fetched));
}

TEST_F(InformixAdaptorTest, ErrorsCarryTheSqlAndIsamLinesAndTheExtraText) {
  makeServer("srv");
  makeDatabase("srv", "db", DatabaseKind::Logged);
  int32_t connection = -1;
  ASSERT_EQ(db_connect("db@srv", "", nullptr, &connection), 0);
  InformixAdaptor* adaptor = informixAdaptor({});
  ASSERT_EQ(execute_imm("create table t (id integer primary key)", connection), 0);
  ASSERT_EQ(execute_imm("insert into t values (1)", connection), 0);
  struct Case {
    const char* statement;
    const char* extra;
    std::string reason;
  } cases[] = {
      {"select * from nothere", nullptr, "SQL:\t -1101Table nothere does not exist."},
      {"insert into t values (1)", "while saving",
       "SQL:\t -1103A unique index or key would hold a value twice.\nISAM:\t-1200Duplicate value for a unique key."
       "\nwhile saving"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(execute_imm(c.statement, connection), 1);
    Raised raised = raisedBy([&] { adaptor->raiseInformixError(c.extra ? string(c.extra) : nil); });
    EXPECT_EQ(raised.name, "OVGeneralAdaptorException");
    EXPECT_EQ(raised.reason, c.reason);
  }
  // A text with its parameter filled in, never printed as a format.
  ASSERT_TRUE(informixclient::ClientControl::setMessageText(informixclient::UnknownTable, "No %s here"));
  ASSERT_EQ(execute_imm("select * from nothere", connection), 1);
  EXPECT_EQ(raisedBy([&] { adaptor->raiseInformixError(nil); }).reason, "SQL:\t -1101No nothere here");
}

TEST_F(InformixAdaptorTest, AMessageTextIsFilledNotFormatted) {
  struct Case {
    const char* text;
    const char* parameter;
    const char* filled;
  } cases[] = {
      {"Table %s does not exist.", "t", "Table t does not exist."},
      {"100% of %s: %d %n", "x", "100% of x: %d %n"},
      {"no parameter %", "x", "no parameter %"},
      {"%s and %s", "%s", "%s and %s"},
  };
  for (const Case& c : cases) EXPECT_EQ(informix::fillMessage(c.text, c.parameter), c.filled) << c.text;
}

TEST_F(InformixAdaptorTest, AnErrorOffTheInitializingThreadWarnsOncePerProcess) {
  InformixAdaptor* adaptor = informixAdaptor({});
  _KSBecomeMultiThreaded();
  auto reasonOnAnotherThread = [&] {
    Raised raised;
    std::thread([&] {
      ks::AutoreleasePool pool;
      raised = raisedBy([&] { adaptor->raiseInformixError(ks::str<"extra">()); });
    }).join();
    return raised.reason;
  };
  std::string first = reasonOnAnotherThread();
  EXPECT_EQ(first.rfind("warning: this error occured while running from a thread different than the thread that "
                        "initialized the Informix client library.", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - 6), "\nextra");
  EXPECT_EQ(reasonOnAnotherThread().find("warning"), std::string::npos);
  EXPECT_EQ(raisedBy([&] { adaptor->raiseInformixError(nil); }).reason.find("warning"), std::string::npos);
  // On the initialising thread of a multithreaded process, the other
  // warning, once too.
  informix::resetThreadWarning();
  std::string onThisThread = raisedBy([&] { adaptor->raiseInformixError(nil); }).reason;
  EXPECT_EQ(onThisThread.rfind("warning: this error occurred while running a multi threaded application. In general, "
                               "Informix calls must be made from the main thread.\n", 0), 0u) << onThisThread;
  EXPECT_EQ(raisedBy([&] { adaptor->raiseInformixError(nil); }).reason.find("warning"), std::string::npos);
}

TEST_F(InformixAdaptorTest, MoreDisconnectsThanLogonsRaise) {
  InformixAdaptor* adaptor = informixAdaptor({});
  adaptor->informixContextWillConnect(nil);
  adaptor->informixContextDidDisconnect(nil);
  EXPECT_EQ(adaptor->_connectedLogons, 0u);
  Raised raised = raisedBy([&] { adaptor->informixContextDidDisconnect(nil); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason.rfind("informixContextDidDisconnect:: InformixAdaptor 0x", 0), 0u) << raised.reason;
  EXPECT_NE(raised.reason.find(" -- more logons disconnected than connected!"), std::string::npos);
}

}  // namespace

}  // namespace informix_adaptor_test
