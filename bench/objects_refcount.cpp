// What a retain and release pair costs on an object whose count lives in the
// side table, next to an atomic increment and decrement of a counter.
#include <benchmark/benchmark.h>

#include <atomic>

#include "bench_ratio.h"
#include "keelson/objects/KSObject.h"

static void BM_AtomicIncrementDecrement(benchmark::State& state) {
  std::atomic<uint32_t> count{1};
  for (auto _ : state) {
    count.fetch_add(1, std::memory_order_relaxed);
    count.fetch_sub(1, std::memory_order_acq_rel);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_AtomicIncrementDecrement);

// The object keeps an extra count of one, so each retain and release only
// changes the bits of its slot, as most counted objects do.
static void BM_RetainReleaseSmallCount(benchmark::State& state) {
  KSObject* object = KSObject::class_()->new_();
  object->retain();
  for (auto _ : state) {
    object->retain();
    object->release();
    benchmark::DoNotOptimize(object);
  }
  object->release();
  object->release();
}
BENCHMARK(BM_RetainReleaseSmallCount);

TARVO_RATIO("BM_RetainReleaseSmallCount", "BM_AtomicIncrementDecrement");
