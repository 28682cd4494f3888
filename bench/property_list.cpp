// Reading a 1 MB text property list against std::count_if classifying the
// same bytes as the tokenizer's first step does (word character or not).
// The classification is a lower bound: the reader must at least look at
// every byte once; the ratio shows what tokens, strings and collections
// cost on top of that.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/text/KSString.h"

namespace {

// About 1 MB: a dictionary of records, each a dictionary of words, quoted
// strings, data and a short array, as configuration and model files are.
const std::string& plistText() {
  static const std::string text = [] {
    std::string t = "{\n";
    for (int i = 0; t.size() < (1u << 20); i++) {
      std::string n = std::to_string(i);
      t += "    record" + n + " = {name = \"Record number " + n + "\"; kind = item; size = " + n +
           "; tags = (alpha, beta, \"gamma delta\"); digest = <0123abcd 89ef>; path = /var/lib/item" + n + "; }; \n";
    }
    return t + "}\n";
  }();
  return text;
}

void BM_ReadPropertyList1MB(benchmark::State& state) {
  KSString* text = KSString::class_()->alloc()->initWithCString_length(plistText().data(),
                                                                          static_cast<uint32_t>(plistText().size()));
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    id value = text->propertyList();
    benchmark::DoNotOptimize(value);
  }
  text->release();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plistText().size()));
}

void BM_CountIfClassify1MB(benchmark::State& state) {
  const std::string& text = plistText();
  for (auto _ : state) {
    auto n = std::count_if(text.begin(), text.end(), [](char c) {
      unsigned char u = static_cast<unsigned char>(c);
      return std::isalnum(u) || u == '_' || u == '$' || u == '/' || u == ':' || u == '.';
    });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_ReadPropertyList1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountIfClassify1MB)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_ReadPropertyList1MB", "BM_CountIfClassify1MB");
