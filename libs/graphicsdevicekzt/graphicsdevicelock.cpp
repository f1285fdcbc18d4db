// CPU access to buffers and texture mips: direct maps of dynamic buffers (rotating through a vertex buffer's
// copies), lazily made staging copies refreshed from the GPU when stale, CPU copies of immutable buffers
// made without data; GPU copies of buffer ranges, textures and counters; and render-target clears.
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

namespace
{
constexpr u32 LOCK_READ = 1;
constexpr u32 LOCK_WRITE = 2;
constexpr u32 LOCK_READ_WRITE = 3;
constexpr u32 LOCK_NO_OVERWRITE = 5;
constexpr u32 SIZEINFO_SYSTEM_MEMORY = 0x80000000u;
constexpr u32 TB_DYNAMIC = 1;
constexpr u32 TB_STAGING_DIRTY = 2;
constexpr u32 TB_SYSTEM_MEMORY = 4;

bool IsDirectWrite(u32 lock_type, u32 usage)
{
    return (lock_type == LOCK_WRITE || lock_type == LOCK_NO_OVERWRITE) && usage == USAGETYPE_DYNAMIC;
}

bool Writes(u32 lock_type)
{
    return lock_type == LOCK_WRITE || lock_type == LOCK_READ_WRITE;
}

/// Maps a staging resource without waiting; a map that would wait is reported once with the stall text
/// (to the message callback, else the log) and then made waiting. Unless the device waits on every lock.
HRESULT MapStaging(Graphics::HContext_t* context, IResource* resource, u32 subresource, u32 map_type,
                   const char* stall_text, SMappedSubresource* mapped)
{
    SGraphicsDevice* device = context->m_OwnerDevice;
    const bool waits = (device->m_DeviceFlags & 1) != 0;
    HRESULT hr = context->m_DeviceContext->Map(resource, subresource, map_type, waits ? 0 : D3D11_MAP_FLAG_DO_NOT_WAIT,
                                               mapped);
    if (hr == DXGI_ERROR_WAS_STILL_DRAWING)
    {
        if (device->m_MessageCallback)
            device->m_MessageCallback(LOCK_RESOURCE_FOR_READ_IS_STALLING, stall_text, device->m_MessageUserData);
        else
            VD_LOG_WARNING(GRAPHICS_DEVICE_CHANNEL, "%s", stall_text);
        hr = context->m_DeviceContext->Map(resource, subresource, map_type, 0, mapped);
    }
    return hr;
}

/// A CPU-readable and writable staging copy shaped like the buffer; null after reporting a failure.
IBuffer* MakeStagingBuffer(SGraphicsDevice* device, IBuffer* from, i32 fail_code)
{
    SBufferDesc desc;
    from->GetDesc(&desc);
    desc.m_Usage = D3D11_USAGE_STAGING;
    desc.m_BindFlags = 0;
    desc.m_CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    IBuffer* staging = nullptr;
    const HRESULT hr = device->m_Device->CreateBuffer(&desc, nullptr, &staging);
    if (Failed(hr))
        ReportError(device, fail_code, hr);
    return staging;
}

/// Makes the immutable buffer from the CPU copy of an immutable buffer created without data, frees the copy.
IBuffer* MakeImmutableBuffer(SGraphicsDevice* device, void* cpu_copy, u32 bytes, u32 bind, u32 misc, u32 stride,
                             i32 fail_code)
{
    SBufferDesc desc;
    desc.m_ByteWidth = bytes;
    desc.m_Usage = D3D11_USAGE_IMMUTABLE;
    desc.m_BindFlags = bind;
    desc.m_MiscFlags = misc;
    desc.m_StructureByteStride = stride;
    SSubresourceData data;
    data.m_SysMem = cpu_copy;
    IBuffer* buffer = nullptr;
    const HRESULT hr = device->m_Device->CreateBuffer(&desc, &data, &buffer);
    if (Failed(hr))
        ReportError(device, fail_code, hr);
    delete[] static_cast<u8*>(cpu_copy);
    return buffer;
}

/// A CPU-readable and writable staging copy shaped like the texture (1D, 2D with cubes, or 3D); null after
/// reporting a failure.
IResource* MakeStagingTexture(SGraphicsDevice* device, const Graphics::HTexture_t* texture)
{
    HRESULT hr = S_OK;
    IResource* staging = nullptr;
    i32 fail_code = TEXTURE_2D_CREATION_FAILED;
    switch (texture->m_Texture->GetDimension())
    {
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
    {
        STexture1DDesc desc;
        static_cast<ITexture1D*>(texture->m_Texture)->GetDesc(&desc);
        desc.m_Usage = D3D11_USAGE_STAGING;
        desc.m_BindFlags = 0;
        desc.m_CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
        desc.m_MiscFlags = 0;
        ITexture1D* made = nullptr;
        hr = device->m_Device->CreateTexture1D(&desc, nullptr, &made);
        staging = made;
        fail_code = TEXTURE_1D_CREATION_FAILED;
        break;
    }
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
    {
        STexture3DDesc desc;
        static_cast<ITexture3D*>(texture->m_Texture)->GetDesc(&desc);
        desc.m_Usage = D3D11_USAGE_STAGING;
        desc.m_BindFlags = 0;
        desc.m_CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
        desc.m_MiscFlags = 0;
        ITexture3D* made = nullptr;
        hr = device->m_Device->CreateTexture3D(&desc, nullptr, &made);
        staging = made;
        fail_code = TEXTURE_3D_CREATION_FAILED;
        break;
    }
    default:
    {
        STexture2DDesc desc;
        static_cast<ITexture2D*>(texture->m_Texture)->GetDesc(&desc);
        desc.m_Usage = D3D11_USAGE_STAGING;
        desc.m_BindFlags = 0;
        desc.m_CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
        desc.m_MiscFlags &= ~D3D11_RESOURCE_MISC_GENERATE_MIPS;
        ITexture2D* made = nullptr;
        hr = device->m_Device->CreateTexture2D(&desc, nullptr, &made);
        staging = made;
        fail_code = texture->m_Type == TEXTURE_TYPE_CUBE ? TEXTURE_CUBE_CREATION_FAILED : TEXTURE_2D_CREATION_FAILED;
        break;
    }
    }
    if (Failed(hr))
        ReportError(device, fail_code, hr);
    return staging;
}

/// The state one buffer lock works on, whichever record holds it.
struct SBufferLock
{
    IBuffer* m_Direct;        // the buffer a direct map writes
    IBuffer* m_Gpu;           // the GPU buffer behind the staging copy
    IBuffer** m_Staging;
    bool m_StagingDirty;
    bool m_SystemMemory;
    u32 m_Usage;
    u32 m_DirectMapType;
    i32 m_FailCode;
    const char* m_StallText;
};

/// Steps 3 to 5 of a buffer lock: the pointer, or null when the map failed. `dirty` says whether the
/// staging copy was refreshed (its flag to be cleared).
void* MapBuffer(Graphics::HContext_t* context, SBufferLock& lock, u32 lock_type, u32 bytes, bool* refreshed)
{
    *refreshed = false;
    SMappedSubresource mapped;
    if (IsDirectWrite(lock_type, lock.m_Usage))
    {
        const HRESULT hr = context->m_DeviceContext->Map(lock.m_Direct, 0, lock.m_DirectMapType, 0, &mapped);
        VD_ASSERT_TEXT(Succeeded(hr), "SUCCEEDED(hr)");
        return Succeeded(hr) ? mapped.m_Data : nullptr;
    }
    if (lock.m_Gpu || lock.m_Usage != USAGETYPE_IMMUTABLE)
    {
        if (lock.m_SystemMemory)
            return Succeeded(MapStaging(context, lock.m_Gpu, 0, lock_type, lock.m_StallText, &mapped)) ? mapped.m_Data
                                                                                                     : nullptr;
        if (!*lock.m_Staging)
        {
            *lock.m_Staging = MakeStagingBuffer(context->m_OwnerDevice, lock.m_Gpu, lock.m_FailCode);
            lock.m_StagingDirty = true;
            if (!*lock.m_Staging)
                return nullptr;
        }
        if (lock.m_StagingDirty)
        {
            context->m_DeviceContext->CopyResource(*lock.m_Staging, lock.m_Gpu);
            *refreshed = true;
        }
        return Succeeded(MapStaging(context, *lock.m_Staging, 0, lock_type, lock.m_StallText, &mapped)) ? mapped.m_Data
                                                                                                      : nullptr;
    }
    return new u8[bytes ? bytes : 1];
}

/// Steps 2 and 3 of a buffer unlock (the CPU-copy path is the caller's).
void UnmapBuffer(Graphics::HContext_t* context, SBufferLock& lock, u32 lock_type)
{
    IContext* native = context->m_DeviceContext;
    if (IsDirectWrite(lock_type, lock.m_Usage))
        native->Unmap(lock.m_Direct, 0);
    else if (lock.m_SystemMemory)
        native->Unmap(lock.m_Gpu, 0);
    else if (*lock.m_Staging)
    {
        native->Unmap(*lock.m_Staging, 0);
        if (Writes(lock_type))
            native->CopyResource(lock.m_Gpu, *lock.m_Staging);
    }
}

SBufferLock VertexLock(Graphics::HVertexBuffer_t* buffer, u32)
{
    const bool system_memory = (buffer->m_SizeInfo & SIZEINFO_SYSTEM_MEMORY) != 0;
    const u32 write = buffer->m_WriteCopy < 4 ? buffer->m_WriteCopy : 0;
    const u32 current = buffer->m_CurrentCopy < 4 ? buffer->m_CurrentCopy : 0;
    return {buffer->m_Buffer[write],
            buffer->m_Buffer[current],
            &buffer->m_Staging,
            buffer->m_StagingDirty != 0,
            system_memory,
            buffer->m_Usage,
            system_memory ? u32(D3D11_MAP_WRITE) : (buffer->m_MultiBuffered ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE),
            VERTEXBUFFER_CREATION_FAILED,
            "LockVertexBuffer() is stalling while reading data from GPU."};
}

SBufferLock IndexLock(Graphics::HIndexBuffer_t* buffer, u32 lock_type)
{
    const bool system_memory = (buffer->m_SizeInfo & SIZEINFO_SYSTEM_MEMORY) != 0;
    return {buffer->m_Buffer,
            buffer->m_Buffer,
            &buffer->m_Staging,
            buffer->m_StagingDirty != 0,
            system_memory,
            buffer->m_Usage,
            system_memory ? u32(D3D11_MAP_WRITE) : (lock_type == LOCK_WRITE ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE),
            INDEXBUFFER_CREATION_FAILED,
            "LockIndexBuffer() is stalling while reading data from GPU."};
}

SBufferLock TextureBufferLock(Graphics::HTextureBuffer_t* buffer, u32 lock_type)
{
    return {buffer->m_Buffer,
            buffer->m_Buffer,
            &buffer->m_Staging,
            (buffer->m_Flags & TB_STAGING_DIRTY) != 0 || buffer->m_UAV != nullptr,
            (buffer->m_Flags & TB_SYSTEM_MEMORY) != 0,
            (buffer->m_Flags & TB_DYNAMIC) ? u32(USAGETYPE_DYNAMIC) : buffer->m_Usage,
            lock_type == LOCK_NO_OVERWRITE ? D3D11_MAP_WRITE_NO_OVERWRITE : D3D11_MAP_WRITE_DISCARD,
            TEXTUREBUFFER_CREATION_FAILED,
            "LockTextureBuffer() is stalling while reading data from GPU."};
}
} // namespace

