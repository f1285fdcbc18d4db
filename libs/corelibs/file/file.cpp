// Files over POSIX descriptors: results, raw handle operations, whole-file load and save, copy, move,
// delete and the owning file object.
#include "libs/corelibs/file/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file_local.h"
#include "libs/corelibs/file/path.h"

// Reports a failed caller check (in builds with asserts) and returns `result`.
#define VD_FILE_CHECK(expr, result)                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        if (!(expr))                                                                                         \
        {                                                                                                    \
            VD_ASSERT(expr);                                                                                 \
            return result;                                                                                   \
        }                                                                                                    \
    } while (0)

namespace
{
constexpr u32 PRINTF_STACK_SIZE = 4096;
constexpr u32 COPY_BUFFER_SIZE = 64 * 1024;

// A path that could not be made absolute (an over-long path is a caller error and touches nothing).
EFileResult TranslationFailure(const CTranslatedPath& translated)
{
    return FileResultFromSystemError(translated.ReportFailure());
}

// Caller checks on a path handed to open or delete.
bool PathArgumentOk(const char* path)
{
    VD_FILE_CHECK(path != 0, false);
    VD_FILE_CHECK(strlen(path) < ULV_MAX_PATH_LENGTH, false);
    return true;
}

int OpenFlagsForMode(u32 mode)
{
    switch (mode)
    {
    case 0:
    case 4:
        return O_RDONLY;
    case 1:
    case 5:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case 2:
    case 6:
        return O_RDWR | O_CREAT | O_TRUNC;
    case 3:
    case 7:
        return O_RDWR | O_CREAT;
    default:
        return O_RDWR;
    }
}

bool ModeIsAppend(u32 mode)
{
    return mode == 3 || mode == 7;
}

// Modes whose open creates the file or truncates an existing one.
bool ModeCreatesOrTruncates(u32 mode)
{
    return mode == 1 || mode == 2 || mode == 5 || mode == 6;
}

// Opens a path and refuses folders; the descriptor is returned through `out_fd`.
EFileResult OpenDescriptor(const char* path, int flags, int* out_fd, struct stat* out_stat)
{
    CTranslatedPath tmppath(path);
    if (!tmppath.Get())
        return TranslationFailure(tmppath);
    const int fd = open(tmppath.Get(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return FileGetLastError();
    if (fstat(fd, out_stat) != 0)
    {
        const EFileResult result = FileGetLastError();
        close(fd);
        return result;
    }
    if (S_ISDIR(out_stat->st_mode))
    {
        close(fd);
        return E_FILE_IS_A_DIRECTORY;
    }
    *out_fd = fd;
    return E_FILE_OK;
}

// One read or write, retried when a signal interrupts it before any byte moved.
ssize_t ReadOnce(int fd, void* ptr, u64 len)
{
    ssize_t n;
    do
        n = read(fd, ptr, len);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t WriteOnce(int fd, const void* ptr, u64 len)
{
    ssize_t n;
    do
        n = write(fd, ptr, len);
    while (n < 0 && errno == EINTR);
    return n;
}

// Repeats `transfer` (bytes done so far -> bytes moved or -1) until `len` bytes have moved; a transfer
// of nothing before that (the end of the file) is E_FILE_INCOMPLETE.
template <typename TTransfer>
EFileResult TransferExactly(u64 len, TTransfer transfer)
{
    for (u64 done = 0; done < len;)
    {
        const ssize_t n = transfer(done);
        if (n < 0)
            return FileGetLastError();
        if (n == 0)
            return E_FILE_INCOMPLETE;
        done += u64(n);
    }
    return E_FILE_OK;
}

EFileResult ReadExactly(int fd, void* ptr, u64 len)
{
    u8* p = static_cast<u8*>(ptr);
    return TransferExactly(len, [=](u64 done) { return ReadOnce(fd, p + done, len - done); });
}

EFileResult WriteExactly(int fd, const void* ptr, u64 len)
{
    const u8* p = static_cast<const u8*>(ptr);
    return TransferExactly(len, [=](u64 done) { return WriteOnce(fd, p + done, len - done); });
}

// Copies everything from `in` to `out`: in-kernel where the file systems allow it, else through a
// buffer.
EFileResult CopyDescriptorData(int in, int out)
{
    bool copied_any = false;
    for (;;)
    {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
        if (n == 0)
            return E_FILE_OK;
        if (n > 0)
        {
            copied_any = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
        if (!unsupported || copied_any)
            return FileGetLastError();
        break;
    }

    SAllocator* allocator = AllocatorGetDefault();
    u8* buffer = static_cast<u8*>(AllocatorAlloc(allocator, COPY_BUFFER_SIZE, 16));
    if (!buffer)
        return E_FILE_OUT_OF_MEMORY;
    EFileResult result = E_FILE_OK;
    for (;;)
    {
        const ssize_t n = ReadOnce(in, buffer, COPY_BUFFER_SIZE);
        if (n <= 0)
        {
            if (n < 0)
                result = FileGetLastError();
            break;
        }
        result = WriteExactly(out, buffer, u64(n));
        if (result != E_FILE_OK)
            break;
    }
    AllocatorFree(allocator, buffer);
    return result;
}

// Splits a translated absolute path into an open descriptor of its folder and the last component.
// The folder is opened by cutting the text at its last "/" for the call only.
EFileResult OpenParentFolder(char* full, int* out_dir, const char** out_name)
{
    char* slash = std::strrchr(full, '/');
    *out_name = slash + 1;
    int fd;
    if (slash == full)
    {
        fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    else
    {
        *slash = '\0';
        fd = open(full, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        *slash = '/';
    }
    if (fd < 0)
        return FileGetLastError();
    *out_dir = fd;
    return E_FILE_OK;
}

// FileCopy and FileMove: both paths are translated and the destination's folder is opened, so that
// the new entry is made relative to it.
EFileResult CopyOrMove(const char* src_path, const char* dst_path, u32 flags, bool move)
{
    VD_FILE_CHECK(src_path != 0, E_FILE_INVALID_ARGUMENT);
    VD_FILE_CHECK(dst_path != 0, E_FILE_INVALID_ARGUMENT);
    CTranslatedPath full_src_path(src_path);
    if (!full_src_path.Get())
        return TranslationFailure(full_src_path);
    CTranslatedPath full_dst_path(dst_path);
    if (!full_dst_path.Get())
        return TranslationFailure(full_dst_path);
    int dst_dir = -1;
    const char* dst_name = nullptr;
    EFileResult result = OpenParentFolder(full_dst_path.Get(), &dst_dir, &dst_name);
    if (result != E_FILE_OK)
        return result;
    if (!move)
    {
        result = FileCopyAt(AT_FDCWD, full_src_path.Get(), dst_dir, dst_name, flags, true);
    }
    else
    {
        result = FileResultFromSystemError(FileRenameAt(AT_FDCWD, full_src_path.Get(), dst_dir, dst_name,
                                                        (flags & E_FILE_MOVE_REPLACE_EXISTING) != 0));
        // Write the new folder entry through to the disk before reporting the move done.
        if (result == E_FILE_OK && fsync(dst_dir) != 0 && errno != EINVAL)
            result = FileGetLastError();
    }
    close(dst_dir);
    return result;
}

// Shared by FileLoad and FileLoadText.
EFileResult LoadWholeFile(const char* path, SAllocator* allocator, bool zero_terminate, void** out_data,
                          u64* out_size)
{
    *out_data = nullptr;
    if (out_size)
        *out_size = 0;
    SFile* file = nullptr;
    EFileResult result = FileOpen(path, E_FILE_MODE_READ, &file);
    if (result != E_FILE_OK)
        return result;
    u64 size = 0;
    result = FileGetSize(file, &size);
    if (result != E_FILE_OK)
    {
        FileClose(file);
        return result;
    }
    u8* buffer = static_cast<u8*>(AllocatorAlloc(allocator, size + (zero_terminate ? 1 : 0), 1));
    if (!buffer)
    {
        FileClose(file);
        return E_FILE_OUT_OF_MEMORY;
    }
    result = FileReadAll(file, buffer, size);
    FileClose(file);
    if (result != E_FILE_OK)
    {
        AllocatorFree(allocator, buffer);
        return result;
    }
    if (zero_terminate)
        buffer[size] = 0;
    *out_data = buffer;
    if (out_size)
        *out_size = size;
    return E_FILE_OK;
}

EFileResult VPrintf(SFile* file, u64* bytes_written, const char* fmt, va_list args)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    VD_FILE_CHECK(fmt != 0, E_FILE_INVALID_ARGUMENT);
    char stack_buffer[PRINTF_STACK_SIZE];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(stack_buffer, sizeof(stack_buffer), fmt, args);
    if (length < 0)
    {
        va_end(again);
        return E_FILE_INVALID_ARGUMENT;
    }
    char* text = stack_buffer;
    SAllocator* allocator = AllocatorGetDefault();
    if (u64(length) >= sizeof(stack_buffer))
    {
        text = static_cast<char*>(AllocatorAlloc(allocator, u64(length) + 1, 1));
        if (!text)
        {
            va_end(again);
            return E_FILE_OUT_OF_MEMORY;
        }
        std::vsnprintf(text, u64(length) + 1, fmt, again);
    }
    va_end(again);
    const EFileResult result = FileWrite(file, text, u64(length), bytes_written);
    if (text != stack_buffer)
        AllocatorFree(allocator, text);
    return result;
}
} // namespace

EFileResult FileResultFromSystemError(int error)
{
    switch (error)
    {
    case 0:
        return E_FILE_OK;
    case EPERM:
        return E_FILE_NOT_PERMITTED;
    case ENOENT:
        return E_FILE_NOT_FOUND;
    case EINTR:
        return E_FILE_INTERRUPTED;
    case EIO:
        return E_FILE_IO_ERROR;
    case EBADF:
        return E_FILE_BAD_FILE_NUMBER;
    case EAGAIN:
        return E_FILE_TRY_AGAIN;
    case ENOMEM:
        return E_FILE_OUT_OF_MEMORY;
    case EACCES:
        return E_FILE_PERMISSION_DENIED;
    case EFAULT:
        return E_FILE_BAD_ADDRESS;
    case EBUSY:
    case ETXTBSY:
        return E_FILE_BUSY;
    case EEXIST:
    case ENOTEMPTY:
        return E_FILE_EXISTS;
    case ENOTDIR:
        return E_FILE_NOT_A_DIRECTORY;
    case EISDIR:
        return E_FILE_IS_A_DIRECTORY;
    case EINVAL:
    case ENAMETOOLONG:
    case ELOOP:
    case EOPNOTSUPP:
        return E_FILE_INVALID_ARGUMENT;
    case ENFILE:
        return E_FILE_TABLE_OVERFLOW;
    case EMFILE:
        return E_FILE_TOO_MANY_OPEN;
    case EFBIG:
    case EOVERFLOW:
        return E_FILE_TOO_LARGE;
    case ENOSPC:
    case EDQUOT:
        return E_FILE_NO_SPACE;
    case ESPIPE:
        return E_FILE_ILLEGAL_SEEK;
    case EROFS:
        return E_FILE_READ_ONLY;
    case EXDEV:
        return E_FILE_NOT_SAME_DEVICE;
    default:
        return E_FILE_UNKNOWN_ERROR;
    }
}

EFileResult FileResultFromPathResult(u32 path_result)
{
    switch (path_result)
    {
    case E_PATH_RESULT_OK:
        return E_FILE_OK;
    case E_PATH_RESULT_PATH_NOT_FOUND:
        return E_FILE_NOT_FOUND;
    case E_PATH_RESULT_PATH_TO_LONG:
    case E_PATH_RESULT_INVALID_ARGUMENT:
        return E_FILE_INVALID_ARGUMENT;
    case E_PATH_RESULT_PERMISSION_DENIED:
        return E_FILE_NOT_PERMITTED;
    default:
        return E_FILE_UNKNOWN_ERROR;
    }
}

EFileResult FileGetLastError()
{
    return FileResultFromSystemError(errno);
}

const char* FileGetResultString(u32 result)
{
    switch (result)
    {
#define VD_FILE_RESULT_CASE(value, name, text)                                                               \
    case value:                                                                                              \
        return text;
        VD_FILE_RESULT_LIST(VD_FILE_RESULT_CASE)
#undef VD_FILE_RESULT_CASE
    default:
        return "";
    }
}

EFileResult FileOpen(const char* path, u32 mode, SFile** out_file)
{
    VD_FILE_CHECK(out_file != 0, E_FILE_INVALID_ARGUMENT);
    *out_file = nullptr;
    if (mode > 9)
        return E_FILE_INVALID_ARGUMENT;
    if (!PathArgumentOk(path))
        return E_FILE_INVALID_ARGUMENT;
    int fd = -1;
    struct stat st;
    const EFileResult result = OpenDescriptor(path, OpenFlagsForMode(mode), &fd, &st);
    if (result != E_FILE_OK)
        return result;
    if (ModeIsAppend(mode) && lseek(fd, 0, SEEK_END) < 0)
    {
        const EFileResult seek_result = FileGetLastError();
        close(fd);
        return seek_result;
    }
    *out_file = FileHandleFromDescriptor(fd);
    return E_FILE_OK;
}

EFileResult FileClose(SFile* file)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    // The descriptor is released even when close reports an error, so it is never retried.
    return close(FileHandleToDescriptor(file)) == 0 ? E_FILE_OK : FileGetLastError();
}

EFileResult FileFlush(SFile* file)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    return fsync(FileHandleToDescriptor(file)) == 0 ? E_FILE_OK : FileGetLastError();
}

EFileResult FileRead(SFile* file, void* ptr, u64 len, u64* bytes_read)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    VD_FILE_CHECK(ptr != 0 || len == 0, E_FILE_INVALID_ARGUMENT);
    const ssize_t n = ReadOnce(FileHandleToDescriptor(file), ptr, len);
    if (n < 0)
        return FileGetLastError();
    if (bytes_read)
        *bytes_read = u64(n);
    return E_FILE_OK;
}

EFileResult FileWrite(SFile* file, const void* ptr, u64 len, u64* bytes_written)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    VD_FILE_CHECK(ptr != 0, E_FILE_INVALID_ARGUMENT);
    const ssize_t n = WriteOnce(FileHandleToDescriptor(file), ptr, len);
    if (n < 0)
        return FileGetLastError();
    if (bytes_written)
        *bytes_written = u64(n);
    return E_FILE_OK;
}

EFileResult FileReadAll(SFile* file, void* ptr, u64 len)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    VD_FILE_CHECK(ptr != 0 || len == 0, E_FILE_INVALID_ARGUMENT);
    return ReadExactly(FileHandleToDescriptor(file), ptr, len);
}

