// The arena allocator, the built-in heap: 16 MiB chunks cut into runs of 4 KiB pages, small blocks in
// 87 size classes with per-thread caches (arenasmall.cpp), huge blocks with mappings of their own,
// purging and statistics.
#pragma once

#include "libs/corelibs/memory/memory_local.h"
#include "libs/corelibs/memory/memorytree.h"
#include "libs/corelibs/memory/virtualmemory.h"

constexpr u64 kChunkSize = 0x1000000;
constexpr u64 kChunkAddressMask = ~(kChunkSize - 1);
constexpr u64 kSegmentSize = 0x1000;
constexpr u64 kPageMapSize = 0x10000;
constexpr u32 kChunkPages = 4096;
constexpr u64 kChunkHeaderBytes = 0x19000;
constexpr u64 kLargestRunBytes = 0x3F0000;
constexpr u32 kMaxSpanCount = 16;
constexpr u32 QXV_MAX_BITMASK_ALLOCATIONS = 32;
constexpr u64 kSmallMaxSize = 0x4000;
constexpr u32 kBinNone = 0x7F;

struct SArenaSizeClass
{
    u32 m_Size;
    u32 m_BlocksPerRun;
    u32 m_Waste;
    u32 m_FullMask;
    u32 m_Pages;
    u32 m_AlignPages;
    u32 m_Index;
    /// ceil(2^32 / m_Size): a block index is (offset * m_Reciprocal) >> 32 for any offset inside a run.
    u32 m_Reciprocal;
    /// Most blocks of this class a thread's cache holds (0 for classes above the small-block limit).
    u32 m_CacheMax;
    /// Index of the class's first entry in a thread cache's block array.
    u32 m_CacheOffset;
};

// Bits of a page entry.
enum EArenaRunBits : u32
{
    E_RUN_ALLOCATED = 0x1,
    E_RUN_SMALL = 0x2,
    E_RUN_CONTINUATION = 0x4,
    E_RUN_FREE_LIST = 0x8,
    E_RUN_BIN_SHIFT = 4,
    E_RUN_BIN_MASK = 0x7F,
    E_RUN_LENGTH_SHIFT = 11,
    E_RUN_LENGTH_MASK = 0x3FFFF,
    E_RUN_CARRIED_MASK = 0xE0000000,
};

/// One page entry of a chunk; a run is described by its first entry (and its later entries).
struct SArenaRun
{
    u32 m_Bits;
    /// Free mask (bit-mask runs) or free count (low 16 bits) and free-list head (high 16 bits).
    u32 m_Free;
    union
    {
        u8 m_Tag;
        SArenaRun* m_Left;
    };
    SArenaRun* m_Right;
};

using SArenaRunLinks = TMemoryTreeLinks<SArenaRun>;
inline u32 ArenaRunLength(const SArenaRun* run)
{
    return (run->m_Bits >> E_RUN_LENGTH_SHIFT) & E_RUN_LENGTH_MASK;
}
/// Free runs by (length in pages, address).
struct SArenaFreeRunTraits : SArenaRunLinks
{
    using Key = SMemoryTreeKey2;
    static Key KeyOf(const Node* n) { return {ArenaRunLength(n), u64(reinterpret_cast<uintptr_t>(n))}; }
};
/// Runs by address (a bin's runs with free blocks).
struct SArenaRunAddressTraits : SArenaRunLinks
{
    using Key = u64;
    static Key KeyOf(const Node* n) { return u64(reinterpret_cast<uintptr_t>(n)); }
};

struct SArena;

struct SArenaChunk
{
    // Read by every free; kept apart from the fields that change as runs come and go.
    SArena* m_Arena;
    u64 m_Address;
    u32 m_HeaderPages;
    alignas(64) SArenaChunk* m_Left;
    SArenaChunk* m_Right;
    u64 m_FreeBytes;
    u8** m_PoolTags;
    u64 m_PageMap[4];
    u32 m_Mapped;
    SArenaRun m_Runs[kChunkPages];
};
static_assert(sizeof(SArenaChunk) <= kChunkHeaderBytes, "the chunk header fits its 25 pages");

/// Chunks by address.
struct SArenaChunkTraits : TMemoryTreeLinks<SArenaChunk>
{
    using Key = u64;
    static Key KeyOf(const Node* n) { return n->m_Address; }
};

struct SArenaHugeBlock
{
    SArenaHugeBlock* m_Left;
    SArenaHugeBlock* m_Right;
    u64 m_Address;
    u64 m_Size;
    u32 m_Tag;
    SArena* m_Arena;
};

