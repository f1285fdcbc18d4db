// The effect system's fixed-size pools.
#include "game/effects/effectpools.h"

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"

namespace
{
CEffectFixedPool g_EffectPools[EFFECT_POOL_COUNT];

struct SEffectPoolSize
{
    u32 m_ElementSize;
    u32 m_Count;
    u32 m_Alignment;
};
const SEffectPoolSize EFFECT_POOL_SIZES[EFFECT_POOL_COUNT] = {
    {48, 8192, 16},
    {48, 8192, 16},
    {80, 6144, 16},
    {640, 3072, 16},
};
} // namespace

CEffectFixedPool::~CEffectFixedPool()
{
    Release();
}

void CEffectFixedPool::Release()
{
    AllocatorFree(AllocatorGetDefault(), m_Storage);
    AllocatorFree(AllocatorGetDefault(), m_FreeList);
    m_Storage = nullptr;
    m_FreeList = nullptr;
    m_FreeIndex = 0;
    m_Capacity = 0;
}

bool CEffectFixedPool::Init(u32 element_size, u32 count, u32 alignment)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    VD_ASSERT(m_FreeIndex == m_Capacity && "Not all memory was returned to the pool");
    if (m_FreeIndex != m_Capacity)
        return false;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || element_size == 0 || count == 0)
        return false;
    Release();
    const u32 stride = (element_size + alignment - 1) & ~(alignment - 1);
    SAllocator* allocator = AllocatorGetDefault();
    m_Storage = static_cast<u8*>(AllocatorAlloc(allocator, u64(stride) * count, alignment));
    m_FreeList = static_cast<u32*>(AllocatorAlloc(allocator, u64(count) * sizeof(u32), alignof(u32)));
    if (!m_Storage || !m_FreeList)
    {
        Release();
        return false;
    }
    // Handed out from the first element up.
    for (u32 i = 0; i < count; ++i)
        m_FreeList[i] = count - 1 - i;
    m_FreeIndex = count;
    m_Capacity = count;
    m_ElementSize = element_size;
    m_Stride = stride;
    m_Alignment = alignment;
    return true;
}

void* CEffectFixedPool::Alloc()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_FreeIndex == 0)
        return nullptr;
    return m_Storage + u64(m_FreeList[--m_FreeIndex]) * m_Stride;
}

void CEffectFixedPool::Free(void* element)
{
    if (!element)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    const u8* address = static_cast<const u8*>(element);
    const u64 offset = m_Storage && address >= m_Storage ? u64(address - m_Storage) : ~0ull;
    const bool inside = offset != ~0ull && offset < u64(m_Stride) * m_Capacity && offset % m_Stride == 0;
    VD_ASSERT_TEXT(inside && m_FreeIndex < m_Capacity, "element belongs to the pool and is in use");
    if (!inside || m_FreeIndex >= m_Capacity)
        return;
    m_FreeList[m_FreeIndex++] = static_cast<u32>(offset / m_Stride);
}

u32 CEffectFixedPool::GetFreeCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_FreeIndex;
}

void InitEffectPools()
{
    for (u32 i = 0; i < EFFECT_POOL_COUNT; ++i)
    {
        const SEffectPoolSize& size = EFFECT_POOL_SIZES[i];
        g_EffectPools[i].Init(size.m_ElementSize, size.m_Count, size.m_Alignment);
    }
}

CEffectFixedPool& GetEffectPool(u32 index)
{
    return g_EffectPools[index < EFFECT_POOL_COUNT ? index : 0];
}
