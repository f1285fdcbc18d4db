// The streamer's requests: creation in the caller's block, accepting, ordering and canceling requests,
// file information, the fragment queue, and the pass-throughs to the VFS.
#include "libs/io/streamer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/io/streamer_local.h"
#include "libs/io/zlibfragment.h"

namespace
{
SStreamerInstance* g_Inst = nullptr;

constexpr u32 STREAMER_EXTRA_NAMES = 256;
constexpr u32 STREAMER_DEBUG_INFO_SIZE = sizeof(SStreamerDebugInfo);

u64 AlignUp(u64 value, u64 alignment)
{
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

u32 NextPowerOfTwo(u32 value)
{
    u32 result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

/// Block layout: each part's offset from the block's start.
struct SStreamerLayout
{
    u64 m_StreamBuffer;
    u64 m_SelfVerification;
    u64 m_CreateBuffer;
    u64 m_UnpackBuffer;
    u64 m_Pending;
    u64 m_Requests;
    u64 m_FragmentQueue;
    u64 m_Names;
    u64 m_FreeNames;
    u64 m_DebugInfo;
    u64 m_Total;
};

SStreamerLayout ComputeLayout(const SStreamerCreateParams* params, bool warn)
{
    SStreamerLayout layout;
    const u64 address = params->m_StreamBufferAddressAlignment ? params->m_StreamBufferAddressAlignment : 1;
    const u64 memory = params->m_MemoryAddressAlignment ? params->m_MemoryAddressAlignment : 1;
    const u64 buffer_alignment =
        params->m_FileReadAlignment > address ? u64(params->m_FileReadAlignment) : address;
    const u64 buffer_size = AlignUp(params->m_StreamBufferSize, buffer_alignment);
    u64 at = AlignUp(sizeof(SStreamerInstance), buffer_alignment);
    layout.m_StreamBuffer = at;
    at += buffer_size;
    layout.m_SelfVerification = at = AlignUp(at, address);
    at += 4;
    layout.m_CreateBuffer = at = AlignUp(at, buffer_alignment);
    at += buffer_size;
    layout.m_UnpackBuffer = at = AlignUp(at, buffer_alignment);
    at += AlignUp(params->m_UnpackBufferSize, buffer_alignment);
    layout.m_Pending = at = AlignUp(at, address);
    at += u64(params->m_MaxNumStreamRequests) * sizeof(SStreamerInternalRequest);
    layout.m_Requests = at = AlignUp(at, address);
    at += u64(params->m_MaxNumStreamRequests) * sizeof(SStreamerInternalRequest);
    const u32 fragment_entries = NextPowerOfTwo(params->m_MaxNumStreamRequests);
    if (warn && fragment_entries != params->m_MaxNumStreamRequests)
        VD_LOG_WARNING("STREAMER",
                       "SStreamerCreateParams::m_MaxNumStreamRequests is not POW2. CpuFragment request-queue size is "
                       "increased from %d (%dbytes)to %d (%dbytes)",
                       i32(params->m_MaxNumStreamRequests), i32(params->m_MaxNumStreamRequests * 384),
                       i32(fragment_entries), i32(fragment_entries * 384));
    layout.m_FragmentQueue = at = AlignUp(at, address > 128 ? address : 128);
    at += u64(fragment_entries) * sizeof(SStreamerFragmentQueueEntry);
    const u64 names = u64(params->m_MaxNumStreamRequests) + STREAMER_EXTRA_NAMES;
    layout.m_Names = at = AlignUp(at, memory);
    at += names * STREAMER_FILE_NAME_LENGTH;
    layout.m_FreeNames = at = AlignUp(at, memory > 8 ? memory : 8);
    at += names * sizeof(char*);
    layout.m_DebugInfo = at = AlignUp(at, memory > 8 ? memory : 8);
    if (params->m_EnableDebugInfo)
        at += STREAMER_DEBUG_INFO_SIZE;
    layout.m_Total = at;
    return layout;
}

i32 NextId(SStreamerInstance* streamer)
{
    i32 id = streamer->m_IdCounter.fetch_add(1, std::memory_order_relaxed);
    if (id < 0)
    {
        id &= 0x7FFFFFFF;
        streamer->m_IdCounter.fetch_and(0x7FFFFFFF, std::memory_order_relaxed);
    }
    return id;
}

bool HasCreator(const SStreamerInternalRequest& request)
{
    return request.m_CreateHandler != nullptr || request.m_CreateFragmentHash != 0;
}

/// Inserts by descending priority, then ascending id.
void InsertRequest(SStreamerInstance* streamer, const SStreamerInternalRequest& request)
{
    u32 low = 0;
    u32 high = streamer->m_NumRequests;
    while (low < high)
    {
        const u32 middle = (low + high) / 2;
        const SStreamerInternalRequest& at = streamer->m_Requests[middle];
        const bool before = at.m_Request.m_Priority > request.m_Request.m_Priority ||
                            (at.m_Request.m_Priority == request.m_Request.m_Priority && at.m_ID < request.m_ID);
        if (before)
            low = middle + 1;
        else
            high = middle;
    }
    const u32 items_to_move = streamer->m_NumRequests - low;
    VD_ASSERT(items_to_move < streamer->m_CreationParams.m_MaxNumStreamRequests);
    memmove(&streamer->m_Requests[low + 1], &streamer->m_Requests[low], items_to_move * sizeof(SStreamerInternalRequest));
    streamer->m_Requests[low] = request;
    ++streamer->m_NumRequests;
}

/// Applies file information; false when that failed the request.
bool ApplyFileInfo(SStreamerInstance* streamer, SStreamerInternalRequest* request, const SVfsFileInfo& info)
{
    request->m_InternalState = E_REQ_STATE_READY;
    request->m_Location = info.m_Location;
    SStreamerRequest& r = request->m_Request;
    if (r.m_EndOffset == 0 || r.m_EndOffset > info.m_Size)
        r.m_EndOffset = info.m_Size;
    if (r.m_StartOffset > r.m_EndOffset)
    {
        StreamerFailRequest(streamer, request, E_SE_VFS_ERROR);
        return false;
    }
    request->m_StreamTotalRequestSize = u32(r.m_EndOffset - r.m_StartOffset);
    const SStreamerCreateParams& params = streamer->m_CreationParams;
    if (!(r.m_Flags & (E_SRF_STREAM_TO_USER_BUFFER | E_SRF_STREAM_IN_CHUNKS)) &&
        (info.m_Size > params.m_StreamBufferSize || (params.m_UnpackBufferSize && info.m_Size > params.m_UnpackBufferSize)))
    {
        StreamerFailRequest(streamer, request, E_SE_RESOURCE_TOO_LARGE);
        return false;
    }
    if (info.m_Size > 0xFFFFFFFFull)
    {
        StreamerFailRequest(streamer, request, E_SE_RESOURCE_TOO_LARGE);
        return false;
    }
    return true;
}

i32 TakeInfoSlot(SStreamerInstance* streamer)
{
    for (u32 i = 0; i < STREAMER_QUEUE_MAX; ++i)
    {
        if (!streamer->m_FileInfoSlotUsed[i])
        {
            streamer->m_FileInfoSlotUsed[i] = 1;
            return i32(i);
        }
    }
    return -1;
}

enum EStartInfo
{
    E_START_INFO_STARTED,
    E_START_INFO_NOT_NOW,
    E_START_INFO_REFUSED,
};

EStartInfo StartFileInfo(SStreamerInstance* streamer, SStreamerInternalRequest* request)
{
    if (streamer->m_NumFileInfoRequests >= STREAMER_QUEUE_MAX)
        return E_START_INFO_NOT_NOW;
    if (!HasCreator(*request) && streamer->m_NumFileInfoRequests + streamer->m_FailedQueueLen >= STREAMER_QUEUE_MAX)
        return E_START_INFO_NOT_NOW;
    const i32 slot = TakeInfoSlot(streamer);
    if (slot < 0)
        return E_START_INFO_NOT_NOW;
    u32 vfs_id = 0;
    const u32 result = VfsGetFileInfoAsync(streamer->m_CreationParams.m_Vfs, request->m_Request.m_Filename,
                                           &streamer->m_FileInfos[slot], &vfs_id);
    if (result == E_VFS_ERROR_TOO_MANY_ASYNC_REQUESTS)
    {
        streamer->m_FileInfoSlotUsed[slot] = 0;
        return E_START_INFO_NOT_NOW;
    }
    if (result != E_VFS_ERROR_OK)
    {
        streamer->m_FileInfoSlotUsed[slot] = 0;
        StreamerFailRequest(streamer, request, E_SE_VFS_ERROR);
        StreamerFreeName(streamer, request->m_Request.m_Filename);
        return E_START_INFO_REFUSED;
    }
    request->m_InternalState = E_REQ_STATE_GETINFO;
    request->m_VfsRequestId = vfs_id;
    request->m_InfoSlot = u8(slot);
    streamer->m_FileInfoRequests[streamer->m_NumFileInfoRequests++] = *request;
    streamer->m_InternalState |= E_SS_GETINFO;
    return E_START_INFO_STARTED;
}

u32 VfsToError(u32 vfs_result)
{
    return vfs_result == E_VFS_ERROR_FILE_NOT_FOUND ? E_SE_FILE_NOT_FOUND : E_SE_VFS_ERROR;
}

/// Accepts a request: checks, a name slot, then file information now or in flight.
u32 Accept(SStreamerInstance* streamer, const SStreamerRequest* request, StreamerCreateHandler handler, u32 hash,
           i32 given_id, i32* out_id)
{
    *out_id = -1;
    const SStreamerCreateParams& params = streamer->m_CreationParams;
    if (streamer->m_NumRequests + streamer->m_NumFileInfoRequests + streamer->m_NumPendingFileInfoRequests >=
        params.m_MaxNumStreamRequests)
        return E_SR_STREAMQUEUE_FULL;
    SStreamerInternalRequest internal;
    memset(&internal, 0, sizeof(internal));
    internal.m_ID = given_id >= 0 ? given_id : NextId(streamer);
    internal.m_Request = *request;
    internal.m_CreateHandler = handler;
    internal.m_CreateFragmentHash = hash;

    const u64 length = strlen(request->m_Filename);
    if (length > STREAMER_FILE_NAME_LENGTH - 1)
    {
        VD_LOG_WARNING("IO", "The filename was longer than %lld bytes: '%s'", (long long)STREAMER_FILE_NAME_LENGTH,
                       request->m_Filename);
        return E_SR_RESOURCE_NAME_TOO_LONG;
    }
    if (!(request->m_Flags & E_SRF_STREAM_TO_USER_BUFFER))
    {
        if (request->m_ChunkSize != 0 &&
            (!(request->m_Flags & E_SRF_STREAM_IN_CHUNKS) || request->m_ChunkSize % params.m_StreamBufferAddressAlignment))
            return E_SR_INVAL;
        if ((request->m_Flags & E_SRF_STREAM_IN_CHUNKS) && request->m_ChunkSize == 0)
            return E_SR_INVAL;
        if (request->m_EndOffset != 0 && request->m_EndOffset < request->m_StartOffset)
            return E_SR_INVAL;
        if (request->m_ChunkSize > params.m_StreamBufferSize ||
            (request->m_EndOffset != 0 && request->m_EndOffset - request->m_StartOffset > params.m_StreamBufferSize &&
             !(request->m_Flags & E_SRF_STREAM_IN_CHUNKS)))
            return E_SR_RESOURCE_TOO_LARGE;
    }
    else
    {
        VD_ASSERT(request->m_UserTargetBuffer);
        if (!request->m_UserTargetBuffer)
            return E_SR_INVAL;
    }

    VD_ASSERT_TEXT(length < STREAMER_FILE_NAME_LENGTH, "len < SStreamerInstance::s_FileNameLength");
    VD_ASSERT(streamer->m_NumEmptyFilenames > 0);
    char* name = StreamerTakeName(streamer);
    if (!name)
        return E_SR_STREAMQUEUE_FULL;
    memcpy(name, request->m_Filename, length + 1);
    internal.m_Request.m_Filename = name;
    internal.m_InternalState = E_REQ_STATE_NEW;
    internal.m_Location = -1;
    internal.m_Flags = 0;
    *out_id = internal.m_ID;

    if (params.m_StreamerFlags & E_SF_SYNCHRONOUS_FILE_INFO)
    {
        SVfsFileInfo info;
        const u32 result = VfsGetFileInfo(params.m_Vfs, name, &info);
        if (result != E_VFS_ERROR_OK)
        {
            StreamerFailRequest(streamer, &internal, VfsToError(result));
            StreamerFreeName(streamer, name);
        }
        else if (!ApplyFileInfo(streamer, &internal, info))
            StreamerFreeName(streamer, name);
        else
            InsertRequest(streamer, internal);
        return E_SR_OK;
    }
    switch (StartFileInfo(streamer, &internal))
    {
    case E_START_INFO_STARTED:
        return E_SR_OK;
    case E_START_INFO_NOT_NOW:
        VD_ASSERT(streamer->m_NumPendingFileInfoRequests < streamer->m_CreationParams.m_MaxNumStreamRequests);
        streamer->m_PendingFileInfoRequests[streamer->m_NumPendingFileInfoRequests++] = internal;
        return E_SR_OK;
    case E_START_INFO_REFUSED:
    default:
        *out_id = -1;
        return E_SR_VFS_ERROR;
    }
}

void RemoveAt(SStreamerInternalRequest* list, u32* length, u32 index)
{
    memmove(&list[index], &list[index + 1], (*length - index - 1) * sizeof(SStreamerInternalRequest));
    --*length;
}

/// Cancels the VFS request of an entry; true when it is given up now.
bool CancelVfs(SStreamerInstance* streamer, SStreamerInternalRequest* request)
{
    const u32 result = VfsCancelAsyncRequest(streamer->m_CreationParams.m_Vfs, request->m_VfsRequestId);
    if (result == E_VFS_ERROR_CANCEL_PENDING)
        return false;
    VD_ASSERT(result == E_VFS_ERROR_OK || result == E_VFS_ERROR_NATIVE_PATH_NOT_AVAILABLE ||
              result == E_VFS_ERROR_FILE_NOT_FOUND || result == E_VFS_ERROR_INVALID_ASYNC_ID);
    return true;
}

void MarkCanceled(SStreamerInternalRequest* request, bool notify)
{
    request->m_Flags |= E_SIF_CANCELED;
    if (notify)
        request->m_Flags |= E_SIF_NOTIFY_ON_CANCEL;
    request->m_Error = E_SE_USER_ABORTED;
}
} // namespace

// ---- Shared helpers -------------------------------------------------------------------------------

SStreamerInstance* StreamerInstance()
{
    return g_Inst;
}

char* StreamerTakeName(SStreamerInstance* streamer)
{
    if (streamer->m_NumEmptyFilenames == 0)
        return nullptr;
    return streamer->m_EmptyFilenames[--streamer->m_NumEmptyFilenames];
}

void StreamerFreeName(SStreamerInstance* streamer, const char* name)
{
    if (!name)
        return;
    VD_ASSERT(streamer->m_NumEmptyFilenames < streamer->m_MaxNumFilenames);
    streamer->m_EmptyFilenames[streamer->m_NumEmptyFilenames++] = const_cast<char*>(name);
}

void StreamerNotifyCanceled(SStreamerInternalRequest* request)
{
    request->m_InternalState = E_REQ_STATE_FAILED;
    request->m_Error = E_SE_USER_ABORTED;
    if ((request->m_Flags & E_SIF_NOTIFY_ON_CANCEL) && request->m_Request.m_NotifyCallback)
    {
        request->m_Flags &= u8(~E_SIF_NOTIFY_ON_CANCEL);
        request->m_Request.m_NotifyCallback(E_SN_CANCELED, request, request->m_ID);
    }
    request->m_Flags &= u8(~E_SIF_NOTIFY_ON_CANCEL);
}

void StreamerFailRequest(SStreamerInstance* streamer, SStreamerInternalRequest* request, u32 error)
{
    request->m_InternalState = E_REQ_STATE_FAILED;
    request->m_Error = error;
    if (request->m_Request.m_NotifyCallback)
        request->m_Request.m_NotifyCallback(E_SN_FAILED, request, request->m_ID);
    if (streamer->m_CreationParams.m_ErrorCallback)
        streamer->m_CreationParams.m_ErrorCallback(request, error);
    if (!HasCreator(*request))
    {
        VD_ASSERT(streamer->m_FailedQueueLen < VFS_ASYNC_REQUEST_COUNT_MAX);
        if (streamer->m_FailedQueueLen >= VFS_ASYNC_REQUEST_COUNT_MAX)
            return;
        const u32 index = streamer->m_FailedQueueLen++;
        streamer->m_FailedQueue[index] = *request;
        streamer->m_FailedQueue[index].m_Cycle = streamer->m_Cycle;
        streamer->m_FailedSignals[index] = 0;
        streamer->m_InternalState |= E_SS_FAILED;
    }
}

void StreamerCollectFileInfo(SStreamerInstance* streamer)
{
    SVfs* vfs = streamer->m_CreationParams.m_Vfs;
    for (u32 i = 0; i < streamer->m_NumFileInfoRequests;)
    {
        SStreamerInternalRequest* request = &streamer->m_FileInfoRequests[i];
        // The answer slot stays reserved until the VFS request is collected: the VFS writes into it.
        const u32 poll = VfsPollAsyncRequest(vfs, request->m_VfsRequestId);
        if (poll == E_VFS_ERROR_ASYNC_REQUEST_PENDING || poll == E_VFS_ERROR_CANCEL_PENDING)
        {
            ++i;
            continue;
        }
        const u32 result = poll == E_VFS_ERROR_INVALID_ASYNC_ID
                               ? poll
                               : VfsWaitForAsyncRequest(vfs, request->m_VfsRequestId, nullptr);
        streamer->m_FileInfoSlotUsed[request->m_InfoSlot] = 0;
        SStreamerInternalRequest collected = *request;
        RemoveAt(streamer->m_FileInfoRequests, &streamer->m_NumFileInfoRequests, i);
        if (collected.m_InternalState == E_REQ_STATE_FAILED || (collected.m_Flags & E_SIF_CANCELED))
        {
            StreamerNotifyCanceled(&collected);
            StreamerFreeName(streamer, collected.m_Request.m_Filename);
            continue;
        }
        VD_ASSERT_TEXT(collected.m_InternalState == E_REQ_STATE_GETINFO, "intreq.m_InternalState == E_REQ_STATE_GETINFO");
        if (result != E_VFS_ERROR_OK)
        {
            StreamerFailRequest(streamer, &collected, VfsToError(result));
            StreamerFreeName(streamer, collected.m_Request.m_Filename);
            continue;
        }
        if (ApplyFileInfo(streamer, &collected, streamer->m_FileInfos[collected.m_InfoSlot]))
            InsertRequest(streamer, collected);
        else
            StreamerFreeName(streamer, collected.m_Request.m_Filename);
    }
    StreamerStartPendingFileInfo(streamer);
    if (streamer->m_NumFileInfoRequests == 0)
        streamer->m_InternalState &= ~E_SS_GETINFO;
}

void StreamerStartPendingFileInfo(SStreamerInstance* streamer)
{
    while (streamer->m_NumPendingFileInfoRequests > 0)
    {
        SStreamerInternalRequest* request = &streamer->m_PendingFileInfoRequests[0];
        if (request->m_InternalState == E_REQ_STATE_FAILED)
        {
            StreamerNotifyCanceled(request);
            StreamerFreeName(streamer, request->m_Request.m_Filename);
        }
        else if (StartFileInfo(streamer, request) == E_START_INFO_NOT_NOW)
        {
            break;
        }
        RemoveAt(streamer->m_PendingFileInfoRequests, &streamer->m_NumPendingFileInfoRequests, 0);
    }
}

u32 StreamerDrainFragmentQueue(SStreamerInstance* streamer)
{
    const u32 available = streamer->m_FragmentQueueCount.load(std::memory_order_acquire);
    const u32 limit = available < streamer->m_FragmentQueueSize ? available : streamer->m_FragmentQueueSize;
    u32 taken = 0;
    const SStreamerCreateParams& params = streamer->m_CreationParams;
    while (taken < limit)
    {
        SStreamerFragmentQueueEntry* entry =
            &streamer->m_FragmentQueue[(streamer->m_FragmentQueueRead + taken) & (streamer->m_FragmentQueueSize - 1)];
        if (!entry->m_Ready.load(std::memory_order_acquire))
            break;
        if (streamer->m_NumRequests + streamer->m_NumFileInfoRequests + streamer->m_NumPendingFileInfoRequests >=
            params.m_MaxNumStreamRequests)
            break;
        SStreamerRequest request = entry->m_Request;
        request.m_Filename = entry->m_Filename;
        i32 id = -1;
        const u32 i_res = Accept(streamer, &request, nullptr, entry->m_CreateFragmentHash, entry->m_ID, &id);
        VD_ASSERT(i_res == E_SR_OK);
        (void)i_res;
        entry->m_Ready.store(0, std::memory_order_release);
        ++taken;
    }
    streamer->m_FragmentQueueRead = (streamer->m_FragmentQueueRead + taken) & (streamer->m_FragmentQueueSize - 1);
    streamer->m_FragmentQueueCount.fetch_sub(taken, std::memory_order_acq_rel);
    return E_SR_OK;
}

bool StreamerCancelInternal(SStreamerInstance* streamer, i32 id, bool notify)
{
    bool found = false;
    // Create queue.
    for (u32 i = 0; i < streamer->m_CreateQueueLen; ++i)
    {
        SStreamerInternalRequest& entry = streamer->m_CreateQueue[i];
        if (entry.m_ID != id || (entry.m_Flags & E_SIF_CANCELED))
            continue;
        MarkCanceled(&entry, notify && !found);
        if (entry.m_InternalState != E_REQ_STATE_UNPACKING && entry.m_CreateHandler)
            entry.m_InternalState = E_REQ_STATE_FAILED;
        found = true;
    }
    // Read queue.
    for (u32 i = 0; i < streamer->m_ReadQueueLen; ++i)
    {
        SStreamerInternalRequest& entry = streamer->m_ReadQueue[i];
        if (entry.m_ID != id || (entry.m_Flags & E_SIF_CANCELED) || entry.m_InternalState == E_REQ_STATE_FAILED)
            continue;
        MarkCanceled(&entry, notify && !found);
        if (entry.m_InternalState == E_REQ_STATE_READING)
        {
            if (CancelVfs(streamer, &entry))
                entry.m_InternalState = E_REQ_STATE_FAILED;
        }
        else if (entry.m_InternalState >= E_REQ_STATE_DONE_READING)
        {
            entry.m_InternalState = E_REQ_STATE_FAILED;
        }
        found = true;
    }
    // Pending file information.
    for (u32 i = 0; i < streamer->m_NumPendingFileInfoRequests; ++i)
    {
        SStreamerInternalRequest& entry = streamer->m_PendingFileInfoRequests[i];
        if (entry.m_ID != id || entry.m_InternalState == E_REQ_STATE_FAILED)
            continue;
        MarkCanceled(&entry, notify && !found);
        entry.m_InternalState = E_REQ_STATE_FAILED;
        streamer->m_InternalState |= E_SS_GETINFO;
        found = true;
    }
    // File information in flight.
    for (u32 i = 0; i < streamer->m_NumFileInfoRequests; ++i)
    {
        SStreamerInternalRequest& entry = streamer->m_FileInfoRequests[i];
        if (entry.m_ID != id || (entry.m_Flags & E_SIF_CANCELED))
            continue;
        MarkCanceled(&entry, notify && !found);
        CancelVfs(streamer, &entry);
        entry.m_InternalState = E_REQ_STATE_FAILED;
        found = true;
    }
    // Waiting requests leave at once.
    for (u32 i = 0; i < streamer->m_NumRequests;)
    {
        SStreamerInternalRequest& entry = streamer->m_Requests[i];
        if (entry.m_ID != id)
        {
            ++i;
            continue;
        }
        if (!(entry.m_Flags & E_SIF_CANCELED))
        {
            MarkCanceled(&entry, notify && !found);
            StreamerNotifyCanceled(&entry);
            found = true;
        }
        StreamerFreeName(streamer, entry.m_Request.m_Filename);
        RemoveAt(streamer->m_Requests, &streamer->m_NumRequests, i);
    }
    return found;
}

// ---- Names ----------------------------------------------------------------------------------------

const char* StreamerGetResultName(u32 result)
{
    switch (result)
    {
#define VD_STREAMER_RESULT_CASE(name, value)                                                                 \
    case value:                                                                                              \
        return #name;
        VD_STREAMER_RESULTS(VD_STREAMER_RESULT_CASE)
#undef VD_STREAMER_RESULT_CASE
    }
    return "Unknown error!";
}

const char* StreamerGetErrorName(u32 error)
{
    switch (error)
    {
#define VD_STREAMER_ERROR_CASE(name, value)                                                                  \
    case value:                                                                                              \
        return #name;
        VD_STREAMER_ERRORS(VD_STREAMER_ERROR_CASE)
#undef VD_STREAMER_ERROR_CASE
    }
    return "Unknown error!";
}

// ---- Requests -------------------------------------------------------------------------------------

void StreamerRequestInit(SStreamerRequest* request, const char* filename, i16 priority, void* user_ctx)
{
    StreamerRequestClear(request);
    request->m_Filename = filename;
    request->m_Priority = priority;
    request->m_UserCtx = user_ctx;
}

void StreamerRequestClear(SStreamerRequest* request)
{
    memset(request, 0, sizeof(*request));
}

const SStreamerRequest* StreamerInternalRequestGetRequest(const SStreamerInternalRequest* request)
{
    return &request->m_Request;
}

u32 StreamerInternalRequestGetError(const SStreamerInternalRequest* request)
{
    return request->m_Error;
}

// ---- Creation -------------------------------------------------------------------------------------

u64 StreamerGetRequiredMemorySize(const SStreamerCreateParams* params)
{
    return ComputeLayout(params, true).m_Total;
}

u32 StreamerCreate(const SStreamerCreateParams* params_pointer, void* memblock, u64 memblock_size)
{
    const SStreamerCreateParams& params = *params_pointer;
    VD_ASSERT(!g_Inst);
    VD_ASSERT(params.m_Vfs);
    VD_ASSERT(params.m_StreamBufferSize);
    VD_ASSERT(memblock);
    VD_ASSERT(params.m_StreamBufferAddressAlignment != 0);
    VD_ASSERT_TEXT(((uintptr_t)memblock) % params.m_StreamBufferAddressAlignment == 0, "((uintptr)memblock) % params.m_StreamBufferAddressAlignment == 0");
    VD_ASSERT(params.m_StreamBufferSize >= params.m_FileReadAlignment);
    VD_ASSERT((params.m_StreamBufferSize % params.m_FileReadAlignment) == 0);
    VD_ASSERT(params.m_StreamBufferSize >= params.m_FileOffsetAlignment);
    VD_ASSERT((params.m_StreamBufferSize % params.m_FileOffsetAlignment) == 0);
    const SStreamerLayout layout = ComputeLayout(&params, false);
    const u64 min_req_memblocksize = layout.m_Total;
    VD_ASSERT(memblock_size >= min_req_memblocksize);
    if (g_Inst || !params.m_Vfs || !params.m_StreamBufferSize || !memblock || !params.m_FileReadAlignment ||
        !params.m_FileOffsetAlignment || !params.m_StreamBufferAddressAlignment || !params.m_MaxNumStreamRequests ||
        memblock_size < min_req_memblocksize)
        return E_SR_INVAL;

    SThreadMutex* mutex = ThreadMutexCreate();
    if (!mutex)
        return E_SR_FAILED_TO_CREATE_MUTEX;
    u8* block = static_cast<u8*>(memblock);
    memset(block, 0, min_req_memblocksize);
    SStreamerInstance* streamer = new (block) SStreamerInstance();
    streamer->m_CreationParams = params;
    streamer->m_Mutex = mutex;
    streamer->m_StreamBuffer = block + layout.m_StreamBuffer;
    streamer->m_SelfVerificationVar = reinterpret_cast<i32*>(block + layout.m_SelfVerification);
    streamer->m_CreateBuffer = block + layout.m_CreateBuffer;
    streamer->m_UnpackBuffer = params.m_UnpackBufferSize ? block + layout.m_UnpackBuffer : nullptr;
    streamer->m_PendingFileInfoRequests = reinterpret_cast<SStreamerInternalRequest*>(block + layout.m_Pending);
    streamer->m_Requests = reinterpret_cast<SStreamerInternalRequest*>(block + layout.m_Requests);
    streamer->m_FragmentQueueSize = NextPowerOfTwo(params.m_MaxNumStreamRequests);
    streamer->m_FragmentQueue = reinterpret_cast<SStreamerFragmentQueueEntry*>(block + layout.m_FragmentQueue);
    for (u32 i = 0; i < streamer->m_FragmentQueueSize; ++i)
        new (&streamer->m_FragmentQueue[i]) SStreamerFragmentQueueEntry();
    streamer->m_MaxNumFilenames = params.m_MaxNumStreamRequests + STREAMER_EXTRA_NAMES;
    streamer->m_FilenameData = reinterpret_cast<char(*)[STREAMER_FILE_NAME_LENGTH]>(block + layout.m_Names);
    streamer->m_EmptyFilenames = reinterpret_cast<char**>(block + layout.m_FreeNames);
    for (u32 i = 0; i < streamer->m_MaxNumFilenames; ++i)
        streamer->m_EmptyFilenames[i] = streamer->m_FilenameData[streamer->m_MaxNumFilenames - 1 - i];
    streamer->m_NumEmptyFilenames = streamer->m_MaxNumFilenames;
    if (params.m_EnableDebugInfo)
    {
        streamer->m_DebugInfo = new (block + layout.m_DebugInfo) SStreamerDebugInfo();
        streamer->m_DebugInfo->m_CreationParams = params;
    }
    *streamer->m_SelfVerificationVar = i32(STREAMER_SELF_VERIFICATION);
    streamer->m_DecompressHash = DecompressZlibFragmentHash();

    SCpuFragmentSystem* system = CpuFragmentGetSystem();
    if (CpuFragmentIsInit(system))
    {
        const u32 registered = CpuFragmentRegisterFragments(IOStaticFragments);
        if (registered != E_CPU_FRAGMENT_RESULT_OK)
            VD_LOG_ERROR("IO", "Unable to register IOStaticFragments: %d", i32(registered));
    }
    g_Inst = streamer;
    return E_SR_OK;
}

u32 StreamerDestroy()
{
    if (!g_Inst)
        return E_SR_OK;
    ThreadMutexDestroy(g_Inst->m_Mutex);
    g_Inst->~SStreamerInstance();
    g_Inst = nullptr;
    return E_SR_OK;
}

SStreamerInstance* StreamerGetInstance()
{
    return g_Inst;
}

u32 StreamerGetBusyFlags()
{
    return g_Inst ? g_Inst->m_InternalState : 0;
}

void StreamerCheckSelfVerification(const SStreamerInstance* streamer)
{
    VD_ASSERT_TEXT(*streamer->m_SelfVerificationVar == (i32)0xcafebabe, "*streamer->m_SelfVerificationVar == (int32)0xcafebabe");
}

// ---- Accepting and canceling ----------------------------------------------------------------------

u32 StreamerLoadResource(const SStreamerRequest* request, StreamerCreateHandler create_handler, i32* out_id)
{
    VD_ASSERT(create_handler);
    VD_ASSERT_TEXT(request->m_Filename && strlen(request->m_Filename) > 0, "request.m_Filename && strlen(request.m_Filename) > 0");
    *out_id = -1;
    if (!g_Inst || !create_handler || !request->m_Filename || !request->m_Filename[0])
        return E_SR_INVAL;
    CScopedMutexLock lock(g_Inst->m_Mutex);
    return Accept(g_Inst, request, create_handler, 0, -1, out_id);
}

u32 StreamerLoadResourceWithFragment(const SStreamerRequest* request, u32 create_fragment_hash, i32* out_id)
{
    VD_ASSERT(create_fragment_hash != 0);
    VD_ASSERT_TEXT(request->m_Filename && strlen(request->m_Filename) > 0, "request.m_Filename && strlen(request.m_Filename) > 0");
    *out_id = -1;
    if (!g_Inst || !create_fragment_hash || !request->m_Filename || !request->m_Filename[0])
        return E_SR_INVAL;
    CScopedMutexLock lock(g_Inst->m_Mutex);
    return Accept(g_Inst, request, nullptr, create_fragment_hash, -1, out_id);
}

u32 StreamerLoadResourceFromFragment(SStreamerInstance* streamer, const SStreamerRequest* request,
                                     u32 create_fragment_hash, i32* out_id)
{
    VD_ASSERT_TEXT(request->m_Filename && request->m_Filename[0], "request.m_Filename && request.m_Filename[0]");
    SStreamerFragmentQueueEntry* streamer_fq = streamer->m_FragmentQueue;
    VD_ASSERT_TEXT((uintptr_t)streamer_fq % 128 == 0, "(uintptr)streamer_fq % 128 == 0");
    *out_id = -1;
    if (streamer->m_FragmentQueueCount.fetch_add(1, std::memory_order_acq_rel) >= streamer->m_FragmentQueueSize)
    {
        streamer->m_FragmentQueueCount.fetch_sub(1, std::memory_order_acq_rel);
        return E_SR_STREAMQUEUE_FULL;
    }
    const u32 index = streamer->m_FragmentQueueWrite.fetch_add(1, std::memory_order_acq_rel) &
                      (streamer->m_FragmentQueueSize - 1);
    SStreamerFragmentQueueEntry* entry = &streamer_fq[index];
    entry->m_Request = *request;
    entry->m_ID = streamer->m_IdCounter.fetch_add(1, std::memory_order_relaxed) & 0x7FFFFFFF;
    entry->m_CreateFragmentHash = create_fragment_hash;
    snprintf(entry->m_Filename, sizeof(entry->m_Filename), "%s", request->m_Filename);
    entry->m_Request.m_Filename = entry->m_Filename;
    entry->m_Ready.store(1, std::memory_order_release);
    *out_id = entry->m_ID;
    return E_SR_OK;
}

u32 StreamerCancelRequest(i32 id)
{
    if (!g_Inst)
        return E_SR_REQUEST_NOT_FOUND;
    CScopedMutexLock lock(g_Inst->m_Mutex);
    return StreamerCancelInternal(g_Inst, id, true) ? E_SR_OK : E_SR_REQUEST_NOT_FOUND;
}

u32 StreamerCancelRequestNoCallback(i32 id)
{
    if (!g_Inst)
        return E_SR_REQUEST_NOT_FOUND;
    CScopedMutexLock lock(g_Inst->m_Mutex);
    return StreamerCancelInternal(g_Inst, id, false) ? E_SR_OK : E_SR_REQUEST_NOT_FOUND;
}

u32 StreamerCancelAllRequests()
{
    if (!g_Inst)
        return E_SR_OK;
    CScopedMutexLock lock(g_Inst->m_Mutex);
    SStreamerInstance* streamer = g_Inst;
    // Collect the ids first: canceling moves entries.
    i32 ids[STREAMER_QUEUE_MAX * 4];
    u32 count = 0;
    auto note = [&](const SStreamerInternalRequest* list, u32 length) {
        for (u32 i = 0; i < length && count < ARRAY_LENGTH(ids); ++i)
            if (!(list[i].m_Flags & E_SIF_CANCELED) && list[i].m_InternalState != E_REQ_STATE_FAILED)
                ids[count++] = list[i].m_ID;
    };
    note(streamer->m_CreateQueue, streamer->m_CreateQueueLen);
    note(streamer->m_ReadQueue, streamer->m_ReadQueueLen);
    note(streamer->m_PendingFileInfoRequests, streamer->m_NumPendingFileInfoRequests);
    note(streamer->m_FileInfoRequests, streamer->m_NumFileInfoRequests);
    for (u32 i = 0; i < count; ++i)
        StreamerCancelInternal(streamer, ids[i], true);
    while (streamer->m_NumRequests > 0)
        StreamerCancelInternal(streamer, streamer->m_Requests[0].m_ID, true);
    return E_SR_OK;
}

u32 StreamerClearRequestCallback(i32 id)
{
    if (!g_Inst)
        return E_SR_REQUEST_NOT_FOUND;
    CScopedMutexLock lock(g_Inst->m_Mutex);
    SStreamerInstance* streamer = g_Inst;
    bool found = false;
    auto clear = [&](SStreamerInternalRequest* list, u32 length) {
        for (u32 i = 0; i < length; ++i)
        {
            if (list[i].m_ID == id)
            {
                list[i].m_Request.m_NotifyCallback = nullptr;
                list[i].m_Request.m_UserCtx = nullptr;
                found = true;
            }
        }
    };
    clear(streamer->m_Requests, streamer->m_NumRequests);
    clear(streamer->m_FileInfoRequests, streamer->m_NumFileInfoRequests);
    clear(streamer->m_PendingFileInfoRequests, streamer->m_NumPendingFileInfoRequests);
    clear(streamer->m_ReadQueue, streamer->m_ReadQueueLen);
    clear(streamer->m_CreateQueue, streamer->m_CreateQueueLen);
    return found ? E_SR_OK : E_SR_REQUEST_NOT_FOUND;
}

u32 StreamerGetCreateInfoForFragment(SStreamerInstance* streamer, i32 id, SStreamerCreateInfo* out_info)
{
    for (u32 i = 0; i < streamer->m_CreateQueueLen; ++i)
    {
        const SStreamerInternalRequest& entry = streamer->m_CreateQueue[i];
        if (entry.m_ID != id || entry.m_Cycle != streamer->m_Cycle)
            continue;
        if (entry.m_InternalState == E_REQ_STATE_DONE_CREATING)
            return 2;
        if (entry.m_InternalState != E_REQ_STATE_CREATING)
            return 1;
        // The piece as the creator would get it.
        memset(out_info, 0, sizeof(*out_info));
        out_info->m_ID = entry.m_ID;
        out_info->m_Request = entry.m_Request;
        out_info->m_DoneSignal = &streamer->m_CreateSignals[i];
        if (entry.m_Flags & E_SIF_NEED_DECOMPRESSION)
        {
            out_info->m_Data = streamer->m_UnpackBuffer + entry.m_UnpackOffset;
            out_info->m_DataSize = entry.m_CreateDataSize;
            out_info->m_TotalSize = entry.m_UnpackedTotalSize;
            out_info->m_BytesRemaining = entry.m_UnpackedTotalBytesLeft;
        }
        else
        {
            out_info->m_Data = streamer->m_CreateBuffer + entry.m_StreamBufferOffset;
            out_info->m_DataSize = entry.m_CreateDataSize;
            out_info->m_TotalSize = entry.m_StreamTotalRequestSize;
            out_info->m_BytesRemaining =
                u32(entry.m_StreamTotalBytesLeft + (entry.m_Request.m_EndOffset - entry.m_Request.m_StartOffset) -
                    entry.m_CreateDataSize);
        }
        return 0;
    }
    for (u32 i = 0; i < streamer->m_FailedQueueLen; ++i)
    {
        const SStreamerInternalRequest& entry = streamer->m_FailedQueue[i];
        if (entry.m_ID != id || entry.m_Cycle != streamer->m_Cycle)
            continue;
        VD_ASSERT(entry.m_InternalState == E_REQ_STATE_FAILED);
        CpuFragmentStoreInt(&streamer->m_FailedSignals[i], 1);
        if (entry.m_Error == E_SE_FILE_NOT_FOUND)
            return 5;
        return entry.m_Error == E_SE_USER_ABORTED ? 4 : 3;
    }
    return 1;
}

// ---- Debug ----------------------------------------------------------------------------------------

void StreamerEnumerateRequests(void* user, StreamerEnumerateCallback callback)
{
    if (!g_Inst)
        return;
    CScopedMutexLock lock(g_Inst->m_Mutex);
    SStreamerInstance* streamer = g_Inst;
    auto list = [&](const SStreamerInternalRequest* entries, u32 length) {
        for (u32 i = 0; i < length; ++i)
            callback(user, &entries[i].m_Request, (entries[i].m_Flags & E_SIF_NEED_DECOMPRESSION) != 0,
                     entries[i].m_InternalState);
    };
    list(streamer->m_PendingFileInfoRequests, streamer->m_NumPendingFileInfoRequests);
    list(streamer->m_FileInfoRequests, streamer->m_NumFileInfoRequests);
    list(streamer->m_Requests, streamer->m_NumRequests);
    list(streamer->m_ReadQueue, streamer->m_ReadQueueLen);
    list(streamer->m_CreateQueue, streamer->m_CreateQueueLen);
}

void StreamerDumpQueues()
{
    if (!g_Inst)
        return;
    CScopedMutexLock lock(g_Inst->m_Mutex);
    SStreamerInstance* streamer = g_Inst;
    VD_LOG_VERBOSE("STREAMER", "QUEUE [");
    for (u32 i = 0; i < streamer->m_NumFileInfoRequests; ++i)
        VD_LOG_VERBOSE("STREAMER", "(%d, %s), ", i32(streamer->m_FileInfoRequests[i].m_Request.m_Priority),
                       streamer->m_FileInfoRequests[i].m_Request.m_Filename);
    for (u32 i = 0; i < streamer->m_NumRequests; ++i)
        VD_LOG_VERBOSE("STREAMER", "(%d, %s), ", i32(streamer->m_Requests[i].m_Request.m_Priority),
                       streamer->m_Requests[i].m_Request.m_Filename);
    VD_LOG_VERBOSE("STREAMER", "]");
    VD_LOG_VERBOSE("STREAMER", "STREAMING [");
    for (u32 i = 0; i < streamer->m_ReadQueueLen; ++i)
        VD_LOG_VERBOSE("STREAMER", "%s, ", streamer->m_ReadQueue[i].m_Request.m_Filename);
    VD_LOG_VERBOSE("STREAMER", "]");
    VD_LOG_VERBOSE("STREAMER", "STREAMER: CREATING [");
    for (u32 i = 0; i < streamer->m_CreateQueueLen; ++i)
        VD_LOG_VERBOSE("STREAMER", "%s, ", streamer->m_CreateQueue[i].m_Request.m_Filename);
    VD_LOG_VERBOSE("STREAMER", "]");
}

void StreamerGetDebugInfo(SStreamerDebugInfo* out_info)
{
    SStreamerInstance* streamer = g_Inst;
    VD_ASSERT(streamer && streamer->m_DebugInfo != 0);
    if (!streamer || !streamer->m_DebugInfo)
        return;
    CScopedMutexLock lock(streamer->m_Mutex);
    *out_info = *streamer->m_DebugInfo;
}

// ---- Pass-throughs --------------------------------------------------------------------------------

u32 StreamerFileSize(const char* name, u64* out_size)
{
    const u32 result = VfsGetFileSize(g_Inst->m_CreationParams.m_Vfs, name, out_size);
    switch (result)
    {
    case E_VFS_ERROR_OK:
        return E_SR_OK;
    case E_VFS_ERROR_FILE_NOT_FOUND:
        return E_SR_RESOURCE_NOT_FOUND;
    case E_VFS_ERROR_PATH_TOO_LONG:
        return E_SR_RESOURCE_NAME_TOO_LONG;
    default:
        VD_LOG_WARNING("STREAMER", "Unhandled VFS-result in StreamerFileSize(\"%s\"), please report as bug! res: %s",
                       name, VfsGetErrorName(result));
        return E_SR_VFS_ERROR;
    }
}

u32 StreamerFileSizeAsync(const char* name, u64* out_size, u32* out_vfs_id)
{
    const u32 result = VfsGetFileSizeAsync(g_Inst->m_CreationParams.m_Vfs, name, out_size, out_vfs_id);
    switch (result)
    {
    case E_VFS_ERROR_OK:
        return E_SR_OK;
    case E_VFS_ERROR_PATH_TOO_LONG:
        return E_SR_RESOURCE_NAME_TOO_LONG;
    case E_VFS_ERROR_TOO_MANY_ASYNC_REQUESTS:
        return E_SR_STREAMQUEUE_FULL;
    default:
        VD_LOG_WARNING("STREAMER",
                       "Unhandled VFS-result in StreamerFileSizeAsync(\"%s\"), please report as bug! res: %s", name,
                       VfsGetErrorName(result));
        return E_SR_VFS_ERROR;
    }
}

u32 StreamerWaitForAsyncRequest(u32 vfs_id, u64* out_bytes)
{
    const u32 result = VfsWaitForAsyncRequest(g_Inst->m_CreationParams.m_Vfs, vfs_id, out_bytes);
    switch (result)
    {
    case E_VFS_ERROR_OK:
        return E_SR_OK;
    case E_VFS_ERROR_INVALID_ASYNC_ID:
        return E_SR_REQUEST_NOT_FOUND;
    case E_VFS_ERROR_FILE_NOT_FOUND:
        return E_SR_RESOURCE_NOT_FOUND;
    default:
        VD_LOG_WARNING("STREAMER", "Unhandled VFS-result in StreamerWaitForAsyncRequest(), please report as bug! res: %s",
                       VfsGetErrorName(result));
        return E_SR_VFS_ERROR;
    }
}

u32 StreamerCancelAsyncRequest(u32 vfs_id)
{
    const u32 result = VfsCancelAsyncRequest(g_Inst->m_CreationParams.m_Vfs, vfs_id);
    switch (result)
    {
    case E_VFS_ERROR_OK:
        return E_SR_OK;
    case E_VFS_ERROR_INVALID_ASYNC_ID:
        return E_SR_REQUEST_NOT_FOUND;
    case E_VFS_ERROR_ASYNC_REQUEST_PENDING:
    case E_VFS_ERROR_CANCEL_PENDING:
        return E_SR_PENDING;
    default:
        VD_LOG_WARNING("STREAMER", "Unhandled VFS-result in StreamerCancelAsyncRequest(), please report as bug! res: %s",
                       VfsGetErrorName(result));
        return E_SR_VFS_ERROR;
    }
}

u32 StreamerPollAsyncRequest(u32 vfs_id)
{
    const u32 result = VfsPollAsyncRequest(g_Inst->m_CreationParams.m_Vfs, vfs_id);
    switch (result)
    {
    case E_VFS_ERROR_OK:
        return E_SR_OK;
    case E_VFS_ERROR_ASYNC_REQUEST_PENDING:
    case E_VFS_ERROR_CANCEL_PENDING:
        return E_SR_PENDING;
    default:
        VD_LOG_WARNING("STREAMER", "Unhandled VFS-result in StreamerPollAsyncRequest(), please report as bug! res: %s",
                       VfsGetErrorName(result));
        return E_SR_VFS_ERROR;
    }
}