/// Huge blocks by address.
struct SArenaHugeTraits : TMemoryTreeLinks<SArenaHugeBlock>
{
    using Key = u64;
    static Key KeyOf(const Node* n) { return n->m_Address; }
};

struct alignas(64) SArenaBin
{
    CMemoryLock m_Lock;
    const SArenaSizeClass* m_Class;
    SArenaRun* m_Current;
    TMemoryTree<SArenaRunAddressTraits> m_Tree;
    /// One run whose blocks are all free, kept back so a bin that empties and fills again does not
    /// hand its run to the arena and take a new one each time. Counted as free in the statistics.
    SArenaRun* m_Spare;
    u64 m_SlotCapacity;
    u64 m_Live;
};

// Flags of an arena.
enum EArenaFlags : u8
{
    E_ARENA_FLAG_TAG = 0x1,
    E_ARENA_FLAG_CACHEABLE = 0x2,
    E_ARENA_FLAG_GRAPHICS = 0x4,
    E_ARENA_FLAG_TAG_FAILED = 0x8,
    E_ARENA_FLAG_DECOMMIT = 0x10,
    E_ARENA_FLAG_FILL = 0x20,
    /// Small blocks go through per-thread caches (heap arenas that got a cache slot).
    E_ARENA_FLAG_THREAD_CACHE = 0x40,
};

/// Cache slots: at most this many arenas at once have per-thread caches.
constexpr u32 kArenaCacheSlots = 8;
/// The slot of arenas without caches: an entry of the per-thread table that always stays null.
constexpr u8 kArenaNoCacheSlot = kArenaCacheSlots;

struct SArena
{
    // Read by every allocation and free; nothing that changes often shares their cache line.
    std::atomic<u8> m_Flags;
    /// Slot of the arena in the thread caches (kArenaNoCacheSlot while it has none).
    u8 m_CacheSlot;
    u64 m_ChunkSize;
    u64 m_ChunkAlignment;
    u64 m_HeaderBytes;
    u64 m_UsableBytes;
    u64 m_LargestRun;
    u32 m_Range;
    u32 m_PageType;
    u32 m_SecondType;
    u32 m_Type;
    u32 m_Access;
    u32 m_HeaderAccess;
    alignas(64) CMemoryLock m_Lock;
    TMemoryTree<SArenaFreeRunTraits> m_FreeRuns;
    TMemoryTree<SArenaChunkTraits> m_Chunks;
    SArenaBin m_Bins[ARENA_BIN_COUNT];
    IPageAllocator* m_PageAllocator;
    u64 m_HugeBytes;
    u64 m_HugePeak;
    u64 m_ChunkCount;
    u64 m_ChunkPeak;
    u32 m_RunPages;
    std::atomic<u32> m_SmallRunPages;
    u64 m_AllHeaderBytes;
    SArenaStats m_Stats;
    u8* m_SpareTags[ARENA_BIN_COUNT];
    f32 m_PurgeFloor;
    f32 m_PurgeThreshold;
    u64 m_PurgeMinCommitted;
};

/// One heap's arena-heap instance: an arena per memory type and two fixed-range page allocator slots.
struct SArenaHeap
{
    SArena m_Arenas[E_MEMORY_TYPE_COUNT];
    alignas(16) u8 m_FixedStorage[2][sizeof(CFixedRangePageAllocator)];
    bool m_UsesFixed[E_MEMORY_TYPE_COUNT];
    bool m_Disabled[E_MEMORY_TYPE_COUNT];
};

// ---- Arena-heap operations (the heap interface) --------------------------------------------------
void* ArenaHeapAlloc(void* instance, u64 size, u64 alignment, u32 tag, u32 type);
void* ArenaHeapRealloc(void* instance, void* pointer, u64 size, u64 alignment, u32 tag, u32 type);
u64 ArenaHeapGetSize(void* instance, void* pointer);
i32 ArenaHeapFree(void* instance, void* pointer);
i32 ArenaHeapGetStats(void* instance, i32 selector, SMemoryHeapStats* stats);
i32 ArenaHeapCollect(void* instance, const SMemoryCollectParams* params);
bool ArenaHeapWalk(void* instance, MemoryWalkCallback callback, i32 selector, void* user);
i32 ArenaHeapInit(void* instance, const SMemoryHeapParams* params);
void ArenaHeapShutdown(void* instance);
/// Memory type of the arena that owns a block; 2 for an address that is no block.
u32 ArenaHeapGetType(void* instance, void* pointer);
/// True when the block belongs to one of this instance's arenas.
bool ArenaHeapOwns(void* instance, const void* pointer);
/// A heap record over an arena-heap instance.
SMemoryHeap ArenaHeapMake(SArenaHeap* instance);

