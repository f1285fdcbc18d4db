// Device and context creation: the device record, the native device and immediate context on the chosen
// adapter, the outputs and their display modes, the frame-timing queries; deferred contexts with their
// constant buffers; and taking contexts and the device down again.
#include <cstring>
#include <new>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

namespace
{
void ReleaseStateMaps(Graphics::HContext_t* context)
{
    for (auto& entry : context->m_DepthStencilStates)
        entry.second->Release();
    for (auto& entry : context->m_BlendStates)
        entry.second->Release();
    for (auto& entry : context->m_RasterizerStates)
        entry.second->Release();
    typedef TStateMap<IDepthStencilState> TDepthMap;
    typedef TStateMap<IBlendState> TBlendMap;
    typedef TStateMap<IRasterizerState> TRasterMap;
    context->m_DepthStencilStates.~TDepthMap();
    context->m_BlendStates.~TBlendMap();
    context->m_RasterizerStates.~TRasterMap();
}

/// Releases what a context owns and frees its record.
void FreeContext(SGraphicsDevice* device, Graphics::HContext_t* context)
{
    if (context->m_DeviceContext)
    {
        if (context->m_AlphaTestCB)
            DestroyConstantBuffer(device, context->m_AlphaTestCB);
        for (auto& stage : context->m_FloatCBPool)
            for (auto& size_class : stage)
                for (Graphics::HConstantBuffer_t* buffer : size_class)
                    if (buffer)
                        DestroyConstantBuffer(device, buffer);
        context->m_DeviceContext->ClearState();
        context->m_DeviceContext->Flush();
        SafeRelease(context->m_DeviceContext);
    }
    ReleaseStateMaps(context);
    if (context->m_Lock)
        ThreadMutexDestroy(context->m_Lock);
    FreeDeviceObject(device, RESOURCETYPE_CONTEXT, context);
}

void CountOutputs(SGraphicsDevice* device, IAdapter* adapter)
{
    u32 count = 0;
    HRESULT hr = S_OK;
    for (;; ++count)
    {
        IOutput* output = nullptr;
        hr = adapter->EnumOutputs(count, &output);
        if (Failed(hr))
            break;
        output->Release();
    }
    if (count == 0 || hr != DXGI_ERROR_NOT_FOUND)
        ReportError(device, DXGI_OUTPUT_CREATION_FAILED, hr);
    device->m_DXGIOutputCount = count;
}

void ListOutputs(SGraphicsDevice* device, IAdapter* adapter, u32 wanted_output)
{
    const u32 count = device->m_DXGIOutputCount;
    device->m_DXGIOutputs = new IOutput*[count ? count : 1]();
    for (u32 i = 0; i < count; ++i)
    {
        const HRESULT hr = adapter->EnumOutputs(i, &device->m_DXGIOutputs[i]);
        VD_ASSERT_TEXT(Succeeded(hr), "SUCCEEDED(hr)");
    }
    if (wanted_output < count)
        device->m_DXGIOutputIndex = wanted_output;
    else
    {
        device->m_DXGIOutputIndex = 0;
        VD_LOG_WARNING(GRAPHICS_DEVICE_CHANNEL,
                       "Display output index out of range. Trying to use index %d when the device only has %d "
                       "outputs. Using the default output instead ( index zero ).",
                       i32(wanted_output), i32(count));
    }
    device->m_DXGIOutputDescs = new SOutputDesc[count ? count : 1]();
    for (u32 i = 0; i < count; ++i)
        if (device->m_DXGIOutputs[i])
            device->m_DXGIOutputs[i]->GetDesc(&device->m_DXGIOutputDescs[i]);
    device->m_BackBufferFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    device->m_OutputDisplayModes = new SOutputDisplayModes[count ? count : 1]();
    for (u32 i = 0; i < count; ++i)
    {
        IOutput* output = device->m_DXGIOutputs[i];
        u32 modes = 0;
        if (!output || Failed(output->GetDisplayModeList(device->m_BackBufferFormat, 0, &modes, nullptr)))
            continue;
        SOutputDisplayModes& list = device->m_OutputDisplayModes[i];
        list.m_Modes = new SModeDesc[modes ? modes : 1]();
        if (Succeeded(output->GetDisplayModeList(device->m_BackBufferFormat, 0, &modes, list.m_Modes)))
            list.m_DisplayModeCount = modes;
    }
}

void CreateFrameQueries(SGraphicsDevice* device)
{
    for (u32 slot = 0; slot < FRAME_SLOTS; ++slot)
    {
        SQueryDesc desc;
        desc.m_Query = D3D11_QUERY_TIMESTAMP;
        HRESULT hr = device->m_Device->CreateQuery(&desc, &device->m_FrameBeginQueries[slot]);
        if (Failed(hr))
            ReportError(device, TIMESTAMPQUERY_CREATION_FAILED, hr);
        hr = device->m_Device->CreateQuery(&desc, &device->m_FrameEndQueries[slot]);
        if (Failed(hr))
            ReportError(device, TIMESTAMPQUERY_CREATION_FAILED, hr);
        desc.m_Query = D3D11_QUERY_TIMESTAMP_DISJOINT;
        hr = device->m_Device->CreateQuery(&desc, &device->m_FrameDisjointQueries[slot]);
        if (Failed(hr))
            ReportError(device, TIMESTAMPDISJOINTQUERY_CREATION_FAILED, hr);
    }
}
} // namespace

