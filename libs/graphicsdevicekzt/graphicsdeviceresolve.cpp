// Whole render targets of a context: binding render setups with their viewports, clears, resolves (copies,
// native resolves, or a drawn triangle with the built-in programs), surface aliases, mip copies and
// generation, texture descriptions, and screenshots written as ".bmp", ".tga" or ".dds".
#include <cstdio>
#include <cstring>
#include <vector>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/text/strutil.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"
#include "libs/texture/ddstexture.h"

using namespace NDx11;

namespace
{
constexpr u32 COLOUR_BITS_SHIFT = 2;
constexpr u32 RESOLVE_CLEAR_COLOUR = 1u << 8;
constexpr u32 RESOLVE_CLEAR_DEPTH = 1u << 9;
constexpr u32 VENDOR_NVIDIA_ID = 0x10DE;

void SetCurrentRenderSetup(Graphics::HContext_t* context, Graphics::HRenderSetup_t* render_setup)
{
    if (context->m_RecordingCommandBuffer)
        context->m_RecordingCommandBuffer->m_RenderSetup = render_setup;
    else if (context == context->m_OwnerDevice->m_Context)
        context->m_OwnerDevice->m_CurrentRenderSetup = render_setup;
}

/// The chosen surface of a render setup: colour target 0-7, or the depth target for RS_DEPTHSTENCIL.
Graphics::HTexture_t* SetupSurface(Graphics::HRenderSetup_t* render_setup, u32 which)
{
    if (!render_setup || which > RS_DEPTHSTENCIL)
        return nullptr;
    return which == RS_DEPTHSTENCIL ? render_setup->m_DepthTarget : render_setup->m_ColorTargets[which];
}
} // namespace

// ---- Render setups and viewports ------------------------------------------------------------------------------------

void SetRenderSetup(Graphics::HContext_t* context, Graphics::HRenderSetup_t* render_setup)
{
    LockContext(context);
    Graphics::HRenderSetup_t* current = GetRenderSetup(context);
    IContext* native = context->m_DeviceContext;
    if (render_setup)
    {
        SetColorWriteMask(context, render_setup->m_ColorWriteMasks);
        if (render_setup != current)
        {
            IRenderTargetView* targets[8] = {};
            const u32 count = render_setup->m_ColorTargetCount <= 8 ? render_setup->m_ColorTargetCount : 8;
            for (u32 i = 0; i < count; ++i)
                targets[i] = render_setup->m_ColorTargets[i] ? render_setup->m_ColorTargets[i]->m_RTV : nullptr;
            IDepthStencilView* depth = render_setup->m_DepthTarget ? render_setup->m_DepthTarget->m_DSV : nullptr;
            const u32 uav_count = u32(render_setup->m_UAVBufferCount) + render_setup->m_UAVTextureCount;
            if (uav_count)
            {
                IUnorderedAccessView* views[16] = {};
                u32 at = 0;
                for (u32 i = 0; i < render_setup->m_UAVBufferCount && at < 16; ++i)
                    views[at++] = render_setup->m_UAVBuffers[i]->m_UAV;
                for (u32 i = 0; i < render_setup->m_UAVTextureCount && at < 16; ++i)
                    views[at++] = render_setup->m_UAVTextures[i]->m_UAV;
                const u32 zeros[16] = {};
                native->OMSetRenderTargetsAndUnorderedAccessViews(count, count ? targets : nullptr, depth,
                                                                  render_setup->m_UAVStartSlot, at, views, zeros);
            }
            else
                native->OMSetRenderTargets(count, count ? targets : nullptr, depth);
            SViewport viewport{0, 0, 0, 0, 0.0f, 1.0f};
            if (render_setup->m_HasViewport)
                viewport = {render_setup->m_Viewport[0], render_setup->m_Viewport[1], render_setup->m_Viewport[2],
                            render_setup->m_Viewport[3], render_setup->m_Viewport[4], render_setup->m_Viewport[5]};
            else if (const Graphics::HTexture_t* sized =
                         render_setup->m_ColorTargets[0] ? render_setup->m_ColorTargets[0] : render_setup->m_DepthTarget)
            {
                viewport.m_Width = f32(sized->m_Width);
                viewport.m_Height = f32(sized->m_Height);
            }
            native->RSSetViewports(1, &viewport);
            SetCurrentRenderSetup(context, render_setup);
        }
    }
    else if (current)
    {
        native->OMSetRenderTargets(0, nullptr, nullptr);
        SetCurrentRenderSetup(context, nullptr);
    }
    UnlockContext(context);
}

