// Tests of the memory system: start-up and its failures, the retry and out-of-memory path, the heap
// rows each heap starts with, memory scopes and the C-runtime heap.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/memory/memory_local.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// A heap that records its Init row and answers Alloc from a script.
struct SScriptHeap
{
    SMemoryHeapParams m_Row;
    i32 m_InitResult;
    u32 m_FailAllocs; // the first this many Alloc calls fail
    u32 m_Allocs;
    u32 m_Collects;
    alignas(64) u8 m_Block[64];
};

void* ScriptAlloc(void* instance, u64, u64, u32, u32)
{
    SScriptHeap* heap = static_cast<SScriptHeap*>(instance);
    return heap->m_Allocs++ < heap->m_FailAllocs ? nullptr : heap->m_Block;
}
void* ScriptRealloc(void* instance, void*, u64 size, u64 alignment, u32 tag, u32 type)
{
    return ScriptAlloc(instance, size, alignment, tag, type);
}
u64 ScriptGetSize(void*, void*)
{
    return 64;
}
i32 ScriptFree(void*, void*)
{
    return 0;
}
i32 ScriptGetStats(void*, i32, SMemoryHeapStats*)
{
    return 0;
}
i32 ScriptCollect(void* instance, const SMemoryCollectParams*)
{
    ++static_cast<SScriptHeap*>(instance)->m_Collects;
    return 0;
}
bool ScriptWalk(void*, MemoryWalkCallback, i32, void*)
{
    return true;
}
i32 ScriptInit(void* instance, const SMemoryHeapParams* params)
{
    SScriptHeap* heap = static_cast<SScriptHeap*>(instance);
    heap->m_Row = *params;
    return heap->m_InitResult;
}
void ScriptShutdown(void*) {}

SMemoryHeap MakeScriptHeap(SScriptHeap* state)
{
    return {state,       &ScriptAlloc,   &ScriptRealloc, &ScriptGetSize, &ScriptFree,
            &ScriptGetStats, &ScriptCollect, &ScriptWalk, &ScriptInit,   &ScriptShutdown};
}

struct SPanicCall
{
    u64 m_Size;
    u64 m_Alignment;
    u32 m_Tag;
    u32 m_Range;
    u32 m_Type;
};
u32 g_PanicCount = 0;
SPanicCall g_LastPanic;
void RecordPanic(u64 size, u64 alignment, u32 tag, u32 range, u32 type)
{
    ++g_PanicCount;
    g_LastPanic = {size, alignment, tag, range, type};
}

class MemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&m_Params, 0, sizeof(m_Params));
        std::memset(m_Script, 0, sizeof(m_Script));
        for (u32 i = 0; i < E_MEMORY_HEAP_ID_COUNT; ++i)
            m_Heaps[i] = MakeScriptHeap(&m_Script[i]);
        g_PanicCount = 0;
    }
    void TearDown() override
    {
        if (MemoryGetContext())
            MemoryShutdown();
    }
    void UseScriptHeaps()
    {
        for (u32 i = 0; i < E_MEMORY_HEAP_ID_COUNT; ++i)
            m_Params.m_Heaps[i] = &m_Heaps[i];
        m_Params.m_PanicCallback = &RecordPanic;
    }

    SMemoryInitParams m_Params;
    SScriptHeap m_Script[E_MEMORY_HEAP_ID_COUNT];
    SMemoryHeap m_Heaps[E_MEMORY_HEAP_ID_COUNT];
};
} // namespace

// ---- Start-up ----------------------------------------------------------------------------------

TEST_F(MemoryTest, SecondInitReturnsAlreadyInitialisedAndChangesNothing)
{
    ASSERT_EQ(MemoryInit(&m_Params), 0);
    SMemoryContext* context = MemoryGetContext();
    EXPECT_EQ(MemoryInit(&m_Params), E_MEMORY_RESULT_ALREADY_INITIALIZED);
    EXPECT_EQ(MemoryGetContext(), context);
    EXPECT_TRUE(MemoryIsInitialized());
}

