// The resource loader: streams one location archive in chunks, reads the files that its table names
// but does not hold, hands every file to creation in table order and keeps what was created.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/resource/locationarchive.h"
#include "game/resource/resourceloadermanager.h"
#include "libs/corelibs/base/types.h"

struct SStreamerCreateInfo;
struct SStreamerInternalRequest;
class CResourceContainer;

/// The resources a loader kept for one archive: objects, created resource objects and cache handles.
struct SResourceBundle
{
    std::vector<std::shared_ptr<void>> m_KeptObjects;
    std::vector<std::shared_ptr<void>> m_CreatedResources;
    std::vector<SResourceCacheHandle*> m_Handles;

    SResourceBundle() = default;
    SResourceBundle(SResourceBundle&& other) noexcept;
    SResourceBundle& operator=(SResourceBundle&& other) noexcept;
    SResourceBundle(const SResourceBundle&) = delete;
    SResourceBundle& operator=(const SResourceBundle&) = delete;
    ~SResourceBundle();

    /// Shares the other bundle's objects and copies its handles.
    void Append(const SResourceBundle& other);
    /// Releases the handles and drops the objects.
    void Clear();
};

/// A copied runtime container kept for an exported entity, by path key.
struct SCopiedRuntimeContainer
{
    std::vector<u8> m_Data;
    bool m_Loaded = false;
};

class CResourceLoader
{
public:
    static constexpr u32 STREAMER_BUFFER_SIZE = 0x2000000;
    static constexpr u32 MAX_READS_IN_FLIGHT = 16;
    static constexpr u32 RING_SIZE = CResourceLoaderManager::REQUEST_COUNT;
    static constexpr u32 DEFAULT_BUDGET_US = 5000;

    /// A loader for an owner container, or a stand-alone one (null owner).
    explicit CResourceLoader(CResourceContainer* owner = nullptr);
    virtual ~CResourceLoader();
    CResourceLoader(const CResourceLoader&) = delete;
    CResourceLoader& operator=(const CResourceLoader&) = delete;

    /// Cancels the stream and the reads, and waits for the container handler's job.
    virtual void StopLoading();
    /// The archive was empty or no archive: tells the owner, sets the finished flag.
    virtual void OnLoadingDone();
    /// Every entry is created: the owner begins post-loading; kept objects are dropped (handles stay).
    virtual void OnAllCreated();
    /// Creation of the types without a creation function.
    virtual void CreateType(SResourceLoadRequest* request, SResourceLoadRequest* outer);

    /// Queues the archive with the streamer in 32 MiB chunks. True.
    bool StartStreaming(const char* name);
    void SetResourceCache(SResourceCache* cache);
    SResourceCache* GetResourceCache() const { return m_Cache; }
    void SetStreamPriority(i16 priority) { m_Priority = priority; }
    static void SetDefaultStreamPriority(i16 priority);
    static i16 GetDefaultStreamPriority();
    void SetBudget(u32 budget_us) { m_Budget = budget_us; }
    u32 GetBudget() const { return m_Budget; }
    /// True while entries remain to be created.
    bool IsLoading() const { return m_Created < m_Total; }
    bool IsFinished() const { return m_Finished; }
    void ClearFinished() { m_Finished = false; }
    bool HasStreamRequest() const { return m_StreamId != 0; }
    CResourceContainer* GetOwner() const { return m_Owner; }
    const char* GetFilename() const { return m_Filename; }

    /// The streamer's create handler.
    static void OnStreamChunk(SStreamerCreateInfo* info);
    /// The streamer's notification: stores the status; 3 (failed) also finishes the loader.
    static void OnStreamNotify(u32 event, SStreamerInternalRequest* request, i32 id);
    void OnStreamDone(u32 status);

    /// One call of the chunk handler over a chunk of the archive; returns 1 when the chunk is consumed.
    i32 ProcessChunk(const u8* data, u32 data_size, u64 total_size, u64 remaining, u32 budget_us, const char* name);

    /// Moves finished reads to the done ring (per-frame, by the manager).
    void CollectFinishedReads(u64 deadline);
    /// Starts queued reads while time remains and fewer than 16 are in flight.
    void StartReads(u64 deadline);
    void ResetAsyncFileRequestQueues();
    u32 GetIdleCount() const { return m_Idle.Count(); }
    u32 GetReadingCount() const { return m_Reading.Count(); }
    /// Prints the six request counters on screen (x 30, y 502 to 612).
    void DrawCounters() const;