Graphics::HRenderSetup_t* GetCurrentRenderSetup(Graphics::HContext_t* context)
{
    VD_ASSERT(context != 0);
    return context ? GetRenderSetup(context) : nullptr;
}

void SetViewport(Graphics::HContext_t* context, i32 x, i32 y, i32 width, i32 height, f32 min_depth, f32 max_depth)
{
    const SViewport viewport{f32(x), f32(y), f32(width), f32(height), min_depth, max_depth};
    LockContext(context);
    context->m_DeviceContext->RSSetViewports(1, &viewport);
    UnlockContext(context);
}

// ---- Clears -----------------------------------------------------------------------------------------------------------

void Clear(Graphics::HContext_t* context, u32 flags, const f32* color, f32 depth, u8 stencil)
{
    LockContext(context);
    Graphics::HRenderSetup_t* setup = GetRenderSetup(context);
    const u32 color_flags = flags & GD_CLEAR_RENDERBUFFER_ALL;
    if (color_flags)
    {
        VD_ASSERT_TEXT(color, "color");
        VD_ASSERT(color_flags == GD_CLEAR_RENDERBUFFER_ALL);
        // Only the whole set of targets can be cleared; a partial request clears nothing.
        if (color && color_flags == GD_CLEAR_RENDERBUFFER_ALL && setup)
            for (u32 i = 0; i < setup->m_ColorTargetCount && i < 8; ++i)
                if (setup->m_ColorTargets[i] && setup->m_ColorTargets[i]->m_RTV)
                    context->m_DeviceContext->ClearRenderTargetView(setup->m_ColorTargets[i]->m_RTV, color);
    }
    if ((flags & 3) && setup && setup->m_DepthTarget && setup->m_DepthTarget->m_DSV)
        context->m_DeviceContext->ClearDepthStencilView(setup->m_DepthTarget->m_DSV, flags & 3, depth, stencil);
    UnlockContext(context);
}

// ---- Resolves --------------------------------------------------------------------------------------------------------

void SetResolvePrograms(SGraphicsDevice* device, Graphics::HContext_t* context, u32 multisample_format, bool depth)
{
    VD_ASSERT(multisample_format >= MULTISAMPLE_NONE && multisample_format <= MULTISAMPLE_32XCSAA);
    u32 count = multisample_format;
    if (device->m_AdapterInfo.m_VendorId == VENDOR_NVIDIA_ID && multisample_format >= MULTISAMPLE_8XCSAA)
        count = multisample_format <= MULTISAMPLE_16XCSAA ? 4 : 8;
    const u32 index = Log2u(count);
    VD_ASSERT_TEXT(IsPow2u(count) && index < 4, "IsPow2u(sampleDesc.Count) && index < 4");
    if (!IsPow2u(count) || index >= 4)
        return;
    VD_ASSERT(device->m_ResolveVS != NULL);
    Graphics::HFragmentProgram_t* resolve_shader = depth ? device->m_ResolveDepthFPs[index] : device->m_ResolveColorFPs[index];
    VD_ASSERT(resolve_shader != NULL);
    SetVertexProgram(context, device->m_ResolveVS);
    SetFragmentProgram(context, resolve_shader);
}

