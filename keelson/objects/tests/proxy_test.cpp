// The proxy root class: what a proxy answers itself, what it forwards to
// the object it stands for, and the abstract methods' texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "invocation_test_classes.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"

namespace {

using ks::sel;

class Proxies : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = KSAutoreleasePool::class_()->alloc()->init();
    represented = InvTarget::class_()->alloc()->init();
    proxy = InvProxy::class_()->alloc();
    proxy->represented = represented;
  }
  void TearDown() override {
    pool->release();
    proxy->release();
    represented->release();
  }
  KSObject* asked() { return ks::rootFace(proxy); }
  KSAutoreleasePool* pool;
  InvTarget* represented;
  InvProxy* proxy;
};

TEST_F(Proxies, AnswersIdentityItselfAndForwardsQuestions) {
  EXPECT_TRUE(asked()->isProxy());
  EXPECT_FALSE(ks::send<BOOL>(InvProxy::class_(), sel<"isProxy">()));
  EXPECT_EQ(asked()->getClass(), InvProxy::class_());
  EXPECT_TRUE(asked()->isKindOfClass(InvTarget::class_()));
  EXPECT_TRUE(asked()->isKindOfClass(KSObject::class_()));
  EXPECT_FALSE(asked()->isKindOfClass(KSProxy::class_()));
  EXPECT_TRUE(asked()->isMemberOfClass(InvTarget::class_()));
  EXPECT_TRUE(asked()->respondsToSelector(sel<"half:">()));
  EXPECT_FALSE(asked()->respondsToSelector(sel<"noSuchMessage">()));
  EXPECT_EQ(ks::send<double>(proxy, sel<"half:">(), 9.0), 4.5);

  char expected[64];
  snprintf(expected, sizeof expected, "<InvProxy: 0x%lx>", ks::pointerBits(proxy));
  EXPECT_EQ(std::string(asked()->description()->cString()), expected);
  EXPECT_EQ(asked()->hash(), uint32_t(ks::pointerBits(proxy) >> 2));
  EXPECT_TRUE(ks::send<BOOL>(proxy, sel<"willForwardSelector:">(), sel<"half:">()));
  EXPECT_FALSE(ks::send<BOOL>(proxy, sel<"willForwardSelector:">(), sel<"description">()));
}

TEST_F(Proxies, InvokingWithAProxyTargetForwards) {
  KSInvocation* i = KSInvocation::class_()->invocationWithMethodSignature(
      represented->methodSignatureForSelector(sel<"sum:and:">()));
  i->setSelector(sel<"sum:and:">());
  int a = 20, b = 22, r = 0;
  i->setArgument_atIndex(&a, 2);
  i->setArgument_atIndex(&b, 3);
  i->invokeWithTarget(reinterpret_cast<id>(proxy));
  i->getReturnValue(&r);
  EXPECT_EQ(r, 42);
}

TEST(ProxyAbstract, MethodsRaiseTheirTexts) {
  id bare = InvBareProxy::class_()->alloc();
  struct Case {
    std::function<void()> send;
    const char* reason;
  } cases[] = {
      {[&] { ks::send<int>(bare, sel<"count">()); }, "*** -[KSProxy methodSignatureForSelector:] called!"},
      {[&] { ks::rootFace(bare)->forwardInvocation(nullptr); }, "*** -[KSProxy forwardInvocation:] called!"},
      {[&] { ks::rootFace(bare)->doesNotRecognizeSelector(sel<"count">()); },
       "*** -[KSProxy doesNotRecognizeSelector:count] called!"},
  };
  for (const Case& c : cases) {
    Raised r = raisedBy(c.send);
    EXPECT_EQ(r.name, "KSInvalidArgumentException");
    EXPECT_EQ(r.reason, c.reason);
  }
  ks::rootFace(bare)->release();
}

}  // namespace
