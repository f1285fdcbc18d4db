// The address map: books of one large reserved address range (reservations in 64 KiB segments, free
// ranges with optional aging, committed 4 KiB page runs). It never touches the OS itself and never
// allocates: all records live in a caller-given metadata block of 32-byte entries.
#pragma once

#include "libs/corelibs/memory/memory_local.h"
#include "libs/corelibs/memory/memorytree.h"
#include "libs/corelibs/base/types.h"

constexpr u32 MAX_RANGES = 1;
constexpr u64 VIRTUAL_ALIGNMENT_MAX = 0x4000000;
constexpr u64 ADDRESS_MAP_SEGMENT_SIZE = 0x10000;
constexpr u64 ADDRESS_MAP_PAGE_SIZE = 0x1000;

struct SAddressMapParams
{
    u32 m_Count;
    u8 m_EnableAging;
    struct SRange
    {
        u64 m_Base;
        u64 m_Size;
    } m_Range[MAX_RANGES];
    SRange m_Meta;
};

/// One 32-byte metadata slot: a free range, a reservation or a committed page run.
struct SAddressRangeEntry
{
    SAddressRangeEntry* m_LeftLink;
    SAddressRangeEntry* m_RightLink;
    union
    {
        struct
        {
            /// m_Avail bit 0, m_Age bit 1, m_Left bits 2-29, m_Right bits 30-57.
            u64 m_Links;
            /// m_Align bits 0-11, m_Segments bits 12-37, m_Offset bits 38-63.
            u64 m_Span;
        } m_Range;
        struct
        {
            u32 m_FirstPage;
            u32 m_PageCount;
            u32 m_BackingPage;
            u16 m_Flags;
        } m_Mapping;
    };
};
static_assert(sizeof(SAddressRangeEntry) == 32, "metadata entries are 32 bytes");

/// Commits the first *size bytes at address (it may lower *size); sets backing offset and flags.
typedef bool (*AddressMapMapCallback)(void* user, u64 address, u64* size, u64* backing, u16* flags);
/// Decommits one piece of a page run.
typedef bool (*AddressMapUnmapCallback)(void* user, u64 start, u64 length, u64 backing, u16 flags);

// Field access of a range entry.
namespace NAddressMapEntry
{
inline u32 Avail(const SAddressRangeEntry* e)
{
    return u32(e->m_Range.m_Links & 1);
}
inline u32 Age(const SAddressRangeEntry* e)
{
    return u32((e->m_Range.m_Links >> 1) & 1);
}
inline u32 Left(const SAddressRangeEntry* e)
{
    return u32((e->m_Range.m_Links >> 2) & 0xFFFFFFF);
}
inline u32 Right(const SAddressRangeEntry* e)
{
    return u32((e->m_Range.m_Links >> 30) & 0xFFFFFFF);
}
inline u32 Align(const SAddressRangeEntry* e)
{
    return u32(e->m_Range.m_Span & 0xFFF);
}
inline u32 Segments(const SAddressRangeEntry* e)
{
    return u32((e->m_Range.m_Span >> 12) & 0x3FFFFFF);
}
inline u32 Offset(const SAddressRangeEntry* e)
{
    return u32((e->m_Range.m_Span >> 38) & 0x3FFFFFF);
}
} // namespace NAddressMapEntry

struct SAddressMapLinks
{
    using Node = SAddressRangeEntry;
    static Node* GetLeft(const Node* n) { return n->m_LeftLink; }
    static Node* GetRight(const Node* n) { return n->m_RightLink; }
    static void SetLeft(Node* n, Node* l) { n->m_LeftLink = l; }
    static void SetRight(Node* n, Node* r) { n->m_RightLink = r; }
};
/// Free ranges by (segments, offset).
struct SAddressMapFreeTraits : SAddressMapLinks
{
    using Key = SMemoryTreeKey2;
    static Key KeyOf(const Node* n) { return {NAddressMapEntry::Segments(n), NAddressMapEntry::Offset(n)}; }
};
/// Reservations by offset.
struct SAddressMapOffsetTraits : SAddressMapLinks
{
    using Key = u64;
    static Key KeyOf(const Node* n) { return NAddressMapEntry::Offset(n); }
};
/// Page runs by first page.
struct SAddressMapPageTraits : SAddressMapLinks
{
    using Key = u64;
    static Key KeyOf(const Node* n) { return n->m_Mapping.m_FirstPage; }
};

