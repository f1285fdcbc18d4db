// Buffer creation and destruction: vertex buffers with up to four GPU copies, index buffers, texture
// buffers (typed, raw or structured), constant buffers and vertex buffers sharing a texture buffer's GPU
// buffer; the mapping of the layer's usage and pool types to native usage, binding and CPU access.
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

namespace
{
constexpr u32 SIZE_MASK_30 = 0x3FFFFFFF;
constexpr u32 SIZEINFO_SHARED = 1u << 30;
constexpr u32 SIZEINFO_SYSMEM = 1u << 31;
constexpr u32 MAX_VERTEX_BUFFER_COPIES = 4;

/// The native description of `bytes` bytes with the usage mapping shared by vertex, index and texture buffers.
SBufferDesc UsageMapping(i32 usage, i32 pool, u32 bytes, u32 binding)
{
    SBufferDesc desc;
    desc.m_ByteWidth = bytes;
    if (pool == POOLTYPE_SYSMEM)
    {
        desc.m_Usage = D3D11_USAGE_STAGING;
        desc.m_CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
        return desc;
    }
    desc.m_Usage = usage == USAGETYPE_RENDERTARGET ? D3D11_USAGE_DEFAULT : u32(usage);
    desc.m_CPUAccessFlags = usage == USAGETYPE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0;
    desc.m_BindFlags = binding;
    return desc;
}

SSubresourceData InitialData(const void* data)
{
    SSubresourceData init;
    init.m_SysMem = data;
    return init;
}

/// A raw (R32_TYPELESS) unordered-access view over the whole buffer.
IUnorderedAccessView* MakeRawUnorderedView(SGraphicsDevice* device, IBuffer* buffer, u32 bytes)
{
    SUnorderedAccessViewDesc desc;
    desc.m_Format = DXGI_FORMAT_R32_TYPELESS;
    desc.m_ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    desc.m_NumElements = bytes / 4;
    desc.m_Flags = D3D11_BUFFER_UAV_FLAG_RAW;
    IUnorderedAccessView* view = nullptr;
    const HRESULT hr = device->m_Device->CreateUnorderedAccessView(buffer, &desc, &view);
    if (Failed(hr))
        ReportError(device, UAV_CREATION_FAILED, hr);
    return view;
}

/// A shader-resource view over the whole buffer: raw (R32_TYPELESS) or typed with `format`.
IShaderResourceView* MakeBufferShaderView(SGraphicsDevice* device, IBuffer* buffer, u32 format, bool raw,
                                          u32 element_size, u32 bytes)
{
    SShaderResourceViewDesc desc;
    desc.m_Format = raw ? u32(DXGI_FORMAT_R32_TYPELESS) : format;
    desc.m_ViewDimension = raw ? D3D11_SRV_DIMENSION_BUFFEREX : D3D11_SRV_DIMENSION_BUFFER;
    desc.m_Count = bytes / (raw ? 4 : (element_size ? element_size : 1));
    desc.m_Flags = raw ? D3D11_BUFFEREX_SRV_FLAG_RAW : 0;
    IShaderResourceView* view = nullptr;
    const HRESULT hr = device->m_Device->CreateShaderResourceView(buffer, &desc, &view);
    if (Failed(hr))
        ReportError(device, SRV_CREATION_FAILED, hr);
    return view;
}

/// Vertex and index buffers outside system memory: unordered access and shader input through raw views.
template <typename TParams> void AddRawViewBindings(const TParams& params, SBufferDesc* desc)
{
    if (params.m_PoolType == POOLTYPE_SYSMEM)
        return;
    if (params.m_UnorderedAccess)
    {
        VD_ASSERT(params.m_UsageType != USAGETYPE_IMMUTABLE);
        desc->m_BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
        desc->m_MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    }
    if (params.m_CreateSRV)
    {
        desc->m_BindFlags |= D3D11_BIND_SHADER_RESOURCE;
        desc->m_MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    }
}

/// Pushes the tag's memory group for the creation and pops it again.
class CScopedTag
{
public:
    explicit CScopedTag(SGraphicsMemoryTag tag) { MemoryScopePush(tag.GetGroup()); }
    ~CScopedTag() { MemoryScopePop(); }
    CScopedTag(const CScopedTag&) = delete;
    CScopedTag& operator=(const CScopedTag&) = delete;
};
} // namespace

