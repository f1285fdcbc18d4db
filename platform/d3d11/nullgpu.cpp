// The null GPU's machine description, result and format tables, resource bytes, the small objects and
// the inspection functions tests use.
#include "platform/d3d11/nullgpu.h"

#include <algorithm>
#include <cstdio>

#include "platform/d3d11/nullgpu_local.h"

namespace NDx11
{
std::atomic<int64_t> g_NullLiveObjects{0};

namespace
{
std::mutex g_ConfigMutex;

SNullGpuConfig MakeDefaultConfig()
{
    SNullGpuConfig config;
    SNullAdapterConfig adapter;
    std::snprintf(adapter.m_Desc.m_Description, sizeof(adapter.m_Desc.m_Description), "%s", "Vordale Null GPU");
    adapter.m_Desc.m_VendorId = 0x1D17;
    adapter.m_Desc.m_DeviceId = 0x0001;
    adapter.m_Desc.m_DedicatedVideoMemory = 4ull << 30;
    adapter.m_Desc.m_SharedSystemMemory = 8ull << 30;
    SNullOutputConfig output;
    std::snprintf(output.m_Desc.m_DeviceName, sizeof(output.m_Desc.m_DeviceName), "%s", "\\\\.\\DISPLAY1");
    output.m_Desc.m_DesktopCoordinates = {0, 0, 1920, 1080};
    const uint32_t sizes[][2] = {{800, 600}, {1280, 720}, {1600, 900}, {1920, 1080}};
    for (const auto& size : sizes)
    {
        SModeDesc mode;
        mode.m_Width = size[0];
        mode.m_Height = size[1];
        mode.m_RefreshRate = {60000, 1001};
        mode.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        output.m_Modes.push_back(mode);
        mode.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        output.m_Modes.push_back(mode);
    }
    adapter.m_Outputs.push_back(output);
    config.m_Adapters.push_back(adapter);
    for (uint32_t count : {1u, 2u, 4u, 8u})
        config.m_Multisample.push_back({0, count, 1});
    return config;
}

SNullGpuConfig& Config()
{
    static SNullGpuConfig s_Config = MakeDefaultConfig();
    return s_Config;
}

struct SResultText
{
    HRESULT m_Result;
    const char* m_Name;
    const char* m_Description;
};

const SResultText g_ResultTexts[] = {
    {S_OK, "S_OK", "The operation completed successfully."},
    {S_FALSE, "S_FALSE", "The operation completed without an answer yet."},
    {E_FAIL, "E_FAIL", "Unspecified error."},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed to the returning function."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Could not allocate sufficient memory to complete the call."},
    {E_NOINTERFACE, "E_NOINTERFACE", "The object does not offer the requested interface."},
    {DXGI_ERROR_INVALID_CALL, "DXGI_ERROR_INVALID_CALL", "The application made a call that is invalid."},
    {DXGI_ERROR_NOT_FOUND, "DXGI_ERROR_NOT_FOUND", "The object was not found."},
    {DXGI_ERROR_MORE_DATA, "DXGI_ERROR_MORE_DATA", "The buffer supplied is too small for the data."},
    {DXGI_ERROR_UNSUPPORTED, "DXGI_ERROR_UNSUPPORTED", "The requested functionality is not supported."},
    {DXGI_ERROR_DEVICE_REMOVED, "DXGI_ERROR_DEVICE_REMOVED", "The video card has been removed or disabled."},
    {DXGI_ERROR_DEVICE_HUNG, "DXGI_ERROR_DEVICE_HUNG", "The device stopped responding to commands."},
    {DXGI_ERROR_DEVICE_RESET, "DXGI_ERROR_DEVICE_RESET", "The device failed because of a badly formed command."},
    {DXGI_ERROR_WAS_STILL_DRAWING, "DXGI_ERROR_WAS_STILL_DRAWING", "The GPU was still using the resource."},
    {DXGI_ERROR_DRIVER_INTERNAL_ERROR, "DXGI_ERROR_DRIVER_INTERNAL_ERROR", "The driver met an internal problem."},
    {DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE", "The resource is not available now."},
    {DXGI_STATUS_OCCLUDED, "DXGI_STATUS_OCCLUDED", "The window content is not visible."},
};

const SResultText* FindResult(HRESULT hr)
{
    for (const SResultText& text : g_ResultTexts)
        if (text.m_Result == hr)
            return &text;
    return nullptr;
}

/// Format table rows: first format of a run, last format, bits, and flags (typeless first member).
struct SFormatRun
{
    uint16_t m_First;
    uint16_t m_Last;
    uint16_t m_Bits;
    uint8_t m_Depth;
    uint8_t m_Block;
};

// Each run is one cast family; its first member is the typeless format (where the family has one).
const SFormatRun g_FormatRuns[] = {
    {1, 4, 128, 0, 0},   {5, 8, 96, 0, 0},    {9, 14, 64, 0, 0},   {15, 18, 64, 0, 0},   {19, 22, 64, 1, 0},
    {23, 25, 32, 0, 0},  {26, 26, 32, 0, 0},  {27, 32, 32, 0, 0},  {33, 38, 32, 0, 0},   {39, 43, 32, 1, 0},
    {44, 47, 32, 1, 0},  {48, 52, 16, 0, 0},  {53, 59, 16, 1, 0},  {60, 64, 8, 0, 0},    {65, 65, 8, 0, 0},
    {66, 66, 1, 0, 0},   {67, 67, 32, 0, 0},  {68, 68, 32, 0, 0},  {69, 69, 32, 0, 0},   {70, 72, 64, 0, 1},
    {73, 75, 128, 0, 1}, {76, 78, 128, 0, 1}, {79, 81, 64, 0, 1},  {82, 84, 128, 0, 1},  {85, 85, 16, 0, 0},
    {86, 86, 16, 0, 0},  {87, 87, 32, 0, 0},  {88, 88, 32, 0, 0},  {89, 89, 32, 0, 0},   {90, 91, 32, 0, 0},
    {92, 93, 32, 0, 0},  {94, 96, 128, 0, 1}, {97, 99, 128, 0, 1}, {115, 115, 16, 0, 0},
};
} // namespace

HRESULT NullInjectedFailure(ENullGpuCall call)
{
    std::lock_guard<std::mutex> lock(g_ConfigMutex);
    std::vector<SNullFailure>& failures = Config().m_Failures;
    for (size_t i = 0; i < failures.size(); ++i)
    {
        SNullFailure& failure = failures[i];
        if (failure.m_Call != call)
            continue;
        if (failure.m_Skip > 0)
        {
            --failure.m_Skip;
            continue;
        }
        const HRESULT result = failure.m_Result;
        if (--failure.m_Times == 0)
            failures.erase(failures.begin() + std::ptrdiff_t(i));
        return result;
    }
    return S_OK;
}

const char* ResultName(HRESULT hr)
{
    const SResultText* text = FindResult(hr);
    return text ? text->m_Name : "UNKNOWN";
}

const char* ResultDescription(HRESULT hr)
{
    const SResultText* text = FindResult(hr);
    return text ? text->m_Description : "Unknown result code.";
}

SFormatInfo FormatInfo(uint32_t format)
{
    SFormatInfo info{};
    for (const SFormatRun& run : g_FormatRuns)
    {
        if (format < run.m_First || format > run.m_Last)
            continue;
        info.m_Bits = run.m_Bits;
        info.m_Family = run.m_First;
        // Runs of several formats start with their typeless member (the depth runs too).
        info.m_Typeless = run.m_First != run.m_Last && format == run.m_First;
        info.m_Depth = format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT || format == DXGI_FORMAT_D32_FLOAT ||
                       format == DXGI_FORMAT_D24_UNORM_S8_UINT || format == DXGI_FORMAT_D16_UNORM;
        info.m_Block = run.m_Block ? 1 : 0;
        info.m_Srgb = format == 29 || format == 72 || format == 75 || format == 78 || format == 91 || format == 93 ||
                      format == 99;
        info.m_Known = 1;
        // Family members whose other channels are typeless views of a depth format.
        if (format == 21 || format == 22 || format == 46 || format == 47)
            info.m_Typeless = 0;
        return info;
    }
    return info;
}

uint32_t FormatElementBytes(uint32_t format)
{
    const SFormatInfo info = FormatInfo(format);
    if (!info.m_Known || info.m_Block || info.m_Bits < 8)
        return 0;
    return info.m_Bits / 8;
}

uint64_t FormatSurfaceBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t* row_pitch)
{
    const SFormatInfo info = FormatInfo(format);
    uint64_t pitch = 0;
    uint64_t rows = height;
    if (info.m_Block)
    {
        pitch = uint64_t((width + 3) / 4) * (info.m_Bits / 8);
        rows = (height + 3) / 4;
    }
    else if (info.m_Bits >= 8)
        pitch = uint64_t(width) * (info.m_Bits / 8);
    else if (info.m_Known)
        pitch = (uint64_t(width) + 7) / 8;
    if (row_pitch)
        *row_pitch = uint32_t(pitch);
    return pitch * rows;
}

