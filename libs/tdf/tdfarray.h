// The core array with the growth the TDF records use: room made on demand (twice the size plus a
// margin), appends that report a failed allocation, and an explicit release for records that are
// zero-filled and freed by hand rather than constructed and destroyed.
#pragma once

#include <utility>

#include "libs/corelibs/container/array.h"

template <typename T>
struct TTdfArray : TArray<T>
{
    TTdfArray() = default;
    TTdfArray(TTdfArray&&) noexcept = default;
    TTdfArray& operator=(TTdfArray&&) noexcept = default;

    bool IsFull() const { return this->m_End == this->m_Last; }
    /// Makes room for n more elements, growing to 2 x size + extra (at least enough); false when the
    /// allocation fails (the array is unchanged).
    bool Reserve(u64 n, u64 extra = 256)
    {
        if (this->GetCapacity() - this->GetSize() >= n)
            return true;
        u64 want = this->GetSize() * 2 + extra;
        if (want < this->GetSize() + n)
            want = this->GetSize() + n;
        return this->SetCapacity(want);
    }
    /// Appends, growing when full; false when the allocation fails.
    bool Append(const T& value)
    {
        if (IsFull() && !Reserve(1))
            return false;
        this->PushBack(value);
        return true;
    }
    void Clear() { this->m_End = this->m_Begin; }
    /// Frees the storage; the array stays usable with the same allocator.
    void Free()
    {
        if (this->m_Allocator && this->m_Begin)
            this->SetCapacity(0);
        this->m_Begin = this->m_End = this->m_Last = nullptr;
    }
};
