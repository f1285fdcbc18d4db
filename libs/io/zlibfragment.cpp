// The zlib decompression fragment and how callers start and wait for it.
#include "libs/io/zlibfragment.h"

#include <zlib.h>

#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"

namespace
{
void StoreStatus(SCpuFragmentContext* context, i32* status, i32 value)
{
    if (context)
        context->m_StoreInt(status, value);
    else
        CpuFragmentStoreInt(status, value);
}

/// zlib's working memory comes from the fragment's scratch heap, released when the fragment returns.
voidpf ScratchAlloc(voidpf opaque, uInt items, uInt size)
{
    SCpuFragmentContext* context = static_cast<SCpuFragmentContext*>(opaque);
    return context->m_HeapAlloc(u64(items) * size);
}

void ScratchFree(voidpf, voidpf) {}

i32 InflateOneShot(const SDecompressZlibFragmentParams* params, SCpuFragmentContext* context)
{
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    if (context)
    {
        stream.zalloc = ScratchAlloc;
        stream.zfree = ScratchFree;
        stream.opaque = context;
    }
    int result = inflateInit2(&stream, -15);
    if (result != Z_OK)
    {
        VD_LOG_ERROR("IO", "inflateInit2 failed - Unexpected errorcode from zlib %i.", result);
        return DECOMPRESS_ZLIB_STATUS_FAILED;
    }
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(params->m_Input));
    stream.avail_in = params->m_InputSize;
    stream.next_out = static_cast<Bytef*>(params->m_Output);
    stream.avail_out = params->m_OutputSize;
    i32 status = DECOMPRESS_ZLIB_STATUS_DONE;
    result = inflate(&stream, Z_FINISH);
    if (result != Z_OK && result != Z_STREAM_END)
    {
        VD_LOG_ERROR("IO", "inflate failed - Unexpected errorcode from zlib %i.", result);
        status = DECOMPRESS_ZLIB_STATUS_FAILED;
    }
    else if (stream.total_out != params->m_OutputSize)
    {
        // The chunk said how much it holds: a shorter stream would leave bytes nobody wrote.
        VD_LOG_ERROR("IO", "inflate produced %u bytes, expected %u.", u32(stream.total_out), params->m_OutputSize);
        status = DECOMPRESS_ZLIB_STATUS_FAILED;
    }
    result = inflateEnd(&stream);
    if (result != Z_OK)
    {
        VD_LOG_ERROR("IO", "inflateEnd failed - Unexpected errorcode from zlib %i.", result);
        status = DECOMPRESS_ZLIB_STATUS_FAILED;
    }
    return status;
}

i32 InflateStreaming(SDecompressZlibFragmentParams* params)
{
    z_stream* stream = params->m_Stream;
    stream->next_in = static_cast<Bytef*>(const_cast<void*>(params->m_Input));
    stream->avail_in = params->m_InputSize;
    int result = Z_OK;
    for (;;)
    {
        const uLong produced = stream->total_out;
        stream->next_out = static_cast<Bytef*>(params->m_Output) + produced;
        stream->avail_out = uInt(params->m_OutputSize - produced);
        result = inflate(stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
        {
            VD_LOG_ERROR("IO", "inflate failed - Unexpected errorcode from zlib %i.", result);
            params->m_Flags |= DECOMPRESS_ZLIB_FLAG_NOT_FINISHED;
            return DECOMPRESS_ZLIB_STATUS_FAILED;
        }
        if (stream->total_out == params->m_OutputSize)
        {
            VD_ASSERT_TEXT(stream->avail_out == 0, "zlib_stream->avail_out == 0");
            break;
        }
        if (stream->avail_out != 0 || result == Z_STREAM_END)
            break;
    }
    *params->m_Produced = stream->total_out;
    if (result == Z_STREAM_END)
        params->m_Flags &= ~DECOMPRESS_ZLIB_FLAG_NOT_FINISHED;
    else
        params->m_Flags |= DECOMPRESS_ZLIB_FLAG_NOT_FINISHED;
    return DECOMPRESS_ZLIB_STATUS_DONE;
}
} // namespace

const SCpuFragmentTableEntry IOStaticFragments[] = {
    {DecompressZlibFragment, 0, "decompress_zlib_fragment"},
    {nullptr, 0, nullptr},
};

void DecompressZlibFragment(void* data, SCpuFragmentContext* context)
{
    SDecompressZlibFragmentParams* params = static_cast<SDecompressZlibFragmentParams*>(data);
    const i32 status = (params->m_Flags & DECOMPRESS_ZLIB_FLAG_STREAMING) ? InflateStreaming(params)
                                                                          : InflateOneShot(params, context);
    StoreStatus(context, params->m_Status, status);
}

u32 DecompressZlibFragmentHash()
{
    static const u32 s_Hash = HashString("decompress_zlib_fragment");
    return s_Hash;
}

void DecompressZlibStart(SDecompressZlibFragmentParams* params)
{
    SCpuFragmentSystem* system = CpuFragmentGetSystem();
    SCpuFragmentHandle handle;
    if (system && CpuFragmentGetThreadCount(system) > 0 &&
        CpuFragmentFindProgram(DecompressZlibFragmentHash(), &handle) == E_CPU_FRAGMENT_RESULT_OK &&
        CpuFragmentRunProgramHandle(&handle, params, sizeof(*params)) == E_CPU_FRAGMENT_RESULT_OK)
        return;
    // No worker can take it: run it here (through the context when this thread has one, so that its
    // scratch memory is released afterwards).
    SCpuFragmentContext* context = CpuFragmentGetCurrentContext();
    if (context)
        CpuFragmentCallFunction(DecompressZlibFragment, params, context);
    else
        DecompressZlibFragment(params, nullptr);
}

i32 DecompressZlibWait(const i32* status)
{
    i32 value;
    while ((value = CpuFragmentLoadInt(status)) == 0)
    {
        if (!CpuFragmentHelpOnce())
            ThreadYield();
    }
    return value;
}
