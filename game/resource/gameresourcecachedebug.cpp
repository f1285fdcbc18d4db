// The game resource cache's debug views: the budget table and the cache's use by extension.
#include <cstring>
#include <map>
#include <string>

#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "engine/math/vector.h"
#include "game/resource/gameresourcecache.h"
#include "libs/resourcecachekzt/resourcecache.h"

namespace
{
bool s_ShowBudgets = false;
bool s_ShowUsage = false;
bool s_DebugRegistered = false;

const CVector4f WHITE(1.0f, 1.0f, 1.0f, 1.0f);

/// Red from 95 %, yellow from 80 %, green below.
CVector4f UsageColour(f32 percent)
{
    if (percent >= 95.0f)
        return CVector4f(1.0f, 0.0f, 0.0f, 1.0f);
    if (percent >= 80.0f)
        return CVector4f(1.0f, 1.0f, 0.0f, 1.0f);
    return CVector4f(0.0f, 1.0f, 0.0f, 1.0f);
}

struct SUsageGroup
{
    std::string m_Type;
    bool m_HasExtension = false;
    u32 m_Handles = 0;
    u32 m_Entries = 0;
};
} // namespace

void GameResourceCacheUpdateDebug(SGameResourceCache* cache)
{
    if (!s_DebugRegistered)
    {
        // Without a console yet, registration is tried again next frame.
        s_DebugRegistered = RegisterConsoleBool(&s_ShowBudgets, "resources.showbudgets", "Shows the resource budgets",
                                                "Dev|Performance|Memory|Resource Budgets") &&
                            RegisterConsoleBool(&s_ShowUsage, "resources.showusage",
                                                "Shows the resource cache's use by type",
                                                "Dev|Performance|Memory|Resource Usage");
    }
    if (!cache)
        return;
    if (s_ShowBudgets)
        GameResourceCacheDrawBudgets(cache, 100, 100, 0.6f, "Global Cache");
    if (s_ShowUsage)
        GameResourceCacheDrawUsage(cache);
}

bool* GameResourceCacheShowBudgetsSwitch()
{
    return &s_ShowBudgets;
}

bool* GameResourceCacheShowUsageSwitch()
{
    return &s_ShowUsage;
}

void GameResourceCacheDrawBudgets(SGameResourceCache* cache, i32 x, i32 y, f32 scale, const char* title)
{
    const i32 step = i32(20.0f * scale);
    DebugPrintScreen(x, y, WHITE, scale, "%s", title ? title : "");
    y += step;
    DebugPrintScreen(x, y, WHITE, scale, "%6s   %6s     %s", "Budget", "Used %", "Type");
    u64 total_limit = 0;
    i64 total_used = 0;
    for (u32 i = 0; cache && i < cache->m_BudgetCount; ++i)
    {
        const SResourceBudget& budget = cache->m_Budgets[i];
        const u64 limit = budget.m_Limit;
        const i64 remaining = i32(BudgetGetRemaining(budget.m_Allocator));
        const i64 used = i64(limit) - remaining;
        const f32 percent = limit ? f32(f64(used) / f64(limit) * 100.0) : 0.0f;
        const bool below_mib = limit < (u64(1) << 20);
        const i32 shown = i32(below_mib ? limit / 1024 : limit >> 20);
        y += step;
        DebugPrintScreen(x, y, UsageColour(percent), scale, "%3d %s    %5.2f     %s", shown, below_mib ? "kb" : "mb",
                         percent, budget.m_Name);
        total_limit += limit;
        total_used += used;
    }
    const f32 total_percent = total_limit ? f32(f64(total_used) / f64(total_limit) * 100.0) : 0.0f;
    y += step;
    DebugPrintScreen(x, y, UsageColour(total_percent), scale, "%3d mb    %5.2f     %5s", i32(total_limit >> 20),
                     total_percent, "Total");
}

void GameResourceCacheDrawUsage(SGameResourceCache* cache)
{
    std::map<u32, SUsageGroup> groups;
    u32 handles = 0;
    u32 entries = 0;
    SResourceCache* resources = cache ? cache->m_ResourceCache : nullptr;
    char name[GAME_RESOURCE_CACHE_DEBUG_NAME_LENGTH];
    for (u32 index = 0; resources;)
    {
        u32 path = 0;
        u32 type = 0;
        u32 references = 0;
        name[0] = 0;
        index = ResourceCacheGetNextResource(resources, index, &path, &type, &references, nullptr, name, sizeof(name));
        if (index == RESOURCECACHE_NO_MORE_RESOURCES)
            break;
        name[sizeof(name) - 1] = 0;
        SUsageGroup& group = groups[type];
        const char* dot = std::strrchr(name, '.');
        if (group.m_Entries == 0 || (!group.m_HasExtension && dot))
        {
            group.m_Type = dot ? dot : name;
            group.m_HasExtension = dot != nullptr;
        }
        group.m_Handles += references;
        ++group.m_Entries;
        handles += references;
        ++entries;
    }
    const f32 scale = 0.7f;
    const i32 columns[3] = {720, 950, 1100};
    i32 y = 688;
    DebugPrintScreen(columns[0], y, WHITE, scale, "%s", "Total");
    DebugPrintScreen(columns[1], y, WHITE, scale, "%u/%u", handles, GAME_RESOURCE_CACHE_MAX_HANDLES);
    DebugPrintScreen(columns[2], y, WHITE, scale, "%u/%u", entries, GAME_RESOURCE_CACHE_MAX_RESOURCES);
    const char* const dashes = "---------------------------------------------";
    y -= 12;
    DebugPrintScreen(columns[0], y, WHITE, scale, "%s", dashes);
    for (const auto& entry : groups)
    {
        y -= 12;
        DebugPrintScreen(columns[0], y, WHITE, scale, "%s", entry.second.m_Type.c_str());
        DebugPrintScreen(columns[1], y, WHITE, scale, "%d", i32(entry.second.m_Handles));
        DebugPrintScreen(columns[2], y, WHITE, scale, "%d", i32(entry.second.m_Entries));
    }
    y -= 12;
    DebugPrintScreen(columns[0], y, WHITE, scale, "%s", dashes);
    y -= 12;
    DebugPrintScreen(columns[0], y, WHITE, scale, "%s", "Type:");
    DebugPrintScreen(columns[1], y, WHITE, scale, "%s", "Handles:");
    DebugPrintScreen(columns[2], y, WHITE, scale, "%s", "Resources:");
}
