// Contexts: context IDs from the attached session, element IDs from the
// empty ID, the four shapes of component-action URLs and the one URL
// object behind them, direct-action URLs (which never take a session ID
// from the request), the page, and copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLSession.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

namespace {

using vltest::kShopPrefix;

class VLContextTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  VLApplication* app = world.app();

  VLContext* context(const std::string& uri = std::string(kShopPrefix) + "/3/vc/Main/x/1.0") {
    return VLContext::class_()->contextWithRequest(vltest::request(uri));
  }
  // A session whose next transaction gets counter.
  VLSession* session(int32_t counter) {
    VLSession* made = KSAutorelease(VLSession::class_()->alloc()->init());
    made->contextCounter_ = counter;
    return made;
  }
};

TEST_F(VLContextTest, TheContextIDIsTheSessionsCounterOnceOneIsAttached) {
  VLContext* c = context();
  EXPECT_EQ(c->contextID(), nil);
  EXPECT_FALSE(c->hasSession());
  c->_setSession(session(7));
  EXPECT_EQ(text(c->contextID()), "7");
  c->_incrementContextID();
  EXPECT_EQ(text(c->contextID()), "8");
  EXPECT_EQ(c->_session()->_contextCounter(), 8) << "the session's counter moves in step";
}

// The text is kept between questions; each move of the ID makes it anew,
// below and above the shared decimal strings, and a text answered before the
// move stays readable.
TEST_F(VLContextTest, TheContextIDTextFollowsEveryMoveOfTheID) {
  for (int32_t counter : {0, 510, 511, 512, 70000}) {
    VLContext* c = context();
    c->_setSession(session(counter));
    KSString* before = c->contextID();
    EXPECT_EQ(text(before), std::to_string(counter));
    EXPECT_EQ(text(c->contextID()), std::to_string(counter)) << "asked again";
    c->_incrementContextID();
    EXPECT_EQ(text(c->contextID()), std::to_string(counter + 1));
    EXPECT_EQ(text(before), std::to_string(counter)) << "the earlier text";
    c->_setSession(session(counter + 5));
    EXPECT_EQ(text(c->contextID()), std::to_string(counter + 5)) << "another session's counter";
  }
}

TEST_F(VLContextTest, ElementIDEditsStartFromTheEmptyID) {
  VLContext* c = context();
  EXPECT_EQ(c->elementID(), nil);
  c->appendZeroElementIDComponent();
  EXPECT_EQ(text(c->elementID()), "0");
  c->appendZeroElementIDComponent();
  c->incrementLastElementIDComponent();
  EXPECT_EQ(text(c->elementID()), "0.1");
  c->deleteLastElementIDComponent();
  EXPECT_EQ(text(c->elementID()), "0");
}

// Edits that stand in for the element ID's own, added to its class while
// the test runs.
void markedIncrement(VLElementIDString* self, SEL) { self->appendElementIDComponent(S("inc")); }
void markedAppendZero(VLElementIDString* self, SEL) { self->appendElementIDComponent(S("zero")); }
void markedDeleteLast(VLElementIDString* self, SEL) { self->appendElementIDComponent(S("del")); }

// The context makes the walk's edits itself only while the ID's class
// answers them with its own methods: edits added to the class later are
// the ones that run, and once removed the class's own run again.
TEST_F(VLContextTest, ElementIDEditsReplacedInTheClassAreTheOnesThatRun) {
  VLContext* c = context();
  c->appendZeroElementIDComponent();
  c->incrementLastElementIDComponent();
  EXPECT_EQ(text(c->elementID()), "1");
  obrt_method_list* replaced = ks::makeMethodList({ks::method<markedIncrement>("incrementLastElementIDComponent"),
                                                   ks::method<markedAppendZero>("appendZeroElementIDComponent"),
                                                   ks::method<markedDeleteLast>("deleteLastElementIDComponent")});
  class_addMethods(VLElementIDString::class_(), replaced);
  c->incrementLastElementIDComponent();
  c->appendZeroElementIDComponent();
  c->deleteLastElementIDComponent();
  std::string edited = text(c->elementID());
  class_removeMethods(VLElementIDString::class_(), replaced);
  free(replaced);
  EXPECT_EQ(edited, "1.inc.zero.del");
  c->deleteAllElementIDComponents();
  c->appendZeroElementIDComponent();
  c->incrementLastElementIDComponent();
  c->appendZeroElementIDComponent();
  c->deleteLastElementIDComponent();
  EXPECT_EQ(text(c->elementID()), "1");
}

