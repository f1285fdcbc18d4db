// Tests of the device's records, ids and names, error reporting, device and context creation, adapters and
// outputs, and the swap chain with presentation, display modes and the frame timer.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "libs/corelibs/base/hash.h"
#include "libs/graphicsdevicekzt/tests/graphicsdevicetestfixture.h"

using namespace NDx11;

namespace
{
// ---- Records, ids and names ------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, VertexBufferIdsRotateThroughTheTableAndSkipLiveOnes)
{
    Create(false);
    SVertexBufferParams params(16, 4, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, "vb", SGraphicsMemoryTag());
    Graphics::HVertexBuffer_t* first = CreateVertexBuffer(m_Device, params);
    Graphics::HVertexBuffer_t* second = CreateVertexBuffer(m_Device, params);
    EXPECT_EQ(first->m_ID, 0u);
    EXPECT_EQ(second->m_ID, 1u);
    DestroyVertexBuffer(m_Device, first);
    Graphics::HVertexBuffer_t* third = CreateVertexBuffer(m_Device, params);
    EXPECT_EQ(third->m_ID, 2u) << "a freed id comes back only with the cursor";

    // Walk the cursor to the end of the table, then wrap: 0 is free again, 1 and 2 are alive.
    u32 id = 0;
    while (GraphicsDeviceIdCursor(IDCURSOR_VERTEXBUFFER) != VB_ID_COUNT - 1)
    {
        ASSERT_TRUE(AllotRotatingId(m_Device, IDCURSOR_VERTEXBUFFER, m_Device->m_VBAlive, VB_ID_COUNT, &id));
        m_Device->m_VBAlive[id] = 0;
    }
    Graphics::HVertexBuffer_t* last = CreateVertexBuffer(m_Device, params);
    Graphics::HVertexBuffer_t* wrapped = CreateVertexBuffer(m_Device, params);
    Graphics::HVertexBuffer_t* skipping = CreateVertexBuffer(m_Device, params);
    EXPECT_EQ(last->m_ID, 0x7FFFFu);
    EXPECT_EQ(wrapped->m_ID, 0u);
    EXPECT_EQ(skipping->m_ID, 3u) << "1 and 2 are still alive";
    for (Graphics::HVertexBuffer_t* buffer : {second, third, last, wrapped, skipping})
        DestroyVertexBuffer(m_Device, buffer);
}

TEST_F(GraphicsDeviceTest, FullIdTablesAreRefusedWithoutWritingPastThem)
{
    Create(false);
    std::memset(m_Device->m_ILAlive, 1, sizeof(m_Device->m_ILAlive));
    CAssertRecorder recorder;
    u32 id = 12345;
    EXPECT_FALSE(AllotRotatingId(m_Device, IDCURSOR_VERTEXDECLARATION, m_Device->m_ILAlive, IL_ID_COUNT, &id));
    EXPECT_EQ(id, 12345u);
    EXPECT_ASSERTED(recorder, "curr_id != start_id");
    std::memset(m_Device->m_ILAlive, 0, sizeof(m_Device->m_ILAlive));

    recorder.Clear();
    for (u32 i = 0; i < RS_ID_COUNT; ++i)
        ASSERT_TRUE(AllotRenderSetupId(m_Device, &id));
    EXPECT_FALSE(AllotRenderSetupId(m_Device, &id)) << "1,024 render setups are the limit";
    EXPECT_ASSERTED(recorder, "pRenderSetup->m_ID < ARRAY_LENGTH(device->m_RSAlive)");
    m_Device->m_RSAlive[3] = 0;
    ASSERT_TRUE(AllotRenderSetupId(m_Device, &id));
    EXPECT_EQ(id, 3u) << "render setups take the lowest free id";
    std::memset(m_Device->m_RSAlive, 0, sizeof(m_Device->m_RSAlive));
}

TEST_F(GraphicsDeviceTest, LongNamesAreKeptAndHashedAsTheirFirst255Characters)
{
    Create(false);
    const std::string name(300, 'n');
    Graphics::HTexture_t* first = AllocateDeviceRecord<Graphics::HTexture_t>(m_Device, RESOURCETYPE_SURFACE);
    Graphics::HTexture_t* second = AllocateDeviceRecord<Graphics::HTexture_t>(m_Device, RESOURCETYPE_SURFACE);
    RegisterTextureName(m_Device, first, name.c_str());
    RegisterTextureName(m_Device, second, name.c_str());
    EXPECT_EQ(std::strlen(first->m_Name), 255u);
    const u32 key = HashString(std::string(255, 'n').c_str());
    EXPECT_EQ(m_Device->m_TexMap.count(key), 2u) << "the same name twice gives two entries";
    DestroySurface(m_Device, first);
    EXPECT_EQ(m_Device->m_TexMap.count(key), 1u);
    DestroySurface(m_Device, second);
    EXPECT_TRUE(m_Device->m_TexMap.empty());
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_SURFACE], 0);
}

