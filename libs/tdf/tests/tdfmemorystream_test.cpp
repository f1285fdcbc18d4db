// Tests of the TDF memory stream: alignment, references, overruns, names, counting blocks, hashes.
#include <gtest/gtest.h>

#include <vector>

#include "libs/tdf/tdfmemorystream.h"
#include "libs/tdf/tests/tdftestlibrary.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
struct SStreamFixture : ::testing::Test
{
    std::vector<u8> m_Buffer = std::vector<u8>(64, 0xEE);
    CTdfMemoryStream m_Stream{m_Buffer.data(), u32(m_Buffer.size()), false, false, AllocatorGetDefault(), nullptr};
};
} // namespace

TEST_F(SStreamFixture, AlignCountsFromTheBase)
{
    struct SCase
    {
        u32 m_Base;
        u32 m_Expected;
        const char* m_Why;
    } cases[] = {{4, 20, "base 4: already aligned"}, {0, 32, "base 0: 12 zero bytes"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        CTdfMemoryStream s(m_Buffer.data(), 64, false, false, AllocatorGetDefault(), nullptr);
        s.Seek(20);
        s.SetBase(c.m_Base);
        s.Align(16);
        EXPECT_EQ(s.Tell(), c.m_Expected);
    }
    EXPECT_EQ(m_Buffer[20], 0);
    EXPECT_EQ(m_Buffer[31], 0);
    EXPECT_EQ(m_Buffer[32], 0xEE);
}

TEST_F(SStreamFixture, ReferencesAreOneAtTheBaseAndAlignedElsewhere)
{
    m_Stream.Seek(16);
    m_Stream.SetBase(16);
    EXPECT_TRUE(m_Stream.RegisterReference(0x1000, 8));
    EXPECT_EQ(m_Stream.FindReference(0x1000), 1u);
    m_Stream.Seek(21);
    EXPECT_TRUE(m_Stream.RegisterReference(0x2000, 4));
    EXPECT_EQ(m_Stream.FindReference(0x2000), 8u);
    CLogCapture log;
    EXPECT_FALSE(m_Stream.RegisterReference(0x2000, 4));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("Duplicate IDs found"));
#endif
    EXPECT_EQ(m_Stream.FindReferenceOr(0x3000, 77), 77u);
    {
        CAssertRecorder recorder;
        EXPECT_EQ(m_Stream.FindReference(0x3000), 0u);
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Contains("Reference not found! (0x3000)"));
#endif
    }
    m_Stream.ClearReferences();
    EXPECT_FALSE(m_Stream.HasReference(0x1000));
}

TEST_F(SStreamFixture, ReferenceTableGrowsPastItsFirstBlock)
{
    for (u64 key = 1; key <= 2000; ++key)
        ASSERT_TRUE(m_Stream.RegisterReference(key * 8, 1));
    for (u64 key = 1; key <= 2000; ++key)
        ASSERT_TRUE(m_Stream.HasReference(key * 8));
}

TEST_F(SStreamFixture, OverrunWritesNothingButAdvances)
{
    m_Stream.Seek(58);
    const u8 bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CLogCapture log;
    CAssertRecorder recorder;
    m_Stream.Write(bytes, 10);
    EXPECT_EQ(m_Stream.Tell(), 68u);
    EXPECT_EQ(m_Stream.GetMaxUsed(), 68u);
    EXPECT_EQ(m_Buffer[58], 0xEE);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("Buffer overrun!"));
#endif
    m_Stream.WriteZeros(4);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("WriteZeros(4). Buffer overrun!"));
#endif
    EXPECT_TRUE(m_Stream.Overran());
}

TEST_F(SStreamFixture, NamesAreListedOnce)
{
    EXPECT_TRUE(m_Stream.WriteNameIndex("alpha"));
    EXPECT_TRUE(m_Stream.WriteNameIndex("beta"));
    EXPECT_TRUE(m_Stream.WriteNameIndex("alpha"));
    EXPECT_EQ(m_Stream.Names().GetSize(), 2u);
    u64 third;
    memcpy(&third, m_Buffer.data() + 16, 8);
    EXPECT_EQ(third, 0u);
}

TEST_F(SStreamFixture, HashesOfSixBytesAreThreeWordsMostSignificantFirst)
{
    m_Stream.WriteHash(0x123456789ABCull, 6);
    const std::vector<u8> expected = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
    EXPECT_EQ(std::vector<u8>(m_Buffer.begin(), m_Buffer.begin() + 6), expected);

    CTdfMemoryStream swapped(m_Buffer.data(), 64, false, true, AllocatorGetDefault(), nullptr);
    swapped.WriteHash(0x123456789ABCull, 6);
    const std::vector<u8> expected_swapped = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    EXPECT_EQ(std::vector<u8>(m_Buffer.begin(), m_Buffer.begin() + 6), expected_swapped);
    swapped.WriteU32(0x01020304);
    EXPECT_EQ(m_Buffer[6], 0x01);
    EXPECT_EQ(m_Buffer[9], 0x04);
}

TEST(TdfMemoryStream, CountingBlocksAreLaidOutAfterEverything)
{
    CTdfMemoryStream s(nullptr, 0xFFFFFFFF, true, false, AllocatorGetDefault(), nullptr);
    s.Skip(100);
    ASSERT_TRUE(s.PushBlock());
    s.Skip(5);
    ASSERT_TRUE(s.PushBlock());
    s.Align(8);
    s.Skip(8);
    s.PopBlock();
    ASSERT_TRUE(s.PushBlock()); // an empty block is dropped
    s.PopBlock();
    s.PopBlock();
    EXPECT_EQ(s.GetMaxUsed(), 120u);
    EXPECT_EQ(s.Tell(), 100u);
}

TEST(TdfMemoryStream, RelocationsAlignAndReserveEightBytes)
{
    std::vector<u8> buffer(32, 0xEE);
    CTdfMemoryStream s(buffer.data(), 32, false, false, AllocatorGetDefault(), nullptr);
    s.Skip(3);
    ASSERT_TRUE(s.AddRelocation(7, 2));
    EXPECT_EQ(s.Tell(), 16u);
    ASSERT_EQ(s.PendingReferences().GetSize(), 1u);
    EXPECT_EQ(s.PendingReferences()[0].m_Position, 8u);
    EXPECT_EQ(buffer[8], 0);
}
