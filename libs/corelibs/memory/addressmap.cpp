// The address map: reservations, free ranges with aging and committed page runs of one range.
#include "libs/corelibs/memory/addressmap.h"

#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

using namespace NAddressMapEntry;

namespace
{
void SetAvail(SAddressRangeEntry* e, u32 v)
{
    e->m_Range.m_Links = (e->m_Range.m_Links & ~1ull) | (v & 1);
}
void SetAge(SAddressRangeEntry* e, u32 v)
{
    e->m_Range.m_Links = (e->m_Range.m_Links & ~2ull) | (u64(v & 1) << 1);
}
void SetLeft(SAddressRangeEntry* e, u32 v)
{
    e->m_Range.m_Links = (e->m_Range.m_Links & ~(0xFFFFFFFull << 2)) | (u64(v & 0xFFFFFFF) << 2);
}
void SetRight(SAddressRangeEntry* e, u32 v)
{
    e->m_Range.m_Links = (e->m_Range.m_Links & ~(0xFFFFFFFull << 30)) | (u64(v & 0xFFFFFFF) << 30);
}
void SetAlign(SAddressRangeEntry* e, u32 v)
{
    e->m_Range.m_Span = (e->m_Range.m_Span & ~0xFFFull) | (v & 0xFFF);
}
void SetSegments(SAddressRangeEntry* e, u32 v)
{
    e->m_Range.m_Span = (e->m_Range.m_Span & ~(0x3FFFFFFull << 12)) | (u64(v & 0x3FFFFFF) << 12);
}
void SetOffset(SAddressRangeEntry* e, u32 v)
{
    e->m_Range.m_Span = (e->m_Range.m_Span & ~(0x3FFFFFFull << 38)) | (u64(v & 0x3FFFFFF) << 38);
}
/// First segment covered by a range entry (padding included).
u64 SpanStart(const SAddressRangeEntry* e)
{
    return u64(Offset(e)) - Align(e);
}
u64 SpanEnd(const SAddressRangeEntry* e)
{
    return SpanStart(e) + Segments(e);
}
u64 RunStart(const SAddressRangeEntry* e)
{
    return u64(e->m_Mapping.m_FirstPage) * ADDRESS_MAP_PAGE_SIZE;
}
u64 RunEnd(const SAddressRangeEntry* e)
{
    return (u64(e->m_Mapping.m_FirstPage) + e->m_Mapping.m_PageCount) * ADDRESS_MAP_PAGE_SIZE;
}
} // namespace

void AddressMap::Init(const SAddressMapParams& params)
{
    m_LockStorage.Init();
    m_Lock = &m_LockStorage;
    m_Params = params;
    m_AllocAge = 0;
    m_FreeAge = 0;
    {
        CMemoryRecursiveLockGuard lock(m_Lock);
        if (params.m_EnableAging)
            m_FreeAge = 1 - m_AllocAge;
    }
    m_FreeSets[0].Init();
    m_FreeSets[1].Init();
    m_Reservations.Init();
    m_Runs.Init();
    m_FreeLink = nullptr;
    m_SpareCount = 0;
    m_Entries = nullptr;
    m_EntryCount = 0;
    m_StatRangeSize = m_StatReserved = m_StatCommitted = 0;

    VD_ASSERT(params.m_Count <= MAX_RANGES && params.m_Count > 0);
    VD_ASSERT(m_Params.m_Meta.m_Base != 0);
    VD_ASSERT_TEXT(m_Params.m_Meta.m_Size > 4 * sizeof(SAddressRangeEntry), "m_Params.m_Meta.m_Size > 4*sizeof(SAddressRangeEntry)");
    VD_ASSERT(IsAligned(params.m_Range[0].m_Base, VIRTUAL_ALIGNMENT_MAX));
    if (params.m_Count == 0 || params.m_Count > MAX_RANGES || m_Params.m_Meta.m_Base == 0 ||
        m_Params.m_Meta.m_Size <= 4 * sizeof(SAddressRangeEntry))
        return;

    m_RangeBase = params.m_Range[0].m_Base;
    u64 segments = params.m_Range[0].m_Size / ADDRESS_MAP_SEGMENT_SIZE;
    if (segments > 0x3FFFFFF)
        segments = 0x3FFFFFF;
    m_RangeSize = segments * ADDRESS_MAP_SEGMENT_SIZE;

    m_Entries = reinterpret_cast<SAddressRangeEntry*>(uintptr_t(m_Params.m_Meta.m_Base));
    m_EntryCount = m_Params.m_Meta.m_Size / sizeof(SAddressRangeEntry);
    // Neighbour links hold index + 1 in 28 bits.
    if (m_EntryCount > 0xFFFFFFE)
        m_EntryCount = 0xFFFFFFE;
    std::memset(m_Entries, 0, m_EntryCount * sizeof(SAddressRangeEntry));
    for (u64 i = 0; i < m_EntryCount; ++i)
    {
        m_Entries[i].m_LeftLink = m_FreeLink;
        m_FreeLink = &m_Entries[i];
    }
    m_SpareCount = u32(m_EntryCount);

    m_RootEntry = AllocEntry();
    VD_ASSERT_TEXT(m_RootEntry && "AddressMap: could not map physical memory for metadata (fatal).", "root && \"AddressMap: could not map physical memory for metadata (fatal).\"");
    SAddressRangeEntry* whole = AllocEntry();
    if (!whole)
        return;
    std::memset(whole, 0, sizeof(*whole));
    SetAvail(whole, 1);
    SetOffset(whole, 0);
    SetSegments(whole, u32(segments));
    SetAge(whole, u32(m_AllocAge));
    m_FreeSets[m_AllocAge].Insert(whole);
    m_StatRangeSize = m_RangeSize;
}

