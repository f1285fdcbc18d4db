// Adapters, outputs and display modes before and after the device exists, the display's gamma ramp,
// multisample types and texture-format support.
#include <cmath>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"
#include "platform/d3d11/virtualwindow.h"

using namespace NDx11;

namespace
{
constexpr u32 VENDOR_NVIDIA = 0x10DE;
constexpr u32 PACKED_FORMAT_FIRST = 1000;
constexpr u32 PACKED_FORMAT_LAST = 1003;

/// Sample count and the quality levels a type needs (at least), for the adapter's vendor.
void MultisampleNeeds(const SGraphicsDevice* device, u32 type, u32* count, u32* levels)
{
    *count = type;
    *levels = 1;
    if (device->m_AdapterInfo.m_VendorId != VENDOR_NVIDIA)
        return;
    switch (type)
    {
    case MULTISAMPLE_8XCSAA:
        *count = 4;
        *levels = 9;
        break;
    case MULTISAMPLE_16XCSAA:
        *count = 4;
        *levels = 17;
        break;
    case MULTISAMPLE_16XQCSAA:
        *count = 8;
        *levels = 17;
        break;
    case MULTISAMPLE_32XCSAA:
        *count = 8;
        *levels = 33;
        break;
    default: break;
    }
}

/// The output an index selects (-1: the current one).
u32 SelectOutput(const SGraphicsDevice* device, i32 output_index)
{
    return output_index == -1 ? device->m_DXGIOutputIndex : u32(output_index);
}
} // namespace

bool FindAdapter(IFactory* factory, i32* adapter_index, IAdapter** adapter, i32* kind)
{
    *adapter = nullptr;
    *kind = 1;
    const i32 requested = *adapter_index;
    i32 found = -1;
    for (u32 index = u32(requested > 0 ? requested : 0);; ++index)
    {
        IAdapter* candidate = nullptr;
        if (factory->EnumAdapters1(index, &candidate) == DXGI_ERROR_NOT_FOUND || !candidate)
            break;
        SAdapterDesc1 desc;
        if (Succeeded(candidate->GetDesc1(&desc)))
        {
            const bool perfhud = std::strcmp(desc.m_Description, "NVIDIA PerfHUD") == 0;
            if (!*adapter || perfhud)
            {
                SafeRelease(*adapter);
                candidate->AddRef();
                *adapter = candidate;
                *kind = perfhud ? 2 : 1;
                found = i32(index);
            }
        }
        candidate->Release();
        // A requested index looks at that adapter only; only a negative one searches them all.
        if (requested >= 0)
            break;
    }
    *adapter_index = found;
    return *adapter != nullptr;
}

bool EnumerateDisplayModes(i32* adapter_index, i32* mode_count, SDisplayModeDesc* modes)
{
    VD_ASSERT(adapter_index != 0 && mode_count != 0);
    if (!adapter_index || !mode_count)
        return false;
    const i32 capacity = *mode_count;
    *mode_count = -1;
    IFactory* factory = nullptr;
    if (Failed(CreateDxgiFactory(&factory)))
    {
        VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "EnumerateDisplayModes(): DXGIFactory creation failed");
        return false;
    }
    IAdapter* adapter = nullptr;
    i32 kind = 0;
    if (!FindAdapter(factory, adapter_index, &adapter, &kind))
    {
        VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "EnumerateDisplayModes(): DXGIAdapter enumeration failed");
        factory->Release();
        return false;
    }
    IOutput* output = nullptr;
    if (adapter->EnumOutputs(0, &output) == DXGI_ERROR_NOT_FOUND || !output)
    {
        VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "EnumerateDisplayModes(): DXGIOutput enumeration failed");
        adapter->Release();
        factory->Release();
        return false;
    }
    bool result = false;
    u32 count = 0;
    if (Failed(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, &count, nullptr)))
    {
        // The output cannot list its modes: offer one safe mode.
        *mode_count = 1;
        if (capacity >= 1 && modes)
        {
            modes[0] = SDisplayModeDesc{800, 600, 60, 1, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, 0};
            result = true;
        }
    }
    else
    {
        *mode_count = i32(count);
        if (capacity >= i32(count) && modes)
        {
            SModeDesc* native = count ? new SModeDesc[count] : nullptr;
            u32 filled = count;
            result = count == 0 ||
                     Succeeded(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, &filled, native));
            for (u32 i = 0; result && i < filled; ++i)
                modes[i] = SDisplayModeDesc{native[i].m_Width,
                                            native[i].m_Height,
                                            native[i].m_RefreshRate.m_Numerator,
                                            native[i].m_RefreshRate.m_Denominator,
                                            native[i].m_Format,
                                            native[i].m_ScanlineOrdering,
                                            native[i].m_Scaling};
            delete[] native;
        }
        else
            result = true;
    }
    output->Release();
    adapter->Release();
    factory->Release();
    return result;
}

