// The blocking HTTP/1.1 client: request text, sending with reconnection, the response head and the
// body read with retries.
#include "libs/network/httpclient.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <time.h>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace
{
const char* const CHANNEL = "HTTPCLIENT";
constexpr u32 MAX_ATTEMPTS = 4;
constexpr i32 MAX_RECONNECTS = 16;
constexpr u32 SOCKET_TIMEOUT_MS = 60000;
constexpr u32 FLAG_RECONNECT = 1u << 0;

u64 NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000u + u64(ts.tv_nsec) / 1000000u;
}

void DiscardBody(void*, const void*, u32)
{
}

bool HasLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

void PrepareSocket(SOCKET socket)
{
    ClientSocketSetNoDelay(socket, true);
    ClientSocketSetTimeouts(socket, SOCKET_TIMEOUT_MS, SOCKET_TIMEOUT_MS);
}

// Appends formatted text to the request; false (nothing appended) when the text and its NUL would not
// fit. `needed` receives the length the whole text would have.
bool AppendRequest(SHttpClient* client, u64* needed, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool AppendRequest(SHttpClient* client, u64* needed, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    i32 n = std::vsnprintf(client->m_Request + client->m_TextLength, HTTP_CLIENT_REQUEST_SIZE - client->m_TextLength,
                           format, args);
    va_end(args);
    *needed = u64(client->m_TextLength) + u64(n < 0 ? 0 : n);
    if (n < 0 || *needed >= HTTP_CLIENT_REQUEST_SIZE)
    {
        client->m_Request[client->m_TextLength] = '\0';
        return false;
    }
    client->m_TextLength = u32(*needed);
    return true;
}

i32 TooLong(SHttpClient* client, [[maybe_unused]] const char* method, [[maybe_unused]] u64 needed)
{
    VD_LOG_WARNING(CHANNEL, "%s string too long, has space for %u. Got %u", method, HTTP_CLIENT_REQUEST_SIZE,
                   u32(needed));
    client->m_RequestState = 0;
    return HTTP_CLIENT_REQUEST_TOO_LONG;
}

i32 WriteRequestLine(SHttpClient* client, const char* method, const char* relative_uri)
{
    VD_ASSERT(relative_uri[0] == '/');
    if (relative_uri[0] != '/' || HasLineBreak(relative_uri))
    {
        client->m_RequestState = 0;
        return HTTP_CLIENT_REQUEST_TOO_LONG;
    }
    client->m_TextLength = 0;
    u64 needed = 0;
    if (!AppendRequest(client, &needed, "%s %s HTTP/1.1\r\n", method, relative_uri))
        return TooLong(client, method, needed);
    client->m_RequestState = 1;
    return HTTP_CLIENT_OK;
}

i32 AddHeader(SHttpClient* client, const char* method, const char* relative_uri, const char* name, const char* value)
{
    VD_ASSERT(client != 0);
    if (client->m_RequestState == 0)
    {
        i32 result = WriteRequestLine(client, method, relative_uri);
        if (result != HTTP_CLIENT_OK)
            return result;
    }
    else if (client->m_RequestState != 1)
    {
        VD_LOG_WARNING("NETWORK", "Trying to write headers in incorrect state %d: %s: %s", i32(client->m_RequestState),
                       name, value);
        client->m_RequestState = 0;
        return HTTP_CLIENT_REQUEST_TOO_LONG;
    }
    if (HasLineBreak(name) || HasLineBreak(value))
    {
        VD_LOG_WARNING(CHANNEL, "Header holds a line break: %s", name);
        client->m_RequestState = 0;
        return HTTP_CLIENT_REQUEST_TOO_LONG;
    }
    u64 needed = 0;
    if (!AppendRequest(client, &needed, "%s: %s\r\n", name, value))
        return TooLong(client, method, needed);
    return HTTP_CLIENT_OK;
}

// Every run of '/' becomes one (after the "//" of an "http://" in the text), and a '/' that ends the
// whole text is dropped.
void CollapseSlashes(SHttpClient* client)
{
    char* text = client->m_Request;
    u32 start = 0;
    const char* scheme = std::strstr(text, "http://");
    if (scheme)
        start = u32(scheme - text) + 7;
    u32 out = start;
    for (u32 in = start; in < client->m_TextLength; ++in)
    {
        if (text[in] == '/' && out > 0 && text[out - 1] == '/' && out > start)
            continue;
        text[out++] = text[in];
    }
    if (out > 0 && text[out - 1] == '/')
        --out;
    text[out] = '\0';
    client->m_TextLength = out;
}

bool Reconnect(SHttpClient* client)
{
    ++client->m_ConnectionCount;
    if (client->m_Socket != INVALID_SOCKET)
    {
        // A zero linger resets the old connection instead of leaving it in TIME_WAIT.
        ClientSocketSetLinger(client->m_Socket, true, 0);
        ClientSocketClose(client->m_Socket);
        client->m_Socket = INVALID_SOCKET;
    }
    SOCKET socket = INVALID_SOCKET;
    ESocketError error = ClientSocketConnect(client->m_Address, client->m_Port, &socket);
    if (error != E_SOCKET_ERROR_OK)
        VD_LOG_WARNING(CHANNEL, "HHttpClient Error: %s", SocketErrorToString(error));
    if (socket == INVALID_SOCKET)
        return false;
    client->m_Socket = socket;
    client->m_Flags &= ~FLAG_RECONNECT;
    client->m_LastActivityMs = NowMs();
    PrepareSocket(socket);
    return true;
}

bool SendAll(SOCKET socket, const char* data, u64 length, ESocketError* error)
{
    *error = ClientSocketSendAll(socket, data, length, SOCKET_TIMEOUT_MS);
    return *error == E_SOCKET_ERROR_OK;
}

// Reads a decimal value of at most 31 bits; false for anything else.
bool ParseNonNegative(const char* text, i32* out)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    i64 n = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        n = n * 10 + (*text - '0');
        if (n > 0x7FFFFFFF)
            return false;
    }
    while (*text == ' ' || *text == '\t' || *text == '\r')
        ++text;
    if (*text != '\0')
        return false;
    *out = i32(n);
    return true;
}

