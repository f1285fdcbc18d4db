// Network data records: a bit stream with its priority, reziviru flags, addressing, ordering channel
// and recipients; the mapping to transport priorities and reliability kinds, compressed blocks, the
// table of pending receipts and the forwarders that hand a record to the current connection.
#pragma once

#include <array>
#include <vector>

#include "game/network/bitstream.h"
#include "game/network/peerconnection.h"
#include "game/network/peertransport.h"
#include "libs/corelibs/base/types.h"

/// The largest message a peer sends or accepts, in bytes; stated sizes above it are refused.
constexpr u32 NETWORK_MAX_MESSAGE_SIZE = 1u << 20;

/// Reziviru flag bits of a record.
enum EReziviruFlag : u8
{
    E_RF_UNRELIABLE_BIT = 1u << 0,
    E_RF_RELIABLE = 1u << 1,
    E_RF_ORDERED = 1u << 2,
    E_RF_SEQUENCED = 1u << 3,
};

class CNetworkBitStream
{
public:
    /// A new record: priority 1, flags 1, addressing 1 (to all peers), channel 0, empty stream.
    CNetworkBitStream(u8 priority = 1, u8 reziviru_flags = 1, u8 addressing = 1, u8 channel = 0);
    /// A record over a received packet, read in place: priority, flags and addressing 1.
    CNetworkBitStream(const u8* packet_data, u64 bit_count);
    /// A record that takes over a received packet's bytes.
    CNetworkBitStream(std::vector<u8>&& packet_data, u64 bit_count);

    /// Appends a recipient: 255 is ignored; a peer above 7 or a ninth recipient asserts and is ignored.
    void AddRecipient(u8 recipient);
    u8 GetNumberOfRecipients() const { return m_NumberOfRecipients; }
    u8 GetRecipient(u32 index) const { return index < m_NumberOfRecipients ? m_Recipients[index] : PeerID_Unknown; }

    /// The transport reliability kind for the flags; `with_receipt` asks for an acknowledgement receipt.
    EPacketReliability GetReliability(bool with_receipt) const;
    /// LOW_PRIORITY for 0, HIGH_PRIORITY for 2, MEDIUM_PRIORITY otherwise.
    EPacketPriority GetPriority() const;

    /// Writes a compressed block of `size` bytes of `data`; no data (or a failed compression) writes two
    /// zero sizes.
    void WriteCompressed(const void* data, u32 size);
    /// Reads a compressed block into `out` (replacing what it held) and returns its uncompressed size;
    /// 0 on any failure, and then nothing is read and `out` is unchanged.
    u32 ReadCompressed(std::vector<u8>* out);

    /// Reads `count` bytes at the current bit position; false when fewer bits remain.
    bool ReadBits(void* buffer, u64 count) { return m_BitStream.ReadBytes(buffer, count); }
    /// Moves to the next byte boundary, then reads `count` bytes.
    bool ReadAligned(void* buffer, u64 count) { return m_BitStream.ReadAlignedBytes(buffer, count); }
    /// Writes `count` bytes at the current bit position.
    void WriteBits(const void* buffer, u64 count) { m_BitStream.WriteBytes(buffer, count); }
    /// Pads to the next byte boundary, then writes `count` bytes.
    void WriteAligned(const void* buffer, u64 count) { m_BitStream.WriteAlignedBytes(buffer, count); }
    /// Moves the read position forward by `count` bytes; false when fewer remain.
    bool Skip(u16 count) { return m_BitStream.SkipBytes(count); }
    /// Writes `count` bytes at `bit_position`, keeping the write position; false when they would reach
    /// past the written bits.
    bool WriteAt(const void* buffer, u64 count, u64 bit_position)
    {
        return m_BitStream.WriteBytesAt(buffer, count, bit_position);
    }
    /// Typed write and read of one value (see BitStream).
    template <typename T>
    void Write(const T& value) { m_BitStream.Write(value); }
    template <typename T>
    bool Read(T& value) { return m_BitStream.Read(value); }

    BitStream& GetBitStream() { return m_BitStream; }
    const BitStream& GetBitStream() const { return m_BitStream; }

    u8 m_Priority;
    u8 m_ReziviruFlags;
    u8 m_Addressing;   // 1: to all peers (the first recipient, if any, excluded); 0: to the recipients
    u8 m_Channel;
    u8 m_SenderPeerIndex = PeerID_Unknown;
    u64 m_SenderGUID = PeerGUID_Unknown;

private:
    BitStream m_BitStream;
    u8 m_NumberOfRecipients = 0;
    std::array<u8, MAX_NETWORK_PEERS> m_Recipients;
};

/// One tracked value with the receipt of the message that last carried it; {0, 0} when cleared.
struct SPendingReceipt
{
    u32 m_Value = 0;
    u32 m_ReceiptId = 0;
};

/// Values tracked per table.
constexpr u32 PENDING_RECEIPT_SLOTS = 8;
typedef SPendingReceipt SPendingReceiptTable[PENDING_RECEIPT_SLOTS];

/// Bit i set when values[i] differs from the value stored in slot i.
u8 GetChangedReceiptMask(const SPendingReceiptTable& table, const u32 (&values)[PENDING_RECEIPT_SLOTS]);
/// For every bit i of `mask`: slot i = {values[i], receipt_id}.
void StorePendingReceipts(SPendingReceiptTable& table, const u32 (&values)[PENDING_RECEIPT_SLOTS], u8 mask,
                          u32 receipt_id);
/// Clears every slot that carries `receipt_id`, so its value counts as changed again.
void ClearPendingReceipt(SPendingReceiptTable& table, u32 receipt_id);

/// Sends the record through the current session's connection; false without one.
bool SendToSession(const CNetworkBitStream& record);
/// The same with an acknowledgement receipt; the receipt number, 0 without a connection.
u32 SendToSessionWithReceipt(const CNetworkBitStream& record);
