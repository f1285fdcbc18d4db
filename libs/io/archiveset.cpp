// Reading ".tab" tables (plain and compressed, native or byte-swapped) and finding files in a set of
// numbered archives. Every count and offset from a table is checked against the bytes that hold it
// and against the ".arc" size before the archive is used.
#include "libs/io/archiveset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/file/path.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/vfsproviders.h"

namespace
{
constexpr u32 TAB_VERSION_1_MARK = 2048;
constexpr u32 TAB_VERSION_2 = 2;
} // namespace

const SArchiveTableRules ARCHIVE_TABLE_RULES_LOCAL = {"Archive in incorrect endian, skipping: %s", true};
const SArchiveTableRules ARCHIVE_TABLE_RULES_HTTP = {
    "Archive in incorrect endian. Not reading it since the .arc files will probably be incorrect as well: %s", false};

namespace
{

u32 Swap32(u32 value)
{
    return __builtin_bswap32(value);
}

u32 ReadU32(const u8* at, bool swap)
{
    u32 value;
    memcpy(&value, at, 4);
    return swap ? Swap32(value) : value;
}

u16 ReadU16(const u8* at)
{
    u16 value;
    memcpy(&value, at, 2);
    return value;
}

/// The whole ".tab" file in memory from the default allocator, or null.
u8* LoadTable(const char* path, u64* out_size)
{
    void* data = nullptr;
    if (FileLoad(path, AllocatorGetDefault(), &data, out_size) != E_FILE_OK)
        return nullptr;
    return static_cast<u8*>(data);
}

template <typename T>
void ReleaseArray(TArray<T>& array)
{
    if (array.GetCapacity() > 0)
        array.SetCapacity(0);
}

void FreeArchive(SVfsArchive* archive)
{
    if (archive->m_Arc)
        FileClose(archive->m_Arc);
    ReleaseArray(archive->m_Entries);
    ReleaseArray(archive->m_BlockTables);
    ReleaseArray(archive->m_Blocks);
    delete archive;
}

/// Parses a table image into the archive under the reader's rules; false (with the warning logged) when it
/// is refused.
bool ParseTable(SVfsArchive* archive, const u8* data, u64 size, bool compressed, const SArchiveTableRules& rules,
                [[maybe_unused]] const char* tab_path)
{
    if (size < 12)
        return false;
    bool swap = false;
    u64 position;
    if (memcmp(data, "TAB", 4) == 0)
    {
        const u16 bom = ReadU16(data + 6);
        const u16 version = ReadU16(data + 4);
        if (bom != 1)
        {
            VD_LOG_WARNING("VFS", rules.m_EndianWarning, tab_path);
            return false;
        }
        if (rules.m_OnlyVersion2 && version != TAB_VERSION_2)
        {
            VD_LOG_WARNING("VFS", "Archive has incorrect version %u, expected %u. skipping: %s", u32(version),
                           TAB_VERSION_2, tab_path);
            return false;
        }
        archive->m_Version = rules.m_OnlyVersion2 ? TAB_VERSION_2 : version;
        position = compressed ? 16 : 12;
    }
    else
    {
        const u32 mark = ReadU32(data, false);
        if (mark == TAB_VERSION_1_MARK)
            swap = false;
        else if (Swap32(mark) == TAB_VERSION_1_MARK)
        {
            VD_LOG_WARNING("VFS", "Archive in incorrect endian. Byte swapping tab-file");
            swap = true;
        }
        else
            return false;
        archive->m_Version = 1;
        position = 4;
    }
    if (position > size)
        return false;

    if (compressed)
    {
        if (size - position < 4)
            return false;
        const u32 table_count = ReadU32(data + position, swap);
        position += 4;
        for (u32 t = 0; t < table_count; ++t)
        {
            if (size - position < 8)
                return false;
            SArchiveBlockTable table = {ReadU32(data + position, swap), ReadU32(data + position + 4, swap), 0};
            position += 8;
            if (u64(table.m_Count) * 8 > size - position)
            {
                VD_LOG_WARNING("VFS", "Archive block table runs past its file, skipping: %s", tab_path);
                return false;
            }
            table.m_First = u32(archive->m_Blocks.GetSize());
            if (!archive->m_BlockTables.Grow(1) || !archive->m_Blocks.Grow(table.m_Count))
                return false;
            archive->m_BlockTables.PushBack(table);
            for (u32 b = 0; b < table.m_Count; ++b, position += 8)
                archive->m_Blocks.PushBack({ReadU32(data + position, swap), ReadU32(data + position + 4, swap)});
        }
    }

    const u32 entry_size = compressed ? 16 : 12;
    const u64 count = (size - position) / entry_size;
    if (count && !archive->m_Entries.SetCapacity(count))
        return false;
    for (u64 i = 0; i < count; ++i, position += entry_size)
    {
        SArchiveEntry entry;
        entry.m_Hash = ReadU32(data + position, swap);
        entry.m_Offset = ReadU32(data + position + 4, swap);
        entry.m_Size = ReadU32(data + position + 8, swap);
        entry.m_UncompressedSize = compressed ? ReadU32(data + position + 12, swap) : entry.m_Size;
        archive->m_Entries.PushBack(entry);
    }
    std::sort(archive->m_Entries.begin(), archive->m_Entries.end(),
              [](const SArchiveEntry& a, const SArchiveEntry& b) { return a.m_Hash < b.m_Hash; });
    return true;
}

/// Opens archive `number` of the set; null when it is missing or refused.
SVfsArchive* OpenArchive(const SVfsArchiveSet* set, u32 number, bool compressed)
{
    char tab_path[ARCHIVE_PATH_SIZE];
    char arc_path[ARCHIVE_PATH_SIZE];
    snprintf(tab_path, sizeof(tab_path), "%s/%s%d.tab", set->m_Folder, VD_ARCHIVE_STEM, i32(number));
    snprintf(arc_path, sizeof(arc_path), "%s/%s%d.arc", set->m_Folder, VD_ARCHIVE_STEM, i32(number));
    PathNormalizeSlashes(tab_path);
    PathNormalizeSlashes(arc_path);

    SVfsArchive* archive = new SVfsArchive();
    archive->m_Number = number;
    archive->m_Entries.SetAllocator(AllocatorGetDefault());
    archive->m_BlockTables.SetAllocator(AllocatorGetDefault());
    archive->m_Blocks.SetAllocator(AllocatorGetDefault());
    if (FileOpen(arc_path, E_FILE_MODE_READ, &archive->m_Arc) != E_FILE_OK)
    {
        archive->m_Arc = nullptr;
        FreeArchive(archive);
        return nullptr;
    }
    u64 tab_size = 0;
    u8* table = LoadTable(tab_path, &tab_size);
    const bool parsed = table && ParseTable(archive, table, tab_size, compressed, ARCHIVE_TABLE_RULES_LOCAL, tab_path);
    AllocatorFree(AllocatorGetDefault(), table);
    if (!parsed || FileGetSize(archive->m_Arc, &archive->m_ArcSize) != E_FILE_OK)
    {
        FreeArchive(archive);
        return nullptr;
    }
    for (const SArchiveEntry& entry : archive->m_Entries)
    {
        if (u64(entry.m_Offset) + entry.m_Size > archive->m_ArcSize)
        {
            VD_LOG_WARNING("VFS", "Archive entry lies outside its data file, skipping: %s", tab_path);
            FreeArchive(archive);
            return nullptr;
        }
    }
    return archive;
}
} // namespace

