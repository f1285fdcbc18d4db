// Tests of context operations (queries, locking, reset, debugger regions), render setups, sampler states,
// vertex declarations and the unreleased-resources report at device teardown.
#include <cstring>
#include <string>
#include <thread>

#include "libs/graphicsdevicekzt/tests/graphicsdevicetestfixture.h"
#include "platform/d3d11/programcontainer.h"

using namespace NDx11;

namespace
{
/// A vertex program whose input signature holds the given semantics.
Graphics::HVertexProgram_t* MakeVertexProgram(SGraphicsDevice* device,
                                              std::initializer_list<SProgramSignatureElement> inputs)
{
    SProgramContainer container;
    container.m_Stage = SHADER_STAGE_VERTEX;
    container.m_Inputs.assign(inputs.begin(), inputs.end());
    std::vector<u8> bytes;
    ProgramContainerWrite(container, &bytes);
    SProgramParams params;
    params.m_Code = bytes.data();
    params.m_CodeSize = bytes.size();
    params.m_Name = "test_vp";
    return CreateVertexProgram(device, params);
}

/// Lets the null GPU finish the frames in flight.
void FinishGpuFrames(SGraphicsDevice* device)
{
    for (u32 i = 0; i < NullGpuConfig().m_GpuLatencyFrames; ++i)
        Present(device);
}

// ---- Queries --------------------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, OcclusionQueryAnswersOnceAfterEachEnd)
{
    Create();
    Graphics::HQuery_t* query = CreateOcclusionQuery(m_Device);
    ASSERT_NE(query, nullptr);

    u32 count = 77;
    EXPECT_FALSE(GetQueryResult(m_Context, query, &count)) << "never ended";
    EXPECT_EQ(count, 77u) << "the out count stays untouched";

    BeginQuery(m_Context, query);
    EndQuery(m_Context, query);
    EXPECT_EQ(query->m_State, 1);
    EXPECT_FALSE(GetQueryResult(m_Context, query, &count)) << "the GPU has not finished the frame";
    EXPECT_EQ(count, 77u);
    FinishGpuFrames(m_Device);
    EXPECT_TRUE(GetQueryResult(m_Context, query, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(GetQueryResult(m_Context, query, nullptr)) << "only the first ready read answers";
    EXPECT_EQ(query->m_State, 0);
    DestroyQuery(m_Device, query);
}

TEST_F(GraphicsDeviceTest, NativeQueriesAnswerWithoutWaiting)
{
    Create();
    IQuery* event = CreateEventQuery(m_Device);
    IQuery* stamp = CreateTimestampQuery(m_Device);
    IQuery* disjoint = CreateTimestampDisjointQuery(m_Device);

    u64 frequency = 5;
    EXPECT_EQ(GetTimestampFrequency(m_Context, disjoint, &frequency), 2) << "never begun";
    EXPECT_EQ(frequency, 0u);
    BeginRawQuery(m_Context, disjoint);
    IssueTimestampQuery(m_Context, stamp);
    IssueEventQuery(m_Context, event);
    EndDisjointQuery(m_Context, disjoint);
    frequency = 5;
    EXPECT_EQ(GetTimestampFrequency(m_Context, disjoint, &frequency), 2) << "incomplete";
    EXPECT_EQ(frequency, 0u);
    EXPECT_FALSE(IsQueryDone(m_Context, event));
    EXPECT_EQ(GetTimestamp(m_Context, stamp), 0u);

    FinishGpuFrames(m_Device);
    EXPECT_TRUE(IsQueryDone(m_Context, event));
    EXPECT_GT(GetTimestamp(m_Context, stamp), 0u);
    EXPECT_EQ(GetTimestampFrequency(m_Context, disjoint, &frequency), 0);
    EXPECT_EQ(frequency, NullGpuConfig().m_TimestampFrequency);

    DestroyEventQuery(m_Device, event);
    DestroyTimestampQuery(m_Device, stamp);
    DestroyTimestampDisjointQuery(m_Device, disjoint);
}

TEST_F(GraphicsDeviceTest, QueryReadErrorCountsAsDone)
{
    m_Params.m_ThreadingFlags = THREADINGFLAG_THREADSAFE_DEVICE;
    Create();
    Graphics::HContext_t* deferred = CreateContext(m_Device);
    ASSERT_NE(deferred, nullptr);
    IQuery* event = CreateEventQuery(m_Device);
    // A deferred context cannot read queries: the error must not keep the caller waiting.
    EXPECT_TRUE(IsQueryDone(deferred, event));
    EXPECT_EQ(GetTimestamp(deferred, event), 0u);
    DestroyEventQuery(m_Device, event);
    DestroyContext(deferred);
}

// ---- Contexts ------------------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, DestroyingTheImmediateContextIsRefused)
{
    Create();
    CAssertRecorder recorder;
    DestroyContext(m_Context);
    EXPECT_ASSERTED(recorder, "context != device->m_Context");
    EXPECT_EQ(GetImmediateContext(m_Device), m_Context) << "nothing was destroyed";
}

TEST_F(GraphicsDeviceTest, TryLockContext)
{
    m_Params.m_ThreadingFlags = THREADINGFLAG_THREADSAFE_DEVICE;
    Create();
    Graphics::HContext_t* deferred = CreateContext(m_Device);
    EXPECT_TRUE(TryLockContext(deferred)) << "no lock: always true";
    DestroyContext(deferred);
    DestroyDevice(m_Device);
    m_Device = nullptr;

    m_Params.m_ThreadingFlags = THREADINGFLAG_LOCKED_IMMEDIATE_CONTEXT;
    Create();
    ASSERT_NE(m_Context->m_Lock, nullptr);
    LockContext(m_Context);
    bool other_thread_got_it = true;
    std::thread other([&] { other_thread_got_it = TryLockContext(m_Context); });
    other.join();
    EXPECT_FALSE(other_thread_got_it) << "held by this thread";
    EXPECT_TRUE(TryLockContext(m_Context)) << "reentrant on the owning thread";
    UnlockContext(m_Context);
    UnlockContext(m_Context);
}

TEST_F(GraphicsDeviceTest, ResetContextClearsNativeStateAndRebindsAlphaTestConstants)
{
    Create();
    SRenderSetupParams params;
    params.m_ColorTargets[0] = m_Device->m_BackBuffer;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    SetRenderSetup(m_Context, setup);
    NullContextClearCalls(Native());
    ResetContext(m_Context);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_ClearState), 1u);
    EXPECT_EQ(GetRenderSetup(m_Context), nullptr);
    EXPECT_EQ(NullContextBindings(Native()).m_ConstantBuffers[SHADER_STAGE_PIXEL][4],
              m_Context->m_AlphaTestCB->m_Buffer);
    DestroyRenderSetup(m_Device, setup);
}

TEST_F(GraphicsDeviceTest, CommitContextStateAppliesPendingState)
{
    Create();
    ResetContextState(m_Context);
    NullContextClearCalls(Native());
    CommitContextState(m_Context);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_OMSetBlendState), 1u);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_RSSetState), 1u);
}

