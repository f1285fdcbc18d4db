// TArray: a contiguous array of plain elements whose storage comes from an allocator record or from
// the caller, growing only when asked; and the contract checks that the core containers share.
#pragma once

#include <cstring>
#include <utility>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/types.h"

// Contract checks of the containers. A failed check is reported like VD_ASSERT (with the given text)
// and then the recovery statement runs, so that execution that continues touches nothing outside the
// storage. VD_VERIFY_* check in every build; VD_ASSERT_OR checks hot paths only where asserts are
// compiled in.
#if VD_ASSERTS_ENABLED
#define VD_CONTAINER_REPORT(text)                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        if (AssertFailed(__FILE__, __LINE__, text))                                                          \
            VD_DEBUG_BREAK();                                                                                \
    } while (0)
#define VD_ASSERT_OR(expr, ...) VD_VERIFY_TEXT_OR(expr, #expr, __VA_ARGS__)
#else
#define VD_CONTAINER_REPORT(text)                                                                            \
    do                                                                                                       \
    {                                                                                                        \
    } while (0)
#define VD_ASSERT_OR(expr, ...)                                                                              \
    do                                                                                                       \
    {                                                                                                        \
    } while (0)
#endif
#define VD_VERIFY_TEXT_OR(expr, text, ...)                                                                   \
    do                                                                                                       \
    {                                                                                                        \
        if (!(expr))                                                                                         \
        {                                                                                                    \
            VD_CONTAINER_REPORT(text);                                                                       \
            __VA_ARGS__;                                                                                     \
        }                                                                                                    \
    } while (0)
#define VD_VERIFY_OR(expr, ...) VD_VERIFY_TEXT_OR(expr, #expr, __VA_ARGS__)

/// Moves the elements from `index` to the end of {begin, *end} so that they start at index + count
/// (overlapping move; a positive count opens a gap, a negative one closes the gap before `index`),
/// then moves *end by count elements. Nothing is moved when count < 0 and index is at the end.
void ArrayShift(void* begin, void** end, u64 element_size, u64 index, i64 count);

/// Debug test of guard words around array storage: true when `begin` is null or `check` is false;
/// otherwise true only when the 16 bytes before `begin` hold the 32-bit words 0xCAFE, 0xFACE, 0xFEED,
/// 0xBEEF and the 32-bit word at `last` is 0xBABE.
bool ArrayCheckGuards(const void* begin, const void* last, bool check);

/// Contiguous array of T. Elements are plain bytes: copied with memory copies, never constructed or
/// destroyed. Owns its storage only when m_Allocator is set; never grows by itself.
template <typename T>
struct TArray
{
    T* m_Begin = nullptr;
    T* m_End = nullptr;
    T* m_Last = nullptr;
    SAllocator* m_Allocator = nullptr;

    /// An empty array without storage or allocator.
    TArray() = default;

    /// Storage for `capacity` elements from the allocator, then `size` elements in use (uninitialised).
    TArray(SAllocator* allocator, u64 size, u64 capacity) : m_Allocator(allocator)
    {
        VD_VERIFY_OR(capacity >= size, (void)0);
        SetCapacity(capacity);
        Resize(size);
    }

    /// Over caller storage of `capacity` elements (aligned for T), `size` of them in use; not owned.
    TArray(T* user_allocated, u64 size, u64 capacity) { Adopt(user_allocated, size, capacity); }

    ~TArray() { FreeStorage(); }

    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;

    TArray(TArray&& other) noexcept
        : m_Begin(other.m_Begin), m_End(other.m_End), m_Last(other.m_Last), m_Allocator(other.m_Allocator)
    {
        other.m_Begin = other.m_End = other.m_Last = nullptr;
    }

    TArray& operator=(TArray&& other) noexcept
    {
        if (this != &other)
        {
            FreeStorage();
            m_Begin = std::exchange(other.m_Begin, nullptr);
            m_End = std::exchange(other.m_End, nullptr);
            m_Last = std::exchange(other.m_Last, nullptr);
            m_Allocator = other.m_Allocator;
        }
        return *this;
    }

    /// Switches to caller storage (as the caller-storage constructor). An array that owns storage
    /// reports the misuse and releases that storage first.
    void SetUserAllocated(T* user_allocated, u64 size, u64 capacity)
    {
        VD_VERIFY_OR(m_Allocator == nullptr || m_Begin == 0, FreeStorage());
        Adopt(user_allocated, size, capacity);
    }

    /// Attaches an allocator to an array that has no storage at all; otherwise reports and changes nothing.
    void SetAllocator(SAllocator* allocator)
    {
        bool empty = true;
        VD_VERIFY_OR(m_Begin == 0, empty = false);
        VD_VERIFY_OR(m_End == 0, empty = false);
        VD_VERIFY_OR(m_Last == 0, empty = false);
        if (empty)
            m_Allocator = allocator;
    }

