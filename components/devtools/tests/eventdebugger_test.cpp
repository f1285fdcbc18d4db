// Event diagnostics: the history of sent names, statistics, name completion, the debugger's packet
// layout, its command words, what it records, its flush interval, and a session with a real client on a
// debug-server channel.
#include "components/devtools/eventdebugger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "components/devtools/debugserver.h"
#include "components/events/event.h"
#include "libs/testsupport/basetestsupport.h"
#include "components/events/tests/basetestutil.h"
#include "libs/testsupport/logcapture.h"
#include "libs/corelibs/base/hash.h"
#include "libs/network/socket.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// A debugger whose clocks the test sets.
class CClockedDebugger : public CEventDebugger
{
public:
    i64 m_Monotonic = 1000;
    i32 m_TimeOfDay = 86399;

protected:
    i64 GetMonotonicSeconds() const override { return m_Monotonic; }
    i32 GetTimeOfDay() const override { return m_TimeOfDay; }
};

std::vector<u8> Words(std::initializer_list<u32> words)
{
    std::vector<u8> bytes;
    for (u32 word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(u8(word >> (8 * i)));
    return bytes;
}

#if defined(VD_BUILD_DEVELOPMENT)
// A debug server with the debugger's channel on a free port and one connected client.
class EventDebuggerSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_DebugServer = &m_Server;
        ASSERT_TRUE(m_Debugger.SetupChannel(0));
        ASSERT_EQ(ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, m_Server.GetPort(m_Debugger.GetChannel()), &m_Client),
                  E_SOCKET_ERROR_OK);
        ClientSocketSetTimeouts(m_Client, 5000, 5000);
        for (int i = 0; i < 1000 && !m_Debugger.IsConnected(); ++i)
        {
            m_Server.Update(1.0f / 30.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(m_Debugger.IsConnected());
    }
    void TearDown() override
    {
        ClientSocketClose(m_Client);
        g_DebugServer = nullptr;
    }
    void Command(std::initializer_list<u32> words)
    {
        const std::vector<u8> bytes = Words(words);
        ASSERT_EQ(ClientSocketSendAll(m_Client, reinterpret_cast<const char*>(bytes.data()), bytes.size(), 5000),
                  E_SOCKET_ERROR_OK);
    }

    CLogCapture m_Log;
    CClockedDebugger m_Debugger; // outlives the server, which reports the client's drop to it
    CDebugServer m_Server;
    SOCKET m_Client = INVALID_SOCKET;
};
#endif
} // namespace