TEST_F(GraphicsDeviceTest, PerfEventNamesAreWidenedAndCut)
{
    Create();
    const std::string exact(99, 'a');
    const std::string longer = std::string(99, 'b') + "overflow";
    BeginPerfEvent(m_Context, exact.c_str());
    BeginPerfEvent(m_Context, longer.c_str());
    BeginPerfEvent(m_Context, "\xE9t\xE9");
    const std::vector<std::u16string> open = NullPerfEvents();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[0], std::u16string(99, u'a'));
    EXPECT_EQ(open[1], std::u16string(99, u'b')) << "a marker name must not end the process: cut to 99";
    EXPECT_EQ(open[2][0], char16_t(0xFFE9)) << "bytes widen by sign extension";
    for (int i = 0; i < 3; ++i)
        EndPerfEvent(m_Context);
    EXPECT_TRUE(NullPerfEvents().empty());
}

TEST_F(GraphicsDeviceTest, ScissorRectsReachTheNativeContext)
{
    Create();
    const SScissorRect rects[2] = {{0, 0, 10, 10}, {-5, 2, 7, 9}};
    NullContextClearCalls(Native());
    SetScissorRects(m_Context, 2, rects);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_RSSetScissorRects), 1u);
    CAssertRecorder recorder;
    SScissorRect many[17] = {};
    SetScissorRects(m_Context, 17, many);
    EXPECT_EQ(NullContextCountCalls(Native(), E_NULLGPU_RSSetScissorRects), 1u) << "past 16: refused";
}

