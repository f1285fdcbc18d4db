// The arena allocator: chunks, page runs, huge blocks, purging, statistics, walks and the heap
// operations over an arena-heap instance. Small blocks are in arenasmall.cpp.
#include "libs/corelibs/memory/arena.h"

#include <cstring>
#include <new>

#include "libs/corelibs/base/assert.h"

namespace
{
// Process-wide state of the library.
CMemoryLock g_LibraryLock;
u32 g_UseCount = 0;
CMemoryLock g_HugeLock;
TMemoryTree<SArenaHugeTraits> g_HugeTree;
alignas(CSystemPageAllocator) u8 g_SystemPageAllocatorStorage[sizeof(CSystemPageAllocator)];
CSystemPageAllocator* g_SystemPageAllocator = nullptr;
SArena g_BaseArena;
SArenaRun g_EmptyRun;

inline u64 Addr(const void* p)
{
    return u64(reinterpret_cast<uintptr_t>(p));
}
inline void* Ptr(u64 a)
{
    return reinterpret_cast<void*>(uintptr_t(a));
}

inline bool HasGeometry(const SArena* arena)
{
    return arena->m_ChunkSize != 0;
}

/// Writes a run of len pages starting at entry index first: its first entry gets the bits, every
/// later entry the continuation flag and the length (so a run can be found from its last entry).
void ArenaSetRun(SArenaChunk* chunk, u32 first, u32 len, u32 first_bits, u32 later_bits)
{
    SArenaRun* runs = chunk->m_Runs;
    runs[first].m_Bits = first_bits | (len << E_RUN_LENGTH_SHIFT);
    for (u32 i = 1; i < len; ++i)
        runs[first + i].m_Bits = later_bits | E_RUN_CONTINUATION | (len << E_RUN_LENGTH_SHIFT);
}

/// Writes a free run: only its first and last entries are kept up to date.
void ArenaSetFreeRun(SArenaChunk* chunk, u32 first, u32 len)
{
    SArenaRun* runs = chunk->m_Runs;
    runs[first].m_Bits = len << E_RUN_LENGTH_SHIFT;
    if (len > 1)
        runs[first + len - 1].m_Bits = E_RUN_CONTINUATION | (len << E_RUN_LENGTH_SHIFT);
}

/// Splits off the first k pages of a run (allocated or free); returns the free rest or null.
SArenaRun* ArenaRunSplit(SArenaChunk* chunk, SArenaRun* run, u32 k, bool allocated)
{
    if (k == 0)
        return nullptr;
    u32 index = ArenaRunIndex(run);
    u32 total = ArenaRunLength(run);
    if (allocated)
        ArenaSetRun(chunk, index, k, E_RUN_ALLOCATED, 0);
    else
        ArenaSetFreeRun(chunk, index, k);
    run->m_Free = 0;
    if (total <= k)
        return nullptr;
    SArenaRun* rest = &chunk->m_Runs[index + k];
    ArenaSetFreeRun(chunk, index + k, total - k);
    rest->m_Free = 0;
    rest->m_Left = nullptr;
    rest->m_Right = nullptr;
    return rest;
}

bool UnitCommitted(const SArenaChunk* chunk, u32 unit)
{
    return (chunk->m_PageMap[unit >> 6] >> (unit & 63)) & 1;
}
void UnitSet(SArenaChunk* chunk, u32 unit, bool on)
{
    if (on)
        chunk->m_PageMap[unit >> 6] |= 1ull << (unit & 63);
    else
        chunk->m_PageMap[unit >> 6] &= ~(1ull << (unit & 63));
}

constexpr u32 PAGES_PER_UNIT = u32(kPageMapSize / kSegmentSize);

/// Commits the 64 KiB units the run touches that are not committed yet.
bool ArenaRunCommit(SArena* arena, SArenaChunk* chunk, SArenaRun* run)
{
    u32 index = ArenaRunIndex(run);
    u32 first_unit = index / PAGES_PER_UNIT;
    u32 last_unit = (index + ArenaRunLength(run) - 1) / PAGES_PER_UNIT;
    bool cacheable = arena->m_Type == E_MEMORY_TYPE_CACHEABLE;
    u32 marked[kChunkPages / PAGES_PER_UNIT];
    u32 marked_count = 0;
    bool ok = true;
    for (u32 unit = first_unit; unit <= last_unit; ++unit)
    {
        if (UnitCommitted(chunk, unit))
            continue;
        if (!cacheable)
        {
            if (!arena->m_PageAllocator->Commit(ArenaRunAddress(&chunk->m_Runs[unit * PAGES_PER_UNIT]), kPageMapSize,
                                                arena->m_Type, arena->m_PageType, arena->m_Access, E_MEMORY_TAG_CHUNK))
            {
                ok = false;
                break;
            }
        }
        UnitSet(chunk, unit, true);
        marked[marked_count++] = unit;
    }
    if (ok && cacheable && marked_count)
    {
        u8* start = reinterpret_cast<u8*>(chunk) + u64(first_unit) * kPageMapSize;
        ok = arena->m_PageAllocator->Commit(start, u64(last_unit - first_unit + 1) * kPageMapSize, arena->m_Type,
                                            arena->m_PageType, arena->m_Access, E_MEMORY_TAG_CHUNK);
    }
    if (!ok)
    {
        for (u32 i = 0; i < marked_count; ++i)
        {
            UnitSet(chunk, marked[i], false);
            arena->m_PageAllocator->Decommit(reinterpret_cast<u8*>(chunk) + u64(marked[i]) * kPageMapSize,
                                             kPageMapSize);
        }
        return false;
    }
    chunk->m_Mapped += marked_count;
    arena->m_Stats.m_Committed += u64(marked_count) * kPageMapSize;
    return true;
}

/// Decommits the committed units lying wholly inside a free run; returns the bytes decommitted.
u64 ArenaRunDecommit(SArena* arena, SArenaChunk* chunk, SArenaRun* run)
{
    u32 index = ArenaRunIndex(run);
    u32 end = index + ArenaRunLength(run);
    u32 first_unit = (index + PAGES_PER_UNIT - 1) / PAGES_PER_UNIT;
    u32 end_unit = end / PAGES_PER_UNIT;
    u32 cleared = 0;
    u32 low = end_unit;
    u32 high = first_unit;
    for (u32 unit = first_unit; unit < end_unit; ++unit)
    {
        if (!UnitCommitted(chunk, unit))
            continue;
        UnitSet(chunk, unit, false);
        ++cleared;
        if (unit < low)
            low = unit;
        if (unit + 1 > high)
            high = unit + 1;
        if (arena->m_Type != E_MEMORY_TYPE_CACHEABLE)
            arena->m_PageAllocator->Decommit(reinterpret_cast<u8*>(chunk) + u64(unit) * kPageMapSize, kPageMapSize);
    }
    if (!cleared)
        return 0;
    if (arena->m_Type == E_MEMORY_TYPE_CACHEABLE)
    {
        // One call over the cleared span; units inside it that were already decommitted are
        // decommitted again, which is harmless. Under the address map only booked pages are touched.
        for (u32 unit = low; unit < high;)
        {
            u32 stop = unit;
            while (stop < high && !UnitCommitted(chunk, stop))
                ++stop;
            if (stop > unit)
                arena->m_PageAllocator->Decommit(reinterpret_cast<u8*>(chunk) + u64(unit) * kPageMapSize,
                                                 u64(stop - unit) * kPageMapSize);
            unit = stop;
            while (unit < high && UnitCommitted(chunk, unit))
                ++unit;
        }
    }
    chunk->m_Mapped -= cleared;
    arena->m_Stats.m_Committed -= u64(cleared) * kPageMapSize;
    return u64(cleared) * kPageMapSize;
}

f32 FreeShare(const SArena* arena)
{
    if (arena->m_Stats.m_Committed == 0)
        return 0.0f;
    return 1.0f - f32(f64(arena->m_Stats.m_Active + arena->m_Stats.m_Metadata) / f64(arena->m_Stats.m_Committed));
}

u64 ArenaPurgeLocked(SArena* arena, u64 amount)
{
    u64 done = 0;
    for (SArenaChunk* chunk = arena->m_Chunks.Last(); chunk; chunk = arena->m_Chunks.Prev(chunk))
    {
        if (done >= amount)
            break;
        for (u32 index = chunk->m_HeaderPages; index < kChunkPages;)
        {
            SArenaRun* run = &chunk->m_Runs[index];
            u32 len = ArenaRunLength(run);
            if (len == 0)
                break;
            if (!(run->m_Bits & E_RUN_ALLOCATED))
                done += ArenaRunDecommit(arena, chunk, run);
            index += len;
        }
    }
    f32 threshold = FreeShare(arena) * 1.2f;
    if (threshold > 0.97f)
        threshold = 0.97f;
    if (threshold < arena->m_PurgeFloor)
        threshold = arena->m_PurgeFloor;
    arena->m_PurgeThreshold = threshold;
    return done;
}

void ArenaMaybePurge(SArena* arena)
{
    f32 f = FreeShare(arena);
    f32 t = arena->m_PurgeThreshold;
    if (f < t || arena->m_Stats.m_Committed < arena->m_PurgeMinCommitted || t >= 1.0f)
        return;
    f64 amount = (1.0 - (1.0 - f64(f)) / (1.0 - f64(t))) * f64(arena->m_Stats.m_Committed) * 1.2;
    if (amount > 0)
        ArenaPurgeLocked(arena, u64(amount));
}

SArenaChunk* ArenaChunkAlloc(SArena* arena)
{
    ArenaMaybePurge(arena);
    IPageAllocator* pages = arena->m_PageAllocator;
    u8* base = static_cast<u8*>(pages->Reserve(arena->m_ChunkSize, arena->m_ChunkAlignment, arena->m_Range,
                                               E_MEMORY_TYPE_CACHEABLE, arena->m_PageType, arena->m_Access,
                                               E_MEMORY_TAG_CHUNK));
    if (!base)
        return nullptr;
    u64 page_size = MemoryGetPageSize(arena->m_PageType);
    u64 map_size = AlignUp(arena->m_HeaderBytes, kPageMapSize);
    if (map_size < page_size)
        map_size = page_size;
    VD_ASSERT(IsAligned(map_size, kSegmentSize) && "IsAligned(map_size, kSegmentSize)");
    VD_ASSERT(IsAligned(map_size, kPageMapSize) && "IsAligned(map_size, kPageMapSize)");
    bool committed = arena->m_Type == E_MEMORY_TYPE_CACHEABLE
                         ? pages->Commit(base, map_size, arena->m_Type, arena->m_PageType, arena->m_Access,
                                         E_MEMORY_TAG_CHUNK)
                         : pages->Commit(base, map_size, E_MEMORY_TYPE_CACHEABLE, arena->m_PageType,
                                         arena->m_HeaderAccess, E_MEMORY_TAG_CHUNK);
    if (!committed)
    {
        pages->Release(base);
        return nullptr;
    }
    SArenaChunk* chunk = reinterpret_cast<SArenaChunk*>(base);
    std::memset(static_cast<void*>(chunk), 0, offsetof(SArenaChunk, m_Runs));
    chunk->m_Address = Addr(base);
    chunk->m_Arena = arena;
    u32 header_pages = u32(arena->m_HeaderBytes / kSegmentSize);
    chunk->m_HeaderPages = header_pages;
    chunk->m_FreeBytes = arena->m_UsableBytes;
    u32 units = u32(map_size / kPageMapSize);
    for (u32 unit = 0; unit < units; ++unit)
        UnitSet(chunk, unit, true);
    chunk->m_Mapped = units;
    VD_ASSERT_TEXT(chunk->m_Mapped == (map_size / kSegmentSize) / (kPageMapSize / kSegmentSize), "chunk->m_Mapped == (num_mapped_segs / (kPageMapSize / kSegmentSize))");
    std::memset(static_cast<void*>(chunk->m_Runs), 0, sizeof(chunk->m_Runs));
    ArenaSetFreeRun(chunk, 0, kChunkPages);
    ArenaRunSplit(chunk, &chunk->m_Runs[0], header_pages, true);

    arena->m_Chunks.Insert(chunk);
    arena->m_Stats.m_Reserved += arena->m_ChunkSize;
    arena->m_Stats.m_Metadata += arena->m_HeaderBytes;
    arena->m_AllHeaderBytes += arena->m_HeaderBytes;
    arena->m_Stats.m_Committed += map_size;
    if (++arena->m_ChunkCount > arena->m_ChunkPeak)
        arena->m_ChunkPeak = arena->m_ChunkCount;
    MemoryOwnershipMark(Addr(base), arena->m_ChunkSize);
    return chunk;
}

void ArenaChunkFree(SArena* arena, SArenaChunk* chunk)
{
    arena->m_Chunks.Remove(chunk);
    if (chunk->m_PoolTags)
    {
        SMemoryContext* context = MemoryContextGet();
        if (context && context->m_Heaps[E_MEMORY_HEAP_ID_DEBUG].Free)
            context->m_Heaps[E_MEMORY_HEAP_ID_DEBUG].Free(context->m_Heaps[E_MEMORY_HEAP_ID_DEBUG].m_Instance,
                                                          chunk->m_PoolTags);
        chunk->m_PoolTags = nullptr;
    }
    u32 mapped = 0;
    for (u32 unit = 0; unit < kChunkPages / PAGES_PER_UNIT; ++unit)
        if (UnitCommitted(chunk, unit))
            ++mapped;
    VD_ASSERT(mapped == chunk->m_Mapped && "mapped == map_info.m_Count");
    u64 committed = u64(chunk->m_Mapped) * kPageMapSize;
    u64 base = chunk->m_Address;
    std::memset(chunk->m_PageMap, 0, sizeof(chunk->m_PageMap));
    MemoryOwnershipClear(base, arena->m_ChunkSize);
    arena->m_PageAllocator->Decommit(Ptr(base), arena->m_ChunkSize);
    arena->m_PageAllocator->Release(Ptr(base));
    arena->m_Stats.m_Reserved -= arena->m_ChunkSize;
    arena->m_Stats.m_Committed -= committed;
    arena->m_Stats.m_Metadata -= arena->m_HeaderBytes;
    arena->m_AllHeaderBytes -= arena->m_HeaderBytes;
    --arena->m_ChunkCount;
}

void* ArenaAllocHuge(SArena* arena, u64 size, u64 alignment, u32 tag)
{
    SArenaHugeBlock* record =
        static_cast<SArenaHugeBlock*>(ArenaAlloc(&g_BaseArena, sizeof(SArenaHugeBlock), 8, E_MEMORY_TAG_METADATA));
    if (!record)
        return nullptr;
    u32 page_type = MemoryChoosePageType(size, 0x4000, arena->m_Range, arena->m_Type, E_MEMORY_PAGE_TYPE_ALL);
    u64 page = MemoryGetPageSize(page_type);
    if (page == 0 || size > (1ull << 46))
    {
        ArenaFree(&g_BaseArena, record);
        return nullptr;
    }
    size = AlignUp(size, page);
    u64 alloc_align = alignment > arena->m_ChunkAlignment ? alignment : arena->m_ChunkAlignment;
    IPageAllocator* pages = arena->m_PageAllocator;
    void* address =
        pages->Reserve(size, alloc_align, arena->m_Range, arena->m_Type, page_type, arena->m_Access, E_MEMORY_TAG_CHUNK);
    if (address && !pages->Commit(address, size, arena->m_Type, page_type, arena->m_Access, E_MEMORY_TAG_CHUNK))
    {
        pages->Release(address);
        address = nullptr;
    }
    if (!address)
    {
        ArenaFree(&g_BaseArena, record);
        return nullptr;
    }
    VD_ASSERT(IsAligned(address, alloc_align) && "IsAligned(address, alloc_align)");
    record->m_Address = Addr(address);
    record->m_Size = size;
    record->m_Tag = tag;
    record->m_Arena = arena;
    MemoryOwnershipMark(Addr(address), size);
    {
        CMemoryLockGuard lock(&g_HugeLock);
        g_HugeTree.Insert(record);
    }
    CMemoryLockGuard lock(&arena->m_Lock);
    arena->m_Stats.m_Reserved += size;
    arena->m_Stats.m_Committed += size;
    arena->m_Stats.m_Active += size;
    ArenaAddTagBytes(arena, tag, i64(size), 1);
    arena->m_HugeBytes += size;
    if (arena->m_HugeBytes > arena->m_HugePeak)
        arena->m_HugePeak = arena->m_HugeBytes;
    return address;
}

u64 ArenaFreeHuge(void* address)
{
    VD_ASSERT_TEXT((Addr(address) & ~kChunkAddressMask) == 0, "((uintptr)address & ~kChunkAddressMask) == 0");
    SArenaHugeBlock* record;
    {
        CMemoryLockGuard lock(&g_HugeLock);
        record = g_HugeTree.Find(Addr(address));
        if (record)
            g_HugeTree.Remove(record);
    }
    VD_ASSERT(record && "arena_ref");
    if (!record)
        return 0;
    SArena* arena = record->m_Arena;
    u64 size = record->m_Size;
    u32 tag = record->m_Tag;
    ArenaFree(&g_BaseArena, record);
    MemoryOwnershipClear(Addr(address), size);
    arena->m_PageAllocator->Decommit(address, size);
    arena->m_PageAllocator->Release(address);
    CMemoryLockGuard lock(&arena->m_Lock);
    arena->m_Stats.m_Reserved -= size;
    arena->m_Stats.m_Committed -= size;
    arena->m_Stats.m_Active -= size;
    ArenaAddTagBytes(arena, tag, -i64(size), -1);
    arena->m_HugeBytes -= size;
    return size;
}

SArenaHugeBlock* ArenaHugeFind(const void* address)
{
    CMemoryLockGuard lock(&g_HugeLock);
    return g_HugeTree.Find(Addr(address));
}

bool IsHugeAddress(const void* address)
{
    return (Addr(address) & ~kChunkAddressMask) == 0;
}

SArena* ArenaOf(SArenaHeap* heap, u32 type)
{
    if (type > E_MEMORY_TYPE_WRITE_COMBINE || heap->m_Disabled[type])
        return nullptr;
    return &heap->m_Arenas[type];
}
} // namespace

