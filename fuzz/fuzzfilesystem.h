// Shared by the fuzz targets of readers that open files through the file system: a scratch folder
// mounted as the data root of a VFS that the file streams use, and the writing of inputs into it.
#pragma once

#include <string>

#include "components/filesystem/file.h"
#include "fuzz/fuzzsupport.h"
#include "libs/io/vfs.h"

/// A scratch folder mounted as the only data root, installed for the file streams while alive.
class CFuzzFileSystem
{
public:
    CFuzzFileSystem()
    {
        SVfsCreateParams params = {0, 5};
        m_Vfs = VfsCreate(&params);
        if (m_Vfs)
            VfsMount(m_Vfs, "data", 1, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, m_Folder.Path().c_str(),
                     E_VFS_MOUNT_KEY_END);
        SetFileHackVfs(m_Vfs);
    }
    ~CFuzzFileSystem()
    {
        SetFileHackVfs(nullptr);
        if (m_Vfs)
        {
            VfsUnmountAll(m_Vfs);
            VfsDestroy(m_Vfs);
        }
    }
    CFuzzFileSystem(const CFuzzFileSystem&) = delete;
    CFuzzFileSystem& operator=(const CFuzzFileSystem&) = delete;

    /// Writes the bytes as the named file below the root; false when it cannot be written whole.
    bool Write(const std::string& name, const void* data, size_t size)
    {
        return FuzzWriteSeed(m_Folder.Join(name), data, size);
    }
    const CFuzzScratchFolder& Folder() const { return m_Folder; }
    SVfs* Vfs() const { return m_Vfs; }

private:
    CFuzzScratchFolder m_Folder;
    SVfs* m_Vfs = nullptr;
};
