// The profiler context library, built into the program: it owns the one profiler record of the
// process, registers scope descriptors on first use, and hands out context ids and thread slots.
#include <atomic>
#include <cstring>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/profile/profiler.h"
#include "libs/profile/profiler_local.h"

SProfilerContext g_ProfilerCtx = {nullptr, nullptr, nullptr, nullptr};

namespace
{
SProfiler s_Profiler;
// Guards descriptor registration and thread-slot hand-out.
i32 s_RegisterLock = 0;
// Every descriptor that ever registered, so a new initialisation can send them through again.
SProfilerScopeDesc* s_RegisteredDescs = nullptr;
bool s_WarnedThreads = false;

constexpr u32 DESC_LINKED = 1;

void LibInit(SProfiler* profiler, SProfilerScopeDesc* first, SProfilerScopeDesc* end)
{
    (void)profiler;
    (void)first;
    (void)end;
}

void LibShutdown(SProfiler* profiler, SProfilerScopeDesc* first, u64 value1, u64 value2)
{
    (void)profiler;
    (void)first;
    (void)value1;
    (void)value2;
}

// Context ids start at 1, so the thread-local value 0 always means "not registered".
u32 LibRegisterThread(SProfiler* profiler)
{
    ThreadSpinWordLock(&s_RegisterLock);
    u32 slot_index = __atomic_load_n(&profiler->m_NextThreadID, __ATOMIC_ACQUIRE);
    if (!profiler->m_Entries || slot_index >= PROFILER_MAX_THREADS)
    {
        if (profiler->m_Entries && !s_WarnedThreads)
        {
            s_WarnedThreads = true;
            VD_LOG_WARNING("PROFILER", "All %u profiler thread slots are taken; thread %s is not profiled",
                           PROFILER_MAX_THREADS, ThreadGetName());
        }
        ThreadSpinWordUnlock(&s_RegisterLock);
        return 0;
    }
    SProfilerThreadSlot* slot = &profiler->m_Threads[slot_index];
    SAllocator* allocator = profiler->m_Allocator;
    u64 accumulator_bytes = u64(profiler->m_NumEntriesAllocated) * sizeof(SProfilerAccumulator);
    u64 event_bytes = u64(profiler->m_MaxEventsPerThread) * sizeof(SProfilerEvent);
    void* accumulators = accumulator_bytes ? AllocatorAlloc(allocator, accumulator_bytes, 16) : nullptr;
    void* events = event_bytes ? AllocatorAlloc(allocator, event_bytes, 16) : nullptr;
    if ((accumulator_bytes && !accumulators) || (event_bytes && !events))
    {
        AllocatorFree(allocator, accumulators);
        AllocatorFree(allocator, events);
        ThreadSpinWordUnlock(&s_RegisterLock);
        return 0;
    }
    if (accumulators)
        memset(accumulators, 0, accumulator_bytes);
    slot->m_Accumulators = static_cast<SProfilerAccumulator*>(accumulators);
    slot->m_Events = static_cast<SProfilerEvent*>(events);
    slot->m_Depth = 0;
    slot->m_NumEvents = 0;
    slot->m_StartMarks = nullptr;
    slot->m_NumStartMarks = 0;
    const char* name = profiler->m_GetThreadName ? profiler->m_GetThreadName() : nullptr;
    snprintf(slot->m_Name, sizeof(slot->m_Name), "%s", name ? name : "");
    __atomic_store_n(&profiler->m_NextThreadID, slot_index + 1, __ATOMIC_RELEASE);
    u32 id = profiler->m_FirstThreadID + slot_index;
    ThreadSpinWordUnlock(&s_RegisterLock);
    return id;
}

SProfilerThreadSlot* LibGetSlot(SProfiler* profiler, u32 context_id)
{
    if (context_id < profiler->m_FirstThreadID)
        return nullptr;
    u32 index = context_id - profiler->m_FirstThreadID;
    if (index >= __atomic_load_n(&profiler->m_NextThreadID, __ATOMIC_ACQUIRE))
        return nullptr;
    return &profiler->m_Threads[index];
}

void LibNameThread(SProfiler* profiler, const char* name)
{
    u32 id = ProfilerGetThreadContext();
    SProfilerThreadSlot* slot = LibGetSlot(profiler, id);
    if (!slot)
        return;
    snprintf(slot->m_Name, sizeof(slot->m_Name), "%s", name ? name : "");
    if (profiler->m_ThreadHook)
        profiler->m_ThreadHook(id, slot->m_Name);
}

u64 LibCallNothing(SProfiler* profiler, u64 a, u64 b, u64 c)
{
    (void)profiler;
    (void)a;
    (void)b;
    (void)c;
    return 0;
}

void LibInitEnd(SProfiler* profiler)
{
    (void)profiler;
    s_WarnedThreads = false;
}

// Registered descriptors hold indices into the table that is about to go: they register again on
// their next use.
void LibDeinitStart(SProfiler* profiler)
{
    (void)profiler;
    ThreadSpinWordLock(&s_RegisterLock);
    for (SProfilerScopeDesc* desc = s_RegisteredDescs; desc; desc = desc->m_NextRegistered)
        __atomic_store_n(&desc->m_Index, -1, __ATOMIC_RELEASE);
    ThreadSpinWordUnlock(&s_RegisterLock);
}
} // namespace