// ---------------------------------------------------------------------------------------------
SArenaSizeClass g_ArenaSizeClasses[ARENA_BIN_COUNT];

const SArenaSizeClass* ArenaSizeClasses()
{
    return g_ArenaSizeClasses;
}

SArena* ArenaGetBase()
{
    return &g_BaseArena;
}

SArenaRun* ArenaEmptyRun()
{
    return &g_EmptyRun;
}

void ArenaAddTagBytes(SArena* arena, u32 tag, i64 bytes, i64 count)
{
    __atomic_fetch_add(&arena->m_Stats.m_Tags[tag][0], u64(bytes), __ATOMIC_RELAXED);
    __atomic_fetch_add(&arena->m_Stats.m_Tags[tag][1], u64(count), __ATOMIC_RELAXED);
}

void ArenaLibraryInit()
{
    CMemoryLockGuard lock(&g_LibraryLock);
    if (g_UseCount++ > 0)
        return;
    g_HugeLock.Init();
    g_HugeTree.Init();
    std::memset(static_cast<void*>(&g_EmptyRun), 0, sizeof(g_EmptyRun));
    g_EmptyRun.m_Bits = E_RUN_ALLOCATED | (kBinNone << E_RUN_BIN_SHIFT);
    ArenaSmallFillClasses(g_ArenaSizeClasses);
    g_SystemPageAllocator = new (g_SystemPageAllocatorStorage) CSystemPageAllocator();
    ArenaInit(&g_BaseArena, E_MEMORY_RANGE_SYSTEM, E_MEMORY_TYPE_CACHEABLE, g_SystemPageAllocator, 0);
}

