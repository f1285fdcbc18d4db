// Shared by the benchmark programs: paired measurement of our code and its peer in the same
// iterations, and a console reporter that keeps the ratios for a summary at the end of the run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

/// Runs `own` and then `peer` in every iteration and times each. The benchmark's (manual) time is
/// own's; the counters are "ratio" (own's total time over peer's) and "peer_ns" (peer's time per
/// iteration). Pairing keeps the ratio steady on a machine whose speed drifts with other load.
/// Register with UseManualTime ().
template <typename TOwn, typename TPeer>
void RunPaired(benchmark::State& state, TOwn&& own, TPeer&& peer)
{
    typedef std::chrono::steady_clock CClock;
    double own_seconds = 0;
    double peer_seconds = 0;
    for (auto _ : state)
    {
        const CClock::time_point t0 = CClock::now();
        own();
        const CClock::time_point t1 = CClock::now();
        peer();
        const CClock::time_point t2 = CClock::now();
        const double own_time = std::chrono::duration<double>(t1 - t0).count();
        own_seconds += own_time;
        peer_seconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(own_time);
    }
    const double iterations = double(state.iterations());
    state.counters["ratio"] = peer_seconds > 0 ? own_seconds / peer_seconds : 0.0;
    state.counters["peer_ns"] = iterations > 0 ? peer_seconds * 1e9 / iterations : 0.0;
}

/// The console reporter, keeping each benchmark's counters: from the median when the benchmark was
/// repeated, else from its single run.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.function_name;
            if (!median && (run.run_type != Run::RT_Iteration || m_FromMedian.count(name)))
                continue;
            SResult& result = m_Results[name];
            result.m_OwnTime = run.GetAdjustedRealTime();
            auto ratio = run.counters.find("ratio");
            auto peer = run.counters.find("peer_ns");
            result.m_Ratio = ratio != run.counters.end() ? double(ratio->second) : 0.0;
            result.m_PeerNs = peer != run.counters.end() ? double(peer->second) : 0.0;
            if (median)
                m_FromMedian[name] = true;
        }
    }

    /// Own time over the peer's time in the same iterations (below 1: faster), or 0 when not run.
    double Ratio(const std::string& name) const
    {
        auto it = m_Results.find(name);
        return it == m_Results.end() ? 0.0 : it->second.m_Ratio;
    }

    /// Own time per iteration in the benchmark's time unit, and the peer's in nanoseconds (0 when not run).
    double OwnTime(const std::string& name) const
    {
        auto it = m_Results.find(name);
        return it == m_Results.end() ? 0.0 : it->second.m_OwnTime;
    }
    double PeerNs(const std::string& name) const
    {
        auto it = m_Results.find(name);
        return it == m_Results.end() ? 0.0 : it->second.m_PeerNs;
    }

private:
    struct SResult
    {
        double m_OwnTime = 0;
        double m_PeerNs = 0;
        double m_Ratio = 0;
    };
    std::map<std::string, SResult> m_Results;
    std::map<std::string, bool> m_FromMedian;
};

/// Prints one target line: the measured ratio, the limit and whether it holds.
inline void PrintTarget(const char* what, double ratio, double limit, bool at_most)
{
    if (ratio <= 0)
    {
        std::printf("  %-62s not measured\n", what);
        return;
    }
    const bool met = at_most ? ratio <= limit : ratio >= limit;
    std::printf("  %-62s %5.2fx (%s %.2fx) %s\n", what, ratio, at_most ? "<=" : ">=", limit, met ? "met" : "MISSED");
}

/// Initialises Google Benchmark for a ratio run: unless the command line says otherwise, every
/// benchmark runs 5 times and only the aggregates are shown; the summary uses the medians. False
/// on unknown arguments.
inline bool BenchInitialize(int* argc, char** argv)
{
    static const char* const DEFAULTS[] = {"--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"};
    static std::vector<std::string> storage;
    static std::vector<char*> args;
    args.assign(argv, argv + *argc);
    for (const char* option : DEFAULTS)
    {
        const size_t name_length = size_t(std::strchr(option, '=') - option);
        bool given = false;
        for (int i = 1; i < *argc; ++i)
            given |= std::strncmp(argv[i], option, name_length) == 0;
        if (!given)
            storage.emplace_back(option);
    }
    for (std::string& option : storage)
        args.push_back(option.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}
