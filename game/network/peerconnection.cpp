// The per-peer connection record and its round-trip arithmetic.
#include "game/network/peerconnection.h"

#include "game/network/networkclock.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/text/strutil.h"

SPeerConnectionInfo::SPeerConnectionInfo(const SPeerConnectionInfo& other)
{
    *this = other;
}

SPeerConnectionInfo& SPeerConnectionInfo::operator=(const SPeerConnectionInfo& other)
{
    if (this == &other)
        return *this;
    m_AddressKind = other.m_AddressKind;
    m_ExternalAddress = other.m_ExternalAddress;
    m_InternalAddress = other.m_InternalAddress;
    for (u32 i = 0; i < TEXT_COUNT; ++i)
        SetText(i, other.m_Texts[i]);
    return *this;
}

SPeerConnectionInfo::~SPeerConnectionInfo()
{
    for (u32 i = 0; i < TEXT_COUNT; ++i)
        SetText(i, nullptr);
}

void SPeerConnectionInfo::SetText(u32 index, const char* text)
{
    if (index >= TEXT_COUNT)
        return;
    char* copy = text ? AllocatorStrDup(AllocatorGetDefault(), text) : nullptr;
    AllocatorFree(AllocatorGetDefault(), m_Texts[index]);
    m_Texts[index] = copy;
}

void SPeerConnection::Reset()
{
    m_Flags &= 0xC0;
    m_PeerIndex = PeerID_Unknown;
    m_PeerGUID = PeerGUID_Unknown;
    m_ConnectionInfo = SPeerConnectionInfo();
    m_ConnectionValue = -1;
    m_PingNewest = 0;
    m_PingCount = 0;
}

void SPeerConnection::AddPingSample(const SPingSample& sample)
{
    m_PingNewest = (m_PingNewest + 1) % MAX_PING_SAMPLES;
    m_PingSamples[m_PingNewest] = sample;
    if (m_PingCount < MAX_PING_SAMPLES)
        ++m_PingCount;
}

SPingSample& SPeerConnection::GetPingSample(u32 age)
{
    VD_ASSERT(age < m_PingCount);
    return m_PingSamples[(m_PingNewest + MAX_PING_SAMPLES - age % MAX_PING_SAMPLES) % MAX_PING_SAMPLES];
}

bool AcknowledgePing(SPeerConnection* connection, u32 sent_stamp)
{
    if (!connection)
        return false;
    for (u32 age = 0; age < connection->GetPingSampleCount(); ++age)
    {
        SPingSample& sample = connection->GetPingSample(age);
        if (sample.m_SentStamp == sent_stamp)
        {
            sample.m_AcknowledgedStamp = u32(NetworkClockGetRealTimeMs());
            return true;
        }
    }
    return false;
}

u32 GetAverageRoundTrip(const SPeerConnection* connection, i32 count)
{
    if (!connection)
        return 0;
    const u32 wanted = count < 0 ? SPeerConnection::MAX_PING_SAMPLES : u32(count);
    u64 sum = 0;
    u32 taken = 0;
    for (u32 age = 0; age < connection->GetPingSampleCount() && taken < wanted; ++age)
    {
        const SPingSample& sample = connection->GetPingSample(age);
        if (sample.m_AcknowledgedStamp == 0)
            continue;
        sum += u32(sample.m_AcknowledgedStamp - sample.m_SentStamp);
        ++taken;
    }
    return taken < 2 ? u32(sum) : u32(sum / taken);
}
