// Tests of buffer and texture locks (direct maps, staging copies, nesting, rotating copies, stalls, CPU copies
// of immutable buffers) and of GPU copies and clears on a device over the null GPU.
#include <cstring>

#include "libs/graphicsdevicekzt/tests/graphicsdevicetestfixture.h"

using namespace NDx11;

namespace
{
class LockTest : public GraphicsDeviceTest
{
protected:
    void SetUp() override
    {
        GraphicsDeviceTest::SetUp();
        Create();
    }
    Graphics::HVertexBuffer_t* Vertices(i32 usage, i32 copies = -1, const void* data = nullptr)
    {
        SVertexBufferParams params(16, 4, usage, POOLTYPE_DEFAULT, "vb", SGraphicsMemoryTag());
        params.m_CopyCount = copies;
        params.m_Data = data;
        return CreateVertexBuffer(m_Device, params);
    }
    Graphics::HIndexBuffer_t* Indices(const void* data, i32 usage = USAGETYPE_DEFAULT)
    {
        SIndexBufferParams params(INDEXTYPE_16, 32, usage, POOLTYPE_DEFAULT, "ib", SGraphicsMemoryTag());
        params.m_Data = data;
        return CreateIndexBuffer(m_Device, params);
    }
    u32 Calls(ENullGpuCall call) const { return NullContextCountCalls(Native(), call); }
};

// ---- Buffers -------------------------------------------------------------------------------------------------------

TEST_F(LockTest, NestedLocksSharePointerAndOnlyTheLastUnlockCopies)
{
    Graphics::HVertexBuffer_t* buffer = Vertices(USAGETYPE_DEFAULT);
    u8* first = static_cast<u8*>(LockVertexBuffer(m_Context, buffer, 2));
    u8* second = static_cast<u8*>(LockVertexBuffer(m_Context, buffer, 2));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    std::memset(first, 0xAB, 64);
    NullContextClearCalls(Native());
    UnlockVertexBuffer(m_Context, buffer);
    EXPECT_EQ(Calls(E_NULLGPU_Unmap) + Calls(E_NULLGPU_CopyResource), 0u);
    UnlockVertexBuffer(m_Context, buffer);
    EXPECT_EQ(Calls(E_NULLGPU_Unmap), 1u);
    EXPECT_EQ(Calls(E_NULLGPU_CopyResource), 1u);
    const u8* gpu = NullResourceBytes(buffer->m_Buffer[0], 0);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu[63], 0xAB);
    CAssertRecorder recorder;
    UnlockVertexBuffer(m_Context, buffer);
    EXPECT_ASSERTED(recorder, "buffer->m_LockCount >= 0");
    EXPECT_EQ(buffer->m_LockCount, 0);
    DestroyVertexBuffer(m_Device, buffer);
}

TEST_F(LockTest, DynamicCopiesRotate)
{
    Graphics::HVertexBuffer_t* buffer = Vertices(USAGETYPE_DYNAMIC, 3);
    ASSERT_EQ(buffer->m_CopyCount, 3u);
    const u32 expected[] = {0, 1, 2, 0};
    for (u32 copy : expected)
    {
        NullContextClearCalls(Native());
        ASSERT_NE(LockVertexBuffer(m_Context, buffer, 2), nullptr);
        EXPECT_EQ(NullContextCalls(Native()).back().m_Object, buffer->m_Buffer[copy]);
        EXPECT_EQ(NullContextCalls(Native()).back().m_Count, u32(D3D11_MAP_WRITE_DISCARD));
        UnlockVertexBuffer(m_Context, buffer);
        SetVertexBuffer(m_Context, buffer, 0, 0, 16);
        EXPECT_EQ(NullContextCalls(Native()).back().m_Object, buffer->m_Buffer[copy]) << "binds the copy just written";
    }
    DestroyVertexBuffer(m_Device, buffer);
}

