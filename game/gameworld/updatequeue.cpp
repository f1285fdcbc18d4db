// The update queue: registration and removal by handle, the commit that merges new entries into the
// sorted buffer, and the pass that hands each priority group to the calling thread and the workers.
#include "game/gameworld/updatequeue.h"

#include <algorithm>

#include "game/gameobject/gameobject.h"
#include "game/gameobject/gameobjectfactory.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment.h"

namespace
{
// Entries looked ahead for prefetching, most parallel entries one claim takes, and idle spins of a
// waiting thread before it yields.
constexpr u32 UPDATE_QUEUE_PREFETCH_DISTANCE = 16;
constexpr u64 UPDATE_QUEUE_BATCH_CHUNK_MAX = 64;
constexpr u32 UPDATE_QUEUE_SPINS_BEFORE_YIELD = 2000;
// Parallel entries of a group per extra thread: fewer are run by the threads already in the pass.
constexpr u32 UPDATE_QUEUE_ENTRIES_PER_WORKER = 8;

const char* const s_UpdateTypeNames[UPDATE_TYPE_COUNT + 1] = {"PreSimUpdate", "PostSimUpdate", "PostCamUpdate",
                                                              "RenderUpdate", "ERROR"};

// Ordering key: priority, parallel before serial, sub-priority, type id.
bool EntryLess(const SUpdateQueueEntry& a, const SUpdateQueueEntry& b)
{
    if (a.m_Priority != b.m_Priority)
        return a.m_Priority < b.m_Priority;
    if (a.IsParallel() != b.IsParallel())
        return a.IsParallel();
    if (a.GetSubPriority() != b.GetSubPriority())
        return a.GetSubPriority() < b.GetSubPriority();
    return a.m_TypeId < b.m_TypeId;
}

// The object's phase entries: the pass's context is the phase's SGameObjectUpdateArgs.
template <EGameObjectUpdatePhase Phase>
bool RunObjectPhase(CGameObject* object, void* context)
{
    static const SGameObjectUpdateArgs s_NoArgs;
    const SGameObjectUpdateArgs* args = context ? static_cast<const SGameObjectUpdateArgs*>(context) : &s_NoArgs;
    return object->RunUpdatePhase(Phase, *args);
}

UpdateQueueFunction PhaseFunction(EGameObjectUpdatePhase phase)
{
    switch (phase)
    {
    case E_UPDATE_PRESIM:
        return RunObjectPhase<E_UPDATE_PRESIM>;
    case E_UPDATE_POSTSIM:
        return RunObjectPhase<E_UPDATE_POSTSIM>;
    case E_UPDATE_RENDER:
        return RunObjectPhase<E_UPDATE_RENDER>;
    }
    return nullptr;
}

// Checks the rest of the registration contract and packs the entry flags; false when it is broken.
bool PackEntryFlags(const CGameObject* object, u8 sub_prio, bool allow_parallel, bool allow_anytime, u8 freq, u8* flags)
{
    VD_ASSERT_MSG(!object || !object->IsBeingSetup(), "!gameobject.IsBeingSetup()");
    VD_ASSERT_MSG(sub_prio <= UPDATE_SUB_PRIORITY_MAX, "sub_prio <= CGameObject::SubPrioMax");
    VD_ASSERT(!allow_anytime || allow_parallel);
    VD_ASSERT(freq <= 16);
    if ((object && object->IsBeingSetup()) || sub_prio > UPDATE_SUB_PRIORITY_MAX || (allow_anytime && !allow_parallel))
        return false;
    // The frequency field is four bits wide: 16 and above are kept as 15.
    u32 frequency = std::min<u32>(freq, 15);
    *flags = u8(sub_prio | (frequency << UPDATE_ENTRY_FREQUENCY_SHIFT) | (allow_parallel ? E_UPDATE_ENTRY_PARALLEL : 0) |
                (allow_anytime ? E_UPDATE_ENTRY_ANYTIME : 0));
    return true;
}

// The object's state flags, which every run reads first (a derived class may name the protected field).
struct SStateFlagsField : CGameObject
{
    static constexpr u8 CGameObject::*Member() { return &SStateFlagsField::m_StateFlags; }
};

// Asks for the object of the entry a few places ahead: its first line (the virtual table pointer every
// call reads) and the line of its state flags, which the check before each call reads, so that neither
// waits on memory. The entry array itself is read in order and needs no hint.
// Always inlined: as a separate function the compiler would take it for one without effects and drop it.
[[gnu::always_inline]] inline void PrefetchEntryObject(const SUpdateQueueEntry* entry, const SUpdateQueueEntry* end)
{
    if (end - entry > ptrdiff_t(UPDATE_QUEUE_PREFETCH_DISTANCE))
        if (const CGameObject* object = entry[UPDATE_QUEUE_PREFETCH_DISTANCE].m_Object)
        {
            __builtin_prefetch(object);
            __builtin_prefetch(&(object->*SStateFlagsField::Member()));
        }
}

// A short busy wait that turns into yielding the time slice once it has lasted.
inline void SpinOrYield(u32 spins)
{
    if (spins < UPDATE_QUEUE_SPINS_BEFORE_YIELD)
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    else
        ThreadYield();
}

// Keeps the entries with a function, in order; returns the new count.
u32 DropDeadEntries(SUpdateQueueEntry* first, u32 count)
{
    SUpdateQueueEntry* end = std::remove_if(first, first + count,
                                            [](const SUpdateQueueEntry& e) { return e.m_Function == nullptr; });
    return u32(end - first);
}
} // namespace

