// The monitor link between processes: each test starts a port service of
// its own, the monitor program VLTestMonitor (vending a root under
// "0-VLMonitor") and VLTestApplication on 127.0.0.1 with monitoring and
// debugging on. The test process also finds the application's instance
// name, as any process of the user could, and sends it what a monitor
// sends and what nothing outside may. Each test runs in a process of its
// own, which stays with the service it first connected to.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSConnection.h"
#include "keelson/text/KSString.h"
#include "services/porthold/daemon/tests/porthold_test_support.h"
#include "velora/server/tests/nginx_test_support.h"
#include "velora/server/tests/socket_test_support.h"

namespace {

using ks::sel;
using portholdtest::Program;
using portholdtest::Service;
using namespace std::chrono_literals;

const std::string kPrefix = "/cgi-bin/Velora.exe/VLTestApplication.vla";
const std::string kElsewhere = "http://127.0.0.1:1/Velora/Apps/Elsewhere";

KSString* S(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }

using Answer = vltest::HTTPAnswer;

// "name: reason" of what the block raised; "" when it raised nothing.
std::string raised(const std::function<void()>& block) {
  std::string what;
  KS_DURING
    block();
  KS_HANDLER
    what = std::string(localException->name()->UTF8String()) + ": " + localException->reason()->UTF8String();
  KS_ENDHANDLER
  return what;
}

class MonitorLink : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.serving()) << service.all(); }

  std::unique_ptr<Program> startMonitor() {
    auto monitor = std::make_unique<Program>(VL_TEST_MONITOR, std::vector<std::string>{kElsewhere}, Service::environment());
    EXPECT_FALSE(monitor->waitFor("ready").empty()) << monitor->all();
    return monitor;
  }

  // The application with monitoring and debugging on, listening on a port of
  // its own unless port is -1; extra defaults after those.
  void startApplication(std::vector<std::string> defaults = {}, bool listen = true) {
    port = listen ? vltest::freePort() : -1;
    std::vector<std::string> args = {"-VLPort", std::to_string(port), "-VLWorkerThreadCount", "2",
                                     "-VLMonitorEnabled", "YES", "-VLDebuggingEnabled", "YES",
                                     "-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"};
    args.insert(args.end(), defaults.begin(), defaults.end());
    std::vector<std::string> env = Service::environment();
    env.push_back("VL_TEST_MODE=components");
    app = std::make_unique<Program>(VL_TEST_APPLICATION, args, env);
    if (listen) {
      ASSERT_TRUE(vltest::acceptsWithin(port, 20000)) << app->all();
    }
  }

  std::string instance() const { return "VLTestApplication-" + std::to_string(port); }

  Answer get(const std::string& path) { return vltest::httpGet(port, path); }

  // Follows Main's link whose action raises: the exception page.
  Answer raiseOnAPage() {
    Answer main = get(kPrefix);
    std::string link;
    size_t at = 0;
    for (int n = 0; n < 2 && at != std::string::npos; n++) {
      at = main.body.find("href=\"", at);
      if (at == std::string::npos) break;
      at += 6;
      link = main.body.substr(at, main.body.find('"', at) - at);
    }
    return link.empty() ? Answer{} : get(link);
  }

  // The application's root as another process of the user reaches it.
  id applicationRoot() {
    return KSConnection::class_()->rootProxyForConnectionWithRegisteredName_host(S(instance()), nil);
  }

  ks::AutoreleasePool pool;  // first made, last gone
  Service service;
  int port = 0;
  std::unique_ptr<Program> app;
};

