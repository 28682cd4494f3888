// Invocations: results of every kind through invoke and through forwarding,
// the index and return checks, who retains what, the builder.
#include <gtest/gtest.h>

#include <string>

#include "invocation_test_classes.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

namespace {

using ks::sel;

class Invocations : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = KSAutoreleasePool::class_()->alloc()->init();
    target = InvTarget::class_()->alloc()->init();
    forwarder = InvForwarder::class_()->alloc()->init();
    forwarder->target = target;
  }
  void TearDown() override {
    pool->release();
    forwarder->release();
    target->release();
  }
  KSInvocation* invocationFor(SEL s) {
    KSInvocation* i =
        KSInvocation::class_()->invocationWithMethodSignature(target->methodSignatureForSelector(s));
    i->setTarget(target);
    i->setSelector(s);
    return i;
  }
  KSAutoreleasePool* pool;
  InvTarget* target;
  InvForwarder* forwarder;
};

TEST_F(Invocations, ResultsOfEveryFrameKind) {
  KSInvocation* i = invocationFor(sel<"half:">());
  double x = 5;
  i->setArgument_atIndex(&x, 2);
  i->invoke();
  double d = 0;
  i->getReturnValue(&d);
  EXPECT_EQ(d, 2.5);

  i = invocationFor(sel<"floats:">());
  EXPECT_EQ(i->methodSignature()->methodReturnLength(), 8u);
  float f = 0.75f;
  i->setArgument_atIndex(&f, 2);
  i->invoke();
  InvFloats floats{};
  i->getReturnValue(&floats);
  EXPECT_EQ(floats.a, 0.75f);
  EXPECT_EQ(floats.b, -0.75f);

  i = invocationFor(sel<"pairOf:and:">());
  double a = 1.25, b = -7;
  i->setArgument_atIndex(&a, 2);
  i->setArgument_atIndex(&b, 3);
  i->invoke();
  InvPair pair{};
  i->getReturnValue(&pair);
  EXPECT_EQ(pair.a, 1.25);
  EXPECT_EQ(pair.b, -7);

  i = invocationFor(sel<"mixed:">());
  int n = 41;
  i->setArgument_atIndex(&n, 2);
  i->invoke();
  InvMixed m{};
  i->getReturnValue(&m);
  EXPECT_EQ(m.i, 41);
  EXPECT_EQ(m.d, 41.5);

  i = invocationFor(sel<"triple:">());
  EXPECT_FALSE(i->methodSignature()->_isReturnStructInRegisters());
  x = 2;
  i->setArgument_atIndex(&x, 2);
  i->invoke();
  InvTriple t{};
  i->getReturnValue(&t);
  EXPECT_EQ(t.a, 2);
  EXPECT_EQ(t.b, 4);
  EXPECT_EQ(t.c, 6);

  i = invocationFor(sel<"sum:and:">());
  int p = 40, q = 2, r = 0;
  i->setArgument_atIndex(&p, 2);
  i->setArgument_atIndex(&q, 3);
  i->invoke();
  i->getReturnValue(&r);
  EXPECT_EQ(r, 42);
}

