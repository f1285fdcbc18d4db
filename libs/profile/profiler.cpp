// Profiler record operations: scopes per thread, tracing, marks, limits, queries and the XML call
// graph.
#include <cstring>

#include "libs/corelibs/container/array.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"
#include "libs/profile/profiler_local.h"


namespace
{
thread_local u32 t_ContextId = 0;

inline bool Tracing(const SProfiler* profiler)
{
    return (__atomic_load_n(&profiler->m_Flags, __ATOMIC_RELAXED) & PROFILER_FLAG_TRACING) != 0;
}

inline bool Halting(const SProfiler* profiler)
{
    return (__atomic_load_n(&profiler->m_Flags, __ATOMIC_RELAXED) & PROFILER_FLAG_HALTING) != 0;
}

void SetFlag(SProfiler* profiler, u32 flag) { __atomic_fetch_or(&profiler->m_Flags, flag, __ATOMIC_RELAXED); }
void ClearFlag(SProfiler* profiler, u32 flag) { __atomic_fetch_and(&profiler->m_Flags, ~flag, __ATOMIC_RELAXED); }

// The entry of a scope index that the current profiler knows, else null.
SProfilerEntry* EntryOf(SProfiler* profiler, i32 scope_index)
{
    if (scope_index < 0 || !profiler->m_Entries)
        return nullptr;
    if (u32(scope_index) >= __atomic_load_n(&profiler->m_NextEntry, __ATOMIC_ACQUIRE))
        return nullptr;
    return &profiler->m_Entries[scope_index];
}

SProfilerScopeInfo InfoOf(i32 scope_index, const SProfilerEntry* entry)
{
    return {scope_index, entry->m_Name, entry->m_File, entry->m_Line};
}

void AppendEvent(SProfiler* profiler, SProfilerThreadSlot* slot, u32 index, u64 time)
{
    if (!Tracing(profiler) || slot->m_NumEvents >= profiler->m_MaxEventsPerThread)
        return;
    slot->m_Events[slot->m_NumEvents].m_Index = index;
    slot->m_Events[slot->m_NumEvents].m_Reserved = 0;
    slot->m_Events[slot->m_NumEvents].m_Time = time;
    ++slot->m_NumEvents;
}

u32 LimitTicksFromMs(f32 limit_ms)
{
    f64 whole_ms = f64(i64(limit_ms));
    f64 ticks = whole_ms * f64(TimerGetFrequency()) * 0.001;
    if (ticks <= 0.0)
        return 0;
    if (ticks >= 4294967295.0)
        return PROFILER_NO_LIMIT;
    return u32(ticks);
}

f64 Seconds(u64 ticks) { return f64(ticks) / f64(TimerGetFrequency()); }

void FillReport(SProfiler* profiler, u32 context_id, u32 entry_index, const SProfilerThreadSlot* slot,
                SProfilerScopeReport* report)
{
    const SProfilerEntry* entry = &profiler->m_Entries[entry_index];
    report->m_Index = i32(entry_index);
    report->m_LimitTicks = entry->m_LimitTicks;
    report->m_Name = entry->m_Name;
    report->m_File = entry->m_File;
    report->m_Line = entry->m_Line;
    report->m_ContextId = context_id;
    report->m_Count = slot && slot->m_Accumulators ? slot->m_Accumulators[entry_index].m_Count : 0;
    report->m_Ticks = slot && slot->m_Accumulators ? slot->m_Accumulators[entry_index].m_Ticks : 0;
    report->m_NumMatches = 1;
}
} // namespace

SProfiler* ProfilerGet() { return g_ProfilerCtx.m_Profiler; }

u32 ProfilerGetThreadContext()
{
    SProfiler* profiler = g_ProfilerCtx.m_Profiler;
    if (!profiler)
        return 0;
    if (t_ContextId < profiler->m_FirstThreadID)
        t_ContextId = profiler->m_LibRegisterThread(profiler);
    return t_ContextId;
}

