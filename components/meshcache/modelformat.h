// The model-format records that the typed data format builds from mesh files (".meshc", ".hrmeshc"):
// their stored layout, and element access with a bound test into their arrays.
#pragma once

#include <cstddef>

#include "components/base/tdfrecordarray.h"

/// An array member of a model-format record.
template <typename T>
using TTmfArray = TTdfRecordArray<T>;

struct TmfBoundingBox
{
    f32 m_Min[3];
    f32 m_Max[3];
};

/// A vertex attribute description (20 bytes; read by the vertex declarations, not here).
struct TmfStreamAttribute
{
    u32 m_Words[5];
};

/// A typed reference: the address of a value and the hash of its type.
struct TmfTypedReference
{
    void* m_Value;
    u32 m_TypeHash;
    u32 m_Unused;
};

struct TmfSubMesh
{
    u32 m_SubMeshId;
    u32 m_IndexCount;
    u32 m_IndexStreamOffset;
    TmfBoundingBox m_BoundingBox;
};

struct TmfMesh
{
    u32 m_MeshTypeId;
    u32 m_IndexCount;
    u32 m_VertexCount;
    u8 m_IndexBufferIndex;
    u8 m_IndexBufferStride;
    u32 m_IndexBufferOffset;
    TTmfArray<u8> m_VertexBufferIndices;
    TTmfArray<u8> m_VertexStreamStrides;
    TTmfArray<u32> m_VertexStreamOffsets;
    f32 m_TextureDensities[3];
    TmfTypedReference m_MeshProperties;
    TTmfArray<i16> m_BoneIndexLookup;
    TTmfArray<TmfSubMesh> m_SubMeshes;
    TTmfArray<TmfStreamAttribute> m_StreamAttributes;
};

struct TmfLodGroup
{
    u32 m_LODIndex;
    TTmfArray<TmfMesh> m_Meshes;
};

/// Instance 0 of a ".meshc" file.
struct TmfMeshHeader
{
    TmfBoundingBox m_BoundingBox;
    u32 m_MemoryTag;
    TTmfArray<TmfLodGroup> m_LodGroups;
    u32 m_HighLodPath;
};

struct TmfBuffer
{
    TTmfArray<u8> m_Data;
};

/// Instance 1 of a ".meshc" file, instance 0 of a ".hrmeshc" file.
struct TmfMeshBuffers
{
    u32 m_MemoryTag;
    TTmfArray<TmfBuffer> m_IndexBuffers;
    TTmfArray<TmfBuffer> m_VertexBuffers;
};

// The stored layout (little-endian, 64-bit addresses).
static_assert(sizeof(TmfBoundingBox) == 24);
static_assert(sizeof(TmfSubMesh) == 36);
static_assert(sizeof(TmfMesh) == 152);
static_assert(offsetof(TmfMesh, m_IndexBufferOffset) == 16);
static_assert(offsetof(TmfMesh, m_VertexBufferIndices) == 24);
static_assert(offsetof(TmfMesh, m_TextureDensities) == 72);
static_assert(offsetof(TmfMesh, m_MeshProperties) == 88);
static_assert(offsetof(TmfMesh, m_BoneIndexLookup) == 104);
static_assert(offsetof(TmfMesh, m_StreamAttributes) == 136);
static_assert(sizeof(TmfLodGroup) == 24 && offsetof(TmfLodGroup, m_Meshes) == 8);
static_assert(sizeof(TmfMeshHeader) == 56 && offsetof(TmfMeshHeader, m_LodGroups) == 32 &&
              offsetof(TmfMeshHeader, m_HighLodPath) == 48);
static_assert(sizeof(TmfBuffer) == 16);
static_assert(sizeof(TmfMeshBuffers) == 40 && offsetof(TmfMeshBuffers, m_VertexBuffers) == 24);