const char* UpdateTypeName(u32 type)
{
    return s_UpdateTypeNames[type < UPDATE_TYPE_COUNT ? type : UPDATE_TYPE_COUNT];
}

u32 UpdateTypeFromFirstPriority(u32 first_priority)
{
    switch (first_priority)
    {
    case 0:
        return E_UPDATE_TYPE_PRESIM;
    case 1024:
        return E_UPDATE_TYPE_POSTSIM;
    case 2048:
        return E_UPDATE_TYPE_POSTCAM;
    case 3072:
        return E_UPDATE_TYPE_RENDER;
    }
    return UPDATE_TYPE_COUNT;
}

// ---- Construction ------------------------------------------------------------------------------------

CUpdateQueue::CUpdateQueue()
{
    m_FreeHandles = new u32[ENTRY_QUEUE_SIZE];
    m_HandleTable = new u32[ENTRY_QUEUE_SIZE];
    m_Buffers[0] = new SUpdateQueueEntry[ENTRY_QUEUE_SIZE];
    m_Buffers[1] = new SUpdateQueueEntry[ENTRY_QUEUE_SIZE];
    m_Groups = new SUpdateGroup[UPDATE_PRIORITY_MAX + 1];
    m_Current = m_Buffers[0];
    // Handles go out from 0 upwards; a freed handle is the next one handed out.
    for (u32 i = 0; i < ENTRY_QUEUE_SIZE; ++i)
    {
        m_FreeHandles[i] = ENTRY_QUEUE_SIZE - 1 - i;
        m_HandleTable[i] = INVALID_HANDLE;
    }
    m_HandlesCount = ENTRY_QUEUE_SIZE;
    UpdateQueueRegisterProfileDisplay();
    TrackClass("CCharacter");
}

CUpdateQueue::~CUpdateQueue()
{
    WaitForWorkerJobs();
    ReportLeftovers();
    m_ExecuteQueue.Reset();
    m_ExecuteAnytimeQueue.Reset();
    m_Queued.store(0);
    delete[] m_Buffers[0];
    delete[] m_Buffers[1];
    delete[] m_Groups;
    delete[] m_HandleTable;
    delete[] m_FreeHandles;
}

void CUpdateQueue::ReportLeftovers()
{
    VD_ASSERT(GetFreeHandleCount() == ENTRY_QUEUE_SIZE);
    for (u32 i = 0; i < m_SortedCount; ++i)
    {
        const SUpdateQueueEntry& entry = m_Current[i];
        if (entry.m_Object)
            VD_LOG_ERROR("UPDATEQUEUE", "Game object of type %s from %s left in update queue.",
                         entry.m_Object->GetTypeId().m_Name, "Unknown Location");
        else
            VD_LOG_ERROR("UPDATEQUEUE", "Game object of type %s from %s left in update queue.", "(null)",
                         "Unknown Location (NULL OBJECT)");
    }
}

