// Speed of the engine's 4x4 matrix product and inverse, quaternion slerp and vector normalise, each
// against glm and Eigen in the same run. Prints the ratio of the engine's time to the faster peer's (the
// medians when run with --benchmark_repetitions).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/math/lcgrandom.h"
#include "engine/math/quaternion.h"

namespace
{
// Small enough that the inputs and outputs of one benchmark stay in the first-level cache.
constexpr i32 kCount = 128;

// The same inputs for every library: well-conditioned transforms (rotation, scale, translation).
struct SInputs
{
    std::vector<CMatrix4f> m_MatricesA, m_MatricesB;
    std::vector<CQuaternion> m_QuatsA, m_QuatsB;
    std::vector<CVector3f> m_Vectors;
    std::vector<f32> m_T;

    SInputs()
    {
        CLcgRandom random{12345};
        for (i32 i = 0; i < kCount; ++i)
        {
            for (std::vector<CMatrix4f>* list : {&m_MatricesA, &m_MatricesB})
            {
                CMatrix4f m;
                m.MakeRotationFromAngles(NextSigned(random) * 3.0f, NextSigned(random) * 1.5f, NextSigned(random) * 3.0f);
                CMatrix4f scale;
                scale.MakeScale(1.0f + NextUnit(random), 1.0f + NextUnit(random), 1.0f + NextUnit(random));
                m = scale * m;
                m.SetTranslation(CVector3f(NextSigned(random) * 100.0f, NextSigned(random) * 100.0f, NextSigned(random) * 100.0f));
                list->push_back(m);
            }
            for (std::vector<CQuaternion>* list : {&m_QuatsA, &m_QuatsB})
            {
                CQuaternion q;
                q.FromAxisAngle(RandomDirection3f(random), NextSigned(random) * 3.0f);
                list->push_back(q.Normalize());
            }
            m_Vectors.push_back(CVector3f(NextSigned(random), NextSigned(random), NextSigned(random)) * 10.0f +
                                CVector3f(0.1f, 0.1f, 0.1f));
            m_T.push_back(NextUnit(random));
        }
    }
};

const SInputs& Inputs()
{
    static const SInputs inputs;
    return inputs;
}

glm::mat4 ToGlm(const CMatrix4f& m)
{
    glm::mat4 r;
    for (i32 i = 0; i < 4; ++i)
        for (i32 j = 0; j < 4; ++j)
            r[i][j] = m.m[i][j];
    return r;
}

Eigen::Matrix4f ToEigen(const CMatrix4f& m)
{
    Eigen::Matrix4f r;
    for (i32 i = 0; i < 4; ++i)
        for (i32 j = 0; j < 4; ++j)
            r(i, j) = m.m[i][j];
    return r;
}

template <typename T>
using TAlignedVector = std::vector<T, Eigen::aligned_allocator<T>>;

// Two input arrays and an output array of matrices in one buffer, staggered so that the three do not share
// their low twelve address bits (which would make stores falsely delay the next loads).
template <typename T>
struct TMatrixArrays
{
    TAlignedVector<T> m_Buffer;
    T* m_A;
    T* m_B;
    T* m_Out;

