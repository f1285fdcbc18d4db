// Tests of the arena heap through the memory system: size classes, runs, huge blocks, freeing and
// merging, bad frees, reallocation, tags, fill patterns, walks, statistics and concurrent use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "libs/corelibs/memory/arena.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/tests/threadtesthelpers.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
uintptr_t Addr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

class ArenaTest : public ::testing::Test
{
protected:
    void Start(u32 flags = 0, u32 fill_mask = 0)
    {
        SMemoryInitParams params;
        std::memset(&params, 0, sizeof(params));
        params.m_Flags = flags;
        params.m_FillHeapMask = fill_mask;
        ASSERT_EQ(MemoryInit(&params), 0);
    }
    void TearDown() override
    {
        if (MemoryGetContext())
            MemoryShutdown();
    }
    SArenaStats Stats(u32 heap = 0)
    {
        SMemoryHeapStats stats;
        EXPECT_EQ(MemoryHeapGetStats(heap, -1, &stats), 0);
        return stats.m_Arenas[0];
    }
    SArena* DefaultArena() { return &MemoryGetContext()->m_ArenaHeaps[0]->m_Arenas[0]; }
};
} // namespace

// ---- Size classes ------------------------------------------------------------------------------

TEST(ArenaSizeClassTest, ClassOfARoundedSize)
{
    struct SCase
    {
        u64 m_Size;
        u32 m_Class;
        u32 m_ClassSize;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, 0, 8, "1 to 8 bytes use class 0"},       {8, 0, 8, "8 bytes is class 0"},
        {9, 1, 16, "9 bytes class 1 (16)"},          {512, 32, 512, "the last 16-byte step"},
        {513, 33, 576, "513 bytes class 33 (576)"},  {2048, 56, 2048, "the last 64-byte step"},
        {2049, 57, 3072, "no class between 2048 and 3072"}, {16384, 70, 16384, "the largest small size"},
        {32768, 86, 32768, "classes up to 32 KiB are built"}, {32769, 127, 0, "larger sizes have no class"},
    };
    SMemoryInitParams params;
    std::memset(&params, 0, sizeof(params));
    ASSERT_EQ(MemoryInit(&params), 0); // builds the table
    const SArenaSizeClass* classes = ArenaSizeClasses();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(ArenaSizeClassIndex(c.m_Size), c.m_Class);
        if (c.m_Class < ARENA_BIN_COUNT)
        {
            EXPECT_EQ(classes[c.m_Class].m_Size, c.m_ClassSize);
        }
    }
    MemoryShutdown();
}

TEST(ArenaSizeClassTest, RunShapes)
{
    struct SCase
    {
        u32 m_Size;
        u32 m_Pages;
        u32 m_Blocks;
        bool m_FreeList;
        u32 m_AlignPages;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {8, 1, 512, true, 1, "8-byte runs keep a free list"},
        {112, 5, 182, true, 1, "pages chosen to reduce waste"},
        {128, 1, 32, false, 1, "32 blocks fit a bit mask"},
        {832, 8, 39, true, 1, "832 is a free-list class"},
        {3072, 3, 4, false, 1, "3 pages of 3 KiB blocks"},
        {8192, 2, 1, false, 2, "runs of 8 KiB blocks are 2-page aligned"},
        {16384, 4, 1, false, 4, "runs of 16 KiB blocks are 4-page aligned"},
        {32768, 8, 1, false, 8, "the largest class"},
    };
    SMemoryInitParams params;
    std::memset(&params, 0, sizeof(params));
    ASSERT_EQ(MemoryInit(&params), 0);
    const SArenaSizeClass* classes = ArenaSizeClasses();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SArenaSizeClass& k = classes[ArenaSizeClassIndex(c.m_Size)];
        EXPECT_EQ(k.m_Size, c.m_Size);
        EXPECT_EQ(k.m_Pages, c.m_Pages);
        EXPECT_EQ(k.m_BlocksPerRun, c.m_Blocks);
        EXPECT_EQ(k.m_FullMask == 0, c.m_FreeList);
        EXPECT_EQ(k.m_AlignPages, c.m_AlignPages);
    }
    MemoryShutdown();
}