    /// Reallocates to exactly `capacity` elements, keeping the first min (size, capacity); 0 frees the
    /// storage. False (array unchanged) without an allocator or when allocation fails.
    bool SetCapacity(u64 capacity)
    {
        VD_VERIFY_OR(m_Allocator != nullptr, return false);
        void* begin = m_Begin;
        void* end = m_End;
        void* last = m_Last;
        if (!ArrayReallocate(m_Allocator, &begin, &end, &last, sizeof(T), capacity, alignof(T)))
            return false;
        m_Begin = static_cast<T*>(begin);
        m_End = static_cast<T*>(end);
        m_Last = static_cast<T*>(last);
        return true;
    }

    /// SetCapacity (capacity + count); Grow (GetCapacity ()) doubles a full array.
    bool Grow(u64 count) { return SetCapacity(GetCapacity() + count); }

    /// Sets the size without initialising new elements; a size above the capacity is reported and cut.
    void Resize(u64 new_size)
    {
        VD_VERIFY_OR(new_size <= GetCapacity(), new_size = GetCapacity());
        m_End = m_Begin + new_size;
    }

    u64 GetSize() const { return u64(m_End - m_Begin); }
    u64 GetCapacity() const { return u64(m_Last - m_Begin); }

    /// Element i; i must be below the size.
    T& operator[](u64 i)
    {
        VD_ASSERT_OR(i < GetSize(), return Scratch());
        return m_Begin[i];
    }
    const T& operator[](u64 i) const { return const_cast<TArray*>(this)->operator[](i); }

    /// Appends a copy of the value; the array must not be full.
    void PushBack(const T& value)
    {
        VD_ASSERT_OR(GetCapacity() > GetSize(), return);
        std::memcpy(static_cast<void*>(m_End), &value, sizeof(T));
        ++m_End;
    }

    /// The last element; the array must not be empty.
    T& Back()
    {
        VD_ASSERT_OR(GetSize() > 0, return Scratch());
        return m_End[-1];
    }
    const T& Back() const { return const_cast<TArray*>(this)->Back(); }

    /// Removes the last element; the array must not be empty.
    void PopBack()
    {
        VD_ASSERT_OR(GetSize() > 0, return);
        --m_End;
    }

    /// Removes the element at `iter`, closing the gap.
    void Erase(T* iter)
    {
        VD_VERIFY_OR(iter >= m_Begin && iter < m_End, return);
        void* end = m_End;
        ArrayShift(m_Begin, &end, sizeof(T), u64(iter - m_Begin) + 1, -1);
        m_End = static_cast<T*>(end);
        VD_ASSERT(m_End >= m_Begin);
    }

    /// Inserts a copy of the value before `iter` (m_End appends); the array must not be full.
    void Insert(T* iter, const T& value)
    {
        VD_VERIFY_OR(GetCapacity() > GetSize(), return);
        VD_VERIFY_OR(iter >= m_Begin && iter <= m_End, return);
        // The value may be an element that the shift moves.
        alignas(T) u8 copy[sizeof(T)];
        std::memcpy(copy, &value, sizeof(T));
        void* end = m_End;
        ArrayShift(m_Begin, &end, sizeof(T), u64(iter - m_Begin), 1);
        m_End = static_cast<T*>(end);
        std::memcpy(static_cast<void*>(iter), copy, sizeof(T));
    }

    T* begin() { return m_Begin; }
    T* end() { return m_End; }
    const T* begin() const { return m_Begin; }
    const T* end() const { return m_End; }

private:
    void Adopt(T* user_allocated, u64 size, u64 capacity)
    {
        VD_VERIFY_OR(capacity >= size, size = capacity);
        VD_VERIFY_TEXT_OR(reinterpret_cast<uintptr_t>(user_allocated) % alignof(T) == 0,
                          "((uintptr) user_allocated) % ALIGNOF(T) == 0", (void)0);
        m_Begin = user_allocated;
        m_End = user_allocated + size;
        m_Last = user_allocated + capacity;
        m_Allocator = nullptr;
    }

    void FreeStorage()
    {
        if (m_Allocator && m_Begin)
            AllocatorFree(m_Allocator, m_Begin);
        m_Begin = m_End = m_Last = nullptr;
    }

    // Where a checked access goes after a reported out-of-range index, so nothing outside the
    // storage is read or written.
    static T& Scratch()
    {
        alignas(T) static u8 s_Scratch[sizeof(T)];
        return *reinterpret_cast<T*>(s_Scratch);
    }
};

/// The name some callers use for the core array.
template <typename T>
using CArray = TArray<T>;

/// ArrayCheckGuards over an array's storage.
template <typename T>
bool ArrayCheckGuards(const TArray<T>& array, bool check)
{
    return ArrayCheckGuards(array.m_Begin, array.m_Last, check);
}
