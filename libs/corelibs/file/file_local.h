// Internals shared by the file, path, directory and process sources: translated-path holder, the
// handle encoding and the descriptor-relative copy and move that the tree operations build on.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "libs/corelibs/file/file.h"
#include "libs/corelibs/file/path.h"

/// Holds the translated (absolute, normalised) form of a path: a small inline buffer first, a
/// ULV_MAX_PATH_LENGTH heap buffer from the default allocator when the inline one is too small.
class CTranslatedPath
{
public:
    explicit CTranslatedPath(const char* path);
    ~CTranslatedPath();
    CTranslatedPath(const CTranslatedPath&) = delete;
    CTranslatedPath& operator=(const CTranslatedPath&) = delete;

    /// The translated text, or null when translation failed.
    char* Get() const { return m_Result; }
    /// errno of a failed translation (as PathInternalTranslatePath sets it).
    int Error() const { return m_Error; }
    /// True when the failure is a result too long for the buffer.
    bool TooLong() const { return m_Result == nullptr && m_Error == ENAMETOOLONG; }
    /// For an operation that must not touch the file system with this path: asserts that the failure
    /// is not a caller's over-long path and returns the errno to report.
    int ReportFailure() const;

private:
    static constexpr u32 INLINE_SIZE = 512;
    char m_Inline[INLINE_SIZE];
    char* m_Heap = nullptr;
    char* m_Result = nullptr;
    int m_Error = 0;
};

/// A file handle wraps a descriptor so that descriptor 0 is not the null handle.
inline SFile* FileHandleFromDescriptor(int fd)
{
    return reinterpret_cast<SFile*>(static_cast<uintptr_t>(fd) + 1);
}
inline int FileHandleToDescriptor(SFile* file)
{
    return static_cast<int>(reinterpret_cast<uintptr_t>(file) - 1);
}

/// Fills `out` with a hidden temporary name for a file being written beside its destination.
void FileMakeTempName(char (&out)[32]);

/// Creates the entry `name` in folder `dir` through `create` (dir, name) -> EFileResult, which makes
/// the entry exclusively (EEXIST gives E_FILE_EXISTS) and removes what it made when it fails half-way.
/// Without `replace` an existing entry stops it. With `replace` the entry is made under a fresh
/// temporary name and renamed over `name`, so an existing entry (a symbolic link included) is
/// replaced as a whole, never written through.
template <typename TCreate>
EFileResult FileCreateAt(int dir, const char* name, bool replace, TCreate create)
{
    if (!replace)
        return create(dir, name);
    char temp_name[32];
    EFileResult result = E_FILE_EXISTS;
    for (u32 attempt = 0; attempt < 20 && result == E_FILE_EXISTS; ++attempt)
    {
        FileMakeTempName(temp_name);
        result = create(dir, temp_name);
    }
    if (result != E_FILE_OK)
        return result;
    if (renameat(dir, temp_name, dir, name) != 0)
    {
        result = FileGetLastError();
        unlinkat(dir, temp_name, 0);
    }
    return result;
}

/// Copies the regular file `src_name` (relative to `src_dir`) to `dst_name` (relative to `dst_dir`).
/// Flag E_FILE_COPY_REPLACE_EXISTING replaces an existing destination as FileCreateAt does.
/// `follow_source` false refuses a source that is a symbolic link.
EFileResult FileCopyAt(int src_dir, const char* src_name, int dst_dir, const char* dst_name, u32 flags,
                       bool follow_source);

/// Renames an entry between two folders; without `replace` an existing destination fails with EEXIST.
/// Returns 0 or the errno of the failure.
int FileRenameAt(int src_dir, const char* src_name, int dst_dir, const char* dst_name, bool replace);

/// Fills `out` with `count` random characters from "a" to "y" and "0" to "9", seeded from the
/// monotonic clock.
void DirectoryRandomCharacters(char* out, u32 count);
