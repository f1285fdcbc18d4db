// The resource loader manager: the type table chosen by file extension, the pool of file requests,
// the ring arena for separately read files and the delay-release ring of container handlers.
#pragma once

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "components/appsystem/appsystem.h"
#include "game/resource/locationarchive.h"
#include "game/resource/resourcetypes.h"
#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/types.h"

struct SResourceCache;
struct SVfs;
struct SResourceCacheHandle;
struct ResourceCacheAllocator;
class CResourceLoader;
class CResourceLoaderRuntimeContainerHandler;

enum ERequestState : u32
{
    EFree = 0,
    EQueued = 1,  ///< waiting for its read
    EReading = 2,
    ERead = 3,    ///< bytes available
    ECreating = 4,
    ECreated = 5,
    ECancelled = 6,
    EDropzone = 7, ///< the temporary request of a drop-zone creation
};

/// Where a request's bytes live.
enum ERequestDataOrigin : u32
{
    E_RDO_CHUNK = 0,     ///< inside the archive chunk
    E_RDO_ARENA = 1,     ///< a read buffer of the manager's arena
    E_RDO_CREATOR = 2,   ///< memory of the extension creator's allocator
    E_RDO_DROPZONE = 3,  ///< the drop-zone buffer
};

/// A slice of the read arena.
struct SAsyncFileReadBuffer
{
    u64 m_Size = 0;
    u8* m_Pointer = nullptr;
    bool m_InUse = false;
};

/// Completion record of a background creation: 0 while queued or running, the job's result once ended.
struct SBackgroundJobRecord
{
    std::atomic<u32> m_Completion{0};
};

/// One file on its way from its read to its creation.
struct SResourceLoadRequest
{
    const char* m_Name = nullptr;
    u64 m_ReadOffset = 0;
    u64 m_FileSize = 0;
    u64 m_DataSize = 0;
    u8* m_Data = nullptr;
    u32 m_ReadId = 0;
    SAsyncFileReadBuffer* m_Buffer = nullptr;
    std::atomic<u32> m_State{EFree};
    SLocationTocEntry m_Entry;
    u32 m_Origin = E_RDO_CHUNK;
    ResourceCacheAllocator* m_CreatorAllocator = nullptr;
    std::shared_ptr<SBackgroundJobRecord> m_Job;
    CResourceLoader* m_Loader = nullptr;
    SResourceCache* m_Cache = nullptr;
    std::shared_ptr<void> m_CreatedObject;
    std::shared_ptr<void> m_CreatedResource;
    SResourceCacheHandle* m_ResourceHandle = nullptr;
    u64 m_CreateBegin = 0;
    u64 m_CreateEnd = 0;
    u64 m_ThreadId = 0;
    bool m_ReadFailed = false; ///< the asynchronous read failed: never created from the buffer's bytes

    /// True when no background job was started or the job has ended.
    bool JobEnded() const { return !m_Job || m_Job->m_Completion.load() != 0; }
};

typedef void (*ResourceCreationFunc)(SResourceLoadRequest* request);
/// The resource factory: an object from a file's bytes (null when it makes none).
typedef std::shared_ptr<void> (*ResourceFactoryFunc)(const char* name, u32 type, const u8* data, u64 size,
                                                     void* user);
/// Told before (changed = false) and after (changed = true) a cached resource is recreated in place.
typedef void (*ResourceDataChangeFunc)(u32 type, u32 name_hash, const char* name, bool changed, void* user);
/// Runs a job on a worker; the default queues it on a CPU-fragment worker through "CallProxy" (a
/// detached thread only where the process has no fragment workers).
typedef void (*ResourceJobRunner)(void (*job)(void* argument), void* argument);

/// A ring of pointers with a fixed capacity.
template <typename T, u32 CAPACITY>
struct TPointerRing
{
    T* m_Items[CAPACITY] = {};
    u32 m_Head = 0;
    u32 m_Count = 0;

    bool Empty() const { return m_Count == 0; }
    bool Full() const { return m_Count == CAPACITY; }
    u32 Count() const { return m_Count; }
    T* Front() const { return m_Count ? m_Items[m_Head] : nullptr; }
    T* At(u32 i) const { return m_Items[(m_Head + i) % CAPACITY]; }
    /// False (and nothing stored) when the ring is full.
    bool Push(T* item)
    {
        if (m_Count == CAPACITY)
            return false;
        m_Items[(m_Head + m_Count) % CAPACITY] = item;
        ++m_Count;
        return true;
    }
    T* Pop()
    {
        if (!m_Count)
            return nullptr;
        T* item = m_Items[m_Head];
        m_Head = (m_Head + 1) % CAPACITY;
        --m_Count;
        return item;
    }
};