SProfilerThreadSlot* ProfilerGetThreadSlot(u32 context_id)
{
    SProfiler* profiler = g_ProfilerCtx.m_Profiler;
    if (!profiler || context_id == 0)
        return nullptr;
    VD_ASSERT(context_id >= g_ProfilerCtx.m_Profiler->m_FirstThreadID);
    return profiler->m_LibGetSlot(profiler, context_id);
}

// ---- Scopes ----

namespace
{
// The slot a scope entry or exit works on, after its hook has been called; null when the profiler,
// the entry or the thread's slot is missing.
SProfilerThreadSlot* HookedSlot(SProfiler* profiler, u32 context_id, i32 scope_index, u64 time, bool begin)
{
    if (!profiler)
        return nullptr;
    SProfilerEntry* entry = EntryOf(profiler, scope_index);
    SProfilerThreadSlot* slot = ProfilerGetThreadSlot(context_id);
    if (!entry || !slot)
        return nullptr;
    ProfilerScopeHook hook = begin ? profiler->m_BeginHook : profiler->m_EndHook;
    if (hook)
    {
        SProfilerScopeInfo info = InfoOf(scope_index, entry);
        hook(context_id, time, &info, entry);
    }
    return slot;
}
} // namespace

void ProfilerScopeBeginForContext(u32 context_id, i32 scope_index, u64 time)
{
    SProfiler* profiler = g_ProfilerCtx.m_Profiler;
    SProfilerThreadSlot* slot = HookedSlot(profiler, context_id, scope_index, time, true);
    if (!slot)
        return;
    if (slot->m_Depth == 0 && Halting(profiler))
        return;
    ++slot->m_Depth;
    AppendEvent(profiler, slot, u32(scope_index) | PROFILER_EVENT_ENTER, time);
}

void ProfilerScopeEndForContext(u32 context_id, i32 scope_index, u64 time)
{
    SProfiler* profiler = g_ProfilerCtx.m_Profiler;
    SProfilerThreadSlot* slot = HookedSlot(profiler, context_id, scope_index, time, false);
    if (!slot || slot->m_Depth == 0)
        return;
    AppendEvent(profiler, slot, u32(scope_index), time);
    --slot->m_Depth;
}

void ProfilerScopeAddTimeForContext(u32 context_id, i32 scope_index, u64 ticks)
{
    SProfiler* profiler = g_ProfilerCtx.m_Profiler;
    if (!profiler)
        return;
    SProfilerEntry* entry = EntryOf(profiler, scope_index);
    SProfilerThreadSlot* slot = ProfilerGetThreadSlot(context_id);
    if (!entry || !slot || !slot->m_Accumulators)
        return;
    SProfilerAccumulator* accumulator = &slot->m_Accumulators[scope_index];
    ++accumulator->m_Count;
    accumulator->m_Ticks += ticks;
    if (profiler->m_LimitHook && accumulator->m_Ticks >= entry->m_LimitTicks)
    {
        SProfilerScopeReport report;
        FillReport(profiler, context_id, u32(scope_index), slot, &report);
        profiler->m_LimitHook(profiler->m_LimitHookUserData, &report);
    }
}

void ProfilerScopeAddTimeWithLimitForContext(u32 context_id, i32 scope_index, u64 ticks, f32 limit_ms)
{
    SProfiler* profiler = g_ProfilerCtx.m_Profiler;
    if (!profiler)
        return;
    if (SProfilerEntry* entry = EntryOf(profiler, scope_index))
        entry->m_LimitTicks = LimitTicksFromMs(limit_ms);
    ProfilerScopeAddTimeForContext(context_id, scope_index, ticks);
}

void ProfilerScopeBegin(i32 scope_index, u64 time)
{
    if (scope_index >= 0)
        ProfilerScopeBeginForContext(ProfilerGetThreadContext(), scope_index, time);
}

void ProfilerScopeEnd(i32 scope_index, u64 time)
{
    if (scope_index >= 0)
        ProfilerScopeEndForContext(ProfilerGetThreadContext(), scope_index, time);
}

void ProfilerScopeAddTime(i32 scope_index, u64 ticks)
{
    if (scope_index >= 0)
        ProfilerScopeAddTimeForContext(ProfilerGetThreadContext(), scope_index, ticks);
}

