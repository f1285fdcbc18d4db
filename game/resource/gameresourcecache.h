// The game's resource cache: fixed capacities, one memory budget per file extension (an allocator
// that counts and warns but never refuses), and the listing of what is left at destruction.
#pragma once

#include <atomic>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"
#include "libs/resourcecachekzt/resourcecache.h"

struct STdfContext;
struct SThreadMutex;

/// One budget as the game describes it.
struct SResourceBudgetDesc
{
    const char* m_Name; ///< the file extension with its dot
    u32 m_Limit;        ///< bytes
    u32 m_Alignment;    ///< 0 means 16
    u64 m_AllocatorId;  ///< 0: register the allocator when the cache is created
};

/// The allocator handed to the resource cache for one budget.
struct SBudgetAllocator
{
    SAllocator m_Base;
    u64 m_Limit;
    char m_Name[32];
    std::atomic<u64> m_Allocated;
};

struct SResourceBudget
{
    u32 m_NameHash;
    u32 m_Limit;
    u32 m_Alignment;
    u64 m_AllocatorId;
    SBudgetAllocator* m_Allocator;
    ResourceCacheAllocator* m_CacheAllocator;
    char m_Name[16];
};

struct SGameResourceCache
{
    const char* m_Name;
    SAllocator* m_Allocator;
    ResourceCacheStreamFunc m_StreamFunc;
    void* m_StreamUserData;
    STdfContext* m_TdfContext;
    SResourceCache* m_ResourceCache;
    SThreadMutex* m_Mutex;
    u32 m_BudgetCount;
    SResourceBudget* m_Budgets;
};

typedef void (*GameResourceCacheCreateHook)(SGameResourceCache* cache);

constexpr u32 GAME_RESOURCE_CACHE_MAX_CREATORS = 64;
constexpr u32 GAME_RESOURCE_CACHE_MAX_RESOURCES = 10240;
constexpr u32 GAME_RESOURCE_CACHE_MAX_HANDLES = 102400;
constexpr u32 GAME_RESOURCE_CACHE_DEBUG_NAME_LENGTH = 256;

/// The game's 46 budgets, in table order; `count` receives the number.
const SResourceBudgetDesc* GameResourceBudgets(u32* count);

/// Creates `count` caches with the heap allocator, the stream function, a TDF context, the budgets
/// (when given) and the cache itself; the hook registers the creators. False when a cache failed.
bool GameResourceCacheCreateGameCache(u32 count, SGameResourceCache* caches, ResourceCacheStreamFunc stream,
                                      void* stream_user_data, GameResourceCacheCreateHook hook,
                                      const SResourceBudgetDesc* budgets, u32 budgets_count);
/// Builds one budget per description, each with its own counting allocator.
void GameResourceCacheSetBudgets(SGameResourceCache* cache, const SResourceBudgetDesc* budgets, u32 budgets_count);
/// Creates the mutex and the resource cache, registers the budget allocators and runs the hook.
bool GameResourceCacheCreate(SGameResourceCache* cache, GameResourceCacheCreateHook hook);
/// Frees the budgets, destroys the cache (listing leftovers as warnings) and the mutex.
void GameResourceCacheDestroy(SGameResourceCache* cache);
/// The per-frame debug step: registers "resources.showbudgets" and "resources.showusage" on first use
/// (once a console exists) and draws the views they switch on.
void GameResourceCacheUpdateDebug(SGameResourceCache* cache);
/// The switches behind the two console booleans.
bool* GameResourceCacheShowBudgetsSwitch();
bool* GameResourceCacheShowUsageSwitch();
/// The budget table as screen text from (x, y) downwards: title, header, one line per budget, total.
void GameResourceCacheDrawBudgets(SGameResourceCache* cache, i32 x, i32 y, f32 scale, const char* title);
/// The cache's resources grouped by extension, upwards from y 688 in three columns.
void GameResourceCacheDrawUsage(SGameResourceCache* cache);
/// The budget registered for an extension (with its dot); null when none.
SResourceBudget* GameResourceCacheFindBudget(SGameResourceCache* cache, const char* extension);

/// Allocates max(size, 16) bytes, counts the block's real size and warns when the budget is passed.
void* BudgetAlloc(SAllocator* allocator, u64 size, u32 alignment);
/// Returns a block of BudgetAlloc; null does nothing.
void BudgetFree(SAllocator* allocator, void* block);
/// Limit minus allocated bytes (negative when over budget).
i64 BudgetGetRemaining(const SBudgetAllocator* allocator);
/// Initialises a budget allocator record (limit, name cut to 31 characters, nothing allocated).
void BudgetAllocatorInit(SBudgetAllocator* allocator, const char* name, u64 limit);
/// The amount and unit that an over-budget warning prints for `over` bytes.
void BudgetFormatOver(u64 over, f64* amount, const char** unit);
