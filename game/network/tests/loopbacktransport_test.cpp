// Peer connections over the loopback hub: connecting, addressing, the record's reliability kinds with
// and without loss, disconnection and time-outs.
#include "game/network/loopbacktransport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/network/networkconnection.h"
#include "game/network/tests/networktestsession.h"

namespace
{
// Everything waiting at a connection: the first byte (or u32 payload) of each packet with its sender.
struct SReceived
{
    u8 m_Sender;
    u32 m_Value;
};

std::vector<SReceived> ReceiveAll(CNetworkConnection& connection)
{
    std::vector<SReceived> received;
    CNetworkBitStream record;
    while (connection.Receive(&record, nullptr))
    {
        u32 value = 0;
        if (record.GetBitStream().GetNumberOfBitsUsed() >= 32)
            record.Read(value);
        else
        {
            u8 id = 0;
            record.Read(id);
            value = id;
        }
        received.push_back({record.m_SenderPeerIndex, value});
    }
    return received;
}

// Two started transports on one hub: a host on 4369 and a client on 5000, not yet connected.
struct LoopbackPairTest : testing::Test
{
    void SetUp() override
    {
        ASSERT_EQ(E_PSR_STARTED, m_Host.Startup(4369));
        ASSERT_EQ(E_PSR_STARTED, m_Client.Startup(5000));
    }

    CTestNetworkClock m_Clock;
    CLoopbackHub m_Hub;
    CLoopbackTransport m_Host{&m_Hub};
    CLoopbackTransport m_Client{&m_Hub};
};

CNetworkBitStream MakeRecord(u32 value, u8 flags, u8 addressing = 1)
{
    CNetworkBitStream record(1, flags, addressing);
    record.Write(value);
    return record;
}
} // namespace

TEST(LoopbackTransport, StartupRefusesPortsInUseAndInvalidPorts)
{
    CLoopbackHub hub;
    CLoopbackTransport a(&hub), b(&hub);
    EXPECT_EQ(E_PSR_INVALID_PORT, a.Startup(0));
    EXPECT_EQ(E_PSR_STARTED, a.Startup(4369));
    EXPECT_EQ(E_PSR_ALREADY_STARTED, a.Startup(4370));
    EXPECT_EQ(E_PSR_PORT_IN_USE, b.Startup(4369));
    EXPECT_STREQ("port in use", PeerStartupResultName(E_PSR_PORT_IN_USE));

    CNetworkConnection connection(&b);
    ASSERT_TRUE(connection.Start(4369));
    EXPECT_EQ(4370, b.GetLocalAddress().m_Port) << "the next free port";
    EXPECT_TRUE(connection.IsHost());
}

TEST_F(LoopbackPairTest, ConnectingReportsToBothSidesAndToNobodyReportsFailure)
{
    CLoopbackTransport& host = m_Host;
    CLoopbackTransport& client = m_Client;
    EXPECT_FALSE(CLoopbackTransport(&m_Hub).Connect(host.GetLocalAddress())) << "not started";
    ASSERT_TRUE(client.Connect(host.GetLocalAddress()));

    SPeerPacket packet;
    ASSERT_TRUE(host.Receive(&packet));
    EXPECT_EQ(E_PTM_NEW_INCOMING_CONNECTION, packet.m_Data[0]);
    EXPECT_EQ(client.GetLocalAddress(), packet.m_Origin);
    EXPECT_EQ(client.GetGUID(), packet.m_OriginGUID);
    ASSERT_TRUE(client.Receive(&packet));
    EXPECT_EQ(E_PTM_CONNECTION_REQUEST_ACCEPTED, packet.m_Data[0]);
    EXPECT_EQ(host.GetLocalAddress(), packet.m_Origin);

    ASSERT_TRUE(client.Connect({CLoopbackHub::LOOPBACK_HOST, 6000}));
    ASSERT_TRUE(client.Receive(&packet));
    EXPECT_EQ(E_PTM_CONNECTION_ATTEMPT_FAILED, packet.m_Data[0]);
    EXPECT_EQ(1u, client.GetConnectionCount());
}

TEST(LoopbackTransport, RecordsReachTheirRecipientsWithTheSendersPeerIndex)
{
    CTestNetworkSession session(3);

    struct SCase
    {
        u32 m_From;
        u8 m_Addressing;
        std::vector<u8> m_Recipients;
        std::vector<u32> m_Receivers;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 1, {}, {1, 2, 3}, "host broadcast"},
        {0, 1, {2}, {1, 3}, "broadcast excludes the first recipient"},
        {2, 1, {}, {0, 1, 3}, "client broadcast"},
        {0, 0, {3}, {3}, "to one peer"},
        {1, 0, {0, 3}, {0, 3}, "to two peers"},
    };
    u32 value = 100;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CNetworkBitStream record = MakeRecord(++value, 4, c.m_Addressing);
        for (u8 recipient : c.m_Recipients)
            record.AddRecipient(recipient);
        EXPECT_TRUE(session.Connection(c.m_From).Send(record));
        session.Pump(1);
        for (u32 peer = 0; peer < 4; ++peer)
        {
            SCOPED_TRACE(peer);
            const std::vector<SReceived> received = ReceiveAll(session.Connection(peer));
            const bool expected = std::find(c.m_Receivers.begin(), c.m_Receivers.end(), peer) != c.m_Receivers.end();
            ASSERT_EQ(expected ? 1u : 0u, received.size());
            if (expected)
            {
                EXPECT_EQ(c.m_From, received[0].m_Sender);
                EXPECT_EQ(value, received[0].m_Value);
            }
        }
    }
}

