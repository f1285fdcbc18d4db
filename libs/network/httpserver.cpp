// The polled HTTP/1.1 server: accepting with a connection cap, the per-connection state machine
// (idle, head, payload, sending) with its deadlines, parsing and refusing request heads, and the answer
// writer that queues bytes for the non-blocking sends.
#include "libs/network/httpserver.h"

#include <atomic>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"
#include "libs/network/encoding.h"

namespace
{
const char* const CHANNEL = "HTTPSERVER";
constexpr u32 LINE_SIZE = 256;
/// Longest piece of outside text copied into a log line.
constexpr u32 LOG_TEXT_LENGTH = 120;
constexpr u32 LOG_TEXT_SIZE = LOG_TEXT_LENGTH * 4 + 8;
constexpr u32 FIRST_PAYLOAD_BLOCK = 64u * 1024u;
constexpr u32 FLAG_CLOSE = 1u << 0;
constexpr u32 FLAG_CONTENT_LENGTH = 1u << 1;
const char OUT_OF_SOCKETS_BODY[] = "Out of server resources (sockets)\n";

enum EConnectionState : u32
{
    E_STATE_IDLE = 0,    ///< between requests: nothing of the next one has arrived
    E_STATE_HEAD = 1,    ///< part of a request head has arrived
    E_STATE_PAYLOAD = 2, ///< the head was accepted, the POST payload is arriving
    E_STATE_SENDING = 3, ///< the answer is queued and leaving
};

const char* ReasonText(i32 code)
{
    switch (code)
    {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Requested Range not satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Error";
    case 501:
        return "Not Implemented";
    default:
        VD_LOG_ERROR(CHANNEL, "Unsupported HTTP code: %d", code);
        return "ERROR";
    }
}

u64 MsToTicks(u32 ms)
{
    return u64(ms) * (TimerGetFrequency() / 1000);
}

bool HasLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

// Grows a buffer of the default allocator to hold at least `needed` bytes, keeping its contents.
bool Reserve(char** buffer, u32* capacity, u64 needed, u64 first_block)
{
    if (needed <= *capacity)
        return true;
    if (needed > 0xFFFFFFFFull)
        return false;
    u64 size = *capacity ? *capacity : first_block;
    while (size < needed)
        size *= 2;
    if (size > 0xFFFFFFFFull)
        size = needed;
    SAllocator* allocator = AllocatorGetDefault();
    char* grown = static_cast<char*>(AllocatorAlloc(allocator, size, 16));
    if (!grown)
        return false;
    if (*buffer)
    {
        std::memcpy(grown, *buffer, *capacity);
        AllocatorFree(allocator, *buffer);
    }
    *buffer = grown;
    *capacity = u32(size);
    return true;
}

// ---- The answer writer: bytes are queued on the connection ----

bool QueueOut(SHttpServerRequest* request, const char* data, u64 length)
{
    if (request->m_SendFailed)
        return false;
    SHttpServerConnection* connection = request->m_Connection;
    if (!Reserve(&connection->m_Out, &connection->m_OutCapacity, u64(connection->m_OutUsed) + length, 4096))
    {
        VD_LOG_WARNING(CHANNEL, "Out of memory for an answer of %llu bytes", (unsigned long long)length);
        request->m_SendFailed = true;
        return false;
    }
    if (length)
        std::memcpy(connection->m_Out + connection->m_OutUsed, data, size_t(length));
    connection->m_OutUsed += u32(length);
    return true;
}

bool QueueLine(SHttpServerRequest* request, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool QueueLine(SHttpServerRequest* request, const char* format, ...)
{
    char line[LINE_SIZE];
    va_list args;
    va_start(args, format);
    i32 n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n < 0 || u32(n) >= sizeof(line))
        return false;
    return QueueOut(request, line, u32(n));
}

bool WriteStatusLine(SHttpServerRequest* request)
{
    if (request->m_WriteState != 0)
        return true;
    request->m_WriteState = 1;
    return QueueLine(request, "HTTP/1.1 %d %s\r\n", request->m_StatusCode, ReasonText(request->m_StatusCode));
}

bool WriteHeaderBlock(SHttpServerRequest* request, u64 length)
{
    if (!WriteStatusLine(request))
        return false;
    if (request->m_WriteState != 1)
        return true;
    request->m_WriteState = 2;
    bool ok = QueueLine(request, "Server: Corvane\r\n") && QueueLine(request, "Content-Type: %s\r\n", request->m_ContentType);
    if (ok)
        ok = request->m_Server->m_Chunked ? QueueLine(request, "Transfer-Encoding: chunked\r\n")
                                          : QueueLine(request, "Content-Length: %llu\r\n", (unsigned long long)length);
    if (ok && (request->m_Flags & FLAG_CLOSE))
        ok = QueueLine(request, "Connection: close\r\n");
    return ok && QueueOut(request, "\r\n", 2);
}

// ---- Connections ----

// Every per-request field starts afresh: nothing of an earlier (or refused) request survives.
void ResetRequest(SHttpServer* server, SHttpServerConnection* connection)
{
    SHttpServerRequest& request = connection->m_Request;
    std::memset(&request, 0, sizeof(request));
    request.m_Server = server;
    request.m_Connection = connection;
    request.m_Id = ++server->m_NextRequestId;
    request.m_StatusCode = 200;
    request.m_ContentType = "binary/octet-stream";
    request.m_Method = 2;
}

void BeginIdle(SHttpServer* server, SHttpServerConnection* connection, u64 now)
{
    connection->m_State = E_STATE_IDLE;
    connection->m_StateSince = now;
    connection->m_HeadBytes = 0;
    connection->m_HeadEnd = 0;
    connection->m_PathStart = 0;
    connection->m_PathEnd = 0;
    connection->m_HeaderLines = 0;
    connection->m_PayloadBytes = 0;
    connection->m_OutUsed = 0;
    connection->m_OutSent = 0;
    connection->m_CloseAfterSend = false;
    ResetRequest(server, connection);
}

void CloseConnection(SHttpServer* server, SHttpServerConnection* connection)
{
    SAllocator* allocator = AllocatorGetDefault();
    ClientSocketClose(connection->m_Socket);
    AllocatorFree(allocator, connection->m_Payload);
    AllocatorFree(allocator, connection->m_Out);
    std::memset(static_cast<void*>(connection), 0, sizeof(*connection));
    connection->m_Socket = INVALID_SOCKET;
    std::atomic_ref<u32>(server->m_NumClients).fetch_sub(1, std::memory_order_relaxed);
}

// A refused request gets its status in a short answer of its own, then the connection closes.
void Refuse(SHttpServer* server, SHttpServerConnection* connection, i32 status, u64 now)
{
    ResetRequest(server, connection);
    SHttpServerRequest* request = &connection->m_Request;
    connection->m_OutUsed = 0;
    connection->m_OutSent = 0;
    QueueLine(request, "HTTP/1.1 %d %s\r\nServer: Corvane\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", status,
              ReasonText(status));
    connection->m_CloseAfterSend = true;
    connection->m_State = E_STATE_SENDING;
    connection->m_StateSince = now;
}

// Parses a decimal Content-Length; false for anything but digits (and trailing blanks) or a value
// above `limit` (`too_large` tells which).
bool ParseContentLength(const char* value, u32 limit, u32* out, bool* too_large)
{
    *too_large = false;
    if (*value < '0' || *value > '9')
        return false;
    u64 n = 0;
    for (; *value >= '0' && *value <= '9'; ++value)
    {
        n = n * 10 + u64(*value - '0');
        if (n > limit)
        {
            *too_large = true;
            return false;
        }
    }
    while (*value == ' ' || *value == '\t')
        ++value;
    if (*value != '\0')
        return false;
    *out = u32(n);
    return true;
}

// Checks the head and cuts it into NUL-terminated pieces in place: the request line, then per header
// line "name\0value\0\n". Returns 0, or the status to refuse the request with.
i32 ParseHead(SHttpServer* server, SHttpServerConnection* connection)
{
    char* head = connection->m_Head;
    SHttpServerRequest* request = &connection->m_Request;
    const u32 head_end = connection->m_HeadEnd;
    [[maybe_unused]] char text[LOG_TEXT_SIZE];
    if (std::memchr(head, '\0', head_end))
    {
        VD_LOG_WARNING(CHANNEL, "Invalid HTTP header: NUL byte in the request head. Closing the socket.");
        return 400;
    }
    char* line_end = static_cast<char*>(memmem(head, head_end, "\r\n", 2));
    VD_ASSERT(line_end);
    *line_end = '\0';

    u32 target;
    if (std::strncmp(head, "GET ", 4) == 0)
    {
        request->m_Method = 0;
        target = 4;
    }
    else if (std::strncmp(head, "POST ", 5) == 0)
    {
        request->m_Method = 1;
        target = 5;
    }
    else
    {
        request->m_Method = 2;
        VD_LOG_WARNING(CHANNEL, "Unsupported HTTP method: %s", EscapeForLog(text, sizeof(text), head, LOG_TEXT_LENGTH));
        return 501;
    }
    const char* blank = std::strchr(head + target, ' ');
    const u32 path_length = blank ? u32(blank - head) - target : 0;
    if (!blank || (server->m_HeaderCallback && path_length >= HTTP_SERVER_PATH_SIZE))
    {
        VD_LOG_WARNING(CHANNEL, "Invalid HTTP header: %s", EscapeForLog(text, sizeof(text), head, LOG_TEXT_LENGTH));
        return 400;
    }
    connection->m_PathStart = target;
    connection->m_PathEnd = u32(blank - head);

    bool has_length = false;
    u32 length = 0;
    char* line = line_end + 2;
    char* const lines_end = head + head_end - 2;
    while (line < lines_end)
    {
        line_end = static_cast<char*>(memmem(line, size_t(lines_end + 2 - line), "\r\n", 2));
        VD_ASSERT(line_end);
        *line_end = '\0';
        char* colon = std::strchr(line, ':');
        if (!colon)
        {
            VD_LOG_WARNING(CHANNEL, "Invalid HTTP header: %s", EscapeForLog(text, sizeof(text), line, LOG_TEXT_LENGTH));
            return 400;
        }
        *colon = '\0';
        const char* value = colon + 1;
        while (*value == ' ' || *value == '\t')
            ++value;
        if (strcasecmp(line, "Content-Length") == 0)
        {
            u32 parsed = 0;
            bool too_large = false;
            const bool ok = ParseContentLength(value, server->m_MaxContentLength, &parsed, &too_large);
            if (!ok || (has_length && parsed != length))
            {
                VD_LOG_WARNING(CHANNEL, "Invalid or too large Content-Length: %s. Closing the socket.",
                               EscapeForLog(text, sizeof(text), value, LOG_TEXT_LENGTH));
                return too_large ? 413 : 400;
            }
            has_length = true;
            length = parsed;
        }
        else if (strcasecmp(line, "Transfer-Encoding") == 0)
        {
            // Request bodies are read by their length only; a coded body would be read as the next head.
            VD_LOG_WARNING(CHANNEL, "Transfer-Encoding '%s' is not supported for requests. Closing the socket.",
                           EscapeForLog(text, sizeof(text), value, LOG_TEXT_LENGTH));
            return request->m_Method == 1 && !has_length ? 411 : 400;
        }
        ++connection->m_HeaderLines;
        line = line_end + 2;
    }

    if (request->m_Method == 1)
    {
        if (!has_length)
        {
            VD_LOG_WARNING(CHANNEL, "Missing Content-Length from the header. Closing the socket..");
            return 411;
        }
        request->m_ContentLength = length;
        request->m_Flags |= FLAG_CONTENT_LENGTH;
    }
    else if (has_length && length != 0)
    {
        // The bytes of a GET's body would be taken for the next request.
        VD_LOG_WARNING(CHANNEL, "A GET request with a payload of %u bytes. Closing the socket.", length);
        return 400;
    }
    return 0;
}

// Runs the callbacks on a complete request and queues the rest of its answer.
void ServeRequest(SHttpServer* server, SHttpServerConnection* connection, u64 now)
{
    SHttpServerRequest* request = &connection->m_Request;
    char* head = connection->m_Head;
    // The request line ends at its first NUL; each header line after it is "name\0value\0\n".
    const char* line = head + std::strlen(head) + 2;
    head[connection->m_PathEnd] = '\0';
    const char* path = head + connection->m_PathStart;

    if (server->m_HeaderCallback)
    {
        for (u32 i = 0; i < connection->m_HeaderLines; ++i)
        {
            const char* name = line;
            const char* value = name + std::strlen(name) + 1;
            const char* value_end = value + std::strlen(value);
            while (*value == ' ' || *value == '\t')
                ++value;
            server->m_HeaderCallback(path, name, value, server->m_UserData, request);
            line = value_end + 2;
        }
    }
    server->m_RequestCallback(path, server->m_UserData, request);

    if (request->m_PayloadRead != request->m_ContentLength)
    {
        VD_LOG_WARNING(CHANNEL,
                       "User error, the payload of a POST request must be completely read during the handle callback.");
        connection->m_CloseAfterSend = true;
    }
    // A callback that wrote nothing still gets a complete (empty) answer.
    if (request->m_WriteState < 2)
        HttpServerRequestWrite(request, "", 0);
    if (server->m_Chunked)
        QueueOut(request, "0\r\n\r\n", 5);
    if (request->m_SendFailed)
        connection->m_CloseAfterSend = true;
    if (request->m_Flags & FLAG_CLOSE)
        connection->m_CloseAfterSend = true;
    connection->m_State = E_STATE_SENDING;
    connection->m_StateSince = now;
}

// The head is complete: check it, then take the payload bytes that came with it.
void BeginRequest(SHttpServer* server, SHttpServerConnection* connection, u64 now)
{
    const i32 refusal = ParseHead(server, connection);
    if (refusal != 0)
    {
        Refuse(server, connection, refusal, now);
        return;
    }
    SHttpServerRequest* request = &connection->m_Request;
    const u32 length = request->m_ContentLength;
    connection->m_PayloadBytes = 0;
    if (length > 0)
    {
        u32 first = length < FIRST_PAYLOAD_BLOCK ? length : FIRST_PAYLOAD_BLOCK;
        if (!Reserve(&connection->m_Payload, &connection->m_PayloadCapacity, first, first))
        {
            VD_LOG_WARNING(CHANNEL, "Out of memory for a payload of %u bytes. Closing the socket.", length);
            Refuse(server, connection, 413, now);
            return;
        }
        // Bytes beyond the payload (a second request sent in the same piece) are dropped.
        u32 extra = connection->m_HeadBytes - connection->m_HeadEnd;
        u32 take = extra < length ? extra : length;
        std::memcpy(connection->m_Payload, connection->m_Head + connection->m_HeadEnd, take);
        connection->m_PayloadBytes = take;
    }
    if (connection->m_PayloadBytes < length)
    {
        connection->m_State = E_STATE_PAYLOAD;
        connection->m_StateSince = now;
        return;
    }
    ServeRequest(server, connection, now);
}

// Sends what the socket takes; false when the connection is to be closed.
bool SendQueued(SHttpServer* server, SHttpServerConnection* connection, u64 now)
{
    while (connection->m_OutSent < connection->m_OutUsed)
    {
        u32 left = connection->m_OutUsed - connection->m_OutSent;
        i32 sent = 0;
        ESocketError error = ClientSocketSend(connection->m_Socket, connection->m_Out + connection->m_OutSent,
                                              i32(left < 0x40000000u ? left : 0x40000000u), &sent);
        if (error == E_SOCKET_ERROR_WOULDBLOCK)
            return now - connection->m_StateSince <= MsToTicks(server->m_HeadTimeoutMs);
        if (error != E_SOCKET_ERROR_OK || sent <= 0)
            return false;
        connection->m_OutSent += u32(sent);
        connection->m_StateSince = now;
    }
    if (connection->m_CloseAfterSend)
        return false;
    BeginIdle(server, connection, now);
    return true;
}

// Receives into the head buffer; false when the connection is to be closed.
bool ReceiveHead(SHttpServer* server, SHttpServerConnection* connection, u64 now)
{
    for (;;)
    {
        if (connection->m_HeadBytes >= HTTP_SERVER_HEAD_SIZE)
        {
            VD_LOG_WARNING(CHANNEL, "Request head larger than %u bytes. Closing the socket.", HTTP_SERVER_HEAD_SIZE);
            Refuse(server, connection, 431, now);
            return true;
        }
        u32 received = 0;
        ESocketError error = ClientSocketReceive(connection->m_Socket, connection->m_Head + connection->m_HeadBytes,
                                                 i32(HTTP_SERVER_HEAD_SIZE - connection->m_HeadBytes), &received);
        if (error == E_SOCKET_ERROR_WOULDBLOCK)
        {
            const u64 waited = now - connection->m_StateSince;
            if (connection->m_State == E_STATE_IDLE)
                return waited <= MsToTicks(server->m_IdleTimeoutMs);
            if (waited > MsToTicks(server->m_HeadTimeoutMs))
            {
                VD_LOG_WARNING(CHANNEL, "Request head not complete after %u ms. Closing the socket.",
                               server->m_HeadTimeoutMs);
                Refuse(server, connection, 408, now);
            }
            return true;
        }
        if (error != E_SOCKET_ERROR_OK)
        {
            // A client that simply closed its kept-alive connection is no news.
            if (connection->m_State != E_STATE_IDLE)
                VD_LOG_WARNING(CHANNEL, "Unexpected socket error while reading headers: %s (%u)",
                               SocketErrorToString(error), unsigned(error));
            return false;
        }
        if (connection->m_State == E_STATE_IDLE)
        {
            connection->m_State = E_STATE_HEAD;
            connection->m_StateSince = now;
        }
        const u32 search_from = connection->m_HeadBytes >= 3 ? connection->m_HeadBytes - 3 : 0;
        connection->m_HeadBytes += received;
        connection->m_Head[connection->m_HeadBytes] = '\0';
        const void* end = memmem(connection->m_Head + search_from, connection->m_HeadBytes - search_from, "\r\n\r\n", 4);
        if (end)
        {
            connection->m_HeadEnd = u32(static_cast<const char*>(end) - connection->m_Head) + 4;
            BeginRequest(server, connection, now);
            return true;
        }
    }
}

// Receives payload bytes up to the Content-Length (never beyond: what follows is the next request).
bool ReceivePayload(SHttpServer* server, SHttpServerConnection* connection, u64 now)
{
    SHttpServerRequest* request = &connection->m_Request;
    while (connection->m_PayloadBytes < request->m_ContentLength)
    {
        if (!Reserve(&connection->m_Payload, &connection->m_PayloadCapacity,
                     u64(connection->m_PayloadBytes) + 1, FIRST_PAYLOAD_BLOCK))
        {
            VD_LOG_WARNING(CHANNEL, "Out of memory for a payload of %u bytes. Closing the socket.",
                           request->m_ContentLength);
            return false;
        }
        u32 room = connection->m_PayloadCapacity - connection->m_PayloadBytes;
        u32 left = request->m_ContentLength - connection->m_PayloadBytes;
        u32 want = room < left ? room : left;
        u32 received = 0;
        ESocketError error = ClientSocketReceive(connection->m_Socket, connection->m_Payload + connection->m_PayloadBytes,
                                                 i32(want < 0x40000000u ? want : 0x40000000u), &received);
        if (error == E_SOCKET_ERROR_WOULDBLOCK)
        {
            if (now - connection->m_StateSince > MsToTicks(server->m_HeadTimeoutMs))
            {
                VD_LOG_WARNING(CHANNEL, "Payload stalled for %u ms. Closing the socket.", server->m_HeadTimeoutMs);
                Refuse(server, connection, 408, now);
            }
            return true;
        }
        if (error != E_SOCKET_ERROR_OK)
        {
            VD_LOG_WARNING(CHANNEL, "Unexpected socket error while reading payload: %s (%u)", SocketErrorToString(error),
                           unsigned(error));
            return false;
        }
        connection->m_PayloadBytes += received;
        connection->m_StateSince = now;
    }
    ServeRequest(server, connection, now);
    return true;
}

// Runs the connection's state machine as far as what has arrived allows; false closes it.
bool Advance(SHttpServer* server, SHttpServerConnection* connection, u64 now)
{
    // A request served here may be followed by an answer that leaves at once and a state that reads
    // again; the loop ends when a step has to wait.
    for (u32 steps = 0; steps < 4; ++steps)
    {
        const u32 state = connection->m_State;
        bool keep;
        switch (state)
        {
        case E_STATE_IDLE:
        case E_STATE_HEAD:
            keep = ReceiveHead(server, connection, now);
            break;
        case E_STATE_PAYLOAD:
            keep = ReceivePayload(server, connection, now);
            break;
        default:
            keep = SendQueued(server, connection, now);
            break;
        }
        if (!keep)
            return false;
        // Still waiting in the same state: nothing more to do in this pass.
        if (connection->m_State == state && state != E_STATE_SENDING)
            return true;
        if (state == E_STATE_SENDING && connection->m_State == E_STATE_SENDING)
            return true;
    }
    return true;
}

// Frees a slot for a new connection: the connection idle the longest, else the one whose head has
// been arriving the longest. Requests being received in full or answered are never cut.
SHttpServerConnection* MakeRoom(SHttpServer* server)
{
    SHttpServerConnection* victim = nullptr;
    for (u32 pass = 0; pass < 2 && !victim; ++pass)
    {
        const u32 wanted = pass == 0 ? E_STATE_IDLE : E_STATE_HEAD;
        for (SHttpServerConnection& connection : server->m_Connections)
            if (connection.m_Socket != INVALID_SOCKET && connection.m_State == wanted &&
                (!victim || connection.m_StateSince < victim->m_StateSince))
                victim = &connection;
    }
    if (!victim)
        return nullptr;
    VD_LOG_VERBOSE(CHANNEL, "Dropping the oldest %s connection for a new one",
                   victim->m_State == E_STATE_IDLE ? "idle" : "incomplete");
    CloseConnection(server, victim);
    return victim;
}

void AnswerOutOfSockets(SOCKET client)
{
    VD_LOG_ERROR(CHANNEL, "Out of client sockets (%d)", i32(HTTP_SERVER_MAX_CLIENTS));
    char page[256];
    const i32 length = std::snprintf(page, sizeof(page),
                                     "HTTP/1.1 500 Internal Error\r\nServer: Corvane\r\nContent-Type: "
                                     "binary/octet-stream\r\nContent-Length: %u\r\nConnection: close\r\n\r\n%s",
                                     unsigned(sizeof(OUT_OF_SOCKETS_BODY) - 1), OUT_OF_SOCKETS_BODY);
    // A fresh socket's send buffer takes the whole page at once; nothing is waited for.
    i32 sent = 0;
    ClientSocketSend(client, page, length, &sent);
    char drain[512];
    u32 received = 0;
    while (ClientSocketReceive(client, drain, sizeof(drain), &received) == E_SOCKET_ERROR_OK)
    {
    }
    ClientSocketClose(client);
}

i32 AcceptWaiting(SHttpServer* server, u64 now)
{
    for (u32 i = 0; i < HTTP_SERVER_MAX_CLIENTS; ++i)
    {
        SOCKET client = INVALID_SOCKET;
        ESocketError error = ServerSocketAccept(server->m_ListenSocket, &client);
        if (error == E_SOCKET_ERROR_WOULDBLOCK)
            return HTTP_SERVER_OK;
        if (error != E_SOCKET_ERROR_OK)
        {
            VD_LOG_WARNING(CHANNEL, "Unexpected socket error: %s (%u)", SocketErrorToString(error), unsigned(error));
            return HTTP_SERVER_SOCKET_ERROR;
        }
        if (ClientSocketSetBlocking(client, false) != E_SOCKET_ERROR_OK)
        {
            ClientSocketClose(client);
            continue;
        }
        ClientSocketSetNoDelay(client, true);
        SHttpServerConnection* slot = nullptr;
        for (SHttpServerConnection& connection : server->m_Connections)
            if (connection.m_Socket == INVALID_SOCKET)
            {
                slot = &connection;
                break;
            }
        if (!slot)
            slot = MakeRoom(server);
        if (!slot)
        {
            AnswerOutOfSockets(client);
            continue;
        }
        std::memset(static_cast<void*>(slot), 0, sizeof(*slot));
        slot->m_Socket = client;
        std::atomic_ref<u32>(server->m_NumClients).fetch_add(1, std::memory_order_relaxed);
        BeginIdle(server, slot, now);
    }
    return HTTP_SERVER_OK;
}

// Waits until a socket has something to do or the nearest deadline of a connection passes.
void WaitForWork(SHttpServer* server)
{
    SOCKET read[HTTP_SERVER_MAX_CLIENTS + 1];
    SOCKET write[HTTP_SERVER_MAX_CLIENTS];
    i32 reads = 0;
    i32 writes = 0;
    read[reads++] = server->m_ListenSocket;
    const u64 now = TimerGetTicks();
    u64 wait = ~0ull;
    for (const SHttpServerConnection& connection : server->m_Connections)
    {
        if (connection.m_Socket == INVALID_SOCKET)
            continue;
        if (connection.m_State == E_STATE_SENDING)
            write[writes++] = connection.m_Socket;
        else
            read[reads++] = connection.m_Socket;
        const u64 limit =
            MsToTicks(connection.m_State == E_STATE_IDLE ? server->m_IdleTimeoutMs : server->m_HeadTimeoutMs);
        const u64 since = now - connection.m_StateSince;
        const u64 left = since >= limit ? 0 : limit - since;
        if (left < wait)
            wait = left;
    }
    u32 wait_ms = 0; // no limit
    if (wait != ~0ull)
    {
        const u64 ms = wait / (TimerGetFrequency() / 1000) + 1;
        wait_ms = ms > 0x7FFFFFFFull ? 0x7FFFFFFFu : u32(ms);
    }
    ClientSocketSelect(read, reads, nullptr, write, writes, nullptr, nullptr, 0, nullptr, wait_ms);
}

i32 Poll(SHttpServer* server, bool blocking)
{
    if (blocking)
        WaitForWork(server);
    const u64 now = TimerGetTicks();
    const i32 result = AcceptWaiting(server, now);
    for (SHttpServerConnection& connection : server->m_Connections)
        if (connection.m_Socket != INVALID_SOCKET && !Advance(server, &connection, now))
            CloseConnection(server, &connection);
    return result;
}
} // namespace

