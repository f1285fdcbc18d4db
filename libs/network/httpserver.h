// The small polled HTTP/1.1 server: up to 16 kept-alive connections, each a state machine that takes
// what has arrived and returns at once (head and idle deadlines, the oldest idle connection dropped
// when a new one needs its slot); GET and POST, answers queued through the request record with
// Content-Length or chunked bodies and sent as the socket takes them. No threads of its own.
#pragma once

#include "libs/corelibs/base/types.h"
#include "libs/network/socket.h"

#define HTTP_SERVER_RESULT_LIST(X)                                                                           \
    X(HTTP_SERVER_OK, 0)                                                                                     \
    X(HTTP_SERVER_SOCKET_ERROR, 1)                                                                           \
    X(HTTP_SERVER_INVALID_HEADER, 2)                                                                         \
    X(HTTP_SERVER_NOT_POST, 3)                                                                               \
    X(HTTP_SERVER_PAYLOAD_UNREAD, 4)                                                                         \
    X(HTTP_SERVER_PORT_IN_USE, 5)

enum EHttpServerResult : i32
{
#define VD_HTTP_SERVER_RESULT_ENUM(name, value) name = value,
    HTTP_SERVER_RESULT_LIST(VD_HTTP_SERVER_RESULT_ENUM)
#undef VD_HTTP_SERVER_RESULT_ENUM
};

/// The enumerator's name; "HTTP_SERVER_UNKNOWN" outside the list.
const char* HttpServerResultToString(i32 result);

constexpr u32 HTTP_SERVER_MAX_CLIENTS = 16;
/// Largest request head; a longer one is answered 431 and the connection closed.
constexpr u32 HTTP_SERVER_HEAD_SIZE = 4096;
constexpr u32 HTTP_SERVER_PATH_SIZE = 1024;
/// Largest POST payload accepted unless the owner sets another limit; a larger one is answered 413.
constexpr u32 HTTP_SERVER_DEFAULT_MAX_CONTENT_LENGTH = 64u * 1024u * 1024u;
/// A request head (or a payload) that makes no progress for this long is answered 408 and closed;
/// an answer the client does not read for this long closes the connection.
constexpr u32 HTTP_SERVER_DEFAULT_HEAD_TIMEOUT_MS = 5000;
/// A kept-alive connection with no request for this long is closed.
constexpr u32 HTTP_SERVER_DEFAULT_IDLE_TIMEOUT_MS = 30000;

struct SHttpServer;
struct SHttpServerConnection;

/// One request as the callbacks see it; its fields are reset before every request.
struct SHttpServerRequest
{
    SHttpServer* m_Server;
    SHttpServerConnection* m_Connection;
    u64 m_Id; ///< unique per request of the server, never 0
    i32 m_StatusCode;
    const char* m_ContentType;
    u32 m_WriteState; ///< 0 nothing written, 1 status line, 2 header block, 3 answer complete
    u32 m_Flags;      ///< bit 0 close after the answer, bit 1 Content-Length seen
    u32 m_ContentLength;
    u32 m_PayloadRead;
    i32 m_Method; ///< 0 GET, 1 POST, 2 anything else
    bool m_SendFailed; ///< the answer could not be queued (out of memory)
};

/// Called once per request with the request target (NUL-terminated), the owner's pointer and the
/// request through which the answer is written. The whole POST payload has arrived before the call and
/// must be read inside it.
typedef void (*HttpServerRequestCallback)(const char* path, void* user_data, SHttpServerRequest* request);
/// Called once per request header, before the request callback and only for a request whose head was
/// accepted (a refused request reaches neither callback); the value has no leading blanks.
typedef void (*HttpServerHeaderCallback)(const char* path, const char* name, const char* value, void* user_data,
                                         SHttpServerRequest* request);

/// One client connection and where its current request stands.
struct SHttpServerConnection
{
    SOCKET m_Socket; ///< INVALID_SOCKET when the slot is free
    u32 m_State;      ///< idle (between requests), head, payload, sending
    u64 m_StateSince; ///< ticks when the state began (idle, head) or last made progress (payload, sending)
    char m_Head[HTTP_SERVER_HEAD_SIZE + 1];
    u32 m_HeadBytes;
    u32 m_HeadEnd; ///< offset of the first byte after the blank line
    u32 m_PathStart;
    u32 m_PathEnd;
    u32 m_HeaderLines; ///< accepted header lines, kept for the header callback
    char* m_Payload;
    u32 m_PayloadCapacity;
    u32 m_PayloadBytes;
    char* m_Out; ///< queued answer bytes
    u32 m_OutCapacity;
    u32 m_OutUsed;
    u32 m_OutSent;
    bool m_CloseAfterSend;
    SHttpServerRequest m_Request;
};