SAddressRangeEntry* AddressMap::AllocEntry()
{
    if (!m_FreeLink)
        StartNewAge();
    VD_ASSERT(m_FreeLink != 0 && "Out of address range entries.");
    if (!m_FreeLink)
        return nullptr;
    SAddressRangeEntry* entry = m_FreeLink;
    m_FreeLink = entry->m_LeftLink;
    --m_SpareCount;
    std::memset(entry, 0, sizeof(*entry));
    return entry;
}

void AddressMap::FreeEntry(SAddressRangeEntry* entry)
{
    std::memset(entry, 0, sizeof(*entry));
    entry->m_LeftLink = m_FreeLink;
    m_FreeLink = entry;
    ++m_SpareCount;
}

SAddressRangeEntry* AddressMap::IndexToEntry(u64 index) const
{
    return index == 0 ? nullptr : &m_Entries[index - 1];
}

u64 AddressMap::EntryToIndex(const SAddressRangeEntry* entry) const
{
    return entry ? u64(entry - m_Entries) + 1 : 0;
}

void AddressMap::InsertFree(SAddressRangeEntry* entry)
{
    m_FreeSets[Age(entry)].Insert(entry);
}

void AddressMap::RemoveFree(SAddressRangeEntry* entry)
{
    m_FreeSets[Age(entry)].Remove(entry);
}

SAddressRangeEntry* AddressMap::Merge(SAddressRangeEntry* left, SAddressRangeEntry* right)
{
    VD_ASSERT_TEXT(Avail(left) == 1 && Avail(right) == 1, "left->m_Avail == 1 && right->m_Avail == 1");
    VD_ASSERT_TEXT(Align(left) == 0 && Align(right) == 0, "left->m_Align == 0 && right->m_Align == 0");
    VD_ASSERT_TEXT(Age(left) == Age(right), "left->m_Age == right->m_Age");
    VD_ASSERT_TEXT(IndexToEntry(Right(left)) == right, "IndexToEntry(left->m_Right) == right");
    VD_ASSERT_TEXT(IndexToEntry(Left(right)) == left, "IndexToEntry(right->m_Left) == left");
    SetSegments(left, Segments(left) + Segments(right));
    SetRight(left, Right(right));
    SAddressRangeEntry* above = IndexToEntry(Right(right));
    if (above)
        SetLeft(above, u32(EntryToIndex(left)));
    SetAvail(right, 0);
    FreeEntry(right);
    return left;
}

