// Location archive header and table parsing, the creation window, and the archive writer.
#include "game/resource/locationarchive.h"

#include <cstring>

#include "engine/property/stream.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

const char* LocationArchiveResultName(i32 result)
{
    switch (result)
    {
#define VD_LOCATION_ARCHIVE_RESULT_NAME(name, value) \
    case value: return #name;
        VD_LOCATION_ARCHIVE_RESULT_LIST(VD_LOCATION_ARCHIVE_RESULT_NAME)
#undef VD_LOCATION_ARCHIVE_RESULT_NAME
    }
    return "Unknown location archive result";
}

namespace
{
u32 ReadLe32(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

void WriteLe32(std::vector<u8>& out, u32 value)
{
    const size_t at = out.size();
    out.resize(at + 4);
    for (u32 i = 0; i < 4; ++i)
        out[at + i] = u8(value >> (8 * i));
}

void WriteBytes(std::vector<u8>& out, const void* bytes, size_t size)
{
    if (!size)
        return;
    const size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, bytes, size);
}

void PatchLe32(std::vector<u8>& out, u64 at, u32 value)
{
    for (u32 i = 0; i < 4; ++i)
        out[at + i] = u8(value >> (8 * i));
}
} // namespace

ELocationArchiveResult LocationArchiveReadHeader(const u8* data, u64 size, u32* version, u32* toc_size)
{
    if (!data || size < LOCATION_ARCHIVE_HEADER_SIZE || ReadLe32(data) != 4 || std::memcmp(data + 4, "SARC", 4) != 0)
        return E_LOCATION_ARCHIVE_NO_HEADER;
    *version = ReadLe32(data + 8);
    *toc_size = ReadLe32(data + 12);
    return E_LOCATION_ARCHIVE_OK;
}

ELocationArchiveResult LocationArchiveReadToc(const u8* data, u64 size, u64 archive_size, const char* name,
                                              CLocationToc* toc)
{
    toc->m_Entries.clear();
    toc->m_Names.clear();
    u32 version = 0;
    u32 toc_size = 0;
    ELocationArchiveResult result = LocationArchiveReadHeader(data, size, &version, &toc_size);
    if (result != E_LOCATION_ARCHIVE_OK)
        return result;
    // Archives of other versions are reported and read the same way.
    VD_ASSERT(version == 2);
    if (u64(toc_size) > size - LOCATION_ARCHIVE_HEADER_SIZE || u64(toc_size) + LOCATION_ARCHIVE_HEADER_SIZE > archive_size)
        return E_LOCATION_ARCHIVE_BAD_TOC_SIZE;

    CRamStream stream(data + LOCATION_ARCHIVE_HEADER_SIZE, toc_size, name);
    std::string entry_name;
    while (toc_size - stream.GetPosition() >= LOCATION_TOC_ENTRY_MIN_SIZE)
    {
        stream.ReadString(entry_name);
        if (toc_size - stream.GetPosition() < 8)
            break; // a truncated last entry is padding
        SLocationTocEntry entry;
        entry.m_NameOffset = u32(toc->m_Names.size());
        entry.m_Offset = stream.ReadU32();
        entry.m_Size = stream.ReadU32();
        entry.m_OutsideArchive = entry.m_Offset != 0 && u64(entry.m_Offset) + entry.m_Size > archive_size;
        toc->m_Names.insert(toc->m_Names.end(), entry_name.begin(), entry_name.end());
        toc->m_Names.push_back('\0');
        toc->m_Entries.push_back(entry);
    }
    return E_LOCATION_ARCHIVE_OK;
}

u32 LocationArchiveCountWindow(const CLocationToc& toc, u64 chunk_start, u64 chunk_size)
{
    const u64 chunk_end = chunk_start + chunk_size;
    u64 largest = 0;
    u32 count = 0;
    for (const SLocationTocEntry& entry : toc.m_Entries)
    {
        const u64 offset = entry.m_Offset;
        if (offset > largest)
            largest = offset;
        if (offset == 0)
        {
            if (largest >= chunk_start)
                ++count;
            continue;
        }
        if (offset > chunk_end)
            break;
        const bool inside = offset >= chunk_start && offset + entry.m_Size <= chunk_end;
        // An entry reaching past the archive is never whole in any chunk: it belongs to the chunk
        // that holds its start, where the loader fails it instead of waiting for it forever.
        const bool failed_here = entry.m_OutsideArchive && offset >= chunk_start && offset < chunk_end;
        if (inside || failed_here)
            ++count;
    }
    return count;
}

std::vector<u8> LocationArchiveWrite(const std::vector<SLocationArchiveFile>& files, u32 alignment)
{
    if (alignment == 0)
        alignment = 1;
    auto align = [alignment](u64 value) { return (value + alignment - 1) / alignment * alignment; };

    std::vector<u8> out;
    out.reserve(LOCATION_ARCHIVE_HEADER_SIZE);
    WriteLe32(out, 4);
    WriteBytes(out, "SARC", 4);
    WriteLe32(out, LOCATION_ARCHIVE_VERSION);
    WriteLe32(out, 0); // table size, patched below

    std::vector<u64> offset_at;
    for (const SLocationArchiveFile& file : files)
    {
        WriteLe32(out, u32(file.m_Name.size()));
        WriteBytes(out, file.m_Name.data(), file.m_Name.size());
        offset_at.push_back(out.size());
        WriteLe32(out, 0);
        WriteLe32(out, file.m_External ? 0 : u32(file.m_Data.size()));
    }
    out.resize((out.size() + 15) / 16 * 16, 0); // the table's padding stays below one entry
    PatchLe32(out, 12, u32(out.size() - LOCATION_ARCHIVE_HEADER_SIZE));

    for (size_t i = 0; i < files.size(); ++i)
    {
        if (files[i].m_External)
            continue;
        out.resize(align(out.size()), 0);
        PatchLe32(out, offset_at[i], u32(out.size()));
        WriteBytes(out, files[i].m_Data.data(), files[i].m_Data.size());
    }
    return out;
}
