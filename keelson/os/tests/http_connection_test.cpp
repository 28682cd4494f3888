// The HTTP client against a scripted server on 127.0.0.1: bodies and their
// lengths, status lines, header lines, the request text, queue order,
// cancellation, the time-outs and the delivery of results on the run loop
// of the thread that queued each request. The suites carry "Thread" in
// their names: every test here runs the connection's background thread,
// and so runs under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSHTTPConnection.h"
#include "keelson/os/KSHTTPRequest.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/tests/http_client_support.h"
#include "keelson/os/tests/http_test_server.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSString.h"

namespace http_connection_test {

namespace {

using httptest::reply;

using httptest::bytesOf;
using httptest::str;

class HTTPConnectionThread : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  httptest::Server server;
  httptest::ScopedTimeout timeout{"5"};

  KSHTTPConnection* connection() {
    return KSHTTPConnection::class_()->connectionForHost_port(str("127.0.0.1"), uint32_t(server.port()));
  }
  KSHTTPRequest* request(const std::string& target, const char* method = "GET") {
    KSURL* url = KSURL::class_()->URLWithString(str(server.base() + target));
    return KSHTTPRequest::class_()->alloc()->initWithMethod_URL(str(method), url)->autorelease();
  }
  // A synchronous GET: the body (or "<nil>") and the headers.
  std::string fetch(const std::string& target, KSDictionary** headers = nullptr, const char* method = "GET") {
    KSDictionary* got = nil;
    KSData* data = connection()->sendRequestSynchronously_headers(request(target, method), &got);
    if (headers) *headers = got;
    return bytesOf(data);
  }
};

TEST_F(HTTPConnectionThread, BodiesArriveWholeWhateverTheirLength) {
  for (size_t length : {size_t(0), size_t(1), size_t(100 * 1024)}) {
    std::string body(length, 'x');
    for (size_t i = 0; i < length; i++) body[i] = char('a' + i % 26);
    server.script("/b", reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body));
    KSDictionary* headers = nil;
    EXPECT_EQ(fetch("/b", &headers), body) << length;
    ASSERT_NE(headers, nil);
    EXPECT_EQ(ks::as<KSNumber>(headers->objectForKey(KSHTTPPropertyStatusCodeKey))->intValue(), 200);
  }
}

TEST_F(HTTPConnectionThread, ResponsesWithoutBodyReadNoneEvenWithALength) {
  struct Case {
    const char* method;
    const char* status;
  } cases[] = {{"HEAD", "200 OK"}, {"GET", "204 No Content"}, {"GET", "304 Not Modified"}};
  for (const Case& c : cases) {
    server.script("/n", reply(std::string("HTTP/1.0 ") + c.status + "\r\nContent-Length: 5\r\n\r\nhello"));
    KSDictionary* headers = nil;
    EXPECT_EQ(fetch("/n", &headers, c.method), "") << c.method << " " << c.status;
    EXPECT_NE(headers, nil) << c.status;
  }
}

TEST_F(HTTPConnectionThread, WithoutALengthTheBodyRunsToTheClose) {
  server.script("/c", reply("HTTP/1.0 200 OK\r\n\r\nall of this"));
  EXPECT_EQ(fetch("/c"), "all of this");
}

TEST_F(HTTPConnectionThread, AResponseWithoutStatusLineIsAllBody) {
  server.script("/raw", reply("just bytes\r\nX: y\r\n\r\nmore"));
  httptest::Recorder r;
  connection()->enqueueRequest_forClient(request("/raw"), r.client);
  ASSERT_TRUE(httptest::runUntil([&] { return r.ended(); }));
  EXPECT_EQ(r.body, "just bytes\r\nX: y\r\n\r\nmore");
  EXPECT_EQ(r.client->headers, nil);
  EXPECT_EQ(r.events.back(), "end");
  for (const std::string& e : r.events) EXPECT_NE(e, "headers");
  // The foreground form answers it too.
  EXPECT_EQ(fetch("/raw"), "just bytes\r\nX: y\r\n\r\nmore");
}

