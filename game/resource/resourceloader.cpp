// The resource loader: the streamer callbacks, the table and its windows, separately read files,
// the creation phases in table order and the bundle of what was kept.
#include "game/resource/resourceloader.h"

#include <cstdio>
#include <cstring>

#include "game/resource/containerhandler.h"
#include "game/resource/resourcecontainer.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/streamer.h"
#include "libs/io/vfs.h"
#include "libs/profile/profiler.h"
#include "libs/resourcecachekzt/resourcecache.h"

namespace
{
i16 g_DefaultStreamPriority = 0;

u64 TicksFromMicroseconds(u64 us)
{
    return us * (TIMER_FREQUENCY / 1000000);
}

bool TimeLeft(u64 deadline)
{
    return TimerGetTicks() < deadline;
}

CResourceLoaderManager* Manager()
{
    return CResourceLoaderManager::Instance();
}
} // namespace

// ---- SResourceBundle ------------------------------------------------------------------------------

SResourceBundle::SResourceBundle(SResourceBundle&& other) noexcept
    : m_KeptObjects(std::move(other.m_KeptObjects)), m_CreatedResources(std::move(other.m_CreatedResources)),
      m_Handles(std::move(other.m_Handles))
{
    other.m_KeptObjects.clear();
    other.m_CreatedResources.clear();
    other.m_Handles.clear();
}

SResourceBundle& SResourceBundle::operator=(SResourceBundle&& other) noexcept
{
    if (this != &other)
    {
        Clear();
        m_KeptObjects = std::move(other.m_KeptObjects);
        m_CreatedResources = std::move(other.m_CreatedResources);
        m_Handles = std::move(other.m_Handles);
        other.m_KeptObjects.clear();
        other.m_CreatedResources.clear();
        other.m_Handles.clear();
    }
    return *this;
}

SResourceBundle::~SResourceBundle()
{
    Clear();
}

void SResourceBundle::Append(const SResourceBundle& other)
{
    m_KeptObjects.insert(m_KeptObjects.end(), other.m_KeptObjects.begin(), other.m_KeptObjects.end());
    m_CreatedResources.insert(m_CreatedResources.end(), other.m_CreatedResources.begin(),
                              other.m_CreatedResources.end());
    for (SResourceCacheHandle* handle : other.m_Handles)
    {
        SResourceCacheHandle* copy = nullptr;
        if (ResourceCacheCopyHandle(&copy, handle, nullptr) == E_RESOURCECACHERESULT_OK && copy)
            m_Handles.push_back(copy);
    }
}

void SResourceBundle::Clear()
{
    for (SResourceCacheHandle* handle : m_Handles)
        if (handle)
            ResourceCacheReleaseResource(handle);
    m_Handles.clear();
    m_KeptObjects.clear();
    m_CreatedResources.clear();
}

// ---- Construction ---------------------------------------------------------------------------------

CResourceLoader::CResourceLoader(CResourceContainer* owner) : m_Owner(owner), m_Priority(g_DefaultStreamPriority)
{
    m_Bundle.m_KeptObjects.reserve(1000);
    m_Bundle.m_CreatedResources.reserve(1000);
}

CResourceLoader::~CResourceLoader()
{
    ResetAsyncFileRequestQueues();
    if (m_StreamId != 0)
    {
        const u32 result = StreamerClearRequestCallback(m_StreamId);
        VD_ASSERT(result == E_SR_OK);
        (void)result;
        m_StreamId = 0;
    }
    if (m_Handler)
    {
        if (CResourceLoaderManager* manager = Manager())
            manager->ReleaseRuntimeContainerHandler(m_Handler);
        else
            delete m_Handler;
        m_Handler = nullptr;
    }
    m_UnchangedInstances.clear();
}

void CResourceLoader::SetDefaultStreamPriority(i16 priority)
{
    g_DefaultStreamPriority = priority;
}

i16 CResourceLoader::GetDefaultStreamPriority()
{
    return g_DefaultStreamPriority;
}

void CResourceLoader::SetResourceCache(SResourceCache* cache)
{
    VD_ASSERT(cache != NULL);
    m_Cache = cache;
    if (m_Handler)
        m_Handler->SetResourceCache(cache);
}

