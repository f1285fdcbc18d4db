// Virtual memory over Linux: reservations are no-access anonymous mappings (MAP_NORESERVE), commits
// are mprotect, decommits madvise(MADV_DONTNEED) plus PROT_NONE, releases munmap. Linux releases by
// base and size, so the sizes of live reservations are kept in a small registry.
#include "libs/corelibs/memory/virtualmemory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

std::atomic<std::atomic<u64>*> g_MemoryOwnership{nullptr};

namespace
{
constexpr u64 PAGE_SIZE_4K = 0x1000;

// ---------------------------------------------------------------------------------------------
// Registry of reservation sizes: open addressing with linear probing over an mmap'ed table.
struct SReservationSlot
{
    u64 m_Base;
    u64 m_Size;
};

CMemoryLock g_RegistryLock;
SReservationSlot* g_RegistrySlots = nullptr;
u64 g_RegistryCapacity = 0;
u64 g_RegistryCount = 0;

u64 RegistryHash(u64 base, u64 capacity)
{
    u64 h = (base >> 12) * 0x9E3779B97F4A7C15ull;
    return (h ^ (h >> 29)) & (capacity - 1);
}

SReservationSlot* RegistryMapTable(u64 capacity)
{
    void* table = mmap(nullptr, capacity * sizeof(SReservationSlot), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return table == MAP_FAILED ? nullptr : static_cast<SReservationSlot*>(table);
}

void RegistryPlace(SReservationSlot* slots, u64 capacity, u64 base, u64 size)
{
    u64 i = RegistryHash(base, capacity);
    while (slots[i].m_Base != 0)
        i = (i + 1) & (capacity - 1);
    slots[i] = {base, size};
}

bool RegistryAdd(u64 base, u64 size)
{
    CMemoryLockGuard lock(&g_RegistryLock);
    if ((g_RegistryCount + 1) * 2 > g_RegistryCapacity)
    {
        u64 capacity = g_RegistryCapacity ? g_RegistryCapacity * 2 : 4096;
        SReservationSlot* slots = RegistryMapTable(capacity);
        if (!slots)
            return false;
        for (u64 i = 0; i < g_RegistryCapacity; ++i)
            if (g_RegistrySlots[i].m_Base)
                RegistryPlace(slots, capacity, g_RegistrySlots[i].m_Base, g_RegistrySlots[i].m_Size);
        if (g_RegistrySlots)
            munmap(g_RegistrySlots, g_RegistryCapacity * sizeof(SReservationSlot));
        g_RegistrySlots = slots;
        g_RegistryCapacity = capacity;
    }
    RegistryPlace(g_RegistrySlots, g_RegistryCapacity, base, size);
    ++g_RegistryCount;
    return true;
}

u64 RegistryFind(u64 base)
{
    CMemoryLockGuard lock(&g_RegistryLock);
    if (!g_RegistryCapacity || base == 0)
        return 0;
    for (u64 i = RegistryHash(base, g_RegistryCapacity);; i = (i + 1) & (g_RegistryCapacity - 1))
    {
        if (g_RegistrySlots[i].m_Base == base)
            return g_RegistrySlots[i].m_Size;
        if (g_RegistrySlots[i].m_Base == 0)
            return 0;
    }
}

/// Removes a base; its size, or 0 when it was not registered.
u64 RegistryRemove(u64 base)
{
    CMemoryLockGuard lock(&g_RegistryLock);
    if (!g_RegistryCapacity || base == 0)
        return 0;
    u64 mask = g_RegistryCapacity - 1;
    u64 i = RegistryHash(base, g_RegistryCapacity);
    while (g_RegistrySlots[i].m_Base != base)
    {
        if (g_RegistrySlots[i].m_Base == 0)
            return 0;
        i = (i + 1) & mask;
    }
    u64 size = g_RegistrySlots[i].m_Size;
    // Backward-shift deletion keeps every probe run unbroken.
    u64 hole = i;
    for (u64 j = (i + 1) & mask; g_RegistrySlots[j].m_Base != 0; j = (j + 1) & mask)
    {
        u64 home = RegistryHash(g_RegistrySlots[j].m_Base, g_RegistryCapacity);
        bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable)
        {
            g_RegistrySlots[hole] = g_RegistrySlots[j];
            hole = j;
        }
    }
    g_RegistrySlots[hole] = {0, 0};
    --g_RegistryCount;
    return size;
}

// ---------------------------------------------------------------------------------------------
// Platform calls.
int ProtectionOf(u32 access)
{
    if (access & E_MEMORY_ACCESS_WRITE)
        return PROT_READ | PROT_WRITE;
    if (access & E_MEMORY_ACCESS_READ)
        return PROT_READ;
    return PROT_NONE;
}

void* PlatformReserveAnywhere(u64 size)
{
    void* address = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

i32 PlatformCommit(void* address, u64 size, int protection)
{
    if (mprotect(address, size, protection) == 0)
        return 0;
    return errno == ENOMEM ? E_MEMORY_RESULT_INVALID_ADDRESS : E_MEMORY_RESULT_FAILURE;
}

i32 PlatformDecommit(void* address, u64 size)
{
    if (madvise(address, size, MADV_DONTNEED) != 0)
        return E_MEMORY_RESULT_FAILURE;
    return mprotect(address, size, PROT_NONE) == 0 ? E_MEMORY_RESULT_OK : E_MEMORY_RESULT_FAILURE;
}

AddressMap* ContextAddressMap()
{
    SMemoryContext* context = MemoryContextGet();
    if (!context || !(context->m_Flags & E_MEMORY_FLAG_MAP))
        return nullptr;
    return context->m_AddressMap;
}

/// The context's address map when it manages the address.
AddressMap* MapFor(const void* address)
{
    AddressMap* map = ContextAddressMap();
    return map && map->Contains(address) ? map : nullptr;
}

bool CommitRangeCallback(void* user, u64 address, u64* size, u64*, u16*)
{
    int protection = *static_cast<const int*>(user);
    return PlatformCommit(reinterpret_cast<void*>(uintptr_t(address)), *size, protection) == 0;
}

bool DecommitRangeCallback(void*, u64 start, u64 length, u64, u16)
{
    VD_ASSERT(length != 0 && "range_size != 0");
    return PlatformDecommit(reinterpret_cast<void*>(uintptr_t(start)), length) == 0;
}

// ---------------------------------------------------------------------------------------------
std::atomic<u64>* OwnershipTable()
{
    std::atomic<u64>* table = g_MemoryOwnership.load(std::memory_order_acquire);
    if (table)
        return table;
    void* block = mmap(nullptr, MEMORY_OWNERSHIP_BITS / 8, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    std::atomic<u64>* fresh = static_cast<std::atomic<u64>*>(block);
    if (!g_MemoryOwnership.compare_exchange_strong(table, fresh, std::memory_order_acq_rel))
    {
        munmap(block, MEMORY_OWNERSHIP_BITS / 8);
        return table;
    }
    return fresh;
}

void OwnershipChange(u64 base, u64 size, bool set)
{
    if (size == 0)
        return;
    std::atomic<u64>* table = OwnershipTable();
    if (!table)
        return;
    u64 first = base >> MEMORY_OWNERSHIP_REGION_SHIFT;
    u64 last = (base + size - 1) >> MEMORY_OWNERSHIP_REGION_SHIFT;
    for (u64 region = first; region <= last && region < MEMORY_OWNERSHIP_BITS; ++region)
    {
        u64 bit = 1ull << (region & 63);
        if (set)
            table[region >> 6].fetch_or(bit, std::memory_order_release);
        else
            table[region >> 6].fetch_and(~bit, std::memory_order_release);
    }
}
} // namespace

void MemoryOwnershipMark(u64 base, u64 size)
{
    OwnershipChange(base, size, true);
}

void MemoryOwnershipClear(u64 base, u64 size)
{
    OwnershipChange(base, size, false);
}


// ---------------------------------------------------------------------------------------------
u32 MemoryGetPageTypes(u32 range)
{
    switch (range)
    {
    case E_MEMORY_RANGE_SYSTEM:
        return E_MEMORY_PAGE_TYPE_4K;
    case E_MEMORY_RANGE_GRAPHICS:
        return 0;
    default:
        VD_ASSERT(false);
        return 0;
    }
}

u64 MemoryGetPageSize(u32 page_type)
{
    if (page_type == 0)
        return 0;
    VD_ASSERT_TEXT(IsPow2u(page_type) && "cannot be a page size mask", "IsPow2u(page_size) && \"cannot be a page size mask\"");
    if (!IsPow2u(page_type))
        return 0;
    switch (page_type)
    {
    case E_MEMORY_PAGE_TYPE_4K:
        return 0x1000;
    case E_MEMORY_PAGE_TYPE_16K:
        return 0x4000;
    case E_MEMORY_PAGE_TYPE_64K:
        return 0x10000;
    case E_MEMORY_PAGE_TYPE_2M:
        return 0x200000;
    case E_MEMORY_PAGE_TYPE_4M:
        return 0x400000;
    default:
        VD_ASSERT(false);
        return 0;
    }
}

u32 MemoryChoosePageType(u64 size, u64 tolerance, u32 range, u32, u32 mask)
{
    if (size < 1)
        size = 1;
    mask &= MemoryGetPageTypes(range);
    u32 best = 0;
    u64 best_waste = ~0ull;
    for (u32 type = 1; type <= E_MEMORY_PAGE_TYPE_4M; type <<= 1)
    {
        if (!(mask & type))
            continue;
        u64 page = MemoryGetPageSize(type);
        u64 waste = AlignUp(size, page) - size;
        if (waste < tolerance)
            waste = tolerance;
        if (waste <= best_waste)
        {
            best_waste = waste;
            best = type;
        }
    }
    return best;
}

void* MemoryReserveAligned(u64 size, u64 alignment, u32 page_type)
{
    u64 page = MemoryGetPageSize(page_type);
    if (page == 0)
        page = PAGE_SIZE_4K;
    if (size == 0 || size + alignment < size)
        return nullptr;
    size = AlignUp(size, page);
    if (alignment < page)
        alignment = page;
    void* address = nullptr;
    if (alignment <= PAGE_SIZE_4K)
        address = PlatformReserveAnywhere(size);
    else
    {
        // Over-reserve by the alignment, then trim the unaligned head and the tail.
        u64 trial_size = size + alignment - page;
        u8* trial = static_cast<u8*>(PlatformReserveAnywhere(trial_size));
        if (trial)
        {
            u64 start = u64(reinterpret_cast<uintptr_t>(trial));
            u64 aligned = AlignUp(start, alignment);
            u64 head = aligned - start;
            u64 tail = trial_size - head - size;
            if (head)
                munmap(trial, head);
            if (tail)
                munmap(reinterpret_cast<u8*>(uintptr_t(aligned + size)), tail);
            address = reinterpret_cast<void*>(uintptr_t(aligned));
        }
    }
    if (address && !RegistryAdd(u64(reinterpret_cast<uintptr_t>(address)), size))
    {
        munmap(address, size);
        address = nullptr;
    }
    VD_ASSERT(IsAligned(address, alignment) && "IsAligned(addr_virt, align)");
    return address;
}

u64 MemoryPlatformReservationSize(const void* address)
{
    return RegistryFind(u64(reinterpret_cast<uintptr_t>(address)));
}

void* MemoryVirtualReserve(u64 size, u64 alignment, u32 page_type, u32 range)
{
    if (!IsPow2u(page_type) || !(MemoryGetPageTypes(range) & page_type))
    {
        VD_ASSERT(false && "MemoryVirtualReserve: page size not supported (or invalid).");
        return nullptr;
    }
    u64 page = MemoryGetPageSize(page_type);
    size = AlignUp(size ? size : 1, page);
    alignment = alignment < page ? page : AlignUp(alignment, page);
    if (AddressMap* map = ContextAddressMap())
        return map->Reserve(size, alignment);
    return MemoryReserveAligned(size, alignment, page_type);
}

void* MemoryVirtualAlloc(u64 size, u64 alignment, u32 range, u32 type, u32 mask, u32 access, u32 tag)
{
    mask &= MemoryGetPageTypes(range);
    void* address = nullptr;
    while (mask)
    {
        u32 page_type = MemoryChoosePageType(size, 0, range, type, mask);
        if (!page_type)
            break;
        address = MemoryVirtualReserve(size, alignment, page_type, range);
        if (address && MemoryVirtualCommit(address, size, type, page_type, access, tag) == 0)
            break;
        if (address)
            MemoryVirtualRelease(address);
        address = nullptr;
        mask &= ~page_type;
    }
    VD_ASSERT(IsAligned(address, alignment) && "IsAligned(addr_virt, align)");
    return address;
}

i32 MemoryVirtualCommit(void* address, u64 size, u32 type, u32 page_type, u32 access, u32)
{
    VD_ASSERT(type <= E_MEMORY_TYPE_WRITE_COMBINE && "false");
    // Linux has no write-combined attribute for ordinary mappings: both types commit the same way.
    u64 page = MemoryGetPageSize(page_type);
    if (page == 0)
        return E_MEMORY_RESULT_FAILURE;
    int protection = ProtectionOf(access);
    if (AddressMap* map = MapFor(address))
        return map->Map(address, size, &CommitRangeCallback, &protection, nullptr) ? E_MEMORY_RESULT_OK
                                                                                   : E_MEMORY_RESULT_FAILURE;
    return PlatformCommit(address, AlignUp(size, page), protection);
}

i32 MemoryVirtualDecommit(void* address, u64 size)
{
    if (AddressMap* map = MapFor(address))
        return map->Unmap(address, size, &DecommitRangeCallback, nullptr, nullptr) ? E_MEMORY_RESULT_OK
                                                                                  : E_MEMORY_RESULT_FAILURE;
    if (size == 0)
    {
        size = MemoryPlatformReservationSize(address);
        if (size == 0)
            return E_MEMORY_RESULT_FAILURE;
    }
    return PlatformDecommit(address, AlignUp(size, PAGE_SIZE_4K));
}

i32 MemoryVirtualRelease(void* address)
{
    if (AddressMap* map = MapFor(address))
    {
        // The pages of a released range must not stay committed: decommit what the map still books.
        u64 start = u64(reinterpret_cast<uintptr_t>(address));
        u64 size = 0;
        if (!map->FindReservation(&start, &size) || start != u64(reinterpret_cast<uintptr_t>(address)))
            return E_MEMORY_RESULT_INVALID_ADDRESS;
        return map->Release(address) ? E_MEMORY_RESULT_OK : E_MEMORY_RESULT_INVALID_ADDRESS;
    }
    u64 size = RegistryRemove(u64(reinterpret_cast<uintptr_t>(address)));
    if (size == 0)
        return E_MEMORY_RESULT_INVALID_ADDRESS;
    return munmap(address, size) == 0 ? E_MEMORY_RESULT_OK : E_MEMORY_RESULT_FAILURE;
}

i32 MemoryVirtualFree(void* address)
{
    if (!address)
        return E_MEMORY_RESULT_OK;
    AddressMap* map = MapFor(address);
    u64 start = u64(reinterpret_cast<uintptr_t>(address));
    u64 size = 0;
    // Under the address map only what it books as committed is decommitted.
    if (!map || (map->FindReservation(&start, &size) && map->HasMappingIn(address, size)))
        MemoryVirtualDecommit(address, 0);
    return MemoryVirtualRelease(address);
}

i32 MemoryVirtualProtect(void* address, u64 size, u32 access)
{
    return mprotect(address, AlignUp(size, PAGE_SIZE_4K), ProtectionOf(access)) == 0 ? E_MEMORY_RESULT_OK
                                                                                    : E_MEMORY_RESULT_FAILURE;
}

void MemoryReserveLowAddressSpace()
{
    static std::atomic<bool> s_Done{false};
    if (s_Done.exchange(true))
        return;
    // Linux places mappings high, so reserving "until an address lands below 4 GiB" would take
    // nothing: instead every free gap below 4 GiB listed in /proc/self/maps is filled with a
    // no-access reservation, which is never released.
    constexpr u64 LIMIT = 0x100000000ull;
    u64 cursor = 0x10000; // the usual mmap_min_addr
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return;
    u64 gaps[2][64];
    u32 count = 0;
    char line[512];
    while (count < 64 && std::fgets(line, sizeof(line), maps))
    {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line, "%llx-%llx", &start, &end) != 2)
            continue;
        if (start >= LIMIT)
            break;
        if (start > cursor)
        {
            gaps[0][count] = cursor;
            gaps[1][count] = start;
            ++count;
        }
        if (end > cursor)
            cursor = end;
    }
    std::fclose(maps);
    if (cursor < LIMIT && count < 64)
    {
        gaps[0][count] = cursor;
        gaps[1][count] = LIMIT;
        ++count;
    }
    for (u32 i = 0; i < count; ++i)
    {
        // Fill each gap with the largest blocks that fit, halving down to one page on refusals.
        u64 at = gaps[0][i];
        u64 end = gaps[1][i];
        u64 block = 256ull << 20;
        while (at < end && block >= PAGE_SIZE_4K)
        {
            u64 size = end - at < block ? AlignDown(end - at, PAGE_SIZE_4K) : block;
            if (size == 0)
                break;
            void* got = mmap(reinterpret_cast<void*>(uintptr_t(at)), size, PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
            if (got == reinterpret_cast<void*>(uintptr_t(at)))
                at += size;
            else
            {
                if (got != MAP_FAILED)
                    munmap(got, size);
                if (size < block)
                    block = size;
                block /= 2;
                if (block < PAGE_SIZE_4K)
                {
                    at += PAGE_SIZE_4K;
                    block = 256ull << 20;
                }
            }
        }
    }
}

void MemoryPlatformGetSystemStatus(SMemorySystemStatus* status)
{
    status->m_TotalPhysical = 0;
    status->m_AvailablePhysical = 0;
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file)
        return;
    char line[256];
    while (std::fgets(line, sizeof(line), file))
    {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1)
            status->m_TotalPhysical = u64(kib) * 1024;
        else if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
            status->m_AvailablePhysical = u64(kib) * 1024;
    }
    std::fclose(file);
}

