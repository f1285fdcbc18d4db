// Debug server over real loopback TCP clients: replacing clients, partial messages, large sends,
// holding the main loop, the channel limit, read-buffer overflow and the traffic report.
#include "components/devtools/debugserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "components/devtools/debugrecorder.h"
#include "libs/testsupport/logcapture.h"
#include "libs/network/socket.h"
#include "libs/testsupport/assertrecorder.h"

#if defined(VD_BUILD_DEVELOPMENT)

namespace
{
// What the owner's handler saw, in order.
struct SOwner
{
    std::vector<std::string> m_Events; // "connect", "data:<bytes>", "disconnect"
    u32 m_Frames = 0;
    std::string m_Received;
    // Bytes consumed per data call: -1 consumes whole 4-byte messages only, otherwise a fixed answer.
    i32 m_Consume = -1;
    std::function<void()> m_OnData;

    DebugChannelHandler Handler()
    {
        return [this](u32 event, const u8* data, u32 size) -> i32 {
            switch (event)
            {
            case E_DEBUG_CHANNEL_CONNECTED: m_Events.push_back("connect"); return 0;
            case E_DEBUG_CHANNEL_DISCONNECTED: m_Events.push_back("disconnect"); return 0;
            case E_DEBUG_CHANNEL_FRAME: ++m_Frames; return 0;
            default: break;
            }
            m_Events.push_back("data:" + std::string(reinterpret_cast<const char*>(data), size));
            i32 consumed = m_Consume >= 0 || m_Consume < -1 ? m_Consume : i32(size / 4 * 4);
            m_Received.append(reinterpret_cast<const char*>(data), size_t(consumed > 0 ? consumed : 0));
            if (m_OnData)
                m_OnData();
            return consumed;
        };
    }
};

SOCKET Connect(u16 port)
{
    SOCKET socket = INVALID_SOCKET;
    EXPECT_EQ(ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, port, &socket), E_SOCKET_ERROR_OK);
    ClientSocketSetTimeouts(socket, 5000, 5000);
    return socket;
}

void SendText(SOCKET socket, const std::string& text)
{
    ASSERT_EQ(ClientSocketSendAll(socket, text.data(), text.size(), 5000), E_SOCKET_ERROR_OK);
}

// Runs frames until the condition holds (bounded, so that a fault fails instead of hanging).
template <class F>
bool RunUntil(CDebugServer& server, F condition)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (condition())
            return true;
        server.Update(1.0f / 30.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

std::string ReceiveExactly(SOCKET socket, size_t length)
{
    std::string data;
    char buffer[65536];
    while (data.size() < length)
    {
        u32 received = 0;
        const ESocketError err = ClientSocketReceive(socket, buffer, i32(sizeof(buffer)), &received);
        if (err != E_SOCKET_ERROR_OK || received == 0)
            break;
        data.append(buffer, received);
    }
    return data;
}

class DebugServerTest : public ::testing::Test
{
protected:
    u32 Open(SOwner& target, u32 read_size = 64, u32 write_size = 32)
    {
        SDebugChannelDesc desc;
        desc.m_Name = "Test Channel";
        desc.m_ReadBufferSize = read_size;
        desc.m_WriteBufferSize = write_size;
        desc.m_Handler = target.Handler();
        desc.m_Port = 0;
        return m_Server.AddChannel(desc);
    }

    CLogCapture m_Log;
    // Owners outlive the server, which reports its clients' drops to them when it is destroyed.
    SOwner m_Owners[3];
    SOwner& owner = m_Owners[0];
    CDebugServer m_Server;
};
} // namespace

TEST_F(DebugServerTest, NewClientReplacesTheOldOneAndTheOwnerSeesTheDropFirst)
{
    const u32 channel = Open(owner);
    ASSERT_EQ(channel, 1u);
    SOCKET first = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    SOCKET second = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return owner.m_Events.size() >= 3; }));
    EXPECT_EQ(owner.m_Events, (std::vector<std::string>{"connect", "disconnect", "connect"}));
    EXPECT_TRUE(m_Log.Saw("got new client on channel 'Test Channel', dropping old one"));

    // The old client's connection is closed; the new one is served.
    char byte = 0;
    u32 received = 0;
    EXPECT_EQ(ClientSocketReceive(first, &byte, 1, &received), E_SOCKET_ERROR_SOCKET_CLOSED);
    SendText(second, "abcd");
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return owner.m_Received == "abcd"; }));
    ClientSocketClose(first);
    ClientSocketClose(second);
}

TEST_F(DebugServerTest, IncompleteMessageIsOfferedAgainWithTheNextBytes)
{
    const u32 channel = Open(owner);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    SendText(client, "abcdef");
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return owner.m_Received == "abcd"; }));
    SendText(client, "gh");
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return owner.m_Received == "abcdefgh"; }));
    // "ef" was kept at the front and offered again followed by "gh".
    EXPECT_NE(std::find(owner.m_Events.begin(), owner.m_Events.end(), "data:efgh"), owner.m_Events.end());
    ClientSocketClose(client);
}

