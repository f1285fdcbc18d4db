// The null GPU's device: creation of every object with the runtime's argument checks (usage and binding
// rules, view and format families, program containers, input layouts against the program signature),
// feature and format answers, and device creation itself.
#include <cstdio>
#include <strings.h>

#include "platform/d3d11/nullgpu_local.h"

namespace NDx11
{
namespace
{
/// Writes the created object to the out pointer, or refuses a null one.
template <typename TOut, typename TObject> HRESULT Hand(TObject* object, TOut** out)
{
    *out = object;
    return S_OK;
}

bool IsBufferSrvDimension(uint32_t dimension)
{
    return dimension == D3D11_SRV_DIMENSION_BUFFER || dimension == D3D11_SRV_DIMENSION_BUFFEREX;
}

/// Checks a buffer view's element range and format against the buffer; null when fine.
const char* CheckBufferView(const SBufferDesc& buffer, uint32_t format, bool raw, uint32_t first, uint32_t count)
{
    const bool structured = (buffer.m_MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
    uint32_t element = 0;
    if (raw)
    {
        if (format != DXGI_FORMAT_R32_TYPELESS)
            return "a raw buffer view needs DXGI_FORMAT_R32_TYPELESS";
        if (!(buffer.m_MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS))
            return "a raw buffer view needs a buffer made with D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS";
        element = 4;
    }
    else if (structured)
    {
        if (format != DXGI_FORMAT_UNKNOWN)
            return "a structured buffer view must have DXGI_FORMAT_UNKNOWN";
        element = buffer.m_StructureByteStride;
    }
    else
    {
        const SFormatInfo info = FormatInfo(format);
        if (format == DXGI_FORMAT_UNKNOWN || !info.m_Known || info.m_Typeless || info.m_Block || info.m_Depth)
            return "a typed buffer view needs a typed format";
        element = FormatElementBytes(format);
    }
    if (element == 0 || count == 0 || uint64_t(first) + count > buffer.m_ByteWidth / element)
        return "the buffer view's element range lies outside the buffer";
    return nullptr;
}

/// Checks a texture view's format against the texture's family; null when fine.
const char* CheckTextureViewFormat(uint32_t texture_format, uint32_t view_format)
{
    const SFormatInfo texture = FormatInfo(texture_format);
    const SFormatInfo view = FormatInfo(view_format);
    if (!view.m_Known || view.m_Typeless)
        return "the view needs a known, typed format";
    if (view_format == texture_format)
        return nullptr;
    if (!texture.m_Typeless || view.m_Family != texture.m_Family)
        return "the view's format is outside the texture's format family";
    return nullptr;
}

uint32_t DefaultFormatSupport(uint32_t format)
{
    const SFormatInfo info = FormatInfo(format);
    if (!info.m_Known)
        return 0;
    if (info.m_Typeless)
        return D3D11_FORMAT_SUPPORT_BUFFER | D3D11_FORMAT_SUPPORT_TEXTURE1D | D3D11_FORMAT_SUPPORT_TEXTURE2D |
               D3D11_FORMAT_SUPPORT_TEXTURE3D | D3D11_FORMAT_SUPPORT_TEXTURECUBE | D3D11_FORMAT_SUPPORT_MIP |
               D3D11_FORMAT_SUPPORT_CAST_WITHIN_BIT_LAYOUT;
    if (info.m_Depth)
        return D3D11_FORMAT_SUPPORT_TEXTURE1D | D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURECUBE |
               D3D11_FORMAT_SUPPORT_MIP | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL |
               D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET | D3D11_FORMAT_SUPPORT_CAST_WITHIN_BIT_LAYOUT;
    uint32_t bits = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURE3D | D3D11_FORMAT_SUPPORT_TEXTURECUBE |
                    D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_MIP |
                    D3D11_FORMAT_SUPPORT_CPU_LOCKABLE | D3D11_FORMAT_SUPPORT_CAST_WITHIN_BIT_LAYOUT;
    if (info.m_Block)
        return bits;
    bits |= D3D11_FORMAT_SUPPORT_BUFFER | D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER | D3D11_FORMAT_SUPPORT_TEXTURE1D |
            D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_BLENDABLE |
            D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET | D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE |
            D3D11_FORMAT_SUPPORT_MULTISAMPLE_LOAD | D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW;
    if (format == DXGI_FORMAT_R16_UINT || format == DXGI_FORMAT_R32_UINT)
        bits |= D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER;
    if (format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
        format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_R16G16B16A16_FLOAT ||
        format == DXGI_FORMAT_R10G10B10A2_UNORM)
        bits |= D3D11_FORMAT_SUPPORT_DISPLAY;
    return bits;
}
} // namespace

CNullDevice::CNullDevice(uint32_t adapter, uint32_t flags, uint32_t feature_level)
    : TNullObject<IDevice>(nullptr), m_Adapter(adapter), m_Flags(flags), m_FeatureLevel(feature_level)
{
}

CNullDevice::~CNullDevice() = default;

void CNullDevice::Record(ENullGpuCall call, uint32_t slot, uint32_t count, uint64_t value, const void* object)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back({call, 0, slot, count, value, object});
}

void CNullDevice::Message(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Messages.push_back(text);
}

uint32_t CNullDevice::VendorId() const
{
    const SNullGpuConfig& config = NullGpuConfig();
    return m_Adapter < config.m_Adapters.size() ? config.m_Adapters[m_Adapter].m_Desc.m_VendorId : 0;
}

HRESULT CNullDevice::CreateBuffer(const SBufferDesc* desc, const SSubresourceData* data, IBuffer** buffer)
{
    if (!desc || !buffer)
        return E_INVALIDARG;
    *buffer = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateBuffer))
        return failure;
    const char* problem = nullptr;
    const bool constant = (desc->m_BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0;
    const bool structured = (desc->m_MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
    if (desc->m_ByteWidth == 0)
        problem = "CreateBuffer: the byte width is 0";
    else if (constant &&
             (desc->m_ByteWidth % 16 != 0 || desc->m_ByteWidth > D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16))
        problem = "CreateBuffer: a constant buffer's byte width must be a multiple of 16 up to 65536";
    else if (constant && desc->m_BindFlags != D3D11_BIND_CONSTANT_BUFFER)
        problem = "CreateBuffer: constant-buffer binding cannot be combined with other bindings";
    else if (desc->m_Usage == D3D11_USAGE_IMMUTABLE && (!data || !data->m_SysMem))
        problem = "CreateBuffer: an immutable buffer needs initial data";
    else if (desc->m_Usage == D3D11_USAGE_IMMUTABLE && desc->m_CPUAccessFlags)
        problem = "CreateBuffer: an immutable buffer allows no CPU access";
    else if (desc->m_Usage == D3D11_USAGE_DYNAMIC &&
             (desc->m_CPUAccessFlags != D3D11_CPU_ACCESS_WRITE || (desc->m_BindFlags & D3D11_BIND_UNORDERED_ACCESS)))
        problem = "CreateBuffer: a dynamic buffer needs CPU write access only and no unordered access";
    else if (desc->m_Usage == D3D11_USAGE_STAGING && (desc->m_BindFlags || !desc->m_CPUAccessFlags))
        problem = "CreateBuffer: a staging buffer needs CPU access and no binding";
    else if (desc->m_Usage == D3D11_USAGE_DEFAULT && (desc->m_CPUAccessFlags & D3D11_CPU_ACCESS_WRITE))
        problem = "CreateBuffer: a default-usage buffer allows no CPU write access";
    else if (desc->m_Usage > D3D11_USAGE_STAGING)
        problem = "CreateBuffer: unknown usage";
    else if (structured && (desc->m_StructureByteStride == 0 || desc->m_ByteWidth % desc->m_StructureByteStride != 0 ||
                            (desc->m_MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS)))
        problem = "CreateBuffer: a structured buffer needs a stride that divides the byte width and no raw views";
    if (problem)
    {
        Message(problem);
        return E_INVALIDARG;
    }
    CNullBuffer* made = new CNullBuffer(this, *desc);
    if (data && data->m_SysMem)
        std::memcpy(made->m_Data.Bytes(0), data->m_SysMem, desc->m_ByteWidth);
    Record(E_NULLGPU_CreateBuffer, desc->m_BindFlags, desc->m_Usage, desc->m_ByteWidth, made);
    return Hand(made, buffer);
}

HRESULT CNullDevice::CreateTexture2D(const STexture2DDesc* desc, const SSubresourceData* data, ITexture2D** texture)
{
    if (!desc || !texture)
        return E_INVALIDARG;
    *texture = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateTexture2D))
        return failure;
    const SFormatInfo info = FormatInfo(desc->m_Format);
    // A mip count of 0 asks for the whole chain.
    STexture2DDesc chain = *desc;
    if (chain.m_MipLevels == 0)
    {
        chain.m_MipLevels = 1;
        for (uint32_t largest = std::max(chain.m_Width, chain.m_Height); largest > 1; largest >>= 1)
            ++chain.m_MipLevels;
    }
    desc = &chain;
    if (desc->m_Width == 0 || desc->m_Height == 0 || desc->m_Width > 16384 || desc->m_Height > 16384 ||
        desc->m_MipLevels == 0 || desc->m_MipLevels > 15 || desc->m_ArraySize == 0 || desc->m_ArraySize > 2048 ||
        !info.m_Known || desc->m_SampleCount == 0)
    {
        Message("CreateTexture2D: size, mip count, slice count, sample count or format out of range");
        return E_INVALIDARG;
    }
    if (desc->m_Usage == D3D11_USAGE_IMMUTABLE && (!data || !data->m_SysMem))
    {
        Message("CreateTexture2D: an immutable texture needs initial data");
        return E_INVALIDARG;
    }
    CNullTexture2D* made = new CNullTexture2D(this, *desc);
    if (data)
    {
        for (uint32_t sub = 0; sub < desc->m_MipLevels * desc->m_ArraySize; ++sub)
            if (data[sub].m_SysMem)
                std::memcpy(made->m_Data.Bytes(sub), data[sub].m_SysMem, made->m_Data.m_Sizes[sub]);
    }
    Record(E_NULLGPU_CreateTexture2D, desc->m_BindFlags, desc->m_Usage, desc->m_Format, made);
    return Hand(made, texture);
}