TEST_F(GraphicsDeviceTest, DeferredContextRecordsACommandBuffer)
{
    m_Params.m_ThreadingFlags = THREADINGFLAG_THREADSAFE_DEVICE;
    Create();
    Graphics::HContext_t* deferred = CreateContext(m_Device);
    SRenderSetupParams params;
    params.m_ColorTargets[0] = m_Device->m_BackBuffer;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    Graphics::HCommandBuffer_t* buffer = CreateCommandBuffer(m_Device, SCommandBufferParams());
    SCommandBufferBinding binding;
    binding.m_CommandBuffer = buffer;
    binding.m_RenderSetup = setup;
    BeginCommandBuffer(deferred, binding);
    EXPECT_EQ(GetRenderSetup(deferred), setup);
    EXPECT_TRUE(EndCommandBuffer(deferred));
    EXPECT_EQ(deferred->m_RecordingCommandBuffer, nullptr);
    ASSERT_NE(buffer->m_CommandList, nullptr);
    ExecuteCommandBuffer(m_Context, buffer);
    EXPECT_EQ(GetRenderSetup(m_Context), setup) << "execution rebinds the recorded setup";
    EXPECT_EQ(buffer->m_CommandList, nullptr);

    NullGpuInjectFailure(E_NULLGPU_FinishCommandList, E_OUTOFMEMORY);
    BeginCommandBuffer(deferred, binding);
    EXPECT_FALSE(EndCommandBuffer(deferred));
    EXPECT_EQ(buffer->m_CommandList, nullptr);
    CAssertRecorder recorder;
    ExecuteCommandBuffer(m_Context, buffer);
    EXPECT_ASSERTED(recorder, "m_CommandList");

    DestroyCommandBuffer(m_Device, buffer);
    DestroyRenderSetup(m_Device, setup);
    DestroyContext(deferred);
}

// ---- Render setups ----------------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, RenderSetupCountsAndStartSlot)
{
    Create();
    Graphics::HTexture_t* target = m_Device->m_BackBuffer;
    SRenderSetupParams params;
    params.m_ColorTargets[0] = target;
    params.m_ColorTargets[1] = target;
    params.m_ColorTargets[3] = target;
    params.m_Flags = RENDERSETUP_UAV_AFTER_TARGETS << 3;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->m_ColorTargetCount, 2u) << "counting stops at the first null";
    EXPECT_EQ(setup->m_UAVStartSlot, 2u);
    EXPECT_EQ(setup->m_HasViewport, 0);

    bool enable = true;
    u32 width = 0, x = 9, height = 0, y = 9;
    f32 range = 0, min_depth = 5;
    EXPECT_FALSE(GetRenderSetupViewport(setup, &enable, &width, &x, &height, &y, &range, &min_depth));
    EXPECT_EQ(width, target->m_Width);
    EXPECT_EQ(height, target->m_Height);
    EXPECT_EQ(x + y, 0u);
    EXPECT_EQ(range, 1.0f);
    SetRenderSetupViewport(setup, true, 100, 10, 50, 20, 0.5f, 0.25f);
    EXPECT_TRUE(GetRenderSetupViewport(setup, &enable, &width, &x, &height, &y, &range, &min_depth));
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(x, 10u);
    EXPECT_EQ(height, 50u);
    EXPECT_EQ(y, 20u);
    EXPECT_FLOAT_EQ(range, 0.5f);
    EXPECT_FLOAT_EQ(min_depth, 0.25f);
    DestroyRenderSetup(m_Device, setup);
}

TEST_F(GraphicsDeviceTest, RenderSetupIdsReuseTheLowestFree)
{
    Create();
    SRenderSetupParams params;
    Graphics::HRenderSetup_t* setups[3];
    for (u32 i = 0; i < 3; ++i)
    {
        setups[i] = CreateRenderSetup(m_Device, params);
        EXPECT_EQ(setups[i]->m_ID, i);
    }
    DestroyRenderSetup(m_Device, setups[1]);
    Graphics::HRenderSetup_t* again = CreateRenderSetup(m_Device, params);
    Graphics::HRenderSetup_t* next = CreateRenderSetup(m_Device, params);
    EXPECT_EQ(again->m_ID, 1u);
    EXPECT_EQ(next->m_ID, 3u);
    DestroyRenderSetup(m_Device, nullptr);
    for (Graphics::HRenderSetup_t* setup : {setups[0], setups[2], again, next})
        DestroyRenderSetup(m_Device, setup);
}