void contextIncrement(VLContext* self, SEL) { self->appendElementIDComponent(S("inc")); }
void contextAppendZero(VLContext* self, SEL) { self->appendElementIDComponent(S("zero")); }
void contextDeleteLast(VLContext* self, SEL) { self->appendElementIDComponent(S("del")); }

}  // namespace

// A context whose class marks the walk's edits.
struct VLContextTestMarking : VLContext {
  KS_CLASS_FACE(VLContextTestMarking)
};
KS_CLASS_DEFINITION(VLContextTestMarking, VLContext);
KS_REGISTER_CLASS(VLContextTestMarking,
                  {ks::method<contextIncrement>("incrementLastElementIDComponent"),
                   ks::method<contextAppendZero>("appendZeroElementIDComponent"),
                   ks::method<contextDeleteLast>("deleteLastElementIDComponent")},
                  {});

// A request that always says it comes from a client component, and a
// context whose request is always the same client component's request.
struct VLContextTestClientRequest : VLRequest {
  KS_CLASS_FACE(VLContextTestClientRequest)
};
struct VLContextTestOtherRequest : VLContext {
  KS_CLASS_FACE(VLContextTestOtherRequest)
};

namespace {
BOOL alwaysClient(VLRequest*, SEL) { return YES; }
VLRequest* clientRequest(VLContext*, SEL) {
  return vltest::request(std::string(kShopPrefix) + "/3/vc/Main/x/1.0?VLRemoteInvocationPost=1");
}
}  // namespace

KS_CLASS_DEFINITION(VLContextTestClientRequest, VLRequest);
KS_REGISTER_CLASS(VLContextTestClientRequest, {ks::method<alwaysClient>("isFromClientComponent")}, {});
KS_CLASS_DEFINITION(VLContextTestOtherRequest, VLContext);
KS_REGISTER_CLASS(VLContextTestOtherRequest, {ks::method<clientRequest>("request")}, {});

