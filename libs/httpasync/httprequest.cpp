// Asynchronous requests over libcurl's multi interface: one library thread runs every transfer,
// enforces the receive time-out and calls the completion callbacks.
#include "libs/httpasync/httprequest.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"

namespace
{
const char* const CHANNEL = "HTTPASYNC";
constexpr u32 READ_BUFFER_SIZE = 65536;
constexpr u32 HEADER_LINE_MAX = 8174;
constexpr i32 WORKER_WAIT_MS = 20;
constexpr u64 WORKER_STACK_SIZE = 1024 * 1024;
} // namespace

// The library thread: one libcurl multi handle, the queue of requests to start or cancel, and the
// condition that destroying callers wait on.
struct SHttpAsyncWorker
{
    CURLM* m_Multi = nullptr;
    SThread* m_Thread = nullptr;
    CMutex m_Mutex;
    SThreadCond* m_Removed = nullptr;
    SHttpRequest* m_Pending = nullptr;
    SHttpRequest* m_Active = nullptr;
    bool m_HasCancels = false;
    bool m_Stop = false;
    u32 m_References = 0;
};

namespace
{
CMutex& GlobalMutex()
{
    static CMutex mutex;
    return mutex;
}
SHttpAsyncWorker* g_Worker = nullptr;
bool g_CurlReady = false;

SAllocator* Allocator()
{
    return AllocatorGetDefault();
}

// ---- Text limits ----

// UTF-16 units a UTF-8 text converts to (an invalid byte becomes one replacement unit).
u64 Utf16Length(const char* text)
{
    u64 units = 0;
    for (const u8* p = reinterpret_cast<const u8*>(text); *p;)
    {
        u32 extra = (*p >= 0xF0) ? 3 : (*p >= 0xE0) ? 2 : (*p >= 0xC0) ? 1 : 0;
        u32 i = 1;
        while (i <= extra && (p[i] & 0xC0) == 0x80)
            ++i;
        units += (extra == 3 && i == 4) ? 2 : 1;
        p += (i == extra + 1) ? i : 1;
    }
    return units;
}

bool TextFits(const char* text, u64 limit)
{
    u64 new_len = text ? Utf16Length(text) : 0;
    if (!text || new_len > limit)
        new_len = 0;
    VD_ASSERT_MSG(new_len != 0, "Error converting cstring to wstring.");
    return new_len != 0;
}

// A host name that cannot change what the URL built around it means.
bool IsSafeHost(const char* host)
{
    for (const u8* p = reinterpret_cast<const u8*>(host); *p; ++p)
        if (*p <= 0x20 || *p == 0x7F || std::strchr("/?#@\\", *p))
            return false;
    return host[0] != '\0';
}

bool HasControlCharacter(const char* text)
{
    for (const u8* p = reinterpret_cast<const u8*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return true;
    return false;
}

// ---- Library thread ----

void RemoveActive(SHttpAsyncWorker* worker, SHttpRequest* request)
{
    for (SHttpRequest** link = &worker->m_Active; *link; link = &(*link)->m_Next)
        if (*link == request)
        {
            *link = request->m_Next;
            request->m_Next = nullptr;
            return;
        }
}

void CloseTransfer(SHttpRequest* request)
{
    if (request->m_RequestHandle)
        curl_easy_cleanup(static_cast<CURL*>(request->m_RequestHandle));
    request->m_RequestHandle = nullptr;
    curl_slist_free_all(static_cast<curl_slist*>(request->m_HeaderList));
    request->m_HeaderList = nullptr;
    AllocatorFree(Allocator(), request->m_RequestData);
    request->m_RequestData = nullptr;
    request->m_RequestDataSize = 0;
}

// Ends a request once: results in place, status done, callback, then removable.
void Complete(SHttpAsyncWorker* worker, SHttpRequest* request, bool success, u32 error_code)
{
    if (request->m_Status.load(std::memory_order_acquire) != SHttpRequest::STATUS_IN_PROGRESS)
        return;
    CURL* easy = static_cast<CURL*>(request->m_RequestHandle);
    curl_multi_remove_handle(worker->m_Multi, easy);
    RemoveActive(worker, request);
    if (request->m_ResponseCode == 0 && request->m_PendingCode >= 200)
        request->m_ResponseCode = request->m_PendingCode;
    CloseTransfer(request);
    request->m_Succeeded = success;
    request->m_ErrorCode = error_code;
    request->m_Status.store(SHttpRequest::STATUS_DONE, std::memory_order_release);
    if (request->m_StatusCallback)
        request->m_StatusCallback(request->m_CallbackArg, request);
    CScopedMutexLock lock(worker->m_Mutex);
    request->m_Status.store(SHttpRequest::STATUS_REMOVABLE, std::memory_order_release);
    ThreadCondBroadcast(worker->m_Removed);
}

void CancelRequests(SHttpAsyncWorker* worker)
{
    // Called with the worker's mutex held.
    for (SHttpRequest** link = &worker->m_Pending; *link;)
    {
        SHttpRequest* request = *link;
        if (request->m_Cancel)
        {
            *link = request->m_Next;
            CloseTransfer(request);
            request->m_Status.store(SHttpRequest::STATUS_REMOVABLE, std::memory_order_release);
        }
        else
            link = &request->m_Next;
    }
    for (SHttpRequest** link = &worker->m_Active; *link;)
    {
        SHttpRequest* request = *link;
        if (request->m_Cancel || worker->m_Stop)
        {
            *link = request->m_Next;
            curl_multi_remove_handle(worker->m_Multi, static_cast<CURL*>(request->m_RequestHandle));
            CloseTransfer(request);
            request->m_Status.store(SHttpRequest::STATUS_REMOVABLE, std::memory_order_release);
        }
        else
            link = &request->m_Next;
    }
    worker->m_HasCancels = false;
    ThreadCondBroadcast(worker->m_Removed);
}

// A request that is connected but has seen no byte for its receive time-out is ended.
void CheckStalls(SHttpAsyncWorker* worker)
{
    u64 now = TimerGetTicks();
    SHttpRequest* request = worker->m_Active;
    while (request)
    {
        SHttpRequest* next = request->m_Next;
        if (!request->m_Connected)
        {
            curl_off_t connect_time = 0;
            curl_easy_getinfo(static_cast<CURL*>(request->m_RequestHandle), CURLINFO_CONNECT_TIME_T, &connect_time);
            if (connect_time > 0)
            {
                request->m_Connected = true;
                request->m_LastActivityTicks = now;
            }
        }
        else
        {
            u64 limit = u64(request->m_Connection->m_ReceiveTimeoutMs) * (TIMER_FREQUENCY / 1000);
            if (now - request->m_LastActivityTicks > limit)
                Complete(worker, request, false, CURLE_OPERATION_TIMEDOUT);
        }
        request = next;
    }
}

void WorkerMain(void* argument)
{
    SHttpAsyncWorker* worker = static_cast<SHttpAsyncWorker*>(argument);
    for (;;)
    {
        {
            CScopedMutexLock lock(worker->m_Mutex);
            if (worker->m_HasCancels || worker->m_Stop)
                CancelRequests(worker);
            if (worker->m_Stop)
                break;
            while (SHttpRequest* request = worker->m_Pending)
            {
                worker->m_Pending = request->m_Next;
                request->m_LastActivityTicks = TimerGetTicks();
                request->m_Next = worker->m_Active;
                worker->m_Active = request;
                curl_multi_add_handle(worker->m_Multi, static_cast<CURL*>(request->m_RequestHandle));
            }
        }
        int running = 0;
        curl_multi_perform(worker->m_Multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(worker->m_Multi, &left))
        {
            if (message->msg != CURLMSG_DONE)
                continue;
            SHttpRequest* request = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&request));
            CURLcode result = message->data.result;
            if (request)
                Complete(worker, request, result == CURLE_OK, u32(result));
        }
        CheckStalls(worker);
        curl_multi_poll(worker->m_Multi, nullptr, 0, WORKER_WAIT_MS, nullptr);
    }
}

