// Tests of the virtual-memory layer: page types, reservations over mmap, commits and decommits,
// the address map's metadata sizes, the fixed-range page allocator and the low address space.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libs/corelibs/memory/memory_local.h"
#include "libs/corelibs/memory/virtualmemory.h"
#include "libs/testsupport/assertrecorder.h"

TEST(VirtualMemoryTest, PageTypesAndSizes)
{
    EXPECT_EQ(MemoryGetPageTypes(E_MEMORY_RANGE_SYSTEM), u32(E_MEMORY_PAGE_TYPE_4K));
    EXPECT_EQ(MemoryGetPageTypes(E_MEMORY_RANGE_GRAPHICS), 0u);
    struct SCase
    {
        u32 m_Type;
        u64 m_Size;
    };
    const SCase sizes[] = {{0, 0}, {1, 0x1000}, {2, 0x4000}, {4, 0x10000}, {16, 0x200000}, {32, 0x400000}};
    for (const SCase& c : sizes)
        EXPECT_EQ(MemoryGetPageSize(c.m_Type), c.m_Size) << c.m_Type;
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_EQ(MemoryGetPageSize(8), 0u);
    EXPECT_TRUE(recorder.Saw("false"));
    EXPECT_EQ(MemoryGetPageSize(3), 0u);
    EXPECT_TRUE(recorder.Saw("cannot be a page size mask"));
#endif
}

TEST(VirtualMemoryTest, ChoosePageType)
{
    for (u64 size : {0ull, 1ull, 4096ull, 100000ull, 1ull << 30})
        EXPECT_EQ(MemoryChoosePageType(size, 0, E_MEMORY_RANGE_SYSTEM, 0, E_MEMORY_PAGE_TYPE_ALL), 1u) << size;
    EXPECT_EQ(MemoryChoosePageType(4096, 0, E_MEMORY_RANGE_GRAPHICS, 0, E_MEMORY_PAGE_TYPE_ALL), 0u);
    EXPECT_EQ(MemoryChoosePageType(4096, 0, E_MEMORY_RANGE_SYSTEM, 0, 2), 0u) << "nothing the range allows";
}

TEST(VirtualMemoryTest, ReserveCommitDecommitRelease)
{
    u8* page = static_cast<u8*>(MemoryVirtualReserve(1, 0, E_MEMORY_PAGE_TYPE_4K, E_MEMORY_RANGE_SYSTEM));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(MemoryPlatformReservationSize(page), 4096u) << "1 byte reserves one 4 KiB page";
    EXPECT_EQ(MemoryVirtualCommit(page, 1, 0, E_MEMORY_PAGE_TYPE_4K, 6, 0), 0);
    page[4095] = 1;
    EXPECT_EQ(MemoryVirtualDecommit(page, 0), 0);
    EXPECT_EQ(MemoryVirtualRelease(page), 0);
    EXPECT_EQ(MemoryVirtualRelease(page), E_MEMORY_RESULT_INVALID_ADDRESS) << "no longer a reservation";

    u8* aligned = static_cast<u8*>(MemoryVirtualReserve(0x10000, 0x1000000, E_MEMORY_PAGE_TYPE_4K, 0));
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 0x1000000, 0u);
    EXPECT_EQ(MemoryVirtualFree(aligned), 0);
    EXPECT_EQ(MemoryVirtualFree(nullptr), 0);

    void* committed = MemoryVirtualAlloc(10000, 0x10000, 0, 0, E_MEMORY_PAGE_TYPE_ALL, 6, 0);
    ASSERT_NE(committed, nullptr);
    std::memset(committed, 3, 10000);
    EXPECT_EQ(MemoryVirtualProtect(committed, 10000, E_MEMORY_ACCESS_READ), 0);
    EXPECT_EQ(static_cast<u8*>(committed)[9999], 3);
    EXPECT_EQ(MemoryVirtualFree(committed), 0);
    EXPECT_EQ(MemoryVirtualAlloc(4096, 0, E_MEMORY_RANGE_GRAPHICS, 0, E_MEMORY_PAGE_TYPE_ALL, 6, 0), nullptr);
}

TEST(VirtualMemoryTest, UnsupportedPageTypeIsReported)
{
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_EQ(MemoryVirtualReserve(4096, 0, E_MEMORY_PAGE_TYPE_64K, E_MEMORY_RANGE_SYSTEM), nullptr);
    EXPECT_TRUE(recorder.Saw("MemoryVirtualReserve: page size not supported (or invalid)."));
#endif
}

