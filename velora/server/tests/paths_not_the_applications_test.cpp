// Direct requests for paths that are not the application's, against
// VLTestApplication (components mode, whose default handler makes a
// session and renders Main) on 127.0.0.1: a browser's icon, a robots file
// or any other path that is no URL of the application answer 404 and
// leave no session, and so does a URL naming another application, while
// the server's address alone still answers the entry page. The live
// sessions come from the program's handler "sessions".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "velora/server/tests/socket_test_support.h"
#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::kPrefix;

using Answer = vltest::HTTPAnswer;

class VLPathsNotTheApplications : public vltest::TestApplicationProcess {
 protected:
  void start() {
    launch({{"VL_TEST_SESSION_IDS", "both"}}, {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"});
  }

  Answer get(const std::string& path) { return vltest::httpGet(port, path); }

  std::string sessions() { return get(kPrefix + "/sessions/x").body; }
};

TEST_F(VLPathsNotTheApplications, AnswerNotFoundWithoutASessionWhileTheServersAddressAnswersTheEntryPage) {
  start();
  ASSERT_EQ(sessions(), "active=0 allocated=0");
  for (const char* path : {"/favicon.ico", "/robots.txt", "/index.html", "/apple-touch-icon.png?size=180",
                           "/cgi-bin/Velora.exe", "/x/y/z",
                           // URLs of the dynamic form naming another application.
                           "/cgi-bin/Velora.exe/Hivebox.vla", "/cgi-bin/Velora.exe/Other.vla/wa/default",
                           "/cgi-bin/Velora.exe/VLTestApplicationToo.vla/vc/1/0", "/Velora/Other.vla/3/vc"}) {
    SCOPED_TRACE(path);
    Answer answer = get(path);
    EXPECT_EQ(answer.status, 404) << answer.head << answer.body;
    EXPECT_EQ(answer.head.find("set-cookie"), std::string::npos) << answer.head;
    EXPECT_EQ(answer.body.find("Main count="), std::string::npos) << answer.body;
    EXPECT_EQ(sessions(), "active=0 allocated=0");
  }
  for (const char* path : {"/", "/?from=mail", kPrefix.c_str()}) {
    SCOPED_TRACE(path);
    Answer answer = get(path);
    EXPECT_EQ(answer.status, 200) << answer.head;
    EXPECT_NE(answer.body.find("Main count=0"), std::string::npos) << answer.body;
    EXPECT_NE(answer.head.find("set-cookie: vlsid="), std::string::npos) << answer.head;
  }
  std::string after = sessions();
  EXPECT_EQ(after.rfind("active=3 ", 0), 0u) << after;
}

}  // namespace