bool CResourceLoader::StartStreaming(const char* name)
{
    VD_ASSERT(name && std::strlen(name) < sizeof(m_Filename));
    std::snprintf(m_Filename, sizeof(m_Filename), "%s", name ? name : "");
    SStreamerRequest request;
    StreamerRequestInit(&request, m_Filename, m_Priority, this);
    request.m_NotifyCallback = &CResourceLoader::OnStreamNotify;
    request.m_Flags = E_SRF_STREAM_IN_CHUNKS;
    request.m_ChunkSize = STREAMER_BUFFER_SIZE;
    i32 id = 0;
    const u32 result = StreamerLoadResource(&request, &CResourceLoader::OnStreamChunk, &id);
    VD_ASSERT(result == E_SR_OK);
    (void)result;
    m_StreamId = id;
    return true;
}

// ---- Streamer callbacks ---------------------------------------------------------------------------

void CResourceLoader::OnStreamChunk(SStreamerCreateInfo* info)
{
    CResourceLoader* loader = static_cast<CResourceLoader*>(info->m_Request.m_UserCtx);
    const char* name = info->m_Request.m_Filename ? info->m_Request.m_Filename : "";
    if (!loader)
    {
        VD_LOG_WARNING("RESLOADER", "CResouceLoader is null when loading: %s", name);
        *info->m_DoneSignal = 1;
        return;
    }
    const u64 begin = TimerGetTicks();
    *info->m_DoneSignal = loader->ProcessChunk(static_cast<const u8*>(info->m_Data), info->m_DataSize,
                                               info->m_TotalSize, info->m_BytesRemaining, info->m_TimeLeft, name);
    const CResourceLoaderManager* manager = Manager();
    if (g_ResourceLoaderEnableDebugInfo && manager && manager->GetTimeStampFile())
        loader->WriteUpdateStamps(manager->GetTimeStampFile(), begin, TimerGetTicks());
}

void CResourceLoader::OnStreamNotify(u32 event, SStreamerInternalRequest* request, i32)
{
    const SStreamerRequest* original = StreamerInternalRequestGetRequest(request);
    if (original && original->m_UserCtx)
        static_cast<CResourceLoader*>(original->m_UserCtx)->OnStreamDone(event);
}

void CResourceLoader::OnStreamDone(u32 status)
{
    m_LastStreamStatus = i32(status);
    if (status == 0)
        return;
    m_StreamId = 0;
    ResetAsyncFileRequestQueues();
    if (status == E_SN_FAILED)
        m_Finished = true;
}

i32 CResourceLoader::ProcessChunk(const u8* data, u32 data_size, u64 total_size, u64 remaining, u32 budget_us,
                                  const char* name)
{
    if (name && name != m_Filename && m_Filename[0] == 0)
        std::snprintf(m_Filename, sizeof(m_Filename), "%s", name);
    if (total_size == 0)
    {
        VD_LOG_WARNING("RESLOADER", "Skipped 0 byte location: %s", name ? name : m_Filename);
        StopLoading();
        OnLoadingDone();
        return 1;
    }
    if (remaining + data_size > total_size)
        return 1; // not a chunk of this file
    const u64 chunk_start = total_size - remaining - data_size;
    if (!ReadToc(data, data_size, chunk_start, total_size))
        return 1;
    return Update(data, data_size, chunk_start, budget_us);
}