// ---- Where a request lands ---------------------------------------------------------------------

TEST_F(ArenaTest, RequestsLandInTheRightKindOfBlock)
{
    struct SCase
    {
        u64 m_Size;
        u64 m_Alignment;
        u64 m_UsableSize;
        bool m_Huge;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, 8, 8, false, "1 byte takes an 8-byte block"},
        {32, 64, 64, false, "32 bytes at 64-byte alignment take a 64-byte block"},
        {20000, 16, 5 * 4096, false, "20000 bytes are a 5-page run"},
        {0x3F0000, 16, 0x3F0000, false, "the largest run is still a run"},
        {4 << 20, 4096, 4 << 20, true, "4 MiB at 4 KiB alignment exceed the 1008-page largest run"},
        {5 << 20, 16, 5 << 20, true, "5 MiB is a huge block"},
    };
    Start();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        void* block = MemoryAlloc(0, c.m_Size, c.m_Alignment, 4);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Addr(block) % c.m_Alignment, 0u);
        EXPECT_EQ(MemoryGetSize(0, block), c.m_UsableSize);
        EXPECT_EQ((Addr(block) & ~kChunkAddressMask) == 0, c.m_Huge) << "huge blocks are 16 MiB aligned";
        std::memset(block, 0xAB, c.m_Size);
        EXPECT_EQ(MemoryFree(0, block), 0);
    }
}

TEST_F(ArenaTest, AlignedRunLeavesTheSkippedPagesFree)
{
    Start();
    void* first = MemoryAlloc(0, 4096, 16, 0); // takes the first page after the header
    void* aligned = MemoryAlloc(0, 8192, 0x10000, 0);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(Addr(aligned) % 0x10000, 0u);
    // The pages in front of the aligned run are free again and serve the next page request.
    void* next = MemoryAlloc(0, 4096, 16, 0);
    EXPECT_LT(Addr(next), Addr(aligned));
    MemoryFree(0, next);
    MemoryFree(0, aligned);
    MemoryFree(0, first);
}

TEST_F(ArenaTest, SmallRunsHandOutBlocksInTheirOrder)
{
    Start();
    // A fresh 8-byte run hands out its blocks from the last one down.
    void* a = MemoryAlloc(0, 8, 8, 0);
    void* b = MemoryAlloc(0, 8, 8, 0);
    EXPECT_EQ(Addr(a) - Addr(b), 8u);
    EXPECT_EQ(Addr(a) % 4096, 4096u - 8u);
    // A 128-byte run holds 32 blocks in a bit mask, handed out lowest first, all 32 of them.
    std::vector<void*> blocks;
    for (u32 i = 0; i < 32; ++i)
        blocks.push_back(MemoryAlloc(0, 128, 16, 0));
    for (u32 i = 1; i < 32; ++i)
        EXPECT_EQ(Addr(blocks[i]) - Addr(blocks[i - 1]), 128u);
    void* next_run = MemoryAlloc(0, 128, 16, 0);
    EXPECT_NE(Addr(next_run) & ~uintptr_t(4095), Addr(blocks[0]) & ~uintptr_t(4095));
    for (void* p : blocks)
        MemoryFree(0, p);
    MemoryFree(0, next_run);
    MemoryFree(0, a);
    MemoryFree(0, b);
}

// ---- Freeing, merging and chunks ---------------------------------------------------------------

