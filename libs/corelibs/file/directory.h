// Folders: directory results, creating and removing one folder, listing a folder, copying and
// removing whole folder trees, and random temporary names.
#pragma once

#include "libs/corelibs/base/types.h"

// Directory results: value, enumerator, text.
#define VD_DIRECTORY_RESULT_LIST(X)                                                                          \
    X(0, E_DIRECTORY_RESULT_OK, "No error")                                                                  \
    X(1, E_DIRECTORY_RESULT_UNKNOWN_ERROR, "Unknown error")                                                  \
    X(2, E_DIRECTORY_RESULT_ALREADY_EXISTS, "The directory already existed")                                 \
    X(3, E_DIRECTORY_RESULT_PATH_NOT_FOUND, "Could not find the path to the directory")                      \
    X(4, E_DIRECTORY_RESULT_BAD_HANDLE, "Bad handle passed to the function")                                 \
    X(5, E_DIRECTORY_RESULT_SYSTEM_FILE_LIMIT,                                                               \
      "The system-wide limit on the total number of open files has been reached")                            \
    X(6, E_DIRECTORY_RESULT_PROCESS_FILE_LIMIT,                                                              \
      "The per-process limit on the number of open file descriptors has been reached")                       \
    X(7, E_DIRECTORY_RESULT_PERMISSION_DENIED, "Permission denied")                                          \
    X(8, E_DIRECTORY_RESULT_OUT_OF_MEMORY, "Insufficient memory to complete the operation")                  \
    X(9, E_DIRECTORY_RESULT_NOT_A_DIRECTORY, "Name is not a directory")                                      \
    X(10, E_DIRECTORY_RESULT_SYMLINK_LOOP,                                                                   \
      "A loop exists in symbolic links encountered during resolution of the path argument")                  \
    X(11, E_DIRECTORY_RESULT_NAME_TOO_LONG, "The length of a component of a pathname is longer than {NAME_MAX}") \
    X(12, E_DIRECTORY_RESULT_TOO_MANY_LINKS, "The link count of the parent directory would exceed {LINK_MAX}")  \
    X(13, E_DIRECTORY_RESULT_READ_ONLY, "The parent directory resides on a read-only file system")            \
    X(14, E_DIRECTORY_RESULT_DOT_LAST, "Pathname has '.' as last component")                                 \
    X(15, E_DIRECTORY_RESULT_BAD_ADDRESS, "Pathname points outside your accessible address space")           \
    X(16, E_DIRECTORY_RESULT_NOT_EMPTY, "Pathname contains entries other than . and ..")                     \
    X(17, E_DIRECTORY_RESULT_IO_ERROR, "An I/O error occured.")

enum EDirectoryResult : u32
{
#define VD_DIRECTORY_RESULT_ENUM(value, name, text) name = value,
    VD_DIRECTORY_RESULT_LIST(VD_DIRECTORY_RESULT_ENUM)
#undef VD_DIRECTORY_RESULT_ENUM
};

/// Kinds of SDirectoryEntry::m_Type (the POSIX mode bits of those kinds).
enum EDirectoryEntryType : u32
{
    E_DIRECTORY_ENTRY_DEVICE = 0x2000, ///< anything that is neither a folder nor a regular file
    E_DIRECTORY_ENTRY_FOLDER = 0x4000,
    E_DIRECTORY_ENTRY_FILE = 0x8000,
};

/// One listed entry; owned by its listing handle and overwritten by the next read.
struct SDirectoryEntry
{
    static constexpr u32 MAX_NAME = 260;
    char m_Name[MAX_NAME + 1]; ///< the entry's name, zero-terminated
    u64 m_NameLength;          ///< bytes of m_Name without the terminator
    u32 m_Type;                ///< EDirectoryEntryType of what the entry names (symbolic links followed)
};

/// An open listing.
struct SDirectoryHandle;

/// Directory result for an errno value (each to the nearest result; 0 also gives unknown error,
/// since it is asked only after a failure).
EDirectoryResult DirectoryResultFromSystemError(int error);

/// The calling thread's errno as a directory result.
EDirectoryResult DirectoryResultFromSystemError();

/// Directory result for a file result (EFileResult), each to the nearest result.
EDirectoryResult DirectoryResultFromFileResult(u32 file_result);

/// Text of a directory result; "" for a value outside the table.
const char* DirectoryGetResultString(u32 result);

/// Creates one folder; its parent must exist. An existing entry of that name gives ALREADY_EXISTS.
EDirectoryResult DirectoryCreate(const char* path);

/// Removes one empty folder; a folder with entries gives NOT_EMPTY.
EDirectoryResult DirectoryRemove(const char* path);

/// Starts a listing of a folder; `*out_handle` is null on failure.
EDirectoryResult DirectoryOpen(const char* path, SDirectoryHandle** out_handle);

/// The next entry other than "." and "..", or null at the end (and from then on).
const SDirectoryEntry* DirectoryReadEntry(SDirectoryHandle* handle);

/// Ends a listing and frees the handle. A null handle gives BAD_HANDLE.
EDirectoryResult DirectoryClose(SDirectoryHandle* handle);

/// DirectoryCopyEx with flags 0.
EDirectoryResult DirectoryCopy(const char* src_path, const char* dst_path);

/// Copies the folder tree `src_path` into `dst_path` (created when missing). Flag bit 0
/// (E_FILE_COPY_REPLACE_EXISTING) lets existing destination files be replaced; without it an existing
/// file stops the copy with ALREADY_EXISTS. Symbolic links inside the tree are copied as links and
/// never followed; other special entries are skipped. Stops at the first failure, leaving what was
/// copied. A source that is not a folder gives PATH_NOT_FOUND.
EDirectoryResult DirectoryCopyEx(const char* src_path, const char* dst_path, u32 flags);

/// DirectoryRemoveTreeEx with the temporary folder as root.
EDirectoryResult DirectoryRemoveTree(const char* path);

/// Removes the folder tree `path`: every entry is first moved into `root` (an existing folder, best on
/// the same file system) under a fresh random name and deleted there; an entry that cannot be moved
/// is deleted where it is. Symbolic links are removed, never followed; a `path` that is itself a link
/// is not a folder. `path` not a folder gives NOT_A_DIRECTORY, `root` not a folder PATH_NOT_FOUND.
EDirectoryResult DirectoryRemoveTreeEx(const char* path, const char* root);

/// Writes root + "/" + prefix + "_" + ten random characters from "a" to "y" and "0" to "9" into the
/// buffer and returns the formatter's result; when that is not between 1 and buffer_size - 1 the
/// buffer holds the empty text. An empty or null root is a caller error: empty buffer, -1.
int DirectoryMakeTempName(char* buffer, u64 buffer_size, const char* prefix, const char* root);

/// Next output of the 32-bit permuted congruential generator behind the temporary names; advances
/// `*state`.
u32 DirectoryRandomNext(u32* state);
