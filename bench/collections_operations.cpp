// The array and set operations against the standard library doing the same
// work in the same run: sorting 100 000 strings against std::stable_sort
// with the same comparison (compare: sent to the strings); re-sorting them
// after 1% random swaps with the sorted order's hint against the same sort
// without it, with the comparisons each made as a counter;
// removeObjectsInArray: of 10 000 elements from 100 000 against a filter
// through std::unordered_set and std::remove_if; and member: against
// std::unordered_set::find, both hashing and comparing by the objects' own
// hash and isEqual:.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t kStrings = 100000;

const std::vector<std::string>& texts() {
  static std::vector<std::string> made = [] {
    std::vector<std::string> list;
    std::mt19937 random(7);
    for (uint32_t i = 0; i < kStrings; i++)
      list.push_back("item-" + std::to_string(random() % 1000000) + "-" + std::to_string(i % 97));
    return list;
  }();
  return made;
}

// The same strings for every benchmark, in a shuffled order, never freed.
const std::vector<id>& strings() {
  static std::vector<id> made = [] {
    std::vector<id> list;
    for (const std::string& text : texts()) list.push_back(KSString::class_()->alloc()->initWithCString(text.c_str()));
    return list;
  }();
  return made;
}

// Every element is one of the strings above, so the comparison skips the
// checked conversion: it would be most of what a comparison costs here.
int compareStrings(id a, id b, void* counter) {
  if (counter) ++*static_cast<uint64_t*>(counter);
  return ks::asUnchecked<KSString>(a)->compare(ks::asUnchecked<KSString>(b));
}

KSArray* arrayOf(const std::vector<id>& objects) {
  return KSArray::class_()->alloc()->initWithObjects_count(objects.data(), uint32_t(objects.size()));
}

void BM_SortedArrayUsingFunction(benchmark::State& state) {
  KSArray* array = arrayOf(strings());
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(array->sortedArrayUsingFunction_context(compareStrings, nullptr));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStrings);
  array->release();
}

void BM_StdStableSort(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<id> copy = strings();
    std::stable_sort(copy.begin(), copy.end(), [](id a, id b) { return compareStrings(a, b, nullptr) < 0; });
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStrings);
}

// The sorted strings with 1% of them swapped at random, and the hint of
// the sorted order.
struct AlmostSorted {
  KSArray* swapped;
  KSData* hint;
};
const AlmostSorted& almostSorted() {
  static AlmostSorted made = [] {
    ks::AutoreleasePool pool;
    std::vector<id> sorted = strings();
    std::stable_sort(sorted.begin(), sorted.end(), [](id a, id b) { return compareStrings(a, b, nullptr) < 0; });
    KSArray* inOrder = arrayOf(sorted);
    KSData* hint = inOrder->sortedArrayHint()->retain();
    inOrder->release();
    std::mt19937 random(3);
    for (uint32_t i = 0; i < kStrings / 100; i++) std::swap(sorted[random() % kStrings], sorted[random() % kStrings]);
    return AlmostSorted{arrayOf(sorted), hint};
  }();
  return made;
}

void BM_ResortWithHint(benchmark::State& state) {
  const AlmostSorted& input = almostSorted();
  uint64_t comparisons = 0;
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    comparisons = 0;
    benchmark::DoNotOptimize(input.swapped->sortedArrayUsingFunction_context_hint(compareStrings, &comparisons, input.hint));
  }
  state.counters["comparisons"] = double(comparisons);
}

void BM_ResortWithoutHint(benchmark::State& state) {
  const AlmostSorted& input = almostSorted();
  uint64_t comparisons = 0;
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    comparisons = 0;
    benchmark::DoNotOptimize(input.swapped->sortedArrayUsingFunction_context(compareStrings, &comparisons));
  }
  state.counters["comparisons"] = double(comparisons);
}

// Every tenth string, as other objects equal to them, so that both sides
// must hash and compare rather than match addresses.
const std::vector<id>& removals() {
  static std::vector<id> made = [] {
    std::vector<id> list;
    for (uint32_t i = 0; i < kStrings; i += 10)
      list.push_back(KSString::class_()->alloc()->initWithCString(texts()[i].c_str()));
    return list;
  }();
  return made;
}

struct ObjectHash {
  size_t operator()(id o) const { return ks::send<uint32_t>(o, ks::sel<"hash">()); }
};
struct ObjectEqual {
  bool operator()(id a, id b) const { return a == b || ks::send<BOOL>(a, ks::sel<"isEqual:">(), b); }
};

void BM_RemoveObjectsInArray(benchmark::State& state) {
  KSArray* source = arrayOf(strings());
  KSArray* gone = arrayOf(removals());
  for (auto _ : state) {
    KSMutableArray* array = source->mutableCopy();
    array->removeObjectsInArray(gone);
    benchmark::DoNotOptimize(array->count());
    array->release();
  }
  source->release();
  gone->release();
}

void BM_UnorderedSetRemoveIf(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<id> copy = strings();
    std::unordered_set<id, ObjectHash, ObjectEqual> gone(removals().begin(), removals().end());
    copy.erase(std::remove_if(copy.begin(), copy.end(), [&](id o) { return gone.count(o) != 0; }), copy.end());
    benchmark::DoNotOptimize(copy.size());
  }
}

void BM_SetMember(benchmark::State& state) {
  KSMutableSet* set = KSMutableSet::class_()->alloc()->initWithCapacity(kStrings);
  for (id s : strings()) set->addObject(s);
  const std::vector<id>& probes = removals();
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (id p : probes) sum += reinterpret_cast<uintptr_t>(set->member(p));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(probes.size()));
  set->release();
}

void BM_UnorderedSetFind(benchmark::State& state) {
  std::unordered_set<id, ObjectHash, ObjectEqual> set(strings().begin(), strings().end());
  const std::vector<id>& probes = removals();
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (id p : probes) {
      auto found = set.find(p);
      sum += reinterpret_cast<uintptr_t>(found == set.end() ? nil : *found);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(probes.size()));
}

}  // namespace

BENCHMARK(BM_SortedArrayUsingFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStableSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResortWithHint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResortWithoutHint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveObjectsInArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSetRemoveIf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetMember);
BENCHMARK(BM_UnorderedSetFind);

TARVO_RATIO("BM_SortedArrayUsingFunction", "BM_StdStableSort");
TARVO_RATIO("BM_ResortWithHint", "BM_ResortWithoutHint");
TARVO_RATIO("BM_RemoveObjectsInArray", "BM_UnorderedSetRemoveIf");
TARVO_RATIO("BM_SetMember", "BM_UnorderedSetFind");
