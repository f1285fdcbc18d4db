// Socket operations on loopback: errors and their names, addresses, TCP and UDP exchanges, the
// blocking switch and waiting.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "libs/network/socket.h"
#include "libs/network/tests/nettestutil.h"

namespace
{
// A host name whose 64-character label the resolver refuses before any query is sent.
const std::string g_UnresolvableHost = std::string(64, 'a') + ".invalid";

struct SListener
{
    SOCKET m_Socket = INVALID_SOCKET;
    u16 m_Port = 0;
    SListener()
    {
        EXPECT_EQ(ServerSocketCreate(0, &m_Socket), E_SOCKET_ERROR_OK);
        EXPECT_EQ(SocketGetLocalPort(m_Socket, &m_Port), E_SOCKET_ERROR_OK);
    }
    ~SListener() { ServerSocketClose(m_Socket); }
};

// A connected pair: `m_Client` from ClientSocketConnect, `m_Server` accepted by the listener.
struct SConnectedPair
{
    SListener m_Listener;
    SOCKET m_Client = INVALID_SOCKET;
    SOCKET m_Server = INVALID_SOCKET;
    SConnectedPair()
    {
        EXPECT_EQ(ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, m_Listener.m_Port, &m_Client), E_SOCKET_ERROR_OK);
        bool ready = false;
        ClientSocketSelect(&m_Listener.m_Socket, 1, &ready, nullptr, 0, nullptr, nullptr, 0, nullptr, 2000);
        EXPECT_EQ(ServerSocketAccept(m_Listener.m_Socket, &m_Server), E_SOCKET_ERROR_OK);
    }
    ~SConnectedPair()
    {
        ClientSocketClose(m_Client);
        ClientSocketClose(m_Server);
    }
};
} // namespace

// ---- Errors ----

