// The engine behind nginx (nginx_test_support.h writes its configuration):
// what arrives of a request, of forged headers and of a large form post.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLSocket.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/nginx_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/socket_test_support.h"

namespace {

using vltest::kCurl;
using vltest::kNginx;

class VLEngineNginxThread : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  VLDefaultAdaptor* adaptor = nullptr;
  vltest::NginxForwarder nginxServer;
  int port = 0;

  void SetUp() override {
    if (!vltest::haveProgram(kNginx) || !vltest::haveProgram(kCurl))
      GTEST_SKIP() << "nginx or curl is not installed (scripts/install-deps)";
    adaptor = vltest::makeAdaptor(vltest::arguments(0, 2));
    adaptor->registerForEvents();
    std::string failure = nginxServer.start(world.directory, adaptor->port());
    ASSERT_EQ(failure, "");
    port = nginxServer.port;
  }

  void TearDown() override {
    if (!nginxServer.stop()) ADD_FAILURE() << "nginx did not stop";
    if (adaptor) {
      adaptor->unregisterForEvents();
      KSRelease(adaptor);
    }
  }

  std::string curl(std::vector<std::string> args) {
    args.insert(args.begin(), {kCurl, "-s", "-S", "--max-time", "20", "--noproxy", "*"});
    int status = 0;
    std::string out = vltest::runProgram(args, world.directory + "/curl.out", nullptr, 25000, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  std::string url(const char* tail) {
    return "http://127.0.0.1:" + std::to_string(port) + "/cgi-bin/Velora.exe/Shop.vla/wa/" + tail;
  }
};

TEST_F(VLEngineNginxThread, ARequestArrivesAsOneThroughTheWebServer) {
  std::string out = curl({url("hello")});
  EXPECT_EQ(out.rfind("GET /cgi-bin/Velora.exe/Shop.vla/wa/hello HTTP/1.0\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nx-velora-adaptor-version: nginx\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nx-velora-server-name: localhost\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nx-velora-server-port: " + std::to_string(port) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nx-velora-remote-addr: 127.0.0.1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nthrough the web server\n"), std::string::npos) << out;
}

TEST_F(VLEngineNginxThread, AForgedHeaderDoesNotArrive) {
  std::string out = curl({"-H", "x-velora-remote-user: mallory", "-H", "x-velora-recording: yes", "-H",
                          "x-velora-adaptor-version: forged", url("forged")});
  EXPECT_NE(out.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/forged"), std::string::npos) << out;
  EXPECT_EQ(out.find("mallory"), std::string::npos) << out;
  EXPECT_EQ(out.find("x-velora-recording"), std::string::npos) << out;
  EXPECT_EQ(out.find("forged\n"), std::string::npos) << out;
}

TEST_F(VLEngineNginxThread, ATwentyKilobyteFormPostArrivesWhole) {
  std::string value(20 * 1024, 'v');
  for (size_t i = 0; i < value.size(); i += 100) value[i] = static_cast<char>('a' + (i / 100) % 26);
  std::string out = curl({"--data", "field=" + value, url("form")});
  EXPECT_NE(out.find("\ncontent-length: " + std::to_string(value.size() + 6) + "\n"), std::string::npos) << out.substr(0, 400);
  ASSERT_NE(out.find("body:"), std::string::npos);
  EXPECT_EQ(out.substr(out.find("body:") + 5), "field=" + value);
}

}  // namespace
