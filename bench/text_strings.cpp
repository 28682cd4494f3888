// Hashing and comparing 1 KB strings, 8-bit and 16-bit, each against the
// standard library doing the same job on the same text in the same run:
// std::hash<std::string> for hashing, std::string::compare for ordering.
// The string hash reads at most 16 characters by design, so its ratio
// shows that saving; comparison walks every character of both strings.
// The 16-bit comparison reads twice the bytes of the 8-bit reference, so it
// is also measured against std::u16string::compare of the same 16-bit
// text (the standard library's comparison of that text, which goes
// character by character), and against std::string::compare of the same
// 2 KB as bytes (the same reading, though not an order of characters).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleString.h"

namespace {

constexpr uint32_t kLength = 1024;

// Two texts of kLength characters that differ only in the last one.
struct Texts {
  std::string a, b;
  std::u16string wideA, wideB;
  std::string wideBytesA, wideBytesB;
  KSString *narrowA, *narrowB, *unicodeA, *unicodeB;

  Texts() {
    for (uint32_t i = 0; i < kLength; i++) a += static_cast<char>('a' + i % 26);
    b = a;
    b.back() = '!';
    wideA.assign(a.begin(), a.end());
    wideB.assign(b.begin(), b.end());
    wideBytesA.assign(reinterpret_cast<const char*>(wideA.data()), 2 * kLength);
    wideBytesB.assign(reinterpret_cast<const char*>(wideB.data()), 2 * kLength);
    narrowA = _KSNewInlineCString(a.data(), kLength, nullptr);
    narrowB = _KSNewInlineCString(b.data(), kLength, nullptr);
    unicodeA = _KSNewInlineUnicodeString(reinterpret_cast<const unichar*>(wideA.data()), kLength, nullptr);
    unicodeB = _KSNewInlineUnicodeString(reinterpret_cast<const unichar*>(wideB.data()), kLength, nullptr);
  }
};

Texts& texts() {
  static Texts t;
  return t;
}

void BM_StringHash8Bit(benchmark::State& state) {
  KSString* s = texts().narrowA;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(s->hash());
  }
}

void BM_StringHash16Bit(benchmark::State& state) {
  KSString* s = texts().unicodeA;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(s->hash());
  }
}

void BM_StdHashString(benchmark::State& state) {
  const std::string& s = texts().a;
  std::hash<std::string> hasher;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(hasher(s));
  }
}

void BM_StringCompare8Bit(benchmark::State& state) {
  KSString *a = texts().narrowA, *b = texts().narrowB;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a->compare(b));
  }
}

void BM_StringCompare16Bit(benchmark::State& state) {
  KSString *a = texts().unicodeA, *b = texts().unicodeB;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a->compare(b));
  }
}

// An 8-bit receiver and a 16-bit argument: the receiver's bytes are
// widened against the argument's characters where they lie.
void BM_StringCompareMixed(benchmark::State& state) {
  KSString *a = texts().narrowA, *b = texts().unicodeB;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a->compare(b));
  }
}

void BM_StdStringCompare(benchmark::State& state) {
  const std::string &a = texts().a, &b = texts().b;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(a.compare(b));
  }
}

void BM_StdU16StringCompare(benchmark::State& state) {
  const std::u16string &a = texts().wideA, &b = texts().wideB;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(a.compare(b));
  }
}

void BM_StdStringCompareSameBytes(benchmark::State& state) {
  const std::string &a = texts().wideBytesA, &b = texts().wideBytesB;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(a.compare(b));
  }
}

}  // namespace

BENCHMARK(BM_StringHash8Bit);
BENCHMARK(BM_StringHash16Bit);
BENCHMARK(BM_StdHashString);
BENCHMARK(BM_StringCompare8Bit);
BENCHMARK(BM_StringCompare16Bit);
BENCHMARK(BM_StringCompareMixed);
BENCHMARK(BM_StdStringCompare);
BENCHMARK(BM_StdU16StringCompare);
BENCHMARK(BM_StdStringCompareSameBytes);

TARVO_RATIO("BM_StringHash8Bit", "BM_StdHashString");
TARVO_RATIO("BM_StringHash16Bit", "BM_StdHashString");
TARVO_RATIO("BM_StringCompare8Bit", "BM_StdStringCompare");
TARVO_RATIO("BM_StringCompare16Bit", "BM_StdStringCompare");
TARVO_RATIO("BM_StringCompare16Bit", "BM_StdU16StringCompare");
TARVO_RATIO("BM_StringCompare16Bit", "BM_StdStringCompareSameBytes");
TARVO_RATIO("BM_StringCompareMixed", "BM_StdStringCompare");
