// Character-set membership and union against std::bitset<65536> in the same
// run: characterIsMember: over 1 MB of text (512K characters) for a standard
// set on Latin text and on text beyond U+00FF (its loaded bitmap; run with
// TARVO_ROOT at the build tree), for the white-space set beyond U+00FF (kept
// in the compact form) and for a concrete set, each against bitset::test
// over the same text; formUnionWithCharacterSet: of two concrete sets
// against bitset |=.
#include <benchmark/benchmark.h>

#include <bitset>
#include <vector>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSCharacterSet.h"

namespace {

constexpr uint32_t kCharacters = 512 * 1024;

std::vector<unichar> textFrom(unichar first, unichar span) {
  std::vector<unichar> text(kCharacters);
  for (uint32_t i = 0; i < kCharacters; i++) text[i] = unichar(first + (i * 7919u) % span);
  return text;
}

const std::vector<unichar>& latinText() {
  static auto text = textFrom(0x20, 0xE0);
  return text;
}
const std::vector<unichar>& wideText() {
  static auto text = textFrom(0x0400, 0x5000);
  return text;
}

std::bitset<65536> bitsOf(KSCharacterSet* set) {
  std::bitset<65536> bits;
  for (uint32_t c = 0; c < 65536; c++) bits[c] = set->characterIsMember(unichar(c));
  return bits;
}

void countMembers(benchmark::State& state, KSCharacterSet* set, const std::vector<unichar>& text) {
  for (auto _ : state) {
    uint32_t n = 0;
    for (unichar c : text) n += set->characterIsMember(c);
    benchmark::DoNotOptimize(n);
  }
}

void countBits(benchmark::State& state, const std::bitset<65536>& bits, const std::vector<unichar>& text) {
  for (auto _ : state) {
    uint32_t n = 0;
    for (unichar c : text) n += bits.test(c);
    benchmark::DoNotOptimize(n);
  }
}

KSCharacterSet* letters() { return KSCharacterSet::class_()->letterCharacterSet(); }
KSCharacterSet* whitespace() { return KSCharacterSet::class_()->whitespaceCharacterSet(); }
KSMutableCharacterSet* concrete() {
  static KSMutableCharacterSet* set = [] {
    ks::AutoreleasePool pool;
    KSMutableCharacterSet* s = KSRetain(KSMutableCharacterSet::class_()->characterSetWithRange(KSRange{0x41, 26}));
    s->addCharactersInRange(KSRange{0x4E00, 0x1000});
    return s;
  }();
  return set;
}

void BM_StandardSetLatin(benchmark::State& state) { countMembers(state, letters(), latinText()); }
void BM_BitsetLatin(benchmark::State& state) { countBits(state, bitsOf(letters()), latinText()); }
void BM_StandardSetWide(benchmark::State& state) { countMembers(state, letters(), wideText()); }
void BM_BitsetWide(benchmark::State& state) { countBits(state, bitsOf(letters()), wideText()); }
void BM_CompactSetWide(benchmark::State& state) { countMembers(state, whitespace(), wideText()); }
void BM_BitsetCompact(benchmark::State& state) { countBits(state, bitsOf(whitespace()), wideText()); }
void BM_ConcreteSet(benchmark::State& state) { countMembers(state, concrete(), wideText()); }
void BM_BitsetConcrete(benchmark::State& state) { countBits(state, bitsOf(concrete()), wideText()); }

void BM_FormUnion(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSMutableCharacterSet* target = concrete()->mutableCopy();
  KSMutableCharacterSet* other = KSMutableCharacterSet::class_()->characterSetWithRange(KSRange{0x3000, 0x200});
  for (auto _ : state) target->formUnionWithCharacterSet(other);
  KSRelease(target);
}
void BM_BitsetUnion(benchmark::State& state) {
  std::bitset<65536> target = bitsOf(concrete());
  std::bitset<65536> other;
  for (uint32_t c = 0x3000; c < 0x3200; c++) other[c] = true;
  for (auto _ : state) {
    target |= other;
    benchmark::DoNotOptimize(target);
  }
}

BENCHMARK(BM_StandardSetLatin);
BENCHMARK(BM_BitsetLatin);
BENCHMARK(BM_StandardSetWide);
BENCHMARK(BM_BitsetWide);
BENCHMARK(BM_CompactSetWide);
BENCHMARK(BM_BitsetCompact);
BENCHMARK(BM_ConcreteSet);
BENCHMARK(BM_BitsetConcrete);
BENCHMARK(BM_FormUnion);
BENCHMARK(BM_BitsetUnion);
TARVO_RATIO("BM_StandardSetLatin", "BM_BitsetLatin");
TARVO_RATIO("BM_StandardSetWide", "BM_BitsetWide");
TARVO_RATIO("BM_CompactSetWide", "BM_BitsetCompact");
TARVO_RATIO("BM_ConcreteSet", "BM_BitsetConcrete");
TARVO_RATIO("BM_FormUnion", "BM_BitsetUnion");

}  // namespace
