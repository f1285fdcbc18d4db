// The null graphics device's buffer creation: the request checks and the handle records.
#include "libs/graphicsdevicekzt/graphicsdevice.h"

#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/memory/memory.h"

namespace
{
/// The handle record of a request that passed (or was reported by) the checks.
template <typename TParams>
SGraphicsBuffer* NewBuffer(SGraphicsDevice* device, const TParams& params, i32 element_size)
{
    const SGraphicsMemoryTag tag = params.m_MemoryTag;
    // The memory group is the allocation tag while the buffer is made.
    MemoryScopePush(tag.GetGroup());
    SGraphicsBuffer* buffer = new SGraphicsBuffer();
    MemoryScopePop();
    buffer->m_MemoryTag = tag;
    buffer->m_HasDeviceBuffer = !(params.m_UsageType == USAGETYPE_IMMUTABLE && params.m_InitialData == nullptr);
    buffer->m_HasShaderView = params.m_CreateSRV && buffer->m_HasDeviceBuffer;
    buffer->m_UnorderedAccess = params.m_UnorderedAccess;
    buffer->m_UsageType = params.m_UsageType;
    buffer->m_PoolType = params.m_PoolType;
    buffer->m_ElementSize = element_size;
    buffer->m_ElementCount = params.m_ElementCount;
    buffer->m_CopyCount = 1;
    if (params.m_DebugName)
    {
        std::strncpy(buffer->m_DebugName, params.m_DebugName, sizeof(buffer->m_DebugName) - 1);
        buffer->m_DebugName[sizeof(buffer->m_DebugName) - 1] = 0;
    }
    ++device->m_LiveBuffers;
    return buffer;
}
} // namespace

IndexBufferHandle CreateIndexBuffer(SGraphicsDevice* device, const SIndexBufferCreateParams& params)
{
    VD_ASSERT(params.m_IndexType == INDEXTYPE_16 || params.m_IndexType == INDEXTYPE_32);
    VD_ASSERT(params.m_ElementCount > 0);
    VD_ASSERT(params.m_UsageType != USAGETYPE_RENDERTARGET);
    VD_ASSERT(params.m_PoolType != POOLTYPE_SYSMEM || params.m_UnorderedAccess==false);
    if (!device)
        return nullptr;
    return NewBuffer(device, params, params.m_IndexType == INDEXTYPE_16 ? 2 : 4);
}

VertexBufferHandle CreateVertexBuffer(SGraphicsDevice* device, const SVertexBufferCreateParams& params)
{
    const i32 vb_count = params.m_CopyCount < 0 ? 1 : params.m_CopyCount;
    VD_ASSERT(params.m_ElementSize > 0);
    VD_ASSERT(params.m_ElementCount > 0);
    VD_ASSERT(!(params.m_UsageType != USAGETYPE_DYNAMIC && vb_count > 1));
    VD_ASSERT(!(params.m_UnorderedAccess == true && vb_count > 1));
    VD_ASSERT(!(params.m_CreateSRV == true && vb_count > 1));
    VD_ASSERT(!(params.m_PoolType == POOLTYPE_SYSMEM && vb_count > 1));
    VD_ASSERT(params.m_PoolType != POOLTYPE_SYSMEM || params.m_UsageType != USAGETYPE_RENDERTARGET);
    VD_ASSERT(params.m_PoolType != POOLTYPE_SYSMEM || params.m_UnorderedAccess==false);
    if (!device)
        return nullptr;
    SGraphicsBuffer* buffer = NewBuffer(device, params, params.m_ElementSize);
    buffer->m_CopyCount = vb_count > 1 && params.m_UsageType == USAGETYPE_DYNAMIC ? vb_count : 1;
    return buffer;
}

void DestroyBuffer(SGraphicsDevice* device, SGraphicsBuffer* buffer)
{
    if (!buffer)
        return;
    delete buffer;
    if (device && device->m_LiveBuffers > 0)
        --device->m_LiveBuffers;
}
