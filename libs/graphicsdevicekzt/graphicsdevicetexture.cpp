// Texture creation (2D textures and arrays, cube textures, render surfaces), their views, the packed pixel
// layouts converted on the CPU, surfaces of one mip, face or slice range, uploads and texture destruction.
#include <cstdlib>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

namespace
{
constexpr u32 MAX_TEXTURE2D_DIMENSION = 16384;
constexpr u32 MAX_TEXTURE2D_SLICES = 2048;
constexpr u32 MAX_CUBES = 341;
constexpr u32 PACKED_BGRA = 1000;
constexpr u32 PACKED_ARGB4 = 1001;
constexpr u32 PACKED_RGB565 = 1002;
constexpr u32 PACKED_LUMINANCE_ALPHA = 1003;
constexpr u32 SIZEINFO_ALIAS = 0x80000000u;

u32 Half(u32 size, u32 mip)
{
    return size >> mip ? size >> mip : 1;
}

/// Row and slice pitch of a tightly packed subresource.
void TightPitches(u32 format, u32 width, u32 height, u32* row_pitch, u32* slice_pitch)
{
    const u32 element = GetFormatElementSize(format);
    if (IsBlockCompressedFormat(format))
    {
        *row_pitch = element * ((width + 3) / 4);
        *slice_pitch = *row_pitch * ((height + 3) / 4);
    }
    else
    {
        *row_pitch = element * width;
        *slice_pitch = *row_pitch * height;
    }
}

/// Converts a packed layout into R8G8B8A8 pixels (malloc'd, freed by the caller); null for other formats.
u8* ConvertPacked(u32 format, const void* data, u64 pixels)
{
    if (!data || format < PACKED_BGRA || format > PACKED_LUMINANCE_ALPHA)
        return nullptr;
    u8* out = static_cast<u8*>(std::malloc(pixels ? pixels * 4 : 4));
    if (!out)
        return nullptr;
    const u8* in = static_cast<const u8*>(data);
    for (u64 i = 0; i < pixels; ++i)
    {
        u8* p = out + 4 * i;
        switch (format)
        {
        case PACKED_BGRA:
            p[0] = in[4 * i + 2];
            p[1] = in[4 * i + 1];
            p[2] = in[4 * i + 0];
            p[3] = in[4 * i + 3];
            break;
        case PACKED_ARGB4:
        {
            const u32 v = u32(in[2 * i]) | (u32(in[2 * i + 1]) << 8);
            p[0] = u8(((v >> 8) & 15) * 17);
            p[1] = u8(((v >> 4) & 15) * 17);
            p[2] = u8((v & 15) * 17);
            p[3] = u8((v >> 12) * 17);
            break;
        }
        case PACKED_RGB565:
        {
            const u32 v = u32(in[2 * i]) | (u32(in[2 * i + 1]) << 8);
            p[0] = u8(((v >> 11) * 539087u) >> 16);
            p[1] = u8((((v >> 5) & 63) * 265265u) >> 16);
            p[2] = u8(((v & 31) * 539087u) >> 16);
            p[3] = 255;
            break;
        }
        default:
            p[0] = in[2 * i];
            p[1] = 0;
            p[2] = 0;
            p[3] = in[2 * i + 1];
            break;
        }
    }
    return out;
}

u64 TexelCount(u32 width, u32 height, u32 mips, u32 slices)
{
    u64 texels = 0;
    for (u32 mip = 0; mip < mips; ++mip)
        texels += u64(Half(width, mip)) * Half(height, mip);
    return texels * slices;
}

/// Lays the caller's data out as subresource entries in the GPU's order (slice x mips + mip).
void LayOutData(const void* data, u32 format, u32 width, u32 height, u32 slices, u32 mips, bool slice_major,
                SSubresourceData* entries)
{
    const u8* bytes = static_cast<const u8*>(data);
    u64 offset = 0;
    for (u32 outer = 0; outer < (slice_major ? slices : mips); ++outer)
        for (u32 inner = 0; inner < (slice_major ? mips : slices); ++inner)
        {
            const u32 slice = slice_major ? outer : inner;
            const u32 mip = slice_major ? inner : outer;
            SSubresourceData& entry = entries[slice * mips + mip];
            TightPitches(format, Half(width, mip), Half(height, mip), &entry.m_SysMemPitch, &entry.m_SysMemSlicePitch);
            entry.m_SysMem = bytes + offset;
            offset += entry.m_SysMemSlicePitch;
        }
}

void SampleDesc(SGraphicsDevice* device, u32 multisample_type, u32* count, u32* quality)
{
    SMultisampleDesc desc;
    GetMultisampleDesc(device, multisample_type ? multisample_type : 1, &desc);
    *count = desc.m_Count;
    *quality = desc.m_Quality;
}

/// Names the resource and every view the record holds.
void NameTexture(Graphics::HTexture_t* texture, const char* name)
{
    NameNativeObject(texture->m_Texture, name);
    NameNativeObject(texture->m_SRV, name);
    NameNativeObject(texture->m_RTV, name);
    NameNativeObject(texture->m_DSV, name);
    NameNativeObject(texture->m_UAV, name);
}

u32 TextureKind(const Graphics::HTexture_t* texture)
{
    return texture->m_DSV || texture->m_RTV ? RESOURCETYPE_RENDERTEXTURE : RESOURCETYPE_TEXTURE;
}

/// The lock-state words: one per slice, six per cube, one for a volume.
void AllocateLockWords(SGraphicsDevice* device, Graphics::HTexture_t* texture, u32 words)
{
    texture->m_LockTypeMipChainPtr = static_cast<u32*>(AllocateDeviceBlock(device, u64(words) * 4));
    if (texture->m_LockTypeMipChainPtr)
        std::memset(texture->m_LockTypeMipChainPtr, 0, u64(words) * 4);
}

template <typename TView, typename TDesc, typename TCreate>
TView* MakeView(SGraphicsDevice* device, IResource* resource, const TDesc& desc, i32 fail_code, TCreate create)
{
    TView* view = nullptr;
    const HRESULT hr = (device->m_Device->*create)(resource, &desc, &view);
    if (Failed(hr))
    {
        ReportError(device, fail_code, hr);
        return nullptr;
    }
    return view;
}

IShaderResourceView* MakeSRV(SGraphicsDevice* device, IResource* resource, const SShaderResourceViewDesc& desc)
{
    return MakeView<IShaderResourceView>(device, resource, desc, SRV_CREATION_FAILED, &IDevice::CreateShaderResourceView);
}
IRenderTargetView* MakeRTV(SGraphicsDevice* device, IResource* resource, const SRenderTargetViewDesc& desc)
{
    return MakeView<IRenderTargetView>(device, resource, desc, RTV_CREATION_FAILED, &IDevice::CreateRenderTargetView);
}
IDepthStencilView* MakeDSV(SGraphicsDevice* device, IResource* resource, const SDepthStencilViewDesc& desc)
{
    return MakeView<IDepthStencilView>(device, resource, desc, DSV_CREATION_FAILED, &IDevice::CreateDepthStencilView);
}
IUnorderedAccessView* MakeUAV(SGraphicsDevice* device, IResource* resource, const SUnorderedAccessViewDesc& desc)
{
    return MakeView<IUnorderedAccessView>(device, resource, desc, UAV_CREATION_FAILED,
                                          &IDevice::CreateUnorderedAccessView);
}

/// The usage, binding and CPU access of a texture from the layer's usage and pool.
void DescribeUsage(STexture2DDesc* desc, i32 usage, i32 pool)
{
    if (pool == POOLTYPE_SYSMEM)
    {
        desc->m_Usage = D3D11_USAGE_STAGING;
        desc->m_CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
        desc->m_BindFlags = 0;
        return;
    }
    desc->m_Usage = usage == USAGETYPE_RENDERTARGET ? D3D11_USAGE_DEFAULT : u32(usage);
    desc->m_CPUAccessFlags = usage == USAGETYPE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0;
    desc->m_BindFlags = D3D11_BIND_SHADER_RESOURCE;
}

/// The common record of a texture create operation; null when the record could not be had.
Graphics::HTexture_t* NewTexture(SGraphicsDevice* device, u32 kind, const char* name)
{
    VD_ASSERT_TEXT(name != NULL, "name != NULL");
    Graphics::HTexture_t* texture = AllocateDeviceRecord<Graphics::HTexture_t>(device, kind);
    if (!texture)
        return nullptr;
    RegisterTextureName(device, texture, name);
    texture->m_DestroyCount = 0;
    return texture;
}

/// Creates the 2D resource with the data, reporting a failure with the code.
bool CreateResource(SGraphicsDevice* device, Graphics::HTexture_t* texture, const STexture2DDesc& desc,
                    const SSubresourceData* data, i32 fail_code)
{
    ITexture2D* resource = nullptr;
    const HRESULT hr = device->m_Device->CreateTexture2D(&desc, data, &resource);
    if (Failed(hr))
    {
        ReportError(device, fail_code, hr);
        return false;
    }
    texture->m_Texture = resource;
    return true;
}

/// Finishes a created texture: names, lock words, size, tag and the notification.
void FinishTexture(SGraphicsDevice* device, Graphics::HTexture_t* texture, u32 lock_words, u8 memory_tag)
{
    AllocateLockWords(device, texture, lock_words);
    NameTexture(texture, texture->m_Name);
    texture->m_SizeInfo = TextureMemorySize(texture);
    texture->m_MemoryTag = memory_tag;
    NotifyResourceCreated(device, texture, TextureKind(texture), texture->m_Name);
}

/// The format after the packed-layout conversion and the sRGB step.
u32 FinalFormat(u32 format, bool srgb)
{
    if (format >= PACKED_BGRA && format <= PACKED_LUMINANCE_ALPHA)
        format = DXGI_FORMAT_R8G8B8A8_UNORM;
    return srgb ? GetSrgbFormat(format) : format;
}

/// Builds the initial-data entries (after the packed conversion) or none; the caller frees both blocks.
SSubresourceData* InitialData(SGraphicsDevice* device, Graphics::HTexture_t* texture, u32 source_format,
                              const void* data, u32 slices, u32 mips, bool slice_major, u8** converted)
{
    *converted = nullptr;
    VD_ASSERT_TEXT(texture->m_Usage != USAGETYPE_IMMUTABLE || data != 0,
                   "handle->m_Usage != USAGETYPE_IMMUTABLE || data != 0");
    if (!data)
        return nullptr;
    const u32 levels = mips ? mips : Log2u(texture->m_Width > texture->m_Height ? texture->m_Width : texture->m_Height) + 1;
    *converted = ConvertPacked(source_format, data, TexelCount(texture->m_Width, texture->m_Height, levels, slices));
    const u64 count = u64(slices) * levels;
    SSubresourceData* entries = static_cast<SSubresourceData*>(AllocateDeviceBlock(device, count * sizeof(SSubresourceData)));
    VD_ASSERT_TEXT(entries != NULL, "dest_count >= array_count*mip_levels");
    if (!entries)
        return nullptr;
    LayOutData(*converted ? *converted : data, texture->m_Format, texture->m_Width, texture->m_Height, slices, levels,
               slice_major, entries);
    return entries;
}
} // namespace