TEST(VirtualMemoryTest, ManyReservationsKeepTheirSizes)
{
    std::vector<void*> blocks;
    for (u32 i = 0; i < 5000; ++i)
    {
        blocks.push_back(MemoryReserveAligned(4096 * (1 + i % 7), 4096, E_MEMORY_PAGE_TYPE_4K));
        ASSERT_NE(blocks.back(), nullptr);
    }
    for (u32 i = 0; i < 5000; i += 2)
        EXPECT_EQ(MemoryVirtualRelease(blocks[i]), 0);
    for (u32 i = 1; i < 5000; i += 2)
    {
        EXPECT_EQ(MemoryPlatformReservationSize(blocks[i]), 4096u * (1 + i % 7));
        EXPECT_EQ(MemoryVirtualRelease(blocks[i]), 0);
    }
}

TEST(VirtualMemoryTest, AddressMapMetadataSize)
{
    struct SCase
    {
        u32 m_Flags;
        u64 m_Meta;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_MEMORY_FLAG_MAP, 0x1000000, "-mem_map alone: 16 MiB"},
        {E_MEMORY_FLAG_MAP | E_MEMORY_FLAG_SHARK, 0x10000000, "with -mem_shark: 256 MiB"},
        {E_MEMORY_FLAG_MAP | E_MEMORY_FLAG_AGE, 0x10000000, "with -mem_age: 256 MiB"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SMemoryInitParams params;
        std::memset(&params, 0, sizeof(params));
        params.m_Flags = c.m_Flags;
        ASSERT_EQ(MemoryInit(&params), 0);
        SMemoryContext* context = MemoryGetContext();
        EXPECT_EQ(context->m_AddressMapReservationSize, 0x8000000000ull + c.m_Meta);
        EXPECT_EQ(context->m_AddressMap->GetRangeSize(), 0x8000000000ull);
        // Reservations now come from the map, and release through it.
        void* p = MemoryVirtualReserve(8192, 0, E_MEMORY_PAGE_TYPE_4K, 0);
        EXPECT_TRUE(context->m_AddressMap->Contains(p));
        EXPECT_EQ(MemoryVirtualCommit(p, 8192, 0, E_MEMORY_PAGE_TYPE_4K, 6, 0), 0);
        static_cast<u8*>(p)[8191] = 1;
        EXPECT_EQ(MemoryVirtualFree(p), 0);
        MemoryShutdown();
    }
}

TEST(VirtualMemoryTest, FixedRangeLosesMetadataSpace)
{
    struct SCase
    {
        u64 m_Gap;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, "a 64 MiB aligned region loses its last 4 MiB to the map's metadata"},
        {8ull << 20, "a gap of 8 MiB in front holds the metadata"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u64 size = 0x8000000;
        u8* region = static_cast<u8*>(MemoryReserveAligned(size + 0x4000000, 0x4000000, E_MEMORY_PAGE_TYPE_4K));
        ASSERT_NE(region, nullptr);
        u8* base = region + (c.m_Gap ? 0x4000000 - c.m_Gap : 0);
        ASSERT_EQ(MemoryVirtualCommit(base, size, 0, E_MEMORY_PAGE_TYPE_4K, 6, 0), 0);
        SMemoryHeapParams params = {"Debug", 2, 0, 1, u64(reinterpret_cast<uintptr_t>(base)), size, 0};
        CFixedRangePageAllocator* pages = new CFixedRangePageAllocator(params);
        u64 expected = c.m_Gap ? size - c.m_Gap : size - (4u << 20);
        EXPECT_EQ(pages->GetMap().GetRangeSize(), expected);
        SPageAllocatorChunkParams chunk = {0x1000000, 0x1000000, 0, 0, 0, 1, 0, 0, 6};
        void* a = pages->AllocChunk(chunk);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 0x1000000, 0u);
        EXPECT_GE(static_cast<u8*>(a), base);
        EXPECT_LE(static_cast<u8*>(a) + 0x1000000, base + size);
        pages->FreeChunk(chunk, a);
        pages->Shutdown();
        delete pages;
        MemoryVirtualRelease(region);
    }
}

TEST(VirtualMemoryTest, ReservingTheLowAddressSpaceKeepsLaterBlocksHigh)
{
#if defined(VD_SANITIZE)
    GTEST_SKIP() << "the address sanitizer keeps its shadow in the low address space";
#else
    MemoryReserveLowAddressSpace();
    for (u32 i = 0; i < 16; ++i)
    {
        void* p = MemoryReserveAligned(0x100000, 0x1000, E_MEMORY_PAGE_TYPE_4K);
        ASSERT_NE(p, nullptr);
        EXPECT_GE(reinterpret_cast<uintptr_t>(p), 0x100000000ull);
        MemoryVirtualRelease(p);
    }
#endif
}
