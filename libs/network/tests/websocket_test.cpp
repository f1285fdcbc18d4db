// The web-socket server against a small client written here: the RFC 6455 handshake, masked frames,
// frames in pieces, the frames and requests that drop a client, and the server's frame lengths.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "libs/network/websocket.h"
#include "libs/network/tests/nettestutil.h"

namespace
{
const char RFC_KEY[] = "dGhlIHNhbXBsZSBub25jZQ==";
const char RFC_ACCEPT[] = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

std::string OpeningRequest(const std::string& path = "/chat", const std::string& connection = "Upgrade",
                           const std::string& extra = "")
{
    return "GET " + path + " HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: " + connection +
           "\r\nSec-WebSocket-Key: " + RFC_KEY + "\r\nSec-WebSocket-Version: 13\r\n" + extra + "\r\n";
}

// A client frame: FIN (unless cleared), opcode, optional mask, the 7/16/64-bit length forms.
std::string Frame(u8 opcode, const std::string& payload, bool fin = true, bool masked = true, u64 claimed = ~0ull)
{
    const u8 key[4] = {0x37, 0xfa, 0x21, 0x3d};
    u64 length = claimed == ~0ull ? payload.size() : claimed;
    std::string frame;
    frame += char((fin ? 0x80 : 0) | opcode);
    u8 mask_bit = masked ? 0x80 : 0;
    if (length <= 125)
        frame += char(mask_bit | length);
    else if (length <= 65535)
    {
        frame += char(mask_bit | 126);
        frame += char(length >> 8);
        frame += char(length);
    }
    else
    {
        frame += char(mask_bit | 127);
        for (int i = 0; i < 8; ++i)
            frame += char(length >> (56 - 8 * i));
    }
    if (masked)
        frame.append(reinterpret_cast<const char*>(key), 4);
    for (size_t i = 0; i < payload.size(); ++i)
        frame += char(payload[i] ^ (masked ? key[i & 3] : 0));
    return frame;
}

struct SSeenMessage
{
    std::string m_Data;
    u64 m_Length;
    bool m_Binary;
    bool m_Terminated;
};

// A server on an ephemeral port, updated by the test itself; records what the callbacks saw.
class WebSocketTest : public ::testing::Test
{
protected:
    void Start(u16 max_clients = 4, u32 buffer_size = 16384, bool any_origin = false)
    {
        SWebSocketServerParams params;
        WebSocketServerParamsInit(&params);
        EXPECT_EQ(params.m_Port, 80);
        EXPECT_EQ(params.m_BindAddress, SOCKET_ADDRESS_LOOPBACK);
        EXPECT_EQ(params.m_HandshakeTimeoutMs, 5000u);
        params.m_HandshakeTimeoutMs = m_HandshakeTimeoutMs;
        params.m_IdleTimeoutMs = m_IdleTimeoutMs;
        params.m_MaxQueuedBytes = m_MaxQueuedBytes;
        if (m_Allocator)
            params.m_Allocator = m_Allocator;
        params.m_Port = 0;
        params.m_MaxClients = max_clients;
        params.m_BufferSize = buffer_size;
        params.m_AllowAnyOrigin = any_origin;
        params.m_AcceptCallback = &WebSocketTest::OnAccept;
        params.m_ConnectCallback = &WebSocketTest::OnConnect;
        params.m_MessageCallback = &WebSocketTest::OnMessage;
        params.m_CloseCallback = &WebSocketTest::OnClose;
        ASSERT_EQ(WebSocketServerStart(&params, &m_Server), 0);
        WebSocketServerSetUserData(m_Server, this);
        s_Current = this;
        m_Port = WebSocketServerGetPort(m_Server);
    }
    void TearDown() override
    {
        for (SOCKET s : m_Sockets)
            ClientSocketClose(s);
        if (m_Server)
            WebSocketServerDestroy(m_Server);
        s_Current = nullptr;
    }

