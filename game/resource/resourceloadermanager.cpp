// The resource loader manager: type table, extension map, request pool, read arena and the
// delay-release ring of runtime-container handlers.
#include "game/resource/resourceloadermanager.h"

#include <cstring>
#include <thread>

#include "components/filesystem/fssetup.h"
#include "game/resource/containerhandler.h"
#include "game/resource/resourceloader.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/io/vfs.h"
#include "libs/resourcecachekzt/resourcecache.h"

bool g_ResourceLoaderEnableDebugInfo = false;
bool g_ResourceLoaderCreateTimeStampFile = false;

namespace
{
CResourceLoaderManager* g_Instance = nullptr;
constexpr u32 EXTENSION_BUCKETS = 79;

/// A job on its way to a fragment worker: the "CallProxy" block carries one 64-bit argument.
struct SProxyJob
{
    void (*m_Job)(void* argument);
    void* m_Argument;
};

i32 RunProxyJob(u64 argument)
{
    SProxyJob* proxy = reinterpret_cast<SProxyJob*>(static_cast<uintptr_t>(argument));
    void (*job)(void*) = proxy->m_Job;
    void* job_argument = proxy->m_Argument;
    delete proxy;
    job(job_argument);
    return 1;
}

/// Queues the job on a CPU-fragment worker through "CallProxy"; false when the process has no workers
/// or no such fragment (nothing is queued then).
bool RunOnFragmentWorker(void (*job)(void* argument), void* argument)
{
    SCpuFragmentSystem* system = CpuFragmentGetSystem();
    if (!system || CpuFragmentGetThreadCount(system) == 0)
        return false;
    static const u32 s_CallProxyHash = HashString("CallProxy");
    SCpuFragmentHandle call_proxy;
    if (CpuFragmentFindProgramInSystem(system, s_CallProxyHash, &call_proxy) != 0)
        return false;
    SProxyJob* proxy = new SProxyJob{job, argument};
    SCallProxyParams params = {&RunProxyJob, u64(reinterpret_cast<uintptr_t>(proxy)), nullptr};
    if (CpuFragmentRunProgramHandle(&call_proxy, &params, sizeof(params)) != 0)
    {
        delete proxy;
        return false;
    }
    return true;
}

/// True for a type of the table; otherwise logs the operation's message (one "%d": the type).
bool TypeInRange(u32 type, [[maybe_unused]] const char* message)
{
    if (type < E_LRT_COUNT)
        return true;
    VD_LOG_ERROR("DEFAULT", message, i32(type));
    return false;
}
} // namespace

void ResourceLoaderParseOptions(i32 argc, const char* const* argv)
{
    for (i32 i = 0; i < argc; ++i)
    {
        if (!argv[i])
            continue;
        if (std::strcmp(argv[i], "-debug_resources") == 0)
            g_ResourceLoaderEnableDebugInfo = true;
        else if (std::strcmp(argv[i], "-create_time_stamp_file") == 0)
            g_ResourceLoaderCreateTimeStampFile = true;
    }
}

CResourceLoaderManager::CResourceLoaderManager() : m_ExtensionMap(EXTENSION_BUCKETS, EXTENSION_BUCKETS)
{
    m_Mutex = ThreadMutexCreate();
    for (SResourceLoadRequest& request : m_Requests)
        m_FreeRequests.Push(&request);
    for (SAsyncFileReadBuffer& buffer : m_Buffers)
        m_FreeBuffers.Push(&buffer);
    g_Instance = this;
    if (g_ResourceLoaderEnableDebugInfo)
    {
        if (g_ResourceLoaderCreateTimeStampFile)
            StartFileAccessTrace();
        else
            StopFileAccessTrace();
    }
}

CResourceLoaderManager::~CResourceLoaderManager()
{
    Shutdown();
    if (m_Mutex)
        ThreadMutexDestroy(m_Mutex);
    if (g_Instance == this)
        g_Instance = nullptr;
}

CResourceLoaderManager* CResourceLoaderManager::Instance()
{
    return g_Instance;
}