namespace
{
/// Common checks of a 1D or 3D texture description; null when it is acceptable.
const char* CheckOtherTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t slices,
                              uint32_t format, uint32_t limit)
{
    if (width == 0 || height == 0 || depth == 0 || width > limit || height > limit || depth > limit || mips == 0 ||
        mips > 15 || slices == 0 || slices > 2048 || !FormatInfo(format).m_Known)
        return "size, mip count, slice count or format out of range";
    return nullptr;
}

/// Copies initial data into the subresources of a made resource.
void FillInitialData(SNullResourceData& target, const SSubresourceData* data)
{
    if (!data)
        return;
    for (uint32_t sub = 0; sub < target.m_Sizes.size(); ++sub)
        if (data[sub].m_SysMem)
            std::memcpy(target.Bytes(sub), data[sub].m_SysMem, target.m_Sizes[sub]);
}

/// A view of a 1D or 3D texture keeps the family of the texture's format; null when it does.
const char* CheckOtherTextureView(IResource* resource, uint32_t view_format)
{
    return CheckTextureViewFormat(NullResourceData(resource)->m_Format, view_format);
}
} // namespace

HRESULT CNullDevice::CreateTexture1D(const STexture1DDesc* desc, const SSubresourceData* data, ITexture1D** texture)
{
    if (!desc || !texture)
        return E_INVALIDARG;
    *texture = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateTexture2D))
        return failure;
    if (const char* problem =
            CheckOtherTexture(desc->m_Width, 1, 1, desc->m_MipLevels, desc->m_ArraySize, desc->m_Format, 16384))
    {
        Message(std::string("CreateTexture1D: ") + problem);
        return E_INVALIDARG;
    }
    CNullTexture1D* made = new CNullTexture1D(this, *desc);
    FillInitialData(made->m_Data, data);
    Record(E_NULLGPU_CreateTexture2D, desc->m_BindFlags, desc->m_Usage, desc->m_Format, made);
    return Hand(made, texture);
}

