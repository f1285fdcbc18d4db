// Test helpers for the file, path and folder tests: a private temporary folder removed after the
// test, a scoped change of the current folder and environment variable, a counting allocator, and
// small file helpers written with the standard library so that they do not depend on the code under
// test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/corelibs/base/allocator.h"

namespace vdtest
{
/// Wraps the default allocator and counts live blocks, so that a test sees every block returned.
struct SCountingAllocator
{
    SAllocator m_Base = {&Alloc, &Free};
    int m_Live = 0;
    u64 m_LastSize = 0;

    static void* Alloc(SAllocator* a, u64 size, u32 alignment)
    {
        SCountingAllocator* self = reinterpret_cast<SCountingAllocator*>(a);
        ++self->m_Live;
        self->m_LastSize = size;
        return AllocatorAlloc(AllocatorGetDefault(), size, alignment);
    }
    static void Free(SAllocator* a, void* block)
    {
        --reinterpret_cast<SCountingAllocator*>(a)->m_Live;
        AllocatorFree(AllocatorGetDefault(), block);
    }
};

/// A fresh folder below the system's temporary folder, removed with everything in it afterwards.
class CTempFolder
{
public:
    CTempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/vdtest_XXXXXX";
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr) << "cannot make a temporary folder";
        m_Path = std::filesystem::canonical(pattern).string();
    }
    ~CTempFolder()
    {
        std::error_code ignored;
        // Undo permission changes made by a test so that everything can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(m_Path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        {
            if (!it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(m_Path, ignored);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    /// The folder joined with a relative name.
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

/// Changes the current folder for one scope.
class CScopedCurrentFolder
{
public:
    explicit CScopedCurrentFolder(const std::string& folder) : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CScopedCurrentFolder() { std::filesystem::current_path(m_Previous); }

private:
    std::filesystem::path m_Previous;
};

/// Sets (or, with no value, unsets) an environment variable for one scope.
class CScopedEnvironment
{
public:
    CScopedEnvironment(const char* name, std::optional<std::string> value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~CScopedEnvironment()
    {
        if (m_Previous)
            setenv(m_Name.c_str(), m_Previous->c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::optional<std::string> m_Previous;
};

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline bool IsSymlink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

/// Number of entries in a folder (0 for a missing one).
inline size_t CountEntries(const std::string& folder)
{
    std::error_code ignored;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ignored); it != std::filesystem::directory_iterator();
         it.increment(ignored))
        ++count;
    return count;
}

/// True when /dev/shm lies on another file system than `path`, for tests of moves across them.
inline bool SharedMemoryOnAnotherFileSystem(const std::string& path)
{
    struct stat here, shm;
    return stat(path.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev;
}

/// Tests that need to be refused by permission bits cannot run as root, who passes every such check.
inline bool RunningAsRoot()
{
    return geteuid() == 0;
}
} // namespace vdtest
