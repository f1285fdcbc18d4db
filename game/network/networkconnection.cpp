// The network connection: start, connect, send with the record's kinds, receive with the sender's
// peer index, and the per-peer records.
#include "game/network/networkconnection.h"

#include "libs/corelibs/base/log.h"

namespace
{
CNetworkConnection* s_CurrentConnection = nullptr;
} // namespace

CNetworkConnection* NetworkGetCurrentConnection()
{
    return s_CurrentConnection;
}

void NetworkSetCurrentConnection(CNetworkConnection* connection)
{
    s_CurrentConnection = connection;
}

CNetworkConnection::CNetworkConnection(IPeerTransport* transport) : m_Transport(transport)
{
}

CNetworkConnection::~CNetworkConnection()
{
    if (s_CurrentConnection == this)
        s_CurrentConnection = nullptr;
    Disconnect();
}

bool CNetworkConnection::StartTransport(u16 first_port)
{
    EPeerStartupResult result = E_PSR_FAILED;
    for (u32 port = first_port ? first_port : NETWORK_DEFAULT_PORT; port <= 65534; ++port)
    {
        result = m_Transport->Startup(u16(port));
        if (result != E_PSR_PORT_IN_USE)
            break;
    }
    if (result != E_PSR_STARTED)
    {
        VD_LOG_ERROR("Net_Error", "CNetworkConnection::Start - Unable to bind socket. RakNet::StartupResult %d",
                     i32(result));
        return false;
    }
    m_State |= E_NCS_ACTIVE | E_NCS_NETWORKED_GAME;
    return true;
}

bool CNetworkConnection::Start(u16 port)
{
    if (!StartTransport(port))
        return false;
    m_LocalPeerIndex = 0;
    m_HostPeerIndex = 0;
    return true;
}

bool CNetworkConnection::Connect(const SNetworkAddress& host)
{
    if (!StartTransport(NETWORK_DEFAULT_PORT))
        return false;
    if (!m_Transport->Connect(host))
    {
        Disconnect();
        return false;
    }
    m_State |= E_NCS_CONNECTING;
    return true;
}

void CNetworkConnection::Disconnect()
{
    if (m_State & E_NCS_ACTIVE)
        m_Transport->Shutdown();
    m_State = 0;
    m_LocalPeerIndex = PeerID_Unknown;
    m_HostPeerIndex = PeerID_Unknown;
    for (SPeerConnection& peer : m_Peers)
        peer.Reset();
}

bool CNetworkConnection::Send(const CNetworkBitStream& record)
{
    return SendRecord(record, record.GetReliability(false)) != 0;
}

u32 CNetworkConnection::Send(const CNetworkBitStream& record, bool with_receipt)
{
    return SendRecord(record, record.GetReliability(with_receipt));
}

u32 CNetworkConnection::SendRecord(const CNetworkBitStream& record, EPacketReliability reliability)
{
    if (!(m_State & E_NCS_ACTIVE) || (m_LocalPeerIndex == PeerID_Unknown && !(m_State & E_NCS_CONNECTING)))
        return 0;
    const BitStream& bits = record.GetBitStream();
    if (record.m_Addressing == 1)
    {
        SNetworkAddress excluded = UNASSIGNED_NETWORK_ADDRESS;
        if (record.GetNumberOfRecipients() > 0)
        {
            if (SPeerConnection* peer = GetPeerConnection(record.GetRecipient(0)))
                excluded = peer->m_ConnectionInfo.m_ExternalAddress;
        }
        const u32 receipt = m_Transport->Send(bits.GetData(), bits.GetNumberOfBitsUsed(), record.GetPriority(),
                                              reliability, record.m_Channel, excluded, true);
        if (receipt == 0)
            VD_LOG_ERROR("Net_Error", "CNetworkConnection::Send - Error broadcasting message");
        return receipt;
    }
    if (record.GetNumberOfRecipients() == 0)
    {
        VD_LOG_ERROR("DEFAULT", "Sending targeted message with no recipients");
        return 0;
    }
    u32 receipt = 0;
    for (u32 i = 0; i < record.GetNumberOfRecipients(); ++i)
    {
        const u8 recipient = record.GetRecipient(i);
        SPeerConnection* peer = GetPeerConnection(recipient);
        const u32 sent = peer ? m_Transport->Send(bits.GetData(), bits.GetNumberOfBitsUsed(), record.GetPriority(),
                                                  reliability, record.m_Channel,
                                                  peer->m_ConnectionInfo.m_ExternalAddress, false)
                              : 0;
        if (sent == 0)
        {
            VD_LOG_ERROR("Net_Error", "CNetworkConnection::Send - Error sending message to Peer[%i]", i32(recipient));
            return 0;
        }
        receipt = sent;
    }
    return receipt;
}

bool CNetworkConnection::Receive(CNetworkBitStream* record, SNetworkAddress* origin)
{
    if (!(m_State & E_NCS_ACTIVE))
        return false;
    SPeerPacket packet;
    if (!m_Transport->Receive(&packet))
        return false;
    SPeerConnection* peer = FindPeerByAddress(packet.m_Origin);
    if (!peer)
    {
        // A sender that matches no peer is described by the spare record, refilled for each such packet.
        peer = GetSparePeerConnection();
        peer->Reset();
        peer->m_PeerGUID = packet.m_OriginGUID;
        peer->m_ConnectionInfo.m_ExternalAddress = packet.m_Origin;
    }
    *record = CNetworkBitStream(std::move(packet.m_Data), packet.m_BitCount);
    record->m_SenderPeerIndex = peer->m_PeerIndex;
    record->m_SenderGUID = packet.m_OriginGUID;
    if (origin)
        *origin = packet.m_Origin;
    return true;
}

SPeerConnection* GetSparePeerConnection()
{
    static SPeerConnection s_Spare;
    return &s_Spare;
}

SPeerConnection* CNetworkConnection::GetPeerConnection(u32 index)
{
    return index < MAX_NETWORK_PEERS ? &m_Peers[index] : nullptr;
}

SPeerConnection* CNetworkConnection::FindPeerByAddress(const SNetworkAddress& address)
{
    for (SPeerConnection& peer : m_Peers)
        if ((peer.m_Flags & 0x3) && peer.m_ConnectionInfo.m_ExternalAddress == address)
            return &peer;
    return nullptr;
}

SPeerConnection* CNetworkConnection::OpenPeerSlot(u8 index, const SNetworkAddress& address, u64 guid)
{
    SPeerConnection* peer = GetPeerConnection(index);
    if (!peer)
        return nullptr;
    peer->Reset();
    peer->m_Flags |= 0x1;
    peer->m_PeerIndex = index;
    peer->m_PeerGUID = guid;
    peer->m_ConnectionInfo.m_ExternalAddress = address;
    return peer;
}

void CNetworkConnection::ClosePeerSlot(u8 index)
{
    SPeerConnection* peer = GetPeerConnection(index);
    if (!peer)
        return;
    if (peer->m_Flags & 0x3)
        m_Transport->CloseConnection(peer->m_ConnectionInfo.m_ExternalAddress, true);
    peer->Reset();
}