// ---- Handles -----------------------------------------------------------------------------------------

u32 CUpdateQueue::AllocHandle()
{
    VD_ASSERT(m_HandlesCount <= ENTRY_QUEUE_SIZE);
    u32 index = m_HandlesCount;
    VD_ASSERT(index > 0);
    if (index == 0)
        return INVALID_HANDLE;
    return m_FreeHandles[--m_HandlesCount];
}

void CUpdateQueue::FreeHandle(u32 handle)
{
    u32 index = m_HandlesCount;
    VD_ASSERT(index < ENTRY_QUEUE_SIZE);
    if (index >= ENTRY_QUEUE_SIZE)
        return;
    m_FreeHandles[m_HandlesCount++] = handle;
}

// ---- Registration ------------------------------------------------------------------------------------

u32 CUpdateQueue::AddEntry(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 packed_flags,
                           bool record_on_object)
{
    CScopedMutexLock lock(m_Lock);
    u32 type_id = object ? object->GetTypeId().m_Hash : 0;
    if (object)
    {
        u32 count = object->GetUpdateHandleCount();
        for (u32 index = 0; index < count && index < PrioMaxHandles; ++index)
        {
            u32 handle = object->GetUpdateHandle(index);
            if (handle < ENTRY_QUEUE_SIZE && m_HandleTable[handle] != INVALID_HANDLE &&
                m_Current[m_HandleTable[handle]].m_Priority == prio)
                return INVALID_HANDLE;
        }
        // The object's handle array has PrioMaxHandles slots: a further registration is refused.
        VD_ASSERT_MSG(count < PrioMaxHandles, "index < PrioMaxHandles");
        if (count >= PrioMaxHandles)
            return INVALID_HANDLE;
    }
    u32 index = m_SortedCount + m_PendingCount;
    VD_ASSERT(index < ENTRY_QUEUE_SIZE);
    if (index >= ENTRY_QUEUE_SIZE || m_HandlesCount == 0)
        return INVALID_HANDLE;
    u32 handle = AllocHandle();
    ++m_PendingCount;

    SUpdateQueueEntry& entry = m_Current[index];
    entry.m_TypeId = type_id;
    entry.m_Priority = prio;
    entry.m_Handle = handle;
    entry.m_Function = func;
    entry.m_Object = object;
    entry.m_Flags = packed_flags;
    // Bits 32..39 of the id spread objects of equal frequency over different frames.
    entry.m_FrameOffset = object ? u8(object->GetObjectID().GetValue() >> 32) : 0;
    entry.m_StartTick = 0;
    entry.m_EndTick = 0;

    m_NeedsCommit = 1;
    m_HandleTable[handle] = index;
    if (object && record_on_object)
        object->AddUpdateHandle(handle);
    return handle;
}

u32 CUpdateQueue::AddUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio,
                            bool allow_parallel, bool allow_anytime, u8 freq)
{
    VD_ASSERT(func);
    VD_ASSERT_MSG(prio <= UPDATE_PRIORITY_MAX, "prio <= CGameObject::PrioMax");
    u8 flags = 0;
    if (!func || prio > UPDATE_PRIORITY_MAX || !PackEntryFlags(object, sub_prio, allow_parallel, allow_anytime, freq, &flags))
        return INVALID_HANDLE;
    return AddEntry(func, object, prio, flags, true);
}

u32 CUpdateQueue::AddOrReplaceUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio,
                                     bool allow_parallel, bool allow_anytime, u8 freq)
{
    if (object)
    {
        CScopedMutexLock lock(m_Lock);
        for (u32 index = 0; index < object->GetUpdateHandleCount(); ++index)
        {
            u32 handle = object->GetUpdateHandle(index);
            if (handle < ENTRY_QUEUE_SIZE && m_HandleTable[handle] != INVALID_HANDLE &&
                m_Current[m_HandleTable[handle]].m_Function == func)
            {
                RemoveUpdates(&handle, 1);
                break;
            }
        }
    }
    return AddUpdate(func, object, prio, sub_prio, allow_parallel, allow_anytime, freq);
}

