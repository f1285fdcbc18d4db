// Profiler: named code scopes timed per thread (count and total ticks), optional tracing of every
// scope entry and exit, frame and thread-start marks, hooks, and the call graph written as XML.
#pragma once

#include <cstddef>
#include <cstdio>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

constexpr u32 PROFILER_MAX_THREADS = 32;
constexpr u32 PROFILER_MAX_MARKS = 16384;
constexpr u32 PROFILER_THREAD_NAME_SIZE = 256;
/// Scope report index when several entries share the name.
constexpr i32 PROFILER_SCOPE_INDEX_SEVERAL = -3;
/// Bit 31 of a trace event's index marks an entry into the scope.
constexpr u32 PROFILER_EVENT_ENTER = 0x80000000u;

/// Static descriptor of one measured place; the index is -1 until the profiler registers it.
struct SProfilerScopeDesc
{
    i32 m_Index;
    u32 m_Reserved0;
    const char* m_Name;
    const char* m_File;
    u32 m_Line;
    u32 m_Reserved1;
    SProfilerScopeDesc* m_NextRegistered; ///< the profiler's list of registered descriptors
};
static_assert(sizeof(SProfilerScopeDesc) == 40, "scope descriptors are 40 bytes");

/// Per-entry accumulator of one thread.
struct SProfilerAccumulator
{
    u32 m_Count;
    u32 m_Reserved;
    u64 m_Ticks;
};

/// One trace event: scope index (bit 31 set for an entry), time stamp.
struct SProfilerEvent
{
    u32 m_Index;
    u32 m_Reserved;
    u64 m_Time;
};

struct SProfilerThreadSlot
{
    SProfilerAccumulator* m_Accumulators;
    SProfilerEvent* m_Events;
    u32 m_Depth;
    u32 m_NumEvents;
    char m_Name[PROFILER_THREAD_NAME_SIZE];
    u64* m_StartMarks;
    u32 m_NumStartMarks;
    u32 m_Reserved;
};
static_assert(sizeof(SProfilerThreadSlot) == 296, "thread slots are 296 bytes");

struct SProfilerEntry
{
    const char* m_Name;
    const char* m_File;
    u32 m_Line;
    u32 m_Reserved;
    u32 m_NameHash;
    u32 m_LimitTicks;
};
static_assert(sizeof(SProfilerEntry) == 32, "scope entries are 32 bytes");

/// Passed to the begin and end hooks.
struct SProfilerScopeInfo
{
    i32 m_Index;
    const char* m_Name;
    const char* m_File;
    u32 m_Line;
};

/// Passed to the limit hook and filled by the scope queries.
struct SProfilerScopeReport
{
    i32 m_Index;
    u32 m_LimitTicks;
    const char* m_Name;
    const char* m_File;
    u32 m_Line;
    u32 m_ContextId;
    u32 m_Count;
    u64 m_Ticks;
    u32 m_NumMatches;
};

struct SProfiler;
struct SThreadMutex;

typedef void (*ProfilerScopeHook)(u32 context_id, u64 time, const SProfilerScopeInfo* info, SProfilerEntry* entry);
typedef void (*ProfilerLimitHook)(void* user_data, const SProfilerScopeReport* report);
typedef void (*ProfilerThreadHook)(u32 context_id, const char* name);
typedef const char* (*ProfilerThreadNameFunction)();

/// The profiler record shared by every module of the process; made by the profiler context library.
struct SProfiler
{
    SAllocator* m_Allocator;
    u32 m_NumEntriesAllocated;
    u32 m_MaxEventsPerThread;
    u32 m_NextThreadID;
    u32 m_FirstThreadID;
    u32 m_NextEntry;
    u32 m_NextContextId;
    SProfilerThreadSlot m_Threads[PROFILER_MAX_THREADS];
    SProfilerEntry* m_Entries;
    u64 m_FrameMarks[PROFILER_MAX_MARKS];
    u32 m_NumFrameMarks;
    ProfilerScopeHook m_BeginHook;
    ProfilerScopeHook m_EndHook;
    ProfilerLimitHook m_LimitHook;
    ProfilerThreadHook m_ThreadHook;
    void* m_LimitHookUserData;
    u32 m_Flags;
    SThreadMutex* m_BigLock;
    void (*m_LibInit)(SProfiler* profiler, SProfilerScopeDesc* first, SProfilerScopeDesc* end);
    void (*m_LibShutdown)(SProfiler* profiler, SProfilerScopeDesc* first, u64 value1, u64 value2);
    u32 (*m_LibRegisterThread)(SProfiler* profiler);
    SProfilerThreadSlot* (*m_LibGetSlot)(SProfiler* profiler, u32 context_id);
    void (*m_LibNameThread)(SProfiler* profiler, const char* name);
    u64 (*m_LibCall1)(SProfiler* profiler, u64 a, u64 b, u64 c);
    u64 (*m_LibCall2)(SProfiler* profiler, u64 a, u64 b, u64 c);
    void (*m_LibInitEnd)(SProfiler* profiler);
    void (*m_LibDeinitStart)(SProfiler* profiler);
    u64 (*m_LibCall3)(SProfiler* profiler, u64 a, u64 b, u64 c);
    ProfilerThreadNameFunction m_GetThreadName;
};
static_assert(offsetof(SProfiler, m_Entries) == 9504, "profiler record layout");
static_assert(offsetof(SProfiler, m_BeginHook) == 140592, "profiler record layout");
static_assert(offsetof(SProfiler, m_BigLock) == 140640, "profiler record layout");
static_assert(offsetof(SProfiler, m_GetThreadName) == 140728, "profiler record layout");