const char* HttpServerResultToString(i32 result)
{
    switch (result)
    {
#define VD_HTTP_SERVER_RESULT_NAME(name, value)                                                              \
    case name:                                                                                               \
        return #name;
        HTTP_SERVER_RESULT_LIST(VD_HTTP_SERVER_RESULT_NAME)
#undef VD_HTTP_SERVER_RESULT_NAME
    }
    return "HTTP_SERVER_UNKNOWN";
}

i32 HttpServerCreate(u16 port, HttpServerRequestCallback call_back, void* user_data, SHttpServer** server_out)
{
    return HttpServerCreateOn(SOCKET_ADDRESS_LOOPBACK, port, call_back, user_data, server_out);
}

i32 HttpServerCreateOn(u32 address, u16 port, HttpServerRequestCallback call_back, void* user_data,
                       SHttpServer** server_out)
{
    VD_ASSERT(call_back);
    VD_ASSERT(server_out);
    if (!call_back || !server_out)
        return HTTP_SERVER_SOCKET_ERROR;
    *server_out = nullptr;
    SOCKET listener = INVALID_SOCKET;
    ESocketError error = ServerSocketCreateOn(address, port, &listener);
    if (error != E_SOCKET_ERROR_OK)
    {
        VD_LOG_WARNING(CHANNEL, "Unable to create socket for port %d, error %s (%u)", i32(port),
                       SocketErrorToString(error), unsigned(error));
        return error == E_SOCKET_ERROR_ADDRINUSE ? HTTP_SERVER_PORT_IN_USE : HTTP_SERVER_SOCKET_ERROR;
    }
    // The listener stays non-blocking: a connection that vanishes between the wait and the accept
    // must not stall the owner's thread.
    SAllocator* allocator = AllocatorGetDefault();
    void* memory = AllocatorAlloc(allocator, sizeof(SHttpServer), alignof(SHttpServer));
    if (!memory)
    {
        ServerSocketClose(listener);
        return HTTP_SERVER_SOCKET_ERROR;
    }
    std::memset(memory, 0, sizeof(SHttpServer));
    SHttpServer* server = static_cast<SHttpServer*>(memory);
    server->m_ListenSocket = listener;
    server->m_RequestCallback = call_back;
    server->m_UserData = user_data;
    for (SHttpServerConnection& connection : server->m_Connections)
        connection.m_Socket = INVALID_SOCKET;
    server->m_NumClients = 0;
    server->m_MaxContentLength = HTTP_SERVER_DEFAULT_MAX_CONTENT_LENGTH;
    server->m_HeadTimeoutMs = HTTP_SERVER_DEFAULT_HEAD_TIMEOUT_MS;
    server->m_IdleTimeoutMs = HTTP_SERVER_DEFAULT_IDLE_TIMEOUT_MS;
    server->m_Chunked = true;
    *server_out = server;
    return HTTP_SERVER_OK;
}