namespace {

// Every element a page writes asks whether the request is a client
// component's: the context's request and its answer are read in place only
// while their classes answer with their own methods.
TEST_F(VLContextTest, AClientComponentsRequestIsTheClassesOwnAnswer) {
  std::string plain = std::string(kShopPrefix) + "/3/vc/Main/x/1.0";
  struct Case {
    const char* name;
    VLRequest* request;
    Class contextClass;
    bool client;
    bool replaced = false;  // VLRequest's own answer replaced once the request kept its answer
  } const cases[] = {
      {"no request", nil, VLContext::class_(), false},
      {"an ordinary request", vltest::request(plain), VLContext::class_(), false},
      {"a client component's", vltest::request(plain + "?VLRemoteInvocationPost=1"), VLContext::class_(), true},
      {"a request class answering itself",
       KSAutorelease(VLContextTestClientRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
           S("GET"), S(plain.c_str()), S("HTTP/1.1"), nil, nil, nil)),
       VLContext::class_(), true},
      {"a context class answering its request", vltest::request(plain), VLContextTestOtherRequest::class_(), true},
      {"replaced in the request class", vltest::request(plain), VLContext::class_(), true, true},
  };
  obrt_method_list* replacement = ks::makeMethodList({ks::method<alwaysClient>("isFromClientComponent")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VLContext* asked = KSAutorelease(ks::asClass<VLContext>(c.contextClass)->alloc()->initWithRequest(c.request));
    if (c.replaced) {
      EXPECT_FALSE(vl::isFromClientComponentIn(asked)) << "kept by the request";
      class_addMethods(VLRequest::class_(), replacement);
    }
    // Asked twice: the second answer is the one the request kept.
    for (int round = 0; round < 2; round++) EXPECT_EQ(vl::isFromClientComponentIn(asked), c.client) << round;
    EXPECT_EQ(vl::isFromClientComponent(c.request), c.request && c.request->isFromClientComponent());
    if (c.replaced) class_removeMethods(VLRequest::class_(), replacement);
  }
  free(replacement);
  EXPECT_FALSE(vl::isFromClientComponentIn(nil));
}

// The page walk edits a context's element ID itself only while the
// context answers the edits with VLContext's own methods and the ID with
// VLElementIDString's: a subclass's, or ones added to either class while
// the case runs, are the ones that run.
TEST_F(VLContextTest, TheWalksEditsAreTheContextClassesOwn) {
  obrt_method_list* inContext = ks::makeMethodList({ks::method<contextIncrement>("incrementLastElementIDComponent"),
                                                    ks::method<contextAppendZero>("appendZeroElementIDComponent"),
                                                    ks::method<contextDeleteLast>("deleteLastElementIDComponent")});
  obrt_method_list* inID = ks::makeMethodList({ks::method<markedIncrement>("incrementLastElementIDComponent"),
                                               ks::method<markedAppendZero>("appendZeroElementIDComponent"),
                                               ks::method<markedDeleteLast>("deleteLastElementIDComponent")});
  struct Case {
    const char* name;
    Class cls;
    Class replacedIn;  // null: nothing replaced
    const char* edited;
  } cases[] = {{"own", VLContext::class_(), nullptr, "7.4"},
               {"a subclass", VLContextTestMarking::class_(), nullptr, "7.zero.inc.zero.inc.del.inc.inc.inc"},
               {"replaced in the class", VLContext::class_(), VLContext::class_(), "7.zero.inc.zero.inc.del.inc.inc.inc"},
               {"replaced in the ID's class", VLContext::class_(), VLElementIDString::class_(),
                "7.zero.inc.zero.inc.del.inc.inc.inc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    obrt_method_list* replaced = c.replacedIn == VLContext::class_() ? inContext : inID;
    VLContext* edited = KSAutorelease(ks::asClass<VLContext>(c.cls)->alloc()->initWithRequest(nil));
    edited->appendElementIDComponent(S("7"));
    if (c.replacedIn) class_addMethods(c.replacedIn, replaced);
    vl::appendZeroElementIDComponentIn(edited);
    vl::incrementLastElementIDComponentIn(edited);
    vl::appendZeroElementIDComponentIn(edited);
    vl::incrementLastElementIDComponentIn(edited);
    vl::deleteLastElementIDComponentIn(edited);
    vl::incrementLastElementIDComponentIn(edited, 0);
    vl::incrementLastElementIDComponentIn(edited, 3);
    if (c.replacedIn) class_removeMethods(c.replacedIn, replaced);
    EXPECT_EQ(text(edited->elementID()), c.edited);
  }
  free(inContext);
  free(inID);
}

TEST_F(VLContextTest, ComponentActionURLsTakeTheShapeOfCacheAndIDTransport) {
  struct Case {
    uint32_t pageCacheSize;
    BOOL idsInURLs;
    const char* tail;  // after the prefix; <sid> stands for the session ID
  } cases[] = {
      {0, YES, "/3/vc/Main/<sid>/4.0.1"},
      {0, NO, "/vc/Main/4.0.1"},
      {30, YES, "/3/vc/<sid>/4.0.1"},
      {30, NO, "/vc/4.0.1"},
  };
  for (const Case& c : cases) {
    app->setPageCacheSize(c.pageCacheSize);
    VLContext* ctx = context();
    VLSession* s = session(4);
    s->setStoresIDsInURLs(c.idsInURLs);
    s->setStoresIDsInCookies(!c.idsInURLs);
    ctx->_setSession(s);
    ctx->_setPageComponent(reinterpret_cast<VLComponent*>(vltest::page("Main")));  // a stand-in page object
    ctx->appendZeroElementIDComponent();
    ctx->appendElementIDComponent(S("1"));
    std::string expected = std::string(kShopPrefix) + c.tail;
    size_t at = expected.find("<sid>");
    if (at != std::string::npos) expected.replace(at, 5, text(s->sessionID()));
    EXPECT_EQ(text(ctx->componentActionURL()), expected) << "cache " << c.pageCacheSize << " in URLs " << int(c.idsInURLs);
  }
  EXPECT_TRUE(app->_isPageRecreationEnabled() == NO);
  app->setPageCacheSize(0);
  EXPECT_TRUE(app->_isPageRecreationEnabled());
  app->setPageCacheSize(30);
}

// Behind a web server that routes by instance number, an instance with a
// number of its own writes it whatever number the request came with; one
// without writes the request's, or none.
TEST_F(VLContextTest, AnInstanceWithANumberWritesItsOwnInItsSessionsURLs) {
  struct Case {
    int32_t assigned;
    const char* request;  // after the prefix
    const char* tail;     // <sid> stands for the session ID
    const char* number;   // what the application's number answers
  } cases[] = {
      {-1, "/3/vc/Main/x/1.0", "/3/vc/<sid>/4.0.1", "-1"},
      {-1, "/vc/Main/x/1.0", "/vc/<sid>/4.0.1", "-1"},
      {5, "/3/vc/Main/x/1.0", "/5/vc/<sid>/4.0.1", "5"},
      {5, "/vc/Main/x/1.0", "/5/vc/<sid>/4.0.1", "5"},
      {0, "/vc/Main/x/1.0", "/0/vc/<sid>/4.0.1", "0"},
  };
  for (const Case& c : cases) {
    app->_setInstanceNumber(c.assigned);
    EXPECT_EQ(text(app->number()), c.number);
    VLContext* ctx = context(std::string(kShopPrefix) + c.request);
    VLSession* s = session(4);
    ctx->_setSession(s);
    ctx->_setPageComponent(reinterpret_cast<VLComponent*>(vltest::page("Main")));  // a stand-in page object
    ctx->appendZeroElementIDComponent();
    ctx->appendElementIDComponent(S("1"));
    std::string expected = std::string(kShopPrefix) + c.tail;
    expected.replace(expected.find("<sid>"), 5, text(s->sessionID()));
    EXPECT_EQ(text(ctx->componentActionURL()), expected) << "assigned " << c.assigned << ", request " << c.request;
  }
  app->_setInstanceNumber(-1);
}

TEST_F(VLContextTest, EveryComponentActionURLIsTheSameObject) {
  VLContext* ctx = context();
  ctx->appendZeroElementIDComponent();
  KSString* first = ctx->componentActionURL();
  EXPECT_TRUE(ctx->hasSession()) << "a session was made on demand";
  std::string firstText = text(first);
  ctx->incrementLastElementIDComponent();
  KSString* second = ctx->componentActionURL();
  EXPECT_EQ(first, second);
  EXPECT_NE(text(second), firstText);
  EXPECT_TRUE(text(second).ends_with("/0.1")) << text(second);
  ctx->_session()->_sleepInContext(nil);  // it leaves the request, as at check-in
}

// A path setter that stands in for the URL's own: it sets the path it is
// given behind "marked/", through the URL's own method.
IMP ownPathSetter = nullptr;
void markedPathSetter(KSMutableString* self, SEL cmd, KSString* path) {
  reinterpret_cast<void (*)(KSMutableString*, SEL, KSString*)>(ownPathSetter)(self, cmd,
                                                                             ks::format("marked/%@", path));
}

}  // namespace

// A URL whose class marks the paths set.
struct VLContextTestMarkedURL : VLDynamicURLString {
  KS_CLASS_FACE(VLContextTestMarkedURL)
};
KS_CLASS_DEFINITION(VLContextTestMarkedURL, VLDynamicURLString);
KS_REGISTER_CLASS(VLContextTestMarkedURL, {ks::method<markedPathSetter>("setURLRequestHandlerPath:")}, {});

namespace {

// The context joins a component action's path into its URL itself only
// while the URL is a VLDynamicURLString setting paths with its own method:
// a subclass's setter, or one added to the class while the case runs, is
// the one that runs, and is given the whole path.
TEST_F(VLContextTest, ComponentActionPathsGoThroughTheURLsOwnSetter) {
  ownPathSetter = class_lookupMethod(VLDynamicURLString::class_(), ks::sel<"setURLRequestHandlerPath:">());
  obrt_method_list* replaced = ks::makeMethodList({ks::method<markedPathSetter>("setURLRequestHandlerPath:")});
  struct Case {
    const char* name;
    Class url;
    bool replace;
    const char* tail;
  } cases[] = {{"own", VLDynamicURLString::class_(), false, "/vc/4.0.1"},
               {"a subclass", VLContextTestMarkedURL::class_(), false, "/vc/marked/4.0.1"},
               {"replaced in the class", VLDynamicURLString::class_(), true, "/vc/marked/4.0.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VLContext* ctx = context();
    VLSession* s = session(4);
    s->setStoresIDsInURLs(NO);
    s->setStoresIDsInCookies(YES);
    ctx->_setSession(s);
    if (c.url != VLDynamicURLString::class_()) {
      KSMutableString* url = ks::asClass<VLDynamicURLString>(c.url)->alloc()->initWithCString(ctx->_url->cString());
      KSRelease(ctx->_url);
      ctx->_url = url;
    }
    ctx->appendZeroElementIDComponent();
    ctx->appendElementIDComponent(S("1"));
    if (c.replace) class_addMethods(VLDynamicURLString::class_(), replaced);
    std::string made = text(ctx->componentActionURL());
    if (c.replace) class_removeMethods(VLDynamicURLString::class_(), replaced);
    EXPECT_EQ(made, std::string(kShopPrefix) + c.tail);
  }
  free(replaced);
}

TEST_F(VLContextTest, DirectActionURLsCarryOnlyTheSessionIDTheCallerGives) {
  struct Case {
    const char* query;        // the request's query string
    const char* vlsid;        // the dictionary's "vlsid", or none
    const char* other;        // another dictionary value under "x", or none
    bool attachSession;
    const char* tail;         // expected after the prefix; <sid>: the session's ID
  } cases[] = {
      {"", nullptr, "1", false, "/wa/buy?x=1"},
      {"?vlsid=planted", nullptr, "1", false, "/wa/buy?x=1"},  // the request's value is not copied
      {"?vlsid=planted", nullptr, nullptr, false, "/wa/buy"},   // an empty dictionary: no query string
      {"", "given", nullptr, false, "/wa/buy?vlsid=given"},
      {"?vlsid=planted", nullptr, "1", true, "/3/wa/buy?x=1"},  // the attached session's instance only
  };
  for (const Case& c : cases) {
    VLContext* ctx = context(std::string(kShopPrefix) + "/3/wa/Main" + c.query);
    if (c.attachSession) ctx->_setSession(session(1));
    KSMutableDictionary* query = KSMutableDictionary::class_()->dictionary();
    if (c.vlsid) query->setObject_forKey(S(c.vlsid), S("vlsid"));
    if (c.other) query->setObject_forKey(S(c.other), S("x"));
    std::string url = text(ctx->directActionURLForActionNamed_queryDictionary(S("buy"), query));
    EXPECT_EQ(url, std::string(kShopPrefix) + c.tail) << "query " << c.query << " session " << c.attachSession;
    EXPECT_EQ(url.find("planted"), std::string::npos);
  }
}

TEST_F(VLContextTest, ThePageIsThePageComponentWhileItIsAPage) {
  VLContext* ctx = context();
  // A page element that is no component leaves no page.
  ctx->_setPageElement(reinterpret_cast<VLElement*>(vltest::page("Redirect")));
  EXPECT_EQ(ctx->page(), nil);
  VLTestPage* notAPage = vltest::page("Part", NO);
  ctx->_setPageComponent(reinterpret_cast<VLComponent*>(notAPage));
  EXPECT_EQ(ctx->page(), nil);
  VLTestPage* main = vltest::page("Main");
  ctx->_setPageComponent(reinterpret_cast<VLComponent*>(main));
  EXPECT_EQ(reinterpret_cast<id>(ctx->page()), main);
  EXPECT_EQ(ctx->_awakePageComponents->count(), 2u);
  ctx->_setPageComponent(reinterpret_cast<VLComponent*>(main));
  EXPECT_EQ(ctx->_awakePageComponents->count(), 2u) << "each component is awake once";
}

TEST_F(VLContextTest, ACopyHasTheElementIDAndTheSessionsCurrentCounter) {
  VLContext* ctx = context();
  VLSession* s = session(5);
  ctx->_setSession(s);
  ctx->appendZeroElementIDComponent();
  ctx->appendElementIDComponent(S("2"));
  s->contextCounter_ = 6;
  VLContext* copy = ks::as<VLContext>(KSAutorelease(ctx->copy()));
  EXPECT_NE(copy, ctx);
  EXPECT_EQ(text(copy->elementID()), "0.2");
  EXPECT_NE(copy->elementID(), ctx->elementID());
  EXPECT_EQ(text(copy->contextID()), "6");
  EXPECT_EQ(text(ctx->contextID()), "5");
  EXPECT_EQ(copy->request(), ctx->request());
  std::string description = text(copy->description());
  EXPECT_NE(description.find(" contextID=6 senderID=*nil* elementID=0.2 "), std::string::npos) << description;
}

}  // namespace