TEST_F(DebugServerTest, SendLargerThanTheWriteBufferArrivesWholeAndInOrder)
{
    const u32 channel = Open(owner, 64, 32);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));

    std::string payload;
    for (int i = 0; i < 1000; ++i)
        payload.push_back(char('a' + i % 26));
    EXPECT_EQ(m_Server.Send(channel, payload.data(), u32(payload.size())), u32(payload.size()));
    m_Server.Update(1.0f / 30.0f);
    EXPECT_EQ(ReceiveExactly(client, payload.size()), payload);
    EXPECT_TRUE(m_Log.Saw("write buffer full on channel 'Test Channel', sending mid-frame."));
    ClientSocketClose(client);
}

TEST_F(DebugServerTest, SendWithoutClientTakesNothing)
{
    const u32 channel = Open(owner);
    EXPECT_EQ(m_Server.Send(channel, "abc", 3), 0u);
}

TEST_F(DebugServerTest, HoldAfterTwoFramesHoldsInsideTheSecondUpdateUntilRelease)
{
    const u32 channel = Open(owner);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));

    // The tool releases the game by sending four bytes.
    owner.m_OnData = [&]() { m_Server.Release(channel); };
    m_Server.HoldAfterFrames(channel, 2);
    const u32 frames_before = owner.m_Frames;
    m_Server.Update(1.0f / 30.0f); // runs through
    EXPECT_EQ(owner.m_Frames, frames_before + 1);

    std::atomic<bool> returned{false};
    std::thread release([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(returned.load()) << "the second Update must hold";
        SendText(client, "go!!");
    });
    m_Server.Update(1.0f / 30.0f); // holds until the release arrives
    returned = true;
    release.join();
    EXPECT_EQ(owner.m_Received, "go!!");
    ClientSocketClose(client);
}

TEST_F(DebugServerTest, ClientThatDisconnectsWhileHeldReleasesTheHold)
{
    const u32 channel = Open(owner);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    m_Server.HoldAfterFrames(channel, 0);
    std::thread leave([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ClientSocketClose(client);
    });
    m_Server.Update(1.0f / 30.0f);
    leave.join();
    EXPECT_FALSE(m_Server.IsConnected(channel));
    EXPECT_EQ(owner.m_Events.back(), "disconnect");
}

TEST_F(DebugServerTest, HoldEndsAfterTheMaximumTime)
{
    const u32 channel = Open(owner);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    m_Server.SetMaxHoldSeconds(0.05f);
    m_Server.HoldAfterFrames(channel, 0);
    m_Server.Update(1.0f / 30.0f);
    EXPECT_TRUE(m_Log.Saw("hold on channel 'Test Channel' released"));
    EXPECT_TRUE(m_Server.IsConnected(channel));
    ClientSocketClose(client);
}

TEST_F(DebugServerTest, ThirdChannelIsRefused)
{
    EXPECT_EQ(Open(m_Owners[0]), 1u);
    EXPECT_EQ(Open(m_Owners[1]), 2u);
    CAssertRecorder recorder;
    EXPECT_EQ(Open(m_Owners[2]), 0u);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("m_NumChannels < EMaxChannelCount"));
#endif
}

TEST_F(DebugServerTest, MessageLargerThanTheReadBufferDropsTheClientAndTheNextStartsEmpty)
{
    owner.m_Consume = 0; // never a complete message
    const u32 channel = Open(owner, 8, 32);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    SendText(client, "0123456789");
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return !m_Server.IsConnected(channel); }));
    EXPECT_TRUE(m_Log.Saw("Read buffer full on channel 'Test Channel'"));
    ClientSocketClose(client);

    SOCKET next = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    SendText(next, "xy");
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return owner.m_Events.back().rfind("data:", 0) == 0; }));
    EXPECT_EQ(owner.m_Events.back(), "data:xy");
    ClientSocketClose(next);
}

TEST_F(DebugServerTest, NegativeHandlerResultDropsTheClient)
{
    owner.m_Consume = -5;
    const u32 channel = Open(owner);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    SendText(client, "bad");
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return !m_Server.IsConnected(channel); }));
    EXPECT_EQ(owner.m_Events.back(), "disconnect");
    ClientSocketClose(client);
}

