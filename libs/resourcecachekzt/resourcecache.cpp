// The resource cache: fixed tables laid out at creation, free stacks of resource and handle slots, the
// path-hash and creator tables, reload with notifications and callbacks.
#include "libs/resourcecachekzt/resourcecache.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"

// Log lines of this library exist only in the development build, as its asserts do.
#if defined(VD_BUILD_DEVELOPMENT) && VD_LOG_ENABLED
#define RC_LOG_ERROR(...) VD_LOG_ERROR("RESOURCECACHEKZT", __VA_ARGS__)
#else
#define RC_LOG_ERROR(...)                                                                                    \
    do                                                                                                       \
    {                                                                                                        \
    } while (0)
#endif

namespace
{
constexpr u16 RELEASED_HANDLE_INDEX = 0xFFFF;
constexpr u32 TABLE_ALIGNMENT = 16;
// Reload callbacks dispatched from a stack copy; longer lists copy into a block from the cache's allocator.
constexpr u32 STACK_CALLBACK_COPIES = 32;

typedef THashTable<u32, u16, u16> TResourceTable;
typedef THashTable<u32, u32, u16> TCreatorTable;

// Raised before each use; the low 16 bits form the high half of a callback id.
std::atomic<u32> s_CallbackCounter{0};
} // namespace

struct SResourceCache
{
    SResourceCacheCreateParams m_CreateInfo;
    SResourceCacheCreator* m_Creators;
    u16 m_NumResources;
    SResourceCacheResource* m_Resources;
    u16* m_FreeResources;
    u32 m_NumHandles;
    SResourceCacheHandle* m_Handles;
    u32* m_FreeHandles;
    u32 m_NumAllocators;
    ResourceCacheAllocator* m_Allocators;
    char* m_DebugStringStorage;
    char** m_DebugStrings;
    u16 m_TimestampCounter;
    TResourceTable m_ResourceTable;
    void* m_ResourceTableMemory;
    TCreatorTable m_CreatorTable;
    void* m_CreatorTableMemory;
    SThreadMutex* m_Mutex;
    ResourceCacheMissingResourceFunc m_MissingResourceFunc;
    void* m_MissingResourceUserData;
    SResourceCacheCallbackInfo* m_CallbackStorage;
    SResourceCacheCallbackInfo* m_FreeCallbacks;
};