// ---- Vertex and index buffers -------------------------------------------------------------------------------------

namespace
{
/// Locks a vertex or index buffer: nested locks of the same type count, the first maps the buffer.
template <class TBuffer, SBufferLock (*MakeLock)(TBuffer*, u32)>
void* LockGeometryBuffer(Graphics::HContext_t* context, TBuffer* buffer, u32 lock_type)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer)
        return nullptr;
    LockContext(context);
    void* data = buffer->m_LockedData;
    if (buffer->m_LockCount != 0)
    {
        VD_ASSERT(lock_type == buffer->m_LockType);
        ++buffer->m_LockCount;
    }
    else
    {
        SBufferLock lock = MakeLock(buffer, lock_type);
        bool refreshed = false;
        data = MapBuffer(context, lock, lock_type, buffer->m_ElementCount * buffer->m_ElementSize, &refreshed);
        if (refreshed)
            buffer->m_StagingDirty = 0;
        if (data)
        {
            buffer->m_LockType = lock_type;
            buffer->m_LockedData = data;
            ++buffer->m_LockCount;
        }
    }
    UnlockContext(context);
    return data;
}
} // namespace

void* LockVertexBuffer(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* buffer, u32 lock_type)
{
    return LockGeometryBuffer<Graphics::HVertexBuffer_t, VertexLock>(context, buffer, lock_type);
}

