// Requests and replies between a client connection and a server connection
// of one process, on one thread: the waiting client's run loop serves the
// server's port too. Scalars, structures, strings and exceptions travel;
// objects go by reference and come back as themselves; what a peer may
// not ask is refused; invalid proxies and unexported numbers raise.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSDistantObject.h"
#include "keelson/os/KSDistributedObjectsStatistics.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSProtocolChecker.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

// The object a server vends: answers in kind, raises on request, keeps an
// object a client hands it and messages it back.
struct DOTestService : KSObject {
  KS_CLASS_FACE(DOTestService)
  id kept;
  int deallocs;
};

namespace {

using ks::sel;

int add(DOTestService*, SEL, int a, int b) { return a + b; }
double half(DOTestService*, SEL, double x) { return x / 2; }
KSRange shifted(DOTestService*, SEL, KSRange r, uint32_t by) { return KSRange{r.location + by, r.length}; }
id greet(DOTestService*, SEL, KSString* name) { return ks::format("hello, %@", name); }
void fail(DOTestService*, SEL) { ks::raise(KSInvalidArgumentException, "refused on purpose"); }
void keep(DOTestService* self, SEL, id object) {
  id old = self->kept;
  self->kept = KSRetain(object);
  KSRelease(old);
}
id kept(DOTestService* self, SEL) { return self->kept; }
// Calls back into the client's object during the client's own request.
int sumByKept(DOTestService* self, SEL, int a, int b) { return ks::send<int>(self->kept, sel<"add:to:">(), a, b); }
id nothing(DOTestService*, SEL, id) { return nil; }
id nothingFor(DOTestService*, SEL, SEL) { return nil; }
id performLater(DOTestService*, SEL, SEL, id, double) { return nil; }
void dealloc(DOTestService* self, SEL cmd) {
  KSRelease(self->kept);
  ks::sendSuper<void>(&DOTestService::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(DOTestService, KSObject);
KS_REGISTER_CLASS(DOTestService,
                  {
                      ks::method<add>("add:to:"),
                      ks::method<half>("half:"),
                      ks::method<shifted>("shifted:by:"),
                      ks::method<greet>("greet:"),
                      ks::method<fail>("fail"),
                      ks::method<keep>("keep:"),
                      ks::method<kept>("kept"),
                      ks::method<sumByKept>("sumByKept:and:"),
                      ks::method<nothing>("valueForKey:"),
                      ks::method<nothingFor>("makeObjectsPerform:"),
                      ks::method<nothingFor>("sortedArrayUsingSelector:"),
                      ks::method<performLater>("performSelector:withObject:afterDelay:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&DOTestService::kept>("kept"), ks::ivar<&DOTestService::deallocs>("deallocs")});

namespace {

struct Raised {
  std::string name;
  std::string reason;
};

template <class Body>
Raised raisedBy(Body body) {
  Raised r;
  KS_DURING
    body();
  KS_HANDLER
    r.name = localException->name()->cString();
    r.reason = localException->reason() ? localException->reason()->cString() : "";
  KS_ENDHANDLER
  return r;
}

class DistantObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    service = DOTestService::class_()->alloc()->init();
    server = KSConnection::class_()->alloc()->init();
    server->setRootObject(service);
    client = KSConnection::class_()->connectionWithReceivePort_sendPort(KSPort::class_()->port(), server->receivePort());
    client->retain();
    root = client->rootProxy();
  }
  void TearDown() override {
    client->invalidate();
    server->invalidate();
    client->release();
    server->release();
    service->release();
  }

  ks::AutoreleasePool pool;
  DOTestService* service = nullptr;
  KSConnection* server = nullptr;
  KSConnection* client = nullptr;
  id root = nil;
};

TEST_F(DistantObjects, TheRootProxyCarriesScalarsStructuresAndStrings) {
  ASSERT_NE(root, nil);
  EXPECT_TRUE(ks::send<BOOL>(KSDistantObject::class_(), sel<"isAClassOfObject:">(), root));
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 40, 2), 42);
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), -7, -8), -15);
  EXPECT_EQ(ks::send<double>(root, sel<"half:">(), 5.0), 2.5);
  KSRange r = ks::send<KSRange>(root, sel<"shifted:by:">(), KSRange{3, 4}, 10u);
  EXPECT_EQ(r.location, 13u);
  EXPECT_EQ(r.length, 4u);
  KSString* greeting = ks::send<KSString*>(root, sel<"greet:">(), ks::str<"client">());
  ASSERT_NE(greeting, nil);
  EXPECT_FALSE(ks::send<BOOL>(greeting, sel<"isProxy">())) << "a string travels by copy";
  EXPECT_STREQ(greeting->cString(), "hello, client");
}