    SOCKET Connect()
    {
        SOCKET s = INVALID_SOCKET;
        EXPECT_EQ(ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, m_Port, &s), E_SOCKET_ERROR_OK);
        ClientSocketSetTimeouts(s, 2000, 2000);
        m_Sockets.push_back(s);
        return s;
    }
    // Updates the server until the condition holds or two seconds passed.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end)
        {
            WebSocketServerUpdate(m_Server);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Updates the server while reading from the client until `length` bytes or the connection ends.
    std::string ReadFromServer(SOCKET s, size_t length, bool* closed = nullptr, int timeout_ms = 2000)
    {
        std::string text;
        if (closed)
            *closed = false;
        ClientSocketSetBlocking(s, false);
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (text.size() < length && std::chrono::steady_clock::now() < end)
        {
            WebSocketServerUpdate(m_Server);
            char buffer[70000];
            u32 n = 0;
            ESocketError error = ClientSocketReceive(s, buffer, sizeof(buffer), &n);
            if (error == E_SOCKET_ERROR_OK)
                text.append(buffer, n);
            else if (error != E_SOCKET_ERROR_WOULDBLOCK)
            {
                if (closed)
                    *closed = true;
                break;
            }
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ClientSocketSetBlocking(s, true);
        return text;
    }
    SOCKET Open(const std::string& request = OpeningRequest())
    {
        SOCKET s = Connect();
        CScriptedServer::SendAll(s, request);
        std::string answer = ReadFromServer(s, 129);
        EXPECT_NE(answer.find(RFC_ACCEPT), std::string::npos) << answer;
        return s;
    }

    static bool OnAccept(const SWebSocketAcceptInfo* info)
    {
        s_Current->m_Paths.push_back(info->m_Path);
        return std::strcmp(info->m_Path, "/refused") != 0;
    }
    static void OnConnect(SWebSocketClient* client)
    {
        EXPECT_EQ(WebSocketClientGetServer(client), s_Current->m_Server);
        ++s_Current->m_Connects;
        s_Current->m_Client = client;
    }
    static bool OnMessage(const SWebSocketMessage* message)
    {
        s_Current->m_Messages.push_back({std::string(message->m_Data, message->m_Length), message->m_Length,
                                         message->m_Binary, message->m_Data[message->m_Length] == '\0'});
        return std::string(message->m_Data, message->m_Length) != "quit";
    }
    static void OnClose(SWebSocketClient*) { ++s_Current->m_Closes; }

    static WebSocketTest* s_Current;
    SWebSocketServer* m_Server = nullptr;
    u16 m_Port = 0;
    std::vector<SOCKET> m_Sockets;
    std::vector<std::string> m_Paths;
    std::vector<SSeenMessage> m_Messages;
    SWebSocketClient* m_Client = nullptr;
    int m_Connects = 0;
    int m_Closes = 0;
    u32 m_HandshakeTimeoutMs = 5000;
    u32 m_IdleTimeoutMs = 120000;
    u32 m_MaxQueuedBytes = 4u * 1024u * 1024u;
    SAllocator* m_Allocator = nullptr;
};
WebSocketTest* WebSocketTest::s_Current = nullptr;
} // namespace

// ---- Handshake ----

TEST_F(WebSocketTest, RfcSampleRequestGetsTheRfcAcceptValue)
{
    Start();
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, OpeningRequest());
    const std::string expected = std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                             "Connection: Upgrade\r\nSec-WebSocket-Accept: ") +
                                 RFC_ACCEPT + "\r\n\r\n";
    EXPECT_EQ(ReadFromServer(s, expected.size()), expected);
    EXPECT_EQ(m_Paths, std::vector<std::string>{"/chat"});
    EXPECT_EQ(m_Connects, 1);
    EXPECT_EQ(m_Server->m_NumClients, 1u);
}