bool GlobalInitLocked()
{
    if (!g_CurlReady)
        g_CurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return g_CurlReady;
}

SHttpAsyncWorker* WorkerAcquire()
{
    CScopedMutexLock lock(GlobalMutex());
    if (!GlobalInitLocked())
        return nullptr;
    if (!g_Worker)
    {
        void* memory = AllocatorAlloc(Allocator(), sizeof(SHttpAsyncWorker), alignof(SHttpAsyncWorker));
        if (!memory)
            return nullptr;
        SHttpAsyncWorker* worker = new (memory) SHttpAsyncWorker();
        worker->m_Multi = curl_multi_init();
        worker->m_Removed = worker->m_Multi ? ThreadCondCreate(worker->m_Mutex.GetHandle()) : nullptr;
        if (worker->m_Removed)
            worker->m_Thread = ThreadCreate("HttpAsync", &WorkerMain, worker, WORKER_STACK_SIZE);
        if (!worker->m_Thread || !ThreadIsCreated(worker->m_Thread))
        {
            ThreadDestroy(worker->m_Thread);
            ThreadCondDestroy(worker->m_Removed);
            if (worker->m_Multi)
                curl_multi_cleanup(worker->m_Multi);
            worker->~SHttpAsyncWorker();
            AllocatorFree(Allocator(), memory);
            return nullptr;
        }
        g_Worker = worker;
    }
    ++g_Worker->m_References;
    return g_Worker;
}