void UnlockVertexBuffer(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* buffer)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer)
        return;
    LockContext(context);
    --buffer->m_LockCount;
    VD_ASSERT(buffer->m_LockCount >= 0);
    if (buffer->m_LockCount != 0)
    {
        if (buffer->m_LockCount < 0)
            buffer->m_LockCount = 0;
        UnlockContext(context);
        return;
    }
    const u32 lock_type = buffer->m_LockType;
    SBufferLock lock = VertexLock(buffer, lock_type);
    if (IsDirectWrite(lock_type, buffer->m_Usage))
    {
        UnmapBuffer(context, lock, lock_type);
        buffer->m_StagingDirty = 1;
        buffer->m_CurrentCopy = buffer->m_WriteCopy;
        buffer->m_WriteCopy = buffer->m_CopyCount ? (buffer->m_WriteCopy + 1) % buffer->m_CopyCount : 0;
    }
    else if (buffer->m_Buffer[0] || buffer->m_Usage != USAGETYPE_IMMUTABLE)
        UnmapBuffer(context, lock, lock_type);
    else
        buffer->m_Buffer[0] = MakeImmutableBuffer(context->m_OwnerDevice, buffer->m_LockedData,
                                                  buffer->m_ElementCount * buffer->m_ElementSize,
                                                  D3D11_BIND_VERTEX_BUFFER, 0, 0, VERTEXBUFFER_CREATION_FAILED);
    buffer->m_LockType = 0;
    buffer->m_LockedData = nullptr;
    UnlockContext(context);
}