HRESULT CNullDevice::CreateTexture3D(const STexture3DDesc* desc, const SSubresourceData* data, ITexture3D** texture)
{
    if (!desc || !texture)
        return E_INVALIDARG;
    *texture = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateTexture2D))
        return failure;
    if (const char* problem = CheckOtherTexture(desc->m_Width, desc->m_Height, desc->m_Depth, desc->m_MipLevels, 1,
                                                desc->m_Format, 2048))
    {
        Message(std::string("CreateTexture3D: ") + problem);
        return E_INVALIDARG;
    }
    CNullTexture3D* made = new CNullTexture3D(this, *desc);
    FillInitialData(made->m_Data, data);
    Record(E_NULLGPU_CreateTexture2D, desc->m_BindFlags, desc->m_Usage, desc->m_Format, made);
    return Hand(made, texture);
}

HRESULT CNullDevice::CreateShaderResourceView(IResource* resource, const SShaderResourceViewDesc* desc,
                                              IShaderResourceView** view)
{
    if (!resource || !view)
        return E_INVALIDARG;
    *view = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateShaderResourceView))
        return failure;
    SNullResourceData* data = NullResourceData(resource);
    if (!(data->m_BindFlags & D3D11_BIND_SHADER_RESOURCE))
    {
        Message("CreateShaderResourceView: the resource was not made with shader-resource binding");
        return E_INVALIDARG;
    }
    SShaderResourceViewDesc made_desc;
    const char* problem = nullptr;
    if (resource->GetDimension() == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        const SBufferDesc& buffer = static_cast<CNullBuffer*>(resource)->m_Desc;
        if (!desc)
        {
            // Only structured buffers have a default view.
            if (!(buffer.m_MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED))
                problem = "CreateShaderResourceView: a buffer that is not structured needs a view description";
            else
            {
                made_desc.m_ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
                made_desc.m_Count = buffer.m_ByteWidth / buffer.m_StructureByteStride;
            }
        }
        else if (!IsBufferSrvDimension(desc->m_ViewDimension))
            problem = "CreateShaderResourceView: a buffer needs a buffer view dimension";
        else
        {
            made_desc = *desc;
            const bool raw =
                desc->m_ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX && (desc->m_Flags & D3D11_BUFFEREX_SRV_FLAG_RAW);
            if (const char* range = CheckBufferView(buffer, desc->m_Format, raw, desc->m_First, desc->m_Count))
                problem = range;
        }
    }
    else if (resource->GetDimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
    {
        if (!desc)
            problem = "CreateShaderResourceView: a 1D or 3D texture needs a view description";
        else
        {
            made_desc = *desc;
            problem = CheckOtherTextureView(resource, desc->m_Format);
        }
    }
    else
    {
        const STexture2DDesc& texture = static_cast<CNullTexture2D*>(resource)->m_Desc;
        if (!desc)
        {
            made_desc.m_Format = texture.m_Format;
            made_desc.m_ViewDimension =
                texture.m_SampleCount > 1
                    ? D3D11_SRV_DIMENSION_TEXTURE2DMS
                    : (texture.m_ArraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY : D3D11_SRV_DIMENSION_TEXTURE2D);
            made_desc.m_Count = texture.m_MipLevels;
            made_desc.m_SliceCount = texture.m_ArraySize;
        }
        else
            made_desc = *desc;
        if (IsBufferSrvDimension(made_desc.m_ViewDimension))
            problem = "CreateShaderResourceView: a texture cannot have a buffer view";
        else if (const char* format = CheckTextureViewFormat(texture.m_Format, made_desc.m_Format))
            problem = format;
    }
    if (problem)
    {
        Message(problem);
        return E_INVALIDARG;
    }
    CNullShaderResourceView* made = new CNullShaderResourceView(this, resource, made_desc);
    Record(E_NULLGPU_CreateShaderResourceView, made_desc.m_ViewDimension, made_desc.m_Count, made_desc.m_Format, made);
    return Hand(made, view);
}

