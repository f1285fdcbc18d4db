// Per-peer connection records: ping history, reset, connection information copies, round trips.
#include "game/network/peerconnection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/network/tests/networktestclock.h"

TEST(PeerConnection, PingHistoryKeepsTheSixteenNewestNewestFirst)
{
    SPeerConnection peer;
    for (u32 i = 1; i <= 20; ++i)
        peer.AddPingSample({i * 10, 0});
    ASSERT_EQ(16u, peer.GetPingSampleCount());
    for (u32 age = 0; age < 16; ++age)
        EXPECT_EQ((20 - age) * 10, peer.GetPingSample(age).m_SentStamp) << age;
}

TEST(PeerConnection, ResetKeepsOnlyTheHighFlagBits)
{
    SPeerConnection peer;
    peer.m_Flags = 0xFF;
    peer.m_PeerIndex = 3;
    peer.m_PeerGUID = 77;
    peer.m_ConnectionValue = 12;
    peer.m_ConnectionInfo.m_AddressKind = 2;
    peer.m_ConnectionInfo.m_ExternalAddress = {0x7F000001, 4369};
    peer.m_ConnectionInfo.SetText(3, "name");
    peer.AddPingSample({100, 180});

    peer.Reset();
    EXPECT_EQ(0xC0, peer.m_Flags);
    EXPECT_EQ(PeerID_Unknown, peer.m_PeerIndex);
    EXPECT_EQ(PeerGUID_Unknown, peer.m_PeerGUID);
    EXPECT_EQ(-1, peer.m_ConnectionValue);
    EXPECT_EQ(0, peer.m_ConnectionInfo.m_AddressKind);
    EXPECT_TRUE(peer.m_ConnectionInfo.m_ExternalAddress.IsUnassigned());
    EXPECT_EQ(nullptr, peer.m_ConnectionInfo.GetText(3));
    EXPECT_EQ(0u, peer.GetPingSampleCount());
    EXPECT_EQ(0u, GetAverageRoundTrip(&peer, -1));
}

TEST(PeerConnection, ConnectionInfoCopiesOwnTheirTexts)
{
    SPeerConnectionInfo info;
    info.m_AddressKind = 1;
    info.m_InternalAddress = {0x0A000001, 5000};
    info.SetText(0, "host");
    info.SetText(2, "guid");
    info.SetText(4, "ignored");
    EXPECT_EQ(nullptr, info.GetText(4));

    SPeerConnectionInfo copy(info);
    info.SetText(0, "changed");
    ASSERT_NE(nullptr, copy.GetText(0));
    EXPECT_STREQ("host", copy.GetText(0));
    EXPECT_STREQ("guid", copy.GetText(2));
    EXPECT_EQ(nullptr, copy.GetText(1));
    EXPECT_EQ(info.m_InternalAddress, copy.m_InternalAddress);

    copy = info;
    EXPECT_STREQ("changed", copy.GetText(0));
}

TEST(PeerConnection, AverageRoundTripOverAnsweredPings)
{
    struct SCase
    {
        std::vector<SPingSample> m_OldestFirst;
        i32 m_Count;
        u32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{}, -1, 0, "no samples"},
        {{{1000, 0}, {2000, 0}}, -1, 0, "none answered"},
        {{{1000, 1080}}, -1, 80, "one answered"},
        {{{1000, 1080}, {2000, 2120}}, -1, 100, "two answered"},
        {{{1000, 1080}, {2000, 2120}, {3000, 0}}, -1, 100, "unanswered pings are passed over"},
        {{{1000, 1080}, {2000, 2120}}, 1, 120, "count 1 takes the newest answered"},
        {{{1000, 1080}, {2000, 2120}}, 0, 0, "count 0 takes none"},
        {{{0xFFFFFFF0u, 0x00000010u}}, -1, 0x20, "stamps that wrap"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SPeerConnection peer;
        for (const SPingSample& sample : c.m_OldestFirst)
            peer.AddPingSample(sample);
        EXPECT_EQ(c.m_Expected, GetAverageRoundTrip(&peer, c.m_Count));
    }
    EXPECT_EQ(0u, GetAverageRoundTrip(nullptr, -1));
}

TEST(PeerConnection, AcknowledgePingStampsTheNewestMatchingSample)
{
    CTestNetworkClock clock(5000);
    SPeerConnection peer;
    peer.AddPingSample({4000, 0});
    peer.AddPingSample({4500, 0});
    peer.AddPingSample({4000, 0});

    EXPECT_TRUE(AcknowledgePing(&peer, 4000));
    EXPECT_EQ(5000u, peer.GetPingSample(0).m_AcknowledgedStamp);
    EXPECT_EQ(0u, peer.GetPingSample(1).m_AcknowledgedStamp);
    EXPECT_EQ(0u, peer.GetPingSample(2).m_AcknowledgedStamp);
    EXPECT_FALSE(AcknowledgePing(&peer, 4200));
    EXPECT_FALSE(AcknowledgePing(nullptr, 4000));
    EXPECT_EQ(1000u, GetAverageRoundTrip(&peer, -1));
}
