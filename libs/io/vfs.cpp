// The virtual file system: the mount list, the synchronous walk over mounts, and the asynchronous
// request table with its worker thread "VFS Async".
#include "libs/io/vfs.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "libs/corelibs/container/array.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/vfsproviders.h"

namespace
{
struct SVfsMount
{
    const SFileSystemProvider* m_Provider;
    void* m_Data;
    i32 m_Priority;
    char m_Name[VFS_MOUNT_NAME_LENGTH];
};

struct SVfsAsyncData
{
    SVfsAsyncRequest m_Requests[VFS_ASYNC_REQUEST_COUNT_MAX];
    u16 m_RequestQueue[VFS_ASYNC_REQUEST_COUNT_MAX];
    u16 m_RequestQueueSize;
    u32 m_Flags;
    SVfsStats m_Stats;
};

constexpr u32 VFS_FLAG_SHUTTING_DOWN = 1;
constexpr u32 VFS_MAX_MOUNT_ARGUMENTS = 16;
constexpr u16 VFS_FREE_INDEX = 0xFFFF;

/// Called noted under the lock, made after it is released.
struct SVfsPendingCallback
{
    VfsAsyncCallback m_Callback;
    void* m_UserData;
    u32 m_Id;
    u32 m_Result;
};

const SFileSystemProvider* const s_Providers[E_VFS_PROVIDER_COUNT] = {
    &g_VfsDirectoryProvider,         &g_VfsHttpFileSystemProvider, &g_VfsArchiveProvider, &g_VfsHttpArchiveProvider,
    &g_VfsCompressedArchiveProvider, &g_VfsHttpAsyncFileSystemProvider,
};

u32 MakeId(const SVfsAsyncRequest* request)
{
    return (u32(request->m_AsyncRequestVersion) << 16) | request->m_Index;
}
} // namespace

struct SVfs
{
    TArray<SVfsMount> m_Mounts;
    SThreadMutex* m_VfsMutex;
    VfsEventCallback m_EventCallback;
    void* m_EventCallbackUserData;
    SThread* m_AsyncThread;
    SThreadSemaphore* m_AsyncSemaphore;
    u16 m_RequestVersion;
    u32 m_NumRequestsProcessedAtOnce;
    u8 m_InOrderCompletion;
    SVfsAsyncData m_AsyncData;
};