void WorkerRelease(SHttpAsyncWorker* worker)
{
    CScopedMutexLock lock(GlobalMutex());
    if (--worker->m_References > 0)
        return;
    {
        CScopedMutexLock worker_lock(worker->m_Mutex);
        worker->m_Stop = true;
    }
    curl_multi_wakeup(worker->m_Multi);
    ThreadDestroy(worker->m_Thread);
    ThreadCondDestroy(worker->m_Removed);
    curl_multi_cleanup(worker->m_Multi);
    worker->~SHttpAsyncWorker();
    AllocatorFree(Allocator(), worker);
    g_Worker = nullptr;
}

// ---- libcurl callbacks (library thread) ----

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    SHttpRequest* request = static_cast<SHttpRequest*>(user);
    size_t length = size * count;
    request->m_LastActivityTicks = TimerGetTicks();
    request->m_BytesReceived += length;
    if (request->m_ResponseCode >= 400)
        request->m_ErrorStream.Write(data, length);
    else if (request->m_ResponseStream)
        request->m_ResponseStream->Write(data, length);
    return length;
}

bool AppendRawHeaders(SHttpRequest* request, const char* line, u32 length)
{
    u64 need = u64(request->m_RawHeadersSize) + length + 1;
    if (need > 0xFFFFFFFFu)
        return false;
    if (need > request->m_RawHeadersCapacity)
    {
        u64 capacity = request->m_RawHeadersCapacity ? request->m_RawHeadersCapacity : 512;
        while (capacity < need)
            capacity *= 2;
        char* grown = static_cast<char*>(AllocatorAlloc(Allocator(), capacity, 1));
        if (!grown)
            return false;
        if (request->m_RawHeaders)
            std::memcpy(grown, request->m_RawHeaders, request->m_RawHeadersSize);
        AllocatorFree(Allocator(), request->m_RawHeaders);
        request->m_RawHeaders = grown;
        request->m_RawHeadersCapacity = u32(capacity);
    }
    std::memcpy(request->m_RawHeaders + request->m_RawHeadersSize, line, length);
    request->m_RawHeadersSize += length;
    request->m_RawHeaders[request->m_RawHeadersSize] = '\0';
    return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    SHttpRequest* request = static_cast<SHttpRequest*>(user);
    size_t length = size * count;
    request->m_LastActivityTicks = TimerGetTicks();
    if (length >= 5 && std::strncmp(data, "HTTP/", 5) == 0)
    {
        // A new header block (after an interim 1xx answer the final one replaces it).
        request->m_RawHeadersSize = 0;
        request->m_ContentLength = 0;
        u32 code = 0;
        const char* blank = static_cast<const char*>(std::memchr(data, ' ', length));
        for (const char* p = blank ? blank + 1 : data + length; p < data + length && *p >= '0' && *p <= '9'; ++p)
            code = code * 10 + u32(*p - '0');
        request->m_PendingCode = code < 1000 ? code : 0;
    }
    else if (length > 15 && strncasecmp(data, "Content-Length:", 15) == 0)
    {
        const char* p = data + 15;
        const char* end = data + length;
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        u64 value = 0;
        bool valid = p < end && *p >= '0' && *p <= '9';
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            if ((value = value * 10 + u64(*p - '0')) > 0xFFFFFFFFu)
                valid = false;
        request->m_ContentLength = valid ? value : 0;
    }
    AppendRawHeaders(request, data, u32(length));
    if ((length == 2 && data[0] == '\r') || (length == 1 && data[0] == '\n'))
    {
        if (request->m_PendingCode >= 200)
            request->m_ResponseCode = request->m_PendingCode;
    }
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    // Bytes of the request body leaving count as activity, as received bytes do (OnBody, OnHeader).
    SHttpRequest* request = static_cast<SHttpRequest*>(user);
    if (ulnow > 0 && u64(ulnow) != request->m_UploadedBytes)
    {
        request->m_UploadedBytes = u64(ulnow);
        request->m_LastActivityTicks = TimerGetTicks();
    }
    return 0;
}

