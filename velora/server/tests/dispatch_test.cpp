// Request dispatch through the application: the handler registry, the
// choice of a handler and the two notifications, the global request lock,
// the refusal of new sessions with the redirection of a refused request,
// the recording headers and the built-in error page.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTimer.h"
#include "keelson/os/tests/own_process.h"
#include "runtime/obrt_thread.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLAdaptor.h"
#include "velora/server/tests/socket_test_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::raised;
using vltest::S;
using vltest::text;

// A handler that answers its tag.
struct VLDispatchTestHandler : VLRequestHandler {
  KS_CLASS_FACE(VLDispatchTestHandler)
  const char* _tag;
};

// A handler that holds the global request lock for a while and records how
// many requests were inside it at once.
struct VLDispatchSlowHandler : VLRequestHandler {
  KS_CLASS_FACE(VLDispatchSlowHandler)
};

// Records the notifications it is sent; also ends the application's run
// once its client is done.
struct VLDispatchTestObserver : KSObject {
  KS_CLASS_FACE(VLDispatchTestObserver)
  std::vector<std::pair<std::string, id>>* _seen;
  std::atomic<bool>* _clientDone;
  void* _client;  // started when the application has launched
};

// A context and a session of the tests' own, standing in for the real ones.
struct VLDispatchTestSession : KSObject {
  KS_CLASS_FACE(VLDispatchTestSession)
  BOOL _terminated;
  BOOL _raiseOnTerminate;
  BOOL _idsInURLs;
  BOOL _idsInCookies;
  KSString* _sessionID;
};
struct VLDispatchTestContext : KSObject {
  KS_CLASS_FACE(VLDispatchTestContext)
  VLRequest* _request;
  VLDispatchTestSession* _session;
};

namespace {

using ks::sel;
using ks::str;

VLResponse* handleRequest(VLDispatchTestHandler* self, SEL, VLRequest*) {
  VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
  response->appendContentString(S(self->_tag));
  return response;
}

void terminate(VLDispatchTestSession* self, SEL) {
  self->_terminated = YES;
  if (self->_raiseOnTerminate) KSException::class_()->raise_format(str<"Boom">(), str<"terminate failed">());
}
void appendPage(VLDispatchTestSession*, SEL, VLResponse* response, id) { response->appendContentString(S("page")); }
KSString* sessionID(VLDispatchTestSession* self, SEL) { return self->_sessionID; }
BOOL idsInURLs(VLDispatchTestSession* self, SEL) { return self->_idsInURLs; }
BOOL idsInCookies(VLDispatchTestSession* self, SEL) { return self->_idsInCookies; }
std::atomic<int> slowInside{0};
std::atomic<int> slowMostInside{0};

VLResponse* slowHandleRequest(VLDispatchSlowHandler*, SEL, VLRequest*) {
  VLApplication* app = ks::as<VLApplication>(VLApp);
  app->lockRequestHandling();
  int inside = ++slowInside;
  int most = slowMostInside.load();
  while (inside > most && !slowMostInside.compare_exchange_weak(most, inside)) {
  }
  usleep(300 * 1000);
  --slowInside;
  app->unlockRequestHandling();
  VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
  response->appendContentString(S("slow"));
  return response;
}

void dispatchNoted(VLDispatchTestObserver* self, SEL, KSNotification* n) {
  self->_seen->emplace_back(text(n->name()), n->object());
}

void* twoRequests(void* client);

// On the main thread, once run registered the adaptor: its port is known.
void launched(VLDispatchTestObserver* self, SEL, KSNotification*) {
  struct Port {
    int port;
  };
  VLApplication* app = ks::as<VLApplication>(VLApp);
  static_cast<Port*>(self->_client)->port = ks::as<VLAdaptor>(app->adaptors()->objectAtIndex(0))->port();
  cthread_detach(cthread_fork(twoRequests, self->_client));
}

void checkClient(VLDispatchTestObserver* self, SEL, KSTimer*) {
  if (self->_clientDone->load()) ks::as<VLApplication>(VLApp)->terminate();
}

VLRequest* contextRequest(VLDispatchTestContext* self, SEL) { return self->_request; }
id contextSession(VLDispatchTestContext* self, SEL) { return self->_session; }

}  // namespace

