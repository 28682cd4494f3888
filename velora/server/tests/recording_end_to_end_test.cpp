// Recording end to end: VLTestApplication with two workers (so the
// recording lock exists) started with "-VLRecordingPath", driven with curl:
// a page, one of its component actions, a data-cache request, a direct
// action that raises and a posted form afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "velora/server/tests/file_test_support.h"
#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::kCurl;

using vltest::kPrefix;

using vltest::modeOf;

// The value of header name in a recorded file's head, "(none)" without one.
std::string recordedHeader(const std::string& file, const std::string& name) {
  std::string head = file.substr(0, file.find("\n\n") + 1);
  size_t at = head.find("\n" + name + ": ");
  if (at == std::string::npos) return "(none)";
  at += name.size() + 3;
  return head.substr(at, head.find('\n', at) - at);
}

std::string recordedBody(const std::string& file) { return file.substr(file.find("\n\n") + 2); }

class VLRecordingEndToEnd : public vltest::TestApplicationProcess {
 protected:
  std::string get(const std::string& path, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {kCurl, "-s", "-S", "--max-time", "15", "--noproxy", "*", "--path-as-is", "-c",
                                     directory + "/jar", "-b", directory + "/jar"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("http://127.0.0.1:" + std::to_string(port) + path);
    int status = 0;
    std::string out = vltest::runProgram(args, directory + "/curl" + std::to_string(curls++), nullptr, 20000, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
};

TEST_F(VLRecordingEndToEnd, TransactionsOnTwoWorkerThreadsLeaveNumberedWildcardedFiles) {
  launch({}, {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe", "-VLRecordingPath", directory + "/run"});
  const std::string rec = directory + "/run.rec";

  std::string page = get(kPrefix);
  ASSERT_NE(page.find("Main count=0"), std::string::npos) << page;
  size_t href = page.find("href=\"") + 6;
  std::string action = page.substr(href, page.find('"', href) - href);
  std::string counted = get(action, {"-H", "cookie: theme=dark"});
  EXPECT_NE(counted.find("Main count=1"), std::string::npos) << counted;
  get(kPrefix + "/wr?vldata=no-such-key");
  std::string failed = get(kPrefix + "/wa/fail");
  EXPECT_NE(failed.find("Error: KSGenericException exception"), std::string::npos) << failed;
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(get(kPrefix + "/wa/plain", {"-d", "a=1&b=2"}), "plain");
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << "waited on the recording lock";

  EXPECT_EQ(modeOf(rec), 0700u);
  std::set<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(rec)) {
    names.insert(entry.path().filename().string());
    EXPECT_EQ(modeOf(entry.path().string()), 0600u) << entry.path();
  }
  EXPECT_EQ(names, (std::set<std::string>{"0000-request", "0000-response", "0001-request", "0001-response",
                                          "0002-request", "0002-response", "0003-request", "0003-response"}))
      << "the data request is neither recorded nor numbered";

  std::string firstRequest = vltest::fileText(rec + "/0000-request");
  EXPECT_EQ(firstRequest.rfind("GET " + kPrefix + " HTTP/1.1\n", 0), 0u) << firstRequest;
  std::string actionRequest = vltest::fileText(rec + "/0001-request");
  EXPECT_EQ(recordedHeader(actionRequest, "cookie"), "$*$") << actionRequest;
  EXPECT_EQ(actionRequest.find("dark"), std::string::npos) << actionRequest;
  std::string posted = vltest::fileText(rec + "/0003-request");
  EXPECT_EQ(posted.rfind("POST " + kPrefix + "/wa/plain HTTP/1.1\n", 0), 0u) << posted;
  EXPECT_NE(posted.find("\nx-velora-recording: on\n\na=1&b=2"), std::string::npos) << posted;
  EXPECT_EQ(recordedBody(posted), "a=1&b=2");

  std::string firstResponse = vltest::fileText(rec + "/0000-response");
  EXPECT_EQ(firstResponse.rfind("HTTP/1.", 0), 0u);
  EXPECT_NE(firstResponse.find(" 200 Tarvo Velora\n"), std::string::npos) << firstResponse;
  std::string body = recordedBody(firstResponse);
  EXPECT_EQ(recordedHeader(firstResponse, "content-length"), std::to_string(body.size()));
  EXPECT_EQ(recordedHeader(firstResponse, "x-velora-unwildcarded-content-length"), std::to_string(page.size()));
  std::string sessionID = recordedHeader(firstResponse, "x-velora-session-id");
  ASSERT_NE(sessionID, "(none)") << firstResponse;
  EXPECT_NE(page.find(sessionID), std::string::npos) << "the page shows the session it made";
  EXPECT_EQ(body.find(sessionID), std::string::npos) << body;
  EXPECT_EQ(body.find("/cgi-bin/Velora.exe"), std::string::npos) << body;
  EXPECT_NE(body.find("href=\"/$*$/$*$/VLTestApplication.vla/"), std::string::npos) << body;
  EXPECT_NE(body.find("$*$"), std::string::npos) << body;
  std::string failedResponse = vltest::fileText(rec + "/0002-response");
  EXPECT_EQ(recordedBody(failedResponse), failed) << "the error page was recorded as sent";
}

}  // namespace