u32 CUpdateQueue::AddRawEntry(UpdateQueueFunction func, CGameObject* object, u8 packed_flags)
{
    VD_ASSERT(func);
    if (!func)
        return INVALID_HANDLE;
    return AddEntry(func, object, 0, packed_flags, true);
}

u32 CUpdateQueue::AddParallelTask(UpdateQueueFunction func, CGameObject* object)
{
    VD_ASSERT(func);
    if (!func)
        return INVALID_HANDLE;
    CScopedMutexLock lock(m_Lock);
    u8 flags = u8((1u << UPDATE_ENTRY_FREQUENCY_SHIFT) | E_UPDATE_ENTRY_PARALLEL);
    u32 handle = AddEntry(func, object, 0, flags, true);
    if (handle != INVALID_HANDLE)
    {
        m_Queued.fetch_add(1, std::memory_order_seq_cst);
        if (!m_ExecuteQueue.Push(&m_Current[m_HandleTable[handle]]))
            m_Queued.fetch_sub(1, std::memory_order_seq_cst);
    }
    return handle;
}

void CUpdateQueue::RemoveOne(u32 handle)
{
    VD_ASSERT(handle != INVALID_HANDLE);
    if (handle >= ENTRY_QUEUE_SIZE)
        return;
    u32 index = m_HandleTable[handle];
    VD_ASSERT(index < ENTRY_QUEUE_SIZE);
    if (index >= ENTRY_QUEUE_SIZE)
        return;
    SUpdateQueueEntry& entry = m_Current[index];
    if (entry.m_Object)
        entry.m_Object->RemoveUpdateHandle(handle);
    entry.m_Function = nullptr;
    entry.m_Object = nullptr;
    entry.m_Handle = INVALID_HANDLE;
    m_NeedsCommit = 1;
    m_HandleTable[handle] = INVALID_HANDLE;
    FreeHandle(handle);
}

void CUpdateQueue::RemoveUpdates(const u32* handles, u32 count)
{
    CScopedMutexLock lock(m_Lock);
    VD_ASSERT(count <= PrioMaxHandles);
    if (count > PrioMaxHandles)
    {
        // A caller's own list (never an object's array, which holds at most PrioMaxHandles).
        for (u32 i = count; i-- > 0;)
            RemoveOne(handles[i]);
        return;
    }
    // The list may be the object's own handle array, which each removal changes.
    u32 local[PrioMaxHandles];
    std::copy(handles, handles + count, local);
    for (u32 i = count; i-- > 0;)
        RemoveOne(local[i]);
}

void CUpdateQueue::RemoveUpdate(u32 handle)
{
    CScopedMutexLock lock(m_Lock);
    if (handle < ENTRY_QUEUE_SIZE && m_HandleTable[handle] != INVALID_HANDLE)
        RemoveOne(handle);
}

bool CUpdateQueue::HasUpdate(u16 prio, const CGameObject* object) const
{
    VD_ASSERT_MSG(object != nullptr, "go != NULL");
    if (!object)
        return false;
    CScopedMutexLock lock(m_Lock);
    for (u32 index = 0; index < object->GetUpdateHandleCount(); ++index)
    {
        u32 handle = object->GetUpdateHandle(index);
        if (handle < ENTRY_QUEUE_SIZE && m_HandleTable[handle] != INVALID_HANDLE &&
            m_Current[m_HandleTable[handle]].m_Priority == prio)
            return true;
    }
    return false;
}

u32 CUpdateQueue::AddUpdate(CGameObject* object, EGameObjectUpdatePhase phase, i32 priority, u8 sub_priority,
                            bool allow_parallel, bool allow_anytime, u8 frequency)
{
    VD_ASSERT_MSG(priority >= 0 && priority <= i32(UPDATE_PRIORITY_MAX), "prio <= CGameObject::PrioMax");
    UpdateQueueFunction func = PhaseFunction(phase);
    if (!object || !func || priority < 0 || priority > i32(UPDATE_PRIORITY_MAX))
        return INVALID_HANDLE;
    u8 flags = 0;
    if (!PackEntryFlags(object, sub_priority, allow_parallel, allow_anytime, frequency, &flags))
        return INVALID_HANDLE;
    // The object stores the handle itself once this returns.
    return AddEntry(func, object, u16(priority), flags, false);
}

