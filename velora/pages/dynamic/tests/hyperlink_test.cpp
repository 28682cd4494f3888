// Hyperlinks and action URLs: the href each target writes (escaped), the
// query values and fragment, the other attributes, disabled links, the
// action phase, and the binding errors; redirections and no content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "velora/pages/dynamic/VLHyperlink.h"
#include "velora/pages/dynamic/VLRedirectionElement.h"
#include "velora/pages/dynamic/tests/dynamic_test_support.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/response_body_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// A link whose class computes a query of its own.
struct VLQueriedTestLink : VLHyperlink {
  KS_CLASS_FACE(VLQueriedTestLink)
};

namespace {

using vltest::Binding;
using vltest::S;

using vltest::kShopPrefix;

template <class T>
T* link(const std::vector<Binding>& given) {
  id element = T::class_()->alloc();
  return KSAutorelease(ks::as<T>(ks::as<VLDynamicElement>(element)->initWithName_associations_template(
      S("link"), vltest::bindings(given), nil)));
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

class VLHyperlinkTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  VLDynamicTestPage* page = vltest::dynamicPage({{"pic", "known.gif"},
                                                 {"far", "http://e.example/a?b=1&c=2"},
                                                 {"frag", "top"},
                                                 {"hostile", "x\"'><script>"},
                                                 {"admin", "Admin"},
                                                 {"login", "login"},
                                                 {"plain", "DirectAction"}});
  VLSession* session = KSAutorelease(VLSession::class_()->alloc()->init());

  void SetUp() override {
    KSMutableDictionary* query = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
    query->setObject_forKey(S("1"), S("a"));
    query->setObject_forKey(S("2"), S("b"));
    page->_values->setObject_forKey(query, S("query"));
    page->_values->setObject_forKey(S("picked"), S("go"));
    session->setStoresIDsInURLs(NO);
    session->setStoresIDsInCookies(YES);
    page->_setIsPage(YES);
  }

  // A client component's request is told apart by a form value.
  VLContext* context(bool withSession = true, bool fromClientComponent = false) {
    std::string uri = std::string(kShopPrefix) + "/3/vc/Main/x/1.0";
    if (fromClientComponent) uri += "?VLRemoteInvocationPost=1";
    VLContext* made = VLContext::class_()->contextWithRequest(vltest::request(uri));
    if (withSession) made->_setSession(session);
    ks::send<void>(made, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
    made->_setPageComponent(reinterpret_cast<VLComponent*>(page));
    made->appendElementIDComponent(S("2"));
    made->appendElementIDComponent(S("1"));
    return made;
  }

  // The rendering with <cau> for the context's component action URL,
  // <p> for the prefix and <sid> for the session ID.
  std::string written(id element, VLContext* in, bool componentAction = true) {
    std::string out = vltest::rendered(element, nullptr, in);
    // Asked only where the session exists: without one it would make one.
    if (componentAction) replaceAll(out, vltest::text(in->componentActionURL()), "<cau>");
    replaceAll(out, kShopPrefix, "<p>");
    replaceAll(out, vltest::text(session->sessionID()), "<sid>");
    return out;
  }
};

TEST_F(VLHyperlinkTest, WritesTheHrefOfEachTarget) {
  struct Case {
    std::vector<Binding> bindings;
    const char* anchor;  // the hyperlink's rendering
    const char* url;     // the action URL's
  } cases[] = {
      {{{"action", "go"}, {"string", "=Go <now>"}}, "<A href=\"<cau>\">Go &lt;now&gt;</a>", "<cau>"},
      {{{"action", "go"}, {"fragmentIdentifier", "frag"}, {"?x", "=1 2"}}, "<A href=\"<cau>#top?x=1%202\"></a>",
       "<cau>#top?x=1%202"},
      {{{"pageName", "=Other"}}, "<A href=\"<cau>\"></a>", "<cau>"},
      {{{"action", "go"}, {"title", "=t"}}, "<A href=\"<cau>\" title=\"t\"></a>", "<cau>"},
      {{{"href", "pic"}}, "<A href=\"/res/known.gif\"></a>", "/res/known.gif"},
      {{{"href", "=next.html"}, {"fragmentIdentifier", "frag"}}, "<A href=\"/base/next.html#top\"></a>",
       "/base/next.html#top"},
      {{{"href", "far"}}, "<A href=\"http://e.example/a?b=1&amp;c=2\"></a>", "http://e.example/a?b=1&amp;c=2"},
      {{{"href", "=/shop"}, {"queryDictionary", "query"}, {"?a", "missing"}}, "<A href=\"/shop?b=2\"></a>",
       "/shop?b=2"},
      {{{"fragmentIdentifier", "frag"}}, "<A href=\"#top\"></a>", "#top"},
      {{{"name", "=anchor"}}, "<A  name=\"anchor\"></a>", ""},
      {{{"href", "=/x"}, {"title", "missing"}}, "<A href=\"/x\" title=\"\"></a>", "/x"},
      // Data stays inside its attribute.
      {{{"href", "hostile"}}, "<A href=\"/base/x&quot;&#39;&gt;&lt;script&gt;\"></a>",
       "/base/x&quot;&#39;&gt;&lt;script&gt;"},
      {{{"href", "=/x"}, {"title", "hostile"}}, "<A href=\"/x\" title=\"x&quot;&#39;&gt;&lt;script&gt;\"></a>", "/x"},
      {{{"href", "=/x"}, {"?q", "hostile"}}, "<A href=\"/x?q=x%22%27%3E%3Cscript%3E\"></a>",
       "/x?q=x%22%27%3E%3Cscript%3E"},
      // Direct actions carry the session ID; the fragment is part of the action.
      {{{"directActionName", "login"}, {"actionClass", "plain"}}, "<A href=\"<p>/wa/login?vlsid=<sid>\"></a>",
       "<p>/wa/login?vlsid=<sid>"},
      {{{"directActionName", "login"}, {"actionClass", "admin"}}, "<A href=\"<p>/wa/Admin/login?vlsid=<sid>\"></a>",
       "<p>/wa/Admin/login?vlsid=<sid>"},
      {{{"directActionName", "login"}, {"fragmentIdentifier", "frag"}},
       "<A href=\"<p>/wa/login#top?vlsid=<sid>\"></a>", "<p>/wa/login#top?vlsid=<sid>"},
      {{{"action", "go"}, {"disabled", "=1"}, {"string", "=Go <now>"}}, "Go &lt;now&gt;", "<cau>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    EXPECT_EQ(written(link<VLHyperlink>(c.bindings), context()), c.anchor);
    EXPECT_EQ(written(link<VLActionURL>(c.bindings), context()), c.url);
  }
  // Without a session a direct action carries none.
  EXPECT_EQ(written(link<VLActionURL>({{"directActionName", "login"}}), context(false), false), "<p>/wa/login");
}

// A subclass's own query reaches the href of a link that binds none.
TEST_F(VLHyperlinkTest, AQueryTheClassComputesIsWritten) {
  EXPECT_EQ(written(link<VLQueriedTestLink>({{"action", "go"}}), context()), "<A href=\"<cau>?made=1\"></a>");
  EXPECT_EQ(written(link<VLHyperlink>({{"action", "go"}}), context()), "<A href=\"<cau>\"></a>");
}

// A client component reads the URL alone, so the action URL writes it
// there, disabled or not, while the hyperlink writes nothing at all.
TEST_F(VLHyperlinkTest, OnlyTheActionURLWritesForAClientComponent) {
  struct Case {
    std::vector<Binding> bindings;
    const char* url;
  } cases[] = {
      {{{"action", "go"}, {"string", "=Go"}}, "<cau>"},
      {{{"action", "go"}, {"disabled", "=1"}}, "<cau>"},
      {{{"href", "=/x"}, {"fragmentIdentifier", "frag"}, {"title", "hostile"}}, "/x#top"},
      {{{"directActionName", "login"}}, "<p>/wa/login?vlsid=<sid>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(written(link<VLHyperlink>(c.bindings), context(true, true)), "");
    EXPECT_EQ(written(link<VLActionURL>(c.bindings), context(true, true)), c.url);
  }
}

TEST_F(VLHyperlinkTest, ActsWhenTheSenderIDNamesIt) {
  struct Case {
    std::vector<Binding> bindings;
    const char* sender;
    const char* answer;  // "page", "nil", "no content" or the action's value
  } cases[] = {
      {{{"action", "go"}}, "2.1", "picked"},
      {{{"action", "missing"}}, "2.1", "page"},
      {{{"action", "go"}}, "2.10", "nil"},
      {{{"action", "go"}}, "2", "nil"},
      {{{"action", "go"}, {"disabled", "=1"}}, "2.1", "no content"},
      {{{"action", "go"}, {"disabled", "=0"}}, "2.1", "picked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    VLContext* in = context();
    in->_setSenderID(S(c.sender));
    id result = link<VLHyperlink>(c.bindings)->invokeActionForRequest_inContext(nil, in);
    std::string got = !result                                                            ? "nil"
                      : result == reinterpret_cast<id>(page)                              ? "page"
                      : ks::rootFace(result)->isKindOfClass(VLNoContentElement::class_()) ? "no content"
                                                                                          : vltest::text(ks::rootFace(result)->description());
    EXPECT_EQ(got, c.answer);
  }
}

TEST_F(VLHyperlinkTest, RefusesMissingConflictingOrConstantTargets) {
  const std::string conflict =
      "VLHyperlink: At least two of these conflicting attributes are present: 'action', 'href', 'pageName', "
      "'directActionName', 'actionClass'.";
  struct Case {
    std::vector<Binding> bindings;
    std::string reason;
  } cases[] = {
      {{{"string", "=x"}},
       "VLHyperlink: Missing required attribute: 'action' or 'href' or 'pageName' or 'name' or 'directActionName' or "
       "'actionClass'"},
      {{{"action", "go"}, {"href", "=/x"}}, conflict},
      {{{"action", "go"}, {"pagename", "=P"}}, conflict},
      {{{"href", "=/x"}, {"directActionName", "=d"}}, conflict},
      {{{"action", "go"}, {"actionClass", "=C"}}, conflict},
      {{{"href", "=/x"}, {"actionClass", "=C"}}, ""},
      {{{"action", "=go"}}, "VLHyperlink: 'action' is a constant."},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::raisedReason([&] { link<VLHyperlink>(c.bindings); }), c.reason);
  VLHyperlink* unnamed = link<VLHyperlink>({{"directActionName", "missing"}});
  EXPECT_EQ(vltest::raisedReason([&] { vltest::rendered(unnamed, nullptr, context()); }),
            "Value for attribute named \"directActionName\" must be a string.  Received *nil*");
}

TEST_F(VLHyperlinkTest, RedirectsAndAnswersNoContent) {
  struct Case {
    const char* url;
    bool permanent;
    bool withContext;
    uint32_t status;
    const char* location;
    const char* body;
  } cases[] = {
      {"http://e.example/a?b=1&c=2", true, true, 301, "http://e.example/a?b=1&c=2",
       "This URL has been moved to <a HREF=\"http://e.example/a?b=1&amp;c=2\">http://e.example/a?b=1&amp;c=2</a>"},
      {"known.gif", false, true, 302, "/res/known.gif",
       "This URL has been moved temporarily to <a HREF=\"known.gif\">known.gif</a>"},
      {"other.html", false, true, 302, "/base/other.html",
       "This URL has been moved temporarily to <a HREF=\"other.html\">other.html</a>"},
      {"x\"><script>", false, false, 302, "x\"><script>",
       "This URL has been moved temporarily to <a HREF=\"x&quot;&gt;&lt;script&gt;\">x&quot;&gt;&lt;script&gt;</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    VLRedirectionElement* element = VLRedirectionElement::class_()->redirectionWithURL_permanent(S(c.url), c.permanent);
    VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
    if (c.withContext) element->appendToResponse_inContext(response, context());
    else response = element->generateResponse();
    EXPECT_EQ(response->status(), c.status);
    EXPECT_EQ(vltest::text(response->headerForKey(S("location"))), c.location);
    EXPECT_EQ(vltest::text(response->headerForKey(S("content-type"))), "text/html");
    KSData* body = response->content();
    EXPECT_EQ(std::string(static_cast<const char*>(body->bytes()), body->length()), c.body);
  }
  // Rendered in a context, and answered as an action's result.
  for (bool withContext : {true, false}) {
    VLNoContentElement* element = VLNoContentElement::class_()->element();
    VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
    if (withContext) element->appendToResponse_inContext(response, context());
    else response = element->generateResponse();
    EXPECT_EQ(response->status(), 204u) << withContext;
    EXPECT_EQ(response->content()->length(), 0u) << withContext;
  }
}

}  // namespace

namespace {
KSMutableDictionary* madeQuery(VLQueriedTestLink*, SEL, VLContext*) {
  KSMutableDictionary* query = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  query->setObject_forKey(S("1"), S("made"));
  return query;
}
}  // namespace

KS_CLASS_DEFINITION(VLQueriedTestLink, VLHyperlink);
KS_REGISTER_CLASS(VLQueriedTestLink, {ks::method<madeQuery>("_computeQueryDictionaryInContext:")}, {}, {});

// A response that writes each text it is sent between braces.
struct VLBracingTestResponse : VLResponse {
  KS_CLASS_FACE(VLBracingTestResponse)
};

namespace {
void bracedString(VLResponse* self, SEL, KSString* text) {
  KSMutableData* data = self->_contentData;
  data->appendBytes_length("{", 1);
  data->appendBytes_length(text->cString(), text->cStringLength());
  data->appendBytes_length("}", 1);
}
}  // namespace

KS_CLASS_DEFINITION(VLBracingTestResponse, VLResponse);
KS_REGISTER_CLASS(VLBracingTestResponse, {ks::method<bracedString>("appendContentString:")}, {});

namespace {

// A link writes its constant texts into the response itself only while
// the response answers with VLResponse's own methods: a subclass's
// appendContentString:, or one put in VLResponse while the case runs, is
// the one that runs, for each text, with or without other attributes.
TEST_F(VLHyperlinkTest, ItsConstantTextsGoThroughTheResponsesOwnMethod) {
  obrt_method_list* bracing = ks::makeMethodList({ks::method<bracedString>("appendContentString:")});
  struct Case {
    const char* name;
    Class written;
    bool replace;
    std::vector<Binding> bindings;
    const char* html;
  } cases[] = {
      {"own", VLResponse::class_(), false, {{"action", "go"}, {"string", "=Go"}}, "<A href=\"<cau>\">Go</a>"},
      {"a subclass", VLBracingTestResponse::class_(), false, {{"action", "go"}, {"string", "=Go"}},
       "{<A href=\"}<cau>{\">}Go{</a>}"},
      {"replaced in the class", VLResponse::class_(), true, {{"action", "go"}, {"string", "=Go"}},
       "{<A href=\"}<cau>{\">}Go{</a>}"},
      {"replaced, with an attribute", VLResponse::class_(), true,
       {{"action", "go"}, {"string", "=Go"}, {"class", "=c"}}, "{<A href=\"}<cau>{\"} {class}{=\"}c\">Go{</a>}"},
      {"replaced, fragment only", VLResponse::class_(), true, {{"name", "=n"}},
       "{<A } {name}{=\"}n\">{</a>}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VLContext* in = context();
    VLHyperlink* made = link<VLHyperlink>(c.bindings);
    VLResponse* out = KSAutorelease(ks::asClass<VLResponse>(c.written)->alloc()->init());
    if (c.replace) class_addMethods(VLResponse::class_(), bracing);
    made->appendToResponse_inContext(out, in);
    if (c.replace) class_removeMethods(VLResponse::class_(), bracing);
    KSData* content = out->content();
    std::string html(static_cast<const char*>(content->bytes()), content->length());
    replaceAll(html, vltest::text(in->componentActionURL()), "<cau>");
    EXPECT_EQ(html, c.html);
  }
  free(bracing);
}

}  // namespace

// A context whose class makes component action URLs, or context IDs, its
// own way.
struct VLOwnURLTestContext : VLContext {
  KS_CLASS_FACE(VLOwnURLTestContext)
};
struct VLOwnIDTestContext : VLContext {
  KS_CLASS_FACE(VLOwnIDTestContext)
};
// A session whose ID is a mutable string that the test changes in place.
struct VLMutableIDTestSession : VLSession {
  KS_CLASS_FACE(VLMutableIDTestSession)
};
// A response that escapes attribute values its own way.
struct VLOwnAttributeTestResponse : VLResponse {
  KS_CLASS_FACE(VLOwnAttributeTestResponse)
};

namespace {
KSMutableString* changingID = nullptr;
KSString* changingSessionID(VLSession*, SEL) { return changingID; }
KSString* hyperlinkOwnURL(VLContext*, SEL) { return S("/own?<url>"); }
KSString* ownContextID(VLContext*, SEL) { return S("77"); }
void ownAttribute(VLResponse* self, SEL, KSString* text) {
  KSMutableData* data = self->_contentData;
  data->appendBytes_length("[", 1);
  data->appendBytes_length(text->cString(), text->cStringLength());
  data->appendBytes_length("]", 1);
}
}  // namespace

KS_CLASS_DEFINITION(VLOwnURLTestContext, VLContext);
KS_REGISTER_CLASS(VLOwnURLTestContext, {ks::method<hyperlinkOwnURL>("componentActionURL")}, {}, {});
KS_CLASS_DEFINITION(VLOwnIDTestContext, VLContext);
KS_REGISTER_CLASS(VLOwnIDTestContext, {ks::method<ownContextID>("contextID")}, {}, {});
KS_CLASS_DEFINITION(VLMutableIDTestSession, VLSession);
KS_REGISTER_CLASS(VLMutableIDTestSession, {ks::method<changingSessionID>("sessionID")}, {}, {});
KS_CLASS_DEFINITION(VLOwnAttributeTestResponse, VLResponse);
KS_REGISTER_CLASS(VLOwnAttributeTestResponse, {ks::method<ownAttribute>("appendContentHTMLAttributeValue:")}, {},
                  {});

namespace {

using vltest::body;

// The href the general road writes: the context's URL, escaped.
std::string anchorOf(VLContext* in) {
  return "<A href=\"" + vltest::text(VLResponse::class_()->stringByEscapingHTMLAttributeValue(
                            KSString::class_()->stringWithString(in->componentActionURL()))) +
         "\"></a>";
}

// The links of one rendering write the part of their URL before the
// element ID from what the context kept of the first: every part that
// changes between them is seen, and each link writes what the context's
// componentActionURL would.
TEST_F(VLHyperlinkTest, ALinksURLFollowsEveryPartThatChanges) {
  VLHyperlink* made = link<VLHyperlink>({{"action", "go"}});
  VLContext* in = context();
  KSString* key = VLApplication::class_()->componentRequestHandlerKey();
  struct Change {
    const char* name;
    std::function<void()> make;
  } const changes[] = {
      {"nothing", [] {}},
      {"the element ID", [&] { in->incrementLastElementIDComponent(); }},
      {"a longer element ID", [&] { in->appendElementIDComponent(S("10")); }},
      {"an element ID to escape", [&] { in->appendElementIDComponent(S("a\"<b&")); }},
      {"the context ID", [&] { in->_incrementContextID(); }},
      {"session IDs in URLs", [&] { session->setStoresIDsInURLs(YES); }},
      {"the instance number", [&] { in->_url->setURLApplicationNumber(4); }},
      {"the adaptor prefix", [&] { in->_url->setURLPrefix(S("http://h.example/cgi-bin/Other")); }},
      {"a prefix to escape", [&] { in->_url->setURLPrefix(S("/a&b\"c")); }},
      {"the application name", [&] { in->_url->setURLApplicationName(S("Hive")); }},
      {"the handler key", [&] { VLApplication::class_()->setComponentRequestHandlerKey(S("kc")); }},
      {"session IDs out of URLs", [&] { session->setStoresIDsInURLs(NO); }},
  };
  std::string before;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.make();
    VLResponse* out = KSAutorelease(VLResponse::class_()->alloc()->init());
    made->appendToResponse_inContext(out, in);
    std::string html = body(out);
    EXPECT_EQ(html, anchorOf(in));
    if (std::string(c.name) != "nothing") {
      EXPECT_NE(html, before);
    }
    before = html;
  }
  VLApplication::class_()->setComponentRequestHandlerKey(key);
}

// A context's first link takes what the thread kept of the last context's
// URL before its path only while every part but the session reads the
// same: a new context that differs from the one before in one part, its
// session among them, writes what its own componentActionURL would.
TEST_F(VLHyperlinkTest, ANewContextsLinkFollowsEveryPartThatChanges) {
  VLHyperlink* made = link<VLHyperlink>({{"action", "go"}});
  KSString* key = VLApplication::class_()->componentRequestHandlerKey();
  VLSession* other = KSAutorelease(VLSession::class_()->alloc()->init());
  VLContext* in = nullptr;
  // A session whose ID the test sets: the thread's head is taken by another
  // session's context, which writes its own ID after it, escaped as the URL
  // would be.
  VLSession* named = KSAutorelease(VLMutableIDTestSession::class_()->alloc()->init());
  changingID = KSAutorelease(KSMutableString::class_()->alloc()->initWithString(S("")));
  auto namedAs = [&](const char* id) {
    changingID->setString(S(id));
    in->_setSession(named);
  };
  auto render = [&] {
    VLResponse* out = KSAutorelease(VLResponse::class_()->alloc()->init());
    made->appendToResponse_inContext(out, in);
    return body(out);
  };
  struct Change {
    const char* name;
    bool idsInURLs;              // of the session, in both contexts
    std::function<void()> make;  // run on the second context before its first link
  } const changes[] = {
      {"nothing but the context", false, [] {}},
      {"the context ID", false, [&] { in->_incrementContextID(); }},
      {"a longer context ID", false, [&] { for (int i = 0; i < 12; i++) in->_incrementContextID(); }},
      {"the session ID", true, [&] { in->_setSession(other); }},
      {"a longer session ID", true, [&] { namedAs("0123456789abcdefghijABCDEFGHIJ0123456789-_"); }},
      {"a session ID to escape", true, [&] { namedAs("a&b\"c<d"); }},
      {"an empty session ID", true, [&] { namedAs(""); }},
      {"the instance number", false, [&] { in->_url->setURLApplicationNumber(4); }},
      {"the adaptor prefix", false, [&] { in->_url->setURLPrefix(S("http://h.example/cgi-bin/Other")); }},
      {"a prefix to escape", false, [&] { in->_url->setURLPrefix(S("/a&b\"c")); }},
      {"no adaptor prefix", false, [&] { in->_url->setURLPrefix(nil); }},
      {"the application name", false, [&] { in->_url->setURLApplicationName(S("Hive")); }},
      {"the handler key", false, [&] { VLApplication::class_()->setComponentRequestHandlerKey(S("kc")); }},
      {"session IDs in URLs", false, [&] { session->setStoresIDsInURLs(YES); }},
      {"session IDs out of URLs", true, [&] { session->setStoresIDsInURLs(NO); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    session->setStoresIDsInURLs(c.idsInURLs);
    other->setStoresIDsInURLs(c.idsInURLs);
    named->setStoresIDsInURLs(c.idsInURLs);
    in = context();
    std::string first = render();
    ASSERT_EQ(first, anchorOf(in));
    in = context();
    c.make();
    std::string html = render();
    EXPECT_EQ(html, anchorOf(in));
    // The same context ID and parts write the same URL again.
    if (std::string(c.name) == "nothing but the context") EXPECT_EQ(html, first);
    else EXPECT_NE(html, first);
    VLApplication::class_()->setComponentRequestHandlerKey(key);
  }
  session->setStoresIDsInURLs(NO);
  changingID = nullptr;
}

// Links written one after another into one response, as a repetition's
// rows are, write each its own URL, whether the content has room for the
// next link or grows for it, and whatever their element IDs hold.
TEST_F(VLHyperlinkTest, LinksInOneResponseWriteEachTheirURL) {
  VLHyperlink* made = link<VLHyperlink>({{"action", "go"}});
  VLContext* in = context();
  VLResponse* out = KSAutorelease(VLResponse::class_()->alloc()->init());
  std::string expected;
  in->appendZeroElementIDComponent();
  for (int i = 0; i < 40; i++) {
    bool escaping = i % 10 == 9;
    if (escaping) in->appendElementIDComponent(S("a\"<b&"));
    made->appendToResponse_inContext(out, in);
    expected += anchorOf(in);
    if (escaping) in->deleteLastElementIDComponent();
    in->incrementLastElementIDComponent();
  }
  EXPECT_EQ(body(out), expected);
}

// A session ID that is a mutable string is compared by its text, since
// the same object may read otherwise by the next link.
TEST_F(VLHyperlinkTest, ALinksURLFollowsASessionIDChangedInPlace) {
  changingID = KSAutorelease(KSMutableString::class_()->alloc()->initWithString(S("first")));
  VLSession* changing = KSAutorelease(VLMutableIDTestSession::class_()->alloc()->init());
  changing->setStoresIDsInURLs(YES);
  VLContext* in = context(false);
  in->_setSession(changing);
  VLHyperlink* made = link<VLHyperlink>({{"action", "go"}});
  std::string before;
  for (const char* id : {"first", "second", "third"}) {
    SCOPED_TRACE(id);
    changingID->setString(S(id));
    VLResponse* out = KSAutorelease(VLResponse::class_()->alloc()->init());
    made->appendToResponse_inContext(out, in);
    std::string html = body(out);
    EXPECT_NE(html.find(std::string("/") + id + "/"), std::string::npos) << html;
    EXPECT_NE(html, before);
    before = html;
  }
  changingID = nullptr;
}

// Only a context and a response whose classes answer with the engine's own
// methods take the kept prefix: a subclass's, or a method given to the
// class while the case runs, is the one that runs.
TEST_F(VLHyperlinkTest, ALinksURLComesFromTheContextsOwnMethods) {
  VLHyperlink* made = link<VLHyperlink>({{"action", "go"}, {"string", "=Go"}});
  auto render = [&](Class contextClass, Class responseClass) {
    VLContext* in = ks::asClass<VLContext>(contextClass)->contextWithRequest(vltest::request(std::string(kShopPrefix) +
                                                                                                "/3/vc/Main/x/1.0"));
    in->_setSession(session);
    ks::send<void>(in, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
    in->_setPageComponent(reinterpret_cast<VLComponent*>(page));
    in->appendElementIDComponent(S("2"));
    VLResponse* out = KSAutorelease(ks::asClass<VLResponse>(responseClass)->alloc()->init());
    made->appendToResponse_inContext(out, in);  // the first makes the prefix
    out = KSAutorelease(ks::asClass<VLResponse>(responseClass)->alloc()->init());
    made->appendToResponse_inContext(out, in);
    return body(out);
  };
  std::string own = render(VLContext::class_(), VLResponse::class_());
  EXPECT_NE(own.find("/0.2\">Go</a>"), std::string::npos) << own;
  EXPECT_EQ(render(VLOwnURLTestContext::class_(), VLResponse::class_()), "<A href=\"/own?&lt;url&gt;\">Go</a>");
  EXPECT_NE(render(VLOwnIDTestContext::class_(), VLResponse::class_()).find("/77.2\">Go</a>"), std::string::npos);
  std::string bracketed = render(VLContext::class_(), VLOwnAttributeTestResponse::class_());
  EXPECT_EQ(bracketed.substr(0, 10), "<A href=\"[") << bracketed;
  obrt_method_list* given = ks::makeMethodList({ks::method<hyperlinkOwnURL>("componentActionURL")});
  class_addMethods(VLContext::class_(), given);
  std::string replaced = render(VLContext::class_(), VLResponse::class_());
  class_removeMethods(VLContext::class_(), given);
  free(given);
  EXPECT_EQ(replaced, "<A href=\"/own?&lt;url&gt;\">Go</a>");
  EXPECT_EQ(render(VLContext::class_(), VLResponse::class_()), own);
}

}  // namespace
