// Tests of the graphics memory tag, the buffer creation records and the null device's checks.
#include <gtest/gtest.h>

#include <string>

#include "libs/corelibs/memory/memory.h"
#include "libs/graphicsdevicekzt/graphicsdevice.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// The recorder saw exactly the one failed check (none when `failed` is null).
void ExpectOnlyFailure(const CAssertRecorder& recorder, const char* failed)
{
#if VD_ASSERTS_ENABLED
    if (!failed)
    {
        EXPECT_EQ(recorder.Count(), 0u);
        return;
    }
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.Asserts()[0].m_Expression, failed);
#else
    (void)recorder;
    (void)failed;
#endif
}

TEST(SGraphicsMemoryTag, PacksGroupPoolAndOrigin)
{
    struct SCase
    {
        u32 m_Group;
        u32 m_Flags;
        u8 m_Byte;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {70, 1, 0x86, "group bits above 5 dropped, flag bit 0 is the origin"},
        {5, 2, 0x45, "flag bit 1 is the pool bit"},
        {5, 3, 0xC5, "both flags"},
        {63, 0xFC, 0x3F, "flag bits above 1 dropped"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SGraphicsMemoryTag tag(c.m_Group, c.m_Flags);
        EXPECT_EQ(tag.m_Value, c.m_Byte);
        EXPECT_EQ(tag.GetGroup(), c.m_Byte & 0x3F);
        EXPECT_EQ(tag.IsPool(), (c.m_Byte & 0x40) != 0);
        EXPECT_EQ(tag.IsContent(), (c.m_Byte & 0x80) != 0);
    }
}

TEST(GraphicsDevice, CreationRecordsStartEmpty)
{
    const SIndexBufferCreateParams index(INDEXTYPE_16, 6, USAGETYPE_IMMUTABLE, POOLTYPE_DEFAULT, "ib", SGraphicsMemoryTag(3, 1));
    EXPECT_EQ(index.m_InitialData, nullptr);
    EXPECT_EQ(index.m_UnorderedAccess, 0);
    EXPECT_EQ(index.m_CreateSRV, 0);
    EXPECT_EQ(index.m_MemoryTag.m_Value, 0x83);
    const SVertexBufferCreateParams vertex(32, 4, USAGETYPE_DYNAMIC, POOLTYPE_DEFAULT, nullptr, SGraphicsMemoryTag());
    EXPECT_EQ(vertex.m_CopyCount, -1);
    EXPECT_EQ(vertex.m_InitialData, nullptr);
    EXPECT_EQ(vertex.m_DebugName, nullptr);
}

TEST(GraphicsDevice, IndexBuffersKeepTagNameAndView)
{
    SGraphicsDevice device;
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    SIndexBufferCreateParams params(INDEXTYPE_16, 6, USAGETYPE_IMMUTABLE, POOLTYPE_DEFAULT, "quad indices",
                                    SGraphicsMemoryTag(12, 1));
    params.m_CreateSRV = 1;
    const i32 depth = MemoryScopeGetDepth();
    IndexBufferHandle without_data = CreateIndexBuffer(&device, params);
    ASSERT_NE(without_data, nullptr);
    EXPECT_FALSE(without_data->m_HasDeviceBuffer) << "immutable without data: a handle, no device buffer";
    params.m_InitialData = indices;
    IndexBufferHandle buffer = CreateIndexBuffer(&device, params);
    EXPECT_EQ(MemoryScopeGetDepth(), depth);
    EXPECT_TRUE(buffer->m_HasDeviceBuffer);
    EXPECT_TRUE(buffer->m_HasShaderView);
    EXPECT_EQ(buffer->m_MemoryTag.m_Value, 0x8C);
    EXPECT_STREQ(buffer->m_DebugName, "quad indices");
    EXPECT_EQ(buffer->m_ElementSize, 2);
    EXPECT_EQ(device.m_LiveBuffers, 2u);
    DestroyBuffer(&device, buffer);
    DestroyBuffer(&device, without_data);
    DestroyBuffer(&device, nullptr);
    EXPECT_EQ(device.m_LiveBuffers, 0u);
}

TEST(GraphicsDevice, IndexBufferPreconditions)
{
    struct SCase
    {
        i32 m_Type;
        i32 m_Count;
        i32 m_Usage;
        i32 m_Pool;
        bool m_Unordered;
        const char* m_Failed;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {7, 3, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, false,
         "params.m_IndexType == INDEXTYPE_16 || params.m_IndexType == INDEXTYPE_32", "unknown index type"},
        {INDEXTYPE_32, 0, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, false, "params.m_ElementCount > 0", "no indices"},
        {INDEXTYPE_32, 3, USAGETYPE_RENDERTARGET, POOLTYPE_DEFAULT, false, "params.m_UsageType != USAGETYPE_RENDERTARGET",
         "render-target usage"},
        {INDEXTYPE_32, 3, USAGETYPE_DEFAULT, POOLTYPE_SYSMEM, true,
         "params.m_PoolType != POOLTYPE_SYSMEM || params.m_UnorderedAccess==false", "unordered access in system memory"},
        {INDEXTYPE_32, 3, USAGETYPE_DYNAMIC, POOLTYPE_SYSMEM, false, nullptr, "a valid request"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SGraphicsDevice device;
        CAssertRecorder recorder;
        SIndexBufferCreateParams params(c.m_Type, c.m_Count, c.m_Usage, c.m_Pool, nullptr, SGraphicsMemoryTag());
        params.m_UnorderedAccess = c.m_Unordered;
        IndexBufferHandle buffer = CreateIndexBuffer(&device, params);
        EXPECT_NE(buffer, nullptr) << "the request goes on after the report";
        ExpectOnlyFailure(recorder, c.m_Failed);
        DestroyBuffer(&device, buffer);
    }
}

TEST(GraphicsDevice, VertexBufferPreconditionsAndCopies)
{
    struct SCase
    {
        i32 m_Size;
        i32 m_Count;
        i32 m_Usage;
        i32 m_Pool;
        i32 m_Copies;
        bool m_Unordered;
        bool m_View;
        const char* m_Failed;
        i32 m_MadeCopies;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 3, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, -1, false, false, "params.m_ElementSize > 0", 1, "no size"},
        {16, 0, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, -1, false, false, "params.m_ElementCount > 0", 1, "no vertices"},
        {16, 3, USAGETYPE_DEFAULT, POOLTYPE_DEFAULT, 2, false, false,
         "!(params.m_UsageType != USAGETYPE_DYNAMIC && vb_count > 1)", 1, "copies of a static buffer"},
        {16, 3, USAGETYPE_DYNAMIC, POOLTYPE_DEFAULT, 2, true, false, "!(params.m_UnorderedAccess == true && vb_count > 1)",
         2, "copies with unordered access"},
        {16, 3, USAGETYPE_DYNAMIC, POOLTYPE_DEFAULT, 2, false, true, "!(params.m_CreateSRV == true && vb_count > 1)", 2,
         "copies with a view"},
        {16, 3, USAGETYPE_DYNAMIC, POOLTYPE_SYSMEM, 2, false, false, "!(params.m_PoolType == POOLTYPE_SYSMEM && vb_count > 1)",
         2, "copies in system memory"},
        {16, 3, USAGETYPE_RENDERTARGET, POOLTYPE_SYSMEM, -1, false, false,
         "params.m_PoolType != POOLTYPE_SYSMEM || params.m_UsageType != USAGETYPE_RENDERTARGET", 1,
         "render target in system memory"},
        {16, 3, USAGETYPE_DEFAULT, POOLTYPE_SYSMEM, -1, true, false,
         "params.m_PoolType != POOLTYPE_SYSMEM || params.m_UnorderedAccess==false", 1, "unordered in system memory"},
        {16, 3, USAGETYPE_DYNAMIC, POOLTYPE_DEFAULT, 3, false, false, nullptr, 3, "three copies of a dynamic buffer"},
        {16, 3, USAGETYPE_DYNAMIC, POOLTYPE_DEFAULT, -5, false, false, nullptr, 1, "negative copy count: one"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SGraphicsDevice device;
        CAssertRecorder recorder;
        SVertexBufferCreateParams params(c.m_Size, c.m_Count, c.m_Usage, c.m_Pool, "vb", SGraphicsMemoryTag(4, 0));
        params.m_CopyCount = c.m_Copies;
        params.m_UnorderedAccess = c.m_Unordered;
        params.m_CreateSRV = c.m_View;
        VertexBufferHandle buffer = CreateVertexBuffer(&device, params);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->m_CopyCount, c.m_MadeCopies);
        ExpectOnlyFailure(recorder, c.m_Failed);
        DestroyBuffer(&device, buffer);
    }
}
} // namespace