// ---- Errors ------------------------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, RemovalResultsReplaceTheFailCode)
{
    Create();
    EXPECT_EQ(ReportError(m_Device, TEXTURE_2D_CREATION_FAILED, DXGI_ERROR_DEVICE_REMOVED), 0);
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_EQ(m_Errors[0].m_Code, DEVICE_REMOVED);
    EXPECT_EQ(m_Errors[0].m_Text, "DEVICE_REMOVED");
    ReportError(m_Device, SRV_CREATION_FAILED, DXGI_ERROR_DEVICE_RESET);
    EXPECT_EQ(m_Errors[1].m_Code, DEVICE_RESET);
    ReportError(m_Device, LOCK_RESOURCE_FOR_READ_IS_STALLING, S_OK);
    EXPECT_EQ(m_Errors[2].m_Text.rfind("LOCK_RESOURCE_FOR_READ_IS_STALLING A call to a Lock function", 0), 0u);
    EXPECT_STREQ(GetFailCodeName(DEPTHSTENCILSSTATE_CREATION_FAILED), "DEPTHSTENCILSSTATE_CREATION_FAILED");
    EXPECT_STREQ(GetFailCodeName(41), "UNKNOWN");
    EXPECT_STREQ(GetFailCodeName(-1), "UNKNOWN");
}

TEST_F(GraphicsDeviceTest, ReportWithoutCallbackLogsOneLineAndEndsTheProcess)
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(pipe_ends[0]);
        {
            CLogLines lines;
            SDeviceCreateParams params = m_Params;
            params.m_MessageCallback = nullptr;
            SGraphicsDevice* device = CreateDevice(params);
            static int s_Pipe = -1;
            static CLogLines* s_Lines = nullptr;
            s_Pipe = pipe_ends[1];
            s_Lines = &lines;
            // The hook sends what was logged to the parent, then ends the child the way the default does.
            GraphicsDeviceSetFatalHook(
                [](i32 status)
                {
                    for (const std::string& line : s_Lines->Lines())
                    {
                        const std::string text = line + "\n";
                        if (write(s_Pipe, text.data(), text.size()) < 0)
                            break;
                    }
                    _exit(status);
                });
            ReportError(device, DEVICE_CREATION_FAILED, S_OK);
        }
        _exit(99);
    }
    close(pipe_ends[1]);
    std::string received;
    char chunk[256];
    for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof(chunk))) > 0;)
        received.append(chunk, size_t(got));
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
#if VD_LOG_ENABLED
    EXPECT_EQ(received, "GRAPHICSDEVICEKZT: Got error 5 with the fail code 0\n")
        << "a success result logs no native error line";
#endif
}

TEST_F(GraphicsDeviceTest, RemovedReasonSentences)
{
    Create();
    EXPECT_EQ(GetDeviceRemovedReasonText(m_Device, nullptr, 0), S_OK);
    char text[256];
    NullGpuConfig().m_DeviceRemovedReason = DXGI_ERROR_DEVICE_HUNG;
    EXPECT_EQ(GetDeviceRemovedReasonText(m_Device, text, sizeof(text)), DXGI_ERROR_DEVICE_HUNG);
    EXPECT_STREQ(text, "Device Removed, Reason: DXGI_ERROR_DEVICE_HUNG: Graphics device stopped responding. There "
                       "might be an infinite loop in a GPU program.");
    NullGpuConfig().m_DeviceRemovedReason = E_OUTOFMEMORY;
    GetDeviceRemovedReasonText(m_Device, text, 40);
    EXPECT_EQ(std::strlen(text), 39u) << "bounded by the buffer";
    EXPECT_EQ(std::string(text).rfind("Device Removed, Reason: E_OUTOFMEMORY", 0), 0u);
}

