// Distributed objects across threads: a server serving from a thread of its
// own, client threads sharing one proxy (a reply received by one thread for
// another's wait), and conversations that queue requests for the thread
// that handles them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSDistributedObjectsStatistics.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSString.h"

namespace distant_object_thread_test {

// What the threaded server vends.
struct DOThreadService : KSObject {
  KS_CLASS_FACE(DOThreadService)
};

// A delegate that takes every request over and leaves it for later.
struct DOLaterDelegate : KSObject {
  KS_CLASS_FACE(DOLaterDelegate)
  id pending;  // the request taken over, retained
};

// A delegate and observer that, once told to, takes its time to be taken
// by or to hear of each new connection.
struct DOSlowDelegate : KSObject {
  KS_CLASS_FACE(DOSlowDelegate)
};

// A relay: keeps the object it is handed and messages it at once.
struct DOThreadRelay : KSObject {
  KS_CLASS_FACE(DOThreadRelay)
  id kept;
};

namespace {

using ks::sel;

// Where the owner takes its time while it handles the wire-count message
// that tells it of a third party: making the connection to the third party
// (while it takes over the delegate of the owner's server connection), or
// announcing it once made, before its proxy for the object is.
enum class Slow { nowhere, configuring, announcing };
std::atomic<Slow> slowAt{Slow::nowhere};
constexpr useconds_t kSlowFor = 300000;

// Asked once per delegate method when a connection takes the delegate.
BOOL respondsSlowly(DOSlowDelegate* self, SEL cmd, SEL asked) {
  if (asked == sel<"connection:handleRequest:">() && slowAt.load() == Slow::configuring) usleep(kSlowFor);
  return ks::sendSuper<BOOL>(&DOSlowDelegate::_obrt_class, self, cmd, asked);
}

// Only the owner's connections, which have it as their delegate.
void announcedSlowly(DOSlowDelegate* self, SEL, id notification) {
  auto* made = ks::send<KSConnection*>(notification, sel<"object">());
  if (made->delegate() == self && slowAt.load() == Slow::announcing) usleep(kSlowFor);
}

int keepAndAdd(DOThreadRelay* self, SEL, id object) {
  KSRelease(self->kept);
  self->kept = KSRetain(object);
  return ks::send<int>(object, sel<"add:to:">(), 2, 3);
}

int add(DOThreadService*, SEL, int a, int b) { return a + b; }
id make(DOThreadService*, SEL) { return DOThreadService::class_()->alloc()->init()->autorelease(); }
void fail(DOThreadService*, SEL) { ks::raise(KSInvalidArgumentException, "refused on purpose"); }
// Whether the handling thread is in a conversation while it handles.
BOOL inConversation(DOThreadService*, SEL) { return KSConnection::class_()->currentConversation() != nil; }
// Calls the caller's object back, inside the caller's request.
int callBack(DOThreadService*, SEL, id caller, int a) { return ks::send<int>(caller, sel<"add:to:">(), a, a); }

BOOL takeOver(DOLaterDelegate* self, SEL, id, id request) {
  self->pending = KSRetain(request);
  return YES;
}

}  // namespace

KS_CLASS_DEFINITION(DOLaterDelegate, KSObject);
KS_REGISTER_CLASS(DOLaterDelegate, {ks::method<takeOver>("connection:handleRequest:")}, {},
                  {ks::ivar<&DOLaterDelegate::pending>("pending")});

KS_CLASS_DEFINITION(DOSlowDelegate, KSObject);
KS_REGISTER_CLASS(DOSlowDelegate, {
                                      ks::method<respondsSlowly>("respondsToSelector:"),
                                      ks::method<announcedSlowly>("connectionMade:"),
                                  });
KS_CLASS_DEFINITION(DOThreadRelay, KSObject);
KS_REGISTER_CLASS(DOThreadRelay, {ks::method<keepAndAdd>("keepAndAdd:")}, {},
                  {ks::ivar<&DOThreadRelay::kept>("kept")});

KS_CLASS_DEFINITION(DOThreadService, KSObject);
KS_REGISTER_CLASS(DOThreadService, {
                                       ks::method<add>("add:to:"),
                                       ks::method<fail>("fail"),
                                       ks::method<inConversation>("inConversation"),
                                       ks::method<callBack>("callBack:with:"),
                                       ks::method<make>("make"),
                                   });

namespace {

// A server connection made and run in a thread of its own until stopped.
class ServerThread {
 public:
  // With a delegate that takes requests over, each is answered after
  // the run loop's turn that received it.
  explicit ServerThread(bool queueing = false, DOLaterDelegate* later = nullptr)
      : worker_([this, queueing, later] {
          ks::AutoreleasePool pool;
          DOThreadService* service = DOThreadService::class_()->alloc()->init();
          KSConnection* server = KSConnection::class_()->alloc()->init();
          server->setIndependentConversationQueueing(queueing);
          server->setRootObject(service);
          if (later) server->setDelegate(later);
          port_.store(server->receivePort()->retain());
          KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
          while (!stop_.load()) {
            ks::AutoreleasePool each;
            loop->runMode_beforeDate(KSDefaultRunLoopMode, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05));
            if (later && later->pending) {
              id request = later->pending;
              later->pending = nil;
              id raised = nil;
              KS_DURING
                ks::send<KSInvocation*>(request, ks::sel<"invocation">())->invoke();
              KS_HANDLER
                raised = localException;
              KS_ENDHANDLER
              ks::send<void>(request, ks::sel<"replyWithException:">(), raised);
              KSRelease(request);
            }
          }
          server->invalidate();
          server->release();
          service->release();
        }) {
    while (!port_.load()) usleep(1000);
  }
  ~ServerThread() {
    stop_.store(true);
  }
  KSPort* port() const { return port_.load(); }