TEST_F(GraphicsDeviceTest, DestroyingTheBoundRenderSetupUnbindsIt)
{
    Create();
    SRenderSetupParams params;
    params.m_ColorTargets[0] = m_Device->m_BackBuffer;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    SetRenderSetup(m_Context, setup);
    DestroyRenderSetup(m_Device, setup);
    EXPECT_EQ(GetRenderSetup(m_Context), nullptr);
    EXPECT_EQ(NullContextBindings(Native()).m_RenderTargets[0], nullptr);
}

// ---- Sampler states ---------------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, SamplerStatesAreSharedByTheirBytes)
{
    Create();
    SSamplerStateParams params;
    params.m_MinFilter = TEXFILTER_LINEAR_MIPLINEAR;
    params.m_MagFilter = TEXFILTER_LINEAR;
    Graphics::HSamplerState_t* first = CreateSamplerState(m_Device, params);
    Graphics::HSamplerState_t* second = CreateSamplerState(m_Device, params);
    Graphics::HSamplerState_t* third = CreateSamplerState(m_Device, params);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(first->m_RefCount, 3u);
    SSamplerStateParams other = params;
    other.m_Unused[1] = 1;
    Graphics::HSamplerState_t* distinct = CreateSamplerState(m_Device, other);
    EXPECT_NE(distinct, first) << "a word the layer does not read still makes a new key";
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_SAMPLERSTATE], 2);

    DestroySamplerState(m_Device, first);
    DestroySamplerState(m_Device, first);
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_SAMPLERSTATE], 2) << "freed only on the third destroy";
    DestroySamplerState(m_Device, first);
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_SAMPLERSTATE], 1);
    Graphics::HSamplerState_t* fresh = CreateSamplerState(m_Device, params);
    EXPECT_EQ(fresh->m_RefCount, 1u) << "the key left the table with the last reference";
    DestroySamplerState(m_Device, fresh);
    DestroySamplerState(m_Device, distinct);
}

TEST_F(GraphicsDeviceTest, SamplerFilterCodes)
{
    struct SCase
    {
        u32 m_Min;
        u32 m_Mag;
        u8 m_Aniso;
        u32 m_Compare;
        u32 m_Filter;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {TEXFILTER_LINEAR_MIPLINEAR, TEXFILTER_POINT, 1, 0, 0x11, "min linear, mip linear"},
        {TEXFILTER_POINT_MIPLINEAR, TEXFILTER_LINEAR, 1, 0, 0x05, "mag linear, mip linear"},
        {TEXFILTER_LINEAR, TEXFILTER_ANISOTROPIC_MIPLINEAR, 1, 0, 0x15, "anisotropic with 1 is trilinear"},
        {TEXFILTER_LINEAR, TEXFILTER_ANISOTROPIC_MIPLINEAR, 8, 0, 0x55, "anisotropic"},
        {TEXFILTER_POINT, TEXFILTER_POINT, 1, D3D11_COMPARISON_LESS_EQUAL, 0x80, "comparison bit"},
    };
    Create();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SSamplerStateParams params;
        params.m_MinFilter = c.m_Min;
        params.m_MagFilter = c.m_Mag;
        params.m_MaxAniso = c.m_Aniso;
        params.m_CompareFunc = c.m_Compare;
        params.m_BorderWhite = 1;
        Graphics::HSamplerState_t* sampler = CreateSamplerState(m_Device, params);
        ASSERT_NE(sampler, nullptr);
        SSamplerDesc desc;
        sampler->m_SamplerState->GetDesc(&desc);
        EXPECT_EQ(desc.m_Filter, c.m_Filter);
        EXPECT_EQ(desc.m_ComparisonFunc, c.m_Compare ? c.m_Compare : u32(D3D11_COMPARISON_NEVER));
        EXPECT_EQ(desc.m_BorderColor[3], 1.0f);
        DestroySamplerState(m_Device, sampler);
    }
}

TEST_F(GraphicsDeviceTest, SamplerTableGrowsPastItsFirstBlock)
{
    Create();
    std::vector<Graphics::HSamplerState_t*> samplers;
    for (u32 i = 0; i < 600; ++i)
    {
        SSamplerStateParams params;
        params.m_Unused[0] = i;
        samplers.push_back(CreateSamplerState(m_Device, params));
        ASSERT_NE(samplers.back(), nullptr);
    }
    SSamplerStateParams params;
    params.m_Unused[0] = 599;
    Graphics::HSamplerState_t* shared = CreateSamplerState(m_Device, params);
    EXPECT_EQ(shared, samplers.back()) << "entries moved into the bigger block are still found";
    DestroySamplerState(m_Device, shared);
    for (Graphics::HSamplerState_t* sampler : samplers)
        DestroySamplerState(m_Device, sampler);
    EXPECT_EQ(m_Device->m_SamplerStates.m_Count, 0u);
}