TEST_F(HTTPConnectionThread, StatusLinesGiveCodeAndReason) {
  struct Case {
    const char* line;
    int code;
    const char* reason;  // nullptr: none
  } cases[] = {
      {"HTTP/1.0 200 OK", 200, "OK"},
      {"HTTP/1.0 200", 200, nullptr},
      {"HTTP/1.0 2x", 599, "Bad header received from server"},
      {"HTTP/1.1 404 Not Found Here", 404, "Not Found Here"},
      {"HTTP/1.0", 599, "Bad header received from server"},
  };
  for (const Case& c : cases) {
    server.script("/s", reply(std::string(c.line) + "\r\nContent-Length: 0\r\n\r\n"));
    KSDictionary* headers = nil;
    fetch("/s", &headers);
    ASSERT_NE(headers, nil) << c.line;
    EXPECT_EQ(ks::as<KSNumber>(headers->objectForKey(KSHTTPPropertyStatusCodeKey))->intValue(), c.code) << c.line;
    auto* reason = ks::as<KSString>(headers->objectForKey(KSHTTPPropertyStatusReasonKey));
    if (c.reason)
      EXPECT_STREQ(reason ? reason->cString() : "<nil>", c.reason) << c.line;
    else
      EXPECT_EQ(reason, nil) << c.line;
    EXPECT_STREQ(ks::as<KSString>(headers->objectForKey(KSHTTPPropertyServerHTTPVersionKey))->cString(),
                 std::string(c.line).substr(0, 8).c_str());
  }
}

TEST_F(HTTPConnectionThread, HeaderLinesAreFoldedLowerCasedAndBadOnesLogged) {
  server.script("/h", reply("HTTP/1.0 200 OK\r\nX-Long: one\r\n\ttwo\r\nContent-TYPE:   text/plain\r\n"
                            "no colon here\r\nX-Empty:\r\nx-long2: a\r\nX-LONG2: b\r\nContent-Length: 2\r\n\r\nok"));
  KSDictionary* headers = nil;
  std::string body;
  {
    ostest::StderrCapture capture;
    body = fetch("/h", &headers);
    EXPECT_NE(capture.text().find("Found bad HTTP header line <no colon here>"), std::string::npos);
  }
  EXPECT_EQ(body, "ok");
  ASSERT_NE(headers, nil);
  auto value = [&](const char* name) {
    auto* v = ks::as<KSString>(headers->objectForKey(str(name)));
    return std::string(v ? v->cString() : "<nil>");
  };
  EXPECT_EQ(value("x-long"), "one\ttwo");
  EXPECT_EQ(value("content-type"), "text/plain");
  EXPECT_EQ(value("Content-TYPE"), "<nil>");
  EXPECT_EQ(value("x-empty"), "");
  EXPECT_EQ(value("x-long2"), "b");
}

TEST_F(HTTPConnectionThread, RequestTextKeepsFirstOrderAndLeavesTheFragmentOut) {
  KSHTTPRequest* r = request("/p a?q=1#frag");
  r->addHeader_value(str("A"), str("1"));
  r->addHeader_value(str("B"), str("2"));
  r->addHeader_value(str("A"), str("3"));
  EXPECT_EQ(bytesOf(r->serializedRequest()), "GET /p%20a?q=1 HTTP/1.0\r\nA: 3\r\nB: 2\r\n\r\n");
  // Sent as written: the server sees no fragment.
  server.script("/p%20a?q=1", reply("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n!"));
  EXPECT_EQ(bytesOf(connection()->sendRequestSynchronously_headers(r, nullptr)), "!");
  ASSERT_EQ(server.heads().size(), 1u);
  EXPECT_EQ(server.heads()[0], "GET /p%20a?q=1 HTTP/1.0\r\nA: 3\r\nB: 2\r\n\r\n");
  EXPECT_EQ(bytesOf(request("")->serializedRequest()), "GET / HTTP/1.0\r\n\r\n");
}

TEST_F(HTTPConnectionThread, HeadersThatWouldSplitTheRequestAreRefused) {
  struct Case {
    const char* name;
    const char* value;
  } refused[] = {{"X", "a\r\nX: y"}, {"X", "a\nb"}, {"X", "a\rb"}, {"X", "bell\a"},
                 {"Bad Name", "v"},  {"", "v"},     {"X:", "v"}};
  for (const Case& c : refused) {
    KSHTTPRequest* r = request("/");
    bool raised = false;
    KS_DURING
      r->addHeader_value(str(c.name), str(c.value));
    KS_HANDLER
      raised = localException->name()->isEqualToString(KSInvalidArgumentException);
    KS_ENDHANDLER
    EXPECT_TRUE(raised) << c.name << " / " << c.value;
    EXPECT_EQ(bytesOf(r->serializedRequest()), "GET / HTTP/1.0\r\n\r\n");
  }
  KSHTTPRequest* r = request("/");
  r->addHeader_value(str("X-Ok_1"), str("tab\tinside"));
  EXPECT_EQ(bytesOf(r->serializedRequest()), "GET / HTTP/1.0\r\nX-Ok_1: tab\tinside\r\n\r\n");
}