void SNullResourceData::Init(uint32_t subresources)
{
    m_Bytes.resize(subresources);
    m_Sizes.assign(subresources, 0);
    m_RowPitches.assign(subresources, 0);
    m_DepthPitches.assign(subresources, 0);
    m_Mapped.assign(subresources, 0);
}

uint8_t* SNullResourceData::Bytes(uint32_t subresource)
{
    if (!m_Bytes[subresource])
    {
        m_Bytes[subresource].reset(new uint8_t[m_Sizes[subresource] ? m_Sizes[subresource] : 1]);
        std::memset(m_Bytes[subresource].get(), 0, m_Sizes[subresource] ? m_Sizes[subresource] : 1);
    }
    return m_Bytes[subresource].get();
}

CNullBuffer::CNullBuffer(CNullDevice* device, const SBufferDesc& desc) : TNullObject<IBuffer>(device), m_Desc(desc)
{
    m_Data.Init(1);
    m_Data.m_Sizes[0] = desc.m_ByteWidth;
    m_Data.m_RowPitches[0] = desc.m_ByteWidth;
    m_Data.m_Usage = desc.m_Usage;
    m_Data.m_BindFlags = desc.m_BindFlags;
    m_Data.m_CPUAccessFlags = desc.m_CPUAccessFlags;
    m_Data.m_MiscFlags = desc.m_MiscFlags;
}