Graphics::HVertexBuffer_t* CreateVertexBuffer(SGraphicsDevice* device, const SVertexBufferParams& params)
{
    CScopedTag tag(params.m_MemoryTag);
    VD_ASSERT(params.m_ElementSize > 0);
    VD_ASSERT(params.m_ElementCount > 0);
    const i32 vb_count = params.m_CopyCount < 0 ? 1 : params.m_CopyCount;
    // The record holds four copies; more would be written past it.
    VD_ASSERT_TEXT(vb_count <= i32(MAX_VERTEX_BUFFER_COPIES), "vb_count <= ARRAY_LENGTH(buffer->m_Buffer)");
    if (vb_count > i32(MAX_VERTEX_BUFFER_COPIES))
        return nullptr;
    Graphics::HVertexBuffer_t* buffer =
        AllocateDeviceRecord<Graphics::HVertexBuffer_t>(device, RESOURCETYPE_VERTEXBUFFER);
    if (!buffer)
        return nullptr;
    if (!AllotRotatingId(device, IDCURSOR_VERTEXBUFFER, device->m_VBAlive, VB_ID_COUNT, &buffer->m_ID))
    {
        FreeDeviceObject(device, RESOURCETYPE_VERTEXBUFFER, buffer);
        return nullptr;
    }
    if (vb_count > 1)
    {
        VD_ASSERT(!(params.m_UsageType != USAGETYPE_DYNAMIC && vb_count > 1));
        VD_ASSERT(!(params.m_UnorderedAccess == true && vb_count > 1));
        VD_ASSERT(!(params.m_CreateSRV == true && vb_count > 1));
    }
    if (params.m_PoolType == POOLTYPE_SYSMEM)
    {
        VD_ASSERT(!(params.m_PoolType == POOLTYPE_SYSMEM && vb_count > 1));
        VD_ASSERT(params.m_PoolType != POOLTYPE_SYSMEM || params.m_UsageType != USAGETYPE_RENDERTARGET);
        VD_ASSERT_TEXT(params.m_PoolType != POOLTYPE_SYSMEM || !params.m_UnorderedAccess,
                   "params.m_PoolType != POOLTYPE_SYSMEM || params.m_UnorderedAccess==false");
    }
    const u32 element_size = params.m_ElementSize > 0 ? u32(params.m_ElementSize) : 0;
    const u32 element_count = params.m_ElementCount > 0 ? u32(params.m_ElementCount) : 0;
    const u32 bytes = element_size * element_count;
    if (!(params.m_UsageType == USAGETYPE_IMMUTABLE && params.m_Data == nullptr))
    {
        u32 binding = D3D11_BIND_VERTEX_BUFFER;
        if (params.m_UsageType == USAGETYPE_RENDERTARGET)
            binding |= D3D11_BIND_STREAM_OUTPUT;
        SBufferDesc desc = UsageMapping(params.m_UsageType, params.m_PoolType, bytes, binding);
        AddRawViewBindings(params, &desc);
        const SSubresourceData init = InitialData(params.m_Data);
        for (i32 copy = 0; copy < vb_count; ++copy)
        {
            const HRESULT hr =
                device->m_Device->CreateBuffer(&desc, params.m_Data ? &init : nullptr, &buffer->m_Buffer[copy]);
            if (Failed(hr))
                ReportError(device, VERTEXBUFFER_CREATION_FAILED, hr);
        }
        if (params.m_UnorderedAccess && buffer->m_Buffer[0])
            buffer->m_UAV = MakeRawUnorderedView(device, buffer->m_Buffer[0], bytes);
        if (params.m_CreateSRV && buffer->m_Buffer[0])
            buffer->m_SRV = MakeBufferShaderView(device, buffer->m_Buffer[0], DXGI_FORMAT_R32_TYPELESS, true, 4, bytes);
    }
    buffer->m_ElementCount = element_count;
    buffer->m_ElementSize = element_size;
    buffer->m_Usage = u32(params.m_UsageType);
    buffer->m_CopyCount = u32(vb_count);
    buffer->m_MultiBuffered = vb_count > 1;
    NameNativeObject(buffer->m_UAV, params.m_Name);
    NameNativeObject(buffer->m_SRV, params.m_Name);
    for (IBuffer* copy : buffer->m_Buffer)
        NameNativeObject(copy, params.m_Name);
    buffer->m_SizeInfo = (element_size * u32(vb_count) * element_count) & SIZE_MASK_30;
    if (params.m_PoolType == POOLTYPE_SYSMEM)
        buffer->m_SizeInfo |= SIZEINFO_SYSMEM;
    buffer->m_MemoryTag = params.m_MemoryTag.m_Value;
    NotifyResourceCreated(device, buffer, RESOURCETYPE_VERTEXBUFFER, params.m_Name);
    return buffer;
}