void HttpServerDestroy(SHttpServer* http_server)
{
    VD_ASSERT(http_server);
    if (!http_server)
        return;
    for (SHttpServerConnection& connection : http_server->m_Connections)
        if (connection.m_Socket != INVALID_SOCKET)
            CloseConnection(http_server, &connection);
    ServerSocketClose(http_server->m_ListenSocket);
    AllocatorFree(AllocatorGetDefault(), http_server);
}

u16 HttpServerGetPort(const SHttpServer* http_server)
{
    u16 port = 0;
    SocketGetLocalPort(http_server->m_ListenSocket, &port);
    return port;
}

void HttpServerSetChunked(SHttpServer* http_server, bool chunked)
{
    VD_ASSERT(http_server != 0);
    if (http_server)
        http_server->m_Chunked = chunked;
}

i32 HttpServerSetHeaderCallback(SHttpServer* http_server, HttpServerHeaderCallback call_back)
{
    http_server->m_HeaderCallback = call_back;
    return HTTP_SERVER_OK;
}

void HttpServerSetMaxContentLength(SHttpServer* http_server, u32 max_bytes)
{
    http_server->m_MaxContentLength = max_bytes;
}

void HttpServerSetTimeouts(SHttpServer* http_server, u32 head_ms, u32 idle_ms)
{
    if (head_ms)
        http_server->m_HeadTimeoutMs = head_ms;
    if (idle_ms)
        http_server->m_IdleTimeoutMs = idle_ms;
}