namespace
{
// ---- Storage -------------------------------------------------------------------------------------------

// A zeroed block of count elements with alignment 16, or null for count 0. Sets failed when the
// allocator refuses.
template <typename T>
T* AllocArray(SAllocator* allocator, u64 count, bool* failed)
{
    if (count == 0)
        return nullptr;
    T* block = static_cast<T*>(AllocatorAlloc(allocator, count * sizeof(T), TABLE_ALIGNMENT));
    if (!block)
    {
        *failed = true;
        return nullptr;
    }
    std::memset(static_cast<void*>(block), 0, count * sizeof(T));
    return block;
}

// Lays a table out in a block of its own from the cache's allocator.
template <typename TTable>
void* InitTable(SAllocator* allocator, TTable* table, u64 capacity, bool* failed)
{
    const u64 length = capacity / 3 + 1;
    const u64 size = TTable::GetUserAllocatedSizeRequired(length, capacity);
    void* memory = AllocatorAlloc(allocator, size, TABLE_ALIGNMENT);
    if (!memory)
    {
        *failed = true;
        return nullptr;
    }
    table->SetUserAllocatedMemory(length, capacity, memory, size);
    return memory;
}

// Frees every block of the cache, then the record.
void FreeCache(SResourceCache* cache)
{
    SAllocator* allocator = cache->m_CreateInfo.m_Allocator;
    AllocatorFree(allocator, cache->m_Creators);
    AllocatorFree(allocator, cache->m_Resources);
    AllocatorFree(allocator, cache->m_FreeResources);
    AllocatorFree(allocator, cache->m_Handles);
    AllocatorFree(allocator, cache->m_FreeHandles);
    AllocatorFree(allocator, cache->m_Allocators);
    AllocatorFree(allocator, cache->m_DebugStringStorage);
    AllocatorFree(allocator, cache->m_DebugStrings);
    AllocatorFree(allocator, cache->m_CallbackStorage);
    // The tables only use their blocks; they are freed after the tables are gone.
    void* resource_table = cache->m_ResourceTableMemory;
    void* creator_table = cache->m_CreatorTableMemory;
    cache->~SResourceCache();
    AllocatorFree(allocator, resource_table);
    AllocatorFree(allocator, creator_table);
    AllocatorFree(allocator, cache);
}

// ---- Slots ---------------------------------------------------------------------------------------------

// The free stacks hold the free slots in positions [0, max - used); the top is the last of them.
u16 PopResourceSlot(SResourceCache* cache)
{
    const u32 top = u32(cache->m_CreateInfo.m_MaxNumResources) - cache->m_NumResources - 1;
    ++cache->m_NumResources;
    return cache->m_FreeResources[top];
}

void PushResourceSlot(SResourceCache* cache, u16 slot)
{
    --cache->m_NumResources;
    cache->m_FreeResources[u32(cache->m_CreateInfo.m_MaxNumResources) - cache->m_NumResources - 1] = slot;
}

u32 PopHandleSlot(SResourceCache* cache)
{
    const u32 top = cache->m_CreateInfo.m_MaxNumHandles - cache->m_NumHandles - 1;
    ++cache->m_NumHandles;
    return cache->m_FreeHandles[top];
}

void PushHandleSlot(SResourceCache* cache, u32 slot)
{
    --cache->m_NumHandles;
    cache->m_FreeHandles[cache->m_CreateInfo.m_MaxNumHandles - cache->m_NumHandles - 1] = slot;
}

[[maybe_unused]] const char* DebugPathOf(SResourceCache* cache, u16 slot)
{
    return cache->m_DebugStrings ? cache->m_DebugStrings[slot] : "<path not available>";
}

// ---- Handles -------------------------------------------------------------------------------------------

enum EStampText
{
    E_STAMP_TEXT_LONG,  // "resource->m_Timestamp == m_Timestamp" with the old-handle message
    E_STAMP_TEXT_SHORT, // "resource.m_Timestamp == handle->m_Timestamp" alone
};

// The slot of a live handle. A null handle, a released one or one outside its cache's handle array is
// reported and gives null in every build; a time stamp that differs from the slot's (a handle that
// outlived its resource) is reported where asserts are compiled in, and the slot is still returned.
SResourceCacheResource* HandleResource(SResourceCacheHandle* handle, EStampText text)
{
    if (!handle || !handle->m_Cache)
    {
        VD_ASSERT_MSG(handle != 0 && handle->m_Cache != 0, "You are trying to use an old handle! Stop it!");
        return nullptr;
    }
    SResourceCache* cache = handle->m_Cache;
    const uintptr_t offset = reinterpret_cast<uintptr_t>(handle) - reinterpret_cast<uintptr_t>(cache->m_Handles);
    if (offset / sizeof(SResourceCacheHandle) >= cache->m_CreateInfo.m_MaxNumHandles ||
        handle->m_ResourceIndex >= cache->m_CreateInfo.m_MaxNumResources)
    {
        VD_ASSERT_MSG(handle->m_ResourceIndex < cache->m_CreateInfo.m_MaxNumResources,
                      "You are trying to use an old handle! Stop it!");
        return nullptr;
    }
    SResourceCacheResource* resource = &cache->m_Resources[handle->m_ResourceIndex];
#if VD_ASSERTS_ENABLED
    if (resource->m_Timestamp != handle->m_Timestamp)
    {
        const bool stop = text == E_STAMP_TEXT_LONG
                              ? AssertFailedFormat(__FILE__, __LINE__, "resource->m_Timestamp == m_Timestamp",
                                                   "You are trying to use an old handle! Stop it!")
                              : AssertFailed(__FILE__, __LINE__, "resource.m_Timestamp == handle->m_Timestamp");
        if (stop)
            VD_DEBUG_BREAK();
    }
#else
    (void)text;
#endif
    return resource;
}

// Under the lock: a new handle to the resource in `slot`; 7 when no handle slot is free.
EResourceCacheResult TakeHandle(SResourceCache* cache, u16 slot, SResourceCacheHandle** out_handle,
                                void* handle_user_data)
{
    if (cache->m_NumHandles >= cache->m_CreateInfo.m_MaxNumHandles)
        return E_RESOURCECACHERESULT_HANDLES_FULL;
    SResourceCacheResource& resource = cache->m_Resources[slot];
    ++resource.m_RefCount;
    const u32 ihandle = PopHandleSlot(cache);
    VD_ASSERT(ihandle < cache->m_CreateInfo.m_MaxNumHandles);
    SResourceCacheHandle& handle = cache->m_Handles[ihandle];
    handle.m_ResourceIndex = slot;
    handle.m_Timestamp = resource.m_Timestamp;
    handle.m_Cache = cache;
    handle.m_UserData = handle_user_data;
    *out_handle = &handle;
    return E_RESOURCECACHERESULT_OK;
}

// ---- Creators ------------------------------------------------------------------------------------------

// The creator registered under the path hash, else the one under the type hash, else null.
SResourceCacheCreator* ChooseCreator(SResourceCache* cache, u32 path_hash, u32 type_hash)
{
    u32* index = cache->m_CreatorTable.Find(path_hash);
    if (!index)
        index = cache->m_CreatorTable.Find(type_hash);
    return index ? &cache->m_Creators[*index] : nullptr;
}

// Calls the create (or in-place create) function of a creator; 0 when it has none or it fails.
u64 CallCreate(SResourceCache* cache, const SResourceCacheCreator& creator, bool in_place, u32 path_hash, void* data,
               u64 size, void* user_data, const char* path)
{
    ResourceCacheCreateFunc create = in_place ? creator.m_InPlaceCreateFunc : creator.m_CreateFunc;
    if (!create)
        return 0;
    return create(cache, creator.m_UserData, creator.m_Allocator, creator.m_ExtraData, path_hash, data, size,
                  user_data, path);
}

void CallDestroy(SResourceCache* cache, const SResourceCacheCreator& creator, u32 path_hash, u64 data)
{
    if (creator.m_DestroyFunc)
        creator.m_DestroyFunc(cache, creator.m_UserData, creator.m_Allocator, creator.m_ExtraData, path_hash, data);
}

// ---- Making resources ----------------------------------------------------------------------------------

// Under the lock: the common path of create and add; add gives the resource data instead of a creator.
EResourceCacheResult CreateOrAdd(SResourceCache* cache, u32 path_hash, u32 type_hash, bool use_creator, void* data,
                                 u64 size, u64 resource_data, SResourceCacheHandle** out_handle, void* user_data,
                                 const char* path)
{
    if (cache->m_NumResources >= cache->m_CreateInfo.m_MaxNumResources)
        return E_RESOURCECACHERESULT_RESOURCES_FULL;
    if (const u16* existing = cache->m_ResourceTable.Find(path_hash))
    {
        const EResourceCacheResult result = TakeHandle(cache, *existing, out_handle, nullptr);
        return result != E_RESOURCECACHERESULT_OK ? result : E_RESOURCECACHERESULT_ALREADY_CREATED;
    }
    if (use_creator)
    {
        const SResourceCacheCreator* creator = ChooseCreator(cache, path_hash, type_hash);
        if (!creator || !creator->m_CreateFunc)
            return E_RESOURCECACHERESULT_NO_MATCHING_CREATOR;
        resource_data = CallCreate(cache, *creator, false, path_hash, data, size, user_data, path);
        if (resource_data == 0)
            return E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED;
    }

    const u16 slot = PopResourceSlot(cache);
    cache->m_ResourceTable.Insert(path_hash, slot);
    ++cache->m_TimestampCounter;
    SResourceCacheResource& resource = cache->m_Resources[slot];
    resource.m_Data = resource_data;
    resource.m_UserData = user_data;
    resource.m_TypeHash = type_hash;
    resource.m_PathHash = path_hash;
    resource.m_RefCount = 0;
    resource.m_Timestamp = cache->m_TimestampCounter;
    resource.m_LockCount = 0;
    resource.m_DataDestroyed = 0;
    resource.m_ReloadCallbacks = nullptr;
    if (cache->m_DebugStrings)
        SNPrintf(cache->m_DebugStrings[slot], cache->m_CreateInfo.m_DebugStringLength, "%s", path ? path : "");
    return TakeHandle(cache, slot, out_handle, nullptr);
}

// Returns a resource's callback records to the free list.
void FreeCallbackList(SResourceCache* cache, SResourceCacheResource& resource)
{
    while (SResourceCacheCallbackInfo* info = resource.m_ReloadCallbacks)
    {
        resource.m_ReloadCallbacks = info->m_Next;
        info->m_Next = cache->m_FreeCallbacks;
        cache->m_FreeCallbacks = info;
    }
}

// ---- Reload --------------------------------------------------------------------------------------------

// Calls each callback of the resource whose mask shares a bit with the info's phase, walking a copy of
// the list so that a callback may remove itself or others.
void DispatchCallbacks(SResourceCache* cache, SResourceCacheResource& resource, SResourceCacheReloadInfo* info)
{
    u32 count = 0;
    for (const SResourceCacheCallbackInfo* it = resource.m_ReloadCallbacks; it; it = it->m_Next)
        ++count;
    if (count == 0)
        return;
    SResourceCacheCallbackInfo stack_copies[STACK_CALLBACK_COPIES];
    SResourceCacheCallbackInfo* infocopy = stack_copies;
    SAllocator* allocator = cache->m_CreateInfo.m_Allocator;
    if (count > STACK_CALLBACK_COPIES)
        infocopy = static_cast<SResourceCacheCallbackInfo*>(
            AllocatorAlloc(allocator, u64(count) * sizeof(SResourceCacheCallbackInfo), 8));
    VD_ASSERT(infocopy != 0);
    if (!infocopy)
        return;
    u32 i = 0;
    for (const SResourceCacheCallbackInfo* it = resource.m_ReloadCallbacks; it; it = it->m_Next)
        infocopy[i++] = *it;
    for (i = 0; i < count; ++i)
    {
        if ((infocopy[i].m_Mask & info->m_Phase) == 0)
            continue;
        info->m_User = infocopy[i].m_Argument;
        infocopy[i].m_Callback(info);
    }
    if (infocopy != stack_copies)
        AllocatorFree(allocator, infocopy);
}

// The notify function for a phase when the creator's mask asks for it, then the callbacks.
void NotifyPhase(SResourceCache* cache, const SResourceCacheCreator& creator, SResourceCacheResource& resource,
                 SResourceCacheReloadInfo* info)
{
    if (creator.m_ReloadNotifyFunc && (creator.m_NotifyMask & info->m_Phase))
    {
        info->m_User = creator.m_UserData;
        creator.m_ReloadNotifyFunc(info);
    }
    DispatchCallbacks(cache, resource, info);
}

// Puts rebuilt data in the slot and tells everyone in the phase after the rebuild.
void StoreRebuilt(SResourceCache* cache, const SResourceCacheCreator& creator, SResourceCacheResource& resource,
                  SResourceCacheReloadInfo* info, u64 built, void* user_data, u64 old_data)
{
    resource.m_Data = built;
    resource.m_UserData = user_data;
    resource.m_DataDestroyed = 0;
    info->m_NewData = built;
    info->m_OldData = old_data;
    info->m_Phase = 2;
    NotifyPhase(cache, creator, resource, info);
}
} // namespace

