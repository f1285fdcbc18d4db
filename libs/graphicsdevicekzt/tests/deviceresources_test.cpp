// Tests of buffer creation, programs, queries and command buffers, the render-state cache and the float
// constants on a device over the null GPU.
#include <cstring>

#include "libs/corelibs/memory/memory.h"
#include "libs/graphicsdevicekzt/tests/graphicsdevicetestfixture.h"
#include "platform/d3d11/programcontainer.h"

using namespace NDx11;

namespace
{
/// The recorder saw exactly the one failed check (none when `failed` is null).
void ExpectOnlyFailure(const CAssertRecorder& recorder, const char* failed)
{
#if VD_ASSERTS_ENABLED
    if (!failed)
    {
        EXPECT_EQ(recorder.Count(), 0u);
        return;
    }
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.Asserts()[0].m_Expression, failed);
#else
    (void)recorder;
    (void)failed;
#endif
}

u32 BufferBytes(IBuffer* buffer)
{
    SBufferDesc desc;
    buffer->GetDesc(&desc);
    return desc.m_ByteWidth;
}

std::vector<u8> ProgramCode(EShaderStage stage)
{
    SProgramContainer program;
    program.m_Stage = stage;
    std::vector<u8> bytes;
    ProgramContainerWrite(program, &bytes);
    return bytes;
}

struct SNotified
{
    std::vector<std::pair<u32, std::string>> m_Created;
    u32 m_Destroyed = 0;
};

void OnCreated(void* user, void*, u32 type, const char* name)
{
    static_cast<SNotified*>(user)->m_Created.push_back({type, name ? name : "(none)"});
}

void OnDestroyed(void* user, void*, u32)
{
    ++static_cast<SNotified*>(user)->m_Destroyed;
}

// ---- Buffers ------------------------------------------------------------------------------------------------------

TEST(SGraphicsMemoryTag, PacksGroupPoolAndOrigin)
{
    struct SCase
    {
        u32 m_Group;
        u32 m_Flags;
        u8 m_Byte;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {70, 1, 0x86, "group bits above 5 dropped, flag bit 0 is the origin"},
        {5, 2, 0x45, "flag bit 1 is the pool bit"},
        {63, 0xFC, 0x3F, "flag bits above 1 dropped"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SGraphicsMemoryTag tag(c.m_Group, c.m_Flags);
        EXPECT_EQ(tag.m_Value, c.m_Byte);
        EXPECT_EQ(tag.GetGroup(), c.m_Byte & 0x3F);
        EXPECT_EQ(tag.IsPool(), (c.m_Byte & 0x40) != 0);
        EXPECT_EQ(tag.IsContent(), (c.m_Byte & 0x80) != 0);
    }
}

TEST_F(GraphicsDeviceTest, DynamicVertexBufferKeepsOneGpuBufferPerCopy)
{
    Create(false);
    SVertexBufferParams params(16, 100, USAGETYPE_DYNAMIC, POOLTYPE_DEFAULT, "particles", SGraphicsMemoryTag(12, 1));
    params.m_CopyCount = 3;
    const i32 depth = MemoryScopeGetDepth();
    Graphics::HVertexBuffer_t* buffer = CreateVertexBuffer(m_Device, params);
    EXPECT_EQ(MemoryScopeGetDepth(), depth) << "the memory scope is popped again";
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->m_SizeInfo & 0x3FFFFFFF, 4800u);
    EXPECT_EQ(buffer->m_CopyCount, 3u);
    EXPECT_TRUE(buffer->m_MultiBuffered);
    for (u32 copy = 0; copy < 3; ++copy)
    {
        ASSERT_NE(buffer->m_Buffer[copy], nullptr);
        EXPECT_EQ(BufferBytes(buffer->m_Buffer[copy]), 1600u);
        EXPECT_EQ(NullObjectDebugName(buffer->m_Buffer[copy]), "particles");
    }
    EXPECT_EQ(buffer->m_Buffer[3], nullptr);
    EXPECT_EQ(buffer->m_MemoryTag, 0x8C);
    EXPECT_EQ(GetVertexBufferSize(buffer), 1600u);
    DestroyVertexBuffer(m_Device, buffer);
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_VERTEXBUFFER], 0);
}

