// The occluder type library and the ".dyn_obcc" resource creator.
#include "game/resource/occluderresource.h"

#include "game/resource/gameresourcecache.h"
#include "game/resource/tdflibrarybuild.h"
#include "libs/corelibs/assert.h"
#include "libs/corelibs/hash.h"
#include "libs/resourcecachekzt/resourcecache.h"
#include "libs/tdf/tdf.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdfwrite.h"

namespace
{
const char* const INSTANCE_NAME = "occluders";

u32 InstanceHash()
{
    static const u32 s_Hash = HashString(INSTANCE_NAME);
    return s_Hash;
}

std::vector<u8> BuildLibrary()
{
    const u32 float_hash = TdfBuiltinTypeHash("float");
    const u32 extents = HashString("float[3]");
    const u32 transform = HashString("float[16]");
    const u32 box = HashString("OccluderBox");
    const u32 boxes = HashString("OccluderBox[]");
    const std::vector<STdfTypeDesc> types = {
        {TDF_TYPE_INLINE_ARRAY, 12, 4, extents, "float[3]", float_hash, 3, 0, {}},
        {TDF_TYPE_INLINE_ARRAY, 64, 4, transform, "float[16]", float_hash, 16, 0, {}},
        {TDF_TYPE_STRUCT,
         sizeof(SOccluderBox),
         4,
         box,
         "OccluderBox",
         0,
         0,
         0,
         {{"Extents", extents, 4, offsetof(SOccluderBox, m_Extents)},
          {"Transform", transform, 4, offsetof(SOccluderBox, m_Transform)}}},
        {TDF_TYPE_ARRAY, 16, 8, boxes, "OccluderBox[]", box, 0, 8, {}},
        {TDF_TYPE_STRUCT,
         sizeof(SOccluderBoxCollection),
         8,
         OccluderBoxCollectionTypeHash(),
         "OccluderBoxCollection",
         0,
         0,
         0,
         {{"Boxes", boxes, 8, offsetof(SOccluderBoxCollection, m_Boxes)}}},
    };
    return TdfBuildTypeLibrary("Occluder.tdf in Tm2 KZT~38.0.0", types);
}

u64 CreateOccluders(SResourceCache*, void* user_data, ResourceCacheAllocator* allocator, void*, u32, void* data,
                    u64 size, void*, const char*)
{
    const SGameResourceCache* game = static_cast<const SGameResourceCache*>(user_data);
    STdfReadParams params;
    TdfReadParamsInit(&params, data, size, InstanceHash(), OccluderBoxCollectionTypeHash());
    params.m_Allocator = allocator ? ResourceCacheAllocatorGetAllocator(allocator) : nullptr;
    STdfReadResult read{nullptr, 0};
    const ETdfError result = game && game->m_TdfContext && data ? TdfContextReadInstance(game->m_TdfContext, &params, &read)
                                                                : E_TDF_ERROR_INVALID_PARAMETERS;
    VD_ASSERT(result == E_TDF_ERROR_OK);
    return result == E_TDF_ERROR_OK ? u64(reinterpret_cast<uintptr_t>(read.m_Instance)) : 0;
}

void DestroyOccluders(SResourceCache*, void* user_data, ResourceCacheAllocator* allocator, void*, u32, u64 data)
{
    void* instance = reinterpret_cast<void*>(static_cast<uintptr_t>(data));
    if (!instance)
        return;
    if (allocator)
        ResourceCacheAllocatorFree(allocator, instance);
    else if (const SGameResourceCache* game = static_cast<const SGameResourceCache*>(user_data))
        TdfContextFree(game->m_TdfContext, instance);
}
} // namespace

const std::vector<u8>& OccluderTypeLibrary()
{
    static const std::vector<u8> s_Library = BuildLibrary();
    return s_Library;
}

u32 OccluderBoxCollectionTypeHash()
{
    static const u32 s_Hash = HashString("OccluderBoxCollection");
    return s_Hash;
}

bool GameResourceRegisterOccluderCreator(SGameResourceCache* cache)
{
    if (!cache || !cache->m_TdfContext || !cache->m_ResourceCache)
        return false;
    const std::vector<u8>& library = OccluderTypeLibrary();
    const ETdfError added = TdfContextReadTypeLibraryEx(cache->m_TdfContext, library.data(), library.size(),
                                                        E_TDF_TYPE_LIBRARY_LOAD_FLAG_DEFAULT_GAME);
    VD_ASSERT(added == E_TDF_ERROR_OK);
    if (added != E_TDF_ERROR_OK)
        return false;
    const SResourceBudget* budget = GameResourceCacheFindBudget(cache, ".dyn_obcc");
    ResourceCacheAllocator* allocator =
        budget ? reinterpret_cast<ResourceCacheAllocator*>(static_cast<uintptr_t>(budget->m_AllocatorId)) : nullptr;
    return ResourceCacheRegisterCreator(cache->m_ResourceCache, HashString(".dyn_obcc"), &CreateOccluders,
                                        &DestroyOccluders, cache, allocator, nullptr) == E_RESOURCECACHERESULT_OK;
}

std::vector<u8> OccluderCollectionWrite(const std::vector<SOccluderBox>& boxes)
{
    STdfContext* context = TdfContextCreateDefault();
    if (!context)
        return {};
    std::vector<u8> image;
    const std::vector<u8>& library = OccluderTypeLibrary();
    if (TdfContextReadTypeLibraryEx(context, library.data(), library.size(), 0) == E_TDF_ERROR_OK)
    {
        SOccluderBoxCollection collection;
        collection.m_Boxes = {boxes.empty() ? nullptr : const_cast<SOccluderBox*>(boxes.data()), u32(boxes.size()), 0};
        const char* names[1] = {INSTANCE_NAME};
        const u32 hashes[1] = {OccluderBoxCollectionTypeHash()};
        const void* instances[1] = {&collection};
        u64 size = 0;
        if (TdfContextGetWriteSizeSimple(context, names, hashes, instances, 1, &size) == E_TDF_ERROR_OK && size)
        {
            image.assign(size, 0);
            if (TdfContextWriteInstancesToBuffer(context, image.data(), size, names, hashes, instances, 1, 1) !=
                E_TDF_ERROR_OK)
                image.clear();
        }
    }
    TdfContextDestroy(context);
    return image;
}