const char* Verb(EHttpMethod method)
{
    switch (method)
    {
    case METHOD_PUT:
        return "PUT";
    case METHOD_POST:
        return "POST";
    case METHOD_HEAD:
        return "HEAD";
    case METHOD_DELETE:
        return "DELETE";
    case METHOD_GET:
    default:
        return "GET";
    }
}

bool HeaderNameIs(const char* line, const char* name)
{
    size_t length = std::strlen(name);
    return strncasecmp(line, name, length) == 0 && line[length] == ':';
}

SHttpConnection* MakeConnection(const char* host, u16 port, bool secure)
{
    if (!IsSafeHost(host))
    {
        VD_LOG_WARNING(CHANNEL, "Failed connecting to \"%s\"", host);
        return nullptr;
    }
    SHttpAsyncWorker* worker = WorkerAcquire();
    if (!worker)
    {
        VD_LOG_WARNING(CHANNEL, "Error initializing WinHttp");
        return nullptr;
    }
    void* memory = AllocatorAlloc(Allocator(), sizeof(SHttpConnection), alignof(SHttpConnection));
    if (!memory)
    {
        WorkerRelease(worker);
        return nullptr;
    }
    SHttpConnection* connection = new (memory) SHttpConnection();
    // A bare IPv6 address is written in brackets inside URLs.
    bool ipv6 = std::strchr(host, ':') != nullptr && host[0] != '[';
    size_t length = std::strlen(host);
    connection->m_Host = static_cast<char*>(AllocatorAlloc(Allocator(), length + 3, 1));
    if (!connection->m_Host)
    {
        connection->~SHttpConnection();
        AllocatorFree(Allocator(), memory);
        WorkerRelease(worker);
        return nullptr;
    }
    std::snprintf(connection->m_Host, length + 3, ipv6 ? "[%s]" : "%s", host);
    connection->m_Worker = worker;
    connection->m_Port = port;
    connection->m_OpenRequestFlags = secure ? HTTP_OPEN_REQUEST_SECURE : 0;
    connection->m_ResolveTimeoutMs = HTTP_RESOLVE_TIMEOUT_MS;
    connection->m_ConnectTimeoutMs = HTTP_CONNECT_TIMEOUT_MS;
    connection->m_SendTimeoutMs = HTTP_SEND_TIMEOUT_MS;
    connection->m_ReceiveTimeoutMs = HTTP_RECEIVE_TIMEOUT_MS;
    return connection;
}

bool IsNew(const SHttpRequest* request)
{
    bool is_new = request->m_Status.load(std::memory_order_acquire) == SHttpRequest::STATUS_NEW;
    VD_ASSERT(request->m_Status == SHttpRequest::STATUS_NEW);
    return is_new;
}
} // namespace

// ---- Streams ----

SHTTPStringStream::~SHTTPStringStream()
{
    AllocatorFree(Allocator(), m_Data);
}

void SHTTPStringStream::Clear()
{
    m_Size = 0;
    if (m_Data)
        m_Data[0] = '\0';
}

void SHTTPStringStream::Write(const void* data, u64 size)
{
    if (size == 0)
        return;
    if (m_Size + size + 1 > m_Capacity)
    {
        u64 capacity = m_Capacity ? m_Capacity : 256;
        while (capacity < m_Size + size + 1)
            capacity *= 2;
        char* grown = static_cast<char*>(AllocatorAlloc(Allocator(), capacity, 1));
        if (!grown)
            return;
        if (m_Data)
            std::memcpy(grown, m_Data, m_Size);
        AllocatorFree(Allocator(), m_Data);
        m_Data = grown;
        m_Capacity = capacity;
    }
    std::memcpy(m_Data + m_Size, data, size);
    m_Size += size;
    m_Data[m_Size] = '\0';
}

