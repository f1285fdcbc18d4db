// The runtime-container handler of a loader: the worker job that turns a location's runtime
// container into game objects through the location's object loader, its post-creation pass, cancel
// flag and completion word.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"

class CResourceLoader;
struct SResourceCache;
struct SResourceLoadRequest;

/// Creates a location's game objects from its runtime container (the game world's loader stands
/// behind it). The handler calls it from its worker job, then from the main thread.
class IRuntimeContainerObjectLoader
{
public:
    virtual ~IRuntimeContainerObjectLoader() = default;
    /// Opens the runtime container over the handler's copy; returns the number of root children.
    virtual u32 Open(const u8* data, u64 size) = 0;
    /// Creates the object of one root child (worker thread); `cancel` may be set meanwhile.
    virtual void OnLoaded(u32 child, const std::atomic<bool>& cancel) = 0;
    /// The post-creation pass within a budget (main thread).
    virtual void OnAllLoaded(u32 budget_us) = 0;
    /// True when the done flag is set and nothing is pending.
    virtual bool IsAllLoaded() const = 0;
    virtual void SetResourceCache(SResourceCache* cache) = 0;
};

class CResourceLoaderRuntimeContainerHandler
{
public:
    enum EState : u32
    {
        E_NOT_STARTED = 0,
        E_JOB_RUNNING = 1,
        E_POST_CREATION = 2,
        E_FINISHED = 3,
    };

    CResourceLoaderRuntimeContainerHandler() = default;
    /// Waits, yielding the thread, until a started job has signalled completion.
    ~CResourceLoaderRuntimeContainerHandler();
    CResourceLoaderRuntimeContainerHandler(const CResourceLoaderRuntimeContainerHandler&) = delete;
    CResourceLoaderRuntimeContainerHandler& operator=(const CResourceLoaderRuntimeContainerHandler&) = delete;

    /// Takes a copy of the runtime container and the object loader that will create its objects;
    /// the request (or the outer request of a drop-zone creation) stays `ECreating` until it ends.
    void Start(CResourceLoader* loader, SResourceLoadRequest* request, SResourceLoadRequest* outer,
               std::unique_ptr<IRuntimeContainerObjectLoader> object_loader);
    /// Main-thread step: starts the worker job, then runs the post-creation pass.
    void Update(u32 budget_us);
    /// The request becomes `ECreated`; the object loader goes; state finished.
    void Finish();
    bool IsFinished() const { return m_State.load() == E_FINISHED; }
    u32 GetState() const { return m_State.load(); }
    void SetResourceCache(SResourceCache* cache);

    /// Marks the worker job as started (completion word 0, running).
    void BeginJob();
    /// Called by the worker job at its end: not running, completion word set.
    void EndJob();
    /// True while a started job has not ended.
    bool IsJobRunning() const { return m_JobRunning.load(); }
    bool HasCompleted() const { return m_Completion.load() != 0; }
    void Cancel() { m_Cancel.store(true); }
    bool IsCancelled() const { return m_Cancel.load(); }
    /// Spins (yielding) until the job is not running and has signalled completion.
    void WaitForJob() const;

    u64 m_BeginStamp = 0;
    u64 m_EndStamp = 0;
    u64 m_JobBeginStamp = 0;
    u64 m_JobEndStamp = 0;

private:
    static void RunJob(void* argument);
    /// The entry's name, for the worker job's profiler zone.
    std::string m_Name;

    SResourceLoadRequest* m_Request = nullptr;
    std::unique_ptr<IRuntimeContainerObjectLoader> m_ObjectLoader;
    std::vector<u8> m_Data;
    u32 m_NextChild = 0;
    u32 m_ChildCount = 0;
    std::atomic<u32> m_State{E_NOT_STARTED};
    std::atomic<bool> m_JobRunning{false};
    std::atomic<u32> m_Completion{1};
    std::atomic<bool> m_Cancel{false};
};