void* LockIndexBuffer(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* buffer, u32 lock_type)
{
    return LockGeometryBuffer<Graphics::HIndexBuffer_t, IndexLock>(context, buffer, lock_type);
}

void UnlockIndexBuffer(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* buffer)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer)
        return;
    LockContext(context);
    --buffer->m_LockCount;
    VD_ASSERT(buffer->m_LockCount >= 0);
    if (buffer->m_LockCount != 0)
    {
        if (buffer->m_LockCount < 0)
            buffer->m_LockCount = 0;
        UnlockContext(context);
        return;
    }
    const u32 lock_type = buffer->m_LockType;
    SBufferLock lock = IndexLock(buffer, lock_type);
    if (IsDirectWrite(lock_type, buffer->m_Usage))
    {
        UnmapBuffer(context, lock, lock_type);
        buffer->m_StagingDirty = 1;
    }
    else if (buffer->m_Buffer || buffer->m_Usage != USAGETYPE_IMMUTABLE)
        UnmapBuffer(context, lock, lock_type);
    else
        buffer->m_Buffer = MakeImmutableBuffer(context->m_OwnerDevice, buffer->m_LockedData,
                                               buffer->m_ElementCount * buffer->m_ElementSize, D3D11_BIND_INDEX_BUFFER,
                                               0, 0, INDEXBUFFER_CREATION_FAILED);
    buffer->m_LockType = 0;
    buffer->m_LockedData = nullptr;
    UnlockContext(context);
}

// ---- Texture buffers ----------------------------------------------------------------------------------------------