void ArenaLibraryShutdown()
{
    CMemoryLockGuard lock(&g_LibraryLock);
    VD_ASSERT(g_UseCount > 0);
    if (g_UseCount == 0 || --g_UseCount > 0)
        return;
    // Memory still held is not given back; the state is set up afresh by the next initialisation.
    g_SystemPageAllocator = nullptr;
}

void ArenaInit(SArena* arena, u32 range, u32 type, IPageAllocator* page_allocator, u32 heap_flags)
{
    arena->m_Lock.Init();
    arena->m_PageAllocator = page_allocator;
    u8 flags = 0;
    if (heap_flags & E_MEMORY_FLAG_TAG)
        flags |= E_ARENA_FLAG_TAG;
    if (type == E_MEMORY_TYPE_CACHEABLE)
        flags |= E_ARENA_FLAG_CACHEABLE;
    if (range == E_MEMORY_RANGE_GRAPHICS)
        flags |= E_ARENA_FLAG_GRAPHICS;
    if (heap_flags & E_MEMORY_FLAG_DECOMMIT)
        flags |= E_ARENA_FLAG_DECOMMIT;
    if (heap_flags & E_MEMORY_FLAG_FILL)
        flags |= E_ARENA_FLAG_FILL;
    arena->m_Flags.store(flags);
    arena->m_Range = range;
    arena->m_Type = type;
    arena->m_SecondType = 0;
    arena->m_ChunkSize = arena->m_ChunkAlignment = arena->m_HeaderBytes = arena->m_UsableBytes =
        arena->m_LargestRun = 0;
    arena->m_PageType = 0;
    arena->m_Access = 0;
    arena->m_HeaderAccess = 0;
    if (MemoryChoosePageType(1, 0, range, type, E_MEMORY_PAGE_TYPE_ALL) != 0)
    {
        arena->m_ChunkSize = arena->m_ChunkAlignment = kChunkSize;
        arena->m_Access = range == E_MEMORY_RANGE_GRAPHICS ? 30 : 6;
        arena->m_HeaderAccess = 6;
        u32 mask = range == E_MEMORY_RANGE_GRAPHICS ? 4 : 7;
        if (type == E_MEMORY_TYPE_CACHEABLE)
        {
            arena->m_PageType = MemoryChoosePageType(kChunkSize, 0x10000, range, 0, mask);
            arena->m_HeaderBytes = kChunkHeaderBytes;
        }
        else
        {
            arena->m_PageType = MemoryChoosePageType(kChunkHeaderBytes, 0x1000, range, type, mask);
            u64 page = MemoryGetPageSize(arena->m_PageType);
            arena->m_HeaderBytes = AlignUp(kChunkHeaderBytes, page < kSegmentSize ? kSegmentSize : page);
        }
        arena->m_UsableBytes = kChunkSize - arena->m_HeaderBytes;
        arena->m_LargestRun = arena->m_UsableBytes < kLargestRunBytes ? arena->m_UsableBytes : kLargestRunBytes;
    }
    ArenaSmallInitBins(arena);
    arena->m_FreeRuns.Init();
    arena->m_Chunks.Init();
    arena->m_HugeBytes = arena->m_HugePeak = arena->m_ChunkCount = arena->m_ChunkPeak = 0;
    arena->m_RunPages = 0;
    arena->m_SmallRunPages.store(0);
    arena->m_AllHeaderBytes = 0;
    std::memset(&arena->m_Stats, 0, sizeof(arena->m_Stats));
    std::memset(arena->m_SpareTags, 0, sizeof(arena->m_SpareTags));
    arena->m_PurgeFloor = 0.2f;
    arena->m_PurgeThreshold = 0.2f;
    arena->m_PurgeMinCommitted = 2 * arena->m_ChunkSize;
    arena->m_CacheSlot = kArenaNoCacheSlot;
}

