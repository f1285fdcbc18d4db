// The blocking HTTP/1.1 client: one kept-alive connection to one server, GET (plain or ranged) and
// POST requests run on the caller's thread, bodies handed to a callback piece by piece. Plain HTTP.
#pragma once

#include "libs/corelibs/base/types.h"
#include "libs/network/socket.h"

#define HTTP_CLIENT_RESULT_LIST(X)                                                                           \
    X(HTTP_CLIENT_OK, 0)                                                                                     \
    X(HTTP_CLIENT_NOT_FOUND, 1)                                                                              \
    X(HTTP_CLIENT_CONNECTION_ERROR, 2)                                                                       \
    X(HTTP_CLIENT_SERVER_ERROR, 3)                                                                           \
    X(HTTP_CLIENT_RANGE_NOT_SATISFIABLE, 4)                                                                  \
    X(HTTP_CLIENT_REQUEST_TOO_LONG, 5)                                                                       \
    X(HTTP_CLIENT_INVALID_RESPONSE, 1000)

enum EHttpClientResult : i32
{
#define VD_HTTP_CLIENT_RESULT_ENUM(name, value) name = value,
    HTTP_CLIENT_RESULT_LIST(VD_HTTP_CLIENT_RESULT_ENUM)
#undef VD_HTTP_CLIENT_RESULT_ENUM
};

/// The enumerator's name; "HTTP_CLIENT_UNKNOWN" outside the list.
const char* HttpClientResultToString(i32 result);

constexpr u32 HTTP_CLIENT_BUFFER_SIZE = 102400;
/// Room for a request text and its NUL.
constexpr u32 HTTP_CLIENT_REQUEST_SIZE = HTTP_CLIENT_BUFFER_SIZE + 4;
/// The size handed to the body callback with a null pointer: discard what this request delivered.
constexpr u32 HTTP_CLIENT_BODY_RESET = 0xFFFFFFFFu;
/// A connection idle this long is re-made before the next request.
constexpr u32 HTTP_CLIENT_DEFAULT_IDLE_LIMIT_MS = 10000;

/// Receives the body: (user_data, null, HTTP_CLIENT_BODY_RESET) at the start of every attempt, then
/// each piece in order.
typedef void (*HttpClientCallback)(void* user_data, const void* data, u32 size);

struct SHttpClient
{
    SOCKET m_Socket;
    char m_HostName[256];
    u32 m_Address;
    u16 m_Port;
    u32 m_ConnectionCount;
    u64 m_LastActivityMs; ///< monotonic milliseconds of the last request start or connection
    u32 m_IdleLimitMs;
    void* m_CallbackArg;
    char m_Request[HTTP_CLIENT_REQUEST_SIZE]; ///< the request text, kept for every attempt
    u32 m_TextLength;                         ///< length of the request text
    char m_Buffer[HTTP_CLIENT_BUFFER_SIZE + 4]; ///< response head and body pieces
    u32 m_BufferUsed;
    u32 m_BodyStart; ///< offset of the body behind the head in m_Buffer
    i32 m_StatusCode;
    i32 m_ContentLength;
    i32 m_RangeFirst;
    i32 m_RangeLast;
    i32 m_RangeTotal;
    u32 m_RequestState; ///< 0 none, 1 request line written, 2 request text complete
    u32 m_Flags;        ///< bit 0 re-make the connection before the next request
};

/// Resolves the host of "http://host" or "https://host" (the part up to '/', '!' or the end) and
/// connects to `port`. An https URI is connected without TLS, with a warning. Null on failure.
SHttpClient* HttpClientCreate(const char* uri, u16 port);
/// Closes the connection and frees the client (not null).
void HttpClientDestroy(SHttpClient* client);
/// Closes the connection; the next request re-makes it.
void HttpClientDisconnect(SHttpClient* client);
/// Connections made so far (1 after creation); 0 for null.
u32 HttpClientGetConnectionCount(const SHttpClient* client);
/// Idle time after which the connection is re-made before a request (default 10 s).
void HttpClientSetIdleLimit(SHttpClient* client, u32 milliseconds);
/// Starts a GET for `relative_uri` (beginning with '/') unless one is under construction and adds one
/// header line. 5 when the text would not fit, the state is wrong or a text holds CR or LF.
i32 HttpClientAddHeader(SHttpClient* client, const char* relative_uri, const char* name, const char* value);
/// The same for a POST request.
i32 HttpClientAddPostHeader(SHttpClient* client, const char* relative_uri, const char* name, const char* value);
/// Runs a GET (at most four attempts); 0 for 200 or 206, else the result code.
i32 HttpClientGet(SHttpClient* client, const char* relative_uri, HttpClientCallback call_back, void* user_data);
/// The size of a resource from a one-byte range request (0 for status 416).
i32 HttpClientGetContentLength(SHttpClient* client, const char* relative_uri, u32* content_length);
/// Runs a POST with the body; 0 for status 200.
i32 HttpClientPost(SHttpClient* client, const char* relative_uri, const char* content_type, const void* data,
                   u64 length, HttpClientCallback call_back, void* user_data);
/// Reads the rest of the current response's body into the callback; 0, or 2 when the read fails.
i32 HttpClientReadContent(SHttpClient* client, HttpClientCallback call_back);
/// Takes `size` bytes as the start of a response, as if they had been received (at most the buffer's
/// HTTP_CLIENT_BUFFER_SIZE bytes): finds the blank line that ends the head, parses the status and the
/// length and range headers, and keeps what follows as the body's first bytes. 0, 2 when the bytes
/// hold no whole head yet, 1000 for a malformed head or one that does not end within the buffer.
i32 HttpClientParseResponseHead(SHttpClient* client, const char* data, u32 size);