// ---------------------------------------------------------------------------------------------
void* CSystemPageAllocator::Reserve(u64 size, u64 alignment, u32 range, u32, u32 page_type, u32, u32)
{
    void* address = MemoryVirtualReserve(size, alignment, page_type, range);
    VD_ASSERT(IsAligned(address, alignment) && "IsAligned(addr, align)");
    return address;
}

void CSystemPageAllocator::Release(void* address)
{
    MemoryVirtualRelease(address);
}

bool CSystemPageAllocator::Commit(void* address, u64 size, u32 type, u32 page_type, u32 access, u32 tag)
{
    return MemoryVirtualCommit(address, size, type, page_type, access, tag) == 0;
}

bool CSystemPageAllocator::Decommit(void* address, u64 size)
{
    return MemoryVirtualDecommit(address, size) == 0;
}

void* CSystemPageAllocator::AllocChunk(const SPageAllocatorChunkParams& p)
{
    for (u32 attempt = 0; attempt < 2; ++attempt)
    {
        u8* address = static_cast<u8*>(MemoryVirtualReserve(p.m_Size, p.m_Alignment, p.m_PageType, p.m_Range));
        if (!address)
            continue;
        bool ok;
        if (p.m_FirstType == p.m_SecondType)
            ok = Commit(address, p.m_Size, p.m_FirstType, p.m_PageType, p.m_Access, E_MEMORY_TAG_CHUNK);
        else
        {
            ok = Commit(address, p.m_FirstSize, p.m_FirstType, p.m_PageType, p.m_Access, E_MEMORY_TAG_CHUNK);
            if (ok && !Commit(address + p.m_FirstSize, p.m_SecondSize, p.m_SecondType, p.m_PageType, p.m_Access,
                              E_MEMORY_TAG_CHUNK))
            {
                Decommit(address, p.m_FirstSize);
                ok = false;
            }
        }
        if (!ok)
        {
            Release(address);
            continue;
        }
        m_LiveChunks.fetch_add(1);
        return address;
    }
    return nullptr;
}