/// Counts that the buffer statistics view shows.
struct SResourceLoaderBufferStats
{
    u64 m_BuffersFree;
    u64 m_BuffersInUse;
    u64 m_RequestsFree;
    u64 m_RequestsCanceled;
};

class CResourceLoaderManager : public Base::IAppSystem
{
public:
    static constexpr u32 REQUEST_COUNT = 512;
    static constexpr u64 AFR_BUFFER_SIZE = 0x8000000;
    static constexpr u32 DELAY_RELEASE_COUNT = 8;

    CResourceLoaderManager();
    ~CResourceLoaderManager() override;
    CResourceLoaderManager(const CResourceLoaderManager&) = delete;
    CResourceLoaderManager& operator=(const CResourceLoaderManager&) = delete;

    /// The single instance (null before construction and after destruction).
    static CResourceLoaderManager* Instance();

    const char* GetName() const override { return "CResourceLoaderManager"; }
    /// Allocates the arena, resets the pools and fills the type table; true. The block is not read.
    bool Init(const Base::SAppSystemStartup* params = nullptr) override;
    /// Frees the arena and releases parked handlers (waiting for their jobs).
    void Shutdown() override;

    /// The type's creation function; null for types without one or outside 0..68 (logged).
    ResourceCreationFunc GetResourceCreationFunction(u32 type) const;
    /// The type's background flag; false outside 0..68 (logged).
    bool GetUseCPUFragment(u32 type) const;
    /// Stores a type's creation function and background flag; a type outside 0..68 is logged and ignored.
    void RegistrateCallbacks(u32 type, ResourceCreationFunc function, bool background);
    /// The type's name ("" for 0, 68 and outside).
    const char* GetTypeName(u32 type) const;

    /// Maps an extension (with its dot) to a type; an existing extension is overwritten.
    void RegisterExtension(const char* extension, u32 type);
    void RegisterExtension(u32 extension_hash, u32 type);
    /// The type of an extension hash; 0 when unknown.
    u32 GetTypeFromExtensionHash(u32 extension_hash) const;
    /// Resolves a file name by its extension; 0 when unknown or without a '.'.
    u32 GetTypeFromName(const char* name) const;

    /// A free request while more than `reserve` are free; null otherwise.
    SResourceLoadRequest* TakeRequest(u32 reserve);
    /// Returns a request to the free ring, or defers it while its read or background job runs.
    void ReleaseRequest(SResourceLoadRequest* request);
    /// Releases deferred requests in order while their reads and jobs have ended.
    void ReclaimRequests();
    /// A slice of the read arena; null when no record or no room is left.
    SAsyncFileReadBuffer* AllocReadBuffer(u64 size);
    /// Marks a slice free; space returns in allocation order only.
    void FreeReadBuffer(SAsyncFileReadBuffer* buffer);

    /// Per-frame work: keeps the current loader's reads going and releases parked handlers.
    void ShortUpdate(u64 budget_us);

    /// A new handler for a loader's runtime container.
    CResourceLoaderRuntimeContainerHandler* AllocRuntimeContainerHandler();
    /// Destroys a handler, or parks it while its worker job runs.
    void ReleaseRuntimeContainerHandler(CResourceLoaderRuntimeContainerHandler* handler);
    /// Destroys parked handlers whose jobs have ended; returns how many are still parked.
    u32 UpdateDelayRelease();

    CResourceLoader* GetCurrentLoader() const { return m_CurrentLoader; }
    void SetCurrentLoader(CResourceLoader* loader) { m_CurrentLoader = loader; }
    SThreadMutex* GetMutex() const { return m_Mutex; }

    /// Set while a game state loads.
    void SetLoading(bool loading) { m_Loading = loading; }
    bool IsLoading() const { return m_Loading; }
    void GetBufferStats(SResourceLoaderBufferStats* stats) const;
    /// Prints the buffer and request counts on screen (x 630, y 502 to 568).
    void DrawBufferStats() const;
    bool m_ShowBufferStats = false;
    /// "Dev|IO|resource loader": loaders print their request counters on screen while they update.
    bool m_ShowLoaderCounters = false;

    /// Registers "Dev|IO|EnableDebugInfo", "Dev|IO|resource CreateTimeStampFile" and "Dev|IO|resource
    /// loader" with the console (nothing without one).
    void RegisterDebugOptions();
    /// Takes the three options back from the console.
    void UnregisterDebugOptions();
    /// The open time-stamp file ("rl.log"), or null.
    FILE* GetTimeStampFile() const { return m_TimeStampFile; }
    /// Where the time-stamp file is written ("rl.log" in the working folder unless set).
    void SetTimeStampFilePath(const char* path) { m_TimeStampPath = path ? path : "rl.log"; }

