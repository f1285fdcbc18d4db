// The null GPU's copies, clears, resolves and mip generation over the real bytes it keeps: colours and
// depths are encoded per format, resolves average the samples and mips are box-filtered.
#include <cmath>

#include "platform/d3d11/nullgpu_local.h"

namespace NDx11
{
namespace
{
/// IEEE half from float (round to nearest, no denormal care beyond flushing to zero).
uint16_t ToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent <= 0)
        return uint16_t(sign);
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00);
    return uint16_t(sign | (uint32_t(exponent) << 10) | ((mantissa + 0x1000) >> 13));
}

uint32_t Unorm(float value, uint32_t max)
{
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return uint32_t(std::lround(clamped * float(max)));
}

/// The bytes of one texel of the colour in the format; 0 when the format is not one the null GPU encodes.
uint32_t EncodeColour(uint32_t format, const float c[4], uint8_t* out)
{
    switch (format)
    {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        for (int i = 0; i < 4; ++i)
            out[i] = uint8_t(Unorm(c[i], 255));
        return 4;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
        out[0] = uint8_t(Unorm(c[2], 255));
        out[1] = uint8_t(Unorm(c[1], 255));
        out[2] = uint8_t(Unorm(c[0], 255));
        out[3] = format == DXGI_FORMAT_B8G8R8X8_UNORM ? 255 : uint8_t(Unorm(c[3], 255));
        return 4;
    case DXGI_FORMAT_R8_UNORM: out[0] = uint8_t(Unorm(c[0], 255)); return 1;
    case DXGI_FORMAT_R8G8_UNORM:
        out[0] = uint8_t(Unorm(c[0], 255));
        out[1] = uint8_t(Unorm(c[1], 255));
        return 2;
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    {
        const uint32_t v = Unorm(c[0], 1023) | (Unorm(c[1], 1023) << 10) | (Unorm(c[2], 1023) << 20) |
                           (Unorm(c[3], 3) << 30);
        std::memcpy(out, &v, 4);
        return 4;
    }
    case DXGI_FORMAT_R32G32B32A32_FLOAT: std::memcpy(out, c, 16); return 16;
    case DXGI_FORMAT_R32G32_FLOAT: std::memcpy(out, c, 8); return 8;
    case DXGI_FORMAT_R32_FLOAT: std::memcpy(out, c, 4); return 4;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_R16_FLOAT:
    {
        const uint32_t channels = format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 4 : (format == DXGI_FORMAT_R16G16_FLOAT ? 2 : 1);
        for (uint32_t i = 0; i < channels; ++i)
        {
            const uint16_t h = ToHalf(c[i]);
            std::memcpy(out + 2 * i, &h, 2);
        }
        return channels * 2;
    }
    default: return 0;
    }
}

/// Fills every texel (and sample) of the subresource with the pattern.
void Fill(SNullResourceData* data, uint32_t subresource, const uint8_t* texel, uint32_t texel_bytes)
{
    uint8_t* bytes = data->Bytes(subresource);
    for (uint64_t at = 0; at + texel_bytes <= data->m_Sizes[subresource]; at += texel_bytes)
        std::memcpy(bytes + at, texel, texel_bytes);
}

/// The subresources a render-target or depth view covers: (first, count) of slices at its mip.
void ViewedSubresources(IResource* resource, uint32_t dimension, uint32_t mip, uint32_t first, uint32_t count,
                        bool array, std::vector<uint32_t>* out)
{
    STexture2DDesc desc;
    static_cast<ITexture2D*>(resource)->GetDesc(&desc);
    if (!array)
    {
        first = 0;
        count = 1;
    }
    (void)dimension;
    for (uint32_t slice = first; slice < first + count && slice < desc.m_ArraySize; ++slice)
        out->push_back(slice * desc.m_MipLevels + (desc.m_SampleCount > 1 ? 0 : mip));
}

/// Whether the format is one whose bytes are 8-bit unsigned normalised channels.
bool IsUnorm8(uint32_t format)
{
    switch (format)
    {
    case DXGI_FORMAT_R8G8B8A8_UNORM: case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB: case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM: case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_R8_UNORM: case DXGI_FORMAT_R8G8_UNORM: case DXGI_FORMAT_A8_UNORM: return true;
    default: return false;
    }
}

