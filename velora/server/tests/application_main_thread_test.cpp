// The application as a program: VLTestApplication (tests/programs), whose
// main calls VLApplicationMain, started with user defaults on its command
// line, driven with curl on 127.0.0.1 (directly and behind nginx) and ended
// through a request; its exit status and log are checked. The settings are
// read in the same program started with VL_TEST_MODE=defaults.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "velora/server/VLSocket.h"
#include "velora/server/tests/nginx_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/socket_test_support.h"
#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::kCurl;

const std::string kProgram = VL_TEST_APPLICATION;
using vltest::kPrefix;

// A temporary directory for outputs, removed at the end.
struct Scratch {
  std::string directory;
  Scratch() {
    char pattern[] = "/tmp/vlappXXXXXX";
    directory = mkdtemp(pattern);
  }
  ~Scratch() { std::filesystem::remove_all(directory); }
};

// Runs the program in a mode to its end: its output and exit status.
std::string runMode(const char* mode, std::vector<std::string> args, const std::string& out, int* status,
                    const char* setter = nullptr) {
  setenv("VL_TEST_MODE", mode, 1);
  if (setter) setenv("VL_TEST_SETTER", setter, 1);
  args.insert(args.begin(), kProgram);
  std::string text = vltest::runProgram(args, out, nullptr, 30000, status);
  unsetenv("VL_TEST_MODE");
  unsetenv("VL_TEST_SETTER");
  return text;
}

// The value printed as "name=value", "(missing)" when there is none.
std::string line(const std::string& text, const std::string& name) {
  std::string all = "\n" + text;
  size_t at = all.find("\n" + name + "=");
  if (at == std::string::npos) return "(missing)";
  size_t from = at + name.size() + 2;
  return all.substr(from, all.find('\n', from) - from);
}

TEST(VLApplicationMainThread, TheSettingsFollowTheirDefaultsAndFallbacks) {
  if (!vltest::haveProgram(kProgram.c_str())) GTEST_SKIP() << "no test application";
  Scratch scratch;
  struct Case {
    std::vector<std::string> args;
    const char* setter;
    const char* name;
    const char* expected;
  } cases[] = {
      // The framework's authored values.
      {{}, nullptr, "port", "-1"},
      {{}, nullptr, "adaptor", "VLDefaultAdaptor"},
      {{}, nullptr, "workerThreadCount", "4"},
      {{}, nullptr, "listenQueueSize", "128"},
      {{}, nullptr, "sessionTimeOut", "3600"},
      {{}, nullptr, "isCachingEnabled", "YES"},
      {{}, nullptr, "resourceRequestHandlerKey", "wr"},
      {{}, nullptr, "projectSearchPath", "()"},
      // The fallbacks of the settings under literal names.
      {{}, nullptr, "repeatCount", "3"},
      {{"-VLGarbageCollectionRepeatCount", "\"-5\""}, nullptr, "repeatCount", "0"},
      {{"-VLGarbageCollectionRepeatCount", "7"}, nullptr, "repeatCount", "7"},
      {{}, nullptr, "lockDefaultEditingContext", "YES"},
      {{"-VLLockDefaultEditingContext", "NO"}, nullptr, "lockDefaultEditingContext", "NO"},
      {{}, nullptr, "requiresVLF35RequestHandling", "NO"},
      {{}, nullptr, "requiresVLF35TemplateParser", "NO"},
      {{}, nullptr, "requiresVLF35Scripting", "NO"},
      {{"-VLRequiresVLF35Scripting", "YES"}, nullptr, "requiresVLF35Scripting", "YES"},
      {{}, nullptr, "sessionStoreClassName", "VLServerSessionStore"},
      {{"-VLSessionStoreClassName", "MyStore"}, nullptr, "sessionStoreClassName", "MyStore"},
      {{}, nullptr, "allowsConcurrent", "(nil)"},
      {{"-VLAllowsConcurrentRequestHandling", "yes"}, nullptr, "allowsConcurrent", "yes"},
      // Conversions (a negative number comes quoted: an argument that begins with "-" is a name).
      {{"-VLFrameworksBaseURL", "Undefined"}, nullptr, "frameworksBaseURL", "/Undefined"},
      {{"-VLApplicationBaseURL", "Undefined"}, nullptr, "applicationBaseURL", "/Undefined"},
      {{"-VLApplicationBaseURL", "/Apps"}, nullptr, "applicationBaseURL", "/Apps"},
      {{"-VLSessionTimeOut", "\"-20\""}, nullptr, "sessionTimeOut", "0"},
      {{"-VLDebuggingEnabled", "YES"}, nullptr, "isDebuggingEnabled", "YES"},
      // A setter before the first getter: the user default is never read.
      {{"-VLSessionTimeOut", "99"}, "timeout", "sessionTimeOut", "0"},
      {{"-VLPort", "8080"}, "port", "port", "4321"},
      {{"-VLAdaptor", "Other"}, "adaptor", "adaptor", "SetAdaptor"},
      // The project search path: a string is not array-like; no default at all is no path.
      {{"-VLProjectSearchPath", "~/Projects"}, nullptr, "projectSearchPath raised KSGenericException: Improper format",
       "(raised)"},
      {{}, "unregister", "projectSearchPath", "()"},
  };
  for (const Case& c : cases) {
    int status = -1;
    std::string out = runMode("defaults", c.args, scratch.directory + "/out", &status, c.setter);
    ASSERT_EQ(status, 0) << out;
    std::string expected(c.expected);
    if (expected == "(raised)") {
      EXPECT_NE(out.find(c.name), std::string::npos) << out;
      EXPECT_NE(out.find("user default named \"VLProjectSearchPath\".  Found: \"~/Projects\".  Must be in array-like "
                         "propertylist format such as '(\"~/Projects\", \"../..\")'."),
                std::string::npos)
          << out;
    } else {
      EXPECT_EQ(line(out, c.name), expected) << c.name << " with " << (c.args.empty() ? "" : c.args[0]) << "\n" << out;
    }
  }
}

