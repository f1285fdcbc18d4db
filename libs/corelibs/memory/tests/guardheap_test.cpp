// Tests of the guard-page heap: placement at the end of committed pages, the fault behind a block,
// selection by size and heap, and double frees.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "libs/corelibs/memory/guardheap.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class GuardHeapTest : public ::testing::Test
{
protected:
    void Start(i64 min_size = 0, u32 heap_mask = 0)
    {
        SMemoryInitParams params;
        std::memset(&params, 0, sizeof(params));
        params.m_Flags = E_MEMORY_FLAG_SHARK;
        params.m_SharkMinSize = min_size;
        params.m_SharkHeapMask = heap_mask;
        ASSERT_EQ(MemoryInit(&params), 0);
    }
    void TearDown() override
    {
        if (MemoryGetContext())
            MemoryShutdown();
    }
    bool Guarded(const void* p) { return SharkGetContext()->m_Map.Contains(p); }
};
} // namespace

TEST_F(GuardHeapTest, BlockEndsSixteenBytesBeforeTheUncommittedPage)
{
    Start();
    u8* block = static_cast<u8*>(MemoryAlloc(0, 10, 16, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Guarded(block));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 4096u - 16u);
    std::memset(block, 7, 16); // the whole rounded block is usable
    EXPECT_EQ(MemoryGetSize(0, block), 16u);
    // Reading the byte 16 bytes past the block faults: check in a forked child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        volatile u8 value = block[16];
        (void)value;
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
#if defined(VD_SANITIZE)
    // The address sanitizer catches the fault itself and ends the child with an abort or an error code.
    EXPECT_TRUE((WIFSIGNALED(status) && (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGABRT)) ||
                (WIFEXITED(status) && WEXITSTATUS(status) != 0))
        << "status " << status;
#else
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;
#endif
    EXPECT_EQ(MemoryFree(0, block), 0);
}

TEST_F(GuardHeapTest, SelectionBySizeAndHeap)
{
    struct SCase
    {
        i64 m_Min;
        u32 m_Heaps;
        u32 m_Heap;
        u64 m_Size;
        bool m_Guarded;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {64, 0, 0, 32, false, "below the smallest size: from the arena heap"},
        {64, 0, 0, 64, true, "at the smallest size: guard pages"},
        {0, 4, 0, 64, false, "heap mask 4 selects only the Debug heap"},
        {0, 4, 2, 64, true, "the Debug heap is selected"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Start(c.m_Min, c.m_Heaps);
        void* block = MemoryAlloc(c.m_Heap, c.m_Size, 16, 0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Guarded(block), c.m_Guarded);
        EXPECT_EQ(MemoryFree(c.m_Heap, block), 0);
        MemoryShutdown();
    }
}

TEST_F(GuardHeapTest, SecondFreeIsReported)
{
    Start();
    void* block = MemoryAlloc(0, 100, 16, 0);
    EXPECT_EQ(MemoryFree(0, block), 0);
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_EQ(MemoryFree(0, block), E_MEMORY_RESULT_INVALID_ADDRESS);
    EXPECT_TRUE(recorder.Saw("invalid/unmapped address used as input"));
#endif
}

TEST_F(GuardHeapTest, ReallocAndLargeAlignments)
{
    Start();
    u8* block = static_cast<u8*>(MemoryAlloc(0, 100, 16, 0));
    std::memset(block, 9, 100);
    u8* grown = static_cast<u8*>(MemoryRealloc(0, block, 9000, 16, 0));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[99], 9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown + 9008) % 4096, 0u) << "still at the end of its pages";
    void* aligned = MemoryAlloc(0, 100, 4096, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 4096, 0u);
    MemoryFree(0, aligned);
    MemoryFree(0, grown);
}