// ---- Device and context creation ------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, OutputIndexOutOfRangeFallsBackToOutputZero)
{
    CLogLines lines;
    m_Params.m_DisplayOutputIndex = 1;
    Create(false);
    EXPECT_EQ(GetOutputIndex(m_Device), 0u);
    EXPECT_LOGGED(lines,
                  "Display output index out of range. Trying to use index 1 when the device only has 1 "
                  "outputs. Using the default output instead ( index zero ).",
                  1);
}

TEST_F(GraphicsDeviceTest, FeatureLevelBelow11IsACreationFailure)
{
    NullGpuConfig().m_Adapters[0].m_FeatureLevel = D3D_FEATURE_LEVEL_10_1;
    Create(false);
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_EQ(m_Errors[0].m_Code, DEVICE_CREATION_FAILED);
    EXPECT_NE(m_Device->m_Device, nullptr) << "the native device was made all the same";
}

TEST_F(GraphicsDeviceTest, FrameLatencyIsClampedToThreeAndZeroLeavesTheDefault)
{
    struct SCase
    {
        i32 m_Asked;
        u32 m_Set;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {5, 3, "clamped"}, {2, 2, "kept"}, {0, 0, "zero leaves the default"}, {-4, 0, "negative too"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Params.m_MaxFrameLatency = c.m_Asked;
        Create(false);
        EXPECT_EQ(NullDeviceFrameLatency(m_Device->m_Device), c.m_Set);
        DestroyDevice(m_Device);
        m_Device = nullptr;
    }
}

TEST_F(GraphicsDeviceTest, DeferredContextsReportThreadingSupportAndTheImmediateOneNever)
{
    CLogLines lines;
    NullGpuConfig().m_DriverCommandLists = false;
    m_Params.m_ThreadingFlags = THREADINGFLAG_THREADSAFE_DEVICE;
    Create();
    EXPECT_LOGGED(lines, "Checking for threading support:", 0);
    Graphics::HContext_t* first = CreateContext(m_Device);
    Graphics::HContext_t* second = CreateContext(m_Device);
    ASSERT_TRUE(first && second);
    EXPECT_LOGGED(lines, "GRAPHICSDEVICEKZT: Checking for threading support:", 2);
    EXPECT_LOGGED(lines, "DriverConcurrentCreates........ Supported", 2);
    EXPECT_LOGGED(lines, "DriverCommandLists............. Not supported", 2);
    EXPECT_NE(first->m_AlphaTestCB, nullptr);
    EXPECT_NE(first->m_FloatCBPool[FLOAT_STAGE_GEOMETRY][16][3], nullptr);
    EXPECT_EQ(NullObjectDebugName(first->m_FloatCBPool[0][0][0]->m_Buffer), "ContextCB");
    EXPECT_EQ(NullObjectDebugName(m_Context->m_FloatCBPool[0][0][0]->m_Buffer), "DeviceCB");
    DestroyContext(first);
    DestroyContext(second);
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_CONTEXT], 1);

    // A single-threaded native device makes no deferred contexts; the failed record is not kept.
    DestroyDevice(m_Device);
    m_Params.m_ThreadingFlags = 0;
    Create();
    EXPECT_EQ(CreateContext(m_Device), nullptr);
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_EQ(m_Errors[0].m_Code, CONTEXT_CREATION_FAILED);
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_CONTEXT], 1);
}

