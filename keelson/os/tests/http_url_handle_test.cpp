// The http URL handle against a scripted server on 127.0.0.1: canonical
// URLs and the handle cache, GET in the foreground and the background,
// HEAD for properties, redirections (relative, to another scheme, loops,
// long chains), failures with their reasons and the error page. Loads run
// the connection's background thread, so the suite carries "Thread".
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSHTTPConnection.h"
#include "keelson/os/KSHTTPURLHandle.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/tests/http_client_support.h"
#include "keelson/os/tests/http_test_server.h"
#include "keelson/text/KSString.h"

namespace http_url_handle_test {

namespace {

using httptest::reply;

using httptest::bytesOf;
using httptest::str;

std::string ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
std::string redirect(const std::string& location) {
  return "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 8\r\n\r\nredirect";
}

class HTTPURLHandleThread : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  httptest::Server server;
  httptest::ScopedTimeout timeout{"5"};

  KSURL* url(const std::string& target) { return KSURL::class_()->URLWithString(str(server.base() + target)); }
  KSHTTPURLHandle* handle(const std::string& target, BOOL cached) {
    auto* handles = KSHTTPURLHandle::class_();
    return cached ? handles->cachedHandleForURL(url(target))
                  : handles->alloc()->initWithURL_cached(url(target), NO)->autorelease();
  }
  // A background load to its end: what the client was told.
  std::vector<std::string> loadInBackground(KSHTTPURLHandle* h, std::string* body = nullptr) {
    httptest::URLRecorder r;
    h->addClient(r.client);
    h->loadInBackground();
    EXPECT_TRUE(httptest::runUntil([&] { return r.ended(); }));
    h->removeClient(r.client);
    if (body) *body = r.body;
    return r.events;
  }
  std::string reasonFor(const std::string& text) { return "fail:" + text; }
  size_t requestsFor(const std::string& target) {
    size_t n = 0;
    for (const std::string& head : server.heads()) n += head.rfind("GET " + target + " ", 0) == 0;
    return n;
  }
};

TEST_F(HTTPURLHandleThread, CanonicalURLsAndTheSharedHandles) {
  struct Case {
    const char* url;
    const char* canonical;
  } cases[] = {
      {"http://Example:80/a", "http://example:80/a"},
      {"http://example/a#x", "http://example:80/a"},
      {"HTTP://H:8080/p;x?q=1#frag", "http://h:8080/p;x?q=1"},
      {"http://h", "http://h:80/"},
      {"http://h/?q", "http://h:80/?q"},
  };
  for (const Case& c : cases) {
    KSURL* canonical = KSHTTPURLHandle::class_()->canonicalHTTPURLForURL(KSURL::class_()->URLWithString(str(c.url)));
    EXPECT_STREQ(canonical->absoluteString()->cString(), c.canonical) << c.url;
  }
  auto* handles = KSHTTPURLHandle::class_();
  EXPECT_EQ(handles->cachedHandleForURL(KSURL::class_()->URLWithString(str("http://Example:80/a"))),
            handles->cachedHandleForURL(KSURL::class_()->URLWithString(str("http://example/a#x"))));
  EXPECT_EQ(handles->canonicalHTTPURLForURL(nil), nil);
}

TEST_F(HTTPURLHandleThread, GetSendsTheHostAndAnswersTheBody) {
  server.script("/a?x=1", reply(ok("alpha")));
  EXPECT_EQ(bytesOf(handle("/a?x=1#frag", NO)->resourceData()), "alpha");
  ASSERT_EQ(server.heads().size(), 1u);
  EXPECT_EQ(server.heads()[0],
            "GET /a?x=1 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n");
  std::string body;
  EXPECT_EQ(loadInBackground(handle("/a?x=1", YES), &body), (std::vector<std::string>{"begin", "data:5", "finish"}));
  EXPECT_EQ(body, "alpha");
  EXPECT_FALSE(handle("/a?x=1", YES)->writeData(KSData::class_()->data()));
  EXPECT_FALSE(handle("/a?x=1", YES)->writeProperty_forKey(str("v"), str("k")));
}

TEST_F(HTTPURLHandleThread, RedirectionsInTheForeground) {
  server.script("/target", reply(ok("landed")));
  server.script("/absolute", reply(redirect(server.base() + "/target")));
  server.script("/relative", reply(redirect("/target")));
  server.script("/nowhere", reply("HTTP/1.0 301 Moved\r\nContent-Length: 0\r\n\r\n"));
  server.script("/secure", reply(redirect("https://127.0.0.1/target")));
  struct Case {
    const char* target;
    const char* body;
  } cases[] = {{"/absolute", "landed"}, {"/relative", "landed"}, {"/nowhere", "<nil>"}, {"/secure", "<nil>"}};
  for (BOOL cached : {NO, YES})
    for (const Case& c : cases) EXPECT_EQ(bytesOf(handle(c.target, cached)->loadInForeground()), c.body) << c.target;
  // "Location: /b" went to the same host and port.
  EXPECT_EQ(requestsFor("/target"), 4u);
  for (const std::string& head : server.heads()) EXPECT_EQ(head.find("https"), std::string::npos);
}

TEST_F(HTTPURLHandleThread, RedirectionsInTheBackground) {
  server.script("/target", reply(ok("landed")));
  server.script("/relative", reply(redirect("/target")));
  server.script("/secure", reply(redirect("https://127.0.0.1/target")));
  for (BOOL cached : {NO, YES}) {
    std::string body;
    EXPECT_EQ(loadInBackground(handle("/relative", cached), &body),
              (std::vector<std::string>{"begin", "data:6", "finish"}));
    EXPECT_EQ(body, "landed");  // never the redirection's own body
    EXPECT_EQ(loadInBackground(handle("/secure", cached)),
              (std::vector<std::string>{
                  "begin", reasonFor("Cannot follow the redirection of URL " + server.base() + "/secure to another scheme")}));
  }
  KSHTTPURLHandle* h = handle("/relative", YES);
  EXPECT_EQ(bytesOf(h->resourceData()), "landed");
  auto* redirection = ks::as<KSDictionary>(h->propertyForKeyIfAvailable(KSHTTPPropertyRedirectionHeadersKey));
  ASSERT_NE(redirection, nil);
  EXPECT_STREQ(ks::as<KSString>(redirection->objectForKey(str("location")))->cString(), "/target");
}

TEST_F(HTTPURLHandleThread, RedirectionLoopsAndLongChainsFail) {
  server.script("/A", reply(redirect("/B")));
  server.script("/B", reply(redirect(server.base() + "/A")));
  for (int i = 0; i < 30; i++) server.script("/c" + std::to_string(i), reply(redirect("/c" + std::to_string(i + 1))));
  server.script("/c30", reply(ok("end of chain")));
  for (int i = 0; i < 3; i++) server.script("/s" + std::to_string(i), reply(redirect("/s" + std::to_string(i + 1))));
  server.script("/s3", reply(ok("short")));
  for (BOOL cached : {NO, YES}) {
    EXPECT_EQ(handle("/A", cached)->loadInForeground(), nil) << int(cached);
    std::vector<std::string> events = loadInBackground(handle("/A", cached));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].rfind("fail:Detected a redirection loop while attempting to load URL " + server.base(), 0), 0u)
        << events[1];
    events = loadInBackground(handle("/c0", cached));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].rfind("fail:Detected a redirection loop", 0), 0u) << events[1];
    EXPECT_EQ(handle("/c0", cached)->loadInForeground(), nil);
    EXPECT_EQ(bytesOf(handle("/s0", cached)->loadInForeground()), "short");
    std::string body;
    loadInBackground(handle("/s0", cached), &body);
    EXPECT_EQ(body, "short");
    handle("/A", cached)->flushCachedData();
    handle("/c0", cached)->flushCachedData();
  }
  EXPECT_EQ(requestsFor("/c30"), 0u);
}

