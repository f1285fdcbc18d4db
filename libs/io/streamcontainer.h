// The streamed compressed container: a 48-byte header and chunks of raw deflate data, each with a
// 16-byte header. The streamer unpacks such files chunk by chunk.
#pragma once

#include "libs/corelibs/base/types.h"

struct SCorvaneArchiveHeader
{
    static constexpr u32 s_Magic = 0x00464143; // "CAF" and a zero byte in file order
    static constexpr u32 s_Version = 1;
    u32 m_Magic;
    u32 m_Version;
    u8 m_Reserved[28];
    u32 m_UnpackedSize; ///< the whole resource
    u32 m_ChunkUnpackedSize; ///< every chunk but the last; the unpack buffer must hold it
    u32 m_Reserved2;
};
static_assert(sizeof(SCorvaneArchiveHeader) == 48, "container header layout");

struct SCorvaneArchiveChunk
{
    static constexpr u32 s_Magic = 0x4D415745;
    u32 m_CompressedSize; ///< raw deflate bytes after this header
    u32 m_DecompressedSize;
    u32 m_ChunkSize; ///< bytes from this header to the next chunk's header
    u32 m_Magic;
};
static_assert(sizeof(SCorvaneArchiveChunk) == 16, "chunk header layout");
