// libFuzzer target for the web-socket server: the input is sent by a loopback client in pieces while
// the server is updated, then the client closes. Messages are echoed back; the accept callback gives
// each client an owner record that its close callback must free, so every accepted client must be
// closed exactly once and every connection must end once its client has left.
#include <string>

#include "fuzz/fuzzloopback.h"
#include "fuzz/fuzzsupport.h"
#include "libs/network/encoding.h"
#include "libs/network/websocket.h"

namespace
{
u32 g_Accepted = 0;
u32 g_Closed = 0;

bool OnAccept(const SWebSocketAcceptInfo* info)
{
    if (std::string(info->m_Path) == "/refused")
        return false;
    ++g_Accepted;
    WebSocketClientSetUserData(info->m_Client, new std::string(info->m_Path));
    return true;
}

bool OnMessage(const SWebSocketMessage* message)
{
    // Text reaches the owner only as UTF-8, terminated for the call.
    FuzzCheck(message->m_Binary || Utf8IsValid(message->m_Data, message->m_Length));
    FuzzCheck(message->m_Data[message->m_Length] == '\0');
    if (message->m_Length == 4 && std::string(message->m_Data, 4) == "quit")
        return false;
    WebSocketSend(message->m_Client, message->m_Data, message->m_Length, message->m_Binary);
    return true;
}

void OnClose(SWebSocketClient* client)
{
    ++g_Closed;
    delete static_cast<std::string*>(WebSocketClientGetUserData(client));
    WebSocketClientSetUserData(client, nullptr);
}

SWebSocketServer* Server()
{
    static SWebSocketServer* server = [] {
        SWebSocketServerParams params;
        WebSocketServerParamsInit(&params);
        params.m_Port = 0;
        params.m_MaxClients = 2;
        params.m_BufferSize = 4096;
        params.m_MaxQueuedBytes = 64u * 1024u;
        params.m_AcceptCallback = &OnAccept;
        params.m_MessageCallback = &OnMessage;
        params.m_CloseCallback = &OnClose;
        SWebSocketServer* made = nullptr;
        return WebSocketServerCreate(&params, &made) == 0 ? made : nullptr;
    }();
    return server;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    SWebSocketServer* server = Server();
    if (!server)
        return 0;
    const size_t piece = 1 + (size % 3 == 0 ? size : size % 89);
    const bool closed = FuzzLoopbackExchange(WebSocketServerGetPort(server), data, size, piece,
                                             [server] { WebSocketServerUpdate(server); });
    FuzzCheck(closed && server->m_NumClients == 0);
    FuzzCheck(g_Accepted == g_Closed);
    return 0;
}