bool ArchiveParseTable(SVfsArchive* archive, const u8* data, u64 size, bool compressed, const SArchiveTableRules& rules,
                       const char* tab_path)
{
    return ParseTable(archive, data, size, compressed, rules, tab_path);
}

u32 ArchiveSetOpen(SVfsArchiveSet* set, bool compressed, i32 max_index)
{
    if (set->m_Archives.GetCapacity() == 0)
        set->m_Archives.SetAllocator(AllocatorGetDefault());
    u64 base = 0;
    for (u32 number = 0;; ++number)
    {
        SVfsArchive* archive = OpenArchive(set, number, compressed);
        if (!archive)
        {
            if (max_index < 0 || i64(number) > i64(max_index))
                break;
            VD_LOG_INFO("VFS", "Cannot find archive %s/%s%d", set->m_Folder, VD_ARCHIVE_STEM, i32(number));
            continue;
        }
        if (archive->m_Version > set->m_NewestVersion)
            set->m_NewestVersion = archive->m_Version;
        archive->m_Base = base;
        if (set->m_Archives.GetSize() == set->m_Archives.GetCapacity())
            set->m_Archives.Grow(set->m_Archives.GetCapacity() + 4);
        set->m_Archives.PushBack(archive);
        base += archive->m_ArcSize + ARCHIVE_LOCATION_GAP;
        if (max_index >= 0)
        {
            VD_LOG_INFO("VFS", "Mounted archive %s/%s%d", set->m_Folder, VD_ARCHIVE_STEM, i32(number));
            if (i64(number) >= i64(max_index))
            {
                VD_LOG_INFO("VFS", "Reached max archive index %d", max_index);
                break;
            }
        }
    }
    if (set->m_Archives.GetSize() == 0)
    {
        VD_LOG_WARNING("VFS", "No archives found in: %s", set->m_Folder);
        return E_VFS_ERROR_FILE_NOT_FOUND;
    }
    return E_VFS_ERROR_OK;
}