TEST_F(WebSocketTest, RefusedHandshakesDropTheClient)
{
    struct SCase
    {
        std::string m_Request;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {OpeningRequest("/chat", "keep-alive, Upgrade"), "Connection lists keep-alive as well"},
        {OpeningRequest("/refused"), "the accept callback says no"},
        {OpeningRequest("/chat", "Upgrade", "Origin: http://evil.example\r\n"), "a foreign page's origin"},
        {OpeningRequest("/chat", "Upgrade", "Origin: http://localhost.evil.example\r\n"), "a look-alike origin"},
        {"POST /chat HTTP/1.1\r\nUpgrade: websocket\r\n\r\n", "not a GET"},
        {"GET /chat HTTP/1.0\r\nUpgrade: websocket\r\n\r\n", "not HTTP/1.1"},
        {"GET /chat HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 8\r\n"
         "Sec-WebSocket-Key: abc\r\n\r\n",
         "another protocol version"},
        {"GET /chat HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n",
         "no key"},
        {"GET /chat HTTP/1.1\r\nUpgrade:\r\n\r\n", "a header without value"},
        {std::string(20000, 'G'), "a request over the buffer"},
    };
    Start();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SOCKET s = Connect();
        CScriptedServer::SendAll(s, c.m_Request);
        bool closed = false;
        EXPECT_EQ(ReadFromServer(s, 1, &closed), "");
        EXPECT_TRUE(closed);
        EXPECT_EQ(m_Connects, 0);
        EXPECT_EQ(m_Closes, 0) << "no close callback before the handshake";
        EXPECT_TRUE(UpdateUntil([&] { return m_Server->m_NumClients == 0; }));
    }
}

TEST_F(WebSocketTest, LoopbackOriginsAndAnyOriginWhenAllowed)
{
    Start();
    Open(OpeningRequest("/chat", "Upgrade", "Origin: http://localhost:8080\r\n"));
    Open(OpeningRequest("/chat", "Upgrade", "Origin: https://127.0.0.1\r\n"));
    EXPECT_EQ(m_Connects, 2);
    TearDown();
    m_Server = nullptr;
    m_Sockets.clear();
    m_Connects = 0;
    Start(4, 16384, true);
    Open(OpeningRequest("/chat", "Upgrade", "Origin: http://tools.example\r\n"));
    EXPECT_EQ(m_Connects, 1);
}

// ---- Client frames ----

TEST_F(WebSocketTest, MaskedFramesAreDeliveredUnmasked)
{
    Start();
    SOCKET s = Open();
    CScriptedServer::SendAll(s, Frame(1, "Hello") + Frame(2, std::string("\x00\x01\x02", 3)) +
                                    Frame(1, std::string(300, 'm')) + Frame(1, "") + Frame(1, "gr\xc3\xbc\xc3\x9f"));
    ASSERT_TRUE(UpdateUntil([&] { return m_Messages.size() >= 4; }));
    ASSERT_EQ(m_Messages.size(), 4u) << "the empty frame reaches no callback";
    EXPECT_EQ(m_Messages[0].m_Data, "Hello");
    EXPECT_EQ(m_Messages[0].m_Length, 5u);
    EXPECT_FALSE(m_Messages[0].m_Binary);
    EXPECT_TRUE(m_Messages[0].m_Terminated);
    EXPECT_EQ(m_Messages[1].m_Data, std::string("\x00\x01\x02", 3));
    EXPECT_TRUE(m_Messages[1].m_Binary);
    EXPECT_EQ(m_Messages[2].m_Data, std::string(300, 'm'));
    EXPECT_EQ(m_Messages[3].m_Data, "gr\xc3\xbc\xc3\x9f") << "UTF-8 text";
}

TEST_F(WebSocketTest, ControlFramesAreAnsweredByTheServerAndNeverDelivered)
{
    Start();
    SOCKET s = Open();
    CScriptedServer::SendAll(s, Frame(9, "pingdata") + Frame(10, "unasked pong") + Frame(9, "") + Frame(1, "after"));
    const std::string pongs = std::string("\x8a\x08pingdata", 10) + std::string("\x8a\x00", 2);
    EXPECT_EQ(ReadFromServer(s, pongs.size()), pongs) << "each ping gets a pong with its payload";
    ASSERT_TRUE(UpdateUntil([&] { return m_Messages.size() == 1; }));
    EXPECT_EQ(m_Messages[0].m_Data, "after") << "pings and pongs reach no message callback";
    EXPECT_EQ(m_Server->m_NumClients, 1u) << "a pong keeps the client";
    EXPECT_EQ(m_Closes, 0);
}