TEST_F(HTTPURLHandleThread, ANewLoadAfterAFlushSendsANewGet) {
  server.script("/f", reply(ok("fresh")));
  KSHTTPURLHandle* h = handle("/f", YES);
  loadInBackground(h);
  EXPECT_EQ(bytesOf(h->resourceData()), "fresh");
  EXPECT_EQ(requestsFor("/f"), 1u);
  h->flushCachedData();
  loadInBackground(h);
  EXPECT_EQ(requestsFor("/f"), 2u);
  EXPECT_EQ(h->status(), KSURLHandleLoadSucceeded);
}

TEST_F(HTTPURLHandleThread, FailedResponsesKeepTheirBodyAsTheErrorPage) {
  server.script("/missing", reply("HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nno such ."));
  server.script("/empty", reply("HTTP/1.0 500 Broken\r\nContent-Length: 0\r\n\r\n"));
  KSHTTPURLHandle* h = handle("/missing", YES);
  EXPECT_EQ(loadInBackground(h),
            (std::vector<std::string>{"begin", reasonFor("HTTP request failed for URL " + server.base() + "/missing:Not Found")}));
  EXPECT_TRUE(httptest::runUntil([&] { return h->propertyForKeyIfAvailable(KSHTTPPropertyErrorPageDataKey) != nil; }));
  EXPECT_EQ(bytesOf(ks::as<KSData>(h->propertyForKey(KSHTTPPropertyErrorPageDataKey))), "no such .");
  EXPECT_EQ(h->propertyForKey(str("_KSErrorPageInProgress")), nil);
  EXPECT_EQ(ks::as<KSNumber>(h->propertyForKey(KSHTTPPropertyStatusCodeKey))->intValue(), 404);
  KSHTTPURLHandle* empty = handle("/empty", YES);
  loadInBackground(empty);
  EXPECT_TRUE(httptest::runUntil([&] { return empty->propertyForKeyIfAvailable(KSHTTPPropertyErrorPageDataKey) != nil; }));
  EXPECT_EQ(bytesOf(ks::as<KSData>(empty->propertyForKey(KSHTTPPropertyErrorPageDataKey))), "");
  EXPECT_EQ(handle("/missing", NO)->loadInForeground(), nil);
}

