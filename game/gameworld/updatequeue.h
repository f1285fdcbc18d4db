// The update queue: every game object's per-frame update functions, kept sorted by priority in a
// double-buffered fixed array and run band by band, serially or on the CPU-fragment workers.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "game/gameobject/gameobjectupdate.h"
#include "game/gameworld/lockfreequeue.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/types.h"

class CGameObject;

/// An update function: the object and the pass's context; false ends the registration after the call.
typedef bool (*UpdateQueueFunction)(CGameObject* object, void* context);

/// Update handles and the capacity of each entry buffer.
constexpr u32 ENTRY_QUEUE_SIZE = 0x23000;
/// No handle; also the handle of a removed entry.
constexpr u32 INVALID_HANDLE = 0xFFFFFFFF;
/// Highest accepted priority and sub-priority.
constexpr u32 UPDATE_PRIORITY_MAX = 4096;
constexpr u32 UPDATE_SUB_PRIORITY_MAX = 2;
/// Highest frequency the registration accepts; the stored field holds 0..15 (16 is kept as 15).
constexpr u32 UPDATE_FREQUENCY_MAX = 16;
/// Most worker jobs one pass starts.
constexpr u32 UPDATE_QUEUE_MAX_WORKER_JOBS = 16;

/// The four bands (update types) and their first priorities.
enum EUpdateType : u32
{
    E_UPDATE_TYPE_PRESIM = 0,
    E_UPDATE_TYPE_POSTSIM = 1,
    E_UPDATE_TYPE_POSTCAM = 2,
    E_UPDATE_TYPE_RENDER = 3,
    UPDATE_TYPE_COUNT = 4,
};
/// The band's display name ("PreSimUpdate" ... "RenderUpdate"); "ERROR" for UPDATE_TYPE_COUNT and above.
const char* UpdateTypeName(u32 type);
/// The band whose range starts at `first_priority` (0, 1024, 2048, 3072), else UPDATE_TYPE_COUNT.
u32 UpdateTypeFromFirstPriority(u32 first_priority);

/// Packed-flag bits of an entry.
enum EUpdateEntryFlag : u8
{
    E_UPDATE_ENTRY_SUB_PRIORITY = 0x03,
    E_UPDATE_ENTRY_FREQUENCY = 0x3C,
    E_UPDATE_ENTRY_PARALLEL = 0x40,
    E_UPDATE_ENTRY_ANYTIME = 0x80,
};
constexpr u32 UPDATE_ENTRY_FREQUENCY_SHIFT = 2;

/// One registered update.
struct SUpdateQueueEntry
{
    u32 m_Handle;
    UpdateQueueFunction m_Function;
    CGameObject* m_Object;
    u32 m_TypeId;
    u16 m_Priority;
    u8 m_Flags;
    u8 m_FrameOffset;
    u64 m_StartTick;
    u64 m_EndTick;

    u32 GetSubPriority() const { return m_Flags & E_UPDATE_ENTRY_SUB_PRIORITY; }
    u32 GetFrequency() const { return (m_Flags & E_UPDATE_ENTRY_FREQUENCY) >> UPDATE_ENTRY_FREQUENCY_SHIFT; }
    bool IsParallel() const { return (m_Flags & E_UPDATE_ENTRY_PARALLEL) != 0; }
    bool IsAnytime() const { return (m_Flags & E_UPDATE_ENTRY_ANYTIME) != 0; }
    /// Live, and its frequency (0 = every pass) picks the pass of this frame counter.
    bool IsDue(u32 frame_counter) const
    {
        const u32 frequency = GetFrequency();
        // Most entries run every pass: no division for them.
        return m_Handle != INVALID_HANDLE && (frequency <= 1 || (m_FrameOffset + frame_counter) % frequency == 0);
    }
};

/// The sorted entries of one priority: parallel ones in [m_Begin, m_SerialBegin), serial ones up to m_End.
struct SUpdateGroup
{
    u32 m_Priority;
    u32 m_Begin;
    u32 m_SerialBegin;
    u32 m_End;
};

/// Samples kept per update type of a tracked class, in microseconds per frame.
constexpr u32 UPDATE_CLASS_STATS_SAMPLES = 256;