u32 GetSubresourceIndex(u32 mip, u32 slice, u32 mip_count)
{
    return mip + slice * mip_count;
}

// ---- 2D textures and arrays -----------------------------------------------------------------------------------------

Graphics::HTexture_t* CreateTexture(SGraphicsDevice* device, const STexture2DParams& params)
{
    VD_ASSERT_TEXT(params.m_Width > 0 && params.m_Width <= MAX_TEXTURE2D_DIMENSION,
                   "params.m_Width > 0 && params.m_Width <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION");
    VD_ASSERT_TEXT(params.m_Height > 0 && params.m_Height <= MAX_TEXTURE2D_DIMENSION,
                   "params.m_Height > 0 && params.m_Height <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION");
    VD_ASSERT_TEXT(params.m_NumSlices > 0 && params.m_NumSlices <= MAX_TEXTURE2D_SLICES,
                   "params.m_NumSlices > 0 && params.m_NumSlices <= D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION");
    // Sizes outside the GPU's limits are refused here rather than failing fatally in the GPU.
    if (params.m_Width == 0 || params.m_Width > MAX_TEXTURE2D_DIMENSION || params.m_Height == 0 ||
        params.m_Height > MAX_TEXTURE2D_DIMENSION || params.m_NumSlices == 0 ||
        params.m_NumSlices > MAX_TEXTURE2D_SLICES)
        return nullptr;
    const bool srgb = params.m_SRGB != 0;
    const u32 format = FinalFormat(params.m_Format, srgb);
    VD_ASSERT_TEXT(params.m_MultisampleType == MULTISAMPLE_NONE || params.m_Data == 0,
                   "params.m_MultisampleType == MULTISAMPLE_NONE || data == 0");

    Graphics::HTexture_t* texture = NewTexture(device, RESOURCETYPE_TEXTURE, params.m_Name);
    if (!texture)
        return nullptr;
    texture->m_Width = u16(params.m_Width);
    texture->m_Height = u16(params.m_Height);
    texture->m_Depth = u16(params.m_NumSlices);
    texture->m_Format = format;
    texture->m_MultisampleType = params.m_MultisampleType;
    texture->m_MipLevels = u8(params.m_MipLevels);
    texture->m_Type = TEXTURE_TYPE_2D;
    texture->m_Usage = u32(params.m_UsageType);
    texture->m_PoolType = u8(params.m_PoolType);

    STexture2DDesc desc;
    desc.m_Width = params.m_Width;
    desc.m_Height = params.m_Height;
    desc.m_MipLevels = params.m_MipLevels;
    desc.m_ArraySize = params.m_NumSlices;
    desc.m_Format = format;
    SampleDesc(device, params.m_MultisampleType, &desc.m_SampleCount, &desc.m_SampleQuality);
    VD_ASSERT(params.m_PoolType != POOLTYPE_SYSMEM || params.m_UsageType != USAGETYPE_RENDERTARGET);
    DescribeUsage(&desc, params.m_UsageType, params.m_PoolType);
    const bool depth = IsDepthFormat(format);
    const bool render_target = params.m_UsageType == USAGETYPE_RENDERTARGET && params.m_PoolType != POOLTYPE_SYSMEM;
    if (params.m_UnorderedAccess && params.m_PoolType != POOLTYPE_SYSMEM)
    {
        desc.m_Usage = D3D11_USAGE_DEFAULT;
        desc.m_CPUAccessFlags = 0;
        desc.m_BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    }
    if (render_target)
    {
        desc.m_Usage = D3D11_USAGE_DEFAULT;
        if (depth)
        {
            desc.m_BindFlags |= D3D11_BIND_DEPTH_STENCIL;
            desc.m_Format = GetTypelessFormat(format);
        }
        else
        {
            desc.m_BindFlags |= D3D11_BIND_RENDER_TARGET;
            if (params.m_GenerateMips)
                desc.m_MiscFlags |= D3D11_RESOURCE_MISC_GENERATE_MIPS;
        }
    }
    if (params.m_Typeless && GetTypelessFormat(format))
        desc.m_Format = GetTypelessFormat(format);

    u8* converted = nullptr;
    SSubresourceData* entries = InitialData(device, texture, params.m_Format, params.m_Data, params.m_NumSlices,
                                            params.m_MipLevels, params.m_DataSliceMajor != 0, &converted);
    if (CreateResource(device, texture, desc, entries, TEXTURE_2D_CREATION_FAILED))
    {
        IResource* resource = texture->m_Texture;
        const bool multisampled = desc.m_SampleCount > 1;
        const bool array = params.m_NumSlices > 1;
        const u32 clamp = params.m_MipLevelClamp;
        if (!array)
        {
            VD_ASSERT(!(render_target || params.m_UnorderedAccess) || params.m_MipLevelClamp == 0);
        }
        if (render_target && !depth)
        {
            SRenderTargetViewDesc view;
            view.m_Format = format;
            view.m_ViewDimension = array ? D3D11_RTV_DIMENSION_TEXTURE2DARRAY
                                         : (multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D);
            view.m_MipSlice = array ? clamp : 0;
            view.m_SliceCount = array ? params.m_NumSlices : 0;
            texture->m_RTV = MakeRTV(device, resource, view);
        }
        if (render_target && depth)
        {
            SDepthStencilViewDesc view;
            view.m_Format = format;
            view.m_ViewDimension = array ? D3D11_DSV_DIMENSION_TEXTURE2DARRAY
                                         : (multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D);
            view.m_MipSlice = array ? clamp : 0;
            view.m_SliceCount = array ? params.m_NumSlices : 0;
            texture->m_DSV = MakeDSV(device, resource, view);
        }
        if (params.m_UnorderedAccess && !srgb && params.m_PoolType != POOLTYPE_SYSMEM)
        {
            SUnorderedAccessViewDesc view;
            view.m_Format = format;
            view.m_ViewDimension = array ? D3D11_UAV_DIMENSION_TEXTURE2DARRAY : D3D11_UAV_DIMENSION_TEXTURE2D;
            view.m_MipSlice = array ? clamp : 0;
            view.m_SliceCount = array ? params.m_NumSlices : 0;
            texture->m_UAV = MakeUAV(device, resource, view);
        }
        if (params.m_PoolType != POOLTYPE_SYSMEM)
        {
            // An array view covers every slice from 0; only the mip range starts at the clamp.
            texture->m_SRV = CreateShaderResourceViewForResource(device, resource, depth ? GetDepthShaderFormat(format) : format,
                                                                 clamp, array ? 0 : -1, array ? i32(params.m_NumSlices) : -1, 0);
        }
    }
    FreeDeviceBlock(device, entries);
    std::free(converted);
    FinishTexture(device, texture, params.m_NumSlices, params.m_MemoryTag.m_Value);
    return texture;
}