Graphics::HContext_t* CreateContext(SGraphicsDevice* device)
{
    Graphics::HContext_t* context = AllocateDeviceRecord<Graphics::HContext_t>(device, RESOURCETYPE_CONTEXT);
    if (!context)
        return nullptr;
    TDeviceAllocator<char> allocator(device->m_Allocate, device->m_Free, device->m_AllocatorUserData,
                                     device->m_MemoryTag);
    new (&context->m_DepthStencilStates) TStateMap<IDepthStencilState>(allocator);
    new (&context->m_BlendStates) TStateMap<IBlendState>(allocator);
    new (&context->m_RasterizerStates) TStateMap<IRasterizerState>(allocator);
    context->m_OwnerDevice = device;
    if (device->m_Device)
    {
        VD_LOG_VERBOSE(GRAPHICS_DEVICE_CHANNEL, "Checking for threading support:");
        SFeatureDataThreading threading{};
        device->m_Device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof(threading));
        if (threading.m_DriverConcurrentCreates)
            VD_LOG_VERBOSE(GRAPHICS_DEVICE_CHANNEL, "DriverConcurrentCreates........ Supported");
        else
            VD_LOG_WARNING(GRAPHICS_DEVICE_CHANNEL, "DriverConcurrentCreates........ Not supported");
        if (threading.m_DriverCommandLists)
            VD_LOG_VERBOSE(GRAPHICS_DEVICE_CHANNEL, "DriverCommandLists............. Supported");
        else
            VD_LOG_WARNING(GRAPHICS_DEVICE_CHANNEL, "DriverCommandLists............. Not supported");
        const HRESULT hr = device->m_Device->CreateDeferredContext(0, &context->m_DeviceContext);
        if (Failed(hr))
        {
            ReportError(device, CONTEXT_CREATION_FAILED, hr);
            // Nobody holds the record of a failed creation: it goes again rather than leak.
            ReleaseStateMaps(context);
            FreeDeviceObject(device, RESOURCETYPE_CONTEXT, context);
            return nullptr;
        }
        CreateAlphaTestConstants(context);
        CreateFloatConstantPools(context, "ContextCB");
    }
    InitialiseContextState(context);
    return context;
}

