// The guard-page heap over an arena heap: its own address map over a 384 GiB reservation, blocks at the
// end of their committed pages, selection by heap, tag, memory type and size.
#include "libs/corelibs/memory/guardheap.h"

#include <cstring>
#include <new>

#include "libs/corelibs/memory/arena.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/memory/virtualmemory.h"

namespace
{
constexpr u64 SHARK_META_SIZE = 0x10000000;
constexpr u64 SHARK_RANGE_SIZE = 0x6000000000;
constexpr u32 SHARK_RANGES_KEPT = 8;

SSharkContext* g_Shark = nullptr;
// Every guard-page range this process has used, kept after stop so that late frees are recognised.
std::atomic<u64> g_SharkRanges[SHARK_RANGES_KEPT];
std::atomic<u32> g_SharkRangeCount{0};

SArenaHeap* Inner(void* instance)
{
    return static_cast<SSharkHeap*>(instance)->m_Inner;
}
u64 Addr(const void* p)
{
    return u64(reinterpret_cast<uintptr_t>(p));
}
void* Ptr(u64 a)
{
    return reinterpret_cast<void*>(uintptr_t(a));
}

i32 SharkHeapGetStats(void* instance, i32 selector, SMemoryHeapStats* stats)
{
    return ArenaHeapGetStats(Inner(instance), selector, stats);
}
i32 SharkHeapCollect(void* instance, const SMemoryCollectParams* params)
{
    return ArenaHeapCollect(Inner(instance), params);
}
bool SharkHeapWalk(void* instance, MemoryWalkCallback callback, i32 selector, void* user)
{
    return ArenaHeapWalk(Inner(instance), callback, selector, user);
}
void SharkHeapShutdown(void* instance)
{
    ArenaHeapShutdown(Inner(instance));
}
i32 SharkHeapInit(void* instance, const SMemoryHeapParams* params)
{
    i32 result = ArenaHeapInit(Inner(instance), params);
    if (result != 0)
        return result;
    SSharkHeap* heap = static_cast<SSharkHeap*>(instance);
    heap->m_Range = params->m_Range;
    heap->m_Zero = 0;
    heap->m_HeapBit = 1u << params->m_HeapId;
    return 0;
}

/// The committed range of a guard-page block in the memory context's address map.
bool FindCommitted(void* pointer, u64* start, u64* size)
{
    SMemoryContext* context = MemoryContextGet();
    if (!context || !context->m_AddressMap)
        return false;
    *start = Addr(pointer);
    return context->m_AddressMap->FindMapping(start, size);
}
} // namespace

bool SharkRangeContains(const void* address)
{
    u32 count = g_SharkRangeCount.load(std::memory_order_acquire);
    u64 a = Addr(address);
    for (u32 i = 0; i < count && i < SHARK_RANGES_KEPT; ++i)
    {
        u64 base = g_SharkRanges[i].load(std::memory_order_relaxed);
        if (a - base < SHARK_RANGE_SIZE && a >= base)
            return true;
    }
    return false;
}

SSharkContext* SharkGetContext()
{
    return g_Shark;
}

bool SharkStart(const SMemoryInitParams* params)
{
    void* block = MemoryVirtualAlloc(sizeof(SSharkContext), 0x1000, E_MEMORY_RANGE_SYSTEM, 0, E_MEMORY_PAGE_TYPE_ALL, 6,
                                     E_MEMORY_TAG_METADATA);
    if (!block)
        return false;
    SSharkContext* shark = new (block) SSharkContext();
    shark->m_MinSize = params->m_SharkMinSize;
    shark->m_MaxSize = params->m_SharkMaxSize ? u64(params->m_SharkMaxSize) : ~0ull;
    shark->m_TagMask = params->m_SharkTagMask ? params->m_SharkTagMask : ~0ull;
    shark->m_HeapMask = params->m_SharkHeapMask ? params->m_SharkHeapMask : ~0u;
    shark->m_TypeMask = ~0u;
    for (u32 range = 0; range < 2; ++range)
        for (u32 type = 0; type < 2; ++type)
            shark->m_PageTypes[range][type] = MemoryChoosePageType(0, 0, range, type, E_MEMORY_PAGE_TYPE_ALL);
    void* meta = MemoryVirtualAlloc(SHARK_META_SIZE, 0x1000, E_MEMORY_RANGE_SYSTEM, 0, E_MEMORY_PAGE_TYPE_ALL, 6,
                                    E_MEMORY_TAG_METADATA);
    void* range = MemoryVirtualReserve(SHARK_RANGE_SIZE, 0x4000000, shark->m_PageTypes[0][0], E_MEMORY_RANGE_SYSTEM);
    if (!meta || !range)
    {
        MemoryVirtualFree(meta);
        if (range)
            MemoryVirtualRelease(range);
        MemoryVirtualFree(block);
        return false;
    }
    shark->m_MetaBase = Addr(meta);
    shark->m_RangeBase = Addr(range);
    SAddressMapParams map = {};
    map.m_Count = 1;
    map.m_EnableAging = 1;
    map.m_Range[0].m_Base = Addr(range);
    map.m_Range[0].m_Size = SHARK_RANGE_SIZE;
    map.m_Meta.m_Base = Addr(meta);
    map.m_Meta.m_Size = SHARK_META_SIZE;
    shark->m_Map.Init(map);
    u32 slot = g_SharkRangeCount.load();
    if (slot < SHARK_RANGES_KEPT)
    {
        g_SharkRanges[slot].store(Addr(range));
        g_SharkRangeCount.store(slot + 1, std::memory_order_release);
    }
    else
        g_SharkRanges[SHARK_RANGES_KEPT - 1].store(Addr(range));
    g_Shark = shark;
    return true;
}