TEST_F(LockTest, ReadLockStallsOnceThenWaits)
{
    u16 indices[32];
    for (u16 i = 0; i < 32; ++i)
        indices[i] = i;
    Graphics::HIndexBuffer_t* buffer = Indices(indices);
    CLogLines lines;
    m_Device->m_MessageCallback = nullptr;
    const u16* read = static_cast<const u16*>(LockIndexBuffer(m_Context, buffer, 1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[31], 31) << "the fresh staging copy was filled from the GPU";
    UnlockIndexBuffer(m_Context, buffer);
    EXPECT_LOGGED(lines, "LockIndexBuffer() is stalling while reading data from GPU.", 1);
    NullContextClearCalls(Native());
    ASSERT_NE(LockIndexBuffer(m_Context, buffer, 1), nullptr);
    UnlockIndexBuffer(m_Context, buffer);
    EXPECT_EQ(Calls(E_NULLGPU_CopyResource), 0u) << "a clean staging copy is not refreshed";
    m_Device->m_MessageCallback = &RecordError;
    DestroyIndexBuffer(m_Device, buffer);
}

TEST_F(LockTest, StallGoesToTheMessageCallback)
{
    Graphics::HVertexBuffer_t* buffer = Vertices(USAGETYPE_DEFAULT);
    ASSERT_NE(LockVertexBuffer(m_Context, buffer, 1), nullptr);
    UnlockVertexBuffer(m_Context, buffer);
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_EQ(m_Errors[0].m_Code, LOCK_RESOURCE_FOR_READ_IS_STALLING);
    EXPECT_EQ(m_Errors[0].m_Text, "LockVertexBuffer() is stalling while reading data from GPU.");
    DestroyVertexBuffer(m_Device, buffer);
}

TEST_F(LockTest, ImmutableWithoutDataIsMadeAtUnlock)
{
    Graphics::HIndexBuffer_t* buffer = Indices(nullptr, USAGETYPE_IMMUTABLE);
    ASSERT_EQ(buffer->m_Buffer, nullptr);
    u8* data = static_cast<u8*>(LockIndexBuffer(m_Context, buffer, 2));
    ASSERT_NE(data, nullptr);
    std::memset(data, 7, 64);
    UnlockIndexBuffer(m_Context, buffer);
    ASSERT_NE(buffer->m_Buffer, nullptr);
    EXPECT_EQ(NullResourceBytes(buffer->m_Buffer, 0)[63], 7);
    DestroyIndexBuffer(m_Device, buffer);
}

TEST_F(LockTest, TextureBufferRangesAndCounters)
{
    STextureBufferParams params;
    params.m_Format = DXGI_FORMAT_R32_UINT;
    params.m_ElementCount = 16;
    params.m_UnorderedAccess = 1;
    params.m_Name = "tb";
    Graphics::HTextureBuffer_t* buffer = CreateTextureBuffer(m_Device, params);
    SBufferRange range{8, 16};
    u8* data = static_cast<u8*>(LockTextureBuffer(m_Context, buffer, 2, &range));
    ASSERT_NE(data, nullptr);
    std::memset(data, 0x11, 16);
    UnlockTextureBuffer(m_Context, buffer, &range);
    const u8* gpu = NullResourceBytes(buffer->m_Buffer, 0);
    EXPECT_EQ(gpu[7], 0);
    EXPECT_EQ(gpu[8], 0x11);
    EXPECT_EQ(gpu[23], 0x11);
    EXPECT_EQ(gpu[24], 0);
    SBufferRange outside{60, 8};
    CAssertRecorder recorder;
    EXPECT_EQ(LockTextureBuffer(m_Context, buffer, 1, &outside), nullptr);

    STextureBufferParams counted = params;
    counted.m_AppendCounter = 1;
    counted.m_StructuredBuffer = 1;
    counted.m_StructureByteStride = 4;
    Graphics::HTextureBuffer_t* append = CreateTextureBuffer(m_Device, counted);
    buffer->m_Flags &= ~2u;
    CopyTextureBufferStructureCount(m_Context, buffer, 4, append);
    EXPECT_NE(buffer->m_Flags & 2u, 0u) << "the staging copy went stale";
    DestroyTextureBuffer(m_Device, append);
    DestroyTextureBuffer(m_Device, buffer);
}

// ---- Textures --------------------------------------------------------------------------------------------------------

TEST_F(LockTest, TextureMipsReachTheGpuAtTheirOwnUnlock)
{
    STexture2DParams params;
    params.m_Width = 8;
    params.m_Height = 8;
    params.m_MipLevels = 3;
    params.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    params.m_Name = "locked";
    Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
    u32 pitch = 0;
    u8* mip0 = static_cast<u8*>(LockTexture2D(m_Context, texture, 0, 0, 2, &pitch));
    u8* mip1 = static_cast<u8*>(LockTexture2D(m_Context, texture, 1, 0, 2, &pitch));
    ASSERT_NE(mip0, nullptr);
    ASSERT_NE(mip1, nullptr);
    EXPECT_EQ(pitch, 16u);
    std::memset(mip1, 0x22, 64);
    UnlockTexture2D(m_Context, texture, 1, 0);
    EXPECT_EQ(NullResourceBytes(texture->m_Texture, 1)[0], 0x22) << "mip 1 arrives while mip 0 stays locked";
    std::memset(mip0, 0x33, 256);
    UnlockTexture2D(m_Context, texture, 0, 0);
    EXPECT_EQ(NullResourceBytes(texture->m_Texture, 0)[255], 0x33);
    EXPECT_EQ(texture->m_LockTypeMipChainPtr[0], 0u);

    ASSERT_NE(LockTexture2D(m_Context, texture, 2, 0, 2, nullptr), nullptr);
    CAssertRecorder recorder;
    EXPECT_EQ(LockTexture2D(m_Context, texture, 2, 0, 2, nullptr), nullptr) << "a locked mip cannot be locked again";
    EXPECT_ASSERTED(recorder, "texture->m_LockTypeMipChainPtr");
    UnlockTexture2D(m_Context, texture, 2, 0);
    DestroyTexture(m_Device, texture);
}

TEST_F(LockTest, SysMemCopyOfAnImmutableTextureIsFilledOnce)
{
    const u8 pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    STexture2DParams params;
    params.m_Width = 2;
    params.m_Height = 2;
    params.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    params.m_UsageType = USAGETYPE_IMMUTABLE;
    params.m_Data = pixels;
    params.m_Name = "immutable";
    Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
    NullContextClearCalls(Native());
    CopyTextureToSysMemCopy(m_Context, texture);
    CopyTextureToSysMemCopy(m_Context, texture);
    EXPECT_EQ(Calls(E_NULLGPU_CopyResource), 1u);
    const u8* read = static_cast<const u8*>(LockTexture2D(m_Context, texture, 0, 0, 1, nullptr));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(read, pixels, 16), 0);
    UnlockTexture2D(m_Context, texture, 0, 0);
    DestroyTexture(m_Device, texture);
}