TEST_F(HTTPConnectionThread, BrokenResponsesFailTheRequest) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"closed before the length", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."},
      {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nhello"},
      {"length not a number", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\nhello"},
      {"header past its bound", "HTTP/1.0 200 OK\r\nX: " + std::string(70 * 1024, 'h') + "\r\n\r\n"},
      {"closed inside the header", "HTTP/1.0 200 OK\r\nContent-Le"},
      {"nothing at all", ""},
  };
  for (const Case& c : cases) {
    server.script("/x", reply(c.bytes));
    httptest::Recorder r;
    connection()->enqueueRequest_forClient(request("/x"), r.client);
    ASSERT_TRUE(httptest::runUntil([&] { return r.ended(); })) << c.what;
    EXPECT_EQ(r.events.back(), "failed") << c.what;
    EXPECT_EQ(fetch("/x"), "<nil>") << c.what;
  }
}

TEST_F(HTTPConnectionThread, ASilentServerFailsAfterTheTimeOut) {
  httptest::ScopedTimeout shortWait("1");
  server.script("/quiet", httptest::Answer{httptest::Answer::silent, ""});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch("/quiet"), "<nil>");
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 0.9);
  EXPECT_LT(waited, 5);
}

TEST_F(HTTPConnectionThread, AServerThatNeverReadsFailsTheWrite) {
  httptest::ScopedTimeout shortWait("1");
  server.script("*", httptest::Answer{httptest::Answer::neverRead, ""});
  KSHTTPRequest* r = request("/upload", "POST");
  std::string big(16 * 1024 * 1024, 'u');
  r->setData(KSData::class_()->dataWithBytes_length(big.data(), uint32_t(big.size())));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bytesOf(connection()->sendRequestSynchronously_headers(r, nullptr)), "<nil>");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10);
}

TEST_F(HTTPConnectionThread, SynchronousRequestsGoBeforeWaitingOnesInTheirOwnOrder) {
  httptest::ScopedTimeout shortWait("1");
  server.script("/slow", httptest::Answer{httptest::Answer::silent, ""});
  for (const char* t : {"/a1", "/a2", "/s1", "/s2"}) server.script(t, reply("HTTP/1.0 200 OK\r\n\r\n" + std::string(t)));
  KSHTTPConnection* c = connection();
  httptest::Recorder slow, a1, a2;
  c->enqueueRequest_forClient(request("/slow"), slow.client);
  ASSERT_TRUE(httptest::runUntil([&] { return server.heads().size() == 1; }));
  c->enqueueRequest_forClient(request("/a1"), a1.client);
  c->enqueueRequest_forClient(request("/a2"), a2.client);
  // Queued as the synchronous form queues them, without waiting here.
  KSHTTPRequest* s1 = request("/s1");
  KSHTTPRequest* s2 = request("/s2");
  c->enqueueRequest_forClient(s1, c);
  c->enqueueRequest_forClient(s2, c);
  ASSERT_TRUE(httptest::runUntil([&] { return slow.ended() && a1.ended() && a2.ended(); }));
  std::vector<std::string> targets;
  for (const std::string& head : server.heads()) targets.push_back(head.substr(4, head.find(' ', 4) - 4));
  EXPECT_EQ(targets, (std::vector<std::string>{"/slow", "/s1", "/s2", "/a1", "/a2"}));
  EXPECT_EQ(a1.body, "/a1");
}

TEST_F(HTTPConnectionThread, CancellingARequestBeingServedDropsItsLaterRecords) {
  server.script("/big", reply("HTTP/1.0 200 OK\r\nContent-Length: 102400\r\n\r\n" + std::string(102400, 'b')));
  server.script("/next", reply("HTTP/1.0 200 OK\r\n\r\nnext"));
  KSHTTPConnection* c = connection();
  httptest::Recorder big, next;
  big.client->cancelOnHeaders = c;
  c->enqueueRequest_forClient(request("/big"), big.client);
  c->enqueueRequest_forClient(request("/next"), next.client);
  ASSERT_TRUE(httptest::runUntil([&] { return next.ended(); }));
  EXPECT_EQ(big.events, (std::vector<std::string>{"headers", "cancelled"}));
  EXPECT_EQ(big.body, "");
  EXPECT_EQ(next.body, "next");
  // A queued request cancelled before it is served is never sent.
  httptest::Recorder never;
  KSHTTPRequest* r = request("/never");
  server.script("/slow", httptest::Answer{httptest::Answer::silent, ""});
  httptest::ScopedTimeout shortWait("1");
  httptest::Recorder slow;
  c->enqueueRequest_forClient(request("/slow"), slow.client);
  c->enqueueRequest_forClient(r, never.client);
  c->cancelRequest(r);
  ASSERT_TRUE(httptest::runUntil([&] { return slow.ended(); }));
  EXPECT_EQ(never.events, (std::vector<std::string>{"cancelled"}));
  for (const std::string& head : server.heads()) EXPECT_EQ(head.find("/never"), std::string::npos);
}