// ---- Arena internals (also used by the small-block path and the tests) ---------------------------
void ArenaLibraryInit();
void ArenaLibraryShutdown();
/// The size-class table (87 classes).
const SArenaSizeClass* ArenaSizeClasses();
/// Class index of a rounded size (1 to 32768); 127 for larger sizes.
inline u32 ArenaSizeClassIndex(u64 s)
{
    if (s <= 8)
        return 0;
    if (s <= 512)
        return u32((s - 1) / 16 + 1);
    if (s <= 2048)
        return u32((s - 1) / 64 + 25);
    if (s <= 32768)
        return u32((s - 1) / 1024 + 55);
    return 127;
}

void ArenaInit(SArena* arena, u32 range, u32 type, IPageAllocator* page_allocator, u32 heap_flags);
void* ArenaAlloc(SArena* arena, u64 size, u64 alignment, u32 tag);
/// Frees a block inside a chunk; returns the bytes freed (0 when the address was rejected).
u64 ArenaFree(SArena* arena, void* address);
u64 ArenaGetSize(const void* address);
/// Decommits free runs until amount bytes are decommitted (0xFFFFFFFF = everything).
u64 ArenaPurge(SArena* arena, u64 amount);
void ArenaGetStats(SArena* arena, SArenaStats* stats);
bool ArenaWalk(SArena* arena, MemoryWalkCallback callback, void* user);
/// The process-wide base arena (the allocator's own records).
SArena* ArenaGetBase();

SArenaRun* ArenaAllocRun(SArena* arena, u32 pages, u32 align_pages, u32 tag, u32 limit);
/// Frees a run; the caller holds the arena lock.
void ArenaFreeRun(SArena* arena, SArenaChunk* chunk, SArenaRun* run);
inline SArenaChunk* ArenaChunkOf(const void* address)
{
    return reinterpret_cast<SArenaChunk*>(uintptr_t(u64(reinterpret_cast<uintptr_t>(address)) & kChunkAddressMask));
}
inline SArenaChunk* ArenaChunkOfRun(const SArenaRun* run)
{
    return ArenaChunkOf(run);
}
inline u32 ArenaRunIndex(const SArenaRun* run)
{
    return u32(run - ArenaChunkOfRun(run)->m_Runs);
}
inline u8* ArenaRunAddress(const SArenaRun* run)
{
    return reinterpret_cast<u8*>(ArenaChunkOfRun(run)) + u64(ArenaRunIndex(run)) * kSegmentSize;
}
SArenaRun* ArenaEmptyRun();
void ArenaAddTagBytes(SArena* arena, u32 tag, i64 bytes, i64 count);

// Small-block path (arenasmall.cpp).
/// False when the size is not small; otherwise *out is the block or null on failure.
bool ArenaAllocSmall(SArena* arena, u64 size, u64 alignment, u32 tag, void** out);
u64 ArenaFreeSmall(SArena* arena, SArenaRun* entry, void* address);
SArenaRun* ArenaNewSmallRun(SArena* arena, SArenaBin* bin);
void ArenaSmallInitBins(SArena* arena);
void ArenaSmallFillClasses(SArenaSizeClass* classes);
/// Reports the live blocks of a small run; false when the callback stopped.
bool ArenaSmallWalkRun(SArena* arena, SArenaRun* run, MemoryWalkCallback callback, void* user);
u8 ArenaSmallBlockTag(SArenaChunk* chunk, SArenaRun* run, u64 block_index);
/// Hands every bin's spare run back to the arena.
void ArenaSmallReleaseSpares(SArena* arena);

// Per-thread caches of small blocks (arenasmall.cpp). A thread keeps a bounded stack of free blocks
// per size class and arena, so most allocations and frees take no lock; the stacks are filled from
// and returned to the bins in batches, and given back whole at thread exit, on a collect and before
// statistics or walks.
struct SArenaCacheBin
{
    /// Written only by the owning thread; read by others for the statistics.
    std::atomic<u32> m_Count;
    u32 m_Max;
    void** m_Blocks;
};

/// One thread's cache of one arena's small blocks, in a mapping of its own (so it outlives a restart
/// of the memory system). The block arrays follow the record.
struct SArenaThreadCache
{
    SArenaThreadCache* m_Next;
    SArenaThreadCache* m_Prev;
    /// The arena; null once the arena is shut down.
    SArena* m_Arena;
    /// The arena while the quick paths may use the cache (no fills or tags, no collect waiting);
    /// null otherwise.
    std::atomic<SArena*> m_Quick;
    /// Set by a collect: the thread gives its cached blocks back at its next allocation or free.
    std::atomic<u32> m_FlushRequested;
    u64 m_MapSize;
    SArenaCacheBin m_Bins[ARENA_BIN_COUNT];
};