bool CResourceLoaderManager::Init(const Base::SAppSystemStartup*)
{
    MemoryScopePush(31);
    if (!m_ArenaBase)
        m_ArenaBase = static_cast<u8*>(AllocatorAlloc(AllocatorGetDefault(), AFR_BUFFER_SIZE, 128));
    VD_ASSERT(m_ArenaBase);
    m_ArenaEnd = m_ArenaBase + AFR_BUFFER_SIZE;
    m_WriteEnd = m_ReadEnd = m_ArenaBase;

    m_FreeBuffers = {};
    m_LiveBuffers = {};
    for (SAsyncFileReadBuffer& buffer : m_Buffers)
    {
        buffer = {};
        m_FreeBuffers.Push(&buffer);
    }
    m_FreeRequests = {};
    m_DeferredRequests = {};
    for (SResourceLoadRequest& request : m_Requests)
    {
        request.m_State = EFree;
        m_FreeRequests.Push(&request);
    }

    std::memset(m_Functions, 0, sizeof(m_Functions));
    std::memset(m_Background, 0, sizeof(m_Background));
    u32 count = 0;
    const SResourceExtension* extensions = ResourceLoaderExtensions(&count);
    for (u32 i = 0; i < count; ++i)
        RegisterExtension(extensions[i].m_Extension, extensions[i].m_Type);
    ResourceLoaderRegisterCreationFunctions(this);
    RegisterDebugOptions();
    MemoryScopePop();
    return true;
}

void CResourceLoaderManager::Shutdown()
{
    CloseTimeStampFile();
    UnregisterDebugOptions();
    while (CResourceLoaderRuntimeContainerHandler* handler = m_DelayRelease.Pop())
        delete handler; // its destructor waits for the job
    if (m_ArenaBase)
        AllocatorFree(AllocatorGetDefault(), m_ArenaBase);
    m_ArenaBase = m_ArenaEnd = m_WriteEnd = m_ReadEnd = nullptr;
}

void CResourceLoaderManager::SetResourceFactory(ResourceFactoryFunc factory, void* user)
{
    m_Factory = factory;
    m_FactoryUser = user;
}

std::shared_ptr<void> CResourceLoaderManager::CreateFromFactory(const char* name, u32 type, const u8* data,
                                                                u64 size) const
{
    if (m_Factory)
        return m_Factory(name, type, data, size, m_FactoryUser);
    // No factory installed is a factory without creators.
    VD_LOG_ERROR("DEFAULT", "Unable to create resource %s", name ? name : "");
    return nullptr;
}

void CResourceLoaderManager::RunJob(void (*job)(void* argument), void* argument) const
{
    if (m_JobRunner)
    {
        m_JobRunner(job, argument);
        return;
    }
    if (RunOnFragmentWorker(job, argument))
        return;
    // A host without fragment workers (a tool, a test) still gets the job off its own thread.
    std::thread(job, argument).detach();
}

void CResourceLoaderManager::MountDropzone(const char* root)
{
    m_DropzoneRoot = root ? root : "";
}

u32* CResourceLoaderManager::NewResourceStamp(u32 value)
{
    m_Stamps.push_back(value);
    return &m_Stamps.back();
}

void CResourceLoaderManager::UnmountDropzone()
{
    m_DropzoneRoot.clear();
    m_DropzoneIndex.clear();
}

void CResourceLoaderManager::DropzoneAdd(const char* name, u32 stamp)
{
    m_DropzoneIndex[name] = stamp;
}

bool CResourceLoaderManager::DropzoneFind(const char* name, u32* stamp) const
{
    auto it = m_DropzoneIndex.find(name ? name : "");
    if (it == m_DropzoneIndex.end())
        return false;
    if (stamp)
        *stamp = it->second;
    return true;
}

ResourceCreationFunc CResourceLoaderManager::GetResourceCreationFunction(u32 type) const
{
    return TypeInRange(type, "CResourceLoaderManager::GetResourceCreationFunction: Resource type is outside range!: %d")
               ? m_Functions[type]
               : nullptr;
}

bool CResourceLoaderManager::GetUseCPUFragment(u32 type) const
{
    return TypeInRange(type, "CResourceLoaderManager::GetUseCPUFragment: Resource type is outside range!: %d") &&
           m_Background[type] != 0;
}

void CResourceLoaderManager::RegistrateCallbacks(u32 type, ResourceCreationFunc function, bool background)
{
    if (!TypeInRange(type, "CResourceLoaderManager::RegistrateCallbacks: Resource type is outside range!: %d"))
        return;
    m_Functions[type] = function;
    m_Background[type] = background ? 1 : 0;
}