KS_CLASS_DEFINITION(VLDispatchTestHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLDispatchTestHandler, {ks::method<handleRequest>("handleRequest:")}, {});
KS_CLASS_DEFINITION(VLDispatchSlowHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLDispatchSlowHandler, {ks::method<slowHandleRequest>("handleRequest:")}, {});
KS_CLASS_DEFINITION(VLDispatchTestObserver, KSObject);
KS_REGISTER_CLASS(VLDispatchTestObserver,
                  {ks::method<dispatchNoted>("noted:"), ks::method<launched>("launched:"),
                   ks::method<checkClient>("checkClient:")}, {});
KS_CLASS_DEFINITION(VLDispatchTestSession, KSObject);
KS_REGISTER_CLASS(VLDispatchTestSession,
                  {ks::method<terminate>("terminate"), ks::method<appendPage>("appendToResponse:inContext:"),
                   ks::method<sessionID>("sessionID"), ks::method<idsInURLs>("storesIDsInURLs"),
                   ks::method<idsInCookies>("storesIDsInCookies")},
                  {});
KS_CLASS_DEFINITION(VLDispatchTestContext, KSObject);
KS_REGISTER_CLASS(VLDispatchTestContext,
                  {ks::method<contextRequest>("request"), ks::method<contextSession>("_session")}, {});

namespace {

VLDispatchTestHandler* handlerTagged(const char* tag) {
  VLDispatchTestHandler* h = VLDispatchTestHandler::class_()->handler();
  h->_tag = tag;
  return h;
}

VLRequest* requestFor(const char* uri, KSDictionary* headers = nil) {
  return VLRequest::class_()
      ->alloc()
      ->initWithMethod_uri_httpVersion_headers_content_userInfo(str<"GET">(), S(uri), str<"HTTP/1.1">(), headers, nil,
                                                                nil)
      ->autorelease();
}

// A URL of the application under test, which is named after the running
// program: a direct request naming another application is not dispatched.
std::string ownURL(const std::string& rest) {
  ks::AutoreleasePool pool;  // also on the client's thread, which has none
  return "/cgi-bin/Velora.exe/" + std::string(_executableBaseName()->cString()) + ".vla" + rest;
}

std::string handlerURL() { return ownURL("/t/x"); }

std::string contentOf(VLResponse* r) {
  KSData* d = r->content();
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "(nil)";
}

// A real application, made with the worker count given; freed with its
// timers and observations, and VLApp cleared, when the test ends. The class
// every application is made of is chosen once per process (the engine
// tests' worlds make theirs of their own class), so a test that makes one
// runs in a process of its own.
struct Application {
  VLApplication* app;
  vltest::LogCapture quiet;
  explicit Application(int workers = 0) {
    VLApplication::class_()->setWorkerThreadCount(KSNumber::class_()->numberWithInt(workers));
    VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(0));
    app = VLApplication::class_()->alloc()->init();
  }
  ~Application() {
    app->cancelInitialTimer();
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(app);
    VLApplication::class_()->_setApplication(nil);
    KSRelease(app);
  }
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
};

VLDispatchTestContext* contextFor(VLRequest* request, VLDispatchTestSession* session) {
  VLDispatchTestContext* context = VLDispatchTestContext::class_()->alloc()->init()->autorelease();
  context->_request = request;
  context->_session = session;
  return context;
}

VLDispatchTestSession* newSession() {
  return VLDispatchTestSession::class_()->alloc()->init()->autorelease();
}

void appendInContext(VLApplication* app, VLResponse* response, VLDispatchTestContext* context) {
  ks::send<void>(app, sel<"appendToResponse:inContext:">(), response, static_cast<id>(context));
}

}  // namespace

TEST(RequestDispatch, BaseHandlerRaisesAndCopiesShareNothing) {
  VLRequestHandler* base = VLRequestHandler::class_()->handler();
  std::string failure = raised([&] { base->handleRequest(requestFor(handlerURL().c_str())); });
  EXPECT_NE(failure.find("SubclassResponsibility"), std::string::npos) << failure;
  VLDispatchTestHandler* h = handlerTagged("a");
  EXPECT_EQ(ks::rootFace(h)->getClass(), VLDispatchTestHandler::class_());
  id copy = ks::rootFace(h)->copyWithZone(nullptr);
  VLDispatchTestHandler* c = ks::as<VLDispatchTestHandler>(copy);
  EXPECT_NE(c, h);
  EXPECT_NE(c->_selfLock, h->_selfLock);
  EXPECT_EQ(c->_tag, nullptr);
  h->lock();
  h->lock();  // recursive
  h->unlock();
  h->unlock();
  KSRelease(copy);
}