void ResolveSurface(Graphics::HContext_t* context, const SResolveParams& params)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(params.m_DestTexture != 0);
    if (!context || !params.m_DestTexture)
        return;
    LockContext(context);
    SGraphicsDevice* device = context->m_OwnerDevice;
    IContext* native = context->m_DeviceContext;
    Graphics::HRenderSetup_t* setup = GetRenderSetup(context);
    const u32 which = params.m_Flags & 0xF;
    Graphics::HTexture_t* source = SetupSurface(setup, which);
    Graphics::HTexture_t* destination = params.m_DestTexture;
    // Without a current setup or the chosen surface there is nothing to resolve.
    if (!source)
    {
        VD_ASSERT_TEXT(false, "src_surface");
        UnlockContext(context);
        return;
    }
    const bool depth = which == RS_DEPTHSTENCIL;
    const u32 format = params.m_Format ? params.m_Format : destination->m_Format;
    const bool multisampled = source->m_MultisampleType != MULTISAMPLE_NONE;
    if ((depth && multisampled) || GetTypelessFormat(destination->m_Format) != GetTypelessFormat(source->m_Format))
    {
        ClearFragmentShaderResources(context, 0, 11);
        native->OMSetRenderTargets(1, &destination->m_RTV, nullptr);
        SetCurrentRenderSetup(context, nullptr);
        VD_ASSERT_TEXT(source->m_SRV, "src_surface->m_SRV");
        SetFragmentShaderResource(context, 0, source);
        SetVertexDeclarationForced(context, nullptr);
        SetResolvePrograms(device, context, source->m_MultisampleType, depth);
        SetFillMode(context, D3D11_FILL_SOLID);
        SetCullMode(context, D3D11_CULL_NONE);
        SetBlendEnable(context, 0);
        SetAlphaTestEnable(context, 0);
        SetAlphaToCoverageEnable(context, 0);
        SetColorWriteMask(context, 15);
        SetDepthTest(context, 0);
        SetStencilTest(context, 0);
        SetPrimitiveType(context, 4);
        Draw(context, 0, 3);
        SetFragmentShaderResource(context, 0, nullptr);
        SetRenderSetup(context, setup);
    }
    else
    {
        SRenderTargetViewDesc colour_view;
        SDepthStencilViewDesc depth_view;
        bool array = false;
        u32 subresource = 0;
        if (!depth && destination->m_RTV)
        {
            destination->m_RTV->GetDesc(&colour_view);
            array = colour_view.m_ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
            subresource = colour_view.m_FirstSlice * destination->m_MipLevels + colour_view.m_MipSlice;
        }
        else if (depth && destination->m_DSV)
        {
            destination->m_DSV->GetDesc(&depth_view);
            array = depth_view.m_ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
            subresource = depth_view.m_FirstSlice * destination->m_MipLevels + depth_view.m_MipSlice;
        }
        if (array)
            native->ResolveSubresource(destination->m_Texture, subresource, source->m_Texture, 0, format);
        else if (!multisampled)
            native->CopyResource(destination->m_Texture, source->m_Texture);
        else
            native->ResolveSubresource(destination->m_Texture, 0, source->m_Texture, 0, format);
    }
    if ((params.m_Flags & RESOLVE_CLEAR_COLOUR) && !depth && source->m_RTV)
        native->ClearRenderTargetView(source->m_RTV, params.m_ClearColor);
    if ((params.m_Flags & RESOLVE_CLEAR_DEPTH) && setup && setup->m_DepthTarget && setup->m_DepthTarget->m_DSV)
        native->ClearDepthStencilView(setup->m_DepthTarget->m_DSV, 3, params.m_ClearDepth, params.m_ClearStencil);
    UnlockContext(context);
}

// ---- Aliases, mips, descriptions ----------------------------------------------------------------------------------------

Graphics::HTexture_t* CreateSurfaceAlias(SGraphicsDevice* device, Graphics::HRenderSetup_t* render_setup,
                                         u32 which_surface)
{
    VD_ASSERT(render_setup != 0);
    VD_ASSERT(which_surface <= RS_DEPTHSTENCIL);
    Graphics::HTexture_t* surface = SetupSurface(render_setup, which_surface);
    if (!surface)
        return nullptr;
    Graphics::HTexture_t* alias = AllocateDeviceRecord<Graphics::HTexture_t>(device, RESOURCETYPE_TEXTURE);
    if (!alias)
        return nullptr;
    *alias = *surface;
    IObject* objects[] = {alias->m_Texture, alias->m_SysMemCopy, alias->m_SRV, alias->m_RTV, alias->m_DSV, alias->m_UAV};
    for (IObject* object : objects)
        if (object)
            object->AddRef();
    alias->m_LockTypeMipChainPtr = nullptr;
    // Room for the whole name and the suffix; RegisterTextureName keeps the first 255 characters.
    char name[sizeof(alias->m_Name) + 8];
    std::snprintf(name, sizeof(name), "%s_alias", surface->m_Name);
    RegisterTextureName(device, alias, name);
    alias->m_DestroyCount = 0;
    NotifyResourceCreated(device, alias, alias->m_RTV || alias->m_DSV ? RESOURCETYPE_RENDERTEXTURE : RESOURCETYPE_TEXTURE,
                          alias->m_Name);
    return alias;
}

