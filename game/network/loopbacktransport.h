// The in-process peer transport: a hub that stands in for the network between transports of one
// process, with optional loss injection, and the transport that sends and receives through it with
// acknowledgements, resends, ordering, sequencing and time-outs.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/network/peertransport.h"

/// Kinds of datagram that travel between loopback transports.
enum ELoopbackDatagramKind : u8
{
    E_LDK_DATA,
    E_LDK_ACK,
    E_LDK_CONNECT,
    E_LDK_ACCEPT,
    E_LDK_DISCONNECT,
    E_LDK_KEEPALIVE,
};

/// One datagram on the loopback hub.
struct SLoopbackDatagram
{
    SNetworkAddress m_From;
    u64 m_FromGUID = 0;
    ELoopbackDatagramKind m_Kind = E_LDK_DATA;
    EPacketReliability m_Reliability = UNRELIABLE;
    u8 m_Channel = 0;
    u32 m_MessageNumber = 0; // reliable kinds: the number the receiver acknowledges
    u32 m_OrderIndex = 0;    // ordered and sequenced kinds: the place on the channel
    std::vector<u8> m_Payload;
    u64 m_BitCount = 0;
};

class CLoopbackTransport;

/// The network between the loopback transports of one process: ports on the host 127.0.0.1. Data and
/// acknowledgement datagrams are lost with the configured probability (from a seeded generator, so
/// runs repeat); connection control datagrams always arrive. Not thread-safe: one thread drives the
/// hub and all its transports.
class CLoopbackHub
{
public:
    /// The host address of every loopback port.
    static constexpr u32 LOOPBACK_HOST = 0x7F000001u;

    /// A hub without endpoints and without loss; `seed` starts the loss generator.
    explicit CLoopbackHub(u32 seed = 1);
    CLoopbackHub(const CLoopbackHub&) = delete;
    CLoopbackHub& operator=(const CLoopbackHub&) = delete;

    /// Probability from 0 (none) to 1 (all) that a data or acknowledgement datagram is lost.
    void SetLossProbability(f32 probability);
    /// Datagrams lost so far.
    u64 GetLostCount() const { return m_LostCount; }

private:
    friend class CLoopbackTransport;

    bool Bind(CLoopbackTransport* transport, u16 port);
    void Unbind(CLoopbackTransport* transport);
    // Hands the datagram to the transport at `to`; false when no transport listens there. A lossy
    // datagram may be lost on the way (that still counts as sent).
    bool Deliver(const SLoopbackDatagram& datagram, const SNetworkAddress& to, bool lossy);
    u64 NextGUID() { return ++m_LastGUID; }

    std::map<u16, CLoopbackTransport*> m_Endpoints;
    u32 m_RandomState;
    f32 m_LossProbability = 0.0f;
    u64 m_LostCount = 0;
    u64 m_LastGUID = 0;
};

/// A peer transport on a loopback hub. Reliable kinds are sent again on every update until the
/// receiver acknowledges them; ordered kinds are held back until the packets before them on their
/// channel have arrived; sequenced kinds drop a packet older than the newest one delivered. The hub must
/// outlive its transports.
class CLoopbackTransport : public IPeerTransport
{
public:
    /// Keep-alive interval towards a peer to which nothing else was sent.
    static constexpr u64 KEEPALIVE_INTERVAL_MS = 1000;
    /// An unreliable packet with a receipt whose acknowledgement has not come after this long is lost.
    static constexpr u64 RECEIPT_LOSS_MS = 1000;

    explicit CLoopbackTransport(CLoopbackHub* hub);
    ~CLoopbackTransport() override;
    CLoopbackTransport(const CLoopbackTransport&) = delete;
    CLoopbackTransport& operator=(const CLoopbackTransport&) = delete;

    EPeerStartupResult Startup(u16 port) override;
    bool Connect(const SNetworkAddress& host) override;
    u32 Send(const u8* data, u64 bit_count, EPacketPriority priority, EPacketReliability reliability, u8 channel,
             const SNetworkAddress& to, bool broadcast) override;
    /// Runs Update when no packet is waiting, then takes the next one.
    bool Receive(SPeerPacket* packet) override;
    void CloseConnection(const SNetworkAddress& peer, bool notify) override;
    void SetTimeoutTime(u32 milliseconds) override { m_TimeoutMs = milliseconds; }
    void Shutdown() override;
    SNetworkAddress GetLocalAddress() const override { return m_LocalAddress; }
    u64 GetGUID() const override { return m_GUID; }

    /// Works off the arrived datagrams, sends unacknowledged reliable packets again, sends keep-alives
    /// and drops peers that have been silent for longer than the time-out.
    void Update();
    /// Peers with an open connection.
    u32 GetConnectionCount() const { return u32(m_Remotes.size()); }
    /// Reliable packets sent and not yet acknowledged, over all peers.
    u64 GetUnacknowledgedCount() const;

private:
    friend class CLoopbackHub;

    struct SRemote
    {
        SNetworkAddress m_Address;
        u64 m_GUID = 0;
        u64 m_LastHeardMs = 0;
        u64 m_LastSentMs = 0;
        u32 m_NextMessageNumber = 1;
        u32 m_NextOrderIndex[NUMBER_OF_ORDERED_STREAMS] = {};
        u32 m_NextSequenceIndex[NUMBER_OF_ORDERED_STREAMS] = {};
        u32 m_ExpectedOrderIndex[NUMBER_OF_ORDERED_STREAMS] = {};
        u32 m_ExpectedSequenceIndex[NUMBER_OF_ORDERED_STREAMS] = {};
        std::map<u32, SLoopbackDatagram> m_Unacknowledged;             // by message number
        std::map<u32, SLoopbackDatagram> m_HeldBack[NUMBER_OF_ORDERED_STREAMS]; // by order index
        std::set<u32> m_ReceivedMessageNumbers;
        std::map<u32, u32> m_Receipts;                 // message number -> receipt, for kinds with one
        std::map<u32, u64> m_UnreliableReceiptSentMs;  // message number -> send time, unreliable kinds
    };

    void Arrive(SLoopbackDatagram&& datagram) { m_Inbox.push_back(std::move(datagram)); }
    SRemote* FindRemote(const SNetworkAddress& address);
    SRemote* AddRemote(const SNetworkAddress& address, u64 guid, u64 now);
    void RemoveRemote(const SNetworkAddress& address);
    SLoopbackDatagram MakeDatagram(ELoopbackDatagramKind kind) const;
    void SendControl(ELoopbackDatagramKind kind, const SNetworkAddress& to);
    void PushEvent(EPeerTransportMessage message, const SNetworkAddress& origin, u64 origin_guid);
    void PushData(const SLoopbackDatagram& datagram);
    void PushReceipt(EPeerTransportMessage message, const SRemote& remote, u32 receipt);
    void HandleAck(SRemote* remote, u32 message_number);
    void HandleData(SRemote* remote, SLoopbackDatagram&& datagram);

    CLoopbackHub* m_Hub;
    bool m_Started = false;
    SNetworkAddress m_LocalAddress;
    u64 m_GUID;
    u32 m_TimeoutMs = 10000;
    u32 m_LastReceipt = 0;
    std::vector<std::unique_ptr<SRemote>> m_Remotes;
    std::vector<SNetworkAddress> m_Connecting;
    std::deque<SLoopbackDatagram> m_Inbox;
    std::deque<SPeerPacket> m_Received;
};