TEST_F(ArenaTest, FreeingTheOnlyRunReleasesTheChunk)
{
    Start();
    void* block = MemoryAlloc(0, 20000, 16, 6);
    SArenaStats during = Stats();
    EXPECT_EQ(during.m_Reserved, kChunkSize);
    EXPECT_EQ(during.m_Tags[6][0], 5u * 4096u);
    EXPECT_EQ(during.m_Tags[6][1], 1u);
    MemoryFree(0, block);
    SArenaStats after = Stats();
    EXPECT_EQ(after.m_Reserved, 0u);
    EXPECT_EQ(after.m_Committed, 0u);
    EXPECT_EQ(after.m_Active, 0u);
    EXPECT_EQ(after.m_Tags[6][0], 0u);
}

TEST_F(ArenaTest, NeighbouringFreeRunsMerge)
{
    // Requests above 16 KiB are page runs (smaller ones are small blocks).
    Start();
    void* keep = MemoryAlloc(0, 5 * 4096, 16, 0); // keeps the chunk alive
    void* a = MemoryAlloc(0, 5 * 4096, 16, 0);
    void* b = MemoryAlloc(0, 6 * 4096, 16, 0);
    void* tail = MemoryAlloc(0, 5 * 4096, 16, 0); // separates b from the rest of the chunk
    ASSERT_EQ(Addr(b) - Addr(a), 5u * 4096u);
    u64 largest_before = Stats().m_LargestFreeRun;
    for (bool a_first : {false, true})
    {
        SCOPED_TRACE(a_first ? "a freed first" : "b freed first");
        MemoryFree(0, a_first ? a : b);
        MemoryFree(0, a_first ? b : a);
        // a and b form one 11-page free run, which serves an 11-page request at a's address.
        void* eleven = MemoryAlloc(0, 11 * 4096, 16, 0);
        EXPECT_EQ(eleven, a);
        EXPECT_EQ(Stats().m_LargestFreeRun, largest_before);
        MemoryFree(0, eleven);
        a = MemoryAlloc(0, 5 * 4096, 16, 0);
        b = MemoryAlloc(0, 6 * 4096, 16, 0);
    }
    for (void* p : {a, b, keep, tail})
        MemoryFree(0, p);
}

TEST_F(ArenaTest, BadFreesAreReportedAndChangeNothing)
{
#if VD_ASSERTS_ENABLED
    struct SCase
    {
        u64 m_Size;
        u64 m_Offset;
        bool m_Twice;
        const char* m_pText;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {20000, 0, true, "attempting to free memory that is not allocated.", "double free of a large block"},
        {128, 0, true, "(*bitmask & mask) == 0", "double free in a bit-mask run"},
        {24, 0, true, "attempting to free memory that is not allocated.", "double free in a free-list run"},
        {128, 8, false, "invalid address used in call to memory free.", "interior pointer of a small block"},
        {20000, 4096, false, "invalid address used in call to memory free.", "interior page of a large block"},
        {20000, 100, false, "IsAligned(address, kSegmentSize)", "interior pointer of a large block"},
    };
    Start();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        void* keep = MemoryAlloc(0, c.m_Size, 16, 0);
        void* block = MemoryAlloc(0, c.m_Size, 16, 0);
        u64 active = Stats().m_Active;
        {
            CAssertRecorder recorder;
            if (c.m_Twice)
                MemoryFree(0, block);
            MemoryFree(0, static_cast<u8*>(block) + c.m_Offset);
            EXPECT_TRUE(recorder.Saw(c.m_pText));
        }
        if (!c.m_Twice)
        {
            EXPECT_EQ(Stats().m_Active, active) << "the block stays allocated";
            MemoryFree(0, block);
        }
        // The heap still works: the same size comes back without trouble.
        void* again = MemoryAlloc(0, c.m_Size, 16, 0);
        void* other = MemoryAlloc(0, c.m_Size, 16, 0);
        EXPECT_NE(again, other);
        MemoryFree(0, again);
        MemoryFree(0, other);
        MemoryFree(0, keep);
    }
#endif
}

