// Game resource cache budgets: the over-budget warning's units, counting of real block sizes,
// the budget table, and cache creation with budget allocators registered.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/gamesystem/tests/logcapture.h"
#include "game/resource/gameresourcecache.h"
#include "libs/corelibs/hash.h"
#include "libs/corelibs/log.h"

namespace
{
class BudgetTest : public ::testing::Test
{
protected:
    /// Starts a fresh capture (the lines so far are dropped).
    void ClearLog()
    {
        m_Log.reset();
        m_Log = std::make_unique<CLogCapture>();
    }

    std::unique_ptr<CLogCapture> m_Log = std::make_unique<CLogCapture>();
};

TEST_F(BudgetTest, OverBudgetWarningsPickTheirUnit)
{
    struct SCase
    {
        u64 m_Over;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {512, "GAMERESOURCE: Memory context .ban 512.000000 B over budget", "half a KiB"},
        {1024, "GAMERESOURCE: Memory context .ban 1024.000000 B over budget", "exactly 1 KiB is still bytes"},
        {1025, "GAMERESOURCE: Memory context .ban 1.000977 KiB over budget", "one byte more is KiB"},
        {2048, "GAMERESOURCE: Memory context .ban 2.000000 KiB over budget", "2 KiB"},
        {1048576, "GAMERESOURCE: Memory context .ban 1024.000000 KiB over budget", "exactly 1 MiB is still KiB"},
        {1048592, "GAMERESOURCE: Memory context .ban 1.000015 MiB over budget", "more than 1 MiB"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        ClearLog();
        SBudgetAllocator allocator;
        BudgetAllocatorInit(&allocator, ".ban", 4096);
        void* filler = BudgetAlloc(&allocator.m_Base, 4096, 16);
        EXPECT_TRUE(m_Log->Lines().empty()) << "reaching the limit exactly is no warning";
        void* over = BudgetAlloc(&allocator.m_Base, c.m_Over, 16);
        ASSERT_NE(over, nullptr) << "the allocation is never refused";
        ASSERT_EQ(m_Log->Lines().size(), LOGGED(1));
        if (LOGGED(1))
        {
            EXPECT_EQ(m_Log->Lines()[0], c.m_Text);
        }
        EXPECT_EQ(BudgetGetRemaining(&allocator), -i64(c.m_Over));
        BudgetFree(&allocator.m_Base, over);
        BudgetFree(&allocator.m_Base, filler);
        EXPECT_EQ(allocator.m_Allocated.load(), 0u);
    }
}

TEST_F(BudgetTest, SmallBlocksCountSixteenBytes)
{
    SBudgetAllocator allocator;
    BudgetAllocatorInit(&allocator, "a name longer than thirty-one characters", 16);
    EXPECT_EQ(std::string(allocator.m_Name).size(), 31u);
    void* tiny = BudgetAlloc(&allocator.m_Base, 1, 64);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tiny) % 64, 0u);
    EXPECT_EQ(allocator.m_Allocated.load(), 16u);
    EXPECT_TRUE(m_Log->Lines().empty());
    BudgetFree(&allocator.m_Base, tiny);
    BudgetFree(&allocator.m_Base, nullptr);
    EXPECT_EQ(BudgetGetRemaining(&allocator), 16);
}

TEST_F(BudgetTest, TheGameTableHoldsItsFortySixBudgets)
{
    u32 count = 0;
    const SResourceBudgetDesc* budgets = GameResourceBudgets(&count);
    ASSERT_EQ(count, 46u);
    u64 sum = 0;
    for (u32 i = 0; i < count; ++i)
        sum += budgets[i].m_Limit;
    EXPECT_EQ(sum, 338300928u);
    EXPECT_STREQ(budgets[0].m_Name, ".ban");
    EXPECT_STREQ(budgets[1].m_Name, ".afsmb");
    EXPECT_STREQ(budgets[45].m_Name, ".kzmissionsc");
}

TEST_F(BudgetTest, CachesAreCreatedWithTheirBudgetAllocators)
{
    const SResourceBudgetDesc budgets[] = {{".vocalsc", 159744, 0, 0}, {".ban", 1024, 32, 0}};
    static u32 s_HookCalls = 0;
    s_HookCalls = 0;
    SGameResourceCache cache;
    ASSERT_TRUE(GameResourceCacheCreateGameCache(
        1, &cache, nullptr, nullptr, [](SGameResourceCache*) { ++s_HookCalls; }, budgets, 2));
    EXPECT_EQ(s_HookCalls, 1u);
    ASSERT_EQ(cache.m_BudgetCount, 2u);
    SResourceBudget* vocals = GameResourceCacheFindBudget(&cache, ".vocalsc");
    ASSERT_NE(vocals, nullptr);
    EXPECT_EQ(vocals->m_Alignment, 16u) << "alignment 0 means 16";
    EXPECT_EQ(vocals->m_NameHash, HashString(".vocalsc"));
    EXPECT_NE(vocals->m_CacheAllocator, nullptr);
    EXPECT_EQ(GameResourceCacheFindBudget(&cache, ".ddsc"), nullptr);
    EXPECT_EQ(GameResourceCacheFindBudget(&cache, ".ban")->m_Alignment, 32u);
    GameResourceCacheDestroy(&cache);
    EXPECT_EQ(cache.m_ResourceCache, nullptr);
}
} // namespace
