// What numbers cost: making and releasing them with numberWithInt: next to
// new and delete of a 16-byte C++ object, and isEqual: and hash across an
// int and a double next to std::hash<double> and == on the plain values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"

namespace {

constexpr int kBatch = 1000;  // objects per iteration; 1000 iterations make 10^6

struct Sixteen {
  int64_t a;
  int64_t b;
};

void BM_NewDeleteSixteenBytes(benchmark::State& state) {
  std::vector<Sixteen*> made(kBatch);
  int64_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) made[i] = new Sixteen{n++ & 0xFFFFF, 0};
    benchmark::DoNotOptimize(made.data());
    for (int i = 0; i < kBatch; i++) delete made[i];
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_NewDeleteSixteenBytes)->Iterations(1000);

// Autoreleased numbers, let go when each batch's pool drains; the values
// fall in both the 16-bit and the 32-bit classes.
void BM_NumberWithIntReleased(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    for (int i = 0; i < kBatch; i++) benchmark::DoNotOptimize(KSNumber::class_()->numberWithInt(n++ & 0xFFFFF));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_NumberWithIntReleased)->Iterations(1000);

TARVO_RATIO("BM_NumberWithIntReleased/iterations:1000", "BM_NewDeleteSixteenBytes/iterations:1000");

void BM_PlainEqualAndHash(benchmark::State& state) {
  std::vector<int> ints(kBatch);
  std::vector<double> doubles(kBatch);
  for (int i = 0; i < kBatch; i++) {
    ints[i] = i * 37;
    doubles[i] = i % 2 ? i * 37 : i * 37 + 0.5;
  }
  for (auto _ : state) {
    size_t sum = 0;
    for (int i = 0; i < kBatch; i++) {
      sum += std::hash<double>()(doubles[i]) + std::hash<double>()(double(ints[i]));
      sum += double(ints[i]) == doubles[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainEqualAndHash);

void BM_NumberIsEqualAndHash(benchmark::State& state) {
  std::vector<KSNumber*> ints(kBatch), doubles(kBatch);
  for (int i = 0; i < kBatch; i++) {
    ints[i] = KSNumber::class_()->alloc()->initWithInt(i * 37);
    doubles[i] = KSNumber::class_()->alloc()->initWithDouble(i % 2 ? i * 37 : i * 37 + 0.5);
  }
  for (auto _ : state) {
    size_t sum = 0;
    for (int i = 0; i < kBatch; i++) {
      sum += doubles[i]->hash() + ints[i]->hash();
      sum += ints[i]->isEqual(doubles[i]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  for (int i = 0; i < kBatch; i++) {
    ints[i]->release();
    doubles[i]->release();
  }
}
BENCHMARK(BM_NumberIsEqualAndHash);

TARVO_RATIO("BM_NumberIsEqualAndHash", "BM_PlainEqualAndHash");

}  // namespace
