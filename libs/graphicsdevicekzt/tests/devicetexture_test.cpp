// Tests of texture creation (2D arrays, cubes, render surfaces, packed layouts, multisampling), surfaces,
// uploads, the pixel-format rules and texture memory sizes, and texture destruction with its report.
#include <cstring>
#include <vector>

#include "libs/graphicsdevicekzt/tests/graphicsdevicetestfixture.h"

using namespace NDx11;

namespace
{
class TextureTest : public GraphicsDeviceTest
{
protected:
    void SetUp() override
    {
        GraphicsDeviceTest::SetUp();
        Create();
    }
    STexture2DParams Params(u32 width, u32 height, u32 slices, u32 mips, u32 format, const char* name)
    {
        STexture2DParams params;
        params.m_Width = width;
        params.m_Height = height;
        params.m_NumSlices = slices;
        params.m_MipLevels = mips;
        params.m_Format = format;
        params.m_Name = name;
        return params;
    }
};

// ---- Creation -------------------------------------------------------------------------------------------------

TEST_F(TextureTest, ArrayDataIsMipMajorUnlessSliceMajor)
{
    // 3 slices x 4 mips of 8 x 8 R8: each subresource filled with one byte naming its place in the data.
    const u32 sizes[4] = {64, 16, 4, 1};
    std::vector<u8> data;
    for (u32 i = 0; i < 12; ++i)
        data.insert(data.end(), sizes[0], 0);
    for (bool slice_major : {false, true})
    {
        SCOPED_TRACE(slice_major ? "slice-major" : "mip-major");
        data.clear();
        u32 order = 0;
        for (u32 outer = 0; outer < (slice_major ? 3u : 4u); ++outer)
            for (u32 inner = 0; inner < (slice_major ? 4u : 3u); ++inner)
            {
                const u32 mip = slice_major ? inner : outer;
                data.insert(data.end(), sizes[mip], u8(order++));
            }
        STexture2DParams params = Params(8, 8, 3, 4, DXGI_FORMAT_R8_UNORM, "array");
        params.m_Data = data.data();
        params.m_DataSliceMajor = slice_major;
        Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
        ASSERT_NE(texture, nullptr);
        for (u32 slice = 0; slice < 3; ++slice)
            for (u32 mip = 0; mip < 4; ++mip)
            {
                const u8* bytes = NullResourceBytes(texture->m_Texture, GetSubresourceIndex(mip, slice, 4));
                ASSERT_NE(bytes, nullptr);
                const u32 expected = slice_major ? slice * 4 + mip : mip * 3 + slice;
                EXPECT_EQ(bytes[0], expected) << "slice " << slice << " mip " << mip;
            }
        DestroyTexture(m_Device, texture);
    }
}

TEST_F(TextureTest, LimitsAreCheckedAndRefused)
{
    CAssertRecorder recorder;
    STexture2DParams params = Params(16384, 4, 2048, 1, DXGI_FORMAT_R8_UNORM, "edge");
    params.m_UsageType = USAGETYPE_DEFAULT;
    EXPECT_EQ(recorder.Count(), 0u);
    params = Params(16385, 4, 1, 1, DXGI_FORMAT_R8_UNORM, "wide");
    EXPECT_EQ(CreateTexture(m_Device, params), nullptr);
    EXPECT_ASSERTED(recorder, "params.m_Width > 0 && params.m_Width <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION");
    params = Params(4, 4, 0, 1, DXGI_FORMAT_R8_UNORM, "no slices");
    EXPECT_EQ(CreateTexture(m_Device, params), nullptr);
    SCubeTextureParams cube;
    cube.m_Edgelength = 4;
    cube.m_NumSlices = 342;
    cube.m_Name = "cubes";
    EXPECT_EQ(CreateCubeTexture(m_Device, cube), nullptr);
    EXPECT_ASSERTED(recorder,
                    "params.m_NumSlices > 0 && params.m_NumSlices <= GD_D3D11_REQ_TEXTURECUBE_ARRAY_AXIS_DIMENSION");
    EXPECT_TRUE(m_Errors.empty());
}

TEST_F(TextureTest, PackedLayoutsBecomeRgba8)
{
    struct SCase
    {
        u32 m_Format;
        u8 m_In[4];
        u8 m_Out[4];
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1002, {0x00, 0xF8}, {255, 0, 0, 255}, "565 red"},
        {1002, {0xE0, 0x07}, {0, 255, 0, 255}, "565 green"},
        {1001, {0x34, 0x12}, {2 * 17, 3 * 17, 4 * 17, 1 * 17}, "4444"},
        {1000, {1, 2, 3, 4}, {3, 2, 1, 4}, "red and blue exchanged"},
        {1003, {9, 7}, {9, 0, 0, 7}, "luminance and alpha"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        STexture2DParams params = Params(1, 1, 1, 1, c.m_Format, "packed");
        params.m_Data = c.m_In;
        Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->m_Format, u32(DXGI_FORMAT_R8G8B8A8_UNORM));
        const u8* bytes = NullResourceBytes(texture->m_Texture, 0);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::memcmp(bytes, c.m_Out, 4), 0);
        DestroyTexture(m_Device, texture);
    }
}