// ---- Life of the cache ---------------------------------------------------------------------------------

SResourceCache* ResourceCacheCreate(const SResourceCacheCreateParams& params)
{
    const SResourceCacheCreateParams& ctx = params;
    VD_ASSERT(ctx.m_MaxNumCreators <= UINT16_MAX);
    if (!params.m_Mutex)
        RC_LOG_ERROR("No mutex assigned in the SResourceCacheCreateParams passed to the call to ResourceCacheCreate");
    if (!params.m_Allocator)
        RC_LOG_ERROR(
            "No allocator assigned in the SResourceCacheCreateParams passed to the call to ResourceCacheCreate");
    if (!params.m_Mutex || !params.m_Allocator || ctx.m_MaxNumCreators > UINT16_MAX)
        return nullptr;

    SAllocator* allocator = params.m_Allocator;
    void* record = AllocatorAlloc(allocator, sizeof(SResourceCache), 8);
    if (!record)
        return nullptr;
    std::memset(record, 0, sizeof(SResourceCache));
    SResourceCache* cache = ::new (record) SResourceCache();
    cache->m_CreateInfo = params;

    const u32 max_creators = params.m_MaxNumCreators;
    const u32 max_resources = params.m_MaxNumResources;
    const u32 max_handles = params.m_MaxNumHandles;
    bool failed = false;
    cache->m_Creators = AllocArray<SResourceCacheCreator>(allocator, max_creators, &failed);
    cache->m_Resources = AllocArray<SResourceCacheResource>(allocator, max_resources, &failed);
    cache->m_FreeResources = AllocArray<u16>(allocator, max_resources, &failed);
    cache->m_Handles = AllocArray<SResourceCacheHandle>(allocator, max_handles, &failed);
    cache->m_FreeHandles = AllocArray<u32>(allocator, max_handles, &failed);
    cache->m_Allocators = AllocArray<ResourceCacheAllocator>(allocator, u64(max_creators) * 2, &failed);
    if (params.m_DebugStringLength != 0)
    {
        cache->m_DebugStringStorage =
            AllocArray<char>(allocator, u64(max_resources) * params.m_DebugStringLength, &failed);
        cache->m_DebugStrings = AllocArray<char*>(allocator, max_resources, &failed);
    }
    cache->m_ResourceTableMemory = InitTable(allocator, &cache->m_ResourceTable, max_resources, &failed);
    cache->m_CreatorTableMemory = InitTable(allocator, &cache->m_CreatorTable, max_creators, &failed);
    cache->m_CallbackStorage = AllocArray<SResourceCacheCallbackInfo>(allocator, params.m_NumCallbacks, &failed);
    if (failed)
    {
        FreeCache(cache);
        return nullptr;
    }

    // Slot 0 is handed out first, then 1, 2 and so on.
    for (u32 i = 0; i < max_resources; ++i)
        cache->m_FreeResources[i] = u16(max_resources - 1 - i);
    for (u32 i = 0; i < max_handles; ++i)
    {
        cache->m_FreeHandles[i] = max_handles - 1 - i;
        cache->m_Handles[i].m_ResourceIndex = RELEASED_HANDLE_INDEX;
    }
    if (cache->m_DebugStrings)
    {
        for (u32 i = 0; i < max_resources; ++i)
            cache->m_DebugStrings[i] = cache->m_DebugStringStorage + u64(i) * params.m_DebugStringLength;
    }
    cache->m_Mutex = params.m_Mutex;
    for (u32 i = params.m_NumCallbacks; i-- > 0;)
    {
        cache->m_CallbackStorage[i].m_Next = cache->m_FreeCallbacks;
        cache->m_FreeCallbacks = &cache->m_CallbackStorage[i];
    }
    return cache;
}