SArenaRun* ArenaAllocRun(SArena* arena, u32 pages, u32 align_pages, u32 tag, u32 limit)
{
    CMemoryLockGuard lock(&arena->m_Lock);
    u32 need = pages + align_pages - 1;
    SArenaRun* run = arena->m_FreeRuns.LowerBound({need, 0});
    SArenaChunk* chunk;
    if (run)
    {
        arena->m_FreeRuns.Remove(run);
        chunk = ArenaChunkOfRun(run);
    }
    else
    {
        if (pages > limit)
            return nullptr;
        chunk = ArenaChunkAlloc(arena);
        if (!chunk)
            return nullptr;
        run = &chunk->m_Runs[chunk->m_HeaderPages];
    }
    if (align_pages > 1)
    {
        u32 index = ArenaRunIndex(run);
        u32 aligned = u32(AlignUp(index, align_pages));
        if (aligned != index)
        {
            SArenaRun* split = ArenaRunSplit(chunk, run, aligned - index, false);
            VD_ASSERT(split != run && "split != run");
            VD_ASSERT((run->m_Bits & E_RUN_ALLOCATED) == 0 && "run->m_Allocated == 0");
            arena->m_FreeRuns.Insert(run);
            run = split;
        }
    }
    SArenaRun* rest = ArenaRunSplit(chunk, run, pages, true);
    VD_ASSERT_TEXT((rest == 0) || (rest->m_Bits & E_RUN_ALLOCATED) == 0, "(split == 0) || (split->m_Allocated == 0)");
    if (rest)
        arena->m_FreeRuns.Insert(rest);
    run->m_Left = nullptr;
    run->m_Right = nullptr;
    run->m_Tag = u8(tag);
    chunk->m_FreeBytes -= u64(pages) * kSegmentSize;
    arena->m_RunPages += pages;
    arena->m_Stats.m_Active += u64(pages) * kSegmentSize;
    ArenaAddTagBytes(arena, tag, i64(pages) * i64(kSegmentSize), 1);
    if (!ArenaRunCommit(arena, chunk, run))
    {
        ArenaFreeRun(arena, chunk, run);
        return nullptr;
    }
    return run;
}

