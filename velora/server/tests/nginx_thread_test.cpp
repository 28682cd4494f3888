// The engine behind nginx: the test writes a configuration into its
// temporary directory (127.0.0.1 only, every path inside it) that forwards
// the adaptor prefix to the engine, sets the x-velora- headers the web
// server's module sets and clears by name every other x-velora- header the
// system reads, since nginx replaces only the headers it names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLSocket.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/socket_test_support.h"

namespace {

const char* kNginx = "/usr/sbin/nginx";
const char* kCurl = "/usr/bin/curl";

// Every x-velora- header the system reads besides the four nginx sets.
const char* const kCleared[] = {"application-number", "ids-cookie", "ids-url", "recording", "remote-host",
                                "remote-user", "session-id", "unwildcarded-content-length"};

int freePort() {
  int s = VLCreateListenSocket(0, 1);
  int port = VLPortFromSocket(s);
  VLCloseSocket(s);
  return port;
}

class VLEngineNginxThread : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  VLDefaultAdaptor* adaptor = nullptr;
  pid_t nginx = -1;
  int port = 0;

  void SetUp() override {
    if (!vltest::haveProgram(kNginx) || !vltest::haveProgram(kCurl))
      GTEST_SKIP() << "nginx or curl is not installed (scripts/install-deps)";
    adaptor = vltest::makeAdaptor(vltest::arguments(0, 2));
    adaptor->registerForEvents();
    port = freePort();
    const std::string& d = world.directory;
    std::ofstream conf(d + "/nginx.conf");
    // CI runs as root, and workers running as nobody cannot read the directory.
    if (geteuid() == 0) conf << "user root;\n";
    conf << "daemon off;\nworker_processes 1;\npid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
         << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
         << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
         << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
         << "  scgi_temp_path " << d << "/scgi;\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n    server_name localhost;\n"
         << "    location /cgi-bin/Velora.exe/ {\n"
         << "      proxy_pass http://127.0.0.1:" << adaptor->port() << ";\n"
         << "      proxy_set_header x-velora-adaptor-version \"nginx\";\n"
         << "      proxy_set_header x-velora-server-name $server_name;\n"
         << "      proxy_set_header x-velora-server-port $server_port;\n"
         << "      proxy_set_header x-velora-remote-addr $remote_addr;\n";
    for (const char* name : kCleared) conf << "      proxy_set_header x-velora-" << name << " \"\";\n";
    conf << "    }\n  }\n}\n";
    conf.close();
    nginx = vltest::startProgram({kNginx, "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"},
                                 d + "/nginx.out");
    ASSERT_GT(nginx, 0);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int probe = -1;
    while (probe < 0 && std::chrono::steady_clock::now() < end) {
      usleep(20000);
      probe = vltest::connectTo(port);
    }
    ASSERT_GE(probe, 0) << vltest::fileText(d + "/nginx.out") << vltest::fileText(d + "/error.log");
    close(probe);
  }

  void TearDown() override {
    if (nginx > 0) {
      kill(nginx, SIGTERM);
      if (vltest::waitProgram(nginx, nullptr, 10000) < 0) ADD_FAILURE() << "nginx did not stop";
    }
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
