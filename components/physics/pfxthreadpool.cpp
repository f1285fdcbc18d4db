// The physics step's task queue and worker pool over the CPU-fragment workers.
#include "components/physics/pfxthreadpool.h"

#include <cstring>

#include "components/physics/keepalivecaller.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/thread.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/profile/profiler.h"

namespace
{
thread_local u32 t_ThreadIndex = 0;
thread_local CPfxThreadPool::STimerStream* t_TimerStream = nullptr;

u64 TimeStampCounter()
{
    return __builtin_ia32_rdtsc();
}
} // namespace

u32 PfxGetThreadIndex()
{
    return t_ThreadIndex;
}

void PfxTimerMark(const char* name)
{
    CPfxThreadPool::STimerStream* stream = t_TimerStream;
    if (!stream || stream->m_End - stream->m_Write < 16)
        return;
    const u64 pointer = u64(reinterpret_cast<uintptr_t>(name));
    const u32 ticks = u32(TimeStampCounter());
    std::memcpy(stream->m_Write, &pointer, 8);
    std::memcpy(stream->m_Write + 8, &ticks, 4);
    std::memset(stream->m_Write + 12, 0, 4);
    stream->m_Write += 16;
}

// Task queue --------------------------------------------------------------------------------------------------
void CPfxTaskQueue::Open()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Open = true;
}

void CPfxTaskQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Open = false;
    }
    m_Changed.notify_all();
}

bool CPfxTaskQueue::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Open;
}

i32 CPfxTaskQueue::AddGraph(const SPfxTaskGraphEntry* entries, u32 count)
{
    u64 total = 0;
    for (u32 i = 0; i < count; ++i)
        total += entries[i].m_Multiplicity;
    if (total > MAX_GRAPH_TASKS)
    {
        VD_ASSERT_TEXT(false, "Graph is full");
        return -1;
    }
    i32 graph = -1;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (u32 g = 0; g < MAX_GRAPHS && graph < 0; ++g)
            if (!m_Graphs[g].m_Used)
                graph = i32(g);
        if (graph < 0)
            return -1;
        m_Graphs[graph] = SGraph{true, u32(total), 0};
        for (u32 i = 0; i < count; ++i)
        {
            VD_ASSERT_TEXT((reinterpret_cast<uintptr_t>(entries[i].m_Task) & 15) == 0,
                           "(hkUlong(task) & HK_NATIVE_ALIGN_CHECK) == 0");
            for (u32 m = 0; m < entries[i].m_Multiplicity; ++m)
                m_Runs.push_back(SRun{entries[i].m_Task, graph});
        }
    }
    m_Changed.notify_all();
    return graph;
}

bool CPfxTaskQueue::TakeLocked(i32 graph, SRun* out)
{
    for (size_t i = 0; i < m_Runs.size(); ++i)
        if (graph < 0 || m_Runs[i].m_Graph == graph)
        {
            *out = m_Runs[i];
            m_Runs.erase(m_Runs.begin() + std::ptrdiff_t(i));
            return true;
        }
    return false;
}

void CPfxTaskQueue::FinishLocked(i32 graph)
{
    if (graph >= 0 && graph < i32(MAX_GRAPHS))
        ++m_Graphs[graph].m_Finished;
}

void CPfxTaskQueue::ProcessGraph(i32 graph)
{
    if (graph < 0 || graph >= i32(MAX_GRAPHS))
        return;
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        SRun run;
        if (TakeLocked(graph, &run))
        {
            lock.unlock();
            run.m_Task->Process();
            lock.lock();
            FinishLocked(graph);
            m_Changed.notify_all();
            continue;
        }
        if (m_Graphs[graph].m_Finished >= m_Graphs[graph].m_Total)
            return;
        m_Changed.wait(lock);
    }
}

void CPfxTaskQueue::RemoveGraph(i32 graph)
{
    if (graph < 0 || graph >= i32(MAX_GRAPHS))
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    for (size_t i = m_Runs.size(); i-- > 0;)
        if (m_Runs[i].m_Graph == graph)
            m_Runs.erase(m_Runs.begin() + std::ptrdiff_t(i));
    m_Graphs[graph] = SGraph();
}

IPfxTask* CPfxTaskQueue::FinishTaskAndGetNext(IPfxTask* finished, i32 waiting_mode)
{
    (void)waiting_mode;
    std::unique_lock<std::mutex> lock(m_Lock);
    if (finished)
    {
        for (size_t i = 0; i < m_Taken.size(); ++i)
            if (m_Taken[i].first == finished)
            {
                FinishLocked(m_Taken[i].second);
                m_Taken.erase(m_Taken.begin() + std::ptrdiff_t(i));
                break;
            }
        m_Changed.notify_all();
    }
    for (;;)
    {
        SRun run;
        if (TakeLocked(-1, &run))
        {
            m_Taken.emplace_back(run.m_Task, run.m_Graph);
            return run.m_Task;
        }
        if (!m_Open)
            return nullptr;
        m_Changed.wait(lock);
    }
}

u32 CPfxTaskQueue::ProcessAvailable()
{
    u32 ran = 0;
    std::unique_lock<std::mutex> lock(m_Lock);
    SRun run;
    while (TakeLocked(-1, &run))
    {
        lock.unlock();
        run.m_Task->Process();
        lock.lock();
        FinishLocked(run.m_Graph);
        m_Changed.notify_all();
        ++ran;
    }
    return ran;
}

