// THashTable beside std::unordered_map in one run: refilling a cleared container with hashed-name
// keys and finding present and absent keys, each timed in the same iterations as the map; prints the
// ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/benchreport.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/container/hashtable.h"

namespace
{
typedef THashTable<u32, u32> CTable;
typedef std::unordered_map<u32, u32> CStdMap;

const u32 SIZES[] = {1000, 50000};
const char* const OPERATIONS[] = {"insert", "find_hit", "find_miss"};

// Keys as the engine has them: 32-bit hashed names.
std::vector<u32> MakeKeys(u32 count, u32 salt)
{
    std::vector<u32> keys;
    char text[32];
    for (u32 i = 0; i < count; ++i)
    {
        std::snprintf(text, sizeof(text), "name_%u_%u", salt, i);
        keys.push_back(HashString(text));
    }
    return keys;
}

// Both containers are sized for the keys once (the table with as many buckets as keys, the map
// reserved); the insert benchmark empties and refills them in every iteration, the find benchmarks
// look up every present key in shuffled order or as many absent keys.
void Run(benchmark::State& state, const char* operation, u32 count)
{
    const std::vector<u32> keys = MakeKeys(count, 1);
    std::vector<u32> probes = keys;
    std::shuffle(probes.begin(), probes.end(), std::mt19937(11));
    if (std::string(operation) == "find_miss")
        probes = MakeKeys(count, 2);

    CTable table(count, count);
    CStdMap map;
    map.reserve(count);
    for (u32 i = 0; i < count; ++i)
    {
        table.Insert(keys[i], i);
        map[keys[i]] = i;
    }

    u64 sum = 0;
    if (std::string(operation) == "insert")
    {
        RunPaired(
            state,
            [&] {
                table.Clear();
                for (u32 i = 0; i < count; ++i)
                    table.Insert(keys[i], i);
                benchmark::DoNotOptimize(sum += table.m_Count);
            },
            [&] {
                map.clear();
                for (u32 i = 0; i < count; ++i)
                    map[keys[i]] = i;
                benchmark::DoNotOptimize(sum += map.size());
            });
    }
    else
    {
        RunPaired(
            state,
            [&] {
                for (u32 key : probes)
                {
                    const u32* value = table.Find(key);
                    sum += value ? *value : 1;
                }
                benchmark::DoNotOptimize(sum);
            },
            [&] {
                for (u32 key : probes)
                {
                    auto it = map.find(key);
                    sum += it != map.end() ? it->second : 1;
                }
                benchmark::DoNotOptimize(sum);
            });
    }
    state.SetItemsProcessed(i64(state.iterations()) * count);
}

std::string Key(const char* operation, u32 count)
{
    return std::string("HashTable/") + operation + "/" + std::to_string(count);
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;

    for (const char* operation : OPERATIONS)
        for (u32 count : SIZES)
            benchmark::RegisterBenchmark(Key(operation, count).c_str(),
                                         [operation, count](benchmark::State& state) { Run(state, operation, count); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);

    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nTHashTable against std::unordered_map in the same iterations (median; below 1.00 is faster):\n");
    std::printf("  %-10s %6s  %14s  %14s  %6s\n", "operation", "keys", "THashTable ns", "unordered ns", "ratio");
    for (const char* operation : OPERATIONS)
        for (u32 count : SIZES)
        {
            const std::string key = Key(operation, count);
            if (reporter.Ratio(key) <= 0)
                continue;
            // Both times per key: the benchmark's unit is microseconds per iteration of `count` keys.
            std::printf("  %-10s %6u  %14.2f  %14.2f  %5.2fx\n", operation, count, reporter.OwnTime(key) * 1e3 / count,
                        reporter.PeerNs(key) / count, reporter.Ratio(key));
        }
    return 0;
}
