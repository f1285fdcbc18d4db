// The polled web-socket server: slots and the room a newcomer may take, the opening handshake with its
// origin check, frame parsing and unmasking in place, control frames, deadlines, and the queued frame
// writer.
#include "libs/network/websocket.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/timer.h"
#include "libs/network/encoding.h"
#include "libs/network/httpserver.h"

namespace
{
const char WEBSOCKET_GUID[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr u32 MAX_HEADERS = 32;
constexpr u32 MAX_KEY_LENGTH = 64;
/// Receives per client and update: a client that never stops sending cannot keep the update busy.
constexpr u32 MAX_RECEIVES_PER_UPDATE = 16;
constexpr u32 FIRST_OUT_BLOCK = 4096;

enum EStep : i32
{
    E_STEP_FAILED = -1,
    E_STEP_MORE = -2,
};

enum EOpcode : u32
{
    E_OPCODE_TEXT = 1,
    E_OPCODE_BINARY = 2,
    E_OPCODE_CLOSE = 8,
    E_OPCODE_PING = 9,
    E_OPCODE_PONG = 10,
};

// Status codes of the close frames the server sends.
constexpr u16 CLOSE_NORMAL = 1000;
constexpr u16 CLOSE_GOING_AWAY = 1001;
constexpr u16 CLOSE_PROTOCOL_ERROR = 1002;
constexpr u16 CLOSE_INVALID_DATA = 1007;
constexpr u16 CLOSE_TOO_BIG = 1009;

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

u64 MsToTicks(u32 ms)
{
    return u64(ms) * (TimerGetFrequency() / 1000);
}

// Ticks from `since` to `now`; 0 when `since` was taken later (a send inside this update).
u64 Elapsed(u64 now, u64 since)
{
    return now > since ? now - since : 0;
}

// ---- Outgoing bytes: queued on the client, sent as the socket takes them ----

// Sends what the socket takes without waiting; OK also when some bytes must wait for a later update.
ESocketError FlushOut(SWebSocketClient* client)
{
    while (client->m_OutSent < client->m_OutUsed)
    {
        const u32 left = client->m_OutUsed - client->m_OutSent;
        i32 sent = 0;
        ESocketError error = ClientSocketSend(client->m_Socket, client->m_Out + client->m_OutSent,
                                              i32(left < 0x40000000u ? left : 0x40000000u), &sent);
        if (error == E_SOCKET_ERROR_WOULDBLOCK)
            return E_SOCKET_ERROR_OK;
        if (error != E_SOCKET_ERROR_OK)
            return error;
        if (sent <= 0)
            return E_SOCKET_ERROR_SOCKET_CLOSED;
        client->m_OutSent += u32(sent);
        client->m_LastActivity = TimerGetTicks();
    }
    client->m_OutSent = 0;
    client->m_OutUsed = 0;
    return E_SOCKET_ERROR_OK;
}

// Appends bytes to the queue; false when the client already left too much unread or memory ran out.
bool QueueBytes(SWebSocketClient* client, const void* data, u64 length)
{
    const SWebSocketServerParams& params = client->m_Server->m_Params;
    if (client->m_OutSent > 0 && client->m_OutSent == client->m_OutUsed)
        client->m_OutSent = client->m_OutUsed = 0;
    const u64 pending = u64(client->m_OutUsed - client->m_OutSent);
    if (pending + length > params.m_MaxQueuedBytes)
        return false;
    const u64 needed = u64(client->m_OutUsed) + length;
    if (needed > client->m_OutCapacity)
    {
        // Sent bytes make room first; the block grows only for what is still pending.
        if (client->m_OutSent > 0)
        {
            std::memmove(client->m_Out, client->m_Out + client->m_OutSent, pending);
            client->m_OutUsed = u32(pending);
            client->m_OutSent = 0;
        }
        const u64 wanted = pending + length;
        if (wanted > client->m_OutCapacity)
        {
            u64 size = client->m_OutCapacity ? client->m_OutCapacity : FIRST_OUT_BLOCK;
            while (size < wanted)
                size *= 2;
            char* grown = static_cast<char*>(AllocatorAlloc(params.m_Allocator, size, 16));
            if (!grown)
                return false;
            if (client->m_Out)
            {
                std::memcpy(grown, client->m_Out, client->m_OutUsed);
                AllocatorFree(params.m_Allocator, client->m_Out);
            }
            client->m_Out = grown;
            client->m_OutCapacity = u32(size);
        }
    }
    if (length)
        std::memcpy(client->m_Out + client->m_OutUsed, data, size_t(length));
    client->m_OutUsed += u32(length);
    return true;
}

// Queues one unmasked final frame and sends what the socket takes.
ESocketError SendFrame(SWebSocketClient* client, u32 opcode, const char* data, u64 length)
{
    u8 header[10];
    u32 header_length;
    header[0] = u8(0x80 | opcode);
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
    if (!QueueBytes(client, header, header_length) || !QueueBytes(client, data, length))
    {
        client->m_Closing = true;
        return E_SOCKET_ERROR_NOBUFS;
    }
    ESocketError error = FlushOut(client);
    if (error != E_SOCKET_ERROR_OK)
        client->m_Closing = true;
    return error;
}

// Sends a close frame with its status code; the client is dropped by the next update.
void SendClose(SWebSocketClient* client, u16 code)
{
    if (client->m_HandshakeDone)
    {
        const char payload[2] = {char(code >> 8), char(code & 0xFF)};
        SendFrame(client, E_OPCODE_CLOSE, payload, 2);
    }
    client->m_Closing = true;
}

// ---- Opening handshake ----

// Runs the opening handshake on the head (NUL-terminated after its last header line).
bool Handshake(SWebSocketClient* client, char* head)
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
            if (strcasecmp(headers[i].m_Name, "Origin") == 0 && !HttpIsLoopbackOrigin(headers[i].m_Value))
                return false;
    }
    if (server->m_Params.m_AcceptCallback)
    {
        SWebSocketAcceptInfo info = {path, client};
        if (!server->m_Params.m_AcceptCallback(&info))
            return false;
    }
    // From here on the owner may hold something for the client: its close callback is owed.
    client->m_Accepted = true;

