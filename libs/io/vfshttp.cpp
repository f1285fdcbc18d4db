// HTTP providers of the VFS: an archive set whose ".tab" tables come from a data server that serves
// file contents by name hash, and a file system read by path with range requests and an optional
// size cache. One blocking client (one connection) per mount, guarded by the mount's mutex.
#include <cstdio>
#include <cstring>
#include <new>

#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/file/path.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/archiveset.h"
#include "libs/io/vfshttp.h"
#include "libs/io/vfsproviders.h"
#include "libs/network/httpclient.h"

namespace
{
constexpr u32 HTTP_TEXT_SIZE = 256;
constexpr u32 HTTP_URI_SIZE = 1024;
constexpr u32 HTTP_ARCHIVE_DEFAULT_PORT = 8080;
constexpr u32 HTTP_FILESYSTEM_DEFAULT_PORT = 8001;

// ---- Shared helpers ----

void ReceiveBody(void* user_data, const void* data, u32 size)
{
    SVfsHttpReceive* receive = static_cast<SVfsHttpReceive*>(user_data);
    VfsHttpReceive(receive, data, size);
}

SHttpClient* CreateClient(const char* host, u32 port, char (&url)[HTTP_TEXT_SIZE + 8])
{
    snprintf(url, sizeof(url), "http://%s", host);
    return HttpClientCreate(url, u16(port));
}

// ---- Archive mount ----

struct SVfsHttpArchiveMount
{
    SVfsArchiveSet m_Set; // first: the shared archive-set operations take the mount as a set
    SHttpClient* m_Client;
    char m_Host[HTTP_TEXT_SIZE];
    u32 m_Port;
};

void FreeArchiveMount(SVfsHttpArchiveMount* mount)
{
    if (mount->m_Client)
        HttpClientDestroy(mount->m_Client);
    ArchiveSetClose(&mount->m_Set);
    if (mount->m_Set.m_Mutex)
        ThreadMutexDestroy(mount->m_Set.m_Mutex);
    mount->~SVfsHttpArchiveMount();
    AllocatorFree(AllocatorGetDefault(), mount);
}

/// Fetches table `number`; null when the server has none (or it is refused).
SVfsArchive* FetchTable(SVfsHttpArchiveMount* mount, u32 number)
{
    char uri[HTTP_URI_SIZE];
    snprintf(uri, sizeof(uri), "/%s/%s%d.tab", mount->m_Set.m_Folder, VD_ARCHIVE_STEM, i32(number));
    PathNormalizeSlashes(uri);
    u32 length = 0;
    if (HttpClientGetContentLength(mount->m_Client, uri, &length) != HTTP_CLIENT_OK || length == 0)
        return nullptr;
    if (length > VFS_HTTP_MAX_TABLE_SIZE)
    {
        VD_LOG_WARNING("VFS", "Archive table too large (%u bytes): %s", length, uri);
        return nullptr;
    }
    u8* data = static_cast<u8*>(AllocatorAlloc(AllocatorGetDefault(), length, 16));
    if (!data)
        return nullptr;
    SVfsHttpReceive receive = {data, length, 0, false};
    const i32 result = HttpClientGet(mount->m_Client, uri, ReceiveBody, &receive);
    SVfsArchive* archive = nullptr;
    if (result != HTTP_CLIENT_OK || receive.m_Overflow || receive.m_Received != length)
        VD_LOG_WARNING("VFS", "Failed to read content for uri: %s", uri);
    else
    {
        archive = new SVfsArchive();
        archive->m_Number = number;
        archive->m_Entries.SetAllocator(AllocatorGetDefault());
        archive->m_BlockTables.SetAllocator(AllocatorGetDefault());
        archive->m_Blocks.SetAllocator(AllocatorGetDefault());
        if (!ArchiveParseTable(archive, data, length, false, ARCHIVE_TABLE_RULES_HTTP, uri))
        {
            delete archive;
            archive = nullptr;
        }
    }
    AllocatorFree(AllocatorGetDefault(), data);
    if (!archive)
        return nullptr;
    // The data size: where the last entry ends.
    for (const SArchiveEntry& entry : archive->m_Entries)
        if (u64(entry.m_Offset) + entry.m_Size > archive->m_ArcSize)
            archive->m_ArcSize = u64(entry.m_Offset) + entry.m_Size;
    return archive;
}

u32 HttpArchiveMount(const char* name, void** out_data, const u64* arguments)
{
    void* memory = AllocatorAlloc(AllocatorGetDefault(), sizeof(SVfsHttpArchiveMount), alignof(SVfsHttpArchiveMount));
    if (!memory)
        return E_VFS_ERROR_OUT_OF_RESOURCES;
    SVfsHttpArchiveMount* mount = new (memory) SVfsHttpArchiveMount();
    mount->m_Set.m_Mutex = ThreadMutexCreate();
    mount->m_Set.m_MountNameHash = HashString(name ? name : "");
    SVfsHttpMountArguments parsed = {};
    parsed.m_Port = HTTP_ARCHIVE_DEFAULT_PORT;
    const u32 parse_result = VfsHttpReadMountArguments(arguments, 0, &parsed);
    if (parse_result != E_VFS_ERROR_OK)
    {
        FreeArchiveMount(mount);
        return parse_result;
    }
    memcpy(mount->m_Set.m_Folder, parsed.m_Folder, sizeof(mount->m_Set.m_Folder));
    memcpy(mount->m_Host, parsed.m_Host, sizeof(mount->m_Host));
    mount->m_Port = parsed.m_Port;
    char url[HTTP_TEXT_SIZE + 8];
    mount->m_Client = CreateClient(mount->m_Host, mount->m_Port, url);
    if (!mount->m_Client)
    {
        VD_LOG_WARNING("VFS", "Failed to mount: %s:%u/%s", url, mount->m_Port, mount->m_Set.m_Folder);
        FreeArchiveMount(mount);
        return E_VFS_ERROR_IO_ERROR;
    }
    mount->m_Set.m_Archives.SetAllocator(AllocatorGetDefault());
    u64 base = 0;
    for (u32 number = 0;; ++number)
    {
        SVfsArchive* archive = FetchTable(mount, number);
        if (!archive)
            break;
        archive->m_Base = base;
        base += archive->m_ArcSize + ARCHIVE_LOCATION_GAP;
        if (archive->m_Version > mount->m_Set.m_NewestVersion)
            mount->m_Set.m_NewestVersion = archive->m_Version;
        if (mount->m_Set.m_Archives.GetSize() == mount->m_Set.m_Archives.GetCapacity() &&
            !mount->m_Set.m_Archives.Grow(4))
        {
            delete archive;
            break;
        }
        mount->m_Set.m_Archives.PushBack(archive);
    }
    if (mount->m_Set.m_Archives.GetSize() == 0)
    {
        VD_LOG_WARNING("VFS", "No archives found in: %s%s", url, mount->m_Set.m_Folder);
        FreeArchiveMount(mount);
        return E_VFS_ERROR_FILE_NOT_FOUND;
    }
    *out_data = mount;
    return E_VFS_ERROR_OK;
}

u32 HttpArchiveUnmount(void* data)
{
    FreeArchiveMount(static_cast<SVfsHttpArchiveMount*>(data));
    return E_VFS_ERROR_OK;
}

u32 HttpArchiveReadFile(void* data, const char* path, u64 offset, void* buffer, u64 size, u64* out_bytes_read)
{
    SVfsHttpArchiveMount* mount = static_cast<SVfsHttpArchiveMount*>(data);
    SVfsArchiveSet* set = &mount->m_Set;
    CScopedMutexLock lock(set->m_Mutex);
    const SVfsArchive* archive = nullptr;
    u32 result = E_VFS_ERROR_OK;
    const SArchiveEntry* entry = ArchiveSetFind(set, path, &archive, &result);
    if (!entry)
        return result;
    char normalized[ARCHIVE_PATH_SIZE];
    snprintf(normalized, sizeof(normalized), "%s", path);
    PathNormalizeSlashes(normalized);
    const u64 limit = u32(size) < entry->m_Size ? u32(size) : entry->m_Size;
    VfsSendEvent(set->m_EventCallback, set->m_EventCallbackUserData, E_VE_READ_START, normalized, i64(offset), limit,
                 set->m_Folder, 0);
    const u64 start = TimerGetTicks();
    char uri[HTTP_URI_SIZE];
    snprintf(uri, sizeof(uri), "/%s/0x%x/%lld/%lld", set->m_Folder, entry->m_Hash, static_cast<long long>(offset),
             static_cast<long long>(size));
    SVfsHttpReceive receive = {static_cast<u8*>(buffer), limit, 0, false};
    const i32 client_result = HttpClientGet(mount->m_Client, uri, ReceiveBody, &receive);
    if (client_result != HTTP_CLIENT_OK || receive.m_Overflow)
    {
        VD_LOG_WARNING("VFS", "Unable to read from archive-file over http: %s. %d (%d)", path, client_result,
                       i32(receive.m_Overflow));
        result = E_VFS_ERROR_IO_ERROR;
    }
    else if (out_bytes_read)
        *out_bytes_read = receive.m_Received;
    VfsSendEvent(set->m_EventCallback, set->m_EventCallbackUserData, E_VE_READ_END, normalized,
                 i64(offset + receive.m_Received), receive.m_Received, set->m_Folder, TimerGetTicks() - start);
    return result;
}

u32 HttpArchiveReadFileAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64 offset, void* buffer,
                             u64 size, u64* out_bytes_read)
{
    return HttpArchiveReadFile(data, request->m_Path, offset, buffer, size, out_bytes_read);
}

u32 HttpArchiveGetFileSizeAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64* out_size)
{
    return ArchiveSetGetFileSize(data, request->m_Path, out_size);
}

u32 HttpArchiveGetFileInfoAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, SVfsFileInfo* out_info)
{
    return ArchiveSetGetFileInfo(data, request->m_Path, out_info);
}

u32 HttpGetNativePath(void*, char*, u64)
{
    return E_VFS_ERROR_NATIVE_PATH_NOT_AVAILABLE;
}

u32 HttpCancelAsync(void*, u32)
{
    return E_VFS_ERROR_OK;
}

// ---- File-system mount ----

struct SVfsHttpFsMount
{
    SThreadMutex* m_Mutex;
    SHttpClient* m_Client;
    char m_Host[HTTP_TEXT_SIZE];
    char m_Folder[HTTP_TEXT_SIZE];
    u32 m_Port;
    u32 m_MountNameHash;
    VfsEventCallback m_EventCallback;
    void* m_EventCallbackUserData;
    SVfsHttpSizeCache* m_SizeCache;
    char m_SizeCachePath[HTTP_TEXT_SIZE];
};

void FreeFsMount(SVfsHttpFsMount* mount)
{
    if (mount->m_Client)
        HttpClientDestroy(mount->m_Client);
    VfsHttpDestroySizeCache(mount->m_SizeCache);
    if (mount->m_Mutex)
        ThreadMutexDestroy(mount->m_Mutex);
    AllocatorFree(AllocatorGetDefault(), mount);
}

