// The small polled HTTP/1.1 server: up to 16 kept-alive connections, GET and POST, answers written
// through the request record with Content-Length or chunked bodies. No threads of its own.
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
constexpr u32 HTTP_SERVER_HEAD_SIZE = 4096;
constexpr u32 HTTP_SERVER_PATH_SIZE = 1024;
constexpr u32 HTTP_SERVER_OUT_SIZE = 4096;
/// Largest POST payload accepted unless the owner sets another limit.
constexpr u32 HTTP_SERVER_DEFAULT_MAX_CONTENT_LENGTH = 64u * 1024u * 1024u;

struct SHttpServer;
struct SHttpServerRequest;

/// Called once per request with the request target (NUL-terminated), the owner's pointer and the
/// request through which the answer is written. A POST payload must be read completely inside it.
typedef void (*HttpServerRequestCallback)(const char* path, void* user_data, SHttpServerRequest* request);
/// Called once per request header, before the request callback; the value has no leading blanks.
typedef void (*HttpServerHeaderCallback)(const char* path, const char* name, const char* value, void* user_data,
                                         SHttpServerRequest* request);

struct SHttpServer
{
    SOCKET m_ListenSocket;
    SOCKET m_ClientSockets[HTTP_SERVER_MAX_CLIENTS]; ///< used slots fill the front; free ones are invalid
    u32 m_NumClients;
    HttpServerRequestCallback m_RequestCallback;
    HttpServerHeaderCallback m_HeaderCallback;
    void* m_UserData;
    char m_HeadBuffer[HTTP_SERVER_HEAD_SIZE + 1];
    u32 m_HeadBytes;
    u32 m_HeadEnd;
    u32 m_Path;
    u32 m_PathEnd;
    u32 m_MaxContentLength;
    bool m_Chunked;
};

struct SHttpServerRequest
{
    SHttpServer* m_Server;
    i32 m_StatusCode;
    const char* m_ContentType;
    SOCKET m_Socket;
    u32 m_WriteState; ///< 0 nothing sent, 1 status line, 2 header block, 3 answer complete
    u32 m_Flags;      ///< bit 0 close after the answer, bit 1 Content-Length seen
    u32 m_ContentLength;
    u32 m_PayloadInHead;
    u32 m_PayloadRead;
    i32 m_Method; ///< 0 GET, 1 POST, 2 anything else
    bool m_SendFailed;
    u32 m_OutUsed;
    char m_Out[HTTP_SERVER_OUT_SIZE]; ///< answer bytes gathered into as few sends as possible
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
/// Largest POST payload accepted; a larger Content-Length drops the connection unread.
void HttpServerSetMaxContentLength(SHttpServer* http_server, u32 max_bytes);
/// One pass without waiting: accepts at most one connection and serves every request waiting.
/// 0, or 1 when accepting failed.
i32 HttpServerPoll(SHttpServer* http_server);
/// The same pass, first waiting without limit until a connection or a request arrives.
i32 HttpServerPollBlocking(SHttpServer* http_server);
/// The name the console uses for HttpServerPoll.
inline i32 HttpServerUpdate(SHttpServer* http_server)
{
    return HttpServerPoll(http_server);
}

/// 0 GET, 1 POST, 2 anything else.
i32 HttpServerRequestGetMethod(const SHttpServerRequest* request);
/// Reads up to `dst_len` bytes of the POST payload (never beyond its Content-Length). 0, 3 when the
/// request is no POST, 1 on a socket error or time-out.
i32 HttpServerRequestRead(SHttpServerRequest* request, char* dst, u64 dst_len, u32* read);
/// Status of the answer (200 by default); refused with an error line once writing has begun.
void HttpServerRequestSetHTTPStatusCode(SHttpServerRequest* request, i32 code);
/// Content type of the answer ("binary/octet-stream" by default; the text must outlive the answer);
/// refused with an error line once writing has begun.
void HttpServerSetContentType(SHttpServerRequest* request, const char* type);
/// Writes the status line if needed, then "name: value". 1 once the header block is finished, when
/// the line holds CR or LF or does not fit 256 bytes, or when sending fails.
i32 HttpServerRequestWriteHeader(SHttpServerRequest* request, const char* name, const char* value);
/// The name the console uses for HttpServerRequestWriteHeader.
inline i32 HttpServerRequestAddHeader(SHttpServerRequest* request, const char* key, const char* value)
{
    return HttpServerRequestWriteHeader(request, key, value);
}
/// Writes the header block if needed, then the data: one chunk when chunked, else the whole body
/// (which completes the answer). Length 0 completes the answer. 1 when complete or sending fails.
i32 HttpServerRequestWrite(SHttpServerRequest* request, const char* data, u64 length);
