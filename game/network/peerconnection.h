// The per-peer connection record of a network connection: slot flags, the peer's index, GUID and
// connection information, and the history of the pings sent to it, with the round-trip arithmetic.
#pragma once

#include "game/network/peertransport.h"
#include "libs/corelibs/base/types.h"

/// Peer index of a record or message that belongs to no known peer.
constexpr u8 PeerID_Unknown = 255;
/// Peer GUID of a record that belongs to no known peer.
constexpr u64 PeerGUID_Unknown = ~u64(0);
/// Peer indexes of a session: 0 to MAX_NETWORK_PEERS - 1.
constexpr u32 MAX_NETWORK_PEERS = 8;

/// The connection information of a peer: the kind of address, its external and internal addresses and
/// four texts. Copies are deep; the texts are owned.
struct SPeerConnectionInfo
{
    static constexpr u32 TEXT_COUNT = 4;

    u8 m_AddressKind = 0;
    SNetworkAddress m_ExternalAddress;
    SNetworkAddress m_InternalAddress;

    /// Empty: address kind 0, unassigned addresses, no texts.
    SPeerConnectionInfo() = default;
    SPeerConnectionInfo(const SPeerConnectionInfo& other);
    /// Copies every member of `other` over this one (the texts as copies of their own).
    SPeerConnectionInfo& operator=(const SPeerConnectionInfo& other);
    /// Frees the four texts.
    ~SPeerConnectionInfo();

    /// Text `index` (0 to 3), or null when unset or out of range.
    const char* GetText(u32 index) const { return index < TEXT_COUNT ? m_Texts[index] : nullptr; }
    /// Stores a copy of `text` (null clears) as text `index`; an index of 4 or more changes nothing.
    void SetText(u32 index, const char* text);

private:
    char* m_Texts[TEXT_COUNT] = {};
};

/// One ping sent to a peer: when it was sent and when the answer came (0 until then), in ms.
struct SPingSample
{
    u32 m_SentStamp = 0;
    u32 m_AcknowledgedStamp = 0;
};

/// The record of one remote peer of a session.
struct SPeerConnection
{
    /// Ping samples kept per peer.
    static constexpr u32 MAX_PING_SAMPLES = 16;

    u8 m_Flags = 0;             // bits 0 and 1: slot in use; bits 6 and 7 survive a reset
    u8 m_PeerIndex = PeerID_Unknown;
    u64 m_PeerGUID = PeerGUID_Unknown;
    SPeerConnectionInfo m_ConnectionInfo;
    i32 m_ConnectionValue = -1; // kept for the connection; -1 when unset

    /// An empty record, reset.
    SPeerConnection() { Reset(); }

    /// Returns the record to the unset state: flags keep bits 6 and 7 only, index 255, GUID all ones,
    /// empty connection information, value -1, no ping samples.
    void Reset();
    /// Records a ping that was just sent; the oldest of more than 16 samples is dropped.
    void AddPingSample(const SPingSample& sample);

    /// Number of ping samples held.
    u32 GetPingSampleCount() const { return m_PingCount; }
    /// Ping sample `age` (0 = newest); `age` must be below the count.
    SPingSample& GetPingSample(u32 age);
    const SPingSample& GetPingSample(u32 age) const { return const_cast<SPeerConnection*>(this)->GetPingSample(age); }

private:
    // A ring of the newest samples; m_PingNewest is the slot of the newest.
    SPingSample m_PingSamples[MAX_PING_SAMPLES];
    u32 m_PingNewest = 0;
    u32 m_PingCount = 0;
};

/// Marks the newest sample sent at `sent_stamp` as answered now; false when the record holds none.
bool AcknowledgePing(SPeerConnection* connection, u32 sent_stamp);

/// Mean round trip in ms of the `count` newest answered pings (all of them, up to 16, for a negative
/// count); with fewer than two answered pings the single round trip, or 0 without any.
u32 GetAverageRoundTrip(const SPeerConnection* connection, i32 count);