EFileResult FileWriteAll(SFile* file, const void* ptr, u64 len)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    VD_FILE_CHECK(ptr != 0, E_FILE_INVALID_ARGUMENT);
    return WriteExactly(FileHandleToDescriptor(file), ptr, len);
}

EFileResult FilePrintf(SFile* file, u64* bytes_written, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const EFileResult result = VPrintf(file, bytes_written, fmt, args);
    va_end(args);
    return result;
}

EFileResult FileSeek(SFile* file, i64 offset, u32 whence)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    VD_FILE_CHECK(whence == E_FILESEEK_SET || whence == E_FILESEEK_CUR || whence == E_FILESEEK_END,
                  E_FILE_INVALID_ARGUMENT);
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return lseek(FileHandleToDescriptor(file), offset, origins[whence]) < 0 ? FileGetLastError() : E_FILE_OK;
}

EFileResult FileTell(SFile* file, u64* out_position)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    const off_t position = lseek(FileHandleToDescriptor(file), 0, SEEK_CUR);
    if (position < 0)
        return FileGetLastError();
    *out_position = u64(position);
    return E_FILE_OK;
}

EFileResult FileGetSize(SFile* file, u64* out_size)
{
    VD_FILE_CHECK(file != 0, E_FILE_INVALID_HANDLE);
    struct stat st;
    if (fstat(FileHandleToDescriptor(file), &st) != 0)
        return FileGetLastError();
    *out_size = u64(st.st_size);
    return E_FILE_OK;
}