bool CUpdateQueue::HasUpdate(const CGameObject* object, i32 priority) const
{
    if (priority < 0 || priority > i32(UPDATE_PRIORITY_MAX))
        return false;
    return HasUpdate(u16(priority), object);
}

bool CUpdateQueue::IsNotQueued(const CGameObject* object) const
{
    CScopedMutexLock lock(m_Lock);
    for (u32 i = 0; i < m_SortedCount; ++i)
        if (m_Current[i].m_Object == object)
            return false;
    return true;
}

u16 CUpdateQueue::GetPriority(u32 handle) const
{
    const SUpdateQueueEntry* entry = GetEntry(handle);
    VD_ASSERT_MSG(entry != nullptr, "index < ENTRY_QUEUE_SIZE");
    return entry ? entry->m_Priority : 0;
}

const SUpdateQueueEntry* CUpdateQueue::GetEntry(u32 handle) const
{
    CScopedMutexLock lock(m_Lock);
    if (handle >= ENTRY_QUEUE_SIZE || m_HandleTable[handle] >= ENTRY_QUEUE_SIZE)
        return nullptr;
    return &m_Current[m_HandleTable[handle]];
}

// ---- Commit ------------------------------------------------------------------------------------------

void CUpdateQueue::Commit()
{
    CScopedMutexLock lock(m_Lock);
    m_ProfileX = 0.02f;
    m_ProfileY = 0.05f;
    if (!m_NeedsCommit)
        return;
    SUpdateQueueEntry* pending = m_Current + m_SortedCount;
    u32 pending_count = DropDeadEntries(pending, m_PendingCount);
    std::sort(pending, pending + pending_count, EntryLess);
    u32 sorted_count = DropDeadEntries(m_Current, m_SortedCount);
    // Tasks queued outside a pass point into this buffer; once merged they run as sorted entries of
    // priority 0, so their queued pointers are dropped rather than left pointing at the old buffer.
    void* stale = nullptr;
    while (m_ExecuteQueue.Pop(&stale))
        m_Queued.fetch_sub(1, std::memory_order_seq_cst);

    // Merge into the other buffer; on equal keys the older sorted entry comes first.
    SUpdateQueueEntry* target = m_Current == m_Buffers[0] ? m_Buffers[1] : m_Buffers[0];
    SUpdateQueueEntry* end = std::merge(m_Current, m_Current + sorted_count, pending, pending + pending_count,
                                        target, EntryLess);
    m_Current = target;
    m_SortedCount = u32(end - target);
    m_PeakCount = std::max(m_PeakCount, m_SortedCount);
    m_PendingCount = 0;
    for (u32 i = 0; i < m_SortedCount; ++i)
        m_HandleTable[m_Current[i].m_Handle] = i;
    // The priority groups of the sorted entries, which every pass walks.
    m_GroupCount = 0;
    for (u32 i = 0; i < m_SortedCount;)
    {
        SUpdateGroup& group = m_Groups[m_GroupCount++];
        group.m_Priority = m_Current[i].m_Priority;
        group.m_Begin = i;
        while (i < m_SortedCount && m_Current[i].m_Priority == group.m_Priority && m_Current[i].IsParallel())
            ++i;
        group.m_SerialBegin = i;
        while (i < m_SortedCount && m_Current[i].m_Priority == group.m_Priority)
            ++i;
        group.m_End = i;
    }
    m_NeedsCommit = 0;
}

// ---- Passes ------------------------------------------------------------------------------------------

[[gnu::always_inline]] inline void CUpdateQueue::ExecuteEntry(SUpdateQueueEntry* entry, i32 thread_number)
{
    (void)thread_number;
    const bool record_ticks = m_PassRecordTicks;
    if (record_ticks)
        entry->m_StartTick = TimerGetTicks();
    CGameObject* object = entry->m_Object;
    UpdateQueueFunction func = entry->m_Function;
    u32 handle = entry->m_Handle;
    if (object && object->IsBeingDeleted())
        RemoveUpdate(handle);
    else if (func)
    {
        if (!func(object, m_Context) && entry->m_Object && entry->m_Handle == handle)
            RemoveUpdate(handle);
    }
    else if (object)
        RemoveUpdate(handle);
    if (record_ticks)
        entry->m_EndTick = TimerGetTicks();
}