TEST_F(ArenaTest, FreeingForeignOrUnknownAddressesIsRejected)
{
    Start();
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    int on_stack = 0;
    EXPECT_NE(MemoryFree(0, &on_stack), 0);
    EXPECT_TRUE(recorder.Saw("invalid address used in call to memory free."));
    void* huge = MemoryAlloc(0, 5 << 20, 16, 0);
    MemoryFree(0, huge);
    MemoryFree(0, huge);
    EXPECT_TRUE(recorder.Saw("invalid address") || recorder.Saw("arena_ref"));
#endif
}

// ---- Reallocation, sizes, types ----------------------------------------------------------------

TEST_F(ArenaTest, ReallocKeepsTheBlockOnlyForTheSameUsableSize)
{
    Start();
    u8* block = static_cast<u8*>(MemoryAlloc(0, 64, 16, 0));
    for (u32 i = 0; i < 64; ++i)
        block[i] = u8(i);
    EXPECT_EQ(MemoryRealloc(0, block, 64, 16, 0), block);
    u8* moved = static_cast<u8*>(MemoryRealloc(0, block, 5000, 16, 0));
    ASSERT_NE(moved, block);
    for (u32 i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], i);
    u8* shrunk = static_cast<u8*>(MemoryRealloc(0, moved, 10, 16, 0));
    EXPECT_NE(shrunk, moved);
    EXPECT_EQ(shrunk[9], 9);
    void* fresh = MemoryRealloc(0, nullptr, 100, 16, 0);
    EXPECT_NE(fresh, nullptr);
    MemoryFree(0, fresh);
    MemoryFree(0, shrunk);
}

TEST_F(ArenaTest, MemoryTypesOutsideTheArenasGiveNull)
{
    Start();
    SMemoryContext* context = MemoryGetContext();
    SArenaHeap* heap = context->m_ArenaHeaps[0];
    EXPECT_EQ(ArenaHeapAlloc(heap, 64, 16, 0, 2), nullptr) << "type 2 must not index past the arenas";
    EXPECT_EQ(ArenaHeapAlloc(heap, 64, 16, 0, 1), nullptr) << "the Default heap has no write-combined arena";
    void* block = MemoryAlloc(0, 64, 16, 0);
    EXPECT_EQ(ArenaHeapGetType(heap, block), 0u);
    int local = 0;
    EXPECT_EQ(ArenaHeapGetType(heap, &local), 2u);
    EXPECT_EQ(MemoryGetAllocationSize(0, block), 64u);
    EXPECT_EQ(MemoryGetAllocationSize(2, block), SIZE_MAX) << "another heap's block";
    EXPECT_EQ(MemoryGetAllocationSize(0, &local), SIZE_MAX);
    MemoryFree(0, block);
}

// ---- Tags, fill and statistics -----------------------------------------------------------------

TEST_F(ArenaTest, TaggingCountsSmallBlocksUnderTheirOwnTags)
{
    Start(E_MEMORY_FLAG_TAG | E_MEMORY_FLAG_DEBUG);
    void* a = MemoryAlloc(0, 40, 16, 11);
    void* b = MemoryAlloc(0, 40, 16, 12);
    SArenaStats stats = Stats();
    EXPECT_EQ(stats.m_Tags[11][0], 48u);
    EXPECT_EQ(stats.m_Tags[11][1], 1u);
    EXPECT_EQ(stats.m_Tags[12][1], 1u);
    EXPECT_EQ(stats.m_Tags[E_MEMORY_TAG_POOLS][0], 0u) << "reported as 0 with tagging on";
    EXPECT_EQ(stats.m_Flags & 1, 0);
    MemoryFree(0, a);
    EXPECT_EQ(Stats().m_Tags[11][0], 0u);
    MemoryFree(0, b);
    // Without tagging the same blocks are counted as the runs that hold them.
    MemoryShutdown();
    Start();
    void* c = MemoryAlloc(0, 40, 16, 11);
    stats = Stats();
    EXPECT_EQ(stats.m_Tags[11][0], 0u);
    EXPECT_EQ(stats.m_Tags[E_MEMORY_TAG_POOLS][1], 1u);
    EXPECT_EQ(stats.m_Flags & 1, 1);
    EXPECT_GT(stats.m_Tags[E_MEMORY_TAG_METADATA][0], 0u) << "chunk headers are reported under tag 62";
    MemoryFree(0, c);
}