EFileResult FileGetSizeByPath(const char* path, u64* out_size)
{
    SPathInfo info;
    const EPathResult result = PathStat(path, &info);
    *out_size = info.m_Size;
    return FileResultFromPathResult(result);
}

EFileResult FileCopyAt(int src_dir, const char* src_name, int dst_dir, const char* dst_name, u32 flags,
                       bool follow_source)
{
    const int in = openat(src_dir, src_name, O_RDONLY | O_CLOEXEC | (follow_source ? 0 : O_NOFOLLOW));
    if (in < 0)
        return FileGetLastError();
    struct stat st;
    if (fstat(in, &st) != 0)
    {
        const EFileResult result = FileGetLastError();
        close(in);
        return result;
    }
    if (!S_ISREG(st.st_mode))
    {
        close(in);
        return S_ISDIR(st.st_mode) ? E_FILE_IS_A_DIRECTORY : E_FILE_INVALID_ARGUMENT;
    }

    const mode_t mode = st.st_mode & 0777;
    // The new file is created exclusively, so nothing that already exists is opened for writing.
    auto write_copy = [in, mode](int dir, const char* name) -> EFileResult {
        const int out = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (out < 0)
            return FileGetLastError();
        EFileResult result = CopyDescriptorData(in, out);
        if (close(out) != 0 && result == E_FILE_OK)
            result = FileGetLastError();
        if (result != E_FILE_OK)
            unlinkat(dir, name, 0);
        return result;
    };
    const EFileResult result =
        FileCreateAt(dst_dir, dst_name, (flags & E_FILE_COPY_REPLACE_EXISTING) != 0, write_copy);
    close(in);
    return result;
}

