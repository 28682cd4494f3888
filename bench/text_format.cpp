// What a formatted string costs: stringWithFormat: making an autoreleased
// string of "%d %s %f" (its pool popped every 1000 strings), and the engine
// alone making an owned one, against snprintf writing the same text into a
// stack buffer. The engine hands each directive to the C formatter on its
// own, then makes an object.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"

static void BM_StringWithFormat(benchmark::State& state) {
  KSString* format = ks::str<"%d %s %f">();
  auto pool = std::make_unique<ks::AutoreleasePool>();
  int counter = 0;
  for (auto _ : state) {
    KSString* made = KSString::class_()->stringWithFormat(format, counter++, "items", 3.25);
    benchmark::DoNotOptimize(made);
    if (counter % 1000 == 0) {
      pool.reset();
      pool = std::make_unique<ks::AutoreleasePool>();
    }
  }
}
BENCHMARK(BM_StringWithFormat);

static void BM_EngineNewString(benchmark::State& state) {
  KSString* format = ks::str<"%d %s %f">();
  int counter = 0;
  for (auto _ : state) {
    KSString* made = ks::newStringWithFormat(
        format, nil, ks::FormatArgs<int, const char*, double>(counter++, "items", 3.25).list(), nullptr);
    benchmark::DoNotOptimize(made);
    made->release();
  }
}
BENCHMARK(BM_EngineNewString);

static void BM_Snprintf(benchmark::State& state) {
  char buffer[64];
  int counter = 0;
  for (auto _ : state) {
    int n = snprintf(buffer, sizeof buffer, "%d %s %f", counter++, "items", 3.25);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Snprintf);

TARVO_RATIO("BM_StringWithFormat", "BM_Snprintf");
TARVO_RATIO("BM_EngineNewString", "BM_Snprintf");