void ArchiveSetClose(SVfsArchiveSet* set)
{
    for (SVfsArchive* archive : set->m_Archives)
        FreeArchive(archive);
    ReleaseArray(set->m_Archives);
}

u32 ArchiveSetHashPath(const SVfsArchiveSet* set, const char* path, u32* out_hash)
{
    char buffer[ARCHIVE_PATH_SIZE];
    const u64 length = strlen(path);
    if (length >= sizeof(buffer))
        return E_VFS_ERROR_PATH_TOO_LONG;
    memcpy(buffer, path, length + 1);
    PathNormalizeSlashes(buffer);
    if (set->m_NewestVersion >= 2)
    {
        *out_hash = HashString(buffer);
        return E_VFS_ERROR_OK;
    }
    const char* slash = strrchr(buffer, '/');
    *out_hash = HashString(slash ? slash + 1 : buffer);
    return E_VFS_ERROR_OK;
}

const SArchiveEntry* ArchiveSetFind(const SVfsArchiveSet* set, const char* path, const SVfsArchive** out_archive,
                                    u32* out_result)
{
    u32 hash = 0;
    *out_result = ArchiveSetHashPath(set, path, &hash);
    if (*out_result != E_VFS_ERROR_OK)
        return nullptr;
    for (u64 i = set->m_Archives.GetSize(); i-- > 0;)
    {
        const SVfsArchive* archive = set->m_Archives[i];
        const SArchiveEntry* found =
            std::lower_bound(archive->m_Entries.begin(), archive->m_Entries.end(), hash,
                             [](const SArchiveEntry& entry, u32 wanted) { return entry.m_Hash < wanted; });
        if (found != archive->m_Entries.end() && found->m_Hash == hash)
        {
            *out_archive = archive;
            return found;
        }
    }
    *out_result = E_VFS_ERROR_FILE_NOT_FOUND;
    return nullptr;
}

u32 ArchiveSetReadStored(const SVfsArchiveSet* set, const SVfsArchive* archive, const SArchiveEntry* entry,
                         const char* path, u64 start, void* buffer, u64 size, u64* out_bytes_read)
{
    char container[ARCHIVE_CONTAINER_NAME_SIZE] = "";
    if (set->m_EventCallback)
        ArchiveSetContainerName(set, archive, container, sizeof(container));
    const u64 position = start + entry->m_Offset;
    VfsSendEvent(set->m_EventCallback, set->m_EventCallbackUserData, E_VE_SEEK, path, i64(position), 0, container, 0);
    const u64 start_in_file = start < entry->m_Size ? start : entry->m_Size;
    const u64 left = entry->m_Size - start_in_file;
    const u64 to_read = size < left ? size : left;
    VfsSendEvent(set->m_EventCallback, set->m_EventCallbackUserData, E_VE_READ_START, path, i64(position), to_read,
                 container, 0);
    const u64 ticks = TimerGetTicks();
    u64 bytes_read = 0;
    const bool ok = to_read == 0 || ArchiveReadAt(archive, position, buffer, to_read, &bytes_read);
    VfsSendEvent(set->m_EventCallback, set->m_EventCallbackUserData, E_VE_READ_END, path, i64(position + bytes_read),
                 bytes_read, container, TimerGetTicks() - ticks);
    *out_bytes_read = bytes_read;
    return ok ? E_VFS_ERROR_OK : E_VFS_ERROR_IO_ERROR;
}

void ArchiveSetContainerName(const SVfsArchiveSet* set, const SVfsArchive* archive, char* out, u32 size)
{
    snprintf(out, size, "%s/%s%u.arc", set->m_Folder, VD_ARCHIVE_STEM, archive->m_Number);
}

bool ArchiveReadAt(const SVfsArchive* archive, u64 position, void* buffer, u64 size, u64* out_bytes_read)
{
    *out_bytes_read = 0;
    if (FileSeek(archive->m_Arc, i64(position), E_FILESEEK_SET) != E_FILE_OK)
        return false;
    while (*out_bytes_read < size)
    {
        u64 got = 0;
        if (FileRead(archive->m_Arc, static_cast<u8*>(buffer) + *out_bytes_read, size - *out_bytes_read, &got) !=
            E_FILE_OK)
            return false;
        if (got == 0)
            break;
        *out_bytes_read += got;
    }
    return true;
}
