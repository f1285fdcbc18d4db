// Fixed-size pools of the effect system: four process-wide pools of equal elements, each with its own
// lock, set up when the effect system initialises.
#pragma once

#include <mutex>

#include "libs/corelibs/base/types.h"

/// A pool of `capacity` equal elements handed out and taken back in any order.
class CEffectFixedPool
{
public:
    CEffectFixedPool() = default;
    ~CEffectFixedPool();
    CEffectFixedPool(const CEffectFixedPool&) = delete;
    CEffectFixedPool& operator=(const CEffectFixedPool&) = delete;

    /// Replaces the storage by `count` elements of `element_size` bytes at `alignment` (a power of two),
    /// under the pool's lock. A pool with elements still in use reports it and is left as it is, so
    /// that nobody's element is freed under them. Answers whether the pool now has the new storage.
    bool Init(u32 element_size, u32 count, u32 alignment);
    /// An element, or null when every element is in use or the pool has no storage.
    void* Alloc();
    /// Takes an element back; null does nothing, and a pointer that is not an element of the pool is
    /// reported and ignored.
    void Free(void* element);

    u32 GetElementSize() const { return m_ElementSize; }
    u32 GetCapacity() const { return m_Capacity; }
    u32 GetAlignment() const { return m_Alignment; }
    /// Elements not in use.
    u32 GetFreeCount() const;

private:
    void Release();

    mutable std::mutex m_Lock;
    u8* m_Storage = nullptr;
    u32* m_FreeList = nullptr;
    /// Number of free elements; the free ones are m_FreeList[0 .. m_FreeIndex).
    u32 m_FreeIndex = 0;
    u32 m_Capacity = 0;
    u32 m_ElementSize = 0;
    u32 m_Stride = 0;
    u32 m_Alignment = 0;
};

constexpr u32 EFFECT_POOL_COUNT = 4;

/// Sets up the four effect pools in order: (48, 8192), (48, 8192), (80, 6144) and (640, 3072) elements
/// of that many bytes, aligned to 16.
void InitEffectPools();
/// Pool 0 to 3 (any other index answers pool 0).
CEffectFixedPool& GetEffectPool(u32 index);