u32 HttpServerGetNumConnections(const SHttpServer* http_server)
{
    // Read from any thread (tests and tools watch it while another thread polls).
    return std::atomic_ref<u32>(const_cast<SHttpServer*>(http_server)->m_NumClients).load(std::memory_order_relaxed);
}

i32 HttpServerPoll(SHttpServer* http_server)
{
    return Poll(http_server, false);
}

i32 HttpServerPollBlocking(SHttpServer* http_server)
{
    return Poll(http_server, true);
}

i32 HttpServerRequestGetMethod(const SHttpServerRequest* request)
{
    return request->m_Method;
}

u64 HttpServerRequestGetId(const SHttpServerRequest* request)
{
    return request->m_Id;
}

u32 HttpServerRequestGetContentLength(const SHttpServerRequest* request)
{
    return request->m_Method == 1 ? request->m_ContentLength : 0;
}

i32 HttpServerRequestRead(SHttpServerRequest* request, char* dst, u64 dst_len, u32* read)
{
    if (request->m_Method != 1)
        return HTTP_SERVER_NOT_POST;
    *read = 0;
    const u32 remaining = request->m_ContentLength - request->m_PayloadRead;
    if (remaining == 0)
        return HTTP_SERVER_OK;
    // The whole payload arrived before the request callback was called.
    const u32 n = dst_len < remaining ? u32(dst_len) : remaining;
    std::memcpy(dst, request->m_Connection->m_Payload + request->m_PayloadRead, n);
    request->m_PayloadRead += n;
    *read = n;
    return HTTP_SERVER_OK;
}