bool IsFloat32(uint32_t format)
{
    return format == DXGI_FORMAT_R32G32B32A32_FLOAT || format == DXGI_FORMAT_R32G32_FLOAT ||
           format == DXGI_FORMAT_R32_FLOAT || format == DXGI_FORMAT_D32_FLOAT || format == DXGI_FORMAT_R32_TYPELESS;
}
} // namespace

void CNullContext::CopySubresourceRegion(IResource* destination, uint32_t destination_subresource, uint32_t x,
                                         uint32_t y, uint32_t z, IResource* source, uint32_t source_subresource,
                                         const SBox* box)
{
    Record(E_NULLGPU_CopySubresourceRegion, 0, destination_subresource, source_subresource, x, destination);
    SNullResourceData* to = NullResourceData(destination);
    SNullResourceData* from = NullResourceData(source);
    if (!to || !from || destination->GetDimension() != source->GetDimension() ||
        destination_subresource >= to->m_Sizes.size() || source_subresource >= from->m_Sizes.size() ||
        to->m_Usage == D3D11_USAGE_IMMUTABLE)
    {
        Invalid("CopySubresourceRegion: no resources, different kinds, a subresource out of range or an immutable target");
        return;
    }
    const bool buffer = destination->GetDimension() == D3D11_RESOURCE_DIMENSION_BUFFER;
    uint64_t offset = 0, size = from->m_Sizes[source_subresource], target = 0;
    if (buffer)
    {
        if (box)
        {
            offset = box->m_Left;
            size = box->m_Right > box->m_Left ? box->m_Right - box->m_Left : 0;
        }
        target = x;
        if (offset + size > from->m_Sizes[source_subresource] || target + size > to->m_Sizes[destination_subresource] ||
            y || z)
        {
            Invalid("CopySubresourceRegion: the byte range lies outside a buffer");
            return;
        }
    }
    else if (box || x || y || z || size != to->m_Sizes[destination_subresource] ||
             FormatInfo(to->m_Format).m_Family != FormatInfo(from->m_Format).m_Family)
    {
        Invalid("CopySubresourceRegion: textures copy whole subresources of one size and format family");
        return;
    }
    if (to == from && destination_subresource == source_subresource)
        std::memmove(to->Bytes(destination_subresource) + target, from->Bytes(source_subresource) + offset, size);
    else
        std::memcpy(to->Bytes(destination_subresource) + target, from->Bytes(source_subresource) + offset, size);
    to->m_GpuBusyUntilFrame = m_Device->m_Frame.load() + NullGpuConfig().m_GpuLatencyFrames;
}

void CNullContext::CopyStructureCount(IBuffer* destination, uint32_t offset, IUnorderedAccessView* source)
{
    Record(E_NULLGPU_CopyStructureCount, 0, offset, 0, 0, destination);
    SNullResourceData* to = NullResourceData(destination);
    if (!to || !source || uint64_t(offset) + 4 > to->m_Sizes[0] || offset % 4)
    {
        Invalid("CopyStructureCount: no buffer or view, or the offset lies outside the buffer");
        return;
    }
    // The null GPU runs no programs: a hidden counter never moves from 0.
    std::memset(to->Bytes(0) + offset, 0, 4);
    to->m_GpuBusyUntilFrame = m_Device->m_Frame.load() + NullGpuConfig().m_GpuLatencyFrames;
}

void CNullContext::ClearRenderTargetView(IRenderTargetView* view, const float colour[4])
{
    Record(E_NULLGPU_ClearRenderTargetView, 0, 0, 0, 0, view);
    if (!view || !colour)
    {
        Invalid("ClearRenderTargetView: no view or colour");
        return;
    }
    CNullRenderTargetView* target = static_cast<CNullRenderTargetView*>(view);
    uint8_t texel[16];
    const uint32_t bytes = EncodeColour(target->m_Desc.m_Format, colour, texel);
    if (!bytes)
    {
        Invalid("ClearRenderTargetView: the null GPU does not encode this format");
        return;
    }
    std::vector<uint32_t> subresources;
    const uint32_t dimension = target->m_Desc.m_ViewDimension;
    ViewedSubresources(target->m_Resource, dimension, target->m_Desc.m_MipSlice, target->m_Desc.m_FirstSlice,
                       target->m_Desc.m_SliceCount, dimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY, &subresources);
    for (uint32_t subresource : subresources)
        Fill(NullResourceData(target->m_Resource), subresource, texel, bytes);
}

