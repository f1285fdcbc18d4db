// Traffic statistics: recording, the last-second window purge and the look-ups.
#include "game/network/networkstatistics.h"

#include "game/network/networkclock.h"
#include "game/network/networkcomponent.h"
#include "libs/corelibs/base/assert.h"

namespace
{
i32 NowMs()
{
    return i32(NetworkClockGetRealTimeMs());
}

void AddTo(u64* total, u64* last_second, u64 bytes)
{
    *total += bytes;
    *last_second += bytes;
}

// Removes the samples older than the window from the front of a queue; `on_expired` takes each one.
template <typename F>
void PurgeQueue(std::deque<STrafficSample>& queue, F&& on_expired)
{
    const i64 now = NowMs();
    while (!queue.empty() && i64(queue.front().m_Time) + CNetworkStatistics::WINDOW_MS < now)
    {
        on_expired(queue.front());
        queue.pop_front();
    }
}

void PurgeCategory(SNetworkCategoryStats* record)
{
    PurgeQueue(record->m_SentSamples, [record](const STrafficSample& s) { record->m_SentLastSecond -= s.m_Bytes; });
    PurgeQueue(record->m_ReceivedSamples,
               [record](const STrafficSample& s) { record->m_ReceivedLastSecond -= s.m_Bytes; });
}

void PurgeInstance(SNetworkInstanceStats* record)
{
    PurgeQueue(record->m_SentSamples, [record](const STrafficSample& s) {
        record->m_SentLastSecond -= s.m_Bytes;
        record->m_GroupSentLastSecond[s.m_Group] -= s.m_Bytes;
    });
    PurgeQueue(record->m_ReceivedSamples, [record](const STrafficSample& s) {
        record->m_ReceivedLastSecond -= s.m_Bytes;
        record->m_GroupReceivedLastSecond[s.m_Group] -= s.m_Bytes;
    });
}

template <typename V>
void DeleteValues(THashTable<u32, V*, u32>& table)
{
    for (u64 it = table.GetFirst(); table.IsValid(it); it = table.GetNext(it))
        delete *table.GetValue(it);
    table.Clear();
}
} // namespace

CNetworkStatistics::CNetworkStatistics() : m_Instances(256, 64), m_ComponentTypes(32, 32), m_MessageTypes(64, 32)
{
}

CNetworkStatistics::~CNetworkStatistics()
{
    DeleteValues(m_Instances);
    DeleteValues(m_ComponentTypes);
    DeleteValues(m_MessageTypes);
}

void CNetworkStatistics::AddInstanceTraffic(SNetworkInstanceStats* record, bool received, u8 group, u64 bytes)
{
    const i32 now = NowMs();
    // Groups above 8 are a caller's mistake; they are counted in group 8 so the totals stay whole.
    VD_ASSERT(group < NETWORK_TRAFFIC_GROUPS);
    if (group >= NETWORK_TRAFFIC_GROUPS)
        group = NETWORK_TRAFFIC_GROUPS - 1;
    if (received)
    {
        AddTo(&record->m_ReceivedTotal, &record->m_ReceivedLastSecond, bytes);
        AddTo(&record->m_GroupReceivedTotal[group], &record->m_GroupReceivedLastSecond[group], bytes);
        record->m_ReceivedSamples.push_back({bytes, now, group});
    }
    else
    {
        AddTo(&record->m_SentTotal, &record->m_SentLastSecond, bytes);
        AddTo(&record->m_GroupSentTotal[group], &record->m_GroupSentLastSecond[group], bytes);
        record->m_SentSamples.push_back({bytes, now, group});
    }
}

void CNetworkStatistics::AddCategoryTraffic(SNetworkCategoryStats* record, bool received, u64 bytes)
{
    const i32 now = NowMs();
    if (received)
    {
        AddTo(&record->m_ReceivedTotal, &record->m_ReceivedLastSecond, bytes);
        record->m_ReceivedSamples.push_back({bytes, now, 0});
    }
    else
    {
        AddTo(&record->m_SentTotal, &record->m_SentLastSecond, bytes);
        record->m_SentSamples.push_back({bytes, now, 0});
    }
}

