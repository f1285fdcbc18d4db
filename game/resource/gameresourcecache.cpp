// Game resource cache creation, per-extension memory budgets and the leftover listing.
#include "game/resource/gameresourcecache.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/resourcecachekzt/resourcecache.h"
#include "libs/tdf/tdf.h"

namespace
{
const SResourceBudgetDesc g_Budgets[] = {
    {".ban", 100663296, 16, 0},      {".afsmb", 32768, 16, 0},       {".asb", 65536, 16, 0},
    {".acsb", 32768, 16, 0},         {".bsk", 8192, 16, 0},          {".hikcc", 8192, 16, 0},
    {".brd", 8192, 16, 0},           {".brdd", 8192, 16, 0},         {".guimsh", 524288, 16, 0},
    {".guic", 2097152, 16, 0},       {".effc", 20971520, 16, 0},     {".dyn_obcc", 4096, 16, 0},
    {".btc", 6291456, 16, 0},        {".destc", 33554432, 16, 0},    {".missionsc", 131072, 16, 0},
    {".wtunec", 102400, 16, 0},      {".ctunec", 131072, 16, 0},     {".aisystunec", 16384, 16, 0},
    {".mtunec", 16384, 16, 0},       {".atunec", 16384, 16, 0},      {".gtunec", 4096, 16, 0},
    {".cmtunec", 4096, 16, 0},       {".reactionc", 16384, 16, 0},   {".perceptionc", 16384, 16, 0},
    {".ftunec", 16384, 16, 0},       {".sound_tunec", 4096, 16, 0},  {".etunec", 16384, 16, 0},
    {".gsc", 1572864, 16, 0},        {".gdc", 1048576, 16, 0},       {".gvc", 131072, 16, 0},
    {".environc", 262144, 16, 0},    {".stringlookup", 25165824, 16, 0}, {".statisticsc", 65536, 16, 0},
    {".asynccc", 65536, 16, 0},      {".vocalsc", 159744, 16, 0},    {".vocals_settingsc", 32768, 16, 0},
    {".junction_physicsc", 4096, 16, 0}, {".watertunec", 4096, 16, 0}, {".vmodc", 6291456, 16, 0},
    {".wavc", 67108864, 16, 0},      {".physicsc", 67108864, 16, 0}, {".uitunec", 16384, 16, 0},
    {".sighttunec", 102400, 16, 0},  {".ammotunec", 102400, 16, 0},  {".attachtunec", 102400, 16, 0},
    {".kzmissionsc", 4194304, 16, 0},
};

// Every budget block carries its real size in a header in front of it, so that freeing and the
// over-budget test see the same number on every heap.
constexpr u64 BLOCK_HEADER = 16;

u64 HeaderFor(u32 alignment)
{
    return alignment > BLOCK_HEADER ? alignment : BLOCK_HEADER;
}

struct SBlockHeader
{
    void* m_Raw;
    u64 m_Size;
};
static_assert(sizeof(SBlockHeader) == BLOCK_HEADER, "header fits its slot");

void* RawAlloc(u64 size, u32 alignment, u64* real_size)
{
    if (alignment < 16)
        alignment = 16;
    const u64 header = HeaderFor(alignment);
    u8* raw = static_cast<u8*>(AllocatorAlloc(AllocatorGetDefault(), size + header, alignment));
    if (!raw)
        return nullptr;
    u8* block = raw + header;
    SBlockHeader* info = reinterpret_cast<SBlockHeader*>(block - BLOCK_HEADER);
    info->m_Raw = raw;
    info->m_Size = size;
    *real_size = size;
    return block;
}

SBlockHeader* HeaderOf(void* block)
{
    return reinterpret_cast<SBlockHeader*>(static_cast<u8*>(block) - BLOCK_HEADER);
}
} // namespace

const SResourceBudgetDesc* GameResourceBudgets(u32* count)
{
    *count = u32(ARRAY_LENGTH(g_Budgets));
    return g_Budgets;
}

void BudgetFormatOver(u64 over, f64* amount, const char** unit)
{
    if (over >= 1048577)
    {
        *amount = f64(over) / 1048576.0;
        *unit = "MiB";
    }
    else if (over < 1025)
    {
        *amount = f64(over);
        *unit = "B";
    }
    else
    {
        *amount = f64(over) / 1024.0;
        *unit = "KiB";
    }
}

void BudgetAllocatorInit(SBudgetAllocator* allocator, const char* name, u64 limit)
{
    allocator->m_Base.Alloc = &BudgetAlloc;
    allocator->m_Base.Free = &BudgetFree;
    allocator->m_Limit = limit;
    std::snprintf(allocator->m_Name, sizeof(allocator->m_Name), "%s", name ? name : "");
    allocator->m_Allocated.store(0);
}

