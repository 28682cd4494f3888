// String arrays against plain standard-library loops over the same bytes, in
// the same run: matching a pattern inside 100,000 words (answered as a bit
// vector) against a Horspool searcher run word by word, and collecting the
// distinct words of 1 MB of ASCII text against string views gathered into an
// unordered set.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSStringArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t kWords = 100000;
constexpr size_t kTextBytes = 1 << 20;

// Words of 3 to 12 letters from a fixed generator, each followed by a 0 byte.
const std::string& wordBuffer() {
  static const std::string bytes = [] {
    std::string all;
    uint32_t state = 12345;
    for (uint32_t i = 0; i < kWords; i++) {
      state = state * 1103515245u + 12345u;
      uint32_t length = 3 + (state >> 16) % 10;
      for (uint32_t k = 0; k < length; k++) {
        state = state * 1103515245u + 12345u;
        all.push_back(char('a' + (state >> 16) % 26));
      }
      all.push_back('\0');
    }
    return all;
  }();
  return bytes;
}

const char kPattern[] = "ing";

void BM_StringArrayContains(benchmark::State& state) {
  ks::AutoreleasePool outer;
  const std::string& bytes = wordBuffer();
  KSStringArray* words = ks::stringarray::newWithBytes(bytes.data(), uint32_t(bytes.size()));
  KSString* pattern = KSString::class_()->stringWithUTF8String(kPattern);
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    KSData* vector = words->bitVectorMatchingString_option(pattern, ks::stringarray::contains);
    benchmark::DoNotOptimize(vector);
  }
  words->release();
}
BENCHMARK(BM_StringArrayContains);

void BM_HorspoolSearcherWords(benchmark::State& state) {
  const std::string& bytes = wordBuffer();
  std::vector<std::string_view> words;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\0', at);
    words.emplace_back(bytes.data() + at, end - at);
    at = end + 1;
  }
  std::string_view pattern(kPattern);
  for (auto _ : state) {
    std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    std::vector<uint8_t> bits((words.size() + 7) / 8);
    for (size_t i = 0; i < words.size(); i++)
      if (std::search(words[i].begin(), words[i].end(), searcher) != words[i].end()) bits[i / 8] |= uint8_t(1u << (i % 8));
    benchmark::DoNotOptimize(bits.data());
  }
}
BENCHMARK(BM_HorspoolSearcherWords);
TARVO_RATIO("BM_StringArrayContains", "BM_HorspoolSearcherWords");

// Words of a small vocabulary, some with digits after them, so that most are repeats.
const std::string& asciiText() {
  static const std::string bytes = [] {
    const char* vocabulary[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "and", "runs",
                                "far", "away", "from", "home", "while", "singing"};
    std::string all;
    uint32_t state = 777;
    while (all.size() < kTextBytes - 16) {
      state = state * 1103515245u + 12345u;
      all += vocabulary[(state >> 16) % 16];
      if ((state >> 8) % 7 == 0) all += std::to_string((state >> 4) % 1000);
      all += (state >> 20) % 9 == 0 ? ". " : " ";
    }
    all.append(kTextBytes - all.size(), ' ');
    return all;
  }();
  return bytes;
}

void BM_StringArrayWordsOfText(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSData* data = KSData::class_()->dataWithBytes_length(asciiText().data(), uint32_t(asciiText().size()));
  for (auto _ : state) {
    KSStringArray* words = KSStringArray::class_()->alloc()->initWithWordsOfData_convertCase_locale(data, 0, nil);
    benchmark::DoNotOptimize(words);
    words->release();
  }
}
BENCHMARK(BM_StringArrayWordsOfText);

bool wordStart(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool wordByte(char c) { return wordStart(c) || (c >= '0' && c <= '9'); }

void BM_UnorderedSetWordsOfText(benchmark::State& state) {
  const std::string& bytes = asciiText();
  for (auto _ : state) {
    std::unordered_set<std::string_view> words;
    for (size_t i = 0; i < bytes.size();) {
      if (!wordStart(bytes[i])) {
        i++;
        continue;
      }
      size_t start = i++;
      while (i < bytes.size() && wordByte(bytes[i]) && bytes[i] != '_') i++;
      words.emplace(bytes.data() + start, i - start);
    }
    benchmark::DoNotOptimize(words.size());
  }
}
BENCHMARK(BM_UnorderedSetWordsOfText);
TARVO_RATIO("BM_StringArrayWordsOfText", "BM_UnorderedSetWordsOfText");

}  // namespace
