// UTF-8 decoding and encoding of 1 MB of mixed text (one-, two-, three- and
// four-byte sequences) against a plain loop that only validates the same
// bytes, in the same run: the ratios tell what building characters and
// walking a string's character stream cost over reading the bytes once.
// Then a short statement turned into UTF-8 data (below).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;

const std::string& text() {
  static const std::string bytes = [] {
    const std::string piece = "Plain words, Gr\xC3\xBC\xC3\x9F" "e, \xE4\xB8\x96\xE7\x95\x8C, \xF0\x9F\x98\x80 and more. ";
    std::string all;
    while (all.size() + piece.size() <= kTextBytes) all += piece;
    all.append(kTextBytes - all.size(), 'x');
    return all;
  }();
  return bytes;
}

// The reference: checks the structure of every sequence and counts the
// characters, nothing more.
size_t validateOnly(const unsigned char* p, size_t n) {
  size_t characters = 0;
  for (size_t i = 0; i < n;) {
    unsigned char lead = p[i];
    size_t trailing = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    if (i + trailing >= n) return 0;
    for (size_t k = 1; k <= trailing; k++)
      if ((p[i + k] & 0xC0) != 0x80) return 0;
    i += trailing + 1;
    characters++;
  }
  return characters;
}

void BM_UTF8ValidateOnly(benchmark::State& state) {
  const std::string& bytes = text();
  for (auto _ : state) {
    size_t characters = validateOnly(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    benchmark::DoNotOptimize(characters);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_UTF8ValidateOnly);

void BM_UTF8Decode(benchmark::State& state) {
  const std::string& bytes = text();
  for (auto _ : state) {
    KSConvertedCharactersBuffer buffer;
    BOOL ok = _KSConvertToASCIIorUnicode2(bytes.data(), static_cast<uint32_t>(bytes.size()), KSUTF8StringEncoding,
                                          YES, &buffer.record, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(buffer.record.characters[buffer.record.count - 1]);
    if (buffer.record.isMalloced) KSZoneFree(nullptr, buffer.record.characters);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_UTF8Decode);

void BM_UTF8Encode(benchmark::State& state) {
  const std::string& bytes = text();
  KSConvertedCharactersBuffer decoded;
  _KSConvertToASCIIorUnicode2(bytes.data(), static_cast<uint32_t>(bytes.size()), KSUTF8StringEncoding, YES,
                              &decoded.record, nullptr);
  KSString* string = _KSNewInlineUnicodeString(decoded.record.characters, decoded.record.count, nullptr);
  std::string out(bytes.size(), '\0');
  for (auto _ : state) {
    uint32_t filled = 0;
    BOOL ok = string->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
        out.data(), static_cast<uint32_t>(out.size()), &filled, KSUTF8StringEncoding, NO,
        KSMakeRange(0, decoded.record.count), nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(filled);
    benchmark::ClobberMemory();
  }
  if (out != bytes) state.SkipWithError("the encoded bytes differ from the text");
  string->release();
  if (decoded.record.isMalloced) KSZoneFree(nullptr, decoded.record.characters);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_UTF8Encode);

TARVO_RATIO("BM_UTF8Decode", "BM_UTF8ValidateOnly");
TARVO_RATIO("BM_UTF8Encode", "BM_UTF8ValidateOnly");

// dataUsingEncoding: to UTF-8 of a statement of about 170 ASCII characters,
// as the database adaptor sends one per row, from an 8-bit string, from a
// 16-bit one and from a mutable string whose contents went 16-bit, against
// copying the same bytes into a new std::string in the same run.
const std::string& statement() {
  static const std::string text =
      "INSERT INTO ITEM (ID, NAME, PRICE, QUANTITY, CREATED, NOTE, CATEGORY_ID, OWNER_ID) VALUES "
      "(?, ?, ?, ?, ?, ?, ?, ?) -- row of the editing context save, bound by position";
  return text;
}

void encodeStatement(benchmark::State& state, KSString* string) {
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    KSData* data = string->dataUsingEncoding(KSUTF8StringEncoding);
    benchmark::DoNotOptimize(data->bytes());
  }
  ks::AutoreleasePool pool;
  KSData* data = string->dataUsingEncoding(KSUTF8StringEncoding);
  if (std::string(static_cast<const char*>(data->bytes()), data->length()) != statement())
    state.SkipWithError("the encoded bytes differ from the text");
}

std::u16string wideStatement() { return std::u16string(statement().begin(), statement().end()); }

void BM_StatementDataFrom8Bit(benchmark::State& state) {
  KSString* string = _KSNewInlineCString(statement().data(), static_cast<uint32_t>(statement().size()), nullptr);
  encodeStatement(state, string);
  string->release();
}
BENCHMARK(BM_StatementDataFrom8Bit);

void BM_StatementDataFrom16Bit(benchmark::State& state) {
  std::u16string wide = wideStatement();
  KSString* string = _KSNewInlineUnicodeString(reinterpret_cast<const unichar*>(wide.data()),
                                               static_cast<uint32_t>(wide.size()), nullptr);
  encodeStatement(state, string);
  string->release();
}
BENCHMARK(BM_StatementDataFrom16Bit);

void BM_StatementDataFromMutable16Bit(benchmark::State& state) {
  std::u16string wide = wideStatement();
  KSMutableString* string = KSMutableString::class_()->alloc()->init();
  string->replaceCharactersInRange_withCharacters_length(KSMakeRange(0, 0), reinterpret_cast<const unichar*>(wide.data()),
                                                         static_cast<uint32_t>(wide.size()));
  encodeStatement(state, string);
  string->release();
}
BENCHMARK(BM_StatementDataFromMutable16Bit);

void BM_StatementBytesCopied(benchmark::State& state) {
  const std::string& text = statement();
  for (auto _ : state) {
    std::string copy(text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_StatementBytesCopied);

TARVO_RATIO("BM_StatementDataFrom8Bit", "BM_StatementBytesCopied");
TARVO_RATIO("BM_StatementDataFrom16Bit", "BM_StatementBytesCopied");
TARVO_RATIO("BM_StatementDataFromMutable16Bit", "BM_StatementBytesCopied");

}  // namespace