CNullTexture2D::CNullTexture2D(CNullDevice* device, const STexture2DDesc& desc)
    : TNullObject<ITexture2D>(device), m_Desc(desc)
{
    m_Data.Init(desc.m_MipLevels * desc.m_ArraySize);
    for (uint32_t slice = 0; slice < desc.m_ArraySize; ++slice)
    {
        for (uint32_t mip = 0; mip < desc.m_MipLevels; ++mip)
        {
            const uint32_t sub = slice * desc.m_MipLevels + mip;
            const uint32_t width = std::max(1u, desc.m_Width >> mip);
            const uint32_t height = std::max(1u, desc.m_Height >> mip);
            m_Data.m_Sizes[sub] =
                FormatSurfaceBytes(desc.m_Format, width, height, &m_Data.m_RowPitches[sub]) * desc.m_SampleCount;
            m_Data.m_DepthPitches[sub] = uint32_t(m_Data.m_Sizes[sub] / std::max(1u, desc.m_SampleCount));
        }
    }
    m_Data.m_Usage = desc.m_Usage;
    m_Data.m_BindFlags = desc.m_BindFlags;
    m_Data.m_CPUAccessFlags = desc.m_CPUAccessFlags;
    m_Data.m_MiscFlags = desc.m_MiscFlags;
    m_Data.m_Format = desc.m_Format;
}

CNullTexture1D::CNullTexture1D(CNullDevice* device, const STexture1DDesc& desc)
    : TNullObject<ITexture1D>(device), m_Desc(desc)
{
    m_Data.Init(desc.m_MipLevels * desc.m_ArraySize);
    for (uint32_t slice = 0; slice < desc.m_ArraySize; ++slice)
        for (uint32_t mip = 0; mip < desc.m_MipLevels; ++mip)
        {
            const uint32_t sub = slice * desc.m_MipLevels + mip;
            m_Data.m_Sizes[sub] = FormatSurfaceBytes(desc.m_Format, std::max(1u, desc.m_Width >> mip), 1,
                                                     &m_Data.m_RowPitches[sub]);
            m_Data.m_DepthPitches[sub] = uint32_t(m_Data.m_Sizes[sub]);
        }
    m_Data.m_Usage = desc.m_Usage;
    m_Data.m_BindFlags = desc.m_BindFlags;
    m_Data.m_CPUAccessFlags = desc.m_CPUAccessFlags;
    m_Data.m_MiscFlags = desc.m_MiscFlags;
    m_Data.m_Format = desc.m_Format;
}