// ---- Results ----

const char* HttpRequestErrorToString(EHttpRequestError error)
{
    switch (error)
    {
#define VD_HTTP_REQUEST_ERROR_NAME(name, value)                                                              \
    case name:                                                                                               \
        return #name;
        HTTP_REQUEST_ERROR_LIST(VD_HTTP_REQUEST_ERROR_NAME)
#undef VD_HTTP_REQUEST_ERROR_NAME
    }
    return "HTTP_REQUEST_ERROR_UNKNOWN";
}

// ---- System and connections ----

bool HttpRequestSystemInit()
{
    CScopedMutexLock lock(GlobalMutex());
    if (!GlobalInitLocked())
        return false;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    for (const char* const* protocol = info ? info->protocols : nullptr; protocol && *protocol; ++protocol)
        if (std::strcmp(*protocol, "http") == 0)
            return true;
    return false;
}

SHttpConnection* HttpConnectionCreate(const char* host, u16 port, EHttpProtocol protocol)
{
    if (!TextFits(host, HTTP_HOST_TEXT_MAX))
        return nullptr;
    if (protocol == PROTOCOL_AUTO)
    {
        VD_LOG_ERROR(CHANNEL, "Code is using deprecated enumerator PROTOCOL_AUTO, use HttpConnectionCreateWithURL instead.");
        return HttpConnectionCreateWithURL(host);
    }
    return MakeConnection(host, port, protocol == PROTOCOL_HTTPS);
}

SHttpConnection* HttpConnectionCreateWithURL(const char* url)
{
    if (!TextFits(url, HTTP_HOST_TEXT_MAX))
        return nullptr;
    CURLU* parsed = curl_url();
    if (!parsed)
        return nullptr;
    SHttpConnection* connection = nullptr;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0))
    {
        long number = std::strtol(port, nullptr, 10);
        if (number > 0 && number <= 65535)
            connection = MakeConnection(host, u16(number), strcasecmp(scheme, "http") != 0);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return connection;
}

void HttpConnectionDestroy(SHttpConnection* connection)
{
    if (!connection)
        return;
    SHttpAsyncWorker* worker = connection->m_Worker;
    AllocatorFree(Allocator(), connection->m_Host);
    connection->~SHttpConnection();
    AllocatorFree(Allocator(), connection);
    WorkerRelease(worker);
}

bool HttpConnectionSetTimeout(SHttpConnection* connection, f64 milliseconds)
{
    VD_ASSERT(connection);
    if (!connection || !(milliseconds >= 0.0) || milliseconds > 4294967295.0)
        return false;
    connection->m_ResolveTimeoutMs = u32(milliseconds);
    connection->m_ReceiveTimeoutMs = u32(milliseconds);
    connection->m_ConnectTimeoutMs = HTTP_CONNECT_TIMEOUT_MS;
    connection->m_SendTimeoutMs = HTTP_SEND_TIMEOUT_MS;
    return true;
}

// ---- Requests ----

SHttpRequest* HttpRequestCreate(SHttpConnection* connection, EHttpMethod method, const char* path)
{
    return HttpRequestCreate(connection, method, path, nullptr);
}