void* LockTextureBuffer(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, u32 lock_type,
                        const SBufferRange* range)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer)
        return nullptr;
    const u32 bytes = buffer->m_ElementCount * buffer->m_ElementSize;
    if (range && (u64(range->m_Offset) + range->m_Size > bytes))
    {
        VD_ASSERT_TEXT(false, "range->m_Offset + range->m_Size <= buffer size");
        return nullptr;
    }
    LockContext(context);
    u8* data = static_cast<u8*>(buffer->m_LockedData);
    if (buffer->m_LockCount != 0)
    {
        VD_ASSERT(lock_type == buffer->m_LockType);
        ++buffer->m_LockCount;
    }
    else
    {
        SBufferLock lock = TextureBufferLock(buffer, lock_type);
        bool refreshed = false;
        if (range && lock.m_StagingDirty && !IsDirectWrite(lock_type, lock.m_Usage) && !lock.m_SystemMemory &&
            (buffer->m_Buffer || lock.m_Usage != USAGETYPE_IMMUTABLE))
        {
            // A range refreshes only itself, and only for locks that read; the flag stays set.
            if (!buffer->m_Staging)
                buffer->m_Staging = MakeStagingBuffer(context->m_OwnerDevice, buffer->m_Buffer, lock.m_FailCode);
            if (buffer->m_Staging && lock_type != LOCK_WRITE && lock_type != LOCK_NO_OVERWRITE)
            {
                const SBox box{range->m_Offset, 0, 0, range->m_Offset + range->m_Size, 1, 1};
                context->m_DeviceContext->CopySubresourceRegion(buffer->m_Staging, 0, range->m_Offset, 0, 0,
                                                                buffer->m_Buffer, 0, &box);
            }
            lock.m_StagingDirty = false;
            buffer->m_Flags |= TB_STAGING_DIRTY;
        }
        data = static_cast<u8*>(MapBuffer(context, lock, lock_type, bytes, &refreshed));
        if (refreshed)
            buffer->m_Flags &= ~TB_STAGING_DIRTY;
        if (data)
        {
            buffer->m_LockType = lock_type;
            buffer->m_LockedData = data;
            ++buffer->m_LockCount;
        }
    }
    UnlockContext(context);
    return data ? data + (range ? range->m_Offset : 0) : nullptr;
}

void UnlockTextureBuffer(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, const SBufferRange* range)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer)
        return;
    LockContext(context);
    --buffer->m_LockCount;
    VD_ASSERT(buffer->m_LockCount >= 0);
    if (buffer->m_LockCount != 0)
    {
        if (buffer->m_LockCount < 0)
            buffer->m_LockCount = 0;
        UnlockContext(context);
        return;
    }
    const u32 lock_type = buffer->m_LockType;
    SBufferLock lock = TextureBufferLock(buffer, lock_type);
    IContext* native = context->m_DeviceContext;
    if (IsDirectWrite(lock_type, lock.m_Usage))
    {
        native->Unmap(buffer->m_Buffer, 0);
        buffer->m_Flags |= TB_STAGING_DIRTY;
    }
    else if (buffer->m_Buffer || lock.m_Usage != USAGETYPE_IMMUTABLE)
    {
        if (range && !lock.m_SystemMemory && buffer->m_Staging)
        {
            native->Unmap(buffer->m_Staging, 0);
            if (Writes(lock_type))
            {
                const SBox box{range->m_Offset, 0, 0, range->m_Offset + range->m_Size, 1, 1};
                native->CopySubresourceRegion(buffer->m_Buffer, 0, range->m_Offset, 0, 0, buffer->m_Staging, 0, &box);
            }
        }
        else
            UnmapBuffer(context, lock, lock_type);
    }
    else
        buffer->m_Buffer = MakeImmutableBuffer(context->m_OwnerDevice, buffer->m_LockedData,
                                               buffer->m_ElementCount * buffer->m_ElementSize,
                                               D3D11_BIND_SHADER_RESOURCE, buffer->m_MiscFlags,
                                               buffer->m_StructureByteStride, TEXTUREBUFFER_CREATION_FAILED);
    buffer->m_LockType = 0;
    buffer->m_LockedData = nullptr;
    UnlockContext(context);
}

void* LockTextureBufferNoOverwrite(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, u32 lock_type,
                                   u32 first, u32 count)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer)
        return nullptr;
    VD_ASSERT(buffer->m_Usage != USAGETYPE_DYNAMIC && buffer->m_Usage != USAGETYPE_IMMUTABLE);
    VD_ASSERT(lock_type == LOCKTYPE_WRITE_ONLY_NO_OVERWRITE);
    // A range past the buffer would hand out memory outside the copy.
    if (lock_type != LOCKTYPE_WRITE_ONLY_NO_OVERWRITE || u64(first) + count > buffer->m_ElementCount)
        return nullptr;
    SGraphicsDevice* device = context->m_OwnerDevice;
    if (!buffer->m_NoOverwriteCopy)
    {
        const u64 bytes = u64(buffer->m_ElementCount) * buffer->m_ElementSize;
        buffer->m_NoOverwriteCopy = device->m_Allocate(device->m_AllocatorUserData, 0, bytes ? bytes : 1, 16,
                                                       buffer->m_MemoryTag, RESOURCETYPE_MISC);
        if (!buffer->m_NoOverwriteCopy)
            return nullptr;
    }
    ++buffer->m_LockCount;
    return static_cast<u8*>(buffer->m_NoOverwriteCopy) + u64(first) * buffer->m_ElementSize;
}