namespace
{
void FreeRequest(SVfsAsyncRequest* request)
{
    request->m_Path[0] = 0;
    request->m_Offset = 0;
    request->m_Target = nullptr;
    request->m_Size = 0;
    request->m_BytesRead = 0;
    request->m_Result = 0;
    request->m_Index = VFS_FREE_INDEX;
    request->m_AsyncRequestVersion = 0;
    request->m_Status = E_VFS_ASYNC_REQUEST_STATUS_FREE;
    request->m_Callback = nullptr;
    request->m_CallbackUserData = nullptr;
    while (ThreadSemaphoreTryWait(request->m_CompletedSemaphore))
    {
    }
}

u64 LockTimed(SVfs* vfs)
{
    const u64 start = TimerGetTicks();
    ThreadMutexLock(vfs->m_VfsMutex);
    return TimerGetTicks() - start;
}

/// Asks the provider operation of a request's type of each mount from `first` on while it answers
/// file not found; records the mount that answered otherwise.
u32 ServeRequest(SVfs* vfs, SVfsAsyncRequest* request)
{
    const u32 id = MakeId(request);
    const u64 mount_count = vfs->m_Mounts.GetSize();
    for (u64 m = request->m_MountIndex < 0 ? 0 : u64(request->m_MountIndex); m < mount_count; ++m)
    {
        const SVfsMount& mount = vfs->m_Mounts[m];
        const SFileSystemProvider* provider = mount.m_Provider;
        u32 result = E_VFS_ERROR_FILE_NOT_FOUND;
        const u64 start = TimerGetTicks();
        switch (request->m_Type)
        {
        case E_VFS_ASYNC_REQUEST_TYPE_READ:
            if (provider->ReadFileAsync)
                result = provider->ReadFileAsync(mount.m_Data, id, vfs->m_AsyncSemaphore, request, request->m_Offset,
                                                 request->m_Target, request->m_Size, &request->m_BytesRead);
            vfs->m_AsyncData.m_Stats.m_ReadTicks += TimerGetTicks() - start;
            break;
        case E_VFS_ASYNC_REQUEST_TYPE_SIZE:
            if (provider->GetFileSizeAsync)
                result = provider->GetFileSizeAsync(mount.m_Data, id, vfs->m_AsyncSemaphore, request,
                                                    static_cast<u64*>(request->m_Target));
            vfs->m_AsyncData.m_Stats.m_SizeTicks += TimerGetTicks() - start;
            break;
        case E_VFS_ASYNC_REQUEST_TYPE_INFO:
            if (provider->GetFileInfoAsync)
                result = provider->GetFileInfoAsync(mount.m_Data, id, vfs->m_AsyncSemaphore, request,
                                                    static_cast<SVfsFileInfo*>(request->m_Target));
            vfs->m_AsyncData.m_Stats.m_InfoTicks += TimerGetTicks() - start;
            break;
        default:
            VD_ASSERT_MSG(false, "Should never get here!");
            return E_VFS_ERROR_INVAL;
        }
        if (result != E_VFS_ERROR_FILE_NOT_FOUND)
        {
            request->m_MountIndex = i16(m);
            return result;
        }
    }
    return E_VFS_ERROR_FILE_NOT_FOUND;
}

/// Publishes finished and canceled requests and packs the queue; notes the callbacks to make.
u32 CompleteRequests(SVfs* vfs, SVfsPendingCallback* callbacks)
{
    SVfsAsyncData& data = vfs->m_AsyncData;
    u32 callback_count = 0;
    bool any_done = false;
    for (u32 i = 0; i < data.m_RequestQueueSize; ++i)
    {
        SVfsAsyncRequest* request = &data.m_Requests[data.m_RequestQueue[i]];
        if (request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_READING_COMPLETED)
        {
            request->m_Status = E_VFS_ASYNC_REQUEST_STATUS_COMPLETED;
            ThreadSemaphorePost(request->m_CompletedSemaphore);
            if (request->m_Callback)
                callbacks[callback_count++] = {request->m_Callback, request->m_CallbackUserData, MakeId(request),
                                               request->m_Result};
            any_done = true;
        }
        else if (request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_CANCELING)
        {
            bool canceled = request->m_MountIndex < 0;
            if (!canceled)
            {
                const SVfsMount& mount = vfs->m_Mounts[u64(request->m_MountIndex)];
                canceled = !mount.m_Provider->CancelAsync || mount.m_Provider->CancelAsync(mount.m_Data, MakeId(request)) == 0;
            }
            if (canceled)
            {
                request->m_Status = E_VFS_ASYNC_REQUEST_STATUS_CANCELED;
                ThreadSemaphorePost(request->m_CompletedSemaphore);
                any_done = true;
            }
        }
        else if (vfs->m_InOrderCompletion)
        {
            break;
        }
    }
    if (any_done)
    {
        u32 kept = 0;
        for (u32 i = 0; i < data.m_RequestQueueSize; ++i)
        {
            const u32 status = data.m_Requests[data.m_RequestQueue[i]].m_Status;
            if (status == E_VFS_ASYNC_REQUEST_STATUS_QUEUED || status == E_VFS_ASYNC_REQUEST_STATUS_READING ||
                status == E_VFS_ASYNC_REQUEST_STATUS_READING_COMPLETED || status == E_VFS_ASYNC_REQUEST_STATUS_CANCELING)
                data.m_RequestQueue[kept++] = data.m_RequestQueue[i];
        }
        data.m_RequestQueueSize = u16(kept);
    }
    return callback_count;
}

void VfsAsyncThreadMain(void* argument)
{
    SVfs* vfs = static_cast<SVfs*>(argument);
    SVfsAsyncData& data = vfs->m_AsyncData;
    u16 work[VFS_ASYNC_REQUEST_COUNT_MAX];
    SVfsPendingCallback callbacks[VFS_ASYNC_REQUEST_COUNT_MAX];
    for (;;)
    {
        const u64 idle_start = TimerGetTicks();
        ThreadSemaphoreWait(vfs->m_AsyncSemaphore);
        const u64 idle = TimerGetTicks() - idle_start;

        u64 lock_wait = LockTimed(vfs);
        data.m_Stats.m_IdleTicks += idle;
        if ((data.m_Flags & VFS_FLAG_SHUTTING_DOWN) && data.m_RequestQueueSize == 0)
        {
            data.m_Stats.m_LockWaitTicks += lock_wait;
            ThreadMutexUnlock(vfs->m_VfsMutex);
            return;
        }
        // Selection: the requests to serve are noted under the lock, so that a cancel that packs the
        // queue meanwhile cannot move them under the worker. A READING request is never freed by
        // anyone but this thread's completion pass.
        u32 work_count = 0;
        for (u32 i = 0; i < data.m_RequestQueueSize && work_count < vfs->m_NumRequestsProcessedAtOnce; ++i)
        {
            SVfsAsyncRequest* request = &data.m_Requests[data.m_RequestQueue[i]];
            VD_ASSERT(request->m_Status != E_VFS_ASYNC_REQUEST_STATUS_FREE);
            if (request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_QUEUED)
                request->m_Status = E_VFS_ASYNC_REQUEST_STATUS_READING;
            if (request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_READING)
                work[work_count++] = data.m_RequestQueue[i];
        }
        ThreadMutexUnlock(vfs->m_VfsMutex);

        for (u32 w = 0; w < work_count; ++w)
        {
            SVfsAsyncRequest* request = &data.m_Requests[work[w]];
            const u32 result = ServeRequest(vfs, request);
            lock_wait += LockTimed(vfs);
            if (request->m_Type == E_VFS_ASYNC_REQUEST_TYPE_READ && result != E_VFS_ERROR_ASYNC_IN_PROGRESS)
                data.m_Stats.m_BytesRead += request->m_BytesRead;
            if (request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_READING)
            {
                if (result != E_VFS_ERROR_ASYNC_IN_PROGRESS)
                {
                    request->m_Result = result;
                    request->m_Status = E_VFS_ASYNC_REQUEST_STATUS_READING_COMPLETED;
                }
            }
            else
            {
                VD_ASSERT_MSG(request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_CANCELING, "Unexpected request state");
            }
            ThreadMutexUnlock(vfs->m_VfsMutex);
        }

        lock_wait += LockTimed(vfs);
        const u32 callback_count = CompleteRequests(vfs, callbacks);
        data.m_Stats.m_LockWaitTicks += lock_wait;
        ThreadMutexUnlock(vfs->m_VfsMutex);
        for (u32 c = 0; c < callback_count; ++c)
            callbacks[c].m_Callback(vfs, callbacks[c].m_Result, callbacks[c].m_Id, callbacks[c].m_UserData);
    }
}

u32 QueueRequest(SVfs* vfs, const char* path, u16 type, u64 offset, void* target, u64 size, VfsAsyncCallback callback,
                 void* user_data, u32* out_id)
{
    const u64 length = strlen(path);
    if (length + 1 >= VFS_ASYNC_PATH_LENGTH)
        return E_VFS_ERROR_PATH_TOO_LONG;
    SVfsAsyncData& data = vfs->m_AsyncData;
    ThreadMutexLock(vfs->m_VfsMutex);
    if (data.m_RequestQueueSize >= VFS_ASYNC_REQUEST_COUNT_MAX)
    {
        ThreadMutexUnlock(vfs->m_VfsMutex);
        return E_VFS_ERROR_TOO_MANY_ASYNC_REQUESTS;
    }
    SVfsAsyncRequest* request = nullptr;
    for (u32 i = 0; i < VFS_ASYNC_REQUEST_COUNT_MAX && !request; ++i)
    {
        if (data.m_Requests[i].m_Status == E_VFS_ASYNC_REQUEST_STATUS_FREE)
        {
            request = &data.m_Requests[i];
            request->m_Index = u16(i);
        }
    }
    if (!request)
    {
        // Every slot holds a request, some finished but not yet collected: those count as outstanding.
        ThreadMutexUnlock(vfs->m_VfsMutex);
        return E_VFS_ERROR_TOO_MANY_ASYNC_REQUESTS;
    }
    data.m_RequestQueue[data.m_RequestQueueSize++] = request->m_Index;
    memcpy(request->m_Path, path, length + 1);
    request->m_BytesRead = 0;
    request->m_Result = 0;
    request->m_MountIndex = -1;
    if (++vfs->m_RequestVersion == 0)
        ++vfs->m_RequestVersion;
    request->m_AsyncRequestVersion = vfs->m_RequestVersion;
    request->m_Status = E_VFS_ASYNC_REQUEST_STATUS_QUEUED;
    request->m_Type = type;
    request->m_Offset = offset;
    request->m_Target = target;
    request->m_Size = size;
    request->m_Callback = callback;
    request->m_CallbackUserData = user_data;
    *out_id = MakeId(request);
    ThreadMutexUnlock(vfs->m_VfsMutex);
    ThreadSemaphorePost(vfs->m_AsyncSemaphore);
    return E_VFS_ERROR_OK;
}

/// The slot of an id whose version matches, under the caller's lock; null otherwise.
SVfsAsyncRequest* FindRequest(SVfs* vfs, u32 id)
{
    SVfsAsyncRequest* request = &vfs->m_AsyncData.m_Requests[id & 0xFFFF];
    return request->m_AsyncRequestVersion == (id >> 16) ? request : nullptr;
}

bool IndexIsValid(u32 id)
{
    const u32 request_index = id & 0xFFFF;
    VD_ASSERT(request_index < VFS_ASYNC_REQUEST_COUNT_MAX);
    return request_index < VFS_ASYNC_REQUEST_COUNT_MAX;
}

void SortMounts(SVfs* vfs)
{
    std::sort(vfs->m_Mounts.begin(), vfs->m_Mounts.end(),
              [](const SVfsMount& a, const SVfsMount& b) { return a.m_Priority < b.m_Priority; });
}

SVfsMount* FindMountByName(SVfs* vfs, const char* name)
{
    for (SVfsMount& mount : vfs->m_Mounts)
    {
        if (strncmp(mount.m_Name, name, VFS_MOUNT_NAME_LENGTH) == 0)
            return &mount;
    }
    return nullptr;
}
} // namespace

