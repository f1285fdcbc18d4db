// The pool memory system: free lists of word indices inside the items, guard words, checks and
// tracking, with reports through the context's callback.
#include "libs/corelibs/container/pool.h"

#include <cstring>
#include <new>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/diagnostics/callstack.h"
#include "libs/corelibs/memory/memory.h"

namespace
{
void Lock(SPmsPool* pool)
{
    if (pool->m_Lock)
        ThreadMutexLock(pool->m_Lock);
}
void Unlock(SPmsPool* pool)
{
    if (pool->m_Lock)
        ThreadMutexUnlock(pool->m_Lock);
}

u32 WordsPerElement(const SPmsPool* pool)
{
    return pool->m_ElementSize / 4;
}

void Report(SPmsContext* context, SPmsPool* pool, u32 reason, const void* address, i32 node)
{
    if (!context->m_Callback)
        return;
    SPmsError error = {reason, address, pool, pool->m_ElementSize, nullptr, nullptr, context->m_User};
    if (pool->m_Tracking && node >= 0)
    {
        u32 item = u32(node) / pool->m_Stride;
        error.m_AllocStack = pool->m_Tracking->m_AllocStacks[item];
        error.m_FreeStack = pool->m_Tracking->m_FreeStacks[item];
    }
    context->m_Callback(&error);
}

/// Reports and repairs the first damaged guard word of one item.
void CheckNodeGuards(SPmsContext* context, SPmsPool* pool, i32 node)
{
    if (!(pool->m_Flags & E_PMS_FLAG_GUARD) || pool->m_ElementSize < 4)
        return;
    u32* guard = pool->m_Items + node + WordsPerElement(pool);
    for (u32 i = 0; i < WordsPerElement(pool); ++i)
    {
        if (guard[i] != PMS_GUARD_WORD)
        {
            Report(context, pool, E_PMS_REASON_GUARDBYTES_NOT_OK, &guard[i], node);
            guard[i] = PMS_GUARD_WORD;
            return;
        }
    }
}

/// The pool whose item array holds the pointer, or null.
SPmsPool* PoolOf(SPmsContext* context, const void* pointer)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    for (u32 i = 0; i < context->m_NumMemoryPools; ++i)
    {
        SPmsPool* pool = &context->m_Pools[i];
        uintptr_t begin = reinterpret_cast<uintptr_t>(pool->m_Items);
        uintptr_t end = begin + u64(pool->m_Capacity) * pool->m_Stride * 4;
        if (p >= begin && p < end)
            return pool;
    }
    return nullptr;
}

void FreeTracking(SAllocator* allocator, SPmsTracking* tracking)
{
    if (!tracking)
        return;
    AllocatorFree(allocator, tracking->m_AllocStacks);
    AllocatorFree(allocator, tracking->m_FreeStacks);
    AllocatorFree(allocator, tracking->m_Allocated);
    AllocatorFree(allocator, tracking);
}
} // namespace

const char* PmsGetReasonName(u32 reason)
{
    switch (reason)
    {
#define VD_PMS_REASON_NAME(name, value)                                                                      \
    case value:                                                                                              \
        return #name;
        VD_PMS_REASON_LIST(VD_PMS_REASON_NAME)
#undef VD_PMS_REASON_NAME
    default:
        return "Unknown error";
    }
}

SPmsContext* PmsCreate(SAllocator* allocator, PmsErrorCallback callback, void* user)
{
    if (!allocator)
        return nullptr;
    void* memory = AllocatorAlloc(allocator, sizeof(SPmsContext), 16);
    if (!memory)
        return nullptr;
    std::memset(memory, 0, sizeof(SPmsContext));
    SPmsContext* context = static_cast<SPmsContext*>(memory);
    for (SPmsPool& pool : context->m_Pools)
    {
        pool.m_OwnMemory = 0;
        pool.m_Tracking = nullptr;
    }
    context->m_Lock = ThreadMutexInit(&context->m_LockStorage);
    context->m_NumMemoryPools = 0;
    context->m_Allocator = allocator;
    context->m_Callback = callback;
    context->m_User = user;
    return context;
}

