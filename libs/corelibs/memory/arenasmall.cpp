// Small blocks of the arena: 87 size classes, one bin per class with its own lock, runs cut into
// equal blocks tracked by a bit mask (up to 32 blocks) or a free list threaded through the blocks,
// and the per-thread caches that let most small allocations and frees run without a lock.
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>

#include "libs/corelibs/memory/arena.h"
#include "libs/corelibs/base/assert.h"

namespace
{
struct SSpanRow
{
    u32 m_Pages;
    u32 m_Sizes[8];
};

// Pages per run chosen to reduce waste; every other size uses ceil(size / 4096) pages.
const SSpanRow g_SpanRows[] = {
    {2, {896, 1024, 1152, 2048, 8192}},
    {3, {384, 432, 640, 768, 1536, 3072, 6144, 12288}},
    {4, {496, 704, 960, 1088, 4096, 16384}},
    {5, {112, 160, 320, 416, 464, 1280, 5120, 10240}},
    {7, {304, 1792, 7168, 14336}},
    {8, {832, 1408}},
    {9, {1472, 1600, 9216}},
    {11, {11264}},
    {13, {13312}},
    {15, {15360}},
};

u32 SpanOf(u32 size)
{
    for (const SSpanRow& row : g_SpanRows)
        for (u32 s : row.m_Sizes)
            if (s == size)
                return row.m_Pages;
    return size < kSegmentSize ? 1 : u32((size + kSegmentSize - 1) / kSegmentSize);
}

inline u64 Addr(const void* p)
{
    return u64(reinterpret_cast<uintptr_t>(p));
}

SArenaBin* BinOfRun(SArena* arena, const SArenaRun* run)
{
    u32 bin = (run->m_Bits >> E_RUN_BIN_SHIFT) & E_RUN_BIN_MASK;
    return bin < ARENA_BIN_COUNT ? &arena->m_Bins[bin] : nullptr;
}

/// Takes one block from a run; null when it has none. The bin lock is held.
u8* TakeBlock(SArenaRun* run, u32 size)
{
    if (run->m_Bits & E_RUN_FREE_LIST)
    {
        u32 word = run->m_Free;
        u32 count = word & 0xFFFF;
        u32 head = word >> 16;
        if (count == 0 || head == 1)
            return nullptr;
        u8* base = ArenaRunAddress(run);
        u8* block;
        if (head & 1)
        {
            u32 k = (head - 1) / 2;
            block = base + u64(k - 1) * size;
            head -= 2;
        }
        else
        {
            block = base + u64(head) * 4;
            u16 next;
            std::memcpy(&next, block, sizeof(next));
            head = next;
        }
        run->m_Free = (head << 16) | (count - 1);
        return block;
    }
    u32 mask = run->m_Free;
    if (mask == 0)
        return nullptr;
    u32 index = u32(__builtin_ctz(mask));
    run->m_Free = mask & (mask - 1);
    return ArenaRunAddress(run) + u64(index) * size;
}

#if VD_ASSERTS_ENABLED
/// Quick double-free check of a free-list run: the run is not already all free, the block is not
/// among the never-used ones and not one of the first free-list links. Costs a few loads.
[[maybe_unused]] bool FreeListLooksFree(const SArenaRun* run, const u8* base, u64 offset, u32 size, u32 blocks)
{
    u32 word = run->m_Free;
    if ((word & 0xFFFF) >= blocks)
        return true;
    u32 head = word >> 16;
    for (u32 step = 0; step < 8; ++step)
    {
        if (head & 1)
        {
            u32 k = (head - 1) / 2;
            return offset / size < k;
        }
        if (u64(head) * 4 == offset)
            return true;
        u16 next;
        std::memcpy(&next, base + u64(head) * 4, sizeof(next));
        head = next;
    }
    return false;
}
#endif

void PoolTagsAttach(SArena* arena, SArenaBin* bin, SArenaRun* run, u32 blocks)
{
    u8 flags = arena->m_Flags.load(std::memory_order_relaxed);
    if (!(flags & E_ARENA_FLAG_TAG) || (flags & E_ARENA_FLAG_TAG_FAILED))
        return;
    SMemoryContext* context = MemoryContextGet();
    SMemoryHeap* debug = context ? &context->m_Heaps[E_MEMORY_HEAP_ID_DEBUG] : nullptr;
    if (!debug || !debug->Alloc)
    {
        arena->m_Flags.fetch_or(E_ARENA_FLAG_TAG_FAILED);
        return;
    }
    SArenaChunk* chunk = ArenaChunkOfRun(run);
    if (!chunk->m_PoolTags)
    {
        CMemoryLockGuard lock(&arena->m_Lock);
        if (!chunk->m_PoolTags)
        {
            u8** table = static_cast<u8**>(
                debug->Alloc(debug->m_Instance, kChunkPages * sizeof(u8*), 8, E_MEMORY_TAG_METADATA, 0));
            if (!table)
            {
                arena->m_Flags.fetch_or(E_ARENA_FLAG_TAG_FAILED);
                return;
            }
            std::memset(table, 0, kChunkPages * sizeof(u8*));
            chunk->m_PoolTags = table;
        }
    }
    u32 bin_index = u32(bin - arena->m_Bins);
    u8* tags = arena->m_SpareTags[bin_index];
    if (tags)
        arena->m_SpareTags[bin_index] = nullptr;
    else
        tags = static_cast<u8*>(debug->Alloc(debug->m_Instance, blocks, 1, E_MEMORY_TAG_METADATA, 0));
    u32 index = ArenaRunIndex(run);
    VD_ASSERT_TEXT(chunk->m_PoolTags[index] == 0, "chunk->m_PoolTags[run_index] == 0");
    chunk->m_PoolTags[index] = tags;
    if (!tags)
        arena->m_Flags.fetch_or(E_ARENA_FLAG_TAG_FAILED);
}

void PoolTagsDetach(SArena* arena, SArenaBin* bin, SArenaRun* run)
{
    if (!(arena->m_Flags.load(std::memory_order_relaxed) & E_ARENA_FLAG_TAG))
        return;
    SArenaChunk* chunk = ArenaChunkOfRun(run);
    if (!chunk->m_PoolTags)
        return;
    u32 index = ArenaRunIndex(run);
    u8* tags = chunk->m_PoolTags[index];
    chunk->m_PoolTags[index] = nullptr;
    if (!tags)
        return;
    u32 bin_index = u32(bin - arena->m_Bins);
    {
        CMemoryLockGuard lock(&bin->m_Lock);
        if (!arena->m_SpareTags[bin_index])
        {
            arena->m_SpareTags[bin_index] = tags;
            return;
        }
    }
    SMemoryContext* context = MemoryContextGet();
    if (context && context->m_Heaps[E_MEMORY_HEAP_ID_DEBUG].Free)
        context->m_Heaps[E_MEMORY_HEAP_ID_DEBUG].Free(context->m_Heaps[E_MEMORY_HEAP_ID_DEBUG].m_Instance, tags);
}
/// First entry of the run that holds a small block.
SArenaRun* RunOfBlock(const void* block)
{
    SArenaChunk* chunk = ArenaChunkOf(block);
    SArenaRun* run = &chunk->m_Runs[(Addr(block) - Addr(chunk)) / kSegmentSize];
    while (run->m_Bits & E_RUN_CONTINUATION)
        --run;
    return run;
}

/// Index of a block in its run from its byte offset (exact for every offset inside a run).
inline u64 BlockIndex(const SArenaSizeClass* c, u64 offset)
{
    return (offset * c->m_Reciprocal) >> 32;
}

/// Double-free check of a block, the bin lock held: false, after reporting it, when the block is
/// already free in its run or (cached) already sits in this thread's cache.
bool BlockIsAllocated(const SArenaRun* run, const SArenaSizeClass* c, u64 offset, bool cached)
{
    if (run->m_Bits & E_RUN_FREE_LIST)
    {
        bool free = cached || (run->m_Free & 0xFFFF) >= c->m_BlocksPerRun;
#if VD_ASSERTS_ENABLED
        free = free || FreeListLooksFree(run, ArenaRunAddress(run), offset, c->m_Size, c->m_BlocksPerRun);
#endif
        VD_ASSERT(!free && "attempting to free memory that is not allocated.");
        return !free;
    }
    u64 index = BlockIndex(c, offset);
    VD_ASSERT_TEXT(index < QXV_MAX_BITMASK_ALLOCATIONS, "index >=0 && index < QXV_MAX_BITMASK_ALLOCATIONS");
    u32 mask = 1u << index;
    // The run's free blocks, with this one added when it sits in the cache.
    u32 free_mask = run->m_Free | (cached ? mask : 0);
    const u32* bitmask = &free_mask;
    VD_ASSERT((*bitmask & mask) == 0);
    return (*bitmask & mask) == 0;
}

enum EPutResult : u32
{
    E_PUT_REJECTED,
    E_PUT_DONE,
    E_PUT_EMPTY,
};

/// Puts a block back into its run and keeps the bin's lists and counts in step; the bin lock is held.
/// A block that is already free is rejected and changes nothing; a run that empties is taken off the
/// bin's lists (E_PUT_EMPTY) for the caller to keep as the spare or give back.
EPutResult PutBlock(SArenaBin* bin, SArenaRun* run, u8* block, u64 offset)
{
    const SArenaSizeClass* c = bin->m_Class;
    bool empty;
    bool was_full;
    if (run->m_Bits & E_RUN_FREE_LIST)
    {
        u32 word = run->m_Free;
        u32 count = word & 0xFFFF;
        if (count >= c->m_BlocksPerRun)
            return E_PUT_REJECTED;
        u16 head = u16(word >> 16);
        std::memcpy(block, &head, sizeof(head));
        run->m_Free = (u32(offset / 4) << 16) | (count + 1);
        empty = count + 1 == c->m_BlocksPerRun;
        was_full = count == 0;
    }
    else
    {
        u32 mask = 1u << BlockIndex(c, offset);
        if (run->m_Free & mask)
            return E_PUT_REJECTED;
        was_full = run->m_Free == 0;
        run->m_Free |= mask;
        empty = run->m_Free == c->m_FullMask;
    }
    --bin->m_Live;
    if (empty)
    {
        if (bin->m_Current == run)
            bin->m_Current = ArenaEmptyRun();
        else if (c->m_BlocksPerRun > 1)
            bin->m_Tree.Remove(run);
        bin->m_SlotCapacity -= c->m_BlocksPerRun;
        return E_PUT_EMPTY;
    }
    if (was_full && bin->m_Current != run)
        bin->m_Tree.Insert(run);
    return E_PUT_DONE;
}

/// Keeps an emptied run as the bin's spare when it has none; otherwise returns it to be given back.
/// The bin lock is held.
SArenaRun* KeepAsSpare(SArenaBin* bin, SArenaRun* run)
{
    if (bin->m_Spare)
        return run;
    bin->m_Spare = run;
    return nullptr;
}

// ---- Thread caches -------------------------------------------------------------------------------

/// Most blocks a cache bin holds, and how many bytes' worth a bin aims at.
constexpr u32 kCacheBinMax = 64;
constexpr u32 kCacheBinMin = 2;
constexpr u32 kCacheBinBytes = 8192;

// The list of every thread's caches, the slots and the identities; the lock is never held while a
// thread cache is created under a bin lock (see t_CacheBusy).
CMemoryLock g_CacheLock;
SArenaThreadCache* g_CacheList = nullptr;
u32 g_CacheSlotsUsed = 0;
bool g_CacheKeyMade = false;
pthread_key_t g_CacheKey;
u32 g_CacheBlockSlots = 0;
/// Non-zero while this thread works on a bin or run for its cache: nested allocations (the Debug
/// heap's tag tables) then go straight to the bins instead of creating or flushing caches.
constinit thread_local u32 t_CacheBusy = 0;

class CCacheBusy
{
public:
    CCacheBusy() { ++t_CacheBusy; }
    ~CCacheBusy() { --t_CacheBusy; }
    CCacheBusy(const CCacheBusy&) = delete;
    CCacheBusy& operator=(const CCacheBusy&) = delete;
};

/// Gives an emptied run back to the arena; no bin lock is held.
void ReleaseRun(SArena* arena, SArenaBin* bin, SArenaRun* run)
{
    CCacheBusy busy;
    PoolTagsDetach(arena, bin, run);
    run->m_Left = nullptr;
    run->m_Right = nullptr;
    run->m_Tag = E_MEMORY_TAG_POOLS;
    CMemoryLockGuard lock(&arena->m_Lock);
    ArenaFreeRun(arena, ArenaChunkOfRun(run), run);
}

/// Makes the next run the bin's current one when the current is used up: a run with free blocks, the
/// spare, or (when allowed) a new run. False when there is none. The bin lock is held.
bool NextRun(SArena* arena, SArenaBin* bin, bool allow_new)
{
    SArenaRun* run = bin->m_Tree.First();
    if (run)
        bin->m_Tree.Remove(run);
    else if (bin->m_Spare)
    {
        run = bin->m_Spare;
        bin->m_Spare = nullptr;
        bin->m_SlotCapacity += bin->m_Class->m_BlocksPerRun;
    }
    else
    {
        if (!allow_new)
            return false;
        CCacheBusy busy;
        run = ArenaNewSmallRun(arena, bin);
        if (!run)
            return false;
        bin->m_SlotCapacity += bin->m_Class->m_BlocksPerRun;
    }
    bin->m_Current = run;
    return true;
}

/// Returns the n oldest blocks of a cache bin to their runs in one pass under the bin lock; runs that
/// empty become the spare or go back to the arena.
void FlushBin(SArena* arena, SArenaThreadCache* cache, u32 index, u32 n)
{
    SArenaCacheBin& cached = cache->m_Bins[index];
    u32 have = cached.m_Count.load(std::memory_order_relaxed);
    if (n > have)
        n = have;
    if (n == 0)
        return;
    CCacheBusy busy;
    SArenaBin* bin = &arena->m_Bins[index];
    SArenaRun* release[kCacheBinMax];
    u32 released = 0;
    bin->m_Lock.Lock();
    for (u32 i = 0; i < n; ++i)
    {
        u8* block = static_cast<u8*>(cached.m_Blocks[i]);
        SArenaRun* run = RunOfBlock(block);
        if (PutBlock(bin, run, block, Addr(block) - Addr(ArenaRunAddress(run))) != E_PUT_EMPTY)
            continue;
        if (SArenaRun* rest = KeepAsSpare(bin, run))
            release[released++] = rest;
    }
    std::memmove(cached.m_Blocks, cached.m_Blocks + n, sizeof(void*) * (have - n));
    cached.m_Count.store(have - n, std::memory_order_relaxed);
    bin->m_Lock.Unlock();
    for (u32 i = 0; i < released; ++i)
        ReleaseRun(arena, bin, release[i]);
}

/// Returns every block of a cache to its arena.
void FlushCache(SArenaThreadCache* cache)
{
    for (u32 index = 0; index < ARENA_BIN_COUNT; ++index)
        FlushBin(cache->m_Arena, cache, index, kCacheBinMax);
}

/// Fills an empty cache bin from the bin with up to half its room, in the order the bin hands blocks
/// out; false when not one block could be had.
bool RefillBin(SArena* arena, SArenaThreadCache* cache, u32 index)
{
    SArenaCacheBin& cached = cache->m_Bins[index];
    SArenaBin* bin = &arena->m_Bins[index];
    u32 want = cached.m_Max / 2 ? cached.m_Max / 2 : 1;
    u32 size = bin->m_Class->m_Size;
    void* taken[kCacheBinMax];
    u32 got = 0;
    CCacheBusy busy;
    bin->m_Lock.Lock();
    while (got < want)
    {
        u8* block = TakeBlock(bin->m_Current, size);
        if (block)
            taken[got++] = block;
        else if (!NextRun(arena, bin, got == 0)) // a new run only when nothing was found
            break;
    }
    bin->m_Live += got;
    bin->m_Lock.Unlock();
    for (u32 i = 0; i < got; ++i)
        cached.m_Blocks[got - 1 - i] = taken[i];
    cached.m_Count.store(got, std::memory_order_relaxed);
    return got > 0;
}

/// Gives a finishing thread's cached blocks back and unmaps its caches.
void CacheThreadExit(void*)
{
    CCacheBusy busy;
    CMemoryLockGuard lock(&g_CacheLock);
    for (SArenaThreadCache*& slot : t_ArenaCaches)
    {
        SArenaThreadCache* cache = slot;
        if (!cache)
            continue;
        slot = nullptr;
        if (cache->m_Arena)
            FlushCache(cache);
        if (cache->m_Prev)
            cache->m_Prev->m_Next = cache->m_Next;
        else
            g_CacheList = cache->m_Next;
        if (cache->m_Next)
            cache->m_Next->m_Prev = cache->m_Prev;
        munmap(cache, cache->m_MapSize);
    }
}

/// True when the quick paths may serve the arena: fills and tag bookkeeping need the full path.
bool QuickAllowed(const SArena* arena)
{
    return !(arena->m_Flags.load(std::memory_order_relaxed) & (E_ARENA_FLAG_TAG | E_ARENA_FLAG_FILL));
}

/// The calling thread's cache of an arena when the quick look finds none that is ready: returns the
/// blocks of every cache a collect asked for, makes or rebinds the cache. Null while the thread is
/// inside a cache operation, at exit, or when no cache can be had.
SArenaThreadCache* CacheOfSlow(SArena* arena)
{
    if (t_CacheBusy)
        return nullptr;
    CCacheBusy busy;
    for (SArenaThreadCache* cache : t_ArenaCaches)
        if (cache && cache->m_FlushRequested.load(std::memory_order_relaxed))
        {
            cache->m_FlushRequested.store(0, std::memory_order_relaxed);
            if (cache->m_Arena)
            {
                FlushCache(cache);
                cache->m_Quick.store(QuickAllowed(cache->m_Arena) ? cache->m_Arena : nullptr, std::memory_order_relaxed);
            }
        }
    u32 slot = arena->m_CacheSlot;
    SArenaThreadCache* cache = t_ArenaCaches[slot];
    if (cache && cache->m_Arena == arena)
        return cache;
    CMemoryLockGuard lock(&g_CacheLock);
    if (!cache)
    {
        u64 map_size = AlignUp(sizeof(SArenaThreadCache) + sizeof(void*) * u64(g_CacheBlockSlots), 0x1000);
        void* map = mmap(nullptr, map_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return nullptr;
        cache = static_cast<SArenaThreadCache*>(map);
        cache->m_MapSize = map_size;
        void** blocks = reinterpret_cast<void**>(cache + 1);
        const SArenaSizeClass* classes = ArenaSizeClasses();
        for (u32 i = 0; i < ARENA_BIN_COUNT; ++i)
        {
            cache->m_Bins[i].m_Max = classes[i].m_CacheMax;
            cache->m_Bins[i].m_Blocks = blocks + classes[i].m_CacheOffset;
        }
        cache->m_Next = g_CacheList;
        if (g_CacheList)
            g_CacheList->m_Prev = cache;
        g_CacheList = cache;
        t_ArenaCaches[slot] = cache;
        pthread_setspecific(g_CacheKey, t_ArenaCaches);
    }
    // A cache found here belonged to an arena since shut down and was emptied then.
    cache->m_Arena = arena;
    cache->m_Quick.store(QuickAllowed(arena) ? arena : nullptr, std::memory_order_relaxed);
    return cache;
}

/// The calling thread's cache of an arena, or null when the arena works without one.
inline SArenaThreadCache* CacheOf(SArena* arena, u8 flags)
{
    if (!(flags & E_ARENA_FLAG_THREAD_CACHE))
        return nullptr;
    SArenaThreadCache* cache = t_ArenaCaches[arena->m_CacheSlot];
    if (cache && cache->m_Arena == arena && !cache->m_FlushRequested.load(std::memory_order_relaxed)) [[likely]]
        return cache;
    return CacheOfSlow(arena);
}
} // namespace

constinit thread_local SArenaThreadCache* t_ArenaCaches[kArenaCacheSlots + 1]
    __attribute__((tls_model("initial-exec"))) = {};

void ArenaSmallFillClasses(SArenaSizeClass* classes)
{
    u32 cache_offset = 0;
        for (u32 i = 0; i < ARENA_BIN_COUNT; ++i)
    {
        u32 size;
        if (i == 0)
            size = 8;
        else if (i <= 32)
            size = 16 * i;
        else if (i <= 56)
            size = 512 + 64 * (i - 32);
        else
            size = 3072 + 1024 * (i - 57);
        SArenaSizeClass& c = classes[i];
        c.m_Size = size;
        c.m_Pages = SpanOf(size);
        VD_ASSERT(c.m_Pages * kSegmentSize >= size && "span * kSegmentSize >= block_size");
        VD_ASSERT(c.m_Pages <= kMaxSpanCount && "span <= kMaxSpanCount");
        c.m_BlocksPerRun = u32(c.m_Pages * kSegmentSize / size);
        c.m_Waste = u32(c.m_Pages * kSegmentSize % size);
        if (c.m_BlocksPerRun > QXV_MAX_BITMASK_ALLOCATIONS)
            c.m_FullMask = 0;
        else if (c.m_BlocksPerRun == 32)
            c.m_FullMask = 0xFFFFFFFFu;
        else
            c.m_FullMask = (1u << c.m_BlocksPerRun) - 1;
        i32 shift = i32(Log2uint32(size)) - 12;
        c.m_AlignPages = shift > 0 ? 1u << shift : 1u;
        c.m_Index = i;
        c.m_Reciprocal = u32(((1ull << 32) + size - 1) / size);
        u32 cache_max = kCacheBinBytes / size;
        cache_max = cache_max > kCacheBinMax ? kCacheBinMax : cache_max < kCacheBinMin ? kCacheBinMin : cache_max;
        c.m_CacheMax = size <= kSmallMaxSize ? cache_max : 0;
        c.m_CacheOffset = cache_offset;
        cache_offset += c.m_CacheMax;
    }
    g_CacheBlockSlots = cache_offset;
}

void ArenaSmallInitBins(SArena* arena)
{
    const SArenaSizeClass* classes = ArenaSizeClasses();
    for (u32 i = 0; i < ARENA_BIN_COUNT; ++i)
    {
        SArenaBin& bin = arena->m_Bins[i];
        bin.m_Lock.Init();
        bin.m_Class = &classes[i];
        bin.m_Current = ArenaEmptyRun();
        bin.m_Tree.Init();
        bin.m_Spare = nullptr;
        bin.m_SlotCapacity = 0;
        bin.m_Live = 0;
    }
}

SArenaRun* ArenaNewSmallRun(SArena* arena, SArenaBin* bin)
{
    const SArenaSizeClass* c = bin->m_Class;
    SArenaRun* run = ArenaAllocRun(arena, c->m_Pages, c->m_AlignPages, E_MEMORY_TAG_POOLS, ~0u);
    if (!run)
        return nullptr;
    u32 len = ArenaRunLength(run);
    {
        // The page entries are marked under the arena lock: a neighbour's free reads them (to merge free
        // runs) under that lock.
        CMemoryLockGuard lock(&arena->m_Lock);
        run->m_Bits |= E_RUN_SMALL | (c->m_Index << E_RUN_BIN_SHIFT);
        if (c->m_FullMask)
            run->m_Free = c->m_FullMask;
        else
        {
            run->m_Bits |= E_RUN_FREE_LIST;
            run->m_Free = ((2 * c->m_BlocksPerRun + 1) << 16) | c->m_BlocksPerRun;
        }
        for (u32 i = 1; i < len; ++i)
        {
            run[i].m_Bits |= E_RUN_SMALL | E_RUN_CONTINUATION;
            run[i].m_Free = i; // the way back to the first entry, for the quick free
        }
    }
    arena->m_SmallRunPages.fetch_add(len);
    PoolTagsAttach(arena, bin, run, c->m_BlocksPerRun);
    return run;
}

bool ArenaAllocSmall(SArena* arena, u64 size, u64 alignment, u32 tag, void** out)
{
    u64 round = alignment;
    if (arena->m_Type != E_MEMORY_TYPE_CACHEABLE && round < 128)
        round = 128;
    size = AlignUp(size, round);
    if (size > kSmallMaxSize)
        return false;
    u32 index = ArenaSizeClassIndex(size);
    const SArenaSizeClass* c = &g_ArenaSizeClasses[index];
    u8 flags = arena->m_Flags.load(std::memory_order_relaxed);
    u8* block;
    if (SArenaThreadCache* cache = CacheOf(arena, flags))
    {
        SArenaCacheBin& cached = cache->m_Bins[index];
        u32 count = cached.m_Count.load(std::memory_order_relaxed);
        if (count == 0)
        {
            if (!RefillBin(arena, cache, index))
            {
                *out = nullptr;
                return true;
            }
            count = cached.m_Count.load(std::memory_order_relaxed);
        }
        block = static_cast<u8*>(cached.m_Blocks[--count]);
        cached.m_Count.store(count, std::memory_order_relaxed);
    }
    else
    {
        SArenaBin* bin = &arena->m_Bins[index];
        bin->m_Lock.Lock();
        block = TakeBlock(bin->m_Current, c->m_Size);
        if (!block)
        {
            if (!NextRun(arena, bin, true))
            {
                bin->m_Lock.Unlock();
                *out = nullptr;
                return true;
            }
            block = TakeBlock(bin->m_Current, c->m_Size);
        }
        ++bin->m_Live;
        bin->m_Lock.Unlock();
    }

    if (flags & E_ARENA_FLAG_FILL)
        std::memset(block, 0xCD, c->m_Size);
    if (flags & E_ARENA_FLAG_TAG)
    {
        SArenaRun* run = RunOfBlock(block);
        SArenaChunk* chunk = ArenaChunkOfRun(run);
        u8* tags = chunk->m_PoolTags ? chunk->m_PoolTags[ArenaRunIndex(run)] : nullptr;
        if (tags)
        {
            tags[BlockIndex(c, u64(block - ArenaRunAddress(run)))] = u8(tag);
            ArenaAddTagBytes(arena, tag, c->m_Size, 1);
        }
    }
    *out = reinterpret_cast<void*>(AlignUp(Addr(block), alignment));
    return true;
}

u64 ArenaFreeSmall(SArena* arena, SArenaRun* entry, void* address)
{
    SArenaRun* run = entry;
    for (u32 steps = 0; (run->m_Bits & E_RUN_CONTINUATION) && steps < kMaxSpanCount; ++steps)
        --run;
    u32 bin_index = (run->m_Bits >> E_RUN_BIN_SHIFT) & E_RUN_BIN_MASK;
    if (bin_index >= ARENA_BIN_COUNT || (run->m_Bits & E_RUN_CONTINUATION))
    {
        VD_ASSERT(false && "invalid address used in call to memory free.");
        return 0;
    }
    SArenaBin* bin = &arena->m_Bins[bin_index];
    const SArenaSizeClass* c = &g_ArenaSizeClasses[bin_index];
    u32 size = c->m_Size;
    u64 offset = Addr(address) - Addr(ArenaRunAddress(run));
    u64 index = BlockIndex(c, offset);
    VD_ASSERT_TEXT((offset % size == 0) && "invalid address used in call to memory free.", "(difference(address, AddressFromRun(run)) % size == 0) && \"invalid address used in call to memory free.\"");
    if (offset != index * size || index >= c->m_BlocksPerRun)
        return 0;
    u8 flags = arena->m_Flags.load(std::memory_order_relaxed);
    u8* block = static_cast<u8*>(address);

    if (SArenaThreadCache* cache = CacheOf(arena, flags))
    {
        SArenaCacheBin& cached = cache->m_Bins[c->m_Index];
        u32 count = cached.m_Count.load(std::memory_order_relaxed);
#if VD_ASSERTS_ENABLED
        bool in_cache = false;
        for (u32 i = 0; i < count && !in_cache; ++i)
            in_cache = cached.m_Blocks[i] == block;
        bin->m_Lock.Lock();
        bool allocated = BlockIsAllocated(run, c, offset, in_cache);
        bin->m_Lock.Unlock();
        if (!allocated)
            return 0;
#endif
        if (flags & E_ARENA_FLAG_FILL)
            std::memset(block, 0xFE, size);
        if (flags & E_ARENA_FLAG_TAG)
        {
            SArenaChunk* chunk = ArenaChunkOfRun(run);
            u8* tags = chunk->m_PoolTags ? chunk->m_PoolTags[ArenaRunIndex(run)] : nullptr;
            if (tags)
                ArenaAddTagBytes(arena, tags[index], -i64(size), -1);
        }
        if (count == cached.m_Max)
        {
            FlushBin(arena, cache, c->m_Index, cached.m_Max / 2 ? cached.m_Max / 2 : 1);
            count = cached.m_Count.load(std::memory_order_relaxed);
        }
        cached.m_Blocks[count] = block;
        cached.m_Count.store(count + 1, std::memory_order_relaxed);
        return size;
    }

    u32 tag = 0;
    bool have_tag = false;
    bin->m_Lock.Lock();
    if (!BlockIsAllocated(run, c, offset, false))
    {
        bin->m_Lock.Unlock();
        return 0;
    }
    if (flags & E_ARENA_FLAG_FILL)
        std::memset(block, 0xFE, size);
    if (flags & E_ARENA_FLAG_TAG)
    {
        SArenaChunk* chunk = ArenaChunkOfRun(run);
        u8* tags = chunk->m_PoolTags ? chunk->m_PoolTags[ArenaRunIndex(run)] : nullptr;
        if (tags)
        {
            tag = tags[index];
            have_tag = true;
        }
    }
    SArenaRun* release = nullptr;
    if (PutBlock(bin, run, block, offset) == E_PUT_EMPTY)
        release = KeepAsSpare(bin, run);
    bin->m_Lock.Unlock();

    if (have_tag)
        ArenaAddTagBytes(arena, tag, -i64(size), -1);
    if (release)
        ReleaseRun(arena, bin, release);
    return size;
}

void ArenaSmallReleaseSpares(SArena* arena)
{
    for (SArenaBin& bin : arena->m_Bins)
    {
        bin.m_Lock.Lock();
        SArenaRun* run = bin.m_Spare;
        bin.m_Spare = nullptr;
        bin.m_Lock.Unlock();
        if (run)
            ReleaseRun(arena, &bin, run);
    }
}

void ArenaCacheAttach(SArena* arena)
{
    CMemoryLockGuard lock(&g_CacheLock);
    if (!g_CacheKeyMade)
    {
        if (pthread_key_create(&g_CacheKey, &CacheThreadExit) != 0)
            return;
        g_CacheKeyMade = true;
    }
    for (u32 slot = 0; slot < kArenaCacheSlots; ++slot)
    {
        if (g_CacheSlotsUsed & (1u << slot))
            continue;
        g_CacheSlotsUsed |= 1u << slot;
        arena->m_CacheSlot = u8(slot);
        arena->m_Flags.fetch_or(E_ARENA_FLAG_THREAD_CACHE);
        return;
    }
}

void ArenaCacheDetach(SArena* arena)
{
    if (arena->m_CacheSlot == kArenaNoCacheSlot)
        return;
    CMemoryLockGuard lock(&g_CacheLock);
    for (SArenaThreadCache* cache = g_CacheList; cache; cache = cache->m_Next)
    {
        if (cache->m_Arena != arena)
            continue;
        for (SArenaCacheBin& cached : cache->m_Bins)
            cached.m_Count.store(0, std::memory_order_relaxed);
        cache->m_Quick.store(nullptr, std::memory_order_relaxed);
        cache->m_FlushRequested.store(0, std::memory_order_relaxed);
        cache->m_Arena = nullptr;
    }
    g_CacheSlotsUsed &= ~(1u << arena->m_CacheSlot);
    arena->m_Flags.fetch_and(u8(~E_ARENA_FLAG_THREAD_CACHE));
    arena->m_CacheSlot = kArenaNoCacheSlot;
}

void ArenaCacheFlushOwn(SArena* arena)
{
    if (!(arena->m_Flags.load(std::memory_order_relaxed) & E_ARENA_FLAG_THREAD_CACHE))
        return;
    SArenaThreadCache* cache = t_ArenaCaches[arena->m_CacheSlot];
    if (!cache || cache->m_Arena != arena)
        return;
    CCacheBusy busy;
    FlushCache(cache);
}

void ArenaCacheFlushAll()
{
    CMemoryLockGuard lock(&g_CacheLock);
    for (SArenaThreadCache* cache = g_CacheList; cache; cache = cache->m_Next)
    {
        cache->m_Quick.store(nullptr, std::memory_order_relaxed);
        cache->m_FlushRequested.store(1, std::memory_order_relaxed);
    }
}

void ArenaCacheCount(SArena* arena, u64* counts)
{
    if (!(arena->m_Flags.load(std::memory_order_relaxed) & E_ARENA_FLAG_THREAD_CACHE))
        return;
    CMemoryLockGuard lock(&g_CacheLock);
    for (SArenaThreadCache* cache = g_CacheList; cache; cache = cache->m_Next)
        if (cache->m_Arena == arena)
            for (u32 i = 0; i < ARENA_BIN_COUNT; ++i)
                counts[i] += cache->m_Bins[i].m_Count.load(std::memory_order_relaxed);
}

u8 ArenaSmallBlockTag(SArenaChunk* chunk, SArenaRun* run, u64 block_index)
{
    u8* tags = chunk->m_PoolTags ? chunk->m_PoolTags[ArenaRunIndex(run)] : nullptr;
    return tags ? tags[block_index] : u8(E_MEMORY_TAG_POOLS);
}

bool ArenaSmallWalkRun(SArena* arena, SArenaRun* run, MemoryWalkCallback callback, void* user)
{
    SArenaBin* bin = BinOfRun(arena, run);
    if (!bin)
        return true;
    const SArenaSizeClass* c = bin->m_Class;
    u8* base = ArenaRunAddress(run);
    SArenaChunk* chunk = ArenaChunkOfRun(run);
    // One bit per block that is free (on the free list or never used).
    u64 free_bits[(kMaxSpanCount * kSegmentSize / 8 + 63) / 64] = {};
    if (run->m_Bits & E_RUN_FREE_LIST)
    {
        u32 head = run->m_Free >> 16;
        for (u32 guard = 0; guard <= c->m_BlocksPerRun; ++guard)
        {
            if (head & 1)
            {
                for (u32 k = 0; k < (head - 1) / 2 && k < c->m_BlocksPerRun; ++k)
                    free_bits[k >> 6] |= 1ull << (k & 63);
                break;
            }
            u64 index = u64(head) * 4 / c->m_Size;
            if (index >= c->m_BlocksPerRun)
                break;
            free_bits[index >> 6] |= 1ull << (index & 63);
            u16 next;
            std::memcpy(&next, base + u64(head) * 4, sizeof(next));
            head = next;
        }
    }
    else
        free_bits[0] = run->m_Free;
    for (u64 i = 0; i < c->m_BlocksPerRun; ++i)
    {
        if ((free_bits[i >> 6] >> (i & 63)) & 1)
            continue;
        if (!callback(user, base + i * c->m_Size, c->m_Size, ArenaSmallBlockTag(chunk, run, i), arena->m_Range,
                      arena->m_Type))
            return false;
    }
    return true;
}