// ---- Names ----------------------------------------------------------------------------------------

const char* VfsGetErrorName(u32 result)
{
    switch (result)
    {
#define VD_VFS_ERROR_CASE(name, value)                                                                       \
    case value:                                                                                              \
        return #name;
        VD_VFS_ERRORS(VD_VFS_ERROR_CASE)
#undef VD_VFS_ERROR_CASE
    }
    return "Unknown error!";
}

// ---- Creation and mounts --------------------------------------------------------------------------

SVfs* VfsCreate(const SVfsCreateParams* params)
{
    SVfs* vfs = new SVfs();
    memset(&vfs->m_AsyncData, 0, sizeof(vfs->m_AsyncData));
    vfs->m_Mounts.SetAllocator(AllocatorGetDefault());
    vfs->m_InOrderCompletion = params->m_InOrderCompletion;
    vfs->m_NumRequestsProcessedAtOnce = params->m_NumRequestsProcessedAtOnce ? params->m_NumRequestsProcessedAtOnce : 1;
    for (u32 i = 0; i < VFS_ASYNC_REQUEST_COUNT_MAX; ++i)
    {
        SVfsAsyncRequest* request = &vfs->m_AsyncData.m_Requests[i];
        request->m_CompletedSemaphore = ThreadSemaphoreCreate(0);
        VD_ASSERT(vfs->m_AsyncData.m_Requests[i].m_CompletedSemaphore);
        FreeRequest(request);
    }
    vfs->m_AsyncSemaphore = ThreadSemaphoreCreate(0);
    VD_ASSERT(vfs->m_AsyncSemaphore);
    vfs->m_VfsMutex = ThreadMutexCreate();
    VD_ASSERT(vfs->m_VfsMutex);
    vfs->m_AsyncThread = ThreadCreate("VFS Async", VfsAsyncThreadMain, vfs, 0x10000);
    VD_ASSERT(vfs->m_AsyncThread);
    return vfs;
}

