// The object blackboard: typed values, key and data-area limits, type and count checks, removal with
// compaction, lifetime-class garbage collection and the network message callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameobject/blackboard.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
[[maybe_unused]] bool SawMessage(const CAssertRecorder& recorder, const char* text)
{
    for (const SRecordedAssert& recorded : recorder.Asserts())
        if (recorded.m_Message.find(text) != std::string::npos || recorded.m_Expression.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(ObjectBlackboard, TypedValuesRoundTrip)
{
    CObjectBlackboard board(64, 512);
    EXPECT_TRUE(board.SetValue<int>(1, -5));
    EXPECT_TRUE(board.SetValue<unsigned int>(2, 7u));
    EXPECT_TRUE(board.SetValue<float>(3, 2.5f));
    const CVector3f points[2] = {CVector3f(1, 2, 3), CVector3f(4, 5, 6)};
    EXPECT_TRUE(board.SetValues<CVector3f>(4, points, 2));

    int i = 0;
    unsigned int u = 0;
    float f = 0;
    CVector3f back[2];
    EXPECT_TRUE(board.GetValue<int>(1, &i));
    EXPECT_TRUE(board.GetValue<unsigned int>(2, &u));
    EXPECT_TRUE(board.GetValue<float>(3, &f));
    EXPECT_TRUE(board.GetValues<CVector3f>(4, back, 2));
    EXPECT_EQ(i, -5);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(back[1], points[1]);

    struct SCase
    {
        u32 m_Key;
        u32 m_Count;
        const char* m_pWhy;
    };
    const SCase misses[] = {
        {0, 1, "key 0 is never found"},
        {0xDEADBEEF, 1, "key 0xdeadbeef is never found"},
        {99, 1, "missing key"},
        {3, 1, "stored as a float, asked as an int"},
        {1, 2, "another count"},
    };
    for (const SCase& c : misses)
    {
        SCOPED_TRACE(c.m_pWhy);
        int out[2] = {111, 111};
        EXPECT_FALSE(board.GetValues<int>(c.m_Key, out, c.m_Count));
        EXPECT_EQ(out[0], 111) << "the out buffer is untouched";
    }
    EXPECT_TRUE(board.HasValue(4));
    EXPECT_FALSE(board.HasValue(0xDEADBEEF));
}

TEST(ObjectBlackboard, LimitsFailWithTheirMessages)
{
    CObjectBlackboard board(64, 512);
    for (u32 key = 1; key <= 64; ++key)
        ASSERT_TRUE(board.SetValue<int>(key, int(key)));
    {
        CAssertRecorder recorder;
        EXPECT_FALSE(board.SetValue<int>(65, 65));
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(SawMessage(recorder, "Blackboard out of keys"));
#endif
    }
    EXPECT_TRUE(board.SetValue<int>(64, 640)) << "an existing key still takes new values";

    CObjectBlackboard small(8, 32);
    const CVector3f three[3] = {};
    ASSERT_TRUE(small.SetValues<CVector3f>(1, three, 2)); // 24 bytes
    {
        CAssertRecorder recorder;
        EXPECT_FALSE(small.SetValues<CVector3f>(2, three, 1)) << "12 more bytes do not fit";
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(SawMessage(recorder, "Blackboard out space to store value"));
#endif
    }
    EXPECT_TRUE(small.SetValue<int>(3, 1)) << "4-byte values need no data space";

    struct SCase
    {
        u32 m_Count;
        u32 m_Key;
        const char* m_Message;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {2, 3, "Key already stored with different number of values", "count differs"},
        {1, 1, "Key already stored as another type", "stored as vectors"},
        {0x4000, 9, "Blackboard can not store values larger than 0xFFFF bytes", "64 KiB of ints"},
    };
    std::vector<int> values(0x4000, 0);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertRecorder recorder;
        EXPECT_FALSE(small.SetValues<int>(c.m_Key, values.data(), c.m_Count));
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(SawMessage(recorder, c.m_Message));
#endif
    }
}

struct SNetLog
{
    std::vector<std::pair<u32, u8>> m_Calls; // key, message type
};

void RecordNet(u32 key, const void*, u8, u32, u32, u8, u8 net_msg_type, void* user)
{
    static_cast<SNetLog*>(user)->m_Calls.push_back({key, net_msg_type});
}

TEST(ObjectBlackboard, RemovalCompactsTheDataArea)
{
    CObjectBlackboard board(8, 48);
    const CVector3f a[2] = {CVector3f(1), CVector3f(2)};
    const CVector3f b[2] = {CVector3f(3), CVector3f(4)};
    ASSERT_TRUE(board.SetValues<CVector3f>(10, a, 2));
    ASSERT_TRUE(board.SetValues<CVector3f>(11, b, 2));
    EXPECT_EQ(board.GetDataUsed(), 48u);
    EXPECT_TRUE(board.RemoveValue(10));
    EXPECT_FALSE(board.RemoveValue(10));
    EXPECT_EQ(board.GetDataUsed(), 24u);
    CVector3f back[2];
    ASSERT_TRUE(board.GetValues<CVector3f>(11, back, 2));
    EXPECT_EQ(back[0], b[0]) << "the later value moved down intact";
    EXPECT_TRUE(board.SetValues<CVector3f>(12, a, 2)) << "the freed space is usable again";
}

TEST(ObjectBlackboard, GarbageCollectRemovesOneLifetimeClassAndTellsTheNetwork)
{
    CObjectBlackboard board(8, 64);
    SNetLog net;
    board.SetNetMsgCallback(&RecordNet, &net);
    ASSERT_TRUE(board.SetValue<int>(1, 1, 1, 0));
    ASSERT_TRUE(board.SetValue<int>(2, 2, 2, 1)); // network visible: announced first
    ASSERT_TRUE(board.SetValue<float>(3, 3.0f, 1, 0));
    ASSERT_EQ(net.m_Calls.size(), 1u);
    EXPECT_EQ(net.m_Calls[0], (std::pair<u32, u8>(2, 1)));

    board.GarbageCollect(1);
    EXPECT_FALSE(board.HasValue(1));
    EXPECT_FALSE(board.HasValue(3));
    EXPECT_TRUE(board.HasValue(2));
    EXPECT_EQ(net.m_Calls.size(), 3u);
    EXPECT_EQ(net.m_Calls[1].second, CObjectBlackboard::NET_MSG_GARBAGE);
    EXPECT_TRUE(board.RemoveValue(2));
    EXPECT_EQ(net.m_Calls.back(), (std::pair<u32, u8>(2, CObjectBlackboard::NET_MSG_REMOVE)));

    std::vector<char> text;
    board.Dump("AI", 0, &text);
    EXPECT_NE(std::string(text.begin(), text.end()).find("AI (0 keys"), std::string::npos);
}

TEST(ObjectBlackboard, NetworkWritesWithoutACallbackAssertAndStillStore)
{
    CObjectBlackboard board(4, 16);
    CAssertRecorder recorder;
    EXPECT_TRUE(board.SetValue<int>(5, 9, 0, 2));
    EXPECT_TRUE(board.HasValue(5));
    EXPECT_FALSE(board.SetValue<int>(6, 9, 0, 5));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(SawMessage(recorder, "Tried to update network blackboard value without a NetMsgCallback"));
    EXPECT_TRUE(SawMessage(recorder, "net_msg_type < CObjectBlackboard::NET_MSG_NOF"));
#endif
}
} // namespace
