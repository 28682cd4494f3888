// Path work against the standard library in the same run: standardising a
// path of eight components with "." and ".." against
// std::filesystem::path::lexically_normal of the same text, and removing a
// tree of 200 files through the file manager against
// std::filesystem::remove_all of an identical tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"

namespace {

const char kPath[] = "/usr/local/./share//doc/../lib/keelson/./resources/../Frameworks/Keelson.framework/";

void BM_StandardizePath(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSString* path = ks::files::stringWithFileSystemForm(kPath, sizeof kPath - 1);
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    KSString* standard = path->stringByStandardizingPath();
    benchmark::DoNotOptimize(standard->length());
  }
}
BENCHMARK(BM_StandardizePath);

void BM_LexicallyNormal(benchmark::State& state) {
  std::filesystem::path path(kPath);
  for (auto _ : state) {
    std::filesystem::path normal = path.lexically_normal();
    benchmark::DoNotOptimize(normal.native().size());
  }
}
BENCHMARK(BM_LexicallyNormal);

// A tree of 10 directories of 20 small files each under a fresh scratch directory.
std::string makeTree() {
  char pattern[] = "/tmp/ks_bench_tree_XXXXXX";
  std::string root = mkdtemp(pattern);
  for (int d = 0; d < 10; d++) {
    std::string directory = root + "/d" + std::to_string(d);
    std::filesystem::create_directory(directory);
    for (int f = 0; f < 20; f++) std::ofstream(directory + "/f" + std::to_string(f)) << "x";
  }
  return root;
}

void BM_RemoveTree(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSFileManager* manager = KSFileManager::class_()->defaultManager();
  for (auto _ : state) {
    state.PauseTiming();
    std::string root = makeTree();
    KSString* path = ks::files::stringWithFileSystemForm(root);
    state.ResumeTiming();
    ks::AutoreleasePool pool;
    if (!manager->removeFileAtPath_handler(path, nil)) state.SkipWithError("the tree was not removed");
  }
}
BENCHMARK(BM_RemoveTree)->Iterations(200);

void BM_RemoveAllTree(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string root = makeTree();
    state.ResumeTiming();
    benchmark::DoNotOptimize(std::filesystem::remove_all(root));
  }
}
BENCHMARK(BM_RemoveAllTree)->Iterations(200);

TARVO_RATIO("BM_StandardizePath", "BM_LexicallyNormal");
TARVO_RATIO("BM_RemoveTree/iterations:200", "BM_RemoveAllTree/iterations:200");

}  // namespace
