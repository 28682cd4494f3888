// What key-value coding costs next to the compiled call it replaces: reading
// a property by its key through a cached method binding and through a
// cached instance-variable binding, each against a virtual getter the
// compiler cannot devirtualize; writing an int by its key, through a
// variable and through a setter, against a virtual setter.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_ratio.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"

struct BenchRecord : KSObject {
  KS_CLASS_FACE(BenchRecord)
  id title;  // read by the variable binding of "title"
  id _label; // read through the method label
  int count; // written through the variable binding of "count"
  int _size; // written through the method setSize:
};

namespace {

id label(BenchRecord* self, SEL) { return self->_label; }
void setSize(BenchRecord* self, SEL, int size) { self->_size = size; }
void willChange(BenchRecord*, SEL) {}

struct VirtualRecord {
  virtual ~VirtualRecord() = default;
  virtual id title() = 0;
  virtual void setCount(int count) = 0;
};
struct RecordA : VirtualRecord {
  id title_ = nullptr;
  int count_ = 0;
  id title() override { return title_; }
  void setCount(int count) override { count_ = count; }
};
struct RecordB : VirtualRecord {
  id title_ = nullptr;
  int count_ = 0;
  id title() override { return nullptr; }
  void setCount(int count) override { count_ = -count; }
};
// The dynamic type is chosen at run time, out of the compiler's sight.
VirtualRecord* makeVirtual(int which) {
  if (which == 1) return new RecordA();
  return new RecordB();
}

BenchRecord* record() {
  static BenchRecord* r = [] {
    BenchRecord* made = BenchRecord::class_()->new_();
    made->title = ks::str<"a title">();
    made->_label = ks::str<"a label">();
    return made;
  }();
  return r;
}

}  // namespace

KS_CLASS_DEFINITION(BenchRecord, KSObject);
KS_REGISTER_CLASS(BenchRecord,
                  {ks::method<label>("label"), ks::method<setSize>("setSize:"), ks::method<willChange>("willChange")},
                  {},
                  {ks::ivar<&BenchRecord::title>("title"), ks::ivar<&BenchRecord::_label>("_label"),
                   ks::ivar<&BenchRecord::count>("count"), ks::ivar<&BenchRecord::_size>("_size")});

static void BM_VirtualGetter(benchmark::State& state) {
  std::unique_ptr<VirtualRecord> object(makeVirtual(static_cast<int>(state.range(0))));
  benchmark::DoNotOptimize(object.get());
  for (auto _ : state) benchmark::DoNotOptimize(object->title());
}
BENCHMARK(BM_VirtualGetter)->Arg(1);

static void BM_ValueForKeyMethodBinding(benchmark::State& state) {
  ks::AutoreleasePool pool;
  BenchRecord* r = record();
  KSString* key = ks::str<"label">();
  benchmark::DoNotOptimize(r->valueForKey(key));  // binds
  for (auto _ : state) benchmark::DoNotOptimize(r->valueForKey(key));
}
BENCHMARK(BM_ValueForKeyMethodBinding);

static void BM_ValueForKeyVariableBinding(benchmark::State& state) {
  ks::AutoreleasePool pool;
  BenchRecord* r = record();
  KSString* key = ks::str<"title">();
  benchmark::DoNotOptimize(r->valueForKey(key));
  for (auto _ : state) benchmark::DoNotOptimize(r->valueForKey(key));
}
BENCHMARK(BM_ValueForKeyVariableBinding);

static void BM_VirtualSetter(benchmark::State& state) {
  std::unique_ptr<VirtualRecord> object(makeVirtual(static_cast<int>(state.range(0))));
  benchmark::DoNotOptimize(object.get());
  int i = 0;
  for (auto _ : state) {
    object->setCount(i++);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VirtualSetter)->Arg(1);

static void BM_TakeValueIntVariable(benchmark::State& state) {
  ks::AutoreleasePool pool;
  BenchRecord* r = record();
  KSString* key = ks::str<"count">();
  KSNumber* value = KSNumber::class_()->numberWithInt(42);
  for (auto _ : state) {
    r->takeValue_forKey(value, key);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TakeValueIntVariable);

static void BM_TakeValueIntSetter(benchmark::State& state) {
  ks::AutoreleasePool pool;
  BenchRecord* r = record();
  KSString* key = ks::str<"size">();
  KSNumber* value = KSNumber::class_()->numberWithInt(42);
  for (auto _ : state) {
    r->takeValue_forKey(value, key);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TakeValueIntSetter);

TARVO_RATIO("BM_ValueForKeyMethodBinding", "BM_VirtualGetter/1");
TARVO_RATIO("BM_ValueForKeyVariableBinding", "BM_VirtualGetter/1");
TARVO_RATIO("BM_TakeValueIntVariable", "BM_VirtualSetter/1");
TARVO_RATIO("BM_TakeValueIntSetter", "BM_VirtualSetter/1");
