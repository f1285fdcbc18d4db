// The null GPU's presentation side: the factory listing the configured adapters and outputs, display-mode
// lists and matching, and swap chains that present with the configured results and count frames.
#include <algorithm>
#include <cstdlib>

#include "platform/d3d11/nullgpu_local.h"
#include "platform/d3d11/virtualwindow.h"

namespace NDx11
{
namespace
{
class CNullFactory;

class CNullOutput final : public TNullObject<IOutput>
{
public:
    CNullOutput(uint32_t adapter, uint32_t output) : TNullObject<IOutput>(nullptr), m_Adapter(adapter), m_Output(output)
    {
    }

    const SNullOutputConfig* Config() const
    {
        const SNullGpuConfig& config = NullGpuConfig();
        if (m_Adapter >= config.m_Adapters.size() || m_Output >= config.m_Adapters[m_Adapter].m_Outputs.size())
            return nullptr;
        return &config.m_Adapters[m_Adapter].m_Outputs[m_Output];
    }

    HRESULT GetDesc(SOutputDesc* desc) override
    {
        const SNullOutputConfig* config = Config();
        if (!desc || !config)
            return DXGI_ERROR_INVALID_CALL;
        *desc = config->m_Desc;
        return S_OK;
    }

    HRESULT GetDisplayModeList(uint32_t format, uint32_t, uint32_t* count, SModeDesc* modes) override
    {
        if (!count)
            return DXGI_ERROR_INVALID_CALL;
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_GetDisplayModeList))
            return failure;
        const SNullOutputConfig* config = Config();
        if (!config || config->m_ModeListFails)
            return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
        uint32_t matching = 0;
        for (const SModeDesc& mode : config->m_Modes)
        {
            if (mode.m_Format != format)
                continue;
            if (modes && matching == *count)
                return DXGI_ERROR_MORE_DATA;
            if (modes)
                modes[matching] = mode;
            ++matching;
        }
        *count = matching;
        return S_OK;
    }

    HRESULT FindClosestMatchingMode(const SModeDesc* wanted, SModeDesc* closest, IDevice* device) override
    {
        if (!wanted || !closest || (wanted->m_Format == DXGI_FORMAT_UNKNOWN && !device))
            return DXGI_ERROR_INVALID_CALL;
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_FindClosestMatchingMode))
            return failure;
        const SNullOutputConfig* config = Config();
        if (!config || config->m_ClosestMatchFails)
            return DXGI_ERROR_NOT_FOUND;
        // The mode of the wanted format nearest in size, then in refresh rate.
        const SModeDesc* best = nullptr;
        uint64_t best_score = ~0ull;
        for (const SModeDesc& mode : config->m_Modes)
        {
            if (wanted->m_Format != DXGI_FORMAT_UNKNOWN && mode.m_Format != wanted->m_Format)
                continue;
            uint64_t score = uint64_t(std::llabs(int64_t(mode.m_Width) - int64_t(wanted->m_Width)) +
                                      std::llabs(int64_t(mode.m_Height) - int64_t(wanted->m_Height))) *
                             1000;
            if (wanted->m_RefreshRate.m_Denominator && mode.m_RefreshRate.m_Denominator)
            {
                const int64_t wanted_hz = wanted->m_RefreshRate.m_Numerator / wanted->m_RefreshRate.m_Denominator;
                const int64_t mode_hz = mode.m_RefreshRate.m_Numerator / mode.m_RefreshRate.m_Denominator;
                score += uint64_t(std::llabs(wanted_hz - mode_hz));
            }
            if (score < best_score)
            {
                best_score = score;
                best = &mode;
            }
        }
        if (!best)
            return DXGI_ERROR_NOT_FOUND;
        *closest = *best;
        return S_OK;
    }

    uint32_t m_Adapter;
    uint32_t m_Output;
};

class CNullAdapter final : public TNullObject<IAdapter>
{
public:
    explicit CNullAdapter(uint32_t index) : TNullObject<IAdapter>(nullptr), m_Index(index) {}

    HRESULT GetDesc1(SAdapterDesc1* desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_GetDesc1))
            return failure;
        const SNullGpuConfig& config = NullGpuConfig();
        if (m_Index >= config.m_Adapters.size())
            return DXGI_ERROR_DEVICE_REMOVED;
        *desc = config.m_Adapters[m_Index].m_Desc;
        return S_OK;
    }

    HRESULT EnumOutputs(uint32_t index, IOutput** output) override
    {
        if (!output)
            return DXGI_ERROR_INVALID_CALL;
        *output = nullptr;
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_EnumOutputs))
            return failure;
        const SNullGpuConfig& config = NullGpuConfig();
        if (m_Index >= config.m_Adapters.size() || index >= config.m_Adapters[m_Index].m_Outputs.size())
            return DXGI_ERROR_NOT_FOUND;
        *output = new CNullOutput(m_Index, index);
        return S_OK;
    }

    uint32_t m_Index;
};