TEST_F(GraphicsDeviceTest, VertexBufferPreconditions)
{
    Create(false);
    struct SCase
    {
        i32 m_Usage;
        i32 m_Pool;
        i32 m_Copies;
        bool m_Unordered;
        bool m_View;
        const char* m_Failed;
        bool m_Made;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, 2, false, false,
         "!(params.m_UsageType != USAGETYPE_DYNAMIC && vb_count > 1)", true, "copies of a static buffer"},
        {USAGETYPE_DYNAMIC, POOLTYPE_SYSMEM, 2, false, false, "!(params.m_PoolType == POOLTYPE_SYSMEM && vb_count > 1)",
         true, "copies in system memory"},
        {USAGETYPE_DEFAULT, POOLTYPE_SYSMEM, -1, true, false,
         "params.m_PoolType != POOLTYPE_SYSMEM || params.m_UnorderedAccess==false", true, "unordered in system memory"},
        {USAGETYPE_DYNAMIC, POOLTYPE_DEFAULT, 5, false, false, "vb_count <= ARRAY_LENGTH(buffer->m_Buffer)", false,
         "five copies do not fit the record"},
        {USAGETYPE_DYNAMIC, POOLTYPE_DEFAULT, -5, false, false, nullptr, true, "negative copy count: one"},
        {USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, 1, true, true, nullptr, true, "raw views"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertRecorder recorder;
        SVertexBufferParams params(16, 3, c.m_Usage, c.m_Pool, "vb", SGraphicsMemoryTag(4, 0));
        params.m_CopyCount = c.m_Copies;
        params.m_UnorderedAccess = c.m_Unordered;
        params.m_CreateSRV = c.m_View;
        Graphics::HVertexBuffer_t* buffer = CreateVertexBuffer(m_Device, params);
        EXPECT_EQ(buffer != nullptr, c.m_Made);
        ExpectOnlyFailure(recorder, c.m_Failed);
        if (buffer && c.m_Unordered && c.m_Pool == POOLTYPE_DEFAULT)
        {
            SUnorderedAccessViewDesc desc;
            buffer->m_UAV->GetDesc(&desc);
            EXPECT_EQ(desc.m_Format, u32(DXGI_FORMAT_R32_TYPELESS));
            EXPECT_EQ(desc.m_NumElements, 12u);
        }
        if (buffer)
            DestroyVertexBuffer(m_Device, buffer);
    }
}

TEST_F(GraphicsDeviceTest, IndexBufferCreation)
{
    Create(false);
    const u16 indices[5] = {0, 1, 2, 2, 1};
    SIndexBufferParams immutable(INDEXTYPE_16, 6, USAGETYPE_IMMUTABLE, POOLTYPE_DEFAULT, "ib", SGraphicsMemoryTag());
    Graphics::HIndexBuffer_t* without_data = CreateIndexBuffer(m_Device, immutable);
    ASSERT_NE(without_data, nullptr);
    EXPECT_EQ(without_data->m_Buffer, nullptr) << "made on its first unlock";
    EXPECT_EQ(without_data->m_ElementSize, 2u);

    SIndexBufferParams odd(INDEXTYPE_16, 5, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, "odd", SGraphicsMemoryTag());
    odd.m_Data = indices;
    odd.m_UnorderedAccess = 1;
    Graphics::HIndexBuffer_t* unaligned = nullptr;
    {
        CAssertRecorder recorder;
        unaligned = CreateIndexBuffer(m_Device, odd);
        ExpectOnlyFailure(recorder, "(desc.ByteWidth & 3) == 0");
    }
    ASSERT_NE(unaligned, nullptr);
    EXPECT_EQ(BufferBytes(unaligned->m_Buffer), 10u);

    SIndexBufferParams unknown(7, 3, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, nullptr, SGraphicsMemoryTag());
    {
        CAssertRecorder recorder;
        EXPECT_EQ(CreateIndexBuffer(m_Device, unknown), nullptr);
        ExpectOnlyFailure(recorder, "params.m_IndexType == INDEXTYPE_16 || params.m_IndexType == INDEXTYPE_32");
    }
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_INDEXBUFFER], 2) << "the refused one was never counted";
    DestroyIndexBuffer(m_Device, without_data);
    DestroyIndexBuffer(m_Device, unaligned);
}

