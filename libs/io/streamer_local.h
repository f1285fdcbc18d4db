// Layout of the streamer instance and its internal request records, shared by the request and update
// sources (and read by the streamer's tests).
#pragma once

#include <atomic>

#include "libs/corelibs/base/thread.h"
#include "libs/io/streamer.h"
#include "libs/io/vfs.h"

constexpr u32 STREAMER_FILE_NAME_LENGTH = 256;
constexpr u32 STREAMER_QUEUE_MAX = VFS_ASYNC_REQUEST_COUNT_MAX;
constexpr u32 STREAMER_SELF_VERIFICATION = 0xcafebabe;

enum EStreamerInternalFlags : u8
{
    E_SIF_PIECE_READY = 1,
    E_SIF_NEED_DECOMPRESSION = 2,
    E_SIF_CANCELED = 4,
    E_SIF_CREATE_DEFERRED = 8,
    E_SIF_NOTIFY_ON_CANCEL = 16,
};

struct SStreamerInternalRequest
{
    SStreamerRequest m_Request;
    i64 m_Location;
    u32 m_VfsRequestId;
    i32 m_ID;
    u32 m_InternalState;
    u32 m_Error;
    u32 m_CreateFragmentHash;
    u32 m_StreamBufferOffset;
    u32 m_StreamTotalRequestSize;
    u32 m_StreamTotalBytesLeft;
    u32 m_UnpackOffset;
    u32 m_UnpackedTotalSize;
    u32 m_UnpackedTotalBytesLeft;
    u32 m_UnpackedChunkSize;
    u32 m_CreateDataSize;
    u32 m_Cycle;
    u64 m_BytesCreated;
    StreamerCreateHandler m_CreateHandler;
    u8 m_Flags;
    u8 m_InfoSlot; // the file-information answer slot while a query is in flight
    u32 m_ReadSize; // bytes the outstanding read must deliver
};

/// The unfinished tail of one read part, carried to the start of the next stream buffer.
struct SStreamerLeftovers
{
    i32 m_ID;
    u32 m_Size;
    u8* m_Data;
};

/// A request made from fragment code, waiting for the next update.
struct alignas(128) SStreamerFragmentQueueEntry
{
    SStreamerRequest m_Request;
    u32 m_CreateFragmentHash;
    i32 m_ID;
    char m_Filename[STREAMER_FILE_NAME_LENGTH];
    std::atomic<u32> m_Ready;
};
static_assert(sizeof(SStreamerFragmentQueueEntry) == 384, "fragment-queue entries are 384 bytes");

struct SStreamerInstance
{
    SStreamerCreateParams m_CreationParams;
    u8* m_StreamBuffer;
    u8* m_CreateBuffer;
    u8* m_UnpackBuffer;
    i32* m_SelfVerificationVar;

    SStreamerInternalRequest* m_Requests; // by descending priority, then ascending id
    u32 m_NumRequests;
    SStreamerInternalRequest m_FileInfoRequests[STREAMER_QUEUE_MAX];
    u32 m_NumFileInfoRequests;
    SVfsFileInfo m_FileInfos[STREAMER_QUEUE_MAX]; // answer slots; a slot stays put while its query runs
    u8 m_FileInfoSlotUsed[STREAMER_QUEUE_MAX];
    SStreamerInternalRequest* m_PendingFileInfoRequests;
    u32 m_NumPendingFileInfoRequests;
    SStreamerInternalRequest m_ReadQueue[STREAMER_QUEUE_MAX];
    u32 m_ReadQueueLen;
    SStreamerInternalRequest m_CreateQueue[STREAMER_QUEUE_MAX];
    u32 m_CreateQueueLen;
    i32 m_CreateSignals[STREAMER_QUEUE_MAX];
    i32 m_UnpackSignals[STREAMER_QUEUE_MAX];
    SStreamerInternalRequest m_FailedQueue[STREAMER_QUEUE_MAX];
    u32 m_FailedQueueLen;
    i32 m_FailedSignals[STREAMER_QUEUE_MAX];
    u32 m_InternalState;

    char (*m_FilenameData)[STREAMER_FILE_NAME_LENGTH];
    char** m_EmptyFilenames; // stack of free name slots
    u32 m_MaxNumFilenames;
    u32 m_NumEmptyFilenames;

    SStreamerFragmentQueueEntry* m_FragmentQueue;
    u32 m_FragmentQueueSize;
    alignas(64) std::atomic<u32> m_FragmentQueueCount;
    alignas(64) std::atomic<u32> m_FragmentQueueWrite;
    u32 m_FragmentQueueRead;

    std::atomic<i32> m_IdCounter;
    u32 m_Cycle;
    SStreamerLeftovers m_Leftovers;
    i16 m_BatchPriority;
    u64 m_UpdateStart;
    u32 m_TimeBudget;
    u32 m_UnpackFill;
    u32 m_DecompressHash;
    i32 m_UserBufferSignal; // completion word of pieces created straight from a user buffer (not waited on)
    SThreadMutex* m_Mutex;
    SStreamerDebugInfo* m_DebugInfo;
};

// Shared between the request and update sources (under the instance's mutex).
SStreamerInstance* StreamerInstance();
void StreamerFreeName(SStreamerInstance* streamer, const char* name);
char* StreamerTakeName(SStreamerInstance* streamer);
void StreamerFailRequest(SStreamerInstance* streamer, SStreamerInternalRequest* request, u32 error);
void StreamerNotifyCanceled(SStreamerInternalRequest* request);
void StreamerCollectFileInfo(SStreamerInstance* streamer);
void StreamerStartPendingFileInfo(SStreamerInstance* streamer);
u32 StreamerDrainFragmentQueue(SStreamerInstance* streamer);
/// Cancels a request wherever it is (with or without its notification); false when unknown.
bool StreamerCancelInternal(SStreamerInstance* streamer, i32 id, bool notify);