enum : u32
{
    PROFILER_FLAG_TRACING = 1u << 0,
    PROFILER_FLAG_HALTING = 1u << 1,
    PROFILER_FLAG_WARNED_ENTRIES = 1u << 2,
};

struct SProfilerInitParams
{
    SAllocator* m_Allocator;
    u32 m_NumEntries;
    u32 m_MaxEventsPerThread;
};

/// The process-wide profiler context.
struct SProfilerContext
{
    SProfiler* m_Profiler;
    SProfilerScopeDesc* m_FirstDesc;
    SProfilerScopeDesc* m_EndDesc;
    void* m_Library;
};
extern SProfilerContext g_ProfilerCtx;

// ---- Context library ----

/// Makes the profiler record available: the context library is built into the program, so this
/// always succeeds; the record is then initialised with the descriptor range.
void ProfilerContextLoad(SProfilerContext* context);
/// Shuts the record down through the library and releases it.
void ProfilerContextUnload(SProfilerContext* context, u64 value1, u64 value2);
/// The profiler record, or null before ProfilerContextLoad.
SProfiler* ProfilerGet();

// ---- Scopes (do nothing for a negative index, without a record, or on a thread without a slot) ----

void ProfilerScopeBegin(i32 scope_index, u64 time);
void ProfilerScopeEnd(i32 scope_index, u64 time);
void ProfilerScopeAddTime(i32 scope_index, u64 ticks);
/// Sets the scope's limit (milliseconds truncated to whole ones), then adds the time.
void ProfilerScopeAddTimeWithLimit(i32 scope_index, u64 ticks, f32 limit_ms);
void ProfilerScopeBeginForContext(u32 context_id, i32 scope_index, u64 time);
void ProfilerScopeEndForContext(u32 context_id, i32 scope_index, u64 time);
void ProfilerScopeAddTimeForContext(u32 context_id, i32 scope_index, u64 ticks);
void ProfilerScopeAddTimeWithLimitForContext(u32 context_id, i32 scope_index, u64 ticks, f32 limit_ms);

/// Context id of the calling thread, registering it with the current profiler first when needed;
/// 0 when there is no record or every thread slot is taken.
u32 ProfilerGetThreadContext();
/// Thread slot of a context id, or null when the id has none.
SProfilerThreadSlot* ProfilerGetThreadSlot(u32 context_id);
/// Registers a descriptor (index -1) with the profiler: gives it the next entry, or leaves it at -1
/// when the entries are used up.
void ProfilerRegisterScope(SProfilerScopeDesc* desc);

// ---- Record operations ----

void ProfilerInitDefaultParams(SProfilerInitParams* params);
/// Initialises the record with the parameters; null when there is no record.
SProfiler* ProfilerInit(const SProfilerInitParams& params);
void ProfilerDeinit(SProfiler* profiler);
void ProfilerSetBeginHook(SProfiler* profiler, ProfilerScopeHook hook);
void ProfilerSetEndHook(SProfiler* profiler, ProfilerScopeHook hook);
void ProfilerSetThreadHook(SProfiler* profiler, ProfilerThreadHook hook);
void ProfilerSetLimitHook(SProfiler* profiler, ProfilerLimitHook hook, void* user_data);
void ProfilerSetThreadName(SProfiler* profiler, const char* name);
void ProfilerMarkFrame(SProfiler* profiler);
void ProfilerMarkThreadStart(SProfiler* profiler, u32 context_id, u64 time);
void ProfilerStartTracing(SProfiler* profiler);
void ProfilerStopTracing(SProfiler* profiler);
bool ProfilerIsTracing(const SProfiler* profiler);
void ProfilerResetCounters(SProfiler* profiler);
void ProfilerClearHalt(SProfiler* profiler);
void ProfilerWarnOutOfEntries(SProfiler* profiler);
/// Waits (at most about five seconds) until no thread is inside a scope; new outermost scopes are
/// held off until the halting flag is cleared.
void ProfilerHaltThreads(SProfiler* profiler);
/// Writes the call graph as XML to an open text file.
void ProfilerWriteXml(SProfiler* profiler, FILE* file);
u32 ProfilerGetNumEntries(const SProfiler* profiler);
u32 ProfilerGetNumThreads(const SProfiler* profiler);
u64 ProfilerCallLibrary1(SProfiler* profiler, u64 a, u64 b, u64 c);
u64 ProfilerCallLibrary2(SProfiler* profiler, u64 a, u64 b, u64 c);
u64 ProfilerCallLibrary3(SProfiler* profiler, u64 a, u64 b, u64 c);
void ProfilerGetScopeInfo(SProfiler* profiler, u32 context_id, u32 entry_index, SProfilerScopeReport* report);
void ProfilerGetScopeInfoByName(SProfiler* profiler, u32 context_id, const char* name, SProfilerScopeReport* report);
u32 ProfilerCountEntriesWithName(SProfiler* profiler, const char* name);
/// Context id of the thread slot with exactly this name, or -1.
i32 ProfilerFindThread(SProfiler* profiler, const char* name);
u32 ProfilerHashName(const char* name);
void ProfilerSetScopeLimit(SProfiler* profiler, u32 entry_index, f32 limit_ms);