TEST_F(GraphicsDeviceTest, TextureBufferViews)
{
    Create(false);
    STextureBufferParams structured;
    structured.m_StructuredBuffer = 1;
    structured.m_StructureByteStride = 12;
    structured.m_ElementCount = 100;
    structured.m_UnorderedAccess = 1;
    Graphics::HTextureBuffer_t* buffer = CreateTextureBuffer(m_Device, structured);
    ASSERT_NE(buffer->m_UAV, nullptr);
    SUnorderedAccessViewDesc view;
    buffer->m_UAV->GetDesc(&view);
    EXPECT_EQ(view.m_NumElements, 100u);
    EXPECT_EQ(view.m_Format, u32(DXGI_FORMAT_UNKNOWN));
    DestroyTextureBuffer(m_Device, buffer);

    // A typed buffer's unordered-access view takes the buffer's format.
    STextureBufferParams typed;
    typed.m_Format = DXGI_FORMAT_R32_FLOAT;
    typed.m_ElementCount = 1024;
    typed.m_UnorderedAccess = 1;
    buffer = CreateTextureBuffer(m_Device, typed);
    ASSERT_NE(buffer->m_UAV, nullptr);
    buffer->m_UAV->GetDesc(&view);
    EXPECT_EQ(view.m_Format, u32(DXGI_FORMAT_R32_FLOAT));
    EXPECT_TRUE(m_Errors.empty());
    Graphics::HVertexBuffer_t* shared = CreateVertexBufferFromTextureBuffer(m_Device, buffer);
    EXPECT_EQ(shared->m_Buffer[0], buffer->m_Buffer);
    EXPECT_EQ(shared->m_SizeInfo, 1u << 30);
    DestroyTextureBuffer(m_Device, buffer);
    EXPECT_NE(NullResourceBytes(shared->m_Buffer[0], 0), reinterpret_cast<const u8*>(1)) << "still referenced";
    DestroyVertexBufferSilent(m_Device, shared);

    structured.m_RawViews = 1;
    CAssertRecorder recorder;
    buffer = CreateTextureBuffer(m_Device, structured);
    EXPECT_ASSERTED(recorder, "element_size == 4");
    EXPECT_FALSE(m_Errors.empty()) << "the native layer refuses the mixed request";
    DestroyTextureBuffer(m_Device, buffer);
}

TEST_F(GraphicsDeviceTest, ConstantBufferNotificationCarriesNoName)
{
    SNotified notified;
    m_Params.m_OnResourceCreated = &OnCreated;
    m_Params.m_OnResourceDestroyed = &OnDestroyed;
    m_Params.m_CallbackUserData = &notified;
    Create(false);
    notified.m_Created.clear();
    SConstantBufferParams params;
    params.m_SizeInBytes = 64;
    params.m_UsageType = USAGETYPE_DYNAMIC;
    params.m_Name = "PerFrame";
    Graphics::HConstantBuffer_t* buffer = CreateConstantBuffer(m_Device, params);
    ASSERT_EQ(notified.m_Created.size(), 1u);
    EXPECT_EQ(notified.m_Created[0].first, u32(RESOURCETYPE_CONSTANTBUFFER));
    EXPECT_EQ(notified.m_Created[0].second, "(none)");
    EXPECT_EQ(NullObjectDebugName(buffer->m_Buffer), "PerFrame") << "the native buffer is named all the same";
    DestroyConstantBuffer(m_Device, buffer);
    EXPECT_EQ(notified.m_Destroyed, 1u);
}