class CNullSwapChain final : public TNullObject<ISwapChain>
{
public:
    CNullSwapChain(CNullDevice* device, const SSwapChainDesc& desc) : TNullObject<ISwapChain>(device), m_Desc(desc)
    {
        m_Fullscreen = !desc.m_Windowed;
        MakeBuffer();
    }
    ~CNullSwapChain() override
    {
        SafeRelease(m_Buffer);
        SafeRelease(m_Target);
    }

    void MakeBuffer()
    {
        STexture2DDesc texture;
        texture.m_Width = m_Desc.m_BufferDesc.m_Width ? m_Desc.m_BufferDesc.m_Width : 8;
        texture.m_Height = m_Desc.m_BufferDesc.m_Height ? m_Desc.m_BufferDesc.m_Height : 8;
        texture.m_Format = m_Desc.m_BufferDesc.m_Format;
        texture.m_SampleCount = m_Desc.m_SampleDesc.m_Count;
        texture.m_SampleQuality = m_Desc.m_SampleDesc.m_Quality;
        texture.m_BindFlags = 0;
        if (m_Desc.m_BufferUsage & DXGI_USAGE_SHADER_INPUT)
            texture.m_BindFlags |= D3D11_BIND_SHADER_RESOURCE;
        if (m_Desc.m_BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT)
            texture.m_BindFlags |= D3D11_BIND_RENDER_TARGET;
        m_Buffer = new CNullTexture2D(m_Device, texture);
    }

    HRESULT Present(uint32_t sync_interval, uint32_t flags) override
    {
        if (sync_interval > 4)
            return DXGI_ERROR_INVALID_CALL;
        m_Device->Record(E_NULLGPU_Present, sync_interval, flags, 0, this);
        HRESULT result = NullInjectedFailure(E_NULLGPU_Present);
        std::deque<HRESULT>& queued = NullGpuConfig().m_PresentResults;
        if (!result && !queued.empty())
        {
            result = queued.front();
            queued.pop_front();
        }
        if (result == S_OK || result == DXGI_STATUS_OCCLUDED)
            m_Device->m_Frame.fetch_add(1);
        return result;
    }

    HRESULT GetBuffer(uint32_t index, ITexture2D** texture) override
    {
        if (!texture)
            return DXGI_ERROR_INVALID_CALL;
        *texture = nullptr;
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_GetBuffer))
            return failure;
        // Discard chains give access to buffer 0 only.
        if (index != 0 || !m_Buffer)
            return DXGI_ERROR_INVALID_CALL;
        m_Buffer->AddRef();
        *texture = m_Buffer;
        return S_OK;
    }

    HRESULT SetFullscreenState(uint32_t fullscreen, IOutput* target) override
    {
        m_Device->Record(E_NULLGPU_SetFullscreenState, fullscreen, 0, 0, target);
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_SetFullscreenState))
            return failure;
        m_Fullscreen = fullscreen != 0;
        SafeRelease(m_Target);
        if (m_Fullscreen && target)
        {
            target->AddRef();
            m_Target = target;
        }
        return S_OK;
    }

    HRESULT GetFullscreenState(uint32_t* fullscreen, IOutput** target) override
    {
        if (fullscreen)
            *fullscreen = m_Fullscreen;
        if (target)
        {
            *target = m_Target;
            if (m_Target)
                m_Target->AddRef();
        }
        return S_OK;
    }

    HRESULT ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, uint32_t format, uint32_t flags) override
    {
        m_Device->Record(E_NULLGPU_ResizeBuffers, count, width, height, nullptr);
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_ResizeBuffers))
            return failure;
        // Every reference to the buffers must be gone, as the runtime demands.
        if (m_Buffer && m_Buffer->m_References.load() > 1)
        {
            m_Device->Message("ResizeBuffers: references to the swap chain's buffers are still held");
            return DXGI_ERROR_INVALID_CALL;
        }
        if (count)
            m_Desc.m_BufferCount = count;
        m_Desc.m_BufferDesc.m_Width = width;
        m_Desc.m_BufferDesc.m_Height = height;
        if (format != DXGI_FORMAT_UNKNOWN)
            m_Desc.m_BufferDesc.m_Format = format;
        m_Desc.m_Flags = flags;
        SafeRelease(m_Buffer);
        MakeBuffer();
        return S_OK;
    }

    HRESULT ResizeTarget(const SModeDesc* mode) override
    {
        if (!mode)
            return DXGI_ERROR_INVALID_CALL;
        m_Device->Record(E_NULLGPU_ResizeTarget, 0, mode->m_Width, mode->m_Height, nullptr);
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_ResizeTarget))
            return failure;
        m_TargetMode = *mode;
        // A windowed target resize sizes the window, whose procedure then hears of it.
        if (!m_Fullscreen && m_Desc.m_OutputWindow)
        {
            NDx11::SRect rect{0, 0, int32_t(mode->m_Width), int32_t(mode->m_Height)};
            SVirtualWindow* window = m_Desc.m_OutputWindow;
            VirtualWindowAdjustRect(&rect, window->m_Style, window->m_ExStyle);
            const NDx11::SRect before = VirtualWindowGetClientRect(window);
            window->m_Rect.m_Right = window->m_Rect.m_Left + (rect.m_Right - rect.m_Left);
            window->m_Rect.m_Bottom = window->m_Rect.m_Top + (rect.m_Bottom - rect.m_Top);
            if (before.m_Right != int32_t(mode->m_Width) || before.m_Bottom != int32_t(mode->m_Height))
                VirtualWindowSendMessage(window, WM_SIZE, SIZE_RESTORED,
                                         intptr_t((mode->m_Height & 0xFFFF) << 16 | (mode->m_Width & 0xFFFF)));
        }
        return S_OK;
    }

    HRESULT GetDesc(SSwapChainDesc* desc) override
    {
        if (!desc)
            return DXGI_ERROR_INVALID_CALL;
        *desc = m_Desc;
        desc->m_Windowed = !m_Fullscreen;
        return S_OK;
    }

    SSwapChainDesc m_Desc;
    SModeDesc m_TargetMode;
    bool m_Fullscreen;
    CNullTexture2D* m_Buffer = nullptr;
    IOutput* m_Target = nullptr;
};

