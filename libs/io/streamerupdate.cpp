// The streamer's update cycle: building read batches into the stream buffer, polling the reads,
// unpacking container chunks on fragment workers and handing pieces to creators within the budget.
// Every container and chunk header is checked against the bytes that hold it before it is used.
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/streamcontainer.h"
#include "libs/io/streamer.h"
#include "libs/io/streamer_local.h"
#include "libs/io/zlibfragment.h"

namespace
{
constexpr u32 STREAMER_HEADER_ROOM = 64; // a container header and a chunk header
constexpr i64 STREAMER_LOCATION_UNKNOWN_RUN = 0x7FFFFFFFFFFFFFFFll;

u64 AlignUp(u64 value, u64 alignment)
{
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

u64 AlignDown(u64 value, u64 alignment)
{
    return alignment > 1 ? value / alignment * alignment : value;
}

u32 ReadAlignment(const SStreamerCreateParams& params)
{
    const u32 a = params.m_FileOffsetAlignment > params.m_FileReadAlignment ? params.m_FileOffsetAlignment
                                                                            : params.m_FileReadAlignment;
    return a ? a : 1;
}

bool IsUserBuffer(const SStreamerInternalRequest& request)
{
    return (request.m_Request.m_Flags & E_SRF_STREAM_TO_USER_BUFFER) != 0;
}

bool IsChunked(const SStreamerInternalRequest& request)
{
    return (request.m_Request.m_Flags & E_SRF_STREAM_IN_CHUNKS) != 0 && request.m_Request.m_ChunkSize != 0;
}

bool IsCompressed(const SStreamerInternalRequest& request)
{
    return (request.m_Flags & E_SIF_NEED_DECOMPRESSION) != 0;
}

u32 PartSize(const SStreamerInternalRequest& request)
{
    return u32(request.m_Request.m_EndOffset - request.m_Request.m_StartOffset);
}

/// Bytes of the request processed before this part.
u32 ConsumedBefore(const SStreamerInternalRequest& request)
{
    return request.m_StreamTotalRequestSize - request.m_StreamTotalBytesLeft - PartSize(request);
}

u32 TimeLeftUs(const SStreamerInstance* streamer)
{
    const u64 elapsed = TimerTicksToUs(TimerGetTicks() - streamer->m_UpdateStart);
    return elapsed >= streamer->m_TimeBudget ? 0 : u32(streamer->m_TimeBudget - elapsed);
}

void RemoveAt(SStreamerInternalRequest* list, u32* length, u32 index)
{
    memmove(&list[index], &list[index + 1], (*length - index - 1) * sizeof(SStreamerInternalRequest));
    --*length;
}

/// Fails a request of the update and stops its other parts (the cancel notification follows).
void FailAndCancel(SStreamerInstance* streamer, SStreamerInternalRequest* request, u32 error)
{
    const i32 id = request->m_ID;
    StreamerFailRequest(streamer, request, error);
    request->m_Flags |= E_SIF_CANCELED | E_SIF_NOTIFY_ON_CANCEL;
    StreamerCancelInternal(streamer, id, false);
}

void NotifyCreated(SStreamerInternalRequest* request)
{
    if (request->m_Flags & E_SIF_CANCELED)
    {
        StreamerNotifyCanceled(request);
        return;
    }
    if (request->m_Request.m_NotifyCallback)
        request->m_Request.m_NotifyCallback(E_SN_CREATED, request, request->m_ID);
}

void AddStat(SStreamerStageStats* stats, u64 bytes)
{
    const u64 now = TimerGetTicks();
    if (stats->m_Count == 0)
        stats->m_StartTicks = now;
    stats->m_EndTicks = now;
    stats->m_Bytes += bytes;
    ++stats->m_Count;
}

void CloseStats(SStreamerStageStats* stats)
{
    if (stats->m_Count == 0)
        return;
    const f64 seconds = f64(stats->m_EndTicks - stats->m_StartTicks) / f64(TIMER_FREQUENCY);
    stats->m_MiBPerSecond = seconds > 0 ? f64(stats->m_Bytes) / (1024.0 * 1024.0) / seconds : 0;
    stats->m_Bytes = 0;
    stats->m_Count = 0;
}

/// Hands the current piece of create-queue entry j to its creator.
void CreatePiece(SStreamerInstance* streamer, u32 j)
{
    SStreamerInternalRequest& entry = streamer->m_CreateQueue[j];
    SStreamerCreateInfo info;
    memset(&info, 0, sizeof(info));
    info.m_ID = entry.m_ID;
    info.m_Request = entry.m_Request;
    info.m_DoneSignal = &streamer->m_CreateSignals[j];
    if (IsCompressed(entry))
    {
        info.m_Data = streamer->m_UnpackBuffer + entry.m_UnpackOffset;
        info.m_DataSize = entry.m_UnpackedChunkSize;
        info.m_TotalSize = entry.m_UnpackedTotalSize;
        info.m_BytesRemaining = entry.m_UnpackedTotalBytesLeft;
    }
    else
    {
        const u32 part = PartSize(entry);
        info.m_Data = streamer->m_CreateBuffer + entry.m_StreamBufferOffset;
        info.m_TotalSize = entry.m_StreamTotalRequestSize;
        if (IsChunked(entry))
        {
            info.m_DataSize = part < entry.m_Request.m_ChunkSize ? part : entry.m_Request.m_ChunkSize;
            info.m_BytesRemaining = entry.m_StreamTotalBytesLeft + part - info.m_DataSize;
        }
        else
        {
            info.m_DataSize = part;
            info.m_BytesRemaining = entry.m_StreamTotalBytesLeft;
        }
        VD_ASSERT_TEXT(info.m_DataSize <= entry.m_Request.m_EndOffset - entry.m_Request.m_StartOffset, "create_info.m_DataSize <= intreq.m_Request.m_EndOffset - intreq.m_Request.m_StartOffset");
        VD_ASSERT_TEXT(info.m_BytesRemaining <= entry.m_StreamTotalRequestSize, "create_info.m_BytesRemaining <= intreq.m_StreamTotalRequestSize");
    }
    entry.m_CreateDataSize = info.m_DataSize;
    entry.m_InternalState = E_REQ_STATE_CREATING;
    entry.m_BytesCreated += info.m_DataSize;
    if (streamer->m_DebugInfo)
        AddStat(&streamer->m_DebugInfo->m_Creating, info.m_DataSize);
    if (entry.m_CreateHandler)
    {
        info.m_TimeLeft = TimeLeftUs(streamer);
        entry.m_CreateHandler(&info);
    }
    else if (entry.m_CreateFragmentHash != 0)
    {
        VD_ASSERT(((uintptr_t)info.m_Data) % streamer->m_CreationParams.m_MemoryAddressAlignment == 0);
        if (CpuFragmentRunProgram(entry.m_CreateFragmentHash, &info, sizeof(info)) != E_CPU_FRAGMENT_RESULT_OK)
        {
            streamer->m_CreateSignals[j] = 1;
            FailAndCancel(streamer, &entry, E_SE_VFS_ERROR);
        }
    }
    // Without either, the request's fragment pulls the piece with StreamerGetCreateInfoForFragment.
}

/// Checks the chunk at `position` of a part ending at `part_end` (both offsets in the create buffer);
/// fails the request and answers false when it is malformed.
bool CheckChunk(SStreamerInstance* streamer, SStreamerInternalRequest* entry, u64 position, u64 part_end,
                SCorvaneArchiveChunk* out_chunk)
{
    const SStreamerCreateParams& params = streamer->m_CreationParams;
    if (position + sizeof(SCorvaneArchiveChunk) > part_end)
    {
        VD_LOG_ERROR("IO", "The container %s ends inside a chunk header.", entry->m_Request.m_Filename);
        FailAndCancel(streamer, entry, E_SE_UNHANDLED_DECOMPRESSION_ERROR);
        return false;
    }
    memcpy(out_chunk, streamer->m_CreateBuffer + position, sizeof(*out_chunk));
    const SCorvaneArchiveChunk& chunk = *out_chunk;
    if (chunk.m_Magic != SCorvaneArchiveChunk::s_Magic)
    {
        VD_LOG_ERROR("IO", "The container %s has a chunk with a wrong magic.", entry->m_Request.m_Filename);
        FailAndCancel(streamer, entry, E_SE_UNHANDLED_DECOMPRESSION_ERROR);
        return false;
    }
    if (chunk.m_ChunkSize > params.m_StreamBufferSize)
    {
        VD_LOG_ERROR("IO", "The stream buffer is too small. The request needed %u bytes, the buffer is %u bytes. (%s)",
                     chunk.m_ChunkSize, params.m_StreamBufferSize, entry->m_Request.m_Filename);
        FailAndCancel(streamer, entry, E_SE_STREAMBUFFER_TOO_SMALL);
        return false;
    }
    if (chunk.m_DecompressedSize > params.m_UnpackBufferSize)
    {
        VD_LOG_ERROR("IO", "The unpack buffer is too small. The request needed %u bytes, the buffer is %u bytes. (%s)",
                     chunk.m_DecompressedSize, params.m_UnpackBufferSize, entry->m_Request.m_Filename);
        FailAndCancel(streamer, entry, E_SE_UNPACKBUFFER_TOO_SMALL);
        return false;
    }
    if (chunk.m_ChunkSize < sizeof(SCorvaneArchiveChunk) || position + chunk.m_ChunkSize > part_end ||
        chunk.m_CompressedSize > chunk.m_ChunkSize - sizeof(SCorvaneArchiveChunk) ||
        chunk.m_DecompressedSize > entry->m_UnpackedTotalBytesLeft || chunk.m_DecompressedSize == 0)
    {
        VD_LOG_ERROR("IO", "The container %s has a malformed chunk header.", entry->m_Request.m_Filename);
        FailAndCancel(streamer, entry, E_SE_UNHANDLED_DECOMPRESSION_ERROR);
        return false;
    }
    return true;
}

/// A part of a container: checks its header when it is the first part. False when that failed it.
bool CheckContainer(SStreamerInstance* streamer, SStreamerInternalRequest* entry)
{
    const SStreamerCreateParams& params = streamer->m_CreationParams;
    if (IsCompressed(*entry) || !streamer->m_UnpackBuffer || ConsumedBefore(*entry) != 0 ||
        PartSize(*entry) < sizeof(SCorvaneArchiveHeader))
        return true;
    SCorvaneArchiveHeader header;
    memcpy(&header, streamer->m_CreateBuffer + entry->m_StreamBufferOffset, sizeof(header));
    if (header.m_Magic != SCorvaneArchiveHeader::s_Magic || header.m_Version != SCorvaneArchiveHeader::s_Version)
        return true;
    entry->m_Flags |= E_SIF_NEED_DECOMPRESSION;
    entry->m_UnpackedTotalSize = header.m_UnpackedSize;
    entry->m_UnpackedTotalBytesLeft = header.m_UnpackedSize;
    entry->m_CreateDataSize = header.m_ChunkUnpackedSize;
    if (header.m_ChunkUnpackedSize > params.m_UnpackBufferSize)
    {
        VD_LOG_ERROR("IO", "The unpack buffer is too small. The request needed %u bytes, the buffer is %u bytes. (%s)",
                     header.m_ChunkUnpackedSize, params.m_UnpackBufferSize, entry->m_Request.m_Filename);
        FailAndCancel(streamer, entry, E_SE_UNPACKBUFFER_TOO_SMALL);
        return false;
    }
    if (header.m_UnpackedSize == 0 || header.m_ChunkUnpackedSize == 0)
    {
        VD_LOG_ERROR("IO", "The container %s has a malformed header.", entry->m_Request.m_Filename);
        FailAndCancel(streamer, entry, E_SE_UNHANDLED_DECOMPRESSION_ERROR);
        return false;
    }
    if (entry->m_StreamTotalBytesLeft > 0)
    {
        for (u32 i = 0; i < streamer->m_NumRequests; ++i)
        {
            SStreamerInternalRequest& rest = streamer->m_Requests[i];
            if (rest.m_ID != entry->m_ID)
                continue;
            rest.m_Flags |= E_SIF_NEED_DECOMPRESSION;
            rest.m_UnpackedTotalSize = entry->m_UnpackedTotalSize;
            rest.m_UnpackedTotalBytesLeft = entry->m_UnpackedTotalBytesLeft;
            rest.m_CreateDataSize = entry->m_CreateDataSize;
        }
    }
    return true;
}

/// Leaves create-queue entry i as leftovers: the whole part goes to the next stream buffer.
void CarryWholePart(SStreamerInstance* streamer, u32 i)
{
    SStreamerInternalRequest& entry = streamer->m_CreateQueue[i];
    streamer->m_Leftovers.m_ID = entry.m_ID;
    streamer->m_Leftovers.m_Size = PartSize(entry);
    streamer->m_Leftovers.m_Data = streamer->m_CreateBuffer + entry.m_StreamBufferOffset;
    VD_ASSERT(streamer->m_Leftovers.m_Size + entry.m_StreamTotalBytesLeft <= entry.m_StreamTotalRequestSize);
    StreamerFreeName(streamer, entry.m_Request.m_Filename);
    RemoveAt(streamer->m_CreateQueue, &streamer->m_CreateQueueLen, i);
    if (streamer->m_CreateQueueLen == 0)
        streamer->m_InternalState &= ~E_SS_CREATING;
}

void CreateDispatch(SStreamerInstance* streamer)
{
    memset(streamer->m_CreateSignals, 0, sizeof(streamer->m_CreateSignals));
    VD_ASSERT(!(streamer->m_InternalState & E_SS_CREATING));
    if (streamer->m_CreateQueueLen == 0)
        return;
    streamer->m_InternalState |= E_SS_CREATING;
    const bool budget_used = TimeLeftUs(streamer) == 0;
    for (u32 i = 0; i < streamer->m_CreateQueueLen; ++i)
    {
        SStreamerInternalRequest& entry = streamer->m_CreateQueue[i];
        if (entry.m_InternalState != E_REQ_STATE_DONE_READING)
            continue;
        if (!IsChunked(entry) && entry.m_StreamTotalBytesLeft > 0)
        {
            VD_ASSERT(i == streamer->m_CreateQueueLen - 1);
            CarryWholePart(streamer, i);
            return;
        }
        if (!CheckContainer(streamer, &entry))
            continue;
        if (!IsCompressed(entry))
        {
            if (IsChunked(entry) && entry.m_StreamTotalBytesLeft > 0 && PartSize(entry) % entry.m_Request.m_ChunkSize)
            {
                VD_ASSERT(i == streamer->m_CreateQueueLen - 1);
                CarryWholePart(streamer, i);
                return;
            }
            if (entry.m_CreateHandler && budget_used)
                entry.m_Flags |= E_SIF_CREATE_DEFERRED;
            else
                CreatePiece(streamer, i);
            continue;
        }
        if (entry.m_StreamTotalBytesLeft == 0)
            continue;
        // A container part with more to read: keep whole chunks, carry a cut one to the next buffer.
        const u64 begin = entry.m_StreamBufferOffset + (ConsumedBefore(entry) == 0 ? sizeof(SCorvaneArchiveHeader) : 0);
        const u64 part_end = entry.m_StreamBufferOffset + PartSize(entry);
        u64 position = begin;
        bool malformed = false;
        while (position + sizeof(SCorvaneArchiveChunk) <= part_end)
        {
            SCorvaneArchiveChunk chunk;
            memcpy(&chunk, streamer->m_CreateBuffer + position, sizeof(chunk));
            if (chunk.m_Magic != SCorvaneArchiveChunk::s_Magic || chunk.m_ChunkSize < sizeof(chunk))
            {
                malformed = true;
                break;
            }
            if (position + chunk.m_ChunkSize > part_end)
                break;
            position += chunk.m_ChunkSize;
        }
        if (malformed)
        {
            VD_LOG_ERROR("IO", "The container %s has a malformed chunk header.", entry.m_Request.m_Filename);
            FailAndCancel(streamer, &entry, E_SE_UNHANDLED_DECOMPRESSION_ERROR);
            continue;
        }
        if (position < part_end)
        {
            const u32 cut = u32(part_end - position);
            if (cut > streamer->m_CreationParams.m_StreamBufferSize - sizeof(SCorvaneArchiveHeader) -
                          sizeof(SCorvaneArchiveChunk))
            {
                FailAndCancel(streamer, &entry, E_SE_STREAMBUFFER_TOO_SMALL);
                continue;
            }
            if (position == begin)
            {
                entry.m_InternalState = E_REQ_STATE_DONE_CREATING;
                CarryWholePart(streamer, i);
                return;
            }
            // The cut chunk's bytes now belong to what follows this part.
            streamer->m_Leftovers.m_ID = entry.m_ID;
            streamer->m_Leftovers.m_Size = cut;
            streamer->m_Leftovers.m_Data = streamer->m_CreateBuffer + position;
            entry.m_Request.m_EndOffset -= cut;
            entry.m_StreamTotalBytesLeft += cut;
            return;
        }
    }
}

void UnpackDispatch(SStreamerInstance* streamer)
{
    streamer->m_UnpackFill = 0;
    bool considered = false;
    const SStreamerCreateParams& params = streamer->m_CreationParams;
    for (u32 j = 0; j < streamer->m_CreateQueueLen; ++j)
    {
        SStreamerInternalRequest& entry = streamer->m_CreateQueue[j];
        if (entry.m_InternalState != E_REQ_STATE_DONE_READING || (entry.m_Flags & E_SIF_CREATE_DEFERRED))
            continue;
        VD_ASSERT_TEXT(IsCompressed(entry), "intreq.m_NeedDecompression != 0");
        if (!IsCompressed(entry))
            continue;
        considered = true;
        const bool first = ConsumedBefore(entry) == 0;
        const u64 position = entry.m_StreamBufferOffset + (first ? sizeof(SCorvaneArchiveHeader) : 0);
        const u64 part_end = entry.m_StreamBufferOffset + PartSize(entry);
        SCorvaneArchiveChunk chunk;
        if (!CheckChunk(streamer, &entry, position, part_end, &chunk))
            continue;
        const u32 unpacked = u32(AlignUp(chunk.m_DecompressedSize, 128));
        if (streamer->m_UnpackFill + unpacked > params.m_UnpackBufferSize)
            break;
        if (first)
        {
            entry.m_StreamBufferOffset += sizeof(SCorvaneArchiveHeader);
            entry.m_Request.m_StartOffset += sizeof(SCorvaneArchiveHeader);
        }
        streamer->m_UnpackSignals[j] = 0;
        entry.m_InternalState = E_REQ_STATE_UNPACKING;
        entry.m_UnpackOffset = streamer->m_UnpackFill;
        streamer->m_UnpackFill += unpacked;
        SDecompressZlibFragmentParams decompress;
        memset(&decompress, 0, sizeof(decompress));
        decompress.m_Input = streamer->m_CreateBuffer + entry.m_StreamBufferOffset + sizeof(SCorvaneArchiveChunk);
        decompress.m_InputSize = chunk.m_CompressedSize;
        decompress.m_Output = streamer->m_UnpackBuffer + entry.m_UnpackOffset;
        decompress.m_OutputSize = chunk.m_DecompressedSize;
        decompress.m_Status = &streamer->m_UnpackSignals[j];
        DecompressZlibStart(&decompress);
    }
    if (considered)
        streamer->m_InternalState |= E_SS_UNPACKING;
}

void UnpackPass(SStreamerInstance* streamer)
{
    bool creating_allowed = true;
    bool busy = false;
    bool waiting = false;
    for (u32 j = 0; j < streamer->m_CreateQueueLen; ++j)
    {
        SStreamerInternalRequest& entry = streamer->m_CreateQueue[j];
        if (entry.m_CreateHandler && entry.m_InternalState == E_REQ_STATE_CREATING &&
            CpuFragmentLoadInt(&streamer->m_CreateSignals[j]) == 0)
            creating_allowed = false;
        if (!IsCompressed(entry))
            continue;
        switch (entry.m_InternalState)
        {
        case E_REQ_STATE_UNPACKING:
        {
            const i32 word = CpuFragmentLoadInt(&streamer->m_UnpackSignals[j]);
            if (word == 0)
            {
                busy = true;
                break;
            }
            if (entry.m_Flags & E_SIF_CANCELED)
            {
                StreamerNotifyCanceled(&entry);
                break;
            }
            if (word >= 2)
            {
                VD_LOG_ERROR("IO", "Unhandled decompression error. The fragment returned %u while decompressing %s",
                             u32(word), entry.m_Request.m_Filename);
                FailAndCancel(streamer, &entry, E_SE_UNHANDLED_DECOMPRESSION_ERROR);
                break;
            }
            SCorvaneArchiveChunk chunk;
            memcpy(&chunk, streamer->m_CreateBuffer + entry.m_StreamBufferOffset, sizeof(chunk));
            entry.m_InternalState = E_REQ_STATE_DONE_UNPACKING;
            entry.m_StreamBufferOffset += chunk.m_ChunkSize;
            entry.m_Request.m_StartOffset += chunk.m_ChunkSize;
            entry.m_UnpackedChunkSize = chunk.m_DecompressedSize;
            VD_ASSERT_TEXT(entry.m_UnpackedTotalBytesLeft >= chunk.m_DecompressedSize, "intreq.m_UnpackedTotalBytesLeft >= chunk->m_DecompressedSize");
            entry.m_UnpackedTotalBytesLeft -= chunk.m_DecompressedSize;
            if (entry.m_UnpackedTotalBytesLeft == 0)
                entry.m_CreateDataSize = chunk.m_DecompressedSize;
            if (streamer->m_DebugInfo)
                AddStat(&streamer->m_DebugInfo->m_Unpacking, chunk.m_DecompressedSize);
            for (u32 i = 0; i < streamer->m_NumRequests; ++i)
                if (streamer->m_Requests[i].m_ID == entry.m_ID)
                    streamer->m_Requests[i].m_UnpackedTotalBytesLeft = entry.m_UnpackedTotalBytesLeft;
            for (u32 i = 0; i < streamer->m_ReadQueueLen; ++i)
                if (streamer->m_ReadQueue[i].m_ID == entry.m_ID)
                    streamer->m_ReadQueue[i].m_UnpackedTotalBytesLeft = entry.m_UnpackedTotalBytesLeft;
            if (creating_allowed)
                CreatePiece(streamer, j);
            busy = true;
            break;
        }
        case E_REQ_STATE_DONE_UNPACKING:
        case E_REQ_STATE_CREATING:
            busy = true;
            break;
        case E_REQ_STATE_DONE_CREATING:
            if (entry.m_StreamTotalBytesLeft > 0 && PartSize(entry) > 0)
                busy = true;
            break;
        case E_REQ_STATE_DONE_READING:
            waiting = true;
            break;
        case E_REQ_STATE_FAILED:
            CpuFragmentStoreInt(&streamer->m_UnpackSignals[j], 1);
            StreamerNotifyCanceled(&entry);
            break;
        default:
            break;
        }
    }
    if (busy)
        return;
    if (waiting)
    {
        UnpackDispatch(streamer);
        return;
    }
    streamer->m_InternalState &= ~E_SS_UNPACKING;
}

/// A finished piece: moves the entry on. True when the entry is done with this cycle.
void FinishPiece(SStreamerInstance* streamer, u32 j)
{
    SStreamerInternalRequest& entry = streamer->m_CreateQueue[j];
    bool complete = false;
    if (IsCompressed(entry))
    {
        if (entry.m_UnpackedTotalBytesLeft > 0)
        {
            if (PartSize(entry) > 0 || entry.m_StreamTotalBytesLeft == 0)
                entry.m_InternalState = E_REQ_STATE_DONE_READING;
            else
                entry.m_InternalState = E_REQ_STATE_DONE_CREATING;
        }
        else
        {
            entry.m_InternalState = E_REQ_STATE_DONE_CREATING;
            complete = true;
        }
    }
    else
    {
        if (IsChunked(entry))
        {
            entry.m_StreamBufferOffset += entry.m_CreateDataSize;
            entry.m_Request.m_StartOffset += entry.m_CreateDataSize;
            if (PartSize(entry) >= entry.m_Request.m_ChunkSize ||
                (PartSize(entry) > 0 && entry.m_StreamTotalBytesLeft == 0))
            {
                streamer->m_CreateSignals[j] = 0;
                CreatePiece(streamer, j);
                return;
            }
            VD_ASSERT_TEXT(entry.m_Request.m_StartOffset == entry.m_Request.m_EndOffset, "intreq.m_Request.m_StartOffset == intreq.m_Request.m_EndOffset");
        }
        entry.m_InternalState = E_REQ_STATE_DONE_CREATING;
        complete = entry.m_StreamTotalBytesLeft == 0;
    }
    if (complete)
        NotifyCreated(&entry);
}

u32 CreatePass(SStreamerInstance* streamer)
{
    bool busy = false;
    for (u32 j = 0; j < streamer->m_CreateQueueLen; ++j)
    {
        SStreamerInternalRequest& entry = streamer->m_CreateQueue[j];
        switch (entry.m_InternalState)
        {
        case E_REQ_STATE_DONE_CREATING:
            continue;
        case E_REQ_STATE_FAILED:
            CpuFragmentStoreInt(&streamer->m_CreateSignals[j], 1);
            StreamerNotifyCanceled(&entry);
            continue;
        case E_REQ_STATE_DONE_READING:
            if (entry.m_Flags & E_SIF_CREATE_DEFERRED)
            {
                entry.m_Flags &= u8(~E_SIF_CREATE_DEFERRED);
                CreatePiece(streamer, j);
            }
            break;
        case E_REQ_STATE_DONE_UNPACKING:
            CreatePiece(streamer, j);
            break;
        case E_REQ_STATE_CREATING:
            if (entry.m_CreateHandler && CpuFragmentLoadInt(&streamer->m_CreateSignals[j]) == 0)
                CreatePiece(streamer, j); // the handler goes on with the same piece and a fresh budget
            break;
        case E_REQ_STATE_UNPACKING:
            if (entry.m_CreateHandler)
                return E_SR_PENDING;
            break;
        default:
            break;
        }
        if (entry.m_InternalState == E_REQ_STATE_CREATING && CpuFragmentLoadInt(&streamer->m_CreateSignals[j]) != 0)
            FinishPiece(streamer, j);
        if (entry.m_InternalState == E_REQ_STATE_DONE_CREATING || entry.m_InternalState == E_REQ_STATE_FAILED)
            continue;
        if (entry.m_CreateHandler && entry.m_InternalState == E_REQ_STATE_CREATING)
            return E_SR_PENDING;
        busy = true;
    }
    if (busy || (streamer->m_InternalState & E_SS_UNPACKING))
        return E_SR_OK;
    for (u32 j = 0; j < streamer->m_CreateQueueLen; ++j)
        StreamerFreeName(streamer, streamer->m_CreateQueue[j].m_Request.m_Filename);
    streamer->m_CreateQueueLen = 0;
    streamer->m_InternalState &= ~E_SS_CREATING;
    return E_SR_OK;
}

void PollReads(SStreamerInstance* streamer)
{
    SVfs* vfs = streamer->m_CreationParams.m_Vfs;
    bool reading = false;
    for (u32 i = 0; i < streamer->m_ReadQueueLen; ++i)
    {
        SStreamerInternalRequest& entry = streamer->m_ReadQueue[i];
        if (entry.m_InternalState != E_REQ_STATE_READING)
            continue;
        const u32 poll = VfsPollAsyncRequest(vfs, entry.m_VfsRequestId);
        if (poll == E_VFS_ERROR_ASYNC_REQUEST_PENDING || poll == E_VFS_ERROR_CANCEL_PENDING)
        {
            reading = true;
            continue;
        }
        u64 bytes = 0;
        const u32 result = VfsWaitForAsyncRequest(vfs, entry.m_VfsRequestId, &bytes);
        if (entry.m_Flags & E_SIF_CANCELED)
        {
            StreamerNotifyCanceled(&entry);
            continue;
        }
        if (result != E_VFS_ERROR_OK || bytes < entry.m_ReadSize)
        {
            VD_LOG_WARNING("IO", "Streamer::PollVfs - Vfs returned error code: %s (%u)", VfsGetErrorName(result), result);
            StreamerFailRequest(streamer, &entry, E_SE_VFS_ERROR);
            continue;
        }
        entry.m_InternalState = E_REQ_STATE_DONE_READING;
        if (streamer->m_DebugInfo)
            AddStat(&streamer->m_DebugInfo->m_Reading, bytes);
        if (IsUserBuffer(entry))
        {
            VD_ASSERT_TEXT(entry.m_CreateHandler || entry.m_CreateFragmentHash != 0, "intreq.m_CreateHandler || intreq.m_CreateFragmentHash != 0");
            SStreamerCreateInfo info;
            memset(&info, 0, sizeof(info));
            info.m_Data = entry.m_Request.m_UserTargetBuffer;
            info.m_DataSize = entry.m_ReadSize;
            info.m_TotalSize = entry.m_ReadSize;
            info.m_DoneSignal = &streamer->m_UserBufferSignal;
            info.m_ID = entry.m_ID;
            info.m_Request = entry.m_Request;
            info.m_TimeLeft = TimeLeftUs(streamer);
            if (entry.m_CreateHandler)
                entry.m_CreateHandler(&info);
            else if (entry.m_CreateFragmentHash)
                CpuFragmentRunProgram(entry.m_CreateFragmentHash, &info, sizeof(info));
            entry.m_InternalState = E_REQ_STATE_DONE_CREATING;
            NotifyCreated(&entry);
        }
    }
    if (!reading)
        streamer->m_InternalState &= ~E_SS_READING;
}

/// Fills the read queue from the request queue for one stream buffer.
void BuildBatch(SStreamerInstance* streamer, u32 fill)
{
    const SStreamerCreateParams& params = streamer->m_CreationParams;
    const u64 alignment = ReadAlignment(params);
    const u64 size = params.m_StreamBufferSize;
    const u32 vfs_queue = VfsGetAsyncQueueSize(params.m_Vfs);
    if (vfs_queue >= VFS_ASYNC_REQUEST_COUNT_MAX)
        return;
    const u32 limit = VFS_ASYNC_REQUEST_COUNT_MAX - vfs_queue;
    if (fill > size - STREAMER_HEADER_ROOM)
        return;
    SStreamerLeftovers& leftovers = streamer->m_Leftovers;
    u32 index = 0;
    if (leftovers.m_Size)
    {
        while (index < streamer->m_NumRequests && streamer->m_Requests[index].m_ID != leftovers.m_ID)
            ++index;
        VD_ASSERT(index < streamer->m_NumRequests);
        if (index >= streamer->m_NumRequests)
            return;
    }
    while (index < streamer->m_NumRequests && streamer->m_ReadQueueLen < limit)
    {
        SStreamerInternalRequest& request = streamer->m_Requests[index];
        if (request.m_InternalState != E_REQ_STATE_READY)
        {
            ++index;
            continue;
        }
        SStreamerInternalRequest taken = request;
        const u64 whole = PartSize(request);
        if (IsUserBuffer(request))
        {
            taken.m_StreamTotalBytesLeft = 0;
            taken.m_ReadSize = u32(whole);
            streamer->m_ReadQueue[streamer->m_ReadQueueLen++] = taken;
            RemoveAt(streamer->m_Requests, &streamer->m_NumRequests, index);
            continue;
        }
        const u64 aligned = AlignUp(whole, alignment);
        const u64 chunk = IsChunked(request) ? request.m_Request.m_ChunkSize : 0;
        const bool chunk_split = chunk && chunk < whole && whole % chunk != 0;
        if (fill + aligned <= size && !chunk_split)
        {
            taken.m_StreamTotalBytesLeft = 0;
            taken.m_ReadSize = u32(whole);
            streamer->m_ReadQueue[streamer->m_ReadQueueLen++] = taken;
            RemoveAt(streamer->m_Requests, &streamer->m_NumRequests, index);
            fill += u32(aligned);
            VD_ASSERT((fill % alignment) == 0 || leftovers.m_Size != 0);
            if (params.m_StreamerFlags & E_SF_CONTIGUOUS_BATCHES)
            {
                if (index >= streamer->m_NumRequests)
                    break;
                const i64 next = streamer->m_Requests[index].m_Location;
                const bool both_unknown = next == STREAMER_LOCATION_UNKNOWN_RUN && taken.m_Location == next;
                if (taken.m_Location < 0 || (next != taken.m_Location + i64(aligned) && !both_unknown))
                    break;
            }
            if (fill > size - STREAMER_HEADER_ROOM)
                break;
            continue;
        }
        i64 part = i64(AlignDown(size - fill, alignment));
        if (chunk)
        {
            const u64 carried = leftovers.m_Size && leftovers.m_ID == request.m_ID ? AlignUp(leftovers.m_Size, alignment) : 0;
            VD_ASSERT_TEXT(leftovers.m_Size == 0 || request.m_ID == leftovers.m_ID, "leftovers.m_Size == 0 || request->m_ID == leftovers.m_ID");
            const u64 usable = whole < u64(part) ? whole : u64(part);
            part = i64(chunk * ((usable + carried) / chunk)) - i64(carried);
        }
        if (part <= 0)
            break;
        char* name = StreamerTakeName(streamer);
        if (!name)
            break;
        strcpy(name, request.m_Request.m_Filename);
        taken.m_Request.m_Filename = name;
        taken.m_Request.m_EndOffset = taken.m_Request.m_StartOffset + u64(part);
        taken.m_StreamTotalBytesLeft = u32(whole - u64(part));
        taken.m_ReadSize = u32(part);
        streamer->m_ReadQueue[streamer->m_ReadQueueLen++] = taken;
        request.m_Request.m_StartOffset += u64(part);
        break;
    }
}

void StartReads(SStreamerInstance* streamer)
{
    const SStreamerCreateParams& params = streamer->m_CreationParams;
    SStreamerLeftovers& leftovers = streamer->m_Leftovers;
    // The carried bytes go first, placed so that the read continuing them lands aligned.
    const u32 memory_alignment = params.m_MemoryAddressAlignment ? params.m_MemoryAddressAlignment : 1;
    const u32 pad = leftovers.m_Size ? u32(AlignUp(leftovers.m_Size, memory_alignment) - leftovers.m_Size) : 0;
    const u32 fill = pad + leftovers.m_Size;
    BuildBatch(streamer, fill);
    if (leftovers.m_Size)
        memmove(streamer->m_StreamBuffer + pad, leftovers.m_Data, leftovers.m_Size);

    const u64 alignment = ReadAlignment(params);
    u64 offset = fill;
    bool started = false;
    bool continued = false;
    for (u32 i = 0; i < streamer->m_ReadQueueLen; ++i)
    {
        SStreamerInternalRequest& entry = streamer->m_ReadQueue[i];
        const u64 length = PartSize(entry);
        void* destination = IsUserBuffer(entry) ? entry.m_Request.m_UserTargetBuffer : streamer->m_StreamBuffer + offset;
        const u64 read_size = IsUserBuffer(entry) ? length : AlignUp(length, alignment);
        VD_ASSERT_TEXT(IsUserBuffer(entry) || (offset + read_size) <= params.m_StreamBufferSize, "(request.m_Flags & E_SRF_STREAM_TO_USER_BUFFER) != 0 || (bytes_offset+bytes_to_read) <= streamer->m_CreationParams.m_StreamBufferSize");
        u32 vfs_id = 0;
        const u32 result =
            VfsReadFileAsync(params.m_Vfs, entry.m_Request.m_Filename, entry.m_Request.m_StartOffset, destination,
                             IsUserBuffer(entry) ? length : (offset + read_size <= params.m_StreamBufferSize
                                                                 ? read_size
                                                                 : params.m_StreamBufferSize - offset),
                             &vfs_id);
        if (result != E_VFS_ERROR_OK)
        {
            VD_LOG_WARNING("STREAMER", "VfsReadFileAsync failed with result %s (%d) for file %s", VfsGetErrorName(result),
                           i32(result), entry.m_Request.m_Filename);
            StreamerFailRequest(streamer, &entry, E_SE_VFS_ERROR);
        }
        else
        {
            entry.m_InternalState = E_REQ_STATE_READING;
            entry.m_VfsRequestId = vfs_id;
            entry.m_StreamBufferOffset = u32(offset);
            started = true;
        }
        if (!IsUserBuffer(entry))
        {
            if (leftovers.m_Size && !continued && entry.m_ID == leftovers.m_ID)
            {
                VD_ASSERT_TEXT(entry.m_StreamBufferOffset == fill, "streamer->m_ReadQueue[i].m_StreamBufferOffset == leftovers.m_Size");
                entry.m_StreamBufferOffset = pad;
                entry.m_Request.m_StartOffset -= leftovers.m_Size;
                continued = true;
            }
            offset += read_size;
        }
    }
    // Carried bytes wait for a later batch when none could be built now (the VFS queue was full).
    if (continued || streamer->m_ReadQueueLen > 0)
    {
        if (leftovers.m_Size && !continued)
            VD_LOG_WARNING("STREAMER", "Carried bytes of request %d found no read to continue.", leftovers.m_ID);
        leftovers.m_Size = 0;
        leftovers.m_ID = -1;
    }
    else if (leftovers.m_Size)
    {
        leftovers.m_Data = streamer->m_StreamBuffer + pad;
    }
    if (started)
    {
        streamer->m_InternalState |= E_SS_READING;
        streamer->m_BatchPriority = streamer->m_ReadQueue[0].m_Request.m_Priority;
    }
}

void BeginCycle(SStreamerInstance* streamer)
{
    ++streamer->m_Cycle;
    u8* read_buffer = streamer->m_StreamBuffer;
    streamer->m_StreamBuffer = streamer->m_CreateBuffer;
    streamer->m_CreateBuffer = read_buffer;
    VD_ASSERT(streamer->m_CreateQueueLen == 0);
    for (u32 i = 0; i < streamer->m_ReadQueueLen; ++i)
    {
        SStreamerInternalRequest& entry = streamer->m_ReadQueue[i];
        if (entry.m_InternalState == E_REQ_STATE_DONE_CREATING || entry.m_InternalState == E_REQ_STATE_FAILED)
        {
            if (entry.m_Flags & E_SIF_CANCELED)
                StreamerNotifyCanceled(&entry);
            StreamerFreeName(streamer, entry.m_Request.m_Filename);
            continue;
        }
        entry.m_Cycle = streamer->m_Cycle;
        streamer->m_CreateQueue[streamer->m_CreateQueueLen++] = entry;
    }
    streamer->m_ReadQueueLen = 0;
    CreateDispatch(streamer);
    UnpackDispatch(streamer);
    StartReads(streamer);
    StreamerStartPendingFileInfo(streamer);
}
} // namespace

u32 StreamerUpdate(u32 time_budget_us)
{
    SStreamerInstance* streamer = StreamerInstance();
    if (!streamer)
        return E_SR_OK;
    CScopedMutexLock lock(streamer->m_Mutex);
    StreamerCheckSelfVerification(streamer);
    streamer->m_TimeBudget = time_budget_us;
    streamer->m_UpdateStart = TimerGetTicks();
    const bool had_work = streamer->m_InternalState != 0 || streamer->m_NumRequests != 0;

    const u32 drained = StreamerDrainFragmentQueue(streamer);
    if (drained != E_SR_OK && drained != E_SR_STREAMQUEUE_FULL)
        return drained;
    if (streamer->m_InternalState & E_SS_GETINFO)
        StreamerCollectFileInfo(streamer);
    if (streamer->m_InternalState & E_SS_READING)
    {
        PollReads(streamer);
        StreamerCheckSelfVerification(streamer);
    }
    if (streamer->m_InternalState & E_SS_UNPACKING)
        UnpackPass(streamer);
    if (streamer->m_InternalState & E_SS_CREATING)
    {
        const u32 created = CreatePass(streamer);
        if (created != E_SR_OK)
            return created;
    }
    if (streamer->m_InternalState & E_SS_FAILED)
    {
        bool collected = true;
        for (u32 i = 0; i < streamer->m_FailedQueueLen && collected; ++i)
            collected = CpuFragmentLoadInt(&streamer->m_FailedSignals[i]) != 0;
        if (collected)
        {
            streamer->m_FailedQueueLen = 0;
            streamer->m_InternalState &= ~E_SS_FAILED;
        }
    }
    if (streamer->m_InternalState == 0)
    {
        BeginCycle(streamer);
        if (streamer->m_InternalState == 0 && streamer->m_DebugInfo)
        {
            CloseStats(&streamer->m_DebugInfo->m_Reading);
            CloseStats(&streamer->m_DebugInfo->m_Unpacking);
            CloseStats(&streamer->m_DebugInfo->m_Creating);
        }
    }
    if (streamer->m_DebugInfo)
    {
        streamer->m_DebugInfo->m_LastUpdateMs = TimerTicksToMs(TimerGetTicks() - streamer->m_UpdateStart);
        streamer->m_DebugInfo->m_BusyUpdates += had_work ? 1 : 0;
    }
    StreamerCheckSelfVerification(streamer);
    return E_SR_OK;
}