SGraphicsDevice* CreateDevice(const SDeviceCreateParams& params)
{
    VD_ASSERT_TEXT(params.m_Allocate && params.m_Free, "You must supply a valid allocator instance!");
    if (!params.m_Allocate || !params.m_Free)
        return nullptr;
    SGraphicsDevice* device = static_cast<SGraphicsDevice*>(params.m_Allocate(
        params.m_AllocatorUserData, 0, sizeof(SGraphicsDevice), 16, params.m_MemoryTag, RESOURCETYPE_DEVICE));
    VD_ASSERT(device != NULL);
    if (!device)
        return nullptr;
    std::memset(static_cast<void*>(device), 0, sizeof(SGraphicsDevice));
    device->m_GammaPower = 1.0f;
    device->m_Allocate = params.m_Allocate;
    device->m_Free = params.m_Free;
    device->m_AllocatorUserData = params.m_AllocatorUserData;
    new (&device->m_SamplerStates) THashTable<u32, Graphics::HSamplerState_t*>();
    TDeviceAllocator<char> allocator(params.m_Allocate, params.m_Free, params.m_AllocatorUserData, params.m_MemoryTag);
    new (&device->m_TexMap) TTextureNameMap(allocator);
    new (&device->m_CreateParams) SDeviceCreateParams(params);
    device->m_MemoryTag = params.m_MemoryTag;
    device->m_DeviceFlags = (params.m_Flags & DEVICEFLAG_SYNCHRONOUS) ? 1u : 0u;
    device->m_MessageCallback = params.m_MessageCallback;
    device->m_MessageUserData = params.m_MessageUserData;
    device->m_Lock = ThreadMutexCreate();

    HRESULT hr = CreateDxgiFactory(&device->m_DXGIFactory);
    if (Failed(hr))
        ReportError(device, DXGI_FACTORY_CREATION_FAILED, hr);
    std::memset(&device->m_DeviceStats, 0, sizeof(device->m_DeviceStats));

    IAdapter* adapter = nullptr;
    i32 adapter_index = params.m_AdapterIndex;
    i32 kind = 0;
    if (!device->m_DXGIFactory || !FindAdapter(device->m_DXGIFactory, &adapter_index, &adapter, &kind))
    {
        VD_LOG_WARNING(
            GRAPHICS_DEVICE_CHANNEL,
            "Could not find an adapter while creating the device. Will try to let the API find one instead.");
        SafeRelease(device->m_DXGIFactory);
    }

    device->m_Context = CreateContext(device);
    if (device->m_Context && (params.m_ThreadingFlags & THREADINGFLAG_LOCKED_IMMEDIATE_CONTEXT))
        device->m_Context->m_Lock = ThreadMutexCreate();

    u32 flags = (params.m_ThreadingFlags & THREADINGFLAG_THREADSAFE_DEVICE) ? 0 : D3D11_CREATE_DEVICE_SINGLETHREADED;
    if (params.m_Flags & DEVICEFLAG_DEBUG_LAYER)
        flags |= D3D11_CREATE_DEVICE_DEBUG;
    hr = CreateD3dDevice(adapter, adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, flags, nullptr, 0,
                         D3D11_SDK_VERSION, &device->m_Device, &device->m_FeatureLevel,
                         device->m_Context ? &device->m_Context->m_DeviceContext : nullptr);
    if (Failed(hr))
    {
        ReportError(device, DEVICE_CREATION_FAILED, hr);
        SafeRelease(adapter);
        DestroyDevice(device);
        return nullptr;
    }
    if (params.m_Flags & DEVICEFLAG_DEBUG_LAYER)
    {
        IInfoQueue* queue = nullptr;
        if (Succeeded(device->m_Device->QueryInfoQueue(&queue)) && queue)
        {
            const u32 info = D3D11_MESSAGE_SEVERITY_INFO;
            SInfoQueueFilter filter;
            filter.m_DenySeverities = &info;
            filter.m_DenySeverityCount = 1;
            queue->PushStorageFilter(&filter);
            queue->Release();
        }
    }
    if (device->m_FeatureLevel == D3D_FEATURE_LEVEL_11_0)
        device->m_DeviceInfo.m_Reserved0[0] = 0;
    else
        ReportError(device, DEVICE_CREATION_FAILED, S_OK);

    if (adapter)
    {
        SAdapterDesc1 desc;
        if (Succeeded(adapter->GetDesc1(&desc)))
        {
            std::memcpy(device->m_AdapterInfo.m_Name, desc.m_Description, sizeof(device->m_AdapterInfo.m_Name));
            device->m_AdapterInfo.m_Name[sizeof(device->m_AdapterInfo.m_Name) - 1] = 0;
            device->m_AdapterInfo.m_DedicatedVideoMemory = desc.m_DedicatedVideoMemory;
            device->m_AdapterInfo.m_DedicatedSystemMemory = desc.m_DedicatedSystemMemory;
            device->m_AdapterInfo.m_SharedSystemMemory = desc.m_SharedSystemMemory;
            device->m_AdapterInfo.m_VendorId = desc.m_VendorId;
            device->m_AdapterInfo.m_DeviceId = desc.m_DeviceId;
        }
        device->m_AdapterInfo.m_Words[0] = 1;
        CountOutputs(device, adapter);
    }
    else
        device->m_AdapterInfo.m_Words[0] = 1;
    // Without an adapter there are no outputs to list; the lists stay empty.
    ListOutputs(device, adapter, params.m_DisplayOutputIndex);

    if (params.m_MaxFrameLatency > 0)
    {
        IDxgiDevice* dxgi = nullptr;
        if (Succeeded(device->m_Device->QueryDxgiDevice(&dxgi)) && dxgi)
        {
            dxgi->SetMaximumFrameLatency(u32(params.m_MaxFrameLatency < 3 ? params.m_MaxFrameLatency : 3));
            dxgi->Release();
        }
    }
    CreateFrameQueries(device);
    device->m_FrameSlot = 0;
    SafeRelease(adapter);
    return device;
}

