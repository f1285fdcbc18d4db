// Asynchronous HTTP and HTTPS requests: connections to one host, requests with headers and a body,
// completion by polling or by a callback from the library's own thread, results and response bodies.
#pragma once

#include <atomic>

#include "libs/corelibs/base/types.h"

struct SHttpAsyncWorker;

enum EHttpProtocol : i32
{
    PROTOCOL_AUTO = 0, ///< deprecated: the host text is a whole URL
    PROTOCOL_HTTP = 1,
    PROTOCOL_HTTPS = 2,
};

enum EHttpMethod : i32
{
    METHOD_GET = 0,
    METHOD_PUT = 1,
    METHOD_POST = 2,
    METHOD_HEAD = 3,
    METHOD_DELETE = 4,
};

#define HTTP_REQUEST_ERROR_LIST(X)                                                                           \
    X(HTTP_REQUEST_ERROR_SUCCESS, 0)                                                                         \
    X(HTTP_REQUEST_ERROR_SERVER_NAME_NOT_RESOLVED, 1)                                                        \
    X(HTTP_REQUEST_ERROR_COULD_NOT_CONNECT, 2)                                                               \
    X(HTTP_REQUEST_ERROR_CONNECTION_TERMINATED, 3)                                                           \
    X(HTTP_REQUEST_ERROR_INVALID_SERVER_RESPONSE, 4)                                                         \
    X(HTTP_REQUEST_ERROR_DOWNLOAD_FAILURE, 5)                                                                \
    X(HTTP_REQUEST_ERROR_UNAUTHORIZED, 6)                                                                    \
    X(HTTP_REQUEST_ERROR_FORBIDDEN, 7)                                                                       \
    X(HTTP_REQUEST_ERROR_NOT_FOUND, 8)                                                                       \
    X(HTTP_REQUEST_ERROR_CLIENT_REQUEST_ERROR, 9)                                                            \
    X(HTTP_REQUEST_ERROR_NOT_IMPLEMENTED_BY_SERVER, 10)                                                      \
    X(HTTP_REQUEST_ERROR_SERVER_SERVICE_TEMPORARILY_UNAVAILABLE, 11)                                         \
    X(HTTP_REQUEST_ERROR_INTERNAL_SERVER_ERROR, 12)                                                          \
    X(HTTP_REQUEST_ERROR_UNKNOWN, 13)

enum EHttpRequestError : i32
{
#define VD_HTTP_REQUEST_ERROR_ENUM(name, value) name = value,
    HTTP_REQUEST_ERROR_LIST(VD_HTTP_REQUEST_ERROR_ENUM)
#undef VD_HTTP_REQUEST_ERROR_ENUM
};

/// The enumerator's name; "HTTP_REQUEST_ERROR_UNKNOWN" outside the list.
const char* HttpRequestErrorToString(EHttpRequestError error);

/// Receives a response body. The library calls Write (on its thread, one piece at a time), GetSize and
/// GetData; never IsReady or Finish.
struct SHTTPStreamInterface
{
    virtual ~SHTTPStreamInterface() {}
    virtual bool IsReady() = 0;
    virtual void Finish() = 0;
    /// Empties what the stream holds.
    virtual void Clear() = 0;
    virtual u64 GetSize() = 0;
    virtual const void* GetData() = 0;
    virtual void Write(const void* data, u64 size) = 0;
};

/// A stream holding one byte string (followed by a NUL), grown through the default allocator.
struct SHTTPStringStream : SHTTPStreamInterface
{
    SHTTPStringStream() {}
    ~SHTTPStringStream() override;
    SHTTPStringStream(const SHTTPStringStream&) = delete;
    SHTTPStringStream& operator=(const SHTTPStringStream&) = delete;
    bool IsReady() override { return true; }
    void Finish() override {}
    void Clear() override;
    u64 GetSize() override { return m_Size; }
    const void* GetData() override { return m_Data ? m_Data : ""; }
    void Write(const void* data, u64 size) override;

    char* m_Data = nullptr;
    u64 m_Size = 0;
    u64 m_Capacity = 0;
};

/// Flag of m_OpenRequestFlags: requests of the connection use TLS.
constexpr u32 HTTP_OPEN_REQUEST_SECURE = 0x00800000u;

/// Default time-outs of a connection, in milliseconds.
constexpr u32 HTTP_RESOLVE_TIMEOUT_MS = 30000;
constexpr u32 HTTP_CONNECT_TIMEOUT_MS = 60000;
constexpr u32 HTTP_SEND_TIMEOUT_MS = 30000;
constexpr u32 HTTP_RECEIVE_TIMEOUT_MS = 30000;

/// Longest host or URL and longest request path, in UTF-16 units without the terminator.
constexpr u32 HTTP_HOST_TEXT_MAX = 1999;
constexpr u32 HTTP_PATH_TEXT_MAX = 3999;

struct SHttpConnection
{
    SHttpAsyncWorker* m_Worker; ///< the library thread and its transfer set, shared by all connections
    char* m_Host;               ///< host name (IPv6 literals in brackets)
    u16 m_Port;
    u32 m_OpenRequestFlags;
    u32 m_ResolveTimeoutMs;
    u32 m_ConnectTimeoutMs;
    u32 m_SendTimeoutMs;
    u32 m_ReceiveTimeoutMs;
    SHTTPStringStream m_DefaultStream;
};

typedef void (*HttpRequestStatusCallback)(void* callback_arg, const struct SHttpRequest* request);