TEST_F(ArenaTest, FillPatternsMarkHandedOutAndFreedBlocks)
{
    Start(E_MEMORY_FLAG_FILL, 5);
    u8* keep = static_cast<u8*>(MemoryAlloc(0, 64, 16, 0));
    u8* block = static_cast<u8*>(MemoryAlloc(0, 64, 16, 0));
    EXPECT_EQ(block[0], 0xCD);
    EXPECT_EQ(block[63], 0xCD);
    MemoryFree(0, block);
    EXPECT_EQ(block[63], 0xFE);
    MemoryFree(0, keep);
}

TEST_F(ArenaTest, BinStatisticsFollowLiveBlocks)
{
    Start();
    std::vector<void*> blocks;
    for (u32 i = 0; i < 40; ++i)
        blocks.push_back(MemoryAlloc(0, 128, 16, 0));
    const SArenaBinStats& bin = Stats().m_Bins[ArenaSizeClassIndex(128)];
    EXPECT_EQ(bin.m_Size, 128u);
    EXPECT_EQ(bin.m_Live, 40u);
    EXPECT_EQ(bin.m_Capacity, 64u);
    EXPECT_EQ(bin.m_BlocksPerRun, 32u);
    for (void* p : blocks)
        MemoryFree(0, p);
    EXPECT_EQ(Stats().m_Bins[ArenaSizeClassIndex(128)].m_Live, 0u);
    EXPECT_EQ(Stats().m_Active, 0u);
}

// ---- Walks -------------------------------------------------------------------------------------

namespace
{
struct SWalkRecord
{
    std::vector<std::pair<uintptr_t, u64>> m_Blocks;
    u32 m_StopAfter = ~0u;
};
bool RecordBlock(void* user, void* address, u64 size, u32, u32, u32)
{
    SWalkRecord* record = static_cast<SWalkRecord*>(user);
    record->m_Blocks.push_back({Addr(address), size});
    return record->m_Blocks.size() < record->m_StopAfter;
}
} // namespace

TEST_F(ArenaTest, WalkReportsEveryLiveBlock)
{
    Start();
    std::vector<std::pair<uintptr_t, u64>> expected;
    std::vector<void*> blocks;
    for (u64 size : {8ull, 24ull, 24ull, 128ull, 9000ull, 6ull << 20})
    {
        void* p = MemoryAlloc(0, size, 16, 0);
        blocks.push_back(p);
        expected.push_back({Addr(p), MemoryGetSize(0, p)});
    }
    void* freed = MemoryAlloc(0, 24, 16, 0);
    MemoryFree(0, freed);
    SWalkRecord record;
    EXPECT_TRUE(MemoryHeapWalk(0, &RecordBlock, -1, &record));
    std::sort(expected.begin(), expected.end());
    std::sort(record.m_Blocks.begin(), record.m_Blocks.end());
    EXPECT_EQ(record.m_Blocks, expected);
    for (void* p : blocks)
        MemoryFree(0, p);
}

TEST_F(ArenaTest, StoppedWalkReturnsFalseAndReleasesEveryBinLock)
{
    Start();
    void* a = MemoryAlloc(0, 24, 16, 0);
    void* b = MemoryAlloc(0, 24, 16, 0);
    SWalkRecord record;
    record.m_StopAfter = 1;
    EXPECT_FALSE(MemoryHeapWalk(0, &RecordBlock, -1, &record));
    EXPECT_EQ(record.m_Blocks.size(), 1u);
    for (SArenaBin& bin : DefaultArena()->m_Bins)
    {
        ASSERT_TRUE(bin.m_Lock.TryLock());
        bin.m_Lock.Unlock();
    }
    EXPECT_FALSE(MemoryHeapWalk(0, nullptr, -1, nullptr));
    MemoryFree(0, a);
    MemoryFree(0, b);
}