/// The calling thread's caches by slot.
extern constinit thread_local SArenaThreadCache* t_ArenaCaches[kArenaCacheSlots + 1]
    __attribute__((tls_model("initial-exec")));
/// The size-class table.
extern SArenaSizeClass g_ArenaSizeClasses[ARENA_BIN_COUNT];

/// The calling thread's cache of the arena when the quick paths may use it; null otherwise.
inline SArenaThreadCache* ArenaCacheQuick(const SArena* arena)
{
    SArenaThreadCache* cache = t_ArenaCaches[arena->m_CacheSlot];
    return cache && cache->m_Quick.load(std::memory_order_relaxed) == arena ? cache : nullptr;
}

/// The common small allocation: a block of the calling thread's cache, with no lock and no checks
/// beyond the cache's own. Null when the full path must serve the request.
/// The arena must be a cacheable one (others round their blocks up further).
inline void* ArenaAllocQuick(SArena* arena, u64 size, u64 alignment)
{
    if (alignment - 1 >= 16 || (alignment & (alignment - 1)) || size > kSmallMaxSize)
        return nullptr;
    SArenaThreadCache* cache = ArenaCacheQuick(arena);
    if (!cache)
        return nullptr;
    u64 rounded = (size + alignment - 1) & ~(alignment - 1);
    SArenaCacheBin* bin = &cache->m_Bins[ArenaSizeClassIndex(rounded < 8 ? 8 : rounded)];
    u32 count = bin->m_Count.load(std::memory_order_relaxed);
    if (count == 0)
        return nullptr;
    --count;
    bin->m_Count.store(count, std::memory_order_relaxed);
    return bin->m_Blocks[count];
}

/// The common small free: the block goes on the calling thread's cache with no lock. False when the
/// full path must take it (checked builds check every free there).
inline bool ArenaFreeQuick(SArena* arena, void* address)
{
#if VD_ASSERTS_ENABLED
    (void)arena;
    (void)address;
    return false;
#else
    SArenaThreadCache* cache = ArenaCacheQuick(arena);
    if (!cache)
        return false;
    SArenaChunk* chunk = ArenaChunkOf(address);
    u64 offset = u64(reinterpret_cast<uintptr_t>(address)) - u64(reinterpret_cast<uintptr_t>(chunk));
    const SArenaRun* entry = &chunk->m_Runs[offset / kSegmentSize];
    u32 bits = entry->m_Bits;
    if (!(bits & E_RUN_SMALL))
        return false;
    // Later pages of a small run hold their distance from its first page.
    u64 in_run = offset & (kSegmentSize - 1);
    if (bits & E_RUN_CONTINUATION)
    {
        u32 back = entry->m_Free;
        if (back == 0 || back >= kMaxSpanCount)
            return false;
        in_run += u64(back) * kSegmentSize;
        bits = entry[-i64(back)].m_Bits;
        if ((bits & (E_RUN_SMALL | E_RUN_CONTINUATION)) != E_RUN_SMALL)
            return false;
    }
    u32 class_index = (bits >> E_RUN_BIN_SHIFT) & E_RUN_BIN_MASK;
    if (class_index >= ARENA_BIN_COUNT)
        return false;
    const SArenaSizeClass* c = &g_ArenaSizeClasses[class_index];
    u64 index = (in_run * c->m_Reciprocal) >> 32;
    if (in_run != index * c->m_Size || index >= c->m_BlocksPerRun)
        return false;
    SArenaCacheBin* bin = &cache->m_Bins[class_index];
    u32 count = bin->m_Count.load(std::memory_order_relaxed);
    if (count == bin->m_Max)
        return false;
    bin->m_Blocks[count] = address;
    bin->m_Count.store(count + 1, std::memory_order_relaxed);
    return true;
#endif
}

/// Gives a heap arena a cache slot; without a free slot the arena works without caches.
void ArenaCacheAttach(SArena* arena);
/// Drops every thread's cache of an arena that is shut down (its blocks are not given back).
void ArenaCacheDetach(SArena* arena);
/// Returns the calling thread's cached blocks of the arena to its bins.
void ArenaCacheFlushOwn(SArena* arena);
/// Asks every thread to return its cached blocks at its next allocation or free.
void ArenaCacheFlushAll();
/// Adds the blocks other threads hold in their caches of the arena, per bin, to counts.
void ArenaCacheCount(SArena* arena, u64* counts);
