// A draw through the device layer with state churn (every fourth draw changes the depth test; each writes
// 16 fragment constant registers, binds 4 textures with 2 samplers and draws) against the same null-GPU
// calls made directly, call log off, in the same run; prints the ratio against 1.5x and the draw rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/benchreport.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"
#include "platform/d3d11/nullgpu.h"
#include "platform/d3d11/programcontainer.h"
#include "platform/d3d11/virtualwindow.h"

using namespace NDx11;

namespace
{
constexpr int DRAWS = 1000;
constexpr u32 REGISTERS = 16;

void* Allocate(void*, u64, u64 size, u64 alignment, u8, u32)
{
    const u64 align = alignment < 16 ? 16 : alignment;
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void Free(void*, u64, void* block)
{
    std::free(block);
}

struct SScene
{
    SVirtualWindow* m_Window = nullptr;
    SGraphicsDevice* m_Device = nullptr;
    Graphics::HContext_t* m_Context = nullptr;
    Graphics::HVertexProgram_t* m_Program = nullptr;
    Graphics::HTextureBuffer_t* m_Resource = nullptr;
    Graphics::HTexture_t m_Textures[4] = {};
    Graphics::HSamplerState_t* m_Samplers[2] = {};
    // The direct path's own objects.
    IBuffer* m_Constants = nullptr;
    IDepthStencilState* m_DepthStates[2] = {};

    SScene()
    {
        NullGpuConfig().m_RecordCalls = false;
        SDeviceCreateParams params;
        params.m_Allocate = &Allocate;
        params.m_Free = &Free;
        params.m_Width = 64;
        params.m_Height = 64;
        SVirtualWindowParams window;
        window.m_Rect = {0, 0, 64, 64};
        m_Window = VirtualWindowCreate(window);
        params.m_Window = m_Window;
        m_Device = CreateDevice(params);
        m_Context = GetImmediateContext(m_Device);
        SSwapChainInitParams init;
        init.m_Width = 64;
        init.m_Height = 64;
        InitializeDevice(m_Device, init);
        NullContextSetRecording(m_Context->m_DeviceContext, false);

        SProgramContainer container;
        container.m_Stage = SHADER_STAGE_VERTEX;
        std::vector<u8> code;
        ProgramContainerWrite(container, &code);
        SProgramParams program;
        program.m_Code = code.data();
        program.m_CodeSize = code.size();
        m_Program = CreateVertexProgram(m_Device, program);
        SetVertexProgram(m_Context, m_Program);

        STextureBufferParams resource;
        resource.m_Format = DXGI_FORMAT_R32_FLOAT;
        resource.m_ElementCount = 16;
        m_Resource = CreateTextureBuffer(m_Device, resource);
        for (Graphics::HTexture_t& texture : m_Textures)
            texture.m_SRV = m_Resource->m_SRV;
        for (u32 i = 0; i < 2; ++i)
        {
            SSamplerStateParams sampler;
            sampler.m_MinFilter = i;
            m_Samplers[i] = CreateSamplerState(m_Device, sampler);
        }
        SetFragmentProgramFloatConstantCount(m_Context, 0, 0, REGISTERS);

        SBufferDesc desc{REGISTERS * 16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        m_Device->m_Device->CreateBuffer(&desc, nullptr, &m_Constants);
        for (u32 i = 0; i < 2; ++i)
        {
            SDepthStencilDesc depth;
            depth.m_DepthEnable = i;
            m_Device->m_Device->CreateDepthStencilState(&depth, &m_DepthStates[i]);
        }
    }
    ~SScene()
    {
        SafeRelease(m_Constants);
        SafeRelease(m_DepthStates[0]);
        SafeRelease(m_DepthStates[1]);
        DestroySamplerState(m_Device, m_Samplers[0]);
        DestroySamplerState(m_Device, m_Samplers[1]);
        DestroyTextureBuffer(m_Device, m_Resource);
        DestroyVertexProgram(m_Device, m_Program);
        DestroyDevice(m_Device);
        VirtualWindowDestroy(m_Window);
        NullGpuConfigReset();
    }
};

void DrawWithChurn(benchmark::State& state)
{
    SScene scene;
    Graphics::HContext_t* context = scene.m_Context;
    IContext* native = context->m_DeviceContext;
    f32 registers[REGISTERS][4] = {};
    RunPaired(
        state,
        [&]
        {
            for (int i = 0; i < DRAWS; ++i)
            {
                if ((i & 3) == 0)
                    SetDepthTest(context, u32(i >> 2) & 1);
                registers[0][0] = f32(i);
                SetFragmentProgramFloatConstants(context, 0, 0, &registers[0][0], REGISTERS);
                for (u32 slot = 0; slot < 4; ++slot)
                    SetFragmentTexture(context, slot, &scene.m_Textures[slot], scene.m_Samplers[slot & 1]);
                DrawIndexed(context, 0, 6, 0);
            }
            benchmark::ClobberMemory();
        },
        [&]
        {
            for (int i = 0; i < DRAWS; ++i)
            {
                if ((i & 3) == 0)
                    native->OMSetDepthStencilState(scene.m_DepthStates[(i >> 2) & 1], 0);
                registers[0][0] = f32(i);
                SMappedSubresource mapped;
                native->Map(scene.m_Constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
                std::memcpy(mapped.m_Data, registers, sizeof(registers));
                native->Unmap(scene.m_Constants, 0);
                for (u32 slot = 0; slot < 4; ++slot)
                    native->PSSetShaderResources(slot, 1, &scene.m_Textures[slot].m_SRV);
                native->DrawIndexed(6, 0, 0);
            }
            benchmark::ClobberMemory();
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * DRAWS);
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    benchmark::RegisterBenchmark("DeviceLayer/DrawWithChurn", &DrawWithChurn)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nDevice-layer draws with churn against the same null-GPU calls made directly (median):\n");
    PrintTarget("DeviceLayer/DrawWithChurn", reporter.Ratio("DeviceLayer/DrawWithChurn"), 1.5, true);
    const double microseconds = reporter.OwnTime("DeviceLayer/DrawWithChurn");
    if (microseconds > 0)
        std::printf("Draws per second on one thread: %.2f M (target at least 2 M)\n", DRAWS / microseconds);
    return 0;
}
