// Private to bench/: a console reporter that also keeps each benchmark's items per second, so a program can
// print the ratio of a measurement to its baseline from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace ryn::bench {

/// Prints as usual and keeps each benchmark's rate: the plain run's, or with repetitions the median's
/// (mean, standard deviation and the other aggregates are not rates to compare).
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            auto found = run.counters.find("items_per_second");
            if (usable && found != run.counters.end()) rates[run.run_name.str()] = found->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    /// The rate of the first benchmark whose name starts with `prefix`, or 0.
    double rateOf(const std::string &prefix) const {
        for (const auto &entry : rates)
            if (entry.first.rfind(prefix, 0) == 0) return entry.second;
        return 0;
    }

private:
    std::map<std::string, double> rates;
};

/// Runs the benchmarks the command line selects and returns their rates; false when the command line has arguments
/// the library doesn't know (it has said so).
inline bool runBenchmarks(int argc, char **argv, RateReporter &reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace ryn::bench