TEST(EventHistory, KeepsTheLastTenNamesAndWritesThem)
{
    NEvent::ClearEventHistory();
    for (int i = 0; i < 11; ++i)
        NEvent::AddToEventHistory(("event" + std::to_string(i)).c_str());
    NEvent::AddToEventHistory(nullptr);
    NEvent::AddToEventHistory(""); // what a send adds while names are not kept
    const std::vector<std::string> history = NEvent::GetEventHistory();
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), "event2");
    EXPECT_EQ(history.back(), "");

    CBaseTestFolder folder;
    ASSERT_TRUE(NEvent::WriteEventHistory(folder.Join("eventhistory.txt").c_str()));
    const std::string text = folder.Read("eventhistory.txt");
    EXPECT_EQ(text.rfind("event2\n\nevent3\n\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 11), "event10\n\n\n\n");
    EXPECT_FALSE(NEvent::WriteEventHistory(folder.Join("missing/eventhistory.txt").c_str()));
    NEvent::ClearEventHistory();
}

TEST(EventDebugger, PacketLayout)
{
    const std::vector<u8> packet = CEventDebugger::BuildPacket(7, {{0x11223344u, 0xAABBCCDDu, 3600, 2}, {1, 2, 3, 0}});
    const std::vector<u8> expected = Words({7, 2, 0x11223344u, 0xAABBCCDDu, 3600, 2, 1, 2, 3, 0});
    EXPECT_EQ(packet, expected);
    EXPECT_EQ(CEventDebugger::BuildPacket(0, {}).size(), 8u);
}

TEST(EventDebugger, CommandWords)
{
    struct SCase
    {
        std::vector<u8> m_Bytes;
        i32 m_Consumed;
        bool m_Running;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {std::vector<u8>(6, 0), 0, false, "not a multiple of four: nothing consumed"},
        {Words({1, 0}), 8, false, "resume then pause leaves it paused"},
        {Words({0, 1}), 8, true, "pause then resume leaves it running"},
        {Words({7, 1}), 8, true, "unknown words are skipped"},
        {Words({1, 2, 1}), 12, false, "reset consumes everything and stops"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CEventDebugger debugger;
        debugger.OnChannelEvent(E_DEBUG_CHANNEL_CONNECTED, nullptr, 0);
        EXPECT_EQ(debugger.OnChannelEvent(E_DEBUG_CHANNEL_DATA, c.m_Bytes.data(), u32(c.m_Bytes.size())), c.m_Consumed);
        EXPECT_EQ(debugger.IsRunning(), c.m_Running);
    }
}

TEST(EventDebugger, UnknownChannelEventIsAnError)
{
    CEventDebugger debugger;
    CAssertRecorder recorder;
    EXPECT_EQ(debugger.OnChannelEvent(9, nullptr, 0), i32(0xFFFFFFFF));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("Unknown debug channel event."));
#endif
}

TEST(EventDebugger, WithoutServerThereIsNoChannelAndNothingIsRecorded)
{
    ASSERT_EQ(g_DebugServer, nullptr);
    CEventDebugger debugger;
    EXPECT_FALSE(debugger.SetupChannel());
    EXPECT_EQ(debugger.GetChannel(), 0u);
    debugger.OnChannelEvent(E_DEBUG_CHANNEL_CONNECTED, nullptr, 0);
    const std::vector<u8> resume = Words({1});
    debugger.OnChannelEvent(E_DEBUG_CHANNEL_DATA, resume.data(), 4);
    debugger.RecordEvent(1, 2, 3);
    EXPECT_TRUE(debugger.GetRecords().empty());
}

// Debug-server channels exist only in the development build.
#if defined(VD_BUILD_DEVELOPMENT)
TEST_F(EventDebuggerSession, RecordsOnlyWhileRunning)
{
    m_Debugger.RecordEvent(1, 0, 1);
    EXPECT_TRUE(m_Debugger.GetRecords().empty()) << "connected but not resumed";
    Command({1});
    m_Server.Update(1.0f / 30.0f);
    ASSERT_TRUE(m_Debugger.IsRunning());
    m_Debugger.RecordEvent(2, 0, 1);
    EXPECT_EQ(m_Debugger.GetRecords().size(), 1u);
    EXPECT_EQ(m_Debugger.GetRecords()[0].m_Time, 86399);
}

TEST_F(EventDebuggerSession, FlushesEveryMinuteAcrossMidnightAndWhenFull)
{
    Command({1});
    m_Server.Update(1.0f / 30.0f);
    m_Debugger.RecordEvent(0xABCD, 5, 2);
    m_Debugger.m_TimeOfDay = 10; // midnight passed; the interval does not depend on it
    m_Debugger.m_Monotonic += 60;
    m_Server.Update(1.0f / 30.0f); // tick: flush into the channel
    m_Server.Update(1.0f / 30.0f); // hands the batch to the sender
    char buffer[24];
    u32 received = 0;
    u32 total = 0;
    while (total < 24 && ClientSocketReceive(m_Client, buffer + total, i32(24 - total), &received) == E_SOCKET_ERROR_OK)
        total += received;
    ASSERT_EQ(total, 24u);
    std::vector<u8> packet(buffer, buffer + 24);
    EXPECT_EQ(std::vector<u8>(packet.begin() + 4, packet.end()), Words({1, 0xABCD, 5, 86399, 2}));
    EXPECT_TRUE(m_Debugger.GetRecords().empty());

    // A full record array is sent before the next record is stored.
    for (u32 i = 0; i < CEventDebugger::E_RECORD_CAPACITY + 1; ++i)
        m_Debugger.RecordEvent(i, 0, 1);
    EXPECT_EQ(m_Debugger.GetRecords().size(), 1u);
}

TEST_F(EventDebuggerSession, PauseHoldsTheGameUntilResume)
{
    Command({1, 0});
    std::thread resume([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Command({1});
    });
    m_Server.Update(1.0f / 30.0f); // receives the pause and holds until the resume arrives
    resume.join();
    EXPECT_TRUE(m_Debugger.IsRunning());
    EXPECT_FALSE(m_Server.IsHolding(m_Debugger.GetChannel()));

    Command({2});
    m_Server.Update(1.0f / 30.0f);
    EXPECT_FALSE(m_Debugger.IsRunning());
    EXPECT_FALSE(m_Debugger.IsConnected());
    EXPECT_EQ(m_Debugger.GetFrameCounter(), 0);
}
#endif

// ---- Diagnostics over the event system ----

namespace
{
class EventDiagnosticsTest : public CEventSystemTest
{
protected:
    void TearDown() override { NEvent::ClearEventHistory(); }
};
} // namespace

TEST_F(EventDiagnosticsTest, CompletionNeedsTwoCharactersAndOffersAtMostThirtyTwoEventsWithHandlers)
{
    NEvent::CEvent silent;
    silent.RegisterByName("hunt.silent", NEvent::EVENT_SIGNATURE_ANY, false);
    std::string names;
    for (int i = 0; i < 40; ++i)
        names += "hunt.call_" + std::to_string(i) + " ";
    NEvent::CEvent calls;
    calls.RegisterByName(names.c_str(), NEvent::EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(calls);

    std::vector<std::string> out;
    NEvent::CompleteEventName("h", out);
    EXPECT_EQ(out, (std::vector<std::string>{"tab-compl need 2 or more filter characters", ""}));
    out.clear();
    NEvent::CompleteEventName("hunt.", out);
    EXPECT_EQ(out.size(), 32u);
    for (const std::string& name : out)
        EXPECT_NE(name, "hunt.silent") << "events without handlers are never offered";
    out.clear();
    NEvent::CompleteEventName("hunt.call_3", out);
    EXPECT_EQ(out.size(), 11u); // 3 and 30 to 39
}

TEST_F(EventDiagnosticsTest, StatisticsListEveryLiveEvent)
{
    NEvent::CEvent spotted;
    spotted.RegisterByName("deer.spotted", NEvent::EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(spotted);
    std::string text;
    NEvent::GetEventStatistics(text);
    const NEvent::SEventRecord* record = m_System.FindRecord(HashString("deer.spotted"), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(text, "1 Events live\ndeer.spotted" + std::to_string(record->m_References) + " References, 1 Subscribers");
}

TEST_F(EventDiagnosticsTest, HookKeepsSentNamesInTheHistoryWhileNameDebuggingIsOn)
{
    m_System.m_DebugHook = &NEvent::EventDiagnosticsHook;
    NEvent::CEvent shot;
    shot.RegisterByName("rifle.shot", NEvent::EVENT_SIGNATURE_ANY, false);
    shot.Send();
    m_System.SetNameDebugging(true);
    shot.Send();
    m_System.SetNameDebugging(false);
    const std::vector<std::string> history = NEvent::GetEventHistory();
    EXPECT_EQ(history, (std::vector<std::string>{"", "rifle.shot"}));
    m_System.m_DebugHook = nullptr;
}

TEST_F(EventDiagnosticsTest, BenchmarkReportsEveryStepAndLeavesNothingRegistered)
{
    testing::internal::CaptureStdout();
    NEvent::ProfileEvents();
    const std::string output = testing::internal::GetCapturedStdout();
    for (const char* step : {"create: ", "subscribe: ", "send_event: ", "send_msg: ", "release: "})
        EXPECT_NE(output.find(step), std::string::npos) << step;
    EXPECT_EQ(m_System.GetRegisteredCount(), 0u);
}
