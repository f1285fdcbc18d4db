// The resource cache: every loaded resource once, keyed by the 32-bit hash of its path, behind
// time-stamped handles; creators per extension (or per path), reload callbacks and hot reload.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/types.h"

// Results: value, enumerator. The name text of each is the enumerator's name.
#define VD_RESOURCECACHE_RESULT_LIST(X)                                                                      \
    X(0, E_RESOURCECACHERESULT_OK)                                                                           \
    X(1, E_RESOURCECACHERESULT_OUT_OF_MEM)                                                                   \
    X(2, E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED)                                                        \
    X(3, E_RESOURCECACHERESULT_ALREADY_CREATED)                                                              \
    X(4, E_RESOURCECACHERESULT_NO_SUCH_RESOURCE)                                                             \
    X(5, E_RESOURCECACHERESULT_RESOURCES_FULL)                                                               \
    X(6, E_RESOURCECACHERESULT_CREATORS_FULL)                                                                \
    X(7, E_RESOURCECACHERESULT_HANDLES_FULL)                                                                 \
    X(8, E_RESOURCECACHERESULT_ALLOCATORS_FULL)                                                              \
    X(9, E_RESOURCECACHERESULT_LOCKED_CREATION)                                                              \
    X(10, E_RESOURCECACHERESULT_NO_MATCHING_CREATOR)                                                         \
    X(11, E_RESOURCECACHERESULT_REF_COUNTS_NOT_ZERO)                                                         \
    X(12, E_RESOURCECACHERESULT_NO_DEBUG_STRINGS)                                                            \
    X(13, E_RESOURCECACHERESULT_NO_STREAM_FUNC)                                                              \
    X(14, E_RESOURCECACHERESULT_HANDLE_LOCKED)                                                               \
    X(15, E_RESOURCECACHERESULT_HANDLE_NOT_LOCKED)                                                           \
    X(16, E_RESOURCECACHERESULT_DESTROY_RESOURCES_LEFT)                                                      \
    X(17, E_RESOURCECACHERESULT_DESTROY_HANDLES_LEFT)                                                        \
    X(18, E_RESOURCECACHERESULT_RESOURCE_LOCKED)                                                             \
    X(19, E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED)                                                          \
    X(20, E_RESOURCECACHERESULT_CALLBACKS_FULL)

enum EResourceCacheResult : u32
{
#define VD_RESOURCECACHE_RESULT_ENUM(value, name) name = value,
    VD_RESOURCECACHE_RESULT_LIST(VD_RESOURCECACHE_RESULT_ENUM)
#undef VD_RESOURCECACHE_RESULT_ENUM
};

struct SResourceCache;
struct SResourceCacheHandle;
struct SResourceCacheReloadInfo;

/// An allocator wrapper handed to creators: the wrapped allocator and the alignment of every block.
struct ResourceCacheAllocator
{
    SAllocator* m_Allocator;
    u64 m_Alignment;
};

/// Builds a resource: (cache, creator user data, allocator, extra data, path hash, data, size, user data of
/// the call, path text) -> the resource's data, 0 on failure.
typedef u64 (*ResourceCacheCreateFunc)(SResourceCache* cache, void* user_data, ResourceCacheAllocator* allocator,
                                       void* extra_data, u32 path_hash, void* data, u64 size, void* user,
                                       const char* path);
/// Destroys a resource: (cache, creator user data, allocator, extra data, path hash, resource data).
typedef void (*ResourceCacheDestroyFunc)(SResourceCache* cache, void* user_data, ResourceCacheAllocator* allocator,
                                         void* extra_data, u32 path_hash, u64 resource_data);
/// A reload notification or reload callback; the info's user is the creator's user data or the argument.
typedef void (*ResourceCacheReloadFunc)(SResourceCacheReloadInfo* info);
/// Loads a file anew for a hot reload: (cache, stream user data, path hash, type hash, path text).
typedef EResourceCacheResult (*ResourceCacheStreamFunc)(SResourceCache* cache, void* user_data, u32 path_hash,
                                                        u32 type_hash, const char* path);
/// Asked by ResourceCacheGetResource for an unknown path hash; its result is the lookup's result.
typedef EResourceCacheResult (*ResourceCacheMissingResourceFunc)(SResourceCache* cache, void* user_data,
                                                                 u32 path_hash, SResourceCacheHandle** out_handle);

