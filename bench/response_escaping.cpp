// Appending 100 KB of mixed text with HTML escaping to a response, against
// the same escaping of the same text's bytes into a std::string that has
// the same 16 KB reserved. The text is words, markup characters, quotes
// and a few Latin-1 letters, so the response takes its escaping path (not
// the plain one) and converts the non-ASCII pieces into its ISO Latin-1
// content; the reference only copies bytes and writes the same references.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLResponse.h"

namespace {

constexpr size_t kTextBytes = 100 * 1024;

struct Text {
  std::string latin1;  // the text's bytes in ISO Latin-1
  KSString* string;

  Text() {
    const char* pieces[] = {"Price < 10 & ", "\"quoted\" ", "caf\xE9 ", "plain words here ", "a > b ", "na\xEFve "};
    for (size_t i = 0; latin1.size() < kTextBytes; i++) latin1 += pieces[i % 6];
    string = KSString::class_()
                 ->alloc()
                 ->initWithBytes_length_encoding(latin1.data(), static_cast<uint32_t>(latin1.size()),
                                                 KSISOLatin1StringEncoding);
  }
};

Text& text() {
  static Text t;
  return t;
}

void BM_ResponseAppendEscaped100KB(benchmark::State& state) {
  KSString* s = text().string;
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    VLResponse* response = VLResponse::class_()->alloc()->init();
    response->appendContentHTMLString(s);
    benchmark::DoNotOptimize(response->_contentDataLength());
    KSRelease(response);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().latin1.size()));
}

void BM_StdStringEscape100KB(benchmark::State& state) {
  const std::string& in = text().latin1;
  for (auto _ : state) {
    std::string out;
    out.reserve(16384);
    for (char c : in) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

}  // namespace

BENCHMARK(BM_ResponseAppendEscaped100KB);
BENCHMARK(BM_StdStringEscape100KB);
TARVO_RATIO("BM_ResponseAppendEscaped100KB", "BM_StdStringEscape100KB");