void ProfilerScopeAddTimeWithLimit(i32 scope_index, u64 ticks, f32 limit_ms)
{
    if (scope_index >= 0)
        ProfilerScopeAddTimeWithLimitForContext(ProfilerGetThreadContext(), scope_index, ticks, limit_ms);
}

// ---- Record operations ----

void ProfilerInitDefaultParams(SProfilerInitParams* params)
{
    params->m_Allocator = AllocatorGetDefault();
    params->m_NumEntries = 128;
    params->m_MaxEventsPerThread = 128;
}

SProfiler* ProfilerInit(const SProfilerInitParams& params)
{
    SProfiler* profiler = g_ProfilerCtx.m_Profiler;
    if (!profiler)
        return nullptr;
    VD_ASSERT(profiler->m_BigLock == nullptr);
    if (profiler->m_BigLock)
        return profiler;
    profiler->m_BigLock = ThreadMutexCreate();
    profiler->m_Allocator = params.m_Allocator ? params.m_Allocator : AllocatorGetDefault();
    profiler->m_NumEntriesAllocated = params.m_NumEntries;
    profiler->m_MaxEventsPerThread = params.m_MaxEventsPerThread;
    ClearFlag(profiler, PROFILER_FLAG_WARNED_ENTRIES);
    u64 entry_bytes = u64(params.m_NumEntries) * sizeof(SProfilerEntry);
    SProfilerEntry* entries = nullptr;
    if (entry_bytes)
    {
        entries = static_cast<SProfilerEntry*>(AllocatorAlloc(profiler->m_Allocator, entry_bytes, 8));
        if (entries)
            memset(entries, 0, entry_bytes);
        else
            profiler->m_NumEntriesAllocated = 0;
    }
    profiler->m_NextEntry = 0;
    profiler->m_NextThreadID = 0;
    profiler->m_FirstThreadID = profiler->m_NextContextId;
    __atomic_store_n(&profiler->m_Entries, entries, __ATOMIC_RELEASE);
    profiler->m_LibInitEnd(profiler);
    profiler->m_GetThreadName = ThreadGetName;
    return profiler;
}

void ProfilerDeinit(SProfiler* profiler)
{
    VD_ASSERT(profiler);
    if (!profiler)
        return;
    profiler->m_LibDeinitStart(profiler);
    profiler->m_NextContextId = profiler->m_FirstThreadID + profiler->m_NextThreadID;
    VD_ASSERT(profiler->m_BigLock != 0);
    for (u32 i = 0; i < profiler->m_NextThreadID; ++i)
    {
        SProfilerThreadSlot* slot = &profiler->m_Threads[i];
        AllocatorFree(profiler->m_Allocator, slot->m_StartMarks);
        AllocatorFree(profiler->m_Allocator, slot->m_Accumulators);
        AllocatorFree(profiler->m_Allocator, slot->m_Events);
        slot->m_StartMarks = nullptr;
        slot->m_Accumulators = nullptr;
        slot->m_Events = nullptr;
        slot->m_Name[0] = 0;
    }
    // Nothing may point into the freed tables until the next initialisation.
    __atomic_store_n(&profiler->m_NextThreadID, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&profiler->m_NextEntry, 0u, __ATOMIC_RELEASE);
    profiler->m_FirstThreadID = profiler->m_NextContextId;
    AllocatorFree(profiler->m_Allocator, profiler->m_Entries);
    __atomic_store_n(&profiler->m_Entries, static_cast<SProfilerEntry*>(nullptr), __ATOMIC_RELEASE);
    if (profiler->m_BigLock)
        ThreadMutexDestroy(profiler->m_BigLock);
    profiler->m_BigLock = nullptr;
    profiler->m_Flags = 0;
}

void ProfilerSetBeginHook(SProfiler* profiler, ProfilerScopeHook hook)
{
    VD_ASSERT(profiler);
    if (profiler)
        profiler->m_BeginHook = hook;
}

void ProfilerSetEndHook(SProfiler* profiler, ProfilerScopeHook hook)
{
    VD_ASSERT(profiler);
    if (profiler)
        profiler->m_EndHook = hook;
}