TEST(RequestDispatch, Registry) {
  if (ostest::ranInOwnProcess()) return;
  Application a;
  VLApplication* app = a.app;
  VLDispatchTestHandler* first = handlerTagged("first");
  VLDispatchTestHandler* second = handlerTagged("second");
  app->registerRequestHandler_forKey(first, S("t"));
  EXPECT_EQ(app->requestHandlerForKey(S("t")), first);
  app->registerRequestHandler_forKey(second, S("t"));
  EXPECT_EQ(app->requestHandlerForKey(S("t")), second) << "a second registration replaces the first";
  KSArray* keys = app->registeredRequestHandlerKeys();
  EXPECT_TRUE(keys->containsObject(S("t")));
  EXPECT_EQ(app->requestHandlerForKey(S("none")), nil);
  EXPECT_EQ(app->requestHandlerForKey(nil), nil);
  uint32_t before = second->retainCount();
  VLRequestHandler* removed = app->removeRequestHandlerForKey(S("t"));
  EXPECT_EQ(removed, second);
  EXPECT_EQ(second->retainCount(), before) << "kept alive (autoreleased) for the caller";
  EXPECT_EQ(app->requestHandlerForKey(S("t")), nil);
  EXPECT_EQ(app->removeRequestHandlerForKey(S("t")), nil) << "removing an absent key";
  app->setDefaultRequestHandler(first);
  EXPECT_EQ(app->defaultRequestHandler(), first);
  app->registerRequestHandler_forKey(second, S("t"));
  EXPECT_EQ(app->handlerForRequest(requestFor(handlerURL().c_str())), second);
  EXPECT_EQ(app->handlerForRequest(requestFor("/cgi-bin/Velora.exe/App.vla")), nil);
}

TEST(RequestDispatch, RequestsReachTheirHandlerOrTheDefault) {
  if (ostest::ranInOwnProcess()) return;
  Application a;
  VLApplication* app = a.app;
  app->registerRequestHandler_forKey(handlerTagged("t handler"), S("t"));
  app->setDefaultRequestHandler(handlerTagged("default"));
  struct Case {
    std::string uri;
    const char* answer;
    uint32_t status;
  } cases[] = {
      {handlerURL(), "t handler", 200},
      {ownURL("/unknown/x"), "default", 200},
      {ownURL(""), "default", 200},
      // Another application's URLs reach no handler and make no session.
      {"/cgi-bin/Velora.exe/App.vla/t/x", "Not Found\n", 404},
      {"/cgi-bin/Velora.exe/App.vla", "Not Found\n", 404},
  };
  for (const Case& c : cases) {
    VLResponse* response = app->dispatchRequest(requestFor(c.uri.c_str()));
    EXPECT_EQ(contentOf(response), c.answer) << c.uri;
    EXPECT_EQ(response->status(), c.status) << c.uri;
  }
  // Forwarded by the web server, which has chosen the application already.
  KSDictionary* forwarded = KSDictionary::class_()->dictionaryWithObject_forKey(
      KSArray::class_()->arrayWithObject(S("4")), S("x-velora-adaptor-version"));
  EXPECT_EQ(contentOf(app->dispatchRequest(requestFor("/cgi-bin/Velora.exe/App.vla/t/x", forwarded))), "t handler");
}

TEST(RequestDispatch, NotificationsCarryTheRequestAndTheResponseAndTheAccessTimeMoves) {
  if (ostest::ranInOwnProcess()) return;
  Application a;
  VLApplication* app = a.app;
  app->registerRequestHandler_forKey(handlerTagged("t"), S("t"));
  std::vector<std::pair<std::string, id>> seen;
  VLDispatchTestObserver* observer = VLDispatchTestObserver::class_()->alloc()->init()->autorelease();
  observer->_seen = &seen;
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(observer, sel<"noted:">(), VLApplicationWillDispatchRequestNotification, nil);
  center->addObserver_selector_name_object(observer, sel<"noted:">(), VLApplicationDidDispatchRequestNotification, nil);
  velora::setLastApplicationAccessTime(0);
  VLRequest* request = requestFor(handlerURL().c_str());
  VLResponse* response = app->dispatchRequest(request);
  center->removeObserver(observer);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, "VLApplicationWillDispatchRequestNotification");
  EXPECT_EQ(seen[0].second, request);
  EXPECT_EQ(seen[1].first, "VLApplicationDidDispatchRequestNotification");
  EXPECT_EQ(seen[1].second, response);
  double now = KSDate::class_()->timeIntervalSinceReferenceDate();
  EXPECT_GT(velora::lastApplicationAccessTime(), now - 60);
}

