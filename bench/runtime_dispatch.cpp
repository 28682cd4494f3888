// What a message send costs next to the C++ calls it replaces: a cached
// send, a send right after every cache was emptied, and a class looked up
// by name, each against a virtual call and a direct call doing the same work;
// the look-up by name also against a standard map of the same names; a
// send whose result is typed by the face (init answering BenchTarget*)
// against the same send answering id, which must cost the same; and
// respondsToSelector: answering NO against it answering YES.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "bench_ratio.h"
#include "runtime/ks_runtime.h"

namespace {

struct BenchTarget : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(BenchTarget)
  int value;
  int addTo(int x) { return ks::send<int>(this, ks::sel<"addTo:">(), x); }
  BOOL respondsToSelector(SEL s) { return ks::send<BOOL>(this, ks::sel<"respondsToSelector:">(), s); }
};

int addTo(BenchTarget* self, SEL, int x) { return self->value + x; }
BenchTarget* self(BenchTarget* self, SEL) { return self; }
// As the base library's root class answers it.
BOOL respondsToSelector(BenchTarget* self, SEL, SEL s) { return class_respondsToMethod(self->isa, s); }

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
KS_REGISTER_CLASS(BenchTarget, {ks::method<addTo>("addTo:"), ks::method<self>("init"),
                                ks::method<respondsToSelector>("respondsToSelector:")});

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

// The question the format engine asks of every object argument, answered
// NO (no class here implements the selector) and answered YES.
static void BM_RespondsToSelectorNo(benchmark::State& state) {
  BenchTarget* t = target();
  benchmark::DoNotOptimize(t);
  SEL missing = ks::sel<"descriptionWithLocale:">();
  for (auto _ : state) {
    BOOL answer = t->respondsToSelector(missing);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_RespondsToSelectorNo);

static void BM_RespondsToSelectorYes(benchmark::State& state) {
  BenchTarget* t = target();
  benchmark::DoNotOptimize(t);
  t->addTo(0);  // sent once, as a method asked about usually is
  SEL present = ks::sel<"addTo:">();
  for (auto _ : state) {
    BOOL answer = t->respondsToSelector(present);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_RespondsToSelectorYes);

// A server's class table holds hundreds of classes: run-time copies of
// BenchTarget under names of the usual shapes fill it up, once.
static void fillClassTable() {
  static bool filled = [] {
    const char* kinds[] = {"Controller", "Component", "Session", "Record", "Formatter", "Adaptor"};
    for (int i = 0; i < 500; i++) {
      Class from = BenchTarget::class_();
      auto* meta = static_cast<Class>(malloc(sizeof(obrt_class)));
      auto* cls = static_cast<Class>(malloc(sizeof(obrt_class)));
      memcpy(meta, from->isa, sizeof(obrt_class));
      memcpy(cls, from, sizeof(obrt_class));
      cls->isa = meta;
      std::string name = "App" + std::to_string(i * 37) + kinds[i % 6];
      cls->name = meta->name = strdup(name.c_str());
      obrt_addClass(cls);
    }
    return true;
  }();
  (void)filled;
}

static void BM_ClassByName(benchmark::State& state) {
  fillClassTable();
  // A copy, so that no look-up can match the class's own name by address.
  char copy[] = "BenchTarget";
  const char* name = copy;
  for (auto _ : state) {
    benchmark::DoNotOptimize(name);
    Class c = obrt_getClass(name);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_ClassByName);

// The reference of a look-up by name: a standard map holding every class
// name of the class table, searched for the same name.
static void BM_UnorderedMapFindClassName(benchmark::State& state) {
  fillClassTable();
  std::unordered_map<std::string, void*> names;
  KXHashTable* classes = obrt_getClasses();
  KXHashState walk = KXInitHashState(classes);
  void* entry;
  while (KXNextHashState(classes, &walk, &entry)) names.emplace(static_cast<Class>(entry)->name, entry);
  std::string name = "BenchTarget";
  state.counters["names"] = static_cast<double>(names.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(name);
    auto found = names.find(name);
    benchmark::DoNotOptimize(found == names.end() ? nullptr : found->second);
  }
}
BENCHMARK(BM_UnorderedMapFindClassName);

TARVO_RATIO("BM_CachedSend", "BM_VirtualCall/1");
TARVO_RATIO("BM_CachedSend", "BM_DirectCall");
TARVO_RATIO("BM_CachedSendTypedResult", "BM_CachedSendIdResult");
TARVO_RATIO("BM_CachedSendTypedResult", "BM_VirtualCall/1");
TARVO_RATIO("BM_RespondsToSelectorNo", "BM_RespondsToSelectorYes");
TARVO_RATIO("BM_RespondsToSelectorNo", "BM_VirtualCall/1");
TARVO_RATIO("BM_SendAfterFlush", "BM_VirtualCall/1");
TARVO_RATIO("BM_SendAfterFlush", "BM_DirectCall");
TARVO_RATIO("BM_ClassByName", "BM_UnorderedMapFindClassName");
TARVO_RATIO("BM_ClassByName", "BM_VirtualCall/1");
TARVO_RATIO("BM_ClassByName", "BM_DirectCall");
