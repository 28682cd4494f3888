// Requests without a session ID, many of them, against VLTestApplication
// (components mode) on 127.0.0.1: a session whose ID the response did not
// carry is not kept, past the session limit a new session answers 503 with
// a Retry-After while a session made before serves on, and sessions of a
// single request leave after their shorter time-out. The program's live
// sessions come from its handler "sessions"; its resident memory from
// /proc, with the allocator's quarantine of a sanitized build kept small so
// that freed memory is given back as it would be without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "velora/server/tests/socket_test_support.h"
#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::kPrefix;
constexpr int kClients = 4;
constexpr int kFloodRequests = 20000;  // half that make a session they do not show, half the page Main
constexpr int kSessionLimit = 100;

using Answer = vltest::HTTPAnswer;

class VLSessionFlood : public vltest::TestApplicationProcess {
 protected:
  std::string asanOptions;

  void start(std::vector<std::string> defaults) {
    // A small quarantine: freed blocks go back to the allocator at once.
    const char* inherited = getenv("ASAN_OPTIONS");
    asanOptions = std::string(inherited ? inherited : "") + (inherited && *inherited ? ":" : "") +
                  "quarantine_size_mb=4:thread_local_quarantine_size_kb=64";
    defaults.insert(defaults.begin(), {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"});
    std::string saved = inherited ? inherited : "";
    launch({{"ASAN_OPTIONS", asanOptions.c_str()}}, defaults);
    // launch unsets what it set: the test's own options come back.
    if (inherited) setenv("ASAN_OPTIONS", saved.c_str(), 1);
  }

  Answer get(const std::string& path) { return vltest::httpGet(port, path); }

  std::string sessions() { return get(kPrefix + "/sessions/x").body; }

  // The program's resident memory in KiB.
  long residentKiB() {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }

  // count GETs of path spread over the clients; the answers by status.
  std::vector<int> flood(const std::string& path, int count, std::string* retryAfter) {
    std::atomic<int> next{0}, ok{0}, busy{0}, other{0};
    std::atomic<bool> sawRetry{false};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; c++)
      clients.emplace_back([&] {
        while (next.fetch_add(1) < count && std::chrono::steady_clock::now() < deadline) {
          Answer answer = get(path);
          if (answer.status == 200) ok++;
          else if (answer.status == 503) {
            busy++;
            if (!sawRetry.exchange(true)) *retryAfter = answer.head;
          } else other++;
        }
      });
    for (auto& client : clients) client.join();
    return {ok.load(), busy.load(), other.load()};
  }

  // The first link of a rendering of Main.
  static std::string link(const std::string& page) {
    size_t at = page.find("href=\"");
    if (at == std::string::npos) return "(no link)";
    at += 6;
    return page.substr(at, page.find('"', at) - at);
  }
};

TEST_F(VLSessionFlood, RequestsWithoutAnIDKeepNoSessionTheyCannotReachAndStopAtTheLimit) {
  start({"-VLMaximumSessions", std::to_string(kSessionLimit)});
  // A user's session, made before and used twice: it has the full time-out.
  std::string user = link(get(kPrefix).body);
  ASSERT_EQ(user.rfind(kPrefix + "/vc/", 0), 0u) << user;
  ASSERT_NE(get(user).body.find("Main count=1"), std::string::npos);
  user = link(get(user).body);
  EXPECT_EQ(sessions(), "active=1 allocated=1");
  long startKiB = residentKiB();

  // Sessions whose ID no answer carried: none stays.
  std::string retry;
  std::vector<int> touched = flood(kPrefix + "/wa/touch", kFloodRequests / 2, &retry);
  EXPECT_EQ(touched, (std::vector<int>{kFloodRequests / 2, 0, 0}));
  EXPECT_EQ(sessions(), "active=1 allocated=1");
  long touchedKiB = residentKiB();

  // The page Main sends its ID in its links: those stay, up to the limit.
  std::vector<int> pages = flood(kPrefix, kFloodRequests / 2, &retry);
  EXPECT_EQ(pages, (std::vector<int>{kSessionLimit - 1, kFloodRequests / 2 - (kSessionLimit - 1), 0}));
  EXPECT_NE(retry.find("\r\nretry-after: 60\r\n"), std::string::npos) << retry;
  EXPECT_EQ(sessions(), "active=" + std::to_string(kSessionLimit) + " allocated=" + std::to_string(kSessionLimit));
  long pagesKiB = residentKiB();
  std::printf("resident KiB: at start %ld, after %d unshown sessions %ld, after %d pages %ld\n", startKiB,
              kFloodRequests / 2, touchedKiB, kFloodRequests / 2, pagesKiB);
  // Keeping the 20 000 sessions took about 30 MiB more here, not keeping
  // them about 10 (the allocator's arenas filling under the load).
  EXPECT_LT(pagesKiB - startKiB, 20 * 1024);

  // The user's session serves on at the limit.
  std::string page = get(user).body;
  EXPECT_NE(page.find("Main count=3"), std::string::npos) << page;
}

TEST_F(VLSessionFlood, SessionsOfASingleRequestLeaveAfterTheirShorterTimeOut) {
  start({"-VLMaximumSessions", "10", "-VLSingleRequestSessionTimeOut", "2"});
  std::string user = link(get(kPrefix).body);
  std::string page = get(user).body;
  ASSERT_NE(page.find("Main count=1"), std::string::npos) << page;
  std::string retry;
  EXPECT_EQ(flood(kPrefix, 20, &retry), (std::vector<int>{9, 11, 0}));
  std::string left;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((left = sessions()) != "active=1 allocated=1" && std::chrono::steady_clock::now() < deadline)
    usleep(100000);
  EXPECT_EQ(left, "active=1 allocated=1") << "the user's session stays, with its own time-out";
  EXPECT_EQ(get(kPrefix).status, 200) << "below the limit again";
  EXPECT_NE(get(link(page)).body.find("Main count=2"), std::string::npos);
}

}  // namespace
