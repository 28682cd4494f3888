// Warm look-ups of the resource manager: the path and the web-server URL of
// one of 100 framework resources under two languages, every answer already
// cached, against a std::unordered_map from std::string to std::string
// doing the same two look-ups in the same run. The manager's benchmark
// counts the stat calls its look-ups make (they must be 0 once warm).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLDeployedBundle.h"
#include "velora/server/VLResourceManager.h"

namespace {

std::atomic<uint64_t> statCalls{0};

}  // namespace

// Every stat of the program (the file manager's existence test among them)
// is counted on its way to the C library.
extern "C" int stat(const char* __restrict path, struct stat* __restrict info) noexcept {
  using Stat = int (*)(const char*, struct stat*);
  static Stat real = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "stat"));
  statCalls.fetch_add(1, std::memory_order_relaxed);
  return real(path, info);
}

namespace {

constexpr int kResources = 100;

std::string resourceName(int i) { return "image" + std::to_string(i) + ".gif"; }

// A framework wrapper with the resources, half of them English only.
std::string makeFramework() {
  char pattern[] = "/tmp/vlbenchresXXXXXX";
  std::string root = std::string(mkdtemp(pattern)) + "/Bench.framework";
  for (int i = 0; i < kResources; i++) {
    std::string dir = root + (i % 2 ? "/Resources/English.lproj" : "/WebServerResources");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + resourceName(i)) << "GIF89a";
  }
  return root;
}

void BM_ResourceManagerWarmPathAndURL(benchmark::State& state) {
  ks::AutoreleasePool pool;
  std::string root = makeFramework();
  VLResourceManager* manager = VLResourceManager::class_()->alloc()->init();
  KSString* framework = KSString::class_()->stringWithCString("Bench");
  manager->_frameworkProjectBundles->setObject_forKey(
      VLDeployedBundle::class_()->bundleWithPath(KSString::class_()->stringWithCString(root.c_str())), framework);
  KSArray* languages = KSArray::class_()->arrayWithObjects(KSString::class_()->stringWithCString("French"),
                                                           KSString::class_()->stringWithCString("English"));
  std::vector<KSString*> names;
  uint64_t cold = statCalls.load(std::memory_order_relaxed);
  for (int i = 0; i < kResources; i++) {
    names.push_back(KSString::class_()->stringWithCString(resourceName(i).c_str()));
    manager->pathForResourceNamed_inFramework_languages(names.back(), framework, languages);
    manager->urlForResourceNamed_inFramework_languages_request(names.back(), framework, languages, nil);
  }
  // The first look-ups test the disk, so a counter that sees none counts nothing.
  if (statCalls.load(std::memory_order_relaxed) == cold) state.SkipWithError("stat calls are not counted");
  size_t i = 0;
  uint64_t before = statCalls.load(std::memory_order_relaxed);
  for (auto _ : state) {
    ks::AutoreleasePool inner;
    benchmark::DoNotOptimize(manager->pathForResourceNamed_inFramework_languages(names[i], framework, languages));
    benchmark::DoNotOptimize(
        manager->urlForResourceNamed_inFramework_languages_request(names[i], framework, languages, nil));
    i = (i + 1) % names.size();
  }
  state.counters["stat_calls_per_lookup"] =
      double(statCalls.load(std::memory_order_relaxed) - before) / double(state.iterations());
  KSRelease(manager);
  std::filesystem::remove_all(std::filesystem::path(root).parent_path());
}
BENCHMARK(BM_ResourceManagerWarmPathAndURL);

// The reference: the same answers in two maps keyed by the name.
void BM_UnorderedMapPathAndURL(benchmark::State& state) {
  std::unordered_map<std::string, std::string> paths, urls;
  std::vector<std::string> names;
  for (int i = 0; i < kResources; i++) {
    names.push_back(resourceName(i));
    paths[names.back()] = "/tmp/Bench.framework/WebServerResources/" + names.back();
    urls[names.back()] = "/Velora/Frameworks/Bench.framework/WebServerResources/" + names.back();
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(paths.find(names[i]));
    benchmark::DoNotOptimize(urls.find(names[i]));
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_UnorderedMapPathAndURL);

}  // namespace

TARVO_RATIO("BM_ResourceManagerWarmPathAndURL", "BM_UnorderedMapPathAndURL");
