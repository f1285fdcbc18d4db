// Game resource cache budgets: the over-budget warning's units, counting of real block sizes,
// the budget table, and cache creation with budget allocators registered.
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "components/devtools/debugdraw.h"
#include "components/gamesystem/tests/logcapture.h"
#include "game/resource/gameresourcecache.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/resourcecachekzt/resourcecache.h"
#include "libs/testsupport/assertrecorder.h"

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

// ---- Debug views ---------------------------------------------------------------------------------

struct SPrintedLine
{
    i32 m_X;
    i32 m_Y;
    f32 m_Red;
    f32 m_Green;
    std::string m_Text;
};
std::vector<SPrintedLine>* g_Lines = nullptr;
void RecordLine(i32 x, i32 y, const f32* colour, f32, const char* text)
{
    if (g_Lines)
        g_Lines->push_back({x, y, colour[0], colour[1], text});
}

/// Records the screen text printed while it lives.
class CPrintCapture
{
public:
    CPrintCapture()
    {
        g_Lines = &m_Lines;
        SDebugDrawHooks hooks;
        hooks.m_TextPixels = &RecordLine;
        DebugDrawSetHooks(&hooks);
    }
    ~CPrintCapture()
    {
        DebugDrawSetHooks(nullptr);
        g_Lines = nullptr;
    }
    const SPrintedLine* At(i32 x, i32 y) const
    {
        for (const SPrintedLine& line : m_Lines)
            if (line.m_X == x && line.m_Y == y)
                return &line;
        return nullptr;
    }
    std::vector<SPrintedLine> m_Lines;
};

TEST_F(BudgetTest, TheBudgetViewShowsEachBudgetsShareInItsColour)
{
    const SResourceBudgetDesc budgets[] = {
        {".idle", 4096, 16, 0}, {".busy", 2 * 1024 * 1024, 16, 0}, {".over", 1000, 16, 0}};
    SGameResourceCache cache;
    ASSERT_TRUE(GameResourceCacheCreateGameCache(1, &cache, nullptr, nullptr, nullptr, budgets, 3));
    SAllocator* busy = reinterpret_cast<SAllocator*>(cache.m_Budgets[1].m_Allocator);
    SAllocator* over = reinterpret_cast<SAllocator*>(cache.m_Budgets[2].m_Allocator);
    ClearLog();
    void* busy_block = BudgetAlloc(busy, 1800 * 1024, 16); // about 88 %
    void* over_block = BudgetAlloc(over, 2000, 16);
    CPrintCapture capture;
    GameResourceCacheDrawBudgets(&cache, 100, 100, 0.6f, "Global Cache");

    struct SCase
    {
        i32 m_Y;
        const char* m_Prefix;
        const char* m_Suffix;
        f32 m_Red;
        f32 m_Green;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {100, "Global Cache", "", 1.0f, 1.0f, "the title in white"},
        {112, "Budget   Used %     Type", "", 1.0f, 1.0f, "the header one 12-unit line below"},
        {124, "  4 kb     0.00     .idle", "", 0.0f, 1.0f, "an unused budget is green at 0.00"},
        {136, "  2 mb    8", "     .busy", 1.0f, 1.0f, "80 % and more is yellow"},
        {148, "  0 kb   ", "     .over", 1.0f, 0.0f, "over the limit is red, above 100 %"},
        {160, "  2 mb    8", "Total", 1.0f, 1.0f, "the total of all budgets, yellow at about 87 %"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SPrintedLine* line = capture.At(100, c.m_Y);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->m_Text.rfind(c.m_Prefix, 0), 0u) << line->m_Text;
        EXPECT_GE(line->m_Text.size(), std::string(c.m_Suffix).size());
        EXPECT_EQ(line->m_Text.substr(line->m_Text.size() - std::string(c.m_Suffix).size()), c.m_Suffix);
        EXPECT_EQ(line->m_Red, c.m_Red);
        EXPECT_EQ(line->m_Green, c.m_Green);
    }
    const SPrintedLine* over_line = capture.At(100, 148);
    ASSERT_NE(over_line, nullptr);
    EXPECT_GT(std::stod(over_line->m_Text.substr(9)), 100.0) << over_line->m_Text;
    BudgetFree(busy, busy_block);
    BudgetFree(over, over_block);
    GameResourceCacheDestroy(&cache);
}

