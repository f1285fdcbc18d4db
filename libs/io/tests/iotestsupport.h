// Test helpers of the I/O library: a scratch folder removed after the test, and a capture of log lines.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/log.h"
#include "libs/testsupport/logcapturebase.h"
#include "libs/corelibs/file/path.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/io/vfs.h"

/// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class CScratchFolder
{
public:
    CScratchFolder()
    {
        char name[512];
        char* temp = PathGetTempDirectory(AllocatorGetDefault());
        DirectoryMakeTempName(name, sizeof(name), "vdio", temp);
        AllocatorFree(AllocatorGetDefault(), temp);
        m_Path = name;
        DirectoryCreate(m_Path.c_str());
    }
    ~CScratchFolder() { DirectoryRemoveTree(m_Path.c_str()); }
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    /// Writes a file below the folder, creating the folders on its way.
    void Write(const std::string& name, const std::string& content) const
    {
        std::string path = m_Path;
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            DirectoryCreate((m_Path + "/" + name.substr(0, slash)).c_str());
        path += "/" + name;
        ASSERT_EQ(E_FILE_OK, FileSave(path.c_str(), content.data(), content.size()));
    }

private:
    std::string m_Path;
};

/// A VFS for the length of a test (mounts are undone at the end), with five requests served at once.
class CVfsScope
{
public:
    CVfsScope()
    {
        SVfsCreateParams params = {0, 5};
        m_Vfs = VfsCreate(&params);
    }
    ~CVfsScope()
    {
        VfsUnmountAll(m_Vfs);
        VfsDestroy(m_Vfs);
    }
    SVfs* m_Vfs;
};

/// The process's fragment system with a number of workers for the length of a test.
class CFragmentSystemScope
{
public:
    explicit CFragmentSystemScope(u32 workers)
    {
        SCpuFragmentCreateParams params;
        CpuFragmentInitCreateParams(&params);
        params.m_NumThreads = workers;
        EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&params, &m_System));
    }
    ~CFragmentSystemScope() { CpuFragmentDestroySystem(m_System); }
    SCpuFragmentSystem* m_System = nullptr;
};

/// Captures every log line while alive.
class CLogCapture : public CLogCaptureBase
{
public:
    CLogCapture() { Start(); }
    ~CLogCapture() override { Stop(); }
    bool Saw(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const std::string& line : m_Lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t count = 0;
        for (const std::string& line : m_Lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    void OnLine(i32, const char*, const char* message) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(message);
    }
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};