// ---- Cube textures ----------------------------------------------------------------------------------------------

Graphics::HTexture_t* CreateCubeTexture(SGraphicsDevice* device, const SCubeTextureParams& params)
{
    VD_ASSERT_TEXT(params.m_Edgelength > 0 && params.m_Edgelength <= MAX_TEXTURE2D_DIMENSION,
                   "params.m_Edgelength > 0 && params.m_Edgelength <= D3D11_REQ_TEXTURECUBE_DIMENSION");
    VD_ASSERT_TEXT(params.m_NumSlices > 0 && params.m_NumSlices <= MAX_CUBES,
                   "params.m_NumSlices > 0 && params.m_NumSlices <= GD_D3D11_REQ_TEXTURECUBE_ARRAY_AXIS_DIMENSION");
    if (params.m_Edgelength == 0 || params.m_Edgelength > MAX_TEXTURE2D_DIMENSION || params.m_NumSlices == 0 ||
        params.m_NumSlices > MAX_CUBES)
        return nullptr;
    const u32 format = FinalFormat(params.m_Format, params.m_SRGB != 0);
    Graphics::HTexture_t* texture = NewTexture(device, RESOURCETYPE_TEXTURE, params.m_Name);
    if (!texture)
        return nullptr;
    const u32 faces = params.m_NumSlices * 6;
    texture->m_Width = u16(params.m_Edgelength);
    texture->m_Height = u16(params.m_Edgelength);
    texture->m_Depth = u16(faces);
    texture->m_Format = format;
    texture->m_MultisampleType = MULTISAMPLE_NONE;
    texture->m_MipLevels = u8(params.m_MipLevels);
    texture->m_Type = TEXTURE_TYPE_CUBE;
    texture->m_Usage = u32(params.m_UsageType);
    texture->m_PoolType = u8(params.m_PoolType);

    STexture2DDesc desc;
    desc.m_Width = desc.m_Height = params.m_Edgelength;
    desc.m_MipLevels = params.m_MipLevels;
    desc.m_ArraySize = faces;
    desc.m_Format = format;
    DescribeUsage(&desc, params.m_UsageType, params.m_PoolType);
    desc.m_MiscFlags |= D3D11_RESOURCE_MISC_TEXTURECUBE;
    const bool depth = IsDepthFormat(format);
    const bool render_target = params.m_UsageType == USAGETYPE_RENDERTARGET && params.m_PoolType != POOLTYPE_SYSMEM;
    if (render_target)
    {
        desc.m_Usage = D3D11_USAGE_DEFAULT;
        if (depth)
        {
            desc.m_BindFlags |= D3D11_BIND_DEPTH_STENCIL;
            desc.m_Format = GetTypelessFormat(format);
        }
        else
        {
            desc.m_BindFlags |= D3D11_BIND_RENDER_TARGET;
            if (params.m_GenerateMips)
                desc.m_MiscFlags |= D3D11_RESOURCE_MISC_GENERATE_MIPS;
            if (params.m_Typeless && GetTypelessFormat(format))
                desc.m_Format = GetTypelessFormat(format);
        }
    }
    u8* converted = nullptr;
    SSubresourceData* entries = InitialData(device, texture, params.m_Format, params.m_Data, faces,
                                            params.m_MipLevels, params.m_DataSliceMajor != 0, &converted);
    if (CreateResource(device, texture, desc, entries, TEXTURE_CUBE_CREATION_FAILED))
    {
        if (render_target && !depth)
        {
            SRenderTargetViewDesc view;
            view.m_Format = format;
            view.m_ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
            view.m_SliceCount = 1;
            texture->m_RTV = MakeRTV(device, texture->m_Texture, view);
        }
        if (params.m_PoolType != POOLTYPE_SYSMEM)
            texture->m_SRV = CreateShaderResourceViewForResource(device, texture->m_Texture,
                                                                 depth ? GetDepthShaderFormat(format) : format, 0, 0,
                                                                 i32(faces), 0);
    }
    FreeDeviceBlock(device, entries);
    std::free(converted);
    FinishTexture(device, texture, faces, params.m_MemoryTag.m_Value);
    return texture;
}

// ---- 1D and volume textures ------------------------------------------------------------------------------------------

namespace
{
/// Lays the caller's 1D or volume data out as subresource entries (volumes: every depth slice of a mip).
SSubresourceData* OtherInitialData(SGraphicsDevice* device, Graphics::HTexture_t* texture, const void* data,
                                   u32 slices, u32 mips, bool volume, bool slice_major)
{
    VD_ASSERT_TEXT(texture->m_Usage != USAGETYPE_IMMUTABLE || data != 0,
                   "handle->m_Usage != USAGETYPE_IMMUTABLE || data != 0");
    if (!data)
        return nullptr;
    const u64 count = u64(slices) * mips;
    SSubresourceData* entries = static_cast<SSubresourceData*>(AllocateDeviceBlock(device, count * sizeof(SSubresourceData)));
    if (!entries)
        return nullptr;
    const u8* bytes = static_cast<const u8*>(data);
    u64 offset = 0;
    for (u32 outer = 0; outer < (slice_major ? slices : mips); ++outer)
        for (u32 inner = 0; inner < (slice_major ? mips : slices); ++inner)
        {
            const u32 slice = slice_major ? outer : inner;
            const u32 mip = slice_major ? inner : outer;
            SSubresourceData& entry = entries[slice * mips + mip];
            TightPitches(texture->m_Format, Half(texture->m_Width, mip), volume ? Half(texture->m_Height, mip) : 1,
                         &entry.m_SysMemPitch, &entry.m_SysMemSlicePitch);
            entry.m_SysMem = bytes + offset;
            offset += u64(entry.m_SysMemSlicePitch) * (volume ? Half(texture->m_Depth, mip) : 1);
        }
    return entries;
}

void DescribeOtherUsage(i32 usage, i32 pool, u32* d3d_usage, u32* bind, u32* cpu)
{
    STexture2DDesc desc;
    DescribeUsage(&desc, usage, pool);
    *d3d_usage = desc.m_Usage;
    *bind = desc.m_BindFlags;
    *cpu = desc.m_CPUAccessFlags;
    if (usage == USAGETYPE_RENDERTARGET && pool != POOLTYPE_SYSMEM)
    {
        *d3d_usage = D3D11_USAGE_DEFAULT;
        *bind |= D3D11_BIND_RENDER_TARGET;
    }
}
} // namespace