TEST(RequestDispatch, TheGlobalRequestLockIsRealOnlyWhenMultiThreadedAndProtected) {
  if (ostest::ranInOwnProcess()) return;
  Application a(0);
  VLApplication* app = a.app;
  ASSERT_FALSE(app->_isMultiThreadedFlag);
  ASSERT_TRUE(app->_isMTProtectedFlag);
  app->lockRequestHandling();
  EXPECT_EQ(app->_globalAutoreleasePool, nil) << "no worker threads: no pool";
  ASSERT_TRUE(app->_globalLock->tryLock()) << "no worker threads: no lock taken";
  app->_globalLock->unlock();
  app->unlockRequestHandling();

  app->_isMultiThreadedFlag = YES;
  EXPECT_FALSE(app->isConcurrentRequestHandlingEnabled());
  app->lockRequestHandling();
  EXPECT_NE(app->_globalAutoreleasePool, nil);
  EXPECT_FALSE(app->_globalLock->tryLock()) << "held";
  app->unlockRequestHandling();
  EXPECT_EQ(app->_globalAutoreleasePool, nil);
  EXPECT_TRUE(app->_globalLock->tryLock()) << "given up";
  app->_globalLock->unlock();

  app->_isMTProtectedFlag = NO;
  EXPECT_TRUE(app->isConcurrentRequestHandlingEnabled());
  app->lockRequestHandling();
  EXPECT_EQ(app->_globalAutoreleasePool, nil) << "concurrency allowed: no lock";
  app->unlockRequestHandling();
  app->_isMultiThreadedFlag = NO;
}

namespace {

// The port must stay the first member: the launch observer writes it.
struct Client {
  int port;
  std::atomic<bool>* done;
  std::atomic<int> answered{0};
};

// Sends two requests at once, waits for both answers, then says it is done.
void* twoRequests(void* p) {
  auto* client = static_cast<Client*>(p);
  int sockets[2];
  for (int& s : sockets) {
    s = vltest::connectTo(client->port);
    vltest::sendAll(s, "GET " + handlerURL() + " HTTP/1.0\r\n\r\n");
  }
  for (int s : sockets) {
    if (vltest::receive(s, "slow", 10000).find("slow") != std::string::npos) client->answered++;
    close(s);
  }
  client->done->store(true);
  return nullptr;
}

// The most requests inside the slow handler at once, with four workers and
// the concurrency default given (nil: not set); answered counts the
// responses the client got.
int mostInsideAtOnce(KSString* concurrency, int* answered) {
  ks::AutoreleasePool pool;
  VLApplication::class_()->_setAllowsConcurrentRequestHandling(concurrency);
  Application a(4);
  VLApplication* app = a.app;
  app->registerRequestHandler_forKey(VLDispatchSlowHandler::class_()->handler(), S("t"));
  slowInside = 0;
  slowMostInside = 0;
  std::atomic<bool> done{false};
  Client client{0, &done};
  VLDispatchTestObserver* watcher = VLDispatchTestObserver::class_()->alloc()->init()->autorelease();
  watcher->_clientDone = &done;
  watcher->_client = &client;
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      watcher, sel<"launched:">(), VLApplicationDidFinishLaunchingNotification, app);
  KSTimer* poll = KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      0.02, watcher, sel<"checkClient:">(), nil, YES);
  app->runLoop()->addTimer_forMode(poll, KSDefaultRunLoopMode);
  app->run();
  poll->invalidate();
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(watcher);
  *answered = client.answered.load();
  VLApplication::class_()->_setAllowsConcurrentRequestHandling(nil);
  return slowMostInside.load();
}

}  // namespace

TEST(RequestDispatchConcurrency, TwoSlowRequestsOverlapOnlyWhenTheDefaultSaysYES) {
  if (ostest::ranInOwnProcess()) return;
  struct Case {
    const char* setting;
    int most;
  } cases[] = {{"YES", 2}, {"yes", 1}, {nullptr, 1}};
  for (const Case& c : cases) {
    int answered = 0;
    int most = mostInsideAtOnce(c.setting ? S(c.setting) : nil, &answered);
    EXPECT_EQ(answered, 2) << (c.setting ? c.setting : "(not set)");
    EXPECT_EQ(most, c.most) << (c.setting ? c.setting : "(not set)");
  }
}

