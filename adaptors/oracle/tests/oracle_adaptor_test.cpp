// OracleAdaptor: loading by name, the connect texts, NLS_LANG, the test
// logon against the stand-in, fetched-value fix-ups, external types, the
// type map and the logon count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "adaptors/oracle/OracleAdaptor.h"
#include "adaptors/oracle/tests/oracle_test_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/model/OVAttribute.h"
#include "runtime/ks_cast.h"

using namespace oratest;

namespace {

class OracleAdaptorTest : public OracleTest {};

}  // namespace

TEST_F(OracleAdaptorTest, LoadedByNameAndListed) {
  OracleAdaptor* adaptor = adaptorWith(nil);
  ASSERT_NE(adaptor, nullptr);
  EXPECT_EQ(::text(adaptor->name()), "Oracle");
  EXPECT_EQ(::text(KSStringFromClass(adaptor->isa)), "OracleAdaptor");
  KSArray* names = OVAdaptor::class_()->availableAdaptorNames();
  EXPECT_TRUE(names->containsObject(ks::toId(S("Oracle")))) << describe(ks::toId(names));
  EXPECT_EQ(describe(ks::toId(adaptor->connectionKeys())), describe(ks::toId(KSArray::class_()->arrayWithObjects(
                                                                S("serverId"), S("hostMachine"), S("userName"),
                                                                S("password")))));
}

TEST_F(OracleAdaptorTest, ConnectTextFromTheDictionary) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<const char*, const char*>> keys;
    const char* expected;
  };
  const Case cases[] = {
      {"connectionString wins", {{"connectionString", "a/b@c"}, {"serverId", "s"}, {"userName", "u"}}, "a/b@c"},
      {"connectionString alone", {{"connectionString", "clerk/Secret9@s"}}, "clerk/Secret9@s"},
      {"rule 2: only serverId", {{"serverId", "ora"}}, "ora"},
      {"rule 3", {{"serverId", "ora"}, {"userName", "u"}, {"password", "p"}}, "u/p@ora"},
      {"rule 4", {{"userName", "u"}, {"password", "p"}}, "u/p"},
      {"rule 4, empty serverId", {{"serverId", ""}, {"userName", "u"}, {"password", "p"}}, "u/p"},
      {"rule 5", {{"serverId", "T:h:ora"}, {"hostMachine", "h"}, {"userName", "u"}, {"password", "p"}},
       "u/p@T:h:ora"},
      {"rule 6", {{"serverId", "ora"}, {"hostMachine", "h"}, {"userName", "u"}, {"password", "p"}}, "u/p@T:h:ora"},
      {"rule 6 without serverId", {{"hostMachine", "h"}, {"userName", "u"}, {"password", "p"}}, "u/p@T:h:"},
      {"rule 6, empty keys absent", {{"serverId", "ora"}, {"userName", ""}, {"password", "p"}}, "/p@T::ora"},
  };
  for (const Case& c : cases) {
    OracleAdaptor* adaptor = adaptorWith(dictionaryOf(c.keys));
    EXPECT_EQ(::text(adaptor->oracleConnectionString()), c.expected) << c.what;
  }
}

TEST_F(OracleAdaptorTest, NlsLangFromTheKeyOrLeftAlone) {
  EnvironmentGuard guard("NLS_LANG", std::string("german_germany.we8iso8859p1"));
  // Without the key, a value already there stays.
  OracleAdaptor* plain = adaptorWith(dictionaryOf({{"userName", "scott"}}));
  EXPECT_EQ(plain->_nlsLangSetting(), nullptr);
  plain->prepareEnvironmentForConnect();
  EXPECT_STREQ(getenv("NLS_LANG"), "german_germany.we8iso8859p1");
  // The key replaces it.
  OracleAdaptor* keyed = adaptorWith(dictionaryOf({{"NLS_LANG", "american_america.us7ascii"}}));
  keyed->prepareEnvironmentForConnect();
  EXPECT_STREQ(getenv("NLS_LANG"), "american_america.us7ascii");
  // The default by encoding: only the Japanese EUC one has one.
  EXPECT_EQ(::text(keyed->_defaultNlsLangForEncoding(KSJapaneseEUCStringEncoding)), "japanese_japan.jeuc");
  EXPECT_EQ(keyed->_defaultNlsLangForEncoding(KSUTF8StringEncoding), nullptr);
  EXPECT_EQ(keyed->_defaultNlsLangForEncoding(KSISOLatin1StringEncoding), nullptr);
}