    char keyed[MAX_KEY_LENGTH + sizeof(WEBSOCKET_GUID)];
    i32 keyed_length = std::snprintf(keyed, sizeof(keyed), "%s%s", key, WEBSOCKET_GUID);
    u8 digest[20];
    Sha1(keyed, u64(keyed_length), digest);
    char accept[32];
    i32 accept_length = Base64Encode(accept, digest, 20);
    accept[accept_length] = '\0';

    char answer[192];
    i32 len = std::snprintf(answer, sizeof(answer),
                            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: %s\r\n\r\n",
                            accept);
    VD_ASSERT(len > 0 && u32(len) < sizeof(answer));
    if (len <= 0 || u32(len) >= sizeof(answer) || !QueueBytes(client, answer, u32(len)) ||
        FlushOut(client) != E_SOCKET_ERROR_OK)
        return false;
    client->m_HandshakeDone = true;
    if (server->m_Params.m_ConnectCallback)
        server->m_Params.m_ConnectCallback(client);
    return true;
}

// ---- Frames ----

// Acts on a whole frame whose payload (unmasked) is at the front of the buffer; false drops the client.
bool HandleFrame(SWebSocketClient* client, u32 length)
{
    char* payload = client->m_Buffer;
    switch (client->m_Opcode)
    {
    case E_OPCODE_TEXT:
    case E_OPCODE_BINARY:
    {
        if (client->m_Opcode == E_OPCODE_TEXT && !Utf8IsValid(payload, length))
        {
            SendClose(client, CLOSE_INVALID_DATA);
            return false;
        }
        WebSocketMessageCallback call_back = client->m_Server->m_Params.m_MessageCallback;
        if (!call_back || length == 0)
            return true;
        // length < buffer size, so the terminator stays inside the buffer.
        char saved = payload[length];
        payload[length] = '\0';
        SWebSocketMessage message = {client, payload, length, client->m_Opcode == E_OPCODE_BINARY};
        bool keep = call_back(&message);
        payload[length] = saved;
        return keep;
    }
    case E_OPCODE_PING:
        // The answer carries the ping's payload; control frames never reach the owner.
        return SendFrame(client, E_OPCODE_PONG, payload, length) == E_SOCKET_ERROR_OK || !client->m_Closing;
    case E_OPCODE_PONG:
        return true;
    default:
    {
        // A close frame is answered with its own status code (none when it carried none), then the
        // client is dropped.
        const char reply[2] = {length >= 2 ? payload[0] : char(CLOSE_NORMAL >> 8),
                               length >= 2 ? payload[1] : char(CLOSE_NORMAL & 0xFF)};
        SendFrame(client, E_OPCODE_CLOSE, reply, length >= 2 ? 2 : 0);
        return false;
    }
    }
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
        if (!Handshake(client, client->m_Buffer))
            return E_STEP_FAILED;
        return i32(at + 4);
    }

    if (client->m_Opcode != 0)
    {
        u32 length = client->m_PayloadPending;
        if (used < length)
            return E_STEP_MORE;
        if (client->m_Masked)
            for (u32 i = 0; i < length; ++i)
                data[i] ^= client->m_MaskKey[i & 3];
        if (!HandleFrame(client, length))
            return E_STEP_FAILED;
        client->m_Opcode = 0;
        client->m_PayloadPending = 0;
        return i32(length);
    }

    if (used < 2)
        return E_STEP_MORE;
    // Fragmented messages, reserved bits and unmasked client frames are protocol errors.
    if (!(data[0] & 0x80) || (data[0] & 0x70) || !(data[1] & 0x80))
    {
        SendClose(client, CLOSE_PROTOCOL_ERROR);
        return E_STEP_FAILED;
    }
    const u32 opcode = data[0] & 0x0F;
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
        {
            SendClose(client, CLOSE_PROTOCOL_ERROR);
            return E_STEP_FAILED;
        }
    }
    const bool control = opcode == E_OPCODE_CLOSE || opcode == E_OPCODE_PING || opcode == E_OPCODE_PONG;
    if (!(opcode == E_OPCODE_TEXT || opcode == E_OPCODE_BINARY || control) || (control && length > 125))
    {
        SendClose(client, CLOSE_PROTOCOL_ERROR);
        return E_STEP_FAILED;
    }
    // A payload must fit the buffer with room for its terminator.
    if (length >= client->m_BufferSize)
    {
        SendClose(client, CLOSE_TOO_BIG);
        return E_STEP_FAILED;
    }
    if (used < header + 4)
        return E_STEP_MORE;
    client->m_Opcode = opcode;
    client->m_Masked = true;
    std::memcpy(client->m_MaskKey, data + header, 4);
    client->m_PayloadPending = u32(length);
    return i32(header + 4);
}

