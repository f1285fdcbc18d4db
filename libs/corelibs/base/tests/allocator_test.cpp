// The allocator record and the default allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "libs/corelibs/base/allocator.h"

namespace
{
// A stateful allocator: the SAllocator is the first member, so the record's address recovers the whole.
struct SCountingAllocator
{
    SAllocator m_Base;
    SAllocator* m_Wrapped;
    u64 m_Bytes = 0;
    int m_Blocks = 0;
    const SAllocator* m_SeenSelf = nullptr;
};

void* CountingAlloc(SAllocator* a, u64 size, u32 alignment)
{
    SCountingAllocator* self = reinterpret_cast<SCountingAllocator*>(a);
    self->m_SeenSelf = a;
    self->m_Bytes += size;
    ++self->m_Blocks;
    return AllocatorAlloc(self->m_Wrapped, size, alignment);
}

void CountingFree(SAllocator* a, void* block)
{
    SCountingAllocator* self = reinterpret_cast<SCountingAllocator*>(a);
    --self->m_Blocks;
    AllocatorFree(self->m_Wrapped, block);
}
} // namespace

TEST(Allocator, DefaultIsStableAndAligns)
{
    SAllocator* a = AllocatorGetDefault();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, AllocatorGetDefault());
    for (u32 alignment : {2u, 4u, 8u, 16u, 32u, 64u})
    {
        void* p = AllocatorAlloc(a, 100, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        std::memset(p, 0xAB, 100);
        AllocatorFree(a, p);
    }
    a->Free(a, nullptr); // releasing null does nothing
}

TEST(Allocator, WrapperReceivesItsOwnAddress)
{
    SCountingAllocator counting{{&CountingAlloc, &CountingFree}, AllocatorGetDefault()};
    SAllocator* a = &counting.m_Base;
    void* p = AllocatorAlloc(a, 48, 16);
    void* q = AllocatorAlloc(a, 16, 8);
    EXPECT_EQ(counting.m_SeenSelf, a);
    EXPECT_EQ(counting.m_Bytes, 64u);
    EXPECT_EQ(counting.m_Blocks, 2);
    AllocatorFree(a, p);
    AllocatorFree(a, q);
    EXPECT_EQ(counting.m_Blocks, 0);
}

TEST(Allocator, ArrayReallocateGrowsShrinksAndReleases)
{
    SAllocator* a = AllocatorGetDefault();
    void *begin = nullptr, *end = nullptr, *cap = nullptr;
    ASSERT_TRUE(ArrayReallocate(a, &begin, &end, &cap, sizeof(u32), 4, 4));
    EXPECT_EQ(begin, end);
    EXPECT_EQ(static_cast<u8*>(cap) - static_cast<u8*>(begin), 16);
    u32* v = static_cast<u32*>(begin);
    for (u32 i = 0; i < 4; ++i)
        v[i] = i * 7;
    end = v + 4;

    ASSERT_TRUE(ArrayReallocate(a, &begin, &end, &cap, sizeof(u32), 10, 4));
    v = static_cast<u32*>(begin);
    EXPECT_EQ(static_cast<u32*>(end) - v, 4);
    EXPECT_EQ(static_cast<u32*>(cap) - v, 10);
    EXPECT_EQ(v[3], 21u);

    ASSERT_TRUE(ArrayReallocate(a, &begin, &end, &cap, sizeof(u32), 2, 4));
    v = static_cast<u32*>(begin);
    EXPECT_EQ(static_cast<u32*>(end) - v, 2);
    EXPECT_EQ(v[1], 7u);

    ASSERT_TRUE(ArrayReallocate(a, &begin, &end, &cap, sizeof(u32), 0, 4));
    EXPECT_EQ(begin, nullptr);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(cap, nullptr);
}
