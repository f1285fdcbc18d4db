// Network data records: transport kinds, recipients, pending receipts and compressed blocks.
#include "game/network/networkbitstream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/network/networkconnection.h"
#include "libs/testsupport/assertrecorder.h"

TEST(NetworkBitStream, FlagsMapToReliabilityKinds)
{
    struct SCase
    {
        u8 m_Flags;
        bool m_WithReceipt;
        EPacketReliability m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, false, UNRELIABLE, "no flags"},
        {8, false, UNRELIABLE, "sequenced without bit 0"},
        {9, false, UNRELIABLE_SEQUENCED, "sequenced with bit 0"},
        {1, false, UNRELIABLE, "bit 0 alone"},
        {4, false, RELIABLE_ORDERED, "ordered"},
        {2, false, RELIABLE_ORDERED, "reliable alone maps like ordered"},
        {2 | 8 | 1, false, RELIABLE_ORDERED, "reliable wins over sequenced"},
        {4, true, RELIABLE_ORDERED_WITH_ACK_RECEIPT, "ordered with receipt"},
        {2, true, RELIABLE_ORDERED_WITH_ACK_RECEIPT, "reliable with receipt"},
        {0, true, UNRELIABLE_WITH_ACK_RECEIPT, "unreliable with receipt"},
        {1, true, UNRELIABLE_WITH_ACK_RECEIPT, "bit 0 with receipt"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CNetworkBitStream record(1, c.m_Flags);
        EXPECT_EQ(c.m_Expected, record.GetReliability(c.m_WithReceipt));
    }
}

TEST(NetworkBitStream, SequencedRecordWithReceiptAssertsAndMapsByTheReceiptRows)
{
    CAssertRecorder recorder;
    CNetworkBitStream record(1, 9);
    EXPECT_EQ(UNRELIABLE_WITH_ACK_RECEIPT, record.GetReliability(true));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("!is_sequenced"));
#endif
}

TEST(NetworkBitStream, PriorityBytesMapToPriorities)
{
    const struct
    {
        u8 m_Priority;
        EPacketPriority m_Expected;
    } cases[] = {{0, LOW_PRIORITY}, {1, MEDIUM_PRIORITY}, {2, HIGH_PRIORITY}, {3, MEDIUM_PRIORITY}, {255, MEDIUM_PRIORITY}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.m_Priority));
        EXPECT_EQ(c.m_Expected, CNetworkBitStream(c.m_Priority).GetPriority());
    }
}

TEST(NetworkBitStream, RecipientsAppendIgnoringUnknownAndRefusingBadOnes)
{
    CNetworkBitStream record;
    record.AddRecipient(2);
    record.AddRecipient(5);
    record.AddRecipient(PeerID_Unknown);
    EXPECT_EQ(2, record.GetNumberOfRecipients());
    EXPECT_EQ(2, record.GetRecipient(0));
    EXPECT_EQ(5, record.GetRecipient(1));

    CAssertRecorder recorder;
    record.AddRecipient(8);
    EXPECT_EQ(2, record.GetNumberOfRecipients());
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("recipient < m_Recipients.size()"));
#endif
    for (u8 peer = 0; peer < 6; ++peer)
        record.AddRecipient(peer);
    EXPECT_EQ(8, record.GetNumberOfRecipients());
    record.AddRecipient(7);
    EXPECT_EQ(8, record.GetNumberOfRecipients());
    EXPECT_EQ(5, record.GetRecipient(7));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("m_NumberOfRecipients < m_Recipients.size()"));
#endif
}

TEST(NetworkBitStream, PendingReceiptsTrackChangedValuesUntilTheirReceiptIsCleared)
{
    SPendingReceiptTable table = {};
    table[0] = {5, 33};
    const u32 values[PENDING_RECEIPT_SLOTS] = {5, 7, 0, 0, 0, 0, 0, 0};
    const u8 mask = GetChangedReceiptMask(table, values);
    EXPECT_EQ(2, mask);

    StorePendingReceipts(table, values, mask, 40);
    EXPECT_EQ(7u, table[1].m_Value);
    EXPECT_EQ(40u, table[1].m_ReceiptId);
    EXPECT_EQ(33u, table[0].m_ReceiptId) << "slots outside the mask are kept";
    EXPECT_EQ(0, GetChangedReceiptMask(table, values));

    ClearPendingReceipt(table, 40);
    EXPECT_EQ(0u, table[1].m_Value);
    EXPECT_EQ(0u, table[1].m_ReceiptId);
    EXPECT_EQ(5u, table[0].m_Value);
    EXPECT_EQ(2, GetChangedReceiptMask(table, values));
}