u32 VfsDestroy(SVfs* vfs)
{
    if (!vfs)
        return E_VFS_ERROR_OK;
    VD_ASSERT_TEXT(VfsGetStatus(vfs) == E_VFS_STATUS_IDLE, "VfsGetStatus(vfs_) == E_VFS_STATUS_IDLE");
    ThreadMutexLock(vfs->m_VfsMutex);
    vfs->m_AsyncData.m_Flags |= VFS_FLAG_SHUTTING_DOWN;
    ThreadMutexUnlock(vfs->m_VfsMutex);
    ThreadSemaphorePost(vfs->m_AsyncSemaphore);
    ThreadDestroy(vfs->m_AsyncThread);
    for (u32 i = 0; i < VFS_ASYNC_REQUEST_COUNT_MAX; ++i)
        ThreadSemaphoreDestroy(vfs->m_AsyncData.m_Requests[i].m_CompletedSemaphore);
    ThreadSemaphoreDestroy(vfs->m_AsyncSemaphore);
    ThreadMutexDestroy(vfs->m_VfsMutex);
    vfs->m_Mounts.SetCapacity(0);
    delete vfs;
    return E_VFS_ERROR_OK;
}

u32 VfsMount(SVfs* vfs, const char* name, i32 priority, u32 type, ...)
{
    // Values are read by their key's kind: texts as pointers, numbers as int. An unknown key ends the
    // list (its value's kind is unknown) and goes to the provider, which refuses it.
    u64 arguments[2 * VFS_MAX_MOUNT_ARGUMENTS + 2];
    u32 count = 0;
    va_list list;
    va_start(list, type);
    for (;;)
    {
        const int key = va_arg(list, int);
        if (key == E_VFS_MOUNT_KEY_END)
            break;
        if (count >= 2 * VFS_MAX_MOUNT_ARGUMENTS)
        {
            va_end(list);
            return E_VFS_ERROR_INVAL;
        }
        arguments[count++] = u64(u32(key));
        if (key == E_VFS_MOUNT_KEY_PATH || key == E_VFS_MOUNT_KEY_HOST || key == E_VFS_MOUNT_KEY_FILE_SIZE_CACHE)
        {
            arguments[count++] = u64(uintptr_t(va_arg(list, const char*)));
        }
        else if (key == E_VFS_MOUNT_KEY_PORT || key == E_VFS_MOUNT_KEY_MAX_ARCHIVE_INDEX ||
                 key == E_VFS_MOUNT_KEY_TIMEOUT_WARNING || key == E_VFS_MOUNT_KEY_TIMEOUT_FATAL)
        {
            arguments[count++] = u64(i64(va_arg(list, int)));
        }
        else
        {
            arguments[count++] = 0;
            break;
        }
    }
    va_end(list);
    arguments[count++] = E_VFS_MOUNT_KEY_END;
    arguments[count++] = 0;
    return VfsMountWithArguments(vfs, name, priority, type, arguments);
}

