// Path queries and path text helpers: translation to the absolute normalised form handed to the
// kernel, status queries, file-name and extension helpers, the current and temporary folders.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

/// Longest UTF-8 path (terminator included) that the file operations accept, and the size of the
/// buffer a translated path is written into.
constexpr u32 ULV_MAX_PATH_LENGTH = 32768;

// Path results: value, enumerator, name text.
#define VD_PATH_RESULT_LIST(X)                                                                               \
    X(0, E_PATH_RESULT_OK, "E_PATH_RESULT_OK")                                                               \
    X(1, E_PATH_RESULT_PATH_NOT_FOUND, "E_PATH_RESULT_PATH_NOT_FOUND")                                       \
    X(2, E_PATH_RESULT_PATH_TO_LONG, "E_PATH_RESULT_PATH_TO_LONG")                                           \
    X(3, E_PATH_RESULT_PERMISSION_DENIED, "E_PATH_RESULT_PERMISSION_DENIED")                                 \
    X(4, E_PATH_RESULT_INVALID_ARGUMENT, "Unknown result!")                                                  \
    X(5, E_PATH_RESULT_UNKNOWN_ERROR, "E_PATH_RESULT_UNKNOWN_ERROR")                                         \
    X(6, E_PATH_RESULT_PLATFORM_UNSUPPORTED, "E_PATH_RESULT_PLATFORM_UNSUPPORTED")

enum EPathResult : u32
{
#define VD_PATH_RESULT_ENUM(value, name, text) name = value,
    VD_PATH_RESULT_LIST(VD_PATH_RESULT_ENUM)
#undef VD_PATH_RESULT_ENUM
};

/// Bits of SPathInfo::m_Flags: exactly one is set for an existing path.
enum EPathFlags : u32
{
    E_PATH_FLAG_DIRECTORY = 1u << 0,
    E_PATH_FLAG_FILE = 1u << 1,
};

/// What PathStat reports. Times are in 100 ns units since 1601-01-01 UTC, so that they keep the
/// scale of time stamps stored by data written elsewhere.
struct SPathInfo
{
    u64 m_Size;         ///< size in bytes; 0 for a folder
    u64 m_AccessTime;   ///< last access
    u64 m_WriteTime;    ///< last modification
    u64 m_CreationTime; ///< birth time; the status-change time where the file system keeps no birth time
    u32 m_Flags;        ///< EPathFlags
};

/// Writes the absolute, lexically normalised form of `path` into `out` (`out_size` bytes, terminator
/// included): relative paths are resolved against the current folder, "\" and "/" both separate,
/// runs of separators collapse, "." components vanish and ".." removes the previous component (never
/// climbing above "/"). A trailing separator is kept. Returns `out`, or null with errno set: EINVAL
/// for a null path, ENOENT for an empty one, ENAMETOOLONG for a result that does not fit, else the
/// current-folder query's error.
char* PathInternalTranslatePath(const char* path, char* out, u64 out_size);

/// Status of the file or folder a path names (symbolic links followed). `out_info` is zeroed first
/// and filled on success; null or empty path gives E_PATH_RESULT_INVALID_ARGUMENT.
EPathResult PathStat(const char* path, SPathInfo* out_info);

/// True when PathStat succeeds and the path is not a folder.
bool PathIsFile(const char* path);

/// True when PathStat succeeds and the path is a folder.
bool PathIsDirectory(const char* path);

/// Name text of a path result; E_PATH_RESULT_INVALID_ARGUMENT and unknown values give "Unknown result!".
const char* PathGetResultName(u32 result);

/// True for a path that starts with "/" or "\" (both separate folders here); false otherwise.
bool PathIsAbsolute(const char* path);

/// Access test on the path as given (not translated): flags bit 0 asks for read, bit 1 for write
/// permission, no bit for existence only.
bool PathIsAccessible(const char* path, u32 flags);

/// Pointer just behind the last "/" or "\" of `path`, or `path` itself when it has none.
const char* PathGetFileName(const char* path);

/// Pointer just behind the last "." when no separator follows it, else the terminator (empty text).
const char* PathGetExtension(const char* path);

/// In place: "\" becomes "/", runs of "/" collapse to one, one trailing "/" is dropped. Returns `path`.
char* PathNormalizeSlashes(char* path);

/// In place: every byte through tolower. Null passes through. Returns `text`.
char* PathToLower(char* text);

/// True for "/" and "\".
bool PathIsSeparator(char ch);

/// Whether the "." at `at` of the text starting at `start` is a whole component: at the very start
/// only when a separator follows; elsewhere after a separator and before a separator or the end.
bool PathIsDotComponent(const char* start, const char* at);

/// As PathIsDotComponent, for the ".." at `at`.
bool PathIsDotDotComponent(const char* start, const char* at);

/// New text (alignment 1, from `allocator`; the caller frees it there): an absolute path is copied as
/// it is; a relative one is appended to the current folder with separators collapsed to "/", "."
/// components dropped and ".." components applied. Null when allocation fails or a ".." would climb
/// above "/".
char* PathMakeAbsolute(const char* path, SAllocator* allocator);

/// The current folder as new text from `allocator`, or null.
char* PathGetCurrentDirectory(SAllocator* allocator);

/// As PathGetCurrentDirectory with `extra` more bytes of room behind the terminator; the length
/// (without `extra`) goes to `out_length` when it is not null.
char* PathGetCurrentDirectoryEx(SAllocator* allocator, u64 extra, u64* out_length);

/// The temporary folder as new text from `allocator`: the first of TMPDIR, TEMP and TMP that is set
/// and not empty, else "/tmp". Null only when allocation fails.
char* PathGetTempDirectory(SAllocator* allocator);

/// The program's own folder for files that settings ask it to write (traces): "$XDG_STATE_HOME/vordale"
/// when that variable holds an absolute path, else "$HOME/.local/state/vordale". Missing folders on the
/// way are made (mode 0700). Written to `out` (no allocation, so usable before the memory system); false
/// when neither variable helps, the text does not fit or the folder cannot be made.
bool PathGetProgramStateFolder(char* out, u64 out_size);

/// True for a plain file name: not empty, no "/" and not "." or "..", so that it names an entry of the
/// folder it is joined to and nothing outside it.
bool PathIsPlainName(const char* name);