class CNullFactory final : public TNullObject<IFactory>
{
public:
    CNullFactory() : TNullObject<IFactory>(nullptr) {}

    HRESULT EnumAdapters1(uint32_t index, IAdapter** adapter) override
    {
        if (!adapter)
            return DXGI_ERROR_INVALID_CALL;
        *adapter = nullptr;
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_EnumAdapters1))
            return failure;
        if (index >= NullGpuConfig().m_Adapters.size())
            return DXGI_ERROR_NOT_FOUND;
        *adapter = new CNullAdapter(index);
        return S_OK;
    }

    HRESULT CreateSwapChain(IDevice* device, const SSwapChainDesc* desc, ISwapChain** swap_chain) override
    {
        if (!device || !desc || !swap_chain)
            return DXGI_ERROR_INVALID_CALL;
        *swap_chain = nullptr;
        CNullDevice* null_device = static_cast<CNullDevice*>(device);
        null_device->Record(E_NULLGPU_CreateSwapChain, desc->m_BufferCount, desc->m_BufferDesc.m_Width,
                            desc->m_BufferDesc.m_Height, nullptr);
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateSwapChain))
            return failure;
        const SFormatInfo format = FormatInfo(desc->m_BufferDesc.m_Format);
        if (!desc->m_OutputWindow || desc->m_BufferCount == 0 || desc->m_BufferCount > 16 || !format.m_Known ||
            format.m_Typeless || desc->m_SampleDesc.m_Count == 0)
        {
            null_device->Message("CreateSwapChain: no window, a buffer count outside 1 to 16 or a bad format");
            return DXGI_ERROR_INVALID_CALL;
        }
        SSwapChainDesc made_desc = *desc;
        // An open size takes the window's client area.
        const NDx11::SRect client = VirtualWindowGetClientRect(desc->m_OutputWindow);
        if (made_desc.m_BufferDesc.m_Width == 0)
            made_desc.m_BufferDesc.m_Width = uint32_t(client.m_Right);
        if (made_desc.m_BufferDesc.m_Height == 0)
            made_desc.m_BufferDesc.m_Height = uint32_t(client.m_Bottom);
        *swap_chain = new CNullSwapChain(null_device, made_desc);
        return S_OK;
    }

    HRESULT MakeWindowAssociation(SVirtualWindow* window, uint32_t flags) override
    {
        if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_MakeWindowAssociation))
            return failure;
        if (flags & ~uint32_t(DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER | 4))
            return DXGI_ERROR_INVALID_CALL;
        m_Window = window;
        m_AssociationFlags = flags;
        return S_OK;
    }

    SVirtualWindow* m_Window = nullptr;
    uint32_t m_AssociationFlags = 0;
};
} // namespace

uint32_t NullAdapterIndex(IAdapter* adapter)
{
    return static_cast<CNullAdapter*>(adapter)->m_Index;
}

HRESULT CreateDxgiFactory(IFactory** factory)
{
    if (!factory)
        return E_INVALIDARG;
    *factory = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateDxgiFactory))
        return failure;
    *factory = new CNullFactory();
    return S_OK;
}
} // namespace NDx11

uint32_t NullFactoryAssociationFlags(NDx11::IFactory* factory)
{
    return static_cast<NDx11::CNullFactory*>(factory)->m_AssociationFlags;
}