// ---- Programs, queries and command buffers
// ------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, ProgramsKeepTheirCodeAndNullCodeMakesAnEmptyRecord)
{
    Create(false);
    const std::vector<u8> vertex = ProgramCode(SHADER_STAGE_VERTEX);
    SProgramParams params;
    params.m_Code = vertex.data();
    params.m_CodeSize = vertex.size();
    params.m_Name = "sky.vb";
    Graphics::HVertexProgram_t* program = CreateVertexProgram(m_Device, params);
    ASSERT_NE(program->m_Program, nullptr);
    ASSERT_EQ(program->m_ByteCodeSize, vertex.size());
    EXPECT_EQ(std::memcmp(program->m_ByteCode, vertex.data(), vertex.size()), 0);
    EXPECT_EQ(NullObjectDebugName(program->m_Program), "sky.vb");

    SProgramParams empty;
    empty.m_Name = "missing.fb";
    Graphics::HFragmentProgram_t* fragment = nullptr;
    {
        CAssertRecorder recorder;
        fragment = CreateFragmentProgram(m_Device, empty);
        EXPECT_ASSERTED(recorder, "creation_params.m_Code != 0");
    }
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->m_Program, nullptr);

    params.m_Name = "wrong.cb";
    Graphics::HComputeProgram_t* wrong = CreateComputeProgram(m_Device, params);
    ASSERT_EQ(m_Errors.size(), 1u) << "a vertex program's code as a compute program";
    EXPECT_EQ(m_Errors[0].m_Code, COMPUTEPROGRAM_CREATION_FAILED);

    SetVertexProgram(m_Context, program);
    EXPECT_EQ(NullContextBindings(Native()).m_Shaders[SHADER_STAGE_VERTEX], program->m_Program);
    DestroyVertexProgram(m_Device, program);
    EXPECT_EQ(NullContextBindings(Native()).m_Shaders[SHADER_STAGE_VERTEX], nullptr)
        << "a bound program is unbound before it goes";
    DestroyFragmentProgram(m_Device, fragment);
    DestroyComputeProgram(m_Device, wrong);
}

TEST_F(GraphicsDeviceTest, BeginFrameTimingUsesTheCurrentSlot)
{
    Create();
    m_Device->m_FrameSlot = 2;
    NullContextClearCalls(Native());
    BeginFrameTiming(m_Context);
    const std::vector<SNullGpuCall>& calls = NullContextCalls(Native());
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].m_Call, E_NULLGPU_End);
    EXPECT_EQ(calls[0].m_Object, m_Device->m_FrameBeginQueries[2]);
    EXPECT_EQ(calls[1].m_Call, E_NULLGPU_Begin);
    EXPECT_EQ(calls[1].m_Object, m_Device->m_FrameDisjointQueries[2]);
    EXPECT_EQ(NullContextBindings(Native()).m_ConstantBuffers[SHADER_STAGE_PIXEL][4],
              m_Context->m_AlphaTestCB->m_Buffer);

    Graphics::HQuery_t* query = CreateOcclusionQuery(m_Device);
    BeginQuery(m_Context, query);
    IQuery* raw = CreateTimestampDisjointQuery(m_Device);
    BeginRawQuery(m_Context, raw);
    u64 frequency = 7;
    EXPECT_EQ(GetTimestampFrequency(m_Context, raw, &frequency), 2u);
    EXPECT_EQ(frequency, 0u);
    raw->Release();
    DestroyQuery(m_Device, query);
}

TEST_F(GraphicsDeviceTest, ExecutedCommandBufferRebindsTheRecordedRenderSetup)
{
    m_Params.m_ThreadingFlags = THREADINGFLAG_THREADSAFE_DEVICE;
    Create();
    Graphics::HContext_t* deferred = CreateContext(m_Device);
    Graphics::HCommandBuffer_t* commands = CreateCommandBuffer(m_Device, SCommandBufferParams());
    Graphics::HRenderSetup_t setup{};
    setup.m_ColorTargets[0] = m_Device->m_BackBuffer;
    setup.m_ColorTargetCount = 1;
    SCommandBufferBinding binding;
    binding.m_CommandBuffer = commands;
    binding.m_RenderSetup = &setup;
    BeginCommandBuffer(deferred, binding);
    EXPECT_EQ(GetRenderSetup(deferred), &setup);
    SetCullMode(deferred, D3D11_CULL_NONE);
    ApplyPendingState(deferred);
    ASSERT_TRUE(EndCommandBuffer(deferred));
    ASSERT_NE(commands->m_CommandList, nullptr);

    ExecuteCommandBuffer(m_Context, commands);
    EXPECT_EQ(commands->m_CommandList, nullptr);
    EXPECT_EQ(commands->m_RenderSetup, nullptr);
    EXPECT_EQ(m_Device->m_CurrentRenderSetup, &setup);
    EXPECT_EQ(NullContextBindings(Native()).m_RenderTargets[0], m_Device->m_BackBuffer->m_RTV);

    CAssertRecorder recorder;
    ExecuteCommandBuffer(m_Context, commands);
    EXPECT_ASSERTED(recorder, "command_buffer->m_CommandList");
    DestroyCommandBuffer(m_Device, commands);
    DestroyContext(deferred);
}