TEST_F(GraphicsDeviceTest, ThreadingFlagsChooseTheDeviceAndTheContextLock)
{
    m_Params.m_ThreadingFlags = THREADINGFLAG_THREADSAFE_DEVICE | THREADINGFLAG_LOCKED_IMMEDIATE_CONTEXT;
    m_Params.m_Flags |= DEVICEFLAG_DEBUG_LAYER;
    Create(false);
    EXPECT_NE(m_Context->m_Lock, nullptr);
    EXPECT_EQ(m_Device->m_Device->GetCreationFlags(), u32(D3D11_CREATE_DEVICE_DEBUG));
    EXPECT_EQ(NullDeviceInfoQueueFilters(m_Device->m_Device), 1u) << "informational messages are not stored";
    LockContext(m_Context);
    LockContext(m_Context);
    UnlockContext(m_Context);
    UnlockContext(m_Context);
}

// ---- Adapters and outputs
// ---------------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, FindAdapterHonoursTheIndexAndPrefersPerfHud)
{
    IFactory* factory = nullptr;
    ASSERT_EQ(CreateDxgiFactory(&factory), S_OK);
    IAdapter* adapter = nullptr;
    i32 index = 1;
    i32 kind = 0;
    EXPECT_FALSE(FindAdapter(factory, &index, &adapter, &kind));
    EXPECT_EQ(index, -1);

    for (const char* name : {"Second", "NVIDIA PerfHUD"})
    {
        SNullAdapterConfig extra = NullGpuConfig().m_Adapters[0];
        std::snprintf(extra.m_Desc.m_Description, sizeof(extra.m_Desc.m_Description), "%s", name);
        NullGpuConfig().m_Adapters.push_back(extra);
    }
    index = -1;
    ASSERT_TRUE(FindAdapter(factory, &index, &adapter, &kind));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(kind, 2);
    SafeRelease(adapter);
    index = 0;
    ASSERT_TRUE(FindAdapter(factory, &index, &adapter, &kind));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(kind, 1);
    SafeRelease(adapter);
    factory->Release();
}

TEST_F(GraphicsDeviceTest, DisplayModesAreListedWithAndWithoutDevice)
{
    i32 adapter = -1;
    i32 count = 0;
    ASSERT_TRUE(EnumerateDisplayModes(&adapter, &count, nullptr));
    EXPECT_EQ(count, 4) << "capacity 0 reports the count";
    std::vector<SDisplayModeDesc> modes(static_cast<size_t>(count));
    ASSERT_TRUE(EnumerateDisplayModes(&adapter, &count, modes.data()));
    EXPECT_EQ(modes[3].m_Width, 1920u);

    Create(false);
    ASSERT_EQ(GetDisplayModeCount(m_Device, -1), 4u);
    SDisplayModeSummary summary;
    GetDisplayMode(m_Device, 3, -1, &summary);
    EXPECT_EQ(summary.m_RefreshRate, 59u) << "60000/1001 reads as 59";
    SOutputDescription output;
    GetOutputDesc(m_Device, 0, &output);
    EXPECT_EQ(output.m_Right, 1920);
    SAdapterInfo info;
    GetAdapterInfo(m_Device, &info);
    EXPECT_STREQ(info.m_Name, "Vordale Null GPU");
    EXPECT_EQ(info.m_VendorId, 0x1D17u);
    EXPECT_EQ(info.m_Words[0], 1u);

    NullGpuConfig().m_Adapters[0].m_Outputs[0].m_ModeListFails = true;
    count = 4;
    ASSERT_TRUE(EnumerateDisplayModes(&adapter, &count, modes.data()));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(modes[0].m_Width, 800u);
    EXPECT_EQ(modes[0].m_Height, 600u);
    EXPECT_EQ(modes[0].m_RefreshNumerator, 60u);
}

TEST_F(GraphicsDeviceTest, OutputsWhoseModeListFailsListNone)
{
    SNullOutputConfig second = NullGpuConfig().m_Adapters[0].m_Outputs[0];
    second.m_ModeListFails = true;
    NullGpuConfig().m_Adapters[0].m_Outputs.push_back(second);
    Create(false);
    EXPECT_EQ(GetOutputCount(m_Device), 2u);
    EXPECT_EQ(GetDisplayModeCount(m_Device, 0), 4u);
    EXPECT_EQ(GetDisplayModeCount(m_Device, 1), 0u);
}