// ---- Copies ---------------------------------------------------------------------------------------------------------

TEST_F(LockTest, IndexRangeCopyMovesTheBytes)
{
    u8 source_bytes[64];
    for (u32 i = 0; i < 64; ++i)
        source_bytes[i] = u8(i);
    Graphics::HIndexBuffer_t* source = Indices(source_bytes);
    Graphics::HIndexBuffer_t* destination = Indices(nullptr);
    CopyIndexBufferRange(m_Context, destination, source, 24, 8, 0);
    const u8* bytes = NullResourceBytes(destination->m_Buffer, 0);
    ASSERT_NE(bytes, nullptr);
    for (u32 i = 0; i < 24; ++i)
        EXPECT_EQ(bytes[i], i + 8) << i;
    EXPECT_EQ(bytes[24], 0);
    EXPECT_TRUE(NullDeviceMessages(m_Device->m_Device).empty());
    DestroyIndexBuffer(m_Device, source);
    DestroyIndexBuffer(m_Device, destination);
}

TEST_F(LockTest, RenderTargetClearEncodesTheColour)
{
    STexture2DParams params;
    params.m_Width = 4;
    params.m_Height = 4;
    params.m_Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    params.m_UsageType = USAGETYPE_RENDERTARGET;
    params.m_Name = "target";
    Graphics::HTexture_t* texture = CreateTexture(m_Device, params);
    const f32 colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    ClearRenderTargetTexture(m_Context, texture, colour);
    const u8* bytes = NullResourceBytes(texture->m_Texture, 0);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 128);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[63], 255);
    DestroyTexture(m_Device, texture);
}
} // namespace
