// The null GPU's context calls against a plain non-inlined function taking the same arguments, with the
// call log off and on, in the same run; prints the ratios against the limits (4x off, 10x on).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/benchreport.h"
#include "platform/d3d11/nullgpu.h"

using namespace NDx11;

namespace
{
constexpr int CALLS = 1000;

// What a plain binding function does: store the arguments where the caller can see them.
IBuffer* g_PlainBuffers[16];
IBlendState* g_PlainBlend;
float g_PlainFactor[4];
uint32_t g_PlainMask;
uint32_t g_PlainTopology;

__attribute__((noinline, noipa)) void PlainSetConstantBuffers(void*, uint32_t start, uint32_t count,
                                                              IBuffer* const* buffers)
{
    for (uint32_t i = 0; i < count; ++i)
        g_PlainBuffers[start + i] = buffers[i];
}

__attribute__((noinline, noipa)) void PlainSetBlendState(void*, IBlendState* state, const float factor[4],
                                                         uint32_t mask)
{
    g_PlainBlend = state;
    for (int i = 0; i < 4; ++i)
        g_PlainFactor[i] = factor[i];
    g_PlainMask = mask;
}

__attribute__((noinline, noipa)) void PlainSetTopology(void*, uint32_t topology)
{
    g_PlainTopology = topology;
}

const char* const CALL_NAMES[] = {"SetConstantBuffers", "OMSetBlendState", "IASetPrimitiveTopology"};

struct SGpu
{
    IDevice* m_Device = nullptr;
    IContext* m_Context = nullptr;
    IBuffer* m_Buffer = nullptr;
    IBlendState* m_Blend = nullptr;

    SGpu()
    {
        CreateD3dDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, 0, nullptr, 0, D3D11_SDK_VERSION, &m_Device, nullptr,
                        &m_Context);
        SBufferDesc desc{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        m_Device->CreateBuffer(&desc, nullptr, &m_Buffer);
        SBlendDesc blend;
        m_Device->CreateBlendState(&blend, &m_Blend);
    }
    ~SGpu()
    {
        SafeRelease(m_Blend);
        SafeRelease(m_Buffer);
        SafeRelease(m_Context);
        SafeRelease(m_Device);
    }
};

void Run(benchmark::State& state, int call, bool recording)
{
    SGpu gpu;
    NullContextSetRecording(gpu.m_Context, recording);
    IContext* context = gpu.m_Context;
    IBuffer* buffers[1] = {gpu.m_Buffer};
    const float factor[4] = {1, 1, 1, 1};
    void* plain_state = &g_PlainBuffers;
    benchmark::DoNotOptimize(context);
    benchmark::DoNotOptimize(plain_state);
    RunPaired(
        state,
        [&]
        {
            for (int i = 0; i < CALLS; ++i)
            {
                if (call == 0)
                    context->PSSetConstantBuffers(uint32_t(i & 7), 1, buffers);
                else if (call == 1)
                    context->OMSetBlendState(gpu.m_Blend, factor, uint32_t(i));
                else
                    context->IASetPrimitiveTopology(uint32_t(i & 3));
            }
            benchmark::ClobberMemory();
            NullContextClearCalls(context);
        },
        [&]
        {
            for (int i = 0; i < CALLS; ++i)
            {
                if (call == 0)
                    PlainSetConstantBuffers(plain_state, uint32_t(i & 7), 1, buffers);
                else if (call == 1)
                    PlainSetBlendState(plain_state, gpu.m_Blend, factor, uint32_t(i));
                else
                    PlainSetTopology(plain_state, uint32_t(i & 3));
            }
            benchmark::ClobberMemory();
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * CALLS);
}

std::string Key(int call, bool recording)
{
    return std::string("NullGpu/") + CALL_NAMES[call] + (recording ? "/recording" : "/silent");
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    for (bool recording : {false, true})
        for (int call = 0; call < 3; ++call)
            benchmark::RegisterBenchmark(Key(call, recording).c_str(),
                                         [call, recording](benchmark::State& state) { Run(state, call, recording); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);

    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nNull GPU context calls against a plain non-inlined function with the same arguments (median):\n");
    for (bool recording : {false, true})
        for (int call = 0; call < 3; ++call)
        {
            const std::string key = Key(call, recording);
            PrintTarget(key.c_str(), reporter.Ratio(key), recording ? 10.0 : 4.0, true);
        }
    return 0;
}