SNetworkCategoryStats* CNetworkStatistics::FindOrAddCategory(THashTable<u32, SNetworkCategoryStats*, u32>& table,
                                                             u8 key)
{
    if (SNetworkCategoryStats** found = table.Find(key))
        return *found;
    SNetworkCategoryStats* record = new SNetworkCategoryStats();
    if (!table.Insert(key, record))
    {
        delete record;
        return nullptr;
    }
    return record;
}

void CNetworkStatistics::RecordComponent(const CBaseNetworkComponent* component, u64 bytes, u8 group, bool received)
{
    if (!component)
        return;
    CScopedMutexLock lock(m_Lock);
    const char* name = component->GetTypeName();
    if (SNetworkCategoryStats* category = FindOrAddCategory(m_ComponentTypes, component->GetComponentType()))
    {
        if (category->m_Name.empty() && name)
            category->m_Name = name;
        AddCategoryTraffic(category, received, bytes);
    }
    SNetworkInstanceStats* instance = nullptr;
    if (SNetworkInstanceStats** found = m_Instances.Find(component->GetNetworkID()))
        instance = *found;
    else
    {
        instance = new SNetworkInstanceStats();
        if (!m_Instances.Insert(component->GetNetworkID(), instance))
        {
            delete instance;
            return;
        }
    }
    if (instance->m_Name.empty() && name)
        instance->m_Name = name;
    AddInstanceTraffic(instance, received, group, bytes);
}

void CNetworkStatistics::RecordMessage(const CBaseNetworkMessage* message, u64 bytes, bool received)
{
    if (!message)
        return;
    CScopedMutexLock lock(m_Lock);
    SNetworkCategoryStats* category = FindOrAddCategory(m_MessageTypes, u8(message->GetMessageTypeId()));
    if (!category)
        return;
    if (category->m_Name.empty())
        category->m_Name = message->GetTypeName();
    AddCategoryTraffic(category, received, bytes);
}

void CNetworkStatistics::OnComponentReceived(const CBaseNetworkComponent* component, u64 bytes, u8 group)
{
    RecordComponent(component, bytes, group, true);
}

void CNetworkStatistics::OnComponentSent(const CBaseNetworkComponent* component, u64 bytes, u8 group)
{
    RecordComponent(component, bytes, group, false);
}

void CNetworkStatistics::OnMessageReceived(const CBaseNetworkMessage* message, u64 bytes)
{
    RecordMessage(message, bytes, true);
}

void CNetworkStatistics::OnMessageSent(const CBaseNetworkMessage* message, u64 bytes)
{
    RecordMessage(message, bytes, false);
}

void CNetworkStatistics::RemoveComponent(const CBaseNetworkComponent* component)
{
    if (!component)
        return;
    CScopedMutexLock lock(m_Lock);
    if (SNetworkInstanceStats** found = m_Instances.Find(component->GetNetworkID()))
    {
        delete *found;
        m_Instances.Remove(component->GetNetworkID());
    }
}

void CNetworkStatistics::Update(f32 /*frame_seconds*/)
{
    const i32 now = NowMs();
    if (i64(now) - i64(m_LastPurgeTime) <= PURGE_INTERVAL_MS)
        return;
    {
        CScopedMutexLock lock(m_Lock);
        for (u64 it = m_ComponentTypes.GetFirst(); m_ComponentTypes.IsValid(it); it = m_ComponentTypes.GetNext(it))
            PurgeCategory(*m_ComponentTypes.GetValue(it));
        for (u64 it = m_MessageTypes.GetFirst(); m_MessageTypes.IsValid(it); it = m_MessageTypes.GetNext(it))
            PurgeCategory(*m_MessageTypes.GetValue(it));
        for (u64 it = m_Instances.GetFirst(); m_Instances.IsValid(it); it = m_Instances.GetNext(it))
            PurgeInstance(*m_Instances.GetValue(it));
    }
    m_LastPurgeTime = now;
}

SNetworkCategoryStats* CNetworkStatistics::FindComponentType(u8 type)
{
    SNetworkCategoryStats** found = m_ComponentTypes.Find(type);
    return found ? *found : nullptr;
}

SNetworkCategoryStats* CNetworkStatistics::FindMessageType(u8 type)
{
    SNetworkCategoryStats** found = m_MessageTypes.Find(type);
    return found ? *found : nullptr;
}

SNetworkInstanceStats* CNetworkStatistics::FindInstance(u32 network_id)
{
    SNetworkInstanceStats** found = m_Instances.Find(network_id);
    return found ? *found : nullptr;
}
