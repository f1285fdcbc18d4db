// The peer transport: the message layer under a network connection. It starts on a port, connects to
// a host, sends byte packets with a priority, a reliability kind and an ordering channel, and hands
// back received packets with their origin.
#pragma once

#include <vector>

#include "libs/corelibs/base/types.h"

/// How urgently a packet goes out.
enum EPacketPriority : u8
{
    IMMEDIATE_PRIORITY,
    HIGH_PRIORITY,
    MEDIUM_PRIORITY,
    LOW_PRIORITY,
};

/// What the transport guarantees for a packet. Sequenced kinds drop a packet older than the newest one
/// received on its channel; ordered kinds hold a packet back until the ones before it have arrived.
enum EPacketReliability : u8
{
    UNRELIABLE,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED,
    UNRELIABLE_WITH_ACK_RECEIPT,
    RELIABLE_WITH_ACK_RECEIPT,
    RELIABLE_ORDERED_WITH_ACK_RECEIPT,
};

/// True for the kinds that are sent again until the receiver acknowledges them.
bool PacketReliabilityIsReliable(EPacketReliability reliability);

/// Ordering channels per peer.
constexpr u8 NUMBER_OF_ORDERED_STREAMS = 32;

/// First bytes of the packets that the transport itself produces; game messages use other ids.
enum EPeerTransportMessage : u8
{
    E_PTM_SND_RECEIPT_ACKED = 14, // followed by the u32 receipt number
    E_PTM_SND_RECEIPT_LOSS = 15,  // followed by the u32 receipt number
    E_PTM_CONNECTION_REQUEST_ACCEPTED = 16,
    E_PTM_CONNECTION_ATTEMPT_FAILED = 17,
    E_PTM_NEW_INCOMING_CONNECTION = 19,
    E_PTM_DISCONNECTION_NOTIFICATION = 21,
    E_PTM_CONNECTION_LOST = 22,
};

/// The address of a peer: an IPv4 host in host byte order and a port.
struct SNetworkAddress
{
    u32 m_Host = 0;
    u16 m_Port = 0;

    bool operator==(const SNetworkAddress& other) const { return m_Host == other.m_Host && m_Port == other.m_Port; }
    bool operator!=(const SNetworkAddress& other) const { return !(*this == other); }
    /// True for the unassigned address (host and port 0).
    bool IsUnassigned() const { return m_Host == 0 && m_Port == 0; }
};

/// The unassigned address: as an excluded system of a broadcast it excludes nobody.
constexpr SNetworkAddress UNASSIGNED_NETWORK_ADDRESS = {};

/// One received packet: its origin, the origin's 64-bit identifier and the bytes with their bit count.
struct SPeerPacket
{
    SNetworkAddress m_Origin;
    u64 m_OriginGUID = ~u64(0);
    std::vector<u8> m_Data;
    u64 m_BitCount = 0;
};

#define PEER_STARTUP_RESULT_LIST(X)                                                                          \
    X(E_PSR_STARTED, "started")                                                                              \
    X(E_PSR_ALREADY_STARTED, "already started")                                                              \
    X(E_PSR_PORT_IN_USE, "port in use")                                                                      \
    X(E_PSR_INVALID_PORT, "invalid port")                                                                    \
    X(E_PSR_FAILED, "failed")

/// Result of IPeerTransport::Startup.
enum EPeerStartupResult : u8
{
#define PEER_STARTUP_RESULT_ENUM(name, text) name,
    PEER_STARTUP_RESULT_LIST(PEER_STARTUP_RESULT_ENUM)
#undef PEER_STARTUP_RESULT_ENUM
};

/// The text of a startup result.
const char* PeerStartupResultName(EPeerStartupResult result);

/// A message layer between peers.
class IPeerTransport
{
public:
    virtual ~IPeerTransport() = default;

    /// Starts listening on `port` (0 is not a port).
    virtual EPeerStartupResult Startup(u16 port) = 0;
    /// Starts connecting to a host; the outcome arrives later as E_PTM_CONNECTION_REQUEST_ACCEPTED or
    /// E_PTM_CONNECTION_ATTEMPT_FAILED. False when the transport is not started.
    virtual bool Connect(const SNetworkAddress& host) = 0;
    /// Sends `bit_count` bits of `data` to `to`, or with `broadcast` to every connected peer except
    /// `to`. Returns the packet's receipt number (never 0), or 0 when nothing could be sent. The kinds
    /// with an acknowledgement receipt later produce E_PTM_SND_RECEIPT_ACKED or E_PTM_SND_RECEIPT_LOSS
    /// with that number, once per receiving peer.
    virtual u32 Send(const u8* data, u64 bit_count, EPacketPriority priority, EPacketReliability reliability,
                     u8 channel, const SNetworkAddress& to, bool broadcast) = 0;
    /// Takes the next received packet; false when none is waiting.
    virtual bool Receive(SPeerPacket* packet) = 0;
    /// Drops the connection to a peer, telling it so when `notify` is set.
    virtual void CloseConnection(const SNetworkAddress& peer, bool notify) = 0;
    /// Milliseconds without a word from a peer after which its connection counts as lost.
    virtual void SetTimeoutTime(u32 milliseconds) = 0;
    /// Closes every connection (telling the peers) and stops listening.
    virtual void Shutdown() = 0;
    /// The transport's own address (unassigned until started).
    virtual SNetworkAddress GetLocalAddress() const = 0;
    /// The transport's own 64-bit identifier.
    virtual u64 GetGUID() const = 0;
};
