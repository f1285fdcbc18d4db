// The occluder type library and the ".dyn_obcc" resource creator.
#include "game/resource/occluderresource.h"

#include "components/base/tdflibrarybuilder.h"
#include "game/resource/gameresourcecache.h"
#include "game/resource/tdfinstancefile.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/resourcecachekzt/resourcecache.h"
#include "libs/tdf/tdf.h"
#include "libs/tdf/tdfread.h"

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
    // Extents and transform are records of floats laid out as the engine's vector and matrix.
    static const STdfLibraryMember s_Vector[] = {{"x", "float", 0}, {"y", "float", 4}, {"z", "float", 8}};
    static const char* const s_MatrixNames[16] = {"m00", "m01", "m02", "m03", "m10", "m11", "m12", "m13",
                                                  "m20", "m21", "m22", "m23", "m30", "m31", "m32", "m33"};
    static STdfLibraryMember s_Matrix[16];
    for (u32 i = 0; i < 16; ++i)
        s_Matrix[i] = {s_MatrixNames[i], "float", 4 * i};
    static const STdfLibraryMember s_Box[] = {{"Extents", "CVector3f", offsetof(SOccluderBox, m_Extents)},
                                              {"Transform", "CMatrix4f", offsetof(SOccluderBox, m_Transform)}};
    static const STdfLibraryMember s_Collection[] = {{"Boxes", "OccluderBox[]", offsetof(SOccluderBoxCollection, m_Boxes)}};
    const STdfLibraryType types[] = {
        {"CVector3f", 12, 4, HashString("CVector3f"), nullptr, s_Vector, 3},
        {"CMatrix4f", 64, 4, HashString("CMatrix4f"), nullptr, s_Matrix, 16},
        {"OccluderBox", sizeof(SOccluderBox), 4, HashString("OccluderBox"), nullptr, s_Box, 2},
        {"OccluderBox[]", 16, 8, HashString("OccluderBox[]"), "OccluderBox", nullptr, 0},
        {"OccluderBoxCollection", sizeof(SOccluderBoxCollection), 8, OccluderBoxCollectionTypeHash(), nullptr,
         s_Collection, 1},
    };
    std::vector<u8> image;
    TdfBuildTypeLibrary("Occluder.tdf in Tm2 KZT~38.0.0", types, u32(ARRAY_LENGTH(types)), &image);
    return image;
}

u64 CreateOccluders(SResourceCache*, void* user_data, ResourceCacheAllocator* allocator, void*, u32, void* data,
                    u64 size, void*, const char*)
{
    const SGameResourceCache* game = static_cast<const SGameResourceCache*>(user_data);
    SOccluderBoxCollection* collection =
        game && game->m_TdfContext && data
            ? OccluderCollectionRead(game->m_TdfContext, data, size,
                                     allocator ? ResourceCacheAllocatorGetAllocator(allocator) : nullptr)
            : nullptr;
    VD_ASSERT(collection != nullptr);
    return u64(reinterpret_cast<uintptr_t>(collection));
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

SOccluderBoxCollection* OccluderCollectionRead(const STdfContext* context, const void* data, u64 size,
                                               SAllocator* allocator)
{
    STdfReadParams params;
    TdfReadParamsInit(&params, data, size, InstanceHash(), OccluderBoxCollectionTypeHash());
    params.m_Allocator = allocator;
    STdfReadResult read{nullptr, 0};
    if (!context || !data || TdfContextReadInstanceAs(context, &params, &read) != E_TDF_ERROR_OK)
        return nullptr;
    return static_cast<SOccluderBoxCollection*>(read.m_Instance);
}

std::vector<u8> OccluderCollectionWrite(const std::vector<SOccluderBox>& boxes)
{
    STdfContext* context = TdfCreateContextWithLibrary(OccluderTypeLibrary());
    if (!context)
        return {};
    SOccluderBoxCollection collection;
    collection.m_Boxes = {boxes.empty() ? nullptr : const_cast<SOccluderBox*>(boxes.data()), u32(boxes.size()), 0};
    std::vector<u8> image = TdfWriteSingleInstance(context, INSTANCE_NAME, OccluderBoxCollectionTypeHash(), &collection);
    TdfContextDestroy(context);
    return image;
}
