// CMedianKeeper: the last N values of a stream split by rank into divisions (largest first), each kept as a
// min-heap and a max-heap over the same values so that percentile points read in constant time; the
// named keepers' registry; and remove_from_heap, the heap removal it is built on.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/types.h"

struct SMedianEntry;

/// One value in one of the two heap arrays and the entry that stands for it.
struct SMedianSlot
{
    f32 m_Value = 0.0f;
    SMedianEntry* m_pEntry = nullptr;
};

/// A held value: where it sits in the minimum heaps and in the maximum heaps.
struct SMedianEntry
{
    SMedianSlot* m_pMinSlot = nullptr;
    SMedianSlot* m_pMaxSlot = nullptr;
};

/// Exchanges two slots and re-points each entry at its slot's new address, so that every entry keeps
/// finding its value whatever the heap code moves.
void swap(SMedianSlot& a, SMedianSlot& b);

/// Removes the element at `position` from the heap [first, last) ordered by `order` (order(a, b): a ranks
/// below b; less-than gives a max-heap): it ends at last - 1 and [first, last - 1) is a heap again. Returns
/// where the element that took its place came to rest.
template <typename TIterator, typename TOrder>
TIterator remove_from_heap(TIterator first, TIterator last, TIterator position, TOrder order)
{
    using std::swap;
    --last;
    swap(*position, *last);
    if (position == last)
        return position;
    if (order(*last, *position))
    {
        while (position != first)
        {
            const TIterator parent = first + (position - first - 1) / 2;
            if (!order(*parent, *position))
                break;
            swap(*parent, *position);
            position = parent;
        }
    }
    else if (order(*position, *last))
    {
        for (;;)
        {
            const auto local = position - first;
            TIterator child = first + 2 * local + 1;
            if (!(child < last))
                break;
            if (child + 1 < last && order(*child, *(child + 1)))
                ++child;
            if (!order(*position, *child))
                break;
            swap(*position, *child);
            position = child;
        }
    }
    return position;
}

class CMedianKeeper
{
public:
    /// Divisions by size, division 0 holding the largest values. With no division or a division of size 0
    /// the keeper holds nothing (capacity 0) and ignores every value.
    explicit CMedianKeeper(std::vector<u64> divisions);
    CMedianKeeper(const CMedianKeeper&) = delete;
    CMedianKeeper& operator=(const CMedianKeeper&) = delete;

    /// Adds a value, replacing the oldest once the window is full. A value that is not finite is ignored.
    void AddValue(f32 value);
    /// The midpoint between the smallest value of division `index` and the largest of division index + 1;
    /// 0 while the keeper holds too few values for that (or for an index without a following division).
    f32 GetMedian(u64 index) const;
    bool IsFull() const { return m_Entries.size() == m_Capacity && m_Capacity > 0; }
    /// Held values / capacity (0 for a keeper without capacity).
    f32 GetFillRatio() const;
    /// Sum of the held values (with durations in seconds, the time the window covers).
    f32 GetSum() const { return m_Sum; }
    u64 GetCapacity() const { return m_Capacity; }

private:
    u64 DivisionStart(u64 k) const;
    void PlaceCarried(f32 x);

    std::vector<u64> m_Divisions;
    u64 m_Capacity = 0;
    f32 m_Sum = 0.0f;
    std::vector<SMedianSlot> m_MinHeaps;
    std::vector<SMedianSlot> m_MaxHeaps;
    std::vector<SMedianEntry> m_Entries;
    SMedianEntry* m_Oldest = nullptr;
};

/// A keeper of the last 1000 values (divisions 1, 9, 90, 400, 500: the 99.9, 99, 90 and 50 % points are
/// GetMedian 0 to 3) listed by name in the process-wide registry while it lives.
class CNamedMedianKeeper : public CMedianKeeper
{
public:
    explicit CNamedMedianKeeper(const std::string& name);
    ~CNamedMedianKeeper();

    const std::string& GetName() const { return m_Name; }

private:
    std::string m_Name;
};

/// The registry of named keepers by name; hold GetNamedMedianKeepersMutex while reading it.
const std::map<std::string, CNamedMedianKeeper*>& GetNamedMedianKeepers();
const CMutex& GetNamedMedianKeepersMutex();

/// Frame timing: each timed code section feeds a named keeper (made once, on the section's first run)
/// with its elapsed seconds, only while frame timing is on (off at start).
void FrameTimingSetEnabled(bool enabled);
bool FrameTimingIsEnabled();

/// Adds the seconds from its construction to its destruction to the entry, when frame timing is on at
/// construction.
class CFrameTimingScope
{
public:
    explicit CFrameTimingScope(CNamedMedianKeeper& entry);
    ~CFrameTimingScope();
    CFrameTimingScope(const CFrameTimingScope&) = delete;
    CFrameTimingScope& operator=(const CFrameTimingScope&) = delete;

private:
    CNamedMedianKeeper* m_Entry;
    u64 m_Start;
};

#define VD_FRAME_TIMING_CONCAT2(a, b) a##b
#define VD_FRAME_TIMING_CONCAT(a, b) VD_FRAME_TIMING_CONCAT2(a, b)
/// Times the rest of the enclosing block into the frame-timing entry `name`.
#define VD_FRAME_TIMING(name)                                                                                \
    static CNamedMedianKeeper VD_FRAME_TIMING_CONCAT(s_FrameTimingEntry, __LINE__)(name);                    \
    CFrameTimingScope VD_FRAME_TIMING_CONCAT(frameTiming, __LINE__)(VD_FRAME_TIMING_CONCAT(s_FrameTimingEntry, __LINE__))
