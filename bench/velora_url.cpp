// Parsing and composing a component-action URL with the dynamic URL format's
// C functions, against splitting the same text with std::string_view finds
// and copying the pieces into strings and back into one text, in the same
// run. Both print their heap allocations per call: this program counts every
// malloc, calloc and realloc, and the C functions must show 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "allocation_counter.h"
#include "bench_ratio.h"
#include "velora/server/VLURLParts.h"

namespace {

constexpr std::string_view kURL = "/cgi-bin/Velora.exe/Shop.vla/3/wo/Main.vl/5F2A9C03D1/12.0.1.3?lang=en&x=1";

void reportAllocations(benchmark::State& state, uint64_t before) {
  uint64_t made = allocations.load(std::memory_order_relaxed) - before;
  state.counters["allocs_per_call"] = double(made) / double(state.iterations());
}

void BM_URLParseCompose(benchmark::State& state) {
  char out[256];
  uint64_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    VLURLParts parts;
    VLParseSizedURL_40(&parts, kURL.data(), uint32_t(kURL.size()));
    if (VLSizeURL_40(&parts) < sizeof out) VLComposeURL_40(out, &parts);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_URLParseCompose);

// The reference: the same seven pieces found with string_view searches and
// copied out, then joined again.
void BM_URLSplitStringView(benchmark::State& state) {
  std::string composed;
  composed.reserve(256);
  uint64_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    std::string_view url = kURL;
    size_t marker = url.find("/Velora");
    size_t prefixEnd = url.find_first_of("/?", marker + 1);
    std::string prefix(url.substr(0, prefixEnd));
    size_t nameStart = prefixEnd + 1;
    size_t extension = url.find(".vla", nameStart);
    std::string name(url.substr(nameStart, extension - nameStart));
    size_t instanceStart = extension + 5;
    size_t instanceEnd = url.find('/', instanceStart);
    std::string instance(url.substr(instanceStart, instanceEnd - instanceStart));
    size_t keyEnd = url.find('/', instanceEnd + 1);
    std::string key(url.substr(instanceEnd + 1, keyEnd - instanceEnd - 1));
    size_t query = url.find('?', keyEnd);
    std::string path(url.substr(keyEnd + 1, query - keyEnd - 1));
    std::string queryString(url.substr(query + 1));
    composed.clear();
    composed.append(prefix).append("/").append(name).append(".vla/").append(instance).append("/").append(key);
    composed.append("/").append(path).append("?").append(queryString);
    benchmark::DoNotOptimize(composed.data());
    benchmark::ClobberMemory();
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_URLSplitStringView);

}  // namespace

TARVO_RATIO("BM_URLParseCompose", "BM_URLSplitStringView");
