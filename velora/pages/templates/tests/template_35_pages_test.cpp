// The 3.5 template reader end to end: VLTestApplication on 127.0.0.1 with
// "-VLRequiresVLF35TemplateParser YES", serving the Parent and Child pages
// written as that release wrote templates (each dynamic tag a VELORID
// container), driven with curl keeping a cookie jar.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {


using vltest::kPrefix;
const std::string kData = std::string(TARVO_SOURCE_DIR) + "/velora/pages/templates/tests/data";

class VL35TemplatePages : public vltest::TestApplicationProcess {
 protected:
  void SetUp() override {
    vltest::TestApplicationProcess::SetUp();
    if (IsSkipped()) return;
    std::string wrapper = kData + "/apps/VL35Pages.vla";
    launch({{"VL_TEST_WRAPPER", wrapper.c_str()}},
           {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe", "-VLRequiresVLF35TemplateParser", "YES"});
  }

  std::string get(const std::string& path) { return curl(path); }

  static std::string firstHref(const std::string& page) {
    size_t at = page.find("href=\"");
    if (at == std::string::npos) return "(no link)";
    at += 6;
    return page.substr(at, page.find('"', at) - at);
  }
};

// The golden page of the default reader with the differences the 3.5
// reader makes, each with the rule that makes it.
std::string parentAs35Reads(const std::string& page) {
  struct Difference {
    const char* from;
    const char* to;
    const char* rule;
  } differences[] = {
      {"<html><body><h1>", "<HTML><BODY><H1>", "every tag is a static element written with its upper-case marker"},
      {"</h1>", "</H1>", "the same for closing tags"},
      {"<div>", "<DIV>", "the same"},
      {"</div>", "</DIV>", "the same"},
      {"<em>", "<EM>", "the same"},
      {"</em>", "</EM>", "the same"},
      {"<p>", "<P>", "the same"},
      {"</p>", "</P>", "the same"},
      {"</body></html>", "</BODY></HTML>", "the same"},
      // A VELORID cannot stand inside an attribute there, so the child's
      // link is a VLHyperlink, which writes its own tag.
      {"<a href=", "<A href=", "the child's link is a VLHyperlink element"},
  };
  std::string expected = page;
  for (const Difference& d : differences) {
    size_t at = expected.find(d.from);
    EXPECT_NE(at, std::string::npos) << d.from << " (" << d.rule << ")";
    if (at != std::string::npos) expected.replace(at, std::string(d.from).size(), d.to);
  }
  return expected;
}

TEST_F(VL35TemplatePages, TheParentPageAndItsChildsActionAnswerAsTheDefaultReadersDo) {
  std::string golden = vltest::fileText(TARVO_SOURCE_DIR "/velora/server/tests/data/golden/parent.html");
  ASSERT_FALSE(golden.empty());
  std::string first = get(kPrefix + "/vc/Parent.vl");
  std::string href = firstHref(first);
  EXPECT_EQ(href.rfind(kPrefix + "/vc/", 0), 0u) << href;
  std::string shown = first;
  if (href != "(no link)") shown.replace(shown.find(href), href.size(), "{href}");
  EXPECT_EQ(shown, parentAs35Reads(golden));
  // The child's action counts in the child; its binding carries the count up.
  std::string next = get(href);
  EXPECT_NE(next.find("clicks=1</DIV>\n<P>total=1</P>"), std::string::npos) << next;
  EXPECT_NE(get(firstHref(next)).find("clicks=2</DIV>\n<P>total=2</P>"), std::string::npos);
}

TEST_F(VL35TemplatePages, CharacterReferencesAreDecodedAsThatReleaseDecodedThem) {
  // Written again escaped by the static elements, in the responses'
  // Latin-1: &#321; is "A", &ltfoo; is "<", &copy; one byte, and a text
  // with no ";" and no blank is left as written.
  EXPECT_EQ(get(kPrefix + "/vc/References.vl"), vltest::fileText(kData + "/golden/references_35.html"));
}

}  // namespace
