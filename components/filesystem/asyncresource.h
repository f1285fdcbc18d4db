// A file brought into the resource cache without blocking: taken from the cache when it holds it,
// otherwise read by the streamer and created from the bytes; the owner hears of it through callbacks.
#pragma once

#include <string>

#include "libs/corelibs/base/types.h"

struct SResourceCache;
struct SResourceCacheHandle;
struct SResourceCacheReloadInfo;
struct SStreamerCreateInfo;
struct SStreamerInternalRequest;

class CAsyncLoadedResource
{
public:
    /// The resource exists (first and second value: 0, or those of OnCreated).
    typedef void (*LoadedCallback)(void* user, CAsyncLoadedResource* resource, u64 first, u64 second);
    /// The resource was rebuilt by a hot reload (new and old data).
    typedef void (*ReloadedCallback)(void* user, u64 first, u64 second, CAsyncLoadedResource* resource);
    /// The load has ended, with or without a resource.
    typedef void (*FinishedCallback)(void* user, CAsyncLoadedResource* resource);

    CAsyncLoadedResource() = default;
    /// Starts the load of `path` (see Reset). `unused` is kept for callers that pass it.
    CAsyncLoadedResource(SResourceCache* cache, const char* path, bool unused, LoadedCallback loaded,
                         ReloadedCallback reloaded, FinishedCallback finished, void* user, i16 priority);
    ~CAsyncLoadedResource();
    CAsyncLoadedResource(const CAsyncLoadedResource&) = delete;
    CAsyncLoadedResource& operator=(const CAsyncLoadedResource&) = delete;

    /// Releases what is held (a request in flight is cancelled without callbacks) and starts anew.
    void Reset(SResourceCache* cache, const char* path, bool unused, LoadedCallback loaded, ReloadedCallback reloaded,
               FinishedCallback finished, void* user, i16 priority);

    SResourceCacheHandle* GetHandle() const { return m_Handle; }
    bool IsLoaded() const { return m_Handle != nullptr; }
    bool IsRequestInFlight() const { return m_RequestId >= 0; }
    /// The resource's data (a handle is required).
    void* GetPointer() const;
    /// Locks the data and returns it; null when the cache refuses.
    void* Lock();
    void Unlock();
    void UnlockIfLocked();
    /// Announces a resource created elsewhere: the loaded callback with the two values, then the reload
    /// callback's registration.
    void OnCreated(u64 first, u64 second);

    /// Handlers given to the streamer and the resource cache.
    static void StatusCallback(u32 status, SStreamerInternalRequest* request, i32 id);
    static void DataCallback(SStreamerCreateInfo* info);
    static void ReloadCallback(SResourceCacheReloadInfo* info);

private:
    void Start(SResourceCache* cache, const char* path, LoadedCallback loaded, ReloadedCallback reloaded,
               FinishedCallback finished, void* user, i16 priority);
    void Release();
    void Queue();
    void CreateFromData(const void* data, u64 size);
    void RegisterReloadCallback();

    /// The streamer request in flight, -1 when none (the streamer's ids start at 0).
    i32 m_RequestId = -1;
    SResourceCacheHandle* m_Handle = nullptr;
    SResourceCache* m_ResourceCache = nullptr;
    u32 m_PathHash = 0;
    bool m_Locked = false;
    LoadedCallback m_Loaded = nullptr;
    ReloadedCallback m_Reloaded = nullptr;
    FinishedCallback m_Finished = nullptr;
    void* m_User = nullptr;
    u32 m_ReloadedCallbackId = 0;
    i16 m_Priority = 0;
    std::string m_Path;
};