TEST_F(WebSocketTest, FrameInPiecesIsCompletedByALaterUpdate)
{
    Start();
    SOCKET s = Open();
    SOCKET other = Open();
    std::string frame = Frame(1, std::string(200, 'x'));
    for (size_t cut : {1u, 3u, 7u, 50u})
    {
        SCOPED_TRACE(cut);
        m_Messages.clear();
        CScriptedServer::SendAll(s, frame.substr(0, cut));
        for (int i = 0; i < 5; ++i)
            WebSocketServerUpdate(m_Server);
        EXPECT_TRUE(m_Messages.empty());
        // The other client is served meanwhile.
        CScriptedServer::SendAll(other, Frame(1, "other"));
        ASSERT_TRUE(UpdateUntil([&] { return m_Messages.size() == 1; }));
        EXPECT_EQ(m_Messages[0].m_Data, "other");
        CScriptedServer::SendAll(s, frame.substr(cut));
        ASSERT_TRUE(UpdateUntil([&] { return m_Messages.size() == 2; }));
        EXPECT_EQ(m_Messages[1].m_Data, std::string(200, 'x'));
    }
}

TEST_F(WebSocketTest, FramesThatDropTheClient)
{
    const std::string protocol_error("\x88\x02\x03\xea", 4);
    struct SCase
    {
        std::string m_Frame;
        std::string m_Answer;
        const char* m_pWhy;
    };
    std::string reserved_bit = Frame(1, "abc");
    reserved_bit[0] = char(reserved_bit[0] | 0x40);
    const SCase cases[] = {
        {Frame(1, "abc", true, false), protocol_error, "client frame without the mask bit"},
        {Frame(1, "abc", false), protocol_error, "first part of a fragmented message"},
        {Frame(0, "abc"), protocol_error, "continuation frame"},
        {reserved_bit, protocol_error, "a reserved bit"},
        {Frame(3, "r"), protocol_error, "reserved opcode"},
        {Frame(9, std::string(126, 'p')), protocol_error, "a control frame over 125 bytes"},
        {Frame(8, ""), std::string("\x88\x00", 2), "close frame without a code: answered alike"},
        {Frame(8, std::string("\x03\xe8" "bye", 5)), std::string("\x88\x02\x03\xe8", 4), "close frame: its code echoed"},
        {Frame(1, "a\xff"), std::string("\x88\x02\x03\xef", 4), "text that is not UTF-8: 1007"},
        {Frame(1, "\xed\xa0\x80"), std::string("\x88\x02\x03\xef", 4), "an encoded surrogate: 1007"},
        {Frame(1, "", true, true, 16384), std::string("\x88\x02\x03\xf1", 4), "16-bit length as large as the buffer"},
        {Frame(1, "", true, true, 65535), std::string("\x88\x02\x03\xf1", 4), "16-bit length over the buffer"},
        {Frame(1, "", true, true, 1ull << 40), std::string("\x88\x02\x03\xf1", 4), "64-bit length over the buffer"},
        {Frame(1, "", true, true, 1ull << 63), protocol_error, "64-bit length with the top bit"},
        {Frame(1, "quit"), "", "the message callback says no"},
    };
    Start();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Closes = 0;
        m_Messages.clear();
        SOCKET s = Open();
        CScriptedServer::SendAll(s, c.m_Frame);
        bool closed = false;
        EXPECT_EQ(ReadFromServer(s, 1 << 16, &closed), c.m_Answer);
        EXPECT_TRUE(closed);
        EXPECT_EQ(m_Closes, 1);
        EXPECT_EQ(m_Server->m_NumClients, 0u);
        if (c.m_Answer != "")
        {
            EXPECT_TRUE(m_Messages.empty()) << "nothing of a refused frame reaches the owner";
        }
    }
}

TEST_F(WebSocketTest, LargestFrameThatFitsIsDelivered)
{
    Start(2, 1024);
    SOCKET s = Open();
    CScriptedServer::SendAll(s, Frame(2, std::string(1023, 'f')));
    ASSERT_TRUE(UpdateUntil([&] { return m_Messages.size() == 1; }));
    EXPECT_EQ(m_Messages[0].m_Length, 1023u);
    EXPECT_TRUE(m_Messages[0].m_Terminated);
}

