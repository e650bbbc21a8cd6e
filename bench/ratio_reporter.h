#pragma once

// Console output as usual, plus each benchmark's CPU time kept by name so
// that main() can print our code's time as a ratio to the bare library's.
//
// Benchmarks that compare register with MeasureProcessCPUTime(): their CPU
// time then counts every thread of the process, so work handed to a worker
// is not lost from the figure.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace marigold::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration
                || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                _times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }

    // The median with --benchmark_repetitions (compare those on a busy machine,
    // with --benchmark_enable_random_interleaving=true), else the single run; 0 when absent.
    [[nodiscard]] double time(const std::string &name) const
    {
        for (const std::string &key : {name + "_median", name}) {
            const auto it = _times.find(key);
            if (it != _times.end())
                return it->second;
        }
        return 0.0;
    }

    // "<label>: <ratio> (goal: at most <goal>)", when both ran; no goal, no goal text.
    void printRatio(const char *label, const std::string &ours, const std::string &bare, double goal = 0) const
    {
        const double a = time(ours);
        const double b = time(bare);
        if (a <= 0 || b <= 0)
            return;
        if (goal > 0)
            std::printf("%s: %.2f (goal: at most %.1f)\n", label, a / b, goal);
        else
            std::printf("%s: %.2f\n", label, a / b);
    }

private:
    std::map<std::string, double> _times;
};

} // namespace marigold::bench