CNullTexture3D::CNullTexture3D(CNullDevice* device, const STexture3DDesc& desc)
    : TNullObject<ITexture3D>(device), m_Desc(desc)
{
    m_Data.Init(desc.m_MipLevels);
    for (uint32_t mip = 0; mip < desc.m_MipLevels; ++mip)
    {
        const uint64_t slice = FormatSurfaceBytes(desc.m_Format, std::max(1u, desc.m_Width >> mip),
                                                  std::max(1u, desc.m_Height >> mip), &m_Data.m_RowPitches[mip]);
        m_Data.m_DepthPitches[mip] = uint32_t(slice);
        m_Data.m_Sizes[mip] = slice * std::max(1u, desc.m_Depth >> mip);
    }
    m_Data.m_Usage = desc.m_Usage;
    m_Data.m_BindFlags = desc.m_BindFlags;
    m_Data.m_CPUAccessFlags = desc.m_CPUAccessFlags;
    m_Data.m_MiscFlags = desc.m_MiscFlags;
    m_Data.m_Format = desc.m_Format;
}

SNullResourceData* NullResourceData(IResource* resource)
{
    if (!resource)
        return nullptr;
    switch (resource->GetDimension())
    {
    case D3D11_RESOURCE_DIMENSION_BUFFER: return &static_cast<CNullBuffer*>(resource)->m_Data;
    case D3D11_RESOURCE_DIMENSION_TEXTURE2D: return &static_cast<CNullTexture2D*>(resource)->m_Data;
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D: return &static_cast<CNullTexture1D*>(resource)->m_Data;
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D: return &static_cast<CNullTexture3D*>(resource)->m_Data;
    default: return nullptr;
    }
}

HRESULT CNullInfoQueue::PushStorageFilter(const SInfoQueueFilter* filter)
{
    if (!filter)
        return E_INVALIDARG;
    m_Device->m_InfoQueueFilters.fetch_add(1);
    return S_OK;
}

HRESULT CNullInfoQueue::PushRetrievalFilter(const SInfoQueueFilter* filter)
{
    if (!filter)
        return E_INVALIDARG;
    m_Device->m_InfoQueueFilters.fetch_add(1);
    return S_OK;
}

void CNullInfoQueue::PopRetrievalFilter()
{
    m_Device->m_InfoQueueFilters.fetch_sub(1);
}

HRESULT CNullDxgiDevice::SetMaximumFrameLatency(uint32_t frames)
{
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_SetMaximumFrameLatency))
        return failure;
    // The runtime accepts 0 (its default) to 16.
    if (frames > 16)
        return DXGI_ERROR_INVALID_CALL;
    m_Device->m_FrameLatency = frames;
    m_Device->Record(E_NULLGPU_SetMaximumFrameLatency, 0, 0, frames, nullptr);
    return S_OK;
}

HRESULT CNullDxgiDevice::GetMaximumFrameLatency(uint32_t* frames)
{
    if (!frames)
        return DXGI_ERROR_INVALID_CALL;
    *frames = m_Device->m_FrameLatency ? m_Device->m_FrameLatency.load() : 3;
    return S_OK;
}

HRESULT CNullDebugLayer::ReportLiveDeviceObjects(uint32_t flags)
{
    m_Device->Message("Live objects reported (flags " + std::to_string(flags) +
                      "): " + std::to_string(g_NullLiveObjects.load()));
    return S_OK;
}
} // namespace NDx11

using namespace NDx11;

const char* NullGpuCallName(uint32_t call)
{
    static const char* const s_Names[] = {
#define NULL_GPU_CALL_NAME(name) #name,
        NULL_GPU_CALL_LIST(NULL_GPU_CALL_NAME)
#undef NULL_GPU_CALL_NAME
    };
    return call < E_NULLGPU_CALL_COUNT ? s_Names[call] : "Unknown call";
}

SNullGpuConfig& NullGpuConfig()
{
    return Config();
}

void NullGpuConfigReset()
{
    std::lock_guard<std::mutex> lock(g_ConfigMutex);
    Config() = MakeDefaultConfig();
}

