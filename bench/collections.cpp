// Lookups in the collections against the standard library doing the same
// work in the same run: objectForKey: of a dictionary with string keys
// against std::unordered_map<std::string, void*>::find, for 10, 1 000 and
// 100 000 entries, and objectAtIndex: sent to an array against indexing a
// std::vector. Both sides look up the same keys (or indices) in the same
// shuffled order, and the keys looked up are other objects than the ones
// stored, so neither side can win by comparing addresses. Appending with
// addObject: is measured against std::vector::push_back of the same words
// (each append changes the count in the header word shared with the array's
// reference count). The life of a small mutable dictionary, as a save makes
// a dozen a row (made, filled with string keys, read and freed), is
// measured against a std::unordered_map<std::string, void*> made, filled,
// read and destroyed the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"

namespace {

std::string keyText(size_t i) { return "key-" + std::to_string(i * 7919) + "-value"; }

KSString* newString(const std::string& text) {
  return 
      KSString::class_()->alloc()->initWithCString(text.c_str());
}

std::vector<uint32_t> shuffledOrder(size_t n) {
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; i++) order[i] = static_cast<uint32_t>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(42));
  return order;
}

void BM_DictionaryObjectForKey(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  ks::AutoreleasePool pool;
  auto* dictionary = 
      KSMutableDictionary::class_()->alloc()->initWithCapacity(0);
  std::vector<KSString*> probes;
  for (size_t i = 0; i < n; i++) {
    KSString* key = newString(keyText(i));
    dictionary->setObject_forKey(key, key);
    key->release();
    probes.push_back(newString(keyText(i)));
  }
  std::vector<uint32_t> order = shuffledOrder(n);
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : order) sum += ks::pointerBits(dictionary->objectForKey(probes[i]));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  for (KSString* p : probes) p->release();
  dictionary->release();
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::unordered_map<std::string, void*> map;
  std::vector<std::string> probes;
  for (size_t i = 0; i < n; i++) {
    map.emplace(keyText(i), ks::pointerFromBits(i + 1));
    probes.push_back(keyText(i));
  }
  std::vector<uint32_t> order = shuffledOrder(n);
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : order) {
      auto found = map.find(probes[i]);
      sum += ks::pointerBits(found == map.end() ? nullptr : found->second);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

constexpr size_t kElements = 1000;

void BM_ArrayObjectAtIndex(benchmark::State& state) {
  ks::AutoreleasePool pool;
  auto* array = 
      KSMutableArray::class_()->alloc()->initWithCapacity(kElements);
  for (size_t i = 0; i < kElements; i++) {
    id element = KSObject::class_()->new_();
    array->addObject(element);
    KSRelease(element);
  }
  std::vector<uint32_t> order = shuffledOrder(kElements);
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : order) sum += ks::pointerBits(array->objectAtIndex(i));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kElements));
  array->release();
}

void BM_VectorIndex(benchmark::State& state) {
  std::vector<void*> vector;
  for (size_t i = 0; i < kElements; i++) vector.push_back(ks::pointerFromBits(i * 16 + 0x1000));
  std::vector<uint32_t> order = shuffledOrder(kElements);
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : order) sum += ks::pointerBits(vector[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kElements));
}

void BM_ArrayAddObject(benchmark::State& state) {
  id element = KSObject::class_()->new_();
  for (auto _ : state) {
    KSMutableArray* array = KSMutableArray::class_()->alloc()->initWithCapacity(0);
    for (size_t i = 0; i < kElements; i++) array->addObject(element);
    benchmark::DoNotOptimize(array->count());
    array->release();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kElements));
  KSRelease(element);
}

// The reference keeps its count in the object too: each push retains the
// element as addObject: does, by a plain increment.
void BM_VectorPushBack(benchmark::State& state) {
  struct Counted {
    uint32_t count = 1;
  } element;
  for (auto _ : state) {
    std::vector<Counted*> vector;
    for (size_t i = 0; i < kElements; i++) {
      element.count++;
      vector.push_back(&element);
    }
    benchmark::DoNotOptimize(vector.data());
    element.count -= kElements;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kElements));
}

// Row-sized dictionaries: the keys a save's rows and snapshots carry.
const char* const kRowKeys[] = {"id", "name", "price", "quantity", "owner", "createdAt", "updatedAt", "kind",
                                "note", "flag"};

void BM_SmallDictionaryLife(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  ks::AutoreleasePool pool;
  std::vector<KSString*> keys, probes;
  for (size_t i = 0; i < n; i++) {
    keys.push_back(newString(kRowKeys[i]));
    probes.push_back(newString(kRowKeys[i]));
  }
  // A string value, whose count is kept inline as those of most row values.
  KSString* value = newString("value");
  for (auto _ : state) {
    KSMutableDictionary* d = KSMutableDictionary::class_()->alloc()->initWithCapacity(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; i++) d->setObject_forKey(value, keys[i]);
    uintptr_t sum = 0;
    for (size_t i = 0; i < n; i++) sum += ks::pointerBits(d->objectForKey(probes[i]));
    benchmark::DoNotOptimize(sum);
    d->release();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  value->release();
  for (KSString* k : keys) k->release();
  for (KSString* p : probes) p->release();
}

void BM_SmallUnorderedMapLife(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::string> keys, probes;
  for (size_t i = 0; i < n; i++) {
    keys.push_back(kRowKeys[i]);
    probes.push_back(kRowKeys[i]);
  }
  int value = 0;
  for (auto _ : state) {
    auto* map = new std::unordered_map<std::string, void*>(n);
    for (size_t i = 0; i < n; i++) (*map)[keys[i]] = &value;
    uintptr_t sum = 0;
    for (size_t i = 0; i < n; i++) {
      auto found = map->find(probes[i]);
      sum += ks::pointerBits(found == map->end() ? nullptr : found->second);
    }
    benchmark::DoNotOptimize(sum);
    delete map;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

}  // namespace

BENCHMARK(BM_DictionaryObjectForKey)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapFind)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_SmallDictionaryLife)->Arg(3)->Arg(10);
BENCHMARK(BM_SmallUnorderedMapLife)->Arg(3)->Arg(10);
BENCHMARK(BM_ArrayObjectAtIndex);
BENCHMARK(BM_VectorIndex);
BENCHMARK(BM_ArrayAddObject);
BENCHMARK(BM_VectorPushBack);

TARVO_RATIO("BM_DictionaryObjectForKey/10", "BM_UnorderedMapFind/10");
TARVO_RATIO("BM_DictionaryObjectForKey/1000", "BM_UnorderedMapFind/1000");
TARVO_RATIO("BM_DictionaryObjectForKey/100000", "BM_UnorderedMapFind/100000");
TARVO_RATIO("BM_SmallDictionaryLife/3", "BM_SmallUnorderedMapLife/3");
TARVO_RATIO("BM_SmallDictionaryLife/10", "BM_SmallUnorderedMapLife/10");
TARVO_RATIO("BM_ArrayObjectAtIndex", "BM_VectorIndex");
TARVO_RATIO("BM_ArrayAddObject", "BM_VectorPushBack");
