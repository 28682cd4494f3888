// The movie element: the EMBED tag its bindings write (the LOOP, CACHE,
// SCALE and boolean rules, escaped values, the extra bindings), its
// hotspots, link and plug-in page as actions below its element ID, the
// absolute URLs made only for requests that came through the web server,
// and the declarations it refuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLCinemora.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLSession.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;

using vltest::kPageURL;

// The HTML with each action URL cut to what comes before the adaptor's
// path (a scheme and host, or nothing), "@" and the element ID.
std::string cutToElementIDs(std::string html) {
  for (size_t at = html.find("/cgi-bin/"); at != std::string::npos; at = html.find("/cgi-bin/", at)) {
    size_t start = html.rfind('"', at) + 1, end = html.find('"', at);
    std::string url = html.substr(start, end - start);
    std::string last = url.substr(url.rfind('/') + 1);  // "<context ID>.<element ID>"
    std::string cut = url.substr(0, url.find("/cgi-bin/")) + "@" + last.substr(last.find('.') + 1);
    html.replace(start, end - start, cut);
    at = start + cut.size();
  }
  return html;
}

class VLCinemoraTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;

  static vltest::FormPage page(const std::string& bindings) {
    std::string declarations = "M: VLCinemora { " + bindings + " };\n";
    vltest::FormPage made("<velorid name=M/>", declarations.c_str(),
                          {{"hostile", "a\"'<>&"}, {"palindrome", "palindrome"}, {"clicked", "went"}});
    made.page->_resources = KSMutableDictionary::class_()->alloc()->init();
    made.page->_resources->setObject_forKey(S("/res/tour.mov"), S("tour.mov"));
    made.set("spots", vltest::arrayOf({S("1"), S("2"), S("3")}));
    made.set("one", KSNumber::class_()->numberWithInt(1));
    made.set("two", KSNumber::class_()->numberWithInt(2));
    made.set("other", vltest::arrayOf({S("not a string")}));
    return made;
  }

  // What the page renders for a GET carrying these headers.
  static std::string renderWith(vltest::FormPage& made,
                                std::initializer_list<std::pair<const char*, const char*>> headers) {
    VLContext* context = VLContext::class_()->contextWithRequest(vltest::request(kPageURL, headers));
    ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(made.page));
    made.page->_setIsPage(YES);
    context->_setPageComponent(reinterpret_cast<VLComponent*>(made.page));
    context->appendElementIDComponent(S("0"));
    std::string html = vltest::rendered(made.root, nullptr, context);
    // The action URLs made a session, which lets go of the context again.
    if (VLSession* session = context->_session()) session->_sleepInContext(nil);
    return html;
  }
};

