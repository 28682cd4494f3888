// The test application's Java session class over HTTP: the framework makes
// a Session (a Java subclass of VLSession in the unnamed package, found as
// the pages are) for every new session, and its invokeAction override
// counts the actions before the framework's own runs them. The page
// Counter shows the count and links to an action that shows it again;
// curl follows the link, whose URL carries the session ID (no cookie).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "java-bindings/velora/tests/velorajava_http_fixture.h"

namespace {

using velorajavahttp::JavaApplication;
using velorajavahttp::lowered;

const std::string kCounter = "/cgi-bin/Velora.exe/VeloraJavaTestApplication.vla/vc/Counter.vl";

// The page's link (tags and names in either case), "" for none.
std::string linkOf(const std::string& page) {
  std::string lower = lowered(page);
  size_t at = lower.find("<a href=\"");
  if (at == std::string::npos) return "";
  at += 9;
  return page.substr(at, page.find('"', at) - at);
}

// The count the page shows, -1 for none.
int actionsOf(const std::string& page) {
  size_t at = page.find("actions=");
  if (at == std::string::npos) return -1;
  return std::atoi(page.c_str() + at + 8);
}

class SessionDisplayGroupHttp : public JavaApplication {
 protected:
  // Gets the page, then follows its link rounds times; the counts shown, the first page's first.
  std::vector<int> follow(int rounds, const std::string& jar) {
    std::string page = curl(kCounter, {}, jar);
    std::vector<int> counts = {actionsOf(page)};
    for (int round = 0; round < rounds; round++) {
      std::string link = linkOf(page);
      EXPECT_FALSE(link.empty()) << page;
      if (link.empty()) break;
      page = curl(link, {}, jar);
      counts.push_back(actionsOf(page));
    }
    return counts;
  }
};

TEST_F(SessionDisplayGroupHttp, TheJavaSessionCountsItsActionsAndASecondSessionStartsAgain) {
  std::string first = curl(kCounter, {}, "first");
  // The session ID travels in the link, not in a cookie.
  EXPECT_EQ(lowered(first).find("set-cookie: vlsession"), std::string::npos) << first;
  EXPECT_EQ(follow(3, "first"), (std::vector<int>{0, 1, 2, 3})) << output();
  // A new session of its own, a new Session: its count starts again.
  EXPECT_EQ(follow(1, "second"), (std::vector<int>{0, 1})) << output();
}

class SessionDisplayGroupThreads : public JavaApplication {};

// Four clients at once, two pairs sharing a session's link, served by the
// two workers: each session's actions are counted once each, whichever
// worker ran them (the check-out keeps one request per session), and the
// application reports no race (the ThreadSanitizer tree's program).
TEST_F(SessionDisplayGroupThreads, FourClientsOfTwoSessionsAreCountedOncePerAction) {
  constexpr int kSessions = 2;
  constexpr int kClientsPerSession = 2;
  constexpr int kRounds = 3;
  std::string links[kSessions];
  for (int s = 0; s < kSessions; s++) {
    std::string page = curl(kCounter, {}, "session" + std::to_string(s));
    links[s] = linkOf(page);
    ASSERT_FALSE(links[s].empty()) << page;
  }
  std::vector<std::thread> clients;
  for (int s = 0; s < kSessions; s++)
    for (int c = 0; c < kClientsPerSession; c++)
      clients.emplace_back([&, s, c] {
        for (int r = 0; r < kRounds; r++) curl(links[s], {}, "client" + std::to_string(s) + std::to_string(c));
      });
  for (std::thread& client : clients) client.join();
  // One more action of each session shows its count: every earlier one, and this.
  for (int s = 0; s < kSessions; s++)
    EXPECT_EQ(actionsOf(curl(links[s], {}, "last" + std::to_string(s))), kClientsPerSession * kRounds + 1)
        << output();
}

}  // namespace