TEST_F(DebugServerTest, ReportRateSettlesAtThirtyKilobytesPerSecond)
{
    const u32 channel = Open(owner, 64, 2048);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    const std::string block(1000, 'x');
    // Six seconds at 30 frames per second, 1000 bytes each frame; each batch is received before the
    // next frame, so every frame counts exactly one batch.
    for (int frame = 0; frame < 180; ++frame)
    {
        ASSERT_EQ(m_Server.Send(channel, block.data(), u32(block.size())), 1000u);
        m_Server.Update(1.0f / 30.0f);
        ASSERT_EQ(ReceiveExactly(client, block.size()).size(), block.size());
        // The sender counts the bytes just after its send returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    char report[256];
    m_Server.FormatReport(report, sizeof(report));
    // A batch that the sender counts only after the next frame's statistics moves 1000 bytes across a
    // half-second boundary at most.
    f64 rate = 0.0, per_frame = 0.0;
    ASSERT_EQ(std::sscanf(report, "Test Channel\n  Rate: %lf kB/s  (%lf kB/frame)", &rate, &per_frame), 2) << report;
    EXPECT_NEAR(rate, 30.0, 0.25) << report;
    EXPECT_NEAR(per_frame, 1.0, 0.05) << report;
    EXPECT_NE(std::string(report).find("\n  Max:  "), std::string::npos) << report;

    CDebugRecording renderer;
    CDebugServer::SetShowInfo(true);
    m_Server.Render();
    CDebugServer::SetShowInfo(false);
    ASSERT_EQ(renderer.GetPrimitives().size(), 1u);
    EXPECT_FLOAT_EQ(renderer.GetPrimitives()[0].m_X0, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(renderer.GetPrimitives()[0].m_Scale, 0.75f);
    ClientSocketClose(client);
}

// ---- The main thread never waits on a client ----

TEST_F(DebugServerTest, AClientThatStopsReadingNeverHoldsTheFrame)
{
    const u32 size = 256u * 1024u;
    const u32 channel = Open(owner, 64, size);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    // The client reads nothing: once the socket buffers are full every byte waits on it.
    const std::string block(size + size / 2, 'z');
    int frames = 0;
    for (; frames < 400 && m_Server.IsConnected(channel); ++frames)
    {
        const auto start = std::chrono::steady_clock::now();
        m_Server.Send(channel, block.data(), u32(block.size()));
        m_Server.Update(1.0f / 30.0f);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "frame " << frames;
    }
    EXPECT_FALSE(m_Server.IsConnected(channel)) << "the client that does not read was dropped after " << frames;
    EXPECT_EQ(owner.m_Events.back(), "disconnect");
    ClientSocketClose(client);
}

TEST_F(DebugServerTest, DeadlinesDropClientsStuckInAMessageOrSilent)
{
    struct SCase
    {
        const char* m_Sent;
        const char* m_Log;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"abcdef", "incomplete message on channel 'Test Channel'", "two bytes of a message that never completes"},
        {"", "no traffic on channel 'Test Channel'", "a client that says nothing"},
    };
    const u32 channel = Open(owner);
    m_Server.SetMessageDeadlineSeconds(0.1f);
    m_Server.SetIdleDeadlineSeconds(0.3f);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SOCKET client = Connect(m_Server.GetPort(channel));
        ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
        SendText(client, c.m_Sent);
        ASSERT_TRUE(RunUntil(m_Server, [&]() { return !m_Server.IsConnected(channel); }));
        EXPECT_TRUE(m_Log.Saw(c.m_Log));
        EXPECT_EQ(owner.m_Events.back(), "disconnect");
        ClientSocketClose(client);
    }
}

TEST_F(DebugServerTest, MessagesThatKeepCompletingAreNotCut)
{
    const u32 channel = Open(owner);
    m_Server.SetMessageDeadlineSeconds(0.1f);
    SOCKET client = Connect(m_Server.GetPort(channel));
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return m_Server.IsConnected(channel); }));
    // Each piece completes the message before it and starts the next one.
    SendText(client, "ab");
    for (int i = 0; i < 6; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        m_Server.Update(1.0f / 30.0f);
        SendText(client, "cdab");
    }
    ASSERT_TRUE(RunUntil(m_Server, [&]() { return owner.m_Received.size() == 24; }));
    EXPECT_TRUE(m_Server.IsConnected(channel));
    ClientSocketClose(client);
}

TEST(DebugServerLifetime, DestroyingTheServerDropsClientsAndJoinsTheSender)
{
    CLogCapture log;
    SOwner owner;
    SOCKET client = INVALID_SOCKET;
    {
        CDebugServer server;
        SDebugChannelDesc desc;
        desc.m_Name = "Life";
        desc.m_ReadBufferSize = 16;
        desc.m_WriteBufferSize = 16;
        desc.m_Handler = owner.Handler();
        const u32 channel = server.AddChannel(desc);
        client = Connect(server.GetPort(channel));
        ASSERT_TRUE(RunUntil(server, [&]() { return server.IsConnected(channel); }));
        server.Send(channel, "pending", 7);
        server.Update(1.0f / 30.0f);
    }
    EXPECT_EQ(owner.m_Events.back(), "disconnect");
    ClientSocketClose(client);
}

#endif
