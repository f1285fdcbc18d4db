// The asynchronous HTTP provider of the VFS: up to eight range requests in flight per mount on the
// asynchronous request library, each watched for a time-out and retried once with the longer one.
// Bodies are written straight into the caller's buffer and never past its end.
#include <cstdio>
#include <cstring>
#include <new>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/httpasync/httprequest.h"
#include "libs/io/vfshttp.h"
#include "libs/io/vfsproviders.h"

namespace
{
constexpr u32 STREAM_COUNT = 8;
constexpr u32 TEXT_SIZE = 256;
constexpr u32 URI_SIZE = 1024;
constexpr u32 DEFAULT_PORT = 8001;
constexpr f64 DEFAULT_WARNING_TIMEOUT_MS = 5000.0;
constexpr f64 DEFAULT_FATAL_TIMEOUT_MS = 10000.0;

enum EStreamState : u32
{
    STREAMSTATE_FREE = 0,
    STREAMSTATE_IN_PROGRESS = 1,
    STREAMSTATE_DONE = 2,
    STREAMSTATE_RETRY = 3,
    STREAMSTATE_ABORTED = 4,
};

struct SVfsHttpAsyncMount;

// The sink of one request: writes into the caller's buffer; a write lock keeps a cancel from racing
// a chunk being copied.
struct SVfsHttpRequestStream final : SHTTPStreamInterface
{
    bool IsReady() override { return true; }
    void Finish() override {}
    void Clear() override {}
    u64 GetSize() override { return m_NReadOut ? *m_NReadOut : 0; }
    const void* GetData() override { return m_Buffer; }
    void Write(const void* data, u64 size) override
    {
        ThreadSpinWordLock(&m_WriteLock);
        if (m_State != STREAMSTATE_ABORTED && m_NReadOut)
        {
            // A server that ignores the range may send more than was asked for: nothing lands
            // past the buffer, and the read fails.
            if (*m_NReadOut + size > m_BufferSize)
                m_Overflow = true;
            else
            {
                memcpy(m_Buffer + *m_NReadOut, data, size);
                *m_NReadOut += size;
                VD_ASSERT_TEXT(*m_NReadOut <= m_BufferSize, "*n_read_out <= (uint64)buffer_size");
            }
        }
        ThreadSpinWordUnlock(&m_WriteLock);
    }

