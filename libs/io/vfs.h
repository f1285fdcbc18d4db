// The virtual file system: file sources (providers) mounted by priority behind one path space, with
// synchronous operations and a fixed table of asynchronous requests served by the "VFS Async" thread.
#pragma once

#include "libs/corelibs/base/types.h"

struct SThreadSemaphore;

// ---- Results --------------------------------------------------------------------------------------

#define VD_VFS_ERRORS(X)                                                                                     \
    X(E_VFS_ERROR_OK, 0)                                                                                     \
    X(E_VFS_ERROR_NATIVE_PATH_NOT_AVAILABLE, 1)                                                              \
    X(E_VFS_ERROR_INVALID_ASYNC_ID, 2)                                                                       \
    X(E_VFS_ERROR_FILE_NOT_FOUND, 3)                                                                         \
    X(E_VFS_ERROR_HOST_NOT_FOUND, 4)                                                                         \
    X(E_VFS_ERROR_OUT_OF_RESOURCES, 5)                                                                       \
    X(E_VFS_ERROR_UNKNOWN_FILE_SYSTEM, 6)                                                                    \
    X(E_VFS_ERROR_MOUNT_NOT_FOUND, 7)                                                                        \
    X(E_VFS_ERROR_IO_ERROR, 8)                                                                               \
    X(E_VFS_ERROR_INBUFFER_TOO_SMALL, 9)                                                                     \
    X(E_VFS_ERROR_INVAL, 10)                                                                                 \
    X(E_VFS_ERROR_PATH_TOO_LONG, 11)                                                                         \
    X(E_VFS_ERROR_TOO_MANY_ASYNC_REQUESTS, 12)                                                               \
    X(E_VFS_ERROR_ASYNC_REQUEST_PENDING, 13)                                                                 \
    X(E_VFS_ERROR_MOUNT_FAILED, 14)

enum EVfsError : u32
{
#define VD_VFS_ERROR_ENUM(name, value) name = value,
    VD_VFS_ERRORS(VD_VFS_ERROR_ENUM)
#undef VD_VFS_ERROR_ENUM
    E_VFS_ERROR_ARGUMENT_TOO_LONG = 16,
    E_VFS_ERROR_DECOMPRESSION_FAILED = 17,
    E_VFS_ERROR_ASYNC_IN_PROGRESS = 18,
    E_VFS_ERROR_CANCEL_PENDING = 19,
};

/// The name of results 0 to 14; "Unknown error!" for any other value.
const char* VfsGetErrorName(u32 result);

enum EVfsStatus : u32
{
    E_VFS_STATUS_IDLE = 0,
    E_VFS_STATUS_BUSY = 1,
};

enum EVfsAsyncRequestStatus : u32
{
    E_VFS_ASYNC_REQUEST_STATUS_FREE = 0,
    E_VFS_ASYNC_REQUEST_STATUS_QUEUED = 1,
    E_VFS_ASYNC_REQUEST_STATUS_READING = 2,
    E_VFS_ASYNC_REQUEST_STATUS_READING_COMPLETED = 3,
    E_VFS_ASYNC_REQUEST_STATUS_COMPLETED = 4,
    E_VFS_ASYNC_REQUEST_STATUS_CANCELING = 5,
    E_VFS_ASYNC_REQUEST_STATUS_CANCELED = 6,
};

enum EVfsProvider : u32
{
    E_VFS_PROVIDER_FILESYSTEM = 0,
    E_VFS_PROVIDER_HTTP_FILESYSTEM = 1,
    E_VFS_PROVIDER_ARCHIVE = 2,
    E_VFS_PROVIDER_HTTP_ARCHIVE = 3,
    E_VFS_PROVIDER_COMPRESSED_ARCHIVE = 4,
    E_VFS_PROVIDER_HTTP_ASYNC_FILESYSTEM = 5,
    E_VFS_PROVIDER_COUNT = 6,
};

enum EVfsMountKey : u32
{
    E_VFS_MOUNT_KEY_END = 0,
    E_VFS_MOUNT_KEY_PATH = 1,
    E_VFS_MOUNT_KEY_HOST = 2,
    E_VFS_MOUNT_KEY_PORT = 3,
    E_VFS_MOUNT_KEY_FILE_SIZE_CACHE = 5,
    E_VFS_MOUNT_KEY_MAX_ARCHIVE_INDEX = 6,
    E_VFS_MOUNT_KEY_TIMEOUT_WARNING = 7,
    E_VFS_MOUNT_KEY_TIMEOUT_FATAL = 8,
};

