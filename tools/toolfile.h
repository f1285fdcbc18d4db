// Writing a tool's output file whole: the bytes go to a temporary file beside it, which is flushed to
// disk and then renamed over the file, so that a failed run never leaves a half-written file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "libs/corelibs/base/types.h"

/// Writes `bytes` to `path` (making its folder first); false, after a line on standard error that names
/// `tool` and the file, when that fails.
inline bool ToolWriteFile(const char* tool, const std::filesystem::path& path, const std::vector<u8>& bytes)
{
    std::error_code error;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    if (error)
    {
        std::fprintf(stderr, "%s: cannot make the folder of %s: %s\n", tool, path.c_str(), error.message().c_str());
        return false;
    }
    const std::filesystem::path temporary = path.string() + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
    {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, temporary.c_str());
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool synced = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !synced || !closed)
    {
        std::fprintf(stderr, "%s: writing %s failed\n", tool, temporary.c_str());
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
    {
        std::fprintf(stderr, "%s: cannot move %s into place: %s\n", tool, path.c_str(), error.message().c_str());
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
