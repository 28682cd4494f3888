// Connections as objects: the table of port pairs, what a new connection
// starts with or takes from the server connection on its port, serving
// state and run-loop registration, statistics, reference counting and
// invalidation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSDistributedObjectsStatistics.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace connection_test {

// A delegate that answers connection:shouldMakeNewConnection: with accept
// and records the connections it was asked about.
struct CNTestDelegate : KSObject {
  KS_CLASS_FACE(CNTestDelegate)
  BOOL accept;
  id lastParent;
  id lastNew;
};

// Counts the notifications it observes and, when told to, invalidates the
// connection a notification names.
struct CNTestObserver : KSObject {
  KS_CLASS_FACE(CNTestObserver)
  int seen;
  BOOL invalidateIt;
};

namespace {

BOOL shouldMake(CNTestDelegate* self, SEL, id parent, id made) {
  self->lastParent = parent;
  self->lastNew = made;
  return self->accept;
}

void observe(CNTestObserver* self, SEL, KSNotification* note) {
  self->seen++;
  if (self->invalidateIt) ks::send<KSConnection*>(note, ks::sel<"object">())->invalidate();
}

}  // namespace

KS_CLASS_DEFINITION(CNTestDelegate, KSObject);
KS_REGISTER_CLASS(CNTestDelegate, {ks::method<shouldMake>("connection:shouldMakeNewConnection:")}, {},
                  {ks::ivar<&CNTestDelegate::accept>("accept"), ks::ivar<&CNTestDelegate::lastParent>("lastParent"),
                   ks::ivar<&CNTestDelegate::lastNew>("lastNew")});
KS_CLASS_DEFINITION(CNTestObserver, KSObject);
KS_REGISTER_CLASS(CNTestObserver, {ks::method<observe>("observe:")}, {},
                  {ks::ivar<&CNTestObserver::seen>("seen"), ks::ivar<&CNTestObserver::invalidateIt>("invalidateIt")});

namespace {

constexpr double kNoLimit = 4294967295.0;

KSPort* newPort() { return KSPort::class_()->port(); }

KSConnection* connect(KSPort* receive, KSPort* send) {
  return KSConnection::class_()->connectionWithReceivePort_sendPort(receive, send);
}

KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }

// Observes one notification name for as long as it lives.
struct Watch {
  CNTestObserver* observer;
  explicit Watch(KSString* name, id object = nil, BOOL invalidate = NO) {
    observer = CNTestObserver::class_()->alloc()->init();
    observer->invalidateIt = invalidate;
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
        observer, ks::sel<"observe:">(), name, object);
  }
  ~Watch() {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer);
    observer->release();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

bool inTable(KSConnection* connection) {
  return KSConnection::class_()->allConnections()->indexOfObjectIdenticalTo(connection) != KSNotFound;
}

TEST(Connection, OnePerPortPairAndOnlyWhileAlive) {
  ks::AutoreleasePool pool;
  KSPort* a = newPort();
  KSPort* b = newPort();
  KSConnection* ab = connect(a, b);
  EXPECT_EQ(connect(a, b), ab);
  EXPECT_NE(connect(b, a), ab);
  // The initializer also answers the existing connection, retained.
  KSConnection* again = KSConnection::class_()->alloc()->initWithReceivePort_sendPort(a, b);
  EXPECT_EQ(again, ab);
  again->release();
  EXPECT_EQ(KSConnection::class_()->alloc()->initWithReceivePort_sendPort(nil, b), nullptr);
  EXPECT_TRUE(inTable(ab));

  // The last release takes the connection out of the table and kills it.
  KSConnection* own = KSConnection::class_()->alloc()->initWithReceivePort_sendPort(b, b);
  uint32_t before = KSConnection::class_()->connectionsCount();
  {
    Watch died(KSConnectionDidDieNotification, own);
    own->retain();
    EXPECT_EQ(own->retainCount(), 2u);
    own->release();
    EXPECT_EQ(died.observer->seen, 0);
    own->release();
    EXPECT_EQ(died.observer->seen, 1);
  }
  EXPECT_EQ(KSConnection::class_()->connectionsCount(), before - 1);
}