class AddressMap
{
public:
    /// Prepares the map over one range with its metadata block (committed read-write by the caller).
    void Init(const SAddressMapParams& params);
    /// Start address of a new reservation of size bytes at a power-of-two alignment (<= 256 MiB), or null.
    void* Reserve(u64 size, u64 alignment);
    /// Frees the reservation that starts at the address; false (and nothing changes) for any other address.
    bool Release(void* address);
    /// Records committed page runs over the uncommitted parts of [address, address + size), committing
    /// each gap through the callback. The range is widened to whole pages.
    bool Map(void* address, u64 size, AddressMapMapCallback callback, void* user, u64* committed);
    /// Records page runs without committing anything.
    bool MapWithValue(void* address, u64 backing, u64 size, u16 flags);
    /// Removes the committed runs of [address, address + size) through the callback; size 0 means the
    /// reservation that starts at the address.
    bool Unmap(void* address, u64 size, AddressMapUnmapCallback callback, void* user, u64* removed);
    /// Removes the runs without calling anybody; returns the bytes removed.
    u64 UnmapAll(void* address, u64 size);
    /// When a page run holds *address: its start and length, true.
    bool FindMapping(u64* address, u64* size);
    /// When a reservation holds *address: its aligned start and its usable length, true.
    bool FindReservation(u64* address, u64* size);
    /// Whether some page run overlaps [address, address + size).
    bool HasMappingIn(const void* address, u64 size);
    /// Usable bytes of the reservation that starts exactly at the address, else 0.
    u64 GetReservationSize(void* address);
    /// Whether the address lies inside the managed range (no lock).
    bool Contains(const void* address) const;
    void SetAging(bool on);
    /// Destroys the lock; true when no reservation and no page run is left.
    bool Shutdown();

    u64 GetRangeSize() const { return m_StatRangeSize; }
    u64 GetReservedBytes() const { return m_StatReserved; }
    u64 GetCommittedBytes() const { return m_StatCommitted; }
    u32 GetSpareEntries() const { return m_SpareCount; }
    u64 GetRangeBase() const { return m_RangeBase; }
    /// Number of free ranges (both ages) and the largest free range in bytes (for tests and reports).
    u32 CountFreeRanges(u64* largest) const;
    /// The entry of a reservation that starts at the address (for tests), or null.
    const SAddressRangeEntry* FindReservationEntry(const void* address);

private:
    SAddressRangeEntry* AllocEntry();
    void FreeEntry(SAddressRangeEntry* entry);
    SAddressRangeEntry* IndexToEntry(u64 index) const;
    u64 EntryToIndex(const SAddressRangeEntry* entry) const;
    bool StartNewAge();
    SAddressRangeEntry* Merge(SAddressRangeEntry* left, SAddressRangeEntry* right);
    SAddressRangeEntry* MergeNeighbours(SAddressRangeEntry* entry, u32 age);
    void InsertFree(SAddressRangeEntry* entry);
    void RemoveFree(SAddressRangeEntry* entry);
    SAddressRangeEntry* FindRunContaining(u32 page) const;

    CMemoryRecursiveLock m_LockStorage;
    CMemoryRecursiveLock* m_Lock = nullptr;
    SAddressRangeEntry* m_FreeLink = nullptr;
    SAddressRangeEntry* m_RootEntry = nullptr;
    SAddressMapParams m_Params = {};
    u32 m_SpareCount = 0;
    u64 m_RangeBase = 0;
    u64 m_RangeSize = 0;
    i32 m_AllocAge = 0;
    i32 m_FreeAge = 0;
    TMemoryTree<SAddressMapFreeTraits> m_FreeSets[2];
    TMemoryTree<SAddressMapOffsetTraits> m_Reservations;
    TMemoryTree<SAddressMapPageTraits> m_Runs;
    SAddressRangeEntry* m_Entries = nullptr;
    u64 m_EntryCount = 0;
    u64 m_StatRangeSize = 0;
    u64 m_StatReserved = 0;
    u64 m_StatCommitted = 0;
};

