// The polled HTTP/1.1 server: accepting, reading and parsing request heads, POST payloads and the
// answer writer with its gathered sends.
#include "libs/network/httpserver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace
{
const char* const CHANNEL = "HTTPSERVER";
constexpr u32 LINE_SIZE = 256;
constexpr u32 CLIENT_TIMEOUT_MS = 60000;
constexpr u32 FLAG_CLOSE = 1u << 0;
constexpr u32 FLAG_CONTENT_LENGTH = 1u << 1;
const char OUT_OF_SOCKETS_BODY[] = "Out of server resources (sockets)\n";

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
    case 404:
        return "Not Found";
    case 416:
        return "Requested Range not satisfiable";
    case 500:
        return "Internal Error";
    default:
        VD_LOG_ERROR(CHANNEL, "Unsupported HTTP code: %d", code);
        return "ERROR";
    }
}

bool SendAll(SOCKET socket, const char* data, u64 length)
{
    return ClientSocketSendAll(socket, data, length, CLIENT_TIMEOUT_MS) == E_SOCKET_ERROR_OK;
}

bool FlushOut(SHttpServerRequest* request)
{
    if (request->m_OutUsed == 0 || request->m_SendFailed)
    {
        request->m_OutUsed = 0;
        return !request->m_SendFailed;
    }
    if (!SendAll(request->m_Socket, request->m_Out, request->m_OutUsed))
        request->m_SendFailed = true;
    request->m_OutUsed = 0;
    return !request->m_SendFailed;
}

// Queues bytes of the answer; small pieces are gathered so that a short answer leaves in one send.
bool SendOut(SHttpServerRequest* request, const char* data, u64 length)
{
    if (request->m_SendFailed)
        return false;
    if (request->m_OutUsed + length > HTTP_SERVER_OUT_SIZE && !FlushOut(request))
        return false;
    if (length > HTTP_SERVER_OUT_SIZE)
    {
        if (!SendAll(request->m_Socket, data, length))
            request->m_SendFailed = true;
        return !request->m_SendFailed;
    }
    std::memcpy(request->m_Out + request->m_OutUsed, data, size_t(length));
    request->m_OutUsed += u32(length);
    return true;
}

bool SendLine(SHttpServerRequest* request, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool SendLine(SHttpServerRequest* request, const char* format, ...)
{
    char line[LINE_SIZE];
    va_list args;
    va_start(args, format);
    i32 n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n < 0 || u32(n) >= sizeof(line))
        return false;
    return SendOut(request, line, u32(n));
}

bool HasLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

bool WriteStatusLine(SHttpServerRequest* request)
{
    if (request->m_WriteState != 0)
        return true;
    request->m_WriteState = 1;
    return SendLine(request, "HTTP/1.1 %d %s\r\n", request->m_StatusCode, ReasonText(request->m_StatusCode));
}

bool WriteHeaderBlock(SHttpServerRequest* request, u64 length)
{
    if (!WriteStatusLine(request))
        return false;
    if (request->m_WriteState != 1)
        return true;
    request->m_WriteState = 2;
    bool ok = SendLine(request, "Server: Corvane\r\n") && SendLine(request, "Content-Type: %s\r\n", request->m_ContentType);
    if (ok)
        ok = request->m_Server->m_Chunked ? SendLine(request, "Transfer-Encoding: chunked\r\n")
                                          : SendLine(request, "Content-Length: %llu\r\n", (unsigned long long)length);
    if (ok && (request->m_Flags & FLAG_CLOSE))
        ok = SendLine(request, "Connection: close\r\n");
    return ok && SendOut(request, "\r\n", 2);
}

bool HasWaitingData(SOCKET socket)
{
    bool ready = false;
    SocketWaitReadable(&socket, 1, &ready, 0);
    return ready;
}

void OutOfSocketsCallback(const char*, void*, SHttpServerRequest* request)
{
    HttpServerRequestSetHTTPStatusCode(request, 500);
    HttpServerRequestWrite(request, OUT_OF_SOCKETS_BODY, sizeof(OUT_OF_SOCKETS_BODY) - 1);
}

