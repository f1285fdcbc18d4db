// Asynchronously loaded resources: the start, the streamer's status and data handlers, creation in the
// resource cache, hot-reload announcements, data access and release.
#include "components/filesystem/asyncresource.h"

#include <cstring>

#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/io/streamer.h"
#include "libs/resourcecachekzt/resourcecache.h"

namespace
{
constexpr u8 ASYNC_LOAD_MEMORY_TAG = 25;
}

CAsyncLoadedResource::CAsyncLoadedResource(SResourceCache* cache, const char* path, bool, LoadedCallback loaded,
                                           ReloadedCallback reloaded, FinishedCallback finished, void* user,
                                           i16 priority)
{
    Start(cache, path, loaded, reloaded, finished, user, priority);
}

CAsyncLoadedResource::~CAsyncLoadedResource()
{
    Release();
}

void CAsyncLoadedResource::Reset(SResourceCache* cache, const char* path, bool, LoadedCallback loaded,
                                 ReloadedCallback reloaded, FinishedCallback finished, void* user, i16 priority)
{
    Release();
    Start(cache, path, loaded, reloaded, finished, user, priority);
}

void CAsyncLoadedResource::Start(SResourceCache* cache, const char* path, LoadedCallback loaded,
                                 ReloadedCallback reloaded, FinishedCallback finished, void* user, i16 priority)
{
    m_ResourceCache = cache;
    m_Path = path ? path : "";
    m_PathHash = HashString(m_Path.c_str());
    m_Loaded = loaded;
    m_Reloaded = reloaded;
    m_Finished = finished;
    m_User = user;
    m_Priority = priority;
    if (!cache)
        return;
    if (ResourceCacheHasResource(cache, m_PathHash) == E_RESOURCECACHERESULT_NO_SUCH_RESOURCE)
    {
        Queue();
        return;
    }
    // The cache holds it already: loaded and finished before the constructor returns.
    const EResourceCacheResult result = ResourceCacheGetResource(m_ResourceCache, m_PathHash, &m_Handle, 0);
    VD_ASSERT_TEXT(result == E_RESOURCECACHERESULT_OK,
                   "ResourceCacheGetResource(m_ResourceCache, m_PathHash, &m_Handle, 0) == E_RESOURCECACHERESULT_OK");
    if (result != E_RESOURCECACHERESULT_OK)
        m_Handle = nullptr;
    if (m_Handle)
    {
        if (m_Loaded)
            m_Loaded(m_User, this, 0, 0);
        RegisterReloadCallback();
    }
    if (m_Finished)
        m_Finished(m_User, this);
}

void CAsyncLoadedResource::Queue()
{
    SStreamerRequest request;
    StreamerRequestInit(&request, m_Path.c_str(), m_Priority, this);
    request.m_NotifyCallback = &CAsyncLoadedResource::StatusCallback;
    i32 id = -1;
    const u32 sresult = StreamerLoadResource(&request, &CAsyncLoadedResource::DataCallback, &id);
    VD_ASSERT(sresult == E_SR_OK);
    m_RequestId = sresult == E_SR_OK ? id : -1;
}

void CAsyncLoadedResource::RegisterReloadCallback()
{
    if (!m_Reloaded || !m_Handle)
        return;
    const EResourceCacheResult result =
        ResourceCacheAddResourceCallback(m_Handle, &CAsyncLoadedResource::ReloadCallback, this, &m_ReloadedCallbackId);
    VD_ASSERT_TEXT(result == E_RESOURCECACHERESULT_OK,
                   "ResourceCacheAddResourceCallback(m_Handle, ReloadCallback, this, &m_ReloadedCallbackId) == E_RESOURCECACHERESULT_OK");
    if (result != E_RESOURCECACHERESULT_OK)
        m_ReloadedCallbackId = 0;
}

void CAsyncLoadedResource::DataCallback(SStreamerCreateInfo* info)
{
    CAsyncLoadedResource* resource = static_cast<CAsyncLoadedResource*>(info->m_Request.m_UserCtx);
    MemoryScopePush(ASYNC_LOAD_MEMORY_TAG);
    const bool first_chunk = StreamerCreateInfoIsFirstPiece(info);
    const bool last_chunk = StreamerCreateInfoIsLastPiece(info);
    VD_ASSERT(first_chunk && last_chunk);
    // Only a file that arrived whole can be made into a resource.
    if (resource && first_chunk && last_chunk)
        resource->CreateFromData(info->m_Data, info->m_DataSize);
    MemoryScopePop();
    if (info->m_DoneSignal)
        *info->m_DoneSignal = 1;
}

