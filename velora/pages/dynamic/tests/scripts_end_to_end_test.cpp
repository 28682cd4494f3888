// Scripts, applets, the movie and nested lists end to end: VLTestApplication's
// template page Scripts on 127.0.0.1, fetched with curl, is its checked-in
// golden HTML; the requests a client-side applet sends set its bindings,
// run its action and get only the update lines; the movie's second
// hotspot and a nested entry's link set what they select; the movie's
// URLs are absolute behind nginx and relative without; "KSDebugAGC" and
// concurrent request handling are read at start-up, a process each.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "velora/server/tests/nginx_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/test_application_support.h"

namespace {


using vltest::kPrefix;

std::string between(const std::string& page, const std::string& start, const std::string& end) {
  size_t at = page.find(start);
  if (at == std::string::npos) return "(no " + start + ")";
  at += start.size();
  return page.substr(at, page.find(end, at) - at);
}

std::string summary(const std::string& page) { return between(page, "<p id=\"summary\">", "</p>"); }

// The page with the session in its URLs and the wrapper's path in its
// resource keys written as placeholders: neither is the same twice.
std::string normalized(const std::string& page) {
  std::string out = std::regex_replace(page, std::regex("/vc/[A-Za-z0-9]{16,}/"), "/vc/SESSION/");
  std::string wrapper = vltest::testApplicationWrapper();
  std::string encoded;
  for (char c : wrapper) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
  for (size_t at = out.find(encoded); at != std::string::npos; at = out.find(encoded, at))
    out.replace(at, encoded.size(), "WRAPPER");
  return out;
}

class VLScriptsEndToEnd : public vltest::TestApplicationProcess {
 protected:
  void start(const std::vector<std::string>& defaults = {}) {
    std::vector<std::string> all = {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"};
    all.insert(all.end(), defaults.begin(), defaults.end());
    launch({{"VL_TEST_WRAPPER", vltest::testApplicationWrapper().c_str()}}, all);
  }

  // The body curl gets for a path (on port, the application's when 0)
  // with these further arguments.
  std::string fetch(const std::string& path, std::vector<std::string> more = {}, int on = 0) {
    return curl(path, more, "", on);
  }

  // The action URL of the element ID id on a page: the page's own URL
  // of an action, with the element ID replaced.
  static std::string actionURL(const std::string& page, const std::string& id) {
    std::string url = between(page, "name=\"VLActionURL\" value = \"", "\"");
    return url.substr(0, url.rfind('/') + 1) + "0." + id;
  }
};

TEST_F(VLScriptsEndToEnd, ThePageIsItsGoldenHTMLAndAnswersWhatItsElementsSend) {
  start();
  std::string page = fetch(kPrefix + "/vc/Scripts.vl");
  EXPECT_EQ(normalized(page), vltest::fileText(std::string(TARVO_SOURCE_DIR) +
                                               "/velora/pages/dynamic/tests/data/scripts_page.html"));
  // The Dial applet (element 7) sends a new speed and runs its action,
  // which sets the speed again: only what changed since, and the target.
  std::string dial = actionURL(page, "7");
  EXPECT_EQ(fetch(dial, {"-d", "VLRemoteInvocationPost=1&7.speed=20&VLRemoteInvocationAction=act"}),
            " 7.speed = 99;\n 7.target = needle;\n");
  // A value it sends is not echoed; VLNull sets nil.
  EXPECT_EQ(fetch(dial, {"-d", "VLRemoteInvocationPost=1&7.speed=31"}), " 7.target = needle;\n");
  EXPECT_EQ(fetch(dial, {"-d", "VLRemoteInvocationPost=1&7.speed=VLNull"}), " 7.target = needle;\n");
  // An action URL that names no element shows the page again.
  EXPECT_EQ(summary(fetch(actionURL(page, "99"))), "speed=- level=3 spot=- chosen=- picks=0 choices=0");
  // The movie's second hotspot (element 11.2) selects its spot.
  EXPECT_EQ(summary(fetch(actionURL(page, "11.2"))), "speed=- level=3 spot=2 chosen=- picks=1 choices=0");
  // The nested entry c (13.1.0) is chosen; a forged index chooses nothing.
  EXPECT_EQ(summary(fetch(actionURL(page, "13.1.x"))), "speed=- level=3 spot=2 chosen=- picks=1 choices=0");
  EXPECT_EQ(summary(fetch(actionURL(page, "13.1.0"))),
            "speed=- level=3 spot=2 chosen=c &amp; &lt;d&gt; picks=1 choices=1");
}

TEST_F(VLScriptsEndToEnd, TheMoviesURLsAreAbsoluteOnlyBehindTheWebServer) {
  if (!vltest::haveProgram(vltest::kNginx)) GTEST_SKIP() << "nginx is not installed (scripts/install-deps)";
  start();
  vltest::NginxForwarder nginx;
  ASSERT_EQ(nginx.start(directory, port), "");
  std::string through = between(fetch(kPrefix + "/vc/Scripts.vl", {}, nginx.port), "<EMBED ", ">");
  std::string host = "http://localhost:" + std::to_string(nginx.port);
  std::string absolute = "SRC=\"" + host + "/media/tour.mov\" LOOP=\"PALINDROME\" HOTSPOT1=\"" + host + kPrefix +
                         "/vc/SESSION/0.11.1\" HOTSPOT2=\"" + host + kPrefix + "/vc/SESSION/0.11.2\"";
  EXPECT_EQ(normalized(through).rfind(absolute, 0), 0u) << through;
  EXPECT_TRUE(nginx.stop());
  // Sent straight to the application, the forwarder's headers are the
  // client's own: the URLs stay relative.
  std::string direct = between(fetch(kPrefix + "/vc/Scripts.vl", {"-H", "x-velora-server-name: evil.example", "-H",
                                                                  "x-velora-server-port: 8080"}),
                               "<EMBED ", ">");
  EXPECT_EQ(direct.find("evil.example"), std::string::npos) << direct;
  EXPECT_EQ(direct.rfind("SRC=\"/media/tour.mov\" LOOP=\"PALINDROME\" HOTSPOT1=\"" + kPrefix + "/vc/", 0), 0u) << direct;
}

TEST_F(VLScriptsEndToEnd, WithKSDebugAGCTheGroupControllerCarriesTheDebugParameter) {
  start({"-KSDebugAGC", "YES"});
  std::string controller = between(fetch(kPrefix + "/vc/Scripts.vl"), "<applet code = ", "</applet>");
  EXPECT_EQ(controller, "brisen.client.velora.AppletGroupController.class width=2 height=2 codebase=\"" + kPrefix +
                            "/wr\"><param name=VLExpectedApplets value=\"(7, 9)\"><param "
                            "name=VLAssociationContextID value=\"0\"><param name=VLDebug value=\"\">");
}

TEST_F(VLScriptsEndToEnd, ClientSideAppletsAreRefusedWithConcurrentRequestHandling) {
  start({"-VLAllowsConcurrentRequestHandling", "YES"});
  std::string page = fetch(kPrefix + "/vc/Scripts.vl");
  EXPECT_NE(page.find("Velora Error"), std::string::npos) << page;
  EXPECT_NE(vltest::fileText(directory + "/app.out")
                .find("VLApplet: Client-side components are not supported when concurrent request handling is "
                      "enabled."),
            std::string::npos);
}

}  // namespace