Graphics::HIndexBuffer_t* CreateIndexBuffer(SGraphicsDevice* device, const SIndexBufferParams& params)
{
    CScopedTag tag(params.m_MemoryTag);
    VD_ASSERT(params.m_IndexType == INDEXTYPE_16 || params.m_IndexType == INDEXTYPE_32);
    VD_ASSERT(params.m_ElementCount > 0);
    VD_ASSERT(params.m_UsageType != USAGETYPE_RENDERTARGET);
    u32 element_size = 0;
    if (params.m_IndexType == INDEXTYPE_32)
        element_size = 4;
    else if (params.m_IndexType == INDEXTYPE_16)
        element_size = 2;
    else
        return nullptr;
    Graphics::HIndexBuffer_t* buffer = AllocateDeviceRecord<Graphics::HIndexBuffer_t>(device, RESOURCETYPE_INDEXBUFFER);
    if (!buffer)
        return nullptr;
    if (!AllotRotatingId(device, IDCURSOR_INDEXBUFFER, device->m_IBAlive, IB_ID_COUNT, &buffer->m_ID))
    {
        FreeDeviceObject(device, RESOURCETYPE_INDEXBUFFER, buffer);
        return nullptr;
    }
    VD_ASSERT_TEXT(params.m_PoolType != POOLTYPE_SYSMEM || !params.m_UnorderedAccess,
                   "params.m_PoolType != POOLTYPE_SYSMEM || params.m_UnorderedAccess==false");
    const u32 element_count = params.m_ElementCount > 0 ? u32(params.m_ElementCount) : 0;
    const u32 bytes = element_count * element_size;
    if (!(params.m_UsageType == USAGETYPE_IMMUTABLE && params.m_Data == nullptr))
    {
        SBufferDesc desc = UsageMapping(params.m_UsageType, params.m_PoolType, bytes, D3D11_BIND_INDEX_BUFFER);
        AddRawViewBindings(params, &desc);
        const SSubresourceData init = InitialData(params.m_Data);
        const HRESULT hr = device->m_Device->CreateBuffer(&desc, params.m_Data ? &init : nullptr, &buffer->m_Buffer);
        if (Failed(hr))
            ReportError(device, INDEXBUFFER_CREATION_FAILED, hr);
        if (params.m_UnorderedAccess && buffer->m_Buffer)
        {
            VD_ASSERT_TEXT((desc.m_ByteWidth & 3) == 0, "(desc.ByteWidth & 3) == 0");
            buffer->m_UAV = MakeRawUnorderedView(device, buffer->m_Buffer, desc.m_ByteWidth);
        }
        if (params.m_CreateSRV && buffer->m_Buffer)
            buffer->m_SRV = MakeBufferShaderView(device, buffer->m_Buffer, DXGI_FORMAT_R32_TYPELESS, true, 4, bytes);
    }
    buffer->m_ElementCount = element_count;
    buffer->m_ElementSize = element_size;
    buffer->m_Usage = u32(params.m_UsageType);
    NameNativeObject(buffer->m_Buffer, params.m_Name);
    NameNativeObject(buffer->m_UAV, params.m_Name);
    NameNativeObject(buffer->m_SRV, params.m_Name);
    buffer->m_SizeInfo = bytes & SIZE_MASK_30;
    if (params.m_PoolType == POOLTYPE_SYSMEM)
        buffer->m_SizeInfo |= SIZEINFO_SYSMEM;
    buffer->m_MemoryTag = params.m_MemoryTag.m_Value;
    NotifyResourceCreated(device, buffer, RESOURCETYPE_INDEXBUFFER, params.m_Name);
    return buffer;
}

