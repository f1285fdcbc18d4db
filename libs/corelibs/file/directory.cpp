// Folders over POSIX: results, create and remove, listing with opendir/readdir, tree copy and tree
// removal relative to open folder descriptors (symbolic links never followed), temporary names.
#include "libs/corelibs/file/directory.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file_local.h"

struct SDirectoryHandle
{
    DIR* m_Dir;
    SDirectoryEntry m_Entry;
};

namespace
{
constexpr u32 TEMP_NAME_CHARACTERS = 10;
constexpr u32 MOVE_ATTEMPTS = 20;
constexpr int OPEN_FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The folder a tree copy writes into, skipped when it turns up inside the source tree.
struct SFolderIdentity
{
    dev_t m_Device;
    ino_t m_Inode;
};

EDirectoryResult TranslationFailure(const CTranslatedPath& translated)
{
    return DirectoryResultFromSystemError(translated.ReportFailure());
}

// Wraps an open folder descriptor in a listing; the descriptor is owned by the listing afterwards
// (closed here on failure).
EDirectoryResult ListingFromDescriptor(int fd, SDirectoryHandle** out_handle)
{
    *out_handle = nullptr;
    SAllocator* allocator = AllocatorGetDefault();
    SDirectoryHandle* handle =
        static_cast<SDirectoryHandle*>(AllocatorAlloc(allocator, sizeof(SDirectoryHandle), alignof(SDirectoryHandle)));
    if (!handle)
    {
        close(fd);
        return E_DIRECTORY_RESULT_OUT_OF_MEMORY;
    }
    handle->m_Dir = fdopendir(fd);
    if (!handle->m_Dir)
    {
        const EDirectoryResult result = DirectoryResultFromSystemError();
        close(fd);
        AllocatorFree(allocator, handle);
        return result;
    }
    std::memset(&handle->m_Entry, 0, sizeof(handle->m_Entry));
    *out_handle = handle;
    return E_DIRECTORY_RESULT_OK;
}

EDirectoryResult OpenListingAt(int dir, const char* name, int extra_flags, SDirectoryHandle** out_handle)
{
    *out_handle = nullptr;
    const int fd = openat(dir, name, OPEN_FOLDER_FLAGS | extra_flags);
    if (fd < 0)
        return DirectoryResultFromSystemError();
    return ListingFromDescriptor(fd, out_handle);
}

// Kind of what an entry names, following a symbolic link.
u32 EntryTypeOf(int dir, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return E_DIRECTORY_ENTRY_FOLDER;
    if (entry->d_type == DT_REG)
        return E_DIRECTORY_ENTRY_FILE;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return E_DIRECTORY_ENTRY_DEVICE;
    struct stat st;
    if (fstatat(dir, entry->d_name, &st, 0) != 0)
        return E_DIRECTORY_ENTRY_DEVICE;
    if (S_ISDIR(st.st_mode))
        return E_DIRECTORY_ENTRY_FOLDER;
    return S_ISREG(st.st_mode) ? E_DIRECTORY_ENTRY_FILE : E_DIRECTORY_ENTRY_DEVICE;
}

// Writes prefix + "_" + random characters: an entry name for the removal root.
void MakeTempEntryName(char (&out)[64], const char* prefix)
{
    char random[TEMP_NAME_CHARACTERS];
    DirectoryRandomCharacters(random, TEMP_NAME_CHARACTERS);
    std::snprintf(out, sizeof(out), "%s_%.10s", prefix, random);
}

// Moves (dir, name) into `root` under a fresh name; true with the new name in `moved_name`. An
// existing name is never replaced; any failure other than a taken name gives up at once.
bool MoveIntoRoot(int dir, const char* name, int root, const char* prefix, char (&moved_name)[64])
{
    for (u32 attempt = 0; attempt < MOVE_ATTEMPTS; ++attempt)
    {
        MakeTempEntryName(moved_name, prefix);
        const int error = FileRenameAt(dir, name, root, moved_name, false);
        if (error == 0)
            return true;
        if (error != EEXIST)
            return false;
    }
    return false;
}

EDirectoryResult CopyTreeAt(int src_fd, int dst_fd, u32 flags, const SFolderIdentity& destination);

// Recreates a symbolic link with the same target. Kept out of the recursion so that its buffer does
// not sit on the stack of every tree level.
__attribute__((noinline)) EDirectoryResult CopyLinkAt(int src_dir, int dst_dir, const char* name, bool replace)
{
    char target[PATH_MAX + 1];
    const ssize_t length = readlinkat(src_dir, name, target, PATH_MAX);
    if (length < 0)
        return DirectoryResultFromSystemError();
    target[length] = '\0';
    auto make_link = [&target](int dir, const char* link_name) -> EFileResult {
        return symlinkat(target, dir, link_name) == 0 ? E_FILE_OK : FileGetLastError();
    };
    return DirectoryResultFromFileResult(FileCreateAt(dst_dir, name, replace, make_link));
}

// Copies one folder entry of the source tree. Symbolic links are recreated as links, never followed.
EDirectoryResult CopyEntryAt(int src_dir, int dst_dir, const char* name, u32 flags, const SFolderIdentity& destination)
{
    struct stat st;
    if (fstatat(src_dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DirectoryResultFromSystemError();
    const bool replace = (flags & E_FILE_COPY_REPLACE_EXISTING) != 0;
    if (S_ISDIR(st.st_mode))
    {
        if (st.st_dev == destination.m_Device && st.st_ino == destination.m_Inode)
            return E_DIRECTORY_RESULT_OK;
        if (mkdirat(dst_dir, name, 0777) != 0 && errno != EEXIST)
            return DirectoryResultFromSystemError();
        const int child_src = openat(src_dir, name, OPEN_FOLDER_FLAGS | O_NOFOLLOW);
        if (child_src < 0)
            return DirectoryResultFromSystemError();
        // A link already standing at the destination is not followed out of the tree.
        const int child_dst = openat(dst_dir, name, OPEN_FOLDER_FLAGS | O_NOFOLLOW);
        if (child_dst < 0)
        {
            const EDirectoryResult result = DirectoryResultFromSystemError();
            close(child_src);
            return result;
        }
        return CopyTreeAt(child_src, child_dst, flags, destination);
    }
    if (S_ISREG(st.st_mode))
        return DirectoryResultFromFileResult(FileCopyAt(src_dir, name, dst_dir, name, flags, false));
    if (S_ISLNK(st.st_mode))
        return CopyLinkAt(src_dir, dst_dir, name, replace);
    // Devices, pipes and sockets hold no data to copy.
    return E_DIRECTORY_RESULT_OK;
}

// Copies the contents of the folder `src_fd` into `dst_fd`; both descriptors are consumed.
EDirectoryResult CopyTreeAt(int src_fd, int dst_fd, u32 flags, const SFolderIdentity& destination)
{
    SDirectoryHandle* listing = nullptr;
    EDirectoryResult result = ListingFromDescriptor(src_fd, &listing);
    if (result != E_DIRECTORY_RESULT_OK)
    {
        close(dst_fd);
        return result;
    }
    const int src_dir = dirfd(listing->m_Dir);
    while (const SDirectoryEntry* entry = DirectoryReadEntry(listing))
    {
        result = CopyEntryAt(src_dir, dst_fd, entry->m_Name, flags, destination);
        if (result != E_DIRECTORY_RESULT_OK)
            break;
    }
    DirectoryClose(listing);
    close(dst_fd);
    return result;
}

// Removes the folder (parent, name) and everything below it, moving each entry into `root` first.
// A symbolic link is an entry like a file: it is removed, never followed.
EDirectoryResult RemoveTreeAt(int parent, const char* name, int root)
{
    SDirectoryHandle* listing = nullptr;
    EDirectoryResult result = OpenListingAt(parent, name, O_NOFOLLOW, &listing);
    if (result != E_DIRECTORY_RESULT_OK)
        return result;
    const int dir = dirfd(listing->m_Dir);
    while (const SDirectoryEntry* entry = DirectoryReadEntry(listing))
    {
        struct stat st;
        if (fstatat(dir, entry->m_Name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            result = DirectoryResultFromSystemError();
            break;
        }
        if (S_ISDIR(st.st_mode))
        {
            result = RemoveTreeAt(dir, entry->m_Name, root);
            if (result != E_DIRECTORY_RESULT_OK)
                break;
            continue;
        }
        char moved_name[64];
        const bool moved = MoveIntoRoot(dir, entry->m_Name, root, "rmtree_file", moved_name);
        if (unlinkat(moved ? root : dir, moved ? moved_name : entry->m_Name, 0) != 0)
        {
            result = DirectoryResultFromFileResult(FileGetLastError());
            break;
        }
    }
    DirectoryClose(listing);
    if (result != E_DIRECTORY_RESULT_OK)
        return result;

    char moved_name[64];
    if (MoveIntoRoot(parent, name, root, "rmtree_dir", moved_name))
        return unlinkat(root, moved_name, AT_REMOVEDIR) == 0 ? E_DIRECTORY_RESULT_OK : DirectoryResultFromSystemError();
    return unlinkat(parent, name, AT_REMOVEDIR) == 0 ? E_DIRECTORY_RESULT_OK : DirectoryResultFromSystemError();
}

// True when the path names a folder itself, not a symbolic link to one.
bool IsRealFolder(const char* path)
{
    CTranslatedPath translated(path);
    struct stat st;
    return translated.Get() && lstat(translated.Get(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

EDirectoryResult DirectoryResultFromSystemError(int error)
{
    switch (error)
    {
    case EEXIST:
        return E_DIRECTORY_RESULT_ALREADY_EXISTS;
    case ENOENT:
        return E_DIRECTORY_RESULT_PATH_NOT_FOUND;
    case EBADF:
        return E_DIRECTORY_RESULT_BAD_HANDLE;
    case ENFILE:
        return E_DIRECTORY_RESULT_SYSTEM_FILE_LIMIT;
    case EMFILE:
        return E_DIRECTORY_RESULT_PROCESS_FILE_LIMIT;
    case EACCES:
    case EPERM:
        return E_DIRECTORY_RESULT_PERMISSION_DENIED;
    case ENOMEM:
        return E_DIRECTORY_RESULT_OUT_OF_MEMORY;
    case ENOTDIR:
        return E_DIRECTORY_RESULT_NOT_A_DIRECTORY;
    case ELOOP:
        return E_DIRECTORY_RESULT_SYMLINK_LOOP;
    case ENAMETOOLONG:
        return E_DIRECTORY_RESULT_NAME_TOO_LONG;
    case EMLINK:
        return E_DIRECTORY_RESULT_TOO_MANY_LINKS;
    case EROFS:
        return E_DIRECTORY_RESULT_READ_ONLY;
    case EINVAL:
        return E_DIRECTORY_RESULT_DOT_LAST;
    case EFAULT:
        return E_DIRECTORY_RESULT_BAD_ADDRESS;
    case ENOTEMPTY:
        return E_DIRECTORY_RESULT_NOT_EMPTY;
    case EIO:
        return E_DIRECTORY_RESULT_IO_ERROR;
    default:
        return E_DIRECTORY_RESULT_UNKNOWN_ERROR;
    }
}

EDirectoryResult DirectoryResultFromSystemError()
{
    return DirectoryResultFromSystemError(errno);
}

EDirectoryResult DirectoryResultFromFileResult(u32 file_result)
{
    switch (file_result)
    {
    case E_FILE_OK:
        return E_DIRECTORY_RESULT_OK;
    case E_FILE_NOT_FOUND:
        return E_DIRECTORY_RESULT_PATH_NOT_FOUND;
    case E_FILE_NOT_PERMITTED:
    case E_FILE_PERMISSION_DENIED:
        return E_DIRECTORY_RESULT_PERMISSION_DENIED;
    case E_FILE_EXISTS:
        return E_DIRECTORY_RESULT_ALREADY_EXISTS;
    case E_FILE_IO_ERROR:
        return E_DIRECTORY_RESULT_IO_ERROR;
    case E_FILE_BAD_FILE_NUMBER:
    case E_FILE_INVALID_HANDLE:
        return E_DIRECTORY_RESULT_BAD_HANDLE;
    case E_FILE_OUT_OF_MEMORY:
        return E_DIRECTORY_RESULT_OUT_OF_MEMORY;
    case E_FILE_BAD_ADDRESS:
        return E_DIRECTORY_RESULT_BAD_ADDRESS;
    case E_FILE_NOT_A_DIRECTORY:
        return E_DIRECTORY_RESULT_NOT_A_DIRECTORY;
    case E_FILE_TABLE_OVERFLOW:
        return E_DIRECTORY_RESULT_SYSTEM_FILE_LIMIT;
    case E_FILE_TOO_MANY_OPEN:
        return E_DIRECTORY_RESULT_PROCESS_FILE_LIMIT;
    case E_FILE_READ_ONLY:
        return E_DIRECTORY_RESULT_READ_ONLY;
    default:
        return E_DIRECTORY_RESULT_UNKNOWN_ERROR;
    }
}

const char* DirectoryGetResultString(u32 result)
{
    switch (result)
    {
#define VD_DIRECTORY_RESULT_CASE(value, name, text)                                                          \
    case value:                                                                                              \
        return text;
        VD_DIRECTORY_RESULT_LIST(VD_DIRECTORY_RESULT_CASE)
#undef VD_DIRECTORY_RESULT_CASE
    default:
        return "";
    }
}

EDirectoryResult DirectoryCreate(const char* path)
{
    CTranslatedPath w_path(path);
    if (!w_path.Get())
        return TranslationFailure(w_path);
    return mkdir(w_path.Get(), 0777) == 0 ? E_DIRECTORY_RESULT_OK : DirectoryResultFromSystemError();
}

EDirectoryResult DirectoryRemove(const char* path)
{
    CTranslatedPath w_path(path);
    if (!w_path.Get())
        return TranslationFailure(w_path);
    return rmdir(w_path.Get()) == 0 ? E_DIRECTORY_RESULT_OK : DirectoryResultFromSystemError();
}

EDirectoryResult DirectoryOpen(const char* path, SDirectoryHandle** out_handle)
{
    *out_handle = nullptr;
    CTranslatedPath translated(path);
    if (!translated.Get())
        return TranslationFailure(translated);
    return OpenListingAt(AT_FDCWD, translated.Get(), 0, out_handle);
}

const SDirectoryEntry* DirectoryReadEntry(SDirectoryHandle* handle)
{
    if (!handle)
        return nullptr;
    for (;;)
    {
        const dirent* entry = readdir(handle->m_Dir);
        if (!entry)
            return nullptr;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        SDirectoryEntry& out = handle->m_Entry;
        u64 length = std::strlen(name);
        if (length > SDirectoryEntry::MAX_NAME)
            length = SDirectoryEntry::MAX_NAME;
        std::memcpy(out.m_Name, name, length);
        out.m_Name[length] = '\0';
        out.m_NameLength = length;
        out.m_Type = EntryTypeOf(dirfd(handle->m_Dir), entry);
        return &out;
    }
}

EDirectoryResult DirectoryClose(SDirectoryHandle* handle)
{
    if (!handle)
        return E_DIRECTORY_RESULT_BAD_HANDLE;
    closedir(handle->m_Dir);
    AllocatorFree(AllocatorGetDefault(), handle);
    return E_DIRECTORY_RESULT_OK;
}

EDirectoryResult DirectoryCopy(const char* src_path, const char* dst_path)
{
    return DirectoryCopyEx(src_path, dst_path, 0);
}

EDirectoryResult DirectoryCopyEx(const char* src_path, const char* dst_path, u32 flags)
{
    if (!PathIsDirectory(src_path))
        return E_DIRECTORY_RESULT_PATH_NOT_FOUND;
    EDirectoryResult result = DirectoryCreate(dst_path);
    if (result != E_DIRECTORY_RESULT_OK && result != E_DIRECTORY_RESULT_ALREADY_EXISTS)
        return result;
    CTranslatedPath src(src_path);
    CTranslatedPath dst(dst_path);
    if (!src.Get())
        return TranslationFailure(src);
    if (!dst.Get())
        return TranslationFailure(dst);
    const int src_fd = open(src.Get(), OPEN_FOLDER_FLAGS);
    if (src_fd < 0)
        return DirectoryResultFromSystemError();
    const int dst_fd = open(dst.Get(), OPEN_FOLDER_FLAGS);
    struct stat st;
    if (dst_fd < 0 || fstat(dst_fd, &st) != 0)
    {
        result = DirectoryResultFromSystemError();
        close(src_fd);
        if (dst_fd >= 0)
            close(dst_fd);
        return result;
    }
    const SFolderIdentity destination = {st.st_dev, st.st_ino};
    return CopyTreeAt(src_fd, dst_fd, flags, destination);
}

EDirectoryResult DirectoryRemoveTree(const char* path)
{
    // The moved entries wait in a private folder of the temporary folder, so other users never see
    // them between the move and the deletion.
    SAllocator* allocator = AllocatorGetDefault();
    char* temp = PathGetTempDirectory(allocator);
    char* root = static_cast<char*>(AllocatorAlloc(allocator, ULV_MAX_PATH_LENGTH, 1));
    const bool have_root = temp && root && DirectoryMakeTempName(root, ULV_MAX_PATH_LENGTH, "rmtree", temp) > 0 &&
                           mkdir(root, 0700) == 0;
    AllocatorFree(allocator, temp);
    EDirectoryResult result;
    if (have_root)
    {
        result = DirectoryRemoveTreeEx(path, root);
        // Entries whose deletion failed after their move stay there; then so does the folder.
        rmdir(root);
    }
    else
    {
        result = IsRealFolder(path) ? E_DIRECTORY_RESULT_PATH_NOT_FOUND : E_DIRECTORY_RESULT_NOT_A_DIRECTORY;
    }
    AllocatorFree(allocator, root);
    return result;
}

EDirectoryResult DirectoryRemoveTreeEx(const char* path, const char* root)
{
    if (!IsRealFolder(path))
        return E_DIRECTORY_RESULT_NOT_A_DIRECTORY;
    if (!PathIsDirectory(root))
        return E_DIRECTORY_RESULT_PATH_NOT_FOUND;
    CTranslatedPath full_path(path);
    CTranslatedPath full_root(root);
    if (!full_path.Get())
        return TranslationFailure(full_path);
    if (!full_root.Get())
        return TranslationFailure(full_root);
    const int root_fd = open(full_root.Get(), OPEN_FOLDER_FLAGS);
    if (root_fd < 0)
        return DirectoryResultFromSystemError();
    const EDirectoryResult result = RemoveTreeAt(AT_FDCWD, full_path.Get(), root_fd);
    close(root_fd);
    return result;
}

int DirectoryMakeTempName(char* buffer, u64 buffer_size, const char* prefix, const char* root_dir)
{
    VD_ASSERT_MSG(root_dir != nullptr && root_dir[0] != '\0', "Invalid root directory supplied: %s",
                  root_dir ? root_dir : "(null)");
    if (!root_dir || !root_dir[0])
    {
        if (buffer && buffer_size)
            buffer[0] = '\0';
        return -1;
    }
    char random[TEMP_NAME_CHARACTERS + 1];
    DirectoryRandomCharacters(random, TEMP_NAME_CHARACTERS);
    random[TEMP_NAME_CHARACTERS] = '\0';
    const int result = std::snprintf(buffer, buffer_size, "%s/%s_%s", root_dir, prefix ? prefix : "", random);
    if ((result < 1 || u64(result) > buffer_size - 1) && buffer && buffer_size)
        buffer[0] = '\0';
    return result;
}

u32 DirectoryRandomNext(u32* state)
{
    const u32 s = *state;
    *state = s * 747796405u + 2891336453u;
    const u32 w = ((s >> ((s >> 28) + 4)) ^ s) * 277803737u;
    return w ^ (w >> 22);
}

void DirectoryRandomCharacters(char* out, u32 count)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const u64 counter = u64(now.tv_sec) * 1000000000ull + u64(now.tv_nsec);
    u32 state = u32(counter >> 32) + u32(counter);
    for (u32 i = 0; i < count; ++i)
    {
        const u32 kind = DirectoryRandomNext(&state);
        const u32 value = DirectoryRandomNext(&state);
        out[i] = (kind & 1u) == 0 ? char('a' + value % 25) : char('0' + value % 10);
    }
}