void UnlockTextureBufferNoOverwrite(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, u32 first,
                                    u32 count)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer)
        return;
    --buffer->m_LockCount;
    VD_ASSERT(buffer->m_LockCount >= 0);
    if (buffer->m_LockCount < 0)
        buffer->m_LockCount = 0;
    if (!buffer->m_NoOverwriteCopy || u64(first) + count > buffer->m_ElementCount || !count)
        return;
    const u32 begin = first * buffer->m_ElementSize, end = (first + count) * buffer->m_ElementSize;
    const SBox box{begin, 0, 0, end, 1, 1};
    LockContext(context);
    context->m_DeviceContext->UpdateSubresource(buffer->m_Buffer, 0, &box,
                                                static_cast<const u8*>(buffer->m_NoOverwriteCopy) + begin, 0, 0);
    UnlockContext(context);
}

// ---- Texture mips -------------------------------------------------------------------------------------------------

namespace
{
void* LockTexture(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 chain, u32 lock_type,
                  u32* row_pitch, u32* depth_pitch)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(texture != 0);
    if (!context || !texture)
        return nullptr;
    const u32 bits = u32(3) << (2 * mip);
    const bool free = texture->m_LockTypeMipChainPtr && mip < 15 && (texture->m_LockTypeMipChainPtr[chain] & bits) == 0;
    VD_ASSERT_TEXT(free, "texture->m_LockTypeMipChainPtr && (texture->m_LockTypeMipChainPtr[mipchain_index] & (0x3 << "
                         "(2 * mip_level)) ) == 0");
    if (!free || mip >= texture->m_MipLevels)
        return nullptr;
    SGraphicsDevice* device = context->m_OwnerDevice;
    const u32 subresource = mip + chain * texture->m_MipLevels;
    SMappedSubresource mapped;
    HRESULT hr = E_FAIL;
    LockContext(context);
    if (texture->m_PoolType == POOLTYPE_SYSMEM)
    {
        hr = context->m_DeviceContext->Map(texture->m_Texture, subresource, lock_type, 0, &mapped);
        VD_ASSERT_TEXT(Succeeded(hr), "SUCCEEDED(hr)");
    }
    else if (lock_type == LOCK_WRITE && texture->m_Usage == USAGETYPE_DYNAMIC)
    {
        hr = context->m_DeviceContext->Map(texture->m_Texture, subresource, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
        VD_ASSERT_TEXT(Succeeded(hr), "SUCCEEDED(hr)");
    }
    else
    {
        if (lock_type == LOCK_WRITE && !texture->m_SysMemCopy && texture->m_Texture)
            texture->m_SysMemCopy = MakeStagingTexture(device, texture);
        VD_ASSERT(texture->m_SysMemCopy != NULL);
        if (texture->m_SysMemCopy)
            hr = MapStaging(context, texture->m_SysMemCopy, subresource, lock_type,
                            "LockTexture() is stalling while reading data from GPU.", &mapped);
    }
    UnlockContext(context);
    if (Failed(hr))
        return nullptr;
    texture->m_LockTypeMipChainPtr[chain] |= lock_type << (2 * mip);
    if (row_pitch)
        *row_pitch = mapped.m_RowPitch;
    if (depth_pitch)
        *depth_pitch = mapped.m_DepthPitch;
    return mapped.m_Data;
}

void UnlockTexture(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 chain)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(texture != 0);
    VD_ASSERT(texture && texture->m_LockTypeMipChainPtr);
    if (!context || !texture || !texture->m_LockTypeMipChainPtr || mip >= 15)
        return;
    const u32 lock_bits = (texture->m_LockTypeMipChainPtr[chain] >> (2 * mip)) & 3;
    VD_ASSERT(lock_bits != 0);
    if (!lock_bits)
        return;
    texture->m_LockTypeMipChainPtr[chain] &= ~(u32(3) << (2 * mip));
    const u32 subresource = mip + chain * texture->m_MipLevels;
    IContext* native = context->m_DeviceContext;
    LockContext(context);
    if (texture->m_PoolType == POOLTYPE_SYSMEM || (lock_bits == LOCK_WRITE && texture->m_Usage == USAGETYPE_DYNAMIC))
        native->Unmap(texture->m_Texture, subresource);
    else if (texture->m_SysMemCopy)
    {
        native->Unmap(texture->m_SysMemCopy, subresource);
        // Every written mip reaches the GPU texture at its own unlock, whatever else stays locked.
        if (Writes(lock_bits))
            native->CopySubresourceRegion(texture->m_Texture, subresource, 0, 0, 0, texture->m_SysMemCopy, subresource,
                                          nullptr);
    }
    UnlockContext(context);
}
} // namespace