HRESULT CNullDevice::CreateUnorderedAccessView(IResource* resource, const SUnorderedAccessViewDesc* desc,
                                               IUnorderedAccessView** view)
{
    if (!resource || !view)
        return E_INVALIDARG;
    *view = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateUnorderedAccessView))
        return failure;
    SNullResourceData* data = NullResourceData(resource);
    if (!(data->m_BindFlags & D3D11_BIND_UNORDERED_ACCESS))
    {
        Message("CreateUnorderedAccessView: the resource was not made with unordered-access binding");
        return E_INVALIDARG;
    }
    SUnorderedAccessViewDesc made_desc;
    const char* problem = nullptr;
    if (resource->GetDimension() == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        const SBufferDesc& buffer = static_cast<CNullBuffer*>(resource)->m_Desc;
        if (!desc || desc->m_ViewDimension != D3D11_UAV_DIMENSION_BUFFER)
            problem = "CreateUnorderedAccessView: a buffer needs a buffer view description";
        else
        {
            made_desc = *desc;
            const bool structured = (buffer.m_MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
            if ((desc->m_Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)) && !structured)
                problem = "CreateUnorderedAccessView: append and counter flags need a structured buffer";
            else if (const char* range =
                         CheckBufferView(buffer, desc->m_Format, (desc->m_Flags & D3D11_BUFFER_UAV_FLAG_RAW) != 0,
                                         desc->m_FirstElement, desc->m_NumElements))
                problem = range;
        }
    }
    else if (resource->GetDimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
    {
        if (!desc)
            problem = "CreateUnorderedAccessView: a 1D or 3D texture needs a view description";
        else
        {
            made_desc = *desc;
            problem = CheckOtherTextureView(resource, desc->m_Format);
        }
    }
    else
    {
        const STexture2DDesc& texture = static_cast<CNullTexture2D*>(resource)->m_Desc;
        if (desc)
            made_desc = *desc;
        else
        {
            made_desc.m_Format = texture.m_Format;
            made_desc.m_ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
        }
        if (texture.m_SampleCount > 1)
            problem = "CreateUnorderedAccessView: multisampled textures have no unordered-access views";
        else if (const char* format = CheckTextureViewFormat(texture.m_Format, made_desc.m_Format))
            problem = format;
    }
    if (problem)
    {
        Message(problem);
        return E_INVALIDARG;
    }
    CNullUnorderedAccessView* made = new CNullUnorderedAccessView(this, resource, made_desc);
    Record(E_NULLGPU_CreateUnorderedAccessView, made_desc.m_ViewDimension, made_desc.m_NumElements, made_desc.m_Format,
           made);
    return Hand(made, view);
}