// ---- Purging -----------------------------------------------------------------------------------

TEST_F(ArenaTest, CollectDecommitsFreePagesButKeepsLiveOnes)
{
    Start();
    std::vector<void*> blocks;
    for (u32 i = 0; i < 64; ++i)
        blocks.push_back(MemoryAlloc(0, 64 * 1024, 16, 0));
    for (u32 i = 1; i < 64; ++i)
        MemoryFree(0, blocks[i]);
    u64 committed = Stats().m_Committed;
    SMemoryCollectParams collect = {1, 0};
    MemoryCollectAll(&collect);
    u64 after = Stats().m_Committed;
    EXPECT_LT(after, committed);
    std::memset(blocks[0], 1, 64 * 1024); // still committed
    SMemoryCollectParams no_bit = {0, 0};
    EXPECT_EQ(MemoryHeapCollect(0, &no_bit), E_MEMORY_RESULT_NOT_SUPPORTED);
    MemoryFree(0, blocks[0]);
}

TEST_F(ArenaTest, DecommitFlagGivesFreedPagesBackAtOnce)
{
    Start(E_MEMORY_FLAG_DECOMMIT);
    void* keep = MemoryAlloc(0, 4096, 16, 0);
    void* big = MemoryAlloc(0, 1 << 20, 16, 0);
    u64 committed = Stats().m_Committed;
    MemoryFree(0, big);
    EXPECT_LE(Stats().m_Committed + (1 << 20) - 0x20000, committed);
    MemoryFree(0, keep);
}

// ---- The Debug heap's fixed region and the address map ------------------------------------------

TEST_F(ArenaTest, HeapsWorkOverTheDebugRegionAndTheAddressMap)
{
    struct SCase
    {
        u32 m_Flags;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_MEMORY_FLAG_DEBUG, "the Debug heap carves chunks from its region"},
        {E_MEMORY_FLAG_MAP, "every reservation goes through the address map"},
        {E_MEMORY_FLAG_MAP | E_MEMORY_FLAG_AGE | E_MEMORY_FLAG_DEBUG, "address map with aging"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Start(c.m_Flags);
        SMemoryContext* context = MemoryGetContext();
        std::vector<std::pair<u32, void*>> blocks;
        for (u32 heap : {0u, 2u})
            for (u64 size : {16ull, 3000ull, 40000ull, 5ull << 20})
            {
                void* p = MemoryAlloc(heap, size, 16, 1);
                ASSERT_NE(p, nullptr);
                std::memset(p, 0x11, size);
                blocks.push_back({heap, p});
                if (heap == 2 && (c.m_Flags & E_MEMORY_FLAG_DEBUG) && size < (4u << 20))
                {
                    EXPECT_GE(Addr(p), context->m_DebugHeapBase);
                    EXPECT_LT(Addr(p), context->m_DebugHeapBase + context->m_DebugHeapSize);
                }
                if ((c.m_Flags & E_MEMORY_FLAG_MAP) && !(heap == 2 && (c.m_Flags & E_MEMORY_FLAG_DEBUG)))
                {
                    EXPECT_TRUE(context->m_AddressMap->Contains(p));
                }
            }
        for (auto& [heap, p] : blocks)
            EXPECT_EQ(MemoryFree(heap, p), 0);
        MemoryShutdown();
    }
}

// ---- Concurrency -------------------------------------------------------------------------------