 private:
  std::atomic<KSPort*> port_{nullptr};
  std::atomic<bool> stop_{false};
  rltest::Worker worker_;
};

// The reason the root's fail raises in this thread ("" for none).
std::string failureOf(id root) {
  std::string reason;
  KS_DURING
    ks::send<void>(root, sel<"fail">());
  KS_HANDLER
    reason = localException->reason()->cString();
  KS_ENDHANDLER
  return reason;
}

// A client connection of this thread to a server thread, held while it lives.
struct Client {
  KSConnection* connection;
  explicit Client(const ServerThread& server, bool queueing = false) {
    connection = KSConnection::class_()->connectionWithReceivePort_sendPort(KSPort::class_()->port(), server.port());
    connection->retain();
    connection->setIndependentConversationQueueing(queueing);
  }
  ~Client() {
    connection->invalidate();
    connection->release();
  }
};

// Counts the trace lines of a thread that received a reply another
// thread was waiting for and woke it.
std::atomic<int> wakeUps{0};
void countWakeUps(const char* text, uint32_t length, BOOL) {
  if (std::string(text, length).find(" in insertSequence") != std::string::npos) wakeUps++;
}

TEST(DistantObjectThreads, TwoClientThreadsShareOneProxy) {
  ks::AutoreleasePool pool;
  ServerThread serverThread;
  Client held(serverThread);
  KSConnection* client = held.connection;
  client->enableMultipleThreads();
  id root = client->rootProxy();
  ASSERT_NE(root, nil);
  ASSERT_EQ(ks::send<int>(root, sel<"add:to:">(), 1, 1), 2);
  constexpr int kCalls = 40;
  std::atomic<int> wrong{0};
  // Which thread takes a reply off the port is up to the scheduler: rounds
  // go on, a bounded number of times, until one thread has taken the other's.
  wakeUps = 0;
  _KSSetLogCStringFunction(countWakeUps);
  KSConnection::class_()->_enableLogging(YES);
  for (int round = 0; round < 20 && wakeUps.load() == 0; round++) {
    auto calls = [&](int base) {
      ks::AutoreleasePool threadPool;
      for (int i = 0; i < kCalls; i++) {
        ks::AutoreleasePool each;
        if (ks::send<int>(root, sel<"add:to:">(), base, i) != base + i) wrong++;
      }
    };
    rltest::Worker first([&] { calls(1000); });
    rltest::Worker second([&] { calls(2000); });
  }
  KSConnection::class_()->_enableLogging(NO);
  _KSSetLogCStringFunction(nullptr);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(wakeUps.load(), 0) << "no thread ever received a reply for the other's wait";
  EXPECT_EQ(client->statistics()->repliesReceived, client->statistics()->requestsSent);
}

TEST(DistantObjectThreads, QueueingServersHandleEachRequestInAConversation) {
  ks::AutoreleasePool pool;
  ServerThread serverThread(true);
  Client held(serverThread);
  KSConnection* client = held.connection;
  id root = client->rootProxy();
  EXPECT_TRUE(ks::send<BOOL>(root, sel<"inConversation">())) << "a request without one gets a new conversation";
  EXPECT_EQ(KSConnection::class_()->currentConversation(), nil);
}

TEST(DistantObjectThreads, AConversationIsLeftAlsoWhenTheRequestRaises) {
  ks::AutoreleasePool pool;
  ServerThread serverThread;
  Client held(serverThread, true);
  KSConnection* client = held.connection;
  id root = client->rootProxy();
  KSThread* me = KSThread::class_()->currentThread();
  EXPECT_EQ(failureOf(root), "refused on purpose");
  EXPECT_EQ(me->doConversation, nil);
  EXPECT_EQ(me->doConversationCount, 0u);
  // The server calls back into this thread inside the conversation the
  // request carried: the waiting thread handles it.
  DOThreadService* mine = DOThreadService::class_()->alloc()->init();
  EXPECT_EQ(ks::send<int>(root, sel<"callBack:with:">(), mine, 21), 42);
  EXPECT_EQ(me->doConversationCount, 0u);
  mine->release();
}

TEST(DistantObjectThreads, ADelegateThatRepliesLaterGivesTheSameReply) {
  ks::AutoreleasePool pool;
  DOLaterDelegate* later = DOLaterDelegate::class_()->alloc()->init();
  {
    ServerThread serverThread(false, later);
    Client held(serverThread);
    KSConnection* client = held.connection;
    id root = client->rootProxy();
    ASSERT_NE(root, nil);
    EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 20, 22), 42);
    EXPECT_EQ(failureOf(root), "refused on purpose");
  }
  later->release();
}