enum EVfsEventKind : u32
{
    E_VE_OPEN = 0,
    E_VE_CLOSE = 1,
    E_VE_SEEK = 2,
    E_VE_READ_START = 3,
    E_VE_READ_RETRY = 4,
    E_VE_READ_END = 5,
};

enum EVfsAsyncRequestType : u16
{
    E_VFS_ASYNC_REQUEST_TYPE_READ = 1,
    E_VFS_ASYNC_REQUEST_TYPE_SIZE = 2,
    E_VFS_ASYNC_REQUEST_TYPE_INFO = 3,
};

constexpr u32 VFS_ASYNC_REQUEST_COUNT_MAX = 128;
constexpr u32 VFS_ASYNC_PATH_LENGTH = 512;
constexpr u32 VFS_MOUNT_NAME_LENGTH = 64;
constexpr u32 VFS_DIRECTORY_ENTRY_NAME_LENGTH = 260;

// ---- Records --------------------------------------------------------------------------------------

struct SVfs;

/// What GetFileInfo answers: the mount name's hash, the size, and the position in the mount's one
/// ordering of its archives (-1 for directories).
struct SVfsFileInfo
{
    u32 m_MountNameHash;
    u64 m_Size;
    i64 m_Location;
};

/// An access event for the debug display.
struct SVfsEvent
{
    u32 m_Event;
    const char* m_Path;
    i64 m_Position;
    u64 m_Size;
    const char* m_ContainerName;
    u64 m_ElapsedTicks;
};

/// One entry of a directory listing.
struct SVfsDirectoryEntry
{
    char m_Name[VFS_DIRECTORY_ENTRY_NAME_LENGTH + 1];
    u32 m_NameLength;
    u32 m_Type; ///< 0x4000 directory, 0x8000 regular file, 0x2000 other
};

typedef void (*VfsEventCallback)(const SVfsEvent* event, void* user_data);
/// Called per listed entry with its kind: 0 directory, 1 regular file.
typedef void (*VfsEnumerateCallback)(const SVfsDirectoryEntry* entry, u32 kind, void* user_data);
typedef void (*VfsAsyncCallback)(SVfs* vfs, u32 result, u32 id, void* user_data);

/// One asynchronous request slot. Providers read the path from it and may keep their own state
/// keyed by the request id.
struct SVfsAsyncRequest
{
    char m_Path[VFS_ASYNC_PATH_LENGTH];
    u64 m_Offset;
    void* m_Target;
    u64 m_Size;
    u64 m_BytesRead;
    u32 m_Result;
    u16 m_Type;
    u16 m_Index;
    u16 m_AsyncRequestVersion;
    u32 m_Status;
    SThreadSemaphore* m_CompletedSemaphore;
    i16 m_MountIndex;
    VfsAsyncCallback m_Callback;
    void* m_CallbackUserData;
};

/// A provider type's operations. Mount arguments are (key, value) pairs of 64-bit slots ended by key 0;
/// string values are pointers.
struct SFileSystemProvider
{
    u32 m_InterfaceVersion;
    u32 m_Type;
    u32 (*Mount)(const char* name, void** out_data, const u64* arguments);
    u32 (*Unmount)(void* data);
    u32 (*ReadFile)(void* data, const char* path, u64 offset, void* buffer, u64 size, u64* out_bytes_read);
    u32 (*ReadFileAsync)(void* data, u32 id, SThreadSemaphore* semaphore, SVfsAsyncRequest* request, u64 offset,
                         void* buffer, u64 size, u64* out_bytes_read);
    u32 (*GetNativePath)(void* data, char* path, u64 buffer_size);
    u32 (*GetFileSize)(void* data, const char* path, u64* out_size);
    u32 (*GetFileSizeAsync)(void* data, u32 id, SThreadSemaphore* semaphore, SVfsAsyncRequest* request, u64* out_size);
    u32 (*GetFileInfo)(void* data, const char* path, SVfsFileInfo* out_info);
    u32 (*GetFileInfoAsync)(void* data, u32 id, SThreadSemaphore* semaphore, SVfsAsyncRequest* request,
                            SVfsFileInfo* out_info);
    u32 (*SetEventCallback)(void* data, VfsEventCallback callback, void* user_data);
    u32 (*CancelAsync)(void* data, u32 id);
    u32 (*EnumerateDirectory)(void* data, const char* path, VfsEnumerateCallback callback, void* user_data);
};