void DestroyContext(Graphics::HContext_t* context)
{
    VD_ASSERT(context != 0);
    if (!context)
        return;
    SGraphicsDevice* device = context->m_OwnerDevice;
    VD_ASSERT(context != device->m_Context);
    if (context == device->m_Context)
        return;
    FreeContext(device, context);
}

void DestroyDevice(SGraphicsDevice* device)
{
    if (!device)
        return;
    for (u32 slot = 0; slot < FRAME_SLOTS; ++slot)
    {
        SafeRelease(device->m_FrameBeginQueries[slot]);
        SafeRelease(device->m_FrameEndQueries[slot]);
        SafeRelease(device->m_FrameDisjointQueries[slot]);
    }
    if (device->m_Context && device->m_Context->m_DeviceContext)
    {
        device->m_Context->m_DeviceContext->ClearState();
        device->m_Context->m_DeviceContext->Flush();
    }
    for (IQuery*& query : device->m_EventQueries)
        SafeRelease(query);
    if (device->m_SwapChain)
    {
        u32 fullscreen = 0;
        device->m_SwapChain->GetFullscreenState(&fullscreen, nullptr);
        if (fullscreen)
            device->m_SwapChain->SetFullscreenState(0, nullptr);
    }
    if (device->m_ResolveVS)
        DestroyVertexProgram(device, device->m_ResolveVS);
    device->m_ResolveVS = nullptr;
    for (u32 i = 0; i < 4; ++i)
    {
        if (device->m_ResolveColorFPs[i])
            DestroyFragmentProgram(device, device->m_ResolveColorFPs[i]);
        if (device->m_ResolveDepthFPs[i])
            DestroyFragmentProgram(device, device->m_ResolveDepthFPs[i]);
        device->m_ResolveColorFPs[i] = nullptr;
        device->m_ResolveDepthFPs[i] = nullptr;
    }
    if (device->m_BackBuffer)
        DestroySurface(device, device->m_BackBuffer);
    device->m_BackBuffer = nullptr;
    if (Graphics::HContext_t* context = device->m_Context)
    {
        device->m_Context = nullptr;
        FreeContext(device, context);
    }
    ReportUnreleasedResources(device);
    SafeRelease(device->m_SwapChain);
    if (IDevice* native = device->m_Device)
    {
        device->m_Device = nullptr;
        const u32 left = native->Release();
        if (left != 0)
        {
            VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "There are %d unreleased references left on the D3D Device!\n",
                         i32(left));
            IDebugLayer* debug = nullptr;
            if (Succeeded(native->QueryDebugLayer(&debug)) && debug)
            {
                debug->ReportLiveDeviceObjects(D3D11_RLDO_DETAIL);
                debug->Release();
            }
        }
    }
    for (u32 i = 0; i < device->m_DXGIOutputCount; ++i)
    {
        if (device->m_OutputDisplayModes)
            delete[] device->m_OutputDisplayModes[i].m_Modes;
        if (device->m_DXGIOutputs)
            SafeRelease(device->m_DXGIOutputs[i]);
    }
    delete[] device->m_OutputDisplayModes;
    delete[] device->m_DXGIOutputs;
    delete[] device->m_DXGIOutputDescs;
    SafeRelease(device->m_DXGIFactory);
    if (device->m_Lock)
        ThreadMutexDestroy(device->m_Lock);
    device->m_TexMap.~TTextureNameMap();
    typedef THashTable<u32, Graphics::HSamplerState_t*> TSamplerTable;
    device->m_SamplerStates.~TSamplerTable();
    GraphicsFreeCallback free_callback = device->m_Free;
    void* user = device->m_AllocatorUserData;
    FreeDeviceBlock(device, device->m_SamplerTableMemory);
    free_callback(user, 0, device);
}

