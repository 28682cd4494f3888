// Appending 1e6 characters one at a time to a mutable string, against
// std::u16string::push_back doing the same in the same run. Each append is
// a message send that edits the gap buffer at its end; the buffer grows by
// half again when full, as the standard string's does by doubling.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "keelson/text/KSMutableString.h"

namespace {

constexpr uint32_t kCharacters = 1000000;

KSMutableString* newMutableString() {
  return KSMutableString::class_()->alloc()->init();
}

void BM_MutableStringAppendCharacter(benchmark::State& state) {
  for (auto _ : state) {
    KSMutableString* s = newMutableString();
    for (uint32_t i = 0; i < kCharacters; i++) {
      unichar c = static_cast<unichar>(0x3B1 + i % 24);
      s->replaceCharactersInRange_withCharacters_length(KSMakeRange(i, 0), &c, 1);
    }
    benchmark::DoNotOptimize(s->characterAtIndex(kCharacters - 1));
    s->release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_MutableStringAppendCharacter)->Unit(benchmark::kMillisecond);

// The same text as 8-bit bytes, which keep the contents 8-bit.
void BM_MutableStringAppendByte(benchmark::State& state) {
  for (auto _ : state) {
    KSMutableString* s = newMutableString();
    for (uint32_t i = 0; i < kCharacters; i++) {
      char c = static_cast<char>('a' + i % 26);
      s->replaceCharactersInRange_withCString_length(KSMakeRange(i, 0), &c, 1);
    }
    benchmark::DoNotOptimize(s->characterAtIndex(kCharacters - 1));
    s->release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_MutableStringAppendByte)->Unit(benchmark::kMillisecond);

void BM_U16StringPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string s;
    for (uint32_t i = 0; i < kCharacters; i++) s.push_back(static_cast<char16_t>(0x3B1 + i % 24));
    benchmark::DoNotOptimize(s.data());
    benchmark::DoNotOptimize(s[kCharacters - 1]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_U16StringPushBack)->Unit(benchmark::kMillisecond);

}  // namespace

TARVO_RATIO("BM_MutableStringAppendCharacter", "BM_U16StringPushBack");
TARVO_RATIO("BM_MutableStringAppendByte", "BM_U16StringPushBack");