void PmsDestroy(SPmsContext* context)
{
    if (!context)
        return;
    VD_ASSERT(context->m_NumMemoryPools <= PMS_MAX_POOLS);
    for (u32 i = 0; i < context->m_NumMemoryPools && i < PMS_MAX_POOLS; ++i)
    {
        SPmsPool& pool = context->m_Pools[i];
        if (pool.m_OwnMemory & 1)
            AllocatorFree(context->m_Allocator, pool.m_Items);
        FreeTracking(context->m_Allocator, pool.m_Tracking);
        if (pool.m_Lock)
            ThreadMutexDestroy(pool.m_Lock);
    }
    ThreadMutexDestroy(context->m_Lock);
    AllocatorFree(context->m_Allocator, context);
}

i32 PmsAddPool(SPmsContext* context, SPmsPool** out_pool, const SPmsPoolParams* params)
{
    if (context->m_NumMemoryPools >= PMS_MAX_POOLS)
        return 2;
    if (params->m_Items && (params->m_Flags & E_PMS_FLAG_GUARD))
        return 1;
    // Items hold word indices: an element must be a whole number of 32-bit words.
    if (params->m_ElementSize < 4 || params->m_ElementSize % 4 != 0 || params->m_Capacity == 0)
        return 1;
    SAllocator* allocator = context->m_Allocator;
    SPmsPool* pool = &context->m_Pools[context->m_NumMemoryPools];
    std::memset(static_cast<void*>(pool), 0, sizeof(*pool));
    context->m_ElementSizes[context->m_NumMemoryPools] = params->m_ElementSize;
    pool->m_ElementSize = params->m_ElementSize;
    pool->m_FirstFree = 0;
    pool->m_Capacity = params->m_Capacity;
    pool->m_Stride = params->m_ElementSize / 4;
    pool->m_Flags = params->m_Flags;
    if (params->m_Flags & E_PMS_FLAG_TRACK)
    {
        SPmsTracking* tracking = static_cast<SPmsTracking*>(AllocatorAlloc(allocator, sizeof(SPmsTracking), 8));
        if (!tracking)
            return 1;
        tracking->m_AllocStacks = static_cast<u64(*)[PMS_TRACK_FRAMES]>(
            AllocatorAlloc(allocator, u64(params->m_Capacity) * 64, 8));
        tracking->m_FreeStacks = static_cast<u64(*)[PMS_TRACK_FRAMES]>(
            AllocatorAlloc(allocator, u64(params->m_Capacity) * 64, 8));
        tracking->m_Allocated = static_cast<u8*>(AllocatorAlloc(allocator, params->m_Capacity, 1));
        if (!tracking->m_AllocStacks || !tracking->m_FreeStacks || !tracking->m_Allocated)
        {
            FreeTracking(allocator, tracking);
            return 1;
        }
        std::memset(tracking->m_Allocated, 0, params->m_Capacity);
        std::memset(tracking->m_AllocStacks, 0, u64(params->m_Capacity) * 64);
        std::memset(tracking->m_FreeStacks, 0, u64(params->m_Capacity) * 64);
        pool->m_Tracking = tracking;
    }
    if (params->m_Flags & E_PMS_FLAG_GUARD)
        pool->m_Stride *= 2;
    if (params->m_Items)
        pool->m_Items = static_cast<u32*>(params->m_Items);
    else
    {
        pool->m_Items = static_cast<u32*>(AllocatorAlloc(allocator, u64(params->m_Capacity) * pool->m_Stride * 4, 256));
        if (!pool->m_Items)
        {
            FreeTracking(allocator, pool->m_Tracking);
            pool->m_Tracking = nullptr;
            return 1;
        }
        pool->m_OwnMemory = 1;
    }
    if (params->m_ThreadSafe & 1)
        pool->m_Lock = ThreadMutexInit(&pool->m_LockStorage);
    u32 words = WordsPerElement(pool);
    for (u32 i = 0; i < params->m_Capacity; ++i)
    {
        u32* item = pool->m_Items + u64(i) * pool->m_Stride;
        u32 next = i + 1 < params->m_Capacity ? (i + 1) * pool->m_Stride : u32(INVALID_ID);
        for (u32 w = 0; w < words; ++w)
            item[w] = next;
        if (params->m_Flags & E_PMS_FLAG_GUARD)
            for (u32 w = 0; w < words; ++w)
                item[words + w] = PMS_GUARD_WORD;
    }
    pool->m_ActiveAllocations = pool->m_PeakAllocations = pool->m_TotalAllocations = 0;
    context->m_TotalBytes += params->m_ElementSize * params->m_Capacity;
    if (out_pool)
        *out_pool = pool;
    ++context->m_NumMemoryPools;
    return 0;
}