void CNullContext::ClearDepthStencilView(IDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil)
{
    Record(E_NULLGPU_ClearDepthStencilView, 0, flags, stencil, 0, view);
    if (!view || !(flags & 3))
    {
        Invalid("ClearDepthStencilView: no view or nothing to clear");
        return;
    }
    CNullDepthStencilView* target = static_cast<CNullDepthStencilView*>(view);
    SNullResourceData* data = NullResourceData(target->m_Resource);
    std::vector<uint32_t> subresources;
    const uint32_t dimension = target->m_Desc.m_ViewDimension;
    ViewedSubresources(target->m_Resource, dimension, target->m_Desc.m_MipSlice, target->m_Desc.m_FirstSlice,
                       target->m_Desc.m_SliceCount, dimension == D3D11_DSV_DIMENSION_TEXTURE2DARRAY, &subresources);
    const uint32_t format = target->m_Desc.m_Format;
    for (uint32_t subresource : subresources)
    {
        uint8_t* bytes = data->Bytes(subresource);
        const uint64_t size = data->m_Sizes[subresource];
        switch (format)
        {
        case DXGI_FORMAT_D32_FLOAT:
            if (flags & 1)
                for (uint64_t at = 0; at + 4 <= size; at += 4)
                    std::memcpy(bytes + at, &depth, 4);
            break;
        case DXGI_FORMAT_D16_UNORM:
            if (flags & 1)
            {
                const uint16_t v = uint16_t(Unorm(depth, 0xFFFF));
                for (uint64_t at = 0; at + 2 <= size; at += 2)
                    std::memcpy(bytes + at, &v, 2);
            }
            break;
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
            for (uint64_t at = 0; at + 4 <= size; at += 4)
            {
                uint32_t v;
                std::memcpy(&v, bytes + at, 4);
                if (flags & 1)
                    v = (v & 0xFF000000u) | Unorm(depth, 0xFFFFFF);
                if (flags & 2)
                    v = (v & 0xFFFFFFu) | (uint32_t(stencil) << 24);
                std::memcpy(bytes + at, &v, 4);
            }
            break;
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
            for (uint64_t at = 0; at + 8 <= size; at += 8)
            {
                if (flags & 1)
                    std::memcpy(bytes + at, &depth, 4);
                if (flags & 2)
                    bytes[at + 4] = stencil;
            }
            break;
        default: Invalid("ClearDepthStencilView: not a depth format"); return;
        }
    }
}

void CNullContext::ResolveSubresource(IResource* destination, uint32_t destination_subresource, IResource* source,
                                      uint32_t source_subresource, uint32_t format)
{
    Record(E_NULLGPU_ResolveSubresource, 0, destination_subresource, source_subresource, format, destination);
    SNullResourceData* to = NullResourceData(destination);
    SNullResourceData* from = NullResourceData(source);
    if (!to || !from || destination->GetDimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D ||
        source->GetDimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D ||
        destination_subresource >= to->m_Sizes.size() || source_subresource >= from->m_Sizes.size())
    {
        Invalid("ResolveSubresource: two textures and subresources inside them are needed");
        return;
    }
    STexture2DDesc source_desc;
    static_cast<ITexture2D*>(source)->GetDesc(&source_desc);
    const uint64_t size = to->m_Sizes[destination_subresource];
    const uint32_t samples = source_desc.m_SampleCount;
    if (samples < 2 || from->m_Sizes[source_subresource] != size * samples ||
        FormatInfo(format).m_Family != FormatInfo(to->m_Format).m_Family)
    {
        Invalid("ResolveSubresource: the source must hold the destination's texels in two or more samples");
        return;
    }
    // Samples lie one after the other, each a whole surface.
    const uint8_t* in = from->Bytes(source_subresource);
    uint8_t* out = to->Bytes(destination_subresource);
    if (IsFloat32(format))
        for (uint64_t at = 0; at + 4 <= size; at += 4)
        {
            float sum = 0;
            for (uint32_t s = 0; s < samples; ++s)
            {
                float v;
                std::memcpy(&v, in + s * size + at, 4);
                sum += v;
            }
            sum /= float(samples);
            std::memcpy(out + at, &sum, 4);
        }
    else if (IsUnorm8(format))
        for (uint64_t at = 0; at < size; ++at)
        {
            uint32_t sum = 0;
            for (uint32_t s = 0; s < samples; ++s)
                sum += in[s * size + at];
            out[at] = uint8_t((sum + samples / 2) / samples);
        }
    else
    {
        Invalid("ResolveSubresource: the null GPU averages 8-bit and 32-bit float channels only");
        return;
    }
    to->m_GpuBusyUntilFrame = m_Device->m_Frame.load() + NullGpuConfig().m_GpuLatencyFrames;
}