TEST_F(MemoryTest, FailingHeapInitFailsStartUpAndUndoesIt)
{
    UseScriptHeaps();
    m_Script[E_MEMORY_HEAP_ID_GRAPHICS].m_InitResult = E_MEMORY_RESULT_INVALID_PARAMETERS;
    EXPECT_EQ(MemoryInit(&m_Params), E_MEMORY_RESULT_FAILURE);
    EXPECT_EQ(MemoryGetContext(), nullptr);
    EXPECT_FALSE(MemoryIsInitialized());
    // Nothing is left behind: a later start-up works.
    m_Script[E_MEMORY_HEAP_ID_GRAPHICS].m_InitResult = 0;
    EXPECT_EQ(MemoryInit(&m_Params), 0);
}

TEST_F(MemoryTest, HeapRowsFollowTheFlags)
{
    struct SCase
    {
        u32 m_Flags;
        u32 m_FillMask;
        u32 m_Expected[E_MEMORY_HEAP_ID_COUNT];
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 0, {0, 0, 0}, "no flags: every row starts with none"},
        {E_MEMORY_FLAG_TAG | E_MEMORY_FLAG_DEBUG, 0, {E_MEMORY_FLAG_TAG, E_MEMORY_FLAG_TAG, 0},
         "-mem_tag: the Debug heap still records no tags"},
        {E_MEMORY_FLAG_FILL, 5, {E_MEMORY_FLAG_FILL, 0, E_MEMORY_FLAG_FILL},
         "-mem_fill: only heaps 0 and 2 are in the fill mask, the Graphics heap does not fill"},
        {E_MEMORY_FLAG_DECOMMIT, 0, {E_MEMORY_FLAG_DECOMMIT, E_MEMORY_FLAG_DECOMMIT, E_MEMORY_FLAG_DECOMMIT},
         "decommit reaches every heap"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetUp();
        UseScriptHeaps();
        m_Params.m_Flags = c.m_Flags;
        m_Params.m_FillHeapMask = c.m_FillMask;
        ASSERT_EQ(MemoryInit(&m_Params), 0);
        for (u32 i = 0; i < E_MEMORY_HEAP_ID_COUNT; ++i)
            EXPECT_EQ(m_Script[i].m_Row.m_Flags, c.m_Expected[i]) << "heap " << i;
        EXPECT_STREQ(m_Script[0].m_Row.m_Name, "Default");
        EXPECT_STREQ(m_Script[1].m_Row.m_Name, "Graphics");
        EXPECT_STREQ(m_Script[2].m_Row.m_Name, "Debug");
        EXPECT_EQ(m_Script[1].m_Row.m_Range, u32(E_MEMORY_RANGE_GRAPHICS));
        MemoryShutdown();
    }
}

TEST_F(MemoryTest, DebugFlagBindsTheDebugHeapToItsRegion)
{
    UseScriptHeaps();
    m_Params.m_Flags = E_MEMORY_FLAG_DEBUG;
    m_Params.m_DebugHeapSize = 0x4000000 + 0x1234; // rounded down to 4 KiB
    ASSERT_EQ(MemoryInit(&m_Params), 0);
    const SMemoryHeapParams& row = m_Script[E_MEMORY_HEAP_ID_DEBUG].m_Row;
    EXPECT_NE(row.m_Base, 0u);
    EXPECT_EQ(row.m_Base % 0x4000000, 0u);
    EXPECT_EQ(row.m_Size, 0x4000000u + 0x1000u);
    // The region is committed read-write in full.
    std::memset(reinterpret_cast<void*>(uintptr_t(row.m_Base + row.m_Size - 64)), 0x5A, 64);
}

