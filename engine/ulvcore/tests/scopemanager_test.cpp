// Tests of the per-thread scope stack, the scope path and the developer helpers.
#include "engine/ulvcore/scopemanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/testsupport/assertrecorder.h"

namespace
{
std::string PathOf(u32 capacity)
{
    std::vector<char> out(capacity + 8, '#');
    GetScopeManager()->GetScopePath(out.data(), capacity);
    EXPECT_EQ(out[capacity], '#') << "nothing written past the capacity";
    return std::string(out.data());
}
} // namespace

TEST(ScopeManager, PathOfInnermostScopes)
{
    const CScopeEntry a("A", nullptr);
    const CScopeEntry b("B", nullptr);
    const CScopeEntry c("C", nullptr);
    {
        const CScopeEntry d("D", nullptr);
        EXPECT_EQ(PathOf(256), "B->C->D");
        i32 count = 2;
        const char* const* names = GetScopeManager()->GetInnermostScopes(count);
        EXPECT_EQ(count, 2);
        EXPECT_STREQ(names[0], "C");
        EXPECT_STREQ(names[1], "D");
        count = 10;
        GetScopeManager()->GetInnermostScopes(count);
        EXPECT_EQ(count, 4);
    }
    EXPECT_EQ(PathOf(256), "A->B->C");
    EXPECT_STREQ(GetScopeManager()->GetCurrentName(), "C");
}

TEST(ScopeManager, PathDropsOuterNamesThatDoNotFit)
{
    {
        const CScopeEntry update("Update", nullptr);
        const CScopeEntry tick("Tick", nullptr);
        EXPECT_EQ(PathOf(8), "Tick");
        EXPECT_EQ(PathOf(13), "Update->Tick");
        EXPECT_EQ(PathOf(6), "");
    }
    {
        // The length budget leaves out the joins; the text is still cut at the capacity.
        const CScopeEntry a("aa", nullptr);
        const CScopeEntry b("bb", nullptr);
        const CScopeEntry c("cc", nullptr);
        EXPECT_EQ(PathOf(9), "aa->bb->");
    }
    EXPECT_EQ(PathOf(64), "");
}

TEST(ScopeManager, LockedContextValue)
{
    int x = 0, y = 0, z = 0;
    CScopeManager* manager = GetScopeManager();
    {
        const CScopeEntry outer("Outer", &z);
        EXPECT_EQ(manager->GetCurrentValue(), &z);
        {
            const CScopeEntry locked("Locked", &x, true);
            EXPECT_EQ(manager->GetLockedIndex(), 1);
            {
                const CScopeEntry inner("Inner", &y);
                EXPECT_EQ(manager->GetCurrentValue(), &x) << "inside a locked scope the value stays";
                const CScopeEntry no_value("NoValue", nullptr);
                EXPECT_EQ(manager->GetCurrentValue(), &x);
            }
            EXPECT_EQ(manager->GetCurrentValue(), &x);
        }
        EXPECT_EQ(manager->GetLockedIndex(), -1);
        EXPECT_EQ(manager->GetCurrentValue(), &z);
        const CScopeEntry after("After", &y);
        EXPECT_EQ(manager->GetCurrentValue(), &y);
    }
    EXPECT_EQ(manager->GetCurrentValue(), nullptr);
    EXPECT_EQ(manager->GetActiveScopeCount(), 0);
}

TEST(ScopeManager, OverflowStaysBalanced)
{
    CScopeManager* manager = GetScopeManager();
    const i32 base = manager->GetActiveScopeCount();
    {
#if VD_ASSERTS_ENABLED
        CAssertRecorder recorder;
#endif
        std::vector<std::unique_ptr<CScopeEntry>> scopes;
        for (i32 i = 0; i < 300; ++i)
            scopes.push_back(std::make_unique<CScopeEntry>("Deep", nullptr));
        EXPECT_EQ(manager->GetActiveScopeCount(), 255);
        EXPECT_EQ(manager->GetIgnoredPushCount(), 300 - 255 + base);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("m_nActiveScopes >= 0 && m_nActiveScopes < (MAX_SCOPE_DEPTH-1)"));
#endif
        const CScopeEntry marker("Marker", nullptr);
        while (scopes.size() > 250)
            scopes.pop_back();
        // 46 ignored pushes (the marker's included) swallow the first 46 of these 50 pops.
        EXPECT_EQ(manager->GetActiveScopeCount(), 251 + base);
        EXPECT_EQ(manager->GetIgnoredPushCount(), 0);
        scopes.clear();
    }
    EXPECT_EQ(manager->GetActiveScopeCount(), base);
    EXPECT_EQ(manager->GetIgnoredPushCount(), 0);
}

TEST(ScopeManager, EachThreadHasItsOwn)
{
    const CScopeEntry main_scope("Main", nullptr);
    i32 other_count = -1;
    std::thread worker([&other_count] {
        const CScopeEntry scope("Worker", nullptr);
        other_count = GetScopeManager()->GetActiveScopeCount();
    });
    worker.join();
    EXPECT_EQ(other_count, 1);
    EXPECT_STREQ(GetScopeManager()->GetCurrentName(), "Main");
}

TEST(DeveloperHelpers, ScaleByteCount)
{
    struct SCase
    {
        u64 m_Count;
        f32 m_Value;
        const char* m_pUnit;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 0.0f, "b", "nothing"},
        {899, 899.0f, "b", "just below the kilobyte threshold"},
        {900, 0.87890625f, "kb", "900 bytes already print as kilobytes"},
        {921600, 0.87890625f, "mb", "900 kilobytes print as megabytes"},
        {943718400, 0.87890625f, "gb", "900 megabytes print as gigabytes"},
        {u64(5) << 40, 5120.0f, "gb", "no unit above gigabytes"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const char* unit = nullptr;
        EXPECT_EQ(ScaleByteCount(c.m_Count, &unit), c.m_Value);
        EXPECT_STREQ(unit, c.m_pUnit);
    }
}

TEST(DeveloperHelpers, PlatformAndStrings)
{
    EXPECT_EQ(GetPlatformId(), 16u);
    EXPECT_STREQ(GetPlatformName(32), "durango");
    EXPECT_STREQ(GetPlatformName(64), "orbis");
    EXPECT_STREQ(GetPlatformName(8), "unknown");
    EXPECT_STREQ(GetCurrentPlatformName(), "linux64");

    EXPECT_EQ(DuplicateString(nullptr), nullptr);
    const char text[] = "scope";
    char* copy = DuplicateString(text);
    EXPECT_STREQ(copy, text);
    EXPECT_NE(copy, text);
    delete[] copy;
}