TEST_F(ArenaTest, ThreadsAllocateAndFreeAcrossEachOther)
{
    Start();
    constexpr u32 kThreads = 8;
    constexpr u32 kRounds = 2000;
    std::vector<std::vector<void*>> handoff(kThreads);
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &handoff] {
            u64 seed = t * 7919 + 1;
            std::vector<void*> mine;
            for (u32 i = 0; i < kRounds; ++i)
            {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                u64 size = 1 + (seed >> 33) % (i % 50 == 0 ? 40000 : 600);
                u8* p = static_cast<u8*>(MemoryAlloc(0, size, 16, u32(t)));
                ASSERT_NE(p, nullptr);
                p[0] = u8(t);
                p[size - 1] = u8(t);
                mine.push_back(p);
                if (mine.size() > 64)
                {
                    MemoryFree(0, mine.front());
                    mine.erase(mine.begin());
                }
            }
            handoff[t] = std::move(mine);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Each thread frees the blocks another one made.
    threads.clear();
    for (u32 t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &handoff] {
            for (void* p : handoff[(t + 1) % kThreads])
                MemoryFree(0, p);
        });
    for (std::thread& thread : threads)
        thread.join();
    SArenaStats stats = Stats();
    EXPECT_EQ(stats.m_Active, 0u);
    for (const SArenaBinStats& bin : stats.m_Bins)
        EXPECT_EQ(bin.m_Live, 0u);
}

// ---- Thread caches and spare runs ----------------------------------------------------------------

TEST_F(ArenaTest, AnEmptiedRunStaysAsTheSpareUntilACollect)
{
    Start();
    const u32 bin = ArenaSizeClassIndex(128);
    void* a = MemoryAlloc(0, 128, 16, 0);
    uintptr_t page = Addr(a) & ~uintptr_t(4095);
    MemoryFree(0, a);
    SArenaStats stats = Stats();
    EXPECT_EQ(stats.m_Active, 0u) << "the spare run counts as free";
    EXPECT_EQ(stats.m_Bins[bin].m_Capacity, 0u);
    EXPECT_EQ(stats.m_Reserved, kChunkSize) << "but keeps its chunk";
    void* b = MemoryAlloc(0, 128, 16, 0);
    EXPECT_EQ(Addr(b) & ~uintptr_t(4095), page) << "the spare serves the bin again";
    MemoryFree(0, b);
    SMemoryCollectParams collect = {1, 0};
    MemoryCollectAll(&collect);
    EXPECT_EQ(Stats().m_Reserved, 0u) << "a collect hands the spare back and the chunk goes";
}

TEST_F(ArenaTest, EveryBlockOfMultiPageRunsComesBack)
{
    struct SCase
    {
        u64 m_Size;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {8, "one-page free-list run"},
        {112, "five-page free-list run: most blocks lie on later pages"},
        {1472, "nine-page run"},
        {3072, "three-page bit-mask run"},
        {12288, "three pages, one block"},
    };
    Start();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SArenaSizeClass& k = ArenaSizeClasses()[ArenaSizeClassIndex(c.m_Size)];
        u32 count = k.m_BlocksPerRun * 2 + 1;
        std::vector<void*> blocks;
        for (u32 i = 0; i < count; ++i)
            blocks.push_back(MemoryAlloc(0, c.m_Size, 16, 0));
        std::vector<void*> first = blocks;
        std::sort(first.begin(), first.end());
        EXPECT_EQ(std::unique(first.begin(), first.end()), first.end()) << "no block handed out twice";
        // Free in an order that mixes pages and runs.
        for (u32 i = 0; i < count; ++i)
            MemoryFree(0, blocks[(i * 7) % count]);
        SArenaStats stats = Stats();
        EXPECT_EQ(stats.m_Bins[k.m_Index].m_Live, 0u);
        EXPECT_EQ(stats.m_Active, 0u);
        std::vector<void*> again;
        for (u32 i = 0; i < count; ++i)
            again.push_back(MemoryAlloc(0, c.m_Size, 16, 0));
        std::sort(again.begin(), again.end());
        EXPECT_EQ(std::unique(again.begin(), again.end()), again.end());
        for (void* p : again)
            MemoryFree(0, p);
    }
}

