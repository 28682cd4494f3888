// The end-to-end tests' running VLTestApplication: started in its
// components mode on 127.0.0.1 with two workers, its output in a
// directory of the test's own, killed when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "velora/server/tests/nginx_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/socket_test_support.h"

namespace vltest {

// The path of the test application's URLs, adaptor and wrapper before the rest.
inline const std::string kPrefix = "/cgi-bin/Velora.exe/VLTestApplication.vla";

// The test wrapper in the source tree whose pages the end-to-end tests use.
inline std::string testApplicationWrapper() {
  return std::string(TARVO_SOURCE_DIR) + "/velora/server/tests/data/apps/VLTestApplication.vla";
}

// One attribute of a tag, "" when the tag has none.
inline std::string attribute(const std::string& tag, const std::string& name) {
  std::string key = " " + name + "=\"";
  size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return tag.substr(at, tag.find('"', at) - at);
}

// The tags of a page that begin with start, in order.
inline std::vector<std::string> tags(const std::string& page, const std::string& start) {
  std::vector<std::string> found;
  for (size_t at = page.find(start); at != std::string::npos; at = page.find(start, at + 1))
    found.push_back(page.substr(at, page.find('>', at) + 1 - at));
  return found;
}

class TestApplicationProcess : public ::testing::Test {
 protected:
  const std::string program = VL_TEST_APPLICATION;
  std::string directory;
  int port = 0;
  pid_t pid = -1;
  int curls = 0;

  void SetUp() override {
    if (!haveProgram(program.c_str()) || !haveProgram(kCurl)) GTEST_SKIP() << "no test application or curl";
    char pattern[] = "/tmp/vlappXXXXXX";
    directory = mkdtemp(pattern);
  }

  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitProgram(pid, nullptr, 5000);
    }
    if (!directory.empty()) std::filesystem::remove_all(directory);
  }

  // Starts the program with these environment settings and arguments
  // (user defaults) after its port and worker count; output in app.out.
  void launch(const std::vector<std::pair<const char*, const char*>>& environment,
              const std::vector<std::string>& defaults) {
    setenv("VL_TEST_MODE", "components", 1);
    for (auto& [name, value] : environment) setenv(name, value, 1);
    port = freePort();
    std::vector<std::string> args = {program, "-VLPort", std::to_string(port), "-VLWorkerThreadCount", "2"};
    args.insert(args.end(), defaults.begin(), defaults.end());
    pid = startProgram(args, directory + "/app.out");
    unsetenv("VL_TEST_MODE");
    for (auto& [name, value] : environment) unsetenv(name);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(acceptsWithin(port, 20000)) << fileText(directory + "/app.out");
  }

  // The body curl gets for path on 127.0.0.1 (the application's port, or
  // on), with these further arguments, keeping its cookies in the test's
  // jar file of that name ("": none); a failed transfer fails the test.
  std::string curl(const std::string& path, const std::vector<std::string>& more = {},
                   const std::string& jar = "jar", int on = 0) {
    std::vector<std::string> args = {kCurl, "-s", "-S", "--max-time", "15", "--noproxy", "*", "--path-as-is"};
    if (!jar.empty()) args.insert(args.end(), {"-c", directory + "/" + jar, "-b", directory + "/" + jar});
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("http://127.0.0.1:" + std::to_string(on ? on : port) + path);
    int status = 0;
    std::string out = runProgram(args, directory + "/curl" + std::to_string(curls++), nullptr, 20000, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
};

// The test application serving the template pages of the test wrapper in
// the source tree, reached directly as a web server would forward to it.
class TestWrapperPages : public TestApplicationProcess {
 protected:
  void SetUp() override {
    TestApplicationProcess::SetUp();
    if (IsSkipped()) return;
    std::string wrapper = testApplicationWrapper();
    launch({{"VL_TEST_WRAPPER", wrapper.c_str()}}, {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"});
  }
};

}  // namespace vltest
