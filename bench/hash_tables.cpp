// Lookup and insertion throughput of map tables and hash tables, each
// against the standard library's unordered containers doing the same work
// on the same keys in the same run: pointer keys hashed by their value, and
// C-string keys hashed and compared by the same two functions on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMapTable.h"

namespace {

constexpr size_t kKeys = 10000;

uint32_t fnv1a(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s; s++) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
  return h;
}

// Keys shared by every benchmark: heap blocks for pointers; strings stored
// in one set of buffers and looked up through copies in another, so that
// neither side can win by comparing addresses.
struct Keys {
  std::vector<void*> pointers;
  std::vector<std::string> stored;
  std::vector<std::string> probes;
  std::vector<uint32_t> order;  // the lookup order, shuffled once

  Keys() {
    for (size_t i = 0; i < kKeys; i++) {
      pointers.push_back(std::malloc(32));
      stored.push_back("key-" + std::to_string(i * 7919) + "-value");
      order.push_back(static_cast<uint32_t>(i));
    }
    probes = stored;
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
  }
  ~Keys() {
    for (void* p : pointers) std::free(p);
  }
};

const Keys& keys() {
  static Keys k;
  return k;
}

uintptr_t valueFor(size_t i) { return i + 1; }

// ---- Pointer keys.

void BM_MapTablePointerLookup(benchmark::State& state) {
  const Keys& k = keys();
  KSMapTable* table = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSIntMapValueCallBacks, 0);
  for (size_t i = 0; i < kKeys; i++) KSMapInsert(table, k.pointers[i], ks::pointerFromBits(valueFor(i)));
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : k.order) sum += ks::pointerBits(KSMapGet(table, k.pointers[i]));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
  KSFreeMapTable(table);
}

void BM_UnorderedMapPointerLookup(benchmark::State& state) {
  const Keys& k = keys();
  std::unordered_map<const void*, uintptr_t> map;
  for (size_t i = 0; i < kKeys; i++) map.emplace(k.pointers[i], valueFor(i));
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : k.order) sum += map.find(k.pointers[i])->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_MapTablePointerInsert(benchmark::State& state) {
  const Keys& k = keys();
  for (auto _ : state) {
    KSMapTable* table = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSIntMapValueCallBacks, 0);
    for (uint32_t i : k.order) KSMapInsert(table, k.pointers[i], ks::pointerFromBits(valueFor(i)));
    benchmark::DoNotOptimize(KSCountMapTable(table));
    KSFreeMapTable(table);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_UnorderedMapPointerInsert(benchmark::State& state) {
  const Keys& k = keys();
  for (auto _ : state) {
    std::unordered_map<const void*, uintptr_t> map;
    for (uint32_t i : k.order) map[k.pointers[i]] = valueFor(i);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

// ---- C-string keys.

uint32_t hashCString(KSMapTable*, const void* key) { return fnv1a(static_cast<const char*>(key)); }
BOOL equalCStrings(KSMapTable*, const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}
const KSMapTableKeyCallBacks cStringKeys = {hashCString, equalCStrings, nullptr, nullptr, nullptr, nullptr};

struct CStringHash {
  size_t operator()(const char* s) const { return fnv1a(s); }
};
struct CStringEqual {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};
using CStringMap = std::unordered_map<const char*, uintptr_t, CStringHash, CStringEqual>;

void BM_MapTableCStringLookup(benchmark::State& state) {
  const Keys& k = keys();
  KSMapTable* table = KSCreateMapTable(cStringKeys, KSIntMapValueCallBacks, 0);
  for (size_t i = 0; i < kKeys; i++) KSMapInsert(table, k.stored[i].c_str(), ks::pointerFromBits(valueFor(i)));
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : k.order) sum += ks::pointerBits(KSMapGet(table, k.probes[i].c_str()));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
  KSFreeMapTable(table);
}

void BM_UnorderedMapCStringLookup(benchmark::State& state) {
  const Keys& k = keys();
  CStringMap map;
  for (size_t i = 0; i < kKeys; i++) map.emplace(k.stored[i].c_str(), valueFor(i));
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : k.order) sum += map.find(k.probes[i].c_str())->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_MapTableCStringInsert(benchmark::State& state) {
  const Keys& k = keys();
  for (auto _ : state) {
    KSMapTable* table = KSCreateMapTable(cStringKeys, KSIntMapValueCallBacks, 0);
    for (uint32_t i : k.order) KSMapInsert(table, k.stored[i].c_str(), ks::pointerFromBits(valueFor(i)));
    benchmark::DoNotOptimize(KSCountMapTable(table));
    KSFreeMapTable(table);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_UnorderedMapCStringInsert(benchmark::State& state) {
  const Keys& k = keys();
  for (auto _ : state) {
    CStringMap map;
    for (uint32_t i : k.order) map[k.stored[i].c_str()] = valueFor(i);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

// ---- Hash tables of pointers, against an unordered set.

void BM_HashTablePointerLookup(benchmark::State& state) {
  const Keys& k = keys();
  KSHashTable* table = KSCreateHashTable(KSNonOwnedPointerHashCallBacks, 0);
  for (void* p : k.pointers) KSHashInsert(table, p);
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : k.order) sum += ks::pointerBits(KSHashGet(table, k.pointers[i]));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
  KSFreeHashTable(table);
}

void BM_UnorderedSetPointerLookup(benchmark::State& state) {
  const Keys& k = keys();
  std::unordered_set<const void*> set(k.pointers.begin(), k.pointers.end());
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : k.order) sum += ks::pointerBits(*set.find(k.pointers[i]));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

}  // namespace

BENCHMARK(BM_MapTablePointerLookup);
BENCHMARK(BM_UnorderedMapPointerLookup);
BENCHMARK(BM_MapTablePointerInsert);
BENCHMARK(BM_UnorderedMapPointerInsert);
BENCHMARK(BM_MapTableCStringLookup);
BENCHMARK(BM_UnorderedMapCStringLookup);
BENCHMARK(BM_MapTableCStringInsert);
BENCHMARK(BM_UnorderedMapCStringInsert);
BENCHMARK(BM_HashTablePointerLookup);
BENCHMARK(BM_UnorderedSetPointerLookup);

TARVO_RATIO("BM_MapTablePointerLookup", "BM_UnorderedMapPointerLookup");
TARVO_RATIO("BM_MapTablePointerInsert", "BM_UnorderedMapPointerInsert");
TARVO_RATIO("BM_MapTableCStringLookup", "BM_UnorderedMapCStringLookup");
TARVO_RATIO("BM_MapTableCStringInsert", "BM_UnorderedMapCStringInsert");
TARVO_RATIO("BM_HashTablePointerLookup", "BM_UnorderedSetPointerLookup");
