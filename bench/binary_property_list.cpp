// The binary property-list reader on a 100,000-element array of short
// strings: the last element of a lazily read array (the fault made once,
// and made afresh each time) against a full decode, and a full decode
// against std::accumulate over the same little-endian words, the least a
// reader that looks at every word must do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSSerializer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t kCount = 100000;

KSData* serialization() {
  static KSData* data = [] {
    ks::AutoreleasePool pool;
    KSMutableArray* array = KSMutableArray::class_()->array();
    for (uint32_t i = 0; i < kCount; i++) array->addObject(KSString::class_()->stringWithFormat(ks::str<"e%u">(), i));
    return ks::as<KSData>(ks::rootFace(KSSerializer::class_()->serializePropertyList(array))->retain());
  }();
  return data;
}

id lazilyRead() {
  uint32_t cursor = 0;
  return KSDeserializer::class_()->deserializePropertyListLazilyFromData_atCursor_length_mutableContainers(
      serialization(), &cursor, 0, NO);
}

void BM_LazyLastElement(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSArray* array = ks::as<KSArray>(lazilyRead());
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(array->objectAtIndex(kCount - 1));
  }
}

void BM_LazyReadThenLastElement(benchmark::State& state) {
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(ks::as<KSArray>(lazilyRead())->objectAtIndex(kCount - 1));
  }
}

void BM_FullDecode(benchmark::State& state) {
  KSData* data = serialization();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(data, NO));
  }
}

void BM_AccumulateWords(benchmark::State& state) {
  KSData* data = serialization();
  std::vector<uint32_t> words(data->length() / 4);
  memcpy(words.data(), data->bytes(), words.size() * 4);  // this platform is little-endian
  for (auto _ : state) benchmark::DoNotOptimize(std::accumulate(words.begin(), words.end(), uint64_t(0)));
}

}  // namespace

BENCHMARK(BM_LazyLastElement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LazyReadThenLastElement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccumulateWords)->Unit(benchmark::kMicrosecond);
// Inverted: the lazy access is so much shorter that its ratio would print as 0.00.
TARVO_RATIO("BM_FullDecode", "BM_LazyLastElement");
TARVO_RATIO("BM_LazyReadThenLastElement", "BM_FullDecode");
TARVO_RATIO("BM_FullDecode", "BM_AccumulateWords");
