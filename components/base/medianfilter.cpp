// Median keeper: the sliding window's division heaps, kept ordered across divisions as values come and go,
// the registry of named keepers and the frame-timing scopes that feed them.
#include "components/base/medianfilter.h"

#include <atomic>
#include <cmath>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/timer.h"

namespace
{
void Repoint(SMedianEntry* entry, SMedianSlot* from, SMedianSlot* to)
{
    if (entry == nullptr)
        return;
    if (entry->m_pMinSlot == from)
        entry->m_pMinSlot = to;
    else if (entry->m_pMaxSlot == from)
        entry->m_pMaxSlot = to;
}

/// Orders of the two heap arrays: the minimum heaps rank larger values below smaller ones.
bool RanksBelowInMinHeap(const SMedianSlot& a, const SMedianSlot& b)
{
    return a.m_Value > b.m_Value;
}
bool RanksBelowInMaxHeap(const SMedianSlot& a, const SMedianSlot& b)
{
    return a.m_Value < b.m_Value;
}

/// Sifts the slot at `position` up the heap that starts at `first` while its parent ranks strictly below.
template <typename TOrder>
void PushUp(SMedianSlot* first, SMedianSlot* position, TOrder order)
{
    while (position != first)
    {
        SMedianSlot* parent = first + (position - first - 1) / 2;
        if (!order(*parent, *position))
            break;
        swap(*parent, *position);
        position = parent;
    }
}

/// Moves the top of the heap [first, last) to last - 1 and re-heaps the rest.
template <typename TOrder>
void PopTop(SMedianSlot* first, SMedianSlot* last, TOrder order)
{
    remove_from_heap(first, last, first, order);
}

std::map<std::string, CNamedMedianKeeper*>& Registry()
{
    static std::map<std::string, CNamedMedianKeeper*> s_Registry;
    return s_Registry;
}
} // namespace

void swap(SMedianSlot& a, SMedianSlot& b)
{
    if (&a == &b)
        return;
    std::swap(a.m_Value, b.m_Value);
    std::swap(a.m_pEntry, b.m_pEntry);
    Repoint(a.m_pEntry, &b, &a);
    Repoint(b.m_pEntry, &a, &b);
}

CMedianKeeper::CMedianKeeper(std::vector<u64> divisions) : m_Divisions(std::move(divisions))
{
    bool usable = !m_Divisions.empty();
    u64 capacity = 0;
    for (u64 size : m_Divisions)
    {
        usable = usable && size >= 1;
        capacity += size;
    }
    VD_ASSERT_MSG(usable, "a median keeper needs at least one division, each of size 1 or more");
    m_Capacity = usable ? capacity : 0;
    if (m_Capacity > 0)
    {
        m_MinHeaps.reserve(m_Capacity);
        m_MaxHeaps.reserve(m_Capacity);
        m_Entries.reserve(m_Capacity);
    }
}

u64 CMedianKeeper::DivisionStart(u64 k) const
{
    u64 start = 0;
    for (u64 i = 0; i < k; ++i)
        start += m_Divisions[i];
    return start;
}

f32 CMedianKeeper::GetFillRatio() const
{
    return m_Capacity > 0 ? f32(m_Entries.size()) / f32(m_Capacity) : 0.0f;
}

f32 CMedianKeeper::GetMedian(u64 index) const
{
    if (!(index + 1 < m_Divisions.size()) || m_Capacity == 0)
        return 0.0f;
    const u64 start = DivisionStart(index);
    const u64 next = start + m_Divisions[index];
    // The largest value of the next division must already be held.
    if (!(next < m_Entries.size()))
        return 0.0f;
    return (m_MaxHeaps[next].m_Value + m_MinHeaps[start].m_Value) * 0.5f;
}