HRESULT CNullDevice::CreateRenderTargetView(IResource* resource, const SRenderTargetViewDesc* desc,
                                            IRenderTargetView** view)
{
    if (!resource || !view)
        return E_INVALIDARG;
    *view = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateRenderTargetView))
        return failure;
    SNullResourceData* data = NullResourceData(resource);
    if (!(data->m_BindFlags & D3D11_BIND_RENDER_TARGET) ||
        resource->GetDimension() == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        Message("CreateRenderTargetView: the resource is not a texture made with render-target binding");
        return E_INVALIDARG;
    }
    if (resource->GetDimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
    {
        const char* problem = desc ? CheckOtherTextureView(resource, desc->m_Format)
                                   : "CreateRenderTargetView: a 1D or 3D texture needs a view description";
        if (problem)
        {
            Message(problem);
            return E_INVALIDARG;
        }
        CNullRenderTargetView* made = new CNullRenderTargetView(this, resource, *desc);
        Record(E_NULLGPU_CreateRenderTargetView, 0, 0, 0, made);
        return Hand(made, view);
    }
    const STexture2DDesc& texture = static_cast<CNullTexture2D*>(resource)->m_Desc;
    SRenderTargetViewDesc made_desc;
    if (desc)
        made_desc = *desc;
    else
    {
        made_desc.m_Format = texture.m_Format;
        made_desc.m_ViewDimension =
            texture.m_SampleCount > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    }
    if (const char* problem = CheckTextureViewFormat(texture.m_Format, made_desc.m_Format))
    {
        Message(std::string("CreateRenderTargetView: ") + problem);
        return E_INVALIDARG;
    }
    CNullRenderTargetView* made = new CNullRenderTargetView(this, resource, made_desc);
    Record(E_NULLGPU_CreateRenderTargetView, made_desc.m_ViewDimension, 0, made_desc.m_Format, made);
    return Hand(made, view);
}

HRESULT CNullDevice::CreateDepthStencilView(IResource* resource, const SDepthStencilViewDesc* desc,
                                            IDepthStencilView** view)
{
    if (!resource || !view)
        return E_INVALIDARG;
    *view = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateDepthStencilView))
        return failure;
    SNullResourceData* data = NullResourceData(resource);
    if (!(data->m_BindFlags & D3D11_BIND_DEPTH_STENCIL) ||
        resource->GetDimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
    {
        Message("CreateDepthStencilView: the resource is not a texture made with depth-stencil binding");
        return E_INVALIDARG;
    }
    const STexture2DDesc& texture = static_cast<CNullTexture2D*>(resource)->m_Desc;
    SDepthStencilViewDesc made_desc;
    if (desc)
        made_desc = *desc;
    else
    {
        made_desc.m_Format = texture.m_Format;
        made_desc.m_ViewDimension =
            texture.m_SampleCount > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    }
    if (!FormatInfo(made_desc.m_Format).m_Depth || CheckTextureViewFormat(texture.m_Format, made_desc.m_Format))
    {
        Message("CreateDepthStencilView: the view needs a depth format of the texture's family");
        return E_INVALIDARG;
    }
    CNullDepthStencilView* made = new CNullDepthStencilView(this, resource, made_desc);
    Record(E_NULLGPU_CreateDepthStencilView, made_desc.m_ViewDimension, 0, made_desc.m_Format, made);
    return Hand(made, view);
}