u32 GetOutputCount(SGraphicsDevice* device)
{
    return device->m_DXGIOutputCount;
}

u32 GetOutputIndex(SGraphicsDevice* device)
{
    return device->m_DXGIOutputIndex;
}

void GetOutputDesc(SGraphicsDevice* device, u32 index, SOutputDescription* desc)
{
    VD_ASSERT(desc != NULL);
    VD_ASSERT(index < device->m_DXGIOutputCount);
    if (!desc || index >= device->m_DXGIOutputCount)
        return;
    const SOutputDesc& native = device->m_DXGIOutputDescs[index];
    std::memcpy(desc->m_DeviceName, native.m_DeviceName, sizeof(desc->m_DeviceName));
    desc->m_DeviceName[sizeof(desc->m_DeviceName) - 1] = 0;
    desc->m_Left = native.m_DesktopCoordinates.m_Left;
    desc->m_Top = native.m_DesktopCoordinates.m_Top;
    desc->m_Right = native.m_DesktopCoordinates.m_Right;
    desc->m_Bottom = native.m_DesktopCoordinates.m_Bottom;
    desc->m_AttachedToDesktop = native.m_AttachedToDesktop ? 1 : 0;
    desc->m_Rotation = native.m_Rotation;
    desc->m_Monitor = native.m_Monitor;
}

u32 GetDisplayModeCount(SGraphicsDevice* device, i32 adapter_output_index)
{
    VD_ASSERT(adapter_output_index >= -1);
    const u32 index = SelectOutput(device, adapter_output_index);
    VD_ASSERT(index < device->m_DXGIOutputCount);
    if (adapter_output_index < -1 || index >= device->m_DXGIOutputCount)
        return 0;
    return device->m_OutputDisplayModes[index].m_DisplayModeCount;
}

void GetDisplayMode(SGraphicsDevice* device, u32 display_mode_index, i32 adapter_output_index,
                    SDisplayModeSummary* desc)
{
    VD_ASSERT(adapter_output_index >= -1);
    const u32 output_index = SelectOutput(device, adapter_output_index);
    VD_ASSERT(output_index < device->m_DXGIOutputCount);
    VD_ASSERT(desc != NULL);
    if (adapter_output_index < -1 || output_index >= device->m_DXGIOutputCount || !desc)
        return;
    VD_ASSERT(display_mode_index < device->m_OutputDisplayModes[output_index].m_DisplayModeCount);
    if (display_mode_index >= device->m_OutputDisplayModes[output_index].m_DisplayModeCount)
        return;
    const SModeDesc& mode = device->m_OutputDisplayModes[output_index].m_Modes[display_mode_index];
    desc->m_Width = mode.m_Width;
    desc->m_Height = mode.m_Height;
    desc->m_RefreshRate =
        mode.m_RefreshRate.m_Denominator ? mode.m_RefreshRate.m_Numerator / mode.m_RefreshRate.m_Denominator : 0;
}

void GetAdapterInfo(SGraphicsDevice* device, SAdapterInfo* info)
{
    *info = device->m_AdapterInfo;
}

