// Job-queue set-up: the context, item buffer and slot blocks that a batch of work items spread over the
// fragment workers keeps between frames, created and released through the owner's allocator.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

/// Bytes between two slot blocks.
constexpr u32 JOB_QUEUE_SLOT_SIZE = 64;

/// What every run of a queue reads; 16-byte aligned.
struct SJobQueueSetupCtx
{
    u32 m_UpdaterHash;
    void* m_Entries;
    void* m_Slots;
    u32 m_CompleteHash;
    void* m_CompleteUserData;
    u32* m_RunCounter;
    i32* m_CompleteFlag;
    u16 m_QueueTotalLength;
    u8 m_EntrySize;
    u8 m_SlotCount;
};

/// The start of every slot block: the share of items one run takes first.
struct SJobQueueSlot
{
    u32 m_NextIndex;
    u32 m_EndIndex;
    u32 m_Count;
};

/// The owner's record.
struct SJobQueueBuffers
{
    SJobQueueSetupCtx* m_SetupCtx;
    void* m_Slots;
    void* m_Entries;
    u32 m_RunCounter;
    SAllocator* m_Allocator;
};

/// Creates the set-up context, the item buffer (total_length * entry_size bytes) and the slot blocks
/// (slot_count * 64 bytes) through the allocator and fills the owner's record; the buffers are not
/// cleared. When an allocation fails, nothing stays allocated and the record's pointers are null.
void JobQueueInit(SJobQueueBuffers* buffers, i32 total_length, i32 slot_count, u32 updater_hash, u64 entry_size,
                  u32 complete_hash, void* complete_user_data, i32* complete_flag, SAllocator* allocator);
/// Frees the slot blocks, the item buffer and the set-up context, in that order, through the stored
/// allocator. Call it only after the last run of the queue has finished.
void JobQueueDestroy(SJobQueueBuffers* buffers);