TEST(RequestDispatch, ARefusedRequestIsRedirectedAndItsSessionTerminated) {
  if (ostest::ranInOwnProcess()) return;
  Application a;
  VLApplication* app = a.app;
  struct Case {
    const char* what;
    const char* uri;
    const char* adaptorURL;
    const char* location;
  } cases[] = {
      {"the request's prefix", "/cgi-bin/Velora.exe/App.vla/t/x", nullptr, "/cgi-bin/Velora.exe/App"},
      {"a prefix naming another host", "//evil.example/x/Velora/App.vla", nullptr, "/evil.example/x/Velora/App"},
      {"backslashes too", "/\\evil.example/x/Velora/App.vla", nullptr, "/evil.example/x/Velora/App"},
      {"the configured adaptor URL's path", "//evil.example/x/Velora/App.vla", "http://www.example.com:8080/cgi-bin/Velora.exe",
       "/cgi-bin/Velora.exe/App"},
  };
  for (const Case& c : cases) {
    VLApplication::class_()->setCGIAdaptorURL(c.adaptorURL ? S(c.adaptorURL) : nil);
    VLDispatchTestSession* session = newSession();
    VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
    app->_refuseThisRequest = YES;
    appendInContext(app, response, contextFor(requestFor(c.uri), session));
    EXPECT_EQ(response->status(), 301u) << c.what;
    EXPECT_EQ(text(response->headerForKey(S("location"))), c.location) << c.what;
    EXPECT_TRUE(session->_terminated) << c.what;
    EXPECT_FALSE(app->_refuseThisRequest) << c.what;
    EXPECT_EQ(contentOf(response), "page") << c.what;
  }
  VLApplication::class_()->setCGIAdaptorURL(nil);

  // A failure during the redirection clears the flag and passes on.
  VLDispatchTestSession* failing = newSession();
  failing->_raiseOnTerminate = YES;
  app->_refuseThisRequest = YES;
  VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(raised([&] { appendInContext(app, response, contextFor(requestFor(handlerURL().c_str()), failing)); }),
            "Boom: terminate failed");
  EXPECT_FALSE(app->_refuseThisRequest);

  // Not refused: the page alone.
  VLDispatchTestSession* plain = newSession();
  VLResponse* ordinary = VLResponse::class_()->alloc()->init()->autorelease();
  appendInContext(app, ordinary, contextFor(requestFor(handlerURL().c_str()), plain));
  EXPECT_EQ(ordinary->status(), 200u);
  EXPECT_FALSE(plain->_terminated);
}

TEST(RequestDispatch, RecordingHeaders) {
  if (ostest::ranInOwnProcess()) return;
  Application a;
  VLApplication* app = a.app;
  VLDispatchTestSession* session = newSession();
  session->_sessionID = S("S42");
  session->_idsInCookies = YES;
  KSMutableDictionary* recording = KSMutableDictionary::class_()->dictionary();
  recording->setObject_forKey(KSArray::class_()->arrayWithObject(S("1")), S("x-velora-recording"));

  VLResponse* plain = VLResponse::class_()->alloc()->init()->autorelease();
  appendInContext(app, plain, contextFor(requestFor("/cgi-bin/Velora.exe/App.vla/3/t/x"), session));
  EXPECT_EQ(plain->headerForKey(S("x-velora-application-number")), nil) << "no recording asked for";

  VLResponse* recorded = VLResponse::class_()->alloc()->init()->autorelease();
  appendInContext(app, recorded, contextFor(requestFor("/cgi-bin/Velora.exe/App.vla/3/t/x", recording), session));
  EXPECT_EQ(text(recorded->headerForKey(S("x-velora-session-id"))), "S42");
  EXPECT_EQ(text(recorded->headerForKey(S("x-velora-ids-cookie"))), "yes");
  EXPECT_EQ(recorded->headerForKey(S("x-velora-ids-url")), nil);
  EXPECT_EQ(text(recorded->headerForKey(S("x-velora-application-number"))), "3");

  VLApplication::class_()->setRecordingPath(S("/tmp/recording"));
  VLDispatchTestSession* anonymous = newSession();
  anonymous->_idsInURLs = YES;
  VLResponse* byPath = VLResponse::class_()->alloc()->init()->autorelease();
  appendInContext(app, byPath, contextFor(requestFor(handlerURL().c_str()), anonymous));
  VLApplication::class_()->setRecordingPath(nil);
  EXPECT_EQ(byPath->headerForKey(S("x-velora-session-id")), nil);
  EXPECT_EQ(text(byPath->headerForKey(S("x-velora-ids-url"))), "yes");
  EXPECT_EQ(text(byPath->headerForKey(S("x-velora-application-number"))), "-1");
}

