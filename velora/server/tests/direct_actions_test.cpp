// Direct actions end to end: VLTestApplication (components mode, so that
// "Main" exists) on 127.0.0.1, driven with curl. Its actions are in
// programs/VLTestDirectActions.cpp; what raises is read from its log.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::kCurl;

using vltest::kPrefix;

struct ActionAnswer {
  std::string head;  // status line and headers, lower-cased names
  std::string body;
  bool hasHeader(const std::string& line) const { return head.find("\r\n" + line + "\r\n") != std::string::npos; }
  std::string header(const std::string& name) const {
    size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "(none)";
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
  }
  int status() const { return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0; }
};

class VLDirectActions : public vltest::TestApplicationProcess {
 protected:
  void start(std::vector<std::pair<const char*, const char*>> environment, std::vector<std::string> defaults) {
    launch(environment, defaults);
  }
  void start() { launch({}, {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"}); }

  // The answer to path, with curl's extra arguments; header names lower-cased.
  ActionAnswer fetch(const std::string& path, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {kCurl, "-s", "-S", "-i", "--max-time", "15", "--noproxy", "*", "--path-as-is"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("http://127.0.0.1:" + std::to_string(port) + path);
    int status = 0;
    std::string out = vltest::runProgram(args, directory + "/curl" + std::to_string(curls++), nullptr, 20000, &status);
    EXPECT_EQ(status, 0) << out;
    size_t split = out.find("\r\n\r\n");
    ActionAnswer answer{out.substr(0, split), split == std::string::npos ? "" : out.substr(split + 4)};
    for (size_t line = answer.head.find("\r\n"); line != std::string::npos; line = answer.head.find("\r\n", line + 2))
      for (size_t i = line + 2; i < answer.head.size() && answer.head[i] != ':' && answer.head[i] != '\r'; i++)
        answer.head[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(answer.head[i])));
    return answer;
  }
};

TEST_F(VLDirectActions, TheURLNamesTheClassAndTheAction) {
  start();
  struct {
    const char* path;
    std::vector<std::string> curl;
    const char* body;
  } cases[] = {
      {"/wa/Cart", {}, "cart default"},
      {"/wa/Cart/add", {}, "cart add"},
      {"/wa/plain", {}, "plain"},
      {"/wa/DirectAction/plain", {}, "plain"},
      {"/wa/nil", {},
       "<HTML><HEAD><TITLE>Error</TITLE></HEAD><BODY>The result of a direct action returned NULL/nil.</BODY></HTML>"},
      {"/wa/form?a=1&b=2", {}, "a=1 b=2 missing=[]"},
      {"/wa/form?a=1", {}, "a=1 b=nil missing=[]"},
      {"/wa/plain", {"-d", "VLSubmitAction=first&VLSubmitAction=second&second=Go"}, "second"},
      {"/wa/plain", {"-d", "VLSubmitAction=first&VLSubmitAction=second&first=Go"}, "first"},
      {"/wa/plain", {"-d", "VLSubmitAction=first&VLSubmitAction=Cart%2Fadd&Cart%2Fadd.x=3&Cart%2Fadd.y=4"}, "cart add"},
      {"/wa/plain", {"-d", "VLSubmitAction=first&other=Go"}, "plain"},
  };
  for (auto& c : cases) {
    ActionAnswer answer = fetch(kPrefix + c.path, c.curl);
    EXPECT_EQ(answer.status(), 200) << c.path;
    EXPECT_EQ(answer.body, c.body) << c.path << " " << (c.curl.empty() ? "" : c.curl[1]);
  }
}

TEST_F(VLDirectActions, SessionsComeOnlyWhenAskedAndNoPathRendersMainUncached) {
  start();
  ActionAnswer existing = fetch(kPrefix + "/wa/existing");
  EXPECT_EQ(existing.body, "existing=nil active=0");
  EXPECT_EQ(existing.header("set-cookie"), "(none)");
  EXPECT_EQ(fetch(kPrefix + "/wa/existing").body, "existing=nil active=0") << "the first made none";

  ActionAnswer recorded = fetch(kPrefix + "/wa/plain", {"-H", "x-velora-recording: yes"});
  EXPECT_EQ(recorded.header("x-velora-ids-url"), "yes");
  EXPECT_EQ(recorded.header("x-velora-application-number"), "-1");
  EXPECT_EQ(recorded.header("x-velora-session-id"), "(none)") << "no session, and the action's name is no ID";
  EXPECT_EQ(recorded.header("x-velora-ids-cookie"), "(none)");
  EXPECT_EQ(fetch(kPrefix + "/wa/plain").header("x-velora-ids-url"), "(none)") << "only when recording";

  ActionAnswer session = fetch(kPrefix + "/wa/session");
  ASSERT_EQ(session.body.rfind("session=", 0), 0u) << session.body;
  std::string id = session.body.substr(8);
  EXPECT_EQ(fetch(kPrefix + "/wa/existing?vlsid=" + id).body, "existing=" + id + " active=1");
  ActionAnswer named = fetch(kPrefix + "/wa/plain?vlsid=" + id, {"-H", "x-velora-recording: yes"});
  EXPECT_EQ(named.header("x-velora-session-id"), id);

  ActionAnswer main = fetch(kPrefix + "/wa");
  EXPECT_NE(main.body.find("Main count=0"), std::string::npos) << main.body;
  EXPECT_EQ(main.header("pragma"), "no-cache");
  EXPECT_TRUE(main.hasHeader("cache-control: no-cache")) << main.head;
}

TEST_F(VLDirectActions, FailuresAnswerTheExceptionPageAndAreLogged) {
  start();
  struct {
    const char* path;
    const char* logged;
  } cases[] = {
      {"/wa/a/b/c", "Direct Action type URL \"" },
      {"/wa/Nope/x", "Couldn't locate direct action class named \"Nope\"."},
      {"/wa/NotAnAction/x", "Couldn't locate direct action class named \"NotAnAction\"."},
      {"/wa/Cart/nothing", "Couldn't locate action named 'nothingAction' in class 'Cart'."},
      {"/wa/Cart/setA:", "Couldn't locate action named 'setA:Action' in class 'Cart'."},
  };
  for (auto& c : cases) {
    ActionAnswer answer = fetch(kPrefix + c.path);
    EXPECT_NE(answer.status(), 0) << c.path;
    std::string log = vltest::fileText(directory + "/app.out");
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.path << "\n" << log;
  }
  std::string log = vltest::fileText(directory + "/app.out");
  EXPECT_NE(log.find("<VLDirectActionRequestHandler>: KSGenericException exception occurred while handling request:"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("/wa/a/b/c\" doesn't contain direct action class and/or action name."), std::string::npos) << log;
  EXPECT_EQ(fetch(kPrefix + "/wa/plain").body, "plain") << "the application serves on";
}

// A session ID reaches its session only by a way the session sends it:
// an attacker's ID planted in a link reaches nothing of a session that
// keeps its ID in cookies, a planted cookie nothing of one that keeps it in
// URLs. A refused ID counts as none: a component action makes a new
// session, with a new ID, for the visitor.
TEST_F(VLDirectActions, AnIDReachesItsSessionOnlyByTheWayTheSessionSendsIt) {
  struct {
    const char* ids;  // VL_TEST_SESSION_IDS, "" for URLs only
    bool byCookie;    // how the visitor's request names the planted ID
    bool reached;
  } cases[] = {
      {"", false, true},       {"", true, false},      {"cookies", true, true},
      {"cookies", false, false}, {"both", false, true}, {"both", true, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string("ids=") + c.ids + (c.byCookie ? " by cookie" : " by URL"));
    if (*c.ids) start({{"VL_TEST_SESSION_IDS", c.ids}}, {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"});
    else start();
    ActionAnswer made = fetch(kPrefix + "/wa/session");
    ASSERT_EQ(made.body.rfind("session=", 0), 0u) << made.body;
    std::string id = made.body.substr(8);
    auto named = [&](const std::string& path) {
      return c.byCookie ? fetch(kPrefix + path, {"-H", "cookie: vlsid=" + id})
                        : fetch(kPrefix + path + (path.find('?') == std::string::npos ? "?" : "&") + "vlsid=" + id);
    };
    EXPECT_EQ(named("/wa/existing").body, c.reached ? "existing=" + id + " active=1" : "existing=nil active=1");
    // The component page: in the planted session only where it is reached.
    ActionAnswer page = named("/vc/Main.vl");
    EXPECT_EQ(page.status(), 200) << page.head << page.body;
    EXPECT_NE(page.body.find("Main count=0"), std::string::npos) << page.body;
    bool sent = page.body.find(id) != std::string::npos || page.header("set-cookie").find("vlsid=" + id) == 0;
    EXPECT_EQ(sent, c.reached) << page.head << "\n" << page.body;
    EXPECT_EQ(fetch(kPrefix + "/wa/existing").body,
              std::string("existing=nil active=") + (c.reached ? "1" : "2"))
        << "a refused ID made the visitor a session of its own";
    kill(pid, SIGKILL);
    vltest::waitProgram(pid, nullptr, 5000);
    pid = -1;
  }
}

// A renewal gives the session a new ID at once, keeps what it holds, and
// the old ID names nothing after it.
TEST_F(VLDirectActions, ARenewedSessionAnswersToItsNewIDOnly) {
  start();
  std::string id = fetch(kPrefix + "/wa/session").body.substr(8);
  ActionAnswer renewed = fetch(kPrefix + "/wa/renew?vlsid=" + id);
  ASSERT_EQ(renewed.body.rfind("old=" + id + " new=", 0), 0u) << renewed.body;
  std::string fresh = renewed.body.substr(renewed.body.find(" new=") + 5);
  EXPECT_NE(fresh, id);
  EXPECT_EQ(fresh.size(), id.size());
  EXPECT_EQ(fetch(kPrefix + "/wa/mark?vlsid=" + id).body, "mark=nil");
  EXPECT_EQ(fetch(kPrefix + "/wa/mark?vlsid=" + fresh).body, "mark=kept id=" + fresh);
  EXPECT_EQ(fetch(kPrefix + "/wa/existing").body, "existing=nil active=1") << "one session, not two";
  // The component handler finds it under its new ID only.
  std::string old = fetch(kPrefix + "/vc/Main.vl/" + id).body;
  EXPECT_EQ(old.find(id), std::string::npos) << old;
  std::string page = fetch(kPrefix + "/vc/Main.vl/" + fresh).body;
  EXPECT_NE(page.find("/" + fresh + "/"), std::string::npos) << page;
}

// An action that cannot be performed still gives its object back: after
// such requests the program ends with nothing left alive, which the leak
// checker of a sanitized build reports in the exit status and the log.
TEST_F(VLDirectActions, AnActionThatCannotBePerformedIsFreed) {
  start();
  for (const char* path : {"/wa/Cart/nothing", "/wa/nothing", "/wa/Cart/setA:"}) {
    ActionAnswer answer = fetch(kPrefix + path);
    EXPECT_NE(answer.status(), 0) << path;
    EXPECT_EQ(answer.body.find("plain"), std::string::npos) << path << ": the exception page";
  }
  EXPECT_NE(vltest::fileText(directory + "/app.out").find("Couldn't locate action named 'nothingAction'"),
            std::string::npos);
  EXPECT_EQ(fetch(kPrefix + "/wa/plain").body, "plain");
  fetch(kPrefix + "/quit/now");
  int status = vltest::waitProgram(pid, nullptr, 20000);
  pid = -1;
  std::string log = vltest::fileText(directory + "/app.out");
  EXPECT_EQ(status, 0) << log;
  EXPECT_EQ(log.find("LeakSanitizer"), std::string::npos) << log;
}

// Without a configured adaptor URL the location begins with the request's
// own prefix, a leading run of "/" and "\" made one "/".
TEST_F(VLDirectActions, ARefusingInstanceSendsNewVisitorsToThisHostWithoutItsNumber) {
  start({{"VL_TEST_REFUSE", "YES"}}, {});
  const std::string app = "/VLTestApplication.vla";
  struct {
    std::string path;
    std::vector<std::string> curl;
    int status;
    std::string location;
  } cases[] = {
      {kPrefix + "/wa/plain", {}, 301, kPrefix + "/wa/plain"},
      {kPrefix + "/4/wa/plain?x=1", {}, 301, kPrefix + "/wa/plain?x=1"},
      {"//evil.example/cgi-bin/Velora.exe" + app + "/wa/plain", {}, 301,
       "/evil.example/cgi-bin/Velora.exe" + app + "/wa/plain"},
      {"/\\evil.example/cgi-bin/Velora.exe" + app + "/wa/plain", {}, 301,
       "/evil.example/cgi-bin/Velora.exe" + app + "/wa/plain"},
      {kPrefix + "/wa/plain", {"-H", "cookie: vlsid=abc"}, 200, "(none)"},
      {kPrefix + "/wa/plain?vlsid=abc", {}, 200, "(none)"},
  };
  for (auto& c : cases) {
    ActionAnswer answer = fetch(c.path, c.curl);
    EXPECT_EQ(answer.status(), c.status) << c.path;
    EXPECT_EQ(answer.header("location"), c.location) << c.path;
  }
}

TEST_F(VLDirectActions, UploadsArriveWholeUpToTheBodyLimit) {
  start({}, {"-VLMaximumRequestContentLength", "100000"});
  std::string bytes;
  for (int i = 0; i < 5000; i++) bytes += static_cast<char>((i * 7) % 256);
  std::ofstream(directory + "/x.bin", std::ios::binary) << bytes;
  ActionAnswer answer = fetch(kPrefix + "/wa/upload", {"-F", "upload=@" + directory + "/x.bin", "-F", "note=hi"});
  EXPECT_EQ(answer.status(), 200);
  EXPECT_TRUE(answer.body == "name=x.bin\n" + bytes) << answer.body.size();

  std::string big(200000, 'b');
  std::ofstream(directory + "/big.bin", std::ios::binary) << big;
  ActionAnswer refused = fetch(kPrefix + "/wa/upload", {"-F", "upload=@" + directory + "/big.bin"});
  EXPECT_EQ(refused.status(), 413) << refused.head;
}

// One Japanese text posted in each Japanese encoding: with detection on,
// the page finds the encoding and shows the same text every time.
TEST_F(VLDirectActions, JapaneseFormValuesDecodeInTheEncodingDetected) {
  start();
  struct {
    const char* encoding;
    const char* form;
    int number;
  } cases[] = {
      {"Shift JIS", "t=%93%FA%96%7B%8C%EA", 8},
      {"EUC", "t=%C6%FC%CB%DC%B8%EC", 3},
      {"ISO-2022-JP", "t=%1B%24BF%7CK%5C8l%1B%28B", 21},
  };
  for (auto& c : cases) {
    ActionAnswer answer = fetch(kPrefix + "/wa/detected", {"-d", c.form});
    EXPECT_EQ(answer.status(), 200) << c.encoding;
    EXPECT_EQ(answer.body, "t=\u65E5\u672C\u8A9E encoding=" + std::to_string(c.number)) << c.encoding;
  }
}

}  // namespace