// ---- Render-state cache
// ------------------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, FirstApplyAfterAResetBindsAllThreeStatesAndTheNextNone)
{
    Create();
    ResetContextState(m_Context);
    NullContextClearCalls(Native());
    ApplyPendingState(m_Context);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_OMSetDepthStencilState), 1u);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_OMSetBlendState), 1u);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_RSSetState), 1u);
    NullContextClearCalls(Native());
    ApplyPendingState(m_Context);
    EXPECT_TRUE(NullContextCalls(Native()).empty());

    // A field set and set back, or set twice, binds nothing.
    SetCullMode(m_Context, D3D11_CULL_NONE);
    SetCullMode(m_Context, D3D11_CULL_BACK);
    SetDepthWrite(m_Context, 1);
    SetBlendEnable(m_Context, 0);
    ApplyPendingState(m_Context);
    EXPECT_TRUE(NullContextCalls(Native()).empty());
    SetBlendColor(m_Context, 0x80FF0000);
    ApplyPendingState(m_Context);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_OMSetBlendState), 1u) << "a new blend colour rebinds";
    EXPECT_FLOAT_EQ(NullContextBindings(Native()).m_BlendFactor[2], 1.0f);
    EXPECT_NEAR(NullContextBindings(Native()).m_BlendFactor[3], 128.0f / 255.0f, 1e-6);
}

TEST_F(GraphicsDeviceTest, StateObjectsFollowThePackedKeys)
{
    Create();
    ResetContextState(m_Context);
    SetColorWriteMask(m_Context, 15);
    SetBlendFunction(m_Context, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ZERO);
    SetBlendEnable(m_Context, 1);
    SetStencilTest(m_Context, 1);
    SetStencilFunction(m_Context, D3D11_COMPARISON_EQUAL, 7, 0xF0);
    SetStencilOperation(m_Context, 1, 2, 3);
    SetFillMode(m_Context, D3D11_FILL_WIREFRAME);
    SetDepthClampEnable(m_Context, 1);
    ApplyPendingState(m_Context);
    const SNullContextBindings& bound = NullContextBindings(Native());
    SBlendDesc blend;
    bound.m_BlendState->GetDesc(&blend);
    EXPECT_EQ(blend.m_RenderTarget[0].m_RenderTargetWriteMask, 15);
    EXPECT_EQ(blend.m_RenderTarget[1].m_RenderTargetWriteMask, 0);
    EXPECT_EQ(blend.m_RenderTarget[5].m_SrcBlend, u32(D3D11_BLEND_SRC_ALPHA));
    EXPECT_EQ(blend.m_RenderTarget[5].m_DestBlend, u32(D3D11_BLEND_INV_SRC_ALPHA));
    EXPECT_EQ(blend.m_IndependentBlendEnable, 1u);
    SDepthStencilDesc depth;
    bound.m_DepthStencilState->GetDesc(&depth);
    EXPECT_EQ(depth.m_StencilReadMask, 0xF0);
    EXPECT_EQ(depth.m_BackFace.m_StencilPassOp, 3u);
    EXPECT_EQ(bound.m_StencilRef, 7u);
    SRasterizerDesc raster;
    bound.m_RasterizerState->GetDesc(&raster);
    EXPECT_EQ(raster.m_FillMode, u32(D3D11_FILL_WIREFRAME));
    EXPECT_EQ(raster.m_DepthClipEnable, 0u);
    EXPECT_EQ(raster.m_FrontCounterClockwise, 1u);

    // The same key again reuses the state object made for it.
    const size_t made = m_Context->m_BlendStates.size();
    SetBlendEnable(m_Context, 0);
    ApplyPendingState(m_Context);
    SetBlendEnable(m_Context, 1);
    ApplyPendingState(m_Context);
    EXPECT_EQ(m_Context->m_BlendStates.size(), made + 1);
}