TEST_F(HTTPConnectionThread, ResultsGoToTheThreadThatQueuedTheRequest) {
  server.script("/main", reply("HTTP/1.0 200 OK\r\n\r\nmain"));
  server.script("/other", reply("HTTP/1.0 200 OK\r\n\r\nother"));
  KSHTTPConnection* c = connection();
  httptest::Recorder mine;
  c->enqueueRequest_forClient(request("/main"), mine.client);
  // While this thread does not run its loop, a second thread's synchronous
  // request on the same connection ends on that thread's own loop.
  _KSBecomeMultiThreaded();
  std::string otherBody;
  id otherThread = nil;
  std::string base = server.base();
  std::thread other([&] {
    ks::AutoreleasePool inner;
    KSURL* url = KSURL::class_()->URLWithString(str(base + "/other"));
    KSHTTPRequest* r = KSHTTPRequest::class_()->alloc()->initWithMethod_URL(str("GET"), url)->autorelease();
    otherBody = bytesOf(c->sendRequestSynchronously_headers(r, nullptr));
    otherThread = _KSCurrentThread();
  });
  other.join();
  EXPECT_EQ(otherBody, "other");
  EXPECT_TRUE(mine.events.empty());
  ASSERT_TRUE(httptest::runUntil([&] { return mine.ended(); }));
  EXPECT_EQ(mine.body, "main");
  id here = _KSCurrentThread();
  EXPECT_EQ(mine.client->toldOn, here);
  EXPECT_NE(mine.client->toldOn, otherThread);
}

TEST_F(HTTPConnectionThread, ConnectionsAreFoundAgainByHostAndPort) {
  EXPECT_EQ(connection(), connection());
  EXPECT_EQ(KSHTTPConnection::class_()->cachedConnectionForHost_port(connection()->host(), uint32_t(server.port())),
            connection());
  EXPECT_EQ(KSHTTPConnection::class_()->connectionForHost_port(str("no such host.invalid"), 80), nil);
  // Nobody listens: the request fails rather than waits.
  int port = server.port();
  KSHTTPConnection* refused = nil;
  {
    httptest::Server gone;
    port = gone.port();
  }
  refused = KSHTTPConnection::class_()->connectionForHost_port(str("127.0.0.1"), uint32_t(port));
  KSURL* url = KSURL::class_()->URLWithString(str("http://127.0.0.1:" + std::to_string(port) + "/"));
  KSHTTPRequest* r = KSHTTPRequest::class_()->alloc()->initWithMethod_URL(str("GET"), url)->autorelease();
  EXPECT_EQ(refused->sendRequestSynchronously_headers(r, nullptr), nil);
}

// The text of a header value, every character as it came (a NUL included).
std::string valueText(KSDictionary* headers, const std::string& name) {
  KSString* key = KSString::class_()->stringWithCString_length(name.data(), uint32_t(name.size()));
  auto* v = headers ? ks::as<KSString>(headers->objectForKey(key)) : nullptr;
  if (!v) return "<nil>";
  std::string text;
  for (uint32_t i = 0; i < v->length(); i++) text += char(v->characterAtIndex(i));
  return text;
}

