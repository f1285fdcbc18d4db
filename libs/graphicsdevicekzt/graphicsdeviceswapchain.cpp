// The swap chain on the game window and the device's built-in resources, presentation with the GPU frame
// timer and frame tracking, display-mode changes and back-buffer resizes, and the device information and
// statistics records.
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"
#include "platform/d3d11/programcontainer.h"
#include "platform/d3d11/virtualwindow.h"

using namespace NDx11;

namespace
{
/// The sRGB twin of a format (the format itself when it has none).

/// The built-in resolve programs: a full-screen triangle from the vertex id, and per sample count a colour
/// program (average of the samples) and a depth program (nearest sample) reading shader input 0. The null
/// GPU runs no code, so the containers carry their signatures and bindings without a payload.
struct SResolvePrograms
{
    std::vector<u8> m_Vertex;
    std::vector<u8> m_Color;
    std::vector<u8> m_Depth;
};

const SResolvePrograms& ResolvePrograms()
{
    static const SResolvePrograms s_Programs = []
    {
        SResolvePrograms programs;
        SProgramContainer vertex;
        vertex.m_Stage = SHADER_STAGE_VERTEX;
        vertex.m_Inputs.push_back(ProgramSignatureElement("SV_VertexID", 0, 1, PROGRAM_COMPONENT_UINT));
        vertex.m_Outputs.push_back(ProgramSignatureElement("SV_Position", 0, 4));
        ProgramContainerWrite(vertex, &programs.m_Vertex);
        SProgramContainer fragment;
        fragment.m_Stage = SHADER_STAGE_PIXEL;
        fragment.m_Inputs.push_back(ProgramSignatureElement("SV_Position", 0, 4));
        fragment.m_Outputs.push_back(ProgramSignatureElement("SV_Target", 0, 4));
        fragment.m_Bindings.push_back({PROGRAM_BINDING_SHADER_RESOURCE, 0, 0});
        ProgramContainerWrite(fragment, &programs.m_Color);
        fragment.m_Outputs[0] = ProgramSignatureElement("SV_Target", 0, 1);
        ProgramContainerWrite(fragment, &programs.m_Depth);
        return programs;
    }();
    return s_Programs;
}

const char* const g_ResolveColorNames[4] = {"built_in_resolve_color.fb", "built_in_resolve_color2.fb",
                                            "built_in_resolve_color4.fb", "built_in_resolve_color8.fb"};
const char* const g_ResolveDepthNames[4] = {"built_in_resolve_depth.fb", "built_in_resolve_depth2.fb",
                                            "built_in_resolve_depth4.fb", "built_in_resolve_depth8.fb"};

void CreateResolvePrograms(SGraphicsDevice* device)
{
    const SResolvePrograms& programs = ResolvePrograms();
    SProgramParams params;
    params.m_Code = programs.m_Vertex.data();
    params.m_CodeSize = programs.m_Vertex.size();
    params.m_Name = "built_in_resolve.vb";
    device->m_ResolveVS = CreateVertexProgram(device, params);
    for (u32 i = 0; i < 4; ++i)
    {
        params.m_Code = programs.m_Color.data();
        params.m_CodeSize = programs.m_Color.size();
        params.m_Name = g_ResolveColorNames[i];
        device->m_ResolveColorFPs[i] = CreateFragmentProgram(device, params);
        params.m_Code = programs.m_Depth.data();
        params.m_CodeSize = programs.m_Depth.size();
        params.m_Name = g_ResolveDepthNames[i];
        device->m_ResolveDepthFPs[i] = CreateFragmentProgram(device, params);
    }
}

/// The wanted mode, or the output's closest match when full screen is asked and one is found; windowed
/// modes leave the refresh rate open.
SModeDesc ChooseMode(SGraphicsDevice* device, u32 width, u32 height, u32 refresh, bool fullscreen)
{
    SModeDesc wanted;
    wanted.m_Width = width;
    wanted.m_Height = height;
    wanted.m_RefreshRate = refresh ? SRational{refresh, 1} : SRational{0, 0};
    wanted.m_Format = device->m_BackBufferFormat;
    if (fullscreen && device->m_DXGIOutputIndex < device->m_DXGIOutputCount)
    {
        IOutput* output = device->m_DXGIOutputs[device->m_DXGIOutputIndex];
        SModeDesc closest;
        if (output && Succeeded(output->FindClosestMatchingMode(&wanted, &closest, device->m_Device)))
        {
            wanted.m_Width = closest.m_Width;
            wanted.m_Height = closest.m_Height;
            wanted.m_RefreshRate = closest.m_RefreshRate;
            return wanted;
        }
    }
    wanted.m_RefreshRate = SRational{0, 0};
    return wanted;
}

/// Fetches buffer 0 of the swap chain into the back-buffer surface with its two views.
bool FetchBackBuffer(SGraphicsDevice* device, Graphics::HTexture_t* surface)
{
    ITexture2D* texture = nullptr;
    HRESULT hr = device->m_SwapChain->GetBuffer(0, &texture);
    if (Failed(hr))
    {
        ReportError(device, BACKBUFFER_CREATION_FAILED, hr);
        return false;
    }
    surface->m_Texture = texture;
    hr = device->m_Device->CreateRenderTargetView(texture, nullptr, &surface->m_RTV);
    if (Failed(hr))
        ReportError(device, BACKBUFFER_CREATION_FAILED, hr);
    hr = device->m_Device->CreateShaderResourceView(texture, nullptr, &surface->m_SRV);
    if (Failed(hr))
        ReportError(device, BACKBUFFER_CREATION_FAILED, hr);
    return true;
}

void StoreMode(SGraphicsDevice* device, const SModeDesc& mode)
{
    device->m_DeviceInfo.m_RefreshNumerator = mode.m_RefreshRate.m_Numerator;
    device->m_DeviceInfo.m_RefreshDenominator = mode.m_RefreshRate.m_Denominator;
}
} // namespace