TEST_F(GraphicsDeviceTest, GammaIsClampedAndTheRampSpansTheRange)
{
    Create();
    struct SCase
    {
        f32 m_Asked;
        f32 m_Stored;
    };
    for (const SCase& c : {SCase{5.0f, 2.0f}, SCase{0.0f, 0.1f}, SCase{1.0f, 1.0f}})
    {
        SCOPED_TRACE(c.m_Asked);
        SetGamma(m_Device, c.m_Asked);
        EXPECT_FLOAT_EQ(m_Device->m_GammaPower, c.m_Stored);
        EXPECT_EQ(m_Window->m_GammaRamp[0][0], 0);
        EXPECT_EQ(m_Window->m_GammaRamp[2][255], 65535);
    }
    EXPECT_EQ(m_Window->m_GammaRamp[1][128], u16(128.0f / 255.0f * 65535.0f + 0.5f)) << "power 1 is linear";
}

TEST_F(GraphicsDeviceTest, MultisampleAndFormatAnswers)
{
    NullGpuConfig().m_Adapters[0].m_Desc.m_VendorId = 0x10DE;
    NullGpuConfig().m_Multisample.push_back({0, 4, 17});
    NullGpuConfig().m_Multisample.erase(NullGpuConfig().m_Multisample.begin() + 2);
    Create(false);
    SMultisampleDesc desc;
    GetMultisampleDesc(m_Device, MULTISAMPLE_16XCSAA, &desc);
    EXPECT_EQ(desc.m_Count, 4u);
    EXPECT_EQ(desc.m_Quality, 16u);
    EXPECT_TRUE(IsMultisampleTypeSupported(m_Device, MULTISAMPLE_16XCSAA)) << "4 samples with 17 levels";
    EXPECT_FALSE(IsMultisampleTypeSupported(m_Device, MULTISAMPLE_16XQCSAA)) << "8 samples offer 1 level";

    EXPECT_FALSE(CheckFormatSupport(m_Device, DXGI_FORMAT_R8G8B8A8_UNORM, TEXTURE_TYPE_CUBE, USAGETYPE_DYNAMIC, 1));
    EXPECT_FALSE(CheckFormatSupport(m_Device, 1001, TEXTURE_TYPE_2D, USAGETYPE_DEFAULT, 1));
    EXPECT_TRUE(CheckFormatSupport(m_Device, DXGI_FORMAT_R8G8B8A8_UNORM, TEXTURE_TYPE_2D, USAGETYPE_RENDERTARGET, 1));
    // A depth format as a target needs depth-stencil support, not render-target support.
    NullGpuConfig().m_FormatSupport.push_back(
        {DXGI_FORMAT_D32_FLOAT, D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE |
                                    D3D11_FORMAT_SUPPORT_DEPTH_STENCIL | D3D11_FORMAT_SUPPORT_CAST_WITHIN_BIT_LAYOUT});
    EXPECT_TRUE(CheckFormatSupport(m_Device, DXGI_FORMAT_D32_FLOAT, TEXTURE_TYPE_2D, USAGETYPE_RENDERTARGET, 1));
}

// ---- Swap chain and presentation
// ------------------------------------------------------------------------------------------