void ProfilerContextLoad(SProfilerContext* context)
{
    if (context->m_Profiler)
        return;
    SProfiler* profiler = &s_Profiler;
    profiler->m_NextContextId = 1;
    profiler->m_FirstThreadID = 1;
    profiler->m_LibInit = LibInit;
    profiler->m_LibShutdown = LibShutdown;
    profiler->m_LibRegisterThread = LibRegisterThread;
    profiler->m_LibGetSlot = LibGetSlot;
    profiler->m_LibNameThread = LibNameThread;
    profiler->m_LibCall1 = LibCallNothing;
    profiler->m_LibCall2 = LibCallNothing;
    profiler->m_LibCall3 = LibCallNothing;
    profiler->m_LibInitEnd = LibInitEnd;
    profiler->m_LibDeinitStart = LibDeinitStart;
    context->m_Profiler = profiler;
    context->m_FirstDesc = nullptr;
    context->m_EndDesc = nullptr;
    context->m_Library = profiler;
    profiler->m_LibInit(profiler, context->m_FirstDesc, context->m_EndDesc);
}

void ProfilerContextUnload(SProfilerContext* context, u64 value1, u64 value2)
{
    if (context->m_Profiler)
        context->m_Profiler->m_LibShutdown(context->m_Profiler, context->m_FirstDesc, value1, value2);
    context->m_Profiler = nullptr;
    context->m_Library = nullptr;
}

// The record exists from static initialisation on, as the shared context library makes it.
namespace
{
struct SProfilerContextLoader
{
    SProfilerContextLoader() { ProfilerContextLoad(&g_ProfilerCtx); }
};
SProfilerContextLoader s_Loader;
} // namespace

void ProfilerRegisterScope(SProfilerScopeDesc* desc)
{
    SProfiler* profiler = g_ProfilerCtx.m_Profiler;
    if (!desc || !profiler || !__atomic_load_n(&profiler->m_Entries, __ATOMIC_ACQUIRE))
        return;
    ThreadSpinWordLock(&s_RegisterLock);
    if (desc->m_Index < 0 && profiler->m_Entries)
    {
        if (desc->m_Reserved0 != DESC_LINKED)
        {
            desc->m_Reserved0 = DESC_LINKED;
            desc->m_NextRegistered = s_RegisteredDescs;
            s_RegisteredDescs = desc;
        }
        u32 index = profiler->m_NextEntry;
        if (index < profiler->m_NumEntriesAllocated)
        {
            SProfilerEntry* entry = &profiler->m_Entries[index];
            entry->m_Name = desc->m_Name;
            entry->m_File = desc->m_File;
            entry->m_Line = desc->m_Line;
            entry->m_NameHash = desc->m_Name ? HashString(desc->m_Name) : 0;
            entry->m_LimitTicks = PROFILER_NO_LIMIT;
            __atomic_store_n(&profiler->m_NextEntry, index + 1, __ATOMIC_RELEASE);
            __atomic_store_n(&desc->m_Index, i32(index), __ATOMIC_RELEASE);
        }
        else
        {
            ThreadSpinWordUnlock(&s_RegisterLock);
            ProfilerWarnOutOfEntries(profiler);
            return;
        }
    }
    ThreadSpinWordUnlock(&s_RegisterLock);
}