void ProfilerSetThreadHook(SProfiler* profiler, ProfilerThreadHook hook)
{
    VD_ASSERT(profiler);
    if (profiler)
        profiler->m_ThreadHook = hook;
}

void ProfilerSetLimitHook(SProfiler* profiler, ProfilerLimitHook hook, void* user_data)
{
    VD_ASSERT(profiler);
    if (!profiler)
        return;
    profiler->m_LimitHook = hook;
    profiler->m_LimitHookUserData = user_data;
}

void ProfilerSetThreadName(SProfiler* profiler, const char* name)
{
    VD_ASSERT(profiler);
    if (profiler)
        profiler->m_LibNameThread(profiler, name);
}

void ProfilerMarkFrame(SProfiler* profiler)
{
    VD_ASSERT(profiler);
    if (profiler && profiler->m_NumFrameMarks < PROFILER_MAX_MARKS)
        profiler->m_FrameMarks[profiler->m_NumFrameMarks++] = TimerGetTicks();
}

void ProfilerMarkThreadStart(SProfiler* profiler, u32 context_id, u64 time)
{
    VD_ASSERT(profiler);
    if (!profiler)
        return;
    SProfilerThreadSlot* slot = profiler->m_LibGetSlot(profiler, context_id);
    if (!slot)
        return;
    if (!slot->m_StartMarks)
    {
        slot->m_StartMarks =
            static_cast<u64*>(AllocatorAlloc(profiler->m_Allocator, PROFILER_MAX_MARKS * sizeof(u64), 8));
        if (!slot->m_StartMarks)
            return;
    }
    if (slot->m_NumStartMarks < PROFILER_MAX_MARKS)
        slot->m_StartMarks[slot->m_NumStartMarks++] = time;
}

void ProfilerHaltThreads(SProfiler* profiler)
{
    SetFlag(profiler, PROFILER_FLAG_HALTING);
    for (u32 waited = 0; waited <= 5000; waited += 4)
    {
        bool all_out = true;
        u32 count = __atomic_load_n(&profiler->m_NextThreadID, __ATOMIC_ACQUIRE);
        for (u32 i = 0; i < count && all_out; ++i)
            all_out = __atomic_load_n(&profiler->m_Threads[i].m_Depth, __ATOMIC_RELAXED) == 0;
        if (all_out)
            return;
        ThreadSleep(4);
        VD_LOG_VERBOSE("PROFILER", "Waiting for threads to finish...");
    }
    VD_LOG_WARNING("PROFILER", "Unable to halt all threads; trace might be incomplete");
}

void ProfilerStartTracing(SProfiler* profiler)
{
    VD_ASSERT(profiler);
    if (!profiler || !profiler->m_BigLock)
        return;
    ThreadMutexLock(profiler->m_BigLock);
    VD_VERIFY_TEXT_OR(!Tracing(profiler), "profiler->m_Tracing == 0", ThreadMutexUnlock(profiler->m_BigLock);
                      return);
    ProfilerHaltThreads(profiler);
    for (u32 i = 0; i < profiler->m_NextThreadID; ++i)
    {
        profiler->m_Threads[i].m_NumEvents = 0;
        profiler->m_Threads[i].m_NumStartMarks = 0;
    }
    profiler->m_NumFrameMarks = 0;
    ClearFlag(profiler, PROFILER_FLAG_HALTING);
    SetFlag(profiler, PROFILER_FLAG_TRACING);
    ThreadMutexUnlock(profiler->m_BigLock);
}

void ProfilerWarnOutOfEntries(SProfiler* profiler)
{
    if (!profiler)
        return;
    if (profiler->m_NextEntry < profiler->m_NumEntriesAllocated)
        return;
    u32 before = __atomic_fetch_or(&profiler->m_Flags, PROFILER_FLAG_WARNED_ENTRIES, __ATOMIC_RELAXED);
    if (!(before & PROFILER_FLAG_WARNED_ENTRIES))
        VD_LOG_WARNING("PROFILE", "The profiler is out of scope entries. %d entries are allocated, given by "
                                  "SProfilerInitParams()", i32(profiler->m_NumEntriesAllocated));
}