[[gnu::always_inline]] inline void CUpdateQueue::DispatchParallel(SUpdateQueueEntry* entry, i32 thread_number)
{
    if (!entry->IsDue(m_FrameCounter))
        return;
    // An anytime entry may run at any point of the pass after its group was dispatched: it waits in
    // its own queue, which the threads take from only while the anytime flag is set.
    if (entry->IsAnytime())
    {
        m_Queued.fetch_add(1, std::memory_order_seq_cst);
        if (m_ExecuteAnytimeQueue.Push(entry))
            return;
        m_Queued.fetch_sub(1, std::memory_order_seq_cst);
    }
    ExecuteEntry(entry, thread_number);
}

void CUpdateQueue::PublishBatch(const SUpdateQueueEntry* first, const SUpdateQueueEntry* end)
{
    const u64 next = u64(first - m_Current);
    const u64 last = u64(end - m_Current);
    // Chunks keep the hand-off cheap for trivial updates while a handful of heavy ones still spread
    // over every thread of the pass.
    const u64 count = last - next;
    m_BatchChunk.store(u32(std::clamp<u64>(count / (u64(m_PassThreads) * 2), 1, UPDATE_QUEUE_BATCH_CHUNK_MAX)),
                       std::memory_order_relaxed);
    m_Batch.store(next | (last << 32), std::memory_order_seq_cst);
}

bool CUpdateQueue::BatchHasWork() const
{
    const u64 word = m_Batch.load(std::memory_order_acquire);
    return u32(word) < u32(word >> 32);
}

bool CUpdateQueue::ClaimBatch(SUpdateQueueEntry** first, SUpdateQueueEntry** end, SUpdateQueueEntry** published_end)
{
    if (!BatchHasWork())
        return false;
    // One atomic add per claim, never a retry. A claim past the end takes nothing; the next index can
    // pass the end by at most one chunk per thread, far from the top of its 32 bits.
    const u32 chunk = m_BatchChunk.load(std::memory_order_relaxed);
    const u64 word = m_Batch.fetch_add(chunk, std::memory_order_seq_cst);
    const u32 next = u32(word);
    const u32 last = u32(word >> 32);
    if (next >= last)
        return false;
    *first = m_Current + next;
    *end = m_Current + std::min(last, next + chunk);
    *published_end = m_Current + last;
    return true;
}

bool CUpdateQueue::HelpExecute(i32 thread_number, bool take_anytime)
{
    bool ran = false;
    // Counted before anything is taken, so that a wait for the count covers what this thread has
    // claimed or popped.
    if (BatchHasWork() || !m_ExecuteQueue.Empty())
    {
        m_ExecuteBusy.fetch_add(1, std::memory_order_seq_cst);
        for (;;)
        {
            SUpdateQueueEntry* first = nullptr;
            SUpdateQueueEntry* end = nullptr;
            SUpdateQueueEntry* published_end = nullptr;
            if (ClaimBatch(&first, &end, &published_end))
            {
                for (SUpdateQueueEntry* entry = first; entry < end; ++entry)
                {
                    PrefetchEntryObject(entry, published_end);
                    DispatchParallel(entry, thread_number);
                }
                ran = true;
                continue;
            }
            void* taken = nullptr;
            if (!m_ExecuteQueue.Pop(&taken))
                break;
            ExecuteEntry(static_cast<SUpdateQueueEntry*>(taken), thread_number);
            m_Queued.fetch_sub(1, std::memory_order_seq_cst);
            ran = true;
        }
        VD_ASSERT(m_ExecuteBusy.load() > 0);
        m_ExecuteBusy.fetch_sub(1, std::memory_order_seq_cst);
    }
    // Anytime entries stay outside the busy count: a group's barrier does not wait for them. The end of
    // the pass waits for the queued count instead.
    if (take_anytime)
    {
        void* taken = nullptr;
        while (m_ExecuteAnytimeQueue.Pop(&taken))
        {
            ExecuteEntry(static_cast<SUpdateQueueEntry*>(taken), thread_number);
            m_Queued.fetch_sub(1, std::memory_order_seq_cst);
            ran = true;
            // A group published meanwhile comes first: its barrier holds up the pass.
            if (BatchHasWork() || !m_ExecuteQueue.Empty())
                break;
        }
    }
    return ran;
}