/// Merges a free entry (in no set) with free neighbours of the given age; returns the merged entry.
SAddressRangeEntry* AddressMap::MergeNeighbours(SAddressRangeEntry* entry, u32 age)
{
    SAddressRangeEntry* left = IndexToEntry(Left(entry));
    if (left && Avail(left) == 1 && Age(left) == age)
    {
        VD_ASSERT_TEXT(Offset(left) - Align(left) + Segments(left) == Offset(entry), "left->m_Offset - left->m_Align + left->m_Segments == entry->m_Offset");
        RemoveFree(left);
        entry = Merge(left, entry);
    }
    SAddressRangeEntry* right = IndexToEntry(Right(entry));
    if (right && Avail(right) == 1 && Age(right) == age)
    {
        VD_ASSERT_TEXT(Offset(entry) + Segments(entry) == Offset(right) - Align(right), "entry->m_Offset + entry->m_Segments == right->m_Offset - right->m_Align");
        RemoveFree(right);
        entry = Merge(entry, right);
    }
    return entry;
}

bool AddressMap::StartNewAge()
{
    if (m_AllocAge == m_FreeAge)
        return false;
    VD_LOG_INFO("CORELIBS", "AddressMap: new age started %d", m_FreeAge);
    TMemoryTree<SAddressMapFreeTraits>& set = m_FreeSets[m_AllocAge];
    while (SAddressRangeEntry* entry = set.First())
    {
        set.Remove(entry);
        SetAge(entry, u32(m_FreeAge));
        entry = MergeNeighbours(entry, u32(m_FreeAge));
        InsertFree(entry);
    }
    i32 age = m_AllocAge;
    m_AllocAge = m_FreeAge;
    m_FreeAge = age;
    return true;
}

void* AddressMap::Reserve(u64 size, u64 alignment)
{
    CMemoryRecursiveLockGuard lock(m_Lock);
    VD_ASSERT(IsPow2uint64(alignment));
    if (!IsPow2uint64(alignment) || alignment > 0x10000000 || !m_Entries)
        return nullptr;
    u64 align_segments = alignment < ADDRESS_MAP_SEGMENT_SIZE ? 1 : alignment / ADDRESS_MAP_SEGMENT_SIZE;
    u64 length = AlignUp(size ? size : 1, ADDRESS_MAP_SEGMENT_SIZE) / ADDRESS_MAP_SEGMENT_SIZE;
    if (length > 0x3FFFFFF)
        return nullptr;
    SMemoryTreeKey2 key = {length + align_segments, 0};
    SAddressRangeEntry* entry = m_FreeSets[m_AllocAge].LowerBound(key);
    if (!entry && StartNewAge())
        entry = m_FreeSets[m_AllocAge].LowerBound(key);
    if (!entry)
    {
        VD_LOG_ERROR("CORELIBS", "AddressMap: unable to allocate virtual memory range");
        return nullptr;
    }
    m_FreeSets[m_AllocAge].Remove(entry);
    SetAvail(entry, 0);
    VD_ASSERT_TEXT(Align(entry) == 0, "entry->m_Align == 0");
    u64 offset = Offset(entry);
    u64 padding = AlignUp(offset, align_segments) - offset;
    VD_ASSERT_TEXT(Segments(entry) >= (length + padding), "entry->m_Segments >= (length + align)");
    if (length + padding < Segments(entry))
    {
        SAddressRangeEntry* split = AllocEntry();
        VD_ASSERT(split != 0);
        if (split)
        {
            SetAvail(split, 1);
            SetAge(split, u32(m_AllocAge));
            SetOffset(split, u32(offset + length + padding));
            SetSegments(split, u32(Segments(entry) - length - padding));
            SetAlign(split, 0);
            SAddressRangeEntry* above = IndexToEntry(Right(entry));
            SetLeft(split, u32(EntryToIndex(entry)));
            SetRight(split, Right(entry));
            if (above)
                SetLeft(above, u32(EntryToIndex(split)));
            SetRight(entry, u32(EntryToIndex(split)));
            SetSegments(entry, u32(length + padding));
            m_FreeSets[m_AllocAge].Insert(split);
        }
    }
    SetOffset(entry, u32(offset + padding));
    SetAlign(entry, u32(padding));
    m_Reservations.Insert(entry);
    m_StatReserved += u64(Segments(entry)) * ADDRESS_MAP_SEGMENT_SIZE;
    return reinterpret_cast<void*>(uintptr_t(m_RangeBase + u64(Offset(entry)) * ADDRESS_MAP_SEGMENT_SIZE));
}