TEST_F(HTTPURLHandleThread, StatusesOutsideTheKnownRangeFail) {
  server.script("/600", reply("HTTP/1.0 600 Beyond\r\nContent-Length: 3\r\n\r\nxyz"));
  server.script("/099", reply("HTTP/1.0 099 Below\r\nContent-Length: 3\r\n\r\nxyz"));
  EXPECT_EQ(loadInBackground(handle("/600", NO)),
            (std::vector<std::string>{"begin", reasonFor("Received unknown HTTP server response 600: Beyond")}));
  EXPECT_EQ(loadInBackground(handle("/099", NO)),
            (std::vector<std::string>{"begin", reasonFor("Received unknown HTTP server response 99: Below")}));
}

// An interim response announces the final one: both loads read past any
// number of them and answer the final response alone, its headers only.
// A stream that ends after an interim response gave no response; a 101
// would switch to a protocol this client never asks for.
TEST_F(HTTPURLHandleThread, InterimResponsesGiveWayToTheFinalOne) {
  const std::string lost = reasonFor("Lost connection to host 127.0.0.1");
  server.script("/target", reply(ok("landed")));
  struct Case {
    const char* what;
    std::string bytes;
    const char* body;  // the foreground load's, "<nil>" when it fails
    std::vector<std::string> background;
  } cases[] = {
      {"100 then 200", "HTTP/1.1 100 Continue\r\n\r\n" + ok("final"), "final", {"begin", "data:5", "finish"}},
      {"100, 102 and 103 then 200",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
       "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\nContent-Length: 99\r\n\r\n" + ok("final"),
       "final", {"begin", "data:5", "finish"}},
      {"100 then 404", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", "<nil>",
       {"begin", reasonFor("HTTP request failed for URL " + server.base() + "/i:Not Found")}},
      {"100 then a redirection", "HTTP/1.1 100 Continue\r\n\r\n" + redirect("/target"), "landed",
       {"begin", "data:6", "finish"}},
      {"100 then the end", "HTTP/1.1 100 Continue\r\n\r\n", "<nil>", {"begin", lost}},
      {"100 cut short", "HTTP/1.1 100 Continue\r\nX: y\r\n", "<nil>", {"begin", lost}},
      {"101", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\n\r\n" + ok("other"), "<nil>", {"begin", lost}},
  };
  for (const Case& c : cases) {
    server.script("/i", reply(c.bytes));
    EXPECT_EQ(bytesOf(handle("/i", NO)->loadInForeground()), c.body) << c.what;
    KSHTTPURLHandle* h = handle("/i", YES);  // it keeps the headers
    EXPECT_EQ(loadInBackground(h), c.background) << c.what;
    if (c.background.back() == "finish") {
      EXPECT_EQ(h->propertyForKeyIfAvailable(str("link")), nil) << c.what << ": an interim response's header";
      auto* status = ks::as<KSNumber>(h->propertyForKeyIfAvailable(KSHTTPPropertyStatusCodeKey));
      EXPECT_EQ(status ? status->intValue() : 0, 200) << c.what;
    }
    h->flushCachedData();
  }
}

TEST_F(HTTPURLHandleThread, ALostConnectionFailsAndReasonsHideThePassword) {
  server.script("/cut", reply("HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nonly part"));
  server.script("/gone", reply("HTTP/1.0 404 Gone\r\nContent-Length: 0\r\n\r\n"));
  std::string withPassword = "http://u:secret@127.0.0.1:" + std::to_string(server.port());
  KSHTTPURLHandle* cut = KSHTTPURLHandle::class_()->cachedHandleForURL(KSURL::class_()->URLWithString(str(withPassword + "/cut")));
  std::vector<std::string> events = loadInBackground(cut);
  EXPECT_EQ(events.back(), reasonFor("Lost connection to host 127.0.0.1"));
  KSHTTPURLHandle* gone = KSHTTPURLHandle::class_()->cachedHandleForURL(KSURL::class_()->URLWithString(str(withPassword + "/gone")));
  events = loadInBackground(gone);
  EXPECT_EQ(events.back().rfind("fail:HTTP request failed for URL http://127.0.0.1:", 0), 0u);
  for (const std::string& e : events) EXPECT_EQ(e.find("secret"), std::string::npos) << e;
  EXPECT_EQ(std::string(gone->failureReason()->cString()).find("secret"), std::string::npos);
}

TEST_F(HTTPURLHandleThread, PropertiesComeFromAHeadRequestBeforeALoad) {
  server.scriptAll([](const std::string& head) {
    if (head.rfind("HEAD /moved ", 0) == 0) return reply("HTTP/1.0 302 Found\r\nLocation: /p\r\n\r\n");
    if (head.rfind("HEAD /p ", 0) == 0)
      return reply("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n");
    return reply(ok("body"));
  });
  for (BOOL cached : {NO, YES}) {
    KSHTTPURLHandle* h = handle("/p", cached);
    EXPECT_STREQ(ks::as<KSString>(h->propertyForKey(str("Content-Type")))->cString(), "text/plain");
    EXPECT_EQ(ks::as<KSNumber>(h->propertyForKey(KSHTTPPropertyStatusCodeKey))->intValue(), 200);
    KSHTTPURLHandle* moved = handle("/moved", cached);
    EXPECT_STREQ(ks::as<KSString>(moved->propertyForKey(str("content-type")))->cString(), "text/plain");
    auto* redirection = ks::as<KSDictionary>(moved->propertyForKey(KSHTTPPropertyRedirectionHeadersKey));
    ASSERT_NE(redirection, nil);
    EXPECT_EQ(ks::as<KSNumber>(redirection->objectForKey(KSHTTPPropertyStatusCodeKey))->intValue(), 302);
  }
  for (const std::string& head : server.heads()) EXPECT_EQ(head.rfind("HEAD ", 0), 0u) << head;
}

}  // namespace

}  // namespace http_url_handle_test