void CSystemPageAllocator::FreeChunk(const SPageAllocatorChunkParams& p, void* address)
{
    if (p.m_FirstType == p.m_SecondType)
        Decommit(address, p.m_Size);
    else
    {
        Decommit(address, p.m_FirstSize);
        Decommit(static_cast<u8*>(address) + p.m_FirstSize, p.m_SecondSize);
    }
    Release(address);
    m_LiveChunks.fetch_sub(1);
}

CFixedRangePageAllocator::CFixedRangePageAllocator(const SMemoryHeapParams& params)
{
    constexpr u64 META = 4ull << 20;
    u64 base = params.m_Base;
    u64 aligned = AlignUp(base, VIRTUAL_ALIGNMENT_MAX);
    u64 gap = aligned - base;
    SAddressMapParams map = {};
    map.m_Count = 1;
    map.m_EnableAging = 0;
    map.m_Range[0].m_Base = aligned;
    if (gap < META)
    {
        u64 managed = params.m_Size > gap + META ? params.m_Size - gap - META : 0;
        map.m_Range[0].m_Size = AlignDown(managed, ADDRESS_MAP_SEGMENT_SIZE);
        map.m_Meta.m_Base = base + params.m_Size - META;
        map.m_Meta.m_Size = META;
    }
    else
    {
        u64 managed = params.m_Size > gap ? params.m_Size - gap : 0;
        map.m_Range[0].m_Size = AlignDown(managed, ADDRESS_MAP_SEGMENT_SIZE);
        map.m_Meta.m_Base = base;
        map.m_Meta.m_Size = gap;
    }
    m_Map.Init(map);
}

void* CFixedRangePageAllocator::AllocChunk(const SPageAllocatorChunkParams& params)
{
    return m_Map.Reserve(params.m_Size, params.m_Alignment);
}

void CFixedRangePageAllocator::FreeChunk(const SPageAllocatorChunkParams&, void* address)
{
    m_Map.Release(address);
}

void* CFixedRangePageAllocator::Reserve(u64 size, u64 alignment, u32, u32, u32, u32, u32)
{
    return m_Map.Reserve(size, alignment);
}

void CFixedRangePageAllocator::Release(void* address)
{
    m_Map.Release(address);
}