    // Creation (background jobs and the creation functions use these).
    void ScheduleBackgroundCreate(SResourceLoadRequest* request, bool finished);
    u32 GetActiveBackgroundCount() const { return m_NrOfActiveBGCreate.load(); }
    /// Adds a created resource object to the loader's list.
    void AddCreatedResource(std::shared_ptr<void> object) { m_Bundle.m_CreatedResources.push_back(std::move(object)); }
    void KeepHandle(SResourceCacheHandle* handle) { m_Bundle.m_Handles.push_back(handle); }
    SResourceBundle& GetBundle() { return m_Bundle; }
    std::map<std::string, SCopiedRuntimeContainer>& GetUnchangedInstances() { return m_UnchangedInstances; }
    CResourceLoaderRuntimeContainerHandler* GetHandler() const { return m_Handler; }
    void SetHandler(CResourceLoaderRuntimeContainerHandler* handler) { m_Handler = handler; }
    const CLocationToc& GetToc() const { return m_Toc; }
    u32 GetDropzoneStamp() const { return m_DropzoneStamp; }

    // Counters.
    u64 m_FilesSetup = 0;
    u64 m_Queued = 0;
    u64 m_QueuedInWindow = 0;
    u64 m_WindowBase = 0;
    u64 m_Total = 0;
    u64 m_WindowCount = 0;
    u64 m_LeftToCreate = 0;
    u64 m_Created = 0;
    u64 m_CreatedInWindow = 0;
    bool m_WaitOnSound = false;
    i32 m_LastStreamStatus = -1;

private:
    bool ReadToc(const u8* data, u32 data_size, u64 chunk_start, u64 total_size);
    i32 Update(const u8* data, u32 data_size, u64 chunk_start, u32 budget_us);
    void SetupFiles(u64 deadline);
    u32 CheckEntry(u32 stamp, const char* name, u32 type, u32 name_hash);
    u32 QueueFileRead(u32 index);
    bool IssueFileRead();
    void CreateResources(const u8* data, u64 chunk_start, u64 deadline);
    void FinishCreated();
    void CountHandedOverAndCreated();
    void UpdateRuntimeContainerHandler();
    void StartBackgroundJob(SResourceLoadRequest* request);
    static void OnFileRead(SVfs* vfs, u32 result, u32 id, void* user);
    /// The time-stamp lines of one chunk update, then the handler's stamps (cleared once written).
    void WriteUpdateStamps(FILE* file, u64 begin, u64 end);
    static void WriteCreateStamps(FILE* file, const SResourceLoadRequest* request);

    CResourceContainer* m_Owner;
    SResourceCache* m_Cache = nullptr;
    SResourceBundle m_Bundle;
    std::map<std::string, SCopiedRuntimeContainer> m_UnchangedInstances;
    char m_Filename[256] = {};
    TPointerRing<SResourceLoadRequest, RING_SIZE> m_Idle;
    TPointerRing<SResourceLoadRequest, RING_SIZE> m_Reading;
    TPointerRing<SResourceLoadRequest, RING_SIZE> m_Done;
    TPointerRing<SResourceLoadRequest, RING_SIZE> m_CreateBG;
    TPointerRing<SResourceLoadRequest, RING_SIZE> m_WaitOnDone;
    std::atomic<u32> m_NrOfActiveBGCreate{0};
    u32 m_BackgroundType = 0;
    u32 m_DropzoneStamp = 0;
    bool m_TocRead = false;
    u64 m_ChunkStart = 0;
    u64 m_ChunkSize = 0;
    bool m_Finished = false;
    i32 m_StreamId = 0;
    u32 m_Phase = 0;
    u32 m_Budget = DEFAULT_BUDGET_US;
    CResourceLoaderRuntimeContainerHandler* m_Handler = nullptr;
    CLocationToc m_Toc;
    i16 m_Priority;
};

/// Creation entry point for one request whose bytes are available; true when sent to the background.
bool CreateRequest(CResourceLoader* loader, SResourceLoadRequest* request);
/// Adds a request's file to its resource cache through the creator of its extension.
void AddToResourceCache(SResourceLoadRequest* request);
/// Recreates a stale cached resource in place from the request's bytes.
void ResourceLoaderRecreate(SResourceLoadRequest* request);
/// Creates the file from the drop zone when the drop zone holds it; false otherwise.
bool LoadDropzoneFile(SResourceLoadRequest* request);
/// Installs the creation functions of the type table into the manager.
void ResourceLoaderRegisterCreationFunctions(CResourceLoaderManager* manager);
/// Checks an occluder file (version 1, 76 bytes per occluder); the count, or -1 when the file is bad.
i32 OccluderFileCheck(const u8* data, u64 size);
