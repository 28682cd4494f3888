// The three small dictionaries a save makes, fills and frees for every row,
// each against a std::unordered_map<std::string, void*> made, filled and
// destroyed the same way in the same run:
// - a mutable dictionary of four entries made at once with
//   initWithObjects:forKeys:count: (a bound value's description), keys
//   constant strings;
// - an immutable dictionary of eight entries made at once (a row), keys
//   strings made at run time as a model's attribute names are;
// - an empty mutable dictionary grown to eight entries by setObject:forKey:
//   (an operation's new row);
// - copy of such a mutable row of eight into an immutable dictionary, freed
//   at once (a snapshot row), against a copy of a map of eight.
// The reference copies each key into the map as the dictionary copies it;
// both sides read one entry back so that nothing is optimized away.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

const char* const kRowKeys[] = {"id", "name", "price", "quantity", "owner", "createdAt", "updatedAt", "kind"};
constexpr uint32_t kRow = 8;

struct Fixture {
  std::vector<id> keys, values;
  Fixture() {
    for (const char* text : kRowKeys) {
      keys.push_back(KSString::class_()->alloc()->initWithCString(text));
      // String values keep their counts inline, as most row values do.
      values.push_back(KSString::class_()->alloc()->initWithCString(text));
    }
  }
  ~Fixture() {
    for (id k : keys) KSRelease(k);
    for (id v : values) KSRelease(v);
  }
};

void BM_MutableDictionaryOfFourAtOnce(benchmark::State& state) {
  ks::AutoreleasePool pool;
  Fixture f;
  const id keys[] = {ks::str<"name">(), ks::str<"placeholder">(), ks::str<"attribute">(), ks::str<"value">()};
  for (auto _ : state) {
    KSDictionary* d = KSMutableDictionary::class_()->alloc()->initWithObjects_forKeys_count(f.values.data(), keys, 4);
    benchmark::DoNotOptimize(d->objectForKey(keys[3]));
    d->release();
  }
}

void BM_UnorderedMapOfFourAtOnce(benchmark::State& state) {
  const std::string keys[] = {"name", "placeholder", "attribute", "value"};
  int values[4] = {};
  for (auto _ : state) {
    auto* map = new std::unordered_map<std::string, void*>(4);
    for (int i = 0; i < 4; i++) map->emplace(keys[i], &values[i]);
    benchmark::DoNotOptimize(map->find(keys[3])->second);
    delete map;
  }
}

void BM_DictionaryOfEightAtOnce(benchmark::State& state) {
  ks::AutoreleasePool pool;
  Fixture f;
  for (auto _ : state) {
    KSDictionary* d = KSDictionary::class_()->alloc()->initWithObjects_forKeys_count(f.values.data(),
                                                                                       f.keys.data(), kRow);
    benchmark::DoNotOptimize(d->objectForKey(f.keys[kRow - 1]));
    d->release();
  }
}

void BM_UnorderedMapOfEightAtOnce(benchmark::State& state) {
  std::vector<std::string> keys(kRowKeys, kRowKeys + kRow);
  int values[kRow] = {};
  for (auto _ : state) {
    auto* map = new std::unordered_map<std::string, void*>(kRow);
    for (uint32_t i = 0; i < kRow; i++) map->emplace(keys[i], &values[i]);
    benchmark::DoNotOptimize(map->find(keys[kRow - 1])->second);
    delete map;
  }
}

void BM_MutableDictionaryGrownToEight(benchmark::State& state) {
  ks::AutoreleasePool pool;
  Fixture f;
  for (auto _ : state) {
    KSMutableDictionary* d = KSMutableDictionary::class_()->alloc()->initWithCapacity(0);
    for (uint32_t i = 0; i < kRow; i++) d->setObject_forKey(f.values[i], f.keys[i]);
    benchmark::DoNotOptimize(d->objectForKey(f.keys[kRow - 1]));
    d->release();
  }
}

void BM_UnorderedMapGrownToEight(benchmark::State& state) {
  std::vector<std::string> keys(kRowKeys, kRowKeys + kRow);
  int values[kRow] = {};
  for (auto _ : state) {
    auto* map = new std::unordered_map<std::string, void*>();
    for (uint32_t i = 0; i < kRow; i++) (*map)[keys[i]] = &values[i];
    benchmark::DoNotOptimize(map->find(keys[kRow - 1])->second);
    delete map;
  }
}

void BM_DictionaryCopyOfEight(benchmark::State& state) {
  ks::AutoreleasePool pool;
  Fixture f;
  KSMutableDictionary* row = KSMutableDictionary::class_()->alloc()->initWithCapacity(0);
  for (uint32_t i = 0; i < kRow; i++) row->setObject_forKey(f.values[i], f.keys[i]);
  for (auto _ : state) {
    KSDictionary* d = row->copy();
    benchmark::DoNotOptimize(d->objectForKey(f.keys[kRow - 1]));
    d->release();
  }
  row->release();
}

void BM_UnorderedMapCopyOfEight(benchmark::State& state) {
  std::vector<std::string> keys(kRowKeys, kRowKeys + kRow);
  int values[kRow] = {};
  std::unordered_map<std::string, void*> row;
  for (uint32_t i = 0; i < kRow; i++) row[keys[i]] = &values[i];
  for (auto _ : state) {
    auto* map = new std::unordered_map<std::string, void*>(row);
    benchmark::DoNotOptimize(map->find(keys[kRow - 1])->second);
    delete map;
  }
}

}  // namespace

BENCHMARK(BM_MutableDictionaryOfFourAtOnce);
BENCHMARK(BM_UnorderedMapOfFourAtOnce);
BENCHMARK(BM_DictionaryOfEightAtOnce);
BENCHMARK(BM_UnorderedMapOfEightAtOnce);
BENCHMARK(BM_MutableDictionaryGrownToEight);
BENCHMARK(BM_UnorderedMapGrownToEight);
BENCHMARK(BM_DictionaryCopyOfEight);
BENCHMARK(BM_UnorderedMapCopyOfEight);

TARVO_RATIO("BM_MutableDictionaryOfFourAtOnce", "BM_UnorderedMapOfFourAtOnce");
TARVO_RATIO("BM_DictionaryOfEightAtOnce", "BM_UnorderedMapOfEightAtOnce");
TARVO_RATIO("BM_MutableDictionaryGrownToEight", "BM_UnorderedMapGrownToEight");
TARVO_RATIO("BM_DictionaryCopyOfEight", "BM_UnorderedMapCopyOfEight");
