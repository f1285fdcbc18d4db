// The session clock: the host's once-a-second time message, the client's start time from a session
// time and the round trip, the checks on who may set it, and SplitMilliseconds.
#include "game/network/networksessionclock.h"

#include <gtest/gtest.h>

#include "game/network/tests/networktestsession.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Makes the session's connection of `peer` the current one for the test's lifetime.
struct SCurrentConnection
{
    explicit SCurrentConnection(CNetworkConnection* connection) { NetworkSetCurrentConnection(connection); }
    ~SCurrentConnection() { NetworkSetCurrentConnection(nullptr); }
};

CNetworkBitStream MakeTimeMessage(u8 sender, bool complete)
{
    CNetworkBitStream record;
    record.Write(E_NMI_NETWORK_TIME_SYNC);
    if (complete)
        record.Write(u32(5000));
    else
        record.Write(u16(5000));
    record.m_SenderPeerIndex = sender;
    return record;
}
} // namespace

TEST(NetworkSessionClock, SplitMillisecondsGivesEachUnit)
{
    struct SCase
    {
        u32 m_Ms;
        u8 m_Days, m_Hours, m_Minutes, m_Seconds;
        u16 m_Milliseconds;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {90061001, 1, 1, 1, 1, 1, "one of each"},
        {0, 0, 0, 0, 0, 0, "zero"},
        {86399999, 0, 23, 59, 59, 999, "just below a day"},
        {0xFFFFFFFFu, 49, 17, 2, 47, 295, "the largest count"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SSplitMilliseconds split = SplitMilliseconds(c.m_Ms);
        EXPECT_EQ(c.m_Days, split.m_Days);
        EXPECT_EQ(c.m_Hours, split.m_Hours);
        EXPECT_EQ(c.m_Minutes, split.m_Minutes);
        EXPECT_EQ(c.m_Seconds, split.m_Seconds);
        EXPECT_EQ(c.m_Milliseconds, split.m_Milliseconds);
    }
}

TEST(NetworkSessionClock, HostSendsTheTimeOnceASecondOfFrames)
{
    CTestNetworkSession session(1);
    SCurrentConnection current(&session.Connection(0));
    CNetworkSessionClock clock;
    EXPECT_EQ(&clock, CNetworkSessionClock::GetInstance());
    clock.Start();
    const u64 start = session.Clock().Now();
    EXPECT_EQ(start, clock.GetStartTime());

    u32 sent_on = 0;
    for (u32 update = 1; update <= 3; ++update)
    {
        session.Clock().Advance(400);
        clock.Update(0.4f);
        session.Transport(1).Update();
        CNetworkBitStream record;
        if (session.Connection(1).Receive(&record, nullptr))
        {
            EXPECT_EQ(0u, sent_on) << "one message only";
            sent_on = update;
            u8 id = 0;
            u32 session_time = 0;
            ASSERT_TRUE(record.Read(id));
            ASSERT_TRUE(record.Read(session_time));
            EXPECT_EQ(E_NMI_NETWORK_TIME_SYNC, id);
            EXPECT_EQ(1200u, session_time);
            EXPECT_EQ(40u, record.GetBitStream().GetNumberOfBitsUsed());
        }
    }
    EXPECT_EQ(3u, sent_on);
    EXPECT_NEAR(0.2f, clock.GetAccumulator(), 1e-5f);
}

TEST(NetworkSessionClock, AccumulatorNeverKeepsMoreThanASecond)
{
    CTestNetworkClock time(1000);
    CNetworkSessionClock clock;
    clock.Start();
    clock.Update(5.0f);
    EXPECT_EQ(1.0f, clock.GetAccumulator());
}

TEST(NetworkSessionClock, ClientStartsFromTheSessionTimeLessHalfTheRoundTrip)
{
    CTestNetworkSession session(1);
    SCurrentConnection current(&session.Connection(1));
    session.Connection(1).GetPeerConnection(0)->AddPingSample({1000, 1100});
    CNetworkSessionClock clock;

    session.Clock().Set(12000);
    CNetworkBitStream handshake;
    handshake.Write(u32(5000));
    ASSERT_TRUE(clock.ReadHandshakeTime(&handshake));
    EXPECT_EQ(6950u, clock.GetStartTime());

    session.Clock().Set(12500);
    clock.Update(0.5f);
    EXPECT_EQ(5550u, clock.GetSessionTime());
    EXPECT_EQ(0.0f, clock.GetAccumulator()) << "a client does not count towards sending";

    CNetworkBitStream stamp;
    clock.WriteStamp(&stamp);
    u32 written = 0;
    ASSERT_TRUE(stamp.Read(written));
    EXPECT_EQ(5550u, written);

    CNetworkBitStream short_handshake;
    short_handshake.Write(u16(1));
    EXPECT_FALSE(clock.ReadHandshakeTime(&short_handshake));
    EXPECT_EQ(6950u, clock.GetStartTime());
}

TEST(NetworkSessionClock, OnlyTheHostsCompleteTimeMessageSetsTheStart)
{
    CTestNetworkSession session(2);
    SCurrentConnection current(&session.Connection(1));
    CNetworkSessionClock clock;
    session.Clock().Set(12000);

    struct SCase
    {
        u8 m_Sender;
        bool m_Complete;
        bool m_Applied;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {2, true, false, "another client"},
        {PeerID_Unknown, true, false, "an unknown sender"},
        {0, false, false, "the host, cut short"},
        {0, true, true, "the host"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CNetworkBitStream record = MakeTimeMessage(c.m_Sender, c.m_Complete);
        EXPECT_TRUE(clock.HandleTimeMessage(&record));
        EXPECT_EQ(c.m_Applied ? 7000u : 0u, clock.GetStartTime());
        EXPECT_EQ(c.m_Applied ? 40u : 0u, record.GetBitStream().GetReadOffset());
    }

    CNetworkBitStream other;
    other.Write(u8(143));
    other.Write(u32(1));
    EXPECT_FALSE(clock.HandleTimeMessage(&other));
    EXPECT_EQ(0u, other.GetBitStream().GetReadOffset());
}

TEST(NetworkSessionClock, HostIgnoresTimeMessages)
{
    CTestNetworkSession session(1);
    SCurrentConnection current(&session.Connection(0));
    CNetworkSessionClock clock;
    clock.Start();
    const u64 start = clock.GetStartTime();
    session.Clock().Advance(5000);
    CNetworkBitStream record = MakeTimeMessage(0, true);
    EXPECT_TRUE(clock.HandleTimeMessage(&record));
    EXPECT_EQ(start, clock.GetStartTime());
}

TEST(NetworkSessionClock, NothingIsSentWithoutASessionOrBeforeTheStart)
{
    CTestNetworkClock time(1000);
    NetworkSetCurrentConnection(nullptr);
    CNetworkSessionClock clock;
    clock.Start();
    clock.Update(1.0f);
    EXPECT_EQ(0.0f, clock.GetAccumulator());
    EXPECT_EQ(0u, GetHalfRoundTripToHost());

    CNetworkSessionClock unstarted;
    CAssertRecorder recorder;
    unstarted.SendStartTime();
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("m_StartTime != 0"));
#endif
}
