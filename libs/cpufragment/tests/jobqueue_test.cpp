// Tests of the job-queue set-up: sizes, field values and the allocator traffic of create and destroy.
#include "libs/cpufragment/jobqueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
/// Records every block it hands out and takes back, in order.
struct SRecordingAllocator
{
    SAllocator m_Base;
    std::vector<std::pair<void*, u64>> m_Allocs;
    std::vector<void*> m_Frees;

    SRecordingAllocator() : m_Base{Alloc, Free} {}
    static void* Alloc(SAllocator* allocator, u64 size, u32 alignment)
    {
        void* block = nullptr;
        if (posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size ? size : 1) != 0)
            return nullptr;
        reinterpret_cast<SRecordingAllocator*>(allocator)->m_Allocs.push_back({block, size});
        return block;
    }
    static void Free(SAllocator* allocator, void* block)
    {
        reinterpret_cast<SRecordingAllocator*>(allocator)->m_Frees.push_back(block);
        free(block);
    }
};

TEST(JobQueueTest, InitSizesTheBuffersAndFillsTheSetup)
{
    struct SCase
    {
        i32 m_Length;
        i32 m_Slots;
        u64 m_EntrySize;
        i32* m_Flag;
        const char* m_pWhy;
    };
    static i32 s_Flag = 0;
    const SCase cases[] = {
        {8192, 4, 16, nullptr, "the largest queue the landscape makes; a null flag stays null"},
        {128, 1, 16, &s_Flag, "a small queue with one slot and a completion flag"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRecordingAllocator allocator;
        SJobQueueBuffers buffers;
        int user = 0;
        JobQueueInit(&buffers, c.m_Length, c.m_Slots, 0x1111, c.m_EntrySize, 0x2222, &user, c.m_Flag, &allocator.m_Base);
        ASSERT_EQ(3u, allocator.m_Allocs.size());
        EXPECT_EQ(u64(c.m_Length) * c.m_EntrySize, allocator.m_Allocs[0].second);
        EXPECT_EQ(sizeof(SJobQueueSetupCtx), allocator.m_Allocs[1].second);
        EXPECT_EQ(u64(c.m_Slots) * 64, allocator.m_Allocs[2].second);
        for (const auto& block : allocator.m_Allocs)
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block.first) % 16);

        const SJobQueueSetupCtx* setup = buffers.m_SetupCtx;
        EXPECT_EQ(0u, buffers.m_RunCounter);
        EXPECT_EQ(&buffers.m_RunCounter, setup->m_RunCounter);
        EXPECT_EQ(u16(c.m_Length), setup->m_QueueTotalLength);
        EXPECT_EQ(u8(c.m_Slots), setup->m_SlotCount);
        EXPECT_EQ(u8(c.m_EntrySize), setup->m_EntrySize);
        EXPECT_EQ(0x1111u, setup->m_UpdaterHash);
        EXPECT_EQ(0x2222u, setup->m_CompleteHash);
        EXPECT_EQ(&user, setup->m_CompleteUserData);
        EXPECT_EQ(c.m_Flag, setup->m_CompleteFlag);
        EXPECT_EQ(buffers.m_Entries, setup->m_Entries);
        EXPECT_EQ(buffers.m_Slots, setup->m_Slots);

        JobQueueDestroy(&buffers);
        const std::vector<void*> expected = {allocator.m_Allocs[2].first, allocator.m_Allocs[0].first,
                                             allocator.m_Allocs[1].first};
        EXPECT_EQ(expected, allocator.m_Frees) << "slot blocks, item buffer, then the set-up";
    }
}
} // namespace
