// What a message send costs next to the C++ calls it replaces: a cached
// send, a send right after every cache was emptied, and a class looked up
// by name, each against a virtual call and a direct call doing the same work;
// and a send whose result is typed by the face (init answering BenchTarget*)
// against the same send answering id, which must cost the same.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_ratio.h"
#include "runtime/ks_runtime.h"

namespace {

struct BenchTarget : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(BenchTarget)
  int value;
  int addTo(int x) { return ks::send<int>(this, ks::sel<"addTo:">(), x); }
};

int addTo(BenchTarget* self, SEL, int x) { return self->value + x; }
BenchTarget* self(BenchTarget* self, SEL) { return self; }

struct VirtualBase {
  virtual ~VirtualBase() = default;
  virtual int addTo(int x) = 0;
};
struct VirtualA : VirtualBase {
  int value = 1;
  int addTo(int x) override { return value + x; }
};
struct VirtualB : VirtualBase {
  int value = 2;
  int addTo(int x) override { return value - x; }
};

[[gnu::noinline]] int directAddTo(BenchTarget* self, int x) { return self->value + x; }

// The object whose dynamic type the compiler cannot see.
VirtualBase* makeVirtual(int which) {
  if (which == 1) return new VirtualA();
  return new VirtualB();
}

}  // namespace

KS_ROOT_CLASS_DEFINITION(BenchTarget);
KS_REGISTER_CLASS(BenchTarget, {ks::method<addTo>("addTo:"), ks::method<self>("init")});

static BenchTarget* target() {
  static BenchTarget* t = [] {
    auto* b = ks::as<BenchTarget>(class_createInstanceFromZone(BenchTarget::class_(), 0, nullptr));
    b->value = 1;
    return b;
  }();
  return t;
}

static void BM_VirtualCall(benchmark::State& state) {
  std::unique_ptr<VirtualBase> object(makeVirtual(static_cast<int>(state.range(0))));
  benchmark::DoNotOptimize(object.get());
  int x = 0;
  for (auto _ : state) {
    x = object->addTo(x);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_VirtualCall)->Arg(1);

static void BM_DirectCall(benchmark::State& state) {
  BenchTarget* t = target();
  int x = 0;
  for (auto _ : state) {
    x = directAddTo(t, x);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_DirectCall);

static void BM_CachedSend(benchmark::State& state) {
  BenchTarget* t = target();
  benchmark::DoNotOptimize(t);
  int x = 0;
  for (auto _ : state) {
    x = t->addTo(x);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_CachedSend);

static void BM_CachedSendTypedResult(benchmark::State& state) {
  BenchTarget* t = target();
  benchmark::DoNotOptimize(t);
  for (auto _ : state) {
    BenchTarget* answer = t->init();
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_CachedSendTypedResult);

static void BM_CachedSendIdResult(benchmark::State& state) {
  BenchTarget* t = target();
  benchmark::DoNotOptimize(t);
  for (auto _ : state) {
    id answer = ks::send<id>(t, ks::sel<"init">());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_CachedSendIdResult);

static void BM_SendAfterFlush(benchmark::State& state) {
  BenchTarget* t = target();
  int x = 0;
  for (auto _ : state) {
    _obrt_flushCaches(nullptr);
    x = t->addTo(x);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_SendAfterFlush);

static void BM_ClassByName(benchmark::State& state) {
  for (auto _ : state) {
    Class c = obrt_getClass("BenchTarget");
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_ClassByName);

TARVO_RATIO("BM_CachedSend", "BM_VirtualCall/1");
TARVO_RATIO("BM_CachedSend", "BM_DirectCall");
TARVO_RATIO("BM_CachedSendTypedResult", "BM_CachedSendIdResult");
TARVO_RATIO("BM_CachedSendTypedResult", "BM_VirtualCall/1");
TARVO_RATIO("BM_SendAfterFlush", "BM_VirtualCall/1");
TARVO_RATIO("BM_SendAfterFlush", "BM_DirectCall");
TARVO_RATIO("BM_ClassByName", "BM_VirtualCall/1");
TARVO_RATIO("BM_ClassByName", "BM_DirectCall");
