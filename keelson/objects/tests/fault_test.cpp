// Faults: the count moving to the handler and back, the answers a fault
// gives without firing, firing by any other message, the restored second
// word, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "KSCounter.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSFault.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

namespace {

// Counts the fires; completing only puts the object back.
struct TestFaultHandler : KSFaultHandler {
  KS_CLASS_FACE(TestFaultHandler)
};
int fires = 0;
void complete(TestFaultHandler*, SEL, id fault) {
  fires++;
  KSFault::class_()->clearFault(fault);
}

}  // namespace

KS_CLASS_DEFINITION(TestFaultHandler, KSFaultHandler);
KS_REGISTER_CLASS(TestFaultHandler, {ks::method<complete>("completeInitializationOfObject:")}, {});

namespace {

struct Fault : ::testing::Test {
  ks::AutoreleasePool pool;
  KSCounter* counter = KSCounter::class_()->alloc()->initWithStart(7);
  TestFaultHandler* handler = TestFaultHandler::class_()->alloc()->init();
  void SetUp() override { fires = 0; }
  void TearDown() override { handler->release(); }
  void makeFault() { KSFault::class_()->makeObjectIntoFault_withHandler(counter, handler); }
};

TEST_F(Fault, CountMovesToTheHandlerAndBack) {
  counter->retain();
  counter->retain();
  makeFault();
  EXPECT_EQ(ks::rootFace(counter)->retainCount(), 3u);
  EXPECT_EQ(handler->extraRefCount(), 2u);
  counter->retain();
  EXPECT_EQ(ks::rootFace(counter)->retainCount(), 4u);
  counter->release();
  KSFault::class_()->clearFault(counter);
  EXPECT_EQ(counter->retainCount(), 3u);
  // The overwritten second word comes back whole.
  EXPECT_EQ(counter->count(), 7u);
  EXPECT_EQ(fires, 0);
  counter->release();
  counter->release();
  counter->release();
}

TEST_F(Fault, AnswersWithoutFiring) {
  makeFault();
  KSObject* o = ks::rootFace(counter);
  EXPECT_EQ(o->getClass(), KSCounter::class_());
  EXPECT_TRUE(o->isKindOfClass(KSObject::class_()));
  EXPECT_TRUE(o->isMemberOfClass(KSCounter::class_()));
  EXPECT_FALSE(o->isKindOfClass(KSString::class_()));
  EXPECT_TRUE(o->respondsToSelector(ks::sel<"increment">()));
  EXPECT_TRUE(o->isFault());
  EXPECT_TRUE(KSFault::class_()->isFault(counter));
  EXPECT_EQ(KSFault::class_()->targetClassForFault(counter), KSCounter::class_());
  char expected[64];
  snprintf(expected, sizeof expected, "<KSCounter(Fault 0x%lx)>", ks::pointerBits(counter));
  EXPECT_STREQ(o->description()->UTF8String(), expected);
  EXPECT_EQ(fires, 0);
  // self fires, and the object is itself again.
  EXPECT_EQ(o->self(), static_cast<id>(o));
  EXPECT_EQ(fires, 1);
  EXPECT_FALSE(o->isFault());
  EXPECT_EQ(counter->count(), 7u);
  counter->release();
}

TEST_F(Fault, AnyOtherMessageFiresAndIsPerformed) {
  makeFault();
  counter->increment();
  EXPECT_EQ(fires, 1);
  EXPECT_EQ(counter->count(), 8u);
  counter->release();
}

TEST_F(Fault, LastReleaseClearsAndFrees) {
  makeFault();
  counter->release();  // freed as a counter; the sanitizer sees any leak or misuse
  EXPECT_EQ(fires, 0);
}

TEST_F(Fault, Refusals) {
  KSCounter* other = KSCounter::class_()->alloc()->initWithStart(1);
  struct Case {
    const char* what;
    std::function<void()> block;
    const char* reason;
  } cases[] = {
      {"clear an ordinary object", [&] { KSFault::class_()->clearFault(counter); },
       "*** +[KSFault clearFault:]: object not a fault"},
      {"clear nil", [&] { KSFault::class_()->clearFault(nil); }, "*** +[KSFault clearFault:]: object not a fault"},
      {"fault a one-word object",
       [&] {
         KSObject* small = KSObject::class_()->alloc()->init();
         small->autorelease();
         KSFault::class_()->makeObjectIntoFault_withHandler(small, handler);
       },
       "*** +[KSFault makeObjectIntoFault:withHandler:]: cannot create a fault for a class KSObject because its "
       "instances are smaller than 16 bytes"},
      {"a handler that does not complete",
       [&] {
         KSFaultHandler* plain = KSFaultHandler::class_()->alloc()->init();
         plain->autorelease();
         KSFault::class_()->makeObjectIntoFault_withHandler(other, plain);
         other->increment();
       },
       "*** -completeInitializationOfObject: cannot be sent to an abstract object of class KSFaultHandler: Create a "
       "concrete instance!"},
  };
  for (const Case& c : cases) {
    Raised r = raisedBy(c.block);
    EXPECT_EQ(r.name, "KSInvalidArgumentException") << c.what;
    EXPECT_EQ(r.reason, c.reason) << c.what;
  }
  KSFault::class_()->clearFault(other);
  other->release();
  counter->release();
}

// The handler's count is changed under the global retain lock once threads
// exist: retains and releases from several threads at once lose none.
TEST(FaultThreads, CountFromManyThreadsAtOnce) {
  fires = 0;
  KSCounter* counter = KSCounter::class_()->alloc()->initWithStart(1);
  TestFaultHandler* handler = TestFaultHandler::class_()->alloc()->init();
  KSFault::class_()->makeObjectIntoFault_withHandler(counter, handler);
  onThreads(4, [&](int) {
    for (int i = 0; i < 2000; i++) {
      ks::rootFace(counter)->retain();
      if (i % 2) ks::rootFace(counter)->release();
    }
    for (int i = 0; i < 1000; i++) ks::rootFace(counter)->release();
  });
  EXPECT_EQ(ks::rootFace(counter)->retainCount(), 1u);
  EXPECT_TRUE(KSFault::class_()->isFault(counter));
  EXPECT_EQ(fires, 0);
  counter->release();
  handler->release();
}

}  // namespace
