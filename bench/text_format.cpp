// What a formatted string costs: the format engine making a new string of
// "%d %s %f" from a typed argument list (as stringWithFormat: does),
// against snprintf writing the same text into a stack buffer. The engine
// hands each directive to the C formatter on its own, then makes an object.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_ratio.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"

static void BM_StringWithFormat(benchmark::State& state) {
  KSString* format = ks::str<"%d %s %f">();
  int counter = 0;
  for (auto _ : state) {
    KSString* made = ks::newStringWithFormat(
        format, nil, ks::FormatArgs<int, const char*, double>(counter++, "items", 3.25).list(), nullptr);
    benchmark::DoNotOptimize(made);
    made->release();
  }
}
BENCHMARK(BM_StringWithFormat);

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