/// The per-frame time of one tracked class in each update type: a ring of the last samples, the
/// current frame's accumulator and the running sum of the ring.
struct SUpdateClassStats
{
    struct SType
    {
        i32 m_Samples[UPDATE_CLASS_STATS_SAMPLES] = {};
        u32 m_Count = 0;
        u32 m_Next = 0;
        i32 m_Accumulator = 0;
        i64 m_Sum = 0;
    };
    SType m_Types[UPDATE_TYPE_COUNT];
};

/// The switch of the update profile display ("perf.gameobject.show"), process-wide.
bool& UpdateQueueProfileDisplayFlag();
/// Publishes the switch as "perf.gameobject.show" and as the debug-menu option "Dev|Performance|CPU|
/// Display GO Update Profile", each once per run, where the console and the menu exist.
void UpdateQueueRegisterProfileDisplay();

class CUpdateQueue : public IGameObjectUpdateQueue
{
public:
    CUpdateQueue();
    /// Reports entries that are still registered ("Game object of type %s from %s left in update queue.").
    ~CUpdateQueue() override;
    CUpdateQueue(const CUpdateQueue&) = delete;
    CUpdateQueue& operator=(const CUpdateQueue&) = delete;

    /// Registers an update; the handle, or INVALID_HANDLE when the object already has an update at this
    /// priority, the arguments break the contract, the object holds PrioMaxHandles handles already or
    /// the queue is full (nothing is added then). The handle is appended to the object's handles.
    u32 AddUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio, bool allow_parallel,
                  bool allow_anytime, u8 freq);
    /// Removes the object's entry with the same function first (if any), then AddUpdate.
    u32 AddOrReplaceUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio,
                           bool allow_parallel, bool allow_anytime, u8 freq);
    /// Registers a parallel priority-0 entry and queues it at once, so that it runs in the pass in
    /// progress (or the next one); a function returning false runs once.
    u32 AddParallelTask(UpdateQueueFunction func, CGameObject* object);
    /// Adds an entry with priority 0 and the given packed flags (no contract checks beyond "func").
    u32 AddRawEntry(UpdateQueueFunction func, CGameObject* object, u8 packed_flags);
    /// Removes the handles (at most PrioMaxHandles; the list may be the object's own handle array).
    void RemoveUpdates(const u32* handles, u32 count);
    /// True when one of the object's handles names an entry with exactly this priority.
    bool HasUpdate(u16 prio, const CGameObject* object) const;
    /// Runs one pass over priorities first..last inclusive with the context handed to every function.
    void Execute(u32 first_prio, u32 last_prio, void* context);
    /// Folds pending registrations and removals into the sorted part. Never during a pass.
    void Commit();
    /// Free handles (ENTRY_QUEUE_SIZE when nothing is registered).
    u32 GetFreeHandleCount() const { return m_HandlesCount; }
    /// True when no entry of the sorted part refers to the object (pending entries are not examined).
    bool IsNotQueued(const CGameObject* object) const;
    /// The priority of a live handle's entry; 0 (and an assert) for a stale handle.
    u16 GetPriority(u32 handle) const;
    /// The entry of a live handle, or null.
    const SUpdateQueueEntry* GetEntry(u32 handle) const;

    u32 GetSortedCount() const { return m_SortedCount; }
    u32 GetPendingCount() const { return m_PendingCount; }
    u32 GetPeakCount() const { return m_PeakCount; }
    u32 GetFrameCounter() const { return m_FrameCounter; }
    /// The sorted entry at an index (index < GetSortedCount()).
    const SUpdateQueueEntry& GetSortedEntry(u32 index) const { return m_Current[index]; }
    /// Threads that took part in the last pass (1 plus the worker jobs that joined).
    i32 GetLastThreadCount() const { return m_ThreadCounter.load(); }
    /// Per-entry start and end ticks are read only while recording is on or the profile is displayed.
    void SetRecordTicks(bool record) { m_RecordTicks = record; }

    /// Prints the profile of a range's last pass: a header, one line per run of entries with equal
    /// priority and class, and the averages of the tracked classes (whose samples it adds).
    void DisplayProfile(u32 first_prio, u32 last_prio);
    /// Where the profile's next line goes (screen fractions); each commit starts again at the top.
    f32 GetProfileX() const { return m_ProfileX; }
    f32 GetProfileY() const { return m_ProfileY; }
    /// The statistics of a tracked class ("CCharacter" from the start), or null.
    const SUpdateClassStats* GetClassStats(const char* name) const;
    /// Tracks one more class by its type name.
    void TrackClass(const char* name) { m_TrackedClasses[name]; }

    // ---- The game-object registration interface: entries call CGameObject::RunUpdatePhase with the
    // pass's context as its SGameObjectUpdateArgs; the object keeps the handle itself.
    u32 AddUpdate(CGameObject* object, EGameObjectUpdatePhase phase, i32 priority, u8 sub_priority,
                  bool allow_parallel, bool allow_anytime, u8 frequency) override;
    bool HasUpdate(const CGameObject* object, i32 priority) const override;
    void RemoveUpdate(u32 handle) override;

