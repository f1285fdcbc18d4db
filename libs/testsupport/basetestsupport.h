// Test helpers of the base services: a scratch folder, the working directory moved into it, and the
// memory system for tests whose code allocates from the engine heaps.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/file/path.h"

/// A fresh folder under the temporary folder, removed with everything in it at the end.
class CBaseTestFolder
{
public:
    CBaseTestFolder()
    {
        char* temp = PathGetTempDirectory(AllocatorGetDefault());
        char name[1024];
        DirectoryMakeTempName(name, sizeof(name), "vdbase", temp);
        AllocatorFree(AllocatorGetDefault(), temp);
        m_Path = name;
        DirectoryCreate(m_Path.c_str());
    }
    ~CBaseTestFolder() { DirectoryRemoveTree(m_Path.c_str()); }
    CBaseTestFolder(const CBaseTestFolder&) = delete;
    CBaseTestFolder& operator=(const CBaseTestFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    /// The folder's path followed by "/".
    std::string Prefix() const { return m_Path + "/"; }
    std::string Join(const std::string& name) const { return m_Path + "/" + name; }
    /// Writes a file below the folder, creating the folders on its way.
    void Write(const std::string& name, const std::string& content) const
    {
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            DirectoryCreate(Join(name.substr(0, slash)).c_str());
        // Written in place, as an editor that rewrites a file does (a save would rename a new file over it).
        CScopedFile file(Join(name).c_str(), E_FILE_MODE_WRITE);
        file.Write(content.data(), content.size());
        file.Close();
        ASSERT_TRUE(file.IsOk());
    }
    /// The whole text of a file below the folder, "<missing>" when it cannot be read.
    std::string Read(const std::string& name) const
    {
        char* text = nullptr;
        if (FileLoadText(Join(name).c_str(), AllocatorGetDefault(), &text, nullptr) != E_FILE_OK)
            return "<missing>";
        std::string result = text;
        AllocatorFree(AllocatorGetDefault(), text);
        return result;
    }

private:
    std::string m_Path;
};

/// Makes a folder the working directory and restores the previous one at the end.
class CWorkingDirectoryScope
{
public:
    explicit CWorkingDirectoryScope(const std::string& path)
    {
        char previous[4096];
        m_Previous = getcwd(previous, sizeof(previous)) ? previous : ".";
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~CWorkingDirectoryScope() { EXPECT_EQ(chdir(m_Previous.c_str()), 0); }

private:
    std::string m_Previous;
};

/// Starts the memory system when nothing else has, and stops it again at the end.
class CMemorySystemScope
{
public:
    CMemorySystemScope()
    {
        if (MemoryIsInitialized())
            return;
        SMemoryInitParams params;
        std::memset(&params, 0, sizeof(params));
        m_Started = MemoryInit(&params) == 0;
    }
    ~CMemorySystemScope()
    {
        if (m_Started)
            MemoryShutdown();
    }

private:
    bool m_Started = false;
};