void CAsyncLoadedResource::CreateFromData(const void* data, u64 size)
{
    const char* dot = std::strrchr(m_Path.c_str(), '.');
    const u32 type_hash = HashString(dot ? dot : "");
    SResourceCacheHandle* handle = nullptr;
    const EResourceCacheResult result =
        ResourceCacheCreateResource(m_ResourceCache, m_PathHash, type_hash, const_cast<void*>(data), size, &handle, 0,
                                    m_Path.c_str());
    if (result != E_RESOURCECACHERESULT_OK && result != E_RESOURCECACHERESULT_ALREADY_CREATED)
        VD_LOG_ERROR("DEFAULT", "Failed to load %s. Error: %s", m_Path.c_str(), ResourceCacheGetResultName(result));
    if (!handle)
        return;
    m_Handle = handle;
    if (m_Loaded)
        m_Loaded(m_User, this, 0, 0);
    RegisterReloadCallback();
}

void CAsyncLoadedResource::StatusCallback(u32 status, SStreamerInternalRequest* request, i32)
{
    const SStreamerRequest* record = StreamerInternalRequestGetRequest(request);
    CAsyncLoadedResource* resource = record ? static_cast<CAsyncLoadedResource*>(record->m_UserCtx) : nullptr;
    if (!resource)
        return;
    resource->m_RequestId = -1;
    switch (status)
    {
    case E_SN_CANCELED:
        resource->Queue();
        break;
    case E_SN_CREATED:
        if (resource->m_Finished)
            resource->m_Finished(resource->m_User, resource);
        break;
    case E_SN_FAILED:
        VD_LOG_ERROR("ASYNCLOAD", "Failed to load file %s", resource->m_Path.c_str());
        if (resource->m_Finished)
            resource->m_Finished(resource->m_User, resource);
        break;
    default:
        break;
    }
}

void CAsyncLoadedResource::ReloadCallback(SResourceCacheReloadInfo* info)
{
    CAsyncLoadedResource* resource = static_cast<CAsyncLoadedResource*>(info->m_User);
    if (resource && resource->m_Reloaded)
        resource->m_Reloaded(resource->m_User, info->m_NewData, info->m_OldData, resource);
}

void CAsyncLoadedResource::OnCreated(u64 first, u64 second)
{
    if (m_Loaded)
        m_Loaded(m_User, this, first, second);
    RegisterReloadCallback();
}

void CAsyncLoadedResource::Release()
{
    if (m_RequestId >= 0)
    {
        // No callback may reach this object once it is gone.
        StreamerCancelRequestNoCallback(m_RequestId);
        m_RequestId = -1;
    }
    if (m_ReloadedCallbackId != 0)
    {
        const EResourceCacheResult result = ResourceCacheRemoveResourceCallback(m_Handle, m_ReloadedCallbackId);
        VD_ASSERT_TEXT(result == E_RESOURCECACHERESULT_OK,
                       "ResourceCacheRemoveResourceCallback(m_Handle, m_ReloadedCallbackId) == E_RESOURCECACHERESULT_OK");
        m_ReloadedCallbackId = 0;
    }
    if (m_Handle)
    {
        VD_ASSERT(m_Locked == false);
        if (m_Locked)
            UnlockIfLocked();
        const EResourceCacheResult result = ResourceCacheReleaseResource(m_Handle);
        VD_ASSERT_TEXT(result == E_RESOURCECACHERESULT_OK,
                       "ResourceCacheReleaseResource(m_Handle) == E_RESOURCECACHERESULT_OK");
        m_Handle = nullptr;
    }
    m_Path.clear();
}

void* CAsyncLoadedResource::GetPointer() const
{
    VD_ASSERT(m_Handle != 0);
    if (!m_Handle)
        return nullptr;
    void* pointer = nullptr;
    const EResourceCacheResult result = ResourceCacheGetPointer(m_Handle, &pointer);
    VD_ASSERT_TEXT(result == E_RESOURCECACHERESULT_OK,
                   "ResourceCacheGetPointer(m_Handle, &ptr) == E_RESOURCECACHERESULT_OK");
    return pointer;
}

void* CAsyncLoadedResource::Lock()
{
    VD_ASSERT(m_Handle != 0);
    VD_ASSERT(!m_Locked);
    if (!m_Handle || m_Locked)
        return nullptr;
    u64 data = 0;
    if (ResourceCacheLockPointer(m_Handle, &data) != E_RESOURCECACHERESULT_OK)
        return nullptr;
    m_Locked = true;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(data));
}

void CAsyncLoadedResource::Unlock()
{
    VD_ASSERT(m_Handle != 0);
    VD_ASSERT(m_Locked);
    if (!m_Handle || !m_Locked)
        return;
    const EResourceCacheResult result = ResourceCacheUnlockPointer(m_Handle);
    VD_ASSERT_TEXT(result == E_RESOURCECACHERESULT_OK,
                   "ResourceCacheUnlockPointer(m_Handle) == E_RESOURCECACHERESULT_OK");
    m_Locked = false;
}

void CAsyncLoadedResource::UnlockIfLocked()
{
    VD_ASSERT(m_Handle != 0);
    if (m_Locked)
        Unlock();
}