bool CResourceLoader::ReadToc(const u8* data, u32 data_size, u64 chunk_start, u64 total_size)
{
    VD_PROFILE_SCOPE("CResourceLoader::ReadToc");
    if (!m_TocRead)
    {
        const ELocationArchiveResult result =
            chunk_start == 0 ? LocationArchiveReadToc(data, data_size, total_size, m_Filename, &m_Toc)
                             : E_LOCATION_ARCHIVE_NO_HEADER;
        if (result != E_LOCATION_ARCHIVE_OK)
        {
            StopLoading();
            OnLoadingDone();
            VD_LOG_ERROR("DEFAULT", "Location '%s' had no valid SARC header", m_Filename);
            return false;
        }
        m_TocRead = true;
        const u32 count = LocationArchiveCountWindow(m_Toc, chunk_start, data_size);
        m_WindowCount = m_LeftToCreate = count;
        m_Total = m_Toc.GetCount();
        m_WindowBase = m_Queued = m_QueuedInWindow = m_Created = m_CreatedInWindow = 0;
        m_ChunkStart = chunk_start;
        m_ChunkSize = data_size;
        Manager()->SetCurrentLoader(this);
        return true;
    }
    if (chunk_start != m_ChunkStart || data_size != m_ChunkSize)
    {
        const u32 count = LocationArchiveCountWindow(m_Toc, chunk_start, data_size);
        m_WindowCount = m_LeftToCreate = count;
        m_WindowBase = m_Created;
        m_QueuedInWindow = m_CreatedInWindow = 0;
        m_ChunkStart = chunk_start;
        m_ChunkSize = data_size;
        Manager()->SetCurrentLoader(this);
    }
    return true;
}

i32 CResourceLoader::Update(const u8* data, u32 data_size, u64 chunk_start, u32 budget_us)
{
    (void)data_size;
    if (Manager() && Manager()->m_ShowLoaderCounters)
        DrawCounters();
    m_WaitOnSound = false;
    if (budget_us == 0)
        return 0;
    const u64 deadline = TimerGetTicks() + TicksFromMicroseconds(budget_us);
    u64 remembered = m_LeftToCreate + 1;
    while (TimeLeft(deadline))
    {
        if (m_LeftToCreate == 0 && !m_Handler)
            break;
        if (m_Handler)
        {
            UpdateRuntimeContainerHandler();
            if (m_Handler)
                ThreadYield();
            continue;
        }
        bool leave = false;
        switch (m_Phase)
        {
        case 0:
            if (m_LeftToCreate == remembered)
            {
                leave = true;
                break;
            }
            remembered = m_LeftToCreate;
            SetupFiles(deadline);
            m_Phase = 2;
            break;
        case 2:
            CollectFinishedReads(deadline);
            m_Phase = 1;
            break;
        case 1:
            StartReads(deadline);
            m_Phase = 3;
            break;
        case 3:
            CreateResources(data, chunk_start, deadline);
            m_Phase = 5;
            break;
        default:
            FinishCreated();
            m_Phase = 0;
            break;
        }
        if (leave)
            break;
    }
    if (m_Handler)
        return 0;
    if (m_Created != m_Total)
        return m_CreatedInWindow == m_WindowCount ? 1 : 0;
    if (Manager()->GetCurrentLoader() == this)
        Manager()->SetCurrentLoader(nullptr);
    if (!m_Owner || m_Owner->GetLoadState() != CResourceContainer::ELoaded)
        OnAllCreated();
    ResetAsyncFileRequestQueues();
    return 1;
}

// ---- Phases ---------------------------------------------------------------------------------------

void CResourceLoader::CountHandedOverAndCreated()
{
    ++m_Queued;
    ++m_QueuedInWindow;
    ++m_Created;
    ++m_CreatedInWindow;
    if (m_LeftToCreate)
        --m_LeftToCreate;
}

void CResourceLoader::SetupFiles(u64 deadline)
{
    CResourceLoaderManager* manager = Manager();
    while (TimeLeft(deadline) && m_FilesSetup < m_WindowBase + m_WindowCount && m_FilesSetup < m_Total)
    {
        SLocationTocEntry& entry = m_Toc.m_Entries[m_FilesSetup];
        const char* name = m_Toc.GetName(u32(m_FilesSetup));
        if (entry.m_Type == E_LRT_Unresolved)
        {
            if (manager->IsDropzoneMounted())
            {
                u32 stamp = 0;
                m_DropzoneStamp = manager->DropzoneFind(m_Filename, &stamp) ? stamp : 0;
            }
            const char* extension = ResourceLoaderExtensionOf(name);
            entry.m_ExtensionHash = extension ? HashString(extension) : 0;
            entry.m_Type = extension ? manager->GetTypeFromExtensionHash(entry.m_ExtensionHash) : u32(E_LRT_Unknown);
            if (entry.m_Type == E_LRT_BehaviorTree && extension)
            {
                const std::string stem(name, size_t(extension - name));
                entry.m_NameHash = HashString(stem.c_str());
            }
            else
            {
                entry.m_NameHash = HashString(name);
            }
        }
        entry.m_Needed = CheckEntry(m_DropzoneStamp, name, entry.m_Type, entry.m_NameHash);
        if (entry.m_Offset == 0 && entry.m_Needed != 0)
        {
            const u32 result = QueueFileRead(u32(m_FilesSetup));
            if (result == 1)
                break;
            if (result == 2)
                entry.m_Needed = 0; // failed: counted as created when its turn comes
            else if (!m_Idle.Empty() && m_Reading.Count() < MAX_READS_IN_FLIGHT)
                IssueFileRead();
        }
        ++m_FilesSetup;
        if (m_Idle.Count() > 15 && m_Reading.Count() > 15)
            break;
    }
}

