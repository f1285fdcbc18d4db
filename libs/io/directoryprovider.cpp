// The directory provider: files below a root folder of the local file system, read with one open per
// operation, and the only directory listing among the providers.
#include <cstdio>
#include <cstring>

#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/file/path.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/vfsproviders.h"

namespace
{
constexpr u32 DIRECTORY_PATH_SIZE = 2048;

struct SVfsDirectoryMount
{
    char m_Root[DIRECTORY_PATH_SIZE]; // first: the access events name the record as their container
    u32 m_MountNameHash;
    VfsEventCallback m_EventCallback;
    void* m_EventCallbackUserData;
};

/// True when a path names something that could lie outside the root: a ".." component climbs out.
/// (A leading "/" cannot: the path is always appended to the root.)
bool PathClimbsOut(const char* path)
{
    const char* component = path;
    for (const char* p = path;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == 0)
        {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return true;
            if (*p == 0)
                return false;
            component = p + 1;
        }
    }
}

/// Root and path joined and normalised; E_VFS_ERROR_PATH_TOO_LONG or E_VFS_ERROR_INVAL when refused.
u32 BuildFullPath(const SVfsDirectoryMount* mount, const char* path, char* out)
{
    if (PathClimbsOut(path))
    {
        VD_LOG_WARNING("IO", "the path \"%s\" leaves the mounted folder, refused", path);
        return E_VFS_ERROR_INVAL;
    }
    const int length = snprintf(out, DIRECTORY_PATH_SIZE, "%s/%s", mount->m_Root, path);
    if (length < 0 || u32(length) >= DIRECTORY_PATH_SIZE)
        return E_VFS_ERROR_PATH_TOO_LONG;
    PathNormalizeSlashes(out);
    return E_VFS_ERROR_OK;
}

void Send(const SVfsDirectoryMount* mount, u32 kind, const char* path, i64 position, u64 size, u64 ticks)
{
    VfsSendEvent(mount->m_EventCallback, mount->m_EventCallbackUserData, kind, path, position, size, mount->m_Root,
                 ticks);
}

u32 DirectoryMount(const char* name, void** out_data, const u64* arguments)
{
    SVfsDirectoryMount* mount = new SVfsDirectoryMount();
    memset(mount, 0, sizeof(*mount));
    mount->m_MountNameHash = HashString(name);
    for (const u64* argument = arguments; argument[0] != E_VFS_MOUNT_KEY_END; argument += 2)
    {
        if (argument[0] == E_VFS_MOUNT_KEY_PATH)
        {
            const char* root = reinterpret_cast<const char*>(uintptr_t(argument[1]));
            if (!root || strchr(root, '\n') || strchr(root, '\r'))
            {
                VD_LOG_WARNING("IO", "the path \"%s\" is not considered a valid VfsFS path, mount failed!",
                               root ? root : "(null)");
                delete mount;
                return E_VFS_ERROR_INVAL;
            }
            strncpy(mount->m_Root, root, DIRECTORY_PATH_SIZE - 1);
            mount->m_Root[DIRECTORY_PATH_SIZE - 1] = 0;
        }
        else
        {
            VD_LOG_WARNING("IO", "Unknown key %d\n", i32(argument[0]));
            delete mount;
            return E_VFS_ERROR_INVAL;
        }
    }
    *out_data = mount;
    return E_VFS_ERROR_OK;
}

u32 DirectoryUnmount(void* data)
{
    delete static_cast<SVfsDirectoryMount*>(data);
    return E_VFS_ERROR_OK;
}

u32 DirectoryReadFile(void* data, const char* path, u64 offset, void* buffer, u64 size, u64* out_bytes_read)
{
    const SVfsDirectoryMount* mount = static_cast<const SVfsDirectoryMount*>(data);
    char full[DIRECTORY_PATH_SIZE];
    const u32 built = BuildFullPath(mount, path, full);
    if (built != E_VFS_ERROR_OK)
        return built;
    const u64 open_start = TimerGetTicks();
    SFile* file = nullptr;
    const EFileResult opened = FileOpen(full, E_FILE_MODE_READ, &file);
    Send(mount, E_VE_OPEN, path, 0, opened == E_FILE_OK ? 0 : 1, 0);
    if (opened != E_FILE_OK)
        return opened == E_FILE_NOT_FOUND ? E_VFS_ERROR_FILE_NOT_FOUND : E_VFS_ERROR_IO_ERROR;

    u64 file_size = 0;
    bool failed = FileGetSize(file, &file_size) != E_FILE_OK;
    const u64 position = offset < file_size ? offset : file_size;
    Send(mount, E_VE_SEEK, path, i64(position), 0, 0);
    failed = failed || FileSeek(file, i64(position), E_FILESEEK_SET) != E_FILE_OK;

    Send(mount, E_VE_READ_START, path, i64(position), size, 0);
    const u64 read_start = TimerGetTicks();
    u64 bytes_read = 0;
    if (!failed)
    {
        // Reads until the request or the file ends: one read call may return less than asked.
        const u64 wanted = size < file_size - position ? size : file_size - position;
        while (bytes_read < wanted)
        {
            u64 got = 0;
            if (FileRead(file, static_cast<u8*>(buffer) + bytes_read, wanted - bytes_read, &got) != E_FILE_OK)
            {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            bytes_read += got;
        }
    }
    *out_bytes_read = bytes_read;
    Send(mount, E_VE_READ_END, path, i64(position + bytes_read), bytes_read, TimerGetTicks() - read_start);
    FileClose(file);
    Send(mount, E_VE_CLOSE, path, i64(position + bytes_read), 0, TimerGetTicks() - open_start);
    return failed ? E_VFS_ERROR_IO_ERROR : E_VFS_ERROR_OK;
}

u32 DirectoryReadFileAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64 offset, void* buffer,
                           u64 size, u64* out_bytes_read)
{
    return DirectoryReadFile(data, request->m_Path, offset, buffer, size, out_bytes_read);
}

