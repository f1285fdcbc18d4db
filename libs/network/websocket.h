// The polled web-socket server: the opening handshake, masked client frames delivered in place from a
// fixed buffer per client, control frames answered by the server, and unfragmented server frames
// queued and sent as the client takes them; handshake and idle deadlines, and a full server makes room
// by dropping a client that has not finished its handshake or has been idle the longest. No threads of
// its own; nothing waits on a client.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"
#include "libs/network/socket.h"

struct SWebSocketServer;
struct SWebSocketClient;

/// What the accept callback is asked about: the request target and the client.
struct SWebSocketAcceptInfo
{
    const char* m_Path;
    SWebSocketClient* m_Client;
};

/// One data message: the unmasked payload (NUL-terminated during the call), its length, and whether
/// it came as a binary frame.
struct SWebSocketMessage
{
    SWebSocketClient* m_Client;
    const char* m_Data;
    u64 m_Length;
    bool m_Binary;
};

typedef bool (*WebSocketAcceptCallback)(const SWebSocketAcceptInfo* info);
typedef void (*WebSocketConnectCallback)(SWebSocketClient* client);
typedef bool (*WebSocketMessageCallback)(const SWebSocketMessage* message);
typedef void (*WebSocketCloseCallback)(SWebSocketClient* client);

struct SWebSocketServerParams
{
    u16 m_Port;
    u16 m_MaxClients;
    u32 m_BufferSize; ///< receive buffer per client; also bounds every frame's payload
    u32 m_HandshakeTimeoutMs; ///< a client that has not completed its handshake by then is dropped
    u32 m_IdleTimeoutMs;      ///< an open client with no traffic either way for this long is dropped
    u32 m_MaxQueuedBytes;     ///< answer bytes a client may leave unread before it is dropped
    SAllocator* m_Allocator;
    u32 m_BindAddress;     ///< local address to listen on; loopback by default
    bool m_AllowAnyOrigin; ///< false: a browser's Origin must be a loopback origin
    WebSocketAcceptCallback m_AcceptCallback;
    WebSocketConnectCallback m_ConnectCallback;
    WebSocketMessageCallback m_MessageCallback;
    WebSocketCloseCallback m_CloseCallback;
};

struct SWebSocketClient
{
    SWebSocketServer* m_Server;
    void* m_UserData;
    SOCKET m_Socket; ///< INVALID_SOCKET when the slot is free
    bool m_Closing;
    char* m_Buffer;
    u32 m_BufferSize;
    u32 m_BufferUsed;
    bool m_HandshakeDone;
    bool m_Accepted; ///< the accept callback took the client (its close callback is then owed)
    u32 m_Opcode;
    u32 m_PayloadPending;
    bool m_Masked;
    u8 m_MaskKey[4];
    u64 m_AcceptedAt;   ///< ticks of the accept
    u64 m_LastActivity; ///< ticks of the last byte received or sent
    char* m_Out;        ///< queued outgoing bytes
    u32 m_OutCapacity;
    u32 m_OutUsed;
    u32 m_OutSent;
};

struct SWebSocketServer
{
    SWebSocketServerParams m_Params;
    void* m_UserData;
    SOCKET m_ListenSocket;
    SWebSocketClient* m_Clients;
    u32 m_MaxClients;
    u32 m_NumClients;
};

/// Defaults: port 80, 16 clients, 16384-byte buffers, a 5-second handshake and a 120-second idle
/// deadline, 4 MiB of unread answers, the default allocator, loopback only, loopback origins only, no
/// callbacks.
void WebSocketServerParamsInit(SWebSocketServerParams* params);
/// Listens (non-blocking) and allocates the slots; 0 on success, 1 on failure.
i32 WebSocketServerCreate(const SWebSocketServerParams* params, SWebSocketServer** out);
/// The name the debug server uses for WebSocketServerCreate.
inline i32 WebSocketServerStart(const SWebSocketServerParams* params, SWebSocketServer** out)
{
    return WebSocketServerCreate(params, out);
}
/// Drops every client (close callback for those past the handshake) and frees the server.
void WebSocketServerDestroy(SWebSocketServer* server);
/// The port the server listens on.
u16 WebSocketServerGetPort(const SWebSocketServer* server);
/// Accepts at most one client (dropping a client that has not finished its handshake, or one idle for
/// at least the handshake deadline, when every slot is taken; otherwise the newcomer waits), reads what
/// every client sent, runs handshakes, answers pings and close frames, delivers data messages (text
/// must be UTF-8: close 1007 otherwise), sends queued bytes, applies the deadlines and drops the clients
/// marked for closing.
void WebSocketServerUpdate(SWebSocketServer* server);
/// Queues one unmasked final frame (text or binary) and sends what the socket takes at once; the rest
/// leaves with later updates. A client that leaves more than m_MaxQueuedBytes unread, or a socket
/// error, marks the client for closing and gives the error (NOBUFS for the queue).
ESocketError WebSocketSend(SWebSocketClient* client, const char* data, u64 length, bool binary);
/// The name the debug server uses for WebSocketSend.
inline ESocketError WebSocketClientSend(SWebSocketClient* client, const char* data, u64 length, bool binary)
{
    return WebSocketSend(client, data, length, binary);
}
/// Marks the client; the next update drops it.
void WebSocketClientClose(SWebSocketClient* client);
void WebSocketServerSetUserData(SWebSocketServer* server, void* user_data);
void* WebSocketServerGetUserData(const SWebSocketServer* server);
void WebSocketClientSetUserData(SWebSocketClient* client, void* user_data);
void* WebSocketClientGetUserData(const SWebSocketClient* client);
SWebSocketServer* WebSocketClientGetServer(const SWebSocketClient* client);
