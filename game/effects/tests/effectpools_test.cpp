// The effect pools: their sizes, handing elements out and back, and re-initialisation with elements out.
#include "game/effects/effectpools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "libs/testsupport/assertrecorder.h"

namespace
{
TEST(EffectPools, InitSetsUpTheFourPoolsInOrder)
{
    InitEffectPools();
    struct SCase
    {
        u32 m_Index;
        u32 m_ElementSize;
        u32 m_Count;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 48, 8192, "first small pool"},
        {1, 48, 8192, "second small pool"},
        {2, 80, 6144, "middle pool"},
        {3, 640, 3072, "large pool"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CEffectFixedPool& pool = GetEffectPool(c.m_Index);
        EXPECT_EQ(pool.GetElementSize(), c.m_ElementSize);
        EXPECT_EQ(pool.GetCapacity(), c.m_Count);
        EXPECT_EQ(pool.GetAlignment(), 16u);
        EXPECT_EQ(pool.GetFreeCount(), c.m_Count);
    }
    InitEffectPools();
    EXPECT_EQ(GetEffectPool(3).GetCapacity(), 3072u) << "initialising again with every element back is fine";
}

TEST(EffectFixedPool, HandsOutDistinctAlignedElementsUntilEmpty)
{
    CEffectFixedPool pool;
    ASSERT_TRUE(pool.Init(20, 3, 16));
    std::set<void*> seen;
    for (i32 i = 0; i < 3; ++i)
    {
        void* element = pool.Alloc();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % 16, 0u);
        seen.insert(element);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(pool.Alloc(), nullptr) << "an empty pool answers null";
    pool.Free(*seen.begin());
    EXPECT_EQ(pool.Alloc(), *seen.begin()) << "a freed element comes back";
}

TEST(EffectFixedPool, MisuseIsReportedAndChangesNothing)
{
    CEffectFixedPool pool;
    ASSERT_TRUE(pool.Init(48, 4, 16));
    void* element = pool.Alloc();
    {
        CAssertRecorder asserts;
        EXPECT_FALSE(pool.Init(48, 8, 16));
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(asserts.Saw("Not all memory was returned to the pool"));
#endif
    }
    EXPECT_EQ(pool.GetCapacity(), 4u) << "an element in use keeps the storage it lives in";
    u8 outside[64];
    {
        CAssertRecorder asserts;
        pool.Free(outside);
        pool.Free(static_cast<u8*>(element) + 8);
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(asserts.Count(), 2u);
#endif
    }
    EXPECT_EQ(pool.GetFreeCount(), 3u);
    pool.Free(element);
    {
        CAssertRecorder asserts;
        pool.Free(element);
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(asserts.Count(), 1u) << "a pool with every element back takes no more";
#endif
    }
    EXPECT_EQ(pool.GetFreeCount(), 4u);
    EXPECT_TRUE(pool.Init(48, 8, 16));
}
} // namespace