struct SVfsCreateParams
{
    u8 m_InOrderCompletion;
    u32 m_NumRequestsProcessedAtOnce;
};

/// Statistics in performance-counter ticks, and bytes read asynchronously.
struct SVfsStats
{
    u64 m_LockWaitTicks;
    u64 m_ReadTicks;
    u64 m_SizeTicks;
    u64 m_InfoTicks;
    u64 m_IdleTicks;
    u64 m_BytesRead;
};

/// What the debug listing reports per busy slot.
struct SVfsAsyncRequestInfo
{
    const char* m_Path;
    u32 m_Result;
    u32 m_State; ///< 0 queued, 1 reading, 2 completed, 3 reading completed, 4 canceling, 5 canceled
};
typedef void (*VfsEnumerateAsyncRequestsCallback)(void* user, const SVfsAsyncRequestInfo* info);

// ---- Operations -----------------------------------------------------------------------------------

/// Creates a VFS and starts its "VFS Async" thread.
SVfs* VfsCreate(const SVfsCreateParams* params);
/// Stops the thread and frees the VFS; the caller unmounts first and collects every request.
u32 VfsDestroy(SVfs* vfs);
/// Mounts a provider under a name with a priority (smaller is asked first). The mount arguments follow
/// the type as (key, value) pairs ended by E_VFS_MOUNT_KEY_END; string values are texts, numbers int.
u32 VfsMount(SVfs* vfs, const char* name, i32 priority, u32 type, ...);
/// As VfsMount with the arguments already in (key, value) slots ended by key 0.
u32 VfsMountWithArguments(SVfs* vfs, const char* name, i32 priority, u32 type, const u64* arguments);
u32 VfsUnmount(SVfs* vfs, const char* name);
u32 VfsUnmountAll(SVfs* vfs);
u32 VfsFindMount(SVfs* vfs, const char* name);
u32 VfsSetMountPriority(SVfs* vfs, const char* name, i32 priority);
u32 VfsSetEventCallback(SVfs* vfs, VfsEventCallback callback, void* user_data);

u32 VfsReadFile(SVfs* vfs, const char* path, u64 offset, void* buffer, u64 size, u64* out_bytes_read);
u32 VfsGetFileSize(SVfs* vfs, const char* path, u64* out_size);
u32 VfsGetNativePath(SVfs* vfs, char* path, u64 buffer_size);
u32 VfsGetFileInfo(SVfs* vfs, const char* path, SVfsFileInfo* out_info);
bool VfsFileExists(SVfs* vfs, const char* path);
u32 VfsEnumerateDirectory(SVfs* vfs, const char* path, VfsEnumerateCallback callback, void* user_data);

u32 VfsReadFileAsync(SVfs* vfs, const char* path, u64 offset, void* buffer, u64 size, u32* out_id);
u32 VfsReadFileAsyncWithCallback(SVfs* vfs, const char* path, u64 offset, void* buffer, u64 size, u32* out_id,
                                 VfsAsyncCallback callback, void* user_data);
u32 VfsGetFileSizeAsync(SVfs* vfs, const char* path, u64* out_size, u32* out_id);
u32 VfsGetFileInfoAsync(SVfs* vfs, const char* path, SVfsFileInfo* out_info, u32* out_id);
/// The stored result of a finished request, or E_VFS_ERROR_ASYNC_REQUEST_PENDING / CANCEL_PENDING.
u32 VfsPollAsyncRequest(SVfs* vfs, u32 id);
/// Waits for a request, frees its slot and returns its result; bytes read are written for reads only.
u32 VfsWaitForAsyncRequest(SVfs* vfs, u32 id, u64* out_bytes_read);
/// A queued request is freed at once (E_VFS_ERROR_OK); one being served becomes CANCELING and answers
/// E_VFS_ERROR_CANCEL_PENDING; it is collected with a wait.
u32 VfsCancelAsyncRequest(SVfs* vfs, u32 id);
u32 VfsGetAsyncQueueSize(SVfs* vfs);
u32 VfsGetStatus(SVfs* vfs);
void VfsGetStats(SVfs* vfs, SVfsStats* out_stats);
struct SThread;
SThread* VfsGetAsyncThread(SVfs* vfs);
void VfsEnumerateAsyncRequests(SVfs* vfs, void* user, VfsEnumerateAsyncRequestsCallback callback);
