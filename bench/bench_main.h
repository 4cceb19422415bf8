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
      // CPU seconds, whatever unit the case prints: on a machine that other
      // work shares, the time a case waited for the processor is not its cost.
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        Times[r.benchmark_name()] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
};

// A ratio with a goal, printed as a row of a goal table.
struct TRatioGoal {
  std::string Row;  // what the row measures, e.g. "RenderFrame / memcpy"
  std::string Size;
  std::string Case;
  std::string Baseline;
  double Limit;  // the ratio must not exceed it
};

// pairs: (case, baseline) benchmark names; goals: rows printed after them.
inline int RunWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs,
                         const std::vector<TRatioGoal>& goals = {}) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios against the baseline of the same run:\n");
  for (const auto& [name, base] : pairs) {
    auto a = reporter.Times.find(name), b = reporter.Times.find(base);
    if (a != reporter.Times.end() && b != reporter.Times.end() && b->second > 0)
      std::printf("  %-44s %6.2fx  %s\n", name.c_str(), a->second / b->second, base.c_str());
  }
  if (!goals.empty()) std::printf("\nGoal rows (same run):\n");
  for (const TRatioGoal& g : goals) {
    auto a = reporter.Times.find(g.Case), b = reporter.Times.find(g.Baseline);
    if (a == reporter.Times.end() || b == reporter.Times.end() || b->second <= 0) continue;
    const double ratio = a->second / b->second;
    std::printf("  %-24s %-10s %6.2fx   goal <= %.1fx   %s\n", g.Row.c_str(), g.Size.c_str(), ratio, g.Limit,
                ratio <= g.Limit ? "met" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace veldra