    char m_Uri[URI_SIZE] = {};
    u8* m_Buffer = nullptr;
    u64 m_BufferSize = 0;
    u64* m_NReadOut = nullptr;
    u64 m_Offset = 0;
    SHttpRequest* m_HttpAsyncRequest = nullptr;
    u32 m_VfsRequestHandle = 0;
    SVfsHttpAsyncMount* m_Mount = nullptr;
    u64 m_StartTime = 0;
    f64 m_Timeout = 0;
    u32 m_State = STREAMSTATE_FREE;
    SThreadSemaphore* m_AsyncSemaphore = nullptr;
    i32 m_WriteLock = 0;
    bool m_Overflow = false;
};

struct SVfsHttpAsyncMount
{
    SThreadMutex* m_Mutex = nullptr;
    SHttpConnection* m_Connection = nullptr;
    char m_Host[TEXT_SIZE] = {};
    char m_Folder[TEXT_SIZE] = {};
    u32 m_Port = DEFAULT_PORT;
    u32 m_MountNameHash = 0;
    VfsEventCallback m_EventCallback = nullptr;
    void* m_EventCallbackUserData = nullptr;
    SVfsHttpSizeCache* m_SizeCache = nullptr;
    char m_SizeCachePath[TEXT_SIZE] = {};
    SVfsHttpRequestStream m_Streams[STREAM_COUNT];
    f64 m_CurrentTimeout = DEFAULT_WARNING_TIMEOUT_MS;
    f64 m_FatalTimeout = DEFAULT_FATAL_TIMEOUT_MS;
    f64 m_WarningTimeout = DEFAULT_WARNING_TIMEOUT_MS;
};

f64 ElapsedMs(u64 start) { return f64(TimerGetTicks() - start) / f64(TimerGetFrequency()) * 1000.0; }

void FreeStream(SVfsHttpRequestStream* stream)
{
    ThreadSpinWordLock(&stream->m_WriteLock);
    stream->m_VfsRequestHandle = 0;
    stream->m_Mount = nullptr;
    stream->m_AsyncSemaphore = nullptr;
    stream->m_StartTime = 0;
    stream->m_Timeout = 0;
    stream->m_State = STREAMSTATE_FREE;
    stream->m_NReadOut = nullptr;
    stream->m_Buffer = nullptr;
    stream->m_Uri[0] = 0;
    ThreadSpinWordUnlock(&stream->m_WriteLock);
}

void OnStreamStatus(void* callback_arg, const SHttpRequest* request)
{
    SVfsHttpRequestStream* stream = static_cast<SVfsHttpRequestStream*>(callback_arg);
    SVfsHttpAsyncMount* mount = stream->m_Mount;
    if (!mount)
        return;
    CScopedMutexLock lock(mount->m_Mutex);
    if (stream->m_State == STREAMSTATE_ABORTED)
    {
        FreeStream(stream);
        return;
    }
    [[maybe_unused]] const f64 elapsed_ms = ElapsedMs(stream->m_StartTime);
    if (HttpRequestHasSucceeded(request))
    {
        VfsSendEvent(mount->m_EventCallback, mount->m_EventCallbackUserData, E_VE_READ_END, stream->m_Uri,
                     i64(stream->m_NReadOut ? *stream->m_NReadOut : 0), stream->m_BufferSize, mount->m_Folder,
                     TimerGetTicks() - stream->m_StartTime);
        stream->m_State = STREAMSTATE_DONE;
    }
    else if (stream->m_Timeout < mount->m_FatalTimeout)
    {
        VD_LOG_ERROR("IO", "Timeout loading file: %s (time: %f ms)", stream->m_Uri, elapsed_ms);
        if (mount->m_FatalTimeout > mount->m_CurrentTimeout)
        {
            mount->m_CurrentTimeout = mount->m_FatalTimeout;
            HttpConnectionSetTimeouts(mount->m_Connection, mount->m_CurrentTimeout);
            VD_LOG_WARNING("IO", "Increasing HttpAsyncProvider timeout to: %f and trying again", mount->m_CurrentTimeout);
            VD_LOG_WARNING("IO", "Warning timeout was set to %f, Use --vfs-timeout-warning on the commandline to "
                                 "customize it", mount->m_WarningTimeout);
        }
        stream->m_State = STREAMSTATE_RETRY;
    }
    else
    {
        VD_LOG_ERROR("IO", "Fatal timeout: Failed to load file: %s (time: %f ms)", stream->m_Uri,
                     mount->m_CurrentTimeout);
        VD_LOG_ERROR("IO", "Fatal timeout was set to %f, Use --vfs-timeout-fatal on the commandline to customize it",
                     mount->m_FatalTimeout);
        stream->m_State = STREAMSTATE_ABORTED;
        VD_ASSERT_MSG(false, "Fatal timeout");
    }
    ThreadSemaphorePost(stream->m_AsyncSemaphore);
}

// Creates and begins the request of a stream (bytes read reset), with the current time-out.
void BeginStreamRequest(SVfsHttpAsyncMount* mount, SVfsHttpRequestStream* stream)
{
    *stream->m_NReadOut = 0;
    stream->m_Overflow = false;
    stream->m_HttpAsyncRequest = HttpConnectionCreateRequest(mount->m_Connection, METHOD_GET, stream->m_Uri, stream);
    stream->m_StartTime = TimerGetTicks();
    stream->m_Timeout = mount->m_CurrentTimeout;
    stream->m_State = STREAMSTATE_IN_PROGRESS;
    if (!stream->m_HttpAsyncRequest)
    {
        // Nothing will call back: the stream finishes as a failed request at the next call.
        stream->m_State = STREAMSTATE_DONE;
        ThreadSemaphorePost(stream->m_AsyncSemaphore);
        return;
    }
    char range[64];
    snprintf(range, sizeof(range), "bytes=%llu-%llu", static_cast<unsigned long long>(stream->m_Offset),
             static_cast<unsigned long long>(stream->m_Offset + stream->m_BufferSize - 1));
    HttpRequestSetHeader(stream->m_HttpAsyncRequest, "Range", range);
    HttpRequestSetStatusCallback(stream->m_HttpAsyncRequest, OnStreamStatus, stream);
    if (!HttpRequestBeginRequest(stream->m_HttpAsyncRequest))
    {
        stream->m_State = STREAMSTATE_DONE;
        ThreadSemaphorePost(stream->m_AsyncSemaphore);
    }
}

u32 RetryStream(SVfsHttpAsyncMount* mount, SVfsHttpRequestStream* stream)
{
    VD_ASSERT_TEXT(stream->m_State == STREAMSTATE_RETRY, "request_stream->m_State == STREAMSTATE_RETRY");
    VfsSendEvent(mount->m_EventCallback, mount->m_EventCallbackUserData, E_VE_READ_RETRY, stream->m_Uri,
                 i64(stream->m_Offset), stream->m_BufferSize, mount->m_Folder, 0);
    if (stream->m_HttpAsyncRequest && !HttpRequestIsRequestRemovable(stream->m_HttpAsyncRequest))
    {
        ThreadSemaphorePost(stream->m_AsyncSemaphore);
        return E_VFS_ERROR_ASYNC_IN_PROGRESS;
    }
    HttpRequestDestroy(stream->m_HttpAsyncRequest);
    stream->m_HttpAsyncRequest = nullptr;
    BeginStreamRequest(mount, stream);
    return E_VFS_ERROR_ASYNC_IN_PROGRESS;
}

u32 FinishStream(SVfsHttpAsyncMount* mount, SVfsHttpRequestStream* stream)
{
    VD_ASSERT_TEXT(stream->m_State != STREAMSTATE_IN_PROGRESS, "request_stream->m_State != STREAMSTATE_IN_PROGRESS");
    SHttpRequest* request = stream->m_HttpAsyncRequest;
    if (stream->m_State == STREAMSTATE_RETRY && request && !HttpRequestHasSucceeded(request))
        return RetryStream(mount, stream);
    u32 result = E_VFS_ERROR_IO_ERROR;
    EHttpRequestError error = HTTP_REQUEST_ERROR_UNKNOWN;
    u64 status = 0;
    if (request && HttpRequestGetResultCode(request, &error, &status))
    {
        if (status == 200 || status == 206 || status == 416)
            result = E_VFS_ERROR_OK;
        else if (status == 404)
            result = E_VFS_ERROR_FILE_NOT_FOUND;
        else
            VD_LOG_WARNING("VFS", "Unexpected read error for: '%s'. http status code: %d", stream->m_Uri, i32(status));
    }
    if (result == E_VFS_ERROR_OK && stream->m_Overflow)
    {
        VD_LOG_ERROR("VFS", "Invalid HTTP response. More data than asked for: '%s'", stream->m_Uri);
        result = E_VFS_ERROR_IO_ERROR;
    }
    FreeStream(stream);
    return result;
}

u32 HttpAsyncReadFileAsync(void* data, u32 id, SThreadSemaphore* semaphore, SVfsAsyncRequest* request, u64 offset,
                           void* buffer, u64 size, u64* out_bytes_read)
{
    SVfsHttpAsyncMount* mount = static_cast<SVfsHttpAsyncMount*>(data);
    const u32 request_handle = id;
    VD_ASSERT(request_handle != 0);
    CScopedMutexLock lock(mount->m_Mutex);
    SVfsHttpRequestStream* ongoing_request = nullptr;
    for (SVfsHttpRequestStream& stream : mount->m_Streams)
        if (stream.m_VfsRequestHandle == id && id != 0)
            ongoing_request = &stream;
    if (ongoing_request)
    {
        VD_ASSERT(ongoing_request->m_State != STREAMSTATE_FREE);
        if (ongoing_request->m_State == STREAMSTATE_IN_PROGRESS)
            return E_VFS_ERROR_ASYNC_IN_PROGRESS;
        return FinishStream(mount, ongoing_request);
    }

    SVfsHttpRequestStream* new_request_stream = nullptr;
    bool free_but_settling = false;
    for (SVfsHttpRequestStream& stream : mount->m_Streams)
    {
        if (stream.m_State != STREAMSTATE_FREE)
            continue;
        if (stream.m_HttpAsyncRequest && !HttpRequestIsRequestRemovable(stream.m_HttpAsyncRequest))
        {
            free_but_settling = true;
            continue;
        }
        HttpRequestDestroy(stream.m_HttpAsyncRequest);
        stream.m_HttpAsyncRequest = nullptr;
        new_request_stream = &stream;
        break;
    }
    if (!new_request_stream)
    {
        // A stream whose old request's callback is still returning posts nothing more: ask to be
        // called again instead of waiting for a post that never comes.
        if (free_but_settling)
        {
            ThreadYield();
            ThreadSemaphorePost(semaphore);
        }
        return E_VFS_ERROR_ASYNC_IN_PROGRESS;
    }
    VD_ASSERT(new_request_stream->m_VfsRequestHandle == 0);
    VD_ASSERT(new_request_stream->m_State == STREAMSTATE_FREE);
    if (strlen(mount->m_Folder) + strlen(request->m_Path) + 2 >= URI_SIZE)
        return E_VFS_ERROR_PATH_TOO_LONG;
    if (size == 0)
    {
        *out_bytes_read = 0;
        return E_VFS_ERROR_OK;
    }
    VfsHttpComposeUri(new_request_stream->m_Uri, mount->m_Folder, request->m_Path);
    new_request_stream->m_VfsRequestHandle = id;
    new_request_stream->m_Mount = mount;
    new_request_stream->m_AsyncSemaphore = semaphore;
    new_request_stream->m_Buffer = static_cast<u8*>(buffer);
    new_request_stream->m_BufferSize = size;
    new_request_stream->m_NReadOut = out_bytes_read;
    new_request_stream->m_Offset = offset;
    VfsSendEvent(mount->m_EventCallback, mount->m_EventCallbackUserData, E_VE_READ_START, new_request_stream->m_Uri,
                 i64(offset), size, mount->m_Folder, 0);
    BeginStreamRequest(mount, new_request_stream);
    return E_VFS_ERROR_ASYNC_IN_PROGRESS;
}

u32 HttpAsyncCancelAsync(void* data, u32 id)
{
    SVfsHttpAsyncMount* mount = static_cast<SVfsHttpAsyncMount*>(data);
    CScopedMutexLock lock(mount->m_Mutex);
    for (SVfsHttpRequestStream& stream : mount->m_Streams)
    {
        if (stream.m_VfsRequestHandle != id || id == 0)
            continue;
        if (stream.m_State == STREAMSTATE_IN_PROGRESS)
        {
            ThreadSpinWordLock(&stream.m_WriteLock);
            stream.m_State = STREAMSTATE_ABORTED;
            ThreadSpinWordUnlock(&stream.m_WriteLock);
        }
        else
            FreeStream(&stream);
    }
    return E_VFS_ERROR_OK;
}

// A request run to its end on the caller's thread. The mount's lock is not held while waiting: the
// request library's one thread may need it for other streams' completions.
struct SBlockingWait
{
    SThreadSemaphore* m_Done;
};

void OnBlockingStatus(void* callback_arg, const SHttpRequest*)
{
    ThreadSemaphorePost(static_cast<SBlockingWait*>(callback_arg)->m_Done);
}

SHttpRequest* RunBlocking(SVfsHttpAsyncMount* mount, const char* uri, SHTTPStreamInterface* sink, const char* range)
{
    SHttpRequest* request = HttpConnectionCreateRequest(mount->m_Connection, METHOD_GET, uri, sink);
    if (!request)
        return nullptr;
    if (range)
        HttpRequestSetHeader(request, "Range", range);
    SBlockingWait wait = {ThreadSemaphoreCreate(0)};
    HttpRequestSetStatusCallback(request, OnBlockingStatus, &wait);
    if (HttpRequestBeginRequest(request))
    {
        ThreadSemaphoreWait(wait.m_Done);
        while (!HttpRequestIsRequestRemovable(request))
            ThreadYield();
    }
    ThreadSemaphoreDestroy(wait.m_Done);
    return request;
}

u32 HttpAsyncReadFile(void* data, const char* path, u64 offset, void* buffer, u64 size, u64* out_bytes_read)
{
    SVfsHttpAsyncMount* mount = static_cast<SVfsHttpAsyncMount*>(data);
    if (strlen(mount->m_Folder) + strlen(path) + 2 >= URI_SIZE)
        return E_VFS_ERROR_PATH_TOO_LONG;
    SVfsHttpRequestStream stream;
    VfsHttpComposeUri(stream.m_Uri, mount->m_Folder, path);
    u64 bytes_read = 0;
    stream.m_Buffer = static_cast<u8*>(buffer);
    stream.m_BufferSize = size;
    stream.m_NReadOut = &bytes_read;
    stream.m_Offset = offset;
    {
        CScopedMutexLock lock(mount->m_Mutex);
        VfsSendEvent(mount->m_EventCallback, mount->m_EventCallbackUserData, E_VE_READ_START, stream.m_Uri, i64(offset),
                     size, mount->m_Folder, 0);
    }
    if (size == 0)
    {
        *out_bytes_read = 0;
        return E_VFS_ERROR_OK;
    }
    const u64 start = TimerGetTicks();
    char range[64];
    snprintf(range, sizeof(range), "bytes=%llu-%llu", static_cast<unsigned long long>(offset),
             static_cast<unsigned long long>(offset + size - 1));
    SHttpRequest* request = RunBlocking(mount, stream.m_Uri, &stream, range);
    u32 result = E_VFS_ERROR_IO_ERROR;
    EHttpRequestError error = HTTP_REQUEST_ERROR_UNKNOWN;
    u64 status = 0;
    if (request && HttpRequestGetResultCode(request, &error, &status))
    {
        if ((status == 200 || status == 206) && !stream.m_Overflow)
            result = E_VFS_ERROR_OK;
        else if (status == 416)
        {
            bytes_read = 0;
            result = E_VFS_ERROR_OK;
        }
        else if (status == 404)
            result = E_VFS_ERROR_FILE_NOT_FOUND;
        else
            VD_LOG_WARNING("VFS", "Unexpected read error for: '%s'. http-status %d", stream.m_Uri, i32(status));
    }
    HttpRequestDestroy(request);
    if (result == E_VFS_ERROR_OK)
        *out_bytes_read = bytes_read;
    CScopedMutexLock lock(mount->m_Mutex);
    VfsSendEvent(mount->m_EventCallback, mount->m_EventCallbackUserData, E_VE_READ_END, stream.m_Uri, i64(bytes_read),
                 size, mount->m_Folder, TimerGetTicks() - start);
    return result;
}

u32 HttpAsyncGetFileSizeUncached(SVfsHttpAsyncMount* mount, const char* path, u64* out_size)
{
    if (strlen(mount->m_Folder) + strlen(path) >= URI_SIZE)
        return E_VFS_ERROR_PATH_TOO_LONG;
    char uri[URI_SIZE];
    VfsHttpComposeUri(uri, mount->m_Folder, path);
    SHttpRequest* request = RunBlocking(mount, uri, nullptr, nullptr);
    EHttpRequestError error = HTTP_REQUEST_ERROR_UNKNOWN;
    u64 status = 0;
    u32 result = E_VFS_ERROR_IO_ERROR;
    if (request && HttpRequestGetResultCode(request, &error, &status) && error == HTTP_REQUEST_ERROR_SUCCESS)
    {
        u64 length = 0;
        if (!HttpRequestGetContentLength(request, &length) || length == 0)
            length = HttpRequestGetBytesReceived(request);
        *out_size = length;
        result = E_VFS_ERROR_OK;
    }
    else if (error == HTTP_REQUEST_ERROR_NOT_FOUND)
        result = E_VFS_ERROR_FILE_NOT_FOUND;
    else
        VD_LOG_WARNING("VFS", "Unable to read file size over http: '%s'. http-status %d", uri, i32(status));
    HttpRequestDestroy(request);
    return result;
}

u32 HttpAsyncGetFileSize(void* data, const char* path, u64* out_size)
{
    SVfsHttpAsyncMount* mount = static_cast<SVfsHttpAsyncMount*>(data);
    if (mount->m_SizeCache)
        return VfsHttpLookUpSize(mount->m_SizeCache, path, out_size);
    return HttpAsyncGetFileSizeUncached(mount, path, out_size);
}

u32 HttpAsyncGetFileSizeAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64* out_size)
{
    return HttpAsyncGetFileSize(data, request->m_Path, out_size);
}