const char* CResourceLoaderManager::GetTypeName(u32 type) const
{
    return ResourceLoaderTypeName(type);
}

void CResourceLoaderManager::RegisterExtension(const char* extension, u32 type)
{
    RegisterExtension(HashString(extension), type);
}

void CResourceLoaderManager::RegisterExtension(u32 extension_hash, u32 type)
{
    m_ExtensionMap.Set(extension_hash, type);
}

u32 CResourceLoaderManager::GetTypeFromExtensionHash(u32 extension_hash) const
{
    const u32* type = m_ExtensionMap.Find(extension_hash);
    return type ? *type : u32(E_LRT_Unknown);
}

u32 CResourceLoaderManager::GetTypeFromName(const char* name) const
{
    const char* extension = ResourceLoaderExtensionOf(name);
    return extension ? GetTypeFromExtensionHash(HashString(extension)) : u32(E_LRT_Unknown);
}

SResourceLoadRequest* CResourceLoaderManager::TakeRequest(u32 reserve)
{
    ReclaimRequests();
    if (m_FreeRequests.Count() <= reserve)
        return nullptr;
    return m_FreeRequests.Pop();
}

void CResourceLoaderManager::FinaliseRequest(SResourceLoadRequest* request)
{
    if (request->m_ReadId && m_Vfs)
        VfsWaitForAsyncRequest(m_Vfs, request->m_ReadId, nullptr); // collects the finished read's slot
    request->m_ReadId = 0;
    request->m_ReadFailed = false;
    if (request->m_Origin == E_RDO_CREATOR && request->m_State != ECreated && request->m_CreatorAllocator &&
        request->m_Data)
        ResourceCacheAllocatorFree(request->m_CreatorAllocator, request->m_Data);
    request->m_CreatedObject.reset();
    request->m_CreatedResource.reset();
    if (request->m_ResourceHandle)
        ResourceCacheReleaseResource(request->m_ResourceHandle);
    request->m_ResourceHandle = nullptr;
    request->m_Job.reset();
    if (request->m_Origin == E_RDO_ARENA && request->m_Buffer)
        FreeReadBuffer(request->m_Buffer);
    request->m_Buffer = nullptr;
    request->m_Data = nullptr;
    request->m_CreatorAllocator = nullptr;
    request->m_Loader = nullptr;
    request->m_Cache = nullptr;
    request->m_Name = nullptr;
    request->m_Origin = E_RDO_CHUNK;
    request->m_FileSize = request->m_DataSize = 0;
    request->m_State = EFree;
    m_FreeRequests.Push(request);
}

void CResourceLoaderManager::ReleaseRequest(SResourceLoadRequest* request)
{
    const u32 state = request->m_State;
    const bool settled = state == EFree || state == EQueued || state == ERead || state == ECancelled ||
                         state == EDropzone || (state == ECreated && request->JobEnded());
    if (settled)
        FinaliseRequest(request);
    else
        m_DeferredRequests.Push(request);
}

void CResourceLoaderManager::ReclaimRequests()
{
    while (SResourceLoadRequest* head = m_DeferredRequests.Front())
    {
        const u32 state = head->m_State;
        if (state != ERead && state != ECreated)
            break;
        if (state == ECreated && !head->JobEnded())
            break;
        m_DeferredRequests.Pop();
        ReleaseRequest(head);
    }
}

SAsyncFileReadBuffer* CResourceLoaderManager::AllocReadBuffer(u64 size)
{
    ReclaimRequests();
    if (m_FreeBuffers.Empty() || !m_ArenaBase)
        return nullptr;
    u8* pointer = nullptr;
    if (m_LiveBuffers.Empty() || m_ReadEnd < m_WriteEnd)
    {
        if (u64(m_ArenaEnd - m_WriteEnd) >= size)
            pointer = m_WriteEnd;
        else if (u64(m_ReadEnd - m_ArenaBase) >= size)
            pointer = m_ArenaBase;
    }
    else if (u64(m_ReadEnd - m_WriteEnd) >= size)
    {
        pointer = m_WriteEnd;
    }
    if (!pointer)
        return nullptr;
    const u64 rounded = (size + 15) & ~u64(15);
    // The write end never passes the arena end, also when the size is not a multiple of 16.
    m_WriteEnd = (u64(m_ArenaEnd - pointer) < rounded) ? m_ArenaEnd : pointer + rounded;
    SAsyncFileReadBuffer* buffer = m_FreeBuffers.Pop();
    buffer->m_Size = size;
    buffer->m_Pointer = pointer;
    buffer->m_InUse = true;
    m_LiveBuffers.Push(buffer);
    return buffer;
}