TEST_F(MemoryTest, GuardPagesImplyTheAddressMap)
{
    m_Params.m_Flags = E_MEMORY_FLAG_SHARK;
    ASSERT_EQ(MemoryInit(&m_Params), 0);
    EXPECT_TRUE(MemoryGetContext()->m_Flags & E_MEMORY_FLAG_MAP);
    EXPECT_NE(MemoryGetContext()->m_AddressMap, nullptr);
}

// ---- The allocation path -----------------------------------------------------------------------

TEST_F(MemoryTest, RetryAfterCollectAndPanicOnce)
{
    struct SCase
    {
        u32 m_Heap;
        u32 m_FailAllocs;
        bool m_Succeeds;
        u32 m_Range;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 0, true, 0, "a request that succeeds at once collects nothing"},
        {0, 1, true, 0, "fails once, succeeds after the collect pass, no handler"},
        {0, 2, false, 0, "fails twice: one handler call with the Default heap's range"},
        {1, 2, false, 1, "the Graphics heap reports range 1"},
        {2, 2, false, 0, "the Debug heap reports range 0"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetUp();
        UseScriptHeaps();
        m_Script[c.m_Heap].m_FailAllocs = c.m_FailAllocs;
        ASSERT_EQ(MemoryInit(&m_Params), 0);
        void* block = MemoryAlloc(c.m_Heap, 40, 16, 9, E_MEMORY_TYPE_WRITE_COMBINE);
        EXPECT_EQ(block != nullptr, c.m_Succeeds);
        u32 expected_collects = c.m_FailAllocs > 0 ? 1 : 0;
        for (u32 i = 0; i < E_MEMORY_HEAP_ID_COUNT; ++i)
            EXPECT_EQ(m_Script[i].m_Collects, expected_collects) << "every heap is collected once";
        EXPECT_EQ(g_PanicCount, c.m_Succeeds ? 0u : 1u);
        if (!c.m_Succeeds)
        {
            EXPECT_EQ(g_LastPanic.m_Size, 40u);
            EXPECT_EQ(g_LastPanic.m_Alignment, 16u);
            EXPECT_EQ(g_LastPanic.m_Tag, 9u);
            EXPECT_EQ(g_LastPanic.m_Range, c.m_Range);
            EXPECT_EQ(g_LastPanic.m_Type, u32(E_MEMORY_TYPE_WRITE_COMBINE));
        }
        MemoryShutdown();
    }
}

TEST_F(MemoryTest, TheGraphicsHeapAlwaysEndsOnTheOutOfMemoryPath)
{
    m_Params.m_PanicCallback = &RecordPanic;
    ASSERT_EQ(MemoryInit(&m_Params), 0);
    for (u32 type : {0u, 1u})
    {
        EXPECT_EQ(MemoryAlloc(E_MEMORY_HEAP_ID_GRAPHICS, 256, 16, 1, type), nullptr);
        EXPECT_EQ(g_LastPanic.m_Range, u32(E_MEMORY_RANGE_GRAPHICS));
    }
    EXPECT_EQ(g_PanicCount, 2u);
}

TEST_F(MemoryTest, DefaultPanicHandlerReportsTheFailure)
{
    ASSERT_EQ(MemoryInit(&m_Params), 0);
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_EQ(MemoryAlloc(E_MEMORY_HEAP_ID_GRAPHICS, 64, 16, 0), nullptr);
    EXPECT_TRUE(recorder.Saw("MemoryPanicDefault: memory allocation failure (out of memory)."));
#endif
}

TEST_F(MemoryTest, NullAndBadArguments)
{
    ASSERT_EQ(MemoryInit(&m_Params), 0);
    EXPECT_EQ(MemoryFree(0, nullptr), 0);
    EXPECT_EQ(MemoryGetSize(0, nullptr), 0u);
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_EQ(MemoryAlloc(3, 16, 16, 0), nullptr);
    EXPECT_TRUE(recorder.Saw("heap < E_MEMORY_HEAP_ID_COUNT"));
    void* block = MemoryAlloc(0, 16, 16, 64);
    EXPECT_TRUE(recorder.Saw("tag < E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT"));
    MemoryFree(0, block);
#endif
}

