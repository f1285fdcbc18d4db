// Path translation, status queries and path text helpers over POSIX.
#include "libs/corelibs/file/path.h"

#include <cctype>
#include <initializer_list>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file_local.h"

namespace
{
// Seconds from 1601-01-01 to 1970-01-01, and 100 ns units per second.
constexpr i64 EPOCH_DIFFERENCE_SECONDS = 11644473600ll;
constexpr u64 FILE_TIME_UNITS_PER_SECOND = 10000000ull;

u64 FileTimeFromUnix(i64 seconds, u32 nanoseconds)
{
    if (seconds < -EPOCH_DIFFERENCE_SECONDS)
        return 0;
    return u64(seconds + EPOCH_DIFFERENCE_SECONDS) * FILE_TIME_UNITS_PER_SECOND + nanoseconds / 100;
}

EPathResult PathResultFromSystemError(int error)
{
    switch (error)
    {
    case 0:
        return E_PATH_RESULT_OK;
    case ENOENT:
    case ENOTDIR:
        return E_PATH_RESULT_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return E_PATH_RESULT_PATH_TO_LONG;
    case EACCES:
    case EPERM:
        return E_PATH_RESULT_PERMISSION_DENIED;
    case EINVAL:
        return E_PATH_RESULT_INVALID_ARGUMENT;
    default:
        return E_PATH_RESULT_UNKNOWN_ERROR;
    }
}

bool IsDotAt(const char* start, const char* at, bool boundary_at_start)
{
    if (at[0] != '.')
        return false;
    if (at == start)
        return PathIsSeparator(at[1]) || (boundary_at_start && at[1] == '\0');
    return PathIsSeparator(at[-1]) && (PathIsSeparator(at[1]) || at[1] == '\0');
}

bool IsDotDotAt(const char* start, const char* at, bool boundary_at_start)
{
    if (at[0] != '.' || at[1] != '.')
        return false;
    if (at == start)
        return PathIsSeparator(at[2]) || (boundary_at_start && at[2] == '\0');
    return PathIsSeparator(at[-1]) && (PathIsSeparator(at[2]) || at[2] == '\0');
}

enum EResolveResult
{
    E_RESOLVE_OK,
    E_RESOLVE_NO_ROOM,
    E_RESOLVE_ABOVE_ROOT,
};

// Appends `src` to out[0, *io_len), which holds an absolute folder ending in "/", writing separators
// as one "/", skipping "." components and applying ".." components. A ".." at "/" stays at "/" when
// `clamp` is set and fails otherwise. `capacity` includes the terminator, which is written on success.
// `boundary_at_start` treats the start of `src` as following a separator (so a lone "." or ".." is a
// component there too).
EResolveResult AppendResolved(char* out, u64* io_len, u64 capacity, const char* src, bool boundary_at_start,
                              bool clamp)
{
    u64 len = *io_len;
    const char* p = src;
    while (*p)
    {
        if (PathIsSeparator(*p))
        {
            if (out[len - 1] != '/')
            {
                if (len + 1 >= capacity)
                    return E_RESOLVE_NO_ROOM;
                out[len++] = '/';
            }
            ++p;
            continue;
        }
        if (IsDotAt(src, p, boundary_at_start))
        {
            for (++p; PathIsSeparator(*p); ++p)
            {
            }
            continue;
        }
        if (IsDotDotAt(src, p, boundary_at_start))
        {
            p += 2;
            // out ends in "/": step back to the "/" in front of the last component.
            if (len < 2)
            {
                if (!clamp)
                    return E_RESOLVE_ABOVE_ROOT;
                continue;
            }
            u64 j = len - 2;
            while (j > 0 && out[j] != '/')
                --j;
            if (out[j] != '/')
            {
                if (!clamp)
                    return E_RESOLVE_ABOVE_ROOT;
                continue;
            }
            len = j + 1;
            continue;
        }
        if (len + 1 >= capacity)
            return E_RESOLVE_NO_ROOM;
        out[len++] = *p++;
    }
    out[len] = '\0';
    *io_len = len;
    return E_RESOLVE_OK;
}

char* CopyText(SAllocator* allocator, const char* text, u64 length)
{
    char* copy = static_cast<char*>(AllocatorAlloc(allocator, length + 1, 1));
    if (copy)
    {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}
} // namespace

CTranslatedPath::CTranslatedPath(const char* path)
{
    m_Result = PathInternalTranslatePath(path, m_Inline, INLINE_SIZE);
    if (m_Result)
        return;
    m_Error = errno;
    if (m_Error != ENAMETOOLONG)
        return;
    SAllocator* allocator = AllocatorGetDefault();
    m_Heap = static_cast<char*>(AllocatorAlloc(allocator, ULV_MAX_PATH_LENGTH, 1));
    if (!m_Heap)
    {
        m_Error = ENOMEM;
        return;
    }
    m_Result = PathInternalTranslatePath(path, m_Heap, ULV_MAX_PATH_LENGTH);
    m_Error = m_Result ? 0 : errno;
}

CTranslatedPath::~CTranslatedPath()
{
    AllocatorFree(AllocatorGetDefault(), m_Heap);
}

int CTranslatedPath::ReportFailure() const
{
    VD_ASSERT_MSG(!TooLong(), "path does not fit %u bytes once made absolute", ULV_MAX_PATH_LENGTH);
    return m_Error;
}

char* PathInternalTranslatePath(const char* path, char* out, u64 out_size)
{
    if (!path || !out || out_size < 2)
    {
        errno = EINVAL;
        return nullptr;
    }
    if (!path[0])
    {
        errno = ENOENT;
        return nullptr;
    }
    u64 len = 0;
    if (PathIsSeparator(path[0]))
    {
        out[len++] = '/';
    }
    else
    {
        if (!getcwd(out, out_size))
        {
            if (errno == ERANGE)
                errno = ENAMETOOLONG;
            return nullptr;
        }
        len = std::strlen(out);
        if (out[len - 1] != '/')
        {
            if (len + 1 >= out_size)
            {
                errno = ENAMETOOLONG;
                return nullptr;
            }
            out[len++] = '/';
        }
    }
    if (AppendResolved(out, &len, out_size, path, true, true) != E_RESOLVE_OK)
    {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    return out;
}

EPathResult PathStat(const char* path, SPathInfo* out_info)
{
    SPathInfo info = {};
    if (out_info)
        *out_info = info;
    if (!path || !path[0])
        return E_PATH_RESULT_INVALID_ARGUMENT;
    CTranslatedPath translated(path);
    if (!translated.Get())
        return PathResultFromSystemError(translated.Error());

    struct statx sx;
    if (statx(AT_FDCWD, translated.Get(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return PathResultFromSystemError(errno);
    const bool directory = S_ISDIR(sx.stx_mode);
    info.m_Flags = directory ? E_PATH_FLAG_DIRECTORY : E_PATH_FLAG_FILE;
    info.m_Size = directory ? 0 : sx.stx_size;
    info.m_AccessTime = FileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    info.m_WriteTime = FileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    const statx_timestamp& birth = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    info.m_CreationTime = FileTimeFromUnix(birth.tv_sec, birth.tv_nsec);
    if (out_info)
        *out_info = info;
    return E_PATH_RESULT_OK;
}

bool PathIsFile(const char* path)
{
    SPathInfo info;
    return PathStat(path, &info) == E_PATH_RESULT_OK && (info.m_Flags & E_PATH_FLAG_FILE) != 0;
}

bool PathIsDirectory(const char* path)
{
    SPathInfo info;
    return PathStat(path, &info) == E_PATH_RESULT_OK && (info.m_Flags & E_PATH_FLAG_DIRECTORY) != 0;
}

const char* PathGetResultName(u32 result)
{
    switch (result)
    {
#define VD_PATH_RESULT_CASE(value, name, text)                                                               \
    case value:                                                                                              \
        return text;
        VD_PATH_RESULT_LIST(VD_PATH_RESULT_CASE)
#undef VD_PATH_RESULT_CASE
    default:
        return "Unknown result!";
    }
}

bool PathIsAbsolute(const char* path)
{
    return path && PathIsSeparator(path[0]);
}

bool PathIsAccessible(const char* path, u32 flags)
{
    if (!path)
        return false;
    int mode = F_OK;
    if (flags & 1u)
        mode |= R_OK;
    if (flags & 2u)
        mode |= W_OK;
    return access(path, mode) == 0;
}

const char* PathGetFileName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
    {
        if (PathIsSeparator(*p))
            name = p + 1;
    }
    return name;
}

const char* PathGetExtension(const char* path)
{
    const char* extension = nullptr;
    const char* p = path;
    for (; *p; ++p)
    {
        if (*p == '.')
            extension = p + 1;
        else if (PathIsSeparator(*p))
            extension = nullptr;
    }
    return extension ? extension : p;
}

char* PathNormalizeSlashes(char* path)
{
    char* write = path;
    char previous = '\0';
    for (const char* read = path; *read; ++read)
    {
        const char ch = *read == '\\' ? '/' : *read;
        if (!(ch == '/' && previous == '/'))
            *write++ = ch;
        previous = ch;
    }
    if (write != path && write[-1] == '/')
        --write;
    *write = '\0';
    return path;
}

char* PathToLower(char* text)
{
    if (!text)
        return nullptr;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

bool PathIsSeparator(char ch)
{
    return ch == '/' || ch == '\\';
}

bool PathIsDotComponent(const char* start, const char* at)
{
    return IsDotAt(start, at, false);
}

bool PathIsDotDotComponent(const char* start, const char* at)
{
    return IsDotDotAt(start, at, false);
}

char* PathMakeAbsolute(const char* path, SAllocator* allocator)
{
    if (!path)
        return nullptr;
    const u64 path_length = std::strlen(path);
    if (PathIsAbsolute(path))
        return CopyText(allocator, path, path_length);

    // Room for the folder, one "/", the path and the terminator; resolving never lengthens the path.
    u64 len = 0;
    const u64 extra = path_length + 1;
    char* out = PathGetCurrentDirectoryEx(allocator, extra, &len);
    if (!out)
        return nullptr;
    const u64 capacity = len + extra + 1;
    if (out[len - 1] != '/')
        out[len++] = '/';
    if (AppendResolved(out, &len, capacity, path, false, false) != E_RESOLVE_OK)
    {
        AllocatorFree(allocator, out);
        return nullptr;
    }
    return out;
}

char* PathGetCurrentDirectory(SAllocator* allocator)
{
    return PathGetCurrentDirectoryEx(allocator, 0, nullptr);
}

char* PathGetCurrentDirectoryEx(SAllocator* allocator, u64 extra, u64* out_length)
{
    // The kernel reports at most one page of current folder.
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof(folder)))
        return nullptr;
    const u64 length = std::strlen(folder);
    char* text = static_cast<char*>(AllocatorAlloc(allocator, length + extra + 1, 1));
    if (!text)
        return nullptr;
    std::memcpy(text, folder, length + 1);
    if (out_length)
        *out_length = length;
    return text;
}

char* PathGetTempDirectory(SAllocator* allocator)
{
    const char* folder = nullptr;
    for (const char* name : {"TMPDIR", "TEMP", "TMP"})
    {
        const char* value = std::getenv(name);
        if (value && value[0])
        {
            folder = value;
            break;
        }
    }
    if (!folder)
        folder = "/tmp";
    return CopyText(allocator, folder, std::strlen(folder));
}

bool PathGetProgramStateFolder(char* out, u64 out_size)
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    int length = -1;
    if (state && state[0] == '/')
        length = std::snprintf(out, out_size, "%s/vordale", state);
    else if (home && home[0] == '/')
        length = std::snprintf(out, out_size, "%s/.local/state/vordale", home);
    if (length < 0 || u64(length) >= out_size)
        return false;
    // Each missing folder on the way, from the root down; an existing one is fine.
    for (char* slash = std::strchr(out + 1, '/');; slash = std::strchr(slash + 1, '/'))
    {
        if (slash)
            *slash = '\0';
        const bool made = mkdir(out, 0700) == 0 || errno == EEXIST;
        if (slash)
            *slash = '/';
        if (!made)
            return false;
        if (!slash)
            break;
    }
    struct stat st;
    return stat(out, &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathIsPlainName(const char* name)
{
    return name && name[0] && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}