void ArenaFreeRun(SArena* arena, SArenaChunk* chunk, SArenaRun* run)
{
    VD_ASSERT_TEXT((run->m_Bits & E_RUN_ALLOCATED) && "attempting to free memory that is not allocated.", "run->m_Allocated == 1 && \"attempting to free memory that is not allocated.\"");
    if (!(run->m_Bits & E_RUN_ALLOCATED))
        return;
    u32 len = ArenaRunLength(run);
    u32 index = ArenaRunIndex(run);
    arena->m_RunPages -= len;
    if (run->m_Bits & E_RUN_SMALL)
        arena->m_SmallRunPages.fetch_sub(len);
    arena->m_Stats.m_Active -= u64(len) * kSegmentSize;
    ArenaAddTagBytes(arena, run->m_Tag, -i64(len) * i64(kSegmentSize), -1);
    chunk->m_FreeBytes += u64(len) * kSegmentSize;

    // Clear every entry of the run so no stale flags are left behind for a later bad free to find.
    std::memset(static_cast<void*>(run), 0, sizeof(SArenaRun) * len);
    ArenaSetFreeRun(chunk, index, len);

    u32 next = index + len;
    if (next < kChunkPages && !(chunk->m_Runs[next].m_Bits & E_RUN_ALLOCATED))
    {
        SArenaRun* right = &chunk->m_Runs[next];
        arena->m_FreeRuns.Remove(right);
        u32 right_len = ArenaRunLength(right);
        std::memset(static_cast<void*>(right), 0, sizeof(SArenaRun));
        len += right_len;
        ArenaSetFreeRun(chunk, index, len);
    }
    if (index > chunk->m_HeaderPages)
    {
        const SArenaRun* before = &chunk->m_Runs[index - 1];
        u32 left_index = (before->m_Bits & E_RUN_CONTINUATION) ? index - ArenaRunLength(before) : index - 1;
        SArenaRun* left = &chunk->m_Runs[left_index];
        if (!(left->m_Bits & E_RUN_ALLOCATED))
        {
            VD_ASSERT_TEXT((left->m_Bits & E_RUN_ALLOCATED) == 0 && (run->m_Bits & E_RUN_ALLOCATED) == 0, "left->m_Allocated == 0 && right->m_Allocated == 0");
            arena->m_FreeRuns.Remove(left);
            std::memset(static_cast<void*>(run), 0, sizeof(SArenaRun));
            len += ArenaRunLength(left);
            index = left_index;
            run = left;
            ArenaSetFreeRun(chunk, index, len);
        }
    }
    run->m_Left = run->m_Right = nullptr;
    run->m_Free = 0;
    if (arena->m_Flags.load(std::memory_order_relaxed) & E_ARENA_FLAG_DECOMMIT)
        ArenaRunDecommit(arena, chunk, run);
    if (chunk->m_FreeBytes + arena->m_HeaderBytes == arena->m_ChunkSize)
        ArenaChunkFree(arena, chunk);
    else
    {
        VD_ASSERT((run->m_Bits & E_RUN_ALLOCATED) == 0 && "run->m_Allocated == 0");
        arena->m_FreeRuns.Insert(run);
    }
    ArenaMaybePurge(arena);
}