void SharkStop()
{
    SSharkContext* shark = g_Shark;
    if (!shark)
        return;
    g_Shark = nullptr;
    shark->m_Map.Shutdown();
    MemoryVirtualFree(Ptr(shark->m_MetaBase));
    MemoryVirtualRelease(Ptr(shark->m_RangeBase));
    MemoryVirtualFree(shark);
}

void* SharkHeapAlloc(void* instance, u64 size, u64 alignment, u32 tag, u32 type)
{
    SSharkHeap* heap = static_cast<SSharkHeap*>(instance);
    VD_ASSERT(alignment != 0 && "align != 0");
    VD_ASSERT(IsPow2uint64(alignment) && "IsPow2uint64(align)");
    if (!IsPow2uint64(alignment))
        return nullptr;
    u64 least = size <= 8 ? 8 : 16;
    if (alignment < least)
        alignment = least;
    size = AlignUp(size, alignment);
    SSharkContext* shark = g_Shark;
    u32 page_type = shark && heap->m_Range < 2 && type < 2 ? shark->m_PageTypes[heap->m_Range][type] : 0;
    if (!shark || !(heap->m_HeapBit & shark->m_HeapMask) || tag >= 64 || !((shark->m_TagMask >> tag) & 1) ||
        type >= 32 || !((shark->m_TypeMask >> type) & 1) || i64(size) < shark->m_MinSize || size > shark->m_MaxSize ||
        page_type == 0)
        return ArenaHeapAlloc(heap->m_Inner, size, alignment, tag, type);
    u64 page = MemoryGetPageSize(page_type);
    u64 requested = size ? size : 1;
    u64 committed = AlignUp(requested, page);
    u8* start = static_cast<u8*>(
        shark->m_Map.Reserve(committed + page, alignment > ADDRESS_MAP_SEGMENT_SIZE ? alignment : ADDRESS_MAP_SEGMENT_SIZE));
    if (!start)
        return nullptr;
    if (MemoryVirtualCommit(start, committed, type, page_type, 30, tag) != 0)
    {
        SMemoryCollectParams collect = {1, 0};
        MemoryCollectAll(&collect);
        if (MemoryVirtualCommit(start, committed, type, page_type, 30, tag) != 0)
        {
            shark->m_Map.Release(start);
            return nullptr;
        }
    }
    return Ptr(AlignDown(Addr(start) + committed - requested, alignment));
}

i32 SharkHeapFree(void* instance, void* pointer)
{
    if (!pointer)
        return 0;
    SSharkContext* shark = g_Shark;
    if (!shark || !shark->m_Map.Contains(pointer))
        return ArenaHeapFree(Inner(instance), pointer);
    u64 start = 0;
    u64 size = 0;
    if (!FindCommitted(pointer, &start, &size))
    {
        VD_ASSERT(false && "invalid/unmapped address used as input");
        return E_MEMORY_RESULT_INVALID_ADDRESS;
    }
    MemoryVirtualDecommit(Ptr(start), size);
    shark->m_Map.Release(Ptr(start));
    return 0;
}

u64 SharkHeapGetSize(void* instance, void* pointer)
{
    if (!pointer)
        return 0;
    SSharkContext* shark = g_Shark;
    if (!shark || !shark->m_Map.Contains(pointer))
        return ArenaHeapGetSize(Inner(instance), pointer);
    u64 start = 0;
    u64 size = 0;
    if (!FindCommitted(pointer, &start, &size))
        return 0;
    return start + size - Addr(pointer);
}

void* SharkHeapRealloc(void* instance, void* pointer, u64 size, u64 alignment, u32 tag, u32 type)
{
    if (!pointer)
        return SharkHeapAlloc(instance, size, alignment, tag, type);
    u64 old_size = SharkHeapGetSize(instance, pointer);
    if (old_size == size)
        return pointer;
    void* block = SharkHeapAlloc(instance, size, alignment, tag, type);
    if (!block)
        return nullptr;
    std::memcpy(block, pointer, old_size < size ? old_size : size);
    SharkHeapFree(instance, pointer);
    return block;
}

SMemoryHeap SharkHeapMake(SMemoryContext* context, SArenaHeap* inner, u32 heap_id)
{
    void* slot = MemoryContextAllocInstance(context, sizeof(SSharkHeap));
    SSharkHeap* state = new (slot) SSharkHeap();
    state->m_Inner = inner;
    state->m_HeapBit = 1u << heap_id;
    SMemoryHeap heap = {state,          &SharkHeapAlloc,    &SharkHeapRealloc, &SharkHeapGetSize,
                        &SharkHeapFree, &SharkHeapGetStats, &SharkHeapCollect, &SharkHeapWalk,
                        &SharkHeapInit, &SharkHeapShutdown};
    return heap;
}