void ProfilerStopTracing(SProfiler* profiler)
{
    VD_ASSERT(profiler);
    if (!profiler || !profiler->m_BigLock)
        return;
    ThreadMutexLock(profiler->m_BigLock);
    VD_VERIFY_TEXT_OR(Tracing(profiler), "profiler->m_Tracing == 1", ThreadMutexUnlock(profiler->m_BigLock);
                      return);
    ProfilerWarnOutOfEntries(profiler);
    ClearFlag(profiler, PROFILER_FLAG_TRACING);
    ThreadMutexUnlock(profiler->m_BigLock);
}

bool ProfilerIsTracing(const SProfiler* profiler) { return profiler && Tracing(profiler); }

void ProfilerResetCounters(SProfiler* profiler)
{
    VD_ASSERT(profiler);
    if (!profiler)
        return;
    for (u32 i = 0; i < profiler->m_NextThreadID; ++i)
        if (profiler->m_Threads[i].m_Accumulators)
            memset(profiler->m_Threads[i].m_Accumulators, 0,
                   u64(profiler->m_NumEntriesAllocated) * sizeof(SProfilerAccumulator));
}

void ProfilerClearHalt(SProfiler* profiler)
{
    if (profiler)
        ClearFlag(profiler, PROFILER_FLAG_HALTING);
}

void ProfilerWriteXml(SProfiler* profiler, FILE* file)
{
    VD_ASSERT(profiler);
    VD_ASSERT(file != 0);
    if (!profiler || !file)
        return;
    ProfilerHaltThreads(profiler);
    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", file);
    fputs("<callgraph>\n", file);
    fputs("<functions>\n", file);
    for (u32 i = 0; i < profiler->m_NextEntry; ++i)
    {
        const SProfilerEntry* entry = &profiler->m_Entries[i];
        f64 limit_ms =
            entry->m_LimitTicks > 0x3FFFFFFEu ? 0.0 : f64(entry->m_LimitTicks) * 1000.0 / f64(TimerGetFrequency());
        fprintf(file, "%s %.2f\n", entry->m_Name ? entry->m_Name : "", limit_ms);
    }
    fputs("</functions>\n", file);
    fputs("<framestart>\n", file);
    for (u32 i = 0; i < profiler->m_NumFrameMarks; ++i)
        fprintf(file, "%f\n", Seconds(profiler->m_FrameMarks[i]));
    fputs("</framestart>\n", file);
    for (u32 t = 0; t < profiler->m_NextThreadID; ++t)
    {
        const SProfilerThreadSlot* slot = &profiler->m_Threads[t];
        if (slot->m_NumStartMarks > 0)
        {
            fprintf(file, "<threadstart thread=\"%s\">\n", slot->m_Name);
            for (u32 i = 0; i < slot->m_NumStartMarks; ++i)
                fprintf(file, "%f\n", Seconds(slot->m_StartMarks[i]));
            fputs("</threadstart>\n", file);
        }
        fprintf(file, "<trace thread=\"%s\">\n", slot->m_Name);
        for (u32 i = 0; i < slot->m_NumEvents; ++i)
        {
            const SProfilerEvent& event = slot->m_Events[i];
            bool enter = (event.m_Index & PROFILER_EVENT_ENTER) != 0;
            fprintf(file, "%c %d %f\n", enter ? 'E' : 'L', i32(event.m_Index & ~PROFILER_EVENT_ENTER),
                    Seconds(event.m_Time));
        }
        fputs("</trace>\n", file);
    }
    fputs("</callgraph>\n", file);
    ClearFlag(profiler, PROFILER_FLAG_HALTING);
}

u32 ProfilerGetNumEntries(const SProfiler* profiler) { return profiler ? profiler->m_NextEntry : 0; }

u32 ProfilerGetNumThreads(const SProfiler* profiler) { return profiler ? profiler->m_NextThreadID : 0; }

u64 ProfilerCallLibrary1(SProfiler* profiler, u64 a, u64 b, u64 c) { return profiler->m_LibCall1(profiler, a, b, c); }

u64 ProfilerCallLibrary2(SProfiler* profiler, u64 a, u64 b, u64 c) { return profiler->m_LibCall2(profiler, a, b, c); }