#if VD_BUILD_FINAL
#define VD_PROFILE_SCOPE(name)
#define VD_PROFILE_SCOPE_BUDGET(name, budget_ms)
#else
/// RAII measurement of one place: registers its static descriptor on first use, then begins the
/// scope, and on leaving adds the elapsed ticks and ends it.
class CProfilerScope
{
public:
    explicit CProfilerScope(SProfilerScopeDesc* desc);
    /// A scope with an over-limit budget in milliseconds, passed on every close. The profiler keeps its
    /// limits in whole milliseconds, so a budget below 1 ms (which would report every call) is not
    /// applied: such a scope is timed like one without a budget.
    CProfilerScope(SProfilerScopeDesc* desc, f32 budget_ms);
    ~CProfilerScope();
    CProfilerScope(const CProfilerScope&) = delete;
    CProfilerScope& operator=(const CProfilerScope&) = delete;

private:
    i32 m_Index;
    u64 m_Start;
    f32 m_BudgetMs = 0.0f;
};
#define VD_PROFILE_CONCAT2(a, b) a##b
#define VD_PROFILE_CONCAT(a, b) VD_PROFILE_CONCAT2(a, b)
#define VD_PROFILE_SCOPE(name)                                                                               \
    static SProfilerScopeDesc VD_PROFILE_CONCAT(s_ProfileDesc, __LINE__) = {-1, 0, name, __FILE__, __LINE__, 0, \
                                                                            nullptr};                        \
    CProfilerScope VD_PROFILE_CONCAT(profileScope, __LINE__)(&VD_PROFILE_CONCAT(s_ProfileDesc, __LINE__))
/// VD_PROFILE_SCOPE with an over-limit budget in milliseconds.
#define VD_PROFILE_SCOPE_BUDGET(name, budget_ms)                                                             \
    static SProfilerScopeDesc VD_PROFILE_CONCAT(s_ProfileDesc, __LINE__) = {-1, 0, name, __FILE__, __LINE__, 0, \
                                                                            nullptr};                        \
    CProfilerScope VD_PROFILE_CONCAT(profileScope, __LINE__)(&VD_PROFILE_CONCAT(s_ProfileDesc, __LINE__),     \
                                                             budget_ms)
#endif

// Names the rest of the program uses.
inline SProfiler* ProfilerCreate(const SProfilerInitParams& params) { return ProfilerInit(params); }
inline void ProfilerDestroy(SProfiler* profiler) { ProfilerDeinit(profiler); }
inline void ProfilerSetScopeBeginCallback(SProfiler* profiler, ProfilerScopeHook hook)
{
    ProfilerSetBeginHook(profiler, hook);
}
inline void ProfilerSetScopeEndCallback(SProfiler* profiler, ProfilerScopeHook hook)
{
    ProfilerSetEndHook(profiler, hook);
}
inline void ProfilerSetThreadNamedCallback(SProfiler* profiler, ProfilerThreadHook hook)
{
    ProfilerSetThreadHook(profiler, hook);
}
inline void ProfilerSetLimitCallback(SProfiler* profiler, ProfilerLimitHook hook, void* user_data)
{
    ProfilerSetLimitHook(profiler, hook, user_data);
}
inline void ProfilerNewFrame(SProfiler* profiler) { ProfilerResetCounters(profiler); }
inline void ProfilerTraceBegin(SProfiler* profiler) { ProfilerStartTracing(profiler); }
inline void ProfilerTraceFrame(SProfiler* profiler) { ProfilerMarkFrame(profiler); }
inline void ProfilerTraceEnd(SProfiler* profiler) { ProfilerStopTracing(profiler); }
inline void ProfilerWriteTrace(SProfiler* profiler, FILE* file) { ProfilerWriteXml(profiler, file); }
