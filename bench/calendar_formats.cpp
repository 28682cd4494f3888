// Writing and reading dates in the default calendar format,
// "%Y-%m-%d %H:%M:%S %z", against the C library doing the same work:
// strftime of gmtime_r's fields for writing, strptime and timegm for
// reading. Each side handles the same 1024 instants (1902 to 2100) in GMT;
// the dates and texts are made before timing. Reading an offset looks its
// zone up by name, which reads the zone-name tables each time; reading
// without the offset (in the default zone) is measured too.
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

constexpr int kInstants = 1024;
constexpr double kFirst = -3124137600.0;  // 1902 in seconds since 1970
constexpr double kLast = 4102444800.0;    // 2100
const char* const kFormat = "%Y-%m-%d %H:%M:%S %z";

std::vector<time_t> instants() {
  std::vector<time_t> out;
  for (int i = 0; i < kInstants; i++) out.push_back(time_t(kFirst + (kLast - kFirst) * i / kInstants));
  return out;
}

std::vector<std::string> texts() {
  std::vector<std::string> out;
  for (time_t t : instants()) {
    struct tm fields;
    gmtime_r(&t, &fields);
    char text[64];
    strftime(text, sizeof text, kFormat, &fields);
    out.push_back(text);
  }
  return out;
}

void BM_DescriptionWithCalendarFormat(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSTimeZone* gmt = KSTimeZone::class_()->timeZoneForSecondsFromGMT(0);
  std::vector<KSCalendarDate*> dates;
  for (time_t t : instants()) {
    KSCalendarDate* d = KSCalendarDate::class_()->dateWithTimeIntervalSince1970(double(t));
    d->setTimeZone(gmt);
    dates.push_back(d);
  }
  KSString* format = ks::str<"%Y-%m-%d %H:%M:%S %z">();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    uint32_t length = 0;
    for (KSCalendarDate* d : dates) length += d->descriptionWithCalendarFormat(format)->length();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * kInstants);
}
BENCHMARK(BM_DescriptionWithCalendarFormat);

void BM_Strftime(benchmark::State& state) {
  std::vector<time_t> times = instants();
  for (auto _ : state) {
    size_t length = 0;
    for (time_t t : times) {
      struct tm fields;
      gmtime_r(&t, &fields);
      char text[64];
      length += strftime(text, sizeof text, kFormat, &fields);
    }
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * kInstants);
}
BENCHMARK(BM_Strftime);

// The texts, cut short by the offset when the format has none.
void readDates(benchmark::State& state, KSString* format, size_t cut) {
  ks::AutoreleasePool outer;
  std::vector<KSString*> strings;
  for (const std::string& text : texts())
    strings.push_back(KSString::class_()->stringWithUTF8String(text.substr(0, text.size() - cut).c_str()));
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    double sum = 0;
    for (KSString* s : strings)
      sum += KSCalendarDate::class_()->dateWithString_calendarFormat(s, format)->timeIntervalSinceReferenceDate();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInstants);
}

void BM_DateWithStringCalendarFormat(benchmark::State& state) {
  readDates(state, ks::str<"%Y-%m-%d %H:%M:%S %z">(), 0);
}
BENCHMARK(BM_DateWithStringCalendarFormat);

void BM_DateWithStringCalendarFormatNoOffset(benchmark::State& state) {
  readDates(state, ks::str<"%Y-%m-%d %H:%M:%S">(), 6);
}
BENCHMARK(BM_DateWithStringCalendarFormatNoOffset);

void strptimeDates(benchmark::State& state, const char* format, size_t cut) {
  std::vector<std::string> strings;
  for (const std::string& text : texts()) strings.push_back(text.substr(0, text.size() - cut));
  for (auto _ : state) {
    double sum = 0;
    for (const std::string& s : strings) {
      struct tm fields = {};
      strptime(s.c_str(), format, &fields);
      sum += double(timegm(&fields) - fields.tm_gmtoff);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInstants);
}

void BM_Strptime(benchmark::State& state) { strptimeDates(state, kFormat, 0); }
BENCHMARK(BM_Strptime);

void BM_StrptimeNoOffset(benchmark::State& state) { strptimeDates(state, "%Y-%m-%d %H:%M:%S", 6); }
BENCHMARK(BM_StrptimeNoOffset);

}  // namespace

TARVO_RATIO("BM_DescriptionWithCalendarFormat", "BM_Strftime");
TARVO_RATIO("BM_DateWithStringCalendarFormat", "BM_Strptime");
TARVO_RATIO("BM_DateWithStringCalendarFormatNoOffset", "BM_StrptimeNoOffset");