SHttpRequest* HttpRequestCreate(SHttpConnection* connection, EHttpMethod method, const char* path,
                                SHTTPStreamInterface* stream)
{
    VD_ASSERT(connection);
    if (!connection || !path)
        return nullptr;
    if (!TextFits(path, HTTP_PATH_TEXT_MAX) || HasControlCharacter(path) || std::strchr(path, ' '))
        return nullptr;
    void* memory = AllocatorAlloc(Allocator(), sizeof(SHttpRequest), alignof(SHttpRequest));
    if (!memory)
        return nullptr;
    SHttpRequest* request = new (memory) SHttpRequest();
    request->m_Status.store(SHttpRequest::STATUS_NEW);
    request->m_RequestHandle = nullptr;
    request->m_StatusCallback = nullptr;
    request->m_CallbackArg = nullptr;
    request->m_ResponseCode = 0;
    request->m_ErrorCode = 0;
    request->m_RequestData = nullptr;
    request->m_RequestDataSize = 0;
    request->m_BytesReceived = 0;
    request->m_ContentLength = 0;
    request->m_Succeeded = false;
    request->m_RawHeaders = nullptr;
    request->m_RawHeadersSize = 0;
    request->m_RawHeadersCapacity = 0;
    request->m_Connection = connection;
    request->m_HeaderList = nullptr;
    request->m_Method = method;
    request->m_PendingCode = 0;
    request->m_LastActivityTicks = 0;
    request->m_UploadedBytes = 0;
    request->m_Connected = false;
    request->m_Cancel = false;
    request->m_Next = nullptr;

    CURL* easy = curl_easy_init();
    VD_ASSERT(easy);
    if (!easy)
    {
        HttpRequestDestroy(request);
        return nullptr;
    }
    request->m_RequestHandle = easy;
    const char* scheme = (connection->m_OpenRequestFlags & HTTP_OPEN_REQUEST_SECURE) ? "https" : "http";
    u64 url_size = std::strlen(connection->m_Host) + std::strlen(path) + 32;
    char* url = static_cast<char*>(AllocatorAlloc(Allocator(), url_size, 1));
    if (!url)
    {
        HttpRequestDestroy(request);
        return nullptr;
    }
    std::snprintf(url, url_size, "%s://%s:%u%s%s", scheme, connection->m_Host, unsigned(connection->m_Port),
                  path[0] == '/' ? "" : "/", path);
    curl_easy_setopt(easy, CURLOPT_URL, url); // libcurl keeps its own copy
    AllocatorFree(Allocator(), url);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(READ_BUFFER_SIZE));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);

    if (stream)
        request->m_ResponseStream = stream;
    else
    {
        // The connection's stream serves one such request at a time and receives this body alone.
        request->m_ResponseStream = &connection->m_DefaultStream;
        connection->m_DefaultStream.Clear();
    }
    return request;
}

void HttpRequestDestroy(SHttpRequest* request)
{
    if (!request)
        return;
    u32 status = request->m_Status.load(std::memory_order_acquire);
    if (status == SHttpRequest::STATUS_IN_PROGRESS || status == SHttpRequest::STATUS_DONE)
    {
        // Still owned by the library thread: cancel it (or let its callback finish) and wait.
        SHttpAsyncWorker* worker = request->m_Connection->m_Worker;
        CScopedMutexLock lock(worker->m_Mutex);
        request->m_Cancel = true;
        worker->m_HasCancels = true;
        curl_multi_wakeup(worker->m_Multi);
        while (request->m_Status.load(std::memory_order_acquire) != SHttpRequest::STATUS_REMOVABLE)
            ThreadCondWait(worker->m_Removed);
    }
    CloseTransfer(request);
    AllocatorFree(Allocator(), request->m_RawHeaders);
    request->~SHttpRequest();
    AllocatorFree(Allocator(), request);
}

bool HttpRequestSetHeader(SHttpRequest* request, const char* header_name, const char* header_value)
{
    VD_ASSERT(request && header_name && header_value);
    if (!request || !header_name || !header_value || !IsNew(request))
        return false;
    char line[HEADER_LINE_MAX + 1];
    i32 length = std::snprintf(line, sizeof(line), "%s: %s", header_name, header_value);
    if (length < 0 || u32(length) > HEADER_LINE_MAX || HasControlCharacter(line) || header_name[0] == '\0' ||
        std::strchr(header_name, ':'))
    {
        VD_ASSERT_MSG(false, "Error trying to add header to HTTP request");
        return false;
    }
    // Replace a header of the same name: rebuild the list without it.
    curl_slist* rebuilt = nullptr;
    for (curl_slist* item = static_cast<curl_slist*>(request->m_HeaderList); item; item = item->next)
    {
        size_t name_length = std::strlen(header_name);
        bool same = strncasecmp(item->data, header_name, name_length) == 0 && item->data[name_length] == ':';
        if (!same)
            rebuilt = curl_slist_append(rebuilt, item->data);
    }
    curl_slist* appended = curl_slist_append(rebuilt, line);
    if (!appended)
    {
        curl_slist_free_all(rebuilt);
        return false;
    }
    curl_slist_free_all(static_cast<curl_slist*>(request->m_HeaderList));
    request->m_HeaderList = appended;
    return true;
}

