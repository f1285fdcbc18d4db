// Location archives (".blo", "SARC" version 2): the header, the parsed table of contents, the
// per-chunk creation window, and the project's own archive writer.
#pragma once

#include <string>
#include <vector>

#include "game/resource/resourcetypes.h"
#include "libs/corelibs/base/types.h"

constexpr u32 LOCATION_ARCHIVE_VERSION = 2;
constexpr u32 LOCATION_ARCHIVE_HEADER_SIZE = 16;
constexpr u32 LOCATION_TOC_ENTRY_MIN_SIZE = 16;

#define VD_LOCATION_ARCHIVE_RESULT_LIST(X) \
    X(E_LOCATION_ARCHIVE_OK, 0)            \
    X(E_LOCATION_ARCHIVE_NO_HEADER, 1)     \
    X(E_LOCATION_ARCHIVE_BAD_TOC_SIZE, 2)

enum ELocationArchiveResult : i32
{
#define VD_LOCATION_ARCHIVE_RESULT_ENUM(name, value) name = value,
    VD_LOCATION_ARCHIVE_RESULT_LIST(VD_LOCATION_ARCHIVE_RESULT_ENUM)
#undef VD_LOCATION_ARCHIVE_RESULT_ENUM
};

const char* LocationArchiveResultName(i32 result);

/// One parsed table-of-contents entry of a location archive.
struct SLocationTocEntry
{
    u32 m_NameOffset = 0;
    u32 m_Offset = 0;   ///< 0: not inside the archive, read on its own
    u32 m_Size = 0;
    u32 m_Needed = 0;   ///< 0 keep, 1 recreate, 2 create
    u32 m_Type = E_LRT_Unresolved;
    u32 m_NameHash = 0;
    u32 m_ExtensionHash = 0;
    bool m_OutsideArchive = false; ///< offset + size lies beyond the archive's end; never created from bytes
};

/// The parsed table of contents: entries in table order and one buffer of zero-terminated names.
class CLocationToc
{
public:
    std::vector<SLocationTocEntry> m_Entries;
    std::vector<char> m_Names;

    u32 GetCount() const { return u32(m_Entries.size()); }
    const char* GetName(u32 index) const { return m_Names.data() + m_Entries[index].m_NameOffset; }
};

/// Checks the 16-byte header: magic length 4, "SARC". `version` and `toc_size` receive the fields.
ELocationArchiveResult LocationArchiveReadHeader(const u8* data, u64 size, u32* version, u32* toc_size);

/// Parses the header and table from the start of an archive of `archive_size` bytes, of which `size`
/// are at `data`. The table must lie wholly inside the given bytes; every entry whose data reaches
/// past the archive's end is flagged `m_OutsideArchive`. `name` names the archive in log lines.
ELocationArchiveResult LocationArchiveReadToc(const u8* data, u64 size, u64 archive_size, const char* name,
                                              CLocationToc* toc);

/// The number of entries, in table order, that a chunk [chunk_start, chunk_start + chunk_size) lets
/// the loader create: entries wholly inside the chunk, and offset-0 entries once the largest data
/// offset seen reaches the chunk; the count stops after the first entry beginning beyond the chunk.
/// Entries flagged outside the archive count with the chunk that holds their offset.
u32 LocationArchiveCountWindow(const CLocationToc& toc, u64 chunk_start, u64 chunk_size);

/// One file for the writer: its name, and its bytes (stored in the archive) or none (offset 0).
struct SLocationArchiveFile
{
    std::string m_Name;
    std::vector<u8> m_Data;
    bool m_External = false; ///< listed with offset 0: read on its own through the file system
};

/// Writes a "SARC" version 2 archive: header, table (padded to `alignment`), then each stored file's
/// bytes at an offset aligned to `alignment`, in list order.
std::vector<u8> LocationArchiveWrite(const std::vector<SLocationArchiveFile>& files, u32 alignment = 16);