/// Parameters of ResourceCacheCreate; the constructor sets the defaults.
struct SResourceCacheCreateParams
{
    SAllocator* m_Allocator;        ///< every byte of the cache comes from it; required
    SThreadMutex* m_Mutex;          ///< the cache lock; required
    ResourceCacheStreamFunc m_StreamFunc;
    void* m_StreamUserData;
    u32 m_MaxNumCreators;           ///< at most 65535 (UINT16_MAX)
    u16 m_MaxNumResources;
    u32 m_MaxNumHandles;
    u32 m_DebugStringLength;        ///< bytes of path text per resource; 0 keeps no paths
    u32 m_NumCallbacks;             ///< reload-callback records; 0 disables reload callbacks

    SResourceCacheCreateParams()
        : m_Allocator(nullptr), m_Mutex(nullptr), m_StreamFunc(nullptr), m_StreamUserData(nullptr),
          m_MaxNumCreators(64), m_MaxNumResources(512), m_MaxNumHandles(2048), m_DebugStringLength(0),
          m_NumCallbacks(0)
    {
    }
};

/// One registered creator.
struct SResourceCacheCreator
{
    ResourceCacheCreateFunc m_CreateFunc;
    ResourceCacheCreateFunc m_InPlaceCreateFunc;
    ResourceCacheReloadFunc m_ReloadNotifyFunc;
    ResourceCacheDestroyFunc m_DestroyFunc;
    void* m_UserData;
    ResourceCacheAllocator* m_Allocator;
    void* m_ExtraData;
    u32 m_KeyHash;
    u32 m_Flags;      ///< bit 0: a reload destroys the old data before it creates the new
    u32 m_NotifyMask; ///< bit 0: notify before a reload; bit 1: after it
};

/// What ResourceCacheRegisterCreator takes; the constructor zeroes everything but the notify mask (2).
struct SResourceCacheCreatorParams
{
    ResourceCacheCreateFunc m_CreateFunc;
    ResourceCacheCreateFunc m_InPlaceCreateFunc;
    ResourceCacheDestroyFunc m_DestroyFunc;
    ResourceCacheReloadFunc m_ReloadNotifyFunc;
    void* m_UserData;
    ResourceCacheAllocator* m_Allocator;
    void* m_ExtraData;
    u32 m_Flags;
    u32 m_KeyHash;
    u32 m_NotifyMask;

    SResourceCacheCreatorParams()
        : m_CreateFunc(nullptr), m_InPlaceCreateFunc(nullptr), m_DestroyFunc(nullptr), m_ReloadNotifyFunc(nullptr),
          m_UserData(nullptr), m_Allocator(nullptr), m_ExtraData(nullptr), m_Flags(0), m_KeyHash(0),
          m_NotifyMask(2)
    {
    }
};

/// A reload callback attached to a resource.
struct SResourceCacheCallbackInfo
{
    ResourceCacheReloadFunc m_Callback;
    void* m_Argument;
    u32 m_Id;   ///< (callback counter << 16) | resource slot
    u32 m_Mask; ///< bit 0: before the rebuild; bit 1: after it
    SResourceCacheCallbackInfo* m_Next;
};

/// What the reload notify function and the reload callbacks receive.
struct SResourceCacheReloadInfo
{
    SResourceCache* m_Cache;
    u32 m_TypeHash;
    u32 m_PathHash;
    const char* m_Path;
    u64 m_NewData; ///< 0 before the rebuild
    u64 m_OldData; ///< 0 after the rebuild when the old data was destroyed first
    void* m_User;  ///< the creator's user data, or the callback's argument
    u32 m_Phase;   ///< 1 before the rebuild, 2 after it
};

/// One resource slot.
struct SResourceCacheResource
{
    u64 m_Data; ///< 0 while the slot is free
    void* m_UserData;
    u32 m_TypeHash;
    u32 m_PathHash;
    u32 m_RefCount;
    u16 m_Timestamp;
    u8 m_LockCount;
    u8 m_DataDestroyed; ///< 1 after a destroy-first reload whose create failed: m_Data is only the fill pattern
    SResourceCacheCallbackInfo* m_ReloadCallbacks;
};

/// One handle slot; holders keep a pointer to it.
struct SResourceCacheHandle
{
    u16 m_ResourceIndex; ///< 0xFFFF once released
    u16 m_Timestamp;
    SResourceCache* m_Cache;
    void* m_UserData;
};

