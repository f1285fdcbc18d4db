// Shared by the fuzz targets and their seed writers: a logger that writes nowhere (refused input is the
// normal case), a check that stops the run where libFuzzer can see it, an aligned private copy of the
// input, the writing of one seed file and a scratch folder for readers that take a file name.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/corelibs/base/log.h"

/// Starts the log once with a silent stream, so that refused inputs do not flood the output.
inline void FuzzQuietLog()
{
    static bool done = [] {
        static SLogStream quiet;
        SLogInitParams params;
        params.m_Stream0 = &quiet;
        LogInit(params);
        return true;
    }();
    (void)done;
}

/// Traps when an invariant of an accepted input does not hold.
inline void FuzzCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}

/// The input copied into a block of exactly `size` bytes, 16-byte aligned (data files are loaded into
/// aligned blocks, so the readers may expect that). Nothing follows the last byte: a read one byte past
/// the input is an overflow the address sanitizer reports.
struct SFuzzAlignedCopy
{
    SFuzzAlignedCopy(const u8* data, size_t size) : m_Bytes(new u8[size]), m_Size(size)
    {
        static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "blocks of new are 16-byte aligned");
        if (size)
            std::memcpy(m_Bytes.get(), data, size);
    }
    u8* Data() { return m_Bytes.get(); }
    std::unique_ptr<u8[]> m_Bytes;
    size_t m_Size;
};

/// True when a fixed text field holds its terminator.
template <size_t N>
bool FuzzTerminated(const char (&text)[N])
{
    return std::memchr(text, 0, N) != nullptr;
}

/// The bytes of a file; empty when it cannot be read.
inline std::vector<u8> FuzzLoadFile(const std::string& path)
{
    std::vector<u8> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        u8 chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
    }
    return bytes;
}

/// Writes one seed file; false when it cannot be written whole.
inline bool FuzzWriteSeed(const std::string& path, const void* bytes, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}
inline bool FuzzWriteSeed(const std::string& path, const std::vector<u8>& bytes)
{
    return FuzzWriteSeed(path, bytes.data(), bytes.size());
}
inline bool FuzzWriteSeed(const std::string& path, const std::string& text)
{
    return FuzzWriteSeed(path, text.data(), text.size());
}

/// A fresh folder under the temporary folder for readers that take a file name, removed with its
/// contents when the run ends.
class CFuzzScratchFolder
{
public:
    CFuzzScratchFolder()
    {
        char name[] = "/tmp/vdfuzzXXXXXX";
        if (mkdtemp(name))
            m_Path = name;
    }
    ~CFuzzScratchFolder()
    {
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path);
    }
    CFuzzScratchFolder(const CFuzzScratchFolder&) = delete;
    CFuzzScratchFolder& operator=(const CFuzzScratchFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string Join(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};