void NullGpuInjectFailure(ENullGpuCall call, HRESULT result, uint32_t skip, uint32_t times)
{
    std::lock_guard<std::mutex> lock(g_ConfigMutex);
    SNullFailure failure;
    failure.m_Call = call;
    failure.m_Result = result;
    failure.m_Skip = skip;
    failure.m_Times = times ? times : 1;
    Config().m_Failures.push_back(failure);
}

namespace
{
std::mutex g_PerfEventMutex;
std::vector<std::u16string> g_PerfEvents;
} // namespace

int32_t NDx11::PerfBeginEvent(uint32_t, const char16_t* name)
{
    std::lock_guard<std::mutex> lock(g_PerfEventMutex);
    g_PerfEvents.emplace_back(name ? name : u"");
    return int32_t(g_PerfEvents.size()) - 1;
}

int32_t NDx11::PerfEndEvent()
{
    std::lock_guard<std::mutex> lock(g_PerfEventMutex);
    if (g_PerfEvents.empty())
        return -1;
    g_PerfEvents.pop_back();
    return int32_t(g_PerfEvents.size());
}

std::vector<std::u16string> NullPerfEvents()
{
    std::lock_guard<std::mutex> lock(g_PerfEventMutex);
    return g_PerfEvents;
}

int64_t NullGpuLiveObjects()
{
    return g_NullLiveObjects.load();
}

const std::vector<SNullGpuCall>& NullContextCalls(IContext* context)
{
    return static_cast<CNullContext*>(context)->m_Calls;
}

uint32_t NullContextCountCalls(IContext* context, ENullGpuCall call, uint32_t stage)
{
    uint32_t count = 0;
    for (const SNullGpuCall& entry : NullContextCalls(context))
        if (entry.m_Call == call && (stage == ~0u || entry.m_Stage == stage))
            ++count;
    return count;
}

void NullContextClearCalls(IContext* context)
{
    static_cast<CNullContext*>(context)->m_Calls.clear();
}

void NullContextSetRecording(IContext* context, bool on)
{
    static_cast<CNullContext*>(context)->m_Recording = on;
}

const SNullContextBindings& NullContextBindings(IContext* context)
{
    return static_cast<CNullContext*>(context)->m_Bindings;
}

const std::vector<SNullGpuCall>& NullDeviceCalls(IDevice* device)
{
    return static_cast<CNullDevice*>(device)->m_Calls;
}

uint32_t NullDeviceCountCalls(IDevice* device, ENullGpuCall call)
{
    CNullDevice* null_device = static_cast<CNullDevice*>(device);
    std::lock_guard<std::mutex> lock(null_device->m_Mutex);
    uint32_t count = 0;
    for (const SNullGpuCall& entry : null_device->m_Calls)
        if (entry.m_Call == call)
            ++count;
    return count;
}

std::vector<std::string> NullDeviceMessages(IDevice* device)
{
    CNullDevice* null_device = static_cast<CNullDevice*>(device);
    std::lock_guard<std::mutex> lock(null_device->m_Mutex);
    return null_device->m_Messages;
}

void NullDeviceClearMessages(IDevice* device)
{
    CNullDevice* null_device = static_cast<CNullDevice*>(device);
    std::lock_guard<std::mutex> lock(null_device->m_Mutex);
    null_device->m_Messages.clear();
}

uint64_t NullDevicePresents(IDevice* device)
{
    return static_cast<CNullDevice*>(device)->m_Frame.load();
}

uint32_t NullDeviceFrameLatency(IDevice* device)
{
    return static_cast<CNullDevice*>(device)->m_FrameLatency.load();
}

uint32_t NullDeviceInfoQueueFilters(IDevice* device)
{
    return uint32_t(static_cast<CNullDevice*>(device)->m_InfoQueueFilters.load());
}

const uint8_t* NullResourceBytes(IResource* resource, uint32_t subresource, uint64_t* size)
{
    SNullResourceData* data = NullResourceData(resource);
    if (!data || subresource >= data->m_Bytes.size())
        return nullptr;
    if (size)
        *size = data->m_Sizes[subresource];
    return data->m_Bytes[subresource].get();
}

std::string NullObjectDebugName(IObject* object)
{
    uint32_t size = 0;
    if (!object || Failed(object->GetDebugName(&size, nullptr)))
        return std::string();
    std::string name(size, '\0');
    object->GetDebugName(&size, name.data());
    name.resize(size);
    return name;
}