private:
    u32 AddEntry(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 packed_flags, bool record_on_object);
    void RemoveOne(u32 handle);
    u32 AllocHandle();
    void FreeHandle(u32 handle);
    void ExecuteEntry(SUpdateQueueEntry* entry, i32 thread_number);
    /// Runs a claimed parallel entry when it is due this pass; an anytime entry is queued instead.
    void DispatchParallel(SUpdateQueueEntry* entry, i32 thread_number);
    /// Publishes a group's parallel entries [first, end) for the threads of the pass to claim.
    void PublishBatch(const SUpdateQueueEntry* first, const SUpdateQueueEntry* end);
    /// Claims the next chunk of the published entries; false once they are all claimed. `last` is the
    /// end of all published entries.
    bool ClaimBatch(SUpdateQueueEntry** first, SUpdateQueueEntry** end, SUpdateQueueEntry** last);
    bool BatchHasWork() const;
    /// Runs claimed and queued entries until none is left, then, when asked, queued anytime entries;
    /// true when it ran anything.
    bool HelpExecute(i32 thread_number, bool take_anytime);
    /// Waits until the count of threads taking ordinary entries drops to 0.
    void WaitUntilIdle() const;
    /// Queues worker jobs for a group of this many parallel entries, up to what they can use; jobs
    /// already started in the pass count.
    void StartWorkerJobs(u32 parallel_entries);
    void WaitForWorkerJobs();
    static i32 WorkerJob(u64 argument);
    void ReportLeftovers();
    /// The sorted entries with a priority in [first_prio, last_prio].
    void FindRange(u32 first_prio, u32 last_prio, SUpdateQueueEntry** begin, SUpdateQueueEntry** end) const;
    /// Prints one profile line and moves the position down (to a new column past the bottom).
    void ProfileLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    u8 m_NeedsCommit = 0;
    u32 m_PeakCount = 0;
    u32 m_SortedCount = 0;
    u32 m_FrameCounter = 0;
    u32 m_PendingCount = 0;
    u32 m_HandlesCount = 0;
    u32* m_FreeHandles;
    u32* m_HandleTable;
    SUpdateQueueEntry* m_Buffers[2];
    // The priority groups of the sorted part, made by each commit (one per priority in use).
    SUpdateGroup* m_Groups;
    u32 m_GroupCount = 0;
    SUpdateQueueEntry* m_Current;
    CMutex m_Lock;
    CLockFreeQueue m_ExecuteQueue;
    CLockFreeQueue m_ExecuteAnytimeQueue;
    std::atomic<u32> m_Executing{0};
    // The thread running the pass in progress (or the last one).
    std::atomic<u32> m_PassThreadId{0};
    std::atomic<i32> m_ExecuteBusy{0};
    // Entries in either execute queue or running after they were taken from one.
    std::atomic<i32> m_Queued{0};
    std::atomic<i32> m_ThreadCounter{0};
    std::atomic<i32> m_JobsOutstanding{0};
    // The parallel entries of the group being dispatched, handed out in chunks: the next index into
    // the current buffer in the low 32 bits, the end index in the high 32 bits.
    alignas(64) std::atomic<u64> m_Batch{0};
    // Entries one claim takes from the published group (read by the workers as they claim).
    std::atomic<u32> m_BatchChunk{1};
    u32 m_PassThreads = 1;
    // Worker jobs started in the pass in progress, and the most it may start.
    u32 m_PassJobs = 0;
    u32 m_PassJobsMax = 0;

    bool m_RecordTicks = false;
    bool m_PassRecordTicks = false;
    f32 m_ProfileX = 0.02f;
    f32 m_ProfileY = 0.05f;
    std::map<std::string, SUpdateClassStats> m_TrackedClasses;
    void* m_Context = nullptr;
};