// Reads the head into the server's buffer; 0 when a whole head arrived.
i32 ReadHead(SHttpServer* server, SOCKET socket)
{
    server->m_HeadBytes = 0;
    server->m_HeadEnd = 0;
    bool first = true;
    for (;;)
    {
        if (server->m_HeadBytes >= HTTP_SERVER_HEAD_SIZE)
        {
            VD_LOG_WARNING(CHANNEL, "Request head larger than %u bytes. Closing the socket.", HTTP_SERVER_HEAD_SIZE);
            return HTTP_SERVER_SOCKET_ERROR;
        }
        u32 received = 0;
        ESocketError error = ClientSocketReceive(socket, server->m_HeadBuffer + server->m_HeadBytes,
                                                 i32(HTTP_SERVER_HEAD_SIZE - server->m_HeadBytes), &received);
        if (error != E_SOCKET_ERROR_OK)
        {
            // A client that simply closed its kept-alive connection is no news.
            if (!first)
                VD_LOG_WARNING(CHANNEL, "Unexpected socket error while reading headers: %s (%u)",
                               SocketErrorToString(error), unsigned(error));
            return HTTP_SERVER_SOCKET_ERROR;
        }
        first = false;
        u32 search_from = server->m_HeadBytes >= 3 ? server->m_HeadBytes - 3 : 0;
        server->m_HeadBytes += received;
        server->m_HeadBuffer[server->m_HeadBytes] = '\0';
        const char* end = std::strstr(server->m_HeadBuffer + search_from, "\r\n\r\n");
        if (end)
        {
            u32 at = u32(end - server->m_HeadBuffer);
            server->m_HeadEnd = at + 4;
            // Cut after the last header line's CR LF.
            server->m_HeadBuffer[at + 2] = '\0';
            return HTTP_SERVER_OK;
        }
    }
}

bool ParseContentLength(const char* value, u32 limit, u32* out)
{
    if (*value < '0' || *value > '9')
        return false;
    u64 n = 0;
    for (; *value >= '0' && *value <= '9'; ++value)
    {
        n = n * 10 + u64(*value - '0');
        if (n > limit)
            return false;
    }
    while (*value == ' ' || *value == '\t')
        ++value;
    if (*value != '\0')
        return false;
    *out = u32(n);
    return true;
}

// Parses the head in place; calls the header callback for each header line.
i32 ParseHead(SHttpServer* server, SHttpServerRequest* request)
{
    char* head = server->m_HeadBuffer;
    char* line_end = std::strstr(head, "\r\n");
    if (!line_end)
        return HTTP_SERVER_INVALID_HEADER;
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
        VD_LOG_WARNING(CHANNEL, "Unsupported HTTP method: %s", head);
        return HTTP_SERVER_INVALID_HEADER;
    }
    char* blank = std::strchr(head + target, ' ');
    if (!blank)
    {
        VD_LOG_WARNING(CHANNEL, "Invalid HTTP header: %s", head);
        return HTTP_SERVER_INVALID_HEADER;
    }
    server->m_Path = target;
    server->m_PathEnd = u32(blank - head);
    u32 path_length = server->m_PathEnd - server->m_Path;

    char path[HTTP_SERVER_PATH_SIZE];
    bool path_copied = false;
    char* line = line_end + 2;
    while (*line)
    {
        line_end = std::strstr(line, "\r\n");
        if (line_end)
            *line_end = '\0';
        char* colon = std::strchr(line, ':');
        if (!colon)
        {
            VD_LOG_WARNING(CHANNEL, "Invalid HTTP header: %s", line);
            return HTTP_SERVER_INVALID_HEADER;
        }
        *colon = '\0';
        char* value = colon + 1;
        while (*value == ' ' || *value == '\t')
            ++value;
        if (request->m_Method == 1 && strcasecmp(line, "Content-Length") == 0)
        {
            if (!ParseContentLength(value, server->m_MaxContentLength, &request->m_ContentLength))
            {
                VD_LOG_WARNING(CHANNEL, "Invalid or too large Content-Length: %s. Closing the socket.", value);
                return HTTP_SERVER_INVALID_HEADER;
            }
            request->m_Flags |= FLAG_CONTENT_LENGTH;
        }
        if (server->m_HeaderCallback)
        {
            if (!path_copied)
            {
                if (path_length >= HTTP_SERVER_PATH_SIZE)
                {
                    VD_LOG_WARNING(CHANNEL, "Invalid HTTP header: %s", head);
                    return HTTP_SERVER_INVALID_HEADER;
                }
                std::memcpy(path, head + server->m_Path, path_length);
                path[path_length] = '\0';
                path_copied = true;
            }
            server->m_HeaderCallback(path, line, value, server->m_UserData, request);
        }
        if (!line_end)
            break;
        line = line_end + 2;
    }

    if (request->m_Method == 1 && !(request->m_Flags & FLAG_CONTENT_LENGTH))
    {
        VD_LOG_WARNING(CHANNEL, "Missing Content-Length from the header. Closing the socket..");
        return HTTP_SERVER_INVALID_HEADER;
    }
    u32 extra = server->m_HeadBytes - server->m_HeadEnd;
    // Bytes beyond the payload (a second request sent in the same piece) are dropped.
    request->m_PayloadInHead = request->m_Method == 1 ? (extra < request->m_ContentLength ? extra : request->m_ContentLength) : 0;
    return HTTP_SERVER_OK;
}