// Header value after "name:" when the line starts with that name (any case), else null.
const char* HeaderValue(const char* line, const char* name)
{
    size_t length = std::strlen(name);
    if (strncasecmp(line, name, length) != 0 || line[length] != ':')
        return nullptr;
    const char* value = line + length + 1;
    while (*value == ' ' || *value == '\t')
        ++value;
    return value;
}

i32 ParseHead(SHttpClient* client)
{
    client->m_StatusCode = -1;
    client->m_ContentLength = -1;
    client->m_RangeFirst = -1;
    client->m_RangeLast = -1;
    client->m_RangeTotal = -1;

    char* line = client->m_Buffer;
    bool first = true;
    while (line && *line)
    {
        char* next = std::strchr(line, '\n');
        if (next)
            *next++ = '\0';
        size_t length = std::strlen(line);
        if (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
        if (first)
        {
            i32 status = 0;
            bool ok = std::strstr(line, "HTTP/1.") != nullptr && length >= 12;
            if (ok)
            {
                char digits[4] = {line[9], line[10], line[11], '\0'};
                ok = ParseNonNegative(digits, &status) && (length == 12 || line[12] == ' ');
            }
            if (!ok)
            {
                VD_LOG_WARNING(CHANNEL, "Invalid HTTP header: %s", line);
                return HTTP_CLIENT_INVALID_RESPONSE;
            }
            client->m_StatusCode = status;
            first = false;
        }
        else if (const char* value = HeaderValue(line, "Content-Length"))
        {
            if (!ParseNonNegative(value, &client->m_ContentLength))
            {
                VD_LOG_WARNING(CHANNEL, "Invalid HTTP header: %s", line);
                return HTTP_CLIENT_INVALID_RESPONSE;
            }
        }
        else if (const char* range = HeaderValue(line, "Content-Range"))
        {
            i32 a = -1, b = -1, total = -1;
            if (std::sscanf(range, "bytes %d-%d/%d", &a, &b, &total) == 3 && a >= 0 && b >= a && total >= 0)
            {
                client->m_RangeFirst = a;
                client->m_RangeLast = b;
                client->m_RangeTotal = total;
            }
            else if (std::sscanf(range, "bytes */%d", &total) == 1 && total >= 0)
                client->m_RangeTotal = total;
        }
        line = next;
    }
    if (first)
    {
        VD_LOG_WARNING(CHANNEL, "Invalid HTTP header: %s", "");
        return HTTP_CLIENT_INVALID_RESPONSE;
    }
    if ((client->m_StatusCode == 200 || client->m_StatusCode == 206) && client->m_ContentLength < 0)
    {
        VD_LOG_ERROR(CHANNEL, "Response missing header 'Content-Length'. Unsupported.");
        return HTTP_CLIENT_INVALID_RESPONSE;
    }
    return HTTP_CLIENT_OK;
}

// Looks for the blank line (CR LF CR LF, or LF LF) that ends the head in the received bytes from
// `search_from` on; when found, notes where the body starts and cuts the head after its last line.
bool FindHeadEnd(SHttpClient* client, u32 search_from)
{
    for (u32 i = search_from; i + 1 < client->m_BufferUsed; ++i)
    {
        char* p = client->m_Buffer + i;
        u32 pair = 0;
        if (p[0] == '\n' && p[1] == '\n')
            pair = 2;
        else if (i + 3 < client->m_BufferUsed && std::memcmp(p, "\r\n\r\n", 4) == 0)
            pair = 4;
        if (pair)
        {
            client->m_BodyStart = i + pair;
            p[pair == 4 ? 2 : 1] = '\0';
            return true;
        }
    }
    return false;
}

// Receives until the buffer holds a whole head; 2 for a time-out or a closed or failed connection,
// 1000 for a head over the buffer.
i32 ReadHead(SHttpClient* client)
{
    client->m_BufferUsed = 0;
    client->m_BodyStart = 0;
    for (;;)
    {
        if (client->m_BufferUsed >= HTTP_CLIENT_BUFFER_SIZE)
            return HTTP_CLIENT_INVALID_RESPONSE;
        u32 received = 0;
        ESocketError error = ClientSocketReceive(client->m_Socket, client->m_Buffer + client->m_BufferUsed,
                                                 i32(HTTP_CLIENT_BUFFER_SIZE - client->m_BufferUsed), &received);
        if (error != E_SOCKET_ERROR_OK)
        {
            // A blocking socket reports its receive time-out as would-block.
            if (error != E_SOCKET_ERROR_TIMEDOUT && error != E_SOCKET_ERROR_SOCKET_CLOSED &&
                error != E_SOCKET_ERROR_WOULDBLOCK)
                VD_LOG_WARNING(CHANNEL, "Unexpected network error:  %s (%u)", SocketErrorToString(error),
                               unsigned(error));
            return HTTP_CLIENT_CONNECTION_ERROR;
        }
        u32 search_from = client->m_BufferUsed >= 3 ? client->m_BufferUsed - 3 : 0;
        client->m_BufferUsed += received;
        client->m_Buffer[client->m_BufferUsed] = '\0';
        if (FindHeadEnd(client, search_from))
            return HTTP_CLIENT_OK;
    }
}

// Reads and drops the body of an answer that is not handed to the caller.
i32 DropBody(SHttpClient* client, i32 result)
{
    if (client->m_ContentLength < 0)
    {
        // Without a length the end of the answer is unknown: the connection cannot be reused.
        client->m_Flags |= FLAG_RECONNECT;
        return result;
    }
    void* arg = client->m_CallbackArg;
    i32 read = HttpClientReadContent(client, &DiscardBody);
    client->m_CallbackArg = arg;
    return read != HTTP_CLIENT_OK ? read : result;
}

i32 SendAndReadHead(SHttpClient* client, bool post, const void* data, u64 length)
{
    ESocketError error;
    if (!SendAll(client->m_Socket, client->m_Request, client->m_TextLength, &error) ||
        (post && length > 0 && !SendAll(client->m_Socket, static_cast<const char*>(data), length, &error)))
    {
        if (post)
            VD_LOG_WARNING(CHANNEL, "HTTPClient Post Error: %s", SocketErrorToString(error));
        else
            VD_LOG_WARNING(CHANNEL, "ClientSocketSend Error: %s", SocketErrorToString(error));
        return HTTP_CLIENT_CONNECTION_ERROR;
    }
    i32 result = ReadHead(client);
    if (result != HTTP_CLIENT_OK)
        return result;
    result = ParseHead(client);
    if (result != HTTP_CLIENT_OK)
        return result;

    switch (client->m_StatusCode)
    {
    case 200:
    case 206:
        return HTTP_CLIENT_OK;
    case 404:
        return DropBody(client, HTTP_CLIENT_NOT_FOUND);
    case 416:
        return post ? HTTP_CLIENT_OK : DropBody(client, HTTP_CLIENT_RANGE_NOT_SATISFIABLE);
    case 500:
        client->m_Flags |= FLAG_RECONNECT;
        return HTTP_CLIENT_SERVER_ERROR;
    default:
    {
        i32 dropped = DropBody(client, HTTP_CLIENT_INVALID_RESPONSE);
        VD_LOG_WARNING(CHANNEL, "Unsupported status code: %d\n%s", client->m_StatusCode, client->m_Buffer);
        VD_LOG_WARNING(CHANNEL, "request_buffer: %s", client->m_Request);
        return dropped;
    }
    }
}

i32 SendWithReconnect(SHttpClient* client, bool post, const void* data, u64 length)
{
    bool idle = NowMs() - client->m_LastActivityMs >= client->m_IdleLimitMs;
    if ((client->m_Flags & FLAG_RECONNECT) || idle || client->m_Socket == INVALID_SOCKET)
    {
        if (!Reconnect(client))
        {
            VD_LOG_WARNING(CHANNEL, "Unable to reconnect to %s", client->m_HostName);
            client->m_Flags |= FLAG_RECONNECT;
            return HTTP_CLIENT_CONNECTION_ERROR;
        }
    }
    client->m_LastActivityMs = NowMs();
    i32 result = SendAndReadHead(client, post, data, length);
    for (i32 retry = 1; result == HTTP_CLIENT_CONNECTION_ERROR && retry <= MAX_RECONNECTS; ++retry)
    {
        if (retry >= 2)
            VD_LOG_WARNING(CHANNEL,
                           "Reconnecting...(%d/%d). (Increase 'server.max-keep-alive-idle' to %d if running lighttpd.)",
                           retry, MAX_RECONNECTS, 10);
        if (!Reconnect(client))
        {
            VD_LOG_WARNING(CHANNEL, "Unable to reconnect to %s", client->m_HostName);
            client->m_Flags |= FLAG_RECONNECT;
            return HTTP_CLIENT_CONNECTION_ERROR;
        }
        result = SendAndReadHead(client, post, data, length);
    }
    if (result > HTTP_CLIENT_NOT_FOUND)
        client->m_Flags |= FLAG_RECONNECT;
    return result;
}

// The attempt loop shared by GET and POST; the request text is complete.
i32 RunRequest(SHttpClient* client, bool post, const void* data, u64 length, HttpClientCallback call_back,
               void* user_data)
{
    CollapseSlashes(client);
    client->m_CallbackArg = user_data;
    for (u32 attempt = 0; attempt < MAX_ATTEMPTS; ++attempt)
    {
        call_back(user_data, nullptr, HTTP_CLIENT_BODY_RESET);
        i32 result = SendWithReconnect(client, post, data, length);
        if (result != HTTP_CLIENT_OK)
            return result;
        if (post ? client->m_StatusCode != 200 : (client->m_StatusCode != 200 && client->m_StatusCode != 206))
        {
            if (post)
                VD_LOG_WARNING(CHANNEL, "Unexpected status code: %d", client->m_StatusCode);
            else
                VD_LOG_WARNING(CHANNEL, "Unexpected/unsupported status code: %d", client->m_StatusCode);
            client->m_Flags |= FLAG_RECONNECT;
            return HTTP_CLIENT_INVALID_RESPONSE;
        }
        if (HttpClientReadContent(client, call_back) == HTTP_CLIENT_CONNECTION_ERROR)
        {
            VD_LOG_WARNING(CHANNEL, "HttpClientReadContent error, retrying");
            client->m_Flags |= FLAG_RECONNECT;
            continue;
        }
        return HTTP_CLIENT_OK;
    }
    return HTTP_CLIENT_CONNECTION_ERROR;
}

i32 FinishRequest(SHttpClient* client, i32 result)
{
    client->m_RequestState = 0;
    return result;
}
} // namespace