TEST_F(VLCinemoraTest, WritesTheEmbedTagItsBindingsGive) {
  struct Case {
    const char* bindings;
    const char* html;
  } cases[] = {
      {"src = \"tour.mov\";", "<EMBED SRC=\"/res/tour.mov\">"},
      {"src = \"other.mov\";", "<EMBED SRC=\"/base/other.mov\">"},
      {"src = \"http://media.example/m.mov\";", "<EMBED SRC=\"http://media.example/m.mov\">"},
      {"src = hostile;", "<EMBED SRC=\"/base/a&quot;&#39;&lt;&gt;&amp;\">"},
      // LOOP: palindrome in any case, 1 is TRUE, anything else FALSE.
      {"src = \"/m\"; loop = palindrome;", "<EMBED SRC=\"/m\" LOOP=\"PALINDROME\">"},
      {"src = \"/m\"; loop = \"PaLiNdRoMe\";", "<EMBED SRC=\"/m\" LOOP=\"PALINDROME\">"},
      {"src = \"/m\"; loop = 1;", "<EMBED SRC=\"/m\" LOOP=\"TRUE\">"},
      {"src = \"/m\"; loop = \"YES\";", "<EMBED SRC=\"/m\" LOOP=\"FALSE\">"},
      {"src = \"/m\"; loop = unbound;", "<EMBED SRC=\"/m\" LOOP=\"FALSE\">"},
      // A boolean is true only for intValue 1: YES and 2 are false.
      {"src = \"/m\"; cache = one;", "<EMBED SRC=\"/m\" CACHE=\"TRUE\">"},
      {"src = \"/m\"; cache = two;", "<EMBED SRC=\"/m\" CACHE=\"FALSE\">"},
      {"src = \"/m\"; cache = \"YES\";", "<EMBED SRC=\"/m\" CACHE=\"FALSE\">"},
      {"src = \"/m\"; cache = \"true\";", "<EMBED SRC=\"/m\" CACHE=\"FALSE\">"},
      {"src = \"/m\"; cache = other;", "<EMBED SRC=\"/m\" CACHE=\"FALSE\">"},
      {"src = \"/m\"; autoplay = \"1\"; controller = 0; playEveryFrame = 1;",
       "<EMBED SRC=\"/m\" AUTOPLAY=\"TRUE\" CONTROLLER=\"FALSE\" PLAYEVERYFRAME=\"TRUE\">"},
      // SCALE: the two names in any case, else the value itself.
      {"src = \"/m\"; scale = \"tofit\";", "<EMBED SRC=\"/m\" SCALE=\"TOFIT\">"},
      {"src = \"/m\"; scale = \"Aspect\";", "<EMBED SRC=\"/m\" SCALE=\"ASPECT\">"},
      {"src = \"/m\"; scale = 2;", "<EMBED SRC=\"/m\" SCALE=\"2\">"},
      {"src = \"/m\"; scale = hostile;", "<EMBED SRC=\"/m\" SCALE=\"a&quot;&#39;&lt;&gt;&amp;\">"},
      // HIDDEN is bare, and only when true.
      {"src = \"/m\"; hidden = 1; width = 320; height = 240;", "<EMBED SRC=\"/m\" WIDTH=\"320\" HEIGHT=\"240\" HIDDEN>"},
      {"src = \"/m\"; hidden = 0;", "<EMBED SRC=\"/m\">"},
      // The values written as they are go escaped, the extra bindings'
      // too; bgcolor is accepted and not written.
      {"src = \"/m\"; width = hostile; height = hostile; volume = hostile; target = hostile; pan = hostile; "
       "tilt = hostile; fov = hostile; node = hostile;",
       "<EMBED SRC=\"/m\" WIDTH=\"a&quot;&#39;&lt;&gt;&amp;\" HEIGHT=\"a&quot;&#39;&lt;&gt;&amp;\" "
       "VOLUME=\"a&quot;&#39;&lt;&gt;&amp;\" TARGET=\"a&quot;&#39;&lt;&gt;&amp;\" PAN=\"a&quot;&#39;&lt;&gt;&amp;\" "
       "TILT=\"a&quot;&#39;&lt;&gt;&amp;\" FOV=\"a&quot;&#39;&lt;&gt;&amp;\" NODE=\"a&quot;&#39;&lt;&gt;&amp;\">"},
      {"src = \"/m\"; correction = \"partial\";", "<EMBED SRC=\"/m\" CORRECTION=\"PARTIAL\">"},
      {"src = \"/m\"; correction = hostile;", "<EMBED SRC=\"/m\" CORRECTION=\"A&quot;&#39;&lt;&gt;&amp;\">"},
      {"src = \"/m\"; autostart = 1; bgcolor = \"red\";", "<EMBED SRC=\"/m\" AUTOSTART=\"1\">"},
      {"src = \"/m\"; title = hostile;", "<EMBED SRC=\"/m\" TITLE=\"a&quot;&#39;&lt;&gt;&amp;\">"},
      // Three hotspots are .1 to .3, the link .4 and the plug-in page .5.
      {"src = \"/m\"; hotspotList = spots; pageName = \"Next\"; pluginsPageName = \"Get\";",
       "<EMBED SRC=\"/m\" HOTSPOT1=\"@0.0.1\" HOTSPOT2=\"@0.0.2\" HOTSPOT3=\"@0.0.3\" HREF=\"@0.0.4\" "
       "PLUGINSPAGE=\"@0.0.5\">"},
      {"src = \"/m\"; href = other; pluginsPage = other;", "<EMBED SRC=\"/m\" HREF=\"@0.0.1\" PLUGINSPAGE=\"@0.0.2\">"},
      {"src = \"/m\"; pluginsPage = hostile;", "<EMBED SRC=\"/m\" PLUGINSPAGE=\"a&quot;&#39;&lt;&gt;&amp;\">"},
      {"src = \"/m\"; hotspotList = unbound;", "<EMBED SRC=\"/m\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bindings);
    EXPECT_EQ(cutToElementIDs(page(c.bindings).render()), c.html);
  }
}

TEST_F(VLCinemoraTest, MakesItsURLsAbsoluteOnlyThroughTheWebServer) {
  const char* bindings = "src = \"/m\"; hotspotList = spots; prefixHost = 1;";
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> headers;
    const char* html;
  } cases[] = {
      {{{"x-velora-adaptor-version", "4"}, {"x-velora-server-name", "h.example"}, {"x-velora-server-port", "8080"}},
       "<EMBED SRC=\"http://h.example:8080/m\" HOTSPOT1=\"http://h.example:8080@0.0.1\" "
       "HOTSPOT2=\"http://h.example:8080@0.0.2\" HOTSPOT3=\"http://h.example:8080@0.0.3\">"},
      {{{"x-velora-adaptor-version", "4"}, {"x-velora-server-name", "h.example"}, {"x-velora-server-port", "80"}},
       "<EMBED SRC=\"http://h.example/m\" HOTSPOT1=\"http://h.example@0.0.1\" HOTSPOT2=\"http://h.example@0.0.2\" "
       "HOTSPOT3=\"http://h.example@0.0.3\">"},
      {{{"x-velora-adaptor-version", "4"}, {"x-velora-server-name", "h.example"}},
       "<EMBED SRC=\"http://h.example/m\" HOTSPOT1=\"http://h.example@0.0.1\" HOTSPOT2=\"http://h.example@0.0.2\" "
       "HOTSPOT3=\"http://h.example@0.0.3\">"},
      // A host name with a quote cannot leave the attribute.
      {{{"x-velora-adaptor-version", "4"}, {"x-velora-server-name", "h\"><x"}},
       "<EMBED SRC=\"http://h&quot;&gt;&lt;x/m\" HOTSPOT1=\"http://h&quot;&gt;&lt;x@0.0.1\" "
       "HOTSPOT2=\"http://h&quot;&gt;&lt;x@0.0.2\" HOTSPOT3=\"http://h&quot;&gt;&lt;x@0.0.3\">"},
      // Not through the web server, the headers are the client's own: the
      // URLs stay relative.
      {{{"x-velora-server-name", "evil.example"}, {"x-velora-server-port", "8080"}},
       "<EMBED SRC=\"/m\" HOTSPOT1=\"@0.0.1\" HOTSPOT2=\"@0.0.2\" HOTSPOT3=\"@0.0.3\">"},
      {{{"x-velora-adaptor-version", "4"}},
       "<EMBED SRC=\"/m\" HOTSPOT1=\"@0.0.1\" HOTSPOT2=\"@0.0.2\" HOTSPOT3=\"@0.0.3\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    vltest::FormPage made = page(bindings);
    EXPECT_EQ(cutToElementIDs(renderWith(made, c.headers)), c.html);
  }
  // Without prefixHost the server's headers change nothing.
  vltest::FormPage plain = page("src = \"/m\";");
  EXPECT_EQ(renderWith(plain, {{"x-velora-adaptor-version", "4"}, {"x-velora-server-name", "h.example"}}),
            "<EMBED SRC=\"/m\">");
}

TEST_F(VLCinemoraTest, AClickOnAHotspotSelectsItAndRunsTheAction) {
  struct Case {
    const char* bindings;
    const char* sender;
    const char* answer;
    const char* selection;
  } cases[] = {
      {"src = \"/m\"; hotspotList = spots; selection = spot; action = clicked;", "0.0.2", "went", "2"},
      {"src = \"/m\"; hotspotList = spots; selection = spot;", "0.0.3", "nil", "3"},
      {"src = \"/m\"; hotspotList = spots; selection = spot; action = clicked; href = other;", "0.0.4",
       "(\"not a string\")", "(nil)"},
      {"src = \"/m\"; hotspotList = spots; selection = spot; pluginsPage = hostile;", "0.0.5", "a\"'<>&", "(nil)"},
      {"src = \"/m\"; hotspotList = spots; selection = spot; action = clicked;", "0.0.6", "nil", "(nil)"},
      {"src = \"/m\"; hotspotList = spots; selection = spot; action = clicked;", "0.0", "nil", "(nil)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bindings) + " " + c.sender);
    vltest::FormPage made = page(c.bindings);
    EXPECT_EQ(made.submit(c.sender, ""), c.answer);
    EXPECT_EQ(made.value("spot"), c.selection);
  }
}

TEST_F(VLCinemoraTest, RefusesDeclarationsThatNameTwoOrNoSources) {
  struct Case {
    const char* bindings;
    const char* reason;
  } cases[] = {
      {"width = 1;", "VLCinemora: VLCinemora : src or filename attribute not defined"},
      {"src = \"/m\"; filename = \"m.mov\";", "VLCinemora: VLCinemora : src or filename defined at the same time"},
      {"src = \"/m\"; href = \"a\"; pageName = \"B\";",
       "VLCinemora: VLCinemora : href and pageName could not be defined at the same time"},
      {"src = \"/m\"; pluginsPage = \"a\"; pluginsPageName = \"B\";",
       "VLCinemora: VLCinemora : pluginsPage and pluginsPageName specified at the same time, choose one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bindings);
    std::string reason = vltest::raisedReason([&] { page(c.bindings); });
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  // A hotspot names an attribute, where escaping cannot help.
  for (const char* spot : {"1\" onload=\"x", "a b", ""}) {
    vltest::FormPage made = page("src = \"/m\"; hotspotList = spots;");
    made.set("spots", vltest::arrayOf({S("1"), S(spot)}));
    EXPECT_EQ(vltest::raisedReason([&] { made.render(); }),
              std::string("VLCinemora: a hotspot must be letters, digits, '-' and '_': ") + spot);
  }
}

}  // namespace