u32 HttpFsGetFileSizeUncached(SVfsHttpFsMount* mount, const char* path, u64* out_size)
{
    if (strlen(mount->m_Folder) + strlen(path) > 1023)
        return E_VFS_ERROR_PATH_TOO_LONG;
    char uri[HTTP_URI_SIZE];
    VfsHttpComposeUri(uri, mount->m_Folder, path);
    CScopedMutexLock lock(mount->m_Mutex);
    u32 length = 0;
    const i32 result = HttpClientGetContentLength(mount->m_Client, uri, &length);
    if (result == HTTP_CLIENT_NOT_FOUND)
        return E_VFS_ERROR_FILE_NOT_FOUND;
    if (result != HTTP_CLIENT_OK && result != HTTP_CLIENT_RANGE_NOT_SATISFIABLE)
    {
        VD_LOG_WARNING("VFS", "Unable to read file size over http: '%s'. http-status %d", uri, result);
        return E_VFS_ERROR_IO_ERROR;
    }
    *out_size = length;
    return E_VFS_ERROR_OK;
}

u32 HttpFsGetFileSize(void* data, const char* path, u64* out_size)
{
    SVfsHttpFsMount* mount = static_cast<SVfsHttpFsMount*>(data);
    if (mount->m_SizeCache)
        return VfsHttpLookUpSize(mount->m_SizeCache, path, out_size);
    return HttpFsGetFileSizeUncached(mount, path, out_size);
}