TEST(LoopbackTransport, AnUnknownSenderIsDescribedByTheSpareRecord)
{
    CTestNetworkSession session(1);
    // The host forgets peer 1: its packets now match no record.
    session.Connection(0).GetPeerConnection(1)->Reset();
    SPeerConnection* spare = GetSparePeerConnection();
    spare->m_Flags = 0xFF;
    spare->AddPingSample({5, 0});

    CNetworkBitStream record = MakeRecord(42, 4, 0);
    record.AddRecipient(0);
    EXPECT_TRUE(session.Connection(1).Send(record));
    session.Pump(1);
    const std::vector<SReceived> received = ReceiveAll(session.Connection(0));
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(PeerID_Unknown, received[0].m_Sender);
    EXPECT_EQ(42u, received[0].m_Value);
    EXPECT_EQ(spare, GetSparePeerConnection()) << "one process-wide record";
    EXPECT_EQ(0xC0, spare->m_Flags) << "reset before it is refilled";
    EXPECT_EQ(0u, spare->GetPingSampleCount());
    EXPECT_EQ(session.Transport(1).GetGUID(), spare->m_PeerGUID);
    EXPECT_TRUE(spare->m_ConnectionInfo.m_ExternalAddress == session.Address(1));
}

TEST(LoopbackTransport, SendsThatCannotGoOutFail)
{
    CTestNetworkSession session(1);
    CNetworkBitStream targeted = MakeRecord(1, 4, 0);
    EXPECT_FALSE(session.Connection(0).Send(targeted)) << "targeted without recipients";
    targeted.AddRecipient(5);
    EXPECT_FALSE(session.Connection(0).Send(targeted)) << "to a peer that is not connected";

    CLoopbackTransport idle(&session.Hub());
    CNetworkConnection offline(&idle);
    EXPECT_FALSE(offline.Send(MakeRecord(1, 4)));
    EXPECT_EQ(nullptr, offline.GetPeerConnection(8));
    EXPECT_NE(nullptr, offline.GetPeerConnection(7));
}