Graphics::HTextureBuffer_t* CreateTextureBuffer(SGraphicsDevice* device, const STextureBufferParams& params)
{
    const u32 element_size =
        params.m_StructuredBuffer ? params.m_StructureByteStride : FormatElementBytes(params.m_Format);
    VD_ASSERT(element_size > 0);
    VD_ASSERT(params.m_ElementCount > 0);
    Graphics::HTextureBuffer_t* buffer =
        AllocateDeviceRecord<Graphics::HTextureBuffer_t>(device, RESOURCETYPE_TEXTUREBUFFER);
    if (!buffer)
        return nullptr;
    if (!AllotRotatingId(device, IDCURSOR_TEXTUREBUFFER, device->m_TBAlive, TB_ID_COUNT, &buffer->m_ID))
    {
        FreeDeviceObject(device, RESOURCETYPE_TEXTUREBUFFER, buffer);
        return nullptr;
    }
    VD_ASSERT(params.m_UsageType != USAGETYPE_RENDERTARGET);
    VD_ASSERT_TEXT(params.m_PoolType != POOLTYPE_SYSMEM || !params.m_UnorderedAccess,
                   "params.m_PoolType != POOLTYPE_SYSMEM || params.m_UnorderedAccess==false");
    const u32 element_count = params.m_ElementCount > 0 ? u32(params.m_ElementCount) : 0;
    const u32 bytes = element_size * element_count;
    const bool sysmem = params.m_PoolType == POOLTYPE_SYSMEM;
    const bool raw = params.m_RawViews || params.m_DrawIndirectArgs;
    u32 misc_flags = 0;
    u32 stride = 0;
    if (!(params.m_UsageType == USAGETYPE_IMMUTABLE && params.m_Data == nullptr) && bytes > 0)
    {
        SBufferDesc desc =
            UsageMapping(params.m_UsageType, params.m_PoolType, bytes, sysmem ? 0u : u32(D3D11_BIND_SHADER_RESOURCE));
        if (params.m_RawViews)
            desc.m_MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
        if (params.m_DrawIndirectArgs)
            desc.m_MiscFlags |= D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS | D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
        if (params.m_StructuredBuffer)
        {
            desc.m_MiscFlags |= D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
            desc.m_StructureByteStride = params.m_StructureByteStride;
        }
        if (params.m_UnorderedAccess)
        {
            desc.m_Usage = D3D11_USAGE_DEFAULT;
            desc.m_CPUAccessFlags = 0;
            desc.m_BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
        }
        if (params.m_IndexBufferBinding)
            desc.m_BindFlags |= D3D11_BIND_INDEX_BUFFER;
        if (params.m_VertexBufferBinding)
            desc.m_BindFlags |= D3D11_BIND_VERTEX_BUFFER;
        const SSubresourceData init = InitialData(params.m_Data);
        const HRESULT hr = device->m_Device->CreateBuffer(&desc, params.m_Data ? &init : nullptr, &buffer->m_Buffer);
        if (Failed(hr))
            ReportError(device, TEXTUREBUFFER_CREATION_FAILED, hr);
        misc_flags = desc.m_MiscFlags;
        stride = desc.m_StructureByteStride;
        if (params.m_UnorderedAccess)
        {
            SUnorderedAccessViewDesc view;
            view.m_ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
            view.m_NumElements = element_size ? bytes / element_size : 0;
            // Structured views have no format; a typed view takes the buffer's own format (the runtime
            // refuses a typed view without one).
            view.m_Format = params.m_StructuredBuffer ? u32(DXGI_FORMAT_UNKNOWN) : params.m_Format;
            if (raw)
            {
                VD_ASSERT(element_size == 4);
                view.m_Format = DXGI_FORMAT_R32_TYPELESS;
                view.m_Flags |= D3D11_BUFFER_UAV_FLAG_RAW;
            }
            if (params.m_AppendCounter)
            {
                VD_ASSERT(params.m_StructuredBuffer);
                view.m_Flags |= D3D11_BUFFER_UAV_FLAG_APPEND;
            }
            if (params.m_HiddenCounter)
            {
                VD_ASSERT(params.m_StructuredBuffer);
                view.m_Flags |= D3D11_BUFFER_UAV_FLAG_COUNTER;
            }
            if (buffer->m_Buffer)
            {
                const HRESULT view_hr =
                    device->m_Device->CreateUnorderedAccessView(buffer->m_Buffer, &view, &buffer->m_UAV);
                if (Failed(view_hr))
                    ReportError(device, UAV_CREATION_FAILED, view_hr);
            }
        }
        if (!sysmem && buffer->m_Buffer)
        {
            SShaderResourceViewDesc view;
            view.m_Format = raw ? u32(DXGI_FORMAT_R32_TYPELESS)
                                : (params.m_StructuredBuffer ? u32(DXGI_FORMAT_UNKNOWN) : params.m_Format);
            view.m_ViewDimension = raw ? D3D11_SRV_DIMENSION_BUFFEREX : D3D11_SRV_DIMENSION_BUFFER;
            view.m_Count = raw ? bytes / 4 : element_count;
            view.m_Flags = raw ? D3D11_BUFFEREX_SRV_FLAG_RAW : 0;
            const HRESULT view_hr = device->m_Device->CreateShaderResourceView(buffer->m_Buffer, &view, &buffer->m_SRV);
            if (Failed(view_hr))
                ReportError(device, SRV_CREATION_FAILED, view_hr);
        }
    }
    buffer->m_StructureByteStride = stride;
    buffer->m_MiscFlags = misc_flags;
    buffer->m_ElementCount = element_count;
    buffer->m_ElementSize = element_size;
    buffer->m_Usage = u32(params.m_UsageType);
    buffer->m_Flags = (params.m_UsageType == USAGETYPE_DYNAMIC ? 1u : 0u) | (sysmem ? 4u : 0u);
    buffer->m_SizeInfo = bytes & 0x7FFFFFFF;
    buffer->m_MemoryTag = params.m_MemoryTag.m_Value;
    NameNativeObject(buffer->m_Buffer, params.m_Name);
    NameNativeObject(buffer->m_UAV, params.m_Name);
    NameNativeObject(buffer->m_SRV, params.m_Name);
    NotifyResourceCreated(device, buffer, RESOURCETYPE_TEXTUREBUFFER, params.m_Name);
    return buffer;
}