u32 VfsMountWithArguments(SVfs* vfs, const char* name, i32 priority, u32 type, const u64* arguments)
{
    const SFileSystemProvider* provider = type < E_VFS_PROVIDER_COUNT ? s_Providers[type] : nullptr;
    if (!provider)
    {
        VD_ASSERT_MSG(provider != 0, "Provided FileSystemProvider type not found");
        return E_VFS_ERROR_UNKNOWN_FILE_SYSTEM;
    }
    void* data = nullptr;
    const u32 result = provider->Mount(name, &data, arguments);
    if (result != E_VFS_ERROR_OK)
        return result;
    SVfsMount mount;
    memset(&mount, 0, sizeof(mount));
    mount.m_Provider = provider;
    mount.m_Data = data;
    mount.m_Priority = priority;
    strncpy(mount.m_Name, name, VFS_MOUNT_NAME_LENGTH - 1);
    mount.m_Name[VFS_MOUNT_NAME_LENGTH - 1] = 0;
    if (vfs->m_Mounts.GetSize() == vfs->m_Mounts.GetCapacity() && !vfs->m_Mounts.Grow(vfs->m_Mounts.GetCapacity() + 4))
    {
        provider->Unmount(data);
        return E_VFS_ERROR_OUT_OF_RESOURCES;
    }
    vfs->m_Mounts.PushBack(mount);
    SortMounts(vfs);
    if (vfs->m_EventCallback && provider->SetEventCallback)
        provider->SetEventCallback(data, vfs->m_EventCallback, vfs->m_EventCallbackUserData);
    return E_VFS_ERROR_OK;
}

u32 VfsUnmount(SVfs* vfs, const char* name)
{
    SVfsMount* mount = FindMountByName(vfs, name);
    if (!mount)
        return E_VFS_ERROR_MOUNT_NOT_FOUND;
    mount->m_Provider->Unmount(mount->m_Data);
    vfs->m_Mounts.Erase(mount);
    return E_VFS_ERROR_OK;
}

