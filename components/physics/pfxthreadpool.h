// The physics worker pool: the step's task queue and the pool that lends the CPU-fragment workers to it.
// The kit (Bullet) is not thread-safe, so collide and solve stay on the physics main thread; the pool's
// workers run the program's own pre-collide task graph beside it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "libs/corelibs/base/types.h"

/// One piece of step work; Process may run on any pool thread.
class IPfxTask
{
public:
    virtual ~IPfxTask() = default;
    virtual void Process() = 0;
    virtual const char* GetDescription() const { return "Unnamed"; }
};

/// One graph entry: a task run `m_Multiplicity` times.
struct SPfxTaskGraphEntry
{
    IPfxTask* m_Task = nullptr;
    u32 m_Multiplicity = 1;
};

/// The step's task queue: graphs of tasks that the main thread and the pool's workers take from. Workers
/// block while the queue is open and has nothing for them, and leave once it is closed.
class CPfxTaskQueue
{
public:
    static constexpr u32 MAX_GRAPHS = 8;
    static constexpr u32 MAX_GRAPH_TASKS = 65535;
    /// The only waiting mode the program uses.
    static constexpr i32 WAITING_MODE = 2;

    void Open();
    /// Workers leave once they find nothing more to do.
    void Close();
    bool IsOpen() const;
    /// A new graph; -1 (reported "Graph is full") above 65535 task runs, -1 when 8 graphs are queued.
    i32 AddGraph(const SPfxTaskGraphEntry* entries, u32 count);
    /// Runs the graph's tasks on the calling thread, beside the workers, until all of them have finished.
    void ProcessGraph(i32 graph);
    void RemoveGraph(i32 graph);
    /// Worker side: reports `finished` (may be null) and takes the next task. While the queue is open and
    /// nothing is available it blocks; null once the queue is closed and nothing is left.
    IPfxTask* FinishTaskAndGetNext(IPfxTask* finished, i32 waiting_mode);
    /// Runs what is available on the calling thread without blocking; answers how many ran.
    u32 ProcessAvailable();

private:
    struct SRun
    {
        IPfxTask* m_Task;
        i32 m_Graph;
    };
    struct SGraph
    {
        bool m_Used = false;
        u32 m_Total = 0;
        u32 m_Finished = 0;
    };
    bool TakeLocked(i32 graph, SRun* out);
    void FinishLocked(i32 graph);

    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Open = false;
    std::vector<SRun> m_Runs;
    SGraph m_Graphs[MAX_GRAPHS];
    /// Which graph each task a worker holds belongs to.
    std::vector<std::pair<IPfxTask*, i32>> m_Taken;
};

/// The pool: prepares every CPU-fragment worker once (thread index, timer stream, flush-to-zero), and per
/// step starts one worker routine per worker but one through "CallProxy".
class CPfxThreadPool
{
public:
    static constexpr u32 MAX_THREADS = 11;
    static constexpr u32 TIMER_STREAM_SIZE = 2 * 1024 * 1024;

    struct SWorker
    {
        CPfxThreadPool* m_Pool = nullptr;
        i32 m_Result = 0;
        u8 m_CollectMemory = 0;
        /// Tasks the worker's last routine ran.
        u32 m_LastTaskCount = 0;
    };
    /// A thread's timer stream: 16-byte marks {name, low 32 bits of the time-stamp counter}.
    struct STimerStream
    {
        u8* m_Begin = nullptr;
        u8* m_Write = nullptr;
        u8* m_End = nullptr;
    };
    struct STimerData
    {
        const u8* m_Begin;
        const u8* m_End;
    };

    CPfxThreadPool() = default;
    /// Runs the teardown on every prepared thread, one at a time.
    ~CPfxThreadPool();
    CPfxThreadPool(const CPfxThreadPool&) = delete;
    CPfxThreadPool& operator=(const CPfxThreadPool&) = delete;

    /// Prepares fragment workers 0 .. thread_count - 1 in turn, each alone (the others parked). More than 11
    /// is reported ("m_ThreadCount <= MAX_THREADS") and clamped to 11.
    void Init(u32 thread_count, u32 worker_count, u32 timer_stream_size);
    /// Starts the worker routines on `queue`; returns at once. Nothing is started without workers.
    void ProcessTaskQueue(CPfxTaskQueue* queue, i32 waiting_mode);
    bool IsProcessing() const { return m_ActiveWorkers.load() != 0; }
    /// With workers active: the calling thread runs what is left of the queue, then the collect flags clear.
    void WaitForCompletion();
    /// Returns once every worker routine has ended (the calling thread runs fragment work meanwhile).
    void WaitUntilIdle();
    u32 GetNumThreads() const { return m_ThreadCount; }
    /// Not supported: reported, nothing changes.
    void SetNumThreads(u32 count);
    /// Not supported: reported, nothing is processed.
    void ProcessJobQueue();
    void AppendTimerData(std::vector<STimerData>& out);
    void ClearTimerData();
    void CollectThreadMemoryOnNextCompletion();

    u32 GetWorkerCount() const { return m_WorkerCount; }
    u32 GetActiveWorkers() const { return m_ActiveWorkers.load(); }
    const SWorker& GetWorker(u32 i) const { return m_Workers[i]; }
    const STimerStream* GetTimerStream(u32 thread) const { return m_TimerStreams[thread]; }

    /// The routine a fragment worker runs for one queue run; returns 1.
    static i32 WorkerRoutine(u64 worker);

private:
    void RunOnEachThread(bool set_up, u32 timer_stream_size);

    u32 m_WorkerCount = 0;
    SWorker m_Workers[MAX_THREADS];
    STimerStream* m_TimerStreams[MAX_THREADS] = {};
    u32 m_ThreadCount = 0;
    CPfxTaskQueue* m_CurrentQueue = nullptr;
    i32 m_WaitingMode = 0;
    std::atomic<u32> m_ActiveWorkers{0};
};

/// The calling thread's pool index: 0 on the physics main thread and unprepared threads, j + 1 on fragment
/// worker j once the pool prepared it.
u32 PfxGetThreadIndex();
/// Writes a timer mark into the calling thread's stream when it has one with room.
void PfxTimerMark(const char* name);
