// Cookies: the header string with no attribute and with all of them in
// order, expiry dates written in GMT whatever the local zone, and the text
// a cookie refuses because it would end its header line or add attributes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLCookie.h"
#include "velora/server/tests/message_test_support.h"

using velora_test::raisedBy;
using velora_test::stringOfUTF8;
using velora_test::utf8Text;

namespace {

// 2 January 2000, 00:00:00 GMT, a Sunday.
constexpr double kSecondOfJanuary2000 = 946771200;

auto* zones() { return KSTimeZone::class_(); }

// The local zone is Tokyo's while a test runs, so a date written in local
// time would show 09:00.
class Cookie : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    hadTZ = tz != nullptr;
    if (tz) savedTZ = tz;
    setenv("TZ", "Asia/Tokyo", 1);
    zones()->resetSystemTimeZone();
    zones()->setDefaultTimeZone(zones()->timeZoneWithName(ks::str<"Asia/Tokyo">()));
  }
  void TearDown() override {
    if (hadTZ)
      setenv("TZ", savedTZ.c_str(), 1);
    else
      unsetenv("TZ");
    zones()->resetSystemTimeZone();
    zones()->setDefaultTimeZone(zones()->systemTimeZone());
  }
  ks::AutoreleasePool pool;
  bool hadTZ = false;
  std::string savedTZ;
};

VLCookie* cookie(const char* name, const char* value, const char* path = nullptr, const char* domain = nullptr,
                 KSDate* expires = nullptr, BOOL secure = NO) {
  return VLCookie::class_()->cookieWithName_value_path_domain_expires_isSecure(
      stringOfUTF8(name), stringOfUTF8(value), path ? stringOfUTF8(path) : nullptr, domain ? stringOfUTF8(domain) : nullptr, expires, secure);
}

}  // namespace

TEST_F(Cookie, HeaderStringsWriteEachAttributeInOrder) {
  KSDate* date = KSDate::class_()->dateWithTimeIntervalSince1970(kSecondOfJanuary2000);
  ASSERT_EQ(zones()->localTimeZone()->secondsFromGMTForDate(date), 9 * 3600) << "the local zone is not Tokyo's";
  struct {
    VLCookie* cookie;
    const char* header;
  } cases[] = {
      {VLCookie::class_()->cookieWithName_value(stringOfUTF8("a"), stringOfUTF8("1")), "a=1;"},
      {cookie("a", "1", "/p", "example.org", date, YES),
       "a=1; expires=Sunday, 02-Jan-2000 00:00:00 GMT; path=/p; domain=example.org; secure;"},
      {cookie("vlsid", "x y", "/cgi-bin", nullptr, nullptr, NO), "vlsid=x y; path=/cgi-bin;"},
      {cookie("a", "", nullptr, "d", nullptr, YES), "a=; domain=d; secure;"},
  };
  for (auto& c : cases) EXPECT_EQ(utf8Text(c.cookie->headerString()), c.header);
}

TEST_F(Cookie, SettersReplaceWhatTheHeaderShows) {
  VLCookie* c = VLCookie::class_()->cookieWithName_value(stringOfUTF8("a"), stringOfUTF8("1"));
  c->setValue(stringOfUTF8("2"));
  c->setPath(stringOfUTF8("/"));
  c->setExpires(KSDate::class_()->dateWithTimeIntervalSince1970(kSecondOfJanuary2000 + 86400 + 3661));
  c->setIsSecure(YES);
  EXPECT_EQ(utf8Text(c->headerString()), "a=2; expires=Monday, 03-Jan-2000 01:01:01 GMT; path=/; secure;");
  c->setPath(nullptr);
  c->setExpires(nullptr);
  c->setIsSecure(NO);
  EXPECT_EQ(utf8Text(c->headerString()), "a=2;");
  std::string description = utf8Text(ks::rootFace(c)->description());
  EXPECT_EQ(description.rfind("<VLCookie: 0x", 0), 0u) << description;
  EXPECT_NE(description.find(" name=a value=2 domain=*nil* path=*nil* expires=*nil* isSecure=0>"),
            std::string::npos)
      << description;
}

TEST_F(Cookie, TextThatCouldSplitTheHeaderIsRefused) {
  struct {
    const char* part;
    const char* text;
  } refused[] = {
      {"name", "a\r\nSet-Cookie: b"}, {"name", "a;b"},          {"value", "1\n"},  {"value", "1; path=/admin"},
      {"path", "/\r"},                {"domain", "x\nLocation: y"},
  };
  for (auto& r : refused) {
    std::string part = r.part;
    KSString* bad = stringOfUTF8(r.text);
    auto made = raisedBy([&] {
      cookie(part == "name" ? r.text : "a", part == "value" ? r.text : "1", part == "path" ? r.text : nullptr,
             part == "domain" ? r.text : nullptr);
    });
    EXPECT_EQ(made.name, "KSInvalidArgumentException") << part << " " << r.text;
    EXPECT_NE(made.reason.find("The cookie " + part), std::string::npos) << made.reason;
    VLCookie* c = VLCookie::class_()->cookieWithName_value(stringOfUTF8("a"), stringOfUTF8("1"));
    auto set = raisedBy([&] {
      if (part == "name") c->setName(bad);
      if (part == "value") c->setValue(bad);
      if (part == "path") c->setPath(bad);
      if (part == "domain") c->setDomain(bad);
    });
    EXPECT_EQ(set.name, "KSInvalidArgumentException") << part << " " << r.text;
    EXPECT_EQ(utf8Text(c->headerString()), "a=1;") << "a refused setter changes nothing";
  }
  // A path or domain may hold ";": only the name and the value are read back by requests.
  EXPECT_EQ(utf8Text(cookie("a", "1", "/a;b")->headerString()), "a=1; path=/a;b;");
}
