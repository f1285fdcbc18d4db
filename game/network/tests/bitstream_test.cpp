// BitStream: typed round trips at every bit offset, aligned and positioned writes, short reads and
// streams that read outside bytes in place.
#include "game/network/bitstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
enum class ETestKind : u16
{
    E_A = 3,
    E_B = 0xBEEF,
};

// Writes `offset` filler bits, the value, and a marker bit; reads all back and compares.
template <typename T>
void ExpectRoundTrip(const T& value, u32 offset)
{
    BitStream stream;
    for (u32 i = 0; i < offset; ++i)
        stream.WriteBit((i % 3) == 0);
    stream.Write(value);
    stream.WriteBit(true);

    for (u32 i = 0; i < offset; ++i)
    {
        bool bit = false;
        ASSERT_TRUE(stream.ReadBit(&bit));
        EXPECT_EQ((i % 3) == 0, bit);
    }
    T read{};
    ASSERT_TRUE(stream.Read(read));
    EXPECT_EQ(0, memcmp(&value, &read, sizeof(T)));
    bool marker = false;
    ASSERT_TRUE(stream.ReadBit(&marker));
    EXPECT_TRUE(marker);
    EXPECT_EQ(0u, stream.GetNumberOfUnreadBits());
}

template <typename T>
void ExpectTypeRoundTrips()
{
    const T values[] = {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(0), T(1), T(-1)};
    for (u32 offset = 0; offset < 16; ++offset)
    {
        SCOPED_TRACE(offset);
        for (const T& value : values)
            ExpectRoundTrip(value, offset);
    }
}
} // namespace

TEST(BitStream, EveryTypeRoundTripsAtEveryBitOffset)
{
    ExpectTypeRoundTrips<u8>();
    ExpectTypeRoundTrips<i8>();
    ExpectTypeRoundTrips<u16>();
    ExpectTypeRoundTrips<i16>();
    ExpectTypeRoundTrips<u32>();
    ExpectTypeRoundTrips<i32>();
    ExpectTypeRoundTrips<u64>();
    ExpectTypeRoundTrips<i64>();
    ExpectTypeRoundTrips<f32>();
    ExpectTypeRoundTrips<f64>();
    for (u32 offset = 0; offset < 16; ++offset)
    {
        SCOPED_TRACE(offset);
        ExpectRoundTrip(true, offset);
        ExpectRoundTrip(false, offset);
        ExpectRoundTrip(ETestKind::E_A, offset);
        ExpectRoundTrip(ETestKind::E_B, offset);
        ExpectRoundTrip(std::numeric_limits<f32>::infinity(), offset);
        ExpectRoundTrip(-0.0, offset);
    }
}

TEST(BitStream, ByteBlocksRoundTripAtEveryBitOffsetAndLayOutMostSignificantBitFirst)
{
    u8 block[37];
    for (u32 i = 0; i < sizeof(block); ++i)
        block[i] = u8(i * 37 + 11);
    for (u32 offset = 0; offset < 8; ++offset)
    {
        SCOPED_TRACE(offset);
        BitStream stream;
        for (u32 i = 0; i < offset; ++i)
            stream.WriteBit(true);
        stream.WriteBytes(block, sizeof(block));
        EXPECT_EQ(offset + sizeof(block) * 8, stream.GetNumberOfBitsUsed());
        stream.SetReadOffset(offset);
        u8 read[sizeof(block)] = {};
        ASSERT_TRUE(stream.ReadBytes(read, sizeof(read)));
        EXPECT_EQ(0, memcmp(block, read, sizeof(block)));
    }
    BitStream stream;
    stream.WriteBit(true);
    const u8 byte = 0xF0;
    stream.WriteBytes(&byte, 1);
    EXPECT_EQ(0xF8, stream.GetData()[0]);
    EXPECT_EQ(0x00, stream.GetData()[1]);
}

