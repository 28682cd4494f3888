// The port emulation's tables against the standard containers doing the
// same work on the same pointer keys in the same run: hash-table member and
// insert against std::unordered_set, map-table get and insert against
// std::unordered_map, and fast-list add/remove churn against std::vector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_ratio.h"
#include "services/porthold/fast_list.h"
#include "services/porthold/hash_table.h"
#include "services/porthold/map_table.h"

namespace {

constexpr size_t kKeys = 10000;
constexpr size_t kListLength = 64;

struct Keys {
  std::vector<void*> pointers;
  std::vector<uint32_t> order;  // the lookup order, shuffled once
  Keys() {
    for (size_t i = 0; i < kKeys; i++) {
      pointers.push_back(std::malloc(32));
      order.push_back(static_cast<uint32_t>(i));
    }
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

void* valueFor(size_t i) { return reinterpret_cast<void*>(i + 1); }

const table_callbacks pointerKeys = {__pointer_hash, __pointer_equal, __no_free};

void BM_PortHashInsert(benchmark::State& state) {
  const Keys& k = keys();
  for (auto _ : state) {
    hash_table* t = __hash_create(&pointerKeys, 0, nullptr);
    for (uint32_t i : k.order) __hash_insert(t, k.pointers[i]);
    benchmark::DoNotOptimize(__hash_count(t));
    __hash_free(t);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_UnorderedSetInsert(benchmark::State& state) {
  const Keys& k = keys();
  for (auto _ : state) {
    std::unordered_set<void*> set;
    for (uint32_t i : k.order) set.insert(k.pointers[i]);
    benchmark::DoNotOptimize(set.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_PortHashMember(benchmark::State& state) {
  const Keys& k = keys();
  hash_table* t = __hash_create(&pointerKeys, 0, nullptr);
  for (void* p : k.pointers) __hash_insert(t, p);
  for (auto _ : state) {
    uint32_t found = 0;
    for (uint32_t i : k.order) found += static_cast<uint32_t>(__hash_member(t, k.pointers[i]));
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
  __hash_free(t);
}

void BM_UnorderedSetMember(benchmark::State& state) {
  const Keys& k = keys();
  std::unordered_set<void*> set(k.pointers.begin(), k.pointers.end());
  for (auto _ : state) {
    uint32_t found = 0;
    for (uint32_t i : k.order) found += static_cast<uint32_t>(set.count(k.pointers[i]));
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_PortMapInsert(benchmark::State& state) {
  const Keys& k = keys();
  for (auto _ : state) {
    map_table* t = __map_create(&pointerKeys, 0);
    for (uint32_t i : k.order) __map_insert(t, k.pointers[i], valueFor(i));
    benchmark::DoNotOptimize(__map_count(t));
    __map_free(t);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_UnorderedMapInsert(benchmark::State& state) {
  const Keys& k = keys();
  for (auto _ : state) {
    std::unordered_map<void*, void*> map;
    for (uint32_t i : k.order) map[k.pointers[i]] = valueFor(i);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_PortMapGet(benchmark::State& state) {
  const Keys& k = keys();
  map_table* t = __map_create(&pointerKeys, 0);
  for (size_t i = 0; i < kKeys; i++) __map_insert(t, k.pointers[i], valueFor(i));
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : k.order) sum += reinterpret_cast<uintptr_t>(__map_get(t, k.pointers[i]));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
  __map_free(t);
}

void BM_UnorderedMapGet(benchmark::State& state) {
  const Keys& k = keys();
  std::unordered_map<void*, void*> map;
  for (size_t i = 0; i < kKeys; i++) map.emplace(k.pointers[i], valueFor(i));
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t i : k.order) sum += reinterpret_cast<uintptr_t>(map.find(k.pointers[i])->second);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

// Churn: a list of 64 members; each step removes one member (in the
// shuffled order) and adds it back, as watcher lists and memberships do.
void BM_PortFastListChurn(benchmark::State& state) {
  const Keys& k = keys();
  fast_list* list = __fastlist_alloc();
  for (size_t i = 0; i < kListLength; i++) __fastlist_add(list, k.pointers[i]);
  for (auto _ : state) {
    for (uint32_t i : k.order) {
      void* p = k.pointers[i % kListLength];
      __fastlist_remove(list, p);
      __fastlist_add(list, p);
    }
    benchmark::DoNotOptimize(__fastlist_count(list));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
  __fastlist_free(list);
}

void BM_VectorEraseChurn(benchmark::State& state) {
  const Keys& k = keys();
  std::vector<void*> list(k.pointers.begin(), k.pointers.begin() + kListLength);
  for (auto _ : state) {
    for (uint32_t i : k.order) {
      void* p = k.pointers[i % kListLength];
      list.erase(std::find(list.begin(), list.end(), p));
      list.push_back(p);
    }
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

}  // namespace

BENCHMARK(BM_PortHashInsert);
BENCHMARK(BM_UnorderedSetInsert);
BENCHMARK(BM_PortHashMember);
BENCHMARK(BM_UnorderedSetMember);
BENCHMARK(BM_PortMapInsert);
BENCHMARK(BM_UnorderedMapInsert);
BENCHMARK(BM_PortMapGet);
BENCHMARK(BM_UnorderedMapGet);
BENCHMARK(BM_PortFastListChurn);
BENCHMARK(BM_VectorEraseChurn);

TARVO_RATIO("BM_PortHashInsert", "BM_UnorderedSetInsert");
TARVO_RATIO("BM_PortHashMember", "BM_UnorderedSetMember");
TARVO_RATIO("BM_PortMapInsert", "BM_UnorderedMapInsert");
TARVO_RATIO("BM_PortMapGet", "BM_UnorderedMapGet");
TARVO_RATIO("BM_PortFastListChurn", "BM_VectorEraseChurn");