bool HttpRequestSetData(SHttpRequest* request, const void* data, u64 size)
{
    VD_ASSERT(request && data);
    if (!request || (!data && size > 0) || !IsNew(request))
        return false;
    char* copy = nullptr;
    if (size > 0)
    {
        copy = static_cast<char*>(AllocatorAlloc(Allocator(), size, 1));
        if (!copy)
            return false;
        std::memcpy(copy, data, size);
    }
    AllocatorFree(Allocator(), request->m_RequestData);
    request->m_RequestData = copy;
    request->m_RequestDataSize = size;
    return true;
}

bool HttpRequestSetStatusCallback(SHttpRequest* request, HttpRequestStatusCallback callback, void* callback_arg)
{
    VD_ASSERT(request);
    if (!request || !IsNew(request))
        return false;
    request->m_StatusCallback = callback;
    request->m_CallbackArg = callback_arg;
    return true;
}

void HttpRequestSetSecurityFlags(SHttpRequest* request, [[maybe_unused]] u64 flags)
{
    if (!request)
        return;
    VD_LOG_WARNING(CHANNEL, "Certificate checks stay on: security flags 0x%llx ignored", (unsigned long long)flags);
}

bool HttpRequestBeginRequest(SHttpRequest* request)
{
    VD_ASSERT(request);
    if (!request || !IsNew(request))
        return false;
    CURL* easy = static_cast<CURL*>(request->m_RequestHandle);
    SHttpConnection* connection = request->m_Connection;

    bool has_body = request->m_RequestDataSize > 0;
    bool has_content_type = false;
    for (curl_slist* item = static_cast<curl_slist*>(request->m_HeaderList); item; item = item->next)
        has_content_type |= HeaderNameIs(item->data, "Content-Type");
    curl_slist* headers = static_cast<curl_slist*>(request->m_HeaderList);
    // Send the body at once, and no content type the caller did not give.
    headers = curl_slist_append(headers, "Expect:");
    if (!has_content_type && headers)
        headers = curl_slist_append(headers, "Content-Type:");
    if (headers)
        request->m_HeaderList = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->m_HeaderList);

    if (request->m_Method == METHOD_HEAD)
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (has_body || request->m_Method == METHOD_POST || request->m_Method == METHOD_PUT)
    {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request->m_RequestDataSize));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, has_body ? request->m_RequestData : "");
        if (request->m_Method != METHOD_POST)
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, Verb(request->m_Method));
    }
    else if (request->m_Method == METHOD_DELETE)
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
    // Resolving and connecting share libcurl's one connect time-out.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     long(connection->m_ResolveTimeoutMs) + long(connection->m_ConnectTimeoutMs));

    SHttpAsyncWorker* worker = connection->m_Worker;
    request->m_Status.store(SHttpRequest::STATUS_IN_PROGRESS, std::memory_order_release);
    {
        CScopedMutexLock lock(worker->m_Mutex);
        SHttpRequest** link = &worker->m_Pending;
        while (*link)
            link = &(*link)->m_Next;
        request->m_Next = nullptr;
        *link = request;
    }
    if (curl_multi_wakeup(worker->m_Multi) != CURLM_OK)
    {
        // The thread still picks the request up within its wait; nothing is lost.
        VD_LOG_VERBOSE(CHANNEL, "Library thread not woken; the request starts within %d ms", WORKER_WAIT_MS);
    }
    return true;
}

bool HttpRequestIsRequestDone(const SHttpRequest* request)
{
    VD_ASSERT(request);
    u32 status = request->m_Status.load(std::memory_order_acquire);
    return status == SHttpRequest::STATUS_DONE || status == SHttpRequest::STATUS_REMOVABLE;
}

bool HttpRequestIsRequestRemovable(const SHttpRequest* request)
{
    VD_ASSERT(request);
    return request->m_Status.load(std::memory_order_acquire) == SHttpRequest::STATUS_REMOVABLE;
}