TEST_F(GraphicsDeviceTest, SwapChainKeepsOneBufferLessThanAsked)
{
    Create(false);
    SSwapChainInitParams init;
    init.m_Width = 1280;
    init.m_Height = 720;
    init.m_SRGB = 1;
    {
        CAssertRecorder recorder;
        init.m_BufferCount = 1;
        InitializeDevice(m_Device, init);
        EXPECT_ASSERTED(recorder, "init_params.m_BufferCount >= 2");
    }
    ASSERT_EQ(m_Errors.size(), 1u) << "a swap chain without buffers cannot be made";
    EXPECT_EQ(m_Errors[0].m_Code, SWAPCHAIN_CREATION_FAILED);
    DestroyDevice(m_Device);
    m_Device = nullptr;

    Create(false);
    init.m_BufferCount = 2;
    EXPECT_TRUE(InitializeDevice(m_Device, init));
    SSwapChainDesc desc;
    ASSERT_EQ(m_Device->m_SwapChain->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.m_BufferCount, 1u);
    EXPECT_EQ(desc.m_BufferDesc.m_Format, u32(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
    EXPECT_EQ(desc.m_BufferDesc.m_RefreshRate.m_Denominator, 0u) << "windowed leaves the rate open";
    ASSERT_NE(m_Device->m_BackBuffer, nullptr);
    EXPECT_NE(m_Device->m_BackBuffer->m_RTV, nullptr);
    EXPECT_EQ(m_Device->m_ResolveColorFPs[3] != nullptr && m_Device->m_ResolveDepthFPs[3] != nullptr, true);
    EXPECT_EQ(m_Device->m_SamplerStates.m_ChainPoolSize, 512u);
    SDeviceInfo info;
    GetDeviceInfo(m_Device, &info);
    EXPECT_EQ(info.m_Width, 1280u);
    EXPECT_FLOAT_EQ(info.m_AspectRatio, 1280.0f / 720.0f);
}

TEST_F(GraphicsDeviceTest, FullScreenWithoutAMatchingModeKeepsTheAskedSize)
{
    NullGpuConfig().m_Adapters[0].m_Outputs[0].m_ClosestMatchFails = true;
    Create(false);
    SSwapChainInitParams init;
    init.m_Width = 1000;
    init.m_Height = 700;
    init.m_FullScreen = 1;
    init.m_RefreshRate = 75;
    InitializeDevice(m_Device, init);
    SSwapChainDesc desc;
    m_Device->m_SwapChain->GetDesc(&desc);
    EXPECT_EQ(desc.m_BufferDesc.m_Width, 1000u);
    EXPECT_EQ(desc.m_BufferDesc.m_RefreshRate.m_Numerator, 0u);
    EXPECT_EQ(m_Device->m_DeviceInfo.m_Flags & 1, 1u);
}

TEST_F(GraphicsDeviceTest, DisplayModeChangesSendOneSizeMessageOnlyWhenSomethingChanged)
{
    Create();
    struct SCase
    {
        u32 m_PresentInterval;
        u32 m_Multisample;
        u32 m_Messages;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, MULTISAMPLE_NONE, 0, "nothing changed"},
        {1, MULTISAMPLE_NONE, 1, "only a new present interval"},
        {1, MULTISAMPLE_NONE, 0, "the same again"},
        {1, MULTISAMPLE_4X, 1, "only a new multisample type"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const u32 before = m_Window->m_SizeMessages;
        SDeviceCreateParams params = m_Params;
        params.m_PresentInterval = c.m_PresentInterval;
        params.m_Flags = c.m_Multisample;
        EXPECT_TRUE(SetDisplayMode(m_Device, params));
        EXPECT_EQ(m_Window->m_SizeMessages - before, c.m_Messages);
        EXPECT_EQ(m_Device->m_DeviceInfo.m_PresentInterval, c.m_PresentInterval);
    }
    EXPECT_EQ(m_Window->m_PositionChanges, 0u) << "the window already had the client size";

    SDeviceCreateParams bigger = m_Params;
    bigger.m_Width = 1600;
    bigger.m_Height = 900;
    bigger.m_Flags = MULTISAMPLE_4X;
    bigger.m_PresentInterval = 1;
    SetDisplayMode(m_Device, bigger);
    SDeviceInfo info;
    GetDeviceInfo(m_Device, &info);
    EXPECT_EQ(info.m_Width, 1600u);
    EXPECT_EQ(m_Device->m_BackBuffer->m_Width, 1600u);

    SDeviceCreateParams minimise = bigger;
    minimise.m_Flags |= DEVICEFLAG_MINIMISE;
    SetDisplayMode(m_Device, minimise);
    EXPECT_TRUE(m_Window->m_Minimised);
    EXPECT_EQ(m_Window->m_ShowCommand, u32(SW_SHOWMINNOACTIVE));
    SetDisplayMode(m_Device, bigger);
    EXPECT_FALSE(m_Window->m_Minimised);
}

TEST_F(GraphicsDeviceTest, PresentMapsTheSwapChainResults)
{
    Create();
    NullGpuConfig().m_PresentResults = {S_OK, DXGI_STATUS_OCCLUDED, DXGI_ERROR_DEVICE_HUNG, DXGI_ERROR_DEVICE_REMOVED,
                                        DXGI_ERROR_DEVICE_REMOVED};
    EXPECT_EQ(Present(m_Device), 0);
    EXPECT_EQ(Present(m_Device), 0) << "occluded";
    EXPECT_EQ(Present(m_Device), Graphics::RESULT_FAIL) << "hung";
    EXPECT_EQ(Present(m_Device), i32(DXGI_ERROR_DEVICE_REMOVED));
    EXPECT_TRUE(m_Errors.empty()) << "a removal whose reason is not a failure is not reported";
    NullGpuConfig().m_DeviceRemovedReason = DXGI_ERROR_DRIVER_INTERNAL_ERROR;
    EXPECT_EQ(Present(m_Device), i32(DXGI_ERROR_DEVICE_REMOVED));
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_EQ(m_Errors[0].m_Code, DEVICE_REMOVED);
    CAssertRecorder recorder;
    SetPresentInterval(m_Device, 5);
    EXPECT_ASSERTED(recorder, "interval <= 4");
}

TEST_F(GraphicsDeviceTest, GpuFrameTimeStaysZeroUntilFourPresents)
{
    NullGpuConfig().m_GpuLatencyFrames = 2;
    Create();
    for (u32 frame = 1; frame <= 5; ++frame)
    {
        SCOPED_TRACE(frame);
        BeginFrameTiming(m_Context);
        Native()->Draw(3, 0);
        EndFrameTiming(m_Context);
        Present(m_Device);
        const u32 time = GetDeviceStat(m_Device, DEVICESTAT_GPU_FRAME_TIME_LOW);
        if (frame < 4)
            EXPECT_EQ(time, 0u);
        else
            EXPECT_GT(time, 0u);
    }
    EXPECT_EQ(GetDeviceStat(m_Device, DEVICESTAT_GPU_BEHIND), 1u)
        << "two frames of latency: the frame before is not done at the present";
}

TEST_F(GraphicsDeviceTest, SynchronousDevicesTrackNoFramesAndUseNoMultisampling)
{
    m_Params.m_Flags = MULTISAMPLE_4X | DEVICEFLAG_SYNCHRONOUS;
    Create();
    for (int i = 0; i < 3; ++i)
        Present(m_Device);
    EXPECT_EQ(GetDeviceStat(m_Device, DEVICESTAT_GPU_BEHIND), 0u);
    EXPECT_EQ(m_Device->m_BackBuffer->m_MultisampleType, u32(MULTISAMPLE_NONE));
    EXPECT_EQ(m_Device->m_EventQueries[0], nullptr);
}

TEST_F(GraphicsDeviceTest, FrameCountersMoveIntoTheStatisticsAtPresent)
{
    Create();
    const f32 values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetVertexProgramFloatConstantCount(m_Context, 0, 0, 2);
    SetVertexProgramFloatConstants(m_Context, 0, 0, values, 2);
    ApplyPendingState(m_Context);
    Present(m_Device);
    SDeviceStats stats;
    GetDeviceStats(m_Device, &stats);
    EXPECT_EQ(stats.m_Slots[u32(DEVICESTAT_CONSTANT_BYTES_WRITTEN) + FLOAT_STAGE_VERTEX], 32u);
    EXPECT_EQ(stats.m_Slots[u32(DEVICESTAT_CONSTANT_BYTES_UPLOADED) + FLOAT_STAGE_VERTEX], 32u);
    EXPECT_EQ(stats.m_Slots[u32(DEVICESTAT_CONSTANT_BYTES_UPLOADED) + FLOAT_STAGE_FRAGMENT], 16u)
        << "the alpha-test upload";
    Present(m_Device);
    EXPECT_EQ(GetDeviceStat(m_Device, DEVICESTAT_CONSTANT_BYTES_WRITTEN), 0u) << "the counters start again";
}
} // namespace