TEST_F(TextureTest, KindsUsagesAndViews)
{
    STexture2DParams staging = Params(16, 16, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, "staging");
    staging.m_PoolType = POOLTYPE_SYSMEM;
    Graphics::HTexture_t* texture = CreateTexture(m_Device, staging);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_SRV, nullptr) << "a staging texture has no shader view";
    STexture2DDesc desc;
    static_cast<ITexture2D*>(texture->m_Texture)->GetDesc(&desc);
    EXPECT_EQ(desc.m_Usage, D3D11_USAGE_STAGING);
    DestroyTexture(m_Device, texture);

    STexture2DParams depth = Params(64, 32, 1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT, "depth");
    depth.m_UsageType = USAGETYPE_RENDERTARGET;
    texture = CreateTexture(m_Device, depth);
    ASSERT_NE(texture->m_DSV, nullptr);
    static_cast<ITexture2D*>(texture->m_Texture)->GetDesc(&desc);
    EXPECT_EQ(desc.m_Format, u32(DXGI_FORMAT_R24G8_TYPELESS));
    SShaderResourceViewDesc view;
    texture->m_SRV->GetDesc(&view);
    EXPECT_EQ(view.m_Format, u32(DXGI_FORMAT_R24_UNORM_X8_TYPELESS));
    DestroyTexture(m_Device, texture);

    SCubeTextureParams cube;
    cube.m_Edgelength = 32;
    cube.m_NumSlices = 2;
    cube.m_MipLevels = 3;
    cube.m_SRGB = 1;
    cube.m_UsageType = USAGETYPE_RENDERTARGET;
    cube.m_Name = "cube";
    texture = CreateCubeTexture(m_Device, cube);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_Depth, 12);
    EXPECT_EQ(texture->m_Format, u32(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
    ASSERT_NE(texture->m_SRV, nullptr);
    texture->m_SRV->GetDesc(&view);
    EXPECT_EQ(view.m_ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY);
    EXPECT_TRUE(m_Errors.empty());
    DestroyCubeTexture(m_Device, texture);
}

TEST_F(TextureTest, MultisampleTypesOnNvidia)
{
    DestroyDevice(m_Device);
    m_Device = nullptr;
    NullGpuConfig().m_Adapters[0].m_Desc.m_VendorId = 0x10DE;
    NullGpuConfig().m_Multisample.push_back({0, 8, 17});
    Create();
    Graphics::HTexture_t* target =
        CreateRenderSurface(m_Device, 64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, false, MULTISAMPLE_16XQCSAA, "msaa",
                            SGraphicsMemoryTag());
    ASSERT_NE(target, nullptr);
    STexture2DDesc desc;
    static_cast<ITexture2D*>(target->m_Texture)->GetDesc(&desc);
    EXPECT_EQ(desc.m_SampleCount, 8u);
    EXPECT_EQ(desc.m_SampleQuality, 16u);
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_SURFACE], 2) << "the back buffer and this one";
    DestroySurface(m_Device, target);
}