struct SHttpRequest
{
    enum : u32
    {
        STATUS_NEW = 0,
        STATUS_IN_PROGRESS = 1,
        STATUS_DONE = 2,
        STATUS_REMOVABLE = 3,
    };
    std::atomic<u32> m_Status;
    void* m_RequestHandle; ///< the transfer (libcurl easy handle); null once closed
    HttpRequestStatusCallback m_StatusCallback;
    void* m_CallbackArg;
    u32 m_ResponseCode;
    u32 m_ErrorCode; ///< libcurl result of the transfer (0 = none)
    char* m_RequestData;
    u64 m_RequestDataSize;
    SHTTPStringStream m_ErrorStream;
    SHTTPStreamInterface* m_ResponseStream;
    u64 m_BytesReceived;
    u64 m_ContentLength;
    bool m_Succeeded;
    char* m_RawHeaders;
    u32 m_RawHeadersSize;
    // Transfer state, touched only by the library thread once the request has begun.
    SHttpConnection* m_Connection;
    void* m_HeaderList;
    EHttpMethod m_Method;
    u32 m_PendingCode;    ///< status of the header block being received
    u32 m_RawHeadersCapacity;
    u64 m_LastActivityTicks;
    u64 m_UploadedBytes;
    bool m_Connected;
    bool m_Cancel;
    SHttpRequest* m_Next; ///< in the library thread's queues
};

/// True when the HTTP stack can be used (libcurl with HTTP). Keeps no state beyond its one-time setup.
bool HttpRequestSystemInit();
inline bool HttpAsyncCheckPlatform()
{
    return HttpRequestSystemInit();
}

/// A connection to a host and port. PROTOCOL_AUTO takes `host` as a whole URL (deprecated). Null on
/// failure.
SHttpConnection* HttpConnectionCreate(const char* host, u16 port, EHttpProtocol protocol);
/// A connection from a URL's scheme (http plain, https with TLS), host and port; the path is unused.
SHttpConnection* HttpConnectionCreateWithURL(const char* url);
/// Frees the connection (after all its requests were destroyed); null is ignored.
void HttpConnectionDestroy(SHttpConnection* connection);
/// Resolve and receive time-outs become `milliseconds`; connect 60000 ms, send 30000 ms.
bool HttpConnectionSetTimeout(SHttpConnection* connection, f64 milliseconds);
inline bool HttpConnectionSetTimeouts(SHttpConnection* connection, f64 milliseconds)
{
    return HttpConnectionSetTimeout(connection, milliseconds);
}

/// A new request whose body (status below 400) goes to the connection's text stream.
SHttpRequest* HttpRequestCreate(SHttpConnection* connection, EHttpMethod method, const char* path);
/// A new request whose body (status below 400) goes to `stream` (null: the connection's text stream).
SHttpRequest* HttpRequestCreate(SHttpConnection* connection, EHttpMethod method, const char* path,
                                SHTTPStreamInterface* stream);
inline SHttpRequest* HttpConnectionCreateRequest(SHttpConnection* connection, EHttpMethod method, const char* path,
                                                 SHTTPStreamInterface* stream)
{
    return HttpRequestCreate(connection, method, path, stream);
}
/// Frees a new or removable request; null is ignored. A request still running is cancelled first
/// (without its callback); never call it from the request's own callback.
void HttpRequestDestroy(SHttpRequest* request);
/// Adds or replaces one header; only while new. False for a line with CR or LF or over 8174 characters.
bool HttpRequestSetHeader(SHttpRequest* request, const char* header_name, const char* header_value);
/// Copies the body to send; only while new.
bool HttpRequestSetData(SHttpRequest* request, const void* data, u64 size);
/// Stores the completion callback (run once on the library thread); only while new.
bool HttpRequestSetStatusCallback(SHttpRequest* request, HttpRequestStatusCallback callback, void* callback_arg);
/// Certificate checks cannot be relaxed: the flags are logged and ignored.
void HttpRequestSetSecurityFlags(SHttpRequest* request, u64 flags);
/// Starts the request; only while new.
bool HttpRequestBeginRequest(SHttpRequest* request);
bool HttpRequestIsRequestDone(const SHttpRequest* request);
/// True once the callback has returned: only then may the request be destroyed.
bool HttpRequestIsRequestRemovable(const SHttpRequest* request);
/// False while running; else the result (from the HTTP status when there is one) and the status.
bool HttpRequestGetResultCode(const SHttpRequest* request, EHttpRequestError* http_result, u64* response_code);
/// True when done with a complete response.
bool HttpRequestGetSuccess(const SHttpRequest* request);
inline bool HttpRequestHasSucceeded(const SHttpRequest* request)
{
    return HttpRequestGetSuccess(request);
}
/// False while running; else the body (the error page for a status of 400 and more; null and 0 when
/// the stream holds nothing).
bool HttpRequestGetData(const SHttpRequest* request, const char** out_data, u64* out_data_len);
inline bool HttpRequestGetResponseData(const SHttpRequest* request, const char** out_data, u64* out_data_len)
{
    return HttpRequestGetData(request, out_data, out_data_len);
}
/// False while running; else the response's Content-Length (0 when absent).
bool HttpRequestGetContentLength(const SHttpRequest* request, u64* out);
u64 HttpRequestGetBytesReceived(const SHttpRequest* request);
/// The raw response headers as ASCII text (other bytes become blanks); false while running, for a
/// status of 400 and more, without headers, or when the text and its NUL do not fit.
bool HttpRequestGetRawHeaders(const SHttpRequest* request, char* dest, u64 dest_buffer_size, u64* out_len);