    template <typename TConvert>
    explicit TMatrixArrays(TConvert convert) : m_Buffer(3 * kCount + 4)
    {
        m_A = m_Buffer.data();
        m_B = m_A + kCount + 1;
        m_Out = m_B + kCount + 2;
        for (i32 i = 0; i < kCount; ++i)
        {
            m_A[i] = convert(Inputs().m_MatricesA[i]);
            m_B[i] = convert(Inputs().m_MatricesB[i]);
        }
    }
};

CMatrix4f Same(const CMatrix4f& m)
{
    return m;
}

// ---------------------------------------------------------------------------------------------------
// 4x4 product

void BM_Multiply_Vordale(benchmark::State& state)
{
    TMatrixArrays<CMatrix4f> m(&Same);
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            MatrixMultiply(m.m_A[i], m.m_B[i], m.m_Out[i]);
        benchmark::DoNotOptimize(m.m_Out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Multiply_Glm(benchmark::State& state)
{
    TMatrixArrays<glm::mat4> m(&ToGlm);
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            m.m_Out[i] = m.m_B[i] * m.m_A[i]; // glm stores columns: the same product as the row-vector a * b
        benchmark::DoNotOptimize(m.m_Out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Multiply_Eigen(benchmark::State& state)
{
    TMatrixArrays<Eigen::Matrix4f> m(&ToEigen);
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            m.m_Out[i].noalias() = m.m_A[i] * m.m_B[i];
        benchmark::DoNotOptimize(m.m_Out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// ---------------------------------------------------------------------------------------------------
// 4x4 inverse

void BM_Inverse_Vordale(benchmark::State& state)
{
    TMatrixArrays<CMatrix4f> m(&Same);
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            m.m_Out[i] = m.m_A[i].GetInverse();
        benchmark::DoNotOptimize(m.m_Out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Inverse_Glm(benchmark::State& state)
{
    TMatrixArrays<glm::mat4> m(&ToGlm);
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            m.m_Out[i] = glm::inverse(m.m_A[i]);
        benchmark::DoNotOptimize(m.m_Out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Inverse_Eigen(benchmark::State& state)
{
    TMatrixArrays<Eigen::Matrix4f> m(&ToEigen);
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            m.m_Out[i] = m.m_A[i].inverse();
        benchmark::DoNotOptimize(m.m_Out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// ---------------------------------------------------------------------------------------------------
// Quaternion slerp

void BM_Slerp_Vordale(benchmark::State& state)
{
    const SInputs& in = Inputs();
    std::vector<CQuaternion> out(kCount);
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
        {
            out[i] = in.m_QuatsA[i];
            out[i].Slerp(in.m_T[i], in.m_QuatsB[i], MATH_TWO_PI);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Slerp_Glm(benchmark::State& state)
{
    const SInputs& in = Inputs();
    std::vector<glm::quat> a, b, out(kCount);
    for (i32 i = 0; i < kCount; ++i)
    {
        a.push_back(glm::quat(in.m_QuatsA[i].w, in.m_QuatsA[i].x, in.m_QuatsA[i].y, in.m_QuatsA[i].z));
        b.push_back(glm::quat(in.m_QuatsB[i].w, in.m_QuatsB[i].x, in.m_QuatsB[i].y, in.m_QuatsB[i].z));
    }
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            out[i] = glm::slerp(a[i], b[i], in.m_T[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Slerp_Eigen(benchmark::State& state)
{
    const SInputs& in = Inputs();
    TAlignedVector<Eigen::Quaternionf> a, b, out(kCount);
    for (i32 i = 0; i < kCount; ++i)
    {
        a.push_back(Eigen::Quaternionf(in.m_QuatsA[i].w, in.m_QuatsA[i].x, in.m_QuatsA[i].y, in.m_QuatsA[i].z));
        b.push_back(Eigen::Quaternionf(in.m_QuatsB[i].w, in.m_QuatsB[i].x, in.m_QuatsB[i].y, in.m_QuatsB[i].z));
    }
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            out[i] = a[i].slerp(in.m_T[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// ---------------------------------------------------------------------------------------------------
// Vector normalise

void BM_Normalize_Vordale(benchmark::State& state)
{
    const SInputs& in = Inputs();
    std::vector<CVector3f> out(kCount);
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            out[i] = in.m_Vectors[i].GetNormalized();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Normalize_Glm(benchmark::State& state)
{
    const SInputs& in = Inputs();
    std::vector<glm::vec3> a, out(kCount);
    for (const CVector3f& v : in.m_Vectors)
        a.push_back(glm::vec3(v.x, v.y, v.z));
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            out[i] = glm::normalize(a[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Normalize_Eigen(benchmark::State& state)
{
    const SInputs& in = Inputs();
    std::vector<Eigen::Vector3f> a, out(kCount);
    for (const CVector3f& v : in.m_Vectors)
        a.push_back(Eigen::Vector3f(v.x, v.y, v.z));
    for (auto _ : state)
    {
        for (i32 i = 0; i < kCount; ++i)
            out[i] = a[i].normalized();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_Multiply_Vordale);
BENCHMARK(BM_Multiply_Glm);
BENCHMARK(BM_Multiply_Eigen);
BENCHMARK(BM_Inverse_Vordale);
BENCHMARK(BM_Inverse_Glm);
BENCHMARK(BM_Inverse_Eigen);
BENCHMARK(BM_Slerp_Vordale);
BENCHMARK(BM_Slerp_Glm);
BENCHMARK(BM_Slerp_Eigen);
BENCHMARK(BM_Normalize_Vordale);
BENCHMARK(BM_Normalize_Glm);
BENCHMARK(BM_Normalize_Eigen);

// Console output as usual, plus the CPU time per iteration of every run, for the ratios.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // With --benchmark_repetitions the median stands for the benchmark; otherwise the single run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_Medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_Times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::map<std::string, f64> times = m_Times;
        for (const auto& median : m_Medians)
            times[median.first] = median.second;
        std::printf("\nEngine time / faster peer (below 1.0 is faster than both):\n");
        for (const char* op : {"Multiply", "Inverse", "Slerp", "Normalize"})
        {
            const std::string base = std::string("BM_") + op + "_";
            const auto ours = times.find(base + "Vordale");
            const auto glm = times.find(base + "Glm");
            const auto eigen = times.find(base + "Eigen");
            if (ours == times.end() || glm == times.end() || eigen == times.end())
                continue;
            const f64 peer = glm->second < eigen->second ? glm->second : eigen->second;
            const char* peerName = glm->second < eigen->second ? "glm" : "Eigen";
            std::printf("  %-10s %.3f (vs %s; glm %.3f, Eigen %.3f)\n", op, ours->second / peer, peerName,
                        ours->second / glm->second, ours->second / eigen->second);
        }
    }

private:
    std::map<std::string, f64> m_Times;
    std::map<std::string, f64> m_Medians;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