void* PmsAlloc(SPmsContext* context, u64 size, u64 alignment)
{
    if (alignment < 8)
        alignment = 8;
    if (alignment > 256 || alignment % 8 != 0)
        return nullptr;
    VD_ASSERT(((u32)(1 << Log2uint32((u32)alignment)) == (u32)alignment) &&
              "((uint32)(1<<Log2uint32((uint32)align)) == (uint32)align)");
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    u64 new_size = (size + alignment - 1) & ~(alignment - 1);
    VD_ASSERT_TEXT((new_size & (alignment - 1)) == 0, "( new_size & (align-1) ) == 0");
    SPmsPool* pool = nullptr;
    for (u32 i = 0; i < context->m_NumMemoryPools; ++i)
    {
        if (context->m_ElementSizes[i] != new_size)
            continue;
        SPmsPool* candidate = &context->m_Pools[i];
        Lock(candidate);
        if (candidate->m_FirstFree != INVALID_ID)
        {
            pool = candidate;
            break;
        }
        Unlock(candidate);
    }
    if (!pool)
        return nullptr;
    VD_ASSERT(pool->m_ActiveAllocations < pool->m_Capacity);
    ++pool->m_ActiveAllocations;
    ++pool->m_TotalAllocations;
    if (pool->m_ActiveAllocations > pool->m_PeakAllocations)
        pool->m_PeakAllocations = pool->m_ActiveAllocations;
    i32 node = pool->m_FirstFree;
    VD_ASSERT_TEXT(pool->m_FirstFree == INVALID_ID ||
              (pool->m_FirstFree >= 0 && pool->m_FirstFree < (i32)(pool->m_Capacity * pool->m_Stride)), "pool->m_FirstFree == INVALID_ID || (pool->m_FirstFree >= 0 && pool->m_FirstFree < (int32)(pool->m_Capacity*pool->m_Stride) )");
    u32* item = pool->m_Items + node;
    if (pool->m_Flags)
    {
        if ((pool->m_Flags & E_PMS_FLAG_CHECK_FREE_PATTERN) && pool->m_ElementSize > 4)
            for (u32 w = 1; w < WordsPerElement(pool); ++w)
                if (item[w] != item[0])
                    Report(context, pool, E_PMS_REASON_MEMORY_CORRUPTION_ALLOC, &item[w], node);
        if (pool->m_Tracking)
        {
            u32 index = u32(node) / pool->m_Stride;
            BacktraceCapture(pool->m_Tracking->m_AllocStacks[index], PMS_TRACK_FRAMES);
            if (pool->m_Tracking->m_Allocated[index])
                Report(context, pool, E_PMS_REASON_FREE_STATUS_ERROR, item, node);
            pool->m_Tracking->m_Allocated[index] = 1;
        }
    }
    pool->m_FirstFree = i32(item[0]);
    item[0] = u32(INVALID_ID);
    if (pool->m_Flags)
        CheckNodeGuards(context, pool, node);
    VD_ASSERT_TEXT(node < (i32)(pool->m_Capacity * pool->m_Stride), "node < (int32)(pool->m_Capacity*pool->m_Stride)");
    Unlock(pool);
    return item;
}

