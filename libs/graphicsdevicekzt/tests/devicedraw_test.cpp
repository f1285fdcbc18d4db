// Tests of draws, dispatches and input assembly, and of shader-resource, sampler and unordered-access
// binding on a device over the null GPU.
#include <cstring>

#include "libs/graphicsdevicekzt/tests/graphicsdevicetestfixture.h"
#include "platform/d3d11/programcontainer.h"

using namespace NDx11;

namespace
{
class DrawTest : public GraphicsDeviceTest
{
protected:
    void SetUp() override
    {
        GraphicsDeviceTest::SetUp();
        Create();
        STextureBufferParams params;
        params.m_Format = DXGI_FORMAT_R32_UINT;
        params.m_ElementCount = 64;
        params.m_DrawIndirectArgs = 1;
        params.m_UnorderedAccess = 1;
        params.m_Name = "args";
        m_Arguments = CreateTextureBuffer(m_Device, params);
        ASSERT_NE(m_Arguments, nullptr);
        NullContextClearCalls(Native());
    }
    void TearDown() override
    {
        if (m_Arguments)
            DestroyTextureBuffer(m_Device, m_Arguments);
        GraphicsDeviceTest::TearDown();
    }
    u32 Draws() const { return m_Device->m_FrameCounters[FRAMECOUNTER_DRAW_CALLS]; }
    u32 Calls(ENullGpuCall call) const { return NullContextCountCalls(Native(), call); }

