// Writers for the formats the I/O library reads: ".tab"/".arc" archive pairs (plain or compressed with
// block tables) and streamed compressed containers. Used by tests, benchmarks and packing tools.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

struct SArchiveWriterFile
{
    const char* m_Path;
    const void* m_Data;
    u32 m_Size;
    bool m_Compress; ///< compressed archives only: store as raw deflate with block tables
};

struct SArchiveWriterOptions
{
    u16 m_Version = 2; ///< 1: no magic, names hashed by file name; 2: "TAB" header, whole paths
    u16 m_ByteOrderMark = 1; ///< written into a version-2 header as it is
    bool m_ByteSwapped = false; ///< version 1: every number byte-swapped
    bool m_Compressed = false; ///< the compressed table layout (16-byte header, block tables, 16-byte entries)
    u32 m_Alignment = 1; ///< each file's data starts at a multiple of this in the ".arc"
    u32 m_BlockSize = 0x10000; ///< compressed files: a block table point every this many bytes
};

/// Writes "<folder>/game<number>.tab" and ".arc" holding the files in order; false on a write failure.
bool ArchiveWrite(const char* folder, u32 number, const SArchiveWriterFile* files, u32 count,
                  const SArchiveWriterOptions& options);

/// Builds a streamed container of `data` with chunks of `chunk_size` unpacked bytes into a block from
/// the allocator (*out_data, *out_size); false when compression or allocation fails.
bool StreamContainerWrite(const void* data, u32 size, u32 chunk_size, SAllocator* allocator, void** out_data,
                          u32* out_size);

/// Raw deflate of a whole buffer into a block from the allocator; false on failure.
bool DeflateRaw(const void* data, u32 size, SAllocator* allocator, void** out_data, u32* out_size);