// ---- Clients ----

void DropClient(SWebSocketServer* server, SWebSocketClient* client)
{
    if ((client->m_HandshakeDone || client->m_Accepted) && server->m_Params.m_CloseCallback)
        server->m_Params.m_CloseCallback(client);
    // A close frame still queued goes out if the socket takes it now.
    if (client->m_OutUsed > client->m_OutSent)
        FlushOut(client);
    AllocatorFree(server->m_Params.m_Allocator, client->m_Buffer);
    AllocatorFree(server->m_Params.m_Allocator, client->m_Out);
    ClientSocketClose(client->m_Socket);
    std::memset(static_cast<void*>(client), 0, sizeof(*client));
    client->m_Socket = INVALID_SOCKET;
    --server->m_NumClients;
}

// A slot to give up for a newcomer when all are taken: the oldest client still without a handshake,
// else the client idle the longest if it has been idle for at least the handshake deadline.
SWebSocketClient* FindClientToDrop(SWebSocketServer* server, u64 now)
{
    SWebSocketClient* pending = nullptr;
    SWebSocketClient* idle = nullptr;
    const u64 least_idle = MsToTicks(server->m_Params.m_HandshakeTimeoutMs);
    for (u32 i = 0; i < server->m_MaxClients; ++i)
    {
        SWebSocketClient* client = &server->m_Clients[i];
        if (client->m_Socket == INVALID_SOCKET)
            continue;
        if (!client->m_HandshakeDone)
        {
            if (!pending || client->m_AcceptedAt < pending->m_AcceptedAt)
                pending = client;
        }
        else if (Elapsed(now, client->m_LastActivity) >= least_idle &&
                 (!idle || client->m_LastActivity < idle->m_LastActivity))
            idle = client;
    }
    return pending ? pending : idle;
}

