// Writers for archive pairs and streamed containers.
#include "libs/io/archivewriter.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/file/path.h"
#include "libs/io/archiveset.h"
#include "libs/io/streamcontainer.h"

namespace
{
void Put32(std::vector<u8>& out, u32 value, bool swap)
{
    if (swap)
        value = __builtin_bswap32(value);
    const u8* bytes = reinterpret_cast<const u8*>(&value);
    out.insert(out.end(), bytes, bytes + 4);
}

void Put16(std::vector<u8>& out, u16 value)
{
    const u8* bytes = reinterpret_cast<const u8*>(&value);
    out.insert(out.end(), bytes, bytes + 2);
}

u32 HashForVersion(const char* path, u16 version)
{
    char buffer[ARCHIVE_PATH_SIZE];
    snprintf(buffer, sizeof(buffer), "%s", path);
    PathNormalizeSlashes(buffer);
    if (version >= 2)
        return HashString(buffer);
    const char* slash = strrchr(buffer, '/');
    return HashString(slash ? slash + 1 : buffer);
}

struct SBlockPoint
{
    u32 m_Uncompressed;
    u32 m_Stored;
};

/// Raw deflate with a full flush every block_size bytes, so that inflating can start at each point.
bool DeflateBlocks(const u8* data, u32 size, u32 block_size, std::vector<u8>& out, std::vector<SBlockPoint>& points)
{
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const u32 step = block_size ? block_size : size;
    u32 consumed = 0;
    bool ok = true;
    do
    {
        const u32 length = size - consumed < step ? size - consumed : step;
        const bool last = consumed + length == size;
        points.push_back({consumed, u32(out.size())});
        stream.next_in = const_cast<Bytef*>(data + consumed);
        stream.avail_in = length;
        int result;
        do
        {
            u8 chunk[65536];
            stream.next_out = chunk;
            stream.avail_out = sizeof(chunk);
            result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
            if (result == Z_STREAM_ERROR)
            {
                ok = false;
                break;
            }
            out.insert(out.end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
        consumed += length;
    } while (ok && consumed < size);
    deflateEnd(&stream);
    return ok;
}

bool SaveAll(const char* path, const std::vector<u8>& bytes)
{
    return FileSave(path, bytes.data(), bytes.size()) == E_FILE_OK;
}
} // namespace

bool ArchiveWrite(const char* folder, u32 number, const SArchiveWriterFile* files, u32 count,
                  const SArchiveWriterOptions& options)
{
    const bool swap = options.m_Version == 1 && options.m_ByteSwapped;
    const u32 alignment = options.m_Alignment ? options.m_Alignment : 1;
    std::vector<u8> arc;
    std::vector<u8> entries;
    std::vector<u8> block_tables;
    u32 block_table_count = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const SArchiveWriterFile& file = files[i];
        while (arc.size() % alignment)
            arc.push_back(0);
        const u32 offset = u32(arc.size());
        const u32 hash = HashForVersion(file.m_Path, options.m_Version);
        const u8* bytes = static_cast<const u8*>(file.m_Data);
        u32 stored = file.m_Size;
        if (options.m_Compressed && file.m_Compress)
        {
            std::vector<u8> packed;
            std::vector<SBlockPoint> points;
            if (!DeflateBlocks(bytes, file.m_Size, options.m_BlockSize, packed, points))
                return false;
            arc.insert(arc.end(), packed.begin(), packed.end());
            stored = u32(packed.size());
            Put32(block_tables, hash, swap);
            Put32(block_tables, u32(points.size()), swap);
            for (const SBlockPoint& point : points)
            {
                Put32(block_tables, point.m_Uncompressed, swap);
                Put32(block_tables, point.m_Stored, swap);
            }
            ++block_table_count;
        }
        else
        {
            arc.insert(arc.end(), bytes, bytes + file.m_Size);
        }
        Put32(entries, hash, swap);
        Put32(entries, offset, swap);
        Put32(entries, stored, swap);
        if (options.m_Compressed)
            Put32(entries, file.m_Size, swap);
    }

    std::vector<u8> tab;
    if (options.m_Version == 1)
    {
        Put32(tab, 2048, swap);
    }
    else
    {
        tab.insert(tab.end(), {'T', 'A', 'B', 0});
        Put16(tab, options.m_Version);
        Put16(tab, options.m_ByteOrderMark);
        Put32(tab, 0, false);
        if (options.m_Compressed)
            Put32(tab, 0, false);
    }
    if (options.m_Compressed)
    {
        Put32(tab, block_table_count, swap);
        tab.insert(tab.end(), block_tables.begin(), block_tables.end());
    }
    tab.insert(tab.end(), entries.begin(), entries.end());

    char path[ARCHIVE_PATH_SIZE];
    snprintf(path, sizeof(path), "%s/%s%u.tab", folder, VD_ARCHIVE_STEM, number);
    if (!SaveAll(path, tab))
        return false;
    snprintf(path, sizeof(path), "%s/%s%u.arc", folder, VD_ARCHIVE_STEM, number);
    return SaveAll(path, arc);
}

bool StreamContainerWrite(const void* data, u32 size, u32 chunk_size, SAllocator* allocator, void** out_data,
                          u32* out_size)
{
    std::vector<u8> out(sizeof(SCorvaneArchiveHeader), 0);
    SCorvaneArchiveHeader header;
    memset(&header, 0, sizeof(header));
    header.m_Magic = SCorvaneArchiveHeader::s_Magic;
    header.m_Version = SCorvaneArchiveHeader::s_Version;
    header.m_UnpackedSize = size;
    header.m_ChunkUnpackedSize = chunk_size;
    memcpy(out.data(), &header, sizeof(header));
    const u8* bytes = static_cast<const u8*>(data);
    for (u32 at = 0; at < size; at += chunk_size)
    {
        const u32 length = size - at < chunk_size ? size - at : chunk_size;
        void* packed = nullptr;
        u32 packed_size = 0;
        if (!DeflateRaw(bytes + at, length, AllocatorGetDefault(), &packed, &packed_size))
            return false;
        SCorvaneArchiveChunk chunk;
        chunk.m_CompressedSize = packed_size;
        chunk.m_DecompressedSize = length;
        chunk.m_ChunkSize = (u32(sizeof(chunk)) + packed_size + 15) & ~15u;
        chunk.m_Magic = SCorvaneArchiveChunk::s_Magic;
        const u64 start = out.size();
        out.resize(start + chunk.m_ChunkSize, 0);
        memcpy(out.data() + start, &chunk, sizeof(chunk));
        memcpy(out.data() + start + sizeof(chunk), packed, packed_size);
        AllocatorFree(AllocatorGetDefault(), packed);
    }
    *out_data = AllocatorAlloc(allocator, out.size(), 16);
    if (!*out_data)
        return false;
    memcpy(*out_data, out.data(), out.size());
    *out_size = u32(out.size());
    return true;
}

bool DeflateRaw(const void* data, u32 size, SAllocator* allocator, void** out_data, u32* out_size)
{
    std::vector<u8> packed;
    std::vector<SBlockPoint> points;
    if (!DeflateBlocks(static_cast<const u8*>(data), size, 0, packed, points))
        return false;
    *out_data = AllocatorAlloc(allocator, packed.size() ? packed.size() : 1, 16);
    if (!*out_data)
        return false;
    memcpy(*out_data, packed.data(), packed.size());
    *out_size = u32(packed.size());
    return true;
}
