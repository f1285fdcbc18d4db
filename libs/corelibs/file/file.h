// Files over POSIX descriptors: file results, raw handles with read, write, seek and formatted write,
// whole-file load and save, copy, move and delete, and the owning CScopedFile.
#pragma once

#include <cstdarg>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

// File results: value, enumerator, text.
#define VD_FILE_RESULT_LIST(X)                                                                               \
    X(0, E_FILE_OK, "No error")                                                                              \
    X(1, E_FILE_UNKNOWN_ERROR, "Unknown error")                                                              \
    X(2, E_FILE_NOT_PERMITTED, "Operation not permitted")                                                    \
    X(3, E_FILE_NOT_FOUND, "No such file or directory")                                                      \
    X(4, E_FILE_INTERRUPTED, "Interrupted system call")                                                      \
    X(5, E_FILE_IO_ERROR, "I/O error")                                                                       \
    X(6, E_FILE_BAD_FILE_NUMBER, "Bad file number")                                                          \
    X(7, E_FILE_TRY_AGAIN, "Try again")                                                                      \
    X(8, E_FILE_OUT_OF_MEMORY, "Out of memory")                                                              \
    X(9, E_FILE_PERMISSION_DENIED, "Permission denied")                                                      \
    X(10, E_FILE_BAD_ADDRESS, "Bad address")                                                                 \
    X(11, E_FILE_BUSY, "Device or resource busy")                                                            \
    X(12, E_FILE_EXISTS, "File exists")                                                                      \
    X(13, E_FILE_NOT_A_DIRECTORY, "Not a directory")                                                         \
    X(14, E_FILE_IS_A_DIRECTORY, "Is a directory")                                                           \
    X(15, E_FILE_INVALID_ARGUMENT, "Invalid argument")                                                       \
    X(16, E_FILE_TABLE_OVERFLOW, "File table overflow")                                                      \
    X(17, E_FILE_TOO_MANY_OPEN, "Too many open files")                                                       \
    X(18, E_FILE_TOO_LARGE, "File too large")                                                                \
    X(19, E_FILE_NO_SPACE, "No space left on device")                                                        \
    X(20, E_FILE_ILLEGAL_SEEK, "Illegal seek")                                                               \
    X(21, E_FILE_READ_ONLY, "Read-only file system")                                                         \
    X(22, E_FILE_INCOMPLETE, "Operation couldn't read or write the complete buffer requested.")              \
    X(23, E_FILE_INVALID_HANDLE, "Handle is invalid")                                                        \
    X(24, E_FILE_NOT_SAME_DEVICE, "File was not on the same device")

enum EFileResult : u32
{
#define VD_FILE_RESULT_ENUM(value, name, text) name = value,
    VD_FILE_RESULT_LIST(VD_FILE_RESULT_ENUM)
#undef VD_FILE_RESULT_ENUM
};

/// Open modes of FileOpen. 4 to 7 behave as 0 to 3, and 9 as 8.
enum EFileMode : u32
{
    E_FILE_MODE_READ = 0,       ///< read; the file must exist
    E_FILE_MODE_WRITE = 1,      ///< write; created, or truncated to 0
    E_FILE_MODE_READ_WRITE = 2, ///< read and write; created, or truncated to 0
    E_FILE_MODE_APPEND = 3,     ///< read and write; created, or opened with the position at its end
    E_FILE_MODE_UPDATE = 8,     ///< read and write; the file must exist and is kept
};

/// Seek origins of FileSeek.
enum EFileSeek : u32
{
    E_FILESEEK_SET = 0,
    E_FILESEEK_CUR = 1,
    E_FILESEEK_END = 2,
};

/// Flag bit 0 of FileCopy, FileMove and DirectoryCopyEx: an existing destination may be replaced.
constexpr u32 E_FILE_COPY_REPLACE_EXISTING = 1u;
constexpr u32 E_FILE_MOVE_REPLACE_EXISTING = 1u;
/// Flag bit 0 of FileDeleteEx: read-only files too (deletion never depends on the file's own
/// permission bits here, so both forms delete them).
constexpr u32 E_FILE_DELETE_READ_ONLY = 1u;

/// An open file; null is no file. Owned by the caller and closed with FileClose.
struct SFile;

/// File result for an errno value (each to the nearest result; 0 gives E_FILE_OK).
EFileResult FileResultFromSystemError(int error);