/// The pattern a destroy-first reload leaves as data and user data until the new data is there.
constexpr u64 RESOURCECACHE_FILL_PATTERN = 0xFEFEFEFEull;
/// ResourceCacheGetNextResource's answer when no occupied slot remains.
constexpr u32 RESOURCECACHE_NO_MORE_RESOURCES = 0xFFFFFFFFu;

// ---- Life of the cache -------------------------------------------------------------------------------

/// A new cache laid out from the parameters, or null when the allocator or the mutex is missing (both
/// are logged) or an allocation fails.
SResourceCache* ResourceCacheCreate(const SResourceCacheCreateParams& params);
/// 17 while handles are out, else 16 while resources are left, else frees the cache and returns 0.
EResourceCacheResult ResourceCacheDestroy(SResourceCache* cache);
/// Installs the function asked for unknown path hashes by ResourceCacheGetResource (null removes it).
void ResourceCacheSetMissingResourceFunc(SResourceCache* cache, ResourceCacheMissingResourceFunc func,
                                         void* user_data);

// ---- Creators and allocators (set-up time, not locked) -----------------------------------------------

/// Registers (or overwrites) the creator of params.m_KeyHash; 6 when the creator table is full.
EResourceCacheResult ResourceCacheRegisterCreator(SResourceCache* cache, const SResourceCacheCreatorParams& params);
/// The same with no in-place create, no notify function, flags 0 and notify mask 2.
EResourceCacheResult ResourceCacheRegisterCreator(SResourceCache* cache, u32 key_hash, ResourceCacheCreateFunc create,
                                                  ResourceCacheDestroyFunc destroy, void* user_data,
                                                  ResourceCacheAllocator* allocator, void* extra_data);
/// The same with both create functions.
EResourceCacheResult ResourceCacheRegisterCreator(SResourceCache* cache, u32 key_hash, ResourceCacheCreateFunc create,
                                                  ResourceCacheCreateFunc in_place_create,
                                                  ResourceCacheDestroyFunc destroy, void* user_data,
                                                  ResourceCacheAllocator* allocator, void* extra_data);
/// Replaces the flags of the creator of key_hash; 10 when there is none.
EResourceCacheResult ResourceCacheSetCreatorFlags(SResourceCache* cache, u32 key_hash, u32 flags);
/// Fills the next allocator wrapper (living as long as the cache); 8 when all 2 x creators are used.
EResourceCacheResult ResourceCacheCreateAllocator(SResourceCache* cache, SAllocator* allocator, u64 alignment,
                                                  ResourceCacheAllocator** out_allocator);
/// The allocator of the creator chosen for (path hash, type hash), null when there is none.
ResourceCacheAllocator* ResourceCacheGetCreatorAllocator(SResourceCache* cache, u32 path_hash, u32 type_hash);
/// The extra data of the creator chosen for (path hash, type hash), null when there is none.
void* ResourceCacheGetCreatorExtraData(SResourceCache* cache, u32 path_hash, u32 type_hash);
/// True when the creator chosen for (path hash, type hash) exists and has an in-place create function.
bool ResourceCacheCreatorHasInPlaceCreate(SResourceCache* cache, u32 path_hash, u32 type_hash);

/// Allocates size bytes with the wrapper's alignment through the wrapped allocator.
void* ResourceCacheAllocatorAlloc(ResourceCacheAllocator* allocator, u64 size);
/// Frees a block of ResourceCacheAllocatorAlloc; null does nothing.
void ResourceCacheAllocatorFree(ResourceCacheAllocator* allocator, void* block);
/// The wrapped allocator.
SAllocator* ResourceCacheAllocatorGetAllocator(ResourceCacheAllocator* allocator);

// ---- Getting and making resources ---------------------------------------------------------------------

/// Locked: a new handle to the resource of path_hash (0); 7 when no handle is free; for an unknown hash
/// the missing-resource function's result, or 4 without one.
EResourceCacheResult ResourceCacheGetResource(SResourceCache* cache, u32 path_hash, SResourceCacheHandle** out_handle,
                                              void* handle_user_data);