bool AddressMap::Release(void* address)
{
    CMemoryRecursiveLockGuard lock(m_Lock);
    u64 a = u64(reinterpret_cast<uintptr_t>(address));
    SAddressRangeEntry* entry = nullptr;
    if (Contains(address) && IsAligned(a - m_RangeBase, ADDRESS_MAP_SEGMENT_SIZE))
        entry = m_Reservations.Find((a - m_RangeBase) / ADDRESS_MAP_SEGMENT_SIZE);
    VD_ASSERT(entry != 0);
    if (!entry)
        return false;
    m_StatReserved -= u64(Segments(entry)) * ADDRESS_MAP_SEGMENT_SIZE;
    m_Reservations.Remove(entry);
    SetAvail(entry, 1);
    SetOffset(entry, u32(Offset(entry) - Align(entry)));
    SetAlign(entry, 0);
    SetAge(entry, u32(m_FreeAge));
    entry = MergeNeighbours(entry, u32(m_FreeAge));
    InsertFree(entry);
    return true;
}

bool AddressMap::Map(void* address, u64 size, AddressMapMapCallback callback, void* user, u64* committed)
{
    CMemoryRecursiveLockGuard lock(m_Lock);
    u64 total = 0;
    bool ok = true;
    u64 begin = u64(reinterpret_cast<uintptr_t>(address));
    u64 end = begin + size;
    if (end < begin || !m_Entries)
        end = begin;
    // Whole pages of the managed range only.
    u64 range_end = m_RangeBase + m_RangeSize;
    if (begin < m_RangeBase)
        begin = m_RangeBase;
    if (end > range_end)
        end = range_end;
    begin = AlignDown(begin - m_RangeBase, ADDRESS_MAP_PAGE_SIZE);
    end = end > m_RangeBase ? AlignUp(end - m_RangeBase, ADDRESS_MAP_PAGE_SIZE) : 0;

    SAddressRangeEntry* recorded = nullptr; // chained through m_LeftLink until the walk is over
    u64 cursor = begin;
    SAddressRangeEntry* run = m_Runs.FloorOf(cursor / ADDRESS_MAP_PAGE_SIZE);
    if (!run || RunEnd(run) <= cursor)
        run = m_Runs.UpperBound(cursor / ADDRESS_MAP_PAGE_SIZE);
    while (ok && cursor < end)
    {
        if (run && RunStart(run) <= cursor)
        {
            cursor = RunEnd(run);
            run = m_Runs.Next(run);
            continue;
        }
        u64 gap_end = run && RunStart(run) < end ? RunStart(run) : end;
        while (cursor < gap_end)
        {
            SAddressRangeEntry* entry = AllocEntry();
            if (!entry)
            {
                ok = false;
                break;
            }
            u64 piece = gap_end - cursor;
            u64 backing = 0;
            u16 flags = 0;
            if (!callback(user, m_RangeBase + cursor, &piece, &backing, &flags) || piece == 0 ||
                piece > gap_end - cursor)
            {
                FreeEntry(entry);
                ok = false;
                break;
            }
            piece = AlignUp(piece, ADDRESS_MAP_PAGE_SIZE);
            if (piece > gap_end - cursor)
                piece = gap_end - cursor;
            entry->m_Mapping.m_FirstPage = u32(cursor / ADDRESS_MAP_PAGE_SIZE);
            entry->m_Mapping.m_PageCount = u32(piece / ADDRESS_MAP_PAGE_SIZE);
            entry->m_Mapping.m_BackingPage = u32(backing / ADDRESS_MAP_PAGE_SIZE);
            entry->m_Mapping.m_Flags = flags;
            entry->m_LeftLink = recorded;
            recorded = entry;
            cursor += piece;
            total += piece;
        }
    }
    while (recorded)
    {
        SAddressRangeEntry* next = recorded->m_LeftLink;
        m_Runs.Insert(recorded);
        recorded = next;
    }
    m_StatCommitted += total;
    if (committed)
        *committed = total;
    return ok;
}

