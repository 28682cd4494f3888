// Distributed objects between processes: a server program vends a root
// object under a name through the network name server of a port service
// started on the test's runtime directory, and this process messages it
// through a proxy. Each test runs in a process of its own, which stays with
// the service it first connected to.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSDistantObject.h"
#include "keelson/os/KSDistributedObjectsStatistics.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortNameServer.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTypeQualifiers.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "services/porthold/daemon/tests/porthold_test_support.h"

// An object of this process handed to a server: it answers sums, hands
// back the conversation its callback ran in, and counts its deallocations.
struct DOProcessTestObject : KSObject {
  KS_CLASS_FACE(DOProcessTestObject)
};

// Counts the connection deaths it is told of.
struct DOProcessTestObserver : KSObject {
  KS_CLASS_FACE(DOProcessTestObserver)
  int deaths;
};

namespace {

using ks::sel;
using portholdtest::Program;
using portholdtest::Service;

int objectsFreed = 0;

int add(DOProcessTestObject*, SEL, int a, int b) { return a + b; }
id conversationSeen(DOProcessTestObject*, SEL) { return KSConnection::class_()->currentConversation(); }
void deallocObject(DOProcessTestObject* self, SEL cmd) {
  objectsFreed++;
  ks::sendSuper<void>(&DOProcessTestObject::_obrt_class, self, cmd);
}

void connectionDied(DOProcessTestObserver* self, SEL, id) { self->deaths++; }

}  // namespace

KS_CLASS_DEFINITION(DOProcessTestObject, KSObject);
KS_REGISTER_CLASS(DOProcessTestObject, {
                                           ks::method<add>("add:to:"),
                                           ks::method<conversationSeen>("conversationSeen"),
                                           ks::method<deallocObject>("dealloc"),
                                       });
KS_CLASS_DEFINITION(DOProcessTestObserver, KSObject);
KS_REGISTER_CLASS(DOProcessTestObserver, {ks::method<connectionDied>("connectionDied:")}, {},
                  {ks::ivar<&DOProcessTestObserver::deaths>("deaths")});

namespace {

// Runs this thread's run loop until condition holds, for at most 10 s.
bool runUntil(const std::function<bool()>& condition) {
  for (int pass = 0; pass < 200 && !condition(); pass++) {
    ks::AutoreleasePool pool;
    KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(KSDefaultRunLoopMode,
                                                              KSDate::class_()->dateWithTimeIntervalSinceNow(0.05));
  }
  return condition();
}

KSString* text(const char* s) { return KSString::class_()->stringWithCString(s); }

class DistantProcesses : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.serving()) << service.all(); }

  // A server program vending its root object under name, once ready.
  std::unique_ptr<Program> startServer(const char* name) {
    auto server = std::make_unique<Program>(DO_SERVER, std::vector<std::string>{"serve", name}, Service::environment());
    EXPECT_FALSE(server->waitFor("ready").empty()) << server->all();
    return server;
  }
  id rootOf(const char* name) {
    return KSConnection::class_()->rootProxyForConnectionWithRegisteredName_host(text(name), nil);
  }

  ks::AutoreleasePool pool;  // first made, last gone
  Service service;
};