const char* HttpClientResultToString(i32 result)
{
    switch (result)
    {
#define VD_HTTP_CLIENT_RESULT_NAME(name, value)                                                              \
    case name:                                                                                               \
        return #name;
        HTTP_CLIENT_RESULT_LIST(VD_HTTP_CLIENT_RESULT_NAME)
#undef VD_HTTP_CLIENT_RESULT_NAME
    }
    return "HTTP_CLIENT_UNKNOWN";
}

SHttpClient* HttpClientCreate(const char* uri, u16 port)
{
    const char* host = nullptr;
    if (const char* https = std::strstr(uri, "https://"))
    {
        host = https + 8;
        VD_LOG_WARNING(CHANNEL, "Plain HTTP only: %s is reached without TLS", uri);
    }
    else if (const char* http = std::strstr(uri, "http://"))
        host = http + 7;
    if (!host)
    {
        VD_LOG_WARNING(CHANNEL, "Invalid URI: %s", uri);
        return nullptr;
    }
    size_t host_length = std::strcspn(host, "/!");
    char host_name[256];
    if (host_length >= sizeof(host_name))
    {
        VD_LOG_ERROR(CHANNEL, "Host name too long, has space for %llu. Got %llu", (unsigned long long)sizeof(host_name),
                     (unsigned long long)host_length);
        return nullptr;
    }
    std::memcpy(host_name, host, host_length);
    host_name[host_length] = '\0';

    u32 address = SocketResolveHost(host_name);
    if (address == SOCKET_ADDRESS_NONE)
        address = SocketParseAddress(host_name);
    if (address == SOCKET_ADDRESS_NONE)
    {
        VD_LOG_WARNING(CHANNEL, "Unable to get IP: %s", host_name);
        return nullptr;
    }
    SOCKET socket = INVALID_SOCKET;
    [[maybe_unused]] ESocketError error = ClientSocketConnect(address, port, &socket);
    if (socket == INVALID_SOCKET)
    {
        VD_LOG_WARNING(CHANNEL, "Unable to create socket to %u.%u.%u.%u (0x%X) at port %u: %s (%u)", address >> 24,
                       (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF, address, unsigned(port),
                       SocketErrorToString(error), unsigned(error));
        return nullptr;
    }
    void* memory = AllocatorAlloc(AllocatorGetDefault(), sizeof(SHttpClient), alignof(SHttpClient));
    if (!memory)
    {
        ClientSocketClose(socket);
        return nullptr;
    }
    std::memset(memory, 0, sizeof(SHttpClient));
    SHttpClient* client = static_cast<SHttpClient*>(memory);
    std::memcpy(client->m_HostName, host_name, host_length + 1);
    client->m_Address = address;
    client->m_Port = port;
    client->m_Socket = socket;
    PrepareSocket(socket);
    client->m_LastActivityMs = NowMs();
    client->m_IdleLimitMs = HTTP_CLIENT_DEFAULT_IDLE_LIMIT_MS;
    client->m_Flags = 0;
    client->m_ConnectionCount = 1;
    client->m_RequestState = 0;
    return client;
}

void HttpClientDestroy(SHttpClient* client)
{
    VD_ASSERT(client != 0);
    if (!client)
        return;
    ClientSocketClose(client->m_Socket);
    AllocatorFree(AllocatorGetDefault(), client);
}

void HttpClientDisconnect(SHttpClient* client)
{
    VD_ASSERT(client != 0);
    if (!client)
        return;
    ClientSocketClose(client->m_Socket);
    client->m_Socket = INVALID_SOCKET;
}

u32 HttpClientGetConnectionCount(const SHttpClient* client)
{
    return client ? client->m_ConnectionCount : 0;
}

void HttpClientSetIdleLimit(SHttpClient* client, u32 milliseconds)
{
    client->m_IdleLimitMs = milliseconds;
}

i32 HttpClientAddHeader(SHttpClient* client, const char* relative_uri, const char* name, const char* value)
{
    return AddHeader(client, "GET", relative_uri, name, value);
}

i32 HttpClientAddPostHeader(SHttpClient* client, const char* relative_uri, const char* name, const char* value)
{
    return AddHeader(client, "POST", relative_uri, name, value);
}

i32 HttpClientGet(SHttpClient* client, const char* relative_uri, HttpClientCallback call_back, void* user_data)
{
    VD_ASSERT(client != 0);
    VD_ASSERT(call_back != 0);
    if (!client || !call_back)
        return HTTP_CLIENT_REQUEST_TOO_LONG;
    if (client->m_RequestState == 0)
    {
        i32 result = WriteRequestLine(client, "GET", relative_uri);
        if (result != HTTP_CLIENT_OK)
            return FinishRequest(client, result);
    }
    u64 needed = 0;
    if (!AppendRequest(client, &needed, "Host: %s\r\n\r\n", client->m_HostName))
        return FinishRequest(client, TooLong(client, "GET", needed));
    client->m_RequestState = 2;
    return FinishRequest(client, RunRequest(client, false, nullptr, 0, call_back, user_data));
}

i32 HttpClientGetContentLength(SHttpClient* client, const char* relative_uri, u32* content_length)
{
    *content_length = 0;
    i32 result = HttpClientAddHeader(client, relative_uri, "Range", "bytes=0-0");
    if (result == HTTP_CLIENT_OK)
        result = HttpClientGet(client, relative_uri, &DiscardBody, nullptr);
    if (result == HTTP_CLIENT_NOT_FOUND)
        return result;
    if (result == HTTP_CLIENT_RANGE_NOT_SATISFIABLE)
        return HTTP_CLIENT_OK;
    if (result != HTTP_CLIENT_OK)
    {
        client->m_Flags |= FLAG_RECONNECT;
        return result;
    }
    i32 value = client->m_StatusCode == 206 ? client->m_RangeTotal : client->m_ContentLength;
    if (value < 0)
    {
        VD_LOG_ERROR(CHANNEL, client->m_StatusCode == 206 ? "No Content-Range field found" : "No Content-Length field found");
        return HTTP_CLIENT_INVALID_RESPONSE;
    }
    *content_length = u32(value);
    return HTTP_CLIENT_OK;
}

i32 HttpClientPost(SHttpClient* client, const char* relative_uri, const char* content_type, const void* data,
                   u64 length, HttpClientCallback call_back, void* user_data)
{
    VD_ASSERT(client != 0);
    VD_ASSERT(call_back != 0);
    if (!client || !call_back || !content_type || HasLineBreak(content_type) || (length > 0 && !data))
    {
        if (client)
            client->m_RequestState = 0;
        return HTTP_CLIENT_REQUEST_TOO_LONG;
    }
    if (client->m_RequestState == 0)
    {
        i32 result = WriteRequestLine(client, "POST", relative_uri);
        if (result != HTTP_CLIENT_OK)
            return FinishRequest(client, result);
    }
    u64 needed = 0;
    if (!AppendRequest(client, &needed,
                       "Accept: */*\r\nConnection: close\r\nAccept-Encoding: identity;q=1.0, gzip;q=0, deflate;q=0\r\n"
                       "Content-Type: %s\r\nContent-Length: %llu\r\nHost: %s\r\n\r\n",
                       content_type, (unsigned long long)length, client->m_HostName))
        return FinishRequest(client, TooLong(client, "POST", needed));
    client->m_RequestState = 2;
    i32 result = RunRequest(client, true, data, length, call_back, user_data);
    // The request asked the server to close: the next request starts on a new connection.
    client->m_Flags |= FLAG_RECONNECT;
    return FinishRequest(client, result);
}

i32 HttpClientReadContent(SHttpClient* client, HttpClientCallback call_back)
{
    u32 total = client->m_ContentLength > 0 ? u32(client->m_ContentLength) : 0;
    u32 delivered = 0;
    u32 in_buffer = client->m_BufferUsed - client->m_BodyStart;
    if (in_buffer > total)
        in_buffer = total;
    if (in_buffer > 0)
    {
        call_back(client->m_CallbackArg, client->m_Buffer + client->m_BodyStart, in_buffer);
        delivered = in_buffer;
    }
    while (delivered < total)
    {
        u32 want = total - delivered;
        if (want > HTTP_CLIENT_BUFFER_SIZE)
            want = HTTP_CLIENT_BUFFER_SIZE;
        u32 received = 0;
        ESocketError error = ClientSocketReceive(client->m_Socket, client->m_Buffer, i32(want), &received);
        if (error != E_SOCKET_ERROR_OK)
        {
            VD_LOG_WARNING(CHANNEL, "Unexpected network error: %d", i32(error));
            return HTTP_CLIENT_CONNECTION_ERROR;
        }
        call_back(client->m_CallbackArg, client->m_Buffer, received);
        delivered += received;
    }
    VD_ASSERT(delivered == total);
    return HTTP_CLIENT_OK;
}

i32 HttpClientParseResponseHead(SHttpClient* client, const char* data, u32 size)
{
    client->m_BufferUsed = 0;
    client->m_BodyStart = 0;
    const u32 taken = size < HTTP_CLIENT_BUFFER_SIZE ? size : HTTP_CLIENT_BUFFER_SIZE;
    if (taken)
        std::memcpy(client->m_Buffer, data, taken);
    client->m_BufferUsed = taken;
    client->m_Buffer[taken] = '\0';
    if (!FindHeadEnd(client, 0))
        return taken == HTTP_CLIENT_BUFFER_SIZE ? HTTP_CLIENT_INVALID_RESPONSE : HTTP_CLIENT_CONNECTION_ERROR;
    return ParseHead(client);
}
