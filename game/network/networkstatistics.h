// Traffic statistics of the multiplayer layer: bytes sent and received per component instance, per
// component type and per message type, all-time and over the last second.
#pragma once

#include <deque>
#include <string>

#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/types.h"

class CBaseNetworkComponent;
class CBaseNetworkMessage;

/// One recorded byte count: bytes, time in ms of the real-time clock, group (0 in category queues).
struct STrafficSample
{
    u64 m_Bytes = 0;
    i32 m_Time = 0;
    u8 m_Group = 0;
};

/// Traffic of one component type or message type.
struct SNetworkCategoryStats
{
    u64 m_SentTotal = 0;
    u64 m_SentLastSecond = 0;
    u64 m_ReceivedTotal = 0;
    u64 m_ReceivedLastSecond = 0;
    std::string m_Name;
    std::deque<STrafficSample> m_SentSamples;
    std::deque<STrafficSample> m_ReceivedSamples;
};

/// Groups an instance's traffic is counted in.
constexpr u32 NETWORK_TRAFFIC_GROUPS = 9;

/// Traffic of one component instance, also per group.
struct SNetworkInstanceStats
{
    u64 m_SentTotal = 0;
    u64 m_SentLastSecond = 0;
    u64 m_ReceivedTotal = 0;
    u64 m_ReceivedLastSecond = 0;
    u64 m_GroupSentTotal[NETWORK_TRAFFIC_GROUPS] = {};
    u64 m_GroupSentLastSecond[NETWORK_TRAFFIC_GROUPS] = {};
    u64 m_GroupReceivedTotal[NETWORK_TRAFFIC_GROUPS] = {};
    u64 m_GroupReceivedLastSecond[NETWORK_TRAFFIC_GROUPS] = {};
    std::string m_Name;
    std::deque<STrafficSample> m_SentSamples;
    std::deque<STrafficSample> m_ReceivedSamples;
};

class CNetworkStatistics
{
public:
    /// Samples older than this leave the last-second totals.
    static constexpr i32 WINDOW_MS = 1000;
    /// Purges closer together than this (or exactly this far apart) are skipped.
    static constexpr i32 PURGE_INTERVAL_MS = 100;

    CNetworkStatistics();
    ~CNetworkStatistics();
    CNetworkStatistics(const CNetworkStatistics&) = delete;
    CNetworkStatistics& operator=(const CNetworkStatistics&) = delete;

    /// Counts `bytes` received or sent for a component's type and for the component itself, in `group`
    /// (0 to 8); a null component records nothing.
    void OnComponentReceived(const CBaseNetworkComponent* component, u64 bytes, u8 group);
    void OnComponentSent(const CBaseNetworkComponent* component, u64 bytes, u8 group);
    /// Counts `bytes` received or sent for a message's type; a null message records nothing.
    void OnMessageReceived(const CBaseNetworkMessage* message, u64 bytes);
    void OnMessageSent(const CBaseNetworkMessage* message, u64 bytes);
    /// Drops the component's instance entry; its type's entry stays.
    void RemoveComponent(const CBaseNetworkComponent* component);
    /// The window purge, at most once per 100 ms; the frame time is not used.
    void Update(f32 frame_seconds);

    /// The record of a component type or message type byte, or null. Read it under GetLock.
    SNetworkCategoryStats* FindComponentType(u8 type);
    SNetworkCategoryStats* FindMessageType(u8 type);
    /// The record of a component instance, or null. Read it under GetLock.
    SNetworkInstanceStats* FindInstance(u32 network_id);
    /// The lock that readers of the records and tables hold while they read.
    const CMutex& GetLock() const { return m_Lock; }

    /// The tables, for readers under GetLock. Values are owned by the statistics object.
    THashTable<u32, SNetworkInstanceStats*, u32>& GetInstanceTable() { return m_Instances; }
    THashTable<u32, SNetworkCategoryStats*, u32>& GetComponentTypeTable() { return m_ComponentTypes; }
    THashTable<u32, SNetworkCategoryStats*, u32>& GetMessageTypeTable() { return m_MessageTypes; }

    /// Adds traffic to an instance record / a category record, under the caller's lock.
    static void AddInstanceTraffic(SNetworkInstanceStats* record, bool received, u8 group, u64 bytes);
    static void AddCategoryTraffic(SNetworkCategoryStats* record, bool received, u64 bytes);

private:
    void RecordComponent(const CBaseNetworkComponent* component, u64 bytes, u8 group, bool received);
    void RecordMessage(const CBaseNetworkMessage* message, u64 bytes, bool received);
    SNetworkCategoryStats* FindOrAddCategory(THashTable<u32, SNetworkCategoryStats*, u32>& table, u8 key);

    THashTable<u32, SNetworkInstanceStats*, u32> m_Instances;
    THashTable<u32, SNetworkCategoryStats*, u32> m_ComponentTypes;
    THashTable<u32, SNetworkCategoryStats*, u32> m_MessageTypes;
    CMutex m_Lock; // constructed last, destroyed first
    i32 m_LastPurgeTime = 0;
};
