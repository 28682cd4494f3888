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
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSString.h"

// What the threaded server vends.
struct DOThreadService : KSObject {
  KS_CLASS_FACE(DOThreadService)
};

// A delegate that takes every request over and leaves it for later.
struct DOLaterDelegate : KSObject {
  KS_CLASS_FACE(DOLaterDelegate)
  id pending;  // the request taken over, retained
};

namespace {

using ks::sel;

int add(DOThreadService*, SEL, int a, int b) { return a + b; }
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

KS_CLASS_DEFINITION(DOThreadService, KSObject);
KS_REGISTER_CLASS(DOThreadService, {
                                       ks::method<add>("add:to:"),
                                       ks::method<fail>("fail"),
                                       ks::method<inConversation>("inConversation"),
                                       ks::method<callBack>("callBack:with:"),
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
  {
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
  EXPECT_EQ(wrong.load(), 0);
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

}  // namespace
