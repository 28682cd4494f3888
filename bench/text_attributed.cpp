// Attributed strings over 100,000 runs, each against a plain standard
// container doing the same in the same run: walking every run through
// attributesAtIndex:effectiveRange: (a cached lookup per run) against a loop
// over a vector of (length, pointer) runs; random position lookups against
// std::map::upper_bound on the run starts; and a copy followed by an edit
// of one run (the edit copies the shared run block) against copying the
// vector and editing one element.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSSimpleAttributeDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"

namespace {

constexpr uint32_t kRuns = 100000;
constexpr uint32_t kLookups = 100000;

uint32_t runLength(uint32_t i) { return 1 + i % 3; }

// Two attribute dictionaries, which runs take as they are: neighbouring
// runs alternate between them, so none join.
KSDictionary* dictionaryFor(uint32_t i) {
  static KSDictionary* const pair[2] = {
      KSSimpleAttributeDictionary::class_()->newWithDictionary(
          KSDictionary::class_()->alloc()->initWithObjectsAndKeys(ks::str<"a">(), ks::str<"font">())),
      KSSimpleAttributeDictionary::class_()->newWithDictionary(
          KSDictionary::class_()->alloc()->initWithObjectsAndKeys(ks::str<"b">(), ks::str<"font">())),
  };
  return pair[i % 2];
}

// kRuns runs of lengths 1 to 3 alternating between two dictionaries.
KSMutableAttributedString* attributedRuns() {
  static KSMutableAttributedString* const s = [] {
    ks::AutoreleasePool pool;
    dictionaryFor(0);
    uint32_t total = 0;
    for (uint32_t i = 0; i < kRuns; i++) total += runLength(i);
    std::vector<unichar> text(total, u'x');
    KSString* string = KSString::class_()->stringWithCharacters_length(text.data(), total);
    KSMutableAttributedString* m = KSMutableAttributedString::class_()->alloc()->initWithString(string);
    for (uint32_t i = 0, at = 0; i < kRuns; at += runLength(i), i++)
      m->setAttributes_range(dictionaryFor(i), KSMakeRange(at, runLength(i)));
    return m;
  }();
  return s;
}

using Runs = std::vector<std::pair<uint32_t, const void*>>;

const Runs& vectorRuns() {
  static const Runs runs = [] {
    Runs r;
    for (uint32_t i = 0; i < kRuns; i++) r.emplace_back(runLength(i), dictionaryFor(i));
    return r;
  }();
  return runs;
}

std::vector<uint32_t> randomPositions(uint32_t total) {
  std::mt19937 random(7);
  std::vector<uint32_t> positions(kLookups);
  for (uint32_t& p : positions) p = random() % total;
  return positions;
}

void BM_AttributedStringWalkRuns(benchmark::State& state) {
  KSMutableAttributedString* s = attributedRuns();
  uint32_t length = s->length();
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t p = 0; p < length;) {
      KSRange r;
      sum += ks::pointerBits(s->attributesAtIndex_effectiveRange(p, &r));
      p = r.location + r.length;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRuns);
}
BENCHMARK(BM_AttributedStringWalkRuns)->Unit(benchmark::kMicrosecond);

void BM_VectorWalkRuns(benchmark::State& state) {
  const Runs& runs = vectorRuns();
  for (auto _ : state) {
    uintptr_t sum = 0;
    uint32_t p = 0;
    for (const auto& run : runs) {
      // The same work per run: its start, its end and its object.
      sum += reinterpret_cast<uintptr_t>(run.second) + p;
      p += run.first;
      benchmark::DoNotOptimize(p);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRuns);
}
BENCHMARK(BM_VectorWalkRuns)->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_AttributedStringWalkRuns", "BM_VectorWalkRuns");

void BM_AttributedStringRandomLookups(benchmark::State& state) {
  KSMutableAttributedString* s = attributedRuns();
  std::vector<uint32_t> positions = randomPositions(s->length());
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t p : positions) sum += ks::pointerBits(s->attributesAtIndex_effectiveRange(p, nullptr));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(BM_AttributedStringRandomLookups)->Unit(benchmark::kMicrosecond);

void BM_MapUpperBoundLookups(benchmark::State& state) {
  std::map<uint32_t, const void*> starts;
  uint32_t at = 0;
  for (const auto& run : vectorRuns()) {
    starts.emplace(at, run.second);
    at += run.first;
  }
  std::vector<uint32_t> positions = randomPositions(at);
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t p : positions) sum += reinterpret_cast<uintptr_t>(std::prev(starts.upper_bound(p))->second);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(BM_MapUpperBoundLookups)->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_AttributedStringRandomLookups", "BM_MapUpperBoundLookups");

void BM_AttributedStringCopyThenEditOneRun(benchmark::State& state) {
  KSMutableAttributedString* s = attributedRuns();
  for (auto _ : state) {
    KSMutableAttributedString* copy = s->mutableCopy();
    copy->setAttributes_range(dictionaryFor(1), KSMakeRange(0, 1));
    benchmark::DoNotOptimize(copy->attributesAtIndex_effectiveRange(0, nullptr));
    copy->release();
  }
}
BENCHMARK(BM_AttributedStringCopyThenEditOneRun)->Unit(benchmark::kMicrosecond);

void BM_VectorCopyThenEditOneRun(benchmark::State& state) {
  const Runs& runs = vectorRuns();
  for (auto _ : state) {
    Runs copy = runs;
    copy[0].second = dictionaryFor(1);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_VectorCopyThenEditOneRun)->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_AttributedStringCopyThenEditOneRun", "BM_VectorCopyThenEditOneRun");

}  // namespace