bool InitializeDevice(SGraphicsDevice* device, const SSwapChainInitParams& init_params)
{
    device->m_BackBufferFormat = init_params.m_SRGB ? GetSrgbFormat(init_params.m_Format) : init_params.m_Format;
    const bool fullscreen = init_params.m_FullScreen != 0;
    const SModeDesc mode =
        ChooseMode(device, init_params.m_Width, init_params.m_Height, init_params.m_RefreshRate, fullscreen);

    VD_ASSERT(init_params.m_BufferCount >= 2);
    SSwapChainDesc desc;
    desc.m_BufferDesc = mode;
    desc.m_SampleDesc = {1, 0};
    desc.m_BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_BACK_BUFFER;
    desc.m_BufferCount = init_params.m_BufferCount - 1u;
    desc.m_OutputWindow = device->m_CreateParams.m_Window;
    desc.m_Windowed = fullscreen ? 0 : 1;
    desc.m_SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.m_Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    HRESULT hr = device->m_DXGIFactory
                     ? device->m_DXGIFactory->CreateSwapChain(device->m_Device, &desc, &device->m_SwapChain)
                     : DXGI_ERROR_INVALID_CALL;
    if (Failed(hr))
        ReportError(device, SWAPCHAIN_CREATION_FAILED, hr);
    device->m_DeviceInfo.m_Flags = (fullscreen && hr != DXGI_STATUS_OCCLUDED) ? 1u : 0u;

    u32 multisample = device->m_CreateParams.m_Flags & DEVICEFLAG_MULTISAMPLE_MASK;
    while (multisample > MULTISAMPLE_NONE && !IsMultisampleTypeSupported(device, multisample))
        --multisample;
    if (device->m_DeviceFlags & 1)
        multisample = MULTISAMPLE_NONE;
    if (multisample < MULTISAMPLE_NONE)
        multisample = MULTISAMPLE_NONE;

    SSwapChainDesc made;
    if (device->m_SwapChain)
    {
        hr = device->m_DXGIFactory->MakeWindowAssociation(device->m_CreateParams.m_Window,
                                                          DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
        VD_ASSERT_TEXT(Succeeded(hr), "SUCCEEDED(hr)");
        device->m_SwapChain->GetDesc(&made);
        Graphics::HTexture_t* surface = AllocateDeviceRecord<Graphics::HTexture_t>(device, RESOURCETYPE_SURFACE);
        if (surface && FetchBackBuffer(device, surface))
        {
            surface->m_Width = u16(made.m_BufferDesc.m_Width);
            surface->m_Height = u16(made.m_BufferDesc.m_Height);
            surface->m_Depth = 1;
            surface->m_MipLevels = 1;
            surface->m_Type = TEXTURE_TYPE_2D;
            surface->m_Format = made.m_BufferDesc.m_Format;
            surface->m_Usage = USAGETYPE_DEFAULT;
            surface->m_MultisampleType = multisample;
            surface->m_SizeInfo = TextureMemorySize(surface);
            surface->m_MemoryTag = device->m_MemoryTag;
            device->m_BackBuffer = surface;
            NotifyResourceCreated(device, surface, RESOURCETYPE_SURFACE, "BackBuffer");
        }
        else if (surface)
            FreeDeviceObject(device, RESOURCETYPE_SURFACE, surface);
    }
    else
        made.m_BufferDesc = mode;

    Graphics::HContext_t* context = device->m_Context;
    CreateAlphaTestConstants(context);
    BindAlphaTestConstants(context);
    CreateFloatConstantPools(context, "DeviceCB");

    if (!(device->m_DeviceFlags & 1))
    {
        for (IQuery*& query : device->m_EventQueries)
        {
            SQueryDesc query_desc;
            query_desc.m_Query = D3D11_QUERY_EVENT;
            hr = device->m_Device->CreateQuery(&query_desc, &query);
            if (Failed(hr))
                ReportError(device, EVENTQUERIES_CREATION_FAILED, hr);
        }
        device->m_EventQueriesIssued = 0;
        device->m_EventQueriesCompleted = 0;
    }

    SDeviceInfo& info = device->m_DeviceInfo;
    info.m_Width = made.m_BufferDesc.m_Width;
    info.m_Height = made.m_BufferDesc.m_Height;
    StoreMode(device, made.m_BufferDesc);
    info.m_AspectRatio = info.m_Height ? f32(info.m_Width) / f32(info.m_Height) : 0.0f;
    info.m_PresentInterval = device->m_CreateParams.m_PresentInterval;
    info.m_MultisampleType = multisample;

    // The entries hold 64-bit values, so the block is asked with their alignment.
    typedef THashTable<u32, Graphics::HSamplerState_t*> TSamplerTable;
    const u64 table_bytes = TSamplerTable::GetUserAllocatedSizeRequired(32, 512);
    device->m_SamplerTableMemory =
        device->m_Allocate(device->m_AllocatorUserData, 0, table_bytes, 8, device->m_MemoryTag, RESOURCETYPE_DEVICE);
    VD_ASSERT_TEXT(device->m_SamplerTableMemory != NULL, "pMemory != NULL");
    if (device->m_SamplerTableMemory)
        device->m_SamplerStates.SetUserAllocatedMemory(32, 512, device->m_SamplerTableMemory, table_bytes);

    CreateResolvePrograms(device);
    return true;
}

i32 Present(SGraphicsDevice* device)
{
    Graphics::HContext_t* context = device->m_Context;
    static const u64 s_CounterFrequency = PerformanceCounterFrequency();
    LockContext(context);
    device->m_FrameSlot = (device->m_FrameSlot + 1) % FRAME_SLOTS;
    const u32 slot = device->m_FrameSlot;
    u64 frequency = 0;
    GetTimestampFrequency(context, device->m_FrameDisjointQueries[slot], &frequency);
    if (frequency)
    {
        const u64 begin = GetTimestamp(context, device->m_FrameBeginQueries[slot]);
        const u64 end = GetTimestamp(context, device->m_FrameEndQueries[slot]);
        device->m_TimestampFrequency = frequency;
        // Only a complete pair measures a frame; a missing or reversed one measures nothing.
        const u64 ticks = (begin > 0 && end >= begin) ? (end - begin) * s_CounterFrequency / frequency : 0;
        device->m_DeviceStats.m_Slots[DEVICESTAT_GPU_FRAME_TIME_LOW] = u32(ticks);
        device->m_DeviceStats.m_Slots[DEVICESTAT_GPU_FRAME_TIME_HIGH] = u32(ticks >> 32);
    }
    UnlockContext(context);

    if (!(device->m_DeviceFlags & 1))
    {
        LockContext(context);
        IContext* native = context->m_DeviceContext;
        while (device->m_EventQueriesCompleted < device->m_EventQueriesIssued)
        {
            IQuery* query = device->m_EventQueries[device->m_EventQueriesCompleted % FRAME_SLOTS];
            u32 done = 0;
            if (native->GetData(query, &done, sizeof(done), D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
                break;
            ++device->m_EventQueriesCompleted;
        }
        device->m_DeviceStats.m_Slots[DEVICESTAT_GPU_BEHIND] =
            device->m_EventQueriesIssued != device->m_EventQueriesCompleted ? 1 : 0;
        native->End(device->m_EventQueries[device->m_EventQueriesIssued % FRAME_SLOTS]);
        ++device->m_EventQueriesIssued;
        UnlockContext(context);
    }

    const HRESULT hr = device->m_SwapChain ? device->m_SwapChain->Present(device->m_DeviceInfo.m_PresentInterval, 0)
                                           : DXGI_ERROR_INVALID_CALL;
    i32 result = 0;
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET)
    {
        result = i32(DXGI_ERROR_DEVICE_REMOVED);
        const HRESULT reason = device->m_Device->GetDeviceRemovedReason();
        if (Failed(reason))
            ReportError(device, hr == DXGI_ERROR_DEVICE_RESET ? DEVICE_RESET : DEVICE_REMOVED, reason);
    }
    else if (hr != S_OK && hr != DXGI_STATUS_OCCLUDED)
        result = Graphics::RESULT_FAIL;

    for (u32 i = 0; i < FRAMECOUNTER_COUNT; ++i)
    {
        device->m_DeviceStats.m_Slots[DEVICESTAT_DRAW_CALLS + i] = device->m_FrameCounters[i];
        device->m_FrameCounters[i] = 0;
    }
    return result;
}

void SetPresentInterval(SGraphicsDevice* device, u32 interval)
{
    VD_ASSERT(interval <= 4);
    device->m_DeviceInfo.m_PresentInterval = interval <= 4 ? interval : 4;
}

void SetPresentOption(SGraphicsDevice*, u32) {}

bool SetDisplayMode(SGraphicsDevice* device, const SDeviceCreateParams& create_params)
{
    SVirtualWindow* window = device->m_CreateParams.m_Window;
    ISwapChain* swap_chain = device->m_SwapChain;
    SDeviceInfo& info = device->m_DeviceInfo;
    if (create_params.m_Flags & DEVICEFLAG_MINIMISE)
    {
        const HRESULT hr = swap_chain ? swap_chain->SetFullscreenState(0, nullptr) : DXGI_ERROR_INVALID_CALL;
        VD_ASSERT_TEXT(Succeeded(hr), "SUCCEEDED(hr)");
        info.m_Flags &= ~1u;
        VirtualWindowShow(window, SW_SHOWMINNOACTIVE);
        device->m_Minimised = 1;
        return true;
    }
    if (device->m_Minimised)
    {
        VirtualWindowShow(window, SW_RESTORE);
        device->m_Minimised = 0;
    }
    device->m_WasResized = 0;
    u32 fullscreen_state = 0;
    if (swap_chain)
        swap_chain->GetFullscreenState(&fullscreen_state, nullptr);
    bool fullscreen = fullscreen_state != 0;
    const u32 previous_multisample = info.m_MultisampleType;
    info.m_MultisampleType = create_params.m_Flags & DEVICEFLAG_MULTISAMPLE_MASK;

    VD_ASSERT(create_params.m_DisplayOutputIndex < device->m_DXGIOutputCount);
    const u32 previous_output = device->m_DXGIOutputIndex;
    if (create_params.m_DisplayOutputIndex < device->m_DXGIOutputCount)
        device->m_DXGIOutputIndex = create_params.m_DisplayOutputIndex;
    const bool output_changed = previous_output != device->m_DXGIOutputIndex;

    const bool want_fullscreen = (create_params.m_Flags & DEVICEFLAG_FULLSCREEN) != 0;
    const u32 refresh = (create_params.m_Flags >> DEVICEFLAG_REFRESH_SHIFT) & 0xFF;
    const SModeDesc mode = ChooseMode(device, create_params.m_Width, create_params.m_Height, refresh, want_fullscreen);
    HRESULT hr = swap_chain ? swap_chain->ResizeTarget(&mode) : DXGI_ERROR_INVALID_CALL;
    VD_ASSERT_TEXT(Succeeded(hr), "SUCCEEDED(hr)");
    StoreMode(device, mode);
    const bool size_changed = mode.m_Width != info.m_Width || mode.m_Height != info.m_Height ||
                              previous_multisample != info.m_MultisampleType;

    const bool was_fullscreen = fullscreen;
    if (swap_chain && (want_fullscreen != fullscreen || output_changed))
    {
        IOutput* target = want_fullscreen && device->m_DXGIOutputIndex < device->m_DXGIOutputCount
                              ? device->m_DXGIOutputs[device->m_DXGIOutputIndex]
                              : nullptr;
        if (Succeeded(swap_chain->SetFullscreenState(want_fullscreen, target)))
            fullscreen = want_fullscreen;
        else
        {
            swap_chain->GetFullscreenState(&fullscreen_state, nullptr);
            fullscreen = fullscreen_state != 0;
        }
        hr = swap_chain->ResizeTarget(&mode);
        VD_ASSERT_TEXT(Succeeded(hr), "SUCCEEDED(hr)");
    }
    info.m_Flags = fullscreen ? (info.m_Flags | 1u) : (info.m_Flags & ~1u);

    bool moved = false;
    if (!want_fullscreen && !fullscreen && window)
    {
        SRect wanted{0, 0, i32(mode.m_Width), i32(mode.m_Height)};
        VirtualWindowAdjustRect(&wanted, window->m_Style, window->m_ExStyle);
        SRect current = VirtualWindowGetClientRect(window);
        VirtualWindowAdjustRect(&current, window->m_Style, window->m_ExStyle);
        const i32 width = wanted.m_Right - wanted.m_Left;
        const i32 height = wanted.m_Bottom - wanted.m_Top;
        if (width != current.m_Right - current.m_Left || height != current.m_Bottom - current.m_Top)
        {
            const SRect work = VirtualDesktopGetWorkArea();
            const i32 x = work.m_Left + ((work.m_Right - work.m_Left) - width) / 2;
            const i32 y = work.m_Top + ((work.m_Bottom - work.m_Top) - height) / 2;
            VirtualWindowSetPosition(window, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
            moved = true;
        }
    }

    const bool something_changed = size_changed || fullscreen != was_fullscreen ||
                                   create_params.m_PresentInterval != info.m_PresentInterval || output_changed;
    if ((device->m_WasResized && !moved) || (!device->m_WasResized && something_changed))
    {
        VirtualWindowSendMessage(window, WM_SIZE, SIZE_RESTORED,
                                 intptr_t(((mode.m_Height & 0xFFFF) << 16) | (mode.m_Width & 0xFFFF)));
        VD_ASSERT(device->m_WasResized);
    }
    info.m_PresentInterval = create_params.m_PresentInterval;
    return true;
}

bool ResizeBackBuffer(SGraphicsDevice* device, u32 width, u32 height)
{
    IContext* native = device->m_Context->m_DeviceContext;
    native->OMSetRenderTargets(0, nullptr, nullptr);
    device->m_CurrentRenderSetup = nullptr;
    Graphics::HTexture_t* surface = device->m_BackBuffer;
    if (surface)
    {
        SafeRelease(surface->m_SRV);
        SafeRelease(surface->m_RTV);
        SafeRelease(surface->m_Texture);
    }
    if (device->m_SwapChain)
    {
        const HRESULT hr = device->m_SwapChain->ResizeBuffers(0, width, height, device->m_BackBufferFormat,
                                                              DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
        if (Failed(hr))
            ReportError(device, BACKBUFFER_CREATION_FAILED, hr);
        else if (surface)
            FetchBackBuffer(device, surface);
    }
    if (surface)
    {
        surface->m_Width = u16(width);
        surface->m_Height = u16(height);
        surface->m_SizeInfo = TextureMemorySize(surface);
    }
    device->m_DeviceInfo.m_Width = width;
    device->m_DeviceInfo.m_Height = height;
    device->m_WasResized = 1;
    device->m_DeviceInfo.m_AspectRatio = height ? f32(width) / f32(height) : 0.0f;
    return true;
}

void EndFrameTiming(Graphics::HContext_t* context)
{
    SGraphicsDevice* device = context->m_OwnerDevice;
    LockContext(context);
    context->m_DeviceContext->End(device->m_FrameEndQueries[device->m_FrameSlot]);
    context->m_DeviceContext->End(device->m_FrameDisjointQueries[device->m_FrameSlot]);
    UnlockContext(context);
}

void GetDeviceInfo(SGraphicsDevice* device, SDeviceInfo* p_deviceinfo)
{
    VD_ASSERT(p_deviceinfo != 0);
    if (p_deviceinfo)
        *p_deviceinfo = device->m_DeviceInfo;
}

void GetDeviceStats(SGraphicsDevice* device, SDeviceStats* device_stats)
{
    VD_ASSERT(device_stats != 0);
    if (device_stats)
        *device_stats = device->m_DeviceStats;
}

u32 GetDeviceStat(SGraphicsDevice* device, u32 slot)
{
    SDeviceStats stats;
    GetDeviceStats(device, &stats);
    VD_ASSERT(slot < DEVICESTAT_COUNT);
    return slot < DEVICESTAT_COUNT ? stats.m_Slots[slot] : 0;
}

Graphics::HTexture_t* GetBackBufferSurface(SGraphicsDevice* device, u32 selector)
{
    return selector == 1 ? device->m_BackBuffer : nullptr;
}

void DestroySurface(SGraphicsDevice* device, Graphics::HTexture_t* surface)
{
    VD_ASSERT(surface != 0);
    if (!surface)
        return;
    NotifyResourceDestroyed(device, surface, RESOURCETYPE_SURFACE);
    VD_ASSERT(surface->m_DestroyCount == 0);
    if (surface->m_DestroyCount++ != 0)
        return;
    UnregisterTextureName(device, surface);
    SafeRelease(surface->m_Texture);
    SafeRelease(surface->m_SysMemCopy);
    SafeRelease(surface->m_SRV);
    SafeRelease(surface->m_RTV);
    SafeRelease(surface->m_DSV);
    SafeRelease(surface->m_UAV);
    FreeDeviceObject(device, RESOURCETYPE_SURFACE, surface);
}
