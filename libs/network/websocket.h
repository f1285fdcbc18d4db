// The polled web-socket server: the opening handshake, masked client frames delivered in place from a
// fixed buffer per client, and unfragmented server frames. No threads of its own.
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
    u32 m_Opcode;
    u32 m_PayloadPending;
    bool m_Masked;
    u8 m_MaskKey[4];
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

/// Defaults: port 80, 16 clients, 16384-byte buffers, the default allocator, loopback only, loopback
/// origins only, no callbacks.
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
/// Accepts at most one client, reads what every client sent, runs handshakes and delivers messages,
/// and drops the clients marked for closing.
void WebSocketServerUpdate(SWebSocketServer* server);
/// Sends one unmasked final frame (text or binary); a failure marks the client for closing.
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