EResourceCacheResult ResourceCacheDestroy(SResourceCache* cache)
{
    if (cache->m_NumHandles != 0)
        return E_RESOURCECACHERESULT_DESTROY_HANDLES_LEFT;
    if (cache->m_NumResources != 0)
        return E_RESOURCECACHERESULT_DESTROY_RESOURCES_LEFT;
    FreeCache(cache);
    return E_RESOURCECACHERESULT_OK;
}

void ResourceCacheSetMissingResourceFunc(SResourceCache* cache, ResourceCacheMissingResourceFunc func,
                                         void* user_data)
{
    cache->m_MissingResourceFunc = func;
    cache->m_MissingResourceUserData = user_data;
}

// ---- Creators and allocators ---------------------------------------------------------------------------

EResourceCacheResult ResourceCacheRegisterCreator(SResourceCache* cache, const SResourceCacheCreatorParams& params)
{
    if (cache->m_CreatorTable.m_Count >= cache->m_CreateInfo.m_MaxNumCreators)
        return E_RESOURCECACHERESULT_CREATORS_FULL;
    u32 index;
    if (const u32* existing = cache->m_CreatorTable.Find(params.m_KeyHash))
    {
        index = *existing;
    }
    else
    {
        index = cache->m_CreatorTable.m_Count;
        cache->m_CreatorTable.Insert(params.m_KeyHash, index);
    }
    SResourceCacheCreator& creator = cache->m_Creators[index];
    creator.m_CreateFunc = params.m_CreateFunc;
    creator.m_InPlaceCreateFunc = params.m_InPlaceCreateFunc;
    creator.m_ReloadNotifyFunc = params.m_ReloadNotifyFunc;
    creator.m_DestroyFunc = params.m_DestroyFunc;
    creator.m_UserData = params.m_UserData;
    creator.m_Allocator = params.m_Allocator;
    creator.m_ExtraData = params.m_ExtraData;
    creator.m_KeyHash = params.m_KeyHash;
    creator.m_Flags = params.m_Flags;
    creator.m_NotifyMask = params.m_NotifyMask;
    return E_RESOURCECACHERESULT_OK;
}