/// File result for a path result: OK to OK, not found to E_FILE_NOT_FOUND, too long and invalid
/// argument to E_FILE_INVALID_ARGUMENT, permission denied to E_FILE_NOT_PERMITTED, others unknown.
EFileResult FileResultFromPathResult(u32 path_result);

/// The calling thread's errno as a file result.
EFileResult FileGetLastError();

/// Text of a file result; "" for a value outside the table.
const char* FileGetResultString(u32 result);

/// Opens `path` in `mode` (EFileMode, 0 to 9). `*out_file` is set to null first and to the handle on
/// success. Mode above 9: E_FILE_INVALID_ARGUMENT before anything is opened. A folder is refused with
/// E_FILE_IS_A_DIRECTORY.
EFileResult FileOpen(const char* path, u32 mode, SFile** out_file);

/// Closes a handle.
EFileResult FileClose(SFile* file);

/// Writes the file's data through to the storage device.
EFileResult FileFlush(SFile* file);

/// One read of up to `len` bytes; `bytes_read` (may be null) receives the count, 0 at the end.
EFileResult FileRead(SFile* file, void* ptr, u64 len, u64* bytes_read);

/// One write of up to `len` bytes; `bytes_written` (may be null) receives the count.
EFileResult FileWrite(SFile* file, const void* ptr, u64 len, u64* bytes_written);

/// Reads exactly `len` bytes; fewer (end of file) gives E_FILE_INCOMPLETE.
EFileResult FileReadAll(SFile* file, void* ptr, u64 len);

/// Writes exactly `len` bytes; fewer gives E_FILE_INCOMPLETE.
EFileResult FileWriteAll(SFile* file, const void* ptr, u64 len);

