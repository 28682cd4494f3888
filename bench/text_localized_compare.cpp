// localizedCompare: over 100 000 pairs of short Latin words with accents
// and case, against the root collator of ICU comparing the same UTF-16 text
// (ucol_strcoll) in the same run. compare: of the same pairs is printed for
// scale. Half the pairs are a word and a near copy of it (one letter's
// accent or case changed, or one letter replaced), so that most comparisons
// read past the first letter as a sorted list's neighbours do.
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"

namespace {

constexpr int kPairs = 100000;

const std::u16string kLetters = u"abcdefghijklmnopqrstuvwxyz";
// Each accented letter beside its plain one.
const std::u16string kAccented = u"\u00E9e\u00E8e\u00EAe\u00E0a\u00E2a\u00E4a\u00E7c\u00F6o\u00FCu\u00F1n\u00EEi";

char16_t withAccent(char16_t c, std::mt19937& random) {
  std::vector<char16_t> choices;
  for (size_t i = 0; i < kAccented.size(); i += 2)
    if (kAccented[i + 1] == c) choices.push_back(kAccented[i]);
  return choices.empty() ? c : choices[random() % choices.size()];
}

char16_t upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

std::u16string word(std::mt19937& random) {
  std::u16string w;
  for (int n = 3 + random() % 7; n > 0; n--) {
    char16_t c = kLetters[random() % kLetters.size()];
    if (random() % 4 == 0) c = withAccent(c, random);
    if (random() % 5 == 0) c = upper(c);
    w += c;
  }
  return w;
}

std::u16string nearCopy(std::u16string w, std::mt19937& random) {
  size_t at = random() % w.size();
  switch (random() % 3) {
    case 0: w[at] = withAccent(w[at] >= u'A' && w[at] <= u'Z' ? w[at] + 0x20 : w[at], random); break;
    case 1: w[at] = upper(w[at]); break;
    default: w[at] = kLetters[random() % kLetters.size()]; break;
  }
  return w;
}

struct Pairs {
  std::vector<std::u16string> a, b;
  std::vector<KSString*> stringsA, stringsB;
  UCollator* collator = nullptr;

  Pairs() {
    std::mt19937 random(2026);
    for (int i = 0; i < kPairs; i++) {
      a.push_back(word(random));
      b.push_back(i % 2 ? nearCopy(a.back(), random) : word(random));
    }
    for (int i = 0; i < kPairs; i++) {
      stringsA.push_back(KSString::class_()->alloc()->initWithCharacters_length(
          reinterpret_cast<const unichar*>(a[i].data()), static_cast<uint32_t>(a[i].size())));
      stringsB.push_back(KSString::class_()->alloc()->initWithCharacters_length(
          reinterpret_cast<const unichar*>(b[i].data()), static_cast<uint32_t>(b[i].size())));
    }
    UErrorCode status = U_ZERO_ERROR;
    collator = ucol_open("", &status);
    if (U_FAILURE(status)) {
      std::fprintf(stderr, "no root collator: %s\n", u_errorName(status));
      std::exit(1);
    }
  }
};

Pairs& pairs() {
  static Pairs p;
  return p;
}

// Runs compare over every pair in each iteration.
template <class Compare>
void overPairs(benchmark::State& state, Compare compare) {
  Pairs& p = pairs();
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < kPairs; i++) sum += compare(p, i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_LocalizedCompare(benchmark::State& state) {
  ks::AutoreleasePool pool;
  overPairs(state, [](Pairs& p, int i) { return p.stringsA[i]->localizedCompare(p.stringsB[i]); });
}

void BM_IcuRootCollatorStrcoll(benchmark::State& state) {
  overPairs(state, [](Pairs& p, int i) {
    return static_cast<int>(ucol_strcoll(p.collator, p.a[i].data(), static_cast<int32_t>(p.a[i].size()),
                                         p.b[i].data(), static_cast<int32_t>(p.b[i].size())));
  });
}

void BM_LiteralCompare(benchmark::State& state) {
  overPairs(state, [](Pairs& p, int i) { return p.stringsA[i]->compare(p.stringsB[i]); });
}

}  // namespace

BENCHMARK(BM_LocalizedCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuRootCollatorStrcoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralCompare)->Unit(benchmark::kMillisecond);

TARVO_RATIO("BM_LocalizedCompare", "BM_IcuRootCollatorStrcoll");
TARVO_RATIO("BM_LiteralCompare", "BM_IcuRootCollatorStrcoll");