void CNullContext::GenerateMips(IShaderResourceView* view)
{
    Record(E_NULLGPU_GenerateMips, 0, 0, 0, 0, view);
    CNullShaderResourceView* shader = static_cast<CNullShaderResourceView*>(view);
    if (!view || shader->m_Resource->GetDimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
    {
        Invalid("GenerateMips: a texture view is needed");
        return;
    }
    STexture2DDesc desc;
    static_cast<ITexture2D*>(shader->m_Resource)->GetDesc(&desc);
    SNullResourceData* data = NullResourceData(shader->m_Resource);
    const uint32_t channels = FormatInfo(desc.m_Format).m_Bits / 8;
    if (!(desc.m_MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) || !IsUnorm8(desc.m_Format) || desc.m_SampleCount > 1)
    {
        Invalid("GenerateMips: the texture was not made for it, or its format is not 8-bit unsigned normalised");
        return;
    }
    for (uint32_t slice = 0; slice < desc.m_ArraySize; ++slice)
        for (uint32_t mip = shader->m_Desc.m_First + 1; mip < desc.m_MipLevels; ++mip)
        {
            const uint32_t above = slice * desc.m_MipLevels + mip - 1, below = above + 1;
            const uint32_t aw = std::max(1u, desc.m_Width >> (mip - 1)), ah = std::max(1u, desc.m_Height >> (mip - 1));
            const uint32_t bw = std::max(1u, aw / 2), bh = std::max(1u, ah / 2);
            const uint8_t* in = data->Bytes(above);
            uint8_t* out = data->Bytes(below);
            for (uint32_t y = 0; y < bh; ++y)
                for (uint32_t x = 0; x < bw; ++x)
                    for (uint32_t c = 0; c < channels; ++c)
                    {
                        // The 2 x 2 box above (1 x 2 or 2 x 1 at a 1-wide edge).
                        const uint32_t x0 = std::min(2 * x, aw - 1), x1 = std::min(2 * x + 1, aw - 1);
                        const uint32_t y0 = std::min(2 * y, ah - 1), y1 = std::min(2 * y + 1, ah - 1);
                        const uint32_t sum = in[(y0 * aw + x0) * channels + c] + in[(y0 * aw + x1) * channels + c] +
                                             in[(y1 * aw + x0) * channels + c] + in[(y1 * aw + x1) * channels + c];
                        out[(y * bw + x) * channels + c] = uint8_t((sum + 2) / 4);
                    }
        }
}

void CNullContext::OMSetRenderTargetsAndUnorderedAccessViews(uint32_t count, IRenderTargetView* const* views,
                                                             IDepthStencilView* depth, uint32_t uav_start,
                                                             uint32_t uav_count, IUnorderedAccessView* const* uavs,
                                                             const uint32_t*)
{
    Record(E_NULLGPU_OMSetRenderTargetsAndUnorderedAccessViews, 0, uav_start, count, uav_count,
           count && views ? static_cast<const void*>(views[0]) : static_cast<const void*>(depth));
    if (count > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT || (count && !views) ||
        uint64_t(uav_start) + uav_count > D3D11_PS_CS_UAV_REGISTER_COUNT || (uav_count && !uavs) ||
        (uav_count && uav_start < count))
    {
        Invalid("OMSetRenderTargetsAndUnorderedAccessViews: slots beyond the 8, or views overlapping the targets");
        return;
    }
    for (uint32_t i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        m_Bindings.m_RenderTargets[i] = i < count ? views[i] : nullptr;
    m_Bindings.m_DepthStencil = depth;
}
} // namespace NDx11