bool PmsFree(SPmsContext* context, void* pointer)
{
    if (!pointer)
        return true;
    SPmsPool* pool = PoolOf(context, pointer);
    if (!pool)
        return false;
    u64 offset = u64(reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(pool->m_Items));
    // Only the start of an item can be freed; an address inside one would corrupt its neighbours.
    if (offset % (u64(pool->m_Stride) * 4) != 0)
    {
        VD_ASSERT(false && "PmsFree: address is not the start of an item");
        return false;
    }
    i32 node = i32(offset / 4);
    VD_ASSERT_TEXT(node >= 0 && node < (i32)(pool->m_Capacity * pool->m_Stride), "node >= 0 && node < (int32)(pool->m_Capacity*pool->m_Stride)");
    Lock(pool);
    u32* item = pool->m_Items + node;
    if (pool->m_Flags)
    {
        CheckNodeGuards(context, pool, node);
        if (pool->m_Tracking)
        {
            u32 index = u32(node) / pool->m_Stride;
            if (!pool->m_Tracking->m_Allocated[index])
            {
                Report(context, pool, E_PMS_REASON_DOUBLE_DELETE, item, node);
                // The item is already on the free list: linking it again would make a cycle.
                Unlock(pool);
                return true;
            }
            pool->m_Tracking->m_Allocated[index] = 0;
            BacktraceCapture(pool->m_Tracking->m_FreeStacks[index], PMS_TRACK_FRAMES);
        }
        if (pool->m_Flags & ~u16(E_PMS_FLAG_GUARD))
            for (u32 w = 0; w < WordsPerElement(pool); ++w)
                item[w] = u32(pool->m_FirstFree);
    }
    --pool->m_ActiveAllocations;
    VD_ASSERT(pool->m_ActiveAllocations < pool->m_Capacity);
    item[0] = u32(pool->m_FirstFree);
    pool->m_FirstFree = node;
    Unlock(pool);
    return true;
}

u32 PmsGetPools(SPmsContext* context, SPmsPool** pools, u32 count)
{
    u32 n = context->m_NumMemoryPools < count ? context->m_NumMemoryPools : count;
    if (pools)
        for (u32 i = 0; i < n; ++i)
            pools[i] = &context->m_Pools[i];
    return n;
}

u32 PmsGetElementSize(SPmsContext* context, const void* address)
{
    SPmsPool* pool = PoolOf(context, address);
    return pool ? pool->m_ElementSize : 0;
}

void PmsGetPoolInfo(SPmsContext*, SPmsPoolInfo* info, const SPmsPool* pool)
{
    info->m_ElementSize = pool->m_ElementSize;
    info->m_ActiveAllocations = pool->m_ActiveAllocations;
    info->m_PeakAllocations = pool->m_PeakAllocations;
    info->m_Capacity = pool->m_Capacity;
}

void PmsCheckGuards(SPmsContext* context)
{
    for (u32 i = 0; i < context->m_NumMemoryPools; ++i)
    {
        SPmsPool* pool = &context->m_Pools[i];
        if (!(pool->m_Flags & E_PMS_FLAG_GUARD))
            continue;
        Lock(pool);
        for (u32 item = 0; item < pool->m_Capacity; ++item)
            CheckNodeGuards(context, pool, i32(item * pool->m_Stride));
        Unlock(pool);
    }
}

void PmsCheckFreeLists(SPmsContext* context)
{
    for (u32 i = 0; i < context->m_NumMemoryPools; ++i)
    {
        SPmsPool* pool = &context->m_Pools[i];
        if (!(pool->m_Flags & E_PMS_FLAG_CHECK_FREE_LIST))
            continue;
        Lock(pool);
        i32 node = pool->m_FirstFree;
        i64 limit = i64(pool->m_Capacity) * pool->m_Stride;
        for (u32 steps = 0; node != INVALID_ID && steps <= pool->m_Capacity; ++steps)
        {
            u32* item = pool->m_Items + node;
            if (pool->m_ElementSize >= 8)
            {
                for (u32 w = 1; w < WordsPerElement(pool); ++w)
                {
                    if (item[w] != item[0])
                    {
                        Report(context, pool, E_PMS_REASON_MEMORY_CORRUPTION_GLOBAL, &item[w], node);
                        break;
                    }
                }
            }
            i32 next = i32(item[0]);
            if (next == INVALID_ID)
                break;
            if (next < 0 || next >= limit || next % i32(pool->m_Stride) != 0)
            {
                Report(context, pool, E_PMS_REASON_MEMORY_CORRUPTION_GLOBAL, item, node);
                break;
            }
            node = next;
        }
        Unlock(pool);
    }
}
