// Traffic statistics: totals, the last-second window and its purge interval, names and removal.
#include "game/network/networkstatistics.h"

#include <gtest/gtest.h>

#include "game/network/networkcomponent.h"
#include "game/network/tests/networktestclock.h"

namespace
{
class CNamedComponent : public CBaseNetworkComponent
{
public:
    CNamedComponent(u32 id, u8 type, const char* name) : CBaseNetworkComponent(id, type), m_Name(name) {}
    const char* GetTypeName() const override { return m_Name; }

private:
    const char* m_Name;
};

struct NetworkStatisticsTest : testing::Test
{
    CTestNetworkClock m_Clock{5000};
    CNetworkStatistics m_Stats;
};
} // namespace

TEST_F(NetworkStatisticsTest, ZeroBytesCreateTheEntryWithItsName)
{
    CNamedComponent component(12, 3, "Animal");
    m_Stats.OnComponentSent(&component, 0, 0);
    SNetworkCategoryStats* type = m_Stats.FindComponentType(3);
    SNetworkInstanceStats* instance = m_Stats.FindInstance(12);
    ASSERT_NE(nullptr, type);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ("Animal", type->m_Name);
    EXPECT_EQ("Animal", instance->m_Name);
    EXPECT_EQ(0u, type->m_SentTotal);
    EXPECT_EQ(1u, type->m_SentSamples.size());
    EXPECT_EQ(1u, instance->m_SentSamples.size());
    EXPECT_EQ(nullptr, m_Stats.FindComponentType(4));

    m_Stats.OnComponentSent(nullptr, 10, 0);
    m_Stats.OnMessageSent(nullptr, 10);
    EXPECT_EQ(0u, type->m_SentTotal);
}

TEST_F(NetworkStatisticsTest, SamplesLeaveTheWindowOnlyWhenOlderThanASecond)
{
    CNamedComponent component(1, 1, "Player");
    m_Stats.OnComponentReceived(&component, 30, 2);
    m_Stats.OnComponentSent(&component, 7, 8);
    SNetworkInstanceStats* instance = m_Stats.FindInstance(1);
    EXPECT_EQ(30u, instance->m_ReceivedLastSecond) << "without a purge the window holds everything";

    m_Clock.Advance(1000);
    m_Stats.Update(0.0f);
    EXPECT_EQ(30u, instance->m_ReceivedLastSecond) << "exactly a second old stays";
    EXPECT_EQ(7u, instance->m_GroupSentLastSecond[8]);

    m_Clock.Advance(101);
    m_Stats.Update(0.0f);
    EXPECT_EQ(0u, instance->m_ReceivedLastSecond);
    EXPECT_EQ(0u, instance->m_GroupReceivedLastSecond[2]);
    EXPECT_EQ(0u, instance->m_SentLastSecond);
    EXPECT_EQ(0u, instance->m_GroupSentLastSecond[8]);
    EXPECT_EQ(30u, instance->m_ReceivedTotal);
    EXPECT_EQ(30u, instance->m_GroupReceivedTotal[2]);
    EXPECT_EQ(0u, m_Stats.FindComponentType(1)->m_ReceivedLastSecond);
    EXPECT_EQ(30u, m_Stats.FindComponentType(1)->m_ReceivedTotal);
}

TEST(NetworkStatistics, PurgesCloserThanTheIntervalAreSkipped)
{
    struct SCase
    {
        u64 m_Gap;
        bool m_SecondPurges;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {50, false, "50 ms apart"},
        {100, false, "exactly 100 ms apart"},
        {101, true, "101 ms apart"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CTestNetworkClock clock(5000);
        CNetworkStatistics stats;
        CBaseNetworkMessage message(1);
        stats.OnMessageSent(&message, 10);
        clock.Advance(1000);
        stats.Update(0.0f); // purges; the sample is exactly a second old and stays
        EXPECT_EQ(10u, stats.FindMessageType(1)->m_SentLastSecond);
        clock.Advance(c.m_Gap);
        stats.Update(0.0f);
        EXPECT_EQ(c.m_SecondPurges ? 0u : 10u, stats.FindMessageType(1)->m_SentLastSecond);
    }
}

TEST_F(NetworkStatisticsTest, NamesComeFromTheFirstNonEmptyRecord)
{
    CNamedComponent unnamed(1, 5, "");
    CNamedComponent first(2, 5, "Vehicle");
    CNamedComponent later(3, 5, "Boat");
    m_Stats.OnComponentSent(&unnamed, 1, 0);
    EXPECT_EQ("", m_Stats.FindComponentType(5)->m_Name);
    m_Stats.OnComponentSent(&first, 1, 0);
    m_Stats.OnComponentSent(&later, 1, 0);
    EXPECT_EQ("Vehicle", m_Stats.FindComponentType(5)->m_Name);
    EXPECT_EQ("Boat", m_Stats.FindInstance(3)->m_Name);

    CBaseNetworkComponent base(9, 6);
    m_Stats.OnComponentSent(&base, 1, 0);
    EXPECT_EQ("Unknown", m_Stats.FindComponentType(6)->m_Name);
}

TEST_F(NetworkStatisticsTest, RemovingAComponentDropsOnlyItsInstanceEntry)
{
    CNamedComponent component(40, 2, "Door");
    m_Stats.OnComponentSent(&component, 100, 0);
    m_Stats.RemoveComponent(&component);
    EXPECT_EQ(nullptr, m_Stats.FindInstance(40));
    m_Stats.RemoveComponent(&component);
    m_Stats.RemoveComponent(nullptr);

    m_Stats.OnComponentSent(&component, 5, 0);
    EXPECT_EQ(105u, m_Stats.FindComponentType(2)->m_SentTotal);
    EXPECT_EQ(5u, m_Stats.FindInstance(40)->m_SentTotal);
}

TEST_F(NetworkStatisticsTest, MessageTypesAreKeyedByTheirLowByte)
{
    CBaseNetworkMessage loading(3);
    CBaseNetworkMessage wrapped(3 + 256);
    CBaseNetworkMessage outside(300);
    m_Stats.OnMessageReceived(&loading, 4);
    m_Stats.OnMessageReceived(&wrapped, 6);
    m_Stats.OnMessageSent(&outside, 1);
    EXPECT_EQ(10u, m_Stats.FindMessageType(3)->m_ReceivedTotal);
    EXPECT_EQ("LoadingStarted", m_Stats.FindMessageType(3)->m_Name);
    EXPECT_EQ("Unknown", m_Stats.FindMessageType(300 & 0xFF)->m_Name);
    EXPECT_STREQ("Unknown", CBaseNetworkMessage(72).GetTypeName());
    EXPECT_STREQ("AnimalDespawned", CBaseNetworkMessage(7).GetTypeName());
}

TEST_F(NetworkStatisticsTest, GroupWindowsAddUpToTheInstanceWindow)
{
    CNamedComponent component(7, 1, "Player");
    for (u8 group = 0; group < NETWORK_TRAFFIC_GROUPS; ++group)
    {
        m_Stats.OnComponentSent(&component, group + 1, group);
        m_Clock.Advance(150);
        m_Stats.Update(0.0f);
    }
    const SNetworkInstanceStats* instance = m_Stats.FindInstance(7);
    u64 sum = 0;
    for (u64 bytes : instance->m_GroupSentLastSecond)
        sum += bytes;
    EXPECT_EQ(instance->m_SentLastSecond, sum);
    EXPECT_LT(instance->m_SentLastSecond, instance->m_SentTotal) << "the early samples have left the window";
}