/// Formats printf-style and writes the text (no terminator) with one write. `bytes_written` may be
/// null. Texts below 4096 bytes use no heap. An invalid format writes nothing and gives
/// E_FILE_INVALID_ARGUMENT.
EFileResult FilePrintf(SFile* file, u64* bytes_written, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

/// Moves the position by `offset` from origin `whence` (EFileSeek).
EFileResult FileSeek(SFile* file, i64 offset, u32 whence);

/// The current position.
EFileResult FileTell(SFile* file, u64* out_position);

/// The file's size in bytes.
EFileResult FileGetSize(SFile* file, u64* out_size);

/// Size of the file a path names; `*out_size` is always written (0 for a folder or on failure).
EFileResult FileGetSizeByPath(const char* path, u64* out_size);

/// Copies a regular file. Without E_FILE_COPY_REPLACE_EXISTING an existing destination gives
/// E_FILE_EXISTS and is left alone; with it the destination entry is replaced by a new file (a link at
/// the destination is replaced, never written through). A source that is not a regular file is
/// refused (a folder with E_FILE_IS_A_DIRECTORY).
EFileResult FileCopy(const char* src_path, const char* dst_path, u32 flags);

/// Renames or moves a file or folder; without E_FILE_MOVE_REPLACE_EXISTING an existing destination
/// gives E_FILE_EXISTS. The destination folder is synced before returning. Another file system gives
/// E_FILE_NOT_SAME_DEVICE.
EFileResult FileMove(const char* src_path, const char* dst_path, u32 flags);

/// Deletes a file (not a folder: E_FILE_IS_A_DIRECTORY). A symbolic link is deleted, not its target.
EFileResult FileDelete(const char* path);

/// FileDelete with flags (E_FILE_DELETE_READ_ONLY).
EFileResult FileDeleteEx(const char* path, u32 flags);

/// Loads the whole file into one new block from `allocator` (alignment 1). `*out_data` is set to null
/// and `*out_size` (may be null) to 0 first; on success they receive the block and the file size.
EFileResult FileLoad(const char* path, SAllocator* allocator, void** out_data, u64* out_size);

/// As FileLoad with one zero byte stored behind the data (not counted in the size).
EFileResult FileLoadText(const char* path, SAllocator* allocator, char** out_data, u64* out_size);

/// Writes exactly these bytes as the file at `path` (null data is allowed for size 0), whole or not at
/// all, through CFileSaver: on any failure the file that was there before is left as it was. Returns the
/// first failure of the save.
EFileResult FileSave(const char* path, const void* data, u64 size);

/// FileSave of a zero-terminated text without its terminator.
EFileResult FileSaveText(const char* path, const char* text);

/// An owning file: closes on destruction, keeps the first failure and turns later reads and writes
/// into no-ops. When a failure is recorded and this object's own open created or truncated a regular
/// file (modes 1, 2, 5, 6), destruction deletes that file, so a failed write leaves no partial file.
/// A failed open never deletes anything, and nothing is deleted when the path no longer names the
/// file that was opened.
class CScopedFile
{
public:
    CScopedFile();
    CScopedFile(const char* path, u32 mode);
    ~CScopedFile();
    CScopedFile(const CScopedFile&) = delete;
    CScopedFile& operator=(const CScopedFile&) = delete;

    /// Closes any open file (its result discarded), then opens `path` (kept by pointer, not copied).
    EFileResult Open(const char* path, u32 mode);
    /// Closes the file; a close failure is recorded when nothing was recorded before.
    void Close();
    bool IsOk() const { return m_Error == E_FILE_OK; }
    /// The first failure recorded, E_FILE_OK while all is well.
    EFileResult GetError() const { return m_Error; }
    SFile* GetHandle() const { return m_Handle; }
    /// Exact-length read; records a failure (E_FILE_NOT_PERMITTED without an open file).
    void Read(void* buffer, u64 length);
    /// Exact-length write; records a failure (E_FILE_NOT_PERMITTED without an open file).
    void Write(const void* buffer, u64 length);

private:
    EFileResult m_Error;
    SFile* m_Handle;
    const char* m_Path;
    u32 m_Mode;
    u32 m_DeleteOnError;
    // Identity of the file this object created or truncated, checked before deleting by path.
    u64 m_Device;
    u64 m_Inode;
};

/// A file the user keeps, written whole or not at all. The bytes go to a new hidden file in the
/// destination's folder (created exclusively, never through a link); Commit writes it through to the disk,
/// renames it over the destination and syncs the folder, so that a crash or a failure at any point leaves
/// either the old file or the new one, never a mix. Destroyed without a successful Commit, the temporary
/// file is removed and the destination is untouched. An existing destination's permission bits are kept
/// (else 0666 less the umask); a link at the destination is replaced, never written through.
class CFileSaver
{
public:
    explicit CFileSaver(const char* path);
    ~CFileSaver();
    CFileSaver(const CFileSaver&) = delete;
    CFileSaver& operator=(const CFileSaver&) = delete;

    /// Exact-length write to the temporary file; the first failure is kept and later writes do nothing.
    void Write(const void* data, u64 size);
    /// The temporary file for writers that take a handle (FilePrintf...); null when it could not be made.
    SFile* GetHandle() const { return m_Handle; }
    /// Records a failure the caller met while writing through the handle; Commit then replaces nothing.
    void Fail(EFileResult error);
    /// Syncs the data, renames it over the destination and syncs the folder; the first failure of the
    /// whole save (E_FILE_OK when the destination now holds exactly what was written). Once only.
    EFileResult Commit();
    bool IsOk() const { return m_Error == E_FILE_OK; }
    EFileResult GetError() const { return m_Error; }

private:
    static constexpr u32 KEEP_MODE = ~0u;
    void Discard();

    EFileResult m_Error = E_FILE_OK;
    SFile* m_Handle = nullptr;
    int m_Folder = -1;
    u32 m_Mode = 0;
    char m_TempName[32] = {};
    char m_Name[256] = {};
};

// Names other callers use for the operations above.

/// The owning file object.
typedef CScopedFile ScopedFile;

/// Whole-file load by path, zero-terminated when asked (FileLoadText) or not (FileLoad).
EFileResult FileReadAll(const char* path, bool zero_terminate, SAllocator* allocator, void** out_data,
                        u64* out_size);
/// FileLoad.
EFileResult FileReadAll(const char* path, SAllocator* allocator, void** out_data, u64* out_size);
/// FileLoad.
EFileResult FileReadWhole(const char* path, SAllocator* allocator, void** out_data, u64* out_size);
/// FileSave.
EFileResult FileWriteAll(const char* path, const void* data, u64 size);
/// Opens a file for writing (mode 1); null when it cannot be opened. Close it with FileClose.
SFile* FileOpenWrite(const char* path);
/// True for a handle that FileOpenWrite opened (not null).
bool FileIsOpen(SFile* file);
/// FilePrintf without the written count.
EFileResult FilePrintf(SFile* file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/// True when the path names an existing file, not a folder (PathIsFile); false for null or empty.
bool FileExists(const char* path);