void* BudgetAlloc(SAllocator* base, u64 size, u32 alignment)
{
    SBudgetAllocator* allocator = reinterpret_cast<SBudgetAllocator*>(base);
    u64 real_size = 0;
    void* block = RawAlloc(size < 16 ? 16 : size, alignment, &real_size);
    if (!block)
        return nullptr;
    VD_ASSERT_TEXT(real_size != ~u64(0), "alloced_size != SIZE_T_MAX");
    const u64 allocated = allocator->m_Allocated.load();
    if (allocated + real_size > allocator->m_Limit)
    {
        const u64 over = real_size + allocated - allocator->m_Limit;
        f64 amount = 0;
        const char* unit = "";
        BudgetFormatOver(over, &amount, &unit);
        VD_LOG_WARNING("GAMERESOURCE", "Memory context %s %f %s over budget", allocator->m_Name, amount, unit);
    }
    allocator->m_Allocated.fetch_add(real_size);
    return block;
}

void BudgetFree(SAllocator* base, void* block)
{
    if (!block)
        return;
    SBudgetAllocator* allocator = reinterpret_cast<SBudgetAllocator*>(base);
    SBlockHeader* info = HeaderOf(block);
    const u64 size = info->m_Size;
    VD_ASSERT_TEXT(size <= allocator->m_Allocated, "size <= m_Allocated");
    allocator->m_Allocated.fetch_sub(size);
    AllocatorFree(AllocatorGetDefault(), info->m_Raw);
}

i64 BudgetGetRemaining(const SBudgetAllocator* allocator)
{
    return i64(allocator->m_Limit) - i64(allocator->m_Allocated.load());
}

void GameResourceCacheSetBudgets(SGameResourceCache* cache, const SResourceBudgetDesc* budgets, u32 budgets_count)
{
    VD_ASSERT(budgets != 0);
    VD_ASSERT(budgets_count != 0);
    if (!budgets || !budgets_count)
        return;
    cache->m_Budgets = static_cast<SResourceBudget*>(
        AllocatorAlloc(cache->m_Allocator, sizeof(SResourceBudget) * budgets_count, alignof(SResourceBudget) < 8 ? 8 : alignof(SResourceBudget)));
    cache->m_BudgetCount = budgets_count;
    for (u32 i = 0; i < budgets_count; ++i)
    {
        const SResourceBudgetDesc& desc = budgets[i];
        SResourceBudget& budget = cache->m_Budgets[i];
        budget.m_NameHash = HashString(desc.m_Name);
        budget.m_Limit = desc.m_Limit;
        budget.m_Alignment = desc.m_Alignment ? desc.m_Alignment : 16;
        budget.m_AllocatorId = desc.m_AllocatorId;
        budget.m_CacheAllocator = nullptr;
        std::snprintf(budget.m_Name, sizeof(budget.m_Name), "%s", desc.m_Name);
        void* memory = AllocatorAlloc(cache->m_Allocator, sizeof(SBudgetAllocator), alignof(SBudgetAllocator));
        budget.m_Allocator = new (memory) SBudgetAllocator();
        BudgetAllocatorInit(budget.m_Allocator, desc.m_Name, desc.m_Limit);
    }
}

bool GameResourceCacheCreate(SGameResourceCache* cache, GameResourceCacheCreateHook hook)
{
    cache->m_Mutex = ThreadMutexCreate();
    SResourceCacheCreateParams params;
    params.m_Allocator = cache->m_Allocator;
    params.m_Mutex = cache->m_Mutex;
    params.m_StreamFunc = cache->m_StreamFunc;
    params.m_StreamUserData = cache->m_StreamUserData;
    params.m_MaxNumCreators = GAME_RESOURCE_CACHE_MAX_CREATORS;
    // The resource count field is 16 bits wide; 10240 fits.
    params.m_MaxNumResources = u16(GAME_RESOURCE_CACHE_MAX_RESOURCES);
    params.m_MaxNumHandles = GAME_RESOURCE_CACHE_MAX_HANDLES;
    params.m_DebugStringLength = GAME_RESOURCE_CACHE_DEBUG_NAME_LENGTH;
    const u64 callbacks = u64(GAME_RESOURCE_CACHE_MAX_HANDLES) * 3;
    params.m_NumCallbacks = callbacks > 0xFFFF ? 0xFFFF : u32(callbacks);
    cache->m_ResourceCache = ResourceCacheCreate(params);
    VD_ASSERT_TEXT(cache->m_ResourceCache, "ctx.m_ResourceCache");
    if (!cache->m_ResourceCache)
        return false;
    for (u32 i = 0; i < cache->m_BudgetCount; ++i)
    {
        SResourceBudget& budget = cache->m_Budgets[i];
        if (budget.m_AllocatorId != 0)
            continue;
        ResourceCacheAllocator* registered = nullptr;
        if (ResourceCacheCreateAllocator(cache->m_ResourceCache, &budget.m_Allocator->m_Base, budget.m_Alignment,
                                         &registered) == E_RESOURCECACHERESULT_OK)
        {
            budget.m_CacheAllocator = registered;
            budget.m_AllocatorId = u64(reinterpret_cast<uintptr_t>(registered));
        }
    }
    if (hook)
        hook(cache);
    return true;
}