Graphics::HConstantBuffer_t* CreateConstantBuffer(SGraphicsDevice* device, const SConstantBufferParams& params)
{
    CScopedTag tag(params.m_MemoryTag);
    VD_ASSERT(params.m_SizeInBytes > 0);
    VD_ASSERT(params.m_UsageType != USAGETYPE_RENDERTARGET);
    Graphics::HConstantBuffer_t* buffer =
        AllocateDeviceRecord<Graphics::HConstantBuffer_t>(device, RESOURCETYPE_CONSTANTBUFFER);
    if (!buffer)
        return nullptr;
    SBufferDesc desc;
    desc.m_ByteWidth = params.m_SizeInBytes;
    desc.m_Usage = params.m_UsageType;
    desc.m_BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.m_CPUAccessFlags = params.m_UsageType == USAGETYPE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0;
    buffer->m_Usage = params.m_UsageType;
    const SSubresourceData init = InitialData(params.m_Data);
    const HRESULT hr = device->m_Device->CreateBuffer(&desc, params.m_Data ? &init : nullptr, &buffer->m_Buffer);
    if (Failed(hr))
        ReportError(device, CONSTANTBUFFER_CREATION_FAILED, hr);
    buffer->m_MemoryTag = params.m_MemoryTag.m_Value;
    NotifyResourceCreated(device, buffer, RESOURCETYPE_CONSTANTBUFFER, nullptr);
    if (params.m_Name && buffer->m_Buffer)
        NameNativeObject(buffer->m_Buffer, params.m_Name);
    return buffer;
}

