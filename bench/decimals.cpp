// What decimal arithmetic costs: KSDecimalAdd, KSDecimalMultiply and
// KSDecimalDivide next to the compiler's unsigned 128-bit add, multiply and
// divide of the same mantissas (chosen so that every result fits 128 bits),
// and KSScanner's scanDecimal: next to strtod over the same texts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSDecimal.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSScanner.h"

namespace {

using u128 = unsigned __int128;
constexpr int kBatch = 1000;

KSDecimal decimalOf(u128 mantissa) {
  KSDecimal d{};
  for (; mantissa; mantissa >>= 16) d._mantissa[d._length++] = uint16_t(mantissa);
  return d;
}

// Operand pairs for one operation: left and right, as integers and records.
struct Operands {
  std::vector<u128> left, right;
  std::vector<KSDecimal> leftDecimal, rightDecimal;
  Operands(int leftBits, int rightBits) {
    std::mt19937_64 random(leftBits * 131 + rightBits);
    auto draw = [&](int bits) {
      u128 v = u128(random()) << 64 | random();
      v = bits == 128 ? v : v & ((u128(1) << bits) - 1);
      return v ? v : 1;
    };
    for (int i = 0; i < kBatch; i++) {
      left.push_back(draw(leftBits));
      right.push_back(draw(rightBits));
      leftDecimal.push_back(decimalOf(left.back()));
      rightDecimal.push_back(decimalOf(right.back()));
    }
  }
};

const Operands& sums() {
  static const Operands o(127, 127);
  return o;
}
const Operands& products() {
  static const Operands o(64, 64);
  return o;
}
const Operands& quotients() {
  static const Operands o(128, 64);
  return o;
}

template <class Op>
void integers(benchmark::State& state, const Operands& o, Op op) {
  for (auto _ : state) {
    u128 sum = 0;
    for (int i = 0; i < kBatch; i++) {
      u128 a = o.left[i], b = o.right[i];
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
      sum += op(a, b);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void decimals(benchmark::State& state, const Operands& o,
              KSCalculationError (*op)(KSDecimal*, const KSDecimal*, const KSDecimal*, KSRoundingMode)) {
  KSDecimal result{};
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) op(&result, &o.leftDecimal[i], &o.rightDecimal[i], KSRoundPlain);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Int128Add(benchmark::State& s) { integers(s, sums(), [](u128 a, u128 b) { return a + b; }); }
void BM_Int128Multiply(benchmark::State& s) { integers(s, products(), [](u128 a, u128 b) { return a * b; }); }
void BM_Int128Divide(benchmark::State& s) { integers(s, quotients(), [](u128 a, u128 b) { return a / b; }); }
void BM_DecimalAdd(benchmark::State& s) { decimals(s, sums(), KSDecimalAdd); }
void BM_DecimalMultiply(benchmark::State& s) { decimals(s, products(), KSDecimalMultiply); }
void BM_DecimalDivide(benchmark::State& s) { decimals(s, quotients(), KSDecimalDivide); }
BENCHMARK(BM_Int128Add);
BENCHMARK(BM_DecimalAdd);
BENCHMARK(BM_Int128Multiply);
BENCHMARK(BM_DecimalMultiply);
BENCHMARK(BM_Int128Divide);
BENCHMARK(BM_DecimalDivide);
TARVO_RATIO("BM_DecimalAdd", "BM_Int128Add");
TARVO_RATIO("BM_DecimalMultiply", "BM_Int128Multiply");
TARVO_RATIO("BM_DecimalDivide", "BM_Int128Divide");

// kBatch amounts such as 48213.07, separated by blanks.
const std::string& amounts() {
  static const std::string text = [] {
    std::mt19937 random(7);
    std::string t;
    for (int i = 0; i < kBatch; i++)
      t += std::to_string(random() % 1000000) + "." + std::to_string(10 + random() % 90) + " ";
    return t;
  }();
  return text;
}

void BM_Strtod(benchmark::State& state) {
  const char* text = amounts().c_str();
  for (auto _ : state) {
    double sum = 0;
    const char* at = text;
    for (int i = 0; i < kBatch; i++) {
      char* end = nullptr;
      sum += strtod(at, &end);
      at = end;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Strtod);

void BM_ScanDecimal(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSScanner* scanner =
      KSScanner::class_()->scannerWithString(KSString::class_()->stringWithCString(amounts().c_str()));
  scanner->setCharactersToBeSkipped(KSCharacterSet::class_()->whitespaceCharacterSet());
  for (auto _ : state) {
    scanner->setScanLocation(0);
    KSDecimal d{};
    for (int i = 0; i < kBatch; i++) scanner->scanDecimal(&d);
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ScanDecimal);
TARVO_RATIO("BM_ScanDecimal", "BM_Strtod");

}  // namespace