void ReportUnreleasedResources(SGraphicsDevice* device)
{
    i32 total = 0;
    for (i32 count : device->m_LiveCounts)
        total += count;
    if (total == 0)
        return;
    const i32* live = device->m_LiveCounts;
    VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL,
                 "\nUnreleased resources:\nTEX:  %d\nSURF: %d\nRS:   %d\nVB:   %d\nIB:   %d\nIL:   %d\nCB:   %d\nVP:   "
                 "%d\nFP:   %d\nCP:   %d\nHP:   %d\nDP:   %d\nGP:   %d\nSS:   %d\nCTX:  %d\nOQ:   %d\nTB:   "
                 "%d\n--------\nTotal: %d\n",
                 live[RESOURCETYPE_TEXTURE], live[RESOURCETYPE_SURFACE], live[RESOURCETYPE_RENDERSETUP],
                 live[RESOURCETYPE_VERTEXBUFFER], live[RESOURCETYPE_INDEXBUFFER], live[RESOURCETYPE_VERTEXDECLARATION],
                 live[RESOURCETYPE_CONSTANTBUFFER], live[RESOURCETYPE_VERTEXPROGRAM],
                 live[RESOURCETYPE_FRAGMENTPROGRAM], live[RESOURCETYPE_COMPUTEPROGRAM], live[RESOURCETYPE_HULLPROGRAM],
                 live[RESOURCETYPE_DOMAINPROGRAM], live[RESOURCETYPE_GEOMETRYPROGRAM], live[RESOURCETYPE_SAMPLERSTATE],
                 live[RESOURCETYPE_CONTEXT], live[RESOURCETYPE_QUERY], live[RESOURCETYPE_TEXTUREBUFFER], total);
    ThreadMutexLock(device->m_Lock);
    for (const auto& entry : device->m_TexMap)
        VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "%s", entry.second.c_str());
    ThreadMutexUnlock(device->m_Lock);
    for (u32 id = 0; id < VB_ID_COUNT; ++id)
        if (device->m_VBAlive[id])
            VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "VB: %d", i32(id));
    for (u32 id = 0; id < IB_ID_COUNT; ++id)
        if (device->m_IBAlive[id])
            VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "IB: %d", i32(id));
    for (u32 id = 0; id < IL_ID_COUNT; ++id)
        if (device->m_ILAlive[id])
            VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "IL: %d", i32(id));
    for (u32 id = 0; id < RS_ID_COUNT; ++id)
        if (device->m_RSAlive[id])
            VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "RS: %d", i32(id));
    THashTable<u32, Graphics::HSamplerState_t*>& samplers = device->m_SamplerStates;
    for (u64 it = samplers.GetFirst(); samplers.IsValid(it); it = samplers.GetNext(it))
        VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "SS: 0x%X", samplers.GetKey(it));
}

Graphics::HContext_t* GetImmediateContext(SGraphicsDevice* device)
{
    return device->m_Context;
}

void LockContext(Graphics::HContext_t* context)
{
    if (context->m_Lock)
        ThreadMutexLock(context->m_Lock);
}

void UnlockContext(Graphics::HContext_t* context)
{
    if (context->m_Lock)
        ThreadMutexUnlock(context->m_Lock);
}