void CUpdateQueue::WaitUntilIdle() const
{
    for (u32 spins = 0; m_ExecuteBusy.load(std::memory_order_seq_cst) != 0; ++spins)
        SpinOrYield(spins);
}

i32 CUpdateQueue::WorkerJob(u64 argument)
{
    CUpdateQueue* queue = reinterpret_cast<CUpdateQueue*>(argument);
    // The thread running the pass can meet one of its own jobs when it helps the fragment system while
    // queuing another (a full ring): joining would wait for the end of the pass it has to finish itself.
    if (ThreadGetCurrentID() == queue->m_PassThreadId.load(std::memory_order_acquire))
    {
        queue->m_JobsOutstanding.fetch_sub(1, std::memory_order_acq_rel);
        return 1;
    }
    i32 thread_number = queue->m_ThreadCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Spins briefly between groups, so that the next group's hand-off does not wait for the scheduler,
    // and yields once it has been idle for a while.
    u32 idle = 0;
    while (queue->m_Executing.load(std::memory_order_acquire))
    {
        if (queue->HelpExecute(thread_number, true))
            idle = 0;
        else
            SpinOrYield(idle++);
    }
    // The last touch of the queue: its destructor waits for this count.
    queue->m_JobsOutstanding.fetch_sub(1, std::memory_order_acq_rel);
    return 1;
}

void CUpdateQueue::WaitForWorkerJobs()
{
    // Jobs that were queued but have not run yet still refer to the queue.
    while (m_JobsOutstanding.load(std::memory_order_acquire) > 0)
        if (!CpuFragmentHelpOnce())
            ThreadYield();
}

void CUpdateQueue::StartWorkerJobs(u32 parallel_entries)
{
    // Only as many jobs as the group's entries can keep busy: each extra thread needs a few entries
    // to be worth its wake-up, and a pass whose groups are all serial (or empty) starts none.
    const u32 useful = parallel_entries / UPDATE_QUEUE_ENTRIES_PER_WORKER;
    if (useful <= m_PassJobs || m_PassJobs >= m_PassJobsMax)
        return;
    SCpuFragmentSystem* system = CpuFragmentGetSystem();
    if (!system)
    {
        m_PassJobsMax = 0;
        return;
    }
    static const u32 s_CallProxyHash = HashString("CallProxy");
    SCpuFragmentHandle call_proxy;
    if (CpuFragmentFindProgramInSystem(system, s_CallProxyHash, &call_proxy) != 0)
    {
        m_PassJobsMax = 0;
        return;
    }
    if (m_PassJobsMax == UPDATE_QUEUE_MAX_WORKER_JOBS + 1)
    {
        const u32 threads = CpuFragmentGetThreadCount(system);
        const u32 fragmentcount = threads > 0 ? threads - 1 : 0;
        VD_ASSERT(fragmentcount <= 16);
        m_PassJobsMax = std::min(fragmentcount, UPDATE_QUEUE_MAX_WORKER_JOBS);
    }
    const u32 wanted = std::min(useful, m_PassJobsMax);
    // A job of an earlier pass that has not been picked up yet joins this pass instead.
    for (i32 i = std::max(m_JobsOutstanding.load(std::memory_order_acquire), i32(m_PassJobs)); i < i32(wanted); ++i)
    {
        m_JobsOutstanding.fetch_add(1, std::memory_order_acq_rel);
        SCallProxyParams params = {&CUpdateQueue::WorkerJob, u64(reinterpret_cast<uintptr_t>(this)), nullptr};
        if (CpuFragmentRunProgramHandle(&call_proxy, &params, sizeof(params)) != 0)
        {
            m_JobsOutstanding.fetch_sub(1, std::memory_order_acq_rel);
            m_PassJobsMax = m_PassJobs;
            break;
        }
    }
    m_PassJobs = std::max(m_PassJobs, wanted);
    m_PassThreads = 1 + m_PassJobs;
}