// ---- Vertex declarations ----------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, VertexDeclarationStridesAndOffsets)
{
    Create();
    Graphics::HVertexProgram_t* program =
        MakeVertexProgram(m_Device, {ProgramSignatureElement("POSITION", 0, 3), ProgramSignatureElement("TEXCOORD", 0, 2),
                                     ProgramSignatureElement("COLOR", 0, 4)});
    const SVertexElement elements[] = {
        {0, 3, ELEMENTTYPE_FLOAT32, VERTEXUSAGE_POSITION, 0},
        {0, 2, ELEMENTTYPE_FLOAT16, VERTEXUSAGE_TEXCOORD, 0},
        {1, 4, ELEMENTTYPE_UNORM8, VERTEXUSAGE_COLOR, 0},
    };
    Graphics::HVertexDeclaration_t* declaration = CreateVertexDeclaration(m_Device, elements, 3, program);
    ASSERT_NE(declaration, nullptr);
    const u32 expected[4] = {16, 4, 0, 0};
    for (i32 stream = 0; stream < 4; ++stream)
        EXPECT_EQ(GetVertexDeclarationStride(declaration, stream), expected[stream]) << stream;
    EXPECT_EQ(m_Device->m_ILAlive[declaration->m_ID], 1);
    DestroyVertexDeclaration(m_Device, declaration);

    // A VOID element reserves its bytes without an input element.
    const SVertexElement with_void[] = {
        {0, 3, ELEMENTTYPE_FLOAT32, VERTEXUSAGE_POSITION, 0},
        {0, 4, ELEMENTTYPE_FLOAT32, VERTEXUSAGE_VOID, 0},
        {0, 2, ELEMENTTYPE_FLOAT16, VERTEXUSAGE_TEXCOORD, 0},
        {1, 4, ELEMENTTYPE_UNORM8, VERTEXUSAGE_COLOR, 0},
    };
    declaration = CreateVertexDeclaration(m_Device, with_void, 4, program);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(GetVertexDeclarationStride(declaration, 0), 12u + 16u + 4u);
    DestroyVertexDeclaration(m_Device, declaration);
    DestroyVertexProgram(m_Device, program);
}

TEST_F(GraphicsDeviceTest, VertexDeclarationErrors)
{
    Create();
    Graphics::HVertexProgram_t* program = MakeVertexProgram(m_Device, {ProgramSignatureElement("NORMAL", 0, 3)});
    {
        CAssertRecorder recorder;
        const SVertexElement bad_stream[] = {{4, 3, ELEMENTTYPE_FLOAT32, VERTEXUSAGE_NORMAL, 0}};
        EXPECT_EQ(CreateVertexDeclaration(m_Device, bad_stream, 1, program), nullptr);
        EXPECT_ASSERTED(recorder, "stream >= 0 && stream < MAX_VERTEX_STREAM_COUNT");
        EXPECT_EQ(CreateVertexDeclaration(m_Device, bad_stream, 17, program), nullptr);
        EXPECT_ASSERTED(recorder, "parameters_count <= 16");
    }
    {
        // The program asks for NORMAL: a layout without it is refused by the GPU.
        const SVertexElement missing[] = {{0, 3, ELEMENTTYPE_FLOAT32, VERTEXUSAGE_POSITION, 0}};
        EXPECT_EQ(CreateVertexDeclaration(m_Device, missing, 1, program), nullptr);
        ASSERT_EQ(m_Errors.size(), 1u);
        EXPECT_EQ(m_Errors[0].m_Code, INPUTLAYOUT_CREATION_FAILED);
    }
    {
        const SVertexElement normal[] = {{0, 3, ELEMENTTYPE_FLOAT32, VERTEXUSAGE_NORMAL, 0}};
        const SInstancedVertexElement instance[] = {{{1, 4, ELEMENTTYPE_FLOAT32, VERTEXUSAGE_TEXCOORD, 0}, 1}};
        Graphics::HVertexProgram_t* instanced = MakeVertexProgram(
            m_Device, {ProgramSignatureElement("NORMAL", 0, 3), ProgramSignatureElement("INST_TEXCOORD", 0, 4)});
        Graphics::HVertexDeclaration_t* declaration =
            CreateInstancedVertexDeclaration(m_Device, normal, 1, instance, 1, instanced);
        ASSERT_NE(declaration, nullptr);
        EXPECT_EQ(GetVertexDeclarationStride(declaration, 1), 16u);
        CAssertRecorder recorder;
        DestroyVertexDeclaration(m_Device, declaration);
        EXPECT_EQ(recorder.Count(), 0u);
        DestroyVertexProgram(m_Device, instanced);
    }
    DestroyVertexProgram(m_Device, program);
}