TEST_F(Invocations, ForwardedMessagesHandResultsBackUnchanged) {
  EXPECT_EQ(ks::send<double>(forwarder, sel<"half:">(), 0.3), 0.15);
  InvFloats floats = ks::send<InvFloats>(forwarder, sel<"floats:">(), 2.5f);
  EXPECT_EQ(floats.a, 2.5f);
  EXPECT_EQ(floats.b, -2.5f);
  InvPair pair = ks::send<InvPair>(forwarder, sel<"pairOf:and:">(), 1e300, -0.5);
  EXPECT_EQ(pair.a, 1e300);
  EXPECT_EQ(pair.b, -0.5);
  InvMixed m = ks::send<InvMixed>(forwarder, sel<"mixed:">(), -3);
  EXPECT_EQ(m.i, -3);
  EXPECT_EQ(m.d, -2.5);
  InvTriple t = ks::send<InvTriple>(forwarder, sel<"triple:">(), 1.5);
  EXPECT_EQ(t.a, 1.5);
  EXPECT_EQ(t.c, 4.5);
  EXPECT_EQ(ks::send<int>(forwarder, sel<"sum:and:">(), -5, 3), -2);
  EXPECT_EQ(ks::send<id>(forwarder, sel<"echo:">(), reinterpret_cast<id>(target)), reinterpret_cast<id>(target));
  ks::send<void>(forwarder, sel<"work">());
  EXPECT_EQ(target->calls, 1);

  // Through the implementation pointer a look-up answers: the registers are
  // read by the receiver's own signature.
  IMP imp = class_lookupMethod(InvForwarder::class_(), sel<"pairOf:and:">());
  auto call = reinterpret_cast<InvPair (*)(id, SEL, double, double)>(imp);  // the method's own type
  InvPair direct = call(reinterpret_cast<id>(forwarder), sel<"pairOf:and:">(), 2.5, 4);
  EXPECT_EQ(direct.a, 2.5);
  EXPECT_EQ(direct.b, 4);
}

TEST_F(Invocations, IndexAndReturnChecks) {
  KSInvocation* i = invocationFor(sel<"echo:">());
  char buffer[16];
  for (int32_t index : {-2, 3}) {
    Raised r = raisedBy([&] { i->getArgument_atIndex(buffer, index); });
    EXPECT_EQ(r.name, "KSInvalidArgumentException");
    EXPECT_EQ(r.reason, "parameter index " + std::to_string(index) + " not in range (-1,3)");
  }
  EXPECT_EQ(raisedBy([&] { i->setArgument_atIndex(nullptr, 2); }).reason,
            "setArgument not supplied with pointer to location");
  Raised v = raisedBy([&] { invocationFor(sel<"work">())->getReturnValue(buffer); });
  EXPECT_EQ(v.name, "KSInternalInconsistencyException");
  EXPECT_EQ(v.reason, "***invalid return type encoding in getArgument:atIndex: 'v'");
  EXPECT_EQ(KSInvocation::class_()->invocationWithMethodSignature(nullptr), nullptr);
  std::string text = i->description()->cString();
  EXPECT_NE(text.find("selector: echo: signature: KSMethodSignature: types=@@:@"), std::string::npos);
}

TEST_F(Invocations, RetainedArgumentsAreOwnedUntilFreed) {
  Counted* first = newCounted();
  Counted* second = newCounted();
  KSInvocation* i = KSInvocation::class_()->newInvocationWithMethodSignature(
      target->methodSignatureForSelector(sel<"echo:">()));
  i->setTarget(target);
  i->setSelector(sel<"echo:">());
  i->setArgument_atIndex(&first, 2);
  EXPECT_EQ(first->retainCount(), 1u);  // plain copies until retainArguments
  i->retainArguments();
  EXPECT_TRUE(i->argumentsRetained());
  EXPECT_EQ(first->retainCount(), 2u);
  EXPECT_EQ(target->retainCount(), 2u);
  i->setArgument_atIndex(&second, 2);
  EXPECT_EQ(first->retainCount(), 1u);
  EXPECT_EQ(second->retainCount(), 2u);
  i->setArgument_atIndex(&second, 2);  // the same object again stays owned once
  EXPECT_EQ(second->retainCount(), 2u);
  i->invoke();  // the object result is held too
  EXPECT_EQ(second->retainCount(), 3u);
  i->release();
  EXPECT_EQ(second->retainCount(), 1u);
  EXPECT_EQ(target->retainCount(), 1u);
  first->release();
  second->release();
}

