// The service's program: its command line, its single instance, its stops
// and its reports to a service manager.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "services/porthold/daemon/tests/porthold_test_support.h"

using namespace portholdtest;

namespace {

std::vector<std::string> environmentWith(const std::string& extra) {
  std::vector<std::string> env = Service::environment();
  env.push_back(extra);
  return env;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const usage[] = {
    "Porthold -install        to install the service",
    "Porthold -remove         to remove the service",
    "Porthold -d <params>     to run as a console app for debugging",
    "StartServiceCtrlDispatcher being called.",
    "This may take several seconds.  Please wait.",
};

}  // namespace

TEST(PortholdProgram, OneInstanceServesAndStopsOnInterrupt) {
  Service first;
  ASSERT_TRUE(first.serving()) << first.all();
  Program second(PORTHOLD_PROGRAM, {"-d"}, Service::environment());
  EXPECT_EQ(second.wait(), 1);
  EXPECT_FALSE(second.waitFor("The Tarvo Mach daemon is already running.").empty()) << second.all();
  EXPECT_EQ(__porthold_service_process(), first.pid());
  RawTask task("still");
  EXPECT_EQ(task.connect().at(porthold::codeAt), porthold::connected);
  first.signal(SIGINT);
  EXPECT_FALSE(first.waitFor("Stopping Tarvo Mach Daemon.").empty()) << first.all();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(__porthold_service_process(), 0);  // the lock went with it
}

TEST(PortholdProgram, CommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    bool console;
    const char* warning;  // the one warning expected, or null for none
  };
  const Case cases[] = {
      {{"-debug"}, true, nullptr},
      {{"-d", "-q", "-z"}, true, "warning: invalid option '-z'"},
      {{}, false, nullptr},
      {{"-x", "-t", "-y"}, false, "warning: invalid option '-x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "none" : c.arguments[0]);
    Service service(c.arguments);
    ASSERT_TRUE(service.serving()) << service.all();
    if (c.console) {
      EXPECT_FALSE(service.waitFor("Debugging Tarvo Mach Daemon.").empty());
    } else {
      for (const char* line : usage) EXPECT_FALSE(service.waitFor(line).empty()) << service.all();
    }
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait(), 0);
    // The service and its console warn the same way; only the console shows it here.
    if (c.console) {
      EXPECT_EQ(service.count("invalid option"), c.warning ? 1u : 0u) << service.all();
      if (c.warning) {
        EXPECT_EQ(service.count(c.warning), 1u);
      }
      EXPECT_EQ(service.count("Stopping Tarvo Mach Daemon."), 1u);
    }
  }
}

TEST(PortholdProgram, InstallsAndRemovesItsUnit) {
  std::string config = fastipctest::runtimeDirectory() + "/config";
  std::vector<std::string> env = environmentWith("XDG_CONFIG_HOME=" + config);
  std::string unit = config + "/systemd/user/Tarvo_Mach_Daemon.service";
  for (const char* option : {"-INSTALL", "/install"}) {
    SCOPED_TRACE(option);
    Program install(PORTHOLD_PROGRAM, {option}, env);
    EXPECT_EQ(install.wait(), 0);
    EXPECT_EQ(install.all(), "Tarvo Mach Daemon installed.\n");
  }
  std::string text = fileText(unit);
  EXPECT_NE(text.find("ExecStart=\"" + std::string(PORTHOLD_PROGRAM) + "\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Type=notify"), std::string::npos);
  size_t units = 0;
  for (auto& e : std::filesystem::directory_iterator(config + "/systemd/user")) units += !e.path().empty();
  EXPECT_EQ(units, 1u);

  Program running(PORTHOLD_PROGRAM, {}, env);
  ASSERT_TRUE(eventually([&] { return __porthold_service_process() == running.pid(); }));
  Program remove(PORTHOLD_PROGRAM, {"-remove"}, env);
  EXPECT_EQ(remove.wait(), 0);
  std::string said = remove.all();
  EXPECT_EQ(said.rfind("Stopping Tarvo Mach Daemon.", 0), 0u) << said;
  EXPECT_NE(said.find("\nTarvo Mach Daemon stopped.\nTarvo Mach Daemon removed.\n"), std::string::npos) << said;
  EXPECT_EQ(running.wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(unit));

  Program again(PORTHOLD_PROGRAM, {"-remove"}, env);
  EXPECT_EQ(again.wait(), 0);
  EXPECT_EQ(again.all().rfind("OpenService failed - ", 0), 0u) << again.all();
}

TEST(PortholdProgram, ReportsItsStatesToTheManager) {
  std::string path = fastipctest::runtimeDirectory() + "/notify";
  int manager = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(manager, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  timeval limit = {10, 0};
  setsockopt(manager, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  auto until = [&](const std::string& wanted) {
    char text[512];
    for (ssize_t n; (n = recv(manager, text, sizeof text - 1, 0)) > 0;) {
      if (std::string(text, static_cast<size_t>(n)).find(wanted) != std::string::npos) return true;
    }
    return false;
  };
  Program service(PORTHOLD_PROGRAM, {}, environmentWith("NOTIFY_SOCKET=" + path));
  EXPECT_TRUE(until("READY=1"));
  service.signal(SIGTERM);
  EXPECT_TRUE(until("STOPPING=1"));
  EXPECT_TRUE(until("STATUS=stopped\nEXIT_STATUS=0"));
  EXPECT_EQ(service.wait(), 0);
  close(manager);
}

namespace {

// Ended: no such process, or a zombie its new parent has yet to reap.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t name = text.rfind(')');
  return name == std::string::npos || text.compare(name, 3, ") Z") == 0;
}

// A peer that leaves a child holding its output open: "lingering <pid>".
pid_t leaveALingeringChild(Peer& peer) {
  std::string line = peer.ask("linger", "lingering ");
  EXPECT_FALSE(line.empty()) << peer.all();
  return line.empty() ? 0 : static_cast<pid_t>(strtol(line.c_str() + 10, nullptr, 10));
}

}  // namespace

// A process a test program started and left holding the output would keep
// the test waiting for the output's end for ever: ending the program ends
// its process group, and a wait that sees the output outlive the program
// says so.
TEST(PortholdTestPrograms, WhatAProgramLeavesHoldingItsOutputEndsWithIt) {
  auto start = Clock::now();
  pid_t destroyed = 0;
  {
    Peer peer;
    destroyed = leaveALingeringChild(peer);
    ASSERT_GT(destroyed, 0);
  }
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_TRUE(eventually([&] { return ended(destroyed); }));

  start = Clock::now();
  pid_t waited = 0;
  {
    Peer peer;
    waited = leaveALingeringChild(peer);
    ASSERT_GT(waited, 0);
    peer.send("exit");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(peer.wait(300ms), 0), "a process it started still holds it");
    EXPECT_TRUE(eventually([&] { return ended(waited); }));
  }
  EXPECT_LT(Clock::now() - start, 5s);
}
