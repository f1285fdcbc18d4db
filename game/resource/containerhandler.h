// The runtime-container handler of a loader: the worker job that turns a location's runtime
// container into game objects, with its cancel flag and completion word.
#pragma once

#include <atomic>

#include "libs/corelibs/types.h"

class CResourceLoaderRuntimeContainerHandler
{
public:
    CResourceLoaderRuntimeContainerHandler() = default;
    /// Waits, yielding the thread, until a started job has signalled completion.
    ~CResourceLoaderRuntimeContainerHandler();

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
    std::atomic<bool> m_JobRunning{false};
    std::atomic<u32> m_Completion{1};
    std::atomic<bool> m_Cancel{false};
};
