// "decompress_zlib_fragment": inflates raw deflate data on a CPU-fragment worker, in one shot (a whole
// chunk into an output of its exact size) or streaming (block after block on the caller's stream).
#pragma once

#include "libs/corelibs/base/types.h"
#include "libs/cpufragment/cpufragment.h"

struct z_stream_s;

/// Flag bits: bit 0 written by the fragment (the stream has not ended), bit 1 set by the caller.
constexpr u32 DECOMPRESS_ZLIB_FLAG_NOT_FINISHED = 1;
constexpr u32 DECOMPRESS_ZLIB_FLAG_STREAMING = 2;
/// Status word values.
constexpr i32 DECOMPRESS_ZLIB_STATUS_DONE = 1;
constexpr i32 DECOMPRESS_ZLIB_STATUS_FAILED = 2;

/// The fragment's parameter block (64 bytes).
struct SDecompressZlibFragmentParams
{
    const void* m_Input;
    void* m_Output;
    i32* m_Status;
    u32 m_InputSize;
    u32 m_OutputSize; ///< capacity of m_Output
    z_stream_s* m_Stream; ///< streaming: the caller's stream, initialised for raw deflate
    u64* m_Produced; ///< streaming: bytes produced so far since the stream was reset
    u32 m_Flags;
    u8 m_Unused[12];
};
static_assert(sizeof(SDecompressZlibFragmentParams) == 64, "the block is copied into a fragment command");

/// The I/O library's static fragment table: "decompress_zlib_fragment".
extern const SCpuFragmentTableEntry IOStaticFragments[];

/// The fragment routine. A null context is allowed for a direct call: the status is then stored
/// without the context's operation and the one-shot stream allocates from the C runtime.
void DecompressZlibFragment(void* data, SCpuFragmentContext* context);
/// HashString ("decompress_zlib_fragment"), computed once.
u32 DecompressZlibFragmentHash();
/// Runs the fragment on a worker when the process's system has workers and knows it, else at once on
/// the calling thread. The status word must be 0 before; wait for it with DecompressZlibWait.
void DecompressZlibStart(SDecompressZlibFragmentParams* params);
/// Waits (yielding, or running queued fragments on a fragment thread) until the status word is set;
/// returns it.
i32 DecompressZlibWait(const i32* status);