void SetGamma(SGraphicsDevice* device, f32 power)
{
    const bool has_output = device->m_DXGIOutputs && device->m_DXGIOutputIndex < device->m_DXGIOutputCount &&
                            device->m_DXGIOutputs[device->m_DXGIOutputIndex] != NULL;
    VD_ASSERT_TEXT(has_output, "device->m_DXGIOutputs[device->m_DXGIOutputIndex] != NULL");
    power = power < 0.1f ? 0.1f : (power > 2.0f ? 2.0f : power);
    device->m_GammaPower = power;
    u16 ramp[3][256];
    const f32 step = 1.0f / 255.0f;
    for (u32 i = 0; i < 256; ++i)
    {
        const u16 value = u16(powf(f32(i) * step, power) * 65535.0f + 0.5f);
        ramp[0][i] = value;
        ramp[1][i] = value;
        ramp[2][i] = value;
    }
    VirtualWindowSetGammaRamp(device->m_CreateParams.m_Window, ramp);
}

bool IsMultisampleTypeSupported(SGraphicsDevice* device, u32 type)
{
    u32 count = 0;
    u32 needed = 0;
    MultisampleNeeds(device, type, &count, &needed);
    u32 levels = 0;
    if (Failed(device->m_Device->CheckMultisampleQualityLevels(device->m_BackBufferFormat, count, &levels)))
        return false;
    return levels >= needed;
}

void GetMultisampleDesc(SGraphicsDevice* device, u32 type, SMultisampleDesc* desc)
{
    desc->m_Count = type;
    desc->m_Quality = 0;
    if (device->m_AdapterInfo.m_VendorId != VENDOR_NVIDIA)
        return;
    switch (type)
    {
    case MULTISAMPLE_8XCSAA: *desc = {4, 8}; break;
    case MULTISAMPLE_16XCSAA: *desc = {4, 16}; break;
    case MULTISAMPLE_16XQCSAA: *desc = {8, 16}; break;
    case MULTISAMPLE_32XCSAA: *desc = {8, 32}; break;
    default: break;
    }
}

bool CheckFormatSupport(SGraphicsDevice* device, i32 format, u32 texture_type, i32 usage, u32 mip_count)
{
    if (format == -1 || (texture_type == TEXTURE_TYPE_CUBE && usage == USAGETYPE_DYNAMIC) ||
        (usage == USAGETYPE_DYNAMIC && mip_count > 1) ||
        (u32(format) >= PACKED_FORMAT_FIRST && u32(format) <= PACKED_FORMAT_LAST))
        return false;
    // Asking about unsupported formats leaves no message in the debug layer's store.
    IInfoQueue* queue = nullptr;
    if (Succeeded(device->m_Device->QueryInfoQueue(&queue)) && queue)
    {
        const u32 denied = 0x2000F9;
        SInfoQueueFilter filter;
        filter.m_DenyIds = &denied;
        filter.m_DenyIdCount = 1;
        if (Failed(queue->PushRetrievalFilter(&filter)))
            SafeRelease(queue);
    }
    u32 support = 0;
    const HRESULT hr = device->m_Device->CheckFormatSupport(u32(format), &support);
    if (queue)
    {
        queue->PopRetrievalFilter();
        queue->Release();
    }
    if (Failed(hr))
        return false;
    u32 required = D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
    switch (texture_type)
    {
    case TEXTURE_TYPE_1D: required |= D3D11_FORMAT_SUPPORT_TEXTURE1D; break;
    case TEXTURE_TYPE_2D: required |= D3D11_FORMAT_SUPPORT_TEXTURE2D; break;
    case TEXTURE_TYPE_VOLUME: required |= D3D11_FORMAT_SUPPORT_TEXTURE3D; break;
    case TEXTURE_TYPE_CUBE: required |= D3D11_FORMAT_SUPPORT_TEXTURECUBE; break;
    default: break;
    }
    if (usage == USAGETYPE_RENDERTARGET)
    {
        const bool depth = format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT || format == DXGI_FORMAT_D32_FLOAT ||
                           format == DXGI_FORMAT_D24_UNORM_S8_UINT || format == DXGI_FORMAT_D16_UNORM;
        required |= (depth ? D3D11_FORMAT_SUPPORT_DEPTH_STENCIL : D3D11_FORMAT_SUPPORT_RENDER_TARGET) |
                    D3D11_FORMAT_SUPPORT_CAST_WITHIN_BIT_LAYOUT;
    }
    return (support & required) == required;
}
