// Decoding 600 KB of mixed Shift-JIS text (kanji, kana, half-width kana and
// ASCII) into a string, against the C library's iconv converting the same
// bytes to UTF-16 in the same run. Run with TARVO_ROOT at the build tree,
// where the conversion tables are.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

constexpr size_t kTextBytes = 600 * 1024;

const std::string& text() {
  static const std::string bytes = [] {
    // "Nihongo no tekisuto", half-width "kana", a sentence of ASCII.
    const std::string piece =
        "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x81\x42\xB6\xC5 Plain words, 12345. ";
    std::string all;
    while (all.size() + piece.size() <= kTextBytes) all += piece;
    all.append(kTextBytes - all.size(), 'x');
    return all;
  }();
  return bytes;
}

void BM_IconvShiftJISToUTF16(benchmark::State& state) {
  const std::string& bytes = text();
  std::vector<char> out(bytes.size() * 2 + 16);
  iconv_t cd = iconv_open("UTF-16LE", "SHIFT_JIS");
  if (cd == iconv_t(-1)) {
    state.SkipWithError("iconv has no SHIFT_JIS");
    return;
  }
  for (auto _ : state) {
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t n = iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out[0]);
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_IconvShiftJISToUTF16);

void BM_ShiftJISToString(benchmark::State& state) {
  const std::string& bytes = text();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    KSString* s = KSString::class_()->alloc()->initWithBytes_length_encoding(
        bytes.data(), static_cast<uint32_t>(bytes.size()), KSShiftJISStringEncoding);
    if (!s) {
      state.SkipWithError("the Shift-JIS text did not decode (is TARVO_ROOT the build tree?)");
      return;
    }
    benchmark::DoNotOptimize(s->length());
    s->release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ShiftJISToString);
TARVO_RATIO("BM_ShiftJISToString", "BM_IconvShiftJISToUTF16");

}  // namespace
