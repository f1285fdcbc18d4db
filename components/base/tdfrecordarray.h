// The in-memory form of a typed-data array member: the first element's address and the element count,
// with element access that checks the bound.
#pragma once

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/types.h"

/// An array member of a record read from typed data (16 bytes).
template <typename T>
struct TTdfRecordArray
{
    T* m_Data;
    u32 m_Count;
    u32 m_Unused;

    u32 GetSize() const { return m_Count; }
    /// True when i names an element (for indices that come from data: test before access).
    bool Contains(u64 i) const { return m_Data != nullptr && i < m_Count; }

    /// Element i. An index at or past the count is reported, and a zeroed stand-in element (private
    /// to the calling thread, cleared on each such access) is returned so nothing outside the array
    /// is read or written.
    T& operator[](u32 i) const
    {
        VD_ASSERT(i<m_Count);
        if (i < m_Count && m_Data)
            return m_Data[i];
        static thread_local T s_OutOfRange;
        s_OutOfRange = T();
        return s_OutOfRange;
    }
};
static_assert(sizeof(TTdfRecordArray<u8>) == 16, "arrays are 16-byte records");

/// Position of the first of `count` records (sorted by m_Hash, unsigned) whose hash is not below
/// `hash`; `count` when there is none.
template <typename T>
u32 LowerBoundByHash(const T* records, u32 count, u32 hash)
{
    u32 low = 0;
    u32 high = records ? count : 0;
    while (low < high)
    {
        const u32 mid = low + (high - low) / 2;
        if (records[mid].m_Hash < hash)
            low = mid + 1;
        else
            high = mid;
    }
    return records ? low : count;
}

/// The record of an array sorted by m_Hash whose hash equals `hash`, or null.
template <typename T>
const T* FindByHash(const TTdfRecordArray<T>& array, u32 hash)
{
    const u32 position = LowerBoundByHash(array.m_Data, array.m_Count, hash);
    return array.m_Data && position < array.m_Count && array.m_Data[position].m_Hash == hash ? &array.m_Data[position]
                                                                                              : nullptr;
}
