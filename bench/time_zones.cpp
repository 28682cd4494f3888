// Offsets from GMT of one zone over a spread of instants (1902 to 2100, so
// both the transitions and the footer rule are used): secondsFromGMTForDate:
// against the C library's localtime_r with TZ set to the same zone, in the
// same run. The dates are made before timing; each side answers the same
// instants.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"

namespace {

constexpr int kInstants = 4096;
constexpr double kFirst = -3124137600.0;  // 1902 in seconds since 1970
constexpr double kLast = 4102444800.0;    // 2100

std::vector<time_t> instants() {
  std::vector<time_t> out;
  for (int i = 0; i < kInstants; i++) out.push_back(time_t(kFirst + (kLast - kFirst) * i / kInstants));
  return out;
}

void BM_SecondsFromGMTForDate(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSTimeZone* zone = KSTimeZone::class_()->timeZoneWithName(ks::str<"Europe/Berlin">());
  std::vector<KSDate*> dates;
  for (time_t t : instants())
    dates.push_back(KSDate::class_()->dateWithTimeIntervalSince1970(double(t)));
  for (auto _ : state) {
    long sum = 0;
    for (KSDate* d : dates) sum += zone->secondsFromGMTForDate(d);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInstants);
}
BENCHMARK(BM_SecondsFromGMTForDate);

void BM_LocaltimeR(benchmark::State& state) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  std::vector<time_t> times = instants();
  for (auto _ : state) {
    long sum = 0;
    for (time_t t : times) {
      struct tm local;
      localtime_r(&t, &local);
      sum += local.tm_gmtoff;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kInstants);
}
BENCHMARK(BM_LocaltimeR);

}  // namespace

TARVO_RATIO("BM_SecondsFromGMTForDate", "BM_LocaltimeR");