// ---- Server frames ----

TEST_F(WebSocketTest, SendUsesTheThreeLengthForms)
{
    struct SCase
    {
        u64 m_Length;
        bool m_Binary;
        std::string m_Header;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {5, false, std::string("\x81\x05", 2), "7-bit length, text"},
        {125, true, std::string("\x82\x7d", 2), "largest 7-bit length"},
        {126, false, std::string("\x81\x7e\x00\x7e", 4), "smallest 16-bit length"},
        {65535, true, std::string("\x82\x7e\xff\xff", 4), "largest 16-bit length"},
        {65536, true, std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10), "64-bit length"},
    };
    Start();
    SOCKET s = Open();
    ASSERT_NE(m_Client, nullptr);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::string payload(c.m_Length, 'd');
        ASSERT_EQ(WebSocketClientSend(m_Client, payload.data(), payload.size(), c.m_Binary), E_SOCKET_ERROR_OK);
        std::string frame = ReadFromServer(s, c.m_Header.size() + c.m_Length);
        ASSERT_EQ(frame.size(), c.m_Header.size() + c.m_Length);
        EXPECT_EQ(frame.substr(0, c.m_Header.size()), c.m_Header);
        EXPECT_EQ(frame.substr(c.m_Header.size()), payload);
    }
}

TEST_F(WebSocketTest, CloseMarksAndTheUpdateDrops)
{
    Start();
    SOCKET s = Open();
    ASSERT_NE(m_Client, nullptr);
    int user = 7;
    WebSocketClientSetUserData(m_Client, &user);
    EXPECT_EQ(WebSocketClientGetUserData(m_Client), &user);
    EXPECT_EQ(WebSocketServerGetUserData(m_Server), this);
    WebSocketClientClose(m_Client);
    EXPECT_EQ(m_Closes, 0);
    bool closed = false;
    ReadFromServer(s, 1, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_Closes, 1);
}

TEST_F(WebSocketTest, ClientBeyondTheSlotsWaitsForAFreeSlot)
{
    Start(2);
    Open();
    SWebSocketClient* first = m_Client;
    Open();
    SOCKET third = Connect();
    CScriptedServer::SendAll(third, OpeningRequest());
    EXPECT_EQ(ReadFromServer(third, 1, nullptr, 200), "") << "not accepted while both slots are taken";
    EXPECT_EQ(m_Server->m_NumClients, 2u);
    WebSocketClientClose(first);
    std::string answer = ReadFromServer(third, 129);
    EXPECT_NE(answer.find(RFC_ACCEPT), std::string::npos);
    EXPECT_EQ(m_Connects, 3);
}

// ---- Deadlines and room for new clients ----