/// 0 when path_hash is in the cache, else 4. Not locked.
EResourceCacheResult ResourceCacheHasResource(SResourceCache* cache, u32 path_hash);
/// Locked: builds the resource through its creator, registers it and returns a handle. 5 when full, 3 with
/// a handle to the existing resource when path_hash exists, 10 without a creator, 2 when it returns 0.
EResourceCacheResult ResourceCacheCreateResource(SResourceCache* cache, u32 path_hash, u32 type_hash, void* data,
                                                 u64 size, SResourceCacheHandle** out_handle, void* user_data,
                                                 const char* path);
/// Locked: registers data that the caller built, without a creator; results as ResourceCacheCreateResource.
EResourceCacheResult ResourceCacheAddResource(SResourceCache* cache, u32 path_hash, u32 type_hash, u64 resource_data,
                                              SResourceCacheHandle** out_handle, void* user_data, const char* path);
/// Not locked: runs the chosen creator's create function and hands the data back unregistered.
EResourceCacheResult ResourceCacheCreateResourceData(SResourceCache* cache, u32 path_hash, u32 type_hash, void* data,
                                                     u64 size, void* user_data, const char* path, u64* out_data);
/// As ResourceCacheCreateResourceData with the in-place create function.
EResourceCacheResult ResourceCacheCreateResourceDataInPlace(SResourceCache* cache, u32 path_hash, u32 type_hash,
                                                            void* data, u64 size, void* user_data, const char* path,
                                                            u64* out_data);
/// Locked: a new handle to the source handle's resource; results as ResourceCacheGetResource.
EResourceCacheResult ResourceCacheCopyHandle(SResourceCacheHandle** out_handle, SResourceCacheHandle* source,
                                             void* handle_user_data);
/// Locked: frees the handle; the last one frees the resource and destroys its data. Returns 0.
EResourceCacheResult ResourceCacheReleaseResource(SResourceCacheHandle* handle);

// ---- Reading through a handle (not locked) ------------------------------------------------------------

/// Writes the resource's data; 0.
EResourceCacheResult ResourceCacheGetPointer(SResourceCacheHandle* handle, u64* out_data);
/// ResourceCacheGetPointer for data that is a pointer.
template <typename T>
inline EResourceCacheResult ResourceCacheGetPointer(SResourceCacheHandle* handle, T** out_pointer)
{
    u64 data = 0;
    EResourceCacheResult result = ResourceCacheGetPointer(handle, &data);
    *out_pointer = reinterpret_cast<T*>(static_cast<uintptr_t>(data));
    return result;
}
/// Writes the data and raises the resource's lock count; 0.
EResourceCacheResult ResourceCacheLockPointer(SResourceCacheHandle* handle, u64* out_data);
/// Lowers the resource's lock count; 0.
EResourceCacheResult ResourceCacheUnlockPointer(SResourceCacheHandle* handle);
u32 ResourceCacheGetReferenceCount(SResourceCacheHandle* handle);
u32 ResourceCacheGetTypeHash(SResourceCacheHandle* handle);
u32 ResourceCacheGetPathHash(SResourceCacheHandle* handle);
/// The resource's user data.
void* ResourceCacheGetUserData(SResourceCacheHandle* handle);
/// Replaces the resource's user data; returns the previous one.
void* ResourceCacheSetUserData(SResourceCacheHandle* handle, void* user_data);
/// The handle's own user data (no time-stamp check).
void* ResourceCacheGetHandleUserData(SResourceCacheHandle* handle);
/// Replaces the handle's own user data; returns the previous one.
void* ResourceCacheSetHandleUserData(SResourceCacheHandle* handle, void* user_data);
/// 12 when no paths are kept, else copies the path into min(size, debug string length) bytes; 0.
EResourceCacheResult ResourceCacheGetDebugPath(SResourceCacheHandle* handle, char* buffer, u32 size);

// ---- Reload ----------------------------------------------------------------------------------------------

/// Adds a callback for the phase after the rebuild (mask 2); see ResourceCacheAddResourceCallbackEx.
EResourceCacheResult ResourceCacheAddResourceCallback(SResourceCacheHandle* handle, ResourceCacheReloadFunc callback,
                                                      void* argument, u32* out_id);
/// Appends a reload callback for the phases in mask to the handle's resource and writes its id. 19 for a
/// null handle; 20 when callbacks are disabled or none is free.
EResourceCacheResult ResourceCacheAddResourceCallbackEx(SResourceCacheHandle* handle, u32 mask,
                                                        ResourceCacheReloadFunc callback, void* argument,
                                                        u32* out_id);
