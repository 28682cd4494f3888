// The framing rules over loopback: every head that a reader in front of
// the server could take another way is refused with its status and the
// connection closed, and the worker goes on; heads that keep the rules in
// their less common forms are served.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/socket_test_support.h"

namespace {

const std::string kPage = "/cgi-bin/Velora.exe/Shop.vla/wa/p";

struct FramingCase {
  const char* label;
  std::string request;
  const char* statusLine;
};
void PrintTo(const FramingCase& c, std::ostream* out) { *out << c.label; }

// One registered adaptor with one worker thread.
class VLWorkerThreadFramingKept : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  VLDefaultAdaptor* adaptor = nullptr;
  void SetUp() override {
    adaptor = vltest::makeAdaptor(vltest::arguments(0, 1));
    adaptor->registerForEvents();
  }
  void TearDown() override {
    adaptor->unregisterForEvents();
    KSRelease(adaptor);
  }
};

class VLWorkerThreadFraming : public VLWorkerThreadFramingKept, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(VLWorkerThreadFraming, RefusedWithItsStatusAndTheConnectionClosed) {
  int c = vltest::connectTo(adaptor->port());
  vltest::sendAll(c, GetParam().request);
  std::string reply = vltest::receive(c);
  EXPECT_EQ(reply.rfind(GetParam().statusLine, 0), 0u) << reply.substr(0, 300);
  EXPECT_TRUE(vltest::closedByPeer(c, 500));
  close(c);
  int next = vltest::connectTo(adaptor->port());
  vltest::sendAll(next, "GET " + kPage + " HTTP/1.0\r\n\r\n");
  EXPECT_NE(vltest::receive(next).find("GET " + kPage + " HTTP/1.0"), std::string::npos);
  close(next);
}

std::string rawGet(const std::string& headers, const char* version = "HTTP/1.0") {
  return "GET " + kPage + " " + version + "\r\n" + headers + "\r\n";
}
std::string rawPost(const std::string& headers, const char* version = "HTTP/1.0") {
  return "POST " + kPage + " " + version + "\r\n" + headers + "\r\nabcde";
}

INSTANTIATE_TEST_SUITE_P(
    Heads, VLWorkerThreadFraming,
    ::testing::Values(
        FramingCase{"TwoDifferentLengths", rawPost("Content-Length: 5\r\nContent-Length: 3\r\n"), "HTTP/1.0 400 "},
        FramingCase{"SpaceBeforeColonOfLength", rawPost("Content-Length : 5\r\n"), "HTTP/1.0 400 "},
        FramingCase{"SpaceBeforeColonOfTransferEncoding",
                    rawPost("Host: a\r\nTransfer-Encoding : x\r\n", "HTTP/1.1"), "HTTP/1.0 400 "},
        FramingCase{"NameOutsideTheTokenSet", rawGet("X(y): 1\r\n"), "HTTP/1.0 400 "},
        FramingCase{"EmptyName", rawGet(": 1\r\n"), "HTTP/1.0 400 "},
        FramingCase{"FoldedLine", rawGet("X-A: 1\r\n  folded\r\n"), "HTTP/1.0 400 "},
        FramingCase{"FoldedLineWithAColon", rawGet("X-A: 1\r\n\tX-B: 2\r\n"), "HTTP/1.0 400 "},
        FramingCase{"LineWithoutColon", rawGet("nocolon\r\n"), "HTTP/1.0 400 "},
        FramingCase{"BareCarriageReturnInAValue", rawGet("X-A: 1\r2\r\n"), "HTTP/1.0 400 "},
        FramingCase{"NulInAValue", rawGet(std::string("X-A: 1\0 2\r\n", 11)), "HTTP/1.0 400 "},
        FramingCase{"VerticalTabInAValue", rawGet("X-A: 1\v2\r\n"), "HTTP/1.0 400 "},
        FramingCase{"NoVersion", "GET " + kPage + "\r\n\r\n", "HTTP/1.0 400 "},
        FramingCase{"MethodAlone", "GET\r\n\r\n", "HTTP/1.0 400 "},
        FramingCase{"VersionNotHTTP", rawGet("", "HTTQ/1.0"), "HTTP/1.0 400 "},
        FramingCase{"VersionMalformed", rawGet("", "HTTP/1.x"), "HTTP/1.0 400 "},
        FramingCase{"VersionLower", rawGet("", "HTTP/0.9"), "HTTP/1.0 400 "},
        FramingCase{"TextAfterVersion", rawGet("", "HTTP/1.0 x"), "HTTP/1.0 400 "},
        FramingCase{"TwoSpacesAfterMethod", "GET  " + kPage + " HTTP/1.0\r\n\r\n", "HTTP/1.0 400 "},
        FramingCase{"HigherMinorVersion", rawGet("Host: a\r\n", "HTTP/1.2"), "HTTP/1.0 505 "},
        FramingCase{"HigherMajorVersion", rawGet("Host: a\r\n", "HTTP/2.0"), "HTTP/1.0 505 "},
        FramingCase{"MethodOutsideTheTokenSet", "G(T " + kPage + " HTTP/1.0\r\n\r\n", "HTTP/1.0 400 "},
        FramingCase{"Http11WithoutHost", rawGet("", "HTTP/1.1"), "HTTP/1.0 400 "},
        FramingCase{"Http11WithTwoHosts", rawGet("Host: a\r\nhost: b\r\n", "HTTP/1.1"), "HTTP/1.0 400 "},
        FramingCase{"TransferEncodingOnHttp10", rawPost("Transfer-Encoding: chunked\r\n"), "HTTP/1.0 400 "},
        FramingCase{"UnknownTransferCoding", rawPost("Host: a\r\nTransfer-Encoding: foo\r\n", "HTTP/1.1"),
                    "HTTP/1.0 501 "},
        FramingCase{"ChunkedNotLast", rawPost("Host: a\r\nTransfer-Encoding: chunked, gzip\r\n", "HTTP/1.1"),
                    "HTTP/1.0 400 "},
        FramingCase{"GzipBeforeChunked",
                    rawPost("Host: a\r\nTransfer-Encoding: gzip\r\ntransfer-encoding: chunked\r\n", "HTTP/1.1"),
                    "HTTP/1.0 501 "},
        FramingCase{"ChunkedTwice", rawPost("Host: a\r\nTransfer-Encoding: chunked, chunked\r\n", "HTTP/1.1"),
                    "HTTP/1.0 400 "},
        FramingCase{"ChunkedBesideALength",
                    rawPost("Host: a\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n", "HTTP/1.1"),
                    "HTTP/1.0 400 "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(VLWorkerThreadFramingKept, HeadsInTheirLessCommonFormsAreServed) {
  struct {
    std::string request;
    const char* echoed;
  } cases[] = {
      {rawPost("Host: a\r\nContent-Length: 5\r\ncontent-length:5 \r\nConnection: close\r\n", "HTTP/1.1"), "body:abcde"},
      {"GET " + kPage + " HTTP/1.0\nX-Empty:\nX-Tab: a\tb\n\n", "x-tab: a\tb\n"},
      {rawGet("X-Latin: caf\xE9\r\n"), "x-latin: caf"},
      {rawGet("Host: a\r\n"), "host: a\n"},
  };
  for (auto& c : cases) {
    int s = vltest::connectTo(adaptor->port());
    vltest::sendAll(s, c.request);
    std::string reply = vltest::receive(s);
    EXPECT_EQ(reply.rfind("HTTP/1.0 200 ", 0), 0u) << c.request << "\n" << reply;
    EXPECT_NE(reply.find(c.echoed), std::string::npos) << reply;
    close(s);
  }
}

}  // namespace
