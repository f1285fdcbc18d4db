// Tests of render setups on a context, clears, resolves (copies, native resolves and the drawn depth
// resolve), surface aliases, texture descriptions and screenshots.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/graphicsdevicekzt/tests/graphicsdevicetestfixture.h"
#include "libs/texture/ddstexture.h"

using namespace NDx11;

namespace
{
class RenderTargetTest : public GraphicsDeviceTest
{
protected:
    void SetUp() override
    {
        GraphicsDeviceTest::SetUp();
        Create();
        char pattern[] = "/tmp/vordale_rt_XXXXXX";
        m_Folder = mkdtemp(pattern);
    }
    void TearDown() override
    {
        std::string command = "rm -rf " + m_Folder;
        (void)!system(command.c_str());
        GraphicsDeviceTest::TearDown();
    }
    Graphics::HTexture_t* Target(u32 width, u32 height, u32 format, u32 samples = MULTISAMPLE_NONE, u32 mips = 1)
    {
        STexture2DParams params;
        params.m_Width = width;
        params.m_Height = height;
        params.m_MipLevels = mips;
        params.m_Format = format;
        params.m_MultisampleType = samples;
        params.m_UsageType = USAGETYPE_RENDERTARGET;
        params.m_Name = "target";
        return CreateTexture(m_Device, params);
    }
    u32 Calls(ENullGpuCall call) const { return NullContextCountCalls(Native(), call); }
    static std::vector<u8> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_Folder;
};

// ---- Render setups and clears ------------------------------------------------------------------------------------

TEST_F(RenderTargetTest, CurrentSetupOnlyTakesItsWriteMasksAgain)
{
    Graphics::HTexture_t* colour = Target(32, 16, DXGI_FORMAT_R8G8B8A8_UNORM);
    SRenderSetupParams params;
    params.m_ColorTargets[0] = colour;
    params.m_ColorWriteMasks = 0x7;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    SetRenderSetup(m_Context, setup);
    EXPECT_EQ(Calls(E_NULLGPU_OMSetRenderTargets), 1u);
    EXPECT_EQ(NullContextBindings(Native()).m_RenderTargets[0], colour->m_RTV);
    const u64 key = m_Context->m_CurrentBlendKey;
    SetColorWriteMask(m_Context, 0xF);
    NullContextClearCalls(Native());
    SetRenderSetup(m_Context, setup);
    EXPECT_EQ(NullContextCalls(Native()).size(), 0u) << "nothing reaches the GPU";
    EXPECT_EQ(m_Context->m_CurrentBlendKey, key) << "the write masks were applied again";
    SetRenderSetup(m_Context, nullptr);
    EXPECT_EQ(NullContextBindings(Native()).m_RenderTargets[0], nullptr);
    NullContextClearCalls(Native());
    SetRenderSetup(m_Context, nullptr);
    EXPECT_EQ(NullContextCalls(Native()).size(), 0u) << "no setup current: nothing to unbind";
    DestroyRenderSetup(m_Device, setup);
    DestroyTexture(m_Device, colour);
}

TEST_F(RenderTargetTest, SetupWithUnorderedViews)
{
    Graphics::HTexture_t* colour = Target(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    STextureBufferParams buffer_params;
    buffer_params.m_Format = DXGI_FORMAT_R32_UINT;
    buffer_params.m_ElementCount = 4;
    buffer_params.m_UnorderedAccess = 1;
    Graphics::HTextureBuffer_t* buffer = CreateTextureBuffer(m_Device, buffer_params);
    SRenderSetupParams params;
    params.m_ColorTargets[0] = colour;
    params.m_UAVBuffers[0] = buffer;
    params.m_Flags = RENDERSETUP_UAV_AFTER_TARGETS << 3;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    SetRenderSetup(m_Context, setup);
    ASSERT_EQ(Calls(E_NULLGPU_OMSetRenderTargetsAndUnorderedAccessViews), 1u);
    EXPECT_TRUE(NullDeviceMessages(m_Device->m_Device).empty());
    SetRenderSetup(m_Context, nullptr);
    DestroyRenderSetup(m_Device, setup);
    DestroyTextureBuffer(m_Device, buffer);
    DestroyTexture(m_Device, colour);
}

TEST_F(RenderTargetTest, ClearsNeedEveryColourBit)
{
    Graphics::HTexture_t* colour = Target(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM);
    Graphics::HTexture_t* depth = Target(4, 4, DXGI_FORMAT_D32_FLOAT);
    SRenderSetupParams params;
    params.m_ColorTargets[0] = colour;
    params.m_DepthTarget = depth;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    SetRenderSetup(m_Context, setup);
    const f32 red[4] = {1, 0, 0, 1};
    {
        CAssertRecorder recorder;
        Clear(m_Context, (1u << 2) | (1u << 3), red, 1.0f, 0);
        EXPECT_ASSERTED(recorder, "color_flags == GD_CLEAR_RENDERBUFFER_ALL");
        EXPECT_EQ(Calls(E_NULLGPU_ClearRenderTargetView), 0u);
    }
    Clear(m_Context, GD_CLEAR_RENDERBUFFER_ALL | GD_CLEAR_DEPTH, red, 0.25f, 0);
    EXPECT_EQ(Calls(E_NULLGPU_ClearRenderTargetView), 1u);
    EXPECT_EQ(Calls(E_NULLGPU_ClearDepthStencilView), 1u);
    EXPECT_EQ(NullResourceBytes(colour->m_Texture, 0)[0], 255);
    f32 stored = 0;
    std::memcpy(&stored, NullResourceBytes(depth->m_Texture, 0), 4);
    EXPECT_EQ(stored, 0.25f);
    SetRenderSetup(m_Context, nullptr);
    DestroyRenderSetup(m_Device, setup);
    DestroyTexture(m_Device, depth);
    DestroyTexture(m_Device, colour);
}

// ---- Resolves -------------------------------------------------------------------------------------------------------

TEST_F(RenderTargetTest, SingleSampledResolveInTheSameFamilyIsACopy)
{
    Graphics::HTexture_t* source = Target(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    Graphics::HTexture_t* destination = Target(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    SRenderSetupParams params;
    params.m_ColorTargets[0] = source;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    SetRenderSetup(m_Context, setup);
    const f32 grey[4] = {0.5f, 0.5f, 0.5f, 1};
    ClearRenderTargetTexture(m_Context, source, grey);
    NullContextClearCalls(Native());
    SResolveParams resolve;
    resolve.m_DestTexture = destination;
    resolve.m_Flags = 0 | (1u << 8);
    ResolveSurface(m_Context, resolve);
    EXPECT_EQ(Calls(E_NULLGPU_CopyResource), 1u);
    EXPECT_EQ(Calls(E_NULLGPU_Draw), 0u);
    EXPECT_EQ(Calls(E_NULLGPU_ClearRenderTargetView), 1u) << "bit 8 clears the source afterwards";
    EXPECT_EQ(NullResourceBytes(destination->m_Texture, 0)[0], 128);
    EXPECT_EQ(NullResourceBytes(source->m_Texture, 0)[0], 0);
    SetRenderSetup(m_Context, nullptr);
    DestroyRenderSetup(m_Device, setup);
    DestroyTexture(m_Device, destination);
    DestroyTexture(m_Device, source);
}

TEST_F(RenderTargetTest, MultisampledColourResolveAveragesSamples)
{
    Graphics::HTexture_t* source = Target(2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, MULTISAMPLE_2X);
    Graphics::HTexture_t* destination = Target(2, 1, DXGI_FORMAT_R8G8B8A8_UNORM);
    u8 samples[16] = {};
    for (u32 i = 0; i < 8; ++i)
    {
        samples[i] = 10;      // sample 0
        samples[8 + i] = 21;  // sample 1
    }
    Native()->UpdateSubresource(source->m_Texture, 0, nullptr, samples, 0, 0);
    SRenderSetupParams params;
    params.m_ColorTargets[0] = source;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    SetRenderSetup(m_Context, setup);
    SResolveParams resolve;
    resolve.m_DestTexture = destination;
    ResolveSurface(m_Context, resolve);
    EXPECT_EQ(Calls(E_NULLGPU_ResolveSubresource), 1u);
    EXPECT_EQ(NullResourceBytes(destination->m_Texture, 0)[0], 16) << "(10 + 21) / 2 rounded";
    SetRenderSetup(m_Context, nullptr);
    DestroyRenderSetup(m_Device, setup);
    DestroyTexture(m_Device, destination);
    DestroyTexture(m_Device, source);
}

TEST_F(RenderTargetTest, MultisampledDepthResolveDrawsATriangle)
{
    Graphics::HTexture_t* depth = Target(16, 16, DXGI_FORMAT_D32_FLOAT, MULTISAMPLE_4X);
    Graphics::HTexture_t* colour = Target(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, MULTISAMPLE_4X);
    Graphics::HTexture_t* destination = Target(16, 16, DXGI_FORMAT_R32_FLOAT);
    ASSERT_NE(depth->m_SRV, nullptr);
    SRenderSetupParams params;
    params.m_ColorTargets[0] = colour;
    params.m_DepthTarget = depth;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    SetRenderSetup(m_Context, setup);
    NullContextClearCalls(Native());
    const u32 draws = m_Device->m_FrameCounters[FRAMECOUNTER_DRAW_CALLS];
    SResolveParams resolve;
    resolve.m_DestTexture = destination;
    resolve.m_Flags = RS_DEPTHSTENCIL;
    ResolveSurface(m_Context, resolve);
    EXPECT_EQ(Calls(E_NULLGPU_Draw), 1u);
    EXPECT_EQ(m_Device->m_FrameCounters[FRAMECOUNTER_DRAW_CALLS], draws + 1);
    ASSERT_NE(m_Context->m_FragmentProgram, nullptr);
    EXPECT_EQ(NullObjectDebugName(m_Context->m_FragmentProgram->m_Program), "built_in_resolve_depth4.fb");
    EXPECT_EQ(m_Context->m_VertexProgram, m_Device->m_ResolveVS);
    EXPECT_EQ(GetRenderSetup(m_Context), setup) << "the previous setup is bound again";
    EXPECT_EQ(NullContextBindings(Native()).m_RenderTargets[0], colour->m_RTV);
    EXPECT_EQ(m_Context->m_Topology, 4u) << "the states it set stay set";
    SetRenderSetup(m_Context, nullptr);
    DestroyRenderSetup(m_Device, setup);
    DestroyTexture(m_Device, destination);
    DestroyTexture(m_Device, colour);
    DestroyTexture(m_Device, depth);
}

// ---- Aliases and descriptions ---------------------------------------------------------------------------------------

TEST_F(RenderTargetTest, SurfaceAliasSharesTheObjects)
{
    Graphics::HTexture_t* colour = Target(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    SRenderSetupParams params;
    params.m_ColorTargets[0] = colour;
    Graphics::HRenderSetup_t* setup = CreateRenderSetup(m_Device, params);
    EXPECT_EQ(CreateSurfaceAlias(m_Device, setup, RS_DEPTHSTENCIL), nullptr);
    Graphics::HTexture_t* alias = CreateSurfaceAlias(m_Device, setup, 0);
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(alias->m_Name, "target_alias");
    EXPECT_EQ(alias->m_RTV, colour->m_RTV);
    EXPECT_EQ(alias->m_LockTypeMipChainPtr, nullptr);
    STextureDesc desc;
    GetTextureInfo(alias, &desc);
    EXPECT_EQ(desc.m_Format, u32(DXGI_FORMAT_R8G8B8A8_UNORM)) << "sRGB given by its linear form";
    EXPECT_EQ(desc.m_UsageAndSrgb, 0x80 | USAGETYPE_RENDERTARGET);
    EXPECT_TRUE(IsTextureSRGB(alias));
    DestroyTexture(m_Device, colour);
    DestroyTexture(m_Device, alias);
    DestroyRenderSetup(m_Device, setup);
}

// ---- Screenshots ---------------------------------------------------------------------------------------------------

TEST_F(RenderTargetTest, TgaScreenshotIsBottomUpBgra)
{
    const u8 pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    STexture2DParams params;
    params.m_Width = 2;
    params.m_Height = 2;
    params.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    params.m_Data = pixels;
    params.m_Name = "shot";
    Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
    const std::string path = m_Folder + "/shot.tga";
    ASSERT_TRUE(SaveTextureToFile(m_Device, m_Context, texture, path.c_str()));
    const std::vector<u8> file = ReadFile(path);
    ASSERT_EQ(file.size(), 18u + 16u);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[12], 2);
    EXPECT_EQ(file[16], 32);
    EXPECT_EQ(file[17], 8);
    const u8 expected[16] = {11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8};
    EXPECT_EQ(std::memcmp(file.data() + 18, expected, 16), 0);

    const std::string dds_path = m_Folder + "/shot.dds";
    ASSERT_TRUE(SaveTextureToFile(m_Device, m_Context, texture, dds_path.c_str()));
    const std::vector<u8> dds_file = ReadFile(dds_path);
    DDSTexture dds;
    DDSTextureInit(&dds, nullptr);
    ASSERT_TRUE(DDSTextureLoad(&dds, dds_file.data(), dds_file.size(), DDSGetInPlaceAllocator()));
    EXPECT_EQ(DDSTextureGetFormat(&dds), u32(DXGI_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(std::memcmp(DDSTextureGetDataPointer(&dds), pixels, 16), 0) << "top-down RGBA";
    DDSTextureRelease(&dds);

    const std::string bmp_path = m_Folder + "/shot.bmp";
    ASSERT_TRUE(SaveTextureToFile(m_Device, m_Context, texture, bmp_path.c_str()));
    EXPECT_EQ(ReadFile(bmp_path).size(), 54u + 16u);
    DestroyTexture(m_Device, texture);
}

TEST_F(RenderTargetTest, UnsupportedScreenshotsWriteNothing)
{
    STexture2DParams bc1;
    bc1.m_Width = 4;
    bc1.m_Height = 4;
    bc1.m_Format = DXGI_FORMAT_BC1_UNORM;
    bc1.m_Name = "bc1";
    STexture2DParams mips = bc1;
    mips.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    mips.m_MipLevels = 2;
    mips.m_Name = "mips";
    STexture2DParams plain = mips;
    plain.m_MipLevels = 1;
    struct SCase
    {
        STexture2DParams m_Params;
        const char* m_File;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {bc1, "a.tga", "block-compressed"},
        {mips, "b.tga", "more than one mip"},
        {plain, "c.png", "unknown extension"},
        {plain, "d.TGA", "extensions are case-sensitive"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Graphics::HTexture_t* texture = CreateTexture(m_Device, c.m_Params);
        const std::string path = m_Folder + "/" + c.m_File;
        EXPECT_FALSE(SaveTextureToFile(m_Device, m_Context, texture, path.c_str()));
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        DestroyTexture(m_Device, texture);
    }
    Graphics::HTexture_t* texture = CreateTexture(m_Device, plain);
    const std::string missing = m_Folder + "/no/such/folder/e.tga";
    EXPECT_FALSE(SaveTextureToFile(m_Device, m_Context, texture, missing.c_str()));
    DestroyTexture(m_Device, texture);
}
} // namespace

namespace
{
// ---- Mips --------------------------------------------------------------------------------------------------------------

TEST_F(RenderTargetTest, GeneratedMipsAreBoxFilteredAndCopied)
{
    STexture2DParams params;
    params.m_Width = 2;
    params.m_Height = 2;
    params.m_MipLevels = 2;
    params.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    params.m_UsageType = USAGETYPE_RENDERTARGET;
    params.m_GenerateMips = 1;
    params.m_Name = "mipped";
    Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
    const u8 top[16] = {0, 0, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0, 100, 0, 0, 255};
    UpdateTexture(m_Context, texture, 0, top);
    GenerateMips(m_Context, texture);
    const u8* mip1 = NullResourceBytes(texture->m_Texture, 1);
    ASSERT_NE(mip1, nullptr);
    EXPECT_EQ(mip1[0], 100) << "(0 + 100 + 200 + 100) / 4";
    EXPECT_EQ(mip1[3], 64) << "alpha (255 + 2) / 4";

    Graphics::HTexture_t* copy = CreateTexture(m_Device, params);
    CopyTextureMips(m_Context, copy, 1, texture, 1, 1);
    EXPECT_EQ(NullResourceBytes(copy->m_Texture, 1)[0], 100);
    CAssertRecorder recorder;
    CopyTextureMips(m_Context, copy, 1, texture, 0, 2);
    EXPECT_ASSERTED(recorder, "dst_mip_level + mip_count <= dst->m_MipLevels");
    EXPECT_TRUE(NullDeviceMessages(m_Device->m_Device).empty());
    DestroyTexture(m_Device, copy);
    DestroyTexture(m_Device, texture);
}
} // namespace