EResourceCacheResult ResourceCacheRegisterCreator(SResourceCache* cache, u32 key_hash, ResourceCacheCreateFunc create,
                                                  ResourceCacheDestroyFunc destroy, void* user_data,
                                                  ResourceCacheAllocator* allocator, void* extra_data)
{
    return ResourceCacheRegisterCreator(cache, key_hash, create, nullptr, destroy, user_data, allocator, extra_data);
}

EResourceCacheResult ResourceCacheRegisterCreator(SResourceCache* cache, u32 key_hash, ResourceCacheCreateFunc create,
                                                  ResourceCacheCreateFunc in_place_create,
                                                  ResourceCacheDestroyFunc destroy, void* user_data,
                                                  ResourceCacheAllocator* allocator, void* extra_data)
{
    SResourceCacheCreatorParams params;
    params.m_CreateFunc = create;
    params.m_InPlaceCreateFunc = in_place_create;
    params.m_DestroyFunc = destroy;
    params.m_UserData = user_data;
    params.m_Allocator = allocator;
    params.m_ExtraData = extra_data;
    params.m_KeyHash = key_hash;
    return ResourceCacheRegisterCreator(cache, params);
}

EResourceCacheResult ResourceCacheSetCreatorFlags(SResourceCache* cache, u32 key_hash, u32 flags)
{
    const u32* index = cache->m_CreatorTable.Find(key_hash);
    if (!index)
        return E_RESOURCECACHERESULT_NO_MATCHING_CREATOR;
    cache->m_Creators[*index].m_Flags = flags;
    return E_RESOURCECACHERESULT_OK;
}

EResourceCacheResult ResourceCacheCreateAllocator(SResourceCache* cache, SAllocator* allocator, u64 alignment,
                                                  ResourceCacheAllocator** out_allocator)
{
    if (cache->m_NumAllocators >= u64(cache->m_CreateInfo.m_MaxNumCreators) * 2)
        return E_RESOURCECACHERESULT_ALLOCATORS_FULL;
    ResourceCacheAllocator* wrapper = &cache->m_Allocators[cache->m_NumAllocators++];
    wrapper->m_Allocator = allocator;
    wrapper->m_Alignment = alignment;
    *out_allocator = wrapper;
    return E_RESOURCECACHERESULT_OK;
}

ResourceCacheAllocator* ResourceCacheGetCreatorAllocator(SResourceCache* cache, u32 path_hash, u32 type_hash)
{
    const SResourceCacheCreator* creator = ChooseCreator(cache, path_hash, type_hash);
    return creator ? creator->m_Allocator : nullptr;
}

void* ResourceCacheGetCreatorExtraData(SResourceCache* cache, u32 path_hash, u32 type_hash)
{
    const SResourceCacheCreator* creator = ChooseCreator(cache, path_hash, type_hash);
    return creator ? creator->m_ExtraData : nullptr;
}

bool ResourceCacheCreatorHasInPlaceCreate(SResourceCache* cache, u32 path_hash, u32 type_hash)
{
    const SResourceCacheCreator* creator = ChooseCreator(cache, path_hash, type_hash);
    return creator && creator->m_InPlaceCreateFunc;
}

void* ResourceCacheAllocatorAlloc(ResourceCacheAllocator* allocator, u64 size)
{
    return AllocatorAlloc(allocator->m_Allocator, size, u32(allocator->m_Alignment));
}

void ResourceCacheAllocatorFree(ResourceCacheAllocator* allocator, void* block)
{
    AllocatorFree(allocator->m_Allocator, block);
}

SAllocator* ResourceCacheAllocatorGetAllocator(ResourceCacheAllocator* allocator)
{
    return allocator->m_Allocator;
}

// ---- Getting and making resources ------------------------------------------------------------------------

EResourceCacheResult ResourceCacheGetResource(SResourceCache* cache, u32 path_hash, SResourceCacheHandle** out_handle,
                                              void* handle_user_data)
{
    CScopedMutexLock lock(cache->m_Mutex);
    if (cache->m_NumHandles >= cache->m_CreateInfo.m_MaxNumHandles)
        return E_RESOURCECACHERESULT_HANDLES_FULL;
    const u16* slot = cache->m_ResourceTable.Find(path_hash);
    if (!slot)
    {
        if (cache->m_MissingResourceFunc)
            return cache->m_MissingResourceFunc(cache, cache->m_MissingResourceUserData, path_hash, out_handle);
        return E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
    }
    return TakeHandle(cache, *slot, out_handle, handle_user_data);
}

EResourceCacheResult ResourceCacheHasResource(SResourceCache* cache, u32 path_hash)
{
    return cache->m_ResourceTable.Find(path_hash) ? E_RESOURCECACHERESULT_OK : E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
}

EResourceCacheResult ResourceCacheCreateResource(SResourceCache* cache, u32 path_hash, u32 type_hash, void* data,
                                                 u64 size, SResourceCacheHandle** out_handle, void* user_data,
                                                 const char* path)
{
    CScopedMutexLock lock(cache->m_Mutex);
    return CreateOrAdd(cache, path_hash, type_hash, true, data, size, 0, out_handle, user_data, path);
}