void FileMakeTempName(char (&out)[32])
{
    char random[10];
    DirectoryRandomCharacters(random, sizeof(random));
    std::snprintf(out, sizeof(out), ".vdcopy_%.10s", random);
}

int FileRenameAt(int src_dir, const char* src_name, int dst_dir, const char* dst_name, bool replace)
{
    const int status = replace ? renameat(src_dir, src_name, dst_dir, dst_name)
                               : renameat2(src_dir, src_name, dst_dir, dst_name, RENAME_NOREPLACE);
    return status == 0 ? 0 : errno;
}

EFileResult FileCopy(const char* src_path, const char* dst_path, u32 flags)
{
    return CopyOrMove(src_path, dst_path, flags, false);
}

EFileResult FileMove(const char* src_path, const char* dst_path, u32 flags)
{
    return CopyOrMove(src_path, dst_path, flags, true);
}

EFileResult FileDelete(const char* path)
{
    return FileDeleteEx(path, 0);
}

EFileResult FileDeleteEx(const char* path, u32 flags)
{
    // A file's own permission bits never stop its deletion here, so the read-only flag needs nothing.
    (void)flags;
    if (!PathArgumentOk(path))
        return E_FILE_INVALID_ARGUMENT;
    CTranslatedPath tmp(path);
    if (!tmp.Get())
        return TranslationFailure(tmp);
    return unlink(tmp.Get()) == 0 ? E_FILE_OK : FileGetLastError();
}

