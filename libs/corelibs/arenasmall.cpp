// Small blocks of the arena: 87 size classes, one bin per class with its own lock, runs cut into
// equal blocks tracked by a bit mask (up to 32 blocks) or a free list threaded through the blocks.
#include <cstring>

#include "libs/corelibs/arena.h"
#include "libs/corelibs/assert.h"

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
    VD_ASSERT(chunk->m_PoolTags[index] == 0);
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
} // namespace

void ArenaSmallFillClasses(SArenaSizeClass* classes)
{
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
    }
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
    run->m_Bits |= E_RUN_SMALL | (c->m_Index << E_RUN_BIN_SHIFT);
    if (c->m_FullMask)
        run->m_Free = c->m_FullMask;
    else
    {
        run->m_Bits |= E_RUN_FREE_LIST;
        run->m_Free = ((2 * c->m_BlocksPerRun + 1) << 16) | c->m_BlocksPerRun;
    }
    for (u32 i = 1; i < len; ++i)
        run[i].m_Bits |= E_RUN_SMALL | E_RUN_CONTINUATION;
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
    SArenaBin* bin = &arena->m_Bins[ArenaSizeClassIndex(size)];
    u32 class_size = bin->m_Class->m_Size;
    bin->m_Lock.Lock();
    SArenaRun* run = bin->m_Current;
    u8* block = TakeBlock(run, class_size);
    if (!block)
    {
        run = bin->m_Tree.First();
        if (run)
            bin->m_Tree.Remove(run);
        else
        {
            run = ArenaNewSmallRun(arena, bin);
            if (!run)
            {
                bin->m_Lock.Unlock();
                *out = nullptr;
                return true;
            }
            bin->m_SlotCapacity += bin->m_Class->m_BlocksPerRun;
        }
        bin->m_Current = run;
        block = TakeBlock(run, class_size);
    }
    ++bin->m_Live;
    bin->m_Lock.Unlock();

    u8 flags = arena->m_Flags.load(std::memory_order_relaxed);
    if (flags & E_ARENA_FLAG_FILL)
        std::memset(block, 0xCD, class_size);
    if (flags & E_ARENA_FLAG_TAG)
    {
        SArenaChunk* chunk = ArenaChunkOfRun(run);
        u8* tags = chunk->m_PoolTags ? chunk->m_PoolTags[ArenaRunIndex(run)] : nullptr;
        if (tags)
        {
            tags[u64(block - ArenaRunAddress(run)) / class_size] = u8(tag);
            ArenaAddTagBytes(arena, tag, class_size, 1);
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
    SArenaBin* bin = BinOfRun(arena, run);
    if (!bin || (run->m_Bits & E_RUN_CONTINUATION))
    {
        VD_ASSERT(false && "invalid address used in call to memory free.");
        return 0;
    }
    const SArenaSizeClass* c = bin->m_Class;
    u32 size = c->m_Size;
    u8* base = ArenaRunAddress(run);
    u64 offset = Addr(address) - Addr(base);
    VD_ASSERT((offset % size == 0) && "invalid address used in call to memory free.");
    if (offset % size != 0 || offset / size >= c->m_BlocksPerRun)
        return 0;
    u8 flags = arena->m_Flags.load(std::memory_order_relaxed);
    u8* block = static_cast<u8*>(address);

    bool empty;
    bool was_full;
    u32 tag = 0;
    bool have_tag = false;
    bin->m_Lock.Lock();
    if (run->m_Bits & E_RUN_FREE_LIST)
    {
#if VD_ASSERTS_ENABLED
        if (FreeListLooksFree(run, base, offset, size, c->m_BlocksPerRun))
        {
            bin->m_Lock.Unlock();
            VD_ASSERT(false && "attempting to free memory that is not allocated.");
            return 0;
        }
#endif
        u32 word = run->m_Free;
        u32 count = word & 0xFFFF;
        if (count >= c->m_BlocksPerRun)
        {
            bin->m_Lock.Unlock();
            VD_ASSERT(false && "attempting to free memory that is not allocated.");
            return 0;
        }
        if (flags & E_ARENA_FLAG_FILL)
            std::memset(block, 0xFE, size);
        u16 head = u16(word >> 16);
        std::memcpy(block, &head, sizeof(head));
        run->m_Free = (u32(offset / 4) << 16) | (count + 1);
        empty = count + 1 == c->m_BlocksPerRun;
        was_full = count == 0;
    }
    else
    {
        u64 index = offset / size;
        VD_ASSERT(i64(index) >= 0 && index < QXV_MAX_BITMASK_ALLOCATIONS);
        u32 mask = 1u << index;
        u32* bitmask = &run->m_Free;
        VD_ASSERT((*bitmask & mask) == 0);
        if (*bitmask & mask)
        {
            bin->m_Lock.Unlock();
            return 0;
        }
        if (flags & E_ARENA_FLAG_FILL)
            std::memset(block, 0xFE, size);
        was_full = *bitmask == 0;
        *bitmask |= mask;
        empty = *bitmask == c->m_FullMask;
    }
    if (flags & E_ARENA_FLAG_TAG)
    {
        SArenaChunk* chunk = ArenaChunkOfRun(run);
        u8* tags = chunk->m_PoolTags ? chunk->m_PoolTags[ArenaRunIndex(run)] : nullptr;
        if (tags)
        {
            tag = tags[offset / size];
            have_tag = true;
        }
    }
    if (empty)
    {
        if (bin->m_Current == run)
            bin->m_Current = ArenaEmptyRun();
        else if (c->m_BlocksPerRun > 1)
            bin->m_Tree.Remove(run);
        bin->m_SlotCapacity -= c->m_BlocksPerRun;
    }
    else if (was_full && bin->m_Current != run)
        bin->m_Tree.Insert(run);
    --bin->m_Live;
    bin->m_Lock.Unlock();

    if (have_tag)
        ArenaAddTagBytes(arena, tag, -i64(size), -1);
    if (empty)
    {
        PoolTagsDetach(arena, bin, run);
        run->m_Left = nullptr;
        run->m_Right = nullptr;
        run->m_Tag = E_MEMORY_TAG_POOLS;
        CMemoryLockGuard lock(&arena->m_Lock);
        ArenaFreeRun(arena, ArenaChunkOfRun(run), run);
    }
    return size;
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