void CMedianKeeper::AddValue(f32 x)
{
    if (m_Capacity == 0 || !std::isfinite(x))
        return;
    SMedianSlot* const min_base = m_MinHeaps.data();
    SMedianSlot* const max_base = m_MaxHeaps.data();
    if (m_Entries.size() < m_Capacity)
    {
        m_Sum += x;
        m_Entries.emplace_back();
        SMedianEntry* entry = &m_Entries.back();
        m_Oldest = &m_Entries.front();
        m_MinHeaps.push_back(SMedianSlot{x, entry});
        m_MaxHeaps.push_back(SMedianSlot{x, entry});
        entry->m_pMinSlot = &m_MinHeaps.back();
        entry->m_pMaxSlot = &m_MaxHeaps.back();
    }
    else
    {
        SMedianEntry* e = m_Oldest;
        const f32 old = e->m_pMinSlot->m_Value;
        m_Sum = (m_Sum + x) - old;

        // The division that holds the oldest value.
        const u64 index = u64(e->m_pMinSlot - min_base);
        u64 k = 0;
        u64 start = 0;
        while (start + m_Divisions[k] <= index)
            start += m_Divisions[k++];
        u64 end = start + m_Divisions[k];
        remove_from_heap(min_base + start, min_base + end, e->m_pMinSlot, RanksBelowInMinHeap);
        remove_from_heap(max_base + start, max_base + end, e->m_pMaxSlot, RanksBelowInMaxHeap);

        // Each later division hands its largest value up into the hole at the end of the division before.
        for (u64 j = k + 1; j < m_Divisions.size(); ++j)
        {
            const u64 start_j = end;
            const u64 end_j = start_j + m_Divisions[j];
            PopTop(max_base + start_j, max_base + end_j, RanksBelowInMaxHeap);
            SMedianEntry* moved = max_base[end_j - 1].m_pEntry;
            remove_from_heap(min_base + start_j, min_base + end_j, moved->m_pMinSlot, RanksBelowInMinHeap);
            swap(min_base[end_j - 1], min_base[start_j - 1]);
            swap(max_base[end_j - 1], max_base[start_j - 1]);
            if (m_Divisions[j - 1] >= 2)
                PushUp(min_base + (start_j - m_Divisions[j - 1]), min_base + (start_j - 1), RanksBelowInMinHeap);
            end = end_j;
        }
        // The hole is the last slot of both arrays: entry e now stands for x.
        min_base[m_Capacity - 1].m_Value = x;
        max_base[m_Capacity - 1].m_Value = x;
        m_Oldest = m_Oldest + 1 == m_Entries.data() + m_Entries.size() ? m_Entries.data() : m_Oldest + 1;
    }
    PlaceCarried(x);
}

void CMedianKeeper::PlaceCarried(f32 x)
{
    SMedianSlot* const min_base = m_MinHeaps.data();
    SMedianSlot* const max_base = m_MaxHeaps.data();
    const u64 held = m_Entries.size();
    const u64 carried = held - 1;
    u64 start = 0;
    u64 k = 0;
    for (; k < m_Divisions.size(); ++k)
    {
        const u64 end = start + m_Divisions[k];
        if (end >= held)
            break;
        if (x >= min_base[start].m_Value)
        {
            PopTop(min_base + start, min_base + end, RanksBelowInMinHeap);
            SMedianEntry* smallest = min_base[end - 1].m_pEntry;
            remove_from_heap(max_base + start, max_base + end, smallest->m_pMaxSlot, RanksBelowInMaxHeap);
            swap(min_base[end - 1], min_base[carried]);
            swap(max_base[end - 1], max_base[carried]);
            if (m_Divisions[k] >= 2)
            {
                PushUp(min_base + start, min_base + end - 1, RanksBelowInMinHeap);
                PushUp(max_base + start, max_base + end - 1, RanksBelowInMaxHeap);
            }
        }
        start = end;
    }
    if (held - start >= 2)
    {
        PushUp(min_base + start, min_base + carried, RanksBelowInMinHeap);
        PushUp(max_base + start, max_base + carried, RanksBelowInMaxHeap);
    }
}

// Named keepers ----------------------------------------------------------------------------------------

namespace
{
const CMutex& RegistryMutex()
{
    static CMutex s_Mutex;
    return s_Mutex;
}
} // namespace

CNamedMedianKeeper::CNamedMedianKeeper(const std::string& name)
    : CMedianKeeper(std::vector<u64>{1, 9, 90, 400, 500}), m_Name(name)
{
    std::map<std::string, CNamedMedianKeeper*>& registry = Registry();
    CScopedMutexLock lock(RegistryMutex());
    registry[m_Name] = this;
}

CNamedMedianKeeper::~CNamedMedianKeeper()
{
    CScopedMutexLock lock(RegistryMutex());
    Registry().erase(m_Name);
}

const std::map<std::string, CNamedMedianKeeper*>& GetNamedMedianKeepers()
{
    return Registry();
}

const CMutex& GetNamedMedianKeepersMutex()
{
    return RegistryMutex();
}

namespace
{
std::atomic<bool> s_FrameTimingEnabled{false};
} // namespace

void FrameTimingSetEnabled(bool enabled)
{
    s_FrameTimingEnabled.store(enabled, std::memory_order_relaxed);
}

bool FrameTimingIsEnabled()
{
    return s_FrameTimingEnabled.load(std::memory_order_relaxed);
}

CFrameTimingScope::CFrameTimingScope(CNamedMedianKeeper& entry)
    : m_Entry(FrameTimingIsEnabled() ? &entry : nullptr), m_Start(m_Entry ? TimerGetTicks() : 0)
{
}

CFrameTimingScope::~CFrameTimingScope()
{
    if (m_Entry)
        m_Entry->AddValue(f32(f64(TimerGetTicks() - m_Start) / f64(TIMER_FREQUENCY)));
}