void* LockTexture2D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice, u32 lock_type,
                    u32* row_pitch)
{
    VD_ASSERT(texture && texture->m_Type == TEXTURE_TYPE_2D);
    return LockTexture(context, texture, mip, slice, lock_type, row_pitch, nullptr);
}

void UnlockTexture2D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice)
{
    VD_ASSERT(texture && texture->m_Type == TEXTURE_TYPE_2D);
    UnlockTexture(context, texture, mip, slice);
}

void* LockTexture1D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice, u32 lock_type)
{
    VD_ASSERT(texture && texture->m_Type == TEXTURE_TYPE_1D);
    return LockTexture(context, texture, mip, slice, lock_type, nullptr, nullptr);
}

void UnlockTexture1D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice)
{
    VD_ASSERT(texture && texture->m_Type == TEXTURE_TYPE_1D);
    UnlockTexture(context, texture, mip, slice);
}

void* LockTextureVolume(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 lock_type,
                        u32* row_pitch, u32* slice_pitch)
{
    VD_ASSERT(texture && texture->m_Type == TEXTURE_TYPE_VOLUME);
    return LockTexture(context, texture, mip, 0, lock_type, row_pitch, slice_pitch);
}

void UnlockTextureVolume(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip)
{
    VD_ASSERT(texture && texture->m_Type == TEXTURE_TYPE_VOLUME);
    UnlockTexture(context, texture, mip, 0);
}

void* LockTextureCube(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 face, u32 slice,
                      u32 lock_type, u32* row_pitch)
{
    VD_ASSERT(texture && texture->m_Type == TEXTURE_TYPE_CUBE);
    return LockTexture(context, texture, mip, face + 6 * slice, lock_type, row_pitch, nullptr);
}

void UnlockTextureCube(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 face, u32 slice)
{
    VD_ASSERT(texture && texture->m_Type == TEXTURE_TYPE_CUBE);
    UnlockTexture(context, texture, mip, face + 6 * slice);
}

// ---- Copies and clears ------------------------------------------------------------------------------------------

namespace
{
void CopyRange(Graphics::HContext_t* context, IBuffer* destination, IBuffer* source, u32 size, u32 source_offset,
               u32 destination_offset)
{
    const SBox box{source_offset, 0, 0, source_offset + size, 1, 1};
    LockContext(context);
    context->m_DeviceContext->CopySubresourceRegion(destination, 0, destination_offset, 0, 0, source, 0, &box);
    UnlockContext(context);
}
} // namespace

void CopyVertexBufferRange(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* dest,
                           Graphics::HVertexBuffer_t* src, u32 size, u32 source_offset, u32 destination_offset)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(dest != 0);
    VD_ASSERT(src != 0);
    if (context && dest && src)
        CopyRange(context, dest->m_Buffer[0], src->m_Buffer[0], size, source_offset, destination_offset);
}

void CopyIndexBufferRange(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* dest, Graphics::HIndexBuffer_t* src,
                          u32 size, u32 source_offset, u32 destination_offset)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(dest != 0);
    VD_ASSERT(src != 0);
    if (context && dest && src)
        CopyRange(context, dest->m_Buffer, src->m_Buffer, size, source_offset, destination_offset);
}

void CopyTextureBufferRange(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* dest,
                            Graphics::HTextureBuffer_t* src, u32 size, u32 source_offset, u32 destination_offset)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(dest != 0);
    VD_ASSERT(src != 0);
    if (context && dest && src)
        CopyRange(context, dest->m_Buffer, src->m_Buffer, size, source_offset, destination_offset);
}

