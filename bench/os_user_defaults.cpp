// What the user defaults cost: objectForKey: of a key the merged
// dictionary holds and of one no domain holds (which also asks the live
// registration domain) against std::unordered_map<std::string, ...>::find;
// and 200 registerDefaults: calls of 10 keys each against inserting the
// same 2000 pairs into a std::map. The registry lives in a scratch
// directory for the run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

constexpr int kKeys = 100;

std::string keyName(int i) { return "BenchKey" + std::to_string(i); }
KSString* keyString(const std::string& name) { return KSString::class_()->stringWithUTF8String(name.c_str()); }

struct ScratchRegistry {
  std::string path;
  ScratchRegistry() {
    char pattern[] = "/tmp/bench_defaults_XXXXXX";
    path = mkdtemp(pattern);
    setenv("TARVO_REGISTRY_DIR", path.c_str(), 1);
  }
  ~ScratchRegistry() { std::filesystem::remove_all(path); }
};

ScratchRegistry& registry() {
  static ScratchRegistry scratch;
  return scratch;
}

// An instance searching one volatile domain of kKeys keys, then registration.
KSUserDefaults* benchDefaults() {
  registry();
  KSUserDefaults* defaults = KSUserDefaults::class_()->alloc()->init();
  KSMutableDictionary* domain = KSMutableDictionary::class_()->dictionary();
  for (int i = 0; i < kKeys; i++) domain->setObject_forKey(ks::str<"value">(), keyString(keyName(i)));
  defaults->setVolatileDomain_forName(domain, ks::str<"Bench">());
  defaults->setSearchList(KSArray::class_()->arrayWithObjects(ks::str<"Bench">(), KSRegistrationDomain));
  return defaults;
}

void lookUp(benchmark::State& state, const std::string& name) {
  ks::AutoreleasePool outer;
  KSUserDefaults* defaults = benchDefaults();
  KSString* key = keyString(name);
  // The answers are autoreleased: the pool is emptied every 256 lookups,
  // as a program's event loop would.
  uint32_t n = 0;
  auto level = KSPushAutoreleasePool(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(defaults->objectForKey(key));
    if (++n % 256 == 0) {
      KSPopAutoreleasePool(level);
      level = KSPushAutoreleasePool(0);
    }
  }
  KSPopAutoreleasePool(level);
  defaults->release();
}

void findInMap(benchmark::State& state, const std::string& name) {
  std::unordered_map<std::string, std::string> map;
  for (int i = 0; i < kKeys; i++) map.emplace(keyName(i), "value");
  std::string key = name;
  for (auto _ : state) {
    auto found = map.find(key);
    benchmark::DoNotOptimize(found == map.end() ? nullptr : &found->second);
  }
}

}  // namespace

static void BM_DefaultsPresentKey(benchmark::State& state) { lookUp(state, keyName(kKeys / 2)); }
static void BM_MapPresentKey(benchmark::State& state) { findInMap(state, keyName(kKeys / 2)); }
static void BM_DefaultsAbsentKey(benchmark::State& state) { lookUp(state, "NoSuchKey"); }
static void BM_MapAbsentKey(benchmark::State& state) { findInMap(state, "NoSuchKey"); }
BENCHMARK(BM_DefaultsPresentKey);
BENCHMARK(BM_MapPresentKey);
BENCHMARK(BM_DefaultsAbsentKey);
BENCHMARK(BM_MapAbsentKey);
TARVO_RATIO("BM_DefaultsPresentKey", "BM_MapPresentKey");
TARVO_RATIO("BM_DefaultsAbsentKey", "BM_MapAbsentKey");

static void BM_DefaultsRegister200x10(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSUserDefaults* defaults = benchDefaults();
  std::vector<KSDictionary*> batches;
  for (int b = 0; b < 200; b++) {
    KSMutableDictionary* batch = KSMutableDictionary::class_()->dictionary();
    for (int k = 0; k < 10; k++)
      batch->setObject_forKey(ks::str<"value">(), keyString("Reg" + std::to_string(b) + "_" + std::to_string(k)));
    batches.push_back(batch);
  }
  for (auto _ : state) {
    state.PauseTiming();
    defaults->removeVolatileDomainForName(KSRegistrationDomain);
    state.ResumeTiming();
    ks::AutoreleasePool pool;
    for (KSDictionary* batch : batches) defaults->registerDefaults(batch);
  }
  defaults->release();
}

static void BM_MapInsert200x10(benchmark::State& state) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int b = 0; b < 200; b++)
    for (int k = 0; k < 10; k++) pairs.emplace_back("Reg" + std::to_string(b) + "_" + std::to_string(k), "value");
  for (auto _ : state) {
    std::map<std::string, std::string> map;
    for (const auto& pair : pairs) map.insert_or_assign(pair.first, pair.second);
    benchmark::DoNotOptimize(map.size());
  }
}
BENCHMARK(BM_DefaultsRegister200x10);
BENCHMARK(BM_MapInsert200x10);
TARVO_RATIO("BM_DefaultsRegister200x10", "BM_MapInsert200x10");