u32 VfsUnmountAll(SVfs* vfs)
{
    for (SVfsMount& mount : vfs->m_Mounts)
        mount.m_Provider->Unmount(mount.m_Data);
    vfs->m_Mounts.Resize(0);
    return E_VFS_ERROR_OK;
}

u32 VfsFindMount(SVfs* vfs, const char* name)
{
    return FindMountByName(vfs, name) ? E_VFS_ERROR_OK : E_VFS_ERROR_MOUNT_NOT_FOUND;
}

u32 VfsSetMountPriority(SVfs* vfs, const char* name, i32 priority)
{
    SVfsMount* mount = FindMountByName(vfs, name);
    if (!mount)
        return E_VFS_ERROR_MOUNT_NOT_FOUND;
    mount->m_Priority = priority;
    SortMounts(vfs);
    return E_VFS_ERROR_OK;
}

u32 VfsSetEventCallback(SVfs* vfs, VfsEventCallback callback, void* user_data)
{
    vfs->m_EventCallback = callback;
    vfs->m_EventCallbackUserData = user_data;
    u32 first = E_VFS_ERROR_OK;
    for (SVfsMount& mount : vfs->m_Mounts)
    {
        if (!mount.m_Provider->SetEventCallback)
            continue;
        const u32 result = mount.m_Provider->SetEventCallback(mount.m_Data, callback, user_data);
        if (first == E_VFS_ERROR_OK)
            first = result;
    }
    return first;
}

// ---- Synchronous operations -----------------------------------------------------------------------

u32 VfsReadFile(SVfs* vfs, const char* path, u64 offset, void* buffer, u64 size, u64* out_bytes_read)
{
    for (SVfsMount& mount : vfs->m_Mounts)
    {
        if (!mount.m_Provider->ReadFile)
            continue;
        const u32 result = mount.m_Provider->ReadFile(mount.m_Data, path, offset, buffer, size, out_bytes_read);
        if (result != E_VFS_ERROR_FILE_NOT_FOUND)
            return result;
    }
    return E_VFS_ERROR_FILE_NOT_FOUND;
}

u32 VfsGetFileSize(SVfs* vfs, const char* path, u64* out_size)
{
    for (SVfsMount& mount : vfs->m_Mounts)
    {
        if (!mount.m_Provider->GetFileSize)
            continue;
        const u32 result = mount.m_Provider->GetFileSize(mount.m_Data, path, out_size);
        if (result != E_VFS_ERROR_FILE_NOT_FOUND)
            return result;
    }
    return E_VFS_ERROR_FILE_NOT_FOUND;
}

u32 VfsGetNativePath(SVfs* vfs, char* path, u64 buffer_size)
{
    for (SVfsMount& mount : vfs->m_Mounts)
    {
        if (!mount.m_Provider->GetNativePath)
            continue;
        const u32 result = mount.m_Provider->GetNativePath(mount.m_Data, path, buffer_size);
        if (result != E_VFS_ERROR_FILE_NOT_FOUND)
            return result;
    }
    return E_VFS_ERROR_FILE_NOT_FOUND;
}

u32 VfsGetFileInfo(SVfs* vfs, const char* path, SVfsFileInfo* out_info)
{
    for (SVfsMount& mount : vfs->m_Mounts)
    {
        if (!mount.m_Provider->GetFileInfo)
            continue;
        const u32 result = mount.m_Provider->GetFileInfo(mount.m_Data, path, out_info);
        if (result != E_VFS_ERROR_FILE_NOT_FOUND)
            return result;
    }
    return E_VFS_ERROR_FILE_NOT_FOUND;
}

bool VfsFileExists(SVfs* vfs, const char* path)
{
    u64 size = 0;
    return VfsGetFileSize(vfs, path, &size) == E_VFS_ERROR_OK;
}

u32 VfsEnumerateDirectory(SVfs* vfs, const char* path, VfsEnumerateCallback callback, void* user_data)
{
    u32 first = E_VFS_ERROR_OK;
    for (SVfsMount& mount : vfs->m_Mounts)
    {
        if (!mount.m_Provider->EnumerateDirectory)
            continue;
        const u32 result = mount.m_Provider->EnumerateDirectory(mount.m_Data, path, callback, user_data);
        if (first == E_VFS_ERROR_OK)
            first = result;
    }
    return first;
}