void CopyVertexBufferRegion(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* dest,
                            Graphics::HVertexBuffer_t* src, u32 size, u32 source_offset, u32 destination_offset)
{
    CopyVertexBufferRange(context, dest, src, size, source_offset, destination_offset);
}

void CopyIndexBufferRegion(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* dest, Graphics::HIndexBuffer_t* src,
                           u32 size, u32 source_offset, u32 destination_offset)
{
    CopyIndexBufferRange(context, dest, src, size, source_offset, destination_offset);
}

void CopyTexture(Graphics::HContext_t* context, Graphics::HTexture_t* dest, Graphics::HTexture_t* src)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(dest != 0);
    VD_ASSERT(src != 0);
    if (!context || !dest || !src)
        return;
    LockContext(context);
    context->m_DeviceContext->CopyResource(dest->m_Texture, src->m_Texture);
    UnlockContext(context);
}

void CopyTextureSubresource(Graphics::HContext_t* context, Graphics::HTexture_t* dest, u32 dest_subresource,
                            Graphics::HTexture_t* src, u32 src_subresource)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(dest != 0);
    VD_ASSERT(src != 0);
    if (!context || !dest || !src)
        return;
    LockContext(context);
    context->m_DeviceContext->CopySubresourceRegion(dest->m_Texture, dest_subresource, 0, 0, 0, src->m_Texture,
                                                    src_subresource, nullptr);
    UnlockContext(context);
}

void CopyTextureBufferStructureCount(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* destination, u32 offset,
                                     Graphics::HTextureBuffer_t* source)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(destination != 0);
    VD_ASSERT(source != 0);
    VD_ASSERT(source && source->m_UAV != 0);
    if (!context || !destination || !source || !source->m_UAV)
        return;
    LockContext(context);
    context->m_DeviceContext->CopyStructureCount(destination->m_Buffer, offset, source->m_UAV);
    destination->m_Flags |= TB_STAGING_DIRTY;
    UnlockContext(context);
}

void CopyTextureToSysMemCopy(Graphics::HContext_t* context, Graphics::HTexture_t* texture)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(texture != 0);
    if (!context || !texture || !texture->m_Texture)
        return;
    SGraphicsDevice* device = context->m_OwnerDevice;
    LockContext(context);
    if (!texture->m_SysMemCopy)
    {
        texture->m_SysMemCopy = MakeStagingTexture(device, texture);
        if (texture->m_SysMemCopy)
            context->m_DeviceContext->CopyResource(texture->m_SysMemCopy, texture->m_Texture);
    }
    else if (texture->m_Usage != USAGETYPE_IMMUTABLE)
        context->m_DeviceContext->CopyResource(texture->m_SysMemCopy, texture->m_Texture);
    UnlockContext(context);
}

void ClearRenderTargetTexture(Graphics::HContext_t* context, Graphics::HTexture_t* texture, const f32 colour[4])
{
    if (!context || !texture || !texture->m_RTV)
        return;
    LockContext(context);
    context->m_DeviceContext->ClearRenderTargetView(texture->m_RTV, colour);
    UnlockContext(context);
}

// ---- Accessors --------------------------------------------------------------------------------------------------------

u32 GetVertexBufferElementCount(const Graphics::HVertexBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    return buffer ? buffer->m_ElementCount : 0;
}

u8 GetVertexBufferMemoryTag(const Graphics::HVertexBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    return buffer ? buffer->m_MemoryTag : 0;
}

u32 GetIndexBufferElementCount(const Graphics::HIndexBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    return buffer ? buffer->m_ElementCount : 0;
}

u8 GetIndexBufferMemoryTag(const Graphics::HIndexBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    return buffer ? buffer->m_MemoryTag : 0;
}

u32 GetTextureBufferElementCount(const Graphics::HTextureBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    return buffer ? buffer->m_ElementCount : 0;
}

u32 GetTextureBufferElementSize(const Graphics::HTextureBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    return buffer ? buffer->m_ElementSize : 0;
}

u32 GetTextureBufferSize(const Graphics::HTextureBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    return buffer ? buffer->m_ElementCount * buffer->m_ElementSize : 0;
}

u8 GetTextureBufferMemoryTag(const Graphics::HTextureBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    return buffer ? buffer->m_MemoryTag : 0;
}