struct SHttpServer
{
    SOCKET m_ListenSocket;
    SHttpServerConnection m_Connections[HTTP_SERVER_MAX_CLIENTS];
    u32 m_NumClients;
    HttpServerRequestCallback m_RequestCallback;
    HttpServerHeaderCallback m_HeaderCallback;
    void* m_UserData;
    u32 m_MaxContentLength;
    u32 m_HeadTimeoutMs;
    u32 m_IdleTimeoutMs;
    u64 m_NextRequestId;
    bool m_Chunked;
};

/// Creates a server listening on 127.0.0.1 at `port` (0 picks a free port; see HttpServerGetPort).
/// Logs and returns 5 when the port is in use, 1 on any other socket failure.
i32 HttpServerCreate(u16 port, HttpServerRequestCallback call_back, void* user_data, SHttpServer** server_out);
/// As HttpServerCreate on an explicit local address (SOCKET_ADDRESS_ANY serves every interface).
i32 HttpServerCreateOn(u32 address, u16 port, HttpServerRequestCallback call_back, void* user_data,
                       SHttpServer** server_out);
/// Closes every connection and the listening socket and frees the server.
void HttpServerDestroy(SHttpServer* http_server);
/// The port the server listens on.
u16 HttpServerGetPort(const SHttpServer* http_server);
/// Chunked answers (the default) or one Content-Length answer per request.
void HttpServerSetChunked(SHttpServer* http_server, bool chunked);
/// Installs the per-header callback (null for none); returns 0.
i32 HttpServerSetHeaderCallback(SHttpServer* http_server, HttpServerHeaderCallback call_back);
/// Largest POST payload accepted; a larger Content-Length is answered 413 and the connection closed.
void HttpServerSetMaxContentLength(SHttpServer* http_server, u32 max_bytes);
/// The head deadline (also for payload and answer progress) and the idle deadline, in milliseconds;
/// 0 keeps the current value.
void HttpServerSetTimeouts(SHttpServer* http_server, u32 head_ms, u32 idle_ms);
/// Number of open client connections; safe to read from any thread while another polls.
u32 HttpServerGetNumConnections(const SHttpServer* http_server);
/// One pass without waiting: accepts the waiting connections, takes what every connection has sent,
/// serves each request that is complete, sends what the sockets take and applies the deadlines.
/// 0, or 1 when accepting failed.
i32 HttpServerPoll(SHttpServer* http_server);
/// The same pass, first waiting until a socket is ready or the nearest deadline passes.
i32 HttpServerPollBlocking(SHttpServer* http_server);
/// The name the console uses for HttpServerPoll.
inline i32 HttpServerUpdate(SHttpServer* http_server)
{
    return HttpServerPoll(http_server);
}

/// 0 GET, 1 POST, 2 anything else.
i32 HttpServerRequestGetMethod(const SHttpServerRequest* request);
/// The request's number, unique among the server's requests (never 0): owners that keep header
/// values between the header callback and the request callback tell requests apart by it.
u64 HttpServerRequestGetId(const SHttpServerRequest* request);
/// The POST payload's length (0 for other methods).
u32 HttpServerRequestGetContentLength(const SHttpServerRequest* request);
/// Reads up to `dst_len` bytes of the POST payload (never beyond its Content-Length). 0, or 3 when the
/// request is no POST.
i32 HttpServerRequestRead(SHttpServerRequest* request, char* dst, u64 dst_len, u32* read);
/// Status of the answer (200 by default); refused with an error line once writing has begun.
void HttpServerRequestSetHTTPStatusCode(SHttpServerRequest* request, i32 code);
/// Content type of the answer ("binary/octet-stream" by default; the text must outlive the answer);
/// refused with an error line once writing has begun.
void HttpServerSetContentType(SHttpServerRequest* request, const char* type);
/// Writes the status line if needed, then "name: value". 1 once the header block is finished, when
/// the line holds CR or LF or does not fit 256 bytes, or when queuing fails.
i32 HttpServerRequestWriteHeader(SHttpServerRequest* request, const char* name, const char* value);
/// The name the console uses for HttpServerRequestWriteHeader.
inline i32 HttpServerRequestAddHeader(SHttpServerRequest* request, const char* key, const char* value)
{
    return HttpServerRequestWriteHeader(request, key, value);
}
/// Writes the header block if needed, then the data: one chunk when chunked, else the whole body
/// (which completes the answer). Length 0 completes the answer. 1 when complete or queuing fails. The
/// bytes are queued and leave as the client takes them.
i32 HttpServerRequestWrite(SHttpServerRequest* request, const char* data, u64 length);

/// True when the Host header value is `name` (not case-sensitive), alone or followed by ':' and a port.
bool HttpHostIs(const char* host, const char* name);
/// True for a Host header naming this machine: localhost, 127.0.0.1 or [::1], with an optional port.
bool HttpIsLoopbackHost(const char* host);
/// True for an Origin of a page served from this machine: http(s)://, then a loopback host.
bool HttpIsLoopbackOrigin(const char* origin);
