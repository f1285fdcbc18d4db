// The loopback hub and the transport that sends and receives through it.
#include "game/network/loopbacktransport.h"

#include "game/network/networkclock.h"

bool PacketReliabilityIsReliable(EPacketReliability reliability)
{
    switch (reliability)
    {
    case RELIABLE:
    case RELIABLE_ORDERED:
    case RELIABLE_SEQUENCED:
    case RELIABLE_WITH_ACK_RECEIPT:
    case RELIABLE_ORDERED_WITH_ACK_RECEIPT:
        return true;
    default:
        return false;
    }
}

const char* PeerStartupResultName(EPeerStartupResult result)
{
    switch (result)
    {
#define PEER_STARTUP_RESULT_NAME(name, text)                                                                 \
    case name:                                                                                               \
        return text;
        PEER_STARTUP_RESULT_LIST(PEER_STARTUP_RESULT_NAME)
#undef PEER_STARTUP_RESULT_NAME
    }
    return "unknown";
}

namespace
{
bool IsOrdered(EPacketReliability reliability)
{
    return reliability == RELIABLE_ORDERED || reliability == RELIABLE_ORDERED_WITH_ACK_RECEIPT;
}

bool IsSequenced(EPacketReliability reliability)
{
    return reliability == UNRELIABLE_SEQUENCED || reliability == RELIABLE_SEQUENCED;
}

bool HasReceipt(EPacketReliability reliability)
{
    return reliability == UNRELIABLE_WITH_ACK_RECEIPT || reliability == RELIABLE_WITH_ACK_RECEIPT ||
           reliability == RELIABLE_ORDERED_WITH_ACK_RECEIPT;
}

// Kinds whose packets the receiver acknowledges.
bool IsAcknowledged(EPacketReliability reliability)
{
    return PacketReliabilityIsReliable(reliability) || reliability == UNRELIABLE_WITH_ACK_RECEIPT;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Hub

CLoopbackHub::CLoopbackHub(u32 seed) : m_RandomState(seed ? seed : 1)
{
}

void CLoopbackHub::SetLossProbability(f32 probability)
{
    m_LossProbability = probability < 0.0f ? 0.0f : (probability > 1.0f ? 1.0f : probability);
}

bool CLoopbackHub::Bind(CLoopbackTransport* transport, u16 port)
{
    return m_Endpoints.emplace(port, transport).second;
}

void CLoopbackHub::Unbind(CLoopbackTransport* transport)
{
    for (auto it = m_Endpoints.begin(); it != m_Endpoints.end(); ++it)
    {
        if (it->second == transport)
        {
            m_Endpoints.erase(it);
            return;
        }
    }
}

bool CLoopbackHub::Deliver(const SLoopbackDatagram& datagram, const SNetworkAddress& to, bool lossy)
{
    if (to.m_Host != LOOPBACK_HOST)
        return false;
    auto it = m_Endpoints.find(to.m_Port);
    if (it == m_Endpoints.end())
        return false;
    if (lossy && m_LossProbability > 0.0f)
    {
        // xorshift32: a small generator whose sequence depends only on the seed.
        m_RandomState ^= m_RandomState << 13;
        m_RandomState ^= m_RandomState >> 17;
        m_RandomState ^= m_RandomState << 5;
        if (f32(m_RandomState) / 4294967296.0f < m_LossProbability)
        {
            ++m_LostCount;
            return true;
        }
    }
    SLoopbackDatagram copy = datagram;
    it->second->Arrive(std::move(copy));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Transport

CLoopbackTransport::CLoopbackTransport(CLoopbackHub* hub) : m_Hub(hub), m_GUID(hub->NextGUID())
{
}

CLoopbackTransport::~CLoopbackTransport()
{
    Shutdown();
}

EPeerStartupResult CLoopbackTransport::Startup(u16 port)
{
    if (m_Started)
        return E_PSR_ALREADY_STARTED;
    if (port == 0)
        return E_PSR_INVALID_PORT;
    if (!m_Hub->Bind(this, port))
        return E_PSR_PORT_IN_USE;
    m_Started = true;
    m_LocalAddress = {CLoopbackHub::LOOPBACK_HOST, port};
    return E_PSR_STARTED;
}

bool CLoopbackTransport::Connect(const SNetworkAddress& host)
{
    if (!m_Started)
        return false;
    if (host == m_LocalAddress || FindRemote(host))
        return false;
    m_Connecting.push_back(host);
    const SLoopbackDatagram request = MakeDatagram(E_LDK_CONNECT);
    if (!m_Hub->Deliver(request, host, false))
    {
        m_Connecting.pop_back();
        PushEvent(E_PTM_CONNECTION_ATTEMPT_FAILED, host, ~u64(0));
    }
    return true;
}

u32 CLoopbackTransport::Send(const u8* data, u64 bit_count, EPacketPriority /*priority*/,
                             EPacketReliability reliability, u8 channel, const SNetworkAddress& to, bool broadcast)
{
    // Loopback delivery is immediate, so the priority has nothing to reorder.
    if (!m_Started || channel >= NUMBER_OF_ORDERED_STREAMS || bit_count == 0 || !data)
        return 0;
    if (reliability > RELIABLE_ORDERED_WITH_ACK_RECEIPT)
        return 0;
    std::vector<SRemote*> targets;
    if (broadcast)
    {
        for (auto& remote : m_Remotes)
            if (remote->m_Address != to)
                targets.push_back(remote.get());
    }
    else if (SRemote* remote = FindRemote(to))
        targets.push_back(remote);
    else
        return 0;

    const u64 now = NetworkClockGetRealTimeMs();
    if (++m_LastReceipt == 0)
        m_LastReceipt = 1;
    SLoopbackDatagram datagram = MakeDatagram(E_LDK_DATA);
    datagram.m_Reliability = reliability;
    datagram.m_Channel = channel;
    datagram.m_Payload.assign(data, data + (bit_count + 7) / 8);
    datagram.m_BitCount = bit_count;
    for (SRemote* remote : targets)
    {
        datagram.m_MessageNumber = 0;
        datagram.m_OrderIndex = 0;
        if (IsOrdered(reliability))
            datagram.m_OrderIndex = remote->m_NextOrderIndex[channel]++;
        else if (IsSequenced(reliability))
            datagram.m_OrderIndex = remote->m_NextSequenceIndex[channel]++;
        if (IsAcknowledged(reliability))
            datagram.m_MessageNumber = remote->m_NextMessageNumber++;
        if (PacketReliabilityIsReliable(reliability))
            remote->m_Unacknowledged[datagram.m_MessageNumber] = datagram;
        else if (HasReceipt(reliability))
            remote->m_UnreliableReceiptSentMs[datagram.m_MessageNumber] = now;
        if (HasReceipt(reliability))
            remote->m_Receipts[datagram.m_MessageNumber] = m_LastReceipt;
        remote->m_LastSentMs = now;
        m_Hub->Deliver(datagram, remote->m_Address, true);
    }
    return m_LastReceipt;
}

bool CLoopbackTransport::Receive(SPeerPacket* packet)
{
    if (m_Received.empty())
        Update();
    if (m_Received.empty())
        return false;
    *packet = std::move(m_Received.front());
    m_Received.pop_front();
    return true;
}

void CLoopbackTransport::CloseConnection(const SNetworkAddress& peer, bool notify)
{
    if (!FindRemote(peer))
        return;
    if (notify)
        SendControl(E_LDK_DISCONNECT, peer);
    RemoveRemote(peer);
}

void CLoopbackTransport::Shutdown()
{
    if (!m_Started)
        return;
    while (!m_Remotes.empty())
        CloseConnection(m_Remotes.back()->m_Address, true);
    m_Hub->Unbind(this);
    m_Started = false;
    m_LocalAddress = UNASSIGNED_NETWORK_ADDRESS;
    m_Connecting.clear();
    m_Inbox.clear();
    m_Received.clear();
}

u64 CLoopbackTransport::GetUnacknowledgedCount() const
{
    u64 count = 0;
    for (const auto& remote : m_Remotes)
        count += remote->m_Unacknowledged.size();
    return count;
}

void CLoopbackTransport::Update()
{
    if (!m_Started)
        return;
    const u64 now = NetworkClockGetRealTimeMs();
    while (!m_Inbox.empty())
    {
        SLoopbackDatagram datagram = std::move(m_Inbox.front());
        m_Inbox.pop_front();
        SRemote* remote = FindRemote(datagram.m_From);
        if (remote)
            remote->m_LastHeardMs = now;
        switch (datagram.m_Kind)
        {
        case E_LDK_CONNECT:
            if (!remote)
            {
                AddRemote(datagram.m_From, datagram.m_FromGUID, now);
                PushEvent(E_PTM_NEW_INCOMING_CONNECTION, datagram.m_From, datagram.m_FromGUID);
            }
            SendControl(E_LDK_ACCEPT, datagram.m_From);
            break;
        case E_LDK_ACCEPT:
            for (auto it = m_Connecting.begin(); it != m_Connecting.end(); ++it)
            {
                if (*it == datagram.m_From)
                {
                    m_Connecting.erase(it);
                    AddRemote(datagram.m_From, datagram.m_FromGUID, now);
                    PushEvent(E_PTM_CONNECTION_REQUEST_ACCEPTED, datagram.m_From, datagram.m_FromGUID);
                    break;
                }
            }
            break;
        case E_LDK_DISCONNECT:
            if (remote)
            {
                PushEvent(E_PTM_DISCONNECTION_NOTIFICATION, datagram.m_From, remote->m_GUID);
                RemoveRemote(datagram.m_From);
            }
            break;
        case E_LDK_KEEPALIVE:
            break;
        case E_LDK_ACK:
            if (remote)
                HandleAck(remote, datagram.m_MessageNumber);
            break;
        case E_LDK_DATA:
            // Data from an address without a connection is not accepted.
            if (remote)
                HandleData(remote, std::move(datagram));
            break;
        }
    }

    for (size_t i = 0; i < m_Remotes.size();)
    {
        SRemote* remote = m_Remotes[i].get();
        if (now - remote->m_LastHeardMs > m_TimeoutMs && now > remote->m_LastHeardMs)
        {
            PushEvent(E_PTM_CONNECTION_LOST, remote->m_Address, remote->m_GUID);
            m_Remotes.erase(m_Remotes.begin() + i);
            continue;
        }
        for (const auto& [number, datagram] : remote->m_Unacknowledged)
            m_Hub->Deliver(datagram, remote->m_Address, true);
        for (auto it = remote->m_UnreliableReceiptSentMs.begin(); it != remote->m_UnreliableReceiptSentMs.end();)
        {
            if (now - it->second < RECEIPT_LOSS_MS || now < it->second)
            {
                ++it;
                continue;
            }
            auto receipt = remote->m_Receipts.find(it->first);
            if (receipt != remote->m_Receipts.end())
            {
                PushReceipt(E_PTM_SND_RECEIPT_LOSS, *remote, receipt->second);
                remote->m_Receipts.erase(receipt);
            }
            it = remote->m_UnreliableReceiptSentMs.erase(it);
        }
        if (!remote->m_Unacknowledged.empty())
            remote->m_LastSentMs = now;
        if (now - remote->m_LastSentMs >= KEEPALIVE_INTERVAL_MS && now > remote->m_LastSentMs)
        {
            SendControl(E_LDK_KEEPALIVE, remote->m_Address);
            remote->m_LastSentMs = now;
        }
        ++i;
    }
}

void CLoopbackTransport::HandleData(SRemote* remote, SLoopbackDatagram&& datagram)
{
    const EPacketReliability reliability = datagram.m_Reliability;
    const u8 channel = datagram.m_Channel;
    if (channel >= NUMBER_OF_ORDERED_STREAMS)
        return;
    if (IsAcknowledged(reliability))
    {
        // Every copy is acknowledged, since an earlier acknowledgement may have been lost; only the
        // first copy is delivered.
        SLoopbackDatagram ack = MakeDatagram(E_LDK_ACK);
        ack.m_MessageNumber = datagram.m_MessageNumber;
        m_Hub->Deliver(ack, remote->m_Address, true);
        if (PacketReliabilityIsReliable(reliability) &&
            !remote->m_ReceivedMessageNumbers.insert(datagram.m_MessageNumber).second)
            return;
    }
    if (IsSequenced(reliability))
    {
        if (datagram.m_OrderIndex < remote->m_ExpectedSequenceIndex[channel])
            return;
        remote->m_ExpectedSequenceIndex[channel] = datagram.m_OrderIndex + 1;
        PushData(datagram);
        return;
    }
    if (!IsOrdered(reliability))
    {
        PushData(datagram);
        return;
    }
    u32& expected = remote->m_ExpectedOrderIndex[channel];
    if (datagram.m_OrderIndex != expected)
    {
        if (datagram.m_OrderIndex > expected)
            remote->m_HeldBack[channel].emplace(datagram.m_OrderIndex, std::move(datagram));
        return;
    }
    PushData(datagram);
    ++expected;
    auto& held = remote->m_HeldBack[channel];
    for (auto it = held.find(expected); it != held.end(); it = held.find(expected))
    {
        PushData(it->second);
        held.erase(it);
        ++expected;
    }
}

CLoopbackTransport::SRemote* CLoopbackTransport::FindRemote(const SNetworkAddress& address)
{
    for (auto& remote : m_Remotes)
        if (remote->m_Address == address)
            return remote.get();
    return nullptr;
}

CLoopbackTransport::SRemote* CLoopbackTransport::AddRemote(const SNetworkAddress& address, u64 guid, u64 now)
{
    auto remote = std::make_unique<SRemote>();
    remote->m_Address = address;
    remote->m_GUID = guid;
    remote->m_LastHeardMs = now;
    remote->m_LastSentMs = now;
    m_Remotes.push_back(std::move(remote));
    return m_Remotes.back().get();
}

void CLoopbackTransport::RemoveRemote(const SNetworkAddress& address)
{
    for (auto it = m_Remotes.begin(); it != m_Remotes.end(); ++it)
    {
        if ((*it)->m_Address == address)
        {
            m_Remotes.erase(it);
            return;
        }
    }
}

SLoopbackDatagram CLoopbackTransport::MakeDatagram(ELoopbackDatagramKind kind) const
{
    SLoopbackDatagram datagram;
    datagram.m_From = m_LocalAddress;
    datagram.m_FromGUID = m_GUID;
    datagram.m_Kind = kind;
    return datagram;
}

void CLoopbackTransport::SendControl(ELoopbackDatagramKind kind, const SNetworkAddress& to)
{
    m_Hub->Deliver(MakeDatagram(kind), to, false);
}

void CLoopbackTransport::PushEvent(EPeerTransportMessage message, const SNetworkAddress& origin, u64 origin_guid)
{
    SPeerPacket packet;
    packet.m_Origin = origin;
    packet.m_OriginGUID = origin_guid;
    packet.m_Data.push_back(u8(message));
    packet.m_BitCount = 8;
    m_Received.push_back(std::move(packet));
}

void CLoopbackTransport::HandleAck(SRemote* remote, u32 message_number)
{
    remote->m_Unacknowledged.erase(message_number);
    remote->m_UnreliableReceiptSentMs.erase(message_number);
    auto receipt = remote->m_Receipts.find(message_number);
    if (receipt == remote->m_Receipts.end())
        return;
    PushReceipt(E_PTM_SND_RECEIPT_ACKED, *remote, receipt->second);
    remote->m_Receipts.erase(receipt);
}

void CLoopbackTransport::PushReceipt(EPeerTransportMessage message, const SRemote& remote, u32 receipt)
{
    PushEvent(message, remote.m_Address, remote.m_GUID);
    SPeerPacket& packet = m_Received.back();
    for (u32 i = 0; i < 4; ++i)
        packet.m_Data.push_back(u8(receipt >> (8 * i)));
    packet.m_BitCount += 32;
}

void CLoopbackTransport::PushData(const SLoopbackDatagram& datagram)
{
    SPeerPacket packet;
    packet.m_Origin = datagram.m_From;
    packet.m_OriginGUID = datagram.m_FromGUID;
    packet.m_Data = datagram.m_Payload;
    packet.m_BitCount = datagram.m_BitCount;
    m_Received.push_back(std::move(packet));
}
