// The session clock and its time-sync message.
#include "game/network/networksessionclock.h"

#include "game/network/networkclock.h"
#include "game/network/networkconnection.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace
{
CNetworkSessionClock* s_Instance = nullptr;

u32 NowMs()
{
    return u32(NetworkClockGetRealTimeMs());
}
} // namespace

SSplitMilliseconds SplitMilliseconds(u32 milliseconds)
{
    SSplitMilliseconds split;
    split.m_Days = u8(milliseconds / 86400000u);
    milliseconds %= 86400000u;
    split.m_Hours = u8(milliseconds / 3600000u);
    milliseconds %= 3600000u;
    split.m_Minutes = u8(milliseconds / 60000u);
    milliseconds %= 60000u;
    split.m_Seconds = u8(milliseconds / 1000u);
    split.m_Milliseconds = u16(milliseconds % 1000u);
    return split;
}

u32 GetHalfRoundTripToHost()
{
    CNetworkConnection* connection = NetworkGetCurrentConnection();
    if (!connection)
        return 0;
    return GetAverageRoundTrip(connection->GetPeerConnection(connection->GetHostPeerIndex()), 1) / 2;
}

CNetworkSessionClock::CNetworkSessionClock()
{
    s_Instance = this;
}

CNetworkSessionClock::~CNetworkSessionClock()
{
    if (s_Instance == this)
        s_Instance = nullptr;
}

CNetworkSessionClock* CNetworkSessionClock::GetInstance()
{
    return s_Instance;
}

void CNetworkSessionClock::Start()
{
    m_StartTime = NowMs();
    m_Accumulator = 0.0f;
}

void CNetworkSessionClock::Update(f32 frame_seconds)
{
    m_SessionTime = NowMs() - u32(m_StartTime);
    const CNetworkConnection* connection = NetworkGetCurrentConnection();
    if (connection && !connection->IsHost())
        return;
    m_Accumulator += frame_seconds;
    if (m_Accumulator >= 1.0f)
    {
        m_Accumulator = m_Accumulator - 1.0f < 1.0f ? m_Accumulator - 1.0f : 1.0f;
        SendStartTime();
    }
}

void CNetworkSessionClock::SendStartTime()
{
    VD_ASSERT_MSG(m_StartTime != 0, "SendStartTime when start time == 0");
    if (!NetworkGetCurrentConnection())
        return;
    CNetworkBitStream record(1, E_RF_SEQUENCED);
    record.Write(E_NMI_NETWORK_TIME_SYNC);
    record.Write(m_SessionTime);
    SendToSession(record);
}

void CNetworkSessionClock::SetStartFromSessionTime(u32 session_time)
{
    m_StartTime = u32(NowMs() - session_time - GetHalfRoundTripToHost());
}

bool CNetworkSessionClock::ReadHandshakeTime(CNetworkBitStream* record)
{
    u32 session_time = 0;
    if (!record->Read(session_time))
        return false;
    m_SessionTime = session_time;
    SetStartFromSessionTime(session_time);
    return true;
}

bool CNetworkSessionClock::HandleTimeMessage(CNetworkBitStream* record)
{
    BitStream& bits = record->GetBitStream();
    const u64 start = bits.GetReadOffset();
    u8 id = 0;
    if (!record->Read(id) || id != E_NMI_NETWORK_TIME_SYNC)
    {
        bits.SetReadOffset(start);
        return false;
    }
    // Only the host sets the session's time; a time from any other peer would let it shift everyone's
    // clock.
    const CNetworkConnection* connection = NetworkGetCurrentConnection();
    const bool from_host = connection && record->m_SenderPeerIndex != PeerID_Unknown &&
                           record->m_SenderPeerIndex == connection->GetHostPeerIndex() && !connection->IsHost();
    u32 session_time = 0;
    if (!from_host || !record->Read(session_time))
    {
        VD_LOG_WARNING("Net_Warning", "Ignored time-sync message from peer %i (%s)", i32(record->m_SenderPeerIndex),
                       from_host ? "too short" : "not the host");
        bits.SetReadOffset(start);
        return true;
    }
    SetStartFromSessionTime(session_time);
    return true;
}

void CNetworkSessionClock::WriteStamp(CNetworkBitStream* record) const
{
    record->Write(m_SessionTime);
}