Graphics::HVertexBuffer_t* CreateVertexBufferFromTextureBuffer(SGraphicsDevice* device,
                                                               Graphics::HTextureBuffer_t* src_texture)
{
    Graphics::HVertexBuffer_t* buffer =
        AllocateDeviceRecord<Graphics::HVertexBuffer_t>(device, RESOURCETYPE_VERTEXBUFFER);
    if (!buffer)
        return nullptr;
    if (!AllotRotatingId(device, IDCURSOR_VERTEXBUFFER_FROM_TEXTUREBUFFER, device->m_VBAlive, VB_ID_COUNT,
                         &buffer->m_ID))
    {
        FreeDeviceObject(device, RESOURCETYPE_VERTEXBUFFER, buffer);
        return nullptr;
    }
    VD_ASSERT(src_texture->m_StructureByteStride == 0);
    if (src_texture->m_Buffer)
        src_texture->m_Buffer->AddRef();
    if (src_texture->m_Staging)
        src_texture->m_Staging->AddRef();
    if (src_texture->m_SRV)
        src_texture->m_SRV->AddRef();
    if (src_texture->m_UAV)
        src_texture->m_UAV->AddRef();
    buffer->m_Buffer[0] = src_texture->m_Buffer;
    buffer->m_Staging = src_texture->m_Staging;
    buffer->m_SRV = src_texture->m_SRV;
    buffer->m_UAV = src_texture->m_UAV;
    buffer->m_LockedData = src_texture->m_LockedData;
    buffer->m_ElementCount = src_texture->m_ElementCount;
    buffer->m_ElementSize = src_texture->m_ElementSize;
    buffer->m_Usage = src_texture->m_Usage;
    buffer->m_CopyCount = 1;
    buffer->m_SizeInfo = SIZEINFO_SHARED | ((src_texture->m_Flags & 4) ? SIZEINFO_SYSMEM : 0);
    buffer->m_MultiBuffered = (src_texture->m_Flags & 1) ? 1 : 0;
    buffer->m_StagingDirty = (src_texture->m_Flags & 2) ? 1 : 0;
    buffer->m_MemoryTag = src_texture->m_MemoryTag;
    return buffer;
}

namespace
{
void ReleaseVertexBuffer(SGraphicsDevice* device, Graphics::HVertexBuffer_t* buffer)
{
    VD_ASSERT(buffer->m_LockCount == 0);
    for (IBuffer*& copy : buffer->m_Buffer)
        SafeRelease(copy);
    SafeRelease(buffer->m_UAV);
    SafeRelease(buffer->m_SRV);
    SafeRelease(buffer->m_Staging);
    VD_ASSERT(buffer->m_ID < ARRAY_LENGTH(device->m_VBAlive));
    if (buffer->m_ID < ARRAY_LENGTH(device->m_VBAlive))
    {
        ThreadMutexLock(device->m_Lock);
        device->m_VBAlive[buffer->m_ID] = 0;
        ThreadMutexUnlock(device->m_Lock);
    }
    FreeDeviceObject(device, RESOURCETYPE_VERTEXBUFFER, buffer);
}
} // namespace

