// Scripts end to end: VLTestApplication on 127.0.0.1 with a copy of the
// wrapper tests/data/apps/VLScriptedApplication.vla as its main bundle,
// driven with curl. The wrapper's "Application" script makes the
// application a scripted subclass of the compiled one; the page Tally is a
// template whose class is its script Tally.vls, with a variable the link's
// action raises; the direct action class Greeter is a script answering
// that page. With caching off, rewriting the page's script changes the
// next response.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::kCurl;

using vltest::kPrefix;

class VLScriptedPages : public vltest::TestApplicationProcess {
 protected:
  std::string wrapper;

  void start(std::vector<std::string> defaults = {}) {
    wrapper = directory + "/VLScriptedApplication.vla";
    std::filesystem::copy(std::string(TARVO_SOURCE_DIR) + "/velora/server/tests/data/apps/VLScriptedApplication.vla",
                          wrapper, std::filesystem::copy_options::recursive);
    defaults.insert(defaults.begin(), {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"});
    launch({{"VL_TEST_WRAPPER", wrapper.c_str()}}, defaults);
  }

  std::string get(const std::string& path) {
    std::vector<std::string> args = {kCurl, "-s", "-S", "--max-time", "15", "--noproxy", "*", "--path-as-is",
                                     "http://127.0.0.1:" + std::to_string(port) + path};
    int status = 0;
    std::string out = vltest::runProgram(args, directory + "/curl" + std::to_string(curls++), nullptr, 20000, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  static std::string link(const std::string& page) {
    size_t at = page.find("href=\"");
    if (at == std::string::npos) return "(no link)";
    at += 6;
    return page.substr(at, page.find('"', at) - at);
  }

  static bool shows(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }
};

TEST_F(VLScriptedPages, AScriptedPageKeepsItsVariableAcrossItsActionUnderAScriptedApplication) {
  start();
  std::string first = get(kPrefix + "/vc/Tally.vl");
  EXPECT_TRUE(shows(first, "count=0 label=first version")) << first;
  EXPECT_TRUE(shows(first, "app=scripted application kind=VLTestApplication")) << first;
  std::string second = get(link(first));
  EXPECT_TRUE(shows(second, "count=1 label=first version")) << second;
  EXPECT_TRUE(shows(get(link(second)), "count=2")) << second;
}

TEST_F(VLScriptedPages, AScriptedDirectActionAnswersThePage) {
  start();
  std::string page = get(kPrefix + "/wa/Greeter/hello");
  EXPECT_TRUE(shows(page, "count=0 label=first version")) << page;
}

TEST_F(VLScriptedPages, WithCachingOffARewrittenScriptChangesTheNextResponse) {
  start({"-VLCachingEnabled", "NO"});
  std::string first = get(kPrefix + "/vc/Tally.vl");
  ASSERT_TRUE(shows(first, "count=0 label=first version")) << first;
  std::string script = wrapper + "/Tally.vls";
  std::string text = vltest::fileText(script);
  text.replace(text.find("first version"), 13, "second version");
  auto time = std::filesystem::last_write_time(script);
  std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
  std::filesystem::last_write_time(script, time + std::chrono::seconds(5));
  // The page of the session runs its action with the new script's methods.
  std::string next = get(link(first));
  EXPECT_TRUE(shows(next, "count=1 label=second version")) << next;
  EXPECT_TRUE(shows(get(kPrefix + "/vc/Tally.vl"), "count=0 label=second version"));
}

}  // namespace
