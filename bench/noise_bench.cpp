// Speed of the engine's MT19937 against the standard library's std::mt19937 in the same iterations, and
// the cost per sample of 2D and 3D gradient noise and of a fractal sum.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "bench/benchreport.h"
#include "engine/math/mersennetwister.h"
#include "engine/math/noise.h"

namespace
{
// Several regenerations of the 624 state words per iteration.
constexpr i32 kDraws = 4096;
constexpr i32 kSamples = 1024;

void Mersenne(benchmark::State& state)
{
    CMersenneRandom ours(5489);
    std::mt19937 peer(5489);
    u32 sum = 0;
    RunPaired(
        state,
        [&] {
            for (i32 i = 0; i < kDraws; ++i)
                sum += ours.RandInt();
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            for (i32 i = 0; i < kDraws; ++i)
                sum += u32(peer());
            benchmark::DoNotOptimize(sum);
        });
    state.SetItemsProcessed(i64(state.iterations()) * kDraws);
}

/// Sample points spread over many lattice cells.
f32 Coordinate(i32 i, f32 scale)
{
    return f32(i) * scale - 37.0f;
}

/// Times kSamples evaluations of `sample` (i) per iteration.
template <typename TSample>
void PerSample(benchmark::State& state, const TSample& sample)
{
    for (auto _ : state)
    {
        f32 sum = 0.0f;
        for (i32 i = 0; i < kSamples; ++i)
            sum += sample(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(i64(state.iterations()) * kSamples);
}

void Noise2D(benchmark::State& state)
{
    const CNoise noise(7);
    PerSample(state, [&](i32 i) { return noise.Noise2(Coordinate(i, 0.173f), Coordinate(i, 0.071f)); });
}

void Noise3D(benchmark::State& state)
{
    const CNoise noise(7);
    PerSample(state, [&](i32 i) { return noise.Noise3(Coordinate(i, 0.173f), Coordinate(i, 0.071f), Coordinate(i, 0.113f)); });
}

void FractalSum3D(benchmark::State& state)
{
    const CFractal fractal(0.8f, 2.0f, 4.5f, 7);
    PerSample(state, [&](i32 i) { return fractal.FBm3D(Coordinate(i, 0.173f), Coordinate(i, 0.071f), Coordinate(i, 0.113f)); });
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    benchmark::RegisterBenchmark("Random/MT19937", Mersenne)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Noise/2D", Noise2D)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Noise/3D", Noise3D)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Noise/FBm3D-4.5", FractalSum3D)->Unit(benchmark::kMicrosecond);

    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nPer sample (median):\n");
    std::printf("  MT19937 ours %.2f ns, std::mt19937 %.2f ns\n", reporter.OwnTime("Random/MT19937") * 1000.0 / kDraws,
                reporter.PeerNs("Random/MT19937") / kDraws);
    for (const char* name : {"Noise/2D", "Noise/3D", "Noise/FBm3D-4.5"})
        std::printf("  %-16s %.2f ns\n", name, reporter.OwnTime(name) * 1000.0 / kSamples);
    std::printf("\nTargets:\n");
    PrintTarget("MT19937 time vs std::mt19937", reporter.Ratio("Random/MT19937"), 1.1, true);
    return 0;
}
