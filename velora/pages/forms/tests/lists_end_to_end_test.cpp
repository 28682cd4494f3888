// The list controls, the file upload and images served from memory end to
// end: VLTestApplication's template page Lists on 127.0.0.1, posted with
// curl -F as a browser posts a multipart form, shows what its controls
// set; a forged index answers the page; its images come through "vldata",
// the keyed one every time, the other once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::attribute;
using vltest::tags;

using vltest::kPrefix;

std::string summaryOrNone(const std::string& page) {
  size_t at = page.find("<p id=\"summary\">");
  if (at == std::string::npos) return "(no summary)";
  at += 16;
  return page.substr(at, page.find("</p>", at) - at);
}

class VLListsEndToEnd : public vltest::TestWrapperPages {
 protected:
  // The body curl gets for path with these further arguments; the HTTP
  // status in *code when given.
  std::string fetch(const std::string& path, std::vector<std::string> more = {}, std::string* code = nullptr) {
    if (code) more.insert(more.end(), {"-w", "\n%{http_code}"});
    std::string out = curl(path, more);
    if (code) {
      *code = out.substr(out.rfind('\n') + 1);
      out = out.substr(0, out.rfind('\n'));
    }
    return out;
  }
};

TEST_F(VLListsEndToEnd, AMultipartPostSetsEveryListAndTheUploadAndImagesComeFromMemory) {
  std::string page = fetch(kPrefix + "/vc/Lists.vl");
  std::vector<std::string> forms = tags(page, "<FORM");
  ASSERT_EQ(forms.size(), 1u) << page << vltest::fileText(directory + "/app.out");
  EXPECT_EQ(summaryOrNone(page), "color=- sizes=- toppings=- crust=- upload=- name=-");
  for (const char* part : {"<SELECT name=\"color\">\n<OPTION value=\"VLNoSelectionString\">(none)</OPTION>\n"
                           "<OPTION value=\"0\">Red</OPTION>",
                           "<SELECT name=\"sizes\" size=\"3\" multiple>",
                           "<INPUT NAME=\"toppings\" TYPE=checkbox VALUE=\"1\">Ham &amp; Egg<br>",
                           "<INPUT NAME=\"crust\" TYPE=radio VALUE=\"1\">Thick", "<INPUT type=file name=\"upload\">"})
    EXPECT_NE(page.find(part), std::string::npos) << part << " in " << page;

  // A file of 12 bytes sent under a client's Windows path.
  std::ofstream(directory + "/up.bin", std::ios::binary) << "twelve bytes";
  std::string shown = fetch(attribute(forms[0], "action"),
                            {"-F", "color=2", "-F", "sizes=0", "-F", "sizes=2", "-F", "toppings=1", "-F", "toppings=2",
                             "-F", "crust=0", "-F", "upload=@" + directory + "/up.bin;filename=C:\\dir\\up.bin", "-F",
                             "send=Send"});
  EXPECT_EQ(summaryOrNone(shown), "color=Blue sizes=S,L toppings=Ham &amp; Egg,Basil crust=Thin upload=12 name=up.bin")
      << shown;
  for (const char* part : {"<OPTION selected value=\"2\">Blue</OPTION>", "<OPTION selected value=\"0\">S</OPTION>",
                           "<OPTION selected value=\"2\">L</OPTION>",
                           "<INPUT NAME=\"toppings\" TYPE=checkbox VALUE=\"2\" CHECKED>Basil",
                           "<INPUT NAME=\"crust\" TYPE=radio VALUE=\"0\" CHECKED>Thin"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;

  // Forged indexes choose nothing: the page answers, not an error page.
  std::string code;
  std::string forged = fetch(attribute(tags(shown, "<FORM")[0], "action"),
                             {"-F", "color=7", "-F", "sizes=-1", "-F", "sizes=x", "-F", "toppings=3", "-F", "crust=",
                              "-F", "send=Send"},
                             &code);
  EXPECT_EQ(code, "200");
  EXPECT_EQ(summaryOrNone(forged), "color=- sizes= toppings= crust=- upload=12 name=up.bin") << forged;

  // The images: the keyed one is served at every fetch, the other once.
  std::vector<std::string> images = tags(forged, "<IMG");
  ASSERT_EQ(images.size(), 2u) << forged;
  std::string logo = attribute(images[0], "src"), snapshot = attribute(images[1], "src");
  EXPECT_NE(logo.find("/wr?vldata=logo"), std::string::npos) << logo;
  EXPECT_NE(snapshot.find("/wr?vldata="), std::string::npos) << snapshot;
  std::string png = fetch(logo);
  EXPECT_EQ(png.size(), 68u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(fetch(logo), png);
  std::string first = fetch(snapshot);
  EXPECT_EQ(first.substr(0, 9), "SNAPSHOT-") << first;
  EXPECT_EQ(fetch(snapshot), "");
  // The next rendering makes the keyed image's URL again, and a new one.
  std::string again = fetch(kPrefix + "/vc/Lists.vl");
  std::vector<std::string> next = tags(again, "<IMG");
  ASSERT_EQ(next.size(), 2u) << again;
  EXPECT_EQ(attribute(next[0], "src"), logo);
  EXPECT_NE(attribute(next[1], "src"), snapshot);
}

}  // namespace
