// The streamer: prioritised load requests read in batches through the VFS into a stream buffer,
// unpacked from compressed containers on fragment workers, and handed to create handlers or create
// fragments within a per-update time budget. One instance lives in a memory block the caller supplies.
#pragma once

#include "libs/corelibs/base/types.h"

struct SVfs;
struct SStreamerInstance;
struct SStreamerInternalRequest;

// ---- Results --------------------------------------------------------------------------------------

#define VD_STREAMER_RESULTS(X)                                                                               \
    X(E_SR_OK, 0)                                                                                            \
    X(E_SR_REQUEST_NOT_FOUND, 1)                                                                             \
    X(E_SR_RESOURCE_NOT_FOUND, 2)                                                                            \
    X(E_SR_STREAMQUEUE_FULL, 3)                                                                              \
    X(E_SR_RESOURCE_TOO_LARGE, 4)                                                                            \
    X(E_SR_RESOURCE_NAME_TOO_LONG, 5)                                                                        \
    X(E_SR_TIMEOUT, 6)                                                                                       \
    X(E_SR_VFS_ERROR, 7)                                                                                     \
    X(E_SR_INVAL, 8)                                                                                         \
    X(E_SR_FAILED_TO_CREATE_MUTEX, 9)

enum EStreamerResult : u32
{
#define VD_STREAMER_RESULT_ENUM(name, value) name = value,
    VD_STREAMER_RESULTS(VD_STREAMER_RESULT_ENUM)
#undef VD_STREAMER_RESULT_ENUM
    E_SR_PENDING = 10, ///< the work is not finished yet (no name text)
};

#define VD_STREAMER_ERRORS(X)                                                                                \
    X(E_SE_FILE_NOT_FOUND, 0)                                                                                \
    X(E_SE_USER_ABORTED, 1)                                                                                  \
    X(E_SE_VFS_ERROR, 2)                                                                                     \
    X(E_SE_RESOURCE_TOO_LARGE, 3)                                                                            \
    X(E_SE_STREAMBUFFER_TOO_SMALL, 4)                                                                        \
    X(E_SE_UNPACKBUFFER_TOO_SMALL, 5)                                                                        \
    X(E_SE_UNHANDLED_DECOMPRESSION_ERROR, 6)

enum EStreamerError : u32
{
#define VD_STREAMER_ERROR_ENUM(name, value) name = value,
    VD_STREAMER_ERRORS(VD_STREAMER_ERROR_ENUM)
#undef VD_STREAMER_ERROR_ENUM
};

/// Name of an E_SR_* value 0 to 9; "Unknown error!" otherwise.
const char* StreamerGetResultName(u32 result);
/// Name of an E_SE_* value; "Unknown error!" otherwise.
const char* StreamerGetErrorName(u32 error);

// ---- Flags, states and records --------------------------------------------------------------------

enum EStreamerFlags : u32
{
    E_SF_OVERLAPPED_READS = 1,
    E_SF_SYNCHRONOUS_FILE_INFO = 2,
    E_SF_CONTIGUOUS_BATCHES = 4,
};

enum EStreamerRequestFlags : u16
{
    E_SRF_STREAM_IN_CHUNKS = 1,
    E_SRF_STREAM_TO_USER_BUFFER = 2,
};

enum EStreamerRequestState : u32
{
    E_REQ_STATE_NEW = 0,
    E_REQ_STATE_GETINFO = 1,
    E_REQ_STATE_READY = 2,
    E_REQ_STATE_READING = 3,
    E_REQ_STATE_DONE_READING = 4,
    E_REQ_STATE_UNPACKING = 5,
    E_REQ_STATE_DONE_UNPACKING = 6,
    E_REQ_STATE_CREATING = 7,
    E_REQ_STATE_DONE_CREATING = 8,
    E_REQ_STATE_FAILED = 9,
};

enum EStreamerState : u32
{
    E_SS_GETINFO = 1,
    E_SS_READING = 2,
    E_SS_UNPACKING = 4,
    E_SS_CREATING = 8,
    E_SS_FAILED = 16,
};

/// Notification events.
enum EStreamerNotify : u32
{
    E_SN_CREATED = 1,
    E_SN_CANCELED = 2,
    E_SN_FAILED = 3,
};

typedef void (*StreamerNotifyCallback)(u32 event, SStreamerInternalRequest* request, i32 id);
typedef void (*StreamerErrorCallback)(SStreamerInternalRequest* request, u32 error);

struct SStreamerCreateParams
{
    SVfs* m_Vfs;
    StreamerErrorCallback m_ErrorCallback;
    u32 m_StreamBufferSize;
    u32 m_UnpackBufferSize; ///< 0: no unpacking
    u32 m_MaxNumStreamRequests;
    u32 m_FileOffsetAlignment;
    u32 m_FileReadAlignment;
    u32 m_StreamBufferAddressAlignment;
    u32 m_MemoryAddressAlignment;
    u8 m_EnableDebugInfo;
    u32 m_StreamerFlags;
};

