// Looking a value up under three string keys (a component name, a path and a
// language) in the web library's multi-key dictionary, against a
// std::unordered_map keyed by the three joined into one string, as a cache
// keyed by composite strings would, in the same run over the same 200
// entries. Both print their heap allocations per lookup: this program counts
// every malloc, calloc and realloc, and the dictionary must show 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "allocation_counter.h"
#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLMultiKeyDictionary.h"

namespace {

constexpr int kEntries = 200;

struct Keys {
  std::string name, path, language;
};

std::vector<Keys> keyTexts() {
  std::vector<Keys> keys;
  const char* languages[] = {"English", "French", "German", "Dutch"};
  for (int i = 0; i < kEntries; i++) {
    std::string name = "Component" + std::to_string(i / 4);
    keys.push_back({name, "/srv/apps/Shop.vlapp/Resources/" + name + ".vl", languages[i % 4]});
  }
  return keys;
}

void reportAllocations(benchmark::State& state, uint64_t before) {
  uint64_t made = allocations.load(std::memory_order_relaxed) - before;
  state.counters["allocs_per_lookup"] = double(made) / double(state.iterations());
}

void BM_MultiKeyObjectForKeys(benchmark::State& state) {
  ks::AutoreleasePool pool;
  std::vector<Keys> texts = keyTexts();
  VLMultiKeyDictionary* dictionary = VLMultiKeyDictionary::class_()->alloc()->init();
  // The probes are other string objects than the stored keys, as a caller's
  // would be.
  std::vector<KSString*> probes;
  for (const Keys& k : texts) {
    KSString* name = KSString::class_()->stringWithCString(k.name.c_str());
    KSString* path = KSString::class_()->stringWithCString(k.path.c_str());
    KSString* language = KSString::class_()->stringWithCString(k.language.c_str());
    dictionary->setObject_forKeys(path, name, path, language);
    probes.push_back(KSString::class_()->stringWithCString(k.name.c_str()));
    probes.push_back(KSString::class_()->stringWithCString(k.path.c_str()));
    probes.push_back(KSString::class_()->stringWithCString(k.language.c_str()));
  }
  size_t i = 0;
  uint64_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    id found = dictionary->objectForKeys(probes[i], probes[i + 1], probes[i + 2]);
    benchmark::DoNotOptimize(found);
    i = (i + 3) % probes.size();
  }
  reportAllocations(state, before);
  if (!dictionary->objectForKeys(probes[0], probes[1], probes[2])) state.SkipWithError("an entry was not found");
  KSRelease(dictionary);
}
BENCHMARK(BM_MultiKeyObjectForKeys);

// The reference: the three texts joined with a separator into one key.
void BM_JoinedStringUnorderedMap(benchmark::State& state) {
  std::vector<Keys> texts = keyTexts();
  std::unordered_map<std::string, const std::string*> map;
  for (const Keys& k : texts) map.emplace(k.name + '\x1f' + k.path + '\x1f' + k.language, &k.path);
  size_t i = 0;
  uint64_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    const Keys& k = texts[i];
    auto found = map.find(k.name + '\x1f' + k.path + '\x1f' + k.language);
    benchmark::DoNotOptimize(found);
    i = (i + 1) % texts.size();
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_JoinedStringUnorderedMap);

}  // namespace

TARVO_RATIO("BM_MultiKeyObjectForKeys", "BM_JoinedStringUnorderedMap");