u32 HttpFsReadFile(void* data, const char* path, u64 offset, void* buffer, u64 size, u64* out_bytes_read)
{
    SVfsHttpFsMount* mount = static_cast<SVfsHttpFsMount*>(data);
    if (strlen(mount->m_Folder) + strlen(path) + 2 > 1023)
        return E_VFS_ERROR_PATH_TOO_LONG;
    char uri[HTTP_URI_SIZE];
    VfsHttpComposeUri(uri, mount->m_Folder, path);
    CScopedMutexLock lock(mount->m_Mutex);
    VfsSendEvent(mount->m_EventCallback, mount->m_EventCallbackUserData, E_VE_READ_START, path, i64(offset), size,
                 mount->m_Folder, 0);
    const u64 start = TimerGetTicks();
    if (size == 0)
    {
        if (out_bytes_read)
            *out_bytes_read = 0;
        return E_VFS_ERROR_OK;
    }
    char range[64];
    snprintf(range, sizeof(range), "bytes=%llu-%llu", static_cast<unsigned long long>(offset),
             static_cast<unsigned long long>(offset + size - 1));
    i32 client_result = HttpClientAddHeader(mount->m_Client, uri, "Range", range);
    if (client_result != HTTP_CLIENT_OK)
    {
        VD_LOG_WARNING("VFS", "Error writing range header: '%s'. http-status %d", uri, client_result);
        return E_VFS_ERROR_INVAL;
    }
    SVfsHttpReceive receive = {static_cast<u8*>(buffer), size, 0, false};
    client_result = HttpClientGet(mount->m_Client, uri, ReceiveBody, &receive);
    u32 result = E_VFS_ERROR_OK;
    if (receive.m_Overflow)
    {
        VD_LOG_WARNING("VFS", "Unexpected read error: '%s'. http-status %d", uri, client_result);
        result = E_VFS_ERROR_IO_ERROR;
    }
    else if (client_result == HTTP_CLIENT_OK || client_result == HTTP_CLIENT_RANGE_NOT_SATISFIABLE)
    {
        if (out_bytes_read)
            *out_bytes_read = receive.m_Received;
    }
    else if (client_result == HTTP_CLIENT_NOT_FOUND)
        result = E_VFS_ERROR_FILE_NOT_FOUND;
    else
    {
        VD_LOG_WARNING("VFS", "Unable to read from file over http: '%s'. http-status %d", uri, client_result);
        result = E_VFS_ERROR_IO_ERROR;
    }
    VfsSendEvent(mount->m_EventCallback, mount->m_EventCallbackUserData, E_VE_READ_END, path,
                 i64(offset + receive.m_Received), receive.m_Received, mount->m_Folder, TimerGetTicks() - start);
    return result;
}

u32 HttpFsMount(const char* name, void** out_data, const u64* arguments)
{
    SVfsHttpFsMount* mount =
        static_cast<SVfsHttpFsMount*>(AllocatorAlloc(AllocatorGetDefault(), sizeof(SVfsHttpFsMount), alignof(SVfsHttpFsMount)));
    if (!mount)
        return E_VFS_ERROR_OUT_OF_RESOURCES;
    memset(static_cast<void*>(mount), 0, sizeof(*mount));
    mount->m_Mutex = ThreadMutexCreate();
    mount->m_MountNameHash = HashString(name ? name : "");
    SVfsHttpMountArguments parsed = {};
    parsed.m_Port = HTTP_FILESYSTEM_DEFAULT_PORT;
    const u32 parse_result = VfsHttpReadMountArguments(arguments, VFS_HTTP_ACCEPT_SIZE_CACHE, &parsed);
    if (parse_result != E_VFS_ERROR_OK)
    {
        FreeFsMount(mount);
        return parse_result;
    }
    memcpy(mount->m_Folder, parsed.m_Folder, sizeof(mount->m_Folder));
    memcpy(mount->m_Host, parsed.m_Host, sizeof(mount->m_Host));
    memcpy(mount->m_SizeCachePath, parsed.m_SizeCachePath, sizeof(mount->m_SizeCachePath));
    mount->m_Port = parsed.m_Port;
    char url[HTTP_TEXT_SIZE + 8];
    mount->m_Client = CreateClient(mount->m_Host, mount->m_Port, url);
    if (!mount->m_Client)
    {
        VD_LOG_WARNING("VFS", "Failed to mount: %s:%d%s", url, i32(mount->m_Port), mount->m_Folder);
        FreeFsMount(mount);
        return E_VFS_ERROR_HOST_NOT_FOUND;
    }
    if (mount->m_SizeCachePath[0])
    {
        u64 cache_size = 0;
        if (HttpFsGetFileSizeUncached(mount, mount->m_SizeCachePath, &cache_size) == E_VFS_ERROR_OK)
            mount->m_SizeCache = VfsHttpLoadSizeCache(mount, mount->m_SizeCachePath, cache_size, HttpFsReadFile);
    }
    *out_data = mount;
    return E_VFS_ERROR_OK;
}

