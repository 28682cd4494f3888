// Declares which benchmark is measured against which reference, so that the
// shared main can print "subject / reference" once both have run. A ratio is
// the figure a benchmark reports; absolute times vary from machine to machine.
#pragma once

namespace tarvo_bench {

struct RatioRegistration {
  RatioRegistration(const char* subject, const char* reference);
};

}  // namespace tarvo_bench

#define TARVO_BENCH_CAT2(a, b) a##b
#define TARVO_BENCH_CAT(a, b) TARVO_BENCH_CAT2(a, b)
// TARVO_RATIO("BM_Send", "BM_VirtualCall") prints BM_Send's time over
// BM_VirtualCall's time (names as Google Benchmark reports them).
#define TARVO_RATIO(subject, reference)                                      \
  static ::tarvo_bench::RatioRegistration TARVO_BENCH_CAT(tarvo_ratio_, __LINE__)( \
      subject, reference)
