// A console reporter for benchmarks that compare against a plain memory operation: each case runs
// several times, the table shows the median, and the comparisons use each case's fastest run, the
// one least disturbed by whatever else the machine was doing.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace nubika::bench {

class MinTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration) {
        const std::string name = r.run_name.str();
        const double t = r.GetAdjustedRealTime();
        auto it = fastest_.find(name);
        if (it == fastest_.end() || t < it->second) fastest_[name] = t;
        if (r.repetitions <= 1) shown.push_back(r);  // a single run has no median
      } else if (r.aggregate_name == "median") {
        shown.push_back(r);
      }
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // The fastest run of a case, in the case's time unit; 0 when it did not run.
  double Fastest(const std::string& name) const {
    auto it = fastest_.find(name);
    return it == fastest_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> fastest_;
};

// Runs the registered benchmarks with the reporter, five repetitions each unless the command line
// asks otherwise.
inline void RunBenchmarks(int argc, char** argv, MinTimeReporter& reporter) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  const bool given = std::any_of(args.begin(), args.end(), [](const char* a) {
    return std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  });
  if (!given) args.push_back(repetitions.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

}  // namespace nubika::bench
