// The polled web-socket server: slots, the opening handshake with its origin check, frame parsing
// and unmasking in place, and the frame writer.
#include "libs/network/websocket.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "libs/corelibs/base/assert.h"
#include "libs/network/encoding.h"

namespace
{
const char WEBSOCKET_GUID[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr u32 MAX_HEADERS = 32;
constexpr u32 MAX_KEY_LENGTH = 64;
constexpr u32 SEND_WAIT_MS = 5000;

enum EStep : i32
{
    E_STEP_FAILED = -1,
    E_STEP_MORE = 0,
};

struct SHeader
{
    const char* m_Name;
    const char* m_Value;
};

const char* FindHeader(const SHeader* headers, u32 count, const char* name)
{
    for (u32 i = 0; i < count; ++i)
        if (std::strcmp(headers[i].m_Name, name) == 0)
            return headers[i].m_Value;
    return nullptr;
}

// An Origin of a page served from this machine: http(s)://localhost, 127.0.0.1 or [::1], any port.
bool IsLoopbackOrigin(const char* origin)
{
    const char* host;
    if (strncasecmp(origin, "http://", 7) == 0)
        host = origin + 7;
    else if (strncasecmp(origin, "https://", 8) == 0)
        host = origin + 8;
    else
        return false;
    static const char* const loopback[] = {"localhost", "127.0.0.1", "[::1]"};
    for (const char* name : loopback)
    {
        size_t length = std::strlen(name);
        if (strncasecmp(host, name, length) != 0)
            continue;
        const char* rest = host + length;
        if (*rest == '\0')
            return true;
        if (*rest != ':' || rest[1] == '\0')
            return false;
        for (++rest; *rest; ++rest)
            if (*rest < '0' || *rest > '9')
                return false;
        return true;
    }
    return false;
}

// The socket is non-blocking: a full send buffer is waited on rather than a frame cut in two.
bool SendAll(SOCKET socket, const char* data, u64 length, ESocketError* error)
{
    *error = ClientSocketSendAll(socket, data, length, SEND_WAIT_MS);
    return *error == E_SOCKET_ERROR_OK;
}

// Runs the opening handshake on the head (NUL-terminated after its last header line).
bool Handshake(SWebSocketClient* client, char* head, u32 buffer_room)
{
    SWebSocketServer* server = client->m_Server;
    if (std::strncmp(head, "GET ", 4) != 0)
        return false;
    char* path = head + 4;
    char* blank = std::strchr(path, ' ');
    if (!blank || std::strncmp(blank + 1, "HTTP/1.1\r\n", 10) != 0)
        return false;
    *blank = '\0';

    SHeader headers[MAX_HEADERS];
    u32 count = 0;
    char* line = blank + 11;
    while (*line)
    {
        char* end = std::strchr(line, '\n');
        char* next = end ? end + 1 : line + std::strlen(line);
        if (end)
            *end = '\0';
        size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
            line[--length] = '\0';
        if (count == MAX_HEADERS)
            return false;
        char* name_end = line + std::strcspn(line, ": ");
        if (*name_end == '\0')
            return false;
        char* value = name_end;
        while (*value == ':' || *value == ' ')
            ++value;
        if (*value == '\0')
            return false;
        *name_end = '\0';
        headers[count++] = {line, value};
        line = next;
    }
    if (count == 0)
        return false;

    const char* connection = FindHeader(headers, count, "Connection");
    const char* upgrade = FindHeader(headers, count, "Upgrade");
    const char* version = FindHeader(headers, count, "Sec-WebSocket-Version");
    const char* key = FindHeader(headers, count, "Sec-WebSocket-Key");
    if (!connection || std::strcmp(connection, "Upgrade") != 0 || !upgrade || std::strcmp(upgrade, "websocket") != 0 ||
        !version || std::strcmp(version, "13") != 0 || !key || std::strlen(key) > MAX_KEY_LENGTH)
        return false;
    if (!server->m_Params.m_AllowAnyOrigin)
    {
        // A page from another site must not drive a tool server on this machine.
        for (u32 i = 0; i < count; ++i)
            if (strcasecmp(headers[i].m_Name, "Origin") == 0 && !IsLoopbackOrigin(headers[i].m_Value))
                return false;
    }
    if (server->m_Params.m_AcceptCallback)
    {
        SWebSocketAcceptInfo info = {path, client};
        if (!server->m_Params.m_AcceptCallback(&info))
            return false;
    }

    char keyed[MAX_KEY_LENGTH + sizeof(WEBSOCKET_GUID)];
    i32 keyed_length = std::snprintf(keyed, sizeof(keyed), "%s%s", key, WEBSOCKET_GUID);
    u8 digest[20];
    Sha1(keyed, u64(keyed_length), digest);
    char accept[32];
    i32 accept_length = Base64Encode(accept, digest, 20);
    accept[accept_length] = '\0';

    // The answer is written over the request text.
    char* dest = client->m_Buffer;
    i32 len = std::snprintf(dest, buffer_room,
                            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: %s\r\n\r\n",
                            accept);
    VD_ASSERT(len > 0 && u32(len) < buffer_room);
    if (len <= 0 || u32(len) >= buffer_room)
        return false;
    ESocketError error;
    if (!SendAll(client->m_Socket, dest, u32(len), &error))
        return false;
    client->m_HandshakeDone = true;
    if (server->m_Params.m_ConnectCallback)
        server->m_Params.m_ConnectCallback(client);
    return true;
}

// One processing step; returns the bytes consumed, E_STEP_MORE or E_STEP_FAILED.
i32 ProcessStep(SWebSocketClient* client)
{
    u8* data = reinterpret_cast<u8*>(client->m_Buffer);
    u32 used = client->m_BufferUsed;

    if (!client->m_HandshakeDone)
    {
        const void* end = memmem(client->m_Buffer, used, "\r\n\r\n", 4);
        if (!end)
            return E_STEP_MORE;
        u32 at = u32(static_cast<const char*>(end) - client->m_Buffer);
        client->m_Buffer[at + 2] = '\0';
        // The answer may only use the room of the request it replaces (plus what follows in the buffer).
        if (!Handshake(client, client->m_Buffer, client->m_BufferSize))
            return E_STEP_FAILED;
        return i32(at + 4);
    }

    if (client->m_PayloadPending > 0)
    {
        u32 length = client->m_PayloadPending;
        if (used < length)
            return E_STEP_MORE;
        if (client->m_Masked)
            for (u32 i = 0; i < length; ++i)
                data[i] ^= client->m_MaskKey[i & 3];
        WebSocketMessageCallback call_back = client->m_Server->m_Params.m_MessageCallback;
        if (call_back)
        {
            // length < buffer size, so the terminator stays inside the buffer.
            char saved = client->m_Buffer[length];
            client->m_Buffer[length] = '\0';
            SWebSocketMessage message = {client, client->m_Buffer, length, client->m_Opcode == 2};
            bool keep = call_back(&message);
            client->m_Buffer[length] = saved;
            if (!keep)
                return E_STEP_FAILED;
        }
        client->m_PayloadPending = 0;
        return i32(length);
    }

    if (used < 2)
        return E_STEP_MORE;
    if (!(data[0] & 0x80) || !(data[1] & 0x80))
        return E_STEP_FAILED; // fragmented message, or a client frame without mask
    u64 length = data[1] & 0x7F;
    u32 header = 2;
    if (length == 126)
    {
        if (used < 4)
            return E_STEP_MORE;
        length = (u64(data[2]) << 8) | u64(data[3]);
        header = 4;
    }
    else if (length == 127)
    {
        if (used < 10)
            return E_STEP_MORE;
        length = 0;
        for (u32 i = 0; i < 8; ++i)
            length = (length << 8) | u64(data[2 + i]);
        header = 10;
        if (length >> 63)
            return E_STEP_FAILED;
    }
    // A payload must fit the buffer with room for its terminator.
    if (length >= client->m_BufferSize)
        return E_STEP_FAILED;
    if (used < header + 4)
        return E_STEP_MORE;
    u32 opcode = data[0] & 0x0F;
    if (opcode != 1 && opcode != 2 && opcode != 9)
        return E_STEP_FAILED; // continuation, close, pong and reserved opcodes drop the client
    client->m_Opcode = opcode;
    client->m_Masked = true;
    std::memcpy(client->m_MaskKey, data + header, 4);
    client->m_PayloadPending = u32(length);
    return i32(header + 4);
}

void DropClient(SWebSocketServer* server, SWebSocketClient* client)
{
    if (client->m_HandshakeDone && server->m_Params.m_CloseCallback)
        server->m_Params.m_CloseCallback(client);
    AllocatorFree(server->m_Params.m_Allocator, client->m_Buffer);
    ClientSocketClose(client->m_Socket);
    std::memset(client, 0, sizeof(*client));
    client->m_Socket = INVALID_SOCKET;
    --server->m_NumClients;
}

void AcceptClient(SWebSocketServer* server)
{
    SOCKET socket = INVALID_SOCKET;
    if (ServerSocketAccept(server->m_ListenSocket, &socket) != E_SOCKET_ERROR_OK)
        return;
    SWebSocketClient* client = nullptr;
    for (u32 i = 0; i < server->m_MaxClients && !client; ++i)
        if (server->m_Clients[i].m_Socket == INVALID_SOCKET)
            client = &server->m_Clients[i];
    u32 size = server->m_Params.m_BufferSize;
    char* buffer = client ? static_cast<char*>(AllocatorAlloc(server->m_Params.m_Allocator, size, 16)) : nullptr;
    if (!buffer || ClientSocketSetBlocking(socket, false) != E_SOCKET_ERROR_OK)
    {
        AllocatorFree(server->m_Params.m_Allocator, buffer);
        ClientSocketClose(socket);
        return;
    }
    std::memset(client, 0, sizeof(*client));
    client->m_Socket = socket;
    client->m_Server = server;
    client->m_BufferSize = size;
    client->m_BufferUsed = 0;
    client->m_Buffer = buffer;
    ++server->m_NumClients;
}

void ServeClient(SWebSocketServer* server, SWebSocketClient* client)
{
    for (;;)
    {
        if (client->m_Closing)
        {
            DropClient(server, client);
            return;
        }
        u32 received = 0;
        ESocketError error = ClientSocketReceive(client->m_Socket, client->m_Buffer + client->m_BufferUsed,
                                                 i32(client->m_BufferSize - client->m_BufferUsed), &received);
        if (error == E_SOCKET_ERROR_WOULDBLOCK)
            return;
        if (error != E_SOCKET_ERROR_OK)
        {
            // Also a full buffer: a receive of 0 bytes reads as a closed connection.
            client->m_Closing = true;
            continue;
        }
        client->m_BufferUsed += received;
        while (client->m_BufferUsed > 0 && !client->m_Closing)
        {
            i32 consumed = ProcessStep(client);
            if (consumed == E_STEP_FAILED)
            {
                client->m_Closing = true;
                break;
            }
            if (consumed == E_STEP_MORE)
                break;
            u32 bytes = u32(consumed);
            VD_ASSERT(bytes <= client->m_BufferSize);
            std::memmove(client->m_Buffer, client->m_Buffer + bytes, client->m_BufferUsed - bytes);
            client->m_BufferUsed -= bytes;
        }
    }
}
} // namespace

void WebSocketServerParamsInit(SWebSocketServerParams* params)
{
    std::memset(params, 0, sizeof(*params));
    params->m_Port = 80;
    params->m_MaxClients = 16;
    params->m_BufferSize = 16384;
    params->m_Allocator = AllocatorGetDefault();
    params->m_BindAddress = SOCKET_ADDRESS_LOOPBACK;
    params->m_AllowAnyOrigin = false;
}

i32 WebSocketServerCreate(const SWebSocketServerParams* params, SWebSocketServer** out)
{
    *out = nullptr;
    // The smallest buffer must hold an opening request and its answer.
    if (!params->m_Allocator || params->m_MaxClients == 0 || params->m_BufferSize < 256)
        return 1;
    SOCKET listener = INVALID_SOCKET;
    if (ServerSocketCreateOn(params->m_BindAddress, params->m_Port, &listener) != E_SOCKET_ERROR_OK)
        return 1;
    if (ServerSocketSetBlocking(listener, false) != E_SOCKET_ERROR_OK)
    {
        ServerSocketClose(listener);
        return 1;
    }
    SAllocator* allocator = params->m_Allocator;
    SWebSocketServer* server =
        static_cast<SWebSocketServer*>(AllocatorAlloc(allocator, sizeof(SWebSocketServer), alignof(SWebSocketServer)));
    SWebSocketClient* clients = static_cast<SWebSocketClient*>(
        AllocatorAlloc(allocator, sizeof(SWebSocketClient) * params->m_MaxClients, alignof(SWebSocketClient)));
    if (!server || !clients)
    {
        AllocatorFree(allocator, server);
        AllocatorFree(allocator, clients);
        ServerSocketClose(listener);
        return 1;
    }
    std::memset(server, 0, sizeof(*server));
    std::memset(clients, 0, sizeof(SWebSocketClient) * params->m_MaxClients);
    for (u32 i = 0; i < params->m_MaxClients; ++i)
        clients[i].m_Socket = INVALID_SOCKET;
    server->m_Params = *params;
    server->m_ListenSocket = listener;
    server->m_Clients = clients;
    server->m_MaxClients = params->m_MaxClients;
    server->m_NumClients = 0;
    *out = server;
    return 0;
}

void WebSocketServerDestroy(SWebSocketServer* server)
{
    if (!server)
        return;
    for (u32 i = 0; i < server->m_MaxClients; ++i)
        if (server->m_Clients[i].m_Socket != INVALID_SOCKET)
            DropClient(server, &server->m_Clients[i]);
    SAllocator* allocator = server->m_Params.m_Allocator;
    AllocatorFree(allocator, server->m_Clients);
    ServerSocketClose(server->m_ListenSocket);
    AllocatorFree(allocator, server);
}

u16 WebSocketServerGetPort(const SWebSocketServer* server)
{
    u16 port = 0;
    SocketGetLocalPort(server->m_ListenSocket, &port);
    return port;
}

void WebSocketServerUpdate(SWebSocketServer* server)
{
    if (server->m_NumClients < server->m_MaxClients)
        AcceptClient(server);
    for (u32 i = 0; i < server->m_MaxClients; ++i)
        if (server->m_Clients[i].m_Socket != INVALID_SOCKET)
            ServeClient(server, &server->m_Clients[i]);
}

ESocketError WebSocketSend(SWebSocketClient* client, const char* data, u64 length, bool binary)
{
    u8 header[10];
    u32 header_length;
    header[0] = binary ? 0x82 : 0x81;
    if (length <= 125)
    {
        header[1] = u8(length);
        header_length = 2;
    }
    else if (length <= 65535)
    {
        header[1] = 126;
        header[2] = u8(length >> 8);
        header[3] = u8(length);
        header_length = 4;
    }
    else
    {
        header[1] = 127;
        for (u32 i = 0; i < 8; ++i)
            header[2 + i] = u8(length >> (56 - 8 * i));
        header_length = 10;
    }
    ESocketError error;
    if (!SendAll(client->m_Socket, reinterpret_cast<const char*>(header), header_length, &error) ||
        !SendAll(client->m_Socket, data, length, &error))
    {
        client->m_Closing = true;
        return error;
    }
    return E_SOCKET_ERROR_OK;
}

void WebSocketClientClose(SWebSocketClient* client)
{
    client->m_Closing = true;
}

void WebSocketServerSetUserData(SWebSocketServer* server, void* user_data)
{
    server->m_UserData = user_data;
}

void* WebSocketServerGetUserData(const SWebSocketServer* server)
{
    return server->m_UserData;
}

void WebSocketClientSetUserData(SWebSocketClient* client, void* user_data)
{
    client->m_UserData = user_data;
}

void* WebSocketClientGetUserData(const SWebSocketClient* client)
{
    return client->m_UserData;
}

SWebSocketServer* WebSocketClientGetServer(const SWebSocketClient* client)
{
    return client->m_Server;
}
