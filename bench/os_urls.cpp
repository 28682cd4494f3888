// A URL's host, path and query read through KSURL against the same three
// parts found with std::string_view searches over the same text, in the
// same run. The URL parses its string again for each part and answers new
// strings; the reference answers views and allocates nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSURL.h"
#include "keelson/text/KSString.h"

namespace {

const char kURL[] = "http://www.example.com:8080/docs/guide/urls/index.html;v=2?lang=en&page=3#top";

void BM_URLHostPathQuery(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSURL* url = KSURL::class_()->URLWithString(KSString::class_()->stringWithCString(kURL));
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(url->host()->length());
    benchmark::DoNotOptimize(url->path()->length());
    benchmark::DoNotOptimize(url->query()->length());
  }
}
BENCHMARK(BM_URLHostPathQuery);

// The same delimiters as the URL's parser: fragment first, then the
// authority, the query and the parameters.
void BM_StringViewHostPathQuery(benchmark::State& state) {
  // A view of a copy the compiler must read again every time round.
  std::string storage(kURL);
  std::string_view text(storage);
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    std::string_view rest = text.substr(0, text.find('#'));
    rest.remove_prefix(rest.find(':') + 1);
    std::string_view authority = rest.substr(2, rest.find('/', 2) - 2);
    std::string_view host = authority.substr(authority.find('@') + 1);
    host = host.substr(0, host.find(':'));
    std::string_view afterAuthority = rest.substr(2 + authority.size());
    size_t q = afterAuthority.find('?');
    std::string_view query = q == std::string_view::npos ? std::string_view() : afterAuthority.substr(q + 1);
    std::string_view path = afterAuthority.substr(0, std::min(q, afterAuthority.find(';')));
    benchmark::DoNotOptimize(host.size());
    benchmark::DoNotOptimize(path.size());
    benchmark::DoNotOptimize(query.size());
  }
}
BENCHMARK(BM_StringViewHostPathQuery);

TARVO_RATIO("BM_URLHostPathQuery", "BM_StringViewHostPathQuery");

}  // namespace