TEST_F(WebSocketTest, ClientsThatDoNotFinishTheirHandshakeInTimeAreDropped)
{
    m_HandshakeTimeoutMs = 200;
    Start();
    SOCKET silent = Connect();
    SOCKET partial = Connect();
    CScriptedServer::SendAll(partial, "GET /chat HTTP/1.1\r\nUpgr");
    bool closed = false;
    EXPECT_EQ(ReadFromServer(silent, 1, &closed, 3000), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(ReadFromServer(partial, 1, &closed, 3000), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_Server->m_NumClients, 0u);
    EXPECT_EQ(m_Closes, 0);
}

TEST_F(WebSocketTest, IdleOpenClientsAreClosedAndPongsKeepThemAlive)
{
    m_IdleTimeoutMs = 300;
    Start();
    SOCKET quiet = Open();
    SOCKET alive = Open();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    bool closed = false;
    std::string answer;
    while (std::chrono::steady_clock::now() < end)
    {
        CScriptedServer::SendAll(alive, Frame(10, "beat"));
        answer += ReadFromServer(quiet, 1 << 10, &closed, 100);
        if (closed)
            break;
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer, std::string("\x88\x02\x03\xe9", 4)) << "closed as going away (1001)";
    EXPECT_EQ(m_Closes, 1);
    EXPECT_EQ(m_Server->m_NumClients, 1u) << "the client sending pongs stays";
}

TEST_F(WebSocketTest, IdleSocketsDoNotLockOtherClientsOut)
{
    Start(8);
    // Eight connections that never send their opening request hold every slot.
    for (u32 i = 0; i < 8; ++i)
    {
        Connect();
        ASSERT_TRUE(UpdateUntil([&] { return m_Server->m_NumClients == i + 1; }));
    }
    for (int i = 0; i < 3; ++i)
        Open();
    EXPECT_EQ(m_Connects, 3) << "each newcomer took the slot of a connection without a handshake";
    EXPECT_EQ(m_Server->m_NumClients, 8u);
}

TEST_F(WebSocketTest, AFullServerDropsTheClientIdleTheLongest)
{
    m_HandshakeTimeoutMs = 100;
    Start(2);
    SOCKET first = Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SOCKET second = Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Open();
    bool closed = false;
    ReadFromServer(first, 1 << 10, &closed, 500);
    EXPECT_TRUE(closed) << "the client idle the longest made room";
    ReadFromServer(second, 1 << 10, &closed, 100);
    EXPECT_FALSE(closed);
    EXPECT_EQ(m_Closes, 1);
    EXPECT_EQ(m_Connects, 3);
}

namespace
{
// An allocator that refuses once a number of blocks was handed out.
struct SLimitedAllocator
{
    SAllocator m_Base;
    int m_Left;
    static void* Alloc(SAllocator* allocator, u64 size, u32 alignment)
    {
        SLimitedAllocator* self = reinterpret_cast<SLimitedAllocator*>(allocator);
        if (self->m_Left <= 0)
            return nullptr;
        --self->m_Left;
        return AllocatorAlloc(AllocatorGetDefault(), size, alignment);
    }
    static void Free(SAllocator*, void* block) { AllocatorFree(AllocatorGetDefault(), block); }
};
} // namespace

TEST_F(WebSocketTest, AHandshakeThatFailsAfterTheAcceptCallbackStillGetsItsCloseCallback)
{
    // The server and its slots, then the client's buffer; the answer's queue cannot be allocated.
    SLimitedAllocator allocator = {{&SLimitedAllocator::Alloc, &SLimitedAllocator::Free}, 3};
    m_Allocator = &allocator.m_Base;
    Start();
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, OpeningRequest());
    bool closed = false;
    EXPECT_EQ(ReadFromServer(s, 1, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_Paths, std::vector<std::string>{"/chat"}) << "the accept callback took the client";
    EXPECT_EQ(m_Connects, 0);
    EXPECT_EQ(m_Closes, 1) << "the owner is told, so it can free what it made in the accept callback";
    // The server frees through the allocator, which lives only as long as this test body.
    WebSocketServerDestroy(m_Server);
    m_Server = nullptr;
}

TEST_F(WebSocketTest, AClientThatDoesNotReadIsDroppedWithoutStallingTheSender)
{
    m_MaxQueuedBytes = 1u << 20;
    Start();
    Open();
    ASSERT_NE(m_Client, nullptr);
    std::string payload(60000, 'z');
    ESocketError error = E_SOCKET_ERROR_OK;
    int sends = 0;
    for (; sends < 1000 && error == E_SOCKET_ERROR_OK; ++sends)
    {
        auto start = std::chrono::steady_clock::now();
        error = WebSocketClientSend(m_Client, payload.data(), payload.size(), true);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000)) << "a send never waits";
    }
    EXPECT_EQ(error, E_SOCKET_ERROR_NOBUFS) << "after " << sends << " sends";
    EXPECT_TRUE(UpdateUntil([&] { return m_Server->m_NumClients == 0; }));
    EXPECT_EQ(m_Closes, 1);
}

TEST_F(WebSocketTest, DestroyClosesOpenClients)
{
    Start();
    Open();
    Open();
    WebSocketServerDestroy(m_Server);
    m_Server = nullptr;
    EXPECT_EQ(m_Closes, 2);
}
