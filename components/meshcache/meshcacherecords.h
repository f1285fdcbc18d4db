// The mesh cache's own records with their defaults: drawable meshes per LOD, loaded mesh resources,
// deferred calls, and the cache record itself with its deletion through an allocator.
#pragma once

#include <vector>

#include "components/meshcache/modelformat.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/lock.h"
#include "libs/graphicsdevicekzt/graphicsdevice.h"
#include "libs/resourcecachekzt/resourcecache.h"

struct SMeshCache;
struct STdfContext;

/// One drawable sub-mesh.
struct SRuntimeSubMesh
{
    u32 m_SubMeshId;
    u32 m_IndexStreamOffset = 0;
    u32 m_IndexCount = 0;
    u32 m_Reserved = 0;
    TmfBoundingBox m_BoundingBox;
};

/// One drawable mesh.
struct SRuntimeMesh
{
    u8 m_Flags = 0;
    IndexBufferHandle m_IndexBuffer = nullptr;
    VertexBufferHandle m_VertexBuffers[16];
    u16 m_StreamStrides[16];
    u32 m_StreamOffsets[16];
    u32 m_VertexBufferCount = 0;
    const TmfMesh* m_Mesh;
    f32 m_TextureDensity;
    const i16* m_BoneIndexLookup;
    u16 m_BoneIndexCount;
    u16 m_SubMeshCount;
    SRuntimeSubMesh* m_SubMeshes;
};

/// The drawable meshes of one LOD.
struct SLodMesh
{
    SRuntimeMesh* m_Meshes = nullptr;
    u32 m_MeshCount = 0;
    i32 m_LodIndex = -1;
};

/// One loaded ".meshc" resource.
struct SMeshResource
{
    u32 m_HighResPathHash = 0;
    void* m_InstanceLink;
    u32 m_InstanceCount;
    TmfBoundingBox m_BoundingBox;
    SLodMesh m_LodMesh[5];
    u32 m_MeshLoadedMask;
    TmfMeshBuffers* m_Buffers;
    /// High-resolution buffers; null while not loaded.
    TmfMeshBuffers* m_HRBuffers;
    TmfMeshHeader* m_MeshHeader;
};

/// A call to make later: function (mesh cache, argument) and its argument.
struct SMeshCacheDeferredCall
{
    typedef void (*Function)(SMeshCache* cache, void* argument);
    Function m_Function;
    void* m_Argument;

    SMeshCacheDeferredCall(Function function, void* argument) : m_Function(function), m_Argument(argument) {}
};

/// The mesh cache record: creation values, locks and the deferred-call lists (appended to the pending
/// list under the deferred lock; the running list is executed by the cache's update).
struct SMeshCache
{
    SAllocator* m_Allocator = nullptr;
    SAllocator* m_TempAllocator = nullptr;
    SResourceCache* m_ResourceCache = nullptr;
    SGraphicsDevice* m_Device = nullptr;
    STdfContext* m_TdfContext = nullptr;
    void* m_PathLookup = nullptr;
    void* m_MessagePort = nullptr;
    CMutex m_ThreadLock;
    CMutex m_DeferredLock;
    // Declared pending first, so the running list's storage is released first.
    std::vector<SMeshCacheDeferredCall> m_Pending;
    std::vector<SMeshCacheDeferredCall> m_Running;
};

/// Destroys the record and frees it through the allocator; null does nothing.
void DeleteWithAllocator(SAllocator* allocator, SMeshCache* record);

/// Releases the handle the pointer holds (also when the new request is refused), then asks the cache
/// for the resource of the path hash; the pointer holds the new handle on success and is empty
/// otherwise. Returns the cache's result unchanged.
template <typename T>
EResourceCacheResult AcquireResource(SResourceCache* cache, u32 path_hash, TResourceCachePtr<T>& pointer, void* user)
{
    pointer.Reset();
    return ResourceCacheGetResource(cache, path_hash, pointer.GetHandleSlot(), user);
}