TEST(BitStream, AlignedWritesPadAndAlignedReadsSkipThePadding)
{
    BitStream stream;
    stream.WriteBit(true);
    stream.WriteBit(true);
    const u32 value = 0xA1B2C3D4;
    stream.WriteAlignedBytes(&value, 4);
    EXPECT_EQ(40u, stream.GetNumberOfBitsUsed());
    EXPECT_EQ(0xC0, stream.GetData()[0]);

    bool bit = false;
    ASSERT_TRUE(stream.ReadBit(&bit));
    u32 read = 0;
    ASSERT_TRUE(stream.ReadAlignedBytes(&read, 4));
    EXPECT_EQ(value, read);
}

TEST(BitStream, ShortReadsAndSkipsFailWithoutMoving)
{
    BitStream stream;
    stream.Write(u16(0x1234));
    stream.WriteBit(true);
    ASSERT_TRUE(stream.SkipBytes(1));

    struct SCase
    {
        bool (*m_Op)(BitStream&);
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {[](BitStream& s) { u16 v; return s.Read(v); }, "two bytes when 9 bits remain"},
        {[](BitStream& s) { return s.SkipBytes(2); }, "skip past the end"},
        {[](BitStream& s) { u8 v[2]; return s.ReadAlignedBytes(v, 2); }, "aligned read past the end"},
        {[](BitStream& s) { u8 v[2]; return s.ReadBits(v, 10); }, "ten bits when 9 remain"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_FALSE(c.m_Op(stream));
        EXPECT_EQ(8u, stream.GetReadOffset());
    }
    u8 last[2] = {0xFF, 0xFF};
    ASSERT_TRUE(stream.ReadBits(last, 9));
    EXPECT_EQ(0x12, last[0]);
    EXPECT_EQ(0x80, last[1]) << "the unused low bits of a partial byte are cleared";
}

TEST(BitStream, WriteAtPatchesInPlaceAndKeepsTheWritePosition)
{
    BitStream stream;
    stream.WriteBit(false);
    stream.Write(u32(0));
    stream.Write(u8(0x77));
    const u32 patch = 0xDEADBEEF;
    ASSERT_TRUE(stream.WriteBytesAt(&patch, 4, 1));
    EXPECT_EQ(41u, stream.GetNumberOfBitsUsed());
    bool bit = true;
    u32 read = 0;
    u8 tail = 0;
    ASSERT_TRUE(stream.ReadBit(&bit));
    ASSERT_TRUE(stream.Read(read));
    ASSERT_TRUE(stream.Read(tail));
    EXPECT_FALSE(bit);
    EXPECT_EQ(patch, read);
    EXPECT_EQ(0x77, tail);

    EXPECT_FALSE(stream.WriteBytesAt(&patch, 4, 10)) << "would reach past the written bits";
    EXPECT_TRUE(stream.WriteBytesAt(&patch, 0, 41)) << "nothing at the end";
    BitStream empty;
    EXPECT_TRUE(empty.WriteBytesAt(&patch, 0, 0)) << "nothing into an empty stream";
    EXPECT_EQ(0u, empty.GetNumberOfBitsUsed());
    EXPECT_FALSE(stream.WriteBytesAt(&patch, 1, 42)) << "starts past the written bits";
    EXPECT_EQ(41u, stream.GetNumberOfBitsUsed());
}

TEST(BitStream, ReadsOutsideBytesInPlaceAndCopiesThemBeforeAWrite)
{
    const u8 packet[3] = {167, 0x10, 0x20};
    BitStream stream(packet, 24);
    EXPECT_EQ(packet, stream.GetData());
    u8 id = 0;
    ASSERT_TRUE(stream.Read(id));
    EXPECT_EQ(167, id);

    stream.Write(u8(0x30));
    EXPECT_NE(packet, stream.GetData());
    EXPECT_EQ(0x10, packet[1]);
    EXPECT_EQ(32u, stream.GetNumberOfBitsUsed());
    EXPECT_EQ(0x30, stream.GetData()[3]);
    EXPECT_EQ(8u, stream.GetReadOffset());

    BitStream copy(stream);
    copy.Write(u8(1));
    EXPECT_EQ(32u, stream.GetNumberOfBitsUsed());
    EXPECT_EQ(40u, copy.GetNumberOfBitsUsed());
    EXPECT_EQ(8u, copy.GetReadOffset());
}
