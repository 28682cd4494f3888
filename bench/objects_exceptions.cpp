// What a guarded block costs when nothing is raised: pushing and popping
// its handler frame around the block, against a plain C++ try block doing
// the same work (which costs nothing until something is thrown).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"

namespace {

// Opaque to the optimiser, so that either block has a call that may throw.
[[gnu::noinline]] int step(int x) {
  benchmark::DoNotOptimize(x);
  return x + 1;
}

}  // namespace

static void BM_GuardedBlock(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) {
    KS_DURING {
      x = step(x);
    }
    KS_HANDLER {
      x = -1;
    }
    KS_ENDHANDLER
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_GuardedBlock);

static void BM_PlainTryBlock(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) {
    try {
      x = step(x);
    } catch (const ks::Raise&) {
      x = -1;
    }
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_PlainTryBlock);

TARVO_RATIO("BM_GuardedBlock", "BM_PlainTryBlock");
