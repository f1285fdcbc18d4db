// Virtual memory of the memory system: page types, reserve/commit/decommit/release over mmap, mprotect
// and madvise (or through the context's address map), and the two page allocators of the arenas.
#pragma once

#include <atomic>

#include "libs/corelibs/memory/addressmap.h"
#include "libs/corelibs/memory/memory.h"

enum EMemoryPageType : u32
{
    E_MEMORY_PAGE_TYPE_4K = 1,
    E_MEMORY_PAGE_TYPE_16K = 2,
    E_MEMORY_PAGE_TYPE_64K = 4,
    E_MEMORY_PAGE_TYPE_2M = 16,
    E_MEMORY_PAGE_TYPE_4M = 32,
    E_MEMORY_PAGE_TYPE_ALL = 0x37,
};

enum EMemoryAccess : u32
{
    E_MEMORY_ACCESS_READ = 2,
    E_MEMORY_ACCESS_WRITE = 4,
};

/// Mask of the page types a range supports (range 0: 4 KiB pages; range 1: none).
u32 MemoryGetPageTypes(u32 range);
/// Bytes of a page type; 0 for 0 and for anything that is not one page type.
u64 MemoryGetPageSize(u32 page_type);
/// The page type with the least waste (ties go to the larger page); 0 when the mask allows none.
u32 MemoryChoosePageType(u64 size, u64 tolerance, u32 range, u32 type, u32 mask);
/// Reserves address space (no access) at an alignment; null on failure.
void* MemoryVirtualReserve(u64 size, u64 alignment, u32 page_type, u32 range);
/// Reserves and commits; null when no page type of the mask works.
void* MemoryVirtualAlloc(u64 size, u64 alignment, u32 range, u32 type, u32 mask, u32 access, u32 tag);
/// 0; -6 when the address is not reserved; -1 otherwise.
i32 MemoryVirtualCommit(void* address, u64 size, u32 type, u32 page_type, u32 access, u32 tag);
/// 0 or -1; size 0 decommits the whole reservation that starts at the address.
i32 MemoryVirtualDecommit(void* address, u64 size);
/// 0; -6 when the address starts no reservation; -1 otherwise.
i32 MemoryVirtualRelease(void* address);
/// Decommits and releases a whole reservation; 0 for null.
i32 MemoryVirtualFree(void* address);
/// 0 or -1.
i32 MemoryVirtualProtect(void* address, u64 size, u32 access);

/// Platform layer: a no-access reservation at an alignment (over-reserve and trim); null on failure.
void* MemoryReserveAligned(u64 size, u64 alignment, u32 page_type);
/// Platform layer: size of the reservation that starts at the address (0 when none).
u64 MemoryPlatformReservationSize(const void* address);
/// Fills the free address space below 4 GiB with no-access reservations (once per process).
void MemoryReserveLowAddressSpace();
/// Platform layer: physical memory from /proc/meminfo.
void MemoryPlatformGetSystemStatus(SMemorySystemStatus* status);

/// Marks or clears 16 MiB regions as belonging to the memory system's blocks.
void MemoryOwnershipMark(u64 base, u64 size);
void MemoryOwnershipClear(u64 base, u64 size);
constexpr u64 MEMORY_OWNERSHIP_REGION_SHIFT = 24;
constexpr u64 MEMORY_OWNERSHIP_BITS = (1ull << 47) >> MEMORY_OWNERSHIP_REGION_SHIFT;
/// The ownership bitmap: one bit per 16 MiB region of the 47-bit user address space; null until the
/// first region is marked.
extern std::atomic<std::atomic<u64>*> g_MemoryOwnership;
/// True when the address lies in a region marked as the memory system's (lock-free, one load).
inline bool MemoryOwnershipTest(const void* address)
{
    std::atomic<u64>* table = g_MemoryOwnership.load(std::memory_order_acquire);
    u64 region = u64(reinterpret_cast<uintptr_t>(address)) >> MEMORY_OWNERSHIP_REGION_SHIFT;
    if (!table || region >= MEMORY_OWNERSHIP_BITS)
        return false;
    return (table[region >> 6].load(std::memory_order_acquire) >> (region & 63)) & 1;
}

/// A chunk request of an arena.
struct SPageAllocatorChunkParams
{
    u64 m_Size;
    u64 m_Alignment;
    u64 m_FirstSize;
    u64 m_SecondSize;
    u32 m_Range;
    u32 m_PageType;
    u32 m_FirstType;
    u32 m_SecondType;
    u32 m_Access;
};

/// How an arena gets its chunks and commits their pages.
class IPageAllocator
{
public:
    virtual void* AllocChunk(const SPageAllocatorChunkParams& params) = 0;
    virtual void FreeChunk(const SPageAllocatorChunkParams& params, void* address) = 0;
    virtual void* Reserve(u64 size, u64 alignment, u32 range, u32 type, u32 page_type, u32 access, u32 tag) = 0;
    virtual void Release(void* address) = 0;
    virtual bool Commit(void* address, u64 size, u32 type, u32 page_type, u32 access, u32 tag) = 0;
    virtual bool Decommit(void* address, u64 size) = 0;
    virtual void Flush() = 0;

protected:
    ~IPageAllocator() = default;
};

/// The process-wide page allocator over the virtual-memory functions.
class CSystemPageAllocator final : public IPageAllocator
{
public:
    void* AllocChunk(const SPageAllocatorChunkParams& params) override;
    void FreeChunk(const SPageAllocatorChunkParams& params, void* address) override;
    void* Reserve(u64 size, u64 alignment, u32 range, u32 type, u32 page_type, u32 access, u32 tag) override;
    void Release(void* address) override;
    bool Commit(void* address, u64 size, u32 type, u32 page_type, u32 access, u32 tag) override;
    bool Decommit(void* address, u64 size) override;
    void Flush() override {}
    u32 GetLiveChunks() const { return m_LiveChunks.load(); }

private:
    std::atomic<u32> m_LiveChunks{0};
};

/// Carves chunks out of one region committed in advance (the Debug heap's region).
class CFixedRangePageAllocator final : public IPageAllocator
{
public:
    /// Sets the allocator up over the fixed region of the heap parameters.
    explicit CFixedRangePageAllocator(const SMemoryHeapParams& params);
    void* AllocChunk(const SPageAllocatorChunkParams& params) override;
    void FreeChunk(const SPageAllocatorChunkParams& params, void* address) override;
    void* Reserve(u64 size, u64 alignment, u32 range, u32 type, u32 page_type, u32 access, u32 tag) override;
    void Release(void* address) override;
    bool Commit(void*, u64, u32, u32, u32, u32) override { return true; }
    bool Decommit(void*, u64) override { return true; }
    void Flush() override {}
    void Shutdown() { m_Map.Shutdown(); }
    AddressMap& GetMap() { return m_Map; }

private:
    AddressMap m_Map;
};