u32 CResourceLoader::CheckEntry(u32 stamp, const char*, u32, u32 name_hash)
{
    if (!m_Cache)
        return 2;
    SResourceCacheHandle* handle = nullptr;
    if (ResourceCacheGetResource(m_Cache, name_hash, &handle, nullptr) != E_RESOURCECACHERESULT_OK || !handle)
        return 2;
    u32* resource_stamp = static_cast<u32*>(ResourceCacheGetUserData(handle));
    if (resource_stamp)
    {
        if (stamp == 0xFFFFFFFF || *resource_stamp < stamp)
        {
            // The stamp is stored by the recreation itself; storing it here would make the
            // recreation find the resource up to date and skip it.
            ResourceCacheReleaseResource(handle);
            return 1;
        }
    }
    else if (stamp != 0)
    {
        ResourceCacheReleaseResource(handle);
        return 1;
    }
    m_Bundle.m_Handles.push_back(handle);
    return 0;
}

u32 CResourceLoader::QueueFileRead(u32 index)
{
    CResourceLoaderManager* manager = Manager();
    SResourceLoadRequest* request = manager->TakeRequest(256);
    if (!request)
        return 1;
    const SLocationTocEntry& entry = m_Toc.m_Entries[index];
    const char* name = m_Toc.GetName(index);
    u64 size = 0;
    const u32 result = manager->GetVfs() ? VfsGetFileSize(manager->GetVfs(), name, &size) : u32(E_VFS_ERROR_FILE_NOT_FOUND);
    // A file the arena can never hold would wait for room forever: it fails like a missing file.
    if (result != E_VFS_ERROR_OK || size >= CResourceLoaderManager::AFR_BUFFER_SIZE)
    {
        manager->ReleaseRequest(request);
        VD_LOG_WARNING("DEFAULT", "Failed loading file: %s", name);
        return 2;
    }
    request->m_Cache = m_Cache;
    request->m_Loader = this;
    request->m_Name = name;
    request->m_ReadOffset = 0;
    request->m_State = size == 0 ? ERead : EQueued;
    request->m_Entry = entry;
    request->m_FileSize = request->m_DataSize = size;
    request->m_Data = nullptr;
    request->m_Origin = E_RDO_ARENA;
    request->m_ReadFailed = false;
    request->m_CreatorAllocator = m_Cache ? ResourceCacheGetCreatorAllocator(m_Cache, entry.m_NameHash,
                                                                              entry.m_ExtensionHash)
                                          : nullptr;
    m_Idle.Push(request);
    return 0;
}

void CResourceLoader::OnFileRead(SVfs*, u32 result, u32, void* user)
{
    SResourceLoadRequest* request = static_cast<SResourceLoadRequest*>(user);
    request->m_ReadFailed = result != E_VFS_ERROR_OK;
    request->m_State = ERead;
}

