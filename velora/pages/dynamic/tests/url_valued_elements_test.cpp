// Images, frames, embedded objects, bodies and resource URLs: the URL
// each of the six cases writes (escaped), the data records they cache and
// the resource request handler serves, the action a component-action URL
// runs, and the binding combinations they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "velora/pages/dynamic/VLURLValuedElements.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResourceRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLURLValuedElementData.h"
#include "velora/server/tests/resources_test_support.h"
#include "velora/server/tests/response_body_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// A page whose components' framework is its value "framework".
struct VLURLTestPage : VLFormTestPage {
  KS_CLASS_FACE(VLURLTestPage)
};

namespace {

using vltest::S;
using vltest::text;

KSString* pageFramework(VLURLTestPage* self, SEL) {
  return ks::as<KSString>(self->_values->objectForKey(ks::str<"framework">()));
}

}  // namespace

KS_CLASS_DEFINITION(VLURLTestPage, VLFormTestPage);
KS_REGISTER_CLASS(VLURLTestPage, {ks::method<pageFramework>("frameworkName")}, {});

namespace {

using vltest::body;

// The value of the attribute name in the first tag of html that has it.
std::string attributeOrNone(const std::string& html, const std::string& name) {
  std::string key = " " + name + "=\"";
  size_t at = html.find(key);
  if (at == std::string::npos) return "(none)";
  at += key.size();
  return html.substr(at, html.find('"', at) - at);
}

// The request that the page's prefix answers for the URL's query: "vldata=...".
std::string query(const std::string& url) { return url.substr(url.find('?') + 1); }

vltest::FormPage page(const std::string& html, const std::string& declarations) {
  vltest::FormPage form(html.c_str(), declarations.c_str(), {}, VLURLTestPage::class_());
  form.page->_resources = KSMutableDictionary::class_()->alloc()->init();
  form.page->_resources->setObject_forKey(S("/res/known.gif"), S("known.gif"));
  form.set("bytes", KSData::class_()->dataWithBytes_length("GIF89a", 6));
  return form;
}

// Over the resource fixtures, whose sessions cannot be made (their
// settings name a key VLSession lacks): no component actions here.
class VLURLValuedElementTest : public ::testing::Test {
 protected:
  vltest::ResourceWorld world;
  VLResourceManager* rm = world.manager();

  void SetUp() override { world.addFixtureFrameworks(); }
  void TearDown() override { rm->flushDataCache(); }

  // What the resource request handler answers for a data URL.
  VLResponse* fetch(const std::string& url) {
    auto* handler =
        ks::as<VLResourceRequestHandler>(ks::as<VLApplication>(VLApp)->requestHandlerForKey(S("wr")));
    return handler->handleRequest(vltest::resourceRequest("/Velora/Shop.vla/wr?" + query(url), false));
  }