// What the third party's first request got: the answer or the reason it
// was refused.
struct ThirdPartyOutcome {
  int answer = 0;
  std::string failure;
};

// The owner serves its port from two threads, one of which is kept busy
// with the wire-count message for where; the third party's first request,
// taken by the other thread meanwhile, must still reach the object.
ThirdPartyOutcome firstRequestOfAThirdParty(Slow where) {
  ks::AutoreleasePool pool;
  DOSlowDelegate* slow = DOSlowDelegate::class_()->alloc()->init();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(slow, sel<"connectionMade:">(), KSConnectionDidInitializeNotification, nil);
  std::atomic<KSConnection*> owner{nullptr};
  std::atomic<int> serving{0};
  std::atomic<bool> stop{false};
  auto serve = [&](bool first) {
    ks::AutoreleasePool threadPool;
    DOThreadService* service = nullptr;
    if (first) {
      service = DOThreadService::class_()->alloc()->init();
      KSConnection* made = KSConnection::class_()->alloc()->init();
      made->setRootObject(service);
      made->setDelegate(slow);
      made->enableMultipleThreads();
      owner.store(made);
    } else {
      while (!owner.load()) usleep(1000);
      owner.load()->addRunLoop(KSRunLoop::class_()->currentRunLoop());
    }
    serving++;
    while (!stop.load()) {
      ks::AutoreleasePool each;
      KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(KSDefaultRunLoopMode,
                                                                KSDate::class_()->dateWithTimeIntervalSinceNow(0.05));
    }
    if (service) service->release();
  };
  ThirdPartyOutcome outcome;
  {
    rltest::Worker one([&] { serve(true); });
    rltest::Worker two([&] { serve(false); });
    while (serving.load() < 2) usleep(1000);
    KSPort* ownerPort = owner.load()->receivePort();
    KSConnection* client =
        KSConnection::class_()->connectionWithReceivePort_sendPort(KSPort::class_()->port(), ownerPort);
    // Not the root object, which every connection on the owner's port reaches.
    id made = ks::send<id>(client->rootProxy(), sel<"make">());
    DOThreadRelay* relay = DOThreadRelay::class_()->alloc()->init();
    KSConnection* relayServer = KSConnection::class_()->alloc()->init();
    relayServer->setRootObject(relay);
    KSConnection* toRelay =
        KSConnection::class_()->connectionWithReceivePort_sendPort(client->receivePort(), relayServer->receivePort());
    id relayRoot = toRelay->rootProxy();
    slowAt.store(where);
    KS_DURING
      outcome.answer = ks::send<int>(relayRoot, sel<"keepAndAdd:">(), made);
    KS_HANDLER
      outcome.failure = localException->reason()->cString();
    KS_ENDHANDLER
    slowAt.store(Slow::nowhere);
    toRelay->invalidate();
    relayServer->invalidate();
    client->invalidate();
    stop.store(true);
    relayServer->release();
    KSRelease(relay->kept);
    relay->kept = nil;
    relay->release();
  }
  center->removeObserver(slow);
  owner.load()->invalidate();
  owner.load()->release();
  slow->release();
  return outcome;
}

TEST(DistantObjectThreads, AThirdPartysFirstRequestDoesNotOvertakeTheWireCountBeforeIt) {
  struct Case {
    const char* name;
    Slow where;
  };
  const Case cases[] = {
      // The connection is in the table, its settings not yet copied.
      {"making the connection", Slow::configuring},
      // The connection is made, the object not yet exported on it.
      {"announcing the connection", Slow::announcing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThirdPartyOutcome outcome = firstRequestOfAThirdParty(c.where);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.answer, 5);
  }
}

}  // namespace

}  // namespace distant_object_thread_test
