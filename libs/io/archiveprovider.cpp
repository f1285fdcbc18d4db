// The archive provider: files of a numbered ".tab"/".arc" archive set, found by path hash and read from
// the open ".arc" files under the mount's lock.
#include <cstring>

#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/io/archiveset.h"
#include "libs/io/vfsproviders.h"

namespace
{
u32 ArchiveMount(const char* name, void** out_data, const u64* arguments)
{
    SVfsArchiveSet* set = new SVfsArchiveSet();
    set->m_Mutex = ThreadMutexCreate();
    set->m_MountNameHash = HashString(name);
    i32 max_index = -1;
    u32 result = E_VFS_ERROR_OK;
    for (const u64* argument = arguments; argument[0] != E_VFS_MOUNT_KEY_END && result == E_VFS_ERROR_OK; argument += 2)
    {
        if (argument[0] == E_VFS_MOUNT_KEY_PATH)
        {
            const char* folder = reinterpret_cast<const char*>(uintptr_t(argument[1]));
            const int length = snprintf(set->m_Folder, sizeof(set->m_Folder), "%s", folder ? folder : "");
            if (length < 0 || u32(length) >= sizeof(set->m_Folder))
                result = E_VFS_ERROR_PATH_TOO_LONG;
        }
        else if (argument[0] == E_VFS_MOUNT_KEY_MAX_ARCHIVE_INDEX)
        {
            max_index = i32(i64(argument[1]));
        }
        else
        {
            VD_LOG_WARNING("VFS", "Error mounting archive %s, unsupported argument: %d\n", name, i32(argument[0]));
            result = E_VFS_ERROR_INVAL;
        }
    }
    if (result == E_VFS_ERROR_OK)
        result = ArchiveSetOpen(set, false, max_index);
    if (result != E_VFS_ERROR_OK)
    {
        ArchiveSetClose(set);
        ThreadMutexDestroy(set->m_Mutex);
        delete set;
        return result;
    }
    *out_data = set;
    return E_VFS_ERROR_OK;
}

u32 ArchiveUnmount(void* data)
{
    SVfsArchiveSet* set = static_cast<SVfsArchiveSet*>(data);
    ArchiveSetClose(set);
    ThreadMutexDestroy(set->m_Mutex);
    delete set;
    return E_VFS_ERROR_OK;
}

u32 ArchiveReadFile(void* data, const char* path, u64 offset, void* buffer, u64 size, u64* out_bytes_read)
{
    SVfsArchiveSet* set = static_cast<SVfsArchiveSet*>(data);
    CScopedMutexLock lock(set->m_Mutex);
    const SVfsArchive* archive = nullptr;
    u32 result = E_VFS_ERROR_OK;
    const SArchiveEntry* entry = ArchiveSetFind(set, path, &archive, &result);
    if (!entry)
        return result;
    return ArchiveSetReadStored(set, archive, entry, path, offset, buffer, size, out_bytes_read);
}

u32 ArchiveReadFileAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64 offset, void* buffer,
                         u64 size, u64* out_bytes_read)
{
    return ArchiveReadFile(data, request->m_Path, offset, buffer, size, out_bytes_read);
}

u32 ArchiveGetNativePath(void*, char*, u64)
{
    return E_VFS_ERROR_NATIVE_PATH_NOT_AVAILABLE;
}

u32 ArchiveGetFileSize(void* data, const char* path, u64* out_size)
{
    const SVfsArchive* archive = nullptr;
    u32 result = E_VFS_ERROR_OK;
    const SArchiveEntry* entry = ArchiveSetFind(static_cast<SVfsArchiveSet*>(data), path, &archive, &result);
    if (entry)
        *out_size = entry->m_UncompressedSize;
    return result;
}

u32 ArchiveGetFileSizeAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64* out_size)
{
    return ArchiveGetFileSize(data, request->m_Path, out_size);
}

u32 ArchiveGetFileInfo(void* data, const char* path, SVfsFileInfo* out_info)
{
    const SVfsArchiveSet* set = static_cast<const SVfsArchiveSet*>(data);
    const SVfsArchive* archive = nullptr;
    u32 result = E_VFS_ERROR_OK;
    const SArchiveEntry* entry = ArchiveSetFind(set, path, &archive, &result);
    if (!entry)
        return result;
    out_info->m_MountNameHash = set->m_MountNameHash;
    out_info->m_Size = entry->m_UncompressedSize;
    out_info->m_Location = i64(archive->m_Base + entry->m_Offset);
    return E_VFS_ERROR_OK;
}

u32 ArchiveGetFileInfoAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, SVfsFileInfo* out_info)
{
    return ArchiveGetFileInfo(data, request->m_Path, out_info);
}

u32 ArchiveCancelAsync(void*, u32)
{
    return 0;
}
} // namespace

u32 ArchiveSetEventCallback(void* data, VfsEventCallback callback, void* user_data)
{
    SVfsArchiveSet* set = static_cast<SVfsArchiveSet*>(data);
    set->m_EventCallback = callback;
    set->m_EventCallbackUserData = user_data;
    return E_VFS_ERROR_OK;
}

u32 ArchiveSetGetFileSize(void* data, const char* path, u64* out_size)
{
    return ArchiveGetFileSize(data, path, out_size);
}

u32 ArchiveSetGetFileInfo(void* data, const char* path, SVfsFileInfo* out_info)
{
    return ArchiveGetFileInfo(data, path, out_info);
}

extern const SFileSystemProvider g_VfsArchiveProvider = {
    1,
    E_VFS_PROVIDER_ARCHIVE,
    ArchiveMount,
    ArchiveUnmount,
    ArchiveReadFile,
    ArchiveReadFileAsync,
    ArchiveGetNativePath,
    ArchiveGetFileSize,
    ArchiveGetFileSizeAsync,
    ArchiveGetFileInfo,
    ArchiveGetFileInfoAsync,
    ArchiveSetEventCallback,
    ArchiveCancelAsync,
    nullptr,
};
