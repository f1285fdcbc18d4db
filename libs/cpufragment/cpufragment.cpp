// The CPU-fragment system: creation and destruction, the worker threads, queuing and running
// fragments, the main thread's wait, and the per-thread contexts with their scratch heaps.
#include "libs/cpufragment/cpufragment.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment_local.h"

namespace
{
SCpuFragmentSystem* g_CpuFragmentSystem = nullptr;
u32 g_CpuFragmentMainThreadId = 0;

/// Per-thread scratch heap and restore points.
struct SCpuFragmentThreadData
{
    u8* m_HeapStart;
    u8* m_HeapTop;
    i32 m_RestorePointsUsed;
    u8* m_RestorePoints[CPU_FRAGMENT_MAX_RESTORE_POINTS];
};

thread_local SCpuFragmentContext* t_Context = nullptr;
thread_local SCpuFragmentThreadData* t_ThreadData = nullptr;

constexpr f64 CPU_FRAGMENT_DEADLOCK_MS = 2000.0;
constexpr f64 CPU_FRAGMENT_WAIT_WARNING_MS = 20000.0;
/// Polls of an empty queue before a worker goes to sleep: a burst of work then finds it awake.
constexpr u32 CPU_FRAGMENT_IDLE_SPINS = 2000;
/// Most commands a worker claims at once from the shared ring when several lie ready.
constexpr u32 CPU_FRAGMENT_POP_BATCH = 4;

f64 TicksToMs(u64 ticks)
{
    return f64(ticks) * (1000.0 / f64(TimerGetFrequency()));
}

void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// ---- The shared command ring ----------------------------------------------------------------------

bool RingInit(SAllocator* allocator, SCpuFragmentCommandRing* ring, u32 depth)
{
    // Like the sync queue it replaces, a ring of depth slots holds at most depth - 1 commands.
    ring->m_Capacity = depth > 1 ? depth - 1 : 1;
    ring->m_Slots = static_cast<SCpuFragmentRingSlot*>(
        AllocatorAlloc(allocator, ring->m_Capacity * sizeof(SCpuFragmentRingSlot), alignof(SCpuFragmentRingSlot)));
    if (!ring->m_Slots)
        return false;
    for (u64 i = 0; i < ring->m_Capacity; ++i)
    {
        new (&ring->m_Slots[i]) SCpuFragmentRingSlot();
        ring->m_Slots[i].m_Sequence.store(i, std::memory_order_relaxed);
    }
    ring->m_PushPosition.store(0, std::memory_order_relaxed);
    ring->m_PopPosition.store(0, std::memory_order_relaxed);
    return true;
}

void RingDestroy(SAllocator* allocator, SCpuFragmentCommandRing* ring)
{
    AllocatorFree(allocator, ring->m_Slots);
    ring->m_Slots = nullptr;
}

bool RingTryPush(SCpuFragmentCommandRing* ring, const SCpuFragmentCommand* command)
{
    u64 position = ring->m_PushPosition.load(std::memory_order_relaxed);
    for (;;)
    {
        SCpuFragmentRingSlot* slot = &ring->m_Slots[position % ring->m_Capacity];
        const i64 difference = i64(slot->m_Sequence.load(std::memory_order_acquire) - position);
        if (difference == 0)
        {
            if (ring->m_PushPosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                memcpy(&slot->m_Command, command, sizeof(*command));
                slot->m_Sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
            return false;
        else
            position = ring->m_PushPosition.load(std::memory_order_relaxed);
    }
}

bool RingTryPop(SCpuFragmentCommandRing* ring, SCpuFragmentCommand* out_command)
{
    u64 position = ring->m_PopPosition.load(std::memory_order_relaxed);
    u32 backoff = 1;
    for (;;)
    {
        SCpuFragmentRingSlot* slot = &ring->m_Slots[position % ring->m_Capacity];
        const i64 difference = i64(slot->m_Sequence.load(std::memory_order_acquire) - (position + 1));
        if (difference == 0)
        {
            if (ring->m_PopPosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                memcpy(out_command, &slot->m_Command, sizeof(*out_command));
                slot->m_Sequence.store(position + ring->m_Capacity, std::memory_order_release);
                return true;
            }
            // Another consumer took it: step aside briefly, so that consumers do not queue on the line.
            for (u32 i = 0; i < backoff; ++i)
                CpuPause();
            backoff = backoff < 64 ? backoff * 2 : backoff;
        }
        else if (difference < 0)
            return false;
        else
            position = ring->m_PopPosition.load(std::memory_order_relaxed);
    }
}

/// Takes up to max_count commands that lie ready one after the other with one claim of the pop
/// position: a worker then runs them in order. Several are taken only while the ring holds more than
/// one per worker, so that a few long commands spread over the workers instead of queuing behind each
/// other on one. Answers how many were taken.
u32 RingTryPopBatch(SCpuFragmentCommandRing* ring, SCpuFragmentCommand* out_commands, u32 max_count, u32 workers)
{
    u64 position = ring->m_PopPosition.load(std::memory_order_relaxed);
    u32 backoff = 1;
    for (;;)
    {
        const u64 queued = ring->m_PushPosition.load(std::memory_order_relaxed) - position;
        const u64 share = workers > 1 ? queued / workers : queued;
        const u32 wanted = share < 1 ? 1 : share < max_count ? u32(share) : max_count;
        u32 ready = 0;
        while (ready < wanted && ready < ring->m_Capacity)
        {
            const SCpuFragmentRingSlot* slot = &ring->m_Slots[(position + ready) % ring->m_Capacity];
            if (slot->m_Sequence.load(std::memory_order_acquire) != position + ready + 1)
                break;
            ++ready;
        }
        if (ready == 0)
        {
            const u64 now = ring->m_PopPosition.load(std::memory_order_relaxed);
            if (now == position)
                return 0;
            position = now;
            continue;
        }
        if (ring->m_PopPosition.compare_exchange_weak(position, position + ready, std::memory_order_relaxed))
        {
            for (u32 i = 0; i < ready; ++i)
            {
                SCpuFragmentRingSlot* slot = &ring->m_Slots[(position + i) % ring->m_Capacity];
                memcpy(&out_commands[i], &slot->m_Command, sizeof(SCpuFragmentCommand));
                slot->m_Sequence.store(position + i + ring->m_Capacity, std::memory_order_release);
            }
            return ready;
        }
        for (u32 i = 0; i < backoff; ++i)
            CpuPause();
        backoff = backoff < 64 ? backoff * 2 : backoff;
    }
}

/// Looks only at the slot the next pop takes, so that idle consumers never read the producers' line.
bool RingIsEmpty(const SCpuFragmentCommandRing* ring)
{
    const u64 position = ring->m_PopPosition.load(std::memory_order_seq_cst);
    const u64 sequence = ring->m_Slots[position % ring->m_Capacity].m_Sequence.load(std::memory_order_seq_cst);
    return i64(sequence - (position + 1)) < 0;
}

// ---- Wake-ups -------------------------------------------------------------------------------------

void WakeInit(SCpuFragmentWake* wake)
{
    wake->m_Count.store(0, std::memory_order_relaxed);
    wake->m_Semaphore = ThreadSemaphoreCreate(0);
}

void WakeDestroy(SCpuFragmentWake* wake)
{
    ThreadSemaphoreDestroy(wake->m_Semaphore);
    wake->m_Semaphore = nullptr;
}

void WakePost(SCpuFragmentWake* wake)
{
    if (wake->m_Count.fetch_add(1, std::memory_order_acq_rel) < 0)
        ThreadSemaphorePost(wake->m_Semaphore);
}

void WakeWait(SCpuFragmentWake* wake)
{
    if (wake->m_Count.fetch_sub(1, std::memory_order_acq_rel) <= 0)
        ThreadSemaphoreWait(wake->m_Semaphore);
}

/// Wakes one worker if it announced that it sleeps; the claim makes every post meet exactly one wait.
/// The woken worker counts as searching from here on, so that producers meanwhile do not wake more.
bool WakeThreadIfSleeping(SCpuFragmentSystem* system, SCpuFragmentThread* thread)
{
    if (thread->m_Sleeping.load(std::memory_order_relaxed) == 0)
        return false;
    if (thread->m_Sleeping.exchange(0, std::memory_order_acq_rel) != 1)
        return false;
    system->m_NumSleeping.fetch_sub(1, std::memory_order_relaxed);
    system->m_NumSearching.fetch_add(1, std::memory_order_seq_cst);
    WakePost(&thread->m_Wake);
    return true;
}

/// After a push: wakes one sleeping worker unless a worker is already awake and looking for work (it
/// takes the command and wakes the next worker if more wait). Costs two loads when nobody sleeps.
void WakeOneWorker(SCpuFragmentSystem* system)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (system->m_NumSearching.load(std::memory_order_relaxed) > 0 ||
        system->m_NumSleeping.load(std::memory_order_relaxed) <= 0)
        return;
    for (u32 i = 0; i < system->m_NumThreads; ++i)
    {
        if (WakeThreadIfSleeping(system, &system->m_Threads[i]))
            return;
    }
}

/// After a control command was pushed on a worker's own queue.
void WakeWorker(SCpuFragmentSystem* system, SCpuFragmentThread* thread)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    WakeThreadIfSleeping(system, thread);
}

// ---- Contexts -------------------------------------------------------------------------------------

const SCpuFragmentContext s_ContextTemplate = {
    CpuFragmentFindProgram,      CpuFragmentGetFunction,      CpuFragmentFindFunction, CpuFragmentCallFunction,
    CpuFragmentRunProgram,       CpuFragmentRunProgramHandle, CpuFragmentPushRestorePoint,
    CpuFragmentPopRestorePoint,  CpuFragmentHeapAlloc,        CpuFragmentHeapGetUsed,  CpuFragmentHeapGetFree,
    CpuFragmentStoreInt,
};

/// Gives the calling thread a context, thread data and heap; returns the context.
SCpuFragmentContext* CreateThreadContext(SAllocator* allocator)
{
    SCpuFragmentContext* context =
        static_cast<SCpuFragmentContext*>(AllocatorAlloc(allocator, sizeof(SCpuFragmentContext), 16));
    SCpuFragmentThreadData* data =
        static_cast<SCpuFragmentThreadData*>(AllocatorAlloc(allocator, sizeof(SCpuFragmentThreadData), 16));
    u8* heap = static_cast<u8*>(AllocatorAlloc(allocator, CPU_FRAGMENT_HEAP_SIZE, 128));
    VD_ASSERT(context && data && heap);
    if (!context || !data || !heap)
    {
        AllocatorFree(allocator, context);
        AllocatorFree(allocator, data);
        AllocatorFree(allocator, heap);
        return nullptr;
    }
    *context = s_ContextTemplate;
    memset(data, 0, sizeof(*data));
    data->m_HeapStart = heap;
    data->m_HeapTop = heap;
    t_Context = context;
    t_ThreadData = data;
    return context;
}

void DestroyThreadContext(SAllocator* allocator)
{
    if (t_ThreadData)
        AllocatorFree(allocator, t_ThreadData->m_HeapStart);
    AllocatorFree(allocator, t_ThreadData);
    AllocatorFree(allocator, t_Context);
    t_ThreadData = nullptr;
    t_Context = nullptr;
}

// ---- Running commands -----------------------------------------------------------------------------

void RunCommand(SCpuFragmentSystem* system, SCpuFragmentCommand* command, SCpuFragmentContext* context)
{
    if (command->m_Type != E_CPU_FRAGMENT_COMMAND_RUN)
    {
        VD_ASSERT(false);
        return;
    }
    CpuFragmentFunction function = CpuFragmentTableFind(system, command->m_Hash);
    if (!function)
    {
        VD_LOG_VERBOSE("CPUFRAGMENT", "The fragment with hash 0x%X was not loaded", command->m_Hash);
        return;
    }
    CpuFragmentCallWithHooks(system, function, command->m_Data, command->m_Hash, context);
}

// ---- Workers --------------------------------------------------------------------------------------

/// Ends a worker's search for work. The last searcher to stop wakes another worker when commands
/// are left: a producer that saw it searching woke nobody.
void StopSearching(SCpuFragmentSystem* system, bool* searching)
{
    if (!*searching)
        return;
    *searching = false;
    if (system->m_NumSearching.fetch_sub(1, std::memory_order_seq_cst) == 1 && !RingIsEmpty(&system->m_Commands))
        WakeOneWorker(system);
}

/// Polls both queues for a while as a searching worker, then announces sleep, looks once more and
/// sleeps unless work arrived meanwhile. A worker woken by a producer comes back searching.
void WorkerIdle(SCpuFragmentSystem* system, SCpuFragmentThread* thread, bool* searching)
{
    if (!*searching)
    {
        *searching = true;
        system->m_NumSearching.fetch_add(1, std::memory_order_seq_cst);
    }
    for (u32 spin = 0; spin < CPU_FRAGMENT_IDLE_SPINS; ++spin)
    {
        if (!RingIsEmpty(&system->m_Commands) || !SyncQueueIsEmpty(&thread->m_Queue))
            return;
        CpuPause();
    }
    thread->m_Sleeping.store(1, std::memory_order_seq_cst);
    system->m_NumSleeping.fetch_add(1, std::memory_order_seq_cst);
    *searching = false;
    system->m_NumSearching.fetch_sub(1, std::memory_order_seq_cst);
    if (!RingIsEmpty(&system->m_Commands) || !SyncQueueIsEmpty(&thread->m_Queue))
    {
        if (thread->m_Sleeping.exchange(0, std::memory_order_acq_rel) == 1)
        {
            system->m_NumSleeping.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
        // A producer claimed this worker and posts its wake: take that post below.
    }
    WakeWait(&thread->m_Wake);
    *searching = true;
}

void CpuFragmentThreadMain(void* argument)
{
    SCpuFragmentThread* thread = static_cast<SCpuFragmentThread*>(argument);
    SCpuFragmentSystem* system = thread->m_System;
    SCpuFragmentContext* context = CreateThreadContext(system->m_Allocator);
    thread->m_State.store(E_CPU_FRAGMENT_THREAD_STATE_RUNNING, std::memory_order_release);

    SCpuFragmentCommand command;
    SCpuFragmentCommand batch[CPU_FRAGMENT_POP_BATCH];
    // Counted in the system's searching workers: awake, idle and about to look at the queues.
    bool searching = false;
    for (;;)
    {
        if (SyncQueueTryPop(&thread->m_Queue, &command) == 0)
        {
            StopSearching(system, &searching);
            if (command.m_Type == E_CPU_FRAGMENT_COMMAND_STOP)
                break;
            if (command.m_Type == E_CPU_FRAGMENT_COMMAND_HALT)
            {
                thread->m_State.store(E_CPU_FRAGMENT_THREAD_STATE_HALTED, std::memory_order_release);
                WakeWait(&thread->m_Resume);
                thread->m_State.store(E_CPU_FRAGMENT_THREAD_STATE_RUNNING, std::memory_order_release);
                continue;
            }
            VD_ASSERT(false);
            continue;
        }
        const u32 taken = RingTryPopBatch(&system->m_Commands, batch, CPU_FRAGMENT_POP_BATCH, system->m_NumThreads);
        if (taken > 0)
        {
            StopSearching(system, &searching);
            for (u32 i = 0; i < taken; ++i)
                RunCommand(system, &batch[i], context);
            continue;
        }
        WorkerIdle(system, thread, &searching);
    }

    DestroyThreadContext(system->m_Allocator);
    thread->m_State.store(E_CPU_FRAGMENT_THREAD_STATE_STOPPED, std::memory_order_release);
}

void YieldWhileState(const SCpuFragmentThread* thread, i32 state)
{
    while (thread->m_State.load(std::memory_order_acquire) == state)
        ThreadYield();
}

void YieldUntilState(const SCpuFragmentThread* thread, i32 state)
{
    while (thread->m_State.load(std::memory_order_acquire) != state)
        ThreadYield();
}

void PushControl(SCpuFragmentSystem* system, SCpuFragmentThread* thread, u16 type)
{
    SCpuFragmentCommand command;
    memset(&command, 0, sizeof(command));
    command.m_Type = type;
    const i32 ret = SyncQueuePush(&thread->m_Queue, &command);
    VD_ASSERT(ret == 0);
    (void)ret;
    WakeWorker(system, thread);
}

void FreeQueue(SAllocator* allocator, SSyncQueue* queue, void** buffer)
{
    if (*buffer)
    {
        SyncQueueDestroy(queue);
        AllocatorFree(allocator, *buffer);
        *buffer = nullptr;
    }
}

bool InitQueue(SAllocator* allocator, SSyncQueue* queue, void** buffer, u32 depth)
{
    *buffer = AllocatorAlloc(allocator, u64(depth) * sizeof(SCpuFragmentCommand), 64);
    if (!*buffer)
        return false;
    SyncQueueInit(queue, *buffer, sizeof(SCpuFragmentCommand), depth);
    return true;
}

bool FlagIsSet(void* argument)
{
    return CpuFragmentLoadInt(static_cast<const i32*>(argument)) != 0;
}
} // namespace

// ---- Results --------------------------------------------------------------------------------------

const char* CpuFragmentGetResultName(u32 result)
{
    switch (result)
    {
#define VD_CPU_FRAGMENT_RESULT_CASE(name, value, text)                                                       \
    case value:                                                                                              \
        return text;
        VD_CPU_FRAGMENT_RESULTS(VD_CPU_FRAGMENT_RESULT_CASE)
#undef VD_CPU_FRAGMENT_RESULT_CASE
    }
    return "Unknown error.";
}

// ---- System ---------------------------------------------------------------------------------------

void CpuFragmentInitCreateParams(SCpuFragmentCreateParams* params)
{
    params->m_Allocator = AllocatorGetDefault();
    params->m_IdealProcessors = nullptr;
    params->m_NumThreads = 1;
    params->m_QueueSize = 16;
    params->m_AffinityMask = 0;
    params->m_StackSize = 262144;
}

ECpuFragmentResult CpuFragmentCreateSystem(const SCpuFragmentCreateParams* params, SCpuFragmentSystem** out_system)
{
    if (params->m_NumThreads > CPU_FRAGMENT_MAX_THREADS)
        return E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR;
    VD_ASSERT(g_CpuFragmentSystem == 0);
    g_CpuFragmentMainThreadId = ThreadGetCurrentID();

    SAllocator* allocator = params->m_Allocator ? params->m_Allocator : AllocatorGetDefault();
    void* memory = AllocatorAlloc(allocator, sizeof(SCpuFragmentSystem), 64);
    if (!memory)
        return E_CPU_FRAGMENT_RESULT_OUT_OF_MEMORY;
    memset(memory, 0, sizeof(SCpuFragmentSystem));
    SCpuFragmentSystem* system = new (memory) SCpuFragmentSystem();
    system->m_Allocator = allocator;
    g_CpuFragmentSystem = system;

    const u32 depth = params->m_QueueSize > params->m_NumThreads + 1 ? params->m_QueueSize : params->m_NumThreads + 1;
    bool ok = RingInit(allocator, &system->m_Commands, depth);
    if (ok && params->m_NumThreads > 0)
    {
        void* threads = AllocatorAlloc(allocator, sizeof(SCpuFragmentThread) * params->m_NumThreads, 64);
        ok = threads != nullptr;
        if (ok)
        {
            memset(threads, 0, sizeof(SCpuFragmentThread) * params->m_NumThreads);
            system->m_Threads = static_cast<SCpuFragmentThread*>(threads);
            for (u32 i = 0; i < params->m_NumThreads; ++i)
                new (&system->m_Threads[i]) SCpuFragmentThread();
        }
    }
    for (u32 i = 0; ok && i < params->m_NumThreads; ++i)
    {
        SCpuFragmentThread* thread = &system->m_Threads[i];
        thread->m_State.store(E_CPU_FRAGMENT_THREAD_STATE_STOPPED);
        thread->m_System = system;
        thread->m_Index = i;
        WakeInit(&thread->m_Resume);
        WakeInit(&thread->m_Wake);
        ok = InitQueue(allocator, &thread->m_Queue, &thread->m_QueueBuffer, depth);
        system->m_NumThreads = i + 1;
        if (!ok)
            break;
        char name[256];
        snprintf(name, sizeof(name), "CpuFragmentThread%i", i32(i));
        thread->m_Thread = ThreadCreate(name, CpuFragmentThreadMain, thread, params->m_StackSize);
        if (!ThreadIsCreated(thread->m_Thread))
        {
            ok = false;
            break;
        }
        if (params->m_AffinityMask != 0)
            ThreadSetAffinity(thread->m_Thread, params->m_AffinityMask,
                              params->m_IdealProcessors ? params->m_IdealProcessors[i]
                                                        : THREAD_AFFINITY_IDEAL_PROCESSOR_ANY);
        YieldUntilState(thread, E_CPU_FRAGMENT_THREAD_STATE_RUNNING);
    }
    if (ok)
        system->m_Context = CreateThreadContext(allocator);
    if (!ok || !system->m_Context)
    {
        CpuFragmentDestroySystem(system);
        return E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR;
    }
    CpuFragmentEnableCpus(system, ~u64(0), true);
    *out_system = system;
    return E_CPU_FRAGMENT_RESULT_OK;
}

void CpuFragmentDestroySystem(SCpuFragmentSystem* system)
{
    if (!system)
        return;
    CpuFragmentEnableCpus(system, ~u64(0), true);
    // Commands still queued run before the workers stop; the caller helps, so that a system without
    // workers drains too.
    while (system->m_Commands.m_Slots && !RingIsEmpty(&system->m_Commands))
    {
        if (!CpuFragmentHelpOnce())
            ThreadYield();
    }
    if (system->m_Context && t_Context == system->m_Context)
        DestroyThreadContext(system->m_Allocator);
    system->m_Context = nullptr;

    for (u32 i = 0; i < system->m_NumThreads; ++i)
    {
        SCpuFragmentThread* thread = &system->m_Threads[i];
        if (thread->m_Thread && ThreadIsCreated(thread->m_Thread) &&
            thread->m_State.load(std::memory_order_acquire) != E_CPU_FRAGMENT_THREAD_STATE_STOPPED)
            PushControl(system, thread, E_CPU_FRAGMENT_COMMAND_STOP);
    }
    for (u32 i = 0; i < system->m_NumThreads; ++i)
    {
        SCpuFragmentThread* thread = &system->m_Threads[i];
        if (thread->m_Thread)
        {
            const bool started = ThreadIsCreated(thread->m_Thread);
            ThreadDestroy(thread->m_Thread);
            thread->m_Thread = nullptr;
            if (started)
                VD_ASSERT_TEXT(thread->m_State.load() == E_CPU_FRAGMENT_THREAD_STATE_STOPPED, "thread->m_State == E_CPU_FRAGMENT_THREAD_STATE_STOPPED");
        }
        WakeDestroy(&thread->m_Resume);
        WakeDestroy(&thread->m_Wake);
    }
    if (g_CpuFragmentSystem == system)
        g_CpuFragmentSystem = nullptr;

    for (u32 i = 0; i < system->m_NumThreads; ++i)
        FreeQueue(system->m_Allocator, &system->m_Threads[i].m_Queue, &system->m_Threads[i].m_QueueBuffer);
    RingDestroy(system->m_Allocator, &system->m_Commands);
    for (u32 i = 0; i < CPU_FRAGMENT_MAX_BUNDLES; ++i)
    {
        if (system->m_Bundles[i].m_Library)
            CpuFragmentReleaseBundle(system, i);
    }
    SAllocator* allocator = system->m_Allocator;
    if (system->m_Threads)
    {
        for (u32 i = 0; i < system->m_NumThreads; ++i)
            system->m_Threads[i].~SCpuFragmentThread();
        AllocatorFree(allocator, system->m_Threads);
    }
    system->~SCpuFragmentSystem();
    AllocatorFree(allocator, system);
}

SCpuFragmentSystem* CpuFragmentGetSystem()
{
    return g_CpuFragmentSystem;
}

bool CpuFragmentIsInit(const SCpuFragmentSystem* system)
{
    return system != nullptr && system == g_CpuFragmentSystem;
}

void CpuFragmentSetSystem(SCpuFragmentSystem* system)
{
    g_CpuFragmentSystem = system;
}

u32 CpuFragmentGetThreadCount(const SCpuFragmentSystem* system)
{
    return system ? system->m_NumThreads.load() : 0u;
}

i32 CpuFragmentGetThreadState(const SCpuFragmentSystem* system, u32 index)
{
    if (!system || index >= system->m_NumThreads)
        return E_CPU_FRAGMENT_THREAD_STATE_STOPPED;
    return system->m_Threads[index].m_State.load(std::memory_order_acquire);
}

ECpuFragmentResult CpuFragmentEnableCpus(SCpuFragmentSystem* system, u64 mask, bool wait)
{
    if (!system)
        return E_CPU_FRAGMENT_RESULT_OK;
    for (u32 i = 0; i < system->m_NumThreads; ++i)
    {
        SCpuFragmentThread* thread = &system->m_Threads[i];
        if (mask & (u64(1) << i))
        {
            YieldWhileState(thread, E_CPU_FRAGMENT_THREAD_STATE_HALTING);
            if (thread->m_State.load(std::memory_order_acquire) == E_CPU_FRAGMENT_THREAD_STATE_HALTED)
            {
                thread->m_State.store(E_CPU_FRAGMENT_THREAD_STATE_RESUMING, std::memory_order_release);
                WakePost(&thread->m_Resume);
            }
            if (wait)
                YieldUntilState(thread, E_CPU_FRAGMENT_THREAD_STATE_RUNNING);
        }
        else if (thread->m_State.load(std::memory_order_acquire) != E_CPU_FRAGMENT_THREAD_STATE_STOPPED)
        {
            YieldWhileState(thread, E_CPU_FRAGMENT_THREAD_STATE_RESUMING);
            if (thread->m_State.load(std::memory_order_acquire) == E_CPU_FRAGMENT_THREAD_STATE_RUNNING)
            {
                thread->m_State.store(E_CPU_FRAGMENT_THREAD_STATE_HALTING, std::memory_order_release);
                PushControl(system, thread, E_CPU_FRAGMENT_COMMAND_HALT);
            }
            if (wait)
                YieldUntilState(thread, E_CPU_FRAGMENT_THREAD_STATE_HALTED);
        }
    }
    return E_CPU_FRAGMENT_RESULT_OK;
}

// ---- Running --------------------------------------------------------------------------------------

u32 CpuFragmentFindProgramInSystem(const SCpuFragmentSystem* system, u32 hash, SCpuFragmentHandle* out_handle)
{
    CpuFragmentFunction function = system ? CpuFragmentTableFind(system, hash) : nullptr;
    if (!function)
        return E_CPU_FRAGMENT_RESULT_PROGRAM_DOES_NOT_EXIST;
    out_handle->m_CpuFragmentFunction = function;
    out_handle->m_Hash = hash;
    out_handle->m_Unused = 0;
    return E_CPU_FRAGMENT_RESULT_OK;
}

u32 CpuFragmentFindProgram(u32 hash, SCpuFragmentHandle* out_handle)
{
    return CpuFragmentFindProgramInSystem(g_CpuFragmentSystem, hash, out_handle);
}

CpuFragmentFunction CpuFragmentGetFunction(const SCpuFragmentHandle* handle)
{
    return handle->m_CpuFragmentFunction;
}

CpuFragmentFunction CpuFragmentFindFunction(u32 hash)
{
    CpuFragmentFunction function = g_CpuFragmentSystem ? CpuFragmentTableFind(g_CpuFragmentSystem, hash) : nullptr;
    if (!function)
        VD_LOG_VERBOSE("CPUFRAGMENT", "The fragment with hash 0x%X was not loaded", hash);
    return function;
}

u32 CpuFragmentRunProgram(u32 hash, const void* data, u32 size)
{
    SCpuFragmentHandle handle;
    if (CpuFragmentFindProgram(hash, &handle) != E_CPU_FRAGMENT_RESULT_OK)
    {
        VD_LOG_ERROR("CPUFRAGMENT",
                     "No such program 0x%X. Missing CpuFragment bundle or wrong CpuFragment bundle version?\n", hash);
        VD_ASSERT(false);
        return E_CPU_FRAGMENT_RESULT_PROGRAM_DOES_NOT_EXIST;
    }
    return CpuFragmentRunProgramHandle(&handle, data, size);
}

u32 CpuFragmentRunProgramHandle(const SCpuFragmentHandle* handle, const void* data, u32 size)
{
    SCpuFragmentSystem* system = g_CpuFragmentSystem;
    if (!system)
    {
        VD_ASSERT(system != 0);
        return E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR;
    }
    SCpuFragmentCommand command;
    const u32 data_size = size;
    VD_ASSERT(data_size <= sizeof(command.m_Data));
    if (data_size > sizeof(command.m_Data))
        return E_CPU_FRAGMENT_RESULT_ARGUMENT_TOO_LARGE;
    command.m_Type = E_CPU_FRAGMENT_COMMAND_RUN;
    command.m_DataSize = u16(data_size);
    command.m_Hash = handle->m_Hash;
    command.m_Unused = 0;
    if (data_size)
        memcpy(command.m_Data, data, data_size);

    if (!RingTryPush(&system->m_Commands, &command))
    {
        // Full: a thread that can run fragments takes one queued command itself, so that the main
        // thread or a worker never waits for consumers that may all be blocked behind it.
        u64 last_report = TimerGetTicks();
        while (!RingTryPush(&system->m_Commands, &command))
        {
            const u64 now = TimerGetTicks();
            if (TicksToMs(now - last_report) > CPU_FRAGMENT_DEADLOCK_MS)
            {
                VD_LOG_ERROR("CPUFRAGMENT", "Deadlock detected. Consider increasing queue size.");
                last_report = now;
            }
            if (!CpuFragmentHelpOnce())
                ThreadYield();
        }
    }
    WakeOneWorker(system);
    return E_CPU_FRAGMENT_RESULT_OK;
}

void CpuFragmentCallFunction(CpuFragmentFunction function, void* data, SCpuFragmentContext* context)
{
    SCpuFragmentThreadData* thread_data = t_ThreadData;
    const u8* gheapstart32 = thread_data ? thread_data->m_HeapStart : nullptr;
    struct
    {
        CpuFragmentFunction m_CpuFragmentFunction;
    } fragment_handle = {function};
    VD_ASSERT(gheapstart32 != 0 && fragment_handle.m_CpuFragmentFunction != 0);
    if (!function)
        return;
    if (!thread_data)
    {
        function(data, context);
        return;
    }
    u8* const saved_top = thread_data->m_HeapTop;
    const i32 saved_restore_points = thread_data->m_RestorePointsUsed;
    function(data, context);
    thread_data->m_HeapTop = saved_top;
    thread_data->m_RestorePointsUsed = saved_restore_points;
}

void CpuFragmentCallWithHooks(SCpuFragmentSystem* system, CpuFragmentFunction function, void* data, u32 hash,
                              SCpuFragmentContext* context)
{
    if (system && system->m_BeginHook)
        system->m_BeginHook(hash, system->m_BeginHookData);
    CpuFragmentCallFunction(function, data, context);
    if (system && system->m_EndHook)
        system->m_EndHook(hash, system->m_EndHookData);
}

void CpuFragmentCallProgram(u32 hash, void* data)
{
    CpuFragmentFunction function = CpuFragmentFindFunction(hash);
    if (!function)
        return;
    SCpuFragmentHandle handle = {function, hash, 0};
    CpuFragmentCallProgramHandle(&handle, data);
}

void CpuFragmentCallProgramHandle(const SCpuFragmentHandle* handle, void* data)
{
    SCpuFragmentContext* fragcontext = t_Context;
    VD_ASSERT(fragcontext != NULL);
    if (!fragcontext)
        return;
    CpuFragmentCallWithHooks(g_CpuFragmentSystem, handle->m_CpuFragmentFunction, data, handle->m_Hash, fragcontext);
}

bool CpuFragmentHelpOnce()
{
    SCpuFragmentSystem* system = g_CpuFragmentSystem;
    SCpuFragmentContext* context = t_Context;
    if (!system || !context)
        return false;
    SCpuFragmentCommand command;
    if (!RingTryPop(&system->m_Commands, &command))
        return false;
    RunCommand(system, &command, context);
    return true;
}

SCpuFragmentContext* CpuFragmentGetCurrentContext()
{
    return t_Context;
}

bool CpuFragmentWait(CpuFragmentCondition condition, void* argument)
{
    SCpuFragmentSystem* system = g_CpuFragmentSystem;
    if (system)
    {
        VD_ASSERT(system->m_Context != NULL);
        VD_ASSERT(g_CpuFragmentMainThreadId == ThreadGetCurrentID());
    }
    u64 last_progress = TimerGetTicks();
    bool done = condition(argument);
    while (!done)
    {
        SCpuFragmentCommand command;
        if (system && RingTryPop(&system->m_Commands, &command))
        {
            RunCommand(system, &command, system->m_Context);
            last_progress = TimerGetTicks();
        }
        else
        {
            ThreadYield();
        }
        const u64 now = TimerGetTicks();
        if (TicksToMs(now - last_progress) > CPU_FRAGMENT_WAIT_WARNING_MS)
        {
            VD_LOG_WARNING("CPUFRAGMENT", "CpuFragmentWait Blocked for over 20 seconds.  Probably deadlocked.");
            last_progress = now;
        }
        done = condition(argument);
    }
    return done;
}

void CpuFragmentWaitForFlag(const i32* flag)
{
    CpuFragmentWait(FlagIsSet, const_cast<i32*>(flag));
}

void CpuFragmentSetBeginCallback(CpuFragmentHook hook, void* user_data)
{
    if (!g_CpuFragmentSystem)
        return;
    g_CpuFragmentSystem->m_BeginHook = hook;
    g_CpuFragmentSystem->m_BeginHookData = user_data;
}

void CpuFragmentSetEndCallback(CpuFragmentHook hook, void* user_data)
{
    if (!g_CpuFragmentSystem)
        return;
    g_CpuFragmentSystem->m_EndHook = hook;
    g_CpuFragmentSystem->m_EndHookData = user_data;
}

void CpuFragmentSetRegisterCallback(CpuFragmentRegisterHook hook, void* user_data)
{
    if (!g_CpuFragmentSystem)
        return;
    g_CpuFragmentSystem->m_RegisterHook = hook;
    g_CpuFragmentSystem->m_RegisterHookData = user_data;
}

// ---- Scratch heap ---------------------------------------------------------------------------------

void* CpuFragmentHeapAlloc(u64 size)
{
    SCpuFragmentThreadData* data = t_ThreadData;
    if (!data)
        return nullptr;
    const u32 used = u32(data->m_HeapTop - data->m_HeapStart);
    if (u64(used) + size > CPU_FRAGMENT_HEAP_SIZE)
        return nullptr;
    u8* gheapstart = data->m_HeapStart;
    VD_ASSERT(gheapstart != 0);
    u8* ret = data->m_HeapTop;
    VD_ASSERT_TEXT(((uintptr_t)ret) % 16 == 0, "((uintptr) ret) % 16 == 0");
    data->m_HeapTop += (size + 15) & ~u64(15);
    if (data->m_HeapTop > data->m_HeapStart + CPU_FRAGMENT_HEAP_SIZE)
        data->m_HeapTop = data->m_HeapStart + CPU_FRAGMENT_HEAP_SIZE;
    return ret;
}

u32 CpuFragmentHeapGetUsed()
{
    SCpuFragmentThreadData* data = t_ThreadData;
    return data ? u32(data->m_HeapTop - data->m_HeapStart) : 0;
}

u32 CpuFragmentHeapGetFree()
{
    return CPU_FRAGMENT_HEAP_SIZE - CpuFragmentHeapGetUsed();
}

i32 CpuFragmentPushRestorePoint()
{
    SCpuFragmentThreadData* data = t_ThreadData;
    if (!data || data->m_RestorePointsUsed == CPU_FRAGMENT_MAX_RESTORE_POINTS)
        return -1;
    data->m_RestorePoints[data->m_RestorePointsUsed] = data->m_HeapTop;
    return data->m_RestorePointsUsed++;
}

void CpuFragmentPopRestorePoint(i32 restore_point)
{
    SCpuFragmentThreadData* thread_data = t_ThreadData;
    if (!thread_data)
        return;
    VD_ASSERT(restore_point >= 0 && restore_point < thread_data->m_RestorePointsUsed);
    if (restore_point < 0 || restore_point >= thread_data->m_RestorePointsUsed)
        return;
    thread_data->m_HeapTop = thread_data->m_RestorePoints[restore_point];
    thread_data->m_RestorePointsUsed = restore_point;
}

void CpuFragmentStoreInt(i32* pointer, i32 value)
{
    __atomic_store_n(pointer, value, __ATOMIC_RELEASE);
}

i32 CpuFragmentLoadInt(const i32* pointer)
{
    return __atomic_load_n(pointer, __ATOMIC_ACQUIRE);
}

void CallThroughProxy(i32 (*function)(u64 argument), u64 argument, i32* result)
{
    CpuFragmentStoreInt(result, 0);
    static const u32 s_CallProxyHash = HashString("CallProxy");
    SCpuFragmentHandle handle;
    if (CpuFragmentFindProgram(s_CallProxyHash, &handle) == E_CPU_FRAGMENT_RESULT_OK)
    {
        SCallProxyParams params = {function, argument, result};
        if (CpuFragmentRunProgramHandle(&handle, &params, u32(sizeof(params))) == E_CPU_FRAGMENT_RESULT_OK)
            return;
    }
    CpuFragmentStoreInt(result, function(argument));
}
