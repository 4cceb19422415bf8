// A benchmark main that, after the usual table, prints each measured case as
// a ratio of a baseline measured in the same run (for example a memcpy of the
// same bytes), so the figures compare across machines.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace veldra {

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)  // in seconds, whatever unit the case prints
        Times[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
};

// pairs: (case, baseline) benchmark names.
inline int RunWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios against the baseline of the same run:\n");
  for (const auto& [name, base] : pairs) {
    auto a = reporter.Times.find(name), b = reporter.Times.find(base);
    if (a != reporter.Times.end() && b != reporter.Times.end() && b->second > 0)
      std::printf("  %-44s %6.2fx  %s\n", name.c_str(), a->second / b->second, base.c_str());
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace veldra
