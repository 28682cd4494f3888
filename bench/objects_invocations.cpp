// What messages as objects cost: a shared signature looked up from a type
// string against a hash-map find of its reduced form, invoke of a
// two-argument method against calling the same operation through
// std::function, and a forwarded send (signature, invocation,
// forwardInvocation:, invoke) against a typed send of the same message.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSInvocation.h"

struct BenchAdder : KSObject {
  KS_CLASS_FACE(BenchAdder)
};
struct BenchRelay : KSObject {
  KS_CLASS_FACE(BenchRelay)
  id target;
};

namespace {

int add(BenchAdder*, SEL, int a, int b) { return a + b; }
KSMethodSignature* relaySignature(BenchRelay* self, SEL, SEL sel) {
  return ks::rootFace(self->target)->methodSignatureForSelector(sel);
}
void relayForward(BenchRelay* self, SEL, KSInvocation* invocation) { invocation->invokeWithTarget(self->target); }

BenchAdder* adder() {
  static BenchAdder* a = BenchAdder::class_()->alloc()->init();
  return a;
}

}  // namespace

KS_CLASS_DEFINITION(BenchAdder, KSObject);
KS_REGISTER_CLASS(BenchAdder, {ks::method<add>("add:to:")});
KS_CLASS_DEFINITION(BenchRelay, KSObject);
KS_REGISTER_CLASS(BenchRelay, {ks::method<relaySignature>("methodSignatureForSelector:"),
                               ks::method<relayForward>("forwardInvocation:")});

static void BM_SignatureWithTypes(benchmark::State& state) {
  for (auto _ : state) {
    KSMethodSignature* s = KSMethodSignature::class_()->signatureWithObrtTypes("i24@0:8i16i20");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SignatureWithTypes);

static void BM_UnorderedMapFindReduced(benchmark::State& state) {
  std::unordered_map<std::string, void*> map;
  for (const char* t : {"v@:", "@@:", "v@:@", "i@:ii", "c@::", "d@:d", "v@:@@", "@@:i"}) map[t] = nullptr;
  std::string key = "i@:ii";
  for (auto _ : state) {
    auto found = map.find(key);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_UnorderedMapFindReduced);

static void BM_Invoke(benchmark::State& state) {
  KSAutoreleasePool* pool = KSAutoreleasePool::class_()->alloc()->init();
  SEL sel = ks::sel<"add:to:">();
  KSInvocation* invocation =
      KSInvocation::class_()->invocationWithMethodSignature(adder()->methodSignatureForSelector(sel));
  invocation->setTarget(adder());
  invocation->setSelector(sel);
  int a = 20, b = 22, sum = 0;
  invocation->setArgument_atIndex(&a, 2);
  invocation->setArgument_atIndex(&b, 3);
  for (auto _ : state) {
    invocation->invoke();
    invocation->getReturnValue(&sum);
    benchmark::DoNotOptimize(sum);
  }
  pool->release();
}
BENCHMARK(BM_Invoke);

static void BM_StdFunctionCall(benchmark::State& state) {
  BenchAdder* target = adder();
  std::function<int(int, int)> call = [target](int x, int y) { return add(target, nullptr, x, y); };
  int a = 20, b = 22, sum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    sum = call(a, b);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_StdFunctionCall);

static void BM_TypedSend(benchmark::State& state) {
  BenchAdder* target = adder();
  SEL sel = ks::sel<"add:to:">();
  int sum = 0;
  for (auto _ : state) {
    sum += ks::send<int>(target, sel, 20, 22);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TypedSend);

static void BM_ForwardedSend(benchmark::State& state) {
  BenchRelay* relay = BenchRelay::class_()->alloc()->init();
  relay->target = adder();
  SEL sel = ks::sel<"add:to:">();
  int sum = 0;
  uint32_t n = 0;
  KSAutoreleasePool* pool = KSAutoreleasePool::class_()->alloc()->init();
  for (auto _ : state) {
    sum += ks::send<int>(relay, sel, 20, 22);
    benchmark::DoNotOptimize(sum);
    if (++n % 256 == 0) {  // the forwarded invocations are autoreleased
      pool->release();
      pool = KSAutoreleasePool::class_()->alloc()->init();
    }
  }
  pool->release();
  relay->release();
}
BENCHMARK(BM_ForwardedSend);

TARVO_RATIO("BM_SignatureWithTypes", "BM_UnorderedMapFindReduced");
TARVO_RATIO("BM_Invoke", "BM_StdFunctionCall");
TARVO_RATIO("BM_ForwardedSend", "BM_TypedSend");
