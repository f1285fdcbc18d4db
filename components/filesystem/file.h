// File streams over the virtual file system: CFile reads a whole file at open and serves it as a
// stream; CFileSyncReadingScope allows synchronous main-thread reads; COStreamStream writes a stream
// into a standard output stream. Also the file hack's VFS and its existence and size queries.
#pragma once

#include <ostream>
#include <string>

#include "engine/property/stream.h"
#include "libs/corelibs/base/types.h"

struct SVfs;
class CRamStream;

/// Sets the VFS that CFile and the file hack read through (null clears it).
void SetFileHackVfs(SVfs* vfs);
/// The VFS that CFile reads through, or null.
SVfs* GetFileHackVfs();

namespace FileHack
{
/// True when the VFS has the path. A path that is missing while its lower-case form exists is
/// reported as an error ("'%s' does not exist but a lowercase version of it does.") and is missing.
bool FileExists(const std::string& path);
/// The size of the file, or 0 when it is missing (same lower-case report as FileExists).
u64 GetFileSize(const std::string& path);
} // namespace FileHack

/// A file read whole through the VFS at open; afterwards every read and seek is served from memory.
/// Reports CStream's type id. Writing is not supported.
class CFile : public CStream
{
public:
    CFile();
    /// Opens `path` at once (see Open).
    explicit CFile(const char* path);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    /// Reads the whole file. False after a warning on channel "I/O" when the file is missing ("FileHack:
    /// Failed to open file '%s'") or cannot be read whole ("FileHack: Failed to transfer file '%s'").
    bool Open(const char* path);

    /// Without contents: E_STREAM_NOTHING_TO_READ and nothing read.
    i32 Read(void* destination, u64 element_size, u64 count, u64* bytes_read) override;
    /// Not supported: asserts "false", writes nothing, reports 0 bytes and E_STREAM_BUFFER_FULL.
    i32 Write(const void* source, u64 element_size, u64 count, u64* bytes_written) override;
    void Flush() override;
    /// 0 without contents.
    u64 GetPosition() const override;
    void SetPosition(u64 position) override;
    void Skip(u64 count) override;
    void SeekFromEnd(u64 offset) override;
    /// True when the contents are loaded.
    bool IsOpen() const override { return m_Stream != nullptr; }
    /// True without contents.
    bool IsEof() const override;

    /// Same as IsOpen.
    bool IsOK() const { return IsOpen(); }
    /// The file's size in bytes (0 until known).
    u64 GetSize() const { return m_FileSize; }
    /// The loaded contents, or null.
    const u8* GetData() const { return m_Stream ? m_Contents : nullptr; }

private:
    void Close();

    CRamStream* m_Stream;
    u8* m_Contents;
    u64 m_FileSize;
};

/// While one lives, synchronous reading on the main thread is expected and not warned about. Logs
/// "Enabling CFile Sync Reading @ %s(%i): '%s'." on channel "I/O".
class CFileSyncReadingScope
{
public:
    CFileSyncReadingScope(const char* reason, const char* source_file, i32 line);
    ~CFileSyncReadingScope();
    CFileSyncReadingScope(const CFileSyncReadingScope&) = delete;
    CFileSyncReadingScope& operator=(const CFileSyncReadingScope&) = delete;
};

/// Removes the standing start-up permission (once, when the game leaves its initial state).
void EndStartupSyncReading();
/// True while any permission is held (the start-up one or a live scope on any thread).
bool IsCFileSyncReadingEnabled();

/// A stream that hands every written byte to a standard output stream's buffer.
class COStreamStream : public CStream
{
    VD_RTTI_DECLARE(COStreamStream, CStream)

public:
    explicit COStreamStream(std::ostream& output) : m_Output(output) {}

    /// Every byte goes to the stream's buffer (dropped when it has none); reports all as written.
    i32 Write(const void* source, u64 element_size, u64 count, u64* bytes_written) override;
    /// Returns E_STREAM_NOTHING_TO_READ.
    i32 Read(void* destination, u64 element_size, u64 count, u64* bytes_read) override;
    void Flush() override {}
    u64 GetPosition() const override { return 0; }
    void SetPosition(u64) override {}
    void Skip(u64) override {}
    void SeekFromEnd(u64) override {}
    bool IsOpen() const override { return true; }
    bool IsEof() const override { return true; }

private:
    std::ostream& m_Output;
};