HRESULT CNullDevice::CreateInputLayout(const SInputElementDesc* elements, uint32_t count, const void* code,
                                       uint64_t code_size, IInputLayout** layout)
{
    if (!layout)
        return E_INVALIDARG;
    *layout = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateInputLayout))
        return failure;
    SProgramContainer program;
    if (ProgramContainerRead(code, code_size, &program) != PROGRAM_CONTAINER_OK ||
        program.m_Stage != SHADER_STAGE_VERTEX)
    {
        Message("CreateInputLayout: the code is not a vertex program");
        return E_INVALIDARG;
    }
    if ((count && !elements) || count > 32)
    {
        Message("CreateInputLayout: at most 32 elements");
        return E_INVALIDARG;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const SInputElementDesc& element = elements[i];
        if (!element.m_SemanticName || element.m_InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ||
            !(DefaultFormatSupport(element.m_Format) & D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER) ||
            element.m_InputSlotClass > D3D11_INPUT_PER_INSTANCE_DATA)
        {
            Message("CreateInputLayout: element " + std::to_string(i) + " has no name, a bad slot, class or format");
            return E_INVALIDARG;
        }
    }
    // Every input the program reads must come from some element.
    for (const SProgramSignatureElement& input : program.m_Inputs)
    {
        bool found = false;
        for (uint32_t i = 0; i < count && !found; ++i)
            found = strcasecmp(elements[i].m_SemanticName, input.m_Semantic) == 0 &&
                    elements[i].m_SemanticIndex == input.m_SemanticIndex;
        if (!found)
        {
            Message(std::string("CreateInputLayout: the program reads ") + input.m_Semantic +
                    std::to_string(input.m_SemanticIndex) + ", which no element supplies");
            return E_INVALIDARG;
        }
    }
    CNullInputLayout* made = new CNullInputLayout(this);
    made->m_ElementCount = count;
    Record(E_NULLGPU_CreateInputLayout, 0, count, 0, made);
    return Hand(made, layout);
}

HRESULT CNullDevice::CreateShader(EShaderStage stage, const void* code, uint64_t size, IShader** shader)
{
    if (!shader)
        return E_INVALIDARG;
    *shader = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateShader))
        return failure;
    SProgramContainer program;
    const EProgramContainerResult result = ProgramContainerRead(code, size, &program);
    if (result != PROGRAM_CONTAINER_OK)
    {
        Message(std::string("CreateShader: ") + ProgramContainerResultName(result));
        return E_INVALIDARG;
    }
    if (program.m_Stage != stage)
    {
        Message("CreateShader: the program is of another stage");
        return E_INVALIDARG;
    }
    CNullShader* made = new CNullShader(this, stage);
    made->m_Inputs = program.m_Inputs;
    Record(E_NULLGPU_CreateShader, stage, uint32_t(program.m_Inputs.size()), size, made);
    return Hand(made, shader);
}

HRESULT CNullDevice::CreateBlendState(const SBlendDesc* desc, IBlendState** state)
{
    if (!desc || !state)
        return E_INVALIDARG;
    *state = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateBlendState))
        return failure;
    for (const SRenderTargetBlendDesc& target : desc->m_RenderTarget)
    {
        const uint32_t factors[] = {target.m_SrcBlend, target.m_DestBlend, target.m_SrcBlendAlpha,
                                    target.m_DestBlendAlpha};
        for (uint32_t factor : factors)
        {
            if (factor == 0 || factor == 12 || factor == 13 || factor > D3D11_BLEND_INV_SRC1_ALPHA)
            {
                Message("CreateBlendState: unknown blend factor");
                return E_INVALIDARG;
            }
        }
        if (target.m_BlendOp == 0 || target.m_BlendOp > D3D11_BLEND_OP_MAX || target.m_BlendOpAlpha == 0 ||
            target.m_BlendOpAlpha > D3D11_BLEND_OP_MAX)
        {
            Message("CreateBlendState: unknown blend operation");
            return E_INVALIDARG;
        }
    }
    CNullBlendState* made = new CNullBlendState(this, *desc);
    Record(E_NULLGPU_CreateBlendState, 0, 0, 0, made);
    return Hand(made, state);
}