bool CResourceLoader::IssueFileRead()
{
    CResourceLoaderManager* manager = Manager();
    SResourceLoadRequest* request = m_Idle.Front();
    if (!request)
        return false;
    if (request->m_State == ERead)
    {
        // An empty file needs no read.
        m_Reading.Push(m_Idle.Pop());
        return true;
    }
    if (!request->m_Data)
    {
        if (request->m_CreatorAllocator)
        {
            request->m_Data = static_cast<u8*>(ResourceCacheAllocatorAlloc(request->m_CreatorAllocator,
                                                                           request->m_DataSize));
            if (request->m_Data)
                request->m_Origin = E_RDO_CREATOR;
        }
        if (!request->m_Data)
        {
            SAsyncFileReadBuffer* buffer = manager->AllocReadBuffer(request->m_DataSize);
            if (!buffer)
                return false;
            request->m_Buffer = buffer;
            request->m_Data = buffer->m_Pointer;
            request->m_Origin = E_RDO_ARENA;
        }
    }
    request->m_State = EReading;
    u32 id = 0;
    const u32 result = VfsReadFileAsyncWithCallback(manager->GetVfs(), request->m_Name, 0, request->m_Data,
                                                    request->m_DataSize, &id, &CResourceLoader::OnFileRead, request);
    if (result == E_VFS_ERROR_TOO_MANY_ASYNC_REQUESTS)
    {
        request->m_State = EQueued;
        return false;
    }
    if (result != E_VFS_ERROR_OK)
    {
        VD_LOG_ERROR("RESLOADER", "Failed to VfsReadFileAsync load: %s", request->m_Name);
        request->m_State = EQueued;
        return false;
    }
    request->m_ReadId = id;
    m_Reading.Push(m_Idle.Pop());
    return true;
}

void CResourceLoader::StartReads(u64 deadline)
{
    while (TimeLeft(deadline) && !m_Idle.Empty() && m_Reading.Count() < MAX_READS_IN_FLIGHT)
        if (!IssueFileRead())
            break;
}

void CResourceLoader::CollectFinishedReads(u64 deadline)
{
    CResourceLoaderManager* manager = Manager();
    while (TimeLeft(deadline) && !m_Reading.Empty())
    {
        SResourceLoadRequest* head = m_Reading.Front();
        if (head->m_State != ERead)
            break;
        if (head->m_ReadId && manager->GetVfs())
            VfsWaitForAsyncRequest(manager->GetVfs(), head->m_ReadId, nullptr); // frees the finished slot
        head->m_ReadId = 0;
        m_Done.Push(m_Reading.Pop());
    }
}

void CResourceLoader::CreateResources(const u8* data, u64 chunk_start, u64 deadline)
{
    CResourceLoaderManager* manager = Manager();
    while (TimeLeft(deadline) && m_QueuedInWindow < m_WindowCount && m_Queued < m_FilesSetup && !m_Handler)
    {
        SLocationTocEntry& entry = m_Toc.m_Entries[m_Queued];
        const char* name = m_Toc.GetName(u32(m_Queued));
        if (entry.m_Offset != 0 && entry.m_OutsideArchive)
        {
            // The table points past the archive's end: the entry fails instead of waiting forever.
            VD_LOG_WARNING("DEFAULT", "Failed loading file: %s", name);
            CountHandedOverAndCreated();
            continue;
        }
        if (entry.m_Needed == 0)
        {
            CountHandedOverAndCreated();
            continue;
        }
        ThreadMutexLock(manager->GetMutex());
        const u32 running = m_NrOfActiveBGCreate.load();
        ThreadMutexUnlock(manager->GetMutex());
        if (running && !manager->GetUseCPUFragment(entry.m_Type))
            break; // a foreground creation never overtakes running background ones
        SResourceLoadRequest* request = nullptr;
        if (entry.m_Offset != 0)
        {
            request = manager->TakeRequest(0);
            if (!request)
                break;
            request->m_Cache = m_Cache;
            request->m_Loader = this;
            request->m_Name = name;
            request->m_Entry = entry;
            request->m_State = ERead;
            request->m_Origin = E_RDO_CHUNK;
            request->m_ReadFailed = false;
            request->m_Data = const_cast<u8*>(data) + (entry.m_Offset - chunk_start);
            request->m_FileSize = request->m_DataSize = entry.m_Size;
        }
        else
        {
            request = m_Done.Pop();
            if (!request)
                break;
        }
        m_WaitOnDone.Push(request);
        ++m_QueuedInWindow;
        ++m_Queued;
        if (request->m_ReadFailed)
        {
            // A failed read leaves the buffer's bytes undefined: nothing is created from them.
            VD_LOG_WARNING("DEFAULT", "Failed loading file: %s", name);
            request->m_State = ECreated;
            continue;
        }
        CreateRequest(this, request);
    }
}