    /// The file system that separately read files come from (null: every such file fails).
    void SetVfs(SVfs* vfs) { m_Vfs = vfs; }
    SVfs* GetVfs() const { return m_Vfs; }
    void SetResourceFactory(ResourceFactoryFunc factory, void* user);
    /// Asks the resource factory for an object; null without a factory.
    std::shared_ptr<void> CreateFromFactory(const char* name, u32 type, const u8* data, u64 size) const;
    void SetJobRunner(ResourceJobRunner runner) { m_JobRunner = runner; }
    /// The game world's data-change notification (null: nobody is told).
    void SetDataChangeCallback(ResourceDataChangeFunc callback, void* user)
    {
        m_DataChange = callback;
        m_DataChangeUser = user;
    }
    void NotifyDataChange(u32 type, u32 name_hash, const char* name, bool changed) const
    {
        if (m_DataChange)
            m_DataChange(type, name_hash, name, changed, m_DataChangeUser);
    }
    /// Runs a job through the installed runner, else on a CPU-fragment worker through "CallProxy", else
    /// (no fragment workers in the process) on a thread of its own.
    void RunJob(void (*job)(void* argument), void* argument) const;

    /// Mounts the editor's drop zone: a folder whose files replace archive entries of the same name.
    void MountDropzone(const char* root);
    void UnmountDropzone();
    bool IsDropzoneMounted() const { return !m_DropzoneRoot.empty(); }
    /// Adds a name to the drop-zone index with its stamp.
    void DropzoneAdd(const char* name, u32 stamp);
    /// True when the drop zone holds the name; `stamp` receives its stamp.
    bool DropzoneFind(const char* name, u32* stamp) const;
    const std::string& GetDropzoneRoot() const { return m_DropzoneRoot; }

    /// A stamp record that lives as long as the manager, for resources that had none.
    u32* NewResourceStamp(u32 value);

    u32 GetFreeRequestCount() const { return m_FreeRequests.Count(); }
    u32 GetDeferredRequestCount() const { return m_DeferredRequests.Count(); }
    u8* GetArenaBase() const { return m_ArenaBase; }

private:
    void FinaliseRequest(SResourceLoadRequest* request);
    /// Opens the time-stamp file while both debug switches are on; closes it otherwise.
    void UpdateTimeStampFile();
    void CloseTimeStampFile();

    ResourceCreationFunc m_Functions[E_LRT_COUNT] = {};
    u8 m_Background[E_LRT_COUNT] = {};
    THashTable<u32, u32> m_ExtensionMap;

    SResourceLoadRequest m_Requests[REQUEST_COUNT];
    TPointerRing<SResourceLoadRequest, REQUEST_COUNT> m_FreeRequests;
    TPointerRing<SResourceLoadRequest, REQUEST_COUNT> m_DeferredRequests;

    u8* m_ArenaBase = nullptr;
    u8* m_ArenaEnd = nullptr;
    u8* m_WriteEnd = nullptr;
    u8* m_ReadEnd = nullptr;
    SAsyncFileReadBuffer m_Buffers[REQUEST_COUNT];
    TPointerRing<SAsyncFileReadBuffer, REQUEST_COUNT> m_FreeBuffers;
    TPointerRing<SAsyncFileReadBuffer, REQUEST_COUNT> m_LiveBuffers;

    TPointerRing<CResourceLoaderRuntimeContainerHandler, DELAY_RELEASE_COUNT> m_DelayRelease;
    SThreadMutex* m_Mutex = nullptr;
    CResourceLoader* m_CurrentLoader = nullptr;
    bool m_Loading = false;
    SVfs* m_Vfs = nullptr;
    ResourceFactoryFunc m_Factory = nullptr;
    void* m_FactoryUser = nullptr;
    ResourceJobRunner m_JobRunner = nullptr;
    ResourceDataChangeFunc m_DataChange = nullptr;
    void* m_DataChangeUser = nullptr;
    std::string m_DropzoneRoot;
    std::map<std::string, u32> m_DropzoneIndex;
    std::deque<u32> m_Stamps;
    FILE* m_TimeStampFile = nullptr;
    std::string m_TimeStampPath = "rl.log";
};

/// Debug switches shared with the loaders ("-debug_resources", "-create_time_stamp_file").
extern bool g_ResourceLoaderEnableDebugInfo;
extern bool g_ResourceLoaderCreateTimeStampFile;
/// Sets the debug switches from whole command-line arguments.
void ResourceLoaderParseOptions(i32 argc, const char* const* argv);
