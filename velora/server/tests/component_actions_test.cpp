// Component actions end to end: VLTestApplication in its components mode
// on 127.0.0.1, driven with curl keeping a cookie jar. Its page "Main"
// shows a counter and four links whose actions raise it, raise an
// exception, answer a response object, or raise it slowly while showing
// when the action ran. Its template pages Parent, Child and Links come
// from a wrapper in tests/data.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::kCurl;

using vltest::kPrefix;

class VLComponentActions : public vltest::TestApplicationProcess {
 protected:
  // Starts the program with these environment settings and user defaults.
  void start(std::vector<std::pair<const char*, const char*>> environment = {},
             std::vector<std::string> defaults = {}) {
    defaults.insert(defaults.begin(), {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"});
    launch(environment, defaults);
  }

  std::vector<std::string> curlArgs(std::vector<std::string> args, const std::string& jar) {
    args.insert(args.begin(), {kCurl, "-s", "-S", "--max-time", "15", "--noproxy", "*", "--path-as-is", "-c",
                               directory + "/" + jar, "-b", directory + "/" + jar});
    return args;
  }

  // The body of a GET of path, with the cookies of jar.
  std::string get(const std::string& path, std::vector<std::string> extra = {}, const std::string& jar = "jar") {
    extra.push_back("http://127.0.0.1:" + std::to_string(port) + path);
    int status = 0;
    std::string out =
        vltest::runProgram(curlArgs(extra, jar), directory + "/curl" + std::to_string(curls++), nullptr, 20000,
                           &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  // The href of link n (0 to 3) of a rendering of Main.
  static std::string link(const std::string& page, int n) {
    size_t at = 0;
    for (int i = 0; i <= n; i++) {
      at = page.find("href=\"", at);
      if (at == std::string::npos) return "(no link)";
      at += 6;
    }
    return page.substr(at, page.find('"', at) - at);
  }

  // The slow action's start and end as the page shows them.
  static std::pair<long long, long long> slow(const std::string& page) {
    size_t at = page.find("slow=");
    if (at == std::string::npos) return {0, 0};
    long long start = atoll(page.c_str() + at + 5);
    size_t dash = page.find('-', at);
    return {start, atoll(page.c_str() + dash + 1)};
  }
};

TEST_F(VLComponentActions, TheApplicationURLRendersMainAndItsLinkRaisesTheCounter) {
  start();
  for (const char* cookie : {"", "vlsid=abc"}) {
    SCOPED_TRACE(cookie);
    std::string first = get(kPrefix, *cookie ? std::vector<std::string>{"-H", std::string("cookie: ") + cookie}
                                              : std::vector<std::string>{});
    EXPECT_NE(first.find("Main count=0"), std::string::npos) << first;
    std::string href = link(first, 0);
    EXPECT_EQ(href.rfind(kPrefix + "/vc/", 0), 0u) << href;
    EXPECT_NE(get(href).find("Main count=1"), std::string::npos);
  }
  std::string lookups = get(kPrefix + "/lookups/x");
  EXPECT_EQ(lookups, "Main\n") << "one look-up, then the definition is cached";
}

TEST_F(VLComponentActions, ATemplatePageShowsItsChildAndTheChildsActionReachesTheParent) {
  std::string data = std::string(TARVO_SOURCE_DIR) + "/velora/server/tests/data";
  std::string wrapper = data + "/apps/VLTestApplication.vla";
  start({{"VL_TEST_WRAPPER", wrapper.c_str()}});
  std::string first = get(kPrefix + "/vc/Parent.vl");
  std::string href = link(first, 0);
  EXPECT_EQ(href.rfind(kPrefix + "/vc/", 0), 0u) << href;
  std::string shown = first;
  shown.replace(shown.find(href), href.size(), "{href}");
  EXPECT_EQ(shown, vltest::fileText(data + "/golden/parent.html"));
  // Child's action counts in the child; its binding carries the count up.
  std::string next = get(href);
  EXPECT_NE(next.find("clicks=1</div>\n<p>total=1</p>"), std::string::npos) << next;
  EXPECT_NE(get(link(next, 0)).find("clicks=2</div>\n<p>total=2</p>"), std::string::npos);
}

TEST_F(VLComponentActions, ARepeatedLinkActsOnTheTurnItsURLNamesAndOnNoOther) {
  std::string wrapper = vltest::testApplicationWrapper();
  start({{"VL_TEST_WRAPPER", wrapper.c_str()}});
  std::string first = get(kPrefix + "/vc/Links.vl");
  for (const char* part : {"clicked 0", ">c&lt;t</a></li>", "<p>off<A href="})
    EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
  std::string page = get(link(first, 2));
  ASSERT_NE(page.find("clicked 2"), std::string::npos) << page;
  // The turn is the one component where the first and third links differ.
  std::string one = link(page, 0), three = link(page, 2);
  size_t turn = std::mismatch(one.begin(), one.end(), three.begin()).first - one.begin();
  ASSERT_LT(turn, one.size()) << one << " " << three;
  for (const char* crafted : {"5", "9", "x", "-1"}) {
    std::string url = three;
    url.replace(turn, 1, crafted);
    std::string again = get(url);
    EXPECT_NE(again.find("clicked 2"), std::string::npos) << url << ": " << again;
  }
  // The disabled link renders no URL; it is the element right before the last link.
  std::string last = link(page, 5);
  size_t dot = last.rfind('.');
  std::string off = last.substr(0, dot + 1) + std::to_string(atoi(last.c_str() + dot + 1) - 1);
  EXPECT_EQ(get(off, {"-o", "/dev/null", "-w", "%{http_code}"}), "204") << off;
  EXPECT_EQ(get(last, {"-D", directory + "/head", "-o", "/dev/null", "-w", "%{http_code}"}), "302");
  std::string head = vltest::fileText(directory + "/head");
  EXPECT_NE(head.find("location: "), std::string::npos) << head;
  EXPECT_NE(head.find("/elsewhere\r\n"), std::string::npos) << head;
  // The link naming a page makes it.
  std::string made = get(link(page, 6));
  EXPECT_NE(made.find("<h1>Shop</h1>"), std::string::npos) << made;
}

TEST_F(VLComponentActions, StaleIDCookiesOnAFirstRequestAreCleared) {
  start();
  struct Case {
    const char* cookie;
    bool cleared;
  } cases[] = {{"vlsid=old; vlinst=3", true}, {"theme=dark", false}};
  for (const Case& c : cases) {
    std::string page = get(kPrefix, {"-D", directory + "/head", "-H", std::string("cookie: ") + c.cookie}, c.cookie);
    EXPECT_NE(page.find("Main count=0"), std::string::npos) << page;
    std::string head = vltest::fileText(directory + "/head");
    // An ID cookie the session does not want is written again already expired.
    for (const char* name : {"set-cookie: vlsid=", "set-cookie: vlinst="})
      EXPECT_EQ(head.find(name) != std::string::npos && head.find("expires=") != std::string::npos, c.cleared)
          << c.cookie << "\n" << head;
  }
}

TEST_F(VLComponentActions, PagesLeaveTheCacheByItsSizeAndUnknownSessionsHaveTimedOut) {
  start({{"VL_TEST_PAGE_CACHE", "2"}});
  std::string first = get(kPrefix);
  std::string page = first;
  for (int i = 0; i < 3; i++) page = get(link(page, 0));
  EXPECT_NE(page.find("Main count=3"), std::string::npos) << page;
  std::string gone = get(link(first, 0));
  EXPECT_NE(gone.find("You backtracked too far.\nThe application backtracking limit of 2 has been exceeded."),
            std::string::npos)
      << gone;
  std::string unknown = get(kPrefix + "/vc/nosuchsession/1.0");
  EXPECT_NE(unknown.find("Your session has timed out."), std::string::npos) << unknown;
}

TEST_F(VLComponentActions, WithoutAPageCacheThePageNamedInTheURLIsMadeAgain) {
  start({{"VL_TEST_PAGE_CACHE", "0"}});
  std::string first = get(kPrefix);
  std::string href = link(first, 0);
  EXPECT_NE(href.find("/vc/Main/"), std::string::npos) << href;
  for (int i = 0; i < 2; i++) EXPECT_NE(get(href).find("Main count=1"), std::string::npos) << "a new page each time";
}

TEST_F(VLComponentActions, ActionsThatRaiseOrAnswerAResponse) {
  start();
  std::string first = get(kPrefix);
  auto began = std::chrono::steady_clock::now();
  std::string failed = get(link(first, 1));
  EXPECT_NE(failed.find("KSGenericException exception"), std::string::npos) << failed;
  // The session went back to the store: its next request is served at once.
  std::string next = get(link(first, 0));
  EXPECT_NE(next.find("Main count=1"), std::string::npos) << next;
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  EXPECT_EQ(get(link(next, 2)), "a response of the action\n");
  EXPECT_NE(get(link(next, 0)).find("Main count=2"), std::string::npos) << "an action answering nil keeps the page";
  std::string log = vltest::fileText(directory + "/app.out");
  EXPECT_NE(log.find("KSGenericException exception occurred while handling request:"), std::string::npos) << log;
}

TEST_F(VLComponentActions, ARepeatedSubmissionRunsItsActionOnce) {
  start({{"VL_TEST_REFRESH", "YES"}});
  std::string first = get(kPrefix);
  std::string href = link(first, 0);
  std::string once = get(href, {"-D", directory + "/head"});
  std::string twice = get(href);
  EXPECT_NE(once.find("Main count=1"), std::string::npos) << once;
  EXPECT_NE(twice.find("Main count=1"), std::string::npos) << twice;
  EXPECT_NE(vltest::fileText(directory + "/head").find("cache-control:"), std::string::npos);
}

TEST_F(VLComponentActions, PageNamesThatClimbAreRefusedBeforeAnyLookUp) {
  for (const char* size : {"0", "30"}) {
    SCOPED_TRACE(size);
    start({{"VL_TEST_PAGE_CACHE", size}});
    std::string first = get(kPrefix);
    std::string href = link(first, 0);
    std::string session = href.substr(0, href.rfind('/'));
    session = session.substr(session.rfind('/') + 1);
    // A first request naming the page, and without a page cache one whose page is made again.
    std::vector<std::string> paths = {kPrefix + "/vc/x/../Secret.vl"};
    if (std::string(size) == "0") paths.push_back(kPrefix + "/vc/x/../Secret.vl/" + session + "/5.0");
    for (const std::string& path : paths) {
      std::string refused = get(path);
      EXPECT_NE(refused.find("KSGenericException exception"), std::string::npos) << path << ": " << refused;
    }
    EXPECT_EQ(get(kPrefix + "/lookups/x"), "Main\n");
    kill(pid, SIGKILL);
    vltest::waitProgram(pid, nullptr, 5000);
    pid = -1;
  }
}

TEST_F(VLComponentActions, ConcurrentRequestsOfOneSessionRunOneAfterTheOtherWhileSessionsMayOverlap) {
  start({}, {"-VLAllowsConcurrentRequestHandling", "YES"});
  std::string a = get(kPrefix, {}, "a"), b = get(kPrefix, {}, "b");
  // Two slow actions at once: of two sessions, then twice of one.
  struct Case {
    std::string first, second;
    bool overlap;
  } cases[] = {{link(a, 3), link(b, 3), true}, {link(a, 3), link(a, 3), false}};
  for (const Case& c : cases) {
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    pid_t one = vltest::startProgram(curlArgs({url + c.first}, "x1"), directory + "/slow1");
    pid_t two = vltest::startProgram(curlArgs({url + c.second}, "x2"), directory + "/slow2");
    EXPECT_EQ(vltest::waitProgram(one, nullptr, 20000), 0);
    EXPECT_EQ(vltest::waitProgram(two, nullptr, 20000), 0);
    auto [s1, e1] = slow(vltest::fileText(directory + "/slow1"));
    auto [s2, e2] = slow(vltest::fileText(directory + "/slow2"));
    ASSERT_GT(s1 * s2, 0) << vltest::fileText(directory + "/slow1") << vltest::fileText(directory + "/slow2");
    EXPECT_EQ(s1 < e2 && s2 < e1, c.overlap) << s1 << "-" << e1 << " " << s2 << "-" << e2;
  }
}

// Without an adaptor URL the URLs begin with the request's own prefix. Sent
// as raw bytes, one that holds what a URL may not comes back
// percent-encoded in every URL: the links, the form's action, the images'
// data URLs and the reply line of a client component's request (a script
// string), never as it came.
TEST_F(VLComponentActions, ARequestsOwnPrefixComesBackPercentEncodedInEveryURL) {
  std::string wrapper = vltest::testApplicationWrapper();
  launch({{"VL_TEST_WRAPPER", wrapper.c_str()}}, {});
  const std::string raw = "/a\"b<c>d\\e^f%zz\xc3\xa9/Velora";
  const std::string encoded = "/a%22b%3Cc%3Ed%5Ce%5Ef%25zz%C3%A9/Velora";
  const std::string app = "/VLTestApplication.vla";
  auto rawGet = [&](const std::string& path) {
    int s = vltest::connectTo(port);
    vltest::sendAll(s, "GET " + path + " HTTP/1.0\r\n\r\n");
    std::string got = vltest::receive(s, "", 15000);
    close(s);
    size_t split = got.find("\r\n\r\n");
    return split == std::string::npos ? got : got.substr(split + 4);
  };
  std::string links = rawGet(raw + app + "/vc/Links.vl");
  std::string next = link(links, 6);
  ASSERT_EQ(next.rfind(encoded + app + "/vc/", 0), 0u) << links;
  struct {
    std::string path;
    int urls;  // how many URLs of the application the answer holds
  } cases[] = {
      {app + "/vc/Links.vl", 7},
      {app + "/vc/Lists.vl", 3},  // the form's action and two images' data URLs
      {next.substr(encoded.size()) + "?VLRemoteInvocationPost=1", 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string body = rawGet(raw + c.path);
    int found = 0;
    for (size_t at = body.find(app); at != std::string::npos; at = body.find(app, at + 1)) {
      found++;
      EXPECT_EQ(body.compare(at - encoded.size(), encoded.size(), encoded), 0) << body;
    }
    EXPECT_EQ(found, c.urls) << body;
    for (const char* unsafe : {"b<c>", "\"b", "&quot;b", "\\e", "\xc3\xa9"})
      EXPECT_EQ(body.find(unsafe), std::string::npos) << unsafe << " in " << body;
    if (&c == &cases[2]) {
      EXPECT_EQ(body.rfind("VLRemoteInvocationReplyURL = \"" + encoded + app + "/vc/", 0), 0u) << body;
    }
  }
}

// Pages, direct actions' answers and resources say that they may be framed
// only by their own origin and are no other type than they say, unless the
// application turns that off.
TEST_F(VLComponentActions, AnswersForbidForeignFramingAndTypeSniffingUnlessTurnedOff) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "default" : "turned off");
    start({}, on ? std::vector<std::string>{} : std::vector<std::string>{"-VLProtectionHeadersEnabled", "NO"});
    for (const char* path : {"", "/wa/plain", "/vc/Main.vl"}) {
      get(kPrefix + path, {"-D", directory + "/head", "-o", "/dev/null"});
      std::string head = vltest::fileText(directory + "/head");
      EXPECT_EQ(head.find("\r\nx-frame-options: SAMEORIGIN\r\n") != std::string::npos, on) << path << "\n" << head;
      EXPECT_EQ(head.find("\r\nx-content-type-options: nosniff\r\n") != std::string::npos, on) << path << "\n"
                                                                                              << head;
    }
    kill(pid, SIGKILL);
    vltest::waitProgram(pid, nullptr, 5000);
    pid = -1;
  }
}

}  // namespace