TEST(VLApplicationMainThread, TheFrameworksDefaultsAreLoggedOnlyWhileDebugging) {
  if (!vltest::haveProgram(kProgram.c_str())) GTEST_SKIP() << "no test application";
  Scratch scratch;
  int status = -1;
  std::string quiet = runMode("defaults", {}, scratch.directory + "/out", &status);
  EXPECT_EQ(quiet.find("The VL-specific defaults are:"), std::string::npos) << quiet;
  std::string out = runMode("defaults", {"-VLDebuggingEnabled", "YES"}, scratch.directory + "/out", &status);
  ASSERT_EQ(status, 0) << out;
  size_t at = out.find("The VL-specific defaults are: {\n");
  ASSERT_NE(at, std::string::npos) << out;
  // Each entry is a log line of its own, so no line break is written out.
  EXPECT_EQ(out.find("\\n"), std::string::npos) << out;
  for (const char* name : {"VLPort", "VLAdaptor", "VLDebuggingEnabled", "VLProjectSearchPath"})
    EXPECT_NE(out.find("]     " + std::string(name) + " = ", at), std::string::npos) << name << "\n" << out;
  EXPECT_NE(out.find("] }\n", at), std::string::npos) << out;
}

TEST(VLApplicationMainThread, EveryAllocMakesTheOneChosenClass) {
  if (!vltest::haveProgram(kProgram.c_str())) GTEST_SKIP() << "no test application";
  Scratch scratch;
  int status = -1;
  std::string out = runMode("alloc", {}, scratch.directory + "/out", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("chosen=VLTestApplication first=VLTestApplication other=VLTestApplication "
                     "base=VLTestApplication\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("unknown=VLApplication\n"), std::string::npos) << out;
}

// The program serving on a port of its own, with two worker threads.
class VLApplicationMainServeThread : public ::testing::Test {
 protected:
  Scratch scratch;
  int port = 0;
  pid_t pid = -1;

  void SetUp() override {
    if (!vltest::haveProgram(kProgram.c_str()) || !vltest::haveProgram(kCurl))
      GTEST_SKIP() << "no test application or curl";
  }

  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      vltest::waitProgram(pid, nullptr, 5000);
    }
  }

  void start(std::vector<std::string> extra = {}) {
    port = vltest::freePort();
    std::vector<std::string> args = {kProgram, "-VLPort", std::to_string(port), "-VLWorkerThreadCount", "2",
                                     "-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid = vltest::startProgram(args, scratch.directory + "/app.out");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(vltest::acceptsWithin(port, 20000)) << vltest::fileText(scratch.directory + "/app.out");
  }

  std::string curl(std::vector<std::string> args) {
    args.insert(args.begin(), {kCurl, "-s", "-S", "--max-time", "20", "--noproxy", "*"});
    int status = 0;
    std::string out = vltest::runProgram(args, scratch.directory + "/curl.out", nullptr, 25000, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  std::string url(const std::string& path, int at = 0) {
    return "http://127.0.0.1:" + std::to_string(at ? at : port) + path;
  }

  // Asks the application to terminate; its exit status.
  int quit() {
    curl({url(kPrefix + "/quit/now")});
    int status = vltest::waitProgram(pid, nullptr, 20000);
    pid = -1;
    return status;
  }
};

TEST_F(VLApplicationMainServeThread, AnswersThroughItsHandlersAndEndsWithStatusZero) {
  start();
  std::string out = curl({url(kPrefix + "/t/x")});
  EXPECT_EQ(out.rfind("t: " + kPrefix + "/t/x\n", 0), 0u) << out;
  EXPECT_NE(out.find("\ncomplete: http://"), std::string::npos) << out;
  EXPECT_NE(out.find(":" + std::to_string(port) + kPrefix + "/t/x\n"), std::string::npos) << out;
  out = curl({url(kPrefix + "/unknown/x")});
  EXPECT_EQ(out.rfind("default: " + kPrefix + "/unknown/x\n", 0), 0u) << out;
  // A direct request for / stands for the entry URL of the CGI adaptor URL.
  out = curl({url("/")});
  EXPECT_EQ(out.rfind("default: " + kPrefix + "\n", 0), 0u) << out;
  // Unless it comes as from the web server, which must send a real URL.
  out = curl({"-o", "/dev/null", "-w", "%{http_code}", "-H", "x-velora-adaptor-version: 5", url("/")});
  EXPECT_EQ(out, "400");
  EXPECT_EQ(quit(), 0) << vltest::fileText(scratch.directory + "/app.out");
  EXPECT_NE(vltest::fileText(scratch.directory + "/app.out").find("Waiting for requests..."), std::string::npos);
}

// A newcomer's first start: port 0 and no CGI adaptor URL. The log names
// the port the system chose, and a request for a URL that is not the
// application's is answered 400 with the reason and logged with its path.
TEST_F(VLApplicationMainServeThread, SaysWhereItListensAndWhyAURLIsRefused) {
  pid = vltest::startProgram({kProgram, "-VLPort", "0", "-VLWorkerThreadCount", "2"}, scratch.directory + "/app.out");
  ASSERT_GT(pid, 0);
  const std::string listening = "Listening on 127.0.0.1:";
  std::string log;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log.find("Waiting for requests...") == std::string::npos && std::chrono::steady_clock::now() < end) {
    usleep(20000);
    log = vltest::fileText(scratch.directory + "/app.out");
  }
  size_t at = log.find(listening);
  ASSERT_NE(at, std::string::npos) << log;
  port = atoi(log.c_str() + at + listening.size());
  ASSERT_GT(port, 0) << log;
  EXPECT_NE(log.find(listening + std::to_string(port) +
                     "; the application's URLs begin with /Velora/VLTestApplication.vla\n"),
            std::string::npos)
      << log;

  std::string out = curl({"-w", "|%{http_code}|%{content_type}", url("/hello")});
  EXPECT_EQ(out,
            "Bad Request: /hello is not a URL of this application, whose URLs begin with "
            "/Velora/VLTestApplication.vla\n|400|text/plain; charset=utf-8");
  // The port is the real one, and the prefix named serves the application.
  out = curl({url("/Velora/VLTestApplication.vla/t/x")});
  EXPECT_EQ(out.rfind("t: /Velora/VLTestApplication.vla/t/x\n", 0), 0u) << out;
  EXPECT_EQ(quit(), 0);
  log = vltest::fileText(scratch.directory + "/app.out");
  EXPECT_NE(log.find("Refused a request for /hello: not a URL of this application, whose URLs begin with "
                     "/Velora/VLTestApplication.vla\n"),
            std::string::npos)
      << log;
}

// With direct connect, the URL of a framework resource for a direct request
// is a data URL of the resource handler that serves the file, and a Java
// class path holding ".." gets no answer at all.
TEST_F(VLApplicationMainServeThread, ServesAResourceByItsDataKeyAndRefusesClimbingClassPaths) {
  start({"-VLDirectConnectEnabled", "YES"});
  std::string link = curl({url(kPrefix + "/res/x")});
  size_t at = link.find("/wr?vldata=");
  ASSERT_NE(at, std::string::npos) << link;
  std::string encoded = link.substr(at + 11), path;
  for (size_t i = 0; i < encoded.size(); i++) {
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      path += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += encoded[i];
    }
  }
  std::string bytes = vltest::fileText(path);
  ASSERT_FALSE(bytes.empty()) << path;
  std::string served = curl({"-D", scratch.directory + "/head.txt", url(kPrefix + link.substr(link.find("/wr?")))});
  EXPECT_EQ(served, bytes);
  std::string head = vltest::fileText(scratch.directory + "/head.txt");
  EXPECT_NE(head.find("content-type: application/x-plist\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("content-length: " + std::to_string(bytes.size()) + "\r\n"), std::string::npos) << head;

  int status = 0;
  std::string refused = vltest::runProgram({kCurl, "-s", "--max-time", "20", "--noproxy", "*", "--path-as-is",
                                           url(kPrefix + "/wr/com/../../secret.class")},
                                          scratch.directory + "/refused.out", nullptr, 25000, &status);
  EXPECT_EQ(status, 52) << "curl's code for an empty reply; " << refused;
  EXPECT_EQ(quit(), 0);
}

TEST_F(VLApplicationMainServeThread, BehindNginxTheCompleteURLNamesTheWebServer) {
  if (!vltest::haveProgram(vltest::kNginx)) GTEST_SKIP() << "nginx is not installed (scripts/install-deps)";
  start();
  vltest::NginxForwarder nginx;
  ASSERT_EQ(nginx.start(scratch.directory, port), "");
  std::string out = curl({url(kPrefix + "/t/x", nginx.port)});
  EXPECT_EQ(out.rfind("t: " + kPrefix + "/t/x\n", 0), 0u) << out;
  EXPECT_NE(out.find("\ncomplete: http://localhost:" + std::to_string(nginx.port) + kPrefix + "/t/x\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(nginx.stop());
  EXPECT_EQ(quit(), 0);
}

TEST(VLApplicationMainThread, ABadSettingEndsStartUpWithStatusOneAndSaysWhy) {
  if (!vltest::haveProgram(kProgram.c_str())) GTEST_SKIP() << "no test application";
  Scratch scratch;
  struct Case {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"-VLAdaptor", "NoSuchAdaptor"}, "Unable to locate class named: NoSuchAdaptor."},
      // Not read as 0, which would listen on a port the system chose.
      {{"-VLPort", "notaport"}, "The user default \"VLPort\" is \"notaport\", which is not a port number"},
      {{"-VLPort", "70000"}, "The user default \"VLPort\" is \"70000\", which is not a port number"},
      // Not read as no number, which would leave the web server nowhere to send the sessions' URLs.
      {{"-VLInstanceNumber", "two"}, "The user default \"VLInstanceNumber\" is \"two\", which is not an instance number"},
      {{"-VLInstanceNumber", "2.5"}, "The user default \"VLInstanceNumber\" is \"2.5\", which is not an instance number"},
      {{"-VLInstanceNumber", "2147483648"},
       "The user default \"VLInstanceNumber\" is \"2147483648\", which is not an instance number"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), kProgram);
    int status = -1;
    std::string out = vltest::runProgram(args, scratch.directory + "/out", nullptr, 30000, &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("*** <VLApplicationMain>: Cannot initialize because:\\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.why), std::string::npos) << out;
    EXPECT_EQ(out.find("Listening on"), std::string::npos) << out;
  }
}

TEST(VLApplicationMainThread, ARunThatRaisesEndsWithStatusOne) {
  if (!vltest::haveProgram(kProgram.c_str())) GTEST_SKIP() << "no test application";
  Scratch scratch;
  int taken = VLCreateListenSocket(0, 1);
  ASSERT_GE(taken, 0);
  int status = -1;
  std::string out = vltest::runProgram({kProgram, "-VLPort", std::to_string(VLPortFromSocket(taken))},
                                       scratch.directory + "/out", nullptr, 30000, &status);
  VLCloseSocket(taken);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("*** <VLApplicationMain>: Exception during run:\\n"), std::string::npos) << out;
}

}  // namespace