void HttpServerRequestSetHTTPStatusCode(SHttpServerRequest* request, i32 code)
{
    if (request->m_WriteState != 0)
    {
        VD_LOG_ERROR(CHANNEL, "HttpServerRequestSetHTTPStatusCode called after HttpServerRequestWrite");
        return;
    }
    request->m_StatusCode = code;
}

void HttpServerSetContentType(SHttpServerRequest* request, const char* type)
{
    if (request->m_WriteState != 0)
    {
        VD_LOG_ERROR(CHANNEL, "HttpServerSetContentType called after HttpServerRequestWrite");
        return;
    }
    // A type that would break the header block keeps the default.
    if (type && !HasLineBreak(type))
        request->m_ContentType = type;
}

i32 HttpServerRequestWriteHeader(SHttpServerRequest* request, const char* name, const char* value)
{
    if (request->m_WriteState >= 2 || !name || !value || HasLineBreak(name) || HasLineBreak(value))
        return HTTP_SERVER_SOCKET_ERROR;
    if (!WriteStatusLine(request) || !QueueLine(request, "%s: %s\r\n", name, value))
        return HTTP_SERVER_SOCKET_ERROR;
    return HTTP_SERVER_OK;
}

i32 HttpServerRequestWrite(SHttpServerRequest* request, const char* data, u64 length)
{
    if (request->m_WriteState >= 3)
        return HTTP_SERVER_SOCKET_ERROR;
    if (!WriteHeaderBlock(request, length))
        return HTTP_SERVER_SOCKET_ERROR;
    if (length == 0)
    {
        request->m_WriteState = 3;
        return HTTP_SERVER_OK;
    }
    bool ok;
    if (request->m_Server->m_Chunked)
        ok = QueueLine(request, "%llx\r\n", (unsigned long long)length) && QueueOut(request, data, length) &&
             QueueOut(request, "\r\n", 2);
    else
    {
        ok = QueueOut(request, data, length);
        request->m_WriteState = 3;
    }
    return ok ? HTTP_SERVER_OK : HTTP_SERVER_SOCKET_ERROR;
}

// ---- Loopback names ----

bool HttpHostIs(const char* host, const char* name)
{
    if (!host || !name || !*name)
        return false;
    size_t length = std::strlen(host);
    while (length > 0 && (host[length - 1] == ' ' || host[length - 1] == '\t'))
        --length;
    const size_t name_length = std::strlen(name);
    if (length < name_length || strncasecmp(host, name, name_length) != 0)
        return false;
    const char* rest = host + name_length;
    const char* end = host + length;
    if (rest == end)
        return true;
    if (*rest != ':' || rest + 1 == end)
        return false;
    for (++rest; rest < end; ++rest)
        if (*rest < '0' || *rest > '9')
            return false;
    return true;
}

bool HttpIsLoopbackHost(const char* host)
{
    return HttpHostIs(host, "localhost") || HttpHostIs(host, "127.0.0.1") || HttpHostIs(host, "[::1]");
}

bool HttpIsLoopbackOrigin(const char* origin)
{
    if (!origin)
        return false;
    if (strncasecmp(origin, "http://", 7) == 0)
        return HttpIsLoopbackHost(origin + 7);
    if (strncasecmp(origin, "https://", 8) == 0)
        return HttpIsLoopbackHost(origin + 8);
    return false;
}