void CUpdateQueue::FindRange(u32 first_prio, u32 last_prio, SUpdateQueueEntry** begin, SUpdateQueueEntry** end) const
{
    SUpdateQueueEntry* sorted_end = m_Current + m_SortedCount;
    *begin = std::lower_bound(m_Current, sorted_end, first_prio,
                              [](const SUpdateQueueEntry& e, u32 p) { return e.m_Priority < p; });
    *end = std::upper_bound(*begin, sorted_end, last_prio,
                            [](u32 p, const SUpdateQueueEntry& e) { return p < e.m_Priority; });
}

void CUpdateQueue::Execute(u32 first_prio, u32 last_prio, void* context)
{
    CGameObjectFactory* factory = CGameObjectFactory::GetInstance();
    const u32 thread_id = ThreadGetCurrentID();
    bool mark_factory = factory && !factory->IsUpdateInProgress() && thread_id == GameObjectGetMainThreadId();
    if (mark_factory)
        factory->SetUpdateInProgress(true);
    if (first_prio == 0)
        ++m_FrameCounter;
    m_PassThreadId.store(thread_id, std::memory_order_release);
    m_Executing.store(1, std::memory_order_release);
    m_Context = context;
    // Read once per pass. Like the context, the workers read it only after taking an entry, which the
    // batch word's and the queues' release stores publish after these writes.
    m_PassRecordTicks = m_RecordTicks || UpdateQueueProfileDisplayFlag();
    m_ThreadCounter.store(1, std::memory_order_release);
    m_Batch.store(0, std::memory_order_release);
    // Worker jobs start with the first group that has parallel work for them.
    m_PassJobs = 0;
    m_PassJobsMax = UPDATE_QUEUE_MAX_WORKER_JOBS + 1;
    m_PassThreads = 1;

    const SUpdateGroup* const groups_begin = m_Groups;
    const SUpdateGroup* const groups_end = m_Groups + m_GroupCount;
    const SUpdateGroup* group = std::lower_bound(groups_begin, groups_end, first_prio,
                                                 [](const SUpdateGroup& g, u32 p) { return g.m_Priority < p; });
    for (; group < groups_end && group->m_Priority <= last_prio; ++group)
    {
        // Within a group the parallel entries come first (the ordering key), then the serial ones.
        SUpdateQueueEntry* parallel_begin = m_Current + group->m_Begin;
        SUpdateQueueEntry* serial_begin = m_Current + group->m_SerialBegin;
        SUpdateQueueEntry* group_end = m_Current + group->m_End;
        if (serial_begin != parallel_begin)
        {
            StartWorkerJobs(u32(serial_begin - parallel_begin));
            PublishBatch(parallel_begin, serial_begin);
        }
        for (SUpdateQueueEntry* entry = serial_begin; entry < group_end; ++entry)
        {
            PrefetchEntryObject(entry, group_end);
            if (entry->IsDue(m_FrameCounter))
                ExecuteEntry(entry, 1);
        }
        // The group's barrier: its serial and ordinary parallel entries end before the next priority.
        HelpExecute(1, false);
        WaitUntilIdle();
    }
    // Tasks queued for this pass and the anytime entries all end with the pass. A queued entry is
    // counted from before its push until after its run, and an entry that queues a task does so while
    // it runs, so the count reaches 0 only once nothing is queued or running.
    for (u32 spins = 0; m_Queued.load(std::memory_order_seq_cst) != 0; ++spins)
    {
        if (HelpExecute(1, true))
            spins = 0;
        else
            SpinOrYield(spins);
    }
    VD_ASSERT_MSG(m_ExecuteQueue.Empty(), "m_ExecuteQueue.empty()");
    VD_ASSERT_MSG(m_ExecuteAnytimeQueue.Empty(), "m_ExecuteAnytimeQueue.empty()");
    m_Executing.store(0, std::memory_order_release);
    m_Context = nullptr;
    if (UpdateQueueProfileDisplayFlag())
        DisplayProfile(first_prio, last_prio);
    if (mark_factory)
        factory->SetUpdateInProgress(false);
}