i32 ServeRequest(SHttpServer* server, SOCKET socket, HttpServerRequestCallback call_back, bool close_after)
{
    SHttpServerRequest request;
    request.m_Server = server;
    request.m_StatusCode = 200;
    request.m_ContentType = "binary/octet-stream";
    request.m_Socket = socket;
    request.m_WriteState = 0;
    request.m_Flags = close_after ? FLAG_CLOSE : 0;
    request.m_ContentLength = 0;
    request.m_PayloadInHead = 0;
    request.m_PayloadRead = 0;
    request.m_Method = 2;
    request.m_SendFailed = false;
    request.m_OutUsed = 0;

    i32 result = ReadHead(server, socket);
    if (result != HTTP_SERVER_OK)
        return result;
    result = ParseHead(server, &request);
    if (result != HTTP_SERVER_OK)
        return result;

    char* path = server->m_HeadBuffer + server->m_Path;
    server->m_HeadBuffer[server->m_PathEnd] = '\0';
    call_back(path, server->m_UserData, &request);

    if (request.m_PayloadRead != request.m_ContentLength)
    {
        FlushOut(&request);
        VD_LOG_WARNING(CHANNEL,
                       "User error, the payload of a POST request must be completely read during the handle callback.");
        return HTTP_SERVER_PAYLOAD_UNREAD;
    }
    // A callback that wrote nothing still gets a complete (empty) answer.
    if (request.m_WriteState < 2)
        HttpServerRequestWrite(&request, "", 0);
    if (server->m_Chunked)
        SendOut(&request, "0\r\n\r\n", 5);
    return FlushOut(&request) ? HTTP_SERVER_OK : HTTP_SERVER_SOCKET_ERROR;
}

void RemoveClient(SHttpServer* server, u32 index, bool* ready)
{
    ClientSocketClose(server->m_ClientSockets[index]);
    for (u32 i = index + 1; i < server->m_NumClients; ++i)
    {
        server->m_ClientSockets[i - 1] = server->m_ClientSockets[i];
        ready[i - 1] = ready[i];
    }
    --server->m_NumClients;
    server->m_ClientSockets[server->m_NumClients] = INVALID_SOCKET;
}