HRESULT CNullDevice::CreateDepthStencilState(const SDepthStencilDesc* desc, IDepthStencilState** state)
{
    if (!desc || !state)
        return E_INVALIDARG;
    *state = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateDepthStencilState))
        return failure;
    const uint32_t comparisons[] = {desc->m_DepthFunc, desc->m_FrontFace.m_StencilFunc, desc->m_BackFace.m_StencilFunc};
    for (uint32_t comparison : comparisons)
    {
        if (comparison == 0 || comparison > D3D11_COMPARISON_ALWAYS)
        {
            Message("CreateDepthStencilState: unknown comparison");
            return E_INVALIDARG;
        }
    }
    const uint32_t ops[] = {desc->m_FrontFace.m_StencilFailOp, desc->m_FrontFace.m_StencilDepthFailOp,
                            desc->m_FrontFace.m_StencilPassOp};
    for (uint32_t op : ops)
    {
        if (op == 0 || op > D3D11_STENCIL_OP_DECR)
        {
            Message("CreateDepthStencilState: unknown stencil operation");
            return E_INVALIDARG;
        }
    }
    CNullDepthStencilState* made = new CNullDepthStencilState(this, *desc);
    Record(E_NULLGPU_CreateDepthStencilState, 0, 0, 0, made);
    return Hand(made, state);
}

HRESULT CNullDevice::CreateRasterizerState(const SRasterizerDesc* desc, IRasterizerState** state)
{
    if (!desc || !state)
        return E_INVALIDARG;
    *state = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateRasterizerState))
        return failure;
    if (desc->m_FillMode < D3D11_FILL_WIREFRAME || desc->m_FillMode > D3D11_FILL_SOLID || desc->m_CullMode == 0 ||
        desc->m_CullMode > D3D11_CULL_BACK)
    {
        Message("CreateRasterizerState: unknown fill or cull mode");
        return E_INVALIDARG;
    }
    CNullRasterizerState* made = new CNullRasterizerState(this, *desc);
    Record(E_NULLGPU_CreateRasterizerState, 0, 0, 0, made);
    return Hand(made, state);
}

HRESULT CNullDevice::CreateSamplerState(const SSamplerDesc* desc, ISamplerState** state)
{
    if (!desc || !state)
        return E_INVALIDARG;
    *state = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateSamplerState))
        return failure;
    if (desc->m_MaxAnisotropy > 16 || desc->m_AddressU == 0 || desc->m_AddressU > 5 || desc->m_AddressV == 0 ||
        desc->m_AddressV > 5 || desc->m_AddressW == 0 || desc->m_AddressW > 5)
    {
        Message("CreateSamplerState: address mode or anisotropy out of range");
        return E_INVALIDARG;
    }
    CNullSamplerState* made = new CNullSamplerState(this, *desc);
    Record(E_NULLGPU_CreateSamplerState, 0, 0, 0, made);
    return Hand(made, state);
}

HRESULT CNullDevice::CreateQuery(const SQueryDesc* desc, IQuery** query)
{
    if (!desc || !query)
        return E_INVALIDARG;
    *query = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateQuery))
        return failure;
    if (desc->m_Query > D3D11_QUERY_TIMESTAMP_DISJOINT)
    {
        Message("CreateQuery: this GPU offers event, occlusion, timestamp and timestamp-disjoint queries");
        return E_INVALIDARG;
    }
    CNullQuery* made = new CNullQuery(this, *desc);
    Record(E_NULLGPU_CreateQuery, desc->m_Query, 0, 0, made);
    return Hand(made, query);
}

HRESULT CNullDevice::CreateDeferredContext(uint32_t flags, IContext** context)
{
    if (!context || flags != 0)
        return E_INVALIDARG;
    *context = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateDeferredContext))
        return failure;
    if (m_Flags & D3D11_CREATE_DEVICE_SINGLETHREADED)
    {
        Message("CreateDeferredContext: a single-threaded device has no deferred contexts");
        return DXGI_ERROR_INVALID_CALL;
    }
    CNullContext* made = new CNullContext(this, D3D11_DEVICE_CONTEXT_DEFERRED);
    Record(E_NULLGPU_CreateDeferredContext, 0, 0, 0, made);
    return Hand(made, context);
}

void CNullDevice::GetImmediateContext(IContext** context)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Immediate)
        m_Immediate->AddRef();
    else
        m_Immediate = new CNullContext(this, D3D11_DEVICE_CONTEXT_IMMEDIATE);
    *context = m_Immediate;
}

HRESULT CNullDevice::CheckFeatureSupport(uint32_t feature, void* data, uint32_t size)
{
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CheckFeatureSupport))
        return failure;
    if (feature != D3D11_FEATURE_THREADING || !data || size != sizeof(SFeatureDataThreading))
        return E_INVALIDARG;
    SFeatureDataThreading* threading = static_cast<SFeatureDataThreading*>(data);
    threading->m_DriverConcurrentCreates = NullGpuConfig().m_DriverConcurrentCreates;
    threading->m_DriverCommandLists = NullGpuConfig().m_DriverCommandLists;
    Record(E_NULLGPU_CheckFeatureSupport, feature, 0, 0, nullptr);
    return S_OK;
}