// Pool ------------------------------------------------------------------------------------------------------------
void CPfxThreadPool::Init(u32 thread_count, u32 worker_count, u32 timer_stream_size)
{
    if (thread_count > MAX_THREADS)
    {
        VD_ASSERT_TEXT(false, "m_ThreadCount <= MAX_THREADS");
        thread_count = MAX_THREADS;
    }
    if (worker_count > MAX_THREADS)
        worker_count = MAX_THREADS;
    m_WorkerCount = worker_count;
    for (u32 i = 0; i < worker_count; ++i)
    {
        m_Workers[i].m_CollectMemory = 0;
        m_Workers[i].m_Pool = this;
    }
    m_ThreadCount = thread_count;
    RunOnEachThread(true, timer_stream_size);
}

CPfxThreadPool::~CPfxThreadPool()
{
    RunOnEachThread(false, 0);
}

void CPfxThreadPool::RunOnEachThread(bool set_up, u32 timer_stream_size)
{
    if (m_ThreadCount == 0)
        return;
    SCpuFragmentSystem* system = CpuFragmentGetSystem();
    for (u32 j = 0; j < m_ThreadCount; ++j)
    {
        // A worker the fragment system does not have could never take the job.
        if (system && j >= CpuFragmentGetThreadCount(system))
            break;
        // Worker j alone runs fragments now, so the job below lands on it.
        CpuFragmentEnableCpus(system, u64(1) << j, true);
        const auto job = [this, j, set_up, timer_stream_size]() {
            if (set_up)
            {
                t_ThreadIndex = j + 1;
                STimerStream* stream = new STimerStream();
                stream->m_Begin = new u8[timer_stream_size];
                stream->m_Write = stream->m_Begin;
                stream->m_End = stream->m_Begin + timer_stream_size;
                t_TimerStream = stream;
                m_TimerStreams[j] = stream;
                // Denormal results flush to zero on the workers as on the main thread.
                const u32 mxcsr = __builtin_ia32_stmxcsr();
                if ((mxcsr & 0x8000u) == 0)
                    __builtin_ia32_ldmxcsr(mxcsr | 0x8000u);
            }
            else
            {
                t_ThreadIndex = 0;
                t_TimerStream = nullptr;
                if (STimerStream* stream = m_TimerStreams[j])
                {
                    delete[] stream->m_Begin;
                    delete stream;
                    m_TimerStreams[j] = nullptr;
                }
            }
        };
        const auto caller = MakeKeepAliveFunctorCaller(job);
        while (!caller->IsFinished())
            ThreadSleep(0);
    }
    CpuFragmentEnableCpus(system, ~u64(0), true);
}

void CPfxThreadPool::ProcessTaskQueue(CPfxTaskQueue* queue, i32 waiting_mode)
{
    m_CurrentQueue = queue;
    m_WaitingMode = waiting_mode;
    m_ActiveWorkers.fetch_add(m_WorkerCount);
    for (u32 i = 0; i < m_WorkerCount; ++i)
        CallThroughProxy(&WorkerRoutine, u64(reinterpret_cast<uintptr_t>(&m_Workers[i])), &m_Workers[i].m_Result);
}

i32 CPfxThreadPool::WorkerRoutine(u64 worker)
{
    SWorker* record = reinterpret_cast<SWorker*>(static_cast<uintptr_t>(worker));
    CPfxThreadPool* pool = record->m_Pool;
    u32 tasks = 0;
    {
        VD_PROFILE_SCOPE("CPfxThreadPool");
        IPfxTask* task = nullptr;
        {
            VD_PROFILE_SCOPE("finishTaskAndGetNext");
            task = pool->m_CurrentQueue->FinishTaskAndGetNext(nullptr, pool->m_WaitingMode);
        }
        while (task)
        {
            {
                VD_PROFILE_SCOPE("task_process");
                task->Process();
            }
            ++tasks;
            VD_PROFILE_SCOPE("finishTaskAndGetNext");
            task = pool->m_CurrentQueue->FinishTaskAndGetNext(task, pool->m_WaitingMode);
        }
    }
    record->m_LastTaskCount = tasks;
    // The kit's memory is one heap for all threads: a collect request (m_CollectMemory) has nothing per
    // thread to collect, so the worker leaves the flag to the waits that clear it.
    pool->m_ActiveWorkers.fetch_sub(1);
    return 1;
}

void CPfxThreadPool::WaitForCompletion()
{
    if (m_ActiveWorkers.load() == 0)
        return;
    if (m_CurrentQueue)
        m_CurrentQueue->ProcessAvailable();
    for (u32 i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].m_CollectMemory = 0;
}

void CPfxThreadPool::WaitUntilIdle()
{
    while (m_ActiveWorkers.load() != 0)
        CpuFragmentWait([](void* pool) { return static_cast<CPfxThreadPool*>(pool)->m_ActiveWorkers.load() == 0; },
                        this);
}

void CPfxThreadPool::SetNumThreads(u32)
{
    VD_ASSERT_TEXT(false, "false");
}

void CPfxThreadPool::ProcessJobQueue()
{
    VD_ASSERT_TEXT(false, "false && \"processJobQueue not implemented\"");
}

void CPfxThreadPool::AppendTimerData(std::vector<STimerData>& out)
{
    WaitForCompletion();
    for (u32 j = 0; j < m_ThreadCount; ++j)
        if (const STimerStream* stream = m_TimerStreams[j])
            out.push_back(STimerData{stream->m_Begin, stream->m_Write});
}

void CPfxThreadPool::ClearTimerData()
{
    WaitForCompletion();
    for (u32 j = 0; j < m_ThreadCount; ++j)
        if (STimerStream* stream = m_TimerStreams[j])
            stream->m_Write = stream->m_Begin;
}

void CPfxThreadPool::CollectThreadMemoryOnNextCompletion()
{
    for (u32 i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].m_CollectMemory = 1;
}