// ---- Asynchronous operations ----------------------------------------------------------------------

u32 VfsReadFileAsync(SVfs* vfs, const char* path, u64 offset, void* buffer, u64 size, u32* out_id)
{
    return QueueRequest(vfs, path, E_VFS_ASYNC_REQUEST_TYPE_READ, offset, buffer, size, nullptr, nullptr, out_id);
}

u32 VfsReadFileAsyncWithCallback(SVfs* vfs, const char* path, u64 offset, void* buffer, u64 size, u32* out_id,
                                 VfsAsyncCallback callback, void* user_data)
{
    return QueueRequest(vfs, path, E_VFS_ASYNC_REQUEST_TYPE_READ, offset, buffer, size, callback, user_data, out_id);
}

u32 VfsGetFileSizeAsync(SVfs* vfs, const char* path, u64* out_size, u32* out_id)
{
    return QueueRequest(vfs, path, E_VFS_ASYNC_REQUEST_TYPE_SIZE, 0, out_size, 0, nullptr, nullptr, out_id);
}

u32 VfsGetFileInfoAsync(SVfs* vfs, const char* path, SVfsFileInfo* out_info, u32* out_id)
{
    return QueueRequest(vfs, path, E_VFS_ASYNC_REQUEST_TYPE_INFO, 0, out_info, 0, nullptr, nullptr, out_id);
}

u32 VfsPollAsyncRequest(SVfs* vfs, u32 id)
{
    if (!IndexIsValid(id))
        return E_VFS_ERROR_INVALID_ASYNC_ID;
    CScopedMutexLock lock(vfs->m_VfsMutex);
    SVfsAsyncRequest* request = FindRequest(vfs, id);
    if (!request || request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_FREE)
    {
        VD_LOG_ERROR("VFS", "Invalid async_request id");
        return E_VFS_ERROR_INVALID_ASYNC_ID;
    }
    if (request->m_Result != E_VFS_ERROR_OK)
        return request->m_Result;
    switch (request->m_Status)
    {
    case E_VFS_ASYNC_REQUEST_STATUS_COMPLETED:
    case E_VFS_ASYNC_REQUEST_STATUS_CANCELED:
        return E_VFS_ERROR_OK;
    case E_VFS_ASYNC_REQUEST_STATUS_CANCELING:
        return E_VFS_ERROR_CANCEL_PENDING;
    case E_VFS_ASYNC_REQUEST_STATUS_QUEUED:
    case E_VFS_ASYNC_REQUEST_STATUS_READING:
    case E_VFS_ASYNC_REQUEST_STATUS_READING_COMPLETED:
        return E_VFS_ERROR_ASYNC_REQUEST_PENDING;
    default:
        VD_ASSERT_MSG(false, "Internal error");
        return E_VFS_ERROR_INVALID_ASYNC_ID;
    }
}

u32 VfsWaitForAsyncRequest(SVfs* vfs, u32 id, u64* out_bytes_read)
{
    if (!IndexIsValid(id))
        return E_VFS_ERROR_INVALID_ASYNC_ID;
    ThreadMutexLock(vfs->m_VfsMutex);
    SVfsAsyncRequest* request = &vfs->m_AsyncData.m_Requests[id & 0xFFFF];
    if (request->m_AsyncRequestVersion != (id >> 16) || request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_FREE)
    {
        VD_LOG_ERROR("VFS", "Invalid async_request id. Found version %d, expected version %d", i32(id >> 16),
                     i32(request->m_AsyncRequestVersion));
        ThreadMutexUnlock(vfs->m_VfsMutex);
        return E_VFS_ERROR_INVALID_ASYNC_ID;
    }
    ThreadMutexUnlock(vfs->m_VfsMutex);
    ThreadSemaphoreWait(request->m_CompletedSemaphore);
    ThreadMutexLock(vfs->m_VfsMutex);
    VD_ASSERT(request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_COMPLETED ||
              request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_CANCELED);
    if (request->m_Type == E_VFS_ASYNC_REQUEST_TYPE_READ && out_bytes_read)
        *out_bytes_read = request->m_BytesRead;
    const u32 result = request->m_Result;
    FreeRequest(request);
    ThreadMutexUnlock(vfs->m_VfsMutex);
    return result;
}