void CopyTextureMips(Graphics::HContext_t* context, Graphics::HTexture_t* dst, u32 dst_mip_level,
                     Graphics::HTexture_t* src, u32 src_mip_level, u32 mip_count)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(dst != 0);
    VD_ASSERT(src != 0);
    if (!context || !dst || !src)
        return;
    VD_ASSERT(dst_mip_level + mip_count <= dst->m_MipLevels);
    VD_ASSERT(src_mip_level + mip_count <= src->m_MipLevels);
    if (dst_mip_level + mip_count > dst->m_MipLevels || src_mip_level + mip_count > src->m_MipLevels)
        return;
    LockContext(context);
    for (u32 i = 0; i < mip_count; ++i)
        context->m_DeviceContext->CopySubresourceRegion(dst->m_Texture, dst_mip_level + i, 0, 0, 0, src->m_Texture,
                                                        src_mip_level + i, nullptr);
    UnlockContext(context);
}

void GenerateMips(Graphics::HContext_t* context, Graphics::HTexture_t* texture)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(texture != 0);
    if (!context || !texture)
        return;
    LockContext(context);
    context->m_DeviceContext->GenerateMips(texture->m_SRV);
    UnlockContext(context);
}

bool IsFormatSRGB(u32 format)
{
    return GetLinearFormat(format) != format;
}

bool IsTextureSRGB(const Graphics::HTexture_t* texture)
{
    return IsFormatSRGB(texture->m_Format);
}

void GetTextureInfo(const Graphics::HTexture_t* texture, STextureDesc* desc)
{
    VD_ASSERT(texture != 0);
    if (!texture)
        return;
    desc->m_Size = texture->m_SizeInfo & 0x7FFFFFFFu;
    desc->m_SizeFlag = texture->m_SizeInfo & 0x80000000u;
    desc->m_Format = GetLinearFormat(texture->m_Format);
    desc->m_Type = texture->m_Type;
    desc->m_Width = texture->m_Width;
    desc->m_Height = texture->m_Height;
    desc->m_Depth = texture->m_Depth;
    desc->m_MipLevels = texture->m_MipLevels;
    desc->m_UsageAndSrgb = u8((texture->m_Usage & 0x7F) | (IsFormatSRGB(texture->m_Format) ? 0x80 : 0));
    desc->m_MemoryTag = texture->m_MemoryTag;
}

u32 GetTextureType(const Graphics::HTexture_t* texture)
{
    VD_ASSERT_TEXT(texture, "texture");
    return texture ? texture->m_Type : 0;
}

void GetSurfaceInfo(const Graphics::HTexture_t* surface, SSurfaceDesc* desc)
{
    VD_ASSERT(surface != 0);
    if (!surface)
        return;
    desc->m_Width = surface->m_Width;
    desc->m_Height = surface->m_Height;
    desc->m_Size = surface->m_SizeInfo & 0x7FFFFFFFu;
    desc->m_SizeFlag = surface->m_SizeInfo & 0x80000000u;
    desc->m_Format = surface->m_Format;
    desc->m_Depth = surface->m_Depth;
    desc->m_MemoryTag = surface->m_MemoryTag;
}

// ---- Screenshots -------------------------------------------------------------------------------------------------------