TEST(Connection, InitStartsOnAPortOfItsOwnInTheCurrentRunLoop) {
  ks::AutoreleasePool pool;
  KSConnection* c = KSConnection::class_()->alloc()->init()->autorelease();
  ASSERT_NE(c->receivePort(), nullptr);
  EXPECT_EQ(c->sendPort(), c->receivePort());
  KSArray* modes = c->requestModes();
  ASSERT_EQ(modes->count(), 1u);
  EXPECT_TRUE(ks::send<BOOL>(modes->objectAtIndex(0), ks::sel<"isEqual:">(), KSDefaultRunLoopMode));
  EXPECT_TRUE(c->hasRunLoop(KSRunLoop::class_()->currentRunLoop()));
  EXPECT_EQ(c->requestTimeout(), kNoLimit);
  EXPECT_EQ(c->replyTimeout(), kNoLimit);
  EXPECT_FALSE(c->multipleThreadsEnabled());
  EXPECT_TRUE(c->isValid());

  // The thread's default connection is made once and kept.
  KSConnection* d = KSConnection::class_()->defaultConnection();
  EXPECT_EQ(KSConnection::class_()->defaultConnection(), d);
  EXPECT_EQ(d->sendPort(), d->receivePort());
}

TEST(Connection, APeerOnAServersPortTakesTheServersConfiguration) {
  ks::AutoreleasePool pool;
  KSPort* server = newPort();
  KSConnection* parent = connect(server, server);
  id root = KSObject::class_()->alloc()->init()->autorelease();
  CNTestDelegate* delegate = CNTestDelegate::class_()->alloc()->init()->autorelease();
  delegate->accept = YES;
  parent->setRootObject(root);
  parent->setDelegate(delegate);
  parent->addRequestMode(string("CNTestMode"));
  parent->setRequestTimeout(3);
  parent->setReplyTimeout(5);
  parent->setIndependentConversationQueueing(YES);
  parent->enableMultipleThreads();

  KSConnection* child = connect(server, newPort());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(delegate->lastParent, parent);
  EXPECT_EQ(delegate->lastNew, child);
  EXPECT_EQ(child->rootObject(), root);
  EXPECT_EQ(child->delegate(), delegate);
  EXPECT_TRUE(ks::send<BOOL>(child->requestModes(), ks::sel<"isEqual:">(), parent->requestModes()));
  EXPECT_TRUE(child->hasRunLoop(KSRunLoop::class_()->currentRunLoop()));
  EXPECT_EQ(child->requestTimeout(), 3);
  EXPECT_EQ(child->replyTimeout(), 5);
  EXPECT_TRUE(child->independentConversationQueueing());
  EXPECT_TRUE(child->multipleThreadsEnabled());

  // A refusing delegate leaves no connection behind.
  delegate->accept = NO;
  KSPort* refused = newPort();
  EXPECT_EQ(connect(server, refused), nullptr);
  KSArray* all = KSConnection::class_()->allConnections();
  for (uint32_t i = 0; i < all->count(); i++) {
    EXPECT_NE(ks::as<KSConnection>(all->objectAtIndex(i))->sendPort(), refused);
  }
  parent->setRootObject(nil);
}

TEST(Connection, AnObserverThatInvalidatesTheNewConnectionGetsNil) {
  ks::AutoreleasePool pool;
  Watch killer(KSConnectionDidInitializeNotification, nil, YES);
  EXPECT_EQ(connect(newPort(), newPort()), nullptr);
  EXPECT_EQ(killer.observer->seen, 1);
}

TEST(Connection, TheReceivePortIsInItsRunLoopsOnlyWhileServing) {
  ks::AutoreleasePool pool;
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  KSConnection* c = KSConnection::class_()->alloc()->init()->autorelease();
  KSPort* port = c->receivePort();
  KSString* modes[] = {KSDefaultRunLoopMode, KSConnectionReplyMode};
  for (KSString* mode : modes) EXPECT_FALSE(loop->containsPort_forMode(port, mode));
  c->setRootObject(KSObject::class_()->alloc()->init()->autorelease());
  for (KSString* mode : modes) EXPECT_TRUE(loop->containsPort_forMode(port, mode));
  // A request mode is registered whether or not the connection serves.
  KSString* extra = string("CNTestExtraMode");
  c->setRootObject(nil);
  for (KSString* mode : modes) EXPECT_FALSE(loop->containsPort_forMode(port, mode));
  c->addRequestMode(extra);
  EXPECT_TRUE(loop->containsPort_forMode(port, extra));
  c->removeRequestMode(extra);
  EXPECT_FALSE(loop->containsPort_forMode(port, extra));

  // Invalidation takes the port out of every run loop.
  c->setRootObject(KSObject::class_()->alloc()->init()->autorelease());
  c->invalidate();
  for (KSString* mode : modes) EXPECT_FALSE(loop->containsPort_forMode(port, mode));
  EXPECT_FALSE(c->hasRunLoop(loop));
}

