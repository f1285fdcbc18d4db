// Job-queue set-up: allocation and release of a queue's context and buffers.
#include "libs/cpufragment/jobqueue.h"

#include "libs/corelibs/base/assert.h"

void JobQueueInit(SJobQueueBuffers* buffers, i32 total_length, i32 slot_count, u32 updater_hash, u64 entry_size,
                  u32 complete_hash, void* complete_user_data, i32* complete_flag, SAllocator* allocator)
{
    VD_ASSERT(total_length >= 0 && total_length <= 0xFFFF);
    VD_ASSERT(slot_count >= 0 && slot_count <= 0xFF);
    VD_ASSERT(entry_size <= 0xFF);
    buffers->m_Allocator = allocator;
    const u64 entries_size = u64(i64(total_length)) * entry_size;
    void* entries = AllocatorAlloc(allocator, entries_size, 16);
    SJobQueueSetupCtx* setup = static_cast<SJobQueueSetupCtx*>(AllocatorAlloc(allocator, sizeof(SJobQueueSetupCtx), 16));
    void* slots = AllocatorAlloc(allocator, u64(i64(slot_count)) * JOB_QUEUE_SLOT_SIZE, 16);
    if ((!entries && entries_size) || !setup || (!slots && slot_count))
    {
        VD_ASSERT(false && "JobQueueInit: out of memory");
        AllocatorFree(allocator, slots);
        AllocatorFree(allocator, entries);
        AllocatorFree(allocator, setup);
        buffers->m_SetupCtx = nullptr;
        buffers->m_Slots = nullptr;
        buffers->m_Entries = nullptr;
        buffers->m_RunCounter = 0;
        return;
    }
    buffers->m_SetupCtx = setup;
    buffers->m_Slots = slots;
    buffers->m_Entries = entries;
    buffers->m_RunCounter = 0;

    setup->m_QueueTotalLength = u16(total_length);
    setup->m_SlotCount = u8(slot_count);
    setup->m_UpdaterHash = updater_hash;
    setup->m_EntrySize = u8(entry_size);
    setup->m_Entries = entries;
    setup->m_Slots = slots;
    setup->m_CompleteHash = complete_hash;
    setup->m_CompleteUserData = complete_user_data;
    setup->m_RunCounter = &buffers->m_RunCounter;
    setup->m_CompleteFlag = complete_flag;
}

void JobQueueDestroy(SJobQueueBuffers* buffers)
{
    SAllocator* allocator = buffers->m_Allocator;
    AllocatorFree(allocator, buffers->m_Slots);
    AllocatorFree(allocator, buffers->m_Entries);
    AllocatorFree(allocator, buffers->m_SetupCtx);
}