// A CR, LF or NUL inside a line never reaches a value, a reason or a name
// that a program may pass on into a header of its own: in a value or the
// status line each is read as a space, and a line whose name holds one is
// a bad line. Both the synchronous and the queued form get the same.
TEST_F(HTTPConnectionThread, LineBreaksInsideFieldLinesAreReadAsSpaces) {
  using namespace std::string_literals;
  struct Case {
    std::string lines;  // between the status line and the length
    std::string name;
    std::string value;
  } cases[] = {
      {"X-A: a\rb\r\n", "x-a", "a b"},
      {"X-A: a\nb\r\n", "x-a", "a b"},
      {"X-A: a\0b\r\n"s, "x-a", "a b"},
      {"X-A: \r\rSet-Cookie: s=1\r\n", "x-a", "  Set-Cookie: s=1"},
      {"X-A: one\r\n\ttw\ro\r\n", "x-a", "one\ttw o"},
      {"X-A: 1\r\nX-B: 2\r\nX-A: 3\r\n more\r\n", "x-a", "3 more"},
      {"X-A: 1\r\nX-B: 2\r\nX-A: 3\r\n more\r\n", "x-b", "2"},
      {"X\rA: v\r\n", "x\ra", "<nil>"},
      {"X\0A: v\r\n"s, "x\0a"s, "<nil>"},
  };
  for (const Case& c : cases) {
    std::string response = "HTTP/1.0 200 O\rK\r\n" + c.lines + "Content-Length: 2\r\n\r\nok";
    server.script("/f", reply(response));
    KSDictionary* headers = nil;
    std::string body;
    {
      ostest::StderrCapture quiet;
      body = fetch("/f", &headers);
    }
    EXPECT_EQ(body, "ok") << c.lines;
    EXPECT_EQ(valueText(headers, c.name), c.value) << c.lines;
    EXPECT_EQ(valueText(headers, "x\ra"), "<nil>") << c.lines;
    auto* reason = headers ? ks::as<KSString>(headers->objectForKey(KSHTTPPropertyStatusReasonKey)) : nullptr;
    EXPECT_STREQ(reason ? reason->cString() : "<nil>", "O K") << c.lines;
    httptest::Recorder r;
    {
      ostest::StderrCapture quiet;
      connection()->enqueueRequest_forClient(request("/f"), r.client);
      ASSERT_TRUE(httptest::runUntil([&] { return r.ended(); })) << c.lines;
    }
    EXPECT_EQ(r.events.back(), "end") << c.lines;
    EXPECT_EQ(valueText(r.client->headers, c.name), c.value) << c.lines;
  }
}

// The head's bound counts the bytes received for it, not those of the line
// being read: a head of exactly 64 KiB loads, one byte more fails, and so
// do many short lines that pass it together, or interim heads and the
// final one that pass it together. Many names, each kept once and found.
TEST_F(HTTPConnectionThread, TheHeadBoundCountsEveryByteReceived) {
  const std::string status = "HTTP/1.0 200 OK\r\n";
  const std::string end = "Content-Length: 2\r\n\r\n";
  auto padded = [&](size_t total) {  // a head of total bytes
    return status + "X: " + std::string(total - status.size() - end.size() - 5, 'p') + "\r\n" + end;
  };
  auto lines = [](size_t count) {
    std::string text;
    char line[48];
    for (size_t i = 0; i < count; i++) {
      snprintf(line, sizeof line, "n%05zu:%zu\r\n", i, i % 10);
      text += line;
    }
    return text;
  };
  const std::string interim = "HTTP/1.0 100 Continue\r\nX: " + std::string(40 * 1024, 'i') + "\r\n\r\n";
  struct Case {
    const char* what;
    std::string head;
    bool loads;
  } cases[] = {
      {"64 KiB", padded(64 * 1024), true},
      {"64 KiB and a byte", padded(64 * 1024 + 1), false},
      {"5 800 lines", status + lines(5800) + end, true},
      {"8 000 lines", status + lines(8000) + end, false},
      {"an interim head and the final one", interim + padded(30 * 1024), false},
      {"an interim head and a short final one", interim + status + end, true},
  };
  for (const Case& c : cases) {
    server.script("/b", reply(c.head + "ok"));
    KSDictionary* headers = nil;
    EXPECT_EQ(fetch("/b", &headers), c.loads ? "ok" : "<nil>") << c.what;
    httptest::Recorder r;
    connection()->enqueueRequest_forClient(request("/b"), r.client);
    ASSERT_TRUE(httptest::runUntil([&] { return r.ended(); })) << c.what;
    EXPECT_EQ(r.events.back(), c.loads ? "end" : "failed") << c.what;
    if (!c.loads || c.head.find("n00000:") == std::string::npos) continue;
    ASSERT_NE(headers, nil);
    EXPECT_EQ(headers->count(), 5800u + 1 + 3) << "each name once, the length, version, status code and reason";
    for (size_t i = 0; i < 5800; i += 97) {
      char name[32];
      snprintf(name, sizeof name, "n%05zu", i);
      EXPECT_EQ(valueText(headers, name), std::to_string(i % 10)) << name;
    }
  }
}

}  // namespace

}  // namespace http_connection_test