TEST(SocketError, TranslationAndNames)
{
    struct SCase
    {
        int m_Errno;
        ESocketError m_Error;
        const char* m_Name;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {EAGAIN, E_SOCKET_ERROR_WOULDBLOCK, "E_SOCKET_ERROR_WOULDBLOCK", "nothing to read on a non-blocking socket"},
        {ECONNREFUSED, E_SOCKET_ERROR_CONNREFUSED, "E_SOCKET_ERROR_CONNREFUSED", "refused connect"},
        {EADDRINUSE, E_SOCKET_ERROR_ADDRINUSE, "E_SOCKET_ERROR_ADDRINUSE", "port taken"},
        {ECONNRESET, E_SOCKET_ERROR_CONNRESET, "E_SOCKET_ERROR_CONNRESET", "peer reset"},
        {EPIPE, E_SOCKET_ERROR_PIPE, "E_SOCKET_ERROR_PIPE", "a value other platforms produce"},
        {ENOMEM, E_SOCKET_ERROR_NOMEM, "E_SOCKET_ERROR_NOMEM", "out of memory"},
        {ETIMEDOUT, E_SOCKET_ERROR_TIMEDOUT, "E_SOCKET_ERROR_TIMEDOUT", "time-out"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(SocketErrorTranslate(c.m_Errno), c.m_Error);
        EXPECT_STREQ(SocketErrorName(c.m_Error), c.m_Name);
    }
    EXPECT_STREQ(SocketErrorToString(E_SOCKET_ERROR_OK), "E_SOCKET_ERROR_OK");
    EXPECT_STREQ(SocketErrorToString(E_SOCKET_ERROR_SOCKET_CLOSED), "E_SOCKET_ERROR_SOCKET_CLOSED");
    EXPECT_STREQ(SocketErrorToString(ESocketError(41)), "Unknown error-code");
    EXPECT_STREQ(SocketErrorToString(ESocketError(-1)), "Unknown error-code");
}

TEST(SocketError, UntranslatableErrorIsLogged)
{
    CLogCapture log;
    EXPECT_EQ(SocketErrorTranslate(ECONNABORTED), E_SOCKET_ERROR_UNKNOWN_ERROR);
#if VD_LOG_ENABLED
    char expected[96];
    std::snprintf(expected, sizeof(expected), "Failed to translate native error 0x%X to ESocketError",
                  unsigned(ECONNABORTED));
    EXPECT_TRUE(log.Contains(expected, "NETWORK")) << log.All();
#endif
}

// ---- Addresses ----

TEST(SocketAddress, ResolveAndParse)
{
    EXPECT_EQ(SocketResolveHost("localhost"), SOCKET_ADDRESS_LOOPBACK);
    EXPECT_EQ(SocketResolveHost("127.0.0.1"), SOCKET_ADDRESS_LOOPBACK);
    EXPECT_EQ(SocketResolveHost(g_UnresolvableHost.c_str()), SOCKET_ADDRESS_NONE);
    EXPECT_EQ(SocketResolveHost(nullptr), SOCKET_ADDRESS_NONE);

    struct SCase
    {
        const char* m_Text;
        u32 m_Address;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"127.0.0.1", 0x7F000001u, "loopback"},
        {"10.1.2.3", 0x0A010203u, "host order"},
        {"255.255.255.255", SOCKET_ADDRESS_NONE, "all ones reads as no address"},
        {"localhost", SOCKET_ADDRESS_NONE, "a name is no address"},
        {"1.2.3", SOCKET_ADDRESS_NONE, "three parts"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(SocketParseAddress(c.m_Text), c.m_Address);
    }
}

TEST(SocketAddress, BroadcastAddressOfAnInterface)
{
    EXPECT_EQ(SocketBroadcastAddress(0xC0A80114u, 0xFFFFFF00u), 0xC0A801FFu); // 192.168.1.20/24
    EXPECT_EQ(SocketBroadcastAddress(0x0A000005u, 0xFF000000u), 0x0AFFFFFFu); // 10.0.0.5/8
    EXPECT_EQ(SocketBroadcastAddress(SOCKET_ADDRESS_LOOPBACK, 0xFF000000u), SOCKET_ADDRESS_LOOPBACK);
}

// ---- TCP ----

TEST(TcpSocket, ListenerIsNonBlockingAndOnLoopback)
{
    SListener listener;
    EXPECT_NE(listener.m_Port, 0);
    EXPECT_TRUE(ServerSocketIsNonBlocking(listener.m_Socket));
    SOCKET accepted = 123;
    EXPECT_EQ(ServerSocketAccept(listener.m_Socket, &accepted), E_SOCKET_ERROR_WOULDBLOCK);
    EXPECT_EQ(accepted, INVALID_SOCKET);
}

TEST(TcpSocket, PortInUseHandsOutNoSocket)
{
    SListener first;
    SOCKET second = 123;
    EXPECT_EQ(ServerSocketCreate(first.m_Port, &second), E_SOCKET_ERROR_ADDRINUSE);
    EXPECT_EQ(second, INVALID_SOCKET);
}

TEST(TcpSocket, RefusedConnectHandsOutNoSocket)
{
    u16 port;
    {
        SListener gone;
        port = gone.m_Port;
    }
    SOCKET s = 123;
    EXPECT_EQ(ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, port, &s), E_SOCKET_ERROR_CONNREFUSED);
    EXPECT_EQ(s, INVALID_SOCKET);
}

TEST(TcpSocket, SendReceiveAndPeerClose)
{
    SConnectedPair pair;
    i32 sent = 0;
    ASSERT_EQ(ClientSocketSend(pair.m_Client, "hello", 5, &sent), E_SOCKET_ERROR_OK);
    EXPECT_EQ(sent, 5);
    char buffer[16];
    u32 received = 0;
    ASSERT_EQ(ClientSocketReceive(pair.m_Server, buffer, sizeof(buffer), &received), E_SOCKET_ERROR_OK);
    EXPECT_EQ(std::string(buffer, received), "hello");

    // Nothing more to read on a non-blocking socket: would-block with a count of 0.
    ASSERT_EQ(ClientSocketSetBlocking(pair.m_Server, false), E_SOCKET_ERROR_OK);
    EXPECT_TRUE(ClientSocketIsNonBlocking(pair.m_Server));
    received = 99;
    EXPECT_EQ(ClientSocketReceive(pair.m_Server, buffer, sizeof(buffer), &received), E_SOCKET_ERROR_WOULDBLOCK);
    EXPECT_EQ(received, 0u);
    ASSERT_EQ(ClientSocketSetBlocking(pair.m_Server, true), E_SOCKET_ERROR_OK);
    EXPECT_FALSE(ClientSocketIsNonBlocking(pair.m_Server));

    // The peer's close is reported as closed, not as success with 0 bytes.
    ClientSocketClose(pair.m_Client);
    pair.m_Client = INVALID_SOCKET;
    received = 77;
    EXPECT_EQ(ClientSocketReceive(pair.m_Server, buffer, sizeof(buffer), &received), E_SOCKET_ERROR_SOCKET_CLOSED);
    EXPECT_EQ(received, 77u);

    // Sending to a closed peer reports an error instead of raising SIGPIPE.
    ESocketError error = E_SOCKET_ERROR_OK;
    for (int i = 0; i < 100 && error == E_SOCKET_ERROR_OK; ++i)
        error = ClientSocketSend(pair.m_Server, "x", 1, &sent);
    EXPECT_TRUE(error == E_SOCKET_ERROR_PIPE || error == E_SOCKET_ERROR_CONNRESET) << SocketErrorName(error);
}