void* ArenaAlloc(SArena* arena, u64 size, u64 alignment, u32 tag)
{
    VD_ASSERT(IsPow2uint64(alignment) && "IsPow2uint64(align)");
    if (!IsPow2uint64(alignment) || !HasGeometry(arena))
        return nullptr;
    if (size < 8)
        size = 8;
    void* block = nullptr;
    if (ArenaAllocSmall(arena, size, alignment, tag, &block))
        return block;
    if (size > (1ull << 46))
        return nullptr;
    u64 align_pages = alignment < kSegmentSize ? 1 : alignment / kSegmentSize;
    u64 pages = (size + kSegmentSize - 1) / kSegmentSize;
    if ((align_pages + pages - 1) * kSegmentSize > arena->m_LargestRun)
        return ArenaAllocHuge(arena, size, alignment, tag);
    SArenaRun* run =
        ArenaAllocRun(arena, u32(pages), u32(align_pages), tag, u32(arena->m_LargestRun / kSegmentSize));
    return run ? ArenaRunAddress(run) : nullptr;
}

u64 ArenaFree(SArena* arena, void* address)
{
    SArenaChunk* chunk = ArenaChunkOf(address);
    u32 index = u32((Addr(address) - Addr(chunk)) / kSegmentSize);
    SArenaRun* entry = &chunk->m_Runs[index];
    u32 bits = entry->m_Bits;
    if (bits & E_RUN_SMALL)
        return ArenaFreeSmall(arena, entry, address);
    VD_ASSERT(IsAligned(address, kSegmentSize) && "IsAligned(address, kSegmentSize)");
    if (!IsAligned(address, kSegmentSize) || (bits & E_RUN_CONTINUATION) || index < chunk->m_HeaderPages)
    {
        // Inside a large run or a free run, or not at a page start: not a block of its own.
        VD_ASSERT(false && "invalid address used in call to memory free.");
        return 0;
    }
    CMemoryLockGuard lock(&arena->m_Lock);
    if (!(entry->m_Bits & E_RUN_ALLOCATED))
    {
        VD_ASSERT((entry->m_Bits & E_RUN_ALLOCATED) && "attempting to free memory that is not allocated.");
        return 0;
    }
    u64 bytes = u64(ArenaRunLength(entry)) * kSegmentSize;
    ArenaFreeRun(arena, chunk, entry);
    return bytes;
}

u64 ArenaGetSize(const void* address)
{
    if (IsHugeAddress(address))
    {
        SArenaHugeBlock* record = ArenaHugeFind(address);
        VD_ASSERT(record && "arena_ref");
        return record ? record->m_Size : 0;
    }
    SArenaChunk* chunk = ArenaChunkOf(address);
    SArenaRun* entry = &chunk->m_Runs[(Addr(address) - Addr(chunk)) / kSegmentSize];
    if (entry->m_Bits & E_RUN_SMALL)
    {
        while (entry->m_Bits & E_RUN_CONTINUATION)
            --entry;
        u32 bin = (entry->m_Bits >> E_RUN_BIN_SHIFT) & E_RUN_BIN_MASK;
        return bin < ARENA_BIN_COUNT ? g_ArenaSizeClasses[bin].m_Size : 0;
    }
    return u64(ArenaRunLength(entry)) * kSegmentSize;
}

u64 ArenaPurge(SArena* arena, u64 amount)
{
    ArenaSmallReleaseSpares(arena);
    CMemoryLockGuard lock(&arena->m_Lock);
    return ArenaPurgeLocked(arena, amount);
}