TEST(RequestDispatch, RefusingNewSessionsWithNoneLeftEndsTheLoop) {
  if (ostest::ranInOwnProcess()) return;
  Application a;
  VLApplication* app = a.app;
  EXPECT_TRUE(app->_shouldKill());
  app->_setShouldKill(NO);
  app->refuseNewSessions(YES);
  EXPECT_TRUE(app->isRefusingNewSessions());
  EXPECT_FALSE(app->isTerminating()) << "not while it should not die";
  app->refuseNewSessions(NO);
  app->_setShouldKill(YES);
  app->_activeSessionsCount = 2;
  app->setMinimumActiveSessionsCount(1);
  app->refuseNewSessions(YES);
  EXPECT_FALSE(app->isTerminating()) << "sessions above the minimum";
  app->_activeSessionsCount = 0;
  app->refuseNewSessions(YES);
  EXPECT_TRUE(app->isTerminating());
  EXPECT_FALSE(app->runOnce()) << "the main loop ends";
}

TEST(RequestDispatch, TheBuiltInErrorPageShowsTheReasonOnlyWhileDebugging) {
  if (ostest::ranInOwnProcess()) return;
  Application a;
  VLApplication* app = a.app;
  KSString* savedName = app->name_;
  app->name_ = S("<Shop>");
  KSException* exception =
      KSException::class_()->exceptionWithName_reason_userInfo(S("Bad&Worse"), S("one\n<two>\nthree"), nil);
  const std::string head =
      "<HTML>\n<HEAD><TITLE>Velora Error</TITLE></HEAD>\n<BODY>\n<HR>\n<STRONG>\nApplication: &lt;Shop&gt;<BR>\n"
      "Error: Bad&amp;Worse exception<BR>\n";
  const std::string tail = "</STRONG>\n<HR>\n</BODY>\n</HTML>\n";

  VLApplication::class_()->setDebuggingEnabled(YES);
  VLResponse* shown = _responseForException(app, exception);
  EXPECT_EQ(contentOf(shown), head + "Reason:<BR>\none<BR>\n&lt;two&gt;<BR>\nthree<BR>\n" + tail);
  EXPECT_EQ(text(shown->headerForKey(S("content-type"))), "text/html");

  VLApplication::class_()->setDebuggingEnabled(NO);
  size_t before = a.quiet.captured.size();
  VLResponse* hidden = _responseForException(app, exception);
  EXPECT_EQ(contentOf(hidden), head + tail);
  ASSERT_GT(a.quiet.captured.size(), before);
  EXPECT_NE(a.quiet.captured.back().find("one\\n<two>\\nthree"), std::string::npos) << "the reason goes to the log";

  // Without the outside exception page the handler answers the built-in page.
  VLResponse* handled = ks::send<VLResponse*>(app, sel<"handleException:inContext:">(), exception, static_cast<id>(nil));
  EXPECT_EQ(contentOf(handled), head + tail);
  app->name_ = savedName;
}

TEST(RequestDispatch, LogLinesAndDebugLinesOnlyWhileDebugging) {
  if (ostest::ranInOwnProcess()) return;
  Application a;
  VLApplication* app = a.app;
  std::vector<std::string>& lines = a.quiet.captured;
  VLApplication::class_()->setDebuggingEnabled(NO);
  lines.clear();
  app->logWithFormat(str<"count %d of %@">(), 3, S("x"));
  app->logWithFormat(str<"ends with its own newline\n">());
  app->debugWithFormat(str<"hidden %d">(), 1);
  app->_debugWithString(S("hidden too"));
  VLApplication::class_()->_debugWithFormat(str<"hidden as well">());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "count 3 of x\n");
  EXPECT_EQ(lines[1], "ends with its own newline\n") << "one newline, not two";

  VLApplication::class_()->setDebuggingEnabled(YES);
  lines.clear();
  app->debugWithFormat(str<"shown %d">(), 1);
  app->_debugWithString(S("shown too"));
  VLApplication::class_()->_debugWithFormat(str<"shown as well %@">(), S("!"));
  VLApplication::class_()->setDebuggingEnabled(NO);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "shown 1\n");
  EXPECT_EQ(lines[1], "shown too\n");
  EXPECT_EQ(lines[2], "shown as well !\n");
}