// ---- Surfaces and uploads ------------------------------------------------------------------------------------------

TEST_F(TextureTest, SurfacesOfMipsFacesAndWholeTextures)
{
    STexture2DParams params = Params(256, 64, 1, 4, DXGI_FORMAT_R8G8B8A8_UNORM, "target");
    params.m_UsageType = USAGETYPE_RENDERTARGET;
    Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
    Graphics::HTexture_t* whole = CreateSurface(m_Device, texture, 0, 0, 0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->m_RTV, texture->m_RTV) << "the whole texture shares the render-target view";
    EXPECT_EQ(whole->m_SizeInfo, texture->m_SizeInfo | 0x80000000u);
    Graphics::HTexture_t* mip2 = CreateSurface(m_Device, texture, 2, 0, 0, 0);
    EXPECT_EQ(mip2->m_Width, 64);
    EXPECT_EQ(mip2->m_Height, 16);
    SRenderTargetViewDesc view;
    mip2->m_RTV->GetDesc(&view);
    EXPECT_EQ(view.m_MipSlice, 2u);

    SCubeTextureParams cube;
    cube.m_Edgelength = 16;
    cube.m_UsageType = USAGETYPE_RENDERTARGET;
    cube.m_Name = "cube";
    Graphics::HTexture_t* cube_texture = CreateCubeTexture(m_Device, cube);
    Graphics::HTexture_t* face3 = CreateSurface(m_Device, cube_texture, 0, 3, 0, 0);
    face3->m_RTV->GetDesc(&view);
    EXPECT_EQ(view.m_FirstSlice, 3u);
    EXPECT_EQ(view.m_SliceCount, 1u);
    EXPECT_EQ(face3->m_Depth, 1);
    for (Graphics::HTexture_t* surface : {whole, mip2, face3})
        DestroySurface(m_Device, surface);
    DestroyTexture(m_Device, cube_texture);
    DestroyTexture(m_Device, texture);
    EXPECT_TRUE(m_Errors.empty());
}

TEST_F(TextureTest, UploadPitches)
{
    struct SCase
    {
        u32 m_Format;
        u32 m_Width;
        u32 m_Height;
        u32 m_Mip;
        u32 m_Row;
        u32 m_Depth;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {DXGI_FORMAT_BC3_UNORM, 100, 60, 3, 48, 96, "a 12 x 7 BC3 mip is 3 x 2 blocks"},
        {DXGI_FORMAT_BC1_UNORM, 10, 6, 0, 24, 48, "BC1 10 x 6"},
        {DXGI_FORMAT_R8G8B8A8_UNORM, 10, 6, 1, 20, 60, "plain 5 x 3"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Graphics::HTexture_t* texture = CreateTexture(m_Device, Params(c.m_Width, c.m_Height, 1, 4, c.m_Format, "up"));
        std::vector<u8> data(c.m_Depth, 0x5A);
        NullContextClearCalls(Native());
        EXPECT_TRUE(UpdateTexture(m_Context, texture, c.m_Mip, data.data()));
        const SNullGpuCall& call = NullContextCalls(Native()).back();
        EXPECT_EQ(call.m_Call, E_NULLGPU_UpdateSubresource);
        EXPECT_EQ(call.m_Slot, c.m_Mip);
        EXPECT_EQ(call.m_Count, c.m_Row);
        EXPECT_EQ(call.m_Value, c.m_Depth);
        u64 size = 0;
        const u8* bytes = NullResourceBytes(texture->m_Texture, c.m_Mip, &size);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes[size - 1], 0x5A);
        DestroyTexture(m_Device, texture);
    }
    Graphics::HTexture_t* array = CreateTexture(m_Device, Params(4, 4, 2, 2, DXGI_FORMAT_R8_UNORM, "slices"));
    const u8 data[16] = {};
    CAssertRecorder recorder;
    EXPECT_FALSE(UpdateTextureSlice(m_Context, array, 0, 2, data));
    EXPECT_ASSERTED(recorder, "texarray_index < texture->m_Depth");
    EXPECT_TRUE(UpdateTextureSlice(m_Context, array, 1, 1, data));
    EXPECT_EQ(NullContextCalls(Native()).back().m_Slot, 3u);
    DestroyTexture(m_Device, array);
}