// ---- Unreleased-resources report ---------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, CleanShutdownWritesNoReport)
{
    Create();
    CLogLines lines;
    DestroyDevice(m_Device);
    m_Device = nullptr;
    EXPECT_LOGGED(lines, "Unreleased resources", 0);
    EXPECT_LOGGED(lines, "unreleased references", 0);
}

TEST_F(GraphicsDeviceTest, LeakReportNamesKindsIdsAndSamplers)
{
    Create();
    SRenderSetupParams params;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    SSamplerStateParams sampler_params;
    Graphics::HSamplerState_t* sampler = CreateSamplerState(m_Device, sampler_params);
    SVertexBufferParams vb_params(16, 4, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, "leaky", SGraphicsMemoryTag());
    Graphics::HVertexBuffer_t* vertex_buffer = CreateVertexBuffer(m_Device, vb_params);
    ASSERT_NE(vertex_buffer, nullptr);
    [[maybe_unused]] const u32 vb_id = vertex_buffer->m_ID;
    [[maybe_unused]] const u32 sampler_key = sampler->m_Key;

    // The leaked records and native objects are given back by hand after the report, so that the
    // fixture's own leak checks still hold.
    CLogLines lines;
    IBuffer* native_vb = vertex_buffer->m_Buffer[0];
    native_vb->AddRef();
    NDx11::ISamplerState* native_sampler = sampler->m_SamplerState;
    native_sampler->AddRef();
    IDevice* native_device = m_Device->m_Device;
    native_device->AddRef();
    DestroyDevice(m_Device);
    m_Device = nullptr;

#if VD_LOG_ENABLED
    bool found_group = false;
    for (const std::string& line : lines.Lines())
        if (line.find("Unreleased resources:") != std::string::npos)
        {
            found_group = true;
            EXPECT_NE(line.find("RS:   1\n"), std::string::npos) << line;
            EXPECT_NE(line.find("VB:   1\n"), std::string::npos) << line;
            EXPECT_NE(line.find("SS:   1\n"), std::string::npos) << line;
            EXPECT_NE(line.find("Total: 3\n"), std::string::npos) << line;
        }
    EXPECT_TRUE(found_group);
    EXPECT_LOGGED(lines, "VB: " + std::to_string(vb_id), 1);
    EXPECT_LOGGED(lines, "RS: 0", 1);
    char key_text[32];
    std::snprintf(key_text, sizeof(key_text), "SS: 0x%X", sampler_key);
    EXPECT_LOGGED(lines, key_text, 1);
    EXPECT_LOGGED(lines, "There are 3 unreleased references left on the D3D Device!", 1)
        << "the leaked vertex buffer and sampler and the test's own reference";
#endif
    // The records were allocated through the counting allocator: give their blocks back.
    std::free(setup);
    std::free(sampler);
    std::free(vertex_buffer);
    m_Allocator.m_Blocks -= 3;
    native_vb->Release();
    native_vb->Release();
    native_sampler->Release();
    native_sampler->Release();
    native_device->Release();
}

TEST_F(GraphicsDeviceTest, NativeLeakWithDebugLayerReportsLiveObjects)
{
    m_Params.m_Flags |= DEVICEFLAG_DEBUG_LAYER;
    Create();
    IQuery* leaked = CreateEventQuery(m_Device);
    IDevice* native_device = m_Device->m_Device;
    CLogLines lines;
    DestroyDevice(m_Device);
    m_Device = nullptr;
    EXPECT_LOGGED(lines, "There are 1 unreleased references left on the D3D Device!", 1);
    bool reported = false;
    for (const std::string& message : NullDeviceMessages(native_device))
        reported |= message.find("Live objects reported") != std::string::npos;
    EXPECT_TRUE(reported);
    leaked->Release();
}
} // namespace