bool HttpRequestGetResultCode(const SHttpRequest* request, EHttpRequestError* http_result, u64* response_code)
{
    VD_ASSERT(request);
    if (!HttpRequestIsRequestDone(request))
        return false;
    EHttpRequestError result;
    switch (request->m_ErrorCode)
    {
    case CURLE_OK:
        result = HTTP_REQUEST_ERROR_SUCCESS;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        result = HTTP_REQUEST_ERROR_SERVER_NAME_NOT_RESOLVED;
        break;
    case CURLE_COULDNT_CONNECT:
        result = HTTP_REQUEST_ERROR_COULD_NOT_CONNECT;
        break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        result = HTTP_REQUEST_ERROR_CONNECTION_TERMINATED;
        break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        result = HTTP_REQUEST_ERROR_INVALID_SERVER_RESPONSE;
        break;
    default:
        result = HTTP_REQUEST_ERROR_UNKNOWN;
        break;
    }
    u32 code = request->m_ResponseCode;
    if (code != 0)
    {
        if (code >= 200 && code <= 299)
            result = HTTP_REQUEST_ERROR_SUCCESS;
        else if (code == 401)
            result = HTTP_REQUEST_ERROR_UNAUTHORIZED;
        else if (code == 403)
            result = HTTP_REQUEST_ERROR_FORBIDDEN;
        else if (code == 404)
            result = HTTP_REQUEST_ERROR_NOT_FOUND;
        else if (code >= 400 && code <= 499)
            result = HTTP_REQUEST_ERROR_CLIENT_REQUEST_ERROR;
        else if (code == 501)
            result = HTTP_REQUEST_ERROR_NOT_IMPLEMENTED_BY_SERVER;
        else if (code == 503)
            result = HTTP_REQUEST_ERROR_SERVER_SERVICE_TEMPORARILY_UNAVAILABLE;
        else if (code >= 500 && code <= 599)
            result = HTTP_REQUEST_ERROR_INTERNAL_SERVER_ERROR;
        else
            result = HTTP_REQUEST_ERROR_UNKNOWN;
    }
    if (http_result)
        *http_result = result;
    if (response_code)
        *response_code = code;
    return true;
}

bool HttpRequestGetSuccess(const SHttpRequest* request)
{
    VD_ASSERT(request);
    return HttpRequestIsRequestDone(request) && request->m_Succeeded;
}

bool HttpRequestGetData(const SHttpRequest* request, const char** out_data, u64* out_data_len)
{
    VD_ASSERT(request);
    if (!HttpRequestIsRequestDone(request))
        return false;
    SHTTPStreamInterface* stream = request->m_ResponseCode >= 400
                                       ? const_cast<SHTTPStringStream*>(&request->m_ErrorStream)
                                       : request->m_ResponseStream;
    u64 size = stream ? stream->GetSize() : 0;
    *out_data = size > 0 ? static_cast<const char*>(stream->GetData()) : nullptr;
    *out_data_len = size;
    return true;
}

bool HttpRequestGetContentLength(const SHttpRequest* request, u64* out)
{
    VD_ASSERT(request);
    if (!HttpRequestIsRequestDone(request))
        return false;
    *out = request->m_ContentLength;
    return true;
}

u64 HttpRequestGetBytesReceived(const SHttpRequest* request)
{
    VD_ASSERT(request);
    return request->m_BytesReceived;
}

bool HttpRequestGetRawHeaders(const SHttpRequest* request, char* dest, u64 dest_buffer_size, u64* out_len)
{
    VD_ASSERT(dest_buffer_size > 0);
    VD_ASSERT(dest != nullptr);
    if (!dest || dest_buffer_size == 0 || !HttpRequestIsRequestDone(request) || request->m_ResponseCode >= 400 ||
        !request->m_RawHeaders || request->m_RawHeadersSize == 0)
        return false;
    u64 length = request->m_RawHeadersSize;
    *out_len = length < dest_buffer_size ? length : dest_buffer_size;
    if (length + 1 > dest_buffer_size)
    {
        dest[0] = '\0';
        VD_LOG_ERROR("HttpRequestGetRawHeaders", "Buffer was too small to fit header data. (ERROR_INSUFFICIENT_BUFFER)");
        return false;
    }
    bool replaced = false;
    for (u64 i = 0; i < length; ++i)
    {
        u8 c = u8(request->m_RawHeaders[i]);
        replaced |= c >= 0x80;
        dest[i] = c >= 0x80 ? ' ' : char(c);
    }
    dest[length] = '\0';
    if (replaced)
        VD_LOG_WARNING("HttpRequestGetRawHeaders", "Header contains character which could not be converted to ASCII.");
    return true;
}