TEST_F(GraphicsDeviceTest, DepthBiasIsRoundedHalfUp)
{
    Create();
    struct SCase
    {
        f32 m_Bias;
        i32 m_Stored;
    };
    for (const SCase& c : {SCase{2.5f, 3}, SCase{-2.5f, -2}, SCase{-2.6f, -3}, SCase{1e9f, 32767}})
    {
        SCOPED_TRACE(c.m_Bias);
        SetDepthBias(m_Context, 1.5f, c.m_Bias);
        ApplyPendingState(m_Context);
        SRasterizerDesc raster;
        NullContextBindings(Native()).m_RasterizerState->GetDesc(&raster);
        EXPECT_EQ(raster.m_DepthBias, c.m_Stored);
        EXPECT_FLOAT_EQ(raster.m_SlopeScaledDepthBias, 1.5f);
    }
    SetDepthBiasEnable(m_Context, 0);
    EXPECT_EQ(m_Context->m_CurrentRasterizerKey, 0xFull) << "disabling clears both bias fields";
}

TEST_F(GraphicsDeviceTest, AlphaTestPairs)
{
    Create();
    ApplyPendingState(m_Context);
    SetAlphaTestFunction(m_Context, D3D11_COMPARISON_GREATER_EQUAL, 128);
    NullContextClearCalls(Native());
    ApplyPendingState(m_Context);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_UpdateSubresource), 0u) << "disabled: nothing is uploaded";
    SetAlphaTestEnable(m_Context, 1);
    ApplyPendingState(m_Context);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_UpdateSubresource), 1u);
    const f32* uploaded = reinterpret_cast<const f32*>(NullResourceBytes(m_Context->m_AlphaTestCB->m_Buffer, 0));
    ASSERT_NE(uploaded, nullptr);
    EXPECT_FLOAT_EQ(uploaded[0], 255.0f);
    EXPECT_FLOAT_EQ(uploaded[1], 0.5f - 128.0f);

    for (u32 code : {u32(D3D11_COMPARISON_EQUAL), u32(D3D11_COMPARISON_NOT_EQUAL), 0u})
    {
        SCOPED_TRACE(code);
        CAssertRecorder recorder;
        SetAlphaTestFunction(m_Context, code, 10);
        EXPECT_ASSERTED(recorder, "false");
        EXPECT_FLOAT_EQ(m_Context->m_AlphaTestConfigured[0], 255.0f) << "the pair is kept";
        EXPECT_FLOAT_EQ(m_Context->m_AlphaTestLive[1], 0.5f - 128.0f);
    }
    SetAlphaTestEnable(m_Context, 0);
    EXPECT_FLOAT_EQ(m_Context->m_AlphaTestLive[0], 0.0f);
    EXPECT_FLOAT_EQ(m_Context->m_AlphaTestLive[1], 1.0f) << "disabled keeps every fragment";
}

// ---- Float constants
// -------------------------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, FloatConstantCountsPickTheirSizeClass)
{
    Create();
    struct SCase
    {
        u32 m_Count;
        u32 m_Registers;
    };
    const SCase cases[] = {{1, 1}, {3, 4}, {13, 16}, {100, 128}, {150, 196}, {197, 256}, {512, 512}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Count);
        SetFragmentProgramFloatConstantCount(m_Context, 1, 0, c.m_Count);
        const Graphics::SFloatCBState& state = m_Context->m_FloatCBState[FLOAT_STAGE_FRAGMENT][1];
        ASSERT_GE(state.m_SizeClass, 0);
        EXPECT_EQ(g_FloatConstantClasses[state.m_SizeClass], c.m_Registers);
        EXPECT_EQ(BufferBytes(state.m_Buffer->m_Buffer), c.m_Registers * 16);
        EXPECT_EQ(NullContextBindings(Native()).m_ConstantBuffers[SHADER_STAGE_PIXEL][1], state.m_Buffer->m_Buffer);
    }
    // The same class at the same base neither rebinds nor dirties.
    SetFragmentProgramFloatConstantCount(m_Context, 1, 0, 3);
    ApplyPendingState(m_Context);
    NullContextClearCalls(Native());
    SetFragmentProgramFloatConstantCount(m_Context, 1, 0, 4);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_SetConstantBuffers), 0u);
    EXPECT_EQ(m_Context->m_FloatCBDirty[FLOAT_STAGE_FRAGMENT][1], 0);

    // Past the 512 registers is refused.
    CAssertRecorder recorder;
    SetFragmentProgramFloatConstantCount(m_Context, 2, 500, 16);
    EXPECT_ASSERTED(recorder, "base + size class registers <= FLOAT_CONSTANT_REGISTERS");
    EXPECT_EQ(m_Context->m_FloatCBState[FLOAT_STAGE_FRAGMENT][2].m_SizeClass, -1);
    recorder.Clear();
    SetFragmentProgramFloatConstantCount(m_Context, 4, 0, 1);
    EXPECT_ASSERTED(recorder, "buffer < CB_COUNT");
}