    Graphics::HTextureBuffer_t* m_Arguments = nullptr;
};

// ---- Draws ------------------------------------------------------------------------------------------------------

TEST_F(DrawTest, DrawsCountAndDispatchesDoNot)
{
    struct SCase
    {
        void (*m_Call)(Graphics::HContext_t*, Graphics::HTextureBuffer_t*);
        ENullGpuCall m_Native;
        u32 m_NativeCalls;
        u32 m_Counted;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {[](Graphics::HContext_t* c, Graphics::HTextureBuffer_t*) { Draw(c, 0, 3); }, E_NULLGPU_Draw, 1, 1, "draw"},
        {[](Graphics::HContext_t* c, Graphics::HTextureBuffer_t*) { DrawIndexed(c, 0, 6, 2); }, E_NULLGPU_DrawIndexed,
         1, 1, "indexed"},
        {[](Graphics::HContext_t* c, Graphics::HTextureBuffer_t*) { DrawInstanced(c, 0, 3, 0, 4); },
         E_NULLGPU_DrawInstanced, 1, 1, "instanced"},
        {[](Graphics::HContext_t* c, Graphics::HTextureBuffer_t*) { DrawIndexedInstanced(c, 0, 3, 4); },
         E_NULLGPU_DrawIndexedInstanced, 1, 1, "indexed instanced"},
        {[](Graphics::HContext_t* c, Graphics::HTextureBuffer_t* a) { DrawInstancedIndirect(c, a, 0); },
         E_NULLGPU_DrawInstancedIndirect, 1, 1, "instanced indirect"},
        {[](Graphics::HContext_t* c, Graphics::HTextureBuffer_t* a) { DrawIndexedInstancedIndirect(c, a, 20); },
         E_NULLGPU_DrawIndexedInstancedIndirect, 1, 1, "indexed instanced indirect"},
        {[](Graphics::HContext_t* c, Graphics::HTextureBuffer_t* a) { MultiDrawIndexedInstancedIndirect(c, 5, a, 0); },
         E_NULLGPU_DrawIndexedInstancedIndirect, 5, 0, "multi-draw: five draws, none counted"},
        {[](Graphics::HContext_t* c, Graphics::HTextureBuffer_t*) { Dispatch(c, 4, 2, 1); }, E_NULLGPU_Dispatch, 1, 0,
         "dispatch"},
        {[](Graphics::HContext_t* c, Graphics::HTextureBuffer_t* a) { DispatchIndirect(c, a, 0); },
         E_NULLGPU_DispatchIndirect, 1, 0, "indirect dispatch"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        NullContextClearCalls(Native());
        const u32 before = Draws();
        c.m_Call(m_Context, m_Arguments);
        EXPECT_EQ(Calls(c.m_Native), c.m_NativeCalls);
        EXPECT_EQ(Draws() - before, c.m_Counted);
    }
    // The multi-draw steps 20 bytes per draw.
    const std::vector<SNullGpuCall>& calls = NullContextCalls(Native());
    NullContextClearCalls(Native());
    MultiDrawIndexedInstancedIndirect(m_Context, 3, m_Arguments, 8);
    std::vector<u32> offsets;
    for (const SNullGpuCall& call : calls)
        if (call.m_Call == E_NULLGPU_DrawIndexedInstancedIndirect)
            offsets.push_back(call.m_Slot);
    EXPECT_EQ(offsets, (std::vector<u32>{8, 28, 48}));
}

TEST_F(DrawTest, DrawsApplyPendingStateFirst)
{
    ResetContextState(m_Context);
    NullContextClearCalls(Native());
    Draw(m_Context, 0, 3);
    const std::vector<SNullGpuCall>& calls = NullContextCalls(Native());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().m_Call, E_NULLGPU_Draw);
    EXPECT_EQ(Calls(E_NULLGPU_OMSetBlendState), 1u) << "the state objects reach the GPU with the draw";
    EXPECT_EQ(Calls(E_NULLGPU_OMSetDepthStencilState), 1u);
    EXPECT_TRUE(m_Errors.empty()) << "the reset state is one the GPU accepts";
    NullContextClearCalls(Native());
    Draw(m_Context, 0, 3);
    EXPECT_EQ(Calls(E_NULLGPU_OMSetBlendState), 0u) << "nothing pending the second time";
}

TEST_F(DrawTest, BadCountsAreRefused)
{
    CAssertRecorder recorder;
    Draw(m_Context, 0, 0);
    DrawIndexed(m_Context, 0, -1, 0);
    DrawIndexedInstancedIndirect(m_Context, nullptr, 0);
    DispatchIndirect(m_Context, nullptr, 0);
    EXPECT_EQ(NullContextCalls(Native()).size(), 0u);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_ASSERTED(recorder, "vertex_count > 0");
    EXPECT_ASSERTED(recorder, "index_count > 0");
    EXPECT_ASSERTED(recorder, "draw_params != NULL && draw_params->m_Buffer != NULL");
    EXPECT_ASSERTED(recorder, "dispatch_params != NULL && dispatch_params->m_Buffer != NULL");
}

// ---- Input assembly -----------------------------------------------------------------------------------------------

TEST_F(DrawTest, IndexBufferAndTopologyAreCompared)
{
    SIndexBufferParams params(INDEXTYPE_32, 12, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, "ib", SGraphicsMemoryTag());
    Graphics::HIndexBuffer_t* indices = CreateIndexBuffer(m_Device, params);
    SetIndexBuffer(m_Context, indices);
    SetIndexBuffer(m_Context, indices);
    EXPECT_EQ(Calls(E_NULLGPU_IASetIndexBuffer), 1u) << "the same buffer twice reaches the GPU once";
    EXPECT_EQ(NullContextCalls(Native()).back().m_Value, u64(DXGI_FORMAT_R32_UINT));
    SetIndexBuffer(m_Context, nullptr);
    EXPECT_EQ(Calls(E_NULLGPU_IASetIndexBuffer), 2u);
    EXPECT_EQ(NullContextCalls(Native()).back().m_Value, u64(DXGI_FORMAT_R16_UINT)) << "null unbinds as 16-bit";

    SetPrimitiveType(m_Context, 4);
    SetPrimitiveType(m_Context, 4);
    EXPECT_EQ(Calls(E_NULLGPU_IASetPrimitiveTopology), 1u);
    CAssertRecorder recorder;
    SetPrimitiveType(m_Context, 7);
    EXPECT_EQ(Calls(E_NULLGPU_IASetPrimitiveTopology), 1u) << "an unknown topology is refused";
    EXPECT_EQ(m_Context->m_Topology, 4u);
    DestroyIndexBuffer(m_Device, indices);
}

TEST_F(DrawTest, VertexBufferBindsTheCurrentCopy)
{
    SVertexBufferParams params(16, 10, USAGETYPE_DYNAMIC, POOLTYPE_DEFAULT, "vb", SGraphicsMemoryTag());
    params.m_CopyCount = 3;
    Graphics::HVertexBuffer_t* buffer = CreateVertexBuffer(m_Device, params);
    ASSERT_NE(buffer, nullptr);
    buffer->m_CurrentCopy = 2;
    SetVertexBuffer(m_Context, buffer, 1, 0, 16);
    ASSERT_EQ(Calls(E_NULLGPU_IASetVertexBuffers), 1u);
    EXPECT_EQ(NullContextCalls(Native()).back().m_Object, buffer->m_Buffer[2]);
    EXPECT_EQ(NullContextCalls(Native()).back().m_Slot, 1u);
    ClearVertexBuffers(m_Context);
    EXPECT_EQ(NullContextCalls(Native()).back().m_Count, 4u);
    DestroyVertexBuffer(m_Device, buffer);
}

TEST(PrimitiveCounts, ConvertBothWays)
{
    struct SCase
    {
        u32 m_Topology;
        u32 m_Vertices;
        u32 m_Primitives;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {4, 7, 2, "triangle list rounds down"}, {5, 7, 5, "triangle strip"}, {3, 5, 4, "line strip"},
        {2, 7, 3, "line list"},                 {1, 9, 9, "points"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(VertexCountToPrimitiveCount(c.m_Topology, c.m_Vertices), c.m_Primitives);
    }
    EXPECT_EQ(PrimitiveCountToVertexCount(4, 2), 6u);
    EXPECT_EQ(PrimitiveCountToVertexCount(5, 2), 4u);
    CAssertRecorder recorder;
    EXPECT_EQ(PrimitiveCountToVertexCount(9, 2), 0u);
    EXPECT_EQ(VertexCountToPrimitiveCount(0, 2), 0u);
}

// ---- Binding ------------------------------------------------------------------------------------------------------

TEST_F(DrawTest, FragmentTexturesShareTheCachedSampler)
{
    Graphics::HTexture_t first{}, second{};
    first.m_SRV = m_Arguments->m_SRV;
    second.m_SRV = m_Arguments->m_SRV;
    SSamplerStateParams params;
    Graphics::HSamplerState_t* sampler = CreateSamplerState(m_Device, params);
    SetFragmentTexture(m_Context, 0, &first, sampler);
    SetFragmentTexture(m_Context, 0, &second, sampler);
    EXPECT_EQ(Calls(E_NULLGPU_SetSamplers), 1u) << "one sampler with two textures is bound once";
    EXPECT_EQ(Calls(E_NULLGPU_SetShaderResources), 2u);

    SetFragmentTexture(m_Context, 0, nullptr, nullptr);
    EXPECT_EQ(Calls(E_NULLGPU_SetSamplers), 1u) << "null leaves the sampler alone";
    EXPECT_EQ(m_Context->m_FragmentSamplers[0], sampler);
    ClearFragmentTextures(m_Context, 0, 3);
    EXPECT_EQ(m_Context->m_FragmentSamplers[0], nullptr);
    SetFragmentSamplerState(m_Context, 0, sampler);
    EXPECT_EQ(Calls(E_NULLGPU_SetSamplers), 2u) << "the cache was forgotten";
    SetFragmentSamplerStateForced(m_Context, 0, sampler);
    EXPECT_EQ(Calls(E_NULLGPU_SetSamplers), 3u);
    DestroySamplerState(m_Device, sampler);
}

TEST_F(DrawTest, StageFamiliesReachTheirStages)
{
    SSamplerStateParams params;
    Graphics::HSamplerState_t* sampler = CreateSamplerState(m_Device, params);
    SetVertexSamplerState(m_Context, 1, sampler);
    SetHullSamplerState(m_Context, 1, sampler);
    SetDomainSamplerState(m_Context, 1, sampler);
    SetGeometrySamplerState(m_Context, 1, sampler);
    SetComputeSamplerState(m_Context, 1, sampler);
    SetVertexTextureBuffer(m_Context, 3, m_Arguments);
    SetGeometryShaderResource(m_Context, 3, nullptr);
    ClearDomainShaderResources(m_Context, 2, 5);
    const u32 stages[] = {SHADER_STAGE_VERTEX, SHADER_STAGE_HULL, SHADER_STAGE_DOMAIN, SHADER_STAGE_GEOMETRY,
                          SHADER_STAGE_COMPUTE};
    for (u32 stage : stages)
        EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_SetSamplers, stage), 1u) << stage;
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_SetShaderResources, SHADER_STAGE_VERTEX), 1u);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_SetShaderResources, SHADER_STAGE_GEOMETRY), 1u);
    EXPECT_EQ(NullContextCalls(Native()).back().m_Count, 4u);
    EXPECT_TRUE(NullDeviceMessages(m_Device->m_Device).empty());
    DestroySamplerState(m_Device, sampler);
}