// ---- Format rules and sizes ------------------------------------------------------------------------------------------

TEST(PixelFormats, Rules)
{
    EXPECT_EQ(GetSrgbFormat(28), 29u);
    EXPECT_EQ(GetSrgbFormat(27), 29u);
    EXPECT_EQ(GetLinearFormat(29), 28u);
    EXPECT_EQ(GetSrgbFormat(41), 41u);
    EXPECT_EQ(GetTypelessFormat(26), 0u);
    EXPECT_EQ(GetTypelessFormat(45), 44u);
    EXPECT_EQ(GetTypelessFormat(46), 47u);
    EXPECT_EQ(GetDepthShaderFormat(40), 41u);
    EXPECT_EQ(GetDepthShaderFormat(28), 0u);
    EXPECT_EQ(GetFormatElementSize(71), 8u);
    EXPECT_EQ(GetFormatElementSize(99), 16u);
    EXPECT_EQ(GetFormatElementSize(67), 4u);
    EXPECT_TRUE(IsTypelessFormat(22));
    EXPECT_FALSE(IsTypelessFormat(21));
    EXPECT_TRUE(IsPow2u(64));
    EXPECT_FALSE(IsPow2u(0));
    EXPECT_EQ(Log2u(0), 0u);
    EXPECT_EQ(Log2u(1920), 10u);
}

