// The graphics device layer's buffer creation: the creation records of index and vertex buffers, the
// one-byte graphics memory tag, and a null device that checks each request and returns handle records.
#pragma once

#include "libs/corelibs/base/types.h"

/// Index formats (the DXGI codes of 16-bit and 32-bit unsigned integers).
enum EIndexType : i32
{
    INDEXTYPE_32 = 42,
    INDEXTYPE_16 = 57,
};

/// Buffer usage; other values are the default usage.
enum EUsageType : i32
{
    USAGETYPE_DEFAULT = 0,
    USAGETYPE_IMMUTABLE = 1,
    USAGETYPE_DYNAMIC = 2,
    USAGETYPE_RENDERTARGET = 4,
};

/// Buffer pool; other values are the default pool.
enum EPoolType : i32
{
    POOLTYPE_DEFAULT = 0,
    POOLTYPE_SYSMEM = 1,
};

/// One byte carried by graphics resources: bits 0-5 the memory group (a memory tag), bit 6 the pool
/// bit, bit 7 the origin bit (1 = content from a file, 0 = code).
struct SGraphicsMemoryTag
{
    u8 m_Value = 0;

    SGraphicsMemoryTag() = default;
    /// (group AND 0x3F) with flag bit 1 as the pool bit and flag bit 0 as the origin bit; higher bits
    /// of either are dropped.
    SGraphicsMemoryTag(u32 group, u32 flags)
        : m_Value(u8((group & 0x3F) | (((flags >> 1) & 1) << 6) | ((flags & 1) << 7)))
    {
    }
    u8 GetGroup() const { return m_Value & 0x3F; }
    bool IsPool() const { return (m_Value & 0x40) != 0; }
    bool IsContent() const { return (m_Value & 0x80) != 0; }
};
static_assert(sizeof(SGraphicsMemoryTag) == 1, "the tag is one byte");

struct SIndexBufferCreateParams
{
    i32 m_IndexType;
    i32 m_ElementCount;
    i32 m_UsageType;
    i32 m_PoolType;
    const void* m_InitialData = nullptr;
    const char* m_DebugName;
    SGraphicsMemoryTag m_MemoryTag;
    u8 m_UnorderedAccess : 1;
    u8 m_CreateSRV : 1;

    /// Stores the arguments; no initial data, both flags false.
    SIndexBufferCreateParams(i32 index_type, i32 element_count, i32 usage_type, i32 pool_type, const char* debug_name,
                             SGraphicsMemoryTag memory_tag)
        : m_IndexType(index_type), m_ElementCount(element_count), m_UsageType(usage_type), m_PoolType(pool_type),
          m_DebugName(debug_name), m_MemoryTag(memory_tag), m_UnorderedAccess(0), m_CreateSRV(0)
    {
    }
};

struct SVertexBufferCreateParams
{
    i32 m_ElementSize;
    i32 m_ElementCount;
    i32 m_UsageType;
    i32 m_PoolType;
    const void* m_InitialData = nullptr;
    const char* m_DebugName;
    /// Copies of a dynamic buffer; negative means one.
    i32 m_CopyCount = -1;
    SGraphicsMemoryTag m_MemoryTag;
    u8 m_UnorderedAccess : 1;
    u8 m_CreateSRV : 1;

    /// Stores the arguments; no initial data, copy count -1, both flags false.
    SVertexBufferCreateParams(i32 element_size, i32 element_count, i32 usage_type, i32 pool_type,
                              const char* debug_name, SGraphicsMemoryTag memory_tag)
        : m_ElementSize(element_size), m_ElementCount(element_count), m_UsageType(usage_type), m_PoolType(pool_type),
          m_DebugName(debug_name), m_MemoryTag(memory_tag), m_UnorderedAccess(0), m_CreateSRV(0)
    {
    }
};

/// What the null device keeps of a created buffer.
struct SGraphicsBuffer
{
    SGraphicsMemoryTag m_MemoryTag;
    /// False for an immutable buffer made without initial data: it has a handle but no device buffer.
    bool m_HasDeviceBuffer;
    bool m_HasShaderView;
    bool m_UnorderedAccess;
    i32 m_UsageType;
    i32 m_PoolType;
    i32 m_ElementSize;
    i32 m_ElementCount;
    /// Device copies (1 unless a dynamic vertex buffer asked for more).
    i32 m_CopyCount;
    /// The debug name attached to the device objects (cut to fit), or empty.
    char m_DebugName[64];
};

/// The null graphics device: no GPU, only the count of live buffers.
struct SGraphicsDevice
{
    u32 m_LiveBuffers = 0;
};

typedef SGraphicsBuffer* IndexBufferHandle;
typedef SGraphicsBuffer* VertexBufferHandle;

/// Creates an index buffer and returns its handle (null only for a null device).
IndexBufferHandle CreateIndexBuffer(SGraphicsDevice* device, const SIndexBufferCreateParams& params);
/// Creates a vertex buffer (several copies for a dynamic buffer) and returns its handle.
VertexBufferHandle CreateVertexBuffer(SGraphicsDevice* device, const SVertexBufferCreateParams& params);
/// Releases a buffer; null does nothing.
void DestroyBuffer(SGraphicsDevice* device, SGraphicsBuffer* buffer);
