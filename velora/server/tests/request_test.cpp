// Requests: creation and its refusals, form values from query strings and
// URL-encoded bodies, cookies, browser languages, the image-button rule, the
// URLs made back to the application, and (through stand-ins found by class
// name) the application's entry URL, adaptor port and the session ID.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/tests/message_test_support.h"

using velora_test::data;
using velora_test::raisedBy;
using velora_test::stringOfUTF8;
using velora_test::utf8Text;

// Stand-ins for the application, its adaptor and the component request
// handler, answered for their real names while those classes are absent.
struct VLTestApplication : KSObject {
  KS_CLASS_FACE(VLTestApplication)
};
struct VLTestAdaptor : KSObject {
  KS_CLASS_FACE(VLTestAdaptor)
};
struct VLTestComponentRequestHandler : KSObject {
  KS_CLASS_FACE(VLTestComponentRequestHandler)
};

namespace {

constexpr const char* kShopURL = "/cgi-bin/Velora.exe/Shop.vla/wa/Main";

VLTestApplication* testApplication() {
  static VLTestApplication* const app = VLTestApplication::class_()->alloc()->init();
  return app;
}
id applicationOf(Class, SEL) { return testApplication(); }
KSString* cgiAdaptorURL(Class, SEL) { return ks::str<"http://localhost/cgi-bin/Velora.exe">(); }
KSString* applicationName(VLTestApplication*, SEL) { return ks::str<"Shop">(); }
KSArray* adaptors(VLTestApplication*, SEL) {
  return KSArray::class_()->arrayWithObject(VLTestAdaptor::class_()->alloc()->init()->autorelease());
}
int32_t adaptorPort(VLTestAdaptor*, SEL) { return 4321; }
KSDictionary* handlerValues(Class, SEL, VLRequest*) {
  return KSDictionary::class_()->dictionaryWithObjectsAndKeys(ks::str<"S42">(), VLRequestValueSessionID);
}

Class standIns(KSString* name) {
  std::string n = utf8Text(name);
  if (n == "VLApplication") return VLTestApplication::class_();
  if (n == "VLComponentRequestHandler") return VLTestComponentRequestHandler::class_();
  return nil;
}

// Headers as the worker stores them: lower-case names, arrays of values.
KSDictionary* headers(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  KSMutableDictionary* all = KSMutableDictionary::class_()->dictionary();
  for (auto& [name, value] : pairs)
    all->setObject_forKey(KSArray::class_()->arrayWithObject(stringOfUTF8(value)), stringOfUTF8(name));
  return all;
}

VLRequest* request(const char* method, const std::string& uri, KSDictionary* hdrs = nullptr, KSData* body = nullptr,
                   const char* version = "HTTP/1.1") {
  return VLRequest::class_()
      ->alloc()
      ->initWithMethod_uri_httpVersion_headers_content_userInfo(stringOfUTF8(method), stringOfUTF8(uri), version ? stringOfUTF8(version) : nullptr,
                                                                hdrs, body, nullptr)
      ->autorelease();
}

VLRequest* get(const std::string& query) { return request("GET", std::string(kShopURL) + "?" + query); }

// key -> values, from a dictionary of arrays of strings.
std::map<std::string, std::vector<std::string>> table(KSDictionary* dictionary) {
  std::map<std::string, std::vector<std::string>> out;
  KSArray* keys = dictionary->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    KSArray* values = ks::as<KSArray>(dictionary->objectForKey(key));
    auto& list = out[utf8Text(key)];
    for (uint32_t j = 0; j < values->count(); j++) {
      KSString* v = ks::as<KSString>(values->objectAtIndex(j));
      list.emplace_back(static_cast<const char*>(v->dataUsingEncoding(KSISOLatin1StringEncoding)->bytes()),
                        v->length());
    }
  }
  return out;
}

using Values = std::map<std::string, std::vector<std::string>>;

// A request whose cookies come from elsewhere than its header.
struct VLTestCookieRequest : VLRequest {
  KS_CLASS_FACE(VLTestCookieRequest)
};
KSString* givenCookies(VLTestCookieRequest*, SEL) { return stringOfUTF8("vlsid=Given"); }

}  // namespace

KS_CLASS_DEFINITION(VLTestCookieRequest, VLRequest);
KS_REGISTER_CLASS(VLTestCookieRequest, {ks::method<givenCookies>("_cookieDescription")}, {}, {});

