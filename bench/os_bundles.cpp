// Bundles against plain code in the same run: pathForResource:ofType: with
// three user languages, a hit in the last language directory (four probes
// and the two style variants) and a miss (four probes), against a C++ loop
// making the same stat calls over std::string paths; and the scan that maps
// every class to its library's framework against a bare loop asking dladdr
// for each class.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/obrt.h"
#include "runtime/obrt_hash.h"

namespace {

const char* const kLanguages[] = {"French", "English", "German"};

// Bench.framework/Resources with three language directories; Panel.nib
// only in the last.
const std::string& resources() {
  static const std::string made = [] {
    char pattern[] = "/tmp/ks_bench_bundle_XXXXXX";
    std::string root = mkdtemp(pattern);
    std::string r = root + "/Bench.framework/Resources";
    for (const char* language : kLanguages) std::filesystem::create_directories(r + "/" + language + ".lproj");
    std::ofstream(r + "/German.lproj/Panel.nib") << "x";
    return r;
  }();
  return made;
}

KSBundle* benchBundle() {
  static KSBundle* bundle = [] {
    KSMutableArray* languages = KSMutableArray::class_()->alloc()->initWithCapacity(3);
    for (const char* language : kLanguages) languages->addObject(KSString::class_()->stringWithUTF8String(language));
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    KSMutableDictionary* domain = defaults->volatileDomainForName(KSArgumentDomain)->mutableCopy();
    domain->setObject_forKey(languages, ks::str<"KSLanguages">());
    defaults->setVolatileDomain_forName(domain, KSArgumentDomain);
    std::string framework = resources().substr(0, resources().size() - sizeof "/Resources" + 1);
    return KSBundle::class_()->bundleWithPath(KSString::class_()->stringWithUTF8String(framework.c_str()))->retain();
  }();
  return bundle;
}

void resourceLookup(benchmark::State& state, const char* name, bool found) {
  ks::AutoreleasePool outer;
  KSBundle* bundle = benchBundle();
  KSString* resource = KSString::class_()->stringWithUTF8String(name);
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    KSString* path = bundle->pathForResource_ofType(resource, ks::str<"nib">());
    if ((path != nullptr) != found) state.SkipWithError("unexpected answer");
    benchmark::DoNotOptimize(path);
  }
}

void BM_BundleResourceHit(benchmark::State& state) { resourceLookup(state, "Panel", true); }
BENCHMARK(BM_BundleResourceHit);
void BM_BundleResourceMiss(benchmark::State& state) { resourceLookup(state, "Missing", false); }
BENCHMARK(BM_BundleResourceMiss);

bool readable(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & 0444) != 0;
}

// The same probes, in the same order, over std::string paths.
void statLookup(benchmark::State& state, const std::string& name, bool found) {
  const std::string& r = resources();
  for (auto _ : state) {
    std::string answer;
    std::string directory = r;
    auto probe = [&](const std::string& dir) {
      std::string plain = dir + "/" + name + ".nib";
      if (!readable(plain)) return false;
      std::string windows = dir + "/" + name + "-windows.nib", linux = dir + "/" + name + "-linux.nib";
      answer = readable(windows) ? windows : readable(linux) ? linux : plain;
      return true;
    };
    if (!probe(r))
      for (const char* language : kLanguages)
        if (probe(r + "/" + language + ".lproj")) break;
    if (answer.empty() == found) state.SkipWithError("unexpected answer");
    benchmark::DoNotOptimize(answer);
  }
}

void BM_StatResourceHit(benchmark::State& state) { statLookup(state, "Panel", true); }
BENCHMARK(BM_StatResourceHit);
void BM_StatResourceMiss(benchmark::State& state) { statLookup(state, "Missing", false); }
BENCHMARK(BM_StatResourceMiss);

void BM_StaticFrameworkScan(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSBundle::class_()->allFrameworks();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(_KSInitializeStaticFrameworks()->count());
  }
}
BENCHMARK(BM_StaticFrameworkScan);

void BM_DladdrEveryClass(benchmark::State& state) {
  for (auto _ : state) {
    KXHashTable* table = obrt_getClasses();
    KXHashState walk = KXInitHashState(table);
    void* entry;
    size_t named = 0;
    while (KXNextHashState(table, &walk, &entry)) {
      Dl_info info;
      named += dladdr(entry, &info) && info.dli_fname;
    }
    benchmark::DoNotOptimize(named);
  }
}
BENCHMARK(BM_DladdrEveryClass);

TARVO_RATIO("BM_BundleResourceHit", "BM_StatResourceHit");
TARVO_RATIO("BM_BundleResourceMiss", "BM_StatResourceMiss");
TARVO_RATIO("BM_StaticFrameworkScan", "BM_DladdrEveryClass");

}  // namespace