TEST_F(DistantObjects, StatisticsCountEachSideOfARequest) {
  // The server side of the pair is the connection made for the client's port.
  KSConnection* serving = KSConnection::class_()->connectionWithReceivePort_sendPort(server->receivePort(),
                                                                                     client->receivePort());
  ks::send<int>(root, sel<"add:to:">(), 1, 2);  // learns the signature
  uint32_t sentBefore = client->statistics()->requestsSent;
  uint32_t repliesBefore = client->statistics()->repliesReceived;
  uint32_t receivedBefore = serving->statistics()->requestsReceived;
  ks::send<int>(root, sel<"add:to:">(), 1, 2);
  EXPECT_EQ(client->statistics()->requestsSent, sentBefore + 1) << "the signature is known by now";
  EXPECT_EQ(client->statistics()->repliesReceived, repliesBefore + 1);
  EXPECT_EQ(serving->statistics()->requestsReceived, receivedBefore + 1);
  EXPECT_EQ(serving->statistics()->repliesSent, serving->statistics()->requestsReceived);
}

TEST_F(DistantObjects, ARemoteExceptionIsRaisedInTheCaller) {
  Raised r = raisedBy([&] { ks::send<void>(root, sel<"fail">()); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_EQ(r.reason, "refused on purpose");
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 1, 1), 2) << "the connection goes on after a raise";
}

TEST_F(DistantObjects, AnObjectGoesByReferenceAndComesBackAsItself) {
  DOTestService* mine = DOTestService::class_()->alloc()->init()->autorelease();
  ks::send<void>(root, sel<"keep:">(), mine);
  ASSERT_NE(service->kept, nil);
  EXPECT_TRUE(ks::send<BOOL>(KSDistantObject::class_(), sel<"isAClassOfObject:">(), service->kept))
      << "the server holds a proxy for the client's string";
  EXPECT_EQ(ks::send<id>(root, sel<"kept">()), mine) << "handed back, it arrives as the object";
  EXPECT_EQ(ks::send<int>(root, sel<"sumByKept:and:">(), 20, 22), 42) << "a call back during the request";
}

TEST_F(DistantObjects, PeersMayNotFreePerformOrReachKeys) {
  struct Case {
    const char* what;
    std::function<void()> send;
  };
  SEL any = sel<"description">();
  const Case cases[] = {
      {"makeObjectsPerform:", [&] { ks::send<id>(root, sel<"makeObjectsPerform:">(), any); }},
      {"sortedArrayUsingSelector:", [&] { ks::send<id>(root, sel<"sortedArrayUsingSelector:">(), any); }},
      {"valueForKey:", [&] { ks::send<id>(root, sel<"valueForKey:">(), ks::str<"kept">()); }},
  };
  for (const Case& c : cases) {
    Raised r = raisedBy(c.send);
    EXPECT_EQ(r.name, "KSInvalidArgumentException") << c.what;
    EXPECT_EQ(r.reason.rfind("*** a peer may not", 0), 0u) << c.what << ": " << r.reason;
  }
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 2, 2), 4);
}

TEST_F(DistantObjects, ACheckerLetsThroughOnlyItsProtocol) {
  Protocol* narrow = ks::defineProtocol("DOTestNarrow", {},
                                        {ks::describe<int(id, SEL, int, int)>("add:to:"),
                                         ks::describe<id(id, SEL, id)>("valueForKey:")});
  id checker = KSProtocolChecker::class_()->protocolCheckerWithTarget_protocol(service, narrow);
  // Peers that come later inherit the server's new root object.
  server->setRootObject(checker);
  KSConnection* later = KSConnection::class_()->connectionWithReceivePort_sendPort(KSPort::class_()->port(),
                                                                                   server->receivePort());
  id narrowRoot = later->rootProxy();
  EXPECT_NE(narrowRoot, root) << "a checker travels as a proxy of its own";
  EXPECT_EQ(ks::send<int>(narrowRoot, sel<"add:to:">(), 3, 4), 7);
  EXPECT_EQ(raisedBy([&] { ks::send<id>(narrowRoot, sel<"valueForKey:">(), ks::str<"kept">()); }).name, "")
      << "a checker naming the selector lets it through";
  Raised r = raisedBy([&] { ks::send<double>(narrowRoot, sel<"half:">(), 1.0); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  later->invalidate();
}

TEST_F(DistantObjects, ANumberNeverExportedIsNotAvailable) {
  for (uint32_t guess : {12345u, 0x7FFFFFFFu}) {
    id stranger = KSDistantObject::class_()->proxyWithTarget_connection(guess, client);
    Raised r = raisedBy([&] { ks::send<int>(stranger, sel<"add:to:">(), 1, 1); });
    EXPECT_EQ(r.name, "KSObjectNotAvailableException") << guess;
    EXPECT_EQ(r.reason, "*** Object not exported") << guess;
  }
}

TEST_F(DistantObjects, AProxyOfAnInvalidConnectionIsInaccessible) {
  client->invalidate();
  Raised r = raisedBy([&] { ks::send<int>(root, sel<"add:to:">(), 1, 1); });
  EXPECT_EQ(r.name, "KSObjectInaccessibleException");
  EXPECT_EQ(r.reason, "KSDistantObject is invalid");
}

TEST_F(DistantObjects, ProxiesCannotBeArchived) {
  Raised r = raisedBy([&] { ks::send<Class>(root, sel<"classForArchiver">()); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_EQ(r.reason, "KSDistantObject asked to archive");
  EXPECT_TRUE(ks::send<BOOL>(root, sel<"isEqual:">(), root));
}

}  // namespace