namespace
{
struct SValueMapping
{
    u64 m_Backing;
    u16 m_Flags;
};
bool MapValueCallback(void* user, u64, u64*, u64* backing, u16* flags)
{
    const SValueMapping* value = static_cast<const SValueMapping*>(user);
    *backing = value->m_Backing;
    *flags = value->m_Flags;
    return true;
}
} // namespace

bool AddressMap::MapWithValue(void* address, u64 backing, u64 size, u16 flags)
{
    SValueMapping value = {backing, flags};
    return Map(address, size, &MapValueCallback, &value, nullptr);
}

SAddressRangeEntry* AddressMap::FindRunContaining(u32 page) const
{
    SAddressRangeEntry* run = m_Runs.FloorOf(page);
    if (run && u64(page) < u64(run->m_Mapping.m_FirstPage) + run->m_Mapping.m_PageCount)
        return run;
    return nullptr;
}

bool AddressMap::Unmap(void* address, u64 size, AddressMapUnmapCallback callback, void* user, u64* removed)
{
    CMemoryRecursiveLockGuard lock(m_Lock);
    if (removed)
        *removed = 0;
    u64 a = u64(reinterpret_cast<uintptr_t>(address));
    if (!Contains(address))
        return false;
    if (size == 0)
    {
        u64 start = a;
        if (!FindReservation(&start, &size) || start != a)
            return false;
    }
    u64 begin = AlignDown(a - m_RangeBase, ADDRESS_MAP_PAGE_SIZE);
    u64 end = a - m_RangeBase + size;
    if (end > m_RangeSize || end < begin)
        end = m_RangeSize;
    end = AlignUp(end, ADDRESS_MAP_PAGE_SIZE);

    SAddressRangeEntry* run = m_Runs.FloorOf(begin / ADDRESS_MAP_PAGE_SIZE);
    if (!run || RunEnd(run) <= begin)
        run = m_Runs.UpperBound(begin / ADDRESS_MAP_PAGE_SIZE);
    VD_ASSERT(run && RunStart(run) < end && "entry");
    u64 total = 0;
    bool ok = true;
    while (run && RunStart(run) < end)
    {
        u64 run_start = RunStart(run);
        u64 run_end = RunEnd(run);
        u64 cut_start = run_start > begin ? run_start : begin;
        u64 cut_end = run_end < end ? run_end : end;
        if (cut_start >= cut_end)
        {
            run = m_Runs.UpperBound(run->m_Mapping.m_FirstPage);
            continue;
        }
        u64 backing = u64(run->m_Mapping.m_BackingPage) * ADDRESS_MAP_PAGE_SIZE;
        u16 flags = run->m_Mapping.m_Flags;
        if (!callback(user, m_RangeBase + cut_start, cut_end - cut_start, backing + (cut_start - run_start), flags))
        {
            ok = false;
            break;
        }
        total += cut_end - cut_start;
        m_Runs.Remove(run);
        FreeEntry(run);
        m_StatCommitted -= run_end - run_start;
        if (run_start < cut_start)
            MapWithValue(reinterpret_cast<void*>(uintptr_t(m_RangeBase + run_start)), backing, cut_start - run_start,
                         flags);
        if (cut_end < run_end)
            MapWithValue(reinterpret_cast<void*>(uintptr_t(m_RangeBase + cut_end)), backing + (cut_end - run_start),
                         run_end - cut_end, flags);
        run = m_Runs.LowerBound(run_end / ADDRESS_MAP_PAGE_SIZE);
    }
    VD_ASSERT(total <= AlignUp(size, ADDRESS_MAP_PAGE_SIZE) + ADDRESS_MAP_PAGE_SIZE && "size_unmap <= size");
    if (removed)
        *removed = total;
    return ok;
}

namespace
{
bool UnmapNothingCallback(void*, u64, u64, u64, u16)
{
    return true;
}
} // namespace

u64 AddressMap::UnmapAll(void* address, u64 size)
{
    VD_ASSERT(size != 0);
    if (size == 0)
        return 0;
    u64 removed = 0;
    Unmap(address, size, &UnmapNothingCallback, nullptr, &removed);
    return removed;
}

