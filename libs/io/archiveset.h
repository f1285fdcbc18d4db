// A numbered set of ".tab"/".arc" archive pairs in one folder, shared by the archive provider and the
// compressed archive provider: reading the tables, the base locations, and finding a file by path hash.
#pragma once

#include "libs/corelibs/container/array.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/thread.h"
#include "libs/io/vfs.h"

/// Stem of every archive file name: "game0.tab", "game0.arc", ...
#define VD_ARCHIVE_STEM "game"
constexpr u32 ARCHIVE_FOLDER_SIZE = 256;
constexpr u32 ARCHIVE_PATH_SIZE = 1024;
constexpr u32 ARCHIVE_CONTAINER_NAME_SIZE = 512;
/// Distance added between two archives' locations, beyond the first archive's data size.
constexpr u64 ARCHIVE_LOCATION_GAP = 0x40000000ull;

/// A table entry; plain archives have m_UncompressedSize == m_Size.
struct SArchiveEntry
{
    u32 m_Hash;
    u32 m_Offset;
    u32 m_Size;
    u32 m_UncompressedSize;
};

/// One point where decompression can start: offsets in the file and in its stored data.
struct SArchiveBlock
{
    u32 m_UncompressedOffset;
    u32 m_StoredOffset;
};

/// The blocks of one compressed file, in m_Blocks from m_First on.
struct SArchiveBlockTable
{
    u32 m_Hash;
    u32 m_Count;
    u32 m_First;
};

struct SVfsArchive
{
    SFile* m_Arc;
    u64 m_ArcSize;
    u64 m_Base;
    u32 m_Number;
    u16 m_Version;
    TArray<SArchiveEntry> m_Entries; // sorted by hash
    TArray<SArchiveBlockTable> m_BlockTables; // file order
    TArray<SArchiveBlock> m_Blocks;
};

/// What both archive providers keep per mount.
struct SVfsArchiveSet
{
    SThreadMutex* m_Mutex; // serialises reads of the ".arc" files
    TArray<SVfsArchive*> m_Archives;
    char m_Folder[ARCHIVE_FOLDER_SIZE];
    u32 m_MountNameHash;
    u16 m_NewestVersion;
    VfsEventCallback m_EventCallback;
    void* m_EventCallbackUserData;
};

/// Opens the set's archives 0, 1, 2, ... (compressed tables when `compressed`); with a maximum index,
/// missing numbers up to it are passed over. E_VFS_ERROR_FILE_NOT_FOUND when none was found.
u32 ArchiveSetOpen(SVfsArchiveSet* set, bool compressed, i32 max_index);
/// How a reader of ".tab" images treats a version-2 header: the warning (one "%s", the table's name) for
/// a byte-order mark other than 1, and whether versions other than 2 are refused (otherwise the table
/// keeps the version it states).
struct SArchiveTableRules
{
    const char* m_EndianWarning;
    bool m_OnlyVersion2;
};
/// Local archive sets: the endian warning "skipping", and only version 2.
extern const SArchiveTableRules ARCHIVE_TABLE_RULES_LOCAL;
/// Tables fetched over HTTP: their own endian warning, any version.
extern const SArchiveTableRules ARCHIVE_TABLE_RULES_HTTP;

/// Parses a ".tab" image into an archive record made with `new` (entries sorted by hash); false, with
/// the warning logged, when the image is refused.
bool ArchiveParseTable(SVfsArchive* archive, const u8* data, u64 size, bool compressed, const SArchiveTableRules& rules,
                       const char* tab_path);
/// Closes the archives and frees their records (not the set).
void ArchiveSetClose(SVfsArchiveSet* set);
/// Hashes a path as the set's tables do; E_VFS_ERROR_PATH_TOO_LONG when it does not fit 1024 bytes.
u32 ArchiveSetHashPath(const SVfsArchiveSet* set, const char* path, u32* out_hash);
/// The entry of a path, searching from the highest archive number down; null when absent.
const SArchiveEntry* ArchiveSetFind(const SVfsArchiveSet* set, const char* path, const SVfsArchive** out_archive,
                                    u32* out_result);
/// Reads an entry's stored bytes from `start` on (cut to the entry) with the seek and read events.
u32 ArchiveSetReadStored(const SVfsArchiveSet* set, const SVfsArchive* archive, const SArchiveEntry* entry,
                         const char* path, u64 start, void* buffer, u64 size, u64* out_bytes_read);
/// The ".arc" path of an archive for access events.
void ArchiveSetContainerName(const SVfsArchiveSet* set, const SVfsArchive* archive, char* out, u32 size);
/// Reads exactly what is there of `size` bytes at `position` of an archive's data; false on a failure.
bool ArchiveReadAt(const SVfsArchive* archive, u64 position, void* buffer, u64 size, u64* out_bytes_read);

/// Operations both archive providers answer the same way; `data` starts with an SVfsArchiveSet.
u32 ArchiveSetEventCallback(void* data, VfsEventCallback callback, void* user_data);
u32 ArchiveSetGetFileSize(void* data, const char* path, u64* out_size);
u32 ArchiveSetGetFileInfo(void* data, const char* path, SVfsFileInfo* out_info);