void DestroyVertexBuffer(SGraphicsDevice* device, Graphics::HVertexBuffer_t* buffer)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer)
        return;
    NotifyResourceDestroyed(device, buffer, RESOURCETYPE_VERTEXBUFFER);
    ReleaseVertexBuffer(device, buffer);
}

void DestroyVertexBufferSilent(SGraphicsDevice* device, Graphics::HVertexBuffer_t* buffer)
{
    if (buffer)
        ReleaseVertexBuffer(device, buffer);
}

void DestroyIndexBuffer(SGraphicsDevice* device, Graphics::HIndexBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    if (!buffer)
        return;
    VD_ASSERT(buffer->m_DestroyCount == 0);
    if (buffer->m_DestroyCount++ != 0)
        return;
    VD_ASSERT(buffer->m_LockCount == 0);
    NotifyResourceDestroyed(device, buffer, RESOURCETYPE_INDEXBUFFER);
    SafeRelease(buffer->m_Buffer);
    SafeRelease(buffer->m_UAV);
    SafeRelease(buffer->m_SRV);
    SafeRelease(buffer->m_Staging);
    VD_ASSERT(buffer->m_ID < (ARRAY_LENGTH(device->m_IBAlive)));
    if (buffer->m_ID < ARRAY_LENGTH(device->m_IBAlive))
    {
        ThreadMutexLock(device->m_Lock);
        device->m_IBAlive[buffer->m_ID] = 0;
        ThreadMutexUnlock(device->m_Lock);
    }
    FreeDeviceObject(device, RESOURCETYPE_INDEXBUFFER, buffer);
}

void DestroyTextureBuffer(SGraphicsDevice* device, Graphics::HTextureBuffer_t* buffer)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer)
        return;
    VD_ASSERT(buffer->m_LockCount == 0);
    NotifyResourceDestroyed(device, buffer, RESOURCETYPE_TEXTUREBUFFER);
    SafeRelease(buffer->m_Buffer);
    SafeRelease(buffer->m_Staging);
    SafeRelease(buffer->m_SRV);
    SafeRelease(buffer->m_UAV);
    if (buffer->m_NoOverwriteCopy)
        device->m_Free(device->m_AllocatorUserData, 0, buffer->m_NoOverwriteCopy);
    buffer->m_NoOverwriteCopy = nullptr;
    VD_ASSERT(buffer->m_ID < ARRAY_LENGTH(device->m_TBAlive));
    if (buffer->m_ID < ARRAY_LENGTH(device->m_TBAlive))
    {
        ThreadMutexLock(device->m_Lock);
        device->m_TBAlive[buffer->m_ID] = 0;
        ThreadMutexUnlock(device->m_Lock);
    }
    FreeDeviceObject(device, RESOURCETYPE_TEXTUREBUFFER, buffer);
}

void DestroyConstantBuffer(SGraphicsDevice* device, Graphics::HConstantBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    if (!buffer)
        return;
    NotifyResourceDestroyed(device, buffer, RESOURCETYPE_CONSTANTBUFFER);
    SafeRelease(buffer->m_Buffer);
    FreeDeviceObject(device, RESOURCETYPE_CONSTANTBUFFER, buffer);
}

u32 GetVertexBufferSize(const Graphics::HVertexBuffer_t* buffer)
{
    return buffer->m_ElementCount * buffer->m_ElementSize;
}

u32 GetIndexBufferSize(const Graphics::HIndexBuffer_t* buffer)
{
    return buffer->m_ElementCount * buffer->m_ElementSize;
}

u32 GetVertexBufferStride(const Graphics::HVertexBuffer_t* buffer)
{
    return buffer->m_ElementSize;
}