u32 HttpFsUnmount(void* data)
{
    FreeFsMount(static_cast<SVfsHttpFsMount*>(data));
    return E_VFS_ERROR_OK;
}

u32 HttpFsReadFileAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64 offset, void* buffer,
                        u64 size, u64* out_bytes_read)
{
    return HttpFsReadFile(data, request->m_Path, offset, buffer, size, out_bytes_read);
}

u32 HttpFsGetFileSizeAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64* out_size)
{
    return HttpFsGetFileSize(data, request->m_Path, out_size);
}

u32 HttpFsGetFileInfo(void* data, const char* path, SVfsFileInfo* out_info)
{
    u64 size = 0;
    const u32 result = HttpFsGetFileSize(data, path, &size);
    return VfsHttpFillFileInfo(static_cast<SVfsHttpFsMount*>(data)->m_MountNameHash, size, result, out_info);
}

u32 HttpFsGetFileInfoAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, SVfsFileInfo* out_info)
{
    return HttpFsGetFileInfo(data, request->m_Path, out_info);
}

u32 HttpFsSetEventCallback(void* data, VfsEventCallback callback, void* user_data)
{
    SVfsHttpFsMount* mount = static_cast<SVfsHttpFsMount*>(data);
    mount->m_EventCallback = callback;
    mount->m_EventCallbackUserData = user_data;
    return E_VFS_ERROR_OK;
}
} // namespace

// ---- Helpers shared with the asynchronous provider ----

namespace
{
/// Copies a mount text; false when it needs 256 characters or more.
bool CopyMountText(char (&out)[256], u64 value)
{
    const char* text = reinterpret_cast<const char*>(value);
    return snprintf(out, sizeof(out), "%s", text ? text : "") < i32(sizeof(out));
}
} // namespace

u32 VfsHttpReadMountArguments(const u64* arguments, u32 accepted, SVfsHttpMountArguments* out)
{
    for (const u64* argument = arguments; argument && argument[0] != E_VFS_MOUNT_KEY_END; argument += 2)
    {
        const u64 key = argument[0];
        const u64 value = argument[1];
        if (key == E_VFS_MOUNT_KEY_PATH)
        {
            if (!CopyMountText(out->m_Folder, value))
                return E_VFS_ERROR_PATH_TOO_LONG;
        }
        else if (key == E_VFS_MOUNT_KEY_HOST)
        {
            if (!CopyMountText(out->m_Host, value))
                return E_VFS_ERROR_PATH_TOO_LONG;
        }
        else if (key == E_VFS_MOUNT_KEY_PORT)
            out->m_Port = u32(value);
        else if (key == E_VFS_MOUNT_KEY_FILE_SIZE_CACHE && (accepted & VFS_HTTP_ACCEPT_SIZE_CACHE))
        {
            if (!CopyMountText(out->m_SizeCachePath, value))
                return E_VFS_ERROR_ARGUMENT_TOO_LONG;
        }
        else if ((key == E_VFS_MOUNT_KEY_TIMEOUT_WARNING || key == E_VFS_MOUNT_KEY_TIMEOUT_FATAL) &&
                 (accepted & VFS_HTTP_ACCEPT_TIMEOUTS))
        {
            if (i32(value) < 0)
                return E_VFS_ERROR_INVAL;
            (key == E_VFS_MOUNT_KEY_TIMEOUT_WARNING ? out->m_WarningTimeout : out->m_FatalTimeout) = f64(i32(value));
        }
        else
        {
            VD_LOG_WARNING("IO", "Unknown key %d\n", i32(key));
            return E_VFS_ERROR_INVAL;
        }
    }
    return E_VFS_ERROR_OK;
}