TEST_F(OracleAdaptorTest, TestLogon) {
  Raised none = raisedBy([] { adaptorWith(nil)->assertConnectionDictionaryIsValid(); });
  EXPECT_EQ(none.name, "OVGeneralAdaptorException");
  EXPECT_EQ(none.reason, "Unable to connect to server -- connectionDictionary is not set.");

  Raised wrong = raisedBy(
      [] { adaptorWith(dictionaryOf({{"userName", "scott"}, {"password", "lion"}}))->assertConnectionDictionaryIsValid(); });
  EXPECT_EQ(wrong.name, "OVGeneralAdaptorException");
  char expected[512] = {0};
  OracleLogonArea none_lda{};
  ASSERT_GT(oerhms(&none_lda, -1017, expected, sizeof expected), 0);
  EXPECT_EQ(wrong.reason, std::string("Unable to connect to server:\n") + expected);
  EXPECT_NE(wrong.reason.find("ORA-01017"), std::string::npos) << wrong.reason;

  uint64_t logoffs = sqlstandin::Control::instance().calls("ologof");
  OracleAdaptor* right = adaptorWith(dictionaryOf({{"userName", "scott"}, {"password", "tiger"}}));
  Raised good = raisedBy([&] { right->assertConnectionDictionaryIsValid(); });
  EXPECT_EQ(good.name, "") << good.reason;
  EXPECT_EQ(sqlstandin::Control::instance().calls("ologof"), logoffs + 1);
  EXPECT_EQ(right->_connectedLogons, 0);
}

TEST_F(OracleAdaptorTest, FetchedValues) {
  OracleAdaptor* adaptor = adaptorWith(nil);
  OVAttribute* fixed = attribute({"KSString", nullptr, "CHAR", 4});
  OVAttribute* varying = attribute({"KSString", nullptr, "VARCHAR2", 4});
  struct StringCase {
    OVAttribute* attribute;
    const char* fetched;
    const char* expected;  // nullptr: nil
  };
  const StringCase strings[] = {
      {fixed, "ab  ", "ab"}, {varying, "ab  ", "ab  "}, {fixed, "   ", nullptr},
      {fixed, "", nullptr},  {varying, "", nullptr},     {fixed, " ab", " ab"},
  };
  for (const StringCase& c : strings) {
    id value = adaptor->fetchedValueForValue_attribute(ks::toId(S(c.fetched)), c.attribute);
    if (!c.expected) {
      EXPECT_EQ(value, nullptr) << '"' << c.fetched << '"';
    } else {
      EXPECT_EQ(describe(value), c.expected) << '"' << c.fetched << '"';
    }
  }

  OVAttribute* money = attribute({"KSDecimalNumber", nullptr, "NUMBER", 0, 5, 2});
  OVAttribute* plain = attribute({"KSDecimalNumber", nullptr, "NUMBER", 0, 0, 0});
  auto decimal = [](const char* text) { return ks::toId(KSDecimalNumber::class_()->decimalNumberWithString(S(text))); };
  auto number = [](double value) { return ks::toId(KSNumber::class_()->numberWithDouble(value)); };
  id rounded = adaptor->fetchedValueForValue_attribute(decimal("1.005"), money);
  EXPECT_TRUE(ks::rootFace(rounded)->isKindOfClass(KSDecimalNumber::class_()));
  EXPECT_EQ(describe(rounded), "1.01");
  EXPECT_EQ(describe(adaptor->fetchedValueForValue_attribute(decimal("1.004"), money)), "1");

  // A double is rounded as "%*.*f" rounds it: 2.675 is a little below, 0.125 exact.
  for (double fetched : {2.675, 0.125, -3.14159, 1e300, 123.456}) {
    char printed[400];
    std::snprintf(printed, sizeof printed, "%*.*f", 5, 2, fetched);
    id value = adaptor->fetchedValueForValue_attribute(number(fetched), money);
    EXPECT_EQ(ks::as<KSNumber>(value)->doubleValue(), std::strtod(printed, nullptr)) << fetched;
  }
  // 1e300 prints over 300 digits and comes back whole.
  EXPECT_EQ(ks::as<KSNumber>(adaptor->fetchedValueForValue_attribute(number(1e300), money))->doubleValue(), 1e300);
  // Precision 0: unchanged, the very object.
  id exact = decimal("1.23456");
  EXPECT_EQ(adaptor->fetchedValueForValue_attribute(exact, plain), exact);
  id real = number(2.675);
  EXPECT_EQ(adaptor->fetchedValueForValue_attribute(real, plain), real);

  // Dates are copied, data passed on.
  OVAttribute* when = attribute({"KSCalendarDate", nullptr, "DATE"});
  id date = ks::toId(KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(1999, 12, 31, 23, 59,
                                                                                                   59, nil));
  id copied = adaptor->fetchedValueForValue_attribute(date, when);
  EXPECT_NE(copied, date);
  EXPECT_TRUE(ks::rootFace(copied)->isEqual(date));
  OVAttribute* raw = attribute({"KSData", nullptr, "RAW", 4});
  id bytes = ks::toId(KSData::class_()->dataWithBytes_length("ab", 2));
  EXPECT_EQ(adaptor->fetchedValueForValue_attribute(bytes, raw), bytes);
}

