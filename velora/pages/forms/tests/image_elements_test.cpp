// The active image and the image button: the declarations they refuse,
// the tags they write inside a form, outside one and disabled with each
// image source, and what a click runs: the region of the map it hit, the
// element's own action, a redirection, or the page again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLRedirectionElement.h"
#include "velora/pages/forms/VLActiveImage.h"
#include "velora/pages/forms/VLImageButton.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/tests/velora_test_support.h"

// Finds its resources in one directory of map files: "nav.map" holds
// "rect home 0,0 10,10", "circle help 20,20 20,25" and "rect later 0,0 40,40".
struct VLImageTestPage : VLFormTestPage {
  KS_CLASS_FACE(VLImageTestPage)
};

namespace {

using vltest::S;
using vltest::text;

const std::string& mapDirectory() {
  static std::string directory = [] {
    char pattern[] = "/tmp/velora-image-maps-XXXXXX";
    std::string made = mkdtemp(pattern);
    std::ofstream(made + "/nav.map") << "rect home 0,0 10,10\ncircle help 20,20 20,25\nrect later 0,0 40,40\n";
    return made;
  }();
  return directory;
}

KSString* pathFor(VLImageTestPage*, SEL, KSString* name, KSString*) {
  if (!name || !name->isEqualToString(S("nav.map"))) return nil;
  return S((mapDirectory() + "/nav.map").c_str());
}

}  // namespace

KS_CLASS_DEFINITION(VLImageTestPage, VLFormTestPage);
KS_REGISTER_CLASS(VLImageTestPage, {ks::method<pathFor>("pathForResourceNamed:ofType:")}, {});

namespace {

using vltest::kPageURL;

// What the action phase answers: "nil", "page", "redirect <url>" or the result's text.
std::string answered(id result, vltest::FormPage& page) {
  if (!result) return "nil";
  if (result == reinterpret_cast<id>(page.page)) return "page";
  if (ks::rootFace(result)->isKindOfClass(VLRedirectionElement::class_()))
    return "redirect " + text(ks::as<VLRedirectionElement>(result)->url());
  return text(ks::rootFace(result)->description());
}

// The browser following the element's link with query ("?12,7"), the
// request naming sender.
std::string follow(vltest::FormPage& page, const std::string& sender, const std::string& query) {
  VLRequest* get = vltest::request(kPageURL + query);
  VLContext* context = VLContext::class_()->contextWithRequest(get);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page.page));
  page.page->_setIsPage(YES);
  context->_setPageComponent(reinterpret_cast<VLComponent*>(page.page));
  context->appendElementIDComponent(S("0"));
  context->_setSenderID(S(sender.c_str()));
  page.root->takeValuesFromRequest_inContext(get, context);
  return answered(page.root->invokeActionForRequest_inContext(get, context), page);
}

vltest::FormPage imagePage(const std::string& html, const std::string& declarations,
                           const std::vector<vltest::Binding>& values = {}) {
  return vltest::FormPage(html.c_str(), declarations.c_str(), values, VLImageTestPage::class_());
}

vltest::FormPage inForm(const std::string& element, const std::vector<vltest::Binding>& values = {}) {
  return imagePage("<velorid name=F><velorid name=I/></velorid>", "F: VLForm {};\nI: " + element + "\n", values);
}

vltest::FormPage alone(const std::string& element, const std::vector<vltest::Binding>& values = {}) {
  return imagePage("<velorid name=I/>", "I: " + element + "\n", values);
}

class VLImageElementsTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
};

// ---- Building.