KS_CLASS_DEFINITION(VLTestApplication, KSObject);
KS_REGISTER_CLASS(VLTestApplication,
                  {ks::method<applicationName>("name"), ks::method<adaptors>("adaptors")},
                  {ks::method<applicationOf>("application"), ks::method<cgiAdaptorURL>("cgiAdaptorURL")});
KS_CLASS_DEFINITION(VLTestAdaptor, KSObject);
KS_REGISTER_CLASS(VLTestAdaptor, {ks::method<adaptorPort>("port")});
KS_CLASS_DEFINITION(VLTestComponentRequestHandler, KSObject);
KS_REGISTER_CLASS(VLTestComponentRequestHandler, {},
                  {ks::method<handlerValues>("_requestHandlerValuesForRequest:")});

TEST(Request, OnlyGetAndPostAreAccepted) {
  for (const char* method : {"PUT", "get", "HEAD"}) {
    auto raised = raisedBy([&] { request(method, kShopURL); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << method;
    EXPECT_EQ(raised.reason.rfind("<VLRequest>: Cannot initialize because:\n", 0), 0u) << raised.reason;
    EXPECT_NE(raised.reason.find(std::string("Method '") + method + "' is not supported."), std::string::npos)
        << raised.reason;
  }
  auto none = raisedBy([&] {
    VLRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(nullptr, stringOfUTF8(kShopURL),
                                                                                          nullptr, nullptr, nullptr,
                                                                                          nullptr);
  });
  EXPECT_NE(none.reason.find("<VLRequest>: No method was provided."), std::string::npos) << none.reason;
}

TEST(Request, KeepsWhatItWasMadeWith) {
  VLRequest* r = request("POST", kShopURL, headers({{"content-type", "text/plain"}}), data("body"), nullptr);
  EXPECT_EQ(utf8Text(r->method()), "POST");
  EXPECT_EQ(utf8Text(r->httpVersion()), "HTTP/0.9") << "a request line without version";
  EXPECT_EQ(velora_test::bytes(r->content()), "body");
  EXPECT_EQ(utf8Text(r->headerForKey(stringOfUTF8("content-type"))), "text/plain");
  EXPECT_EQ(r->headerForKey(stringOfUTF8("Content-Type")), nullptr);
  EXPECT_EQ(utf8Text(r->adaptorPrefix()), "/cgi-bin/Velora.exe");
  EXPECT_EQ(utf8Text(r->applicationName()), "Shop");
  EXPECT_EQ(utf8Text(r->requestHandlerKey()), "wa");
  EXPECT_EQ(utf8Text(r->requestHandlerPath()), "Main");
  EXPECT_EQ(r->applicationNumber(), -1);
  EXPECT_EQ(utf8Text(r->sessionID()), "Main") << "the component request handler reads a last segment as the session ID";
  EXPECT_FALSE(r->_isUsingWebServer());
  VLRequest* copy = r->copy();
  EXPECT_EQ(utf8Text(copy->uri()), kShopURL);
  EXPECT_EQ(utf8Text(copy->httpVersion()), "HTTP/0.9");
  EXPECT_EQ(velora_test::bytes(copy->content()), "body");
  KSRelease(copy);
  std::string description = utf8Text(ks::rootFace(r)->description());
  EXPECT_EQ(description.rfind("<VLRequest: 0x", 0), 0u) << description;
  EXPECT_NE(description.find(" method=POST uri=/cgi-bin/Velora.exe/Shop.vla/wa/Main httpVersion=HTTP/0.9 "),
            std::string::npos)
      << description;
}

TEST(Request, QueryStringsGiveFormValues) {
  struct {
    std::string query;
    Values values;
  } cases[] = {
      {"a=1&b=x+y&c=%41%2b", {{"a", {"1"}}, {"b", {"x y"}}, {"c", {"A+"}}}},
      {"a=1&a=2", {{"a", {"1", "2"}}}},
      {"12,34", {{"VLIsmapCoords", {"12,34"}}}},
      {"a=1&", {{"a", {"1"}}, {"VLIsmapCoords", {""}}}},
      {"a=b=c", {{"a", {"bc"}}}},
      {"a=x%", {{"a", {std::string("x\0", 2)}}}},
      {"a=%4", {{"a", {"@"}}}},
      {"a=%zz&b", {{"a", {std::string("\0", 1)}}, {"VLIsmapCoords", {"b"}}}},
      {"k%3D=%26v", {{"k=", {"&v"}}}},
      {"a=%e9", {{"a", {"\xE9"}}}},
  };
  for (auto& c : cases) EXPECT_EQ(table(get(c.query)->formValues()), c.values) << c.query;
  EXPECT_EQ(table(request("GET", kShopURL)->formValues()), Values{}) << "no query string";
  VLRequest* r = get("a=1&a=2&b=3");
  EXPECT_EQ(utf8Text(ks::as<KSString>(r->formValueForKey(stringOfUTF8("a")))), "1");
  EXPECT_EQ(r->formValuesForKey(stringOfUTF8("a"))->count(), 2u);
  EXPECT_EQ(r->formValueForKey(stringOfUTF8("none")), nullptr);
  EXPECT_EQ(r->formValues(), r->formValues()) << "built once";
}

TEST(Request, PostBodiesGiveFormValuesOnlyWhenURLEncoded) {
  struct {
    const char* type;
    Values values;
  } cases[] = {
      {"application/x-www-form-urlencoded", {{"a", {"1"}}, {"b", {"2 3"}}}},
      {"Application/X-WWW-Form-URLEncoded; charset=ISO-8859-1", {{"a", {"1"}}, {"b", {"2 3"}}}},
      {"text/plain", {}},
  };
  for (auto& c : cases) {
    VLRequest* r = request("POST", kShopURL, headers({{"content-type", c.type}}), data("a=1&b=2+3"));
    EXPECT_EQ(table(r->formValues() ? r->formValues() : KSDictionary::class_()->dictionary()), c.values) << c.type;
  }
  EXPECT_EQ(request("POST", kShopURL, headers({{"content-type", "text/plain"}}), data("a=1"))->formValues(), nullptr);
}

TEST(Request, EncodingIsDetectedOnlyWhenAsked) {
  // "ab" followed by the Shift-JIS bytes 88 9F, escaped.
  VLRequest* r = get("t=ab%88%9F");
  EXPECT_EQ(r->formValueEncoding(), KSISOLatin1StringEncoding);
  EXPECT_EQ(table(r->formValues()), (Values{{"t", {"ab\x88\x9F"}}}));
  VLRequest* detecting = get("t=ab%88%9F");
  detecting->setFormValueEncodingDetectionEnabled(YES);
  EXPECT_EQ(detecting->_formValueEncodingFromFormData(data("t=ab%88%9F")), KSShiftJISStringEncoding);
  EXPECT_EQ(detecting->_formValueEncodingFromFormData(data("t=plain")), KSASCIIStringEncoding);
  detecting->setDefaultFormValueEncoding(KSUTF8StringEncoding);
  EXPECT_EQ(detecting->_formValueEncodingFromFormData(data("")), KSUTF8StringEncoding);
  // A new default drops the values built with the old one.
  VLRequest* utf8 = get("t=%C3%A9");
  EXPECT_EQ(utf8Text(ks::as<KSString>(utf8->formValueForKey(stringOfUTF8("t")))), "\u00c3\u00a9");
  utf8->setDefaultFormValueEncoding(KSUTF8StringEncoding);
  EXPECT_EQ(utf8->formValueEncoding(), KSUTF8StringEncoding);
  EXPECT_EQ(utf8Text(ks::as<KSString>(utf8->formValueForKey(stringOfUTF8("t")))), "\u00e9");
}

TEST(Request, ImageButtonClicksAloneAreNoFormInput) {
  struct {
    const char* query;
    bool has;
  } cases[] = {
      {"image.x=3&image.y=4", false}, {"image.X=3&image.Y=4", true}, {"a=1", true},
      {"", false},                    {"image.x=3&image.y=4&a=1", true},
  };
  for (auto& c : cases) EXPECT_EQ(get(c.query)->_hasFormValues(), c.has) << c.query;
  EXPECT_FALSE(get("a=1")->isFromClientComponent());
  EXPECT_TRUE(get("VLRemoteInvocationPost=1")->isFromClientComponent());
}

TEST(Request, CookieHeaderGivesValuesInOrder) {
  struct {
    const char* header;
    Values values;
  } cases[] = {
      {"a=1; b=2; a=3", {{"a", {"1", "3"}}, {"b", {"2"}}}},
      {"flag; a=1", {{"a", {"1"}}}},
      {"x=1=2", {{"x", {"1"}}}},
      {"  two=spaces", {{" two", {"spaces"}}}},
      {"", {}},
  };
  for (auto& c : cases) {
    VLRequest* r = request("GET", kShopURL, headers({{"cookie", c.header}}));
    EXPECT_EQ(table(r->cookieValues()), c.values) << c.header;
  }
  VLRequest* r = request("GET", kShopURL, headers({{"cookie", "vlinst=7; vlsid=S1"}}));
  EXPECT_EQ(utf8Text(r->cookieValueForKey(stringOfUTF8("vlsid"))), "S1");
  EXPECT_EQ(r->applicationNumber(), 7) << "the instance cookie stands in for a URL without a number";
  EXPECT_TRUE(r->_isSessionIDinCookies());
  EXPECT_FALSE(r->_isSessionIDinFormValues());
  EXPECT_TRUE(r->_isSessionIDinRequest());
  EXPECT_EQ(table(request("GET", kShopURL)->cookieValues()), Values{});
  // A single value is read from the header when there is one, and from
  // the class's own cookie methods when it has them.
  struct Single {
    Class cls;
    const char* header;
    const char* value;  // nullptr: none
  } singles[] = {
      {VLRequest::class_(), nullptr, nullptr},
      {VLRequest::class_(), "vlinst=7", nullptr},
      {VLRequest::class_(), "vlsid=S2", "S2"},
      {VLTestCookieRequest::class_(), nullptr, "Given"},
      {VLTestCookieRequest::class_(), "vlsid=S2", "Given"},
  };
  for (const Single& c : singles) {
    KSDictionary* hdrs = c.header ? headers({{"cookie", c.header}}) : nullptr;
    auto* made = ks::as<VLRequest>(ks::send<id>(c.cls, ks::sel<"alloc">()))
                     ->initWithMethod_uri_httpVersion_headers_content_userInfo(stringOfUTF8("GET"), stringOfUTF8(kShopURL),
                                                                               stringOfUTF8("HTTP/1.1"), hdrs, nullptr, nullptr)
                     ->autorelease();
    KSString* value = made->cookieValueForKey(stringOfUTF8("vlsid"));
    if (c.value) EXPECT_EQ(utf8Text(value), c.value) << c.header;
    else EXPECT_EQ(value, nullptr) << c.header;
  }
  EXPECT_EQ(request("GET", "/cgi-bin/Velora.exe/Shop.vla/3/wa", headers({{"cookie", "vlinst=7"}}))->applicationNumber(),
            3);
}

TEST(Request, BrowserLanguagesAreLookedUpInOrder) {
  struct {
    const char* header;
    std::vector<std::string> names;
  } cases[] = {
      {"en, fr;q=0.5", {"English", "French"}},
      {"de,xx-unknown", {"German", "LanguageNotFound"}},
      {" , en ,", {"English"}},
  };
  for (auto& c : cases) {
    KSArray* names = request("GET", kShopURL, headers({{"accept-language", c.header}}))->browserLanguages();
    std::vector<std::string> got;
    for (uint32_t i = 0; i < names->count(); i++) got.push_back(utf8Text(ks::as<KSString>(names->objectAtIndex(i))));
    EXPECT_EQ(got, c.names) << c.header;
  }
  EXPECT_EQ(request("GET", kShopURL)->browserLanguages()->count(), 0u);
}

TEST(Request, URLsBackToTheApplication) {
  VLRequest* r = request("GET", std::string(kShopURL) + "?q=1",
                         headers({{"x-velora-adaptor-version", "4"},
                                  {"x-velora-server-name", "shop.example"},
                                  {"x-velora-server-port", "8080"}}));
  EXPECT_TRUE(r->_isUsingWebServer());
  EXPECT_EQ(utf8Text(r->_applicationURLPrefix()), "/cgi-bin/Velora.exe/Shop.vla");
  EXPECT_EQ(utf8Text(r->_urlWithRequestHandlerKey_path_queryString(stringOfUTF8("cr"), stringOfUTF8("Main/1.2"), stringOfUTF8("x=y"))),
            "/cgi-bin/Velora.exe/Shop.vla/cr/Main/1.2?x=y");
  EXPECT_EQ(utf8Text(r->_completeURLWithRequestHandlerKey_path_queryString_isSecure_port(stringOfUTF8("wa"), nullptr, nullptr, NO, 0)),
            "http://shop.example:8080/cgi-bin/Velora.exe/Shop.vla/wa");
  EXPECT_EQ(utf8Text(r->_completeURLWithRequestHandlerKey_path_queryString_isSecure_port(nullptr, nullptr, nullptr, YES, 443)),
            "https://shop.example:443/cgi-bin/Velora.exe/Shop.vla");
  EXPECT_EQ(utf8Text(r->requestHandlerPathArray()->componentsJoinedByString(stringOfUTF8(","))), "Main");

  VLRequest* noName = request("GET", kShopURL, headers({{"x-velora-adaptor-version", "4"}}));
  auto name = raisedBy([&] {
    noName->_completeURLWithRequestHandlerKey_path_queryString_isSecure_port(nullptr, nullptr, nullptr, NO, 0);
  });
  EXPECT_NE(name.reason.find("no server name was provided"), std::string::npos) << name.reason;
  // A direct request names this host; without an application there is no adaptor port.
  auto port = raisedBy([&] {
    request("GET", kShopURL)->_completeURLWithRequestHandlerKey_path_queryString_isSecure_port(nullptr, nullptr,
                                                                                             nullptr, NO, 0);
  });
  EXPECT_NE(port.reason.find("no server port was provided"), std::string::npos) << port.reason;
}

// The handler path's pieces, one per slash-separated run, empty runs
// included; a path held in 16-bit characters splits the same way, and a
// path of more pieces than the split keeps at hand loses none.
TEST(Request, HandlerPathSplitsAtEverySlash) {
  struct Case {
    const char* path;
    std::vector<std::string> pieces;
  } cases[] = {
      {"Main.vl/S42", {"Main.vl", "S42"}},
      {"Main.vl/S42/1.2.3", {"Main.vl", "S42", "1.2.3"}},
      {"Main", {"Main"}},
      {"a//b/", {"a", "", "b", ""}},
      {"Sub/Page.vl/\xc3\xa9t\xc3\xa9", {"Sub", "Page.vl", "\xc3\xa9t\xc3\xa9"}},
      {"1/2/3/4/5/6/7/8/9/10", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    VLRequest* r = request("GET", std::string("/cgi-bin/Velora.exe/Shop.vla/vc/") + c.path);
    ASSERT_EQ(utf8Text(r->requestHandlerPath()), c.path);
    KSArray* array = r->requestHandlerPathArray();
    ASSERT_NE(array, nil);
    std::vector<std::string> pieces;
    for (uint32_t i = 0; i < array->count(); i++) pieces.push_back(utf8Text(ks::as<KSString>(array->objectAtIndex(i))));
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(r->requestHandlerPathArray(), array) << "made once";
  }
}

TEST(Request, UnusableURLsRaiseWithoutAnApplication) {
  for (const char* uri : {"/", "/nothing/here"}) {
    auto raised = raisedBy([&] { request("GET", uri); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << uri;
    EXPECT_NE(raised.reason.find("Cannot initialize because:\n<VLRequest>: URI '"), std::string::npos)
        << raised.reason;
  }
}

class RequestWithApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = _KSAltClassNameFromString;
    _KSAltClassNameFromString = standIns;
  }
  void TearDown() override { _KSAltClassNameFromString = saved; }
  Class (*saved)(KSString*) = nullptr;
};

TEST_F(RequestWithApplication, DirectRequestsWithUnusableURLsGoToTheEntryURL) {
  if (KSClassFromString(ks::str<"VLApplication">()) != VLTestApplication::class_())
    GTEST_SKIP() << "the real application class is linked in";
  VLRequest* slash = request("GET", "/");
  EXPECT_EQ(utf8Text(slash->uri()), "/cgi-bin/Velora.exe/Shop.vla");
  VLRequest* none = VLRequest::class_()
                        ->alloc()
                        ->initWithMethod_uri_httpVersion_headers_content_userInfo(stringOfUTF8("GET"), nullptr, nullptr, nullptr,
                                                                                  nullptr, nullptr)
                        ->autorelease();
  EXPECT_EQ(utf8Text(none->applicationName()), "Shop");
  auto forwarded = raisedBy([&] { request("GET", "/", headers({{"x-velora-adaptor-version", "4"}})); });
  EXPECT_NE(forwarded.reason.find("URI '/' is invalid"), std::string::npos) << forwarded.reason;
  std::string complete = utf8Text(
      slash->_completeURLWithRequestHandlerKey_path_queryString_isSecure_port(nullptr, nullptr, nullptr, NO, 0));
  EXPECT_TRUE(complete.ends_with(":4321/cgi-bin/Velora.exe/Shop.vla")) << complete << ": the first adaptor's port";
  EXPECT_EQ(utf8Text(slash->sessionID()), "S42");
}
