// The in-memory form of a typed-data array member: the first element's address and the element count,
// with element access that checks the bound.
#pragma once

#include "libs/corelibs/assert.h"
#include "libs/corelibs/types.h"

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