TEST(Connection, ASecondRunLoopEnablesThreadsForGood) {
  ks::AutoreleasePool pool;
  KSConnection* c = KSConnection::class_()->alloc()->init()->autorelease();
  // A run loop is one per thread: the second one is another thread's.
  KSRunLoop* other = nullptr;
  { rltest::Worker fetch([&] { other = KSRunLoop::class_()->currentRunLoop()->retain(); }); }
  other->autorelease();
  c->addRunLoop(other);
  EXPECT_TRUE(c->hasRunLoop(other));
  EXPECT_TRUE(c->multipleThreadsEnabled());
  c->removeRunLoop(other);
  EXPECT_FALSE(c->hasRunLoop(other));
  EXPECT_TRUE(c->multipleThreadsEnabled());
}

TEST(Connection, InvalidationIsOnceAndFollowsItsPorts) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* what;
    bool viaSendPort;
  } cases[] = {{"explicit, twice", false}, {"send port dies", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KSPort* receive = newPort();
    KSPort* send = newPort();
    KSConnection* c = connect(receive, send);
    Watch died(KSConnectionDidDieNotification, c);
    if (k.viaSendPort) {
      send->invalidate();
    } else {
      c->invalidate();
    }
    c->invalidate();
    EXPECT_FALSE(c->isValid());
    EXPECT_EQ(died.observer->seen, 1);
    // It stays findable until its last release.
    EXPECT_EQ(connect(receive, send), c);
  }
}

TEST(Connection, ClassVersionsAndDelegateFlags) {
  ks::AutoreleasePool pool;
  KSConnection* c = KSConnection::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(c->versionForClassNamed(string("CNThing")), 0u);
  c->addClassNamed_version(string("CNThing"), 3);
  c->addClassNamed_version(string("CNThing"), 7);
  c->addClassNamed_version(string("CNOther"), 2);
  EXPECT_EQ(c->versionForClassNamed(string("CNThing")), 7u);
  EXPECT_EQ(c->versionForClassNamed(string("CNOther")), 2u);

  CNTestDelegate* delegate = CNTestDelegate::class_()->alloc()->init()->autorelease();
  c->setDelegate(delegate);
  EXPECT_EQ(c->delegate(), delegate);
  EXPECT_EQ(c->flags & (KSConnection::kAuthGen | KSConnection::kAuthCheck | KSConnection::kEncrypt |
                        KSConnection::kDecrypt | KSConnection::kDoRequest),
            0);
}

TEST(ConnectionStatistics, ADictionaryOfFourCountersThatSums) {
  ks::AutoreleasePool pool;
  KSConnection* one = KSConnection::class_()->alloc()->init()->autorelease();
  KSConnection* two = KSConnection::class_()->alloc()->init()->autorelease();
  KSDistributedObjectsStatistics* before = KSConnection::class_()->statistics();
  ASSERT_NE(before, nullptr);
  one->statistics()->requestsSent = 2;
  one->statistics()->repliesReceived = 1;
  two->statistics()->requestsSent = 3;
  two->statistics()->requestsReceived = 4;
  two->statistics()->repliesSent = 5;
  KSDistributedObjectsStatistics* sum = KSConnection::class_()->statistics();

  struct Case {
    const char* key;
    uint32_t added;
  } cases[] = {{"KSConnectionRequestsReceived", 4},
               {"KSConnectionRepliesSent", 5},
               {"KSConnectionRequestsSent", 5},
               {"KSConnectionRepliesReceived", 1}};
  KSArray* keys = sum->allKeys();
  ASSERT_EQ(keys->count(), 4u);
  EXPECT_EQ(sum->count(), 4u);
  KSDistributedObjectsStatistics* copy = ks::as<KSDistributedObjectsStatistics>(sum->copy()->autorelease());
  for (uint32_t i = 0; i < 4; i++) {
    SCOPED_TRACE(cases[i].key);
    KSString* key = string(cases[i].key);
    EXPECT_TRUE(ks::send<BOOL>(keys->objectAtIndex(i), ks::sel<"isEqual:">(), key));
    uint32_t was = ks::as<KSNumber>(before->objectForKey(key))->unsignedIntValue();
    EXPECT_EQ(ks::as<KSNumber>(sum->objectForKey(key))->unsignedIntValue(), was + cases[i].added);
    EXPECT_EQ(ks::as<KSNumber>(copy->objectForKey(key))->unsignedIntValue(), was + cases[i].added);
  }
  EXPECT_EQ(sum->objectForKey(string("KSConnectionOther")), nullptr);
  KSEnumerator* walk = sum->keyEnumerator();
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(walk->nextObject(), keys->objectAtIndex(i));
  EXPECT_EQ(walk->nextObject(), nullptr);
}

}  // namespace

}  // namespace connection_test