TEST_F(Invocations, PerformingAVoidMethodRetainsNothing) {
  KSInvocation* i = invocationFor(sel<"performSelector:">());
  SEL performed = sel<"work">();
  i->setArgument_atIndex(&performed, 2);
  i->invoke();
  EXPECT_EQ(target->calls, 1);
  EXPECT_EQ(i->flags & KSInvocation::kRetainedRet, 0u);

  // A performed method with an object result has it held.
  Counted* object = newCounted();
  i = invocationFor(sel<"performSelector:withObject:">());
  performed = sel<"echo:">();
  i->setArgument_atIndex(&performed, 2);
  i->setArgument_atIndex(&object, 3);
  i->invoke();
  EXPECT_EQ(object->retainCount(), 2u);
  i->invalidate();
  EXPECT_EQ(object->retainCount(), 1u);
  object->release();
}

TEST_F(Invocations, ReturnValuesSetByHand) {
  KSInvocation* i = KSInvocation::class_()->invocationWithMethodSignature(
      KSMethodSignature::class_()->signatureWithObrtTypes("^{?=@i}@:"));
  Counted* object = newCounted();
  struct {
    id o;
    int n;
  } value{object, 7}, back{};
  void* pointer = &value;
  i->setReturnValue(&pointer);  // a copy of the pointed-to record, its object retained
  EXPECT_EQ(object->retainCount(), 2u);
  void* held = nullptr;
  i->getReturnValue(&held);
  ASSERT_NE(held, &value);
  memcpy(&back, held, sizeof back);
  EXPECT_EQ(back.n, 7);
  i->invalidate();
  EXPECT_EQ(object->retainCount(), 1u);
  object->release();

  i = KSInvocation::class_()->invocationWithMethodSignature(KSMethodSignature::class_()->signatureWithObrtTypes("*@:"));
  char text[] = "kept";
  const char* p = text;
  i->setReturnValue(&p);
  text[0] = 'X';
  const char* got = nullptr;
  i->getReturnValue(&got);
  EXPECT_STREQ(got, "kept");
}

TEST_F(Invocations, BuilderRecordsTheFirstMessage) {
  Counted* object = newCounted();
  KSInvocationBuilder* builder = KSInvocationBuilder::class_()->builderForObject(object);
  auto* i = ks::as<KSInvocation>(ks::send<id>(builder, sel<"isKindOfClass:">(), KSObject::class_()));
  EXPECT_EQ(i->target(), reinterpret_cast<id>(object));
  EXPECT_EQ(i->selector(), sel<"isKindOfClass:">());
  Class argument = nil;
  i->getArgument_atIndex(&argument, 2);
  EXPECT_EQ(argument, KSObject::class_());
  i->invoke();
  BOOL answer = NO;
  i->getReturnValue(&answer);
  EXPECT_TRUE(answer);

  KSInvocationBuilder* lacking = KSInvocationBuilder::class_()->builderForClass(Counted::class_());
  Raised r = raisedBy([&] { ks::send<id>(lacking, sel<"half:">(), 1.0); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_EQ(r.reason, "target does not implement method");
  object->release();
}

TEST_F(Invocations, LoggingTextsWhileTheCounterIsUp) {
  LogCapture log;
  KSInvocation::class_()->_enableLogging(YES);
  EXPECT_EQ(ks::send<int>(forwarder, sel<"sum:and:">(), 1, 2), 3);
  KSInvocation::class_()->_enableLogging(NO);
  ks::send<int>(forwarder, sel<"sum:and:">(), 1, 2);
  EXPECT_EQ(log.count("entering forward:: ["), 1u);
  EXPECT_EQ(log.count("dispatching forward::["), 1u);
  EXPECT_EQ(log.count("invokeWithTarget: return type 'l' value 3"), 1u);
  EXPECT_EQ(log.count("returning forward::["), 1u);
  EXPECT_EQ(_KSInvocationLoggingCount(), 0);
}

TEST(InvocationLoggingThreads, CounterChangesFromManyThreads) {
  onThreads(4, [](int) {
    for (int i = 0; i < 500; i++) {
      KSInvocation::class_()->_enableLogging(YES);
      KSInvocation::class_()->_enableLogging(NO);
    }
  }, [] {
    for (int i = 0; i < 500; i++) (void)_KSInvocationLoggingCount();
  });
  EXPECT_EQ(_KSInvocationLoggingCount(), 0);
}

}  // namespace