EResourceCacheResult ResourceCacheAddResource(SResourceCache* cache, u32 path_hash, u32 type_hash, u64 resource_data,
                                              SResourceCacheHandle** out_handle, void* user_data, const char* path)
{
    CScopedMutexLock lock(cache->m_Mutex);
    return CreateOrAdd(cache, path_hash, type_hash, false, nullptr, 0, resource_data, out_handle, user_data, path);
}

namespace
{
EResourceCacheResult CreateData(SResourceCache* cache, u32 path_hash, u32 type_hash, bool in_place, void* data,
                                u64 size, void* user_data, const char* path, u64* out_data)
{
    const SResourceCacheCreator* creator = ChooseCreator(cache, path_hash, type_hash);
    if (!creator || !(in_place ? creator->m_InPlaceCreateFunc : creator->m_CreateFunc))
        return E_RESOURCECACHERESULT_NO_MATCHING_CREATOR;
    const u64 built = CallCreate(cache, *creator, in_place, path_hash, data, size, user_data, path);
    if (built == 0)
        return E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED;
    *out_data = built;
    return E_RESOURCECACHERESULT_OK;
}
} // namespace

EResourceCacheResult ResourceCacheCreateResourceData(SResourceCache* cache, u32 path_hash, u32 type_hash, void* data,
                                                     u64 size, void* user_data, const char* path, u64* out_data)
{
    return CreateData(cache, path_hash, type_hash, false, data, size, user_data, path, out_data);
}

EResourceCacheResult ResourceCacheCreateResourceDataInPlace(SResourceCache* cache, u32 path_hash, u32 type_hash,
                                                            void* data, u64 size, void* user_data, const char* path,
                                                            u64* out_data)
{
    return CreateData(cache, path_hash, type_hash, true, data, size, user_data, path, out_data);
}

EResourceCacheResult ResourceCacheCopyHandle(SResourceCacheHandle** out_handle, SResourceCacheHandle* source,
                                             void* handle_user_data)
{
    if (!HandleResource(source, E_STAMP_TEXT_LONG))
        return E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
    SResourceCache* cache = source->m_Cache;
    CScopedMutexLock lock(cache->m_Mutex);
    return TakeHandle(cache, source->m_ResourceIndex, out_handle, handle_user_data);
}

EResourceCacheResult ResourceCacheReleaseResource(SResourceCacheHandle* handle)
{
    VD_ASSERT(handle != 0);
    SResourceCacheResource* slot = HandleResource(handle, E_STAMP_TEXT_SHORT);
    if (!slot)
        return E_RESOURCECACHERESULT_OK;
    SResourceCache* cache = handle->m_Cache;
    CScopedMutexLock lock(cache->m_Mutex);
    const u16 index = handle->m_ResourceIndex;
    PushHandleSlot(cache, u32(handle - cache->m_Handles));
    handle->m_ResourceIndex = RELEASED_HANDLE_INDEX;

    SResourceCacheResource& resource = *slot;
    VD_ASSERT(resource.m_RefCount != 0);
    if (resource.m_RefCount == 0 || --resource.m_RefCount != 0)
        return E_RESOURCECACHERESULT_OK;

    PushResourceSlot(cache, index);
    cache->m_ResourceTable.Remove(resource.m_PathHash);
    const u64 data = resource.m_Data;
    const bool destroyed = resource.m_DataDestroyed != 0;
    resource.m_Data = 0;
    resource.m_DataDestroyed = 0;
    if (resource.m_ReloadCallbacks)
    {
        RC_LOG_ERROR("Not all reload callbacks have been removed for resource %s", DebugPathOf(cache, index));
        VD_ASSERT(resource.m_ReloadCallbacks == 0);
        // The records go back to the pool so that the slot's next resource starts without them.
        FreeCallbackList(cache, resource);
    }
    // After a failed destroy-first reload the slot holds only the fill pattern: nothing left to destroy.
    if (data != 0 && !destroyed)
    {
        if (const SResourceCacheCreator* creator = ChooseCreator(cache, resource.m_PathHash, resource.m_TypeHash))
            CallDestroy(cache, *creator, resource.m_PathHash, data);
    }
    return E_RESOURCECACHERESULT_OK;
}

// ---- Reading through a handle ----------------------------------------------------------------------------

EResourceCacheResult ResourceCacheGetPointer(SResourceCacheHandle* handle, u64* out_data)
{
    const SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_SHORT);
    *out_data = resource ? resource->m_Data : 0;
    return resource ? E_RESOURCECACHERESULT_OK : E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
}

EResourceCacheResult ResourceCacheLockPointer(SResourceCacheHandle* handle, u64* out_data)
{
    SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_SHORT);
    *out_data = resource ? resource->m_Data : 0;
    if (!resource)
        return E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
    ++resource->m_LockCount;
    return E_RESOURCECACHERESULT_OK;
}

EResourceCacheResult ResourceCacheUnlockPointer(SResourceCacheHandle* handle)
{
    SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_SHORT);
    if (!resource)
        return E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
    --resource->m_LockCount;
    return E_RESOURCECACHERESULT_OK;
}

u32 ResourceCacheGetReferenceCount(SResourceCacheHandle* handle)
{
    const SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_LONG);
    return resource ? resource->m_RefCount : 0;
}

u32 ResourceCacheGetTypeHash(SResourceCacheHandle* handle)
{
    const SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_LONG);
    return resource ? resource->m_TypeHash : 0;
}