TEST_F(ArenaTest, AnAddressPastTheLastBlockOfARunIsNotFreed)
{
    Start();
    // 48-byte blocks: 85 to a page and 16 bytes left over, at a multiple of 48 from the run start.
    const u32 bin = ArenaSizeClassIndex(48);
    void* block = MemoryAlloc(0, 48, 16, 0);
    u8* past = reinterpret_cast<u8*>(Addr(block) & ~uintptr_t(4095)) + 85 * 48;
    EXPECT_EQ(MemoryFree(0, past), 0);
    EXPECT_EQ(Stats().m_Bins[bin].m_Live, 1u) << "nothing was freed";
    std::vector<void*> blocks;
    for (u32 i = 0; i < 200; ++i)
    {
        blocks.push_back(MemoryAlloc(0, 48, 16, 0));
        EXPECT_NE(blocks.back(), past);
    }
    for (void* p : blocks)
        MemoryFree(0, p);
    MemoryFree(0, block);
}

TEST_F(ArenaTest, BlocksInAnotherThreadsCacheCountAsFreeAndComeBackOnACollect)
{
    Start();
    const u32 bin = ArenaSizeClassIndex(128);
    std::vector<void*> blocks;
    for (u32 i = 0; i < 64; ++i) // two full runs
        blocks.push_back(MemoryAlloc(0, 128, 16, 0));
    void* last = MemoryAlloc(0, 24, 16, 0);
    u64 held = Stats().m_Active;
    CTestSemaphore step;
    CTestSemaphore done;
    std::thread worker([&] {
        for (void* p : blocks)
            MemoryFree(0, p); // kept in this thread's cache
        done.Post();
        step.Wait();
        MemoryFree(0, last); // its next call gives back what a collect asked for
        done.Post();
        step.Wait();
    });
    done.Wait();
    SArenaStats stats = Stats();
    EXPECT_EQ(stats.m_Bins[bin].m_Live, 0u) << "cached blocks count as free";
    EXPECT_EQ(stats.m_Active, held) << "their runs are still held";
    SMemoryCollectParams collect = {1, 0};
    MemoryCollectAll(&collect);
    step.Post();
    done.Wait();
    EXPECT_EQ(Stats().m_Active, held - 2 * 4096) << "both runs emptied: one is the spare, one went back";
    step.Post();
    worker.join();
    stats = Stats();
    EXPECT_EQ(stats.m_Active, 0u) << "the thread's exit gave its last block back";
    for (const SArenaBinStats& b : stats.m_Bins)
        EXPECT_EQ(b.m_Live, 0u);
    MemoryCollectAll(&collect);
    EXPECT_EQ(Stats().m_Reserved, 0u);
}

TEST_F(ArenaTest, ArenasBeyondTheCacheSlotsWorkWithoutCaches)
{
    Start();
    SMemoryHeapParams params = {"Extra", 0, E_MEMORY_RANGE_SYSTEM, 1, 0, 0, 0};
    std::vector<std::unique_ptr<SArenaHeap>> heaps;
    for (u32 i = 0; i < kArenaCacheSlots; ++i)
    {
        heaps.push_back(std::make_unique<SArenaHeap>());
        ASSERT_EQ(ArenaHeapInit(heaps.back().get(), &params), 0);
    }
    EXPECT_EQ(heaps.back()->m_Arenas[0].m_CacheSlot, kArenaNoCacheSlot) << "the slots ran out";
    for (auto& heap : heaps)
    {
        std::vector<void*> blocks;
        for (u32 i = 0; i < 100; ++i)
            blocks.push_back(ArenaHeapAlloc(heap.get(), 16 + i, 16, 0, 0));
        for (void* p : blocks)
            EXPECT_EQ(ArenaHeapFree(heap.get(), p), 0);
        SMemoryHeapStats stats;
        ASSERT_EQ(ArenaHeapGetStats(heap.get(), 0, &stats), 0);
        EXPECT_EQ(stats.m_Arenas[0].m_Active, 0u);
    }
    for (auto& heap : heaps)
        ArenaHeapShutdown(heap.get());
}