TEST(TcpSocket, SelectTellsWhichSocketIsReadable)
{
    SConnectedPair pair;
    SOCKET both[2] = {pair.m_Client, pair.m_Server};
    bool ready[2] = {true, true};
    bool writable = false;
    EXPECT_EQ(ClientSocketSelect(both, 2, ready, &pair.m_Client, 1, &writable, nullptr, 0, nullptr, 1),
              E_SOCKET_ERROR_OK);
    EXPECT_FALSE(ready[0]);
    EXPECT_FALSE(ready[1]);
    EXPECT_TRUE(writable);

    i32 sent = 0;
    ClientSocketSend(pair.m_Client, "x", 1, &sent);
    EXPECT_EQ(ClientSocketSelect(both, 2, ready, nullptr, 0, nullptr, nullptr, 0, nullptr, 2000), E_SOCKET_ERROR_OK);
    EXPECT_FALSE(ready[0]);
    EXPECT_TRUE(ready[1]);
    EXPECT_TRUE(ClientSocketSetLinger(pair.m_Client, true, 0) == E_SOCKET_ERROR_OK);
    EXPECT_TRUE(ClientSocketSetNoDelay(pair.m_Client, true) == E_SOCKET_ERROR_OK);
}

// ---- UDP ----

TEST(UdpSocket, DatagramCarriesItsSender)
{
    SOCKET a = INVALID_SOCKET, b = INVALID_SOCKET;
    ASSERT_EQ(UdpSocketCreateOn(SOCKET_ADDRESS_LOOPBACK, 0, &a), E_SOCKET_ERROR_OK);
    ASSERT_EQ(UdpSocketCreateOn(SOCKET_ADDRESS_LOOPBACK, 0, &b), E_SOCKET_ERROR_OK);
    EXPECT_TRUE(UdpSocketIsNonBlocking(a));
    u16 port_a = 0, port_b = 0;
    SocketGetLocalPort(a, &port_a);
    SocketGetLocalPort(b, &port_b);

    char buffer[64];
    u32 from = 0;
    u16 from_port = 0;
    i32 received = 5;
    EXPECT_EQ(UdpSocketReceiveFrom(b, buffer, sizeof(buffer), &from, &from_port, &received),
              E_SOCKET_ERROR_WOULDBLOCK);
    EXPECT_EQ(received, 0);

    ASSERT_EQ(UdpSocketSendTo(a, SOCKET_ADDRESS_LOOPBACK, port_b, "ULVQ", 4), E_SOCKET_ERROR_OK);
    bool ready = false;
    UdpSocketSelect(nullptr, 0, nullptr, &b, 1, &ready, 2000);
    ASSERT_TRUE(ready);
    ASSERT_EQ(UdpSocketReceiveFrom(b, buffer, sizeof(buffer), &from, &from_port, &received), E_SOCKET_ERROR_OK);
    EXPECT_EQ(std::string(buffer, size_t(received)), "ULVQ");
    EXPECT_EQ(from, SOCKET_ADDRESS_LOOPBACK);
    EXPECT_EQ(from_port, port_a);
    UdpSocketClose(a);
    UdpSocketClose(b);
}
