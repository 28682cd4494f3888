// The worker over loopback, with the tests' echoing application: keep-alive
// by version and header, header reading, bodies by length and chunked, the
// response's form, every refusal with its status, an empty line before a
// request, pipelining, forwarded headers by peer and the time-outs of a
// stalled body and of the watchdog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLWorkerThread.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/socket_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

// One registered adaptor with one worker thread.
class VLWorkerThreadLoopback : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  VLDefaultAdaptor* adaptor = nullptr;
  void start(int workers = 1) {
    adaptor = vltest::makeAdaptor(vltest::arguments(0, workers));
    adaptor->registerForEvents();
  }
  void SetUp() override { start(); }
  void TearDown() override {
    adaptor->unregisterForEvents();
    KSRelease(adaptor);
  }
  int connect(const char* from = nullptr) { return vltest::connectTo(adaptor->port(), "127.0.0.1", from); }
  // The reply to one request on a new connection, read until the peer closes.
  std::string once(const std::string& request) {
    int c = connect();
    vltest::sendAll(c, request);
    std::string reply = vltest::receive(c);
    close(c);
    return reply;
  }
};

TEST_F(VLWorkerThreadLoopback, KeepAliveIsAnsweredAndTheConnectionServesASecondRequest) {
  int c = connect();
  std::string first = vltest::exchange(adaptor, c, "GET /cgi-bin/Velora.exe/Shop.vla/wa/a HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", "body:");
  EXPECT_NE(first.find("\r\nConnection: keep-alive\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("\nconnection: keep-alive\n"), std::string::npos) << first;
  std::string second = vltest::exchange(adaptor, c, "GET /cgi-bin/Velora.exe/Shop.vla/wa/b HTTP/1.0\r\nconnection: keep-alive\r\n\r\n", "body:");
  EXPECT_NE(second.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/b HTTP/1.0"), std::string::npos) << second;
  close(c);
}

struct KeepCase {
  const char* label;
  const char* version;
  const char* header;
  bool kept;
};
void PrintTo(const KeepCase& c, std::ostream* out) { *out << c.label; }

class VLWorkerThreadKeepAlive : public VLWorkerThreadLoopback, public ::testing::WithParamInterface<KeepCase> {};

// HTTP/1.1 keeps the connection unless the client says close; HTTP/1.0
// only when it asks.
TEST_P(VLWorkerThreadKeepAlive, TheConnectionIsKeptByVersionAndHeader) {
  const KeepCase& c = GetParam();
  int s = connect();
  std::string request = std::string("GET /cgi-bin/Velora.exe/Shop.vla/wa/a ") + c.version + "\r\nHost: x\r\n" + c.header + "\r\n";
  std::string first = vltest::receive((vltest::sendAll(s, request), s), "body:", 3000);
  EXPECT_NE(first.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/a"), std::string::npos) << first;
  EXPECT_EQ(first.find("Connection: keep-alive") != std::string::npos, c.kept) << first;
  if (c.kept) {
    vltest::sendAll(s, "GET /cgi-bin/Velora.exe/Shop.vla/wa/b HTTP/1.0\r\n\r\n");
    EXPECT_NE(vltest::receive(s, "", 3000).find("GET /cgi-bin/Velora.exe/Shop.vla/wa/b"), std::string::npos);
  } else {
    EXPECT_TRUE(vltest::closedByPeer(s, 1000));
  }
  close(s);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VLWorkerThreadKeepAlive,
    ::testing::Values(KeepCase{"Http11WithoutTheHeader", "HTTP/1.1", "", true},
                      KeepCase{"Http11Close", "HTTP/1.1", "Connection: close\r\n", false},
                      KeepCase{"Http11CloseAmongTokens", "HTTP/1.1", "Connection: TE, Close\r\n", false},
                      KeepCase{"Http11KeepAlive", "HTTP/1.1", "Connection: keep-alive\r\n", true},
                      KeepCase{"Http10WithoutTheHeader", "HTTP/1.0", "", false},
                      KeepCase{"Http10KeepAlive", "HTTP/1.0", "Connection: Keep-Alive\r\n", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(VLWorkerThreadLoopback, HeaderLinesAreReadAlikeWhateverTheirForm) {
  std::string reply = once(
      "GET /cgi-bin/Velora.exe/Shop.vla/wa/h HTTP/1.0\nContent-Type: text/x\r\nAccept: one\nAccept:two\r\nX-Blank: \t value  \n\n");
  EXPECT_NE(reply.find("\ncontent-type: text/x\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("\naccept: one\naccept: two\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("\nx-blank: value  \n"), std::string::npos) << reply;
}

struct BodyCase {
  const char* label;
  const char* request;
  const char* body;
};

class VLWorkerThreadBodies : public VLWorkerThreadLoopback, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(VLWorkerThreadBodies, TheBodyIsExactlyContentLengthBytes) {
  std::string reply = once(GetParam().request);
  EXPECT_NE(reply.find(std::string("\nbody:") + GetParam().body + ""), std::string::npos) << reply;
  EXPECT_EQ(reply.substr(reply.size() - 5 - strlen(GetParam().body)), std::string("body:") + GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, VLWorkerThreadBodies,
    ::testing::Values(BodyCase{"Absent", "POST /cgi-bin/Velora.exe/Shop.vla/wa/p HTTP/1.0\r\n\r\nignored", ""},
                      BodyCase{"Zero", "POST /cgi-bin/Velora.exe/Shop.vla/wa/p HTTP/1.0\r\ncontent-length: 0\r\n\r\nignored", ""},
                      BodyCase{"Twelve", "POST /cgi-bin/Velora.exe/Shop.vla/wa/p HTTP/1.0\r\ncontent-length: 12\r\n\r\nhello world!", "hello world!"},
                      BodyCase{"TwoThatAgree", "POST /cgi-bin/Velora.exe/Shop.vla/wa/p HTTP/1.0\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc",
                               "abc"}),
    [](const auto& info) { return std::string(info.param.label); });

struct ChunkedEchoCase {
  const char* label;
  std::string body;
  std::string answer;  // the echoed body, or the status line of the refusal
};
void PrintTo(const ChunkedEchoCase& c, std::ostream* out) { *out << c.label; }

class VLWorkerThreadChunked : public VLWorkerThreadLoopback, public ::testing::WithParamInterface<ChunkedEchoCase> {};

// A chunked body reaches the application decoded; a malformed one is
// answered 400, one over the body limit 413, and the connection closed.
TEST_P(VLWorkerThreadChunked, TheBodyIsDecodedOrRefused) {
  const ChunkedEchoCase& c = GetParam();
  std::string reply = once("POST /cgi-bin/Velora.exe/Shop.vla/wa/c HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n" + c.body);
  if (c.answer.rfind("HTTP/", 0) == 0) {
    EXPECT_EQ(reply.rfind(c.answer, 0), 0u) << reply.substr(0, 200);
  } else {
    EXPECT_EQ(reply.substr(reply.find("\nbody:") + 6), c.answer) << reply;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, VLWorkerThreadChunked,
    ::testing::Values(
        ChunkedEchoCase{"TwoChunks", "5\r\nhello\r\n7\r\n world!\r\n0\r\n\r\n", "hello world!"},
        ChunkedEchoCase{"ExtensionsAndTrailers", "5;a=b\r\nhello\r\n0;c\r\nX-T: 1\r\n\r\n", "hello"},
        ChunkedEchoCase{"NoData", "0\r\n\r\n", ""},
        ChunkedEchoCase{"LargerThanTheReadAhead", "1388\r\n" + std::string(5000, 'z') + "\r\n0\r\n\r\n",
                    std::string(5000, 'z')},
        ChunkedEchoCase{"ASizeThatOverflows", "100000000000000005\r\nhello\r\n0\r\n\r\n", "HTTP/1.0 400 "},
        ChunkedEchoCase{"NotHexadecimal", "zz\r\nhello\r\n0\r\n\r\n", "HTTP/1.0 400 "},
        ChunkedEchoCase{"OverTheBodyLimit", "2000001\r\nhello", "HTTP/1.0 413 "}),
    [](const auto& info) { return std::string(info.param.label); });

// Beside a content-length, a chunked coding is refused: a reader in front
// may go by either.
TEST_F(VLWorkerThreadLoopback, AChunkedBodyBesideALengthIsRefused) {
  std::string reply = once("POST /cgi-bin/Velora.exe/Shop.vla/wa/c HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
  EXPECT_EQ(reply.rfind("HTTP/1.0 400 ", 0), 0u) << reply;
}

// Bodies that come slowly, by length or in chunks, are served once whole.
TEST_F(VLWorkerThreadLoopback, ABodySentInPiecesIsReadWhole) {
  const std::vector<std::string> pieces[] = {
      {"POST /cgi-bin/Velora.exe/Shop.vla/wa/p HTTP/1.0\r\ncontent-length: 12\r\n\r\nhello", " world!"},
      {"POST /cgi-bin/Velora.exe/Shop.vla/wa/p HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
       "Transfer-Encoding: chunked\r\n\r\n5\r\nhel",
       "lo\r\n", "7;x\r\n world!", "\r\n0\r\n", "\r\n"}};
  for (const auto& sent : pieces) {
    int c = connect();
    for (const std::string& piece : sent) {
      vltest::sendAll(c, piece);
      usleep(50000);
    }
    std::string reply = vltest::receive(c);
    EXPECT_NE(reply.find("body:hello world!"), std::string::npos) << reply;
    close(c);
  }
}

TEST_F(VLWorkerThreadLoopback, ABodySentInTwoPiecesIsReadWhole) {
  int c = connect();
  vltest::sendAll(c, "POST /cgi-bin/Velora.exe/Shop.vla/wa/p HTTP/1.0\r\ncontent-length: 12\r\n\r\nhello");
  usleep(100000);
  vltest::sendAll(c, " world!");
  std::string reply = vltest::receive(c);
  EXPECT_NE(reply.find("body:hello world!"), std::string::npos) << reply;
  close(c);
}

TEST_F(VLWorkerThreadLoopback, EmptyContentEndsWithItsLengthAndApplicationLengthsAreNotWritten) {
  std::string empty = once("GET /cgi-bin/Velora.exe/Shop.vla/wa/empty HTTP/1.0\r\n\r\n");
  EXPECT_EQ(empty.rfind("HTTP/1.0 200 Brisen Velora\r\n", 0), 0u) << empty;
  EXPECT_EQ(empty.substr(empty.size() - 21), "content-length: 0\r\n\r\n");
  std::string echo = once("GET /cgi-bin/Velora.exe/Shop.vla/wa/e HTTP/1.0\r\n\r\n");
  EXPECT_EQ(echo.find("999"), std::string::npos) << echo;
  size_t body = echo.find("\r\n\r\n") + 4;
  EXPECT_NE(echo.find("content-length: " + std::to_string(echo.size() - body) + "\r\n"), std::string::npos) << echo;
}

struct RefusalCase {
  const char* label;
  std::string request;
  const char* statusLine;
};

class VLWorkerThreadRefusals : public VLWorkerThreadLoopback, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(VLWorkerThreadRefusals, AnsweredWithItsStatusThenClosedAndTheWorkerGoesOn) {
  std::string reply = once(GetParam().request);
  EXPECT_EQ(reply.rfind(GetParam().statusLine, 0), 0u) << reply.substr(0, 200);
  if (std::string(GetParam().label) == "Put") {
    EXPECT_NE(reply.find("\r\nallow: GET, POST\r\n"), std::string::npos);
  }
  EXPECT_NE(once("GET /cgi-bin/Velora.exe/Shop.vla/wa/after HTTP/1.0\r\n\r\n").find("GET /cgi-bin/Velora.exe/Shop.vla/wa/after"), std::string::npos);
}

std::string manyHeaders(int n) {
  std::string r = "GET /cgi-bin/Velora.exe/Shop.vla/wa/m HTTP/1.0\r\n";
  for (int i = 0; i < n; i++) r += "h" + std::to_string(i) + ": v\r\n";
  return r + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, VLWorkerThreadRefusals,
    ::testing::Values(
        RefusalCase{"LongRequestLine", "GET /" + std::string(5000, 'u') + " HTTP/1.0\r\n\r\n", "HTTP/1.0 414 "},
        RefusalCase{"LongHeaderLine", "GET /cgi-bin/Velora.exe/Shop.vla/wa/l HTTP/1.0\r\nx: " + std::string(5000, 'v') + "\r\n\r\n", "HTTP/1.0 431 "},
        RefusalCase{"TooManyHeaders", manyHeaders(101), "HTTP/1.0 431 "},
        RefusalCase{"NegativeLength", "POST /cgi-bin/Velora.exe/Shop.vla/wa/n HTTP/1.0\r\ncontent-length: -5\r\n\r\n", "HTTP/1.0 400 "},
        RefusalCase{"LengthNotANumber", "POST /cgi-bin/Velora.exe/Shop.vla/wa/n HTTP/1.0\r\ncontent-length: 12abc\r\n\r\n", "HTTP/1.0 400 "},
        RefusalCase{"BodyTooLarge", "POST /cgi-bin/Velora.exe/Shop.vla/wa/n HTTP/1.0\r\ncontent-length: 33554433\r\n\r\n", "HTTP/1.0 413 "},
        RefusalCase{"TransferCodingNotChunked", "POST /cgi-bin/Velora.exe/Shop.vla/wa/t HTTP/1.1\r\nHost: x\r\ntransfer-encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
                    "HTTP/1.0 501 "},
        RefusalCase{"Put", "PUT /p HTTP/1.0\r\n\r\n", "HTTP/1.0 405 "},
        RefusalCase{"RefusedByTheRequestClass", "GET /nothing HTTP/1.0\r\n\r\n", "HTTP/1.0 400 "},
        RefusalCase{"ApplicationRaises", "GET /cgi-bin/Velora.exe/Shop.vla/wa/raise HTTP/1.0\r\n\r\n", "HTTP/1.0 500 "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(VLWorkerThreadLoopback, ExactlyHundredHeadersAndALineOf4096BytesAreRead) {
  EXPECT_NE(once(manyHeaders(100)).find("\nh99: v\n"), std::string::npos);
  std::string prefix = "/cgi-bin/Velora.exe/Shop.vla/wa/";
  std::string uri = prefix + std::string(4096 - 4 - 9 - prefix.size(), 'u');
  std::string line = "GET " + uri + " HTTP/1.0";
  ASSERT_EQ(line.size(), 4096u);
  EXPECT_NE(once(line + "\r\n\r\n").find("GET " + uri), std::string::npos);
}

// Requests sent together are answered in order on the one connection,
// bodies and an empty line after one included, and the last one's close
// is kept.
TEST_F(VLWorkerThreadLoopback, PipelinedRequestsAreAnsweredInOrder) {
  int c = connect();
  vltest::sendAll(c,
                  "GET /cgi-bin/Velora.exe/Shop.vla/wa/one HTTP/1.1\r\nHost: x\r\n\r\n"
                  "POST /cgi-bin/Velora.exe/Shop.vla/wa/two HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc\r\n"
                  "POST /cgi-bin/Velora.exe/Shop.vla/wa/three HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "2\r\nde\r\n0\r\n\r\n"
                  "GET /cgi-bin/Velora.exe/Shop.vla/wa/four HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string reply = vltest::receive(c);  // until the server closes after the fourth
  size_t one = reply.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/one");
  size_t two = reply.find("POST /cgi-bin/Velora.exe/Shop.vla/wa/two");
  size_t three = reply.find("POST /cgi-bin/Velora.exe/Shop.vla/wa/three");
  size_t four = reply.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/four");
  ASSERT_NE(four, std::string::npos) << reply;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  EXPECT_LT(three, four);
  EXPECT_NE(reply.find("body:abcHTTP/1.0 200 "), std::string::npos) << reply;
  EXPECT_NE(reply.find("body:deHTTP/1.0 200 "), std::string::npos) << reply;
  close(c);
}

// One empty line before a request line is skipped; a second one is no
// request line.
TEST_F(VLWorkerThreadLoopback, OneEmptyLineBeforeTheRequestLineIsSkipped) {
  EXPECT_NE(once("\r\nGET /cgi-bin/Velora.exe/Shop.vla/wa/skipped HTTP/1.0\r\n\r\n").find("wa/skipped HTTP/1.0"),
            std::string::npos);
  EXPECT_NE(once("\nGET /cgi-bin/Velora.exe/Shop.vla/wa/skipped HTTP/1.0\n\n").find("wa/skipped HTTP/1.0"),
            std::string::npos);
  EXPECT_EQ(once("\r\n\r\nGET /cgi-bin/Velora.exe/Shop.vla/wa/x HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 400 ", 0), 0u);
}

TEST_F(VLWorkerThreadLoopback, ForwardedHeadersAreKeptOnlyFromAForwarder) {
  const char* request = "GET /cgi-bin/Velora.exe/Shop.vla/wa/f HTTP/1.0\r\nx-velora-adaptor-version: forged\r\n\r\n";
  for (auto [from, kept] : {std::pair{"127.0.0.1", true}, std::pair{"127.0.0.2", false}}) {
    int c = connect(from);
    vltest::sendAll(c, request);
    std::string reply = vltest::receive(c);
    EXPECT_EQ(reply.find("x-velora-adaptor-version: forged") != std::string::npos, kept) << from << reply;
    EXPECT_NE(reply.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/f"), std::string::npos);
    close(c);
  }
}

// A body, by length or chunked, that has not all come within the worker
// time-out of its head is answered 408 and its connection closed, within
// the time-out and one second; the worker served others meanwhile. A
// process of its own: the process has one watchdog, which wakes at a
// fraction of the time-out of the first worker that asked for it.
TEST(VLWorkerThreadTimeOut, AStalledBodyIsAnswered408AfterTheTimeOutAndTheWorkerGoesOn) {
  if (ostest::ranInOwnProcess()) return;
  vltest::EngineWorld world;
  vltest::setDefaults({{"VLWorkerThreadTimeOut", KSNumber::class_()->numberWithInt(1)}});
  EXPECT_EQ(velora::workerTimeOut(), 1);
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(0, 1));
  adaptor->registerForEvents();
  const char* stalledBodies[] = {
      "POST /cgi-bin/Velora.exe/Shop.vla/wa/half HTTP/1.0\r\ncontent-length: 10\r\n\r\nabc",
      "POST /cgi-bin/Velora.exe/Shop.vla/wa/half HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
      "a\r\nabc"};
  std::vector<int> stalled;
  auto began = std::chrono::steady_clock::now();
  for (const char* bytes : stalledBodies) {
    stalled.push_back(vltest::connectTo(adaptor->port()));
    vltest::sendAll(stalled.back(), bytes);
  }
  int next = vltest::connectTo(adaptor->port());
  vltest::sendAll(next, "GET /cgi-bin/Velora.exe/Shop.vla/wa/next HTTP/1.0\r\n\r\n");
  EXPECT_NE(vltest::receive(next).find("GET /cgi-bin/Velora.exe/Shop.vla/wa/next"), std::string::npos);
  close(next);
  for (int s : stalled) {
    std::string reply = vltest::receive(s, "", 6000);  // until the server closes
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(reply.rfind("HTTP/1.0 408 ", 0), 0u) << reply;
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 2.0);  // within the time-out and one second
    close(s);
  }
  adaptor->unregisterForEvents();
  KSRelease(adaptor);
}

TEST(VLWorkerThreadTimeOut, TheDefaultIsThirtySecondsAndAnExplicitZeroMeansNone) {
  vltest::EngineWorld world;
  EXPECT_EQ(velora::workerTimeOut(), 30);
  vltest::setDefaults({{"VLWorkerThreadTimeOut", KSNumber::class_()->numberWithInt(0)}});
  EXPECT_EQ(velora::workerTimeOut(), 0);
}

TEST(VLWorkerThreadReader, ALongLineComesBackInPiecesAndLinesEndAlike) {
  struct Line {
    int result;
    const char* line;
  };
  struct {
    const char* label;
    std::string input;
    int piece;
    std::vector<Line> expected;
  } cases[] = {
      {"pieces of 3", "abcdef\r\ngh\n\r\n", 3, {{5, "abcd"}, {3, "ef"}, {3, "gh"}, {1, ""}, {0, nullptr}}},
      {"CR LF right after the room", "abcd\r\nef\n", 2, {{5, "abcd"}, {3, "ef"}, {0, nullptr}}},
      {"LF right after the room", "abcd\nxy", 5, {{5, "abcd"}, {0, nullptr}}},
      {"all at once", "a\nbc\r\n\nabcdefghi\n", 1 << 20, {{2, "a"}, {3, "bc"}, {1, ""}, {5, "abcd"}, {5, "efgh"}, {2, "i"}}},
  };
  for (auto& c : cases) {
    velora::MemorySource source;
    source.bytes = reinterpret_cast<const unsigned char*>(c.input.data());
    source.length = c.input.size();
    source.piece = c.piece;
    VLWorkerThread* reader = VLWorkerThread::class_()->alloc()->init();
    reader->_source = &source;
    char buffer[5];
    for (const Line& e : c.expected) {
      EXPECT_EQ(reader->readLine_withLength(buffer, 4), e.result) << c.label;
      if (e.line) {
        EXPECT_STREQ(buffer, e.line) << c.label;
      }
    }
    KSRelease(reader);
  }
}

// The request read from input as a whole, as a connection would give it.
VLRequest* readRequest(const std::string& input, int* status) {
  velora::MemorySource source;
  source.bytes = reinterpret_cast<const unsigned char*>(input.data());
  source.length = input.size();
  return velora::readRequestFrom(source, status);
}

// The values of each header name in the order their lines came, however
// the lines of other names fall between them.
TEST(VLWorkerThreadReader, EachHeaderNameKeepsAllItsValuesInOrder) {
  ks::AutoreleasePool pool;
  std::string input =
      "GET /cgi-bin/Velora.exe/Shop.vla/wa/h HTTP/1.0\r\nAccept: one\r\nX-Other: o\r\nACCEPT: two\r\n"
      "Cookie: a=1\r\naccept: three\r\nCookie: b=2\r\n\r\n";
  int status = -1;
  VLRequest* request = readRequest(input, &status);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(status, 0);
  auto values = [&](const char* name) {
    std::string joined;
    KSArray* list = request->headersForKey(KSString::class_()->stringWithCString(name));
    for (uint32_t i = 0; list && i < list->count(); i++)
      joined += (i ? "|" : "") + std::string(ks::as<KSString>(list->objectAtIndex(i))->cString());
    return joined;
  };
  EXPECT_EQ(request->headerKeys()->count(), 3u);
  EXPECT_EQ(values("accept"), "one|two|three");
  EXPECT_EQ(values("cookie"), "a=1|b=2");
  EXPECT_EQ(values("x-other"), "o");
  EXPECT_EQ(request->headersForKey(KSString::class_()->stringWithCString("Accept")), nullptr) << "names are lower case";
}

// The commonest methods, versions and header names, and names that only
// begin or end like them, each arrive as they came.
TEST(VLWorkerThreadReader, CommonWordsArriveAsTheyCame) {
  ks::AutoreleasePool pool;
  const char* names[] = {"host",    "user-agent", "accept", "accept-encoding", "accept-language",
                         "connection", "content-type", "cookie", "referer", "acceptable", "x-host", "cookies",
                         "content-typ"};
  struct Case {
    const char* method;
    const char* version;
  } cases[] = {{"GET", "HTTP/1.1"}, {"POST", "HTTP/1.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    std::string input = std::string(c.method) + " /cgi-bin/Velora.exe/Shop.vla/wa/h " + c.version + "\r\n";
    for (const char* name : names) input += std::string(name) + ": v-" + name + "\r\n";
    input += "content-length: 0\r\n\r\n";
    int status = -1;
    VLRequest* request = readRequest(input, &status);
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request->method()->cString(), c.method);
    EXPECT_STREQ(request->httpVersion()->cString(), c.version);
    EXPECT_EQ(request->headerKeys()->count(), std::size(names) + 1);
    for (const char* name : names) {
      KSString* value = request->headerForKey(KSString::class_()->stringWithCString(name));
      ASSERT_NE(value, nullptr) << name;
      EXPECT_EQ(std::string(value->cString()), std::string("v-") + name);
    }
    EXPECT_STREQ(request->headerForKey(KSString::class_()->stringWithCString("content-length"))->cString(), "0");
  }
}

}  // namespace