Graphics::HTexture_t* CreateTexture1D(SGraphicsDevice* device, const STexture1DParams& params)
{
    VD_ASSERT_TEXT(params.m_Width > 0 && params.m_Width <= MAX_TEXTURE2D_DIMENSION,
                   "params.m_Width > 0 && params.m_Width <= D3D11_REQ_TEXTURE1D_U_DIMENSION");
    VD_ASSERT_TEXT(params.m_NumSlices > 0 && params.m_NumSlices <= MAX_TEXTURE2D_SLICES,
                   "params.m_NumSlices > 0 && params.m_NumSlices <= D3D11_REQ_TEXTURE1D_ARRAY_AXIS_DIMENSION");
    if (params.m_Width == 0 || params.m_Width > MAX_TEXTURE2D_DIMENSION || params.m_NumSlices == 0 ||
        params.m_NumSlices > MAX_TEXTURE2D_SLICES)
        return nullptr;
    const u32 format = FinalFormat(params.m_Format, params.m_SRGB != 0);
    Graphics::HTexture_t* texture = NewTexture(device, RESOURCETYPE_TEXTURE, params.m_Name);
    if (!texture)
        return nullptr;
    texture->m_Width = u16(params.m_Width);
    texture->m_Height = 1;
    texture->m_Depth = u16(params.m_NumSlices);
    texture->m_Format = format;
    texture->m_MultisampleType = MULTISAMPLE_NONE;
    texture->m_MipLevels = u8(params.m_MipLevels);
    texture->m_Type = TEXTURE_TYPE_1D;
    texture->m_Usage = u32(params.m_UsageType);
    texture->m_PoolType = u8(params.m_PoolType);
    STexture1DDesc desc;
    desc.m_Width = params.m_Width;
    desc.m_MipLevels = params.m_MipLevels;
    desc.m_ArraySize = params.m_NumSlices;
    desc.m_Format = format;
    DescribeOtherUsage(params.m_UsageType, params.m_PoolType, &desc.m_Usage, &desc.m_BindFlags, &desc.m_CPUAccessFlags);
    const bool unordered = params.m_UnorderedAccess && params.m_PoolType != POOLTYPE_SYSMEM;
    if (unordered)
    {
        desc.m_Usage = D3D11_USAGE_DEFAULT;
        desc.m_CPUAccessFlags = 0;
        desc.m_BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    }
    u8* converted = ConvertPacked(params.m_Format, params.m_Data,
                                  TexelCount(params.m_Width, 1, params.m_MipLevels, params.m_NumSlices));
    SSubresourceData* entries = OtherInitialData(device, texture, converted ? converted : params.m_Data,
                                                 params.m_NumSlices, params.m_MipLevels, false,
                                                 params.m_DataSliceMajor != 0);
    ITexture1D* resource = nullptr;
    const HRESULT hr = device->m_Device->CreateTexture1D(&desc, entries, &resource);
    if (Failed(hr))
        ReportError(device, TEXTURE_1D_CREATION_FAILED, hr);
    else
    {
        texture->m_Texture = resource;
        const bool array = params.m_NumSlices > 1;
        if (params.m_UsageType == USAGETYPE_RENDERTARGET && params.m_PoolType != POOLTYPE_SYSMEM)
        {
            SRenderTargetViewDesc view;
            view.m_Format = format;
            view.m_ViewDimension = D3D11_RTV_DIMENSION_TEXTURE1D;
            texture->m_RTV = MakeRTV(device, resource, view);
        }
        if (unordered)
            texture->m_UAV = CreateUnorderedAccessViewForResource(device, resource, format, 0, 0, -1);
        if (params.m_PoolType != POOLTYPE_SYSMEM)
            texture->m_SRV = CreateShaderResourceViewForResource(device, resource, format, 0, array ? 0 : -1, -1, 0);
    }
    FreeDeviceBlock(device, entries);
    std::free(converted);
    FinishTexture(device, texture, params.m_NumSlices, params.m_MemoryTag.m_Value);
    return texture;
}

Graphics::HTexture_t* CreateVolumeTexture(SGraphicsDevice* device, const SVolumeTextureParams& params)
{
    constexpr u32 MAX_VOLUME = 2048;
    VD_ASSERT_TEXT(params.m_Width > 0 && params.m_Width <= MAX_VOLUME,
                   "params.m_Width > 0 && params.m_Width <= D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION");
    VD_ASSERT_TEXT(params.m_Height > 0 && params.m_Height <= MAX_VOLUME,
                   "params.m_Height > 0 && params.m_Height <= D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION");
    VD_ASSERT_TEXT(params.m_Depth > 0 && params.m_Depth <= MAX_VOLUME,
                   "params.m_Depth > 0 && params.m_Depth <= D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION");
    if (params.m_Width == 0 || params.m_Width > MAX_VOLUME || params.m_Height == 0 || params.m_Height > MAX_VOLUME ||
        params.m_Depth == 0 || params.m_Depth > MAX_VOLUME)
        return nullptr;
    const u32 format = FinalFormat(params.m_Format, params.m_SRGB != 0);
    Graphics::HTexture_t* texture = NewTexture(device, RESOURCETYPE_TEXTURE, params.m_Name);
    if (!texture)
        return nullptr;
    texture->m_Width = u16(params.m_Width);
    texture->m_Height = u16(params.m_Height);
    texture->m_Depth = u16(params.m_Depth);
    texture->m_Format = format;
    texture->m_MultisampleType = MULTISAMPLE_NONE;
    texture->m_MipLevels = u8(params.m_MipLevels);
    texture->m_Type = TEXTURE_TYPE_VOLUME;
    texture->m_Usage = u32(params.m_UsageType);
    texture->m_PoolType = u8(params.m_PoolType);
    STexture3DDesc desc;
    desc.m_Width = params.m_Width;
    desc.m_Height = params.m_Height;
    desc.m_Depth = params.m_Depth;
    desc.m_MipLevels = params.m_MipLevels;
    desc.m_Format = format;
    DescribeOtherUsage(params.m_UsageType, params.m_PoolType, &desc.m_Usage, &desc.m_BindFlags, &desc.m_CPUAccessFlags);
    if (params.m_GenerateMips && params.m_UsageType == USAGETYPE_RENDERTARGET)
        desc.m_MiscFlags |= D3D11_RESOURCE_MISC_GENERATE_MIPS;
    const bool unordered = params.m_UnorderedAccess && params.m_PoolType != POOLTYPE_SYSMEM;
    if (unordered)
    {
        desc.m_Usage = D3D11_USAGE_DEFAULT;
        desc.m_CPUAccessFlags = 0;
        desc.m_BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    }
    u64 texels = 0;
    for (u32 mip = 0; mip < params.m_MipLevels; ++mip)
        texels += u64(Half(params.m_Width, mip)) * Half(params.m_Height, mip) * Half(params.m_Depth, mip);
    u8* converted = ConvertPacked(params.m_Format, params.m_Data, texels);
    SSubresourceData* entries = OtherInitialData(device, texture, converted ? converted : params.m_Data, 1,
                                                 params.m_MipLevels, true, params.m_DataSliceMajor != 0);
    ITexture3D* resource = nullptr;
    const HRESULT hr = device->m_Device->CreateTexture3D(&desc, entries, &resource);
    if (Failed(hr))
        ReportError(device, TEXTURE_3D_CREATION_FAILED, hr);
    else
    {
        texture->m_Texture = resource;
        if (params.m_UsageType == USAGETYPE_RENDERTARGET && params.m_PoolType != POOLTYPE_SYSMEM)
            texture->m_RTV = CreateRenderTargetViewForResource(device, resource, format, 0, 0, i32(params.m_Depth));
        if (unordered)
            texture->m_UAV = CreateUnorderedAccessViewForResource(device, resource, format, 0, 0, i32(params.m_Depth));
        if (params.m_PoolType != POOLTYPE_SYSMEM)
            texture->m_SRV = CreateShaderResourceViewForResource(device, resource, format, 0, -1, -1, 0);
    }
    FreeDeviceBlock(device, entries);
    std::free(converted);
    FinishTexture(device, texture, 1, params.m_MemoryTag.m_Value);
    return texture;
}

// ---- Render surfaces ------------------------------------------------------------------------------------------------

Graphics::HTexture_t* CreateRenderSurface(SGraphicsDevice* device, u32 width, u32 height, u32 format, bool srgb,
                                          u32 multisample_type, const char* name, SGraphicsMemoryTag memory_tag)
{
    VD_ASSERT(width > 0);
    VD_ASSERT(height > 0);
    if (width == 0 || height == 0 || width > MAX_TEXTURE2D_DIMENSION || height > MAX_TEXTURE2D_DIMENSION)
        return nullptr;
    if (device->m_DeviceFlags & 1)
        multisample_type = MULTISAMPLE_NONE;
    if (srgb)
        format = GetSrgbFormat(format);
    Graphics::HTexture_t* surface = NewTexture(device, RESOURCETYPE_SURFACE, name);
    if (!surface)
        return nullptr;
    surface->m_Width = u16(width);
    surface->m_Height = u16(height);
    surface->m_Format = format;
    surface->m_MultisampleType = multisample_type;
    surface->m_MipLevels = 1;
    surface->m_Depth = 1;
    surface->m_Type = TEXTURE_TYPE_2D;
    surface->m_Usage = 0;
    const bool depth = IsDepthFormat(format);
    STexture2DDesc desc;
    desc.m_Width = width;
    desc.m_Height = height;
    desc.m_Format = format;
    SampleDesc(device, multisample_type, &desc.m_SampleCount, &desc.m_SampleQuality);
    desc.m_BindFlags = depth ? D3D11_BIND_DEPTH_STENCIL : D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (CreateResource(device, surface, desc, nullptr, RENDERTARGET_CREATION_FAILED) && !IsTypelessFormat(format))
    {
        const bool multisampled = desc.m_SampleCount > 1;
        if (depth)
        {
            SDepthStencilViewDesc view;
            view.m_Format = format;
            view.m_ViewDimension = multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
            surface->m_DSV = MakeDSV(device, surface->m_Texture, view);
        }
        else
        {
            SRenderTargetViewDesc view;
            view.m_Format = format;
            view.m_ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
            surface->m_RTV = MakeRTV(device, surface->m_Texture, view);
            SShaderResourceViewDesc shader;
            shader.m_Format = format;
            shader.m_ViewDimension = multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
            shader.m_Count = 1;
            surface->m_SRV = MakeSRV(device, surface->m_Texture, shader);
        }
    }
    NameTexture(surface, surface->m_Name);
    surface->m_SizeInfo = TextureMemorySize(surface);
    surface->m_MemoryTag = memory_tag.m_Value;
    NotifyResourceCreated(device, surface, RESOURCETYPE_SURFACE, surface->m_Name);
    return surface;
}