u32 HttpAsyncGetFileInfo(void* data, const char* path, SVfsFileInfo* out_info)
{
    u64 size = 0;
    const u32 result = HttpAsyncGetFileSize(data, path, &size);
    return VfsHttpFillFileInfo(static_cast<SVfsHttpAsyncMount*>(data)->m_MountNameHash, size, result, out_info);
}

u32 HttpAsyncGetFileInfoAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, SVfsFileInfo* out_info)
{
    return HttpAsyncGetFileInfo(data, request->m_Path, out_info);
}

u32 HttpAsyncGetNativePath(void*, char*, u64)
{
    return E_VFS_ERROR_NATIVE_PATH_NOT_AVAILABLE;
}

u32 HttpAsyncSetEventCallback(void* data, VfsEventCallback callback, void* user_data)
{
    SVfsHttpAsyncMount* mount = static_cast<SVfsHttpAsyncMount*>(data);
    CScopedMutexLock lock(mount->m_Mutex);
    mount->m_EventCallback = callback;
    mount->m_EventCallbackUserData = user_data;
    return E_VFS_ERROR_OK;
}

void FreeMount(SVfsHttpAsyncMount* mount)
{
    // Destroying a running request cancels it without its callback.
    for (SVfsHttpRequestStream& stream : mount->m_Streams)
    {
        HttpRequestDestroy(stream.m_HttpAsyncRequest);
        stream.m_HttpAsyncRequest = nullptr;
    }
    HttpConnectionDestroy(mount->m_Connection);
    VfsHttpDestroySizeCache(mount->m_SizeCache);
    if (mount->m_Mutex)
        ThreadMutexDestroy(mount->m_Mutex);
    mount->~SVfsHttpAsyncMount();
    AllocatorFree(AllocatorGetDefault(), mount);
}