TEST_F(MonitorLink, TheMonitorSeesTheInstanceItsLogsAndExceptionsAndRedirectsRefusedVisitors) {
  auto monitor = startMonitor();
  startApplication();
  EXPECT_EQ(monitor->waitFor("registered:"), "registered: " + instance()) << app->all();

  EXPECT_EQ(get(kPrefix + "/tomonitor/x").status, 200);
  EXPECT_EQ(monitor->waitFor("log:"), "log: %@ to the monitor: " + kPrefix + "/tomonitor/x") << monitor->all();
  EXPECT_FALSE(app->waitFor("to the monitor: " + kPrefix + "/tomonitor/x").empty()) << "logged locally too";

  Answer page = raiseOnAPage();
  EXPECT_EQ(page.status, 200) << page.head;
  std::string report = monitor->waitFor("exception:");
  EXPECT_NE(report.find(" from " + instance()), std::string::npos) << monitor->all();

  id root = applicationRoot();
  ASSERT_NE(root, nil);
  // What the monitor may send passes.
  KSDictionary* figures = ks::send<KSDictionary*>(root, sel<"statistics">());
  ASSERT_NE(figures, nil);
  EXPECT_NE(figures->objectForKey(S("Transactions")), nil);
  EXPECT_NE(figures->objectForKey(S("StartedAt")), nil);
  ks::send<void>(root, sel<"_setShouldKill:">(), BOOL(NO));
  ks::send<void>(root, sel<"refuseNewSessions:">(), BOOL(YES));
  EXPECT_TRUE(ks::send<BOOL>(root, sel<"isRefusingNewSessions">()));

  // A new visitor goes where the monitor says.
  Answer visitor = get(kPrefix);
  EXPECT_EQ(visitor.status, 301) << visitor.head;
  EXPECT_NE(visitor.head.find("location: " + kElsewhere + "\r\n"), std::string::npos) << visitor.head;
  EXPECT_EQ(monitor->waitFor("asked:"), "asked: " + instance());

  // What no outside process may send is refused, and the application serves on.
  struct Refused {
    const char* what;
    std::function<void()> send;
  } refused[] = {
      {"terminate", [&] { ks::send<void>(root, sel<"terminate">()); }},
      {"scriptedClassWithPath:", [&] { ks::send<Class>(root, sel<"scriptedClassWithPath:">(), S("/tmp/Any.vls")); }},
      {"trace:", [&] { ks::send<void>(root, sel<"trace:">(), BOOL(YES)); }},
  };
  for (const Refused& r : refused) EXPECT_NE(raised(r.send), "") << r.what;
  EXPECT_EQ(get(kPrefix + "/t/x").status, 200);
}

TEST_F(MonitorLink, ABrokenLinkIsLoggedAndARestartedMonitorGetsTheNextReport) {
  auto monitor = startMonitor();
  startApplication();
  ASSERT_EQ(monitor->waitFor("registered:"), "registered: " + instance()) << app->all();
  monitor.reset();  // killed
  raiseOnAPage();
  EXPECT_FALSE(app->waitFor("VLApplication: Monitor connection was broken.  It was probably terminated.").empty())
      << app->all();
  auto restarted = startMonitor();
  raiseOnAPage();
  EXPECT_NE(restarted->waitFor("exception:").find(" from " + instance()), std::string::npos) << app->all();
}

TEST_F(MonitorLink, TheMonitorIsFoundOnThisMachineForUndefinedAndSubnet) {
  for (const char* host : {"Undefined", "subnet"}) {
    auto monitor = startMonitor();
    startApplication({"-VLMonitorHost", host});
    EXPECT_EQ(monitor->waitFor("registered:"), "registered: " + instance()) << host << "\n" << app->all();
    app.reset();
  }
}

TEST_F(MonitorLink, PortMinusOneStartsWithoutRegistering) {
  auto monitor = startMonitor();
  startApplication({}, false);
  EXPECT_FALSE(app->waitFor("'VLPort' was not specified on command-line or through user defaults. Starting as a "
                            "non-Monitorable app")
                   .empty())
      << app->all();
  EXPECT_EQ(monitor->waitFor("registered:", 2s), "");
}

TEST_F(MonitorLink, TerminateFromMonitorEndsTheProcessWithStatusZero) {
  auto monitor = startMonitor();
  startApplication();
  ASSERT_EQ(monitor->waitFor("registered:"), "registered: " + instance()) << app->all();
  id root = applicationRoot();
  ASSERT_NE(root, nil);
  ks::send<void>(root, sel<"_terminateFromMonitor">());
  EXPECT_EQ(app->wait(), 0) << app->all();
}

}  // namespace