void AcceptClient(SWebSocketServer* server, u64 now)
{
    SWebSocketClient* client = nullptr;
    for (u32 i = 0; i < server->m_MaxClients && !client; ++i)
        if (server->m_Clients[i].m_Socket == INVALID_SOCKET)
            client = &server->m_Clients[i];
    if (!client)
    {
        // Only a connection that is actually waiting may take another client's slot.
        bool waiting = false;
        SocketWaitReadable(&server->m_ListenSocket, 1, &waiting, 0);
        if (!waiting)
            return;
        client = FindClientToDrop(server, now);
        if (!client)
            return;
        DropClient(server, client);
    }
    SOCKET socket = INVALID_SOCKET;
    if (ServerSocketAccept(server->m_ListenSocket, &socket) != E_SOCKET_ERROR_OK)
        return;
    u32 size = server->m_Params.m_BufferSize;
    char* buffer = static_cast<char*>(AllocatorAlloc(server->m_Params.m_Allocator, size, 16));
    if (!buffer || ClientSocketSetBlocking(socket, false) != E_SOCKET_ERROR_OK)
    {
        AllocatorFree(server->m_Params.m_Allocator, buffer);
        ClientSocketClose(socket);
        return;
    }
    std::memset(static_cast<void*>(client), 0, sizeof(*client));
    client->m_Socket = socket;
    client->m_Server = server;
    client->m_BufferSize = size;
    client->m_BufferUsed = 0;
    client->m_Buffer = buffer;
    client->m_AcceptedAt = now;
    client->m_LastActivity = now;
    ++server->m_NumClients;
}

// The deadlines of a client that has nothing new: its handshake, then its idle time.
void CheckDeadlines(SWebSocketServer* server, SWebSocketClient* client, u64 now)
{
    const SWebSocketServerParams& params = server->m_Params;
    if (!client->m_HandshakeDone)
    {
        if (Elapsed(now, client->m_AcceptedAt) > MsToTicks(params.m_HandshakeTimeoutMs))
            client->m_Closing = true;
    }
    else if (Elapsed(now, client->m_LastActivity) > MsToTicks(params.m_IdleTimeoutMs))
        SendClose(client, CLOSE_GOING_AWAY);
}

void ServeClient(SWebSocketServer* server, SWebSocketClient* client, u64 now)
{
    for (u32 receives = 0;; ++receives)
    {
        if (client->m_Closing)
        {
            DropClient(server, client);
            return;
        }
        if (client->m_OutUsed > client->m_OutSent && FlushOut(client) != E_SOCKET_ERROR_OK)
        {
            client->m_Closing = true;
            continue;
        }
        if (receives == MAX_RECEIVES_PER_UPDATE)
            return;
        u32 received = 0;
        ESocketError error = ClientSocketReceive(client->m_Socket, client->m_Buffer + client->m_BufferUsed,
                                                 i32(client->m_BufferSize - client->m_BufferUsed), &received);
        if (error == E_SOCKET_ERROR_WOULDBLOCK)
        {
            CheckDeadlines(server, client, now);
            if (client->m_Closing)
                continue;
            return;
        }
        if (error != E_SOCKET_ERROR_OK)
        {
            // Also a full buffer: a receive of 0 bytes reads as a closed connection.
            client->m_Closing = true;
            continue;
        }
        client->m_BufferUsed += received;
        client->m_LastActivity = now;
        while (!client->m_Closing)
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
    params->m_HandshakeTimeoutMs = 5000;
    params->m_IdleTimeoutMs = 120000;
    params->m_MaxQueuedBytes = 4u * 1024u * 1024u;
    params->m_Allocator = AllocatorGetDefault();
    params->m_BindAddress = SOCKET_ADDRESS_LOOPBACK;
    params->m_AllowAnyOrigin = false;
}

i32 WebSocketServerCreate(const SWebSocketServerParams* params, SWebSocketServer** out)
{
    *out = nullptr;
    // The smallest buffer must hold an opening request and its answer.
    if (!params->m_Allocator || params->m_MaxClients == 0 || params->m_BufferSize < 256 ||
        params->m_HandshakeTimeoutMs == 0 || params->m_IdleTimeoutMs == 0 || params->m_MaxQueuedBytes < 256)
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
    const u64 now = TimerGetTicks();
    AcceptClient(server, now);
    for (u32 i = 0; i < server->m_MaxClients; ++i)
        if (server->m_Clients[i].m_Socket != INVALID_SOCKET)
            ServeClient(server, &server->m_Clients[i], now);
}

ESocketError WebSocketSend(SWebSocketClient* client, const char* data, u64 length, bool binary)
{
    return SendFrame(client, binary ? E_OPCODE_BINARY : E_OPCODE_TEXT, data, length);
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