TEST_F(VLImageElementsTest, DeclarationsThatCannotWorkFailWhenBuilt) {
  constexpr const char* kActiveSources =
      "VLActiveImage: VLActiveImage:  'filename' missing, or 'action' or 'href' both present or both missing, or "
      "'value' or 'src' both present or missing, or 'action' or 'value' are constants.";
  constexpr const char* kActiveXY = "VLActiveImage: Missing 'x' or 'y' or 'x','y' are constants.";
  constexpr const char* kButtonSources =
      "VLImageButton: VLImageButton:  'filename' or 'value' missing, or 'action' or 'value' are constants.";
  constexpr const char* kButtonXY = "VLImageButton: Missing 'x' or 'y' or 'x','y' are constants.";
  constexpr const char* kEither =
      "VLImageButton: Either 'action' and 'directActionName' both exist, or 'action' and 'actionClass' both exist ";
  struct Case {
    Class cls;
    std::vector<vltest::Binding> bindings;
    const char* reason;  // "" when built; a prefix ending in "*"
  } cases[] = {
      {VLActiveImage::class_(), {{"filename", "=a.gif"}, {"action", "go"}}, ""},
      // With a filename, action and href are not looked at.
      {VLActiveImage::class_(), {{"filename", "=a.gif"}, {"action", "go"}, {"href", "=/x"}}, ""},
      {VLActiveImage::class_(), {{"filename", "=a.gif"}, {"src", "=/a.gif"}},
       "VLActiveImage: VLActiveImage: 'src' and 'filename' or 'data' are present together."},
      {VLActiveImage::class_(), {{"filename", "=a.gif"}, {"data", "bytes"}},
       "VLActiveImage: VLActiveImage: 'src' and 'filename' or 'data' are present together."},
      {VLActiveImage::class_(), {{"data", "bytes"}, {"value", "image"}, {"mimeType", "=image/gif"}},
       "VLActiveImage: <VLActiveImage*"},
      {VLActiveImage::class_(), {{"data", "bytes"}, {"action", "go"}}, "VLActiveImage: <VLActiveImage*"},
      {VLActiveImage::class_(), {{"data", "bytes"}, {"mimeType", "=image/gif"}, {"action", "go"}}, ""},
      {VLActiveImage::class_(), {{"src", "=/a.gif"}, {"action", "go"}}, ""},
      {VLActiveImage::class_(), {{"src", "=/a.gif"}, {"action", "go"}, {"href", "=/x"}}, kActiveSources},
      {VLActiveImage::class_(), {{"src", "=/a.gif"}}, kActiveSources},
      {VLActiveImage::class_(), {{"action", "go"}}, kActiveSources},
      {VLActiveImage::class_(), {{"src", "=/a.gif"}, {"value", "image"}, {"action", "go"}}, kActiveSources},
      {VLActiveImage::class_(), {{"src", "=/a.gif"}, {"action", "=go"}}, kActiveSources},
      {VLActiveImage::class_(), {{"value", "=image"}, {"href", "=/x"}}, kActiveSources},
      {VLActiveImage::class_(), {{"src", "=/a.gif"}, {"action", "go"}, {"x", "px"}}, kActiveXY},
      {VLActiveImage::class_(), {{"src", "=/a.gif"}, {"action", "go"}, {"x", "px"}, {"y", "=3"}}, kActiveXY},
      {VLActiveImage::class_(), {{"src", "=/a.gif"}, {"action", "go"}, {"x", "px"}, {"y", "py"}}, ""},
      {VLImageButton::class_(), {{"action", "=go"}, {"src", "=/a.gif"}}, "VLImageButton: 'action' is a constant."},
      {VLImageButton::class_(), {{"action", "go"}, {"directActionName", "=buy"}, {"src", "=/a.gif"}}, kEither},
      {VLImageButton::class_(), {{"action", "go"}, {"actionClass", "=Shop"}, {"src", "=/a.gif"}}, kEither},
      {VLImageButton::class_(), {{"filename", "=a.gif"}, {"src", "=/a.gif"}},
       "VLImageButton: VLImageButton: 'filename' and 'src' or 'data' are present together."},
      {VLImageButton::class_(), {{"data", "bytes"}, {"src", "=/a.gif"}},
       "VLImageButton: VLImageButton: 'filename' and 'src' or 'data' are present together."},
      {VLImageButton::class_(), {{"data", "bytes"}, {"value", "image"}, {"mimeType", "=image/gif"}},
       "VLImageButton: Can't have data and src, filename, framework, or value."},
      {VLImageButton::class_(), {{"data", "bytes"}}, "VLImageButton: Missing type when data is specified."},
      {VLImageButton::class_(), {{"action", "go"}}, kButtonSources},
      {VLImageButton::class_(), {{"value", "=image"}}, kButtonSources},
      {VLImageButton::class_(), {{"value", "image"}}, ""},
      {VLImageButton::class_(), {{"src", "=/a.gif"}, {"y", "py"}}, kButtonXY},
      {VLImageButton::class_(), {{"actionClass", "=Shop"}, {"directActionName", "=buy"}, {"src", "=/a.gif"}}, ""},
  };
  for (const Case& c : cases) {
    std::string reason = vltest::buildFailure(c.cls, c.bindings);
    std::string expected = c.reason;
    if (!expected.empty() && expected.back() == '*')
      EXPECT_EQ(reason.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << reason;
    else
      EXPECT_EQ(reason, expected);
  }
  // The data messages name the element.
  std::string data = vltest::buildFailure(VLActiveImage::class_(), {{"data", "bytes"}, {"action", "go"}});
  EXPECT_NE(data.find(" missing type when data is specified."), std::string::npos) << data;
  data = vltest::buildFailure(VLActiveImage::class_(), {{"data", "bytes"}, {"src", "=/a.gif"}, {"mimeType", "=t"}});
  EXPECT_NE(data.find(" can't have data and src, pageName, or value."), std::string::npos) << data;
}

TEST_F(VLImageElementsTest, TypeAndIsmapBindingsAreDroppedWithALogLine) {
  vltest::LogCapture log;
  vltest::FormPage page = alone("VLActiveImage { src = \"/a.gif\"; action = go; type = \"x\"; ismap = YES; };");
  vltest::FormPage button = inForm("VLImageButton { src = \"/a.gif\"; type = \"x\"; ismap = YES; };");
  std::string html = page.render() + button.render();
  EXPECT_EQ(html.find("type=\"x\""), std::string::npos) << html;
  EXPECT_NE(html.find("<INPUT ismap=1 type=image"), std::string::npos) << html;  // the button writes it as any attribute
  std::vector<std::string> expected = {"VLActiveImage: 'type' attribute in declaration file ignored",
                                       "VLActiveImage: 'ismap' attribute in declaration file ignored",
                                       "VLImageButton: 'type' attribute in declaration file ignored"};
  for (const std::string& line : expected) {
    bool found = false;
    for (const std::string& got : log.captured) found = found || got.find(line) != std::string::npos;
    EXPECT_TRUE(found) << line;
  }
}

// ---- Rendering.

TEST_F(VLImageElementsTest, TheActiveImageWritesAnInputInAFormALinkOutsideAndAPlainImageDisabled) {
  struct Case {
    bool form;
    const char* element;
    const char* written;  // "<ACTION>" stands for the page's component action URL up to the element ID
  } cases[] = {
      {true, "VLActiveImage { src = \"/a.gif\"; action = go; name = \"img\"; border = 0; };",
       "<INPUT border=0 type=image name=\"img\" src=\"/a.gif\">"},
      {true, "VLActiveImage { src = \"/a.gif\"; action = go; };", "<INPUT type=image name=\"0.0.0\" src=\"/a.gif\">"},
      {false, "VLActiveImage { src = \"/a.gif\"; action = go; };",
       "<A href=\"<ACTION>.0.0\"><IMG ismap src=\"/a.gif\"></A>"},
      // The target is quoted and escaped, as every bound value is.
      {false, "VLActiveImage { src = \"/a.gif\"; action = go; target = frame; };",
       "<A href=\"<ACTION>.0.0\" target=\"a&quot;b\"><IMG ismap src=\"/a.gif\"></A>"},
      {false, "VLActiveImage { src = \"/a.gif\"; action = go; target = missing; };",
       "<A href=\"<ACTION>.0.0\"><IMG ismap src=\"/a.gif\"></A>"},
      {false, "VLActiveImage { src = \"/a.gif\"; action = go; disabled = YES; };", "<IMG src=\"/a.gif\">"},
      {true, "VLActiveImage { src = \"/a.gif\"; action = go; disabled = YES; };", "<IMG src=\"/a.gif\">"},
      {false, "VLActiveImage { src = quoted; action = go; };", "<IMG ismap src=\"/a&quot;.gif\">"},
      {false, "VLActiveImage { value = image; href = \"/x\"; };",
       "<A href=\"<ACTION>.0.0\"><IMG ismap src=\"<ACTION>.0.0.0\"></A>"},
      // A resource the manager cannot find: its answer names the framework
      // asked, none for "app" in any case.
      {false, "VLActiveImage { filename = \"logo.gif\"; framework = \"APP\"; action = go; };",
       "<IMG ismap src=\"/cgi-bin/Velora.exe/Shop.vla/wr?vldata=ERROR_NOT_FOUND_framework_*nil*_filename_logo.gif\">"},
      {false, "VLActiveImage { filename = \"logo.gif\"; framework = \"Tools\"; action = go; };",
       "<IMG ismap src=\"/cgi-bin/Velora.exe/Shop.vla/wr?vldata=ERROR_NOT_FOUND_framework_Tools_filename_logo.gif\">"},
      {false, "VLActiveImage { data = missing; mimeType = \"image/gif\"; action = go; };",
       "<IMG ismap src=\"/ERROR/NOT_FOUND/DYNAMIC_DATA\">"},
      {false, "VLActiveImage { data = bytes; mimeType = \"image/gif\"; key = \"chart\"; action = go; };",
       "<IMG ismap src=\"/cgi-bin/Velora.exe/Shop.vla/wr?vldata=chart\">"},
  };
  for (const Case& c : cases) {
    vltest::FormPage page = c.form ? inForm(c.element, {{"frame", "a\"b"}, {"quoted", "/a\".gif"}})
                                   : alone(c.element, {{"frame", "a\"b"}, {"quoted", "/a\".gif"}});
    page.set("bytes", KSData::class_()->dataWithBytes_length("GIF89a", 6));
    std::string html = page.render();
    std::string written = c.written;
    // The component action URL of the page's context, up to the element ID.
    size_t href = html.find("href=\"");
    std::string action = href == std::string::npos ? "" : html.substr(href + 6, html.find(".0.0\"", href) - href - 6);
    for (size_t at; (at = written.find("<ACTION>")) != std::string::npos;) written.replace(at, 8, action);
    EXPECT_NE(html.find(written), std::string::npos) << c.element << "\n" << html << "\nwanted " << written;
  }
  vltest::LogCapture log;
  vltest::FormPage none = alone("VLActiveImage { src = missing; action = go; };");
  EXPECT_NE(none.render().find("<IMG ismap></A>"), std::string::npos);
  ASSERT_FALSE(log.captured.empty());
  EXPECT_NE(log.captured.back().find("VLActiveImage: 'src' or 'data' or 'name' attribute evaulated to nil."),
            std::string::npos);
}

TEST_F(VLImageElementsTest, TheImageButtonWritesItsNameSourceAndDirectActionPath) {
  struct Case {
    const char* element;
    const char* written;
  } cases[] = {
      {"VLImageButton { src = \"/images/a.gif\"; name = \"go\"; };",
       "<INPUT type=image name=\"go\" src=\"/images/a.gif\">"},
      {"VLImageButton { src = \"/a.gif\"; name = \"go\"; disabled = YES; };", "<IMG src=\"/a.gif\">"},
      {"VLImageButton { filename = \"logo.gif\"; framework = \"Tools\"; name = \"go\"; };",
       "<INPUT type=image name=\"go\" src=\"/cgi-bin/Velora.exe/Shop.vla/wr?vldata=ERROR_NOT_FOUND_framework_Tools_"
       "filename_logo.gif\">"},
      {"VLImageButton { data = missing; mimeType = \"image/gif\"; name = \"go\"; };",
       "<INPUT type=image name=\"go\" src=\"/ERROR/NOT_FOUND/DYNAMIC_DATA\">"},
      {"VLImageButton { data = bytes; mimeType = \"image/gif\"; key = \"button\"; name = \"go\"; };",
       "<INPUT type=image name=\"go\" src=\"/cgi-bin/Velora.exe/Shop.vla/wr?vldata=button\">"},
      {"VLImageButton { src = \"/a.gif\"; actionClass = \"Shop\"; directActionName = \"buy\"; };",
       "<INPUT type=image name=\"Shop/buy\" src=\"/a.gif\"><input type=hidden name=VLSubmitAction "
       "value=\"Shop/buy\">"},
      {"VLImageButton { src = \"/a.gif\"; actionClass = \"DirectAction\"; directActionName = \"buy\"; };",
       "<INPUT type=image name=\"buy\" src=\"/a.gif\"><input type=hidden name=VLSubmitAction value=\"buy\">"},
      {"VLImageButton { src = \"/a.gif\"; directActionName = \"buy\"; };",
       "<INPUT type=image name=\"buy\" src=\"/a.gif\"><input type=hidden name=VLSubmitAction value=\"buy\">"},
      {"VLImageButton { src = \"/a.gif\"; actionClass = \"Shop\"; };",
       "<INPUT type=image name=\"Shop\" src=\"/a.gif\"><input type=hidden name=VLSubmitAction value=\"Shop\">"},
      // Disabled, the hidden field is still written.
      {"VLImageButton { src = \"/a.gif\"; actionClass = \"Shop\"; disabled = YES; };",
       "<IMG src=\"/a.gif\"><input type=hidden name=VLSubmitAction value=\"Shop\">"},
      // A path from data cannot end the attribute, in the name or the field.
      {"VLImageButton { src = \"/a.gif\"; actionClass = hostile; directActionName = \"x\"; };",
       "<INPUT type=image name=\"a&quot;b/x\" src=\"/a.gif\"><input type=hidden name=VLSubmitAction "
       "value=\"a&quot;b/x\">"},
  };
  for (const Case& c : cases) {
    vltest::FormPage page = inForm(c.element, {{"hostile", "a\"b"}});
    page.set("bytes", KSData::class_()->dataWithBytes_length("GIF89a", 6));
    std::string html = page.render();
    EXPECT_NE(html.find(c.written), std::string::npos) << c.element << "\n" << html;
  }
  vltest::FormPage valued = inForm("VLImageButton { value = image; name = \"go\"; };");
  std::string html = valued.render();
  std::string action = vltest::formIDs(html).empty() ? "" : html.substr(html.find("action=\"") + 8);
  action = action.substr(0, action.find('"'));
  EXPECT_NE(html.find("<INPUT type=image name=\"go\" src=\"" + action + ".0.0\">"), std::string::npos) << html;
  struct Failure {
    const char* element;
    const char* reason;
  } failures[] = {
      {"VLImageButton { src = \"images/a.gif\"; };", "src attribute must be an absolute URL -- found 'images/a.gif'"},
      {"VLImageButton { src = \"/a.gif\"; actionClass = number; };",
       "Value for attribute named \"actionClass\" must be a string.  Received 7"},
  };
  for (const Failure& f : failures) {
    vltest::FormPage page = inForm(f.element);
    page.set("number", KSNumber::class_()->numberWithInt(7));
    EXPECT_EQ(vltest::raisedReason([&] { page.render(); }), f.reason);
  }
}

// ---- Clicks.

TEST_F(VLImageElementsTest, AClickOnTheActiveImageRunsTheRegionItHitElseItsActionElseRedirects) {
  const std::vector<vltest::Binding> values = {{"home", "at home"}, {"help", "helped"}, {"go", "went"},
                                               {"image", "the image"}};
  struct Case {
    const char* element;
    const char* sender;  // outside a form: the link's, with query
    const char* query;
    const char* result;
    const char* x;  // the "px" value after the click
  } cases[] = {
      {"VLActiveImage { src = \"/a.gif\"; imageMapFile = \"nav.map\"; action = go; x = px; y = py; };", "0.0",
       "?5,5", "at home", "5"},
      {"VLActiveImage { src = \"/a.gif\"; imagemapfile = \"nav.map\"; action = go; };", "0.0", "?21,23", "helped",
       "(nil)"},
      // Overlapping regions: the first written wins ("later" holds (5,5) too).
      {"VLActiveImage { src = \"/a.gif\"; imageMapFile = \"nav.map\"; action = go; x = px; y = py; };", "0.0",
       "?12,7", "page", "12"},  // "later" names no value of the page: a nil result answers the page
      {"VLActiveImage { src = \"/a.gif\"; imageMapFile = \"nav.map\"; action = go; };", "0.0", "?100,100", "went",
       "(nil)"},
      {"VLActiveImage { src = \"/a.gif\"; action = go; };", "0.0", "?12,7", "went", "(nil)"},
      // Another element's sender ID, or coordinates that are not two parts, trigger nothing.
      {"VLActiveImage { src = \"/a.gif\"; action = go; };", "0.1", "?12,7", "nil", "(nil)"},
      {"VLActiveImage { src = \"/a.gif\"; action = go; };", "0.0", "?12", "nil", "(nil)"},
      {"VLActiveImage { src = \"/a.gif\"; action = go; };", "0.0", "?1,2,3", "nil", "(nil)"},
      {"VLActiveImage { src = \"/a.gif\"; action = go; };", "0.0", "", "nil", "(nil)"},
      {"VLActiveImage { src = \"/a.gif\"; href = \"/elsewhere\"; };", "0.0", "?12,7", "redirect /elsewhere",
       "(nil)"},
      {"VLActiveImage { value = image; href = \"/elsewhere\"; };", "0.0", "?12,7", "redirect /elsewhere", "(nil)"},
      {"VLActiveImage { src = \"/a.gif\"; action = missing; };", "0.0", "?12,7", "page", "(nil)"},
      {"VLActiveImage { src = \"/a.gif\"; action = go; disabled = YES; };", "0.0", "?12,7", "nil", "(nil)"},
      // The browser asking for the "value" image gets it, disabled or not.
      {"VLActiveImage { value = image; href = \"/elsewhere\"; disabled = YES; };", "0.0.0", "", "the image",
       "(nil)"},
  };
  for (const Case& c : cases) {
    vltest::FormPage page = alone(c.element, values);
    page.render();
    EXPECT_EQ(follow(page, c.sender, c.query), c.result) << c.element << " " << c.sender << c.query;
    EXPECT_EQ(page.value("px"), c.x) << c.element;
  }
}

TEST_F(VLImageElementsTest, AClickInAFormSetsXAndYBeforeTheActionRuns) {
  struct Case {
    const char* element;
    bool submitted;  // else another form's ID is the sender
    const char* body;
    const char* result;
    const char* x;
    const char* y;
  } cases[] = {
      {"VLActiveImage { src = \"/a.gif\"; name = \"img\"; action = go; x = px; y = py; };", true,
       "img.x=12&img.y=7", "went", "12", "7"},
      {"VLActiveImage { src = \"/a.gif\"; name = \"img\"; imageMapFile = \"nav.map\"; action = go; };", true,
       "img.x=3&img.y=4", "at home", "(nil)", "(nil)"},
      {"VLActiveImage { src = \"/a.gif\"; name = \"img\"; action = go; x = px; y = py; };", false,
       "img.x=12&img.y=7", "nil", "(nil)", "(nil)"},
      // Half a click: the image does nothing and the form answers its page.
      {"VLActiveImage { src = \"/a.gif\"; name = \"img\"; action = go; x = px; y = py; };", true, "img.x=12",
       "page", "(nil)", "(nil)"},
      {"VLImageButton { src = \"/a.gif\"; name = \"go\"; action = go; x = px; y = py; };", true, "go.x=3&go.y=4",
       "went", "3", "4"},
      {"VLImageButton { src = \"/a.gif\"; name = \"go\"; imageMapFile = \"nav.map\"; action = go; };", true,
       "go.x=21&go.y=21", "helped", "(nil)", "(nil)"},
      {"VLImageButton { src = \"/a.gif\"; name = \"go\"; imageMapFile = \"nav.map\"; action = go; };", true,
       "go.x=100&go.y=100", "went", "(nil)", "(nil)"},
      // A click always answers a page: without any action, or with a nil result.
      {"VLImageButton { src = \"/a.gif\"; name = \"go\"; x = px; y = py; };", true, "go.x=3&go.y=4", "page", "3",
       "4"},
      {"VLImageButton { src = \"/a.gif\"; name = \"go\"; action = missing; };", true, "go.x=3&go.y=4", "page",
       "(nil)", "(nil)"},
      {"VLImageButton { src = \"/a.gif\"; name = \"go\"; action = go; disabled = YES; };", true, "go.x=3&go.y=4",
       "page", "(nil)", "(nil)"},  // the form answers its page
      {"VLImageButton { src = \"/a.gif\"; name = \"go\"; action = go; x = px; y = py; };", false, "go.x=3&go.y=4",
       "nil", "(nil)", "(nil)"},
      {"VLImageButton { src = \"/a.gif\"; name = \"go\"; action = go; };", true, "other=1", "page", "(nil)",
       "(nil)"},
  };
  for (const Case& c : cases) {
    vltest::FormPage page =
        inForm(c.element, {{"home", "at home"}, {"help", "helped"}, {"go", "went"}, {"image", "the image"}});
    std::string html = page.render();
    ASSERT_FALSE(vltest::formIDs(html).empty()) << html;
    EXPECT_EQ(page.submit(c.submitted ? vltest::formIDs(html)[0] : "0.7", c.body), c.result) << c.element;
    EXPECT_EQ(page.value("px"), c.x) << c.element;
    EXPECT_EQ(page.value("py"), c.y) << c.element;
  }
  // The image button serves its "value" image, disabled or not.
  vltest::FormPage valued = inForm("VLImageButton { value = image; disabled = YES; };", {{"image", "the image"}});
  valued.render();
  EXPECT_EQ(valued.submit("0.0.0.0", ""), "the image");
}

TEST_F(VLImageElementsTest, AMapFileFoundNowhereRaisesNamingIt) {
  struct Case {
    const char* element;
    const char* reason;
  } cases[] = {
      {"VLActiveImage { src = \"/a.gif\"; framework = \"app\"; imageMapFile = \"gone.map\"; action = go; };",
       "Mapfile 'gone.map' specified but not found."},
      {"VLActiveImage { filename = \"a.gif\"; framework = \"Tools\"; imageMapFile = \"gone.map\"; action = go; };",
       "Mapfile 'gone.map' specified but not found in either the application or where the image is "
       "(Tools.framework)."},
  };
  for (const Case& c : cases) {
    vltest::FormPage page = alone(c.element, {{"go", "went"}});
    page.render();
    EXPECT_EQ(vltest::raisedReason([&] { follow(page, "0.0", "?1,1"); }), c.reason);
  }
  vltest::FormPage button =
      inForm("VLImageButton { src = \"/a.gif\"; framework = \"app\"; name = \"go\"; imageMapFile = \"gone.map\"; "
             "action = go; };");
  std::string html = button.render();
  EXPECT_EQ(vltest::raisedReason([&] { button.submit(vltest::formIDs(html)[0], "go.x=1&go.y=1"); }),
            "Mapfile 'gone.map' specified but not found.");
}

}  // namespace