bool GameResourceCacheCreateGameCache(u32 count, SGameResourceCache* caches, ResourceCacheStreamFunc stream,
                                      void* stream_user_data, GameResourceCacheCreateHook hook,
                                      const SResourceBudgetDesc* budgets, u32 budgets_count)
{
    bool ok = true;
    for (u32 i = 0; i < count; ++i)
    {
        SGameResourceCache* cache = &caches[i];
        std::memset(static_cast<void*>(cache), 0, sizeof(*cache));
        cache->m_Name = "";
        cache->m_Allocator = AllocatorGetDefault();
        cache->m_StreamFunc = stream;
        cache->m_StreamUserData = stream_user_data;
        cache->m_TdfContext = TdfContextCreate(cache->m_Allocator);
        if (budgets)
            GameResourceCacheSetBudgets(cache, budgets, budgets_count);
        ok = GameResourceCacheCreate(cache, hook) && ok;
    }
    return ok;
}

SResourceBudget* GameResourceCacheFindBudget(SGameResourceCache* cache, const char* extension)
{
    const u32 hash = HashString(extension);
    for (u32 i = 0; i < cache->m_BudgetCount; ++i)
        if (cache->m_Budgets[i].m_NameHash == hash)
            return &cache->m_Budgets[i];
    return nullptr;
}

void GameResourceCacheDestroy(SGameResourceCache* cache)
{
    // What is still in the cache is noted, in slot order, before the cache goes (the listing is printed
    // only when the destruction reports leftovers); the cache is destroyed before the budget allocators
    // go, as its resources free through them.
    struct SLeftover
    {
        u32 m_Slot;
        u32 m_Path;
        u32 m_Type;
        u32 m_References;
        std::string m_Name;
    };
    std::vector<SLeftover> leftovers;
    EResourceCacheResult res = E_RESOURCECACHERESULT_OK;
    if (cache->m_ResourceCache)
    {
        char name[GAME_RESOURCE_CACHE_DEBUG_NAME_LENGTH];
        for (u32 index = 0;;)
        {
            SLeftover leftover{};
            name[0] = 0;
            const u32 next = ResourceCacheGetNextResource(cache->m_ResourceCache, index, &leftover.m_Path,
                                                          &leftover.m_Type, &leftover.m_References, nullptr, name,
                                                          sizeof(name));
            if (next == RESOURCECACHE_NO_MORE_RESOURCES)
                break;
            name[sizeof(name) - 1] = 0;
            leftover.m_Slot = next - 1;
            leftover.m_Name = name;
            leftovers.push_back(std::move(leftover));
            index = next;
        }
        res = ResourceCacheDestroy(cache->m_ResourceCache);
    }
    cache->m_ResourceCache = nullptr;
    if (res == E_RESOURCECACHERESULT_DESTROY_RESOURCES_LEFT || res == E_RESOURCECACHERESULT_DESTROY_HANDLES_LEFT)
    {
        VD_LOG_WARNING("GameResourceCache", "Cache: %s", cache->m_Name ? cache->m_Name : "");
        VD_LOG_WARNING("GameResourceCache", "id  : pathhash    exthash     refcount    debuginfo   name");
        VD_LOG_WARNING("GameResourceCache", "----------------------------------------------------------");
        for (const SLeftover& leftover : leftovers)
            VD_LOG_WARNING("GameResourceCache", "%4d: 0x%08X  0x%08X    %8d  %s", i32(leftover.m_Slot),
                           leftover.m_Path, leftover.m_Type, i32(leftover.m_References), leftover.m_Name.c_str());
        VD_LOG_WARNING("GameResourceCache", "%s", "");
    }
    // A cache with leftovers stays alive for the handles still out: its mutex, budget allocators and
    // typed-data context stay with it, so that a late release finds them; the record lets go of them.
    const bool kept = res != E_RESOURCECACHERESULT_OK;
    for (u32 i = 0; !kept && i < cache->m_BudgetCount; ++i)
    {
        SBudgetAllocator* allocator = cache->m_Budgets[i].m_Allocator;
        allocator->~SBudgetAllocator();
        AllocatorFree(cache->m_Allocator, allocator);
    }
    if (cache->m_Budgets && !kept)
        AllocatorFree(cache->m_Allocator, cache->m_Budgets);
    cache->m_Budgets = nullptr;
    cache->m_BudgetCount = 0;
    if (cache->m_TdfContext && !kept)
        TdfContextDestroy(cache->m_TdfContext);
    cache->m_TdfContext = nullptr;
    VD_ASSERT(res == E_RESOURCECACHERESULT_OK);
    if (cache->m_Mutex && !kept)
        ThreadMutexDestroy(cache->m_Mutex);
    cache->m_Mutex = nullptr;
}