// ---- Views of a resource ------------------------------------------------------------------------------------------

IShaderResourceView* CreateShaderResourceViewForResource(SGraphicsDevice* device, IResource* resource, u32 format,
                                                         u32 first_mip, i32 first_slice, i32 slice_count, u32 flags)
{
    if (!resource)
        return nullptr;
    SShaderResourceViewDesc view;
    if (resource->GetDimension() == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        SBufferDesc buffer;
        static_cast<IBuffer*>(resource)->GetDesc(&buffer);
        view.m_ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
        view.m_Flags = flags;
        if (buffer.m_MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)
        {
            view.m_Format = DXGI_FORMAT_UNKNOWN;
            view.m_Count = buffer.m_StructureByteStride ? buffer.m_ByteWidth / buffer.m_StructureByteStride : 0;
        }
        else
        {
            view.m_Format = format;
            const u32 element = GetFormatElementSize(format);
            view.m_Count = element ? buffer.m_ByteWidth / element : 0;
        }
        return MakeSRV(device, resource, view);
    }
    if (resource->GetDimension() == D3D11_RESOURCE_DIMENSION_TEXTURE1D)
    {
        STexture1DDesc line;
        static_cast<ITexture1D*>(resource)->GetDesc(&line);
        view.m_Format = format ? format : line.m_Format;
        view.m_First = first_mip;
        view.m_Count = line.m_MipLevels > first_mip ? line.m_MipLevels - first_mip : 1;
        view.m_ViewDimension = line.m_ArraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE1DARRAY : D3D11_SRV_DIMENSION_TEXTURE1D;
        view.m_SliceCount = line.m_ArraySize;
        return MakeSRV(device, resource, view);
    }
    if (resource->GetDimension() == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
    {
        STexture3DDesc volume;
        static_cast<ITexture3D*>(resource)->GetDesc(&volume);
        view.m_Format = format ? format : volume.m_Format;
        view.m_First = first_mip;
        view.m_Count = volume.m_MipLevels > first_mip ? volume.m_MipLevels - first_mip : 1;
        view.m_ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        return MakeSRV(device, resource, view);
    }
    VD_ASSERT_TEXT(resource->GetDimension() == D3D11_RESOURCE_DIMENSION_TEXTURE2D, "unknown resource type");
    if (resource->GetDimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return nullptr;
    STexture2DDesc texture;
    static_cast<ITexture2D*>(resource)->GetDesc(&texture);
    view.m_Format = format ? format : texture.m_Format;
    view.m_First = first_mip;
    view.m_Count = texture.m_MipLevels > first_mip ? texture.m_MipLevels - first_mip : 1;
    if (texture.m_ArraySize == 1)
        view.m_ViewDimension = texture.m_SampleCount > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
    else if (texture.m_MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)
    {
        view.m_ViewDimension =
            texture.m_ArraySize <= 6 ? D3D11_SRV_DIMENSION_TEXTURECUBE : D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
        view.m_SliceCount = texture.m_ArraySize / 6;
    }
    else
    {
        view.m_ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        view.m_FirstSlice = first_slice < 0 ? 0 : u32(first_slice);
        view.m_SliceCount = slice_count < 0 ? 1 : u32(slice_count);
    }
    return MakeSRV(device, resource, view);
}

// ---- Surfaces -------------------------------------------------------------------------------------------------------

Graphics::HTexture_t* CreateSurface(SGraphicsDevice* device, Graphics::HTexture_t* texture, u32 mip, u32 face,
                                    u32 first_slice, u32 slice_count)
{
    VD_ASSERT(texture->m_Usage == USAGETYPE_RENDERTARGET);
    Graphics::HTexture_t* surface = AllocateDeviceRecord<Graphics::HTexture_t>(device, RESOURCETYPE_SURFACE);
    if (!surface)
        return nullptr;
    *surface = *texture;
    surface->m_SysMemCopy = nullptr;
    surface->m_LockTypeMipChainPtr = nullptr;
    surface->m_DestroyCount = 0;
    surface->m_SRV = nullptr;
    surface->m_RTV = nullptr;
    surface->m_DSV = nullptr;
    if (slice_count == 0)
        slice_count = first_slice < texture->m_Depth ? texture->m_Depth - first_slice : 0;
    VD_ASSERT_TEXT(first_slice < texture->m_Depth, "texarray_start_index < handle->m_Depth");
    VD_ASSERT_TEXT(first_slice + slice_count <= texture->m_Depth, "texarray_start_index + texarray_slices <= handle->m_Depth");
    if (first_slice >= texture->m_Depth || first_slice + slice_count > texture->m_Depth)
    {
        first_slice = 0;
        slice_count = texture->m_Depth;
    }
    RegisterTextureName(device, surface, texture->m_Name);
    if (surface->m_Texture)
        surface->m_Texture->AddRef();
    if (surface->m_UAV)
        surface->m_UAV->AddRef();
    const bool cube = texture->m_Type == TEXTURE_TYPE_CUBE;
    if (texture->m_RTV && texture->m_SRV)
    {
        SShaderResourceViewDesc view;
        texture->m_SRV->GetDesc(&view);
        view.m_First = mip;
        view.m_Count = 1;
        if (view.m_ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DARRAY)
        {
            view.m_FirstSlice = cube ? face : first_slice;
            view.m_SliceCount = cube ? 1 : slice_count;
        }
        surface->m_SRV = MakeSRV(device, surface->m_Texture, view);
    }
    if (mip || face || first_slice || slice_count != texture->m_Depth)
    {
        if (texture->m_RTV)
        {
            SRenderTargetViewDesc view;
            texture->m_RTV->GetDesc(&view);
            view.m_MipSlice = mip;
            if (view.m_ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY)
            {
                view.m_FirstSlice = cube ? face : first_slice;
                view.m_SliceCount = cube ? 1 : slice_count;
                surface->m_Depth = u16(cube ? 1 : slice_count);
            }
            surface->m_RTV = MakeRTV(device, surface->m_Texture, view);
        }
        if (texture->m_DSV)
        {
            SDepthStencilViewDesc view;
            texture->m_DSV->GetDesc(&view);
            view.m_MipSlice = mip;
            if (view.m_ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DARRAY && !cube)
            {
                view.m_FirstSlice = first_slice;
                view.m_SliceCount = slice_count;
                surface->m_Depth = u16(slice_count);
            }
            surface->m_DSV = MakeDSV(device, surface->m_Texture, view);
        }
        surface->m_Width = u16(Half(texture->m_Width, mip));
        surface->m_Height = u16(Half(texture->m_Height, mip));
    }
    else
    {
        if ((surface->m_RTV = texture->m_RTV) != nullptr)
            surface->m_RTV->AddRef();
        if ((surface->m_DSV = texture->m_DSV) != nullptr)
            surface->m_DSV->AddRef();
        if (texture->m_DSV && !surface->m_SRV && (surface->m_SRV = texture->m_SRV) != nullptr)
            surface->m_SRV->AddRef();
    }
    surface->m_SizeInfo = TextureMemorySize(surface) | SIZEINFO_ALIAS;
    surface->m_MemoryTag = u8((surface->m_MemoryTag & 0x80) | (MemoryScopeGetTag() & 0x3F));
    NotifyResourceCreated(device, surface, RESOURCETYPE_SURFACE, surface->m_Name);
    return surface;
}

// ---- Uploads --------------------------------------------------------------------------------------------------------

namespace
{
bool Upload(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 subresource,
            const void* source_data, bool one_row_depth, bool square)
{
    VD_ASSERT(texture != 0);
    VD_ASSERT(source_data != 0);
    if (!texture || !source_data)
        return true;
    const u32 width = Half(texture->m_Width, mip);
    const u32 height = square ? width : Half(texture->m_Height, mip);
    u32 row_pitch = 0, depth_pitch = 0;
    TightPitches(texture->m_Format, width, height, &row_pitch, &depth_pitch);
    if (one_row_depth)
        depth_pitch = row_pitch;
    LockContext(context);
    context->m_DeviceContext->UpdateSubresource(texture->m_Texture, subresource, nullptr, source_data, row_pitch,
                                                depth_pitch);
    UnlockContext(context);
    return true;
}
} // namespace

bool UpdateTexture(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, const void* source_data)
{
    return Upload(context, texture, mip, mip, source_data, false, false);
}

bool UpdateTextureSlice(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice,
                        const void* source_data)
{
    VD_ASSERT_TEXT(!texture || slice < texture->m_Depth, "texarray_index < texture->m_Depth");
    if (texture && slice >= texture->m_Depth)
        return false;
    return Upload(context, texture, mip, texture ? mip + slice * texture->m_MipLevels : 0, source_data, false, false);
}

bool UpdateTexture1D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice,
                     const void* source_data)
{
    if (texture && slice >= texture->m_Depth)
        return false;
    return Upload(context, texture, mip, texture ? mip + slice * texture->m_MipLevels : 0, source_data, true, false);
}

bool UpdateCubeFace(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 face, u32 cube_index,
                    const void* source_data)
{
    const u32 slice = face + cube_index * 6;
    if (texture && slice >= texture->m_Depth)
        return false;
    return Upload(context, texture, mip, texture ? mip + slice * texture->m_MipLevels : 0, source_data, false, true);
}

// ---- Destruction ----------------------------------------------------------------------------------------------------

namespace
{
void ReleaseTextureObjects(SGraphicsDevice* device, Graphics::HTexture_t* texture)
{
    UnregisterTextureName(device, texture);
    SafeRelease(texture->m_Texture);
    SafeRelease(texture->m_SysMemCopy);
    SafeRelease(texture->m_SRV);
    SafeRelease(texture->m_RTV);
    SafeRelease(texture->m_DSV);
    SafeRelease(texture->m_UAV);
}
} // namespace

void DestroyTexture(SGraphicsDevice* device, Graphics::HTexture_t* texture)
{
    VD_ASSERT(texture != NULL);
    if (!texture)
        return;
    VD_ASSERT(texture->m_DestroyCount == 0);
    if (texture->m_DestroyCount != 0)
        return;
    FreeDeviceBlock(device, texture->m_LockTypeMipChainPtr);
    texture->m_LockTypeMipChainPtr = nullptr;
    NotifyResourceDestroyed(device, texture, TextureKind(texture));
    ++texture->m_DestroyCount;
    ReleaseTextureObjects(device, texture);
    FreeDeviceObject(device, RESOURCETYPE_TEXTURE, texture);
}

void DestroyVolumeTexture(SGraphicsDevice* device, Graphics::HTexture_t* texture)
{
    DestroyTexture(device, texture);
}

void DestroyCubeTexture(SGraphicsDevice* device, Graphics::HTexture_t* texture)
{
    DestroyTexture(device, texture);
}

void DestroyAnyTexture(SGraphicsDevice* device, Graphics::HTexture_t* tex)
{
    VD_ASSERT(tex != NULL);
    if (!tex)
        return;
    if (tex->m_Type == TEXTURE_TYPE_VOLUME)
        DestroyVolumeTexture(device, tex);
    else
        DestroyTexture(device, tex);
}

IResource* GetNativeTexture(Graphics::HTexture_t* texture)
{
    VD_ASSERT(texture != 0);
    return texture ? texture->m_Texture : nullptr;
}

IRenderTargetView* GetTextureRTV(Graphics::HTexture_t* texture)
{
    VD_ASSERT(texture != 0);
    return texture ? texture->m_RTV : nullptr;
}

// ---- Views of a resource for targets and unordered access ---------------------------------------------------------

namespace
{
/// The 2D description of a resource; false for any other kind.
bool TextureDesc2D(IResource* resource, STexture2DDesc* desc)
{
    if (!resource || resource->GetDimension() != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return false;
    static_cast<ITexture2D*>(resource)->GetDesc(desc);
    return true;
}

/// The slice range of an array view: negative first = 0, negative count = all from the first.
void SliceRange(const STexture2DDesc& desc, i32 first_slice, i32 slice_count, u32* first, u32* count)
{
    *first = first_slice < 0 ? 0 : u32(first_slice);
    *count = slice_count < 0 ? (desc.m_ArraySize > *first ? desc.m_ArraySize - *first : 0) : u32(slice_count);
}
} // namespace

IRenderTargetView* CreateRenderTargetViewForResource(SGraphicsDevice* device, IResource* resource, u32 format, u32 mip,
                                                     i32 first_slice, i32 slice_count)
{
    if (resource && resource->GetDimension() == D3D11_RESOURCE_DIMENSION_TEXTURE1D)
    {
        STexture1DDesc line;
        static_cast<ITexture1D*>(resource)->GetDesc(&line);
        SRenderTargetViewDesc view;
        view.m_Format = format ? format : line.m_Format;
        view.m_MipSlice = mip;
        view.m_ViewDimension = line.m_ArraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE1DARRAY : D3D11_RTV_DIMENSION_TEXTURE1D;
        view.m_SliceCount = line.m_ArraySize;
        return MakeRTV(device, resource, view);
    }
    if (resource && resource->GetDimension() == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
    {
        STexture3DDesc volume;
        static_cast<ITexture3D*>(resource)->GetDesc(&volume);
        SRenderTargetViewDesc view;
        view.m_Format = format ? format : volume.m_Format;
        view.m_MipSlice = mip;
        view.m_ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
        view.m_FirstSlice = first_slice < 0 ? 0 : u32(first_slice);
        view.m_SliceCount = slice_count < 0 ? volume.m_Depth : u32(slice_count);
        return MakeRTV(device, resource, view);
    }
    STexture2DDesc texture;
    VD_ASSERT_TEXT(TextureDesc2D(resource, &texture), "unknown resource type");
    if (!TextureDesc2D(resource, &texture))
        return nullptr;
    SRenderTargetViewDesc view;
    view.m_Format = format ? format : texture.m_Format;
    view.m_MipSlice = mip;
    if (texture.m_ArraySize == 1)
        view.m_ViewDimension = texture.m_SampleCount > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    else
    {
        view.m_ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
        SliceRange(texture, first_slice, slice_count, &view.m_FirstSlice, &view.m_SliceCount);
    }
    return MakeRTV(device, resource, view);
}

IDepthStencilView* CreateDepthStencilViewForResource(SGraphicsDevice* device, IResource* resource, u32 format, u32 mip,
                                                     i32 first_slice, i32 slice_count)
{
    STexture2DDesc texture;
    VD_ASSERT_TEXT(TextureDesc2D(resource, &texture), "unknown resource type");
    if (!TextureDesc2D(resource, &texture))
        return nullptr;
    SDepthStencilViewDesc view;
    view.m_Format = format ? format : texture.m_Format;
    view.m_MipSlice = mip;
    if (texture.m_ArraySize == 1)
        view.m_ViewDimension = texture.m_SampleCount > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    else
    {
        view.m_ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
        SliceRange(texture, first_slice, slice_count, &view.m_FirstSlice, &view.m_SliceCount);
    }
    return MakeDSV(device, resource, view);
}

IUnorderedAccessView* CreateUnorderedAccessViewForResource(SGraphicsDevice* device, IResource* resource, u32 format,
                                                           u32 mip, i32 first_slice, i32 slice_count)
{
    if (resource && resource->GetDimension() == D3D11_RESOURCE_DIMENSION_TEXTURE1D)
    {
        STexture1DDesc line;
        static_cast<ITexture1D*>(resource)->GetDesc(&line);
        SUnorderedAccessViewDesc view;
        view.m_Format = format ? format : line.m_Format;
        view.m_MipSlice = mip;
        view.m_ViewDimension = line.m_ArraySize > 1 ? D3D11_UAV_DIMENSION_TEXTURE1DARRAY : D3D11_UAV_DIMENSION_TEXTURE1D;
        view.m_SliceCount = line.m_ArraySize;
        return MakeUAV(device, resource, view);
    }
    if (resource && resource->GetDimension() == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
    {
        STexture3DDesc volume;
        static_cast<ITexture3D*>(resource)->GetDesc(&volume);
        SUnorderedAccessViewDesc view;
        view.m_Format = format ? format : volume.m_Format;
        view.m_MipSlice = mip;
        view.m_ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
        view.m_FirstSlice = first_slice < 0 ? 0 : u32(first_slice);
        view.m_SliceCount = slice_count < 0 ? volume.m_Depth : u32(slice_count);
        return MakeUAV(device, resource, view);
    }
    STexture2DDesc texture;
    VD_ASSERT_TEXT(TextureDesc2D(resource, &texture), "unknown resource type");
    if (!TextureDesc2D(resource, &texture))
        return nullptr;
    SUnorderedAccessViewDesc view;
    view.m_Format = format ? format : texture.m_Format;
    view.m_MipSlice = mip;
    if (texture.m_ArraySize == 1)
        view.m_ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
    else
    {
        view.m_ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
        SliceRange(texture, first_slice, slice_count, &view.m_FirstSlice, &view.m_SliceCount);
    }
    return MakeUAV(device, resource, view);
}

// ---- Aliases ---------------------------------------------------------------------------------------------------------

Graphics::HTexture_t* CreateTextureFormatAlias(SGraphicsDevice* device, const STextureFormatAliasParams& params)
{
    Graphics::HTexture_t* source = params.m_Source;
    VD_ASSERT(source != NULL);
    if (!source)
        return nullptr;
    Graphics::HTexture_t* alias = AllocateDeviceRecord<Graphics::HTexture_t>(device, RESOURCETYPE_SURFACE);
    if (!alias)
        return nullptr;
    *alias = *source;
    alias->m_SysMemCopy = nullptr;
    alias->m_UAV = nullptr;
    alias->m_SRV = nullptr;
    alias->m_RTV = nullptr;
    alias->m_DSV = nullptr;
    alias->m_DestroyCount = 0;
    u32 format = FinalFormat(params.m_Format, false);
    RegisterTextureName(device, alias, params.m_Name);
    if (alias->m_Texture)
        alias->m_Texture->AddRef();
    if (source->m_RTV)
    {
        if (params.m_Flags & 1)
            format = GetSrgbFormat(format);
        const bool back_buffer = source == device->m_BackBuffer;
        if (source->m_SRV && !(back_buffer && format != device->m_BackBufferFormat))
        {
            SShaderResourceViewDesc view;
            source->m_SRV->GetDesc(&view);
            view.m_Format = format;
            alias->m_SRV = MakeSRV(device, alias->m_Texture, view);
        }
        SRenderTargetViewDesc view;
        source->m_RTV->GetDesc(&view);
        view.m_Format = format;
        alias->m_RTV = MakeRTV(device, alias->m_Texture, view);
    }
    if (source->m_DSV)
    {
        SDepthStencilViewDesc view;
        source->m_DSV->GetDesc(&view);
        const u32 read_only = (params.m_Flags >> 1) & 3;
        if (read_only == view.m_Flags)
        {
            alias->m_DSV = source->m_DSV;
            alias->m_DSV->AddRef();
        }
        else
        {
            view.m_Flags = read_only;
            alias->m_DSV = MakeDSV(device, alias->m_Texture, view);
        }
    }
    alias->m_Format = format;
    alias->m_SizeInfo = TextureMemorySize(alias) | SIZEINFO_ALIAS;
    alias->m_MemoryTag = u8((alias->m_MemoryTag & 0x80) | (MemoryScopeGetTag() & 0x3F));
    NotifyResourceCreated(device, alias, RESOURCETYPE_SURFACE, alias->m_Name);
    return alias;
}

Graphics::HTexture_t* CreateTextureAlias(SGraphicsDevice* device, Graphics::HTexture_t* src, u32 width, u32 height,
                                         u32 format, bool srgb, u32 multisample_type, i32 usage_type,
                                         bool no_shader_resource, u32 mip_limit, const char* name, bool unordered_access)
{
    VD_ASSERT(src != NULL);
    if (!src)
        return nullptr;
    Graphics::HTexture_t* alias = AllocateDeviceRecord<Graphics::HTexture_t>(device, RESOURCETYPE_TEXTURE);
    if (!alias)
        return nullptr;
    *alias = *src;
    alias->m_Width = u16(width);
    alias->m_Height = u16(height);
    const u32 typed = FinalFormat(format, false);
    alias->m_Format = srgb ? GetSrgbFormat(typed) : typed;
    alias->m_Usage = u32(usage_type);
    alias->m_MultisampleType = multisample_type;
    if (alias->m_Texture)
        alias->m_Texture->AddRef();
    alias->m_SysMemCopy = nullptr;
    alias->m_SRV = nullptr;
    alias->m_RTV = nullptr;
    alias->m_DSV = nullptr;
    alias->m_UAV = nullptr;
    alias->m_LockTypeMipChainPtr = nullptr;
    RegisterTextureName(device, alias, name);
    alias->m_DestroyCount = 0;
    const u32 full = Log2u(width > height ? width : height) + 1;
    alias->m_MipLevels = u8(mip_limit > 0 && mip_limit <= full ? mip_limit : full);
    const bool depth = IsDepthFormat(typed);
    if (usage_type == USAGETYPE_RENDERTARGET)
    {
        if (depth)
            alias->m_DSV = CreateDepthStencilViewForResource(device, alias->m_Texture, typed, 0, 0, -1);
        else
            alias->m_RTV = CreateRenderTargetViewForResource(device, alias->m_Texture, alias->m_Format, 0, 0, -1);
    }
    if (!no_shader_resource)
    {
        alias->m_SRV = CreateShaderResourceViewForResource(device, alias->m_Texture,
                                                           depth ? GetDepthShaderFormat(typed) : alias->m_Format, 0, 0,
                                                           alias->m_Depth > 1 ? i32(alias->m_Depth) : -1, 0);
        if (unordered_access)
            alias->m_UAV = CreateUnorderedAccessViewForResource(device, alias->m_Texture, alias->m_Format, 0, 0, -1);
    }
    NameNativeObject(alias->m_SRV, alias->m_Name);
    NameNativeObject(alias->m_RTV, alias->m_Name);
    NameNativeObject(alias->m_DSV, alias->m_Name);
    NameNativeObject(alias->m_UAV, alias->m_Name);
    alias->m_SizeInfo = TextureMemorySize(alias) | SIZEINFO_ALIAS;
    alias->m_MemoryTag = u8((alias->m_MemoryTag & 0x80) | (MemoryScopeGetTag() & 0x3F));
    NotifyResourceCreated(device, alias, TextureKind(alias), alias->m_Name);
    return alias;
}

// ---- Resizes ------------------------------------------------------------------------------------------------------------

bool ResizeTexture(SGraphicsDevice* device, Graphics::HTexture_t* texture, u32 width, u32 height, u32 depth,
                   u32 mip_levels)
{
    VD_ASSERT(texture != NULL);
    VD_ASSERT(texture && texture->m_Texture != NULL);
    if (!texture || !texture->m_Texture)
        return false;
    // 2D and volume targets follow the screen; 1D and cube textures are refused.
    const bool volume = texture->m_Type == TEXTURE_TYPE_VOLUME;
    VD_ASSERT_TEXT(texture->m_Type == TEXTURE_TYPE_2D || volume, "texture->m_Type == TEXTURE_TYPE_2D");
    VD_ASSERT(!volume || !texture->m_DSV);
    const u32 limit = volume ? 2048 : MAX_TEXTURE2D_DIMENSION;
    if ((texture->m_Type != TEXTURE_TYPE_2D && !volume) || (volume && texture->m_DSV) || width == 0 || height == 0 ||
        width > limit || height > limit || (volume && (depth == 0 || depth > limit)))
        return false;
    NotifyResourceDestroyed(device, texture, TextureKind(texture));
    u32 formats[4] = {};
    bool had[4] = {texture->m_SRV != nullptr, texture->m_RTV != nullptr, texture->m_DSV != nullptr,
                   texture->m_UAV != nullptr};
    if (texture->m_SRV)
    {
        SShaderResourceViewDesc view;
        texture->m_SRV->GetDesc(&view);
        formats[0] = view.m_Format;
    }
    if (texture->m_RTV)
    {
        SRenderTargetViewDesc view;
        texture->m_RTV->GetDesc(&view);
        formats[1] = view.m_Format;
    }
    if (texture->m_DSV)
    {
        SDepthStencilViewDesc view;
        texture->m_DSV->GetDesc(&view);
        formats[2] = view.m_Format;
    }
    if (texture->m_UAV)
    {
        SUnorderedAccessViewDesc view;
        texture->m_UAV->GetDesc(&view);
        formats[3] = view.m_Format;
    }
    SafeRelease(texture->m_SRV);
    SafeRelease(texture->m_RTV);
    SafeRelease(texture->m_DSV);
    SafeRelease(texture->m_UAV);
    if (volume)
    {
        STexture3DDesc desc;
        static_cast<ITexture3D*>(texture->m_Texture)->GetDesc(&desc);
        SafeRelease(texture->m_SysMemCopy);
        SafeRelease(texture->m_Texture);
        desc.m_Width = width;
        desc.m_Height = height;
        desc.m_Depth = depth;
        desc.m_MipLevels = mip_levels;
        desc.m_MiscFlags = 0;
        ITexture3D* resource = nullptr;
        const HRESULT hr = device->m_Device->CreateTexture3D(&desc, nullptr, &resource);
        if (Failed(hr))
            ReportError(device, TEXTURE_3D_CREATION_FAILED, hr);
        texture->m_Texture = resource;
        if (resource)
        {
            if (had[0])
                texture->m_SRV = CreateShaderResourceViewForResource(device, resource, formats[0], 0, -1, -1, 0);
            if (had[1])
                texture->m_RTV = CreateRenderTargetViewForResource(device, resource, formats[1], 0, 0, i32(depth));
            if (had[3])
                texture->m_UAV = CreateUnorderedAccessViewForResource(device, resource, formats[3], 0, 0, i32(depth));
            NameTexture(texture, texture->m_Name);
        }
        texture->m_Height = u16(height);
        texture->m_Depth = u16(depth);
        texture->m_Width = u16(width);
        texture->m_MipLevels = u8(mip_levels);
        texture->m_SizeInfo = TextureMemorySize(texture);
        NotifyResourceCreated(device, texture, TextureKind(texture), texture->m_Name);
        return resource != nullptr;
    }
    STexture2DDesc desc;
    static_cast<ITexture2D*>(texture->m_Texture)->GetDesc(&desc);
    SafeRelease(texture->m_SysMemCopy);
    SafeRelease(texture->m_Texture);
    desc.m_Width = width;
    desc.m_Height = height;
    desc.m_MipLevels = mip_levels;
    bool made = CreateResource(device, texture, desc, nullptr, TEXTURE_2D_CREATION_FAILED);
    if (made)
    {
        IResource* resource = texture->m_Texture;
        const bool array = desc.m_ArraySize > 1;
        if (had[0])
            texture->m_SRV = CreateShaderResourceViewForResource(device, resource, formats[0], 0, array ? 0 : -1,
                                                                 array ? i32(desc.m_ArraySize) : -1, 0);
        if (had[1])
            texture->m_RTV = CreateRenderTargetViewForResource(device, resource, formats[1], 0, 0, -1);
        if (had[2])
            texture->m_DSV = CreateDepthStencilViewForResource(device, resource, formats[2], 0, 0, -1);
        if (had[3])
            texture->m_UAV = CreateUnorderedAccessViewForResource(device, resource, formats[3], 0, 0, -1);
        NameTexture(texture, texture->m_Name);
    }
    texture->m_Height = u16(height);
    texture->m_Width = u16(width);
    texture->m_MipLevels = u8(mip_levels);
    texture->m_SizeInfo = TextureMemorySize(texture);
    NotifyResourceCreated(device, texture, TextureKind(texture), texture->m_Name);
    return made;
}

bool ResizeSurface(SGraphicsDevice* device, Graphics::HTexture_t* surface, Graphics::HTexture_t* texture, u32 mip)
{
    VD_ASSERT(surface != 0);
    VD_ASSERT(texture != 0);
    if (!surface || !texture)
        return true;
    SRenderTargetViewDesc old_rtv{};
    SShaderResourceViewDesc old_srv{};
    SDepthStencilViewDesc old_dsv{};
    const bool had_rtv = surface->m_RTV != nullptr, had_srv = surface->m_SRV != nullptr,
               had_dsv = surface->m_DSV != nullptr, had_uav = surface->m_UAV != nullptr;
    if (had_rtv)
        surface->m_RTV->GetDesc(&old_rtv);
    if (had_srv)
        surface->m_SRV->GetDesc(&old_srv);
    if (had_dsv)
        surface->m_DSV->GetDesc(&old_dsv);
    SafeRelease(surface->m_RTV);
    SafeRelease(surface->m_SRV);
    SafeRelease(surface->m_DSV);
    SafeRelease(surface->m_UAV);
    SafeRelease(surface->m_Texture);
    char name[sizeof(surface->m_Name)];
    std::memcpy(name, surface->m_Name, sizeof(name));
    const u32 destroy_count = surface->m_DestroyCount;
    *surface = *texture;
    std::memcpy(surface->m_Name, name, sizeof(name));
    surface->m_DestroyCount = destroy_count;
    surface->m_SysMemCopy = nullptr;
    surface->m_LockTypeMipChainPtr = nullptr;
    surface->m_SRV = nullptr;
    surface->m_RTV = nullptr;
    surface->m_DSV = nullptr;
    surface->m_UAV = nullptr;
    surface->m_SizeInfo |= SIZEINFO_ALIAS;
    if (surface->m_Texture)
        surface->m_Texture->AddRef();
    if (had_rtv && texture->m_RTV)
    {
        SRenderTargetViewDesc view;
        texture->m_RTV->GetDesc(&view);
        view.m_MipSlice = mip;
        if (view.m_ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY &&
            old_rtv.m_ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY)
        {
            view.m_FirstSlice = old_rtv.m_FirstSlice;
            view.m_SliceCount = old_rtv.m_SliceCount;
        }
        surface->m_RTV = MakeRTV(device, surface->m_Texture, view);
    }
    if (had_srv && texture->m_SRV)
    {
        SShaderResourceViewDesc view;
        texture->m_SRV->GetDesc(&view);
        view.m_First = mip;
        view.m_Count = 1;
        if (view.m_ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DARRAY &&
            old_srv.m_ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DARRAY)
        {
            view.m_FirstSlice = old_srv.m_FirstSlice;
            view.m_SliceCount = old_srv.m_SliceCount;
        }
        surface->m_SRV = MakeSRV(device, surface->m_Texture, view);
    }
    if (had_dsv && texture->m_DSV)
    {
        SDepthStencilViewDesc view;
        texture->m_DSV->GetDesc(&view);
        view.m_MipSlice = mip;
        if (view.m_ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DARRAY &&
            old_dsv.m_ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DARRAY)
        {
            view.m_FirstSlice = old_dsv.m_FirstSlice;
            view.m_SliceCount = old_dsv.m_SliceCount;
        }
        surface->m_DSV = MakeDSV(device, surface->m_Texture, view);
    }
    if (had_uav && texture->m_UAV)
        surface->m_UAV = CreateUnorderedAccessViewForResource(device, surface->m_Texture, 0, mip, 0, -1);
    surface->m_Width = u16(Half(texture->m_Width, mip));
    surface->m_Height = u16(Half(texture->m_Height, mip));
    return true;
}

// ---- Accessors ---------------------------------------------------------------------------------------------------------

IRenderTargetView* GetSurfaceRTV(Graphics::HTexture_t* surface)
{
    VD_ASSERT(surface != 0);
    return surface ? surface->m_RTV : nullptr;
}

IDepthStencilView* GetSurfaceDSV(Graphics::HTexture_t* surface)
{
    VD_ASSERT(surface != 0);
    return surface ? surface->m_DSV : nullptr;
}

u32 GetConstantBufferSize(const Graphics::HConstantBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    if (!buffer || !buffer->m_Buffer)
        return 0;
    SBufferDesc desc;
    buffer->m_Buffer->GetDesc(&desc);
    return desc.m_ByteWidth;
}

u8 GetConstantBufferMemoryTag(const Graphics::HConstantBuffer_t* buffer)
{
    return buffer ? buffer->m_MemoryTag : 0;
}

u32 GetTextureBufferSizeUnchecked(const Graphics::HTextureBuffer_t* buffer)
{
    return buffer->m_ElementCount * buffer->m_ElementSize;
}