void CResourceLoaderManager::FreeReadBuffer(SAsyncFileReadBuffer* buffer)
{
    if (!buffer)
        return;
    buffer->m_InUse = false;
    while (!m_LiveBuffers.Empty() && !m_LiveBuffers.Front()->m_InUse)
        m_FreeBuffers.Push(m_LiveBuffers.Pop());
    if (m_LiveBuffers.Empty())
        m_ReadEnd = m_WriteEnd = m_ArenaBase;
    else
        m_ReadEnd = m_LiveBuffers.Front()->m_Pointer;
}

CResourceLoaderRuntimeContainerHandler* CResourceLoaderManager::AllocRuntimeContainerHandler()
{
    return new CResourceLoaderRuntimeContainerHandler();
}

void CResourceLoaderManager::ReleaseRuntimeContainerHandler(CResourceLoaderRuntimeContainerHandler* handler)
{
    if (!handler)
        return;
    if (!handler->IsJobRunning())
    {
        delete handler;
        return;
    }
    if (!m_DelayRelease.Push(handler))
    {
        VD_LOG_ERROR("DEFAULT",
                     "We already have 8 CResourceLoaderRuntimeContainerHandler in delay release queue!!! (Memory Leak!, there is something really wrong here!!)");
        // Not leaked: the handler's destructor waits for its job, then it is freed.
        delete handler;
    }
}

u32 CResourceLoaderManager::UpdateDelayRelease()
{
    // Handlers leave in parking order; one still running keeps the later ones parked.
    const u32 count = m_DelayRelease.Count();
    for (u32 i = 0; i < count; ++i)
    {
        CResourceLoaderRuntimeContainerHandler* handler = m_DelayRelease.Pop();
        if (handler->IsJobRunning() || !handler->HasCompleted())
            m_DelayRelease.Push(handler);
        else
            delete handler;
    }
    return m_DelayRelease.Count();
}

void CResourceLoaderManager::ShortUpdate(u64 budget_us)
{
    const u64 begin = TimerGetTicks();
    const u64 deadline = begin + budget_us * (TIMER_FREQUENCY / 1000000);
    CResourceLoader* loader = m_CurrentLoader;
    const u64 idle_begin = loader ? loader->GetIdleCount() : 0;
    const u64 reading_begin = loader ? loader->GetReadingCount() : 0;
    if (loader)
    {
        loader->CollectFinishedReads(deadline);
        loader->StartReads(deadline);
    }
    UpdateDelayRelease();
    if (!g_ResourceLoaderEnableDebugInfo)
        return;
    UpdateTimeStampFile();
    if (loader && m_TimeStampFile)
    {
        char text[160];
        std::snprintf(text, sizeof(text), "{\"BIdle\":%zu,\"BReading\":%zu,\"EIdle\":%zu,\"EReading\":%zu}",
                      size_t(idle_begin), size_t(reading_begin), size_t(loader->GetIdleCount()),
                      size_t(loader->GetReadingCount()));
        std::fprintf(m_TimeStampFile, "ShortUpdateBegin; %llu; %s; %i; %s\n", (unsigned long long)begin, "", 0, text);
        std::fprintf(m_TimeStampFile, "ShortUpdateEnd; %llu; %s; %i; %s\n", (unsigned long long)TimerGetTicks(), "",
                     0, text);
    }
}

void CResourceLoaderManager::GetBufferStats(SResourceLoaderBufferStats* stats) const
{
    stats->m_BuffersFree = m_FreeBuffers.Count();
    stats->m_BuffersInUse = m_LiveBuffers.Count();
    stats->m_RequestsFree = m_FreeRequests.Count();
    u64 cancelled = 0;
    for (const SResourceLoadRequest& request : m_Requests)
        cancelled += request.m_State == ECancelled ? 1 : 0;
    stats->m_RequestsCanceled = cancelled;
}