EFileResult FileLoad(const char* path, SAllocator* allocator, void** out_data, u64* out_size)
{
    return LoadWholeFile(path, allocator, false, out_data, out_size);
}

EFileResult FileLoadText(const char* path, SAllocator* allocator, char** out_data, u64* out_size)
{
    void* data = nullptr;
    const EFileResult result = LoadWholeFile(path, allocator, true, &data, out_size);
    *out_data = static_cast<char*>(data);
    return result;
}

EFileResult FileSave(const char* path, const void* data, u64 size)
{
    VD_FILE_CHECK(data != 0 || size == 0, E_FILE_INVALID_ARGUMENT);
    if (!PathArgumentOk(path))
        return E_FILE_INVALID_ARGUMENT;
    CFileSaver saver(path);
    saver.Write(data, size);
    return saver.Commit();
}

CFileSaver::CFileSaver(const char* path)
{
    if (!PathArgumentOk(path))
    {
        m_Error = E_FILE_INVALID_ARGUMENT;
        return;
    }
    CTranslatedPath full(path);
    if (!full.Get())
    {
        m_Error = TranslationFailure(full);
        return;
    }
    const char* name = nullptr;
    if ((m_Error = OpenParentFolder(full.Get(), &m_Folder, &name)) != E_FILE_OK)
        return;
    if (std::strlen(name) >= sizeof(m_Name) || !name[0])
    {
        m_Error = name[0] ? E_FILE_INVALID_ARGUMENT : E_FILE_IS_A_DIRECTORY;
        return;
    }
    std::memcpy(m_Name, name, std::strlen(name) + 1);
    // The destination's permission bits when it is a file (set at commit); else the temporary file keeps
    // what its create gave, as a plain create of the destination would.
    struct stat st;
    if (fstatat(m_Folder, m_Name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        m_Mode = st.st_mode & 07777;
    else
        m_Mode = KEEP_MODE;
    int fd = -1;
    for (u32 attempt = 0; attempt < 20 && fd < 0; ++attempt)
    {
        FileMakeTempName(m_TempName);
        fd = openat(m_Folder, m_TempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        m_Error = FileGetLastError();
        m_TempName[0] = '\0';
        return;
    }
    m_Handle = FileHandleFromDescriptor(fd);
}

CFileSaver::~CFileSaver()
{
    Discard();
}

void CFileSaver::Discard()
{
    if (m_Handle)
        close(FileHandleToDescriptor(m_Handle));
    m_Handle = nullptr;
    if (m_TempName[0])
        unlinkat(m_Folder, m_TempName, 0);
    m_TempName[0] = '\0';
    if (m_Folder >= 0)
        close(m_Folder);
    m_Folder = -1;
}

void CFileSaver::Write(const void* data, u64 size)
{
    if (m_Error == E_FILE_OK && size != 0)
        m_Error = m_Handle ? WriteExactly(FileHandleToDescriptor(m_Handle), data, size) : E_FILE_INVALID_HANDLE;
}

void CFileSaver::Fail(EFileResult error)
{
    if (m_Error == E_FILE_OK)
        m_Error = error != E_FILE_OK ? error : E_FILE_UNKNOWN_ERROR;
}

EFileResult CFileSaver::Commit()
{
    if (m_Error == E_FILE_OK && !m_Handle)
        m_Error = E_FILE_INVALID_HANDLE;
    if (m_Error == E_FILE_OK)
    {
        const int fd = FileHandleToDescriptor(m_Handle);
        if ((m_Mode != KEEP_MODE && fchmod(fd, m_Mode) != 0) || fsync(fd) != 0)
            m_Error = FileGetLastError();
        // The descriptor is released even when close fails, so it is never closed twice.
        m_Handle = nullptr;
        if (close(fd) != 0 && m_Error == E_FILE_OK)
            m_Error = FileGetLastError();
    }
    if (m_Error == E_FILE_OK)
    {
        if (renameat(m_Folder, m_TempName, m_Folder, m_Name) != 0)
            m_Error = FileGetLastError();
        else
        {
            m_TempName[0] = '\0';
            // The new folder entry goes to the disk before the save is reported done.
            if (fsync(m_Folder) != 0 && errno != EINVAL)
                m_Error = FileGetLastError();
        }
    }
    Discard(); // a second Commit finds no handle and saves nothing
    return m_Error;
}

EFileResult FileSaveText(const char* path, const char* text)
{
    VD_FILE_CHECK(text != 0, E_FILE_INVALID_ARGUMENT);
    return FileSave(path, text, std::strlen(text));
}

CScopedFile::CScopedFile()
    : m_Error(E_FILE_OK), m_Handle(nullptr), m_Path("<unknown>"), m_Mode(0), m_DeleteOnError(0), m_Device(0),
      m_Inode(0)
{
}

CScopedFile::CScopedFile(const char* path, u32 mode) : CScopedFile()
{
    Open(path, mode);
}

CScopedFile::~CScopedFile()
{
    Close();
    if (m_Error == E_FILE_OK || !m_DeleteOnError)
        return;
    // Delete only the file this object created or truncated: when the path now names another file
    // (replaced, or a different current folder), it is left alone.
    CTranslatedPath translated(m_Path);
    struct stat st;
    if (!translated.Get() || lstat(translated.Get(), &st) != 0 || u64(st.st_dev) != m_Device ||
        u64(st.st_ino) != m_Inode)
        return;
    FileDelete(m_Path);
}

EFileResult CScopedFile::Open(const char* path, u32 mode)
{
    if (m_Handle)
        FileClose(m_Handle);
    m_Handle = nullptr;
    m_Error = E_FILE_OK;
    m_Path = path;
    m_Mode = mode;
    m_DeleteOnError = 0;
    m_Error = FileOpen(path, mode, &m_Handle);
    if (m_Error != E_FILE_OK)
        return m_Error;
    // Armed only now that this open has created or truncated a regular file.
    struct stat st;
    if (ModeCreatesOrTruncates(mode) && fstat(FileHandleToDescriptor(m_Handle), &st) == 0 && S_ISREG(st.st_mode))
    {
        m_DeleteOnError = 1;
        m_Device = u64(st.st_dev);
        m_Inode = u64(st.st_ino);
    }
    return m_Error;
}

void CScopedFile::Close()
{
    if (!m_Handle)
        return;
    const EFileResult result = FileClose(m_Handle);
    if (m_Error == E_FILE_OK)
        m_Error = result;
    m_Handle = nullptr;
}

void CScopedFile::Read(void* buffer, u64 length)
{
    if (m_Error != E_FILE_OK)
        return;
    m_Error = m_Handle ? FileReadAll(m_Handle, buffer, length) : E_FILE_NOT_PERMITTED;
}

void CScopedFile::Write(const void* buffer, u64 length)
{
    if (m_Error != E_FILE_OK)
        return;
    m_Error = m_Handle ? FileWriteAll(m_Handle, buffer, length) : E_FILE_NOT_PERMITTED;
}

EFileResult FileReadAll(const char* path, bool zero_terminate, SAllocator* allocator, void** out_data,
                        u64* out_size)
{
    return LoadWholeFile(path, allocator, zero_terminate, out_data, out_size);
}

EFileResult FileReadAll(const char* path, SAllocator* allocator, void** out_data, u64* out_size)
{
    return FileLoad(path, allocator, out_data, out_size);
}

EFileResult FileReadWhole(const char* path, SAllocator* allocator, void** out_data, u64* out_size)
{
    return FileLoad(path, allocator, out_data, out_size);
}

EFileResult FileWriteAll(const char* path, const void* data, u64 size)
{
    return FileSave(path, data, size);
}

SFile* FileOpenWrite(const char* path)
{
    SFile* file = nullptr;
    FileOpen(path, E_FILE_MODE_WRITE, &file);
    return file;
}

bool FileIsOpen(SFile* file)
{
    return file != nullptr;
}

EFileResult FilePrintf(SFile* file, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const EFileResult result = VPrintf(file, nullptr, fmt, args);
    va_end(args);
    return result;
}

bool FileExists(const char* path)
{
    return PathIsFile(path);
}
