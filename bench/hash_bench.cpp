// Name hashes beside XXH32 and XXH3 (Debian's libxxhash) in one run: per-hash time on sets of names of
// 8, 16, 32, 64 and mixed 8-64 bytes, and throughput on 1 MiB. Each function is timed in the same
// iterations as XXH32, and the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/benchreport.h"
#include "libs/corelibs/base/hash.h"

namespace
{
// Each function is called as a caller in another file would call it: an out-of-line call into its
// library (ours and the static XXH library alike) from a loop that knows nothing of its insides.
struct SHashData
{
    static constexpr const char* NAME = "HashData";
    u64 operator()(const char* p, size_t n) const { return HashData(p, n, 0); }
};
struct SHashString
{
    static constexpr const char* NAME = "HashString";
    u64 operator()(const char* p, size_t) const { return HashString(p); }
};
struct SHashData64
{
    static constexpr const char* NAME = "HashData64";
    u64 operator()(const char* p, size_t n) const { return HashData64(p, i32(n), 0); }
};
struct SXxh32
{
    static constexpr const char* NAME = "XXH32";
    u64 operator()(const char* p, size_t n) const { return XXH32(p, n, 0); }
};
struct SXxh3
{
    static constexpr const char* NAME = "XXH3_64";
    u64 operator()(const char* p, size_t n) const { return XXH3_64bits(p, n); }
};

const char* const FUNCTION_NAMES[] = {SHashData::NAME, SHashString::NAME, SHashData64::NAME, SXxh32::NAME,
                                      SXxh3::NAME};

// Zero-terminated, name-like texts packed one after the other (so most start unaligned); or one block.
struct SInput
{
    std::string m_Name;
    std::vector<char> m_Bytes;
    std::vector<u32> m_Offsets;
    std::vector<u32> m_Lengths;
};

SInput MakeNames(const char* name, u32 min_length, u32 max_length)
{
    static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789_/.";
    std::mt19937 random(min_length * 131 + max_length);
    std::uniform_int_distribution<u32> length(min_length, max_length);
    std::uniform_int_distribution<u32> letter(0, sizeof(ALPHABET) - 2);
    SInput input;
    input.m_Name = name;
    for (u32 i = 0; i < 1024; ++i)
    {
        const u32 n = length(random);
        input.m_Offsets.push_back(u32(input.m_Bytes.size()));
        input.m_Lengths.push_back(n);
        for (u32 j = 0; j < n; ++j)
            input.m_Bytes.push_back(ALPHABET[letter(random)]);
        input.m_Bytes.push_back('\0');
    }
    return input;
}

SInput MakeBlock(const char* name, u32 size)
{
    SInput input;
    input.m_Name = name;
    std::mt19937 random(7);
    for (u32 i = 0; i < size; ++i)
        input.m_Bytes.push_back(char('a' + random() % 26));
    input.m_Bytes.push_back('\0');
    input.m_Offsets.push_back(0);
    input.m_Lengths.push_back(size);
    return input;
}

template <typename TFunction>
u64 HashAll(const SInput& input)
{
    const char* bytes = input.m_Bytes.data();
    u64 sum = 0;
    for (size_t i = 0; i < input.m_Offsets.size(); ++i)
        sum += TFunction()(bytes + input.m_Offsets[i], input.m_Lengths[i]);
    return sum;
}

template <typename TFunction>
void HashInput(benchmark::State& state, const SInput& input)
{
    u64 sum = 0;
    RunPaired(
        state, [&] { benchmark::DoNotOptimize(sum += HashAll<TFunction>(input)); },
        [&] { benchmark::DoNotOptimize(sum += HashAll<SXxh32>(input)); });
    if (input.m_Offsets.size() == 1)
        state.SetBytesProcessed(i64(state.iterations()) * i64(input.m_Lengths[0]));
    else
        state.SetItemsProcessed(i64(state.iterations()) * i64(input.m_Offsets.size()));
}

std::string Key(const std::string& input, const char* function)
{
    return "Hash/" + input + "/" + function;
}

template <typename TFunction>
void Register(const std::vector<SInput>& inputs)
{
    for (const SInput& input : inputs)
        benchmark::RegisterBenchmark(Key(input.m_Name, TFunction::NAME).c_str(),
                                     [&input](benchmark::State& state) { HashInput<TFunction>(state, input); })
            ->UseManualTime()
            ->Unit(benchmark::kNanosecond);
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;

    const std::vector<SInput> inputs = {
        MakeNames("names8", 8, 8),     MakeNames("names16", 16, 16), MakeNames("names32", 32, 32),
        MakeNames("names64", 64, 64),  MakeNames("names8-64", 8, 64), MakeBlock("1MiB", 1 << 20),
    };
    Register<SHashData>(inputs);
    Register<SHashString>(inputs);
    Register<SHashData64>(inputs);
    Register<SXxh32>(inputs);
    Register<SXxh3>(inputs);

    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nTime relative to XXH32 in the same iterations (median; below 1.00 is faster; XXH32 against\n"
                "itself shows the pairing's own error):\n");
    std::printf("  %-10s", "input");
    for (const char* function : FUNCTION_NAMES)
        std::printf(" %11s", function);
    std::printf("   XXH32 ns per hash\n");
    for (const SInput& input : inputs)
    {
        std::printf("  %-10s", input.m_Name.c_str());
        for (const char* function : FUNCTION_NAMES)
        {
            const double ratio = reporter.Ratio(Key(input.m_Name, function));
            if (ratio > 0)
                std::printf(" %10.2fx", ratio);
            else
                std::printf(" %11s", "-");
        }
        std::printf("   %.1f\n", reporter.PeerNs(Key(input.m_Name, SXxh32::NAME)) / double(input.m_Offsets.size()));
    }

    std::printf("\nTargets:\n");
    PrintTarget("HashData time per hash vs XXH32, mixed 8-64-byte names", reporter.Ratio(Key("names8-64", "HashData")),
                1.0, true);
    const double block_ratio = reporter.Ratio(Key("1MiB", "HashData"));
    PrintTarget("HashData throughput vs XXH32, 1 MiB", block_ratio > 0 ? 1.0 / block_ratio : 0.0, 0.4, false);
    for (const char* input : {"names16", "names32", "names64"})
    {
        const std::string what = std::string("HashData64 time per hash vs XXH32, ") + input;
        PrintTarget(what.c_str(), reporter.Ratio(Key(input, "HashData64")), 1.0, true);
    }
    return 0;
}