void ArenaGetStats(SArena* arena, SArenaStats* stats)
{
    // Blocks in this thread's cache go back first; those in other threads' caches count as free.
    ArenaCacheFlushOwn(arena);
    u64 cached[ARENA_BIN_COUNT] = {};
    ArenaCacheCount(arena, cached);
    {
        CMemoryLockGuard lock(&arena->m_Lock);
        std::memcpy(stats, &arena->m_Stats, sizeof(*stats));
        SArenaRun* largest = arena->m_FreeRuns.Last();
        stats->m_LargestFreeRun = largest ? u64(ArenaRunLength(largest)) * kSegmentSize : 0;
        stats->m_Tags[E_MEMORY_TAG_METADATA][0] = arena->m_AllHeaderBytes;
        stats->m_Tags[E_MEMORY_TAG_METADATA][1] = arena->m_ChunkCount;
    }
    u8 flags = arena->m_Flags.load();
    stats->m_Tags[63][0] = stats->m_Tags[63][1] = 0;
    if (flags & E_ARENA_FLAG_TAG)
        stats->m_Tags[E_MEMORY_TAG_POOLS][0] = stats->m_Tags[E_MEMORY_TAG_POOLS][1] = 0;
    for (u32 i = 0; i < ARENA_BIN_COUNT; ++i)
    {
        SArenaBin* bin = &arena->m_Bins[i];
        CMemoryLockGuard lock(&bin->m_Lock);
        stats->m_Bins[i].m_Size = bin->m_Class->m_Size;
        stats->m_Bins[i].m_Live = bin->m_Live > cached[i] ? bin->m_Live - cached[i] : 0;
        stats->m_Bins[i].m_Capacity = bin->m_SlotCapacity;
        if (bin->m_Spare)
        {
            // The spare run is free memory kept at hand: not active and not a pool.
            u64 bytes = u64(ArenaRunLength(bin->m_Spare)) * kSegmentSize;
            stats->m_Active = stats->m_Active > bytes ? stats->m_Active - bytes : 0;
            u64* pools = stats->m_Tags[E_MEMORY_TAG_POOLS];
            if (!(flags & E_ARENA_FLAG_TAG) && pools[1] > 0)
            {
                pools[0] = pools[0] > bytes ? pools[0] - bytes : 0;
                --pools[1];
            }
        }
        stats->m_Bins[i].m_BlocksPerRun = bin->m_Class->m_BlocksPerRun;
        stats->m_Bins[i].m_Waste = bin->m_Class->m_Waste;
    }
    std::memset(stats->m_ReservedArea, 0, sizeof(stats->m_ReservedArea));
    stats->m_Flags = u8(((flags & E_ARENA_FLAG_TAG) ? 0 : 1) | ((flags & E_ARENA_FLAG_TAG_FAILED) ? 2 : 0));
}

