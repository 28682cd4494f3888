// Applets and their parameters: the tag a plain applet writes, the
// parameters a client-side one creates (in their order, escaped, VLNull
// for nil), the one group controller after the last client-side applet
// of a page, the update lines that answer an applet's own request, the
// values and actions it sends, and the declarations refused.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLApplet.h"
#include "velora/pages/dynamic/VLParam.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/tests/velora_test_support.h"

// Its action "faster" sets "speed" to 99 and answers nil; every other key
// answers from its values.
struct VLAppletTestPage : VLFormTestPage {
  KS_CLASS_FACE(VLAppletTestPage)
};

namespace {

using vltest::S;

id pageValue(VLAppletTestPage* self, SEL cmd, KSString* key) {
  if (key->isEqualToString(S("faster"))) {
    self->_values->setObject_forKey(S("99"), S("speed"));
    return nil;
  }
  return ks::sendSuper<id>(&VLAppletTestPage::_obrt_class, self, cmd, key);
}

}  // namespace

KS_CLASS_DEFINITION(VLAppletTestPage, VLFormTestPage);
KS_REGISTER_CLASS(VLAppletTestPage, {ks::method<pageValue>("valueForKey:")}, {});

namespace {

using vltest::kPageURL;

// The text of every action URL cut to its element ID, "@0.0".
std::string shortened(std::string html) {
  for (size_t at = html.find("/cgi-bin/"); at != std::string::npos; at = html.find("/cgi-bin/", at)) {
    size_t end = html.find_first_of("\"&", at);
    std::string url = html.substr(at, end - at);
    std::string cut = url;
    if (url.find("/wr") == std::string::npos) {
      std::string last = url.substr(url.rfind('/') + 1);
      cut = "@" + last.substr(last.find('.') + 1);
    }
    html.replace(at, end - at, cut);
    at += cut.size();
  }
  return html;
}

class VLAppletTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;

  static vltest::FormPage page(const char* html, const std::string& declarations) {
    vltest::FormPage made(html, declarations.c_str(),
                          {{"speed", "12"}, {"tgt", "t"}, {"hostile", "a\"'<>&"}, {"spaced", "a b"},
                           {"names", "a, b"}},
                          VLAppletTestPage::class_());
    return made;
  }

  // The three phases of one request for this query (or POST body) with
  // sender as sender ID; answers what the response holds, faults resolved,
  // and the action's result in *result.
  static std::string request(vltest::FormPage& made, const std::string& query, const char* sender = nullptr,
                             std::string* result = nullptr, const char* rootID = "0",
                             std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
    VLRequest* request = vltest::request(kPageURL + query, headers);
    VLContext* context = VLContext::class_()->contextWithRequest(request);
    ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(made.page));
    made.page->_setIsPage(YES);
    context->_setPageComponent(reinterpret_cast<VLComponent*>(made.page));
    context->appendElementIDComponent(S(rootID));
    if (sender) {
      context->_setSenderID(S(sender));
      made.root->takeValuesFromRequest_inContext(request, context);
      id answer = made.root->invokeActionForRequest_inContext(request, context);
      if (result)
        *result = !answer ? "nil" : answer == reinterpret_cast<id>(made.page) ? "page"
                                                                            : vltest::text(ks::rootFace(answer)->description());
    }
    VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
    std::string html;
    KS_DURING
      made.root->appendToResponse_inContext(response, context);
      response->_resolveContentFaultsInContext(reinterpret_cast<id>(context));
      KSData* content = response->content();
      html = std::string(static_cast<const char*>(content->bytes()), content->length());
    KS_HANDLER
      if (VLSession* session = context->_session()) session->_sleepInContext(nil);
      localException->raise();
    KS_ENDHANDLER
    if (VLSession* session = context->_session()) session->_sleepInContext(nil);
    return html;
  }
};