u64 ProfilerCallLibrary3(SProfiler* profiler, u64 a, u64 b, u64 c) { return profiler->m_LibCall3(profiler, a, b, c); }

void ProfilerGetScopeInfo(SProfiler* profiler, u32 context_id, u32 entry_index, SProfilerScopeReport* report)
{
    VD_ASSERT(profiler);
    i64 actual_thread_id = i64(context_id) - i64(profiler->m_FirstThreadID);
    VD_ASSERT(actual_thread_id >= 0 && actual_thread_id < profiler->m_NextThreadID);
    VD_ASSERT(entry_index < profiler->m_NextEntry);
    memset(report, 0, sizeof(*report));
    if (entry_index >= profiler->m_NextEntry)
        return;
    const SProfilerThreadSlot* slot = profiler->m_LibGetSlot(profiler, context_id);
    FillReport(profiler, context_id, entry_index, slot, report);
}

void ProfilerGetScopeInfoByName(SProfiler* profiler, u32 context_id, const char* name, SProfilerScopeReport* report)
{
    VD_ASSERT(profiler);
    memset(report, 0, sizeof(*report));
    if (!profiler || !name)
        return;
    u32 hash = HashString(name);
    const SProfilerThreadSlot* slot = profiler->m_LibGetSlot(profiler, context_id);
    for (u32 i = 0; i < profiler->m_NextEntry; ++i)
    {
        if (profiler->m_Entries[i].m_NameHash != hash)
            continue;
        if (report->m_NumMatches == 0)
        {
            FillReport(profiler, context_id, i, slot, report);
            continue;
        }
        report->m_Index = PROFILER_SCOPE_INDEX_SEVERAL;
        ++report->m_NumMatches;
        if (slot && slot->m_Accumulators)
        {
            report->m_Count += slot->m_Accumulators[i].m_Count;
            report->m_Ticks += slot->m_Accumulators[i].m_Ticks;
        }
    }
}

u32 ProfilerCountEntriesWithName(SProfiler* profiler, const char* name)
{
    if (!profiler || !name)
        return 0;
    u32 hash = HashString(name);
    u32 count = 0;
    for (u32 i = 0; i < profiler->m_NextEntry; ++i)
        count += profiler->m_Entries[i].m_NameHash == hash;
    return count;
}

i32 ProfilerFindThread(SProfiler* profiler, const char* name)
{
    if (!profiler || !name)
        return -1;
    for (u32 i = 0; i < profiler->m_NextThreadID; ++i)
        if (!strcmp(profiler->m_Threads[i].m_Name, name))
            return i32(profiler->m_FirstThreadID + i);
    return -1;
}

u32 ProfilerHashName(const char* name) { return HashString(name); }

void ProfilerSetScopeLimit(SProfiler* profiler, u32 entry_index, f32 limit_ms)
{
    VD_ASSERT(profiler);
    if (profiler && entry_index < profiler->m_NextEntry)
        profiler->m_Entries[entry_index].m_LimitTicks = LimitTicksFromMs(limit_ms);
}

#if !VD_BUILD_FINAL
CProfilerScope::CProfilerScope(SProfilerScopeDesc* desc)
{
    if (__atomic_load_n(&desc->m_Index, __ATOMIC_ACQUIRE) < 0)
        ProfilerRegisterScope(desc);
    m_Index = __atomic_load_n(&desc->m_Index, __ATOMIC_ACQUIRE);
    m_Start = TimerGetTicks();
    ProfilerScopeBegin(m_Index, m_Start);
}

CProfilerScope::CProfilerScope(SProfilerScopeDesc* desc, f32 budget_ms) : CProfilerScope(desc)
{
    m_BudgetMs = budget_ms;
}

CProfilerScope::~CProfilerScope()
{
    u64 end = TimerGetTicks();
    if (m_BudgetMs >= 1.0f)
        ProfilerScopeAddTimeWithLimit(m_Index, end - m_Start, m_BudgetMs);
    else
        ProfilerScopeAddTime(m_Index, end - m_Start);
    ProfilerScopeEnd(m_Index, end);
}
#endif