TEST_F(DrawTest, SlotsPastTheLimitsAreRefused)
{
    SSamplerStateParams params;
    Graphics::HSamplerState_t* sampler = CreateSamplerState(m_Device, params);
    CAssertRecorder recorder;
    SetFragmentShaderResource(m_Context, 128, nullptr);
    SetVertexSamplerState(m_Context, 16, sampler);
    SetFragmentSamplerState(m_Context, 16, sampler);
    SetComputeUnorderedBuffer(m_Context, 8, m_Arguments, -1);
    ClearComputeShaderResources(m_Context, 5, 128);
    ClearComputeUnorderedAccessViews(m_Context, 3, 2);
    EXPECT_EQ(NullContextCalls(Native()).size(), 0u);
    EXPECT_ASSERTED(recorder, "index < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT");
    EXPECT_ASSERTED(recorder, "index < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT");
    EXPECT_ASSERTED(recorder, "index < D3D11_PS_CS_UAV_REGISTER_COUNT");
    EXPECT_ASSERTED(recorder, "first <= last && last < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT");
    DestroySamplerState(m_Device, sampler);
}

TEST_F(DrawTest, SystemMemoryTextureBufferIsNotBound)
{
    STextureBufferParams params;
    params.m_Format = DXGI_FORMAT_R32_FLOAT;
    params.m_ElementCount = 8;
    params.m_PoolType = POOLTYPE_SYSMEM;
    Graphics::HTextureBuffer_t* staging = CreateTextureBuffer(m_Device, params);
    ASSERT_NE(staging, nullptr);
    NullContextClearCalls(Native());
    CAssertRecorder recorder;
    SetFragmentTextureBuffer(m_Context, 0, staging);
    EXPECT_ASSERTED(recorder, "!buffer || buffer->m_Staging==0");
    EXPECT_EQ(Calls(E_NULLGPU_SetShaderResources), 0u);
    DestroyTextureBuffer(m_Device, staging);
}

TEST_F(DrawTest, UnorderedBufferInitialCount)
{
    SetComputeUnorderedBuffer(m_Context, 2, m_Arguments, -1);
    EXPECT_EQ(NullContextCalls(Native()).back().m_Value, 0u) << "-1 passes no counts";
    SetComputeUnorderedBuffer(m_Context, 2, m_Arguments, 0);
    EXPECT_EQ(NullContextCalls(Native()).back().m_Value, u64(1) << 32) << "0 passes a count of 0";
    SetComputeUnorderedBuffer(m_Context, 2, nullptr, -1);
    ClearComputeUnorderedBuffers(m_Context, 0, 7);
    EXPECT_EQ(NullContextCalls(Native()).back().m_Count, 8u);
}
} // namespace