bool VfsHttpReceive(SVfsHttpReceive* receive, const void* data, u32 size)
{
    if (!data && size == HTTP_CLIENT_BODY_RESET)
    {
        receive->m_Received = 0;
        return true;
    }
    if (receive->m_Received + size > receive->m_Limit)
    {
        VD_LOG_ERROR("VFS", "Invalid HTTP response. Unexpected data overflow (%lld + %lld > %lld)",
                     static_cast<long long>(receive->m_Received), static_cast<long long>(size),
                     static_cast<long long>(receive->m_Limit));
        receive->m_Overflow = true;
        return false;
    }
    if (size)
        memcpy(receive->m_Buffer + receive->m_Received, data, size);
    receive->m_Received += size;
    return true;
}

u32 VfsHttpFillFileInfo(u32 mount_name_hash, u64 size, u32 result, SVfsFileInfo* out_info)
{
    out_info->m_MountNameHash = mount_name_hash;
    out_info->m_Size = u32(size);
    out_info->m_Location = -1;
    return result;
}

void VfsHttpComposeUri(char (&uri)[1024], const char* folder, const char* path)
{
    if (folder[0])
        snprintf(uri, sizeof(uri), "/%s/%s", folder, path);
    else
        snprintf(uri, sizeof(uri), "/%s", path);
    PathNormalizeSlashes(uri);
}

struct SVfsHttpSizeCache
{
    THashTable<u32, u32, u32> m_Table;
};

SVfsHttpSizeCache* VfsHttpLoadSizeCache(void* mount, const char* path, u64 size, VfsHttpReadFunction read)
{
    // The server's answer decides an allocation: it is capped first.
    if (size == 0 || size > VFS_HTTP_MAX_SIZE_CACHE)
    {
        if (size)
            VD_LOG_WARNING("VFS", "File size cache too large (%llu bytes): %s", static_cast<unsigned long long>(size),
                           path);
        return nullptr;
    }
    u8* data = static_cast<u8*>(AllocatorAlloc(AllocatorGetDefault(), size, 16));
    if (!data)
        return nullptr;
    u64 bytes_read = 0;
    SVfsHttpSizeCache* cache = nullptr;
    if (read(mount, path, 0, data, size, &bytes_read) == E_VFS_ERROR_OK && bytes_read == size)
    {
        const u64 count = size / 8;
        cache = new SVfsHttpSizeCache();
        cache->m_Table.Init(count / 2 > 16 ? count / 2 : 16, count);
        for (u64 i = 0; i < count; ++i)
        {
            u32 record[2];
            memcpy(record, data + i * 8, sizeof(record));
            cache->m_Table.Insert(record[0], record[1]);
        }
    }
    AllocatorFree(AllocatorGetDefault(), data);
    return cache;
}

void VfsHttpDestroySizeCache(SVfsHttpSizeCache* cache)
{
    delete cache;
}

u32 VfsHttpLookUpSize(const SVfsHttpSizeCache* cache, const char* path, u64* out_size)
{
    char normalized[HTTP_URI_SIZE];
    if (snprintf(normalized, sizeof(normalized), "%s", path) >= i32(sizeof(normalized)))
        return E_VFS_ERROR_PATH_TOO_LONG;
    PathNormalizeSlashes(normalized);
    const u32* size = cache->m_Table.Find(HashString(normalized));
    *out_size = size ? *size : 0;
    return size ? E_VFS_ERROR_OK : E_VFS_ERROR_FILE_NOT_FOUND;
}

extern const SFileSystemProvider g_VfsHttpArchiveProvider = {
    1,
    E_VFS_PROVIDER_HTTP_ARCHIVE,
    HttpArchiveMount,
    HttpArchiveUnmount,
    HttpArchiveReadFile,
    HttpArchiveReadFileAsync,
    HttpGetNativePath,
    ArchiveSetGetFileSize,
    HttpArchiveGetFileSizeAsync,
    ArchiveSetGetFileInfo,
    HttpArchiveGetFileInfoAsync,
    ArchiveSetEventCallback,
    HttpCancelAsync,
    nullptr,
};

extern const SFileSystemProvider g_VfsHttpFileSystemProvider = {
    1,
    E_VFS_PROVIDER_HTTP_FILESYSTEM,
    HttpFsMount,
    HttpFsUnmount,
    HttpFsReadFile,
    HttpFsReadFileAsync,
    HttpGetNativePath,
    HttpFsGetFileSize,
    HttpFsGetFileSizeAsync,
    HttpFsGetFileInfo,
    HttpFsGetFileInfoAsync,
    HttpFsSetEventCallback,
    HttpCancelAsync,
    nullptr,
};