TEST(NetworkBitStream, CompressedBlockRoundTripsBetweenUnalignedFields)
{
    std::vector<u8> data(5000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = u8((i * 7) % 13);
    CNetworkBitStream record;
    record.Write(true);
    record.WriteCompressed(data.data(), u32(data.size()));
    record.Write(u16(0xABCD));

    CNetworkBitStream received(record.GetBitStream().GetData(), record.GetBitStream().GetNumberOfBitsUsed());
    bool flag = false;
    ASSERT_TRUE(received.Read(flag));
    std::vector<u8> out = {1, 2, 3};
    EXPECT_EQ(5000u, received.ReadCompressed(&out));
    EXPECT_EQ(data, out);
    u16 tail = 0;
    ASSERT_TRUE(received.Read(tail));
    EXPECT_EQ(0xABCD, tail);
}

TEST(NetworkBitStream, EmptyCompressedBlockCarriesZeroSizesAndReadsAsFailure)
{
    CNetworkBitStream record;
    record.WriteCompressed(nullptr, 0);
    EXPECT_EQ(64u, record.GetBitStream().GetNumberOfBitsUsed());
    u32 sizes[2] = {1, 1};
    ASSERT_TRUE(record.ReadBits(sizes, 8));
    EXPECT_EQ(0u, sizes[0]);
    EXPECT_EQ(0u, sizes[1]);

    record.GetBitStream().SetReadOffset(0);
    CAssertRecorder recorder;
    std::vector<u8> out = {9};
    EXPECT_EQ(0u, record.ReadCompressed(&out));
    EXPECT_EQ(std::vector<u8>{9}, out);
    EXPECT_EQ(0u, record.GetBitStream().GetReadOffset());
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("compressed_buffer_size > 0 && uncompressed_buffer_size > 0"));
#endif
}

TEST(NetworkBitStream, BadCompressedBlocksReadNothing)
{
    const char text[] = "the same words again and again and again and again";
    CNetworkBitStream good;
    good.WriteCompressed(text, sizeof(text));
    const BitStream& bits = good.GetBitStream();
    u32 compressed_size = 0;
    memcpy(&compressed_size, bits.GetData(), 4);

    struct SCase
    {
        u32 m_CompressedSize;
        u32 m_UncompressedSize;
        u32 m_DataBytes; // bytes of the good block's data that follow
        bool m_Corrupt;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {compressed_size, sizeof(text), compressed_size, false, "the good block reads"},
        {NETWORK_MAX_MESSAGE_SIZE + 1, sizeof(text), compressed_size, false, "compressed size above a message"},
        {compressed_size, NETWORK_MAX_MESSAGE_SIZE + 1, compressed_size, false, "inflated size above a message"},
        {compressed_size, sizeof(text), compressed_size - 1, false, "data cut short"},
        {compressed_size, sizeof(text) + 1, compressed_size, false, "inflates to less than stated"},
        {compressed_size, sizeof(text) - 1, compressed_size, false, "inflates to more than stated"},
        {compressed_size, sizeof(text), compressed_size, true, "corrupt data"},
        {compressed_size, 0, compressed_size, false, "zero inflated size"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CNetworkBitStream record;
        record.Write(c.m_CompressedSize);
        record.Write(c.m_UncompressedSize);
        std::vector<u8> data(bits.GetData() + 8, bits.GetData() + 8 + c.m_DataBytes);
        if (c.m_Corrupt)
            for (size_t i = 2; i < data.size(); ++i)
                data[i] ^= 0x5A;
        record.WriteAligned(data.data(), data.size());

        CAssertRecorder recorder;
        std::vector<u8> out = {42};
        const bool expect_good = &c == &cases[0];
        EXPECT_EQ(expect_good ? sizeof(text) : 0u, record.ReadCompressed(&out));
        if (expect_good)
        {
            EXPECT_EQ(0, memcmp(text, out.data(), sizeof(text)));
            continue;
        }
        EXPECT_EQ(std::vector<u8>{42}, out);
        EXPECT_EQ(0u, record.GetBitStream().GetReadOffset());
    }
}

TEST(NetworkBitStream, SendingWithoutASessionFails)
{
    NetworkSetCurrentConnection(nullptr);
    CNetworkBitStream record;
    record.Write(u8(1));
    EXPECT_FALSE(SendToSession(record));
    EXPECT_EQ(0u, SendToSessionWithReceipt(record));
}