TEST(PixelFormats, TextureMemorySize)
{
    struct SCase
    {
        u32 m_Format;
        u32 m_Width;
        u32 m_Height;
        u32 m_Depth;
        u32 m_Mips;
        u32 m_Type;
        u32 m_Size;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {71, 4, 4, 1, 1, TEXTURE_TYPE_2D, 8, "one BC1 block"},
        {71, 4, 4, 1, 3, TEXTURE_TYPE_2D, 24, "each level counts at least one block"},
        {28, 256, 256, 1, 9, TEXTURE_TYPE_2D, 349524, "a full RGBA chain"},
        {28, 16, 16, 4, 2, TEXTURE_TYPE_VOLUME, 16 * 16 * 4 * 4 + 8 * 8 * 2 * 4, "volumes halve their depth"},
        {2, 16384, 16384, 2048, 1, TEXTURE_TYPE_2D, 0x7FFFFFFFu, "saturates instead of wrapping"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Graphics::HTexture_t texture{};
        texture.m_Format = c.m_Format;
        texture.m_Width = u16(c.m_Width);
        texture.m_Height = u16(c.m_Height);
        texture.m_Depth = u16(c.m_Depth);
        texture.m_MipLevels = u8(c.m_Mips);
        texture.m_Type = c.m_Type;
        EXPECT_EQ(TextureMemorySize(&texture), c.m_Size);
    }
}

// ---- Destruction and the report --------------------------------------------------------------------------------------

TEST_F(TextureTest, NamesLeaveTheMapWithTheirTextures)
{
    const size_t before = m_Device->m_TexMap.size();
    Graphics::HTexture_t* unnamed = CreateTexture(m_Device, Params(4, 4, 1, 1, 28, ""));
    EXPECT_EQ(m_Device->m_TexMap.size(), before) << "an empty name has no entry";
    Graphics::HTexture_t* first = CreateTexture(m_Device, Params(4, 4, 1, 1, 28, "twin"));
    Graphics::HTexture_t* second = CreateTexture(m_Device, Params(4, 4, 1, 1, 28, "twin"));
    EXPECT_EQ(m_Device->m_TexMap.size(), before + 2);
    DestroyTexture(m_Device, first);
    EXPECT_EQ(m_Device->m_TexMap.size(), before + 1);
    DestroyAnyTexture(m_Device, second);
    DestroyTexture(m_Device, unnamed);
    EXPECT_EQ(m_Device->m_TexMap.size(), before);
}

TEST_F(TextureTest, LeakedNamedTextureIsReported)
{
    Graphics::HTexture_t* leaked = CreateTexture(m_Device, Params(4, 4, 1, 1, 28, "forgotten_texture"));
    IResource* resource = leaked->m_Texture;
    IShaderResourceView* view = leaked->m_SRV;
    u32* words = leaked->m_LockTypeMipChainPtr;
    CLogLines lines;
    DestroyDevice(m_Device);
    m_Device = nullptr;
#if VD_LOG_ENABLED
    bool group = false;
    for (const std::string& line : lines.Lines())
        if (line.find("Unreleased resources:") != std::string::npos)
        {
            group = true;
            EXPECT_NE(line.find("TEX:  1\n"), std::string::npos);
            EXPECT_NE(line.find("Total: 1\n"), std::string::npos) << line;
        }
    EXPECT_TRUE(group);
    EXPECT_LOGGED(lines, "GRAPHICSDEVICEKZT: forgotten_texture", 1);
#endif
    // Give back what the leak kept, so that the fixture's own checks hold.
    view->Release();
    resource->Release();
    std::free(words);
    std::free(leaked);
    m_Allocator.m_Blocks -= 2;
}
} // namespace