bool ArenaWalk(SArena* arena, MemoryWalkCallback callback, void* user)
{
    if (!HasGeometry(arena))
        return true;
    ArenaCacheFlushOwn(arena);
    for (SArenaBin& bin : arena->m_Bins)
        bin.m_Lock.Lock();
    bool go_on = true;
    {
        CMemoryLockGuard lock(&arena->m_Lock);
        for (SArenaChunk* chunk = arena->m_Chunks.First(); chunk && go_on; chunk = arena->m_Chunks.Next(chunk))
        {
            for (u32 index = chunk->m_HeaderPages; index < kChunkPages && go_on;)
            {
                SArenaRun* run = &chunk->m_Runs[index];
                u32 len = ArenaRunLength(run);
                if (len == 0)
                    break;
                if (run->m_Bits & E_RUN_ALLOCATED)
                {
                    if (run->m_Bits & E_RUN_SMALL)
                        go_on = ArenaSmallWalkRun(arena, run, callback, user);
                    else
                        go_on = callback(user, ArenaRunAddress(run), u64(len) * kSegmentSize, run->m_Tag,
                                         arena->m_Range, arena->m_Type);
                }
                index += len;
            }
        }
    }
    for (SArenaBin& bin : arena->m_Bins)
        bin.m_Lock.Unlock();
    if (!go_on)
        return false;
    CMemoryLockGuard lock(&g_HugeLock);
    for (SArenaHugeBlock* block = g_HugeTree.First(); block; block = g_HugeTree.Next(block))
    {
        if (block->m_Arena != arena)
            continue;
        if (!callback(user, Ptr(block->m_Address), block->m_Size, block->m_Tag, arena->m_Range, arena->m_Type))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Arena-heap operations.
namespace
{
/// Allocation when the calling thread's cache cannot serve it; kept out of line so the quick path
/// stays small.
__attribute__((noinline)) void* ArenaHeapAllocFull(SArena* arena, u64 size, u64 alignment, u32 tag)
{
    void* address = ArenaAlloc(arena, size, alignment, tag);
    if (!address && HasGeometry(arena))
    {
        ArenaPurge(arena, 0xFFFFFFFF);
        arena->m_PageAllocator->Flush();
        address = ArenaAlloc(arena, size, alignment, tag);
    }
    VD_ASSERT(IsAligned(address, alignment) && "IsAligned(address, align)");
    return address;
}

/// Free when the calling thread's cache cannot take the block.
__attribute__((noinline)) i32 ArenaHeapFreeFull(void* pointer)
{
    if (!MemoryOwnershipTest(pointer))
    {
        VD_ASSERT(false && "invalid address used in call to memory free.");
        return E_MEMORY_RESULT_INVALID_ADDRESS;
    }
    if (IsHugeAddress(pointer))
        ArenaFreeHuge(pointer);
    else
    {
        SArenaChunk* chunk = ArenaChunkOf(pointer);
        ArenaFree(chunk->m_Arena, pointer);
    }
    return 0;
}
} // namespace

void* ArenaHeapAlloc(void* instance, u64 size, u64 alignment, u32 tag, u32 type)
{
    SArena* arena = ArenaOf(static_cast<SArenaHeap*>(instance), type);
    if (!arena)
        return nullptr;
    if (type == E_MEMORY_TYPE_CACHEABLE)
        if (void* block = ArenaAllocQuick(arena, size, alignment))
            return block;
    return ArenaHeapAllocFull(arena, size, alignment, tag);
}

bool ArenaHeapOwns(void* instance, const void* pointer)
{
    if (!pointer || !MemoryOwnershipTest(pointer))
        return false;
    SArenaHeap* heap = static_cast<SArenaHeap*>(instance);
    SArena* arena;
    if (IsHugeAddress(pointer))
    {
        SArenaHugeBlock* record = ArenaHugeFind(pointer);
        if (!record)
            return false;
        arena = record->m_Arena;
    }
    else
        arena = ArenaChunkOf(pointer)->m_Arena;
    return arena == &heap->m_Arenas[0] || arena == &heap->m_Arenas[1];
}

u64 ArenaHeapGetSize(void* instance, void* pointer)
{
    if (!ArenaHeapOwns(instance, pointer))
        return 0;
    return ArenaGetSize(pointer);
}

i32 ArenaHeapFree(void* instance, void* pointer)
{
    (void)instance;
    if (!pointer)
        return 0;
    if (MemoryOwnershipTest(pointer) && !IsHugeAddress(pointer) && ArenaFreeQuick(ArenaChunkOf(pointer)->m_Arena, pointer))
        return 0;
    return ArenaHeapFreeFull(pointer);
}

u32 ArenaHeapGetType(void* instance, void* pointer)
{
    if (!ArenaHeapOwns(instance, pointer))
        return 2;
    if (IsHugeAddress(pointer))
    {
        SArenaHugeBlock* record = ArenaHugeFind(pointer);
        return record ? record->m_Arena->m_Type : 2;
    }
    return ArenaChunkOf(pointer)->m_Arena->m_Type;
}

void* ArenaHeapRealloc(void* instance, void* pointer, u64 size, u64 alignment, u32 tag, u32 type)
{
    if (!pointer)
        return ArenaHeapAlloc(instance, size, alignment, tag, type);
    u64 old_size = ArenaHeapGetSize(instance, pointer);
    if (old_size == size)
        return pointer;
    void* block = ArenaHeapAlloc(instance, size, alignment, tag, type);
    if (!block)
        return nullptr;
    std::memcpy(block, pointer, old_size < size ? old_size : size);
    ArenaHeapFree(instance, pointer);
    return block;
}

i32 ArenaHeapGetStats(void* instance, i32, SMemoryHeapStats* stats)
{
    SArenaHeap* heap = static_cast<SArenaHeap*>(instance);
    std::memset(stats, 0, sizeof(*stats));
    for (u32 type = 0; type < E_MEMORY_TYPE_COUNT; ++type)
    {
        if (heap->m_Disabled[type])
            continue;
        stats->m_Range = heap->m_Arenas[type].m_Range;
        stats->m_TypeMask |= 1u << type;
        ArenaGetStats(&heap->m_Arenas[type], &stats->m_Arenas[type]);
    }
    return 0;
}

i32 ArenaHeapCollect(void* instance, const SMemoryCollectParams* params)
{
    if (!params || !(params->m_Flags & 1))
        return E_MEMORY_RESULT_NOT_SUPPORTED;
    SArenaHeap* heap = static_cast<SArenaHeap*>(instance);
    ArenaCacheFlushAll();
    for (u32 type = 0; type < E_MEMORY_TYPE_COUNT; ++type)
    {
        if (heap->m_Disabled[type])
            continue;
        SArena* arena = &heap->m_Arenas[type];
        ArenaCacheFlushOwn(arena);
        if (params->m_Amount)
            ArenaPurge(arena, params->m_Amount);
        else
        {
            ArenaPurge(arena, 0xFFFFFFFF);
            if (arena->m_PageAllocator)
                arena->m_PageAllocator->Flush();
        }
    }
    return 0;
}

bool ArenaHeapWalk(void* instance, MemoryWalkCallback callback, i32, void* user)
{
    SArenaHeap* heap = static_cast<SArenaHeap*>(instance);
    for (u32 type = 0; type < E_MEMORY_TYPE_COUNT; ++type)
        if (!heap->m_Disabled[type] && !ArenaWalk(&heap->m_Arenas[type], callback, user))
            return false;
    return true;
}

i32 ArenaHeapInit(void* instance, const SMemoryHeapParams* params)
{
    if ((params->m_Base == 0) != (params->m_Size == 0))
        return E_MEMORY_RESULT_INVALID_PARAMETERS;
    SArenaHeap* heap = static_cast<SArenaHeap*>(instance);
    ArenaLibraryInit();
    IPageAllocator* pages = g_SystemPageAllocator;
    for (u32 type = 0; type < E_MEMORY_TYPE_COUNT; ++type)
    {
        heap->m_UsesFixed[type] = false;
        heap->m_Disabled[type] = !(params->m_TypeMask & (1u << type));
        if (heap->m_Disabled[type])
            continue;
        if (type == 0 && params->m_Base)
        {
            pages = new (heap->m_FixedStorage[0]) CFixedRangePageAllocator(*params);
            heap->m_UsesFixed[0] = true;
        }
        ArenaInit(&heap->m_Arenas[type], params->m_Range, type, pages, params->m_Flags);
        if (HasGeometry(&heap->m_Arenas[type]))
            ArenaCacheAttach(&heap->m_Arenas[type]);
    }
    return 0;
}

void ArenaHeapShutdown(void* instance)
{
    SArenaHeap* heap = static_cast<SArenaHeap*>(instance);
    for (u32 type = 0; type < E_MEMORY_TYPE_COUNT; ++type)
    {
        if (heap->m_Disabled[type])
            continue;
        ArenaCacheDetach(&heap->m_Arenas[type]);
        if (heap->m_UsesFixed[type])
        {
            reinterpret_cast<CFixedRangePageAllocator*>(heap->m_FixedStorage[type])->Shutdown();
            heap->m_UsesFixed[type] = false;
        }
    }
    ArenaLibraryShutdown();
}

SMemoryHeap ArenaHeapMake(SArenaHeap* instance)
{
    SMemoryHeap heap = {instance,         &ArenaHeapAlloc,   &ArenaHeapRealloc, &ArenaHeapGetSize,
                        &ArenaHeapFree,   &ArenaHeapGetStats, &ArenaHeapCollect, &ArenaHeapWalk,
                        &ArenaHeapInit,   &ArenaHeapShutdown};
    return heap;
}