TEST(LoopbackTransport, ReliabilityKindsUnderLoss)
{
    struct SCase
    {
        u8 m_Flags;
        bool m_AllArrive;
        bool m_InOrder;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {4, true, true, "reliable ordered"},
        {2, true, true, "reliable bit alone"},
        {0, false, true, "unreliable"},
        {9, false, true, "unreliable sequenced"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CTestNetworkSession session(2, 7);
        session.Hub().SetLossProbability(0.3f);
        const u32 count = 200;
        for (u32 i = 1; i <= count; ++i)
        {
            EXPECT_TRUE(session.Connection(0).Send(MakeRecord(i, c.m_Flags)));
            if (i % 10 == 0)
                session.Pump(1);
        }
        for (u32 round = 0; round < 200 && session.Transport(0).GetUnacknowledgedCount() > 0; ++round)
            session.Pump(1);
        session.Pump(1);
        EXPECT_EQ(0u, session.Transport(0).GetUnacknowledgedCount());
        EXPECT_GT(session.Hub().GetLostCount(), 0u);

        for (u32 peer = 1; peer <= 2; ++peer)
        {
            SCOPED_TRACE(peer);
            std::vector<SReceived> received = ReceiveAll(session.Connection(peer));
            if (c.m_AllArrive)
                EXPECT_EQ(count, received.size());
            else
            {
                EXPECT_LT(received.size(), count);
                EXPECT_GT(received.size(), 0u);
            }
            for (size_t i = 1; i < received.size(); ++i)
            {
                if (c.m_AllArrive)
                    EXPECT_EQ(received[i - 1].m_Value + 1, received[i].m_Value);
                else
                    EXPECT_LT(received[i - 1].m_Value, received[i].m_Value);
            }
        }
    }
}

TEST_F(LoopbackPairTest, SequencedPacketsOlderThanTheNewestAreDropped)
{
    CLoopbackTransport& sender = m_Client;
    CLoopbackTransport& receiver = m_Host;
    CLoopbackHub& hub = m_Hub;
    ASSERT_TRUE(sender.Connect(receiver.GetLocalAddress()));
    receiver.Update();
    sender.Update();
    SPeerPacket packet;
    while (receiver.Receive(&packet) || sender.Receive(&packet))
    {
    }

    // The first packet is lost and arrives again, as a resend, after the second one was delivered.
    const u8 first = 1, second = 2;
    hub.SetLossProbability(1.0f);
    EXPECT_NE(0u, sender.Send(&first, 8, MEDIUM_PRIORITY, RELIABLE_SEQUENCED, 3, receiver.GetLocalAddress(), false));
    hub.SetLossProbability(0.0f);
    EXPECT_NE(0u, sender.Send(&second, 8, MEDIUM_PRIORITY, RELIABLE_SEQUENCED, 3, receiver.GetLocalAddress(), false));
    ASSERT_TRUE(receiver.Receive(&packet));
    EXPECT_EQ(2, packet.m_Data[0]);
    sender.Update();
    EXPECT_FALSE(receiver.Receive(&packet));
    sender.Update();
    EXPECT_EQ(0u, sender.GetUnacknowledgedCount()) << "the late copy was acknowledged all the same";

    EXPECT_EQ(0u, sender.Send(&first, 8, MEDIUM_PRIORITY, UNRELIABLE, NUMBER_OF_ORDERED_STREAMS,
                              receiver.GetLocalAddress(), false))
        << "no such channel";
}

TEST(LoopbackTransport, DisconnectAndSilenceEndConnections)
{
    CTestNetworkSession session(2);
    session.Connection(1).Disconnect();
    session.Pump(1);
    std::vector<SReceived> at_host = ReceiveAll(session.Connection(0));
    ASSERT_EQ(1u, at_host.size());
    EXPECT_EQ(E_PTM_DISCONNECTION_NOTIFICATION, at_host[0].m_Value);
    EXPECT_EQ(1, at_host[0].m_Sender);

    // Client 2 stops updating: no keep-alives reach the host any more.
    session.Transport(0).SetTimeoutTime(500);
    session.Clock().Advance(400);
    session.Transport(0).Update();
    EXPECT_EQ(1u, session.Transport(0).GetConnectionCount());
    session.Clock().Advance(101);
    session.Transport(0).Update();
    at_host = ReceiveAll(session.Connection(0));
    ASSERT_EQ(1u, at_host.size());
    EXPECT_EQ(E_PTM_CONNECTION_LOST, at_host[0].m_Value);
    EXPECT_EQ(2, at_host[0].m_Sender);
    EXPECT_EQ(0u, session.Transport(0).GetConnectionCount());
}

TEST(LoopbackTransport, KeepAlivesHoldAQuietConnectionOpen)
{
    CTestNetworkSession session(1);
    session.Transport(0).SetTimeoutTime(3000);
    session.Transport(1).SetTimeoutTime(3000);
    for (u32 i = 0; i < 100; ++i)
    {
        session.Clock().Advance(100);
        session.Transport(0).Update();
        session.Transport(1).Update();
    }
    EXPECT_EQ(1u, session.Transport(0).GetConnectionCount());
    EXPECT_EQ(1u, session.Transport(1).GetConnectionCount());
}

TEST(LoopbackTransport, ReceiptsReportAcknowledgementOrLossOncePerPeer)
{
    struct SCase
    {
        u8 m_Flags;
        f32 m_Loss;
        u8 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {4, 0.4f, E_PTM_SND_RECEIPT_ACKED, "reliable under loss is acknowledged"},
        {0, 0.0f, E_PTM_SND_RECEIPT_ACKED, "unreliable that arrives is acknowledged"},
        {0, 1.0f, E_PTM_SND_RECEIPT_LOSS, "unreliable that is lost is reported lost"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CTestNetworkSession session(2, 11);
        session.Hub().SetLossProbability(c.m_Loss);
        std::vector<u32> receipts;
        for (u32 i = 0; i < 20; ++i)
        {
            receipts.push_back(session.Connection(0).Send(MakeRecord(i, c.m_Flags), true));
            EXPECT_NE(0u, receipts.back());
        }
        if (c.m_Loss < 1.0f)
            for (u32 round = 0; round < 100 && session.Transport(0).GetUnacknowledgedCount() > 0; ++round)
                session.Pump(1);
        session.Hub().SetLossProbability(0.0f);
        session.Pump(110); // past the loss time of unreliable receipts

        std::vector<u32> reported[2];
        CNetworkBitStream record;
        while (session.Connection(0).Receive(&record, nullptr))
        {
            u8 id = 0;
            u32 receipt = 0;
            ASSERT_TRUE(record.Read(id));
            ASSERT_TRUE(record.Read(receipt));
            EXPECT_EQ(c.m_Expected, id);
            ASSERT_TRUE(record.m_SenderPeerIndex == 1 || record.m_SenderPeerIndex == 2);
            reported[record.m_SenderPeerIndex - 1].push_back(receipt);
        }
        for (std::vector<u32>& peer : reported)
        {
            std::sort(peer.begin(), peer.end());
            EXPECT_EQ(receipts, peer);
        }
    }
}