  std::string dataQuery(const char* relative) const {
    return "vldata=" + text(world.fixtures.path(relative)->_asCGIEncodedString());
  }
};

TEST_F(VLURLValuedElementTest, EachSourceWritesItsURLEscapedInTheElementsAttribute) {
  struct Case {
    const char* declaration;
    const char* expected;  // the tag, with <data:relative> for a data URL of a fixture file
  } cases[] = {
      // A resource file of the application ("app" in any case)...
      {"VLImage { filename = \"banner.gif\"; framework = \"APP\"; alt = \"A\"; }",
       "<IMG alt=A src=\"<data:Shop.vla/WebServerResources/banner.gif>\">"},
      // ...of a framework named, or of the component's own framework.
      {"VLImage { filename = \"banner.gif\"; framework = \"Tools\"; }",
       "<IMG src=\"<data:Tools.framework/WebServerResources/banner.gif>\">"},
      {"VLImage { filename = \"banner.gif\"; }", "<IMG src=\"<data:Extras.framework/WebServerResources/banner.gif>\">"},
      // A URL: a resource of the component, else below its base URL; an
      // absolute one or a fragment unchanged; always escaped.
      {"VLImage { src = \"known.gif\"; }", "<IMG src=\"/res/known.gif\">"},
      {"VLImage { src = \"pic.gif\"; }", "<IMG src=\"/base/pic.gif\">"},
      {"VLImage { src = \"http://example.com/a.gif?x=1&y=2\"; }", "<IMG src=\"http://example.com/a.gif?x=1&amp;y=2\">"},
      {"VLFrame { src = quoted; }", "<FRAME src=\"/x&quot; onload=&quot;alert(1)\">"},
      {"VLEmbeddedObject { src = \"#part\"; }", "<EMBED src=\"#part\">"},
      {"VLImage { src = missing; width = 10; }", "<IMG width=10>"},
      // Bytes held in memory, or the marker when there are none.
      {"VLImage { data = nothing; mimeType = \"image/gif\"; }", "<IMG src=\"/ERROR/NOT_FOUND/DYNAMIC_DATA\">"},
      {"VLImage { data = bytes; mimeType = nothing; key = \"k\"; }", "<IMG src=\"/ERROR/NOT_FOUND/DYNAMIC_DATA\">"},
      // A body writes its background and its content.
      {"VLBody { filename = \"Shop.css\"; framework = \"app\"; }",
       "<BODY background=\"<data:Shop.vla/WebServerResources/Shop.css>\">text</BODY>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    vltest::FormPage form = page("<velorid name=E>text</velorid>", std::string("E: ") + c.declaration + ";");
    form.set("framework", S("Extras"));
    form.set("quoted", S("/x\" onload=\"alert(1)"));
    std::string html = form.render();
    std::string expected = c.expected;
    size_t mark = expected.find("<data:");
    if (mark != std::string::npos) {
      size_t end = expected.find('>', mark);
      std::string relative = expected.substr(mark + 6, end - mark - 6);
      expected = expected.substr(0, mark) + "/cgi-bin/Velora.exe/Shop.vla/wr?" + dataQuery(relative.c_str()) +
                 expected.substr(end + 1);
    }
    EXPECT_EQ(html, expected);
  }
}

TEST_F(VLURLValuedElementTest, DataWithAKeyIsCachedOnceAndDataWithoutOneIsServedOnce) {
  vltest::FormPage form = page("<velorid name=K/><velorid name=T/>",
                               "K: VLImage { data = bytes; mimeType = \"image/gif\"; key = key; };\n"
                               "T: VLImage { data = bytes; mimeType = \"image/gif\"; };");
  form.set("key", S("chart \"1\"&2"));
  std::string first = form.render();
  std::string keyed = attributeOrNone(first, "src"), temporary = attributeOrNone(first.substr(first.find("><") + 1), "src");
  EXPECT_EQ(query(keyed), "vldata=" + text(S("chart \"1\"&2")->_asCGIEncodedString()));
  // The keyed record is reused without the data; the temporary one is new.
  form.set("bytes", nil);
  std::string second = form.render();
  EXPECT_EQ(attributeOrNone(second, "src"), keyed);
  EXPECT_EQ(attributeOrNone(second.substr(second.find("><") + 1), "src"), "/ERROR/NOT_FOUND/DYNAMIC_DATA");
  form.set("bytes", KSData::class_()->dataWithBytes_length("PNG", 3));
  std::string third = form.render();
  std::string another = attributeOrNone(third.substr(third.find("><") + 1), "src");
  EXPECT_NE(another, temporary);
  struct Fetch {
    std::string url;
    const char* body;
    const char* type;
  } fetches[] = {
      {keyed, "GIF89a", "image/gif"}, {keyed, "GIF89a", "image/gif"},  // kept
      {temporary, "GIF89a", "image/gif"}, {temporary, "", nullptr},     // served once
      {another, "PNG", "image/gif"},
  };
  for (const Fetch& f : fetches) {
    VLResponse* response = fetch(f.url);
    EXPECT_EQ(body(response), f.body) << f.url;
    EXPECT_EQ(text(response->headerForKey(S("content-type"))), f.type ? f.type : "(nil)") << f.url;
  }
  // A keyed record the cache let go is made again from the bindings.
  rm->_removeDataForKey(S("chart \"1\"&2"));
  EXPECT_EQ(attributeOrNone(form.render(), "src"), keyed);
  EXPECT_EQ(body(fetch(keyed)), "PNG");
}

// Component actions need sessions: an application without the fixtures.
class VLURLValuedElementActionTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
};

TEST_F(VLURLValuedElementActionTest, AnActionOrPageURLRunsItWhenTheBrowserAsksForIt) {
  vltest::FormPage form = page("<velorid name=A/><velorid name=B/>",
                               "A: VLImage { value = picture; };\nB: VLImage { value = other; };");
  form.set("picture", S("the picture"));
  form.set("other", S("another picture"));
  std::string html = form.render();
  std::string a = attributeOrNone(html, "src"), b = attributeOrNone(html.substr(html.find("><") + 1), "src");
  // The component action URLs end in the elements' IDs.
  ASSERT_EQ(a.substr(a.rfind('.') + 1), "0") << a;
  ASSERT_EQ(b.substr(b.rfind('.') + 1), "1") << b;
  std::string idA = a.substr(a.rfind('/') + 1), idB = b.substr(b.rfind('/') + 1);
  EXPECT_EQ(form.submit(idA.substr(idA.find('.') + 1), ""), "the picture");
  EXPECT_EQ(form.submit(idB.substr(idB.find('.') + 1), ""), "another picture");
  EXPECT_EQ(form.submit("7", ""), "nil");
  // A resource URL writes the same URL alone.
  vltest::FormPage alone = page("<velorid name=R/>", "R: VLResourceURL { value = picture; };");
  std::string url = alone.render();
  EXPECT_EQ(url.find("/cgi-bin/Velora.exe/Shop.vla/vc/"), 0u) << url;
  EXPECT_EQ(url.substr(url.rfind('.')), ".0") << url;
}

TEST_F(VLURLValuedElementTest, ADirectActionURLCarriesItsQueryValues) {
  vltest::FormPage form = page("<velorid name=D/>",
                               "D: VLImage { actionClass = \"Pics\"; directActionName = \"show\"; "
                               "queryDictionary = query; ?size = \"big & bold\"; ?gone = missing; };");
  KSMutableDictionary* given = KSMutableDictionary::class_()->dictionary();
  given->setObject_forKey(S("1"), S("page"));
  given->setObject_forKey(S("x"), S("gone"));
  form.set("query", given);
  std::string url = attributeOrNone(form.render(), "src");
  EXPECT_EQ(url.find("/cgi-bin/Velora.exe/Shop.vla/wa/Pics/show?"), 0u) << url;
  EXPECT_NE(url.find("size=" + text(S("big & bold")->_asCGIEncodedString())), std::string::npos) << url;
  EXPECT_NE(url.find("page=1"), std::string::npos) << url;
  EXPECT_EQ(url.find("gone"), std::string::npos) << url;      // a nil "?key" value removes the key
  EXPECT_NE(url.find("&amp;"), std::string::npos) << url;     // the pairs' "&" escaped
}

TEST_F(VLURLValuedElementTest, AResourceURLWritesOnlyTheURL) {
  struct Case {
    const char* declaration;
    std::string expected;
  } cases[] = {
      {"VLResourceURL { filename = \"banner.gif\"; framework = \"app\"; }",
       "<a href=\"/cgi-bin/Velora.exe/Shop.vla/wr?" + dataQuery("Shop.vla/WebServerResources/banner.gif") + "\">"},
      {"VLResourceURL { data = nothing; mimeType = \"text/plain\"; }", "<a href=\"/ERROR/NOT_FOUND/DYNAMIC_DATA\">"},
      // No case for a plain URL or a direct action.
      {"VLResourceURL { src = \"pic.gif\"; }", "<a href=\"\">"},
      {"VLResourceURL { directActionName = \"show\"; }", "<a href=\"\">"},
  };
  for (const Case& c : cases) {
    vltest::FormPage form = page("<a href=\"<velorid name=R/>\">", std::string("R: ") + c.declaration + ";");
    EXPECT_EQ(form.render(), c.expected) << c.declaration;
  }
}

TEST_F(VLURLValuedElementTest, AnImpossibleCombinationFailsWhenTheTemplateIsRead) {
  struct Case {
    std::vector<vltest::Binding> bindings;
    const char* reason;
  } cases[] = {
      {{{"filename", "=a.gif"}, {"src", "=b.gif"}}, "VLImage can't have filename and src, pageName, data or value."},
      {{{"filename", "=a.gif"}, {"data", "d"}}, "VLImage can't have filename and src, pageName, data or value."},
      {{{"filename", "=a.gif"}, {"pagename", "=P"}}, "VLImage can't have filename and src, pageName, data or value."},
      {{{"data", "d"}, {"value", "v"}, {"mimeType", "=t"}}, "VLImage can't have data and src, pageName, or value."},
      {{{"data", "d"}}, "VLImage missing type when data is specified."},
      {{{"pageName", "=P"}, {"src", "=s"}},
       "VLImage missing directActionName and/or actionClassName, filename, or pageName and src, or pageName and "
       "value, or src and value specified."},
      {{{"src", "=s"}, {"value", "v"}},
       "VLImage missing directActionName and/or actionClassName, filename, or pageName and src, or pageName and "
       "value, or src and value specified."},
      {{{"alt", "=x"}},
       "VLImage missing directActionName and/or actionClassName, filename, or pageName and src, or pageName and "
       "value, or src and value specified."},
      {{{"actionClass", "=Pics"}}, ""},
      {{{"data", "d"}, {"mimeType", "=t"}, {"key", "k"}}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vltest::buildFailure(VLImage::class_(), c.bindings),
              *c.reason ? std::string("VLHTMLURLValuedElement: ") + c.reason : "");
  EXPECT_EQ(vltest::buildFailure(VLHTMLURLValuedElement::class_(), {{"src", "=s"}}),
            "VLHTMLURLValuedElement: VLHTMLURLValuedElement must implement urlAttributeName.");
  // Read from a template, the declaration fails at once.
  std::string reason = vltest::raisedReason(
      [] { vltest::FormPage("<velorid name=E/>", "E: VLImage { filename = \"a.gif\"; src = \"b.gif\"; };"); });
  EXPECT_NE(reason.find("VLHTMLURLValuedElement: VLImage can't have filename and src, pageName, data or value."),
            std::string::npos)
      << reason;
}

}  // namespace