TEST_F(VLAppletTest, APlainAppletWritesItsTagAttributesAndContent) {
  vltest::FormPage made = page("<velorid name=A><b>old browser</b><velorid name=P/></velorid>",
                               "A: VLApplet { code = \"Dial.class\"; width = 100; title = hostile; "
                               "codebase = \"/java\"; archive = \"x.jar\"; };\n"
                               "P: VLParam { name = \"speed\"; value = speed; };\n");
  EXPECT_EQ(shortened(request(made, "")),
            "<APPLET code=Dial.class width=100 title=\"a&quot;&#39;&lt;&gt;&amp;\" "
            "codebase=\"/cgi-bin/Velora.exe/Shop.vla/wr\" archive=\"x.jar\"><b>old browser</b>"
            "<PARAM name=\"speed\" value = \"12\"></APPLET>");
  // Through the web server the code base is the bound value; bound code
  // bases and archives are data, escaped in their quotes.
  vltest::FormPage bound = page("<velorid name=A/>",
                                "A: VLApplet { code = \"Dial.class\"; codebase = hostile; archive = hostile; };\n");
  EXPECT_EQ(request(bound, "", nullptr, nullptr, "0", {{"x-velora-adaptor-version", "4"}}),
            "<APPLET code=Dial.class codebase=\"a&quot;&#39;&lt;&gt;&amp;\" archive=\"a&quot;&#39;&lt;&gt;&amp;\">"
            "</APPLET>");
}

// The applet element of a template whose first element it is.
VLApplet* appletIn(VLElement* root) {
  if (ks::rootFace(reinterpret_cast<id>(root))->isKindOfClass(VLApplet::class_())) return ks::as<VLApplet>(root);
  return ks::as<VLApplet>(ks::as<VLHTMLStaticElement>(root)->_dynamicChildren->objectAtIndex(0));
}

constexpr const char kDial[] =
    "A: VLApplet { code = \"Dial.class\"; width = 100; associationClass = \"DialAssociation\"; speed = speed; "
    "target = tgt; act = \"faster\"; label = hostile; empty = unbound; };\n";

// The parameters of kDial's applet at 0.0 in context 0: its association
// class, the three of the rendering, and its bindings, strings in
// property-list form and nil as VLNull, all escaped.
constexpr const char kDialParameters[] =
    "<PARAM name=\"VLAssociationClass\" value = \"DialAssociation\"><PARAM name=\"VLAssociationElementID\" "
    "value = \"0.0\"><PARAM name=\"VLActionURL\" value = \"@0.0\"><PARAM name=\"VLAssociationContextID\" "
    "value = \"0\"><PARAM name=\"VLKey.target\" value = \"t\"><PARAM name=\"VLKey.label\" "
    "value = \"&quot;a\\&quot;&#39;&lt;&gt;&amp;&quot;\"><PARAM name=\"VLKey.speed\" value = \"12\">"
    "<PARAM name=\"VLKey.empty\" value = VLNull><PARAM name=\"VLKey.act\" value = \"faster\">";

constexpr const char kController[] =
    "<applet code = brisen.client.velora.AppletGroupController.class width=2 height=2 ";

TEST_F(VLAppletTest, AClientSideAppletPassesItsBindingsAsParameters) {
  vltest::FormPage made = page("<velorid name=A>x</velorid>", kDial);
  EXPECT_EQ(shortened(request(made, "")),
            std::string("<APPLET code=Dial.class width=100>x") + kDialParameters + "</APPLET>" + kController +
                "codebase=\"/cgi-bin/Velora.exe/Shop.vla/wr\"><param name=VLExpectedApplets value=\"(0.0)\">"
                "<param name=VLAssociationContextID value=\"0\"></applet>");
  // Outside a rendering the element answers no element ID, URL or context ID.
  VLApplet* applet = appletIn(made.root);
  EXPECT_EQ(applet->elementID(), nil);
  EXPECT_EQ(applet->url(), nil);
  EXPECT_EQ(applet->contextID(), nil);
}

TEST_F(VLAppletTest, TwoClientSideAppletsGetOneGroupControllerAfterTheSecond) {
  vltest::FormPage made = page("<velorid name=A/><p><velorid name=B/><velorid name=C/>",
                               std::string(kDial) +
                                   "B: VLApplet { code = \"Other.class\"; associationClass = \"X\"; "
                                   "agcArchive = hostile; };\n"
                                   "C: VLApplet { code = \"Plain.class\"; };\n");
  EXPECT_EQ(shortened(request(made, "")),
            std::string("<APPLET code=Dial.class width=100>") + kDialParameters + "</APPLET><p>" +
                "<APPLET code=Other.class><PARAM name=\"VLAssociationClass\" value = \"X\"><PARAM "
                "name=\"VLAssociationElementID\" value = \"0.2\"><PARAM name=\"VLActionURL\" value = \"@0.2\">"
                "<PARAM name=\"VLAssociationContextID\" value = \"0\"></APPLET>" +
                kController +
                "archive=\"a&quot;&#39;&lt;&gt;&amp;\" codebase=\"/cgi-bin/Velora.exe/Shop.vla/wr\">"
                "<param name=VLExpectedApplets value=\"(0.0, 0.2)\"><param name=VLAssociationContextID "
                "value=\"0\"></applet><APPLET code=Plain.class></APPLET>");
  // Each response has a controller of its own.
  std::string again = request(made, "");
  EXPECT_EQ(again.find(kController), again.rfind(kController));
  EXPECT_NE(again.find("value=\"(0.0, 0.2)\""), std::string::npos) << again;
}

