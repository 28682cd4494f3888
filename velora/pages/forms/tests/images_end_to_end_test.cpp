// Image maps end to end: VLTestApplication's template page Images on
// 127.0.0.1 with curl. The active image's link followed as a browser
// follows a server-side map ("?x,y") runs the region holding the point;
// the image button's click sets x and y before its action; the
// direct-action image button's form reaches its action through the
// hidden "VLSubmitAction" field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::attribute;
using vltest::tags;

using vltest::kPrefix;

std::string clicks(const std::string& page) {
  size_t at = page.find("<p id=\"clicks\">");
  if (at == std::string::npos) return "(no clicks)";
  at += 15;
  return page.substr(at, page.find("</p>", at) - at);
}

class VLImagesEndToEnd : public vltest::TestWrapperPages {
 protected:
  std::string fetch(const std::string& path, const std::string& body = "") {
    return curl(path, body.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--data-binary", body});
  }
};

TEST_F(VLImagesEndToEnd, TheActiveImagesLinkRunsTheRegionHoldingTheClick) {
  struct Case {
    const char* query;
    bool otherSender;  // the query under the form's element ID instead
    const char* shown;
  } cases[] = {
      {"?12,7", false, "region=wide x=0 y=0"},
      {"?3,3", false, "region=square x=0 y=0"},
      {"?61,22", false, "region=round x=0 y=0"},
      {"?70,2", false, "region=missed x=0 y=0"},
      {"?12,7", true, "region=- x=0 y=0"},
      {"?12", false, "region=- x=0 y=0"},
  };
  for (const Case& c : cases) {
    std::string page = fetch(kPrefix + "/vc/Images.vl");
    std::vector<std::string> links = tags(page, "<A ");
    std::vector<std::string> forms = tags(page, "<FORM");
    ASSERT_EQ(links.size(), 1u) << page << vltest::fileText(directory + "/app.out");
    ASSERT_EQ(forms.size(), 2u) << page;
    EXPECT_NE(page.find(" ismap src=\"" + kPrefix + "/wr?vldata=imagemap\"></A>"), std::string::npos) << page;
    std::string href = attribute(links[0], "href");
    if (c.otherSender) href = attribute(forms[0], "action");
    std::string shown = fetch(href + c.query);
    EXPECT_EQ(clicks(shown), c.shown) << c.query << " " << href << "\n" << shown;
  }
}

TEST_F(VLImagesEndToEnd, AnImageButtonSetsXAndYAndADirectActionButtonReachesItsAction) {
  std::string page = fetch(kPrefix + "/vc/Images.vl");
  std::vector<std::string> forms = tags(page, "<FORM");
  ASSERT_EQ(forms.size(), 2u) << page << vltest::fileText(directory + "/app.out");
  std::string shown = fetch(attribute(forms[0], "action"), "go.x=3&go.y=4");
  EXPECT_EQ(clicks(shown), "region=- x=3 y=4") << shown;
  // The direct-action button: named by its path, which comes back in the
  // hidden field; the browser sends the click under that name.
  EXPECT_NE(page.find("name=\"Cart/add\" src=\"/images/add.png\"><input type=hidden name=VLSubmitAction "
                      "value=\"Cart/add\">"),
            std::string::npos)
      << page;
  std::string direct = attribute(forms[1], "action");
  EXPECT_NE(direct.find("/wa/plain"), std::string::npos) << direct;
  EXPECT_EQ(fetch(direct, "VLSubmitAction=Cart%2Fadd&Cart%2Fadd.x=5&Cart%2Fadd.y=6"), "cart add");
  EXPECT_EQ(fetch(direct, "VLSubmitAction=Cart%2Fadd"), "plain");
}

}  // namespace