u32 HttpAsyncUnmount(void* data)
{
    FreeMount(static_cast<SVfsHttpAsyncMount*>(data));
    return E_VFS_ERROR_OK;
}

u32 HttpAsyncMount(const char* name, void** out_data, const u64* arguments)
{
    void* memory = AllocatorAlloc(AllocatorGetDefault(), sizeof(SVfsHttpAsyncMount), alignof(SVfsHttpAsyncMount));
    if (!memory)
        return E_VFS_ERROR_OUT_OF_RESOURCES;
    SVfsHttpAsyncMount* mount = new (memory) SVfsHttpAsyncMount();
    mount->m_Mutex = ThreadMutexCreate();
    mount->m_MountNameHash = HashString(name ? name : "");
    SVfsHttpMountArguments parsed = {};
    parsed.m_Port = DEFAULT_PORT;
    parsed.m_WarningTimeout = DEFAULT_WARNING_TIMEOUT_MS;
    parsed.m_FatalTimeout = DEFAULT_FATAL_TIMEOUT_MS;
    const u32 parse_result =
        VfsHttpReadMountArguments(arguments, VFS_HTTP_ACCEPT_SIZE_CACHE | VFS_HTTP_ACCEPT_TIMEOUTS, &parsed);
    if (parse_result != E_VFS_ERROR_OK)
    {
        FreeMount(mount);
        return parse_result;
    }
    memcpy(mount->m_Folder, parsed.m_Folder, sizeof(mount->m_Folder));
    memcpy(mount->m_Host, parsed.m_Host, sizeof(mount->m_Host));
    memcpy(mount->m_SizeCachePath, parsed.m_SizeCachePath, sizeof(mount->m_SizeCachePath));
    mount->m_Port = parsed.m_Port;
    mount->m_WarningTimeout = parsed.m_WarningTimeout;
    mount->m_FatalTimeout = parsed.m_FatalTimeout;
    HttpAsyncCheckPlatform();
    mount->m_Connection = HttpConnectionCreate(mount->m_Host, u16(mount->m_Port), PROTOCOL_HTTP);
    if (!mount->m_Connection)
    {
        VD_LOG_WARNING("VFS", "Failed to mount: %s:%d%s", mount->m_Host, i32(mount->m_Port), mount->m_Folder);
        FreeMount(mount);
        return E_VFS_ERROR_HOST_NOT_FOUND;
    }
    mount->m_CurrentTimeout = mount->m_WarningTimeout;
    HttpConnectionSetTimeouts(mount->m_Connection, mount->m_CurrentTimeout);
    if (mount->m_SizeCachePath[0])
    {
        u64 cache_size = 0;
        if (HttpAsyncGetFileSizeUncached(mount, mount->m_SizeCachePath, &cache_size) == E_VFS_ERROR_OK && cache_size)
            mount->m_SizeCache = VfsHttpLoadSizeCache(mount, mount->m_SizeCachePath, cache_size, HttpAsyncReadFile);
    }
    *out_data = mount;
    return E_VFS_ERROR_OK;
}
} // namespace

extern const SFileSystemProvider g_VfsHttpAsyncFileSystemProvider = {
    1,
    E_VFS_PROVIDER_HTTP_ASYNC_FILESYSTEM,
    HttpAsyncMount,
    HttpAsyncUnmount,
    HttpAsyncReadFile,
    HttpAsyncReadFileAsync,
    HttpAsyncGetNativePath,
    HttpAsyncGetFileSize,
    HttpAsyncGetFileSizeAsync,
    HttpAsyncGetFileInfo,
    HttpAsyncGetFileInfoAsync,
    HttpAsyncSetEventCallback,
    HttpAsyncCancelAsync,
    nullptr,
};