TEST_F(VLAppletTest, AnAppletsOwnRequestGetsTheValuesThatChanged) {
  vltest::FormPage made = page("<velorid name=A/>", kDial);
  VLApplet* applet = appletIn(made.root);
  // The first wake makes the component's snapshot, each later one
  // records what the applet was last given.
  ks::send<void>(applet, ks::sel<"_awakeForComponent:">(), reinterpret_cast<id>(made.page));
  request(made, "");
  struct Case {
    const char* query;    // after "?VLRemoteInvocationPost=1"
    const char* sender;
    const char* answer;   // the update lines
    const char* result;   // the action's result
    const char* speed;    // the page's speed after the request
    const char* label;    // its "hostile"
  } cases[] = {
      // Nothing changed: only the target goes.
      {"", "0.0", " 0.0.target = t;\n", "nil", "12", "a\"'<>&"},
      // A value the applet sent is not echoed; one the action changed is.
      {"&0.0.speed=20", "0.0", " 0.0.target = t;\n", "nil", "20", "a\"'<>&"},
      {"&0.0.speed=20&VLRemoteInvocationAction=act", "0.0", " 0.0.target = t;\n 0.0.speed = 99;\n", "nil", "99",
       "a\"'<>&"},
      {"&VLRemoteInvocationAction=ACT", "0.0", " 0.0.target = t;\n 0.0.speed = 99;\n", "nil", "99", "a\"'<>&"},
      // VLNull sets nil; a property list is read as one.
      {"&0.0.label=VLNull", "0.0", " 0.0.target = t;\n", "nil", "12", "(nil)"},
      {"&0.0.label=%22two%20words%22", "0.0", " 0.0.target = t;\n", "nil", "12", "two words"},
      // An action of another element, or a binding the applet lacks, runs nothing.
      {"&VLRemoteInvocationAction=act", "0.1", " 0.0.target = t;\n", "nil", "12", "a\"'<>&"},
      {"&VLRemoteInvocationAction=nothing", "0.0", " 0.0.target = t;\n", "nil", "12", "a\"'<>&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    made.set("speed", S("12"));
    made.set("hostile", S("a\"'<>&"));
    // The component's definition tells its observers as the page wakes.
    ks::send<void>(applet, ks::sel<"_awakeForComponent:">(), reinterpret_cast<id>(made.page));
    std::string result;
    EXPECT_EQ(request(made, std::string("?VLRemoteInvocationPost=1") + c.query, c.sender, &result), c.answer);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(made.value("speed"), c.speed);
    EXPECT_EQ(made.value("hostile"), c.label);
  }
  // A value the applet changes away from the one it knows goes back.
  ks::send<void>(applet, ks::sel<"_awakeForComponent:">(), reinterpret_cast<id>(made.page));
  made.set("speed", S("7"));
  made.set("hostile", nil);
  EXPECT_EQ(request(made, "?VLRemoteInvocationPost=1", "0.0"),
            " 0.0.target = t;\n 0.0.label = VLNull;\n 0.0.speed = 7;\n");
  // A text that is no property list stops the request with the reader's error.
  EXPECT_NE(vltest::raisedReason([&] { request(made, "?VLRemoteInvocationPost=1&0.0.speed=%22open", "0.0"); }), "");
  // A component that is gone leaves no snapshot behind.
  ks::send<void>(applet, ks::sel<"_deallocForComponent:">(), reinterpret_cast<id>(made.page));
  EXPECT_EQ(applet->_snapshots->count(), 0u);
}

TEST_F(VLAppletTest, ParametersWriteTheirValueOrActionURL) {
  struct Case {
    const char* declaration;
    const char* html;
  } cases[] = {
      {"P: VLParam { name = \"speed\"; value = hostile; }", "<PARAM name=\"speed\" value = \"a&quot;&#39;&lt;&gt;&amp;\">"},
      {"P: VLParam { name = hostile; value = speed; }", "<PARAM name=\"a&quot;&#39;&lt;&gt;&amp;\" value = \"12\">"},
      // Without the flag a nil value writes no value.
      {"P: VLParam { name = \"speed\"; value = unbound; }", "<PARAM name=\"speed\">"},
      {"P: VLParam { name = \"go\"; action = tgt; }", "<PARAM name=\"go\" value = \"@0.0\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    vltest::FormPage made = page("<velorid name=P/>", std::string(c.declaration) + ";\n");
    EXPECT_EQ(shortened(request(made, "")), c.html);
  }
  vltest::FormPage made = page("<velorid name=P/>", "P: VLParam { name = \"go\"; action = tgt; };\n");
  std::string result;
  request(made, "", "0.0", &result);
  EXPECT_EQ(result, "t");
  request(made, "", "0.1", &result);
  EXPECT_EQ(result, "nil");
}

TEST_F(VLAppletTest, RefusesDeclarationsItCannotWrite) {
  struct Case {
    const char* declarations;
    const char* reason;  // found in the raised reason
  } cases[] = {
      {"A: VLApplet { width = 1; };\n", "VLApplet: VLApplet: no 'code' attribute specified."},
      {"A: VLParam { name = \"x\"; };\n", "VLParam: 'value' or 'action' are both present or are both missing."},
      {"A: VLParam { name = \"x\"; value = speed; action = tgt; };\n",
       "VLParam: 'value' or 'action' are both present or are both missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    std::string reason = vltest::raisedReason([&] { page("<velorid name=A/>", c.declarations); });
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  // Archive names that are no list stop the page with the binding named.
  vltest::FormPage odd = page("<velorid name=A/>", "A: VLApplet { code = \"Dial.class\"; archiveNames = \"a, (\"; };\n");
  EXPECT_EQ(vltest::raisedReason([&] { request(odd, ""); }), "VLApplet: 'archiveNames' is no list of archive names: a, (");
  // Client-side mode keeps one set of values per component: refused when
  // requests are handled concurrently, as the user default can ask.
  VLApplication::class_()->_setAllowsConcurrentRequestHandling(S("YES"));
  std::string refused = vltest::raisedReason([&] { page("<velorid name=A/>", kDial); });
  VLApplication::class_()->_setAllowsConcurrentRequestHandling(S("NO"));
  EXPECT_NE(refused.find("VLApplet: Client-side components are not supported when concurrent request handling is "
                         "enabled."),
            std::string::npos)
      << refused;
  EXPECT_EQ(vltest::raisedReason([&] { page("<velorid name=A/>", kDial); }), "");
  VLApplication::class_()->_setAllowsConcurrentRequestHandling(nil);
  VLApplet* applet = appletIn(page("<velorid name=A/>", kDial).root);
  EXPECT_EQ(vltest::raisedReason([&] { applet->paramWithName_value_target_key_treatNilValueAsVLNull(nil, nil, nil, nil, NO); }),
            "VLApplet: Cannot create Applet PARAM with nil name attribute...");
}

// The element is shared by every rendering: what one rendering records
// (its element ID, URL and context ID for the parameters, the IDs its
// controller lists) stays in that rendering and its response, however
// many render at once.
TEST_F(VLAppletTest, ThreadsRenderingOneAppletKeepTheirOwnIDsAndControllers) {
  vltest::FormPage shared = page("<velorid name=A/><velorid name=B/>",
                                 std::string(kDial) + "B: VLApplet { code = \"Other.class\"; associationClass = \"X\"; };\n");
  _KSBecomeMultiThreaded();  // as the first thread the process starts does
  constexpr int kThreads = 4, kTurns = 25;
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++)
    threads.emplace_back([&, i] {
      ks::AutoreleasePool threadPool;
      vltest::FormPage mine(shared.root);
      mine.set("speed", S("12"));
      std::string root = std::to_string(i + 1);
      std::string ownID = "name=\"VLAssociationElementID\" value = \"" + root + ".0\"";
      std::string ownList = "value=\"(" + root + ".0, " + root + ".1)\"";
      while (!go.load()) std::this_thread::yield();
      for (int turn = 0; turn < kTurns; turn++) {
        ks::AutoreleasePool turnPool;
        std::string html = request(mine, "", nullptr, nullptr, root.c_str());
        if (html.find(ownID) == std::string::npos || html.find(ownList) == std::string::npos ||
            html.find(kController) != html.rfind(kController))
          wrong++;
      }
    });
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
