// What the HTTP client and URL handle tests share: a recording client of a
// connection, running the current run loop until something holds, and the
// request time-out set for a scope through the user default.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/os/KSHTTPConnection.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"

// Records what a connection tells it, in order, as "headers", "data:<n>",
// "end", "failed" and "cancelled"; keeps the body, the headers and the
// thread it was told on. With cancelOnHeaders set, it cancels the request
// when its headers arrive.
struct KSHTTPTestClient : KSObject {
  KS_CLASS_FACE(KSHTTPTestClient)
  std::vector<std::string>* events;
  std::string* body;
  KSDictionary* headers;
  id toldOn;
  KSHTTPConnection* cancelOnHeaders;
};

// Records what a URL handle or a URL tells its client: "begin", "data:<n>",
// "finish", "cancel", "fail:<reason>" from a handle, and "url-data:<n>",
// "url-finish", "url-cancel", "url-fail:<reason>" from a URL; keeps the
// data it was given.
struct KSURLTestClient : KSObject {
  KS_CLASS_FACE(KSURLTestClient)
  std::vector<std::string>* events;
  std::string* body;
};

namespace httptest {

inline KSString* str(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

// The bytes of a data object; "<nil>" for none.
inline std::string bytesOf(KSData* data) {
  return data ? std::string(static_cast<const char*>(data->bytes()), data->length()) : std::string("<nil>");
}

// Runs the current run loop in the default mode until done() or the
// seconds pass; answers done().
inline bool runUntil(const std::function<bool()>& done, double seconds = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  while (!done() && std::chrono::steady_clock::now() < until) {
    ks::AutoreleasePool pool;
    loop->runMode_beforeDate(KSDefaultRunLoopMode, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05));
  }
  return done();
}

// The request time-out, in seconds, while it lives.
struct ScopedTimeout {
  explicit ScopedTimeout(const char* seconds) { set(seconds); }
  ~ScopedTimeout() { set(""); }
  static void set(const char* seconds) {
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(
        KSDictionary::class_()->dictionaryWithObject_forKey(KSString::class_()->stringWithCString(seconds),
                                                            KSHTTPTimeoutDefault));
  }
};

struct Recorder {
  std::vector<std::string> events;
  std::string body;
  KSHTTPTestClient* client;
  Recorder() {
    client = KSHTTPTestClient::class_()->alloc()->init();
    client->events = &events;
    client->body = &body;
  }
  ~Recorder() { client->release(); }
  bool ended() const {
    return !events.empty() && (events.back() == "end" || events.back() == "failed" || events.back() == "cancelled");
  }
};

struct URLRecorder {
  std::vector<std::string> events;
  std::string body;
  KSURLTestClient* client;
  URLRecorder() {
    client = KSURLTestClient::class_()->alloc()->init();
    client->events = &events;
    client->body = &body;
  }
  ~URLRecorder() { client->release(); }
  bool ended() const {
    if (events.empty()) return false;
    const std::string& last = events.back();
    return last == "finish" || last == "cancel" || last.rfind("fail:", 0) == 0 || last == "url-finish" ||
           last == "url-cancel" || last.rfind("url-fail:", 0) == 0;
  }
};

}  // namespace httptest