TEST_F(MemoryTest, UseBeforeInitIsReportedAndReturnsNull)
{
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_EQ(MemoryAlloc(0, 16, 16, 0), nullptr);
    EXPECT_TRUE(recorder.Saw("context->m_Initialized"));
#endif
}

TEST_F(MemoryTest, NativeHeapServesFromTheRuntime)
{
    m_Params.m_Flags = E_MEMORY_FLAG_NATIVE;
    ASSERT_EQ(MemoryInit(&m_Params), 0);
    void* block = MemoryAlloc(0, 100, 64, 3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_FALSE(MemoryOwnsBlock(block));
    std::memset(block, 1, 100);
    void* grown = MemoryRealloc(0, block, 300, 64, 3);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(static_cast<u8*>(grown)[99], 1);
    SMemoryHeapStats stats;
    EXPECT_EQ(MemoryHeapGetStats(0, -1, &stats), E_MEMORY_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(MemoryFree(0, grown), 0);
}

TEST_F(MemoryTest, SystemStatusReportsPhysicalMemory)
{
    SMemorySystemStatus status;
    MemoryGetSystemStatus(&status);
    EXPECT_GT(status.m_TotalPhysical, 0u);
    EXPECT_GT(status.m_AvailablePhysical, 0u);
    EXPECT_LE(status.m_AvailablePhysical, status.m_TotalPhysical);
    EXPECT_EQ(status.m_Reserved, 0u);
}

TEST(MemoryResultNameTest, NamesEveryResult)
{
    EXPECT_STREQ(MemoryResultName(-3), "E_MEMORY_RESULT_ALREADY_INITIALIZED");
    EXPECT_STREQ(MemoryResultName(-6), "E_MEMORY_RESULT_INVALID_ADDRESS");
    EXPECT_STREQ(MemoryResultName(-4), "Unknown memory result");
}

// ---- Memory scopes -----------------------------------------------------------------------------

TEST(MemoryScopeTest, PushPopAndTheBaseEntry)
{
    EXPECT_EQ(MemoryScopeGetTag(), 0u);
    MemoryScopePush(5, 50);
    MemoryScopePush(7, 70);
    EXPECT_EQ(MemoryScopeGetTag(), 7u);
    MemoryScopePop();
    EXPECT_EQ(MemoryScopeGetTag(), 5u);
    EXPECT_EQ(MemoryScopeGetValue(), 50u);
    MemoryScopePop();
    EXPECT_EQ(MemoryScopeGetDepth(), 0);
    MemoryScopePush(9, "LoadContent");
    EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(MemoryScopeGetValue())), "LoadContent");
    MemoryScopePop();
}

TEST(MemoryScopeTest, ScopesArePerThread)
{
    MemoryScopePush(12);
    u8 seen = 99;
    std::thread other([&] { seen = MemoryScopeGetTag(); });
    other.join();
    EXPECT_EQ(seen, 0u) << "a thread that never pushed allocates under tag 0";
    EXPECT_EQ(MemoryScopeGetTag(), 12u);
    MemoryScopePop();
}

TEST(MemoryScopeTest, PopBelowTheBaseAndOverflowAreReportedAndHarmless)
{
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    MemoryScopePop();
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(MemoryScopeGetDepth(), 0);
    EXPECT_EQ(MemoryScopeGetTag(), 0u);
    for (u32 i = 0; i < 256; ++i)
        MemoryScopePush(u8(i % 64));
    EXPECT_TRUE(recorder.Saw("depth < E_MEMORY_CONSTANTS_SCOPE_DEPTH_MAX"));
    EXPECT_EQ(MemoryScopeGetDepth(), 255);
    for (u32 i = 0; i < 255; ++i)
        MemoryScopePop();
    EXPECT_EQ(MemoryScopeGetDepth(), 0);
#endif
}