/// Removes the callback with that id from the handle's resource; 19 when there is none (or null handle).
EResourceCacheResult ResourceCacheRemoveResourceCallback(SResourceCacheHandle* handle, u32 id);
/// Asks the stream function to load the file again: 13 without one, 4 for an unknown hash, 18 while the
/// resource's pointer is locked, else the stream function's result. Not locked.
EResourceCacheResult ResourceCacheStreamResource(SResourceCache* cache, u32 path_hash, u32 type_hash,
                                                 const char* path);
/// Locked: rebuilds an existing resource in place through its creator, with notifications and callbacks
/// before and after; 10 without a creator, 4 for an unknown hash, 2 when the create function fails.
EResourceCacheResult ResourceCacheReloadResource(SResourceCache* cache, u32 path_hash, u32 type_hash, void* data,
                                                 u64 size, void* user_data, const char* path);
/// 18 when any occupied resource has a lock count other than 0, else 0.
EResourceCacheResult ResourceCacheIsAnyResourceLocked(SResourceCache* cache);

// ---- Inspection (not locked) ---------------------------------------------------------------------------

/// Writes the values of the first occupied slot at or after index and returns the index after it;
/// RESOURCECACHE_NO_MORE_RESOURCES when none remains. Any out pointer may be null; a buffer of size 0
/// is not touched.
u32 ResourceCacheGetNextResource(SResourceCache* cache, u32 index, u32* out_path_hash, u32* out_type_hash,
                                 u32* out_ref_count, void** out_user_data, char* buffer, u32 buffer_size);
u32 ResourceCacheGetNumResources(SResourceCache* cache);
u32 ResourceCacheGetNumHandles(SResourceCache* cache);
u32 ResourceCacheGetNumCreators(SResourceCache* cache);
u32 ResourceCacheGetMaxNumResources(SResourceCache* cache);
u32 ResourceCacheGetMaxNumHandles(SResourceCache* cache);
u32 ResourceCacheGetMaxNumCreators(SResourceCache* cache);

/// The enumerator's name of a result, "Unknown result code!" for any other value.
const char* ResourceCacheGetResultName(EResourceCacheResult result);

// ---- Typed pointer ------------------------------------------------------------------------------------

/// A value holding one handle of its own; copying takes a new handle, destroying or Reset releases it.
template <typename T>
class TResourceCachePtr
{
public:
    TResourceCachePtr() : m_Handle(nullptr) {}
    /// Takes a handle of its own to the handle's resource (the handle must not be null).
    explicit TResourceCachePtr(SResourceCacheHandle* handle) : m_Handle(nullptr)
    {
        VD_ASSERT(handle != 0);
        Copy(handle);
    }
    TResourceCachePtr(const TResourceCachePtr& other) : m_Handle(nullptr) { Copy(other.m_Handle); }
    ~TResourceCachePtr() { Reset(); }

    TResourceCachePtr& operator=(const TResourceCachePtr& other)
    {
        if (this != &other)
        {
            SResourceCacheHandle* source = other.m_Handle;
            Reset();
            Copy(source);
        }
        return *this;
    }

    /// The resource's data as T, or null when no handle is held.
    T* get() const
    {
        if (!m_Handle)
            return nullptr;
        T* pointer = nullptr;
        EResourceCacheResult res = ResourceCacheGetPointer(m_Handle, &pointer);
        VD_ASSERT(res == E_RESOURCECACHERESULT_OK);
        return res == E_RESOURCECACHERESULT_OK ? pointer : nullptr;
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return m_Handle != nullptr; }

    /// Releases the handle held, if any; the pointer is empty afterwards.
    void Reset()
    {
        if (m_Handle)
        {
            ResourceCacheReleaseResource(m_Handle);
            m_Handle = nullptr;
        }
    }

    /// The handle held, or null.
    SResourceCacheHandle* GetHandle() const { return m_Handle; }
    /// Where a lookup may store a new handle directly (the pointer must be empty).
    SResourceCacheHandle** GetHandleSlot() { return &m_Handle; }

private:
    void Copy(SResourceCacheHandle* source)
    {
        if (!source)
            return;
        EResourceCacheResult res = ResourceCacheCopyHandle(&m_Handle, source, this);
        VD_ASSERT(res == E_RESOURCECACHERESULT_OK);
        if (res != E_RESOURCECACHERESULT_OK)
            m_Handle = nullptr;
    }

    SResourceCacheHandle* m_Handle;
};
