// Network data records: recipients, transport kinds, compressed blocks and pending receipts.
#include "game/network/networkbitstream.h"

#include <zlib.h>

#include "game/network/networkconnection.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

CNetworkBitStream::CNetworkBitStream(u8 priority, u8 reziviru_flags, u8 addressing, u8 channel)
    : m_Priority(priority), m_ReziviruFlags(reziviru_flags), m_Addressing(addressing), m_Channel(channel)
{
    m_Recipients.fill(PeerID_Unknown);
}

CNetworkBitStream::CNetworkBitStream(const u8* packet_data, u64 bit_count)
    : m_Priority(1), m_ReziviruFlags(1), m_Addressing(1), m_Channel(0), m_BitStream(packet_data, bit_count)
{
    m_Recipients.fill(PeerID_Unknown);
}

CNetworkBitStream::CNetworkBitStream(std::vector<u8>&& packet_data, u64 bit_count)
    : m_Priority(1), m_ReziviruFlags(1), m_Addressing(1), m_Channel(0), m_BitStream(std::move(packet_data), bit_count)
{
    m_Recipients.fill(PeerID_Unknown);
}

void CNetworkBitStream::AddRecipient(u8 recipient)
{
    if (recipient == PeerID_Unknown)
        return;
    VD_ASSERT(recipient < m_Recipients.size());
    if (recipient >= m_Recipients.size())
        return;
    VD_ASSERT(m_NumberOfRecipients < m_Recipients.size());
    if (m_NumberOfRecipients >= m_Recipients.size())
        return;
    m_Recipients[m_NumberOfRecipients++] = recipient;
}

EPacketReliability CNetworkBitStream::GetReliability(bool with_receipt) const
{
    const bool reliable = (m_ReziviruFlags & (E_RF_RELIABLE | E_RF_ORDERED)) != 0;
    if (with_receipt)
    {
        const bool is_sequenced = (m_ReziviruFlags & E_RF_SEQUENCED) != 0;
        VD_ASSERT_MSG(!is_sequenced, "You can't send sequenced packages with a receipt");
        return reliable ? RELIABLE_ORDERED_WITH_ACK_RECEIPT : UNRELIABLE_WITH_ACK_RECEIPT;
    }
    if (reliable)
        return RELIABLE_ORDERED;
    const u8 sequenced = E_RF_SEQUENCED | E_RF_UNRELIABLE_BIT;
    if ((m_ReziviruFlags & sequenced) == sequenced)
        return UNRELIABLE_SEQUENCED;
    return UNRELIABLE;
}

EPacketPriority CNetworkBitStream::GetPriority() const
{
    switch (m_Priority)
    {
    case 0:
        return LOW_PRIORITY;
    case 2:
        return HIGH_PRIORITY;
    default:
        return MEDIUM_PRIORITY;
    }
}

void CNetworkBitStream::WriteCompressed(const void* data, u32 size)
{
    u32 compressed_buffer_size = 0;
    if (data && size > 0)
    {
        uLongf compressed_size = compressBound(size);
        std::vector<u8> compressed(compressed_size);
        const int result = compress2(compressed.data(), &compressed_size, static_cast<const Bytef*>(data), size, 1);
        VD_ASSERT(result == Z_OK);
        if (result == Z_OK)
        {
            compressed_buffer_size = u32(compressed_size);
            Write(compressed_buffer_size);
            Write(size);
            WriteAligned(compressed.data(), compressed_buffer_size);
            return;
        }
    }
    const u32 uncompressed_buffer_size = 0;
    Write(compressed_buffer_size);
    Write(uncompressed_buffer_size);
}

u32 CNetworkBitStream::ReadCompressed(std::vector<u8>* out)
{
    const u64 start = m_BitStream.GetReadOffset();
    u32 compressed_buffer_size = 0;
    u32 uncompressed_buffer_size = 0;
    if (!Read(compressed_buffer_size) || !Read(uncompressed_buffer_size))
    {
        m_BitStream.SetReadOffset(start);
        VD_LOG_WARNING("Net_Error", "Compressed block cut short: no sizes");
        return 0;
    }
    // Every check below leaves the stream where the block started, so a bad block reads nothing.
    if (compressed_buffer_size == 0 || uncompressed_buffer_size == 0)
    {
        VD_ASSERT(compressed_buffer_size > 0 && uncompressed_buffer_size > 0);
        m_BitStream.SetReadOffset(start);
        return 0;
    }
    if (compressed_buffer_size > NETWORK_MAX_MESSAGE_SIZE || uncompressed_buffer_size > NETWORK_MAX_MESSAGE_SIZE)
    {
        VD_LOG_WARNING("Net_Error", "Compressed block of %u bytes (%u inflated) is larger than a message",
                       compressed_buffer_size, uncompressed_buffer_size);
        m_BitStream.SetReadOffset(start);
        return 0;
    }
    // The data must be there before anything is allocated for it.
    m_BitStream.AlignReadToByteBoundary();
    const bool complete = u64(compressed_buffer_size) * 8 <= m_BitStream.GetNumberOfUnreadBits();
    std::vector<u8> compressed(complete ? compressed_buffer_size : 0);
    if (!complete || !ReadBits(compressed.data(), compressed_buffer_size))
    {
        VD_LOG_WARNING("Net_Error", "Compressed block of %u bytes cut short", compressed_buffer_size);
        m_BitStream.SetReadOffset(start);
        return 0;
    }
    std::vector<u8> inflated(uncompressed_buffer_size);
    uLongf inflated_size = uncompressed_buffer_size;
    const int result = uncompress(inflated.data(), &inflated_size, compressed.data(), compressed_buffer_size);
    VD_ASSERT(result == Z_OK);
    if (result != Z_OK || inflated_size != uncompressed_buffer_size)
    {
        VD_LOG_WARNING("Net_Error", "Compressed block did not inflate to its stated %u bytes", uncompressed_buffer_size);
        m_BitStream.SetReadOffset(start);
        return 0;
    }
    out->swap(inflated);
    return uncompressed_buffer_size;
}

u8 GetChangedReceiptMask(const SPendingReceiptTable& table, const u32 (&values)[PENDING_RECEIPT_SLOTS])
{
    u8 mask = 0;
    for (u32 i = 0; i < PENDING_RECEIPT_SLOTS; ++i)
        if (values[i] != table[i].m_Value)
            mask |= u8(1u << i);
    return mask;
}

void StorePendingReceipts(SPendingReceiptTable& table, const u32 (&values)[PENDING_RECEIPT_SLOTS], u8 mask,
                          u32 receipt_id)
{
    for (u32 i = 0; i < PENDING_RECEIPT_SLOTS; ++i)
        if (mask & (1u << i))
            table[i] = {values[i], receipt_id};
}

void ClearPendingReceipt(SPendingReceiptTable& table, u32 receipt_id)
{
    for (SPendingReceipt& slot : table)
        if (slot.m_ReceiptId == receipt_id)
            slot = {};
}

bool SendToSession(const CNetworkBitStream& record)
{
    CNetworkConnection* connection = NetworkGetCurrentConnection();
    return connection ? connection->Send(record) : false;
}

u32 SendToSessionWithReceipt(const CNetworkBitStream& record)
{
    CNetworkConnection* connection = NetworkGetCurrentConnection();
    return connection ? connection->Send(record, true) : 0;
}