TEST_F(BudgetTest, TheUsageViewGroupsResourcesByExtension)
{
    SGameResourceCache cache;
    ASSERT_TRUE(GameResourceCacheCreateGameCache(1, &cache, nullptr, nullptr, nullptr, nullptr, 0));
    {
        CPrintCapture capture;
        GameResourceCacheDrawUsage(&cache);
        ASSERT_NE(capture.At(950, 688), nullptr);
        EXPECT_EQ(capture.At(950, 688)->m_Text, "0/102400");
        EXPECT_EQ(capture.At(1100, 688)->m_Text, "0/10240");
        EXPECT_EQ(capture.At(720, 664)->m_Text, "---------------------------------------------")
            << "an empty cache has no group lines";
        EXPECT_EQ(capture.At(720, 652)->m_Text, "Type:");
    }
    struct SResource
    {
        const char* m_Path;
        const char* m_Extension;
    };
    const SResource added[] = {{"anims/a.ban", ".ban"}, {"anims/b.ban", ".ban"}, {"tex/c.ddsc", ".ddsc"}};
    std::vector<SResourceCacheHandle*> handles;
    for (const SResource& r : added)
    {
        SResourceCacheHandle* handle = nullptr;
        ASSERT_EQ(ResourceCacheAddResource(cache.m_ResourceCache, HashString(r.m_Path), HashString(r.m_Extension), 1,
                                           &handle, nullptr, r.m_Path),
                  E_RESOURCECACHERESULT_OK);
        handles.push_back(handle);
    }
    {
        CPrintCapture capture;
        GameResourceCacheDrawUsage(&cache);
        EXPECT_EQ(capture.At(950, 688)->m_Text, "3/102400");
        EXPECT_EQ(capture.At(1100, 688)->m_Text, "3/10240");
        // Groups in the order of their unsigned extension hashes, 12 units apart from y 664 upwards.
        const bool ban_first = HashString(".ban") < HashString(".ddsc");
        const i32 ban_y = ban_first ? 664 : 652;
        const i32 ddsc_y = ban_first ? 652 : 664;
        ASSERT_NE(capture.At(720, ban_y), nullptr);
        EXPECT_EQ(capture.At(720, ban_y)->m_Text, ".ban");
        EXPECT_EQ(capture.At(950, ban_y)->m_Text, "2");
        EXPECT_EQ(capture.At(1100, ban_y)->m_Text, "2");
        EXPECT_EQ(capture.At(720, ddsc_y)->m_Text, ".ddsc");
        EXPECT_EQ(capture.At(720, 628)->m_Text, "Type:");
    }
    for (SResourceCacheHandle* handle : handles)
        ResourceCacheReleaseResource(handle);
    GameResourceCacheDestroy(&cache);
}

// Destroying a cache that still has a handle out lists what is left; the cache stays usable for that
// handle, whose later release runs on what the cache still needs (the sanitizer build checks that).
TEST_F(BudgetTest, DestroyingACacheListsWhatIsLeftInItAndKeepsItForItsHandles)
{
#if defined(__SANITIZE_ADDRESS__)
    // The record lets go of what a kept cache needs: the test leaves that behind.
    __lsan::ScopedDisabler leak_check_off;
#endif
    const SResourceBudgetDesc budgets[] = {{".ban", 4096, 16, 0}};
    SGameResourceCache cache;
    ASSERT_TRUE(GameResourceCacheCreateGameCache(1, &cache, nullptr, nullptr, nullptr, budgets, 1));
    SResourceCacheHandle* handle = nullptr;
    ASSERT_EQ(ResourceCacheAddResource(cache.m_ResourceCache, 0x12345678, 0x0BADF00D, 1, &handle, nullptr,
                                       "left/behind.ban"),
              E_RESOURCECACHERESULT_OK);
    ClearLog();
    {
        CAssertRecorder recorder;
        GameResourceCacheDestroy(&cache);
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(recorder.Count(), 1u) << "the destruction still reports the leftovers";
#endif
    }
#if VD_LOG_ENABLED
    EXPECT_EQ(m_Log->Count("GameResourceCache: id  : pathhash    exthash     refcount    debuginfo   name"), 1u);
    EXPECT_EQ(m_Log->Count("0x12345678  0x0BADF00D           1  left/behind.ban"), 1u);
#endif
    EXPECT_EQ(cache.m_ResourceCache, nullptr);
    EXPECT_EQ(cache.m_Budgets, nullptr);
    EXPECT_EQ(ResourceCacheReleaseResource(handle), E_RESOURCECACHERESULT_OK);
}
} // namespace
