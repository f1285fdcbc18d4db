// A small growable array over an allocator record, shaped like the core array ({begin, end, last,
// allocator}); the TDF records keep their tables in it. Elements are plain bytes, never constructed.
#pragma once

#include <cstring>

#include "libs/corelibs/allocator.h"
#include "libs/corelibs/assert.h"
#include "libs/corelibs/types.h"

template <typename T>
struct TTdfArray
{
    T* m_Begin = nullptr;
    T* m_End = nullptr;
    T* m_Last = nullptr;
    SAllocator* m_Allocator = nullptr;

    u64 GetSize() const { return u64(m_End - m_Begin); }
    u64 GetCapacity() const { return u64(m_Last - m_Begin); }
    bool IsFull() const { return m_End == m_Last; }
    T& operator[](u64 i)
    {
        VD_ASSERT(i < GetSize());
        return m_Begin[i];
    }
    const T& operator[](u64 i) const
    {
        VD_ASSERT(i < GetSize());
        return m_Begin[i];
    }
    T* begin() const { return m_Begin; }
    T* end() const { return m_End; }

    /// Reallocates to exactly n elements; false (unchanged) when the allocation fails.
    bool SetCapacity(u64 n)
    {
        VD_ASSERT(m_Allocator != nullptr);
        return ArrayReallocate(m_Allocator, (void**)&m_Begin, (void**)&m_End, (void**)&m_Last, sizeof(T), n,
                               alignof(T) < 16 ? 16 : alignof(T));
    }
    /// Makes room for n more elements, growing to 2 x size + extra when needed.
    bool Reserve(u64 n, u64 extra = 256)
    {
        if (GetCapacity() - GetSize() >= n)
            return true;
        u64 want = GetSize() * 2 + extra;
        if (want < GetSize() + n)
            want = GetSize() + n;
        return SetCapacity(want);
    }
    void PushBack(const T& value)
    {
        VD_ASSERT(GetCapacity() > GetSize());
        *m_End++ = value;
    }
    /// Grows when full; false when the allocation fails.
    bool Append(const T& value)
    {
        if (IsFull() && !Reserve(1))
            return false;
        *m_End++ = value;
        return true;
    }
    void Resize(u64 n)
    {
        VD_ASSERT(n <= GetCapacity());
        m_End = m_Begin + n;
    }
    void Clear() { m_End = m_Begin; }
    void PopBack()
    {
        VD_ASSERT(GetSize() > 0);
        --m_End;
    }
    /// Frees the storage; the array stays usable with the same allocator.
    void Free()
    {
        if (m_Allocator && m_Begin)
            SetCapacity(0);
        m_Begin = m_End = m_Last = nullptr;
    }
};
