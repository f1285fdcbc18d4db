// Web-socket endpoints: paths route to factories, one connection object per client, messages reach
// it, a false answer closes and destroys it, and registrars add factories to every new server.
#include "components/devtools/websocketendpoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/network/socket.h"
#include "libs/network/websocket.h"

namespace
{
std::vector<std::string> s_Journal;

class CEchoConnection : public CWebSocketConnection
{
public:
    explicit CEchoConnection(SWebSocketClient* client) : CWebSocketConnection(client) { s_Journal.push_back("create"); }
    ~CEchoConnection() override { s_Journal.push_back("destroy"); }
    void OnOpen() override { s_Journal.push_back("open"); }
    bool OnMessage(const SWebSocketMessage& message) override
    {
        const std::string text(message.m_Data, message.m_Length);
        s_Journal.push_back("message " + text);
        if (text == "bye")
            return false;
        SendText(("echo " + text).c_str());
        return true;
    }
};

class CRegisteredConnection : public CWebSocketConnection
{
public:
    using CWebSocketConnection::CWebSocketConnection;
};

// Adds "/registered" to every server made while it lives.
class CTestRegistrar : public CWebSocketRegistrar
{
public:
    void Register(CWebSocketServer& server) override { server.AddFactory<CRegisteredConnection>("/registered"); }
};

// A browser-like client: opening handshake, masked text frames, reading one server frame.
class CClient
{
public:
    explicit CClient(u16 port) { EXPECT_EQ(ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, port, &m_Socket), E_SOCKET_ERROR_OK); ClientSocketSetTimeouts(m_Socket, 200, 2000); }
    ~CClient() { ClientSocketClose(m_Socket); }

    void Handshake(const std::string& path)
    {
        Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://localhost\r\n\r\n");
    }
    void SendText(const std::string& text)
    {
        const u8 key[4] = {1, 2, 3, 4};
        std::string frame;
        frame += char(0x81);
        frame += char(0x80 | text.size());
        frame.append(reinterpret_cast<const char*>(key), 4);
        for (size_t i = 0; i < text.size(); ++i)
            frame += char(text[i] ^ key[i & 3]);
        Send(frame);
    }
    void Send(const std::string& bytes) { ASSERT_EQ(ClientSocketSendAll(m_Socket, bytes.data(), bytes.size(), 2000), E_SOCKET_ERROR_OK); }
    // Everything received so far (waits briefly).
    std::string Receive()
    {
        char buffer[4096];
        u32 received = 0;
        if (ClientSocketReceive(m_Socket, buffer, sizeof(buffer), &received) != E_SOCKET_ERROR_OK)
            return std::string();
        return std::string(buffer, received);
    }
    // At least `length` bytes (or what came before the receive time-out).
    std::string ReceiveAtLeast(size_t length)
    {
        std::string data;
        for (int i = 0; i < 20 && data.size() < length; ++i)
            data += Receive();
        return data;
    }
    bool IsClosedByServer()
    {
        char byte;
        u32 received = 0;
        return ClientSocketReceive(m_Socket, &byte, 1, &received) == E_SOCKET_ERROR_SOCKET_CLOSED;
    }

private:
    SOCKET m_Socket = INVALID_SOCKET;
};

void Pump(CWebSocketServer& server, int passes = 20)
{
    for (int i = 0; i < passes; ++i)
        server.Update();
}

class WebSocketEndpointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Journal.clear();
        ASSERT_TRUE(m_Server.IsRunning());
        m_Server.AddFactory<CEchoConnection>("/network-debugger");
    }
    CWebSocketServer m_Server{0};
};
} // namespace

TEST_F(WebSocketEndpointTest, KnownPathCreatesOneConnectionPerClientAndRoutesMessages)
{
    CClient a(m_Server.GetPort());
    a.Handshake("/network-debugger");
    Pump(m_Server);
    EXPECT_NE(a.Receive().find("101 Switching Protocols"), std::string::npos);
    CClient b(m_Server.GetPort());
    b.Handshake("/network-debugger");
    Pump(m_Server);
    b.Receive();
    EXPECT_EQ(s_Journal, (std::vector<std::string>{"create", "open", "create", "open"}));

    a.SendText("ping");
    Pump(m_Server);
    EXPECT_EQ(s_Journal.back(), "message ping");
    const std::string answer = a.ReceiveAtLeast(2 + 9);
    ASSERT_GE(answer.size(), 2u);
    EXPECT_EQ(u8(answer[0]), 0x81);
    EXPECT_EQ(answer.substr(2), "echo ping");
}

TEST_F(WebSocketEndpointTest, UnknownPathIsRefused)
{
    CClient client(m_Server.GetPort());
    client.Handshake("/no-such-tool");
    Pump(m_Server);
    EXPECT_TRUE(s_Journal.empty());
    EXPECT_EQ(client.Receive().find("101"), std::string::npos);
}

TEST_F(WebSocketEndpointTest, FalseFromOnMessageClosesAndDestroysTheConnection)
{
    CClient client(m_Server.GetPort());
    client.Handshake("/network-debugger");
    Pump(m_Server);
    client.Receive();
    client.SendText("bye");
    Pump(m_Server);
    EXPECT_EQ(s_Journal, (std::vector<std::string>{"create", "open", "message bye", "destroy"}));
    EXPECT_TRUE(client.IsClosedByServer());
}

TEST_F(WebSocketEndpointTest, ForeignOriginAndUnmaskedFramesAreRefused)
{
    CClient foreign(m_Server.GetPort());
    foreign.Send("GET /network-debugger HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                 "Origin: http://elsewhere.example\r\n\r\n");
    Pump(m_Server);
    EXPECT_TRUE(s_Journal.empty());

    CClient client(m_Server.GetPort());
    client.Handshake("/network-debugger");
    Pump(m_Server);
    client.Receive();
    client.Send(std::string("\x81\x02hi", 4)); // no mask
    Pump(m_Server);
    EXPECT_EQ(s_Journal.back(), "destroy");
}

TEST_F(WebSocketEndpointTest, DestroyingTheServerDestroysOpenConnections)
{
    {
        CWebSocketServer server(0);
        server.AddFactory<CEchoConnection>("/x");
        CClient client(server.GetPort());
        client.Handshake("/x");
        Pump(server);
    }
    EXPECT_EQ(s_Journal, (std::vector<std::string>{"create", "open", "destroy"}));
}

TEST(WebSocketEndpoints, RegistrarsAddFactoriesToNewServers)
{
    CTestRegistrar registrar;
    CWebSocketServer server(0);
    CClient client(server.GetPort());
    client.Handshake("/registered");
    Pump(server);
    EXPECT_NE(client.Receive().find("101 Switching Protocols"), std::string::npos);
}

TEST(WebSocketEndpoints, ServerThatCannotStartDoesNothing)
{
    CWebSocketServer first(0);
    ASSERT_TRUE(first.IsRunning());
    CWebSocketServer second(first.GetPort()); // the port is taken
    EXPECT_FALSE(second.IsRunning());
    second.Update();
    EXPECT_EQ(second.GetPort(), 0);
}
