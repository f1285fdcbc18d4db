// Executable and module paths from /proc/self/exe and the dynamic linker; program start with
// posix_spawn.
#include "libs/corelibs/file/process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/path.h"

extern char** environ;

namespace
{
// Reads the executable's path (the kernel's link /proc/self/exe) into a new block from the default
// allocator, growing the block until the whole link fits. Null on failure.
char* ReadExecutableLink(u64* out_length)
{
    SAllocator* allocator = AllocatorGetDefault();
    for (u64 size = PATH_MAX; size <= ULV_MAX_PATH_LENGTH * 2u; size *= 2)
    {
        char* text = static_cast<char*>(AllocatorAlloc(allocator, size, 1));
        if (!text)
            return nullptr;
        const ssize_t length = readlink("/proc/self/exe", text, size);
        if (length < 0)
        {
            AllocatorFree(allocator, text);
            return nullptr;
        }
        if (u64(length) < size)
        {
            text[length] = '\0';
            *out_length = u64(length);
            return text;
        }
        AllocatorFree(allocator, text);
    }
    return nullptr;
}

// Copies `path` (length bytes) without terminator into the caller's buffer when it fits and reports
// the folder length; returns the length either way.
i32 DeliverPath(const char* path, u64 length, char* buffer, u32 capacity, u32* out_folder_length)
{
    if (length > u64(INT32_MAX))
        return -1;
    if (buffer && length <= capacity)
    {
        std::memcpy(buffer, path, length);
        const char* slash = static_cast<const char*>(memrchr(path, '/', length));
        if (out_folder_length && slash)
            *out_folder_length = u32(slash - path);
    }
    return i32(length);
}

i32 QueryExecutable(char* buffer, u32 capacity, u32* out_folder_length)
{
    u64 length = 0;
    char* path = ReadExecutableLink(&length);
    if (!path)
        return -1;
    const i32 result = DeliverPath(path, length, buffer, capacity, out_folder_length);
    AllocatorFree(AllocatorGetDefault(), path);
    return result;
}

// Fills the caller's buffer for ProcessGetExecutablePath / ProcessGetExecutableDirectory.
i32 GetExecutablePathOrFolder(char* buffer, u32 outpath_size, bool folder)
{
    if (buffer)
    {
        VD_ASSERT(outpath_size > 0);
        if (outpath_size == 0)
            return -1;
        buffer[0] = '\0';
    }
    u64 length = 0;
    char* path = ReadExecutableLink(&length);
    if (!path)
        return -1;
    i32 result = length > u64(INT32_MAX) ? -1 : i32(length);
    if (result >= 0 && buffer && length + 1 <= outpath_size)
    {
        std::memcpy(buffer, path, length + 1);
        char* slash = folder ? std::strrchr(buffer, '/') : nullptr;
        if (slash)
        {
            *slash = '\0';
            result = i32(slash - buffer);
        }
        PathNormalizeSlashes(buffer);
    }
    AllocatorFree(AllocatorGetDefault(), path);
    return result;
}
} // namespace

i32 ProcessGetExecutablePath(char* buffer, u32 outpath_size)
{
    return GetExecutablePathOrFolder(buffer, outpath_size, false);
}

i32 ProcessGetExecutableDirectory(char* buffer, u32 outpath_size)
{
    return GetExecutablePathOrFolder(buffer, outpath_size, true);
}

i32 ProcessQueryExecutablePath(char* buffer, u32 capacity, u32* out_folder_length)
{
    return QueryExecutable(buffer, capacity, out_folder_length);
}

__attribute__((noinline)) i32 ProcessQueryModulePath(char* buffer, u32 capacity, u32* out_folder_length)
{
    Dl_info info;
    link_map* module = nullptr;
    void* caller = __builtin_return_address(0);
    if (dladdr1(caller, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || !module)
        return -1;
    // The main program's entry has an empty name.
    if (!module->l_name || !module->l_name[0])
        return QueryExecutable(buffer, capacity, out_folder_length);
    char* full = realpath(module->l_name, nullptr);
    if (!full)
        return -1;
    const i32 result = DeliverPath(full, std::strlen(full), buffer, capacity, out_folder_length);
    std::free(full);
    return result;
}

EFileResult ProcessRunAndWait(const char* const* argv, i32* out_exit_code)
{
    VD_ASSERT(argv != 0 && argv[0] != 0);
    if (!argv || !argv[0])
        return E_FILE_INVALID_ARGUMENT;
    pid_t pid = 0;
    // posix_spawn takes the vector as char* const*; it does not change the texts.
    const int error = posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (error != 0)
        return FileResultFromSystemError(error);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return FileGetLastError();
    }
    if (out_exit_code)
        *out_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return E_FILE_OK;
}

u32 GetExecutablePath(char* buffer, u32 size)
{
    if (!buffer || size == 0)
        return 0;
    const i32 length = ProcessGetExecutablePath(buffer, size);
    return length > 0 && u32(length) < size ? u32(length) : 0;
}