void CResourceLoader::FinishCreated()
{
    SResourceLoadRequest* head = m_WaitOnDone.Front();
    if (!head || head->m_State != ECreated || !head->JobEnded())
        return;
    m_WaitOnDone.Pop();
    if (head->m_Entry.m_Needed != 1)
    {
        if (head->m_ResourceHandle)
            m_Bundle.m_Handles.push_back(head->m_ResourceHandle);
        head->m_ResourceHandle = nullptr;
        if (head->m_CreatedObject)
            m_Bundle.m_KeptObjects.push_back(std::move(head->m_CreatedObject));
        if (head->m_CreatedResource)
            m_Bundle.m_CreatedResources.push_back(std::move(head->m_CreatedResource));
    }
    ++m_Created;
    ++m_CreatedInWindow;
    if (m_LeftToCreate)
        --m_LeftToCreate;
    if (g_ResourceLoaderEnableDebugInfo && head->m_CreateBegin && Manager()->GetTimeStampFile())
        WriteCreateStamps(Manager()->GetTimeStampFile(), head);
    Manager()->ReleaseRequest(head);
}

void CResourceLoader::UpdateRuntimeContainerHandler()
{
    if (!m_Handler)
        return;
    m_Handler->Update(m_Budget);
    if (m_Handler->IsFinished())
    {
        Manager()->ReleaseRuntimeContainerHandler(m_Handler);
        m_Handler = nullptr;
    }
}

// ---- Stopping -------------------------------------------------------------------------------------

void CResourceLoader::ResetAsyncFileRequestQueues()
{
    VD_PROFILE_SCOPE("CResourceLoader::ResetAsyncFileRequestQueues");
    CResourceLoaderManager* manager = Manager();
    if (!manager)
        return;
    if (manager->GetCurrentLoader() == this)
        manager->SetCurrentLoader(nullptr);
    while (SResourceLoadRequest* request = m_Idle.Pop())
        manager->ReleaseRequest(request);
    while (SResourceLoadRequest* request = m_Reading.Pop())
    {
        if (request->m_State == EReading && manager->GetVfs() &&
            VfsCancelAsyncRequest(manager->GetVfs(), request->m_ReadId) == E_VFS_ERROR_OK)
            request->m_State = ERead;
        manager->ReleaseRequest(request); // a read that could not be cancelled waits in the deferred ring
    }
    while (SResourceLoadRequest* request = m_Done.Pop())
    {
        if (request->m_ReadId && manager->GetVfs())
            VfsWaitForAsyncRequest(manager->GetVfs(), request->m_ReadId, nullptr);
        request->m_ReadId = 0;
        manager->ReleaseRequest(request);
    }
    while (m_NrOfActiveBGCreate.load() != 0)
        ThreadYield();
    ThreadMutexLock(manager->GetMutex());
    while (SResourceLoadRequest* request = m_CreateBG.Pop())
        request->m_State = ECancelled;
    while (SResourceLoadRequest* request = m_WaitOnDone.Pop())
    {
        request->m_Loader = nullptr;
        manager->ReleaseRequest(request);
    }
    ThreadMutexUnlock(manager->GetMutex());
}

void CResourceLoader::StopLoading()
{
    VD_PROFILE_SCOPE("CResourceLoader::StopLoading_Cancel");
    if (m_StreamId != 0)
    {
        const u32 result = StreamerCancelRequestNoCallback(m_StreamId);
        VD_ASSERT(result == E_SR_OK);
        (void)result;
        m_StreamId = 0;
    }
    ResetAsyncFileRequestQueues();
    if (m_Handler)
    {
        m_Handler->Cancel();
        m_Handler->WaitForJob();
    }
}

void CResourceLoader::OnLoadingDone()
{
    if (m_Owner)
        m_Owner->OnLoaderDone();
    m_Finished = true;
}

void CResourceLoader::OnAllCreated()
{
    VD_ASSERT(m_Owner);
    if (m_Owner)
        m_Owner->BeginPostLoad();
    m_Bundle.m_KeptObjects.clear();
    m_Bundle.m_CreatedResources.clear();
}