HRESULT CNullDevice::CheckMultisampleQualityLevels(uint32_t format, uint32_t sample_count, uint32_t* levels)
{
    if (!levels)
        return E_INVALIDARG;
    *levels = 0;
    if (!FormatInfo(format).m_Known)
        return E_INVALIDARG;
    for (const SNullMultisampleEntry& entry : NullGpuConfig().m_Multisample)
    {
        if (entry.m_SampleCount == sample_count && (entry.m_Format == 0 || entry.m_Format == format))
        {
            *levels = entry.m_QualityLevels;
            break;
        }
    }
    return S_OK;
}

HRESULT CNullDevice::CheckFormatSupport(uint32_t format, uint32_t* support)
{
    if (!support)
        return E_INVALIDARG;
    *support = 0;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CheckFormatSupport))
        return failure;
    Record(E_NULLGPU_CheckFormatSupport, 0, 0, format, nullptr);
    for (const auto& entry : NullGpuConfig().m_FormatSupport)
    {
        if (entry.first == format)
        {
            *support = entry.second;
            return entry.second ? S_OK : E_FAIL;
        }
    }
    *support = DefaultFormatSupport(format);
    return *support ? S_OK : E_FAIL;
}

HRESULT CNullDevice::GetDeviceRemovedReason()
{
    return NullGpuConfig().m_DeviceRemovedReason;
}

HRESULT CNullDevice::QueryInfoQueue(IInfoQueue** queue)
{
    if (!queue)
        return E_INVALIDARG;
    *queue = nullptr;
    if (!(m_Flags & D3D11_CREATE_DEVICE_DEBUG))
        return E_NOINTERFACE;
    *queue = new CNullInfoQueue(this);
    return S_OK;
}

HRESULT CNullDevice::QueryDxgiDevice(IDxgiDevice** device)
{
    if (!device)
        return E_INVALIDARG;
    *device = new CNullDxgiDevice(this);
    return S_OK;
}

HRESULT CNullDevice::QueryDebugLayer(IDebugLayer** debug)
{
    if (!debug)
        return E_INVALIDARG;
    *debug = nullptr;
    if (!(m_Flags & D3D11_CREATE_DEVICE_DEBUG))
        return E_NOINTERFACE;
    *debug = new CNullDebugLayer(this);
    return S_OK;
}

/// The adapter index of one of our adapters.
uint32_t NullAdapterIndex(IAdapter* adapter);

HRESULT CreateD3dDevice(IAdapter* adapter, uint32_t driver_type, uint32_t flags, const uint32_t* levels,
                        uint32_t level_count, uint32_t sdk_version, IDevice** device, uint32_t* feature_level,
                        IContext** immediate_context)
{
    if (device)
        *device = nullptr;
    if (immediate_context)
        *immediate_context = nullptr;
    if (sdk_version != D3D11_SDK_VERSION || (adapter && driver_type != D3D_DRIVER_TYPE_UNKNOWN) ||
        (!adapter && driver_type == D3D_DRIVER_TYPE_UNKNOWN) || (levels && level_count == 0))
        return E_INVALIDARG;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_CreateD3dDevice))
        return failure;
    const uint32_t adapter_index = adapter ? NullAdapterIndex(adapter) : 0;
    const SNullGpuConfig& config = NullGpuConfig();
    if (adapter_index >= config.m_Adapters.size())
        return DXGI_ERROR_UNSUPPORTED;
    const uint32_t offered = config.m_Adapters[adapter_index].m_FeatureLevel;
    // The first asked level the adapter offers (the default list asks 11_0 down to 9_1).
    const uint32_t default_levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                       D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_1};
    const uint32_t* asked = levels ? levels : default_levels;
    const uint32_t asked_count = levels ? level_count : uint32_t(sizeof(default_levels) / sizeof(default_levels[0]));
    uint32_t obtained = 0;
    for (uint32_t i = 0; i < asked_count && !obtained; ++i)
        if (asked[i] <= offered)
            obtained = asked[i];
    if (!obtained)
        return E_INVALIDARG;
    if (feature_level)
        *feature_level = obtained;
    if (!device)
        return S_FALSE;
    CNullDevice* made = new CNullDevice(adapter_index, flags, obtained);
    made->Record(E_NULLGPU_CreateD3dDevice, driver_type, flags, obtained, made);
    if (immediate_context)
        made->GetImmediateContext(immediate_context);
    *device = made;
    return S_OK;
}
} // namespace NDx11