/// What a caller asks for.
struct SStreamerRequest
{
    const char* m_Filename;
    void* m_UserTargetBuffer;
    StreamerNotifyCallback m_NotifyCallback;
    void* m_UserCtx;
    u64 m_StartOffset;
    u64 m_EndOffset; ///< 0: the end of the file
    i16 m_Priority; ///< higher is served first
    u16 m_Flags;
    u32 m_ChunkSize;
};

/// One piece of a resource for its creator.
struct SStreamerCreateInfo
{
    void* m_Data;
    u32 m_DataSize;
    u32 m_TotalSize;
    u32 m_BytesRemaining;
    i32* m_DoneSignal; ///< the creator sets it nonzero when it is finished with the data
    u32 m_TimeLeft; ///< microseconds of the update's budget left (handlers)
    i32 m_ID;
    SStreamerRequest m_Request;
};
static_assert(sizeof(SStreamerCreateInfo) <= 112, "create fragments receive it as their parameter block");

typedef void (*StreamerCreateHandler)(SStreamerCreateInfo* info);
typedef void (*StreamerEnumerateCallback)(void* user, const SStreamerRequest* request, bool need_decompression,
                                          u32 state);

/// Statistics of one stage.
struct SStreamerStageStats
{
    u64 m_BufferSize;
    u64 m_Bytes;
    u64 m_StartTicks;
    u64 m_EndTicks;
    u64 m_Count;
    f64 m_MiBPerSecond;
};

struct SStreamerDebugInfo
{
    SStreamerCreateParams m_CreationParams;
    SStreamerStageStats m_Reading;
    SStreamerStageStats m_Unpacking;
    SStreamerStageStats m_Creating;
    f64 m_LastUpdateMs;
    u64 m_BusyUpdates;
};

// ---- Operations -----------------------------------------------------------------------------------

inline u64 StreamerCreateInfoGetOffset(const SStreamerCreateInfo* info)
{
    return u64(info->m_TotalSize) - info->m_BytesRemaining - info->m_DataSize;
}
inline bool StreamerCreateInfoIsFirstPiece(const SStreamerCreateInfo* info)
{
    return u64(info->m_BytesRemaining) + info->m_DataSize == info->m_TotalSize;
}
inline bool StreamerCreateInfoIsLastPiece(const SStreamerCreateInfo* info)
{
    return info->m_BytesRemaining == 0;
}

/// Clears the record and sets the name, priority and user context.
void StreamerRequestInit(SStreamerRequest* request, const char* filename, i16 priority, void* user_ctx);
void StreamerRequestClear(SStreamerRequest* request);

/// Bytes the memory block needs for these parameters.
u64 StreamerGetRequiredMemorySize(const SStreamerCreateParams* params);
/// Creates the one instance in the caller's block (aligned to m_StreamBufferAddressAlignment).
u32 StreamerCreate(const SStreamerCreateParams* params, void* memblock, u64 memblock_size);
u32 StreamerDestroy();
/// One update cycle within a budget in microseconds: E_SR_OK, or E_SR_PENDING while a handler works.
u32 StreamerUpdate(u32 time_budget_us);

/// Accepts a request with a create handler; *out_id is -1 unless the result is E_SR_OK.
u32 StreamerLoadResource(const SStreamerRequest* request, StreamerCreateHandler create_handler, i32* out_id);
/// Accepts a request with the hashed name of a create fragment.
u32 StreamerLoadResourceWithFragment(const SStreamerRequest* request, u32 create_fragment_hash, i32* out_id);
/// From fragment code, without the lock: queued for the next update. 0 or E_SR_STREAMQUEUE_FULL.
u32 StreamerLoadResourceFromFragment(SStreamerInstance* instance, const SStreamerRequest* request,
                                     u32 create_fragment_hash, i32* out_id);
/// For a create fragment that pulls its data: 0 filled, 1 not ready or unknown, 2 done, 3 failed,
/// 4 canceled, 5 file not found.
u32 StreamerGetCreateInfoForFragment(SStreamerInstance* instance, i32 id, SStreamerCreateInfo* out_info);

u32 StreamerCancelRequest(i32 id);
u32 StreamerCancelRequestNoCallback(i32 id);
u32 StreamerCancelAllRequests();
u32 StreamerClearRequestCallback(i32 id);

void StreamerEnumerateRequests(void* user, StreamerEnumerateCallback callback);
void StreamerDumpQueues();
void StreamerGetDebugInfo(SStreamerDebugInfo* out_info);
SStreamerInstance* StreamerGetInstance();
u32 StreamerGetBusyFlags();
void StreamerCheckSelfVerification(const SStreamerInstance* instance);

/// The request's copy of its caller's record (for notification and error callbacks).
const SStreamerRequest* StreamerInternalRequestGetRequest(const SStreamerInternalRequest* request);
/// The E_SE_* error of a failed or canceled request.
u32 StreamerInternalRequestGetError(const SStreamerInternalRequest* request);

// Pass-throughs to the VFS of the instance (no streamer lock).
u32 StreamerFileSize(const char* name, u64* out_size);
u32 StreamerFileSizeAsync(const char* name, u64* out_size, u32* out_vfs_id);
u32 StreamerWaitForAsyncRequest(u32 vfs_id, u64* out_bytes);
u32 StreamerCancelAsyncRequest(u32 vfs_id);
u32 StreamerPollAsyncRequest(u32 vfs_id);