TEST_F(GraphicsDeviceTest, OnlyChangedRegistersAreCopiedAndCounted)
{
    Create();
    ApplyPendingState(m_Context);
    std::vector<f32> values(40, 0.0f);
    SetVertexProgramFloatConstantCount(m_Context, 0, 8, 10);
    ApplyPendingState(m_Context);
    const u32 written_before = m_Device->m_FrameCounters[FRAMECOUNTER_WRITTEN + FLOAT_STAGE_VERTEX];
    SetVertexProgramFloatConstants(m_Context, 0, 0, values.data(), 10);
    EXPECT_EQ(m_Device->m_FrameCounters[FRAMECOUNTER_WRITTEN + FLOAT_STAGE_VERTEX], written_before)
        << "identical registers count nothing";
    EXPECT_EQ(m_Context->m_FloatCBDirty[FLOAT_STAGE_VERTEX][0], 0);

    values[39] = 5.0f;
    SetVertexProgramFloatConstants(m_Context, 0, 0, values.data(), 10);
    EXPECT_EQ(m_Device->m_FrameCounters[FRAMECOUNTER_WRITTEN + FLOAT_STAGE_VERTEX], written_before + 160);
    EXPECT_EQ(m_Context->m_FloatConstants[FLOAT_STAGE_VERTEX][17][3], 5.0f);
    NullContextClearCalls(Native());
    ApplyPendingState(m_Context);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_Map), 1u) << "uploaded once, before the draw";
    const Graphics::SFloatCBState& state = m_Context->m_FloatCBState[FLOAT_STAGE_VERTEX][0];
    const f32* uploaded = reinterpret_cast<const f32*>(NullResourceBytes(state.m_Buffer->m_Buffer, 0));
    EXPECT_EQ(uploaded[9 * 4 + 3], 5.0f) << "the class is copied from the slot's base register";

    CAssertRecorder recorder;
    SetVertexProgramFloatConstants(m_Context, 0, 8, values.data(), 3);
    EXPECT_ASSERTED(recorder, "index + count <= context->m_VPFloatCBState[buffer].m_Count");
}

TEST_F(GraphicsDeviceTest, CallerConstantBufferEmptiesTheFloatSlot)
{
    Create();
    const f32 values[4] = {1, 2, 3, 4};
    SetFragmentProgramFloatConstantCount(m_Context, 2, 0, 1);
    SetFragmentProgramFloatConstants(m_Context, 2, 0, values, 1);
    SConstantBufferParams params;
    params.m_SizeInBytes = 32;
    params.m_UsageType = USAGETYPE_DYNAMIC;
    Graphics::HConstantBuffer_t* own = CreateConstantBuffer(m_Device, params);
    SetFragmentProgramConstantBuffer(m_Context, 2, own);
    EXPECT_EQ(m_Context->m_FloatCBState[FLOAT_STAGE_FRAGMENT][2].m_SizeClass, -1);
    NullContextClearCalls(Native());
    ApplyPendingState(m_Context);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_Map), 0u) << "nothing is uploaded for the slot";
    EXPECT_EQ(NullContextBindings(Native()).m_ConstantBuffers[SHADER_STAGE_PIXEL][2], own->m_Buffer);

    void* mapped = LockConstantBuffer(m_Context, own);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(mapped, values, sizeof(values));
    UnlockConstantBuffer(m_Context, own);
    EXPECT_EQ(reinterpret_cast<const f32*>(NullResourceBytes(own->m_Buffer, 0))[3], 4.0f);
    SetFragmentProgramConstantBuffer(m_Context, 2, nullptr);
    DestroyConstantBuffer(m_Device, own);
}
} // namespace