u32 ResourceCacheGetPathHash(SResourceCacheHandle* handle)
{
    const SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_LONG);
    return resource ? resource->m_PathHash : 0;
}

void* ResourceCacheGetUserData(SResourceCacheHandle* handle)
{
    const SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_LONG);
    return resource ? resource->m_UserData : nullptr;
}

void* ResourceCacheSetUserData(SResourceCacheHandle* handle, void* user_data)
{
    SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_LONG);
    if (!resource)
        return nullptr;
    void* previous = resource->m_UserData;
    resource->m_UserData = user_data;
    return previous;
}

void* ResourceCacheGetHandleUserData(SResourceCacheHandle* handle)
{
    return handle->m_UserData;
}

void* ResourceCacheSetHandleUserData(SResourceCacheHandle* handle, void* user_data)
{
    void* previous = handle->m_UserData;
    handle->m_UserData = user_data;
    return previous;
}

EResourceCacheResult ResourceCacheGetDebugPath(SResourceCacheHandle* handle, char* buffer, u32 size)
{
    VD_ASSERT(handle != 0);
    VD_ASSERT(buffer != 0);
    if (!handle || !buffer)
        return E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
    SResourceCache* cache = handle->m_Cache;
    if (!cache->m_DebugStrings)
        return E_RESOURCECACHERESULT_NO_DEBUG_STRINGS;
    if (!HandleResource(handle, E_STAMP_TEXT_LONG))
        return E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
    const u32 limit = size < cache->m_CreateInfo.m_DebugStringLength ? size : cache->m_CreateInfo.m_DebugStringLength;
    SNPrintf(buffer, limit, "%s", cache->m_DebugStrings[handle->m_ResourceIndex]);
    return E_RESOURCECACHERESULT_OK;
}

// ---- Reload ------------------------------------------------------------------------------------------------

EResourceCacheResult ResourceCacheAddResourceCallback(SResourceCacheHandle* handle, ResourceCacheReloadFunc callback,
                                                      void* argument, u32* out_id)
{
    return ResourceCacheAddResourceCallbackEx(handle, 2, callback, argument, out_id);
}

EResourceCacheResult ResourceCacheAddResourceCallbackEx(SResourceCacheHandle* handle, u32 mask,
                                                        ResourceCacheReloadFunc callback, void* argument,
                                                        u32* out_id)
{
    VD_ASSERT(callback != 0);
    VD_ASSERT(out_id != 0);
    if (!handle)
        return E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED;
    SResourceCache* cache = handle->m_Cache;
    if (cache->m_CreateInfo.m_NumCallbacks == 0)
        return E_RESOURCECACHERESULT_CALLBACKS_FULL;
    SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_LONG);
    if (!resource || !callback || !out_id)
        return E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED;

    CScopedMutexLock lock(cache->m_Mutex);
    SResourceCacheCallbackInfo* info = cache->m_FreeCallbacks;
    if (!info)
    {
        RC_LOG_ERROR("No more reload callbacks available, hot reloading might not work properly! Handle points to: %s",
                     DebugPathOf(cache, handle->m_ResourceIndex));
        return E_RESOURCECACHERESULT_CALLBACKS_FULL;
    }
    cache->m_FreeCallbacks = info->m_Next;
    info->m_Callback = callback;
    info->m_Argument = argument;
    info->m_Mask = mask;
    info->m_Next = nullptr;
    const u32 counter = s_CallbackCounter.fetch_add(1) + 1;
    info->m_Id = (counter << 16) | handle->m_ResourceIndex;
    *out_id = info->m_Id;
    SResourceCacheCallbackInfo** tail = &resource->m_ReloadCallbacks;
    while (*tail)
        tail = &(*tail)->m_Next;
    *tail = info;
    return E_RESOURCECACHERESULT_OK;
}

EResourceCacheResult ResourceCacheRemoveResourceCallback(SResourceCacheHandle* handle, u32 id)
{
    if (!handle || handle->m_Cache->m_CreateInfo.m_NumCallbacks == 0)
        return E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED;
    SResourceCacheResource* resource = HandleResource(handle, E_STAMP_TEXT_LONG);
    if (!resource)
        return E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED;
    SResourceCache* cache = handle->m_Cache;
    CScopedMutexLock lock(cache->m_Mutex);
    for (SResourceCacheCallbackInfo** link = &resource->m_ReloadCallbacks; *link; link = &(*link)->m_Next)
    {
        SResourceCacheCallbackInfo* info = *link;
        if (info->m_Id != id)
            continue;
        *link = info->m_Next;
        info->m_Next = cache->m_FreeCallbacks;
        cache->m_FreeCallbacks = info;
        return E_RESOURCECACHERESULT_OK;
    }
    return E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED;
}

EResourceCacheResult ResourceCacheStreamResource(SResourceCache* cache, u32 path_hash, u32 type_hash,
                                                 const char* path)
{
    if (!cache->m_CreateInfo.m_StreamFunc)
        return E_RESOURCECACHERESULT_NO_STREAM_FUNC;
    const u16* slot = cache->m_ResourceTable.Find(path_hash);
    if (!slot)
        return E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
    if (cache->m_Resources[*slot].m_LockCount != 0)
        return E_RESOURCECACHERESULT_RESOURCE_LOCKED;
    return cache->m_CreateInfo.m_StreamFunc(cache, cache->m_CreateInfo.m_StreamUserData, path_hash, type_hash, path);
}

