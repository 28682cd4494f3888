// The main of every benchmark program: runs the registered benchmarks, keeps
// each run's time per iteration, then prints the declared ratios.
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvo_bench {
namespace {

std::vector<std::pair<std::string, std::string>>& ratios() {
  static std::vector<std::pair<std::string, std::string>> list;
  return list;
}

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // Benchmarks that wait on other threads measure wall-clock time.
      // Manual times are wall-clock figures the benchmark measured itself.
      bool realTime = run.benchmark_name().find("/real_time") != std::string::npos ||
                      run.benchmark_name().find("/manual_time") != std::string::npos;
      times_[run.benchmark_name()] = realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    if (ratios().empty()) return;
    std::printf("\n%-48s %-40s %10s\n", "subject", "reference", "ratio");
    for (const auto& [subject, reference] : ratios()) {
      auto s = times_.find(subject);
      auto r = times_.find(reference);
      if (s == times_.end() || r == times_.end() || r->second <= 0) {
        std::printf("%-48s %-40s %10s\n", subject.c_str(), reference.c_str(), "not run");
        continue;
      }
      std::printf("%-48s %-40s %10.2f\n", subject.c_str(), reference.c_str(),
                  s->second / r->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

RatioRegistration::RatioRegistration(const char* subject, const char* reference) {
  ratios().emplace_back(subject, reference);
}

}  // namespace tarvo_bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tarvo_bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
