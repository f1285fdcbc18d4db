// CFile over the file hack's VFS, the synchronous-reading permission count and COStreamStream.
#include "components/filesystem/file.h"

#include <atomic>
#include <cctype>
#include <new>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/io/vfs.h"

namespace
{
constexpr const char* IO_CHANNEL = "I/O";

SVfs* s_Vfs = nullptr;

/// Permissions for synchronous reading: the start-up one plus every live scope.
std::atomic<i32> s_SyncReadingCount{1};

/// Asks the VFS for the size; when the path is missing but its lower-case form exists, reports it
/// (data file names are lower case, and Linux does not forgive a reference spelt otherwise).
u32 GetSizeCheckingCase(const char* path, u64* size)
{
    *size = 0;
    if (!s_Vfs || !path)
        return E_VFS_ERROR_FILE_NOT_FOUND;
    u32 result = VfsGetFileSize(s_Vfs, path, size);
    if (result == E_VFS_ERROR_OK)
        return result;
    std::string lower = path;
    bool changed = false;
    for (char& c : lower)
    {
        char l = char(std::tolower(static_cast<unsigned char>(c)));
        changed |= l != c;
        c = l;
    }
    u64 lower_size = 0;
    if (changed && VfsGetFileSize(s_Vfs, lower.c_str(), &lower_size) == E_VFS_ERROR_OK)
        VD_LOG_ERROR(IO_CHANNEL, "'%s' does not exist but a lowercase version of it does.", path);
    *size = 0;
    return result;
}
} // namespace

void SetFileHackVfs(SVfs* vfs)
{
    s_Vfs = vfs;
}

SVfs* GetFileHackVfs()
{
    return s_Vfs;
}

bool FileHack::FileExists(const std::string& path)
{
    u64 size = 0;
    return GetSizeCheckingCase(path.c_str(), &size) == E_VFS_ERROR_OK;
}

u64 FileHack::GetFileSize(const std::string& path)
{
    u64 size = 0;
    GetSizeCheckingCase(path.c_str(), &size);
    return size;
}

// ---- CFile ----------------------------------------------------------------------------------------

CFile::CFile() : m_Stream(nullptr), m_Contents(nullptr), m_FileSize(0) {}

CFile::CFile(const char* path) : CFile()
{
    Open(path);
}

CFile::~CFile()
{
    Close();
}

void CFile::Close()
{
    delete m_Stream;
    delete[] m_Contents;
    m_Stream = nullptr;
    m_Contents = nullptr;
    m_FileSize = 0;
}

bool CFile::Open(const char* path)
{
    VD_ASSERT(s_Vfs);
    Close();
    SetName(path);
    if (!s_Vfs || !path)
        return false;
    u64 size = 0;
    if (GetSizeCheckingCase(path, &size) != E_VFS_ERROR_OK)
    {
        VD_LOG_WARNING(IO_CHANNEL, "FileHack: Failed to open file '%s'", path);
        return false;
    }
    m_FileSize = size;
    m_Contents = new (std::nothrow) u8[size];
    u64 read = 0;
    u32 result = m_Contents ? VfsReadFile(s_Vfs, path, 0, m_Contents, size, &read) : u32(E_VFS_ERROR_OUT_OF_RESOURCES);
    if (result != E_VFS_ERROR_OK || read < size)
    {
        VD_LOG_WARNING(IO_CHANNEL, "FileHack: Failed to transfer file '%s'", path);
        return false;
    }
    m_Stream = new CRamStream(static_cast<void*>(m_Contents), size);
    return true;
}

i32 CFile::Read(void* destination, u64 element_size, u64 count, u64* bytes_read)
{
    if (!m_Stream)
    {
        if (bytes_read)
            *bytes_read = 0;
        return E_STREAM_NOTHING_TO_READ;
    }
    return m_Stream->Read(destination, element_size, count, bytes_read);
}

i32 CFile::Write(const void*, u64, u64, u64* bytes_written)
{
    VD_ASSERT(false);
    if (bytes_written)
        *bytes_written = 0;
    return E_STREAM_BUFFER_FULL;
}

void CFile::Flush()
{
    if (m_Stream)
        m_Stream->Flush();
}

u64 CFile::GetPosition() const
{
    return m_Stream ? m_Stream->GetPosition() : 0;
}

void CFile::SetPosition(u64 position)
{
    if (m_Stream)
        m_Stream->SetPosition(position);
}

void CFile::Skip(u64 count)
{
    if (m_Stream)
        m_Stream->Skip(count);
}

void CFile::SeekFromEnd(u64 offset)
{
    if (m_Stream)
        m_Stream->SeekFromEnd(offset);
}

bool CFile::IsEof() const
{
    return m_Stream ? m_Stream->IsEof() : true;
}

// ---- Synchronous reading --------------------------------------------------------------------------

CFileSyncReadingScope::CFileSyncReadingScope(const char* reason, const char* source_file, i32 line)
{
    s_SyncReadingCount.fetch_add(1);
    (void)reason;
    (void)source_file;
    (void)line;
    VD_LOG_WARNING(IO_CHANNEL, "Enabling CFile Sync Reading @ %s(%i): '%s'.", source_file ? source_file : "", line,
                   reason ? reason : "");
}

CFileSyncReadingScope::~CFileSyncReadingScope()
{
    s_SyncReadingCount.fetch_sub(1);
}

void EndStartupSyncReading()
{
    // The start-up permission is removed once; a second call would take away a live scope's.
    static std::atomic<bool> s_Ended{false};
    if (!s_Ended.exchange(true))
        s_SyncReadingCount.fetch_sub(1);
}

bool IsCFileSyncReadingEnabled()
{
    return s_SyncReadingCount.load() != 0;
}

// ---- COStreamStream -------------------------------------------------------------------------------

i32 COStreamStream::Write(const void* source, u64 element_size, u64 count, u64* bytes_written)
{
    const u64 total = element_size * count;
    if (std::streambuf* buffer = m_Output.rdbuf())
    {
        const char* bytes = static_cast<const char*>(source);
        for (u64 i = 0; i < total; ++i)
            buffer->sputc(bytes[i]);
    }
    if (bytes_written)
        *bytes_written = total;
    return E_STREAM_OK;
}

i32 COStreamStream::Read(void*, u64, u64, u64* bytes_read)
{
    if (bytes_read)
        *bytes_read = 0;
    return E_STREAM_NOTHING_TO_READ;
}