namespace
{
void Put16(std::vector<u8>& out, u32 value)
{
    out.push_back(u8(value & 0xFF));
    out.push_back(u8((value >> 8) & 0xFF));
}

void Put32(std::vector<u8>& out, u32 value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

/// The file's header; false for a DDS header that could not be made.
bool ScreenshotHeader(const char* path, u32 width, u32 height, std::vector<u8>* out)
{
    if (StringEndsWith(path, ".bmp"))
    {
        out->push_back('B');
        out->push_back('M');
        Put32(*out, 0);
        Put32(*out, 0);
        Put32(*out, 54);
        Put32(*out, 40);
        Put32(*out, width);
        Put32(*out, height);
        Put16(*out, 1);
        Put16(*out, 32);
        Put32(*out, 0);
        Put32(*out, 0);
        Put32(*out, 2835);
        Put32(*out, 2835);
        Put32(*out, 0);
        Put32(*out, 0);
        return true;
    }
    if (StringEndsWith(path, ".tga"))
    {
        const u8 start[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        out->insert(out->end(), start, start + 12);
        Put16(*out, width);
        Put16(*out, height);
        out->push_back(32);
        out->push_back(8);
        return true;
    }
    DDSTexture texture;
    DDSTextureInit(&texture, nullptr);
    if (!DDSTextureCreate2D(&texture, DXGI_FORMAT_R8G8B8A8_UNORM, width, height, 1, 1))
        return false;
    const u8* memory = DDSTextureGetRawMemory(&texture);
    out->insert(out->end(), memory, memory + DDSTextureGetHeaderSize(&texture));
    DDSTextureRelease(&texture);
    return true;
}

/// Writes the bytes to a temporary file beside the path, syncs it and renames it over the path.
bool WriteFileAtomically(const char* path, const std::vector<u8>& bytes)
{
    char temporary[1024];
    if (std::snprintf(temporary, sizeof(temporary), "%s.tmp", path) >= int(sizeof(temporary)))
        return false;
    SFile* file = nullptr;
    if (FileOpen(temporary, E_FILE_MODE_WRITE, &file) != E_FILE_OK)
        return false;
    bool ok = FileWriteAll(file, bytes.data(), bytes.size()) == E_FILE_OK;
    VD_ASSERT_TEXT(ok, "FileWriteAll(file, buffer, 4 * desc.m_Width) == E_FILE_OK");
    ok = FileFlush(file) == E_FILE_OK && ok;
    const bool closed = FileClose(file) == E_FILE_OK;
    VD_ASSERT_TEXT(closed, "FileClose(file) == E_FILE_OK");
    ok = ok && closed && FileMove(temporary, path, E_FILE_MOVE_REPLACE_EXISTING) == E_FILE_OK;
    if (!ok)
        FileDelete(temporary);
    return ok;
}
} // namespace

bool SaveTextureToFile(SGraphicsDevice* device, Graphics::HContext_t* context, Graphics::HTexture_t* texture,
                       const char* path)
{
    if (!texture || !path)
        return false;
    STextureDesc desc;
    GetTextureInfo(texture, &desc);
    if (desc.m_Type != TEXTURE_TYPE_2D || desc.m_Depth != 1 || desc.m_MipLevels != 1 ||
        desc.m_Format != DXGI_FORMAT_R8G8B8A8_UNORM ||
        !(StringEndsWith(path, ".bmp") || StringEndsWith(path, ".dds") || StringEndsWith(path, ".tga")))
        return false;
    STexture2DParams params;
    params.m_Width = desc.m_Width;
    params.m_Height = desc.m_Height;
    params.m_Format = texture->m_Format;
    params.m_PoolType = POOLTYPE_SYSMEM;
    params.m_Name = "readback";
    Graphics::HTexture_t* readback = CreateTexture(device, params);
    if (!readback)
        return false;
    CopyTextureSubresource(context, readback, 0, texture, 0);
    u32 pitch = 0;
    const u8* pixels = static_cast<const u8*>(LockTexture2D(context, readback, 0, 0, 1, &pitch));
    if (!pixels)
    {
        DestroyTexture(device, readback);
        return false;
    }
    std::vector<u8> bytes;
    bool written = ScreenshotHeader(path, desc.m_Width, desc.m_Height, &bytes);
    if (written)
    {
        const bool dds = StringEndsWith(path, ".dds");
        const u32 row_bytes = 4u * desc.m_Width;
        for (u32 r = 0; r < desc.m_Height; ++r)
        {
            const u8* row = pixels + u64(dds ? r : desc.m_Height - 1 - r) * pitch;
            for (u32 x = 0; x < desc.m_Width; ++x)
            {
                const u8* p = row + 4 * x;
                const u8 pixel[4] = {dds ? p[0] : p[2], p[1], dds ? p[2] : p[0], p[3]};
                bytes.insert(bytes.end(), pixel, pixel + 4);
            }
            (void)row_bytes;
        }
        written = WriteFileAtomically(path, bytes);
    }
    UnlockTexture2D(context, readback, 0, 0);
    DestroyTexture(device, readback);
    return written;
}
