// curl against the engine, end to end, in both modes: a GET, a form POST,
// two requests over one kept-alive connection and a 1 MB body.
#include <gtest/gtest.h>

#include <string>

#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/nginx_test_support.h"
#include "velora/server/tests/process_test_support.h"

namespace {

using vltest::kCurl;

class VLEngineCurlThread : public ::testing::TestWithParam<int> {
 protected:
  vltest::EngineWorld world;
  VLDefaultAdaptor* adaptor = nullptr;
  void SetUp() override {
    if (!vltest::haveProgram(kCurl)) GTEST_SKIP() << "curl is not installed (scripts/install-deps)";
    adaptor = vltest::makeAdaptor(vltest::arguments(0, GetParam()));
    adaptor->registerForEvents();
  }
  void TearDown() override {
    if (!adaptor) return;
    adaptor->unregisterForEvents();
    KSRelease(adaptor);
  }
  std::string url(const char* tail) {
    return "http://127.0.0.1:" + std::to_string(adaptor->port()) + "/cgi-bin/Velora.exe/Shop.vla/wa/" + tail;
  }
  std::string curl(std::vector<std::string> args) {
    args.insert(args.begin(), {kCurl, "-s", "-S", "--max-time", "20", "--noproxy", "*"});
    int status = 0;
    std::string out = vltest::runProgram(args, world.directory + "/curl.out", adaptor, 25000, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
};

TEST_P(VLEngineCurlThread, GetReachesTheApplication) {
  std::string out = curl({url("hello?x=1")});
  EXPECT_EQ(out.rfind("GET /cgi-bin/Velora.exe/Shop.vla/wa/hello?x=1 HTTP/1.1\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nuser-agent: curl/"), std::string::npos) << out;
}

TEST_P(VLEngineCurlThread, AFormPostArrivesWithItsBody) {
  std::string out = curl({"--data", "name=Ann&city=Oslo", url("form")});
  EXPECT_NE(out.find("POST /cgi-bin/Velora.exe/Shop.vla/wa/form HTTP/1.1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\ncontent-type: application/x-www-form-urlencoded\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.find("body:")), "body:name=Ann&city=Oslo");
}

TEST_P(VLEngineCurlThread, KeepAliveReusesTheConnection) {
  // %{num_connects} is 0 for a transfer that reused a connection.
  std::string out = curl({"-H", "Connection: keep-alive", "-o", "/dev/null", "-w", "[%{num_connects}]", url("one"),
                          "-o", "/dev/null", "-w", "[%{num_connects}]", url("two")});
  EXPECT_EQ(out, "[1][0]");
}

TEST_P(VLEngineCurlThread, AOneMegabyteBodyArrivesWhole) {
  std::string body(1 << 20, 'x');
  for (size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>('a' + (i / 4096) % 26);
  std::string path = world.directory + "/body";
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(body.data(), 1, body.size(), f);
  fclose(f);
  std::string out =
      curl({"-H", "Expect:", "-H", "Content-Type: application/octet-stream", "--data-binary", "@" + path, url("big")});
  size_t at = out.find("body:");
  ASSERT_NE(at, std::string::npos) << out.substr(0, 300);
  EXPECT_TRUE(out.compare(at + 5, std::string::npos, body) == 0) << out.size();
}

INSTANTIATE_TEST_SUITE_P(Modes, VLEngineCurlThread, ::testing::Values(0, 4),
                         [](const auto& info) { return info.param ? std::string("Workers4") : std::string("Single"); });

}  // namespace
