// The test application started with the earlier release's request
// handling: its pages and component actions go through the replaced
// operations (the request road chooses them only where the application
// answers them), and it serves them as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::kCurl;

using vltest::kPrefix;

class VLEarlierReleaseEndToEnd : public vltest::TestApplicationProcess {
 protected:
  std::string get(const std::string& path) {
    std::vector<std::string> args = {kCurl, "-s", "-S", "--max-time", "15", "--noproxy", "*", "--path-as-is", "-c",
                                     directory + "/jar", "-b", directory + "/jar",
                                     "http://127.0.0.1:" + std::to_string(port) + path};
    int status = 0;
    std::string out = vltest::runProgram(args, directory + "/curl" + std::to_string(curls++), nullptr, 20000, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
};

TEST_F(VLEarlierReleaseEndToEnd, PagesAndComponentActionsAreServedThroughTheReplacedOperations) {
  launch({}, {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe", "-VLRequiresVLF35RequestHandling", "YES"});
  std::string page = get(kPrefix);
  ASSERT_NE(page.find("Main count=0"), std::string::npos) << page;
  size_t href = page.find("href=\"") + 6;
  std::string action = page.substr(href, page.find('"', href) - href);
  std::string counted = get(action);
  EXPECT_NE(counted.find("Main count=1"), std::string::npos) << counted;
  href = counted.find("href=\"") + 6;
  EXPECT_NE(get(counted.substr(href, counted.find('"', href) - href)).find("Main count=2"), std::string::npos);

  // The road warns once for each replaced operation it chose.
  std::string log = vltest::fileText(directory + "/app.out");
  for (const char* chosen : {"[VLTestApplication createSession]", "[VLTestApplication pageWithName:]",
                             "[VLTestApplication savePage:]", "[VLTestApplication saveSession:]",
                             "[VLTestApplication restoreSession]", "[VLTestApplication restorePageForContextID:]"}) {
    size_t first = log.find(chosen);
    EXPECT_NE(first, std::string::npos) << chosen << "\n" << log;
    EXPECT_EQ(log.find(chosen, first + 1), std::string::npos) << "warned twice: " << chosen;
  }
}

}  // namespace