EResourceCacheResult ResourceCacheReloadResource(SResourceCache* cache, u32 path_hash, u32 type_hash, void* data,
                                                 u64 size, void* user_data, const char* path)
{
    CScopedMutexLock lock(cache->m_Mutex);
    const SResourceCacheCreator* creator = ChooseCreator(cache, path_hash, type_hash);
    if (!creator)
        return E_RESOURCECACHERESULT_NO_MATCHING_CREATOR;
    const u16* slot = cache->m_ResourceTable.Find(path_hash);
    if (!slot)
        return E_RESOURCECACHERESULT_NO_SUCH_RESOURCE;
    SResourceCacheResource& resource = cache->m_Resources[*slot];
    // Data that a failed destroy-first reload left behind is only the fill pattern: never handed on as old
    // data and never destroyed again.
    const u64 previous = resource.m_DataDestroyed ? 0 : resource.m_Data;

    SResourceCacheReloadInfo info;
    info.m_Cache = cache;
    info.m_TypeHash = type_hash;
    info.m_PathHash = path_hash;
    info.m_Path = path;
    info.m_NewData = 0;
    info.m_OldData = previous;
    info.m_User = nullptr;
    info.m_Phase = 1;
    NotifyPhase(cache, *creator, resource, &info);

    if ((creator->m_Flags & 1) == 0)
    {
        const u64 built = CallCreate(cache, *creator, false, path_hash, data, size, user_data, path);
        if (built == 0)
            return E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED;
        StoreRebuilt(cache, *creator, resource, &info, built, user_data, previous);
        if (previous != 0)
            CallDestroy(cache, *creator, path_hash, previous);
        return E_RESOURCECACHERESULT_OK;
    }

    if (previous != 0)
        CallDestroy(cache, *creator, path_hash, previous);
    resource.m_Data = RESOURCECACHE_FILL_PATTERN;
    resource.m_UserData = reinterpret_cast<void*>(static_cast<uintptr_t>(RESOURCECACHE_FILL_PATTERN));
    resource.m_DataDestroyed = 1;
    const u64 built = CallCreate(cache, *creator, false, path_hash, data, size, user_data, path);
    if (built == 0)
        return E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED;
    StoreRebuilt(cache, *creator, resource, &info, built, user_data, 0);
    return E_RESOURCECACHERESULT_OK;
}

EResourceCacheResult ResourceCacheIsAnyResourceLocked(SResourceCache* cache)
{
    for (u32 i = 0; i < cache->m_CreateInfo.m_MaxNumResources; ++i)
    {
        const SResourceCacheResource& resource = cache->m_Resources[i];
        if (resource.m_Data != 0 && resource.m_LockCount != 0)
            return E_RESOURCECACHERESULT_RESOURCE_LOCKED;
    }
    return E_RESOURCECACHERESULT_OK;
}

// ---- Inspection ----------------------------------------------------------------------------------------------

u32 ResourceCacheGetNextResource(SResourceCache* cache, u32 index, u32* out_path_hash, u32* out_type_hash,
                                 u32* out_ref_count, void** out_user_data, char* buffer, u32 buffer_size)
{
    for (u32 i = index; i < cache->m_CreateInfo.m_MaxNumResources; ++i)
    {
        const SResourceCacheResource& resource = cache->m_Resources[i];
        if (resource.m_Data == 0)
            continue;
        if (out_path_hash)
            *out_path_hash = resource.m_PathHash;
        if (out_type_hash)
            *out_type_hash = resource.m_TypeHash;
        if (out_ref_count)
            *out_ref_count = resource.m_RefCount;
        if (out_user_data)
            *out_user_data = resource.m_UserData;
        if (buffer && buffer_size != 0)
        {
            buffer[0] = 0;
            if (cache->m_DebugStrings)
                SNPrintf(buffer, buffer_size, "%s", cache->m_DebugStrings[i]);
        }
        return i + 1;
    }
    return RESOURCECACHE_NO_MORE_RESOURCES;
}

u32 ResourceCacheGetNumResources(SResourceCache* cache)
{
    return cache->m_NumResources;
}

u32 ResourceCacheGetNumHandles(SResourceCache* cache)
{
    return cache->m_NumHandles;
}

u32 ResourceCacheGetNumCreators(SResourceCache* cache)
{
    return cache->m_CreatorTable.m_Count;
}

u32 ResourceCacheGetMaxNumResources(SResourceCache* cache)
{
    return cache->m_CreateInfo.m_MaxNumResources;
}

u32 ResourceCacheGetMaxNumHandles(SResourceCache* cache)
{
    return cache->m_CreateInfo.m_MaxNumHandles;
}

u32 ResourceCacheGetMaxNumCreators(SResourceCache* cache)
{
    return cache->m_CreateInfo.m_MaxNumCreators;
}

const char* ResourceCacheGetResultName(EResourceCacheResult result)
{
    switch (result)
    {
#define VD_RESOURCECACHE_RESULT_NAME(value, name)                                                            \
    case name:                                                                                               \
        return #name;
        VD_RESOURCECACHE_RESULT_LIST(VD_RESOURCECACHE_RESULT_NAME)
#undef VD_RESOURCECACHE_RESULT_NAME
    }
    return "Unknown result code!";
}
