// What reaches the response head from a request, over loopback: form
// values put into a redirect, a cookie and a plain header, whose text the
// C-string encoding would turn into a line break or cannot hold, and a
// response that raises while it is written. Each is answered 500 and the
// worker serves the next request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLCookie.h"
#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/socket_test_support.h"

// The echoing application with four more pages: "r" redirects to the form
// value "next" and "c" sets the cookie "s" to the form value "v" (both
// decoding form values as UTF-8), "h" puts the form value "v" into the
// header "x-value" (as ISO Latin-1), "pending" answers a response whose
// content is never resolved.
struct VLHeaderEchoApplication : VLEchoApplication {
  KS_CLASS_FACE(VLHeaderEchoApplication)
};

namespace {

using ks::sel;
using ks::str;

// The last part of the request's path, without the query.
std::string pageOf(VLRequest* request) {
  std::string uri = ks::rootFace(ks::send<id>(request, sel<"uri">()))->description()->UTF8String();
  uri = uri.substr(0, uri.find('?'));
  return uri.substr(uri.rfind('/') + 1);
}

id headerEchoDispatchRequest(VLHeaderEchoApplication* self, SEL, VLRequest* request) {
  std::string page = pageOf(request);
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  if (page == "r" || page == "c") request->setDefaultFormValueEncoding(KSUTF8StringEncoding);
  if (page == "r") {
    response->setStatus(302);
    response->setHeader_forKey(ks::as<KSString>(request->formValueForKey(str<"next">())), str<"location">());
  } else if (page == "c") {
    KSString* value = ks::as<KSString>(request->formValueForKey(str<"v">()));
    response->addCookie(VLCookie::class_()->cookieWithName_value(str<"s">(), value));
    response->_finalizeInContext(nil);
  } else if (page == "h") {
    response->setHeader_forKey(ks::as<KSString>(request->formValueForKey(str<"v">())), str<"x-value">());
  } else if (page == "pending") {
    response->_appendContentFault(str<"never resolved">());
  } else {
    return ks::sendSuper<id>(&VLHeaderEchoApplication::_obrt_class, self, sel<"dispatchRequest:">(), request);
  }
  return response;
}

}  // namespace

KS_CLASS_DEFINITION(VLHeaderEchoApplication, VLEchoApplication);
KS_REGISTER_CLASS(VLHeaderEchoApplication, {ks::method<headerEchoDispatchRequest>("dispatchRequest:")}, {}, {});

namespace {

// One worker thread serving the application above (the world's echoing
// application, turned into its subclass in place).
class VLWorkerThreadResponseHead : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  VLDefaultAdaptor* adaptor = nullptr;
  void SetUp() override {
    VLApp->isa = VLHeaderEchoApplication::class_();
    adaptor = vltest::makeAdaptor(vltest::arguments(0, 1));
    adaptor->registerForEvents();
  }
  void TearDown() override {
    adaptor->unregisterForEvents();
    KSRelease(adaptor);
  }
  std::string once(const std::string& target) {
    int c = vltest::connectTo(adaptor->port());
    vltest::sendAll(c, "GET /cgi-bin/Velora.exe/Shop.vla/wa/" + target + " HTTP/1.0\r\n\r\n");
    std::string reply = vltest::receive(c);
    close(c);
    return reply;
  }
};

// The head: up to the first empty line.
std::string headOf(const std::string& reply) { return reply.substr(0, reply.find("\r\n\r\n") + 2); }

TEST_F(VLWorkerThreadResponseHead, ValuesThatWouldBreakALineAreAnswered500) {
  struct {
    const char* label;
    const char* target;
  } cases[] = {
      {"redirect, U+2029", "r?next=%2Fhome%E2%80%A9Set-Cookie:%20a%3Db"},
      {"cookie, U+2029", "c?v=x%E2%80%A9Set-Cookie:%20a%3Db"},
      {"redirect, NUL", "r?next=%2Fhome%00Set-Cookie:%20a%3Db"},
      {"redirect, vertical tab", "r?next=%2Fhome%0BSet-Cookie:%20a%3Db"},
      {"cookie, vertical tab", "c?v=x%0BSet-Cookie:%20a%3Db"},
      {"redirect, CR LF", "r?next=%2Fhome%0D%0ASet-Cookie:%20a%3Db"},
      {"redirect, CR alone", "r?next=%2Fhome%0DSet-Cookie:%20a%3Db"},
      {"redirect, LF alone", "r?next=%2Fhome%0ASet-Cookie:%20a%3Db"},
  };
  for (auto& c : cases) {
    std::string reply = once(c.target);
    EXPECT_EQ(reply.rfind("HTTP/1.0 500 ", 0), 0u) << c.label << "\n" << reply;
    std::string head = headOf(reply);
    EXPECT_EQ(head.find("Set-Cookie: a=b"), std::string::npos) << c.label << "\n" << head;
    EXPECT_EQ(head.find('\0'), std::string::npos) << c.label;
  }
  std::string fine = once("r?next=%2Fhome");
  EXPECT_EQ(fine.rfind("HTTP/1.0 302 ", 0), 0u) << fine;
  EXPECT_NE(fine.find("\r\nlocation: /home\r\n"), std::string::npos) << fine;
}

TEST_F(VLWorkerThreadResponseHead, WhatRaisesWhileARequestIsServedIsAnswered500AndTheWorkerGoesOn) {
  struct {
    const char* label;
    const char* target;
  } cases[] = {
      {"a header the C-string encoding cannot hold", "h?v=%81"},
      {"content never resolved", "pending"},
  };
  for (auto& c : cases) {
    std::string reply = once(c.target);
    EXPECT_EQ(reply.rfind("HTTP/1.0 500 ", 0), 0u) << c.label << "\n" << reply;
    std::string next = once("after");
    EXPECT_NE(next.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/after HTTP/1.0"), std::string::npos) << c.label << next;
  }
}

}  // namespace
