// The network connection of a session: the transport it sends through, its state, the local and host
// peer indexes and one record per remote peer; and the process-wide current connection.
#pragma once

#include "game/network/networkbitstream.h"
#include "game/network/peerconnection.h"
#include "game/network/peertransport.h"

/// State bits of a connection.
enum ENetworkConnectionState : u8
{
    E_NCS_CONNECTING = 1u << 0,
    E_NCS_NETWORKED_GAME = 1u << 1,
    E_NCS_ACTIVE = 1u << 2,
};

/// The first port a connection tries.
constexpr u16 NETWORK_DEFAULT_PORT = 4369;

class CNetworkConnection
{
public:
    /// A connection over `transport` (not owned), not started, with eight reset peer records.
    explicit CNetworkConnection(IPeerTransport* transport);
    CNetworkConnection(const CNetworkConnection&) = delete;
    CNetworkConnection& operator=(const CNetworkConnection&) = delete;
    /// Shuts the transport down.
    ~CNetworkConnection();

    /// Starts as a host on `port` (4369 for 0), trying the next port while one is in use; the local and
    /// host peer index become 0. False, with the error logged, when no port can be had.
    bool Start(u16 port);
    /// Starts the transport on 4369 or the next free port and connects to the host.
    bool Connect(const SNetworkAddress& host);
    /// Closes every peer connection and stops the transport.
    void Disconnect();

    /// Sends the record's bits with its priority, reliability and channel: to all peers when its
    /// addressing is 1 (its first recipient excluded), else to each recipient. Only while active and
    /// either the local peer index is known or a connection attempt is under way.
    bool Send(const CNetworkBitStream& record);
    /// The same with an acknowledgement receipt when `with_receipt` is set; the receipt number of the
    /// last send, 0 when nothing was sent.
    u32 Send(const CNetworkBitStream& record, bool with_receipt);

    /// Takes the next received packet into `record`, with the sender's peer index (255 when the origin
    /// matches no peer record) and GUID; false when none is waiting. `origin` receives the address.
    bool Receive(CNetworkBitStream* record, SNetworkAddress* origin);

    /// The record of peer `index` (0 to 7), null for a larger index.
    SPeerConnection* GetPeerConnection(u32 index);
    /// The in-use record (bit 0 or 1 of its flags) whose external address is `address`, or null.
    SPeerConnection* FindPeerByAddress(const SNetworkAddress& address);
    /// Resets the record of `index` and fills it for a newly known peer (slot in use); null for an index
    /// above 7.
    SPeerConnection* OpenPeerSlot(u8 index, const SNetworkAddress& address, u64 guid);
    /// Resets the record of `index` and drops its transport connection.
    void ClosePeerSlot(u8 index);

    u8 GetState() const { return m_State; }
    u8 GetLocalPeerIndex() const { return m_LocalPeerIndex; }
    u8 GetHostPeerIndex() const { return m_HostPeerIndex; }
    void SetLocalPeerIndex(u8 index) { m_LocalPeerIndex = index; }
    void SetHostPeerIndex(u8 index) { m_HostPeerIndex = index; }
    /// True when the local peer is the session's host.
    bool IsHost() const { return m_LocalPeerIndex != PeerID_Unknown && m_LocalPeerIndex == m_HostPeerIndex; }
    IPeerTransport* GetTransport() const { return m_Transport; }

private:
    bool StartTransport(u16 first_port);
    u32 SendRecord(const CNetworkBitStream& record, EPacketReliability reliability);

    IPeerTransport* m_Transport;
    u8 m_State = 0;
    u8 m_LocalPeerIndex = PeerID_Unknown;
    u8 m_HostPeerIndex = PeerID_Unknown;
    SPeerConnection m_Peers[MAX_NETWORK_PEERS];
};

/// The process-wide spare record that stands in for the sender of a packet that matches no peer: built on
/// first use, reset and refilled from the sender (GUID, address) by each such receive; its index stays 255.
SPeerConnection* GetSparePeerConnection();

/// The connection of the current session, or null outside a session.
CNetworkConnection* NetworkGetCurrentConnection();
/// Makes `connection` the current session's connection (null: no session).
void NetworkSetCurrentConnection(CNetworkConnection* connection);
