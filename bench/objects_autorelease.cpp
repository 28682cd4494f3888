// What a thread's autorelease queue costs: 1000 new objects autoreleased
// and freed by the pool's pop, against 1000 std::shared_ptr<int> made and
// dropped; and 1000 autoreleases of objects that live on, against copying
// and dropping 1000 shared pointers (the same reference-count traffic).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"

namespace {
constexpr int objectsPerPool = 1000;
}

static void BM_AutoreleaseNewObjectsAndPop(benchmark::State& state) {
  auto* cls = KSObject::class_();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    for (int i = 0; i < objectsPerPool; i++) {
      id object = cls->alloc();
      benchmark::DoNotOptimize(KSAutorelease(object));
    }
  }
}
BENCHMARK(BM_AutoreleaseNewObjectsAndPop);

static void BM_SharedPtrMakeAndDrop(benchmark::State& state) {
  std::vector<std::shared_ptr<int>> held;
  held.reserve(objectsPerPool);
  for (auto _ : state) {
    for (int i = 0; i < objectsPerPool; i++) held.push_back(std::make_shared<int>(i));
    benchmark::DoNotOptimize(held.data());
    held.clear();
  }
}
BENCHMARK(BM_SharedPtrMakeAndDrop);

static void BM_AutoreleaseRetainedObjectsAndPop(benchmark::State& state) {
  std::vector<KSObject*> objects;
  for (int i = 0; i < objectsPerPool; i++) objects.push_back(KSObject::class_()->alloc());
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    for (KSObject* object : objects) benchmark::DoNotOptimize(KSAutorelease(KSRetain(object)));
  }
  for (KSObject* object : objects) object->release();
}
BENCHMARK(BM_AutoreleaseRetainedObjectsAndPop);

static void BM_SharedPtrCopyAndDrop(benchmark::State& state) {
  std::vector<std::shared_ptr<int>> owners;
  for (int i = 0; i < objectsPerPool; i++) owners.push_back(std::make_shared<int>(i));
  std::vector<std::shared_ptr<int>> held;
  held.reserve(objectsPerPool);
  for (auto _ : state) {
    for (const auto& owner : owners) held.push_back(owner);
    benchmark::DoNotOptimize(held.data());
    held.clear();
  }
}
BENCHMARK(BM_SharedPtrCopyAndDrop);

TARVO_RATIO("BM_AutoreleaseNewObjectsAndPop", "BM_SharedPtrMakeAndDrop");
TARVO_RATIO("BM_AutoreleaseRetainedObjectsAndPop", "BM_SharedPtrCopyAndDrop");

// The queue alone: constant strings ignore retain and release, so this is
// 1000 autorelease messages, the pop and 1000 release messages.
static void BM_AutoreleaseConstantsAndPop(benchmark::State& state) {
  KSObject* constant = ks::str<"constant">();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    for (int i = 0; i < objectsPerPool; i++) benchmark::DoNotOptimize(constant->autorelease());
  }
}
BENCHMARK(BM_AutoreleaseConstantsAndPop);
TARVO_RATIO("BM_AutoreleaseConstantsAndPop", "BM_SharedPtrCopyAndDrop");