i32 Poll(SHttpServer* server, bool blocking)
{
    // One wait over the listener and every client tells who has something; the non-blocking form
    // never waits.
    SOCKET sockets[HTTP_SERVER_MAX_CLIENTS + 1];
    bool ready[HTTP_SERVER_MAX_CLIENTS + 1] = {};
    sockets[0] = server->m_ListenSocket;
    for (u32 i = 0; i < server->m_NumClients; ++i)
        sockets[i + 1] = server->m_ClientSockets[i];
    u32 count = server->m_NumClients + 1;
    SocketWaitReadable(sockets, i32(count), ready, blocking ? -1 : 0);
    bool* client_ready = ready + 1;

    if (ready[0])
    {
        SOCKET client = INVALID_SOCKET;
        ESocketError error = ServerSocketAccept(server->m_ListenSocket, &client);
        if (error != E_SOCKET_ERROR_OK && error != E_SOCKET_ERROR_WOULDBLOCK)
        {
            VD_LOG_WARNING(CHANNEL, "Unexpected socket error: %s (%u)", SocketErrorToString(error), unsigned(error));
            return HTTP_SERVER_SOCKET_ERROR;
        }
        if (client != INVALID_SOCKET)
        {
            ClientSocketSetTimeouts(client, CLIENT_TIMEOUT_MS, CLIENT_TIMEOUT_MS);
            if (server->m_NumClients >= HTTP_SERVER_MAX_CLIENTS)
            {
                VD_LOG_ERROR(CHANNEL, "Out of client sockets (%d)", i32(HTTP_SERVER_MAX_CLIENTS));
                ServeRequest(server, client, &OutOfSocketsCallback, true);
                ClientSocketClose(client);
            }
            else
            {
                ClientSocketSetNoDelay(client, true);
                client_ready[server->m_NumClients] = HasWaitingData(client);
                server->m_ClientSockets[server->m_NumClients++] = client;
            }
        }
    }

    u32 i = 0;
    while (i < server->m_NumClients)
    {
        if (!client_ready[i])
        {
            ++i;
            continue;
        }
        SOCKET client = server->m_ClientSockets[i];
        if (ServeRequest(server, client, server->m_RequestCallback, false) != HTTP_SERVER_OK)
        {
            RemoveClient(server, i, client_ready);
            continue;
        }
        // Requests already waiting on this connection are served in the same pass.
        client_ready[i] = HasWaitingData(client);
    }
    return HTTP_SERVER_OK;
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
    for (SOCKET& s : server->m_ClientSockets)
        s = INVALID_SOCKET;
    server->m_NumClients = 0;
    server->m_MaxContentLength = HTTP_SERVER_DEFAULT_MAX_CONTENT_LENGTH;
    server->m_Chunked = true;
    *server_out = server;
    return HTTP_SERVER_OK;
}

void HttpServerDestroy(SHttpServer* http_server)
{
    VD_ASSERT(http_server);
    if (!http_server)
        return;
    for (u32 i = 0; i < http_server->m_NumClients; ++i)
        ClientSocketClose(http_server->m_ClientSockets[i]);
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

i32 HttpServerRequestRead(SHttpServerRequest* request, char* dst, u64 dst_len, u32* read)
{
    if (request->m_Method != 1)
        return HTTP_SERVER_NOT_POST;
    *read = 0;
    u32 remaining = request->m_ContentLength - request->m_PayloadRead;
    if (remaining == 0)
        return HTTP_SERVER_OK;
    u32 n = dst_len < remaining ? u32(dst_len) : remaining;
    u32 got = 0;
    if (request->m_PayloadInHead > 0)
    {
        SHttpServer* server = request->m_Server;
        u32 take = request->m_PayloadInHead < n ? request->m_PayloadInHead : n;
        // The payload that came with the head starts at m_HeadEnd; what was handed out is skipped.
        u32 offset = server->m_HeadEnd + request->m_PayloadRead;
        std::memcpy(dst, server->m_HeadBuffer + offset, take);
        request->m_PayloadInHead -= take;
        got = take;
    }
    while (got < n)
    {
        u32 received = 0;
        ESocketError error = ClientSocketReceive(request->m_Socket, dst + got, i32(n - got), &received);
        if (error != E_SOCKET_ERROR_OK)
        {
            VD_LOG_WARNING(CHANNEL, "Unexpected socket error while reading payload: %s (%u)",
                           SocketErrorToString(error), unsigned(error));
            return HTTP_SERVER_SOCKET_ERROR;
        }
        got += received;
    }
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
    if (!WriteStatusLine(request) || !SendLine(request, "%s: %s\r\n", name, value))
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
        ok = SendLine(request, "%llx\r\n", (unsigned long long)length) && SendOut(request, data, length) &&
             SendOut(request, "\r\n", 2);
    else
    {
        ok = SendOut(request, data, length);
        request->m_WriteState = 3;
    }
    return ok ? HTTP_SERVER_OK : HTTP_SERVER_SOCKET_ERROR;
}