TEST_F(DistantProcesses, TheRootProxyCarriesValuesPointersAndExceptions) {
  auto server = startServer("values");
  id root = rootOf("values");
  ASSERT_NE(root, nil);
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 2, 3), 5);
  EXPECT_EQ(ks::send<double>(root, sel<"half:">(), 5.0), 2.5);
  KSRange moved = ks::send<KSRange>(root, sel<"shifted:by:">(), KSRange{3, 4}, 10u);
  EXPECT_EQ(moved.location, 13u);
  EXPECT_EQ(moved.length, 4u);
  auto* greeting = ks::send<KSString*>(root, sel<"greet:">(), ks::Bycopy<KSString*>{text("you")});
  ASSERT_NE(greeting, nil);
  EXPECT_NE(greeting->isa, KSDistantObject::class_()) << "a string result arrives as a copy";
  EXPECT_STREQ(greeting->cString(), "hello, you");

  int out = 0;
  ks::send<void>(root, sel<"fillOut:">(), ks::Out<int*>{&out});
  EXPECT_EQ(out, 7);
  double value = 1.25;
  ks::send<void>(root, sel<"twice:">(), ks::Inout<double*>{&value});
  EXPECT_EQ(value, 2.5);

  Raised r = raisedBy([&] { ks::send<void>(root, sel<"fail">()); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_EQ(r.reason, "refused on purpose");
}

TEST_F(DistantProcesses, AStringByReferenceCostsOneRequestPerRange) {
  auto server = startServer("strings");
  id root = rootOf("strings");
  ASSERT_NE(root, nil);
  KSMutableString* mine = KSMutableString::class_()->stringWithCString("abcdef");
  auto* seen = ks::send<KSString*>(root, sel<"readText:">(), ks::Byref<KSMutableString*>{mine});
  ASSERT_NE(seen, nil);
  EXPECT_STREQ(seen->cString(), "KSMutableStringProxy 1 bcde");
}

TEST_F(DistantProcesses, AOneWayCallIsNotAnswered) {
  auto server = startServer("notes");
  id root = rootOf("notes");
  ASSERT_NE(root, nil);
  KSConnection* connection = ks::as<KSDistantObject>(root)->connectionForProxy();
  ks::send<int>(root, sel<"notes">());
  ks::send<void>(root, sel<"methodSignatureForSelector:">(), sel<"note:">());  // learned before counting
  uint32_t sent = connection->statistics()->requestsSent;
  uint32_t replies = connection->statistics()->repliesReceived;
  ks::send<void>(root, sel<"note:">(), 5);
  EXPECT_EQ(connection->statistics()->requestsSent, sent + 1);
  EXPECT_EQ(connection->statistics()->repliesReceived, replies) << "nothing waits for a reply";
  EXPECT_EQ(ks::send<int>(root, sel<"notes">()), 5) << "the note is handled before the next request";
  EXPECT_EQ(connection->statistics()->repliesReceived, replies + 1);
}

TEST_F(DistantProcesses, ACallbackRunsInTheConversationOfTheRequest) {
  auto server = startServer("callbacks");
  id root = rootOf("callbacks");
  ASSERT_NE(root, nil);
  DOProcessTestObject* mine = DOProcessTestObject::class_()->alloc()->init()->autorelease();
  EXPECT_TRUE(ks::send<BOOL>(root, sel<"callBack:">(), mine));
  EXPECT_EQ(KSConnection::class_()->currentConversation(), nil) << "the conversation ends with the request";
}

TEST_F(DistantProcesses, AKilledServerInvalidatesItsProxies) {
  auto server = startServer("mortal");
  id root = KSRetain(rootOf("mortal"));
  ASSERT_NE(root, nil);
  KSConnection* connection = ks::as<KSDistantObject>(root)->connectionForProxy();
  DOProcessTestObserver* observer = DOProcessTestObserver::class_()->alloc()->init()->autorelease();
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      observer, sel<"connectionDied:">(), KSConnectionDidDieNotification, connection);
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 1, 1), 2);
  // Serving, the connection keeps its port in this thread's run loop, which
  // then waits for the death notice the port service sends.
  connection->setRootObject(observer);
  server->signal(SIGKILL);
  server->wait();
  EXPECT_TRUE(runUntil([&] { return observer->deaths > 0; }));
  EXPECT_EQ(observer->deaths, 1);
  Raised r = raisedBy([&] { ks::send<int>(root, sel<"add:to:">(), 1, 1); });
  EXPECT_EQ(r.name, "KSObjectInaccessibleException");
  EXPECT_EQ(r.reason, "KSDistantObject is invalid");
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer);
  KSRelease(root);
}

TEST_F(DistantProcesses, AnObjectPassedOnToAThirdProcessIsFreedOnceNobodyHoldsIt) {
  auto second = startServer("second");
  auto third = startServer("third");
  id b = rootOf("second");
  id c = rootOf("third");
  ASSERT_NE(b, nil);
  ASSERT_NE(c, nil);
  objectsFreed = 0;
  {
    ks::AutoreleasePool inner;
    DOProcessTestObject* mine = DOProcessTestObject::class_()->alloc()->init();
    ks::send<void>(b, sel<"keep:">(), mine);
    // The second process hands its proxy on to the third, which messages
    // this process's object through a connection of its own.
    EXPECT_EQ(ks::send<int>(b, sel<"handKeptTo:">(), ks::Bycopy<KSString*>{text("third")}), 3);
    mine->release();
  }
  ks::send<void>(b, sel<"drop">());
  ks::send<int>(b, sel<"add:to:">(), 0, 0);  // brings back what the second process gave up
  EXPECT_EQ(objectsFreed, 0) << "the third process still holds it";
  ks::send<void>(c, sel<"drop">());
  ks::send<int>(c, sel<"add:to:">(), 0, 0);
  EXPECT_TRUE(runUntil([] { return objectsFreed > 0; }));
  ks::send<int>(b, sel<"add:to:">(), 0, 0);
  ks::send<int>(c, sel<"add:to:">(), 0, 0);
  EXPECT_EQ(objectsFreed, 1);
}

TEST_F(DistantProcesses, NamesAreFoundUntilRemoved) {
  KSPortNameServer* names = KSPortNameServer::class_()->defaultPortNameServer();
  EXPECT_EQ(names->portForName(text("nobody here")), nil);
  KSConnection* connection = KSConnection::class_()->alloc()->init()->autorelease();
  ASSERT_TRUE(connection->registerName(text("mine")));
  KSPort* found = names->portForName_onHost(text("mine"), nil);
  ASSERT_NE(found, nil);
  EXPECT_TRUE(found->isEqual(connection->receivePort()));
  ASSERT_TRUE(connection->registerName(nil));
  EXPECT_EQ(names->portForName(text("mine")), nil);
  EXPECT_EQ(KSConnection::class_()->connectionWithRegisteredName_host(text("mine"), nil), nil);
}

}  // namespace
