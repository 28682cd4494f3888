// Appending 1e6 characters one at a time to a mutable string, against
// std::u16string::push_back doing the same in the same run. Each append is
// a message send that edits the gap buffer at its end; the buffer grows by
// half again when full, as the standard string's does by doubling. Then
// short strings appended to a string of about 100 characters (below).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSPlaceholderString.h"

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

// Appending short strings (2 to 10 characters) to a mutable string of about
// 100, as SQL lists are built, against std::string and std::u16string
// appends of the same text in the same run. Each iteration trims the string
// back to its first 100 characters and appends 32 pieces, so the buffer has
// grown once and the appends are the steady state. The pieces are 8-bit
// (constant and inline strings) or 16-bit (inline strings); the 8-bit ones
// also go into a string that a character beyond U+00FF has made 16-bit.
namespace {

constexpr uint32_t kBase = 100;
constexpr uint32_t kPieces = 32;

const char* const kPieceTexts[] = {"id", "NAME", ", ", "t0.PRICE", "?", "QUANTITY", "t0.ID = ", "'x'"};
constexpr uint32_t kPieceKinds = sizeof kPieceTexts / sizeof kPieceTexts[0];

std::string baseText() {
  std::string text;
  while (text.size() < kBase) text += "INSERT INTO ITEM (";
  text.resize(kBase);
  return text;
}

// The base text with a capital sigma in front, 16-bit.
KSString* sigmaBase() {
  std::string narrow = baseText();
  std::u16string text(narrow.begin(), narrow.end());
  text[0] = u'\u03A3';
  return _KSNewInlineUnicodeString(reinterpret_cast<const unichar*>(text.data()), kBase, nullptr);
}

std::vector<KSString*> narrowPieces() {
  std::vector<KSString*> pieces;
  for (const char* text : kPieceTexts)
    pieces.push_back(_KSNewInlineCString(text, static_cast<uint32_t>(strlen(text)), nullptr));
  pieces[2] = ks::str<", ">();
  return pieces;
}

std::vector<KSString*> widePieces() {
  std::vector<KSString*> pieces;
  for (const char* text : kPieceTexts) {
    std::u16string wide(text, text + strlen(text));
    pieces.push_back(_KSNewInlineUnicodeString(reinterpret_cast<const unichar*>(wide.data()),
                                               static_cast<uint32_t>(wide.size()), nullptr));
  }
  return pieces;
}

void appendPieces(benchmark::State& state, KSString* base, const std::vector<KSString*>& pieces) {
  KSMutableString* s = KSMutableString::class_()->alloc()->initWithString(base);
  for (auto _ : state) {
    uint32_t length = s->length();
    if (length > kBase) s->deleteCharactersInRange(KSMakeRange(kBase, length - kBase));
    for (uint32_t i = 0; i < kPieces; i++) s->appendString(pieces[i % kPieceKinds]);
    benchmark::DoNotOptimize(s->length());
  }
  s->release();
  state.SetItemsProcessed(int64_t(state.iterations()) * kPieces);
}

void BM_MutableStringAppendShortString(benchmark::State& state) {
  std::string text = baseText();
  KSString* base = _KSNewInlineCString(text.data(), kBase, nullptr);
  appendPieces(state, base, narrowPieces());
}
BENCHMARK(BM_MutableStringAppendShortString);

void BM_MutableStringAppendShortStringTo16Bit(benchmark::State& state) {
  KSString* base = sigmaBase();
  appendPieces(state, base, narrowPieces());
}
BENCHMARK(BM_MutableStringAppendShortStringTo16Bit);

void BM_MutableStringAppendShort16BitString(benchmark::State& state) {
  KSString* base = sigmaBase();
  appendPieces(state, base, widePieces());
}
BENCHMARK(BM_MutableStringAppendShort16BitString);

template <class Text>
void appendStandard(benchmark::State& state) {
  std::string narrow = baseText();
  Text s(narrow.begin(), narrow.end());
  std::vector<Text> pieces;
  for (const char* text : kPieceTexts) pieces.emplace_back(text, text + strlen(text));
  for (auto _ : state) {
    s.resize(kBase);
    for (uint32_t i = 0; i < kPieces; i++) s.append(pieces[i % kPieceKinds]);
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPieces);
}

void BM_StdStringAppendShortString(benchmark::State& state) { appendStandard<std::string>(state); }
BENCHMARK(BM_StdStringAppendShortString);

void BM_U16StringAppendShortString(benchmark::State& state) { appendStandard<std::u16string>(state); }
BENCHMARK(BM_U16StringAppendShortString);

}  // namespace

TARVO_RATIO("BM_MutableStringAppendShortString", "BM_StdStringAppendShortString");
TARVO_RATIO("BM_MutableStringAppendShortStringTo16Bit", "BM_U16StringAppendShortString");
TARVO_RATIO("BM_MutableStringAppendShort16BitString", "BM_U16StringAppendShortString");
