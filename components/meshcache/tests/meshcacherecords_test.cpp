// Tests of model-format element access and the defaults of the mesh cache's records.
#include <gtest/gtest.h>

#include <new>

#include "components/meshcache/meshcacherecords.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
TEST(TTmfArray, ElementAccessChecksTheBound)
{
    TmfMesh meshes[3] = {};
    meshes[2].m_IndexCount = 99;
    TmfLodGroup group = {};
    group.m_Meshes = {meshes, 3, 0};
    EXPECT_EQ(&group.m_Meshes[2], meshes + 2);
    EXPECT_EQ(reinterpret_cast<u8*>(&group.m_Meshes[2]) - reinterpret_cast<u8*>(meshes), 304);
    EXPECT_EQ(group.m_Meshes[2].m_IndexCount, 99u) << "index count - 1 is the last element";

    CAssertRecorder recorder;
    TmfMesh& past = group.m_Meshes[3];
    EXPECT_NE(&past, meshes + 3) << "nothing past the array is handed out";
    EXPECT_EQ(past.m_IndexCount, 0u);
    TmfMeshHeader header = {};
    TmfLodGroup& none = header.m_LodGroups[0];
    EXPECT_EQ(none.m_Meshes.m_Count, 0u);
#if VD_ASSERTS_ENABLED
    ASSERT_EQ(recorder.Count(), 2u);
    EXPECT_EQ(recorder.Asserts()[0].m_Expression, "i<m_Count");
#endif
}

TEST(MeshCacheRecords, Defaults)
{
    SLodMesh lod;
    EXPECT_EQ(lod.m_LodIndex, -1);
    EXPECT_EQ(lod.m_MeshCount, 0u);
    EXPECT_EQ(lod.m_Meshes, nullptr);
    SMeshResource resource;
    EXPECT_EQ(resource.m_HighResPathHash, 0u);
    for (const SLodMesh& entry : resource.m_LodMesh)
    {
        EXPECT_EQ(entry.m_LodIndex, -1);
        EXPECT_EQ(entry.m_MeshCount, 0u);
    }
    SRuntimeMesh mesh;
    EXPECT_EQ(mesh.m_Flags, 0);
    EXPECT_EQ(mesh.m_IndexBuffer, nullptr);
    EXPECT_EQ(mesh.m_VertexBufferCount, 0u);
    SRuntimeSubMesh sub;
    EXPECT_EQ(sub.m_IndexStreamOffset, 0u);
    EXPECT_EQ(sub.m_IndexCount, 0u);
    EXPECT_EQ(sub.m_Reserved, 0u);
    int argument = 0;
    const SMeshCacheDeferredCall call([](SMeshCache*, void* a) { ++*static_cast<int*>(a); }, &argument);
    call.m_Function(nullptr, call.m_Argument);
    EXPECT_EQ(argument, 1);
}

TEST(MeshCacheRecords, DeleteWithAllocator)
{
    struct SCountingAllocator
    {
        SAllocator m_Base;
        int m_Frees;
    };
    SCountingAllocator allocator = {{[](SAllocator*, u64 size, u32 alignment) { return AllocatorAlloc(AllocatorGetDefault(), size, alignment); },
                                     [](SAllocator* self, void* block) {
                                         ++reinterpret_cast<SCountingAllocator*>(self)->m_Frees;
                                         AllocatorFree(AllocatorGetDefault(), block);
                                     }},
                                    0};
    DeleteWithAllocator(&allocator.m_Base, nullptr);
    EXPECT_EQ(allocator.m_Frees, 0);
    void* block = AllocatorAlloc(&allocator.m_Base, sizeof(SMeshCache), alignof(SMeshCache));
    SMeshCache* cache = new (block) SMeshCache();
    EXPECT_EQ(cache->m_Pending.capacity(), 0u);
    cache->m_Pending.emplace_back(nullptr, nullptr);
    DeleteWithAllocator(&allocator.m_Base, cache);
    EXPECT_EQ(allocator.m_Frees, 1);
}
u64 CreateBytes(SResourceCache*, void*, ResourceCacheAllocator*, void*, u32 path_hash, void*, u64, void*, const char*)
{
    return path_hash; // any non-zero value stands for the data
}

void DestroyBytes(SResourceCache*, void*, ResourceCacheAllocator*, void*, u32, u64)
{
}

TEST(AcquireResource, ReleasesTheOldHandleEvenWhenTheNewOneIsRefused)
{
    SThreadMutex* mutex = ThreadMutexCreate();
    SResourceCacheCreateParams params;
    params.m_Allocator = AllocatorGetDefault();
    params.m_Mutex = mutex;
    SResourceCache* cache = ResourceCacheCreate(params);
    ASSERT_EQ(ResourceCacheRegisterCreator(cache, 0xABC, &CreateBytes, &DestroyBytes, nullptr, nullptr, nullptr),
              E_RESOURCECACHERESULT_OK);
    SResourceCacheHandle* keep = nullptr;
    ASSERT_EQ(ResourceCacheCreateResource(cache, 0x111, 0xABC, nullptr, 0, &keep, nullptr, "a.meshc"),
              E_RESOURCECACHERESULT_OK);
    {
        TResourceCachePtr<TmfMeshHeader> pointer;
        EXPECT_EQ(AcquireResource(cache, 0x111, pointer, nullptr), E_RESOURCECACHERESULT_OK);
        ASSERT_TRUE(bool(pointer));
        EXPECT_EQ(ResourceCacheGetReferenceCount(keep), 2u);
        EXPECT_EQ(AcquireResource(cache, 0x222, pointer, nullptr), E_RESOURCECACHERESULT_NO_SUCH_RESOURCE);
        EXPECT_FALSE(bool(pointer));
        EXPECT_EQ(ResourceCacheGetReferenceCount(keep), 1u);
    }
    TResourceCachePtr<TmfMeshHeader> empty; // destroying an empty pointer calls nothing
    ResourceCacheReleaseResource(keep);
    ResourceCacheDestroy(cache);
    ThreadMutexDestroy(mutex);
}
} // namespace