u32 DirectoryGetNativePath(void* data, char* path, u64 buffer_size)
{
    const SVfsDirectoryMount* mount = static_cast<const SVfsDirectoryMount*>(data);
    char full[DIRECTORY_PATH_SIZE];
    const u32 built = BuildFullPath(mount, path, full);
    if (built != E_VFS_ERROR_OK)
        return built;
    SPathInfo info;
    const EPathResult stat = PathStat(full, &info);
    if (stat == E_PATH_RESULT_PATH_NOT_FOUND)
        return E_VFS_ERROR_FILE_NOT_FOUND;
    if (stat == E_PATH_RESULT_PATH_TO_LONG)
        return E_VFS_ERROR_PATH_TOO_LONG;
    if (stat != E_PATH_RESULT_OK)
        return E_VFS_ERROR_IO_ERROR;
    const u64 length = strlen(full);
    if (length + 1 > buffer_size)
        return E_VFS_ERROR_INBUFFER_TOO_SMALL;
    memcpy(path, full, length + 1);
    return E_VFS_ERROR_OK;
}

u32 DirectoryGetFileSize(void* data, const char* path, u64* out_size)
{
    const SVfsDirectoryMount* mount = static_cast<const SVfsDirectoryMount*>(data);
    char full[DIRECTORY_PATH_SIZE];
    const u32 built = BuildFullPath(mount, path, full);
    if (built != E_VFS_ERROR_OK)
        return built;
    SFile* file = nullptr;
    const EFileResult opened = FileOpen(full, E_FILE_MODE_READ, &file);
    if (opened != E_FILE_OK)
        return opened == E_FILE_NOT_FOUND ? E_VFS_ERROR_FILE_NOT_FOUND : E_VFS_ERROR_IO_ERROR;
    const bool ok = FileGetSize(file, out_size) == E_FILE_OK;
    FileClose(file);
    return ok ? E_VFS_ERROR_OK : E_VFS_ERROR_IO_ERROR;
}

u32 DirectoryGetFileSizeAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64* out_size)
{
    return DirectoryGetFileSize(data, request->m_Path, out_size);
}

u32 DirectoryGetFileInfo(void* data, const char* path, SVfsFileInfo* out_info)
{
    const SVfsDirectoryMount* mount = static_cast<const SVfsDirectoryMount*>(data);
    u64 size = 0;
    const u32 result = DirectoryGetFileSize(data, path, &size);
    out_info->m_MountNameHash = mount->m_MountNameHash;
    out_info->m_Size = size;
    out_info->m_Location = -1;
    return result;
}

u32 DirectoryGetFileInfoAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, SVfsFileInfo* out_info)
{
    return DirectoryGetFileInfo(data, request->m_Path, out_info);
}

u32 DirectorySetEventCallback(void* data, VfsEventCallback callback, void* user_data)
{
    SVfsDirectoryMount* mount = static_cast<SVfsDirectoryMount*>(data);
    mount->m_EventCallback = callback;
    mount->m_EventCallbackUserData = user_data;
    return E_VFS_ERROR_OK;
}

u32 DirectoryCancelAsync(void*, u32)
{
    return 0;
}

u32 DirectoryEnumerate(void* data, const char* path, VfsEnumerateCallback callback, void* user_data)
{
    const SVfsDirectoryMount* mount = static_cast<const SVfsDirectoryMount*>(data);
    char full[DIRECTORY_PATH_SIZE];
    const u32 built = BuildFullPath(mount, path, full);
    if (built != E_VFS_ERROR_OK)
        return built;
    SDirectoryHandle* listing = nullptr;
    if (DirectoryOpen(full, &listing) != E_DIRECTORY_RESULT_OK || !listing)
        return E_VFS_ERROR_OK;
    u32 result = E_VFS_ERROR_OK;
    while (const SDirectoryEntry* found = DirectoryReadEntry(listing))
    {
        u32 kind;
        if (found->m_Type == E_DIRECTORY_ENTRY_FOLDER)
            kind = 0;
        else if (found->m_Type == E_DIRECTORY_ENTRY_FILE)
            kind = 1;
        else
        {
            result = E_VFS_ERROR_IO_ERROR;
            break;
        }
        SVfsDirectoryEntry entry;
        memset(&entry, 0, sizeof(entry));
        const u64 length = strnlen(found->m_Name, VFS_DIRECTORY_ENTRY_NAME_LENGTH);
        memcpy(entry.m_Name, found->m_Name, length);
        entry.m_Name[length] = 0;
        entry.m_NameLength = u32(length);
        entry.m_Type = found->m_Type;
        callback(&entry, kind, user_data);
    }
    DirectoryClose(listing);
    return result;
}
} // namespace

extern const SFileSystemProvider g_VfsDirectoryProvider = {
    1,
    E_VFS_PROVIDER_FILESYSTEM,
    DirectoryMount,
    DirectoryUnmount,
    DirectoryReadFile,
    DirectoryReadFileAsync,
    DirectoryGetNativePath,
    DirectoryGetFileSize,
    DirectoryGetFileSizeAsync,
    DirectoryGetFileInfo,
    DirectoryGetFileInfoAsync,
    DirectorySetEventCallback,
    DirectoryCancelAsync,
    DirectoryEnumerate,
};
