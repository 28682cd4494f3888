// Java components over HTTP: the test application (VeloraJavaTestApplication)
// started on 127.0.0.1 with two workers from inside a copy of the wrapper
// VeloraJavaTest.vla, whose information file makes it start the Java machine; its pages Main
// and Second and the dynamic element Shouter are Java classes. curl gets
// and posts; the host stops the application by its process ID.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "java-bindings/velora/tests/velorajava_http_fixture.h"

namespace {

using velorajavahttp::JavaApplication;
using velorajavahttp::lowered;
using velorajavahttp::occurrences;

const std::string kMain = "/cgi-bin/Velora.exe/VeloraJavaTestApplication.vla/vc/Main.vl";

class ComponentHttp : public JavaApplication {};

// Main's greeting comes from its Java method through the value binding,
// once (the Java appendToResponse calls the framework's); Shouter, a Java
// dynamic element, renders it through appendContentString; the cookie the
// Java override added arrives.
TEST_F(ComponentHttp, MainShowsWhatItsJavaMethodsComputedAndItsJavaCookie) {
  std::string page = curl(kMain);
  EXPECT_EQ(occurrences(page, "greeting=six times seven is 42</p>"), 1u) << page;
  EXPECT_NE(page.find("shout=<b>SIX TIMES SEVEN IS 42</b>"), std::string::npos) << page;
  // Header names are in either case.
  EXPECT_NE(lowered(page).find("set-cookie: flavour=java"), std::string::npos) << page;
}

// The posted text reaches Main's Java field; its Java action answers
// pageWithName("Second") with the text handed on, which the next page shows.
TEST_F(ComponentHttp, APostedFormRunsTheJavaActionAndTheNextPageShowsTheValue) {
  std::string page = curl(kMain);
  std::string action = formAction(page);
  ASSERT_FALSE(action.empty()) << page;
  std::string next = curl(action, {"--data", "posted=hello%20there&send=Send"});
  EXPECT_NE(next.find("shown=hello there"), std::string::npos) << next << "\n" << output();
}

class ComponentHttpThreads : public JavaApplication {};

// Four clients at once, each getting Main several times, served by the two
// workers; every page is whole, and the application reports no race (the
// ThreadSanitizer tree's program; the fixture reads its output).
TEST_F(ComponentHttpThreads, FourConcurrentClientsOfMainAreServed) {
  constexpr int kClients = 4;
  constexpr int kRounds = 5;
  std::vector<std::string> pages[kClients];
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; c++)
    clients.emplace_back([&, c] {
      for (int r = 0; r < kRounds; r++) pages[c].push_back(curl(kMain, {}, "jar" + std::to_string(c)));
    });
  for (std::thread& client : clients) client.join();
  for (int c = 0; c < kClients; c++)
    for (const std::string& page : pages[c])
      EXPECT_EQ(occurrences(page, "greeting=six times seven is 42</p>"), 1u) << page;
}

}  // namespace