bool AddressMap::FindMapping(u64* address, u64* size)
{
    CMemoryRecursiveLockGuard lock(m_Lock);
    if (!Contains(reinterpret_cast<void*>(uintptr_t(*address))))
        return false;
    SAddressRangeEntry* run = FindRunContaining(u32((*address - m_RangeBase) / ADDRESS_MAP_PAGE_SIZE));
    if (!run)
        return false;
    *address = m_RangeBase + RunStart(run);
    *size = RunEnd(run) - RunStart(run);
    return true;
}

bool AddressMap::FindReservation(u64* address, u64* size)
{
    CMemoryRecursiveLockGuard lock(m_Lock);
    if (!Contains(reinterpret_cast<void*>(uintptr_t(*address))))
        return false;
    u64 segment = (*address - m_RangeBase) / ADDRESS_MAP_SEGMENT_SIZE;
    SAddressRangeEntry* entry = m_Reservations.FloorOf(segment);
    // A reservation covers its aligned start up to the end of its span (padding lies in front).
    if (!entry || segment >= SpanEnd(entry))
        return false;
    *address = m_RangeBase + u64(Offset(entry)) * ADDRESS_MAP_SEGMENT_SIZE;
    *size = (SpanEnd(entry) - Offset(entry)) * ADDRESS_MAP_SEGMENT_SIZE;
    return true;
}

bool AddressMap::HasMappingIn(const void* address, u64 size)
{
    CMemoryRecursiveLockGuard lock(m_Lock);
    if (!Contains(address))
        return false;
    u64 begin = u64(reinterpret_cast<uintptr_t>(address)) - m_RangeBase;
    SAddressRangeEntry* run = m_Runs.FloorOf(begin / ADDRESS_MAP_PAGE_SIZE);
    if (run && RunEnd(run) > begin)
        return true;
    run = m_Runs.UpperBound(begin / ADDRESS_MAP_PAGE_SIZE);
    return run && RunStart(run) < begin + size;
}

u64 AddressMap::GetReservationSize(void* address)
{
    u64 start = u64(reinterpret_cast<uintptr_t>(address));
    u64 size = 0;
    if (!FindReservation(&start, &size) || start != u64(reinterpret_cast<uintptr_t>(address)))
        return 0;
    return size;
}

const SAddressRangeEntry* AddressMap::FindReservationEntry(const void* address)
{
    CMemoryRecursiveLockGuard lock(m_Lock);
    u64 a = u64(reinterpret_cast<uintptr_t>(address));
    if (!Contains(address))
        return nullptr;
    return m_Reservations.Find((a - m_RangeBase) / ADDRESS_MAP_SEGMENT_SIZE);
}

bool AddressMap::Contains(const void* address) const
{
    u64 a = u64(reinterpret_cast<uintptr_t>(address));
    return a - m_RangeBase < m_RangeSize && a >= m_RangeBase;
}

void AddressMap::SetAging(bool on)
{
    CMemoryRecursiveLockGuard lock(m_Lock);
    if (on)
    {
        if (m_AllocAge == m_FreeAge)
            m_FreeAge = 1 - m_AllocAge;
    }
    else
    {
        if (m_AllocAge != m_FreeAge)
            StartNewAge();
        m_FreeAge = m_AllocAge;
    }
}

u32 AddressMap::CountFreeRanges(u64* largest) const
{
    u32 count = 0;
    u64 best = 0;
    for (const TMemoryTree<SAddressMapFreeTraits>& set : m_FreeSets)
    {
        for (SAddressRangeEntry* e = set.First(); e; e = set.Next(e))
        {
            ++count;
            if (u64(Segments(e)) * ADDRESS_MAP_SEGMENT_SIZE > best)
                best = u64(Segments(e)) * ADDRESS_MAP_SEGMENT_SIZE;
        }
    }
    if (largest)
        *largest = best;
    return count;
}

bool AddressMap::Shutdown()
{
    bool empty = m_Reservations.Empty() && m_Runs.Empty();
    if (m_Lock)
        m_Lock->Destroy();
    m_Lock = nullptr;
    return empty;
}
