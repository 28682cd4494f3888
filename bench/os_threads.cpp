// What finding the calling thread's object costs once it exists: the
// library's _KSCurrentThread, a call into the library that reads a
// thread-local word, against reading a thread_local pointer directly.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "keelson/os/KSThread.h"

namespace {

thread_local void* plainCurrent = nullptr;

}  // namespace

static void BM_CurrentThread(benchmark::State& state) {
  _KSCurrentThread();  // made before timing starts
  for (auto _ : state) benchmark::DoNotOptimize(_KSCurrentThread());
}
BENCHMARK(BM_CurrentThread);

static void BM_ThreadLocalRead(benchmark::State& state) {
  plainCurrent = &state;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plainCurrent);
    benchmark::ClobberMemory();  // read again each round
  }
}
BENCHMARK(BM_ThreadLocalRead);

TARVO_RATIO("BM_CurrentThread", "BM_ThreadLocalRead");