u32 VfsCancelAsyncRequest(SVfs* vfs, u32 id)
{
    if ((id & 0xFFFF) >= VFS_ASYNC_REQUEST_COUNT_MAX)
        return E_VFS_ERROR_INVALID_ASYNC_ID;
    CScopedMutexLock lock(vfs->m_VfsMutex);
    SVfsAsyncRequest* request = FindRequest(vfs, id);
    if (!request || request->m_Status == E_VFS_ASYNC_REQUEST_STATUS_FREE)
        return E_VFS_ERROR_INVALID_ASYNC_ID;
    SVfsAsyncData& data = vfs->m_AsyncData;
    switch (request->m_Status)
    {
    case E_VFS_ASYNC_REQUEST_STATUS_CANCELING:
        return E_VFS_ERROR_CANCEL_PENDING;
    case E_VFS_ASYNC_REQUEST_STATUS_READING:
    case E_VFS_ASYNC_REQUEST_STATUS_READING_COMPLETED:
        request->m_Status = E_VFS_ASYNC_REQUEST_STATUS_CANCELING;
        return E_VFS_ERROR_CANCEL_PENDING;
    case E_VFS_ASYNC_REQUEST_STATUS_COMPLETED:
    case E_VFS_ASYNC_REQUEST_STATUS_CANCELED:
        // Already out of the queue: only the slot is given back.
        FreeRequest(request);
        return E_VFS_ERROR_OK;
    case E_VFS_ASYNC_REQUEST_STATUS_QUEUED:
    {
        u32 kept = 0;
        for (u32 i = 0; i < data.m_RequestQueueSize; ++i)
        {
            if (data.m_RequestQueue[i] != request->m_Index)
                data.m_RequestQueue[kept++] = data.m_RequestQueue[i];
        }
        data.m_RequestQueueSize = u16(kept);
        FreeRequest(request);
        return E_VFS_ERROR_OK;
    }
    default:
        return E_VFS_ERROR_INVALID_ASYNC_ID;
    }
}

u32 VfsGetAsyncQueueSize(SVfs* vfs)
{
    CScopedMutexLock lock(vfs->m_VfsMutex);
    return vfs->m_AsyncData.m_RequestQueueSize;
}

u32 VfsGetStatus(SVfs* vfs)
{
    return VfsGetAsyncQueueSize(vfs) != 0 ? E_VFS_STATUS_BUSY : E_VFS_STATUS_IDLE;
}

void VfsGetStats(SVfs* vfs, SVfsStats* out_stats)
{
    CScopedMutexLock lock(vfs->m_VfsMutex);
    *out_stats = vfs->m_AsyncData.m_Stats;
}

SThread* VfsGetAsyncThread(SVfs* vfs)
{
    return vfs ? vfs->m_AsyncThread : nullptr;
}

void VfsEnumerateAsyncRequests(SVfs* vfs, void* user, VfsEnumerateAsyncRequestsCallback callback)
{
    CScopedMutexLock lock(vfs->m_VfsMutex);
    for (u32 i = 0; i < VFS_ASYNC_REQUEST_COUNT_MAX; ++i)
    {
        const SVfsAsyncRequest& request = vfs->m_AsyncData.m_Requests[i];
        SVfsAsyncRequestInfo info = {request.m_Path, request.m_Result, 0};
        switch (request.m_Status)
        {
        case E_VFS_ASYNC_REQUEST_STATUS_FREE:
            continue;
        case E_VFS_ASYNC_REQUEST_STATUS_QUEUED:
            info.m_State = 0;
            info.m_Result = 0;
            break;
        case E_VFS_ASYNC_REQUEST_STATUS_READING:
            info.m_State = 1;
            info.m_Result = 0;
            break;
        case E_VFS_ASYNC_REQUEST_STATUS_COMPLETED:
            info.m_State = 2;
            break;
        case E_VFS_ASYNC_REQUEST_STATUS_READING_COMPLETED:
            info.m_State = 3;
            break;
        case E_VFS_ASYNC_REQUEST_STATUS_CANCELING:
            info.m_State = 4;
            break;
        case E_VFS_ASYNC_REQUEST_STATUS_CANCELED:
            info.m_State = 5;
            break;
        default:
            VD_ASSERT_MSG(false, "Unknown request status (%d)", i32(request.m_Status));
            continue;
        }
        callback(user, &info);
    }
}