namespace
{
// ---- Aliases, views and resizes --------------------------------------------------------------------------------------

TEST_F(TextureTest, ArrayViewWithAMipClampCoversEverySlice)
{
    STexture2DParams params = Params(32, 32, 4, 3, DXGI_FORMAT_R8G8B8A8_UNORM, "clamped");
    params.m_MipLevelClamp = 1;
    Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
    SShaderResourceViewDesc view;
    texture->m_SRV->GetDesc(&view);
    EXPECT_EQ(view.m_First, 1u);
    EXPECT_EQ(view.m_FirstSlice, 0u) << "slices start at 0, not at the slice numbered like the first mip";
    EXPECT_EQ(view.m_SliceCount, 4u);
    DestroyTexture(m_Device, texture);
}

TEST_F(TextureTest, TextureAliasMipLimit)
{
    STexture2DParams params = Params(1920, 1080, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, "gbuffer");
    params.m_UsageType = USAGETYPE_RENDERTARGET;
    params.m_Typeless = 1; // so that linear and sRGB views can share the resource
    Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
    Graphics::HTexture_t* one = CreateTextureAlias(m_Device, texture, 1920, 1080, DXGI_FORMAT_R8G8B8A8_UNORM, true,
                                                   MULTISAMPLE_NONE, USAGETYPE_RENDERTARGET, false, 1, "one", false);
    Graphics::HTexture_t* full = CreateTextureAlias(m_Device, texture, 1920, 1080, DXGI_FORMAT_R8G8B8A8_UNORM, false,
                                                    MULTISAMPLE_NONE, USAGETYPE_DEFAULT, false, 0, "full", false);
    EXPECT_EQ(one->m_MipLevels, 1);
    EXPECT_EQ(full->m_MipLevels, 11);
    EXPECT_EQ(one->m_Format, u32(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
    ASSERT_NE(one->m_RTV, nullptr);
    EXPECT_EQ(full->m_RTV, nullptr);
    EXPECT_EQ(one->m_Texture, texture->m_Texture);
    EXPECT_EQ(m_Device->m_LiveCounts[RESOURCETYPE_TEXTURE], 3);

    STextureFormatAliasParams format_params;
    format_params.m_Source = texture;
    format_params.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    format_params.m_Flags = 1;
    format_params.m_Name = "srgb view";
    Graphics::HTexture_t* format_alias = CreateTextureFormatAlias(m_Device, format_params);
    EXPECT_EQ(format_alias->m_Format, u32(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
    ASSERT_NE(format_alias->m_SRV, nullptr);
    EXPECT_NE(format_alias->m_SizeInfo & 0x80000000u, 0u);
    DestroyTexture(m_Device, texture);
    EXPECT_EQ(m_Errors.size(), 0u);
    DestroySurface(m_Device, format_alias);
    DestroyTexture(m_Device, one);
    DestroyTexture(m_Device, full);
}

TEST_F(TextureTest, ResizeKeepsTheHandleAndItsSurfaces)
{
    STexture2DParams params = Params(256, 128, 1, 1, DXGI_FORMAT_R16G16B16A16_FLOAT, "screen");
    params.m_UsageType = USAGETYPE_RENDERTARGET;
    Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
    Graphics::HTexture_t* surface = CreateSurface(m_Device, texture, 0, 0, 0, 0);
    ASSERT_TRUE(ResizeTexture(m_Device, texture, 640, 360, 1, 1));
    EXPECT_EQ(texture->m_Width, 640);
    EXPECT_EQ(texture->m_Height, 360);
    ASSERT_NE(texture->m_RTV, nullptr);
    SRenderTargetViewDesc view;
    texture->m_RTV->GetDesc(&view);
    EXPECT_EQ(view.m_Format, u32(DXGI_FORMAT_R16G16B16A16_FLOAT));
    EXPECT_TRUE(ResizeSurface(m_Device, surface, texture, 0));
    EXPECT_EQ(surface->m_Width, 640);
    EXPECT_EQ(surface->m_Texture, texture->m_Texture);
    EXPECT_NE(surface->m_RTV, nullptr);
    EXPECT_STREQ(surface->m_Name, "screen");
    CAssertRecorder recorder;
    SCubeTextureParams cube;
    cube.m_Edgelength = 8;
    cube.m_Name = "cube";
    Graphics::HTexture_t* cube_texture = CreateCubeTexture(m_Device, cube);
    EXPECT_FALSE(ResizeTexture(m_Device, cube_texture, 16, 16, 1, 1)) << "cubes are not resized";
    DestroyTexture(m_Device, cube_texture);
    DestroySurface(m_Device, surface);
    DestroyTexture(m_Device, texture);
    EXPECT_TRUE(m_Errors.empty());
}

TEST_F(TextureTest, NoOverwriteLocksUpdateTheirRange)
{
    STextureBufferParams params;
    params.m_Format = DXGI_FORMAT_R32_UINT;
    params.m_ElementCount = 16;
    params.m_Name = "stream";
    Graphics::HTextureBuffer_t* buffer = CreateTextureBuffer(m_Device, params);
    u32* data = static_cast<u32*>(LockTextureBufferNoOverwrite(m_Context, buffer, LOCKTYPE_WRITE_ONLY_NO_OVERWRITE, 4, 2));
    ASSERT_NE(data, nullptr);
    data[0] = 0xAAAA;
    data[1] = 0xBBBB;
    UnlockTextureBufferNoOverwrite(m_Context, buffer, 4, 2);
    const u32* gpu = reinterpret_cast<const u32*>(NullResourceBytes(buffer->m_Buffer, 0));
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu[3], 0u);
    EXPECT_EQ(gpu[4], 0xAAAAu);
    EXPECT_EQ(gpu[5], 0xBBBBu);
    EXPECT_EQ(gpu[6], 0u);
    CAssertRecorder recorder;
    EXPECT_EQ(LockTextureBufferNoOverwrite(m_Context, buffer, LOCKTYPE_WRITE_ONLY_NO_OVERWRITE, 15, 2), nullptr);
    EXPECT_EQ(LockTextureBufferNoOverwrite(m_Context, buffer, 2, 0, 1), nullptr);
    EXPECT_EQ(buffer->m_LockCount, 0);
    DestroyTextureBuffer(m_Device, buffer);
}
} // namespace

namespace
{
// ---- 1D and volume textures ------------------------------------------------------------------------------------------

TEST_F(TextureTest, OneDimensionalArrays)
{
    std::vector<u8> data(2 * (8 + 4) * 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = u8(i);
    STexture1DParams params;
    params.m_Width = 8;
    params.m_NumSlices = 2;
    params.m_MipLevels = 2;
    params.m_Data = data.data();
    params.m_DataSliceMajor = 1;
    params.m_Name = "ramp";
    Graphics::HTexture_t* texture = CreateTexture1D(m_Device, params);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->m_SRV, nullptr);
    SShaderResourceViewDesc view;
    texture->m_SRV->GetDesc(&view);
    EXPECT_EQ(view.m_ViewDimension, D3D11_SRV_DIMENSION_TEXTURE1DARRAY);
    EXPECT_EQ(NullResourceBytes(texture->m_Texture, 2)[0], 48) << "slice 1 mip 0 follows slice 0's chain";
    const u8 row[32] = {9};
    EXPECT_TRUE(UpdateTexture1D(m_Context, texture, 0, 1, row));
    EXPECT_EQ(NullContextCalls(Native()).back().m_Value, 32u) << "the depth pitch equals the row pitch";
    u8* locked = static_cast<u8*>(LockTexture1D(m_Context, texture, 1, 0, 2));
    ASSERT_NE(locked, nullptr);
    locked[0] = 77;
    UnlockTexture1D(m_Context, texture, 1, 0);
    EXPECT_EQ(NullResourceBytes(texture->m_Texture, 1)[0], 77);
    EXPECT_TRUE(m_Errors.empty());
    DestroyAnyTexture(m_Device, texture);
}

TEST_F(TextureTest, VolumeTextures)
{
    std::vector<u8> data((4 * 4 * 4 + 2 * 2 * 2) * 4, 3);
    SVolumeTextureParams params;
    params.m_Width = 4;
    params.m_Height = 4;
    params.m_Depth = 4;
    params.m_MipLevels = 2;
    params.m_Data = data.data();
    params.m_Name = "fog";
    Graphics::HTexture_t* texture = CreateVolumeTexture(m_Device, params);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_SizeInfo, u32(data.size()));
    CopyTextureToSysMemCopy(m_Context, texture);
    u32 row = 0, slice = 0;
    const u8* read = static_cast<const u8*>(LockTextureVolume(m_Context, texture, 1, 1, &row, &slice));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(row, 8u);
    EXPECT_EQ(slice, 16u);
    EXPECT_EQ(read[31], 3);
    UnlockTextureVolume(m_Context, texture, 1);
    CAssertRecorder recorder;
    params.m_Depth = 2049;
    EXPECT_EQ(CreateVolumeTexture(m_Device, params), nullptr);
    EXPECT_ASSERTED(recorder, "params.m_Depth > 0 && params.m_Depth <= D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION");
    ASSERT_TRUE(ResizeTexture(m_Device, texture, 8, 8, 2, 1));
    EXPECT_EQ(texture->m_Depth, 2);
    EXPECT_EQ(texture->m_SizeInfo, 8u * 8u * 2u * 4u);
    ASSERT_NE(texture->m_SRV, nullptr);
    DestroyAnyTexture(m_Device, texture);
}
} // namespace