TEST_F(OracleAdaptorTest, ExternalTypesAndTheTypeMap) {
  struct Case {
    AttributeSpec spec;
    const char* expected;
  };
  const Case cases[] = {
      {{"KSString", nullptr, "OLD", 0}, "LONG"},        {{"KSString", nullptr, "OLD", 1}, "VARCHAR2"},
      {{"KSString", nullptr, "OLD", 2048}, "VARCHAR2"}, {{"KSString", nullptr, "OLD", 2049}, "LONG"},
      {{"KSString", nullptr, "OLD", 4000}, "LONG"},     {{"KSData", nullptr, "OLD", 16}, "RAW"},
      {{"KSData", nullptr, "OLD", 0}, "LONG RAW"},      {{"KSData", nullptr, "OLD", 4000}, "LONG RAW"},
      {{"KSCalendarDate", nullptr, "OLD"}, "DATE"},     {{"KSNumber", "i", "OLD"}, "NUMBER"},
      {{"KSDecimalNumber", nullptr, "OLD"}, "NUMBER"},
  };
  for (const Case& c : cases) {
    OVAttribute* subject = attribute(c.spec);
    OracleAdaptor::class_()->assignExternalTypeForAttribute(subject);
    EXPECT_EQ(::text(subject->externalType()), c.expected) << c.spec.valueClassName << " width " << c.spec.width;
  }
  // Without a value class nothing is assigned.
  OVAttribute* bare = attribute({"KSString", nullptr, "OLD", 10});
  bare->setValueClassName(nil);
  OracleAdaptor::class_()->assignExternalTypeForAttribute(bare);
  EXPECT_EQ(::text(bare->externalType()), "OLD");

  const std::pair<const char*, const char*> map[] = {
      {"VARCHAR2", "KSString"}, {"NUMBER", "KSDecimalNumber"}, {"LONG", "KSString"},  {"ROWID", "KSString"},
      {"DATE", "KSCalendarDate"}, {"RAW", "KSData"},           {"LONG RAW", "KSData"}, {"CHAR", "KSString"},
      {"MLSLABEL", "KSData"},   {"REFCURSOR", "OracleChannel"},
  };
  for (auto& [external, internal] : map)
    EXPECT_EQ(::text(OracleAdaptor::class_()->internalTypeForExternalType_model(S(external), nil)), internal) << external;
  EXPECT_EQ(OracleAdaptor::class_()->internalTypeForExternalType_model(S("BLOB"), nil), nullptr);
  EXPECT_EQ(OracleAdaptor::class_()->externalTypesWithModel(nil)->count(), std::size(map));
}

TEST_F(OracleAdaptorTest, MoreLogoffsThanLogonsRaise) {
  OracleAdaptor* adaptor = adaptorWith(nil);
  adaptor->oracleContextWillConnect(nil);
  adaptor->oracleContextDidDisconnect(nil);
  Raised raised = raisedBy([&] { adaptor->oracleContextDidDisconnect(nil); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  char expected[200];
  std::snprintf(expected, sizeof expected, "oracleContextDidDisconnect:: OracleAdaptor %p -- more logons disconnected than connected!",
                static_cast<void*>(adaptor));
  EXPECT_EQ(raised.reason, expected);
  EXPECT_EQ(adaptor->_connectedLogons, 0);
}
